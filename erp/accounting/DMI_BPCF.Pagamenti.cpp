// Supplier payment lists: the payments of one list with their instalments,
// the credit notes that reduce them, their totals and, for lists of fee
// invoices and advances, the withholding to retain.
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <map>

#include "erp/accounting/AccountingHelpers.h"
#include "erp/accounting/DMI_BPCF.h"
#include "erp/accounting/DMI_Brda.h"
#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;
using accountinghelpers::Zero;

namespace {

// The columns of a payment's movement group copied onto its head row.
constexpr const char* kColonneBanca[] = {"IdContoPres",        "DataValuta",   "DataScadenza", "IdBanca",   "IdAgenzia",
                                         "EstremiPag",         "ProgRifBanca", "IdCausaleCVS", "FlTipoCVS", "CausaleIP",
                                         "FlAddebitoSpesePag", "ImportoSpese", "CValoreSpese"};
// The work columns that start at 0 on every new row.
constexpr const char* kColonneAZero[] = {"TotaleImp",  "TotaleImpMC", "NumEffetti",   "Abbuono",
                                         "AbbuonoDiv", "ImportoRDA",  "ImportoInpsC", "ImportoInailC"};

using Pagamento = std::pair<int, int>;  // EsercizioEP, ProtocolloEP

// What later steps need about a payment: the due date given to its credit notes, and the year and
// protocol of its first instalment, used for the split payment VAT.
struct Testa {
  QVariant dataScadenza;
  int esercizio = 0, protocollo = 0;
};

// Adds to the current value instead of replacing it, because several groups can feed one head row.
// The dataset must be in edit state, and the fields used start at 0 through nuovaRiga.
void Aggiungi(TDataSet* ds, const char* campo, long double v) {
  TXField* f = ds->FieldByName(QLatin1StringView(campo));
  f->SetAsFloat(AmountOf(f->AsVariant()) + v);
}

}  // namespace

