// The sales rules of invoicing orders: the order value a document's rows
// consume, the advances and allowances collected on orders and delivery
// notes, and the reversal of advance invoices on the final invoice.
#include "erp/accounting/DMI_BPra.h"
#include "erp/accounting/RunningTotals.h"
#include "erp/base/Amounts.h"
#include "erp/base/BusinessRecords.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SVen.h"
#include "erp/documents/DocumentHelpers.h"
#include "erp/documents/DocumentMessages.h"
#include "erp/documents/FulfilmentSupport.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

using namespace sqlrows;

namespace {

using evasione::Modifica;

using documenthelpers::Imposta;

// The order head of an order row's fulfilment (qTesteOrdini).
const char kSqlTesteOrdini[] =
    "SELECT T.IdCausale, C.FlScorporo, T.KLettera FROM OrdiniCliTeste T "
    "LEFT JOIN CausaliOrdCli C ON C.IdCausale = T.IdCausale WHERE T.KOrdiniCliT = :KOrdineT";
// Packaging-contribution rows of an order row, the self-assessed kind apart
// (XSQLLeggiRigheOrdiniCONAI).
const char kSqlRigheOrdiniConai[] =
    "SELECT SUM( R.ControvaloreNN ) AS Controvalore, SUM( R.ImportoNN ) AS Importo FROM CPConaiDatiDoc D "
    "INNER JOIN OrdiniCliRighe R ON R.KOrdiniCliR = D.KRigoCONAI "
    "WHERE D.FlTipoDocumento = 2 AND D.KRigoDoc = :KRigo AND R.TipoRigo <> :TRConaiSa";
// WEEE fee rows of an order row (XSQLLeggiRigheOrdiniRAEE).
const char kSqlRigheOrdiniRaee[] =
    "SELECT SUM( R.ControvaloreNN ) AS Controvalore, SUM( R.ImportoNN ) AS Importo FROM RAEDatiDoc D "
    "INNER JOIN OrdiniCliRighe R ON R.KOrdiniCliR = D.KRigoRAE WHERE D.FlTipoDocumento = 2 AND D.KRigoDoc = :KRigo";
// The collections of one order head / delivery-note head
// (XSQLLeggiAccontiOrdini, XSQLLeggiAccontiDdt).
const char kSqlAccontiOrdini[] =
    "SELECT Acconto, Abbuono, FlContab, FlNoContabAcconto, FlNoContabAbbuono FROM OrdiniCliTeste WHERE KOrdiniCliT = :KOrdineT";
const char kSqlAccontiDdt[] =
    "SELECT Acconto, Abbuono, FlContab, FlNoContabAcconto, FlNoContabAbbuono FROM BolleCliTeste WHERE KBolleCliT = :KBollaT";
// The delivery notes with collections whose rows an invoice invoices (QDdtCont).
const char kSqlDdtCont[] =
    "SELECT DISTINCT BT.KBolleCliT, BT.Acconto, BT.Abbuono, BT.FlContab, BT.FlNoContabAcconto, BT.FlNoContabAbbuono "
    "FROM BolleCliTeste BT INNER JOIN BolleCliRighe BR ON BR.KBolleCliT = BT.KBolleCliT "
    "INNER JOIN FattureCliRighe FR ON FR.KFattCliR = BR.KFatturaR "
    "WHERE FR.KFattCliT = :KFattCliT AND ( BT.Acconto <> 0 OR BT.Abbuono <> 0 ) ORDER BY BT.KBolleCliT";
// The advance links of an order row's order that apply to its VAT code
// (XSQLSelFattAnticipo).
const char kSqlSelFattAnticipo[] =
    "SELECT DISTINCT A.KAssOrdFat, FT.KFattCliT, FT.Anno, FT.Serie, FT.Numero, FR.IdIva, A.ImportoInc, A.ImportoFatt, "
    "A.ImportoInc - A.ImportoFatt AS ImportoValido, RO.KOrdiniCliR, RO.TipoRigo, RO.QuantitaOrd, RO.Prezzo, "
    "RO.Sconto1 AS Sconto1R, RO.Sconto2 AS Sconto2R, RO.Sconto3 AS Sconto3R, RO.Sconto4 AS Sconto4R, "
    "RO.Sconto5 AS Sconto5R, OT.ScontoPagamento, OT.Sconto1 AS Sconto1T, OT.Sconto2 AS Sconto2T, "
    "OT.Sconto3 AS Sconto3T, OT.Sconto4 AS Sconto4T, OT.Sconto5 AS Sconto5T, AI.FlOmaggio "
    "FROM OrdiniCliRighe RO INNER JOIN OrdiniCliTeste OT ON OT.KOrdiniCliT = RO.KOrdiniCliT "
    "INNER JOIN AssOrdFat A ON A.KOrdiniCliT = RO.KOrdiniCliT "
    "INNER JOIN FattureCliRighe FR ON FR.KFattCliR = A.KFattCliR "
    "INNER JOIN FattureCliTeste FT ON FT.KFattCliT = FR.KFattCliT "
    "LEFT JOIN AliquoteIVA AI ON AI.IdIva = RO.IdIva "
    "WHERE RO.KOrdiniCliR = :KOrdineR AND ( A.IdIva IS NULL OR A.IdIva = '' OR A.IdIva = RO.IdIva ) "
    "ORDER BY FT.KFattCliT, A.KAssOrdFat";
// Goods total, causal and advances of an order row's order (XSQLSpeseOrdineAnticipo).
const char kSqlSpeseOrdineAnticipo[] =
    "SELECT ( SELECT MAX( TT.Importo3 ) FROM OrdiniCliTot TT WHERE TT.KOrdiniCliT = RO.KOrdiniCliT "
    "AND TT.TipoRecord = 'TMF' AND TT.Progressivo = 11 ) AS TotMerce, C.FlScorporo, "
    "( SELECT SUM( A.ImportoInc ) FROM AssOrdFat A WHERE A.KOrdiniCliT = RO.KOrdiniCliT ) AS ImportoInc, "
    "( SELECT SUM( A.ImportoSpese ) FROM AssOrdFat A WHERE A.KOrdiniCliT = RO.KOrdiniCliT ) AS TotSpese "
    "FROM OrdiniCliRighe RO INNER JOIN OrdiniCliTeste OT ON OT.KOrdiniCliT = RO.KOrdiniCliT "
    "LEFT JOIN CausaliOrdCli C ON C.IdCausale = OT.IdCausale WHERE RO.KOrdiniCliR = :KOrdineR";
// The links of an order that carry expenses (XSQLLeggiAnticipiSpese).
const char kSqlLeggiAnticipiSpese[] =
    "SELECT KAssOrdFat, IdIva, ImportoSpese, FlFattSpese FROM AssOrdFat "
    "WHERE KOrdiniCliT = :KOrdineT AND ImportoSpese <> 0 ORDER BY KAssOrdFat";

// Throws instead of returning null, so callers can use the reference without a check. Inside the
// methods with a try block the exception becomes their normal error result.
TXZT4Config& Cfg() {
  if (!XZT4Config) throw XException(QStringLiteral("Configurazione della ditta non disponibile"));
  return *XZT4Config;
}

// A field the dataset lacks is skipped silently, so the same code can fill datasets that do not
// all carry the same columns.
void ImpostaNum(TDataSet* ds, const QString& name, long double value) {
  if (TXField* f = ds->FindField(name)) f->SetAsFloat(value);
}

// Decimals of the fnValoreIT format, used below to round countervalues. Amounts in the document's
// own currency are rounded with the caller's NumDec instead, and the two must not be mixed.
int DecLire() { return FormatiApplicazione().GetDecimali(fnValoreIT); }

// Shows in the caller's dataset what the database already holds: the change
// is not logged, so that saving the dataset writes nothing a second time.
template <class F>
void SenzaLog(TDataSet* ds, F&& f) {
  // The cast gives null for a dataset that is not a TXCustomClientDataSet. In that case f simply
  // runs and there is no log setting to save or restore.
  auto* cds = dynamic_cast<TXCustomClientDataSet*>(ds);
  // The previous setting is remembered rather than assumed to be on, so a dataset whose logging
  // was already off stays that way afterwards.
  const bool log = cds && cds->LogChanges();
  if (cds) cds->SetLogChanges(false);
  try {
    f();
  } catch (...) {
    // f edits and posts, which can throw. Without this restore a failed post would leave logging
    // off, and the user's later changes to the dataset would go unlogged.
    if (cds) cds->SetLogChanges(log);
    throw;
  }
  if (cds) cds->SetLogChanges(log);
}

// The charged amount of an advance link as stored, with what is left of it;
// the caller's values when the link is not stored.
struct StatoLegame {
  // Holds ImportoInc, the collected amount. StornoFattAnticipo takes fatturato from it to find
  // what may still be charged: 100 collected with 40 charged leaves 60.
  long double incassato = 0;
  long double fatturato = 0;
};
// Reads through the database the caller passes, which must be the one AddebitaLegame writes to.
// Otherwise the charges made earlier in the same run would be missing from the result.
StatoLegame LeggiLegame(TXDatabase& db, TDataSet* ds, int legame) {
  const QList<SqlRow> r =
      AllRowsTyped(db, QStringLiteral("SELECT ImportoInc, ImportoFatt FROM AssOrdFat WHERE KAssOrdFat = :KAssOrdFat"),
                   {{QStringLiteral("KAssOrdFat"), legame}});
  if (r.isEmpty())
    return {NumeroCampo(ds, QStringLiteral("ImportoInc")), NumeroCampo(ds, QStringLiteral("ImportoFatt"))};
  return {r.first().Amount(QStringLiteral("ImportoInc")), r.first().Amount(QStringLiteral("ImportoFatt"))};
}

// Charges an amount to the advance link the caller's dataset is positioned
// on: one statement adds it to the stored amount (two sessions charging one
// link both count), and the dataset shows the stored result. With `spese`
// the link's expense part is marked charged as well.
void AddebitaLegame(TXDatabase& db, TDataSet* ds, int legame, long double importo, bool spese) {
  // The addition is written in SQL and not computed here from a value read before, because a
  // charge made by another session between the read and the write would then be overwritten.
  const QString sets = spese ? QStringLiteral("FlFattSpese = 1, ImportoFatt = ImportoFatt + :Importo")
                             : QStringLiteral("ImportoFatt = ImportoFatt + :Importo");
  // The statement returns the changed row, so the new total arrives together with the update. With
  // 100 stored and 40 charged, the row comes back with ImportoFatt 140.
  const QList<SqlRow> r =
      AllRowsTyped(db,
                   db.Dialect().UpdateRestituisciRighe(QStringLiteral("AssOrdFat"), sets,
                                                       QStringLiteral("KAssOrdFat = :KAssOrdFat")),
                   {{QStringLiteral("Importo"), DecimalText(importo)}, {QStringLiteral("KAssOrdFat"), legame}});
  // No returned row means that no link has this key. The exception leaves before the dataset is
  // touched, so it never shows a charge that was not stored.
  if (r.isEmpty())
    throw XException(QStringLiteral("Collegamento %1 tra ordine e fattura di anticipo non trovato").arg(legame));
  const long double fatturato = r.first().Amount(QStringLiteral("ImportoFatt"));
  // The caller must already have located the link in ds, because the edit goes to the current row.
  // The value shown is the total returned by the database, which may include charges of other
  // sessions, not the old dataset value plus importo.
  SenzaLog(ds, [&] {
    Modifica(ds);
    if (spese) ds->FieldByName(QStringLiteral("FlFattSpese"))->SetAsInteger(1);
    ds->FieldByName(QStringLiteral("ImportoFatt"))->SetAsFloat(fatturato);
    ds->Post();
  });
}

// Adds a final invoice's charge to its per-invoice detail of a link in one
// statement (the pair inserted when new); the caller's dataset shows the
// stored amount.
void AddebitaDettaglio(TXDatabase& db, TDataSet* ds, int legame, int fattura, long double importo) {
  runningtotals::TSommaRiga(QStringLiteral("AssOrdFatD"))
      .Chiave(QStringLiteral("KAssOrdFat"), legame)
      .Chiave(QStringLiteral("KFattCliT"), fattura)
      .Somma(QStringLiteral("ImportoFatt"), importo)
      .Aggiungi(db);
  // The sum is read back because the statement above may have added to an amount already there. If
  // 30 was stored for the pair and 20 is added, the dataset must show 50.
  const QList<SqlRow> r = AllRowsTyped(
      db,
      QStringLiteral("SELECT ImportoFatt FROM AssOrdFatD WHERE KAssOrdFat = :KAssOrdFat AND KFattCliT = :KFattCliT"),
      {{QStringLiteral("KAssOrdFat"), legame}, {QStringLiteral("KFattCliT"), fattura}});
  const long double fatturato = r.isEmpty() ? importo : r.first().Amount(QStringLiteral("ImportoFatt"));
  SenzaLog(ds, [&] {
    // Link and final invoice together identify a detail row. An existing row is edited and a new
    // one gets both keys first, so the dataset keeps one row for each pair.
    if (ds->Locate(QStringLiteral("KAssOrdFat;KFattCliT"), QVariantList{legame, fattura})) {
      Modifica(ds);
    } else {
      ds->Append();
      ds->FieldByName(QStringLiteral("KAssOrdFat"))->SetAsInteger(legame);
      ds->FieldByName(QStringLiteral("KFattCliT"))->SetAsInteger(fattura);
    }
    ds->FieldByName(QStringLiteral("ImportoFatt"))->SetAsFloat(fatturato);
    ds->Post();
  });
}

// The value of document row r against its order row o, in countervalue.
long double ValoreRigoOrdine(TDataSet* r, TDataSet* o, int TipoEvasione, const SqlRow& testa) {
  // TipoEvasione selects the measure of what is consumed: zero compares quantities, any other
  // value compares the document row's price with the order row's amount. Both ways take a share of
  // the order row's countervalue, and VAT is added at the end where it applies.
  const int dec = DecLire();
  const long double cvOrd = NumeroCampo(o, QStringLiteral("ControValoreNN"));
  long double v = 0;
  if (TipoEvasione != 0) {
    const long double importo = NumeroCampo(o, QStringLiteral("ImportoNN"));
    const long double prezzo = NumeroCampo(r, QStringLiteral("Prezzo"));
    // A price below the ordered amount consumes a proportional share: price 50 on an amount of 200
    // with countervalue 180 gives 45. A price that reaches the amount consumes the whole
    // countervalue and no more. The test for zero guards the division when the price is negative.
    if (importo > prezzo)
      v = importo != 0 ? ArrotondaValore(dec, prezzo / importo * cvOrd) : 0;
    else
      v = cvOrd;
  } else {
    const long double q = NumeroCampo(r, QStringLiteral("Quantita")) + NumeroCampo(r, QStringLiteral("QuantitaSaldo"));
    const long double qOrd = NumeroCampo(o, QStringLiteral("QuantitaOrd"));
    // The cancelled quantity lowers the threshold for complete fulfilment but not the divisor of
    // the share. With 10 ordered and 2 cancelled, a quantity of 8 consumes the full countervalue,
    // while 5 consumes 5/10 of it.
    if (q >= qOrd - NumeroCampo(o, QStringLiteral("QuantitaAnn")))
      v = cvOrd;
    else
      v = qOrd != 0 ? ArrotondaValore(dec, q / qOrd * cvOrd) : 0;
  }
  // VAT is added only where the order's causal has FlScorporo at zero. At a rate of 22 a value of
  // 100 becomes 122.
  if (testa.Int(QStringLiteral("FlScorporo")) == 0) {
    TXlkTable* aliquote = DMIBase ? DMIBase->lkAliquoteIva : nullptr;
    const QString iva = TestoCampo(o, QStringLiteral("IdIva"));
    // Without the lookup table, without a VAT code or with a code that is not found, the value
    // stays as it is and no error is raised. Locate also moves the shared lookup table to the
    // code's row.
    if (aliquote && !iva.isEmpty() && aliquote->Locate(QStringLiteral("IdIva"), iva)) {
      const long double aliquota = aliquote->FieldByName(QStringLiteral("Aliquota"))->AsFloat();
      if (ConfrontaValori(6, aliquota, 0) != 0) {
        long double imposta = 0;
        CalcolaPercentuale(imposta, dec, v, aliquota);
        v += imposta;
      }
    }
  }
  return v;
}

// The order row the document row fulfils, located in DsOrdR, and its head.
SqlRow OrdineDelRigo(TXDatabase& db, TDataSet* DsOrdR, int rigo) {
  // The move of DsOrdR is part of the result: callers go on to read the order row from its current
  // position. They must therefore not move the dataset between this call and ValoreRigoOrdine.
  if (!DsOrdR->Locate(QStringLiteral("KOrdiniCliR"), rigo))
    throw XException(QStringLiteral("Rigo ordine con rif. interno ") + QString::number(rigo) +
                     QStringLiteral(" non trovato."));
  // The head is read from the database through the key on the row just located. If there is no
  // such head the function returns an empty SqlRow, while a missing order row is an error.
  const auto testa = FirstRow(db, QString::fromLatin1(kSqlTesteOrdini),
                              {{QStringLiteral("KOrdineT"), InteroCampo(DsOrdR, QStringLiteral("KOrdiniCliT"))}});
  return testa ? *testa : SqlRow();
}

// FlContab settles the advance and the allowance together, whereas the named flag settles just one
// of them. Callers pass FlNoContabAcconto or FlNoContabAbbuono to match the amount they are about
// to add.
bool Saldato(const SqlRow& r, const char* flag) {
  return r.Int(QStringLiteral("FlContab")) == 1 || r.Int(QString::fromLatin1(flag)) == 1;
}

// Fixed-width key of the advances list: ten digits sort as numbers do.
QString Chiave(int k) { return QStringLiteral("%1").arg(k, 10, 10, QLatin1Char('0')); }
// The amount of an entry, written and read the same way in every locale.
QString TestoImporto(long double v) { return QString::number(double(ArrotondaValore(6, v)), 'f', 6); }

// One entry of the advances list in parsed form: final invoice, advance invoice, link, VAT code
// and amount. StornoFattAnticipo and AggiungiAnticipiSpese write the entries as text, and
// GeneraStornoAnticipi reads them back.
struct VoceAnticipo {
  int fattura = 0, anticipo = 0, legame = 0;
  QString iva;
  long double importo = 0;
};

// Must read the parts in the order in which Voce writes them. A missing or unreadable number
// becomes 0 and a missing VAT code becomes empty, so a malformed entry does not throw here.
VoceAnticipo LeggiVoce(const QString& testo) {
  const QStringList parti = testo.split(QLatin1Char('#'));
  auto parte = [&](int i) { return i < parti.size() ? parti.at(i) : QString(); };
  auto intero = [&](int i) {
    bool ok = false;
    const int n = parte(i).trimmed().toInt(&ok);
    return ok ? n : 0;
  };
  VoceAnticipo v;
  v.fattura = intero(0);
  v.anticipo = intero(1);
  v.iva = parte(2);
  v.legame = intero(3);
  bool ok = false;
  // The C locale matches the decimal point written by TestoImporto. The user's locale could expect
  // a comma and reject the text, which would turn the amount into 0.
  const double importo = QLocale::c().toDouble(parte(4).trimmed(), &ok);
  v.importo = ok ? importo : 0;
  return v;
}

// Example: invoice 12, advance 7, VAT code 22, link 3 and amount 150 give
// 0000000012#0000000007#22#0000000003#150.000000. The order of the parts matters, since sorting
// the texts brings together the entries of one final invoice, then of one advance invoice, then of
// one VAT code. GeneraStornoAnticipi builds its groups on that.
QString Voce(int fattura, int anticipo, const QString& iva, int legame, long double importo) {
  return QStringLiteral("%1#%2#%3#%4#%5")
      .arg(Chiave(fattura), Chiave(anticipo), iva, Chiave(legame), TestoImporto(importo));
}

}  // namespace

