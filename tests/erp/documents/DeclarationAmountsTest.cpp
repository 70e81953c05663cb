// A document's value spread over the declarations of intent of the DEMO
// exporter C0006: declaration 1 (A, dated 08/01/2026, protocolled 12/01)
// and 2 (B, dated 02/03/2026, protocolled 05/03). The document's assignment
// rows are a client dataset, as the document forms hand them in.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "DocumentsFixture.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/documents/DlgSelezionaLettereIntentoImporto.h"
#include "erp/documents/DocumentMessages.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDBClient.h"
#include "framework/shell/ClassRegistry.h"
#include "framework/shell/KMessages.h"

using namespace documentstest;

namespace {

const char* const kEccedeFattura = documentmsg::kEccedeFatturaIntento;
const char* const kNonTotale = documentmsg::kTotaleNonAssegnato;

// Each test sets the limits of the two declarations with Importi, fills the document's rows with
// Righe, builds the parameters with Parametri and reads the outcome with Assegnazioni. Usate
// instead stores what other documents have already used.
class DeclarationAmountsTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    // Without an open company database there is nothing to test, and `righe` stays null.
    if (!company) return;
    righe = std::make_unique<TXCustomClientDataSet>();
    righe->FieldDefs().Add("FlTipoDocumento", ftInteger, 0);
    righe->FieldDefs().Add("KTestaDoc", ftInteger, 0);
    righe->FieldDefs().Add("KLettera", ftInteger, 0);
    righe->FieldDefs().Add("Importo", ftFloat, 0);
    righe->CreateDataSet();
  }
  void TearDown() override {
    righe.reset();
    DocumentsTest::TearDown();
  }

  // QString::arg writes a double with six significant digits, so 1234.567 would be stored as
  // 1234.57; keep the test amounts short.
  void Importi(double a, double b) {
    Exec(QString("UPDATE LettereIntento SET Importo = %1 WHERE KLettera = 1").arg(a));
    Exec(QString("UPDATE LettereIntento SET Importo = %1 WHERE KLettera = 2").arg(b));
  }
  // The document's rows, one per declaration.
  void Righe(const QList<QPair<int, double>>& r, int kTesta = 100) {
    // Emptying first makes each call replace the rows instead of adding to them. The values below
    // follow the order of the FieldDefs in SetUp, and the default key 100 matches the KTestaDoc
    // set by Parametri.
    righe->EmptyDataSet();
    for (const auto& [k, v] : r) righe->AppendRecord({1, kTesta, k, QVariant::fromValue<long double>(v)});
  }
  // Sums the amounts per declaration: two rows of 100 and 200 on declaration 1 give 300. A row
  // with amount 0 still yields an entry, so {{1, 0}} differs from an empty map, which means no
  // rows at all. The cursor of `righe` ends past the last row.
  QMap<int, double> Assegnazioni() {
    QMap<int, double> m;
    for (righe->First(); !righe->Eof(); righe->Next())
      m[righe->FieldByName("KLettera")->AsInteger()] += double(righe->FieldByName("Importo")->AsFloat());
    return m;
  }
  tParamSelLettereIntento Parametri(DayNumber data, double valore, int kLettera) {
    tParamSelLettereIntento p;
    p.FlTipoDocumento = tipodoc::kFatturaCliente;
    p.IdContoTp = "CL";
    p.IdConto = "C0006";
    p.DataDocumento = data;
    p.ValoreDocumento = valore;
    // A plain pointer: the fixture keeps ownership, so the parameters must not outlive `righe`.
    // Changes made through it are what Assegnazioni reads back.
    p.dsLettereIntentoDoc = righe.get();
    p.KTestaDoc = 100;
    p.KLettera = kLettera;
    p.IdEsenzione = "N8";
    return p;
  }
  // The selection's value of a column on the row of a declaration.
  static double Di(TfDlgSelezionaLettereIntentoImporto& d, int k, const char* campo) {
    TDataSet* s = d.Selezione();
    // Locate moves the selection's current row, the same row ImpostaAssegnato works on, so tests
    // locate again before setting an amount. The odd return value makes a missing row fail the
    // comparison instead of passing as 0.
    if (!s->Locate("KLettera", k)) return -999999;
    return double(s->FieldByName(QLatin1StringView(campo))->AsFloat());
  }
  // Writes to the database table, not to the document's dataset: these are amounts that other
  // documents have already taken.
  void Usate(int kFattura, const QList<QPair<int, double>>& r) {
    for (const auto& [k, v] : r)
      Insert("LettereIntentoDoc",
             {{"FlTipoDocumento", tipodoc::kFatturaCliente}, {"KTestaDoc", kFattura}, {"KLettera", k}, {"Importo", v}});
  }

  std::unique_ptr<TXCustomClientDataSet> righe;
};

