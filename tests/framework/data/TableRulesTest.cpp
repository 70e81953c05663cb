// Rules of the dictionary tables that need no dataset: the SELECT of a
// table, the statements of a local work table, the value rules and defaults.
#include "framework/data/XDBClient.h"
#include "framework/data/XSQLText.h"
#include "framework/data/XTable.Rules.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Exercises the text and value rules with no connection open. XComponiSelectTabella is compared
// per server kind from plain parts, while the work table and value tests load a TXTabellaDef
// through Descriptor(), with Line() writing each field's entry. The working date for defaults
// outlives the call that sets it, so the test that sets it clears it again.
TEST(TableSelect, FilterMasterAndOrderByKind) {
  XTableSelectParts filter;
  filter.table = "T";
  filter.filterActive = true;
  filter.where = "Prov = 'MI'";
  filter.orderBy = "Nome";
  filter.maxRecord = 100;

  XTableSelectParts noLimit = filter;
  // Zero means no limit. The expected text then loses ORDER BY as well, although orderBy is still
  // set.
  noLimit.maxRecord = 0;

  XTableSelectParts detail;
  detail.table = "Righe";
  detail.hasMaster = true;
  // Master and detail fields pair by position: Cliente takes :IdCliente, while Data has no partner
  // and only serves the order.
  detail.masterFields = {"IdCliente"};
  detail.detailFields = {"Cliente", "Data"};
  detail.orderFields = {"Cliente", "Data"};

  XTableSelectParts plain;
  plain.table = "T";
  plain.filterActive = false;
  plain.where = "ignored";

  struct Case {
    const XTableSelectParts* parts;
    TTipoDataBase kind;
    QString sql;
  };
  // The limit goes where each server wants it: TOP after SELECT, LIMIT at the end, ROWNUM as one
  // more condition on Oracle.
  const QList<Case> cases = {
      {&filter, tdbSQLServer, "SELECT TOP 100 * FROM T WHERE ( Prov = 'MI' ) ORDER BY Nome"},
      {&filter, tdbPostgreSQL, "SELECT * FROM T WHERE ( Prov = 'MI' ) ORDER BY Nome LIMIT 100"},
      {&filter, tdbSQLite, "SELECT * FROM T WHERE ( Prov = 'MI' ) ORDER BY Nome LIMIT 100"},
      {&filter, tdbOracle, "SELECT * FROM T WHERE ( ( Prov = 'MI' ) ) AND ( ROWNUM <= 100 ) ORDER BY Nome"},
      {&noLimit, tdbSQLServer, "SELECT * FROM T WHERE ( Prov = 'MI' )"},
      {&detail, tdbSQLServer, "SELECT * FROM Righe WHERE Cliente = :IdCliente ORDER BY Cliente, Data"},
      {&detail, tdbSQLite, "SELECT * FROM Righe WHERE Cliente = :IdCliente ORDER BY Cliente, Data"},
      {&plain, tdbSQLServer, "SELECT * FROM T"},
  };
  for (const Case& c : cases) EXPECT_EQ(XComponiSelectTabella(*c.parts, c.kind), c.sql);

  // Alone the master condition has no parentheses; joined to a filter, each side gets its own, so
  // an OR inside the filter could not escape the master link.
  XTableSelectParts both = detail;
  both.filterActive = true;
  both.where = "Stato = 1";
  EXPECT_EQ(XComponiSelectTabella(both, tdbSQLServer),
            "SELECT * FROM Righe WHERE ( Cliente = :IdCliente ) AND ( Stato = 1 ) ORDER BY Cliente, Data");
}

// A descriptor written to a temporary file and read back.
std::shared_ptr<TXTabellaDef> Descriptor(const QStringList& lines) {
  // The directory is deleted when the function returns, so Apri must have read what it needs by
  // then.
  QTemporaryDir dir;
  QFile f(dir.filePath("x.deft"));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(lines.join("\r\n").toLatin1());
  // Closing flushes the text to disk before Apri opens the same path.
  f.close();
  auto def = std::make_shared<TXTabellaDef>();
  EXPECT_TRUE(def->Apri(dir.filePath("x.deft"), QString()));
  return def;
}

QString Line(const QString& name, int type, int size, const QString& def = QString(), int formato = 0, int ricerca = 0,
             bool editable = true) {
  // Each arg() fills the lowest marker left, so the calls must follow the numbers; %1 appears
  // twice and both take the name. Line("Codice", 0, 10) gives
  // "Codice=0|10|0|1|1|0|||0|0|0|0|0|||||Codice".
  return QStringLiteral("%1=%2|%3|0|1|%4|0|||%5|0|0|%6|0||%7|||%1")
      .arg(name)
      .arg(type)
      .arg(size)
      .arg(editable ? 1 : 0)
      .arg(formato)
      .arg(ricerca)
      .arg(def);
}

