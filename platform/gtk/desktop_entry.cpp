#include "desktop_entry.h"

namespace knb::gtk {

std::string desktop_exec_quoted(const std::string& arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string deep_link_desktop_entry(const std::string& name, const std::string& executable,
                                    const std::vector<std::string>& schemes) {
  std::string mime_types;
  for (const auto& scheme : schemes) mime_types += "x-scheme-handler/" + scheme + ";";
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + desktop_exec_quoted(executable) +
         " %u\nTerminal=false\nNoDisplay=true\nMimeType=" + mime_types + "\n";
}

}  // namespace knb::gtk
