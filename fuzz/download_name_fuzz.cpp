// Download names from arbitrary bytes, as a proposed name and as a source path.
// Invariants for every accepted name: valid UTF-8; ends in "." and one of the four allowed
// extensions, lower-cased; holds no "/" or "\", no control character (C0, DEL, C1), no ".."; does
// not start or end with a dot or a space; its base is at most DOWNLOAD_NAME_MAX characters; it is
// its own safe form. The path it is saved under stays directly inside the Downloads folder, is a
// whole file name of at most 255 bytes, and names nothing that exists there.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fake/fake_shell.h"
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

void check_name(const std::string& name) {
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
  check(dot <= knb::DOWNLOAD_NAME_MAX);
  std::string extension = name.substr(name.rfind('.') + 1);
  bool allowed = false;
  for (std::string_view e : knb::ALLOWED_DOWNLOAD_EXTENSIONS) allowed = allowed || extension == e;
  check(allowed);
  check(knb::sanitize_file_name(name) == name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<std::string> name = knb::sanitize_file_name(text);
  if (!name) return 0;
  check_name(*name);
  knb::testing::FakeApp app;
  const std::filesystem::path folder("/home/u/Downloads");
  app.files[folder / *name] = "earlier";
  std::optional<std::filesystem::path> saved = knb::free_download_path(app, folder, *name);
  check(saved.has_value());
  check(saved->parent_path() == folder);
  std::string file = saved->filename().string();
  check(file.size() <= 255 && file != *name);
  decode(file);
  check(file.find('/') == std::string::npos);
  return 0;
}
