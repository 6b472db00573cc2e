// Prints QR pictures for the decode test, which reads them back with a real decoder.
//
//   print-qr-svg link CODE        the nmb_qr reply for CODE, sent from a portal page of the main
//                                 window through the page-command dispatcher
//   print-qr-svg content TEXT     the whole SVG document for TEXT, as the device-link picture
//                                 settings draw it
#include <iostream>
#include <string>

#include "bridge/device_link.h"
#include "bridge/dispatch.h"
#include "bridge/qr_svg.h"
#include "fake/fake_shell.h"
#include "nav/addresses.h"

namespace {

int print_link_reply(const std::string& code) {
  knb::testing::FakeApp app;
  auto main_view = app.add_window("main");
  knb::Url portal;
  portal.scheme = "https";
  portal.host = std::string(knb::PORTAL_HOST);
  portal.path = {"nimbo"};
  main_view->current_url = portal;

  // As the frame sends it, from the shell's world.
  knb::Invocation call{"nmb_qr", {}, main_view, nullptr, knb::ScriptWorld::Shell};
  call.payload.json["code"] = code;
  std::string reply;
  call.resolve = [&](knb::InvokeReply r) {
    if (!r.error && r.value.is_string()) reply = r.value.get<std::string>();
  };
  knb::dispatch_page_command(app, call);
  std::cout << reply;
  return reply.empty() ? 1 : 0;
}

int print_content(const std::string& text) {
  auto svg = knb::qr_svg(text, {knb::QR_TARGET_SIZE, knb::QR_DARK_COLOR, knb::QR_LIGHT_COLOR});
  if (!svg) {
    std::cerr << "print-qr-svg: " << svg.error().message << "\n";
    return 1;
  }
  std::cout << *svg;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode == "link") return print_link_reply(argv[2]);
  if (mode == "content") return print_content(argv[2]);
  std::cerr << "usage: print-qr-svg link CODE | content TEXT\n";
  return 2;
}
