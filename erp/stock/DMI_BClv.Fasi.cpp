// Phase stock movements of subcontracting documents: the phase protocol,
// the movement header and rows of a document, their detail quantities
// (DettQtaDoc of kind 199), phase stock and cost details, and the stock check
// of the components consumed by receipts and returns.
#include "erp/stock/DMI_BClv.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlQuery>
#include <cmath>
#include <optional>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/PriceListChanges.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BMag.h"
#include "erp/stock/DMI_BMat.h"
#include "erp/stock/StockHelpers.h"
#include "erp/stock/StockMessages.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XOwnTransaction.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

namespace {

using stockhelpers::Annulla;
using stockhelpers::Avviso;
using stockhelpers::DataTesto;
using stockhelpers::Dec;
using stockhelpers::Giorno;
using stockhelpers::InModifica;
using stockhelpers::Magazzino;
using stockhelpers::Matricole;
using stockhelpers::MatricoleGestite;
using stockhelpers::Pronta;
using stockhelpers::Scrivi;
using stockhelpers::ScriviGiorno;
using stockhelpers::ScriviValore;
using stockhelpers::SenzaMagazzino;
using stockhelpers::ValoreUnitario;

// The settings of a stock causal the phase rows read.
struct CausaleFase {
  // Tells a causal that was read from one that is missing. The defaults describe no transfer, so
  // an object that was never filled can still be asked Doppia().
  bool trovata = false;
  QString id;
  QString IdContropartita;
  int FlClasse = -1;
  int FlGesProgetti = 0;
  int FlCostiConsMat = 0;
  QString IdGruppoVoci;
  // A transfer is recognised by class 4 or by a counterpart causal, and it makes two phase rows:
  // SubNumOrdine 0 for the movement and 1 for its counter row.
  bool Doppia() const { return trovata && (FlClasse == 4 || !IdContropartita.isEmpty()); }
  // The causal of the counter row (a transfer without a counterpart moves
  // back with its own causal).
  QString Contro() const { return IdContropartita.isEmpty() ? id : IdContropartita; }
};

// An empty or unknown id raises nothing here: the result comes back with trovata false and the id
// kept, and the caller decides whether that is an error. IdContropartita is trimmed because a
// value of blanks would otherwise make the causal look like a transfer.
CausaleFase LeggiCausaleFase(TXDatabase& db, const QString& id) {
  CausaleFase c;
  c.id = id;
  if (id.isEmpty()) return c;
  const auto r =
      FirstRow(db,
               QStringLiteral("SELECT IdContropartita, FlClasse, FlGesProgetti, FlCostiConsMat, IdGruppoVoci "
                              "FROM CausaliMagaz WHERE IdCausale = :C"),
               {{QStringLiteral("C"), TextParam(id)}});
  if (!r) return c;
  c.trovata = true;
  c.IdContropartita = r->Text(QStringLiteral("IdContropartita")).trimmed();
  c.FlClasse = IntOf(r->Value(QStringLiteral("FlClasse")));
  c.FlGesProgetti = IntOf(r->Value(QStringLiteral("FlGesProgetti")));
  c.FlCostiConsMat = IntOf(r->Value(QStringLiteral("FlCostiConsMat")));
  c.IdGruppoVoci = r->Text(QStringLiteral("IdGruppoVoci")).trimmed();
  return c;
}

// One call of the row generation: what it was given and what the steps
// work out on the way.
struct GenerazioneFase {
  TDMIBClv* clv = nullptr;
  // 1 rewrites the row, 2 writes a new one, 3 deletes it. The value can differ from the caller's:
  // a change turns into a deletion when the article keeps no stock.
  int TipoOp = 2;
  int TipoDoc = 20;
  bool FlDettCosti = false;
  TDataSet* DsDocT = nullptr;
  TDataSet* DsDocR = nullptr;
  // The current record of this dataset is the state the methods share. Trova moves it, and the
  // reversing and writing steps work on whatever row it stands on, so nothing may move it between
  // Trova and the steps that follow.
  TDataSet* DsMovMag = nullptr;
  TDataSet* DsEsistMag = nullptr;
  TDataSet* DsMovMagD = nullptr;
  TDataSet* matricole = nullptr;

  // The causal of the movement being written, which may come from CausaliMagScar instead of the
  // caller. The causal of the earlier version of the row is kept apart, in the calling method.
  CausaleFase causale;
  int esercizio = 0;
  int chiaveRigo = 0;
  int chiaveTesta = 0;
  // May be null. Compila then treats the row as one that handles quantities.
  const TTipoRigoDoc* tipoRigo = nullptr;
  QString umProdotto;

  TXDatabase& Db() const { return clv->Database(); }

  // Unit and conversion factor come from the document row, so the same call serves the row's
  // quantities and those of its details. The parameter is a copy that the conversion changes in
  // place; a failed conversion raises the caller's message and ends the generation.
  long double Converti(long double q, const QString& errore) const {
    if (!Magazzino().ConvQuantitaProdotto(TestoCampo(DsDocR, "IdProdotto"), TestoCampo(DsDocR, "IdUm"),
                                          NumeroCampo(DsDocR, "FattConvProd"), q, false))
      throw XException(errore);
    return q;
  }

  // Product, phase, warehouse and date come from the phase row, not from the document. Before
  // Compila they describe what was posted earlier, afterwards what is about to be posted, and both
  // directions rely on this. Variant, group, lot, quantity and value are left to the caller.
  TDatiLotti DatiRigo(const QString& um, long double fattore) const {
    TDatiLotti d;
    Magazzino().InitDatiLotto(d);
    d.Prodotto = TestoCampo(DsMovMag, "IdProdotto");
    d.IdFase = TestoCampo(DsMovMag, "IdFase");
    d.IdMagazzino = InteroCampo(DsMovMag, "IdMagazzino1");
    d.DataDoc = Giorno(DsMovMag, "DataMovimento");
    d.IdUM = um;
    d.FattConvProd = fattore;
    return d;
  }

  // Takes the detail quantities of the current phase row off the phase
  // stock and deletes them; whether the row had any.
  bool StornaDettagli() {
    TDMIBMag& mag = Magazzino();
    const int k = InteroCampo(DsMovMag, "KMagTR");
    const long double unitario = ValoreUnitario(DsMovMag);
    // The causal is the one stored on the phase row, so the reversal undoes the earlier posting
    // even when the document now carries another causal.
    const QString causaleRigo = TestoCampo(DsMovMag, "IdCausale");
    const auto righe = AllRows(Db(),
                               QStringLiteral("SELECT KDettQta, IdVariante, Gruppo, IdLotto, Quantita FROM DettQtaDoc "
                                              "WHERE FlTipoDocumento = 199 AND KTestaDoc = 0 AND KRigoDoc = :K "
                                              "ORDER BY KDettQta"),
                               {{QStringLiteral("K"), k}});
    // The details were read into a list before the loop, so deleting them from the table while
    // going through them disturbs no open cursor.
    for (const SqlRow& r : righe) {
      // The stored quantities were converted when they were written, so they go back in the
      // article's own unit with a factor of 1.
      TDatiLotti d = DatiRigo(umProdotto, 1);
      d.IdVariante = r.Text(QStringLiteral("IdVariante"));
      d.Gruppo = r.Text(QStringLiteral("Gruppo"));
      d.IdLotto = r.Text(QStringLiteral("IdLotto"));
      d.Quantita = AmountOf(r.Value(QStringLiteral("Quantita")));
      d.Valore = ArrotondaValore(Dec(fnValoreIT), d.Quantita * unitario);
      if (!mag.SCLV_AggiornaEsistenzeFasi(true, causaleRigo, d, DsEsistMag, true, true, 0))
        throw XException(QStringLiteral("Errore in storno esistenze!"));
      Db().ExecSQL(QStringLiteral("DELETE FROM DettQtaDoc WHERE KDettQta = :K"),
                   {{QStringLiteral("K"), IntOf(r.Value(QStringLiteral("KDettQta")))}});
    }
    // True means the details have already taken the quantity off the stock. Storna then skips the
    // reversal of the whole row, which would count it twice.
    return !righe.isEmpty();
  }

