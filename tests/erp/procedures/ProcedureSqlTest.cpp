// Key lists and the statements the procedures write as SQL Server text: the
// SQL Server text kept as written, the other servers' statements run on the
// DEMO production case with the rows a hand check expects.
#include "erp/procedures/ProcedureMessages.h"
#include "erp/procedures/ProcedureSql.h"
#include "erp/procedures/ProductionProcedures.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XQuery.h"
#include "support/CompanyDatabase.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace {

using namespace tavotest;

// Checks the conversion of key lists and of SQL Server statements as plain text, then runs the
// converted statements on the company database and compares the rows they leave. The same
// constants serve both halves, so a statement whose text is checked is also one that is executed.
// In the test of joined statements the steps build on each other: later expectations count on the
// rows, states and deletions of earlier ones. The last test calls a stored procedure through the
// framework's own component.
TEST(ProcedureKeyLists, ReadAsIntegersAndRebuilt) {
  struct Case {
    const char* text;
    QList<qint64> keys;
  };
  // One trailing comma closes the last key and adds no empty one, so "12,15," holds two keys and
  // "," holds none. Blanks around a key are ignored, and text made only of blanks is an empty
  // list, not an error.
  const Case ok[] = {{"12,15,", {12, 15}}, {"", {}}, {"  ", {}}, {" 7 , 8 ", {7, 8}}, {"42", {42}}, {",", {}}};
  for (const Case& c : ok) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LeggiElencoChiavi(c.text), c.keys);
  }
  // The list is written anew from the numbers read, so no character of the original text reaches a
  // statement. An empty list gives empty text, which the caller must deal with before building an
  // IN condition.
  EXPECT_EQ(ElencoChiaviSQL(QStringLiteral("12,15,")), "12, 15");
  EXPECT_EQ(ElencoChiaviSQL(QString()), "");
  // A single bad element refuses the whole list, even when others before it are fine, as in
  // "1,2,x". An empty key in the middle or a second trailing comma counts as bad, and only decimal
  // digits are read, so "0x10" fails. The message quotes the text as passed.
  for (const char* bad : {"1,2,x", "1;DROP", "1,,2", "1 2", "0x10", "1,2,,"}) {
    SCOPED_TRACE(bad);
    try {
      LeggiElencoChiavi(bad);
      ADD_FAILURE() << "accepted";
    } catch (const XException& e) {
      EXPECT_EQ(e.Message(), proceduremsg::ElencoChiaviNonValido(bad));
    }
  }
}

// Statements of the procedures as the system always sent them.
const char kLancioComponenti[] =
    "UPDATE C     SET C.IdMagazzinoScarico = CASE WHEN R.IdMagazzinoWip <> 0 THEN R.IdMagazzinoWip ELSE                 "
    "CASE WHEN ISNULL( RE.IdMagazzinoWip, 0 ) <> 0 THEN RE.IdMagazzinoWip ELSE                      C.IdMagazzinoImpegno "
    "END END FROM PRDODLComponenti C INNER JOIN PRDODLFasi F ON ( F.KODL = C.KODL ) INNER JOIN PRDRisorse R ON ( "
    "R.IdRisorsa = F.IdRisorsa ) LEFT JOIN PRDReparti RE ON ( RE.IdReparto = R.IdReparto ) WHERE C.FlSfrido = 0 AND "
    "C.FlMaterialeDaTerzista = 0 AND C.FlArticoloSoloCosto = 0 AND R.IdRisorsa <> ''  AND ( ( CASE WHEN "
    "R.IdMagazzinoWip <> 0 THEN R.IdMagazzinoWip ELSE               CASE WHEN ISNULL( RE.IdMagazzinoWip, 0 ) <> 0 THEN "
    "RE.IdMagazzinoWip END END  ) <> 0 )  AND F.FlFaseEsterna = 0 AND F.KODL = 811";
