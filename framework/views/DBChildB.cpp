/*
 * Base window of a view on one main data source, run as a child of the main window's MDI area or
 * alone. The constructor wires menus, shortcuts and data events, FormCreate prepares the view
 * once, InitProtezioni applies the access rights, opens the dataset and places its cursor, and
 * Show puts the window on screen. Afterwards ActivateMDI hands the main window the data source of
 * the active view, while an event filter on the controls turns keys into moves and record
 * commands. FormClose sets IsClosed, which silences the data and activation handlers during the
 * rest of the closing.
 */
#include "framework/views/DBChildB.h"

#include "framework/data/XDizionario.h"
#include "framework/shell/XPINMain.h"
#include "framework/shell/XFormGridsAndPosManager.h"

#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/controls/KDBPanel.h"
#include "framework/controls/KFormati.h"
#include "framework/controls/kCtrls.h"
#include "framework/controls/XAreaUtente.h"
#include "framework/controls/KPageControl.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XTable.h"
#include "framework/help/KMiniHelp.h"
#include "framework/help/kHtmlHelp.h"
#include "framework/shell/AccessLog.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/MdiMainBase.h"
#include "framework/shell/kIMainFN.h"
#include "framework/views/NavigatoriFinestra.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QKeyEvent>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

namespace {

bool Editing(const TDataSet* ds) { return ds && (ds->State() == dsEdit || ds->State() == dsInsert); }

// An EAbort ends an operation without a message. The XException test comes before the general case
// because it has a text of its own, while what() is read as UTF-8.
void Mostra(const std::exception& e) {
  if (dynamic_cast<const EAbort*>(&e)) return;
  if (const auto* x = dynamic_cast<const XException*>(&e))
    MostraMessaggio(x->Message(), mtError, {mbOK});
  else
    MostraMessaggio(QString::fromUtf8(e.what()), mtError, {mbOK});
}

// The focus may be in an editor inside a grid cell, so the ancestors are searched for a grid
// first. A combo opened in a cell therefore counts as the grid's editor and not as a combo.
TTipoControllo TipoControllo(QWidget* w) {
  for (QWidget* p = w; p; p = p->parentWidget()) {
    if (qobject_cast<QTableView*>(p)) return p == w ? TTipoControllo::Griglia : TTipoControllo::EditorGriglia;
    if (p->isWindow()) break;
  }
  if (qobject_cast<QTreeView*>(w) || qobject_cast<QListView*>(w)) return TTipoControllo::AlberoOLista;
  // An editable combo gives the focus to its inner line edit, hence the look at the parent.
  if (qobject_cast<QComboBox*>(w) || (w && qobject_cast<QComboBox*>(w->parentWidget())))
    return TTipoControllo::LookupOCombo;
  return TTipoControllo::Altro;
}

// Finds the nearest panel or page control around `w`, not counting `w` itself, and falls back to
// the form. ChildKey casts the result according to `tipo`, so the two must be set together.
template <class Form>
QWidget* Contenitore(QWidget* w, Form* form, TContenitore& tipo) {
  for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
    if (dynamic_cast<TKDBPanel*>(p)) {
      tipo = TContenitore::Pannello;
      return p;
    }
    if (dynamic_cast<TKPageControl*>(p)) {
      tipo = TContenitore::PageControl;
      return p;
    }
    if (p == form || p->isWindow()) break;
  }
  tipo = TContenitore::Form;
  return form;
}

// The main window as the menu-choice launch needs it.
class FinestraSceltaMenu : public TMenuSceltaWindow {
 public:
  // Guarded: the main window may go while the registration stays.
  QPointer<TFMDIMainBase> w;
  // Once the main window is destroyed the guarded pointer is null: the texts read as empty, the
  // count as 0, and the setters do nothing.
  QString UltimaScelta() const override { return w ? w->kUltimaScelta : QString(); }
  void SetUltimaScelta(const QString& s) override {
    if (w) w->kUltimaScelta = s;
  }
  QString UltimaSceltaHelp() const override { return w ? w->kUltimaSceltaHelp : QString(); }
  void SetUltimaSceltaHelp(const QString& h) override {
    if (w) w->kUltimaSceltaHelp = h;
  }
  int MDIChildCount() const override { return w ? w->MDIChildCount() : 0; }
  void MDIChildClose() override {
    if (w) w->MDIChildClose();
  }
};

}  // namespace

