#pragma once
// TDMISBas: the document rules shared by every commercial document. One
// instance for the program's life, made through the data-module registry
// (CreaDMISBas, a subclass registered under "TDMISBas" is made instead) and
// reached through the global DMISBas. Every rule is virtual and declared in
// the order of its slot, whatever file builds it (DMI_SBas.*.cpp).
//
// Statements run on the company connection (SetDatabase, else the session's
// "GlobalDatabase"); the numbering reads and writes through the caller's
// dataset over ProtDocumenti and so inside the caller's transaction. Values
// are bound parameters. Dates are day numbers (erp/base/BusinessRecords.h).
// Messages go through the message box (collected in its collecting mode).

#include "erp/base/BusinessRecords.h"
#include "framework/data/XDataSetBase.h"
#include "framework/shell/XDataModule.h"

#include <QString>
#include <functional>

struct tParamSelLettereIntento;
class TDataSet;
class TXClientTable;
class TXTable;
class TXQuery;
class TXDatabase;
class TXlkTable;
class TKFormati;
struct TTipoRigoDoc;
struct tParamCalcolaSpese;
class TXElencoSpeseDoc;

// The free delivery address of a document.
struct tConsegnaMerce {
  QString RagioneSociale, DatiAggiuntivi, Indirizzo, Nazione, IdCAP, Localita, IdProvincia, Indirizzo2;
};
void ClearConsegnaMerce(tConsegnaMerce& c);

// A declaration of intent: the account and date asked about (and the key
// when known), the numbers, dates and telematic data read.
struct tLetteraIntento {
  DayNumber DataTest = 0;
  QString IdContoTp, IdConto;
  int KLettera = 0;
  QString NumLettIntento;
  long double NumProtIntento = 0;
  DayNumber DataLettIntento = 0, DataProtIntento = 0;
  QString ProtTelematico, ProtDocumento;
  DayNumber DataRicevuta = 0;
};
void InitLetteraIntento(tLetteraIntento& l);

// What callers of the row builders pass: a row check (dataset, check flag,
// block flag), their own row amounts (header, rows, calculated-field flag)
// and the goods total.
using TXControllaRigheDoc = std::function<bool(TDataSet* DataSet, bool FlCheck, bool CtrlBlk)>;
using TXCalcolaImportiRigoDoc = std::function<void(TDataSet* dsTTesta, TDataSet* dsTRighe, bool FlDaCalcField)>;
using TXCalcolaTotMerceDoc = std::function<void()>;

// What the document editor hands to the contribution proposal.
struct TParAssContributoDoc {
  TDataSet* DsTesta = nullptr;
  TDataSet* DsRighe = nullptr;
  TDataSet* DsTotali = nullptr;
  const TKFormati* FormatiCampo = nullptr;  // null: the program's formats
  bool FlDatiModificati = false;
};

