/*
 * Lets the user reorder the rows of a dataset and stores the order as integers in one field.
 * EseguiOrdinamento opens the dataset, gives the dialog its field names and calls CaricaRighe,
 * which copies the rows not in state 3 into list items with bookmark, position, old and new
 * number. Dragging and the buttons change only positions, and Ordina then sorts by them. The
 * dataset is not written before btOkClick, which runs RinumeraOrdine and then ScriviRighe.
 * Tabella, Campo and Stato must be set before CaricaRighe.
 */
#include "agents/views/dlgOrdinamento.h"

#include "framework/controls/KDBGriglia.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/shell/NewLook.h"
#include "framework/views/DBChildB.h"

#include <QApplication>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace {

// The hourglass for as long as a step runs.
struct Attesa {
  Attesa() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~Attesa() { QApplication::restoreOverrideCursor(); }
};

// Controls of the dataset enabled again however a step ends.
struct ControlliDisabilitati {
  explicit ControlliDisabilitati(TDataSet* ds) : ds_(ds) { ds_->DisableControls(); }
  ~ControlliDisabilitati() { ds_->EnableControls(); }
  TDataSet* ds_;
};

Qt::Alignment Allineamento(TAlignment a) {
  switch (a) {
    case taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

}  // namespace

// The first pass lowers a row that stands before a smaller number; the second walks down and
// raises numbers until they fit. With 10, 20, 30 and the last row moved to the top, the input is
// 30, 10, 20: the first pass turns 30 into 0 + (10 - 0) / 2 = 5, the second changes nothing, and
// one row needs writing.
int RinumeraOrdine(std::vector<TNumeroOrdine>& righe, const QList<int>& cancellati) {
  const int n = int(righe.size());
  // A row put before a lower-numbered one takes a number between its neighbours.
  for (int i = 0; i + 1 < n; ++i) {
    const int prossimo = righe[size_t(i + 1)].Nuovo;
    if (prossimo >= 0 && prossimo < righe[size_t(i)].Nuovo) {
      // The midpoint can fall below the number above. In 20, 30, 10 the middle row becomes 20 +
      // (10 - 20) / 2 = 15, and the second pass, which only goes up, ends with 20, 21, 22.
      const int p = i > 0 ? righe[size_t(i - 1)].Nuovo : 0;
      righe[size_t(i)].Nuovo = p + (prossimo - p) / 2;
    }
  }
  const std::set<int> tolti(cancellati.cbegin(), cancellati.cend());
  // A multiset keeps duplicates: with two rows both at 5 the count is 2, so neither may keep 5 and
  // they end as 6 and 7.
  std::multiset<int> vecchi;
  for (const TNumeroOrdine& r : righe) vecchi.insert(r.Vecchio);
  for (int i = 0; i < n; ++i) {
    TNumeroOrdine& r = righe[size_t(i)];
    int candidato = r.Nuovo;
    if (i > 0 && righe[size_t(i - 1)].Nuovo >= candidato) candidato = righe[size_t(i - 1)].Nuovo + 1;
    // The old number of another row: its own counts once among the old numbers.
    const auto altroVecchio = [&](int v) {
      // Every old number counts as taken, even that of a row due to change, since it stays in the
      // dataset until that row is written.
      const size_t quanti = vecchi.count(v);
      return quanti > (v == r.Vecchio ? 1u : 0u);
    };
    while (candidato == 0 || altroVecchio(candidato) || tolti.count(candidato) > 0) ++candidato;
    r.Nuovo = candidato;
  }
  return n > 0 ? righe.back().Nuovo : 0;
}

// ---------------------------------------------------------------- items

TfdlgOrdinamentoItem::TfdlgOrdinamentoItem(int colonne, quint64 bookmark)
    : QTreeWidgetItem(QTreeWidgetItem::UserType), colonne_(colonne), bookmark_(bookmark) {}

// The hidden columns follow the visible ones: position at colonne_, then the old and the new
// number. They are cell text, and toInt answers 0 for text that is not a number.
int TfdlgOrdinamentoItem::Posizione() const { return text(colonne_).toInt(); }
void TfdlgOrdinamentoItem::SetPosizione(int posizione) { setText(colonne_, QString::number(posizione)); }
int TfdlgOrdinamentoItem::Vecchio() const { return text(colonne_ + 1).toInt(); }
int TfdlgOrdinamentoItem::Nuovo() const { return text(colonne_ + 2).toInt(); }
void TfdlgOrdinamentoItem::SetNuovo(int numero) { setText(colonne_ + 2, QString::number(numero)); }

// As cell text, "10" would sort before "9".
bool TfdlgOrdinamentoItem::operator<(const QTreeWidgetItem& other) const {
  const auto* o = dynamic_cast<const TfdlgOrdinamentoItem*>(&other);
  return o ? Posizione() < o->Posizione() : QTreeWidgetItem::operator<(other);
}

// ---------------------------------------------------------------- the list

TfdlgOrdinamentoLista::TfdlgOrdinamentoLista(TfdlgOrdinamento* dialogo) : QTreeWidget(dialogo), dialogo_(dialogo) {
  setRootIsDecorated(false);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::InternalMove);
  header()->setSectionsClickable(false);
}

