// The list prints: the parameter dialog's rules, the dialog driven as a user
// would, and the device list printed to PDF through the print-to component.
#include "AgentiViewsFixture.h"
#include "agents/views/XzqvAgentiDMDispositivi.h"
#include "agents/views/XzqvAgentiViewDispositivi.h"
#include "agents/views/dlgRptParam.h"
#include "framework/data/XlkTable.h"
#include "framework/printing/PdfCheck.h"
#include "framework/printing/XReport.h"
#include "framework/printing/XStampaSu.h"
#include "framework/shell/KMessages.h"
#include "support/TestLoginDatabase.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace agentiviews;

// Checks the rules behind the print parameters as plain function calls, then the dialog, then a
// whole print run. The cases that drive the dialog install a callback in RptParamHooks().Run,
// which receives the dialog, plays the user and returns its result. RichiestaParametriStampa then
// leaves the entries in TRPTParams when the dialog was accepted and the old values when it was
// cancelled. The PDF case chains two callbacks: one fills in the parameters, the next sends the
// report to a file whose text is read back. These callbacks live outside the fixture, so
// RptParamTest clears them after each test.
TEST(RptParamRules, OrderByClause) {
  const QStringList device{"IdDispositivo", "DsDispositivo", "IdAgente"};
  // Order -1 gives no clause, 0 sorts by the keys, and 1 puts the description ahead of them: with
  // prefix D the device fields give D.DsDispositivo,D.IdDispositivo. In the printer type case
  // Definizione is not put in front, so the two keys are the whole clause. Nota alone offers
  // neither a key nor an ID field, and the clause stays empty.
  struct Case {
    int orderBy;
    QStringList keys, fields;
    const char* prefix;
    const char* expected;
  } cases[] = {
      {-1, {"IdDispositivo"}, device, "D", ""},
      {0, {"IdDispositivo"}, device, "D", "ORDER BY D.IdDispositivo"},
      {1, {"IdDispositivo"}, device, "D", "ORDER BY D.DsDispositivo,D.IdDispositivo"},
      {1,
       {"FlTipoStampante", "FlTipoDocumento"},
       {"FlTipoStampante", "Definizione"},
       "",
       "ORDER BY FlTipoStampante,FlTipoDocumento"},
      // Without the index list: the first "ID" field.
      {0, {}, {"Targa", "idAutomezzo", "IdMagazzino"}, "A", "ORDER BY A.idAutomezzo"},
      {1, {}, {"Nota"}, "", ""},
  };
  // The expected clause is streamed into the failure text, because the line number alone would not
  // tell which case broke.
  for (const Case& c : cases)
    EXPECT_EQ(CostruisciOrderBy(c.orderBy, c.keys, c.fields, c.prefix), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(RptParamRules, FittingAndNumericCodes) {
  // The measure is passed in, so counting characters keeps the results independent of fonts.
  const auto chars = [](const QString& s) { return int(s.size()); };
  EXPECT_EQ(AdattaTesto("Palmare", 10, chars), "Palmare");
  // The dots count towards the width: "Palmare" takes 7 and "..." takes 3, which fills the 10
  // exactly.
  EXPECT_EQ(AdattaTesto("Palmare Rossi Mario", 10, chars), "Palmare...");
  // A width of 2 cannot hold even the three dots, so nothing is shown.
  EXPECT_EQ(AdattaTesto("Palmare", 2, chars), "");
  int campo = -1;
  // The message names the wrong field for the user, while campo gives its number for the caller: 1
  // for Da, 2 for A, 0 when both pass.
  EXPECT_EQ(ControllaCodiciNumerici("x", "", campo), "Il campo 'Da Codice' deve contenere un valore numerico!");
  EXPECT_EQ(campo, 1);
  EXPECT_EQ(ControllaCodiciNumerici("1", "3a", campo), "Il campo 'A Codice' deve contenere un valore numerico!");
  EXPECT_EQ(campo, 2);
  // Empty codes pass, since a limit left blank means the range is open on that side.
  EXPECT_EQ(ControllaCodiciNumerici("", "", campo), "");
  EXPECT_EQ(campo, 0);
  TRPTParams p;
  // Da is filled beforehand so that the check below proves the reset empties it.
  p.Da = "x";
  InizializzaParametriStampa(p);
  EXPECT_EQ(p.Titolo, "Richiesta parametri");
  EXPECT_TRUE(p.Da.isEmpty());
  EXPECT_EQ(p.OrderBy, -1);
  EXPECT_EQ(p.TipoStampaDSC, "Sintetica;Analitica");
}

// Adds the login connection and a lookup table to the common views fixture, and takes down the
// callbacks its tests install.
class RptParamTest : public AgentiViewsFixture {
 protected:
  const tavotest::DatabaseTemplate& Modello() const override { return tavotest::CompanyAgentsAndLoginTemplate(); }
  void SetUp() override {
    AgentiViewsFixture::SetUp();
    // The report forms look their files and printers up in the login database.
    if (company) login = tavotest::ConnectLoginDatabase(*db);
  }
  // The callbacks capture locals of the test by reference, so they must be gone before another
  // test could call them. The login connection was made from the fixture's database and is
  // released before the base class takes that down.
  void TearDown() override {
    login.reset();
    RptParamHooks().Run = nullptr;
    EseguiRicercaValoriInstallata() = nullptr;
    SetStampaSuDialogo(nullptr);
    AgentiViewsFixture::TearDown();
  }
  // Builds a lookup table on the company connection and returns a plain pointer to it. The fixture
  // keeps the ownership, and a second call destroys the previous table, so parameters still
  // pointing at that one must be given the new pointer.
  TXlkTable* Lookup(const QString& table) {
    lookup = std::make_unique<TXlkTable>();
    lookup->SetTableName(table);
    lookup->SetSQLConnection(company.get());
    return lookup.get();
  }
  std::unique_ptr<TXlkTable> lookup;
  std::unique_ptr<TXDatabase> login;
};

TEST_P(RptParamTest, ConditionsOnTheConnection) {
  // Each limit adds its own comparison, so two blank ones give an empty condition and not a clause
  // that matches everything.
  EXPECT_EQ(CondizioneLimiti(*company, "D.IdDispositivo", "", ""), "");
  EXPECT_EQ(CondizioneLimiti(*company, "D.IdDispositivo", "", "003"), "D.IdDispositivo <= '003'");
  // The limits are written into the SQL as text, so the quote in 0'1 has to be doubled to stay
  // inside the literal.
  EXPECT_EQ(CondizioneLimiti(*company, "IdGiroVisita", "1", "0'1"), "IdGiroVisita >= '1' AND IdGiroVisita <= '0''1'");
  const TDescrizioneCodice d = PreparaDescrizioneCodice(*company, "FVDispositivi", "IdDispositivo");
  EXPECT_EQ(d.sql, "SELECT IdDispositivo, DsDispositivo FROM FVDispositivi WHERE IdDispositivo = :Codice");
  EXPECT_FALSE(d.numerica);
  EXPECT_EQ(DescrizioneCodice(*company, d, "002").value_or("-"), "Palmare Bianchi");
  // Here the code travels as the :Codice parameter, so the quote is plain data; no device matches
  // and the result holds no value.
  EXPECT_FALSE(DescrizioneCodice(*company, d, "0'1"));
  const TDescrizioneCodice n = PreparaDescrizioneCodice(*company, "FVTavoTipoStampanti", "FlTipoStampante");
  EXPECT_TRUE(n.numerica);
  EXPECT_EQ(DescrizioneCodice(*company, n, "1").value_or("-"), "Stampante integrata");
  // A letter against a numeric code also comes back without a value, rather than as a database
  // error.
  EXPECT_FALSE(DescrizioneCodice(*company, n, "x"));
}

TEST_P(RptParamTest, TheDialogAsAUserFillsIt) {
  // Printer types: a numeric code refuses a letter and keeps the dialog open.
  TRPTParams p;
  InizializzaParametriStampa(p);
  p.OrderBy = 0;
  p.DSRicerca = Lookup("FVTavoTipoStampanti");
  p.NCRicerca = "FlTipoStampante";
  QStringList steps;
  // Runs in place of the modal loop: the dialog is shown by hand and its result returned, so the
  // test never waits for a user.
  RptParamHooks().Run = [&](TFdlgRptParam& d) {
    d.show();
    // Focus is asserted further down, and Qt reports a focus widget only for the active window.
    QApplication::setActiveWindow(&d);
    QApplication::processEvents();
    EXPECT_TRUE(d.COrdinamento->isVisibleTo(&d));
    EXPECT_FALSE(d.CTipoStampa->isVisibleTo(&d));
    d.edDaCodice->setText("x");
    d.btOk->click();
    // A refused OK leaves the result at 0, with the cursor back on the wrong field.
    steps << QString::number(d.result()) << (QApplication::focusWidget() == d.edDaCodice ? "focus" : "nofocus");
    d.edDaCodice->setText("");
    d.edACodice->setText("1");
    // Setting the text from code does not stand for leaving the field, so the description is asked
    // for explicitly; 2 is the A code.
    d.GetDescrizione(2);
    steps << d.dsACodice->text();
    d.btOk->click();
    return d.result();
  };
  ASSERT_TRUE(RichiestaParametriStampa(window.get(), p));
  EXPECT_EQ(steps, (QStringList{"0", "focus", "Stampante integrata"}));
  EXPECT_EQ(Shown(), QStringList{"Il campo 'Da Codice' deve contenere un valore numerico!"});
  EXPECT_EQ(p.Da, "");
  EXPECT_EQ(p.A, "1");
  EXPECT_EQ(p.OrderByString, "ORDER BY FlTipoStampante");

  // Devices by description, a long description cut, a quote that finds nothing.
  company->ExecSQL("UPDATE FVDispositivi SET DsDispositivo = :d WHERE IdDispositivo = '001'",
                   {{"d", "Palmare del signor Rossi Mario, agente della zona di Bologna"}});
  // The same structure is used again, so the order, limits and table of the first run are reset
  // before new ones are set.
  InizializzaParametriStampa(p);
  p.OrderBy = 0;
  p.OrderByPrefisso = "D";
  p.TipoStampa = 0;
  p.DSRicerca = Lookup("FVDispositivi");
  p.NCRicerca = "IdDispositivo";
  p.Da = "001";
  RptParamHooks().Run = [&](TFdlgRptParam& d) {
    // The dialog opens with Da already set to 001, so its description is there without any call to
    // GetDescrizione.
    steps = {d.dsDaCodice->text()};
    d.edACodice->setText("0'1");
    d.GetDescrizione(2);
    steps << d.dsACodice->text();
    d.cbOrdinamento->setCurrentIndex(1);
    d.cbTipoStampa->setCurrentIndex(1);
    d.btOk->click();
    return d.result();
  };
  ASSERT_TRUE(RichiestaParametriStampa(window.get(), p));
  ASSERT_EQ(steps.size(), 2);
  // Only the start and the dots are checked, because where the cut falls depends on the font's
  // width.
  EXPECT_TRUE(steps[0].startsWith("Palmare del")) << steps[0].toStdString();
  EXPECT_TRUE(steps[0].endsWith("...")) << steps[0].toStdString();
  EXPECT_EQ(steps[1], "");
  EXPECT_EQ(p.OrderByString, "ORDER BY D.DsDispositivo,D.IdDispositivo");
  EXPECT_EQ(p.TipoStampa, 1);
  EXPECT_EQ(p.A, "0'1");

  // Cancelled: nothing changes.
  RptParamHooks().Run = [](TFdlgRptParam& d) {
    d.edDaCodice->setText("002");
    d.btAnnulla->click();
    return d.result();
  };
  // Da still holds 001 from the accepted run before, not the 002 typed ahead of the cancel.
  EXPECT_FALSE(RichiestaParametriStampa(window.get(), p));
  EXPECT_EQ(p.Da, "001");
}

TEST_P(RptParamTest, TheCodeEditsSearchTheArchive) {
  struct Call {
    QString campo, descrittore;
    int tipo = -1;
    TXDatabase* database = nullptr;
  };
  QList<Call> calls;
  // Replaces the archive search: it records what the edit asked for and answers as if the user had
  // picked device 002.
  EseguiRicercaValoriInstallata() = [&](QWidget*, TRicerca& r, const QString& campo, int, QStringList* valori,
                                        const QString&, QString& valore) {
    calls << Call{campo, r.Descrittore, int(r.Tipo), r.DataBase};
    *valori = QStringList{"IdDispositivo=002", "DsDispositivo=Palmare Bianchi"};
    valore = "002";
    return true;
  };
  TRPTParams p;
  InizializzaParametriStampa(p);
  p.OrderBy = 0;
  p.DSRicerca = Lookup("FVDispositivi");
  p.NCRicerca = "IdDispositivo";
  QStringList seen;
  RptParamHooks().Run = [&](TFdlgRptParam& d) {
    d.show();
    QApplication::setActiveWindow(&d);
    // The key goes to the A code, so the answer must land in that edit and its label and leave Da
    // alone.
    d.edACodice->setFocus();
    QApplication::processEvents();
    QTest::keyClick(d.edACodice, Qt::Key_F9);
    seen << d.edACodice->text() << d.dsACodice->text();
    d.btOk->click();
    return d.result();
  };
  ASSERT_TRUE(RichiestaParametriStampa(window.get(), p));
  // One key press must open one search; the assertion also guards the indexing below.
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].campo, "IdDispositivo");
  EXPECT_EQ(calls[0].descrittore, "FVDispositivi");
  EXPECT_EQ(calls[0].tipo, int(trLookUp));
  EXPECT_EQ(calls[0].database, company.get());
  EXPECT_EQ(seen, (QStringList{"002", "Palmare Bianchi"}));
  EXPECT_EQ(p.A, "002");
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

TEST_P(RptParamTest, DeviceListToPdf) {
  // Gives the password a recognisable text, so that its absence from the detailed print can be
  // checked.
  company->ExecSQL("UPDATE FVDispositivi SET vPassword = 'SegretoXyz42' WHERE IdDispositivo = '001'");
  Scegli("_XZQV2");
  auto* v = dynamic_cast<TFXzqvAgentiViewDispositivi*>(Attiva());
  ASSERT_TRUE(v);
  QTemporaryDir dir;
  QString pdf;
  // Takes the place of the print-to dialog. It reads pdf by reference when the print happens, so
  // print has to set the path before it starts the view's printing.
  SetStampaSuDialogo([&](TXStampaSu& s, bool) {
    s.Report->DeviceType = "PDF";
    s.Report->TextFileName = pdf;
    s.Report->Print();
  });
  auto print = [&](const QString& name, const QString& da, const QString& a, int tipo) {
    pdf = dir.filePath(name);
    RptParamHooks().Run = [&](TFdlgRptParam& d) {
      EXPECT_EQ(d.windowTitle(), "Dispositivi");
      d.edDaCodice->setText(da);
      d.edACodice->setText(a);
      d.cbTipoStampa->setCurrentIndex(tipo);
      d.btOk->click();
      return d.result();
    };
    // Runs both callbacks in turn, parameters first and output second, so the file is complete
    // when its text is read on the next line.
    v->XFormXStampa(false);
    return tavotest::PdfText(pdf);
  };
  const QString sintetica = print("sintetica.pdf", "", "", 0);
  EXPECT_TRUE(sintetica.contains("Dispositivi"));
  EXPECT_TRUE(sintetica.contains("Palmare Rossi"));
  EXPECT_TRUE(sintetica.contains("Rossi Mario"));
  EXPECT_TRUE(sintetica.contains("SN-4471-001"));
  // This label belongs to the detailed layout, and its absence shows that type 0 really chose the
  // short one.
  EXPECT_FALSE(sintetica.contains("User name:"));

  // Both limits are inclusive: 002 and 003 are printed, 001 is left out.
  const QString intervallo = print("intervallo.pdf", "002", "003", 0);
  EXPECT_FALSE(intervallo.contains("Palmare Rossi"));
  EXPECT_TRUE(intervallo.contains("Palmare Bianchi"));
  EXPECT_TRUE(intervallo.contains("Palmare di scorta"));

  const QString analitica = print("analitica.pdf", "", "", 1);
  for (const char* text : {"User name:", "Prefisso nuovi clienti:", "N01", "Cartella dati:", "Tipo immagine:",
                           "JPEG a colori", "Dimensione file (kb):", "Gestione storico articoli"})
    EXPECT_TRUE(analitica.contains(QString::fromUtf8(text))) << text;
  // The detailed layout prints the user's data but neither of these stored values.
  EXPECT_FALSE(analitica.contains("SegretoXyz42"));
  EXPECT_FALSE(analitica.contains("demo-rossi"));
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

// TEST_P cases run only for the parameters supplied here; the RptParamRules cases are plain TESTs
// and need no database.
TAVO_INSTANTIATE_BACKENDS(RptParamTest);
