/*
 * Edits the options of one configuration section at a time, stored as name=value lines in the
 * Configurazioni table. CaricaModuli fills the tree and a parallel list of descriptor names;
 * selecting a node runs CaricaSezione, which opens the descriptor as a memory table, builds
 * controls on its fields and has CaricaValori fill them. CaricaValori also keeps a snapshot,
 * Elenco_OldValori, against which edits are measured. Leaving a section by mouse, navigation key
 * or closing passes through PuoLasciareSezione, which may save. InizializzazioneCampi silences
 * change handlers during loads, and CambiaNodo refuses a change of node meanwhile.
 */
#include "agents/views/XzqvAgentiViewConfigurazioni.h"

#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "framework/config/ConfigOptionControls.h"
#include "framework/config/ConfigOptionReader.h"
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KTastiFunzione.h"
#include "framework/controls/kCtrls.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XQuery.h"
#include "framework/help/kHtmlHelp.h"
#include "framework/shell/ClassRegistry.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/MdiMainBase.h"
#include "framework/shell/XFolders.h"
#include "framework/shell/XIniText.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

const QString kMsgSalva = QStringLiteral("Salvare le modifiche alla configurazione del modulo?");
const QString kMsgModificata =
    QStringLiteral("La configurazione del modulo è stata modificata. Si desidera salvare le modifiche?");

// The value as the option row keeps it: a text option's empty value is one blank.
QString ValoreInRiga(const TXField* f) {
  // Both the snapshot and the current value pass through this function, so an empty text and a
  // single blank compare as equal and do not look like an edit.
  const QString v = f->AsString();
  if (v.isEmpty() && (f->DataType() == ftString || f->DataType() == ftWideString)) return QStringLiteral(" ");
  return v;
}

// GetAttributoCampo needs a variable for the column, but just its non-zero result matters here.
bool IsPassword(TXMemTable* t, const QString& campo) {
  int colonna = -1;
  return t->GetAttributoCampo(campo, acPassword, colonna) != 0;
}

}  // namespace

// The question comes before the base class handles the press, because currentItemChanged fires
// when the selection has already moved and could no longer refuse it. A press on the current node
// or on empty space asks nothing, and an unset PuoCambiare lets the press through.
void TConfigSectionTree::mousePressEvent(QMouseEvent* e) {
  QTreeWidgetItem* item = itemAt(e->position().toPoint());
  if (item && item != currentItem() && PuoCambiare && !PuoCambiare()) return;
  QTreeWidget::mousePressEvent(e);
}

// These keys move the current node, so they need the same consent as a click; returning without
// the base call leaves the selection where it is.
void TConfigSectionTree::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      if (PuoCambiare && !PuoCambiare()) return;
      break;
    default: break;
  }
  QTreeWidget::keyPressEvent(e);
}

