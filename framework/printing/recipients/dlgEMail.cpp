/*
 * Shows a list of e-mail addresses with check boxes and gives back the ticked ones as text.
 * EseguiSceltaIndirizziEMail drives it: it creates the dialog, loads and sorts the rows, runs it
 * and reads the ticks on acceptance. The rows live only in the tree widget: Mostra writes entries
 * into it and Voci reads them back, so a sort is a round trip through both. Changing the kind in
 * the combo box loads the rows anew, while a click on a column header only reorders them.
 */
#include "framework/printing/recipients/dlgEMail.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/shell/ClassRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The header labels, the texts in Mostra, the reads in Voci and the column number passed to
// OrdinaVociEMail all rely on the same column order.
constexpr int kColonne = 4;

QIcon IconaRiga(int icona) {
  QStyle* s = QApplication::style();
  switch (icona) {
    case 0: return s->standardIcon(QStyle::SP_DirHomeIcon);             // customers and their contacts
    case 1: return s->standardIcon(QStyle::SP_DriveNetIcon);            // suppliers and their contacts
    case 2: return s->standardIcon(QStyle::SP_DirIcon);                 // destinations
    case 5: return s->standardIcon(QStyle::SP_FileDialogNewFolder);     // provisional customers
    case 6: return s->standardIcon(QStyle::SP_FileDialogDetailedView);  // provisional suppliers
    case 7: return s->standardIcon(QStyle::SP_FileIcon);                // recipients of an account
    case 8: return s->standardIcon(QStyle::SP_FileLinkIcon);            // recipients of a destination
    // Numbers without a case, such as 3 and 4, give a row without an icon.
    default: return {};
  }
}

// Qt keeps override cursors on a stack, so each one set needs one restore. The destructor sees to
// it even when loading throws.
class WaitCursor {
 public:
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

}  // namespace

// The database may be null, in which case Database() looks one up. FormCreate already needs it, so
// without one the constructor raises.
TfdlgEMail::TfdlgEMail(QWidget* owner, TXDatabase* database) : TfdlgBase(owner), database_(database) {
  setObjectName(QStringLiteral("fdlgEMail"));
  setWindowTitle(QStringLiteral("Indirizzi E-Mail"));
  btOk->setText(QStringLiteral("&Ok"));
  btOk->setDefault(true);
  btAnnulla->setText(QStringLiteral("&Annulla"));

  auto* layout = new QVBoxLayout(Contenuto);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout;
  lblAnagrafica = new QLabel(QStringLiteral("Tipo di anagrafica:"), Contenuto);
  cbAnagrafica = new QComboBox(Contenuto);
  cbAnagrafica->setObjectName(QStringLiteral("cbAnagrafica"));
  cbAnagrafica->setMaxVisibleItems(20);
  lblAnagrafica->setBuddy(cbAnagrafica);
  row->addWidget(lblAnagrafica);
  row->addWidget(cbAnagrafica, 1);
  layout->addLayout(row);
  Lista = new QTreeWidget(Contenuto);
  Lista->setObjectName(QStringLiteral("Lista"));
  Lista->setColumnCount(kColonne);
  Lista->setHeaderLabels({QStringLiteral("Ragione sociale"), QStringLiteral("Località"), QStringLiteral("Referente"),
                          QStringLiteral("Indirizzo E-Mail")});
  Lista->setRootIsDecorated(false);
  Lista->setUniformRowHeights(true);
  Lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Lista->header()->setSectionsClickable(true);
  // The indicator is only a mark: the tree's own sorting stays off, and Ordina arranges the rows
  // and sets the arrow.
  Lista->header()->setSortIndicatorShown(true);
  Lista->setColumnWidth(0, 220);
  Lista->setColumnWidth(1, 120);
  Lista->setColumnWidth(2, 160);
  layout->addWidget(Lista, 1);
  resize(760, 420);

  connect(Lista->header(), &QHeaderView::sectionClicked, this, [this](int c) { ListaColumnClick(c); });
  FormCreate();
  // The activated signal comes only from the user's choice, so filling the box in code loads
  // nothing.
  connect(cbAnagrafica, qOverload<int>(&QComboBox::activated), this, [this] { cbAnagraficaClick(); });
}

