/*
 * Exercises replacing a file's content on a real file system, on success and on failure. Most
 * tests run once for each kind of temporary file and then check the target and the number of
 * entries in its folder, so that a leftover temporary file is noticed. The failures are provoked
 * with a missing folder, a directory as target and a file size limit.
 */
#include "util/replace_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include "fakes/fake_services.h"

namespace tavimor {
namespace {

namespace fs = std::filesystem;

using fakes::read_all;

// The stream is a temporary, so it is flushed and closed before the next statement reads or
// replaces the file.
void write_text(const fs::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }

// The span borrows the text's memory; it is passed string literals here, which outlive the call.
std::span<const uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Counts hidden names too, so a leftover dot file raises the result. The default-constructed
// iterator marks the end.
size_t entries(const fs::path& dir) { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }

// Each test runs both ways: the unnamed temporary file, and the named one of
// file systems without it.
constexpr TempFile kWays[] = {TempFile::unnamed_when_possible, TempFile::named};
const char* way_name(TempFile way) { return way == TempFile::named ? "named" : "unnamed"; }

TEST(ReplaceFile, ReplacesContentAndKeepsPermissions) {
  for (const TempFile way : kWays) {
    SCOPED_TRACE(way_name(way));
    fakes::TempDir tmp;
    const auto file = tmp.path() / "snap.png";
    // Longer than the new content, so a write in place without truncation would leave a visible
    // tail.
    write_text(file, "old content that is longer");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    ASSERT_TRUE(replace_file_contents(file, as_bytes("new"), way).ok());
    EXPECT_EQ(read_all(file), "new");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(tmp.path()), 1u);
  }
}

TEST(ReplaceFile, CreatesMissingFileButNoFolder) {
  for (const TempFile way : kWays) {
    SCOPED_TRACE(way_name(way));
    fakes::TempDir tmp;
    ASSERT_TRUE(replace_file_contents(tmp.path() / "new.png", as_bytes("x"), way).ok());
    EXPECT_EQ(read_all(tmp.path() / "new.png"), "x");

    const auto s = replace_file_contents(tmp.path() / "missing" / "a.png", as_bytes("x"), way);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(tmp.path() / "missing"));
  }
}

TEST(ReplaceFile, FailedReplaceLeavesTargetAndNoTemporaryFile) {
  for (const TempFile way : kWays) {
    SCOPED_TRACE(way_name(way));
    fakes::TempDir tmp;
    // The target is a non-empty directory, which a file cannot replace. The test accepts any
    // system error number but requires the directory's content to survive.
    const auto dir = tmp.path() / "taken.png";
    fs::create_directory(dir);
    write_text(dir / "inside", "kept");

    const auto s = replace_file_contents(dir, as_bytes("new"), way);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.error().find("(os error "), std::string::npos) << s.error();
    EXPECT_EQ(read_all(dir / "inside"), "kept");
    EXPECT_EQ(entries(tmp.path()), 1u);
  }
}

TEST(ReplaceFile, AFailedWriteLeavesTheOldContentAndNoTemporaryFile) {
  // A file size limit fails the write part-way, for any user.
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, error 27,
  // instead.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  for (const TempFile way : kWays) {
    SCOPED_TRACE(way_name(way));
    fakes::TempDir tmp;
    write_text(tmp.path() / "snap.png", "old");
    rlimit tiny = before;
    // Only the soft limit drops, so it can be raised again. Of the 16 bytes to write, 4 fit. The
    // old limit returns straight after the call, before an assertion can leave the test.
    tiny.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const auto s = replace_file_contents(tmp.path() / "snap.png", as_bytes("longer than four"), way);
    ::setrlimit(RLIMIT_FSIZE, &before);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error(), "File too large (os error 27)");
    EXPECT_EQ(read_all(tmp.path() / "snap.png"), "old");
    EXPECT_EQ(entries(tmp.path()), 1u);
  }
  std::signal(SIGXFSZ, old_handler);
}

// What a killed replace left behind goes with the next replace in that folder;
// other files, links and folders of similar names stay.
TEST(ReplaceFile, RemovesTemporaryFilesThatAKillLeftBehind) {
  fakes::TempDir tmp;
  const auto dir = tmp.path();
  write_text(dir / "snap.png", "old");
  write_text(dir / ".tavimor-123456.tmp", "left by a kill");
  // Each name misses the temporary pattern in one way: a letter among the digits, no digits, no
  // leading dot, or a further extension.
  for (const char* kept : {".tavimor-12a4.tmp", ".tavimor-.tmp", "tavimor-123.tmp", ".tavimor-123.tmp.png"}) {
    write_text(dir / kept, "someone else's");
  }
  // This name and the link's below do match the pattern, so only their file type can spare them.
  fs::create_directory(dir / ".tavimor-777.tmp");
  write_text(dir / "elsewhere", "kept");
  // The link's target is relative to the folder that holds the link, not to the working directory.
  // Reading "elsewhere" afterwards shows that the cleanup did not follow the link to it.
  fs::create_symlink("elsewhere", dir / ".tavimor-888.tmp");

  ASSERT_TRUE(replace_file_contents(dir / "snap.png", as_bytes("new")).ok());
  EXPECT_FALSE(fs::exists(dir / ".tavimor-123456.tmp"));
  for (const char* kept : {".tavimor-12a4.tmp", ".tavimor-.tmp", "tavimor-123.tmp", ".tavimor-123.tmp.png"}) {
    EXPECT_EQ(read_all(dir / kept), "someone else's") << kept;
  }
  EXPECT_TRUE(fs::is_directory(dir / ".tavimor-777.tmp"));
  EXPECT_TRUE(fs::is_symlink(dir / ".tavimor-888.tmp"));
  EXPECT_EQ(read_all(dir / "elsewhere"), "kept");
}

TEST(ReplaceFile, WritesThroughALink) {
  for (const TempFile way : kWays) {
    SCOPED_TRACE(way_name(way));
    fakes::TempDir tmp;
    write_text(tmp.path() / "real.png", "old");
    fs::create_symlink("real.png", tmp.path() / "link.png");

    ASSERT_TRUE(replace_file_contents(tmp.path() / "link.png", as_bytes("new"), way).ok());
    // Renaming a new file onto the link's own path would turn the link into a regular file and
    // leave real.png old; this check and the next catch both.
    EXPECT_TRUE(fs::is_symlink(tmp.path() / "link.png"));
    EXPECT_EQ(read_all(tmp.path() / "real.png"), "new");
  }
}

}  // namespace
}  // namespace tavimor
