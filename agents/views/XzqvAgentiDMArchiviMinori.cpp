/*
 * Data modules for the small archives of the agents' devices: vehicles, saleability, categories,
 * visit rounds, article lists and product kits. Each module creates its head table in the
 * constructor, and its field and record rules either show a message and abort or raise an error.
 * Lists and kits also hold a rows table that is closed, filtered on the head's code and opened
 * again as the head moves. For these two the head's Delete, and for kits also its Post, is
 * diverted to a handler of the module, which handles head and rows in one transaction and calls
 * the same table method again for the real work. The flags nuovo_ and nuovaRiga_ hold back field
 * rules while a record is being prepared.
 */
#include "agents/views/XzqvAgentiDMArchiviMinori.h"
#include "agents/views/ViewsMessages.h"
#include "agents/views/FieldReads.h"

#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

namespace {

using campi::InModifica;

// Runs `passo` in a transaction of the connection (a savepoint inside one
// already open): committed when it ends, rolled back when it raises.
void InTransazione(TXDatabase& db, const std::function<void()>& passo) {
  // With a transaction already open, only the work of this step may be undone: the savepoint
  // leaves the outer transaction, and the choice to commit it, to the caller.
  if (db.InTransaction()) {
    const XSqlDialect& d = db.Dialect();
    const QString punto = QStringLiteral("xtestata");
    db.ExecSQL(d.SqlSavepoint(punto));
    try {
      passo();
    } catch (...) {
      // The step's own failure is the one the caller gets.
      IgnoraErrori([&] {
        // Rolling back to a savepoint keeps it defined, so it is released as well. Errors of
        // either statement are swallowed, or they would replace the failure rethrown below.
        db.ExecSQL(d.SqlRollbackToSavepoint(punto));
        db.ExecSQL(d.SqlReleaseSavepoint(punto));
      });
      throw;
    }
    // Reached only when the step succeeds. The changes become part of the outer transaction and
    // last only if that one commits.
    db.ExecSQL(d.SqlReleaseSavepoint(punto));
    return;
  }
  db.StartWriteTransaction();
  try {
    passo();
    // The commit is inside the try, so a commit that fails also leads to the rollback and reaches
    // the caller.
    db.Commit();
  } catch (...) {
    IgnoraErrori([&] {
      // A failed commit may already have ended the transaction, so its state is checked before
      // rolling back.
      if (db.InTransaction()) db.Rollback();
    });
    throw;
  }
}

}  // namespace

