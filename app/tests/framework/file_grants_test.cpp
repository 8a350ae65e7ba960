/*
 * Checks which files a page may read. The fixture builds a scope from the app folders, a Pictures
 * folder and a temp folder inside a throwaway directory, and its tests ask file_access_allowed
 * about paths in and around those trees. Besides the trees there are single files granted one by
 * one through SnapGrants, which count wherever they lie. The last tests need no directory: they
 * check how such paths are taken from the JSON of command replies and events, and which names
 * count as a source.
 */
#include "framework/file_grants.h"

#include <fstream>

#include <gtest/gtest.h>

#include "fakes/fake_services.h"

namespace tavimor {
namespace {

namespace fs = std::filesystem;

// A home with the program's folders, a Pictures folder and a temp folder.
class FileGrantsTest : public ::testing::Test {
 protected:
  // Makes the folders first, then the scope from them. The "elsewhere" folder is created but not
  // passed to page_file_scope, so it serves as the place outside all granted trees.
  void SetUp() override {
    const fs::path root = dir.path();
    folders.config = root / "config/com.tavimor.app";
    folders.data = root / "data/com.tavimor.app";
    folders.cache = root / "cache/com.tavimor.app";
    folders.web_data = folders.data / "webview";
    folders.web_cache = folders.cache / "webview";
    for (const fs::path& p : {folders.config, folders.web_data, folders.web_cache, root / "Pictures/Tavimor",
                              root / "tmp", root / "elsewhere"}) {
      fs::create_directories(p);
    }
    scope = page_file_scope(folders, root / "Pictures", root / "tmp");
  }

  // Creates the file with its parent folders and returns its full path, so a refusal in a test
  // comes from the rule and not from a file that isn't there.
  fs::path file(const fs::path& relative) {
    const fs::path p = dir.path() / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    return p;
  }

  // Asks with the fixture's current snaps, so a snaps.add in a test counts from the next call on.
  bool allowed(const fs::path& p) const { return file_access_allowed(scope, snaps, p); }

