#pragma once
// Numbering between sessions. A number is suggested from a protocol row
// (ProtDocumenti, ProtIva) and registered later: two sessions that read the
// row before either registers would take the same number. Inside an open
// transaction the numbering rules therefore lock the row before they read
// it, and the lock lasts until the caller commits or rolls back: a second
// session waits, then reads the number the first registered.
//
//  - PostgreSQL: SELECT ... FOR UPDATE of the row;
//  - SQL Server: SELECT ... WITH (UPDLOCK, ROWLOCK) of the row;
//  - SQLite: a write on the table, which takes the database's write lock.
//    SQLite waits for that lock only when the transaction has read nothing
//    yet (else it would deadlock and refuses at once): begin numbering
//    transactions with TXDatabase::StartWriteTransaction, or number first.
//
// Outside a transaction nothing is locked (there is nothing to hold the
// lock to). The import's invoice numbering uses the same helper.

#include "framework/data/XDatabaseTypes.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

class TDataSet;
class TXDatabase;

// The statement that locks the row of `table` whose `keyColumns` equal the
// parameters :K0, :K1 ... on a kind of database. Table and columns must be
// plain identifiers (raises otherwise).
QString TestoBloccoRigaProtocollo(TTipoDataBase kind, const QString& table, const QStringList& keyColumns);

// Locks the row on `db` when a transaction is open there; does nothing
// otherwise. A lock that cannot be had (SQLite's refusal, a timeout) raises
// an XException with the Italian text and the server's.
void BloccaRigaProtocollo(TXDatabase& db, const QString& table, const QStringList& keyColumns,
                          const QVariantList& values);

// The connection a dataset reads through (null for a dataset of its own rows).
TXDatabase* ConnessioneDataSet(TDataSet* ds);

// BloccaRigaProtocollo on the connection of `ds`, when it has one.
void BloccaRigaProtocollo(TDataSet* ds, const QString& table, const QStringList& keyColumns,
                          const QVariantList& values);
