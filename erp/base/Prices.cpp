/*
 * Finds the price, discounts and contract of a product and writes them into a document row.
 * AssegnaPrezzoRigoDoc turns the document's fields into search values, looks for a contract when
 * the caller has none, calls leggiPrezzo and stores the outcome. leggiPrezzo asks the server
 * directly where it can, else through the procedure dataset, then converts currency and unit. A
 * procedure dataset must pass through its Prepara routine before use, because parameters are set
 * by name and a missing one raises an exception. Checks on offers, price list codes and label
 * texts complete the set.
 */
#include "erp/base/Prices.h"
#include "erp/base/BaseMessages.h"

#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/BaseHelpers.h"
#include "erp/base/Currencies.h"
#include "erp/base/PriceProcedures.h"
#include "erp/base/SqlRowReader.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/shell/KMessages.h"

using basehelpers::Avviso;
using basehelpers::Nota;

namespace {

QDateTime timestampOf(DayNumber day) { return dateTimeFromDayNumber(day); }

// An empty text goes to the server as '', never as NULL.
using sqlrows::TextParam;

void addParam(TXStoredProc& sp, TFieldType type, const QString& name, TParamType kind = ptInput) {
  sp.Params().CreateParam(type, name, kind);
}

// Callers use the result unchecked, so a missing parameter must end in an exception with its name
// and not in a null pointer.
TXParam& param(TXStoredProc& sp, const QString& name) {
  TXParam* p = sp.ParamByName(name);
  if (!p) throw XException(QStringLiteral("Parametro '") + name + QStringLiteral("' non trovato"));
  return *p;
}

// Gives fields the same guarantee as param gives parameters: a valid pointer or an exception that
// names the field.
TXField* field(TDataSet* ds, const QString& name) {
  TXField* f = ds->FindField(name);
  if (!f) throw XException(QStringLiteral("Campo '") + name + QStringLiteral("' non trovato"));
  return f;
}

long double floatOf(TDataSet* ds, const QString& name) { return field(ds, name)->AsFloat(); }

using sqlrows::DayOf;

// Declared ahead because CercaContrattoCliFor calls it before its definition.
void cercaContratto(TXStoredProc& sp, const TXParamCercaContratto& p, int& KContratto, int& FlQuantita);

}  // namespace

// Rebuilds the parameter list from ParametriLeggiPrezzoSconti, deriving each type from the name
// and each direction from the position. Running it again is harmless, since the dataset is closed
// and the old parameters are cleared first. A name added to that list must fit one of the tests
// below, or it is sent as text.
void PreparaSpLeggiPrezzoSconti(TXStoredProc& sp, TXDatabase* db) {
  RegistraProcedurePrezzi();
  if (sp.Active()) sp.Close();
  sp.SetDatabase(db);
  sp.SetStoredProcName(QStringLiteral("spLeggiPrezzoSconti"));
  sp.Params().Clear();
  addParam(sp, ftInteger, QStringLiteral("RETURN_VALUE"), ptResult);
  const QStringList& names = ParametriLeggiPrezzoSconti();
  for (int i = 0; i < names.size(); ++i) {
    const QString& n = names.at(i);
    // Text is the default; the branches below pick out the names that hold numbers or dates.
    TFieldType type = ftWideString;
    if (n == QLatin1String("IdDestinazione") || n == QLatin1String("FlClasse") || n == QLatin1String("FlTipoRicerca") ||
        n == QLatin1String("RetTipoLis") || n == QLatin1String("RetTipoSc") || n == QLatin1String("_FlQuantita")) {
      type = ftInteger;
    } else if (n.startsWith(QLatin1String("_K")) || n.startsWith(QLatin1String("RetFlSconti")) ||
               n.endsWith(QLatin1String("DocRet")) || n == QLatin1String("TipoDocRet")) {
      // DataDocRet ends like SerieDocRet and NumDocRet but holds a date, so it is singled out from
      // the integers of this group.
      type = n == QLatin1String("DataDocRet") ? ftTimeStamp : ftInteger;
    } else if (n == QLatin1String("FattConv") || n == QLatin1String("Quantita") ||
               n.startsWith(QLatin1String("RetPrezzo")) || n.startsWith(QLatin1String("RetSconto"))) {
      type = ftFloat;
    } else if (n == QLatin1String("DataRicerca") || n == QLatin1String("RetDataValid")) {
      type = ftTimeStamp;
    }
    // The index counts the names in the list, not RETURN_VALUE, which was added before the loop.
    // From kPrimoParametroInOut on, values travel both ways.
    addParam(sp, type, n, i >= kPrimoParametroInOut ? ptInputOutput : ptInput);
  }
}

