/*
 * Reads and changes the snap rows of history.db, using a fresh connection for each operation.
 * Apart from touch_history_db, which only opens the database, an operation prepares one fixed
 * statement, binds its values and steps it. Delete tokens go through DeleteTokenProtection on both
 * ways: protected before set_remote_url stores them, unprotected as get_history reads each row.
 * The connection is declared before the statement, so that the statement is finalised before the
 * connection closes.
 */
#include "commands/history_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "commands/delete_token_protection.h"
#include "commands/history_connection.h"
#include "util/log.h"
#include "util/utf8.h"

namespace tavimor {

namespace {

// read_row fetches the columns by position, 0 to 5, so the two must change together. The order
// comes from the growing id, not from created_at.
constexpr std::string_view kSelect =
    "SELECT path, created_at, width, height, remote_url, delete_token FROM snaps ORDER BY id DESC LIMIT ?1";
// Matches by path, which is not unique in the table. When no row matches, the update still
// succeeds and changes nothing.
constexpr std::string_view kSetLink = "UPDATE snaps SET remote_url = ?1, delete_token = ?2 WHERE path = ?3";
constexpr std::string_view kClearLink = "UPDATE snaps SET remote_url = NULL, delete_token = NULL WHERE path = ?1";
constexpr std::string_view kInsert = "INSERT INTO snaps (path, created_at, width, height) VALUES (?1, ?2, ?3, ?4)";

constexpr int64_t kDefaultLimit = 50;
constexpr int64_t kMaxLimit = 500;

// A column read as text: none for SQL NULL, another type or invalid UTF-8.
std::optional<std::string> text_column(sqlite3_stmt* stmt, int col) {
  // The type is asked first, because sqlite3_column_text may convert the value and the type is
  // undefined after that.
  if (sqlite3_column_type(stmt, col) != SQLITE_TEXT) return std::nullopt;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
  const auto n = static_cast<size_t>(sqlite3_column_bytes(stmt, col));
  std::string text(bytes ? bytes : "", bytes ? n : 0);
  if (utf8_repair(text) != text) return std::nullopt;
  return text;
}

// None for SQL NULL, another type or a number outside 0..4294967295.
std::optional<uint32_t> u32_column(sqlite3_stmt* stmt, int col) {
  if (sqlite3_column_type(stmt, col) != SQLITE_INTEGER) return std::nullopt;
  const sqlite3_int64 v = sqlite3_column_int64(stmt, col);
  // Without this check the cast would wrap: 4294967296 would become 0.
  if (v < 0 || v > sqlite3_int64{UINT32_MAX}) return std::nullopt;
  return static_cast<uint32_t>(v);
}

// Follows links and accepts a file of any type, folders included. A lookup that fails counts as a
// missing file.
bool file_exists(const std::string& path) {
  std::error_code ec;
  const auto st = std::filesystem::status(path, ec);
  return !ec && st.type() != std::filesystem::file_type::not_found;
}

// One result row, or none when a required value can't be read.
std::optional<Snap> read_row(sqlite3_stmt* stmt, DeleteTokenProtection& tokens) {
  auto path = text_column(stmt, 0);
  auto created_at = text_column(stmt, 1);
  const auto width = u32_column(stmt, 2);
  const auto height = u32_column(stmt, 3);
  // One unreadable required value drops the whole row; get_history then goes on with the next one.
  if (!path || !created_at || !width || !height) return std::nullopt;
  Snap snap;
  snap.path = std::move(*path);
  snap.created_at = std::move(*created_at);
  snap.width = *width;
  snap.height = *height;
  // The link columns are optional, so an unreadable one is left empty and the row is kept.
  snap.remote_url = text_column(stmt, 4);
  if (const auto stored = text_column(stmt, 5)) snap.delete_token = tokens.unprotect(*stored);
  // The table has no such column, so every row read back gets true.
  snap.clipboard = true;
  return snap;
}

}  // namespace

Status touch_history_db(Services& services) {
  auto conn = open_history_db(services.folders);
  if (!conn) return err(conn.error());
  return {};
}

Result<std::vector<Snap>> get_history(Services& services, std::optional<int64_t> limit) {
  // Absent gives 50, 0 or -3 gives 1, and 9000 gives 500. The lower bound matters because SQLite
  // takes a negative LIMIT as no limit.
  const int64_t rows = limit ? std::clamp<int64_t>(*limit, 1, kMaxLimit) : kDefaultLimit;
  auto conn = open_history_db(services.folders);
  if (!conn) return err(conn.error());
  auto stmt = HistoryStatement::prepare(*conn, kSelect);
  if (!stmt) return err(stmt.error());
  if (auto bound = stmt->bind_int(1, rows); !bound) return err(bound.error());

  DeleteTokenProtection tokens(services.secrets);
  std::vector<Snap> snaps;
  // A failed step (a lock, a damaged page) ends the list with what was read.
  while (stmt->step() == SQLITE_ROW) {
    auto snap = read_row(stmt->get(), tokens);
    // Missing files are left out after LIMIT has been applied, so the list can be shorter than
    // asked: 50 rows with 3 files gone give 47 snaps.
    if (snap && file_exists(snap->path)) snaps.push_back(std::move(*snap));
  }
  return snaps;
}

Status set_remote_url(Services& services, const std::string& path, const std::string& url,
                      const std::optional<std::string>& delete_token) {
  auto conn = open_history_db(services.folders);
  if (!conn) return err(conn.error());
  // Declared before the statement so that it outlives it: the bound text is not copied.
  std::optional<std::string> sealed;
  if (delete_token) {
    DeleteTokenProtection tokens(services.secrets);
    auto protected_token = tokens.protect(*delete_token);
    if (protected_token) {
      sealed = std::move(*protected_token);
    } else {
      // Never kept in the clear: the link is stored without its token.
      log_line("delete token not stored: " + protected_token.error());
    }
  }
  auto stmt = HistoryStatement::prepare(*conn, kSetLink);
  if (!stmt) return err(stmt.error());
  if (auto b = stmt->bind_text(1, url); !b) return err(b.error());
  // Without a sealed token NULL is bound, which also removes a token stored earlier for this path.
  if (auto b = sealed ? stmt->bind_text(2, *sealed) : stmt->bind_null(2); !b) return err(b.error());
  if (auto b = stmt->bind_text(3, path); !b) return err(b.error());
  return stmt->run();
}

Status clear_remote_url(Services& services, const std::string& path) {
  auto conn = open_history_db(services.folders);
  if (!conn) return err(conn.error());
  auto stmt = HistoryStatement::prepare(*conn, kClearLink);
  if (!stmt) return err(stmt.error());
  if (auto b = stmt->bind_text(1, path); !b) return err(b.error());
  return stmt->run();
}

void insert_snap(Services& services, const Snap& snap) {
  auto conn = open_history_db(services.folders);
  if (!conn) return;
  auto stmt = HistoryStatement::prepare(*conn, kInsert);
  if (!stmt) return;
  // Stops at the first bind that fails, so a row is never inserted with some of its values
  // unbound.
  if (!stmt->bind_text(1, snap.path) || !stmt->bind_text(2, snap.created_at) ||
      !stmt->bind_int(3, snap.width) || !stmt->bind_int(4, snap.height)) {
    return;
  }
  (void)stmt->run();
}

}  // namespace tavimor
