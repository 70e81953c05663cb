// The extended key lookup of a look-up edit on the DEMO customers of both
// backends: the user types into the customer code and leaves the field.
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KRicercaEstesa.h"
#include "framework/data/XSchema.h"
#include "framework/data/XTable.h"
#include "framework/shell/KMessages.h"
#include "support/CompanyDatabase.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A document of the custom folder with two numeric customer codes of six
// characters searching the customers: one copying the name, one without
// associations.
const char* kProvaClienti =
    "_VERSIONE_=1\n"
    "Codice=0|10|0|1|1|1|||0|0|0|0|0|||||Codice\n"
    "IdCliente=0|6|0|1|1|0|||1|0|0|1|1|||Clienti|Clienti|Cliente\n"
    "IdCliente2=0|6|0|1|1|0|||1|0|0|1|1|||Clienti|Clienti|Altro cliente\n"
    "Descrizione=0|60|0|1|1|0|||0|0|0|0|0|||||Descrizione\n"
    "KEY.1=U;Codice\n"
    "IdCliente.AssocCampi=IdCliente=IdConto|Descrizione=RagioneSociale\n";

// What one call of the search hook received: `modo` as mode, `params` as preset. The tests expect
// mode 0 for a search by code and mode 1 for one by description.
struct Launch {
  int mode;
  QString preset;
};

class RicercaEstesaTest : public tavotest::CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    if (!company) return;
    // These settings are globals that outlive a test. They are restored before and after, so the
    // test that sets RicercaEstesaAttiva to false does not change the next one.
    RipristinaImpostazioniControlli();
    RicercaEstesaAttiva = true;
    PassaTipoRicerca = true;
    const QString custom = db->folder + QStringLiteral("/custom/");
    QDir().mkpath(custom);
    QFile f(custom + "ProvaRicx.deft");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kProvaClienti);
    f.close();
    // The custom folder is added to the existing dictionary path, not put in its place: ProvaRicx
    // needs the new folder, while Clienti.ricx is still read from the dictionary's own.
    company->SetPathDizionario(company->Dizionario() + ";" + custom);
    TXTabellaDef def;
    ASSERT_TRUE(def.Apri(custom + "ProvaRicx.deft", QString()));
    for (const QString& sql : SchemaTableDDL(def, "ProvaRicx", company->TipoDataBase())) company->ExecSQL(sql);
    // Both codes start empty and the description is a marker: as long as it reads "nessuna", no
    // customer name has been copied into the record.
    company->ExecSQL(
        "INSERT INTO ProvaRicx (Codice, IdCliente, IdCliente2, Descrizione) VALUES ('D1', '', '', 'nessuna')");
    // The codes are picked for the padding to six characters: "5" becomes 000005 and exists, "12"
    // becomes 000012 and does not but starts two codes, "7" starts one.
    for (const char* row : {"('000005', 'Cinque Ricambi')", "('120001', 'Alfa Uno')", "('120002', 'Alfa Due')",
                            "('700001', 'Rossi Mario S.r.l.')"})
      company->ExecSQL(QStringLiteral("INSERT INTO Clienti (IdConto, RagioneSociale) VALUES ") + row);
    table = std::make_unique<TXTable>();
    table->SetDatabase(company.get());
    table->SetTableName("ProvaRicx");
    table->Open();
    source = std::make_unique<TDataSource>(table.get());
    presenter = std::make_shared<TRecordingMessagePresenter>();
    scoped = std::make_unique<ScopedMessagePresenter>(presenter);
    // Takes the place of the search: it notes the call and returns false, and the tests then find
    // nothing assigned. The lambda holds `this`, so TearDown clears it before the fixture goes.
    EseguiRicercaCampoInstallata() = [this](QWidget*, TRicerca&, TXField*, const QString& params, const QString&,
                                            int modo, const TRicercaEvent&) {
      launches.push_back({modo, params});
      return false;
    };
    form = std::make_unique<QWidget>();
    form->resize(300, 200);
    cliente = Edit("IdCliente", 10);
    cliente2 = Edit("IdCliente2", 40);
    other = new QLineEdit(form.get());
    other->setGeometry(10, 100, 100, 22);
    form->show();
    QApplication::setActiveWindow(form.get());
    other->setFocus();
    QApplication::processEvents();
  }
  void TearDown() override {
    // Users go before what they use: the edits point to the data source, the source to the table,
    // and the table to the database, which is left to the base class at the end.
    form.reset();
    source.reset();
    table.reset();
    scoped.reset();
    EseguiRicercaCampoInstallata() = nullptr;
    RipristinaImpostazioniControlli();
    CompanyDatabaseTest::TearDown();
  }
  TKDBEdit* Edit(const char* field, int y) {
    auto* e = new TKDBEdit(form.get());
    e->setGeometry(10, y, 100, 22);
    e->SetDataSource(source.get());
    e->SetDataField(field);
    return e;
  }
  // Types `text` over the edit's content and leaves it.
  void TypeAndLeave(TKDBEdit* edit, const QString& text) {
    edit->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    edit->selectAll();
    // keyClicks with an empty text would send no key and leave the old content, so the selected
    // text is removed with Delete.
    if (text.isEmpty())
      QTest::keyClick(edit, Qt::Key_Delete);
    else
      QTest::keyClicks(edit, text);
    other->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  // An edit that has not prepared a lookup gives the static empty list, so a reference can be
  // returned in both cases. The tests call this again after another TypeAndLeave.
  const std::vector<TXRicercaEstesa::Passo>& Steps(TKDBEdit* edit) {
    static const std::vector<TXRicercaEstesa::Passo> none;
    return edit->RicercaEstesa() ? edit->RicercaEstesa()->Passi() : none;
  }
  QString Field(const char* name) { return table->FieldByName(name)->AsString(); }

  std::unique_ptr<TXTable> table;
  std::unique_ptr<TDataSource> source;
  std::unique_ptr<QWidget> form;
  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::unique_ptr<ScopedMessagePresenter> scoped;
  TKDBEdit *cliente = nullptr, *cliente2 = nullptr;
  QLineEdit* other = nullptr;
  std::vector<Launch> launches;
};

