/*
 * Builds and runs the search wizard's windows: a three-page dialog (tables and fields, conditions
 * and ordering, preview and saving) and the smaller dialogs that choose a table, edit a relation
 * and edit a criterion. The definition lives in the dialog's Wiz object; widgets show its lists,
 * handlers change Wiz, and the Mostra methods then refill the widgets from it. ModificaRicerca
 * drives the whole: ImpostaConnessione, then LeggiRicerca, then the dialog, whose saved file name
 * it returns. The connection has to come first, because showing a table queries its fields. The
 * relation and criterion editors write straight into the same Wiz.
 */
#include "framework/search/SearchHelpers.h"
#include "framework/search/WaitCursor.h"
#include "framework/search/XZoomWizardDlg.h"

#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/search/XZoomConfig.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XScaleForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using search::Utf8;

using search::WaitCursor;

// Gives the handlers one text to show for either kind of exception: an XException hands over its
// Message(), while what() of the others is read as UTF-8.
QString TestoErrore(const std::exception& e) {
  if (const auto* x = dynamic_cast<const XException*>(&e)) return x->Message();
  return QString::fromUtf8(e.what());
}

QToolButton* Speed(QWidget* parent, const char* name, const QString& hint, const QString& text) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(hint);
  b->setText(text);
  return b;
}

QPushButton* Bottone(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  // In a QDialog push buttons are auto-default, so without this Enter pressed in a line edit could
  // trigger one of these buttons.
  b->setAutoDefault(false);
  return b;
}