TEST_P(DeclarationAmountsTest, OneDeclarationTakesTheWholeDocumentWhenItsResidualAllows) {
  struct Caso {
    double importo;
    bool esito;
    QMap<int, double> righe;
  };
  // A limit of 1500 covers the value of 1000, which goes whole to declaration 1. A limit of 800
  // does not: the call fails, the row keeps its 0 and no part amount of 800 is written.
  for (const Caso& c : {Caso{1500, true, {{1, 1000}}}, Caso{800, false, {{1, 0}}}}) {
    SCOPED_TRACE(c.importo);
    // Drops the messages of the previous case, since the failing one must show exactly one.
    presenter->Clear();
    Importi(c.importo, 30000);
    Righe({{1, 0}});
    // The document date, 1 February, comes before declaration 2, dated 2 March.
    tParamSelLettereIntento p = Parametri(Day(2026, 2, 1), 1000, 1);
    EXPECT_EQ(sbas->SelezionaLettereIntentoImporto(p), c.esito);
    EXPECT_EQ(Assegnazioni(), c.righe);
    if (c.esito) {
      EXPECT_TRUE(Shown().isEmpty());
    } else {
      ASSERT_EQ(Shown().size(), 1);
      EXPECT_TRUE(Shown()[0].contains("limite di importo")) << Shown()[0].toStdString();
    }
  }
}

