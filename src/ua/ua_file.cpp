/*
 * Joins the application-data folder with UA_FILE_NAME, or gives none without that folder.
 */
#include "ua/ua_file.h"

namespace knb {

std::optional<std::filesystem::path> ua_file_path(App& app) {
  std::optional<std::filesystem::path> folder = app.app_data_folder();
  if (!folder) return std::nullopt;
  return *folder / UA_FILE_NAME;
}

}  // namespace knb
