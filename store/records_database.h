#pragma once

// The records store: a SQLite database in the program's data folder that
// holds every record the table shows, with the pictures it was read from.
// Each change is one transaction, committed before the row is shown (WAL,
// full sync, so a committed record survives a crash and a power cut);
// deleted records are overwritten on disk (secure_delete), so that a
// card's text does not linger in free pages.

#include <memory>
#include <string>
#include <vector>

#include "shell/records_store.h"

namespace store {

struct OpenedStore {
  // Null when the program has to work in memory.
  std::unique_ptr<shell::RecordsStore> store;
  // What the store held, in table order.
  std::vector<shell::StoredRecord> records;
  // Lines for the clerk (GB18030, "\r\n" between lines): a damaged file moved
  // aside, another running copy, a folder that cannot be written. Empty when
  // all went well.
  std::string note;
};

struct OpenOptions {
  // A SQLite VFS by name; empty for the default one. Tests inject failures.
  std::string vfs;
};

inline constexpr const char* kDatabaseName = "records.db";
inline constexpr const char* kLockName = "records.lock";

// Opens, or creates, the store in `folder` (made owner-only). Never fails as
// a whole: whatever goes wrong is told in `note`, and the program then starts
// empty or in memory. A second copy of the program gets no store while the
// first holds it.
OpenedStore open_records_store(const std::string& folder, const OpenOptions& options = {});

}  // namespace store
