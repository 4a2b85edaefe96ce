/*
 * Keeps the records and their pictures in an SQLite file in a private folder, guarded by an
 * exclusive lock file. open_records_store makes the folder, takes the lock and calls try_open,
 * which opens the file, sets WAL, full sync and secure delete, adds the columns an older store
 * lacks, applies the schema and loads every record. A damaged file is moved aside with its
 * journals under a timestamped suffix and a new store is opened; any other failure leaves no store
 * and a note for the result box. SqliteRecordsStore runs each write as one immediate transaction
 * and keeps the first failure's code and reason for fault().
 */
#include "store/records_database.h"

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <optional>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/private_files.h"
#include "shell/records_table.h"

namespace store {
namespace {

// unique_ptr deleters, so every early return closes the database or finalizes the statement.
struct DatabaseCloser {
  void operator()(sqlite3* database) const { sqlite3_close_v2(database); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// The record's columns, in the order of the table's columns.
constexpr std::array<std::string shell::IdCardRecord::*, 10> kFields{
    &shell::IdCardRecord::seq_no,     &shell::IdCardRecord::name,
    &shell::IdCardRecord::sex,        &shell::IdCardRecord::ethnicity,
    &shell::IdCardRecord::birth_date, &shell::IdCardRecord::address,
    &shell::IdCardRecord::id_number,  &shell::IdCardRecord::issuing_authority,
    &shell::IdCardRecord::issue_date, &shell::IdCardRecord::expiry_date};

// Each field's lowest character probability as it was read, in the order of
// kFields after seq_no; NULL where none came or the clerk typed the value.
using Figure = std::optional<double> shell::FieldProbabilities::*;
// Column name and member, in a fixed order: entry i binds parameter kFirstFigureParameter + i and
// is read from select column 13 + i. name_probability, entry 0, is parameter 14 and column 13.
constexpr std::array<std::pair<const char*, Figure>, 9> kFigures{{
    {"name_probability", &shell::FieldProbabilities::name},
    {"sex_probability", &shell::FieldProbabilities::sex},
    {"ethnicity_probability", &shell::FieldProbabilities::ethnicity},
    {"birth_date_probability", &shell::FieldProbabilities::birth_date},
    {"address_probability", &shell::FieldProbabilities::address},
    {"id_number_probability", &shell::FieldProbabilities::id_number},
    {"issuing_authority_probability", &shell::FieldProbabilities::issuing_authority},
    {"issue_date_probability", &shell::FieldProbabilities::issue_date},
    {"expiry_date_probability", &shell::FieldProbabilities::expiry_date},
}};

// Texts are kept as the program's bytes (BLOB), so that whatever a record
// holds comes back byte for byte.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS records(
  id INTEGER PRIMARY KEY,
  seq_no BLOB NOT NULL, name BLOB NOT NULL, sex BLOB NOT NULL, ethnicity BLOB NOT NULL,
  birth_date BLOB NOT NULL, address BLOB NOT NULL, id_number BLOB NOT NULL,
  issuing_authority BLOB NOT NULL, issue_date BLOB NOT NULL, expiry_date BLOB NOT NULL,
  unexported INTEGER NOT NULL,
  no_back_in_batch INTEGER NOT NULL DEFAULT 0,
  name_probability REAL, sex_probability REAL, ethnicity_probability REAL,
  birth_date_probability REAL, address_probability REAL, id_number_probability REAL,
  issuing_authority_probability REAL, issue_date_probability REAL, expiry_date_probability REAL);
CREATE TABLE IF NOT EXISTS pictures(
  record_id INTEGER NOT NULL,
  position INTEGER NOT NULL,
  side TEXT NOT NULL,
  bytes BLOB NOT NULL,
  field_boxes TEXT NOT NULL,
  UNIQUE(record_id, position));
PRAGMA user_version = 3;
)sql";

// A store made before the batch's missing-back flag was kept lacks its
// column; the flag was never set on its records. Stores made before the
// probabilities were kept have none: their records read as typed.
constexpr const char* kAddMissingBackFlag =
    "ALTER TABLE records ADD COLUMN no_back_in_batch INTEGER NOT NULL DEFAULT 0";

// An upsert. ?1 is the id, ?2–?11 the ten kFields, ?12 unexported, ?13 the missing-back flag and
// ?14–?22 the probabilities. An existing id is updated in place rather than replaced, so the rows
// in pictures that point to it stay.
constexpr const char* kPutRecord =
    "INSERT INTO records(id, seq_no, name, sex, ethnicity, birth_date, address, id_number,"
    " issuing_authority, issue_date, expiry_date, unexported, no_back_in_batch,"
    " name_probability, sex_probability, ethnicity_probability, birth_date_probability,"
    " address_probability, id_number_probability, issuing_authority_probability,"
    " issue_date_probability, expiry_date_probability)"
    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13,"
    " ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22)"
    " ON CONFLICT(id) DO UPDATE SET seq_no = ?2, name = ?3, sex = ?4, ethnicity = ?5,"
    " birth_date = ?6, address = ?7, id_number = ?8, issuing_authority = ?9, issue_date = ?10,"
    " expiry_date = ?11, unexported = ?12, no_back_in_batch = ?13,"
    " name_probability = ?14, sex_probability = ?15, ethnicity_probability = ?16,"
    " birth_date_probability = ?17, address_probability = ?18, id_number_probability = ?19,"
    " issuing_authority_probability = ?20, issue_date_probability = ?21,"
    " expiry_date_probability = ?22";
constexpr int kFirstFigureParameter = 14;
// position is the number of pictures already stored for the record, so new pictures follow the old
// ones: with 2 stored, the next gets position 2, as UNIQUE(record_id, position) requires.
constexpr const char* kPutPicture =
    "INSERT INTO pictures(record_id, position, side, bytes, field_boxes)"
    " VALUES(?1, (SELECT COUNT(*) FROM pictures WHERE record_id = ?1), ?2, ?3, ?4)";

const char* side_name(shell::PictureSide side) {
  switch (side) {
    case shell::PictureSide::front:
      return "front";
    case shell::PictureSide::back:
      return "back";
    case shell::PictureSide::both:
      return "both";
  }
  // Reached only for a value outside the enum's three cases.
  return "front";
}

// Any text other than "back" or "both" reads as the front.
shell::PictureSide side_of(const std::string& name) {
  if (name == "back") return shell::PictureSide::back;
  if (name == "both") return shell::PictureSide::both;
  return shell::PictureSide::front;
}

std::string column_bytes(sqlite3_stmt* statement, int column) {
  // SQLite returns a null pointer for a NULL or zero-length blob, which becomes an empty string.
  const void* data = sqlite3_column_blob(statement, column);
  const int size = sqlite3_column_bytes(statement, column);
  return data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
              : std::string();
}

std::optional<double> column_figure(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_double(statement, column);
}

// The clerk's words for what went wrong.
std::string reason_of(int code) {
  switch (code & 0xff) {
    case SQLITE_FULL:
      return "磁盘空间已满";
    case SQLITE_READONLY:
      return "数据文件夹不可写";
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return "无法打开或创建数据文件";
    case SQLITE_IOERR:
      return "读写磁盘出错";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return "数据文件已损坏";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "数据文件正被占用";
    default:
      return "数据库错误（" + std::string(sqlite3_errstr(code)) + "）";
  }
}

// Only these two codes lead open_records_store to move the file aside and start a new one.
bool is_damage(int code) {
  return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
}

// Owns the connection, the lock and two cached statements. fault_ and last_code_ describe the
// latest failure.
class SqliteRecordsStore final : public shell::RecordsStore {
 public:
  SqliteRecordsStore(Database database, std::unique_ptr<platform::ExclusiveLock> lock)
      : lock_(std::move(lock)), database_(std::move(database)) {}

