/*
 * Tests store::open_records_store on real SQLite files below a fresh temporary folder per test.
 * Each test opens the store at folder_ and works through the returned store. It then reopens,
 * reads raw file bytes, checks permissions or lists the folder to see what reached the disk.
 * OpenedStore bundles the store (null when none could be had), the restored records and a note for
 * the user. The full-disk test runs the store under a shell::RecordsModel to check that writes
 * lost during the fault are made up later.
 */
#include "store/records_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>

#include "shell/records_model.h"
#include "tests/store/failing_vfs.h"
#include "tests/support/permissions_apply_to_root.h"

namespace {

namespace fs = std::filesystem;
using shell::PictureSide;
using shell::RecordPicture;
using shell::StoredRecord;

// Reads the file raw and whole, so a search sees every byte it holds, not only live rows.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps only the permission bits and returns 0 when stat fails, so a missing file also fails a
// mode check.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The sequence text is the id in decimal, and records are unexported unless told otherwise.
StoredRecord record(shell::RecordId id, const std::string& name, bool unexported = true) {
  StoredRecord kept;
  kept.id = id;
  kept.record.seq_no = std::to_string(id);
  kept.record.name = name;
  kept.record.address = "某省某市某路1号";
  kept.record.id_number = "11010119900101123X";
  kept.unexported = unexported;
  return kept;
}

class RecordsDatabase : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "yanming-store-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, which is why it gets the string's writable buffer.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    folder_ = root_ / "data" / "yanming";
  }
  void TearDown() override {
    std::error_code ignored;
    // Owner access is restored first because a test may leave folder_ unwritable, which would stop
    // remove_all. Teardown ignores errors.
    fs::permissions(folder_, fs::perms::owner_all, ignored);
    fs::remove_all(root_, ignored);
  }
  store::OpenedStore open(const store::OpenOptions& options = {}) {
    return store::open_records_store(folder_.string(), options);
  }
  fs::path root_;
  fs::path folder_;
};

