#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include "fakes/fake_app.h"

namespace tavimor {
namespace {

using nlohmann::json;

// Bodies that record what they received, so a test sees exactly what was read.
struct Recorder {
  std::string last;
  CommandBodies bodies;
  Recorder() {
    bodies.get_history = [this](AppHandle&, std::optional<int64_t> limit) -> Result<std::vector<Snap>> {
      last = limit ? std::to_string(*limit) : "none";
      return std::vector<Snap>{};
    };
    bodies.set_remote_url = [this](AppHandle&, const std::string& p, const std::string& u, const OptText& t) -> Status {
      last = p + "|" + u + "|" + (t ? "[" + *t + "]" : "none");
      return {};
    };
    bodies.finish_selection = [this](AppHandle&, int32_t x, int32_t y, uint32_t w, uint32_t h,
                                     const OptText& d) -> Result<Snap> {
      last = std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h) + "," +
             (d ? *d : "none");
      return Snap{"/p.png", "t", w, h, std::nullopt, std::nullopt, true};
    };
    bodies.open_snaps_dir = [this](AppHandle&, const OptText& d) -> Status {
      last = d ? "[" + *d + "]" : "none";
      return {};
    };
    bodies.get_snaps_dir = [](AppHandle&) -> Result<std::string> { return std::string("/home/u/Pictures/Tavimor"); };
    bodies.is_autostart = [](AppHandle&) -> Result<bool> { return true; };
    bodies.set_autostart = [this](AppHandle&, bool e) -> Status {
      last = e ? "on" : "off";
      return {};
    };
    bodies.set_hotkey_preset = [](AppHandle&, const std::string& p) -> Status {
      return err("hotkey register failed (" + p + "): nope");
    };
    bodies.cancel_selection = [this](AppHandle&) -> Status {
      last = "cancel";
      return {};
    };
  }
};

class DispatcherTest : public ::testing::Test {
 protected:
  std::optional<CommandReply> call(std::string_view name, json args) {
    return dispatch_command(rec.bodies, app, name, CommandArgs{std::move(args)});
  }
  Recorder rec;
  fakes::FakeApp app;
};

TEST_F(DispatcherTest, RepliesWithCompactJsonOrTheBodysText) {
  auto r = call("finish_selection", {{"x", -10}, {"y", 5}, {"w", 40}, {"h", 30}, {"saveDir", "D"}, {"extra", 1}});
  ASSERT_TRUE(r && r->ok);
  EXPECT_EQ(rec.last, "-10,5,40,30,D");
  EXPECT_EQ(r->text, R"({"path":"/p.png","created_at":"t","width":40,"height":30,"remote_url":null,"delete_token":null,"clipboard":true})");

  EXPECT_EQ(call("get_history", json::object())->text, "[]");
  EXPECT_EQ(call("get_snaps_dir", json::object())->text, "\"/home/u/Pictures/Tavimor\"");
  EXPECT_EQ(call("is_autostart", json::object())->text, "true");
  EXPECT_EQ(call("cancel_selection", {{"anything", true}})->text, "null");

  r = call("set_hotkey_preset", {{"preset", "PrintScreen"}});
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->ok);
  EXPECT_EQ(r->text, "hotkey register failed (PrintScreen): nope");
}

TEST_F(DispatcherTest, UnknownOrUnbuiltNamesAreNotHandled) {
  for (const char* name : {"Get_history", "get_history ", "", "finish", "open_editor"}) {
    EXPECT_FALSE(call(name, json::object()).has_value()) << name;
  }
  EXPECT_EQ(not_found_text("get_history "), "Command get_history  not found");
}