// The lowest byte is red, the next green, the third blue; the top byte is ignored. For example
// 33023 is 0x0080FF, which gives red 255, green 128, blue 0. The unsigned cast keeps the shifts
// well defined for negative values.
QColor ColoreDaTColor(int colore) {
  const auto c = static_cast<quint32>(colore);
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Inverse of ColoreDaTColor for the three colour bytes: red 255, green 128, blue 0 gives 255 + 128
// * 256 = 33023. The alpha of the colour is lost.
int TColorDaColore(const QColor& colore) {
  return int(quint32(colore.red()) | (quint32(colore.green()) << 8) | (quint32(colore.blue()) << 16));
}

// ---------------------------------------------------------------- head tables

void TXTabellaTestata::Delete() {
  // The handler is expected to call Delete again for the head itself; inCorso_ sends that inner
  // call to the plain table, where it would otherwise recurse without end. A record still being
  // inserted also goes straight there, so the handler runs for no head that was never stored.
  if (inCorso_ || !Elimina || State() == dsInsert) {
    TXTable::Delete();
    return;
  }
  inCorso_ = true;
  try {
    Elimina();
  } catch (...) {
    // The flag is cleared on failure too, or later calls of Delete and Post would bypass their
    // handlers.
    inCorso_ = false;
    throw;
  }
  inCorso_ = false;
}

void TXTabellaTestata::Post() {
  // Same diversion as Delete, and the same flag: while either handler runs, both methods act as
  // the plain table. Salva is called only with an edit or insert pending; in other states the base
  // class decides what Post does.
  if (inCorso_ || !Salva || (State() != dsEdit && State() != dsInsert)) {
    TXTable::Post();
    return;
  }
  inCorso_ = true;
  try {
    Salva();
  } catch (...) {
    inCorso_ = false;
    throw;
  }
  inCorso_ = false;
}

// ---------------------------------------------------------------- shared part

TXTabellaTestata* TDMXzqvAgentiArchivioMinore::CreaTestata(const QString& nome) {
  // The head is registered through CreaTabella like the other archives' tables, but with the class
  // whose Delete and Post can be diverted.
  auto* t = new TXTabellaTestata(this);
  CreaTabella(nome, t);
  return t;
}

TXlkTable* TDMXzqvAgentiArchivioMinore::LookupBase(const QString& nome, const QString& tabella) {
  // The base module's lookups are shared only when it works on this same connection; with another
  // database they would check codes against the wrong data. The name is compared without regard to
  // case, and a lookup not found there is taken from this module.
  if (DMIBase && DMIBase->KDBBase() == &Database()) {
    for (TXlkTable* lk : DMIBase->findChildren<TXlkTable*>())
      if (lk->Name().compare(nome, Qt::CaseInsensitive) == 0) return lk;
  }
  return Lookup(nome, tabella);
}

void TDMXzqvAgentiArchivioMinore::Rifiuta(const QString& testo) {
  // Does not return: the message is shown here and EAbort then stops the operation. Callers rely
  // on this and have no return after it.
  MostraMessaggio(testo, mtInformation, {mbOK});
  throw EAbort();
}

void TDMXzqvAgentiArchivioMinore::SuValidazione(TDataSet* ds, const char* campo, std::function<void(TXField*)> regola) {
  // A field the table lacks is skipped silently. The rule does not run while nuovo_ is set, so
  // values filled in during the preparation of a new record are not checked.
  if (TXField* f = ds->FindField(QLatin1String(campo)))
    f->OnValidate = [this, regola = std::move(regola)](TXField* c) {
      if (!nuovo_) regola(c);
    };
}

bool TDMXzqvAgentiArchivioMinore::CodiceGiaPresente(TXField* campo, const QString& tabella) {
  // True when another record of the table has the code the field now holds. The column queried is
  // the field's own name, so the field must be named like the key column. An empty code is not a
  // duplicate; whether it may be saved is left to other rules.
  const QString codice = campo->AsString();
  if (codice.isEmpty()) return false;
  TDataSet* ds = campo->DataSet();
  // Editing a record keeps its own code.
  if (ds && ds->State() == dsEdit && campo->OldValue().toString().compare(codice, Qt::CaseInsensitive) == 0)
    return false;
  const QString nome = campo->FieldName();
  return Database()
             .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM ") + tabella + QStringLiteral(" WHERE ") + nome +
                              QStringLiteral(" = :Codice"),
                          {{QStringLiteral("Codice"), campo->Value()}})
             .toInt() > 0;
}

// ---------------------------------------------------------------- vehicles

TDMXzqvAgentiAutomezzi::TDMXzqvAgentiAutomezzi(QObject* owner, TXDatabase* database)
    : TDMXzqvAgentiArchivioMinore(owner, database) {
  setObjectName(QStringLiteral("DMXzqvAgentiAutomezzi"));
  TXTable* t = CreaTabella(QStringLiteral("FVAutomezzi"));
  // The warehouse's name beside its code, in the grid too.
  t->AddField<TXStringField>(QStringLiteral("_dsMagazzino"), 50)->SetFieldKind(fkCalculated);
  // Runs for each record calculated, so the name of a warehouse is read once per code and kept in
  // magazzini_. An unknown code is kept as well, with an empty name, and is not queried again.
  t->OnCalcFields = [this](TDataSet* ds) {
    const int magazzino = ds->FieldByName(QStringLiteral("IdMagazzino"))->AsInteger();
    auto it = magazzini_.find(magazzino);
    if (it == magazzini_.end()) it = magazzini_.insert(magazzino, DsMagazzino(magazzino));
    ds->FieldByName(QStringLiteral("_dsMagazzino"))->SetAsString(it.value());
  };
}

void TDMXzqvAgentiAutomezzi::InstallaRegole() {
  // Empties the cached names, so that a warehouse renamed in the meantime is read again.
  magazzini_.clear();
  // The table's own columns stay visible beside the calculated one.
  for (TXField* f : Tabella()->Fields()) f->SetVisible(true);
  Tabella()->BeforePost = [this](TDataSet* ds) { BeforePost(ds); };
}

void TDMXzqvAgentiAutomezzi::BeforePost(TDataSet* ds) {
  TXField* magazzino = ds->FieldByName(QStringLiteral("IdMagazzino"));
  // Code 0 stands for no warehouse and is let through only if the user confirms; the lookup check
  // below is skipped for it. An answer other than yes stops the saving.
  if (magazzino->AsInteger() == 0) {
    if (MostraMessaggio(QStringLiteral("Codice magazzino inserito = 0. Proseguo ? "), mtConfirmation, {mbYes, mbNo},
                        mbNo) != mrYes)
      throw EAbort();
    return;
  }
  // A code other than 0 must pass the check against the warehouses, or the post is refused.
  if (!ControllaValoreObsoleto(LookupBase(QStringLiteral("lkMagazzini"), QStringLiteral("Magazzini")), magazzino, false,
                               false, 0, QStringLiteral("IdMagazzino")))
    Rifiuta(QStringLiteral("Codice Magazzino non valido"));
}

