// The main window's initialisation script: the device label, the scope list and the six
// placeholder replacements.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "embedded/APPCHROME.h"
#include "embedded/BRIDGE_SCRIPT.h"
#include "fake/fake_shell.h"
#include "lib/init_script.h"
#include "nav/addresses.h"

namespace knb::testing {
namespace {

size_t count_of(std::string_view text, std::string_view needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size()))
    ++n;
  return n;
}

struct DeviceCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::string expected_json;
};

class DeviceLabel : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceLabel, KeepsOnlyPlainCharactersOfTheFirstUsableVariable) {
  FakeApp app;
  app.env = GetParam().env;
  EXPECT_EQ(device_label_json(app), GetParam().expected_json);
}

const std::string FIFTY = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmn";  // 50 kept characters

INSTANTIATE_TEST_SUITE_P(
    Names, DeviceLabel,
    ::testing::Values(
        DeviceCase{"LettersDigitsHyphensWhole", {{"COMPUTERNAME", "DESKTOP-7QK2M4"}},
                   R"("Windows - DESKTOP-7QK2M4")"},
        DeviceCase{"UnderscoreKept", {{"COMPUTERNAME", "build_box-01"}}, R"("Windows - build_box-01")"},
        DeviceCase{"DotsAndSpacesDropped", {{"COMPUTERNAME", "pc.home lan 2"}}, R"("Windows - pchomelan2")"},
        // "Lê Văn" keeps L, V and n: a letter with a diacritic is dropped, not folded.
        DeviceCase{"VietnameseLettersDropped", {{"COMPUTERNAME", "Lê Văn-PC"}}, R"("Windows - LVn-PC")"},
        DeviceCase{"QuotesAndBackslashesNeverReachTheLiteral", {{"COMPUTERNAME", "a\"b\\c</script>"}},
                   R"("Windows - abcscript")"},
        DeviceCase{"EmptyComputerNameWinsOverHostName", {{"COMPUTERNAME", ""}, {"HOSTNAME", "linuxbox"}},
                   R"("Windows")"},
        DeviceCase{"HostNameWhenComputerNameUnset", {{"HOSTNAME", "linux-box.lan"}}, R"("Windows - linux-boxlan")"},
        DeviceCase{"NeitherVariable", {}, R"("Windows")"},
        DeviceCase{"HyphensAlone", {{"COMPUTERNAME", "... ---"}}, R"("Windows - ---")"},
        DeviceCase{"OnlyDroppedCharacters", {{"COMPUTERNAME", "... ê"}}, R"("Windows")"},
        DeviceCase{"FiftyKeptCharactersGiveTheFirstForty", {{"COMPUTERNAME", FIFTY}},
                   "\"Windows - " + FIFTY.substr(0, 40) + "\""},
        // The limit counts kept characters, not the characters of the raw name.
        DeviceCase{"LimitCountsKeptCharacters", {{"COMPUTERNAME", "." + std::string(10, ' ') + FIFTY}},
                   "\"Windows - " + FIFTY.substr(0, 40) + "\""}),
    [](const ::testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.name); });

TEST(DeviceLabelSource, HostNameIsNotAskedWhenComputerNameIsSet) {
  FakeApp app;
  app.env = {{"COMPUTERNAME", ""}, {"HOSTNAME", "linuxbox"}};
  (void)device_label_json(app);
  EXPECT_THAT(app.calls, ::testing::Not(::testing::Contains("env HOSTNAME")));
}

TEST(DeviceLabelLength, FortyKeptCharactersMakeAFiftyCharacterLabel) {
  FakeApp app;
  app.env = {{"COMPUTERNAME", FIFTY}};
  std::string json = device_label_json(app);
  EXPECT_EQ(json.size(), 50u + 2u);  // the label and its two quotes
}

TEST(SignInScopes, ElevenScopesInOrderWithoutSpaces) {
  EXPECT_EQ(sign_in_scopes_json(),
            R"(["nimbo:read","nimbo:write","nimbo:chat","vm:read","vm:write","vm:console",)"
            R"("vm:destroy","account:read","billing:read","sshkey:read","catalog:read"])");
}

