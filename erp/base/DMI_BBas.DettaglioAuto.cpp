// Automatic details of lots and locations: a row's quantity split into
// details taken from the stock on hand, and the single automatic detail of
// order, offer, forecast and subcontracting rows.
#include <QSqlQuery>
#include <cmath>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "erp/base/Amounts.h"
#include "erp/base/BaseHelpers.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DettaglioAutoSql.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDataSetConnection.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDecimalText.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XlkTable.h"
#include "framework/data/XFieldReads.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

using basehelpers::DataLavoro;
using basehelpers::DecimaliQuantita;

namespace {

// XZT4Config is a global pointer that can be null. Handing it out as a reference after the test
// spares the callers a check of their own: without a configuration they stop with a message
// instead of dereferencing null.
TXZT4Config& Configurazione() {
  if (!XZT4Config) throw XException(QStringLiteral("Configurazione della ditta non disponibile!"));
  return *XZT4Config;
}

const QString kSenzaMagazzino =
    QStringLiteral("Regole di magazzino non disponibili: generazione automatica dei dettagli non possibile");

// What the rules need of a product.
struct DatiProdotto {
  // Tells a product that does not exist from one whose flags are all 0, since both leave the flags
  // below at 0.
  bool trovato = false;
  int FlGesLotti = 0;
  int FlGesGruppi = 0;
  int FlGesVarianti = 0;
  int FlOrdLotti = 0;
};

// Read afresh at each call: a look-up kept open would miss a product
// changed since by another view or session.
DatiProdotto LeggiProdotto(TXDatabase& db, const QString& IdProdotto) {
  DatiProdotto p;
  // An empty code answers "not found" without running a query.
  if (IdProdotto.isEmpty()) return p;
  const auto r = FirstRow(db,
                          QStringLiteral("SELECT FlGesLotti, FlGesGruppi, FlGesVarianti, FlOrdLotti FROM Articoli "
                                         "WHERE IdProdotto = :IdProdotto"),
                          {{QStringLiteral("IdProdotto"), TextParam(IdProdotto)}});
  if (!r) return p;
  p.trovato = true;
  p.FlGesLotti = r->Int(QStringLiteral("FlGesLotti"));
  p.FlGesGruppi = r->Int(QStringLiteral("FlGesGruppi"));
  p.FlGesVarianti = r->Int(QStringLiteral("FlGesVarianti"));
  p.FlOrdLotti = r->Int(QStringLiteral("FlOrdLotti"));
  return p;
}

// The header and row key columns of the types the stock details serve.
struct ChiaviTipo {
  // Null for type 99, whose details carry a row key only.
  const char* testa;
  const char* rigo;
};
// Null means a type outside the list. GeneraDettaglioAuto raises an error for it only when it is
// about to write a detail, so an unlisted type with no stock to take passes through. The map is
// static and never changes, so the returned pointer stays valid.
const ChiaviTipo* ChiaviDelTipo(int tipo) {
  static const std::map<int, ChiaviTipo> chiavi = {
      {0, {"KBolleCliT", "KBolleCliR"}},
      {1, {"KFattCliT", "KFattCliR"}},
      {2, {"KOrdiniCliT", "KOrdiniCliR"}},
      {3, {"KPackingT", "KPackingR"}},
      {4, {"KOfferteCliT", "KOfferteCliR"}},
      {6, {"KVenditaDettT", "KVenditaDettR"}},
      {10, {"KBolleForT", "KBolleForR"}},
      {11, {"KFattForT", "KFattForR"}},
      {12, {"KOrdiniForT", "KOrdiniForR"}},
      {14, {"KOfferteForT", "KOfferteForR"}},
      {15, {"KRDAT", "KRDAR"}},
      {16, {"KPrelieviT", "KPrelieviR"}},
      {96, {"KMovRieD", "KMovRieDC"}},
      {99, {nullptr, "KMovmag"}},
  };
  const auto it = chiavi.find(tipo);
  return it == chiavi.end() ? nullptr : &it->second;
}

// The warehouse causal of the document moves stock of kind 0.
bool CausaleDiTipoZero(TXDatabase& db, int TipoDoc, const QString& IdCausale, int TipoRigo) {
  // Goes from the document causal to its warehouse causal, then looks that one up with
  // FlTipoCausale = 0. The answer sets the sign with which GeneraDettaglioAuto counts quantities
  // already assigned in the run: true adds them to the stock, false takes them off.
  return AnswerIgnoringErrors(db, false, [&] {
    QString tabella;
    switch (TipoDoc) {
      case 0: tabella = QStringLiteral("CausaliBolleCli"); break;
      case 1: tabella = QStringLiteral("CausaliFattCli"); break;
      case 6: tabella = QStringLiteral("CausaliVendita"); break;
      case 10: tabella = QStringLiteral("CausaliBolleFor"); break;
      case 11: tabella = QStringLiteral("CausaliFattFor"); break;
      // No table to go through: for type 99 the causal passed in is used directly as the warehouse
      // causal.
      case 99: break;
      default: return false;
    }
    if (IdCausale.isEmpty()) return false;
    QString causaleMag = IdCausale;
    if (!tabella.isEmpty()) {
      // The table name comes from the fixed list above.
      const auto r =
          FirstRowValues(db, QStringLiteral("SELECT IdCausaleMaga FROM %1 WHERE IdCausale = :IdCausale").arg(tabella),
                         {{QStringLiteral("IdCausale"), TextParam(IdCausale)}});
      // A causal that is not found leaves the warehouse causal empty, and the answer is then false
      // unless the next look-up supplies one.
      causaleMag = r ? TextOf((*r)[0]) : QString();
      // For these three types a CausaliMagScar row for the same causal and TipoRigo replaces the
      // causal just read. It does so whenever the row exists, even if its IdCausaleMaga is empty.
      if (TipoDoc == 0 || TipoDoc == 1 || TipoDoc == 6) {
        const auto s =
            FirstRowValues(db,
                           QStringLiteral("SELECT IdCausaleMaga FROM CausaliMagScar WHERE FlTipoDoc = :FlTipoDoc "
                                          "AND IdCausale = :IdCausale AND TipoRigo = :TipoRigo"),
                           {{QStringLiteral("FlTipoDoc"), TipoDoc},
                            {QStringLiteral("IdCausale"), TextParam(IdCausale)},
                            {QStringLiteral("TipoRigo"), TipoRigo}});
        if (s) causaleMag = TextOf((*s)[0]);
      }
    }
    if (causaleMag.isEmpty()) return false;
    return IntOf(db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM CausaliMagaz WHERE IdCausale = :IdCausale AND "
                                               "FlTipoCausale = 0"),
                                {{QStringLiteral("IdCausale"), TextParam(causaleMag)}})) > 0;
  });
}