// ---------------------------------------------------------------------------
// Order values of fulfilling documents

bool TDMISVen::CalcolaTotaleValoreOrdini(TDataSet* DsDocR, TDataSet* DsOrdR, int TipoEvasione, long double& Valore) {
  // Adds up ValoreRigoOrdine over the document rows that point to an order row. On success Valore
  // holds the total and the result is true; on failure Valore is -1, the message is shown and the
  // result is false.
  Valore = 0;
  try {
    if (!DsDocR || !DsOrdR) throw XException(QStringLiteral("Righe documento o righe ordine non assegnate"));
    if (!DsDocR->Active()) DsDocR->Open();
    if (!DsOrdR->Active()) DsOrdR->Open();
    // The sum is kept in a local variable and handed over only after the last row, so a failure
    // halfway does not leave a partial total in Valore.
    long double totale = 0;
    // The loop moves the cursors of both datasets and does not put them back. A caller that relies
    // on its current row must locate it again afterwards.
    for (DsDocR->First(); !DsDocR->Eof(); DsDocR->Next()) {
      const int rigo = InteroCampo(DsDocR, QStringLiteral("KOrdineR"));
      // Rows without an order reference consume nothing. The reversal rows built by
      // ImpostaRigoStorno fall here too, since they are written with KOrdineR 0.
      if (rigo <= 0) continue;
      const SqlRow testa = OrdineDelRigo(Database(), DsOrdR, rigo);
      totale += ValoreRigoOrdine(DsDocR, DsOrdR, TipoEvasione, testa);
    }
    Valore = totale;
    return true;
  } catch (const std::exception& e) {
    Valore = -1;
    MostraMessaggio(MessaggioDi(e), mtInformation, {mbOK});
    return false;
  }
}