TfXzqvAgentiViewConfigurazioni::TfXzqvAgentiViewConfigurazioni(QWidget* owner) : TfdlgBase(owner) {
  setObjectName(QStringLiteral("fXzqvAgentiViewConfigurazioni"));
  setWindowTitle(QStringLiteral("Configurazione applicazione"));
  btOk->hide();
  btAnnulla->hide();
  auto* splitter = new QSplitter(Contenuto);
  auto* left = new QWidget(splitter);
  left->setFixedWidth(217);
  auto* lv = new QVBoxLayout(left);
  lv->setContentsMargins(0, 0, 0, 0);
  auto* cArea = new QWidget(left);
  auto* ah = new QHBoxLayout(cArea);
  ah->setContentsMargins(0, 0, 0, 0);
  lblArea = new TKLabel(QStringLiteral(" Area:"), cArea);
  cbArea = new QComboBox(cArea);
  cbArea->setMaxVisibleItems(15);
  ah->addWidget(lblArea);
  ah->addWidget(cbArea, 1);
  cArea->hide();  // areas exist in the order file; the tree shows them all
  lv->addWidget(cArea);
  lv->addWidget(new QLabel(QStringLiteral(" Moduli:"), left));
  TVModuli = new TConfigSectionTree(left);
  TVModuli->setObjectName(QStringLiteral("TVModuli"));
  TVModuli->setHeaderHidden(true);
  TVModuli->setRootIsDecorated(false);
  TVModuli->setIndentation(21);
  TVModuli->setIconSize(QSize(18, 18));
  lv->addWidget(TVModuli, 1);
  auto* right = new QWidget(splitter);
  auto* rv = new QVBoxLayout(right);
  rv->setContentsMargins(0, 0, 0, 0);
  lblOpzioni = new QLabel(QStringLiteral(" Parametri"), right);
  ScrollBox = new QScrollArea(right);
  ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox->setContentsMargins(5, 5, 5, 5);
  rv->addWidget(lblOpzioni);
  rv->addWidget(ScrollBox, 1);
  auto* layout = new QHBoxLayout(Contenuto);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter);

  mnuF10 = new QAction(QStringLiteral("F10"), this);
  mnuF10->setShortcut(SequenzaComando(10));
  mnuF10->setShortcutContext(Qt::WindowShortcut);
  addAction(mnuF10);
  connect(mnuF10, &QAction::triggered, this, [this] { SalvaF10(); });
  // The right click's menu: the two keys the dialog answers, as its buttons are hidden.
  mnuEsc = new QAction(QStringLiteral("Esc"), this);
  mnuEsc->setShortcut(Qt::Key_Escape);  // shown only: Esc reaches the dialog as a key
  connect(mnuEsc, &QAction::triggered, this, [this] { reject(); });
  pmEsc = new QMenu(this);
  pmEsc->setObjectName(QStringLiteral("pmEsc"));
  pmEsc->addAction(mnuEsc);
  pmEsc->addAction(mnuF10);
  mnuF1 = new QAction(QStringLiteral("F1"), this);
  mnuF1->setShortcut(Qt::Key_F1);
  mnuF1->setShortcutContext(Qt::WindowShortcut);
  addAction(mnuF1);
  connect(mnuF1, &QAction::triggered, this, [] { MostraHelpConfigurazione(); });

  // The two flags are tested first so that no save question appears while a section is half built;
  // PuoLasciareSezione would then compare fields with a snapshot that does not belong to them.
  TVModuli->PuoCambiare = [this] { return !InizializzazioneCampi && CambiaNodo && PuoLasciareSezione(); };
  connect(TVModuli, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
    if (!InizializzazioneCampi && item) CaricaSezione(TVModuli->indexOfTopLevelItem(item));
  });
  connect(cbArea, &QComboBox::currentIndexChanged, this, [this](int) { CaricaModuli(); });

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize s = screen->availableGeometry().size();
    resize(s.width() - 40, s.height() - 40);
  }
  // With no database CaricaModuli returns at once and the tree stays empty.
  database_ = DMIBase ? DMIBase->KDBBase() : nullptr;
}

// The controls work on the data source and the table, and the data source on the table, so they
// are released in that order while the table is still alive.
TfXzqvAgentiViewConfigurazioni::~TfXzqvAgentiViewConfigurazioni() {
  campi_.reset();
  dsTabella_.reset();
}

void TfXzqvAgentiViewConfigurazioni::CaricaAree() {
  ordine_ = std::make_unique<XIniText>();
  if (database_) {
    const DictionaryFolders folders = DictionaryFoldersOf(*database_);
    // The custom folder is tried first and the first file that loads ends the search, so a custom
    // order file hides the standard one, while a missing or unreadable one falls back to it.
    for (const QString& folder : {folders.custom, folders.standard}) {
      if (folder.isEmpty()) continue;
      const QString path = FindFileNoCase(folder + QStringLiteral("/CFGOrdConfig.ini"));
      if (!path.isEmpty() && ordine_->LoadFromFile(path)) break;
    }
  }
  QStringList aree;
  Ordinamento = configeditor::OrderLines(*ordine_, &aree);
  // Filling the combo fires currentIndexChanged, which would start CaricaModuli; the flag makes
  // that call return. The former value is put back, not a plain false, so a caller that had
  // already raised the flag keeps it raised.
  const bool was = InizializzazioneCampi;
  InizializzazioneCampi = true;
  cbArea->clear();
  cbArea->addItem(configeditor::kAllAreas);
  cbArea->addItems(aree);
  cbArea->setCurrentIndex(0);
  InizializzazioneCampi = was;
}