TFDBChildBase::TFDBChildBase(QWidget* owner) : TXForm(owner), dsMain_(std::make_unique<TXDataSource>()) {
  InstallaChiamateHelp();
  setWindowTitle(QStringLiteral("StandardDBChild"));
  // Off until FormCreate reads the user's own choice.
  dsMain_->AutoEdit = false;
  dsMain_->OnStateChange = [this](TDataSource*) { DSMainStateChange(); };
  dsMain_->OnDataChange = [this](TDataSource*, TXField*) { DSMainDataChange(); };

  // A hidden widget whose geometry carries the view's design size. Left at zero, it makes
  // FormCreate use the size hint.
  spDimW = new QWidget(this);
  spDimW->setObjectName(QStringLiteral("spDimW"));
  spDimW->setGeometry(0, 0, 0, 0);
  spDimW->hide();

  pmExcel = new QMenu(this);
  mnuEsporta = pmExcel->addAction(QStringLiteral("Esporta su excel"), this, [this] { EsportaGriglia(true); });
  mnuCopia = pmExcel->addAction(QStringLiteral("Copia in appunti"), this, [this] { EsportaGriglia(false); });

  PopupBase = new QMenu(this);
  mgSucc = PopupBase->addAction(QStringLiteral("Controllo successivo"));
  mgPrec = PopupBase->addAction(QStringLiteral("Controllo precedente"));
  mgSucc->setVisible(false);
  mgPrec->setVisible(false);
  PopupBase->addSeparator();
  // The action is added to the view as well as to the menu, so its shortcut works without opening
  // the menu. The shortcut context limits it to when the focus is in this view, so several open
  // views do not compete for the same keys. Exceptions are shown here because they must not pass
  // through Qt's signal handling.
  const auto comando = [this](const QString& testo, const QKeySequence& tasto, std::function<void()> run) {
    QAction* a = PopupBase->addAction(testo);
    a->setShortcut(tasto);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(a, &QAction::triggered, this, [run] {
      try {
        run();
      } catch (const std::exception& e) {
        Mostra(e);
      }
    });
    addAction(a);
    return a;
  };
  const auto tasti = Qt::SHIFT | Qt::CTRL | Qt::ALT;
  StampaFinestra =
      comando(QStringLiteral("Stampa Finestra"), QKeySequence(tasti | Qt::Key_S), [this] { StampaLaFinestra(); });
  mnuSalvaBitmap = comando(QStringLiteral("Salva immagine finestra"), QKeySequence(tasti | Qt::Key_B),
                           [this] { SalvaImmagine(false); });
  mnuSalvaPngInterno = comando(QStringLiteral("Salva immagine finestra (interno)"), QKeySequence(tasti | Qt::Key_I),
                               [this] { SalvaImmagine(true); });

  PopupBaseGriglia = new QMenu(this);
  for (const char* voce : {"&Nuovo", "&Modifica", "&Salva", "&Annulla", "&Refresh"})
    PopupBaseGriglia->addAction(QString::fromUtf8(voce));

  OnXCreate = [this] { FormCreate(); };
  OnActivate = [this] { ActivateMDI(); };
}

TFDBChildBase::~TFDBChildBase() {
  // Cleared only if it still points at this view, since another one may have taken the reference
  // meanwhile.
  if (RiferimentoGlobale && *RiferimentoGlobale == static_cast<TFormScelta*>(this)) *RiferimentoGlobale = nullptr;
  // The data source goes before the datasets of the descendants' members.
  if (dsMain_) dsMain_->SetDataSet(nullptr);
}

std::function<bool(QPrinter&, QWidget*)>& TFDBChildBase::DialogoStampa() {
  static std::function<bool(QPrinter&, QWidget*)> dialogo = [](QPrinter& printer, QWidget* parent) {
    QPrintDialog d(&printer, parent);
    return d.exec() == QDialog::Accepted;
  };
  return dialogo;
}

void TFDBChildBase::FormCreate() {
  if (created_) return;
  // Set before the controls are watched; from now on event() also watches children added later.
  created_ = true;
  Watch(this);
  IsClosed = false;
  FMassimizzata = false;
  XPostIN = TXPostIN{};
  // Both handlers are assigned here, so one set before the creation is replaced.
  OnXUsaPostIN = [this](bool& abilitato, QString& titolo) { XFormXUsaPostIN(abilitato, titolo); };
  OnXCollegaPostIN = [this](int k, bool& associato) { XFormXCollegaPostIN(k, associato); };
  setAcceptDrops(true);
  HTMLHelpTopic.clear();
  SavedCaption.clear();
  savedCaptionSet_ = false;
  if (!qApp->windowIcon().isNull()) setWindowIcon(qApp->windowIcon());
  const TIDatiINI* ini = IDatiINI();
  // Without a settings object the view behaves as with the defaults: no automatic edit, and saving
  // without confirmation.
  dsMain_->AutoEdit = ini ? ini->ModificaAutomatica : false;
  if (auto* table = dynamic_cast<TXTable*>(dsMain_->DataSet()))
    table->SetConfermaSalvataggio(!(ini ? ini->SalvaAutomatico : true));
  // A first control chosen beforehand is kept; otherwise the first stop in the tab order becomes
  // the one that gets the focus back.
  if (!PrimoControllo) {
    const QList<QWidget*> ordine = OrdineTab();
    if (!ordine.isEmpty()) PrimoControllo = ordine.first();
  }
  InitAreaUtente();
  const QRect dim = spDimW->geometry();
  // QRect::right() is x + width - 1, hence the + 1. A spacer at 0,0 of 600 by 400 has right() 599
  // and gives 600; an empty one has right() -1 and leads to the size hint.
  const QSize progetto = dim.right() > 0 && dim.bottom() > 0 ? QSize(dim.right() + 1, dim.bottom() + 1) : sizeHint();
  resize(progetto);
  // The design size is both the minimum and the size that Massimizza goes back to.
  MinDimW = progetto;
  setMinimumSize(MinDimW);
  move(0, 0);
  // Kept apart because the window title later gets a suffix for the record's state; the access log
  // and the notes use this plain one.
  FStartCaption = windowTitle();
  // Remembered now, so the closing entry of the access log names the choice that opened this view
  // and not a later one.
  if (TFMDIMainBase* mw = MainWindowBase()) FUltimaScelta = mw->kUltimaScelta;
  TXAccessLogManager::Instance().LogAccess(altFormOpen, QString::fromLatin1(metaObject()->className()), FStartCaption,
                                           FUltimaScelta);
}