// Declares inputs only: the contracts come back as rows of the result set, which cercaContratto
// reads.
void PreparaSpCercaContratto(TXStoredProc& sp, TXDatabase* db) {
  RegistraProcedurePrezzi();
  if (sp.Active()) sp.Close();
  sp.SetDatabase(db);
  sp.SetStoredProcName(QStringLiteral("spCercaContratto"));
  sp.Params().Clear();
  addParam(sp, ftWideString, QStringLiteral("IdDivisa"));
  addParam(sp, ftWideString, QStringLiteral("IdContoTp"));
  addParam(sp, ftWideString, QStringLiteral("IdConto"));
  addParam(sp, ftInteger, QStringLiteral("IdDestinazione"));
  addParam(sp, ftWideString, QStringLiteral("IdAgente"));
  addParam(sp, ftTimeStamp, QStringLiteral("Data"));
}

// Inputs only here too; LeggiScontiSI takes the discounts from the first row returned.
void PreparaSpLeggiScontiSI(TXStoredProc& sp, TXDatabase* db) {
  RegistraProcedurePrezzi();
  if (sp.Active()) sp.Close();
  sp.SetDatabase(db);
  sp.SetStoredProcName(QStringLiteral("spLeggiScontiSI"));
  sp.Params().Clear();
  addParam(sp, ftWideString, QStringLiteral("IdAttivita"));
  addParam(sp, ftWideString, QStringLiteral("IdContoTp"));
  addParam(sp, ftWideString, QStringLiteral("IdConto"));
  addParam(sp, ftWideString, QStringLiteral("IdDivisa"));
  addParam(sp, ftTimeStamp, QStringLiteral("Data"));
  addParam(sp, ftFloat, QStringLiteral("Valore"));
}

// Brings the price back to factor 1 and then to the new factor: 12 at factor 6 is 2, which at
// factor 10 gives 20. The middle step is rounded as well, so with two decimals 10 going from
// factor 3 to 6 becomes 3.33 and then 19.98, not 20.
long double ConvPrezzoProdotto(long double Prezzo, long double OldFattConvProd, long double NewFattConvProd,
                               int DecPrezzo) {
  // Equal factors return the price as it came, without rounding that could alter it. A zero old
  // factor does the same, as it would otherwise be a divisor.
  if (ConfrontaValori(6, OldFattConvProd, NewFattConvProd) == 0 || ConfrontaValori(6, OldFattConvProd, 0) == 0) {
    return Prezzo;
  }
  const long double base = ArrotondaValore(DecPrezzo, Prezzo / OldFattConvProd);
  return ArrotondaValore(DecPrezzo, base * NewFattConvProd);
}

namespace {

// The look-up itself. An unknown currency or a zero conversion factor goes
// to `rifiuto` when given (the price is not to be used), else it is shown.
void leggiPrezzo(const XContestoPrezzi& ctx, const TXParamLeggiPrezzoListino& p, TDatiListino& dati, QString* rifiuto);

}  // namespace

// Without a `rifiuto` the call returns normally after showing the problem. An unknown currency
// leaves dati at its initial values apart from DataListino, and a zero exchange factor leaves a
// price of 0.
void LeggiPrezzoSconti(const XContestoPrezzi& ctx, const TXParamLeggiPrezzoListino& p, TDatiListino& dati) {
  leggiPrezzo(ctx, p, dati, nullptr);
}

