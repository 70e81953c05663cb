// Memory tables: one record built from a ".defm" descriptor, kept in edit state.
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XMemTable.h"
#include "framework/data/XSQLText.h"
#include "framework/data/XTable.Dizionario.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A descriptor field line from its 18 columns.
QString FieldLine(const QString& name, const QStringList& columns) {
  // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
  EXPECT_EQ(columns.size(), 18) << name.toStdString();
  return name + QLatin1Char('=') + columns.join(QLatin1Char('|'));
}

// type, size, visible, minimum, maximum, number kind, search kind, default, caption
QString Field(const QString& name, int type, int size, bool visible, const QString& min, const QString& max,
              int formato, int ricerca, const QString& def, const QString& caption) {
  // The position in the list is what gives a column its meaning, so the order must not change and
  // no value may contain the separator. Numero, for example, becomes
  // "Numero=2|0|0|1|1|0|1|99|0|0|0|0|0||+++|||Numero".
  return FieldLine(name, {QString::number(type), QString::number(size), "0", visible ? "1" : "0", "1", "0", min, max,
                          QString::number(formato), "0", "0", QString::number(ricerca), "0", "", def, "", "", caption});
}

// Gives each test its own folder, descriptor and closed table. The tests open the table
// themselves, because some set the letter case rule or a handler first. The table is declared
// after the database it points to, so it is destroyed before it.
class MemTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    Write("PAR01d.defm",
          {"_VERSIONE_=1", Field("Codice", 0, 6, true, "", "", 1, 1, "42", "Codice cliente"),
           Field("Descrizione", 0, 30, true, "", "", 0, 0, "Prova", "Descrizione"),
           Field("Numero", 2, 0, true, "1", "99", 0, 0, "+++", "Numero"),
           Field("Importo", 8, 0, true, "", "", 0, 0, "12,5", ""),
           Field("DataInizio", 6, 0, true, "", "", 0, 0, "INIZIOA", "Data inizio"),
           Field("Nascosto", 0, 10, false, "", "", 0, 0, "x", ""), Field("Note", 7, 0, true, "", "", 0, 0, "", "")});
    database.SetTipoDataBase(tdbSQLite);
    database.SetPathDizionario(dir.path() + QLatin1Char('/'));
    // A fixed working date makes the INIZIOA default of DataInizio predictable: 15 June 2024 gives
    // 1 January 2024.
    SetDefaultsWorkingDate(QDate(2024, 6, 15));
    table.SetDatabase(&database);
    table.SetTableName(QStringLiteral("PAR01d"));
  }
  // The working date belongs to no fixture object, so it would carry over into later tests if it
  // were not reset to a null date.
  void TearDown() override { SetDefaultsWorkingDate(QDate()); }

  void Write(const QString& name, const QStringList& lines) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Every line, the last included, ends in CR LF. Characters outside Latin-1 would be lost here,
    // so descriptors must keep to that set.
    f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
  }

  QTemporaryDir dir;
  TXDatabase database;
  TXMemTable table;
};

TEST_F(MemTableTest, OpensWithOneRecordInEditStateAndTheDefaults) {
  table.Open();
  EXPECT_EQ(table.State(), dsEdit);
  EXPECT_EQ(table.RecordCount(), 1);
  // Filling in the defaults does not count as a change; the first write to a field, further down,
  // does.
  EXPECT_FALSE(table.Modificato());
  EXPECT_EQ(table.FindField("Nascosto"), nullptr);  // invisible column: no field

  // The default "42" is padded with zeros to the field's size of 6.
  EXPECT_EQ(table.FieldByName("Codice")->AsString(), QStringLiteral("000042"));
  EXPECT_EQ(table.FieldByName("Descrizione")->AsString(), QStringLiteral("Prova"));
  EXPECT_EQ(table.FieldByName("Numero")->AsInteger(), 0);  // "+++" is no counter here
  // The descriptor writes the decimal with a comma. 12.5 has an exact binary form, so comparing
  // for equality is sound.
  EXPECT_EQ(table.FieldByName("Importo")->AsFloat(), 12.5L);
  EXPECT_EQ(table.FieldByName("DataInizio")->AsDateTime(), QDateTime(QDate(2024, 1, 1), QTime(0, 0)));

  EXPECT_EQ(table.FieldByName("Codice")->DisplayLabel(), QStringLiteral("Codice cliente"));
  auto* numero = dynamic_cast<TXNumericField*>(table.FieldByName("Numero"));
  ASSERT_NE(numero, nullptr);
  EXPECT_EQ(numero->MinValue(), 1.0L);
  EXPECT_EQ(numero->MaxValue(), 99.0L);
  QString min, max;
  table.GetMinMaxCampo(QStringLiteral("Numero"), min, max);
  EXPECT_EQ(min + "-" + max, QStringLiteral("1-99"));

  table.FieldByName("Descrizione")->SetAsString(QStringLiteral("Altro"));
  EXPECT_TRUE(table.Modificato());
}

