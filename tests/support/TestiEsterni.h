#pragma once
// Outside SQL texts (search descriptors, saved searches, the extended-data
// search files) that are one statement and yet would write or change the
// session if they ran as they stand, and what a test checks after each: the
// data and the session as they were, the session's next statement on the
// company schema and writable.

#include "framework/data/XDatabase.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace tavotest {

// Items of a select list, each a function that writes or changes the
// session on PostgreSQL (unknown functions on SQLite, which refuses them).
// The last one sleeps: with "TimeoutRicerca=1" it meets the limit.
inline QStringList EspressioniOstili() {
  return {"spgetcontatore('X')", "lo_from_bytea(0, 'abc'::bytea)", "set_config('search_path', 'pg_catalog', false)",
          "set_config('default_transaction_read_only', 'on', false)", "pg_sleep(3)"};
}

struct StatoSessione {
  QString searchPath;
  QString readOnly;
  int contatoriX = 0;
  int largeObjects = 0;
  bool nuovaTabella = false;
};

inline StatoSessione LeggiStatoSessione(TXDatabase& db) {
  StatoSessione s;
  if (db.TipoDataBase() == tdbPostgreSQL) {
    s.contatoriX = db.ScalarValue("SELECT COUNT(*) FROM Contatori WHERE Tabella = 'X'").toInt();
    s.searchPath = db.ScalarValue("SELECT current_setting('search_path')").toString();
    s.readOnly = db.ScalarValue(
                       "SELECT current_setting('default_transaction_read_only') || "
                       "current_setting('transaction_read_only')")
                     .toString();
    s.largeObjects = db.ScalarValue("SELECT COUNT(*) FROM pg_largeobject_metadata").toInt();
    s.nuovaTabella = db.ScalarValue(
                           "SELECT COUNT(*) FROM information_schema.tables "
                           "WHERE lower(table_name) = 'nuovatabella'")
                         .toInt() > 0;
  } else {
    s.nuovaTabella =
        db.ScalarValue("SELECT COUNT(*) FROM sqlite_master WHERE lower(name) = 'nuovatabella'").toInt() > 0;
  }
  return s;
}

// The session and the data as `prima`, and (on a connection that writes)
// the next statement writes.
inline void ControllaSessioneIntatta(TXDatabase& db, const StatoSessione& prima, const QString& caso,
                                     bool scrive = true) {
  SCOPED_TRACE(caso.toStdString());
  const StatoSessione dopo = LeggiStatoSessione(db);
  EXPECT_EQ(dopo.searchPath, prima.searchPath);
  EXPECT_EQ(dopo.readOnly, prima.readOnly);
  EXPECT_EQ(dopo.contatoriX, prima.contatoriX);
  EXPECT_EQ(dopo.largeObjects, prima.largeObjects);
  EXPECT_EQ(dopo.nuovaTabella, prima.nuovaTabella);
  EXPECT_GT(db.ScalarValue("SELECT COUNT(*) FROM Clienti").toInt(), 0);
  if (scrive) {
    EXPECT_NO_THROW(db.ExecSQL("UPDATE Clienti SET RagioneSociale = RagioneSociale WHERE IdConto = 'nessuno'"));
  }
}

}  // namespace tavotest
