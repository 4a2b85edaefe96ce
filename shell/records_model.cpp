#include "shell/records_model.h"

#include <algorithm>

namespace shell {

RecordId RecordsModel::add(IdCardRecord record) {
  record.seq_no = std::to_string(entries_.size() + 1);
  const RecordId id = next_id_++;
  entries_.push_back(Entry{id, std::move(record), true});
  return id;
}

bool RecordsModel::update(RecordId id, const std::function<void(IdCardRecord&)>& change) {
  const int position = position_of(id);
  if (position < 0) return false;
  Entry& entry = entries_[static_cast<std::size_t>(position)];
  const std::string seq_no = entry.record.seq_no;
  change(entry.record);
  entry.record.seq_no = seq_no;
  entry.unexported = true;
  return true;
}

bool RecordsModel::remove(RecordId id) {
  const int position = position_of(id);
  if (position < 0) return false;
  entries_.erase(entries_.begin() + position);
  return true;
}

void RecordsModel::clear() { entries_.clear(); }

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

std::vector<IdCardRecord> RecordsModel::records() const {
  std::vector<IdCardRecord> records;
  records.reserve(entries_.size());
  for (const Entry& entry : entries_) records.push_back(entry.record);
  return records;
}

bool RecordsModel::has_unexported() const {
  return std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.unexported; });
}

void RecordsModel::mark_all_exported() {
  for (Entry& entry : entries_) entry.unexported = false;
}

}  // namespace shell