TEST_F(MemTableTest, UserOperationsAreSilentAbortsAndTheRecordStays) {
  table.Open();
  // Text that differs from the default "Prova" shows whether a refused operation reset the record.
  table.FieldByName("Descrizione")->SetAsString(QStringLiteral("Scritto"));
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"Post", [&] { table.Post(); }},     {"Cancel", [&] { table.Cancel(); }}, {"Delete", [&] { table.Delete(); }},
      {"Append", [&] { table.Append(); }}, {"First", [&] { table.First(); }},   {"Last", [&] { table.Last(); }},
  };
  for (const auto& [name, step] : steps) {
    // The steps run one after another on the same open table, so each also proves that the one
    // before left it usable.
    EXPECT_THROW(step(), EAbort) << name;
    EXPECT_EQ(table.State(), dsEdit) << name;
    EXPECT_EQ(table.FieldByName("Descrizione")->AsString(), QStringLiteral("Scritto")) << name;
  }
  EXPECT_EQ(table.RecordCount(), 1);

  // Closing cancels the edit: the next open starts again from the defaults.
  table.Close();
  table.Open();
  EXPECT_EQ(table.FieldByName("Descrizione")->AsString(), QStringLiteral("Prova"));
}

TEST_F(MemTableTest, OnNewRecordRunsOnceInEditState) {
  int calls = 0;
  TDataSetState seen = dsInactive;
  table.OnNewRecord = [&](TDataSet* ds) {
    ++calls;
    seen = ds->State();
    // The handler's text replaces the default "Prova", so it has to run after the defaults are
    // filled in. The record still counts as unmodified afterwards, even though the handler wrote
    // to it.
    ds->FieldByName("Descrizione")->SetAsString(QStringLiteral("Dal gestore"));
  };
  table.Open();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, dsEdit);
  EXPECT_EQ(table.FieldByName("Descrizione")->AsString(), QStringLiteral("Dal gestore"));
  EXPECT_FALSE(table.Modificato());
  EXPECT_TRUE(bool(table.OnNewRecord));  // handed back
}

TEST_F(MemTableTest, TextRulesOfTheDictionary) {
  // Under this setting the code field is put in upper case while Descrizione keeps its letters as
  // typed.
  database.SetUsoMaiuscole(umSoloChiavi);
  table.Open();
  TXField* codice = table.FieldByName("Codice");
  codice->SetAsString(QStringLiteral("ab1"));
  EXPECT_EQ(codice->AsString(), QStringLiteral("AB1"));  // a code field: upper case
  codice->SetAsString(QStringLiteral("7"));
  // Padding applies to the number "7" but not to "AB1", which stays three characters long.
  EXPECT_EQ(codice->AsString(), QStringLiteral("000007"));
  table.FieldByName("Descrizione")->SetAsString(QStringLiteral("minuscolo  "));
  // Trailing spaces are dropped when the text is stored.
  EXPECT_EQ(table.FieldByName("Descrizione")->AsString(), QStringLiteral("minuscolo"));
  table.FieldByName("Descrizione")->Clear();
  // Clearing a text field leaves an empty text, not a null.
  EXPECT_FALSE(table.FieldByName("Descrizione")->IsNull());
  try {
    codice->SetAsString(QStringLiteral("A'B"));
    FAIL() << "no exception";
  } catch (const XException& e) {
    // The message names the field by its caption, not by "Codice". Just its beginning is compared.
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Il campo \"Codice cliente\" non può contenere"))) << e.what();
  }
}

