#include "commands/editor_commands.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <thread>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// File contents as far as the commands look: the first bytes of a PNG and of a GIF.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR";
const std::string kOldImage = kPng + "old image";

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class EditorCommands : public ::testing::Test {
 protected:
  EditorCommands() {
    snap = (tmp.path() / "snap.png").string();
    write_file(snap, kOldImage);
  }
  fakes::TempDir tmp;
  fakes::FakeApp app;
  std::string snap;
};

TEST_F(EditorCommands, OpenShowsFocusesThenSendsThePathAsGiven) {
  const std::string gif = tmp.path().string() + "/./rec.gif";
  write_file(gif, "GIF89a\x01\x00");
  ASSERT_TRUE(open_editor(app, snap).ok());
  ASSERT_TRUE(open_editor(app, gif).ok());
  EXPECT_EQ(app.calls, (std::vector<std::string>{"show editor", "focus editor", "emit tavimor:edit", "show editor",
                                                 "focus editor", "emit tavimor:edit"}));
  ASSERT_EQ(app.events.size(), 2u);
  EXPECT_EQ(app.events[0].payload, path_payload(snap));
  EXPECT_EQ(app.events[1].payload, path_payload(gif));
}

// The path of an opened snap becomes readable by the pages: anything that is
// not a regular file holding a PNG or GIF is refused before the window is
// looked at, and nothing is sent.
TEST_F(EditorCommands, OpenRefusesWhatIsNotASnapImage) {
  const auto dir = tmp.path();
  write_file(dir / "id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
  write_file(dir / "history.db", "SQLite format 3");
  write_file(dir / "key.png", "-----BEGIN OPENSSH PRIVATE KEY-----\n");  // the name proves nothing
  write_file(dir / "short.png", kPng.substr(0, 7));
  write_file(dir / "GIF90a.gif", "GIF90a");
  write_file(dir / "empty.png", "");
  write_file(dir / "unreadable.png", kOldImage);
  fs::permissions(dir / "unreadable.png", fs::perms::none);
  fs::create_symlink("id_rsa", dir / "link-to-key.png");
  fs::create_directory(dir / "folder.png");
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);

  for (const char* name : {"id_rsa", "history.db", "key.png", "short.png", "GIF90a.gif", "empty.png",
                           "link-to-key.png", "folder.png", "pipe.png", "unreadable.png"}) {
    if (std::string(name) == "unreadable.png" && ::geteuid() == 0) continue;  // root reads it all the same
    const auto s = open_editor(app, (dir / name).string());
    ASSERT_FALSE(s.ok()) << name;
    EXPECT_EQ(s.error(), "only PNG and GIF images can be edited") << name;
  }
  EXPECT_TRUE(app.calls.empty());
  EXPECT_TRUE(app.events.empty());

  // A link to a snap image is a snap image.
  fs::create_symlink("snap.png", dir / "link-to-snap.png");
  EXPECT_TRUE(open_editor(app, (dir / "link-to-snap.png").string()).ok());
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
    write_file(snap, kOldImage);
    app.events.clear();
    ASSERT_TRUE(save_edited(app, snap, url).ok()) << url;
    EXPECT_EQ(read_all(snap), "new image");
    ASSERT_EQ(app.events.size(), 1u);
    EXPECT_EQ(app.events[0].name, "tavimor:edited");
    EXPECT_EQ(app.events[0].payload, path_payload(snap));
  }
}

TEST_F(EditorCommands, SaveStaysQuietWithoutMain) {
  app.windows.erase("main");
  ASSERT_TRUE(save_edited(app, snap, data_url(kPng + "abc")).ok());
  EXPECT_EQ(read_all(snap), kPng + "abc");
  EXPECT_TRUE(app.calls.empty());

  app.windows["main"] = false;
  app.emit_error = "page gone";
  EXPECT_TRUE(save_edited(app, snap, data_url(kPng + "abcd")).ok());
  EXPECT_EQ(read_all(snap), kPng + "abcd");
}