// Sets up the user's extension fields only when the main dataset is a TXTable that has such an
// area. The dictionary is initialised before the table is asked about it. A view that already has
// the area is left alone.
void TFDBChildBase::InitAreaUtente() {
  if (FXAreaUtente) return;
  auto* table = dynamic_cast<TXTable*>(dsMain_->DataSet());
  if (!table) return;
  table->InizializzaDizionario();
  if (!table->AreaUtente()) return;
  InstallaDatiEstensione();
  InitDatiEstensione(dsMain_.get(), table);
}

// The default answers tell InitProtezioni to look for the requested record itself, as nothing has
// placed the cursor yet.
void TFDBChildBase::ImpostaPosizionamento(bool& Posiziona, bool& Posizionato) {
  Posiziona = true;
  Posizionato = false;
}

// Applies formats and rights before the dataset is opened, then opens it and places the cursor as
// `Tipo` asks. The state handler runs last, so caption and main window match the opened dataset.
void TFDBChildBase::InitProtezioni(int lAccesso, int lProtezione, const QString& HTopic, int Tipo) {
  AfterConstruction();
  HTMLHelpTopic = HTopic;
  ImpostaHelpTopicAttivo(HTopic);
  vLivelloProt = lProtezione;
  ImpostaFormatiControlli(this, GetFormati(), lProtezione);
  TDataSet* ds = dsMain_->DataSet();
  if (ds) {
    if (auto* table = dynamic_cast<TXTable*>(ds)) {
      const TProtezioneTabella p = ProtezioneDaAccesso(lAccesso);
      if (p.CanDelete != table->CanDelete() || p.ReadOnly != table->ReadOnly()) {
        // The rights are changed on a closed table. The code below opens it again, except with
        // taNessuno and tag 99, where it stays closed.
        if (table->Active()) table->Close();
        table->SetCanDelete(p.CanDelete);
        table->SetReadOnly(p.ReadOnly);
      }
    }
    const auto tipo = static_cast<TTipoApertura>(Tipo);
    if (tipo != taNessuno) {
      // The bound controls are held still while the dataset opens and moves, so they do not follow
      // the intermediate records. The catch block makes the matching call too; without it a failed
      // opening would leave them frozen.
      ds->DisableControls();
      try {
        const bool chiede = ChiedePosizionamento(tipo, RecordCTRLK.Flag);
        bool posiziona = true, posizionato = false;
        if (chiede) ImpostaPosizionamento(posiziona, posizionato);
        if (!ds->Active()) ds->Open();
        bool trovato = false;
        if (chiede && posiziona) {
          QString campi;
          if (auto* table = dynamic_cast<TXTable*>(ds)) campi = table->IndexFieldNames();
          // Locate needs field names: the table's index fields, or the dataset's first field when
          // no index is set.
          if (campi.isEmpty() && ds->FieldCount() > 0) campi = ds->Field(0)->FieldName();
          IgnoraErrori([&] { trovato = ds->Locate(campi, RecordCTRLK.Id); });
        }
        // Makes at most one further move after the search; the default case leaves the cursor
        // where it already stands.
        switch (PosizioneApertura(tipo, chiede, posiziona, trovato, posizionato)) {
          case TPosizioneApertura::Primo: IgnoraErrori([&] { ds->First(); }); break;
          case TPosizioneApertura::Ultimo: IgnoraErrori([&] { ds->Last(); }); break;
          case TPosizioneApertura::Inserimento: IgnoraErrori([&] { ds->Insert(); }); break;
          default: break;
        }
      } catch (...) {
        ds->EnableControls();
        throw;
      }
      ds->EnableControls();
    } else if (DSMainTag != 99 && !ds->Active()) {
      // Without an opening type the dataset is opened with no positioning, and tag 99 leaves it as
      // it is.
      ds->Open();
    }
  }
  if (OnAfterInitProtezioni) OnAfterInitProtezioni();
  // The controls follow the dataset now that it is open.
  DSMainStateChange();
}

// ---- MDI ------------------------------------------------------------------------------

QMdiSubWindow* TFDBChildBase::FinestraMdi() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

void TFDBChildBase::Show() {
  AfterConstruction();
  TFMDIMainBase* mw = MainWindowBase();
  if (!mw) {
    // With no main window the view is a window of its own and must free itself when closed.
    setAttribute(Qt::WA_DeleteOnClose);
    show();
    ActivateMDI();
    return;
  }
  QMdiSubWindow* sub = mw->AggiungiFiglio(this);
  // The filter sees the subwindow's maximise command, which eventFilter replaces with Massimizza.
  sub->installEventFilter(this);
  sub->setMinimumSize(0, 0);
  // The difference between the two sizes is the frame. A 600 by 400 view in a 610 by 430 subwindow
  // adds 10 by 30, so the view itself gets its design size; expandedTo keeps the addition from
  // being negative.
  sub->resize(MinDimW + (sub->size() - size()).expandedTo(QSize(0, 0)));
  sub->adjustSize();
  sub->move(0, 0);
  // The user's position and columns, where the layouts are kept.
  if (TXFormGridsAndPosManager::Instance().Initialized())
    TXFormGridsAndPosManager::Instance().LoadWindowsPosAndGrids(this);
  // `sub` is only compared and not used, and the connection ends with this view, which is its
  // context object.
  connect(mw->MdiArea(), &QMdiArea::subWindowActivated, this, [this, sub](QMdiSubWindow* attiva) {
    if (attiva == sub && !IsClosed) ActivateMDI();
  });
  mw->MdiArea()->setActiveSubWindow(sub);
  // Called directly too, because subWindowActivated does not come when the subwindow is already
  // the active one.
  ActivateMDI();
  if (PrimoControllo) ImpostaFocusSicuro(PrimoControllo);
}

