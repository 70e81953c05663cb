/*
 * Works out the net price and the value of one document row. The decimals come first, from the row
 * or its currency; the net price routine discounts and rounds the unit price; the value routine
 * starts from quantity times price or from the detail quantities, then takes off the row, header
 * and payment discounts in that order, rounding between stages. The context supplies the
 * connections and the test for products with details. LeggiPrezzoOrigine fills the row record
 * these routines take, leaving its decimals to be found through the currency look-up.
 */
#include "erp/base/RowValues.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_BBas.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"

namespace {

// A row with DecPrezzo 2 never touches the look-up, while one filled by LeggiPrezzoOrigine carries
// -1 and takes the currency's decimals. A currency that is not found keeps 6.
int decimaliDivisa(const TKRigoDoc& rigo, bool prezzo) {
  const int own = prezzo ? rigo.DecPrezzo : rigo.DecValore;
  if (own >= 0) return own;
  TDataSet* lk = rigo.lkDivise;
  if (!lk) return 6;
  int decimali = 6;
  const auto leggi = [&] {
    if (!lk->Active()) lk->Open();
    if (lk->Locate(QStringLiteral("IdDivisa"), rigo.IdDivisa))
      decimali = lk->FieldByName(prezzo ? QStringLiteral("DecPrezzo") : QStringLiteral("DecValore"))->AsInteger();
  };
  // The look-up may open now: under a savepoint, so that a failed read leaves
  // the caller's transaction usable; the failure is raised, never a default.
  auto* xds = dynamic_cast<TXDataSet*>(lk);
  TXDatabase* db = xds ? xds->Database() : nullptr;
  // The savepoint is needed only when the look-up still has to be opened on a connected database.
  // In the other cases the read runs directly and its errors go straight to the caller.
  if (!db || !db->Connected() || lk->Active()) {
    leggi();
    return decimali;
  }
  QString errore;
  if (!db->RunIgnoringErrors(leggi, &errore)) throw XException(errore);
  return decimali;
}

const long double* scontiRigo(const TKRigoDoc& r, long double (&out)[5]) {
  out[0] = r.Sconto1R;
  out[1] = r.Sconto2R;
  out[2] = r.Sconto3R;
  out[3] = r.Sconto4R;
  out[4] = r.Sconto5R;
  return out;
}
const long double* scontiTesta(const TKRigoDoc& r, long double (&out)[5]) {
  out[0] = r.Sconto1T;
  out[1] = r.Sconto2T;
  out[2] = r.Sconto3T;
  out[3] = r.Sconto4T;
  out[4] = r.Sconto5T;
  return out;
}

// Keeps the discount loops inside the five-element arrays whatever the configuration says: 7 gives
// 5, -1 gives 0.
int inUso(int n) { return std::clamp(n, 0, 5); }

// Stops infinite or NaN results before they are rounded. CalcolaPrezzoNettoRigo turns the error
// into the gross price, CalcolaValoreRigoDoc into its own message.
long double checked(long double v) {
  if (!std::isfinite(v)) throw XException(QStringLiteral("Valore non calcolabile"));
  return v;
}

// Detail quantities that could not be read: reported to the caller, never
// taken for a value of 0.
class EDettagliIlleggibili : public XException {
 public:
  using XException::XException;
};

// One detail row: quantity (possibly the residue) and price.
struct Dettaglio {
  long double quantita = 0;
  long double prezzo = 0;
};

}  // namespace

XContestoValoriRigo ContestoValoriRigoDitta() {
  XContestoValoriRigo ctx;
  if (DMIBbas) {
    try {
      ctx.db = &DMIBbas->Database();
    } catch (const std::exception&) {
      // Without a connection the context can still value rows that have no details; a row that
      // needs DettQtaDoc then raises the missing connection error.
      ctx.db = nullptr;
    }
    // The global is tested again at each call, not only here, because the function is kept in the
    // context and runs later; a null module by then answers false.
    ctx.prodottoConDettagli = [](const QString& p) { return DMIBbas && DMIBbas->MBASTestProdotto(1, p); };
  }
  ctx.locale = BRVSession().GetDatabaseByName(QStringLiteral("LocalDatabase"));
  return ctx;
}

