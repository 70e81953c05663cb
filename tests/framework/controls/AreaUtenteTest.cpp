// The extended-data page: the user fields of a table's dictionary extension
// on "Dati estesi", their descriptions looked up by the search file, their
// values saved with the record.
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/XAreaUtente.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XTable.h"
#include "framework/shell/BaseForms.h"
#include "support/CompanyDatabase.h"
#include "support/TestiEsterni.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// Each test starts with a customer table that has four extra columns, a dictionary extension
// describing them and a search file for zones, the last two written to a temporary folder.
// InitDatiEstensione turns the described fields into controls on a form, and a field change runs
// the look-up that fills the description beside it. The files are read through the dictionary
// path, so the tests rewrite them to try other search texts.
class AreaUtenteTest : public tavotest::CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    if (!company) return;
    Write("DEMO/Clienti.deftx",
          {"_VERSIONE_=1", "UT_Zona=0|10|0|1|1|0|||0|0|0|1|0||||Zone|Zona cliente",
           "UT_Attivo=0|1|0|1|1|0|||0|3|0|0|0||0|||Attivo", "UT_Nascosto=0|10|0|0|1|0|||0|0|0|0|0|||||Nascosto",
           "UT_ZonaLibera=0|30|0|1|1|0|||0|0|0|2|0||||Zone|Zona libera"});
    // The select of the search file gives the code first and the description second. The look-up
    // depends on that order.
    Write("Zone.ric", {"Descrizione=Zone", "Select=IdZona, DsZona FROM Zone", "OrderBY=IdZona", "Campi=2",
                       "Campo00=Codice;60;-1;0", "Campo01=Descrizione;250;-1;0"});
    // The extension file only describes the fields. The columns must exist in the table too, or
    // there would be nothing to bind the controls to.
    company->ExecSQL("ALTER TABLE Clienti ADD UT_Zona VARCHAR(10)");
    company->ExecSQL("ALTER TABLE Clienti ADD UT_Attivo VARCHAR(1)");
    company->ExecSQL("ALTER TABLE Clienti ADD UT_Nascosto VARCHAR(10)");
    company->ExecSQL("ALTER TABLE Clienti ADD UT_ZonaLibera VARCHAR(30)");
    // One quote sits in a description and one in a code, to show that neither disturbs the look-up
    // statement.
    company->ExecSQL("INSERT INTO Zone (IdZona, DsZona, FlUtilizzo) VALUES ('DA', 'D''Arco', 0)");
    company->ExecSQL("INSERT INTO Zone (IdZona, DsZona, FlUtilizzo) VALUES ('D''A', 'Apice', 0)");
    // The standard dictionary comes first and the temporary folder second, so both are searched
    // and the extension adds to the standard fields.
    company->SetPathDizionario(tavotest::DictionaryDir() + ";" + custom.path());
    // Descriptors are cached, and any taken before the path changed would not know the UT_ fields.
    DescrittoriCacheOf(*company).Clear();
    table = std::make_unique<TXTable>();
    table->SetDatabase(company.get());
    table->SetTableName("Clienti");
    table->SetIndexFieldNames("IdConto");
    source = std::make_unique<TXDataSource>(table.get());
    InstallaDatiEstensione();
  }
  void TearDown() override {
    // The builder is shared by all forms. Removing it keeps the page off the forms of later tests.
    TXForm::SetEstensioneBuilder(nullptr);
    // The data source was built over the table and the table uses the company connection, so they
    // are released in that order, before the base class closes up.
    source.reset();
    table.reset();
    CompanyDatabaseTest::TearDown();
  }
  // Writes a file below the temporary folder, creating the subfolder if needed and replacing an
  // earlier file of the same name. A failed open ends only this helper, though the test is marked
  // as failed.
  void Write(const QString& name, const QStringList& lines) {
    const QString path = custom.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QTextStream(&f) << lines.join("\n") << "\n";
  }
  // Finds the description box by its object name, which is a fixed prefix plus the field name. The
  // result is null when the field has none.
  QLineEdit* Descrizione(TXForm& form, const QString& campo = "UT_Zona") {
    return form.findChild<QLineEdit*>("XAUDescrizione" + campo);
  }

  QTemporaryDir custom;
  std::unique_ptr<TXTable> table;
  std::unique_ptr<TXDataSource> source;
};