void TFDBChildBase::BringToFront() {
  if (QMdiSubWindow* sub = FinestraMdi()) {
    // Raising a minimised window does not restore it, so that comes first.
    if (sub->isMinimized()) sub->showNormal();
    if (sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
    sub->raise();
  } else {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
  }
}

void TFDBChildBase::Chiudi() {
  // Closing the subwindow closes the view inside it, so closeEvent asks its question on either
  // path.
  if (QMdiSubWindow* sub = FinestraMdi())
    sub->close();
  else
    close();
}

// Switches between filling the MDI area and the design size. The subwindow stays in its normal
// state; FMassimizzata alone tells which of the two applies. Going back restores MinDimW, not a
// size the user had set before.
void TFDBChildBase::Massimizza() {
  QMdiSubWindow* sub = FinestraMdi();
  if (!sub || !sub->mdiArea()) return;
  const QSize cornice = sub->size() - size();
  if (!FMassimizzata) {
    sub->setGeometry(QRect(QPoint(0, 0), sub->mdiArea()->viewport()->size()));
    FMassimizzata = true;
  } else {
    sub->resize(MinDimW + cornice);
    FMassimizzata = false;
  }
  // The window menu offers the other one of the two.
  if (QMenu* menu = sub->systemMenu())
    for (QAction* a : menu->actions()) {
      // The menu texts contain accelerator marks, as in "Ma&ximize", which must go before the
      // comparison.
      const QString text = a->text().remove(u'&');
      if (text == QLatin1String("Maximize")) a->setEnabled(!FMassimizzata);
      if (text == QLatin1String("Restore")) a->setEnabled(FMassimizzata);
    }
}

void TFDBChildBase::ActivateMDI() {
  if (IsClosed) return;
  QWidget* focused = QApplication::focusWidget();
  if (focused && isAncestorOf(focused)) {
    // The control's own flags (a combo's inner edit answers for the combo).
    bool notificato = false;
    // Climbs from the focused widget towards the view until a control that knows its commands
    // answers. The flag is set in advance and taken back when the widget is none of the three
    // kinds, which lets the loop go on.
    for (QWidget* w = focused; w && w != this && !notificato; w = w->parentWidget()) {
      notificato = true;
      if (auto* edit = dynamic_cast<TKDBEdit*>(w))
        edit->NotificaComandi();
      else if (auto* combo = dynamic_cast<TKDBLUCombo*>(w))
        combo->NotificaComandi();
      else if (auto* plain = dynamic_cast<TKCustomEdit*>(w))
        plain->NotificaComandi();
      else
        notificato = false;
    }
    // No control answered, so the search and maintenance commands left by an earlier focus are
    // switched off.
    if (!notificato) AbilitaRicercaManutenzione(false, false, false, false);
  }
  TFMDIMainBase* mw = MainWindowBase();
  // Another view active: the window follows that one (none active: this view, just opened).
  if (!mw || (mw->ActiveMDIChild() && mw->ActiveMDIChild() != this)) return;
  if (!FinestraMdi()) return;
  ImpostaHelpTopicAttivo(HTMLHelpTopic);
  const TFocusPrincipale f = FocusDaTag(DSMainTag);
  // The view's tag decides whether the main window gets the data source or null, and which groups
  // of commands it offers.
  mw->MDIGetFocus(f.ConDataSource ? dsMain_.get() : nullptr, f.Navigazione, f.Post, f.Scrittura);
  AggiornaNavigatoriFinestra(mw);
}

// ---- data events ------------------------------------------------------------------------

void TFDBChildBase::DSMainStateChange() {
  // FormClose cancels pending edits after setting IsClosed; the state changes this causes must not
  // reach the main window or move the focus.
  if (IsClosed) return;
  if (TFMDIMainBase* mw = MainWindowBase()) mw->ChildStateChange(dsMain_.get());
  if (OnXCambioStato) {
    // The handler can stop the rest by clearing the flag. An exception in it counts as permission
    // to go on.
    bool continua = true;
    try {
      OnXCambioStato(continua);
    } catch (...) {
      continua = true;
    }
    if (!continua) return;
  }
  TDataSet* ds = dsMain_->DataSet();
  const TDataSetState state = dsMain_->State();
  // When an edit begins the focus stays in the control where the user is; in the other states it
  // goes back to the first control.
  if (state != dsEdit && PrimoControllo && isVisible()) ImpostaFocusSicuro(PrimoControllo);
  if (!ds || dynamic_cast<TXMemTable*>(ds)) return;
  // The title is saved once, before a suffix is added, so suffixes do not pile up. From then on a
  // title set elsewhere is replaced at the next state change.
  if (!savedCaptionSet_) {
    SavedCaption = windowTitle();
    savedCaptionSet_ = true;
  }
  TStatoRecord stato = TStatoRecord::Altro;
  if (state == dsInsert) stato = TStatoRecord::Inserimento;
  if (state == dsEdit) stato = TStatoRecord::Modifica;
  // A record being edited may be one that was inserted earlier and is still marked so in the
  // client dataset; the caption suffix takes that into account.
  bool inserito = false;
  if (stato == TStatoRecord::Modifica)
    if (auto* cds = dynamic_cast<TXCustomClientDataSet*>(ds))
      IgnoraErrori([&] { inserito = cds->UpdateStatus() == usInserted; });
  setWindowTitle(SavedCaption + SuffissoCaption(stato, inserito));
}

void TFDBChildBase::DSMainDataChange() {
  if (IsClosed) return;
  QWidget* focused = QApplication::focusWidget();
  // On reaching another record the focused edit selects its text, so typing replaces it.
  if (dsMain_->State() == dsBrowse && focused && isAncestorOf(focused))
    if (auto* edit = qobject_cast<QLineEdit*>(focused)) edit->selectAll();
  if (TFMDIMainBase* mw = MainWindowBase()) mw->ChildStateChange(dsMain_.get());
  AggiornaNotaRecord();
}

// ---- notes ------------------------------------------------------------------------------------

void TFDBChildBase::AggiornaNotaRecord() {
  if (!XPostIN.Utilizza || IsClosed || !DatabasePostIN()) return;
  IgnoraErrori([this] {
    TDataSet* ds = DataSetPrincipale();
    if (!ds || !ds->Active()) return;
    // The field is searched for once, when the dataset is first found open. A dataset without
    // KPostIN switches the notes off for this view.
    if (!XPostIN.CampoCercato) {
      XPostIN.CampoCercato = true;
      if (TXField* f = ds->FindField(QStringLiteral("KPostIN"))) XPostIN.Campo = f->FieldName();
      XPostIN.Utilizza = !XPostIN.Campo.isEmpty();
      if (!XPostIN.Utilizza) return;
    }
    TXField* f = ds->FindField(XPostIN.Campo);
    // A null field counts as 0, no note. Moving from a record with note 12 to one without closes
    // 12 and stores 0; a following record with note 15 then opens 15. The same number again
    // changes nothing.
    const int k = f && !f->IsNull() ? f->AsInteger() : 0;
    if (k == XPostIN.KPostIN) return;
    if (XPostIN.KPostIN > 0) ChiudiPostIN(XPostIN.KPostIN);
    XPostIN.KPostIN = k;
    if (k > 0) ApriPostIN(this, k, true, true);
  });
}

namespace {
// Asked again at drag enter, at drag move and at the drop, because the record's state may change
// while the note is being dragged.
bool PrendeNota(TFDBChildBase* view, const QMimeData* dati) {
  if (!PostINTrascinato(dati) || !view->OnXUsaPostIN) return false;
  bool abilitato = false;
  QString titolo;
  view->OnXUsaPostIN(abilitato, titolo);
  return abilitato;
}
}  // namespace

void TFDBChildBase::dragEnterEvent(QDragEnterEvent* e) {
  if (PrendeNota(this, e->mimeData()))
    e->acceptProposedAction();
  else
    TXForm::dragEnterEvent(e);
}

void TFDBChildBase::dragMoveEvent(QDragMoveEvent* e) {
  if (PrendeNota(this, e->mimeData()))
    e->acceptProposedAction();
  else
    TXForm::dragMoveEvent(e);
}

void TFDBChildBase::dropEvent(QDropEvent* e) {
  if (!PrendeNota(this, e->mimeData())) {
    TXForm::dropEvent(e);
    return;
  }
  // Not null here: PrendeNota has just found the note in the same data.
  TfPINMain* nota = PostINTrascinato(e->mimeData());
  Guarda([&] { nota->CollegaRecord(this); });
  e->acceptProposedAction();
}

void TFDBChildBase::XFormXUsaPostIN(bool& Abilitato, QString& Titolo) {
  // Refused unless the checks below all pass: an open, writable table in browse state, on a record
  // whose KPostIN is null or not above 0. A record that has a note is thus not given a second one
  // by dragging.
  Abilitato = false;
  IgnoraErrori([&] {
    auto* table = dynamic_cast<TXTable*>(DataSetPrincipale());
    if (!XPostIN.Utilizza || !table || !table->Active() || !table->CanModify() || table->State() != dsBrowse ||
        table->IsEmpty())
      return;
    TXField* f = table->FindField(QStringLiteral("KPostIN"));
    if (!f || (!f->IsNull() && f->AsInteger() > 0)) return;
    Abilitato = true;
    // The title from creation is preferred, because the current one may carry the state suffix.
    Titolo = FStartCaption.isEmpty() ? windowTitle() : FStartCaption;
  });
}

void TFDBChildBase::XFormXCollegaPostIN(int KPostIN, bool& Associato) {
  // Becomes true only at the very end, so an early return tells the caller that nothing was
  // linked.
  Associato = false;
  auto* table = dynamic_cast<TXTable*>(DataSetPrincipale());
  if (!table || !table->SQLConnection() || table->State() != dsBrowse) return;
  // The record by the fields of its table's first key.
  const auto def = GetTabellaDef(*table->SQLConnection(), table->TableName(), QStringLiteral(".deft"));
  if (!def || def->Chiavi().isEmpty()) return;
  // The first part of the key text is dropped and the others are field names: "A;B;C" gives B and
  // C.
  QStringList fields = def->Chiavi().first().split(QLatin1Char(';'));
  fields.removeFirst();
  std::vector<std::pair<QString, QVariant>> key;
  for (const QString& name : fields) {
    TXField* f = table->FindField(name.trimmed());
    // A key field missing from the dataset stops the work before anything is written; a shorter
    // key could match other records.
    if (!f) return;
    key.emplace_back(name.trimmed(), f->AsVariant());
  }
  TPostINStore::AggiornaKPostIN(*table->SQLConnection(), table->TableName(), key, QStringLiteral("KPostIN"), KPostIN);
  // The number was written straight to the database, so the open table has to read the record
  // again to show it.
  IgnoraErrori([table] { table->Refresh(); });
  // For an unlinked note -1 is stored. It differs from the 0 of a record without a note, so the
  // next check does not stop at "same note" and stores 0.
  XPostIN.KPostIN = KPostIN > 0 ? KPostIN : -1;
  Associato = true;
}

// ---- keys ---------------------------------------------------------------------------------

void TFDBChildBase::Watch(QObject* object) {
  if (!object->isWidgetType()) return;
  // A dialog or pop-up opened under a control is a window of its own: its
  // keys are its own (Esc there closes it, not this window).
  if (object != this && static_cast<QWidget*>(object)->isWindow()) return;
  if (object != this) {
    // A control can be reached more than once; removing the filter first keeps a single
    // registration.
    object->removeEventFilter(this);
    object->installEventFilter(this);
  }
  // Goes down the whole tree. The view itself gets no filter, since its own event() and
  // keyPressEvent() do that work.
  for (QObject* child : object->children()) Watch(child);
}

namespace {
bool TastoHelp(QEvent* e) {
  if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress) return false;
  auto* k = static_cast<QKeyEvent*>(e);
  // The keypad flag is ignored, but F1 with Shift, Ctrl or Alt is not taken as help.
  return k->key() == Qt::Key_F1 && (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}
}  // namespace

bool TFDBChildBase::event(QEvent* e) {
  // Reports direct children only; those added deeper down arrive through eventFilter on their
  // watched parent.
  if (e->type() == QEvent::ChildAdded && created_) Watch(static_cast<QChildEvent*>(e)->child());
  // F1 belongs to the focused field and then to the view, not to the main
  // window's own F1 command.
  if (e->type() == QEvent::ShortcutOverride && TastoHelp(e)) {
    // Accepting the override makes Qt deliver F1 as an ordinary key press instead of running a
    // shortcut bound to it.
    e->accept();
    return true;
  }
  return TXForm::event(e);
}

void TFDBChildBase::keyPressEvent(QKeyEvent* e) {
  if (TastoHelp(e)) {
    // The key gets here when the focused control has not used it. Without a topic it goes on to
    // the base class.
    if (HelpDisponibile() && !HTMLHelpTopic.isEmpty()) {
      e->accept();
      Guarda([this] { MostraHelp(HTMLHelpTopic); });
      return;
    }
  }
  TXForm::keyPressEvent(e);
}

bool TFDBChildBase::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FinestraMdi()) {
    // The maximise command toggles the view's own fill of the area.
    if (e->type() == QEvent::WindowStateChange && !togglingState_) {
      auto* sub = FinestraMdi();
      if (sub->windowState() & Qt::WindowMaximized) {
        // showNormal raises another state change, which this flag keeps from starting a second
        // toggle. The work waits for the event loop because the subwindow is still changing state.
        togglingState_ = true;
        QTimer::singleShot(0, this, [this] {
          if (QMdiSubWindow* s = FinestraMdi()) s->showNormal();
          Massimizza();
          togglingState_ = false;
        });
      }
    }
    // The subwindow's events are only observed, never consumed.
    return false;
  }
  if (e->type() == QEvent::ChildAdded) {
    Watch(static_cast<QChildEvent*>(e)->child());
    return false;
  }
  if (e->type() == QEvent::ShortcutOverride && TastoHelp(e)) {
    auto* focused = qobject_cast<QWidget*>(watched);
    if (focused && focused == QApplication::focusWidget() && focused->window() == window()) {
      e->accept();
      return true;
    }
    return false;
  }
  if (e->type() != QEvent::KeyPress) return false;
  auto* sender = qobject_cast<QWidget*>(watched);
  // A key press that a control ignores travels up through its parents, which have this filter too.
  // Only the widget with the focus counts, so one key is not handled twice.
  if (!sender || sender != QApplication::focusWidget() || sender->window() != window()) return false;
  auto* key = static_cast<QKeyEvent*>(e);
  try {
    return ChildKey(sender, key->key(), key->modifiers());
  } catch (const std::exception& ex) {
    Mostra(ex);
    return true;
  }
}

