/*
 * Registers new prices on a contract, an account's special list or a product list, then carries
 * the changes to the lists derived from them. RegistraVariazioniPrezzi reopens the TRS tables,
 * writes the source rows in one transaction and commits; meanwhile the BeforePost and BeforeDelete
 * handlers record old and new values in elencoListiniMod_. AggiornaPrezziDaRegole then replays a
 * clone of those entries on each derived list according to its rules, with a transaction per list
 * unless the caller already has one open. Updated lists and missing rows are gathered and shown in
 * one report at the end.
 */
#include "erp/base/PriceListChanges.h"
#include "erp/base/BaseMessages.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

#include "erp/base/Amounts.h"
#include "erp/base/BaseHelpers.h"
#include "erp/base/Currencies.h"
#include "erp/base/SqlRowReader.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFieldReads.h"
#include "framework/shell/KMessages.h"

using basehelpers::Avviso;

namespace {

const QString kOpenEndText = QStringLiteral("31/12/2100");

QDateTime bindDate(DayNumber day) { return dateTimeFromDayNumber(day); }

using sqlrows::DayOf;

// A day number can carry a time as its fraction; floor drops it, so 45000.25 and 45000.75 are the
// same day.
bool sameDay(DayNumber a, DayNumber b) { return std::floor(a) == std::floor(b); }
bool isOpenEnd(DayNumber d) { return sameDay(d, kOpenEndDate); }

QString dateText(DayNumber d) { return dateFromDayNumber(d).toString(QStringLiteral("dd/MM/yyyy")); }

TXField* fieldOf(TDataSet* ds, const char* name) { return ds->FieldByName(QLatin1StringView(name)); }
DayNumber date(TDataSet* ds, const char* name) { return DayOf(fieldOf(ds, name)->AsVariant()); }

// The order matches TXListino::Sconto: kSconti[0] goes with Sconto[0], and the loops that read and
// write discounts by index rely on it.
const char* const kSconti[5] = {"Sconto1", "Sconto2", "Sconto3", "Sconto4", "Sconto5"};

// Price and discounts of a source row into the row being written.
void copiaPrezzo(TDataSet* from, TDataSet* to) {
  fieldOf(to, "Prezzo")->SetAsFloat(fieldOf(from, "Prezzo")->AsFloat());
  for (const char* s : kSconti) fieldOf(to, s)->SetAsFloat(fieldOf(from, s)->AsFloat());
}

// The row of a price table, current values or the values before the edit.
TXListino leggiRiga(TDataSet* ds, bool old) {
  // OldValue gives the field as it was before the current edit, so the old row can be read only
  // while that edit is still open, as it is in BeforePost.
  auto value = [&](const QString& name) {
    TXField* f = ds->FieldByName(name);
    return old ? f->OldValue() : f->AsVariant();
  };
  TXListino r;
  r.IdProdotto = value(QStringLiteral("IdProdotto")).toString();
  r.IdUm = value(QStringLiteral("IdUm")).toString();
  // The start date is called DataValidita in ListiniCF and DataInizio in ListiniD; probing for the
  // column lets one reader serve both. With neither column, DataInizio stays at its default.
  if (ds->FindField(QStringLiteral("DataValidita")))
    r.DataInizio = DayOf(value(QStringLiteral("DataValidita")));
  else if (ds->FindField(QStringLiteral("DataInizio")))
    r.DataInizio = DayOf(value(QStringLiteral("DataInizio")));
  r.DataFine = DayOf(value(QStringLiteral("DataFine")));
  r.Prezzo = XVariantToFloat(value(QStringLiteral("Prezzo")));
  for (int i = 0; i < 5; ++i) r.Sconto[size_t(i)] = XVariantToFloat(value(QString::fromLatin1(kSconti[i])));
  return r;
}

// A rule of a derived list with what the update reads of the list.
struct Regola {
  int KListino = 0;
  // Picks what IdCodiceAgg is compared with in regolaApplicabile: 0 IdCategoriaP, 1 IdCategoria, 2
  // IdFornitore, 3 the product itself. Other values match every product.
  int FlTipoAgg = 0;
  QString IdCodiceAgg;
  // How prezzoRegola changes the price: 1 divides by Valore, 2 multiplies by it, 3 adds
  // Percentuale per cent, 4 adds Valore. Other values leave the price alone.
  int FlTipoAppl = 0;
  long double Valore = 0, Percentuale = 0, ValoreArrot = 0;
  int FlTipoArrot = 0;
  // With 1 both the source and the derived price include VAT, with 2 only the source price, with 3
  // only the derived one. Other values leave VAT out of the calculation.
  int FlCompresoIVA = 0;
  // 1 copies the five discounts of the source row; with other values the derived row's discounts
  // are not touched.
  int FlCopiaSconti = 0;
  QString IdDivisa;
};

struct Prodotto {
  QString IdProdotto, IdIva, IdCategoriaP, IdCategoria, IdFornitore;
};

// Cuts trailing blanks only, so a code padded to its column width equals the unpadded one, while
// leading blanks still count.
QString trimRight(const QString& s) {
  int n = s.size();
  while (n > 0 && s.at(n - 1).isSpace()) --n;
  return s.left(n);
}

// Category and supplier codes are compared without trailing blanks, the product code exactly. An
// empty IdCodiceAgg therefore matches products whose own category or supplier is empty.
bool regolaApplicabile(const Regola& r, const Prodotto& p) {
  switch (r.FlTipoAgg) {
    case 0: return trimRight(p.IdCategoriaP) == trimRight(r.IdCodiceAgg);
    case 1: return trimRight(p.IdCategoria) == trimRight(r.IdCodiceAgg);
    case 2: return trimRight(p.IdFornitore) == trimRight(r.IdCodiceAgg);
    case 3: return p.IdProdotto == r.IdCodiceAgg;
    default: return true;
  }
}

// The restore of the wait cursor whatever happens.
struct WaitCursor {
  bool shown = false;
  // Qt stacks override cursors, so `shown` pairs one set with one restore. Without a
  // QGuiApplication the cast gives null and no cursor is set.
  void Show() {
    if (!shown && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      shown = true;
    }
  }
  // A second call has no effect: the update hides the cursor before it shows a message, and the
  // destructor then finds nothing to restore.
  void Hide() {
    if (shown) QGuiApplication::restoreOverrideCursor();
    shown = false;
  }
  ~WaitCursor() { Hide(); }
};

// One presenter for the whole process, created at first use; SetSegnalazioniPresenter replaces it
// through the returned reference.
TSegnalazioniPresenter& segnalazioniPresenter() {
  static TSegnalazioniPresenter presenter;
  return presenter;
}

}  // namespace

