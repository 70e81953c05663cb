#pragma once
// TXClientDataSet: an editable dataset over free SQL. The command text can
// come from a template with "{NAME}" text parameters and optional WHERE and
// ORDER BY blocks; the data dictionary of the SQL's tables drives editing
// (non-editable fields locked except while inserting, defaults with "+++"
// counters, required fields) and every value written passes the field-value
// rules (SetFieldData). Changes are saved through the provider.

#include "framework/data/XDataSet.h"
#include "framework/data/XDictionaryFields.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <vector>

// Replaces every "{NAME}" of the parameters (names without regard to case,
// in list order) with its value. A value that holds its own placeholder is
// not expanded again: the search goes on after the inserted text.
QString XSostituisciParametriTesto(const QString& text, const QList<QPair<QString, QString>>& parametri);

class TXClientDataSet : public TXDataSet {
 public:
  explicit TXClientDataSet(QObject* owner = nullptr);

  // --- SQL
  const QString& CommandText() const { return commandText_; }
  // Line breaks become blanks.
  void SetCommandText(const QString& text);
  QString SelectText() const override { return IDataSet()->CommandText(); }
  const QStringList& XSQL() const { return xsql_; }
  void SetXSQL(const QStringList& lines) { xsql_ = lines; }
  void ImpostaParametro(const QString& parametro, const QString& valore);
  void PulisciParametri() { parametri_.clear(); }
  // Raises "Impossibile impostare l'SQL per una tabella aperta!" when open.
  void ImpostaSQL(const QString& where, const QString& orderBy);
  TXDatabase* DBConnection() const { return Database(); }
  void SetDBConnection(TXDatabase* db) { SetDatabase(db); }
  TXParam* ParamByName(const QString& nome) const { return IDataSet()->Params().FindParam(nome); }

  // --- settings
  bool UsaDizionario() const { return usaDizionario_; }
  void SetUsaDizionario(bool value) { usaDizionario_ = value; }
  bool ConfermaSalvataggio() const { return confermaSalvataggio_; }
  void SetConfermaSalvataggio(bool value) { confermaSalvataggio_ = value; }
  bool CanDelete() const { return canDelete_; }
  void SetCanDelete(bool value) { canDelete_ = value; }
  bool AreaUtente() const { return areaUtente_; }
  void SetAreaUtente(bool value) { areaUtente_ = value; }
  const QString& CampiAreaUT() const { return campiAreaUT_; }
  void SetCampiAreaUT(const QString& value) { campiAreaUT_ = value; }
  const QString& NomeTabella() const { return nomeTabella_; }

  // --- counters and records
  // Raises "Impossibile ricavare il contatore: l'oggetto non è attivo." when closed.
  int GetContatore();
  void AppendRecord(const QVariantList& values);
  // The rows the caller is about to append: the counter keys of the new
  // records are drawn in one block of that size (TXDatabase::PrelevaChiave).
  void SetRighePreviste(int righe) { righePreviste_ = righe; }
  void InsertRecord(const QVariantList& values);

  // --- dictionary
  bool CheckCampoModificabile(const QString& campo);
  void GetMinMaxCampo(const QString& campo, QString& min, QString& max);
  QString GetCaptionCampo(const QString& campo);
  QString GetHelpCampo(const QString& campo);
  QString GetDefaultCampo(const QString& campo);
  int GetAttributoCampo(const QString& campo, TAttributoCampo tipoAttributo, int& sResult);
  QString GetManutenzioneCampo(const QString& campo, const QString& manutenzione);
  QString GetListaValori(const QString& campo);
  QString GetAssociazioneCampi(const QString& campo);
  QString GetDescrittoreRicerca(const QString& campo);
  const TXRigoTabDef* DefinizioneCampo(const QString& campo);

  void DisableControls();
  void EnableControls();

  void SetFieldData(TXField* field, const QVariant& value) override;
  void DataEvent(TDataEvent event, qintptr info = 0) override;

