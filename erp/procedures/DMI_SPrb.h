#pragma once
// TDMISPrb: the production procedures: work orders, production requests and planning, cycles and technical cards,
// deposit values. One instance for the program's life (CreaDMISPrb, a subclass registered under "TDMISPrb" is made
// instead), reached through the global DMISPrb. Its operations take their slots as they are built.

#include <QDateTime>
#include <QStringList>
#include <functional>

#include "erp/procedures/DatiVersamenti.h"
#include "erp/procedures/ProcedureModule.h"

class TDataSet;
class TXCustomClientDataSet;
class TXField;
class TXQuery;

class TDMISPrb : public TXProcedureModule {
  Q_OBJECT
 public:
  explicit TDMISPrb(QObject* owner = nullptr);
  ~TDMISPrb() override;

  // --- production requests and planning
  // Requests (PRDRichieste, FlOrigine 1) for the open rows of a customer
  // order that have none yet, in a transaction of their own; false (all
  // rolled back, the message shown) on a failure.
  virtual bool GeneraRDPDaOrdineCliente(int KTestaOrdine);
  // The requests of the order head (or of one row, KRigoOrd) follow the
  // order's changes; the production orders of changed requests go to -1.
  virtual bool AggiornaPRDRichieste(TDataSet* Richieste, TDataSet* dsDatiTesta, int KRigoOrd);
  // Invalidates the production orders of the key list ("15, 16, "); for an
  // open order their work orders, commitments, units and activities too.
  virtual void AggiornaDatiODP(const QString& AElencoODP, int AKOrdineT, int AKOrdineR);
  // Deletes the requests of an order row, invalidating their orders first.
  virtual void CancellaRDPDaOrdini(int KOrdineT, int KOrdineR);
  // The production state of an order row: -1 none, 0 requested, 1 planned,
  // 2 in production, 3 produced.
  virtual int RigoGenRDP(int KOrdineR, const QString& IdCausale, bool FlGenerico);
  virtual bool EliminaRDPAltreUP(const QString& IdUnitaProd);
  virtual bool CheckUPCollegate(const QString& IdUnitaProdBase);
  // Sets fulfilled (4), planned (1) and unplanned (0) production orders;
  // a null list is skipped.
  virtual bool GestionePianificazione(const QStringList* ListaODPEvasi, const QStringList* ListaODPPian,
                                      const QStringList* ListaODPAnPian);
  virtual bool TestPianoValido(const QString& IdUnitaProd);
  virtual void InvalidaPiano(const QString& IdUnitaProd);
  // The date production must end by for a delivery on DataConsegna.
  virtual QDateTime CalcolaTempiConsegna(const QString& IdZonaConsegna, const QString& IdCliente,
                                         const QString& IdCalendario, int IdDestinazione,
                                         const QDateTime& DataConsegna);
  virtual int TrovaAlternativa(const QString& IdProdotto, const QString& IdVariante, const QDateTime& Data,
                               const QString& IdCliente);
  // The next free alternative of the product at the date (0 without cards).
  virtual int CalcolaMaxAlternativa(const QString& AIdProdotto, const QString& AIdVariante,
                                    const QDateTime& ADataRicerca);

  TXSQLDataSet* XSQLLeggiOrdini = ComponenteRichieste("XSQLLeggiOrdini");
  TXSQLDataSet* XSQLLeggiNoteRigoOrdine = ComponenteRichieste("XSQLLeggiNoteRigoOrdine");
  TXSQLDataSet* XSQLAggRDP = ComponenteRichieste("XSQLAggRDP");
  TXSQLDataSet* XSQLEliminaRDPNoOrd = ComponenteRichieste("XSQLEliminaRDPNoOrd");
  TXSQLDataSet* XSQLLeggiODPDaOrd = ComponenteRichieste("XSQLLeggiODPDaOrd");
  TXSQLDataSet* XSQLEliminaRDP = ComponenteRichieste("XSQLEliminaRDP");
  TXSQLDataSet* XSQLTestPRDRDP = ComponenteRichieste("XSQLTestPRDRDP");
  TXSQLDataSet* XSQLEliminaRDPAltraUP = ComponenteRichieste("XSQLEliminaRDPAltraUP");
  TXSQLDataSet* XSQLCheckUPM = ComponenteRichieste("XSQLCheckUPM");
  TXSQLDataSet* XSQLAggiornaUP = ComponenteRichieste("XSQLAggiornaUP");
  TXSQLDataSet* XSQLTestPianoValido = ComponenteRichieste("XSQLTestPianoValido");
  TXSQLDataSet* XSQLLeggiCausaleOrdCli = ComponenteRichieste("XSQLLeggiCausaleOrdCli");
  TXSQLDataSet* XSQLGetProgettoRigoOrdineCliente = ComponenteRichieste("XSQLGetProgettoRigoOrdineCliente");
  TXSQLDataSet* qMaxAlternativa = ComponenteRichieste("qMaxAlternativa");
  // The delivery lead times in use, read again after 5 s without use.
  TXQuery* cdsPRDTempiConsegna = CreaTempiConsegna();
  // The tick source of the cache in milliseconds (null: a steady clock).
  std::function<quint32()> OrologioMs;

