// The bridge: the allow-list, the calling page's origin, argument checking and what reaches the platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge.hpp"

namespace {

using nlohmann::json;

// Records each command that would change the window as a line of text, so tests can compare both
// order and arguments. The queries give fixed answers, apart from visibility, which follows shown.
// The geometry fits together: the outer frame is 30 taller than the inner area (630 and 600) and
// starts 30 higher (100 and 130).
struct FakeWindow : host::WindowPort {
  std::vector<std::string> calls;
  std::string title() const override { return "澄星号商工作台"; }
  std::string theme() const override { return "light"; }
  host::Size inner_size() const override { return {800, 600}; }
  host::Size outer_size() const override { return {800, 630}; }
  host::Point inner_position() const override { return {240, 130}; }
  host::Point outer_position() const override { return {240, 100}; }
  double scale_factor() const override { return 1; }
  std::vector<host::Monitor> monitors() const override { return {host::Monitor{"m", {}, {1280, 800}, {}, {1280, 770}, 1}}; }
  std::optional<host::Monitor> current_monitor() const override { return monitors()[0]; }
  std::optional<host::Monitor> primary_monitor() const override { return std::nullopt; }
  host::Point cursor_position() const override { return {1, 2}; }
  host::WindowState state() const override {
    host::WindowState s;
    s.visible = shown;
    return s;
  }
  void show() override { calls.push_back("show"), shown = true; }
  void center() override { calls.push_back("center"); }
  void set_size(host::Size s) override { calls.push_back("setSize " + std::to_string(s.width) + "x" + std::to_string(s.height)); }
  void set_min_size(std::optional<host::Size> s) override {
    // An absent size gets its own text, so that it can't be mistaken for 0x0.
    calls.push_back(s ? "setMinSize " + std::to_string(s->width) + "x" + std::to_string(s->height) : "setMinSize none");
  }
  void set_position(host::Point p) override { calls.push_back("setPosition " + std::to_string(p.x) + "," + std::to_string(p.y)); }
  void set_resizable(bool v) override { calls.push_back(std::string("setResizable ") + (v ? "true" : "false")); }
  void set_maximizable(bool v) override { calls.push_back(std::string("setMaximizable ") + (v ? "true" : "false")); }
  void maximize() override { calls.push_back("maximize"); }
  void unmaximize() override { calls.push_back("unmaximize"); }
  void toggle_maximize() override { calls.push_back("toggleMaximize"); }
  void start_dragging() override { calls.push_back("startDragging"); }
  host::Point webview_position() const override { return {}; }
  host::Size webview_size() const override { return {800, 600}; }
  bool toggle_devtools() override { return false; }
  bool shown = false;
};

// Keeps opened URLs and revealed paths in one list, the latter with the prefix "reveal ", so a
// single empty check covers both.
struct FakeSystem : host::SystemPort {
  std::vector<std::string> opened, events;
  int restarts = 0;
  void open_url(const std::string& url, host::Reply reply) override {
    opened.push_back(url);
    reply(host::Result::success());
  }
  void reveal_item(const std::string& path, host::Reply reply) override {
    opened.push_back("reveal " + path);
    reply(host::Result::success());
  }
  void restart() override { ++restarts; }
  // dump writes compact JSON, so an event reads as its name, a space and the payload, such as
  // "other 1".
  void emit_to_page(const std::string& event, const json& payload) override { events.push_back(event + " " + payload.dump()); }
  // "download" is the one folder this fake knows; an empty string stands for the rest.
  std::string folder(const std::string& kind) const override { return kind == "download" ? "/home/u/Downloads" : ""; }
  bool decode_image(const std::string&, host::Size&, std::string&) const override { return false; }
};

// Replies before each call returns, and the two download methods emit one event ahead of the
// reply. That lets tests follow an event through the bridge without an event loop.
struct FakeUpdater : host::UpdaterPort {
  std::vector<std::string> calls;
  void check(host::Reply reply) override {
    calls.push_back("check");
    reply(host::Result::success(nullptr));
  }
  void download(std::int64_t rid, Emit emit, host::Reply reply) override {
    calls.push_back("download " + std::to_string(rid));
    emit({{"event", "Started"}});
    reply(host::Result::success());
  }
  void install(std::int64_t rid, host::Reply reply) override {
    calls.push_back("install " + std::to_string(rid));
    reply(host::Result::success());
  }
  void download_and_install(std::int64_t rid, Emit emit, host::Reply reply) override {
    calls.push_back("downloadAndInstall " + std::to_string(rid));
    emit({{"event", "Finished"}});
    reply(host::Result::success());
  }
};

constexpr const char* kPage = "app://localhost/login";

// Wires a bridge to the three fakes. They are declared before it, so they are built first and
// destroyed after it, and the references it was given stay valid throughout. Tests call commands
// the way a page does, by sending a JSON message through call or raw.
struct BridgeTest : ::testing::Test {
  FakeWindow window;
  FakeSystem system;
  FakeUpdater updater;
  host::Bridge bridge{host::AppFacts{host::Identity{"澄星号商工作台", "0.0.1-alpha.1"}, "GTK", "binary", {}}, ""};