QString TDMXzqvAgentiAutomezzi::DsMagazzino(int magazzino) {
  // Code 0 needs no query. An unknown code gives an empty text, because the missing value converts
  // to an empty string.
  if (magazzino == 0) return QString();
  return Database()
      .ScalarValue(QStringLiteral("SELECT RagioneSociale FROM Magazzini WHERE IdMagazzino = :Magazzino"),
                   {{QStringLiteral("Magazzino"), magazzino}})
      .toString();
}

// ---------------------------------------------------------------- saleability

TDMXzqvAgentiVendibilita::TDMXzqvAgentiVendibilita(QObject* owner, TXDatabase* database)
    : TDMXzqvAgentiArchivioMinore(owner, database) {
  setObjectName(QStringLiteral("DMXzqvAgentiVendibilita"));
  CreaTabella(QStringLiteral("FVTavoAgentiVendibilita"));
}

QColor TDMXzqvAgentiVendibilita::Colore() const {
  TXTable* t = Tabella();
  // An invalid colour tells the caller that there is no record to read. An empty table in insert
  // state does have one, the record being typed, so it is let through.
  if (!t->Active() || (t->IsEmpty() && t->State() != dsInsert)) return QColor();
  return ColoreDaTColor(t->FieldByName(QStringLiteral("Colore"))->AsInteger());
}

bool TDMXzqvAgentiVendibilita::ImpostaColore(const QColor& colore) {
  TXTable* t = Tabella();
  // Refuses an invalid colour and a table not being edited, and reports it with false. On success
  // the value is only set in the current record; posting it is up to the caller.
  if (!colore.isValid() || !InModifica(t)) return false;
  t->FieldByName(QStringLiteral("Colore"))->SetAsInteger(TColorDaColore(colore));
  return true;
}

TDMXzqvAgentiArtVend::TDMXzqvAgentiArtVend(QObject* owner, TXDatabase* database)
    : TDMXzqvAgentiArchivioMinore(owner, database) {
  setObjectName(QStringLiteral("DMXzqvAgentiArtVend"));
  CreaTabella(QStringLiteral("FVTavoAgentiArtVen"));
}

// ---------------------------------------------------------------- categories, visit rounds

TDMXzqvAgentiCategorieFV::TDMXzqvAgentiCategorieFV(QObject* owner, TXDatabase* database)
    : TDMXzqvAgentiArchivioMinore(owner, database) {
  setObjectName(QStringLiteral("DMXzqvAgentiCategorieFV"));
  CreaTabella(QStringLiteral("FVCategorie"));
}

void TDMXzqvAgentiCategorieFV::InstallaRegole() {
  SuValidazione(Tabella(), "IdCategoriaFV", [this](TXField* f) { IdCategoriaFVValidate(f); });
}

void TDMXzqvAgentiCategorieFV::IdCategoriaFVValidate(TXField* campo) {
  if (CodiceGiaPresente(campo, QStringLiteral("FVCategorie"))) Rifiuta(QStringLiteral("Categoria già esistente"));
}

TDMXzqvAgentiGiriVisita::TDMXzqvAgentiGiriVisita(QObject* owner, TXDatabase* database)
    : TDMXzqvAgentiArchivioMinore(owner, database) {
  setObjectName(QStringLiteral("DMXzqvAgentiGiriVisita"));
  CreaTabella(QStringLiteral("FVGiriVisite"));
}

// ---------------------------------------------------------------- article lists