// --- report -------------------------------------------------------------------

std::unique_ptr<QDialog> CreaDialogoSegnalazioni(const QString& titolo, const QStringList& pagine, QWidget* owner) {
  // The caller owns the dialog through this pointer even when `owner` is its Qt parent, so the
  // pointer must be released before the owner is destroyed.
  auto dlg = std::make_unique<QDialog>(owner);
  dlg->setWindowTitle(titolo);
  auto* layout = new QVBoxLayout(dlg.get());
  auto* tabs = new QTabWidget(dlg.get());
  tabs->setObjectName(QStringLiteral("pcPagine"));
  // pagine holds pairs of tab title and text. {"Errori", "", "Listini aggiornati", "x"} gives one
  // tab, since an empty text is skipped; a last title without a text is ignored.
  for (int i = 0; i + 1 < pagine.size(); i += 2) {
    if (pagine[i + 1].isEmpty()) continue;
    auto* page = new QPlainTextEdit(pagine[i + 1], tabs);
    page->setReadOnly(true);
    tabs->addTab(page, pagine[i]);
  }
  layout->addWidget(tabs);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dlg.get());
  buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Chiudi"));
  // Close has the reject role in QDialogButtonBox, so its click arrives as rejected and ends
  // exec().
  QObject::connect(buttons, &QDialogButtonBox::rejected, dlg.get(), &QDialog::reject);
  layout->addWidget(buttons);
  dlg->resize(640, 400);
  return dlg;
}

void SetSegnalazioniPresenter(TSegnalazioniPresenter presenter) { segnalazioniPresenter() = std::move(presenter); }

// Tries the installed presenter first, then the tabbed dialog, then one plain message that joins
// the non-empty pages, each as its title, a colon and its text.
void MostraSegnalazioniListini(const QString& titolo, const QStringList& pagine) {
  if (segnalazioniPresenter()) {
    segnalazioniPresenter()(titolo, pagine);
    return;
  }
  // No modal window on a run without a user: the message box records the texts.
  if (dynamic_cast<TWidgetMessagePresenter*>(MessagePresenter().get())) {
    // exec() blocks until the user closes the dialog; the temporary pointer then deletes it.
    CreaDialogoSegnalazioni(titolo, pagine, QApplication::activeWindow())->exec();
    return;
  }
  QStringList parts;
  for (int i = 0; i + 1 < pagine.size(); i += 2)
    if (!pagine[i + 1].isEmpty()) parts << pagine[i] + QStringLiteral(":\n") + pagine[i + 1];
  MostraMessaggio(titolo + QStringLiteral("\n") + parts.join(QStringLiteral("\n")), mtInformation, {mbOK});
}

// --- change list --------------------------------------------------------------

TXElencoModificheListino::TXElencoModificheListino(TDataSet* DataSet, const QString& IdListino, const QString& IdDivisa,
                                                   const QString& IdContoTp, const QString& IdConto,
                                                   const QString& IdListinoDest, const QString& IdDivisaDest)
    : dataSet_(DataSet),
      idListino_(IdListino),
      idDivisa_(IdDivisa),
      idContoTp_(IdContoTp),
      idConto_(IdConto),
      idListinoDest_(IdListinoDest),
      idDivisaDest_(IdDivisaDest) {}

// Copies the shared pointers, not the entries: a mark set or cleared through the clone also shows
// in the source list, while entries added to the source afterwards do not appear in the clone.
std::unique_ptr<TXElencoModificheListino> TXElencoModificheListino::Clone() const {
  auto clone = std::make_unique<TXElencoModificheListino>(dataSet_, idListino_, idDivisa_, idContoTp_, idConto_,
                                                          idListinoDest_, idDivisaDest_);
  clone->lista_ = lista_;
  clone->isClone_ = true;
  return clone;
}

// The list keeps ownership. The returned pointer stays valid while the list grows, because each
// entry is allocated on its own.
TXModificheListino* TXElencoModificheListino::NuovaModifica(int statoOp) {
  lista_.push_back(std::make_shared<TXModificheListino>());
  lista_.back()->statoOp_ = statoOp;
  return lista_.back().get();
}

// Reads the row being inserted. The old values are made equal to the new ones so that the update
// can take the product from DatiOld whatever the kind of change.
TXModificheListino* TXElencoModificheListino::AddNew() {
  TXModificheListino* m = NuovaModifica(kStatoOpNuovo);
  m->datiNew_ = leggiRiga(dataSet_, false);
  m->datiOld_.CopyFrom(m->datiNew_);
  return m;
}

// Called before the delete, while the row can still be read; the new values stay at their
// defaults.
TXModificheListino* TXElencoModificheListino::AddDel() {
  TXModificheListino* m = NuovaModifica(kStatoOpEliminato);
  m->datiOld_ = leggiRiga(dataSet_, false);
  return m;
}

// Encodes what changed by adding to the base code: 10 for the end date, 100 for the price, 1000
// once for any number of discounts. An edit of end date and price thus adds 110.
// AggiornaPrezziDaRegole tests the sum against 9, 100 and 1000, so these amounts and those tests
// must change together.
TXModificheListino* TXElencoModificheListino::AddVar() {
  const TXListino old = leggiRiga(dataSet_, true);
  const TXListino cur = leggiRiga(dataSet_, false);
  int stato = kStatoOpVariato;
  if (old.DataFine != cur.DataFine) stato += 10;
  if (ConfrontaValori(6, old.Prezzo, cur.Prezzo) != 0) stato += 100;
  for (size_t i = 0; i < 5; ++i) {
    if (ConfrontaValori(6, old.Sconto[i], cur.Sconto[i]) != 0) {
      stato += 1000;
      break;
    }
  }
  TXModificheListino* m = NuovaModifica(stato);
  m->datiOld_ = old;
  m->datiNew_ = cur;
  return m;
}

void TXElencoModificheListino::ClearTrattato() {
  for (auto& m : lista_) m->FlTrattato = false;
}

// --- rules --------------------------------------------------------------------

