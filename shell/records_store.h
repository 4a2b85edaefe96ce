#pragma once

// Where the records model keeps its records between runs. The model writes
// every change through this interface before the table shows it; the
// program's implementation is a SQLite database (store/), tests hand in
// fakes. Calls return false when the change did not reach the disk, and
// `fault()` then says why, in the program's text.

#include <string>
#include <vector>

#include "shell/records_model.h"

namespace shell {

// A record as it is kept: what its row shows and whether it is in an export.
struct StoredRecord {
  RecordId id = 0;
  IdCardRecord record;
  bool unexported = true;
};

class RecordsStore {
 public:
  virtual ~RecordsStore() = default;

  // Writes `record` (new, or replacing the stored one with the same id) and
  // adds `new_pictures` after the pictures already kept with it, as one
  // transaction.
  virtual bool put(const StoredRecord& record, const std::vector<RecordPicture>& new_pictures) = 0;
  // Removes the record and its pictures.
  virtual bool remove(RecordId id) = 0;
  virtual bool remove_all() = 0;
  virtual bool mark_all_exported() = 0;
  // Makes the store hold exactly `records`, in one transaction: the way back
  // after writes failed. `pictures[i]` are the pictures of `records[i]` the
  // store has not been given yet.
  virtual bool replace_all(const std::vector<StoredRecord>& records,
                           const std::vector<std::vector<RecordPicture>>& pictures) = 0;
  // The pictures kept with the record, in the order they were added.
  virtual std::vector<RecordPicture> pictures(RecordId id) = 0;
  // Why the last call failed (GB18030 text), empty after a success.
  virtual std::string fault() const = 0;
};

}  // namespace shell