TDMXzqvAgentiListeArticoli::TDMXzqvAgentiListeArticoli(QObject* owner, TXDatabase* database)
    : TDMXzqvAgentiArchivioMinore(owner, database) {
  setObjectName(QStringLiteral("DMXzqvAgentiListeArticoli"));
  TXTabellaTestata* testa = CreaTestata(QStringLiteral("FVListeArticoli"));
  // The diverted Delete removes the rows together with the list.
  testa->Elimina = [this] { EliminaLista(); };
  master_ = std::make_unique<TXDataSource>(testa);
  // Beginning or ending an edit of the head changes whether the rows may be edited, so they are
  // checked again at each change of state.
  master_->OnStateChange = [this](TDataSource*) { AggiornaRighe(false); };

  righe_ = new TXTable(this);
  righe_->SetName(QStringLiteral("tFVListeArticoliD"));
  righe_->SetDatabase(&Database());
  righe_->SetTableName(QStringLiteral("FVListeArticoliD"));
  righe_->SetReadOnly(true);
  // AggiornaRighe closes and opens this table again and again, so the rules are attached after
  // every opening.
  righe_->AfterOpen = [this](TDataSet* ds) {
    SuValidazione(ds, "IdCategoria", [this](TXField* f) { IdCategoriaValidate(f); });
    SuValidazione(ds, "IdProdotto", [this](TXField* f) { IdProdottoValidate(f); });
  };
  righe_->BeforeInsert = [this](TDataSet*) {
    // A row needs the code of its list.
    if (TestoCampoSeAperto(Tabella(), "IdListaArticoli").trimmed().isEmpty()) throw EAbort();
    // Set until AfterInsert or AfterCancel, so that the product and category rules let pass what
    // is filled in while the row is created.
    nuovaRiga_ = true;
  };
  righe_->OnNewRecord = [this](TDataSet* ds) {
    // Every new row takes the code of the current list, which the filter of the rows also uses.
    ds->FieldByName(QStringLiteral("IdListaArticoli"))->SetAsString(TestoCampoSeAperto(Tabella(), "IdListaArticoli"));
  };
  righe_->AfterInsert = [this](TDataSet*) { nuovaRiga_ = false; };
  righe_->AfterCancel = [this](TDataSet*) { nuovaRiga_ = false; };
  righe_->BeforePost = [this](TDataSet* ds) { RigheBeforePost(ds); };
}

TDMXzqvAgentiListeArticoli::~TDMXzqvAgentiListeArticoli() {
  if (master_) {
    // The handler goes first: detaching the table can change the source's state, and that would
    // call AggiornaRighe on a module being destroyed.
    master_->OnStateChange = nullptr;
    master_->SetDataSet(nullptr);
  }
}

void TDMXzqvAgentiListeArticoli::InstallaRegole() {
  SuValidazione(Tabella(), "IdListaArticoli", [this](TXField* f) { IdListaArticoliValidate(f); });
  // Another record means another list, so the rows are reloaded even if the state of the head is
  // the same.
  Tabella()->AfterScroll = [this](TDataSet*) { AggiornaRighe(true); };
  // Rows saved for a new list that is then given up would stay without it.
  Tabella()->BeforeCancel = [this](TDataSet* ds) {
    // The code must be read before the cancel, when the given-up record is still the current one.
    // Cancelling the edit of a stored list leaves it empty, and AfterCancel then deletes nothing.
    listaAnnullata_ = ds->State() == dsInsert ? TestoCampoSeAperto(ds, "IdListaArticoli") : QString();
  };
  Tabella()->AfterCancel = [this](TDataSet*) {
    nuovo_ = false;
    // Copied and cleared at once, so that a later cancel cannot act on this code again.
    const QString lista = listaAnnullata_;
    listaAnnullata_.clear();
    if (lista.trimmed().isEmpty()) return;
    // Rows are deleted only if no stored list has the code. Had the user typed the code of an
    // existing list before giving up, its rows must stay.
    if (Database()
            .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVListeArticoli WHERE IdListaArticoli = :Lista"),
                         {{QStringLiteral("Lista"), lista}})
            .toInt() == 0)
      EliminaRighe(lista);
    AggiornaRighe(true);
  };
  AggiornaRighe(true);
}

bool TDMXzqvAgentiListeArticoli::RigheAbilitate() const { return InModifica(Tabella()); }

// Brings the rows in line with the head: its code selects them and its edit state decides whether
// they can be written. With nuovaLista the reload is forced; otherwise it happens only if
// something changed. Going from browse to edit on list "L1", for instance, keeps the code but
// turns abilitate from false to true, so the table is opened again as writable.
void TDMXzqvAgentiListeArticoli::AggiornaRighe(bool nuovaLista) {
  TXTable* t = Tabella();
  const bool abilitate = RigheAbilitate();
  const QString lista = t->Active() ? TestoCampoSeAperto(t, "IdListaArticoli") : QString();
  if (!nuovaLista && righe_->Active() && abilitate == righeAbilitate_ && lista == listaRighe_) return;
  // A row left half edited is given up, not saved, before the table closes.
  if (InModifica(righe_)) righe_->Cancel();
  righe_->Close();
  righe_->SetReadOnly(!abilitate);
  righeAbilitate_ = abilitate;
  listaRighe_ = lista;
  TXFiltroDataSet& filtro = righe_->XFiltro();
  filtro.Active = true;
  // The code becomes part of the SQL text, so it is passed through the database's literal quoting;
  // a quote inside the code must not end the string.
  filtro.Where = QStringLiteral("IdListaArticoli = ") + Database().LetteraleSQLUnicode(lista);
  filtro.OrderBy = QStringLiteral("IdCategoria, IdProdotto");
  // With the head closed the rows stay closed. As the first test also requires open rows, the next
  // call tries again.
  if (t->Active()) righe_->Open();
}

