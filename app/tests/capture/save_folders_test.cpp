/*
 * Checks where snaps are saved and how their files are named, using a temporary folder as the
 * whole file system of the fake app. The path under test runs from choosing and creating the base
 * folder, through the month folder inside it, to writing a file under a name not yet taken. The
 * last test drives the same choice through the command dispatcher and looks at what the fake
 * launcher was asked to open. Error texts are compared in full, with the system's wording and
 * number.
 */
#include "capture/save_folders.h"

#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "capture/save_folder_commands.h"
#include "commands/dispatcher.h"
#include "fakes/fake_app.h"
#include "fakes/fake_services.h"

namespace tavimor {
namespace {

namespace fs = std::filesystem;

// The span points into the given text without copying it, so the text must outlive its use. The
// string literals passed here do.
std::span<const uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

class SaveFolderTest : public ::testing::Test {
 public:
  // Both folders are named but not created, so a test can tell whether the code under test made
  // them.
  SaveFolderTest() {
    folders.pictures_dir = root() / "Pictures";
    folders.data_dir = root() / "data";
  }
  fs::path root() const { return tmp.path(); }
  fs::path default_dir() const { return root() / "Pictures" / "Tavimor"; }
  fs::path fallback_dir() const { return root() / "data" / "Tavimor" / "snaps"; }
  void make_file(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }

  fakes::TempDir tmp;
  fakes::FakeFolders folders;
};

TEST_F(SaveFolderTest, ChoosesCustomThenPicturesThenDataHome) {
  // The members are functions taking the fixture because the paths lie under a temporary folder
  // that is known only once the test runs.
  struct Case {
    const char* name;
    std::function<std::optional<std::string>(SaveFolderTest&)> custom;
    std::function<void(SaveFolderTest&)> setup;
    std::function<fs::path(SaveFolderTest&)> expected;
  };
  const auto none = [](SaveFolderTest&) -> std::optional<std::string> { return std::nullopt; };
  const auto nothing = [](SaveFolderTest&) {};
  // The inner lambda captures by value: before and after are parameters and would be gone by the
  // time the case is run.
  const auto custom = [](std::string before, std::string after) {
    return [=](SaveFolderTest& t) -> std::optional<std::string> {
      return before + (t.root() / "My Shots").string() + after;
    };
  };
  const auto shots = [](SaveFolderTest& t) { return t.root() / "My Shots"; };
  const auto by_default = [](SaveFolderTest& t) { return t.default_dir(); };
  const auto fallback = [](SaveFolderTest& t) { return t.fallback_dir(); };
  const std::vector<Case> cases = {
      {"custom as given", custom("", ""), nothing, shots},
      {"blanks and tabs around", custom("  \t", "\t  "), nothing, shots},
      {"other white space around", custom("\xC2\xA0\xE2\x80\xA8\n", "\xE3\x80\x80\xE2\x81\x9F\xC2\x85\r"), nothing,
       shots},
      {"no custom folder", none, nothing, by_default},
      {"empty", [](SaveFolderTest&) -> std::optional<std::string> { return ""; }, nothing, by_default},
      {"blanks only", [](SaveFolderTest&) -> std::optional<std::string> { return " \t \v\f"; }, nothing, by_default},
      {"one ideographic space", [](SaveFolderTest&) -> std::optional<std::string> { return "\xE3\x80\x80"; },
       nothing, by_default},
      {"no Pictures folder", none, [](SaveFolderTest& t) { t.folders.pictures_dir.reset(); }, fallback},
      {"a file named Tavimor in Pictures", none, [](SaveFolderTest& t) { t.make_file(t.default_dir()); }, fallback},
      {"blank custom folder, no Pictures", [](SaveFolderTest&) -> std::optional<std::string> { return " "; },
       [](SaveFolderTest& t) { t.folders.pictures_dir.reset(); }, fallback},
      {"white space inside is kept", custom("", "\t2"), nothing,
       [](SaveFolderTest& t) { return t.root() / "My Shots\t2"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from an empty tree. A folder left by an earlier case would satisfy the
    // is_directory check below even if this case created nothing.
    fs::remove_all(root() / "Pictures");
    fs::remove_all(root() / "data");
    fs::remove_all(root() / "My Shots");
    // Undoes the reset() that some cases apply to the Pictures folder. It has to come before
    // setup, which may clear it again.
    folders.pictures_dir = root() / "Pictures";
    folders.data_dir = root() / "data";
    c.setup(*this);
    auto dir = resolve_save_folder(folders, c.custom(*this));
    ASSERT_TRUE(dir.ok()) << dir.error();
    EXPECT_EQ(*dir, c.expected(*this));
    EXPECT_TRUE(fs::is_directory(*dir));
  }
}

TEST_F(SaveFolderTest, FailuresNameTheSystemErrorAndTryNothingElse) {
  // One regular file serves as every obstacle: as the custom folder itself, as the parent of one,
  // and as the data home.
  make_file(root() / "taken");
  struct Case {
    const char* name;
    std::optional<std::string> custom;
    bool pictures;
    bool data_home_is_file;
    // Custom folder failures carry the "save folder not writable" prefix, while a fallback that
    // can't be created gives the bare system text.
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"custom folder is a file", (root() / "taken").string(), true, false,
       "save folder not writable: Not a directory (os error 20)"},
      {"custom folder below a file", (root() / "taken" / "sub").string(), true, false,
       "save folder not writable: Not a directory (os error 20)"},
      {"no Pictures and no data home", std::nullopt, false, false, "no data dir"},
      {"fallback cannot be made", " ", false, true, "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.pictures) {
      folders.pictures_dir = root() / "Pictures";
    } else {
      folders.pictures_dir.reset();
    }
    // A file as data home wins over the pictures flag, and without either there is no data home.
    // With both flags false the result is nullopt, which leads to "no data dir"; the blank custom
    // folder of the last case is skipped and its fallback then runs into the file.
    folders.data_dir = c.data_home_is_file ? std::optional<fs::path>(root() / "taken")
                       : c.pictures        ? std::optional<fs::path>(root() / "data")
                                           : std::nullopt;
    auto dir = resolve_save_folder(folders, c.custom);
    ASSERT_FALSE(dir.ok());
    EXPECT_EQ(dir.error(), c.expected);
  }
  // Checked after the loop because the first two cases offer a usable Pictures folder and data
  // home. Neither may be created when the custom folder fails.
  EXPECT_FALSE(fs::exists(root() / "Pictures")) << "a failing custom folder falls back to nothing";
  EXPECT_FALSE(fs::exists(root() / "data"));
}

TEST_F(SaveFolderTest, MonthFolderJoinsWithOneSeparator) {
  // Only the year and month reach the folder name, giving 2026-12 here; the January date further
  // down shows that the month is padded to two digits.
  const LocalDateTime december{2026, 12, 14, 20, 5, 33, 26'000'000, 3600};
  auto plain = month_dir(root() / "Shots", december);
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(plain->string(), (root() / "Shots").string() + "/2026-12");
  EXPECT_TRUE(fs::is_directory(*plain));

  // A custom folder with a final separator, as the page may send it.
  auto custom = resolve_save_folder(folders, (root() / "Ending").string() + "/ ");
  ASSERT_TRUE(custom.ok());
  auto slash = month_dir(*custom, LocalDateTime{2027, 1, 1, 0, 0, 0, 0, 0});
  ASSERT_TRUE(slash.ok());
  EXPECT_EQ(slash->string(), (root() / "Ending").string() + "/2027-01");

  // month_dir passes on the bare system text, without the prefix that resolve_save_folder puts
  // before a custom folder's failure.
  make_file(root() / "file");
  auto failed = month_dir(root() / "file", december);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Not a directory (os error 20)");
}

TEST(SnapFileName, MillisecondsAreCutNotRounded) {
  struct Case {
    LocalDateTime t;
    const char* ext;
    const char* expected;
  };
  // The fraction is in nanoseconds: 26'900'000 is 26.9 ms and gives 026, and 999'999'999 stays 999
  // instead of carrying into the next second. Zero still fills three digits.
  const Case cases[] = {
      {{2026, 12, 14, 20, 5, 33, 26'000'000, 3600}, "png", "snap_2026-12-14_20-05-33-026.png"},
      {{2026, 12, 14, 14, 7, 9, 26'900'000, 0}, "gif", "snap_2026-12-14_14-07-09-026.gif"},
      {{2026, 12, 14, 14, 7, 9, 0, 0}, "png", "snap_2026-12-14_14-07-09-000.png"},
      {{2027, 1, 2, 3, 4, 5, 999'999'999, -18000}, "png", "snap_2027-01-02_03-04-05-999.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(snap_file_name(c.t, c.ext), c.expected);
}

TEST_F(SaveFolderTest, NewSnapFileNeverReplacesAnEarlierOne) {
  const auto dir = root() / "2026-12";
  fs::create_directories(dir);
  const std::string name = "snap_2026-12-14_20-05-33-026.png";

  auto first = write_new_snap_file(dir, name, bytes_of("first"));
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(*first, dir / name);

  // The number goes before the extension and starts at 2, since the unnumbered file counts as the
  // first.
  auto second = write_new_snap_file(dir, name, bytes_of("second"));
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*second, dir / "snap_2026-12-14_20-05-33-026-2.png");

  fs::create_directory(dir / "snap_2026-12-14_20-05-33-026-3.png");  // taken by a folder
  auto fourth = write_new_snap_file(dir, name, bytes_of("fourth"));
  ASSERT_TRUE(fourth.ok()) << fourth.error();
  EXPECT_EQ(*fourth, dir / "snap_2026-12-14_20-05-33-026-4.png");

  // Read back after the last write, so a later call that overwrote an earlier file would show
  // here.
  EXPECT_EQ(fakes::read_all(dir / name), "first");
  EXPECT_EQ(fakes::read_all(*second), "second");
  EXPECT_EQ(fakes::read_all(*fourth), "fourth");

  // The writer doesn't create its folder. Callers have to make it first, as month_dir does.
  auto missing = write_new_snap_file(root() / "gone", name, bytes_of("x"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST_F(SaveFolderTest, OpenSnapsDirMakesTheFolderThenLaunchesIt) {
  fakes::FakeApp app;
  // The app gets the fixture's folders, so default_dir() names the place that the command resolves
  // to.
  app.folders = folders;
  CommandBodies bodies;
  register_save_folder_commands(bodies);
  // Goes through the dispatcher with JSON arguments, as a page's call would. The answer is empty
  // if no body is registered under that name, hence the check of the optional before its fields.
  const auto call = [&](nlohmann::json args) {
    return dispatch_command(bodies, app, "open_snaps_dir", CommandArgs{std::move(args)});
  };

  const auto custom = root() / "new" / "nested";
  auto opened = call({{"dir", " " + custom.string() + " "}});
  ASSERT_TRUE(opened && opened->ok) << (opened ? opened->text : "not built");
  EXPECT_EQ(opened->text, "null");
  // An explicit null and a missing key both mean the default folder, which is why it appears twice
  // in the launcher's list.
  auto none = call({{"dir", nullptr}});
  ASSERT_TRUE(none && none->ok);
  auto absent = call(nlohmann::json::object());
  ASSERT_TRUE(absent && absent->ok);
  EXPECT_EQ(app.launcher.opened, (std::vector<fs::path>{custom, default_dir(), default_dir()}));
  EXPECT_TRUE(fs::is_directory(custom));

  make_file(root() / "taken");
  // Called directly, without the dispatcher, to read the error from the result itself.
  auto refused = open_snaps_dir(app, (root() / "taken").string());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "save folder not writable: Not a directory (os error 20)");
  EXPECT_EQ(app.launcher.opened.size(), 3u) << "nothing is launched for a folder that failed";

  // Now the folder can be made and the launch fails, and the launcher's text comes back without a
  // prefix.
  app.launcher.error = "No such file or directory (os error 2)";
  auto failed = open_snaps_dir(app, std::nullopt);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace tavimor