// A numeric text is tried first as a whole code, then as the start of one. The rows found decide
// what follows: one is assigned, several open the search.
TEST_P(RicercaEstesaTest, NumericCodeIsPaddedThenTakenAsAPrefix) {
  ASSERT_EQ(cliente->Ricerca().Tipo, trLookUp);
  ASSERT_EQ(cliente->Ricerca().Descrittore, "Clienti|Clienti");
  TypeAndLeave(cliente, "12");
  ASSERT_TRUE(cliente->RicercaEstesa());
  EXPECT_EQ(cliente->RicercaEstesa()->FileDescrittore(), tavotest::DictionaryDir() + "Clienti.ricx");
  const auto& steps = Steps(cliente);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].Sql, "SELECT IdConto, RagioneSociale FROM Clienti WHERE IdConto = :Valore");
  EXPECT_EQ(steps[0].Valore, "000012");
  EXPECT_EQ(steps[0].Righe, 0);
  EXPECT_EQ(steps[1].Sql, "SELECT IdConto, RagioneSociale FROM Clienti WHERE IdConto LIKE :Valore");
  EXPECT_EQ(steps[1].Valore, "12%");
  EXPECT_EQ(steps[1].Righe, 2);
  // Two codes start so: the search by code, filtered on the text; nothing assigned.
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].mode, 0);
  // The preset carries the text as typed, neither padded nor with the "%" of the query.
  EXPECT_EQ(launches[0].preset, "Clienti.IdConto=12");
  EXPECT_EQ(Field("Descrizione"), "nessuna");
  EXPECT_TRUE(presenter->Shown().empty());

  // An exact code is valid as it is.
  TypeAndLeave(cliente, "5");
  // "5" is padded to 000005 and found by the first query, so the prefix query is not made. That
  // customer's name is not copied: the description keeps its marker.
  ASSERT_EQ(Steps(cliente).size(), 1u);
  EXPECT_EQ(Steps(cliente)[0].Righe, 1);
  EXPECT_EQ(Field("Descrizione"), "nessuna");
  // One code with the prefix: code and name copied.
  TypeAndLeave(cliente, "7");
  // 000007 does not exist, then "7%" finds one row, which is assigned without opening the search:
  // the launch count is still the one left by "12".
  EXPECT_EQ(Steps(cliente).size(), 2u);
  EXPECT_EQ(Field("IdCliente"), "700001");
  EXPECT_EQ(Field("Descrizione"), "Rossi Mario S.r.l.");
  EXPECT_EQ(launches.size(), 1u);
}

