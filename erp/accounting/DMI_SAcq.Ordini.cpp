// The values of the supplier-order rows a document evades, the allocation
// of a barcode quantity to open order rows, the stored instalment schedule.
#include "erp/accounting/AccountingHelpers.h"
#include "erp/accounting/AccountingMessages.h"
#include "erp/accounting/DMI_SAcq.h"

#include <QDate>
#include <QSet>
#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/SqlRowReader.h"
#include "erp/totals/TotalsRecords.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;
using accountinghelpers::Apri;
using accountinghelpers::Quantita;

namespace {

// What the document row evades of its order row (both positioned).
long double ValoreRigo(TDataSet* doc, TDataSet* ord, int TipoEvasione) {
  // By amount (TipoEvasione not 0): a document Prezzo below the order's ImportoNN takes the same
  // share of ControValoreNN, otherwise the row counts whole. With Prezzo 50, ImportoNN 200 and
  // ControValoreNN 180 the result is 50 / 200 * 180 = 45.
  const int dec = FormatiApplicazione().GetDecimali(fnValoreIT);
  const long double cvOrd = NumeroCampo(ord, "ControValoreNN");
  if (TipoEvasione != 0) {
    const long double prezzo = NumeroCampo(doc, "Prezzo"), importo = NumeroCampo(ord, "ImportoNN");
    if (ConfrontaValori(6, importo, prezzo) > 0) {
      if (ConfrontaValori(6, importo, 0) == 0) return 0;
      return ArrotondaValore(dec, prezzo / importo * cvOrd);
    }
    return cvOrd;
  }
  // By quantity: the row counts whole once the evaded quantity, QuantitaSaldo included, covers
  // what is ordered less what is cancelled. With 10 ordered and 2 cancelled, 8 gives all of
  // ControValoreNN, while 5 gives 5 / 10 of it, since the share is taken on the full QuantitaOrd.
  const long double evasa = NumeroCampo(doc, "Quantita") + NumeroCampo(doc, "QuantitaSaldo");
  const long double ordinata = NumeroCampo(ord, "QuantitaOrd");
  if (ConfrontaValori(6, evasa, ordinata - NumeroCampo(ord, "QuantitaAnn")) >= 0) return cvOrd;
  if (ConfrontaValori(6, ordinata, 0) == 0) return 0;
  return ArrotondaValore(dec, evasa / ordinata * cvOrd);
}

// An amount as decimal text without trailing zeros ("88.53", "0.1", "0").
QString TestoImporto(long double v) {
  QString t = DecimalText(v);
  // Zeros are cut only after a decimal point, so 100 does not shrink to 1; a point left bare goes
  // too.
  if (t.contains(QLatin1Char('.'))) {
    while (t.endsWith(QLatin1Char('0'))) t.chop(1);
    if (t.endsWith(QLatin1Char('.'))) t.chop(1);
  }
  return t.isEmpty() || t == QLatin1String("-0") ? QStringLiteral("0") : t;
}

}  // namespace

// Walks the document rows and positions DsOrdR on each linked order row, because ValoreRigo reads
// both current records. Rows with no order key are skipped, and a key not found in DsOrdR throws.
// On a caught exception Valore is -1, so a partial sum does not reach the caller, and the result
// is false.
bool TDMISAcq::CalcolaTotaleValoreOrdiniFor(TDataSet* DsDocR, TDataSet* DsOrdR, int TipoEvasione, long double& Valore) {
  Valore = 0;
  try {
    Apri(DsDocR);
    Apri(DsOrdR);
    for (DsDocR->First(); !DsDocR->Eof(); DsDocR->Next()) {
      const int kOrdine = InteroCampo(DsDocR, QStringLiteral("KOrdineR"));
      if (kOrdine <= 0) continue;
      if (!DsOrdR->Locate(QStringLiteral("KOrdiniForR"), kOrdine))
        throw XException(accountingmsg::RigoOrdineNonTrovato(kOrdine));
      Valore += ValoreRigo(DsDocR, DsOrdR, TipoEvasione);
    }
    return true;
  } catch (const std::exception& e) {
    Valore = -1;
    MostraMessaggio(MessaggioDi(e), mtWarning, {mbOK});
    return false;
  }
}

