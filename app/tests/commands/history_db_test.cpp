#include "commands/history_db.h"

#include <sqlite3.h>

#include <cstdint>
#include <fstream>
#include <future>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "commands/history_commands.h"
#include "commands/history_connection.h"
#include "commands/history_fixture.h"

namespace tavimor {
namespace {

using testing_history::HistoryTest;
using testing_history::RawDb;

constexpr const char* kSchemaText =
    "CREATE TABLE snaps (\n"
    "            id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "            path TEXT NOT NULL,\n"
    "            created_at TEXT NOT NULL,\n"
    "            width INTEGER NOT NULL,\n"
    "            height INTEGER NOT NULL,\n"
    "            remote_url TEXT,\n"
    "            delete_token TEXT\n"
    "        )";

std::vector<std::string> paths_of(const std::vector<Snap>& snaps) {
  std::vector<std::string> out;
  for (const auto& s : snaps) out.push_back(s.path);
  return out;
}

TEST_F(HistoryTest, FirstOpeningMakesFolderFileAndTheTableAsWritten) {
  ASSERT_TRUE(touch_history_db(svc()).ok());
  ASSERT_TRUE(std::filesystem::is_regular_file(db_file()));
  // A second opening meets the existing table and the failing migrations.
  ASSERT_TRUE(touch_history_db(svc()).ok());

  RawDb raw(db_file());
  // SQLite stores the statement without "IF NOT EXISTS" but otherwise byte for byte.
  EXPECT_EQ(raw.text("SELECT sql FROM sqlite_master WHERE name = 'snaps'"), kSchemaText);
  EXPECT_EQ(raw.count("SELECT count(*) FROM sqlite_master WHERE name NOT IN ('snaps', 'sqlite_sequence')"), 0);
  EXPECT_EQ(raw.count("SELECT count(*) FROM pragma_table_info('snaps')"), 7);
}

TEST_F(HistoryTest, InsertedSnapIsListedWithClipboardTrueAndNoLink) {
  const auto path = snap_file("a.png");
  insert_snap(svc(), snap(path, "2026-12-14T20:05:33.026+01:00", 4294967295u, 0));
  auto list = get_history(svc(), std::nullopt);
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 1u);
  const Snap& s = list->front();
  EXPECT_EQ(s.path, path);
  EXPECT_EQ(s.created_at, "2026-12-14T20:05:33.026+01:00");
  EXPECT_EQ(s.width, 4294967295u);
  EXPECT_EQ(s.height, 0u);
  EXPECT_FALSE(s.remote_url);
  EXPECT_FALSE(s.delete_token);
  EXPECT_TRUE(s.clipboard);
}

TEST_F(HistoryTest, OlderFiveColumnTableGainsTheLinkColumns) {
  const auto path = snap_file("old.png");
  {
    RawDb raw(db_file());
    raw.exec(
        "CREATE TABLE snaps (id INTEGER PRIMARY KEY AUTOINCREMENT, path TEXT NOT NULL, created_at TEXT NOT NULL,"
        " width INTEGER NOT NULL, height INTEGER NOT NULL)");
    raw.exec("INSERT INTO snaps (path, created_at, width, height) VALUES ('" + path + "', 't1', 10, 20)");
  }
  auto list = get_history(svc(), 3);
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].width, 10u);
  EXPECT_FALSE((*list)[0].remote_url);
  EXPECT_FALSE((*list)[0].delete_token);

  RawDb raw(db_file());
  EXPECT_EQ(raw.count("SELECT count(*) FROM pragma_table_info('snaps') WHERE name IN ('remote_url', 'delete_token')"),
            2);
  ASSERT_TRUE(set_remote_url(svc(), path, "https://img.example/1", std::nullopt).ok());
  EXPECT_EQ(raw.text("SELECT remote_url FROM snaps"), "https://img.example/1");
}

