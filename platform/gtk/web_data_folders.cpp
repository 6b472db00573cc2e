/*
 * Picks the web view's data and cache folders under the XDG data and cache homes, moving either to
 * "<identifier>-webview" when its natural folder is the application-data folder or one of the
 * folders above it. Both paths are resolved first, then compared component by component.
 */
#include "web_data_folders.h"

#include <algorithm>
#include <system_error>

namespace knb::gtk {
namespace {

// Resolves links in the part of the path that exists; when that fails, the path is only tidied
// lexically, so the comparison still has something to work with.
std::filesystem::path resolved(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path real = std::filesystem::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : real;
}

// `folder` is `inner` or one of the folders above it.
bool holds(const std::filesystem::path& folder, const std::filesystem::path& inner) {
  std::filesystem::path outer = resolved(folder), in = resolved(inner);
  // For example, outer /home/u/.local/share/app against inner /home/u/.local/share/app/state
  // matches in every component of outer, so outer holds inner.
  auto [end_of_outer, _] = std::mismatch(outer.begin(), outer.end(), in.begin(), in.end());
  return end_of_outer == outer.end();
}

std::filesystem::path apart(const std::filesystem::path& home, const std::filesystem::path& app_data,
                            const std::string& identifier) {
  std::filesystem::path natural = home / identifier;
  return holds(natural, app_data) ? home / (identifier + "-webview") : natural;
}

}  // namespace

WebDataFolders web_data_folders_apart_from(const std::filesystem::path& app_data,
                                           const std::filesystem::path& data_home,
                                           const std::filesystem::path& cache_home, const std::string& identifier) {
  return {apart(data_home, app_data, identifier), apart(cache_home, app_data, identifier)};
}

}  // namespace knb::gtk