QListWidget* Lista(QWidget* parent, const char* name) {
  auto* l = new QListWidget(parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

// The Ok (default) and Annulla buttons of an editor, right-aligned.
QHBoxLayout* BottoniOkAnnulla(QDialog* dlg, QPushButton*& ok, QPushButton*& annulla) {
  auto* b = new QHBoxLayout;
  b->addStretch();
  // The Ok button is made here and not by Bottone, because it has to be the dialog's default.
  // Neither button is connected yet: each caller gets the pointers back and decides what a click
  // does.
  ok = new QPushButton(QStringLiteral("&Ok"), dlg);
  ok->setObjectName(QStringLiteral("OKEY"));
  ok->setDefault(true);
  annulla = Bottone(dlg, "Annulla", QStringLiteral("&Annulla"));
  b->addWidget(ok);
  b->addWidget(annulla);
  return b;
}

// The application icon, as the wizard's dialogs show it.
void Icona(QDialog* dlg, QBoxLayout* layout) {
  dlg->setWindowIcon(QApplication::windowIcon());
  auto* image = new QLabel(dlg);
  image->setObjectName(QStringLiteral("Image1"));
  image->setFixedSize(32, 32);
  image->setPixmap(QApplication::windowIcon().pixmap(32, 32));
  // Index 0 puts the image before whatever the layout already holds, so callers may fill the
  // layout first.
  layout->insertWidget(0, image, 0, Qt::AlignTop);
}

// Both the text shown for "no linked field" and the marker the relation editor looks for:
// OKEYClick compares the items of CampiC with it to find where the pairs end. The criteria use a
// different text, "(Nessuna)".
const QString kNessuno = QStringLiteral("(Nessuno)");

const char* const kTitoliPagine[] = {"Tabelle e campi", "Condizioni / ordinamento", "Fine"};

}  // namespace

// Returns a reference to one shared function object, so assigning to it replaces how dialogs are
// run. The wizard, the table chooser, the two editors and the column title prompt go through it
// instead of calling exec() themselves; a replacement may set the controls and return
// QDialog::Accepted or Rejected without showing a window.
std::function<int(QDialog*)>& EseguiDialogoWizard() {
  static std::function<int(QDialog*)> run = [](QDialog* d) { return d->exec(); };
  return run;
}

// ==== wizard ===============================================================================

TFZoomWizardDlg::TFZoomWizardDlg(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FZoomWizardDlg"));
  setWindowTitle(QStringLiteral("Wizard gestione ricerche"));

  XQuery = new TXQuery(this);
  XQuery->SetTestoEsterno(true);  // the preview runs the user's conditions
  XQuery->SetUsaDizionario(true);
  dsAnteprima = new TXDataSource(XQuery);

  auto* main = new QVBoxLayout(this);
  lblTitoloPagina = new QLabel(this);
  lblTitoloPagina->setObjectName(QStringLiteral("lblTitoloPagina"));
  QFont bold = lblTitoloPagina->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  lblTitoloPagina->setFont(bold);
  main->addWidget(lblTitoloPagina);
  Notebook = new QStackedWidget(this);
  Notebook->setObjectName(QStringLiteral("Notebook"));
  main->addWidget(Notebook, 1);

  // Page 0: tables and fields.
  auto* p0 = new QWidget(Notebook);
  auto* g0 = new QGridLayout(p0);
  g0->addWidget(new QLabel(QStringLiteral("Tabelle"), p0), 0, 0);
  Tabelle = Lista(p0, "Tabelle");
  g0->addWidget(Tabelle, 1, 0);
  auto* tb = new QHBoxLayout;
  btAdd = Bottone(p0, "btAdd", QStringLiteral("Aggiungi"));
  btAdd->setToolTip(QStringLiteral("Aggiunge tabella"));
  btDelete = Bottone(p0, "btDelete", QStringLiteral("Elimina"));
  btDelete->setToolTip(QStringLiteral("Elimina tabellla"));
  tb->addWidget(btAdd);
  tb->addWidget(btDelete);
  g0->addLayout(tb, 2, 0);
  g0->addWidget(new QLabel(QStringLiteral("Relazione"), p0), 3, 0);
  lbRel = new QPlainTextEdit(p0);
  lbRel->setObjectName(QStringLiteral("lbRel"));
  lbRel->setReadOnly(true);
  lbRel->setMaximumHeight(80);
  g0->addWidget(lbRel, 4, 0);
  g0->addWidget(new QLabel(QStringLiteral("Campi"), p0), 0, 1);
  Campi = Lista(p0, "Campi");
  g0->addWidget(Campi, 1, 1, 4, 1);
  auto* fb = new QVBoxLayout;
  sbAddCampoT = Speed(p0, "sbAddCampoT", QStringLiteral("Aggiungi tutti i campi"), QStringLiteral(">>"));
  sbAddCampo = Speed(p0, "sbAddCampo", QStringLiteral("Aggiungi campo"), QStringLiteral(">"));
  sbDelCampo = Speed(p0, "sbDelCampo", QStringLiteral("Elimina campo"), QStringLiteral("<"));
  sbDelCampoT = Speed(p0, "sbDelCampoT", QStringLiteral("Elimina tutti i campi"), QStringLiteral("<<"));
  fb->addStretch();
  for (QToolButton* b : {sbAddCampoT, sbAddCampo, sbDelCampo, sbDelCampoT}) fb->addWidget(b);
  fb->addStretch();
  g0->addLayout(fb, 1, 2, 4, 1);
  g0->addWidget(new QLabel(QStringLiteral("Campi selezionati"), p0), 0, 3);
  CampiSEL = Lista(p0, "CampiSEL");
  CampiSEL->setDragDropMode(QAbstractItemView::InternalMove);
  g0->addWidget(CampiSEL, 1, 3, 4, 1);
  Notebook->addWidget(p0);

  // Page 1: criteria and ordering.
  auto* p1 = new QWidget(Notebook);
  auto* g1 = new QGridLayout(p1);
  CriteriG = new QTableWidget(0, 4, p1);
  CriteriG->setObjectName(QStringLiteral("CriteriG"));
  CriteriG->setEditTriggers(QAbstractItemView::NoEditTriggers);
  CriteriG->setSelectionBehavior(QAbstractItemView::SelectRows);
  CriteriG->setSelectionMode(QAbstractItemView::SingleSelection);
  CriteriG->verticalHeader()->hide();
  g1->addWidget(CriteriG, 0, 0, 1, 3);
  g1->addWidget(new QLabel(QStringLiteral("Campi"), p1), 1, 0);
  g1->addWidget(new QLabel(QStringLiteral("Ordinamento"), p1), 1, 2);
  CampiOrd = Lista(p1, "CampiOrd");
  OrderBY = Lista(p1, "OrderBY");
  OrderBY->setDragDropMode(QAbstractItemView::InternalMove);
  g1->addWidget(CampiOrd, 2, 0);
  auto* ob = new QVBoxLayout;
  sbAddOrd = Speed(p1, "sbAddOrd", QStringLiteral("Aggiungi campo"), QStringLiteral(">"));
  sbDeleteORD = Speed(p1, "sbDeleteORD", QStringLiteral("Elimina campo"), QStringLiteral("<"));
  ob->addStretch();
  ob->addWidget(sbAddOrd);
  ob->addWidget(sbDeleteORD);
  ob->addStretch();
  g1->addLayout(ob, 2, 1);
  g1->addWidget(OrderBY, 2, 2);
  Notebook->addWidget(p1);

  // Page 2: preview and saving.
  auto* p2 = new QWidget(Notebook);
  auto* v2 = new QVBoxLayout(p2);
  KDBGrigliaT = new TKDBGriglia(p2);
  KDBGrigliaT->setObjectName(QStringLiteral("KDBGrigliaT"));
  KDBGrigliaT->SetDataSource(dsAnteprima);
  KDBGrigliaT->Opzioni = 0;
  KDBGrigliaT->setEditTriggers(QAbstractItemView::NoEditTriggers);
  KDBGrigliaT->horizontalHeader()->setSectionsClickable(true);
  KDBGrigliaT->horizontalHeader()->setSectionsMovable(true);
  v2->addWidget(KDBGrigliaT, 1);
  auto* f2 = new QGridLayout;
  f2->addWidget(new QLabel(QStringLiteral("Titolo ricerca:"), p2), 0, 0);
  edTitolo = new QLineEdit(p2);
  edTitolo->setObjectName(QStringLiteral("edTitolo"));
  f2->addWidget(edTitolo, 0, 1, 1, 2);
  ckPrivata = new QCheckBox(QStringLiteral("Ricerca privata"), p2);
  ckPrivata->setObjectName(QStringLiteral("ckPrivata"));
  f2->addWidget(ckPrivata, 1, 1);
  auto* rbNome = new QGroupBox(QStringLiteral(" Nome "), p2);
  rbNome->setObjectName(QStringLiteral("rbNome"));
  auto* rl = new QHBoxLayout(rbNome);
  rbDefault = new QRadioButton(QStringLiteral("Default"), rbNome);
  rbDefault->setObjectName(QStringLiteral("rbDefault"));
  rbNomeRicerca = new QRadioButton(QStringLiteral("Nome ricerca"), rbNome);
  rbNomeRicerca->setObjectName(QStringLiteral("rbNomeRicerca"));
  edNome = new QLineEdit(rbNome);
  edNome->setObjectName(QStringLiteral("edNome"));
  rl->addWidget(rbDefault);
  rl->addWidget(rbNomeRicerca);
  rl->addWidget(edNome, 1);
  f2->addWidget(rbNome, 2, 0, 1, 3);
  btSalva = Bottone(p2, "btSalva", QStringLiteral("Salva"));
  f2->addWidget(btSalva, 3, 2, Qt::AlignRight);
  v2->addLayout(f2);
  Notebook->addWidget(p2);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  btIndietro = Bottone(this, "btIndietro", QStringLiteral("< Indietro"));
  btAvanti = Bottone(this, "btAvanti", QStringLiteral("Avanti >"));
  btAnnulla = Bottone(this, "btAnnulla", QStringLiteral("Annulla"));
  bottom->addWidget(btIndietro);
  bottom->addWidget(btAvanti);
  bottom->addWidget(btAnnulla);
  main->addLayout(bottom);

  // Turns a member function into a slot that runs it through RunGuarded. Steps such as btAddClick
  // throw to refuse an action, and an exception must not travel out of a slot into Qt's event
  // loop. The slot takes no argument, so the bool of clicked() is dropped.
  auto guarded = [this](auto step) { return [this, step] { RunGuarded([this, step] { (this->*step)(); }); }; };
  connect(btAdd, &QPushButton::clicked, this, guarded(&TFZoomWizardDlg::btAddClick));
  connect(btDelete, &QPushButton::clicked, this, guarded(&TFZoomWizardDlg::btDeleteClick));
  // Follows the current row and not the click, so moving through the tables with the keyboard
  // refreshes the fields as well. MostraTabelle blocks this signal while it refills the list.
  connect(Tabelle, &QListWidget::currentRowChanged, this, [this] { RunGuarded([this] { TabelleClick(); }); });
  // A text edit has no double-click signal, and its mouse events arrive at the viewport, so the
  // filter goes there and not on lbRel itself. eventFilter picks them up.
  lbRel->viewport()->installEventFilter(this);
  // The four buttons share one handler, which tells them apart by the pointer captured here. The
  // double-clicks on the lists below pass the list in the same way.
  for (QObject* s : {static_cast<QObject*>(sbAddCampoT), static_cast<QObject*>(sbAddCampo),
                     static_cast<QObject*>(sbDelCampo), static_cast<QObject*>(sbDelCampoT)}) {
    connect(static_cast<QToolButton*>(s), &QToolButton::clicked, this,
            [this, s] { RunGuarded([this, s] { AggiungiTogli(s); }); });
  }
  connect(Campi, &QListWidget::itemDoubleClicked, this, [this] { RunGuarded([this] { AggiungiTogli(Campi); }); });
  connect(CampiSEL, &QListWidget::itemDoubleClicked, this, [this] { RunGuarded([this] { AggiungiTogli(CampiSEL); }); });
  connect(sbAddOrd, &QToolButton::clicked, this, [this] { RunGuarded([this] { AggiungiTogliORD(sbAddOrd); }); });
  connect(sbDeleteORD, &QToolButton::clicked, this, [this] { RunGuarded([this] { AggiungiTogliORD(sbDeleteORD); }); });
  connect(CampiOrd, &QListWidget::itemDoubleClicked, this,
          [this] { RunGuarded([this] { AggiungiTogliORD(CampiOrd); }); });
  connect(OrderBY, &QListWidget::itemDoubleClicked, this,
          [this] { RunGuarded([this] { AggiungiTogliORD(OrderBY); }); });
  // Dragging reorders the rules' lists as the items now stand.
  connect(CampiSEL->model(), &QAbstractItemModel::rowsMoved, this, [this] {
    QStringList l;
    for (int i = 0; i < CampiSEL->count(); ++i) l << CampiSEL->item(i)->text();
    Wiz.CampiSEL = l;
    Wiz.Modificato = true;
  });
  connect(OrderBY->model(), &QAbstractItemModel::rowsMoved, this, [this] {
    QStringList l;
    for (int i = 0; i < OrderBY->count(); ++i) l << OrderBY->item(i)->text();
    Wiz.OrderBY = l;
    Wiz.Modificato = true;
  });
  connect(CriteriG, &QTableWidget::cellDoubleClicked, this, [this] { RunGuarded([this] { CriteriGDblClick(); }); });
  connect(btIndietro, &QPushButton::clicked, this, guarded(&TFZoomWizardDlg::btIndietroClick));
  connect(btAvanti, &QPushButton::clicked, this, guarded(&TFZoomWizardDlg::btAvantiClick));
  connect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  // ImpostaColonneAnteprima moves sections too; spostando_ is true during that, so only a drag by
  // the user reaches the handler.
  connect(KDBGrigliaT->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
    if (!spostando_) RunGuarded([this] { KDBGrigliaTColumnMoved(); });
  });
  connect(KDBGrigliaT->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int c) { RunGuarded([this, c] { KDBGrigliaTTitleClick(c); }); });
  connect(rbDefault, &QRadioButton::toggled, this, [this] { rbNomeClick(); });
  connect(rbNomeRicerca, &QRadioButton::toggled, this, [this] { rbNomeClick(); });
  connect(edNome, &QLineEdit::editingFinished, this, [this] { RunGuarded([this] { edNomeExit(); }); });
  connect(edNome, &QLineEdit::textChanged, this, [this](const QString& t) { Wiz.NomeRicerca = t; });
  connect(edTitolo, &QLineEdit::textChanged, this, [this](const QString& t) { Wiz.Titolo = t; });
  connect(ckPrivata, &QCheckBox::toggled, this, [this](bool on) { Wiz.Privata = on; });
  connect(btSalva, &QPushButton::clicked, this, guarded(&TFZoomWizardDlg::btSalvaClick));

  // FormCreate.
  resize(760, 520);
  ScalaForm(this);
  ImpostaIntestazioneCriteri();
  rbDefault->setChecked(true);
  rbNomeClick();
  Notebook->setCurrentIndex(0);
  // Nothing is connected to the stacked widget's page change, so code that sets the index calls
  // this afterwards to update the title, the buttons and the page's contents.
  NotebookPageChanged();
}