void TfdlgOrdinamentoLista::dragMoveEvent(QDragMoveEvent* event) {
  // Only items of this list.
  if (event->source() != this) {
    event->ignore();
    return;
  }
  QTreeWidget::dragMoveEvent(event);
}

// Finds the row under the pointer and leaves the move to lvRigheDragDrop. The base handler is not
// called, as it would move the item too. A drop on empty space has no target and changes nothing.
void TfdlgOrdinamentoLista::dropEvent(QDropEvent* event) {
  if (event->source() != this) {
    event->ignore();
    return;
  }
  auto* destinazione = dynamic_cast<TfdlgOrdinamentoItem*>(itemAt(event->position().toPoint()));
  auto* trascinato = dialogo_->Selezionato();
  // The list moves its items itself: the dialog's order is the only one.
  event->setDropAction(Qt::IgnoreAction);
  // After a drag that ends as a move, Qt's item view removes the dragged row; the ignored action
  // set above keeps the item alive.
  event->accept();
  if (trascinato && destinazione) dialogo_->lvRigheDragDrop(trascinato, destinazione);
}

// ---------------------------------------------------------------- the dialog

TfdlgOrdinamento::TfdlgOrdinamento(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("fdlgOrdinamento"));
  setWindowTitle(QStringLiteral("Ordinamento righe"));
  auto* layout = new QHBoxLayout(this);
  lvRighe = new TfdlgOrdinamentoLista(this);
  lvRighe->setObjectName(QStringLiteral("lvRighe"));
  layout->addWidget(lvRighe, 1);
  auto* lato = new QVBoxLayout;
  layout->addLayout(lato);
  const auto pulsante = [this](const char* nome, const QString& hint, const QString& testo) {
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(nome));
    b->setToolTip(hint);
    b->setText(testo);
    // UpTimer and DownTimer do the repeating. Qt's own auto-repeat emits pressed and released at
    // each step, which would keep restarting them.
    b->setAutoRepeat(false);
    return b;
  };
  sbUp = pulsante("sbUp", QStringLiteral("Sposta la scelta selezionata in alto"), QStringLiteral("Su"));
  sbDown = pulsante("sbDown", QStringLiteral("Sposta la scelta selezionata in basso"), QStringLiteral("Giù"));
  lato->addWidget(sbUp);
  lato->addWidget(sbDown);
  lato->addStretch(1);
  btOk = new QPushButton(QStringLiteral("&Salva"), this);
  btOk->setObjectName(QStringLiteral("btOk"));
  btAnnulla = new QPushButton(QStringLiteral("&Annulla"), this);
  btAnnulla->setObjectName(QStringLiteral("btAnnulla"));
  // Push buttons in a QDialog are auto-default, so without this Enter in the list would trigger
  // one of them.
  btOk->setAutoDefault(false);
  btAnnulla->setAutoDefault(false);
  lato->addWidget(btOk);
  lato->addWidget(btAnnulla);
  UpTimer = new QTimer(this);
  UpTimer->setObjectName(QStringLiteral("UpTimer"));
  DownTimer = new QTimer(this);
  DownTimer->setObjectName(QStringLiteral("DownTimer"));

  if (NewLook().UseNewLook()) {
    const QColor c = palette().color(QPalette::Button);
    NewLook().SetButtonImage(QStringLiteral("Misc/Su"), sbUp, c);
    NewLook().SetButtonImage(QStringLiteral("Misc/Giu"), sbDown, c);
    NewLook().SetButtonImage(QStringLiteral("Vari/Salva"), btOk, c);
    NewLook().SetButtonImage(QStringLiteral("Vari/Annulla"), btAnnulla, c);
  }
  if (const QScreen* screen = QApplication::primaryScreen()) {
    const QRect r = screen->availableGeometry();
    setGeometry(30, 100, std::max(300, r.width() - 60), std::max(200, r.height() - 200));
  }

  connect(sbUp, &QToolButton::clicked, this, [this] { PulsantiClick(sbUp); });
  connect(sbDown, &QToolButton::clicked, this, [this] { PulsantiClick(sbDown); });
  connect(sbUp, &QToolButton::pressed, this, [this] { sbUpMouseDown(); });
  connect(sbUp, &QToolButton::released, this, [this] { sbUpMouseUp(); });
  connect(sbDown, &QToolButton::pressed, this, [this] { sbDownMouseDown(); });
  connect(sbDown, &QToolButton::released, this, [this] { sbDownMouseUp(); });
  connect(UpTimer, &QTimer::timeout, this, [this] { UpTimerTimer(); });
  connect(DownTimer, &QTimer::timeout, this, [this] { DownTimerTimer(); });
  connect(lvRighe, &QTreeWidget::itemSelectionChanged, this, [this] { AggiornaPulsanti(); });
  connect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  // A failed save shows its message and the dialog stays open.
  connect(btOk, &QPushButton::clicked, this, [this] { TFDBChildBase::Guarda([this] { btOkClick(); }); });
  AggiornaPulsanti();
}

