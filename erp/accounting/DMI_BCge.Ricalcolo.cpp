// VAT and customer/supplier progressives rebuilt from the VAT movements of a
// period (into the table the caller gives: a work table to check the stored
// rows against, or the company's own), and the fiscal-receipt test of a VAT
// header.
#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QLocale>
#include <cmath>
#include <functional>

#include "erp/accounting/AccountingHelpers.h"
#include "erp/accounting/DMI_BCge.h"
#include "erp/accounting/RunningTotals.h"
#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/XElencoTipiDocumento.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/MdiMainBase.h"

using namespace sqlrows;
using accountinghelpers::DecValori;

namespace {

// The progress bar of the main window and the busy cursor, while a rebuild
// runs; nothing in a program without a window.
class Avanzamento {
 public:
  // The wait cursor needs both a main window and a QGuiApplication, and cursore_ remembers whether
  // it was set. Qt keeps override cursors on a stack, so the destructor must restore exactly the
  // one pushed here, or none.
  Avanzamento() : finestra_(MainWindowBase()) {
    cursore_ = finestra_ && qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (cursore_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  // Both rebuilds hold this object outside their try block, so the bar is closed and the cursor
  // restored on every way out, after a caught exception too.
  ~Avanzamento() {
    if (finestra_) finestra_->ChiudiProgressBar();
    if (cursore_) QGuiApplication::restoreOverrideCursor();
  }
  // The step counter goes back to 0 because one object serves several runs: the VAT rebuild calls
  // this once for each month, with that month's number of movements.
  void Inizia(int totale, int anno, int mese) {
    passo_ = 0;
    if (!finestra_) return;
    finestra_->InizializzaProgressBar(totale, QStringLiteral("Controllo progressivi Iva ") +
                                                  QLocale(QLocale::Italian).monthName(mese) + QLatin1Char(' ') +
                                                  QString::number(anno) + QStringLiteral(" in corso. Attendere..."));
  }
  void Avanza() {
    if (!finestra_) return;
    finestra_->PosizioneProgressBar(++passo_);
    // The rebuild loop holds the main thread, so the window repaints only if pending events are
    // processed here. Other events waiting in the queue are delivered too, between one movement
    // and the next.
    QCoreApplication::processEvents();
  }

 private:
  // Null when the program has no main window, so it is tested before each use.
  TFMDIMainBase* finestra_;
  bool cursore_ = false;
  int passo_ = 0;
};

// A VAT movement row as the progressive rules read it.
TDatiIva DatiDaMovimento(TDataSet* mov) {
  // InitDatiIva comes first so that the fields not copied below hold their initial values.
  // FlDetrazioneIva is one of them: the VAT rebuild fills it from the header when it applies.
  TDatiIva d;
  InitDatiIva(d);
  d.Anno = InteroCampo(mov, QStringLiteral("Anno"));
  d.TipoRegistro = InteroCampo(mov, QStringLiteral("TipoRegistro"));
  d.NumRegistro = InteroCampo(mov, QStringLiteral("NumRegistro"));
  d.AnnoCompetenza = InteroCampo(mov, QStringLiteral("AnnoCompetenza"));
  d.MeseCompetenza = InteroCampo(mov, QStringLiteral("MeseCompetenza"));
  d.DataMovimento = FieldDay(mov, QStringLiteral("DataMovimento"));
  d.DataDocumento = FieldDay(mov, QStringLiteral("DataDocumento"));
  d.IdIva = TestoCampo(mov, QStringLiteral("IdIva"));
  d.Imponibile = NumeroCampo(mov, QStringLiteral("Imponibile"));
  d.Imposta = NumeroCampo(mov, QStringLiteral("Imposta"));
  d.IdDivisa = TestoCampo(mov, QStringLiteral("IdDivisa"));
  d.FlTipoDocumento = InteroCampo(mov, QStringLiteral("FlTipoDocumento"));
  d.IdConto = TestoCampo(mov, QStringLiteral("IdConto"));
  d.IdContoTp = TestoCampo(mov, QStringLiteral("IdContoTp"));
  d.KRegivaT = InteroCampo(mov, QStringLiteral("KRegIvaT"));
  d.FlFatturaCEE = InteroCampo(mov, QStringLiteral("FlLibero01")) != 0;
  return d;
}

// Moves the caller's dataset to the movement and returns that same dataset, so the next call moves
// the row under any pointer kept from before. A key that is not found throws, which ends the
// rebuild instead of leaving a movement out of the totals.
TDataSet* Movimento(TDataSet* TMovIva, int chiave) {
  if (!TMovIva->Active()) TMovIva->Open();
  if (!TMovIva->Locate(QStringLiteral("KRegIva"), chiave))
    throw XException(QStringLiteral("Errore in lettura movimento Iva <%1>").arg(chiave));
  return TMovIva;
}

// Marks the current movement as counted, with the row posted at once. It acts on the row where
// Movimento left the dataset, so no other positioning may come in between.
void Segna(TDataSet* mov, const char* campo) {
  mov->Edit();
  mov->FieldByName(QLatin1StringView(campo))->SetAsInteger(1);
  mov->Post();
}

// The columns compared by Confronta and, for the VAT table, also those written as zero in check
// mode. The calls to Confronta give the lengths as numbers (6 and 5), which must change together
// with these lists.
const char* const kImportiIva[] = {"Imponibile", "Imposta",        "ImponibileInd",
                                   "ImpostaInd", "ImponibileComp", "ImpostaComp"};
const char* const kImportiCliFor[] = {"NumDocumenti", "Imponibile", "Iva", "NonImponibile", "Esenti"};

// Every stored row equals the rebuilt row of its key (the columns compared
// by name at the local-currency decimals): -1 becomes 1, a missing key or a
// difference gives 0, and 0 stays.
void Confronta(int& risultato, const QList<SqlRow>& memorizzate, TXDatabase& db, const QString& tabella,
               const QStringList& chiave, const char* const* colonne, int numColonne,
               const std::function<bool(const SqlRow&)>& compresa = {}) {
  // A difference found by an earlier call is final: later months run no more comparison queries.
  if (risultato == 0) return;
  QStringList where, elenco;
  // Column and parameter share one name, so the key Anno becomes "Anno = :Anno" and the values
  // below are bound under the column names.
  for (const QString& c : chiave) where << QStringLiteral("%1 = :%1").arg(c);
  for (int i = 0; i < numColonne; ++i) elenco << QString::fromLatin1(colonne[i]);
  const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                          .arg(elenco.join(QStringLiteral(", ")), tabella, where.join(QStringLiteral(" AND ")));
  const int dec = DecValori();
  for (const SqlRow& s : memorizzate) {
    // Without a filter all stored rows are compared. The VAT rebuild passes one, because it calls
    // this after each month with the stored rows of the whole period.
    if (compresa && !compresa(s)) continue;
    QVariantMap p;
    for (const QString& c : chiave) {
      const QVariant v = s.Value(c);
      // The keys are either text codes or whole numbers, and each is bound with its own type so
      // that the comparison in SQL is made on like values.
      p.insert(c, v.typeId() == QMetaType::QString ? QVariant(TextParam(v.toString())) : QVariant(v.toInt()));
    }
    const auto r = FirstRow(db, sql, p);
    if (!r) {
      risultato = 0;
      return;
    }
    for (const QString& c : elenco) {
      if (ConfrontaValori(dec, s.Amount(c), r->Amount(c)) != 0) {
        risultato = 0;
        return;
      }
    }
  }
  if (risultato == -1) risultato = 1;
}

}  // namespace

// Rebuilds the VAT totals month by month and compares them with the stored rows: 1 when they
// agree, 0 when they differ, -1 when no comparison was reached. The stored rows are read before
// anything is added, because the target may be the very table they come from. With FlDef the
// movements are also marked as counted; without it they stay untouched.
int TDMIBCge::RicalcoloProgressiviIva(bool FlDef, TDataSet* TMovIva, TDataSet* TProgIva, TDataSet* TDivise,
                                      TDataSet* TAliquote, int Anno, int MeseDa, int MeseA) {
  int risultato = -1;
  Avanzamento avanzamento;
  try {
    TXDatabase& ditta = Database();
    // The target table and its connection come from the caller's dataset. Sources are read on
    // ditta, while rebuilt rows are written and compared on tabella.db, which can be a different
    // connection.
    const runningtotals::TTabellaTotali tabella =
        runningtotals::TabellaDi(TProgIva, QStringLiteral("ProgressiviIva"), ditta);
    const auto* cfg = XZT4Config ? XZT4Config->GetBCGE01() : nullptr;

    // The stored rows of the period, less those other procedures keep.
    QString sql = QStringLiteral(
        "SELECT P.* FROM ProgressiviIva P\r\nINNER JOIN AliquoteIva A ON A.IdIva = P.IdIva\r\n"
        "WHERE P.Anno = :Anno AND P.Mese >= :MeseDa AND P.Mese <= :MeseA");
    // This and the following conditions narrow only the stored rows to compare. The rebuild itself
    // still goes through all the movements of the period.
    if (cfg && cfg->FlCorrVentilati())
      sql += QStringLiteral("\r\nAND NOT ( P.TipoRegistro = 3 AND P.NumRegistro = 0 )");
    if (ditta.ScalarValue(QStringLiteral("SELECT COUNT( * ) FROM ParsIvaEditoria")).toInt() > 0)
      sql += QStringLiteral(
          "\r\nAND NOT ( P.TipoRegistro = 1 AND P.NumRegistro = 0 AND P.IdIva IN ( SELECT IdIvaEditoriL FROM "
          "ParsIvaEditoria WHERE IdIvaEditoriL <> '' ))");
    // This condition is the reason for the join on AliquoteIva: it reads the compensation rate of
    // the code through the alias A.
    if (cfg && cfg->FlTipoAziendaAgricola() != 0)
      sql += QStringLiteral("\r\nAND NOT ( P.TipoRegistro = 4 AND A.AliqCompensazione <> 0 ) ");
    QString agenzie;
    LeggiContoFisso(QStringLiteral("IdIvaAgenzieViaggioL"), QString(), agenzie);
    // An empty code means no such setting, and the condition is then left out.
    if (!agenzie.isEmpty())
      sql += QStringLiteral("\r\nAND NOT ( P.TipoRegistro = 3 AND P.NumRegistro = 0 AND P.IdIva = %1)")
                 .arg(ditta.LetteraleSQLUnicode(agenzie));
    if (cfg && cfg->FlRegimeMargine() != 0)
      sql += QStringLiteral(
                 "\r\nAND NOT ( P.TipoRegistro = %1 AND P.IdIva IN ( SELECT DISTINCT IdIvaMargine FROM AliquoteIva "
                 "WHERE IdIvaMargine <> '' ))")
                 .arg(cfg->TipoRegistroLiq());
    const QList<SqlRow> memorizzate =
        AllRows(ditta, sql,
                {{QStringLiteral("Anno"), Anno}, {QStringLiteral("MeseDa"), MeseDa}, {QStringLiteral("MeseA"), MeseA}});

    // Check mode: the stored keys are there in the rebuilt table too.
    if (!FlDef) {
      for (const SqlRow& s : memorizzate) {
        runningtotals::TSommaRiga riga(tabella.tabella);
        riga.Chiave(QStringLiteral("Anno"), s.Int(QStringLiteral("Anno")))
            .Chiave(QStringLiteral("Mese"), s.Int(QStringLiteral("Mese")))
            .Chiave(QStringLiteral("IdIva"), s.Text(QStringLiteral("IdIva")))
            .Chiave(QStringLiteral("TipoRegistro"), s.Int(QStringLiteral("TipoRegistro")))
            .Chiave(QStringLiteral("NumRegistro"), s.Int(QStringLiteral("NumRegistro")));
        // Adding zero creates the key without changing an amount. A stored row that no movement
        // supports is thus compared with zeros: it passes if it is zero itself and is reported as
        // different otherwise.
        for (const char* c : kImportiIva) riga.Somma(QString::fromLatin1(c), 0.0L);
        riga.Aggiungi(*tabella.db);
      }
    }
    // The VAT codes are read again.
    if (DMIBase && DMIBase->lkAliquoteIva) DMIBase->lkAliquoteIva->Close();

    for (int m = MeseDa; m <= MeseA; ++m) {
      const QDate primo(Anno, m, 1);
      // First day of the next month less one day, which also settles leap years: for February 2024
      // it gives 1 March less one, the 29th.
      const QDate ultimo = primo.addMonths(1).addDays(-1);
      // The last day counts whole: its rows may carry a time.
      const QList<SqlRow> chiavi = AllRows(
          ditta,
          QStringLiteral("SELECT KRegIva FROM MovIva\r\nWHERE ( DataMovimento >= %1 AND DataMovimento < %2 ) \r\n"
                         "OR ( AnnoCompetenza = :Anno AND MeseCompetenza = :Mese ) ")
              .arg(ditta.FormatDataSQL(primo), ditta.FormatDataSQL(ultimo.addDays(1))),
          {{QStringLiteral("Anno"), Anno}, {QStringLiteral("Mese"), m}});
      avanzamento.Inizia(int(chiavi.size()), Anno, m);
      for (const SqlRow& k : chiavi) {
        // The keys were read into a list beforehand, so moving and editing this dataset does not
        // disturb the loop.
        TDataSet* mov = Movimento(TMovIva, k.Int(QStringLiteral("KRegIva")));
        TDatiIva d = DatiDaMovimento(mov);
        const TXTipoDocumentoContab& tipo = TipoDocumentoContab(d.FlTipoDocumento);
        // For purchases that are neither deferred nor a VAT transformation, the deduction choice
        // is kept on the header and not on the movement. In the other cases the initial value
        // stays.
        if (d.TipoRegistro == 4 && !tipo.FlDifferita && !tipo.FlTrasformaIva && lkMovIvaT) {
          if (!lkMovIvaT->Active()) lkMovIvaT->Open();
          if (lkMovIvaT->Locate(QStringLiteral("KRegIvaT"), d.KRegivaT))
            d.FlDetrazioneIva = InteroCampo(lkMovIvaT, QStringLiteral("FlDetrazioneIva"));
        }
        const QDate dataMov = dateFromDayNumber(std::floor(d.DataMovimento));
        const QDate dataDoc = dateFromDayNumber(std::floor(d.DataDocumento));
        int y = d.AnnoCompetenza, p = d.MeseCompetenza;
        // Without a competence year the month comes from a date: the registration date for
        // purchases and for rows with FlFatturaCEE, the document date for the others. An invalid
        // date gives 0 and 0, which match no month.
        if (d.AnnoCompetenza == 0) {
          const QDate q = d.TipoRegistro == 4 || d.FlFatturaCEE ? dataMov : dataDoc;
          y = q.isValid() ? q.year() : 0;
          p = q.isValid() ? q.month() : 0;
        }
        // A purchase deducted in another month counts in its competence month only.
        if (d.FlCompIvaAcqMesePrec && (d.TipoRegistro == 4 || d.TipoRegistro == 5) &&
            TestAcquistoMesePrecedente(d.DataDocumento, d.DataMovimento, d.AnnoCompetenza, d.MeseCompetenza, 0) &&
            d.AnnoCompetenza != 0 && !(Anno == d.AnnoCompetenza && m == d.MeseCompetenza) && !(Anno == y && m == p)) {
          // Only the amounts are cleared. The movement still goes through the update below with
          // its own key.
          d.Imponibile = 0;
          d.Imposta = 0;
        }
        const bool questoMese = y == Anno && p == m;
        // A movement is selected by its date or by its competence, so it can pass in two months.
        // One dated 10 March with competence February gets 0 in February and 200 in March; with
        // competence April it gets 200 in March and 100 in April. When date and competence fall in
        // the same month it gets 0 once.
        int tipoAgg;
        if (dataMov >= primo && dataMov <= ultimo)
          tipoAgg = questoMese ? 0 : 200;
        else
          tipoAgg = questoMese && dataMov > ultimo ? 0 : 100;
        if (!AggiornaProgressiviIva(TProgIva, TDivise, TAliquote, d, d, tipoAgg, 0, 0, false))
          throw XException(QStringLiteral("Errore in aggiornamento progressivi Iva"));
        if (FlDef) Segna(mov, "FlProgrIva");
        avanzamento.Avanza();
      }
      // The stored rows of the months rebuilt so far (a later month's rows
      // are not complete yet).
      Confronta(risultato, memorizzate, *tabella.db, tabella.tabella,
                {QStringLiteral("Anno"), QStringLiteral("Mese"), QStringLiteral("IdIva"),
                 QStringLiteral("TipoRegistro"), QStringLiteral("NumRegistro")},
                kImportiIva, 6, [m](const SqlRow& s) { return s.Int(QStringLiteral("Mese")) <= m; });
    }
  } catch (const XException& e) {
    Avviso(e.Message());
  }
  return risultato;
}

// Rebuilds the customer and supplier totals of the whole year, so the month arguments are not
// used. The result reads as in the VAT rebuild. Stored keys are not added beforehand here: one
// that no movement reaches is missing from a work table that started empty, and the comparison
// gives 0.
int TDMIBCge::RicalcoloProgressiviCliFor(bool FlDef, TDataSet* TMovIva, TDataSet* TProgCliFor, TDataSet*,
                                         TDataSet* TAliquote, int Anno, int, int) {
  int risultato = -1;
  Avanzamento avanzamento;
  try {
    TXDatabase& ditta = Database();
    const runningtotals::TTabellaTotali tabella =
        runningtotals::TabellaDi(TProgCliFor, QStringLiteral("ProgrCliFor"), ditta);
    const QList<SqlRow> memorizzate = AllRows(ditta, QStringLiteral("SELECT * FROM ProgrCliFor WHERE Anno = :Anno"),
                                              {{QStringLiteral("Anno"), Anno}});
    // The order keeps the rows of one document next to each other. The test for the first row
    // below compares only with the row before, so another order would count a document more than
    // once.
    const QList<SqlRow> righe = AllRows(
        ditta,
        QStringLiteral("SELECT KRegIva, Anno, TipoRegistro, NumRegistro, NRegistrazione, DataMovimento FROM MovIva\r\n"
                       "WHERE DataMovimento >= %1 AND DataMovimento < %2\r\n"
                       "ORDER BY DataMovimento, TipoRegistro, NumRegistro, NRegistrazione")
            .arg(ditta.FormatDataSQL(QDate(Anno, 1, 1)), ditta.FormatDataSQL(QDate(Anno + 1, 1, 1))));
    avanzamento.Inizia(int(righe.size()), Anno, 1);
    QString documentoPrec;
    for (const SqlRow& r : righe) {
      TDataSet* mov = Movimento(TMovIva, r.Int(QStringLiteral("KRegIva")));
      const TDatiIva d = DatiDaMovimento(mov);
      // One document: same registration date, register and number.
      const QString documento = QStringLiteral("%1#%2#%3#%4#")
                                    .arg(qint64(std::floor(r.Day(QStringLiteral("DataMovimento")))))
                                    .arg(r.Int(QStringLiteral("TipoRegistro")))
                                    .arg(r.Int(QStringLiteral("NumRegistro")))
                                    .arg(r.Int(QStringLiteral("NRegistrazione")));
      // A document with three VAT codes has three rows but adds one to NumDocumenti, on its first
      // row. The previous key starts empty, so the first row read is a first row too.
      const bool primo = documento != documentoPrec;
      documentoPrec = documento;
      if (!AggiornaProgrCliFor(TProgCliFor, TAliquote, d, d, 0, primo))
        throw XException(QStringLiteral("Errore in aggiornamento progressivi Iva"));
      if (FlDef) Segna(mov, "FlProgrCliFor");
      avanzamento.Avanza();
    }
    // One comparison at the end is enough, because these totals have one row for each account and
    // year and are complete only after the last movement.
    Confronta(risultato, memorizzate, *tabella.db, tabella.tabella,
              {QStringLiteral("IdContoTp"), QStringLiteral("IdConto"), QStringLiteral("Anno")}, kImportiCliFor, 5);
  } catch (const XException& e) {
    Avviso(e.Message());
  }
  return risultato;
}

// True when the VAT header leads to an invoice whose causal has FlRicFiscale set. The joins are
// inner, so a missing link anywhere in the chain counts as zero rows and gives false.
bool TDMIBCge::CheckRicevutaFiscaleServizi(int KRegivaT) {
  // The VAT header's accounting movement, its row on the header's account,
  // the customer invoice posted by that row and the invoice's causal.
  const auto r = FirstRowValues(
      Database(),
      QStringLiteral("SELECT COUNT( * ) FROM MovIvaT T\r\n"
                     "INNER JOIN MovContabili M ON M.KMovConT = T.KMovConT AND M.IdContoTp = T.IdContoTp AND "
                     "M.IdConto = T.IdConto\r\n"
                     "INNER JOIN FattureCliTeste F ON F.KMovConDoc = M.KMovCon\r\n"
                     "INNER JOIN CausaliFattCli C ON C.IdCausale = F.IdCausale\r\n"
                     "WHERE T.KRegIvaT = :KRegIvaT AND T.TipoRegistro = 3 AND T.FlTipoDocumento = 11 AND "
                     "F.KFattCliT > 0 AND C.FlRicFiscale <> 0"),
      {{QStringLiteral("KRegIvaT"), KRegivaT}});
  return r && IntOf((*r)[0]) > 0;
}
