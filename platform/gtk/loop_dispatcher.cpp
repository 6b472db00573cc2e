#include "loop_dispatcher.h"

#include <glib.h>

namespace knb::gtk {

namespace {

gboolean run_task(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  run_guarded("loop task", *task);
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

LoopDispatcher::LoopDispatcher() : m_loop_thread(std::this_thread::get_id()) {}

bool LoopDispatcher::run_or_post(std::function<void()> task) {
  if (on_loop()) {
    run_guarded("loop task", task);
    return true;
  }
  return post(std::move(task));
}

bool LoopDispatcher::post(std::function<void()> task) {
  if (!running()) return false;
  auto* heap = new std::function<void()>(std::move(task));
  // g_main_context_invoke would run at once on the owner thread; an idle source always defers.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, heap, free_task);
  return true;
}

}  // namespace knb::gtk