 protected:
  virtual bool IsOrdineAperto(int KTesta);
  virtual QString GetProgettoRigoOrdine(int KOrdineRigo);

 private:
  // One statement of the requests with its fixed SQL (the SQL Server batch).
  TXSQLDataSet* ComponenteRichieste(const char* name);
  TXQuery* CreaTempiConsegna();

 public:
  // --- cycles, cards, units, barcodes
  // The first free cycle code from the counter "PRDCicli_CP" + 1 (8 digits).
  virtual QString CalcolaCodiceCiclo();
  // Raises the cycle-code counter to Valore (never lowers it).
  virtual void SetContatoreCodiceCiclo(int Valore);
  // A new code for a copy of the cycle: automatic or derived from the base.
  virtual QString GetNewCodiceCiclo(const QString& IdCicloBase);
  // Copies the cycle with its phases and phase details under a new code into
  // the caller's datasets; the new code, empty when none could be made.
  virtual QString CreaNuovoCiclo(const QString& IdCicloBase, TDataSet* TRSPRDCicli, TDataSet* TRSPRDCicliFasi,
                                 TDataSet* TRSPRDCicliFasiD);
  virtual int CalcolaIndiceRevisioneSchedaT(const QString& IdScheda);
  virtual int DuplicaScheda(int KSchedaT, TDataSet* tPRDSchedaTecnicaT, TDataSet* tPRDSchedaTecnicaD,
                            const QString& IdNuovoCiclo, QString& ErrMsg);
  virtual bool DuplicaAssociazioniSK(int KSchedaTO, int KSchedaTN, const QDateTime& DataInizio,
                                     TDataSet* tPRDArticoliSchedeT, TDataSet* tPRDArticoliSchedeTSP, QString& ErrMsg);
  virtual int CercaScheda(const QString& IdProdotto, const QString& IdVariante, const QDateTime& DataRicerca,
                          int IdAlternativa);
  virtual bool IsSemilavorato(const QString& IdProdotto, const QString& IdVariante, const QDateTime& DataElaborazione);
  virtual long double CalcolaQtaPerTempo(int AFlFaseCapacita, long double ACapacitaQta, long double AQuantita);
  virtual bool GestioneInstradamento(int TipoOp, int IdMagazzino, const QString& IdProdotto, QString& IdUnitaProd);
  virtual QString LeggiCalendarioUP(const QString& IdProdotto, int IdMagazzino, const QString& IdUnitaProd);
  virtual int LeggiMagazzinoRisorsa(const QString& IdRisorsa);
  virtual bool TestUtenteXUnitaProd(int IdUtente, const QString& IdUnitaprod);
  virtual bool TestOperatoreXUnitaProd(const QString& IdOperatore, const QString& IdUnitaprod);
  virtual QString ProponiUnitaProdXUtente(int IdUtente);
  virtual bool ValidaUnitaProdUtente(TXField* FIdUnitaProd, int IdUtente);
  virtual void ValidaOperatoreMov(TXField* ACampo, const QString& AUnitaProd, const QDateTime& ADataMov);
  virtual void ValidaProdottoTipologia(TXField* ACampo);
  virtual QString RicercaProdottoTipologiaSK();
  virtual QString ControllaNumeroBarcode(const QString& NumDoc);
  virtual QString ControllaNumeroBarcodeODL(const QString& NumDoc);
  virtual QString ControllaNumeroBarcodeODLSK(const QString& NumDoc, int& KODLSK);
  virtual void RegistraLogProduzione(int TipoOp, TDataSet* dsDati, const QString& DSCLog);

  TXSQLDataSet* XSQLGetContatoreCodCiclo = ComponenteCicli("XSQLGetContatoreCodCiclo");
  TXSQLDataSet* XSQLCreaContatoreCodCiclo = ComponenteCicli("XSQLCreaContatoreCodCiclo");
  TXSQLDataSet* XSQLCheckEsisteCodCiclo = ComponenteCicli("XSQLCheckEsisteCodCiclo");
  TXSQLDataSet* XSQLSetContatoreCodCiclo = ComponenteCicli("XSQLSetContatoreCodCiclo");
  TXSQLDataSet* qUltimaRevScheda = ComponenteCicli("qUltimaRevScheda");
  TXSQLDataSet* XSQLDuplicaAssociazioni = ComponenteCicli("XSQLDuplicaAssociazioni");
  TXSQLDataSet* XSQLCercaScheda = ComponenteCicli("XSQLCercaScheda");
  TXSQLDataSet* XSQLTestSemilavorato = ComponenteCicli("XSQLTestSemilavorato");
  TXSQLDataSet* qInstradamento = ComponenteCicli("qInstradamento");
  TXSQLDataSet* XSQLTestUteXUP = ComponenteCicli("XSQLTestUteXUP");
  TXSQLDataSet* XSQLTestOpeXUP = ComponenteCicli("XSQLTestOpeXUP");
  TXSQLDataSet* qUTXUtente = ComponenteCicli("qUTXUtente");
  TXSQLDataSet* XSQLLeggiAttivita = ComponenteCicli("XSQLLeggiAttivita");

