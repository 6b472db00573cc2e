// Checks the build's host settings with the shell's own URL parser and writes a stamp file when
// every one is written as the parser writes it. Usage: knb_check_hosts STAMP NAME=HOST...
#include <fstream>
#include <iostream>
#include <string>

#include "host_setting.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: knb_check_hosts STAMP NAME=HOST...\n";
    return 2;
  }
  bool ok = true;
  std::string checked;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    const std::string name = eq == std::string::npos ? arg : arg.substr(0, eq);
    const std::string host = eq == std::string::npos ? "" : arg.substr(eq + 1);
    if (auto problem = knb::tools::host_setting_problem(host)) {
      std::cerr << "host setting " << name << "='" << host << "' " << *problem << "\n";
      ok = false;
    }
    checked += arg + "\n";
  }
  if (!ok) return 1;
  std::ofstream stamp(argv[1], std::ios::binary | std::ios::trunc);
  stamp << checked;
  return stamp ? 0 : 1;
}