TEST_P(RicercaEstesaTest, DescriptionPatternWithOneOrSeveralMatches) {
  TypeAndLeave(cliente, "ros*");
  const auto& steps = Steps(cliente);
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[2].Sql, "SELECT IdConto, RagioneSociale FROM Clienti WHERE RagioneSociale LIKE :Valore");
  // The typed "*" becomes "%" and a further "%" is appended. "ros%%" has to match "Rossi Mario
  // S.r.l.", so the comparison must not depend on case.
  EXPECT_EQ(steps[2].Valore, "ros%%");
  EXPECT_EQ(Field("IdCliente"), "700001");
  EXPECT_EQ(cliente->text(), "700001");
  EXPECT_EQ(Field("Descrizione"), "Rossi Mario S.r.l.");
  table->Post();

  TypeAndLeave(cliente, "alfa");
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].mode, 1);
  EXPECT_EQ(launches[0].preset, "Clienti.RagioneSociale=alfa");
  EXPECT_EQ(Field("Descrizione"), "Rossi Mario S.r.l.");
  table->Cancel();

  // A text with a quote is a bound value, not SQL: the queries find nothing
  // and the code field's own rule refuses the text.
  TypeAndLeave(cliente, "d'");
  EXPECT_EQ(Steps(cliente).back().Valore, "d'%");
  EXPECT_EQ(Steps(cliente).back().Righe, 0);
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_EQ(presenter->Shown()[0].text,
            "Il campo \"Cliente\" non può contenere caratteri speciali come ad esempio l'apostrofo ed i doppi apici!");
}

TEST_P(RicercaEstesaTest, WithoutAssociationsOnlyTheCode) {
  ASSERT_TRUE(cliente2->Ricerca().AssocCampi.isEmpty());
  TypeAndLeave(cliente2, "ros*");
  ASSERT_TRUE(cliente2->RicercaEstesa());
  // Without associations the key is the one column asked for. The text still finds customer 700001
  // by name, yet the name is not copied.
  EXPECT_EQ(cliente2->RicercaEstesa()->CampiRet(), QStringList{"IdConto=IdConto"});
  EXPECT_EQ(Steps(cliente2).back().Sql, "SELECT IdConto FROM Clienti WHERE RagioneSociale LIKE :Valore");
  EXPECT_EQ(Field("IdCliente2"), "700001");
  EXPECT_EQ(Field("Descrizione"), "nessuna");
}

TEST_P(RicercaEstesaTest, NoLookupForAnUnchangedTextOrWhenSwitchedOff) {
  TypeAndLeave(cliente, "5");
  ASSERT_TRUE(cliente->RicercaEstesa());
  EXPECT_EQ(cliente->RicercaEstesa()->Esecuzioni(), 1);
  // In and out without typing: no new run.
  cliente->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  other->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(cliente->RicercaEstesa()->Esecuzioni(), 1);

  // A field whose search has no ".ricx" file has none.
  TKDBEdit* codice = Edit("Codice", 70);
  codice->Ricerca().Tipo = trLookUp;
  codice->Ricerca().Descrittore = "Articoli|Articoli";
  EXPECT_FALSE(codice->VerificaRicercaEstesa());
  // This call does more than answer: it prepares the lookup of cliente2 while the switch is on,
  // and the ASSERT_TRUE made after switching off depends on that.
  EXPECT_TRUE(cliente2->VerificaRicercaEstesa());

  RicercaEstesaAttiva = false;
  EXPECT_FALSE(cliente2->VerificaRicercaEstesa());
  TypeAndLeave(cliente2, "12");
  ASSERT_TRUE(cliente2->RicercaEstesa());  // prepared above, never run
  EXPECT_EQ(cliente2->RicercaEstesa()->Esecuzioni(), 0);
  EXPECT_TRUE(launches.empty());
}

TAVO_INSTANTIATE_BACKENDS(RicercaEstesaTest);

}  // namespace
