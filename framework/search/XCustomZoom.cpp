/*
 * Maps search codes to the functions that make their replacement searches, in one process-wide
 * table; registering, removing and looking up each pass the code through Chiave first.
 */
#include "framework/search/XCustomZoom.h"

#include <QHash>

namespace {
QHash<QString, TXCustomZoomClass>& Registry() {
  static QHash<QString, TXCustomZoomClass> registry;
  return registry;
}
}  // namespace

QString TXCustomZoomFactory::Chiave(const QString& zoomName) {
  QString key = zoomName.toLower();
  const qsizetype bar = key.indexOf(QLatin1Char('|'));
  // "App|Clienti" has become "app|clienti" here and gives "clienti".
  if (bar >= 0) key = key.mid(bar + 1);
  return key;
}

void TXCustomZoomFactory::RegisterZoom(const QString& zoomName, TXCustomZoomClass zoomClass) {
  Registry().insert(Chiave(zoomName), std::move(zoomClass));
}

void TXCustomZoomFactory::UnregisterZoom(const QString& zoomName) { Registry().remove(Chiave(zoomName)); }

TXCustomZoomClass TXCustomZoomFactory::GetCustomZoom(const QString& zoomName) {
  return Registry().value(Chiave(zoomName));
}