// The target M is joined to the component and, separately, to the work order. From state 2 up the
// commitment takes the warehouse the component is unloaded from, below it the one it was committed
// in.
const char kLancioImpegni[] =
    "UPDATE M     SET M.IdMagazzino = CASE WHEN F.FlStato >= 2 THEN C.IdMagazzinoScarico ELSE C.IdMagazzinoImpegno END "
    "FROM MovImpegno M INNER JOIN PRDODLComponenti C ON ( C.KODLC = M.KDettaglio ) INNER JOIN PRDODLFasi F ON ( F.KODL "
    "= M.KRigoDoc ) WHERE C.FlSfrido = 0 AND C.FlMaterialeDaTerzista = 0 AND C.FlArticoloSoloCosto = 0 AND "
    "M.FlTipoDocum = 33  AND F.FlFaseEsterna = 0 AND M.KRigoDoc = 811";
// The simplest form: one inner join, with the value taken from the joined table.
const char kAttivitaStato[] =
    "UPDATE S   SET S.FlStato = O.FlStato FROM PRDODLFasiSK S INNER JOIN PRDODLFasi O ON ( O.KODL = S.KODL ) WHERE "
    "S.KODL IN ( 811, 812 )";
// The target stands on the left of an outer join and the condition keeps the rows without a
// partner, which a plain join condition cannot express.
const char kAttivitaOrfane[] =
    "DELETE S FROM PRDODLFasiSK S LEFT JOIN PRDODLFasi O ON ( O.KODL = S.KODL ) WHERE O.KODL IS NULL ";
// The rows to delete come from D, the second table of the join, while the condition is on the
// first. The rewrite therefore cannot take the first table named as the target.
const char kDettagliOrdine[] =
    "DELETE D FROM PRDODLComponenti C INNER JOIN PRDODLComponentiD D ON D.KODLC = C.KODLC WHERE C.KODL = 811";
// An open end has to win over any real date, but MAX skips nulls. The inner query turns a null
// into 21001231 first, and NULLIF turns that value back afterwards: ends of 4 March and null give
// 21001231 and so null.
const char kPeriodoOrdine[] =
    "UPDATE OP SET OP.DataInizioSk = OL.DataInizioSk,  OP.DataFineSk = NULLIF( OL.DataFineSk, '21001231' ) FROM PRDODP "
    "OP INNER JOIN ( SELECT KODP, MIN( DataInizioSk ) AS DataInizioSk,               MAX(ISNULL( DataFineSk, "
    "'21001231' ) ) AS DataFineSk              FROM PRDODLFasi              WHERE KODP = 801 GROUP BY KODP ) OL ON ( "
    "OL.KODP = OP.KODP )";
// Since only rows without a work order pass the condition, O.FlStato is null for each of them and
// the state becomes -1.
const char kStatoConOrfane[] =
    "UPDATE S SET S.FlStato = ISNULL( O.FlStato, -1 ), S.IdRisorsa = N'Orfana' FROM PRDODLFasiSK S LEFT JOIN PRDODLFasi "
    "O ON ( O.KODL = S.KODL ) WHERE S.KODP = 801 AND O.KODL IS NULL";
const char kPrimaAttivita[] = "SELECT TOP 1 KODLSK FROM PRDODLFasiSK WHERE KODP = 801 ORDER BY KODLSK DESC";

// For SQL Server the adaptation changes nothing, down to the runs of blanks inside the statements.
TEST(ProcedureSqlServerText, SqlServerGetsTheTextAsWritten) {
  for (const char* sql : {kLancioComponenti, kLancioImpegni, kAttivitaStato, kAttivitaOrfane, kDettagliOrdine,
                          kPeriodoOrdine, kStatoConOrfane, kPrimaAttivita}) {
    EXPECT_EQ(AdattaSQLServer(QString::fromLatin1(sql), tdbSQLServer), QString::fromLatin1(sql));
  }
}

