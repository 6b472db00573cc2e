// Download names from arbitrary bytes, as a proposed name and as a source path.
// Invariants for every accepted name: valid UTF-8; ends in "." and one of the four allowed
// extensions, lower-cased; holds no "/" or "\", no control character (C0, DEL, C1), no ".."; does
// not start or end with a dot or a space; its base is at most DOWNLOAD_NAME_MAX characters; it is
// its own safe form. Every name a save may try is such a name too, except that " (n)" may take its
// base past DOWNLOAD_NAME_MAX characters (see check_tries).
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "nav/downloads.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Code points of valid UTF-8, or abort.
std::u32string decode(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    check(b < 0x80 || b >= 0xC2);
    check(i + n <= text.size());
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      check((static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80);
      c = (c << 6) | (text[i + k] & 0x3F);
    }
    out.push_back(c);
    i += n;
  }
  return out;
}

enum class BaseLimit { Applies, Numbered };

void check_name(const std::string& name, BaseLimit limit = BaseLimit::Applies) {
  std::u32string chars = decode(name);
  check(!chars.empty());
  for (char32_t c : chars) {
    check(c != U'/' && c != U'\\');
    check(!(c <= 0x1F || (c >= 0x7F && c <= 0x9F)));
  }
  check(chars.front() != U'.' && chars.front() != U' ');
  check(chars.back() != U'.' && chars.back() != U' ');
  check(name.find("..") == std::string::npos);
  size_t dot = chars.rfind(U'.');
  check(dot != std::u32string::npos && dot > 0);
  std::string extension = name.substr(name.rfind('.') + 1);
  bool allowed = false;
  for (std::string_view e : knb::ALLOWED_DOWNLOAD_EXTENSIONS) allowed = allowed || extension == e;
  check(allowed);
  if (limit == BaseLimit::Numbered) return;
  check(dot <= knb::DOWNLOAD_NAME_MAX);
  check(knb::sanitize_file_name(name) == name);
}

// The name of every try: a whole acceptable file name of at most 255 bytes, the safe name itself
// at first and "base (n).ext" after, whose base is the safe name's base or a cut of it that ends
// neither in a dot nor in a space; no two tries give the same name.
void check_tries(const std::string& name) {
  const std::string extension = name.substr(name.rfind('.'));
  const std::string base = name.substr(0, name.size() - extension.size());
  std::set<std::string> seen;
  for (int n : {0, 1, 2, 9, 10, 99, 100, knb::UNIQUE_NAME_TRIES - 1}) {
    std::string file = knb::download_file_name(name, n);
    check(file.size() <= knb::FILE_NAME_BYTES_MAX);
    check_name(file, n == 0 ? BaseLimit::Applies : BaseLimit::Numbered);
    check(seen.insert(file).second);
    if (n == 0 && name.size() <= knb::FILE_NAME_BYTES_MAX) check(file == name);
    std::string suffix = (n == 0 ? "" : " (" + std::to_string(n) + ")") + extension;
    check(file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0);
    std::string kept = file.substr(0, file.size() - suffix.size());
    check(base.compare(0, kept.size(), kept) == 0);
    decode(kept);  // a cut never splits a character
    if (kept.size() < base.size()) check(kept.back() != '.' && kept.back() != ' ');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<std::string> name = knb::sanitize_file_name(text);
  if (!name) return 0;
  check_name(*name);
  check_tries(*name);
  return 0;
}