TPriceListRules::TPriceListRules(TXDatabase& db) : db_(db) {
  struct Table {
    TXClientTable* table;
    const char* name;
    const char* empty;
  };
  for (const Table& t :
       {Table{&TRSListiniCF, "ListiniCF", "IdConto = ''"}, Table{&TRSListiniD, "ListiniD", "KListino = -1"},
        Table{&TRSContrattiD, "ContrattiD", "KContrattoD = -1"},
        Table{&TRSContrattiR, "ContrattiR", "KContrattoR = -1"}}) {
    t.table->SetName(QStringLiteral("TRS") + QString::fromLatin1(t.name));
    t.table->SetDBConnection(&db_);
    t.table->SetXTableName(QString::fromLatin1(t.name));
    t.table->SetXWhereVuoto(QString::fromLatin1(t.empty));
  }
  // Only the two price-list tables have handlers. Posts on the contract tables are not recorded,
  // so contract prices are not carried to derived lists.
  TRSListiniCF.BeforePost = [this](TDataSet* ds) { TRSListiniCFBeforePost(ds); };
  TRSListiniCF.BeforeDelete = [this](TDataSet* ds) { TRSListiniCFBeforeDelete(ds); };
  TRSListiniD.BeforePost = [this](TDataSet* ds) { TRSListiniDBeforePost(ds); };
  TRSListiniD.BeforeDelete = [this](TDataSet* ds) { TRSListiniDBeforeDelete(ds); };
}

TPriceListRules::~TPriceListRules() = default;

void TPriceListRules::TRSListiniCFBeforePost(TDataSet* ds) { RegistraModifica(ds); }
void TPriceListRules::TRSListiniCFBeforeDelete(TDataSet* ds) { RegistraEliminazione(ds); }
void TPriceListRules::TRSListiniDBeforePost(TDataSet* ds) { RegistraModifica(ds); }
void TPriceListRules::TRSListiniDBeforeDelete(TDataSet* ds) { RegistraEliminazione(ds); }

// Records only posts on the table the current list was built for; without a list nothing is
// recorded. It has to run before the post, when the old values can still be read and the state
// still tells an insert from an edit.
void TPriceListRules::RegistraModifica(TDataSet* ds) {
  if (!elencoListiniMod_ || elencoListiniMod_->DataSet() != ds) return;
  if (ds->State() == dsInsert)
    elencoListiniMod_->AddNew();
  else
    elencoListiniMod_->AddVar();
}

void TPriceListRules::RegistraEliminazione(TDataSet* ds) {
  if (elencoListiniMod_ && elencoListiniMod_->DataSet() == ds) elencoListiniMod_->AddDel();
}

// An open table is closed first so that Open reads it afresh. The Locate calls of the
// registrations need these tables open.
void TPriceListRules::RiapriTabelle() {
  for (TXClientTable* t : {&TRSContrattiD, &TRSContrattiR, &TRSListiniCF, &TRSListiniD}) {
    if (t->Active()) t->Close();
    t->Open();
  }
}

// A pending edit is cancelled before its table is closed. The try is inside the loop, so a table
// that fails does not keep the ones after it open.
void TPriceListRules::ChiudiTabelle() {
  for (TXClientTable* t : {&TRSContrattiD, &TRSContrattiR, &TRSListiniCF, &TRSListiniD}) {
    try {
      if (t->State() == dsEdit || t->State() == dsInsert) t->Cancel();
      t->Close();
    } catch (const std::exception&) {
      // closing after a failure must not hide the failure
    }
  }
}

bool TPriceListRules::RegistraVariazioniPrezzi(int FlTipoAggPre, const QString& IdContrattoAgg, TDataSet* dsDatiPre,
                                               DayNumber DataDocumento) {
  // Runs on every way out. After a commit no transaction is open and only the change list is
  // dropped; after an exception the tables are closed first, then the writes are rolled back.
  // Errors are swallowed here because a destructor that throws while another exception is
  // unwinding ends the program.
  struct Cleanup {
    TPriceListRules& r;
    ~Cleanup() {
      if (r.db_.InTransaction()) {
        r.ChiudiTabelle();
        try {
          r.db_.Rollback();
        } catch (const std::exception&) {
        }
      }
      r.elencoListiniMod_.reset();
    }
  } cleanup{*this};

  RiapriTabelle();
  db_.StartWriteTransaction();
  switch (FlTipoAggPre) {
    case 1:
      // A false result becomes an exception, so that Commit is not reached and Cleanup undoes the
      // whole batch, including the rows written before the one that failed.
      if (!RegistraPrezziContratto(IdContrattoAgg, dsDatiPre, DataDocumento))
        throw XException(QString::fromUtf8(basemsg::kErroreContratto));
      break;
    case 2:
      // Only a supplier's special prices feed derived lists.
      if (TestoCampoObbligatorio(dsDatiPre, "IdContoTp") == QLatin1String("FO"))
        elencoListiniMod_ = std::make_unique<TXElencoModificheListino>(
            &TRSListiniCF, QString(), TestoCampoObbligatorio(dsDatiPre, "IdDivisa"),
            TestoCampoObbligatorio(dsDatiPre, "IdContoTp"), TestoCampoObbligatorio(dsDatiPre, "IdConto"), QString(),
            QString());
      // The change list has to exist before this call, because the handlers record a post only
      // when they find it.
      if (!RegistraPrezziListinoSpeciale(dsDatiPre))
        throw XException(QString::fromUtf8(basemsg::kErroreListinoSpeciale));
      break;
    case 3: {
      // Read from the row dsDatiPre stands on at the call, before the rows are walked: its list
      // and currency stand for the whole batch when the derived lists are looked up.
      const QString idListino = TestoCampoObbligatorio(dsDatiPre, "IdListino");
      // A list whose IdListino is not in TipiListino is still written, but its changes are not
      // recorded and so feed no derived list.
      if (db_.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM TipiListino WHERE IdListino = :IdListino"),
                          {{QStringLiteral("IdListino"), idListino}})
              .toInt() > 0)
        elencoListiniMod_ = std::make_unique<TXElencoModificheListino>(&TRSListiniD, idListino,
                                                                       TestoCampoObbligatorio(dsDatiPre, "IdDivisa"),
                                                                       QString(), QString(), QString(), QString());
      if (!RegistraPrezziListinoProdotto(dsDatiPre))
        throw XException(QStringLiteral("Errore in registrazione listino prodotto"));
      break;
    }
    default: break;
  }
  db_.Commit();

  // Runs after the commit, so a false result here only gives a warning: the source prices stay
  // registered and the method still returns true. With no transaction open, the update uses one of
  // its own for each derived list.
  if (elencoListiniMod_ && !AggiornaPrezziDaRegole(elencoListiniMod_.get(), DataDocumento))
    Avviso(QString::fromUtf8(basemsg::kErroreListiniCollegati));
  return true;
}

