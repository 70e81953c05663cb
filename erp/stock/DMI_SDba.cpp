/*
 * Works out what products cost from their bills of materials: materials first, then working
 * phases, then layered production costs, written as rows of a sheet and returned as a unit price
 * in P.Prezzo. ValorizzaDistinta reads the list of bills into memory and passes them one by one to
 * ValorizzaUna, with a Corsa holding the run's state. ValorizzaDistintaScalare does likewise but
 * takes its materials from AlberoScalare, which walks the whole tree, calls ValorizzaDistinta
 * again for semi-finished nodes and rolls amounts up to level 1. Nested runs share the module's
 * queries, so a query is closed before a nested run can need it.
 */
#include "erp/stock/DMI_SDba.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <cmath>
#include <functional>
#include <memory>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/stock/CostiProduzione.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/StockHelpers.h"
#include "erp/stock/StockMessages.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDialect.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/MdiMainBase.h"

using namespace sqlrows;

// Set by CreaDMISDba and cleared by the destructor of the instance it points to.
TDMISDba* DMISDba = nullptr;

namespace {

using stockhelpers::Clv;
using stockhelpers::Dec;
using stockhelpers::ScriviValore;

// The two statements PreparaElencoDistinte can build have different parameters, so a name the
// current one lacks is skipped instead of being dereferenced as null.
void ParametroSeEsiste(TXQuery* q, const char* nome, const QVariant& v) {
  if (TXParam* p = q->ParamByName(QString::fromLatin1(nome))) p->SetValue(v);
}

// A component's master data. The base module's article look-up (lkArticoli
// of DMIBase, already open for the whole run) answers; a query only where
// no base module is made.
struct DatiComponente {
  bool trovato = false;
  QString ds;
  long double costoStandard = 0, prezzo = 0;
  int soloCosto = 0;
};
// A code that is not found comes back with an empty description and amounts of 0. The callers
// carry on with those values, so the look-up itself never stops a run.
DatiComponente LeggiComponente(TXDatabase& db, const QString& prodotto) {
  DatiComponente d;
  if (DMIBase && DMIBase->lkArticoli) {
    TXlkTable* lk = DMIBase->lkArticoli;
    if (!lk->Active()) lk->Open();
    if (!lk->Locate(QStringLiteral("IdProdotto"), prodotto)) return d;
    d.trovato = true;
    d.ds = TestoCampo(lk, "DsProdotto");
    d.costoStandard = NumeroCampo(lk, "CostoStandard");
    d.prezzo = NumeroCampo(lk, "Prezzo");
    d.soloCosto = InteroCampo(lk, "FlArticoloSoloCosto");
    return d;
  }
  const auto art = FirstRow(db,
                            QStringLiteral("SELECT DsProdotto, CostoStandard, Prezzo, FlArticoloSoloCosto FROM "
                                           "Articoli WHERE IdProdotto = :IdProdotto"),
                            {{QStringLiteral("IdProdotto"), TextParam(prodotto)}});
  if (!art) return d;
  d.trovato = true;
  d.ds = art->Text(QStringLiteral("DsProdotto"));
  d.costoStandard = art->Amount(QStringLiteral("CostoStandard"));
  d.prezzo = art->Amount(QStringLiteral("Prezzo"));
  d.soloCosto = art->Int(QStringLiteral("FlArticoloSoloCosto"));
  return d;
}

// A variant's description from the stock module's variant look-up
// (lkVarianti of DMIBMag); a query only without the module.
QString DescrizioneVariante(TXDatabase& db, const QString& variante) {
  if (variante.isEmpty()) return QString();
  if (DMIBMag && DMIBMag->lkVarianti) {
    TXlkTable* lk = DMIBMag->lkVarianti;
    if (!lk->Active()) lk->Open();
    return lk->Locate(QStringLiteral("IdVariante"), variante) ? TestoCampo(lk, "DsVariante") : QString();
  }
  const auto v = FirstRow(db, QStringLiteral("SELECT DsVariante FROM Varianti WHERE IdVariante = :V"),
                          {{QStringLiteral("V"), TextParam(variante)}});
  return v ? v->Text(QStringLiteral("DsVariante")) : QString();
}

// Sets a column of the row being written; a column the table lacks is left out.
void ScriviCampo(TDataSet* t, const char* nome, const QVariant& v) {
  if (TXField* f = t->FindField(QString::fromLatin1(nome))) {
    if (v.typeId() == QMetaType::QString)
      f->SetValue(TextParam(v.toString()));
    else
      f->SetValue(v);
  }
}

// A table name of the local work database put into a statement: a plain name.
QString NomeTabella(const QString& nome) {
  // A table name cannot be bound as a parameter, so it is spliced into the statement text. The
  // pattern admits letters, digits and underscores, not starting with a digit; an empty name or
  // one with spaces, quotes or a dot raises.
  static const QRegularExpression ok(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  if (!ok.match(nome).hasMatch()) throw XException(QStringLiteral("Nome tabella non valido <%1>").arg(nome));
  return nome;
}

// Turns a missing module into an exception, which the two valuation methods show as a warning,
// instead of a null dereference halfway through a bill.
TDMIBMag& Mag() {
  if (!DMIBMag) throw XException(QStringLiteral("Modulo dati DMIBMag non disponibile"));
  return *DMIBMag;
}

// How a component is valued: by the run's kind, list and mark-up, or with
// kind 5 by the component's own.
struct ValoreComponente {
  // In the same numbering as the run's FlTipoValore, whichever of the two sources it came from.
  int tipo = 0;
  QString listino;
  long double ricarico = 0;
};
ValoreComponente ValoreDi(const TValorizzaDB_Parametri& P, const TXDistintaBaseItem* it) {
  // A component's own FlTipoVal is numbered one higher than the run's kinds, hence the
  // subtraction: a component with FlTipoVal 3 is priced as kind 2. For the other kinds the
  // component's own list and mark-up are ignored and the mark-up is 0.
  if (P.FlTipoValore == 5) return {it->FlTipoVal - 1, it->IdListino, it->PercRicarico};
  return {P.FlTipoValore, P.IdListino, 0};
}

// The unit price of a bought component, in every warehouse, on the run's date.
long double PrezzoDelComponente(const TValorizzaDB_Parametri& P, const ValoreComponente& v,
                                const TXDistintaBaseItem* it, const DatiComponente& art) {
  TCalcolaPrezzoDB p;
  // Must come before the assignments, since it prepares the same structure they fill. The price
  // comes back through the second argument of SDBA_CalcolaPrezzoDB.
  Mag().InitCalcolaPrezzo(p);
  p.TipoValore = v.tipo;
  p.IdMagazzino = 0;
  p.IdComponente = it->IdComponente;
  p.IdVarianteComp = it->IdVariante;
  p.IdListino = v.listino;
  p.DataElaborazione = P.DataElaborazione;
  p.CostoStandard = art.costoStandard;
  p.PrezzoVendita = art.prezzo;
  p.PercRic = v.ricarico;
  p.IdProgetto = P.IdProgetto;
  long double prezzo = 0;
  SDBA_CalcolaPrezzoDB(p, prezzo, 0);
  return prezzo;
}

}  // namespace

// Assigns a newly built value, so the fields return to their declared defaults. AlberoScalare
// starts its nested runs from here and then sets what differs.
void InitValorizzaDBParametri(TValorizzaDB_Parametri& ParamValor) { ParamValor = TValorizzaDB_Parametri(); }

// One row of the list of bills.
struct TDMISDba::Distinta {
  QString prodotto, variante, scheda, costoProd, dsProdotto, um1, dsVariante;
  // k is the key of the technical sheet (KSchedaTecT) in both forms of the list, although the
  // query names the column KDistintaB. It is what a run by sheet expands and reads its phases
  // from.
  int k = 0, flDistintaVar = 0, alternativa = 0;
  // prezzo is the product's selling price, used for the closing rows of the sheet and not for the
  // cost. lotto may be 0, which ValorizzaUna replaces with 1.
  long double prezzo = 0, ricaricoMin = 0, ricaricoMax = 0, lotto = 0;
};

// What one run keeps from bill to bill.
struct TDMISDba::Corsa {
  TXTable* t = nullptr;
  // Owned by one run. A nested ValorizzaDistinta makes its own Corsa and expander, so the item
  // collection AlberoScalare is still looping over is not replaced under it.
  std::unique_ptr<TXEspandiDistintaBase> espandi;
  TXTipoEspansioneDistintaBase tipo = tedbRaggruppatoXFase;
  bool base = false;  // rows filed under the base product
  // The quantity the bill is worked out for, and the divisor that turns amounts into unit prices,
  // so it must not be 0. ValorizzaUna overwrites it with the bill's lot when FlUsaLottoProd is
  // set.
  long double Q = 1;
  long double sommaMateriali = 0;  // LivelloVal 1
  int decPrezzo = 0, decQuantita = 0;
  // The cascaded costing: its own material rows, phases for every bill.
  std::function<std::optional<long double>(const Distinta&)> materiali;
  // When false, phases are worked out only if the run's TipoElemento is tdbiSemilavorato.
  bool sempreFasi = false;
};

TDMISDba::TDMISDba(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMISDba"));
  SetNameRuntime(QStringLiteral("DMISDba"));
  qElencoDistinte = new TXQuery(this);
  qElencoDistinte->SetName(QStringLiteral("qElencoDistinte"));
  qElencoDistSca = new TXQuery(this);
  qElencoDistSca->SetName(QStringLiteral("qElencoDistSca"));
  qCosti = new TXQuery(this);
  qCosti->SetName(QStringLiteral("qCosti"));
  // The order by Livello is part of the calculation: ValorizzaUna closes a level's total when the
  // level changes, so rows of one level must come together and in rising order. The period test
  // includes both end days.
  qCosti->SetSQL({QStringLiteral("SELECT CP.IdCostoProd, CP.IdVoceCostoProd, CP.Livello, CP.TipoCosto, CP.Costo, "
                                 "VC.DsVoceCostoProd, VC.FlValoreCosto"),
                  QStringLiteral("FROM CostiProduzione CP LEFT JOIN VociCostiProd VC ON VC.IdVoceCostoProd = "
                                 "CP.IdVoceCostoProd"),
                  QStringLiteral("WHERE CP.IdCostoProd = :IdCostoProd AND CP.DataInizio <= :Data AND CP.DataFine >= "
                                 ":Data AND CP.IdStabilimento = ''"),
                  QStringLiteral("ORDER BY CP.IdCostoProd, CP.Livello, CP.IdVoceCostoProd")});
  qPulisci = new TXQuery(this);
  qPulisci->SetName(QStringLiteral("qPulisci"));
  XSQLCheckMaterialiTerzista = new TXSQLDataSet(this);
  XSQLCheckMaterialiTerzista->SetName(QStringLiteral("XSQLCheckMaterialiTerzista"));
  // Counts the component among the materials listed for the supplier that the phase prefers, and
  // only if that phase of the cycle is external. A count above 0 makes the component cost nothing
  // in the valuation.
  XSQLCheckMaterialiTerzista->SetCommandText(QStringLiteral(
      "SELECT COUNT(*) AS NumRighe FROM PRDMaterialiTerzista MT INNER JOIN PRDCicliFasi CF ON MT.IdFornitore = "
      "CF.IdFornitorePref WHERE MT.IdProdotto = :IdProdotto AND MT.IdVariante = :IdVariante AND MT.FlUtilizzo = 0 "
      "AND CF.IdCiclo = :IdCiclo AND CF.IdFase = :IdFase AND CF.FlFaseEsterna = 1"));
  TRSArticoli = moduleconnection::Client(this, "TRSArticoli", "Articoli", "IdProdotto = ''");
  TRSListiniD = moduleconnection::Client(this, "TRSListiniD", "ListiniD", "KListino = -1");
  // Runs last, because it binds the datasets owned by this module and these exist only from here
  // on. Null selects the default that moduleconnection resolves.
  SetDatabase(nullptr);
}

TDMISDba::~TDMISDba() {
  // The global is cleared only by the instance it points to, so destroying another one leaves the
  // current module reachable.
  if (DMISDba == this) DMISDba = nullptr;
}

void TDMISDba::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
}

