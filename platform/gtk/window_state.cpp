/*
 * Converts window states between a label-keyed JSON object and WindowState values, and writes the
 * file by way of a temporary file beside it. Reading is lenient: a value of the wrong type or
 * outside the int range counts as absent, and an entry that is not an object is dropped. Writing
 * includes only the fields whose flag bit is set. The temporary file is flushed and renamed over
 * the target, and it is removed again on any failure.
 */
#include "window_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

namespace knb::gtk {

namespace {

using nlohmann::json;

// Gives a value only when the key exists with the right JSON type; integers are checked against
// the int32 range before conversion, so 3000000000 gives nullopt rather than a wrapped value.
template <class T>
std::optional<T> member(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) return std::nullopt;
  } else {
    if (!it->is_number_integer()) return std::nullopt;
    auto v = it->get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  }
  return it->get<T>();
}

std::optional<WindowState> state_from_json(const json& entry) {
  if (!entry.is_object()) return std::nullopt;
  WindowState s;
  s.width = member<int>(entry, "width").value_or(0);
  s.height = member<int>(entry, "height").value_or(0);
  // A negative width or height discards both, and a zero size is later treated as having no saved
  // size.
  if (s.width < 0 || s.height < 0) s.width = s.height = 0;
  auto x = member<int>(entry, "x");
  auto y = member<int>(entry, "y");
  if (x && y) {  // a position is only usable whole
    s.x = x;
    s.y = y;
  }
  s.maximized = member<bool>(entry, "maximized").value_or(false);
  s.visible = member<bool>(entry, "visible").value_or(true);
  s.decorated = member<bool>(entry, "decorated").value_or(true);
  s.fullscreen = member<bool>(entry, "fullscreen").value_or(false);
  return s;
}

json state_to_json(const WindowState& s, unsigned flags) {
  json entry = json::object();
  if (flags & kStateSize) {
    entry["width"] = s.width;
    entry["height"] = s.height;
  }
  // A position is written only when both coordinates are known, which matches the reader, since it
  // ignores half a position.
  if ((flags & kStatePosition) && s.x && s.y) {
    entry["x"] = *s.x;
    entry["y"] = *s.y;
  }
  if (flags & kStateMaximized) entry["maximized"] = s.maximized;
  if (flags & kStateVisible) entry["visible"] = s.visible;
  if (flags & kStateDecorations) entry["decorated"] = s.decorated;
  if (flags & kStateFullscreen) entry["fullscreen"] = s.fullscreen;
  return entry;
}

Error errno_error(const std::string& what, const std::filesystem::path& path) {
  return Error{what + " " + path.string() + ": " + std::strerror(errno)};
}

std::string temp_suffix() {
  std::random_device rd;
  std::ostringstream out;
  out << ".tmp-" << std::hex << rd();
  return out.str();
}

}  // namespace

WindowStates window_states_from_json(const std::string& text) {
  WindowStates states;
  // Parses without exceptions: malformed text gives a discarded value, which is not an object, so
  // the result is empty.
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return states;
  for (const auto& [label, entry] : doc.items()) {
    if (auto s = state_from_json(entry)) states.emplace(label, *s);
  }
  return states;
}

std::string window_states_to_json(const WindowStates& states, unsigned flags) {
  json doc = json::object();
  for (const auto& [label, s] : states) doc[label] = state_to_json(s, flags);
  return doc.dump(2);
}

WindowStates read_window_states(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return window_states_from_json(text.str());
}

Status write_file_atomically(const std::filesystem::path& path, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return Error{"cannot create " + path.parent_path().string() + ": " + ec.message()};
  std::filesystem::path temp = path;
  temp += temp_suffix();
  // O_EXCL makes the call fail if the random-suffixed name already exists, instead of writing into
  // that file; mode 0600 keeps the file private to the user.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno_error("cannot create", temp);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A write interrupted by a signal is retried; a write of zero bytes counts as a failure, so
    // the loop cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Error e = errno_error("cannot write", temp);
      ::close(fd);
      ::unlink(temp.c_str());
      return e;
    }
    done += static_cast<size_t>(n);
  }
  // Flushed before the rename, so the name never points at a file whose data is not on disk.
  int synced = ::fsync(fd);
  // The descriptor is closed even when fsync fails, and either failure abandons the temporary
  // file.
  int closed = ::close(fd);
  if (synced != 0 || closed != 0) {
    Error e = errno_error("cannot flush", temp);
    ::unlink(temp.c_str());
    return e;
  }
  // Within the same folder, rename replaces the old file in one step.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    Error e = errno_error("cannot replace", path);
    ::unlink(temp.c_str());
    return e;
  }
  return Status::success();
}

Status write_window_states(const std::filesystem::path& file, const WindowStates& states, unsigned flags) {
  return write_file_atomically(file, window_states_to_json(states, flags));
}

}  // namespace knb::gtk
