#pragma once
// A data home in a temp folder and a second, raw connection to its history.db
// for setting up rows the program itself would never write.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "commands/history_db.h"
#include "fakes/fake_app.h"

namespace tavimor::testing_history {

class RawDb {
 public:
  explicit RawDb(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << "raw open failed";
  }
  ~RawDb() { sqlite3_close(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  void exec(const std::string& sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (msg ? msg : "?");
    }
    sqlite3_free(msg);
  }
  // The first column of the first row as text; none for no row or NULL.
  std::optional<std::string> text(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    std::optional<std::string> out;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    } else if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) {
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    return out;
  }
  int64_t count(const std::string& sql) { return std::stoll(text(sql).value_or("-1")); }

 private:
  sqlite3* db_ = nullptr;
};

class HistoryTest : public ::testing::Test {
 protected:
  HistoryTest() {
    app.folders.data_dir = tmp.path() / "data" / "roaming";
    app.folders.pictures_dir = tmp.path() / "pictures";
  }
  std::filesystem::path db_file() const { return *app.folders.data_dir / "Tavimor" / "history.db"; }
  // A snap file that exists on disk.
  std::string snap_file(const std::string& name) {
    const auto p = tmp.path() / name;
    std::ofstream(p) << "png";
    return p.string();
  }
  Snap snap(const std::string& path, const std::string& created_at = "2025-03-14T09:26:53.123+01:00",
            uint32_t w = 640, uint32_t h = 480) {
    return Snap{path, created_at, w, h, std::nullopt, std::nullopt, false};
  }
  Services& svc() { return app.svc; }

  fakes::TempDir tmp;
  fakes::FakeApp app;
};

}  // namespace tavimor::testing_history