TEST_F(HistoryTest, LimitIsHeldBetweenOneAndFiveHundredNewestFirst) {
  const auto path = snap_file("same.png");
  ASSERT_TRUE(touch_history_db(svc()).ok());
  {
    RawDb raw(db_file());
    raw.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 501)"
        " INSERT INTO snaps (path, created_at, width, height) SELECT '" +
        path + "', 'row-' || i, i, i FROM n");
  }
  struct Case {
    std::optional<int64_t> limit;
    size_t expected;
  };
  const Case cases[] = {
      {std::nullopt, 50}, {0, 1},   {-7, 1},      {1, 1},     {3, 3},
      {500, 500},         {501, 500}, {1'000'000, 500}, {std::numeric_limits<int64_t>::min(), 1},
      {std::numeric_limits<int64_t>::max(), 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit ? std::to_string(*c.limit) : "absent");
    auto list = get_history(svc(), c.limit);
    ASSERT_TRUE(list.ok()) << list.error();
    ASSERT_EQ(list->size(), c.expected);
    EXPECT_EQ(list->front().created_at, "row-501");
    EXPECT_EQ(list->back().created_at, "row-" + std::to_string(501 - c.expected + 1));
  }
}

TEST_F(HistoryTest, LimitCountsRowsBeforeMissingFilesAreLeftOut) {
  const auto older = snap_file("older.png");
  insert_snap(svc(), snap(older));
  std::vector<std::string> newest;
  for (int i = 0; i < 3; ++i) {
    newest.push_back(snap_file("new" + std::to_string(i) + ".png"));
    insert_snap(svc(), snap(newest.back()));
  }
  for (const auto& p : newest) std::filesystem::remove(p);

  auto three = get_history(svc(), 3);
  ASSERT_TRUE(three.ok());
  EXPECT_TRUE(three->empty());
  auto four = get_history(svc(), 4);
  ASSERT_TRUE(four.ok());
  EXPECT_EQ(paths_of(*four), std::vector<std::string>{older});

  RawDb raw(db_file());
  EXPECT_EQ(raw.count("SELECT count(*) FROM snaps"), 4) << "rows stay in the table";
}

// A table made by another tool without the column types, so that any value can
// sit in any column.
TEST_F(HistoryTest, RowsWithUnreadableRequiredValuesAreLeftOutOptionalOnesBecomeNull) {
  struct Row {
    const char* name;
    std::string values;  // path, created_at, width, height, remote_url, delete_token as SQL
    bool listed;
  };
  const auto p = [&](const char* name) { return "'" + snap_file(name) + "'"; };
  // Files that exist, so only the value itself can keep such rows out.
  const std::string bad_name = snap_file("bad\xFF.png");
  std::string bad_hex;
  for (const unsigned char c : bad_name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    bad_hex += {kHex[c >> 4], kHex[c & 15]};
  }
  snap_file("12345");
  const auto old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(tmp.path());
  const std::vector<Row> rows = {
      {"good", p("good.png") + ", 't', 1, 2, 'https://x/1', 'tok'", true},
      {"width null", p("w0.png") + ", 't', NULL, 2, NULL, NULL", false},
      {"width negative", p("w1.png") + ", 't', -1, 2, NULL, NULL", false},
      {"width too large", p("w2.png") + ", 't', 4294967296, 2, NULL, NULL", false},
      {"width as text", p("w3.png") + ", 't', '5', 2, NULL, NULL", false},
      {"height real", p("h0.png") + ", 't', 1, 2.5, NULL, NULL", false},
      {"path number", "12345, 't', 1, 2, NULL, NULL", false},
      {"path invalid utf-8", "CAST(X'" + bad_hex + "' AS TEXT), 't', 1, 2, NULL, NULL", false},
      {"created_at null", p("c0.png") + ", NULL, 1, 2, NULL, NULL", false},
      {"created_at blob", p("c1.png") + ", X'00', 1, 2, NULL, NULL", false},
      {"url number", p("u0.png") + ", 't', 1, 2, 42, NULL", true},
      {"url invalid utf-8", p("u1.png") + ", 't', 1, 2, CAST(X'FF' AS TEXT), 7", true},
  };
  {
    RawDb raw(db_file());
    raw.exec(
        "CREATE TABLE snaps (id INTEGER PRIMARY KEY AUTOINCREMENT, path, created_at, width, height, remote_url,"
        " delete_token)");
    for (const auto& r : rows) {
      raw.exec("INSERT INTO snaps (path, created_at, width, height, remote_url, delete_token) VALUES (" + r.values +
               ")");
    }
  }
  auto list = get_history(svc(), 500);
  std::filesystem::current_path(old_cwd);
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 3u);
  // Newest first.
  EXPECT_EQ((*list)[0].path, (tmp.path() / "u1.png").string());
  EXPECT_FALSE((*list)[0].remote_url);
  EXPECT_FALSE((*list)[0].delete_token);
  EXPECT_EQ((*list)[1].path, (tmp.path() / "u0.png").string());
  EXPECT_FALSE((*list)[1].remote_url);
  EXPECT_EQ((*list)[2].path, (tmp.path() / "good.png").string());
  EXPECT_EQ((*list)[2].remote_url, "https://x/1");
  EXPECT_EQ((*list)[2].delete_token, "tok");
}

