#include "desktop_entry.h"

namespace knb::gtk {

std::string desktop_exec_quoted(const std::string& arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // Field codes are expanded before the quotes are read: a literal "%" is written "%%".
  std::string literal;
  for (char c : quoted) {
    if (c == '%') literal += '%';
    literal += c;
  }
  // The key's string value: backslashes doubled, and the line breaks and tabs a path may hold
  // written as escapes, so the value stays on its one line.
  std::string escaped;
  for (char c : literal) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      case '\t': escaped += "\\t"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string deep_link_desktop_entry(const std::string& name, const std::string& executable,
                                    const std::vector<std::string>& schemes, const std::string& wm_class) {
  std::string mime_types;
  for (const auto& scheme : schemes) mime_types += "x-scheme-handler/" + scheme + ";";
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + desktop_exec_quoted(executable) +
         " %u\nTerminal=false\nNoDisplay=true\nMimeType=" + mime_types + "\nStartupWMClass=" + wm_class + "\n";
}

}  // namespace knb::gtk