 private:
  // One statement of the master data with its fixed SQL.
  TXSQLDataSet* ComponenteCicli(const char* name);

 public:
  // --- components (created closed on the company connection)
  TXlkTable* lkPRDRisorse = nullptr;
  TXlkTable* lkPRDCicli = nullptr;
  TXlkTable* lkSegnaposto = nullptr;
  TXlkTable* lkPRDCicliFasi = nullptr;
  TXlkTable* lkCLVFasi = nullptr;
  TXlkTable* lkPRDReparti = nullptr;
  TXlkTable* lkPRDOperatori = nullptr;
  TXlkTable* lkPRDArticoliSchedeT = nullptr;
  TXlkTable* lkPRDSchedaTecnicaT = nullptr;
  TXlkTable* lkPRDUnitaProd = nullptr;
  TXlkTable* lkPRDSchedaTecnicaD = nullptr;
  TXlkTable* lkPRDCausaliBP = nullptr;
  TXlkTable* lkPRDCalendari = nullptr;
  TXlkTable* lkPRDBPTeste = nullptr;
  TXlkTable* lkPRDRisorseGruppi = nullptr;
  TXlkTable* lkPRDODP = nullptr;
  TXlkTable* lkPRDTipiAttivita = nullptr;
  TXClientTable* TRSPRDLogOperazioni = nullptr;
  TXClientTable* TRSPRDRichieste = nullptr;
  TXClientTable* TRSPRDODLFasiRagg = nullptr;
  TXClientTable* TRSOrdiniT = nullptr;
  TXClientTable* TRSOrdiniR = nullptr;
  TXClientTable* TRSOrdiniTot = nullptr;
  TXClientTable* TRSRichiesteLav = nullptr;
  TXClientTable* TRSPRDODLFasi = nullptr;
  TXSQLDataSet* XSQLAppo = nullptr;
  TXSQLDataSet* XSQLAggStatoODP = nullptr;
  TXSQLDataSet* XSQLDuplicaAppo = nullptr;
  TXSQLDataSet* XSQLAggiorna = nullptr;
  TXSQLDataSet* XSQLLeggiMatricole = nullptr;
  TXSQLDataSet* XSQLLeggiOrdiniCLV = nullptr;
  TXSQLDataSet* XSQLAggiornaOT = nullptr;
  TXSQLDataSet* TRSQAppo = nullptr;

  // Tick counts in milliseconds: FFTick is the last use of the delivery-times cache.
  quint32 FTick = 0;
  quint32 FFTick = 0;

  // --- work orders
  // Launching, cancelled launches, balance and its reversal, the linked
  // subcontractor orders and the states of production orders and groups.
  // None opens a transaction: the caller's covers the writes and is rolled
  // back when an operation answers false. Those with ErrMsg or Errore clear
  // it, catch their failures, put the message there and show nothing.

