/*
 * Checks the ShellContext that build_context assembles from generated data: the config record and
 * constants, plugin settings, package identity, embedded compressed assets, default icon and the
 * access-control tables resolved from the capability. The ConfigTest suite builds one context in
 * SetUpTestSuite and shares it through ctx() until TearDownTestSuite deletes it. BrotliTest and
 * AccessResolveTest work without that context, calling generated::embedded_assets,
 * brotli_decompress and resolve_access_control directly.
 */
#include "config/context.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "build_settings.h"
#include "config/access_resolve.h"
#include "config/constants.h"
#include "config/generated.h"

namespace knb {
namespace {

// Built from the build setting, so grant patterns and updater endpoints are compared against
// whichever portal the build carries.
const std::string PORTAL_ORIGIN = "https://" + std::string(settings::PORTAL_HOST);

class ConfigTest : public ::testing::Test {
 protected:
  // release() takes the context out of its owner into the raw static pointer, so the suite builds
  // it once and TearDownTestSuite must delete it.
  static void SetUpTestSuite() { s_context = build_context().release(); }
  static void TearDownTestSuite() { delete s_context; }
  // Valid only between SetUpTestSuite and TearDownTestSuite, since it dereferences the shared
  // pointer.
  static const ShellContext& ctx() { return *s_context; }

