// The one-statement addition to a row of running totals, as each server gets it.
#include <gtest/gtest.h>

#include "framework/data/XSommaInRiga.h"

namespace {

// Compares the whole statement built by SqlSommaInRiga with the text expected for each kind of
// database. Saldo() describes the row used throughout: three key columns, two columns to add up, a
// note written only on insert, and a balance computed from an expression. A column in braces
// stands for its new total, not for the stored value.
XSommaInRiga Saldo() {
  return {QStringLiteral("ContiSaldi"),
          {QStringLiteral("IdContoTp"), QStringLiteral("IdConto"), QStringLiteral("Esercizio")},
          {QStringLiteral("DareCorrente"), QStringLiteral("AvereCorrente")},
          {QStringLiteral("DsNota")},
          {{QStringLiteral("SaldoCorrente"), QStringLiteral("{DareCorrente} - {AvereCorrente}")}}};
}

TEST(SommaInRiga, EachServerGetsItsOwnUpsert) {
  struct Case {
    TTipoDataBase kind;
    const char* expected;
  };
  // COALESCE makes a stored NULL count as zero. The balance repeats both sums because the right
  // side of a SET reads the old row: with 100 and 40 stored, adding 10 and 0 must give 110 - 40 =
  // 70. In SQL Server HOLDLOCK keeps two sessions from both finding the key absent and inserting
  // it, and MERGE must end with a semicolon.
  const Case cases[] = {
      {tdbSQLServer,
       "MERGE INTO ContiSaldi WITH (HOLDLOCK) AS D\r\n"
       "USING ( SELECT :IdContoTp AS IdContoTp, :IdConto AS IdConto, :Esercizio AS Esercizio, "
       ":DareCorrente AS DareCorrente, :AvereCorrente AS AvereCorrente, :DsNota AS DsNota, "
       ":SaldoCorrente AS SaldoCorrente ) AS S\r\n"
       "ON D.IdContoTp = S.IdContoTp AND D.IdConto = S.IdConto AND D.Esercizio = S.Esercizio\r\n"
       "WHEN MATCHED THEN UPDATE SET DareCorrente = ( COALESCE( D.DareCorrente, 0 ) + S.DareCorrente ), "
       "AvereCorrente = ( COALESCE( D.AvereCorrente, 0 ) + S.AvereCorrente ), "
       "SaldoCorrente = ( COALESCE( D.DareCorrente, 0 ) + S.DareCorrente ) - "
       "( COALESCE( D.AvereCorrente, 0 ) + S.AvereCorrente )\r\n"
       "WHEN NOT MATCHED THEN INSERT ( IdContoTp, IdConto, Esercizio, DareCorrente, AvereCorrente, DsNota, "
       "SaldoCorrente ) VALUES ( S.IdContoTp, S.IdConto, S.Esercizio, S.DareCorrente, S.AvereCorrente, S.DsNota, "
       "S.SaldoCorrente );"},
      {tdbPostgreSQL,
       "INSERT INTO ContiSaldi ( IdContoTp, IdConto, Esercizio, DareCorrente, AvereCorrente, DsNota, SaldoCorrente ) "
       "VALUES ( :IdContoTp, :IdConto, :Esercizio, :DareCorrente, :AvereCorrente, :DsNota, :SaldoCorrente )\r\n"
       "ON CONFLICT ( IdContoTp, IdConto, Esercizio ) DO UPDATE SET "
       "DareCorrente = ( COALESCE( ContiSaldi.DareCorrente, 0 ) + excluded.DareCorrente ), "
       "AvereCorrente = ( COALESCE( ContiSaldi.AvereCorrente, 0 ) + excluded.AvereCorrente ), "
       "SaldoCorrente = ( COALESCE( ContiSaldi.DareCorrente, 0 ) + excluded.DareCorrente ) - "
       "( COALESCE( ContiSaldi.AvereCorrente, 0 ) + excluded.AvereCorrente )"},
  };
  // The left side is a std::string, so the texts are compared by content and not by address.
  for (const Case& c : cases) EXPECT_EQ(SqlSommaInRiga(c.kind, Saldo()).toStdString(), c.expected) << int(c.kind);
  // SQLite and the local work database take the PostgreSQL text.
  for (TTipoDataBase kind : {tdbSQLite, tdbLocale})
    EXPECT_EQ(SqlSommaInRiga(kind, Saldo()), SqlSommaInRiga(tdbPostgreSQL, Saldo())) << int(kind);
}

}  // namespace
