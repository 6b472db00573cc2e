// The window shell's parts that need no display: reading what the page's relay script sends, and
// the window-state file.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "desktop_entry.h"
#include "relay_message.h"
#include "window_state.h"

namespace knb::gtk {
namespace {

using nlohmann::json;

constexpr const char* KEY = "0123456789abcdef0123456789abcdef";

constexpr const char* PAGE = "https://my.kelu.net/nimbo";

std::string message(const json& request, const std::string& key = KEY) {
  return json{{"key", key}, {"page", PAGE}, {"request", request.dump()}}.dump();
}

TEST(RelayMessage, ReadsCommandAndArguments) {
  auto read = read_relay_message(message({{"id", 1}, {"cmd", "ruvo_badge"}, {"args", {{"count", 3}}}}), KEY);
  ASSERT_TRUE(read.ok()) << read.error().message;
  auto& request = std::get<RelayRequest>(*read);
  EXPECT_EQ(request.page, PAGE);
  EXPECT_EQ(request.command, "ruvo_badge");
  EXPECT_EQ(request.payload.json, (json{{"count", 3}}));
  EXPECT_FALSE(request.payload.raw_bytes);
}

// Only the shell's own mark names the shell's world; whatever else the world says, or when it says
// nothing, the command counts as the page's.
TEST(RelayMessage, TheWorldIsTheShellsOnlyWhenMarkedSo) {
  const json request = {{"id", 1}, {"cmd", "nmb_action"}, {"args", {{"action", "home"}}}};
  const std::pair<json, ScriptWorld> cases[] = {
      {"shell", ScriptWorld::Shell}, {"page", ScriptWorld::Page},   {"Shell", ScriptWorld::Page},
      {true, ScriptWorld::Page},     {json::array({"shell"}), ScriptWorld::Page}, {nullptr, ScriptWorld::Page},
  };
  for (const auto& [world, expected] : cases) {
    json text = {{"key", KEY}, {"world", world}, {"page", PAGE}, {"request", request.dump()}};
    auto read = read_relay_message(text.dump(), KEY);
    ASSERT_TRUE(read.ok()) << world.dump();
    EXPECT_EQ(std::get<RelayRequest>(*read).world, expected) << world.dump();
  }
  auto unmarked = read_relay_message(message(request), KEY);
  ASSERT_TRUE(unmarked.ok());
  EXPECT_EQ(std::get<RelayRequest>(*unmarked).world, ScriptWorld::Page);
}

TEST(RelayMessage, ArgumentsKeepTheirJsonTypeAndMissingOnesReadAsEmptyObject) {
  auto null_args = read_relay_message(message({{"id", 1}, {"cmd", "c"}, {"args", nullptr}}), KEY);
  ASSERT_TRUE(null_args.ok());
  EXPECT_TRUE(std::get<RelayRequest>(*null_args).payload.json.is_null());
  auto no_args = read_relay_message(message({{"id", 1}, {"cmd", "c"}}), KEY);
  ASSERT_TRUE(no_args.ok());
  EXPECT_EQ(std::get<RelayRequest>(*no_args).payload.json, json::object());
}

TEST(RelayMessage, RawBytesArriveAsBytes) {
  auto read = read_relay_message(message({{"id", 2}, {"cmd", "c"}, {"raw", {0, 127, 255}}}), KEY);
  ASSERT_TRUE(read.ok());
  auto& payload = std::get<RelayRequest>(*read).payload;
  ASSERT_TRUE(payload.raw_bytes);
  EXPECT_EQ(*payload.raw_bytes, std::string("\x00\x7f\xff", 3));
}

TEST(RelayMessage, ReadsTheTopDocumentsNavigationIntent) {
  auto read = read_relay_message(json{{"key", KEY}, {"intent", {{"url", "https://a.example/"}, {"form", true}}}}.dump(), KEY);
  ASSERT_TRUE(read.ok());
  auto& intent = std::get<NavigationIntent>(*read);
  EXPECT_EQ(intent.url, "https://a.example/");
  EXPECT_TRUE(intent.form);
}

// Every message that is not exactly what the relay script sends, or lacks the key, is refused.
TEST(RelayMessage, RefusesMalformedMessagesAndWrongKeys) {
  const std::string other_key(32, '0');
  const std::string cases[] = {
      "",
      "not json",
      "[]",
      R"("a string")",
      json{{"request", json{{"id", 1}, {"cmd", "c"}}.dump()}}.dump(),             // no key
      message({{"id", 1}, {"cmd", "c"}}, other_key),                              // wrong key
      message({{"id", 1}, {"cmd", "c"}}, std::string(KEY).substr(0, 31)),         // key cut short
      message({{"id", 1}, {"cmd", "c"}}, std::string(KEY) + "0"),                 // key too long
      json{{"key", 5}, {"request", "{}"}}.dump(),                                 // key not text
      json{{"key", KEY}, {"page", PAGE}, {"request", json{{"cmd", "c"}}}}.dump(), // request not text
      json{{"key", KEY}, {"page", PAGE}, {"request", "{"}}.dump(),                // request not JSON
      json{{"key", KEY}, {"request", json{{"id", 1}, {"cmd", "c"}}.dump()}}.dump(),  // no sender page
      json{{"key", KEY}, {"page", 1}, {"request", json{{"id", 1}, {"cmd", "c"}}.dump()}}.dump(),
      message({{"id", 1}}),                                                       // no command
      message({{"id", 1}, {"cmd", 7}}),                                           // command not text
      message({{"id", 1}, {"cmd", "c"}, {"raw", {1, 256}}}),                      // not a byte
      message({{"id", 1}, {"cmd", "c"}, {"raw", {1, -1}}}),
      message({{"id", 1}, {"cmd", "c"}, {"raw", "AQI="}}),
      json{{"key", KEY}, {"intent", {{"url", 1}}}}.dump(),
      json{{"key", KEY}, {"intent", "https://a.example/"}}.dump(),
  };
  for (const auto& text : cases) EXPECT_FALSE(read_relay_message(text, KEY).ok()) << text;
}

TEST(RelayMessage, KeysAreFreshLongAndHexadecimal) {
  std::string a = new_invocation_key(), b = new_invocation_key();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

WindowState sized(int width, int height) {
  WindowState s;
  s.width = width;
  s.height = height;
  return s;
}

class WindowStateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() /
            ("knb-window-state-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_dir);
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  std::filesystem::path file() const { return m_dir / "nested" / ".window-state.json"; }
  std::filesystem::path m_dir;
};

TEST_F(WindowStateFile, RoundTripsEveryAspectAndCreatesTheFolder) {
  WindowStates states;
  states["main"] = WindowState{1320, 840, 10, -20, true, false, false, true};
  ASSERT_TRUE(write_window_states(file(), states, kStateAll).ok());
  WindowStates back = read_window_states(file());
  ASSERT_EQ(back.count("main"), 1u);
  const WindowState& s = back["main"];
  EXPECT_EQ(s.width, 1320);
  EXPECT_EQ(s.height, 840);
  EXPECT_EQ(s.x, 10);
  EXPECT_EQ(s.y, -20);
  EXPECT_TRUE(s.maximized);
  EXPECT_FALSE(s.visible);
  EXPECT_FALSE(s.decorated);
  EXPECT_TRUE(s.fullscreen);
  // Nothing but the file is left in the folder: the temporary file was renamed over it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file().parent_path()), {}), 1);
}

TEST_F(WindowStateFile, WritesOnlyTheAspectsAskedFor) {
  WindowStates states;
  states["main"] = WindowState{800, 600, 5, 6, true, true, true, false};
  json doc = json::parse(window_states_to_json(states, kStateSize | kStateMaximized));
  EXPECT_EQ(doc["main"], (json{{"width", 800}, {"height", 600}, {"maximized", true}}));
}

// A damaged file must never stop a start: whatever cannot be read is simply not restored.
TEST_F(WindowStateFile, DamagedFilesAndEntriesGiveNoState) {
  EXPECT_TRUE(read_window_states(file()).empty());  // missing
  struct Case {
    const char* text;
    size_t entries;
  } cases[] = {
      {"", 0},
      {"{\"main\": {\"width\": 800, ", 0},  // torn
      {"[1, 2]", 0},
      {"{\"main\": 5, \"other\": {\"width\": 10, \"height\": 20}}", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(window_states_from_json(c.text).size(), c.entries) << c.text;
}

TEST_F(WindowStateFile, MembersOfTheWrongTypeOrRangeFallBackToDefaults) {
  WindowStates states = window_states_from_json(
      R"({"main": {"width": "800", "height": 1e3, "x": 5, "maximized": 1, "visible": false,
                   "fullscreen": true, "decorated": null},
          "neg": {"width": -5, "height": 100, "x": 4294967296, "y": 1}})");
  const WindowState& s = states.at("main");
  EXPECT_EQ(s.width, 0);
  EXPECT_EQ(s.height, 0);
  EXPECT_FALSE(s.x) << "a position needs both coordinates";
  EXPECT_FALSE(s.maximized);
  EXPECT_FALSE(s.visible);
  EXPECT_TRUE(s.fullscreen);
  EXPECT_TRUE(s.decorated);
  const WindowState& n = states.at("neg");
  EXPECT_EQ(n.width, 0);
  EXPECT_EQ(n.height, 0);
  EXPECT_FALSE(n.x) << "a coordinate out of range is dropped";
}

TEST_F(WindowStateFile, ReplacingKeepsEitherTheOldOrTheNewFileWhole) {
  WindowStates first, second;
  first["main"] = sized(100, 100);
  second["main"] = sized(200, 300);
  ASSERT_TRUE(write_window_states(file(), first, kStateAll).ok());
  ASSERT_TRUE(write_window_states(file(), second, kStateAll).ok());
  EXPECT_EQ(read_window_states(file()).at("main").width, 200);
}

TEST_F(WindowStateFile, AFailedWriteLeavesTheOldFile) {
  WindowStates states;
  states["main"] = sized(100, 100);
  ASSERT_TRUE(write_window_states(file(), states, kStateAll).ok());
  // A folder in the file's place cannot be replaced by a rename.
  std::filesystem::path blocked = m_dir / "blocked";
  std::filesystem::create_directories(blocked / "inside");
  Status written = write_file_atomically(blocked, "{}");
  EXPECT_FALSE(written.ok());
  EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), {}), 2) << "no temporary file left behind";
}

