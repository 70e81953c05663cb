// Valuation prices: load prices from the company procedure, the average
// cost, the stock price of a document row, unload prices, and the stock
// progressives of a product.
#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <optional>

#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/Products.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/StockHelpers.h"
#include "erp/stock/StockProcedures.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLStatement.h"
#include "framework/data/XlkTable.h"

using namespace sqlrows;

namespace {

using stockhelpers::Dec;

// Midnight of the day as stored-date text; the load price procedure takes its dates in this form,
// so any time of day in giorno is dropped.
QString TestoData(DayNumber giorno) { return XStoredDateTimeText(MidnightOf(giorno)); }

// Converts through DMIBbas with the rules of the given year. While DMIBbas does not exist the
// amount comes back unchanged, so callers get a figure and not an error.
long double InEuro(long double importo, int esercizio, bool FlEuro) {
  return DMIBbas ? DMIBbas->ValLireEuro(importo, esercizio, 0, FlEuro) : importo;
}

}  // namespace

// Sets every field back to its default, then takes FlValoriPrec from the configuration: it is on
// when FlEsclRicercaPrezzi is 0. Call it before filling the fields, because whatever was set
// earlier is lost.
void TXParamCalcoloPrezzoCarico::Inizializza() {
  *this = TXParamCalcoloPrezzoCarico();
  try {
    FlValoriPrec = ConfigStore().GetBMAG01()->FlEsclRicercaPrezzi() == 0;
  } catch (const XException&) {
    // A configuration that cannot be read counts as "earlier values allowed", the same result as a
    // FlEsclRicercaPrezzi of 0.
    FlValoriPrec = true;
  }
}

// ---------------------------------------------------------------------------
// Load prices

namespace {

// Runs spCalcoloPrezzoCarico; the answer row (Prezzo, DataPrezzo, TipoPrezzo).
QVariantList ChiamaPrezzoCarico(TXDatabase& db, const TXParamCalcoloPrezzoCarico& p, bool valoriPrec, bool euro,
                                int ricMagazzino) {
  RegistraProcedureMagazzino();
  // The lot takes part in the search only when the lot settings ask for it (FlGesCMULot);
  // otherwise an empty lot is passed, whatever the caller put in IdLotto.
  const QString lotto = ConfigStore().GetSLOT01()->FlGesCMULot() ? p.IdLotto : QString();
  // The fifteen arguments go by position and as text, flags as "1" or "0", so their order must
  // stay that of the procedure. Two dates are passed: the test date of the request and the working
  // date of the current user.
  const XProcedureResult r = db.CallProcedure(
      QStringLiteral("spCalcoloPrezzoCarico"),
      {p.IdStabilimento, QString::number(p.IdMagazzino), p.IdProdotto, p.IdVariante, lotto, p.IdFase,
       TestoData(p.DataTest), TestoData(dayNumberFromDate(DatiUtenteCorrente().Data)), QString::number(p.TipoPrezzo),
       QString::number(p.Esercizio), valoriPrec ? QStringLiteral("1") : QStringLiteral("0"),
       euro ? QStringLiteral("1") : QStringLiteral("0"), QString::number(ricMagazzino), p.IdDimensioneD, p.IdProgetto});
  // Two columns are the minimum because the callers read value 0 (the price) and value 1 (its
  // date). A shorter answer raises an error that names the product.
  if (r.rows.isEmpty() || r.rows.first().size() < 2) {
    throw XException(QStringLiteral("Prezzo di carico del prodotto <") + p.IdProdotto + QStringLiteral("> non letto!"));
  }
  return r.rows.first();
}

}  // namespace

// Asks the procedure for the price and returns the first column of its answer. Any error is shown
// as a warning and gives 0, so a caller cannot tell a failed search from a price of 0.
long double TDMIBMag::CalcoloPrezzoCarico(const TXParamCalcoloPrezzoCarico& Param) {
  try {
    TXDatabase& db = Database();
    bool valoriPrec = Param.FlValoriPrec;
    // With earlier values excluded, the year itself can still allow them: FlChiusura = 1 in
    // ProtMagazzino turns them on. A year without a row leaves them off.
    if (!valoriPrec) {
      // A closed year has no loads of its own to wait for.
      const auto row = FirstRowValues(db, QStringLiteral("SELECT FlChiusura FROM ProtMagazzino WHERE Esercizio = :E"),
                                      {{"E", Param.Esercizio}});
      valoriPrec = row && IntOf(row->value(0)) == 1;
    }
    return AmountOf(ChiamaPrezzoCarico(db, Param, valoriPrec, Param.FlEuro, Param.FlRicMagazzino).value(0));
  } catch (const std::exception& e) {
    Avviso(MessaggioDi(e));
    return 0;
  }
}