TXDatabase& TDMISDba::Database() const { return moduleconnection::Resolve(database_); }

// Where the work tables live: the explicitly set database, else the session's "LocalDatabase",
// else an exception. It is kept apart from Database(), which serves the company tables, and a
// statement must go to the right one of the two.
TXDatabase& TDMISDba::DatabaseLocale() const {
  if (databaseLocale_) return *databaseLocale_;
  if (TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("LocalDatabase"))) return *db;
  throw XException(QStringLiteral("Database temporaneo non disponibile!"));
}

TDMISDba* CreaDMISDba(QObject* owner) {
  DMISDba = XCreaDataModule<TDMISDba>(QString::fromLatin1(kDMISDbaClassName), owner);
  return DMISDba;
}

// Overwrites the key columns and TipoRecord that the row has already received, so it must be
// called after the row's own fields and before Post. DsProdotto is left alone: a row filed under
// the base product still carries the description of the semi-finished product it came from.
void TDMISDba::AssegnaChiaveBase(TValorizzaDB_Parametri& P, int TipoRecord) {
  TDataSet* t = P.tDati;
  ScriviCampo(t, "IdProdotto", P.IdProdottoBase);
  ScriviCampo(t, "IdVariante", P.IdVarianteBase);
  ScriviCampo(t, "IdAlternativa", P.IdAlternativaBase);
  ScriviCampo(t, "TipoRecord", TipoRecord);
}

// ---------------------------------------------------------------------------
// List of bills, subcontractor materials, phases of a sheet

void TDMISDba::PreparaElencoDistinte(bool FlUsaScheda, TXQuery* Query) {
  // The text is replaced at each call, so an open query is closed first; a connection the caller
  // has already given it is kept. Both texts return the same column names, which lets LeggiElenco
  // read them with one loop. The parameters are left for the caller to set.
  if (Query->Active()) Query->Close();
  if (!Query->SQLConnection()) Query->SetSQLConnection(&Database());
  if (!FlUsaScheda) {
    Query->SetSQL(
        {QStringLiteral("SELECT D.IdProdotto, D.IdVariante, D.KSchedaTecT AS KDistintaB, 0 AS FlDistintaVar, T.IdCiclo "
                        "AS IdScheda, D.IdCostoProd, A.DsProdotto, A.IdUM1, A.FlDistintaBase, A.Prezzo, "
                        "A.CostoStandard, A.RicaricoMin, A.RicaricoMax, V.DsVariante, A.LottoProduzione, "
                        "D.IdAlternativa"),
         QStringLiteral("FROM PRDArticoliSchedeT D INNER JOIN PRDSchedaTecnicaT T ON T.KSchedaTecT = D.KSchedaTecT "
                        "INNER JOIN Articoli A ON A.IdProdotto = D.IdProdotto LEFT JOIN Varianti V ON V.IdVariante = "
                        "D.IdVariante"),
         // An empty upper bound is no bound (every product from the lower one on).
         QStringLiteral("WHERE D.IdProdotto >= :IdProdottoDa AND ( :IdProdottoA = '' OR D.IdProdotto <= :IdProdottoA ) "
                        "AND D.IdVariante >= :IdVarianteDa AND ( :IdVarianteA = '' OR D.IdVariante <= :IdVarianteA ) "
                        "AND D.DataInizio <= :Data AND D.DataFine >= :Data AND ( :IdAlternativaDa < 0 OR "
                        "D.IdAlternativa >= :IdAlternativaDa ) AND ( :IdAlternativaA < 0 OR D.IdAlternativa <= "
                        ":IdAlternativaA )"),
         QStringLiteral("ORDER BY D.IdProdotto, D.IdVariante, D.IdAlternativa")});
  } else {
    // A sheet has no product code, so one is made from its code and revision: sheet S10 at
    // revision 2 is listed as "S10/2", and a null revision counts as 0. The concatenation is asked
    // of the dialect because its syntax differs between databases.
    const QString codice =
        Database().Dialect().Concatenate({QStringLiteral("T.IdScheda"), QStringLiteral("'/'"),
                                          QStringLiteral("CAST( COALESCE( T.IndiceRevisione, 0 ) AS VARCHAR(10) )")});
    // Columns a sheet cannot supply are filled with constants. With a selling price and mark-up
    // limits of 0, the closing rows of a run by sheet show 0 for them. A blank sheet code or a
    // negative revision switches off that bound.
    Query->SetSQL(
        {QStringLiteral("SELECT %1 AS IdProdotto, '' AS IdVariante, T.KSchedaTecT AS KDistintaB, 0 AS "
                        "FlDistintaVar, T.IdCiclo AS IdScheda, '' AS IdCostoProd, T.Descrizione AS DsProdotto, "
                        "'' AS IdUM1, 0 AS FlDistintaBase, 0 AS Prezzo, 0 AS CostoStandard, 0 AS RicaricoMin, "
                        "0 AS RicaricoMax, '' AS DsVariante, 0 AS LottoProduzione, 0 AS IdAlternativa")
             .arg(codice),
         QStringLiteral("FROM PRDSchedaTecnicaT T"),
         QStringLiteral("WHERE ( :IdSchedaDa = '' OR T.IdScheda >= :IdSchedaDa ) AND ( :IdSchedaA = '' OR "
                        "T.IdScheda <= :IdSchedaA ) AND ( :IndiceRevisioneDa < 0 OR T.IndiceRevisione >= "
                        ":IndiceRevisioneDa ) AND ( :IndiceRevisioneA < 0 OR T.IndiceRevisione <= "
                        ":IndiceRevisioneA )"),
         QStringLiteral("ORDER BY T.IdScheda, T.IndiceRevisione")});
  }
}

// Tells whether the component is supplied by the subcontractor of the phase that uses it. The
// statement is a COUNT, so it returns a row even with no match, and the test is on NumRighe. The
// dataset is closed again at once because it is reused for every component.
bool TDMISDba::IsMaterialeTerzista(const QString& IdCiclo, const QString& IdFase, const QString& IdProdotto,
                                   const QString& IdVariante) {
  TXSQLDataSet* q = XSQLCheckMaterialiTerzista;
  if (q->Active()) q->Close();
  q->SetSQLConnection(&Database());
  q->ParamByName(QStringLiteral("IdCiclo"))->SetValue(TextParam(IdCiclo));
  q->ParamByName(QStringLiteral("IdFase"))->SetValue(TextParam(IdFase));
  q->ParamByName(QStringLiteral("IdProdotto"))->SetValue(TextParam(IdProdotto));
  q->ParamByName(QStringLiteral("IdVariante"))->SetValue(TextParam(IdVariante));
  q->Open();
  const bool si = !q->IsEmpty() && InteroCampo(q, "NumRighe") > 0;
  q->Close();
  return si;
}