class TDMISBas : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMISBas(QObject* owner = nullptr);
  ~TDMISBas() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;
  // The connection given to SetDatabase (null: the session's).
  TXDatabase* DatabaseAssegnato() const { return database_; }

  // --- the 87 virtual rules, in the order of their slots ---

  // The six amounts of the current row (in edit) from its header, for
  // customer invoices only (other types compute nothing). Header and payment
  // discounts count only with FlScontiTesta; without them ImportoNN and
  // ControvaloreNN repeat ImportoNetto and ControvaloreN.
  virtual void CalcolaImportiRigoDoc(TDataSet* dsTesta, TDataSet* dsRighe, int FlTipoDocumento,
                                     const QString& KTestaField, const QString& KRigoField, bool FlScontiTesta);

  // Appends and posts the withholding row of the header's customer (DMI_SBas.Ritenute.cpp): NumOrdine,
  // row type, quantity 1, warehouse and the row's competence dates; with the customer's rate at the
  // document date its recovery item (VAT code, accounts), Prezzo = rate x share of ASommaNN (of
  // ASommaNetto under FlNoScontiTesta) x the discount sign, and its description (what Descrizione
  // cannot hold continues in Note02); then the amounts, the accounts (contra-entries, the causal's or
  // the base rules'), the caller's row check. The new-record event is put back also on error.
  virtual void RitDocsCreaRigo(int ATipoDoc, int ATipoRigo, int AIdMagazzino, int ANumOrdine, long double ASommaNN,
                               long double ASommaNetto, TDataSet* ATesta, TDataSet* ARighe,
                               const TXControllaRigheDoc& fnControllaRighe, const TDataSetNotifyEvent& EventoNewRecord);

  // The total FlApplPerc names (0 document, 1 taxable, 2 gross goods, 3 net
  // goods; any other none) times Percentuale / 100, unrounded; 0 when either
  // is 0 at 6 decimals.
  virtual long double CalcolaPercentualeSpesa(const tParamCalcolaSpese& ParCalcolaSpese, int FlApplPerc,
                                              long double Percentuale);

  // The exemption of a row: the defaults' "IdIva" for an empty code, else
  // the base rules' AssegnaIdEsenzioneBase.
  virtual QString AssegnaIdEsenzione(const QString& IdEsenzione, const QString& IdProdotto, int TipoRigo, int TipoDoc);

  // Start (TipoData 0) or end (else) of the competence period of a
  // document date, and the competence dates of a row being edited: both
  // through the base rules (BBAS_DataCompetenzaDoc, BBAS_AssegnaDateCompetenzaRigoDoc).
  virtual DayNumber DataCompetenzaDoc(int TipoData, DayNumber DataDoc, TDataSet* Tabella);
  virtual void AssegnaDateCompetenzaRigoDoc(int FlGestione, TDataSet* tTesta, TDataSet* tRighe,
                                            DayNumber ADataCompetenzaContabile);

  // Header discounts by goods total (TipoOp 0 new document, 2 nothing);
  // CliFor 0 the customer, else the supplier of the header.
  virtual void ApplicaScontiSI(int TipoOp, int CliFor, TDataSet* dsTesta, long double TotMerce, int DecValore);

  // The header's exemption from account, destination, causal and declaration.
  virtual void ImpostaIdEsenzione(int FlTipoAnagrafica, TDataSet* Testa, DayNumber vvData, int FlTipoDocumento);
  virtual int CheckMultiEsenzione(const QString& IdContoTp, const QString& IdConto, DayNumber vDataDoc);

  // The key of the declaration chosen (the dialog only for more than one), 0 for none.
  virtual int SelMultiEsenzione(const QString& IdContoTp, const QString& IdConto, DayNumber vDataDoc, int Anno);

  // (Re)builds the fee rows of the product rows of tRigheDoc into
  // tRigheApp, right after each product row, with their links in cdsRAEDati
  // (FlGenera: a document being generated, rows in the company database;
  // else rows of the local work database, old fee rows removed first).
  // False after a warning.
  virtual bool RAEGestioneTasse(bool FlGenera, int TipoDoc, TDataSet* tTestaDoc, TDataSet* tRigheDoc,
                                TDataSet* cdsRAEDati, TDataSet* tRigheApp, const TXControllaRigheDoc& fnControllaRighe,
                                const TXCalcolaImportiRigoDoc& fnCalcolaImportiRighe,
                                const TXCalcolaTotMerceDoc& fnCalcolaTotMerce,
                                const TDataSetNotifyEvent& EventoNewRecord);
  virtual bool RAEAggiornaRiferimenti(TDataSet* cdsRAEDati, int OldRigo, int NewRigo, bool TipoAgg);
  virtual void RAESistemaRigheDoc(TDataSet* TRighe, TDataSet* TTesta, int TipoDocumento);

  // State and fulfilment of product row KRigo passed to its fee rows; only
  // "FlStato" is accepted as state column. Rows updated by the last
  // statement, 0 when fees are off, -1 after a warning.
  virtual int RAEAggiornaRigheTasse(int TipoDoc, int KRigo, const QString& CampoStato, int ValoreStato,
                                    long double QtaSpe, long double ImpSpe, long double CValSpe, long double QtaSal);
  virtual int RAEPulisciRifDoc(int TipoDoc);
  virtual bool RAETestRigheNuove(int TipoDoc, TDataSet* tTestaDoc, TDataSet* tRigheDoc);

  // Informs of a declaration expired within BBAS 05 NumDayScad days.
  virtual void CheckDataScadIntento(const QString& IdContoTp, const QString& IdConto, DayNumber DataDoc);

  // The destination of a header (FlTipoDest 1 a stored destination, 2 the
  // free address of ConsegnaMerce): TipoOp 0 one line, 1 the address lines
  // joined by "\n"; empty without destination or for another TipoOp.
  virtual QString LeggiDatiDestinazioneDoc(int TipoOp, const QString& CodContoTp, const QString& CodConto,
                                           TDataSet* dsDati, const QString& NomeCampoRagioneSocialeDest);

  // The residual totals (band 101) of an order, offer or delivery note;
  // false when the totals engine failed (its warning shown): the caller rolls
  // the document back. Types without residual totals answer true.
  virtual bool AggiornaTotDocDaEvadere(int TipoDoc, TDataSet* dsTesta);

  // 0 nothing fulfilled (or no rows), 1 partly, 2 entirely.
  virtual int AggStatoSaldoDettaglio(TDataSet* dsDettaglio);

  // TipoCalcolo -1 all, 0 gross, 1 net, 2 volume, 3 packages; dsArticoli on
  // the row's product, or null to read it (ArticoliProvv: provisional products).
  virtual void CalcolaPesiVolumeRigoDoc(TDataSet* TRighe, TDataSet* dsArticoli, int TipoCalcolo, int TipoDocumento,
                                        bool ArticoliProvv);

  // The header's packages, weights and volume from its rows (Temp: the
  // work table of the local work database); different figures change only
  // when the user says Yes (No without a user).
  virtual void CalcolaPesiVolumeTestaDoc(TDataSet* TTesta, int TipoOp, int TipoDocumento, bool Temp, bool Messaggio);
  virtual void CalcolaManodoperaTestaDoc(TDataSet* TTesta, int TipoOp, int TipoDocumento, int DecPrezzo, int DecValore,
                                         bool Temp, bool Messaggio);

  // DsVoceBase, else the item's own description; its translation when there is one.
  virtual QString LeggiDsVoceRecupero(const QString& IdVoce, int IdLingua, const QString& DsVoceBase);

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

  // The account's row discounts on a row without product (SBAS 01 FlAppScRigoClFo).
  virtual void AssegnaScontiCliForRigoNoProd(const TTipoRigoDoc* TR, const QString& IdContoTp, const QString& IdConto,
                                             TDataSet* dsRighe);

  // Declarations of intent: the kind of one, and whether its amount covers the document.
  virtual int TestTipoLetteraIntento(int KLettera);
  virtual bool TestLetteraIntentoImporto(int TipoDoc, int KLettera, int KTestaDoc, const QString& IdCliente,
                                         long double CvlDocumento);

  // The account's own code of the product, chosen in "Selezione prodotti"
  // when there are several; true when the account has any.
  virtual bool SelArticoloCliForDoc(TDataSet* dsDati, const QString& IdContoTp, const QString& IdConto,
                                    const QString& IdProdotto, const QString& DsCodProdotto);
  virtual void AssegnaArticoloCliForDoc(TDataSet* dsRigheDoc, const QString& IdContoTp, const QString& IdConto,
                                        const QString& IdProdotto, const QString& DsCodProdotto);

  // False when the price is below the SBAS 03 minimum price list and the
  // list blocks; the warning with FlVisMsg (the minimum shown with VisPrezzo).
  virtual bool CheckPrezzoListinoMinimo(const QString& IdDivisa, const QString& IdProdotto, const QString& IdUm,
                                        DayNumber DataElab, long double Prezzo, long double Cambio,
                                        long double FattConvProd, const TKFormati& LFormati, bool VisPrezzo,
                                        bool FlVisMsg);

  // The VAT code of a product row: the product's, the exemption's (through
  // the base rules), the reverse-charge codes of the product, then the
  // member state's code of a private EU customer. ADsArticolo may be null:
  // the product is read by code (AFlProvvisorio: the provisional products).
  virtual QString GetIdIvaRigoDoc(int AFlTipoDocumento, int ATipoRigo, TDataSet* ADsTestaDoc, TDataSet* ADsArticolo,
                                  const QString& AIdProdotto, bool AFlProvvisorio);

  // Exchange rate and its date on a purchase header being edited.
  virtual void AssegnaCambioDocAcq(int FlTipoOp, int FlTipoCampo, const QString& IdDivisa, DayNumber DataReg,
                                   DayNumber DataDoc, TDataSet* dsTestaDoc);

  // Of the year of DataCtrl and not revoked at it.
  virtual bool CheckLettIntentoAttiva(int KLettera, DayNumber DataCtrl);

  // Under SBAS 01 FlAssNoteProdEva the notes of a product whose notes are
  // not fixed, in the language (IdLingua > 0) when translated.
  virtual QString LeggiNoteDaProdottoEvaso(const QString& AIdProdotto, int AIdLingua);

  // Spreads the document's value over its account's declarations of intent
  // (the dialog TfDlgSelezionaLettereIntentoImporto, made through the dialog
  // substitution): true when the assignment rows are settled, false when
  // refused or cancelled (the rows as they were).
  virtual bool SelezionaLettereIntentoImporto(tParamSelLettereIntento& ParamSelLettereIntento);

  // Whether a customer (2) or supplier (12) order has rows cancelled by hand.
  virtual bool CheckAnnullamentoOrdini(int FlTipoDocumento, int KTestaDoc);

  // For a document without destination, under SBAS 01 FlCheckDestinazione:
  // an account with usable destinations asks (No by default) whether to go on.
  virtual bool ControllaDestinazioni(const QString& IdContoTp, const QString& IdConto, DayNumber DataCtrl);

  // The carbon-copy address of GetEMailAddressDaStampaDocs (below).
  virtual QString GetEMailAddressCCDaStampaDocs(TXQuery* Q, const QString& IdContoTp, const QString& IdConto,
                                                int FlTipoDocumento);

  // The free delivery address as "Name=value" lines joined by CR LF.
  virtual QString SetConsegnaMerce(const tConsegnaMerce& AParamConsegnaMerce);

  // Copies the detail lines of row AKRigoL (work table of the type in the
  // local work database) to row AKRigoW of ADettQta, after asking (Yes by
  // default). Nothing for a type without work table.
  virtual void DuplicaDettaglioRigoDoc(int ATipoDocumento, int AKTesta, int AKRigoL, int AKRigoW, TDataSet* ADettQta);

  // Whether a causal of the type (11 supplier invoices, 21 subcontracting
  // invoices) fits an acquired electronic invoice, and the invoice's kind:
  // 1 invoice, 2 debit note, 3 credit note, 0 else or when missing.
  virtual bool CheckTipoDocFatAcquisite(int AKFatturaT, const QString& AIdCausale, int ATipoDocumento);
  virtual int GetTipoDocFatAcquisite(int AKFatturaT);

  // The account's rate at a date: the one starting first, then the lower code.
  // False with BBAS 00 FlRitenuteDocs off; the row type (-1 without a rate) ignores the option.
  virtual bool CheckContoRitDocs(const QString& AIdContoTP, const QString& AIdConto, DayNumber ADataTest);
  virtual int GetTipoRigoRitDocsConto(const QString& AIdContoTP, const QString& AIdConto, DayNumber ADataTest);

  // Customer invoices (1) of an account with a rate: whether the rows other than the withholding
  // row call for it to be rebuilt (a new row before any stored one, or no such row at all).
  virtual bool RitDocsTestRigheNuove(int ATipoRigo, int ATipoDoc, TDataSet* AtRigheDoc);

  // Removes the old withholding rows (editing: stored ones marked Stato 3, the others deleted)
  // and builds the new one into AtRigheApp from the sums of the rows the row types select:
  // generating, the stored rows of the header; editing, the local work table of AtRigheDoc.
  // False after a warning; no row when either sum is 0 or no row type is configured.
  virtual bool RitDocsGestione(bool AFlGenera, int ATipoDoc, int ATipoRigo, TDataSet* AtTestaDoc, TDataSet* AtRigheDoc,
                               TDataSet* AtRigheApp, const TXControllaRigheDoc& fnControllaRighe,
                               const TXCalcolaTotMerceDoc& fnCalcolaTotMerce,
                               const TDataSetNotifyEvent& EventoNewRecord);

  // "(TipoRigo = a OR TipoRigo = b)" of the type's row types counted in the amounts, without
  // the withholding, packaging-contribution and WEEE row types; empty when none is left.
  virtual QString RitDocsListaTR(int ATipoDoc, int ATipoRigo);

  // Customer invoices: the current row's ImportoNN and ControValoreNN take ImportoNetto and ControValoreN.
  virtual void RitDocsSistemaRigheDoc(TDataSet* ATRighe, int ATipoDoc);

  // The packages of a row being fulfilled, rounded up: by the package size
  // (SBAS 03 FlRicalcoloImballi 1 on a partly, 2 also on a fully fulfilled
  // row), else the row's packages in the share selected of the ordered
  // quantity. A zero divisor in the branch taken gives 0.
  virtual double RicalcoloImballi(double AQuantita, double AQuantitaImballo, double ANumeroImballi, double AQuantitaOrd,
                                  double AQuantitaSel, bool AFlRigoEvasoTotalmente);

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

  // The customer's credit check by the base rules (FlForzaLettura has no
  // effect); 0 while no credit service is installed.
  virtual int TestStatoAmm(const QString& IdContoTp, const QString& IdConto, long double ValoreAggiuntivo,
                           bool FlForzaLettura);

  // A row being edited takes account, centre, item and job from the base
  // rules; a row in browse mode answers true untouched.
  virtual bool ImpostaContiRigoDoc(int TipoDoc, TDataSet* tTesta, TDataSet* tRighe);

  // The code itself, or the gift code of the rate on gift rows.
  virtual QString AssegnaCodiceIva(const QString& IdIva, int TipoRigo, int TipoDoc);
  virtual QString AssegnaCodiceEsenzione(const QString& IdEsenzione, const QString& IdProdotto, int TipoRigo,
                                         int TipoDoc);

  // The recipient (and carbon-copy) address of the documents a print query
  // Q lists; IdContoTp and IdConto name its account fields. Empty when the
  // documents are of more than one account or on any error. Without a
  // configured address an offer (4) to a prospect ("CP") or a quotation
  // request (14) to a prospect supplier ("FP") takes its EMail, else EMailPEC.
  virtual QString GetEMailAddressDaStampaDocs(TXQuery* Q, const QString& IdContoTp, const QString& IdConto,
                                              int FlTipoDocumento);

  // Declarations of intent (the base rules keep them and their amounts).
  virtual bool LettIntentoValida(DayNumber DataTest, TDataSet* DsCli, int FlTipoAnagrafica);

  // By key, or (when generating, or for documents up to 28/02/2017) the
  // first valid one of the account at DataTest; false when none.
  virtual bool LeggiLettIntento(tLetteraIntento& LetteraIntento, bool FlGenerazione);

  // The exemption's print text, with the declaration's references under BBAS 05 FlStRifLettera.
  virtual QString CalcolaDsEsenzione(const QString& IdIva, int IdLingua, const QString& NumLett, int NumProt,
                                     DayNumber DataLett, DayNumber DataProt);

  virtual bool IsTipoRigoProvvisorio(int ATipoDocumento, int ATipoRigo);

  // Spreads QtaEva over the open details of the selected orders (work
  // tables of the local work database); entries "KDettQta#quantity#KRigo",
  // the remainder as "0#quantity#0". ElencoTeste (may be null) collects the
  // order headers reserved on the company connection.
  virtual bool CheckOrdiniBCDett(int FlTipoDoc, const QString& IdProdotto, const QString& IdVariante,
                                 const QString& Gruppo, const QString& IdLotto, long double QtaEva,
                                 QStringList& ElencoDatiOrdini, QStringList* ElencoTeste);

  // The telematic protocol's print text of an exemption's declaration.
  virtual QString CalcolaDsProtTelematicoIntenti(const QString& IdIva, int IdLingua, const QString& ProtTelematico,
                                                 const QString& ProtDocumento, DayNumber DataRicevuta);

  // Rows whose competence dates lie in one month take the competence period
  // of ADataCompetenzaContabile; the main window's progress bar shows the
  // walk when there is a main window. Errors raise "Errore in aggiornamento
  // date competenza. Errore: ...".
  virtual void ImpostaCompetenzaRigheDocumento(TDataSet* ATesta, TDataSet* ARighe, TDataSet* ARigheNC,
                                               DayNumber ADataCompetenzaContabile);

  // An account may be invoiced: a foreign one (IdISO set) needs a VAT
  // number or a fiscal code. The first form raises with the second's AErrore text.
  virtual void CheckCodicePerFatturazione(const QString& ATipoConto, const QString& AConto);
  virtual bool CheckCodicePerFatturazione(const QString& ATipoConto, const QString& AConto, QString& AErrore);

  // The row's Descrizione takes the reference; what passes 60 characters
  // goes into the notes fields of the type.
  virtual void AssegnaRiferimentoARigoDocumento(int ATipoDocumento, TDataSet* ARighe, const QString& ARiferimento);

  // The code of a row without product on a sales document.
  virtual QString AssegnaCodiceIvaRigoNoProdDocVendita(const QString& AIdIva, int ATipoDocumento, int ATipoRigo,
                                                       TDataSet* ADsTesta);

  // All VAT codes of the rows (and, under SBAS 01 FlTipoIvaSpeseAtt 1, of
  // the header's expenses) belong to one OSS/IOSS regime, and for invoices
  // and retail sales to the document's. Never raises: false with the reason
  // in AErrMsg. The rows keep their filter and current record.
  virtual bool ControllaCoerenzaAliquoteIva(int ATipoDocumento, int ATipoRegimeOSS, TDataSet* ADsTestaDoc,
                                            TDataSet* ADsRigheDoc, QString& AErrMsg);

  // _PrezzoNetto and _PrezzoNN of the row from its amounts and quantity.
  virtual void CalcolaPrezzi(TDataSet* ADataSet, const QString& AImportoNetto, const QString& AImportoNettissimo,
                             const QString& AQuantita, int ANumDecP);

  // NumeroRigo from 1 over the rows not deleted (Stato < 3); always true.
  virtual bool RicalcoloNumeroRighe(TDataSet* ATable);

  // Whether a zero price needs the user's attention, by the type's option.
  virtual bool DocsControllaPrezzo(int ATipoDocumento, const QString& AIdProdotto, bool AFlControllo,
                                   long double APrezzo);

  // The share of a document's value that counts for the risk exposure.
  virtual long double GetValoreRischio(int ATipoDocumento, long double AValore, int ATipoValore);

  // Fills the list with the expenses whose association fits the record, the
  // most specific first (so it wins its kind); an expense-row kind is left
  // out without the SBAS 01 TipoRigoSPE row type or a recovery item.
  virtual void LeggiSpeseDocumenti(TXElencoSpeseDoc& ElencoSpese, const tParamCalcolaSpese& AParCalcolaSpese);

  // Importo, its percentage, and every tier whose measure lies above
  // ValoreMin and not above ValoreMax, rounded at NumDecDivisa; 0 for an
  // unknown expense.
  virtual long double GetValoreSpesa(const QString& AIdSpesa, const tParamCalcolaSpese& ParCalcolaSpese);

  // Expense rows of the local work table of the type (all with an item, or
  // the item's) that come from no other document: new ones deleted, stored
  // ones marked Stato 3.
  virtual void EliminaRigheSpese(int ATipoDocumento, const QString& AIdVoceSpesaGen);

  // Keeps the expenses to recalculate (forced, or a header value still 0 on
  // a document that fulfils nothing), clears the header value of a forced
  // one and removes the old expense rows; true when it changed either.
  virtual bool ControllaSpese(TXElencoSpeseDoc& ElencoSpese, const tParamCalcolaSpese& AParCalcolaSpese,
                              TDataSet* ADsTesta);

  // One row appended to ADsRighe (and posted) per expense-row expense with a
  // value and a known recovery item: the header's key and party, NumOrdine
  // 1024 after the last (NumOrdineBase 0: the dataset's own), the SBAS 01
  // TipoRigoSPE row type, the item's code, description, VAT code and
  // accounts, quantity 1 at the value, amounts by AfnCalcolaImportiRighe or
  // the expense-row variant. True when a row was added.
  virtual bool GeneraRigheSpese(const TXElencoSpeseDoc& ElencoSpese, const tParamCalcolaSpese& AParCalcolaSpese,
                                TDataSet* ADsTesta, TDataSet* ADsRighe,
                                const TXCalcolaImportiRigoDoc& AfnCalcolaImportiRighe);

  // The values of the transport, packing and collection expenses into their
  // header fields (collection also resets FlSpeseIncasso); 0 writes nothing.
  virtual void GeneraSpeseTesta(const TXElencoSpeseDoc& ElencoSpese, const tParamCalcolaSpese& AParCalcolaSpese,
                                TDataSet* ADsTesta);

  // The document contribution (DMI_SBas.Contributo.cpp).
  virtual long double CalcolaValoreContributo(TDataSet* ADsRighe, long double ACambio, int ANumDec,
                                              long double APercContributo, long double ATotDocumento);
  virtual QString CalcolaTestoContributo(int AKFatturaT, int ALingua);
  virtual void AggiornaValoreContributo(TDataSet* ADsTesta, TDataSet* ADsRighe);
  virtual void AssegnaValoreContributoDocumenti(const TParAssContributoDoc& AParAssContributoDoc);

  // The print text 51 with the customer's framework agreement valid at the
  // date and printable on the kind (-1 any, 0 delivery notes, 1 invoices).
  virtual QString GetDicituraAccordoQuadroAA(const QString& AIdCliente, DayNumber ADataDocumento, int AIdLingua,
                                             int ATipoDoc);

  // The translation of a description (table, code, language) by the
  // languages service, not built here: unset, nothing is translated.
  std::function<QString(const QString& tabella, const QString& codice, int lingua)> LeggiDescrizioneLingua;
  // The document-mailing addresses of an account (type, code, destination,
  // document type), by the mailing service, not built here: unset, none.
  std::function<QString(const QString&tipoConto, const QString&conto, int destinazione, int tipoDocumento)>
      GetIndirizzoEMail, GetIndirizzoEMailCC;
  // The base rules' credit check of an account; unset, 0.
  std::function<int(const QString& tipoConto, const QString& conto, long double valore)> TestStatoAmmConto;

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