TEST_P(AreaUtenteTest, TheUserFieldsGoOnTheirPageAndAreSavedWithTheRecord) {
  if (!company) GTEST_SKIP();
  TXForm form;
  auto* nome = new QLineEdit(&form);
  nome->setObjectName("edNome");
  auto* spDimW = new QWidget(&form);
  spDimW->setObjectName("spDimW");
  spDimW->setGeometry(10, 100, 2, 2);
  table->InizializzaDizionario();
  ASSERT_TRUE(table->AreaUtente());
  // Called after the form's own controls exist, because those have to be moved onto the first
  // page.
  form.InitDatiEstensione(source.get(), table.get());

  ASSERT_NE(form.FXPageControl, nullptr);
  ASSERT_EQ(form.FXPageControl->count(), 2);
  EXPECT_EQ(form.FXPageControl->tabText(0), "Dati generali");
  EXPECT_EQ(form.FXPageControl->tabText(1), "Dati estesi");
  EXPECT_EQ(form.FXPageControl->currentIndex(), 0);
  EXPECT_EQ(nome->parentWidget(), form.FXPagina1);
  // The widget was placed at y 100 and is expected 30 lower on the form with pages.
  EXPECT_EQ(spDimW->y(), 130);
  // Nothing in the fixture or above opens the table explicitly, yet it must be active once the
  // page is built.
  EXPECT_TRUE(table->Active());

  auto* zona = form.findChild<TKDBEdit*>("XAUUT_Zona");
  auto* attivo = form.findChild<TKDBCheckBox*>("XAUUT_Attivo");
  ASSERT_NE(zona, nullptr);
  ASSERT_NE(attivo, nullptr);
  // The extension file lists this field too, but as one not to be shown, so no control may exist
  // for it.
  EXPECT_EQ(form.findChild<QWidget*>("XAUUT_Nascosto"), nullptr);
  EXPECT_EQ(zona->maxLength(), 10);
  EXPECT_EQ(attivo->text(), "Attivo");
  QStringList etichette;
  for (QLabel* l : form.FXPagina2->findChildren<QLabel*>()) etichette << l->text();
  // Labels take the description with a colon added. UT_Attivo has none, since its check box
  // carries the text itself.
  EXPECT_EQ(etichette, QStringList({"Zona cliente:", "Zona libera:"}));
  auto* area = qobject_cast<TXAreaUtente*>(form.FXAreaUtente);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->PrimoControllo, zona);
  EXPECT_EQ(area->MaxDescrizioni, 2);

  QLineEdit* descrizione = Descrizione(form);
  ASSERT_NE(descrizione, nullptr);
  // In Qt right() is the last pixel inside the control, so the description starts at least 4
  // pixels after it.
  EXPECT_GE(descrizione->x(), zona->geometry().right() + 4);
  EXPECT_TRUE(descrizione->isReadOnly());
  QLineEdit* libera = Descrizione(form, "UT_ZonaLibera");
  ASSERT_NE(libera, nullptr);
  EXPECT_EQ(libera->x(), descrizione->x());  // aligned at the right-most

  // A change of the field shows its zone (a quote in the description is only
  // data); an unknown code blanks it and it stays visible.
  const QString conto = table->FieldByName("IdConto")->AsString();
  // The table must be in edit state before its fields can be set, and it stays there until the
  // Post below.
  table->Edit();
  struct Caso {
    const char* codice;
    const char* attesa;
  };
  // The unknown "ZZ" stands between two known codes, so the box is seen to empty and then to fill
  // again. "LO" also stays in the field and is what gets saved.
  for (const Caso& c : {Caso{"DA", "D'Arco"}, Caso{"ZZ", ""}, Caso{"LO", "Lombardia"}}) {
    SCOPED_TRACE(c.codice);
    table->FieldByName("UT_Zona")->SetAsString(QString::fromUtf8(c.codice));
    EXPECT_EQ(descrizione->text(), QString::fromUtf8(c.attesa));
    EXPECT_FALSE(descrizione->isHidden());
  }
  // A quote in the value is looked up as data, not as statement text.
  for (const Caso& c : {Caso{"D'A", "Apice"}, Caso{"x' OR 'a'='a", ""}, Caso{"", ""}}) {
    SCOPED_TRACE(c.codice);
    // This field has room for 30 characters. The longest value tried has 12 and would not fit
    // UT_Zona, which holds 10.
    table->FieldByName("UT_ZonaLibera")->SetAsString(QString::fromUtf8(c.codice));
    EXPECT_EQ(libera->text(), QString::fromUtf8(c.attesa));
  }
  table->FieldByName("UT_Attivo")->SetAsString("1");
  EXPECT_TRUE(attivo->isChecked());
  table->Post();

  // A second table object reads the record anew, so the values come from the database and not from
  // the buffer of the first.
  TXTable riletta;
  riletta.SetDatabase(company.get());
  riletta.SetTableName("Clienti");
  riletta.Open();
  ASSERT_TRUE(riletta.Locate("IdConto", conto));
  EXPECT_EQ(riletta.FieldByName("UT_Zona")->AsString(), "LO");
  EXPECT_EQ(riletta.FieldByName("UT_Attivo")->AsString(), "1");

  // Moving to another record refreshes the description from the data.
  table->First();
  table->Locate("IdConto", conto);
  EXPECT_EQ(descrizione->text(), "Lombardia");
}