// Sums the document rows whose order falls under declaration AKLettera and whose VAT code has
// FlTipoEsportazione set. Each such row adds its ValoreRigo with VAT, its share of the
// contributions and, once per order, the order's expenses. A caught exception shows the message
// and returns 0, the same figure as when no row qualifies.
long double TDMISAcq::CalcolaTotaleValoreOrdiniIntentoFor(int AKLettera, TDataSet* ADsDocR, TDataSet* ADsOrdR,
                                                          int ATipoEvasione) {
  long double totale = 0;
  try {
    TXDatabase& db = Database();
    const int dec = FormatiApplicazione().GetDecimali(fnValoreIT);
    // Order headers whose expenses are already in the total: several rows of one order must add
    // them once.
    QSet<int> teste;
    RiapriDataSetAcq(ADsDocR);
    Apri(ADsOrdR);
    const int tipoConai = XZT4Config ? XZT4Config->GetSCON01()->TipoRigoConaiSA() : 37;
    for (ADsDocR->First(); !ADsDocR->Eof(); ADsDocR->Next()) {
      const int kOrdine = InteroCampo(ADsDocR, QStringLiteral("KOrdineR"));
      if (kOrdine < 1) continue;
      if (!ADsOrdR->Locate(QStringLiteral("KOrdiniForR"), kOrdine))
        throw XException(accountingmsg::RigoOrdineNonTrovato(kOrdine));
      const int kTesta = InteroCampo(ADsOrdR, QStringLiteral("KOrdiniForT"));
      const auto testa =
          FirstRow(db, QStringLiteral("SELECT IdCausale, KLettera FROM OrdiniForTeste WHERE KOrdiniForT = :KOrdineT"),
                   {{QStringLiteral("KOrdineT"), kTesta}});
      const int lettera = testa ? testa->Int(QStringLiteral("KLettera")) : 0;
      // An order without a declaration reads as 0 and is left out even when AKLettera is 0.
      if (lettera == 0 || lettera != AKLettera) continue;
      const auto iva =
          FirstRow(db, QStringLiteral("SELECT Aliquota, FlTipoEsportazione FROM AliquoteIVA WHERE IdIva = :I"),
                   {{QStringLiteral("I"), TextParam(TestoCampo(ADsOrdR, QStringLiteral("IdIva")))}});
      // This test stands before the expenses, so an order adds them only if at least one of its
      // rows qualifies.
      if (!iva || iva->Int(QStringLiteral("FlTipoEsportazione")) == 0) continue;
      long double spese = 0;
      if (!teste.contains(kTesta)) {
        teste.insert(kTesta);
        if (DMIBbas) spese = DMIBbas->LeggiSpeseOrdiniForIntento(kTesta);
      }
      long double contributi = 0;
      const long double cvOrd = NumeroCampo(ADsOrdR, "ControValoreNN");
      // cvOrd divides below; an order row of zero value takes no contributions.
      if (ConfrontaValori(6, cvOrd, 0) != 0) {
        const int kRigo = InteroCampo(ADsOrdR, QStringLiteral("KOrdiniForR"));
        // The contribution rows are rows of the same supplier order (type 12).
        const long double conai = AmountOf(db.ScalarValue(
            QStringLiteral(
                "SELECT SUM( R.ControvaloreNN ) FROM OrdiniForRighe R INNER JOIN CPConaiDatiDoc C ON ( C.KRigoCONAI "
                "= R.KOrdiniForR ) WHERE C.FlTipoDocumento = 12 AND C.KRigoDoc = :KRigo AND R.TipoRigo <> :TRConaiSa"),
            {{QStringLiteral("KRigo"), kRigo}, {QStringLiteral("TRConaiSa"), tipoConai}}));
        const long double raee = AmountOf(db.ScalarValue(
            QStringLiteral(
                "SELECT SUM( R.ControvaloreNN ) FROM OrdiniForRighe R INNER JOIN RAEDatiDoc C ON ( C.KRigoRAE = "
                "R.KOrdiniForR ) WHERE C.FlTipoDocumento = 12 AND C.KRigoDoc = :KRigo"),
            {{QStringLiteral("KRigo"), kRigo}}));
        // The contributions follow the part of the order row this document covers: 50 out of 200
        // is 0.25, so a contribution of 8 adds 2. Each of the two is rounded by itself before they
        // are added.
        const long double quota = NumeroCampo(ADsDocR, "ControValoreNN") / cvOrd;
        contributi = ArrotondaValore(dec, conai * quota) + ArrotondaValore(dec, raee * quota);
      }
      long double valore = ValoreRigo(ADsDocR, ADsOrdR, ATipoEvasione);
      const long double aliquota = iva->Amount(QStringLiteral("Aliquota"));
      // VAT is worked out on the row's value alone; expenses and contributions join the total
      // without it.
      if (ConfrontaValori(6, aliquota, 0) != 0) {
        long double imposta = 0;
        CalcolaPercentuale(imposta, dec, valore, aliquota);
        valore += imposta;
      }
      totale += valore + spese + contributi;
    }
    return totale;
  } catch (const std::exception& e) {
    MostraMessaggio(MessaggioDi(e), mtInformation, {mbOK});
    return 0;
  }
}

