/*
 * Checks shell::RecordsModel alone and with a FakeRecordsStore attached. The fake and the test
 * share one FakeStoreState through a shared_ptr. So after attach_store takes ownership of the
 * fake, the test can still read what was written, count writes and switch failing on or off. Store
 * tests change the model and then compare the whole shared state with it through
 * expect_store_holds_model. Fault tests also collect the texts passed to the on_store_fault
 * callback.
 */
#include "shell/records_model.h"

#include <gtest/gtest.h>

#include "tests/shell/fake_records_store.h"

namespace {

using shell::PictureSide;
using shell::RecordPicture;
using shell_test::FakeRecordsStore;
using shell_test::FakeStoreState;

// Builds a record with only the name set, so each test states just the fields it needs.
shell::IdCardRecord named(const std::string& name) {
  shell::IdCardRecord record;
  record.name = name;
  return record;
}

// Ids stay valid whatever happens to other records, and name nothing once
// their record is gone; sequence texts follow the position at adding time.
TEST(RecordsModel, IdsOutliveOtherRecordsChanges) {
  shell::RecordsModel model;
  const shell::RecordId first = model.add(named("A"));
  const shell::RecordId second = model.add(named("B"));
  const shell::RecordId third = model.add(named("C"));
  EXPECT_TRUE(model.remove(first));
  // After first is removed, second moves up to position 0 under the same id.
  EXPECT_EQ(model.position_of(second), 0);
  EXPECT_EQ(model.find(third)->name, "C");
  EXPECT_EQ(model.find(first), nullptr);
  EXPECT_FALSE(model.remove(first));
  EXPECT_FALSE(model.update(first, [](shell::IdCardRecord& r) { r.name = "X"; }));

  // Fourth is added while two rows (B, C) remain, so it is third in the table and gets "3". Third
  // got the same text when it was added after A and B.
  const shell::RecordId fourth = model.add(named("D"));
  EXPECT_NE(fourth, first) << "an id is never reused";
  EXPECT_EQ(model.find(fourth)->seq_no, "3");
  EXPECT_EQ(model.find(third)->seq_no, "3");
  // The rows are now B, C, D, so position 2 holds fourth. Position 3 is past the end and -1 is
  // before the start, and both give nullopt.
  EXPECT_EQ(model.id_at(2), fourth);
  EXPECT_EQ(model.id_at(3), std::nullopt);
  EXPECT_EQ(model.id_at(-1), std::nullopt);

  // The callback writes seq_no as well as the name, yet only the name change is expected to stick.
  EXPECT_TRUE(model.update(second, [](shell::IdCardRecord& r) {
    r.name = "B2";
    r.seq_no = "99";
  }));
  EXPECT_EQ(model.find(second)->name, "B2");
  EXPECT_EQ(model.find(second)->seq_no, "2") << "the sequence text is never rewritten";
}

// A figure describes the text it was read with: a field retyped by hand
// loses it, an untouched field keeps it, and a new reading brings its own.
TEST(RecordsModel, ATypedValueDropsItsFigureAReadingKeepsIts) {
  shell::RecordsModel model;
  shell::IdCardRecord read = named("卢德");
  // 0.0 is set on purpose: it must count as a present figure, distinct from nullopt.
  read.lowest_probability.name = 0.0;
  read.lowest_probability.address = 0.6;
  const shell::RecordId id = model.add(read);

  // The name gets a different value and loses its figure. The address is assigned its own value
  // and keeps 0.6. So figures are expected to drop by comparing values before and after, not by
  // noticing a write.
  ASSERT_TRUE(model.update(id, [](shell::IdCardRecord& r) {
    r.name = "卢嬿德";
    r.address = r.address;  // written back unchanged, as a whole-record correction does
  }));
  EXPECT_EQ(model.find(id)->lowest_probability.name, std::nullopt);
  EXPECT_EQ(model.find(id)->lowest_probability.address, 0.6);

  // A callback that sets a value together with its figure keeps the figure it set.
  ASSERT_TRUE(model.update(id, [](shell::IdCardRecord& r) {
    r.issuing_authority = "某市公安局";
    r.lowest_probability.issuing_authority = 0.99;
  }));
  EXPECT_EQ(model.find(id)->lowest_probability.issuing_authority, 0.99);
}

// A new record is unexported, and mark_all_exported clears every mark. A later change marks the
// record again, and removing the only unexported record leaves none.
TEST(RecordsModel, UnexportedMarks) {
  shell::RecordsModel model;
  EXPECT_FALSE(model.has_unexported());
  const shell::RecordId id = model.add(named("A"));
  EXPECT_TRUE(model.has_unexported());
  model.mark_all_exported();
  EXPECT_FALSE(model.has_unexported());
  model.update(id, [](shell::IdCardRecord& r) { r.issuing_authority = "X"; });
  EXPECT_TRUE(model.has_unexported()) << "a change after the export is in no file";
  model.remove(id);
  EXPECT_FALSE(model.has_unexported());
}

// The store holds exactly what the model shows: same records in the same
// order, same marks, the pictures of each.
void expect_store_holds_model(const shell::RecordsModel& model, const FakeStoreState& state) {
  ASSERT_EQ(state.records.size(), static_cast<std::size_t>(model.size()));
  auto kept = state.records.begin();
  for (int position = 0; position < model.size(); ++position, ++kept) {
    const shell::RecordId id = *model.id_at(position);
    EXPECT_EQ(kept->first, id) << "table order is id order";
    EXPECT_EQ(kept->second.record, *model.find(id));
    const auto pictures = state.pictures.find(id);
    EXPECT_EQ(pictures == state.pictures.end() ? std::vector<RecordPicture>{} : pictures->second,
              model.pictures(id));
  }
}

shell::StoredRecord kept_record(shell::RecordId id, const std::string& seq_no,
                                const std::string& name, bool unexported) {
  shell::StoredRecord kept{id, named(name), unexported};
  kept.record.seq_no = seq_no;
  return kept;
}

const RecordPicture kFront{PictureSide::front, "front-jpeg", ""};
// The back picture carries a non-empty field-box text and the front an empty one, so both forms
// pass through the model and the fake.
const RecordPicture kBack{PictureSide::back, "back-jpeg", R"({"name":[1,2,3,4]})"};

TEST(RecordsModelWithStore, RestoredRecordsKeepTheirIdsAndEveryChangeIsStoredAtOnce) {
  auto state = std::make_shared<FakeStoreState>();
  state->records[3] = kept_record(3, "1", "A", false);
  state->records[9] = kept_record(9, "3", "B", true);
  shell::RecordsModel model;
  model.attach_store(std::make_unique<FakeRecordsStore>(state),
                     {state->records[3], state->records[9]});
  EXPECT_EQ(state->writes, 0) << "restoring writes nothing";
  // Restored ids are kept as given: 9 sits at position 1 with its stored sequence text "3", and
  // only record 9 counts as unexported.
  EXPECT_EQ(model.id_at(1), 9u);
  EXPECT_EQ(model.find(9)->seq_no, "3");
  EXPECT_EQ(model.unexported_count(), 1);

  // The largest restored id is 9, so this add gets 10. With two rows already present its sequence
  // text is "3", like record 9's.
  const shell::RecordId added = model.add(named("C"), {kFront});
  EXPECT_EQ(added, 10u) << "ids go on after the restored ones";
  EXPECT_EQ(model.find(added)->seq_no, "3");
  expect_store_holds_model(model, *state);
  EXPECT_TRUE(state->records[added].unexported);

  // The picture passed to update is appended after the existing front one, not put in its place.
  model.update(added, [](shell::IdCardRecord& r) { r.issuing_authority = "X"; }, {kBack});
  expect_store_holds_model(model, *state);
  EXPECT_EQ(model.pictures(added), (std::vector<RecordPicture>{kFront, kBack}));

  model.mark_all_exported();
  EXPECT_FALSE(state->records[added].unexported);
  model.update(9, [](shell::IdCardRecord& r) { r.name = "B2"; });
  EXPECT_TRUE(state->records[9].unexported) << "a correction after the export";

  model.remove(3);
  expect_store_holds_model(model, *state);
  EXPECT_EQ(state->pictures.count(3), 0u);

  // Record 3 is gone and the added record was exported, while 9 was marked again by its
  // correction. So only 9 is removed and one row remains.
  model.remove_unexported();
  EXPECT_EQ(model.size(), 1);
  expect_store_holds_model(model, *state);

  model.clear();
  EXPECT_TRUE(state->records.empty());
  EXPECT_TRUE(state->pictures.empty());
  EXPECT_TRUE(model.all_stored());
}

TEST(RecordsModelWithStore, AFailedWriteLosesNothingIsToldAndTheNextWriteCatchesUp) {
  auto state = std::make_shared<FakeStoreState>();
  shell::RecordsModel model;
  std::vector<std::string> told;
  model.on_store_fault([&told](const std::string& fault) { told.push_back(fault); });
  model.attach_store(std::make_unique<FakeRecordsStore>(state), {});

  // Each of the four changes below (two adds, a remove, another add) fails and reports the
  // full-disk text once. The model still keeps a and c.
  state->failing = true;
  const shell::RecordId a = model.add(named("A"), {kFront});
  const shell::RecordId b = model.add(named("B"));
  model.remove(b);
  const shell::RecordId c = model.add(named("C"));
  EXPECT_EQ(told, std::vector<std::string>(4, "磁盘空间已满"));
  EXPECT_FALSE(model.all_stored());
  EXPECT_EQ(model.size(), 2);
  EXPECT_EQ(model.pictures(a), std::vector<RecordPicture>{kFront}) << "kept in memory";
  // Catching up while the store still fails returns false and reports a fifth time.
  EXPECT_FALSE(model.catch_up_store());

  state->failing = false;
  // The first change once the store works brings it up to the whole table, including a's picture
  // whose own write failed. It reports an empty text as the sixth entry.
  model.update(c, [](shell::IdCardRecord& r) { r.name = "C2"; });
  EXPECT_EQ(told.size(), 6u) << "once more for the failed catch-up";
  EXPECT_EQ(told.back(), "");
  EXPECT_TRUE(model.all_stored());
  expect_store_holds_model(model, *state);
  EXPECT_EQ(state->pictures[a], std::vector<RecordPicture>{kFront});
}

// With no store attached, pictures accumulate in the model, and both all_stored and catch_up_store
// are false.
TEST(RecordsModelWithStore, WithoutAStoreThePicturesStayInMemory) {
  shell::RecordsModel model;
  const shell::RecordId id = model.add(named("A"), {kFront});
  model.update(id, [](shell::IdCardRecord&) {}, {kBack});
  EXPECT_EQ(model.pictures(id), (std::vector<RecordPicture>{kFront, kBack}));
  EXPECT_FALSE(model.all_stored());
  EXPECT_FALSE(model.catch_up_store());
}

}  // namespace