void TDMXzqvAgentiListeArticoli::IdListaArticoliValidate(TXField* campo) {
  if (CodiceGiaPresente(campo, QStringLiteral("FVListeArticoli")))
    Rifiuta(QStringLiteral("Codice Lista Articoli già presente"));
}

void TDMXzqvAgentiListeArticoli::IdCategoriaValidate(TXField* campo) {
  // Empty is accepted here because a row may have a product instead; RigheBeforePost requires one
  // of the two.
  if (campo->AsString().isEmpty() || nuovaRiga_) return;
  if (!ControllaValoreObsoleto(LookupBase(QStringLiteral("lkCategorieMerc"), QStringLiteral("CategorieMerc")), campo,
                               true, false, 0, QStringLiteral("IdCategoria")))
    Rifiuta(QStringLiteral("Codice Categoria non valido"));
}

void TDMXzqvAgentiListeArticoli::IdProdottoValidate(TXField* campo) {
  if (campo->AsString().isEmpty() || nuovaRiga_) return;
  if (!ControllaValoreObsoleto(LookupBase(QStringLiteral("lkArticoli"), QStringLiteral("Articoli")), campo, true, false,
                               0, QStringLiteral("IdProdotto")))
    Rifiuta(QStringLiteral("Codice Prodotto non valido"));
}

void TDMXzqvAgentiListeArticoli::RigheBeforePost(TDataSet* ds) {
  // A row names either a category or a product. Category "10" without product passes, as does a
  // product alone; both filled or both blank is refused. Codes made only of spaces count as blank.
  const QString categoria = TestoCampoSeAperto(ds, "IdCategoria").trimmed();
  const QString prodotto = TestoCampoSeAperto(ds, "IdProdotto").trimmed();
  if (categoria.isEmpty() && prodotto.isEmpty())
    Rifiuta(QStringLiteral("Valorizzare il campo Categoria o il campo Prodotto"));
  if (!categoria.isEmpty() && !prodotto.isEmpty())
    Rifiuta(QStringLiteral("Valorizzare solo un campo tra Categoria e Prodotto"));
  // The rules of the fields hold also for rows saved without touching them.
  IdCategoriaValidate(ds->FieldByName(QStringLiteral("IdCategoria")));
  // Called directly, the two checks do not pass through the nuovo_ test of SuValidazione, so they
  // also hold for values that were set while it was on.
  IdProdottoValidate(ds->FieldByName(QStringLiteral("IdProdotto")));
  // Both are in the key: the one left out is stored empty.
  for (const char* campo : {"IdCategoria", "IdProdotto"}) {
    TXField* f = ds->FieldByName(QLatin1String(campo));
    // Turns a null into an empty string. The query below compares with "=", which in SQL never
    // matches a null, so duplicates would otherwise be missed.
    if (f->AsString().isEmpty()) f->SetAsString(QStringLiteral(""));
  }
  // Checked for a new row only, and after the step above, so that the values compared are those
  // about to be stored.
  if (ds->State() == dsInsert &&
      Database()
              .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVListeArticoliD WHERE IdListaArticoli = :Lista AND "
                                          "IdCategoria = :Categoria AND IdProdotto = :Prodotto"),
                           {{QStringLiteral("Lista"), TestoCampoSeAperto(ds, "IdListaArticoli")},
                            {QStringLiteral("Categoria"), TestoCampoSeAperto(ds, "IdCategoria")},
                            {QStringLiteral("Prodotto"), TestoCampoSeAperto(ds, "IdProdotto")}})
              .toInt() > 0)
    Rifiuta(QStringLiteral("Combinazione Categoria e Prodotto già presente"));
}

void TDMXzqvAgentiListeArticoli::EliminaRighe(const QString& lista) {
  Database().ExecSQL(QStringLiteral("DELETE FROM FVListeArticoliD WHERE IdListaArticoli = :Lista"),
                     {{QStringLiteral("Lista"), lista}});
}

