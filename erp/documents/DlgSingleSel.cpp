/*
 * Shows delimited texts as rows of a list and hands back the chosen row as one comma-joined text.
 * InitForm splits each text into columns and preselects a row, so it must come before the modal
 * run. Conferma stores the choice before it accepts, and ElencoCampiSel is read after the run.
 */
#include "erp/documents/DlgSingleSel.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "framework/shell/KMessages.h"

QStringList DividiVoceSceltaSingola(const QString& voce, int NCampi) {
  const QStringList parti = voce.split(QChar(1));
  QStringList campi;
  // The bounds check pads short items: a text with the two parts "A" and " B " and NCampi 3 gives
  // "A", "B" and an empty third field.
  for (int i = 0; i < NCampi; ++i) campi << (i < parti.size() ? parti[i].trimmed() : QString());
  return campi;
}

QString UnisciSceltaSingola(const QStringList& campi) { return campi.join(QLatin1Char(',')); }

void DividiSceltaCodiceDescrizione(const QString& scelta, QString& codice, QString& descrizione) {
  // Later commas stay in the description: "C1,Red, large" gives "C1" and "Red, large".
  const int virgola = scelta.indexOf(QLatin1Char(','));
  if (virgola < 0) {
    codice = scelta;
    descrizione.clear();
  } else {
    codice = scelta.left(virgola);
    descrizione = scelta.mid(virgola + 1);
  }
}

TFDlgSingleSel::TFDlgSingleSel(QWidget* owner) : TfdlgBaseICO(owner) {
  setObjectName(QStringLiteral("FDlgSingleSel"));
  setWindowTitle(QStringLiteral("Finestra scelta singola"));
  lvSelezione = new QTreeWidget(Contenuto);
  lvSelezione->setObjectName(QStringLiteral("lvSelezione"));
  lvSelezione->setHeaderHidden(true);
  lvSelezione->setRootIsDecorated(false);
  lvSelezione->setSelectionMode(QAbstractItemView::SingleSelection);
  lvSelezione->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvSelezione->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvSelezione->setSortingEnabled(false);
  auto* layout = qobject_cast<QVBoxLayout*>(Contenuto->layout());
  if (!layout) layout = new QVBoxLayout(Contenuto);
  layout->addWidget(lvSelezione);
  // Removes the connections btOk already has to this dialog, so that a click runs only Conferma
  // and the choice is stored before closing.
  disconnect(btOk, nullptr, this, nullptr);
  connect(btOk, &QPushButton::clicked, this, &TFDlgSingleSel::Conferma);
  connect(lvSelezione, &QTreeWidget::itemDoubleClicked, this, [this] { Conferma(); });
}

bool TFDlgSingleSel::InitForm(const QString& Titolo, const QStringList& Lista, int NCampi, const QString& Default) {
  setWindowTitle(Titolo);
  const int colonne = NCampi > 0 ? NCampi : 1;
  lvSelezione->clear();
  lvSelezione->setColumnCount(colonne);
  for (const QString& voce : Lista) {
    auto* item = new QTreeWidgetItem(lvSelezione, DividiVoceSceltaSingola(voce, colonne));
    // The loop does not stop at a match, so with duplicate codes the last matching row stays
    // selected.
    if (!Default.isEmpty() && item->text(0).compare(Default, Qt::CaseInsensitive) == 0) {
      lvSelezione->setCurrentItem(item);
      item->setSelected(true);
    }
  }
  for (int c = 0; c < colonne; ++c) lvSelezione->resizeColumnToContents(c);
  return Lista.size() > 1;
}

void TFDlgSingleSel::Conferma() {
  // Clearing first keeps a choice from an earlier run from surviving a confirmation without a
  // selection.
  _ElencoCampiSel.clear();
  const auto scelti = lvSelezione->selectedItems();
  if (!scelti.isEmpty()) {
    QStringList campi;
    for (int c = 0; c < lvSelezione->columnCount(); ++c) campi << scelti.first()->text(c);
    _ElencoCampiSel = UnisciSceltaSingola(campi);
  }
  accept();
}

std::function<int(TFDlgSingleSel&)>& EseguiDialogoSceltaSingola() {
  static std::function<int(TFDlgSingleSel&)> runner = [](TFDlgSingleSel& dlg) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || AccumuloMessaggiAttivo())
      return int(QDialog::Rejected);
    return dlg.exec();
  };
  // The reference is to the static object, so assigning to it replaces the runner for later calls
  // too.
  return runner;
}
