#include "agents/views/XzqvAgentiOpzioni.h"

#include "erp/base/DMI_Base.h"
#include "framework/data/XQuery.h"

QString OpzioneAgenti(const QString& nome) {
  if (!DMIBase || !DMIBase->lkConfigurazioni) return QString();
  // Reread from the database, not from the rows the query read last time.
  DMIBase->lkConfigurazioni->Close();
  QString valore;
  LeggiVariabileConfig(DMIBase->lkConfigurazioni, QStringLiteral("SFVB"), QStringLiteral("01"), nome, valore);
  return valore.trimmed();
}

int OpzioneAgentiIntera(const QString& nome, int predefinito) {
  bool ok = false;
  const int v = OpzioneAgenti(nome).toInt(&ok);
  return ok ? v : predefinito;
}