// TastoVista chooses the action from the key, the kind of control, its container and the Enter
// option; this method carries it out. True means the key is used up, false lets the control handle
// it as usual.
bool TFDBChildBase::ChildKey(QWidget* focused, int key, Qt::KeyboardModifiers mods) {
  TContenitore tipo = TContenitore::Form;
  QWidget* contenitore = Contenitore(focused, this, tipo);
  const bool tastoEnter = IDatiINI() && IDatiINI()->TastoEnter;
  const TDecisioneTasto d = TastoVista(key, mods, TipoControllo(focused), tipo, tastoEnter);
  if (d.altroTasto && OnChildKeyPress) {
    // The view's own handler sees the key before the chosen action, and clearing the flag consumes
    // it.
    bool continua = true;
    OnChildKeyPress(key, mods, continua);
    if (!continua) return true;
  }
  switch (d.azione) {
    case TAzioneTasto::Predefinita: return false;
    case TAzioneTasto::TabAvanti:
    case TAzioneTasto::TabIndietro:
      if (d.ancheCarattere) {
        // The control takes the Enter too (a combo closes its list, an editor writes).
        QKeyEvent enter(QEvent::KeyPress, key, Qt::NoModifier);
        // Without removing the filter the Enter sent here would come back through eventFilter into
        // this method, again and again.
        focused->removeEventFilter(this);
        QCoreApplication::sendEvent(focused, &enter);
        focused->installEventFilter(this);
      }
      PostaTab(focused, d.azione == TAzioneTasto::TabAvanti);
      return true;
    case TAzioneTasto::ControlloSuccessivo: MuoviControllo(true); return true;
    case TAzioneTasto::ControlloPrecedente: MuoviControllo(false); return true;
    // The cast is valid because this action is meant for a focus inside a panel, the kind
    // Contenitore reported in `tipo`.
    case TAzioneTasto::PannelloAvanti: static_cast<TKDBPanel*>(contenitore)->DoKey(pkNextTab); return true;
    case TAzioneTasto::PannelloIndietro: static_cast<TKDBPanel*>(contenitore)->DoKey(pkPriorTab); return true;
    case TAzioneTasto::PaginaAvanti: static_cast<TKPageControl*>(contenitore)->SelectNext(true); return true;
    case TAzioneTasto::PaginaIndietro: static_cast<TKPageControl*>(contenitore)->SelectNext(false); return true;
    case TAzioneTasto::Esc:
      if (!dsMain_->DataSet()) return false;
      Esc();
      return true;
    case TAzioneTasto::Comando:
      // Where record commands are not admitted, or there is no dataset, the key stays with the
      // control. ComandoRecord relies on this test and uses the dataset unchecked.
      if (!ComandiRecordAmmessi(DSMainTag) || !dsMain_->DataSet()) return false;
      ComandoRecord(d.comando);
      return true;
  }
  return false;
}

