/*
 * Finds the price a customer pays for a product, spreads a quantity over the open rows of incoming
 * delivery notes and tells whether a component is the customer's own material. The price goes
 * through a stored procedure called by name; on SQLite the function registered here answers that
 * call, so its parameter order and result columns must match what CLALeggiPrezzoCliente sends and
 * reads. The constructor registers it before a price can be asked. Delivery note rows are read
 * from work tables on the connection of the caller's query, while the notes are reserved through
 * the module's own Database().
 */
#include "erp/accounting/DMI_SCla.h"

#include <QDate>
#include <cmath>

#include "erp/accounting/AccountingHelpers.h"
#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/Prices.h"
#include "erp/base/SqlRowReader.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XReservations.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;
using accountinghelpers::Quantita;

TDMISCla* DMISCla = nullptr;

namespace {

// The SQLite procedure: the best price row of CLAPrezziClienti for the
// customer, product (the variant's own row before the product's), currency
// (the requested one before the accounting one), unit (the requested one
// first), valid at the date and, by quantity, for the quantity.
XProcedureResult PrezzoClienteSqlite(TXDatabase& db, const QStringList& a) {
  // The caller sends nineteen positional parameters; only the first nine are read here, so a
  // shorter list is refused before a[8] is touched.
  if (a.size() < 9) throw EXDatabaseError(QStringLiteral("spCLALeggiPrezzoCliente: attesi almeno 9 parametri"));
  XProcedureResult r;
  r.columns << QStringLiteral("RetDivisa") << QStringLiteral("RetPrezzo") << QStringLiteral("RetPrezzoForf")
            << QStringLiteral("RetIdUm") << QStringLiteral("RetSconto1") << QStringLiteral("RetSconto2")
            << QStringLiteral("RetSconto3") << QStringLiteral("RetSconto4") << QStringLiteral("RetSconto5")
            << QStringLiteral("RetLis");
  // The sort keys apply strictly in turn: a row of the variant in the accounting currency beats a
  // product row in the requested one. DataInizio comes before QuantitaMin, so a newer row with
  // minimum 1 beats an older one with minimum 100. The date is bound as the end of its day, which
  // lets in a row that starts at any hour of that day.
  const auto riga = FirstRow(
      db,
      QStringLiteral(
          "SELECT IdDivisa, Prezzo, PrezzoForf, IdUm, Sconto1, Sconto2, Sconto3, Sconto4, Sconto5 FROM "
          "CLAPrezziClienti WHERE IdCliente = :C AND IdProdotto = :P AND ( IdVariante = :V OR IdVariante = '' ) "
          "AND IdDivisa IN ( :D, :G ) AND DataInizio <= :Data AND ( :FlQ = 0 OR QuantitaMin <= :Q ) ORDER BY "
          "CASE WHEN IdVariante = :V THEN 0 ELSE 1 END, CASE WHEN IdDivisa = :D THEN 0 ELSE 1 END, CASE WHEN "
          "IdUm = :U THEN 0 ELSE 1 END, DataInizio DESC, QuantitaMin DESC LIMIT 1"),
      {{QStringLiteral("C"), TextParam(a[0])},
       {QStringLiteral("P"), TextParam(a[1])},
       {QStringLiteral("V"), TextParam(a[2])},
       {QStringLiteral("U"), TextParam(a[3])},
       {QStringLiteral("D"), TextParam(a[4])},
       {QStringLiteral("G"), TextParam(a[5])},
       {QStringLiteral("Data"), a[6] + QStringLiteral(" 23:59:59.999")},
       {QStringLiteral("FlQ"), a[7].toInt()},
       {QStringLiteral("Q"), a[8].toDouble()}});
  if (!riga) {
    // No price is still one row, with RetLis -1: the caller takes an empty result for a failed
    // call and shows a message.
    r.rows << QVariantList{QString(), 0, 0, QString(), 0, 0, 0, 0, 0, -1};
    return r;
  }
  const long double prezzo = riga->Amount(QStringLiteral("Prezzo")), forf = riga->Amount(QStringLiteral("PrezzoForf"));
  // The unit price wins when both are filled, and the flat price counts only when the unit price
  // is zero at six decimals. Both zero gives -1, even though a row was found.
  const int lis = ConfrontaValori(6, prezzo, 0) != 0 ? 1 : ConfrontaValori(6, forf, 0) != 0 ? 2 : -1;
  QVariantList v{riga->Text(QStringLiteral("IdDivisa")), DecimalText(prezzo), DecimalText(forf),
                 riga->Text(QStringLiteral("IdUm"))};
  for (const char* s : {"Sconto1", "Sconto2", "Sconto3", "Sconto4", "Sconto5"})
    v << DecimalText(riga->Amount(QString::fromLatin1(s)));
  v << lis;
  r.rows << v;
  return r;
}

}  // namespace