TEST_F(MemTableTest, ValueOfATextFieldAsStored) {
  database.SetUsoMaiuscole(umTutto);
  table.Open();
  auto* descrizione = dynamic_cast<TXStringField*>(table.FieldByName("Descrizione"));
  ASSERT_NE(descrizione, nullptr);
  EXPECT_EQ(table.GetValoreCampoStringa(descrizione), QStringLiteral("PROVA"));

  // This field is never attached to the table, so the table has to look it up by its name.
  TXStringField stray;
  stray.SetFieldName(QStringLiteral("Manca"));
  try {
    table.GetValoreCampoStringa(&stray);
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Campo Manca non trovato"));
  }
  // The object is a text field, but the table's own Numero is numeric, and that is the type that
  // decides.
  TXStringField numero;
  numero.SetFieldName(QStringLiteral("Numero"));
  try {
    table.GetValoreCampoStringa(&numero);
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Il campo Numero non è di tipo testo!"));
  }
}

TEST_F(MemTableTest, DatasetLevelDictionaryQuestions) {
  // Asked before the table opens: the descriptor is read on demand.
  int colonna = 0;
  EXPECT_TRUE(IsDataSetDizionario(&table));
  EXPECT_EQ(GetAttributoCampoDataSet(&table, "Codice", acTipoRicerca, colonna), 1);
  // Both attributes of Codice are 1, so the column number is what tells the two answers apart: 0
  // for the search kind, -1 for the number kind.
  EXPECT_EQ(colonna, 0);
  EXPECT_EQ(GetAttributoCampoDataSet(&table, "Codice", acTipoNumero, colonna), 1);
  EXPECT_EQ(colonna, -1);
  EXPECT_EQ(GetDefaultCampoDataSet(&table, "Descrizione"), "Prova");
  // The descriptor gives nothing for this question, so the value passed in comes back.
  EXPECT_EQ(GetManutenzioneCampoDataSet(&table, "Descrizione", "M01"), "M01");

  // A dataset without a dictionary raises no error: attributes read as 0 with column -1, and the
  // help and maintenance questions return the caller's own text.
  TXCustomClientDataSet plain;
  EXPECT_FALSE(IsDataSetDizionario(&plain));
  EXPECT_EQ(GetAttributoCampoDataSet(&plain, "Codice", acTipoRicerca, colonna), 0);
  EXPECT_EQ(colonna, -1);
  EXPECT_EQ(GetHelpCampoDataSet(&plain, "Codice", "aiuto"), "aiuto");
  EXPECT_EQ(GetManutenzioneCampoDataSet(&plain, "Codice", "M01"), "M01");
}

TEST_F(MemTableTest, Failures) {
  struct Case {
    QString name;
    QString message;
  };
  const QList<Case> cases = {
      {"", "E' necessario indicare il nome della Memory Table!"},
      {"Assente", "Impossibile trovare il descrittore per la memory table \"Assente\""},
  };
  for (const Case& c : cases) {
    // A new table for each case, so one failed open cannot affect the next.
    TXMemTable t;
    t.SetDatabase(&database);
    t.SetTableName(c.name);
    try {
      t.Open();
      ADD_FAILURE() << c.name.toStdString();
    } catch (const XException& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    // A failed open must leave the table closed, not half open.
    EXPECT_FALSE(t.Active());
  }
  table.Open();
  try {
    table.SetTableName(QStringLiteral("Altro"));
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Impossibile eseguire l'operazione con la tabella aperta"));
  }
}

TEST_F(MemTableTest, ANameWithAFolderIsReadDirectly) {
  // The database's dictionary path still points to the fixture's folder, which holds no
  // "Diretto.defm", so the open succeeds just by following the folder in the name. The extension
  // is left out of the table name and added on reading.
  QTemporaryDir other;
  QFile::copy(dir.filePath("PAR01d.defm"), other.filePath("Diretto.defm"));
  TXMemTable t;
  t.SetDatabase(&database);
  t.SetTableName(other.filePath("Diretto"));
  t.Open();
  EXPECT_EQ(t.FieldByName("Descrizione")->AsString(), QStringLiteral("Prova"));
}

}  // namespace