// Takes the preview apart from the outside in: the grid lets go of the data source, then the
// source is deleted, then the query. This is done by hand because the members, DataBase among
// them, are destroyed after this body but before QDialog deletes its child objects; a query left
// to Qt would outlive the connection it points to.
TFZoomWizardDlg::~TFZoomWizardDlg() {
  KDBGrigliaT->SetDataSource(nullptr);
  delete dsAnteprima;
  XQuery->Close();
  delete XQuery;
  XQuery = nullptr;
}

// Gives the wizard a connection of its own, set up with the settings of `sorgente`, so that
// closing, reopening and the read-only mode do not touch the caller's. The query is closed first
// because assigning the new object destroys any earlier connection. Errors from Open() go to the
// caller; ModificaRicerca shows them and gives up.
void TFZoomWizardDlg::ImpostaConnessione(TXDatabase& sorgente) {
  XQuery->Close();
  DataBase = std::make_unique<TXDatabase>();
  try {
    DataBase->SetDatabaseName(QStringLiteral("ZoomWiz"));
  } catch (const std::exception&) {
    // Another wizard's connection bears the name: this one goes by its pointer.
  }
  DataBase->SetTipoDataBase(sorgente.TipoDataBase());
  DataBase->SetDriverName(sorgente.DriverName());
  DataBase->SetParams(sorgente.Params());
  DataBase->SetPathDizionario(sorgente.PathDizionario());
  DataBase->SetCodiceDitta(sorgente.CodiceDitta());
  DataBase->SetUsoMaiuscole(sorgente.UsoMaiuscole());
  // The wizard only reads: a text it runs can change nothing.
  DataBase->SetReadOnly(true);
  DataBase->Open();
  // XQuery and Wiz are handed plain pointers to the object DataBase owns, so both have to be set
  // again whenever DataBase is replaced.
  XQuery->SetDatabase(DataBase.get());
  Wiz.DataBase = DataBase.get();
}

namespace {
// LeggiRicerca and btSalvaClick both get the folder from here, so a definition is read and saved
// against the same one. The connection's own folder wins; with no connection, or an empty path,
// the user's folder is taken.
QString CartellaCustom(TXDatabase* db) {
  if (db && !db->PathCustom().isEmpty()) return db->PathCustom();
  return CartelleRicercheUtente().CustomDizionario;
}
}  // namespace

// Loads the lines from the store, has Wiz.Leggi interpret them and then fills the widgets. If
// either of the first two steps throws, a warning with the file name is shown and false returned,
// and ModificaRicerca then never runs the dialog.
bool TFZoomWizardDlg::LeggiRicerca(const QString& NomeFile, const QString& Codice) {
  try {
    QStringList righe;
    GetZoomConfig().LoadFromFile(NomeFile, Codice, righe);
    Wiz.Leggi(righe, NomeFile, Codice, CartellaCustom(DataBase.get()), UtenteCorrente().Codice);
  } catch (const std::exception& e) {
    MostraMessaggio(wizard_msg::ErroreLettura(NomeFile, TestoErrore(e)), mtWarning, {mbOK});
    return false;
  }
  // Each of these setters fires the handler that copies the control back into Wiz. As the value
  // comes from Wiz, the same one is written back and nothing is lost.
  edTitolo->setText(Wiz.Titolo);
  edNome->setText(Wiz.NomeRicerca);
  (Wiz.NomeScelto ? rbNomeRicerca : rbDefault)->setChecked(true);
  ckPrivata->setChecked(Wiz.Privata);
  MostraTabelle(0);
  MostraCampiSelezionati();
  Wiz.Modificato = false;
  return true;
}

// A row of the list is used directly as an index into Wiz.Tabelle, so the two must hold the same
// tables in the same order. With no current row (-1) the result is an empty string, which callers
// take as "nothing to do".
QString TFZoomWizardDlg::TabellaSelezionata() const {
  const int r = Tabelle->currentRow();
  return r >= 0 && r < Wiz.Tabelle.size() ? Wiz.Tabelle[r] : QString();
}

// Refills the list and selects `selezione`, falling back to the first row when it is past the end.
// With signals blocked, clearing and refilling do not run TabelleClick for every change of row,
// each of which would query the database; it is called once at the end instead.
void TFZoomWizardDlg::MostraTabelle(int selezione) {
  const QSignalBlocker block(Tabelle);
  Tabelle->clear();
  Tabelle->addItems(Wiz.Tabelle);
  Tabelle->setCurrentRow(selezione < Tabelle->count() ? selezione : 0);
  TabelleClick();
}

void TFZoomWizardDlg::MostraCampiSelezionati() {
  const int r = CampiSEL->currentRow();
  CampiSEL->clear();
  CampiSEL->addItems(Wiz.CampiSEL);
  // Keeps the selection near where it was: with row 4 of five selected and one field removed,
  // clamp(4, 0, 3) gives the new last row, 3. A list that had no current row (-1) gets row 0. The
  // count is tested first because clamp needs an upper bound not below the lower one.
  if (CampiSEL->count() > 0) CampiSEL->setCurrentRow(std::clamp(r, 0, CampiSEL->count() - 1));
}

// Shows the fields of the current table, read from the database, and its relation. Both boxes are
// emptied before the early return, so nothing of the previous table stays on screen when no table
// is selected. Row 0 is the table the others are joined to and has no relation to describe.
void TFZoomWizardDlg::TabelleClick() {
  Campi->clear();
  lbRel->clear();
  const int r = Tabelle->currentRow();
  const QString t = TabellaSelezionata();
  if (t.isEmpty() || !DataBase) return;
  Campi->addItems(CampiTabella(*DataBase, t));
  if (Campi->count() > 0) Campi->setCurrentRow(0);
  if (r >= 1) lbRel->setPlainText(Wiz.DescrizioneRelazione(r).join(QLatin1Char('\n')));
}

// The first table is added at once; a later one must first get its relation. ModificaRelazione
// stores that in Wiz before AggiungiTabella runs, and cancelling it leaves the table list as it
// was. The check for duplicates ignores case: with CLIENTI in the list, choosing "clienti" raises.
void TFZoomWizardDlg::btAddClick() {
  if (!DataBase) return;
  const QString t = ScegliTabella(this, *DataBase);
  if (t.isEmpty()) return;
  if (Wiz.Tabelle.contains(t, Qt::CaseInsensitive))
    throw XException(QStringLiteral("La tabella ") + t + QStringLiteral(" è già presente nella ricerca."));
  if (!Wiz.Tabelle.isEmpty() && !ModificaRelazione(this, t)) return;
  Wiz.AggiungiTabella(t);
  MostraTabelle(int(Wiz.Tabelle.size()) - 1);
}

