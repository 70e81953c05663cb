// Serial details that follow stock-movement rows and document rows: copied
// from the producing document row when a movement row is written, removed
// when it goes, and copied from a source document row to the document
// generated from it.
#include <QSqlQuery>
#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DMI_BMat.h"
#include "erp/stock/StockHelpers.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"

using namespace sqlrows;

namespace {

using stockhelpers::Giorno;
using stockhelpers::Pronta;
using stockhelpers::Scrivi;
using stockhelpers::Smat;

void ScriviTesto(TDataSet* ds, const char* nome, const QString& v) { Scrivi(ds, nome, TextParam(v)); }

// The serial dataset's display controls, disabled for the walk and enabled
// again once on every way out.
class ControlliSospesi {
 public:
  // A null dataset is accepted and left alone, so callers need not test for it.
  explicit ControlliSospesi(TDataSet* ds) : ds_(ds) {
    if (ds_) ds_->DisableControls();
  }
  ~ControlliSospesi() {
    if (ds_) ds_->EnableControls();
  }
  // Not copyable: a second owner would enable the controls twice for a single disable.
  ControlliSospesi(const ControlliSospesi&) = delete;
  ControlliSospesi& operator=(const ControlliSospesi&) = delete;

 private:
  TDataSet* ds_;
};

// Field of the movement row that holds its key, which the serial rows carry in KRigoDoc: kind 199
// has its own, the other kinds share KMovMag.
const char* ChiaveMovimento(int TipoDoc) { return TipoDoc == 199 ? "KMagTR" : "KMovMag"; }

// Whether serials are kept for the product on that day: the management
// started by then and the product's class keeps them.
bool MatricoleDelGiorno(TDMIBMat& mat, const QString& prodotto, DayNumber data) {
  // A movement dated on the starting day itself already counts as managed.
  if (std::floor(Smat()->DataInizioGestione()) > data) return false;
  return mat.CheckProdottoMatricole(prodotto, data);
}

// A failed copy of serials: the row being inserted dropped, the error handed
// back to the caller.
bool CopiaFallita(TDataSet* matricole, QString& Errore, const std::exception& e) {
  // Only the row still being inserted is dropped. Serial rows posted earlier in the same copy
  // stay, so undoing them is up to the caller.
  if (matricole->Active() && matricole->State() == dsInsert) matricole->Cancel();
  Errore = MessaggioDi(e);
  return false;
}

}  // namespace

// Turns a movement type and a quantity into the value for FlTipoMovimento. Type 1 reverses the
// sign: a quantity of 5 gives -1 and -5 gives 1. Type 2 gives 0. A quantity that is zero at the
// configured decimals counts as positive. For other types the answer is -2, which the writers take
// as an order not to write the field.
int TDMIBMat::SegnoMovimento(int tipoMovimento, long double quantita) const {
  const int segno = ConfrontaValori(FormatiApplicazione().GetDecimali(fnQuantita), quantita, 0) < 0 ? -1 : 1;
  switch (tipoMovimento) {
    case 0: return segno;
    case 1: return -segno;
    case 2: return 0;
    default: return -2;
  }
}

namespace {

// What the three writers share: which serial rows are taken and how each is
// written under the movement row.
struct CopiaMatricole {
  int TipoDoc = 99;             // owner kind written
  int TipoCausale = 99;         // owner kind the causal's kind is asked for
  TDataSet* mov = nullptr;      // the movement row
  TDataSet* dett = nullptr;     // its detail-quantity row, or none
  int kRigoNuovo = 0;           // KRigoDoc of the new rows
  int kDettNuovo = 0;           // KDettDoc of the new rows
  bool faseSempreVuota = true;  // stock movements carry no phase
  bool soloVariante = false;    // from the detail row: the variant only
  // Whether AggiornaStatoMatricole is called for each serial once its row is posted.
  bool aggiornaStato = true;
};

}  // namespace

