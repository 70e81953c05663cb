/*
 * Turns the last menu choice into a program code, asks the installed reader for the user's access
 * to it, then refuses, raises the view already open or creates one. The window pointer and the
 * reader are statics shared by the whole process, so both should be installed before the first
 * launch. Without a reader the access type stays 0, which is not the refused value.
 */
#include "framework/shell/FormScelta.h"

#include "framework/shell/KMessages.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace {

TMenuSceltaWindow*& MenuWindow() {
  static TMenuSceltaWindow* window = nullptr;
  return window;
}

bool HasGui() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }
void ShowWaitCursor() {
  if (HasGui()) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}
void DefaultCursor() {
  // Qt stacks override cursors, so the loop also removes those set by callers.
  if (HasGui())
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

}  // namespace

void SetMenuSceltaWindow(TMenuSceltaWindow* window) { MenuWindow() = window; }

TLetturaAccessoScelta& LeggiAccessoScelta() {
  static TLetturaAccessoScelta lettura;
  return lettura;
}

bool ApriFormScelta(const TFormSceltaClass& classe, TFormScelta*& form, int modo) {
  TMenuSceltaWindow* window = MenuWindow();
  QString scelta = window ? window->UltimaScelta() : QString();
  // With no menu choice the class name stands in, less its first two characters:
  // "TfXzqvAgentiView" gives "XzqvAgentiView".
  if (scelta.isEmpty()) {
    scelta = classe.name.mid(2);
    if (window) window->SetUltimaScelta(scelta);
  }
  // Only the part before the first ";" is the code: "ABC;1" is looked up as "ABC".
  const QString programma = scelta.contains(QLatin1Char(';')) ? scelta.left(scelta.indexOf(QLatin1Char(';'))) : scelta;
  int tipoAccesso = 0;
  int visibilita = 0;
  if (LeggiAccessoScelta()) LeggiAccessoScelta()(programma, tipoAccesso, visibilita);
  if (tipoAccesso == 3) {
    DefaultCursor();
    MostraMessaggio(QStringLiteral("Accesso non consentito al programma!"), mtWarning, {mbOK});
    if (window) {
      if (window->MDIChildCount() == 0) window->MDIChildClose();
      window->SetUltimaScelta(QString());
      window->SetUltimaSceltaHelp(QString());
    }
    return false;
  }
  ShowWaitCursor();
  bool creato = false;
  try {
    // Raising an existing view leaves creato false, so a false result does not by itself mean
    // refusal.
    if (form) {
      form->BringToFront();
    } else if (classe.create) {
      form = classe.create();
      if (form) {
        form->InitProtezioni(tipoAccesso, visibilita, window ? window->UltimaSceltaHelp() : QString(), modo);
        form->Show();
        creato = true;
      }
    }
  } catch (...) {
    // The choice is cleared here as on success, so the next launch cannot pick up a stale one.
    if (window) {
      window->SetUltimaScelta(QString());
      window->SetUltimaSceltaHelp(QString());
    }
    DefaultCursor();
    throw;
  }
  if (window) {
    window->SetUltimaScelta(QString());
    window->SetUltimaSceltaHelp(QString());
  }
  DefaultCursor();
  return creato;
}
