#pragma once
// The document generation engine of the agents: builds one ERP commercial
// document at a time (offer, customer order, delivery note, invoice, stock
// movement) on its own client tables over the company connection. A driver
// appends the head, rows and detail quantities to the engine's datasets,
// copies in what the device sent and calls the steps of the document's kind
// in a fixed order inside its own transaction:
//
//   Instance, InitVariabiliCFG
//   CompletaTesta<K>, ControllaTesta<K>           (head in insert)
//   per row: CompletaRigo<K>, ControllaRigo<K>, post,
//            per detail: post, AggiornaDatiDettagli<K>
//            AggiornaDatiRighe<K>
//   AggiornaDatiTesta<K>                          (head in insert or edit)
//   the driver posts the head and commits
//
// <K> is OFC (kind 4), ORC (2), DDT (0), FAT (1) or MAG (99). Every step
// answers true when the document may go on; a step that fails has shown its
// reason through the message box (warning) and answers false. An ordinary
// exception inside a step never leaves it; the silent abort (EAbort) does.
// The engine never commits or rolls back: everything it writes (numbering,
// stock, progressive totals) goes into the caller's transaction.
//
// The one engine object is made by Instance through the data-module
// registry, so a subclass registered under "TFXzqvAgentiDMGeneraDocumenti"
// replaces any step; it lives until the program ends.

#include "erp/base/BusinessRecords.h"
#include "erp/base/ZT4DataModule.h"

#include <QString>

class TDataSet;
class TXClientTable;
class TXDatabase;
class TXQuery;
class TXClientDataSet;

class TFXzqvAgentiDMGeneraDocumenti : public TXZT4DataModule {
  Q_OBJECT
 public:
  static inline const QString kNomeClasse = QStringLiteral("TFXzqvAgentiDMGeneraDocumenti");

  // Document kinds the operations take.
  enum TipoDocumentoEngine { tdDDT = 0, tdFAT = 1, tdORC = 2, tdOFC = 4, tdMAG = 99 };

  // The datasets bind to the session's "GlobalDatabase" (or `database`)
  // each time they are opened, so the object survives a change of company.
  explicit TFXzqvAgentiDMGeneraDocumenti(QObject* owner = nullptr, TXDatabase* database = nullptr);
  ~TFXzqvAgentiDMGeneraDocumenti() override;

  // The company connection the engine works on.
  TXDatabase& Database() const;
  // Points the engine at a connection (null: "GlobalDatabase" again); its
  // datasets are closed first.
  void SetDatabase(TXDatabase* database);

  // ---- virtual operations, in slot order

  // Packages, weights and volume of a row, from the article when the row
  // has none of them (the third argument is not used).
  virtual void CalcolaPesiVolumeRigo(int Tipo, TDataSet* dsRigo, const QString& CampoQta = QString());
  // Head completion from the counterpart (TipoCF 0 customer, 1 supplier, 2
  // a customer-side document addressed to a supplier) and its destination.
  virtual bool CompletaTestaBase(int TipoCF, TDataSet* dsTesta, bool AggScontiT, bool GesContoBonifici);
  // Head checks: every failed one is reported; agent, transport, carrier
  // and port repair the head without failing it.
  virtual bool ControllaTestaBase(int TipoCF, TDataSet* dsTesta);
  // Row completion from the head, the article, the customer's codes, the
  // price lists (only with AssegnaPrezzo) and the commission rules.
  virtual bool CompletaRigoBase(int Tipo, int TipoCF, TDataSet* dsTesta, TDataSet* dsRigo, bool AssegnaPrezzo);
  // Row checks (Tipo 991: an invoice row whose ordinary-row VAT checks are skipped).
  virtual bool ControllaRigoBase(int Tipo, int TipoCF, TDataSet* dsTesta, TDataSet* dsRigo);
  // Does nothing and answers true.
  virtual bool AggiornaDatiDettagliBase(int Tipo, TDataSet* dsTesta, TDataSet* dsRigo, TDataSet* dsDettaglio);
  // Amounts and commissions of a row sold by detail quantities, once its
  // details are stored; posts the row.
  virtual bool AggiornaDatiRigheBase(int Tipo, TDataSet* dsTesta, TDataSet* dsRigo);
  // Totals of the head (kinds 0, 1, 2, 4) through the totals engine, the
  // counterpart's progressive totals, packages, weights, volume, labour.
  // The head is left in insert or edit.
  virtual bool CalcolaTotaliTesta(int Tipo, TDataSet* dsTesta);

