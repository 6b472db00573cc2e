// Build-time tool: turns the configuration document, the capability documents, the application's
// command list and the front-end folder into C++ that fills the compiled-in context
// (src/config/generated.h). Values that come from build settings reach the documents through
// placeholders ("@PORTAL_HOST@", "@PORTAL_ORIGIN@", "@UPDATER_PUBLIC_KEY@", "@WINDOW_SHELL_NAME@").
//
//   gen_context --config <doc.json> --capabilities <dir> --commands <commands.json> --icon <png>
//               --portal-host <host> --updater-key <base64> --shell-name <name> --out <file.cpp>
//
// Every mistake in the documents stops the build with a message: the context has no way to fail
// at run time, so it must be right when it is made.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/semver.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "gen_context: " << message << "\n";
  std::exit(1);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

json read_json(const fs::path& path) {
  json doc = json::parse(read_file(path), nullptr, false);
  if (doc.is_discarded()) fail(path.string() + " is not valid JSON");
  return doc;
}

void write_if_changed(const fs::path& path, const std::string& content) {
  {
    std::ifstream old(path, std::ios::binary);
    std::ostringstream s;
    if (old) s << old.rdbuf();
    if (old && s.str() == content) return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) fail("cannot write " + path.string());
}

// ---- Reading the documents ---------------------------------------------------------------------

struct Args {
  fs::path config, capabilities, commands, icon, out;
  std::map<std::string, std::string> placeholders;
};

Args parse_args(int argc, char** argv) {
  Args a;
  std::map<std::string, std::string> v;
  for (int i = 1; i + 1 < argc; i += 2) v[argv[i]] = argv[i + 1];
  if (argc % 2 != 1) fail("every option takes one value");
  for (const char* key : {"--config", "--capabilities", "--commands", "--icon", "--portal-host", "--updater-key",
                          "--shell-name", "--out"})
    if (!v.count(key)) fail(std::string("missing ") + key);
  a.config = v["--config"];
  a.capabilities = v["--capabilities"];
  a.commands = v["--commands"];
  a.icon = v["--icon"];
  a.out = v["--out"];
  a.placeholders = {{"@PORTAL_HOST@", v["--portal-host"]},
                    {"@PORTAL_ORIGIN@", "https://" + v["--portal-host"]},
                    {"@UPDATER_PUBLIC_KEY@", v["--updater-key"]},
                    {"@WINDOW_SHELL_NAME@", v["--shell-name"]}};
  return a;
}

void substitute(json& value, const std::map<std::string, std::string>& placeholders, const std::string& where) {
  if (value.is_object() || value.is_array()) {
    for (auto& item : value) substitute(item, placeholders, where);
    return;
  }
  if (!value.is_string()) return;
  std::string text = value.get<std::string>();
  for (const auto& [token, replacement] : placeholders)
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + replacement.size()))
      text.replace(at, token.size(), replacement);
  static const std::regex leftover("@[A-Z_]+@");
  if (std::regex_search(text, leftover)) fail(where + ": unknown placeholder in \"" + text + "\"");
  value = text;
}

const json& member(const json& object, const std::string& key, json::value_t type, const std::string& where) {
  if (!object.is_object() || !object.contains(key)) fail(where + ": \"" + key + "\" is missing");
  const json& v = object.at(key);
  if (v.type() != type) fail(where + ": \"" + key + "\" has the wrong type");
  return v;
}

std::string text(const json& object, const std::string& key, const std::string& where) {
  return member(object, key, json::value_t::string, where).get<std::string>();
}

std::vector<std::string> texts(const json& object, const std::string& key, const std::string& where) {
  std::vector<std::string> out;
  for (const json& item : member(object, key, json::value_t::array, where)) {
    if (!item.is_string()) fail(where + ": \"" + key + "\" must hold texts only");
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::vector<std::string> optional_texts(const json& object, const std::string& key, const std::string& where) {
  return object.contains(key) ? texts(object, key, where) : std::vector<std::string>{};
}

// ---- The application's permission table and the capabilities ------------------------------------

struct Rule {
  std::string identifier;
  std::vector<std::string> allowed, denied;
};

std::string hyphenated(std::string command) {
  std::replace(command.begin(), command.end(), '_', '-');
  return command;
}

std::map<std::string, Rule> app_rules(const json& doc, const std::string& where) {
  static const std::regex command_name("[a-z][a-z0-9_]*");
  std::map<std::string, Rule> rules;
  for (const std::string& command : texts(doc, "commands", where)) {
    if (!std::regex_match(command, command_name)) fail(where + ": \"" + command + "\" is not a command name");
    const std::string allow = "allow-" + hyphenated(command), deny = "deny-" + hyphenated(command);
    if (rules.count(allow)) fail(where + ": \"" + command + "\" is listed twice");
    rules[allow] = Rule{allow, {command}, {}};
    rules[deny] = Rule{deny, {}, {command}};
  }
  return rules;
}

struct Grant {
  std::string command;
  bool deny = false;
  std::optional<std::string> remote_url;
  std::vector<std::string> windows, webviews;
};

std::map<std::string, json> read_capabilities(const Args& args) {
  std::map<std::string, json> by_id;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(args.capabilities))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    json doc = read_json(file);
    substitute(doc, args.placeholders, file.string());
    const std::string id = text(doc, "identifier", file.string());
    if (!by_id.emplace(id, doc).second) fail(file.string() + ": capability \"" + id + "\" is declared twice");
  }
  return by_id;
}