void TFZoomWizardDlg::btDeleteClick() {
  const int r = Tabelle->currentRow();
  if (r < 0) return;
  if (r == 0 && Wiz.Tabelle.size() == 1) {
    Wiz.Modificato = false;
    btAddClick();
    return;
  }
  Wiz.EliminaTabella(r);
  MostraTabelle(0);
  MostraCampiSelezionati();
}

bool TFZoomWizardDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lbRel->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    RunGuarded([this] { lbRelDblClick(); });
    // Reporting the event as handled keeps the text edit from also selecting the word under the
    // mouse.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TFZoomWizardDlg::lbRelDblClick() {
  const int r = Tabelle->currentRow();
  if (r < 1) return;
  if (ModificaRelazione(this, Wiz.Tabelle[r])) MostraTabelle(r);
}

// `sender` decides the action: buttons and lists share this code, so double-clicking a field does
// the same as its single-arrow button. Fields are composed as table "." field, for example
// CLIENTI.CODICE, from the table currently selected. Removing one field needs only the row of
// CampiSEL, but "<<" works on the selected table and does nothing without one. Changes go to Wiz
// first, then the widget is refilled from it.
void TFZoomWizardDlg::AggiungiTogli(QObject* sender) {
  const QString t = TabellaSelezionata();
  if (sender == sbAddCampoT) {
    if (t.isEmpty()) return;
    for (int i = 0; i < Campi->count(); ++i) Wiz.AggiungiCampo(t + QLatin1Char('.') + Campi->item(i)->text());
  } else if (sender == sbAddCampo || sender == Campi) {
    if (t.isEmpty() || !Campi->currentItem()) return;
    Wiz.AggiungiCampo(t + QLatin1Char('.') + Campi->currentItem()->text());
  } else if (sender == sbDelCampo || sender == CampiSEL) {
    if (!CampiSEL->currentItem()) return;
    Wiz.TogliCampo(CampiSEL->currentItem()->text());
  } else if (sender == sbDelCampoT) {
    if (t.isEmpty()) return;
    Wiz.TogliCampiTabella(t);
  } else {
    return;
  }
  MostraCampiSelezionati();
}

void TFZoomWizardDlg::AggiungiTogliORD(QObject* sender) {
  if (sender == sbAddOrd || sender == CampiOrd) {
    if (!CampiOrd->currentItem()) return;
    Wiz.AggiungiOrdinamento(CampiOrd->currentItem()->text());
  } else if (sender == sbDeleteORD || sender == OrderBY) {
    const int r = OrderBY->currentRow();
    if (r < 0 || r >= Wiz.OrderBY.size()) return;
    // The widget's row is used as the index in Wiz.OrderBY. That holds because the list is
    // refilled from it after each change here, and a drag copies the new order back.
    Wiz.OrderBY.removeAt(r);
    Wiz.Modificato = true;
  } else {
    return;
  }
  OrderBY->clear();
  OrderBY->addItems(Wiz.OrderBY);
  if (OrderBY->count() > 0) OrderBY->setCurrentRow(OrderBY->count() - 1);
}

void TFZoomWizardDlg::ImpostaIntestazioneCriteri() {
  CriteriG->setHorizontalHeaderLabels(
      {QStringLiteral("Campo"), QStringLiteral("Operazione"), QStringLiteral("Visib."), QStringLiteral("Valori")});
  const QFontMetrics fm(CriteriG->font());
  // Column widths are counted in widths of the letter M, so they follow the font. With an M of 10
  // pixels the columns ask for 200, 150, 60 and 200 pixels, which ScalaDimensione then adapts.
  const int m = fm.horizontalAdvance(QLatin1Char('M'));
  const int widths[] = {20, 15, 6, 20};
  for (int c = 0; c < 4; ++c) CriteriG->setColumnWidth(c, ScalaDimensione(widths[c] * m));
}

// Writes one grid row per entry of Wiz.Criteri, in the same order; CriteriGDblClick relies on this
// when it passes a grid row on as an index. An empty criterion is shown as "(Nessuna)" and an
// empty visibility as "Sì", without changing the stored entry. setItem takes over each new item
// and deletes the one it replaces.
void TFZoomWizardDlg::MostraCriteri() {
  const int r = CriteriG->currentRow();
  CriteriG->setRowCount(int(Wiz.Criteri.size()));
  for (int i = 0; i < int(Wiz.Criteri.size()); ++i) {
    const TRigaCriterio& c = Wiz.Criteri[size_t(i)];
    const QString cells[] = {c.Campo, c.Criterio.isEmpty() ? QStringLiteral("(Nessuna)") : c.Criterio,
                             c.Visibile.isEmpty() ? QStringLiteral("Sì") : c.Visibile, c.Valori};
    for (int col = 0; col < 4; ++col) {
      auto* item = new QTableWidgetItem(cells[col]);
      item->setTextAlignment(col == 1 || col == 2 ? Qt::Alignment(Qt::AlignCenter) : Qt::AlignLeft | Qt::AlignVCenter);
      CriteriG->setItem(i, col, item);
    }
  }
  if (CriteriG->rowCount() > 0) CriteriG->setCurrentCell(std::clamp(r, 0, CriteriG->rowCount() - 1), 0);
}

// Wiz has to be brought up to date first: fields may have been added or removed on page 0, and the
// grid and both ordering lists are then filled from the result.
void TFZoomWizardDlg::AggiornaCriteri() {
  Wiz.AggiornaCriteri();
  MostraCriteri();
  CampiOrd->clear();
  CampiOrd->addItems(Wiz.CampiSEL);
  OrderBY->clear();
  OrderBY->addItems(Wiz.OrderBY);
  if (CampiOrd->count() > 0) CampiOrd->setCurrentRow(0);
  if (OrderBY->count() > 0) OrderBY->setCurrentRow(0);
}

// Brings everything that depends on the page in line with the current index. The criteria are
// refreshed on each change, so a field chosen on page 0 has its row when page 1 appears. Entering
// page 2 runs the preview query, also when the user has been there before.
void TFZoomWizardDlg::NotebookPageChanged() {
  const int page = Notebook->currentIndex();
  lblTitoloPagina->setText(QString::fromUtf8(kTitoliPagine[std::clamp(page, 0, 2)]));
  btIndietro->setEnabled(page >= 1);
  btAvanti->setEnabled(page < Notebook->count() - 1);
  AggiornaCriteri();
  if (page == 2) AnteprimaRicerca();
}

void TFZoomWizardDlg::btIndietroClick() {
  if (Notebook->currentIndex() <= 0) return;
  Notebook->setCurrentIndex(Notebook->currentIndex() - 1);
  NotebookPageChanged();
}

void TFZoomWizardDlg::btAvantiClick() {
  if (Notebook->currentIndex() >= Notebook->count() - 1) return;
  setUpdatesEnabled(false);
  // Turns painting back on when the function ends, also if NotebookPageChanged throws; otherwise
  // the dialog would stay frozen on screen.
  struct Updates {
    QWidget* w;
    ~Updates() { w->setUpdatesEnabled(true); }
  } updates{this};
  Notebook->setCurrentIndex(Notebook->currentIndex() + 1);
  NotebookPageChanged();
}

void TFZoomWizardDlg::CriteriGDblClick() {
  const int r = CriteriG->currentRow();
  if (r < 0 || r >= int(Wiz.Criteri.size())) return;
  ModificaCriterio(this, r);
  MostraCriteri();
}

