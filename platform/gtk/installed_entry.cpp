/*
 * Looks in each system data folder that GLib lists, in its order, for applications/`desktop_id`,
 * and answers true at the first entry that loads as a key file, whose Exec's first word resolves
 * to the same file as `executable`, and whose MimeType lists x-scheme-handler/`scheme` for each
 * scheme asked for. A failure to load, parse or look up makes that folder's entry count as not
 * handling, and the search goes on.
 */
#include "installed_entry.h"

#include <glib.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "g_handles.h"

namespace knb::gtk {

namespace {

struct KeyFileFree {
  void operator()(GKeyFile* k) const { g_key_file_free(k); }
};

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  // equivalent sets `ec` when either path is missing, which counts as a different file rather than
  // an error.
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

bool entry_handles(const std::filesystem::path& file, const std::string& executable,
                   const std::vector<std::string>& schemes) {
  std::unique_ptr<GKeyFile, KeyFileFree> keys(g_key_file_new());
  if (!g_key_file_load_from_file(keys.get(), file.c_str(), G_KEY_FILE_NONE, nullptr)) return false;
  GCharOwner exec(g_key_file_get_string(keys.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr));
  if (!exec) return false;
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(exec.get(), nullptr, &argv, nullptr)) return false;
  bool runs_us = argv[0] && same_file(argv[0], executable);
  g_strfreev(argv);
  if (!runs_us) return false;
  gsize count = 0;
  gchar** types = g_key_file_get_string_list(keys.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_MIME_TYPE,
                                             &count, nullptr);
  // With no schemes, any entry that runs the executable passes; with schemes but no MimeType key,
  // `types` is null and the answer is false.
  bool all = true;
  for (const auto& scheme : schemes) {
    std::string type = "x-scheme-handler/" + scheme;
    all = all && types && g_strv_contains(types, type.c_str());
  }
  g_strfreev(types);
  return all;
}

}  // namespace

bool installed_entry_handles(const std::string& desktop_id, const std::string& executable,
                             const std::vector<std::string>& schemes) {
  for (const gchar* const* dir = g_get_system_data_dirs(); dir && *dir; ++dir) {
    std::filesystem::path file = std::filesystem::path(*dir) / "applications" / desktop_id;
    if (entry_handles(file, executable, schemes)) return true;
  }
  return false;
}

}  // namespace knb::gtk