int TDMISDba::LeggiFasiScheda(TXQuery* qDati, TXTipoLetturaCiclo TipoSelezione, const QString& vOrderBY,
                              DayNumber /*Data*/, int KSchedaTecT) {
  static const QRegularExpression ok(QStringLiteral("^[A-Za-z0-9_., ]*$"));
  // The ordering goes into the statement as text, so only letters, digits, underscores, dots,
  // commas and spaces are let through. Blank text passes and gives no ORDER BY.
  if (!ok.match(vOrderBY).hasMatch()) throw XException(QStringLiteral("Ordinamento non valido <%1>").arg(vOrderBY));
  if (qDati->Active()) qDati->Close();
  if (!qDati->SQLConnection()) qDati->SetSQLConnection(&Database());
  // ValorizzaUna reads this result and that of LeggiCicloPerProdotto with the same code, so a
  // column it needs must be present in both. The LEFT JOIN keeps phases unknown to CLVFasi, but
  // their FlUtilizzo becomes -1 and the last condition then drops them.
  QStringList righe{
      QStringLiteral(
          "SELECT '' AS IdProdotto, '' AS IdVariante, C.NumSequenza, C.IdFase, C.IdUm, C.Quantita, C.Costo, "
          "C.CostoForfait, C.IdFornitorePref, C.IdFasePrec, C.IdFaseSucc, CASE WHEN C.IdFasePrec <> '' THEN 1 ELSE 0 "
          "END AS FlControllaFase, 0 AS FlTipoValFP, COALESCE( F.FlUtilizzo, -1 ) AS FlUtilizzo, COALESCE( F.DsFase, "
          "'' ) AS DsFase, C.FlFaseEsterna, NULL AS DataInizio, NULL AS DataFine, C.LavorazioneHH, C.LavorazioneMM, "
          "C.LavorazioneSS, C.LavorazioneMS, C.SetupHH, C.SetupMM, C.SetupSS, C.CostoAggiuntivo, 0 AS IdAlternativa, "
          "C.IdRisorsaPref, C.IdCiclo, COALESCE( F.FlFaseCapacita, 0 ) AS FlFaseCapacita, C.CapacitaQta"),
      QStringLiteral("FROM PRDCicliFasi C INNER JOIN PRDSchedaTecnicaT T ON T.IdCiclo = C.IdCiclo LEFT JOIN CLVFasi F "
                     "ON F.IdFase = C.IdFase"),
      QStringLiteral("WHERE T.KSchedaTecT = %1").arg(KSchedaTecT),
      QStringLiteral("AND COALESCE( F.FlUtilizzo, -1 ) = 0")};
  // The filter value is the selection's number less one, so the order of the values in
  // TXTipoLetturaCiclo matters here. A phase with a null FlFaseEsterna counts as -1.
  if (TipoSelezione != tlcfTutte)
    righe << QStringLiteral("AND COALESCE( C.FlFaseEsterna, -1 ) = %1").arg(int(TipoSelezione) - 1);
  if (!vOrderBY.trimmed().isEmpty()) righe << QStringLiteral("ORDER BY ") + vOrderBY;
  qDati->SetSQL(righe);
  // The query is left open for the caller to read and close; the return value is the number of
  // phases.
  qDati->Open();
  return qDati->RecordCount();
}

// ---------------------------------------------------------------------------
// Valuation