// Everything the table shows comes back byte for byte, in its order, with the
// pictures; the files are the clerk's alone.
TEST_F(RecordsDatabase, KeepsRecordsMarksAndPicturesAcrossOpenings) {
  // A name character outside GBK (four GB18030 bytes), a NUL, an odd byte.
  const std::string rare_name =
      std::string("\x95\x32\x82\x36", 4) + "张" + std::string("\0\xff", 2);
  // The explicit length 12 keeps the embedded NUL and the bytes after it, which a plain literal
  // would cut off.
  const RecordPicture front{PictureSide::front, std::string("\xff\xd8jpeg\0bytes", 12), ""};
  const RecordPicture back{PictureSide::back, "back", R"({"签发机关":[1,2,3,4]})"};
  {
    store::OpenedStore opened = open();
    ASSERT_NE(opened.store, nullptr) << opened.note;
    EXPECT_EQ(opened.note, "");
    EXPECT_TRUE(opened.records.empty());
    shell::RecordsStore& kept = *opened.store;
    // Records are put as 5, 2, 9, and the reopened list below comes back ordered by id: 2, 5, 9.
    ASSERT_TRUE(kept.put(record(5, rare_name), {front}));
    ASSERT_TRUE(kept.put(record(2, "甲"), {}));
    StoredRecord front_alone = record(9, "乙");
    front_alone.record.no_back_in_batch = true;  // marked 缺少国徽面 until a back comes
    ASSERT_TRUE(kept.put(front_alone, {}));
    // Marks all three exported. Putting 5 again afterwards with unexported true marks it alone,
    // which the reopen checks.
    ASSERT_TRUE(kept.mark_all_exported());
    StoredRecord completed = record(5, rare_name);
    completed.record.issuing_authority = "某市公安局";
    // Putting an existing id replaces its fields and adds the back picture after the stored front
    // one, as pictures(5) shows after reopening.
    ASSERT_TRUE(kept.put(completed, {back}));
    EXPECT_EQ(mode_of(folder_), 0700u);
    // The -wal and -shm files exist in WAL mode, and each must be readable by its owner alone,
    // like the folder.
    for (const char* name : {"records.db", "records.db-wal", "records.db-shm"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(mode_of(folder_ / name), 0600u);
    }
  }
  store::OpenedStore reopened = open();
  ASSERT_NE(reopened.store, nullptr) << reopened.note;
  ASSERT_EQ(reopened.records.size(), 3u);
  EXPECT_EQ(reopened.records[0].id, 2u);
  EXPECT_EQ(reopened.records[1].id, 5u);
  EXPECT_EQ(reopened.records[2].id, 9u);
  EXPECT_EQ(reopened.records[1].record.name, rare_name);
  EXPECT_EQ(reopened.records[1].record.issuing_authority, "某市公安局");
  EXPECT_EQ(reopened.records[1].record.seq_no, "5");
  EXPECT_TRUE(reopened.records[1].unexported);
  EXPECT_FALSE(reopened.records[0].unexported);
  EXPECT_TRUE(reopened.records[2].record.no_back_in_batch);
  EXPECT_FALSE(reopened.records[1].record.no_back_in_batch);
  EXPECT_EQ(reopened.store->pictures(5), (std::vector<RecordPicture>{front, back}));
  EXPECT_TRUE(reopened.store->pictures(2).empty());
}

// Stores written by earlier versions, before the batch's missing-back flag
// (1) and before the reading probabilities (1 and 2) were kept, open with
// their records and pictures, and keep both from then on.
TEST_F(RecordsDatabase, AnEarlierStoreOpensWithItsRecordsAndKeepsWhatItLacked) {
  // Version 1 lacks no_back_in_batch, and version 2 has it with default 0; neither keeps reading
  // probabilities. Both hold record 4 as unexported, flagged only in version 2.
  const struct {
    int version;
    const char* records_table;
  } earlier_versions[] = {
      {1,
       "CREATE TABLE records(id INTEGER PRIMARY KEY, seq_no BLOB NOT NULL,"
       " name BLOB NOT NULL, sex BLOB NOT NULL, ethnicity BLOB NOT NULL,"
       " birth_date BLOB NOT NULL, address BLOB NOT NULL, id_number BLOB NOT NULL,"
       " issuing_authority BLOB NOT NULL, issue_date BLOB NOT NULL,"
       " expiry_date BLOB NOT NULL, unexported INTEGER NOT NULL);"
       "INSERT INTO records VALUES(4, '1', 'old', '', '', '', '', '', '', '', '', 1);"},
      {2,
       "CREATE TABLE records(id INTEGER PRIMARY KEY, seq_no BLOB NOT NULL,"
       " name BLOB NOT NULL, sex BLOB NOT NULL, ethnicity BLOB NOT NULL,"
       " birth_date BLOB NOT NULL, address BLOB NOT NULL, id_number BLOB NOT NULL,"
       " issuing_authority BLOB NOT NULL, issue_date BLOB NOT NULL,"
       " expiry_date BLOB NOT NULL, unexported INTEGER NOT NULL,"
       " no_back_in_batch INTEGER NOT NULL DEFAULT 0);"
       "INSERT INTO records VALUES(4, '1', 'old', '', '', '', '', '', '', '', '', 1, 1);"},
  };
  for (const auto& earlier_version : earlier_versions) {
    SCOPED_TRACE("user_version " + std::to_string(earlier_version.version));
    // Each version starts from an empty folder, so the store finds exactly that version's file.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    {
      sqlite3* raw = nullptr;
      ASSERT_EQ(sqlite3_open((folder_ / "records.db").c_str(), &raw), SQLITE_OK);
      // The unique_ptr closes the connection at the end of the block, before the store opens the
      // file.
      std::unique_ptr<sqlite3, decltype(&sqlite3_close)> earlier(raw, sqlite3_close);
      // The pictures table and record 4's front picture are the same in both versions.
      // user_version comes last, taken from the entry.
      const std::string schema =
          std::string("PRAGMA journal_mode = WAL;") + earlier_version.records_table +
          "CREATE TABLE pictures(record_id INTEGER NOT NULL, position INTEGER NOT NULL,"
          " side TEXT NOT NULL, bytes BLOB NOT NULL, field_boxes TEXT NOT NULL,"
          " UNIQUE(record_id, position));"
          "INSERT INTO pictures VALUES(4, 0, 'front', 'jpeg', '');"
          "PRAGMA user_version = " +
          std::to_string(earlier_version.version) + ";";
      ASSERT_EQ(sqlite3_exec(earlier.get(), schema.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    {
      store::OpenedStore opened = open();
      ASSERT_NE(opened.store, nullptr) << opened.note;
      ASSERT_EQ(opened.records.size(), 1u);
      EXPECT_EQ(opened.records[0].id, 4u);
      // Version 1 has no column for the flag, so it comes back false; version 2 keeps its stored
      // 1.
      EXPECT_EQ(opened.records[0].record.no_back_in_batch, earlier_version.version == 2);
      EXPECT_EQ(opened.records[0].record.lowest_probability, shell::FieldProbabilities{});
      StoredRecord flagged = record(7, "new");
      flagged.record.no_back_in_batch = true;
      flagged.record.lowest_probability.name = 0.0;
      flagged.record.lowest_probability.address = 0.625;
      flagged.record.lowest_probability.expiry_date = 1.0;
      // A new record with figures and the upgraded record with a new figure are both written. The
      // reopen then checks that both were kept.
      ASSERT_TRUE(opened.store->put(flagged, {}));
      StoredRecord old = opened.records[0];
      old.record.lowest_probability.sex = 0.5;
      ASSERT_TRUE(opened.store->put(old, {}));
    }
    store::OpenedStore reopened = open();
    ASSERT_NE(reopened.store, nullptr) << reopened.note;
    ASSERT_EQ(reopened.records.size(), 2u);
    EXPECT_EQ(reopened.records[0].record.name, "old");
    EXPECT_EQ(reopened.records[0].record.lowest_probability.sex, 0.5);
    EXPECT_EQ(reopened.store->pictures(4),
              (std::vector<RecordPicture>{{PictureSide::front, "jpeg", ""}}));
    EXPECT_TRUE(reopened.records[1].record.no_back_in_batch);
    const shell::FieldProbabilities& figures = reopened.records[1].record.lowest_probability;
    EXPECT_EQ(figures.name, 0.0) << "0, an unread glyph, is a figure, not none";
    EXPECT_EQ(figures.address, 0.625);
    EXPECT_EQ(figures.expiry_date, 1.0);
    EXPECT_EQ(figures.sex, std::nullopt);
  }
}

// A deleted record's text and picture are gone from every file of the store,
// not just unlinked from its pages.
TEST_F(RecordsDatabase, DeletedRecordsLeaveNoTraceOnDisk) {
  const std::string secret_name = "欧阳秘密";
  // The 30000 filler bytes make the picture span several database pages; the search looks only for
  // its start.
  const std::string secret_picture = "PICTURE-" + std::string(30000, 'Q') + "-END";
  // The same check runs after removing one record and after removing all.
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all ? "清空表格" : "one record deleted");
    store::OpenedStore opened = open();
    ASSERT_NE(opened.store, nullptr);
    ASSERT_TRUE(opened.store->put(record(1, "留下"), {}));
    ASSERT_TRUE(
        opened.store->put(record(2, secret_name), {{PictureSide::front, secret_picture, ""}}));
    ASSERT_TRUE(all ? opened.store->remove_all() : opened.store->remove(2));
    // Only the database and its WAL are scanned, not the -shm file.
    for (const char* name : {"records.db", "records.db-wal"}) {
      SCOPED_TRACE(name);
      const std::string bytes = file_bytes(folder_ / name);
      EXPECT_EQ(bytes.find(secret_name), std::string::npos);
      EXPECT_EQ(bytes.find("PICTURE-QQQQ"), std::string::npos);
    }
    EXPECT_TRUE(opened.store->pictures(2).empty());
    // Empties the store, so the next pass begins with the same two puts into an empty table.
    ASSERT_TRUE(opened.store->remove_all());
  }
}

// A damaged file is moved aside under a time-stamped name, never replaced,
// and the program starts with an empty store that works.
TEST_F(RecordsDatabase, ADamagedFileIsMovedAsideAndNeverOverwritten) {
  fs::create_directories(folder_);
  const std::string first_damage = "this is no database " + std::string(5000, 'x');
  const std::string second_damage = "neither is this " + std::string(5000, 'y');
  std::vector<fs::path> moved;
  for (const std::string& damage : {first_damage, second_damage}) {
    // Overwrites records.db with non-database bytes. In the second pass this replaces the new
    // store written during the first.
    std::ofstream(folder_ / "records.db", std::ios::binary) << damage;
    store::OpenedStore opened = open();
    ASSERT_NE(opened.store, nullptr) << opened.note;
    EXPECT_TRUE(opened.records.empty());
    EXPECT_NE(opened.note.find("上次的记录文件已损坏，已另存为 "), std::string::npos)
        << opened.note;
    EXPECT_NE(opened.note.find("本次从空表格开始。"), std::string::npos);
    EXPECT_TRUE(opened.store->put(record(1, "新"), {}));
    // Closes the store before the folder is listed and the next pass overwrites the file.
    opened.store.reset();
    moved.clear();
    for (const auto& entry : fs::directory_iterator(folder_))
      if (entry.path().filename().string().starts_with("records.db.damaged-"))
        moved.push_back(entry.path());
    // Only the last pass's listing is used, and by then it holds both moved-aside files.
    std::sort(moved.begin(), moved.end());
  }
  // Both within the same second or not: two files, each as it was found.
  ASSERT_EQ(moved.size(), 2u);
  std::vector<std::string> kept{file_bytes(moved[0]), file_bytes(moved[1])};
  std::sort(kept.begin(), kept.end());
  // Compared bytewise, "neither…" sorts before "this…", so second_damage comes first.
  EXPECT_EQ(kept, (std::vector<std::string>{second_damage, first_damage}));
  // The one record is the one put in the second pass, into the store that replaced the damaged
  // file.
  EXPECT_EQ(open().records.size(), 1u) << "the new store keeps what it is given";
}

// A second running copy gets no store: it cannot corrupt the first's, which
// goes on working; once the first has ended, the store opens again.
TEST_F(RecordsDatabase, ASecondCopyGetsNoStoreWhileTheFirstRuns) {
  store::OpenedStore first = open();
  ASSERT_NE(first.store, nullptr);
  ASSERT_TRUE(first.store->put(record(1, "甲"), {}));
  store::OpenedStore second = open();
  EXPECT_EQ(second.store, nullptr);
  EXPECT_TRUE(second.records.empty());
  EXPECT_EQ(second.note,
            "雁鸣证读已经在运行，记录库由它使用。本窗口的记录不会保存到磁盘，请及时导出。");
  // The first copy keeps working after the refused opening; once it is closed, both its records
  // reopen.
  EXPECT_TRUE(first.store->put(record(2, "乙"), {}));
  first.store.reset();
  EXPECT_EQ(open().records.size(), 2u);
}

// A data folder this user may not write: the program starts in memory and
// says why.
TEST_F(RecordsDatabase, AFolderThatCannotBeWrittenStartsInMemory) {
  fs::create_directories(folder_);
  // Root and data stay traversable for others, while folder_ gets read and execute but no write
  // bit for anyone.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  fs::permissions(root_ / "data", fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                               fs::perms::others_exec);
  store::OpenedStore opened;
  // The open runs on its own thread inside a PermissionsApplyToRoot scope, which must report
  // in_effect. opened is read only after join.
  std::thread([&] {
    testsupport::PermissionsApplyToRoot as_a_user;
    ASSERT_TRUE(as_a_user.in_effect());
    opened = open();
  }).join();
  EXPECT_EQ(opened.store, nullptr);
  EXPECT_EQ(opened.note, "记录无法保存到磁盘：数据文件夹不可写。表格中的记录仍在，请尽快导出。");
}

// A small file system of its own, where the machine lets the test mount one.
class SmallFileSystem {
 public:
  // Mounts a tmpfs of the given size with mode 0700. mounted_ is false where mount is refused, and
  // only a successful mount is undone, with MNT_DETACH.
  SmallFileSystem(const fs::path& where, const char* size) : where_(where) {
    fs::create_directories(where);
    const std::string options = std::string("size=") + size + ",mode=0700";
    mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  fs::path where_;
  bool mounted_ = false;
};

// Fills what is left of the file system with one file.
void fill(const fs::path& filler) {
  // Appends 4096-byte blocks, flushing each, until a write or flush falls short; on the small file
  // system that means no space is left.
  std::FILE* file = std::fopen(filler.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  const std::string block(4096, 'f');
  while (std::fwrite(block.data(), 1, block.size(), file) == block.size() &&
         std::fflush(file) == 0) {
  }
  std::fclose(file);
}

// The disk fills up in the middle of a day: the records model on the real
// store says so once, keeps every record in memory, and once there is room
// again the next change writes the whole table, pictures and all.
TEST_F(RecordsDatabase, AFullDiskLosesNothingAndTheStoreCatchesUpWhenThereIsRoom) {
  // Runs twice: once on a 2m tmpfs filled by one file, once through the failing VFS and its flag.
  // The tmpfs pass is skipped where nothing can be mounted, and both passes take the same steps.
  for (const bool on_tmpfs : {true, false}) {
    SCOPED_TRACE(on_tmpfs ? "a full tmpfs" : "writes failing in the VFS");
    const fs::path mount_point = root_ / (on_tmpfs ? "small" : "vfs");
    std::optional<SmallFileSystem> small;
    if (on_tmpfs) small.emplace(mount_point, "2m");
    if (on_tmpfs && !small->mounted()) {
      std::cout << "no tmpfs can be mounted here; the VFS stand-in below covers it\n";
      continue;
    }
    fs::create_directories(mount_point);
    const std::string folder = (mount_point / "yanming").string();
    store::OpenOptions options;
    // Only the VFS pass opens the store through the failing VFS; the tmpfs pass uses the default.
    if (!on_tmpfs) options.vfs = store_test::failing_vfs();
    std::function<void()> disk_full = [&] {
      if (on_tmpfs) {
        fill(mount_point / "filler");
      } else {
        store_test::writes_fail = true;
      }
    };
    std::function<void()> room_again = [&] {
      if (on_tmpfs) {
        fs::remove(mount_point / "filler");
      } else {
        store_test::writes_fail = false;
      }
    };

    // Each picture is 150000 bytes, so each add needs far more room than a record's text.
    const RecordPicture picture{PictureSide::front, std::string(150000, 'p'), ""};
    std::vector<std::string> told;
    {
      store::OpenedStore opened = store::open_records_store(folder, options);
      ASSERT_NE(opened.store, nullptr) << opened.note;
      shell::RecordsModel model;
      model.on_store_fault([&told](const std::string& fault) { told.push_back(fault); });
      model.attach_store(std::move(opened.store), {});
      // Only the IdCardRecord part of record() is used, because the model hands out its own id.
      // This add is written before the disk fills.
      const shell::RecordId first = model.add(record(0, "甲").record, {picture});
      disk_full();
      const shell::RecordId second = model.add(record(0, "乙").record, {picture});
      const shell::RecordId third = model.add(record(0, "丙").record, {picture});
      // One fault per failed add makes two entries.
      EXPECT_EQ(told, std::vector<std::string>(2, "磁盘空间已满"));
      EXPECT_EQ(model.size(), 3);
      EXPECT_EQ(model.pictures(second), std::vector<RecordPicture>{picture});
      room_again();
      // The first change once there is room brings the store up to date, including second's and
      // third's pictures, and reports the empty text.
      model.update(first, [](shell::IdCardRecord& r) { r.issuing_authority = "某市公安局"; });
      EXPECT_EQ(told, (std::vector<std::string>{"磁盘空间已满", "磁盘空间已满", ""}));
      EXPECT_TRUE(model.all_stored());
      EXPECT_EQ(model.pictures(third), std::vector<RecordPicture>{picture});
    }
    // Reopened without the model: three records in id order, the first carrying the correction
    // made after the fault.
    store::OpenedStore reopened = store::open_records_store(folder, options);
    ASSERT_EQ(reopened.records.size(), 3u);
    EXPECT_EQ(reopened.records[0].record.issuing_authority, "某市公安局");
    EXPECT_EQ(reopened.records[2].record.name, "丙");
    EXPECT_EQ(reopened.store->pictures(reopened.records[2].id),
              std::vector<RecordPicture>{picture});
  }
}

}  // namespace