// Appends the serial row of `src` under the movement row; answers the state
// arguments through the written row.
static void ScriviMatricola(TDMIBMat& mat, TXClientTable* t, TDataSet* src, const CopiaMatricole& c, int segno) {
  t->Append();
  // The whole source row is copied first, so the writes below must come after it to replace the
  // owner keys and the other fields that belong to the movement.
  CopiaCampiRecord(t, src, 0, 0, false);
  Scrivi(t, "IdMagazzino", InteroCampo(c.mov, "IdMagazzino1"));
  Scrivi(t, "FlTipoDocumento", c.TipoDoc);
  // Rows owned by a movement have no document head. EliminaMatricoleMag looks for KTestaDoc = 0
  // together with the kind and the movement key, so another value here would leave the row behind
  // on deletion.
  Scrivi(t, "KTestaDoc", 0);
  Scrivi(t, "KRigoDoc", c.kRigoNuovo);
  Scrivi(t, "KDettDoc", c.kDettNuovo);
  if (c.faseSempreVuota || TestoCampo(c.mov, "IdFase").isEmpty()) ScriviTesto(t, "IdFase", QString());
  // With -2 the value copied from the source row remains.
  if (segno != -2) Scrivi(t, "FlTipoMovimento", segno);
  // Without a detail row, variant, location, batch and dimension stay as copied from the source
  // serial.
  if (c.dett) {
    ScriviTesto(t, "IdVariante", TestoCampo(c.dett, "IdVariante"));
    if (c.soloVariante) {
      for (const char* n : {"Gruppo", "IdLotto", "IdDimensioneD"}) ScriviTesto(t, n, QString());
    } else {
      for (const char* n : {"Gruppo", "IdLotto", "IdDimensioneD"}) ScriviTesto(t, n, TestoCampo(c.dett, n));
    }
  }
  // Clears any link the source serial had to the row it was itself taken from, as
  // GeneraMatricoleDaDoc writes it.
  Scrivi(t, "KDettMatEva", 0);
  // Posted before the state update, which must find the new row already written.
  t->Post();
  if (c.aggiornaStato)
    mat.AggiornaStatoMatricole(0, TestoCampo(t, "IdProdotto"), TestoCampo(t, "IdMatricola"), TestoCampo(t, "IdFase"),
                               InteroCampo(t, "IdMagazzino"), true);
}

// Copies the serials of dsMatricole under a movement row, choosing them by row key and detail key.
// Having nothing to do, because the product keeps no serials on that day or the dataset is null or
// closed, is a success. Exceptions derived from std::exception come back as false with their text
// in Errore.
bool TDMIBMat::GeneraMatricoleMag(bool FlDiretto, int TipoDoc, TDataSet* dsMagazzino, TDataSet* dsMatricole,
                                  TDataSet* dsMagazzinoDettNew, int OriKDettQta, int NewKDettQta, QString& Errore,
                                  bool FlAggStato) {
  try {
    if (!MatricoleDelGiorno(*this, TestoCampo(dsMagazzino, "IdProdotto"), Giorno(dsMagazzino, "DataMovimento")))
      return true;
  } catch (const std::exception& e) {
    Errore = MessaggioDi(e);
    return false;
  }
  Errore.clear();
  if (!dsMatricole || !dsMatricole->Active()) return true;
  ControlliSospesi sospesi(dsMatricole);
  try {
    const int chiave = InteroCampo(dsMagazzino, ChiaveMovimento(TipoDoc));
    const int rigoDoc = InteroCampo(dsMagazzino, "KRigoDoc");
    CopiaMatricole c;
    c.TipoDoc = TipoDoc;
    c.TipoCausale = TipoDoc;
    c.mov = dsMagazzino;
    c.dett = dsMagazzinoDettNew;
    c.kRigoNuovo = chiave;
    c.kDettNuovo = NewKDettQta;
    // Kind 199 is the one whose serials may keep their phase, and then only if the movement row
    // has one.
    c.faseSempreVuota = TipoDoc != 199;
    c.aggiornaStato = FlAggStato;
    // The detail's own quantity decides the sign when there is a detail, since it can differ from
    // that of the whole movement.
    const long double q =
        dsMagazzinoDettNew ? NumeroCampo(dsMagazzinoDettNew, "Quantita") : NumeroCampo(dsMagazzino, "Quantita");
    // Worked out once, as all the serials copied by this call take the same direction.
    const int segno = SegnoMovimento(CalcolaTipoMovimento(TipoDoc, 0, TestoCampo(dsMagazzino, "IdCausale")), q);
    Pronta(TRSMATDettMatricole);
    for (dsMatricole->First(); !dsMatricole->Eof(); dsMatricole->Next()) {
      // With FlDiretto the source serials already carry the movement's key; otherwise they are
      // found by the document row that the movement came from.
      if (InteroCampo(dsMatricole, "KRigoDoc") != (FlDiretto ? chiave : rigoDoc)) continue;
      const int kDett = InteroCampo(dsMatricole, "KDettDoc");
      // Without a new detail only serials with KDettDoc 0 are taken. With OriKDettQta 3 and
      // NewKDettQta 7, the serials of detail 3 are copied and written under detail 7.
      if (NewKDettQta == 0 ? kDett != 0 : kDett != OriKDettQta) continue;
      ScriviMatricola(*this, TRSMATDettMatricole, dsMatricole, c, segno);
    }
    return true;
  } catch (const std::exception& e) {
    return CopiaFallita(TRSMATDettMatricole, Errore, e);
  }
}