// Makes the same procedure call as CalcoloPrezzoCarico but returns the second column. Earlier
// values and the euro flag are always on and the warehouse search is 0 here, so FlValoriPrec,
// FlEuro and FlRicMagazzino of Param have no effect. After an error the date is 0.
DayNumber TDMIBMag::CalcoloDataPrezzoCarico(const TXParamCalcoloPrezzoCarico& Param) {
  try {
    return DayOf(ChiamaPrezzoCarico(Database(), Param, true, true, 0).value(1));
  } catch (const std::exception& e) {
    Avviso(MessaggioDi(e));
    return 0;
  }
}

// ---------------------------------------------------------------------------
// Progressives of a product

void TDMIBMag::InitGetProgressiviArt(TGetProgressiviArt& DatiProgr) {
  // Clears the selection fields and switches, not the whole structure. IdUnitaProd and FlTipoArt
  // keep their content and are read by GetProgressiviProdotti, so the caller sets them; the result
  // figures are zeroed there.
  DatiProgr.IdProdotto.clear();
  DatiProgr.IdVariante.clear();
  DatiProgr.Gruppo.clear();
  DatiProgr.IdLotto.clear();
  DatiProgr.IdFase.clear();
  DatiProgr.IdDimensioneD.clear();
  DatiProgr.IdMagazzino = 0;
  DatiProgr.DataElab = 0;
  DatiProgr.CKOrdCli = DatiProgr.CKOrdFor = DatiProgr.CKImpPrd = DatiProgr.CKOrdPrd = false;
}

// Translates the request into the internal structure, lets InternalGetProgressivi fill it and
// writes the rounded figures back into D. With GiacNetta, reservations come off the stock and
// reserved orders off the customer orders. Example with CKOrdCli and CKOrdFor: stock 100, reserved
// 10, customer orders 30 of which 5 reserved, supplier orders 20 give 90 + 20 - 25 = 85 available.
void TDMIBMag::GetProgressiviProdotti(TGetProgressiviArt& D, bool GiacNetta) {
  // The order figures are written further down only when orders were requested, so without this
  // reset they would keep the values of an earlier call.
  D.Esistenza = D.Disponibile = D.ImpCli = D.OrdFor = D.ImpPrd = D.OrdPrd = D.Prenotato = D.PrenotatoOrd = 0;
  int esercizio = 0;
  // The progressives are kept by year, so the processing date must first be turned into the year
  // that p.Esercizio needs.
  TrovaEsercizioDallaData(D.DataElab, esercizio, false, true, true);
  TInternalGetProgressivi p;
  InitInternalGetProgressivi(p);
  p.IdUnitaProd = D.IdUnitaProd;
  p.FlTipoArt = D.FlTipoArt;
  p.IdProdotto = D.IdProdotto;
  // A variant, a group or a lot switches to calculation type 1, and the group travels in
  // IdUbicazione. IdDimensioneD is passed on below in either case but does not cause the switch by
  // itself.
  if (!D.IdVariante.isEmpty() || !D.Gruppo.isEmpty() || !D.IdLotto.isEmpty()) {
    p.TipoCalcolo = 1;
    p.IdVariante = D.IdVariante;
    p.IdUbicazione = D.Gruppo;
    p.IdLotto = D.IdLotto;
  }
  p.IdMagazzino = D.IdMagazzino;
  p.IdDimensioneD = D.IdDimensioneD;
  p.Esercizio = esercizio;
  // One switch asks for all four order figures together. If just CKOrdCli is set, OrdFor, ImpPrd
  // and OrdPrd are filled as well; the single CK switches decide only what enters Disponibile.
  p.FlImpOrd = D.CKOrdCli || D.CKOrdFor || D.CKImpPrd || D.CKOrdPrd ? 1 : 0;
  InternalGetProgressivi(p);
  const int dec = Dec(fnQuantita);
  D.Esistenza = ArrotondaValore(dec, p.Esistenza - (GiacNetta ? p.Prenotata : 0));
  D.Prenotato = ArrotondaValore(dec, p.Prenotata);
  D.PrenotatoOrd = ArrotondaValore(dec, p.PrenotataOrd);
  if (p.FlImpOrd == 1) {
    D.OrdFor = ArrotondaValore(dec, p.OrdFor);
    D.ImpCli = ArrotondaValore(dec, p.ImpCli - (GiacNetta ? p.PrenotataOrd : 0));
    D.ImpPrd = ArrotondaValore(dec, p.ImpPrd);
    D.OrdPrd = ArrotondaValore(dec, p.OrdPrd);
  }
  // Built from the figures already rounded, so that it agrees with the sum a user makes from the
  // single values. Incoming orders add, commitments subtract.
  D.Disponibile = D.Esistenza;
  if (D.CKOrdFor) D.Disponibile += D.OrdFor;
  if (D.CKOrdCli) D.Disponibile -= D.ImpCli;
  if (D.CKOrdPrd) D.Disponibile += D.OrdPrd;
  if (D.CKImpPrd) D.Disponibile -= D.ImpPrd;
}

