#pragma once
// TXMemTable: a one-record in-memory table whose fields a memory-table
// descriptor (".defm", with its ".defmx" extension) describes. It holds
// values that have no table of their own (the input values of parameter
// views, the options of a configuration section). When it opens it creates
// its only record with the dictionary's defaults and stays in edit state;
// inserting, posting, cancelling, deleting and moving are silent aborts.
// Its Database only serves to find the descriptor and the upper-case rule.

#include "framework/data/XDBClient.h"
#include "framework/data/XDatabaseTypes.h"
#include "framework/data/XDizionario.h"

#include <QString>
#include <memory>

class TXDatabase;

class TXMemTable : public TXCustomClientDataSet {
 public:
  explicit TXMemTable(QObject* owner = nullptr);
  ~TXMemTable() override;

  TXDatabase* Database() const { return database_; }
  void SetDatabase(TXDatabase* database) { database_ = database; }
  // The descriptor's name, with or without folder, without extension.
  const QString& TableName() const { return fileName_; }
  // Raises "Impossibile eseguire l'operazione con la tabella aperta" when open.
  void SetTableName(const QString& name);
  // A field was assigned since the table opened.
  bool Modificato() const { return modificato_; }
  const TXTabellaDef* TabellaDef() const { return tabellaDef_.get(); }

  // Field questions answered from the descriptor.
  QString GetCaptionCampo(const QString& campo) const;
  QString GetHelpCampo(const QString& campo) const;
  QString GetDefaultCampo(const QString& campo) const;
  int GetAttributoCampo(const QString& campo, TAttributoCampo tipo, int& colonna) const;
  QString GetManutenzioneCampo(const QString& campo, const QString& manutenzione) const;
  QString GetListaValori(const QString& campo) const;
  QString GetAssociazioneCampi(const QString& campo) const;
  QString GetDescrittoreRicerca(const QString& campo) const;
  // Loads the descriptor when needed; both limits or both empty.
  void GetMinMaxCampo(const QString& campo, QString& min, QString& max);
  // A text field's text as the dictionary wants it stored (zero-padded codes,
  // upper case by the connection's rule).
  QString GetValoreCampoStringa(const TXStringField* field) const;

  // Loads the descriptor (when not loaded for this name) and rebuilds the
  // field definitions from it.
  void CaricaDescrittore();

  void SetActive(bool value) override;
  void First() override;
  void Last() override;
  void SetFieldData(TXField* field, const QVariant& value) override;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  void DoAfterOpen() override;
  void InternalInitRecord() override;
  void InternalInsert() override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;

 private:
  const TXRigoTabDef* Campo(const QString& nome) const;
  void ImpostaEtichetteELimiti();

  bool datasetCreating_ = false;
  bool datasetClosing_ = false;
  std::shared_ptr<TXTabellaDef> tabellaDef_;
  TXDatabase* database_ = nullptr;
  bool inizializzata_ = false;
  bool editByCode_ = false;
  QString saveNome_;
  QString fileName_;
  TUsoMaiuscole dbUsaMaiuscole_ = umNessuno;
  bool modificato_ = false;
  bool controlsDisabledByOpen_ = false;
};