TfdlgOrdinamento::~TfdlgOrdinamento() = default;

// Lists the rows in the order the dataset delivers them, then returns the dataset to its earlier
// row, or closes it if it was closed. The fields are looked up first, so a bad column list raises
// before the cursor moves.
void TfdlgOrdinamento::CaricaRighe(const QString& colonne, TKDBGriglia* griglia) {
  ListaCancellati.clear();
  lvRighe->clear();
  QList<TXField*> campi;
  for (const QString& nome : colonne.split(u';', Qt::SkipEmptyParts))
    if (TXField* f = Tabella->FindField(nome.trimmed())) campi << f;
  // Unknown names are skipped; only a list without one known field is an error.
  if (campi.isEmpty())
    throw XException(QStringLiteral("Non è stato possibile trovare i campi indicati nell'elenco delle colonne!"));
  colonne_ = int(campi.size());
  lvRighe->setColumnCount(colonne_ + 3);
  QStringList titoli;
  const int larghezzaA = QFontMetrics(lvRighe->font()).horizontalAdvance(u'A');
  for (int i = 0; i < colonne_; ++i) {
    TXField* f = campi[i];
    // A column found in the grid lends its title and width. Otherwise the width is DisplayWidth
    // letters: 20 with an 8 pixel 'A' gives 160.
    const int c = griglia ? griglia->IndiceColonna(f->FieldName()) : -1;
    if (c >= 0) {
      titoli << griglia->TitoloColonna(c);
      lvRighe->setColumnWidth(i, griglia->columnWidth(c) + 2);
    } else {
      titoli << f->DisplayLabel();
      lvRighe->setColumnWidth(i, f->DisplayWidth() * larghezzaA);
    }
  }
  titoli << QStringLiteral("Posizione") << QStringLiteral("Vecchio") << QStringLiteral("Nuovo");
  lvRighe->setHeaderLabels(titoli);
  for (int i = colonne_; i < colonne_ + 3; ++i) lvRighe->setColumnHidden(i, true);

  TXField* ordine = Tabella->FieldByName(Campo);
  TXField* stato = Stato.isEmpty() ? nullptr : Tabella->FieldByName(Stato);
  const bool aperto = Tabella->Active();
  TBookmark corrente = 0;
  int numeroCorrente = -1;
  if (aperto) {
    corrente = Tabella->GetBookmark();
    // The row to select is matched by order number below, and the first match wins among
    // duplicates.
    if (!Tabella->IsEmpty()) numeroCorrente = ordine->AsInteger();
  } else {
    Tabella->Open();
  }
  TfdlgOrdinamentoItem* daSelezionare = nullptr;
  {
    ControlliDisabilitati bloccati(Tabella);
    int posizione = 0;
    for (Tabella->First(); !Tabella->Eof(); Tabella->Next()) {
      const int numero = ordine->AsInteger();
      if (stato && stato->AsInteger() == 3) {
        ListaCancellati << QString::number(numero);
        continue;
      }
      auto* item = new TfdlgOrdinamentoItem(colonne_, Tabella->GetBookmark());
      for (int i = 0; i < colonne_; ++i) {
        item->setText(i, campi[i]->DisplayText());
        item->setTextAlignment(i, Allineamento(campi[i]->Alignment()));
      }
      item->SetPosizione(posizione++);
      item->setText(colonne_ + 1, QString::number(numero));
      item->SetNuovo(numero);
      lvRighe->addTopLevelItem(item);
      if (numero == numeroCorrente && !daSelezionare) daSelezionare = item;
    }
    if (aperto) {
      // Back where the user stood; the list is filled either way.
      IgnoraErrori([&] {
        if (corrente && Tabella->BookmarkValid(corrente)) Tabella->GotoBookmark(corrente);
      });
    } else {
      Tabella->Close();
    }
  }
  Ordina();
  if (!daSelezionare && lvRighe->topLevelItemCount() > 0)
    daSelezionare = static_cast<TfdlgOrdinamentoItem*>(lvRighe->topLevelItem(0));
  if (daSelezionare) lvRighe->setCurrentItem(daSelezionare);
  AggiornaPulsanti();
}

