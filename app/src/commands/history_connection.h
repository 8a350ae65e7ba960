#pragma once
// One connection to history.db for the span of one operation, and the single
// statements run on it. Both close themselves on every path.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/known_folders.h"
#include "util/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tavimor {

class HistoryConnection {
 public:
  explicit HistoryConnection(sqlite3* db) : db_(db) {}
  ~HistoryConnection();
  HistoryConnection(HistoryConnection&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  HistoryConnection& operator=(HistoryConnection&& other) noexcept;
  HistoryConnection(const HistoryConnection&) = delete;
  HistoryConnection& operator=(const HistoryConnection&) = delete;

  sqlite3* get() const { return db_; }
  // SQLite's message for the connection's last failure.
  std::string message() const;

 private:
  sqlite3* db_;
};

// A prepared statement with numbered parameters, finalised when it goes.
class HistoryStatement {
 public:
  static Result<HistoryStatement> prepare(const HistoryConnection& conn, std::string_view sql);
  ~HistoryStatement();
  HistoryStatement(HistoryStatement&& other) noexcept : conn_(other.conn_), stmt_(other.stmt_) {
    other.stmt_ = nullptr;
  }
  HistoryStatement& operator=(HistoryStatement&&) = delete;
  HistoryStatement(const HistoryStatement&) = delete;
  HistoryStatement& operator=(const HistoryStatement&) = delete;

  // The text must outlive the statement's steps.
  Status bind_text(int index, std::string_view text);
  Status bind_int(int index, int64_t value);
  Status bind_null(int index);
  // One step; answers SQLite's result code.
  int step();
  // Steps once and expects the statement to be done.
  Status run();
  sqlite3_stmt* get() const { return stmt_; }

 private:
  HistoryStatement(const HistoryConnection& conn, sqlite3_stmt* stmt) : conn_(&conn), stmt_(stmt) {}
  Status check(int rc) const;

  const HistoryConnection* conn_;
  sqlite3_stmt* stmt_;
};

// The data-home folder "Tavimor" (made with its parents), history.db in it
// opened read-write and created when missing, the table made and migrated.
Result<HistoryConnection> open_history_db(KnownFolders& folders);

}  // namespace tavimor
