#include "shell/records_model.h"

#include <algorithm>

#include "shell/record_fields.h"
#include "shell/records_store.h"

namespace shell {
namespace {

// A figure describes the text the recogniser read; once that text is
// replaced by hand, the figure would flag (or clear) a value it never saw.
void forget_figures_of_typed_values(const IdCardRecord& before, IdCardRecord& after) {
  for (const RecordField& field : record_fields()) {
    const bool retyped = before.*field.member != after.*field.member &&
                         lowest_probability(before, field) == lowest_probability(after, field);
    if (retyped) after.lowest_probability.*field.lowest_probability = std::nullopt;
  }
}

}  // namespace

RecordsModel::RecordsModel() = default;
RecordsModel::~RecordsModel() = default;

void RecordsModel::attach_store(std::unique_ptr<RecordsStore> store,
                                std::vector<StoredRecord> restored) {
  notify([](RecordsObserver& o) { o.before_reset(); });
  entries_.clear();
  next_id_ = 1;
  for (StoredRecord& kept : restored) {
    entries_.push_back(Entry{kept.id, std::move(kept.record), kept.unexported, {}});
    next_id_ = std::max(next_id_, kept.id + 1);
  }
  store_ = std::move(store);
  store_behind_ = false;
  notify([](RecordsObserver& o) { o.reset(); });
}

void RecordsModel::reset() {
  notify([](RecordsObserver& o) { o.before_reset(); });
  entries_.clear();
  next_id_ = 1;
  store_.reset();
  store_behind_ = false;
  notify([](RecordsObserver& o) { o.reset(); });
}

void RecordsModel::on_store_fault(std::function<void(const std::string&)> handler) {
  on_store_fault_ = std::move(handler);
}

StoredRecord RecordsModel::stored(const Entry& entry) const {
  return StoredRecord{entry.id, entry.record, entry.unexported};
}

bool RecordsModel::catch_up_store() {
  if (!store_) return false;
  if (!store_behind_) return true;
  write([](RecordsStore&) { return true; });
  return !store_behind_;
}

void RecordsModel::write(const std::function<bool(RecordsStore&)>& change) {
  if (!store_) return;
  bool written = false;
  if (store_behind_) {
    // What failed before is not known row by row: the whole table is
    // written, with every picture the store was not given.
    std::vector<StoredRecord> all;
    std::vector<std::vector<RecordPicture>> pictures;
    for (const Entry& entry : entries_) {
      all.push_back(stored(entry));
      pictures.push_back(entry.unstored_pictures);
    }
    written = store_->replace_all(all, pictures);
  } else {
    written = change(*store_);
  }
  if (written) {
    for (Entry& entry : entries_) entry.unstored_pictures.clear();
    const bool recovered = store_behind_;
    store_behind_ = false;
    if (recovered && on_store_fault_) on_store_fault_({});
    return;
  }
  store_behind_ = true;
  if (on_store_fault_) on_store_fault_(store_->fault());
}

RecordId RecordsModel::add(IdCardRecord record, std::vector<RecordPicture> pictures) {
  record.seq_no = std::to_string(entries_.size() + 1);
  const RecordId id = next_id_++;
  const int position = size();
  notify([position](RecordsObserver& o) { o.before_insert(position); });
  entries_.push_back(Entry{id, std::move(record), true, std::move(pictures)});
  notify([position](RecordsObserver& o) { o.inserted(position); });
  const Entry& entry = entries_.back();
  write([&](RecordsStore& store) { return store.put(stored(entry), entry.unstored_pictures); });
  return id;
}

bool RecordsModel::update(RecordId id, const std::function<void(IdCardRecord&)>& change,
                          std::vector<RecordPicture> new_pictures) {
  const int position = position_of(id);
  if (position < 0) return false;
  Entry& entry = entries_[static_cast<std::size_t>(position)];
  const IdCardRecord before = entry.record;
  change(entry.record);
  entry.record.seq_no = before.seq_no;
  forget_figures_of_typed_values(before, entry.record);
  entry.unexported = true;
  for (RecordPicture& picture : new_pictures) entry.unstored_pictures.push_back(std::move(picture));
  notify([position](RecordsObserver& o) { o.changed(position); });
  write([&](RecordsStore& store) { return store.put(stored(entry), entry.unstored_pictures); });
  return true;
}

bool RecordsModel::remove(RecordId id) {
  const int position = position_of(id);
  if (position < 0) return false;
  notify([position](RecordsObserver& o) { o.before_remove(position); });
  entries_.erase(entries_.begin() + position);
  notify([position](RecordsObserver& o) { o.removed(position); });
  write([id](RecordsStore& store) { return store.remove(id); });
  return true;
}

void RecordsModel::clear() {
  notify([](RecordsObserver& o) { o.before_reset(); });
  entries_.clear();
  notify([](RecordsObserver& o) { o.reset(); });
  write([](RecordsStore& store) { return store.remove_all(); });
}

void RecordsModel::remove_unexported() {
  notify([](RecordsObserver& o) { o.before_reset(); });
  std::erase_if(entries_, [](const Entry& e) { return e.unexported; });
  notify([](RecordsObserver& o) { o.reset(); });
  // One change, one transaction: the store keeps exactly what is left.
  write([this](RecordsStore& store) {
    std::vector<StoredRecord> kept;
    for (const Entry& entry : entries_) kept.push_back(stored(entry));
    return store.replace_all(kept, std::vector<std::vector<RecordPicture>>(kept.size()));
  });
}

const IdCardRecord* RecordsModel::find(RecordId id) const {
  const int position = position_of(id);
  return position < 0 ? nullptr : &entries_[static_cast<std::size_t>(position)].record;
}

int RecordsModel::position_of(RecordId id) const {
  const auto found =
      std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
  return found == entries_.end() ? -1 : static_cast<int>(found - entries_.begin());
}

std::optional<RecordId> RecordsModel::id_at(int position) const {
  if (position < 0 || position >= size()) return std::nullopt;
  return entries_[static_cast<std::size_t>(position)].id;
}

const IdCardRecord* RecordsModel::at(int position) const {
  if (position < 0 || position >= size()) return nullptr;
  return &entries_[static_cast<std::size_t>(position)].record;
}

std::vector<IdCardRecord> RecordsModel::records() const {
  std::vector<IdCardRecord> records;
  records.reserve(entries_.size());
  for (const Entry& entry : entries_) records.push_back(entry.record);
  return records;
}

std::vector<RecordPicture> RecordsModel::pictures(RecordId id) const {
  const int position = position_of(id);
  if (position < 0) return {};
  const Entry& entry = entries_[static_cast<std::size_t>(position)];
  std::vector<RecordPicture> all;
  if (store_) all = store_->pictures(id);
  all.insert(all.end(), entry.unstored_pictures.begin(), entry.unstored_pictures.end());
  return all;
}

bool RecordsModel::has_unexported() const { return unexported_count() > 0; }

int RecordsModel::unexported_count() const {
  return static_cast<int>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.unexported; }));
}

void RecordsModel::mark_all_exported() {
  for (Entry& entry : entries_) entry.unexported = false;
  write([](RecordsStore& store) { return store.mark_all_exported(); });
}

void RecordsModel::add_observer(RecordsObserver* observer) { observers_.push_back(observer); }

void RecordsModel::remove_observer(RecordsObserver* observer) { std::erase(observers_, observer); }

}  // namespace shell