TEST(LocalWorkTable, CreateStatementsFromTheDescriptor) {
  // Type 2 becomes the primary key. Size counts for type 0, VARCHAR(10) here, while type 3 gets
  // VARCHAR(30) even with size 0.
  auto def = Descriptor({"_VERSIONE_=1", Line("Contatore", 2, 0), Line("Codice", 0, 10), Line("Qta", 8, 0),
                         Line("Giorno", 6, 0), Line("Note", 7, 0), Line("Tipo", 3, 0), Line("Num", 1, 0),
                         "KEY.1=U;Codice", "KEY.2=N;Giorno;Codice"});
  const QStringList sql = XCreaTabellaStatements("tmpRighe", *def);
  // The table comes first, then one index for each KEY line: U makes it unique, N does not.
  ASSERT_EQ(sql.size(), 3);
  EXPECT_EQ(sql[0],
            "CREATE TABLE tmpRighe (\r CONTATORE INTEGER NOT NULL,\r CODICE VARCHAR(10),\r QTA DOUBLE PRECISION,\r"
            " GIORNO TIMESTAMP,\r NOTE TEXT,\r TIPO VARCHAR(30),\r NUM SMALLINT,\r PRIMARY KEY ( CONTATORE ) )");
  EXPECT_EQ(sql[1], "CREATE UNIQUE INDEX IDXTMPRIGHE1 ON TMPRIGHE ( CODICE )");
  EXPECT_EQ(sql[2], "CREATE INDEX IDXTMPRIGHE2 ON TMPRIGHE ( GIORNO, CODICE )");
}

TEST(ValueRules, WritesAndDefaults) {
  auto def = Descriptor({"_VERSIONE_=1", Line("Codice", 0, 6, "", 1, 1), Line("Descr", 0, 30)});
  TXStringField codice(6);
  codice.SetFieldName("Codice");
  TXStringField descr(30);
  descr.SetFieldName("Descr");
  XValueRulesContext keys{def.get(), def->GetCampo("Codice"), umSoloChiavi, false};
  XValueRulesContext text{def.get(), def->GetCampo("Descr"), umSoloChiavi, false};
  // In this key field digits are padded with zeros to the size of six; with a letter present the
  // value is only put in upper case.
  EXPECT_EQ(XApplyValueRules(&codice, "42", keys).toString(), "000042");
  EXPECT_EQ(XApplyValueRules(&codice, "4a", keys).toString(), "4A");
  // The text ends at the null character, then trailing blanks go: "ab  " becomes "ab".
  EXPECT_EQ(XApplyValueRules(&descr, QString("ab  ") + QChar(0) + "x", text).toString(), "ab");
  EXPECT_EQ(XApplyValueRules(&descr, QVariant(), text).toString(), "");
  // A null written to a text field becomes an empty string, not an invalid variant.
  EXPECT_TRUE(XApplyValueRules(&descr, QVariant(), text).isValid());
  EXPECT_THROW(XApplyValueRules(&codice, "A\"B", keys), XException);

  TXNumericField importo;
  importo.SetFieldName("Importo");
  importo.SetDisplayFormat("0.00");
  // With an empty context only the field's own type and format apply.
  XValueRulesContext none;
  EXPECT_EQ(XVariantToFloat(XApplyValueRules(&importo, XVariantFromFloat(1.23456L), none)), 1.23L);
  importo.SetDisplayFormat("");
  // Without a display format the value is rounded to six decimals.
  EXPECT_EQ(XVariantToFloat(XApplyValueRules(&importo, XVariantFromFloat(1.23456789L), none)), 1.234568L);
  EXPECT_EQ(XVariantToFloat(XApplyValueRules(&importo, QVariant(), none)), 0.0L);
  TXDateTimeField data;
  data.SetFieldName("Data");
  EXPECT_FALSE(XApplyValueRules(&data, XZeroDateTime(), none).isValid());

  // FINEM is the last day of this date's month, 30 June.
  SetDefaultsWorkingDate(QDate(2024, 6, 15));
  EXPECT_EQ(XDefaultValue(ftTimeStamp, 0, "FINEM", nullptr).toDateTime(), QDateTime(QDate(2024, 6, 30), QTime(0, 0)));
  EXPECT_FALSE(XDefaultValue(ftTimeStamp, 0, "", nullptr).isValid());
  SetDefaultsWorkingDate(QDate());
  // "+++" takes its value from the callback.
  EXPECT_EQ(XDefaultValue(ftInteger, 0, "+++", [] { return 7; }).toInt(), 7);
  EXPECT_EQ(XDefaultValue(ftInteger, 0, "x", nullptr).toInt(), 0);
  EXPECT_EQ(XDefaultValue(ftWideString, 3, "abcdef", nullptr).toString(), "abc");
  // The default is read with a decimal comma.
  EXPECT_EQ(XVariantToFloat(XDefaultValue(ftFloat, 0, "2,5", nullptr)), 2.5L);
}

}  // namespace