namespace {

// The look-up through the procedure dataset (servers without a direct call).
void leggiConDataset(TXStoredProc& sp, const XChiamataLeggiPrezzo& c, TDatiListino& dati, QString& divisa) {
  param(sp, "IdListino").SetAsString(c.IdListino);
  param(sp, "IdContoTp").SetAsString(c.IdContoTp);
  param(sp, "IdConto").SetAsString(c.IdConto);
  param(sp, "IdDestinazione").SetAsInteger(c.IdDestinazione);
  param(sp, "IdProdotto").SetAsString(c.IdProdotto);
  param(sp, "IdUm").SetAsString(c.IdUm);
  param(sp, "FattConv").SetAsFloat(c.FattConv);
  param(sp, "IdDivisa").SetAsString(c.IdDivisa);
  param(sp, "IdDivisaGes").SetAsString(c.IdDivisaGes);
  param(sp, "DataRicerca").SetAsDateTime(c.DataRicerca);
  param(sp, "Quantita").SetAsFloat(c.Quantita);
  param(sp, "IdAgente").SetAsString(c.IdAgente);
  param(sp, "FlClasse").SetAsInteger(c.FlClasse);
  param(sp, "FlTipoRicerca").SetAsInteger(c.FlTipoRicerca);
  param(sp, "RetDivisa").Clear();
  param(sp, "RetIdUm").Clear();
  param(sp, "RetPrezzo").SetAsFloat(0);
  for (int k = 1; k <= 5; ++k) param(sp, QStringLiteral("RetSconto%1").arg(k)).SetAsFloat(0);
  param(sp, "RetDataValid").SetAsDateTime(c.RetDataValid);
  param(sp, "DataDocRet").SetAsDateTime(c.DataDocRet);
  // If the procedure leaves these untouched, -1 matches no price type: TestoLabelPrezzo gives no
  // text for it, and AssegnaPrezzoRigoDoc takes discounts on its own account only for a TipoSconti
  // above 0.
  param(sp, "RetTipoLis").SetAsInteger(-1);
  param(sp, "RetTipoSc").SetAsInteger(-1);
  for (const char* n :
       {"_KContratto", "_FlQuantita", "RetFlScontiCM", "RetFlScontiCF", "TipoDocRet", "SerieDocRet", "NumDocRet"}) {
    param(sp, QString::fromLatin1(n)).SetAsInteger(0);
  }
  sp.Open();
  // The outputs are read below as fields of the current record, so an empty result cannot be used.
  // The dataset is still open at this point and is closed by the handler in leggiPrezzo.
  if (sp.IsEmpty()) throw XException(QStringLiteral("La procedura spLeggiPrezzoSconti non ha restituito risultati"));
  auto out = [&](const char* name) -> TXField* { return field(&sp, QString::fromLatin1(name)); };
  dati.Prezzo = out("RetPrezzo")->AsFloat();
  dati.Sconto1 = out("RetSconto1")->AsFloat();
  dati.Sconto2 = out("RetSconto2")->AsFloat();
  dati.Sconto3 = out("RetSconto3")->AsFloat();
  dati.Sconto4 = out("RetSconto4")->AsFloat();
  dati.Sconto5 = out("RetSconto5")->AsFloat();
  dati.TipoListino = out("RetTipoLis")->AsInteger();
  dati.TipoSconti = out("RetTipoSc")->AsInteger();
  dati.DataListino = DayOf(out("RetDataValid")->Value());
  dati.CodContratto = out("_KContratto")->AsInteger();
  dati.FlQuantita = out("_FlQuantita")->AsInteger();
  dati.FlScontiCM = out("RetFlScontiCM")->AsInteger();
  dati.FlScontiCF = out("RetFlScontiCF")->AsInteger();
  dati.TipoDocRet = out("TipoDocRet")->AsInteger();
  dati.SerieDocRet = out("SerieDocRet")->AsInteger();
  dati.NumDocRet = out("NumDocRet")->AsInteger();
  dati.DataDocRet = DayOf(out("DataDocRet")->Value());
  dati.IdUm = out("RetIdUm")->AsString();
  // Returned apart from dati because leggiPrezzo may replace it with the accounting currency
  // before storing it.
  divisa = out("RetDivisa")->AsString();
  sp.Close();
}

// Works in a fixed order: check the currency and get its decimals, read the price, convert the
// currency, round, convert the unit. The decimals are needed by both roundings, so an unknown
// currency ends the call before the server is asked for a price.
void leggiPrezzo(const XContestoPrezzi& ctx, const TXParamLeggiPrezzoListino& p, TDatiListino& dati, QString* rifiuto) {
  // Reset first, so that a refusal cannot leave the price of an earlier look-up in dati.
  dati.Inizializza();
  dati.DataListino = ctx.DataLavoro;
  if (!ctx.spLeggiPrezzoSconti) throw XException(QStringLiteral("Procedura spLeggiPrezzoSconti non preparata"));
  int decPrezzo = 0;
  bool divisaValida = false;
  if (ctx.lkDivise) {
    if (!ctx.lkDivise->Active()) ctx.lkDivise->Open();
    divisaValida = ctx.lkDivise->Locate(QStringLiteral("IdDivisa"), p.IdDivisa);
    if (divisaValida) decPrezzo = ctx.lkDivise->FieldByName(QStringLiteral("DecPrezzo"))->AsInteger();
  } else if (TXDatabase* db = ctx.spLeggiPrezzoSconti->Database()) {
    // Without the currencies lookup the table itself is read.
    const QVariant d = db->ScalarValue(QStringLiteral("SELECT DecPrezzo FROM Divise WHERE IdDivisa = :IdDivisa"),
                                       {{"IdDivisa", TextParam(p.IdDivisa)}});
    // No row and a null DecPrezzo look the same here, and both count as an unknown currency.
    divisaValida = d.isValid() && !d.isNull();
    if (divisaValida) decPrezzo = d.toInt();
  }
  if (!divisaValida) {
    const QString testo = QStringLiteral("Codice divisa <%1> non valido").arg(p.IdDivisa);
    if (rifiuto) {
      *rifiuto = testo;
    } else {
      Avviso(testo);
    }
    return;
  }
  TXStoredProc& sp = *ctx.spLeggiPrezzoSconti;
  try {
    // A dataset left open by an earlier call is closed before its parameters are changed.
    if (sp.Active()) sp.Close();
    // Without a dataset where the connection can (the import calls this per
    // row); the procedure dataset otherwise.
    XChiamataLeggiPrezzo c;
    c.IdListino = TextParam(p.IdListino);
    c.IdContoTp = TextParam(p.IdContoTp);
    c.IdConto = TextParam(p.IdConto);
    c.IdDestinazione = p.IdDestinazione;
    c.IdProdotto = TextParam(p.IdProdotto);
    c.IdUm = TextParam(p.IdUm);
    c.FattConv = p.FattConv;
    c.IdDivisa = TextParam(p.IdDivisa);
    c.IdDivisaGes = TextParam(ctx.IdDivisaGes);
    c.DataRicerca = timestampOf(p.DataTest);
    c.Quantita = p.Quantita;
    c.IdAgente = TextParam(p.IdAgente);
    c.FlClasse = p.FlClasse;
    c.FlTipoRicerca = p.FlTipoRicerca;
    // The in-out parameters start from fixed values, whatever a former call left.
    c.RetDataValid = timestampOf(0);
    c.DataDocRet = timestampOf(0);
    QString divisa;
    TXDatabase* db = sp.Database();
    // The direct call is tried only while the dataset carries the standard procedure name; with
    // another name the dataset's own procedure runs. When the direct call answers false, the same
    // values in c go through the dataset.
    if (db && sp.StoredProcName().compare(QLatin1String("spLeggiPrezzoSconti"), Qt::CaseInsensitive) == 0 &&
        EseguiLeggiPrezzoSconti(*db, c)) {
      dati.Prezzo = c.RetPrezzo;
      dati.Sconto1 = c.RetSconto[0];
      dati.Sconto2 = c.RetSconto[1];
      dati.Sconto3 = c.RetSconto[2];
      dati.Sconto4 = c.RetSconto[3];
      dati.Sconto5 = c.RetSconto[4];
      dati.TipoListino = c.RetTipoLis;
      dati.TipoSconti = c.RetTipoSc;
      dati.DataListino = DayOf(c.RetDataValid);
      dati.CodContratto = c.KContratto;
      dati.FlQuantita = c.FlQuantita;
      dati.FlScontiCM = c.RetFlScontiCM;
      dati.FlScontiCF = c.RetFlScontiCF;
      dati.TipoDocRet = c.TipoDocRet;
      dati.SerieDocRet = c.SerieDocRet;
      dati.NumDocRet = c.NumDocRet;
      dati.DataDocRet = DayOf(c.DataDocRet);
      dati.IdUm = c.RetIdUm;
      divisa = c.RetDivisa;
    } else {
      leggiConDataset(sp, c, dati, divisa);
    }

    // The product's own price is always in the accounting currency.
    if (dati.TipoListino == 3) divisa = ctx.IdDivisaGes;
    // True when the price was found in the requested currency already. The comparison is exact, so
    // codes that differ in case are treated as different currencies and converted.
    dati.FlagDivisa = divisa == p.IdDivisa;
    if (!dati.FlagDivisa) {
      const long double fattore = FattoreCambio(p.IdDivisa, p.Cambio, p.DataTest);
      // Tested before the division below. When `rifiuto` is given, dati still holds the price in
      // the currency it was found in, so the caller must check `rifiuto` before using it.
      if (ConfrontaValori(6, fattore, 0) == 0) {
        const QString testo = QString::fromUtf8(basemsg::kCambioZero);
        if (rifiuto) {
          *rifiuto = testo;
          sp.Close();
          return;
        }
        Nota(testo);
        // A zero price passes through the steps below unchanged, since the unit conversion skips
        // it.
        dati.Prezzo = 0;
      } else {
        // Dividing turns the price found into the requested currency: 100 with a factor of 1.25
        // becomes 80.
        dati.Prezzo = dati.Prezzo / fattore;
      }
    }
    dati.Prezzo = ArrotondaValore(decPrezzo, dati.Prezzo);
    // Keeps the currency the price was found in, while Prezzo is by now in the requested one.
    // FlagDivisa tells whether the two are the same.
    dati.IdDivisa = divisa;
    // Converts when the price was found for another unit than the one asked for. The found price
    // counts as factor 1: 2 with a FattConv of 12 becomes 24. A zero FattConv is kept out because
    // it would turn the price into 0. IdUm in dati still names the unit found.
    if (ConfrontaValori(6, dati.Prezzo, 0) != 0 && !p.IdUm.isEmpty() &&
        dati.IdUm.compare(p.IdUm, Qt::CaseInsensitive) != 0 && ConfrontaValori(6, p.FattConv, 0) != 0) {
      dati.Prezzo = ConvPrezzoProdotto(dati.Prezzo, 1, p.FattConv, decPrezzo);
    }
  } catch (const XException& e) {
    // Both handlers close the dataset, so the next call can set its parameters, and both leave
    // with an XException, so callers meet one type whichever step failed.
    if (sp.Active()) sp.Close();
    throw XException(e.Message());
  } catch (const std::exception& e) {
    if (sp.Active()) sp.Close();
    throw XException(QString::fromUtf8(e.what()));
  }
}

}  // namespace