  // The one engine of the program (made on the first call).
  static TFXzqvAgentiDMGeneraDocumenti* Instance();
  // Frees the one engine (the end of the program; tests start afresh).
  static void LiberaIstanza();

  // Copies the configuration options the steps read; clears ProvvInfo.
  // Drivers call it once before each document.
  virtual void InitVariabiliCFG();

  // ---- offers (kind 4)
  virtual bool CompletaTestaOFC(TDataSet* dsTesta, TDataSet* dsProto, QString& RifDoc, bool AggScontiT);
  virtual bool ControllaTestaOFC(TDataSet* dsTesta);
  virtual bool CompletaRigoOFC(TDataSet* dsTesta, TDataSet* dsRigo, bool AssegnaPrezzo);
  virtual bool ControllaRigoOFC(TDataSet* dsTesta, TDataSet* dsRigo);
  virtual bool AggiornaDatiTestaOFC(TDataSet* dsTesta);
  virtual bool AggiornaDatiRigheOFC(TDataSet* dsTesta, TDataSet* dsRigo);
  virtual bool AggiornaDatiDettagliOFC(TDataSet* dsTesta, TDataSet* dsRigo, TDataSet* dsDettaglio);

  // ---- customer orders (kind 2)
  virtual bool CompletaTestaORC(TDataSet* dsTesta, TDataSet* dsProto, QString& RifDoc, bool AggScontiT);
  virtual bool ControllaTestaORC(TDataSet* dsTesta);
  virtual bool CompletaRigoORC(TDataSet* dsTesta, TDataSet* dsRigo, bool AssegnaPrezzo);
  virtual bool ControllaRigoORC(TDataSet* dsTesta, TDataSet* dsRigo);
  virtual bool AggiornaDatiTestaORC(TDataSet* dsTesta);
  virtual bool AggiornaDatiRigheORC(TDataSet* dsTesta, TDataSet* dsRigo);
  virtual bool AggiornaDatiDettagliORC(TDataSet* dsTesta, TDataSet* dsRigo, TDataSet* dsDettaglio);

  // ---- delivery notes (kind 0; a head with IdClienteTp "FO" is addressed to a supplier)
  virtual bool CompletaTestaDDT(TDataSet* dsTesta, TDataSet* dsProto, QString& RifDoc, bool AggScontiT);
  virtual bool ControllaTestaDDT(TDataSet* dsTesta);
  virtual bool CompletaRigoDDT(TDataSet* dsTesta, TDataSet* dsRigo, bool AssegnaPrezzo);
  virtual bool ControllaRigoDDT(TDataSet* dsTesta, TDataSet* dsRigo);
  virtual bool AggiornaDatiTestaDDT(TDataSet* dsTesta);
  // Row amounts, then the stock movement of a stock-moving row.
  virtual bool AggiornaDatiRigheDDT(TDataSet* dsTesta, TDataSet* dsRigo);
  virtual bool AggiornaDatiDettagliDDT(TDataSet* dsTesta, TDataSet* dsRigo, TDataSet* dsDettaglio);

  // ---- invoices (kind 1, numbered on the VAT registers)
  virtual bool CompletaTestaFAT(TDataSet* dsTesta, TDataSet* dsProto, QString& RifDoc, bool AggScontiT);
  virtual bool ControllaTestaFAT(TDataSet* dsTesta, bool FlCtrlPIvaCFis);
  virtual bool CompletaRigoFAT(TDataSet* dsTesta, TDataSet* dsRigo, bool AssegnaPrezzo);
  virtual bool ControllaRigoFAT(TDataSet* dsTesta, TDataSet* dsRigo);
  virtual bool AggiornaDatiTestaFAT(TDataSet* dsTesta);
  virtual bool AggiornaDatiRigheFAT(TDataSet* dsTesta, TDataSet* dsRigo);
  virtual bool AggiornaDatiDettagliFAT(TDataSet* dsTesta, TDataSet* dsRigo, TDataSet* dsDettaglio);

