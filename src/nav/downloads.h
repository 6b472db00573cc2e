// The main window's download hook: downloads only from the portal (directly, or through a blob:
// address a portal page made), only under a safe name with one of four extensions, and only into
// the user's Downloads folder.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window_shell.h"
#include "url/url.h"

namespace knb {

inline constexpr std::array<std::string_view, 4> ALLOWED_DOWNLOAD_EXTENSIONS = {"rdp", "csv", "pdf", "txt"};
// Each becomes "_" in a file name: the characters no file system of the product's allows.
inline constexpr std::u32string_view RESERVED_NAME_CHARS = U"<>:\"|?*\\/";
inline constexpr size_t DOWNLOAD_NAME_MAX = 80;  // characters of the base name, extension not counted
// The longest file name (bytes) the file systems here store.
inline constexpr size_t FILE_NAME_BYTES_MAX = 255;
// How many names (the name itself, then "name (n).ext") are tried before a download is given up.
inline constexpr int UNIQUE_NAME_TRIES = 1000;

inline constexpr std::string_view DOWNLOAD_DONE_TITLE = "Đã tải xong";
inline constexpr std::string_view DOWNLOAD_DONE_SUFFIX = " — trong thư mục Tải xuống";
inline constexpr std::string_view DOWNLOAD_UNNAMED = "tệp";

// The safe form of a proposed file name, or none when no acceptable name can be made of it.
// Input that is not valid UTF-8 gives none.
std::optional<std::string> sanitize_file_name(std::string_view text);

// Whether a download's source is the portal: a portal address, or a blob: address whose inner
// address is one.
bool is_portal_download_source(const Url& source);

// The name a saved download takes at its `n`th try: the safe name `name` itself for 0, then
// "name (1).ext", "name (2).ext", … Each is cut to what a file name may hold, between characters,
// and a cut base loses the dots and spaces it ends in, as the safe name's own cut does.
std::string download_file_name(std::string_view name, int n);

// Event loop. Requested: true lets the download go on, with `report.path` replaced by where it is
// to be saved; false cancels it. Finished: a successful download is moved from where the web view
// staged it to the first of its names that is free at that moment, and announced under that name;
// a failure gets a line. The answer is not used.
bool on_download(App& app, DownloadReport& report);

}  // namespace knb
