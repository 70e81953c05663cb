#pragma once
// The device-data import module: turns what one agent's device sent, once the
// realignment has staged it in the company database, into ERP records. One
// instance per program run, created through the data-module registry (a
// subclass registered under "TFXzqvAgentiDMElaborazioni" takes its place).
//
// The four imports (customers, restock requests, documents, collections) are
// virtual operations; each works in its own transactions and answers whether
// it succeeded. The staged rows of a device are read once per call into
// in-memory datasets with an index, so per-head and per-row walks use ranges.

#include "agents/replication/XzqvRiallineamento.h"
#include "framework/data/XDatabase.h"
#include "framework/shell/XDataModule.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QDate>
#include <QHash>
#include <functional>
#include <memory>

class TDataSet;
class TFXzqvAgentiDMAgenti;
class TXClientTable;
class TXCustomClientDataSet;
class TXZT4Config;
class XSqlDialect;
namespace importdocumenti {
class ImportatoreDocumenti;
}
class TXQuery;
class TXlkTable;

// The process-wide program version: 0 until the import module is created,
// then 999999 or the database's `Versione.VersionePGM`. The document engine
// enables the features of newer ERP databases when it is greater than 50299.
int ProgramVersion();
void SetProgramVersion(int version);

// One column of the staged customer rows, in the order the imports see them.
// Tag -1: never copied; 1: copied into the agents' customer table FVClienti;
// 0: copied into the ERP's Clienti and Destinazioni.
struct TXColonnaClienteStaging {
  const char* nome;
  int tag;
};
const QList<TXColonnaClienteStaging>& ColonneClientiStaging();

// Removes the time of day from every date-time and time-stamp field of the
// current record of a dataset in edit: midnight of the same day; a null date
// becomes the zero date (30 December 1899), which the imports treat as empty.
// The standard module's copy leaves the row-version field "BRVRowVersion" alone.
void TroncaOrarioCampiData(TDataSet* ADataSet, bool ASaltaRowVersion = false);

class TFXzqvAgentiDMElaborazioni : public TXDataModule {
 public:
  static inline const QString kNomeClasse = QStringLiteral("TFXzqvAgentiDMElaborazioni");

  // Works on the session's "GlobalDatabase" (or `database` when given).
  // Creation sets the program version (see ProgramVersion).
  explicit TFXzqvAgentiDMElaborazioni(QObject* owner = nullptr, TXDatabase* database = nullptr);
  ~TFXzqvAgentiDMElaborazioni() override;

  TXDatabase& Database() const;
  // True when the import runs without a user; set by every EseguiImportazione.
  bool FlAutomatico() const { return FFlAutomatico; }
  // True for the ERP's standard import module (DMI_SFvb.h), which shares
  // these imports with the differences it lists.
  virtual bool ModuloStandard() const { return false; }

  // ---- virtual operations, in slot order
  // Accounting entry of the collections registered against open items.
  virtual bool GeneraMovimentoIncassi(const QString& IdDispositivo, const QString& IdAgente, QStringList& AKScadenze);
  // Collection against a delivery note, an invoice or credit note, an open item.
  virtual bool RegistraIncassoDDT(const QString& ARifIncasso, TDataSet* ATesta, TDataSet* AIncasso,
                                  const QString& IdDispositivo);
  virtual bool RegistraIncassoFattura(const QString& ARifIncasso, TDataSet* ATesta, TDataSet* AIncasso,
                                      const QString& IdDispositivo);
  virtual bool RegistraIncassoScadenza(const QString& ARifIncasso, TDataSet* AIncasso, QStringList& AKScadenze,
                                       const QString& IdDispositivo, const QDateTime& ADataElaborazione);
  // ATipo 0 the customer delivery notes, 1 the customer invoices: the key of
  // the document of customer `IdConto` with external number `TipoDocumento`
  // + "/" + `NumeroDocumento` and external date `DataDocumento`; else `KRigo`.
  virtual int CercaDocumentoEsterno(int ATipo, TDataSet* ADati);
  // One line of the error list of refused collections (cdsIncassiStampa).
  virtual void AggiungiErroreIncasso(TDataSet* ATesta, TDataSet* AIncasso, const QString& AErrore);
  // Inventory of the agent's vehicle.
  virtual bool EseguiImportazioneInventario(const QString& IdDispositivo, const QString& IdAgente,
                                            const QString& ARifDoc, TDataSet* ATesta);
  // Deletes the staged document of the device with its rows and details,
  // inside the caller's transaction when one is open; answers how many heads
  // went (0 or 1).
  virtual int EliminaDocumentoTMP(const QString& IdDispositivo, int AKTesta);
  virtual bool EseguiImportazioneClienti(const QString& IdDispositivo, const QString& IdAgente);
  virtual bool EseguiImportazioneDocumenti(const QString& IdDispositivo, const QString& IdAgente);
  virtual bool EseguiImportazioneIncassi(const QString& IdDispositivo, const QString& IdAgente,
                                         const QDateTime& ADataElaborazione);
  virtual bool EseguiImportazioneRichiesteReintegro(const QString& IdDispositivo, const QString& IdAgente);
  // The import callback of the realignment: customers, restock requests,
  // documents, collections, each unconditionally; the AND of the four.
  virtual bool EseguiImportazione(const QString& IdDispositivo, const QString& IdAgente,
                                  const QDateTime& ADataElaborazione, bool AFlautomatico);

