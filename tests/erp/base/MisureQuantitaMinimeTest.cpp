// Products sold by measure (the weight formula over a product record and a
// document row, moving measure rows) and the minimum quantities of order and
// offer rows, on the DEMO company.
#include "DMIBaseTestSupport.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/MisureArt.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XlkTable.h"
#include "support/TestConnections.h"
#include "erp/base/BaseMessages.h"
#include "support/DemoTipiRigo.h"

#include <gtest/gtest.h>

namespace {

using namespace tavotest;

// Each test reaches the rules object through this fixture, which links it to the company
// connection and seeds two formulas: BARRA, usable, and F9, whose FlUtilizzo of 1 makes the code
// refuse it. Without a company SetUp stops early and leaves rules null, so every test must check
// company before touching it.
class MisureQuantitaMinimeTest : public basetest::DMIBaseTest {
 protected:
  void SetUp() override {
    DMIBaseTest::SetUp();
    if (!company) return;
    Init();
    // The rules object works on the company connection through a raw pointer, so it needs
    // SetDatabase before any call that looks up a formula, a causal or a product.
    rules.reset(CreaDMIBbas(nullptr));
    rules->SetDatabase(company.get());
    Exec(
        "INSERT INTO MisureFormule (IdFormula, DsFormula, Formula, FlUtilizzo) VALUES ('BARRA', 'Barra', '[4#LUN]*2.5', 0)");
    Exec("INSERT INTO MisureFormule (IdFormula, DsFormula, Formula, FlUtilizzo) VALUES ('F9', 'Vecchia', '[LUN]', 1)");
  }
  void TearDown() override {
    // Released before the base teardown, because the rules still hold a pointer to the company
    // connection.
    rules.reset();
    DMIBaseTest::TearDown();
  }
  // A product's measures (the "MA" columns) in edit.
  void Misure(TXCustomClientDataSet& ds, const QString& suffisso, bool pezzi) {
    // The suffix lets one helper build both shapes: "MA" gives the columns of a product record, an
    // empty suffix those of a document row.
    for (const char* n : {"IdFormula"}) ds.FieldDefs().Add(QString(n) + suffisso, ftWideString, 10);
    for (const char* n : {"FlUmPSpecifico", "FlUmMisure"}) ds.FieldDefs().Add(QString(n) + suffisso, ftInteger);
    for (const char* n : {"PesoSpecifico", "Larghezza", "Lunghezza", "Altezza", "Diametro", "Spessore",
                          "ChiaveEsagonale", "PesoLineare", "VolumeDm3", "PesoKG"})
      ds.FieldDefs().Add(QString(n) + suffisso, ftFloat);
    // The piece count exists only on document rows, where it multiplies the weight of a single
    // piece.
    if (pezzi) ds.FieldDefs().Add("NrPezzi", ftFloat);
    ds.CreateDataSet();
    // The record is left in insert state on purpose: callers set fields straight away, and the
    // document calculation does nothing on a dataset that is not in edit.
    ds.Append();
    // Numeric columns start at 0 instead of null, so each test sets just the measures its formula
    // needs. The text column is skipped and stays unset.
    for (TXField* f : ds.Fields())
      if (f->DataType() != ftWideString) f->SetAsFloat(0);
  }
  std::unique_ptr<TDMIBbas> rules;
};

TEST_P(MisureQuantitaMinimeTest, WeightVolumeAndLinearWeightOfABar) {
  if (!company) GTEST_SKIP();
  TXCustomClientDataSet art;
  Misure(art, "MA", false);
  art.FieldByName("IdFormulaMA")->SetAsString("BARRA");
  art.FieldByName("FlUmMisureMA")->SetAsInteger(1000);
  art.FieldByName("LunghezzaMA")->SetAsFloat(2000);
  art.FieldByName("PesoSpecificoMA")->SetAsFloat(7.85L);
  // BARRA is [4#LUN]*2.5. The length 2000 with 1000 units to the metre becomes 2, so the weight is
  // 2 * 2.5 = 5. The linear weight is 5 / 2 = 2.5 and the volume 5 / 7.85 = 0.636943.
  rules->CalcolaFormulaArticoliMisureArt(&art);
  EXPECT_EQ(art.FieldByName("PesoKGMA")->AsFloat(), 5);
  // The tolerance is tighter than the rounding: 5 / 7.85 is 0.63694267..., so this passes only
  // when the volume is rounded to six decimals.
  EXPECT_NEAR(double(art.FieldByName("VolumeDm3MA")->AsFloat()), 0.636943, 1e-9);
  EXPECT_EQ(art.FieldByName("PesoLineareMA")->AsFloat(), 2.5L);
  // Dimensions stored in units: the same weight.
  art.FieldByName("FlUmMisureMA")->SetAsInteger(1);
  // With FlUmMisure at 1 the stored 2 is already the value the formula wants, so 2 * 2.5 gives 5
  // again.
  art.FieldByName("LunghezzaMA")->SetAsFloat(2);
  rules->CalcolaFormulaArticoliMisureArt(&art);
  EXPECT_EQ(art.FieldByName("PesoKGMA")->AsFloat(), 5);
  // No length, no specific weight: neither the weight per length nor the volume.
  art.FieldByName("LunghezzaMA")->SetAsFloat(0);
  // Length and specific weight are the divisors of the linear weight and of the volume. With both
  // at 0 the results must be 0, not a division error or the figures left by the previous
  // calculation.
  art.FieldByName("PesoSpecificoMA")->SetAsFloat(0);
  rules->CalcolaFormulaArticoliMisureArt(&art);
  EXPECT_EQ(art.FieldByName("PesoKGMA")->AsFloat(), 0);
  EXPECT_EQ(art.FieldByName("PesoLineareMA")->AsFloat(), 0);
  EXPECT_EQ(art.FieldByName("VolumeDm3MA")->AsFloat(), 0);

  // A document row of three bars.
  TXCustomClientDataSet rigo;
  Misure(rigo, "", true);
  rigo.FieldByName("IdFormula")->SetAsString("BARRA");
  rigo.FieldByName("FlUmMisure")->SetAsInteger(1000);
  rigo.FieldByName("Lunghezza")->SetAsFloat(2000);
  rigo.FieldByName("NrPezzi")->SetAsFloat(3);
  // One bar of length 2 weighs 5, and NrPezzi of 3 brings the row to 15.
  rules->CalcolaFormulaDocumentiMisureArt(&rigo);
  EXPECT_EQ(rigo.FieldByName("PesoKG")->AsFloat(), 15);
  // Not in edit: nothing is computed.
  rigo.Post();
  rules->CalcolaFormulaDocumentiMisureArt(&rigo);
  EXPECT_EQ(rigo.FieldByName("PesoKG")->AsFloat(), 15);
  // The DEMO bar, recomputed from its stored measures.
  TXClientTable articoli;
  articoli.SetDBConnection(company.get());
  articoli.SetXTableName("Articoli");
  articoli.SetXWhereVuoto("IdProdotto = ''");
  articoli.Open();
  ASSERT_TRUE(articoli.Locate("IdProdotto", "TONDO20"));
  articoli.Edit();
  // Clearing the stored weight first means the 14.796 expected below can only come from the
  // calculation.
  articoli.FieldByName("PesoKGMA")->SetAsFloat(0);
  rules->CalcolaFormulaArticoliMisureArt(&articoli);
  // The three figures agree with each other: 14.796 / 2.466 is a length of 6, and 14.796 /
  // 1.884841 is a specific weight of 7.85.
  EXPECT_EQ(articoli.FieldByName("PesoKGMA")->AsFloat(), 14.796L);
  EXPECT_EQ(articoli.FieldByName("PesoLineareMA")->AsFloat(), 2.466L);
  EXPECT_EQ(articoli.FieldByName("VolumeDm3MA")->AsFloat(), 1.884841L);
  // Drops the edit, so the recomputed values are not posted to the product record.
  articoli.Cancel();

  // A dataset without the measure columns is refused.
  TXCustomClientDataSet vuoto;
  vuoto.FieldDefs().Add("X", ftInteger);
  vuoto.CreateDataSet();
  EXPECT_THROW(rules->CalcolaFormulaDocumentiMisureArt(&vuoto), XException);
}

TEST_P(MisureQuantitaMinimeTest, FormulaNamesCodesAndSeparators) {
  if (!company) GTEST_SKIP();
  TXCustomClientDataSet rigo;
  Misure(rigo, "", true);
  rigo.FieldByName("FlUmMisure")->SetAsInteger(1000);
  rigo.FieldByName("Lunghezza")->SetAsFloat(2000);
  rigo.FieldByName("Larghezza")->SetAsFloat(300);
  rigo.FieldByName("PesoSpecifico")->SetAsFloat(7.85L);
  // The adapter wraps the row and does not copy its values: changes made to the row later are seen
  // at the next evaluation.
  TDocumentiMisureArt misure(&rigo);
  auto formula = CreaFormulaProdotto();
  formula->SetDatabase(company.get());
  // With 1000 units to the metre, length 2000 and width 300 read as 2 and 0.3 under digit 4, hence
  // 2 * 0.3 = 0.6. Under digit 1 the width stays 300, and half of it is 150. DEN reads the
  // specific weight: 7.85 + 7850000 = 7850007.85.
  const struct {
    const char* testo;
    long double atteso;
  } casi[] = {
      {"[LUN]", 2000},                 // no digit: the stored value
      {"[4#LUN]*[4#lar]", 0.6L},       // codes without regard to case
      {"[1#LAR]*0.5", 150},            // digit 1: the value in thousandths
      {"[DEN]+[6#DEN]", 7850007.85L},  // digit 6 with unit 0: times a million
      {"[4#LUN]/0", 0},                // cannot be computed: 0
  };
  // One formula object serves all the cases; each InitDatiFormula replaces the text and fields of
  // the one before.
  for (const auto& c : casi) {
    formula->InitDatiFormula(&misure, c.testo);
    EXPECT_NEAR(double(formula->Risultato()), double(c.atteso), 1e-6) << c.testo;
  }
  // With a comma as the decimal separator the point is read as one.
  ASSERT_EQ(FormatSettings().DecimalSeparator, QChar(','));
  // Parsing needs no adapter: the text is normalised and the field list filled even with a null
  // one. Only the result depends on it, and it is then 0.
  formula->InitDatiFormula(nullptr, "[1#LAR]*0.5");
  EXPECT_EQ(formula->Formula(), "[1#LAR]*0,5");
  // The list keeps the digit prefix and drops the brackets.
  EXPECT_EQ(formula->ListaCampi(), QStringList{"1#LAR"});
  EXPECT_EQ(formula->Risultato(), 0);  // no adapter
  formula->InitDatiFormula(&misure, "[1#LAR]*0.5");
  // The row changes after InitDatiFormula, so the 500 below shows that fields are read when
  // Risultato is called, not when the formula is set.
  rigo.FieldByName("FlUmMisure")->SetAsInteger(1);
  rigo.FieldByName("Larghezza")->SetAsFloat(1);
  EXPECT_EQ(formula->Risultato(), 500);  // 1 unit = 1000 thousandths, halved

  // An unknown field code is treated differently from a division by zero: CheckFormula returns
  // false and Risultato raises, where the division simply gave 0.
  formula->InitDatiFormula(&misure, "[ABC]*2");
  EXPECT_FALSE(formula->CheckFormula());
  try {
    formula->Risultato();
    ADD_FAILURE() << "no raise";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), basemsg::kCampiNonPrevisti);
  }
  formula->InitDatiFormula(&misure, "[4#LUN]*[SPE]");
  EXPECT_TRUE(formula->CheckFormula());
  // The field is known here but the parenthesis is left open, so CheckFormula also covers the
  // syntax of the expression.
  formula->InitDatiFormula(&misure, "[4#LUN]*(");
  EXPECT_FALSE(formula->CheckFormula());

  // Stores the code on the row, then initialises the formula and returns the message of the
  // exception, or an empty string when nothing is raised.
  auto errore = [&](const QString& codice, const QString& testo) {
    rigo.FieldByName("IdFormula")->SetAsString(codice);
    try {
      formula->InitDatiFormula(&misure, testo);
    } catch (const XException& e) {
      return e.Message();
    }
    return QString();
  };
  // With an empty text the formula is looked up by the row's code. F9 is in the table, yet its
  // FlUtilizzo of 1 gives the same message as a code that does not exist.
  EXPECT_EQ(errore("F9", ""), QString::fromUtf8("Il codice formula F9 non esiste o è obsoleto"));
  // The quotes must be matched as part of the code. Pasted unescaped into a condition on IdFormula
  // they would make it true for every row, and a formula would be found.
  EXPECT_EQ(errore("' OR ''='", ""), QString::fromUtf8("Il codice formula ' OR ''=' non esiste o è obsoleto"));
  EXPECT_EQ(errore("", ""),
            QString::fromUtf8("Errore in inizializzazione formula: è necessario indicare il codice o la formula"));
  // When both are given the code wins: the text passed in is dropped and the formula comes from
  // the table, with its point turned into a comma.
  EXPECT_EQ(errore("BARRA", "ignorata"), "");
  EXPECT_EQ(formula->Formula(), "[4#LUN]*2,5");
}

