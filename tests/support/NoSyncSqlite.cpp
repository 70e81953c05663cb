#include "support/NoSyncSqlite.h"

#include <map>
#include <mutex>
#include <sqlite3.h>

namespace tavotest {

namespace {

// A test's databases are thrown away with its process: a flush to the disk
// protects them from a power cut only, and with thousands of short cases
// each committing many times, those waits were a large share of the run.
// A killed process loses nothing either way (the written pages are the
// kernel's), so the kill cases still see what a real crash leaves.
sqlite3_vfs* base = nullptr;
sqlite3_vfs shim{};

std::mutex methodsMutex;
std::map<const sqlite3_io_methods*, sqlite3_io_methods>& copies() {
  static std::map<const sqlite3_io_methods*, sqlite3_io_methods> m;
  return m;
}

int noSync(sqlite3_file*, int) { return SQLITE_OK; }

int openFile(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  const int rc = base->xOpen(base, name, file, flags, outFlags);
  if (file->pMethods) {
    const std::lock_guard<std::mutex> lock(methodsMutex);
    auto [it, added] = copies().try_emplace(file->pMethods, *file->pMethods);
    if (added) it->second.xSync = noSync;
    file->pMethods = &it->second;
  }
  return rc;
}

int deleteFile(sqlite3_vfs*, const char* name, int) { return base->xDelete(base, name, 0); }

}  // namespace

void InstallNoSyncSqlite() {
  if (base) return;
  sqlite3_initialize();
  base = sqlite3_vfs_find(nullptr);
  if (!base) return;
  shim = *base;
  shim.pNext = nullptr;
  shim.zName = "tavo-test-nosync";
  shim.xOpen = openFile;
  shim.xDelete = deleteFile;
  sqlite3_vfs_register(&shim, 1);
}

}  // namespace tavotest