  fakes::TempDir dir;
  AppFolders folders;
  FileScope scope;
  SnapGrants snaps;
};

TEST_F(FileGrantsTest, TreesOfTheGrantAreReadable) {
  EXPECT_TRUE(allowed(file("Pictures/Tavimor/2025-03/snap.png")));
  EXPECT_TRUE(allowed(dir.path() / "Pictures"));
  EXPECT_TRUE(allowed(file("tmp/upload.bin")));
  EXPECT_TRUE(allowed(file("config/com.tavimor.app/x.json")));
  // The file need not exist: a path inside a granted tree passes before anything is written there.
  EXPECT_TRUE(allowed(dir.path() / "data/com.tavimor.app/not-yet-there.txt"));
}

TEST_F(FileGrantsTest, EverythingElseIsRefused) {
  EXPECT_FALSE(allowed("/etc/passwd"));
  EXPECT_FALSE(allowed(file("elsewhere/secret.txt")));
  EXPECT_FALSE(allowed(dir.path() / "Pictures2/x.png"));  // a sibling sharing the prefix
  EXPECT_FALSE(allowed("Pictures/Tavimor/snap.png"));    // relative
  EXPECT_FALSE(allowed(file("data/other.app/x")));
}

// The webview folders lie inside the granted data and cache trees, so their closing has to win
// over the grant of the tree around them.
TEST_F(FileGrantsTest, WebViewDataStaysClosedInsideTheAppFolders) {
  EXPECT_FALSE(allowed(file("data/com.tavimor.app/webview/localstorage/tavimor_localhost_0.localstorage")));
  EXPECT_FALSE(allowed(dir.path() / "data/com.tavimor.app/webview"));
  EXPECT_FALSE(allowed(file("cache/com.tavimor.app/webview/CacheStorage/x")));
  // The closed folder is matched by its whole name: "webviews-not" merely begins with the same
  // letters and stays readable.
  EXPECT_TRUE(allowed(file("data/com.tavimor.app/webviews-not/x")));
}

TEST_F(FileGrantsTest, DotDotAndLinksCannotLeaveTheTree) {
  const fs::path outside = file("elsewhere/secret.txt");
  EXPECT_FALSE(allowed(dir.path() / "Pictures/../elsewhere/secret.txt"));
  // Climbs from Pictures/Tavimor to the root and down into the data tree. That tree is granted,
  // but the webview folder in it is closed, so the path is judged by where it ends up.
  EXPECT_FALSE(allowed(dir.path() / "Pictures/Tavimor/../../data/com.tavimor.app/webview/x"));
  // The link itself lies in Pictures and its target in "elsewhere"; the target decides. The
  // directory link below checks the same for a link in the middle of a path.
  fs::create_symlink(outside, dir.path() / "Pictures/link.txt");
  EXPECT_FALSE(allowed(dir.path() / "Pictures/link.txt"));
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "tmp/dirlink");
  EXPECT_FALSE(allowed(dir.path() / "tmp/dirlink/secret.txt"));
}

TEST_F(FileGrantsTest, ReportedSnapFilesAreReadableWhereverTheyLie) {
  const fs::path custom = file("elsewhere/custom/snap_1.png");
  EXPECT_FALSE(allowed(custom));
  snaps.add(custom.string());
  EXPECT_TRUE(allowed(custom));
  // The "./" makes the text differ from the one added, yet both name the same file, so grants
  // can't be compared as raw text.
  EXPECT_TRUE(snaps.contains(dir.path() / "elsewhere/custom/./snap_1.png"));
  EXPECT_FALSE(allowed(dir.path() / "elsewhere/custom/snap_2.png"));  // only the file, not its folder
  EXPECT_FALSE(allowed(dir.path() / "elsewhere/custom"));
  snaps.add("relative/snap.png");  // never a grant
  EXPECT_FALSE(snaps.contains("relative/snap.png"));
}

// The system reads a name up to its first NUL: "<snap>\0.html" would pass
// as the snap and be served or read as something else.
TEST_F(FileGrantsTest, PathsWithNulAreNeverAllowed) {
  const fs::path custom = file("elsewhere/custom/snap_1.png");
  snaps.add(custom.string());
  // Built by count, as a "\0" literal taken as a C string would be empty.
  const std::string nul(1, '\0');
  EXPECT_FALSE(allowed(custom.string() + nul + ".html"));
  EXPECT_FALSE(snaps.contains(custom.string() + nul));
  // Up to the NUL this names a granted file in Pictures, while the text after it climbs out to
  // "elsewhere". The path is refused as a whole.
  EXPECT_FALSE(allowed(file("Pictures/a.png").string() + nul + "/../../elsewhere/secret.txt"));
  const fs::path other = file("elsewhere/other.png");
  snaps.add(other.string() + nul + "x");  // never a grant, of either name
  EXPECT_FALSE(allowed(other));
}

// A path counts only as a text under "path" in the object itself or in an item of the list. Items
// without one, or with a number there, are skipped without spoiling the rest; null, a bare text
// and a nested object give an empty list.
TEST(ReportedPaths, TakesPathTextsOfRecordsAndLists) {
  const auto snap = nlohmann::json::parse(R"({"path":"/p/a.png","created_at":"t","width":1})");
  EXPECT_EQ(reported_paths(snap), std::vector<std::string>{"/p/a.png"});
  const auto list = nlohmann::json::parse(R"([{"path":"/p/a.png"},{"path":"/p/b.gif"},{"nopath":1},{"path":7}])");
  EXPECT_EQ(reported_paths(list), (std::vector<std::string>{"/p/a.png", "/p/b.gif"}));
  EXPECT_TRUE(reported_paths(nlohmann::json(nullptr)).empty());
  EXPECT_TRUE(reported_paths(nlohmann::json("/p/a.png")).empty());
  EXPECT_TRUE(reported_paths(nlohmann::json::parse(R"({"inner":{"path":"/p/x"}})")).empty());
}

TEST(ReportedPaths, OnlyRepliesAndEventsThatCarrySnaps) {
  for (const char* name : {"get_history", "finish_selection", "finish_gif"}) EXPECT_TRUE(command_reports_snaps(name));
  for (const char* name : {"get_snaps_dir", "open_editor", "save_edited"}) EXPECT_FALSE(command_reports_snaps(name));
  for (const char* name : {"tavimor:new-snap", "tavimor:edit", "tavimor:edited"}) EXPECT_TRUE(event_reports_snaps(name));
  for (const char* name : {"tavimor:frozen", "tavimor:start", "custom"}) EXPECT_FALSE(event_reports_snaps(name));
}

TEST(ReportedPaths, GrantedFromTheRepliesAndEventsThatCarrySnaps) {
  SnapGrants snaps;
  snaps.add_reported_by_command("get_history", R"([{"path":"/p/a.png"},{"path":"/p/b.gif"}])");
  snaps.add_reported_by_command("finish_selection", R"({"path":"/p/c.png","width":4})");
  snaps.add_reported_by_event("tavimor:new-snap", R"({"path":"/p/d.png"})");
  for (const char* p : {"/p/a.png", "/p/b.gif", "/p/c.png", "/p/d.png"}) EXPECT_TRUE(snaps.contains(p)) << p;

  // Names that carry no snaps, and texts that are no JSON, grant nothing.
  snaps.add_reported_by_command("get_snaps_dir", R"({"path":"/etc/passwd"})");
  snaps.add_reported_by_event("custom", R"({"path":"/etc/shadow"})");
  snaps.add_reported_by_event("tavimor:frozen", R"({"path":"/etc/hosts"})");
  // The name does report snaps, but the closing bracket of the list is absent, so the text fails
  // to parse and the record in it grants nothing.
  snaps.add_reported_by_command("get_history", R"([{"path":"/etc/group"})");
  for (const char* p : {"/etc/passwd", "/etc/shadow", "/etc/hosts", "/etc/group"}) EXPECT_FALSE(snaps.contains(p)) << p;
}

}  // namespace
}  // namespace tavimor
