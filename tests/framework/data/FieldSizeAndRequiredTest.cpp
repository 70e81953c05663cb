// What a dictionary table takes from its fields at post on the DEMO company
// of both backends: text sizes from the server or the dictionary, a longer
// text refused rather than cut, a required code, and the Italian texts of a
// number that does not parse; the detail query's master parameters.
#include "framework/data/XDataSet.h"
#include "framework/data/XDataSetConnection.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSchema.h"
#include "framework/data/XTable.Dizionario.h"
#include "framework/data/XTable.h"
#include "support/CompanyDatabase.h"

#include <gtest/gtest.h>

namespace {

// Creates the FVDispositivi table in a company database from its dictionary descriptor, posts
// records to it through TXTable, and then asks the server directly what was written. A refused
// record is thus checked twice, by its message and by its absence from the table. The other tests
// write texts that are not numbers, which fail at the assignment and not at the post, and open a
// detail query whose parameter comes from the master's current record. SetUp() has to run first,
// as Devices() and Count() need both the connection and the table.
class FieldSizeAndRequiredTest : public tavotest::CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    if (!company) return;
    // The agents' device table, as the dictionary describes it.
    TXTabellaDef def;
    // A fatal failure in SetUp() keeps the test's body from running, so no test meets a company
    // without the table.
    ASSERT_TRUE(def.Apri(tavotest::DictionaryDir() + "FVDispositivi.deft", QString()));
    for (const QString& sql : SchemaTableDDL(def, "FVDispositivi", company->TipoDataBase())) company->ExecSQL(sql);
  }
  // The caller owns the open table. It is given the connection as a raw pointer, so it has to be
  // destroyed before company is.
  std::unique_ptr<TXTable> Devices() {
    auto t = std::make_unique<TXTable>();
    t->SetDatabase(company.get());
    t->SetTableName("FVDispositivi");
    t->Open();
    return t;
  }
  // Asks the server and not the open dataset, so a record that is only being edited is not
  // counted.
  int Count(const QString& code) {
    return company->ScalarValue("SELECT COUNT(*) FROM FVDispositivi WHERE IdDispositivo = :C", {{"C", code}}).toInt();
  }
  // An empty text means that Post() succeeded. Errors of any type derived from std::exception are
  // caught, so an unexpected one fails the comparison with its own text.
  static QString PostError(TXTable& t) {
    try {
      t.Post();
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return QString();
  }
};

TEST_P(FieldSizeAndRequiredTest, TextSizesAndRequiredCodesAtPost) {
  auto t = Devices();
  TXField* code = t->FieldByName("IdDispositivo");
  EXPECT_EQ(code->Size(), 3);  // the server's size, or the dictionary's length where none is reported
  struct Case {
    const char* code;
    const char* error;  // empty: written
  } cases[] = {
      {"ABCD", "Il campo \"Codice dispositivo\" non può superare 3 caratteri!"},
      {"", "Il campo \"Codice dispositivo\" non può contenere un valore nullo!"},
      {"   ", "Il campo \"Codice dispositivo\" non può contenere un valore nullo!"},
      {"Z09", ""},
  };
  for (const Case& c : cases) {
    t->Append();
    code->SetAsString(c.code);
    t->FieldByName("DsDispositivo")->SetAsString("Prova");
    EXPECT_EQ(PostError(*t).toStdString(), c.error) << c.code;
    // After a refusal the record is still being edited, so it must be cancelled before the next
    // Append(). The kept text is compared only for codes that are more than blanks.
    if (*c.error) {
      if (QString(c.code).trimmed().size()) {
        EXPECT_EQ(code->AsString().toStdString(), c.code) << "the text is kept for the user to mend";
      }
      t->Cancel();
    }
    EXPECT_EQ(Count(c.code), *c.error ? 0 : 1) << c.code;
  }
  // "ABC" is what "ABCD" would become if it were cut to three characters, so finding it would mean
  // a silent cut.
  EXPECT_EQ(company->ScalarValue("SELECT COUNT(*) FROM FVDispositivi WHERE IdDispositivo = 'ABC'").toInt(), 0);
}

TEST_P(FieldSizeAndRequiredTest, NumbersThatDoNotParseSayItInItalian) {
  auto devices = Devices();
  TXTable customers;
  customers.SetDatabase(company.get());
  customers.SetTableName("Clienti");
  customers.Open();
  struct Case {
    TXTable* table;
    const char* field;
    const char* text;
    const char* error;
  } cases[] = {
      {devices.get(), "NumeroCopie", "x9", "'x9' non è un valore intero valido per il campo 'Numero copie'"},
      {&customers, "Fido", "abc", "'abc' non è un valore numerico valido per il campo 'Fido'"},
  };
  for (const Case& c : cases) {
    c.table->Append();
    try {
      // The write itself must throw: no Post() is made, and the next line is reached only if the
      // text was accepted.
      c.table->FieldByName(c.field)->SetAsString(c.text);
      ADD_FAILURE() << c.field;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
    c.table->Cancel();
  }
}

TEST_P(FieldSizeAndRequiredTest, DetailParametersNeedTheirMasterField) {
  TXQuery master;
  master.SetDatabase(company.get());
  master.SetSQLText("SELECT IdConto, RagioneSociale FROM Clienti ORDER BY IdConto");
  master.Open();
  // The source ties the detail to the master. At Open() the parameter :IdConto takes its value
  // from the master's field of the same name, so the master is opened first.
  TDataSource source(&master);
  TXQuery detail;
  detail.SetDatabase(company.get());
  detail.SetDataSource(&source);
  detail.SetSQLText("SELECT IdConto FROM Clienti WHERE IdConto = :IdConto");
  detail.Open();
  EXPECT_EQ(detail.FieldByName("IdConto")->AsString(), master.FieldByName("IdConto")->AsString());
  EXPECT_EQ(GetSQLConnectionDataSet(&detail), company.get());
  detail.Close();
  detail.SetSQLText("SELECT IdConto FROM Clienti WHERE IdConto = :Codice");
  EXPECT_THROW(detail.Open(), std::exception);  // the master has no "Codice"
  // A failed Open() must leave the query closed.
  EXPECT_FALSE(detail.Active());
}

TAVO_INSTANTIATE_BACKENDS(FieldSizeAndRequiredTest);

}  // namespace