 private:
  static inline ShellContext* s_context = nullptr;
};

// KNB_SOURCE_DIR is supplied at build time; binary mode keeps bytes unchanged for the exact
// comparison with the embedded page, and a missing file records a failure and yields an empty
// string.
std::string read_source_file(const std::string& relative) {
  std::ifstream in(std::string(KNB_SOURCE_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in) << relative;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(ConfigTest, RecordHoldsTheApplicationsOwnValues) {
  const ShellConfig& c = ctx().config;
  EXPECT_EQ(c.product_name, "KELU Nimbo");
  EXPECT_EQ(c.main_binary_name, "KELU Nimbo");
  EXPECT_EQ(c.version, "1.0.2");
  EXPECT_EQ(c.identifier, "net.kelu.nimbo");
  EXPECT_EQ(c.security.content_security_policy,
            "default-src 'self'; connect-src ipc: http://ipc.localhost https://ipc.localhost");
  EXPECT_EQ(c.security.capabilities, std::vector<std::string>{"remote-site"});
  // An empty list means the shell opens its windows itself rather than from the config record.
  EXPECT_TRUE(c.windows.empty()) << "the window shell must make no window at start";
  EXPECT_EQ(c.build.frontend_dist, "../dist");
  EXPECT_EQ(c.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                      "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"}));
}

TEST_F(ConfigTest, ConstantsAgreeWithTheRecord) {
  EXPECT_EQ(PRODUCT_NAME, ctx().config.product_name);
  EXPECT_EQ(APP_VERSION, ctx().config.version);
  EXPECT_EQ(APP_IDENTIFIER, ctx().config.identifier);
  // Also checks that the parsed package version prints back as the same text.
  EXPECT_EQ(APP_VERSION, ctx().package.version.to_string());
}

TEST_F(ConfigTest, PluginsHoldExactlyDeepLinkAndUpdater) {
  std::vector<std::string> keys;
  for (const auto& [name, value] : ctx().config.plugins) keys.push_back(name);
  // The expected order is alphabetical, so this also holds the plugins container's iteration
  // order.
  EXPECT_EQ(keys, (std::vector<std::string>{"deep-link", "updater"}));
  // app_config matches plugin names exactly: other case, underscore for hyphen, empty and trailing
  // space all find nothing.
  for (const char* other : {"opener", "notification", "Updater", "deep_link", "", "updater "})
    EXPECT_FALSE(app_config(ctx(), other).has_value()) << other;
}

TEST_F(ConfigTest, DeepLinkSettings) {
  auto deep_link = app_config(ctx(), "deep-link");
  ASSERT_TRUE(deep_link.has_value());
  EXPECT_EQ(*deep_link, nlohmann::json::parse(R"({"desktop": {"schemes": ["kelu"]},
                                                  "mobile": [{"appLink": false, "scheme": ["kelu"]}]})"));
  EXPECT_EQ((*deep_link)["desktop"]["schemes"][0], DEEP_LINK_SCHEME);
}

TEST_F(ConfigTest, UpdaterSettingsCarryTheBuildSettings) {
  auto updater = app_config(ctx(), "updater");
  ASSERT_TRUE(updater.has_value());
  EXPECT_EQ(updater->at("endpoints"),
            nlohmann::json::array({PORTAL_ORIGIN + "/downloads/kelu-nimbo/update.json"}));
  EXPECT_EQ(updater->at("pubkey"), std::string(settings::UPDATER_PUBLIC_KEY));
  EXPECT_EQ(updater->at("windows"), nlohmann::json::parse(R"({"installMode": "passive"})"));
  // Exactly three members, so no other updater setting may appear.
  EXPECT_EQ(updater->size(), 3u);
}

TEST_F(ConfigTest, PackageIdentity) {
  const PackageIdentity& p = ctx().package;
  EXPECT_EQ(p.name, "KELU Nimbo");
  EXPECT_EQ(p.authors, "");
  EXPECT_EQ(p.package_name, "kelu-nimbo-app");
  // The window shell's name in the middle is a build setting.
  const std::string head = "KELU Nimbo — app Windows/Android (";
  const std::string tail = " v2) nạp khu khách Nimbo của " + PORTAL_ORIGIN;
  // rfind(head, 0) == 0 is a starts-with test; the middle is skipped because it comes from a build
  // setting.
  EXPECT_EQ(p.description.rfind(head, 0), 0u) << p.description;
  ASSERT_GE(p.description.size(), head.size() + tail.size());
  EXPECT_EQ(p.description.substr(p.description.size() - tail.size()), tail) << p.description;
  EXPECT_EQ(p.description.find('\n'), std::string::npos) << "one line";
  EXPECT_EQ(p.version, *semver_parse("1.0.2"));
  EXPECT_LT(p.version, *semver_parse("1.0.3"));
  EXPECT_LT(p.version, *semver_parse("1.1.0"));
  // A pre-release orders below its release, so 1.0.2-rc.1 < 1.0.2.
  EXPECT_GT(p.version, *semver_parse("1.0.2-rc.1"));
  EXPECT_TRUE(p.version.pre_release.empty());
  EXPECT_TRUE(p.version.build.empty());
}

TEST_F(ConfigTest, EmbeddedAssetsHoldOnlyThePlaceholderPage) {
  EXPECT_EQ(ctx().assets.paths(), std::vector<std::string>{"/index.html"});
  auto page = ctx().assets.get("/index.html");
  ASSERT_TRUE(page.has_value());
  // The page is 355 bytes and must match the source file byte for byte, while the compressed form
  // must be smaller.
  EXPECT_EQ(page->size(), 355u);
  EXPECT_EQ(*page, read_source_file("dist/index.html"));
  EXPECT_EQ(page->rfind("<!doctype html>\n", 0), 0u);
  EXPECT_NE(page->find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page->find("<title>KELU Nimbo</title>"), std::string::npos);
  EXPECT_NE(page->find("<body></body>"), std::string::npos);
  EXPECT_TRUE(ctx().assets.find("/index.html")->csp_hashes.empty());
  EXPECT_LT(ctx().assets.find("/index.html")->compressed.size(), page->size());
}

TEST_F(ConfigTest, EmbeddedAssetsAreFoundByTheirExactPathOnly) {
  // Lookup does no normalising: no leading slash added, no case folding, no percent-decoding, no
  // query stripping, no dot or double-slash handling.
  for (const char* path : {"index.html", "/", "", "/INDEX.html", "/index.html/", "/./index.html",
                           "//index.html", "/index.htm", "/%69ndex.html", "/index.html?x", "/../dist/index.html"})
    EXPECT_FALSE(ctx().assets.get(path).has_value()) << path;
}

TEST(BrotliTest, DamagedStreamsGiveNothing) {
  // Fresh assets from the generated table, independent of the shared context.
  const EmbeddedAssets assets = generated::embedded_assets();
  const EmbeddedAsset* asset = assets.find("/index.html");
  ASSERT_NE(asset, nullptr);
  const std::string good(asset->compressed);
  ASSERT_TRUE(brotli_decompress(good).has_value());
  // Dropping the last three bytes, appending bytes after the end, bytes that are no stream, and
  // empty input all give an empty result rather than partial output.
  EXPECT_FALSE(brotli_decompress(good.substr(0, good.size() - 3))) << "truncated";
  EXPECT_FALSE(brotli_decompress(good + "extra")) << "bytes after the end of the stream";
  EXPECT_FALSE(brotli_decompress(std::string("\xff\xff\xff\xff", 4))) << "not a stream";
  EXPECT_FALSE(brotli_decompress("")) << "empty input is no stream";
}

TEST_F(ConfigTest, DefaultWindowIconComesFromTheEmbeddedIcon) {
  ASSERT_TRUE(ctx().default_window_icon.has_value());
  // 32×32 matches the smallest icon file listed in the bundle icons.
  EXPECT_EQ(ctx().default_window_icon->width, 32u);
  EXPECT_EQ(ctx().default_window_icon->height, 32u);
}

TEST_F(ConfigTest, AppPermissionTableHoldsFourteenRules) {
  const AccessControl& acl = ctx().acl;
  EXPECT_TRUE(acl.own_table_present);
  ASSERT_EQ(acl.tables.size(), 1u) << "this window shell keeps no tables of its own";
  const PermissionTable& app = acl.tables.at("__app-acl__");
  EXPECT_FALSE(app.default_group.has_value());
  EXPECT_TRUE(app.groups.empty());
  EXPECT_FALSE(app.scope_schema.has_value());
  const char* commands[] = {"nmb_action", "nmb_open_link", "nmb_qr", "ruvo_badge",
                            "ruvo_notify", "ruvo_open_pay", "ruvo_print"};
  // Seven commands with one allow and one deny rule each give 14.
  ASSERT_EQ(app.rules.size(), 14u);
  for (std::string command : commands) {
    std::string hyphens = command;
    // Rule identifiers spell the command with hyphens, e.g. "ruvo_open_pay" becomes
    // "allow-ruvo-open-pay".
    std::replace(hyphens.begin(), hyphens.end(), '_', '-');
    const PermissionRule& allow = app.rules.at("allow-" + hyphens);
    const PermissionRule& deny = app.rules.at("deny-" + hyphens);
    EXPECT_EQ(allow.identifier, "allow-" + hyphens);
    EXPECT_EQ(allow.allowed_commands, std::vector<std::string>{command});
    EXPECT_TRUE(allow.denied_commands.empty());
    EXPECT_EQ(deny.denied_commands, std::vector<std::string>{command});
    EXPECT_TRUE(deny.allowed_commands.empty());
    for (const PermissionRule* r : {&allow, &deny}) {
      // Every optional field of both rules must be empty: no scopes, platforms, version or
      // description.
      EXPECT_FALSE(r->allowed_scope || r->denied_scope || r->platforms || r->version || r->description)
          << r->identifier;
    }
  }
}

TEST_F(ConfigTest, CapabilityResolvesToOneRemoteGrantPerCommand) {
  const AccessControl& acl = ctx().acl;
  EXPECT_TRUE(acl.denied.empty());
  EXPECT_TRUE(acl.grant_scopes.empty());
  EXPECT_TRUE(acl.table_scopes.empty());
  // One entry per command of the seven, with nothing denied and no scopes anywhere.
  ASSERT_EQ(acl.allowed.size(), 7u);
  for (const auto& [command, grants] : acl.allowed) {
    SCOPED_TRACE(command);
    ASSERT_EQ(grants.size(), 1u);
    const CommandGrant& g = grants[0];
    EXPECT_EQ(g.context.page_class, PageClass::Remote);
    ASSERT_TRUE(g.context.url.has_value());
    EXPECT_EQ(g.context.url->source(), PORTAL_ORIGIN + "/*");
    ASSERT_EQ(g.windows.size(), 1u);
    EXPECT_EQ(g.windows[0].source(), MAIN_WINDOW_LABEL);
    EXPECT_TRUE(g.webviews.empty());
    EXPECT_FALSE(g.scope_ref.has_value());
  }
}

TEST(AccessResolveTest, APatternThatDoesNotCompileFailsTheBuildOfTheTables) {
  using generated::GrantEffect;
  using generated::DeclaredGrant;
  // Each row carries one pattern that cannot compile: a wildcard in the URL's host, an unclosed
  // bracket in a window pattern, and a reversed range in the last list.
  const std::pair<DeclaredGrant, const char*> cases[] = {
      {DeclaredGrant{"ruvo_print", GrantEffect::Allow, std::string("https://*.example.net/*"), {"main"}, {}},
       "https://*.example.net/*"},
      {DeclaredGrant{"ruvo_print", GrantEffect::Allow, std::string("https://example.net/*"), {"[main"}, {}}, "[main"},
      {DeclaredGrant{"ruvo_print", GrantEffect::Deny, std::nullopt, {}, {"[z-a]"}}, "[z-a]"},
  };
  for (const auto& [declared, named] : cases) {
    auto acl = resolve_access_control({}, {declared});
    ASSERT_FALSE(acl.ok()) << named;
    // The error message must name the offending pattern so the failing grant can be found.
    EXPECT_NE(acl.error().message.find(named), std::string::npos) << acl.error().message;
  }
}

TEST(AccessResolveTest, LocalAndDenyGrantsAreFiledByEffect) {
  using generated::GrantEffect;
  using generated::DeclaredGrant;
  // The empty first argument means no application table, so own_table_present stays false.
  auto acl = resolve_access_control(
      {}, {DeclaredGrant{"a", GrantEffect::Allow, std::nullopt, {"main"}, {}},
           DeclaredGrant{"a", GrantEffect::Deny, std::string("https://example.net/*"), {"*"}, {}}});
  ASSERT_TRUE(acl.ok()) << acl.error().message;
  EXPECT_FALSE(acl->own_table_present) << "no application table was given";
  ASSERT_EQ(acl->allowed.at("a").size(), 1u);
  // A grant without a URL is filed as a local-page grant with no URL pattern, while the deny grant
  // keeps its pattern under denied.
  EXPECT_EQ(acl->allowed.at("a")[0].context.page_class, PageClass::Local);
  EXPECT_FALSE(acl->allowed.at("a")[0].context.url.has_value());
  ASSERT_EQ(acl->denied.at("a").size(), 1u);
  EXPECT_EQ(acl->denied.at("a")[0].context.url->source(), "https://example.net/*");
}

}  // namespace
}  // namespace knb