void resolve_capability(const json& cap, const std::map<std::string, Rule>& rules, std::vector<Grant>& out) {
  const std::string where = "capability " + cap.value("identifier", std::string("?"));
  const bool local = cap.contains("local") && member(cap, "local", json::value_t::boolean, where).get<bool>();
  std::vector<std::string> urls;
  if (cap.contains("remote")) urls = texts(member(cap, "remote", json::value_t::object, where), "urls", where);
  if (!local && urls.empty()) fail(where + ": grants to no page, neither local nor remote");
  const auto windows = optional_texts(cap, "windows", where), webviews = optional_texts(cap, "webviews", where);
  if (windows.empty() && webviews.empty()) fail(where + ": names no window and no web view");

  std::vector<std::optional<std::string>> contexts;
  if (local) contexts.emplace_back(std::nullopt);
  for (const auto& url : urls) contexts.emplace_back(url);
  for (const std::string& permission : texts(cap, "permissions", where)) {
    auto rule = rules.find(permission);
    // The application grants nothing but its own commands: anything else is a mistake.
    if (rule == rules.end()) fail(where + ": unknown permission \"" + permission + "\"");
    for (const auto& context : contexts) {
      for (const auto& c : rule->second.allowed) out.push_back({c, false, context, windows, webviews});
      for (const auto& c : rule->second.denied) out.push_back({c, true, context, windows, webviews});
    }
  }
}

// ---- Front-end files ---------------------------------------------------------------------------

struct Asset {
  std::string path;
  std::string compressed;
  size_t size = 0;
};

std::string brotli_compress(const std::string& data, const std::string& name) {
  size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) size = data.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_DEFAULT_MODE, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    fail("cannot compress " + name);
  out.resize(size);
  return out;
}

std::vector<Asset> read_assets(const fs::path& folder) {
  if (!fs::is_directory(folder)) fail("the front-end folder " + folder.string() + " does not exist");
  std::vector<Asset> assets;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string data = read_file(entry.path());
    const std::string path = "/" + fs::relative(entry.path(), folder).generic_string();
    assets.push_back({path, brotli_compress(data, path), data.size()});
  }
  std::sort(assets.begin(), assets.end(), [](const Asset& a, const Asset& b) { return a.path < b.path; });
  if (assets.empty()) fail("the front-end folder " + folder.string() + " holds no file");
  return assets;
}

// ---- Writing C++ -------------------------------------------------------------------------------

// A C++ string literal in plain ASCII: every other byte as a three-digit octal escape, which
// cannot run into the next character the way a hex escape can.
std::string lit(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

std::string lit_list(const std::vector<std::string>& items) {
  std::string out = "{";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + lit(items[i]);
  return out + "}";
}

std::string byte_array(const std::string& name, std::string_view bytes) {
  std::ostringstream s;
  s << "constexpr unsigned char " << name << "[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0) s << "\n   ";
    s << " " << static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << ",";
  }
  s << "\n};\n";
  return s.str();
}

std::string view_of(const std::string& name) {
  return "std::string_view(reinterpret_cast<const char*>(" + name + "), sizeof " + name + ")";
}

void write_shell_config(std::ostream& o, const json& conf, const std::string& where) {
  const json& app = member(conf, "app", json::value_t::object, where);
  const json& security = member(app, "security", json::value_t::object, where);
  o << "ShellConfig shell_config() {\n  ShellConfig c;\n"
    << "  c.product_name = " << lit(text(conf, "productName", where)) << ";\n"
    << "  c.main_binary_name = " << lit(text(conf, "mainBinaryName", where)) << ";\n"
    << "  c.version = " << lit(text(conf, "version", where)) << ";\n"
    << "  c.identifier = " << lit(text(conf, "identifier", where)) << ";\n"
    << "  c.security.content_security_policy = " << lit(text(security, "csp", where)) << ";\n"
    << "  c.security.capabilities = " << lit_list(texts(security, "capabilities", where)) << ";\n";
  for (const json& window : member(app, "windows", json::value_t::array, where))
    o << "  c.windows.push_back(nlohmann::json::parse(" << lit(window.dump()) << "));\n";
  o << "  c.build.frontend_dist = "
    << lit(text(member(conf, "build", json::value_t::object, where), "frontendDist", where)) << ";\n"
    << "  c.bundle.icons = "
    << lit_list(texts(member(conf, "bundle", json::value_t::object, where), "icons", where)) << ";\n";
  for (const auto& [name, value] : member(conf, "plugins", json::value_t::object, where).items())
    o << "  c.plugins.emplace(" << lit(name) << ", nlohmann::json::parse(" << lit(value.dump()) << "));\n";
  o << "  return c;\n}\n\n";
}

