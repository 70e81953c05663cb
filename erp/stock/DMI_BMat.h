#pragma once
// TDMIBMat: the serial-number rules module. One instance for the program's
// life, created through the data-module registry (CreaDMIBMat) and reached
// through the global DMIBMat; every rule is virtual so that a registered
// subclass can replace it. The rules are declared in the order of their
// slots; those whose area is not built yet are left out.
//
// Statements run on the company connection: the one given with SetDatabase,
// else the session's "GlobalDatabase". Values are bound parameters. Dates
// are day numbers compared as whole days. Database errors reach the caller.

#include <QHash>
#include <QString>
#include <QStringList>

#include "erp/base/BusinessRecords.h"
#include "framework/shell/XDataModule.h"

class TDataSet;
class TXClientDataSet;
class TXCustomClientDataSet;
class TXClientTable;
class TXDataSet;
class TXDatabase;
class TXTable;
class TXlkTable;
class TXSQLDataSet;

// A list of serials passed between the serial rules: key the product code,
// the character with code 1 and the serial code; the value is always 1.
using TElencoMatricole = QHash<QString, int>;
QString ChiaveElencoMatricole(const QString& IdProdotto, const QString& IdMatricola);

// The parameters of AssegnaMatricoleDaEventi. FlTipo 0 copies the serials of
// the declared product (KRigoDoc the shop-floor movement), 1 those of a
// component (KTestaDoc, KRigoDoc, KDettDoc the event's row). DsDati is the
// declaration row (KVersamento, KVersamentoC), DsDatiD its detail row or
// none, DsMatricole the serial details that receive the copies. The window
// FlTipoQuantita picks the serials by position: 2 the QuantitaSca after the
// first Quantita, 3 the QuantitaScaRec after both, 1 none, any other the
// first Quantita.
struct TParamGenMatricoleDaEventi {
  int FlTipo = -1;
  int KTestaDoc = 0;
  int KRigoDoc = 0;
  int KDettDoc = 0;
  TDataSet* DsDati = nullptr;
  TDataSet* DsDatiD = nullptr;
  TDataSet* DsMatricole = nullptr;
  int FlTipoQuantita = -1;
  long double Quantita = 0;
  long double QuantitaSca = 0;
  long double QuantitaScaRec = 0;

  void Inizializza() { *this = TParamGenMatricoleDaEventi(); }
};

// The parameters of GeneraMatricoleDaDoc: the target document row (with its
// detail row, or none), the source row whose serial details it copies, and
// the open dataset on MATDettMatricole that receives the copies.
struct TRegMatricoleDaDoc {
  int FlTipoDocumento = -1;
  int KTestaDoc = 0;
  int KRigoDoc = 0;
  int KDettDoc = 0;
  DayNumber DataDocumento = 0;
  int FlTipoDocumentoDa = -1;
  int KTestaDocDa = 0;
  int KRigoDocDa = 0;
  int TipoRigo = 0;
  QString IdProdotto;
  QString IdFase;
  int IdMagazzino = 0;
  QString IdCausale;
  long double Quantita = 0;
  TDataSet* dsDettaglio = nullptr;
  TDataSet* dsDettaglioDa = nullptr;
  TDataSet* tMATDettMatricole = nullptr;

  void Inizializza() { *this = TRegMatricoleDaDoc(); }
};

class TDMIBMat : public TXDataModule {
  Q_OBJECT
 public:
  explicit TDMIBMat(QObject* owner = nullptr);
  ~TDMIBMat() override;

  void SetDatabase(TXDatabase* db);
  TXDatabase& Database() const;

  // --- virtual rules, in slot order ---

