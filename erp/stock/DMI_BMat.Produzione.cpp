// Serials in production: the serials a production declaration or a return
// from a subcontractor is given (reserved on the production request, taken
// from the semi-finished product of the previous phase, or recorded on
// shop-floor events), proposed in the caller's serial datasets, which the
// caller saves. Nothing here writes to the database but through those.
#include <functional>
#include <memory>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BMat.h"
#include "erp/stock/RigheDoc.h"
#include "erp/stock/StockHelpers.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLDataSet.h"

using namespace sqlrows;

// Builds serial proposals from prepared queries and from document rows turned into entries.
// CreaDatasetProduzione has to run first, because the other methods fetch its queries through
// Prepara, set the parameters and read them to the end. AssegnaMatricoleProduzione fills the
// quantities of a declaration, RiassegnaMatricoleComposto rebuilds the product serials from the
// component ones, and AssegnaMatricoleDaEventi copies a stretch of the serials recorded on events.
// Product and serial, joined here by a control character so that two different pairs do not run
// together, form the key by which the TElencoMatricole lists keep out serials already used.
QString ChiaveElencoMatricole(const QString& IdProdotto, const QString& IdMatricola) {
  return IdProdotto + QChar(1) + IdMatricola;
}

namespace {

using stockhelpers::DecQuantita;
using stockhelpers::Parametro;
using stockhelpers::Scrivi;
using stockhelpers::ScriviValore;
using stockhelpers::Smat;

// Gates the two event lists and the event quantity in AssegnaMatricoleProduzione;
// AssegnaMatricoleDaEventi does not ask it.
bool MatricoleEventi() { return ConfigStore().GetSPRB04()->FlGesMatricole(); }

int DecIntero() { return FormatiApplicazione().GetDecimali(fnIntero); }

bool Uguale(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Runs `azione` and then `fine`, also when `azione` raises.
void ConChiusura(const std::function<void()>& azione, const std::function<void()>& fine) {
  try {
    azione();
  } catch (...) {
    // The failure of `azione` is the one the caller hears of.
    IgnoraErrori(fine);
    throw;
  }
  // Stands outside the try, so an error raised by `fine` after a good run reaches the caller and
  // `fine` is not run twice.
  fine();
}

// A dataset's filter and filtered state, put back on every way out.
class FiltroSalvato {
 public:
  explicit FiltroSalvato(TDataSet* ds) : ds_(ds) {
    if (ds_) {
      filtro_ = ds_->Filter();
      filtrato_ = ds_->Filtered();
    }
  }
  ~FiltroSalvato() {
    if (!ds_) return;
    // A destructor: the view put back as far as it goes.
    IgnoraErrori([&] {
      // A record left half filled by a failed Post is dropped before the filter is touched.
      if (ds_->State() == dsInsert || ds_->State() == dsEdit) ds_->Cancel();
      if (ds_->Filter() != filtro_) ds_->SetFilter(filtro_);
      if (ds_->Filtered() != filtrato_) ds_->SetFiltered(filtrato_);
    });
  }
  // A copy would restore the same view a second time, at a moment of its own.
  FiltroSalvato(const FiltroSalvato&) = delete;
  FiltroSalvato& operator=(const FiltroSalvato&) = delete;

 private:
  TDataSet* ds_;
  QString filtro_;
  bool filtrato_ = false;
};

// A dataset's current record, put back on every way out.
class PosizioneSalvata {
 public:
  // A null or closed dataset gives -1, and the destructor restores only positions above zero. The
  // position is a record number, not a key, so the code under guard must not add, delete or
  // reorder rows.
  explicit PosizioneSalvata(TDataSet* ds) : ds_(ds), recNo_(ds && ds->Active() ? ds->RecNo() : -1) {}
  ~PosizioneSalvata() {
    // A destructor: the position put back as far as it goes.
    IgnoraErrori([&] {
      if (ds_ && ds_->Active() && recNo_ > 0 && ds_->RecNo() != recNo_) ds_->SetRecNo(recNo_);
    });
  }
  PosizioneSalvata(const PosizioneSalvata&) = delete;
  PosizioneSalvata& operator=(const PosizioneSalvata&) = delete;

 private:
  TDataSet* ds_;
  int recNo_;
};

// Adds to `elenco` every serial of the dataset, walked with its filter off;
// the filter comes back and the dataset stands on its first row.
void AggiungiMatricoleDataSet(TDataSet* ds, TElencoMatricole& elenco) {
  if (!ds || !ds->Active()) return;
  {
    // The inner block ends the guard before First runs below, so First lands on a row of the
    // restored view.
    FiltroSalvato filtro(ds);
    ds->SetFiltered(false);
    for (ds->First(); !ds->Eof(); ds->Next())
      elenco.insert(ChiaveElencoMatricole(TestoCampo(ds, "IdProdotto"), TestoCampo(ds, "IdMatricola")), 1);
  }
  ds->First();
}

// The position of a row entry.
struct Posizione {
  QString IdProdotto, IdFase, IdVariante, Gruppo, IdLotto;
  int IdMagazzino = 0;
};
Posizione PosizioneDi(const TXRigheDocFields& c) {
  return {c.IdProdotto, c.IdFase, c.IdVariante, c.Gruppo, c.IdLotto, c.IdMagazzino};
}
// The serial searches by document type and the position of a row.
void ParametriPosizione(TXSQLDataSet* q, int tipo, const TXRigheDocFields& c) {
  // The names set here must match the placeholders of `posizione` in CreaDatasetProduzione. Those
  // statements turn NULL into empty text, so an entry without a variant or batch finds the rows
  // that have none.
  const Posizione p = PosizioneDi(c);
  Parametro(q, "FlTipoDocumento", tipo);
  Parametro(q, "IdProdotto", TextParam(p.IdProdotto));
  Parametro(q, "IdFase", TextParam(p.IdFase));
  Parametro(q, "IdVariante", TextParam(p.IdVariante));
  Parametro(q, "Gruppo", TextParam(p.Gruppo));
  Parametro(q, "IdLotto", TextParam(p.IdLotto));
  Parametro(q, "IdMagazzino", p.IdMagazzino);
}

// Same product, variant, location and batch, without regard to case.
bool StessoArticolo(const TXRigheDocFields& a, const TXRigheDocFields& b) {
  // Phase and warehouse are left out on purpose of the match: a component leaving one phase has to
  // find the product entry of the next.
  return Uguale(a.IdProdotto, b.IdProdotto) && Uguale(a.IdVariante, b.IdVariante) && Uguale(a.Gruppo, b.Gruppo) &&
         Uguale(a.IdLotto, b.IdLotto);
}

// A serial detail of an entry appended and posted to `ds`.
void AggiungiDettaglio(TDataSet* ds, int tipoDoc, const TXRigheDocFields& e, const QString& IdMatricola,
                       long double quantita, int kDettMatEva, int tipoMovimento) {
  // In the calls below kDettMatEva is the KDettMat of the reserved detail a serial comes from, or
  // 0 when there is none, and tipoMovimento is 1 for products and -1 for components.
  ds->Append();
  Scrivi(ds, "FlTipoDocumento", tipoDoc);
  Scrivi(ds, "KTestaDoc", e.KTestaDoc);
  Scrivi(ds, "KRigoDoc", e.KRigoDoc);
  Scrivi(ds, "KDettDoc", e.KDettDoc);
  Scrivi(ds, "IdProdotto", TextParam(e.IdProdotto));
  Scrivi(ds, "IdMagazzino", e.IdMagazzino);
  Scrivi(ds, "IdFase", TextParam(e.IdFase));
  Scrivi(ds, "IdVariante", TextParam(e.IdVariante));
  Scrivi(ds, "Gruppo", TextParam(e.Gruppo));
  Scrivi(ds, "IdLotto", TextParam(e.IdLotto));
  Scrivi(ds, "IdDimensioneD", TextParam(QString()));
  ScriviValore(ds, "Quantita", quantita);
  Scrivi(ds, "IdMatricola", TextParam(IdMatricola));
  Scrivi(ds, "KDettMatEva", kDettMatEva);
  Scrivi(ds, "FlTipoMovimento", tipoMovimento);
  ds->Post();
}

// A serial row copied out of a query, so that the query can be closed before details are written.
struct MatricolaLetta {
  QString IdProdotto, IdMatricola;
  long double Quantita = 0;
  int KDettMat = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// Statements

void TDMIBMat::CreaDatasetProduzione() {
  // Sets only the name and the text; the connection is given later by Prepara, at each use.
  auto sql = [this](const char* name, const QString& text) {
    auto* ds = new TXSQLDataSet(this);
    ds->SetName(QString::fromLatin1(name));
    ds->SetCommandText(text);
    return ds;
  };
  // Texts compared by position: a missing value is the empty text.
  const QString posizione = QStringLiteral(
      "D.IdProdotto = :IdProdotto AND COALESCE( D.IdFase, '' ) = :IdFase AND COALESCE( D.IdVariante, '' ) = "
      ":IdVariante AND COALESCE( D.Gruppo, '' ) = :Gruppo AND COALESCE( D.IdLotto, '' ) = :IdLotto AND "
      "D.IdMagazzino = :IdMagazzino");
  // Details are summed per serial, so one held in two details of 1 and 2 comes back as a single
  // row of 3. Only movements of type 1 count, which leaves out the component rows written with -1.
  XSQLCercaFaseProduzione = sql(
      "XSQLCercaFaseProduzione",
      QStringLiteral("SELECT D.IdProdotto, D.IdMatricola, SUM( D.Quantita ) AS Quantita FROM MATDettMatricole D "
                     "INNER JOIN MATMatricole M ON ( M.IdProdotto = D.IdProdotto AND M.IdMatricola = D.IdMatricola ) "
                     "WHERE M.FlStato = 1 AND D.FlTipoMovimento = 1 AND D.FlTipoDocumento = :FlTipoDocumento AND ") +
          posizione + QStringLiteral(" GROUP BY D.IdProdotto, D.IdMatricola ORDER BY D.IdProdotto, D.IdMatricola"));
  // Goes from the work order to its phases, to their production requests and to the details of
  // type 30 on those requests. A serial that already has a detail of type 23 or 32 is left out.
  // KDettMat is read because the new detail records it.
  XSQLCercaMatricoleRDP =
      sql("XSQLCercaMatricoleRDP",
          QStringLiteral(
              "SELECT D.IdProdotto, D.IdMatricola, D.Quantita, D.KDettMat FROM PRDRichieste R "
              "INNER JOIN MATDettMatricole D ON ( D.FlTipoDocumento = 30 AND D.KTestaDoc = 0 AND D.KRigoDoc = "
              "R.KPRDRichiesta AND D.KDettDoc = 0 ) INNER JOIN MATMatricole M ON ( M.IdProdotto = D.IdProdotto "
              "AND M.IdMatricola = D.IdMatricola ) WHERE R.KODP IN ( SELECT F.KODP FROM PRDODLFasi F WHERE "
              "F.KODL = :KODL ) AND M.FlPrenotato = 1 AND NOT EXISTS ( SELECT 1 FROM MATDettMatricole V WHERE "
              "V.IdProdotto = D.IdProdotto AND V.IdMatricola = D.IdMatricola AND V.FlTipoDocumento IN ( 23, 32 ) "
              ") ORDER BY D.IdProdotto, D.IdMatricola, D.KDettMat"));
  // Takes just the identity of the serials, once each, as the caller needs to know which are used
  // and not how many pieces they carry.
  XSQLCercaMatricoleProdParz =
      sql("XSQLCercaMatricoleProdParz",
          QStringLiteral("SELECT DISTINCT D.IdProdotto, D.IdMatricola FROM MATDettMatricole D WHERE "
                         "D.FlTipoDocumento = :FlTipoDocumento AND ") +
              posizione);
  // The order by KDettMat matters: AssegnaMatricoleDaEventi picks serials by their position in
  // this result, so separate calls must see the same sequence.
  XSQLMatDaEventiComposto =
      sql("XSQLMatDaEventiComposto",
          QStringLiteral("SELECT D.* FROM MATDettMatricole D INNER JOIN PRDEventiJob E ON ( E.KEvento = D.KRigoDoc ) "
                         "WHERE D.FlTipoDocumento = 232 AND D.KTestaDoc = 0 AND E.KMovimentiBM = :KMovimentiBM "
                         "ORDER BY D.KDettMat"));
  // Ordered like the query above and for the same reason, but the keys are matched directly on the
  // detail, without a join to the event.
  XSQLMatDaEventiComponenti =
      sql("XSQLMatDaEventiComponenti",
          QStringLiteral("SELECT D.* FROM MATDettMatricole D WHERE D.FlTipoDocumento = 233 AND D.KTestaDoc = "
                         ":KTestaDoc AND D.KRigoDoc = :KRigoDoc AND D.KDettDoc = :KDettDoc ORDER BY D.KDettMat"));
  // A SUM without GROUP BY returns one row even when nothing matches, with a NULL in it, so the
  // end-of-data test does not tell an empty result.
  XSQLContaMatDaEventi =
      sql("XSQLContaMatDaEventi",
          QStringLiteral("SELECT SUM( Quantita ) AS Quantita FROM MATDettMatricole WHERE FlTipoDocumento = "
                         ":FlTipoDocumento AND KTestaDoc = :KTestaDoc AND KRigoDoc = :KRigoDoc AND KDettDoc = "
                         ":KDettDoc"));
  // Closed events of a product whose movement is missing or not processed.
  XSQLLeggiMatricoleEventiProd = sql(
      "XSQLLeggiMatricoleEventiProd",
      QStringLiteral("SELECT DISTINCT D.IdProdotto, D.IdMatricola FROM MATDettMatricole D INNER JOIN PRDEventiJob E "
                     "ON ( ( D.FlTipoDocumento = 232 AND D.KTestaDoc = 0 AND D.KRigoDoc = E.KEvento ) OR ( "
                     "D.FlTipoDocumento = 233 AND D.KTestaDoc = E.KEvento ) ) LEFT JOIN PRDMovimentiBM B ON ( "
                     "B.KMovimentiBM = E.KMovimentiBM ) WHERE D.IdProdotto = :IdProdotto AND E.FlChiuso = 1 AND ( "
                     "E.KMovimentiBM = 0 OR B.KMovimentiBM IS NULL OR B.FlElaborato = 0 )"));
  // Covers the events of all products but only those with no movement key; an event whose movement
  // exists and is not processed appears just in the query above.
  XSQLLeggiMatricoleEventiNoElab = sql(
      "XSQLLeggiMatricoleEventiNoElab",
      QStringLiteral("SELECT DISTINCT D.IdProdotto, D.IdMatricola FROM MATDettMatricole D INNER JOIN PRDEventiJob E "
                     "ON ( ( D.FlTipoDocumento = 232 AND D.KTestaDoc = 0 AND D.KRigoDoc = E.KEvento ) OR ( "
                     "D.FlTipoDocumento = 233 AND D.KTestaDoc = E.KEvento ) ) WHERE E.FlChiuso = 1 AND "
                     "E.KMovimentiBM = 0"));
}

// Hands back a closed dataset on the current connection. The queries are shared by the methods, so
// a second Prepara of the same one closes the result still being read.
TXSQLDataSet* TDMIBMat::Prepara(TXSQLDataSet* ds) const {
  TXDatabase* db = &Database();
  if (ds->Active()) ds->Close();
  if (ds->SQLConnection() != db) ds->SetSQLConnection(db);
  return ds;
}

// ---------------------------------------------------------------------------
// Row lists

namespace {

// The current row of `rigo` as entries of kind `tipo`: one for the row, or
// one per detail row linked to it (the first taking the row's own place).
// The detail dataset comes back to the record it stood on.
std::unique_ptr<TXElencoRigheDoc> ElencoRighe(TXDatabase& db, int tipo, TDataSet* rigo, TDataSet* dett) {
  auto elenco = CreaElencoRigheDoc();
  auto nuova = [&](TDataSet* d) {
    auto r = CreaRigheDoc();
    r->Campi->SetDatabase(&db);
    r->Campi->SetByDataSet(tipo, nullptr, rigo, d);
    return r;
  };
  // The entry without a detail is built first because it supplies the link field's name and the
  // row key that the details are compared with.
  auto primo = nuova(nullptr);
  const QString campo = primo->Campi->NomeCampoKR;
  const int kRigo = primo->Campi->KRigoDoc;
  if (dett && dett->Active() && !dett->IsEmpty()) {
    PosizioneSalvata posizione(dett);
    for (dett->First(); !dett->Eof(); dett->Next()) {
      if (InteroCampo(dett, campo) != kRigo) continue;
      // Moving `primo` into the list empties it, so this branch runs for the first linked detail
      // only and later ones get new entries. Two linked details out of three give two entries.
      if (primo) {
        primo->Campi->SetByDataSet(tipo, nullptr, rigo, dett);
        elenco->Add(std::move(primo));
      } else {
        elenco->Add(nuova(dett));
      }
    }
  }
  // Still set means that no detail was linked, and the row stands for itself. The list therefore
  // has at least one entry, which lets the callers read entry Count() - 1 without a test.
  if (primo) elenco->Add(std::move(primo));
  return elenco;
}

// Type 23 pairs with component type 96; other values, 32 among them, pair with 33.
int TipoComponente(int tipoDoc) { return tipoDoc == 23 ? 96 : 33; }

}  // namespace

// ---------------------------------------------------------------------------
// Declarations

void TDMIBMat::AssegnaMatricoleProduzione(int AFlTipoDoc, TDataSet* ATRigoR, TDataSet* ATRigoRD,
                                          TDataSet* ADsMatricoleR, TDataSet* ATRigoC, TDataSet* ATRigoCD,
                                          TDataSet* ADsMatricoleC, TElencoMatricole& ListaMatricole,
                                          TElencoMatricole& ListaMatricoleC) {
  // Product entries take the serials reserved for the order, or component entries take those of
  // the earlier phase and hand them on to the products. Keys found in the caller's two lists are
  // not proposed again, and new ones are added to them; `presenti` lasts for this call only.
  const int tipoComp = TipoComponente(AFlTipoDoc);
  std::unique_ptr<TXElencoRigheDoc> prodotti, componenti;
  {
    PosizioneSalvata pr(ATRigoR), pc(ATRigoC);
    prodotti = ElencoRighe(Database(), AFlTipoDoc, ATRigoR, ATRigoRD);
    if (ATRigoC && ATRigoC->Active() && !ATRigoC->IsEmpty())
      componenti = ElencoRighe(Database(), tipoComp, ATRigoC, ATRigoCD);
  }
  TElencoMatricole presenti;
  // Details not saved yet exist only in these datasets and no query can see them, so their keys
  // are collected first.
  AggiungiMatricoleDataSet(ADsMatricoleR, presenti);
  AggiungiMatricoleDataSet(ADsMatricoleC, presenti);

  const int decInt = DecIntero();
  const int decQta = DecQuantita();
  const bool ultimaFase = Smat()->FlAssegnaMatPrdUF();
  // The last entry speaks for the whole row in the phase tests below.
  const TXRigheDocFields& ultimoProdotto = *prodotti->GetRigoDoc(prodotti->Count() - 1)->Campi;

  // Adds to `presenti` the serials already declared at a position.
  auto giaDichiarate = [&](int tipo, const TXRigheDocFields& e) {
    TXSQLDataSet* q = Prepara(XSQLCercaMatricoleProdParz);
    ParametriPosizione(q, tipo, e);
    ConChiusura(
        [&] {
          q->Open();
          for (; !q->Eof(); q->Next())
            presenti.insert(ChiaveElencoMatricole(TestoCampo(q, "IdProdotto"), TestoCampo(q, "IdMatricola")), 1);
        },
        [&] { q->Close(); });
  };
  // Copies the rows and closes the query, leaving it free for the next entry. `conDettaglio` must
  // be false for XSQLCercaFaseProduzione, which has no KDettMat column.
  auto leggi = [&](TXSQLDataSet* q, bool conDettaglio) {
    std::vector<MatricolaLetta> out;
    ConChiusura(
        [&] {
          q->Open();
          for (; !q->Eof(); q->Next())
            out.push_back({TestoCampo(q, "IdProdotto"), TestoCampo(q, "IdMatricola"), NumeroCampo(q, "Quantita"),
                           conDettaglio ? InteroCampo(q, "KDettMat") : 0});
        },
        [&] { q->Close(); });
    return out;
  };

  // The product: the serials reserved for the work order.
  const bool faseProdotto =
      !ultimoProdotto.IdFase.isEmpty() && ultimoProdotto.KODL >= 1 &&
      ((!ultimaFase && ultimoProdotto.IdFasePrec.isEmpty()) || (ultimaFase && ultimoProdotto.FlUltimaFase));
  // Reserved serials are given at one end of the order: the phase without a predecessor, or the
  // last phase when FlAssegnaMatPrdUF is set. Without a phase or a work order nothing is proposed
  // here.
  if (faseProdotto && ADsMatricoleR) {
    for (int i = 0; i < prodotti->Count(); ++i) {
      const TXRigheDocFields& e = *prodotti->GetRigoDoc(i)->Campi;
      giaDichiarate(AFlTipoDoc, e);
      const long double richiesta = e.Quantita;
      long double assegnata = 0;
      // Serials recorded on events already fill part of the quantity: of 10 pieces with 4 counted
      // there, at most 6 are added.
      if (AFlTipoDoc == 32 && MatricoleEventi())
        assegnata = ContaQtaMatricoleDaEventi(32, e.KTestaDoc, e.KRigoDoc, e.KDettDoc, ADsMatricoleR);
      // The query gives the same serials for each entry of the order, as nothing is saved in
      // between; `presenti` is what stops the second entry from taking those of the first.
      TXSQLDataSet* q = Prepara(XSQLCercaMatricoleRDP);
      Parametro(q, "KODL", e.KODL);
      for (const MatricolaLetta& m : leggi(q, true)) {
        const QString chiave = ChiaveElencoMatricole(m.IdProdotto, m.IdMatricola);
        if (presenti.contains(chiave) || ListaMatricole.contains(chiave)) continue;
        const long double dopo = ArrotondaValore(decInt, assegnata + m.Quantita);
        // A serial that does not fit is passed over and the search goes on. With 5 asked and 4
        // assigned, a serial of 2 would make 6 and is skipped, while a later one of 1 makes 5 and
        // is taken.
        if (ConfrontaValori(decQta, dopo, richiesta) > 0) continue;
        AggiungiDettaglio(ADsMatricoleR, AFlTipoDoc, e, m.IdMatricola, m.Quantita, m.KDettMat, 1);
        assegnata = dopo;
        presenti.insert(chiave, 1);
        ListaMatricole.insert(chiave, 1);
      }
    }
  }

  // The components of a later phase: their serials in stock, passed on to
  // the product entries of the same article.
  if (!componenti || componenti->Count() == 0 || !ADsMatricoleC || ultimaFase) return;
  const TXRigheDocFields& ultimoComponente = *componenti->GetRigoDoc(componenti->Count() - 1)->Campi;
  // This part needs a previous phase, while the reserved serials, with FlAssegnaMatPrdUF off, need
  // its absence. One call therefore does one part or the other, not both.
  if (ultimoComponente.IdFase.isEmpty() || ultimoProdotto.IdFasePrec.isEmpty()) return;
  const int altraDichiarazione = AFlTipoDoc == 23 ? 32 : 23;
  for (int i = 0; i < componenti->Count(); ++i) {
    const TXRigheDocFields& c = *componenti->GetRigoDoc(i)->Campi;
    giaDichiarate(tipoComp, c);
    const long double richiesta = c.Quantita;
    long double assegnata = 0;
    std::vector<MatricolaLetta> inGiacenza;
    // Tries the declaration's own type, then the other one, then 199, and stops at the first that
    // returns rows; results of two types are not mixed. For 23 the order is 23, 32, 199.
    for (const int tipo : {AFlTipoDoc, altraDichiarazione, 199}) {
      TXSQLDataSet* q = Prepara(XSQLCercaFaseProduzione);
      ParametriPosizione(q, tipo, c);
      inGiacenza = leggi(q, false);
      if (!inGiacenza.empty()) break;
    }
    for (const MatricolaLetta& m : inGiacenza) {
      const long double dopo = ArrotondaValore(decInt, assegnata + m.Quantita);
      // Unlike the reserved serials, the first one that would exceed the quantity ends the entry:
      // with 2 asked and serials of 1 each, the third would make 3 and stops the loop.
      if (ConfrontaValori(decQta, dopo, richiesta) > 0) break;
      const QString chiave = ChiaveElencoMatricole(m.IdProdotto, m.IdMatricola);
      if (presenti.contains(chiave) || ListaMatricoleC.contains(chiave)) continue;
      AggiungiDettaglio(ADsMatricoleC, tipoComp, c, m.IdMatricola, m.Quantita, 0, -1);
      assegnata = dopo;
      presenti.insert(chiave, 1);
      ListaMatricoleC.insert(chiave, 1);
      // Without a product dataset the components still get their serials; only the handover is
      // left out.
      if (!ADsMatricoleR) continue;
      for (int j = 0; j < prodotti->Count(); ++j) {
        const TXRigheDocFields& e = *prodotti->GetRigoDoc(j)->Campi;
        if (!StessoArticolo(e, c)) continue;
        // The serial keeps its code but goes under the product entry's own IdProdotto, so the key
        // is built anew.
        const QString chiaveProdotto = ChiaveElencoMatricole(e.IdProdotto, m.IdMatricola);
        // Entries that differ only by detail row share this key, so the first match takes the
        // serial and the following ones are passed over.
        if (ListaMatricole.contains(chiaveProdotto)) continue;
        AggiungiDettaglio(ADsMatricoleR, AFlTipoDoc, e, m.IdMatricola, m.Quantita, 0, 1);
        ListaMatricole.insert(chiaveProdotto, 1);
      }
    }
  }
}

void TDMIBMat::RiassegnaMatricoleComposto(int FlTipoDoc, TDataSet* tRigoR, TDataSet* tRigoRD, TDataSet* dsMatricoleR,
                                          TDataSet* tRigoC, TDataSet* tRigoCD, TDataSet* dsMatricoleC) {
  // Replaces the product serials with those the component details carry now. Both filters change
  // along the way, and these guards bring them back at each of the returns below.
  FiltroSalvato filtroR(dsMatricoleR), filtroC(dsMatricoleC);
  std::unique_ptr<TXElencoRigheDoc> prodotti, componenti;
  {
    PosizioneSalvata pr(tRigoR), pc(tRigoC);
    prodotti = ElencoRighe(Database(), FlTipoDoc, tRigoR, tRigoRD);
    if (tRigoC && tRigoC->Active() && !tRigoC->IsEmpty())
      componenti = ElencoRighe(Database(), TipoComponente(FlTipoDoc), tRigoC, tRigoCD);
  }
  if (!dsMatricoleR || !dsMatricoleR->Active()) return;
  const TXRigheDocFields& ultimoProdotto = *prodotti->GetRigoDoc(prodotti->Count() - 1)->Campi;
  // The delete loop removes whatever the view shows, so this filter is what keeps it to the
  // details of this row.
  dsMatricoleR->SetFilter(QStringLiteral("KTestaDoc = 0 AND KRigoDoc = %1").arg(ultimoProdotto.KRigoDoc));
  dsMatricoleR->SetFiltered(true);
  // These tests come before the deletion: where components do not hand serials on, the product
  // details stay as they are.
  if (Smat()->FlAssegnaMatPrdUF() || !componenti || componenti->Count() == 0) return;
  const TXRigheDocFields& ultimoComponente = *componenti->GetRigoDoc(componenti->Count() - 1)->Campi;
  if (ultimoComponente.IdFase.isEmpty() || ultimoProdotto.IdFasePrec.isEmpty()) return;
  if (!dsMatricoleC || !dsMatricoleC->Active()) return;

  dsMatricoleR->First();
  while (!dsMatricoleR->IsEmpty()) {
    dsMatricoleR->First();
    dsMatricoleR->Delete();
  }
  for (int i = 0; i < componenti->Count(); ++i) {
    const TXRigheDocFields& c = *componenti->GetRigoDoc(i)->Campi;
    // The view is narrowed to one component entry at a time, so its serials go only to products of
    // the same article.
    dsMatricoleC->SetFilter(QStringLiteral("KTestaDoc = %1 AND KRigoDoc = %2 AND KDettDoc = %3")
                                .arg(c.KTestaDoc)
                                .arg(c.KRigoDoc)
                                .arg(c.KDettDoc));
    dsMatricoleC->SetFiltered(true);
    for (dsMatricoleC->First(); !dsMatricoleC->Eof(); dsMatricoleC->Next()) {
      const QString matricola = TestoCampo(dsMatricoleC, "IdMatricola");
      const long double quantita = NumeroCampo(dsMatricoleC, "Quantita");
      for (int j = 0; j < prodotti->Count(); ++j) {
        const TXRigheDocFields& e = *prodotti->GetRigoDoc(j)->Campi;
        // The link to a reserved detail is 0, as the serial comes from a component.
        if (StessoArticolo(e, c)) AggiungiDettaglio(dsMatricoleR, FlTipoDoc, e, matricola, quantita, 0, 1);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Shop-floor events

namespace {

// The parameters must be set beforehand. Keys are added to what `elenco` holds, so one list can
// gather several queries.
void AggiungiElenco(TXSQLDataSet* q, TElencoMatricole& elenco) {
  ConChiusura(
      [&] {
        q->Open();
        for (; !q->Eof(); q->Next())
          elenco.insert(ChiaveElencoMatricole(TestoCampo(q, "IdProdotto"), TestoCampo(q, "IdMatricola")), 1);
      },
      [&] { q->Close(); });
}

}  // namespace

// With event serials switched off the list is left untouched, not emptied.
void TDMIBMat::GetElencoMatricoleEventiProdotto(const QString& AIdProdotto, TElencoMatricole& ListaMatricole) {
  if (!MatricoleEventi()) return;
  TXSQLDataSet* q = Prepara(XSQLLeggiMatricoleEventiProd);
  Parametro(q, "IdProdotto", TextParam(AIdProdotto));
  AggiungiElenco(q, ListaMatricole);
}

void TDMIBMat::GetElencoMatricoleEventiNoElab(TElencoMatricole& ListaMatricole) {
  if (!MatricoleEventi()) return;
  AggiungiElenco(Prepara(XSQLLeggiMatricoleEventiNoElab), ListaMatricole);
}

void TDMIBMat::AssegnaMatricoleDaEventi(const TParamGenMatricoleDaEventi& P, TElencoMatricole& ListaMatricole) {
  if (P.FlTipoQuantita == 1 || !P.DsMatricole) return;
  // FlTipo 0 fills the product from details of type 232, and 1 fills the components from type 233;
  // other values do nothing.
  if (P.FlTipo != 0 && P.FlTipo != 1) return;
  const int dec = DecQuantita();
  // The window takes the positions above its start up to its end: each
  // window as many serials as its own quantity, whichever ran before.
  long double inizio = 0, fine = P.Quantita;
  // With Quantita 5, QuantitaSca 2 and QuantitaScaRec 1, type 2 takes positions 6 and 7, type 3
  // takes position 8, and the remaining types take 1 to 5.
  if (P.FlTipoQuantita == 2) {
    inizio = P.Quantita;
    fine = ArrotondaValore(dec, P.Quantita + P.QuantitaSca);
  } else if (P.FlTipoQuantita == 3) {
    inizio = ArrotondaValore(dec, P.Quantita + P.QuantitaSca);
    fine = ArrotondaValore(dec, P.Quantita + P.QuantitaSca + P.QuantitaScaRec);
  }
  TXSQLDataSet* q = nullptr;
  if (P.FlTipo == 0) {
    q = Prepara(XSQLMatDaEventiComposto);
    // For the product the caller's KRigoDoc serves as the movement key.
    Parametro(q, "KMovimentiBM", P.KRigoDoc);
  } else {
    q = Prepara(XSQLMatDaEventiComponenti);
    Parametro(q, "KTestaDoc", P.KTestaDoc);
    Parametro(q, "KRigoDoc", P.KRigoDoc);
    Parametro(q, "KDettDoc", P.KDettDoc);
  }
  TDataSet* ds = P.DsMatricole;
  TDataSet* dati = P.DsDati;
  // A closed or empty detail dataset counts as absent, and KDettDoc then becomes 0.
  TDataSet* datiD = P.DsDatiD && P.DsDatiD->Active() && !P.DsDatiD->IsEmpty() ? P.DsDatiD : nullptr;
  ConChiusura(
      [&] {
        q->Open();
        long double posizione = 0;
        for (; !q->Eof(); q->Next()) {
          // Each row counts as one piece, whatever its Quantita. Serials already listed are
          // counted too, so a skipped one leaves its place empty and the window does not slide
          // into the next.
          posizione += 1;
          if (ConfrontaValori(dec, posizione, inizio) <= 0) continue;
          if (ConfrontaValori(dec, posizione, fine) > 0) break;
          const QString chiave = ChiaveElencoMatricole(TestoCampo(q, "IdProdotto"), TestoCampo(q, "IdMatricola"));
          if (ListaMatricole.contains(chiave)) continue;
          ds->Append();
          // The copy brings over the event's own document keys, so the writes that follow must
          // come after it to tie the row to the declaration.
          CopiaCampiRecord(ds, q, 0, 0, false);
          if (P.FlTipo == 0) {
            const int kVersamento = dati ? InteroCampo(dati, "KVersamento") : 0;
            Scrivi(ds, "FlTipoDocumento", 32);
            Scrivi(ds, "KTestaDoc", 0);
            Scrivi(ds, "KRigoDoc", kVersamento);
            // The detail row is used only when it belongs to the same KVersamento; otherwise the
            // serial is tied to the row alone.
            Scrivi(ds, "KDettDoc",
                   datiD && InteroCampo(datiD, "KVersamento") == kVersamento ? InteroCampo(datiD, "KVersamentoD") : 0);
          } else {
            Scrivi(ds, "FlTipoDocumento", 33);
            // Components keep KVersamento in KTestaDoc and their own key in KRigoDoc, while the
            // product has 0 and KVersamento in those places.
            Scrivi(ds, "KTestaDoc", dati ? InteroCampo(dati, "KVersamento") : 0);
            Scrivi(ds, "KRigoDoc", dati ? InteroCampo(dati, "KVersamentoC") : 0);
            Scrivi(ds, "KDettDoc", datiD ? InteroCampo(datiD, "KVersamentoCD") : 0);
          }
          ds->Post();
          ListaMatricole.insert(chiave, 1);
        }
      },
      [&] {
        // Still inserting here means a step between Append and Post failed, and the half-filled
        // row is dropped before the error goes on to the caller.
        if (ds->State() == dsInsert) ds->Cancel();
        q->Close();
      });
}

long double TDMIBMat::ContaQtaMatricoleDaEventi(int ATipoDoc, int AKTestaDoc, int AKRigoDoc, int AKDettDoc,
                                                TDataSet* ADsMatricole) {
  TXSQLDataSet* q = Prepara(XSQLContaMatDaEventi);
  Parametro(q, "FlTipoDocumento", ATipoDoc);
  Parametro(q, "KTestaDoc", AKTestaDoc);
  Parametro(q, "KRigoDoc", AKRigoDoc);
  Parametro(q, "KDettDoc", AKDettDoc);
  long double somma = 0;
  ConChiusura(
      [&] {
        q->Open();
        if (!q->Eof()) somma = NumeroCampo(q, "Quantita");
      },
      [&] { q->Close(); });
  // A total found in the database wins, and the dataset is read only when there is none. The two
  // are not added together, since saved rows may be present in both.
  if (ConfrontaValori(6, somma, 0) != 0) return somma;
  somma = 0;
  if (!ADsMatricole || !ADsMatricole->Active()) return 0;
  {
    FiltroSalvato filtro(ADsMatricole);
    // The caller's filter could hide details of this document, so it is switched off and the four
    // keys are compared row by row.
    ADsMatricole->SetFiltered(false);
    for (ADsMatricole->First(); !ADsMatricole->Eof(); ADsMatricole->Next())
      if (InteroCampo(ADsMatricole, "FlTipoDocumento") == ATipoDoc &&
          InteroCampo(ADsMatricole, "KTestaDoc") == AKTestaDoc && InteroCampo(ADsMatricole, "KRigoDoc") == AKRigoDoc &&
          InteroCampo(ADsMatricole, "KDettDoc") == AKDettDoc)
        somma += NumeroCampo(ADsMatricole, "Quantita");
  }
  // Runs after the guard has restored the filter; the caller's dataset ends on its first visible
  // row, not where it stood.
  ADsMatricole->First();
  return somma;
}
