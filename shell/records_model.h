#pragma once

// The program's records: one per identity card, in the order they were
// added, each with a stable id. Plain C++ without the toolkit; the records
// table on MainWindow shows this model row for row, and everything that
// creates, completes, corrects, deletes or exports a record goes through it.
// Used on the UI thread only: recognition jobs hand their results to the UI
// thread before anything here is touched, so there is no lock.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct IdCardRecord {
  std::string seq_no;
  std::string name;
  std::string sex;
  std::string ethnicity;
  std::string birth_date;
  std::string address;
  std::string id_number;
  std::string issuing_authority;
  std::string issue_date;
  std::string expiry_date;
  // A batch that read backs found none for this front: the record is flagged
  // as missing its back until a back completes it.
  bool no_back_in_batch = false;

  bool operator==(const IdCardRecord&) const = default;
};

// Never reused within a run, so an id taken before a confirmation box still
// names the same record (or none) afterwards, whatever happened meanwhile.
using RecordId = std::uint64_t;

class RecordsModel {
 public:
  // Appends `record` with its sequence text set to its position plus one at
  // this moment (never renumbered later) and marks it unexported.
  RecordId add(IdCardRecord record);
  // Applies `change` to the record and marks it unexported; false when the
  // record is gone. The sequence text is kept whatever `change` does.
  bool update(RecordId id, const std::function<void(IdCardRecord&)>& change);
  bool remove(RecordId id);
  void clear();

  const IdCardRecord* find(RecordId id) const;
  // 0-based position in the table, -1 when the record is gone.
  int position_of(RecordId id) const;
  std::optional<RecordId> id_at(int position) const;
  int size() const { return static_cast<int>(entries_.size()); }
  std::vector<IdCardRecord> records() const;

  // A record is unexported from the moment it is added or changed until the
  // next successful export.
  bool has_unexported() const;
  void mark_all_exported();

 private:
  struct Entry {
    RecordId id;
    IdCardRecord record;
    bool unexported;
  };
  std::vector<Entry> entries_;
  RecordId next_id_ = 1;
};

}  // namespace shell