// Runs the definition as it now stands and shows the rows. The criteria are refreshed and the
// parameters collected before the SQL is built from them. An exception is kept as text and shown
// after the inner block. If building the SQL throws, the query stays closed, and btSalvaClick then
// has no column widths to pass on.
void TFZoomWizardDlg::AnteprimaRicerca() {
  QString errore;
  {
    WaitCursor wait;
    XQuery->Close();
    if (!DataBase) return;
    try {
      DataBase->Close();
      DataBase->Open();
      AggiornaCriteri();
      Wiz.RaccogliParametri();
      XQuery->SetSQL(Wiz.CostruisciSQL());
      XQuery->Open();
      ImpostaColonneAnteprima();
    } catch (const std::exception& e) {
      errore = TestoErrore(e);
    }
  }
  // The refused value or the server's error, once the hourglass is gone.
  if (!errore.isEmpty()) MostraMessaggio(errore, mtError, {mbOK});
}

// Lays out the grid after the query is opened. Column i belongs to field i of the query and to
// Wiz.CampiSEL[i]; this match by position is what the title click and the saving rely on. All
// query fields get a column, but titles, widths and visibility are set just for the first n, the
// part both lists cover.
void TFZoomWizardDlg::ImpostaColonneAnteprima() {
  const int n = std::min<int>(XQuery->FieldCount(), int(Wiz.CampiSEL.size()));
  std::vector<TKDBGridModelColumn> columns;
  for (int i = 0; i < XQuery->FieldCount(); ++i)
    columns.push_back({XQuery->Fields()[size_t(i)]->FieldName(), QString(), nullptr});
  TKDBGridModel* model = KDBGrigliaT->Model();
  model->SetColumns(columns);
  QHeaderView* header = KDBGrigliaT->horizontalHeader();
  spostando_ = true;
  // Undoes any dragging by moving logical column i to visual position i, from left to right. From
  // the visual order 2, 0, 1 the first step gives 0, 2, 1 and the second 0, 1, 2. Going upwards, a
  // step does not disturb the positions already settled.
  for (int i = 0; i < XQuery->FieldCount(); ++i) header->moveSection(header->visualIndex(i), i);
  spostando_ = false;
  for (int i = 0; i < n; ++i) {
    const QString campo = Wiz.CampiSEL[i];
    const TRigaCriterio* c = Wiz.Criterio(campo);
    // A field marked "No" stays in the query and keeps its column, which is just hidden, so the
    // positions of the others do not shift. A field with no criteria row counts as visible.
    const bool visibile = !c || c->Visibile != QLatin1String("No");
    KDBGrigliaT->setColumnHidden(i, !visibile);
    if (!visibile) continue;
    XQuery->Fields()[size_t(i)]->SetTag(i);
    // The definition is "caption;width;visible;descending". From "Cliente;120" the title becomes
    // Cliente and the width 120; an empty caption leaves the title set by SetColumns, and a
    // missing width gives 100.
    const QStringList def = Wiz.InfoCol(campo).split(QLatin1Char(';'));
    if (!def.value(0).isEmpty()) model->SetTitle(i, def.value(0));
    // -1: not given, the grid keeps its own width.
    const int width = StrToIntDef(def.value(1), 100);
    if (width >= 0) KDBGrigliaT->setColumnWidth(i, width);
  }
}

// The order of the columns is that of the selected fields, so a drag in the preview is not
// accepted: after the message the query is reopened and ImpostaColonneAnteprima puts the columns
// back. Its own moves run with spostando_ set and do not call this again.
void TFZoomWizardDlg::KDBGrigliaTColumnMoved() {
  MostraMessaggio(Utf8(wizard_msg::kSpostaColonne), mtInformation, {mbOK});
  XQuery->Close();
  XQuery->Open();
  ImpostaColonneAnteprima();
}

// Asks for a new title of the clicked column. The header reports the logical column, which is also
// the position in Wiz.CampiSEL. Cancelling or leaving the text empty changes nothing. The title
// goes both to the grid, to be seen at once, and to the column definition, from which the next
// preview takes it.
void TFZoomWizardDlg::KDBGrigliaTTitleClick(int colonna) {
  if (colonna < 0 || colonna >= Wiz.CampiSEL.size() || colonna >= KDBGrigliaT->ColumnCount()) return;
  QInputDialog ask(this);
  ask.setObjectName(QStringLiteral("TitoloColonna"));
  ask.setWindowTitle(QStringLiteral("Titolo colonna"));
  ask.setLabelText(QStringLiteral("Titolo:"));
  ask.setTextValue(KDBGrigliaT->TitoloColonna(colonna));
  if (EseguiDialogoWizard()(&ask) != QDialog::Accepted) return;
  const QString titolo = ask.textValue();
  if (titolo.isEmpty()) return;
  KDBGrigliaT->Model()->SetTitle(colonna, titolo);
  Wiz.SetCaptionInfoCol(Wiz.CampiSEL[colonna], titolo);
  Wiz.Modificato = true;
}

// Connected to both radio buttons, so it runs for the one going off as well as the one going on.
// It therefore reads the state of rbNomeRicerca and not the signal's argument.
void TFZoomWizardDlg::rbNomeClick() {
  edNome->setEnabled(rbNomeRicerca->isChecked());
  Wiz.NomeScelto = rbNomeRicerca->isChecked();
}

void TFZoomWizardDlg::edNomeExit() {
  const QString pulito = TXZoomWizard::PulisciNome(edNome->text());
  if (pulito == edNome->text()) return;
  // The cleaned text is set before the message opens. The message box takes the focus and may end
  // the editing a second time; by then the text is already clean and the handler returns at once.
  edNome->setText(pulito);
  MostraMessaggio(wizard_msg::CaratteriNonValidi(), mtWarning, {mbOK});
}

// Collects the controls into Wiz, builds the file name and the lines, asks before replacing a
// stored definition and saves. Any answer but yes leaves the dialog open with nothing written. If
// SaveToFile throws, Modificato and _NomeFile keep their values and the dialog stays open too.
// _NomeFile is set before accept() because ModificaRicerca reads it once the dialog has ended.
void TFZoomWizardDlg::btSalvaClick() {
  Wiz.Titolo = edTitolo->text();
  Wiz.NomeRicerca = edNome->text();
  Wiz.NomeScelto = rbNomeRicerca->isChecked();
  Wiz.Privata = ckPrivata->isChecked();
  const QString file = Wiz.NomeFileSalvataggio(CartellaCustom(DataBase.get()), UtenteCorrente().Codice);
  // The preview's captions and widths, one per selected field.
  std::vector<std::pair<QString, int>> colonne;
  // Without an open preview, or with fewer columns than selected fields, the list stays empty,
  // since its entries are matched to the fields by position.
  if (XQuery->Active() && KDBGrigliaT->ColumnCount() >= Wiz.CampiSEL.size()) {
    for (int i = 0; i < Wiz.CampiSEL.size(); ++i) {
      // Qt reports a width of 0 for a hidden column, so 50 is passed in its place.
      const int w = KDBGrigliaT->isColumnHidden(i) ? 50 : KDBGrigliaT->columnWidth(i);
      colonne.emplace_back(KDBGrigliaT->TitoloColonna(i), w);
    }
  }
  // A value that does not fit its field stops here, before anything is asked or written.
  const QStringList righe = Wiz.RigheSalvataggio(colonne);
  TXZoomConfig& store = GetZoomConfig();
  if (store.FileExist(file, Wiz.CodiceRicerca) &&
      MostraMessaggio(Utf8(wizard_msg::kSostituire), mtConfirmation, {mbYes, mbNo}, 1) != mrYes) {
    return;
  }
  store.SaveToFile(file, Wiz.CodiceRicerca, righe);
  Wiz.Modificato = false;
  _NomeFile = file;
  accept();
}