TEST(ProcedureSqlServerText, TheOtherServersGetStandardForms) {
  // The joined table moves to FROM and its condition into WHERE, next to the original one and in
  // brackets, so that an OR in either could not change the meaning. The column set loses its
  // alias, because PostgreSQL does not accept one there.
  EXPECT_EQ(AdattaSQLServer(QString::fromLatin1(kAttivitaStato), tdbPostgreSQL),
            "UPDATE PRDODLFasiSK AS S SET FlStato = O.FlStato FROM PRDODLFasi O WHERE ( ( O.KODL = S.KODL ) ) AND ( "
            "S.KODL IN ( 811, 812 ) )");
  // The target is outside the subquery, so it cannot be the left side of the join. A one-row table
  // X_ takes that place: when no work order matches, the row survives with null columns and the
  // test for null holds, exactly for the orphans.
  EXPECT_EQ(AdattaSQLServer(QString::fromLatin1(kAttivitaOrfane), tdbSQLite),
            "DELETE FROM PRDODLFasiSK AS S WHERE EXISTS ( SELECT 1 FROM ( SELECT 1 AS X_ ) X_ LEFT JOIN PRDODLFasi O "
            "ON ( O.KODL = S.KODL ) WHERE ( O.KODL IS NULL ) )");
  // TOP 1 at the front becomes LIMIT 1 at the end, after ORDER BY, so the sort still decides which
  // row is returned.
  EXPECT_EQ(AdattaSQLServer(QString::fromLatin1(kPrimaAttivita), tdbPostgreSQL),
            "SELECT KODLSK FROM PRDODLFasiSK WHERE KODP = 801 ORDER BY KODLSK DESC LIMIT 1");
  // The N before the text goes and its doubled quote stays. The compact date becomes the full form
  // in which SQLite's dates are stored, as they are compared there as text and "21001231" would
  // not sort among them.
  EXPECT_EQ(AdattaSQLServer(QStringLiteral("SELECT ISNULL( X, N'a''b' ) FROM T WHERE D < '21001231'"), tdbSQLite),
            "SELECT COALESCE( X, 'a''b' ) FROM T WHERE D < '2100-12-31 00:00:00.000'");
  // A form the rewrite does not know is refused, never sent half-converted.
  EXPECT_THROW(AdattaSQLServer(QStringLiteral("UPDATE A SET A.X = 1 FROM T A RIGHT JOIN U B ON B.K = A.K"), tdbSQLite),
               XException);
}

// Run adapts a SQL Server statement to the connection in use. Rows sends its text unchanged, so
// queries passed to it must already be valid on each server.
class ProcedureSqlTest : public CompanyDatabaseTest {
 protected:
  void Run(const char* sql) { company->ExecSQL(AdattaSQLServer(QString::fromLatin1(sql), *company)); }
  // Puts a whole result in one line, with commas between columns, " | " between rows and "-" for
  // null, so an empty text column stays distinct from a missing value. No rows give an empty
  // string.
  QString Rows(const QString& sql) {
    QSqlQuery q = company->ExecSQL(sql);
    QStringList out;
    while (q.next()) {
      QStringList row;
      for (int i = 0; i < q.record().count(); ++i) {
        const QVariant v = q.value(i);
        if (v.isNull()) {
          row << "-";
        } else if (v.typeId() == QMetaType::QDateTime) {
          // Drivers that return real dates are brought to the same minutes format as the dates
          // SQLite returns as text.
          row << v.toDateTime().toString("yyyy-MM-dd HH:mm");
        } else {
          QString s = v.toString();
          // This must come before the test for a decimal point: "2026-03-02 08:00:00.000" contains
          // one and would be turned into a number. The cut to 16 characters leaves "2026-03-02
          // 08:00".
          if (s.size() >= 16 && s[4] == '-' && s[10] == ' ') s = s.left(16);  // SQLite's stored dates
          // Servers write decimals with different numbers of zeros; going through a number makes
          // 40.000 and 40.0 both read 40.
          if (s.contains('.')) s = QString::number(v.toDouble());
          row << s;
        }
      }
      out << row.join(",");
    }
    return out.join(" | ");
  }
};