  // The record and its new pictures are committed together or not at all; pictures stored earlier
  // stay and the new ones follow them.
  bool put(const shell::StoredRecord& record,
           const std::vector<shell::RecordPicture>& new_pictures) override {
    return transaction([&] { return put_record(record) && put_pictures(record.id, new_pictures); });
  }

  bool remove(shell::RecordId id) override {
    // The old pages are removed from the log only after the deletion has committed; the && skips
    // it otherwise.
    return transaction([&] { return remove_record(id); }) && forget_old_pages();
  }

  bool remove_all() override {
    return transaction(
               [&] { return execute("DELETE FROM pictures") && execute("DELETE FROM records"); }) &&
           forget_old_pages();
  }

  bool mark_all_exported() override {
    return transaction([&] { return execute("UPDATE records SET unexported = 0"); });
  }

  // The ids of records go into the temporary table kept while each record is upserted and its
  // pictures[i], when present, appended. Rows whose id is not in kept are then deleted: with 1, 2
  // and 3 stored and records 2, 3 and 4, record 1 and its pictures go and 4 is added. kept is
  // emptied before commit.
  bool replace_all(const std::vector<shell::StoredRecord>& records,
                   const std::vector<std::vector<shell::RecordPicture>>& pictures) override {
    return transaction([&] {
             if (!execute("CREATE TEMP TABLE IF NOT EXISTS kept(id INTEGER PRIMARY KEY)") ||
                 !execute("DELETE FROM temp.kept")) {
               return false;
             }
             Statement keep = prepare("INSERT INTO temp.kept(id) VALUES(?1)");
             if (!keep) return false;
             for (std::size_t i = 0; i < records.size(); ++i) {
               // A prepared statement must be reset before it can run again.
               sqlite3_reset(keep.get());
               sqlite3_bind_int64(keep.get(), 1, static_cast<sqlite3_int64>(records[i].id));
               if (!step_done(keep.get()) || !put_record(records[i])) return false;
               if (i < pictures.size() && !put_pictures(records[i].id, pictures[i])) return false;
             }
             return execute(
                        "DELETE FROM pictures WHERE record_id NOT IN (SELECT id FROM temp.kept)") &&
                    execute("DELETE FROM records WHERE id NOT IN (SELECT id FROM temp.kept)") &&
                    execute("DELETE FROM temp.kept");
           }) &&
           forget_old_pages();
  }