long double TDMISVen::CalcolaTotaleValoreOrdiniIntento(int KLettera, TDataSet* DsDocR, TDataSet* DsOrdR,
                                                       int TipoEvasione) {
  try {
    if (!DsDocR || !DsOrdR) throw XException(QStringLiteral("Righe documento o righe ordine non assegnate"));
    if (!DMIBbas) throw XException(QStringLiteral("Modulo delle regole di base non disponibile"));
    TXDatabase& db = Database();
    const int dec = DecLire();
    // The query on contribution rows needs this row type to leave out the self-assessed ones.
    const int trConaiSA = Cfg().GetSCON01()->TipoRigoConaiSA();
    long double totale = 0;
    // Heads whose expenses are already in the total. With two document rows from one order that
    // has expenses of 30, the total takes 30 and not 60.
    QSet<int> testeContate;
    if (!DsOrdR->Active()) DsOrdR->Open();
    // Read again what the rows hold; rows kept only in memory stay as they are.
    RiapriDataSet(DsDocR);
    for (DsDocR->First(); !DsDocR->Eof(); DsDocR->Next()) {
      const int rigo = InteroCampo(DsDocR, QStringLiteral("KOrdineR"));
      if (rigo < 1) continue;
      const SqlRow testa = OrdineDelRigo(db, DsOrdR, rigo);
      const int lettera = testa.Int(QStringLiteral("KLettera"));
      // An order without a letter is skipped even when the caller passes 0 as KLettera, so zero
      // cannot be used to ask for orders that have none.
      if (lettera == 0 || lettera != KLettera) continue;
      TXlkTable* aliquote = DMIBase ? DMIBase->lkAliquoteIva : nullptr;
      const QString iva = TestoCampo(DsOrdR, QStringLiteral("IdIva"));
      // A row counts only if its VAT code can be found and has a non-zero FlTipoEsportazione,
      // tested on the next line. A code that is missing or unknown excludes the row without an
      // error.
      if (!aliquote || iva.isEmpty() || !aliquote->Locate(QStringLiteral("IdIva"), iva)) continue;
      if (InteroCampo(aliquote, QStringLiteral("FlTipoEsportazione")) == 0) continue;

      const int kTesta = InteroCampo(DsOrdR, QStringLiteral("KOrdiniCliT"));
      // The expenses are added after the filters above, so an order whose rows are all excluded
      // adds no expenses either.
      if (!testeContate.contains(kTesta)) {
        totale += DMIBbas->LeggiSpeseOrdiniIntento(kTesta);
        testeContate.insert(kTesta);
      }
      const int kRigoOrd = InteroCampo(DsOrdR, QStringLiteral("KOrdiniCliR"));
      const long double cvOrd = NumeroCampo(DsOrdR, QStringLiteral("ControValoreNN"));
      const long double cvDoc = NumeroCampo(DsDocR, QStringLiteral("ControValoreNN"));
      // The order row's fees are taken in proportion to the countervalue the document row carries:
      // fees of 12 with 50 out of 200 give 3. An order row with zero countervalue takes no fees,
      // as the share would divide by zero.
      if (cvOrd != 0) {
        const auto conai = FirstRow(db, QString::fromLatin1(kSqlRigheOrdiniConai),
                                    {{QStringLiteral("KRigo"), kRigoOrd}, {QStringLiteral("TRConaiSa"), trConaiSA}});
        const auto raee = FirstRow(db, QString::fromLatin1(kSqlRigheOrdiniRaee), {{QStringLiteral("KRigo"), kRigoOrd}});
        // Each of the two sums is rounded before it is added, so the total can differ slightly
        // from rounding them together.
        for (const auto& somma : {conai, raee})
          if (somma) totale += ArrotondaValore(dec, somma->Amount(QStringLiteral("Controvalore")) * cvDoc / cvOrd);
      }
      totale += ValoreRigoOrdine(DsDocR, DsOrdR, TipoEvasione, testa);
    }
    return totale;
  } catch (const std::exception& e) {
    MostraMessaggio(MessaggioDi(e), mtInformation, {mbOK});
    // Zero is returned both after an error, once its message has been shown, and when no row
    // matched the letter.
    return 0;
  }
}