// Copies the serials of source row KRigoOri under the movement row through ScriviMatricola, as
// GeneraMatricoleMag does, but with the source row named by the caller and the serial state always
// updated.
bool TDMIBMat::GeneraMatricoleDaRigoMag(int TipoDoc, TDataSet* dsMagazzino, TDataSet* dsMatricole,
                                        TDataSet* dsMagazzinoDett, int KRigoOri, int KDettQta, QString& Errore) {
  try {
    if (!MatricoleDelGiorno(*this, TestoCampo(dsMagazzino, "IdProdotto"), Giorno(dsMagazzino, "DataMovimento")))
      return true;
    Errore.clear();
    if (!dsMatricole || !dsMatricole->Active()) return true;
    CopiaMatricole c;
    c.TipoDoc = TipoDoc;
    c.TipoCausale = TipoDoc;
    c.mov = dsMagazzino;
    c.dett = dsMagazzinoDett;
    c.kRigoNuovo = InteroCampo(dsMagazzino, "KMovMag");
    c.kDettNuovo = KDettQta;
    c.faseSempreVuota = TipoDoc != 199;
    c.aggiornaStato = true;
    const long double q =
        dsMagazzinoDett ? NumeroCampo(dsMagazzinoDett, "Quantita") : NumeroCampo(dsMagazzino, "Quantita");
    const int segno = SegnoMovimento(CalcolaTipoMovimento(TipoDoc, 0, TestoCampo(dsMagazzino, "IdCausale")), q);
    Pronta(TRSMATDettMatricole);
    for (dsMatricole->First(); !dsMatricole->Eof(); dsMatricole->Next()) {
      // The source's KDettDoc is not looked at: serials of every detail of the row are gathered
      // under KDettQta.
      if (InteroCampo(dsMatricole, "KRigoDoc") != KRigoOri) continue;
      ScriviMatricola(*this, TRSMATDettMatricole, dsMatricole, c, segno);
    }
    return true;
  } catch (const std::exception& e) {
    return CopiaFallita(TRSMATDettMatricole, Errore, e);
  }
}

// Variant of the copy for kind 199, where the detail row is compulsory and supplies the new
// KDettDoc, the variant and the quantity that gives the sign.
bool TDMIBMat::GeneraMatricoleMagProdVar(TDataSet* dsMagazzino, TDataSet* dsMatricole, TDataSet* dsMagazzinoDettNew,
                                         QString& Errore, bool FlAggStato) {
  try {
    // Thrown inside the try, so the caller receives it as false and a message, even for a product
    // without serials.
    if (!dsMagazzinoDettNew) throw XException(QStringLiteral("Dettaglio del movimento di fase mancante"));
    if (!MatricoleDelGiorno(*this, TestoCampo(dsMagazzino, "IdProdotto"), Giorno(dsMagazzino, "DataMovimento")))
      return true;
  } catch (const std::exception& e) {
    Errore = MessaggioDi(e);
    return false;
  }
  Errore.clear();
  if (!dsMatricole || !dsMatricole->Active()) return true;
  ControlliSospesi sospesi(dsMatricole);
  try {
    CopiaMatricole c;
    c.TipoDoc = 199;
    c.TipoCausale = 199;
    c.mov = dsMagazzino;
    c.dett = dsMagazzinoDettNew;
    c.kRigoNuovo = InteroCampo(dsMagazzino, "KMagTR");
    c.kDettNuovo = InteroCampo(dsMagazzinoDettNew, "KDettQta");
    c.faseSempreVuota = false;
    // Location, batch and dimension are blanked in the written rows instead of being taken from
    // the detail.
    c.soloVariante = true;
    c.aggiornaStato = FlAggStato;
    const int segno = SegnoMovimento(CalcolaTipoMovimento(199, 0, TestoCampo(dsMagazzino, "IdCausale")),
                                     NumeroCampo(dsMagazzinoDettNew, "Quantita"));
    const int rigoDoc = InteroCampo(dsMagazzino, "KRigoDoc");
    Pronta(TRSMATDettMatricole);
    for (dsMatricole->First(); !dsMatricole->Eof(); dsMatricole->Next()) {
      // Chosen by document row alone, so each call takes all the serials of that row, whatever
      // their detail.
      if (InteroCampo(dsMatricole, "KRigoDoc") != rigoDoc) continue;
      ScriviMatricola(*this, TRSMATDettMatricole, dsMatricole, c, segno);
    }
    return true;
  } catch (const std::exception& e) {
    return CopiaFallita(TRSMATDettMatricole, Errore, e);
  }
}