  // ---- stock movements (kind 99; none of the shared operations)
  virtual bool CompletaTestaMAG(TDataSet* dsTesta, TDataSet* dsProto, QString& RifDoc, bool AggScontiT);
  virtual bool ControllaTestaMAG(TDataSet* dsTesta);
  virtual bool CompletaRigoMAG(TDataSet* dsTesta, TDataSet* dsRigo);
  virtual bool ControllaRigoMAG(TDataSet* dsTesta, TDataSet* dsRigo);
  virtual bool AggiornaDatiTestaMAG(TDataSet* dsTesta);
  virtual bool AggiornaDatiRigheMAG(TDataSet* dsTesta, TDataSet* dsRigo);
  virtual bool AggiornaDatiDettagliMAG(TDataSet* dsTesta, TDataSet* dsRigo, TDataSet* dsDettaglio);

  // The engine's own driver: one document per staged head, each in its own
  // transaction; false when the run stopped on an error.
  virtual bool ElaboraDocumenti(TDataSet* cdsDocumentiT, TDataSet* cdsDocumentiR, TDataSet* cdsDocumentiD);

  // ---- further operations of the agents' engine
  // Analytic fields of a delivery-note (0) or invoice (1) row from the head's causal; always true.
  bool AssegnaAnaliticaRigo(int Tipo, TDataSet* dsTesta, TDataSet* dsRigo);
  // Whether serial numbers are managed and staged for the document; leaves
  // TavoMatricoleCDS open on them.
  bool EsistonoMatricole(int Tipo, int Chiave);

  // ---- the kind table
  struct TDatiTipoDocumento {
    int Tipo;
    const char* Suffisso;  // "DDT", "FAT", "ORC", "OFC", "MAG"
    const char* TabellaTeste;
    const char* TabellaRighe;
    const char* TabellaTot;   // empty for stock movements
    const char* ChiaveTesta;  // empty for stock movements
    const char* ChiaveRigo;
    const char* CampoQuantita;
  };
  // The entry of a kind (0, 1, 2, 4, 99), or null.
  static const TDatiTipoDocumento* DatiTipoDocumento(int Tipo);
  // The engine's head, rows, numbering and totals datasets of a kind (null when none).
  TXClientTable* TabellaTeste(int Tipo) const;
  TXClientTable* TabellaRighe(int Tipo) const;
  TXClientTable* TabellaProtocolli(int Tipo) const;
  TXClientTable* TabellaTotali(int Tipo) const;
  // The quantity field of a row of the kind: "QuantitaOrd" for 2, 4 and 12, else "Quantita".
  static QString CampoQuantitaRigo(int Tipo);
  // Closes a client table and opens it again on its empty-set condition.
  static void RiapriVuota(TXClientTable* tabella);

  // Whether the program's main window exists (the interactive program sets
  // it; false in the replication program and the tests). Offers and orders
  // take the user's description as RefInterno only when it is set.
  static bool MainFormPresente();
  static void SetMainFormPresente(bool presente);