// True says that the search ran, even if it found nothing; the results must be tested for zero to
// know whether there is a contract.
bool CercaContrattoCliFor(TXStoredProc& sp, const TXParamCercaContratto& p, int& KContratto, int& FlQuantita) {
  KContratto = 0;
  FlQuantita = 0;
  try {
    if (sp.Active()) sp.Close();
    // A failed search answers false; under a savepoint, so that a caller's
    // transaction stays usable on PostgreSQL.
    TXDatabase* db = sp.Database();
    // Caught by the handler below, so a dataset without a connection answers false like any other
    // failure.
    if (!db) throw XException(QStringLiteral("Procedura spCercaContratto senza connessione"));
    if (!db->RunIgnoringErrors([&] { cercaContratto(sp, p, KContratto, FlQuantita); })) {
      if (sp.Active()) sp.Close();
      // The search adds to these row by row, so a failure halfway can leave partial sums that must
      // be dropped.
      KContratto = 0;
      FlQuantita = 0;
      return false;
    }
    return true;
  } catch (const std::exception&) {
    if (sp.Active()) sp.Close();
    KContratto = 0;
    FlQuantita = 0;
    return false;
  }
}

namespace {

// Adds to the two results without resetting them: the caller sets both to 0 first. Errors are left
// to go out, because the caller's savepoint has to see them.
void cercaContratto(TXStoredProc& sp, const TXParamCercaContratto& p, int& KContratto, int& FlQuantita) {
  {
    param(sp, "IdDivisa").SetAsString(TextParam(p.IdDivisa));
    param(sp, "IdContoTp").SetAsString(TextParam(p.IdContoTp));
    param(sp, "IdConto").SetAsString(TextParam(p.IdConto));
    param(sp, "IdDestinazione").SetAsInteger(p.IdDestinazione);
    param(sp, "IdAgente").SetAsString(TextParam(p.IdAgente));
    param(sp, "Data").SetAsDateTime(timestampOf(p.DataDocumento));
    sp.Open();
    for (sp.First(); !sp.Eof(); sp.Next()) {
      // Values are summed over the rows, so 7 and 9 give 16. AssegnaPrezzoRigoDoc tests the sums
      // only for being zero or not.
      KContratto += field(&sp, QStringLiteral("KContrattoT"))->AsInteger();
      FlQuantita += field(&sp, QStringLiteral("FlQuantita"))->AsInteger();
    }
    sp.Close();
  }
}

}  // namespace

