// Folders and files the file-system tests make and remove: a fresh folder, a tmpfs of a given
// size mounted on one (another file system, and one that can be filled), whole-file reads and
// writes.
#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace knb::gtk::scratch {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh folder under `parent`, removed with the test; an empty path when it could not be made.
class TempFolder {
 public:
  explicit TempFolder(const std::filesystem::path& parent) {
    std::string name = (parent / "knb-move-XXXXXX").string();
    if (::mkdtemp(name.data())) m_path = name;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// A tmpfs of `bytes` on a fresh folder, unmounted with the test. Mounting needs a privilege that
// test machines may not give: `refusal()` then says why, for the skip.
class Tmpfs {
 public:
  explicit Tmpfs(size_t bytes) : m_folder(std::filesystem::temp_directory_path()) {
    if (m_folder.path().empty()) {
      m_refusal = "cannot make a folder to mount on";
      return;
    }
    std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", m_folder.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
      m_refusal = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  }
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;
  ~Tmpfs() {
    if (m_refusal.empty()) ::umount2(m_folder.path().c_str(), MNT_DETACH);
  }
  const std::string& refusal() const { return m_refusal; }
  const std::filesystem::path& path() const { return m_folder.path(); }

 private:
  TempFolder m_folder;
  std::string m_refusal;
};

}  // namespace knb::gtk::scratch