TXDatabase& TfdlgEMail::Database() const {
  if (database_) return *database_;
  if (TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"))) return *db;
  throw XException(QStringLiteral("Database della ditta non disponibile!"));
}

void TfdlgEMail::FormCreate() {
  setWindowIcon(QApplication::windowIcon());
  cbAnagrafica->addItems(AnagraficheEMail());
  cbAnagrafica->setCurrentIndex(0);
  ColumnOrder = 0;
  ColumnOrderDesc = false;
  Recapiti = RecapitiStandard();
  // These entries follow the fixed ones. CaricaIndirizzi passes the box's position on as it is, so
  // changing the order of the entries changes what gets loaded.
  cbAnagrafica->addItems(AssegnaIndiciRecapiti(Recapiti, TipiDocumentoConRecapiti(Database())));
}

// Replaces all rows. Painting is off meanwhile, and the items are added in one go, so a long list
// does not flicker.
void TfdlgEMail::Mostra(const std::vector<TXVoceEMail>& voci) {
  Lista->setUpdatesEnabled(false);
  Lista->clear();
  QList<QTreeWidgetItem*> items;
  for (const TXVoceEMail& v : voci) {
    auto* item = new QTreeWidgetItem({v.RagioneSociale, v.Localita, v.Referente, v.EMail});
    item->setIcon(0, IconaRiga(v.Icona));
    // An icon cannot be turned back into its number, so the number is stored with the row for
    // Voci.
    item->setData(0, Qt::UserRole, v.Icona);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, v.Selezionata ? Qt::Checked : Qt::Unchecked);
    items << item;
  }
  Lista->addTopLevelItems(items);
  Lista->setUpdatesEnabled(true);
}

// The reverse of Mostra, including ticks made by hand. A field of TXVoceEMail that is not handled
// in both methods is lost at the first sort.
std::vector<TXVoceEMail> TfdlgEMail::Voci() const {
  std::vector<TXVoceEMail> voci;
  for (int i = 0; i < Lista->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = Lista->topLevelItem(i);
    TXVoceEMail v;
    v.Icona = item->data(0, Qt::UserRole).toInt();
    v.RagioneSociale = item->text(0);
    v.Localita = item->text(1);
    v.Referente = item->text(2);
    v.EMail = item->text(3);
    v.Selezionata = item->checkState(0) == Qt::Checked;
    voci.push_back(v);
  }
  return voci;
}

// The list is emptied before the database is read, so a failed load leaves no rows of the previous
// kind on screen.
void TfdlgEMail::CaricaIndirizzi(const QString& Indirizzi) {
  WaitCursor wait;
  Lista->setUpdatesEnabled(false);
  Lista->clear();
  Lista->setUpdatesEnabled(true);
  Mostra(CaricaVociEMail(Database(), cbAnagrafica->currentIndex(), Recapiti, Indirizzi));
}

void TfdlgEMail::LeggiIndirizzi(QString& Indirizzi) { Indirizzi = IndirizziSelezionati(Voci()); }

void TfdlgEMail::Ordina() {
  std::vector<TXVoceEMail> voci = Voci();
  OrdinaVociEMail(voci, ColumnOrder, ColumnOrderDesc);
  Mostra(voci);
  Lista->header()->setSortIndicator(ColumnOrder, ColumnOrderDesc ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TfdlgEMail::cbAnagraficaClick() {
  // Reloaded from the text given at the start: ticks made by hand are lost.
  const int column = ColumnOrder;
  ColumnOrder = 0;
  CaricaIndirizzi(vIndirizzo);
  ColumnOrder = column;
  // The new rows come in the order of loading, so the column and direction in force before are
  // applied again.
  Ordina();
}

// The list starts ascending on column 0. A click on 0 turns it descending, a click on 3 sorts
// ascending by address, and a second click on 3 descending.
void TfdlgEMail::ListaColumnClick(int column) {
  if (column == ColumnOrder)
    ColumnOrderDesc = !ColumnOrderDesc;
  else {
    ColumnOrder = column;
    ColumnOrderDesc = false;
  }
  Ordina();
}

TXDialogoEMailHooks& DialogoEMailHooks() {
  static TXDialogoEMailHooks hooks;
  return hooks;
}

// On cancel it returns false and Indirizzi keeps its text; on acceptance the ticked addresses
// replace it.
bool EseguiSceltaIndirizziEMail(QWidget* owner, QString& Indirizzi) {
  std::unique_ptr<TfdlgEMail> dlg(XCreaDialogo<TfdlgEMail>(QStringLiteral("TfdlgEMail"), owner));
  // Kept for cbAnagraficaClick, which loads from this text again whenever the kind changes.
  dlg->vIndirizzo = Indirizzi;
  dlg->CaricaIndirizzi(Indirizzi);
  dlg->Ordina();
  const int result = DialogoEMailHooks().Run ? DialogoEMailHooks().Run(*dlg) : dlg->exec();
  if (result != QDialog::Accepted) return false;
  dlg->LeggiIndirizzi(Indirizzi);
  return true;
}

void InstallaDialogoIndirizziEMail() {
  SetSceltaIndirizziEMail([](QObject* owner, QString& indirizzi) {
    // The owner can be an object that is not a widget, such as a report module. The cast then
    // gives null and the active window becomes the parent.
    QWidget* parent = qobject_cast<QWidget*>(owner);
    if (!parent) parent = QApplication::activeWindow();
    return EseguiSceltaIndirizziEMail(parent, indirizzi);
  });
}

void RimuoviDialogoIndirizziEMail() { SetSceltaIndirizziEMail(nullptr); }