  std::vector<shell::RecordPicture> pictures(shell::RecordId id) override {
    std::vector<shell::RecordPicture> found;
    Statement query = prepare(
        "SELECT side, bytes, field_boxes FROM pictures WHERE record_id = ?1 ORDER BY position");
    if (!query) return found;
    sqlite3_bind_int64(query.get(), 1, static_cast<sqlite3_int64>(id));
    int code = SQLITE_ROW;
    while ((code = sqlite3_step(query.get())) == SQLITE_ROW) {
      found.push_back({side_of(column_bytes(query.get(), 0)), column_bytes(query.get(), 1),
                       column_bytes(query.get(), 2)});
    }
    // A failing step is recorded for fault(), but the pictures read up to then are still returned.
    if (code != SQLITE_DONE) fail(code);
    return found;
  }

  std::string fault() const override { return fault_; }

  // The records in table order; nullopt with the failing code in `code`.
  std::optional<std::vector<shell::StoredRecord>> load(int& code) {
    std::vector<shell::StoredRecord> loaded;
    Statement query = prepare(
        "SELECT id, seq_no, name, sex, ethnicity, birth_date, address, id_number,"
        " issuing_authority, issue_date, expiry_date, unexported, no_back_in_batch,"
        " name_probability, sex_probability, ethnicity_probability, birth_date_probability,"
        " address_probability, id_number_probability, issuing_authority_probability,"
        " issue_date_probability, expiry_date_probability"
        " FROM records ORDER BY id");
    // prepare has already stored its failing code in last_code_.
    if (!query) {
      code = last_code_;
      return std::nullopt;
    }
    // Select columns: 0 is the id, 1–10 the kFields, 11 unexported, 12 the flag and 13–21 the
    // probabilities.
    while ((code = sqlite3_step(query.get())) == SQLITE_ROW) {
      shell::StoredRecord record;
      record.id = static_cast<shell::RecordId>(sqlite3_column_int64(query.get(), 0));
      for (std::size_t i = 0; i < kFields.size(); ++i)
        record.record.*kFields[i] = column_bytes(query.get(), static_cast<int>(i) + 1);
      record.unexported = sqlite3_column_int(query.get(), 11) != 0;
      record.record.no_back_in_batch = sqlite3_column_int(query.get(), 12) != 0;
      for (std::size_t i = 0; i < kFigures.size(); ++i)
        record.record.lowest_probability.*kFigures[i].second =
            column_figure(query.get(), kFirstFigureParameter - 1 + static_cast<int>(i));
      loaded.push_back(std::move(record));
    }
    // code keeps the failing step result for try_open's choice between moving the file aside and
    // reporting.
    if (code != SQLITE_DONE) return std::nullopt;
    return loaded;
  }