  // The whole row on the phase stock (a row without detail quantities).
  void EsistenzeRigo(bool storno) {
    // Quantity and value are those the phase row holds now. A reversal therefore has to run before
    // Compila overwrites them, and a posting after it.
    TDatiLotti d = DatiRigo(TestoCampo(DsDocR, "IdUm"), NumeroCampo(DsDocR, "FattConvProd"));
    d.Quantita = NumeroCampo(DsMovMag, "Quantita");
    d.Valore = NumeroCampo(DsMovMag, "Valore");
    if (!Magazzino().SCLV_AggiornaEsistenzeFasi(storno, TestoCampo(DsMovMag, "IdCausale"), d, DsEsistMag, true, true,
                                                0))
      throw XException(storno ? QStringLiteral("Errore in storno esistenze!")
                              : QStringLiteral("Errore in aggiornamento esistenze!"));
  }

  // The cost details of the phase row live in the table behind DsMovMagD
  // (CLVMovMagazzinoD, by KMagTR): they go before a regeneration.
  void EliminaCosti() {
    if (!FlDettCosti) return;
    const int k = InteroCampo(DsMovMag, "KMagTR");
    Db().ExecSQL(QStringLiteral("DELETE FROM CLVMovMagazzinoD WHERE KMagTR = :K"), {{QStringLiteral("K"), k}});
  }

  // Everything the current phase row posted, taken back (step 9).
  void Storna() {
    // Everything here reads the phase row, its KMagTR above all, so the row must still exist with
    // its old contents: callers rewrite or delete it only afterwards.
    EliminaCosti();
    // Exactly one of the two reversals takes effect: detail by detail if the row has any,
    // otherwise the row as a whole.
    if (!StornaDettagli()) EsistenzeRigo(true);
    if (MatricoleGestite()) {
      QString errore;
      if (!Matricole().EliminaMatricoleMag(199, DsMovMag, errore))
        throw XException(QStringLiteral("Errore in cancellazione matricole da magazzino: ") + errore);
    }
  }

  // Keeps the base stock mirror in step with the current phase row; op has the same meaning as
  // TipoOp. A false answer becomes an exception, so a failed mirror stops the generation like any
  // other error.
  void Replica(int op) {
    if (!clv->CLV_ReplicaMagazzinoBase(op, DsMovMag))
      throw XException(QStringLiteral("Errore in replica dati su magazzino base"));
  }

  // Document kind, document row and sub number identify a phase row: sub 0 is the movement, sub 1
  // the counter row of a transfer. On success the dataset stands on the row found, ready for
  // Storna and ScriviRigo.
  bool Trova(int sub) {
    if (!DsMovMag->Active()) DsMovMag->Open();
    return DsMovMag->Locate(QStringLiteral("FlTipoDocum;KRigoDoc;SubNumOrdine"),
                            QVariant(QVariantList{TipoDoc, chiaveRigo, sub}));
  }

  // The columns of the phase row from the document row.
  void Compila(int sub, bool nuovo) {
    TDataSet* m = DsMovMag;
    // Year, protocol and sub number are fixed when the row is created. A rewritten row keeps those
    // it was stored under.
    if (nuovo || TipoOp == 2) {
      Scrivi(m, "Esercizio", esercizio);
      Scrivi(m, "Protocollo", InteroCampo(DsDocT, "ProtMagazzino"));
      Scrivi(m, "SubNumOrdine", sub);
    }
    Scrivi(m, "NumOrdine", InteroCampo(DsDocR, "NumOrdine"));
    const DayNumber data = Giorno(DsDocT, "DataDocumento");
    const QDate giorno = dateFromDayNumber(data);
    ScriviGiorno(m, "DataMovimento", data);
    ScriviGiorno(m, "DataCompetenza", data);
    Scrivi(m, "AnnoCompetenza", giorno.year());
    Scrivi(m, "MeseCompetenza", giorno.month());
    // The document's quantity in its own unit (kind 20 keeps it in
    // QuantitaMag).
    const long double qDoc = DsDocR->FindField(QStringLiteral("QuantitaMag")) ? NumeroCampo(DsDocR, "QuantitaMag")
                                                                              : NumeroCampo(DsDocR, "Quantita");
    // Both columns start with the quantity of the document. QuantitaDoc stays so, while Quantita
    // is converted further down: if 2 boxes convert to 24 pieces, the row ends with QuantitaDoc 2
    // and Quantita 24.
    ScriviValore(m, "Quantita", qDoc);
    ScriviValore(m, "QuantitaDoc", qDoc);
    if (TipoDoc == 20) {
      ScriviGiorno(m, "DataDocumento", data);
      Scrivi(m, "RifDocumento", RiferimentoDocumento(TipoDoc, DsDocT).left(60));
      Scrivi(m, "RifFornitore", QString());
      Scrivi(m, "IdContoTp", TestoCampo(DsDocT, "IdFornitoreTp"));
      Scrivi(m, "IdConto", TestoCampo(DsDocT, "IdFornitore"));
      Scrivi(m, "IdDestinazione", InteroCampo(DsDocT, "IdDestinazione"));
      Scrivi(m, "IdImballo", TestoCampo(DsDocR, "IdImballo").left(5));
      Scrivi(m, "RifCommProd", TestoCampo(DsDocR, "RifCommProd"));
      if (ConfigStore().GetSCLV01()->FlRientroXDDT()) {
        Scrivi(m, "FlTipoDDT", 20);
        Scrivi(m, "KRifDDT", InteroCampo(DsDocT, "KBolleTT"));
      }
      if (causale.FlGesProgetti == 1 && causale.FlCostiConsMat == 0)
        Scrivi(m, "IdProgetto", TestoCampo(DsDocR, "IdProgetto"));
    }
    Scrivi(m, "OrdineValutaz", 0);
    Scrivi(m, "IdCausale", causale.id);
    Scrivi(m, "IdStabilimento", QString());
    Scrivi(m, "IdMagazzino1", InteroCampo(DsDocR, "IdMagazzino"));
    if (causale.Doppia()) {
      // Without an arrival warehouse on the document, the warehouse of the row stands on both
      // sides of the transfer.
      const int arrivo = InteroCampo(DsDocT, "IdMagArrivo");
      Scrivi(m, "IdMagazzino2", arrivo != 0 ? arrivo : InteroCampo(DsDocR, "IdMagazzino"));
    }
    Scrivi(m, "IdReparto", QString());
    Scrivi(m, "IdProdotto", TestoCampo(DsDocR, "IdProdotto"));
    Scrivi(m, "IdFase", TestoCampo(DsDocR, "IdFase"));
    ScriviValore(m, "FattConvProd", NumeroCampo(DsDocR, "FattConvProd"));
    ScriviValore(m, "Quantita2", NumeroCampo(DsDocR, "Quantita2"));
    // A row type that doesn't handle quantities gets zeros and skips the conversion, so a unit
    // that can't be converted is no error for it.
    if (tipoRigo && !tipoRigo->FlTrattaQta) {
      ScriviValore(m, "Quantita", 0);
      ScriviValore(m, "Quantita2", 0);
    } else {
      ScriviValore(m, "Quantita",
                   Converti(NumeroCampo(m, "Quantita"), QStringLiteral("Impossibile convertire quantità.")));
      ScriviValore(
          m, "Quantita2",
          Converti(NumeroCampo(m, "Quantita2"), QStringLiteral("Impossibile convertire quantità secondaria.")));
    }
    // Read back only now, after the conversion, because a flat price has to be spread over the
    // converted quantity and not over the document's.
    const long double quantita = NumeroCampo(m, "Quantita");
    const bool forfait = InteroCampo(DsDocR, "FlPrezzoForf") == 1;
    // A flat price is spread over the quantity; a quantity of 0 leaves it
    // whole rather than divide by zero.
    auto unitario = [&](long double prezzo) {
      // The quantity is tested for zero at 6 decimals. A flat price of 100 over 8 units gives 12.5
      // each; a price that isn't flat passes through untouched.
      if (!forfait || ConfrontaValori(6, quantita, 0) == 0) return prezzo;
      return ArrotondaValore(Dec(fnPrezzoIT), prezzo / quantita);
    };
    ScriviValore(
        m, "PrezzoMov",
        unitario(Magazzino().CalcoloPrezzoMovMagazzino(DsDocT, DsDocR, TestoCampo(DsDocR, "IdUm"), false, false)));
    // The value is taken from the document rather than computed as price by quantity, so rounding
    // the unit price doesn't change it: 100 spread over 3 at two decimals gives 33.33, which would
    // multiply back to 99.99.
    ScriviValore(m, "Valore", NumeroCampo(DsDocR, "ControvaloreNN"));
    ScriviValore(m, "ValoreMerce", 0);
    ScriviValore(m, "ValoreSecondari", 0);
    Scrivi(m, "IdDivisa", TestoCampo(DsDocT, "IdDivisa"));
    ScriviValore(m, "Cambio", NumeroCampo(DsDocT, "Cambio"));
    ScriviGiorno(m, "DataCambio", Giorno(DsDocT, "DataCambio"));
    Scrivi(m, "FlTipoDocum", TipoDoc);
    Scrivi(m, "KRigoDoc", chiaveRigo);
    Scrivi(m, "IdUmDoc", TestoCampo(DsDocR, "IdUm"));
    Scrivi(m, "IdOperatore", DatiUtenteCorrente().IdUtente);
    Scrivi(m, "FlValutazione", 0);
    Scrivi(m, "LivelloDB", 0);
    ScriviValore(m, "Prezzo", unitario(NumeroCampo(DsDocR, "Prezzo")));
    for (const char* s : {"Sconto1", "Sconto2", "Sconto3", "Sconto4", "Sconto5"})
      ScriviValore(m, s, NumeroCampo(DsDocR, s));
    // A component sent to the subcontractor moves without phase.
    if (InteroCampo(DsDocR, "FlTipoProdotto") == 1 && InteroCampo(DsDocR, "KOrdD") >= 0) Scrivi(m, "IdFase", QString());
  }