void RegistraProceduraPrezzoClienteSqlite() {
  // The static initialiser runs once per process, so every constructor may call this without
  // registering the procedure twice.
  static const bool registered = [] {
    RegisterSqliteProcedure(QStringLiteral("spCLALeggiPrezzoCliente"), PrezzoClienteSqlite);
    return true;
  }();
  (void)registered;
}

TDMISCla::TDMISCla(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMISCla"));
  SetNameRuntime(QStringLiteral("DMISCla"));
  RegistraProceduraPrezzoClienteSqlite();
  XSQLCheckComponente = new TXQuery(this);
  XSQLCheckComponente->SetName(QStringLiteral("XSQLCheckComponente"));
  XSQLCheckComponente->SetSQLText(QStringLiteral(
      "SELECT COUNT( IdCliente ) AS Conta\r\nFROM CLAMaterialiCliente\r\nWHERE IdCliente = :IdCliente AND "
      "IdProdotto = :IdComponente AND ( :IdVarianteComp = '' OR IdVariante = :IdVarianteComp ) AND "
      "FlUtilizzo = 0"));
  // Comes after the query is created, because SetDatabase binds the module's datasets. A null
  // connection leaves the choice to Resolve at each Database() call.
  SetDatabase(nullptr);
}

TDMISCla::~TDMISCla() {
  // The global is cleared only when it points at this instance, so destroying another one leaves
  // it in place.
  if (DMISCla == this) DMISCla = nullptr;
}

void TDMISCla::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
}

TXDatabase& TDMISCla::Database() const { return moduleconnection::Resolve(database_); }

TDMISCla* CreaDMISCla(QObject* owner) {
  DMISCla = XCreaDataModule<TDMISCla>(QString::fromLatin1(kDMISClaClassName), owner);
  return DMISCla;
}