// ---------------------------------------------------------------------------
// Advances collected on orders and delivery notes

void TDMISVen::CalcolaTotaleIncassiORD(int FlTipoDoc, int KTestaDoc, const QString& NomeTabTmpRighe, int FLTipoOp,
                                       long double& Acconto, long double& Abbuono) {
  // The orders come from one of two places: the rows listed in a temporary table when its name is
  // given, otherwise the heads linked to the document KTestaDoc. Either way each order is then
  // read once, and its advance and allowance are judged separately.
  Acconto = 0;
  Abbuono = 0;
  TXDatabase& db = Database();
  // Picks orders with at least one of the flags set. It is wider than the final test, since an
  // order found through the allowance flag alone must not add its advance.
  const QString saldati = QStringLiteral("( OT.FlContab = 1 OR OT.FlNoContabAcconto = 1 OR OT.FlNoContabAbbuono = 1 )");
  QList<SqlRow> teste;
  if (!NomeTabTmpRighe.isEmpty()) {
    // The name comes from the caller: only a plain identifier reaches the text.
    static const QRegularExpression identificatore(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identificatore.match(NomeTabTmpRighe).hasMatch())
      throw XException(QStringLiteral("Nome della tabella temporanea delle righe non valido: <") + NomeTabTmpRighe +
                       QStringLiteral(">"));
    if (!DMIBbas) throw XException(QStringLiteral("Modulo delle regole di base non disponibile"));
    QStringList chiavi;
    // The temporary table is read through DatabaseLocale and the orders through Database(), so the
    // row keys are collected first and then written into the second query. They pass through Int,
    // so only digits and a sign reach the text.
    for (const SqlRow& r :
         AllRows(DMIBbas->DatabaseLocale(), QStringLiteral("SELECT KOrdineRifR FROM ") + NomeTabTmpRighe +
                                                QStringLiteral(" WHERE Stato <> 3 AND KOrdineRifR <> 0")))
      chiavi << QString::number(r.Int(QStringLiteral("KOrdineRifR")));
    // Standard SQL does not accept an empty IN list. The placeholder keeps the statement valid
    // when the temporary table has no usable row.
    if (chiavi.isEmpty()) chiavi << QStringLiteral("-1");
    QString sql = QStringLiteral(
        "SELECT OT.KOrdiniCliT FROM OrdiniCliRighe RO INNER JOIN OrdiniCliTeste OT ON "
        "( OT.KOrdiniCliT = RO.KOrdiniCliT ) WHERE ");
    // With FLTipoOp 0 only orders whose head is not yet linked to a delivery note or an invoice
    // are considered. Other values drop this condition.
    if (FLTipoOp == 0) sql += QStringLiteral("( OT.KBolleCliT = 0 AND OT.KFattCliT = 0 ) AND ");
    // The grouping returns an order once even when several of its rows are listed; otherwise its
    // advance would be added once for each row.
    sql += saldati + QStringLiteral(" AND RO.KOrdiniCliR IN ( ") + chiavi.join(QStringLiteral(", ")) +
           QStringLiteral(" ) GROUP BY OT.KOrdiniCliT");
    teste = AllRows(db, sql);
  } else {
    // FlTipoDoc 0 means that KTestaDoc is a delivery note, any other value an invoice. The column
    // name is one of two constants, and the key itself is passed as a parameter.
    const QString campo = FlTipoDoc == 0 ? QStringLiteral("KBolleCliT") : QStringLiteral("KFattCliT");
    teste = AllRows(db,
                    QStringLiteral("SELECT OT.KOrdiniCliT FROM OrdiniCliTeste OT WHERE OT.") + campo +
                        QStringLiteral(" = :KTesta AND ") + saldati + QStringLiteral(" GROUP BY OT.KOrdiniCliT"),
                    {{QStringLiteral("KTesta"), KTestaDoc}});
  }
  for (const SqlRow& t : teste) {
    const auto o = FirstRow(db, QString::fromLatin1(kSqlAccontiOrdini),
                            {{QStringLiteral("KOrdineT"), t.Int(QStringLiteral("KOrdiniCliT"))}});
    if (!o) continue;
    // An order with advance 100 and allowance 5, FlContab 0 and only FlNoContabAcconto set adds
    // 100 to Acconto and nothing to Abbuono.
    if (Saldato(*o, "FlNoContabAcconto")) Acconto += o->Amount(QStringLiteral("Acconto"));
    if (Saldato(*o, "FlNoContabAbbuono")) Abbuono += o->Amount(QStringLiteral("Abbuono"));
  }
}