void TfXzqvAgentiViewConfigurazioni::CaricaModuli() {
  if (InizializzazioneCampi || !database_) return;
  InizializzazioneCampi = true;
  CambiaNodo = false;
  // Whatever fails in here, both flags must be reset before the exception goes on, or the dialog
  // would go on refusing node changes and ignoring edits.
  try {
    if (campi_) campi_->PulisciCampi();
    TVModuli->clear();
    lbModulo.clear();
    QStringList nomi;
    GetMemFileNames(*database_, nomi, QStringLiteral("CFG_SF*_P"));
    nomi.removeDuplicates();
    std::vector<std::pair<QString, QString>> descrittori;
    // Each descriptor is opened briefly to take the label of its first field as the section's
    // title; one without fields is titled with its table name.
    for (const QString& nome : nomi) {
      TXMemTable t;
      t.SetDatabase(database_);
      t.SetTableName(nome);
      t.Open();
      descrittori.emplace_back(nome, t.FieldCount() > 0 ? t.Fields()[0]->DisplayLabel() : nome);
    }
    if (!ordine_) ordine_ = std::make_unique<XIniText>();
    // Index 0 is the entry for all areas, and a combo with no selection (-1) is treated the same
    // way.
    const QString area = cbArea->currentIndex() > 0 ? cbArea->currentText() : configeditor::kAllAreas;
    for (const auto& e : configeditor::SectionList(descrittori, *ordine_, area)) {
      // The node and its descriptor are added together, so a node's position in the tree is also
      // its index in lbModulo. CaricaSezione relies on this, and sorting the tree alone would open
      // the wrong section.
      TVModuli->addTopLevelItem(new QTreeWidgetItem(QStringList{e.title}));
      lbModulo << e.descriptor;
    }
  } catch (...) {
    InizializzazioneCampi = false;
    CambiaNodo = true;
    throw;
  }
  InizializzazioneCampi = false;
  CambiaNodo = true;
  // Done after the flags are reset, because this selection is what loads the first section through
  // currentItemChanged.
  if (TVModuli->topLevelItemCount() > 0) TVModuli->setCurrentItem(TVModuli->topLevelItem(0));
}

