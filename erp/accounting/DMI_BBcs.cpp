/*
 * Computes how much of a customer or supplier document has been collected or paid by a limit date,
 * and reads the contribution value of a fee note. For customers, InitCalcoloIncassatoRS first has
 * the open-items module TDMIBPCF work on the three client datasets; CalcolaIncassatoClienti then
 * walks the movements in date order and looks up reissued items in cdsElenco. The supplier figure
 * needs no such preparation, since one SQL sum gives it. Both totals are finally multiplied by the
 * sign of the document type.
 */
#include "erp/accounting/DMI_BBcs.h"

#include <map>
#include <memory>
#include <tuple>

#include "erp/accounting/DMI_BPCF.h"
#include "erp/base/Amounts.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XFields.h"

using namespace sqlrows;

// Set by CreaDMIBBcs and cleared by the destructor of the module it points to.
TDMIBBcs* DMIBBcs = nullptr;

namespace {

// The rows that count as collected on a customer item by the limit date:
// kind 0 collections and bills with a positive outcome, kind 1 the
// advances placed on its instalments, kind 2 its reissues.
const char* const kSqlIncassiPart =
    "SELECT 0 AS Tipo, S.AvereDiv - S.DareDiv AS ImpMovimento, S.DataMovimento AS DataMovimento, S.KScadenze, "
    "S.EsercizioEP, S.ProtocolloEP, S.Esercizio, S.Protocollo, S.NumRata "
    "FROM Scadenze S INNER JOIN TipiMovScadenze TS ON TS.IdTipoMovimento = S.IdTipoMovimento "
    "WHERE S.TipoScadenza = 1 AND S.Esercizio = :Esercizio1 AND S.Protocollo = :Protocollo1 "
    "AND S.NumDocumento = :NumDocumento1 AND S.DataDocumento = :DataDocumento1 AND COALESCE( S.KMovCon, 0 ) <> 0 "
    "AND TS.FlScadenza = 4 AND ( COALESCE( S.ProtocolloEP, 0 ) = 0 OR S.IdTipoMovimento <> 'RS' ) "
    "AND COALESCE( S.EsitoEffetto, 0 ) <> 2 AND S.DataMovimento <= :DataFineIncassi1 "
    "AND NOT ( S.IdTipoMovimento = 'AC' AND COALESCE( S.FlScadVista, 0 ) = 1 ) "
    "UNION ALL "
    "SELECT 0, S.AvereDiv - S.DareDiv, S.DataEsito, S.KScadenze, S.EsercizioEP, S.ProtocolloEP, S.Esercizio, "
    "S.Protocollo, S.NumRata FROM Scadenze S "
    "WHERE S.TipoScadenza = 1 AND S.Esercizio = :Esercizio2 AND S.Protocollo = :Protocollo2 "
    "AND S.NumDocumento = :NumDocumento2 AND S.DataDocumento = :DataDocumento2 AND COALESCE( S.KMovCon, 0 ) <> 0 "
    "AND S.FlEffetto = 1 AND S.EsitoEffetto = 1 AND S.DataEsito <= :DataFineIncassi2 "
    "AND NOT ( S.IdTipoMovimento = 'AC' AND COALESCE( S.FlScadVista, 0 ) = 1 ) "
    "UNION ALL "
    "SELECT 1, S.AvereDiv - S.DareDiv, S.DataMovimento, S.KScadenze, S.EsercizioEP, S.ProtocolloEP, S.Esercizio, "
    "S.Protocollo, S.NumRata "
    "FROM Scadenze S INNER JOIN TipiMovScadenze TS ON TS.IdTipoMovimento = S.IdTipoMovimento "
    "WHERE S.TipoScadenza = 1 AND S.Esercizio = :Esercizio3 AND S.Protocollo = :Protocollo3 AND S.FlLibero01 = 1 "
    "AND TS.FlScadenza = 3 AND S.DataMovimento <= :DataFineIncassi3 "
    "AND EXISTS ( SELECT 1 FROM Scadenze R INNER JOIN TipiMovScadenze TR ON TR.IdTipoMovimento = R.IdTipoMovimento "
    "WHERE R.TipoScadenza = S.TipoScadenza AND R.Esercizio = S.Esercizio AND R.Protocollo = S.Protocollo "
    "AND R.NumRata = S.NumRata AND TR.FlScadenza IN ( 1, 2 ) AND R.NumDocumento = :NumDocumento3 "
    "AND R.DataDocumento = :DataDocumento3 ) "
    "UNION ALL "
    "SELECT 2, S.AvereDiv - S.DareDiv, S.DataMovimento, S.KScadenze, S.EsercizioEP, S.ProtocolloEP, S.Esercizio, "
    "S.Protocollo, S.NumRata FROM Scadenze S "
    "WHERE S.TipoScadenza = 1 AND S.Esercizio = :Esercizio4 AND S.Protocollo = :Protocollo4 "
    "AND S.IdTipoMovimento = 'RS' "
    "AND EXISTS ( SELECT 1 FROM Scadenze R INNER JOIN TipiMovScadenze TR ON TR.IdTipoMovimento = R.IdTipoMovimento "
    "WHERE R.TipoScadenza = S.TipoScadenza AND R.Esercizio = S.Esercizio AND R.Protocollo = S.Protocollo "
    "AND R.NumRata = S.NumRata AND TR.FlScadenza IN ( 1, 2 ) AND R.NumDocumento = :NumDocumento4 "
    "AND R.DataDocumento = :DataDocumento4 ) "
    "ORDER BY 3, 4";

// The collection date of the rows that pay an instalment: the company's
// table function, or on SQLite the same query in its place.
QString DateIncasso(TXDatabase& db) {
  // The text goes into the FROM clause of the supplier query. It brings its own parameters:
  // :DataLimite in both forms and :DataLimite2 in the SQLite one only, which the caller has to
  // bind to match.
  if (db.TipoDataBase() != tdbSQLite) return QStringLiteral("fnScadenze_DataIncasso( :DataLimite, 0 )");
  return QStringLiteral(
      "( SELECT X.KScadenze, CASE WHEN X.FlEffetto = 1 THEN X.DataEsito ELSE X.DataMovimento END AS DataIncasso "
      "FROM Scadenze X INNER JOIN TipiMovScadenze XT ON XT.IdTipoMovimento = X.IdTipoMovimento "
      "WHERE ( X.FlEffetto = 1 AND X.EsitoEffetto = 1 AND X.DataEsito <= :DataLimite ) "
      "OR ( COALESCE( X.FlEffetto, 0 ) = 0 AND XT.FlScadenza IN ( 3, 4 ) AND COALESCE( X.EsitoEffetto, 0 ) <> 2 "
      "AND X.DataMovimento <= :DataLimite2 ) )");
}

// The defaults stand when the document type has no row: the total keeps its sign and the document
// is not treated as a credit note.
struct SegnoTipoDoc {
  int Segno = 1;
  bool NotaCredito = false;
};

SegnoTipoDoc LeggiTipoDoc(TXDatabase& db, int flTipoDocumento) {
  SegnoTipoDoc t;
  const auto r =
      FirstRow(db, QStringLiteral("SELECT FlSegno, FlNotaCredito FROM TipiDocumento WHERE FlTipoDocumento = :Tipo"),
               {{QStringLiteral("Tipo"), flTipoDocumento}});
  if (r) {
    t.Segno = r->Int(QStringLiteral("FlSegno"));
    t.NotaCredito = r->Int(QStringLiteral("FlNotaCredito")) == 1;
  }
  return t;
}

}  // namespace

