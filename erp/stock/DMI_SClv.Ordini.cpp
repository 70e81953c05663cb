// Subcontractor orders kept in step with the delivery notes that fulfil
// them: quantities, values, warehouse and states of order rows and headers,
// the customer orders a quantity fulfils, the cost data of a phase.
#include <QDate>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/DMI_SClv.h"
#include "erp/stock/StockHelpers.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

// Carries what a delivery note row ships or settles back into the subcontractor order, and derives
// states and shipped values from the result. CreaComponentiOrdini must run first, because the
// other methods share the lookups, client tables and statements it creates. AggiornaRigoOT posts
// the order row or detail, while AggiornaStatoTestaOT counts the row states stored in the
// database, so rows have to be written before their header is recomputed. Both hand EsitoRegola a
// failure handler that cancels open edits and shows the message. The record returned here is a
// single static one, made at the first call, holding rules supplied by other code;
// LeggiDatiFaseDoc raises an error when the rule it needs is not set.
TRegoleDocumentiCLV& RegoleDocumentiCLV() {
  static TRegoleDocumentiCLV regole;
  return regole;
}

namespace {

using stockhelpers::Avviso;
using stockhelpers::Dec;
using stockhelpers::InModifica;
using stockhelpers::Parametro;
using stockhelpers::Scrivi;
using stockhelpers::ScriviValore;

// Accepts null and leaves a dataset that is not in edit or insert alone, so a failure handler can
// call it whatever point the work had reached.
void AnnullaSenzaErrori(TDataSet* ds) {
  // On an error path: the failure being reported is the caller's.
  IgnoraErrori([&] {
    if (ds && (ds->State() == dsEdit || ds->State() == dsInsert)) ds->Cancel();
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// Components

void TDMISClv::CreaComponentiOrdini() {
  // The lookups are only created here; the methods that read them call
  // moduleconnection::BindDatasets first, so that they follow the module's current connection.
  auto lookup = [this](const char* name, const char* table) { return moduleconnection::Lookup(this, name, table); };
  lkCLVCausaliOrdini = lookup("lkCLVCausaliOrdini", "CLVCausaliOrdini");
  lkCLVCausaliBolle = lookup("lkCLVCausaliBolle", "CLVCausaliBolle");
  lkCLVCausaliFatture = lookup("lkCLVCausaliFatture", "CLVCausaliFatture");
  lkCLVGruppiFasi = lookup("lkCLVGruppiFasi", "CLVGruppiFasi");
  lkCLVFasi = lookup("lkCLVFasi", "CLVFasi");
  lkCLVTerFasi = lookup("lkCLVTerFasi", "CLVTerFasi");
  lkCLVArticoliFasi = lookup("lkCLVArticoliFasi", "CLVArticoliFasi");
  lkCLVOrdiniTeste = lookup("lkCLVOrdiniTeste", "CLVOrdiniTeste");
  lkCLVOrdiniRighe = lookup("lkCLVOrdiniRighe", "CLVOrdiniRighe");
  lkCLVOrdiniDet = lookup("lkCLVOrdiniDet", "CLVOrdiniDet");
  lkCLVBolleTeste = lookup("lkCLVBolleTeste", "CLVBolleTeste");
  lkCLVFattureTeste = lookup("lkCLVFattureTeste", "CLVFattureTeste");
  lkCLVFattureRighe = lookup("lkCLVFattureRighe", "CLVFattureRighe");
  lkCLVFattureTot = lookup("lkCLVFattureTot", "CLVFattureTot");
  lkCLVMovMagazzino = lookup("lkCLVMovMagazzino", "CLVMovMagazzino");
  lkCLVMovMagazzinoT = lookup("lkCLVMovMagazzinoT", "CLVMovMagazzinoT");
  lkDetQtaDoc = lookup("lkDetQtaDoc", "DettQtaDoc");

  // The last argument, vuoto, is the table's starting condition, written so that ordinary rows do
  // not match it, such as a key equal to -1.
  auto client = [this](const char* name, const char* table, const char* vuoto) {
    return moduleconnection::Client(this, name, table, vuoto);
  };
  TRSOrdiniT = client("TRSOrdiniT", "CLVOrdiniTeste", "KOrdTT = -1");
  TRSBolleT = client("TRSBolleT", "CLVBolleTeste", "KBolleTT = -1");
  trsFattForT = client("trsFattForT", "CLVFattureTeste", "KFattureTT = -1");
  TRSDettQtaDoc = client("TRSDettQtaDoc", "DettQtaDoc", "FlTipoDocumento = -1");
  TRSEsistenzeArtFase = client("TRSEsistenzeArtFase", "CLVEsistenzeArtFase", "IdProdotto = ''");

  // Unlike the tables above, this one belongs to the local work database. Its index keeps the rows
  // of one product, variant, Gruppo and lot together, phase after phase.
  TMPEsistenzeFasi = new TXTable(this);
  TMPEsistenzeFasi->SetName(QStringLiteral("TMPEsistenzeFasi"));
  TMPEsistenzeFasi->SetDatabaseName(QStringLiteral("LocalDatabase"));
  TMPEsistenzeFasi->SetTableName(QStringLiteral("t_CLVEsistenzeArtFase"));
  TMPEsistenzeFasi->SetIndexFieldNames(
      QStringLiteral("IdProdotto;IdVariante;Gruppo;IdLotto;IdFase;IdMagazzino;Esercizio"));

  // An empty text is not set at all: qTemp and qTmpLis start without a statement, and whoever uses
  // them must give them one before opening.
  auto query = [this](const char* name, const QString& text) {
    auto* q = new TXQuery(this);
    q->SetName(QString::fromLatin1(name));
    if (!text.isEmpty()) q->SetSQLText(text);
    return q;
  };
  // Phase movement rows of causals that move phase stock, with their detail
  // quantities (kind 199) when they have them.
  qMovMag = query(
      "qMovMag",
      QStringLiteral(
          "SELECT M.KMagTR, M.IdProdotto, COALESCE( D.IdVariante, '' ) AS IdVariante, COALESCE( D.Gruppo, '' ) AS "
          "Gruppo, COALESCE( D.IdLotto, '' ) AS IdLotto, M.IdFase, M.IdMagazzino1, M.DataMovimento, COALESCE( "
          "D.Quantita, M.Quantita ) AS Quantita, M.Valore, M.IdCausale, A.IdUM1, M.Quantita AS QuantitaMov FROM "
          "CLVMovMagazzino M INNER JOIN CausaliMagaz C ON ( C.IdCausale = M.IdCausale AND C.FlGesFase = 1 ) LEFT "
          "JOIN DettQtaDoc D ON ( D.FlTipoDocumento = 199 AND D.KTestaDoc = 0 AND D.KRigoDoc = M.KMagTR ) LEFT JOIN "
          "Articoli A ON ( A.IdProdotto = M.IdProdotto ) WHERE COALESCE( M.IdFase, '' ) <> '' ORDER BY M.IdProdotto, "
          "4, 5, 6, M.IdFase, M.IdMagazzino1, M.DataMovimento"));
  qTemp = query("qTemp", {});
  qTmpLis = query("qTmpLis", {});

  // No connection is attached here. Prepara does it just before use, so these statements can be
  // created before the database is known.
  auto sql = [this](const char* name, const QString& text) {
    auto* ds = new TXSQLDataSet(this);
    ds->SetName(QString::fromLatin1(name));
    ds->SetCommandText(text);
    return ds;
  };
  // Gives one line per FlGenFattura value present among the rows of the return, so a return with
  // mixed rows yields several lines and an empty one yields none.
  XSQLLeggiRieFatt = sql("XSQLLeggiRieFatt",
                         QStringLiteral("SELECT FlGenFattura, COUNT( * ) AS Numero FROM CLVMovRientro WHERE KMovRieT = "
                                        ":KMovRieT GROUP BY FlGenFattura"));
  // The minimum makes the least advanced row decide: rows in states 2, 2 and 1 give 1. Rows
  // without a product do not count, and with no other rows the result is null.
  XSQLAggStatoRieOrdine =
      sql("XSQLAggStatoRieOrdine",
          QStringLiteral("SELECT MIN( FlStatoRie ) AS FlStatoRie FROM CLVOrdiniRighe WHERE KOrdTT = :KOrdTT AND "
                         "COALESCE( IdProdotto, '' ) <> ''"));
  // Row and header both have columns Sconto1 to Sconto5; the suffixes R and T keep them apart in
  // the result.
  XSQLCalcImportiRientro = sql(
      "XSQLCalcImportiRientro",
      QStringLiteral("SELECT R.Prezzo, R.FlPrezzoForf, R.IdIva, R.Sconto1 AS Sconto1R, R.Sconto2 AS Sconto2R, "
                     "R.Sconto3 AS Sconto3R, R.Sconto4 AS Sconto4R, R.Sconto5 AS Sconto5R, T.IdDivisa, T.Cambio, "
                     "T.Sconto1 AS Sconto1T, T.Sconto2 AS Sconto2T, T.Sconto3 AS Sconto3T, T.Sconto4 AS Sconto4T, "
                     "T.Sconto5 AS Sconto5T, T.ScontoPagamento FROM CLVOrdiniRighe R INNER JOIN CLVOrdiniTeste T ON ( "
                     "T.KOrdTT = R.KOrdTT ) WHERE R.KOrdTR = :KOrdTR"));
  // CLVMovRientroTot holds two sets of totals for a return, told apart by Progressivo: 100 and
  // above for FlDaEvadere 1, below 100 for 0. Deleting one set leaves the other in place, so each
  // can be rebuilt separately.
  XSQLEliminaTotaliRientro =
      sql("XSQLEliminaTotaliRientro",
          QStringLiteral("DELETE FROM CLVMovRientroTot WHERE KMovRieT = :KMovRieT AND ( ( :FlDaEvadere = 1 AND "
                         "Progressivo >= 100 ) OR ( :FlDaEvadere = 0 AND Progressivo < 100 ) )"));
  // Grouping includes the exchange rate, so one VAT code ordered at two rates gives two lines.
  // With FlDaEvadere 1, details already tied to an invoice row and returns with FlGenFattura 2 or
  // more drop out; a return without a header row counts as FlGenFattura 0.
  XSQLCalcolaTotaliRientro = sql(
      "XSQLCalcolaTotaliRientro",
      QStringLiteral("SELECT R.IdIva, A.Aliquota, V.DecValore, T.Cambio, SUM( D.ImportoNN ) AS Importo, SUM( "
                     "D.ControvaloreNN ) AS Controvalore FROM CLVMovRientroD D INNER JOIN CLVOrdiniRighe R ON ( "
                     "R.KOrdTR = D.KOrdTR ) INNER JOIN CLVOrdiniTeste T ON ( T.KOrdTT = R.KOrdTT ) LEFT JOIN "
                     "CLVMovRientroT H ON ( H.KMovRieT = D.KMovRieT ) LEFT JOIN AliquoteIva A ON ( A.IdIva = R.IdIva "
                     ") LEFT JOIN Divise V ON ( V.IdDivisa = T.IdDivisa ) WHERE D.KMovRieT = :KMovRieT AND "
                     "D.FlAggOrdine = 1 AND ( :FlDaEvadere = 0 OR ( COALESCE( H.FlGenFattura, 0 ) < 2 AND COALESCE( "
                     "D.KFattureTR, 0 ) = 0 ) ) GROUP BY R.IdIva, A.Aliquota, V.DecValore, T.Cambio ORDER BY R.IdIva"));
  // The row limit is the connection's: set when the statement runs.
  XSQLEsisteDDTEvasione = sql("XSQLEsisteDDTEvasione", {});
}

// Closes the statement before touching its connection and reads Database() at each call, so a
// statement last used on another connection moves to the current one. The caller then sets the
// parameters, opens it and closes it.
TXSQLDataSet* TDMISClv::Prepara(TXSQLDataSet* ds) const {
  TXDatabase* db = &Database();
  if (ds->Active()) ds->Close();
  if (ds->SQLConnection() != db) ds->SetSQLConnection(db);
  return ds;
}

// ---------------------------------------------------------------------------
// Orders and delivery notes

bool TDMISClv::AggiornaStatoTestaOT(int KOrdT, TDataSet* DsOrdT, bool FlDocOrigine) {
  // Recomputes the header state from its rows. With FlDocOrigine the caller is already on the
  // header and owns its edit: KOrdT is then not used, and the state is written without an Edit or
  // a Post here.
  return EsitoRegola(
      [&](const QString& testo) {
        // An edit owned by the caller must survive the failure, so only an edit opened by this
        // method is cancelled.
        if (!FlDocOrigine) AnnullaSenzaErrori(DsOrdT);
        Avviso(testo);
      },
      [&] {
        if (!FlDocOrigine && !DsOrdT->Locate(QStringLiteral("KOrdTT"), KOrdT)) return false;
        // The key is read back from the dataset because with FlDocOrigine no Locate has taken
        // place, and the current record is what counts.
        const int chiave = InteroCampo(DsOrdT, "KOrdTT");
        TXDatabase* db = &Database();
        // The rows are counted on the header dataset's own connection when it has one, so that
        // both are read from the same database; the module's connection is the fallback.
        if (auto* x = dynamic_cast<TXDataSet*>(DsOrdT); x && x->Database()) db = x->Database();
        // Rows of a class-2 type count only when carried into a document.
        int conta[4] = {0, 0, 0, 0};
        for (const SqlRow& r : AllRows(
                 *db,
                 QStringLiteral("SELECT R.FlStato FROM CLVOrdiniRighe R LEFT JOIN TipiRigoCfg C ON ( "
                                "C.FlTipoDocumento = 22 AND C.IdCausale = '' AND C.TipoRigo = R.TipoRigo ) WHERE "
                                "R.KOrdTT = :KOrdTT AND ( COALESCE( C.FlClasseRigo, 0 ) <> 2 OR C.FlEsportaBol = 1 OR "
                                "C.FlEsportaFat = 1 OR C.FlEsportaPak = 1 )"),
                 {{QStringLiteral("KOrdTT"), chiave}})) {
          const int s = r.Int(QStringLiteral("FlStato"));
          // A state outside 0 to 3 is left out of the total too, so it cannot keep the header from
          // reaching 2 or 3.
          if (s >= 0 && s <= 3) ++conta[s];
        }
        const int totale = conta[0] + conta[1] + conta[2] + conta[3];
        int stato = 0;
        // All rows in 3 give 3; a mix of 2 and 3 gives 2; any 1 or 2 among other rows gives 1. So
        // 2 and 3 give 2, 0 and 2 give 1, but 0 and 3 give 0, since state 3 alone does not count
        // as progress. No rows give 0.
        if (totale == 0)
          stato = 0;
        else if (conta[3] == totale)
          stato = 3;
        else if (conta[2] + conta[3] == totale)
          stato = 2;
        else if (conta[1] + conta[2] > 0)
          stato = 1;
        if (stato != InteroCampo(DsOrdT, "FlStato")) {
          if (!FlDocOrigine) InModifica(DsOrdT);
          Scrivi(DsOrdT, "FlStato", stato);
          if (!FlDocOrigine) DsOrdT->Post();
        }
        // Done even when the state has not changed. A stock module that is not there is treated
        // like a refused update.
        if (!DMIBMag || !DMIBMag->AggiornaMovImpegno(22, chiave, -1))
          throw XException(QStringLiteral("Errore in aggiornamento movimenti impegno"));
        return true;
      });
}

bool TDMISClv::AggiornaRigoOT(int TipoOp, int TipoDoc, TDataSet* DsDocR, TDataSet* DsOrdR, TDataSet* DsOrdD,
                              TDataSet* qDetQta, long double QtaOld, long double QtaSaldoOld, bool FlImpegnatoDT,
                              bool FlOrdinatoDT, int IdMagazzinoDT) {
  // Only delivery notes of kind 20 are handled; any other kind returns false without a message.
  // TipoOp 1 takes back QtaOld and QtaSaldoOld, while any other value adds the quantities now on
  // DsDocR, so a changed row needs one call of each sort.
  if (TipoDoc != 20) return false;
  // Declared outside both lambdas so that the failure handler can cancel the edit on whichever
  // dataset was chosen; it stays null until then.
  TDataSet* target = nullptr;
  return EsitoRegola(
      [&](const QString& testo) {
        AnnullaSenzaErrori(target);
        AnnullaSenzaErrori(TRSDettQtaDoc);
        Avviso(testo);
      },
      [&] {
        const bool prodotto = InteroCampo(DsDocR, "FlTipoProdotto") == 0;
        const int kOrdD = InteroCampo(DsDocR, "KOrdD");
        // A product row works on the order row even when it carries a KOrdD. Another row works on
        // the order detail when it has one, else on the order row, whose quantities then stay as
        // they are.
        const bool suDettaglio = !prodotto && kOrdD >= 1;
        if (suDettaglio) {
          if (!DsOrdD || !DsOrdD->Locate(QStringLiteral("KOrdTD"), kOrdD)) return false;
          target = DsOrdD;
        } else {
          if (!DsOrdR || !DsOrdR->Locate(QStringLiteral("KOrdTR"), InteroCampo(DsDocR, "KOrdR"))) return false;
          target = DsOrdR;
        }
        // The fulfilled quantity has a different column name at each level; QuantitaSal is called
        // the same in both.
        const char* evasa = suDettaglio ? "QuantitaEva" : "QuantitaSpe";
        const bool aggiunta = TipoOp != 1;

        moduleconnection::BindDatasets(this, database_);
        const int kOrdTR = InteroCampo(target, "KOrdTR");
        // The header of a detail: its own key, else its row's.
        int kOrdTT = InteroCampo(target, "KOrdTT");
        // Needed for a detail too: the order row must exist, and it supplies the header key when
        // the detail's own KOrdTT is 0.
        if (!lkCLVOrdiniRighe->Locate(QStringLiteral("KOrdTR"), kOrdTR))
          throw XException(QStringLiteral("Errore in lettura rigo ordine"));
        if (kOrdTT == 0) kOrdTT = InteroCampo(lkCLVOrdiniRighe, "KOrdTT");
        if (!lkCLVOrdiniTeste->Locate(QStringLiteral("KOrdTT"), kOrdTT))
          throw XException(QStringLiteral("Errore in lettura testa ordine"));

        const int decQ = Dec(fnQuantita);
        InModifica(target);
        if (prodotto) {
          const TTipoRigoDoc* tipo =
              TrovaTipoRigoDoc(22, TestoCampo(lkCLVOrdiniTeste, "IdCausale"), InteroCampo(target, "TipoRigo"));
          // Rows of class 2 are followed by state alone, with no quantities or values: 2 when a
          // delivery note row with FlSaldoRigo 1 is added, 0 in every other case, including taking
          // back.
          if (tipo && tipo->FlClasseRigo == 2) {
            Scrivi(target, "FlStato", !aggiunta ? 0 : (InteroCampo(DsDocR, "FlSaldoRigo") == 1 ? 2 : 0));
            target->Post();
            return true;
          }
        }
        if (prodotto || suDettaglio) {
          long double fatta = NumeroCampo(target, evasa);
          long double saldata = NumeroCampo(target, "QuantitaSal");
          if (aggiunta) {
            fatta = ArrotondaValore(decQ, fatta + NumeroCampo(DsDocR, "Quantita"));
            saldata = ArrotondaValore(decQ, saldata + NumeroCampo(DsDocR, "QuantitaSaldo"));
            // The first delivery with a warehouse fixes it together with the two flags; later
            // deliveries find IdMagazzinoDDT filled and leave all three alone.
            if (prodotto && InteroCampo(target, "IdMagazzinoDDT") == 0) {
              Scrivi(target, "IdMagazzinoDDT", IdMagazzinoDT);
              Scrivi(target, "FlOrdinatoDDT", FlOrdinatoDT ? 1 : 0);
              Scrivi(target, "FlImpegnatoDDT", FlImpegnatoDT ? 1 : 0);
            }
          } else {
            // Taking back uses the quantities passed as arguments, because DsDocR may already hold
            // the new ones.
            fatta = ArrotondaValore(decQ, fatta - QtaOld);
            saldata = ArrotondaValore(decQ, saldata - QtaSaldoOld);
            // Once nothing is shipped any more, the warehouse and flags are cleared, so that the
            // next delivery can set them again.
            if (prodotto && ConfrontaValori(decQ, fatta, 0) == 0) {
              Scrivi(target, "IdMagazzinoDDT", 0);
              Scrivi(target, "FlOrdinatoDDT", 0);
              Scrivi(target, "FlImpegnatoDDT", 0);
            }
          }
          ScriviValore(target, evasa, fatta);
          ScriviValore(target, "QuantitaSal", saldata);
        }
        if (prodotto) {
          const long double ordinata = NumeroCampo(target, "QuantitaOrd");
          const long double spedita = NumeroCampo(target, "QuantitaSpe");
          // What is still to ship: 100 ordered, 60 shipped and 10 cancelled leave 30, hence state
          // 1. Settling those 30 brings it to 0 and the state to 2. With nothing shipped and
          // something left the state is 0.
          const long double residuo = ArrotondaValore(
              decQ, ordinata - spedita - NumeroCampo(target, "QuantitaAnn") - NumeroCampo(target, "QuantitaSal"));
          int stato = 2;
          if (ConfrontaValori(decQ, residuo, 0) > 0) stato = ConfrontaValori(decQ, spedita, 0) <= 0 ? 0 : 1;
          Scrivi(target, "FlStato", stato);
          // A finished row takes its full amounts, even when part of the quantity was cancelled or
          // settled instead of shipped. It also avoids a rounding difference on the last delivery.
          if (stato == 2) {
            ScriviValore(target, "ImportoSpedito", NumeroCampo(target, "ImportoNN"));
            ScriviValore(target, "ControvSpedito", NumeroCampo(target, "ControValoreNN"));
          } else {
            // An open row takes its share: 60 shipped of 100 on an ImportoNN of 250 gives 150. The
            // test on the ordered quantity prevents a division by zero, and each amount is rounded
            // to the decimals of its own format.
            const long double rapporto = ConfrontaValori(decQ, ordinata, 0) != 0 ? spedita / ordinata : 0;
            ScriviValore(target, "ImportoSpedito",
                         ArrotondaModo(0, Dec(fnValoreES), NumeroCampo(target, "ImportoNN") * rapporto, 0));
            ScriviValore(target, "ControvSpedito",
                         ArrotondaModo(0, Dec(fnValoreIT), NumeroCampo(target, "ControValoreNN") * rapporto, 0));
          }
        }
        target->Post();

        // The order's detail quantities that the delivery note's details fulfil.
        if (!prodotto && !suDettaglio) return true;
        // Detail quantities of order rows are stored under kind 22, those of order details under
        // kind 97.
        const int tipoDettaglio = prodotto ? 22 : 97;
        if (!TRSDettQtaDoc->Active()) TRSDettQtaDoc->Open();
        TRSDettQtaDoc->Svuota();
        if (!qDetQta) return true;
        // Reopened so that the loop reads the rows as they are now, not those of an earlier
        // opening.
        RiapriDataSet(qDetQta);
        const bool saldo = InteroCampo(DsDocR, "FlSaldoRigo") == 1;
        for (qDetQta->First(); !qDetQta->Eof(); qDetQta->Next()) {
          const int evaso = InteroCampo(qDetQta, "KDettDocEva");
          // Details that fulfil nothing, or whose target is not found, are passed over without an
          // error.
          if (evaso == 0 || !TRSDettQtaDoc->Locate(QStringLiteral("KDettQta"), evaso)) continue;
          // KDettDocEva may lead to a detail of another kind, which must not be changed from here.
          if (InteroCampo(TRSDettQtaDoc, "FlTipoDocumento") != tipoDettaglio) continue;
          TRSDettQtaDoc->Edit();
          const long double q = NumeroCampo(qDetQta, "Quantita");
          if (aggiunta) {
            const long double spedita = ArrotondaValore(decQ, NumeroCampo(TRSDettQtaDoc, "QuantitaSpe") + q);
            ScriviValore(TRSDettQtaDoc, "QuantitaSpe", spedita);
            // With FlSaldoRigo 1 the rest is written off as settled: 100 ordered and 70 shipped
            // give 30. Without it the settled quantity goes back to 0, whatever it was before.
            ScriviValore(TRSDettQtaDoc, "QuantitaSal",
                         saldo ? ArrotondaValore(decQ, NumeroCampo(TRSDettQtaDoc, "Quantita") - spedita) : 0);
          } else {
            ScriviValore(TRSDettQtaDoc, "QuantitaSpe",
                         ArrotondaValore(decQ, NumeroCampo(TRSDettQtaDoc, "QuantitaSpe") - q));
            // Taking back clears the settled quantity altogether instead of subtracting from it,
            // since it was computed as a remainder and not added up.
            ScriviValore(TRSDettQtaDoc, "QuantitaSal", 0);
          }
          TRSDettQtaDoc->Post();
        }
        qDetQta->Close();
        return true;
      });
}

// Spreads QtaEva over the selected customer order rows still open, in the configured order,
// appending entries "key#quantity#flag" to the list without clearing it. Flag 2 means the row is
// taken whole, 1 in part, and key 0 with flag 0 marks a quantity no row could absorb. With rows of
// 4 and 8 to ship, 10 gives 4 with flag 2 and 6 with flag 1; 15 gives 4 and 8 with flag 2, then 3
// under key 0.
bool TDMISClv::CheckEvaOrdiniCli(const QString& IdProdotto, long double QtaEva, QStringList& ElencoRigheOrdini,
                                 TDataSet* /*tOrdiniTmpT*/, TDataSet* /*tOrdiniTmpR*/, TXQuery* qOrdiniTmp) {
  const int decQ = Dec(fnQuantita);
  if (IdProdotto.isEmpty() || ConfrontaValori(decQ, QtaEva, 0) == 0 || !qOrdiniTmp) return false;
  const auto* sclv = ConfigStore().GetSCLV01();
  // Up to three sort criteria, each with its own direction at the same position in discendenti. A
  // value other than 1, 2 or 3 adds no column.
  const int chiavi[3] = {sclv->FlRicOrdine1(), sclv->FlRicOrdine2(), sclv->FlRicOrdine3()};
  const int discendenti[3] = {sclv->FlOrdRicOrdine1(), sclv->FlOrdRicOrdine2(), sclv->FlOrdRicOrdine3()};
  QStringList ordine;
  for (int n = 0; n < 3; ++n) {
    QStringList colonne;
    switch (chiavi[n]) {
      case 1: colonne = {QStringLiteral("T.DataConsegna")}; break;
      case 2: colonne = {QStringLiteral("T.DataDocumento")}; break;
      case 3: colonne = {QStringLiteral("T.Anno"), QStringLiteral("T.Serie"), QStringLiteral("T.Numero")}; break;
      default: break;
    }
    // DESC applies to a single column in SQL, so it is repeated for each one; otherwise a
    // descending criterion 3 would turn only the number around.
    for (const QString& c : colonne) ordine << (discendenti[n] == 1 ? c + QStringLiteral(" DESC") : c);
  }
  QString sql = QStringLiteral(
      "SELECT R.* FROM t_SelOrdCliBR R INNER JOIN t_SelOrdCliBT T ON ( T.KOrdiniCliT = R.KOrdiniCliT ) WHERE "
      "T.FlSelez = 1 AND R.FlStato < 2 AND R.IdProdotto = :IdProdotto");
  // Without any criterion there is no ORDER BY, and which rows are served first is left to the
  // database.
  if (!ordine.isEmpty()) sql += QStringLiteral(" ORDER BY ") + ordine.join(QStringLiteral(", "));
  qOrdiniTmp->Close();
  qOrdiniTmp->SetSQLText(sql);
  if (TXParam* p = qOrdiniTmp->ParamByName(QStringLiteral("IdProdotto"))) p->SetValue(TextParam(IdProdotto));
  qOrdiniTmp->Open();
  // Set up after the Open, so the early return, the normal end and an exception in the loop all
  // close the query.
  struct Chiusura {
    TXQuery* q;
    ~Chiusura() {
      // Closing the look-up on the way out (a destructor may not throw).
      IgnoraErrori([&] { q->Close(); });
    }
  } chiusura{qOrdiniTmp};
  // False here means that no selected row matches the product; the list is then untouched and
  // carries no remainder entry.
  if (qOrdiniTmp->IsEmpty()) return false;
  long double rimanente = QtaEva;
  for (qOrdiniTmp->First(); !qOrdiniTmp->Eof(); qOrdiniTmp->Next()) {
    const long double daSpedire = NumeroCampo(qOrdiniTmp, "QtaDaSpedire");
    long double presa = daSpedire;
    int segno = 2;
    // Only a strictly smaller remainder makes a partial row: 8 left against 8 to ship takes the
    // row whole, with flag 2.
    if (ConfrontaValori(decQ, rimanente, daSpedire) < 0) {
      presa = rimanente;
      segno = 1;
    }
    rimanente = ArrotondaValore(decQ, rimanente - presa);
    ElencoRigheOrdini
        << QStringLiteral("%1#%2#%3").arg(InteroCampo(qOrdiniTmp, "KOrdiniCliR")).arg(FloatToStr(presa)).arg(segno);
    if (ConfrontaValori(decQ, rimanente, 0) <= 0) break;
  }
  if (ConfrontaValori(decQ, rimanente, 0) > 0)
    ElencoRigheOrdini << QStringLiteral("0#") + FloatToStr(rimanente) + QStringLiteral("#0");
  return true;
}

void TDMISClv::LeggiDatiFaseDoc(int TipoDoc, TDataSet* DST, TDataSet* DSR, bool FlAggiorna) {
  // The caller must already have the row in edit or insert. In any other state the method does
  // nothing, and it neither starts nor posts an edit.
  if (!DSR || (DSR->State() != dsEdit && DSR->State() != dsInsert)) return;
  const QString fase = TestoCampo(DSR, "IdFase");
  if (fase.isEmpty()) return;
  moduleconnection::BindDatasets(this, database_);
  // An unknown phase leaves the cost data of the row as it is, with no error.
  if (!lkCLVFasi->Locate(QStringLiteral("IdFase"), TextParam(fase))) return;
  // The configuration decides what a phase supplies: a cost type from which the accounts are
  // derived, or the cost account itself.
  if (ConfigStore().GetSCLV01()->FlGesContropart()) {
    const QString tipoCosto = TestoCampo(lkCLVFasi, "IdTipoCosto");
    if (tipoCosto.isEmpty()) return;
    Scrivi(DSR, "IdTipoCosto", TextParam(tipoCosto));
    // Without FlAggiorna only the cost type changes and the accounts stay as they are. The rule
    // runs after IdTipoCosto is written, so it can read the new value from DSR.
    if (FlAggiorna) {
      const auto& regola = RegoleDocumentiCLV().ImpostaContiRigoDoc;
      if (!regola) throw XException(QStringLiteral("Modulo delle regole dei documenti non disponibile"));
      regola(TipoDoc, DST, DSR);
    }
  } else {
    // The account and its IdContoTp are written as a pair; when the phase has no account, neither
    // is touched.
    const QString conto = TestoCampo(lkCLVFasi, "IdContoCosto");
    if (conto.isEmpty()) return;
    Scrivi(DSR, "IdContoTp", TextParam(TestoCampo(lkCLVFasi, "IdContoCostoTp")));
    Scrivi(DSR, "IdConto", TextParam(conto));
  }
}

bool TDMISClv::EsisteDDTEvasione(int AKOrdineTer) {
  TXSQLDataSet* q = Prepara(XSQLEsisteDDTEvasione);
  // One row is enough to answer, so the limit spares reading the others. Its syntax depends on the
  // dialect of the current connection, which is why the text is built at each call.
  const QString testo =
      Database().Dialect().ApplyRowLimit(QStringLiteral("SELECT 1 FROM CLVBolleRighe WHERE KOrdR = :KOrdR"), 1);
  // The text is replaced only when it differs, as after a change of connection, and before the
  // parameter is set, because parameters belong to the statement text.
  if (q->CommandText() != testo) q->SetCommandText(testo);
  Parametro(q, "KOrdR", AKOrdineTer);
  q->Open();
  // Read before the Close, since the end-of-data test needs the open result.
  const bool esiste = !q->Eof();
  q->Close();
  return esiste;
}