  // The next free automatic code of a product (of the class when IdClasseMat
  // is given: the product is then not read) created on DataCrea (0: the
  // working date). '' when no code can or need be built; ErrMsg then holds
  // the reason when it is worth a message, else ''. At most 52 codes are
  // tried; every rebuild draws a new protocol number.
  virtual QString GeneraCodiceMatricola(const QString& IdProdotto, const QString& IdClasseMat, DayNumber DataCrea,
                                        QString& ErrMsg);
  // The next number of the counter of the class and product (an empty value
  // standing for "all") through spMATGetProtocollo, inside the caller's
  // transaction; a negative Incremento takes the last number back.
  virtual int GetProgressivo(const QString& IdProdotto, const QString& IdClasseMat, int ValoreIniziale, int Incremento);
  // Whether the code is free in the scope of SMAT01.FlGesUnivoca: 0 the
  // product, 1 the class when its FlUnivoca is 1 (else the product), 2 all
  // serials. A scope outside these values is taken as all serials.
  virtual bool CheckUnivoca(const QString& IdMatricola, const QString& IdProdotto, const QString& IdClasseMat);
  // Whether detail rows exist for the serial (for any serial of the product
  // when IdMatricola is '').
  virtual bool CheckMovimentata(const QString& IdMatricola, const QString& IdProdotto);
  // Whether the product needs serials on DataDoc: managed, with a class,
  // active on or before that day. The configuration is not consulted.
  virtual bool CheckProdottoMatricole(const QString& IdProdotto, DayNumber DataDoc);
  // Whether a row of the product dated DataDoc must be refused: serials on
  // in SMAT01 and the managed product activated after DataDoc. With
  // FlVisMsg the refusal is shown as a warning.
  virtual bool BloccaCampoRigo(const QString& IdProdotto, DayNumber DataDoc, bool FlVisMsg);
  // Moves every serial row of the dataset from the owner key OldK to NewK:
  // TipoOp 0 KRigoDoc, 1 KDettDoc, 2 KTestaDoc (read-only key columns are
  // written all the same). Never raises: false with the reason in Errore.
  // The dataset's filter comes back as it was.
  virtual bool AggiornaRiferimentiMatricole(int TipoOp, TDataSet* dsMatricole, int OldK, int NewK, QString& Errore);
  // Recomputes the serial's stored state (22 is stored as 2, with
  // FlMessaggi a warning), then its reservation (always cleared out of
  // stock), then the position of its latest load leaving out the stock row
  // KRigoDoc (0: none); without a load IdFase and IdMagazzino are stored.
  virtual void AggiornaStatoMatricole(int KRigoDoc, const QString& IdProdotto, const QString& IdMatricola,
                                      const QString& IdFase, int IdMagazzino, bool FlMessaggi);

  // Serial details of a stock-movement (TipoDoc 99) or phase-movement (199)
  // row from those of the document row that produced it (FlDiretto: those
  // entered on the movement row itself); at detail level only those of the
  // document detail OriKDettQta, written under NewKDettQta. These four
  // never raise: false with the reason in Errore. Nothing is written for a
  // movement before the start of serial management or for a product without
  // serials on the movement date.
  virtual bool GeneraMatricoleMag(bool FlDiretto, int TipoDoc, TDataSet* dsMagazzino, TDataSet* dsMatricole,
                                  TDataSet* dsMagazzinoDettNew, int OriKDettQta, int NewKDettQta, QString& Errore,
                                  bool FlAggStato);
  // The same for the serial details whose KRigoDoc is KRigoOri, written
  // under the stock row's KMovMag and KDettQta; the state is recomputed.
  virtual bool GeneraMatricoleDaRigoMag(int TipoDoc, TDataSet* dsMagazzino, TDataSet* dsMatricole,
                                        TDataSet* dsMagazzinoDett, int KRigoOri, int KDettQta, QString& Errore);
  // Phase movements of a product variant (owner kind 199); the detail row
  // is required.
  virtual bool GeneraMatricoleMagProdVar(TDataSet* dsMagazzino, TDataSet* dsMatricole, TDataSet* dsMagazzinoDettNew,
                                         QString& Errore, bool FlAggStato);
  // Removes the serial details of a movement row and recomputes each
  // serial's state without that row.
  virtual bool EliminaMatricoleMag(int TipoDoc, TDataSet* dsMagazzino, QString& Errore);