TDMIBBcs::TDMIBBcs(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMIBBcs"));
  SetNameRuntime(QStringLiteral("DMIBBcs"));
  // Each list is created with the module as its parent, so Qt deletes it together with the module.
  auto lista = [this](const char* name) {
    auto* c = new TXClientDataSet(this);
    c->SetName(QString::fromLatin1(name));
    return c;
  };
  cdsElenco = lista("cdsElenco");
  cdsEffetti = lista("cdsEffetti");
  cdsIncassi = lista("cdsIncassi");
  // No fixed connection yet: until one is set, Database() resolves it at each call.
  SetDatabase(nullptr);
}

TDMIBBcs::~TDMIBBcs() {
  // The test matters when a second module has been created since: destroying the older one must
  // not clear the pointer to the newer.
  if (DMIBBcs == this) DMIBBcs = nullptr;
}

void TDMIBBcs::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
  // With a null db this loop leaves the lists as they are; InitCalcoloIncassatoRS gives a
  // connection to those that have none.
  for (TXClientDataSet* c : {cdsElenco, cdsEffetti, cdsIncassi})
    if (db) c->SetDBConnection(db);
}

TXDatabase& TDMIBBcs::Database() const { return moduleconnection::Resolve(database_); }

TDMIBBcs* CreaDMIBBcs(QObject* owner) {
  // A later call makes the global point to the new module; it does not delete the earlier one.
  DMIBBcs = XCreaDataModule<TDMIBBcs>(QString::fromLatin1(kDMIBBcsClassName), owner);
  return DMIBBcs;
}