TEST_F(DispatcherTest, RefusalsFollowReadingOrder) {
  struct Case {
    const char* name;
    json args;
    const char* want;
  } cases[] = {
      {"finish_selection", {{"y", 1}, {"w", -3}, {"h", 1}},
       "invalid args `x` for command `finish_selection`: command finish_selection missing required key x"},
      {"finish_selection", {{"x", 0}, {"y", 1}, {"w", -3}, {"h", 1}},
       "invalid args `w` for command `finish_selection`: invalid value: integer `-3`, expected u32"},
      {"finish_selection", {{"x", 2147483648LL}, {"y", 1}, {"w", 3}, {"h", 1}},
       "invalid args `x` for command `finish_selection`: invalid value: integer `2147483648`, expected i32"},
      {"finish_selection", {{"x", "1"}, {"y", 1}, {"w", 3}, {"h", 1}},
       "invalid args `x` for command `finish_selection`: invalid type: string \"1\", expected i32"},
      {"finish_selection", {{"x", nullptr}, {"y", 1}, {"w", 3}, {"h", 1}},
       "invalid args `x` for command `finish_selection`: invalid type: null, expected i32"},
      {"finish_selection", {{"x", 1}, {"y", 1}, {"w", 3}, {"h", 1}, {"saveDir", 5}},
       "invalid args `saveDir` for command `finish_selection`: invalid type: integer `5`, expected a string"},
      {"get_history", {{"limit", 2.5}},
       "invalid args `limit` for command `get_history`: invalid type: floating point `2.5`, expected i64"},
      {"set_autostart", {{"enable", "true"}},
       "invalid args `enable` for command `set_autostart`: invalid type: string \"true\", expected a boolean"},
      {"set_autostart", json::array({true}),
       "invalid args `enable` for command `set_autostart`: command set_autostart missing required key enable"},
      {"set_remote_url", {{"path", "/a"}, {"url", nullptr}},
       "invalid args `url` for command `set_remote_url`: invalid type: null, expected a string"},
  };
  for (const auto& c : cases) {
    rec.last = "untouched";
    const auto r = call(c.name, c.args);
    ASSERT_TRUE(r) << c.name;
    EXPECT_FALSE(r->ok);
    EXPECT_EQ(r->text, c.want);
    EXPECT_EQ(rec.last, "untouched") << "body ran for " << c.want;
  }
}

TEST_F(DispatcherTest, NumbersWithFractionOrExponentAreNotIntegers) {
  // The reader parses the page's JSON text; 1.0 and 1e2 arrive as floating point.
  for (const char* text : {R"({"x":1.0,"y":0,"w":2,"h":2})", R"({"x":1e2,"y":0,"w":2,"h":2})"}) {
    const auto r = call("finish_selection", json::parse(text));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ok);
    EXPECT_NE(r->text.find("invalid type: floating point"), std::string::npos) << r->text;
  }
}

TEST_F(DispatcherTest, OptionalKindsTakeNullAbsentAndEmpty) {
  call("get_history", {{"limit", nullptr}});
  EXPECT_EQ(rec.last, "none");
  call("get_history", json::array());
  EXPECT_EQ(rec.last, "none");
  call("get_history", {{"limit", -9223372036854775807LL - 1}});
  EXPECT_EQ(rec.last, "-9223372036854775808");

  call("set_remote_url", {{"path", "/a"}, {"url", "u"}});
  EXPECT_EQ(rec.last, "/a|u|none");
  call("set_remote_url", {{"path", "/a"}, {"url", "u"}, {"deleteToken", nullptr}});
  EXPECT_EQ(rec.last, "/a|u|none");
  call("set_remote_url", {{"path", " /a "}, {"url", "u"}, {"deleteToken", ""}});
  EXPECT_EQ(rec.last, " /a |u|[]");  // texts are taken exactly as sent

  call("open_snaps_dir", {{"dir", ""}});
  EXPECT_EQ(rec.last, "[]");
}

TEST_F(DispatcherTest, BytesPayloadIsRefusedByKey) {
  const auto r = dispatch_command(rec.bodies, app, "set_autostart", CommandArgs{json(), true});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->text,
            "invalid args `enable` for command `set_autostart`: command set_autostart expected a value for key enable "
            "but the IPC call used a bytes payload");
}

}  // namespace
}  // namespace tavimor
