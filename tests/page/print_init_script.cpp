// Prints INIT_SCRIPT exactly as the main window gets it, for the page-script tests, so that they
// exercise the real composition instead of a copy of it in JavaScript.
//
//   print-init-script                      the composed script with the embedded frame
//   print-init-script --appchrome FILE     the same composition with FILE in place of the frame
//                                          (a test frame that reaches the private send functions)
//   print-init-script --portal-host        the portal host the script was composed for
//
// The device label comes from COMPUTERNAME / HOSTNAME of this process, as in the application.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "embedded/BRIDGE_SCRIPT.h"
#include "fake/fake_shell.h"
#include "lib/init_script.h"
#include "nav/addresses.h"

namespace {

void copy_env(knb::testing::FakeApp& app, const char* name) {
  if (const char* value = std::getenv(name)) app.env[name] = value;
}

int usage() {
  std::cerr << "usage: print-init-script [--appchrome FILE | --portal-host]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  knb::testing::FakeApp app;
  copy_env(app, "COMPUTERNAME");
  copy_env(app, "HOSTNAME");
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 1) {
    std::cout << knb::build_init_script(app);
  } else if (argc == 2 && mode == "--portal-host") {
    std::cout << knb::PORTAL_HOST << "\n";
  } else if (argc == 3 && mode == "--appchrome") {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
      std::cerr << "print-init-script: cannot read " << argv[2] << "\n";
      return 1;
    }
    std::ostringstream frame;
    frame << in.rdbuf();
    const std::string device = knb::device_label_json(app);
    const std::string scopes = knb::sign_in_scopes_json();
    const std::string appchrome = frame.str();
    std::cout << knb::compose_init_script({
        .bridge_script = knb::embedded::BRIDGE_SCRIPT,
        .appchrome = appchrome,
        .portal_host = knb::PORTAL_HOST,
        .device_json = device,
        .scopes_json = scopes,
    });
  } else {
    return usage();
  }
  return std::cout.flush() ? 0 : 1;
}