// ---------------------------------------------------------------------------
// Average cost and the stock price of a document row

long double TDMIBMag::CalcolaPrezzoMedio(long double AcquistiQta, long double AcquistiVal, long double CaricoLavQta,
                                         long double CaricoLavVal, long double RIQuantita, long double RIValore,
                                         long double AcquistiNonV, long double CaricoLavNonV) {
  // The two NonV quantities enter the divisor but bring no value, so they lower the average: 10
  // pieces bought for 100 plus 5 NonV pieces give 100 / 15, about 6.67.
  long double quantita = AcquistiQta + CaricoLavQta + AcquistiNonV + CaricoLavNonV;
  long double valore = AcquistiVal + CaricoLavVal;
  // The RI quantity and value must come in or stay out together, or the average would divide
  // amounts that do not belong to each other. With FlRimInizCarico on, both are left out.
  if (!FlRimInizCarico) {
    quantita += RIQuantita;
    valore += RIValore;
  }
  // A total that is zero to six decimals gives 0 and avoids the division. The quotient is not
  // rounded here; that is left to the caller.
  if (ConfrontaValori(6, quantita, 0) == 0) return 0;
  return valore / quantita;
}

// Reads the few product columns needed for movements, through the cache letture_ when one is
// active. Without a cache each call queries the database. A product that is not found gives no
// value and is not remembered, so it is looked up again next time.
std::optional<TDMIBMag::TProdottoMovimento> TDMIBMag::ProdottoMovimento(const QString& IdProdotto) {
  if (letture_) {
    if (const auto it = letture_->prodotti.constFind(IdProdotto); it != letture_->prodotti.cend()) return it.value();
  }
  const auto r = FirstRowValues(
      Database(),
      QStringLiteral("SELECT FlTipoCarico, IdUm1, IdSettore, FlTipoGestionePrezzo FROM Articoli WHERE IdProdotto = :P"),
      {{"P", TextParam(IdProdotto)}});
  if (!r) return std::nullopt;
  TProdottoMovimento p;
  p.FlTipoCarico = IntOf(r->value(0));
  p.IdUm1 = TextOf(r->value(1));
  p.IdSettore = TextOf(r->value(2));
  p.FlTipoGestionePrezzo = IntOf(r->value(3));
  if (letture_) letture_->prodotti.insert(IdProdotto, p);
  return p;
}

// Decimals of a currency, cached like the products. An unknown currency gives no value, which
// differs from a currency with 0 decimals; CalcoloPrezzoMovMagazzino turns the first case into an
// error.
std::optional<TDMIBMag::TDecimaliDivisa> TDMIBMag::DecimaliDivisa(const QString& IdDivisa) {
  if (letture_) {
    if (const auto it = letture_->divise.constFind(IdDivisa); it != letture_->divise.cend()) return it.value();
  }
  const auto r =
      FirstRowValues(Database(), QStringLiteral("SELECT DecValore, DecPrezzo FROM Divise WHERE IdDivisa = :D"),
                     {{"D", TextParam(IdDivisa)}});
  if (!r) return std::nullopt;
  const TDecimaliDivisa d{IntOf(r->value(0)), IntOf(r->value(1))};
  if (letture_) letture_->divise.insert(IdDivisa, d);
  return d;
}

