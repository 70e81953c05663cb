// The ordinary stock movement that mirrors a phase movement row: a
// MovMagazzino row (FlTipoDocum 199, KRigoDoc = the phase row's KMagTR)
// under one ordinary header per phase protocol (FlOrigine 2), with its
// detail quantities (kind 99), cost details, stock levels, batch balances,
// project stock and serials.
#include "erp/stock/DMI_BClv.h"

#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/DMI_BMat.h"
#include "erp/stock/StockHelpers.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

namespace {

using stockhelpers::Magazzino;
using stockhelpers::Matricole;
using stockhelpers::MatricoleGestite;
using stockhelpers::Scrivi;
using stockhelpers::ValoreUnitario;

TDataSet* CausaliMagazzino() {
  // Stops with a readable error instead of following a null module pointer. The returned table
  // belongs to DMIBase, so callers must not free it.
  if (!DMIBase) throw XException(QStringLiteral("Modulo DMIBase non disponibile"));
  return DMIBase->lkCausMagaz;
}

// Fills the part of the batch data that is the same for every detail of a movement. Callers still
// have to set variant, group, batch, quantity and value before passing it to AggiornaSaldiLotti.
TDatiLotti DatiLotto(TDataSet* mov, const QString& um) {
  TDatiLotti d;
  Magazzino().InitDatiLotto(d);
  d.Prodotto = TestoCampo(mov, "IdProdotto");
  d.IdMagazzino = InteroCampo(mov, "IdMagazzino1");
  d.DataDoc = std::floor(FieldDay(mov, QStringLiteral("DataMovimento")));
  d.IdUM = um;
  return d;
}

}  // namespace

