// The chooser of a search's saved definitions ("Seleziona ricerca").
#include "framework/search/XZoomApriRicDlg.h"

#include "framework/search/XDialogoLancio.h"

#include "framework/search/KRicercaDLG.h"
#include "framework/search/XZoomConfig.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XScaleForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Standard, private and public: three small marks of their own.
QIcon Immagine(int indice) {
  QPixmap p(18, 18);
  p.fill(Qt::transparent);
  QPainter painter(&p);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colori[] = {QColor(0x60, 0x60, 0x60), QColor(0xC0, 0x80, 0x00), QColor(0x20, 0x70, 0xC0)};
  // An index outside 0 to 2 takes the first colour, and the shape below falls to the rounded bar
  // in the same way.
  painter.setBrush(colori[indice >= 0 && indice < 3 ? indice : 0]);
  painter.setPen(Qt::NoPen);
  if (indice == 1)
    painter.drawEllipse(3, 3, 12, 12);
  else if (indice == 2)
    painter.drawRect(3, 3, 12, 12);
  else
    painter.drawRoundedRect(2, 5, 14, 8, 2, 2);
  return QIcon(p);
}

}  // namespace

TfXZoomApriRicDlg::TfXZoomApriRicDlg(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("fXZoomApriRicDlg"));
  setWindowTitle(QStringLiteral("Seleziona ricerca"));
  auto* main = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
  icon->setFixedSize(32, 32);
  row->addWidget(icon, 0, Qt::AlignTop);
  lvElenco = new QTreeWidget(this);
  lvElenco->setObjectName(QStringLiteral("lvElenco"));
  lvElenco->setColumnCount(1);
  lvElenco->setHeaderHidden(true);
  lvElenco->setRootIsDecorated(false);
  lvElenco->setColumnWidth(0, 220);
  lvElenco->setIconSize(QSize(18, 18));
  lvElenco->setEditTriggers(QAbstractItemView::NoEditTriggers);
  row->addWidget(lvElenco, 1);
  spDelete = new QToolButton(this);
  spDelete->setObjectName(QStringLiteral("spDelete"));
  spDelete->setAutoRaise(true);
  spDelete->setToolTip(QStringLiteral("Elimina la ricerca selezionata"));
  spDelete->setStatusTip(QStringLiteral("Elimina la ricerca selezionata"));
  spDelete->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  row->addWidget(spDelete, 0, Qt::AlignTop);
  main->addLayout(row, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btOk = new QPushButton(QStringLiteral("&Ok"), this);
  btOk->setObjectName(QStringLiteral("btOk"));
  btOk->setDefault(true);
  btAnnulla = new QPushButton(QStringLiteral("&Annulla"), this);
  btAnnulla->setObjectName(QStringLiteral("btAnnulla"));
  buttons->addWidget(btOk);
  buttons->addWidget(btAnnulla);
  main->addLayout(buttons);
  resize(320, 260);
  ScalaForm(this);
  setWindowIcon(QApplication::windowIcon());

  connect(btOk, &QPushButton::clicked, this, [this] { Conferma(); });
  connect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  connect(lvElenco, &QTreeWidget::itemDoubleClicked, this, [this] { Conferma(); });
  // Elimina refuses the standard definition by throwing, and an exception must not leave a Qt
  // slot, so the click goes through RunGuarded.
  connect(spDelete, &QToolButton::clicked, this, [this] { RunGuarded([this] { Elimina(); }); });
}

// FCodice must be set first. Each item carries its definition's file name in UserRole, from which
// Conferma and Elimina take it; the text is for display and for spotting the standard definition.
void TfXZoomApriRicDlg::Riempi() {
  lvElenco->clear();
  std::vector<TXZoomFile> list;
  GetZoomConfig().GetList(FCodice, list);
  for (const TXZoomFile& f : list) {
    auto* item = new QTreeWidgetItem(lvElenco, QStringList{f.FCaption});
    item->setIcon(0, Immagine(f.FImageIndex));
    item->setData(0, Qt::UserRole, f.FFileName);
    item->setData(0, Qt::UserRole + 1, f.FImageIndex);
  }
  SelezionaPrimo();
}

// Also runs after a deletion, so the choice returns to the top item and OK goes grey once the list
// is empty.
void TfXZoomApriRicDlg::SelezionaPrimo() {
  btOk->setEnabled(lvElenco->topLevelItemCount() > 0);
  if (lvElenco->topLevelItemCount() > 0) {
    lvElenco->setCurrentItem(lvElenco->topLevelItem(0));
    lvElenco->setFocus();
  }
}

// With no current item the dialog stays open; otherwise the file name is stored before accept()
// ends the dialog, so that the launching routine can read it.
void TfXZoomApriRicDlg::Conferma() {
  QTreeWidgetItem* item = lvElenco->currentItem();
  if (!item) return;
  _NomeDescrittore = item->data(0, Qt::UserRole).toString();
  accept();
}

void TfXZoomApriRicDlg::Elimina() {
  QTreeWidgetItem* item = lvElenco->currentItem();
  if (!item) return;
  // The standard definition is known by the caption both stores give it in GetList, not by its
  // image index.
  if (item->text(0).compare(QStringLiteral("[Standard]"), Qt::CaseInsensitive) == 0) {
    throw XException(QStringLiteral("Non è possibile eliminare la ricerca standard"));
  }
  if (MostraMessaggio(QStringLiteral("Conferma eliminazione della ricerca selezionata ?"), mtConfirmation,
                      {mbYes, mbNo}) != mrYes) {
    return;
  }
  // The store goes first: if it throws, the item is still in the list. Deleting a QTreeWidgetItem
  // also takes it out of its tree.
  GetZoomConfig().DeleteFile(item->data(0, Qt::UserRole).toString(), FCodice);
  delete item;
  SelezionaPrimo();
}

// Returns a reference to the function that runs the dialog, so assigning to it replaces the modal
// exec() for later calls of SelezionaRicercaSalvata.
std::function<int(QDialog*)>& EseguiDialogoSelezionaRicerca() {
  static std::function<int(QDialog*)> run = [](QDialog* d) { return d->exec(); };
  return run;
}

QString SelezionaRicercaSalvata(QWidget* owner, const QString&, const QString& codice) {
  TDialogoLancio<TfXZoomApriRicDlg> dlg(owner);
  dlg->FCodice = codice;
  dlg->Riempi();
  // The owner may be destroyed while the dialog runs and take the dialog with it, so dlg is tested
  // again before its field is read. Cancel and a lost dialog both give an empty string.
  if (EseguiDialogoSelezionaRicerca()(dlg.get()) != QDialog::Accepted || !dlg) return QString();
  return dlg->_NomeDescrittore;
}