TEST_F(HistoryTest, LinkUpdatesMatchEveryRowWithExactlyThatPath) {
  const auto twice = snap_file("twice.png");
  const auto other = snap_file("Twice.png");
  insert_snap(svc(), snap(twice));
  insert_snap(svc(), snap(other));
  insert_snap(svc(), snap(twice));

  ASSERT_TRUE(set_remote_url(svc(), twice, "https://x/a", "del-a").ok());
  ASSERT_TRUE(set_remote_url(svc(), (tmp.path() / "no-row.png").string(), "https://x/b", "del-b").ok());
  auto list = get_history(svc(), std::nullopt);
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 3u);
  for (const auto& s : *list) {
    const bool linked = s.path == twice;
    EXPECT_EQ(s.remote_url, linked ? std::optional<std::string>("https://x/a") : std::nullopt) << s.path;
    EXPECT_EQ(s.delete_token, linked ? std::optional<std::string>("del-a") : std::nullopt) << s.path;
  }

  // A token left out (or null) stores the link alone.
  ASSERT_TRUE(set_remote_url(svc(), other, "https://x/c", std::nullopt).ok());
  RawDb raw(db_file());
  EXPECT_EQ(raw.text("SELECT remote_url FROM snaps WHERE path = '" + other + "'"), "https://x/c");
  EXPECT_EQ(raw.count("SELECT count(*) FROM snaps WHERE path = '" + other + "' AND delete_token IS NULL"), 1);

  ASSERT_TRUE(clear_remote_url(svc(), twice).ok());
  ASSERT_TRUE(clear_remote_url(svc(), "/nowhere.png").ok());
  EXPECT_EQ(raw.count("SELECT count(*) FROM snaps WHERE remote_url IS NOT NULL OR delete_token IS NOT NULL"), 1);
}

TEST_F(HistoryTest, PathsAndLinksWithQuotesAreDataNotStatement) {
  const auto path = snap_file("it's \"odd\"; DROP TABLE snaps;--.png");
  insert_snap(svc(), snap(path, "t'; --"));
  ASSERT_TRUE(set_remote_url(svc(), path, "https://x/?a='1'", "t' OR '1'='1").ok());
  auto list = get_history(svc(), 1);
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].path, path);
  EXPECT_EQ((*list)[0].created_at, "t'; --");
  EXPECT_EQ((*list)[0].remote_url, "https://x/?a='1'");
  EXPECT_EQ((*list)[0].delete_token, "t' OR '1'='1");
}

TEST_F(HistoryTest, FailuresBeforeAndAtOpeningAreTheCommandsText) {
  const auto expect_all = [&](const std::string& text) {
    auto list = get_history(svc(), 3);
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error(), text);
    auto set = set_remote_url(svc(), "/a.png", "https://x", "tok");
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(set.error(), text);
    EXPECT_EQ(set.error().find("tok"), std::string::npos);
    auto clear = clear_remote_url(svc(), "/a.png");
    ASSERT_FALSE(clear.ok());
    EXPECT_EQ(clear.error(), text);
    auto touch = touch_history_db(svc());
    ASSERT_FALSE(touch.ok());
    EXPECT_EQ(touch.error(), text);
    insert_snap(svc(), snap("/a.png"));  // dropped, and must not throw or crash
  };
  {
    SCOPED_TRACE("no data home");
    app.folders.data_dir.reset();
    expect_all("no data dir");
  }
  {
    SCOPED_TRACE("a file where the data home should be");
    std::ofstream(tmp.path() / "file") << "x";
    app.folders.data_dir = tmp.path() / "file";
    expect_all("Not a directory (os error 20)");
  }
  {
    SCOPED_TRACE("a folder where the database file should be");
    app.folders.data_dir = tmp.path() / "d1";
    std::filesystem::create_directories(db_file());
    expect_all("unable to open database file: " + db_file().string());
  }
  {
    SCOPED_TRACE("a file that is no database");
    app.folders.data_dir = tmp.path() / "d2";
    std::filesystem::create_directories(db_file().parent_path());
    std::ofstream(db_file()) << std::string(4096, 'x');
    expect_all("file is not a database");
  }
}

