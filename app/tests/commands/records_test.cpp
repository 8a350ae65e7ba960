/*
 * Pins the JSON text of the serialized records character for character, and checks that an event
 * goes out only while its gate window exists.
 */
#include "commands/records.h"

#include <gtest/gtest.h>

#include "commands/events.h"
#include "commands/window_labels.h"
#include "fakes/fake_app.h"

namespace tavimor {
namespace {

TEST(Records, NewSnapWritesEveryKeyInOrder) {
  // In the expected text each backslash is doubled, the two UTF-8 bytes C3 A9 pass through
  // unescaped, and the unset optionals appear as null instead of being left out.
  Snap s{"C:\\Users\\Jos\xC3\xA9\\snap.png", "2025-03-14T09:26:53.120+01:00", 40, 30, std::nullopt, std::nullopt, false};
  EXPECT_EQ(serialize_snap(s),
            "{\"path\":\"C:\\\\Users\\\\Jos\xC3\xA9\\\\snap.png\",\"created_at\":\"2025-03-14T09:26:53.120+01:00\","
            "\"width\":40,\"height\":30,\"remote_url\":null,\"delete_token\":null,\"clipboard\":false}");
}

TEST(Records, ListsAndOtherRecords) {
  EXPECT_EQ(serialize_snap_list({}), "[]");
  Snap a{"/a", "t", 1, 2, "https://x/i/1", "tok", true};
  EXPECT_EQ(serialize_snap_list({a, a}), "[" + serialize_snap(a) + "," + serialize_snap(a) + "]");
  EXPECT_EQ(serialize_frozen_capture({"data:image/png;base64,AA==", 1920, 1080}),
            R"({"data_url":"data:image/png;base64,AA==","width":1920,"height":1080})");
  EXPECT_EQ(serialize_path_payload("/tmp/a \"b\".png"), R"({"path":"/tmp/a \"b\".png"})");
}

TEST(Events, SentOnlyWhileTheGateWindowExists) {
  fakes::FakeApp app;
  EXPECT_TRUE(emit_if_window(app, kWindowMain, kEventNewSnap, "{}").ok());
  app.windows.erase("main");
  // With main erased the call still reports success but sends nothing, so the count below stays at
  // 1, from the first call.
  EXPECT_TRUE(emit_if_window(app, kWindowMain, kEventNewSnap, "{}").ok());
  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0].name, "tavimor:new-snap");

  app.emit_error = "webview gone";
  // The overlay starts hidden but does exist, so the gate lets the event through and the emit
  // failure comes back unchanged.
  const auto s = emit_if_window(app, kWindowOverlay, kEventStart, "null");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "webview gone");
}

}  // namespace
}  // namespace tavimor