// Runs inside the head's diverted Delete, where inCorso_ is set, so this call deletes the record
// itself instead of starting EliminaLista again.
void TDMXzqvAgentiListeArticoli::EliminaTesta() { Tabella()->Delete(); }

void TDMXzqvAgentiListeArticoli::EliminaLista() {
  TXTable* t = Tabella();
  // Read before deleting, since afterwards the current record is another one or none.
  const QString lista = TestoCampoSeAperto(t, "IdListaArticoli");
  try {
    InTransazione(Database(), [&] {
      try {
        // Rows go before the head. If the head then cannot be deleted, the transaction brings the
        // rows back.
        EliminaRighe(lista);
      } catch (const EAbort&) {
        // An abort has already been dealt with or needs no message. Caught ahead of the general
        // case, it passes on without an error box.
        throw;
      } catch (const std::exception& e) {
        // The message is shown here and the error turned into EAbort, so that callers see only an
        // abort; the transaction is still rolled back by it.
        MostraMessaggio(QStringLiteral("Errore Sql\n") + MessaggioDi(e), mtError, {mbOK});
        throw EAbort();
      }
      EliminaTesta();
    });
  } catch (...) {
    // The rows as they are again in the database.
    IgnoraErrori([&] {
      // A row being edited is left alone, because reloading would discard it. Errors of the reload
      // are ignored in favour of the original one.
      if (righe_->Active() && !InModifica(righe_)) AggiornaRighe(true);
    });
    throw;
  }
}

QString TDMXzqvAgentiListeArticoli::DsCategoria(const QString& categoria) {
  if (categoria.isEmpty()) return QString();
  return Database()
      .ScalarValue(QStringLiteral("SELECT DsCategoria FROM CategorieMerc WHERE IdCategoria = :Categoria"),
                   {{QStringLiteral("Categoria"), categoria}})
      .toString();
}

QString TDMXzqvAgentiListeArticoli::DsProdotto(const QString& prodotto) {
  if (prodotto.isEmpty()) return QString();
  return Database()
      .ScalarValue(QStringLiteral("SELECT DsProdotto FROM Articoli WHERE IdProdotto = :Prodotto"),
                   {{QStringLiteral("Prodotto"), prodotto}})
      .toString();
}

// ---------------------------------------------------------------- product kits

TDMXzqvAgentiKitProdotti::TDMXzqvAgentiKitProdotti(QObject* owner, TXDatabase* database)
    : TDMXzqvAgentiArchivioMinore(owner, database) {
  setObjectName(QStringLiteral("DMXzqvAgentiKitProdotti"));
  TXTabellaTestata* testa = CreaTestata(QStringLiteral("FVTavoKitProdottiT"));
  // Both operations on the head are diverted: deleting takes the rows along, and saving puts rows
  // and head in one transaction.
  testa->Elimina = [this] { EliminaKit(); };
  testa->Salva = [this] { SalvaKit(); };

  righe_ = new TXTabellaTestata(this);
  righe_->SetName(QStringLiteral("tFVTavoKitProdottiR"));
  righe_->SetDatabase(&Database());
  righe_->SetTableName(QStringLiteral("FVTavoKitProdottiR"));
  // The rows are saved with their kit.
  righe_->SetXAutoApply(false);
  // Attached at each opening, because SelezionaRighe closes and reopens the table. Both rules are
  // held back while nuovaRiga_ is set, and RigheBeforePost applies them to the finished row.
  righe_->AfterOpen = [this](TDataSet* ds) {
    SuValidazione(ds, "IdProdotto", [this](TXField* f) {
      if (!nuovaRiga_) IdProdottoValidate(f);
    });
    if (TXField* q = ds->FindField(QStringLiteral("Quantita")))
      q->OnChange = [this](TXField* f) {
        if (!nuovaRiga_) QuantitaChange(f);
      };
  };
  righe_->BeforeInsert = [this](TDataSet* ds) { RigheBeforeInsert(ds); };
  righe_->OnNewRecord = [this](TDataSet* ds) {
    ds->FieldByName(QStringLiteral("IdKit"))->SetAsString(TestoCampoSeAperto(Tabella(), "IdKit"));
  };
  righe_->AfterInsert = [this](TDataSet*) { nuovaRiga_ = false; };
  righe_->AfterCancel = [this](TDataSet*) { nuovaRiga_ = false; };
  righe_->BeforePost = [this](TDataSet* ds) { RigheBeforePost(ds); };
  // A row without a product is dropped, not saved.
  righe_->Salva = [this] {
    // Takes the place of a plain Post on the rows. A blank last line left in the grid is thus
    // cancelled instead of blocking the save of the kit with a product error.
    if (TestoCampoSeAperto(righe_, "IdProdotto").trimmed().isEmpty()) {
      righe_->Cancel();
      return;
    }
    // Inside the handler this reaches the plain table, as inCorso_ is set.
    righe_->Post();
  };
}