void TDMISVen::CalcolaTotaleIncassiDDT(int KFattura, const QStringList* ElencoDdtT, long double& Acconto,
                                       long double& Abbuono, long double& AccontoORD, long double& AbbuonoORD) {
  // With a list of delivery-note keys only Acconto and Abbuono are filled and the two ORD totals
  // stay at zero. Without a list the notes are found from the invoice, and the part that comes
  // from orders is reported apart.
  Acconto = Abbuono = AccontoORD = AbbuonoORD = 0;
  TXDatabase& db = Database();
  // What the delivery note's orders give, its own amounts where it settles them itself.
  auto dagliOrdini = [&](int kBolla, const SqlRow& ddt, long double& a, long double& b) {
    // The empty table name selects the branch that works by document head, and type 0 makes it
    // search by delivery note. FLTipoOp has no effect in that branch.
    CalcolaTotaleIncassiORD(0, kBolla, QString(), -1, a, b);
    if (ddt.Int(QStringLiteral("FlNoContabAcconto")) == 1) a = ddt.Amount(QStringLiteral("Acconto"));
    if (ddt.Int(QStringLiteral("FlNoContabAbbuono")) == 1) b = ddt.Amount(QStringLiteral("Abbuono"));
  };
  if (ElencoDdtT) {
    for (const QString& testo : *ElencoDdtT) {
      bool ok = false;
      int kBolla = testo.trimmed().toInt(&ok);
      // Text that is not a number becomes -1. A key for which no delivery note is found is skipped
      // below without an error.
      if (!ok) kBolla = -1;
      const auto ddt = FirstRow(db, QString::fromLatin1(kSqlAccontiDdt), {{QStringLiteral("KBollaT"), kBolla}});
      if (!ddt) continue;
      // With FlContab set, the note's own amounts count. Otherwise its orders are consulted, but
      // only if the note carries an advance or an allowance at all, compared at six decimals.
      if (ddt->Int(QStringLiteral("FlContab")) != 0) {
        if (Saldato(*ddt, "FlNoContabAcconto")) Acconto += ddt->Amount(QStringLiteral("Acconto"));
        if (Saldato(*ddt, "FlNoContabAbbuono")) Abbuono += ddt->Amount(QStringLiteral("Abbuono"));
      } else if (ConfrontaValori(6, ddt->Amount(QStringLiteral("Acconto")), 0) != 0 ||
                 ConfrontaValori(6, ddt->Amount(QStringLiteral("Abbuono")), 0) != 0) {
        long double a = 0, b = 0;
        dagliOrdini(kBolla, *ddt, a, b);
        Acconto += a;
        Abbuono += b;
      }
    }
    return;
  }
  for (const SqlRow& ddt : AllRows(db, QString::fromLatin1(kSqlDdtCont), {{QStringLiteral("KFattCliT"), KFattura}})) {
    long double a = 0, b = 0;
    dagliOrdini(ddt.Int(QStringLiteral("KBolleCliT")), ddt, a, b);
    if (Saldato(ddt, "FlNoContabAcconto")) {
      // The note's amount is split so that the order part is not counted twice. With FlContab 1
      // and FlNoContabAcconto 0, a note of 100 whose orders give 30 adds 70 to Acconto and 30 to
      // AccontoORD.
      Acconto += ddt.Amount(QStringLiteral("Acconto")) - a;
      AccontoORD += a;
    } else {
      // A note whose advance is not settled contributes only what its orders give, and that goes
      // to Acconto rather than to AccontoORD.
      Acconto += a;
    }
    if (Saldato(ddt, "FlNoContabAbbuono")) {
      Abbuono += ddt.Amount(QStringLiteral("Abbuono")) - b;
      AbbuonoORD += b;
    } else {
      Abbuono += b;
    }
  }
}

// ---------------------------------------------------------------------------
// Advance invoices and their reversal

