/*
 * Reads a user's unlinked notes into plain rows, sorts them in memory and shows them in a tree
 * window. Riempi goes to the database, while a click on a column title only sorts Righe again and
 * redraws. Item i of the tree stands for Righe[i], because MostraRighe rebuilds the tree after
 * each sort, and opening a note by its row number depends on that.
 */
#include "framework/shell/XPINElenco.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XFormatSettings.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XPINMain.h"

#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QScreen>
#include <QSqlQuery>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

std::vector<TXRigaElencoPostIN> RigheElencoPostIN(TXDatabase& company, TXDatabase* login, int utente) {
  // Stays empty without a login database, and then each sender reads "Nessuno".
  QHash<int, QString> names;
  if (login) {
    QSqlQuery u = login->ExecSQL(QStringLiteral("SELECT IdUtente, DsUtente FROM Utenti"));
    while (u.next()) names.insert(u.value(0).toInt(), u.value(1).toString());
  }
  std::vector<TXRigaElencoPostIN> rows;
  // The left join keeps notes without attachments, and COUNT( A.KPostIN ) skips the null it yields
  // for them, so they get 0 rather than 1.
  QSqlQuery q = company.ExecSQL(
      QStringLiteral(
          "SELECT P.KPostIN, P.IdUtente, P.Data, P.Ora, P.IdUtenteDa, P.Oggetto, COUNT( A.KPostIN ) AS Allegati "
          "FROM PostIN P LEFT JOIN PostINAll A ON A.KPostIN = P.KPostIN "
          "WHERE P.IdUtente = :IdUtente AND P.FlCollegata = 0 "
          "GROUP BY P.KPostIN, P.IdUtente, P.Data, P.Ora, P.IdUtenteDa, P.Oggetto ORDER BY P.KPostIN"),
      {{QStringLiteral(":IdUtente"), utente}});
  while (q.next()) {
    TXRigaElencoPostIN r;
    r.KPostIN = q.value(0).toInt();
    r.Data = q.value(2).toDateTime().date();
    if (!r.Data.isValid()) r.Data = q.value(2).toDate();
    const auto it = names.constFind(q.value(4).toInt());
    r.Da = it == names.constEnd() ? QStringLiteral("Nessuno") : *it;
    r.Titolo = q.value(5).toString();
    r.Allegati = q.value(6).toInt();
    rows.push_back(r);
  }
  return rows;
}

void OrdinaElencoPostIN(std::vector<TXRigaElencoPostIN>& rows, int column, bool descending) {
  const auto less = [column](const TXRigaElencoPostIN& a, const TXRigaElencoPostIN& b) {
    switch (column) {
      case 0: return a.Da.compare(b.Da, Qt::CaseSensitive) < 0;
      case 1: return a.Titolo.compare(b.Titolo, Qt::CaseSensitive) < 0;
      // Written as yyyyMMdd, the text order is the date order; an invalid date gives an empty text
      // and sorts before the others.
      default: return a.Data.toString(QStringLiteral("yyyyMMdd")) < b.Data.toString(QStringLiteral("yyyyMMdd"));
    }
  };
  // Descending swaps the arguments instead of reversing the result, so equal rows keep their
  // relative order both ways: notes 3 and 5 of one day, read in key order, stay 3 then 5.
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const auto& a, const auto& b) { return descending ? less(b, a) : less(a, b); });
}

TfPINElenco::TfPINElenco(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), vOwner(owner) {
  setObjectName(QStringLiteral("fPINElenco"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Elenco memorandum"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Elenco = new QTreeWidget(this);
  Elenco->setObjectName(QStringLiteral("Elenco"));
  Elenco->setRootIsDecorated(false);
  Elenco->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Elenco->setHeaderLabels({QStringLiteral("Da"), QStringLiteral("Titolo"), QStringLiteral("Data")});
  Elenco->setColumnWidth(0, 150);
  Elenco->setColumnWidth(1, 150);
  Elenco->setColumnWidth(2, 100);
  Elenco->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  Elenco->header()->setSectionsClickable(true);
  layout->addWidget(Elenco);
  resize(420, 300);
  if (const QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
  connect(Elenco->header(), &QHeaderView::sectionClicked, this, [this](int column) { OrdinaPer(column); });
  connect(Elenco, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { ApriRiga(Elenco->indexOfTopLevelItem(item)); });
}

// The chosen column and direction survive a refill, so a list refreshed after a note changed stays
// sorted as the user left it. Without a notes database the list is empty.
void TfPINElenco::Riempi() {
  Righe.clear();
  if (DatabasePostIN()) Righe = RigheElencoPostIN(*DatabasePostIN(), DatabaseUtenti(), UtenteCorrente().Codice);
  OrdinaElencoPostIN(Righe, ColumnOrder, ColumnOrderDesc);
  MostraRighe();
  if (Elenco->topLevelItemCount() > 0) Elenco->setCurrentItem(Elenco->topLevelItem(0));
}

void TfPINElenco::MostraRighe() {
  setUpdatesEnabled(false);
  Elenco->clear();
  const QIcon clip = style()->standardIcon(QStyle::SP_FileIcon);
  for (const TXRigaElencoPostIN& r : Righe) {
    auto* item = new QTreeWidgetItem(Elenco, {r.Da, r.Titolo, DateToStr(r.Data)});
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    item->setData(0, Qt::UserRole, r.KPostIN);
    if (r.Allegati > 0) item->setIcon(0, clip);
  }
  for (int c = 0; c < 3; ++c) Elenco->headerItem()->setIcon(c, QIcon());
  Elenco->headerItem()->setIcon(ColumnOrder,
                                style()->standardIcon(ColumnOrderDesc ? QStyle::SP_ArrowDown : QStyle::SP_ArrowUp));
  setUpdatesEnabled(true);
}

void TfPINElenco::OrdinaPer(int column) {
  // The list starts on column 0 ascending, so a first click on "Da" already turns it to
  // descending, while a first click on "Data" sorts by day ascending.
  if (column == ColumnOrder)
    ColumnOrderDesc = !ColumnOrderDesc;
  else {
    ColumnOrder = column;
    ColumnOrderDesc = false;
  }
  OrdinaElencoPostIN(Righe, ColumnOrder, ColumnOrderDesc);
  MostraRighe();
}

void TfPINElenco::ApriRiga(int row) {
  // indexOfTopLevelItem gives -1 for an item that is not at the top level.
  if (row < 0 || row >= int(Righe.size())) return;
  // The note is owned by the list's owner, not by the list: a child of the list would be destroyed
  // when the list closes.
  ApriPostIN(vOwner, Righe[size_t(row)].KPostIN, true, true);
}

// The window deletes itself on closing, so the returned pointer must not be used after that.
TfPINElenco* MostraElencoPostIN(QWidget* owner) {
  auto* w = new TfPINElenco(owner);
  w->Riempi();
  w->show();
  return w;
}
