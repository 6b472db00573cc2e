// minisign keys and signatures: what parses, what verifies, and agreement with the minisign tool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "minisign.h"
#include "test_signer.h"

namespace knb::updater {
namespace {

using testing::TestKey;

// Feeds the data in two halves, for example 17 bytes as 8 then 9, and returns the finished hash
// that verify_file compares. Empty data gives two empty updates.
std::array<uint8_t, crypto_generichash_BYTES_MAX> hash_of(std::string_view data) {
  FileHasher hasher;
  // In two pieces: the streamed hash must equal the one-shot hash the signer takes.
  hasher.update(data.substr(0, data.size() / 2));
  hasher.update(data.substr(data.size() / 2));
  return hasher.finish();
}

// Parses the key and the signature, then checks the trusted comment before the file hash. The
// first failure is returned, so each case below sees only its earliest error.
Status verify(const TestKey& key, std::string_view minisig, std::string_view data) {
  Result<MinisignPublicKey> pk = parse_public_key(key.public_key_setting());
  if (!pk) return pk.error();
  Result<MinisignSignature> sig = parse_signature(minisig);
  if (!sig) return sig.error();
  if (Status ok = verify_trusted_comment(*pk, *sig); !ok) return ok;
  return verify_file(*pk, *sig, hash_of(data));
}

// Replaces one line by index (0 untrusted comment, 1 signature line, 2 trusted comment, 3 global
// signature). It rejoins with a line end after every line, so a text lacking a final line end
// gains one. An index past the end throws from at().
std::string replace_line(std::string text, int index, const std::string& line) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  lines.at(index) = line;
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// key_line is the second line of the key file, with its line end removed by pop_back. Both the
// base64 of the whole file and the bare key line with surrounding blanks are accepted.
TEST(MinisignKey, ReadsTheKeyFileBase64TheKeyLineAndRefusesTheRest) {
  TestKey key;
  std::string file = key.public_key_file();
  std::string key_line = file.substr(file.find('\n') + 1);
  key_line.pop_back();
  EXPECT_EQ(key.public_key_setting().size(), 152u) << "the configuration's form is 152 characters";
  EXPECT_TRUE(parse_public_key(key.public_key_setting()).ok());
  EXPECT_TRUE(parse_public_key("  " + key_line + "\n").ok());
  // Refused: empty or blank text, non-base64, a truncated key line, and a file with no key line.
  // The last one has the 42-byte length of "Ed" plus 8 id bytes plus 32 key bytes, but its tag is
  // not "Ed".
  for (std::string bad : {std::string(""), std::string("   "), std::string("not base64!"),
                          key_line.substr(0, 40), TestKey::base64("untrusted comment: x\nAAAA\n"),
                          TestKey::base64(std::string("Xd") + std::string(40, 'k'))})
    EXPECT_FALSE(parse_public_key(bad).ok()) << bad;
}

TEST(MinisignSignature, AGoodSignatureVerifiesAndEveryAlterationIsRefused) {
  TestKey key, other;
  const std::string data = "installer bytes\x01\x02";
  const std::string comment = "timestamp:1\tfile:a.run\tversion:1.0.3";
  const std::string good = key.sign(data, comment);
  EXPECT_TRUE(verify(key, good, data).ok());
  // Windows line ends and a missing final line end are still the same file.
  std::string crlf;
  for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(verify(key, crlf, data).ok());
  EXPECT_TRUE(verify(key, good.substr(0, good.size() - 1), data).ok());

  struct Case {
    const char* name;
    std::string minisig;
    std::string data;
    const char* error;
  };
  // Flips bit 0 of byte 3, so the 't' of "installer" becomes 'u'. The signature no longer matches,
  // but the key id still does.
  std::string flipped = data;
  flipped[3] ^= 1;
  // Each case differs from good in one way. OtherKey is reported as another key, not as a bad
  // signature. AlteredTrustedComment keeps the global signature made over the old comment. Legacy
  // uses the "Ed" tag where prehashed signatures use "ED". ThreeLines cuts after the third line
  // end, found by rfind from before the final one.
  const Case cases[] = {
      {"FlippedByte", good, flipped, "the update's signature does not verify"},
      {"OtherKey", other.sign(data, comment), data, "the update is signed by another key"},
      {"AlteredTrustedComment", replace_line(good, 2, "trusted comment: timestamp:1\tfile:a.run\tversion:9.9.9"), data,
       "the signature's trusted comment does not verify"},
      {"ThreeLines", good.substr(0, good.rfind('\n', good.size() - 2) + 1), data,
       "the signature does not have four lines"},
      {"NoUntrustedComment", replace_line(good, 0, "comment: x"), data, "the signature has no untrusted comment"},
      {"ShortSignatureLine", replace_line(good, 1, "RURBQUFB"), data, "the signature line is malformed"},
      {"Legacy", replace_line(good, 1, TestKey::base64("Ed" + std::string(72, 'x'))), data,
       "legacy (not prehashed) signatures are not accepted"},
      {"UnknownAlgorithm", replace_line(good, 1, TestKey::base64("XX" + std::string(72, 'x'))), data,
       "unknown signature algorithm"},
      {"NoTrustedComment", replace_line(good, 2, "comment: x"), data, "the signature has no trusted comment"},
      {"BadGlobalSignature", replace_line(good, 3, "AAAA"), data, "the global signature is malformed"},
      {"TooLong", good + std::string(5000, 'x'), data, "the signature is too long"},
  };
  for (const Case& c : cases) {
    Status verified = verify(key, c.minisig, c.data);
    ASSERT_FALSE(verified.ok()) << c.name;
    EXPECT_EQ(verified.error().message, c.error) << c.name;
  }
}

// The minisign tool from Debian: its signatures verify with our code, ours with the tool.
class MinisignTool : public ::testing::Test {
 protected:
  // Tests of this fixture are skipped, not failed, when the tool is absent. The process id in the
  // folder name keeps concurrent test programs apart.
  void SetUp() override {
    if (std::system("command -v minisign >/dev/null 2>&1") != 0) GTEST_SKIP() << "minisign is not installed";
    dir = std::filesystem::temp_directory_path() / ("knb-minisign-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    write("data.bin", "an installer, more or less\n");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
  std::string read(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs through the shell inside dir. The path is single-quoted, which holds while the temporary
  // path contains no quote.
  int run(const std::string& command) { return std::system(("cd '" + dir.string() + "' && " + command).c_str()); }
  std::filesystem::path dir;
};

TEST_F(MinisignTool, ItsSignatureVerifiesWithOurCode) {
  // -W makes a key without a password and -f overwrites an existing one. The next line signs with
  // -t, and the tab inside single quotes reaches the tool unchanged.
  ASSERT_EQ(run("minisign -G -W -f -p key.pub -s key.sec >/dev/null"), 0);
  ASSERT_EQ(run("minisign -S -s key.sec -m data.bin -t 'file:data.bin\tversion:1.0.3' >/dev/null"), 0);
  // The key file as the tool wrote it is base64-encoded whole, which is the configuration's form.
  Result<MinisignPublicKey> key = parse_public_key(TestKey::base64(read("key.pub")));
  ASSERT_TRUE(key.ok()) << key.error().message;
  Result<MinisignSignature> sig = parse_signature(read("data.bin.minisig"));
  ASSERT_TRUE(sig.ok()) << sig.error().message;
  EXPECT_EQ(sig->trusted_comment, "file:data.bin\tversion:1.0.3");
  EXPECT_TRUE(verify_trusted_comment(*key, *sig).ok());
  EXPECT_TRUE(verify_file(*key, *sig, hash_of(read("data.bin"))).ok());
  // One appended space changes the hash, so this must fail.
  EXPECT_FALSE(verify_file(*key, *sig, hash_of(read("data.bin") + " ")).ok());
}

TEST_F(MinisignTool, OurSignatureVerifiesWithTheTool) {
  TestKey key;
  write("key.pub", key.public_key_file());
  // The tool looks for data.bin.minisig beside data.bin by default, so the signature is written
  // under that name.
  write("data.bin.minisig", key.sign(read("data.bin"), "file:data.bin\tversion:1.0.3"));
  EXPECT_EQ(run("minisign -V -q -p key.pub -m data.bin"), 0);
  // Rewriting the data after signing must make the tool's check fail.
  write("data.bin", "changed");
  EXPECT_NE(run("minisign -V -q -p key.pub -m data.bin 2>/dev/null"), 0);
}

}  // namespace
}  // namespace knb::updater