// FlTrovato has three outcomes: -1 when the read failed or there is no connection, 0 when no row
// came back, otherwise the value in the row.
void LeggiScontiSI(TXStoredProc& sp, const QString& IdAttivita, const QString& IdContoTp, const QString& IdConto,
                   const QString& IdDivisa, DayNumber DataTest, long double Valore, long double& Sconto1,
                   long double& Sconto2, long double& Sconto3, long double& Sconto4, long double& Sconto5,
                   int& FlTrovato) {
  // Set before the read, so that an empty result still gives defined values.
  Sconto1 = Sconto2 = Sconto3 = Sconto4 = Sconto5 = 0;
  FlTrovato = 0;
  TXDatabase* db = sp.Database();
  // Under a savepoint: a failed read answers -1 and leaves the caller's
  // transaction usable on PostgreSQL.
  const bool ok = db && db->RunIgnoringErrors([&] {
    if (sp.Active()) sp.Close();
    param(sp, "IdAttivita").SetAsString(TextParam(IdAttivita));
    param(sp, "IdContoTp").SetAsString(TextParam(IdContoTp));
    param(sp, "IdConto").SetAsString(TextParam(IdConto));
    param(sp, "IdDivisa").SetAsString(TextParam(IdDivisa));
    param(sp, "Data").SetAsDateTime(timestampOf(DataTest));
    param(sp, "Valore").SetAsFloat(Valore);
    sp.Open();
    // One row is expected; further rows are not read.
    sp.First();
    if (!sp.IsEmpty()) {
      Sconto1 = floatOf(&sp, "Sconto1");
      Sconto2 = floatOf(&sp, "Sconto2");
      Sconto3 = floatOf(&sp, "Sconto3");
      Sconto4 = floatOf(&sp, "Sconto4");
      Sconto5 = floatOf(&sp, "Sconto5");
      FlTrovato = field(&sp, QStringLiteral("FlTrovato"))->AsInteger();
    }
    sp.Close();
  });
  if (!ok) {
    if (sp.Active()) sp.Close();
    // Some discounts may have been read before the failure; clearing them keeps the rule that -1
    // comes with five zeros.
    Sconto1 = Sconto2 = Sconto3 = Sconto4 = Sconto5 = 0;
    FlTrovato = -1;
  }
}

