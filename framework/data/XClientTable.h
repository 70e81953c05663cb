#pragma once
// TXClientTable: a client dataset for one table (XTableName) that holds at
// most the row found by its last Locate and writes that row back itself with
// its own INSERT, UPDATE and DELETE, keyed by the located key fields or by
// the table's primary key. Values are bound parameters on every backend.
// Navigation is refused.

#include "framework/data/XClientDataSet.h"
#include "framework/data/XDatabase.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

class TXClientTable : public TXClientDataSet {
 public:
  explicit TXClientTable(QObject* owner = nullptr);
  ~TXClientTable() override;

  const QString& XTableName() const { return xTableName_; }
  // Raises "E' necessario chiudere la tabella per impostare la proprietà
  // TableName!" when open.
  void SetXTableName(const QString& name);
  // A condition that finds no row: the open reads the structure only.
  const QString& XWhereVuoto() const { return xWhereVuoto_; }
  void SetXWhereVuoto(const QString& condition) { xWhereVuoto_ = condition; }

  // The key fields of the located row, and its condition ("WHERE ...", with
  // ":K<n>" parameters; empty when no row is located).
  const QStringList& CampiChiave() const { return campiChiave_; }
  QString UltimoLocateWHERE() const;
  // The text of the last INSERT, UPDATE or DELETE (empty when none ran).
  const QString& UltimaIstruzione() const { return lastStatement_; }

  void SetActive(bool value) override;
  // Leaves an open table as a new open would: no row, no located key, no
  // pending edit; fields and dictionary stay (the same table on the same
  // connection). Closed, it opens.
  void Svuota();
  bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = {}) override;
  QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) override;
  // Takes the row a write on the table just answered (its RETURNING row, the
  // table's columns) as the located row, settled, keyed by `keyFields` as a
  // Locate would be; a pending edit is cancelled. When the statement's
  // columns are not the table's as opened, the row is read again by its key.
  // False when no row came back.
  bool AdottaRiga(XSqlStatement& statement, const QString& keyFields, const QVariantList& keyValues);
  void First() override;
  void Last() override;
  void Next() override;
  void Prior() override;
  void Refresh() override {}

  void ImpostaCampiReadOnly(bool) override {}
  void RipristinaCampiReadOnly() override;
  void InizializzaDizionario(bool tuttiICampi) override;

 protected:
  void DoBeforePost() override;
  void DoBeforeDelete() override;
  void DoAfterPost() override;
  void DoAfterDelete() override;
  void InternalRefresh() override {}

 private:
  bool TrovaRecord(const QString& keyFields, const QVariant& keyValues, TLocateOptions options);
  void ApriInterno(const QString& sql);
  // Reads the rows of the same statement again without closing, when the
  // table is open on it with the same structure and nobody watches the
  // open and close; false when a reopen is needed.
  bool RileggiStessoTesto(const QString& sql, const QHash<QString, QVariant>& params);
  void CheckNavigation(const char* method) const;
  // The WHERE of the located row with its bound values.
  QString KeyWhere(QHash<QString, QVariant>& params) const;
  void RememberKeyFromCurrentValues();
  int Run(const QString& sql, const QHash<QString, QVariant>& params);
  // The same with the values in the order of the statement's marks.
  int RunPositional(const QString& sql, QVariantList&& values);
  QString Identity() const;

  QString xTableName_;
  QString xWhereVuoto_;
  bool xInternalOpen_ = false;
  QStringList campiChiave_;
  QVariantList valoriChiave_;
  bool located_ = false;
  // The last locate's statement, for the same key fields of the same table
  // with every key value bound: row after row only the values change.
  QString locateChiavi_;
  QStringList locateCampi_;
  QString locateTabella_;
  QString locateTesto_;
  QString lastStatement_;
  // Where the table's writes are kept on the connection (an insert and an
  // update, row after row).
  TXDatabase::KeptPlace postiIstruzioni_[2];
  int prossimoPosto_ = 0;
  TXDatabase::KeptPlace& PostoIstruzione(const QString& sql);
  // The dictionary the last open read (a cleared one means a reopen).
  const void* dizionarioAperto_ = nullptr;
  quint64 generazioneAperta_ = 0;
  // What the user-area fields were last read from.
  bool areaUTLetta_ = false;
  const void* areaUTCache_ = nullptr;
  quint64 areaUTGenerazione_ = 0;
  QString areaUTTabella_;
  // The last INSERT's text, for these fields of this table.
  QString insertSql_;
  QString insertTabella_;
  std::vector<TXField*> insertCampi_;
  // The last UPDATE: its fields, their names, the key and its empty parts.
  QString updateSql_, updateTabella_;
  std::vector<TXField*> updateCampi_;
  QStringList updateNomi_, updateChiavi_;
  std::vector<signed char> updateForma_;
  QStringList insertNomi_;
  // The table's primary key as the catalogue gave it, and for what.
  QStringList chiavePrimaria_;
  QString chiavePrimariaTabella_;
  QString chiavePrimariaSessione_;
};
