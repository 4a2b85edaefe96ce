#pragma once

// A records store in memory whose contents the test keeps a handle on, and
// which can be told to fail every write as a full disk would.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/records_store.h"

namespace shell_test {

struct FakeStoreState {
  std::map<shell::RecordId, shell::StoredRecord> records;
  std::map<shell::RecordId, std::vector<shell::RecordPicture>> pictures;
  bool failing = false;
  int writes = 0;  // calls that changed something
};

class FakeRecordsStore final : public shell::RecordsStore {
 public:
  explicit FakeRecordsStore(std::shared_ptr<FakeStoreState> state) : state_(std::move(state)) {}

  bool put(const shell::StoredRecord& record,
           const std::vector<shell::RecordPicture>& new_pictures) override {
    if (!writable()) return false;
    state_->records[record.id] = record;
    auto& kept = state_->pictures[record.id];
    kept.insert(kept.end(), new_pictures.begin(), new_pictures.end());
    return true;
  }
  bool remove(shell::RecordId id) override {
    if (!writable()) return false;
    state_->records.erase(id);
    state_->pictures.erase(id);
    return true;
  }
  bool remove_all() override {
    if (!writable()) return false;
    state_->records.clear();
    state_->pictures.clear();
    return true;
  }
  bool mark_all_exported() override {
    if (!writable()) return false;
    for (auto& [id, record] : state_->records) record.unexported = false;
    return true;
  }
  bool replace_all(const std::vector<shell::StoredRecord>& records,
                   const std::vector<std::vector<shell::RecordPicture>>& pictures) override {
    if (!writable()) return false;
    std::map<shell::RecordId, shell::StoredRecord> now;
    std::map<shell::RecordId, std::vector<shell::RecordPicture>> now_pictures;
    for (std::size_t i = 0; i < records.size(); ++i) {
      now[records[i].id] = records[i];
      now_pictures[records[i].id] = state_->pictures[records[i].id];
      if (i < pictures.size())
        now_pictures[records[i].id].insert(now_pictures[records[i].id].end(), pictures[i].begin(),
                                           pictures[i].end());
    }
    state_->records = std::move(now);
    state_->pictures = std::move(now_pictures);
    return true;
  }
  std::vector<shell::RecordPicture> pictures(shell::RecordId id) override {
    const auto found = state_->pictures.find(id);
    return found == state_->pictures.end() ? std::vector<shell::RecordPicture>{} : found->second;
  }
  std::string fault() const override { return state_->failing ? "磁盘空间已满" : ""; }

 private:
  bool writable() {
    if (state_->failing) return false;
    ++state_->writes;
    return true;
  }
  std::shared_ptr<FakeStoreState> state_;
};

}  // namespace shell_test