void TfXzqvAgentiViewConfigurazioni::CaricaSezione(int indice) {
  if (indice < 0 || indice >= lbModulo.size()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  lblOpzioni->setText(QStringLiteral(" ") + TVModuli->topLevelItem(indice)->text(0));
  InizializzazioneCampi = true;
  CambiaNodo = false;
  try {
    // The old controls go first, then the data source, and the table is replaced last, so nothing
    // is left pointing at a destroyed table.
    if (campi_) campi_->PulisciCampi();
    campi_.reset();
    dsTabella_.reset();
    tabella_ = std::make_unique<TXMemTable>();
    tabella_->SetDatabase(database_);
    descrittore_ = lbModulo[indice];
    tabella_->SetTableName(descrittore_);
    tabella_->Open();
    dsTabella_ = std::make_unique<TDataSource>(tabella_.get());
    // The visibility flags must be in place before the controls are created, since this array is
    // handed to their constructor.
    std::copy(vvCampiVisibili.begin(), vvCampiVisibili.end(), campiVisibili_);
    campi_ = std::make_unique<TConfigOptionControls>(ScrollBox, tabella_.get(), dsTabella_.get(), campiVisibili_,
                                                     database_, [this] { OnCampiChange(); });
    campi_->FocusOnClear = TVModuli;
    const bool ci = campi_->CreaCampi();
    ScrollBox->setVisible(ci);
    lblOpzioni->setVisible(ci);
    // Lowered before the values are loaded because CaricaValori returns at once while the flag is
    // up; it raises the flag again for its own work.
    InizializzazioneCampi = false;
    if (ci) {
      CaricaValori();
      ImpostaFormatiControlli(ScrollBox->widget(), nullptr, 0);  // the program's number formats
    }
    // The options take no wheel of their own: it scrolls the box (eventFilter).
    for (QWidget* w : ScrollBox->findChildren<QWidget*>()) w->installEventFilter(this);
    // A handler already set on a field is kept, and just the fields without one get the change
    // notice.
    for (TXField* f : tabella_->Fields())
      if (!f->OnChange) f->OnChange = [this](TXField*) { OnCampiChange(); };
    modificato_ = false;
    // Remembers that the controls were laid out while the dialog was hidden, so that showEvent can
    // build them again at their real width.
    costruitaNascosta_ = !isVisible();
    cbArea->setEnabled(true);
    lblArea->setStyleSheet(QString());
  } catch (...) {
    InizializzazioneCampi = false;
    CambiaNodo = true;
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
  // Clicks queued during the load are delivered here while CambiaNodo is still false, so the tree
  // refuses them instead of starting a second load inside this one.
  QApplication::processEvents();
  CambiaNodo = true;
}

// Choosing another area reloads the tree without asking about unsaved values, so the combo is
// locked from the first edit until a save or a fresh load of a section.
void TfXzqvAgentiViewConfigurazioni::OnCampiChange() {
  if (InizializzazioneCampi) return;
  modificato_ = true;
  lblArea->setStyleSheet(QStringLiteral("color: #808080"));
  cbArea->setEnabled(false);
}

// Fills the fields from the stored option lines and records what each field then holds. A value
// goes in by stages: the stored text, for an empty number the descriptor's default, and, if
// nothing was accepted, a blank for text, an empty memo or zero for numbers and dates.
void TfXzqvAgentiViewConfigurazioni::CaricaValori() {
  if (InizializzazioneCampi || !tabella_) return;
  const QStringList righe = SplitOptionLines(
      database_
          ->ScalarValue(QStringLiteral("SELECT Opzioni FROM Configurazioni WHERE Modulo = :m AND NumConfig = :n"),
                        {{QStringLiteral("m"), configeditor::ModuleOf(descrittore_)},
                         {QStringLiteral("n"), configeditor::NumberOf(descrittore_)}})
          .toString());
  const bool was = InizializzazioneCampi;
  InizializzazioneCampi = true;  // loading is no change
  Elenco_OldValori.clear();
  const auto& fields = tabella_->Fields();
  // Field 0 is skipped because its label carries the section's title; the options start at 1, here
  // and in ValoriCorrenti.
  for (size_t i = 1; i < fields.size(); ++i) {
    TXField* f = fields[i];
    const QString nome = f->FieldName();
    const bool password = IsPassword(tabella_.get(), nome);
    QString valore = configeditor::LoadedValue(::OptionValue(righe, nome), password);
    // A number the row does not hold (or holds empty) shows its descriptor's
    // default, as the programs that read the option take it.
    if (valore.trimmed().isEmpty() && !password && (XIsIntegerType(f->DataType()) || XIsFloatType(f->DataType())))
      valore = tabella_->GetDefaultCampo(nome).trimmed();
    bool fatto = false;
    if (!valore.isEmpty()) {
      try {
        f->SetAsString(valore);
        fatto = true;
      } catch (...) {
        // A value the field refuses shows as the field's blank below.
      }
    }
    if (!fatto) {
      try {
        const TFieldType t = f->DataType();
        if (t == ftString || t == ftWideString)
          f->SetAsString(QStringLiteral(" "));
        else if (t == ftMemo || t == ftWideMemo)
          f->SetAsString(QString());
        else if (XIsIntegerType(t) || XIsFloatType(t) || t == ftDateTime || t == ftTimeStamp)
          f->SetAsFloat(0);
      } catch (...) {
        // Left as the field is: the editor shows it empty.
      }
    }
    // The snapshot is read back from the field, after any default or blank was applied, so opening
    // a section is not itself an edit. For example, a number missing from the row with default 2
    // shows 2 and is recorded as 2, and Modificato stays false.
    Elenco_OldValori << nome + QLatin1Char('=') + ValoreInRiga(f);
  }
  InizializzazioneCampi = was;
}

// Letter case is ignored here, whereas Modificato compares exactly: going from abc to ABC is no
// change for this method but is one for that.
bool TfXzqvAgentiViewConfigurazioni::CampoModificato(const QString& campo) const {
  if (!tabella_) return false;
  TXField* f = tabella_->FieldByName(campo);
  return f && ValoreInRiga(f).compare(::OptionValue(Elenco_OldValori, campo), Qt::CaseInsensitive) != 0;
}

// Pairs each option's snapshot value with its present one, for both the change test and the save.
// The table must be open; the callers check tabella_ first.
std::vector<configeditor::EditedOption> TfXzqvAgentiViewConfigurazioni::ValoriCorrenti() const {
  std::vector<configeditor::EditedOption> out;
  const auto& fields = tabella_->Fields();
  for (size_t i = 1; i < fields.size(); ++i) {
    const QString nome = fields[i]->FieldName();
    out.push_back(
        {nome, ::OptionValue(Elenco_OldValori, nome), ValoreInRiga(fields[i]), IsPassword(tabella_.get(), nome)});
  }
  return out;
}

// Compares the values themselves instead of trusting a flag, so an option that was changed and
// then put back does not count as modified.
bool TfXzqvAgentiViewConfigurazioni::Modificato() const {
  if (!tabella_) return false;
  for (const auto& o : ValoriCorrenti())
    if (o.oldValue != o.newValue) return true;
  return false;
}

// Just section SFVB number 01 has a rule to check; the others pass at once. True means the section
// may be saved, and a refusal has already been shown to the user.
bool TfXzqvAgentiViewConfigurazioni::ControllaDati() {
  if (!tabella_ || configeditor::ModuleOf(descrittore_) != QLatin1String("SFVB") ||
      configeditor::NumberOf(descrittore_) != QLatin1String("01"))
    return true;
  TXField* f = tabella_->FieldByName(QStringLiteral("NumDecimaliQta"));
  if (!f) return true;
  const QVariant dec =
      database_->ScalarValue(QStringLiteral("SELECT NumDecimali FROM FormatiCampo WHERE IdFormato = 7"));
  // A null from the query is passed on as no value, which keeps a missing format apart from one
  // with 0 decimals.
  const QString msg = configeditor::CheckQuantityDecimals(
      f->AsString().toInt(), dec.isNull() ? std::nullopt : std::optional<int>(dec.toInt()));
  if (msg.isEmpty()) return true;
  MostraMessaggio(msg, mtInformation, {mbOK});
  return false;
}

// Saves the current section and makes its values the new snapshot. With no section loaded it
// returns true, so that nothing to save never blocks leaving.
bool TfXzqvAgentiViewConfigurazioni::SalvaConfigModulo() {
  if (!tabella_) return true;
  const auto valori = ValoriCorrenti();
  const TUtenteCorrente& u = UtenteCorrente();
  // The log is built before saving, while the snapshot still holds the old values it has to
  // report.
  const QStringList log =
      configeditor::ChangeLog(valori, QString::number(u.Codice) + QLatin1Char(' ') + u.Nome,
                              QDateTime::currentDateTime(), CartelleSpeciali().NomeComputer(), descrittore_);
  const auto errore = [](const QString& testo) { MostraMessaggio(testo, mtError, {mbOK}); };
  // On failure the method returns before the snapshot is replaced, so the edits still count as
  // unsaved and the question comes up again on leaving.
  if (!EsitoRegola(errore, [&] {
        configeditor::SaveSection(
            *database_, descrittore_, valori, log,
            [](const QStringList& righe) {
              if (DMIBbas) DMIBbas->RegistraLogEventi(QStringLiteral("CONFG"), -1, righe);
            },
            PrimaDelCommit);
        return true;
      }))
    return false;
  // The saved values are the old ones from now on.
  Elenco_OldValori.clear();
  for (const auto& o : valori) Elenco_OldValori << o.name + QLatin1Char('=') + o.newValue;
  modificato_ = false;
  // An open lookup would go on holding the configuration rows read before this save, so it is
  // closed.
  if (DMIBase && DMIBase->lkConfigurazioni && DMIBase->lkConfigurazioni->Active()) DMIBase->lkConfigurazioni->Close();
  cbArea->setEnabled(true);
  lblArea->setStyleSheet(QString());
  return true;
}

void TfXzqvAgentiViewConfigurazioni::SalvaF10() {
  if (QWidget* f = focusWidget()) f->clearFocus();  // the pending input goes into the table
  if (!ControllaDati()) return;
  if (MostraMessaggio(kMsgSalva, mtConfirmation, {mbYes, mbNo}) != mrYes) return;
  SalvaConfigModulo();
}

// Returns true when the current section may be left. Clearing the focus first commits a value
// still being typed, which Modificato would otherwise miss.
bool TfXzqvAgentiViewConfigurazioni::PuoLasciareSezione() {
  if (QWidget* f = focusWidget()) f->clearFocus();
  if (!Modificato()) return true;
  const int r = MostraMessaggio(kMsgModificata, mtConfirmation, {mbYes, mbNo, mbCancel});
  if (r == mrCancel) return false;
  // The answer No restores nothing: the edited values simply vanish when the next section replaces
  // the table or the dialog closes.
  if (r == mrNo) return true;
  // A failed check or a failed save keeps the user on the section, with the edits still in the
  // fields.
  if (!ControllaDati()) return false;
  return SalvaConfigModulo();
}

// setCurrentItem bypasses the tree's mouse and key handlers, so consent is asked here explicitly.
// The result tells whether the section is now current; one that already was gives true without a
// question.
bool TfXzqvAgentiViewConfigurazioni::SelezionaSezione(int indice) {
  if (indice < 0 || indice >= TVModuli->topLevelItemCount()) return false;
  if (TVModuli->currentItem() == TVModuli->topLevelItem(indice)) return true;
  if (!TVModuli->PuoCambiare()) return false;
  TVModuli->setCurrentItem(TVModuli->topLevelItem(indice));
  return true;
}

// Closing goes through the same question as changing node, so Cancel or a failed save keeps the
// dialog open.
void TfXzqvAgentiViewConfigurazioni::reject() {
  if (!PuoLasciareSezione()) return;
  TfdlgBase::reject();
}

void TfXzqvAgentiViewConfigurazioni::showEvent(QShowEvent* e) {
  TfdlgBase::showEvent(e);
  // The launcher loads the first section before showing the dialog, when its
  // layout has not given the scroll box its width yet: the controls' widths
  // and the description boxes depend on it.
  if (costruitaNascosta_ && !InizializzazioneCampi && !Modificato() && TVModuli->currentItem())
    CaricaSezione(TVModuli->indexOfTopLevelItem(TVModuli->currentItem()));
  costruitaNascosta_ = false;
}

// One wheel notch is 120 units and moves the bar by ten single steps, downwards for negative
// angles: -240 gives -2 notches and adds 20 steps. Less than a full notch, such as 60, divides to
// 0 and is left to the normal handling.
bool TfXzqvAgentiViewConfigurazioni::ScorriRotella(QWheelEvent* e) {
  const int notches = e->angleDelta().y() / 120;
  if (notches == 0) return false;
  QScrollBar* bar = ScrollBox->verticalScrollBar();
  bar->setValue(bar->value() - notches * 10 * bar->singleStep());
  e->accept();
  return true;
}

void TfXzqvAgentiViewConfigurazioni::wheelEvent(QWheelEvent* e) {
  if (!ScorriRotella(e)) TfdlgBase::wheelEvent(e);
}

// Returning true keeps the wheel from the option under the pointer; a combo box, for instance,
// would otherwise change its value while the user just wants to scroll.
bool TfXzqvAgentiViewConfigurazioni::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Wheel) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && ScrollBox->isAncestorOf(w) && ScorriRotella(static_cast<QWheelEvent*>(e))) return true;
  }
  return TfdlgBase::eventFilter(watched, e);
}

