#pragma once
// One statement that adds to a row of running totals, or inserts the row when
// its key has none, so that two sessions adding to one key both count, as the
// server of a connection kind wants it.
//
// Every column is bound by its own name (":Col"): the key columns, the added
// columns (inserted as they are, else added to the stored value), the columns
// written only when the row is inserted, and the computed columns, inserted
// from their bound value and otherwise set from an expression in which
// "{Col}" stands for the new value of an added column.
// PostgreSQL and SQLite (the local work database too): INSERT ... ON CONFLICT (key) DO UPDATE (the key must
// be the table's primary or a unique key); SQL Server: MERGE with HOLDLOCK,
// which keeps the key range locked between its test and its write.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "framework/data/XDatabaseTypes.h"

struct XSommaInRiga {
  QString tabella;
  QStringList chiave;
  QStringList somme;
  QStringList soloNuova;
  QList<QPair<QString, QString>> calcolate;
};

QString SqlSommaInRiga(TTipoDataBase kind, const XSommaInRiga& riga);
// The additive UPDATE of an existing row only (no row: nothing changes), with
// the same bound names.
QString SqlSommaInRigaEsistente(const XSommaInRiga& riga);
