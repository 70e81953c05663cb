// The stock procedures' scripts: SQL Server's cannot run here, so its text
// must declare the parameters in the order the callers pass them, as the
// PostgreSQL functions and the SQLite procedures do.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "erp/stock/StockProcedures.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XSystemScripts.h"

namespace {

// Cuts the script from head up to the next end and returns capture 1 of each pattern match in text
// order, so that two swapped parameters fail the comparison just as a missing one does. A head
// that is not found gives an empty list.
QStringList Declared(const QString& script, const QString& head, const QString& end, const QString& pattern) {
  const int at = script.indexOf(head);
  if (at < 0) return {};
  const QString text = script.mid(at, script.indexOf(end, at) - at);
  QStringList names;
  const QRegularExpression param(pattern);
  for (auto it = param.globalMatch(text); it.hasNext();) names << it.next().captured(1);
  return names;
}

TEST(StockProcedureScripts, DeclareTheCallersParameters) {
  const QString tsql = ScriptSistema(tdbSQLServer).join("\n");
  const QString pg = ScriptSistema(tdbPostgreSQL).join("\n");
  const QStringList impegni{"TipoDoc", "KTesta"};
  const struct {
    const char* name;
    const QStringList& params;
  } cases[] = {{"spGetProgressiviProdotti", ParametriGetProgressiviProdotti()},
               {"spGetProgressiviProdottiUP", ParametriGetProgressiviProdottiUP()},
               {"spCalcoloPrezzoCarico", ParametriCalcoloPrezzoCarico()},
               {"spAggiornaMovImpegniIC", impegni},
               {"spAggiornaMovImpegniOF", impegni},
               {"spAggiornaMovImpegniIPP", impegni},
               {"spAggiornaMovImpegniOPP", impegni}};
  for (const auto& c : cases) {
    const QString name = QString::fromLatin1(c.name);
    // The line feed after the name keeps spGetProgressiviProdotti from matching
    // spGetProgressiviProdottiUP, as the opening bracket does for PostgreSQL below.
    EXPECT_EQ(Declared(tsql, "CREATE PROCEDURE dbo." + name + "\n", "\nAS\n", "@(\\w+) "), c.params) << c.name;
    QStringList lower;
    // The PostgreSQL script writes its names in lower case with a p_ prefix; the pattern drops the
    // prefix, so TipoDoc is compared as tipodoc.
    for (const QString& p : c.params) lower << p.toLower();
    EXPECT_EQ(Declared(pg, "FUNCTION " + name.toLower() + "(", "RETURNS", "p_(\\w+) "), lower) << c.name;
  }
}

}  // namespace