// Sorting stays disabled so that Qt does not re-sort at each cell change; otherwise SetPosizione
// could shuffle rows halfway through an update. sortItems sorts once, through the item's
// operator<.
void TfdlgOrdinamento::Ordina() {
  lvRighe->setSortingEnabled(false);
  lvRighe->sortItems(colonne_, Qt::AscendingOrder);
}

QList<TfdlgOrdinamentoItem*> TfdlgOrdinamento::Elementi() const {
  QList<TfdlgOrdinamentoItem*> out;
  for (int i = 0; i < lvRighe->topLevelItemCount(); ++i)
    out << static_cast<TfdlgOrdinamentoItem*>(lvRighe->topLevelItem(i));
  return out;
}

TfdlgOrdinamentoItem* TfdlgOrdinamento::Selezionato() const {
  const QList<QTreeWidgetItem*> sel = lvRighe->selectedItems();
  return sel.isEmpty() ? nullptr : static_cast<TfdlgOrdinamentoItem*>(sel.first());
}

// Renumbers the positions from 0, with the dragged row just above its target. In A, B, C, D,
// dropping D on B gives A 0, D 1, B 2, C 3; dropping A on C gives B 0, A 1, C 2, D 3. The last
// place is reached with the down button.
void TfdlgOrdinamento::lvRigheDragDrop(TfdlgOrdinamentoItem* trascinato, TfdlgOrdinamentoItem* destinazione) {
  if (!trascinato || !destinazione || trascinato == destinazione) return;
  Attesa attesa;
  int posizione = 0;
  for (TfdlgOrdinamentoItem* item : Elementi()) {
    if (item == trascinato) continue;
    if (item == destinazione) trascinato->SetPosizione(posizione++);
    item->SetPosizione(posizione++);
  }
  Ordina();
  lvRighe->setCurrentItem(trascinato);
  AggiornaPulsanti();
}

// Swaps positions with the neighbour, so they stay unique and without gaps; at either end nothing
// happens.
void TfdlgOrdinamento::PulsantiClick(QToolButton* pulsante) {
  TfdlgOrdinamentoItem* item = Selezionato();
  if (!item) return;
  const int indice = lvRighe->indexOfTopLevelItem(item);
  const int altro = pulsante == sbDown ? indice + 1 : indice - 1;
  if (altro < 0 || altro >= lvRighe->topLevelItemCount()) return;
  auto* vicino = static_cast<TfdlgOrdinamentoItem*>(lvRighe->topLevelItem(altro));
  const int p = item->Posizione();
  item->SetPosizione(vicino->Posizione());
  vicino->SetPosizione(p);
  Ordina();
  lvRighe->setCurrentItem(item);
  AggiornaPulsanti();
}

// Ripeti reads the enabled state set here to end a held-button repeat, so a move must finish with
// this call.
void TfdlgOrdinamento::AggiornaPulsanti() {
  TfdlgOrdinamentoItem* item = Selezionato();
  const int indice = item ? lvRighe->indexOfTopLevelItem(item) : -1;
  sbUp->setEnabled(item && indice > 0);
  sbDown->setEnabled(item && indice < lvRighe->topLevelItemCount() - 1);
}

// The first repeat comes after 400 ms; Ripeti then shortens the interval to 100 ms, and a new
// press sets 400 again.
void TfdlgOrdinamento::sbUpMouseDown() {
  UpTimer->setInterval(400);
  UpTimer->start();
}
void TfdlgOrdinamento::sbUpMouseUp() { UpTimer->stop(); }
void TfdlgOrdinamento::sbDownMouseDown() {
  DownTimer->setInterval(400);
  DownTimer->start();
}
void TfdlgOrdinamento::sbDownMouseUp() { DownTimer->stop(); }