  // ---- components
  TXClientTable* TRSOfferteTC = nullptr;      // OfferteCliTeste, "KOfferteCliT = -1"
  TXClientTable* TRSOfferteRC = nullptr;      // OfferteCliRighe, "KOfferteCliR = -1"
  TXClientTable* TRSOfferteTotC = nullptr;    // OfferteCliTot, "KOfferteCliT = -1"
  TXClientTable* TRSOrdiniTC = nullptr;       // OrdiniCliTeste
  TXClientTable* TRSOrdiniRC = nullptr;       // OrdiniCliRighe
  TXClientTable* TRSOrdiniTotC = nullptr;     // OrdiniCliTot
  TXClientTable* TRSBolleTC = nullptr;        // BolleCliTeste
  TXClientTable* TRSBolleRC = nullptr;        // BolleCliRighe
  TXClientTable* TRSBolleTotC = nullptr;      // BolleCliTot
  TXClientTable* TRSFattureTC = nullptr;      // FattureCliTeste
  TXClientTable* TRSFattureRC = nullptr;      // FattureCliRighe
  TXClientTable* TRSFattureTotC = nullptr;    // FattureCliTot
  TXClientTable* TRSMovMagT = nullptr;        // MovMagazzinoT, "Esercizio = -1"
  TXClientTable* TRSMovMag = nullptr;         // MovMagazzino, "KMovMag = -1"
  TXClientTable* TRSMovMagD = nullptr;        // MovMagazzinoD, "KMovMag = -1"
  TXClientTable* TRSDettQtaDoc = nullptr;     // DettQtaDoc, "KDettQta = -1"
  TXClientTable* TRSProtDoc = nullptr;        // ProtDocumenti, "Anno = -1"
  TXClientTable* TRSProtIVA = nullptr;        // ProtIVA, "Anno = -1"
  TXClientTable* TRSProtMagazzino = nullptr;  // ProtMagazzino, "Esercizio = -1"
  TXClientTable* TRSEsistenzeArt = nullptr;   // EsistenzeArt, "IdProdotto = ''"
  TXClientTable* TRSLottiSaldi = nullptr;     // LottiSaldi, "IdProdotto = ''"
  TXClientTable* TRSPartiteMaga = nullptr;    // PartiteMaga, "IdProdotto=''"
  TXClientTable* TRSLotti = nullptr;          // Lotti, "IdLotto = ''"
  TXQuery* TRSQAppo = nullptr;                // scratch query, also for the totals engine
  TXQuery* qRigheDoc = nullptr;               // the rows of one document, read back
  TXQuery* TavoMatricoleCDS = nullptr;        // staged serial numbers of a document (MatDettMatricole)

 protected:
  // The option copies of InitVariabiliCFG.
  TProvvInfo ProvvInfo;
  bool FlGesContropart = false;
  int NumDayVal = 0;
  bool SOFC_FlImportaDSEstesa = false;
  bool GesFornitore = false;
  bool SORC_FlImportaDSEstesa = false;
  bool SVEN_FlImportaDSEstesa = false;
  int TipoRigoPS = 0;
  bool FlDettCosti = false;
  int GesDateComp = 0;

  // Where the standard engine (DMI_GeneraDocumenti.h) differs inside a step.
 public:
  // The FlagTest of the account tests of a delivery note (Tipo 0) or an
  // invoice (1, `emissioneDifferita`: its causal's FlTipoEmissione is 1).
  virtual int FlagTestConto(int Tipo, bool emissioneDifferita) const;
  // Whether the article's package quantity is kept on a row (newer ERP databases).
  virtual bool UsaQtaImballo() const;
  // Whether delivery-note and invoice rows get their analytic fields.
  virtual bool GesAnaliticaRighe() const { return true; }
  // Whether the stock movement of a delivery-note or invoice row takes the
  // staged serial numbers.
  virtual bool GesMatricoleRighe() const { return true; }
  // The engine ElaboraDocumenti drives: the class's own Instance.
  virtual TFXzqvAgentiDMGeneraDocumenti* IstanzaDriver() const;

 protected:
  // Shows a step's failure (warning, OK).
  void Avviso(const QString& testo) const;
  // Shows an information message (OK).
  void Informazione(const QString& testo) const;

 public:
  // Read access for drivers and tests.
  const TProvvInfo& DatiProvvigioni() const { return ProvvInfo; }
  int GetNumDayVal() const { return NumDayVal; }
  int GetGesDateComp() const { return GesDateComp; }
  bool GetFlDettCosti() const { return FlDettCosti; }
  int GetTipoRigoPS() const { return TipoRigoPS; }

 private:
  void CreaComponenti();
  void CalcolaPesiVolumeRigoInterno(int Tipo, TDataSet* dsRigo);
  // The agents' commissions of a row on its counter-value (ProvvInfo initialised).
  void ProvvigioniRigo(int Tipo, TDataSet* dsTesta, TDataSet* dsRigo, long double& p1, long double& p2);

  TXDatabase* database_ = nullptr;
};
