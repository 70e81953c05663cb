// TDMISLpr: the quantities reserved by pick lists, per warehouse, product,
// variant, location, lot and dimension, following the pick-list rows.
#include "erp/base/Amounts.h"
#include "erp/base/SqlRowReader.h"
#include "erp/documents/FulfilmentSupport.h"
#include "erp/procedures/DMI_SLpr.h"
#include "erp/procedures/ProcedureHelpers.h"
#include "erp/procedures/ProcedureMessages.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;
using procedurehelpers::AnnullaModifica;
using procedurehelpers::Avvisa;

// Adds one quantity to the totals row of its six-part key, or takes it away when FlStorno is set,
// creating the row if needed. The first function given to EsitoRegola handles a failure: it
// cancels the pending edit before showing the message, so the dataset is not left half changed.
bool TDMISLpr::AggiornaLPRProgressivi(const TAggLPRPrg& A) {
  TDataSet* ds = A.dsLPRProgressivi;
  return EsitoRegola(
      [&](const QString& testo) {
        AnnullaModifica(ds);
        Avvisa(testo);
      },
      [&] {
        // Without a cause there is nothing to check and the totals are updated.
        if (!A.IdCausale.isEmpty()) {
          const auto causale =
              FirstRow(Database(), QStringLiteral("SELECT FlGesQtaPre FROM LPRCausali WHERE IdCausale = :C"),
                       {{QStringLiteral("C"), A.IdCausale}});
          if (!causale) {
            Avvisa(proceduremsg::CausaleListaPrelievoInesistente(A.IdCausale));
            return false;
          }
          // A cause that does not manage reserved quantities counts as success with nothing
          // written. This comes before the dataset test, so such a call does not need
          // dsLPRProgressivi.
          if (causale->Int(QStringLiteral("FlGesQtaPre")) == 0) return true;
        }
        if (!ds) throw XException(QStringLiteral("Progressivi delle liste di prelievo non disponibili"));
        // The text parts go through TextParam both here and when a row is appended. The two must
        // stay alike, or a stored row would not be found again and a second one would be added for
        // the same key.
        const QVariantList chiave{A.IdMagazzino,       TextParam(A.IdProdotto), TextParam(A.IdVariante),
                                  TextParam(A.Gruppo), TextParam(A.IdLotto),    TextParam(A.IdDimensioneD)};
        if (ds->Locate(QStringLiteral("IdMagazzino;IdProdotto;IdVariante;Gruppo;IdLotto;IdDimensioneD"), chiave)) {
          ds->Edit();
        } else {
          ds->Append();
          ds->FieldByName(QStringLiteral("IdMagazzino"))->SetAsInteger(A.IdMagazzino);
          ds->FieldByName(QStringLiteral("IdProdotto"))->SetAsString(TextParam(A.IdProdotto));
          ds->FieldByName(QStringLiteral("IdVariante"))->SetAsString(TextParam(A.IdVariante));
          ds->FieldByName(QStringLiteral("Gruppo"))->SetAsString(TextParam(A.Gruppo));
          ds->FieldByName(QStringLiteral("IdLotto"))->SetAsString(TextParam(A.IdLotto));
          ds->FieldByName(QStringLiteral("IdDimensioneD"))->SetAsString(TextParam(A.IdDimensioneD));
        }
        const TKFormati& f = FormatiApplicazione();
        const int dec1 = f.GetDecimali(fnQuantita), dec2 = f.GetDecimali(fnQuantitaSec);
        const long double segno = A.FlStorno ? -1 : 1;
        // Rounds the new total, not just the amount added. With two decimals, 10.25 and a reversal
        // of 4.50 give 10.25 - 4.50 = 5.75.
        auto aggiungi = [&](const char* campo, long double qta, int dec) {
          ds->FieldByName(QLatin1String(campo))->SetAsFloat(ArrotondaValore(dec, NumeroCampo(ds, campo) + segno * qta));
        };
        aggiungi("QtaPrenotata", A.QtaPrenotata, dec1);
        aggiungi("QtaPrenotata2", A.QtaPrenotata2, dec2);
        // Each quantity is written twice, in the overall total and in the part with or without an
        // order: 5 from an order raises QtaPrenotata and QtaPrenotataDaOrd by 5 and leaves
        // QtaPrenotataNoOrd as it was. A reversal needs the same FlDaOrd as the original posting,
        // or the two parts drift apart.
        aggiungi(A.FlDaOrd ? "QtaPrenotataDaOrd" : "QtaPrenotataNoOrd", A.QtaPrenotata, dec1);
        aggiungi(A.FlDaOrd ? "QtaPrenotata2DaOrd" : "QtaPrenotata2NoOrd", A.QtaPrenotata2, dec2);
        ds->Post();
        return true;
      });
}

