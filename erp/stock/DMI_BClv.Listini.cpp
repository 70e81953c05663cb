// Subcontractors' prices of the work-cycle module: the price-list question
// and the valuation of an external phase.
#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BClv.h"
#include "erp/stock/StockProcedures.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLText.h"

using namespace sqlrows;

namespace {

QString TestoDecimale(long double v) { return DecimalText(v); }

}  // namespace

// Checks the requested currency, asks the stored procedure for the matching price row, picks the
// price column by list type and unit, converts it if the list uses another currency, and rounds
// last. An unknown currency throws. Finding no price is a normal result, not an error.
TDatiCLVListino TDMIBClv::CLV_LeggiPrezzoTerzista(const TParamCLVListino& p) {
  TDatiCLVListino d;
  d.Prezzo = 0;
  // Placeholder only: both return paths overwrite it, with 0 when no row is found or with the
  // row's TipoListino.
  d.TipoPrezzo = -1;
  d.FlagDivisa = false;
  TXDatabase& db = Database();
  const auto divisa = FirstRow(db, QStringLiteral("SELECT DecPrezzo FROM Divise WHERE IdDivisa = :IdDivisa"),
                               {{QStringLiteral("IdDivisa"), TextParam(p.IdDivisa)}});
  if (!divisa) throw XException(QStringLiteral("Codice divisa <%1> non valido").arg(p.IdDivisa));
  const int decPrezzo = divisa->Int(QStringLiteral("DecPrezzo"));

  RegistraProcedureMagazzino();
  // The arguments are positional, so their order matters. The floor drops the time of day: a
  // DataTest of 45000.75 is passed as the midnight of day 45000.
  const XProcedureResult r =
      db.CallProcedure(QStringLiteral("spLeggiPrezzoTerzista"),
                       {p.IdFornitore, p.IdProdotto, p.IdVariante, p.IdFase, p.IdDivisa, GetDivisaConto(0),
                        XStoredDateTimeText(MidnightOf(std::floor(p.DataTest))),
                        ConfigStore().GetSCLV01()->FlListiniQta() ? QStringLiteral("1") : QStringLiteral("0"),
                        TestoDecimale(p.Quantita)});
  // Leaving here also protects the readers below, which take the first row without checking that
  // there is one.
  if (r.rows.isEmpty()) {
    d.TipoPrezzo = 0;
    return d;
  }
  // Columns by name: PostgreSQL answers them in lower case.
  auto colonna = [&](const char* nome) -> QVariant {
    for (int i = 0; i < r.columns.size(); ++i)
      if (r.columns[i].compare(QLatin1String(nome), Qt::CaseInsensitive) == 0) return r.rows.first().value(i);
    return {};
  };
  auto importo = [&](const char* nome) { return AmountOf(colonna(nome)); };
  auto testo = [&](const char* nome) { return TextOf(colonna(nome)).trimmed(); };
  d.IdDivisa = testo("IdDivisa");
  d.Sconto1 = importo("Sconto1");
  d.Sconto2 = importo("Sconto2");
  d.Sconto3 = importo("Sconto3");
  d.Sconto4 = importo("Sconto4");
  d.Sconto5 = importo("Sconto5");
  d.TipoPrezzo = IntOf(colonna("TipoListino"));
  d.Quantita = IntOf(colonna("Quantita"));
  long double prezzo = 0;
  const QString um = p.IdUm.trimmed();
  // Types 1, 7 and 9 price by unit, so the requested unit selects one of three columns; with no
  // match the price stays 0. Types 3 and 5 ignore the unit, and the even types from 2 to 10 read
  // the flat price.
  switch (d.TipoPrezzo) {
    case 1:
    case 7:
    case 9:
      // The empty test keeps a request without a unit from matching a blank unit column.
      if (!um.isEmpty() && um.compare(testo("IdUm"), Qt::CaseInsensitive) == 0)
        prezzo = importo("Prezzo");
      else if (!um.isEmpty() && um.compare(testo("IdUm2"), Qt::CaseInsensitive) == 0)
        prezzo = importo("PrezzoUM2");
      else if (!um.isEmpty() && um.compare(testo("IdUm3"), Qt::CaseInsensitive) == 0)
        prezzo = importo("PrezzoUM3");
      break;
    case 3:
    case 5: prezzo = importo("Prezzo"); break;
    case 2:
    case 4:
    case 6:
    case 8:
    case 10: prezzo = importo("PrezzoForf"); break;
    default: break;
  }
  d.FlagDivisa = d.IdDivisa.compare(p.IdDivisa.trimmed(), Qt::CaseInsensitive) == 0;
  if (!d.FlagDivisa) {
    // The price is divided by the factor: 10 at a factor of 2 becomes 5. A zero factor gives price
    // 0 instead of a division by zero.
    const long double fattore = FattoreCambio(p.IdDivisa, p.Cambio, p.DataTest);
    prezzo = fattore != 0 ? prezzo / fattore : 0;
  }
  // Rounding follows the conversion, so the result has the requested currency's decimals. The
  // discounts are returned beside the price and are not applied here.
  d.Prezzo = ArrotondaModo(0, decPrezzo, prezzo, 0);
  return d;
}

// Tries the subcontractor's list first, then falls back on the costs stored in the phase row. The
// result goes back through CostoFase and CostoFaseIsForfait in the argument.
void TDMIBClv::GetCostoValorizzazioneFaseEsterna(TParamValorizzazioneFaseEsterna& a) {
  TDataSet* fase = a.DatiFase;
  long double costo = 0;
  bool forfait = false;
  const QString fornitore = TestoCampo(fase, "IdFornitorePref").trimmed();
  if (ConfigStore().GetSPRB02()->FlValorizzaDaListinoTerzista() && !fornitore.isEmpty()) {
    TParamCLVListino q;
    q.IdFornitore = fornitore;
    q.IdFase = TestoCampo(fase, "IdFase");
    q.IdUm = TestoCampo(fase, "IdUm");
    q.IdDivisa = GetDivisaConto(0);
    q.DataTest = a.DataCalcolo;
    q.Cambio = 1;
    q.Quantita = a.Quantita;
    // With a zero quantity the product and variant are left unset, so the price is asked for by
    // supplier and phase alone.
    if (ConfrontaValori(6, a.Quantita, 0) != 0) {
      q.IdProdotto = TestoCampo(fase, "IdProdotto");
      q.IdVariante = TestoCampo(fase, "IdVariante");
    }
    const TDatiCLVListino d = CLV_LeggiPrezzoTerzista(q);
    if (ConfrontaValori(6, d.Prezzo, 0) != 0) {
      costo = d.Prezzo;
      forfait = d.TipoPrezzo == 2;
    }
  }
  // A list price of zero counts as no price. A stored flat cost then wins over the ordinary one:
  // CostoForfait 80 with Costo 12.5 gives 80 and the flat flag, while CostoForfait 0 gives 12.5
  // without it.
  if (ConfrontaValori(6, costo, 0) == 0) {
    auto importo = [&](const char* nome) {
      TXField* f = fase->FindField(QString::fromLatin1(nome));
      // A missing or null field counts as 0, so a phase with no costs is valued at zero.
      return f && !f->IsNull() ? f->AsFloat() : (long double)0;
    };
    costo = importo("CostoForfait");
    forfait = ConfrontaValori(6, costo, 0) != 0;
    if (!forfait) costo = importo("Costo");
  }
  a.CostoFase = costo;
  a.CostoFaseIsForfait = forfait;
}