void TDMISVen::AggiungiAnticipiSpese(TDataSet* ADsAssOrdFat, int AKFatturaVen, int AKFatturaAnt, int ANumDecimali,
                                     QStringList& AListaAnticipi) {
  // Read before the loop, because the Locate calls below move the caller's dataset away from the
  // link it was positioned on.
  const int ordine = InteroCampo(ADsAssOrdFat, QStringLiteral("KOrdiniCliT"));
  for (const SqlRow& l :
       AllRows(Database(), QString::fromLatin1(kSqlLeggiAnticipiSpese), {{QStringLiteral("KOrdineT"), ordine}})) {
    const int legame = l.Int(QStringLiteral("KAssOrdFat"));
    // Only links present in the caller's dataset can be charged, since AddebitaLegame edits the
    // current row.
    if (!ADsAssOrdFat->Locate(QStringLiteral("KAssOrdFat"), legame)) continue;
    // Charged in this run (the caller's row differs from the stored one) or
    // by an earlier invoice: an expense part is given back once.
    if (InteroCampo(ADsAssOrdFat, QStringLiteral("FlFattSpese")) != l.Int(QStringLiteral("FlFattSpese")) ||
        InteroCampo(ADsAssOrdFat, QStringLiteral("FlFattSpese")) != 0)
      continue;
    const long double spese = l.Amount(QStringLiteral("ImportoSpese"));
    const QString voce = Voce(AKFatturaVen, AKFatturaAnt, l.Text(QStringLiteral("IdIva")), legame, spese);
    // Entries are compared as whole texts, so the same link, invoices, VAT code and amount are not
    // listed twice.
    if (AListaAnticipi.contains(voce)) continue;
    AListaAnticipi << voce;
    // The charge goes to the database behind the caller's dataset and is rounded to ANumDecimali.
    // The last argument also sets FlFattSpese, which makes the test above skip this link on the
    // next call.
    AddebitaLegame(*runningtotals::TabellaDi(ADsAssOrdFat, QStringLiteral("AssOrdFat"), Database()).db, ADsAssOrdFat,
                   legame, ArrotondaValore(ANumDecimali, spese), true);
  }
}

// Works out the value of the order row for Quantita, then uses it up against the order's advance
// links one after another. Each charge is stored at once and noted in ListaAnticipi, from which
// GeneraStornoAnticipi later builds the invoice rows. The result is true also when there is
// nothing to reverse, and false on an error, without a message.
bool TDMISVen::StornoFattAnticipo(TDataSet* tTestaFat, TDataSet* TAssOrdFat, int KRigoOrd, int NumDec,
                                  long double Quantita, QStringList& ListaAnticipi) {
  try {
    TXDatabase& db = Database();
    const QList<SqlRow> legami =
        AllRows(db, QString::fromLatin1(kSqlSelFattAnticipo), {{QStringLiteral("KOrdineR"), KRigoOrd}});
    if (legami.isEmpty()) return true;
    // The query repeats the same order row for each link, so price, quantity and discounts can be
    // taken from the first result.
    const SqlRow& primo = legami.first();
    const TTipoRigoDoc* tipo = TrovaTipoRigoDoc(2, QString(), primo.Int(QStringLiteral("TipoRigo")));
    // Row types that are unknown or excluded from the document value have nothing to set against
    // an advance.
    if (!tipo || tipo->FlEsclusioneValore) return true;

    TXZT4Config& cfg = Cfg();
    // FlTipoSconti serves as the sign of the percentages. With -1 a discount of 10 turns 200 into
    // 180; with 1 it would turn it into 220.
    const long double segno = cfg.GetBBAS01()->FlTipoSconti();
    long double v = Quantita * primo.Amount(QStringLiteral("Prezzo"));
    // Each percentage applies to what the previous ones left. With the sign at -1, 200 with
    // discounts of 10 and 5 becomes 180 and then 171. Rounding waits until the last one.
    auto sconta = [&](long double s) { v = v + v * segno * s / 100; };
    // The query supplies five discounts for the row and five for the head, so the configured
    // counts are held between 0 and 5 before they are used to build field names.
    const int nRigo = std::clamp(int(cfg.GetBBAS01()->FlNumScontiR()), 0, 5);
    const int nTesta = std::clamp(int(cfg.GetBBAS01()->FlNumScontiT()), 0, 5);
    for (int i = 1; i <= nRigo; ++i) sconta(primo.Amount(QStringLiteral("Sconto%1R").arg(i)));
    for (int i = 1; i <= nTesta; ++i) sconta(primo.Amount(QStringLiteral("Sconto%1T").arg(i)));
    sconta(primo.Amount(QStringLiteral("ScontoPagamento")));
    v = ArrotondaValore(NumDec, v);

    const long double qOrd = primo.Amount(QStringLiteral("QuantitaOrd"));
    const int decQ = FormatiApplicazione().GetDecimali(fnQuantita);
    // Share of the order row's fees that goes with this quantity: 4 out of 10 gives 0.4. It stops
    // at 1 when the quantity reaches or exceeds the ordered one, so fees are not reversed beyond
    // their full amount. An ordered quantity of zero with a positive Quantita also gives 1,
    // without a division.
    const long double quota = ConfrontaValori(decQ, qOrd, Quantita) <= 0 ? 1 : Quantita / qOrd;
    // The fee rows belong to the order row's value, so they raise what can be set against the
    // advance. The Importo sum is used here, while the countervalue methods above use
    // Controvalore.
    if (cfg.GetBBAS08()->FlGesRaeSORC()) {
      if (const auto raee =
              FirstRow(db, QString::fromLatin1(kSqlRigheOrdiniRaee), {{QStringLiteral("KRigo"), KRigoOrd}}))
        v += ArrotondaValore(NumDec, raee->Amount(QStringLiteral("Importo")) * quota);
    }
    if (cfg.GetSCON01()->FlGesConaiSORC()) {
      if (const auto conai = FirstRow(
              db, QString::fromLatin1(kSqlRigheOrdiniConai),
              {{QStringLiteral("KRigo"), KRigoOrd}, {QStringLiteral("TRConaiSa"), cfg.GetSCON01()->TipoRigoConaiSA()}}))
        v += ArrotondaValore(NumDec, conai->Amount(QStringLiteral("Importo")) * quota);
    }

    const int fattura = InteroCampo(tTestaFat, QStringLiteral("KFattCliT"));
    TXDatabase& dbLegami = *runningtotals::TabellaDi(TAssOrdFat, QStringLiteral("AssOrdFat"), db).db;
    // Links are taken in order of advance invoice and then link key, and v carries what is still
    // uncovered. A value of 120 against residuals of 100 and 50 takes 100 from the first link and
    // 20 from the second.
    for (const SqlRow& l : legami) {
      const int legame = l.Int(QStringLiteral("KAssOrdFat"));
      if (!TAssOrdFat->Locate(QStringLiteral("KAssOrdFat"), legame)) continue;
      // What is left of the link as stored: the charges of this run and of
      // other sessions included.
      const StatoLegame stato = LeggiLegame(dbLegami, TAssOrdFat, legame);
      const long double residuo = ArrotondaValore(NumDec, stato.incassato - stato.fatturato);
      if (ConfrontaValori(NumDec, residuo, 0) == 0) continue;
      bool speseDovute = false;
      // This amount comes from the list read before the loop, so it does not contain the charges
      // of this call. Expenses are considered only for a link that had not been charged when the
      // call began.
      if (ConfrontaValori(NumDec, l.Amount(QStringLiteral("ImportoFatt")), 0) == 0) {
        if (const auto spese =
                FirstRow(db, QString::fromLatin1(kSqlSpeseOrdineAnticipo), {{QStringLiteral("KOrdineR"), KRigoOrd}}))
          speseDovute = ConfrontaValori(NumDec, spese->Amount(QStringLiteral("ImportoInc")),
                                        spese->Amount(QStringLiteral("TotMerce"))) > 0 &&
                        spese->Amount(QStringLiteral("TotSpese")) > 0;
      }
      const int anticipo = l.Int(QStringLiteral("KFattCliT"));
      // Once v is used up the loop still goes on, because a later link may have expenses to give
      // back.
      if (v > 0) {
        // The charge is the smaller of the uncovered value and the residual, so the link is not
        // charged beyond what was collected.
        const long double c = v < residuo ? v : residuo;
        v -= c;
        ListaAnticipi << Voce(fattura, anticipo, l.Text(QStringLiteral("IdIva")), legame, ArrotondaValore(NumDec, c));
        AddebitaLegame(dbLegami, TAssOrdFat, legame, ArrotondaValore(NumDec, c), false);
      }
      // This call moves TAssOrdFat and may charge other links of the order. The loop copes with
      // both, since each round locates its link again and reads the stored residual afresh.
      if (speseDovute) AggiungiAnticipiSpese(TAssOrdFat, fattura, anticipo, NumDec, ListaAnticipi);
    }
    return true;
  } catch (const std::exception&) {
    // Only a pending edit or insert is dropped, so the caller gets the dataset back out of edit
    // mode. Charges already stored by AddebitaLegame are not reversed by this.
    if (TAssOrdFat && (TAssOrdFat->State() == dsEdit || TAssOrdFat->State() == dsInsert)) TAssOrdFat->Cancel();
    return false;
  }
}