// Turns one pick-list row into calls of AggiornaLPRProgressivi, one per quantity detail or a
// single one when there are none. Rows that are not to be counted return true without any change.
bool TDMISLpr::AggiornaLPRProgressiviDaDoc(bool FlStorno, TDataSet* dsTesta, TDataSet* dsRighe,
                                           TDataSet* dsProgressivi) {
  return EsitoRegola(Avvisa, [&] {
    // A link to any of these three documents ends the work here, for a posting and a reversal
    // alike.
    for (const char* legame : {"KBolleCliR", "KFattureCliR", "KPackingR"})
      if (InteroCampo(dsRighe, QLatin1String(legame)) != 0) return true;
    const int rigoOrdine = InteroCampo(dsRighe, QStringLiteral("KOrdineR"));
    // The query runs only for rows that come from an order; a count above 0 leaves the totals
    // untouched.
    if (rigoOrdine != 0 &&
        IntOf(Database().ScalarValue(XSQLTestProd->CommandText(), {{QStringLiteral("KOrdineR"), rigoOrdine}})) > 0)
      return true;

    TAggLPRPrg a;
    a.FlStorno = FlStorno;
    a.IdMagazzino = InteroCampo(dsRighe, QStringLiteral("IdMagazzino"));
    a.IdProdotto = TestoCampo(dsRighe, QStringLiteral("IdProdotto"));
    a.IdCausale = TestoCampo(dsTesta, QStringLiteral("IdCausale"));
    a.dsLPRProgressivi = dsProgressivi;
    a.FlDaOrd = rigoOrdine != 0;
    const QString um = TestoCampo(dsRighe, QStringLiteral("IdUM"));
    const long double fattore = NumeroCampo(dsRighe, "FattConvProd");
    if (!DMIBMag) throw XException(QStringLiteral("Modulo di magazzino non disponibile"));
    a.QtaPrenotata = NumeroCampo(dsRighe, "Quantita");
    a.QtaPrenotata2 = NumeroCampo(dsRighe, "Quantita2");
    // Converts QtaPrenotata in place, from the row's unit and factor. QtaPrenotata2 is not
    // converted and goes on as read.
    if (!DMIBMag->ConvQuantitaProdotto(a.IdProdotto, um, fattore, a.QtaPrenotata, false)) return false;

    const QList<SqlRow> dettagli =
        AllRows(Database(), qDettRigo->CommandText(),
                {{QStringLiteral("KTesta"), InteroCampo(dsRighe, QStringLiteral("KPrelieviT"))},
                 {QStringLiteral("KRigo"), InteroCampo(dsRighe, QStringLiteral("KPrelieviR"))}});
    // Only here is the quantity of the row itself posted, with variant, location, lot and
    // dimension left empty.
    if (dettagli.isEmpty()) return AggiornaLPRProgressivi(a);
    for (const SqlRow& d : dettagli) {
      // The copy keeps warehouse, product, cause, sign and order flag, and the detail supplies the
      // rest. Its quantities replace those of the row: a row of 10 with details of 6 and 4 posts 6
      // and 4, never the 10 as well.
      TAggLPRPrg x = a;
      x.IdVariante = d.Text(QStringLiteral("IdVariante"));
      x.Gruppo = d.Text(QStringLiteral("Gruppo"));
      x.IdLotto = d.Text(QStringLiteral("IdLotto"));
      x.IdDimensioneD = d.Text(QStringLiteral("IdDimensioneD"));
      x.QtaPrenotata = d.Amount(QStringLiteral("Quantita"));
      x.QtaPrenotata2 = d.Amount(QStringLiteral("Quantita2"));
      // The detail's quantity was read afresh, so it needs its own conversion; the one made on the
      // row does not carry over.
      if (!DMIBMag->ConvQuantitaProdotto(a.IdProdotto, um, fattore, x.QtaPrenotata, false)) return false;
      // Stops at the first detail that fails; those before it have already been posted to the
      // dataset.
      if (!AggiornaLPRProgressivi(x)) return false;
    }
    return true;
  });
}