// Cached in the same way. An unknown code gives no value, while an existing code with rate 0 gives
// 0, so each caller can choose how to treat the two.
std::optional<long double> TDMIBMag::AliquotaIva(const QString& IdIva) {
  if (letture_) {
    if (const auto it = letture_->aliquote.constFind(IdIva); it != letture_->aliquote.cend()) return it.value();
  }
  const auto r = FirstRowValues(Database(), QStringLiteral("SELECT Aliquota FROM AliquoteIVA WHERE IdIva = :I"),
                                {{"I", TextParam(IdIva)}});
  if (!r) return std::nullopt;
  const long double aliquota = AmountOf(r->value(0));
  if (letture_) letture_->aliquote.insert(IdIva, aliquota);
  return aliquota;
}

// Works out the price of a row in fixed steps: starting price, discounts, conversion factor, VAT
// taken out, then rounding in the document currency or conversion to the account currency. Each
// step uses the result of the one before, so the order affects the amount. Errors become a warning
// and a price of 0.
long double TDMIBMag::CalcoloPrezzoMovMagazzino(TDataSet* tTesta, TDataSet* tRigo, const QString& /*IdUm*/,
                                                bool FlScorporo, bool FlInDivisa) {
  try {
    // Read row after row: the fields are found by the literal's text.
    auto testoDi = [](TDataSet* ds, const char* nome) {
      const TXField* f = ds ? ds->FindField(QLatin1StringView(nome)) : nullptr;
      return f ? f->AsString() : QString();
    };
    const QString divisa = testoDi(tTesta, "IdDivisa");
    const auto decimali = DecimaliDivisa(divisa);
    // The currency supplies the decimals for the later roundings, so the calculation stops here
    // when it is not defined.
    if (!decimali) throw XException(QStringLiteral("Divisa <%1> non definita").arg(divisa));
    const int decPrezzo = decimali->DecPrezzo;
    // A missing field counts as 0. That lets row layouts without some discount columns or without
    // FattConvProd go through the same steps with no effect from them.
    auto valoreDi = [](TDataSet* ds, const char* nome) {
      TXField* f = ds->FindField(QLatin1StringView(nome));
      return f ? f->AsFloat() : 0.0L;
    };
    const QString prodotto = testoDi(tRigo, "IdProdotto");
    // The two columns of the product test, read alone: positioning the
    // products' look-up builds every column of the table, row after row.
    const auto gestione = ProdottoMovimento(prodotto);
    // The price is derived from an amount only for products that have both a sector and a price
    // management other than 0; the others use the Prezzo field of the row.
    const bool perMisure = gestione && !gestione->IdSettore.trimmed().isEmpty() && gestione->FlTipoGestionePrezzo != 0;
    long double prezzo = 0;
    bool sconti = true;
    if (perMisure) {
      auto dividi = [&](long double a, long double b) {
        return ConfrontaValori(6, b, 0) == 0 ? 0.0L : ArrotondaValore(decPrezzo, a / b);
      };
      // The presence of the column, not its content, tells the two row layouts apart. With
      // ImportoLordo the discounts still have to be applied, and the ordered quantity is preferred
      // when the row has one: 250 over 4 gives 62.5.
      if (tRigo->FindField(QStringLiteral("ImportoLordo"))) {
        const long double q = tRigo->FindField(QStringLiteral("QuantitaOrd")) ? valoreDi(tRigo, "QuantitaOrd")
                                                                              : valoreDi(tRigo, "Quantita");
        prezzo = dividi(valoreDi(tRigo, "ImportoLordo"), q);
      } else {
        prezzo = dividi(valoreDi(tRigo, "Valore"), valoreDi(tRigo, "Quantita"));
        // A price taken from Valore skips the whole block below, the conversion factor included.
        sconti = false;
      }
    } else {
      prezzo = valoreDi(tRigo, "Prezzo");
    }
    if (sconti) {
      TXZT4Config& cfg = ConfigStore();
      const long double segno = cfg.GetBBAS01()->FlTipoSconti();
      // Each discount works on the price left by the one before. With a sign of -1, 100 with
      // discounts 10 and 5 becomes 90 and then 85.5, not 85; with a sign of 1 the same percentages
      // raise the price.
      auto applica = [&](long double sconto) { prezzo = prezzo + prezzo * (segno * sconto) / 100; };
      // The configured counts are kept between 0 and 5 because they index kSconti, which has five
      // names.
      const int nRigo = std::clamp(cfg.GetBBAS01()->FlNumScontiR(), 0, 5);
      const int nTesta = std::clamp(cfg.GetBBAS01()->FlNumScontiT(), 0, 5);
      static const char* const kSconti[5] = {"Sconto1", "Sconto2", "Sconto3", "Sconto4", "Sconto5"};
      for (int k = 1; k <= nRigo; ++k) applica(valoreDi(tRigo, kSconti[k - 1]));
      for (int k = 1; k <= nTesta; ++k) applica(valoreDi(tTesta, kSconti[k - 1]));
      applica(valoreDi(tTesta, "ScontoPagamento"));
      const long double fattore = valoreDi(tRigo, "FattConvProd");
      // The division converts the price by the product's factor; a factor of 0 or a missing one
      // leaves it as it is.
      if (ConfrontaValori(6, fattore, 0) != 0) prezzo = prezzo / fattore;
    }
    // VAT is taken out only when the row has an IdIva column. An unknown code counts as rate 0, so
    // it does not stop the calculation.
    if (FlScorporo && tRigo->FindField(QStringLiteral("IdIva"))) {
      const long double aliquota = AliquotaIva(TestoCampo(tRigo, "IdIva")).value_or(0);
      long double imponibile = 0, imposta = 0;
      ScorporoIva(decPrezzo, imponibile, imposta, prezzo, aliquota);
      prezzo = imponibile;
    }
    // In the document currency the rounding uses that currency's decimals. Otherwise the unrounded
    // price goes to the conversion, with the exchange rate and rate date of the document header.
    if (FlInDivisa) return ArrotondaValore(decPrezzo, prezzo);
    return ConvertiInDivisaConto(divisa, Dec(fnPrezzoIT), prezzo, valoreDi(tTesta, "Cambio"),
                                 FieldDay(tTesta->FindField(QLatin1StringView("DataCambio"))));
  } catch (const std::exception& e) {
    Avviso(MessaggioDi(e));
    return 0;
  }
}