int DecimaliPrezzoRigo(const TKRigoDoc& rigo) { return decimaliDivisa(rigo, true); }

int DecimaliValoreRigo(const TKRigoDoc& rigo) { return decimaliDivisa(rigo, false); }

long double CalcolaPrezzoNettoRigo(const TKRigoDoc& rigo, int modo) {
  // A decimals read that fails is raised; only the arithmetic on the row's
  // own numbers falls back to the gross price.
  const int dec = decimaliDivisa(rigo, true);
  try {
    const long double segno = ApplConfig.SegnoSconto;
    long double s[5];
    long double p = rigo.Prezzo;
    scontiRigo(rigo, s);
    // Each discount works on what the previous one left: with SegnoSconto -1, a price of 100 and
    // discounts of 10 and 5 go to 90 and then 85.5, not 85.
    for (int k = 0; k < inUso(ApplConfig.NumScontiR); ++k) p = p + p * segno * s[k] / 100;
    long double r = ArrotondaValore(dec, checked(p));
    if (modo == 1) return r;
    scontiTesta(rigo, s);
    // The header discounts start from the rounded row price. With two decimals and SegnoSconto -1,
    // 9.99 less 5 is 9.4905, kept as 9.49; a header discount of 10 then gives 8.541, so 8.54.
    for (int k = 0; k < inUso(ApplConfig.NumScontiT); ++k) r = r + r * segno * s[k] / 100;
    return ArrotondaValore(dec, checked(r + r * segno * rigo.ScontoPag / 100));
  } catch (const std::exception&) {
    return rigo.Prezzo;
  }
}

