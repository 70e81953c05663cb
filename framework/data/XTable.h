#pragma once
// TXTable: the dataset most views and data modules use for one table of the
// company database or of the local work database. It reads the table (or,
// with a master or a filter, the rows that match) into its in-memory side,
// applies every post and delete back to the database at once, and enforces
// the data dictionary: captions, ranges, non-editable fields, required
// fields, defaults and counters, the value rules of code fields. On the
// local work database it also creates and empties its table from the
// descriptor.

#include "framework/data/XDataSet.h"
#include "framework/data/XDatabaseTypes.h"
#include "framework/data/XDizionario.h"

#include <QString>
#include <QStringList>
#include <memory>

class TXTable : public TXDataSet {
 public:
  explicit TXTable(QObject* owner = nullptr);
  ~TXTable() override;

  // --- table
  const QString& TableName() const { return tableName_; }
  // Without a leading "dbo." and a trailing ".db".
  void SetTableName(const QString& name);
  // The simple name on the connection.
  QString FileName() const;
  // One of the connection's external tables.
  bool IsEsterna() const;

  // --- settings
  bool XAutoApply() const { return xAutoApply_; }
  void SetXAutoApply(bool value) { xAutoApply_ = value; }
  bool ConfermaSalvataggio() const { return confermaSalvataggio_; }
  void SetConfermaSalvataggio(bool value) { confermaSalvataggio_ = value; }
  bool CanDelete() const { return canDelete_; }
  void SetCanDelete(bool value) { canDelete_ = value; }
  bool UsaDizionario() const { return usaDizionario_; }
  void SetUsaDizionario(bool value) { usaDizionario_ = value; }
  bool UsaDuplicaRecord() const { return usaDuplicaRecord_; }
  void SetUsaDuplicaRecord(bool value) { usaDuplicaRecord_ = value; }
  bool NoFlagUPDATE() const { return noFlagUpdate_; }
  void SetNoFlagUPDATE(bool value) { noFlagUpdate_ = value; }
  // Local work database only, while closed; true creates (or empties) the table.
  bool InMemoria() const { return inMemoria_; }
  void SetInMemoria(bool value);
  bool AreaUtente() const { return areaUtente_; }
  const QString& CampiAreaUT() const { return campiAreaUT_; }
  bool IsDeleting() const { return isDeleting_; }
  const TXTabellaDef* TabellaDef() const { return tabellaDef_.get(); }
  // The last reconcile error.
  const QString& LastError() const { return lastError_; }

  // Runs after DuplicaRecord has written the copied values.
  TDataSetNotifyEvent OnFineDuplicaRecord;

  // --- dictionary
  // Looks the table's descriptor up (once per table name).
  void InizializzaDizionario();
  bool CheckCampoModificabile(const QString& campo);
  QString GetCaptionCampo(const QString& campo);
  QString GetHelpCampo(const QString& campo);
  QString GetDefaultCampo(const QString& campo);
  int GetAttributoCampo(const QString& campo, TAttributoCampo tipo, int& sResult);
  QString GetManutenzioneCampo(const QString& campo, const QString& manutenzione);
  QString GetListaValori(const QString& campo);
  QString GetAssociazioneCampi(const QString& campo);
  QString GetDescrittoreRicerca(const QString& campo);
  void GetMinMaxCampo(const QString& campo, QString& min, QString& max);

  // --- operations
  // The connection's next counter for the table (1 without connection).
  int GetContatore();
  // The field lists of the table's indexes, one per index ("A;B"), the
  // primary key first.
  void GetKeys(QStringList& elenco);
  // Copies the current record (all but KPostIN, BRVRowVersion, calculated,
  // lookup, autoincrement and non-editable fields) into a new record.
  void DuplicaRecord(bool append);
  // Local work database: creates the table from its descriptor (with its
  // indexes), or empties it when it exists.
  void CreaTabella();
  void EmptyTable() { CreaTabella(); }
  void AppendRecord(const QVariantList& values);
  void InsertRecord(const QVariantList& values);
  // Applies the pending changes; raises with the table's name and the error.
  void ApplicaAggiornamenti();
  // Calculated fields wait while the controls are disabled: the first
  // disabling saves AutoCalcFields and turns it off, enabling puts it back.
  void DisableControls();
  void EnableControls();

  void SetActive(bool value) override;
  void SetFieldData(TXField* field, const QVariant& value) override;
  void DataEvent(TDataEvent event, qintptr info = 0) override;
  bool UsesLocalEmptyDate() const override;

  // The most times an apply is repeated after corrections of OnPostError.
  static constexpr int kMaxApplyRounds = 10;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitRecord() override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalDelete() override;
  void DoAfterPost() override;
  void DoAfterDelete() override;
  void DoOnNewRecord() override;
  void BeforeBindFields() override { AddMissingFields(false); }
  QString FieldNameForColumn(const XColumnInfo& column) override;

 private:
  TTipoDataBase Kind() const;
  bool IsLocal() const { return Kind() == tdbLocale; }
  const TXRigoTabDef* Campo(const QString& nome) const;
  QStringList DetailFields() const;
  void BuildSelect();
  // Reads the table's index list from the server when the table changed.
  void CopiaIndici();
  void LockCampi();
  void UnlockCampi();
  void ImpostaEtichetteELimiti();
  void Reconcile(const EUpdateError& error, TUpdateKind kind, TReconcileAction& action);

  QString tableName_;
  std::shared_ptr<TXTabellaDef> tabellaDef_;
  QStringList campiRO_;
  bool inizializzata_ = false;
  QString saveNome_;
  bool noFlagUpdate_ = false;
  bool areaUtente_ = false;
  QString campiAreaUT_;
  bool xAutoApply_ = true;
  bool confermaSalvataggio_ = false;
  bool canDelete_ = true;
  bool inMemoria_ = false;
  bool usaDizionario_ = true;
  TUsoMaiuscole dbUsaMaiuscole_ = umNessuno;
  bool usaDuplicaRecord_ = true;
  QString lastError_;
  TUpdateKind lastUpdateKind_ = ukModify;
  bool lastUpdateCorrect_ = false;
  bool isDeleting_ = false;
  bool hasRowVersion_ = false;
  bool applying_ = false;
  bool locked_ = false;
  bool lockedInstance_ = false;
  QString lockedDatabase_, lockedTable_;
  TDataSetState lastState_ = dsInactive;
  bool saveAutoCalc_ = true;
  QString tableNameIndexes_;
  std::vector<TIndexDef> serverIndexes_;
  QStringList addedIndexes_;
};
