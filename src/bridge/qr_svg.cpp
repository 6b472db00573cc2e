#include "bridge/qr_svg.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <qrencode.h>

namespace knb {
namespace {

using QrCodePtr = std::unique_ptr<QRcode, decltype(&QRcode_free)>;

// One closed square per dark module, row by row from the top, left to right: "M x y h m v m H x V y".
void append_modules(std::string& d, const QRcode& code, int m) {
  const int n = code.width;
  for (int row = 0; row < n; ++row) {
    for (int col = 0; col < n; ++col) {
      if ((code.data[row * n + col] & 1) == 0) continue;  // bit 0 set: dark module
      const std::string x = std::to_string(col * m);
      const std::string y = std::to_string(row * m);
      const std::string s = std::to_string(m);
      d += "M" + x + " " + y + "h" + s + "v" + s + "H" + x + "V" + y;
    }
  }
}

std::string svg_document(const QRcode& code, const QrPicture& picture) {
  const int n = code.width;
  const int m = std::max(1, (n + picture.min_side - 1) / n);  // least whole m with n * m >= min_side
  const std::string side = std::to_string(n * m);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + side + "\" height=\"" + side +
         "\" viewBox=\"0 0 " + side + " " + side + "\" shape-rendering=\"crispEdges\">";
  svg += "<rect x=\"0\" y=\"0\" width=\"" + side + "\" height=\"" + side + "\" fill=\"" +
         std::string(picture.light) + "\"/>";
  svg += "<path fill=\"" + std::string(picture.dark) + "\" d=\"";
  append_modules(svg, code, m);
  svg += "\"/></svg>\n";
  return svg;
}

}  // namespace

Result<std::string> qr_svg(std::string_view content, const QrPicture& picture) {
  // The encoder reads a C string; a NUL inside would silently cut the content short.
  if (content.find('\0') != std::string_view::npos) return Error{"QR content holds a NUL byte"};
  const std::string text(content);
  errno = 0;
  // Version 0 lets the encoder take the smallest version that holds the content at level M; it
  // chooses the encoding modes itself (QR_MODE_8 only says how to treat non-alphanumeric bytes).
  QrCodePtr code(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
  if (!code) {
    const int err = errno;
    return Error{err == ERANGE ? "QR content too long for any version"
                               : "QR encoding failed: " + std::string(std::strerror(err))};
  }
  return svg_document(*code, picture);
}

}  // namespace knb
