/*
 * Lists the configuration sections in their display order and saves an edited section as one text
 * of Name=Value lines in its Configurazioni row. On saving, the edits are merged with the row as
 * it stands at that moment, inside the same transaction that writes it. Passwords are encrypted in
 * the row, plain in the edited options and masked in the change log. The log lines are prepared
 * beforehand by the caller and passed in, so that they are written before the commit.
 */
#include "framework/config/ConfigEditorRules.h"

#include "framework/config/ConfigOptionReader.h"
#include "framework/data/XDatabase.h"
#include "framework/shell/XIniText.h"
#include "framework/shell/XPassword.h"

#include <QSqlQuery>
#include <algorithm>

namespace configeditor {

// Padding to four digits makes text order match number order: "0012_" sorts before "0100_".
QString SectionEntry::Entry() const {
  return QStringLiteral("%1_%2=%3").arg(order, 4, 10, QLatin1Char('0')).arg(descriptor, title);
}

// Joins the lines of all areas into one list, in the order in which "Aree" names them.
QStringList OrderLines(const XIniText& orderFile, QStringList* areas) {
  const QStringList names = orderFile.ReadSection(QStringLiteral("Aree"));
  if (areas) *areas = names;
  QStringList lines;
  for (const QString& area : names) lines += orderFile.ReadSectionValues(area);
  return lines;
}

// The sort order is looked up across all areas, while membership is read from the chosen area
// alone. A section with no line anywhere gets 9999 and shows up only under kAllAreas; a negative
// order hides it in both cases.
std::vector<SectionEntry> SectionList(const std::vector<std::pair<QString, QString>>& descriptors,
                                      const XIniText& orderFile, const QString& area) {
  const QStringList ordering = OrderLines(orderFile);
  const bool all = area == kAllAreas;
  const QStringList areaLines = all ? QStringList() : orderFile.ReadSectionValues(area);
  std::vector<SectionEntry> out;
  for (const auto& [name, title] : descriptors) {
    SectionEntry e{name, title, 9999};
    if (FindOptionLine(ordering, name) >= 0) {
      bool ok = false;
      const int n = ::OptionValue(ordering, name).trimmed().toInt(&ok);
      e.order = ok ? n : 9999;
    }
    bool inArea = all;
    if (!all && FindOptionLine(areaLines, name) >= 0) {
      bool ok = false;
      const int n = ::OptionValue(areaLines, name).trimmed().toInt(&ok);
      // Unlike the order above, a value that isn't a number doesn't fall back to 9999 here: it
      // keeps the section out of the area.
      inArea = ok && n >= 0;
    }
    if (e.order >= 0 && inArea) out.push_back(e);
  }
  // Equal orders, such as several 9999, fall back to the descriptor and then the title, ignoring
  // case.
  std::stable_sort(out.begin(), out.end(), [](const SectionEntry& a, const SectionEntry& b) {
    return a.Entry().compare(b.Entry(), Qt::CaseInsensitive) < 0;
  });
  return out;
}

// Positions count from 0: "XXXXABCD07" gives module "ABCD" and number "07", the two key values
// SaveSection uses to find the row.
QString ModuleOf(const QString& descriptor) { return descriptor.mid(4, 4); }
QString NumberOf(const QString& descriptor) { return descriptor.mid(8, 2); }

QStringList ChangeLog(const std::vector<EditedOption>& options, const QString& user, const QDateTime& when,
                      const QString& computer, const QString& descriptor) {
  QStringList lines;
  for (const EditedOption& o : options) {
    if (o.oldValue.compare(o.newValue, Qt::CaseInsensitive) == 0) continue;
    // The heading is added with the first change found, so an empty list means nothing to log, and
    // SaveSection relies on that.
    if (lines.isEmpty()) {
      lines << QStringLiteral("Utente=") + user
            << QStringLiteral("Data/Ora: ") + when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
            << QStringLiteral("Nome PC: ") + computer << QStringLiteral("Configurazione: ") + descriptor;
    }
    const QString oldShown = o.password ? QStringLiteral("***") : o.oldValue;
    const QString newShown = o.password ? QStringLiteral("***") : o.newValue;
    lines << QStringLiteral("Parametro: ") + o.name + QStringLiteral(" - Valore precedente: ") + oldShown +
                 QStringLiteral(" - Nuovo valore: ") + newShown;
  }
  return lines;
}

QString LoadedValue(const QString& stored, bool password) { return password ? XDecriptaPassword(stored) : stored; }

// An option the user left alone takes the row's present value, so a save made by someone else
// meanwhile survives: loaded as 5 and now 7 in the row, it stays 7, but edited to 6 it becomes 6.
// The result is built from `options` alone, so these must include each option to be kept.
QStringList MergedLines(const std::vector<EditedOption>& options, const QStringList& currentRow) {
  QStringList lines;
  for (const EditedOption& o : options) {
    QString value = o.newValue;
    if (o.newValue == o.oldValue && FindOptionLine(currentRow, o.name) >= 0)
      value = LoadedValue(::OptionValue(currentRow, o.name), o.password);
    // The value is plain text on both paths by now, so it is encrypted exactly once. A blank
    // password is stored as it is.
    if (o.password && !value.trimmed().isEmpty()) value = XCriptaPassword(value);
    lines << o.name + QLatin1Char('=') + value;
  }
  return lines;
}

// An empty result means accepted. Three decimals against a format of two give the message; equal
// numbers, or no format at all, pass.
QString CheckQuantityDecimals(int numDecimaliQta, std::optional<int> formatDecimals) {
  if (formatDecimals && numDecimaliQta > *formatDecimals) return kMsgDecimaliQta;
  return QString();
}

// Returns the lines as stored, with passwords encrypted.
QStringList SaveSection(TXDatabase& db, const QString& descriptor, const std::vector<EditedOption>& options,
                        const QStringList& logLines, const std::function<void(const QStringList&)>& writeLog,
                        const std::function<void()>& beforeCommit) {
  const QVariantMap key{{QStringLiteral("Modulo"), ModuleOf(descriptor)},
                        {QStringLiteral("NumConfig"), NumberOf(descriptor)}};
  // Started outside the try block: if this throws, there is nothing to roll back.
  db.StartWriteTransaction();
  try {
    bool exists = false;
    QString current;
    {
      QSqlQuery q = db.ExecSQL(QStringLiteral("SELECT Opzioni FROM Configurazioni WHERE Modulo = :Modulo AND "
                                              "NumConfig = :NumConfig"),
                               key);
      if (q.next()) {
        // Kept apart from the text, since a row with empty Opzioni must still be updated and not
        // inserted again.
        exists = true;
        current = q.value(0).toString();
      }
    }
    const QStringList lines = MergedLines(options, SplitOptionLines(current));
    QVariantMap params = key;
    params.insert(QStringLiteral("Opzioni"), lines.join(QStringLiteral("\r\n")));
    if (exists) {
      db.ExecSQL(QStringLiteral("UPDATE Configurazioni SET Opzioni = :Opzioni WHERE Modulo = :Modulo AND "
                                "NumConfig = :NumConfig"),
                 params);
    } else {
      db.ExecSQL(QStringLiteral("INSERT INTO Configurazioni (Modulo, NumConfig, Opzioni) VALUES (:Modulo, "
                                ":NumConfig, :Opzioni)"),
                 params);
    }
    // Both callbacks run before the commit, so an exception from either one also undoes the change
    // to the row.
    if (!logLines.isEmpty() && writeLog) writeLog(logLines);
    if (beforeCommit) beforeCommit();
    db.Commit();
    return lines;
  } catch (...) {
    try {
      // The failure may have come after the transaction ended, hence the test.
      if (db.InTransaction()) db.Rollback();
    } catch (...) {
      // the first error is the one to report
    }
    throw;
  }
}

}  // namespace configeditor