// Each statement form runs on the production case, with extra rows placed so that a join or
// condition gone wrong would touch one row too many or too few.
TEST_P(ProcedureSqlTest, UpdatesAndDeletesThroughJoinsOnTheDemoCase) {
  // Launch of work order 811: the bench has no WIP warehouse, its department
  // unloads into 6; the external phase's component stays in 1.
  Run(kLancioComponenti);
  EXPECT_EQ(
      Rows("SELECT KODLC, IdMagazzinoScarico FROM PRDODLComponenti WHERE KODLC IN ( 821, 822, 823 ) ORDER BY KODLC"),
      "821,6 | 822,6 | 823,1");
  // The commitments of its components follow (joined through the target).
  company->ExecSQL(
      "INSERT INTO MovImpegno ( FlTipoDocum, KTestaDoc, KRigoDoc, KDettaglio, IdProdotto, IdMagazzino, ImpegnatoPrd ) "
      "VALUES ( 33, 801, 811, 821, 'VIT-M6X20', 1, 40 )");
  company->ExecSQL(
      "INSERT INTO MovImpegno ( FlTipoDocum, KTestaDoc, KRigoDoc, KDettaglio, IdProdotto, IdMagazzino, ImpegnatoPrd ) "
      "VALUES ( 33, 801, 812, 823, 'DAD-M6', 1, 40 )");
  // Commitment 821 follows its component to warehouse 6. The one of 823 belongs to work order 812,
  // outside the condition, and must stay in 1.
  Run(kLancioImpegni);
  EXPECT_EQ(Rows("SELECT KDettaglio, IdMagazzino FROM MovImpegno WHERE FlTipoDocum = 33 ORDER BY KDettaglio"),
            "821,6 | 823,1");

  // Activities follow their work orders.
  company->ExecSQL("UPDATE PRDODLFasi SET FlStato = 4 WHERE KODL = 812");
  // Work order 812 was just moved to state 4, so activity 842 must follow it, while 841 keeps the
  // 2 of work order 811.
  Run(kAttivitaStato);
  EXPECT_EQ(Rows("SELECT KODLSK, FlStato FROM PRDODLFasiSK ORDER BY KODLSK"), "841,2 | 842,4");

  // An activity whose work order is gone: the left-joined target.
  company->ExecSQL(
      "INSERT INTO PRDODLFasiSK ( KODLSK, KODL, KODP, FlStato, IdRisorsa ) VALUES ( 843, 999, 801, 1, 'R-BANCO' )");
  // Only activity 843 points to a work order that does not exist. The two with a partner keep
  // state and resource, so the update did not spill over the outer join.
  Run(kStatoConOrfane);
  EXPECT_EQ(Rows("SELECT KODLSK, FlStato, IdRisorsa FROM PRDODLFasiSK ORDER BY KODLSK"),
            "841,2,R-BANCO | 842,4, | 843,-1,Orfana");
  // Removes the orphan just marked, leaving 841 and 842; the highest key that the next statement
  // finds is then 842.
  Run(kAttivitaOrfane);
  EXPECT_EQ(Rows("SELECT KODLSK FROM PRDODLFasiSK ORDER BY KODLSK"), "841 | 842");
  EXPECT_EQ(Rows(AdattaSQLServer(QString::fromLatin1(kPrimaAttivita), *company)), "842");

  // The target joined second: only the details of work order 811 go.
  company->ExecSQL("INSERT INTO PRDODLComponentiD ( KODLCD, KODLC, KODL, Quantita ) VALUES ( 833, 823, 812, 40 )");
  // The detail inserted above belongs to component 823 of work order 812, so it is the only one
  // expected to remain.
  Run(kDettagliOrdine);
  EXPECT_EQ(Rows("SELECT KODLCD FROM PRDODLComponentiD ORDER BY KODLCD"), "833");

  // The order's scheduled span from its work orders, an open end kept open.
  company->ExecSQL("UPDATE PRDODLFasi SET DataFineSk = NULL WHERE KODL = 812");
  // The earliest start, 2 March at 08:00, becomes the start of the order. Work order 812 now has
  // no end, so the order has none either and reads "-".
  Run(kPeriodoOrdine);
  EXPECT_EQ(Rows("SELECT KODP, DataInizioSk, DataFineSk FROM PRDODP WHERE KODP = 801"), "801,2026-03-02 08:00,-");
}

// The view asks for two things, a launched state and an event. Work order 812 gets them one at a
// time, so each condition is seen to count.
TEST_P(ProcedureSqlTest, TheViewListsLaunchedWorkOrdersWithEvents) {
  EXPECT_EQ(Rows("SELECT KODP, KODL FROM vODLLanciatiEventi ORDER BY KODP, KODL"), "801,811");
  // A launched work order without events is not listed; one with an event is.
  company->ExecSQL("UPDATE PRDODLFasi SET FlStato = 2 WHERE KODL = 812");
  EXPECT_EQ(Rows("SELECT KODL FROM vODLLanciatiEventi ORDER BY KODL"), "811");
  company->ExecSQL("INSERT INTO PRDEventiJob ( KEvento, IdEvento, KODL, KODLSK ) VALUES ( 853, 'INI', 812, 842 )");
  EXPECT_EQ(Rows("SELECT KODL FROM vODLLanciatiEventi ORDER BY KODL"), "811 | 812");
}