  int last_code() const { return last_code_; }

 private:
  // Always returns false, so a caller can write `return code == SQLITE_OK || fail(code)`.
  bool fail(int code) {
    last_code_ = code;
    fault_ = reason_of(code);
    return false;
  }

  Statement prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    const int code = sqlite3_prepare_v2(database_.get(), sql, -1, &statement, nullptr);
    // Owned before the check, so a statement handle left by a failed prepare is still finalized.
    Statement owned(statement);
    if (code != SQLITE_OK) {
      fail(code);
      return nullptr;
    }
    return owned;
  }

  bool step_done(sqlite3_stmt* statement) {
    const int code = sqlite3_step(statement);
    return code == SQLITE_DONE || fail(code);
  }

  bool execute(const char* sql) {
    const int code = sqlite3_exec(database_.get(), sql, nullptr, nullptr, nullptr);
    return code == SQLITE_OK || fail(code);
  }

  template <typename Change>
  bool transaction(Change change) {
    fault_.clear();
    if (!execute("BEGIN IMMEDIATE")) return false;
    if (change() && execute("COMMIT")) return true;
    // A failed COMMIT may already have rolled back; the error is the first one.
    const std::string first = fault_;
    const int first_code = last_code_;
    // A non-zero autocommit means no transaction is open, so ROLLBACK runs only while one is.
    if (!sqlite3_get_autocommit(database_.get())) execute("ROLLBACK");
    // Restored because a failing ROLLBACK would replace the first error.
    fault_ = first;
    last_code_ = first_code;
    return false;
  }

  bool put_record(const shell::StoredRecord& record) {
    // Prepared on first use and then reused for every record.
    if (!put_record_) put_record_ = prepare(kPutRecord);
    if (!put_record_) return false;
    sqlite3_stmt* statement = put_record_.get();
    sqlite3_reset(statement);
    sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(record.id));
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      const std::string& value = record.record.*kFields[i];
      // SQLITE_STATIC binds the string's bytes without copying them, so they must stay valid until
      // the step; clear_bindings after the step drops the pointers.
      sqlite3_bind_blob64(statement, static_cast<int>(i) + 2, value.data(), value.size(),
                          SQLITE_STATIC);
    }
    sqlite3_bind_int(statement, 12, record.unexported ? 1 : 0);
    sqlite3_bind_int(statement, 13, record.record.no_back_in_batch ? 1 : 0);
    for (std::size_t i = 0; i < kFigures.size(); ++i) {
      const int parameter = kFirstFigureParameter + static_cast<int>(i);
      // A missing probability is stored as NULL, and load reads NULL back as nullopt.
      if (const auto figure = record.record.lowest_probability.*kFigures[i].second)
        sqlite3_bind_double(statement, parameter, *figure);
      else
        sqlite3_bind_null(statement, parameter);
    }
    const bool done = step_done(statement);
    sqlite3_clear_bindings(statement);
    return done;
  }

  bool put_pictures(shell::RecordId id, const std::vector<shell::RecordPicture>& pictures) {
    // No statement is prepared when there is nothing to add.
    if (pictures.empty()) return true;
    if (!put_picture_) put_picture_ = prepare(kPutPicture);
    if (!put_picture_) return false;
    sqlite3_stmt* statement = put_picture_.get();
    for (const shell::RecordPicture& picture : pictures) {
      sqlite3_reset(statement);
      sqlite3_bind_int64(statement, 1, static_cast<sqlite3_int64>(id));
      sqlite3_bind_text(statement, 2, side_name(picture.side), -1, SQLITE_STATIC);
      sqlite3_bind_blob64(statement, 3, picture.bytes.data(), picture.bytes.size(), SQLITE_STATIC);
      sqlite3_bind_text64(statement, 4, picture.field_boxes.data(), picture.field_boxes.size(),
                          SQLITE_STATIC, SQLITE_UTF8);
      const bool done = step_done(statement);
      sqlite3_clear_bindings(statement);
      if (!done) return false;
    }
    return true;
  }

  // The write-ahead log still holds the pages as they were before a
  // deletion; moving it into the database (whose freed pages secure_delete
  // has zeroed) and emptying it leaves no copy of a deleted record's text.
  // Not a fault when it cannot be done now: the deletion itself is committed.
  bool forget_old_pages() {
    // The checkpoint's result is ignored; the function always reports success.
    sqlite3_wal_checkpoint_v2(database_.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                              nullptr);
    return true;
  }

  bool remove_record(shell::RecordId id) {
    // Both deletions run inside remove()'s transaction, the pictures before the record, and both
    // statements are prepared on each call.
    Statement pictures = prepare("DELETE FROM pictures WHERE record_id = ?1");
    Statement record = prepare("DELETE FROM records WHERE id = ?1");
    if (!pictures || !record) return false;
    sqlite3_bind_int64(pictures.get(), 1, static_cast<sqlite3_int64>(id));
    sqlite3_bind_int64(record.get(), 1, static_cast<sqlite3_int64>(id));
    return step_done(pictures.get()) && step_done(record.get());
  }

  // Destroyed in reverse: the statements before the database they belong
  // to, the lock only once the database is closed.
  std::unique_ptr<platform::ExclusiveLock> lock_;
  Database database_;
  Statement put_record_;
  Statement put_picture_;
  // The clerk's text for the latest failure; empty after a write that succeeded.
  std::string fault_;
  int last_code_ = SQLITE_OK;
};

