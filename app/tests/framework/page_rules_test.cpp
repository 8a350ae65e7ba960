/*
 * Checks the rules between the pages and the program: which addresses count as the program's own,
 * which links and URLs go to an outside opener, and which secrets a page may name. It also covers
 * the message format of the bridge. A call comes in as a JSON object, its reply goes back as a
 * marked text, and events reach the page as a script that must carry arbitrary text unharmed.
 */
#include <gtest/gtest.h>

#include "framework/bridge_protocol.h"
#include "framework/page_policy.h"

namespace tavimor {
namespace {

TEST(OwnOrigin, OnlyTheProgramsScheme) {
  EXPECT_TRUE(is_own_origin("tavimor://localhost/index.html"));
  EXPECT_TRUE(is_own_origin("tavimor://localhost"));
  EXPECT_TRUE(is_own_origin("tavimor://localhost/snap/%2Ftmp%2Fa.png"));
  // The host has to end right after "localhost"; a plain prefix test would accept this one.
  EXPECT_FALSE(is_own_origin("tavimor://localhost.evil.example/"));
  EXPECT_FALSE(is_own_origin("tavimor://other/index.html"));
  EXPECT_FALSE(is_own_origin("https://localhost/"));
  EXPECT_FALSE(is_own_origin("about:blank"));
  EXPECT_FALSE(is_own_origin("file:///etc/passwd"));
}

// The scheme is compared without regard to case, and a bare "http:" with nothing behind it is
// refused.
TEST(Opener, FourSchemes) {
  for (const char* url : {"http://x.example/a", "https://x.example", "HTTPS://X.EXAMPLE", "mailto:a@b.example",
                          "tel:+4912345"}) {
    EXPECT_TRUE(opener_url_allowed(url)) << url;
  }
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "tavimor://localhost/", "ftp://x", "http:",
                          "", "smb://server/share"}) {
    EXPECT_FALSE(opener_url_allowed(url)) << url;
  }
}

// A click leaves the page when it is button 1 without alt or super, has control, shift or a
// new-window target, and its address passes the opener's schemes. Each false case breaks one of
// these conditions.
TEST(LinkClick, TakenOverOnlyAsTheRuleSays) {
  struct Case {
    LinkClick click;
    const char* uri;
    bool external;
  };
  const Case cases[] = {
      {{.button = 1, .new_window = true}, "https://i.example/a.png", true},
      {{.button = 1, .control = true}, "https://i.example/a.png", true},
      {{.button = 1, .shift = true}, "mailto:a@b.example", true},
      {{.button = 1}, "https://i.example/a.png", false},                       // plain click
      {{.button = 2, .new_window = true}, "https://i.example/a.png", false},    // middle button
      {{.button = 1, .alt = true, .new_window = true}, "https://i.example", false},
      {{.button = 1, .control = true, .super = true}, "https://i.example", false},
      {{.button = 1, .new_window = true}, "file:///etc/passwd", false},        // not an opener scheme
      {{.button = 1, .control = true}, "tavimor://localhost/editor.html", false},
  };
  for (const auto& c : cases) EXPECT_EQ(link_opens_externally(c.click, c.uri), c.external) << c.uri;
}

TEST(Secrets, OnlyThePagesTwoTokens) {
  EXPECT_TRUE(secret_name_allowed("tavimor.uploadToken"));
  EXPECT_TRUE(secret_name_allowed("tavimor.deviceToken"));
  // Names must match in exact case.
  EXPECT_FALSE(secret_name_allowed("tavimor.uploadtoken"));
  EXPECT_FALSE(secret_name_allowed("login"));
  EXPECT_FALSE(secret_name_allowed(""));
}