  // All four groups are registered, because the allow-list test expects a handler for each
  // permitted name.
  void SetUp() override {
    bridge.register_builtins(window, system);
    bridge.register_updater(updater);
    bridge.register_process(system);
    bridge.register_opener(system);
  }

  // Wraps the command in a well-formed message; broken ones have to go through raw.
  host::Result call(const std::string& cmd, json args = json::object(), const char* page = kPage) {
    return raw(json{{"cmd", cmd}, {"args", args}}.dump(), page);
  }
  host::Result raw(const std::string& message, const char* page = kPage) {
    // Starts as a failure, so a command that never replies can't pass for a success.
    host::Result out = host::Result::failure("没有回复");
    int replies = 0;
    // The callback writes to locals of this method, so the reply must come before handle returns,
    // as it does with the fakes. The counter catches both a missing and a repeated reply.
    bridge.handle(page, message, [&](host::Result r) {
      out = std::move(r);
      ++replies;
    });
    EXPECT_EQ(replies, 1) << message;
    return out;
  }
};

TEST_F(BridgeTest, EveryAllowedCommandHasExactlyOneHandler) {
  for (const auto& name : host::allow_list()) EXPECT_TRUE(bridge.has(name)) << name;
  // add refuses two kinds of name with a logic_error: process.exit because it isn't on the
  // allow-list, and window.show because it already has a handler.
  EXPECT_THROW(bridge.add("process.exit", [](const json&, host::Reply) {}), std::logic_error);
  EXPECT_THROW(bridge.add("window.show", [](const json&, host::Reply) {}), std::logic_error);
}

TEST_F(BridgeTest, CommandsOutsideTheAllowListAreRefusedAndDoNothing) {
  // The last entries show that names are matched exactly: other letter case, a trailing space or a
  // newline is enough for a refusal.
  for (const char* cmd : {"process.exit", "window.setTitle", "window.close", "window.hide", "window.minimize",
                          "window.setFullscreen", "window.destroy", "shell.execute", "fs.readFile", "", "WINDOW.SHOW",
                          "window.show ", "updater.check\n"}) {
    auto r = call(cmd, {{"title", "x"}});
    EXPECT_FALSE(r.ok) << cmd;
    // The text has to mention the allow-list, which shows that the command was refused for its
    // name and not for its arguments.
    EXPECT_NE(r.error.find("允许列表"), std::string::npos) << cmd << ": " << r.error;
  }
  EXPECT_TRUE(window.calls.empty());
  EXPECT_EQ(system.restarts, 0);
}

TEST_F(BridgeTest, PagesOffTheHostOriginAreRefused) {
  for (const char* page : {"https://evil.example/", "app://localhost.evil/", "app://other/", "http://127.0.0.1:16520/",
                           "file:///etc/passwd", "about:blank", ""}) {
    auto r = call("window.show", json::object(), page);
    EXPECT_FALSE(r.ok) << page;
  }
  EXPECT_TRUE(window.calls.empty());
  // The origin counts and the rest of the address doesn't: no path at all, or a path with a query,
  // is accepted.
  EXPECT_TRUE(call("app.version", json::object(), "app://localhost").ok);
  EXPECT_TRUE(call("app.version", json::object(), "app://localhost/select-workspace?x=1").ok);
}

TEST_F(BridgeTest, DevelopmentServerIsTrustedOnlyInADevelopmentBuild) {
  // A second bridge, given a development address that the fixture's bridge refuses in the test
  // above.
  host::Bridge dev(host::AppFacts{}, "http://127.0.0.1:16520");
  dev.register_builtins(window, system);
  bool ok = false;
  dev.handle("http://127.0.0.1:16520/login", R"({"cmd":"window.center"})", [&](host::Result r) { ok = r.ok; });
  EXPECT_TRUE(ok);
  // Only the port differs, 16521 instead of 16520, and that makes it another origin. ok is still
  // true from the first call, so the check below also fails if no reply arrives.
  dev.handle("http://127.0.0.1:16521/login", R"({"cmd":"window.center"})", [&](host::Result r) { ok = r.ok; });
  EXPECT_FALSE(ok);
}

TEST_F(BridgeTest, MalformedMessagesGetAnErrorReply) {
  // The inputs go from no JSON at all, through JSON of the wrong shape and a cut-off object, to a
  // message one byte over the size limit. raw also checks that each one gets exactly one reply.
  for (const std::string& m : {std::string(""), std::string("null"), std::string("[]"), std::string("{}"),
                               std::string(R"({"cmd":42})"), std::string(R"({"cmd":"window.show","args":[1]})"),
                               std::string(R"({"cmd":"window.show","args":"x"})"), std::string("{\"cmd\":"),
                               std::string(host::kMaxMessageBytes + 1, ' ')})
    EXPECT_FALSE(raw(m).ok) << m.substr(0, 60);
  EXPECT_TRUE(window.calls.empty());
}

// Every command with its arguments missing, of the wrong type or oversized answers an error (or a plain
// success for commands that take none) and never throws.
TEST_F(BridgeTest, EveryCommandSurvivesBadArguments) {
  // Four sets for each command: nothing at all, wrong types, values out of range, and oversized or
  // malformed contents. Names a command doesn't use are simply extra.
  const json bad[] = {json::object(),
                      {{"width", "800"}, {"height", nullptr}, {"value", "yes"}, {"url", 5}, {"rid", "1"}},
                      {{"width", -5}, {"height", 1e12}, {"x", 1e300}, {"rid", -1}, {"event", ""}},
                      {{"url", std::string(70000, 'a')}, {"path", std::string(70000, '/')},
                       {"event", std::string(1000, 'e')}, {"paths", json::array({1, 2})}, {"rgba", "x"}}};
  for (const auto& name : host::allow_list()) {
    if (name == "process.restart") continue;  // takes no arguments; covered below
    for (const auto& args : bad) {
      host::Result r = host::Result::failure("");
      EXPECT_NO_THROW(r = call(name, args)) << name;
      // Success is allowed here, since some commands need no arguments. Opening a URL is the
      // exception: none of the url values above may be accepted.
      if (r.ok) {
        EXPECT_FALSE(args.contains("url") && name == "opener.openUrl") << name;
      }
    }
  }
  // Commands such as window.show may rightly have been recorded, so only sizes are looked for. The
  // search text "setSize" doesn't occur in "setMinSize", so minimum sizes are not covered by it.
  for (const auto& call : window.calls)
    EXPECT_EQ(call.find("setSize"), std::string::npos) << "a bad size reached the window: " << call;
  // Covers revealed paths as well: the path of 70000 slashes is absolute, yet must be turned away.
  EXPECT_TRUE(system.opened.empty());
}

TEST_F(BridgeTest, WindowModeSequencesReachTheWindowInOrder) {
  const std::pair<const char*, json> compact[] = {
      {"window.unmaximize", json::object()},          {"window.setMinSize", {{"width", 800}, {"height", 600}}},
      {"window.setSize", {{"width", 800}, {"height", 600}}}, {"window.setResizable", {{"value", false}}},
      {"window.setMaximizable", {{"value", false}}},  {"window.center", json::object()},
      {"window.show", json::object()}};
  // Stops at the first refusal, because the comparison of the whole sequence would then only
  // repeat it.
  for (auto& [cmd, args] : compact) ASSERT_TRUE(call(cmd, args).ok) << cmd;
  EXPECT_EQ(window.calls, (std::vector<std::string>{"unmaximize", "setMinSize 800x600", "setSize 800x600",
                                                     "setResizable false", "setMaximizable false", "center", "show"}));
  // True because window.show set the flag in the fake. The size below is the fake's fixed answer
  // and not a result of the setSize call.
  EXPECT_EQ(call("window.isVisible").value, true);
  EXPECT_EQ(call("window.innerSize").value, (json{{"width", 800}, {"height", 600}}));
  EXPECT_EQ(call("window.title").value, "澄星号商工作台");
}

TEST_F(BridgeTest, OpenerTakesOnlyTheAllowedSchemes) {
  // Schemes are accepted in either letter case, and the list compared below shows that the URL is
  // passed on unchanged, with "VIVAVOR" still in capitals.
  for (const char* url : {"https://example.com/a?b=1", "http://example.com", "mailto:a@example.com", "tel:+8610",
                          "vivavor://open", "VIVAVOR://open"})
    EXPECT_TRUE(call("opener.openUrl", {{"url", url}}).ok) << url;
  // Besides forbidden schemes, this has incomplete URLs (no colon, nothing after it, one slash
  // instead of two) and permitted schemes with a space or a newline inside.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,x", "app://localhost/",
                          "ftp://example.com", "smb://host/share", "vivavor", "https:", "http:/x", "", "https://a b",
                          "https://example.com/\n"})
    EXPECT_FALSE(call("opener.openUrl", {{"url", url}}).ok) << url;
  // Exactly the six accepted URLs, in order, so none of the refused ones got as far as the
  // platform. It is compared before the reveal calls, which add to the same list.
  EXPECT_EQ(system.opened, (std::vector<std::string>{"https://example.com/a?b=1", "http://example.com",
                                                     "mailto:a@example.com", "tel:+8610", "vivavor://open",
                                                     "VIVAVOR://open"}));
  // Only an absolute path can be revealed.
  EXPECT_FALSE(call("opener.revealItemInDir", {{"path", "relative/file.xlsx"}}).ok);
  EXPECT_TRUE(call("opener.revealItemInDir", {{"path", "/home/u/Downloads/a.xlsx"}}).ok);
}