// Pads to two digits: 7 gives "07", 12 gives "12".
std::string two_digits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// Year, month and day, a dash, then hour, minute and second; month 3 and day 9 give "0309" in the
// date part.
std::string timestamp() {
  const platform::LocalDateTime now = platform::local_now();
  return std::to_string(now.year) + two_digits(now.month) + two_digits(now.day) + "-" +
         two_digits(now.hour) + two_digits(now.minute) + two_digits(now.second);
}

// Whether a query of the schema finds a row; false also when it fails (the
// statement that follows reports the failure).
bool schema_has(sqlite3* database, const char* sql, const char* first, const char* second) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(database, sql, -1, &raw, nullptr) != SQLITE_OK) return false;
  Statement query(raw);
  sqlite3_bind_text(query.get(), 1, first, -1, SQLITE_STATIC);
  // table_exists passes no second value, so only ?1 is bound.
  if (second) sqlite3_bind_text(query.get(), 2, second, -1, SQLITE_STATIC);
  return sqlite3_step(query.get()) == SQLITE_ROW;
}

bool table_exists(sqlite3* database, const char* table) {
  return schema_has(database, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1",
                    table, nullptr);
}

bool has_column(sqlite3* database, const char* table, const char* column) {
  return schema_has(database, "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2", table, column);
}

// A store made by an earlier version lacks the columns added since; SQLite adds
// one column per statement. Each is added only where it is missing, so a
// start that stopped half way finishes the work the next time.
int add_missing_columns(sqlite3* database) {
  int code = SQLITE_OK;
  if (!has_column(database, "records", "no_back_in_batch"))
    code = sqlite3_exec(database, kAddMissingBackFlag, nullptr, nullptr, nullptr);
  // After the first failing statement the remaining columns are skipped, and that code is
  // returned.
  for (const auto& [column, figure] : kFigures) {
    if (code != SQLITE_OK || has_column(database, "records", column)) continue;
    const std::string add = std::string("ALTER TABLE records ADD COLUMN ") + column + " REAL";
    code = sqlite3_exec(database, add.c_str(), nullptr, nullptr, nullptr);
  }
  return code;
}

// store and records are set only on success; code holds the failure otherwise.
struct Attempt {
  std::unique_ptr<SqliteRecordsStore> store;
  std::vector<shell::StoredRecord> records;
  int code = SQLITE_OK;
};

