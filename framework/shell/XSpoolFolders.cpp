/*
 * Works out the user's private spool folder, makes sure it is created, and records it in the
 * process-wide TXSpool that XSpool() hands out.
 */
#include "framework/shell/XSpoolFolders.h"

#include "framework/shell/XFolders.h"

#include <QDir>
#include <QFileInfo>

TXSpool& XSpool() {
  static TXSpool spool;
  return spool;
}

namespace {
QString WithSeparator(const QString& folder) {
  if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\')) return folder;
  return folder + u'/';
}
}  // namespace

QString ImpostaSpoolPrivata(const QString& cartellaLocale, const QString& cartellaDocumenti,
                            const QString& percorsoProgramma) {
  QString folder;
  if (!cartellaLocale.trimmed().isEmpty()) {
    folder = WithSeparator(cartellaLocale) + QStringLiteral("Spool/");
  } else {
    // Documents folder "/home/u/Doc" and program "/opt/app.exe" give "/home/u/Doc/Spool/app/".
    // Only the last extension is cut, so "a.b.exe" gives "a.b".
    folder = WithSeparator(cartellaDocumenti) + QStringLiteral("Spool/") +
             QFileInfo(percorsoProgramma).completeBaseName() + u'/';
  }
  // Missing folders are made private to the user.
  if (!PreparaCartellaUtente(folder)) QDir().mkpath(folder);
  XSpool().PathPrivata = folder;
  return folder;
}
