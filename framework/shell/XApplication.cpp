/*
 * Catches what escapes an event's delivery and reports it: the main window's handler comes first,
 * and a message box serves when there is no main window.
 */
#include "framework/shell/XApplication.h"

#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/MdiMainBase.h"

void GestisciEccezioneNonGestita(const std::exception& e) {
  if (TFMDIMainBase* main = MainWindowBase()) {
    main->MostraEccezione(e);
    return;
  }
  // Reached only without a main window; with one, EAbort goes to MostraEccezione like the rest.
  if (dynamic_cast<const EAbort*>(&e)) return;
  const auto* xe = dynamic_cast<const XException*>(&e);
  MostraMessaggio(xe ? xe->Message() : QString::fromUtf8(e.what()), mtError, {mbOK});
}

bool TXApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    GestisciEccezioneNonGestita(e);
  } catch (...) {
    MostraMessaggio(QStringLiteral("Errore imprevisto."), mtError, {mbOK});
  }
  return false;
}
