#pragma once
// Small helpers the import bodies share: field reads, the user's text of a
// failure, one step under a savepoint of the open transaction, an option
// read straight from the configuration table.

#include "framework/data/XDatabase.h"

#include <QString>
#include <functional>

class TDataSet;

namespace importsupport {

QString TestoEccezione(const std::exception& e);
QString testoCampo(TDataSet* ds, const char* nome);
int interoCampo(TDataSet* ds, const char* nome);

// Runs `step` under a savepoint of the connection's open transaction: true
// when it went through (savepoint released); on a failure everything it did
// is rolled back to the savepoint, `errore` gets its text (empty for a silent
// abort) and the transaction stays usable.
bool SottoSavepoint(TXDatabase& db, const QString& nome, QString& errore, const std::function<void()>& step);

// One option of a configuration record read from the table itself (the
// first line of that name, trimmed; empty when missing).
QString OpzioneTabella(TXDatabase& db, const QString& modulo, const QString& numero, const QString& nome);

// Writes a note the device sent into its field; a table without that field
// raises, naming table and field (a note is never dropped in silence).
void ImpostaNota(TDataSet* ds, const QString& campo, const QString& nota);

// Cancels a pending insert or edit of a dataset, ignoring failures.
void AnnullaModifiche(TDataSet* ds);

}  // namespace importsupport