void TDMXzqvAgentiKitProdotti::InstallaRegole() {
  TXTable* t = Tabella();
  t->BeforePost = [this](TDataSet* ds) { BeforePost(ds); };
  t->AfterScroll = [this](TDataSet*) { SelezionaRighe(); };
  // After a cancel the current kit may be another one, and the rows typed for the abandoned one
  // must go; selecting again does both.
  t->AfterCancel = [this](TDataSet*) {
    nuovo_ = false;
    SelezionaRighe();
  };
  t->AfterInsert = [this](TDataSet*) {
    // The preparation of the new record ends here, and from now on the rules of SuValidazione
    // apply.
    nuovo_ = false;
    SelezionaRighe();
  };
  SelezionaRighe();
}

bool TDMXzqvAgentiKitProdotti::RigheAbilitate() const { return InModifica(Tabella()); }

void TDMXzqvAgentiKitProdotti::SelezionaRighe() {
  TXTable* t = Tabella();
  // Drops the row being edited and then the changes not yet applied before closing. Whoever calls
  // this loses unsaved rows, so it must not run between typing rows and saving the kit.
  if (InModifica(righe_)) righe_->Cancel();
  if (righe_->Active() && righe_->ChangeCount() > 0) righe_->CancelUpdates();
  righe_->Close();
  TXFiltroDataSet& filtro = righe_->XFiltro();
  filtro.Active = true;
  filtro.Where = QStringLiteral("IdKit = ") +
                 Database().LetteraleSQLUnicode(t->Active() ? TestoCampoSeAperto(t, "IdKit") : QString());
  filtro.OrderBy = QStringLiteral("IdProdotto");
  if (t->Active()) righe_->Open();
}

void TDMXzqvAgentiKitProdotti::RigheBeforeInsert(TDataSet*) {
  // Without a kit code the row could not be tied to its head, so the insert is stopped silently.
  if (TestoCampoSeAperto(Tabella(), "IdKit").trimmed().isEmpty()) throw EAbort();
  nuovaRiga_ = true;
}

void TDMXzqvAgentiKitProdotti::IdProdottoValidate(TXField* campo) {
  // The product must pass the lookup check and also be enabled by FlTrattaFV. A flag of 0, a null
  // flag and a missing article all convert to 0 and are refused. Unlike the list rules, this one
  // raises an error with its text and shows no message itself.
  if (!ControllaValoreObsoleto(LookupBase(QStringLiteral("lkArticoli"), QStringLiteral("Articoli")), campo, false,
                               false, 0, QStringLiteral("IdProdotto")))
    throw XException(viewsmsg::kProdottoNonValido);
  const QVariant tratta =
      Database().ScalarValue(QStringLiteral("SELECT FlTrattaFV FROM Articoli WHERE IdProdotto = :Prodotto"),
                             {{QStringLiteral("Prodotto"), campo->AsString()}});
  if (tratta.toInt() == 0) throw XException(QStringLiteral("Codice prodotto non abilitato al travaso su dispositivi"));
}

void TDMXzqvAgentiKitProdotti::QuantitaChange(TXField* campo) {
  if (campo->AsFloat() == 0) throw XException(viewsmsg::kImpostareQuantita);
}

void TDMXzqvAgentiKitProdotti::RigheBeforePost(TDataSet* ds) {
  TXField* prodotto = ds->FieldByName(QStringLiteral("IdProdotto"));
  // Repeated for the whole row, since the field rules run only when a field is touched and are off
  // while nuovaRiga_ is set.
  IdProdottoValidate(prodotto);
  QuantitaChange(ds->FieldByName(QStringLiteral("Quantita")));
}