// Result is reset first, so each early return leaves TipoPrezzo -1 and Prezzo 0. Afterwards the
// price is read, brought into the requested currency, rounded, and last converted to the requested
// unit. IdDivisa and IdUm keep the values of the price row even when Prezzo has been converted.
void TDMISCla::CLALeggiPrezzoCliente(const QString& IdCliente, const QString& IdProdotto, const QString& IdVariante,
                                     const QString& IdDivisa, const QString& IdUm, DayNumber DataTest,
                                     long double Quantita, long double FattConv, long double Cambio,
                                     TDatiCLAListino& Result) {
  // 1.
  Result = TDatiCLAListino{};
  TXDatabase& db = Database();
  // 2.
  const auto divisa = FirstRow(db, QStringLiteral("SELECT DecPrezzo FROM Divise WHERE IdDivisa = :D"),
                               {{QStringLiteral("D"), TextParam(IdDivisa)}});
  // The currency's DecPrezzo drives the rounding and the unit conversion below, so an unknown
  // currency ends the search before the procedure is called.
  if (!divisa) {
    MostraMessaggio(QStringLiteral("Codice divisa <%1> non valido").arg(IdDivisa), mtWarning, {mbOK});
    return;
  }
  const int decPrezzo = divisa->Int(QStringLiteral("DecPrezzo"));
  // 3. A failed call is reported: it must not look like "no price".
  const bool perQuantita = XZT4Config && XZT4Config->GetSCLA01()->FlListiniQta();
  // The whole part of the day number is the date; 45000.75 is looked up as day 45000.
  const QDate data = dateFromDayNumber(std::floor(DataTest));
  XProcedureResult r;
  QString errore;
  const bool ok = db.RunIgnoringErrors(
      [&] {
        // The arguments are matched by position: the unit precedes the currency, and the
        // accounting currency follows as the fallback. The eighth one, "0" or "1", switches the
        // filter on minimum quantity.
        r = db.CallProcedure(
            QStringLiteral("spCLALeggiPrezzoCliente"),
            {TextParam(IdCliente), TextParam(IdProdotto), TextParam(IdVariante), TextParam(IdUm), TextParam(IdDivisa),
             TextParam(GetDivisaConto(0)), data.toString(QStringLiteral("yyyy-MM-dd")),
             perQuantita ? QStringLiteral("1") : QStringLiteral("0"), DecimalText(Quantita), QString(),
             QStringLiteral("0"), QStringLiteral("0"), QString(), QStringLiteral("0"), QStringLiteral("0"),
             QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("-1")});
      },
      &errore);
  if (!ok || r.rows.isEmpty()) {
    MostraMessaggio(QStringLiteral("Errore in lettura prezzo cliente: ") +
                        (ok ? QStringLiteral("nessun risultato dalla procedura") : errore),
                    mtWarning, {mbOK});
    return;
  }
  // Columns are matched by name without regard to case, so their order in the result is free. A
  // missing column gives an invalid QVariant.
  auto valore = [&](const char* nome) -> QVariant {
    for (int i = 0; i < r.columns.size(); ++i)
      if (r.columns[i].compare(QLatin1String(nome), Qt::CaseInsensitive) == 0 && i < r.rows.first().size())
        return r.rows.first()[i];
    return {};
  };
  // 4.
  Result.IdUm = TextOf(valore("RetIdUm")).trimmed();
  Result.Sconto1 = AmountOf(valore("RetSconto1"));
  Result.Sconto2 = AmountOf(valore("RetSconto2"));
  Result.Sconto3 = AmountOf(valore("RetSconto3"));
  Result.Sconto4 = AmountOf(valore("RetSconto4"));
  Result.Sconto5 = AmountOf(valore("RetSconto5"));
  // The null test is needed because toInt would turn a missing value into 0 instead of the -1 that
  // means no price.
  Result.TipoPrezzo = valore("RetLis").isNull() ? -1 : valore("RetLis").toInt();
  Result.Prezzo = Result.TipoPrezzo == 1   ? AmountOf(valore("RetPrezzo"))
                  : Result.TipoPrezzo == 2 ? AmountOf(valore("RetPrezzoForf"))
                                           : 0;
  Result.IdDivisa = TextOf(valore("RetDivisa")).trimmed();
  // 5. A price in another currency is brought into the requested one.
  Result.FlagDivisa = Result.IdDivisa.compare(IdDivisa.trimmed(), Qt::CaseInsensitive) == 0;
  // With a factor of 1.1 a price of 110 becomes 100. A factor that is zero at six decimals skips
  // the division and leaves the amount as read, with FlagDivisa false.
  if (!Result.FlagDivisa) {
    const long double fattore = FattoreCambio(IdDivisa, Cambio, DataTest);
    if (ConfrontaValori(6, fattore, 0) != 0) Result.Prezzo = Result.Prezzo / fattore;
  }
  // 6.
  Result.Prezzo = ArrotondaValore(decPrezzo, Result.Prezzo);
  // 7. Another unit: converted by the product's factor.
  if (ConfrontaValori(6, Result.Prezzo, 0) != 0 && !IdUm.isEmpty() &&
      Result.IdUm.compare(IdUm, Qt::CaseInsensitive) != 0 && ConfrontaValori(6, FattConv, 0) != 0 && DMIBbas)
    Result.Prezzo = DMIBbas->ConvPrezzoProdotto(Result.Prezzo, 1, FattConv, decPrezzo);
}