bool TDMISDba::ValorizzaDistinta(TValorizzaDB_Parametri& P, bool FlProgetti) {
  // Values the bills selected by P and returns true if the run completed. P is also an output:
  // Prezzo ends as the unit price of the last bill that got to its end, and a QtaSvl of 0 comes
  // back as 1. Failures are shown as a message and returned as false, so no exception leaves the
  // try block.
  auto* tabella = dynamic_cast<TXTable*>(P.tDati);
  if (!tabella) {
    MostraMessaggio(QStringLiteral("Il parametro \"ParamValor.tDati\" deve essere di tipo TXTable"), mtWarning, {mbOK});
    return false;
  }
  Corsa c;
  c.t = tabella;
  // Kind 5 values components by their own criteria, so one product with two different criteria
  // must stay on two rows; for the other kinds grouping by phase is enough.
  c.tipo = P.FlTipoValore == 5 ? tedbRaggruppatoValoreXFase : tedbRaggruppatoXFase;
  c.decPrezzo = Dec(fnPrezzoIT);
  c.decQuantita = Dec(fnQuantita);

  TFMDIMainBase* finestra = nullptr;
  // Holds a reference to the pointer and not a copy, so it sees the window assigned later and
  // closes the bar on every way out, exceptions included. If no window was assigned it does
  // nothing.
  struct ChiudiBarra {
    TFMDIMainBase*& f;
    ~ChiudiBarra() {
      if (f) f->ChiudiProgressBar();
    }
  } chiudi{finestra};

  try {
    // Level 1 keeps the material rows already in the sheet (TipoRecord 0), deletes the rest and
    // costs the bill again from their sum. The sum covers the whole table and is not split by
    // bill, so the table should hold one bill. The table is closed around the DELETE and opened
    // afterwards to show what is left.
    if (P.LivelloVal == 1) {
      TXDatabase& locale = tabella->Database() ? *tabella->Database() : DatabaseLocale();
      const QString nome = NomeTabella(tabella->TableName());
      if (tabella->Active()) tabella->Close();
      locale.ExecSQL(QStringLiteral("DELETE FROM ") + nome + QStringLiteral("\nWHERE TipoRecord <> 0"));
      QString somma =
          QStringLiteral("SELECT SUM( Importo ) AS Totale FROM ") + nome + QStringLiteral("\nWHERE TipoRecord = 0");
      // A cascaded sheet also lists the components of semi-finished products, whose amounts are
      // already inside their parent's row. Adding those rows would count them twice, so only level
      // 1 is summed.
      if (P.ValScalare > 0) somma += QStringLiteral(" AND Livello = 1");
      c.sommaMateriali = AmountOf(locale.ScalarValue(somma));
      tabella->Open();
    } else if (!P.ValInterna && P.SvuotaTabella) {
      if (!PulisciTabella(tabella, false, true)) return false;
    }
    // An internal run writes nothing: its table need not exist.
    if (!P.ValInterna && !tabella->Active()) tabella->Open();

    // Amounts are divided by this quantity to get unit prices, so 0 is replaced before any bill is
    // worked out.
    if (ConfrontaValori(6, P.QtaSvl, 0) == 0) P.QtaSvl = 1;
    c.Q = P.QtaSvl;
    // Filing under a base product needs the configuration flag, a base code and an alternative of
    // 0 or more. AlberoScalare fills the last two for its nested runs when the flag is on.
    c.base = ConfigStore().GetSPRB02()->FlValCostiPreventivi() == 1 && !P.IdProdottoBase.isEmpty() &&
             P.IdAlternativaBase >= 0;
    DataElaborazione = P.DataElaborazione;
    c.espandi = std::make_unique<TXEspandiDistintaBase>(Database());

    // The list is copied and its query closed before the first bill is costed, so the query is
    // free again for a nested run.
    std::vector<Distinta> distinte = LeggiElenco(P, qElencoDistinte);
    if (distinte.empty()) {
      MostraMessaggio(QString::fromUtf8(stockmsg::kNessunaDistinta), mtInformation, {mbOK});
      return false;
    }
    if (!P.ValInterna) {
      finestra = MainWindowBase();
      if (finestra)
        finestra->InizializzaProgressBar(int(distinte.size()), QStringLiteral("Elaborazione in corso. Attendere..."));
    }
    int passo = 0;
    for (const Distinta& d : distinte) {
      ValorizzaUna(P, FlProgetti, c, d);
      if (!P.ValInterna && finestra) finestra->PosizioneProgressBar(++passo);
      // Lets the window repaint between bills. Other event handlers can also run here, while this
      // run is still in progress, so state kept in the module must be consistent at this point.
      QCoreApplication::processEvents();
    }
    if (!P.ValInterna && !tabella->Active()) tabella->Open();
    if (!P.ValInterna && tabella->IsEmpty()) {
      MostraMessaggio(QStringLiteral("Nessun dato elaborato"), mtInformation, {mbOK});
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    MostraMessaggio(MessaggioDi(e), mtWarning, {mbOK});
    return false;
  }
}

std::vector<TDMISDba::Distinta> TDMISDba::LeggiElenco(const TValorizzaDB_Parametri& P, TXQuery* q) {
  PreparaElencoDistinte(P.FlUsaScheda, q);
  if (P.FlUsaScheda) {
    ParametroSeEsiste(q, "IdSchedaDa", TextParam(P.IdSchedaDa));
    ParametroSeEsiste(q, "IdSchedaA", TextParam(P.IdSchedaA));
    ParametroSeEsiste(q, "IndiceRevisioneDa", P.IndiceRevDa);
    ParametroSeEsiste(q, "IndiceRevisioneA", P.IndiceRevA);
  } else {
    ParametroSeEsiste(q, "IdProdottoDa", TextParam(P.IdProdottoDa));
    ParametroSeEsiste(q, "IdProdottoA", TextParam(P.IdProdottoA));
    ParametroSeEsiste(q, "IdVarianteDa", TextParam(P.IdVarianteDa));
    ParametroSeEsiste(q, "IdVarianteA", TextParam(P.IdVarianteA));
    // The bill's validity is tested against whole days, so the time of day is cut off. Without
    // this, a bill ending today would already be out of date in the afternoon.
    ParametroSeEsiste(q, "Data", MidnightOf(std::floor(P.DataElaborazione)));
    ParametroSeEsiste(q, "IdAlternativaDa", P.IdAlternativaDa);
    ParametroSeEsiste(q, "IdAlternativaA", P.IdAlternativaA);
  }
  q->Open();
  std::vector<Distinta> distinte;
  for (q->First(); !q->Eof(); q->Next()) {
    Distinta d;
    d.prodotto = TestoCampo(q, "IdProdotto");
    d.variante = TestoCampo(q, "IdVariante");
    d.k = InteroCampo(q, "KDistintaB");
    d.flDistintaVar = InteroCampo(q, "FlDistintaVar");
    d.scheda = TestoCampo(q, "IdScheda");
    d.costoProd = TestoCampo(q, "IdCostoProd");
    d.dsProdotto = TestoCampo(q, "DsProdotto");
    d.um1 = TestoCampo(q, "IdUM1");
    d.prezzo = NumeroCampo(q, "Prezzo");
    d.ricaricoMin = NumeroCampo(q, "RicaricoMin");
    d.ricaricoMax = NumeroCampo(q, "RicaricoMax");
    d.dsVariante = TestoCampo(q, "DsVariante");
    d.lotto = NumeroCampo(q, "LottoProduzione");
    d.alternativa = InteroCampo(q, "IdAlternativa");
    distinte.push_back(d);
  }
  q->Close();
  return distinte;
}

// Costs one bill in order: materials, phases, production costs, closing rows. T0 and totali hold
// amounts for the whole quantity Q, while U gathers the price of one unit. An early return without
// a price leaves P.Prezzo as it was.
void TDMISDba::ValorizzaUna(TValorizzaDB_Parametri& P, bool FlProgetti, Corsa& c, const Distinta& d) {
  TXTable* t = c.t;
  long double totali[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // R is the production lot, used to spread setup, and Q the quantity being costed. They are equal
  // when FlUsaLottoProd is set. A lot of 0 counts as 1.
  const long double R = ConfrontaValori(6, d.lotto, 0) == 0 ? 1 : d.lotto;
  if (P.FlUsaLottoProd) c.Q = R;
  const long double Q = c.Q;
  if (P.LivelloVal == 2 && d.flDistintaVar != 0) return;
  const int decP = c.decPrezzo;
  const int decQ = c.decQuantita;
  const bool qPiuDiUno = ConfrontaValori(6, Q, 1) > 0;

  // One row of the sheet: the bill's fields, then the row's own, then its
  // code (the base product's when filed under it), posted at once.
  auto riga = [&](int tipoRecord, int tipoBase, const std::function<void()>& campi) {
    t->Append();
    ScriviCampo(t, "IdProdotto", d.prodotto);
    ScriviCampo(t, "DsProdotto", d.dsProdotto);
    ScriviCampo(t, "IdVariante", d.variante);
    ScriviCampo(t, "DsVariante", d.dsVariante);
    ScriviCampo(t, "IdAlternativa", d.alternativa);
    ScriviCampo(t, "FlCompVar", 0);
    ScriviValore(t, "QuantitaSvl", Q);
    campi();
    ScriviCampo(t, "TipoRecord", tipoRecord);
    if (c.base) AssegnaChiaveBase(P, tipoBase);
    t->Post();
  };

  // --- materials
  long double T0 = 0, U = 0;
  // Materials have four sources, tried in this order: the cascaded tree, the rows already in the
  // sheet, a unit price passed in through P.Prezzo, and a new expansion of the bill. No total from
  // the tree means the bill had no components and is left out.
  if (c.materiali) {
    const std::optional<long double> totale = c.materiali(d);
    if (!totale) return;
    T0 = U = *totale;
  } else if (P.LivelloVal == 1) {
    T0 = U = c.sommaMateriali;
  } else if (P.ValInterna && P.LivelloVal == 3) {
    // Here P.Prezzo is an input, the unit price of the materials as rolled up by AlberoScalare. A
    // price of 12.5 for a quantity of 4 gives 50, which the division by Q further down turns back
    // into 12.5.
    T0 = U = ArrotondaValore(decP, P.Prezzo * Q);
  } else {
    const int maxLivello = ConfigStore().GetSDBA01()->MaxLivello();
    const int decDB = Dec(fnQuantitaDB);
    if (P.FlUsaScheda)
      c.espandi->Espandi(Q, d.k, P.DataElaborazione, c.tipo, maxLivello, decDB);
    else
      c.espandi->Espandi(Q, d.prodotto, d.variante, d.alternativa, P.DataElaborazione, c.tipo, maxLivello, decDB);
    const TXDistintaBaseItemCollection* items = c.espandi->Items();
    // Nothing to value: the bill adds no rows, not even totals or phases, and the run goes on with
    // the next one.
    if (!items || items->Count() == 0) return;
    const bool preventivi = ConfigStore().GetSPRB02()->FlValCostiPreventivi() == 1;
    for (int i = 0; i < items->Count(); ++i) {
      const TXDistintaBaseItem* it = items->GetItem(i);
      // Scrap rows of the expansion are not valued; AlberoScalare leaves them out as well.
      if (it->FlSfrido != 0) continue;
      const DatiComponente art = LeggiComponente(Database(), it->IdComponente);
      const QString dsComp = art.ds;
      const long double costoStd = art.costoStandard;
      const long double prezzoVen = art.prezzo;
      const int soloCosto = art.soloCosto;
      const QString dsVar = DescrizioneVariante(Database(), it->IdVariante);
      const ValoreComponente valore = ValoreDi(P, it);
      const int tipo = valore.tipo;
      const QString& listino = valore.listino;
      const long double ricarico = valore.ricarico;
      const bool terzista = IsMaterialeTerzista(d.scheda, it->IdFase, it->IdComponente, it->IdVariante);
      // A component the subcontractor supplies itself is listed but costs 0. The price look-up is
      // skipped altogether in that case.
      const long double prezzo = terzista ? 0 : PrezzoDelComponente(P, valore, it, art);
      const long double importo = ArrotondaValore(decP, it->Quantita * prezzo);
      // An internal run writes no rows, and a run filed under a base product leaves its materials
      // to the rows AlberoScalare writes. Both still need the amount in the total.
      if (P.ValInterna || c.base) {
        T0 += importo;
        continue;
      }
      riga(0, 0, [&] {
        ScriviCampo(t, "IdUm", d.um1);
        ScriviCampo(t, "IdRigo", it->IdComponente);
        ScriviCampo(t, "DsRigo", dsComp);
        ScriviCampo(t, "IdVarianteRigo", it->IdVariante);
        ScriviCampo(t, "DsVarianteRigo", dsVar);
        ScriviValore(t, "Quantita", it->Quantita);
        ScriviValore(t, "Prezzo", prezzo);
        ScriviValore(t, "Importo", importo);
        ScriviCampo(t, "FlFormato", 0);
        ScriviCampo(t, "IdUmRigo", it->IdUm);
        ScriviCampo(t, "FlCompVar", it->FlCompVar);
        ScriviCampo(t, "FlTipoVal", tipo);
        ScriviCampo(t, "IdListino", listino);
        ScriviValore(t, "PercRicarico", ricarico);
        ScriviValore(t, "CostoStandard", costoStd);
        ScriviValore(t, "PrezzoVenditaComp", prezzoVen);
        ScriviCampo(t, "FlDistinta", preventivi && it->TipoElemento == tdbiComponente ? 0 : it->FlDistinta);
        ScriviCampo(t, "FlMaterialeTerzista", terzista ? 1 : 0);
        ScriviCampo(t, "FlArticoloSoloCosto", soloCosto);
      });
      T0 += importo;
    }
    U = T0;
  }
  // From here U is the materials' cost per unit, rounded to the price decimals: a total of 250 for
  // a quantity of 10 gives 25. Later steps add their own rounded share, so U may differ slightly
  // from the grand total divided by Q.
  U = ArrotondaValore(decP, U / Q);
  if (!P.ValInterna) {
    riga(9, 99, [&] {
      ScriviCampo(t, "Livello", 0);
      ScriviCampo(t, "DsRigo", QStringLiteral("TOTALE MATERIE PRIME"));
      ScriviValore(t, "Importo", T0);
      if (qPiuDiUno) ScriviValore(t, "Prezzo", U);
      ScriviCampo(t, "FlFormato", 2);
    });
  }
  totali[0] = T0;
  // A nested run with ValScalare 1 is asked for materials alone, so it stops before phases and
  // production costs.
  if (P.ValInterna && P.ValScalare == 1) {
    P.Prezzo = U;
    return;
  }

  // --- phases
  const bool semilavorato = P.TipoElemento == tdbiSemilavorato || c.sempreFasi;
  const QString umOre = ConfigStore().GetSPRB01()->UMOre();
  if (semilavorato) {
    long double L = 0;
    // A local query and not one of the module's, so it has no state left over from an earlier bill
    // or run.
    TXQuery fasi;
    fasi.SetSQLConnection(&Database());
    if (P.FlUsaScheda)
      LeggiFasiScheda(&fasi, tlcfTutte, QString(), P.DataElaborazione, d.k);
    else
      Clv().LeggiCicloPerProdotto(&fasi, tlcfTutte, d.prodotto, d.variante, P.DataElaborazione, d.alternativa,
                                  QString());
    const bool ignoraCap = ConfigStore().GetSPRB02()->FlIgnoraCapVal();
    const bool forfXCap = ConfigStore().GetSPRB02()->FlCostoForfXCap();
    for (fasi.First(); !fasi.Eof(); fasi.Next()) {
      long double M = Mag().CalcolaCostoFase(&fasi, P.DataElaborazione, R, Q);
      // A phase that costs nothing is skipped with its detail rows, unless FasiValoreZero asks for
      // it to be listed.
      if (ConfrontaValori(6, M, 0) == 0 && !P.FasiValoreZero) continue;
      // B is the number of times the phase is carried out. It is Q unless the phase handles
      // several pieces at once: 25 pieces with a capacity of 10 give 2.5, used as it is when
      // FlIgnoraCapVal is set and passed through ArrotondaEccesso first when it is not. A capacity
      // of 0 is ignored, as it would be a divisor.
      long double B = Q;
      const long double capacita = NumeroCampo(&fasi, "CapacitaQta");
      if (InteroCampo(&fasi, "FlFaseCapacita") == 1 && ConfrontaValori(6, capacita, 0) != 0)
        B = ignoraCap ? ArrotondaValore(decQ, Q / capacita) : ArrotondaValore(decQ, ArrotondaEccesso(0, Q / capacita));
      // A lump-sum cost applies once to the whole quantity, so it is not multiplied. Other phase
      // costs are multiplied by the number of runs.
      if (ConfrontaValori(decP, NumeroCampo(&fasi, "CostoForfait"), 0) == 0) M = ArrotondaValore(decP, M * B);
      // Totals and unit price are built from M, the figure of CalcolaCostoFase. The rows written
      // below are worked out separately to show how the cost is made up and are not summed, so a
      // change to the phase cost has to be made in both places.
      L += M;
      if (!P.ValInterna) {
        const QString dsFase = TestoCampo(&fasi, "DsFase");
        const QString idFase = FlProgetti ? TestoCampo(&fasi, "IdFase") : QString();
        const int hh = InteroCampo(&fasi, "LavorazioneHH"), mm = InteroCampo(&fasi, "LavorazioneMM"),
                  ss = InteroCampo(&fasi, "LavorazioneSS"), ms = InteroCampo(&fasi, "LavorazioneMS");
        const qint64 millis = OreInMillisecondi(hh, mm, ss, ms);
        QString tempo;
        FormattaMillisecondi(true, tempo, millis);
        // FlTipoCosto tells the detail rows apart: 4 for an external phase, 1 for a resource or a
        // lump sum, 2 for operators and 3 for setup.
        if (InteroCampo(&fasi, "FlFaseEsterna") == 1) {
          TParamValorizzazioneFaseEsterna e;
          e.DatiFase = &fasi;
          e.Quantita = Q;
          e.DataCalcolo = P.DataElaborazione;
          Clv().GetCostoValorizzazioneFaseEsterna(e);
          riga(1, 11, [&] {
            ScriviCampo(t, "Livello", 0);
            ScriviCampo(t, "FlTipoCosto", 4);
            ScriviCampo(t, "IdRigo", idFase);
            ScriviCampo(t, "DsRigo", dsFase);
            ScriviValore(t, "Prezzo", e.CostoFase);
            // A lump sum has no meaningful quantity, so 0 is shown and the unit of measure is left
            // unset.
            if (e.CostoFaseIsForfait) {
              ScriviValore(t, "Quantita", 0);
            } else {
              ScriviValore(t, "Quantita", ArrotondaValore(decQ, NumeroCampo(&fasi, "Quantita") * Q));
              ScriviCampo(t, "IdUmRigo", TestoCampo(&fasi, "IdUm"));
            }
            ScriviValore(t, "Importo", M);
            ScriviCampo(t, "FlFormato", 1);
          });
        } else {
          std::unique_ptr<TXCostiProduzione> calc =
              TXCostiProduzione::CreateInstance(TestoCampo(&fasi, "IdRisorsaPref"), TestoCampo(&fasi, "IdCiclo"),
                                                TestoCampo(&fasi, "IdFase"), P.DataElaborazione, Q);
          calc->SetDatabase(&Database());
          // Must follow SetDatabase and come before the cost getters, which give the results of
          // this calculation.
          calc->Calcola();
          if (calc->IsForfait()) {
            if (ConfrontaValori(decP, calc->CostoForfait(), 0) != 0 || P.FasiValoreZero)
              riga(1, 11, [&] {
                ScriviCampo(t, "Livello", 0);
                ScriviCampo(t, "FlTipoCosto", 1);
                ScriviCampo(t, "IdRigo", idFase);
                ScriviCampo(t, "DsRigo", dsFase + QStringLiteral(" - ") + tempo);
                // The number of runs is shown next to a lump sum only when the configuration asks
                // for it and more than one unit is costed. Price and amount stay the lump sum
                // either way.
                ScriviValore(t, "Quantita", forfXCap && qPiuDiUno ? B : 0);
                ScriviCampo(t, "IdUmRigo", umOre);
                ScriviValore(t, "Prezzo", calc->CostoForfait());
                ScriviValore(t, "Importo", calc->CostoForfait());
                ScriviCampo(t, "FlFormato", 1);
              });
          } else if (ConfrontaValori(decP, calc->CostoRisorsa(), 0) != 0 ||
                     ConfrontaValori(decP, calc->CostoOperatori(), 0) != 0 || P.FasiValoreZero) {
            const long double ore = ArrotondaValore(decQ, Mag().GetTempoOre(hh, mm, ss, ms, 0, 0, 0, 0) * B);
            auto oraria = [&](int tipoCosto, const QString& sigla, long double costo) {
              riga(1, 11, [&] {
                ScriviCampo(t, "Livello", 0);
                ScriviCampo(t, "FlTipoCosto", tipoCosto);
                ScriviCampo(t, "IdRigo", idFase);
                ScriviCampo(t, "DsRigo", dsFase + sigla + tempo);
                ScriviValore(t, "Quantita", ore);
                ScriviCampo(t, "IdUmRigo", umOre);
                ScriviValore(t, "Prezzo", costo);
                // Worked out from the milliseconds and not from the rounded hours in ore, so the
                // rounding of the displayed quantity does not reach the amount. With millis
                // 5400000 (an hour and a half), an hourly cost of 20 and B 10, the amount is 300.
                ScriviValore(t, "Importo", ArrotondaValore(decP, (long double)millis * costo / 3600000 * B));
                ScriviCampo(t, "FlFormato", 1);
              });
            };
            // The resource row is written even at cost 0 once this branch is entered, for example
            // when only the operators cost something. The operators' row needs a cost of its own.
            oraria(1, QStringLiteral(" - (RIS) - "), calc->CostoRisorsa());
            if (ConfrontaValori(decP, calc->CostoOperatori(), 0) != 0)
              oraria(2, QStringLiteral(" - (OPE) - "), calc->CostoOperatori());
          }
          const int sh = InteroCampo(&fasi, "SetupHH"), sm = InteroCampo(&fasi, "SetupMM"),
                    s2 = InteroCampo(&fasi, "SetupSS");
          const int S = OreInSecondi(sh, sm, s2);
          // Setup gets a row only if it has both a time and a cost. Its amount is the full setup
          // cost, while the price column shows the figure CalcolaCostoSetup derives from the lot
          // R.
          if (S != 0 && ConfrontaValori(6, calc->CostoSetup(), 0) != 0) {
            QString tSetup;
            FormattaSecondi(S, true, tSetup);
            riga(1, 11, [&] {
              ScriviCampo(t, "Livello", 0);
              ScriviCampo(t, "FlTipoCosto", 3);
              ScriviCampo(t, "IdRigo", idFase);
              ScriviCampo(t, "DsRigo", dsFase + QStringLiteral(" - Setup - ") + tSetup);
              ScriviValore(t, "Quantita", Mag().GetTempoOre(0, 0, 0, 0, sh, sm, s2, 1));
              ScriviCampo(t, "IdUmRigo", umOre);
              ScriviValore(t, "Prezzo", Mag().CalcolaCostoSetup(1, *calc, R, calc->IsForfait() ? 1 : Q, 0, decP));
              ScriviValore(t, "Importo", calc->CostoSetup());
              ScriviCampo(t, "FlFormato", 1);
            });
          }
        }
      }
      // This phase's share per unit, rounded on its own: a phase costing 8 for a quantity of 4
      // adds 2.
      U += ArrotondaValore(decP, M / Q);
    }
    fasi.Close();
    // The two totals are written only if the phases cost something; otherwise the materials' total
    // already says it all.
    if (L > 0 && !P.ValInterna) {
      riga(9, 99, [&] {
        ScriviCampo(t, "Livello", 0);
        ScriviCampo(t, "DsRigo", QStringLiteral("TOTALE LAVORAZIONI"));
        ScriviValore(t, "Importo", L);
        if (qPiuDiUno) ScriviValore(t, "Prezzo", ArrotondaValore(decP, L / Q));
        ScriviCampo(t, "FlFormato", 2);
      });
      riga(9, 99, [&] {
        ScriviCampo(t, "Livello", 0);
        ScriviCampo(t, "DsRigo", QStringLiteral("TOTALE"));
        ScriviValore(t, "Importo", totali[0] + L);
        if (qPiuDiUno) ScriviValore(t, "Prezzo", ArrotondaValore(decP, (totali[0] + L) / Q));
        ScriviCampo(t, "FlFormato", 2);
      });
    }
    // Production costs below are charged on materials and phases together, so the phases join
    // level 0 here.
    if (L > 0) totali[0] += L;
  }

  // --- production costs and closing rows
  if (!(!P.ValInterna || (P.ValScalare != 2 && semilavorato))) {
    P.Prezzo = U;
    return;
  }
  // B0 is the base for percentage costs, b the level being gathered, and L the costs gathered so
  // far. The base changes only between levels, so costs of one level do not build on each other.
  long double B0 = totali[0];
  int b = 0;
  long double L = 0;
  bool alcuna = false;
  // Closed first because an exception raised in the loop below during an earlier bill leaves it
  // open, and the new parameters need a fresh opening.
  qCosti->Close();
  qCosti->SetSQLConnection(&Database());
  ParametroSeEsiste(qCosti, "IdCostoProd", TextParam(d.costoProd));
  ParametroSeEsiste(qCosti, "Data", MidnightOf(std::floor(P.DataElaborazione)));
  qCosti->Open();
  auto totaleLivello = [&](int livello, long double importo, bool conPrezzo) {
    riga(9, 99, [&] {
      ScriviCampo(t, "Livello", livello);
      ScriviCampo(t, "DsRigo", livello == 10 ? QString() : QStringLiteral("TOTALE"));
      ScriviValore(t, "Importo", importo);
      if (conPrezzo && qPiuDiUno) ScriviValore(t, "Prezzo", U);
      ScriviCampo(t, "FlFormato", 2);
    });
  };
  for (qCosti->First(); !qCosti->Eof(); qCosti->Next()) {
    const int livello = InteroCampo(qCosti, "Livello");
    // Eleven level totals (0 to 10): another level has none.
    if (livello < 0 || livello > 10)
      throw XException(
          QStringLiteral("Livello costo <%1> non valido per il gruppo <%2>").arg(livello).arg(d.costoProd));
    // Closes the level just finished and makes its total the base of the next. From 100, a cost of
    // 10% at level 1 gives 110, and 5% at level 2 is then taken on 110 and adds 5.5. Level 0 is
    // not closed here: its costs stay in L and are counted with level 1, both on the starting
    // base.
    if (livello != b && b >= 1) {
      if (!P.ValInterna) totaleLivello(b, totali[b - 1] + L, false);
      totali[b] = totali[b - 1] + L;
      B0 = totali[b];
      L = 0;
    }
    const long double costo = NumeroCampo(qCosti, "Costo");
    const int tipoCosto = InteroCampo(qCosti, "TipoCosto");
    long double C = 0;
    switch (tipoCosto) {
      // Type 0 is a percentage of the base, type 1 an amount per unit multiplied by Q. An unknown
      // type costs 0 but still gets its row.
      case 0: C = ArrotondaValore(decP, costo * B0 / 100); break;
      case 1: C = ArrotondaValore(decP, costo * Q); break;
      // A divisor of 0 costs nothing (it would divide by zero).
      case 2: C = ConfrontaValori(6, costo, 0) != 0 ? ArrotondaValore(decP, B0 / costo * 100) : 0; break;
      default: C = 0; break;
    }
    L += C;
    if (!P.ValInterna) {
      QString ds = TestoCampo(qCosti, "DsVoceCostoProd");
      if (tipoCosto == 0)
        ds += QStringLiteral(" - ") + FormatFloat(QStringLiteral("#0.00"), costo) + QStringLiteral("%");
      if (tipoCosto == 2) ds += QStringLiteral(" - Divisore: ") + FormatFloat(QStringLiteral("#0.00"), costo);
      riga(2, 12, [&] {
        ScriviCampo(t, "Livello", livello);
        if (FlProgetti) ScriviCampo(t, "IdRigo", TestoCampo(qCosti, "IdVoceCostoProd"));
        ScriviCampo(t, "DsRigo", ds);
        ScriviValore(t, "Prezzo", 0);
        ScriviValore(t, "Importo", C);
        ScriviCampo(t, "FlFormato", 1);
        ScriviCampo(t, "FlTipoCosto", InteroCampo(qCosti, "FlValoreCosto"));
      });
    }
    b = livello;
    U += ArrotondaValore(decP, C / Q);
    alcuna = true;
  }
  qCosti->Close();
  // The loop closes a level only when another follows, so the last one is closed here. The second
  // test is for a list with level 0 costs only, where b is still 0. This row is the one that also
  // shows the unit price, as U is now complete.
  if (b >= 1 || alcuna) {
    const long double base = b < 1 ? totali[0] : totali[b - 1];
    if (!P.ValInterna) totaleLivello(b, base + L, true);
    totali[b < 1 ? 0 : b] = base + L;
  }
  if (!P.ValInterna) {
    riga(8, 88, [&] {
      ScriviCampo(t, "Livello", 99);
      ScriviCampo(t, "DsRigo", QStringLiteral("PREZZO DI VENDITA"));
      ScriviValore(t, "Importo", d.prezzo);
      ScriviCampo(t, "FlFormato", 4);
    });
    riga(9, 88, [&] {
      ScriviCampo(t, "Livello", 99);
      ScriviCampo(t, "DsRigo", QString());
      ScriviValore(t, "Importo", 0);
      ScriviCampo(t, "FlFormato", 0);
    });
    // The mark-up the selling price gives over the unit cost: a price of 150 on a cost of 120
    // gives 25. A cost of 0 would be a divisor, so the mark-up is shown as 0.
    const long double ricarico = ConfrontaValori(6, U, 0) != 0 ? ArrotondaValore(2, d.prezzo / U * 100 - 100) : 0;
    riga(7, 77, [&] {
      ScriviCampo(t, "Livello", 99);
      ScriviCampo(t, "DsRigo",
                  QStringLiteral("RICARICO - Minimo: ") + FormatFloat(QStringLiteral("#,##0.00"), d.ricaricoMin) +
                      QStringLiteral(" / Massimo ") + FormatFloat(QStringLiteral("#,##0.00"), d.ricaricoMax));
      ScriviValore(t, "Importo", ricarico);
      // 5 when the mark-up lies within the product's limits, both ends included, and 6 when it
      // falls outside.
      ScriviCampo(t, "FlFormato", d.ricaricoMin <= ricarico && ricarico <= d.ricaricoMax ? 5 : 6);
    });
    riga(10, 100, [&] {
      ScriviCampo(t, "Livello", 100);
      ScriviCampo(t, "DsRigo", QString());
      ScriviValore(t, "Prezzo", U);
      ScriviValore(t, "Importo", 0);
      ScriviCampo(t, "FlFormato", 10);
    });
  }
  // The result for the caller. AlberoScalare reads it from its nested runs as the price of the
  // semi-finished product.
  P.Prezzo = U;
}

// ---------------------------------------------------------------------------
// Price updates

void TDMISDba::AggiornaPrezzoArticolo(const QString& IdProdotto, int TipoPrezzo, long double Prezzo) {
  if (!TRSArticoli->Active()) {
    moduleconnection::BindDatasets(this, database_);
    TRSArticoli->Open();
  }
  if (!TRSArticoli->Locate(QStringLiteral("IdProdotto"), TextParam(IdProdotto)))
    throw XException(QStringLiteral("Prodotto <%1> non esistente").arg(IdProdotto));
  TRSArticoli->Edit();
  TRSArticoli->FieldByName(TipoPrezzo == 4 ? QStringLiteral("CostoStandard") : QStringLiteral("Prezzo"))
      ->SetAsFloat(Prezzo);
  TRSArticoli->Post();
}

void TDMISDba::AggiornaPrezzoListino(const QString& IdProdotto, int KListino, DayNumber DataInizioListino,
                                     DayNumber DataFineListino, long double Prezzo) {
  const auto art = FirstRow(Database(), QStringLiteral("SELECT IdUm1 FROM Articoli WHERE IdProdotto = :IdProdotto"),
                            {{QStringLiteral("IdProdotto"), TextParam(IdProdotto)}});
  // The list row is kept in the product's first unit of measure, which is also part of the search
  // key below. A product that is not found gives an empty unit and does not raise.
  const QString um = art ? art->Text(QStringLiteral("IdUm1")) : QString();
  const DayNumber inizio = std::floor(DataInizioListino), fine = std::floor(DataFineListino);
  if (!TRSListiniD->Active()) {
    moduleconnection::BindDatasets(this, database_);
    TRSListiniD->Open();
  }
  auto nuova = [&] {
    TRSListiniD->Append();
    TRSListiniD->FieldByName(QStringLiteral("KListino"))->SetAsInteger(KListino);
    TRSListiniD->FieldByName(QStringLiteral("IdProdotto"))->SetValue(TextParam(IdProdotto));
    TRSListiniD->FieldByName(QStringLiteral("IdUm"))->SetValue(TextParam(um));
    TRSListiniD->FieldByName(QStringLiteral("DataInizio"))->SetAsDateTime(MidnightOf(inizio));
    TRSListiniD->FieldByName(QStringLiteral("DataFine"))->SetAsDateTime(MidnightOf(fine));
  };
  // Looks for the period of the same list, product and unit that ends on the same day as the new
  // one. If it also starts on the same day, just its price changes. If not, it is cut short and a
  // new row takes over: with a period from day 100 to 400 and a new start on day 250, the old row
  // ends on 249 and the new one runs from 250 to 400.
  if (TRSListiniD->Locate(QStringLiteral("KListino;IdProdotto;IdUm;DataFine"),
                          QVariant(QVariantList{KListino, TextParam(IdProdotto), TextParam(um), MidnightOf(fine)}))) {
    if (std::floor(FieldDay(TRSListiniD, QStringLiteral("DataInizio"))) == inizio) {
      TRSListiniD->Edit();
    } else {
      TRSListiniD->Edit();
      TRSListiniD->FieldByName(QStringLiteral("DataFine"))->SetAsDateTime(MidnightOf(inizio - 1));
      TRSListiniD->Post();
      nuova();
    }
  } else {
    nuova();
  }
  // Whichever branch ran, the row is now being edited or inserted and not yet posted, so the price
  // and the Post are shared.
  TRSListiniD->FieldByName(QStringLiteral("Prezzo"))->SetAsFloat(Prezzo);
  TRSListiniD->Post();
}

// TipoAgg chooses the target: 1 the components of the product's bill, 2 those of its production
// forecasts, 3 both. The mark-up is set back to 0 in either. No transaction is opened here, so a
// caller that needs both updates or neither must open one.
void TDMISDba::AggiornaCriteriValutazione(int TipoAgg, int TipoVal, const QString& IdProdotto,
                                          const QString& IdVariante, const QString& IdListino, DayNumber DataAgg) {
  TXDatabase& db = Database();
  if (TipoAgg == 1 || TipoAgg == 3) {
    // qAggValComp
    db.ExecSQL(
        QStringLiteral("UPDATE DistintaBaseD SET FlTipoVal = :TipoVal, IdListino = :IdListino, PercRicarico = "
                       "0 WHERE KDistintaB = ( SELECT KDistintaB FROM DistintaBase WHERE IdProdotto = "
                       ":IdProdotto AND IdVariante = :IdVariante AND DataInizio <= :Data AND DataFine >= :Data ) "
                       "OR KDistintaB = ( SELECT KDistintaRif FROM DistintaBase WHERE IdProdotto = :IdProdotto "
                       "AND IdVariante = :IdVariante AND DataInizio <= :Data AND DataFine >= :Data )"),
        {{QStringLiteral("TipoVal"), TipoVal},
         {QStringLiteral("IdListino"), TextParam(IdListino)},
         {QStringLiteral("IdProdotto"), TextParam(IdProdotto)},
         {QStringLiteral("IdVariante"), TextParam(IdVariante)},
         {QStringLiteral("Data"), MidnightOf(std::floor(DataAgg))}});
  }
  if (TipoAgg == 2 || TipoAgg == 3) {
    // qAggValDisp, its values bound.
    QString sql = QStringLiteral(
        "UPDATE PrevProduzDett SET FlTipoVal = :TipoVal, IdListino = :IdListino, PercRicarico = 0 WHERE KPrevR IN ( "
        "SELECT R.KPrevR FROM PrevProduzRighe R LEFT JOIN DettQtaDoc Q ON Q.FlTipoDocumento = 5 AND Q.KTestaDoc = "
        "R.KPrevT AND Q.KRigoDoc = R.KPrevR WHERE R.IdProdotto = :IdProdotto AND R.FlStato = 0");
    QVariantMap p{{QStringLiteral("TipoVal"), TipoVal},
                  {QStringLiteral("IdListino"), TextParam(IdListino)},
                  {QStringLiteral("IdProdotto"), TextParam(IdProdotto)}};
    // Without a variant the rows of the product are updated whatever their variant. With one, rows
    // that have no quantity detail drop out, since the joined column is null for them.
    if (!IdVariante.isEmpty()) {
      sql += QStringLiteral(" AND Q.IdVariante = :IdVariante");
      p.insert(QStringLiteral("IdVariante"), TextParam(IdVariante));
    }
    sql += QStringLiteral(" )");
    db.ExecSQL(sql, p);
  }
}

// ---------------------------------------------------------------------------
// Cascaded costing

std::optional<long double> TDMISDba::AlberoScalare(const TValorizzaDB_Parametri& P, bool FlProgetti, Corsa& c,
                                                   const Distinta& d, TXTable& lavoro) {
  // Builds the cost tree of one bill in three passes: D writes the nodes with first prices into
  // lavoro, E rolls the amounts up from the leaves, F copies the nodes into the sheet. It returns
  // the sum of level 1, which ValorizzaUna takes as its materials, or nothing if the bill has no
  // components. lavoro must be empty at the start.
  TXTable* t = c.t;
  TXDatabase& locale = DatabaseLocale();
  const QString tabella = NomeTabella(lavoro.TableName());
  const long double Q = c.Q;
  const int decP = c.decPrezzo;
  const int maxLivello = ConfigStore().GetSDBA01()->MaxLivello();
  const int decDB = Dec(fnQuantitaDB);
  if (P.FlUsaScheda)
    c.espandi->Espandi(Q, d.k, P.DataElaborazione, tedbStampaTutto, maxLivello, decDB);
  else
    c.espandi->Espandi(Q, d.prodotto, d.variante, d.alternativa, P.DataElaborazione, tedbStampaTutto, maxLivello,
                       decDB);
  const TXDistintaBaseItemCollection* items = c.espandi->Items();
  if (!items || items->Count() == 0) return std::nullopt;
  const bool preventivi = ConfigStore().GetSPRB02()->FlValCostiPreventivi() == 1;
  auto livelloTesto = [](int l) { return QStringLiteral("%1").arg(l, 2, 10, QLatin1Char('0')); };
  // Upper case, so that codes differing only in case meet in the counters.
  auto chiave = [](const QString& p, const QString& v) { return (p + QLatin1Char('#') + v).toUpper(); };

  // D: the tree. Level list: level -> parent "product#variant"; parent
  // counters: "product#variant" -> Contatore of its latest row.
  QHash<QString, QString> livelli;
  QHash<QString, int> contatori;
  livelli.insert(livelloTesto(1), d.prodotto + QLatin1Char('#') + d.variante);
  // The product itself has no row in lavoro, so its children carry 0 in FlAssocia.
  contatori.insert(chiave(d.prodotto, d.variante), 0);
  QString padre = d.prodotto, variantePadre = d.variante;
  int contatorePadre = 0;
  int livelloPrec = 1;
  struct Ultimo {
    bool presente = false;
    int semilav = 0, tipoElemento = 0, terzista = 0;
  } ultimo;
  if (!lavoro.Active()) lavoro.Open();
  for (int i = 0; i < items->Count(); ++i) {
    const TXDistintaBaseItem* it = items->GetItem(i);
    if (it->FlSfrido != 0) continue;
    const int livello = it->Livello;
    // Leaves out what lies under a semi-finished product that is not to be opened, such as one the
    // subcontractor supplies. Skipped rows do not touch livelloPrec or ultimo, so the whole branch
    // goes: after such a node at level 2, rows at levels 3, 4 and 3 are skipped and the next one
    // at level 2 is taken.
    if (livello > livelloPrec && ultimo.presente && ultimo.semilav != 0 &&
        (ultimo.tipoElemento == 0 || ultimo.terzista == 1))
      continue;
    // The parent: deeper, the node just written; otherwise the level's own
    // parent (a sibling of a semi-finished product is not its child).
    if (livello <= livelloPrec) {
      const auto e = livelli.constFind(livelloTesto(livello));
      if (e == livelli.constEnd()) throw XException(QStringLiteral("Errore in determinazione scalare prodotto"));
      padre = e->section(QLatin1Char('#'), 0, 0);
      variantePadre = e->section(QLatin1Char('#'), 1);
      contatorePadre = contatori.value(chiave(padre, variantePadre), 0);
    }
    const DatiComponente art = LeggiComponente(Database(), it->IdComponente);
    const long double costoStd = art.costoStandard;
    const long double prezzoVen = art.prezzo;
    const int semilav = preventivi && it->TipoElemento == tdbiComponente ? 0 : it->FlDistinta;
    const ValoreComponente valore = ValoreDi(P, it);
    const int tipo = valore.tipo;
    const QString& listino = valore.listino;
    const long double ricarico = valore.ricarico;
    const bool terzista = IsMaterialeTerzista(d.scheda, it->IdFase, it->IdComponente, it->IdVariante);
    lavoro.Append();
    // Read before Post, because the node's children store it in FlAssocia; the table must
    // therefore number the row on Append. It tells apart two uses of one semi-finished product: if
    // it sits on rows 3 and 8, the children of the first carry 3 and those of the second 8.
    const int contatore = lavoro.FieldByName(QStringLiteral("Contatore"))->AsInteger();
    ScriviCampo(&lavoro, "Livello", livello);
    ScriviCampo(&lavoro, "IdPadre", padre);
    ScriviCampo(&lavoro, "IdVariantePadre", variantePadre);
    ScriviCampo(&lavoro, "FlAssocia", contatorePadre);
    ScriviCampo(&lavoro, "IdFiglio", it->IdComponente);
    ScriviCampo(&lavoro, "IdVarianteFiglio", it->IdVariante);
    ScriviCampo(&lavoro, "Descrizione", art.ds);
    ScriviValore(&lavoro, "Quantita", it->Quantita);
    ScriviCampo(&lavoro, "IdUm", it->IdUm);
    ScriviCampo(&lavoro, "FlCompVar", it->FlCompVar);
    ScriviCampo(&lavoro, "FlSemilav", semilav);
    ScriviCampo(&lavoro, "FlTipoVal", tipo);
    ScriviCampo(&lavoro, "IdListino", listino);
    ScriviValore(&lavoro, "PercRicarico", ricarico);
    ScriviCampo(&lavoro, "TipoElemento", int(it->TipoElemento));
    ScriviCampo(&lavoro, "FlMaterialeTerzista", terzista ? 1 : 0);
    ScriviCampo(&lavoro, "FlArticoloSoloCosto", art.soloCosto);
    long double prezzo = 0;
    // A semi-finished product becomes the parent for the next level and gets a first price from a
    // nested run. Supplied by the subcontractor, it keeps price 0 and is not registered as a
    // parent, since its branch is skipped.
    if (it->FlDistinta == 1 && it->TipoElemento != tdbiComponente) {
      if (!terzista) {
        const QString k = chiave(it->IdComponente, it->IdVariante);
        livelli.insert(livelloTesto(livello + 1), it->IdComponente + QLatin1Char('#') + it->IdVariante);
        contatori.insert(k, contatore);
        padre = it->IdComponente;
        variantePadre = it->IdVariante;
        contatorePadre = contatore;
        // The nested run writes to the result sheet and never to lavoro, whose row is still being
        // inserted at this point.
        TValorizzaDB_Parametri s;
        InitValorizzaDBParametri(s);
        s.IdProdottoDa = s.IdProdottoA = it->IdComponente;
        s.IdVarianteDa = s.IdVarianteA = it->IdVariante;
        s.IdListino = P.IdListino;
        s.FlTipoValore = P.FlTipoValore;
        s.DataElaborazione = P.DataElaborazione;
        s.tDati = t;
        s.IdLavorante = P.IdLavorante;
        s.LivelloVal = 0;
        s.ValScalare = P.ValScalare;
        // Normally the nested run is internal and returns just a price. With the configuration
        // flag on it writes its phases and costs under the base product instead, and SvuotaTabella
        // must then be false or it would wipe the rows already in the sheet.
        s.ValInterna = s.SvuotaTabella = !preventivi;
        s.QtaSvl = it->Quantita;
        s.FlUsaLottoProd = false;
        s.TipoElemento = it->TipoElemento;
        s.IdProgetto = P.IdProgetto;
        s.FasiValoreZero = P.FasiValoreZero;
        s.IdAlternativaDa = s.IdAlternativaA =
            Clv().TrovaAlternativa(it->IdComponente, it->IdVariante, P.DataElaborazione, QString());
        if (preventivi) {
          s.IdProdottoBase = d.prodotto;
          s.IdVarianteBase = d.variante;
          s.IdAlternativaBase = d.alternativa;
        }
        // The nested run has already shown its own message when it returns false. Raising here
        // stops the whole cascaded run, because a parent cannot be priced without this node.
        if (!ValorizzaDistinta(s, FlProgetti))
          throw XException(QStringLiteral("Errore in valorizzazione semilavorato <") + it->IdComponente +
                           QLatin1Char('>'));
        prezzo = s.Prezzo;
      }
    } else if (!terzista) {
      prezzo = PrezzoDelComponente(P, valore, it, art);
    }
    ScriviValore(&lavoro, "CostoStandard", costoStd);
    ScriviValore(&lavoro, "PrezzoVenditaComp", prezzoVen);
    ScriviValore(&lavoro, "Prezzo", prezzo);
    ScriviValore(&lavoro, "Importo", ArrotondaValore(decP, it->Quantita * prezzo));
    lavoro.Post();
    // Recorded after the row is posted, as the next item is judged against the last node actually
    // written.
    ultimo = {true, semilav, int(it->TipoElemento), terzista ? 1 : 0};
    livelloPrec = livello;
  }

  // E: the roll-up, from the last row back; children follow their parent.
  struct Nodo {
    int contatore, tipoVal;
    QString figlio, variante, listino;
    long double quantita;
    int tipoElemento;
  };
  // Taken in descending order of Contatore because a child is always written after its parent: by
  // the time a node is summed, the semi-finished products inside it already have their final
  // amounts. Say row 1 (quantity 2) contains row 2 (quantity 4), which contains a material of 20.
  // Row 2 gets price 5 and amount 20, then row 1 gets price 10 and amount 20.
  std::vector<Nodo> semilavorati;
  for (const SqlRow& r : AllRows(locale, QStringLiteral("SELECT Contatore, IdFiglio, IdVarianteFiglio, Quantita, "
                                                        "FlTipoVal, IdListino, TipoElemento FROM ") +
                                             tabella +
                                             QStringLiteral(" WHERE FlSemilav <> 0 AND TipoElemento <> 0 ORDER BY "
                                                            "Contatore DESC")))
    semilavorati.push_back({r.Int(QStringLiteral("Contatore")), r.Int(QStringLiteral("FlTipoVal")),
                            r.Text(QStringLiteral("IdFiglio")), r.Text(QStringLiteral("IdVarianteFiglio")),
                            r.Text(QStringLiteral("IdListino")), r.Amount(QStringLiteral("Quantita")),
                            r.Int(QStringLiteral("TipoElemento"))});
  for (const Nodo& n : semilavorati) {
    // qTotSemiLav
    const long double totale = AmountOf(locale.ScalarValue(
        QStringLiteral("SELECT SUM( Importo ) AS Totale FROM ") + tabella +
            QStringLiteral(" WHERE IdPadre = :Padre AND FlAssocia = :IndPadre"),
        {{QStringLiteral("Padre"), TextParam(n.figlio)}, {QStringLiteral("IndPadre"), n.contatore}}));
    // Children's amounts are for the node's full quantity, so the division gives the price of one.
    // A quantity of 0 gives price 0.
    long double prezzo = ConfrontaValori(6, n.quantita, 0) != 0 ? ArrotondaValore(decP, totale / n.quantita) : 0;
    // At ValScalare 1 the price stays materials only. Above it, a nested run with LivelloVal 3
    // takes this price as its materials and adds the phases, and with a value other than 2 the
    // production costs too. With children worth 40 for a quantity of 4, the price passed in is 10;
    // phases of 8 make it 12 and the amount 48.
    if (P.ValScalare > 1) {
      TValorizzaDB_Parametri s;
      InitValorizzaDBParametri(s);
      s.IdProdottoDa = s.IdProdottoA = n.figlio;
      s.IdVarianteDa = s.IdVarianteA = n.variante;
      s.IdListino = n.listino;
      // Passed on without subtracting one, since ValoreDi had already converted it when the node
      // was written.
      s.FlTipoValore = n.tipoVal;
      s.DataElaborazione = P.DataElaborazione;
      s.tDati = t;
      s.IdLavorante = P.IdLavorante;
      s.LivelloVal = 3;
      s.ValScalare = P.ValScalare;
      s.ValInterna = true;
      s.Prezzo = prezzo;
      s.QtaSvl = n.quantita;
      s.TipoElemento = static_cast<TXDistintaBaseTipoItem>(n.tipoElemento);
      s.IdProgetto = P.IdProgetto;
      s.FasiValoreZero = P.FasiValoreZero;
      s.IdAlternativaDa = s.IdAlternativaA =
          Clv().TrovaAlternativa(n.figlio, n.variante, P.DataElaborazione, QString());
      if (!ValorizzaDistinta(s, FlProgetti))
        throw XException(QStringLiteral("Errore in valorizzazione semilavorato <") + n.figlio + QLatin1Char('>'));
      prezzo = s.Prezzo;
    }
    locale.ExecSQL(QStringLiteral("UPDATE ") + tabella +
                       QStringLiteral(" SET Prezzo = :Prezzo, Importo = :Importo WHERE Contatore = :Contatore"),
                   {{QStringLiteral("Prezzo"), DecimalText(prezzo)},
                    {QStringLiteral("Importo"), DecimalText(ArrotondaValore(decP, n.quantita * prezzo))},
                    {QStringLiteral("Contatore"), n.contatore}});
  }

  // F: the material rows, and the level-1 total.
  long double totale = 0;
  // Read with a new SELECT and not through lavoro, because the roll-up changed prices by SQL
  // behind that table's back.
  for (const SqlRow& r :
       AllRows(locale, QStringLiteral("SELECT * FROM ") + tabella + QStringLiteral(" ORDER BY Contatore"))) {
    const QString variante = r.Text(QStringLiteral("IdVarianteFiglio"));
    const QString dsVar = DescrizioneVariante(Database(), variante);
    t->Append();
    ScriviCampo(t, "IdProdotto", d.prodotto);
    ScriviCampo(t, "DsProdotto", d.dsProdotto);
    ScriviCampo(t, "IdVariante", d.variante);
    ScriviCampo(t, "DsVariante", d.dsVariante);
    ScriviCampo(t, "IdAlternativa", d.alternativa);
    ScriviCampo(t, "IdUm", d.um1);
    ScriviCampo(t, "IdRigo", r.Text(QStringLiteral("IdFiglio")));
    ScriviCampo(t, "DsRigo", r.Text(QStringLiteral("Descrizione")));
    ScriviCampo(t, "IdVarianteRigo", variante);
    ScriviCampo(t, "DsVarianteRigo", dsVar);
    ScriviValore(t, "Quantita", r.Amount(QStringLiteral("Quantita")));
    ScriviValore(t, "Prezzo", r.Amount(QStringLiteral("Prezzo")));
    ScriviValore(t, "Importo", r.Amount(QStringLiteral("Importo")));
    ScriviCampo(t, "IdUmRigo", r.Text(QStringLiteral("IdUm")));
    ScriviCampo(t, "FlCompVar", r.Int(QStringLiteral("FlCompVar")));
    ScriviCampo(t, "FlTipoVal", r.Int(QStringLiteral("FlTipoVal")));
    ScriviCampo(t, "IdListino", r.Text(QStringLiteral("IdListino")));
    ScriviValore(t, "PercRicarico", r.Amount(QStringLiteral("PercRicarico")));
    ScriviValore(t, "CostoStandard", r.Amount(QStringLiteral("CostoStandard")));
    ScriviValore(t, "PrezzoVenditaComp", r.Amount(QStringLiteral("PrezzoVenditaComp")));
    ScriviCampo(t, "FlDistinta", r.Int(QStringLiteral("FlSemilav")));
    ScriviCampo(t, "Livello", r.Int(QStringLiteral("Livello")));
    ScriviCampo(t, "TipoElemento", r.Int(QStringLiteral("TipoElemento")));
    ScriviCampo(t, "FlMaterialeTerzista", r.Int(QStringLiteral("FlMaterialeTerzista")));
    ScriviCampo(t, "FlArticoloSoloCosto", r.Int(QStringLiteral("FlArticoloSoloCosto")));
    ScriviCampo(t, "FlFormato", 0);
    // Code 0 marks material rows. Together with Livello it is what ValorizzaDistinta looks for
    // when it later costs this sheet again with LivelloVal 1.
    ScriviCampo(t, "TipoRecord", 0);
    ScriviValore(t, "QuantitaSvl", Q);
    t->Post();
    // Deeper rows are already contained in their level 1 parent. A level 1 product worth 48 with a
    // component of 40 beneath it adds 48, not 88.
    if (r.Int(QStringLiteral("Livello")) == 1) totale += r.Amount(QStringLiteral("Importo"));
  }
  return totale;
}

bool TDMISDba::ValorizzaDistintaScalare(const TValorizzaDB_Parametri& ParamValor, bool FlProgetti) {
  auto* tabella = dynamic_cast<TXTable*>(ParamValor.tDati);
  if (!tabella) {
    MostraMessaggio(QStringLiteral("Il parametro \"ParamValor.tDati\" deve essere di tipo TXTable"), mtWarning, {mbOK});
    return false;
  }
  // Works on a copy, so the caller's parameters stay as they were and the unit price is found only
  // in the sheet. The values forced below make this the outermost run: it writes rows and files
  // them under the product's own code.
  TValorizzaDB_Parametri P = ParamValor;
  P.ValInterna = false;
  P.IdProdottoBase.clear();
  P.IdVarianteBase.clear();
  P.IdAlternativaBase = -1;
  if (P.LivelloVal != 2) P.LivelloVal = 0;
  TFMDIMainBase* finestra = nullptr;
  struct ChiudiBarra {
    TFMDIMainBase*& f;
    ~ChiudiBarra() {
      if (f) f->ChiudiProgressBar();
    }
  } chiudi{finestra};
  // Declared outside the try block so that it outlives the guard below, which still empties it
  // while an exception is on its way out.
  TXTable lavoro;
  try {
    lavoro.SetTableName(QStringLiteral("t_AppValDBScalare"));
    lavoro.SetDatabase(&DatabaseLocale());
    // Both tables must start empty: the result sheet is filled for all bills together, the work
    // table for one bill at a time. If either cannot be emptied, nothing is worked out.
    if (!PulisciTabella(tabella, false, true)) return false;
    if (!PulisciTabella(&lavoro, false, true)) return false;
    DataElaborazione = P.DataElaborazione;
    if (ConfrontaValori(-1, P.QtaSvl, 0) == 0) P.QtaSvl = 1;

    Corsa c;
    c.t = tabella;
    c.decPrezzo = Dec(fnPrezzoIT);
    c.decQuantita = Dec(fnQuantita);
    c.base = false;
    c.sempreFasi = true;
    c.Q = P.QtaSvl;
    c.espandi = std::make_unique<TXEspandiDistintaBase>(Database());
    // Captures c, P and lavoro by reference, and c itself holds the function, so c must not be
    // copied or outlive this block.
    c.materiali = [&](const Distinta& d) { return AlberoScalare(P, FlProgetti, c, d, lavoro); };

    // Uses its own query and not qElencoDistinte, which the nested runs fill again for each
    // semi-finished product.
    const std::vector<Distinta> distinte = LeggiElenco(P, qElencoDistSca);
    if (distinte.empty()) {
      MostraMessaggio(QString::fromUtf8(stockmsg::kNessunaDistinta), mtInformation, {mbOK});
      return false;
    }
    finestra = MainWindowBase();
    if (finestra)
      finestra->InizializzaProgressBar(int(distinte.size()), QStringLiteral("Elaborazione in corso. Attendere..."));
    int passo = 0;
    const long double quantita = P.QtaSvl;
    for (const Distinta& d : distinte) {
      // The previous bill may have left its production lot here.
      c.Q = quantita;
      // On a failure of the bill the work table is emptied on the way out,
      // the bill's error being the one shown.
      struct Svuota {
        TXTable& t;
        bool fatto = false;
        ~Svuota() {
          // This can run while another exception is being handled, and a second one leaving a
          // destructor would end the program, so errors of the clean-up are swallowed.
          if (!fatto) IgnoraErrori([&] { PulisciTabella(&t, false, true); });
        }
      } svuota{lavoro};
      ValorizzaUna(P, FlProgetti, c, d);
      // From here the table is emptied by the normal path below, where a failure ends the run
      // instead of being ignored.
      svuota.fatto = true;
      // The next bill is worked out on this table: it must start empty.
      if (!PulisciTabella(&lavoro, false, true)) return false;
      if (finestra) finestra->PosizioneProgressBar(++passo);
      QCoreApplication::processEvents();
    }
    // Bills without components leave no rows, so a list that was not empty can still end with an
    // empty sheet; that is reported and counts as false.
    if (!tabella->Active()) tabella->Open();
    if (tabella->IsEmpty()) {
      MostraMessaggio(QStringLiteral("Nessun dato elaborato"), mtInformation, {mbOK});
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    MostraMessaggio(MessaggioDi(e), mtWarning, {mbOK});
    return false;
  }
}