// What the read-quantity allocations to open orders share: a quantity as
// plain text with a point ("6", "2.5"); the reservation group of the order
// heads by the kind of document prepared (0, 1, 3, 6, 10, 11, 12; empty
// for any other); the ORDER BY columns of the precedence of BPOS 01 (heads
// aliased T), from the fixed column lists only.
QString TestoQuantita(long double q);
QString GruppoPrenotazioneOrdini(int FlTipoDoc);
QStringList PrecedenzaOrdini();

// Analytic checks of the current row of ADsRighe (BCAN 01): its centre, job
// and item exist and are usable, and its centre detail (ADsDettaglio, may
// be null) adds up to AImporto. Each failure is shown with AFlMessaggi.
bool ControllaAnaliticaRigoDoc(TDataSet* ADsRighe, bool AFlAccettaNullo, bool AFlMessaggi, long double AImporto = 0,
                               int AKRigoDoc = 0, TDataSet* ADsDettaglio = nullptr);
bool ControllaTotaleAnaliticaRigoDoc(TDataSet* ADsDettaglio, bool AFlMessaggi, int AKRigoDoc, long double AImporto);

// Company upgrade of the withholding rates (a registered company upgrade
// step): an AliquoteDocs still keyed by (TipoRigoAliqDocs, IdAliquota) is
// made again on its descriptor with IdAliquota as IdAliqDocs, keeping its
// rows; AliquoteDocsCF is created when missing. A code kept under two row
// types raises (nothing is changed). Nothing in a database without AliquoteDocs.
void AggiornaTabelleRitenuteDocs(TXDatabase& db);