bool TPriceListRules::RegistraPrezziContratto(const QString& IdContratto, TDataSet* dsDati, DayNumber /*Data*/) {
  return EsitoRegola(Avviso, [&] {
    const QVariant chiave =
        db_.ScalarValue(QStringLiteral("SELECT KContrattoT FROM ContrattiT WHERE IdContratto = :IdContratto"),
                        {{QStringLiteral("IdContratto"), IdContratto}});
    // Without the contract's key no row can be attached to it, so the registration stops before
    // anything is written.
    if (chiave.isNull())
      throw XException(QStringLiteral("Errore in lettura dati contratto di riferimento per variazione prezzi <") +
                       IdContratto + QStringLiteral(">"));
    const int kContrattoT = chiave.toInt();
    for (dsDati->First(); !dsDati->Eof(); dsDati->Next()) {
      const QString prodotto = TestoCampoObbligatorio(dsDati, "IdProdotto");
      const int kContrattoD =
          db_.ScalarValue(QStringLiteral("SELECT KContrattoD FROM ContrattiD WHERE KContrattoT = :KContrattoT AND "
                                         "IdProdotto = :IdProdotto AND ( IdCategoriaP IS NULL OR IdCategoriaP = '' ) "
                                         // of a quantity scale, the first step
                                         "ORDER BY COALESCE( QuantitaMin, 0 ), KContrattoD"),
                          {{QStringLiteral("KContrattoT"), kContrattoT}, {QStringLiteral("IdProdotto"), prodotto}})
              .toInt();
      // 0 means the contract has no row for this product outside a category. An existing row keeps
      // its period; only its price and discounts are replaced below.
      if (kContrattoD != 0) {
        if (!TRSContrattiD.Locate(QStringLiteral("KContrattoD"), kContrattoD))
          throw XException(QStringLiteral("Errore in lettura dettaglio prodotto <") + prodotto +
                           QStringLiteral("> su contratto"));
        TRSContrattiD.Edit();
      } else {
        TRSContrattiD.Append();
        // A counter value is drawn only when Append has not already filled the key.
        if (fieldOf(&TRSContrattiD, "KContrattoD")->AsInteger() == 0)
          fieldOf(&TRSContrattiD, "KContrattoD")->SetAsInteger(db_.GetContatore(QStringLiteral("ContrattiD")));
        fieldOf(&TRSContrattiD, "KContrattoT")->SetAsInteger(kContrattoT);
        fieldOf(&TRSContrattiD, "IdProdotto")->SetAsString(prodotto);
        fieldOf(&TRSContrattiD, "DataInizio")->SetAsVariant(fieldOf(dsDati, "DataInizio")->AsVariant());
        fieldOf(&TRSContrattiD, "DataFine")->SetAsVariant(fieldOf(dsDati, "DataFine")->AsVariant());
      }
      copiaPrezzo(dsDati, &TRSContrattiD);
      TRSContrattiD.Post();

      const QString contoTp = TestoCampoObbligatorio(dsDati, "IdContoTp"),
                    conto = TestoCampoObbligatorio(dsDati, "IdConto");
      // The account is tied to the contract by a row without activity, zone or agent. It is added
      // once; the next products of the same account find it here.
      if (!TRSContrattiR.Locate(QStringLiteral("KContrattoT;IdAttivita;IdZona;IdAgente;IdContoTp;IdConto"),
                                QVariantList{kContrattoT, QString(""), QString(""), QString(""), contoTp, conto})) {
        TRSContrattiR.Append();
        if (fieldOf(&TRSContrattiR, "KContrattoR")->AsInteger() == 0)
          fieldOf(&TRSContrattiR, "KContrattoR")->SetAsInteger(db_.GetContatore(QStringLiteral("ContrattiR")));
        fieldOf(&TRSContrattiR, "KContrattoT")->SetAsInteger(kContrattoT);
        // Empty, not null: the next registration must find this row again.
        for (const char* f : {"IdAttivita", "IdZona", "IdAgente"}) fieldOf(&TRSContrattiR, f)->SetAsString(QString(""));
        fieldOf(&TRSContrattiR, "IdContoTp")->SetAsString(contoTp);
        fieldOf(&TRSContrattiR, "IdConto")->SetAsString(conto);
        TRSContrattiR.Post();
      }
    }
    return true;
  });
}

// Compares the new start with the latest row of the same key only; with no row it is accepted. If
// that row runs from 01/01/2024 to 31/03/2024, a start on 31/03/2024 is refused and one on
// 01/04/2024 is accepted. If it were open-ended, any start after 01/01/2024 would pass.
bool TPriceListRules::ValiditaAccettata(bool speciale, TDataSet* riga) {
  const DayNumber nuovoInizio = date(riga, "DataInizio");
  QVariantMap params{{QStringLiteral("IdProdotto"), TestoCampoObbligatorio(riga, "IdProdotto")},
                     {QStringLiteral("IdUm"), TestoCampoObbligatorio(riga, "IdUm")}};
  QString sql;
  if (speciale) {
    params.insert(QStringLiteral("IdContoTp"), TestoCampoObbligatorio(riga, "IdContoTp"));
    params.insert(QStringLiteral("IdConto"), TestoCampoObbligatorio(riga, "IdConto"));
    sql = QStringLiteral(
        "SELECT DataValidita, DataFine FROM ListiniCF WHERE IdContoTp = :IdContoTp AND IdConto = "
        ":IdConto AND IdProdotto = :IdProdotto AND IdUm = :IdUm ORDER BY DataValidita DESC, DataFine DESC");
  } else {
    params.insert(QStringLiteral("IdListino"), TestoCampoObbligatorio(riga, "IdListino"));
    params.insert(QStringLiteral("IdDivisa"), TestoCampoObbligatorio(riga, "IdDivisa"));
    sql = QStringLiteral(
        "SELECT D.DataInizio, D.DataFine FROM ListiniD D INNER JOIN Listini L ON ( L.KListino = "
        "D.KListino ) WHERE L.IdListino = :IdListino AND L.IdDivisa = :IdDivisa AND D.IdProdotto = "
        ":IdProdotto AND D.IdUm = :IdUm ORDER BY D.DataInizio DESC, D.DataFine DESC");
  }
  QSqlQuery q = db_.ExecSQL(sql, params);
  if (!q.next()) return true;
  const DayNumber inizio = DayOf(q.value(0)), fine = DayOf(q.value(1));
  // On a special list a start equal to the latest one is refused even for the same period; only
  // price lists can re-price a row in place, as RegistraPrezziListinoProdotto does.
  bool accettata = false;
  // A price-list row for exactly the period of the latest row re-prices it in place.
  if (!speciale && sameDay(inizio, nuovoInizio) && sameDay(fine, date(riga, "DataFine")))
    accettata = true;
  else if (std::floor(inizio) >= std::floor(nuovoInizio))
    accettata = false;
  else if (isOpenEnd(fine))
    accettata = true;
  else
    accettata = std::floor(fine) < std::floor(nuovoInizio);
  if (!accettata)
    Avviso(
        QStringLiteral("Data inizio validità <%1> non valida: è già stato trovato l'articolo <%2> valido dal %3 al %4")
            .arg(dateText(nuovoInizio), TestoCampoObbligatorio(riga, "IdProdotto"), dateText(inizio), dateText(fine)));
  return accettata;
}