Attempt try_open(const std::string& path, const OpenOptions& options,
                 std::unique_ptr<platform::ExclusiveLock>& lock) {
  Attempt attempt;
  // SQLite gives its journal files the mode of the database file.
  if (!platform::make_private_file(path)) {
    attempt.code = SQLITE_CANTOPEN;
    return attempt;
  }
  sqlite3* raw = nullptr;
  // Without SQLITE_OPEN_CREATE the open fails if no file is at path. SQLITE_OPEN_NOFOLLOW refuses
  // a symbolic link, and an empty vfs means SQLite's default.
  attempt.code = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                                 options.vfs.empty() ? nullptr : options.vfs.c_str());
  // Wrapped before the check, because sqlite3_open_v2 can return a handle even on failure and that
  // handle must be closed.
  Database database(raw);
  if (attempt.code != SQLITE_OK) return attempt;
  // Extended codes give finer reasons; reason_of and is_damage mask them back to primary codes.
  sqlite3_extended_result_codes(database.get(), 1);
  // A statement that meets damage fails, rather than reading on.
  const char* setup =
      "PRAGMA journal_mode = WAL;"
      "PRAGMA synchronous = FULL;"
      "PRAGMA secure_delete = ON;"
      "PRAGMA foreign_keys = OFF;";
  attempt.code = sqlite3_exec(database.get(), setup, nullptr, nullptr, nullptr);
  // Columns are added only to a table that already exists, because CREATE TABLE IF NOT EXISTS in
  // kSchema leaves an existing table's columns as they are.
  if (attempt.code == SQLITE_OK && table_exists(database.get(), "records"))
    attempt.code = add_missing_columns(database.get());
  if (attempt.code == SQLITE_OK)
    attempt.code = sqlite3_exec(database.get(), kSchema, nullptr, nullptr, nullptr);
  if (attempt.code != SQLITE_OK) return attempt;
  auto store = std::make_unique<SqliteRecordsStore>(std::move(database), std::move(lock));
  // load writes its failing code into attempt.code.
  auto loaded = store->load(attempt.code);
  if (!loaded) {
    // Hand the lock back for the next attempt.
    return attempt;
  }
  attempt.records = std::move(*loaded);
  attempt.store = std::move(store);
  attempt.code = SQLITE_OK;
  return attempt;
}

}  // namespace

// The note is set on every path that returns without a store, and also after a damaged file was
// replaced.
OpenedStore open_records_store(const std::string& folder, const OpenOptions& options) {
  OpenedStore opened;
  if (!platform::make_private_folder(folder)) {
    opened.note = shell::store_fault_line(reason_of(SQLITE_READONLY));
    return opened;
  }
  auto lock = std::make_unique<platform::ExclusiveLock>(folder + "/" + kLockName);
  // Another holder of the lock leaves this run without a store, so its records stay in memory
  // only.
  if (lock->state() == platform::ExclusiveLock::State::held_elsewhere) {
    opened.note = "雁鸣证读已经在运行，记录库由它使用。本窗口的记录不会保存到磁盘，请及时导出。";
    return opened;
  }
  const std::string path = folder + "/" + kDatabaseName;
  Attempt attempt = try_open(path, options, lock);
  if (attempt.store) {
    opened.store = std::move(attempt.store);
    opened.records = std::move(attempt.records);
    return opened;
  }
  // Failures other than damage are reported and nothing is retried.
  if (!is_damage(attempt.code)) {
    opened.note = shell::store_fault_line(reason_of(attempt.code));
    return opened;
  }
  // A damaged file is kept for whoever can mend it, never overwritten.
  const std::string suffix = ".damaged-" + timestamp();
  const std::string moved = platform::move_aside(path, suffix);
  if (moved.empty()) {
    opened.note = shell::store_fault_line(reason_of(attempt.code));
    return opened;
  }
  // Each journal that platform::file_size reports is moved under the same suffix, so the damaged
  // copy keeps its log and the new file does not meet the old journals.
  for (const char* journal : {"-wal", "-shm"}) {
    if (platform::file_size(path + journal)) platform::move_aside(path + journal, suffix);
  }
  // A new lock object is made for the second attempt.
  lock = std::make_unique<platform::ExclusiveLock>(folder + "/" + kLockName);
  attempt = try_open(path, options, lock);
  // The note reports the moved copy even when the second attempt fails; that failure's line is
  // appended below it.
  opened.note =
      "上次的记录文件已损坏，已另存为 " + platform::utf8_to_gb18030(moved) + "，本次从空表格开始。";
  if (attempt.store) {
    opened.store = std::move(attempt.store);
    opened.records = std::move(attempt.records);
  } else {
    opened.note += "\r\n" + shell::store_fault_line(reason_of(attempt.code));
  }
  return opened;
}

}  // namespace store