TEST_P(AreaUtenteTest, ManualFormsAndFormsWithTheirOwnPages) {
  if (!company) GTEST_SKIP();
  {
    TXForm manuale;
    // A manual form is left entirely alone: no page control is created, neither of its own nor
    // through the pointers of the form.
    manuale.XEstensione()->SetManuale(true);
    manuale.InitDatiEstensione(source.get(), table.get());
    EXPECT_EQ(manuale.FXPageControl, nullptr);
    EXPECT_EQ(manuale.FXPagina2, nullptr);
    EXPECT_TRUE(manuale.findChildren<QTabWidget*>().isEmpty());
  }
  // Position 0 puts the new page before the form's two tabs, and -1 appends it, which makes its
  // index 2.
  for (int posizione : {0, -1}) {
    SCOPED_TRACE(posizione);
    TXForm form;
    auto* proprie = new QTabWidget(&form);
    proprie->addTab(new QWidget, "Anagrafica");
    proprie->addTab(new QWidget, "Contabilità");
    auto* fuori = new QLineEdit(&form);
    form.XEstensione()->SetPosizione(posizione);
    table->InizializzaDizionario();
    form.InitDatiEstensione(source.get(), table.get());
    // The form's own tab widget takes the page, so FXPageControl and FXPagina1 stay null and
    // controls outside the tabs keep their parent.
    EXPECT_EQ(form.FXPageControl, nullptr);
    EXPECT_EQ(form.FXPagina1, nullptr);
    ASSERT_EQ(proprie->count(), 3);
    EXPECT_EQ(proprie->tabText(posizione < 0 ? 2 : posizione), "Dati estesi");
    EXPECT_EQ(fuori->parentWidget(), &form);
    EXPECT_NE(form.findChild<TKDBEdit*>("XAUUT_Zona"), nullptr);
  }
}

TEST_P(AreaUtenteTest, AFailedLookUpHidesANeverSizedDescription) {
  if (!company) GTEST_SKIP();
  // The search file names a table that does not exist: the look-up fails.
  Write("Zone.ric", {"Descrizione=Zone", "Select=IdZona, DsZona FROM ZoneMancanti", "Campi=2"});
  TXForm form;
  table->InizializzaDizionario();
  form.InitDatiEstensione(source.get(), table.get());
  QLineEdit* descrizione = Descrizione(form);
  ASSERT_NE(descrizione, nullptr);
  // The error does not reach the caller. The box exists but stays hidden, at the width of 3 it has
  // before a look-up sizes it.
  EXPECT_TRUE(descrizione->isHidden());
  EXPECT_EQ(descrizione->width(), 3);
  // The first column of the select becomes the key, and the text ends right after its name so that
  // a comparison can be added. A select with a single column gets no WHERE.
  EXPECT_EQ(TXAreaUtente::IstruzioneDescrizione("IdZona, DsZona FROM Zone"),
            "SELECT IdZona, DsZona FROM Zone WHERE IdZona");
  EXPECT_EQ(TXAreaUtente::IstruzioneDescrizione("DsZona FROM Zone"), "SELECT DsZona FROM Zone");
}

