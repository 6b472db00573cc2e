#include "nav/downloads.h"

#include <algorithm>

#include "nav/addresses.h"
#include "notify/notifications.h"

namespace knb {

namespace {

// Strict UTF-8 to code points; none for any invalid sequence (overlong forms, surrogates, values
// above U+10FFFF, truncation), so a name is never judged on something the file system reads
// differently.
std::optional<std::u32string> decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return std::nullopt;
    char32_t c = length == 1 ? byte : length == 2 ? (byte & 0x1F) : length == 3 ? (byte & 0x0F) : (byte & 0x07);
    for (size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    static constexpr char32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < SMALLEST[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    out.push_back(c);
    i += length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_trimmed(char32_t c) { return c == U'.' || c == U' '; }

// Replaces each "..", left to right and not overlapping, by "."; repeated until none is left.
void collapse_double_dots(std::u32string& text) {
  while (text.find(U"..") != std::u32string::npos) {
    std::u32string once;
    for (size_t i = 0; i < text.size(); ++i) {
      once.push_back(text[i]);
      if (text[i] == U'.' && i + 1 < text.size() && text[i + 1] == U'.') ++i;
    }
    text = std::move(once);
  }
}

std::optional<std::string> allowed_extension(std::u32string_view extension) {
  std::string lower;
  for (char32_t c : extension) {
    if (c >= 0x80) return std::nullopt;  // none of the allowed ones has a non-ASCII letter
    lower.push_back(static_cast<char>(c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c));
  }
  for (std::string_view allowed : ALLOWED_DOWNLOAD_EXTENSIONS)
    if (lower == allowed) return lower;
  return std::nullopt;
}

// The last component of a path as text; none when it has none or it is not valid UTF-8.
std::optional<std::string> last_component(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  std::string name = path->filename().string();
  if (name.empty() || !decode_utf8(name)) return std::nullopt;
  return name;
}

// Cuts a UTF-8 text to at most `bytes` bytes without splitting a character.
std::string cut_to_bytes(std::string_view text, size_t bytes) {
  if (text.size() <= bytes) return std::string(text);
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

bool on_download_requested(App& app, DownloadReport& report) {
  if (!is_portal_download_source(report.source)) {
    app.log_line("[nav] từ chối tải từ nguồn lạ: " + report.source.href());
    return false;
  }
  std::string proposed = last_component(report.path).value_or("");
  std::optional<std::string> name = sanitize_file_name(proposed);
  if (!name) name = sanitize_file_name(report.source.pathname());
  if (!name) {
    app.log_line("[nav] từ chối tải: đuôi tệp không nằm trong danh sách cho phép (" + proposed + ")");
    return false;
  }
  // Which name is free is decided when the file is complete, not now: downloads of one name that
  // run at the same time would all find the same name free.
  report.path = app.downloads_folder().value_or(std::filesystem::path(".")) / *name;
  return true;
}

// Moves the staged file to the first free name of its destination's folder; none when it cannot.
// A rename that refuses to replace anything makes "free" and "taken" one step, so neither another
// download nor anything waiting under the name (a file, a link) is ever overwritten or written
// through.
std::optional<std::filesystem::path> put_in_place(App& app, const std::filesystem::path& staged,
                                                  const std::filesystem::path& destination) {
  const std::filesystem::path folder = destination.parent_path();
  const std::string name = destination.filename().string();
  for (int n = 0; n < UNIQUE_NAME_TRIES; ++n) {
    std::filesystem::path candidate = folder / download_file_name(name, n);
    Result<FileMove> moved = app.move_file_no_replace(staged, candidate);
    if (!moved) return std::nullopt;
    if (*moved == FileMove::Moved) return candidate;
  }
  return std::nullopt;
}

void on_download_finished(App& app, const DownloadReport& report) {
  std::optional<std::filesystem::path> saved;
  if (report.success && report.path && report.destination) saved = put_in_place(app, *report.path, *report.destination);
  // A download that was not put in place is a failure, whatever the web view said: the notice
  // names only a file that exists.
  if (!saved) {
    app.log_line("[nav] tải thất bại: " + report.source.href());
    return;
  }
  std::string name = last_component(saved).value_or(std::string(DOWNLOAD_UNNAMED));
  show_notification(app, DOWNLOAD_DONE_TITLE, name + std::string(DOWNLOAD_DONE_SUFFIX));
}

}  // namespace

std::optional<std::string> sanitize_file_name(std::string_view text) {
  std::optional<std::u32string> decoded = decode_utf8(text);
  if (!decoded) return std::nullopt;
  std::u32string name = std::move(*decoded);
  if (size_t slash = name.find_last_of(U"/\\"); slash != std::u32string::npos) name.erase(0, slash + 1);
  if (size_t rest = name.find_first_of(U"?#"); rest != std::u32string::npos) name.erase(rest);
  std::u32string kept;
  for (char32_t c : name) {
    if (is_control(c)) continue;
    kept.push_back(RESERVED_NAME_CHARS.find(c) != std::u32string_view::npos ? U'_' : c);
  }
  size_t first = 0;
  while (first < kept.size() && is_trimmed(kept[first])) ++first;
  size_t end = kept.size();
  while (end > first && is_trimmed(kept[end - 1])) --end;
  kept = kept.substr(first, end - first);
  collapse_double_dots(kept);
  size_t dot = kept.rfind(U'.');
  if (dot == std::u32string::npos || dot == 0) return std::nullopt;
  std::optional<std::string> extension = allowed_extension(std::u32string_view(kept).substr(dot + 1));
  if (!extension) return std::nullopt;
  std::u32string base = kept.substr(0, std::min(dot, DOWNLOAD_NAME_MAX));
  // The cut can end the base in a dot or a space, which would bring back a ".." (or a space before
  // the extension) that the steps above took away; the base's first character is neither, so
  // something is always left.
  if (dot > DOWNLOAD_NAME_MAX)
    while (is_trimmed(base.back())) base.pop_back();
  return encode_utf8(base) + "." + *extension;
}

bool is_portal_download_source(const Url& source) {
  if (is_portal_url(source)) return true;
  // A blob: address carries the origin of the page that made it as its path.
  if (source.scheme != "blob") return false;
  std::optional<Url> inner = url_parse(source.pathname());
  return inner && is_portal_url(*inner);
}

std::string download_file_name(std::string_view name, int n) {
  size_t dot = std::min(name.rfind('.'), name.size());  // a safe name always has one
  std::string_view base = name.substr(0, dot);
  std::string_view extension = name.substr(dot);
  std::string suffix = n == 0 ? "" : " (" + std::to_string(n) + ")";
  size_t room = suffix.size() + extension.size() < FILE_NAME_BYTES_MAX
                    ? FILE_NAME_BYTES_MAX - suffix.size() - extension.size() : 0;
  std::string kept = cut_to_bytes(base, room);
  // A cut that ends in a dot or a space would bring back a ".." or a space before the extension.
  if (kept.size() < base.size())
    while (!kept.empty() && is_trimmed(static_cast<unsigned char>(kept.back()))) kept.pop_back();
  return kept + suffix + std::string(extension);
}

bool on_download(App& app, DownloadReport& report) {
  if (report.stage == DownloadStage::Requested) return on_download_requested(app, report);
  on_download_finished(app, report);
  return false;
}

}  // namespace knb