  // Static because the header generation uses it too, without a row generation at hand. The plain
  // form pads the number to six digits, so causal "BL" and number 42 give "BL-000042"; a longer
  // number isn't cut. When the base module is present it receives this text and its answer is used
  // instead.
  static QString RiferimentoDocumento(int TipoDoc, TDataSet* DsDocT) {
    const QString causale = TestoCampo(DsDocT, "IdCausale");
    const int numero = InteroCampo(DsDocT, "Numero");
    const QString rif = causale + QStringLiteral("-") + QStringLiteral("%1").arg(numero, 6, 10, QLatin1Char('0'));
    if (!DMIBbas) return rif;
    return DMIBbas->ImpostaRiferimentoDoc(TipoDoc, causale, InteroCampo(DsDocT, "Anno"), InteroCampo(DsDocT, "Serie"),
                                          numero, rif, true);
  }

  // The document row's detail quantities onto the phase row (kind 199) and
  // the phase stock; whether there were any.
  bool ScriviDettagli() {
    TDMIBMag& mag = Magazzino();
    TXClientTable* det = clv->TRSDettQtaDoc;
    Pronta(det);
    // The value of one unit comes from the phase row, so the row must be compiled before its
    // details are written.
    const long double unitario = ValoreUnitario(DsMovMag);
    QString sql = QStringLiteral("SELECT * FROM DettQtaDoc WHERE FlTipoDocumento = :T AND KRigoDoc = :R");
    QVariantMap par{{QStringLiteral("T"), TipoDoc}, {QStringLiteral("R"), InteroCampo(DsMovMag, "KRigoDoc")}};
    // For kind 20 the search is also tied to the document's header key; the other kinds are found
    // by kind and row key alone.
    if (TipoDoc == 20) {
      sql += QStringLiteral(" AND KTestaDoc = :K");
      par.insert(QStringLiteral("K"), chiaveTesta);
    }
    const auto righe = AllRows(Db(), sql + QStringLiteral(" ORDER BY KDettQta"), par);
    // With no detail quantities the serial numbers are registered once for the whole row.
    // Otherwise the loop below registers them detail by detail.
    if (righe.isEmpty() && MatricoleGestite()) {
      QString errore;
      if (!Matricole().GeneraMatricoleMag(false, 199, DsMovMag, matricole, nullptr, 0, 0, errore, false))
        throw XException(QStringLiteral("Errore in registrazione matricole da magazzino fasi: ") + errore);
    }
    // Available because ScriviRigo has already posted the row. The details are linked to it
    // through this key.
    const int kMagTR = InteroCampo(DsMovMag, "KMagTR");
    for (const SqlRow& r : righe) {
      // Follows the choice made in Compila: kind 20 keeps the quantity to move in QuantitaMag.
      const long double q = TipoDoc == 20 ? AmountOf(r.Value(QStringLiteral("QuantitaMag")))
                                          : AmountOf(r.Value(QStringLiteral("Quantita")));
      det->Append();
      // Kind 199, header key 0 and KMagTR as the row key mark the copy as belonging to the phase
      // row. StornaDettagli, ScriviCosti and the serial numbers query search by the same three
      // values, so they have to change together.
      Scrivi(det, "FlTipoDocumento", 199);
      Scrivi(det, "KTestaDoc", 0);
      Scrivi(det, "KRigoDoc", kMagTR);
      Scrivi(det, "IdProdotto", TestoCampo(DsMovMag, "IdProdotto"));
      Scrivi(det, "IdVariante", r.Text(QStringLiteral("IdVariante")));
      Scrivi(det, "Gruppo", r.Text(QStringLiteral("Gruppo")));
      Scrivi(det, "IdLotto", r.Text(QStringLiteral("IdLotto")));
      Scrivi(det, "IdDimensioneD", QString());
      ScriviValore(det, "Quantita", Converti(q, QStringLiteral("Impossibile convertire quantità")));
      ScriviValore(det, "Quantita2",
                   Converti(AmountOf(r.Value(QStringLiteral("Quantita2"))),
                            QStringLiteral("Impossibile convertire quantità secondaria")));
      for (const char* c : {"QuantitaSpe", "Quantita2Spe", "QuantitaSal", "Quantita2Sal"}) ScriviValore(det, c, 0);
      // Posted before the serial numbers are handled, because these are linked to the new detail
      // through its KDettQta, read back from the posted record.
      det->Post();
      if (MatricoleGestite()) {
        QString errore;
        if (!Matricole().GeneraMatricoleMag(false, 199, DsMovMag, matricole, det,
                                            IntOf(r.Value(QStringLiteral("KDettQta"))), InteroCampo(det, "KDettQta"),
                                            errore, false))
          throw XException(QStringLiteral("Errore in registrazione dettaglio matricole da magazzino fasi: ") + errore);
      }
      TDatiLotti d = DatiRigo(TestoCampo(DsDocR, "IdUm"), NumeroCampo(DsDocR, "FattConvProd"));
      d.IdVariante = TestoCampo(det, "IdVariante");
      d.Gruppo = TestoCampo(det, "Gruppo");
      d.IdLotto = TestoCampo(det, "IdLotto");
      d.Quantita = NumeroCampo(det, "Quantita");
      // The same formula as in StornaDettagli, so a later reversal takes off the value that is
      // added here.
      d.Valore = ArrotondaValore(Dec(fnValoreIT), d.Quantita * unitario);
      if (!mag.SCLV_AggiornaEsistenzeFasi(false, TestoCampo(DsMovMag, "IdCausale"), d, DsEsistMag, true, true, 0))
        throw XException(QStringLiteral("Errore in aggiornamento esistenze!"));
    }
    // True tells ScriviRigo that the stock has been posted through the details, so that it doesn't
    // post the whole row as well.
    return !righe.isEmpty();
  }