// Call this before CalcolaIncassatoClienti when reissues matter, with a customer range that covers
// the document and the same limit date. While cdsElenco is not active, reissued items add 0 to the
// total.
void TDMIBBcs::InitCalcoloIncassatoRS(const QString& IdClienteDa, const QString& IdClienteA, DayNumber DataA) {
  for (TXClientDataSet* c : {cdsElenco, cdsEffetti, cdsIncassi})
    if (!c->DBConnection()) c->SetDBConnection(&Database());
  // The shared module is used when it exists; otherwise a temporary one works on the same
  // connection and is destroyed on return, while the lists stay because this module owns them.
  std::unique_ptr<TDMIBPCF> proprio;
  TDMIBPCF* pcf = DMIBPCF;
  if (!pcf) {
    proprio = std::make_unique<TDMIBPCF>();
    proprio->SetDatabase(&Database());
    pcf = proprio.get();
  }
  pcf->Riemissioni_Elabora(DataA, 0, IdClienteDa, IdClienteA, cdsElenco, cdsEffetti, cdsIncassi, true);
}

// Adds up the rows of kSqlIncassiPart, where each kind is counted differently: reissues by what
// was collected on them, the other rows by their amount less the collection expenses of their
// instalment. The result is in the currency of the Div columns.
long double TDMIBBcs::CalcolaIncassatoClienti(int EsercizioPart, int ProtocolloPart, int FlTipoDocumento,
                                              DayNumber DataIncassoA, DayNumber DataDocumento,
                                              const QString& NumDocumento) {
  TXDatabase& db = Database();
  const SegnoTipoDoc tipo = LeggiTipoDoc(db, FlTipoDocumento);
  // The collection expenses of each instalment, used up by its collections in date order.
  std::map<std::tuple<int, int, int>, long double> spese;
  for (const SqlRow& r :
       AllRows(db,
               QStringLiteral("SELECT Esercizio, Protocollo, NumRata, SUM( DareDiv ) AS TotSpese "
                              "FROM Scadenze WHERE TipoScadenza = 1 AND Esercizio = :Esercizio AND "
                              "Protocollo = :Protocollo AND IdTipoMovimento = 'SI' AND DataMovimento <= "
                              ":DataFineIncassi GROUP BY Esercizio, Protocollo, NumRata"),
               {{QStringLiteral("Esercizio"), EsercizioPart},
                {QStringLiteral("Protocollo"), ProtocolloPart},
                {QStringLiteral("DataFineIncassi"), MidnightOf(DataIncassoA)}}))
    spese[{r.Int(QStringLiteral("Esercizio")), r.Int(QStringLiteral("Protocollo")), r.Int(QStringLiteral("NumRata"))}] =
        r.Amount(QStringLiteral("TotSpese"));

  QVariantMap p;
  // Each of the four SELECTs of the union has parameters with its own number. The fourth, for
  // reissues, has no limit date, because for those the date was applied when cdsElenco was
  // prepared; hence only three DataFineIncassi values.
  for (int i = 1; i <= 4; ++i) {
    const QString n = QString::number(i);
    p.insert(QStringLiteral("Esercizio") + n, EsercizioPart);
    p.insert(QStringLiteral("Protocollo") + n, ProtocolloPart);
    p.insert(QStringLiteral("NumDocumento") + n, TextParam(NumDocumento));
    p.insert(QStringLiteral("DataDocumento") + n, MidnightOf(DataDocumento));
    if (i <= 3) p.insert(QStringLiteral("DataFineIncassi") + n, MidnightOf(DataIncassoA));
  }
  std::unique_ptr<TDMIBPCF> proprio;
  // May be null here: the loop creates a module of its own only when a row first needs the reissue
  // check, then keeps it for the rows that follow.
  TDMIBPCF* pcf = DMIBPCF;
  long double totale = 0;
  // The query sorts by date and then by KScadenze, and the expense deduction below depends on that
  // order.
  for (const SqlRow& r : AllRows(db, QString::fromLatin1(kSqlIncassiPart), p)) {
    long double importo = r.Amount(QStringLiteral("ImpMovimento"));
    if (r.Int(QStringLiteral("Tipo")) == 2) {
      // On a credit note the reissue rows add nothing.
      if (tipo.NotaCredito) continue;
      // What was collected on the reissue, never more than its own amount.
      long double incassato = 0;
      // An item that is not in the list counts as not collected.
      if (cdsElenco->Active() && cdsElenco->Locate(QStringLiteral("KScadenze"), r.Int(QStringLiteral("KScadenze"))))
        incassato = cdsElenco->FieldByName(QStringLiteral("IncassatoRS"))->AsFloat();
      // With 120 collected on a reissue of 100, only 100 is counted.
      if (ConfrontaValori(6, incassato, importo) > 0) incassato = importo;
      if (ConfrontaValori(6, incassato, 0) != 0) totale += incassato;
      continue;
    }
    const int esercizioEP = r.Int(QStringLiteral("EsercizioEP"));
    // A row without EsercizioEP skips the check and is counted directly.
    if (esercizioEP != 0) {
      if (!pcf) {
        proprio = std::make_unique<TDMIBPCF>();
        proprio->SetDatabase(&db);
        pcf = proprio.get();
      }
      // A bill that was reissued counts through its reissue.
      if (pcf->CheckRiemissione(esercizioEP, r.Int(QStringLiteral("ProtocolloEP"))) != 0) continue;
    }
    // Reached only by rows that count: the skipped bills and the reissues have left the loop by
    // now, so they use up none of the instalment's expenses.
    const auto rata = spese.find(
        {r.Int(QStringLiteral("Esercizio")), r.Int(QStringLiteral("Protocollo")), r.Int(QStringLiteral("NumRata"))});
    if (rata != spese.end()) {
      // With expenses of 5 and collections of 3 and then 100, the first leaves 2 to deduct and
      // counts 0, the second counts 98 and brings the remainder to 0, so the expenses are deducted
      // just once.
      if (ConfrontaValori(6, importo, rata->second) < 0) {
        rata->second -= importo;
        importo = 0;
      } else {
        importo -= rata->second;
        rata->second = 0;
      }
    }
    totale += importo;
  }
  return totale * tipo.Segno;
}