TEST_F(BridgeTest, RestartIsGrantedExitIsNot) {
  EXPECT_TRUE(call("process.restart").ok);
  EXPECT_EQ(system.restarts, 1);
  // Well-formed arguments make no difference; the command itself is not available.
  EXPECT_FALSE(call("process.exit", {{"code", 0}}).ok);
}

TEST_F(BridgeTest, EventsReachOnlyListenedNames) {
  auto id = call("event.listen", {{"event", "updater://progress/1"}}).value;
  ASSERT_TRUE(id.is_number_integer());
  // Emitting a name without a listener succeeds but delivers nothing, so "other" is missing from
  // the list below.
  EXPECT_TRUE(call("event.emit", {{"event", "other"}, {"payload", 1}}).ok);
  EXPECT_TRUE(call("event.emit", {{"event", "updater://progress/1"}, {"payload", {{"a", 1}}}}).ok);
  // "main" is the only window, so another target is an error and not a silent skip.
  EXPECT_FALSE(call("event.emitTo", {{"target", "second"}, {"event", "updater://progress/1"}}).ok);
  EXPECT_TRUE(call("event.emitTo", {{"target", "main"}, {"event", "updater://progress/1"}, {"payload", 2}}).ok);
  EXPECT_EQ(system.events, (std::vector<std::string>{R"(updater://progress/1 {"a":1})", "updater://progress/1 2"}));

  // The channel is the event name under which progress reaches the page. The fake's single
  // "Finished" event therefore arrives as the third entry, after the two emitted above.
  EXPECT_TRUE(call("updater.downloadAndInstall", {{"rid", 3}, {"channel", "updater://progress/1"}}).ok);
  EXPECT_EQ(system.events.back(), R"(updater://progress/1 {"event":"Finished"})");
  EXPECT_TRUE(call("event.unlisten", {{"id", id}}).ok);
  call("event.emit", {{"event", "updater://progress/1"}});
  // Still three: after unlisten, the emit just before this is no longer delivered.
  EXPECT_EQ(system.events.size(), 3u);
  EXPECT_EQ(updater.calls, (std::vector<std::string>{"downloadAndInstall 3"}));
}