InitScriptValues values_for(std::string_view outer, std::string_view appchrome = "/*frame*/",
                            std::string_view device = R"("Windows - PC")") {
  return {.outer_script = outer,
          .appchrome = appchrome,
          .portal_host = "my.kelu.net",
          .device_json = device,
          .scopes_json = R"(["a:b"])"};
}

TEST(ComposeInitScript, EveryOccurrenceOfEachPlaceholderIsReplaced) {
  std::string script = compose_init_script(values_for(
      R"(v="__VER__";o="__OS__";h="__HOST__";d=__DEVICE__;s=__SCOPES__;__APPCHROME__;[ "__VER__","__OS__" ])"));
  EXPECT_EQ(script,
            R"(v="1.0.2";o="windows";h="my.kelu.net";d="Windows - PC";s=["a:b"];/*frame*/;[ "1.0.2","windows" ])");
}

TEST(ComposeInitScript, InsertedTextIsTakenLiterally) {
  // Replacement texts that mean something to regular-expression or format replacers stay as they are.
  InitScriptValues v = values_for("__APPCHROME__|__HOST__", R"(a$&b\1c${x}%s)");
  v.portal_host = "$1";
  EXPECT_EQ(compose_init_script(v), R"(a$&b\1c${x}%s|$1)");
}

TEST(ComposeInitScript, ReplacementsRunInOrderOnTheTextTheLastOneProduced) {
  // The frame is inserted first, so a placeholder it held would be filled by the later steps; the
  // real frame holds none, but the order is what makes "__HOST__" inside it predictable.
  EXPECT_EQ(compose_init_script(values_for("[__APPCHROME__]", "__HOST__/__VER__")), "[my.kelu.net/1.0.2]");
  // Adjacent placeholders do not merge into a new one.
  EXPECT_EQ(compose_init_script(values_for("__OS____OS__")), "windowswindows");
  // A placeholder split by the previous step's text is not formed anew.
  EXPECT_EQ(compose_init_script(values_for("__VE__HOST__R__")), "__VEmy.kelu.netR__");
}

TEST(ComposeInitScript, DeviceNameHoldingTheScopesPlaceholderKeepsTheLiteralIntact) {
  FakeApp app;
  app.env = {{"COMPUTERNAME", "pc__SCOPES__x"}};
  std::string device = device_label_json(app);
  ASSERT_EQ(device, R"("Windows - pc__SCOPES__x")");
  std::string script = compose_init_script(values_for("d=__DEVICE__;s=__SCOPES__;", "", device));
  EXPECT_EQ(script, R"(d="Windows - pc__SCOPES__x";s=["a:b"];)");
}

TEST(BuildInitScripts, TheRealScriptsComposeWithNoPlaceholderLeft) {
  FakeApp app;
  app.env = {{"COMPUTERNAME", "KELU-TEST-01"}};
  MainWindowScripts scripts = build_init_scripts(app);
  for (const std::string* script : {&scripts.page, &scripts.shell}) {
    for (std::string_view placeholder :
         {"__APPCHROME__", "__HOST__", "__VER__", "__OS__", "__DEVICE__", "__SCOPES__"}) {
      EXPECT_EQ(count_of(*script, placeholder), 0u) << placeholder;
    }
    EXPECT_NE(script->find(std::string(PORTAL_HOST)), std::string::npos);
  }
  // The frame, the device label and the scope list are the shell's world's alone: no script of
  // the page sees the frame's code or what it sends when signing in.
  EXPECT_NE(scripts.shell.find(embedded::APPCHROME), std::string::npos);
  EXPECT_NE(scripts.shell.find(R"("Windows - KELU-TEST-01")"), std::string::npos);
  EXPECT_NE(scripts.shell.find(sign_in_scopes_json()), std::string::npos);
  EXPECT_EQ(scripts.page.find(embedded::APPCHROME), std::string::npos);
  EXPECT_EQ(scripts.page.find("KELU-TEST-01"), std::string::npos);
  EXPECT_EQ(scripts.page.find("nmb_"), std::string::npos);
}

}  // namespace
}  // namespace knb::testing
