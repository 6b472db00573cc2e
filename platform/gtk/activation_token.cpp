/*
 * Filters and chooses the activation token a second start hands over, and reads the X server time
 * out of a startup-notification id. The xdg-activation token is tried before the startup id, and
 * the first that passes the check is returned.
 */
#include "activation_token.h"

#include <limits>

namespace knb::gtk {

namespace {

constexpr size_t MAX_TOKEN_LENGTH = 1024;

}  // namespace

std::optional<std::string> usable_activation_token(std::string_view text) {
  if (text.empty() || text.size() > MAX_TOKEN_LENGTH) return std::nullopt;
  // Rejects space, control characters, DEL and every byte above 127, whether char is signed or
  // unsigned.
  for (char c : text)
    if (c <= ' ' || c > '~') return std::nullopt;
  return std::string(text);
}

std::optional<std::string> pick_activation_token(std::optional<std::string_view> activation_token,
                                                 std::optional<std::string_view> startup_id) {
  for (const auto& candidate : {activation_token, startup_id}) {
    if (!candidate) continue;
    if (auto usable = usable_activation_token(*candidate)) return usable;
  }
  return std::nullopt;
}

std::optional<uint32_t> startup_id_time(std::string_view id) {
  constexpr std::string_view MARK = "_TIME";
  size_t at = id.rfind(MARK);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view digits = id.substr(at + MARK.size());
  // Ten digits at most keep the uint64 sum from overflowing; "…_TIME4242" gives 4242, while
  // "…_TIME4294967296" fits uint64 but is refused for exceeding uint32.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  uint64_t time = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    time = time * 10 + static_cast<uint64_t>(c - '0');
  }
  // Zero is X's CurrentTime, which says nothing about when the user acted.
  if (time == 0 || time > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(time);
}

}  // namespace knb::gtk
