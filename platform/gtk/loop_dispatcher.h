// Carries work over to the event loop on the main thread. Window and web-view objects of GTK and
// WebKit may only be touched there, while the shell calls the window shell from any thread: work
// asked for on the loop runs at once, work from elsewhere is posted, and a caller that needs a
// value waits for it with a time limit, so a stopped loop gives an error instead of a hang.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "run_guarded.h"

namespace knb::gtk {

inline constexpr std::chrono::seconds LOOP_ANSWER_TIMEOUT{10};

class LoopDispatcher {
 public:
  // Binds the dispatcher to the calling thread, which runs the loop.
  LoopDispatcher();

  bool on_loop() const { return std::this_thread::get_id() == m_loop_thread; }
  bool running() const { return m_running.load(); }
  void set_running(bool running) { m_running.store(running); }

  // Runs `task` on the loop: at once when called there, else posted. False when the loop has
  // stopped (the task is dropped).
  bool run_or_post(std::function<void()> task);
  // Always posts, also from the loop thread: for work that must not run inside the current
  // callback (a nested dialog loop, a reply that must follow the current event).
  bool post(std::function<void()> task);

  // Runs `task` on the loop and waits for its value; none when the loop is gone or did not
  // answer in time.
  template <class T>
  std::optional<T> call_and_wait(std::function<T()> task,
                                 std::chrono::milliseconds timeout = LOOP_ANSWER_TIMEOUT) {
    if (on_loop()) return task();
    if (!running()) return std::nullopt;
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    bool posted = post([promise, task = std::move(task)] { promise->set_value(task()); });
    if (!posted || future.wait_for(timeout) != std::future_status::ready) return std::nullopt;
    return future.get();
  }

 private:
  std::thread::id m_loop_thread;
  std::atomic<bool> m_running{false};
};

}  // namespace knb::gtk