TEST_P(MisureQuantitaMinimeTest, MeasureRowsMoveToTheNewKeys) {
  if (!company) GTEST_SKIP();
  TXCustomClientDataSet cds;
  cds.FieldDefs().Add("KTestaDoc", ftInteger);
  cds.FieldDefs().Add("KRigoDoc", ftInteger);
  cds.FieldDefs().Add("Misura", ftInteger);
  cds.CreateDataSet();
  auto riga = [&](int t, int r, int m) {
    cds.Append();
    cds.FieldByName("KTestaDoc")->SetAsInteger(t);
    cds.FieldByName("KRigoDoc")->SetAsInteger(r);
    cds.FieldByName("Misura")->SetAsInteger(m);
    cds.Post();
  };
  // Three rows share the key 10/2 and must all move; the row 10/3 has the same document but
  // another row number and must stay.
  for (int m = 1; m <= 3; ++m) riga(10, 2, m);
  riga(10, 3, 4);
  // The key is made read-only to check that the move can still write it and puts the flag back
  // afterwards.
  cds.FieldByName("KTestaDoc")->SetReadOnly(true);
  QString err;
  // The arguments are old and new document key, then old and new row key. Writing a key takes the
  // row out of the set being moved, so a loop that simply stepped on after each write could miss
  // some; the count of 3 below guards against that.
  ASSERT_TRUE(rules->AggiornaRiferimentiMisure(&cds, 10, 11, 2, 5, err)) << err.toStdString();
  EXPECT_FALSE(cds.Filtered());
  EXPECT_TRUE(cds.FieldByName("KTestaDoc")->ReadOnly());
  int spostate = 0, altre = 0;
  for (cds.First(); !cds.Eof(); cds.Next()) {
    const int t = cds.FieldByName("KTestaDoc")->AsInteger(), r = cds.FieldByName("KRigoDoc")->AsInteger();
    if (t == 11 && r == 5) ++spostate;
    if (t == 10 && r == 3) ++altre;
  }
  EXPECT_EQ(spostate, 3);
  EXPECT_EQ(altre, 1);
  // Keys that change nothing: true and nothing moves.
  EXPECT_TRUE(rules->AggiornaRiferimentiMisure(&cds, 11, 11, 5, 0, err));
  EXPECT_FALSE(cds.Filtered());

  // A key that cannot be written: false with the text, never left filtered.
  TXCustomClientDataSet rotta;
  rotta.FieldDefs().Add("KTestaDoc", ftInteger);
  // The row key column is called KRigo here, where the dataset above has KRigoDoc.
  rotta.FieldDefs().Add("KRigo", ftInteger);
  rotta.CreateDataSet();
  rotta.Append();
  rotta.FieldByName("KTestaDoc")->SetAsInteger(10);
  rotta.Post();
  EXPECT_FALSE(rules->AggiornaRiferimentiMisure(&rotta, 0, 0, 2, 5, err));
  // Only the start is compared, since the detail of the error follows the fixed text.
  EXPECT_TRUE(err.startsWith(basemsg::kErroreMisure)) << err.toStdString();
  EXPECT_FALSE(rotta.Filtered());
}