// Opens the wizard on a stored definition and returns the name of the file it was saved as. The
// result is empty when there is no connection, when it cannot be opened, when the definition
// cannot be read and when the user cancels; the first three have already shown a message.
QString ModificaRicerca(QWidget* owner, TXDatabase* connessione, const QString& NomeFile, const QString& Codice) {
  if (!connessione) {
    MostraMessaggio(QStringLiteral("Connessione della ricerca non indicata: impossibile aprire il wizard."), mtWarning,
                    {mbOK});
    return QString();
  }
  TFZoomWizardDlg dlg(owner);
  try {
    dlg.ImpostaConnessione(*connessione);
  } catch (const std::exception& e) {
    MostraMessaggio(TestoErrore(e), mtError, {mbOK});
    return QString();
  }
  if (!dlg.LeggiRicerca(NomeFile, Codice)) return QString();
  if (EseguiDialogoWizard()(&dlg) != QDialog::Accepted) return QString();
  return dlg._NomeFile;
}

// ==== table chooser ========================================================================

TfXZoomOpenTable::TfXZoomOpenTable(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("fXZoomOpenTable"));
  setWindowTitle(QStringLiteral("Seleziona tabella"));
  auto* main = new QHBoxLayout(this);
  auto* v = new QVBoxLayout;
  v->addWidget(new QLabel(QStringLiteral("Tabella"), this));
  Tabelle = Lista(this, "Tabelle");
  Tabelle->setViewMode(QListView::ListMode);
  Tabelle->setFlow(QListView::TopToBottom);
  Tabelle->setWrapping(true);
  Tabelle->setResizeMode(QListView::Adjust);
  // The fixed cell size, together with wrapping from top to bottom, arranges the names in even
  // columns across the window.
  Tabelle->setGridSize(QSize(220, Tabelle->fontMetrics().height() + 4));
  v->addWidget(Tabelle, 1);
  auto* b = BottoniOkAnnulla(this, btOk, btAnnulla);
  v->addLayout(b);
  main->addLayout(v, 1);
  Icona(this, main);
  connect(btOk, &QPushButton::clicked, this, [this] { OKEYClick(); });
  connect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  connect(Tabelle, &QListWidget::itemDoubleClicked, this, [this] { OKEYClick(); });
  ScalaForm(this);
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    // Nearly the whole width of the screen and two thirds of its height: 1920 by 1080 gives 1860
    // by 720.
    resize(s->geometry().width() - 60, s->geometry().height() * 2 / 3);
  }
}

// The current item must also be selected, as a list can have a current item with no selection.
// Otherwise Ok does nothing and the dialog stays open.
void TfXZoomOpenTable::OKEYClick() {
  if (Tabelle->currentItem() && Tabelle->currentItem()->isSelected()) accept();
}

// Returns the chosen table, or an empty string when the database has none or the user cancels. If
// tables exist but none may be chosen, the dialog opens with an empty list, where Ok has no
// effect.
QString ScegliTabella(QWidget* wizard, TXDatabase& connessione) {
  bool nessuna = false;
  QStringList tabelle;
  {
    // The hourglass while the catalogue is read, not while the user chooses.
    WaitCursor wait;
    tabelle = TabelleUtente(connessione, &nessuna);
  }
  if (nessuna) {
    MostraMessaggio(Utf8(wizard_msg::kNessunaTabella), mtWarning, {mbOK});
    return QString();
  }
  TfXZoomOpenTable dlg(wizard);
  dlg.Tabelle->addItems(tabelle);
  if (dlg.Tabelle->count() > 0) {
    dlg.Tabelle->setCurrentRow(0);
    dlg.Tabelle->item(0)->setSelected(true);
  }
  dlg.Tabelle->setFocus();
  const int esito = EseguiDialogoWizard()(&dlg);
  if (esito != QDialog::Accepted || !dlg.Tabelle->currentItem()) return QString();
  return dlg.Tabelle->currentItem()->text();
}

// ==== relation editor ======================================================================

