// A page's message read into its request: who may send, what is refused and
// with which text, and what the handler is then asked to do.
#include "framework/bridge_requests.h"

#include <gtest/gtest.h>

namespace tavimor {
namespace {

// A default PageFacilities has these off, as the refusals for `none` below rely on; this turns on
// the four that the requests here need.
PageFacilities all_facilities() {
  PageFacilities f;
  f.file_access = f.dialogs = f.notifications = f.opener = true;
  return f;
}

// The one granted picture. The opener accepts this exact path, while other.png in the same folder
// is refused.
const char* const kGranted = "/home/someone/Pictures/Tavimor/snap.png";

SnapGrants granted() {
  SnapGrants snaps;
  snaps.add(kGranted);
  return snaps;
}

// Runs both stages, parsing the text and then checking the call. The "unparsed: " prefix keeps a
// parse failure from passing for one of the refusals the tests compare.
Result<BridgeRequest> read(const std::string& message, const PageFacilities& allowed = all_facilities()) {
  auto call = parse_bridge_call(message);
  if (!call) return err("unparsed: " + call.error());
  return read_bridge_request(*call, allowed, granted());
}

// Scheme and host are compared without regard to case, and the host must match in full:
// "localhost.example.com" merely starts with the right name and is refused. A missing address and
// an empty one are refused too.
TEST(BridgeMessage, OnlyTheOwnOriginIsHeardAndOnlyTexts) {
  const struct {
    const char* uri;
    bool allowed;
  } senders[] = {
      {"tavimor://localhost/main.html", true},
      {"TAVIMOR://LOCALHOST/editor.html#x", true},
      {nullptr, false},  // a view without an address yet
      {"", false},
      {"https://example.com/", false},
      {"tavimor://localhost.example.com/", false},
      {"about:blank", false},
  };
  for (const auto& s : senders) {
    const auto r = bridge_sender_allowed(s.uri);
    // The fallback text is needed because a null pointer must not be streamed as a string.
    EXPECT_EQ(r.ok(), s.allowed) << (s.uri ? s.uri : "(none)");
    if (!s.allowed) {
      EXPECT_EQ(r.error(), "not allowed");
    }
  }

  // No value means that the page sent something other than text. An empty text is a different
  // failure, as it gets as far as being read as JSON.
  EXPECT_EQ(read_bridge_message(std::nullopt).error(), "malformed bridge message: not a text");
  EXPECT_EQ(read_bridge_message("").error(), "malformed bridge message: not JSON text");
  // The 100 brackets are never closed, yet the refusal names the nesting: depth is checked before
  // the text is parsed.
  EXPECT_EQ(read_bridge_message(R"({"op":"invoke","args":)" + std::string(100, '[') + "}").error(),
            "malformed bridge message: nested more than 64 levels deep");
  const auto call = read_bridge_message(R"({"op":"listen","event":"tavimor:new-snap"})");
  ASSERT_TRUE(call.ok()) << call.error();
  EXPECT_EQ(call->op, "listen");
}

// A call that is unknown and one whose facility is off get the same text, and the facility is
// checked before the members. A member of the wrong type counts as missing, as with the number in
// `cmd` or the null in `event`. An empty secret name is present but unknown, so that refusal ends
// in a blank.
TEST(BridgeRequest, RefusalsNameWhatWasWrong) {
  PageFacilities none;
  const struct {
    std::string message;
    PageFacilities allowed;
    std::string refusal;
  } cases[] = {
      {R"({"op":"shell.execute","cmd":"rm"})", all_facilities(), "not allowed: shell.execute"},
      {R"({"op":"dialog.print"})", all_facilities(), "not allowed: dialog.print"},
      {R"({"op":"opener.openFolder","path":"/"})", all_facilities(), "not allowed: opener.openFolder"},
      // A facility the program did not turn on is as unknown as any other call.
      {R"({"op":"dialog.open"})", none, "not allowed: dialog.open"},
      {R"({"op":"fs.readFile","path":"/tmp/a"})", none, "not allowed: fs.readFile"},
      {R"({"op":"opener.openUrl","url":"https://example.com"})", none, "not allowed: opener.openUrl"},
      {R"({"op":"notification.send","title":"a","body":"b"})", none, "not allowed: notification.send"},
      // Members a call needs.
      {R"({"op":"invoke","cmd":7})", all_facilities(), "missing text `cmd`"},
      {R"({"op":"listen"})", all_facilities(), "missing text `event`"},
      {R"({"op":"unlisten","event":null})", all_facilities(), "missing text `event`"},
      {R"({"op":"emit","payload":"{}"})", all_facilities(), "missing text `event`"},
      {R"({"op":"dialog.message"})", all_facilities(), "missing text `text`"},
      {R"({"op":"fs.exists"})", all_facilities(), "missing text `path`"},
      {R"({"op":"opener.openUrl"})", all_facilities(), "missing text `url`"},
      {R"({"op":"opener.openPath"})", all_facilities(), "missing text `path`"},
      {R"({"op":"notification.send","body":"b"})", all_facilities(), "missing text `title`"},
      {R"({"op":"notification.send","title":"a"})", all_facilities(), "missing text `body`"},
      {R"({"op":"secrets.get"})", all_facilities(), "missing text `name`"},
      {R"({"op":"secrets.set","name":"tavimor.uploadToken"})", all_facilities(), "missing text `value`"},
      // What the opener and the keyring may be asked for.
      {R"j({"op":"opener.openUrl","url":"javascript:alert(1)"})j", all_facilities(),
       "not allowed to open url javascript:alert(1)"},
      {R"({"op":"opener.openUrl","url":"file:///etc/passwd"})", all_facilities(),
       "not allowed to open url file:///etc/passwd"},
      {R"({"op":"opener.openPath","path":"/etc/passwd"})", all_facilities(), "forbidden path: /etc/passwd"},
      {R"({"op":"opener.openPath","path":"/home/someone/Pictures/Tavimor/other.png"})", all_facilities(),
       "forbidden path: /home/someone/Pictures/Tavimor/other.png"},
      {R"({"op":"secrets.get","name":"login"})", all_facilities(), "unknown secret login"},
      {R"({"op":"secrets.set","name":"login","value":"x"})", all_facilities(), "unknown secret login"},
      {R"({"op":"secrets.delete","name":""})", all_facilities(), "unknown secret "},
  };
  for (const auto& c : cases) {
    const auto r = read(c.message, c.allowed);
    // Stops here on an accepted request, since there would be no error to compare.
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_EQ(r.error(), c.refusal) << c.message;
  }
}

// std::get throws when the request is of another kind, so each one below also checks which kind
// the message was read into.
TEST(BridgeRequest, ReadsWhatTheHandlerIsAskedToDo) {
  auto invoke = read(R"({"op":"invoke","cmd":"get_history"})");
  ASSERT_TRUE(invoke.ok()) << invoke.error();
  EXPECT_EQ(std::get<bridge::Invoke>(*invoke).cmd, "get_history");
  EXPECT_EQ(std::get<bridge::Invoke>(*invoke).args, nlohmann::json::object());  // no args: an empty object
  invoke = read(R"({"op":"invoke","cmd":"delete_snap","args":{"id":3}})");
  EXPECT_EQ(std::get<bridge::Invoke>(*invoke).args, nlohmann::json::parse(R"({"id":3})"));

  // Both calls arrive as the same type; the flag alone tells subscribing from unsubscribing.
  EXPECT_TRUE(std::get<bridge::Listen>(*read(R"({"op":"listen","event":"e"})")).listen);
  EXPECT_FALSE(std::get<bridge::Listen>(*read(R"({"op":"unlisten","event":"e"})")).listen);

  // A page's event carries its payload text as it is, or "null".
  const struct {
    const char* message;
    const char* payload;
  } events[] = {
      {R"({"op":"emit","event":"tavimor:x","payload":"{\"path\":\"/etc/passwd\"}"})", R"({"path":"/etc/passwd"})"},
      {R"({"op":"emit","event":"tavimor:x"})", "null"},
      {R"({"op":"emit","event":"tavimor:x","payload":{"a":1}})", "null"},  // not a text
  };
  // The payload is JSON carried inside a JSON string. Reading the message removes one layer of
  // escapes and leaves the inner text as it is. An object in place of a string is not refused but
  // becomes "null", just like a missing payload.
  for (const auto& e : events) {
    const auto r = read(e.message);
    ASSERT_TRUE(r.ok()) << e.message;
    EXPECT_EQ(std::get<bridge::PageEvent>(*r).event, "tavimor:x");
    EXPECT_EQ(std::get<bridge::PageEvent>(*r).payload_json, e.payload) << e.message;
  }

  // Saving and opening share one type, told apart by `save`. Options that are left out become an
  // empty object, as `args` does, so option_text has an object to look in.
  const auto save = read(R"({"op":"dialog.save","options":{"title":"Keep"}})");
  EXPECT_TRUE(std::get<bridge::FileDialog>(*save).save);
  EXPECT_EQ(option_text(std::get<bridge::FileDialog>(*save).options, "title"), "Keep");
  const auto open = read(R"({"op":"dialog.open"})");
  EXPECT_FALSE(std::get<bridge::FileDialog>(*open).save);
  EXPECT_EQ(std::get<bridge::FileDialog>(*open).options, nlohmann::json::object());
  EXPECT_EQ(std::get<bridge::MessageDialog>(*read(R"({"op":"dialog.message","text":"hi"})")).text, "hi");

  const auto mkdir = read(R"({"op":"fs.mkdir","path":"/tmp/a","recursive":true})");
  EXPECT_EQ(std::get<bridge::File>(*mkdir).call.op, "fs.mkdir");
  EXPECT_EQ(std::get<bridge::File>(*mkdir).call.path, "/tmp/a");
  EXPECT_TRUE(std::get<bridge::File>(*mkdir).call.recursive);
  // Only a JSON true turns this on. The text "yes" is read as false and does not refuse the call,
  // unlike a needed member of the wrong type.
  EXPECT_FALSE(std::get<bridge::File>(*read(R"({"op":"fs.mkdir","path":"/a","recursive":"yes"})")).call.recursive);

  // The scheme is accepted in capitals, and the address is passed on exactly as written.
  EXPECT_EQ(std::get<bridge::OpenUrl>(*read(R"({"op":"opener.openUrl","url":"HTTPS://x.org"})")).url,
            "HTTPS://x.org");
  const auto path = read(std::string(R"({"op":"opener.openPath","path":")") + kGranted + "\"}");
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(std::get<bridge::OpenPath>(*path).path, kGranted);

  const auto note = read(R"({"op":"notification.send","title":"T","body":"B"})");
  EXPECT_EQ(std::get<bridge::Notify>(*note).title, "T");
  EXPECT_EQ(std::get<bridge::Notify>(*note).body, "B");

  // The keyring is asked only for the pages' own names, whatever the facilities.
  PageFacilities none;
  // With every facility off and no snap granted, the call is still accepted: secrets depend on the
  // name alone. The same call with the name "login" is refused in the table above.
  auto call = parse_bridge_call(R"({"op":"secrets.set","name":"tavimor.uploadToken","value":"v"})");
  const auto set = read_bridge_request(*call, none, SnapGrants{});
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_EQ(std::get<bridge::SecretSet>(*set).name, "tavimor.uploadToken");
  EXPECT_EQ(std::get<bridge::SecretSet>(*set).value, "v");
  EXPECT_TRUE(std::holds_alternative<bridge::SecretGet>(*read(R"({"op":"secrets.get","name":"tavimor.uploadToken"})")));
  EXPECT_TRUE(
      std::holds_alternative<bridge::SecretDelete>(*read(R"({"op":"secrets.delete","name":"tavimor.uploadToken"})")));
}

TEST(BridgeRequest, FailuresNameTheCallAndFileCallsAreBounded) {
  // The reason follows a colon, and an empty reason drops the colon as well.
  EXPECT_EQ(call_failure_text("fs.readFile", "std::bad_alloc"), "fs.readFile failed: std::bad_alloc");
  EXPECT_EQ(call_failure_text("invoke", ""), "invoke failed");
  // As the page receives them: a rejection is never empty.
  EXPECT_EQ(bridge_error("secrets.get", ""), "0`secrets.get` failed");

  // Two slots: two takes fill them, the third is refused by name, and giving one back allows
  // exactly one more. A refused take must not use up a slot; if it did, the count would be 3,
  // giving one back would leave 2, and the next take would fail.
  FileCallSlots slots(2);
  EXPECT_TRUE(slots.take("fs.readFile").ok());
  EXPECT_TRUE(slots.take("fs.exists").ok());
  EXPECT_EQ(slots.take("fs.readDir").error(), "too many file calls at once: fs.readDir");
  slots.give_back();
  EXPECT_TRUE(slots.take("fs.readDir").ok());
  EXPECT_FALSE(slots.take("fs.readDir").ok());
}

}  // namespace
}  // namespace tavimor