bool TPriceListRules::RegistraPrezziListinoSpeciale(TDataSet* dsDati) {
  return EsitoRegola(Avviso, [&] {
    for (dsDati->First(); !dsDati->Eof(); dsDati->Next()) {
      if (!ValiditaAccettata(true, dsDati))
        throw XException(QStringLiteral("Errore in scrittura dati listino speciale"));
      const DayNumber inizio = date(dsDati, "DataInizio");
      const QVariantMap chiave{{QStringLiteral("IdContoTp"), TestoCampoObbligatorio(dsDati, "IdContoTp")},
                               {QStringLiteral("IdConto"), TestoCampoObbligatorio(dsDati, "IdConto")},
                               {QStringLiteral("IdProdotto"), TestoCampoObbligatorio(dsDati, "IdProdotto")},
                               {QStringLiteral("IdUm"), TestoCampoObbligatorio(dsDati, "IdUm")},
                               {QStringLiteral("IdDivisa"), TestoCampoObbligatorio(dsDati, "IdDivisa")}};
      QVariantMap params = chiave;
      params.insert(QStringLiteral("DataInizio"), bindDate(inizio));
      // The latest end among the rows that start before the new one. Only if it is the open end is
      // there a row to cut; a period that is already closed stays as it is.
      const QVariant massimo = db_.ScalarValue(
          QStringLiteral("SELECT MAX( DataFine ) FROM ListiniCF WHERE IdContoTp = :IdContoTp AND IdConto = :IdConto "
                         "AND IdProdotto = :IdProdotto AND IdUm = :IdUm AND IdDivisa = :IdDivisa AND DataValidita < "
                         ":DataInizio"),
          params);
      // The open-ended row of the same currency ends the day before the new one.
      if (!massimo.isNull() && isOpenEnd(DayOf(massimo)) &&
          TRSListiniCF.Locate(QStringLiteral("IdContoTp;IdConto;IdProdotto;IdUm;IdDivisa;DataFine"),
                              QVariantList{chiave[QStringLiteral("IdContoTp")], chiave[QStringLiteral("IdConto")],
                                           chiave[QStringLiteral("IdProdotto")], chiave[QStringLiteral("IdUm")],
                                           chiave[QStringLiteral("IdDivisa")], bindDate(kOpenEndDate)})) {
        // A new start of 01/03/2024 ends the old row on 29/02/2024. Posting this before the append
        // also puts the end-date change ahead of the new row in the change list, the order in
        // which the derived lists must receive them.
        TRSListiniCF.Edit();
        fieldOf(&TRSListiniCF, "DataFine")->SetAsDateTime(bindDate(inizio - 1));
        TRSListiniCF.Post();
      }
      TRSListiniCF.Append();
      for (const char* f : {"IdContoTp", "IdConto", "IdProdotto", "IdUm", "IdDivisa"})
        fieldOf(&TRSListiniCF, f)->SetAsString(TestoCampoObbligatorio(dsDati, f));
      fieldOf(&TRSListiniCF, "DataValidita")->SetAsVariant(fieldOf(dsDati, "DataInizio")->AsVariant());
      fieldOf(&TRSListiniCF, "DataFine")->SetAsVariant(fieldOf(dsDati, "DataFine")->AsVariant());
      copiaPrezzo(dsDati, &TRSListiniCF);
      TRSListiniCF.Post();
    }
    return true;
  });
}

bool TPriceListRules::RegistraPrezziListinoProdotto(TDataSet* dsDati) {
  return EsitoRegola(Avviso, [&] {
    for (dsDati->First(); !dsDati->Eof(); dsDati->Next()) {
      if (!ValiditaAccettata(false, dsDati)) throw XException(QStringLiteral("Errore in scrittura dati listino"));
      const int kListino =
          db_.ScalarValue(QStringLiteral("SELECT KListino FROM Listini WHERE IdListino = :IdListino AND IdDivisa = "
                                         ":IdDivisa"),
                          {{QStringLiteral("IdListino"), TestoCampoObbligatorio(dsDati, "IdListino")},
                           {QStringLiteral("IdDivisa"), TestoCampoObbligatorio(dsDati, "IdDivisa")}})
              .toInt();
      // A missing list header also ends up here, because a null result converts to 0.
      if (kListino < 1) throw XException(QStringLiteral("Errore in lettura testa listino"));
      const DayNumber inizio = date(dsDati, "DataInizio");
      bool inserisci = true;
      // Looks for the row that ends on the same day as the new one. If it also starts on the same
      // day it is re-priced and nothing is inserted; otherwise it is cut and the new row follows.
      // A row from 01/01/2024 to 31/12/2100 and a new one from 01/03/2024 with the same end leave
      // 01/01/2024 to 29/02/2024 plus the new row.
      if (TRSListiniD.Locate(
              QStringLiteral("KListino;IdProdotto;IdUm;DataFine"),
              QVariantList{kListino, TestoCampoObbligatorio(dsDati, "IdProdotto"),
                           TestoCampoObbligatorio(dsDati, "IdUm"), bindDate(date(dsDati, "DataFine"))})) {
        TRSListiniD.Edit();
        if (!sameDay(date(&TRSListiniD, "DataInizio"), inizio)) {
          fieldOf(&TRSListiniD, "DataFine")->SetAsDateTime(bindDate(inizio - 1));
        } else {
          copiaPrezzo(dsDati, &TRSListiniD);
          inserisci = false;
        }
        TRSListiniD.Post();
      }
      if (inserisci) {
        TRSListiniD.Append();
        fieldOf(&TRSListiniD, "KListino")->SetAsInteger(kListino);
        for (const char* f : {"IdProdotto", "IdUm"})
          fieldOf(&TRSListiniD, f)->SetAsString(TestoCampoObbligatorio(dsDati, f));
        for (const char* f : {"DataInizio", "DataFine"})
          fieldOf(&TRSListiniD, f)->SetAsVariant(fieldOf(dsDati, f)->AsVariant());
        copiaPrezzo(dsDati, &TRSListiniD);
        TRSListiniD.Post();
      }
    }
    return true;
  });
}

