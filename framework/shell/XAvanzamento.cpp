/*
 * Records each progress step in a list and mirrors it on the main window's bar when a window was
 * given. Inizia opens a run, Avanza counts within it and Chiudi ends it; outside a run the last
 * two do nothing.
 */
#include "framework/shell/XAvanzamento.h"

#include "framework/shell/MdiMainBase.h"

#include <QGuiApplication>

TXAvanzamento::TXAvanzamento() : TXAvanzamento(MainWindowBase()) {}

TXAvanzamento::TXAvanzamento(TFMDIMainBase* finestra) : finestra_(finestra) {}

TXAvanzamento::~TXAvanzamento() {
  try {
    Chiudi();
  } catch (...) {
    // Going away: a progress window that fails to close has nothing to report.
  }
}

void TXAvanzamento::Inizia(int Massimo, const QString& Testo) {
  Chiudi();
  aperto_ = true;
  posizione_ = 0;
  passi_ << TPassoAvanzamento{TPassoAvanzamento::Inizio, Massimo, Testo};
  if (!finestra_) return;
  // Without a GUI application there is no cursor to change; cursore_ makes Chiudi undo just the
  // override set here.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    cursore_ = true;
  }
  finestra_->InizializzaProgressBar(Massimo, Testo);
}

void TXAvanzamento::Avanza() {
  if (!aperto_) return;
  ++posizione_;
  passi_ << TPassoAvanzamento{TPassoAvanzamento::Avanzamento, posizione_, QString()};
  if (finestra_) finestra_->PosizioneProgressBar(posizione_);
}

void TXAvanzamento::Chiudi() {
  if (!aperto_) return;
  // Cleared first, so if the window raises below, the destructor does not close a second time.
  aperto_ = false;
  passi_ << TPassoAvanzamento{TPassoAvanzamento::Fine, posizione_, QString()};
  if (cursore_) QGuiApplication::restoreOverrideCursor();
  cursore_ = false;
  if (finestra_) finestra_->ChiudiProgressBar();
}