// ---------------------------------------------------------------------------
// Unload prices

namespace {

// The last sale price row (PrezzoScarico, Esercizio, DataUltScaric) of the
// product in the ordinary warehouses, up to the year and the date (0: no bound).
std::optional<QVariantList> UltimoScarico(TXDatabase& db, const QString& prodotto, int esercizioA, DayNumber data) {
  // Warehouses whose type is 0 or null count as ordinary. Rows without a price or a date are left
  // out, so that an empty balance row cannot hide the last real sale price.
  QString sql = QStringLiteral(
      "SELECT E.PrezzoScarico, E.Esercizio, E.DataUltScaric FROM EsistenzeArt E\n"
      "JOIN Magazzini M ON M.IdMagazzino = E.IdMagazzino AND COALESCE( M.FlTipoMagazzino, 0 ) = 0\n"
      "WHERE E.IdProdotto = :P AND E.PrezzoScarico <> 0 AND E.DataUltScaric IS NOT NULL");
  QVariantMap params{{"P", TextParam(prodotto)}};
  if (esercizioA != 0) {
    sql += QStringLiteral(" AND E.Esercizio <= :EsA");
    params.insert("EsA", esercizioA);
  }
  if (data != 0) {
    // On or before the day of `data`, whatever its time.
    sql += QStringLiteral(" AND E.DataUltScaric < :Data");
    // The bound is the next midnight, exclusive: for a date value of 45000.6 it is the midnight of
    // day 45001, so sales at any hour of day 45000 are still found.
    params.insert("Data", MidnightOf(std::floor(data) + 1));
  }
  // The latest date comes first and the higher year decides between equal dates; the first row is
  // the one returned.
  sql += QStringLiteral("\nORDER BY E.DataUltScaric DESC, E.Esercizio DESC");
  return FirstRowValues(db, sql, params);
}

}  // namespace