TEST_F(HistoryTest, ExclusiveLockHeldElsewhereAnswersDatabaseIsLocked) {
  const auto path = snap_file("a.png");
  insert_snap(svc(), snap(path));
  RawDb holder(db_file());
  holder.exec("PRAGMA locking_mode = EXCLUSIVE");
  holder.exec("BEGIN EXCLUSIVE");

  // Each operation waits out the 5 s busy timeout; run them side by side.
  auto list = std::async(std::launch::async, [&] { return get_history(svc(), 3); });
  auto set = std::async(std::launch::async, [&] { return set_remote_url(svc(), path, "https://x", std::nullopt); });
  auto clear = std::async(std::launch::async, [&] { return clear_remote_url(svc(), path); });
  auto insert = std::async(std::launch::async, [&] { insert_snap(svc(), snap(path)); });
  const auto l = list.get();
  ASSERT_FALSE(l.ok());
  EXPECT_EQ(l.error(), "database is locked");
  EXPECT_EQ(set.get().error(), "database is locked");
  EXPECT_EQ(clear.get().error(), "database is locked");
  insert.get();

  holder.exec("COMMIT");
  holder.exec("PRAGMA locking_mode = NORMAL");
  EXPECT_EQ(holder.count("SELECT count(*) FROM snaps"), 1) << "the insert under the lock wrote nothing";
}

// An error met while stepping (here a damaged page among the oldest rows)
// ends the list with the rows read before it.
TEST_F(HistoryTest, StepErrorEndsTheListQuietly) {
  const auto path = snap_file("a.png");
  ASSERT_TRUE(touch_history_db(svc()).ok());
  {
    RawDb raw(db_file());
    // Long texts spread the rows over many pages; the oldest carries a marker.
    raw.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)"
        " INSERT INTO snaps (path, created_at, width, height) SELECT '" +
        path + "', CASE i WHEN 1 THEN 'OLDEST-ROW-MARKER' ELSE 'row-' || i END || printf('%.1000c', '.'), i, i"
               " FROM n");
  }
  {
    std::fstream f(db_file(), std::ios::in | std::ios::out | std::ios::binary);
    std::ostringstream read;
    read << f.rdbuf();
    const std::string bytes = read.str();
    const auto at = bytes.find("OLDEST-ROW-MARKER");
    ASSERT_NE(at, std::string::npos);
    const auto page = at / 4096 * 4096;
    ASSERT_GT(page, 0u);
    f.seekp(static_cast<std::streamoff>(page));
    f.put('\x7f');  // no valid page type
  }
  auto list = get_history(svc(), 500);
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_GT(list->size(), 0u);
  EXPECT_LT(list->size(), 59u);
  EXPECT_EQ(list->front().width, 60u);
  for (size_t i = 0; i < list->size(); ++i) EXPECT_EQ((*list)[i].width, 60 - i);
}

TEST_F(HistoryTest, CommandsReachTheDatabaseThroughTheDispatcher) {
  CommandBodies bodies;
  register_history_commands(bodies);
  const auto path = snap_file("a.png");
  insert_snap(svc(), snap(path, "t", 3, 4));
  const auto call = [&](std::string_view name, nlohmann::json args) {
    return dispatch_command(bodies, app, name, CommandArgs{std::move(args)});
  };

  auto set = call("set_remote_url", {{"path", path}, {"url", "https://x/1"}, {"deleteToken", "d"}});
  ASSERT_TRUE(set && set->ok) << (set ? set->text : "not built");
  EXPECT_EQ(set->text, "null");
  auto list = call("get_history", {{"limit", 3}});
  ASSERT_TRUE(list && list->ok);
  EXPECT_EQ(list->text, "[" + serialize_snap(Snap{path, "t", 3, 4, "https://x/1", "d", true}) + "]");
  auto clear = call("clear_remote_url", {{"path", path}});
  ASSERT_TRUE(clear && clear->ok);
  list = call("get_history", nlohmann::json::object());
  EXPECT_EQ(list->text, "[" + serialize_snap(Snap{path, "t", 3, 4, std::nullopt, std::nullopt, true}) + "]");
}

}  // namespace
}  // namespace tavimor