// The sums are debit minus credit, the reverse of the customer side, so payments to a supplier
// come out positive before the document sign is applied.
long double TDMIBBcs::CalcolaIncassatoFornitori(bool FlInDivisa, int EsercizioPart, int ProtocolloPart,
                                                int FlTipoDocumento, DayNumber DataIncassoA, DayNumber DataDocumento,
                                                const QString& NumDocumento) {
  TXDatabase& db = Database();
  // DataLimite goes into the collection-date source and DataFineIncassi into the outer filter;
  // both carry the same day.
  QVariantMap p{{QStringLiteral("Esercizio"), EsercizioPart},
                {QStringLiteral("Protocollo"), ProtocolloPart},
                {QStringLiteral("NumDocumento"), TextParam(NumDocumento)},
                {QStringLiteral("DataDocumento"), MidnightOf(DataDocumento)},
                {QStringLiteral("DataLimite"), MidnightOf(DataIncassoA)},
                {QStringLiteral("DataFineIncassi"), MidnightOf(DataIncassoA)}};
  // Bound only for SQLite, as the other form of the statement has no such parameter.
  if (db.TipoDataBase() == tdbSQLite) p.insert(QStringLiteral("DataLimite2"), MidnightOf(DataIncassoA));
  // The joined source gives a date only to rows that count as paid, so the inner join drops the
  // rest. Date and number of the document are taken from the movement, or from vSaldiPartite when
  // the movement has none.
  const QString sql =
      QStringLiteral(
          "SELECT SUM( S.Dare - S.Avere ) AS TotIncassato, SUM( S.DareDiv - S.AvereDiv ) AS TotIncassatoDiv "
          "FROM Scadenze S INNER JOIN TipiMovScadenze TS ON TS.IdTipoMovimento = S.IdTipoMovimento "
          "INNER JOIN %1 DI ON DI.KScadenze = S.KScadenze "
          "LEFT JOIN vSaldiPartite V ON V.TipoScadenza = S.TipoScadenza AND V.Esercizio = S.Esercizio "
          "AND V.Protocollo = S.Protocollo "
          "WHERE S.TipoScadenza = 2 AND S.Esercizio = :Esercizio AND S.Protocollo = :Protocollo "
          "AND COALESCE( S.DataDocumento, V.DataDocumento ) = :DataDocumento "
          "AND ( CASE WHEN COALESCE( S.NumDocumento, '' ) = '' THEN V.NumDocumento ELSE S.NumDocumento END ) "
          "= :NumDocumento AND DI.DataIncasso <= :DataFineIncassi "
          "AND ( COALESCE( S.FlLibero01, 0 ) = 0 OR TS.FlScadenza = 3 ) "
          "AND NOT ( S.IdTipoMovimento = 'AC' AND COALESCE( S.FlScadVista, 0 ) = 1 )")
          .arg(DateIncasso(db));
  const auto r = FirstRow(db, sql, p);
  // Both sums are read in one query; the flag only picks the document currency or the local one.
  const long double pagato =
      r ? r->Amount(FlInDivisa ? QStringLiteral("TotIncassatoDiv") : QStringLiteral("TotIncassato")) : 0;
  return pagato * LeggiTipoDoc(db, FlTipoDocumento).Segno;
}

// AKMovConT takes precedence: AKMovCon is used only when the former is 0, and with both at 0 the
// answer is 0 without a query.
long double TDMIBBcs::GetValoreContributoParcella(int AKMovConT, int AKMovCon) {
  if (AKMovConT == 0 && AKMovCon == 0) return 0;
  // Both filters name their parameter :K, so a single binding below serves either one.
  const QString filtro = AKMovConT != 0 ? QStringLiteral("M.KMovConT = :K") : QStringLiteral("M.KMovCon = :K");
  const auto r = FirstRowValues(
      Database(),
      QStringLiteral("SELECT F.ValoreContributo FROM FattureCliTeste F INNER JOIN MovContabili M ON M.KMovCon = "
                     "F.KMovConDoc WHERE F.FlTipoDoc = 2 AND M.FlOrigine = 1 AND M.FlRigoMod = 1 AND ") +
          filtro,
      {{QStringLiteral("K"), AKMovConT != 0 ? AKMovConT : AKMovCon}});
  return r ? AmountOf(r->value(0)) : 0;
}
