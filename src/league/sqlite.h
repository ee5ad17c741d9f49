// A thin layer over SQLite: one connection, prepared statements with bound
// values only (no text is ever pasted into SQL), errors as messages rather
// than exceptions. Every call after a failure keeps the first error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pewq::league {

class Sqlite;

class Statement {
 public:
  Statement(Sqlite& db, const char* sql);
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds the values in order (1-based positions), for chaining.
  Statement& Bind(int64_t value);
  Statement& Bind(std::string_view text);
  Statement& BindBlob(std::span<const uint8_t> bytes);
  Statement& BindReal(double value);
  Statement& BindNull();

  // Steps once; true while a row is there. Done when it returns false.
  bool Step();
  // Steps to the end (a statement without rows).
  void Run();
  void Reset();

  int64_t Int(int column) const;
  double Real(int column) const;
  std::string Text(int column) const;
  std::vector<uint8_t> Blob(int column) const;
  bool IsNull(int column) const;

 private:
  Sqlite& db_;
  sqlite3_stmt* statement_ = nullptr;
  int next_ = 1;
};

class Sqlite {
 public:
  enum class Mode { kReadOnly, kReadWrite, kCreate };

  // Opens path, refusing a symlink at it; with kCreate a new file is made.
  // The connection waits up to busy_ms for another's write lock.
  Sqlite(const std::filesystem::path& path, Mode mode, int busy_ms);
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;
  ~Sqlite();

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // Whether the failure was another connection holding the database.
  bool busy() const { return busy_; }

  void Exec(const char* sql);  // fixed SQL only, never built from input
  void Begin() { Exec("BEGIN IMMEDIATE"); }
  // Commits if all went well, else rolls back; false then.
  bool Commit();
  void Rollback();

  int64_t LastInsertId() const;
  int Changes() const;

  void Fail(std::string_view what);
  sqlite3* handle() { return db_; }

 private:
  friend class Statement;
  sqlite3* db_ = nullptr;
  std::string error_;
  bool busy_ = false;
};

}  // namespace pewq::league