  // The total quantity of a serial-detail dataset: FlTipoCalcolo 0 the rows
  // with FlSelez 0, 1 those with FlSelez 1, else (or without FlSelez) all.
  // The dataset keeps its position and filter.
  virtual long double CalcolaTotMatricole(TXCustomClientDataSet* dsMatricoleC, int FlTipoCalcolo);
  // The state of a serial from its counted details (stock-movement details
  // without phase, phase-movement details whose movement made no stock
  // movement): 0 none, 1 more loaded, 2 balanced, 22 more unloaded. With
  // SMAT01.FlUsaMatNoCar a balanced serial with a customer-return load is 1.
  virtual int CalcolaStatoMatricola(const QString& IdProdotto, const QString& IdMatricola);
  // Stores the reservation of a serial: ValorePref 0 or 1 as given, any
  // other value computed (reserved by an open reserving document, unless out
  // of stock or already fulfilled by production).
  virtual void AggiornaPrenotatoMatricole(const QString& IdProdotto, const QString& IdMatricola, int ValorePref);
  // The serials of a reserving document (KRigo 0: every row of KTesta):
  // TipoOp 1 frees them, any other value recomputes them.
  virtual void AggiornaPrenotatoMatricoleDoc(int TipoOp, int TipoDoc, int KTesta, int KRigo);
  // Whether the serial entry may open for the current row of a document:
  // a saved row (not in edit or insert) dated on or after the start of
  // serial management, of a row type of a product that handles quantities,
  // and, with serials assigned on the last phase only, not a declaration
  // row (kinds 23, 32, 33, 96) on an earlier phase of its cycle.
  virtual bool AttivaPulsanteMatricola(int FlTipoDocumento, int TipoRigo, TDataSet* dsRigo, DayNumber DataDoc);
  // The movement kind of a document row: 0 load, 1 unload, 2 none.
  // Reserving documents never move stock; the others ask the stock causal
  // (DMIBMag).
  virtual int CalcolaTipoMovimento(int FlTipoDocumento, int TipoRigo, const QString& IdCausale);
  // Copies the serial details of the source row to the target row, each
  // marked as fulfilling its source detail. Errors reach the caller.
  virtual void GeneraMatricoleDaDoc(const TRegMatricoleDaDoc& RegMatricoleDaDoc);
  // Proposes the serials of a production declaration (AFlTipoDoc 32) or of
  // a return from a subcontractor (23) in the caller's serial datasets:
  // ADsMatricoleR receives the product's, taken from the serials reserved on
  // the production request of the work order (on the first phase, or with
  // SMAT01.FlAssegnaMatPrdUF on the last); ADsMatricoleC the component's,
  // taken from stock on a later phase and passed on to the product entries
  // of the same position. ListaMatricole and ListaMatricoleC carry what was
  // proposed across the calls of one declaration; a serial is proposed once.
  virtual void AssegnaMatricoleProduzione(int AFlTipoDoc, TDataSet* ATRigoR, TDataSet* ATRigoRD,
                                          TDataSet* ADsMatricoleR, TDataSet* ATRigoC, TDataSet* ATRigoCD,
                                          TDataSet* ADsMatricoleC, TElencoMatricole& ListaMatricole,
                                          TElencoMatricole& ListaMatricoleC);
  // Rebuilds the product row's serials from its component's serials on a
  // later phase. Filters and record positions come back as they were, also
  // on an error.
  virtual void RiassegnaMatricoleComposto(int FlTipoDoc, TDataSet* tRigoR, TDataSet* tRigoRD, TDataSet* dsMatricoleR,
                                          TDataSet* tRigoC, TDataSet* tRigoCD, TDataSet* dsMatricoleC);
  // Whether a detail row of the serial is fulfilled by another detail row.
  virtual bool CheckEvasa(const QString& IdMatricola, const QString& IdProdotto);
  // Marks the current row of a document editor's work table (local work
  // database) as done: Stato 0 becomes 1, and the row is read again.
  // Kinds without a work table are left alone.
  virtual void AggiornaStatoRigoDoc(int FlTipoDoc, TXTable* dsRigoDoc);
  // New serials of a product with automatic codes: as many as the whole part
  // of Quantita, each written to MATMatricole at once and listed in
  // ListaMAT in creation order; the first code-generation message is shown
  // and ends the walk. True when a serial was created or the product needs
  // none (unknown, not managed, no class, activated after DataCrea).
  virtual bool GeneraMatricole(const QString& IdProdotto, DayNumber DataCrea, long double Quantita, int FlOrigine,
                               QStringList& ListaMAT, const QString& IdClasseMat, int GGScadenzaMat);
  // Deletes the listed serials of the product that no detail row carries.
  virtual void EliminaMatricole(const QString& IdProdotto, const QStringList& ListaMAT);
  // Deletes from the document's serial rows those of one row (every detail
  // when KDettaglio is 0); false after the warning of a failure.
  virtual bool EliminaMatricoleDoc(TDataSet* dsMatricoleDoc, int FlTipoDoc, int KTesta, int KRigo, int KDettaglio);
  // Whether the serial rows of a document agree with its rows: each row (or
  // row detail) of a managed product needs serials for its quantity in the
  // product's first unit. The findings are shown in one dialog "Controllo
  // matricole" (pages "Errori" and "Avvisi"); true when only warnings were
  // found or the configuration lets mismatches pass. FlTipoDoc -100 is the
  // selection mode (selected serials against selected quantities).
  // ControllaMatricoleRigo checks the current row of dsRigheDoc only, with
  // the caller's filters left as they are and no activation-date check.
  virtual bool ControllaMatricoleDoc(int FlTipoDoc, TDataSet* dsMatricoleDoc, TDataSet* dsTestaDoc,
                                     TDataSet* dsRigheDoc, TDataSet* dsDettDoc, DayNumber DataDoc, bool FlAttivazione);
  virtual bool ControllaMatricoleRigo(int FlTipoDoc, TDataSet* dsMatricoleDoc, TDataSet* dsTestaDoc,
                                      TDataSet* dsRigheDoc, TDataSet* dsDettDoc, DayNumber DataDoc, bool FlAttivazione);
  // The serials of one owner (kind, header, row, detail) as ranges of
  // consecutive progressive numbers, one line per range ("DscDa first DscA
  // last", lines joined by CR LF), ranges by product and then in the order
  // they were opened. NomeTabTemp, when given, names the table of the local
  // work database to read instead of MATDettMatricole: a plain table name,
  // else "Nome tabella non valido <%s>".
  virtual QString CreaGruppiMatricoleStampa(int FlTipoDocumento, int KTesta, int KRigo, int KDettaglio,
                                            const QString& DscDa, const QString& DscA, const QString& NomeTabTemp);
  // The print kind of serials of a document type and causal (MATCfgStampe:
  // the causal's row, else the type's, else the general one); -1 with
  // serials off or without a row.
  virtual int GetTipoMatricolaStampa(int FlTipoDoc, const QString& IdCausale);
  // The serials of the product carried by closed shop-floor events not yet
  // posted (no movement, or one not processed), added to ListaMatricole;
  // nothing with SPRB04.FlGesMatricole off.
  virtual void GetElencoMatricoleEventiProdotto(const QString& AIdProdotto, TElencoMatricole& ListaMatricole);
  // The same for every product, of closed events without a movement.
  virtual void GetElencoMatricoleEventiNoElab(TElencoMatricole& ListaMatricole);
  // Copies the serials recorded on shop-floor events into the declaration's
  // serial details, those of the record's quantity window, each once.
  virtual void AssegnaMatricoleDaEventi(const TParamGenMatricoleDaEventi& AParamGenMatricoleDaEventi,
                                        TElencoMatricole& ListaMatricole);
  // The quantity of the serials of an owner stored in the database, else of
  // the rows of ADsMatricole for that owner.
  virtual long double ContaQtaMatricoleDaEventi(int ATipoDoc, int AKTestaDoc, int AKRigoDoc, int AKDettDoc,
                                                TDataSet* ADsMatricole);