bool TPriceListRules::AggiornaPrezziDaRegole(TXElencoModificheListino* VElencoDL, DayNumber DataCambio) {
  if (!VElencoDL || VElencoDL->Count() == 0) return true;
  // The writes below add entries to the source list; this pass works on the
  // entries there are now.
  const std::unique_ptr<TXElencoModificheListino> elenco = VElencoDL->Clone();

  QString sql = QStringLiteral(
      "SELECT LR.KListino, LR.FlTipoAgg, LR.IdCodiceAgg, LR.FlTipoAppl, LR.Valore, LR.Percentuale, LR.ValoreArrot, "
      "LR.FlTipoArrot, L.FlCompresoIVA, L.FlCopiaSconti, L.IdDivisa FROM ListiniRegole LR INNER JOIN Listini L ON ( "
      "L.KListino = LR.KListino ) ");
  QVariantMap params{{QStringLiteral("IdDivisaRif"), elenco->IdDivisa()}};
  // FlOrigine 0 selects the lists derived from another list, 5 those derived from an account's
  // special prices. The account type is not part of the second condition: RegistraVariazioniPrezzi
  // builds such a change list only for type FO.
  if (!elenco->IdListino().isEmpty()) {
    sql += QStringLiteral("WHERE L.IdDivisaRif = :IdDivisaRif AND L.IdListinoRif = :IdListinoRif AND L.FlOrigine = 0 ");
    params.insert(QStringLiteral("IdListinoRif"), elenco->IdListino());
  } else if (!elenco->IdConto().isEmpty()) {
    sql += QStringLiteral("WHERE L.IdDivisaRif = :IdDivisaRif AND L.IdConto = :IdConto AND L.FlOrigine = 5 ");
    params.insert(QStringLiteral("IdConto"), elenco->IdConto());
  } else {
    return true;
  }
  // Narrows the update to one derived list, and only when both its name and its currency are
  // given.
  if (!elenco->IdListinoDest().isEmpty() && !elenco->IdDivisaDest().isEmpty()) {
    sql += QStringLiteral("AND L.IdListino = :IdListinoDest AND L.IdDivisa = :IdDivisaDest ");
    params.insert(QStringLiteral("IdListinoDest"), elenco->IdListinoDest());
    params.insert(QStringLiteral("IdDivisaDest"), elenco->IdDivisaDest());
  }
  // The rules of one list must be adjacent, because the loop below closes the list's transaction
  // whenever KListino changes. Within a list FlTipoAgg descends, so a product rule (3) gets an
  // entry before a supplier rule (2) or a category rule (1, 0).
  sql += QStringLiteral("ORDER BY LR.KListino, LR.FlTipoAgg DESC, LR.IdCodiceAgg");

  // Keeps a missing currency apart from one with 0 decimals; a null DecPrezzo counts as missing
  // too.
  auto decPrezzo = [this](const QString& divisa) -> std::optional<int> {
    const QVariant v = db_.ScalarValue(QStringLiteral("SELECT DecPrezzo FROM Divise WHERE IdDivisa = :IdDivisa"),
                                       {{QStringLiteral("IdDivisa"), divisa}});
    if (v.isNull()) return std::nullopt;
    return v.toInt();
  };
  // Checked before the cursor, the message collection and any transaction are started, so the
  // early return has nothing to undo.
  const QString divisaLista = elenco->IdDivisaDest().isEmpty() ? elenco->IdDivisa() : elenco->IdDivisaDest();
  if (!decPrezzo(divisaLista)) {
    Avviso(QStringLiteral("Divisa non trovata <") + divisaLista + QStringLiteral(">"));
    return false;
  }

  WaitCursor cursor;
  cursor.Show();
  AvviaAccumuloMessaggi();
  // Tells the catch blocks whether the collection is still running, so that it is ended once
  // whether the pass succeeds or throws.
  bool collecting = true;
  QString errori, aggiornati;
  bool result = false;
  int corrente = 0;
  bool variato = false;

  auto nomeLista = [this](int kListino) {
    QSqlQuery q = db_.ExecSQL(QStringLiteral("SELECT IdListino, IdDivisa FROM Listini WHERE KListino = :KListino"),
                              {{QStringLiteral("KListino"), kListino}});
    if (q.next()) return std::optional<std::pair<QString, QString>>({q.value(0).toString(), q.value(1).toString()});
    return std::optional<std::pair<QString, QString>>();
  };
  // Inside a caller's transaction every list is written in it and the caller
  // commits or rolls back; else each derived list has its own.
  const bool transazioniProprie = !db_.InTransaction();
  // Called at each change of list and after the last one. corrente is 0 before the first list, so
  // that first call does nothing. A list is named only if one of its rows was written; the message
  // joins the collection that is read back into `aggiornati`.
  auto chiudiLista = [&] {
    if (corrente != 0 && db_.InTransaction()) {
      if (transazioniProprie) db_.Commit();
      if (variato) {
        const auto nome = nomeLista(corrente);
        if (nome)
          MostraMessaggio(QStringLiteral("Listino: ") + nome->first + QStringLiteral(" Divisa: ") + nome->second,
                          mtInformation, {mbOK});
      }
    }
  };

  try {
    if (TRSListiniD.Active()) TRSListiniD.Close();
    TRSListiniD.Open();
    // The rules are all read first and the query goes out of scope before the loop, so that it is
    // not left open across the commits made between lists.
    std::vector<Regola> regole;
    {
      QSqlQuery q = db_.ExecSQL(sql, params);
      while (q.next()) {
        Regola r;
        r.KListino = q.value(0).toInt();
        r.FlTipoAgg = q.value(1).toInt();
        r.IdCodiceAgg = q.value(2).toString();
        r.FlTipoAppl = q.value(3).toInt();
        r.Valore = XVariantToFloat(q.value(4));
        r.Percentuale = XVariantToFloat(q.value(5));
        r.ValoreArrot = XVariantToFloat(q.value(6));
        r.FlTipoArrot = q.value(7).toInt();
        r.FlCompresoIVA = q.value(8).toInt();
        r.FlCopiaSconti = q.value(9).toInt();
        r.IdDivisa = q.value(10).toString();
        regole.push_back(r);
      }
    }
    elenco->ClearTrattato();

    for (const Regola& regola : regole) {
      if (regola.KListino != corrente) {
        chiudiLista();
        if (transazioniProprie) db_.StartWriteTransaction();
        corrente = regola.KListino;
        variato = false;
        // The marks belong to one derived list. Left in place, they would make the next list skip
        // the entries the previous one had handled.
        elenco->ClearTrattato();
      }
      // The decimals of the derived list's currency, used when the new price is rounded. A missing
      // currency ends the whole pass instead of skipping the rule.
      const std::optional<int> dec = decPrezzo(regola.IdDivisa);
      if (!dec) throw XException(QStringLiteral("Divisa non trovata <") + regola.IdDivisa + QStringLiteral(">"));
      const int D = *dec;
      const auto nome = nomeLista(corrente);
      const QString etichetta = nome ? nome->first + QStringLiteral("/") + nome->second : QString::number(corrente);

      for (int i = 0; i < elenco->Count(); ++i) {
        TXModificheListino* m = elenco->GetDatiListino(i);
        if (m->FlTrattato) continue;
        const TXListino& old = m->DatiOld();
        const TXListino& nuovo = m->DatiNew();

        // DatiOld is filled for every kind of entry, a deletion included, so the product is taken
        // from there.
        QSqlQuery qp = db_.ExecSQL(
            QStringLiteral("SELECT IdProdotto, IdIva, IdCategoriaP, IdCategoria, IdFornitore FROM Articoli WHERE "
                           "IdProdotto = :IdProdotto"),
            {{QStringLiteral("IdProdotto"), old.IdProdotto}});
        if (!qp.next())
          throw XException(QStringLiteral("Errore in lettura prodotto <") + old.IdProdotto + QStringLiteral(">"));
        const Prodotto prodotto{qp.value(0).toString(), qp.value(1).toString(), qp.value(2).toString(),
                                qp.value(3).toString(), qp.value(4).toString()};
        if (!regolaApplicabile(regola, prodotto)) continue;

        // The steps have a fixed order: take VAT off, convert the currency, apply the rule, add
        // VAT, round. With FlCompresoIVA 1, VAT at 22 per cent, FlTipoAppl 3, Percentuale 10 and
        // one currency, 122 becomes 100, then 110, then 134.2 before rounding.
        auto prezzoRegola = [&](long double P) {
          // A product without an IdIva keeps rate 0, which skips both VAT steps.
          long double aliquota = 0;
          if (!prodotto.IdIva.isEmpty())
            aliquota =
                XVariantToFloat(db_.ScalarValue(QStringLiteral("SELECT Aliquota FROM AliquoteIva WHERE IdIva = :IdIva"),
                                                {{QStringLiteral("IdIva"), prodotto.IdIva}}));
          if ((regola.FlCompresoIVA == 1 || regola.FlCompresoIVA == 2) && aliquota > 0) {
            long double imponibile = 0, imposta = 0;
            ScorporoIva(D, imponibile, imposta, P, aliquota);
            P = imponibile;
          }
          P = CalcolaPrezzoCambioListini(elenco->IdDivisa(), regola.IdDivisa, DataCambio, P);
          switch (regola.FlTipoAppl) {
            // A divisor of 0 leaves the price unchanged instead of dividing by it.
            case 1: P = regola.Valore != 0 ? P / regola.Valore : P; break;
            case 2: P = P * regola.Valore; break;
            case 3: P = P + P * regola.Percentuale / 100; break;
            // Added after the currency conversion, so Valore counts in the currency of the derived
            // list.
            case 4: P = P + regola.Valore; break;
            default: break;
          }
          if ((regola.FlCompresoIVA == 1 || regola.FlCompresoIVA == 3) && aliquota > 0) P = P + P * aliquota / 100;
          return ArrotondaModo(regola.FlTipoArrot, D, P, regola.ValoreArrot);
        };
        auto copiaSconti = [&] {
          for (size_t s = 0; s < 5; ++s) fieldOf(&TRSListiniD, kSconti[s])->SetAsFloat(nuovo.Sconto[s]);
        };

        const int stato = m->StatoOp();
        bool scritta = false;
        // Above 9 means AddVar added at least one of its amounts. Deletions and edits need a row
        // with exactly the old period on the derived list; when there is none, the entry is noted
        // in the report and skipped, and the pass goes on.
        if (stato == kStatoOpEliminato || stato > 9) {
          if (!TRSListiniD.Locate(
                  QStringLiteral("KListino;IdProdotto;IdUm;DataInizio;DataFine"),
                  QVariantList{corrente, old.IdProdotto, old.IdUm, bindDate(old.DataInizio), bindDate(old.DataFine)})) {
            errori += QStringLiteral("Prezzo non trovato su listino ") + etichetta + QStringLiteral(" Prodotto: ") +
                      old.IdProdotto + QStringLiteral(" Um.: ") + old.IdUm + QStringLiteral(" dal ") +
                      dateText(old.DataInizio) + QStringLiteral(" al ") + dateText(old.DataFine) +
                      QStringLiteral("\r\n");
            continue;
          }
        }
        if (stato == kStatoOpEliminato) {
          if (!TRSListiniD.Locate(QStringLiteral("KListino;IdProdotto;IdUm;DataFine"),
                                  QVariantList{corrente, old.IdProdotto, old.IdUm, bindDate(old.DataFine)}))
            throw XException(QStringLiteral("Errore in lettura prodotto da eliminare chiave <%1/%2/%3/%4>")
                                 .arg(corrente)
                                 .arg(old.IdProdotto, old.IdUm, dateText(old.DataFine)));
          TRSListiniD.Delete();
          scritta = true;
        } else if (stato == kStatoOpNuovo) {
          // A row that already ends on the same day takes the new price instead of a second row
          // being added. Entries are handled in the order they were recorded: the source row that
          // was cut to make room came earlier, so its derived row, if found, has already given up
          // this end date.
          if (TRSListiniD.Locate(QStringLiteral("KListino;IdProdotto;IdUm;DataFine"),
                                 QVariantList{corrente, nuovo.IdProdotto, nuovo.IdUm, bindDate(nuovo.DataFine)})) {
            TRSListiniD.Edit();
          } else {
            TRSListiniD.Append();
            fieldOf(&TRSListiniD, "KListino")->SetAsInteger(corrente);
            fieldOf(&TRSListiniD, "IdProdotto")->SetAsString(nuovo.IdProdotto);
            fieldOf(&TRSListiniD, "IdUm")->SetAsString(nuovo.IdUm);
            fieldOf(&TRSListiniD, "DataInizio")->SetAsDateTime(bindDate(nuovo.DataInizio));
            fieldOf(&TRSListiniD, "DataFine")->SetAsDateTime(bindDate(nuovo.DataFine));
          }
          fieldOf(&TRSListiniD, "Prezzo")->SetAsFloat(prezzoRegola(nuovo.Prezzo));
          if (regola.FlCopiaSconti == 1) copiaSconti();
          TRSListiniD.Post();
          scritta = true;
        } else if (stato > 9) {
          // Edits the row that the exact-period Locate above left current, so no other Locate may
          // come between the two.
          TRSListiniD.Edit();
          fieldOf(&TRSListiniD, "DataFine")->SetAsDateTime(bindDate(nuovo.DataFine));
          // An end-date change alone adds 10 and leaves the price as it is. Discounts add 1000,
          // which passes this test too, so the price is computed again along with them.
          if (stato > 100) fieldOf(&TRSListiniD, "Prezzo")->SetAsFloat(prezzoRegola(nuovo.Prezzo));
          if (stato > 1000 && regola.FlCopiaSconti == 1) copiaSconti();
          TRSListiniD.Post();
          scritta = true;
        }
        if (scritta) {
          variato = true;
          // Later, less specific rules of the same list pass over this entry.
          m->FlTrattato = true;
        }
      }
    }
    // No further rule follows the last list to close it, so it is closed here; with transactions
    // of its own, its rows would otherwise be rolled back below.
    chiudiLista();
    aggiornati = LeggiMessaggiAccumulati();
    FineAccumuloMessaggi();
    collecting = false;
    result = true;
  } catch (const EAbort&) {
    // An abort gives no warning: the pass ends with a false result, and what was collected until
    // then still reaches the report.
    cursor.Hide();
    if (collecting) {
      aggiornati = LeggiMessaggiAccumulati();
      FineAccumuloMessaggi();
    }
  } catch (const std::exception& e) {
    // The wait cursor and the collection are both ended before Avviso shows the error.
    cursor.Hide();
    if (collecting) {
      aggiornati = LeggiMessaggiAccumulati();
      FineAccumuloMessaggi();
    }
    Avviso(QString::fromUtf8(e.what()));
  }

  // Only the list being worked on is lost; the lists committed before stay.
  if (db_.InTransaction() && (transazioniProprie || !result)) {
    try {
      if (TRSListiniD.State() == dsEdit || TRSListiniD.State() == dsInsert) TRSListiniD.Cancel();
      TRSListiniD.Close();
    } catch (const std::exception&) {
    }
    // Inside a caller's transaction the table is closed but the rollback is left to the caller,
    // which learns of the failure from the false result.
    if (transazioniProprie) db_.Rollback();
  }
  // The report may open a modal dialog, so the wait cursor has to go first.
  cursor.Hide();
  if (!errori.isEmpty() || !aggiornati.isEmpty())
    MostraSegnalazioniListini(QStringLiteral("Aggiornamento automatico listini"),
                              {QStringLiteral("Errori"), errori, QStringLiteral("Listini aggiornati"), aggiornati});
  // Rows listed under "Errori" do not make the result false; once the pass has started, only an
  // exception does.
  return result;
}