// Carries one figure through three stages: gross, after the row discounts, after the header and
// payment discounts. Each mode returns at its own stage, and modes 4 to 6 pass the figure of modes
// 1 to 3 through converti, so a change to an early stage shows in the later ones too.
long double CalcolaValoreRigoDoc(const XContestoValoriRigo& ctx, const TKRigoDoc& rigo, int modo, bool prezzoForfait,
                                 const QString& tabellaDettagli, bool perKRigo, bool residuo, bool arrotondaT,
                                 bool arrotondaR) {
  try {
    const long double segno = ApplConfig.SegnoSconto;
    const int decV = decimaliDivisa(rigo, false);
    // Chooses whether the row discounts are taken on the unit price or on the whole value, which
    // can differ through rounding. With two decimals and SegnoSconto -1, 100 pieces at 1.01 less 5
    // give 0.96 each and 96.00 on the unit price, but 95.95 on the value.
    const bool perDettaglio = rigo.FlTipoDocumento < 10 && ApplConfig.FlBaseSconti == 1;
    const int tipo = rigo.FlTipoDocumento;
    auto converti = [&](long double v) {
      return ConvertiInDivisaConto(rigo.IdDivisa, FormatiApplicazione().GetDecimali(fnValoreIT), v, rigo.Cambio,
                                   rigo.Data);
    };

    long double V = 0;
    long double N = 0;
    bool dettagliLetti = false;
    if (prezzoForfait) {
      // The price is already the amount of the whole row, so neither the quantity nor the details
      // are read.
      V = rigo.Prezzo;
    } else {
      V = rigo.Quantita * rigo.Prezzo;
      if (ctx.prodottoConDettagli && ctx.prodottoConDettagli(rigo.IdProdotto)) {
        const bool locale = !tabellaDettagli.isEmpty();
        static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        // A table name cannot be a bound parameter and is joined into the statement text, so only
        // a plain identifier is accepted; a name with a space or a dot raises.
        if (locale && !identifier.match(tabellaDettagli).hasMatch()) {
          throw XException(QStringLiteral("Nome di tabella non valido: '") + tabellaDettagli + QLatin1Char('\''));
        }
        TXDatabase* db = locale ? ctx.locale : ctx.db;
        if (!db) throw XException(QStringLiteral("Connessione al database non assegnata!"));
        const QString q = QString::number(FormatiApplicazione().GetDecimali(fnQuantita));
        QString quantita = QStringLiteral("Quantita");
        // The residue is what is left of the quantity: 10 with QuantitaSpe 4, QuantitaAnn 1 and
        // QuantitaSal 0 leaves 5. Type 4 does not subtract QuantitaAnn, and the other types and
        // the local tables use the full quantity even when the residue is asked for.
        if (!locale && residuo && (tipo == 2 || tipo == 12 || tipo == 14)) {
          quantita =
              QStringLiteral("ROUND( Quantita - QuantitaSpe - QuantitaAnn - QuantitaSal, ") + q + QStringLiteral(" )");
        } else if (!locale && residuo && tipo == 4) {
          quantita = QStringLiteral("ROUND( Quantita - QuantitaSpe - QuantitaSal, ") + q + QStringLiteral(" )");
        }
        QString from;
        QVariantMap params;
        if (!locale) {
          from = QStringLiteral(
              "FROM DettQtaDoc\nWHERE FlTipoDocumento = :Tipo AND KTestaDoc = :KTesta AND KRigoDoc = "
              ":KRigo");
          params = {{"Tipo", tipo}, {"KTesta", rigo.KTesta}, {"KRigo", rigo.KRigo}};
        } else if (perKRigo) {
          // Here the row key alone selects the details; rows whose Stato is 3 or more, or null,
          // are left out.
          from = QStringLiteral("FROM ") + tabellaDettagli + QStringLiteral("\nWHERE KRigoDoc = :KRigo AND Stato < 3");
          params = {{"KRigo", rigo.KRigo}};
        } else {
          from = QStringLiteral("FROM ") + tabellaDettagli +
                 QStringLiteral("\nWHERE FlTipoDocumento = :Tipo AND KTestaDoc = :KTesta AND KRigoDoc = :KRigo");
          params = {{"Tipo", tipo}, {"KTesta", rigo.KTesta}, {"KRigo", rigo.KRigo}};
        }
        // With discounts on the value one total is enough, so the database adds it up. With
        // discounts on the unit price each detail price must be discounted and rounded by itself,
        // so the rows are read one by one.
        if (!perDettaglio) {
          const QString sql = (quantita == QLatin1String("Quantita")
                                   ? QStringLiteral("SELECT SUM( Quantita * Prezzo )")
                                   : QStringLiteral("SELECT SUM( ") + quantita + QStringLiteral(" * Prezzo )")) +
                              QLatin1Char('\n') + from;
          QVariant sum;
          QString errore;
          // Under a savepoint, so that a caller's transaction stays usable.
          if (!db->RunIgnoringErrors([&] { sum = db->ScalarValue(sql, params); }, &errore)) {
            throw EDettagliIlleggibili(QStringLiteral("Impossibile leggere le quantità di dettaglio del rigo: ") +
                                       errore);
          }
          const long double somma = sum.isNull() ? 0 : XVariantToFloat(sum);
          // SUM over no rows is null and counts as 0. A total that is zero at the value decimals
          // leaves quantity times price in place.
          if (ConfrontaValori(decV, somma, 0) != 0) V = somma;
        } else {
          const QString sql =
              QStringLiteral("SELECT ") +
              (quantita == QLatin1String("Quantita") ? quantita : quantita + QStringLiteral(" AS Quantita")) +
              QStringLiteral(", Prezzo\n") + from;
          QList<std::pair<QVariant, QVariant>> dettagli;
          QString errore;
          if (!db->RunIgnoringErrors(
                  [&] {
                    QSqlQuery rows = db->ExecSQL(sql, params);
                    while (rows.next()) dettagli.append({rows.value(0), rows.value(1)});
                  },
                  &errore)) {
            throw EDettagliIlleggibili(QStringLiteral("Impossibile leggere le quantità di dettaglio del rigo: ") +
                                       errore);
          }
          long double somma = 0, netto = 0;
          // A copy of the row takes each detail price in turn and keeps the row's discounts and
          // currency. With SegnoSconto -1 and a discount of 10, details of 2 at 10 and 1 at 20
          // give 40 gross and 2 * 9 + 18 = 36 net.
          TKRigoDoc r = rigo;
          for (const auto& [quantitaDett, prezzoDett] : dettagli) {
            const long double qd = quantitaDett.isNull() ? 0 : XVariantToFloat(quantitaDett);
            const long double pd = prezzoDett.isNull() ? 0 : XVariantToFloat(prezzoDett);
            somma += qd * pd;
            r.Prezzo = pd;
            netto += qd * CalcolaPrezzoNettoRigo(r, 1);
          }
          V = somma;
          N = ArrotondaValore(decV, checked(netto));
          dettagliLetti = true;
        }
      }
    }
    long double R = ArrotondaValore(decV, checked(V));
    if (modo == 1) return R;
    if (modo == 4) return converti(R);

    long double E = 0;
    long double s[5];
    if (!perDettaglio) {
      // Starts from V and not from the rounded R, so that without arrotondaR the value is rounded
      // only once, after the last row discount. With two decimals and SegnoSconto -1, 1.14 less 10
      // and 10 becomes 0.92 that way, but 0.93 when every discount amount is rounded.
      long double W = arrotondaR ? ArrotondaValore(decV, V) : V;
      scontiRigo(rigo, s);
      for (int k = 0; k < inUso(ApplConfig.NumScontiR); ++k)
        W = W + ArrotondaSe(arrotondaR, decV, W * segno * s[k] / 100);
      E = ArrotondaValore(decV, checked(W));
    } else if (dettagliLetti) {
      // The row discounts are already inside N, taken detail by detail, and must not be applied
      // again.
      E = N;
    } else {
      const long double n = CalcolaPrezzoNettoRigo(rigo, 1);
      // For an all-in price the net price is itself the value; multiplying by the quantity would
      // count it again.
      E = prezzoForfait ? n : ArrotondaValore(decV, checked(rigo.Quantita * n));
    }
    if (modo == 2) return E;
    if (modo == 5) return converti(E);

    scontiTesta(rigo, s);
    for (int k = 0; k < inUso(ApplConfig.NumScontiT); ++k)
      E = E + ArrotondaSe(arrotondaT, decV, E * segno * s[k] / 100);
    // The payment discount comes last and is taken on what the header discounts left.
    E = E + ArrotondaSe(arrotondaT, decV, E * segno * rigo.ScontoPag / 100);
    R = ArrotondaValore(decV, checked(E));
    if (modo == 3) return R;
    if (modo == 6) return converti(R);
    return 0;
  } catch (const EDettagliIlleggibili& e) {
    // This handler must stay ahead of the one for XException, its base class, which would put the
    // general prefix before the text.
    throw XException(e.Message());
  } catch (const XException& e) {
    // A value of 0 would pass for a computed one and spoil the totals.
    throw XException(QStringLiteral("Impossibile calcolare il valore del rigo: ") + e.Message());
  } catch (const std::exception& e) {
    throw XException(QStringLiteral("Impossibile calcolare il valore del rigo: ") + QString::fromUtf8(e.what()));
  }
}

