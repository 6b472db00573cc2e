// Bounds on what a foreign page landing in the main window can make the shell do. The page-load
// hook hands every foreign landing to the system browser and takes the window back to START_URL;
// no user's click stands behind those landings, so a page that keeps landing the window elsewhere
// (a start page that redirects to another host, a frame that moves the top window again and
// again) would open browser tabs and reload the portal without end. This record keeps the hook
// to a few hand-offs and a few returns; every ordinary landing is handled as before.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "url/url.h"

namespace knb {

using SteadyTime = std::chrono::steady_clock::time_point;

// The same address goes to the browser at most once within this time.
inline constexpr std::chrono::seconds HANDOFF_SAME_ADDRESS_WINDOW{30};
// At most this many hand-offs within HANDOFF_RATE_WINDOW.
inline constexpr size_t HANDOFF_RATE_MAX = 5;
inline constexpr std::chrono::seconds HANDOFF_RATE_WINDOW{60};
// After this many returns to START_URL in a row, the window stops returning and stays on
// rest_page_url(). "In a row" counts the returns that did not hold: a return holds once the portal
// has been shown for PORTAL_SETTLE with no foreign landing, counted from the first portal page that
// finished loading after the last landing, however many portal pages loaded meanwhile. A start
// page whose script leaves at once also finishes loading first, so a finished load alone is not
// enough.
inline constexpr size_t RETURNS_IN_A_ROW_MAX = 4;
inline constexpr std::chrono::seconds PORTAL_SETTLE{10};

// The page the main window stays on once it has stopped returning to START_URL: the offline page.
Url rest_page_url();

class ForeignLandings {
 public:
  enum class Way { Start, StopHere, Rest };

  // Whether this landing's address may go to the system browser now; records it when it may.
  bool may_hand_off(const std::string& href, SteadyTime now);
  // Where the window goes after this report of a foreign page: back to START_URL, or (StopHere
  // the first time the limit is passed, Rest afterwards) to the rest page. A started report is a
  // new landing; a finished report belongs to the landing already counted.
  Way next_way(bool started, SteadyTime now);
  // A portal page finished loading at `now`.
  void portal_finished(SteadyTime now) {
    if (!m_portal_shown_since) m_portal_shown_since = now;
  }

 private:
  std::deque<std::pair<SteadyTime, std::string>> m_handoffs;  // oldest first
  size_t m_returns_in_a_row = 0;
  bool m_stopped = false;
  std::optional<SteadyTime> m_portal_shown_since;  // the first finished portal load since the last foreign report
};

}  // namespace knb