// Rebuilds TDati for one list. In each payment, Progressivo 0 is the head row, 1 and up are
// further instalments and 10000 and up are credit notes. Rows are loaded first, then totals are
// added to the heads, and last the withholding is taken off, so the steps cannot be swapped. A
// negative FlStampa means no filter on the print state. The result is true when the table has
// rows.
bool TDMIBPCF::LeggiPagamenti(int EsercizioD, int NumeroD, const QString& ContoDa, const QString& ContoA, int FlStampa,
                              TXTable* TDati) {
  TXDatabase& db = Database();
  if (TDati->Database() && !TDati->Database()->Connected()) TDati->Database()->Open();
  // The settling movement types, as literals of the connection.
  QStringList tipi;
  for (const SqlRow& t :
       AllRows(db, QStringLiteral("SELECT IdTipoMovimento FROM TipiMovScadenze WHERE FlScadenza = 2 OR "
                                  "FlScadenza = 3 ORDER BY IdTipoMovimento")))
    tipi << db.LetteraleSQLUnicode(t.Text(QStringLiteral("IdTipoMovimento")));
  // Left empty when there are no such types, which makes the credit note step be skipped instead
  // of running with an empty IN list.
  const QString tipiChiusura =
      tipi.isEmpty() ? QString() : QStringLiteral("(") + tipi.join(QLatin1Char(',')) + QLatin1Char(')');

  const QList<SqlRow> distinte =
      AllRows(db, QStringLiteral("SELECT KDistinta, IdTipoPagamento, TipoDistintaPag FROM DistinteEffetti WHERE "
                                 "TipoDistinta = 2 AND Esercizio = %1 AND Numero = %2 ORDER BY KDistinta")
                      .arg(EsercizioD)
                      .arg(NumeroD));
  // Thrown before the try block, so it reaches the caller, unlike later errors, which are shown
  // here and give false. The cursor and the controls have not been touched yet.
  if (distinte.isEmpty()) throw XException(QStringLiteral("Distinta non trovata %1/%2").arg(EsercizioD).arg(NumeroD));
  // The first record decides the kind for the whole list, even when several records share the year
  // and number.
  const int tipoDistintaPag = distinte.first().Int(QStringLiteral("TipoDistintaPag"));

  // The supplier bounds, literals of the connection after the column.
  auto limitiConto = [&](const QString& alias) {
    // Both bounds are included and an empty one leaves that side open. The text starts with AND,
    // so it can only follow an existing condition.
    QString t;
    if (!ContoDa.isEmpty())
      t += QStringLiteral(" AND ") + alias + QStringLiteral("IdConto >= ") + db.LetteraleSQLUnicode(ContoDa);
    if (!ContoA.isEmpty())
      t += QStringLiteral(" AND ") + alias + QStringLiteral("IdConto <= ") + db.LetteraleSQLUnicode(ContoA);
    return t;
  };

  // A program without a graphical application object has no cursor to change, so the cast guards
  // both the set and the restore at the end.
  const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  if (gui) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // Set only once the controls are disabled, so a failed emptying of the table does not cause an
  // unmatched EnableControls.
  bool controlliSospesi = false;
  bool esito = false;
  try {
    // EAbort ends the method with false and without a message from here.
    if (!PulisciTabella(TDati, true, true)) throw EAbort();
    TDati->DisableControls();
    controlliSospesi = true;

    // Lives across all the records of the list. It also serves as the filter for the later
    // queries: a payment that is not in it gets no credit notes, totals or withholding.
    std::map<Pagamento, Testa> teste;
    // Copies the columns by name and leaves the row in insert state, so the caller can still
    // change it and must call Post. Null values are not copied.
    auto nuovaRiga = [&](const SqlRow& r, int progressivo) {
      TDati->Append();
      for (TXField* f : TDati->Fields()) {
        const QVariant v = r.Value(f->FieldName());
        if (!v.isNull()) f->SetAsVariant(v);
      }
      // Zeroed after the copy, so that a source column with the same name does not leave its value
      // in a work column.
      for (const char* c : kColonneAZero) TDati->FieldByName(QLatin1StringView(c))->SetAsFloat(0);
      TDati->FieldByName(QStringLiteral("EsercizioDistinta"))->SetAsInteger(EsercizioD);
      TDati->FieldByName(QStringLiteral("NumeroDistinta"))->SetAsInteger(NumeroD);
      TDati->FieldByName(QStringLiteral("Progressivo"))->SetAsInteger(progressivo);
    };
    // Moves TDati to the payment's head row, which callers then edit; false means there is none.
    auto trovaTesta = [&](const Pagamento& p) {
      return TDati->Locate(QStringLiteral("EsercizioEP;ProtocolloEP;Progressivo"), QVariantList{p.first, p.second, 0});
    };
    // Every row of a payment takes the payment's due and value dates.
    auto allineaDate = [&](const Pagamento& p, const QVariant& scadenza, const QVariant& valuta) {
      // Walks the whole table, credit notes included, and leaves the position at its end, so
      // anything to be written on the head row must be posted before.
      for (TDati->First(); !TDati->Eof(); TDati->Next()) {
        if (InteroCampo(TDati, QStringLiteral("EsercizioEP")) != p.first ||
            InteroCampo(TDati, QStringLiteral("ProtocolloEP")) != p.second)
          continue;
        TDati->Edit();
        TDati->FieldByName(QStringLiteral("DataScadenza"))->SetAsVariant(scadenza);
        TDati->FieldByName(QStringLiteral("DataValuta"))->SetAsVariant(valuta);
        TDati->Post();
      }
      // Kept in step with the rows, so that credit notes read from a later record of the list take
      // the new date.
      teste[p].dataScadenza = scadenza;
    };

    for (const SqlRow& d : distinte) {
      const int kDistinta = d.Int(QStringLiteral("KDistinta"));
      // The payments and their instalments.
      QString condizione = QStringLiteral(
                               " S.TipoScadenza = 2 AND S.KDistinta = %1 AND ( TS.FlScadenza = 1 OR ( "
                               "TS.FlScadenza = 3 AND S.FlEsito = 1 )) ")
                               .arg(kDistinta) +
                           limitiConto(QStringLiteral("S."));
      // Only this query filters on the print state; credit notes and totals follow it through the
      // payments collected in teste.
      if (FlStampa >= 0) condizione += QStringLiteral(" AND S.FlStDistintaEP = %1").arg(FlStampa);
      // No real payment should match -1/-1, so the first row starts a new one.
      Pagamento corrente{-1, -1};
      int progressivo = 0;
      for (const SqlRow& r :
           AllRows(db, QStringLiteral("SELECT S.* FROM Scadenze S INNER JOIN TipiMovScadenze TS ON "
                                      "TS.IdTipoMovimento = S.IdTipoMovimento WHERE ") +
                           condizione + QStringLiteral(" ORDER BY S.EsercizioEP, S.ProtocolloEP, S.KScadenze"))) {
        const Pagamento p{r.Int(QStringLiteral("EsercizioEP")), r.Int(QStringLiteral("ProtocolloEP"))};
        // Relies on the query's order by payment: rows of 2024/7, 2024/7 and 2024/8 get 0, 1 and
        // 0. Without that order a payment could get several head rows.
        progressivo = p == corrente ? progressivo + 1 : 0;
        corrente = p;
        nuovaRiga(r, progressivo);
        TDati->Post();
        // The test keeps the data of a payment already met in an earlier record of the list.
        if (progressivo == 0 && !teste.count(p))
          teste[p] = Testa{r.Value(QStringLiteral("DataScadenza")), r.Int(QStringLiteral("Esercizio")),
                           r.Int(QStringLiteral("Protocollo"))};
      }
      // The credit notes of the payments listed.
      if (!tipiChiusura.isEmpty()) {
        // Starting at 10000 keeps the notes apart from the instalment numbers and after them.
        // Types with FlScadenza 3 are split by FlEsito: 1 was read above as an instalment, 0 is
        // read here, so no row is listed twice.
        int progrNota = 10000;
        for (const SqlRow& r : AllRows(
                 db,
                 QStringLiteral("SELECT * FROM Scadenze WHERE TipoScadenza = 2 AND KDistinta = %1 AND "
                                "IdTipoMovimento IN %2 AND FlEsito = 0 ORDER BY EsercizioEP, ProtocolloEP, KScadenze")
                     .arg(kDistinta)
                     .arg(tipiChiusura))) {
          // A note whose payment was left out by the supplier bounds or the print state is dropped
          // with it.
          const auto t = teste.find({r.Int(QStringLiteral("EsercizioEP")), r.Int(QStringLiteral("ProtocolloEP"))});
          if (t == teste.end()) continue;
          nuovaRiga(r, progrNota++);
          // The note's own due date gives way to the payment's, so that they stay together when
          // sorted or grouped by date.
          TDati->FieldByName(QStringLiteral("DataScadenza"))->SetAsVariant(t->second.dataScadenza);
          TDati->Post();
        }
      }
      // The totals, discounts and bank data of each payment.
      static const QString gruppo = QStringLiteral(
          "EsercizioEP, ProtocolloEP, IdTipoMovimento, EstremiPag, DataScadenza, DataValuta, IdContoPres, IdBanca, "
          "IdAgenzia, ProgRifBanca, IdCausaleCVS, FlTipoCVS, CausaleIP, FlAddebitoSpesePag, ImportoSpese, CValoreSpese");
      // Grouping includes the bank columns and the type, so one payment can return several groups.
      // Their amounts add up on the head row.
      for (const SqlRow& g : AllRows(
               db,
               QStringLiteral("SELECT %1, SUM( DareDiv - AvereDiv ) AS TotaleDiv, SUM( Dare - Avere ) AS Totale, "
                              "COUNT(*) AS NumEffetti FROM Scadenze WHERE TipoScadenza = 2 AND KDistinta = %2 AND (( "
                              "IdTipoMovimento = 'AC' ) OR ( IdTipoMovimento = 'SC' ) OR ( IdTipoMovimento = 'AN' AND "
                              "FlEsito = 1 ))")
                       .arg(gruppo)
                       .arg(kDistinta) +
                   limitiConto(QString()) + QStringLiteral(" GROUP BY ") + gruppo +
                   QStringLiteral(" ORDER BY EsercizioEP, ProtocolloEP, IdTipoMovimento"))) {
        const Pagamento p{g.Int(QStringLiteral("EsercizioEP")), g.Int(QStringLiteral("ProtocolloEP"))};
        if (!teste.count(p) || !trovaTesta(p)) continue;
        TDati->Edit();
        // Discounts go only to the two Abbuono columns. Leaving early keeps them out of the
        // payment total and keeps their bank columns from replacing those of the payment.
        if (g.Text(QStringLiteral("IdTipoMovimento")).trimmed() == QLatin1String("SC")) {
          Aggiungi(TDati, "Abbuono", g.Amount(QStringLiteral("Totale")));
          Aggiungi(TDati, "AbbuonoDiv", g.Amount(QStringLiteral("TotaleDiv")));
          TDati->Post();
          continue;
        }
        // These are replaced, not added: with several groups the last one read gives the bank
        // data.
        for (const char* c : kColonneBanca)
          TDati->FieldByName(QLatin1StringView(c))->SetAsVariant(g.Value(QString::fromLatin1(c)));
        // The names cross here: TotaleImp takes the sum of the Div columns, and TotaleImpMC the
        // sum of Dare - Avere.
        Aggiungi(TDati, "TotaleImp", g.Amount(QStringLiteral("TotaleDiv")));
        Aggiungi(TDati, "TotaleImpMC", g.Amount(QStringLiteral("Totale")));
        Aggiungi(TDati, "NumEffetti", g.Int(QStringLiteral("NumEffetti")));
        TDati->Post();
        // Comes after Post because the scan moves away from the head row and opens edits of its
        // own.
        allineaDate(p, g.Value(QStringLiteral("DataScadenza")), g.Value(QStringLiteral("DataValuta")));
      }
    }

    // Kind 1 retains in proportion to what is paid on each invoice, kind 3 takes the recorded
    // amounts in full. Other kinds keep the zeros set on the new rows.
    if (tipoDistintaPag == 1 || tipoDistintaPag == 3) {
      const int dec = FormatiApplicazione().GetDecimali(fnValoreIT);
      const auto* bcge = XZT4Config ? XZT4Config->GetBCGE01() : nullptr;
      // Without a configuration, split payment counts as off.
      const bool splitPayment = bcge && (bcge->FlSplitPayment() == 2 || bcge->FlSplitPayment() == 3);
      for (const auto& [p, testa] : teste) {
        long double R = 0, P = 0, I = 0;
        const QVariantMap chiave{{QStringLiteral("E"), p.first}, {QStringLiteral("P"), p.second}};
        if (tipoDistintaPag == 1) {
          // Each fee invoice paid by the payment, with the amount paid and
          // the discount on its instalment.
          for (
              const SqlRow& f : AllRows(
                  db,
                  QStringLiteral(
                      "SELECT S.IdConto, S.NumDocumento, S.DataDocumento, M.TotaleDocumento, M.ImportoRda, M.ImportoInpsC, "
                      "M.ImportoInailC, COALESCE( CI.FlTipoEnte, 0 ) AS FlTipoEnte,\n"
                      "COALESCE(( SELECT SUM( A.Dare - A.Avere ) FROM Scadenze A WHERE A.TipoScadenza = S.TipoScadenza "
                      "AND A.Esercizio = S.Esercizio AND A.Protocollo = S.Protocollo AND A.NumRata = S.NumRata AND "
                      "A.EsercizioEP = S.EsercizioEP AND A.ProtocolloEP = S.ProtocolloEP AND A.IdTipoMovimento = 'AC' "
                      "), 0 ) AS ImportoSaldato,\n"
                      "COALESCE(( SELECT SUM( A.Dare - A.Avere ) FROM Scadenze A WHERE A.TipoScadenza = S.TipoScadenza "
                      "AND A.Esercizio = S.Esercizio AND A.Protocollo = S.Protocollo AND A.NumRata = S.NumRata AND "
                      "A.EsercizioEP = S.EsercizioEP AND A.ProtocolloEP = S.ProtocolloEP AND A.IdTipoMovimento = 'SC' "
                      "), 0 ) AS ImportoAbbuono\n"
                      "FROM Scadenze S\nINNER JOIN TipiMovScadenze TS ON TS.IdTipoMovimento = S.IdTipoMovimento\n"
                      "INNER JOIN MovRitenute M ON M.KScadenze = S.KScadenze\n"
                      "LEFT JOIN CodiciInps CI ON CI.IdCodiceInps = M.IdCodiceInps\n"
                      "WHERE S.TipoScadenza = 2 AND S.EsercizioEP = :E AND S.ProtocolloEP = :P AND M.FlTipoMovimento = 0 "
                      "AND (( TS.FlScadenza = 1 ) OR ( TS.FlScadenza = 2 AND S.FlLibero01 = 0 ))\nORDER BY S.KScadenze"),
                  chiave)) {
            bool enasarco = false;
            long double ec = 0, ea = 0;
            if (f.Int(QStringLiteral("FlTipoEnte")) == 1 && DMIBrda)
              enasarco = DMIBrda->CalcolaImportoEnasarco(f.Text(QStringLiteral("IdConto")),
                                                         f.Text(QStringLiteral("NumDocumento")),
                                                         f.Day(QStringLiteral("DataDocumento")), ec, ea);
            // The call may have written to ec before returning false, so it is cleared and does
            // not alter the share below.
            if (!enasarco) ec = 0;
            long double totale = f.Amount(QStringLiteral("TotaleDocumento"));
            // With split payment the VAT is not paid to the supplier, so it must leave the total,
            // or a full payment would look like a partial one.
            if (splitPayment) totale -= CalcolaIvaSplitPaymentDaScadenze(2, testa.esercizio, testa.protocollo);
            // The share of the invoice settled, with the discount counted as paid. For a total of
            // 1000 with ec 0, 480 paid and 20 of discount give 0.5, so a withholding of 200 counts
            // for 100. A total of zero gives 1, which avoids the division and takes the amounts
            // whole.
            const long double quota =
                Zero(totale)
                    ? 1
                    : (f.Amount(QStringLiteral("ImportoSaldato")) + f.Amount(QStringLiteral("ImportoAbbuono"))) /
                          (totale - ec);
            // Rounded for each invoice before summing, so the head row matches the sum of the
            // single rounded amounts.
            R += ArrotondaValore(dec, f.Amount(QStringLiteral("ImportoRda")) * quota);
            // When the Enasarco calculation succeeds, the invoice's ImportoInpsC and ImportoInailC
            // are not retained; its contribution has already reduced the divisor of the share.
            if (!enasarco) {
              P += ArrotondaValore(dec, f.Amount(QStringLiteral("ImportoInpsC")) * quota);
              I += ArrotondaValore(dec, f.Amount(QStringLiteral("ImportoInailC")) * quota);
            }
          }
        } else {
          for (const SqlRow& a :
               AllRows(db,
                       QStringLiteral(
                           "SELECT M.ImportoRda, M.ImportoInpsC, M.ImportoInailC, COALESCE( CI.FlTipoEnte, 0 ) AS "
                           "FlTipoEnte FROM Scadenze S\nINNER JOIN MovRitenute M ON M.KScadenze = S.KScadenze\n"
                           "LEFT JOIN CodiciInps CI ON CI.IdCodiceInps = M.IdCodiceInps\n"
                           "WHERE S.TipoScadenza = 2 AND S.EsercizioEP = :E AND S.ProtocolloEP = :P AND "
                           "M.FlTipoMovimento = 1\nORDER BY S.KScadenze"),
                       chiave)) {
            R += a.Amount(QStringLiteral("ImportoRda"));
            // A missing code counts as FlTipoEnte 0 through the COALESCE, so its amount is
            // included. ImportoInailC is added whatever the type.
            if (a.Int(QStringLiteral("FlTipoEnte")) == 0) P += a.Amount(QStringLiteral("ImportoInpsC"));
            I += a.Amount(QStringLiteral("ImportoInailC"));
          }
        }
        // With nothing to retain, the head keeps the zeros it was created with.
        if ((Zero(R) && Zero(P) && Zero(I)) || !trovaTesta(p)) continue;
        TDati->Edit();
        TDati->FieldByName(QStringLiteral("ImportoRDA"))->SetAsFloat(R);
        TDati->FieldByName(QStringLiteral("ImportoInpsC"))->SetAsFloat(P);
        TDati->FieldByName(QStringLiteral("ImportoInailC"))->SetAsFloat(I);
        // Must follow the totals step, since it lowers the sum built there: 1000 with 200, 30 and
        // 10 retained becomes 760. TotaleImpMC stays gross.
        Aggiungi(TDati, "TotaleImp", -(R + P + I));
        TDati->Post();
      }
    }

    // The lookups and scans have moved the position, so the caller gets the table back on its
    // first row.
    TDati->First();
    esito = !TDati->IsEmpty();
    // An empty result is not an error: the user gets a message that depends on the print filter,
    // and the method returns false.
    if (!esito)
      MostraMessaggio(FlStampa == 1 ? QStringLiteral("Distinta non stampata in definitivo oppure non esistente")
                                    : QStringLiteral("Nessun pagamento trovato"),
                      mtInformation, {mbOK});
  } catch (const EAbort&) {
    esito = false;
  } catch (const XException& e) {
    // A row still being inserted or edited is dropped before the message appears, leaving the
    // table in browse state.
    if (TDati->Active() && (TDati->State() == dsInsert || TDati->State() == dsEdit)) TDati->Cancel();
    Avviso(e.Message());
    esito = false;
  }
  // Reached after success and after both handlers, so the controls and the cursor are restored in
  // each of these cases.
  if (controlliSospesi) TDati->EnableControls();
  if (gui) QGuiApplication::restoreOverrideCursor();
  return esito;
}
