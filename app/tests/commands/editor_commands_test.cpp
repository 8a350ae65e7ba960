#include "commands/editor_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "commands/dispatcher.h"
#include "fakes/fake_app.h"
#include "util/base64.h"

namespace tavimor {
namespace {

namespace fs = std::filesystem;

using fakes::read_all;

std::string data_url(std::string_view bytes) {
  return "data:image/png;base64," +
         base64_encode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

std::string path_payload(const std::string& path) { return R"({"path":")" + path + R"("})"; }

class EditorCommands : public ::testing::Test {
 protected:
  EditorCommands() {
    snap = (tmp.path() / "snap.png").string();
    std::ofstream(snap, std::ios::binary) << "old image";
  }
  fakes::TempDir tmp;
  fakes::FakeApp app;
  std::string snap;
};

TEST_F(EditorCommands, OpenShowsFocusesThenSendsThePathAsGiven) {
  const std::string folder = tmp.path().string() + "/./";
  ASSERT_TRUE(open_editor(app, snap).ok());
  ASSERT_TRUE(open_editor(app, folder).ok());
  EXPECT_EQ(app.calls, (std::vector<std::string>{"show editor", "focus editor", "emit tavimor:edit", "show editor",
                                                 "focus editor", "emit tavimor:edit"}));
  ASSERT_EQ(app.events.size(), 2u);
  EXPECT_EQ(app.events[0].payload, path_payload(snap));
  EXPECT_EQ(app.events[1].payload, path_payload(folder));
}

TEST_F(EditorCommands, OpenRefusesAMissingFileBeforeLookingForTheWindow) {
  for (const std::string& path : {tmp.path().string() + "/gone.png", std::string(""), snap + std::string(1, '\0')}) {
    const auto s = open_editor(app, path);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "file no longer exists");
  }
  app.windows.erase("editor");
  EXPECT_FALSE(open_editor(app, tmp.path().string() + "/gone.png").ok());
  EXPECT_TRUE(app.calls.empty());
}

TEST_F(EditorCommands, OpenWithTheEditorClosedDoesNothing) {
  app.windows.erase("editor");
  EXPECT_TRUE(open_editor(app, snap).ok());
  EXPECT_TRUE(app.calls.empty());
}

TEST_F(EditorCommands, OpenStopsAtTheFirstFailingWindowStep) {
  struct Case {
    std::optional<std::string> fakes::FakeApp::*error;
    std::vector<std::string> calls;
    bool shown;
  };
  const Case cases[] = {
      {&fakes::FakeApp::show_error, {"show editor"}, false},
      {&fakes::FakeApp::focus_error, {"show editor", "focus editor"}, true},
      {&fakes::FakeApp::emit_error, {"show editor", "focus editor", "emit tavimor:edit"}, true},
  };
  for (const auto& c : cases) {
    fakes::FakeApp fresh;
    fresh.*c.error = "framework says no";
    const auto s = open_editor(fresh, snap);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "framework says no");
    EXPECT_EQ(fresh.calls, c.calls);
    EXPECT_EQ(fresh.window_visible("editor"), c.shown);
    EXPECT_TRUE(fresh.events.empty());
  }
}

TEST_F(EditorCommands, CloseHidesWhenPresentAndAlwaysSucceeds) {
  app.windows["editor"] = true;
  app.hide_error = "cannot hide";
  EXPECT_TRUE(close_editor(app).ok());
  EXPECT_EQ(app.calls, std::vector<std::string>{"hide editor"});

  app.windows.erase("editor");
  app.calls.clear();
  EXPECT_TRUE(close_editor(app).ok());
  EXPECT_TRUE(app.calls.empty());
}

TEST_F(EditorCommands, SaveWritesTheImageAndTellsMain) {
  // Whatever the head says, and whatever follows a second comma.
  for (const std::string& url : {data_url("new image"), "anything," + data_url("new image").substr(22) + ",ignored,x"}) {
    std::ofstream(snap, std::ios::binary) << "old image";
    app.events.clear();
    ASSERT_TRUE(save_edited(app, snap, url).ok()) << url;
    EXPECT_EQ(read_all(snap), "new image");
    ASSERT_EQ(app.events.size(), 1u);
    EXPECT_EQ(app.events[0].name, "tavimor:edited");
    EXPECT_EQ(app.events[0].payload, path_payload(snap));
  }
}

TEST_F(EditorCommands, SaveCreatesAMissingFileAndStaysQuietWithoutMain) {
  app.windows.erase("main");
  const std::string fresh = (tmp.path() / "fresh.png").string();
  ASSERT_TRUE(save_edited(app, fresh, data_url("abc")).ok());
  EXPECT_EQ(read_all(fresh), "abc");
  EXPECT_TRUE(app.calls.empty());

  app.windows["main"] = false;
  app.emit_error = "page gone";
  EXPECT_TRUE(save_edited(app, fresh, data_url("abcd")).ok());
  EXPECT_EQ(read_all(fresh), "abcd");
}

TEST_F(EditorCommands, RefusedSavesLeaveTheFileAsItWas) {
  const std::pair<std::string, std::string> cases[] = {
      {"data:image/png;base64", "bad image data"},
      {"data:image/png;base64,", "bad image data"},
      {"data:image/png;base64,,QUJD", "bad image data"},
      {"data:image/png;base64,QUJ", "Invalid padding"},
      {"data:image/png;base64,QUJD-w==", "Invalid symbol 45, offset 4."},
      {"data:image/png;base64,QUJDR", "Invalid input length: 5"},
      {"data:image/png;base64,QR==", "Invalid last symbol 82, offset 1."},
  };
  for (const auto& [url, message] : cases) {
    const auto s = save_edited(app, snap, url);
    ASSERT_FALSE(s.ok()) << url;
    EXPECT_EQ(s.error(), message) << url;
  }
  EXPECT_EQ(read_all(snap), "old image");
  EXPECT_TRUE(app.events.empty());
}

TEST_F(EditorCommands, SizeBoundIsTwelveMebibytes) {
  const std::string at_bound(12'582'912, '\x5a');
  ASSERT_TRUE(save_edited(app, snap, data_url(at_bound)).ok());
  EXPECT_EQ(fs::file_size(snap), 12'582'912u);

  std::ofstream(snap, std::ios::binary) << "old image";
  const auto s = save_edited(app, snap, data_url(at_bound + 'x'));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "edited image too large");
  EXPECT_EQ(read_all(snap), "old image");
}