  // ---- the customer import
  // The defaults of new records (handlers of the client tables below).
  void TRSClientiNewRecord(TDataSet* DataSet);
  void TRSClientiBeforePost(TDataSet* DataSet);
  void TRSDestinazioniNewRecord(TDataSet* DataSet);
  void TRSFVClientiNewRecord(TDataSet* DataSet);
  // The three searches of an existing customer as the connection's dialect
  // renders them (0 by VAT number, 1 by fiscal code, 2 by name and address):
  // the newest not obsolete customer first, one row.
  static QString TestoRicercaCliente(const XSqlDialect& dialect, int ricerca);
  // The code of an existing customer that a staged new customer stands for,
  // or empty (the staged customer is positioned).
  QString CercaClienteEsistente(TDataSet* AStaged);
  // The ERP code of a staged new customer that matched no customer.
  QString NuovoCodiceCliente(const QString& IdDispositivo, const QString& ACodiceProvvisorio, bool& ADaContatore);
  // Copies the fields of one tag group of the staged row into the fields of
  // the target record that are still empty.
  static void CopiaCampiSeVuoti(TDataSet* ASource, TDataSet* ATarget, int ATag);

  // ---- inventories
  // "INVAG" + the warehouse in three digits + "-" + year, month and day unpadded.
  static QString CodiceInventario(int AMagazzino, const QDate& AData);
  // The standard module's: "INVFV" + year, month and day in 4, 2 and 2 digits.
  static QString CodiceInventarioStandard(const QDate& AData);

  // Sets `IdContoIncasso` of a document head in edit (ATipoDoc 0 delivery
  // note, 1 invoice, 2 order; other kinds leave it unchanged): the agent's
  // collection account, else the fixed account of the head's kind of payment.
  void AssegnaContoIncasso(const QString& IdDispositivo, int ATipoDoc, TDataSet* ATesta);

  // ---- the collections import and its accounting entry
  // Handlers of the accounting rows of the entry: the row's own document is
  // dropped from its note; after the post its amounts reach ContiSaldi.
  void TRSMovContabiliBeforePost(TDataSet* DataSet);
  void TRSMovContabiliAfterPost(TDataSet* DataSet);
  // The rows written by the entry, the open-item rows and the documents'
  // heads and totals (created on first use, on the module's connection).
  class ComponentiIncassi;
  ComponentiIncassi& Incassi();

  // ---- staged rows of one device (read once per call, device bound)
  // Heads, rows and details; rows and details carry an index on KTesta (rows
  // on KTesta;KRiga), so RigheDocumento/DettagliRiga are ranges.
  void ApriDocumentiDispositivo(const QString& IdDispositivo);
  // Limits cdsDocumentiR to the rows of one head (cancelled by the next call).
  void RigheDocumento(int AKTesta);
  // Limits cdsDocumentiRDett to the details of one row of one head.
  void DettagliRiga(int AKTesta, int AKRiga);
  void ApriClientiDispositivo(const QString& IdDispositivo);
  void ApriIncassiDispositivo(const QString& IdDispositivo);
  // The text of a collection's kind of origin (`_dsTipoDocumento`).
  static QString DsTipoOrigineIncasso(int flTipoOrigine);
  // Empties the error list of refused collections.
  void SvuotaErroriIncassi();

  // The replication program sets it: imported documents of every type take
  // the warehouse of the agent's vehicle, whatever vehicle the device named.
  void SetAlwaysAgentVehicle(bool value) { alwaysAgentVehicle_ = value; }
  bool AlwaysAgentVehicle() const { return alwaysAgentVehicle_; }

