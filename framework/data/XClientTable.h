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
#include <QDateTime>
#include <QHash>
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
  // Writes a plain record (XRigaNuova) as a new row with the table's kept
  // INSERT and takes it as the located, settled row; false, with nothing
  // written, when the table cannot take it so (the caller appends).
  bool InserisciRecord(const std::vector<QVariant>& record);
  // The same, the record taken over once it is written (left as it was when
  // nothing is).
  bool InserisciRecord(std::vector<QVariant>&& record);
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
  // The written fields of an insert and its text (kept for the next rows).
  const std::vector<TXField*>& CampiInserimento();
  const QString& TestoInserimento(const std::vector<TXField*>& written);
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
  // AdottaRiga: the key fields split once for the same text.
  QString adottaChiavi_;
  QStringList adottaCampi_;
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
  // The fields an insert writes, and the fields and names they were chosen from.
  std::vector<TXField*> insertScritti_, insertFonte_;
  std::vector<QString> insertNomiFonte_;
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

// A new row of a client table filled by position, not through the fields:
// the columns resolved once (their field-value rules included), each value
// stored as the field would hold it, the defaults of the columns not set
// as a new record gets them, the counter keys drawn as an append draws
// them. Scrivi inserts it with the table's kept statement and leaves the
// table on it, as an append and post would.
class XRigaNuova {
 public:
  // Whether `table` can take rows this way: open, browsing, every column of
  // a kind the record writes, no handler on its records or fields.
  static bool Possibile(TXClientTable& table);
  // The part of Possibile that a row can change (state, handlers), for a
  // record already resolved and Valida.
  static bool Pronta(TXClientTable& table);
  explicit XRigaNuova(TXClientTable& table);
  TXClientTable& Tabella() const { return table_; }
  // Still the table's fields as resolved (a reopen makes new ones).
  bool Valida() const;
  // The column of a field name (-1 when the table has none).
  int Colonna(QLatin1StringView name) const;
  // A new record: the defaults, with new counter keys.
  void Inizia();
  // Values by column; a column of -1 is ignored (the field is missing).
  void Testo(int column, const QString& value);
  void Intero(int column, int value);
  void Numero(int column, long double value);
  void DataOra(int column, const QDateTime& value);  // invalid: empty
  void Vuoto(int column);
  const QVariant& Valore(int column) const;
  int ValoreIntero(int column) const;
  // Inserts the record; the table is left on it (and holds its values: the
  // record is read again only after the next Inizia). Raises on failure.
  void Scrivi();

 private:
  enum class Tipo { Testo, Intero, Decimale, DataOra, Altro };
  struct Colonna_ {
    TXField* campo = nullptr;
    int numero = 0;  // the field number (store column)
    Tipo tipo = Tipo::Testo;
    int lunghezza = 0;  // text: cut to this size (0: none)
    QString formato;    // decimal: the rounding format
    bool bcd = false;
    bool decimaleIntero = false;  // an integer column kept as a decimal
    TXClientDataSet::RegolaTesto regola;
  };
  TXClientTable& table_;
  std::vector<Colonna_> colonne_;
  std::vector<TXField*> campi_;  // the table's fields when resolved
  std::vector<QVariant> iniziale_;
  std::vector<int> contatori_;  // columns of counter keys
  std::vector<QVariant> record_;
  QHash<QString, int> perNome_;  // upper-case name -> column
};