// Turns the list of charges into negative invoice rows, one for each final invoice, advance
// invoice and VAT code. It walks the sorted list, adds up the amounts and writes a row whenever
// one of these three changes. A negative FlDefinitivo works on the current head, other values
// locate it, and 0 also stores the per-invoice detail.
bool TDMISVen::GeneraStornoAnticipi(int FlDefinitivo, TDataSet* tTestaFat, TDataSet* tRigheFat, TDataSet* TAssOrdFatD,
                                    QStringList ListaAnticipi, int NumDec, TProvvInfo& ProvvInfo,
                                    const TXGetMaxNumOrdine& GetMaxNumOrdine, QString& ErrMsg) {
  if (!GetMaxNumOrdine) {
    ErrMsg = QStringLiteral("Errore nel passaggio dei parametri: funzione GetMaxNumOrdine non assegnata");
    return false;
  }
  ErrMsg.clear();
  if (ListaAnticipi.isEmpty()) return true;
  try {
    const int decLire = DecLire();
    // The list was passed by value, so sorting it leaves the caller's order unchanged. Without the
    // sort, entries of one group could lie apart and give several rows.
    ListaAnticipi.sort();
    long double totale = 0;
    QStringList note;
    int fatturaPrec = -1, legamePrec = -1;
    QString gruppoPrec, ivaPrec;

    auto aggiungiRigo = [&](const QString& iva) {
      // The callback is asked again for each row, so a row just posted can be taken into account.
      // The new row goes 1024 above the number it returns.
      const int numOrdine = GetMaxNumOrdine() + 1024;
      tRigheFat->Append();
      try {
        ImpostaRigoStorno(FlDefinitivo, tTestaFat, tRigheFat, iva, totale, note, NumDec, numOrdine, ProvvInfo);
        tRigheFat->Post();
      } catch (...) {
        // The caller finds no half-built row.
        if (tRigheFat->State() == dsInsert || tRigheFat->State() == dsEdit) tRigheFat->Cancel();
        throw;
      }
    };
    auto chiudiGruppo = [&]() {
      // A group that adds up to zero gives no row. With FlDefinitivo at zero or above, the head of
      // the closing group must also be located first, as ImpostaRigoStorno copies its customer,
      // currency and agents from it.
      if (ConfrontaValori(decLire, totale, 0) != 0 &&
          (FlDefinitivo < 0 || tTestaFat->Locate(QStringLiteral("KFattCliT"), fatturaPrec)))
        aggiungiRigo(ivaPrec);
      totale = 0;
      note.clear();
    };

    for (const QString& testo : ListaAnticipi) {
      const VoceAnticipo voce = LeggiVoce(testo);
      // With entries of 100 and 20 for one advance invoice under one VAT code and 50 under
      // another, two rows result: one for 120 and one for 50.
      const QString gruppo = Chiave(voce.anticipo) + voce.iva;
      // The group is closed before the new entry is added, while fatturaPrec and ivaPrec still
      // describe the old one. The starting values keep the first entry from closing an empty
      // group.
      if ((fatturaPrec != -1 && voce.fattura != fatturaPrec) || (!gruppoPrec.isEmpty() && gruppo != gruppoPrec))
        chiudiGruppo();
      if (voce.legame != legamePrec && lkFattureCliTeste->Locate(QStringLiteral("KFattCliT"), voce.anticipo)) {
        const QString descrizione = GetDescrizioneFatturaLingua(lkFattureCliTeste);
        // Several links can lead to the same advance invoice, whose description should appear once
        // in the notes of the row.
        if (!note.contains(descrizione)) note << descrizione;
      }
      totale += voce.importo;
      // The detail is stored for each entry rather than for each group, because it is kept by link
      // and a group can hold several links.
      if (FlDefinitivo == 0) {
        AddebitaDettaglio(*runningtotals::TabellaDi(TAssOrdFatD, QStringLiteral("AssOrdFatD"), Database()).db,
                          TAssOrdFatD, voce.legame, voce.fattura, ArrotondaValore(decLire, voce.importo));
      }
      fatturaPrec = voce.fattura;
      legamePrec = voce.legame;
      gruppoPrec = gruppo;
      ivaPrec = voce.iva;
    }
    // The last group has no following entry to close it, so it is closed here.
    chiudiGruppo();
    return true;
  } catch (const std::exception& e) {
    if (TAssOrdFatD && (TAssOrdFatD->State() == dsEdit || TAssOrdFatD->State() == dsInsert)) TAssOrdFatD->Cancel();
    ErrMsg = MessaggioDi(e);
    return false;
  }
}