void TPriceListRules::LeggiCambioListini(const QString& IdDivisa, DayNumber DataTest, int TipoRic,
                                         DayNumber& DataCambio, long double& Cambio) {
  // An index of 0 or more points into ApplConfig.DiviseUE: that rate is used with DataTest as its
  // date, and ListiniCambi is not read.
  const int fisso = IndiceDivisaUE(IdDivisa, DataTest);
  if (fisso >= 0) {
    DataCambio = DataTest;
    Cambio = ApplConfig.DiviseUE[size_t(fisso)].Cambio;
    return;
  }
  // These zeros are the answer when no rate is found; CalcolaPrezzoCambioListini takes a rate of 0
  // as no conversion.
  DataCambio = 0;
  Cambio = 0;
  // Any TipoRic but 0 takes the latest rate on or before the day, while 0 wants a rate of that
  // very day. With rates on 01/03 and 10/03, a test on 05/03 finds the one of 01/03 in the first
  // case and none in the second.
  const QString sql =
      TipoRic != 0
          ? QStringLiteral(
                "SELECT Data, Cambio FROM ListiniCambi WHERE IdDivisa = :IdDivisa AND Data "
                "<= :Data ORDER BY Data DESC")
          : QStringLiteral("SELECT Data, Cambio FROM ListiniCambi WHERE IdDivisa = :IdDivisa AND Data = :Data");
  QSqlQuery q =
      db_.ExecSQL(sql, {{QStringLiteral("IdDivisa"), IdDivisa}, {QStringLiteral("Data"), bindDate(DataTest)}});
  if (q.next()) {
    DataCambio = DayOf(q.value(0));
    Cambio = XVariantToFloat(q.value(1));
  }
}