// Posted and not sent, so the current key is finished before the focus moves. Qt reports Shift+Tab
// as Key_Backtab with Shift, which is copied here, and the event queue owns the new event.
void TFDBChildBase::PostaTab(QWidget* focused, bool avanti) {
  QCoreApplication::postEvent(focused, new QKeyEvent(QEvent::KeyPress, avanti ? Qt::Key_Tab : Qt::Key_Backtab,
                                                     avanti ? Qt::NoModifier : Qt::ShiftModifier));
}

QList<QWidget*> TFDBChildBase::OrdineTab() const {
  QList<QWidget*> list;
  const QWidget* self = this;
  // The focus chain is a ring through the whole window, so it may pass widgets outside the view;
  // the walk ends on coming back to the view.
  for (QWidget* w = self->nextInFocusChain(); w && w != self; w = w->nextInFocusChain())
    if (isAncestorOf(w) && FermataTab(w) && PuoRicevereFocus(w) && !list.contains(w)) list << w;
  return list;
}

void TFDBChildBase::MuoviControllo(bool avanti) { focusNextPrevChild(avanti); }

bool TFDBChildBase::focusNextPrevChild(bool next) {
  // The view's own tab order, round within the view (never out to the main window).
  const QList<QWidget*> list = OrdineTab();
  if (list.isEmpty()) return false;
  QWidget* current = QApplication::focusWidget();
  int from = -1;
  // The focus may be in an inner part of a control, such as a combo's edit, which is not in the
  // list; its nearest listed ancestor is taken instead.
  for (QWidget* w = current; w && from < 0; w = w->parentWidget()) {
    from = int(list.indexOf(w));
    if (w == this) break;
  }
  const int n = int(list.size());
  // Adding n before the remainder keeps it from going negative. With four controls, forward from 3
  // gives 8 % 4 = 0 and back from 0 gives 3 % 4 = 3. An unlisted focus starts at the first
  // control, or at the last when going back.
  const int to = from < 0 ? (next ? 0 : n - 1) : (from + (next ? 1 : -1) + n) % n;
  list[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void TFDBChildBase::Esc() {
  TDataSet* ds = dsMain_->DataSet();
  // While a record is being edited Esc only cancels the edit, and a further Esc closes the view.
  // An in-memory table is not cancelled, so there the first Esc closes.
  if (Editing(ds) && !dynamic_cast<TXMemTable*>(ds)) {
    ds->Cancel();
    if (PrimoControllo) ImpostaFocusSicuro(PrimoControllo);
    return;
  }
  // Closed once the key has been handled (the view goes with its controls).
  QTimer::singleShot(0, this, [this] { Chiudi(); });
}

// Command 2 edits, 3 inserts, 4 deletes and 10 saves. The first three act only in browse state and
// saving only while editing; in the wrong state a command does nothing.
void TFDBChildBase::ComandoRecord(int comando) {
  TDataSet* ds = dsMain_->DataSet();
  const bool browse = ds->State() == dsBrowse;
  switch (comando) {
    case 2:
      if (browse) IgnoraErrori([&] { ds->Edit(); });
      break;
    case 3:
      if (browse) IgnoraErrori([&] { ds->Insert(); });
      break;
    case 4: {
      auto* table = dynamic_cast<TXTable*>(ds);
      // A dataset that is not a TXTable has no delete right of its own to ask, so only CanModify
      // counts for it.
      if (browse && ds->CanModify() && !ds->IsEmpty() && (!table || table->CanDelete()) &&
          MostraMessaggio(QStringLiteral("Eliminare il record corrente?"), mtConfirmation, {mbYes, mbNo}, 1) == mrYes)
        ds->Delete();
      break;
    }
    case 10:
      // Not wrapped like Edit and Insert: a failed save goes up to eventFilter, which shows its
      // message.
      if (Editing(ds)) ds->Post();
      break;
    default: break;
  }
}

// ---- close --------------------------------------------------------------------------------

void TFDBChildBase::closeEvent(QCloseEvent* e) {
  // The question is asked only while the view is open; once FormClose has run, a further close
  // event is accepted straight away.
  if (!IsClosed && !CloseQuery()) {
    e->ignore();
    return;
  }
  if (!IsClosed) FormClose();
  e->accept();
}

void TFDBChildBase::FormClose() {
  if (IsClosed) return;
  if (TXFormGridsAndPosManager::Instance().Initialized())
    TXFormGridsAndPosManager::Instance().SaveWindowsPosAndGrids(this);
  // Set after the layout is saved and before the edits are cancelled, so the events of those
  // cancels are ignored.
  IsClosed = true;
  std::vector<TDataSource*> sources{dsMain_.get()};
  sources.insert(sources.end(), AltriDataSource.begin(), AltriDataSource.end());
  for (TDataSource* s : sources) {
    TDataSet* ds = s ? s->DataSet() : nullptr;
    // Pending changes are dropped here, not saved. In-memory tables are left alone.
    if (Editing(ds) && !dynamic_cast<TXMemTable*>(ds)) IgnoraErrori([&] { ds->Cancel(); });
  }
  if (TFMDIMainBase* mw = MainWindowBase()) mw->MDIChildClose();
  if (XPostIN.KPostIN > 0) IgnoraErrori([this] { ChiudiPostIN(XPostIN.KPostIN); });
  TXAccessLogManager::Instance().LogAccess(altFormClose, QString::fromLatin1(metaObject()->className()), FStartCaption,
                                           FUltimaScelta);
  // Cleared here as well as in the destructor, because the object can outlive its closing and the
  // reference must not lead to a closed view.
  if (RiferimentoGlobale && *RiferimentoGlobale == static_cast<TFormScelta*>(this)) *RiferimentoGlobale = nullptr;
}

void TFDBChildBase::showEvent(QShowEvent* e) {
  TXForm::showEvent(e);
  ActivateMDI();
}

// ---- pictures, print, grid export -----------------------------------------------------------

QString TFDBChildBase::SalvaImmagine(bool interno) {
  const QString cartella = CartellaImmaginiFinestre();
  if (!QDir().mkpath(cartella)) return QString();
  QWidget* finestra = this;
  // Takes the subwindow with its frame, unless the inner picture is asked for or the view stands
  // alone.
  if (!interno && FinestraMdi()) finestra = FinestraMdi();
  const QString file = FileImmagineFinestra(cartella, QString::fromLatin1(metaObject()->className()));
  // An empty result tells the caller that the picture was not written.
  return finestra->grab().save(file, "PNG") ? file : QString();
}

void TFDBChildBase::StampaLaFinestra() {
  QPrinter printer;
  if (!DialogoStampa() || !DialogoStampa()(printer, this)) return;
  const QPixmap picture = grab();
  QPainter painter(&printer);
  const QRect page = painter.viewport();
  // Fits the picture to the page and keeps its proportions: 800 by 400 on a page of 2000 by 3000
  // becomes 2000 by 1000, at the top left. The painter's window is the picture's own rectangle, so
  // it can be drawn unscaled at 0,0.
  const QSize size = picture.size().scaled(page.size(), Qt::KeepAspectRatio);
  painter.setViewport(page.x(), page.y(), size.width(), size.height());
  painter.setWindow(picture.rect());
  painter.drawPixmap(0, 0, picture);
}

void TFDBChildBase::EsportaGriglia(bool excel) {
  TKDBGriglia* grid = nullptr;
  // Looks for the grid outwards from the focused widget, because the focus may be in a cell's
  // editor. With no grid around it nothing is exported.
  for (QWidget* w = QApplication::focusWidget(); w && !grid && w != this; w = w->parentWidget())
    grid = dynamic_cast<TKDBGriglia*>(w);
  if (!grid) return;
  TFMDIMainBase* mw = MainWindowBase();
  if (mw) mw->InizializzaProgressBar(100, QStringLiteral("Esportazione dati in corso"));
  QProgressBar* pb = mw ? mw->ProgressBar : nullptr;
  try {
    if (excel)
      grid->CopiaInExcel(true, pb);
    else
      grid->CopiaInAppunti(true, pb);
  } catch (...) {
    // The progress bar has to go on this path too, or it would stay in the main window after a
    // failed export.
    if (mw) mw->ChiudiProgressBar();
    throw;
  }
  if (mw) mw->ChiudiProgressBar();
}

// For steps started by Qt events: an error is shown here instead of leaving the event handler.
void TFDBChildBase::Guarda(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::exception& e) {
    Mostra(e);
  }
}

// ---- opening from a menu choice ----------------------------------------------------------------

bool ApriVistaScelta(const QString& nomeClasse, const std::function<TFDBChildBase*()>& crea, TFormScelta*& riferimento,
                     int modo) {
  // One adapter serves all the views. Its pointer is renewed at each opening, and the registration
  // is withdrawn at the first opening that finds no main window.
  static FinestraSceltaMenu finestra;
  static bool registrata = false;
  if (TFMDIMainBase* mw = MainWindowBase()) {
    finestra.w = mw;
    SetMenuSceltaWindow(&finestra);
    registrata = true;
  } else if (registrata) {
    // The window it named has gone.
    SetMenuSceltaWindow(nullptr);
    registrata = false;
  }
  // The view keeps this address and clears the variable when it closes or is destroyed, so the
  // variable must outlive the view.
  TFormScelta** ref = &riferimento;
  const TFormSceltaClass classe{nomeClasse, [crea, ref]() -> TFormScelta* {
                                  TFDBChildBase* v = crea();
                                  v->RiferimentoGlobale = ref;
                                  return v;
                                }};
  return ApriFormScelta(classe, riferimento, modo);
}

TDataSet* TFDBChildBase::DataSetPrincipale() const { return dsMain_ ? dsMain_->DataSet() : nullptr; }
