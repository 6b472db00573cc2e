// Prints the main window's document-start scripts exactly as the main window gets them, for the
// page-script tests, so that they exercise the real composition instead of a copy of it in
// JavaScript.
//
//   print-init-script                      both scripts: the shell's world script, then INIT_SCRIPT
//   print-init-script --page               INIT_SCRIPT alone (the page's world)
//   print-init-script --shell              the shell's world script alone
//   print-init-script --appchrome FILE     both, with FILE in place of the frame (a test frame that
//                                          reaches the private send functions)
//   print-init-script --portal-host        the portal host the scripts were composed for
//
// Chromium runs both in the page's world, as a stand-in for the shell's world: the shell's script
// comes first there, so that it takes the internals object before INIT_SCRIPT removes it.
//
// The device label comes from COMPUTERNAME / HOSTNAME of this process, as in the application.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "embedded/BRIDGE_SCRIPT.h"
#include "embedded/SHELL_SCRIPT.h"
#include "fake/fake_shell.h"
#include "lib/init_script.h"
#include "nav/addresses.h"

namespace {

void copy_env(knb::testing::FakeApp& app, const char* name) {
  if (const char* value = std::getenv(name)) app.env[name] = value;
}

int usage() {
  std::cerr << "usage: print-init-script [--page | --shell | --appchrome FILE | --portal-host]\n";
  return 2;
}

std::string both(const knb::MainWindowScripts& scripts) { return scripts.shell + "\n" + scripts.page; }

}  // namespace

int main(int argc, char** argv) {
  knb::testing::FakeApp app;
  copy_env(app, "COMPUTERNAME");
  copy_env(app, "HOSTNAME");
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 1) {
    std::cout << both(knb::build_init_scripts(app));
  } else if (argc == 2 && mode == "--page") {
    std::cout << knb::build_init_scripts(app).page;
  } else if (argc == 2 && mode == "--shell") {
    std::cout << knb::build_init_scripts(app).shell;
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
    knb::InitScriptValues values{
        .outer_script = knb::embedded::BRIDGE_SCRIPT,
        .appchrome = appchrome,
        .portal_host = knb::PORTAL_HOST,
        .device_json = device,
        .scopes_json = scopes,
    };
    knb::MainWindowScripts scripts;
    scripts.page = knb::compose_init_script(values);
    values.outer_script = knb::embedded::SHELL_SCRIPT;
    scripts.shell = knb::compose_init_script(values);
    std::cout << both(scripts);
  } else {
    return usage();
  }
  return std::cout.flush() ? 0 : 1;
}