  // The local work database of AggiornaStatoRigoDoc: the one given, else the
  // session's "LocalDatabase".
  void SetDatabaseLocale(TXDatabase* db) { databaseLocale_ = db; }
  TXDatabase& DatabaseLocale() const;

  TXlkTable* lkMATClassi = nullptr;
  TXClientTable* TRSMATDettMatricole = nullptr;
  TXClientTable* TRSMATMatricole = nullptr;  // empty filter "IdProdotto = ''"

  // Serials in production and on shop-floor events.
  TXSQLDataSet* XSQLCercaFaseProduzione = nullptr;
  TXSQLDataSet* XSQLCercaMatricoleRDP = nullptr;
  TXSQLDataSet* XSQLCercaMatricoleProdParz = nullptr;
  TXSQLDataSet* XSQLMatDaEventiComposto = nullptr;
  TXSQLDataSet* XSQLMatDaEventiComponenti = nullptr;
  TXSQLDataSet* XSQLContaMatDaEventi = nullptr;
  TXSQLDataSet* XSQLLeggiMatricoleEventiProd = nullptr;
  TXSQLDataSet* XSQLLeggiMatricoleEventiNoElab = nullptr;

 private:
  // The serial settings of a product, as the generation and the checks read them.
  struct Prodotto {
    bool gestito = false;
    QString classe;
    int giorniScadenza = 0;
    DayNumber attivazione = 0;
  };
  struct Classe;
  bool LeggiProdotto(const QString& IdProdotto, Prodotto& p);
  bool LeggiClasse(const QString& IdClasseMat, Classe& c);
  // The FlTipoMovimento of a written serial detail: the quantity's sign
  // turned by the movement kind; -2 when the kind leaves it as it was.
  int SegnoMovimento(int tipoMovimento, long double quantita) const;
  bool ControllaMatricole(bool soloRigo, int FlTipoDoc, TDataSet* dsMatricoleDoc, TDataSet* dsTestaDoc,
                          TDataSet* dsRigheDoc, TDataSet* dsDettDoc, DayNumber DataDoc, bool FlAttivazione);
  void CreaDatasetProduzione();
  // The statement on the company connection, closed and ready for new
  // parameters.
  TXSQLDataSet* Prepara(TXSQLDataSet* ds) const;

  TXDatabase* database_ = nullptr;
  TXDatabase* databaseLocale_ = nullptr;
};

// The one instance, set by CreaDMIBMat and cleared by its destructor.
extern TDMIBMat* DMIBMat;

inline constexpr const char* kDMIBMatClassName = "TDMIBMat";

// Creates the module through the class-substitution registry (a registered
// subclass replaces it) and sets DMIBMat.
TDMIBMat* CreaDMIBMat(QObject* owner);
