#pragma once
// The tables and rules of the four device views, without widgets: the device
// archive (FVDispositivi) with its field rules and before-post checks, the
// devices' additional data (FVTavoAgentiDispositivi), the printer types
// (FVTavoTipoStampanti) and the print layouts (FVTavoTracciatiStampa).
//
// Each module opens its main table on the company connection ("GlobalDatabase"
// unless one is given) and installs its rules on the table's fields whenever
// the table opens. Rules raise an XException with the user's text, the record
// stays in edit; a question answered No aborts silently (EAbort).

#include <QObject>
#include <QString>
#include <memory>

class TDataSet;
class TFXzqvAgentiDMAgenti;
class TXDatabase;
class TXField;
class TXTable;
class TXlkTable;

// What the device modules share: the connection and the archives' lookups
// (the import module's when it exists, else their own).
class TXzqvAgentiDMArchivio : public QObject {
  Q_OBJECT
 public:
  explicit TXzqvAgentiDMArchivio(QObject* owner = nullptr, TXDatabase* database = nullptr);
  ~TXzqvAgentiDMArchivio() override;

  TXDatabase& Database() const;
  TXTable* Tabella() const { return tabella_; }
  // The import module's lookup of a table when there is one, else the module's own.
  TXlkTable* Lookup(const QString& nome, const QString& tabella);

  // The printer type's description, or empty.
  QString DsTipoStampante(int tipo);

 protected:
  // Creates the main table (not opened) and installs the rules at each open;
  // `tabella`, when given, is the module's own table object to use.
  TXTable* CreaTabella(const QString& nome, TXTable* tabella = nullptr);
  virtual void InstallaRegole() {}
  // Raises "Tipo stampante non trovato" for a printer type that is not 0 and
  // not in the printer types.
  void ControllaTipoStampante(TXField* campo);
  // True while a new record takes its defaults.
  bool nuovo_ = false;

 private:
  TXDatabase* database_ = nullptr;
  TXTable* tabella_ = nullptr;
};

class TDMXzqvAgentiDispositivi : public TXzqvAgentiDMArchivio {
  Q_OBJECT
 public:
  // The history and frequent-article switches are read from SFVB/01 here.
  explicit TDMXzqvAgentiDispositivi(QObject* owner = nullptr, TXDatabase* database = nullptr);
  ~TDMXzqvAgentiDispositivi() override;

  TXTable* tDispositivi() const { return Tabella(); }
  bool FlStorico() const { return flStorico_; }
  bool FlFrequenti() const { return flFrequenti_; }

  // The field rules (the table's handlers call them).
  void IdDispositivoValidate(TXField* campo);
  void FlTipoStampanteValidate(TXField* campo);
  void FlTipoStampanteChange(TXField* campo);
  void IdAgenteValidate(TXField* campo);
  void IdAgenteChange(TXField* campo);
  void IdAutomezzoValidate(TXField* campo);
  void PrefissoNuoviClientiValidate(TXField* campo);
  void BeforePost(TDataSet* dataSet);

  // The agent's description of the base module, or empty.
  QString DsAgente(const QString& agente);
  // The vehicle's description, or empty.
  QString DsAutomezzo(const QString& automezzo);

 protected:
  void InstallaRegole() override;

 private:
  void ControllaAgente(TXField* campo, bool domanda);
  void ControllaPrefisso(TXField* campo);

  std::unique_ptr<TFXzqvAgentiDMAgenti> agenti_;
  bool flStorico_ = false;
  bool flFrequenti_ = false;
  // The device and agent whose sharing the user last confirmed.
  QString confermato_;
};

class TDMXzqvAgentiDispositiviDatAgg : public TXzqvAgentiDMArchivio {
  Q_OBJECT
 public:
  explicit TDMXzqvAgentiDispositiviDatAgg(QObject* owner = nullptr, TXDatabase* database = nullptr);
  TXTable* tDispositiviDatAgg() const { return Tabella(); }
};

class TDMXzqvAgentiTipiStampanti : public TXzqvAgentiDMArchivio {
  Q_OBJECT
 public:
  explicit TDMXzqvAgentiTipiStampanti(QObject* owner = nullptr, TXDatabase* database = nullptr);
  TXTable* tTipiStampanti() const { return Tabella(); }
};

class TDMXzqvAgentiTracciatiStampa : public TXzqvAgentiDMArchivio {
  Q_OBJECT
 public:
  explicit TDMXzqvAgentiTracciatiStampa(QObject* owner = nullptr, TXDatabase* database = nullptr);
  TXTable* tTracciatiStampa() const { return Tabella(); }
  void FlTipoStampanteValidate(TXField* campo) { ControllaTipoStampante(campo); }
  void BeforePost(TDataSet* dataSet);

 protected:
  void InstallaRegole() override;
};