  // ---- pause points: each import calls them at its steps (tests stop a
  // second connection or kill the process there). New modules take the
  // default hook.
  using PuntoDiPausa = std::function<void(const QString& punto)>;
  void SetPuntoDiPausa(PuntoDiPausa hook) { puntoDiPausa_ = std::move(hook); }
  static void SetPuntoDiPausaPredefinito(PuntoDiPausa hook);
  void Pausa(const QString& punto) {
    if (puntoDiPausa_) puntoDiPausa_(punto);
  }

  // ---- components
  TXlkTable* lkFVAgenti = nullptr;
  TXlkTable* lkFVCategorie = nullptr;
  TXlkTable* lkFVAutomezzi = nullptr;
  TXlkTable* lkFVListeArticoli = nullptr;
  TXlkTable* lkFvClienti = nullptr;
  TXlkTable* lkFVGiriVisite = nullptr;
  TXlkTable* lkFvDispositivi = nullptr;
  TXlkTable* lkFVListeArticoliD = nullptr;
  TXlkTable* lkFVGiriVisiteT = nullptr;
  TXlkTable* lkFVGiriVisiteD = nullptr;
  TXlkTable* lkAgentiCausali = nullptr;
  TXlkTable* LkFVGruppiClienti = nullptr;
  TXlkTable* lkDispositivi = nullptr;
  TXlkTable* lkTipiStampanti = nullptr;
  TXQuery* cdsDocumentiT = nullptr;
  TXQuery* cdsDocumentiR = nullptr;
  TXQuery* cdsDocumentiRDett = nullptr;
  TXQuery* cdsClienti = nullptr;
  TXQuery* cdsIncassi = nullptr;
  TXCustomClientDataSet* cdsIncassiStampa = nullptr;
  TXClientTable* TRSClienti = nullptr;
  TXClientTable* TRSDestinazioni = nullptr;
  TXClientTable* TRSFVClienti = nullptr;
  TXClientTable* TRSRicReintegri = nullptr;
  TXClientTable* TRSInventarioGiacT = nullptr;
  TXClientTable* TRSInventarioGiac = nullptr;

  // The configuration store: the program's, else one of the module's own on
  // its connection (rebuilt at each import, so it reads the table anew).
  TXZT4Config& Config();
  // The agents module whose hooks the imports call: the program's, else one
  // of the module's own.
  TFXzqvAgentiDMAgenti& Agenti();
  // The base module's lookups when it exists, else the module's own.
  TXlkTable* Lookup(const QString& ATabella);

 protected:
  // The creation handler: program version and automatic flag.
  void XDataModuleCreate();
  bool FFlAutomatico = true;

 private:
  friend class importdocumenti::ImportatoreDocumenti;
  TXQuery* staging(const char* name);
  void openStaging(TXQuery* q, const QString& sql, const QString& device, const QString& index);

  void riapriClientTable(TXClientTable* t);
  void rinnovaConfigurazione();
  bool importaCliente(const QString& IdDispositivo, const QString& IdAgente, int flStPrezzoBolla, QStringList& creati);
  bool importaRichiesta(const QString& IdDispositivo, const QString& IdAgente, int AKTesta);

  // The collections import (ImportIncassi*.cpp).
  bool importaIncasso(const QString& IdDispositivo, const QDateTime& ADataElaborazione, QStringList& AKScadenze,
                      QString& ALineaScadenza);
  bool registraIncassoDocumento(const QString& ARifIncasso, TDataSet* ATesta, TDataSet* AIncasso,
                                const QString& IdDispositivo, int ATipo);
  void segnalaProgressoIncasso(const QString& testo);
  ComponentiIncassi* incassi_ = nullptr;

  TXDatabase* database_ = nullptr;
  PuntoDiPausa puntoDiPausa_;
  bool alwaysAgentVehicle_ = false;
  std::unique_ptr<TXZT4Config> config_;
  TFXzqvAgentiDMAgenti* agenti_ = nullptr;
  QHash<QString, TXlkTable*> lookups_;
};

// The program-wide import module (null until CreaDMElaborazioni).
extern TFXzqvAgentiDMElaborazioni* FXzqvAgentiDMElaborazioni;

// The run's import module: the existing one, else a new one created through
// the data-module registry, owned by `owner`.
TFXzqvAgentiDMElaborazioni* CreaDMElaborazioni(QObject* owner);

// The realignment's import callback over a module.
TXzqvImportaDati ImportCallback(TFXzqvAgentiDMElaborazioni& module);