TEST_P(DeclarationAmountsTest, WithoutMultipleAssignmentTheDocumentsDeclarationTakesAll) {
  // With the option off the value is not split: declaration 2, named in the parameters, takes all
  // 1000 and the 600 of declaration 1 plays no part.
  SetOption("BBAS", "05", "FlAssegnaMulti", "0");
  Importi(600, 1000);
  Righe({{2, 0}});
  tParamSelLettereIntento p = Parametri(Day(2026, 3, 10), 1000, 2);
  EXPECT_TRUE(sbas->SelezionaLettereIntentoImporto(p));
  EXPECT_EQ(Assegnazioni(), (QMap<int, double>{{2, 1000}}));

  // A declaration the document may not use: no assignment at all.
  Insert("LettereIntento", {{"KLettera", 3},
                            {"IdContoTp", "CL"},
                            {"IdConto", "C0006"},
                            {"IdEsenzione", "N3"},
                            {"Anno", 2026},
                            {"FlTipoOperazione", 1},
                            {"Importo", 5000},
                            {"DataLettIntento", QDate(2026, 1, 2)},
                            {"DataProtIntento", QDate(2026, 1, 3)}});
  // The row starts at 1000 to show that it is removed. The call still succeeds without a message,
  // unlike the refusal for an exceeded limit.
  Righe({{3, 1000}});
  p = Parametri(Day(2026, 3, 10), 1000, 3);
  EXPECT_TRUE(sbas->SelezionaLettereIntentoImporto(p));
  EXPECT_TRUE(Assegnazioni().isEmpty());
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_P(DeclarationAmountsTest, WithMultipleAssignmentTheValueIsSpreadInDateOrder) {
  SetOption("BBAS", "05", "FlAssegnaMulti", "1");
  // Declaration 1 comes first by date and gives its full 600; the remaining 400 of the 1000 comes
  // from declaration 2, which keeps 1000 - 400 = 600.
  Importi(600, 1000);
  Righe({{1, 1000}});
  tParamSelLettereIntento p = Parametri(Day(2026, 3, 10), 1000, 1);
  TfDlgSelezionaLettereIntentoImporto d;
  d.SetDatabase(company.get());
  // InitPars fills the selection and needs the database set before it. The checks below read that
  // selection, so the test stops here if the result is not 1.
  ASSERT_EQ(d.InitPars(p), 1);
  EXPECT_DOUBLE_EQ(Di(d, 1, "AssegnatoDoc"), 600);
  EXPECT_DOUBLE_EQ(Di(d, 2, "AssegnatoDoc"), 400);
  EXPECT_DOUBLE_EQ(Di(d, 1, "Residuo"), 0);
  EXPECT_DOUBLE_EQ(Di(d, 2, "Residuo"), 600);
  EXPECT_DOUBLE_EQ(double(d.ValoreTotAss()), 1000);
  EXPECT_DOUBLE_EQ(double(d.ValoreDaAssegnare()), 0);
  EXPECT_EQ(Assegnazioni(), (QMap<int, double>{{1, 1000}})) << "the rows change only on saving";
  // With nothing selected Salva refuses and shows a message. Selecting everything again brings
  // back the 600 and 400 split, and only then are the caller's rows rewritten: 1000 on declaration
  // 1 becomes 600, and a row for declaration 2 is added.
  d.SelezionaTutto(false);
  presenter->Clear();
  EXPECT_FALSE(d.Salva());
  EXPECT_EQ(Shown(), QStringList{"Non è stata selezionata nessuna lettera di intento, impossibile salvare"});
  d.SelezionaTutto(true);
  ASSERT_TRUE(d.Salva());
  EXPECT_EQ(Assegnazioni(), (QMap<int, double>{{1, 600}, {2, 400}}));
}

TEST_P(DeclarationAmountsTest, ACreditNoteWorksOnTheDeclarationsOfItsInvoice) {
  SetOption("BBAS", "05", "FlAssegnaMulti", "1");
  Importi(50000, 30000);
  // Invoice 500 took 30 from declaration 1 and 70 from 2. These amounts, not the 50000 and 30000
  // of the declarations, limit what the credit note can give back.
  Usate(500, {{1, 30}, {2, 70}});
  Righe({{1, -50}}, 501);
  tParamSelLettereIntento p = Parametri(Day(2026, 3, 10), 50, 1);
  // The key must be that of the rows built above, which belong to note 501 and not to the default
  // document 100.
  p.KTestaDoc = 501;
  // The value of the note is passed as a positive 50. The dialog works with positive amounts, and
  // the sign appears only in the saved rows, where 30 becomes -30.
  p.NotaVariazione = -1;
  p.KFatturaRif = 500;
  TfDlgSelezionaLettereIntentoImporto d;
  d.SetDatabase(company.get());
  ASSERT_EQ(d.InitPars(p), 1);
  EXPECT_DOUBLE_EQ(Di(d, 1, "TotImportoLDI"), 30);
  EXPECT_DOUBLE_EQ(Di(d, 2, "TotImportoLDI"), 70);
  // Clearing the automatic assignment shows the starting point: all 30 free on declaration 1 and
  // the whole 50 still to assign.
  d.SelezionaTutto(false);
  EXPECT_DOUBLE_EQ(Di(d, 1, "Residuo"), 30);
  EXPECT_DOUBLE_EQ(double(d.ValoreDaAssegnare()), 50);
  presenter->Clear();
  ASSERT_TRUE(d.Selezione()->Locate("KLettera", 1));
  // 40 is more than the 30 the invoice took from declaration 1, though far below the declaration's
  // own limit.
  EXPECT_FALSE(d.ImpostaAssegnato(40));
  EXPECT_EQ(Shown(), QStringList{kEccedeFattura});
  EXPECT_DOUBLE_EQ(Di(d, 1, "AssegnatoDoc"), 0) << "the refused value is not kept";
  ASSERT_TRUE(d.Selezione()->Locate("KLettera", 1));
  EXPECT_TRUE(d.ImpostaAssegnato(30));
  ASSERT_TRUE(d.Selezione()->Locate("KLettera", 2));
  EXPECT_TRUE(d.ImpostaAssegnato(20));
  // 30 + 20 covers the full 50, so saving is allowed.
  ASSERT_TRUE(d.Salva());
  EXPECT_EQ(Assegnazioni(), (QMap<int, double>{{1, -30}, {2, -20}}));

  // An invoice that used A alone: the credit note exceeds it at once.
  presenter->Clear();
  // Only the 30 on declaration 1 is left to give back, less than the 50 of the note. The call
  // fails with the message and leaves the row at -50.
  Exec("DELETE FROM LettereIntentoDoc WHERE KTestaDoc = 500 AND KLettera = 2");
  Righe({{1, -50}}, 501);
  EXPECT_FALSE(sbas->SelezionaLettereIntentoImporto(p));
  EXPECT_EQ(Shown(), QStringList{kEccedeFattura});
  EXPECT_EQ(Assegnazioni(), (QMap<int, double>{{1, -50}}));
}

TEST_P(DeclarationAmountsTest, OtherNotesOfTheSameInvoiceAreSummedByDocumentType) {
  // Credit note 502 (an invoice row) and 503 (a fee note row) refer to invoice 500.
  Exec(
      "INSERT INTO FattureCliTeste ( KFattCliT, IdCliente, FlContab, FlProforma, KFattPFDef, FlTipoDoc, KFatturaRif ) "
      "VALUES ( 502, 'C0006', 0, 0, 0, 0, 500 )");
  Exec(
      "INSERT INTO FattureCliTeste ( KFattCliT, IdCliente, FlContab, FlProforma, KFattPFDef, FlTipoDoc, KFatturaRif ) "
      "VALUES ( 503, 'C0006', 0, 0, 0, 2, 500 )");
  Usate(502, {{1, -10}, {2, -5}});
  Usate(503, {{1, -7}});
  TfDlgSelezionaLettereIntentoImporto d;
  // The sum is read straight from the database, so no InitPars is needed here.
  d.SetDatabase(company.get());
  struct Caso {
    int tipo, kNota;
    double somma;
  };
  // For type 1 with note 501 open, note 502 counts -10 - 5 = -15. With 502 itself open its own
  // rows are left out, giving 0. Type 102 finds only the fee note 503, hence -7. Types 11 and 5
  // find nothing.
  for (const Caso& c : {Caso{1, 501, -15}, Caso{1, 502, 0}, Caso{102, 501, -7}, Caso{11, 501, 0}, Caso{5, 501, 0}}) {
    SCOPED_TRACE(QString("%1/%2").arg(c.tipo).arg(c.kNota).toStdString());
    EXPECT_DOUBLE_EQ(double(d.GetImportoAssegnatoAltreFatture(c.tipo, 500, c.kNota)), c.somma);
  }
}

TEST_P(DeclarationAmountsTest, AnInvoiceFromAProformaCountsItsAssignmentBack) {
  SetOption("BBAS", "05", "FlAssegnaMulti", "1");
  Importi(1000, 1000);
  Exec(
      "INSERT INTO FattureCliTeste ( KFattCliT, IdCliente, FlContab, FlProforma, KFattPFDef ) "
      "VALUES ( 600, 'C0006', 0, 1, 0 )");
  Usate(600, {{1, 200}});
  Righe({{1, 0}});
  tParamSelLettereIntento p = Parametri(Day(2026, 3, 10), 100, 1);
  TfDlgSelezionaLettereIntentoImporto d;
  d.SetDatabase(company.get());
  ASSERT_EQ(d.InitPars(p), 1);
  // Residual plus assigned is what was free before this document, however much of its 100 has been
  // placed: 1000 - 200 = 800.
  EXPECT_DOUBLE_EQ(Di(d, 1, "Residuo") + Di(d, 1, "AssegnatoDoc"), 800) << "the pro-forma uses 200";
  // Naming the pro-forma as the origin of the invoice gives its 200 back, so the same value is not
  // counted twice and the full 1000 is free.
  p.KProforma = 600;
  Righe({{1, 0}});
  TfDlgSelezionaLettereIntentoImporto d2;
  d2.SetDatabase(company.get());
  ASSERT_EQ(d2.InitPars(p), 1);
  EXPECT_DOUBLE_EQ(Di(d2, 1, "Residuo") + Di(d2, 1, "AssegnatoDoc"), 1000);
}

TEST_P(DeclarationAmountsTest, TheUserSpreadsTheValueInTheDialog) {
  SetOption("BBAS", "05", "FlAssegnaMulti", "1");
  Importi(600, 1000);
  Righe({{1, 1000}});
  tParamSelLettereIntento p = Parametri(Day(2026, 3, 10), 1000, 1);
  TfDlgSelezionaLettereIntentoImporto d;
  d.SetDatabase(company.get());
  ASSERT_EQ(d.InitPars(p), 1);
  d.show();
  // The key presses below need a window that is on screen and active.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  d.activateWindow();
  // F11 and the amount box act on the grid's current row. Row 0 is declaration 1 and row 1 is
  // declaration 2.
  auto riga = [&](int r) { d.Griglia()->setCurrentCell(r, 0); };
  // Nothing selected, then F11 on A and on B.
  d.AzioneAnnullaSelezioni()->trigger();
  EXPECT_EQ(d.TestoTotaleAssegnato(), FormatiApplicazione().FormattaDisplay(fnValoreIT, 0));
  riga(0);
  QTest::keyClick(d.Griglia(), Qt::Key_F11);
  riga(1);
  QTest::keyClick(d.Griglia(), Qt::Key_F11);
  // F11 takes as much as the declaration allows of what is still open: 600 of 1000 first, then the
  // remaining 400.
  EXPECT_DOUBLE_EQ(Di(d, 1, "AssegnatoDoc"), 600);
  EXPECT_DOUBLE_EQ(Di(d, 2, "AssegnatoDoc"), 400);
  // "Assegnato:" of A down to 500.
  riga(0);
  d.EditAssegnato()->setFocus();
  d.EditAssegnato()->selectAll();
  // Typed with a decimal comma, as a user would; Return puts the amount into the selection.
  QTest::keyClicks(d.EditAssegnato(), "500,00");
  QTest::keyClick(d.EditAssegnato(), Qt::Key_Return);
  EXPECT_DOUBLE_EQ(Di(d, 1, "AssegnatoDoc"), 500);
  presenter->Clear();
  // F10 saves. 500 + 400 leaves 100 of the 1000 unassigned, so the dialog shows the message and
  // stays open.
  QTest::keyClick(d.Griglia(), Qt::Key_F10);
  EXPECT_EQ(Shown(), QStringList{kNonTotale});
  EXPECT_TRUE(d.isVisible());
  // B up to 500.
  riga(1);
  d.EditAssegnato()->setFocus();
  d.EditAssegnato()->selectAll();
  QTest::keyClicks(d.EditAssegnato(), "500");
  QTest::keyClick(d.EditAssegnato(), Qt::Key_Return);
  // 500 + 500 reaches the full value, so this time F10 saves and closes the dialog.
  QTest::keyClick(d.Griglia(), Qt::Key_F10);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(Assegnazioni(), (QMap<int, double>{{1, 500}, {2, 500}}));
}

TEST_P(DeclarationAmountsTest, CancellingLeavesTheCallersRowsAsTheyWere) {
  SetOption("BBAS", "05", "FlAssegnaMulti", "1");
  Importi(600, 1000);
  // Restoring the rows must work both with and without a change log, so it cannot rely on undoing
  // logged changes.
  for (bool log : {true, false}) {
    SCOPED_TRACE(log ? "change log" : "no change log");
    righe->SetLogChanges(log);
    Righe({{1, 1000}, {2, 0}});
    // Compared after the call: putting the rows back must not leave extra logged changes either.
    const int modifiche = righe->ChangeCount();
    tParamSelLettereIntento p = Parametri(Day(2026, 3, 10), 1000, 1);
    bool visto = false;
    // SelezionaLettereIntentoImporto blocks while its dialog is open, so the clicks are queued
    // beforehand and run inside the dialog's event loop. `visto` proves that the dialog really
    // opened; without it, a call that simply returned false would pass.
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<TfDlgSelezionaLettereIntentoImporto*>(QApplication::activeModalWidget());
      if (!d) return;
      visto = true;
      d->AzioneAnnullaSelezioni()->trigger();
      d->SalvaAssegnazioni();  // the rows change while the dialog is open
      QTest::mouseClick(d->btAnnulla, Qt::LeftButton);
    });
    EXPECT_FALSE(sbas->SelezionaLettereIntentoImporto(p));
    EXPECT_TRUE(visto);
    EXPECT_EQ(Assegnazioni(), (QMap<int, double>{{1, 1000}, {2, 0}}));
    EXPECT_EQ(righe->ChangeCount(), modifiche);
  }
}