// The name=value list of the quantities already assigned in a run.
qsizetype IndiceProgressivo(const QStringList& lista, const QString& chiave) {
  // The equals sign is part of the search, so the key "A1" does not match the entry "A10=5".
  const QString prefisso = chiave + QLatin1Char('=');
  for (qsizetype i = 0; i < lista.size(); ++i)
    if (lista.at(i).startsWith(prefisso, Qt::CaseInsensitive)) return i;
  return -1;
}

// A key that is not in the list, or whose text is not a number, counts as 0: nothing assigned yet.
long double ValoreProgressivo(const QStringList& lista, const QString& chiave) {
  const qsizetype i = IndiceProgressivo(lista, chiave);
  if (i < 0) return 0;
  // Skips the key and the equals sign: for the key "A1" the value of "A1=2.5" starts at position
  // 3.
  const QString testo = lista.at(i).mid(chiave.size() + 1).trimmed();
  long double v = 0;
  const std::string t = testo.toStdString();
  if (parseDecimalText(t, v)) return v;
  bool ok = false;
  const double d = testo.toDouble(&ok);
  return ok ? static_cast<long double>(d) : 0;
}

// Replaces the entry of the key if there is one, so a key written through here keeps a single line
// and ValoreProgressivo, which reads the first match, finds the latest total.
void ScriviProgressivo(QStringList& lista, const QString& chiave, long double valore) {
  QString testo = DecimalText(ArrotondaValore(6, valore));
  // Zeros are cut only after a decimal point, otherwise 100 would become 1. So 2.500000 is written
  // as 2.5, and 3.000000 first becomes "3." and then 3.
  if (testo.contains(QLatin1Char('.'))) {
    while (testo.endsWith(QLatin1Char('0'))) testo.chop(1);
    if (testo.endsWith(QLatin1Char('.'))) testo.chop(1);
  }
  const QString riga = chiave + QLatin1Char('=') + testo;
  const qsizetype i = IndiceProgressivo(lista, chiave);
  if (i >= 0)
    lista[i] = riga;
  else
    lista.append(riga);
}

// One stock row of the statement.
struct RigaGiacenza {
  // The four codes identify the stock combination. Both amounts are compared with the row's
  // quantity only after that has been converted, so they are in the product's unit, not in the
  // row's.
  QString IdVariante, Gruppo, IdLotto, IdDimensioneD;
  long double Esistenza = 0, Prenotato = 0;
};