// Converts in two steps, through the currency for which IsDivisaConto holds: the source rate
// divides, the destination rate multiplies. With rates 1.25 and 0.9, 100 becomes 80 and then 72.
// Each step is rounded, and a step whose currency is already that one is skipped.
long double TPriceListRules::CalcolaPrezzoCambioListini(const QString& IdDivisaOri, const QString& IdDivisaDest,
                                                        DayNumber DataCambio, long double ValoreOri) {
  // Codes that differ only in case are the same currency; the value then comes back without any
  // rounding.
  if (IdDivisaOri.compare(IdDivisaDest, Qt::CaseInsensitive) == 0) return ValoreOri;
  int D = FormatiApplicazione().GetDecimali(fnPrezzoIT);
  long double valore = ValoreOri;
  DayNumber data = 0;
  long double cambio = 0;
  if (!IsDivisaConto(IdDivisaOri, 0)) {
    LeggiCambioListini(IdDivisaOri, DataCambio, 1, data, cambio);
    valore = ArrotondaValore(D, cambio != 0 ? valore / cambio : valore);
  }
  if (!IsDivisaConto(IdDivisaDest, 0)) {
    // The second rounding uses the price decimals of the destination currency. If none are found,
    // the application's own setting stays in force.
    const QVariant dec = db_.ScalarValue(QStringLiteral("SELECT DecPrezzo FROM Divise WHERE IdDivisa = :IdDivisa"),
                                         {{QStringLiteral("IdDivisa"), IdDivisaDest}});
    if (!dec.isNull()) D = dec.toInt();
    LeggiCambioListini(IdDivisaDest, DataCambio, 1, data, cambio);
    valore = ArrotondaValore(D, cambio != 0 ? valore * cambio : valore);
  }
  return valore;
}