void write_package(std::ostream& o, const json& conf, const std::string& where) {
  const json& pkg = member(conf, "package", json::value_t::object, where);
  const std::string version = text(conf, "version", where);
  if (!knb::semver_parse(version)) fail(where + ": version \"" + version + "\" is not a semantic version");
  o << "PackageTexts package_texts() {\n  return PackageTexts{" << lit(text(conf, "productName", where)) << ", "
    << lit(version) << ", " << lit(text(pkg, "authors", where)) << ", " << lit(text(pkg, "description", where))
    << ", " << lit(text(pkg, "name", where)) << "};\n}\n\n";
}

void write_tables(std::ostream& o, const std::map<std::string, Rule>& rules) {
  o << "std::map<std::string, PermissionTable, std::less<>> permission_tables() {\n"
    << "  std::map<std::string, PermissionTable, std::less<>> tables;\n"
    << "  PermissionTable& app = tables[std::string(APP_ACL_KEY)];\n";
  for (const auto& [id, rule] : rules)
    o << "  app.rules.emplace(" << lit(id) << ", rule(" << lit(id) << ", " << lit_list(rule.allowed) << ", "
      << lit_list(rule.denied) << "));\n";
  o << "  return tables;\n}\n\n";
}

void write_grants(std::ostream& o, const std::vector<Grant>& grants) {
  o << "std::vector<DeclaredGrant> grants() {\n  std::vector<DeclaredGrant> out;\n";
  for (const Grant& g : grants)
    o << "  out.push_back(DeclaredGrant{" << lit(g.command) << ", GrantEffect::" << (g.deny ? "Deny" : "Allow")
      << ", " << (g.remote_url ? "std::string(" + lit(*g.remote_url) + ")" : std::string("std::nullopt")) << ", "
      << lit_list(g.windows) << ", " << lit_list(g.webviews) << "});\n";
  o << "  return out;\n}\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  const Args args = parse_args(argc, argv);
  const std::string conf_where = args.config.string();
  json conf = read_json(args.config);
  substitute(conf, args.placeholders, conf_where);

  const auto rules = app_rules(read_json(args.commands), args.commands.string());
  const auto capabilities = read_capabilities(args);
  std::vector<Grant> grants;
  const json& security = member(member(conf, "app", json::value_t::object, conf_where), "security",
                                json::value_t::object, conf_where);
  for (const std::string& id : texts(security, "capabilities", conf_where)) {
    auto cap = capabilities.find(id);
    if (cap == capabilities.end()) fail(conf_where + ": capability \"" + id + "\" has no document");
    resolve_capability(cap->second, rules, grants);
  }

  const fs::path base = args.config.parent_path();
  const auto assets = read_assets(base / text(member(conf, "build", json::value_t::object, conf_where),
                                              "frontendDist", conf_where));
  const std::string icon = read_file(args.icon);
  if (icon.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) fail(args.icon.string() + " is not a PNG file");

  std::ostringstream o;
  o << "// Generated by tools/gen_context; do not edit.\n#include \"config/generated.h\"\n\n"
    << "namespace knb::generated {\nnamespace {\n\n";
  for (size_t i = 0; i < assets.size(); ++i) o << byte_array("k_asset_" + std::to_string(i), assets[i].compressed);
  o << byte_array("k_icon_png", icon)
    << "\nPermissionRule rule(std::string id, std::vector<std::string> allowed, std::vector<std::string> denied) {\n"
    << "  PermissionRule r;\n  r.identifier = std::move(id);\n  r.allowed_commands = std::move(allowed);\n"
    << "  r.denied_commands = std::move(denied);\n  return r;\n}\n\n}  // namespace\n\n";
  write_shell_config(o, conf, conf_where);
  write_package(o, conf, conf_where);
  o << "EmbeddedAssets embedded_assets() {\n  std::map<std::string, EmbeddedAsset, std::less<>> files;\n";
  for (size_t i = 0; i < assets.size(); ++i)
    o << "  files.emplace(" << lit(assets[i].path) << ", EmbeddedAsset{" << view_of("k_asset_" + std::to_string(i))
      << ", {}});\n";
  o << "  return EmbeddedAssets(std::move(files));\n}\n\n";
  write_tables(o, rules);
  write_grants(o, grants);
  o << "std::string_view window_icon_png() { return " << view_of("k_icon_png") << "; }\n\n"
    << "}  // namespace knb::generated\n";
  write_if_changed(args.out, o.str());
  for (const Asset& a : assets)
    std::cout << "gen_context: " << a.path << ": " << a.size << " bytes, " << a.compressed.size()
              << " compressed\n";
  return 0;
}
