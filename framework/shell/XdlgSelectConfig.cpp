/*
 * Lets the user pick one configuration from a modal list and offers this as an
 * IConfigChoicePresenter. Choose fills the list, runs the dialog and hands back the chosen row;
 * the default button or a double click accepts, the other button rejects. The key handler can turn
 * Enter and the arrows into focus moves.
 */
#include "framework/shell/XdlgSelectConfig.h"

#include "framework/shell/XScaleForm.h"
#include "framework/shell/kIMainFN.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFXdlgSelectConfig::TFXdlgSelectConfig(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Selezione configurazione"));
  setWindowIcon(QApplication::windowIcon());
  lbConfigurazioni = new QListWidget(this);
  lbConfigurazioni->setObjectName(QStringLiteral("lbConfigurazioni"));
  btOk = new QPushButton(QStringLiteral("&Seleziona"), this);
  btOk->setObjectName(QStringLiteral("btOk"));
  btOk->setDefault(true);
  btAnnulla = new QPushButton(QStringLiteral("&Termina"), this);
  btAnnulla->setObjectName(QStringLiteral("btAnnulla"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOk);
  buttons->addWidget(btAnnulla);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbConfigurazioni);
  layout->addLayout(buttons);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  connect(lbConfigurazioni, &QListWidget::itemDoubleClicked, this, [this] { lbConfigurazioniDblClick(); });
  resize(320, 260);
  setFixedSize(size());
  ScalaForm(this);
}

void TFXdlgSelectConfig::lbConfigurazioniDblClick() {
  // Without a current row there is nothing to choose, so the dialog stays open.
  if (lbConfigurazioni->currentRow() >= 0) accept();
}

void TFXdlgSelectConfig::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  // Enter moves the focus, backwards with Shift, only when TastoEnter is set. Otherwise it goes on
  // to QDialog, which presses the default button.
  if (enter && IDatiINI() && IDatiINI()->TastoEnter) {
    focusNextPrevChild(!shift);
    return;
  }
  // Keys come here only when the focused child leaves them unhandled, so the list still uses the
  // arrows to change its row.
  if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
    focusNextPrevChild(event->key() == Qt::Key_Down);
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TWidgetConfigChoicePresenter::Choose(const QStringList& names, int& index) {
  TFXdlgSelectConfig dialog(QApplication::activeWindow());
  dialog.lbConfigurazioni->addItems(names);
  dialog.lbConfigurazioni->setCurrentRow(index);
  // Accepting with no current row counts as no choice. The caller's index is left as it was
  // whenever the answer is false.
  if (dialog.exec() != QDialog::Accepted || dialog.lbConfigurazioni->currentRow() < 0) return false;
  index = dialog.lbConfigurazioni->currentRow();
  return true;
}