TEST_P(MisureQuantitaMinimeTest, MinimumQuantitiesOfOrdersAndRequests) {
  if (!company) GTEST_SKIP();
  const QString decimali = FormatiApplicazione().FormattaDisplay(fnQuantita, 5);
  // The two minimums differ so that the tests can tell them apart: 6 applies to customer orders,
  // 10 to purchases.
  Exec("UPDATE Articoli SET QtaMinOrdine = 6, QtaMinAcquistabile = 10 WHERE IdProdotto = 'TRP-18V'");
  // Sets how the causals treat a quantity below the minimum: 0 no check, 1 a false result with the
  // text, 2 an exception. The lookup table must be closed afterwards, or it could go on serving
  // the flag it had already read.
  auto ordine = [&](int fl) {
    Exec(QString("UPDATE CausaliOrdCli SET FlMinOrdine = %1").arg(fl));
    Module().lkCausOrdCli->Close();
  };
  QString err;
  ordine(1);
  // The quantity is multiplied by the conversion factor before the comparison: 5 * 1 = 5, below
  // the minimum of 6.
  EXPECT_FALSE(rules->ControllaMinQuantita(tipodoc::kOrdineCliente, "OC", "TRP-18V", "NR", tipirigodemo::kProdotto, 5,
                                           1, true, err));
  const QString atteso = QString::fromUtf8(
                             "La quantità del rigo <%1> è inferiore al minimo ordinabile del prodotto "
                             "TRP-18V <%2>")
                             .arg(decimali, FormatiApplicazione().FormattaDisplay(fnQuantita, 6));
  EXPECT_EQ(err, atteso);
  // With the flag at 2 the same shortage raises, carrying the very text that mode 1 returned in
  // err.
  ordine(2);
  err.clear();
  try {
    rules->ControllaMinQuantita(tipodoc::kOrdineCliente, "OC", "TRP-18V", "NR", tipirigodemo::kProdotto, 5, 1, true,
                                err);
    ADD_FAILURE() << "no raise";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), atteso);
  }
  // In boxes of 12: 60 pieces.
  EXPECT_TRUE(rules->ControllaMinQuantita(tipodoc::kOrdineCliente, "OC", "TRP-18V", "CF", tipirigodemo::kProdotto, 5,
                                          12, true, err));
  // A box without its factor cannot be converted: said, and false.
  presenter->Clear();
  // The flag is still 2, yet a missing factor does not raise: the problem is shown to the user
  // once and the result is false.
  EXPECT_FALSE(rules->ControllaMinQuantita(tipodoc::kOrdineCliente, "OC", "TRP-18V", "CF", tipirigodemo::kProdotto, 5,
                                           0, true, err));
  EXPECT_EQ(Shown().size(), 1);
  // Never on a delivery note; not on a packaging-contribution row; not with
  // the causal's check off.
  EXPECT_TRUE(rules->ControllaMinQuantita(tipodoc::kBollaCliente, "OC", "TRP-18V", "NR", tipirigodemo::kProdotto, 1, 1,
                                          true, err));
  // Declares row type 10 as the packaging contribution. Product rows then fall under the
  // exemption, and a quantity of 1 passes even though the flag is 2.
  SetOption("SCON", "01", "TipoRigoConai", "10");
  EXPECT_TRUE(rules->ControllaMinQuantita(tipodoc::kOrdineCliente, "OC", "TRP-18V", "NR", tipirigodemo::kProdotto, 1, 1,
                                          true, err));
  // Without the row-type check the same row is checked (the causal binds).
  EXPECT_THROW(rules->ControllaMinQuantita(tipodoc::kOrdineCliente, "OC", "TRP-18V", "NR", tipirigodemo::kProdotto, 1,
                                           1, false, err),
               XException);
  // Put back to 0 so that the descriptive row below passes because of its own type and not through
  // this option.
  SetOption("SCON", "01", "TipoRigoConai", "0");
  EXPECT_TRUE(rules->ControllaMinQuantita(tipodoc::kOrdineCliente, "OC", "TRP-18V", "NR", tipirigodemo::kDescrittivo, 1,
                                          1, true, err));  // descriptive row
  ordine(0);
  EXPECT_TRUE(rules->ControllaMinQuantita(tipodoc::kOrdineCliente, "OC", "TRP-18V", "NR", tipirigodemo::kProdotto, 1, 1,
                                          true, err));

  // Supplier orders: the preferred supplier's minimum, else the product's.
  Exec("UPDATE CausaliOrdFor SET FlMinAcquisto = 1");
  // As for the customer causals, the lookup is closed so that the updated flag is read.
  Module().lkCausOrdFor->Close();
  Exec(
      "INSERT INTO FornitoriPrefArt (IdProdotto, IdFornitore, IdCategoria, QtaMinAcquistabile) "
      "VALUES ('TRP-18V', 'F0001', '', 100)");
  TParamCtrlMinimoAcq r;
  // Inizializza comes first, giving the fields not set below a defined starting value.
  r.Inizializza();
  r.FlTipoDocumento = tipodoc::kOrdineFornitore;
  r.IdCausale = "OFO";
  r.IdProdotto = "TRP-18V";
  r.IdUmDoc = "NR";
  r.TipoRigo = 10;
  r.Quantita = 50;
  r.FattConvProd = 1;
  r.IdFornitore = "F0001";
  err.clear();
  // Supplier F0001 has its own minimum of 100, which takes precedence over the product's 10, so 50
  // * 1 is too little.
  EXPECT_FALSE(rules->ControllaMinQuantitaAcquistabile(r, false, err));
  EXPECT_TRUE(err.contains(QString::fromUtf8("inferiore al minimo acquistabile del prodotto TRP-18V <") +
                           FormatiApplicazione().FormattaDisplay(fnQuantita, 100) + ">"))
      << err.toStdString();
  // F0002 has no preferred-supplier row for this product in this test's data, so the product's
  // minimum of 10 applies and 50 is enough.
  r.IdFornitore = "F0002";
  EXPECT_TRUE(rules->ControllaMinQuantitaAcquistabile(r, false, err));

  // The rows of an order: the first that fails stops the check.
  TXCustomClientDataSet righe;
  for (const char* n : {"IdProdotto", "IdUm"}) righe.FieldDefs().Add(n, ftWideString, 20);
  righe.FieldDefs().Add("TipoRigo", ftInteger);
  righe.FieldDefs().Add("NumOrdine", ftInteger);
  for (const char* n : {"QuantitaOrd", "FattConvProd"}) righe.FieldDefs().Add(n, ftFloat);
  righe.CreateDataSet();
  for (int i = 1; i <= 3; ++i) {
    righe.Append();
    righe.FieldByName("IdProdotto")->SetAsString("TRP-18V");
    righe.FieldByName("IdUm")->SetAsString("NR");
    righe.FieldByName("TipoRigo")->SetAsInteger(10);
    righe.FieldByName("NumOrdine")->SetAsInteger(i);
    // Against the F0001 minimum of 100, rows 1 and 3 pass with 200 and row 2 fails with 50.
    righe.FieldByName("QuantitaOrd")->SetAsFloat(i == 2 ? 50 : 200);
    righe.FieldByName("FattConvProd")->SetAsFloat(1);
    righe.Post();
  }
  err.clear();
  // The check moves the dataset's cursor and does not restore it. After a failure the current row
  // is the one following the culprit, so a caller has to rely on err, not on the position, to
  // identify it.
  EXPECT_FALSE(rules->ControllaQuantitaRighe(tipodoc::kOrdineFornitore, "F0001", "OFO", &righe, false, err));
  EXPECT_FALSE(err.isEmpty());
  EXPECT_EQ(righe.FieldByName("NumOrdine")->AsInteger(), 3);  // on the row after the failing one
}