  // --- rows written from plain values (XRigaNuova), by the same rules
  // What the text rule of SetFieldData does to a value of one field, worked
  // out once: the zero-filled width of a numeric code (0: none), upper case,
  // the apostrophe check of a search code, trailing blanks cut.
  struct RegolaTesto {
    const TXRigoTabDef* def = nullptr;
    int cifre = 0;
    bool maiuscole = false;
    bool taglia = true;
  };
  RegolaTesto RegolaTestoCampo(TXField* field);
  // The text as SetFieldData stores it (raises as SetFieldData does).
  QString ApplicaRegolaTesto(const RegolaTesto& regola, TXField* field, QString text);
  // The values a new record starts with, by field number, as the fields
  // would hold them after Append (defaults of the dictionary); the fields
  // whose default is a counter key are left null and listed in
  // `contatori`. The dataset must be open and browsing.
  std::vector<QVariant> RecordIniziale(std::vector<TXField*>& contatori);
  // A new counter key, drawn as a new record draws it.
  int PrelevaChiaveNuova();
  // The required fields of the dictionary checked on a plain record (by
  // field number), with the message a post gives.
  void ControllaObbligatori(const std::vector<QVariant>& record);

  virtual void ImpostaCampiReadOnly(bool memorizza);
  virtual void RipristinaCampiReadOnly();
  virtual void InizializzaDizionario(bool tuttiICampi);

 protected:
  bool RebindsByName() const override { return false; }
  void DoBeforeOpen() override;
  void DoBeforeInsert() override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalEdit() override;
  void InternalDelete() override;
  void InternalInitRecord() override;
  void InternalPost() override;
  void BeforeBindFields() override { AddMissingFields(true); }
  void ImpostaEtichetteELimiti();

 private:
  QStringList xsql_;
  QString commandText_;
  QList<QPair<QString, QString>> parametri_;  // names in upper case, in order
  XDictionaryFields campi_;
  // DefinizioneCampo by name while the column map, the
  // connection and its descriptor cache stay the same (asked on every new
  // record and every write).
  QHash<QString, const TXRigoTabDef*> definizioni_;
  // DefinizioneCampo by name from the filled map, until it is filled again.
  QHash<QString, const TXRigoTabDef*> definizioniCampi_;
  const void* definizioniCache_ = nullptr;
  quint64 definizioniGenerazione_ = 0;
  // What a new record gets, field by field, worked out from the dictionary
  // once per open (every append asked each field's definition again).
  struct ValoreIniziale {
    enum Tipo { Testo, Intero, Numero, Data, Contatore } tipo = Testo;
    TXField* campo = nullptr;
    QString testo;  // the text, or the date expression
    int intero = 0;
    long double numero = 0;
    // What an empty text, a whole number or a zero left in the store the
    // first time: written straight the next times.
    QVariant memorizzato;
  };
  void preparaValoriIniziali();
  void aggiornaValoriIniziali();
  bool senzaContatori_ = false;  // RecordIniziale: counters left null
  std::vector<ValoreIniziale> valoriIniziali_;
  bool valoriInizialiPronti_ = false;
  const TXDatabase* valoriInizialiDb_ = nullptr;
  const void* valoriInizialiCache_ = nullptr;
  quint64 valoriInizialiGenerazione_ = 0;
  int valoriInizialiCampi_ = -1;
  QString nomeTabella_;
  QStringList campiRO_;
  bool inizializzata_ = false;
  QString saveCommand_;
  QString lastText_;
  bool areaUtente_ = false;
  QString campiAreaUT_;
  bool confermaSalvataggio_ = false;
  bool canDelete_ = true;
  bool usaDizionario_ = true;
  TUsoMaiuscole dbUsaMaiuscole_ = umNessuno;
  bool saveAutoCalc_ = true;
  TDataSetState lastState_ = dsInactive;
  int righePreviste_ = 0;
};
