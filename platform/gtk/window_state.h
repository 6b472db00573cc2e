// The window-state service: each window's geometry and state, kept by label in one JSON file in
// the shell's configuration folder. Restored when a window is built, recorded while it lives and
// written when the application ends. The file is replaced atomically (a temporary file beside it,
// flushed, then renamed over it), so a crash leaves either the old or the new file, never a torn one.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/app_builder.h"
#include "platform/result.h"

namespace knb::gtk {

struct WindowState {
  int width = 0;   // inner size in logical units, of the window when neither maximised nor full screen
  int height = 0;
  std::optional<int> x;  // position of the window frame; none where the compositor hides it
  std::optional<int> y;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
};

using WindowStates = std::map<std::string, WindowState>;

// Reads the file; a missing, unreadable or malformed file, or a malformed entry, gives no state
// for what it cannot read, so a bad file never stops a start.
WindowStates read_window_states(const std::filesystem::path& file);
std::string window_states_to_json(const WindowStates& states, unsigned flags);
WindowStates window_states_from_json(const std::string& text);
// Writes the whole file atomically, creating its folder when needed.
Status write_window_states(const std::filesystem::path& file, const WindowStates& states, unsigned flags);
// Replaces `path` with `text` through a temporary file in the same folder and a rename.
Status write_file_atomically(const std::filesystem::path& path, const std::string& text);

}  // namespace knb::gtk
