#include "agents/views/ViewsHelpers.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KUTFunctions.h"

TXDatabase& DittaDi(TXDatabase* ditta) {
  if (ditta) return *ditta;
  if (TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"))) return *db;
  throw XException(QStringLiteral("Database 'GlobalDatabase' non trovato!"));
}

QDate DataLavoroUtente() {
  const QDate d = UtenteCorrente().Data.date();
  return d.isValid() ? d : QDate::currentDate();
}
