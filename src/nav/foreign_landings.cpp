#include "nav/foreign_landings.h"

#include <algorithm>
#include <optional>

#include "nav/addresses.h"

namespace knb {

// The offline page says the portal cannot be reached properly and offers the way back by hand.
Url rest_page_url() { return offline_url(); }

bool ForeignLandings::may_hand_off(const std::string& href, SteadyTime now) {
  // Only the last minute matters to either bound.
  const auto keep = std::max<std::chrono::steady_clock::duration>(HANDOFF_SAME_ADDRESS_WINDOW, HANDOFF_RATE_WINDOW);
  while (!m_handoffs.empty() && now - m_handoffs.front().first >= keep) m_handoffs.pop_front();
  size_t recent = 0;
  for (const auto& [at, address] : m_handoffs) {
    if (address == href && now - at < HANDOFF_SAME_ADDRESS_WINDOW) return false;
    if (now - at < HANDOFF_RATE_WINDOW) ++recent;
  }
  if (recent >= HANDOFF_RATE_MAX) return false;
  m_handoffs.emplace_back(now, href);
  return true;
}

ForeignLandings::Way ForeignLandings::next_way(bool started, SteadyTime now) {
  if (m_portal_shown_since) {
    // The portal came back and was shown long enough: the last return held, and this landing
    // begins a new row.
    if (now - *m_portal_shown_since >= PORTAL_SETTLE) {
      m_returns_in_a_row = 0;
      m_stopped = false;
    }
    m_portal_shown_since.reset();
  }
  if (started) ++m_returns_in_a_row;
  if (m_returns_in_a_row <= RETURNS_IN_A_ROW_MAX) return Way::Start;
  if (!m_stopped) {
    m_stopped = true;
    return Way::StopHere;
  }
  return Way::Rest;
}

}  // namespace knb