// The dialog registered in place of the selection dialog is the one made.
class DialogoProva : public TfDlgSelezionaLettereIntentoImporto {
 public:
  using TfDlgSelezionaLettereIntentoImporto::TfDlgSelezionaLettereIntentoImporto;
  // Returns before any window is shown. The -3 left in the parameters is the mark that this class
  // was used, and the -1 makes the calling method return false.
  int InitPars(tParamSelLettereIntento& p) override {
    p.KLettera = -3;
    return -1;
  }
};

TEST_P(DeclarationAmountsTest, TheDialogComesFromTheDialogSubstitution) {
  XRegisterDlgClass("TfDlgSelezionaLettereIntentoImporto",
                    DialogClassOf<DialogoProva>("TfDlgSelezionaLettereIntentoImporto"), true, false);
  tParamSelLettereIntento p = Parametri(Day(2026, 3, 10), 1000, 1);
  const bool esito = sbas->SelezionaLettereIntentoImporto(p);
  // The registration is global, so it is cleared before the checks and later tests get the
  // standard dialog again.
  XClearDlgClasses();
  EXPECT_FALSE(esito);
  EXPECT_EQ(p.KLettera, -3);
}

TAVO_INSTANTIATE_BACKENDS(DeclarationAmountsTest);

}  // namespace

namespace {

// The rules module's subclass is the one its callers reach.
class SBasProva : public TDMISBas {
 public:
  using TDMISBas::TDMISBas;
  // The -7 marks that the call reached this override and not the base method.
  bool SelezionaLettereIntentoImporto(tParamSelLettereIntento& p) override {
    p.KLettera = -7;
    return false;
  }
};

TEST(DeclarationAmounts, ARegisteredRulesSubclassIsTheOneCalled) {
  XRegisterDMClass(kDMISBasClassName, DataModuleClassOf<SBasProva>(kDMISBasClassName), true, false);
  std::unique_ptr<TDMISBas> m(CreaDMISBas(nullptr));
  // The module already exists at this point, so clearing the registration affects only modules
  // created later.
  XClearDMClasses();
  tParamSelLettereIntento p;
  // Creating the module also sets the global DMISBas, through which callers reach the rules. This
  // is asserted first because the next line dereferences it.
  ASSERT_EQ(DMISBas, m.get());
  EXPECT_FALSE(DMISBas->SelezionaLettereIntentoImporto(p));
  EXPECT_EQ(p.KLettera, -7);
}

}  // namespace
