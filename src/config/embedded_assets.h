// `EmbeddedAssets`: the front-end folder's files, Brotli-compressed (RFC 7932) at build time and
// looked up by their exact path. The window shell serves them under its own address for embedded
// pages; the shell's own code never shows them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace knb {

struct EmbeddedAsset {
  std::string_view compressed;            // Brotli stream, in static storage
  std::vector<std::string> csp_hashes;    // content-security hashes of the page's inline parts
};

class EmbeddedAssets {
 public:
  EmbeddedAssets() = default;
  explicit EmbeddedAssets(std::map<std::string, EmbeddedAsset, std::less<>> files) : m_files(std::move(files)) {}

  // The exact path only ("/index.html"): no folder index, no case folding, no decoding, so a
  // path never reaches a file it does not name.
  const EmbeddedAsset* find(std::string_view path) const;
  // The file's bytes, decompressed; none when the path is unknown or its stream is damaged.
  std::optional<std::string> get(std::string_view path) const;
  std::vector<std::string> paths() const;

 private:
  std::map<std::string, EmbeddedAsset, std::less<>> m_files;
};

// Decompresses a whole Brotli stream; none when it is damaged, truncated or followed by garbage.
std::optional<std::string> brotli_decompress(std::string_view compressed);

}  // namespace knb