// Type 1 gives the average sale price net of customer returns, type 2 the last sale price, any
// other type 0. Type 1 ignores DateTest; type 2 ignores EsercizioDa, the warehouse range and
// FlEuro. No warning is shown here: a price that cannot be worked out is 0.
long double TDMIBMag::CalcolaPrezzoScarico(int TipoPrezzo, int EsercizioDa, int EsercizioA, int IdMagazzinoDa,
                                           int IdMagazzinoA, const QString& IdProdotto, DayNumber DateTest,
                                           bool FlEuro) {
  TXDatabase* db = nullptr;
  try {
    db = &Database();
  } catch (const XException&) {
    return 0;
  }
  long double prezzo = 0;
  db->RunIgnoringErrors([&] {
    if (TipoPrezzo == 1) {
      QString sql = QStringLiteral(
          "SELECT E.Esercizio, SUM( COALESCE( E.VenditeQta, 0 ) ), SUM( COALESCE( E.VenditeVal, 0 ) ),"
          " SUM( COALESCE( E.ResiCliQta, 0 ) ), SUM( COALESCE( E.ResiCliVal, 0 ) )\nFROM EsistenzeArt E\n"
          "JOIN Magazzini M ON M.IdMagazzino = E.IdMagazzino AND COALESCE( M.FlTipoMagazzino, 0 ) = 0\n"
          "WHERE E.IdProdotto = :P");
      QVariantMap params{{"P", TextParam(IdProdotto)}};
      // Adds one condition together with its bound value; a limit of 0 means no limit and adds
      // nothing.
      auto limite = [&](int valore, const char* condizione, const char* nome) {
        if (valore == 0) return;
        sql += QLatin1String(condizione);
        params.insert(QLatin1String(nome), valore);
      };
      limite(EsercizioDa, " AND E.Esercizio >= :EsDa", "EsDa");
      limite(EsercizioA, " AND E.Esercizio <= :EsA", "EsA");
      limite(IdMagazzinoDa, " AND E.IdMagazzino >= :MagDa", "MagDa");
      limite(IdMagazzinoA, " AND E.IdMagazzino <= :MagA", "MagA");
      // Amounts are grouped by year because InEuro converts each one by the rules of its own year;
      // a single total could not be converted.
      sql += QStringLiteral("\nGROUP BY E.Esercizio");
      long double quantita = 0, valore = 0;
      db->WithStatement(sql, params, [&](QSqlQuery& q) {
        while (q.next()) {
          const int anno = IntOf(q.value(0));
          // Returns come off both value and quantity: sales of 10 for 200 and returns of 2 for 40
          // give 160 / 8 = 20.
          valore += InEuro(AmountOf(q.value(2)) - AmountOf(q.value(4)), anno, FlEuro);
          quantita += AmountOf(q.value(1)) - AmountOf(q.value(3));
        }
      });
      if (ConfrontaValori(Dec(fnQuantita), quantita, 0) != 0) prezzo = valore / quantita;
    } else if (TipoPrezzo == 2) {
      if (const auto row = UltimoScarico(*db, IdProdotto, EsercizioA, DateTest)) {
        prezzo = InEuro(AmountOf(row->value(0)), IntOf(row->value(1)), true);
      }
    }
  });
  return prezzo;
}

// Type 1 is an average with no date of its own, so the working date of the user stands for it.
// Type 2 uses the same search as CalcolaPrezzoScarico, so for the same year and test date it
// returns the day of that very price. Other types, no sale found and errors give 0.
DayNumber TDMIBMag::CalcoloDataPrezzoScarico(const QString& /*IdStabilimento*/, const QString& /*IdMagazzino*/,
                                             const QString& IdProdotto, const QString& /*IdVariante*/,
                                             DayNumber DataTest, int TipoPrezzo, int Esercizio) {
  if (TipoPrezzo == 1) return dayNumberFromDate(DatiUtenteCorrente().Data);
  if (TipoPrezzo != 2) return 0;
  try {
    const auto row = UltimoScarico(Database(), IdProdotto, Esercizio, DataTest);
    return row ? std::floor(DayOf(row->value(2))) : 0;
  } catch (const std::exception& e) {
    Avviso(MessaggioDi(e));
    return 0;
  }
}

// Both sources count from 1 and the result from 0, so a setting of 3 returns 2. The stock setting
// wins when it is in use and is not -1, the value for "not set"; otherwise the type of the bill of
// materials applies.
int TDMIBMag::AssegnaTipoValorizzazione(const int ATipoValorizzazioneDistinta) {
  const auto* c = ConfigStore().GetSPRB03();
  if (c->FlUsaTipoValVersMag() && c->FlTipoValVers() != -1) return c->FlTipoValVers() - 1;
  return ATipoValorizzazioneDistinta - 1;
}

// Uses the same test as AssegnaTipoValorizzazione, and the two must stay alike: when the stock
// setting replaces the valuation type, the markup survives only if FlUtilizzaPercRicarico allows
// it.
long double TDMIBMag::AssegnaPercRicarico(const long double APercRicarico) {
  const auto* c = ConfigStore().GetSPRB03();
  if (c->FlUsaTipoValVersMag() && c->FlTipoValVers() != -1) return c->FlUtilizzaPercRicarico() ? APercRicarico : 0;
  return APercRicarico;
}