// A one-record dataset standing on a stock row, for the run's key.
class RigaChiave {
 public:
  // The columns carry the names used by the detail dataset, so CreaChiaveXTmpProgressivi can build
  // a key from a stock row before any detail exists for it.
  RigaChiave() {
    for (const char* nome : {"IdVariante", "Gruppo", "IdLotto", "IdDimensioneD"})
      ds_.FieldDefs().Add(QString::fromLatin1(nome), ftString, 40);
    ds_.CreateDataSet();
  }
  // The dataset is reused: each call empties it and loads the new row. Use the result before
  // calling again, and do not delete it, as it is a member of this object.
  TDataSet* Su(const RigaGiacenza& r) {
    ds_.EmptyDataSet();
    ds_.AppendRecord({r.IdVariante, r.Gruppo, r.IdLotto, r.IdDimensioneD});
    return &ds_;
  }

 private:
  TXCustomClientDataSet ds_;
};

// The details go to the company's detail table (client datasets and
// datasets on the company connection) or to a work table of a view.
bool SuTabellaDitta(TDataSet* ds, TXDatabase& ditta) {
  // The answer decides how a new detail is marked: with FlTipoDocumento on the company's table,
  // with Stato on a work table.
  if (dynamic_cast<TXClientDataSet*>(ds)) return true;
  // Once a dataset has a connection, the connection alone decides: same object, or same database
  // name regardless of case.
  if (TXDatabase* db = GetSQLConnectionDataSet(ds))
    return db == &ditta || db->DatabaseName().compare(ditta.DatabaseName(), Qt::CaseInsensitive) == 0;
  // A plain in-memory dataset is a client dataset of the view.
  return !dynamic_cast<TXDataSet*>(ds) && !dynamic_cast<TXMemTable*>(ds) &&
         dynamic_cast<TXCustomClientDataSet*>(ds) != nullptr;
}

void ImpostaTesto(TDataSet* ds, const char* nome, const QString& v) {
  ds->FieldByName(QString::fromLatin1(nome))->SetAsString(v);
}
// For columns that only some detail datasets have: a missing one is skipped without error.
void ImpostaSeEsiste(TDataSet* ds, const char* nome, long double v) {
  if (TXField* f = ds->FindField(QString::fromLatin1(nome))) f->SetAsFloat(v);
}

}  // namespace