// Just "op" is required when parsing, and it must be a text. The other fields stay in the body,
// and call_text reports an absent one as an error when it is asked for.
TEST(BridgeCall, ParsesTheMessageObject) {
  auto call = parse_bridge_call(R"({"cmd":"get_history","args":{"limit":3},"op":"invoke"})");
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(call->op, "invoke");
  EXPECT_EQ(*call_text(*call, "cmd"), "get_history");
  EXPECT_EQ(call->body["args"]["limit"], 3);
  EXPECT_EQ(call_text(*call, "event").error(), "missing text `event`");

  // Broken JSON and valid JSON of the wrong shape, such as a list or a number as "op", end in the
  // same kind of error.
  for (const char* bad : {"", "null", "[1]", "\"invoke\"", R"({"cmd":"x"})", R"({"op":5})", "{\"op\":"}) {
    EXPECT_TRUE(parse_bridge_call(bad).error().starts_with("malformed bridge message: ")) << bad;
  }
}

// An option of the wrong type reads like an absent one, as false or an empty text, and options may
// be null altogether.
TEST(BridgeCall, ReadsOptions) {
  const auto options = nlohmann::json::parse(R"({"directory":true,"multiple":"yes","title":"Pick"})");
  EXPECT_TRUE(option_flag(options, "directory"));
  EXPECT_FALSE(option_flag(options, "multiple"));  // not a boolean
  EXPECT_FALSE(option_flag(options, "absent"));
  EXPECT_EQ(option_text(options, "title"), "Pick");
  EXPECT_EQ(option_text(options, "directory"), "");
  EXPECT_FALSE(option_flag(nlohmann::json(nullptr), "directory"));
}

// The first character tells the two apart, "1" for a value and "0" for an error, and the rest is
// the text unchanged. Without it a value that happens to read like an error message would be
// ambiguous.
TEST(BridgeReply, MarksValueAndErrorApart) {
  EXPECT_EQ(bridge_value(R"({"a":1})"), R"(1{"a":1})");
  EXPECT_EQ(bridge_value("null"), "1null");
  EXPECT_EQ(bridge_error("invoke", "selection too small — drag a bigger area"),
            "0selection too small — drag a bigger area");
}

}  // namespace
}  // namespace tavimor

namespace tavimor {
namespace {

// The script's two string literals, read back with a JSON parser (a literal
// with only \" \\ and \u escapes is a JSON string too), must give the event
// and payload unchanged, and nothing may follow but the closing of the call.
TEST(EventDelivery, CarriesAnyTextAsDataNeverAsCode) {
  // U+2028 and U+2029 in UTF-8. JSON allows them raw inside a string, but older JavaScript takes
  // them as line ends, which would break the literal.
  const std::string separators = "\xE2\x80\xA8|\xE2\x80\xA9";
  // The payloads try to end the literal early with quotes, backslashes, line breaks and control
  // characters. U+2027 and the euro sign begin with the same byte as the separators but must come
  // through as they are, and the long one puts its quote behind 70000 letters.
  const std::string payloads[] = {
      R"({"path":"/home/me/a\"b\\c.png"})",
      "\"\");alert(1);(\"",
      "line\nbreak\ttab\x01\x1f end",
      separators + " and a plain \xE2\x80\xA7 and \xE2\x82\xAC",
      "</script><script>alert(1)</script>",
      "",
      std::string(70000, 'A') + "\"",
  };
  for (const std::string& payload : payloads) {
    SCOPED_TRACE(payload.substr(0, 40));
    const std::string script = event_delivery_script("tavimor:frozen", payload);
    const std::string head = "window.__TAVIMOR__.__deliver(";
    ASSERT_EQ(script.rfind(head, 0), 0u);
    ASSERT_EQ(script.substr(script.size() - 2), ");");
    // Cuts off the head and the two characters of ");", leaving the two literals with the comma
    // between them.
    const std::string args = script.substr(head.size(), script.size() - head.size() - 2);
    // The array of both literals is valid JSON only if each literal is closed
    // exactly where the writer meant it to be.
    const auto parsed = nlohmann::json::parse("[" + args + "]", nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << args.substr(0, 200);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0], "tavimor:frozen");
    EXPECT_EQ(parsed[1].get<std::string>(), payload);
    // The parsed payload still holds these characters, so their absence from the script shows that
    // they were written as escapes.
    EXPECT_EQ(args.find("\xE2\x80\xA8"), std::string::npos);
    EXPECT_EQ(args.find("\xE2\x80\xA9"), std::string::npos);
    EXPECT_EQ(args.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace tavimor