// TipoOp 2 writes a new mirror, 3 removes the existing one, and 1 does both in turn: it undoes the
// old mirror, then builds a fresh one from the phase row. On writing, DsMovMag itself is edited
// and posted to receive the mirror's key.
bool TDMIBClv::CLV_ReplicaMagazzinoBase(int TipoOp, TDataSet* DsMovMag) {
  TXClientTable* tabelle[] = {TRSMovMagD,   TRSMovMag,     TRSMovMagT,          TRSDettQtaDoc,
                              TRSEsistenze, TRSLottiSaldi, TRSEsistenzeProgetti};
  // The first lambda handles a failure by showing the text and closing all seven tables; the
  // second does the work and reports its errors by throwing.
  return EsitoRegola(
      [&](const QString& testo) {
        MostraMessaggio(testo, mtWarning, {mbOK});
        for (TXClientTable* t : tabelle) ChiudiClientTable(t);
      },
      [&] {
        // A phase row whose KMovMag is 0 has no mirror, so there is nothing to change or remove
        // and the call succeeds. TipoOp 1 therefore doesn't create a mirror where none existed.
        if ((TipoOp == 1 || TipoOp == 3) && InteroCampo(DsMovMag, "KMovMag") == 0) return true;
        TXDatabase& db = Database();
        TDMIBMag& mag = Magazzino();
        TDataSet* causali = CausaliMagazzino();
        for (TXClientTable* t : tabelle) {
          // The connection is assigned only while the table is closed. The second check opens a
          // table that is still inactive after RiapriDataSet.
          if (!t->Active()) t->SetDBConnection(&db);
          RiapriDataSet(t);
          if (!t->Active()) t->Open();
        }
        const int kMagTR = InteroCampo(DsMovMag, "KMagTR");
        const int esercizio = InteroCampo(DsMovMag, "Esercizio");
        // The product's first unit labels every batch update below, both undoing and writing. It
        // stays empty if the product isn't found.
        QString um;
        if (const auto p = mag.ProdottoMovimento(TestoCampo(DsMovMag, "IdProdotto"))) um = p->IdUm1;
        // Carries the protocol from the undo part to the write part, so with TipoOp 1 the new
        // mirror keeps the old one's number. With TipoOp 2 it is looked up or newly assigned.
        int protocollo = 0;

        // The undo takes its figures from the old mirror, not from the phase row, which may
        // already hold changed values. The mirror must therefore stay the current record of
        // TRSMovMag until every balance has been reversed.
        if (TipoOp == 1 || TipoOp == 3) {
          const int kMovMag = InteroCampo(DsMovMag, "KMovMag");
          if (!TRSMovMag->Locate(QStringLiteral("KMovMag"), kMovMag))
            throw XException(QStringLiteral("Movimento di magazzino base non trovato <%1>").arg(kMovMag));
          protocollo = InteroCampo(TRSMovMag, "Protocollo");
          const int annoMirror = InteroCampo(TRSMovMag, "Esercizio");
          db.ExecSQL(QStringLiteral("DELETE FROM MovMagazzinoD WHERE KMovMag = :K"), {{QStringLiteral("K"), kMovMag}});
          const long double unitario = ValoreUnitario(TRSMovMag);
          // The details are read into a separate list, so deleting them from TRSDettQtaDoc inside
          // the loop doesn't disturb the iteration.
          const auto dettagli =
              AllRows(db,
                      QStringLiteral("SELECT IdVariante, Gruppo, IdLotto, IdDimensioneD, Quantita FROM "
                                     "DettQtaDoc WHERE FlTipoDocumento = 99 AND KTestaDoc = 0 AND KRigoDoc "
                                     "= :K ORDER BY KDettQta"),
                      {{QStringLiteral("K"), kMovMag}});
          for (const SqlRow& r : dettagli) {
            const QString variante = r.Text(QStringLiteral("IdVariante")), gruppo = r.Text(QStringLiteral("Gruppo")),
                          lotto = r.Text(QStringLiteral("IdLotto"));
            if (!TRSDettQtaDoc->Locate(
                    QStringLiteral("FlTipoDocumento;KTestaDoc;KRigoDoc;IdVariante;Gruppo;IdLotto;IdDimensioneD"),
                    QVariant(QVariantList{99, 0, kMovMag, TextParam(variante), TextParam(gruppo), TextParam(lotto),
                                          TextParam(QString())})))
              continue;
            TDatiLotti d = DatiLotto(TRSMovMag, um);
            d.IdVariante = variante;
            d.Gruppo = gruppo;
            d.IdLotto = lotto;
            d.Quantita = AmountOf(r.Value(QStringLiteral("Quantita")));
            // Uses the same formula as the write part, so the reversal takes off what was added: 3
            // pieces at a unit value of 2.50 give 7.50 both times.
            d.Valore = ArrotondaValore(FormatiApplicazione().GetDecimali(fnValoreIT), d.Quantita * unitario);
            if (!mag.AggiornaSaldiLotti(1, TestoCampo(TRSMovMag, "IdCausale"), d, TRSLottiSaldi, true, nullptr, 0))
              throw XException(QStringLiteral("Errore in annullamento progressivi lotto"));
            TRSDettQtaDoc->Delete();
          }
          // The leading true asks for a reversal; the write part makes the same calls with false.
          // Stock levels and project stock both read the movement row, so they come before its
          // Delete.
          if (!mag.AggiornaEsistenzeMagazzino(true, TRSMovMag, causali, TRSEsistenze, true))
            throw XException(QStringLiteral("Errore in storno progressivi magazzino base"));
          if (!mag.AggiornaEsistenzeProgetti(true, TRSMovMag, causali, TRSEsistenzeProgetti))
            throw XException(QStringLiteral("Errore in aggiornamento esistenze progetti!"));
          if (MatricoleGestite()) {
            QString errore;
            if (!Matricole().EliminaMatricoleMag(99, TRSMovMag, errore))
              throw XException(QStringLiteral("Errore in cancellazione matricole da replica magazzino: ") + errore);
          }
          // Comes last among the undo steps, because batches, stock levels, project stock and
          // serials all needed this row.
          TRSMovMag->Delete();
          // Only a plain removal may drop the header. With TipoOp 1 a new row is about to go under
          // the same protocol, so an empty header is left in place for it.
          if (TipoOp == 3) {
            // The count is made in the database, not in the client table, so it relies on the
            // Delete above having already reached MovMagazzino. The header goes only when no other
            // row uses its year and protocol.
            const int rimaste =
                db.ScalarValue(QStringLiteral("SELECT COUNT( KMovMag ) FROM MovMagazzino WHERE Esercizio = "
                                              ":E AND Protocollo = :P"),
                               {{QStringLiteral("E"), annoMirror}, {QStringLiteral("P"), protocollo}})
                    .toInt();
            if (rimaste == 0) {
              if (!TRSMovMagT->Locate(QStringLiteral("Esercizio;Protocollo"),
                                      QVariant(QVariantList{annoMirror, protocollo})))
                throw XException(QStringLiteral("Testa movimento di magazzino base non trovato <%1/%2>")
                                     .arg(annoMirror)
                                     .arg(protocollo));
              TRSMovMagT->Delete();
            }
          }
        }

        if (TipoOp == 1 || TipoOp == 2) {
          if (TipoOp == 2) {
            // All mirrors of one phase movement share one ordinary header.
            const auto r = FirstRowValues(
                db,
                QStringLiteral("SELECT M.Protocollo FROM CLVMovMagazzino CM LEFT JOIN MovMagazzino M "
                               "ON ( M.KMovMag = CM.KMovMag ) WHERE CM.KMovMag <> 0 AND CM.Esercizio "
                               "= :E AND CM.Protocollo = :P AND CM.KMagTR <> :K AND M.Protocollo IS NOT NULL GROUP BY "
                               "M.Protocollo "
                               "ORDER BY M.Protocollo"),
                {{QStringLiteral("E"), esercizio},
                 {QStringLiteral("P"), InteroCampo(DsMovMag, "Protocollo")},
                 {QStringLiteral("K"), kMagTR}});
            protocollo = r ? IntOf((*r)[0]) : 0;
            // No sister row has a mirror yet, so this is the first of its phase movement and
            // SetProtocolloMagazzino supplies a new number through the last argument.
            if (protocollo == 0 &&
                !mag.SetProtocolloMagazzino(esercizio, std::floor(FieldDay(DsMovMag, QStringLiteral("DataMovimento"))),
                                            protocollo))
              throw XException(
                  QStringLiteral("Errore in aggiornamento protocolli magazzino esercizio <%1>").arg(esercizio));
          }
          TRSMovMag->Append();
          // The new key is saved before the copy, since the phase row has a KMovMag of its own
          // that could overwrite it. The Scrivi calls after the copy put back the key and set the
          // fields that must differ from the source.
          const int kMovMag = InteroCampo(TRSMovMag, "KMovMag");
          CopiaCampiRecord(TRSMovMag, DsMovMag, 0, 0, false);
          Scrivi(TRSMovMag, "KMovMag", kMovMag);
          Scrivi(TRSMovMag, "Esercizio", esercizio);
          Scrivi(TRSMovMag, "Protocollo", protocollo);
          Scrivi(TRSMovMag, "FlTipoDocum", 199);
          Scrivi(TRSMovMag, "KRigoDoc", kMagTR);
          Scrivi(TRSMovMag, "KTestaDoc", 0);
          TRSMovMag->Post();
          // Runs after the Post, so the levels are updated from the finished mirror row with its
          // own key and protocol.
          if (!mag.AggiornaEsistenzeMagazzino(false, TRSMovMag, causali, TRSEsistenze, true))
            throw XException(QStringLiteral("Errore in aggiornamento progressivi magazzino base"));
          if (!mag.AggiornaEsistenzeProgetti(false, TRSMovMag, causali, TRSEsistenzeProgetti))
            throw XException(QStringLiteral("Errore in aggiornamento esistenze progetti!"));

          // Cost details.
          qAggMagBase->SetDatabase(&db);
          // The same query object serves the cost details and then the detail quantities, so it
          // must be closed before each new statement is set.
          if (qAggMagBase->Active()) qAggMagBase->Close();
          qAggMagBase->SetSQL({QStringLiteral("SELECT * FROM CLVMovMagazzinoD"), QStringLiteral("WHERE KMagTR = :K"),
                               QStringLiteral("ORDER BY IdCosto")});
          qAggMagBase->ParamByName(QStringLiteral("K"))->SetValue(kMagTR);
          qAggMagBase->Open();
          for (qAggMagBase->First(); !qAggMagBase->Eof(); qAggMagBase->Next()) {
            TRSMovMagD->Append();
            CopiaCampiRecord(TRSMovMagD, qAggMagBase, 0, 0, false);
            // The source rows hang on the phase row's KMagTR; the copies are tied to the new
            // mirror through KMovMag.
            Scrivi(TRSMovMagD, "KMovMag", kMovMag);
            TRSMovMagD->Post();
          }
          qAggMagBase->Close();

          // Detail quantities, their batch balances and serials.
          const long double unitario = ValoreUnitario(TRSMovMag);
          const bool matricole = MatricoleGestite();
          // Loads the phase row's serials once. The set stays open because both the whole-row case
          // and the loop over the details draw on it, and it is closed after the loop.
          if (matricole) {
            if (cdsMatricoleMagReplica->Active()) cdsMatricoleMagReplica->Close();
            cdsMatricoleMagReplica->SetDatabase(&db);
            cdsMatricoleMagReplica->ParamByName(QStringLiteral("KRigo"))->SetValue(kMagTR);
            cdsMatricoleMagReplica->Open();
          }
          qAggMagBase->SetSQL({QStringLiteral("SELECT * FROM DettQtaDoc"),
                               QStringLiteral("WHERE FlTipoDocumento = 199 AND KTestaDoc = 0 AND KRigoDoc = :K"),
                               QStringLiteral("ORDER BY KDettQta")});
          qAggMagBase->ParamByName(QStringLiteral("K"))->SetValue(kMagTR);
          qAggMagBase->Open();
          // Without detail quantities the serials are registered once for the whole movement, with
          // no detail table and zero detail keys. Otherwise the loop registers them detail by
          // detail, so the two paths never both run.
          if (matricole && qAggMagBase->IsEmpty()) {
            QString errore;
            if (!Matricole().GeneraMatricoleMag(false, 99, TRSMovMag, cdsMatricoleMagReplica, nullptr, 0, 0, errore,
                                                true))
              throw XException(QStringLiteral("Errore in registrazione matricole da replica magazzino: ") + errore);
          }
          for (qAggMagBase->First(); !qAggMagBase->Eof(); qAggMagBase->Next()) {
            TRSDettQtaDoc->Append();
            // As with the movement row, the detail's new key is kept aside and written back after
            // the copy. The source is kind 199 under kMagTR; the copy becomes kind 99 under
            // kMovMag, which is where the undo part looks for it.
            const int kDett = InteroCampo(TRSDettQtaDoc, "KDettQta");
            CopiaCampiRecord(TRSDettQtaDoc, qAggMagBase, 0, 0, false);
            Scrivi(TRSDettQtaDoc, "KDettQta", kDett);
            Scrivi(TRSDettQtaDoc, "FlTipoDocumento", 99);
            Scrivi(TRSDettQtaDoc, "KTestaDoc", 0);
            Scrivi(TRSDettQtaDoc, "KRigoDoc", kMovMag);
            TRSDettQtaDoc->Post();
            if (matricole) {
              QString errore;
              // Passes both the source detail's key and the copy's key, which ties the serials of
              // the one to the other. The copy must be posted first.
              if (!Matricole().GeneraMatricoleMag(false, 99, TRSMovMag, cdsMatricoleMagReplica, TRSDettQtaDoc,
                                                  InteroCampo(qAggMagBase, "KDettQta"),
                                                  InteroCampo(TRSDettQtaDoc, "KDettQta"), errore, true))
                throw XException(QStringLiteral("Errore in registrazione dettaglio matricole da replica magazzino: ") +
                                 errore);
            }
            TDatiLotti d = DatiLotto(TRSMovMag, um);
            d.IdVariante = TestoCampo(TRSDettQtaDoc, "IdVariante");
            d.Gruppo = TestoCampo(TRSDettQtaDoc, "Gruppo");
            d.IdLotto = TestoCampo(TRSDettQtaDoc, "IdLotto");
            d.Quantita = NumeroCampo(TRSDettQtaDoc, "Quantita");
            d.Valore = ArrotondaValore(FormatiApplicazione().GetDecimali(fnValoreIT), d.Quantita * unitario);
            // The leading 0 adds to the batch balances, where the undo part passes 1 to take off.
            if (!mag.AggiornaSaldiLotti(0, TestoCampo(TRSMovMag, "IdCausale"), d, TRSLottiSaldi, true, nullptr, 0))
              throw XException(QStringLiteral("Errore in generazione progressivi lotto"));
          }
          qAggMagBase->Close();
          if (matricole) cdsMatricoleMagReplica->Close();

          // The ordinary header, marked as the mirror of a phase movement.
          if (!TRSMovMagT->Locate(QStringLiteral("Esercizio;Protocollo"),
                                  QVariant(QVariantList{esercizio, protocollo}))) {
            if (!mag.GeneraTestaMovMagazzinoDaRigo(TRSMovMag, TRSMovMagT))
              throw XException(QStringLiteral("Errore in generazione testa movimento magazzino base"));
          }
          // A header that was just located has to be put into edit mode, while a generated one may
          // still be in insert or edit, so the state is checked first.
          if (TRSMovMagT->State() != dsEdit && TRSMovMagT->State() != dsInsert) TRSMovMagT->Edit();
          Scrivi(TRSMovMagT, "FlOrigine", 2);
          TRSMovMagT->Post();

          // Stores the mirror's key in the phase row. Later calls with TipoOp 1 or 3 find the
          // mirror through it, and sister rows use it to join the same header. The caller's
          // dataset is left posted.
          if (DsMovMag->State() != dsEdit && DsMovMag->State() != dsInsert) DsMovMag->Edit();
          Scrivi(DsMovMag, "KMovMag", kMovMag);
          DsMovMag->Post();
        }
        return true;
      });
}