// Takes from each row in turn until the quantity is used up. Kind 2 marks a row taken whole, kind
// 1 a row that covers all that was left with some to spare. For 10 against rows of 4, 3 and 8 the
// entries take 4 (kind 2), 3 (kind 2) and 3 (kind 1).
bool TDMISCla::CheckDDTIngresso(const QString& IdProdotto, long double QtaEva, QStringList& ElencoRigheDdtI,
                                TDataSet* tDdtITmpT, TDataSet* tDdtITmpR, TDataSet* qDdtITmp,
                                QStringList* ElencoTeste) {
  Q_UNUSED(tDdtITmpT);
  Q_UNUSED(tDdtITmpR);
  const int decQta = FormatiApplicazione().GetDecimali(fnQuantita);
  if (IdProdotto.isEmpty() || ConfrontaValori(decQta, QtaEva, 0) == 0) return false;
  // The cast also gives null for a null pointer, so a missing dataset and one of another type end
  // in the same exception.
  auto* q = dynamic_cast<TXQuery*>(qDdtITmp);
  if (!q) throw XException(QStringLiteral("Query dei ddt da evadere non assegnata"));
  QStringList chiavi;
  const auto* cfg = XZT4Config ? XZT4Config->GetSCLA01() : nullptr;
  const int ric[2] = {cfg ? cfg->FlRicDdtIng1() : 0, cfg ? cfg->FlRicDdtIng2() : 0};
  const int ord[2] = {cfg ? cfg->FlOrdRicDdtIng1() : 0, cfg ? cfg->FlOrdRicDdtIng2() : 0};
  // Two sort keys are read from the settings, the first one leading: 1 sorts by date, 2 by year,
  // series and number, other values add nothing. With searches 2 and 1 and only the first
  // descending, the order is Anno DESC, Serie DESC, Numero DESC, DataDocumento.
  for (int i = 0; i < 2; ++i) {
    const bool giu = ord[i] == 1;
    if (ric[i] == 1) chiavi << (giu ? QStringLiteral("T.DataDocumento DESC") : QStringLiteral("T.DataDocumento"));
    if (ric[i] == 2)
      chiavi << (giu ? QStringLiteral("T.Anno DESC, T.Serie DESC, T.Numero DESC")
                     : QStringLiteral("T.Anno, T.Serie, T.Numero"));
  }
  // The work tables live on the query's own connection, so the product literal below must be
  // written in that connection's syntax.
  TXDatabase* locale = q->SQLConnection();
  if (!locale) throw XException(QStringLiteral("Database temporaneo non disponibile!"));
  QString sql = QStringLiteral(
                    "SELECT R.*, T.*\r\nFROM T_SELDDTCLIR R\r\nINNER JOIN T_SELDDTCLIT T ON( T.KBolleCliT = "
                    "R.KBolleCliT )\r\nWHERE T.FlSelez = 1 AND R.FlStato < 2 AND R.IdProdotto = ") +
                locale->LetteraleSQLUnicode(IdProdotto);
  if (!chiavi.isEmpty()) sql += QStringLiteral("\r\nORDER BY ") + chiavi.join(QStringLiteral(", "));
  q->Close();
  q->SetSQLText(sql);
  q->Open();
  if (q->Eof()) {
    q->Close();
    return false;
  }
  long double resto = QtaEva;
  // The remainder is tested at the quantity's decimals. A skipped note goes through q->Next() as
  // well, and its quantity stays in the remainder for later rows.
  for (q->First(); !q->Eof() && ConfrontaValori(decQta, resto, 0) > 0; q->Next()) {
    const QString testa = QString::number(InteroCampo(q, QStringLiteral("KBolleCliT")));
    // A note already in the list is not reserved again for its further rows. With a null list
    // nothing is reserved at all.
    if (ElencoTeste && !ElencoTeste->contains(testa)) {
      if (!Database().Prenota(QStringLiteral("BolleCliTeste"), QStringLiteral("SCLA0011F_U"), testa)) {
        const QDate data = dateFromDayNumber(std::floor(FieldDay(q, QStringLiteral("DataDocumento"))));
        MostraMessaggio(QStringLiteral("Ddt ingresso: ") + TestoCampo(q, QStringLiteral("IdCausale")) +
                            QLatin1Char('-') + QString::number(InteroCampo(q, QStringLiteral("Numero"))) +
                            QStringLiteral(" del ") + data.toString(QStringLiteral("dd/MM/yyyy")) +
                            QStringLiteral(" in uso da altro utente"),
                        mtInformation, {mbOK});
        // The note stays out of ElencoTeste, so its next row tries the reservation again.
        continue;
      }
      ElencoTeste->append(testa);
    }
    TXField* f = q->FindField(QStringLiteral("QtaDaSpedire"));
    const long double daSpedire = f ? f->AsFloat() : 0;
    // The comparison is strict: a row that holds exactly the remainder is taken whole and gets
    // kind 2.
    const bool tutto = ConfrontaValori(decQta, resto, daSpedire) < 0;
    const long double presa = tutto ? resto : daSpedire;
    // Rounding after each subtraction keeps binary residue from building up over many rows.
    resto = ArrotondaValore(decQta, resto - presa);
    ElencoRigheDdtI << QString::number(InteroCampo(q, QStringLiteral("KBolleCliR"))) + QLatin1Char('#') +
                           Quantita(presa) + QLatin1Char('#') + QString::number(tutto ? 1 : 2);
  }
  q->Close();
  // What no row could cover is reported under key 0: 10 against rows of 4 and 3 leaves a last
  // entry with 3. The result is still true, so callers must look for this entry.
  if (ConfrontaValori(decQta, resto, 0) != 0)
    ElencoRigheDdtI << QStringLiteral("0#") + Quantita(resto) + QStringLiteral("#0");
  return true;
}

bool TDMISCla::CheckComponenteCliente(const QString& IdCliente, const QString& IdComponente,
                                      const QString& IdVarianteComp) {
  // Only the query's SQL text is used, run with parameters of its own; the component itself is
  // never opened here. COUNT gives a row even without matches, so the count decides.
  const auto r = FirstRow(Database(), XSQLCheckComponente->SQLText(),
                          {{QStringLiteral("IdCliente"), TextParam(IdCliente)},
                           {QStringLiteral("IdComponente"), TextParam(IdComponente)},
                           {QStringLiteral("IdVarianteComp"), TextParam(IdVarianteComp)}});
  return r && r->Int(QStringLiteral("Conta")) > 0;
}