TEST_P(ProcedureSqlTest, TheCommitmentsOfAProductionOrderFollowItsScheduledSpan) {
  // SQLite has no stored procedures of its own, so the procedures are registered before the
  // component below can call one by name.
  RegistraProcedureProduzioneSqlite();
  const char* insert =
      "INSERT INTO MovImpegno ( FlTipoDocum, KTestaDoc, KRigoDoc, KDettaglio, IdProdotto, IdMagazzino, DataConsegna ) "
      "VALUES ( :T, :O, :L, :D, 'TRP-18V', 1, '2026-02-27 00:00:00.000' )";
  struct Row {
    int tipo, odp, odl, dettaglio;
  };
  // The first five rows belong to order 801 and are meant to change. The last two are controls:
  // one belongs to order 802, the other has type 12, and both must keep their date.
  const Row rows[] = {{31, 801, 0, 0},     {32, 801, 811, 0},   {32, 801, 812, 0}, {33, 801, 811, 821},
                      {33, 801, 812, 823}, {33, 802, 811, 821}, {12, 801, 811, 0}};
  for (const Row& r : rows) company->ExecSQL(insert, {{"T", r.tipo}, {"O", r.odp}, {"L", r.odl}, {"D", r.dettaglio}});
  // Work order 812 without a scheduled end: its product takes the order's end;
  // its component its scheduled start.
  company->ExecSQL("UPDATE PRDODLFasi SET DataFineSk = NULL WHERE KODL = 812");
  const QString select =
      "SELECT FlTipoDocum, KTestaDoc, KRigoDoc, KDettaglio, DataConsegna FROM MovImpegno "
      "ORDER BY KTestaDoc, FlTipoDocum, KRigoDoc, KDettaglio";
  // All seven rows start at 27 February, a date outside the scheduled span, so any row the
  // procedure touches can be told from one it leaves.
  const QString before = Rows(select);
  EXPECT_EQ(before,
            "12,801,811,0,2026-02-27 00:00 | 31,801,0,0,2026-02-27 00:00 | 32,801,811,0,2026-02-27 00:00 | "
            "32,801,812,0,2026-02-27 00:00 | 33,801,811,821,2026-02-27 00:00 | 33,801,812,823,2026-02-27 00:00 | "
            "33,802,811,821,2026-02-27 00:00");

  TXStoredProc sp;
  sp.SetDatabaseName("GlobalDatabase");
  sp.SetStoredProcName("spPRDAggiornaImpegniSK");
  // The parameter is created with the server's @ and then found without it.
  sp.Params().CreateParam(ftInteger, "@KODP");
  sp.ParamByName("KODP")->SetAsInteger(801);
  sp.Open();
  ASSERT_FALSE(sp.Eof());
  // The procedure answers with one row whose value is 1; the component is closed before the rows
  // are read again.
  EXPECT_EQ(sp.Fields().at(0)->AsInteger(), 1);
  sp.Close();

  // The product rows take an end: the order's 6 March 17:00, work order 811's 4 March 17:00, and
  // for 812, which has none, the order's again. The component rows carry earlier dates, such as 5
  // March 08:00 for 823. The two controls still read 27 February.
  EXPECT_EQ(Rows(select),
            "12,801,811,0,2026-02-27 00:00 | 31,801,0,0,2026-03-06 17:00 | 32,801,811,0,2026-03-04 17:00 | "
            "32,801,812,0,2026-03-06 17:00 | 33,801,811,821,2026-03-02 07:00 | 33,801,812,823,2026-03-05 08:00 | "
            "33,802,811,821,2026-02-27 00:00");
}

TAVO_INSTANTIATE_BACKENDS(ProcedureSqlTest);

}  // namespace