// The Exec line is read twice (string value, then argument quoting): every special character must
// survive both so the program is started from exactly its path.
TEST(DesktopEntry, QuotesTheProgramPathForTheExecKey) {
  struct Case {
    std::string path, exec;
  } cases[] = {
      {"/opt/kelu-nimbo/kelu-nimbo", R"("/opt/kelu-nimbo/kelu-nimbo")"},
      {"/opt/KELU Nimbo/bin", R"("/opt/KELU Nimbo/bin")"},
      {"/a\"b", R"("/a\\"b")"},
      {"/a$b`c", R"("/a\\$b\\`c")"},
      {"/a\\b", R"("/a\\\\b")"},
      // Field codes are expanded before the quotes are read: a literal "%" must be "%%", or
      // "/opt/x%u" would put the link into the program's path.
      {"/opt/100% KELU/x%u", R"("/opt/100%% KELU/x%%u")"},
      {"/opt/KELU Nimbo 100% \"test\" $HOME/k", R"("/opt/KELU Nimbo 100%% \\"test\\" \\$HOME/k")"},
      // A line break would end the key's value and start a line of the file's own.
      {"/a\nExec=/bin/evil\t", R"("/a\nExec=/bin/evil\t")"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_exec_quoted(c.path), c.exec) << c.path;
}

TEST(DesktopEntry, NamesEverySchemeAndPassesTheLinkAsOneArgument) {
  std::string entry = deep_link_desktop_entry("KELU Nimbo", "/opt/k", {"kelu", "other"}, "net.kelu.nimbo");
  EXPECT_NE(entry.find("\nExec=\"/opt/k\" %u\n"), std::string::npos) << entry;
  // The window's class and app_id are the identifier: the entry must name the same.
  EXPECT_NE(entry.find("\nStartupWMClass=net.kelu.nimbo\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/kelu;x-scheme-handler/other;\n"), std::string::npos) << entry;
  EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
}

}  // namespace
}  // namespace knb::gtk