TEST_P(MisureQuantitaMinimeTest, TheRowWithAVariableComponentIsShown) {
  if (!company) GTEST_SKIP();
  // The local work database is SQLite whatever backend the company runs on in this pass.
  auto scratch = CreateScratch(Backend::SQLite);
  ASSERT_TRUE(scratch);
  TXDatabase locale;
  ConfigureConnection(locale, *scratch, "locale", tdbLocale);
  locale.SetDatabaseName("LocaleRighe");
  locale.Open();
  // The check for variable components reads its flags from the work table in this local database,
  // not from the dataset passed in, which has only the keys.
  rules->SetDatabaseLocale(&locale);
  locale.ExecSQL(
      "CREATE TABLE t_RigheOrdCli (KOrdiniCliT INTEGER, NumOrdine INTEGER, IdProdotto TEXT, "
      "FlControllaRigo INTEGER)");
  locale.ExecSQL("INSERT INTO t_RigheOrdCli VALUES (7, 1, 'VIT-M6X20', 0)");
  locale.ExecSQL("INSERT INTO t_RigheOrdCli VALUES (7, 2, 'TRP-18V', 1)");
  TXCustomClientDataSet righe;
  righe.FieldDefs().Add("KOrdiniCliT", ftInteger);
  righe.FieldDefs().Add("NumOrdine", ftInteger);
  righe.CreateDataSet();
  // The third row has no counterpart in the work table; it is there so that stopping on row 2
  // differs from running to the end.
  for (int i = 1; i <= 3; ++i) {
    righe.Append();
    righe.FieldByName("KOrdiniCliT")->SetAsInteger(7);
    righe.FieldByName("NumOrdine")->SetAsInteger(i);
    righe.Post();
  }
  righe.First();
  // Row 7/2 is flagged in the work table, so its product is named in the message and the dataset
  // is moved to NumOrdine 2, ready for the user to correct.
  EXPECT_TRUE(rules->SegnalaRigheCmpVariabili(tipodoc::kOrdineCliente, &righe));
  EXPECT_EQ(Shown(), QStringList{"Attenzione: controllare componente variabile TRP-18V"});
  EXPECT_EQ(righe.FieldByName("NumOrdine")->AsInteger(), 2);
  locale.ExecSQL("UPDATE t_RigheOrdCli SET FlControllaRigo = 0");
  EXPECT_FALSE(rules->SegnalaRigheCmpVariabili(tipodoc::kOrdineCliente, &righe));
  EXPECT_FALSE(rules->SegnalaRigheCmpVariabili(tipodoc::kPrevisioneProduzione, &righe));  // no work table
  // The rules belong to the fixture and outlive this local connection, so the pointer is cleared
  // before the connection closes and goes out of scope.
  rules->SetDatabaseLocale(nullptr);
  locale.Close();
}

// Parameterised tests do not run until they are instantiated; this repeats every test above for
// the backends the macro supplies.
TAVO_INSTANTIATE_BACKENDS(MisureQuantitaMinimeTest);

}  // namespace