// Splits QtaTot over the stock rows in the order the statement returns them and appends one detail
// for each row it takes from. The result is the part left uncovered, in the row's unit, or 0 when
// all of it was assigned. A result equal to the full quantity can also mean that the row already
// names its lot or location, or that the stock years could not be read. On an exception the
// details added and the running totals are put back before it is passed on.
long double TDMIBbas::GeneraDettaglioAuto(int TipoDoc, TDataSet* tRighe, TDataSet* tDetQta, const QString& IdVariante,
                                          const QString& Gruppo, const QString& IdLotto, const QString& IdDimensioneD,
                                          long double QtaTot, long double QtaSaldo, int KDetOri, DayNumber DataElab,
                                          const QString& IdCausale, QStringList* tmpProgressivi, int KMovRie) {
  // Comparisons and remainders below use this many decimals, so that floating point residue is not
  // taken for quantity still to assign.
  const int dec = DecimaliQuantita();
  const long double quantita = ArrotondaValore(dec, QtaTot);
  if (!tRighe || !tDetQta) throw XException(QStringLiteral("Righe o dettagli del documento non assegnati"));
  TXZT4Config& cfg = Configurazione();
  TXDatabase& db = Database();
  const bool cfgLotti = cfg.GetSLOT01()->FlGesLotti();
  const bool cfgGruppi = cfg.GetSBAS01()->FlGesGruppi();
  const bool cfgVarianti = cfg.GetSVVA01()->FlGesVarianti();
  const QString lottoBase = cfg.GetSLOT01()->IdLottoBase();
  const QString gruppoBase = cfg.GetSBAS01()->GruppoBASE();

  // Types 96 and 99 keep some of their data under other column names: the product of type 96 is in
  // IdComponente, the warehouse and unit of type 99 are in IdMagazzino1 and IdUmDoc.
  const QString prodotto =
      TestoCampo(tRighe, TipoDoc == 96 ? QStringLiteral("IdComponente") : QStringLiteral("IdProdotto"));
  const int magazzino =
      InteroCampo(tRighe, TipoDoc == 99 ? QStringLiteral("IdMagazzino1") : QStringLiteral("IdMagazzino"));
  const QString um = TestoCampo(tRighe, TipoDoc == 99 ? QStringLiteral("IdUmDoc") : QStringLiteral("IdUM"));
  const long double fattore = NumeroCampo(tRighe, QStringLiteral("FattConvProd"));
  const int tipoRigo = InteroCampo(tRighe, "TipoRigo");

  // The product: lots, locations and lot policy.
  const DatiProdotto art = LeggiProdotto(db, prodotto);
  // Lots count only if the company manages them, the product exists and its own flag is 1.
  // Locations also depend on the warehouse, through TestUbicazione.
  const bool gesLotti = cfgLotti && art.trovato && art.FlGesLotti == 1;
  const bool gesGruppi = cfgGruppi && art.trovato && TestUbicazione(prodotto, magazzino, art.FlGesGruppi);
  const int politica = art.trovato ? art.FlOrdLotti : 0;

  // A row that names its lot or location keeps it.
  if ((gesLotti && !IdLotto.isEmpty() && IdLotto.compare(lottoBase, Qt::CaseInsensitive) != 0) ||
      (gesGruppi && !Gruppo.isEmpty() && Gruppo.compare(gruppoBase, Qt::CaseInsensitive) != 0))
    return quantita;

  // The warehouse functions are reached through hooks that may be unset. The three needed here are
  // tested together, before any detail is written.
  const TDMIBbasHooks& hooks = DMIBbasHooks();
  if (!hooks.TrovaEsercizioDallaData || !hooks.ElencoEserciziAperti || !hooks.ConvQuantitaProdotto)
    throw XException(kSenzaMagazzino);

  // The open stock years up to the one of DataElab.
  int esercizio = 0;
  DayNumber inizio = 0;
  QString esercizi;
  // The order matters: the first call sets esercizio and the second starts from it. If either
  // fails the user is warned and the whole quantity comes back as uncovered, with no detail
  // written.
  if (!hooks.TrovaEsercizioDallaData(DataElab, esercizio, false, true, true) ||
      !hooks.ElencoEserciziAperti(esercizio, DataElab, inizio, esercizi, true)) {
    MostraMessaggio(QStringLiteral("Errore in lettura esercizi aperti, controllare protocolli di magazzino\r\n"
                                   "Generazione automatica dei lotti non possibile"),
                    mtWarning, {mbOK});
    return quantita;
  }

  const ChiaviTipo* chiavi = ChiaviDelTipo(TipoDoc);
  const bool causaleZero = CausaleDiTipoZero(db, TipoDoc, IdCausale, tipoRigo);

  // Filled only for type 96 rows that name a phase; for the others the statement receives an empty
  // list.
  QString lottiODP;
  if (TipoDoc == 96 && !TestoCampo(tRighe, "IdFase").isEmpty())
    lottiODP = ElencoLottiODPRigo(1, InteroCampo(tRighe, "KORDTR"));

  const QString erroreConversione = QStringLiteral("Impossibile convertire quantità.\nCodice articolo: ") + prodotto;
  // The hook changes its argument in place, here a copy. With dividi false it goes from the row's
  // unit to the product's, with true it goes back. A failed conversion raises an error, so a half
  // converted amount never reaches a detail.
  auto converti = [&](long double q, bool dividi) {
    if (!hooks.ConvQuantitaProdotto(prodotto, um, fattore, q, dividi)) throw XException(erroreConversione);
    return q;
  };
  // The quantity still to assign, kept in the product's unit for the whole loop because the stock
  // is in that unit.
  long double resto = converti(quantita, false);

  TParamQueryDettaglioAuto p;
  p.TipoDoc = TipoDoc;
  p.IdProdotto = prodotto;
  p.IdMagazzino = magazzino;
  p.IdVariante = IdVariante;
  p.Gruppo = Gruppo;
  p.IdLotto = IdLotto;
  p.IdDimensioneD = IdDimensioneD;
  p.DataElab = DataElab;
  p.KMovRie = KMovRie;
  p.ListaEsercizi = esercizi;
  p.ListaLotti = lottiODP;
  // The statement gets the company's settings here, not gesLotti and gesGruppi, which are already
  // narrowed to this product.
  p.FlGesLotti = cfgLotti;
  p.FlGesGruppi = cfgGruppi;
  p.FlGesVarianti = cfgVarianti;
  p.IdLottoBase = lottoBase;
  p.GruppoBASE = gruppoBase;
  p.IdVarianteBASE = cfg.GetSVVA01()->IdVarianteBASE();
  p.FlOrdLotti = politica;
  p.FlPriorUbiLot = cfg.GetSBAS01()->FlPriorUbiLot();
  p.DecimaliQuantita = dec;
  const TQueryDettaglioAuto query = QueryDettaglioAuto(p, db.Dialect());

  // The stock is copied in full before the first detail is written, so the details appended by the
  // loop cannot alter the rows it walks through.
  std::vector<RigaGiacenza> righe;
  for (const SqlRow& r : AllRows(db, query.sql, query.params)) {
    RigaGiacenza g;
    g.IdVariante = r.Text(QStringLiteral("IdVariante"));
    g.Gruppo = r.Text(QStringLiteral("Gruppo"));
    g.IdLotto = r.Text(QStringLiteral("IdLotto"));
    g.IdDimensioneD = r.Text(QStringLiteral("IdDimensioneD"));
    g.Esistenza = r.Amount(QStringLiteral("Esistenza"));
    g.Prenotato = r.Amount(QStringLiteral("Prenotato"));
    righe.push_back(g);
  }

  const bool ditta = SuTabellaDitta(tDetQta, db);
  // A copy to go back to if the run fails, as the caller's list is updated detail by detail.
  const QStringList progressiviPrima = tmpProgressivi ? *tmpProgressivi : QStringList();
  // Bookmarks of the details posted by this call. They serve to delete them on failure, and while
  // the list is empty the next detail is known to be the first.
  std::vector<TBookmark> aggiunti;
  RigaChiave chiaveRiga;
  try {
    for (const RigaGiacenza& g : righe) {
      if (ConfrontaValori(dec, resto, 0) == 0) break;
      // The combination the caller passed in is not a source: stock on exactly those four codes is
      // left out.
      if (g.IdVariante == IdVariante && g.Gruppo == Gruppo && g.IdLotto == IdLotto && g.IdDimensioneD == IdDimensioneD)
        continue;
      // With 10 in stock, 3 already assigned in the run and 2 booked, 5 are available. When the
      // causal is of kind 0 the assigned quantity is added instead, giving 11.
      long double disponibile = g.Esistenza;
      if (tmpProgressivi) {
        const QString chiave = CreaChiaveXTmpProgressivi(prodotto, chiaveRiga.Su(g), -1, QString());
        const long double assegnato = ValoreProgressivo(*tmpProgressivi, chiave);
        disponibile = causaleZero ? disponibile + assegnato : disponibile - assegnato;
      }
      disponibile -= g.Prenotato;
      // A row with nothing available is passed over; later rows may still have stock.
      if (ConfrontaValori(dec, disponibile, 0) <= 0) continue;
      // The smaller of the two. With 10 to assign and rows of 4 and 20, the first gives 4, the
      // second gives 6, and the loop stops at its next turn with a remainder of 0.
      const long double presa = ConfrontaValori(dec, disponibile, resto) < 0 ? disponibile : resto;
      // Every conversion before the detail is written.
      const long double quantitaDet = converti(presa, true);
      // The balance goes whole on the first detail only, so its total is not multiplied by the
      // number of details.
      const bool scriviSaldo = aggiunti.empty() && tDetQta->FindField(QStringLiteral("QuantitaSaldo")) &&
                               ConfrontaValori(dec, QtaSaldo, 0) != 0;
      const long double saldo = scriviSaldo ? converti(QtaSaldo, false) : 0;

      // Checked before Append, so an unlisted type does not leave a half filled record open.
      if (!chiavi)
        throw XException(QStringLiteral("Tipo documento <%1> non gestito nei dettagli automatici").arg(TipoDoc));
      tDetQta->Append();
      // A work table has Stato in place of the document type; 2 is the value CheckModDettQtaAuto
      // also gives to a detail it creates.
      if (ditta)
        tDetQta->FieldByName(QStringLiteral("FlTipoDocumento"))->SetAsInteger(TipoDoc);
      else
        tDetQta->FieldByName(QStringLiteral("Stato"))->SetAsInteger(2);
      if (chiavi->testa)
        tDetQta->FieldByName(QStringLiteral("KTestaDoc"))
            ->SetAsInteger(InteroCampo(tRighe, QString::fromLatin1(chiavi->testa)));
      tDetQta->FieldByName(QStringLiteral("KRigoDoc"))
          ->SetAsInteger(InteroCampo(tRighe, QString::fromLatin1(chiavi->rigo)));
      ImpostaTesto(tDetQta, "IdVariante", g.IdVariante);
      ImpostaTesto(tDetQta, "IdLotto", g.IdLotto);
      if (gesGruppi) ImpostaTesto(tDetQta, "Gruppo", g.Gruppo);
      if (TXField* f = tDetQta->FindField(QStringLiteral("IdDimensioneD"))) f->SetAsString(IdDimensioneD);
      tDetQta->FieldByName(QStringLiteral("Quantita"))->SetAsFloat(quantitaDet);
      if (scriviSaldo) tDetQta->FieldByName(QStringLiteral("QuantitaSaldo"))->SetAsFloat(saldo);
      ImpostaSeEsiste(tDetQta, "QuantitaSpe", 0);
      // Zero or less means there is no originating detail to link.
      if (KDetOri > 0)
        if (TXField* f = tDetQta->FindField(QStringLiteral("KDettDocEva"))) f->SetAsInteger(KDetOri);
      tDetQta->Post();
      // Taken after Post, so that it marks the stored record and can be used to return to it.
      aggiunti.push_back(tDetQta->GetBookmark());
      if (tmpProgressivi) {
        // The running total grows by presa, not by quantitaDet: it is later set against stock
        // amounts, which are in the product's unit.
        const QString chiave = CreaChiaveXTmpProgressivi(prodotto, tDetQta, -1, QString());
        ScriviProgressivo(*tmpProgressivi, chiave, ValoreProgressivo(*tmpProgressivi, chiave) + presa);
      }
      // Rounded at each step so that residue does not build up and keep the loop going.
      resto = ArrotondaValore(dec, resto - presa);
    }
    // Still inside the try: if the remainder cannot be converted back to the row's unit, the
    // details already posted are removed too.
    if (ConfrontaValori(dec, resto, 0) != 0) resto = converti(resto, true);
  } catch (...) {
    // A row is either detailed by the call or left as it was.
    try {
      // An open record is cancelled first, then the posted ones are deleted from the last to the
      // first. An error while undoing is swallowed so that the original exception is the one the
      // caller sees.
      if (tDetQta->State() == dsInsert || tDetQta->State() == dsEdit) tDetQta->Cancel();
      for (auto it = aggiunti.rbegin(); it != aggiunti.rend(); ++it) {
        tDetQta->GotoBookmark(*it);
        tDetQta->Delete();
      }
    } catch (const std::exception&) {
    }
    // Outside the inner try, so the totals are restored even when deleting the details fails.
    if (tmpProgressivi) *tmpProgressivi = progressiviPrima;
    throw;
  }
  return ConfrontaValori(dec, resto, 0) == 0 ? 0 : resto;
}

