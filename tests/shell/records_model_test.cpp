#include "shell/records_model.h"

#include <gtest/gtest.h>

namespace {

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
  EXPECT_EQ(model.position_of(second), 0);
  EXPECT_EQ(model.find(third)->name, "C");
  EXPECT_EQ(model.find(first), nullptr);
  EXPECT_FALSE(model.remove(first));
  EXPECT_FALSE(model.update(first, [](shell::IdCardRecord& r) { r.name = "X"; }));

  const shell::RecordId fourth = model.add(named("D"));
  EXPECT_NE(fourth, first) << "an id is never reused";
  EXPECT_EQ(model.find(fourth)->seq_no, "3");
  EXPECT_EQ(model.find(third)->seq_no, "3");
  EXPECT_EQ(model.id_at(2), fourth);
  EXPECT_EQ(model.id_at(3), std::nullopt);
  EXPECT_EQ(model.id_at(-1), std::nullopt);

  EXPECT_TRUE(model.update(second, [](shell::IdCardRecord& r) {
    r.name = "B2";
    r.seq_no = "99";
  }));
  EXPECT_EQ(model.find(second)->name, "B2");
  EXPECT_EQ(model.find(second)->seq_no, "2") << "the sequence text is never rewritten";
}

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

}  // namespace