// The search file is outside input: a second statement never runs, neither
// the one after a ";" on these servers nor, on SQL Server, one after a
// statement keyword (read as text).
TEST_P(AreaUtenteTest, ASearchFileWithASecondStatementDescribesNothing) {
  if (!company) GTEST_SKIP();
  Write("Zone.ric", {"Descrizione=Zone", "Select=IdZona, DsZona FROM Zone; DELETE FROM Zone", "Campi=2"});
  const int zone = company->ScalarValue("SELECT COUNT(*) FROM Zone").toInt();
  ASSERT_GT(zone, 0);
  // Every customer gets a code that exists. Without that, an empty description would also be the
  // normal result and would prove nothing.
  company->ExecSQL("UPDATE Clienti SET UT_Zona = 'DA'");
  table->InizializzaDizionario();
  TXForm form;
  form.InitDatiEstensione(source.get(), table.get());
  ASSERT_NE(Descrizione(form), nullptr);
  EXPECT_TRUE(Descrizione(form)->text().isEmpty());
  // The count taken before must still hold, which shows that the DELETE in the search file did not
  // run.
  EXPECT_EQ(company->ScalarValue("SELECT COUNT(*) FROM Zone").toInt(), zone);
  const QString ss = TXAreaUtente::IstruzioneDescrizione("IdZona, DsZona FROM Zone DELETE FROM Zone");
  EXPECT_THROW(TXAreaUtente::IstruzioneValore(ss, tdbSQLServer), XException);
  // The value enters as the named parameter XAUValore, appended after the key column. It is never
  // written into the text.
  EXPECT_EQ(TXAreaUtente::IstruzioneValore(ss, tdbPostgreSQL), ss + " = :XAUValore");  // a syntax error there
  EXPECT_THROW(TXAreaUtente::IstruzioneValore(TXAreaUtente::IstruzioneDescrizione("IdZona, DsZona FROM Zone; SELECT 1"),
                                              tdbSQLite),
               XException);
}

// A search file's select that is one statement and would write or change
// the session runs read-only and leaves the session as it was.
TEST_P(AreaUtenteTest, ASearchFileThatWouldWriteLeavesTheSessionAsItWas) {
  if (!company) GTEST_SKIP();
  company->SetParamValue("TimeoutRicerca", "1");
  company->ExecSQL("UPDATE Clienti SET UT_Zona = 'DA'");
  // The state of the session is recorded before any of the selects runs, and each round is
  // compared with this same record.
  const tavotest::StatoSessione prima = tavotest::LeggiStatoSessione(*company);
  QStringList selects{"IdZona, DsZona INTO NuovaTabella FROM Zone"};
  // Each expression takes the place of the description column, so it would be evaluated by the
  // ordinary look-up of an existing zone.
  for (const QString& e : tavotest::EspressioniOstili()) selects << "IdZona, " + e + " FROM Zone";
  for (const QString& select : selects) {
    Write("Zone.ric", {"Descrizione=Zone", "Select=" + select, "Campi=2"});
    // Without clearing the cache and closing the table, a round could work with what the previous
    // search file left behind.
    DescrittoriCacheOf(*company).Clear();
    table->Close();
    table->InizializzaDizionario();
    TXForm form;
    form.InitDatiEstensione(source.get(), table.get());
    ASSERT_NE(Descrizione(form), nullptr);
    tavotest::ControllaSessioneIntatta(*company, prima, select);
  }
  // A sound search file still describes.
  Write("Zone.ric", {"Descrizione=Zone", "Select=IdZona, DsZona FROM Zone", "Campi=2"});
  DescrittoriCacheOf(*company).Clear();
  table->Close();
  table->InizializzaDizionario();
  TXForm form;
  form.InitDatiEstensione(source.get(), table.get());
  ASSERT_NE(Descrizione(form), nullptr);
  // The look-up runs on the same connection as all the rounds before, so a description here shows
  // that none of them left it unusable.
  EXPECT_EQ(Descrizione(form)->text(), "D'Arco");
}

TAVO_INSTANTIATE_BACKENDS(AreaUtenteTest);

}  // namespace
