/*
 * Wraps the default SQLite VFS in a copy whose xOpen puts a FailingFile header in front of the
 * default VFS's own file object, in one allocation. Every file method forwards to that inner file.
 * The only exception is xWrite, which returns SQLITE_FULL while writes_fail is set, so reads,
 * syncs and truncates keep working. The copy is registered once, without becoming the default, and
 * tests select it by name.
 */
#pragma once

// A SQLite VFS over the default one whose writes fail as on a full disk while
// `writes_fail` is set: the stand-in for a small file system where the test
// machine cannot mount one.

#include <sqlite3.h>

#include <atomic>

namespace store_test {

// Read on every write call, so flipping it affects files that are already open.
inline std::atomic<bool> writes_fail{false};

// base must stay the first member: SQLite passes the address of base, and the casts to FailingFile
// rely on it being the same address.
struct FailingFile {
  sqlite3_file base;
  sqlite3_file* real;  // the default VFS's file, allocated just after this
};

// A null name makes sqlite3_vfs_find return the default VFS.
inline sqlite3_vfs* real_vfs() { return sqlite3_vfs_find(nullptr); }
inline sqlite3_file* real_of(sqlite3_file* file) {
  return reinterpret_cast<FailingFile*>(file)->real;
}

inline int failing_close(sqlite3_file* f) { return real_of(f)->pMethods->xClose(real_of(f)); }
inline int failing_read(sqlite3_file* f, void* b, int n, sqlite3_int64 at) {
  return real_of(f)->pMethods->xRead(real_of(f), b, n, at);
}
inline int failing_write(sqlite3_file* f, const void* b, int n, sqlite3_int64 at) {
  if (writes_fail) return SQLITE_FULL;
  return real_of(f)->pMethods->xWrite(real_of(f), b, n, at);
}
inline int failing_truncate(sqlite3_file* f, sqlite3_int64 size) {
  return real_of(f)->pMethods->xTruncate(real_of(f), size);
}
inline int failing_sync(sqlite3_file* f, int flags) {
  return real_of(f)->pMethods->xSync(real_of(f), flags);
}
inline int failing_size(sqlite3_file* f, sqlite3_int64* size) {
  return real_of(f)->pMethods->xFileSize(real_of(f), size);
}
inline int failing_lock(sqlite3_file* f, int level) {
  return real_of(f)->pMethods->xLock(real_of(f), level);
}
inline int failing_unlock(sqlite3_file* f, int level) {
  return real_of(f)->pMethods->xUnlock(real_of(f), level);
}
inline int failing_check_lock(sqlite3_file* f, int* out) {
  return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
}
inline int failing_control(sqlite3_file* f, int op, void* arg) {
  return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
inline int failing_sector(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
inline int failing_characteristics(sqlite3_file* f) {
  return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f));
}
// The shared-memory methods are forwarded too, since a database in WAL mode calls them.
inline int failing_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return real_of(f)->pMethods->xShmMap(real_of(f), page, size, extend, out);
}
inline int failing_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
inline void failing_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
inline int failing_shm_unmap(sqlite3_file* f, int remove) {
  return real_of(f)->pMethods->xShmUnmap(real_of(f), remove);
}

// Version 2 of the method table includes the shared-memory calls; the two version-3 memory-map
// entries are left null.
inline const sqlite3_io_methods kFailingMethods = {
    2,
    failing_close,
    failing_read,
    failing_write,
    failing_truncate,
    failing_sync,
    failing_size,
    failing_lock,
    failing_unlock,
    failing_check_lock,
    failing_control,
    failing_sector,
    failing_characteristics,
    failing_shm_map,
    failing_shm_lock,
    failing_shm_barrier,
    failing_shm_unmap,
    nullptr,
    nullptr,
};

inline int failing_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags,
                        int* out_flags) {
  auto* wrapper = reinterpret_cast<FailingFile*>(file);
  // szOsFile reserves room for the header plus the default file, so the inner file starts right
  // after the header.
  wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
  const int code = real_vfs()->xOpen(real_vfs(), name, wrapper->real, flags, out_flags);
  // pMethods stays null when the inner open fails, so SQLite will not call xClose on a file that
  // was never opened.
  wrapper->base.pMethods = code == SQLITE_OK ? &kFailingMethods : nullptr;
  return code;
}

// Registers the VFS as "failing" (once) and returns its name.
inline const char* failing_vfs() {
  static sqlite3_vfs vfs = [] {
    // Starts from a full copy of the default VFS, so its other methods and app data stay as they
    // are.
    sqlite3_vfs made = *real_vfs();
    made.szOsFile = static_cast<int>(sizeof(FailingFile)) + real_vfs()->szOsFile;
    made.zName = "failing";
    made.pNext = nullptr;
    made.xOpen = failing_open;
    return made;
  }();
  // The static runs registration once. The 0 leaves the default VFS as default, and a failed
  // registration yields nullptr.
  static const bool registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
  return registered ? "failing" : nullptr;
}

}  // namespace store_test