// Fills a row that is already in insert mode and leaves the posting to the caller. An exception
// thrown here makes the caller cancel the row.
void TDMISVen::ImpostaRigoStorno(int FlDefinitivo, TDataSet* tTestaFat, TDataSet* tRigheFat, const QString& IdIva,
                                 long double Totale, const QStringList& Note, int NumDec, int NumOrdine,
                                 TProvvInfo& ProvvInfo) {
  TXZT4Config& cfg = Cfg();
  const DayNumber data = FieldDay(tTestaFat, QStringLiteral("DataDocumento"));
  const QString clienteTp = TestoCampo(tTestaFat, QStringLiteral("IdClienteTp"));
  const QString cliente = TestoCampo(tTestaFat, QStringLiteral("IdCliente"));
  const int destinazione = InteroCampo(tTestaFat, QStringLiteral("IdDestinazione"));
  Imposta(tRigheFat, QStringLiteral("NumOrdine"), NumOrdine);
  Imposta(tRigheFat, QStringLiteral("KFattCliT"), InteroCampo(tTestaFat, QStringLiteral("KFattCliT")));
  if (TXField* f = tTestaFat->FindField(QStringLiteral("DataDocumento"));
      f && tRigheFat->FindField(QStringLiteral("DataDocumento")))
    tRigheFat->FieldByName(QStringLiteral("DataDocumento"))->SetAsVariant(f->AsVariant());
  if (FlDefinitivo >= 0) Imposta(tRigheFat, QStringLiteral("FlGenFattura"), 1);
  // The row is not tied to any order or packing row. The order-value methods above therefore pass
  // over it.
  Imposta(tRigheFat, QStringLiteral("KOrdineR"), 0);
  Imposta(tRigheFat, QStringLiteral("KOrdineRifR"), 0);
  Imposta(tRigheFat, QStringLiteral("KPackingR"), 0);
  Imposta(tRigheFat, QStringLiteral("IdClienteTp"), clienteTp);
  Imposta(tRigheFat, QStringLiteral("IdCliente"), cliente);
  Imposta(tRigheFat, QStringLiteral("IdDestinazione"), destinazione);

  QString agente1, agente2;
  // Row-level agents are looked up only if the configuration provides for them. Whichever is left
  // empty is taken from the invoice head.
  if (cfg.GetBPRA01()->FlAgentiRigo() && DMIBPra) {
    agente1 = DMIBPra->CalcoloIdAgente(cliente, QString(), destinazione, 1, data, false);
    agente2 = DMIBPra->CalcoloIdAgente(cliente, QString(), destinazione, 2, data, false);
  }
  if (agente1.isEmpty()) agente1 = TestoCampo(tTestaFat, QStringLiteral("IdAgente1"));
  if (agente2.isEmpty()) agente2 = TestoCampo(tTestaFat, QStringLiteral("IdAgente2"));
  Imposta(tRigheFat, QStringLiteral("IdAgente1"), agente1);
  Imposta(tRigheFat, QStringLiteral("IdAgente2"), agente2);

  Imposta(tRigheFat, QStringLiteral("TipoRigo"),
          GetTipoRigoRecSpesaFatturaDaIva(TestoCampo(tTestaFat, QStringLiteral("IdCausale")), IdIva));
  // Quantity 1 with the group's total as price keeps quantity times price in line with the amounts
  // set below.
  ImpostaNum(tRigheFat, QStringLiteral("Quantita"), 1);
  QString testoNote;
  for (const QString& n : Note) testoNote += n + QStringLiteral("\r\n");
  Imposta(tRigheFat, QStringLiteral("Note02"), testoNote);
  if (FlDefinitivo < 0) Imposta(tRigheFat, QStringLiteral("Stato"), 2);

  const QString idVoce = cfg.GetSVEN01()->IdVoceRecAnticipi();
  const auto voce =
      idVoce.isEmpty()
          ? std::nullopt
          : FirstRow(Database(),
                     QStringLiteral("SELECT DsVoceRecupero, IdTipoRicavo, IdConto, IdContoCCR, "
                                    "IdVoceCR, IdCommessa FROM VociRecupero WHERE IdVoceRecupero = :IdVoce"),
                     {{QStringLiteral("IdVoce"), TextParam(idVoce)}});
  if (!voce) throw XException(QString::fromUtf8(documentmsg::kImpossibileGenerareRigheFattura));
  const QString descrizione =
      DMISBas ? DMISBas->LeggiDsVoceRecupero(idVoce, InteroCampo(tTestaFat, QStringLiteral("IdLingua")),
                                             voce->Text(QStringLiteral("DsVoceRecupero")))
              : voce->Text(QStringLiteral("DsVoceRecupero"));
  Imposta(tRigheFat, QStringLiteral("Descrizione"), descrizione);
  for (const char* campo : {"IdTipoRicavo", "IdConto", "IdContoCCR", "IdVoceCR", "IdCommessa"})
    Imposta(tRigheFat, QString::fromLatin1(campo), voce->Value(QString::fromLatin1(campo)));
  // The VAT code is that of the group, so the reversal falls under the same code as the charges it
  // sums up.
  Imposta(tRigheFat, QStringLiteral("IdIva"), IdIva);

  // The sign turns the charge into a deduction. A total of 120.456 at two decimals gives amounts
  // of -120.46, while Prezzo below keeps the unrounded -120.456.
  const long double importo = -ArrotondaValore(NumDec, Totale);
  ImpostaNum(tRigheFat, QStringLiteral("ImportoNN"), importo);
  ImpostaNum(tRigheFat, QStringLiteral("ImportoLordo"), importo);
  ImpostaNum(tRigheFat, QStringLiteral("ImportoNetto"), importo);
  ImpostaNum(tRigheFat, QStringLiteral("Prezzo"), -Totale);
  const QString divisa = TestoCampo(tTestaFat, QStringLiteral("IdDivisa"));
  // The rounded amount is converted at the exchange rate and rate date of the invoice head, and
  // the result is rounded to the countervalue decimals.
  const long double controvalore =
      ConvertiInDivisaConto(divisa, DecLire(), importo, NumeroCampo(tTestaFat, QStringLiteral("Cambio")),
                            FieldDay(tTestaFat, QStringLiteral("DataCambio")));
  ImpostaNum(tRigheFat, QStringLiteral("ControValoreNN"), controvalore);
  ImpostaNum(tRigheFat, QStringLiteral("ControValoreL"), controvalore);
  ImpostaNum(tRigheFat, QStringLiteral("ControValoreN"), controvalore);

  if (DMIBPra) {
    // Both agents must be loaded into ProvvInfo before CalcolaProvvigioni uses it. The block comes
    // after the price, quantity and countervalue because it takes them from the row just filled.
    DMIBPra->InizializzaProvvAgente(1, agente1, ProvvInfo);
    DMIBPra->InizializzaProvvAgente(2, agente2, ProvvInfo);
    TParamCalcoloProvv p;
    InitParamCalcoloProvv(p);
    p.Tipo = clienteTp;
    p.Cliente = cliente;
    p.Divisa = divisa;
    p.Prezzo = NumeroCampo(tRigheFat, QStringLiteral("Prezzo"));
    p.ImpNN = controvalore;
    p.Quantita = NumeroCampo(tRigheFat, QStringLiteral("Quantita"));
    p.DataDoc = data;
    p.IdUmDoc = TestoCampo(tRigheFat, QStringLiteral("IdUm"));
    p.FattConvProd = NumeroCampo(tRigheFat, QStringLiteral("FattConvProd"));
    long double p1 = 0, p2 = 0, p3 = 0;
    // Three results come back, but only the first two are stored, one for each agent of the row.
    DMIBPra->CalcolaProvvigioni(ProvvInfo, p, p1, p2, p3);
    ImpostaNum(tRigheFat, QStringLiteral("Provvigione1"), p1);
    ImpostaNum(tRigheFat, QStringLiteral("Provvigione2"), p2);
  }
  Imposta(tRigheFat, QStringLiteral("FlSospFattura"), -1);
}