void TDMISAcq::RiapriDataSetAcq(TDataSet* ds) {
  // The caller's rows may live only in memory: an open dataset is read from
  // its first row, a closed one opened.
  if (!ds->Active()) ds->Open();
}

// Spreads QtaEva over the open order rows and adds one entry per row to ElencoRigheOrdini, as
// key#quantity#type, with type 1 for a row taken in part and 2 for one taken whole. With 10 to
// place on rows of 6 and 8, the first gives 6 with type 2 and the second 4 with type 1. An empty
// product, a zero quantity or no open rows return false and leave the list as it was.
bool TDMISAcq::CheckOrdiniForBC(const QString& IdProdotto, long double QtaEva, QStringList& ElencoRigheOrdini,
                                TDataSet* tOrdiniTmpT, TDataSet* tOrdiniTmpR, TDataSet* qOrdiniTmp, int FlTipoDocumento,
                                QStringList* ElencoTeste) {
  Q_UNUSED(tOrdiniTmpT);
  Q_UNUSED(tOrdiniTmpR);
  const int decQta = FormatiApplicazione().GetDecimali(fnQuantita);
  if (IdProdotto.isEmpty() || ConfrontaValori(decQta, QtaEva, 0) == 0) return false;
  auto* q = dynamic_cast<TXQuery*>(qOrdiniTmp);
  if (!q) throw XException(QStringLiteral("Query degli ordini da evadere non assegnata"));
  // 1. The order of the candidate rows.
  QStringList chiavi;
  const auto* cfg = XZT4Config ? XZT4Config->GetBPOS01() : nullptr;
  const int ric[3] = {cfg ? cfg->FlRicOrdine1() : 0, cfg ? cfg->FlRicOrdine2() : 0, cfg ? cfg->FlRicOrdine3() : 0};
  const int ord[3] = {cfg ? cfg->FlOrdRicOrdine1() : 0, cfg ? cfg->FlOrdRicOrdine2() : 0,
                      cfg ? cfg->FlOrdRicOrdine3() : 0};
  // The three criteria become sort keys in turn, so the first one set weighs most; a value outside
  // 1 to 3 adds none. With ric 1, 3, 0 and ord 0, 1, 0 the rows sort by DataConsegna, then by
  // Anno, Serie and Numero descending.
  for (int i = 0; i < 3; ++i) {
    const bool giu = ord[i] == 1;
    if (ric[i] == 1) chiavi << (giu ? QStringLiteral("T.DataConsegna DESC") : QStringLiteral("T.DataConsegna"));
    if (ric[i] == 2) chiavi << (giu ? QStringLiteral("T.DataDocumento DESC") : QStringLiteral("T.DataDocumento"));
    if (ric[i] == 3)
      chiavi << (giu ? QStringLiteral("T.Anno DESC, T.Serie DESC, T.Numero DESC")
                     : QStringLiteral("T.Anno, T.Serie, T.Numero"));
  }
  // 2. The open rows of the product on the selected orders.
  TXDatabase* locale = q->SQLConnection();
  if (!locale) locale = &DatabaseLocale();
  QString sql = QStringLiteral(
                    "SELECT R.*, T.*\r\nFROM t_SelOrdForBR R\r\nINNER JOIN t_SelOrdForBT T ON( T.KOrdiniForT = "
                    "R.KOrdiniForT )\r\nWHERE T.FlSelez = 1 AND R.FlStato < 2 AND R.IdProdotto = ") +
                locale->LetteraleSQLUnicode(IdProdotto);
  if (!chiavi.isEmpty()) sql += QStringLiteral("\r\nORDER BY ") + chiavi.join(QStringLiteral(", "));
  q->Close();
  q->SetSQLConnection(locale);
  q->SetSQLText(sql);
  q->Open();
  if (q->Eof()) {
    q->Close();
    return false;
  }
  // 3. Each row takes what it can; an order another user holds is skipped.
  const QString programma = FlTipoDocumento == 10 ? QStringLiteral("SACQ0001F") : QStringLiteral("SACQ0008F");
  long double resto = QtaEva;
  // Stops as soon as nothing is left at the quantity decimals. A negative QtaEva does not enter
  // the loop and goes entirely to the closing entry.
  for (q->First(); !q->Eof() && ConfrontaValori(decQta, resto, 0) > 0; q->Next()) {
    const QString testa = QString::number(InteroCampo(q, QStringLiteral("KOrdiniForT")));
    // An order is reserved at its first row and then remembered in ElencoTeste, so later rows and
    // later calls with the same list do not ask again. A null list means no reservation at all.
    // The reservations are not released here.
    if (ElencoTeste && !ElencoTeste->contains(testa)) {
      if (!Database().Prenota(QStringLiteral("OrdiniForTeste"), programma, testa)) {
        const QDate data = dateFromDayNumber(std::floor(FieldDay(q, QStringLiteral("DataDocumento"))));
        MostraMessaggio(QStringLiteral("Ordine: ") + TestoCampo(q, QStringLiteral("IdCausale")) + QLatin1Char('-') +
                            QString::number(InteroCampo(q, QStringLiteral("Numero"))) + QStringLiteral(" del ") +
                            data.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" in uso da altro utente"),
                        mtInformation, {mbOK});
        continue;
      }
      ElencoTeste->append(testa);
    }
    const long double daSpedire = NumeroCampo(q, "QtaDaSpedire");
    long double presa = 0;
    int tipo = 0;
    if (ConfrontaValori(decQta, resto, daSpedire) < 0) {
      presa = resto;
      tipo = 1;
    } else {
      presa = daSpedire;
      tipo = 2;
    }
    // Rounding removes binary residue, so that the loop test and the closing test see a true zero.
    resto = ArrotondaValore(decQta, resto - presa);
    ElencoRigheOrdini << QString::number(InteroCampo(q, QStringLiteral("KOrdiniForR"))) + QLatin1Char('#') +
                             Quantita(presa) + QLatin1Char('#') + QString::number(tipo);
  }
  q->Close();
  // 4. What no row could take.
  if (ConfrontaValori(decQta, resto, 0) != 0)
    ElencoRigheOrdini << QStringLiteral("0#") + Quantita(resto) + QStringLiteral("#0");
  // True even when each row was skipped as in use: the whole quantity then sits in the entry with
  // key 0.
  return true;
}