TEST_F(BridgeTest, ApplicationFacts) {
  EXPECT_EQ(call("app.version").value, "0.0.1-alpha.1");
  EXPECT_EQ(call("app.name").value, "澄星号商工作台");
  // The fixture sets only a name and a version, so this is Identity's default identifier.
  EXPECT_EQ(call("app.identifier").value, "vad.iv.uzivurev");
  EXPECT_EQ(call("app.supportsMultipleWindows").value, false);
  EXPECT_EQ(call("webview.list").value, json::array({"main"}));
  EXPECT_TRUE(call("menu.setAsAppMenu", {{"rid", 1}}).ok);
  EXPECT_TRUE(call("menu.new").value.is_number_integer());
  EXPECT_EQ(call("path.resolveDirectory", {{"directory", "download"}}).value, "/home/u/Downloads");
  // The fake returns an empty string for a folder it doesn't know, and the bridge has to turn that
  // into a failure.
  EXPECT_FALSE(call("path.resolveDirectory", {{"directory", "../../etc"}}).ok);
  // The parts join to "/a/b/../c", and ".." then removes "b".
  EXPECT_EQ(call("path.join", {{"paths", {"/a", "b", "../c"}}}).value, "/a/c");
}

TEST_F(BridgeTest, ImagesRoundTrip) {
  // Four bytes per pixel: 1 * 2 * 4 = 8 values, which come back unchanged below.
  auto rid = call("image.new", {{"width", 1}, {"height", 2}, {"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}}).value;
  ASSERT_TRUE(rid.is_number_integer());
  EXPECT_EQ(call("image.size", {{"rid", rid}}).value, (json{{"width", 1}, {"height", 2}}));
  EXPECT_EQ(call("image.rgba", {{"rid", rid}}).value, json({1, 2, 3, 4, 5, 6, 7, 8}));
  // 2 * 2 * 4 = 16 values are needed and three are given.
  EXPECT_FALSE(call("image.new", {{"width", 2}, {"height", 2}, {"rgba", {1, 2, 3}}}).ok);
  // The count of four is right for one pixel, but 256 doesn't fit in a byte.
  EXPECT_FALSE(call("image.new", {{"width", 1}, {"height", 1}, {"rgba", {1, 2, 3, 256}}}).ok);
  EXPECT_TRUE(call("resources.close", {{"rid", rid}}).ok);
  // Closing released the image, so its rid no longer leads anywhere.
  EXPECT_FALSE(call("image.size", {{"rid", rid}}).ok);
}

}  // namespace
