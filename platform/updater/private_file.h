// The downloaded installer's home until it starts: a fresh folder that only the user can enter
// (0700), made inside a root that only the user can write, and in it one file created new with
// mode 0600. Nothing else can change the file between its verification and its start.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace knb::updater {

class PrivateFile {
 public:
  // Makes `root` (0700) when it is missing and checks that it is the user's own and writable by
  // no one else, then a fresh folder inside it and the file `name` in that folder.
  static Result<PrivateFile> create(const std::filesystem::path& root, std::string_view name);

  PrivateFile(PrivateFile&& other) noexcept;
  PrivateFile& operator=(PrivateFile&&) = delete;
  ~PrivateFile();  // closes the file; the folder stays unless discard() was called

  const std::filesystem::path& path() const { return m_path; }
  Status write(std::string_view bytes);
  // Closes the file and makes it executable by the user alone (0700).
  Status seal_executable();
  // Removes the file and its folder.
  void discard();

 private:
  PrivateFile(std::filesystem::path folder, std::filesystem::path path, int fd);
  std::filesystem::path m_folder;
  std::filesystem::path m_path;
  int m_fd = -1;
};

// Starts `program` with `arguments` in a session of its own, so that it outlives this process.
// Succeeds only once the program has been executed.
Status start_detached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

}  // namespace knb::updater