  // Closes (FlStorno false) or reverses the balance of work order KODL in
  // the caller's TRSODLFasi; the balance record goes to or leaves
  // TRSPRDSaldiOrd (KODL, KODP, Data, Quantita, IdOperatore).
  virtual bool SaldoODL(TDataSet* TRSPRDSaldiOrd, TDataSet* TRSODLFasi, bool FlStorno, int KODL, int KODP,
                        QString& ErrMsg);
  // The balance of the subcontractor order row linked to the work order,
  // in the caller's heads and rows; true with nothing changed without one.
  virtual bool SaldoODLAggiornaDatiCLV(TDataSet* TRSOrdiniT, TDataSet* TRSOrdiniR, bool FlStorno, int KODL,
                                       QString& ErrMsg);
  // The production order of a work order, 0 when none.
  virtual int GetODPDaODL(int KODL);
  // "KODL" or "KODL/KODLSK" of the current record.
  virtual QString VisualizzaRifODL(TDataSet* dsODL);
  // The work order behind a movement of the subcontracting stock, 0 when none.
  virtual int CalcolaKODLMovMagazzino(int KMovmag);
  // Groups of work orders closed when all their members are balanced.
  virtual bool AllineaODLRaggruppati(int KODL, const QString& ListaKODL, QString& ErrMsg);
  // The production order's state from its work orders.
  virtual void AggiornaStatoODP(int KODP);
  // Back to planned, launch date cleared, serials released and deleted.
  virtual void AnnullaLanci(const QString& ListaKODL, QString& Errore);
  // Deletes the subcontractor order rows listed (KOrdTR), releasing their
  // requests and work orders; heads left without rows are deleted.
  virtual bool EliminaOrdiniTerzisti(const QString& ListaKR, QString& ErrMsg);
  // Events recorded for the work order and activity.
  virtual bool CheckEventiJob(int KODL, int KODLSK);
  // Every work order of that sequence number of the production order balanced.
  virtual bool CheckODPFaseSaldata(int KODP, int NumSequenza);
  // A planned work order launched at DataLancio (internal phases only).
  virtual void LanciaODL(int KODL, const QDateTime& DataLancio);
  // Open production events of the work order and activity.
  virtual bool CheckEventiProdAperti(int KODL, int KODLSK);
  // The quantities of closed events no deposit has taken yet.
  virtual long double CalcolaQuantitaDaEventi(int KODL, int KODLSK);
  // The state to show for a production or work order record: a launched
  // one with events shows as in progress when FlConsideraEventi.
  virtual int AssegnaValoreCampoStato(bool FlConsideraEventi, bool FlODL, TXField* ACampoStato);

  TXSQLDataSet* XSQLLeggiOT = nullptr;
  TXSQLDataSet* XSQLLeggiOrdiniCLVD = nullptr;
  TXQuery* qRigheOrdiniCLV = nullptr;
  TXQuery* qAggiornaODLRagg = nullptr;
  TXSQLDataSet* XSQLCheckODPFaseSaldata = nullptr;
  TXSQLDataSet* XSQLGetODPDaODL = nullptr;
  TXSQLDataSet* XSQLTrovaODLCaricoMagazzino = nullptr;
  TXSQLDataSet* XSQLCheckEventiJob = nullptr;
  TXSQLDataSet* XSQLCheckEventiProdAperti = nullptr;
  TXSQLDataSet* XSQLQuantitaDaEventiPr = nullptr;
  TXSQLDataSet* XSQLCheckStato = nullptr;

 protected:
  // Runs one statement written as the SQL Server text through `ds`, in the
  // form of the company connection's server.
  virtual void EseguiODL(TXSQLDataSet* ds, const QString& sqlServer);

 private:
  void CreaComponentiODL();

 public:
  // --- end of work orders

  // --- deposit values (erp/procedures/DMI_SPrb.Versamenti.cpp)
  // True when more than one resource has valued events on the movement.
  virtual bool CheckMultiRisorsa(int KMovBM);
  // Values the deposit of the current record of dsVersamento: the times and
  // costs of its resources and operators, the flat rate and the setup cost.
  // False only when its work order does not exist.
  virtual bool CalcolaValoriVersamento(TDataSet* dsVersamento, TDatiVersamentiVal& DatiVersamentiVal);
  // Refills the caller's dataset with the deposits the closed events without
  // quantity and without movement would make, valued as deposits; aWHERE is
  // a condition of the calling program added to both reads of the events.
  virtual void SimulaVersamentoNoQta(const QDateTime& DataElab, TXCustomClientDataSet* dsVersamentoSim,
                                     const QString& aWHERE);
  // The operators' value of the movement by the hourly cost bands, rounded to
  // the value decimals; 0 when one of the events lasts more than a day.
  virtual long double CalcolaValoreOperatoriOrario(const QString& IdOperatore, int KMovimentiBM);

  TXSQLDataSet* qContaRisorseV = ComponenteVersamenti("qContaRisorseV");
  TXSQLDataSet* qContaOperatori = ComponenteVersamenti("qContaOperatori");
  TXSQLDataSet* XSQLODLFasi = ComponenteVersamenti("XSQLODLFasi");
  TXSQLDataSet* XSQLLeggiCiclo = ComponenteVersamenti("XSQLLeggiCiclo");
  TXSQLDataSet* qLeggiEventi = ComponenteVersamenti("qLeggiEventi");
  TXSQLDataSet* qLeggiEventiNoQta = ComponenteVersamenti("qLeggiEventiNoQta");  // its text is the template
  TXSQLDataSet* qContaOperatoriNoQta = ComponenteVersamenti("qContaOperatoriNoQta");
  TXSQLDataSet* XSQLCkEvPiuGiorni = ComponenteVersamenti("XSQLCkEvPiuGiorni");
  // One statement of the deposit values with its fixed SQL.
  TXSQLDataSet* ComponenteVersamenti(const char* name);
  // --- end of deposit values
};

extern TDMISPrb* DMISPrb;

inline constexpr const char* kDMISPrbClassName = "TDMISPrb";

TDMISPrb* CreaDMISPrb(QObject* owner);