// ---------------------------------------------------------------------------
// The single automatic detail of order, offer and subcontracting rows

namespace {

// Where each document type keeps its data: the quantity and key columns of the row, and the table
// that holds its details.
struct TipoDettaglioAuto {
  const char* quantita;
  const char* testa;  // null: the kind has no header key
  const char* rigo;
  const char* tabella;
  int tipoLotto;  // the document type of a new lot record
  int data;       // 0 header DataDocumento, 1 header DataMovimento, 2 the working date
};

// Null for types without a single automatic detail. Type 114 shows why the fields are separate: it
// reads its own table T_OFFFORDETGEN, has no header key, and records new lots as type 14.
const TipoDettaglioAuto* TipoDelDettaglio(int tipo) {
  static const std::map<int, TipoDettaglioAuto> tipi = {
      {2, {"QuantitaOrd", "KOrdiniCliT", "KOrdiniCliR", "t_OrdCliDet", 2, 0}},
      {4, {"QuantitaOrd", "KOfferteCliT", "KOfferteCliR", "t_OffCliDet", 4, 0}},
      {5, {"QuantitaPrev", "KPrevT", "KPrevR", "t_ProduzRighe_Dett", 5, 0}},
      {12, {"QuantitaOrd", "KOrdiniForT", "KOrdiniForR", "t_OrdForDet", 12, 0}},
      {14, {"QuantitaOrd", "KOfferteForT", "KOfferteForR", "t_OffForDet", 14, 0}},
      {22, {"QuantitaOrd", "KOrdTT", "KOrdTR", "t_CLVOrdDet", 22, 0}},
      {23, {"Quantita", nullptr, "KMovRieD", "t_CLVMovRieDet", 23, 1}},
      {114, {"QuantitaOrd", nullptr, "KRigoFor", "T_OFFFORDETGEN", 14, 2}},
  };
  const auto it = tipi.find(tipo);
  return it == tipi.end() ? nullptr : &it->second;
}

// Most types depend on a company option, with 14 and 114 sharing one. Types 22 and 23 have no
// option and are handled in any case.
bool TipoGestito(TXZT4Config& cfg, int tipo) {
  switch (tipo) {
    case 2: return cfg.GetSBAS01()->FlGesOrdineCli();
    case 4: return cfg.GetSBAS01()->FlGesOffertaCli();
    case 5: return cfg.GetSPRL01()->FlGesDisposizioni();
    case 12: return cfg.GetSBAS01()->FlGesOrdineFor();
    case 14:
    case 114: return cfg.GetSBAS01()->FlGesOffertaFor();
    case 22:
    case 23: return true;
    default: return false;
  }
}

}  // namespace