  // The cost details of the phase row from its bill of materials.
  void ScriviCosti(const QString& gruppoVoci) {
    if (!FlDettCosti) return;
    // Old cost details go first. On a changed row Storna has already removed them, and the second
    // deletion finds nothing to do.
    EliminaCosti();
    TDMIBMag& mag = Magazzino();
    // Reads the details just written for the phase row, hence the call after ScriviDettagli. If
    // the row has several variants, the first in order chooses the bill of materials for the whole
    // quantity; with no details the variant is empty.
    const auto v =
        FirstRowValues(Db(),
                       QStringLiteral("SELECT IdVariante FROM DettQtaDoc WHERE FlTipoDocumento = 199 AND "
                                      "KTestaDoc = 0 AND KRigoDoc = :K GROUP BY IdVariante ORDER BY IdVariante"),
                       {{QStringLiteral("K"), InteroCampo(DsMovMag, "KMagTR")}});
    const QString variante = v ? TextOf((*v)[0]) : QString();
    int kDistinta = 0;
    mag.TrovaDistintaBase(TestoCampo(DsMovMag, "IdProdotto"), Giorno(DsMovMag, "DataMovimento"), kDistinta, variante);
    // A product without a bill of materials at that date simply gets no cost details; it isn't an
    // error.
    if (kDistinta <= 0) return;
    std::vector<TXDatiGenDetCostiMag> elenco(1);
    elenco[0].KDistinta = kDistinta;
    elenco[0].IdVariante = variante;
    // The quantity is the converted one of the phase row, not the quantity written on the
    // document.
    elenco[0].Quantita = NumeroCampo(DsMovMag, "Quantita");
    TXParamGeneraDettCostiMagDaDistinta p;
    p.Inizializza();
    p.IdGruppoCosti = gruppoVoci;
    p.tDettCosti = DsMovMagD;
    p.tMovMag = DsMovMag;
    p.IdFase = TestoCampo(DsMovMag, "IdFase");
    p.FlGeneraRicarichi = true;
    p.ElencoDistinte = &elenco;
    if (!mag.GeneraDettCostiMagDaDistinta(p)) throw XException(QStringLiteral("Errore in generazione dettaglio costi"));
  }

  // Step 11 to 13 for the row of SubNumOrdine sub: written, posted on the
  // phase stock, costed and mirrored.
  void ScriviRigo(int sub, bool trovato, const QString& faseVecchia, const QString& gruppoVoci,
                  const std::function<void()>& dopoCompila) {
    // With trovato true the dataset must still stand on the row that Trova found and Storna
    // reversed. Editing it keeps its KMagTR, whereas a new row gets its own.
    if (trovato)
      DsMovMag->Edit();
    else
      DsMovMag->Append();
    Compila(sub, !trovato);
    // Lets the caller replace columns before the row is posted. Stock, costs and mirror all read
    // the phase row afterwards, so a change made any later would miss some of them.
    if (dopoCompila) dopoCompila();
    // The post has to come before the details, which read the row's key back from it.
    DsMovMag->Post();
    if (!ScriviDettagli()) EsistenzeRigo(false);
    ScriviCosti(gruppoVoci);
    // The cost generation is handed the row and may leave it open for editing. It is posted here
    // so that the mirror works on a stored row.
    if (DsMovMag->State() == dsEdit || DsMovMag->State() == dsInsert) DsMovMag->Post();
    const bool faseRigo = !TestoCampo(DsDocR, "IdFase").isEmpty();
    // The row had no phase and was mirrored on the base stock; now it has one. The old mirror is
    // removed and KMovMag cleared, so that the next step sees a row without a mirror.
    if (TipoOp == 1 && trovato && faseVecchia.isEmpty() && faseRigo && InteroCampo(DsMovMag, "KMovMag") != 0) {
      Replica(3);
      InModifica(DsMovMag);
      Scrivi(DsMovMag, "KMovMag", 0);
      DsMovMag->Post();
    }
    // Mirrored are the rows without a phase and those with KOrdD above 0. A row with phase "10"
    // and KOrdD 0 lives on the phase stock only; with KOrdD 5 it is mirrored too. If a change has
    // just cleared its KMovMag, it gets a new mirror through operation 2.
    if (!(faseRigo && InteroCampo(DsDocR, "KOrdD") <= 0)) {
      // A changed row that has no mirror yet (it was written when it
      // needed none) gets one written, not rewritten.
      Replica(TipoOp == 1 && InteroCampo(DsMovMag, "KMovMag") == 0 ? 2 : TipoOp);
    }
  }