// Writes four name=value lines per slot, used or not, so the text has the same keys in the same
// order each time. Slot index 0 gets the suffix 01. The loop includes kMaxRateTotali, so
// ElencoScadenze must hold one element more than that.
void TDMISAcq::FatturaAcq_SalvaScadenzario(TDataSet* ATTotali, const TXParam_TotaliDocs& AParam) {
  QStringList righe;
  for (int i = 0; i <= kMaxRateTotali; ++i) {
    const TElencoScadenze& s = AParam.ElencoScadenze[std::size_t(i)];
    const QString nn = QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
    // A slot counts as used by its IdTipoMov alone; without it the amounts are written as 0 and
    // the date is left empty.
    const bool usata = !s.IdTipoMov.isEmpty();
    QString data;
    if (usata && std::floor(s.Scadenza) > 0)
      data = dateFromDayNumber(std::floor(s.Scadenza)).toString(QStringLiteral("dd/MM/yyyy"));
    // Amounts as exact decimal text: they read back as written.
    righe << QStringLiteral("Scadenza") + nn + QLatin1Char('=') + data;
    righe << QStringLiteral("Rata") + nn + QLatin1Char('=') + (usata ? TestoImporto(s.Rata) : QStringLiteral("0"));
    righe << QStringLiteral("IdTipoMov") + nn + QLatin1Char('=') + (usata ? s.IdTipoMov : QString());
    righe << QStringLiteral("Pagato") + nn + QLatin1Char('=') + (usata ? TestoImporto(s.Acconto) : QStringLiteral("0"));
  }
  // The dataset is only put in edit; the Post is left to the caller.
  if (ATTotali->State() != dsEdit && ATTotali->State() != dsInsert) ATTotali->Edit();
  ATTotali->FieldByName(QStringLiteral("Scadenzario"))
      ->SetAsString(righe.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}