// A missing field raises inside f and is answered as false, like any other error here. The record
// is filled as the reading goes on, so after false it may be partly changed.
bool LeggiPrezzoOrigine(int TipoDoc, TDataSet* testa, TDataSet* righe, TXDataSet* lkDivise, TKRigoDoc& rigo) {
  try {
    auto f = [](TDataSet* ds, const QString& name) {
      TXField* field = ds->FindField(name);
      if (!field) throw XException(QStringLiteral("Campo '") + name + QStringLiteral("' non trovato"));
      return field;
    };
    rigo.FlTipoDocumento = TipoDoc;
    rigo.Prezzo = f(righe, QStringLiteral("Prezzo"))->AsFloat();
    long double* r[5] = {&rigo.Sconto1R, &rigo.Sconto2R, &rigo.Sconto3R, &rigo.Sconto4R, &rigo.Sconto5R};
    long double* t[5] = {&rigo.Sconto1T, &rigo.Sconto2T, &rigo.Sconto3T, &rigo.Sconto4T, &rigo.Sconto5T};
    for (int k = 0; k < 5; ++k) {
      *r[k] = f(righe, QStringLiteral("Sconto%1").arg(k + 1))->AsFloat();
      *t[k] = f(testa, QStringLiteral("Sconto%1").arg(k + 1))->AsFloat();
    }
    rigo.IdDivisa = f(testa, QStringLiteral("IdDivisa"))->AsString();
    rigo.Cambio = f(testa, QStringLiteral("Cambio"))->AsFloat();
    rigo.IdProdotto = f(righe, QStringLiteral("IdProdotto"))->AsString();
    rigo.lkDivise = lkDivise;
    rigo.DecPrezzo = -1;
    rigo.DecValore = -1;

    struct Chiavi {
      int tipo;
      const char* quantita;
      const char* testa;
      const char* rigo;
    };
    // Gives for each document type the names of its quantity and key fields, which differ between
    // the document tables. A type that is not listed keeps the caller's date, quantity, keys and
    // payment discount, and still answers true.
    static const Chiavi tabella[] = {
        {0, "Quantita", "KBolleCliT", "KBolleCliR"},       {1, "Quantita", "KFattCliT", "KFattCliR"},
        {2, "QuantitaOrd", "KOrdiniCliT", "KOrdiniCliR"},  {4, "QuantitaOrd", "KOfferteCliT", "KOfferteCliR"},
        {6, "Quantita", "KVenditaDettT", "KVenditaDettR"}, {10, "Quantita", "KBolleForT", "KBolleForR"},
        {11, "Quantita", "KFattForT", "KFattForR"},        {12, "QuantitaOrd", "KOrdiniForT", "KOrdiniForR"},
        {13, "Quantita", "KFattAutT", "KFattAutR"},        {20, "Quantita", "KBolleTT", "KBolleTR"},
        {21, "Quantita", "KFattureTT", "KFattureTR"},      {22, "QuantitaOrd", "KOrdTT", "KOrdTR"},
        {101, "Quantita", "KParcellaT", "KParcellaR"},
    };
    // Type 99 rows have one key, KMovMag, and take their date from DataMovimento, so the header
    // key and the payment discount are set to 0.
    if (TipoDoc == 99) {
      rigo.Data = dayNumberFromDateTime(f(testa, QStringLiteral("DataMovimento"))->AsDateTime());
      rigo.ScontoPag = 0;
      rigo.Quantita = f(righe, QStringLiteral("Quantita"))->AsFloat();
      rigo.KTesta = 0;
      rigo.KRigo = f(righe, QStringLiteral("KMovMag"))->AsInteger();
      // A price that is zero to six decimals is replaced by PrezzoMov, taken as an amount in the
      // currency GetDivisaConto answers, hence the exchange rate of 1.
      if (ConfrontaValori(6, rigo.Prezzo, 0) == 0) {
        rigo.Prezzo = f(righe, QStringLiteral("PrezzoMov"))->AsFloat();
        rigo.IdDivisa = GetDivisaConto(0);
        rigo.Cambio = 1;
      }
      return true;
    }
    for (const Chiavi& c : tabella) {
      if (c.tipo != TipoDoc) continue;
      rigo.Data = dayNumberFromDateTime(f(testa, QStringLiteral("DataDocumento"))->AsDateTime());
      rigo.ScontoPag = f(testa, QStringLiteral("ScontoPagamento"))->AsFloat();
      rigo.Quantita = f(righe, QString::fromLatin1(c.quantita))->AsFloat();
      rigo.KTesta = f(righe, QString::fromLatin1(c.testa))->AsInteger();
      rigo.KRigo = f(righe, QString::fromLatin1(c.rigo))->AsInteger();
      break;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