void TDMXzqvAgentiKitProdotti::BeforePost(TDataSet* ds) {
  // Runs within the Post that SalvaKit starts. It checks the head first and then writes the rows,
  // so they reach the database before the head; only the surrounding transaction keeps the two
  // together.
  TXField* da = ds->FieldByName(QStringLiteral("DaData"));
  if (da->IsNull() || !da->AsDateTime().isValid()) throw XException(viewsmsg::kDataInizioValidita);
  TXField* a = ds->FieldByName(QStringLiteral("AData"));
  // A missing end date is not an error: the default end of validity is filled in. The start date
  // has no default and must be given.
  if (a->IsNull() || !a->AsDateTime().isValid()) a->SetAsDateTime(FineValiditaPredefinita());
  const QString kit = TestoCampoSeAperto(ds, "IdKit");
  if (kit.trimmed().isEmpty()) throw XException(QStringLiteral("Impostare il codice del kit"));
  // A new kit may not take the code of another: its rows would join that one's.
  if (ds->State() == dsInsert &&
      Database()
              .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM FVTavoKitProdottiT WHERE IdKit = :Kit"),
                           {{QStringLiteral("Kit"), kit}})
              .toInt() > 0)
    throw XException(QStringLiteral("Codice Kit/Composizione già presente"));
  // A row still being typed is posted first, so that it counts among the changes; if it has no
  // product, the row's Salva cancels it.
  if (InModifica(righe_)) righe_->Post();
  // No pending row changes means nothing to write, and the head is saved alone.
  if (righe_->ChangeCount() == 0) return;
  // The rows follow the code the kit has now.
  righe_->DisableControls();
  try {
    for (righe_->First(); !righe_->Eof(); righe_->Next()) {
      // If rows were typed under "K1" and the head's code was then changed to "K2", the rows still
      // carry "K1" and are moved to "K2" here. Rows that already match are not touched.
      if (TestoCampoSeAperto(righe_, "IdKit") == kit) continue;
      // Holds back the field rules while the code is rewritten. The post of the row still runs
      // RigheBeforePost.
      nuovaRiga_ = true;
      righe_->Edit();
      righe_->FieldByName(QStringLiteral("IdKit"))->SetAsString(kit);
      righe_->Post();
      nuovaRiga_ = false;
    }
  } catch (...) {
    // Both the flag and the controls must be restored before the error leaves, or the field rules
    // would stay off and the grid frozen.
    nuovaRiga_ = false;
    righe_->EnableControls();
    throw;
  }
  righe_->EnableControls();
  try {
    // Writes the collected changes. A failure is replaced by one general message, and being raised
    // from BeforePost it also stops the head from being saved.
    righe_->ApplicaAggiornamenti();
  } catch (const std::exception&) {
    throw XException(QStringLiteral("Errore in aggiornamento dettaglio prodotti"));
  }
}

void TDMXzqvAgentiKitProdotti::SalvaKit() {
  TXTable* t = Tabella();
  try {
    // The inner Post goes to the plain table, since the diverted one is in progress, and triggers
    // BeforePost with the rows.
    InTransazione(Database(), [&] { t->Post(); });
  } catch (...) {
    // Rows saved before a head that failed are not in the database any more.
    if (t->State() != dsBrowse && righe_->Active() && righe_->ChangeCount() == 0 && !InModifica(righe_))
      IgnoraErrori([&] { righe_->Refresh(); });
    // The failure goes on to the caller. Row changes that were not applied are still in memory, so
    // the user can correct the kit and save again.
    throw;
  }
}

void TDMXzqvAgentiKitProdotti::EliminaRighe(const QString& kit) {
  Database().ExecSQL(QStringLiteral("DELETE FROM FVTavoKitProdottiR WHERE IdKit = :Kit"),
                     {{QStringLiteral("Kit"), kit}});
}

void TDMXzqvAgentiKitProdotti::EliminaKit() {
  TXTable* t = Tabella();
  // Needed for the statement on the rows, and taken while the kit is still the current record.
  const QString kit = TestoCampoSeAperto(t, "IdKit");
  InTransazione(Database(), [&] {
    try {
      EliminaRighe(kit);
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception& e) {
      MostraMessaggio(QStringLiteral("Errore Sql\n") + MessaggioDi(e), mtError, {mbOK});
      throw EAbort();
    }
    // Same transaction as the rows, and last: if it fails, the rows deleted above come back.
    t->Delete();
  });
  // Reached only after a successful deletion; shows the rows of the kit that is current now.
  SelezionaRighe();
}

QString TDMXzqvAgentiKitProdotti::DsProdotto(const QString& prodotto) {
  // An empty code is answered without a query, and an unknown one gives an empty text.
  if (prodotto.isEmpty()) return QString();
  return Database()
      .ScalarValue(QStringLiteral("SELECT DsProdotto FROM Articoli WHERE IdProdotto = :Prodotto"),
                   {{QStringLiteral("Prodotto"), prodotto}})
      .toString();
}