// True as soon as one of the first numeroSconti fields is not zero, and a negative discount counts
// too. With numeroSconti at 3 the fourth and fifth fields are not read; with 0 the answer is
// false.
bool ScontiAssegnati(TDataSet* DS, const QString& Prefisso, int numeroSconti) {
  for (int k = 1; k <= std::min(numeroSconti, 5); ++k) {
    if (field(DS, Prefisso + QString::number(k))->AsFloat() != 0) return true;
  }
  return false;
}

void AssegnaSconti(TDataSet* DS, const QString& Prefisso, long double Sconto1, long double Sconto2, long double Sconto3,
                   long double Sconto4, long double Sconto5, int numeroSconti) {
  const long double sconti[5] = {Sconto1, Sconto2, Sconto3, Sconto4, Sconto5};
  // The limit of five protects the array above, whose index is one less than the number in the
  // field name.
  for (int k = 1; k <= std::min(numeroSconti, 5); ++k)
    field(DS, Prefisso + QString::number(k))->SetAsFloat(sconti[k - 1]);
}

// The same TipoListino reads differently depending on FlTipo: 2 is "(Prodotto)" when FlTipo is 1
// and "(Listino)" otherwise. FlTipo must therefore match the source of the number.
QString TestoLabelPrezzo(int FlClasse, const TDatiListino& DatiListino, int FlTipo) {
  const int t = DatiListino.TipoListino;
  // Tested before FlTipo, so this value gives the same text in both numberings.
  if (t == -99) return QStringLiteral("(In modifica)");
  if (FlTipo == 1) {
    switch (t) {
      case 1: return QStringLiteral("(Listino)");
      case 2: return QStringLiteral("(Prodotto)");
      default: return {};
    }
  }
  switch (t) {
    case 1: return QStringLiteral("(Personalizzato)");
    case 2: return QStringLiteral("(Listino)");
    case 3: return QStringLiteral("(Prodotto)");
    case 4: return QStringLiteral("(Contratto)");
    case 5: return QStringLiteral("(Off. speciale)");
    // The one type whose text depends on FlClasse; a class other than 1 or 2 gets the combined
    // wording.
    case 7:
      if (FlClasse == 1) return QStringLiteral("(Ult. vendita)");
      if (FlClasse == 2) return QStringLiteral("(Ult. acquisto)");
      return QStringLiteral("(Ult. ven/acq)");
    case 8: return QStringLiteral("(Ult. Ordine)");
    case 9: return QStringLiteral("(Ultima RDO)");
    default: return {};
  }
}

// Both ends count: an offer from the 10th to the 20th is found on either day. An offer without
// DataFine stays open.
const QString XSQLCheckOffSpe = QStringLiteral(
    "SELECT COUNT( * ) FROM OfferteSpeciali WHERE IdProdotto = :IdProdotto AND DataInizio <= :Data"
    " AND ( DataFine IS NULL OR DataFine >= :Data )");

bool CheckOfferteSpeciali(TXDatabase& db, const QString& IdProdotto, DayNumber DataTest) {
  // Values bound, not written into the text.
  const QVariant n = db.ScalarValue(XSQLCheckOffSpe, {{"IdProdotto", IdProdotto}, {"Data", timestampOf(DataTest)}});
  return n.toLongLong() > 0;
}

// Each refusal is shown to the user before false is returned, so callers need no message of their
// own. An empty code passes silently when AccettaNullo is set.
bool TestCodiceListino(TDataSet* lkTipiListino, const QString& Codice, int TipoLis, bool AccettaNullo) {
  if (Codice.isEmpty()) {
    if (AccettaNullo) return true;
    Avviso(QStringLiteral("Codice listino <%1> non valido").arg(Codice));
    return false;
  }
  if (!lkTipiListino->Active()) lkTipiListino->Open();
  if (!lkTipiListino->Locate(QStringLiteral("IdListino"), Codice)) {
    Avviso(QStringLiteral("Codice listino <%1> non trovato").arg(Codice));
    return false;
  }
  const QString tipo = lkTipiListino->FieldByName(QStringLiteral("FlTipoListino"))->AsString();
  // Refuses just two combinations, "A" with TipoLis 0 and "V" with TipoLis 1. A list of another
  // type, or another TipoLis, passes.
  if ((TipoLis == 0 && tipo == QLatin1String("A")) || (TipoLis == 1 && tipo == QLatin1String("V"))) {
    Avviso(QStringLiteral("Tipo listino <%1> non valido").arg(tipo));
    return false;
  }
  return true;
}

