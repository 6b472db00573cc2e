// The update manifest and the trusted comment: what is accepted, and why the rest is refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "manifest.h"

namespace knb::updater {
namespace {

using nlohmann::json;

// ReadsTheEntryOfThisPlatform expects read_manifest to return exactly this four-line text as the
// entry's signature, so SIG_B64 must stay its base64 form, and the two change together.
const std::string SIG_TEXT = "untrusted comment: x\nsig\ntrusted comment: y\nglobal\n";
const std::string SIG_B64 = "dW50cnVzdGVkIGNvbW1lbnQ6IHgKc2lnCnRydXN0ZWQgY29tbWVudDogeQpnbG9iYWwK";

// A manifest read_manifest accepts. Each refusal case below starts from a fresh copy and changes
// one thing, so a wrong message points at that change. The second platform makes the reader pick
// the linux-x86_64 entry from among others.
json good_manifest() {
  return {{"version", "1.0.3"},
          {"notes", "Sửa lỗi"},
          {"pub_date", "2026-12-01T09:00:00Z"},
          {"platforms",
           {{"linux-x86_64", {{"url", "https://my.kelu.net/downloads/kelu-nimbo/kelu-nimbo-1.0.3.run"}, {"signature", SIG_B64}}},
            {"windows-x86_64", {{"url", "https://my.kelu.net/x.exe"}, {"signature", SIG_B64}}}}}};
}

// The file name is expected to be the last path segment of the url, and the signature to come back
// decoded from base64 as SIG_TEXT.
TEST(Manifest, ReadsTheEntryOfThisPlatform) {
  Result<ManifestEntry> entry = read_manifest(good_manifest().dump(), LINUX_TARGET);
  // ASSERT ends the test here on failure, so the dereferences of entry below never reach an error
  // result.
  ASSERT_TRUE(entry.ok()) << entry.error().message;
  EXPECT_EQ(entry->version_text, "1.0.3");
  EXPECT_EQ(entry->url.href(), "https://my.kelu.net/downloads/kelu-nimbo/kelu-nimbo-1.0.3.run");
  EXPECT_EQ(entry->file_name, "kelu-nimbo-1.0.3.run");
  EXPECT_EQ(entry->signature, SIG_TEXT);
}

// Each case expects the exact error message, so the messages are part of what is tested, and a
// change of wording in read_manifest must be made here too.
TEST(Manifest, RefusesWhatIsMissingMalformedOrUnsafe) {
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    const char* error;
  };
  // Returns a reference into the manifest, so the cases can replace or edit the linux-x86_64 entry
  // in place.
  auto linux_entry = [](json& m) -> json& { return m["platforms"]["linux-x86_64"]; };
  // A number as version gets the same message as a missing version, so the check is for a text. A
  // leading "v" is refused as not semantic. Credentials in the url count as not https, and a
  // percent-encoded slash in the last segment counts as no plain file name.
  const Case cases[] = {
      {"NoVersion", [](json& m) { m.erase("version"); }, "the manifest has no text \"version\""},
      {"NumericVersion", [](json& m) { m["version"] = 103; }, "the manifest has no text \"version\""},
      {"VPrefixedVersion", [](json& m) { m["version"] = "v1.0.3"; }, "the manifest's version is not a semantic version"},
      {"NotesNotText", [](json& m) { m["notes"] = json::array(); }, "the manifest's \"notes\" is not a text"},
      {"NoPlatforms", [](json& m) { m.erase("platforms"); }, "the manifest has no platforms"},
      {"NoLinuxEntry", [](json& m) { m["platforms"].erase("linux-x86_64"); }, "the manifest has no entry for linux-x86_64"},
      {"EntryNotObject", [&](json& m) { linux_entry(m) = "x"; }, "the manifest's platform entry is not an object"},
      {"PlainHttp", [&](json& m) { linux_entry(m)["url"] = "http://my.kelu.net/a.run"; },
       "the manifest's download address is not an https address"},
      {"FileScheme", [&](json& m) { linux_entry(m)["url"] = "file:///bin/sh"; },
       "the manifest's download address is not an https address"},
      {"Credentials", [&](json& m) { linux_entry(m)["url"] = "https://u:p@my.kelu.net/a.run"; },
       "the manifest's download address is not an https address"},
      {"NoFileName", [&](json& m) { linux_entry(m)["url"] = "https://my.kelu.net/downloads/"; },
       "the manifest's download address names no plain file"},
      {"EncodedFileName", [&](json& m) { linux_entry(m)["url"] = "https://my.kelu.net/a%2F..%2Fb.run"; },
       "the manifest's download address names no plain file"},
      {"NoSignature", [&](json& m) { linux_entry(m).erase("signature"); }, "the manifest has no text \"signature\""},
      {"SignatureNotBase64", [&](json& m) { linux_entry(m)["signature"] = SIG_TEXT; },
       "the manifest's signature is not base64"},
  };
  for (const Case& c : cases) {
    json manifest = good_manifest();
    c.change(manifest);
    Result<ManifestEntry> entry = read_manifest(manifest.dump(), LINUX_TARGET);
    // ASSERT ends the whole test at the first case wrongly accepted, and c.name says which one.
    // Later cases then go unchecked.
    ASSERT_FALSE(entry.ok()) << c.name;
    EXPECT_EQ(entry.error().message, c.error) << c.name;
  }
  // Empty text, broken JSON, and valid JSON that is not an object all get the one message. For
  // example, "\"1.0.3\"" parses as a string and is still refused.
  for (std::string text : {"", "[]", "{", "null", "\"1.0.3\""}) {
    Result<ManifestEntry> entry = read_manifest(text, LINUX_TARGET);
    ASSERT_FALSE(entry.ok()) << text;
    EXPECT_EQ(entry.error().message, "the manifest is not a JSON object") << text;
  }
}

// check_trusted_comment is run against the entry of the good manifest, so the signed comment must
// carry version exactly "1.0.3" and file exactly "kelu-nimbo-1.0.3.run".
TEST(TrustedComment, MustNameTheManifestsVersionAndFileOnce) {
  Result<ManifestEntry> entry = read_manifest(good_manifest().dump(), LINUX_TARGET);
  ASSERT_TRUE(entry.ok());
  struct Case {
    std::string comment;
    const char* error;  // null: accepted
  };
  // The cases show the following. Field order is free, and an unknown field such as timestamp or a
  // bare word such as "hashed" is accepted. "+build" breaks equality, and a repeated field is
  // refused even if one copy matches. Fields are split only on tabs: in the space-separated case
  // the file value swallows " version:1.0.3" and no version field remains. With both fields
  // absent, as in "", the version is reported.
  const Case cases[] = {
      {"timestamp:1765600000\tfile:kelu-nimbo-1.0.3.run\tversion:1.0.3", nullptr},
      {"version:1.0.3\tfile:kelu-nimbo-1.0.3.run\thashed", nullptr},
      {"timestamp:1\tfile:kelu-nimbo-1.0.3.run", "the signed version is not the manifest's version 1.0.3"},
      {"file:kelu-nimbo-1.0.3.run\tversion:1.0.1", "the signed version is not the manifest's version 1.0.3"},
      {"file:kelu-nimbo-1.0.3.run\tversion:1.0.3+build", "the signed version is not the manifest's version 1.0.3"},
      {"file:kelu-nimbo-1.0.3.run version:1.0.3", "the signed version is not the manifest's version 1.0.3"},
      {"file:kelu-nimbo-1.0.1.run\tversion:1.0.3", "the signed file name is not kelu-nimbo-1.0.3.run"},
      {"version:1.0.3", "the signed file name is not kelu-nimbo-1.0.3.run"},
      {"file:kelu-nimbo-1.0.3.run\tversion:1.0.3\tversion:1.0.1", "the trusted comment names a field twice"},
      {"", "the signed version is not the manifest's version 1.0.3"},
  };
  for (const Case& c : cases) {
    Status checked = check_trusted_comment(c.comment, *entry);
    if (!c.error) {
      EXPECT_TRUE(checked.ok()) << c.comment;
    } else {
      ASSERT_FALSE(checked.ok()) << c.comment;
      EXPECT_EQ(checked.error().message, c.error) << c.comment;
    }
  }
}

}  // namespace
}  // namespace knb::updater