  // The counter row of a transfer, reversed and deleted; false when missing.
  bool EliminaContro() {
    if (!Trova(1)) return false;
    // Reversal and mirror both read the current row, so the deletion comes last. The dataset no
    // longer stands on the main row after this call.
    Storna();
    Replica(3);
    DsMovMag->Delete();
    return true;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Components

void TDMIBClv::CreaComponentiFasi() {
  auto lk = [this](const char* name, const char* table) { return moduleconnection::Lookup(this, name, table); };
  lkCLVCausaliBolle = lk("lkCLVCausaliBolle", "CLVCausaliBolle");
  lkCLVCausaliFatture = lk("lkCLVCausaliFatture", "CLVCausaliFatture");
  lkCLVMovMagazzino = lk("lkCLVMovMagazzino", "CLVMovMagazzino");
  lkProgetti = lk("lkProgetti", "Progetti");
  // The phase adjustment's search of the row to extend; its text (the
  // conditions the inventory line asks for) is set at each use.
  qCercaMovMag = new TXQuery(this);
  qCercaMovMag->SetName(QStringLiteral("qCercaMovMag"));
  // The third argument of each call is a condition on a key of -1, meant to match no record: these
  // tables are there to receive new rows rather than to show stored ones.
  auto client = [this](const char* name, const char* table, const char* vuoto) {
    return moduleconnection::Client(this, name, table, vuoto);
  };
  TRSMovMagD = client("TRSMovMagD", "MovMagazzinoD", "KMovMag = -1");
  TRSMovMag = client("TRSMovMag", "MovMagazzino", "KMovMag = -1");
  TRSMovMagT = client("TRSMovMagT", "MovMagazzinoT", "Esercizio = -1");
  TRSDettQtaDoc = client("TRSDettQtaDoc", "DettQtaDoc", "FlTipoDocumento = -1");
  TRSEsistenze = client("TRSEsistenze", "EsistenzeArt", "Esercizio = -1");
  TRSLottiSaldi = client("TRSLottiSaldi", "LottiSaldi", "Esercizio = -1");
  TRSEsistenzeProgetti = client("TRSEsistenzeProgetti", "EsistenzeProgetti", "Esercizio = -1");
  TRSMATDettMatricole = client("TRSMATDettMatricole", "MATDettMatricole", "KDettMat = -1");
  qAggMagBase = new TXQuery(this);
  qAggMagBase->SetName(QStringLiteral("qAggMagBase"));
  cdsMatricole = new TXQuery(this);
  cdsMatricole->SetName(QStringLiteral("cdsMatricole"));
  // The serial numbers of a whole document. The row generation binds and opens this query only
  // when its caller supplies no serial number dataset.
  cdsMatricole->SetSQLText(QStringLiteral(
      "SELECT * FROM MATDettMatricole WHERE FlTipoDocumento = :FlTipoDoc AND KTestaDoc = :KTesta ORDER BY KDettMat"));
  cdsMatricoleMagReplica = new TXQuery(this);
  cdsMatricoleMagReplica->SetName(QStringLiteral("cdsMatricoleMagReplica"));
  cdsMatricoleMagReplica->SetSQLText(
      QStringLiteral("SELECT * FROM MATDettMatricole WHERE FlTipoDocumento = 199 AND KTestaDoc = 0 AND KRigoDoc = "
                     ":KRigo ORDER BY KDettMat"));
  XSQLTestMatTerzista = new TXSQLDataSet(this);
  XSQLTestMatTerzista->SetName(QStringLiteral("XSQLTestMatTerzista"));
  // A row with an empty variant counts for every variant of the product; otherwise the variant
  // must match.
  XSQLTestMatTerzista->SetCommandText(
      QStringLiteral("SELECT COUNT(*) AS Numero FROM PRDMaterialiTerzista WHERE IdFornitore = :IdFornitore AND "
                     "IdProdotto = :IdProdotto AND ( IdVariante = '' OR IdVariante = :IdVariante )"));
  XSQLLeggiVers = new TXSQLDataSet(this);
  // It has no text yet: CheckGiacenzaCompVersamenti sets one at each call, depending on the kind
  // of document.
  XSQLLeggiVers->SetName(QStringLiteral("XSQLLeggiVers"));
}

// ---------------------------------------------------------------------------
// Protocols

int TDMIBClv::CLV_GetProtocolloMagazzino(int TipoDoc, TDataSet* tTesta) {
  // A positive result is the protocol taken, 0 means that the document needs none, and -1 that
  // none could be assigned, after a notice. Callers have to tell 0 from -1, since only the second
  // is a failure.
  try {
    QString tabella;
    switch (TipoDoc) {
      case 20: tabella = QStringLiteral("CLVCausaliBolle"); break;
      case 21: tabella = QStringLiteral("CLVCausaliFatture"); break;
      case 23:
      case 32:
      case 199: tabella = QStringLiteral("CausaliMagaz"); break;
      default: return 0;
    }
    const QString causale = TestoCampo(tTesta, "IdCausale");
    // For kinds 23 and 32 an empty causal means no stock movement. For kind 199, which is itself a
    // movement, the same condition is an error.
    if ((TipoDoc == 23 || TipoDoc == 32) && causale.isEmpty()) return 0;
    if (TipoDoc == 199 && causale.isEmpty()) {
      Avviso(QStringLiteral("Causale movimento non presente"));
      return -1;
    }
    if (TipoDoc == 20 || TipoDoc == 21 || TipoDoc == 199) {
      // The causal of a bill or an invoice names its stock causal in another column, while kind
      // 199 carries the stock causal directly and is only checked for existence.
      const QString colonna = TipoDoc == 199 ? QStringLiteral("IdCausale") : QStringLiteral("IdCausaleMaga");
      const auto r =
          FirstRowValues(Database(), QStringLiteral("SELECT %1 FROM %2 WHERE IdCausale = :C").arg(colonna, tabella),
                         {{QStringLiteral("C"), TextParam(causale)}});
      if (!r) {
        Avviso(QStringLiteral("Causale <") + causale + QStringLiteral("> non esistente"));
        return -1;
      }
      // A document causal without a stock causal moves no stock, so no number is consumed.
      if (TipoDoc != 199 && TextOf((*r)[0]).trimmed().isEmpty()) return 0;
    }
    const DayNumber data = (TipoDoc == 23 || TipoDoc == 32 || TipoDoc == 199) ? Giorno(tTesta, "DataMovimento")
                                                                              : Giorno(tTesta, "DataDocumento");
    int esercizio = 0;
    if (!Magazzino().TrovaEsercizioDallaData(data, esercizio, true, true, true)) return -1;
    int protocollo = 0;
    if (!CLV_SetProtocolloMagazzino(esercizio, data, protocollo)) return -1;
    // Only kinds 20 and 21 get the number written on their header, where the header and row
    // generation look for it. For the others the caller has to use the returned value.
    if (TipoDoc == 20 || TipoDoc == 21) {
      InModifica(tTesta);
      Scrivi(tTesta, "ProtMagazzino", protocollo);
    }
    return protocollo;
  } catch (const EAbort&) {
    // An abort must reach the caller as it is. This handler stands before the general one, which
    // would turn it into a notice and a result of -1.
    throw;
  } catch (const std::exception& e) {
    Avviso(MessaggioDi(e));
    return -1;
  }
}

bool TDMIBClv::CLV_SetProtocolloMagazzino(int EsercizioElab, DayNumber DataElab, int& ProtMagazzino) {
  // Cleared first, so a caller finds 0 after any failure.
  ProtMagazzino = 0;
  int anno = EsercizioElab;
  // A year of 0 means that it is to be found from the date.
  if (anno == 0 && !Magazzino().TrovaEsercizioDallaData(DataElab, anno, true, true, true)) return false;
  TXDatabase& db = Database();
  return EsitoRegola(
      [&](const QString& testo) { Avviso(QString::fromUtf8(stockmsg::kErroreProtocolli) + testo); },
      [&] {
        // Update and read share one transaction, so the number read back is the one this session
        // has just raised. A counter still NULL counts as 0 and gives 1 as the first number.
        OwnTransaction tx(db);
        // One statement raises the counter and keeps the row locked until the
        // transaction ends: a second session waits and takes the next number.
        QSqlQuery upd =
            db.ExecSQL(QStringLiteral("UPDATE ProtMagazzino SET CLVProgressivo = COALESCE( CLVProgressivo, 0 ) "
                                      "+ 1 WHERE Esercizio = :Esercizio"),
                       {{QStringLiteral("Esercizio"), anno}});
        // The counter is read only if exactly one row was raised. A year with no row in
        // ProtMagazzino therefore ends in the exception below instead of in an invented number.
        const auto row =
            upd.numRowsAffected() == 1
                ? FirstRowValues(db,
                                 QStringLiteral("SELECT CLVProgressivo FROM ProtMagazzino WHERE Esercizio = "
                                                ":Esercizio"),
                                 {{QStringLiteral("Esercizio"), anno}})
                : std::nullopt;
        if (!row)
          throw XException(QStringLiteral("Errore in lettura protocolli di magazzino esercizio <%1>").arg(anno));
        const int numero = IntOf((*row)[0]);
        tx.Commit();
        // Handed out only after the commit, so the caller never holds a number whose increase was
        // rolled back.
        ProtMagazzino = numero;
        return true;
      });
}

// ---------------------------------------------------------------------------
// Header

bool TDMIBClv::CLV_GeneraTestaMovMagazzinoFase(int TipoOp, int TipoDoc, const QString& IdCausMag, TDataSet* DsDocT,
                                               TDataSet* DsMovMagT, int Mag1, int Mag2, int FlTipoMovimento) {
  // An exception raised in the second function reaches the first, which drops the pending edit of
  // the header before it shows the message. Otherwise the dataset would stay open on a half-filled
  // record.
  return EsitoRegola(
      [&](const QString& testo) {
        Annulla(DsMovMagT);
        Avviso(testo);
      },
      [&] {
        // With this setting no phase movements are kept. The call succeeds without writing, and
        // the row generation does the same, so headers and rows stay consistent.
        if (ConfigStore().GetBBAS01()->FlTipoMagazzini() == 2) return true;
        const int protocollo = InteroCampo(DsDocT, "ProtMagazzino");
        // The number has to be on the document already; CLV_GetProtocolloMagazzino is what puts it
        // there.
        if (protocollo < 1)
          throw XException(QStringLiteral("Protocollo di magazzino non specificato sulla testa del documento"));
        const DayNumber data = Giorno(DsDocT, "DataDocumento");
        int esercizio = 0;
        if (!Magazzino().TrovaEsercizioDallaData(data, esercizio, true, false, true) || esercizio == 0)
          throw XException(stockmsg::EsercizioNonValidoDocumento(DataTesto(data)));
        if (!DsMovMagT->Active()) DsMovMagT->Open();
        bool trovata = false;
        // Only a change or a deletion looks for an existing header. A change that finds none goes
        // on and creates it, and a deletion that finds none still succeeds.
        if (TipoOp == 1 || TipoOp == 3)
          trovata =
              DsMovMagT->Locate(QStringLiteral("Esercizio;Protocollo"), QVariant(QVariantList{esercizio, protocollo}));
        if (TipoOp == 3) {
          if (trovata) DsMovMagT->Delete();
          return true;
        }
        if (trovata) {
          DsMovMagT->Edit();
        } else {
          DsMovMagT->Append();
          Scrivi(DsMovMagT, "Esercizio", esercizio);
          Scrivi(DsMovMagT, "Protocollo", protocollo);
        }
        const QDate giorno = dateFromDayNumber(data);
        Scrivi(DsMovMagT, "IdCausale", IdCausMag);
        ScriviGiorno(DsMovMagT, "DataMovimento", data);
        ScriviGiorno(DsMovMagT, "DataCompetenza", data);
        Scrivi(DsMovMagT, "AnnoCompetenza", giorno.year());
        Scrivi(DsMovMagT, "MeseCompetenza", giorno.month());
        if (TipoDoc == 20) {
          ScriviGiorno(DsMovMagT, "DataDocumento", data);
          Scrivi(DsMovMagT, "RifDocumento", GenerazioneFase::RiferimentoDocumento(TipoDoc, DsDocT).left(60));
          Scrivi(DsMovMagT, "RifFornitore", QString());
          Scrivi(DsMovMagT, "IdContoTp", TestoCampo(DsDocT, "IdFornitoreTp"));
          Scrivi(DsMovMagT, "IdConto", TestoCampo(DsDocT, "IdFornitore"));
          Scrivi(DsMovMagT, "IdDestinazione", InteroCampo(DsDocT, "IdDestinazione"));
          Scrivi(DsMovMagT, "FlOrigine", 1);
        } else if (TipoDoc == 23) {
          Scrivi(DsMovMagT, "FlOrigine", 2);
        }
        Scrivi(DsMovMagT, "IdDivisa", TestoCampo(DsDocT, "IdDivisa"));
        ScriviValore(DsMovMagT, "Cambio", NumeroCampo(DsDocT, "Cambio"));
        ScriviGiorno(DsMovMagT, "DataCambio", Giorno(DsDocT, "DataCambio"));
        for (const char* s : {"Sconto1", "Sconto2", "Sconto3", "Sconto4", "Sconto5", "ScontoPagamento"})
          ScriviValore(DsMovMagT, s, NumeroCampo(DsDocT, s));
        Scrivi(DsMovMagT, "IdOperatore", DatiUtenteCorrente().IdUtente);
        Scrivi(DsMovMagT, "IdMagazzino1", Mag1);
        Scrivi(DsMovMagT, "IdMagazzino2", Mag2);
        // Goes up by one at each save, so a rewritten header differs from its earlier state even
        // if no other column changed.
        Scrivi(DsMovMagT, "InternalTS", InteroCampo(DsMovMagT, "InternalTS") + 1);
        Scrivi(DsMovMagT, "FlEsterna", FlTipoMovimento);
        DsMovMagT->Post();
        return true;
      });
}

// ---------------------------------------------------------------------------
// Rows

bool TDMIBClv::CLV_GeneraMovimentoMagazzinoFase(int TipoOp, int TipoDoc, const QString& IdCausMag, bool FlDettCosti,
                                                TDataSet* DsDocT, TDataSet* DsDocR, TDataSet* DsMovMag,
                                                TDataSet* DsEsistMag, TDataSet* DsMovMagD, TXQuery* /*QAppo*/,
                                                int /*FlTipoMovimento*/, TDataSet* cdsMovMatricole) {
  // One document row passes through here in fixed stages: checks and choice of the causal,
  // reversal of what was posted earlier, deletion or rewriting of the main row, then its counter
  // row, and finally the state of the serial numbers. Any exception cancels the pending edit of
  // the phase row and becomes a notice.
  return EsitoRegola(
      [&](const QString& testo) {
        Annulla(DsMovMag);
        Avviso(testo);
      },
      [&] {
        TDMIBMag& mag = Magazzino();
        GenerazioneFase g;
        g.clv = this;
        g.TipoOp = TipoOp;
        g.TipoDoc = TipoDoc;
        g.FlDettCosti = FlDettCosti;
        g.DsDocT = DsDocT;
        g.DsDocR = DsDocR;
        g.DsMovMag = DsMovMag;
        g.DsEsistMag = DsEsistMag;
        g.DsMovMagD = DsMovMagD;
        g.matricole = cdsMovMatricole;

        const QString prodotto = TestoCampo(DsDocR, "IdProdotto");
        const auto articolo = mag.ProdottoMovimento(prodotto);
        if (!articolo) throw XException(stockmsg::ProdottoNonEsistente(prodotto));
        g.umProdotto = articolo->IdUm1;
        const int protocollo = InteroCampo(DsDocT, "ProtMagazzino");
        if (SenzaMagazzino(articolo->FlTipoCarico)) {
          // A new row, or a document that never received a protocol, has nothing posted to take
          // back, so there is nothing to do.
          if (g.TipoOp == 2 || protocollo <= 0) return true;
          g.TipoOp = 3;  // rows written earlier go
        }
        if (ConfigStore().GetBBAS01()->FlTipoMagazzini() == 2) return true;
        if (IdCausMag.isEmpty()) throw XException(QStringLiteral("Causale di magazzino vuota"));
        if (protocollo < 1)
          throw XException(QStringLiteral("Protocollo di magazzino non specificato sulla testa del documento"));
        // A line in CausaliMagScar for this document causal and row type takes the place of the
        // caller's causal. If that line has a blank causal, the row moves no stock and the call
        // ends successfully just below.
        QString idCausale = IdCausMag;
        if (const auto r =
                FirstRowValues(Database(),
                               QStringLiteral("SELECT IdCausaleMaga FROM CausaliMagScar WHERE FlTipoDoc = :T AND "
                                              "IdCausale = :C AND TipoRigo = :R"),
                               {{QStringLiteral("T"), TipoDoc},
                                {QStringLiteral("C"), TextParam(TestoCampo(DsDocT, "IdCausale"))},
                                {QStringLiteral("R"), InteroCampo(DsDocR, "TipoRigo")}}))
          idCausale = TextOf((*r)[0]).trimmed();
        if (idCausale.isEmpty()) return true;
        g.causale = LeggiCausaleFase(Database(), idCausale);
        if (!g.causale.trovata) throw XException(QStringLiteral("Causale di magazzino <%1> non valida").arg(idCausale));
        const DayNumber data = Giorno(DsDocT, "DataDocumento");
        if (!mag.TrovaEsercizioDallaData(data, g.esercizio, true, false, true) || g.esercizio == 0)
          throw XException(stockmsg::EsercizioNonValidoDocumento(DataTesto(data)));
        g.chiaveRigo = TipoDoc == 20 ? InteroCampo(DsDocR, "KBolleTR") : 0;
        g.chiaveTesta = TipoDoc == 20 ? InteroCampo(DsDocT, "KBolleTT") : 0;
        g.tipoRigo = TrovaTipoRigoDoc(TipoDoc, QString(), InteroCampo(DsDocR, "TipoRigo"));
        // A dataset passed by the caller has precedence. Otherwise the module's query is closed
        // first, since it may still be open on another document, and reopened with the keys of
        // this one.
        if (MatricoleGestite() && !g.matricole) {
          if (cdsMatricole->Active()) cdsMatricole->Close();
          cdsMatricole->SetDatabase(&Database());
          cdsMatricole->ParamByName(QStringLiteral("FlTipoDoc"))->SetValue(TipoDoc);
          cdsMatricole->ParamByName(QStringLiteral("KTesta"))->SetValue(g.chiaveTesta);
          cdsMatricole->Open();
          g.matricole = cdsMatricole;
        }

        // The earlier version of the row goes off every ledger first.
        bool trovato = false;
        QString faseVecchia;
        CausaleFase precedente;
        if (g.TipoOp == 1 || g.TipoOp == 3) {
          trovato = g.Trova(0);
          if (trovato) {
            // Kept aside now because Compila will overwrite it. ScriviRigo needs the old phase to
            // know whether a mirror has to be removed.
            faseVecchia = TestoCampo(DsMovMag, "IdFase");
            const QString vecchia = TestoCampo(DsMovMag, "IdCausale");
            // The old causal, not the new one, tells whether the earlier version also had a
            // counter row, so without it the reversal can't be completed.
            precedente = LeggiCausaleFase(Database(), vecchia);
            if (!precedente.trovata)
              throw XException(QStringLiteral("Causale di magazzino precedente <%1> non valida").arg(vecchia));
            // Has to run while the row still holds its old quantity, value, causal and warehouse.
            // Once it is rewritten these are gone, and the stock couldn't be brought back to where
            // it was.
            g.Storna();
          }
        }
        if (g.TipoOp == 3) {
          // A row that isn't found is no error when deleting. The counter row goes after the main
          // one because searching for it moves the dataset. If it is missing, the user gets a
          // notice but the deletion still counts as done.
          if (trovato) {
            g.Replica(3);
            DsMovMag->Delete();
            if (precedente.Doppia() && !g.EliminaContro()) Avviso(QString::fromUtf8(stockmsg::kMovimentoNonTrovato));
          }
          return true;
        }

        // A changed row keeps the cost group of its earlier causal, even if the causal is now
        // another one. Main row and counter row use the same group.
        const QString gruppoVoci = trovato ? precedente.IdGruppoVoci : g.causale.IdGruppoVoci;
        g.ScriviRigo(0, trovato, faseVecchia, gruppoVoci, nullptr);

        if (g.causale.Doppia()) {
          bool controTrovato = false;
          QString faseContro;
          // Was the earlier version a transfer too, its counter row must exist and is reversed
          // before being rewritten. If it was no transfer, controTrovato stays false and a new
          // counter row is added.
          if (g.TipoOp == 1 && precedente.Doppia()) {
            if (!g.Trova(1)) throw XException(QStringLiteral("Rigo di magazzino non trovato"));
            controTrovato = true;
            faseContro = TestoCampo(DsMovMag, "IdFase");
            g.Storna();
          }
          const QString contro = g.causale.Contro();
          // The counter row is compiled like the main one and then turned round. In a transfer
          // from warehouse 1 to 5 the main row carries 1 and 5, the counter row 5 and 1 with the
          // counterpart causal, which posts the opposite side on the phase stock.
          g.ScriviRigo(1, controTrovato, faseContro, gruppoVoci, [&] {
            const int arrivo = InteroCampo(DsDocT, "IdMagArrivo");
            Scrivi(DsMovMag, "IdCausale", contro);
            Scrivi(DsMovMag, "IdMagazzino1", arrivo != 0 ? arrivo : InteroCampo(DsDocR, "IdMagazzino"));
            Scrivi(DsMovMag, "IdMagazzino2", InteroCampo(DsDocR, "IdMagazzino"));
          });
        } else if (g.TipoOp == 1 && precedente.Doppia()) {
          // The causal is no longer a transfer: its old counter row goes.
          g.EliminaContro();
        }

        // Comes last because the state of a serial number is brought up to date from its
        // movements, which are complete only once main and counter row have been written.
        if (MatricoleGestite() && g.matricole && g.matricole->Active()) {
          TDMIBMat& mat = Matricole();
          for (g.matricole->First(); !g.matricole->Eof(); g.matricole->Next())
            mat.AggiornaStatoMatricole(0, TestoCampo(g.matricole, "IdProdotto"), TestoCampo(g.matricole, "IdMatricola"),
                                       TestoCampo(g.matricole, "IdFase"), InteroCampo(g.matricole, "IdMagazzino"),
                                       true);
        }
        return true;
      });
}

// ---------------------------------------------------------------------------
// Checks

bool TDMIBClv::CheckGiacenzaCompVersamenti(int TipoV, const QString& ListaKV, bool MostraErrori) {
  // Each kind of document has its own setting. It stays 0, meaning no check, for a TipoV other
  // than 0 and 1 as well.
  int livello = 0;
  if (TipoV == 0)
    livello = ConfigStore().GetSPRB03()->FlCheckGiacenzaVER();
  else if (TipoV == 1)
    livello = ConfigStore().GetSCLV01()->FlCheckGiacenzaRIE();
  if (livello == 0) return true;
  return EsitoRegola(Avviso, [&] {
    // The keys go into the statement's IN list: integers only.
    static const QRegularExpression chiavi(QStringLiteral("^\\s*-?\\d+(\\s*,\\s*-?\\d+)*\\s*$"));
    // Accepts integers separated by commas, with blanks around them: "12, 15" passes. An empty
    // list or one with a final comma such as "12,15," is refused, unlike in LeggiElencoChiavi.
    if (!chiavi.match(ListaKV).hasMatch())
      throw XException(QStringLiteral("Elenco chiavi non valido <%1>").arg(ListaKV));
    QStringList numeri;
    // The list in the statement is rebuilt from the parsed numbers, so the caller's text itself
    // doesn't end up in the SQL.
    for (const QString& k : ListaKV.split(QLatin1Char(','))) numeri << QString::number(k.trimmed().toLongLong());
    const QString elenco = numeri.join(QStringLiteral(", "));
    // Consumption of the same component, lot, phase and warehouse is added up before the check:
    // two rows of 4 and 6 are tested as 10, even if each would be covered alone. Groups that
    // cancel out to zero are dropped.
    const QString raggruppa = QStringLiteral(
        "GROUP BY IdProdotto, IdVariante, IdLotto, Gruppo, IdFase, IdUm, IdMagazzino "
        "HAVING SUM( Quantita ) <> 0 "
        "ORDER BY IdProdotto, IdVariante, IdLotto, Gruppo, IdFase, IdUm, IdMagazzino");
    QString sql;
    if (TipoV == 1) {
      // The left join gives one line for each detail quantity, or a single line with the
      // component's own quantity when it has none. A component of 10 split into lots of 6 and 4 is
      // thus checked lot by lot, not as 10.
      sql =
          QStringLiteral(
              "SELECT IdProdotto, IdVariante, IdLotto, Gruppo, IdFase, IdUm, IdMagazzino, SUM( Quantita ) AS "
              "Quantita, '' AS IdDimensioneD FROM ( SELECT C.IdComponente AS IdProdotto, COALESCE( D.IdVariante, '' ) "
              "AS IdVariante, COALESCE( D.IdLotto, '' ) AS IdLotto, COALESCE( D.Gruppo, '' ) AS Gruppo, COALESCE( "
              "C.IdFase, '' ) AS IdFase, C.IdUm, C.IdMagazzino, COALESCE( D.Quantita, C.Quantita ) AS Quantita FROM "
              "CLVMovRientroDC C INNER JOIN CLVMovRientroD R ON R.KMovRieD = C.KMovRieD LEFT JOIN DettQtaDoc D ON "
              "D.FlTipoDocumento = 96 AND D.KTestaDoc = C.KMovRieD AND D.KRigoDoc = C.KMovRieDC WHERE R.KMovRie IN "
              "( %1 ) ) X ")
              .arg(elenco);
    } else {
      // Details replace the component's quantities here too, and the consumption is the sum of the
      // three quantity columns. Rows flagged FlSaltaFase, FlSfrido or FlMaterialeDaTerzista are
      // left out and so can't cause a shortage.
      sql =
          QStringLiteral(
              "SELECT IdProdotto, IdVariante, IdLotto, Gruppo, IdFase, IdUm, IdMagazzino, SUM( Quantita ) AS "
              "Quantita, '' AS IdDimensioneD FROM ( SELECT C.IdComponente AS IdProdotto, COALESCE( O.IdVarianteComp, "
              "'' ) AS IdVariante, COALESCE( D.IdLotto, '' ) AS IdLotto, COALESCE( D.Gruppo, '' ) AS Gruppo, COALESCE( "
              "O.IdFase, '' ) AS IdFase, C.IdUm, O.IdMagazzinoScarico AS IdMagazzino, CASE WHEN D.KVersamentoCD IS "
              "NULL THEN C.QuantitaUti + C.QuantitaSca + C.QuantitaScaRec ELSE D.QuantitaUti + D.QuantitaSca + "
              "D.QuantitaScaRec END AS Quantita FROM PRDVersamentiC C INNER JOIN PRDVersamenti V ON V.KVersamento = "
              "C.KVersamento INNER JOIN PRDODLComponenti O ON O.KODLC = C.KODLC LEFT JOIN PRDVersamentiCD D ON "
              "D.KVersamentoC = C.KVersamentoC WHERE V.KVersamento IN ( %1 ) AND COALESCE( V.FlSaltaFase, 0 ) = 0 AND "
              "COALESCE( O.FlSfrido, 0 ) = 0 AND COALESCE( O.FlMaterialeDaTerzista, 0 ) = 0 ) X ")
              .arg(elenco);
    }
    Collega(XSQLLeggiVers);
    if (XSQLLeggiVers->Active()) XSQLLeggiVers->Close();
    XSQLLeggiVers->SetCommandText(sql + raggruppa);
    XSQLLeggiVers->Open();
    bool ok = true;
    QString raccolti;
    {
      // Gathers the messages of the checks while it exists. The enclosing block ends its life
      // before the summary is shown, so that the summary isn't collected in turn. It is created
      // only if the caller wants errors shown.
      std::optional<ScopedMessageCollection> raccolta;
      if (MostraErrori) raccolta.emplace();
      // The loop goes on after a failed check, so the summary covers all the components and not
      // just the first one that is short.
      for (XSQLLeggiVers->First(); !XSQLLeggiVers->Eof(); XSQLLeggiVers->Next())
        if (!Magazzino().CheckEsistenzaNegativa(livello, XSQLLeggiVers)) ok = false;
      if (raccolta) raccolti = raccolta->Text();
    }
    XSQLLeggiVers->Close();
    if (MostraErrori && !raccolti.isEmpty())
      MostraSegnalazioniListini(QStringLiteral("Controllo giacenze componenti"),
                                {QStringLiteral("Insufficienti"), raccolti});
    return ok;
  });
}

bool TDMIBClv::TestMaterialeTerzista(const QString& IdFornitore, const QString& IdProdotto, const QString& IdVariante) {
  // The query is prepared once in CreaComponentiFasi; each call connects it, closes what may still
  // be open and binds new values. A COUNT without grouping returns exactly one row, so the result
  // can be read without testing for the end of the data.
  Collega(XSQLTestMatTerzista);
  if (XSQLTestMatTerzista->Active()) XSQLTestMatTerzista->Close();
  XSQLTestMatTerzista->ParamByName(QStringLiteral("IdFornitore"))->SetValue(TextParam(IdFornitore));
  XSQLTestMatTerzista->ParamByName(QStringLiteral("IdProdotto"))->SetValue(TextParam(IdProdotto));
  XSQLTestMatTerzista->ParamByName(QStringLiteral("IdVariante"))->SetValue(TextParam(IdVariante));
  XSQLTestMatTerzista->Open();
  const bool esiste = InteroCampo(XSQLTestMatTerzista, "Numero") > 0;
  XSQLTestMatTerzista->Close();
  return esiste;
}