TfXZoomRelazioniDlg::TfXZoomRelazioniDlg(TFZoomWizardDlg* wizard, const QString& tabella)
    : QDialog(wizard), wizard_(wizard) {
  setObjectName(QStringLiteral("fXZoomRelazioniDlg"));
  setWindowTitle(QStringLiteral("Relazione"));
  auto* main = new QHBoxLayout(this);
  auto* g = new QGridLayout;
  g->addWidget(new QLabel(QStringLiteral("Tabella:"), this), 0, 0);
  Tabella = new QLabel(this);
  Tabella->setObjectName(QStringLiteral("Tabella"));
  g->addWidget(Tabella, 0, 1);
  g->addWidget(new QLabel(QStringLiteral("Indice:"), this), 1, 0);
  Indice = new QComboBox(this);
  Indice->setObjectName(QStringLiteral("Indice"));
  g->addWidget(Indice, 1, 1);
  g->addWidget(new QLabel(QStringLiteral("Campi della chiave:"), this), 2, 0);
  g->addWidget(new QLabel(QStringLiteral("Relazioni:"), this), 2, 1);
  Campi1 = Lista(this, "Campi1");
  CampiC = Lista(this, "CampiC");
  g->addWidget(Campi1, 3, 0);
  g->addWidget(CampiC, 3, 1);
  g->addWidget(new QLabel(QStringLiteral("Collegata con:"), this), 0, 2);
  CollegataCon = new QComboBox(this);
  CollegataCon->setObjectName(QStringLiteral("CollegataCon"));
  g->addWidget(CollegataCon, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Campi della tabella:"), this), 2, 2);
  Campi2 = Lista(this, "Campi2");
  g->addWidget(Campi2, 3, 2);
  TipoJoin = new QCheckBox(QStringLiteral("Estrai solo i record definiti dalla relazione"), this);
  TipoJoin->setObjectName(QStringLiteral("TipoJoin"));
  g->addWidget(TipoJoin, 4, 0, 1, 3);
  auto* b = BottoniOkAnnulla(this, btOk, btAnnulla);
  g->addLayout(b, 5, 0, 1, 3);
  main->addLayout(g, 1);
  Icona(this, main);
  connect(btOk, &QPushButton::clicked, this, [this] { RunGuarded([this] { OKEYClick(); }); });
  connect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  connect(Indice, &QComboBox::activated, this, [this] { IndiceClick(); });
  connect(CollegataCon, &QComboBox::activated, this, [this] { RunGuarded([this] { CollegataConClick(); }); });
  connect(Campi1, &QListWidget::itemClicked, this, [this] { Campi1Click(); });
  connect(CampiC, &QListWidget::itemClicked, this, [this] { CampiCClick(); });
  connect(Campi2, &QListWidget::itemClicked, this, [this] { Campi2Click(); });
  ScalaForm(this);
  ImpostaRelazione(tabella);
}

// Loads the table's relation into the controls. slot_ points at the entry inside Wiz and vIndice
// is a copy of it for comparisons; the user's choices reach the entry only in OKEYClick.
void TfXZoomRelazioniDlg::ImpostaRelazione(const QString& tabella) {
  TXZoomWizard& w = wizard_->Wiz;
  slot_ = &w.RelazioneTabella(tabella);
  vIndice = *slot_;
  Tabella->setText(tabella);
  Indice->clear();
  if (w.DataBase) {
    for (const QString& k : IndiciTabella(*w.DataBase, tabella)) Indice->addItem(k);
  }
  // A stored index position beyond the indexes now found selects nothing, and IndiceClick then
  // leaves the key fields empty.
  Indice->setCurrentIndex(vIndice.Indice < Indice->count() ? vIndice.Indice : -1);
  CollegataCon->clear();
  for (const QString& t : w.Tabelle) {
    if (t.compare(tabella, Qt::CaseInsensitive) != 0) CollegataCon->addItem(t);
  }
  CollegataCon->setCurrentIndex(
      vIndice.JoinON.isEmpty() ? -1 : CollegataCon->findText(vIndice.JoinON, Qt::MatchFixedString));
  TipoJoin->setChecked(vIndice.TipoJoin != 1);
  // These must be set before IndiceClick, which compares the controls with them to decide whether
  // the stored pairs still apply. Both handlers are called by hand because activated() is emitted
  // for a choice by the user, not for setCurrentIndex.
  OldIDX = vIndice.Indice;
  OldTBL = vIndice.JoinON;
  IndiceClick();
  // If the linked table's fields cannot be read, the editor still opens, with the right-hand list
  // empty.
  try {
    CollegataConClick();
  } catch (const std::exception&) {
  }
}

// Rebuilds the key fields of the chosen index and, row for row, the fields linked to them. A
// stored link is kept only while index and linked table are those the editor was opened with, and
// only if the key field at that position still matches. With index "A;B" and the single stored
// pair A to X, CampiC shows X and "(Nessuno)".
void TfXZoomRelazioniDlg::IndiceClick() {
  Campi1->clear();
  CampiC->clear();
  const int idx = Indice->currentIndex();
  if (idx < 0) return;
  QString campi = Indice->currentText() + QLatin1Char(';');
  if (campi.startsWith(QLatin1Char('+'))) campi = campi.mid(1);
  // The added ";" leaves an empty last part, which is then dropped: "+COD;RIGA" becomes
  // "COD;RIGA;" and gives COD and RIGA.
  QStringList chiavi = campi.split(QLatin1Char(';'));
  chiavi.removeLast();
  const bool stessa = idx == OldIDX && CollegataCon->currentText().compare(OldTBL, Qt::CaseInsensitive) == 0;
  for (int i = 0; i < chiavi.size(); ++i) {
    Campi1->addItem(chiavi[i]);
    const bool conserva = stessa && i < vIndice.MaxRelCampi() &&
                          vIndice.RelCampi[size_t(i)].Campo1.compare(chiavi[i], Qt::CaseInsensitive) == 0;
    CampiC->addItem(conserva ? vIndice.RelCampi[size_t(i)].Campo2 : kNessuno);
  }
  if (Campi1->count() > 0) {
    Campi1->setCurrentRow(0);
    CampiC->setCurrentRow(0);
  }
}

void TfXZoomRelazioniDlg::CollegataConClick() {
  Campi2->clear();
  if (CollegataCon->currentIndex() < 0 || !wizard_->Wiz.DataBase) return;
  const QStringList campi = CampiTabella(*wizard_->Wiz.DataBase, CollegataCon->currentText());
  if (campi.isEmpty()) return;
  // The first entry lets the user take back a link already set.
  Campi2->addItem(kNessuno);
  Campi2->addItems(campi);
}

// This and CampiCClick keep the two lists on the same row, as row i of one is paired with row i of
// the other. They do not trigger each other, because setCurrentRow emits no itemClicked.
void TfXZoomRelazioniDlg::Campi1Click() { CampiC->setCurrentRow(Campi1->currentRow()); }

void TfXZoomRelazioniDlg::CampiCClick() { Campi1->setCurrentRow(CampiC->currentRow()); }

void TfXZoomRelazioniDlg::Campi2Click() {
  if (!Campi2->currentItem() || !CampiC->currentItem()) return;
  CampiC->currentItem()->setText(Campi2->currentItem()->text());
}

// Builds the relation from the controls and copies it over the entry in Wiz. With no linked table
// it shows an error and keeps the editor open. The checked box stands for an inner join (0), the
// unchecked one for a left join (1).
void TfXZoomRelazioniDlg::OKEYClick() {
  if (CollegataCon->currentIndex() < 0) {
    MostraMessaggio(Utf8(wizard_msg::kNessunaCollegata), mtError, {mbOK});
    return;
  }
  TRelazione r;
  r.Tabella = Tabella->text();
  r.JoinON = CollegataCon->currentText();
  r.Indice = std::max(0, Indice->currentIndex());
  r.TipoJoin = TipoJoin->isChecked() ? 0 : 1;
  bool nessuno = false;
  for (int i = 0; i < CampiC->count(); ++i) {
    // The pairs end at the first key field without a link. For key fields A, B, C linked to X,
    // "(Nessuno)", Z only A with X is kept and TipoRel becomes 1.
    if (CampiC->item(i)->text() == kNessuno) {
      nessuno = true;
      break;
    }
    if (int(r.RelCampi.size()) < kMaxRelCampi) r.RelCampi.push_back({Campi1->item(i)->text(), CampiC->item(i)->text()});
  }
  r.TipoRel = nessuno ? 1 : 0;
  *slot_ = r;
  wizard_->Wiz.Modificato = true;
  accept();
}

// The editor's constructor already asks Wiz for the table's relation, so the entry is reserved
// even if the user then cancels; true means it was also filled.
bool ModificaRelazione(TFZoomWizardDlg* wizard, const QString& tabella) {
  TfXZoomRelazioniDlg dlg(wizard, tabella);
  return EseguiDialogoWizard()(&dlg) == QDialog::Accepted;
}

// ==== criterion editor =====================================================================

TfXZoomCriteriDlg::TfXZoomCriteriDlg(TFZoomWizardDlg* wizard, int riga)
    : QDialog(wizard), wizard_(wizard), riga_(riga) {
  setObjectName(QStringLiteral("fXZoomCriteriDlg"));
  setWindowTitle(QStringLiteral("Criteri"));
  auto* main = new QHBoxLayout(this);
  auto* g = new QGridLayout;
  g->addWidget(new QLabel(QStringLiteral("Campo:"), this), 0, 0);
  Campo = new QLabel(this);
  Campo->setObjectName(QStringLiteral("Campo"));
  g->addWidget(Campo, 0, 1);
  sbCampoP = Speed(this, "sbCampoP", QStringLiteral("Campo precedente"), QStringLiteral("<"));
  sbCampoS = Speed(this, "sbCampoS", QStringLiteral("Campo successivo"), QStringLiteral(">"));
  auto* nav = new QHBoxLayout;
  nav->addWidget(sbCampoP);
  nav->addWidget(sbCampoS);
  g->addLayout(nav, 0, 2);
  g->addWidget(new QLabel(QStringLiteral("Tipo criterio:"), this), 1, 0);
  Criterio = new QComboBox(this);
  Criterio->setObjectName(QStringLiteral("Criterio"));
  // Items are added in the order of kCriteriWizard, so the combo's index is also the index in that
  // array. CriterioClick and LeggiCriterio depend on it.
  for (const TCriterioWizard& c : kCriteriWizard) Criterio->addItem(QString::fromUtf8(c.Caption));
  g->addWidget(Criterio, 1, 1, 1, 2);
  // The pages are added in the order of the Pagina numbers: 0 no value, 1 one value, 2 two values,
  // 3 a list. CriterioClick uses that number as the page index, so the order must not change.
  Pagine = new QStackedWidget(this);
  Pagine->setObjectName(QStringLiteral("Pagine"));
  auto* nessuna = new QWidget(Pagine);
  nessuna->setObjectName(QStringLiteral("Nessuna"));
  Pagine->addWidget(nessuna);
  auto* uno = new QWidget(Pagine);
  uno->setObjectName(QStringLiteral("UnValore"));
  auto* l1 = new QHBoxLayout(uno);
  l1->addWidget(new QLabel(QStringLiteral("Valore:"), uno));
  Valore = new QLineEdit(uno);
  Valore->setObjectName(QStringLiteral("Valore"));
  l1->addWidget(Valore, 1);
  Pagine->addWidget(uno);
  auto* due = new QWidget(Pagine);
  due->setObjectName(QStringLiteral("DueValori"));
  auto* l2 = new QHBoxLayout(due);
  l2->addWidget(new QLabel(QStringLiteral("Compreso tra:"), due));
  Valore1 = new QLineEdit(due);
  Valore1->setObjectName(QStringLiteral("Valore1"));
  l2->addWidget(Valore1, 1);
  l2->addWidget(new QLabel(QStringLiteral("E:"), due));
  Valore2 = new QLineEdit(due);
  Valore2->setObjectName(QStringLiteral("Valore2"));
  l2->addWidget(Valore2, 1);
  Pagine->addWidget(due);
  auto* lista = new QWidget(Pagine);
  lista->setObjectName(QStringLiteral("Lista"));
  auto* l3 = new QVBoxLayout(lista);
  Lista = new QTableWidget(kMaxValori, 1, lista);
  Lista->setObjectName(QStringLiteral("ListaValori"));
  Lista->setHorizontalHeaderLabels({QStringLiteral("Lista valori")});
  Lista->horizontalHeader()->setStretchLastSection(true);
  l3->addWidget(Lista);
  Pagine->addWidget(lista);
  g->addWidget(Pagine, 2, 0, 1, 3);
  Visibile = new QCheckBox(QStringLiteral("Non visualizzare campo"), this);
  Visibile->setObjectName(QStringLiteral("Visibile"));
  g->addWidget(Visibile, 3, 0, 1, 3);
  auto* b = BottoniOkAnnulla(this, btOk, btAnnulla);
  g->addLayout(b, 4, 0, 1, 3);
  main->addLayout(g, 1);
  Icona(this, main);
  // Connected after the items are added, because the first one added already changes the index.
  connect(Criterio, &QComboBox::currentIndexChanged, this, [this] { CriterioClick(); });
  connect(sbCampoP, &QToolButton::clicked, this, [this] { CambiaCampo(-1); });
  connect(sbCampoS, &QToolButton::clicked, this, [this] { CambiaCampo(1); });
  connect(btOk, &QPushButton::clicked, this, [this] { OKEYClick(); });
  connect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  ScalaForm(this);
  LeggiCriterio();
}

void TfXZoomCriteriDlg::CriterioClick() {
  const int i = Criterio->currentIndex();
  Pagine->setCurrentIndex(i < 0 ? 0 : kCriteriWizard[size_t(i)].Pagina);
}

void TfXZoomCriteriDlg::PulisciValori() {
  Valore->clear();
  Valore1->clear();
  Valore2->clear();
  for (int r = 0; r < Lista->rowCount(); ++r) {
    QTableWidgetItem* item = Lista->item(r, 0);
    if (!item || item->text().isEmpty()) break;
    item->setText(QString());
  }
  Lista->setCurrentCell(0, 0);
}

// Loads row riga_ of Wiz.Criteri into the controls. A caption not found in kCriteriWizard falls
// back to its first entry. The combo's signal is blocked and CriterioClick called by hand, so the
// right page is shown even when the index stays the same.
void TfXZoomCriteriDlg::LeggiCriterio() {
  const auto& criteri = wizard_->Wiz.Criteri;
  if (riga_ < 0 || riga_ >= int(criteri.size())) return;
  const TRigaCriterio& c = criteri[size_t(riga_)];
  sbCampoP->setEnabled(riga_ >= 1);
  sbCampoS->setEnabled(riga_ < int(criteri.size()) - 1);
  Campo->setText(c.Campo);
  const int idx = std::max(0, IndiceCriterio(c.Criterio));
  {
    const QSignalBlocker block(Criterio);
    Criterio->setCurrentIndex(idx);
  }
  CriterioClick();
  switch (kCriteriWizard[size_t(idx)].Pagina) {
    case 0: PulisciValori(); break;
    case 1:
      Valore->setText(c.Valori);
      // The value is also put in the first box of the two-value page, so it is still there if the
      // user switches the criterion. The two-value case does the same the other way round.
      Valore1->setText(c.Valori);
      break;
    case 2: {
      // "10;20" fills the boxes with 10 and 20; a missing second part leaves the second box empty.
      const QStringList p = c.Valori.split(QLatin1Char(';'));
      Valore1->setText(p.value(0));
      Valore2->setText(p.value(1));
      Valore->setText(Valore1->text());
      break;
    }
    case 3: {
      PulisciValori();
      const QStringList p = c.Valori.split(QLatin1Char(';'));
      for (int r = 0; r < p.size() && r < Lista->rowCount(); ++r) Lista->setItem(r, 0, new QTableWidgetItem(p[r]));
      break;
    }
    default: break;
  }
  // The box reads "do not show the field", so it is checked for the stored value "No".
  Visibile->setChecked(c.Visibile == QLatin1String("No"));
}

// Tells whether the visible page holds what its criterion needs. For a list the first cell is
// enough, as reading stops at the first empty cell.
bool TfXZoomCriteriDlg::CriterioCompleto() const {
  switch (Pagine->currentIndex()) {
    case 1: return !Valore->text().isEmpty();
    case 2: return !Valore1->text().isEmpty() && !Valore2->text().isEmpty();
    case 3: return Lista->item(0, 0) && !Lista->item(0, 0)->text().isEmpty();
    default: return true;
  }
}

// Stores the controls in the current row of Wiz.Criteri. The visible page decides how the values
// are written: two values as "10;20", a list joined with ";" and none at all for a criterion
// without a value, which clears what was there.
void TfXZoomCriteriDlg::ScriviCriterio() {
  auto& criteri = wizard_->Wiz.Criteri;
  if (riga_ < 0 || riga_ >= int(criteri.size())) return;
  TRigaCriterio& c = criteri[size_t(riga_)];
  c.Criterio = Criterio->currentText();
  switch (Pagine->currentIndex()) {
    case 1: c.Valori = Valore->text(); break;
    case 2: c.Valori = Valore1->text() + QLatin1Char(';') + Valore2->text(); break;
    case 3: {
      QStringList valori;
      for (int r = 0; r < Lista->rowCount(); ++r) {
        QTableWidgetItem* item = Lista->item(r, 0);
        // An empty cell ends the list: rows A, B, empty, D are stored as "A;B".
        if (!item || item->text().isEmpty()) break;
        valori << item->text();
      }
      c.Valori = valori.join(QLatin1Char(';'));
      break;
    }
    default: c.Valori.clear(); break;
  }
  c.Visibile = Visibile->isChecked() ? QStringLiteral("No") : QStringLiteral("Sì");
  wizard_->Wiz.Modificato = true;
}

void TfXZoomCriteriDlg::OKEYClick() {
  if (!CriterioCompleto()) {
    MostraMessaggio(Utf8(wizard_msg::kMancaValore), mtError, {mbOK});
    return;
  }
  // Nothing is stored here: ModificaCriterio calls ScriviCriterio when the dialog has been
  // accepted.
  accept();
}

// Moves the editor to the previous (-1) or next (1) field without closing it. The values must be
// complete and are stored before the move, so a later Annulla drops only the changes to the field
// then shown. The wizard's grid follows behind the editor.
void TfXZoomCriteriDlg::CambiaCampo(int passo) {
  if (!CriterioCompleto()) {
    MostraMessaggio(Utf8(wizard_msg::kMancaValore), mtError, {mbOK});
    return;
  }
  ScriviCriterio();
  const int nuova = riga_ + passo;
  if (nuova < 0 || nuova >= int(wizard_->Wiz.Criteri.size())) return;
  riga_ = nuova;
  wizard_->CriteriG->setCurrentCell(riga_, 0);
  LeggiCriterio();
}

void ModificaCriterio(TFZoomWizardDlg* wizard, int riga) {
  TfXZoomCriteriDlg dlg(wizard, riga);
  if (EseguiDialogoWizard()(&dlg) == QDialog::Accepted) dlg.ScriviCriterio();
  // Refreshed after a cancel as well, since CambiaCampo may already have stored other rows.
  wizard->MostraCriteri();
}