// Only an existing regular file holding a PNG is replaced: no file is created
// and nothing else is overwritten, through a link neither.
TEST_F(EditorCommands, SaveReplacesNothingButAnExistingPng) {
  const auto dir = tmp.path();
  const std::string key = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
  write_file(dir / "id_rsa", key);
  write_file(dir / "evil.desktop", "[Desktop Entry]\n");
  write_file(dir / "animation.png", "GIF89a");
  fs::create_symlink("id_rsa", dir / "link-to-key.png");
  fs::create_directory(dir / "folder.png");
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);

  const std::pair<const char*, const char*> cases[] = {
      {"new.png", "file no longer exists"},
      {"dangling.png", "file no longer exists"},
      {"no-such-folder/snap.png", "file no longer exists"},
      {"id_rsa", "only a PNG image can be replaced"},
      {"evil.desktop", "only a PNG image can be replaced"},
      {"animation.png", "only a PNG image can be replaced"},
      {"link-to-key.png", "only a PNG image can be replaced"},
      {"folder.png", "only a PNG image can be replaced"},
      {"pipe.png", "only a PNG image can be replaced"},
  };
  fs::create_symlink("nowhere.png", dir / "dangling.png");
  for (const auto& [name, text] : cases) {
    const auto s = save_edited(app, (dir / name).string(), data_url(kPng + "edited"));
    ASSERT_FALSE(s.ok()) << name;
    EXPECT_EQ(s.error(), text) << name;
  }
  EXPECT_FALSE(fs::exists(dir / "new.png"));
  EXPECT_FALSE(fs::exists(dir / "nowhere.png"));
  EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
  EXPECT_EQ(read_all(dir / "id_rsa"), key);
  EXPECT_EQ(read_all(dir / "evil.desktop"), "[Desktop Entry]\n");
  EXPECT_TRUE(fs::is_symlink(dir / "link-to-key.png"));
  EXPECT_TRUE(app.events.empty());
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
  EXPECT_EQ(read_all(snap), kOldImage);
  EXPECT_TRUE(app.events.empty());
}

TEST_F(EditorCommands, SizeBoundIsTwelveMebibytes) {
  const std::string at_bound(12'582'912, '\x5a');
  ASSERT_TRUE(save_edited(app, snap, data_url(at_bound)).ok());
  EXPECT_EQ(fs::file_size(snap), 12'582'912u);

  write_file(snap, kOldImage);
  const auto s = save_edited(app, snap, data_url(at_bound + 'x'));
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "edited image too large");
  EXPECT_EQ(read_all(snap), kOldImage);
}

TEST_F(EditorCommands, AFailedWriteReportsTheSystemText) {
  // A file size limit fails the write for any user, root too.
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = before;
  tiny.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
  const auto s = save_edited(app, snap, data_url(kPng + "abc"));
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "save failed: File too large (os error 27)");
  EXPECT_EQ(read_all(snap), kOldImage);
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

// Killed at any moment of a save, the snap holds the old or the new image.
// A kill can leave a temporary file only in the instant between naming the
// new file and renaming it into place; the next save removes it, so once the
// saves are done the folder holds the snap and nothing else.
TEST_F(EditorCommands, KilledDuringASaveLeavesOneWholeImageAndNoTemporaryFile) {
  const fs::path folder = tmp.path() / "kills";
  fs::create_directory(folder);
  const std::string target = (folder / "snap.png").string();
  const std::string first = kPng + std::string(1 << 20, 'a');
  const std::string second = kPng + std::string(1 << 20, 'b');
  const std::string urls[] = {data_url(first), data_url(second)};
  write_file(target, first);

  // The kills fall anywhere within about two saves.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(save_edited(app, target, urls[1]).ok());
  const auto one_save = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<long> moment(0, 2 * one_save.count());

  const auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  for (int kill = 0; kill < 50; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      fakes::FakeApp saver;
      for (size_t i = 0;; ++i) (void)save_edited(saver, target, urls[i % 2]);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(moment(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    const std::string now = read_all(target);
    ASSERT_TRUE(now == first || now == second) << "after kill " << kill << ": " << now.size() << " bytes";
    ASSERT_LE(names().size(), 2u) << "after kill " << kill << ": temporary files pile up";
  }
  ASSERT_TRUE(save_edited(app, target, urls[0]).ok());
  EXPECT_EQ(read_all(target), first);
  EXPECT_EQ(names(), std::vector<std::string>{"snap.png"});
}

TEST_F(EditorCommands, DispatcherReachesTheBodies) {
  CommandBodies bodies;
  register_editor_commands(bodies);
  CommandArgs args{{{"path", snap}, {"dataUrl", data_url(kPng + "via page")}}};
  const auto reply = dispatch_command(bodies, app, "save_edited", args);
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->ok) << reply->text;
  EXPECT_EQ(reply->text, "null");
  EXPECT_EQ(read_all(snap), kPng + "via page");

  const auto closed = dispatch_command(bodies, app, "close_editor", CommandArgs{{}});
  ASSERT_TRUE(closed.has_value());
  EXPECT_TRUE(closed->ok);
}

}  // namespace
}  // namespace tavimor