TEST_F(EditorCommands, SaveIntoAMissingFolderReportsTheSystemText) {
  const auto target = tmp.path() / "no-such-folder" / "snap.png";
  const auto s = save_edited(app, target.string(), data_url("abc"));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "save failed: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(target.parent_path()));
  EXPECT_TRUE(app.events.empty());
}

TEST_F(EditorCommands, GifSnapIsNotReplacedByAStill) {
  for (const char* name : {"rec.gif", "REC.GIF"}) {
    const auto gif = tmp.path() / name;
    std::ofstream(gif, std::ios::binary) << "GIF89a animation";
    const auto s = save_edited(app, gif.string(), data_url("png still"));
    ASSERT_FALSE(s.ok()) << name;
    EXPECT_EQ(s.error(), "GIF snaps cannot be saved from the editor");
    EXPECT_EQ(read_all(gif), "GIF89a animation");
  }
}

TEST_F(EditorCommands, DispatcherReachesTheBodies) {
  CommandBodies bodies;
  register_editor_commands(bodies);
  CommandArgs args{{{"path", snap}, {"dataUrl", data_url("via page")}}};
  const auto reply = dispatch_command(bodies, app, "save_edited", args);
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->ok) << reply->text;
  EXPECT_EQ(reply->text, "null");
  EXPECT_EQ(read_all(snap), "via page");

  const auto closed = dispatch_command(bodies, app, "close_editor", CommandArgs{{}});
  ASSERT_TRUE(closed.has_value());
  EXPECT_TRUE(closed->ok);
}

}  // namespace
}  // namespace tavimor