// Removes the serial rows written under a movement and updates the state of each serial. The rows
// are matched on kind, KTestaDoc 0 and the movement key, the same values ScriviMatricola writes.
// It stops at the first failure, and deletions already made are not taken back here.
bool TDMIBMat::EliminaMatricoleMag(int TipoDoc, TDataSet* dsMagazzino, QString& Errore) {
  try {
    const int chiave = InteroCampo(dsMagazzino, ChiaveMovimento(TipoDoc));
    Pronta(TRSMATDettMatricole);
    Errore.clear();
    // The list is read by a query of its own, so deleting from the table does not disturb the
    // walk.
    const auto righe = AllRows(Database(),
                               QStringLiteral("SELECT KDettMat, IdProdotto, IdMatricola FROM MATDettMatricole "
                                              "WHERE FlTipoDocumento = :Tipo AND KTestaDoc = 0 AND KRigoDoc = :KRigo "
                                              "ORDER BY KDettMat"),
                               {{QStringLiteral("Tipo"), TipoDoc}, {QStringLiteral("KRigo"), chiave}});
    for (const auto& r : righe) {
      const QString prodotto = TextOf(r.Value(QStringLiteral("IdProdotto")));
      const QString matricola = TextOf(r.Value(QStringLiteral("IdMatricola")));
      // Each row found by the query must also be reachable in the table, which does the deleting;
      // if it is not, the removal fails rather than skipping the serial.
      if (!TRSMATDettMatricole->Locate(QStringLiteral("KDettMat"), r.Value(QStringLiteral("KDettMat"))))
        throw XException(QStringLiteral("Prodotto <%1> matricola <%2>: errore in cancellazione movimento da magazzino")
                             .arg(prodotto, matricola));
      // Read before the deletion, after which the table no longer stands on this row.
      const int kRigo = InteroCampo(TRSMATDettMatricole, "KRigoDoc");
      TRSMATDettMatricole->Delete();
      // Comes after the deletion so that the state is worked out without the removed row.
      AggiornaStatoMatricole(kRigo, prodotto, matricola, QString(), 0, false);
    }
    return true;
  } catch (const std::exception& e) {
    Errore = MessaggioDi(e);
    return false;
  }
}

// Copies the serials of a source document row to a row of the document generated from it, through
// the serial table given by the caller. Unlike the movement writers it has no error argument:
// exceptions go straight to the caller. It does nothing when serials are not managed, or not for
// this product on the document's date.
void TDMIBMat::GeneraMatricoleDaDoc(const TRegMatricoleDaDoc& r) {
  if (!Smat()->FlGesMatricole()) return;
  if (!MatricoleDelGiorno(*this, r.IdProdotto, std::floor(r.DataDocumento))) return;
  TDataSet* t = r.tMATDettMatricole;
  if (!t) throw XException(QStringLiteral("Tabella delle matricole del documento non specificata"));
  // Taken from the kind, causal and quantity of the new document, not of the source.
  const int segno = SegnoMovimento(CalcolaTipoMovimento(r.FlTipoDocumento, r.TipoRigo, r.IdCausale), r.Quantita);
  // A source row without a detail is searched with KDettDoc 0, so serials that belong to its
  // details are not picked up.
  const auto sorgenti =
      AllRows(Database(),
              QStringLiteral("SELECT KDettMat, IdMatricola, Quantita FROM MATDettMatricole "
                             "WHERE FlTipoDocumento = :Tipo AND KTestaDoc = :KTesta "
                             "AND KRigoDoc = :KRigo AND KDettDoc = :KDett ORDER BY KDettMat"),
              {{QStringLiteral("Tipo"), r.FlTipoDocumentoDa},
               {QStringLiteral("KTesta"), r.KTestaDocDa},
               {QStringLiteral("KRigo"), r.KRigoDocDa},
               {QStringLiteral("KDett"), r.dsDettaglioDa ? InteroCampo(r.dsDettaglioDa, "KDettQta") : 0}});
  if (!t->Active()) t->Open();
  for (const auto& s : sorgenti) {
    t->Append();
    Scrivi(t, "FlTipoDocumento", r.FlTipoDocumento);
    Scrivi(t, "KTestaDoc", r.KTestaDoc);
    Scrivi(t, "KRigoDoc", r.KRigoDoc);
    ScriviTesto(t, "IdProdotto", r.IdProdotto);
    Scrivi(t, "IdMagazzino", r.IdMagazzino);
    ScriviTesto(t, "IdFase", r.IdFase);
    // The quantity is carried over only if the target table has that field.
    if (TXField* f = t->FindField(QStringLiteral("Quantita")))
      f->SetAsFloat(AmountOf(s.Value(QStringLiteral("Quantita"))));
    ScriviTesto(t, "IdMatricola", TextOf(s.Value(QStringLiteral("IdMatricola"))));
    // Ties the new serial row to the source row it was taken from, by that row's KDettMat.
    Scrivi(t, "KDettMatEva", IntOf(s.Value(QStringLiteral("KDettMat"))));
    // Here the row starts empty, so with -2 the field keeps whatever the append gave it.
    if (segno != -2) Scrivi(t, "FlTipoMovimento", segno);
    // The new row's detail supplies variant, location, batch and dimension; without one they are
    // written blank and KDettDoc is 0, whatever r.KDettDoc holds.
    if (r.dsDettaglio) {
      Scrivi(t, "KDettDoc", r.KDettDoc);
      for (const char* n : {"IdVariante", "Gruppo", "IdLotto", "IdDimensioneD"})
        ScriviTesto(t, n, TestoCampo(r.dsDettaglio, n));
    } else {
      Scrivi(t, "KDettDoc", 0);
      for (const char* n : {"IdVariante", "Gruppo", "IdLotto", "IdDimensioneD"}) ScriviTesto(t, n, QString());
    }
    t->Post();
  }
}