// Created on first use and then kept in TRSLotti_. The connection is set only while the table is
// closed, so a table already open is not disturbed.
TXClientTable* TDMIBbas::TabellaLotti() {
  if (!TRSLotti_) {
    TRSLotti_ = moduleconnection::Client(this, "TRSLotti", "Lotti", "IdProdotto = ''");
  }
  if (!TRSLotti_->Active()) TRSLotti_->SetDBConnection(&Database());
  return TRSLotti_;
}

// Works in two modes. With FlCheck true it writes nothing: false means the row has no detail yet
// or only an automatic one, true means there is nothing for this method to do. With FlCheck false
// it creates the single detail or updates its quantity, and returns true whether or not it wrote;
// failures come as exceptions.
bool TDMIBbas::CheckModDettQtaAuto(int FlTipoDoc, bool FlCheck, bool GesVariante, bool GesGruppo, bool GesLotto,
                                   TDataSet* TTestaDoc, TDataSet* TRigheDoc, TDataSet* TDettQta,
                                   long double OldQtaDoc) {
  if (!TRigheDoc) return true;
  const QString prodotto = TestoCampo(TRigheDoc, "IdProdotto");
  // Products of a sector have details of their own.
  try {
    // If the sector test itself fails, the product is treated as an ordinary one and the method
    // goes on.
    if (MBASTestProdotto(0, prodotto)) return true;
  } catch (const std::exception&) {
  }
  TXZT4Config& cfg = Configurazione();
  const TipoDettaglioAuto* tipo = TipoDelDettaglio(FlTipoDoc);
  if (!tipo || !TipoGestito(cfg, FlTipoDoc)) return true;

  const int dec = DecimaliQuantita();
  const long double quantita = NumeroCampo(TRigheDoc, QString::fromLatin1(tipo->quantita));
  // When writing, a quantity unchanged at the configured decimals leaves the details alone. The
  // check mode does not look at the old quantity.
  if (!FlCheck && ConfrontaValori(dec, quantita, OldQtaDoc) == 0) return true;

  const DatiProdotto art = LeggiProdotto(Database(), prodotto);
  const bool gesLotti = GesLotto && art.trovato && art.FlGesLotti == 1;
  const bool gesVarianti = GesVariante && art.trovato && art.FlGesVarianti == 1;
  const bool gesGruppi =
      GesGruppo && art.trovato && TestUbicazione(prodotto, InteroCampo(TRigheDoc, "IdMagazzino"), art.FlGesGruppi);
  // The detail made here names a base location or a base lot but no variant, so products with
  // variants are left out, as are those with neither lots nor locations.
  if (gesVarianti || (!gesLotti && !gesGruppi)) return true;
  // In check mode a row still being inserted, or without a product, is answered before its details
  // are looked up.
  if (FlCheck && (TRigheDoc->State() == dsInsert || prodotto.isEmpty())) return false;

  const QString gruppoBase = cfg.GetSBAS01()->GruppoBASE();
  const QString lottoBase = cfg.GetSLOT01()->IdLottoBase();
  const int kRigo = InteroCampo(TRigheDoc, QString::fromLatin1(tipo->rigo));
  // The table name comes from the fixed list above, the row key is bound.
  const QList<SqlRow> dettagli =
      AllRows(DatabaseLocale(),
              QStringLiteral("SELECT IdVariante, Gruppo, IdLotto, Contatore\r\nFROM %1\r\nWHERE KRigoDoc = :KRigoDoc")
                  .arg(QString::fromLatin1(tipo->tabella)),
              {{QStringLiteral("KRigoDoc"), kRigo}});
  // With two or more details there is no single one to carry the new total, so the split stays as
  // it is.
  if (dettagli.size() > 1) return true;
  if (FlCheck && dettagli.isEmpty()) return false;
  // The check mode may pass no detail dataset: it always returns before TDettQta is used.
  if (!FlCheck && !TDettQta) throw XException(QStringLiteral("Dettagli del documento non assegnati"));

  // The quantity of origin of a subcontracting return, in its own unit.
  auto quantitaOrigine = [&]() {
    // Goes through the product's unit: from IdUm with FattConvProd, then to IdUmORI with
    // FATTCONVPRODORI. If 2 units make 24 in the product's unit and the origin unit holds 6, the
    // result is 4. If either conversion is refused, the quantity is returned unconverted.
    long double q = quantita;
    const QString um = TestoCampo(TRigheDoc, "IdUm");
    const QString umOri = TestoCampo(TRigheDoc, "IdUmORI");
    if (um.compare(umOri, Qt::CaseInsensitive) == 0) return q;
    const TDMIBbasHooks& hooks = DMIBbasHooks();
    if (!hooks.ConvQuantitaProdotto) throw XException(kSenzaMagazzino);
    // The hook overwrites its argument, so it works on a copy and q stays intact for the fallback.
    long double primaria = q;
    if (!hooks.ConvQuantitaProdotto(prodotto, um, NumeroCampo(TRigheDoc, QStringLiteral("FattConvProd")), primaria,
                                    false))
      return q;
    long double origine = primaria;
    if (!hooks.ConvQuantitaProdotto(prodotto, umOri, NumeroCampo(TRigheDoc, QStringLiteral("FATTCONVPRODORI")), origine,
                                    true))
      return q;
    return origine;
  };

  if (dettagli.size() == 1) {
    const SqlRow& d = dettagli.first();
    // Automatic means the base location with no variant and no lot, or the base lot with no
    // variant and no location. A detail on the base location that also names a lot is therefore
    // not automatic, and its quantity is not touched.
    const bool automatico =
        (gesGruppi && d.Text(QStringLiteral("Gruppo")).compare(gruppoBase, Qt::CaseInsensitive) == 0 &&
         d.Text(QStringLiteral("IdVariante")).isEmpty() && d.Text(QStringLiteral("IdLotto")).isEmpty()) ||
        (gesLotti && d.Text(QStringLiteral("IdLotto")).compare(lottoBase, Qt::CaseInsensitive) == 0 &&
         d.Text(QStringLiteral("IdVariante")).isEmpty() && d.Text(QStringLiteral("Gruppo")).isEmpty());
    if (!automatico) return true;
    if (FlCheck) return false;
    // The detail was read by a query, so the dataset must be moved onto the same record through
    // Contatore. If it is not there, nothing is changed.
    if (!TDettQta->Locate(QStringLiteral("Contatore"), d.Value(QStringLiteral("Contatore")))) return true;
    // Worked out before Edit, so an error in the conversion does not leave the record open.
    const long double origine = FlTipoDoc == 23 ? quantitaOrigine() : 0;
    TDettQta->Edit();
    TDettQta->FieldByName(QStringLiteral("Quantita"))->SetAsFloat(quantita);
    if (FlTipoDoc == 23) TDettQta->FieldByName(QStringLiteral("QuantitaORI"))->SetAsFloat(origine);
    TXField* stato = TDettQta->FieldByName(QStringLiteral("Stato"));
    // Only 0 turns into 1. A detail still carrying the 2 it received on creation keeps it.
    if (stato->AsInteger() == 0) stato->SetAsInteger(1);
    TDettQta->Post();
    return true;
  }

  // No detail yet: one on the base location or the base lot.
  const long double origine = FlTipoDoc == 23 ? quantitaOrigine() : 0;
  TDettQta->Append();
  if (tipo->testa) {
    const QString testa = QString::fromLatin1(tipo->testa);
    // The row's own header key is preferred; the header dataset is read only when the row has no
    // such column.
    const int k = TRigheDoc->FindField(testa) ? InteroCampo(TRigheDoc, testa) : InteroCampo(TTestaDoc, testa);
    TDettQta->FieldByName(QStringLiteral("KTestaDoc"))->SetAsInteger(k);
  }
  TDettQta->FieldByName(QStringLiteral("KRigoDoc"))->SetAsInteger(kRigo);
  // Only one of the two is filled, with the location winning when the product has both. This is
  // the form the test for an automatic detail recognises, so the next change of quantity finds
  // this detail again.
  if (gesGruppi)
    TDettQta->FieldByName(QStringLiteral("Gruppo"))->SetAsString(gruppoBase);
  else
    TDettQta->FieldByName(QStringLiteral("IdLotto"))->SetAsString(lottoBase);
  TDettQta->FieldByName(QStringLiteral("Quantita"))->SetAsFloat(quantita);
  if (FlTipoDoc == 23) TDettQta->FieldByName(QStringLiteral("QuantitaORI"))->SetAsFloat(origine);
  TDettQta->FieldByName(QStringLiteral("Stato"))->SetAsInteger(2);
  // The codes are read back from the record itself. If all three are empty, for example because no
  // base code is configured, the detail would identify nothing and is dropped.
  const QString variante = TestoCampo(TDettQta, "IdVariante");
  const QString gruppo = TestoCampo(TDettQta, "Gruppo");
  const QString lotto = TestoCampo(TDettQta, "IdLotto");
  if (variante.isEmpty() && gruppo.isEmpty() && lotto.isEmpty()) {
    TDettQta->Cancel();
    return true;
  }
  TDettQta->Post();
  // A detail on a lot needs the lot in the register, so a missing one is added once the detail is
  // posted. Details on a location alone skip this.
  if (!lotto.isEmpty()) {
    const TDMIBbasHooks& hooks = DMIBbasHooks();
    if (!hooks.EsisteLotto) throw XException(kSenzaMagazzino);
    if (!hooks.EsisteLotto(prodotto, lotto)) {
      // The working date holds for kind 2, which is type 114; the other kinds replace it with the
      // date of the document or of the movement.
      DayNumber data = dayNumberFromDate(DataLavoro());
      if (tipo->data == 0)
        data = FieldDay(TTestaDoc, QStringLiteral("DataDocumento"));
      else if (tipo->data == 1)
        data = FieldDay(TTestaDoc, QStringLiteral("DataMovimento"));
      InserisciNuovoLotto(TabellaLotti(), prodotto, lotto, QStringLiteral("A"), tipo->tipoLotto,
                          GetDataXLotti(0, FlTipoDoc, TTestaDoc, data), GetDataXLotti(1, FlTipoDoc, TTestaDoc, data),
                          true);
    }
  }
  return true;
}
