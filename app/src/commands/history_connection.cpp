/*
 * Opens the SQLite history database and wraps its connection and statements so that they are
 * released on scope exit. open_history_db makes the folder, opens the file, sets the busy timeout,
 * creates the table and tries the migrations before it returns the connection. A caller then
 * prepares a HistoryStatement, binds its parameters and calls step or run. The statement keeps a
 * pointer to the HistoryConnection for error texts, so that object must neither move nor go away
 * before it.
 */
#include "commands/history_connection.h"

#include <sqlite3.h>

#include <filesystem>

#include "util/make_folder.h"
#include "util/utf8.h"

namespace tavimor {

namespace {

// NOMUTEX leaves out SQLite's own locking of the connection, so one connection must not be used by
// two threads at once.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(kOpenFlags == 0x8046);
constexpr int kBusyTimeoutMs = 5000;

constexpr std::string_view kSchema =
    "CREATE TABLE IF NOT EXISTS snaps (\n"
    "            id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "            path TEXT NOT NULL,\n"
    "            created_at TEXT NOT NULL,\n"
    "            width INTEGER NOT NULL,\n"
    "            height INTEGER NOT NULL,\n"
    "            remote_url TEXT,\n"
    "            delete_token TEXT\n"
    "        )";
// Pins the text's length: an edit that changes it, even in the spaces, stops the build until the
// number is updated.
static_assert(kSchema.size() == 296);

// Tables made before the link columns existed gain them; on a current table
// both fail with a duplicate column, which is expected and dropped.
constexpr std::string_view kMigrations[] = {
    "ALTER TABLE snaps ADD COLUMN remote_url TEXT",
    "ALTER TABLE snaps ADD COLUMN delete_token TEXT",
};

}  // namespace

// A moved-from connection holds null and has nothing to close. Statements must be finalised first,
// because sqlite3_close refuses while one is open.
HistoryConnection::~HistoryConnection() {
  if (db_) sqlite3_close(db_);
}

HistoryConnection& HistoryConnection::operator=(HistoryConnection&& other) noexcept {
  if (this != &other) {
    // The handle held so far would leak if it were overwritten unclosed.
    if (db_) sqlite3_close(db_);
    db_ = other.db_;
    other.db_ = nullptr;
  }
  return *this;
}

std::string HistoryConnection::message() const { return sqlite3_errmsg(db_); }

Result<HistoryStatement> HistoryStatement::prepare(const HistoryConnection& conn, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // The length is passed because a string_view need not end in NUL. The unused tail is not
  // reported, so only the first statement in `sql` is prepared.
  const int rc = sqlite3_prepare_v2(conn.get(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return err(conn.message());
  }
  return HistoryStatement(conn, stmt);
}

HistoryStatement::~HistoryStatement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Status HistoryStatement::check(int rc) const {
  if (rc == SQLITE_OK) return {};
  return err(conn_->message());
}

Status HistoryStatement::bind_text(int index, std::string_view text) {
  // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text.
  return check(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
}

Status HistoryStatement::bind_int(int index, int64_t value) {
  return check(sqlite3_bind_int64(stmt_, index, value));
}

Status HistoryStatement::bind_null(int index) { return check(sqlite3_bind_null(stmt_, index)); }

int HistoryStatement::step() { return sqlite3_step(stmt_); }

Status HistoryStatement::run() {
  const int rc = step();
  // A returned row also counts as success; its contents are ignored.
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) return {};
  return err(conn_->message());
}

namespace {

Status run_statement(const HistoryConnection& conn, std::string_view sql) {
  auto stmt = HistoryStatement::prepare(conn, sql);
  if (!stmt) return err(stmt.error());
  return stmt->run();
}

}  // namespace

Result<HistoryConnection> open_history_db(KnownFolders& folders) {
  const auto data_home = folders.data_home();
  if (!data_home) return err("no data dir");
  const auto dir = *data_home / "Tavimor";
  if (auto made = make_folder(dir); !made) return err(made.error());

  const auto path = dir / "history.db";
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, kOpenFlags, nullptr);
  // Wrapped before rc is checked, since SQLite usually gives a handle even when opening fails, and
  // that handle must be closed too.
  HistoryConnection conn(raw);
  if (rc != SQLITE_OK) {
    // Without a handle there is no connection to ask, so the text comes from the code alone.
    std::string text = raw ? conn.message() : sqlite3_errstr(rc);
    // The low byte is the primary code: an extended code such as 526 (0x20e) gives 14,
    // SQLITE_CANTOPEN.
    if ((rc & 0xff) == SQLITE_CANTOPEN) text += ": " + path_text(path);
    return err(std::move(text));
  }
  sqlite3_extended_result_codes(raw, 1);
  if (sqlite3_busy_timeout(raw, kBusyTimeoutMs) != SQLITE_OK) return err(conn.message());

  if (auto made = run_statement(conn, kSchema); !made) return err(made.error());
  // Runs after the schema, since ALTER TABLE needs the table to exist. Each result is dropped so
  // that one failure doesn't keep the next statement from running.
  for (const auto sql : kMigrations) (void)run_statement(conn, sql);
  return conn;
}

}  // namespace tavimor