// One tick of a held button. The timer rests during the move and restarts after it, so the 100 ms
// count from the end of a move and slow moves do not pile up.
void TfdlgOrdinamento::Ripeti(QToolButton* pulsante, QTimer* timer) {
  timer->setInterval(100);
  if (!pulsante->isEnabled() || !pulsante->isDown()) {
    timer->stop();
    return;
  }
  timer->stop();
  try {
    PulsantiClick(pulsante);
  } catch (...) {
    timer->stop();
    throw;
  }
  // At the first or last row the button is disabled and the repeat ends.
  if (pulsante->isDown() && pulsante->isEnabled()) timer->start();
}

void TfdlgOrdinamento::UpTimerTimer() { Ripeti(sbUp, UpTimer); }
void TfdlgOrdinamento::DownTimerTimer() { Ripeti(sbDown, DownTimer); }

// Results are copied back by index, so the list order must not change in between. The leading ::
// is needed because this method hides the free function of the same name.
void TfdlgOrdinamento::RinumeraOrdine() {
  const QList<TfdlgOrdinamentoItem*> items = Elementi();
  std::vector<TNumeroOrdine> righe;
  righe.reserve(size_t(items.size()));
  for (TfdlgOrdinamentoItem* item : items) righe.push_back({item->Vecchio(), item->Nuovo()});
  QList<int> cancellati;
  for (const QString& s : ListaCancellati) cancellati << s.toInt();
  MaxNumOrdine = ::RinumeraOrdine(righe, cancellati);
  for (int i = 0; i < items.size(); ++i) items[i]->SetNuovo(righe[size_t(i)].Nuovo);
}

void TfdlgOrdinamento::ScriviRighe() {
  ControlliDisabilitati bloccati(Tabella);
  const TBookmark corrente = Tabella->GetBookmark();
  TXField* ordine = Tabella->FieldByName(Campo);
  TXField* stato = Stato.isEmpty() ? nullptr : Tabella->FieldByName(Stato);
  // After a failure already on its way to the user: the table as it was.
  const auto ripristina = [&] {
    IgnoraErrori([&] {
      if (Tabella->State() == dsEdit || Tabella->State() == dsInsert) Tabella->Cancel();
    });
    try {
      if (corrente && Tabella->BookmarkValid(corrente))
        Tabella->GotoBookmark(corrente);
      else
        Tabella->First();
    } catch (...) {
      IgnoraErrori([&] { Tabella->First(); });
    }
  };
  try {
    for (TfdlgOrdinamentoItem* item : Elementi()) {
      if (item->text(colonne_ + 1) == item->text(colonne_ + 2)) continue;
      Tabella->GotoBookmark(item->Bookmark());
      Tabella->Edit();
      ordine->SetAsInteger(item->Nuovo());
      // Only state 0 becomes 1; a row in another state keeps it.
      if (stato && stato->AsInteger() == 0) stato->SetAsInteger(1);
      Tabella->Post();
    }
  } catch (...) {
    ripristina();
    throw;
  }
  ripristina();
}

// The numbers must exist before the rows are written, and an exception from either step skips
// accept.
void TfdlgOrdinamento::btOkClick() {
  Attesa attesa;
  RinumeraOrdine();
  ScriviRighe();
  accept();
}

// ---------------------------------------------------------------- entry

std::function<int(TfdlgOrdinamento&)>& EseguiDialogoOrdinamento() {
  // Returned by reference, so a caller can assign another function; it must answer a QDialog
  // result code.
  static std::function<int(TfdlgOrdinamento&)> run = [](TfdlgOrdinamento& d) { return d.exec(); };
  return run;
}

bool EseguiOrdinamento(QWidget* owner, const TParsOrdina& pars, int& maxNumOrdine) {
  if (!pars.Tabella)
    throw XException(QStringLiteral("Nessun record presente: impossibile utilizzare la funzione di ordinamento."));
  if (!pars.Tabella->Active()) pars.Tabella->Open();
  if (pars.Tabella->IsEmpty())
    throw XException(QStringLiteral("Nessun record presente: impossibile utilizzare la funzione di ordinamento."));
  TfdlgOrdinamento dialogo(owner);
  {
    // The inner scope ends the wait cursor before the modal run.
    Attesa attesa;
    dialogo.Tabella = pars.Tabella;
    dialogo.Campo = pars.CampoOrdine;
    dialogo.Stato = pars.CampoStato;
    dialogo.CaricaRighe(pars.Colonne, pars.Griglia);
  }
  const bool salvato = EseguiDialogoOrdinamento()(dialogo) == QDialog::Accepted;
  // A cancel leaves the caller's value as it was. A save with an empty list, when every row is in
  // state 3, gives 0.
  if (salvato) maxNumOrdine = dialogo.MaxNumOrdine;
  return salvato;
}