// Ends in three ways: false after a message when the document's fields cannot be read, an
// exception when the look-up fails, true otherwise. True does not mean that the row was written.
// TipoChiamata decides that: 0 writes price and discounts even when zero, 1 writes only for an
// offer or a contract with FlQuantita, 2 just fills DatiListino.
bool AssegnaPrezzoRigoDoc(const XContestoPrezzoRigo& ctx, TDataSet* TTesta, TDataSet* TRighe, TDataSet* lkArticoli,
                          int TipoDoc, int FlTipoAnagrafica, int TipoChiamata, int& KContratto, int& FlQuantita,
                          TDatiListino& DatiListino) {
  TXParamLeggiPrezzoListino p;
  TXParamCercaContratto c;
  try {
    // Done for each call, even one that writes nothing in the end, so the row is left in edit
    // state.
    if (TRighe->State() != dsEdit && TRighe->State() != dsInsert) TRighe->Edit();
    auto text = [](TDataSet* ds, const char* name) { return field(ds, QString::fromLatin1(name))->AsString(); };
    auto integer = [](TDataSet* ds, const char* name) { return field(ds, QString::fromLatin1(name))->AsInteger(); };
    auto number = [](TDataSet* ds, const char* name) { return field(ds, QString::fromLatin1(name))->AsFloat(); };
    auto day = [](TDataSet* ds, const char* name) {
      return dayNumberFromDateTime(field(ds, QString::fromLatin1(name))->AsDateTime());
    };
    switch (TipoDoc) {
      case 0:
      case 1:
      case 2:
      case 4:
      case 6:
      case 101:
        // TipoDoc 6 gives class 5, TipoDoc 0 with a nonzero FlTipoAnagrafica gives 2, and the rest
        // of this group gives 1.
        p.FlClasse = TipoDoc == 6 ? 5 : (TipoDoc == 0 && FlTipoAnagrafica != 0 ? 2 : 1);
        p.IdConto = text(TTesta, "IdCliente");
        p.IdContoTp = text(TTesta, "IdClienteTp");
        p.IdDestinazione = integer(TTesta, "IdDestinazione");
        p.IdDivisa = text(TTesta, "IdDivisa");
        p.IdAgente = text(TTesta, "IdAgente1");
        p.DataTest = day(TTesta, "DataDocumento");
        p.Cambio = number(TTesta, "Cambio");
        p.IdListino = ctx.FlGesListinoRigo ? text(TRighe, "IdListino") : text(TTesta, "IdListino");
        if (TipoDoc == 2 || TipoDoc == 4 || TipoDoc == 101) {
          p.Quantita = number(TRighe, "QuantitaOrd");
        } else if (TipoDoc == 6 && integer(TRighe, "TipoRigo") == ctx.TipoRigoReso) {
          // A returned quantity is looked up without its sign, so -3 is searched as 3.
          p.Quantita = std::fabs(number(TRighe, "Quantita"));
        } else {
          p.Quantita = number(TRighe, "Quantita");
        }
        // TipoDoc 101 does not read FattConvProd from the row; a factor of 1 leaves the price
        // unconverted.
        p.FattConv = TipoDoc == 101 ? 1 : number(TRighe, "FattConvProd");
        break;
      case 10:
      case 11:
      case 12:
      case 13:
      case 14:
      case 112:
        // Supplier documents do not read an agent, so IdAgente keeps its initial value in both
        // searches.
        p.FlClasse = 2;
        p.IdConto = text(TTesta, "IdFornitore");
        p.IdContoTp = text(TTesta, "IdFornitoreTp");
        p.IdDivisa = text(TTesta, "IdDivisa");
        p.IdListino = text(TTesta, "IdListino");
        if (TipoDoc == 112) {
          // TipoDoc 112 uses the working date in place of a document date and leaves
          // IdDestinazione at its initial value.
          p.DataTest = ctx.prezzi.DataLavoro;
        } else {
          p.DataTest = day(TTesta, "DataDocumento");
          p.IdDestinazione = integer(TTesta, "IdDestinazione");
        }
        p.Cambio = number(TTesta, "Cambio");
        p.Quantita = (TipoDoc == 12 || TipoDoc == 14 || TipoDoc == 112) ? number(TRighe, "QuantitaOrd")
                                                                        : number(TRighe, "Quantita");
        p.FattConv = number(TRighe, "FattConvProd");
        break;
      case 1000:
        // Here the account comes from the row and not from the heading, the hours worked serve as
        // quantity, and the currency is the configured euro at rate 1.
        p.FlClasse = 1;
        p.IdConto = text(TRighe, "IdConto");
        p.IdContoTp = text(TRighe, "IdContoTp");
        p.IdDivisa = ctx.DivisaEuro;
        p.DataTest = day(TTesta, "DataMovimento");
        p.Cambio = 1;
        p.Quantita = number(TRighe, "OreLavoro");
        p.FattConv = 1;
        break;
      // An unknown type is reported but still answers true, with the row's fields, the contract
      // and DatiListino left as they were.
      default: Nota(QStringLiteral("Tipo documento %1 non valido per il calcolo del prezzo").arg(TipoDoc)); return true;
    }
    p.IdProdotto = text(TRighe, "IdProdotto");
    p.IdUm = text(TRighe, "IdUm");
    p.FlTipoRicerca = 1;
    // The contract search gets the same currency, account, agent and day as the price look-up, so
    // the two speak of the same case.
    c.IdDivisa = p.IdDivisa;
    c.IdContoTp = p.IdContoTp;
    c.IdConto = p.IdConto;
    c.IdDestinazione = p.IdDestinazione;
    c.IdAgente = p.IdAgente;
    c.DataDocumento = p.DataTest;
  } catch (const XException& e) {
    // No field has been written yet, so there is nothing to put back before answering false.
    Avviso(e.Message());
    return false;
  } catch (const std::exception& e) {
    Avviso(QString::fromUtf8(e.what()));
    return false;
  }

  // What the row holds now, put back when the look-up fails.
  TXField* prezzo = field(TRighe, QStringLiteral("Prezzo"));
  const QVariant prezzoPrima = prezzo->Value();
  QVariantList scontiPrima;
  // The same limit as in AssegnaSconti, so the values saved are exactly the discounts it can
  // overwrite.
  const int n = std::min(ctx.NumScontiR, 5);
  for (int k = 1; k <= n; ++k) scontiPrima.append(field(TRighe, QStringLiteral("Sconto%1").arg(k))->Value());
  try {
    if (TipoChiamata == 0) {
      AssegnaSconti(TRighe, QStringLiteral("Sconto"), floatOf(lkArticoli, "Sconto1"), floatOf(lkArticoli, "Sconto2"),
                    floatOf(lkArticoli, "Sconto3"), floatOf(lkArticoli, "Sconto4"), floatOf(lkArticoli, "Sconto5"),
                    ctx.NumScontiR);
    }
    // A contract passed in by the caller is kept with its FlQuantita. The answer of the search is
    // not tested: after a failure both values are 0 and the price is read without a contract.
    if (KContratto == 0 && ctx.spCercaContratto) CercaContrattoCliFor(*ctx.spCercaContratto, c, KContratto, FlQuantita);
    // An unknown currency or a zero factor gives no price: the row keeps
    // its values and the call fails with the reason.
    QString rifiuto;
    leggiPrezzo(ctx.prezzi, p, DatiListino, &rifiuto);
    // Thrown inside the try, so a refused price goes through the same restoring handler as a
    // database error.
    if (!rifiuto.isEmpty()) throw XException(rifiuto);
    if (TipoChiamata == 1) {
      const bool offerta = ctx.db && CheckOfferteSpeciali(*ctx.db, p.IdProdotto, p.DataTest);
      // Without an offer that day, a contract with FlQuantita 0 is not enough: the call returns
      // with DatiListino filled and the row untouched.
      if (!offerta && !(KContratto != 0 && FlQuantita != 0)) return true;
    }
    if (TipoChiamata == 2) return true;
    // Outside TipoChiamata 0 a zero price is not written, so a price already in the row survives a
    // look-up that found none.
    if (TipoChiamata == 0 || ConfrontaValori(6, DatiListino.Prezzo, 0) != 0) prezzo->SetAsFloat(DatiListino.Prezzo);
    // The discounts follow their own test, so they can be replaced while the price stays, and the
    // reverse.
    if (TipoChiamata == 0 || DatiListino.TipoSconti > 0) {
      AssegnaSconti(TRighe, QStringLiteral("Sconto"), DatiListino.Sconto1, DatiListino.Sconto2, DatiListino.Sconto3,
                    DatiListino.Sconto4, DatiListino.Sconto5, ctx.NumScontiR);
    }
  } catch (const std::exception& e) {
    const QString message = MessaggioDi(e);
    try {
      // Puts back the price first and then the discounts saved above. The row stays in edit state,
      // and the exception below tells the caller why.
      prezzo->SetValue(prezzoPrima);
      for (int k = 1; k <= n; ++k) field(TRighe, QStringLiteral("Sconto%1").arg(k))->SetValue(scontiPrima.at(k - 1));
    } catch (const std::exception&) {
      // the look-up's message is the one to report
    }
    throw XException(message);
  }
  return true;
}