// Moves serial rows from one owner key to another in the dataset: TipoOp 0 changes KRigoDoc, 1
// KDettDoc and 2 KTestaDoc. It filters on the old key, rewrites each row found, then puts the
// caller's filter back.
bool TDMIBMat::AggiornaRiferimentiMatricole(int TipoOp, TDataSet* dsMatricole, int OldK, int NewK, QString& Errore) {
  Errore.clear();
  const char* colonne[] = {"KRigoDoc", "KDettDoc", "KTestaDoc"};
  // Must come before TipoOp is used as an index into the three column names.
  if (TipoOp < 0 || TipoOp > 2) {
    Errore = QStringLiteral("AggiornaRiferimentiMatricole: tipo operazione <%1> non valido").arg(TipoOp);
    return false;
  }
  // Each moved row leaves the filter: with the same key the walk would not end.
  if (NewK == OldK || !dsMatricole) return true;
  const QString colonna = QString::fromLatin1(colonne[TipoOp]);
  // Kept to be restored at the end. The caller's filter is replaced, not combined, so rows it was
  // hiding are moved too if they hold the old key.
  const QString filtro = dsMatricole->Filter();
  const bool filtrato = dsMatricole->Filtered();
  ControlliSospesi sospesi(dsMatricole);
  bool ok = true;
  try {
    dsMatricole->SetFilter(colonna + QStringLiteral(" = ") + QString::number(OldK));
    dsMatricole->SetFiltered(true);
    TXField* campo = dsMatricole->FieldByName(colonna);
    // Goes back to the first row instead of the next, since the posted row has dropped out and the
    // following one has taken its place. Moving three rows from key 5 to key 9 takes three passes,
    // and the filter is then empty.
    for (dsMatricole->First(); !dsMatricole->Eof(); dsMatricole->First()) {
      dsMatricole->Edit();
      // The key field may be read-only in the dataset, which would refuse the new value.
      campo->SetReadOnly(false);
      campo->SetAsInteger(NewK);
      dsMatricole->Post();
    }
  } catch (const std::exception& e) {
    // A row left in edit is given up before the filter is changed back.
    if (dsMatricole->State() == dsEdit || dsMatricole->State() == dsInsert) dsMatricole->Cancel();
    Errore = MessaggioDi(e);
    ok = false;
  }
  // In a try of its own so that the filter is restored after a failed move as well.
  try {
    dsMatricole->SetFiltered(false);
    dsMatricole->SetFilter(filtro);
    dsMatricole->SetFiltered(filtrato);
  } catch (const std::exception& e) {
    // The first error is the one reported: a failure to restore the filter does not cover the one
    // that stopped the move.
    if (ok) Errore = MessaggioDi(e);
    ok = false;
  }
  return ok;
}
