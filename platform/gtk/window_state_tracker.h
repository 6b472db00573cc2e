// Keeps the window-state file's entries up to date while windows live: a window built with a
// label that the file knows gets its saved geometry and state back, and every change the window
// reports is recorded, so that the file written at exit holds what the user last saw. Loop only.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/result.h"
#include "window_state.h"

namespace knb::gtk {

// Whether the display tells a window where it is. A Wayland client cannot know its position (GTK
// reports its shadow offset or 0,0 there), so what it would record is not where the window was.
enum class WindowPositions { Reported, Unknown };
WindowPositions window_positions_of(GdkDisplay* display);

class WindowStateTracker {
 public:
  // Where positions are unknown, the position read from the file is written back unchanged, so a
  // session on another display (X11) finds its own again.
  WindowStateTracker(std::filesystem::path file, unsigned flags, WindowPositions positions);

  // Applies the saved state over the builder's sizes, before the window is first shown.
  void restore(const std::string& label, GtkWindow* window);
  // Follows the window's reports until it is destroyed.
  void track(const std::string& label, GtkWindow* window);
  // Takes the last state of every live window and writes the file.
  Status save();

 private:
  static gboolean on_configure(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean on_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  void capture(GtkWindow* window);

  std::filesystem::path m_file;
  unsigned m_flags;
  WindowPositions m_positions;
  WindowStates m_states;
  std::map<GtkWindow*, std::string> m_live;
};

}  // namespace knb::gtk
