/*
 * Runs SQL on one connection and turns every outcome into state the caller can test later. A
 * Statement is prepared against a Sqlite, takes its values through a running position, is stepped,
 * and then reads columns of the current row. The first failure lands in error_, after which Step
 * and Exec do nothing, so a caller can run a whole sequence and test ok() once at the end. A
 * Statement holds a reference to its Sqlite and must not outlive it.
 */
#include "league/sqlite.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace pewq::league {

Statement::Statement(Sqlite& db, const char* sql) : db_(db) {
  // Without a usable connection statement_ stays null. The binders and column readers test for
  // that, so a chain of calls needs no check in between.
  if (!db_.ok() || db_.db_ == nullptr) return;
  if (sqlite3_prepare_v2(db_.db_, sql, -1, &statement_, nullptr) != SQLITE_OK) {
    db_.Fail("preparing a statement");
    statement_ = nullptr;
  }
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::Bind(int64_t value) {
  if (statement_ != nullptr) sqlite3_bind_int64(statement_, next_, value);
  ++next_;
  return *this;
}

Statement& Statement::Bind(std::string_view text) {
  if (statement_ != nullptr) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so text may be a temporary that is
    // gone before Step.
    sqlite3_bind_text(statement_, next_, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }
  ++next_;
  return *this;
}

Statement& Statement::BindBlob(std::span<const uint8_t> bytes) {
  if (statement_ != nullptr) {
    // A zero-length blob is still a blob, not NULL.
    static const uint8_t kEmpty = 0;
    sqlite3_bind_blob(statement_, next_, bytes.empty() ? &kEmpty : bytes.data(),
                      static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  }
  ++next_;
  return *this;
}

Statement& Statement::BindReal(double value) {
  if (statement_ != nullptr) sqlite3_bind_double(statement_, next_, value);
  ++next_;
  return *this;
}

Statement& Statement::BindNull() {
  if (statement_ != nullptr) sqlite3_bind_null(statement_, next_);
  ++next_;
  return *this;
}

bool Statement::Step() {
  if (statement_ == nullptr || !db_.ok()) return false;
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  // SQLITE_DONE and an error both return false; only ok() on the connection tells them apart.
  if (rc != SQLITE_DONE) db_.Fail("a statement");
  return false;
}

void Statement::Run() {
  while (Step()) {
  }
}

void Statement::Reset() {
  if (statement_ == nullptr) return;
  sqlite3_reset(statement_);
  // sqlite3_reset keeps the old bindings, so they are cleared separately, and next_ returns to 1
  // for the next chain of Binds.
  sqlite3_clear_bindings(statement_);
  next_ = 1;
}

int64_t Statement::Int(int column) const {
  return statement_ != nullptr ? sqlite3_column_int64(statement_, column) : 0;
}

double Statement::Real(int column) const {
  return statement_ != nullptr ? sqlite3_column_double(statement_, column) : 0;
}

std::string Statement::Text(int column) const {
  if (statement_ == nullptr) return {};
  const auto* text = sqlite3_column_text(statement_, column);
  // The size is asked after the text, since fetching text may convert the value and change its
  // length.
  const int size = sqlite3_column_bytes(statement_, column);
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text), size) : std::string();
}

std::vector<uint8_t> Statement::Blob(int column) const {
  if (statement_ == nullptr) return {};
  const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
  const int size = sqlite3_column_bytes(statement_, column);
  return data != nullptr ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
}

bool Statement::IsNull(int column) const {
  return statement_ == nullptr || sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

Sqlite::Sqlite(const std::filesystem::path& path, Mode mode, int busy_ms) {
  struct stat st {};
  // lstat looks at the link itself, not its target. A path that is not there gets past this only
  // with kCreate.
  if (lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      error_ = path.string() + " is a symbolic link; the league database must be a plain file";
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      error_ = path.string() + " is not a plain file";
      return;
    }
  } else if (mode != Mode::kCreate) {
    error_ = path.string() + ": " + std::strerror(errno);
    return;
  }
  int flags = SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX;
  flags |= mode == Mode::kReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (mode == Mode::kCreate) flags |= SQLITE_OPEN_CREATE;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails; it carries the message, and the
    // destructor closes it.
    error_ = path.string() + ": " + (db_ != nullptr ? sqlite3_errmsg(db_) : "cannot be opened");
    return;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busy_ms);
  // SQLite keeps this setting per connection, not in the file, so each open must turn it on again.
  Exec("PRAGMA foreign_keys=ON");
  if (mode != Mode::kReadOnly) {
    Exec("PRAGMA journal_mode=WAL");
    // A packet is acknowledged only after its effects are on the disk.
    Exec("PRAGMA synchronous=FULL");
  }
}

Sqlite::~Sqlite() { sqlite3_close_v2(db_); }

void Sqlite::Exec(const char* sql) {
  if (!ok() || db_ == nullptr) return;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
}

bool Sqlite::Commit() {
  if (!ok()) {
    Rollback();
    return false;
  }
  Exec("COMMIT");
  // A COMMIT that fails, as on a busy database, can leave the transaction open.
  if (!ok()) Rollback();
  return ok();
}

void Sqlite::Rollback() {
  if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) {
    // Calls sqlite3_exec directly because Exec does nothing once an error is stored, which is when
    // a rollback is needed.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

int64_t Sqlite::LastInsertId() const { return db_ != nullptr ? sqlite3_last_insert_rowid(db_) : 0; }

int Sqlite::Changes() const { return db_ != nullptr ? sqlite3_changes(db_) : 0; }

void Sqlite::Fail(std::string_view what) {
  if (!error_.empty()) return;
  const int code = db_ != nullptr ? sqlite3_errcode(db_) : SQLITE_ERROR;
  // Extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517 (0x205), and
  // 0x205 & 0xFF is 5, SQLITE_BUSY.
  busy_ = (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED;
  error_ = std::string("the league database: ") +
           (db_ != nullptr ? sqlite3_errmsg(db_) : "not open") + " (" + std::string(what) + ")";
}

}  // namespace pewq::league
