#pragma once

// The program's records: one per identity card, in the order they were
// added, each with a stable id. Plain C++ without the toolkit; the records
// table on MainWindow shows this model row for row, and everything that
// creates, completes, corrects, deletes or exports a record goes through it.
// Used on the UI thread only: recognition jobs hand their results to the UI
// thread before anything here is touched, so there is no lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shell {

// The lowest probability (0 to 1) the recogniser gave any character of each
// field, where it gave one. The cloud's identity-card answers give none, and
// a value the clerk typed has none: a figure belongs to the text it was read
// with.
struct FieldProbabilities {
  std::optional<double> name{};
  std::optional<double> sex{};
  std::optional<double> ethnicity{};
  std::optional<double> birth_date{};
  std::optional<double> address{};
  std::optional<double> id_number{};
  std::optional<double> issuing_authority{};
  std::optional<double> issue_date{};
  std::optional<double> expiry_date{};

  bool operator==(const FieldProbabilities&) const = default;
};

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
  FieldProbabilities lowest_probability{};

  bool operator==(const IdCardRecord&) const = default;
};

// A picture a record was read from, as the clerk gave it (file bytes), kept
// with the record so that it can be checked against the picture later.
enum class PictureSide { front, back, both };
struct RecordPicture {
  PictureSide side = PictureSide::front;
  std::string bytes;
  // Where the fields were found on it; empty when not known. UTF-8 JSON
  // text: an object keyed by the field's identity-card answer key ("姓名",
  // "签发机关", ...), each {"left","top","width","height"} in pixels of this
  // picture as shown upright (its EXIF orientation applied), inside it.
  std::string field_boxes;

  bool operator==(const RecordPicture&) const = default;
};

// Told of every change to the records, before and after it, on the UI thread;
// the records table follows the model through it.
class RecordsObserver {
 public:
  virtual ~RecordsObserver() = default;
  virtual void before_insert(int position) = 0;
  virtual void inserted(int position) = 0;
  virtual void before_remove(int position) = 0;
  virtual void removed(int position) = 0;
  virtual void changed(int position) = 0;
  // Many rows at once (cleared, restored from the store, thinned out).
  virtual void before_reset() = 0;
  virtual void reset() = 0;
};

// Never reused, also across runs once the model is backed by a store, so an id taken before a
// confirmation box still names the same record (or none) afterwards, whatever happened meanwhile.
using RecordId = std::uint64_t;

class RecordsStore;
struct StoredRecord;

class RecordsModel {
 public:
  RecordsModel();
  ~RecordsModel();
  RecordsModel(const RecordsModel&) = delete;
  RecordsModel& operator=(const RecordsModel&) = delete;

  // From now on every change is written to `store` before it is made here.
  // The model starts from `restored`, what the store held, in its order.
  void attach_store(std::unique_ptr<RecordsStore> store, std::vector<StoredRecord> restored);
  // Forgets the records and the store without touching the store: a fresh,
  // unbacked model.
  void reset();
  // Called whenever writing to the store fails (with the reason), and when
  // it works again after a failure (with an empty reason). A failed write
  // loses nothing here: the change is made in memory all the same, and the
  // next change writes the whole table again.
  void on_store_fault(std::function<void(const std::string& fault)> handler);
  // Whether every record, as shown, is in the store.
  bool all_stored() const { return store_ && !store_behind_; }
  // Tries once more to write what the store is missing; true when it is in
  // step with the model afterwards.
  bool catch_up_store();

  // Appends `record` with its sequence text set to its position plus one at
  // this moment (never renumbered later) and marks it unexported.
  RecordId add(IdCardRecord record, std::vector<RecordPicture> pictures = {});
  // Applies `change` to the record, adds `new_pictures` to its pictures and
  // marks it unexported; false when the record is gone. The sequence text is
  // kept whatever `change` does. A field whose text `change` alters without
  // giving it a new probability loses its figure: the clerk typed it.
  bool update(RecordId id, const std::function<void(IdCardRecord&)>& change,
              std::vector<RecordPicture> new_pictures = {});
  bool remove(RecordId id);
  // Removes every record, and their pictures, from the model and the store.
  void clear();
  // Removes the records no export holds.
  void remove_unexported();

  const IdCardRecord* find(RecordId id) const;
  // 0-based position in the table, -1 when the record is gone.
  int position_of(RecordId id) const;
  std::optional<RecordId> id_at(int position) const;
  // The record at a 0-based position; null past the end.
  const IdCardRecord* at(int position) const;
  int size() const { return static_cast<int>(entries_.size()); }
  std::vector<IdCardRecord> records() const;
  // The pictures the record was read from, in the order they came.
  std::vector<RecordPicture> pictures(RecordId id) const;

  // A record is unexported from the moment it is added or changed until the
  // next successful export.
  bool has_unexported() const;
  int unexported_count() const;
  void mark_all_exported();

  // The observer must stay until it is removed.
  void add_observer(RecordsObserver* observer);
  void remove_observer(RecordsObserver* observer);

 private:
  template <typename Call>
  void notify(Call call) {
    for (RecordsObserver* observer : observers_) call(*observer);
  }
  struct Entry {
    RecordId id;
    IdCardRecord record;
    bool unexported;
    // Pictures the store does not hold (yet): all of them without a store.
    std::vector<RecordPicture> unstored_pictures;
  };
  StoredRecord stored(const Entry& entry) const;
  // Runs one write to the store, or the whole table when an earlier write
  // failed; remembers and reports the outcome.
  void write(const std::function<bool(RecordsStore&)>& change);
  std::vector<Entry> entries_;
  RecordId next_id_ = 1;
  std::unique_ptr<RecordsStore> store_;
  bool store_behind_ = false;
  std::function<void(const std::string&)> on_store_fault_;
  std::vector<RecordsObserver*> observers_;
};

}  // namespace shell