void TfXzqvAgentiViewConfigurazioni::contextMenuEvent(QContextMenuEvent* e) {
  pmEsc->popup(e->globalPos());
  e->accept();
}

// Returned by reference so that the modal run can be replaced, for example by code that drives the
// dialog without exec.
std::function<int(QDialog*)>& EseguiDialogoConfigurazione() {
  static std::function<int(QDialog*)> run = [](QDialog* d) { return d->exec(); };
  return run;
}

void ApriConfigurazioneApplicazione(QWidget* owner, const std::vector<bool>& classi) {
  if (!DMIBase || !DMIBase->KDBBase()) return;  // no company open: nothing to edit
  // The smart pointer destroys the dialog on return, even though it may have an owner that lives
  // longer.
  std::unique_ptr<TfXzqvAgentiViewConfigurazioni> d(
      XCreaDialogo<TfXzqvAgentiViewConfigurazioni>(QStringLiteral("TfXzqvAgentiViewConfigurazioni"), owner));
  TfXzqvAgentiViewConfigurazioni* dlg = d.get();
  // Set before CaricaModuli, which already loads the first section and reads these flags. At most
  // ten entries are taken, and those not supplied stay false.
  dlg->vvCampiVisibili.fill(false);
  for (size_t i = 0; i < classi.size() && i < 10; ++i) dlg->vvCampiVisibili[i] = classi[i];
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // The areas come first so that the order file is loaded when CaricaModuli sorts the sections.
    dlg->CaricaAree();
    dlg->CaricaModuli();
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  // The wait cursor is removed before the dialog runs, since the run lasts until the user closes
  // it.
  QApplication::restoreOverrideCursor();
  EseguiDialogoConfigurazione()(dlg);
}

// True means the choice was recognised, even when open windows prevented the dialog; false means
// it is some other choice.
bool EseguiSceltaConfigurazione(TFMDIMainBase* form, const QString& scelta) {
  if (scelta.compare(QLatin1String("XZQV20"), Qt::CaseInsensitive) != 0) return false;
  if (form->MDIChildCount() > 0) {
    MostraMessaggio(QStringLiteral("E' necessario chiudere prima tutte le finestre dell'applicazione!"), mtInformation,
                    {mbOK});
    return true;
  }
  // Five flags are passed, so classes 0 to 4 are shown and the remaining five of the ten stay
  // hidden.
  ApriConfigurazioneApplicazione(form, std::vector<bool>(5, true));
  // Runs after the dialog has closed, whether or not something was saved, so the company data is
  // initialised again in either case.
  if (DMIBase) DMIBase->InitDatiDitta(true);
  form->MDIChildClose();
  return true;
}

// Without the application's own help the general help opens instead, so F1 still has something to
// show.
void MostraHelpConfigurazione() {
  if (HelpDisponibile())
    MostraHelp(QStringLiteral("BBAS0101F"));
  else
    MostraHelpStandard();
}
