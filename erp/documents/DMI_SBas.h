#pragma once
// TDMISBas: the document rules shared by every commercial document. One
// instance for the program's life, made through the data-module registry
// (CreaDMISBas, a subclass registered under "TDMISBas" is made instead) and
// reached through the global DMISBas. Every rule is virtual; the rules are
// declared in the order of their slots, and the areas built later take their
// place among them.
//
// Statements run on the company connection (SetDatabase, else the session's
// "GlobalDatabase"); the numbering reads and writes through the caller's
// dataset over ProtDocumenti and so inside the caller's transaction. Values
// are bound parameters. Dates are day numbers (erp/base/BusinessRecords.h).
// Messages go through the message box (collected in its collecting mode).

#include "erp/base/BusinessRecords.h"
#include "framework/shell/XDataModule.h"

#include <QString>

class TDataSet;
class TXClientTable;
class TXTable;
class TXDatabase;
class TXlkTable;

// The free delivery address of a document.
struct tConsegnaMerce {
  QString RagioneSociale, DatiAggiuntivi, Indirizzo, Nazione, IdCAP, Localita, IdProvincia, Indirizzo2;
};
void ClearConsegnaMerce(tConsegnaMerce& c);

class TDMISBas : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMISBas(QObject* owner = nullptr);
  ~TDMISBas() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---

  // The exemption of a row: the defaults' "IdIva" for an empty code, else
  // the base rules' AssegnaIdEsenzioneBase.
  virtual QString AssegnaIdEsenzione(const QString& IdEsenzione, const QString& IdProdotto, int TipoRigo, int TipoDoc);
  // Start (TipoData 0) or end (else) of the competence period of a
  // document date, and the competence dates of a row being edited: both
  // through the base rules (BBAS_DataCompetenzaDoc, BBAS_AssegnaDateCompetenzaRigoDoc).
  virtual DayNumber DataCompetenzaDoc(int TipoData, DayNumber DataDoc, TDataSet* Tabella);
  virtual void AssegnaDateCompetenzaRigoDoc(int FlGestione, TDataSet* tTesta, TDataSet* tRighe,
                                            DayNumber ADataCompetenzaContabile);
  // The destination of a header (FlTipoDest 1 a stored destination, 2 the
  // free address of ConsegnaMerce): TipoOp 0 one line, 1 the address lines
  // joined by "\n"; empty without destination or for another TipoOp.
  virtual QString LeggiDatiDestinazioneDoc(int TipoOp, const QString& CodContoTp, const QString& CodConto,
                                           TDataSet* dsDati, const QString& NomeCampoRagioneSocialeDest);

  // Whether a delivery note (0), invoice (1) or fee note (2) may be saved
  // with its date (DataDocumento of tTestaDoc, with Anno, Serie, IdCausale,
  // FlTipoDoc) against the last one registered: the SVEN 01 / SPAR 01 level
  // 0 never checks, 1 asks (No by default), 2 refuses.
  virtual bool CheckDataDDTFAT(int TipoDoc, TDataSet* tTestaDoc);
  // NoteStampa followed by the notes of CfgNoteStampaDocs for the type (or
  // every type), the causal (or every causal) valid at DataStampa, by end
  // date, start date and number, joined by CR LF.
  virtual QString LeggiNoteDocumento(int FlTipoDocumento, const QString& IdCausale, DayNumber DataStampa,
                                     const QString& NoteStampa);
  // Whether the customer is resident in Italy; "XX" reads its country.
  virtual bool ProdottiAA_ClienteSoggetto(const QString& IdCliente, int IdDestinazione, const QString& IdIsoCli);

  // Whether a customer (2) or supplier (12) order has rows cancelled by hand.
  virtual bool CheckAnnullamentoOrdini(int FlTipoDocumento, int KTestaDoc);
  // For a document without destination, under SBAS 01 FlCheckDestinazione:
  // an account with usable destinations asks (No by default) whether to go on.
  virtual bool ControllaDestinazioni(const QString& IdContoTp, const QString& IdConto, DayNumber DataCtrl);
  // The free delivery address as "Name=value" lines joined by CR LF.
  virtual QString SetConsegnaMerce(const tConsegnaMerce& AParamConsegnaMerce);

  // Numbering on ProtDocumenti (every document type but the customer
  // invoice). Tabella is the caller's dataset over the table, refreshed
  // first. Inside a transaction the row is locked until the caller's commit
  // (ProtocolRowLock.h), so that sessions never take one number twice.
  //
  // The suggested number: Progressivo + 1; 0 when the row does not exist;
  // -1 after a message when the reading failed.
  virtual int GetProtocolloDoc(TDataSet* Tabella, int TipoDoc, int Anno, int Serie);
  // DsSerie of the row, empty when there is none.
  virtual QString GetDescrizioneSerieDoc(TDataSet* Tabella, int TipoDoc, int Anno, int Serie);
  // TipoAgg 0 registers Numero as used by a document of DataDoc (Progressivo
  // and DataUltDocum only rise; an earlier date warns when FlControllaData);
  // 1 gives Numero back when it is the last one (the date steps back to the
  // latest of the lower numbers); any other kind changes nothing. False
  // after a warning on failure, with the row's pending change cancelled.
  virtual bool SetProtocolloDoc(TDataSet* Tabella, int TipoDoc, int Anno, int Serie, int Numero, int TipoAgg,
                                DayNumber DataDoc, bool FlControllaData);

  // An account may be invoiced: a foreign one (IdISO set) needs a VAT
  // number or a fiscal code. The second form raises with AErrore's text.
  virtual bool CheckCodicePerFatturazione(const QString& ATipoConto, const QString& AConto, QString& AErrore);
  virtual void CheckCodicePerFatturazione(const QString& ATipoConto, const QString& AConto);
  // The row's Descrizione takes the reference; what passes 60 characters
  // goes into the notes fields of the type.
  virtual void AssegnaRiferimentoARigoDocumento(int ATipoDocumento, TDataSet* ARighe, const QString& ARiferimento);
  // _PrezzoNetto and _PrezzoNN of the row from its amounts and quantity.
  virtual void CalcolaPrezzi(TDataSet* ADataSet, const QString& AImportoNetto, const QString& AImportoNettissimo,
                             const QString& AQuantita, int ANumDecP);
  // Whether a zero price needs the user's attention, by the type's option.
  virtual bool DocsControllaPrezzo(int ATipoDocumento, const QString& AIdProdotto, bool AFlControllo,
                                   long double APrezzo);
  // The share of a document's value that counts for the risk exposure.
  virtual long double GetValoreRischio(int ATipoDocumento, long double AValore, int ATipoValore);
  // The print text 51 with the customer's framework agreement valid at the
  // date and printable on the kind (-1 any, 0 delivery notes, 1 invoices).
  virtual QString GetDicituraAccordoQuadroAA(const QString& AIdCliente, DayNumber ADataDocumento, int AIdLingua,
                                             int ATipoDoc);

  // --- components (created closed on the company connection)
  TXClientTable* TRSProtDocumenti = nullptr;  // ProtDocumenti, empty filter "Anno = -1"
  TXlkTable* lkMarche = nullptr;              // brands by "IdCliente;IdDestinazione" (read by the import)
  TXlkTable* lkLettereIntento = nullptr;
  TXlkTable* LkClientiProvv = nullptr;
  TXlkTable* lkFornitoriProvv = nullptr;

 protected:
  void Avviso(const QString& testo) const;

 private:
  TXDatabase* database_ = nullptr;
};

// The program's one instance (or the registered subclass); null before
// CreaDMISBas and after its destruction.
extern TDMISBas* DMISBas;

inline constexpr const char* kDMISBasClassName = "TDMISBas";

TDMISBas* CreaDMISBas(QObject* owner);

// The header table of a document type for the release of a number; empty
// for a type without one (1, the customer invoice, is numbered on ProtIva).
QString TabellaTesteProtocollo(int TipoDoc);

// "dd/mm/yyyy" of a day number (0: the empty date's text).
QString TestoData(DayNumber giorno);
