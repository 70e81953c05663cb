#pragma once

namespace tavotest {

// Makes the SQLite databases of this test process skip their flushes to the
// disk (the default file layer, wrapped, answers every sync at once). Called
// once by the test main before any connection.
void InstallNoSyncSqlite();

}  // namespace tavotest
