// The instalment schedule: the rows of a variable schedule written after the
// ordinary totals rows, the schedule text of the header and its fields, the
// check against the total and the stored instalments read back.
#include "TotalsFixture.h"

#include "erp/base/Amounts.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/SqlRowReader.h"
#include "erp/totals/TotalsMessages.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFormatSettings.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using totalstest::Day;
using totalstest::NN;
using totalstest::Rows;
using totalstest::TotalsTest;

// Drives the engine over a hand-filled computation and checks the instalment rows, the schedule
// text and the reading back of stored instalments. Document() resets the engine, stores a header
// and puts a total straight into engine->CDati; Entry() then fills the caller's list of
// instalments, ScriviTotali writes, and Table() or Keys() read the stored rows. Document() has to
// come first in a scenario, since it clears the stored rows of key 1 and the shown messages that
// the scenarios share. ScheduleTextTest adds a header dataset in memory, on which the text and its
// numbered fields are compared with computed instalments.
class ScheduleTest : public TotalsTest {
 protected:
  // Customer invoice 1 with variable schedules on, its totals table a client
  // table, the totals record of a document of `totale` in one VAT code.
  TXParam_TotaliDocs Document(long double totale, long double iva = 0, int tipo = 1) {
    engine->AzzeraTotali();
    const TTipoDocTotali* t = TrovaTipoDocTotali(tipo);
    // Header() below inserts under key 1 again, so the header and totals rows of the previous
    // scenario have to go first. Totals rows left behind would also turn up in Table(), which
    // reads the whole table.
    for (const char* tabella : {t->TabellaTeste, t->TabellaTotali})
      company->ExecSQL(QString("DELETE FROM %1 WHERE %2 = 1").arg(tabella, t->ChiaveTesta));
    TXParam_TotaliDocs p = Read(tipo, Header(tipo, Usual(tipo)));
    // The fixture owns the table and p gets only its raw pointer. Another call of Document()
    // destroys the table that an earlier p points to, so a scenario has to go on with the p it was
    // last given.
    table = std::make_unique<TXClientTable>();
    table->SetDBConnection(company.get());
    table->SetXTableName(QLatin1String(t->TabellaTotali));
    // A key of -1 matches no stored document, so the table starts out without rows.
    table->SetXWhereVuoto(QLatin1String(t->ChiaveTesta) + " = -1");
    p.DSTotali = table.get();
    p.FlScadenzeVariabili = true;
    p.FlScadVariate = 1;
    totali = QLatin1String(t->TabellaTotali);
    TKDati_TotaliDocs& d = engine->CDati;
    // Amounts and countervalues start out equal, in line with the exchange rate of 1 in the usual
    // header. A foreign currency scenario changes them afterwards.
    d.TotaleImponibile = d.CVTotaleImponibile = totale - iva;
    d.TotaleIva = d.CVTotaleIva = iva;
    d.TotaleDocumento = d.CVTotaleDocumento = totale;
    d.MaxIva = 1;
    d.VIva[0].IdIva = "22";
    d.VIva[0].Imponibile = d.VIva[0].CVImponibile = totale - iva;
    d.VIva[0].ImportoIva = d.VIva[0].CVIva = iva;
    d.MaxRate = 1;
    presenter->Clear();
    return p;
  }
  // Entry i counts from 0 and falls due on the 30th of month 4 + i, so entry 0 is 30/04/2026 and
  // entry 2 is 30/06/2026. An index above 8 would leave the year and give no valid date. The net
  // amount is the instalment less its advance, as in 100 - 50 = 50.
  static void Entry(TXParam_TotaliDocs& p, int i, const char* tipo, long double rata, long double acconto = 0) {
    p.ElencoScadenze[size_t(i)] = TElencoScadenze{tipo, Day(2026, 4 + i, 30), rata, acconto, rata - acconto};
  }

  // Reads the database anew at each call. A Rows value taken before another write keeps the old
  // rows and has to be fetched again.
  Rows Table() { return StoredRows(totali); }
  // The keys come in the string order of the map, so "SCD 10" would stand before "SCD 2"; the
  // expected lists hold only for single digits. The blank after the kind keeps longer record types
  // with the same beginning out.
  QStringList Keys(const QString& kind) {
    QStringList k;
    for (const auto& [key, row] : Table())
      if (key.startsWith(kind + " ")) k << key;
    return k;
  }

  std::unique_ptr<TXClientTable> table;
  QString totali;
};

TEST_P(ScheduleTest, VariableScheduleInstalmentsAdvanceAndGaps) {
  // The three instalments make up the total exactly, 100 + 100 + 100.01 = 300.01, so no remainder
  // has to be placed. The advance of 50 sits on the first one alone.
  TXParam_TotaliDocs p = Document(300.01L);
  p.Acconto = 50;
  Entry(p, 0, "RD", 100, 50);
  Entry(p, 1, "RD", 100);
  Entry(p, 2, "RB", 100.01L);
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  Rows r = Table();
  EXPECT_EQ(Keys("SCD"), QStringList({"SCD 1", "SCD 2", "SCD 3"}));
  EXPECT_AMOUNTS(r["SCD 1"], 100, 50, 50);
  EXPECT_AMOUNTS(r["SCD 2"], 100, 0, 100);
  EXPECT_AMOUNTS(r["SCD 3"], 100.01, 0, 100.01);
  EXPECT_EQ(r["SCD 3"].codice, "RB");
  // Entry 2 becomes row 3: rows and NumRata count from 1, entries from 0.
  EXPECT_EQ(r["SCD 3"].data, QDate(2026, 6, 30));
  EXPECT_EQ(r["SCD 3"].numRata, 3);
  EXPECT_NEAR(r["SCD 1"].c2, 50, 1e-9);
  EXPECT_NEAR(r["SCD 1"].c3, 50, 1e-9);
  // No stored withholding: the customer invoice's shares are 0.
  EXPECT_EQ(Keys("SCN"), QStringList({"SCN 1", "SCN 2", "SCN 3"}));
  // Indexing the map with a missing key answers a zeroed row, so expected zeros prove something
  // only together with the check of the keys above.
  EXPECT_AMOUNTS(r["SCN 2"], 0, 0, 0);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();

  // A middle entry without movement type leaves a gap in every kind.
  p = Document(200, 0);
  // The counted instalments are 100 and 100 of a total of 200, so each takes half of the split
  // VAT: 20 * 100 / 200 = 10. The 50 of the entry without type takes no share.
  engine->CDati.TotaleIvaSplit = engine->CDati.CVTotaleIvaSplit = 20;
  Entry(p, 0, "RD", 100);
  Entry(p, 1, "", 50);
  Entry(p, 2, "RD", 100);
  company->ExecSQL("DELETE FROM FattureCliTot");
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  EXPECT_EQ(Keys("SCD"), QStringList({"SCD 1", "SCD 3"}));
  EXPECT_EQ(Keys("SCN"), QStringList({"SCN 1", "SCN 3"}));
  EXPECT_EQ(Keys("SCS"), QStringList({"SCS 1", "SCS 3"}));
  r = Table();
  EXPECT_AMOUNTS(r["SCS 3"], 10, 0, 0);
  // The row keeps the position of its entry. It is the second one written, yet its number is 3.
  EXPECT_EQ(r["SCS 3"].numRata, 3);
}

TEST_P(ScheduleTest, VariableScheduleRemaindersOnTheFirstRow) {
  // Foreign currency: the instalments' countervalues 0.01 short of the total's.
  TXParam_TotaliDocs p = Document(100);
  // At a rate of 2 the instalments of 50 are worth 100 each, 200 together. The 0.01 missing to
  // 200.01 goes to row 1, which has no advance, so its net countervalue rises with it to 100.01.
  p.Cambio = 2;
  engine->CDati.CVTotaleDocumento = 200.01L;
  Entry(p, 0, "RD", 50);
  Entry(p, 1, "RD", 50);
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  Rows r = Table();
  EXPECT_NEAR(r["SCD 1"].c1, 100.01, 1e-9);
  EXPECT_NEAR(r["SCD 1"].c3, 100.01, 1e-9);
  EXPECT_NEAR(r["SCD 2"].c1, 100, 1e-9);

  // The first entry does not count and a remainder is needed.
  p = Document(100);
  Entry(p, 0, "", 10);
  // The counted entries come to 40 + 50 = 90 against a total of 100. The difference belongs on row
  // 1, but entry 0 has no type and so no row 1 exists to take it; the write fails with a message.
  Entry(p, 1, "RD", 40);
  Entry(p, 2, "RD", 50);
  EXPECT_FALSE(engine->ScriviTotali(p, false));
  EXPECT_EQ(Shown(), QStringList{engine->RifDocumento + totalsmsg::kErroreLetturaRata});

  // Withholding of 40 over 600 and 400.
  p = Document(1000);
  // The shares follow the instalments: 40 * 600 / 1000 = 24 and 40 * 400 / 1000 = 16.
  engine->CDati.TotaleRda = 40;
  Entry(p, 0, "RD", 600);
  Entry(p, 1, "RD", 400);
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  r = Table();
  EXPECT_AMOUNTS(r["SCN 1"], 24, 0, 0);
  EXPECT_AMOUNTS(r["SCN 2"], 16, 0, 0);
  // Uses count because indexing with the missing key would insert it and answer a zeroed row.
  EXPECT_EQ(r.count("SCN 3"), 0u);

  // A third of 100 of withholding: the cent left over goes to row 1.
  p = Document(300);
  // Each share is rounded to 33.33, which makes 99.99; the missing 0.01 turns row 1 into 33.34.
  engine->CDati.TotaleRda = 100;
  for (int i = 0; i < 3; ++i) Entry(p, i, "RD", 100);
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  r = Table();
  EXPECT_AMOUNTS(r["SCN 1"], 33.34, 0, 0);
  EXPECT_AMOUNTS(r["SCN 2"], 33.33, 0, 0);

  // Without a stored "TDN" row the shares are 0.
  company->ExecSQL("DELETE FROM FattureCliTot WHERE TipoRecord IN ('TDN', 'SCN')");
  // CDati still holds a withholding of 100, yet the shares come out as 0: the method takes the
  // amount from the stored "TDN" row. The ordinary totals rows therefore have to be stored before
  // the schedule rows are written.
  ASSERT_TRUE(engine->ScriviRigheScadenze(p));
  r = Table();
  EXPECT_EQ(Keys("SCN"), QStringList({"SCN 1", "SCN 2", "SCN 3"}));
  EXPECT_AMOUNTS(r["SCN 1"], 0, 0, 0);

  // A type outside the table.
  p.FlTipoDocumento = tipodoc::kPackingList;
  presenter->Clear();
  // The packing list has no entry in the table of document types, so the call fails with a message
  // before it can name a table to write to.
  EXPECT_FALSE(engine->ScriviRigheScadenze(p));
  EXPECT_EQ(Shown(), QStringList{engine->RifDocumento + totalsmsg::kDocumentoNonValido});
}

TEST_P(ScheduleTest, VariableScheduleSplitVat) {
  // The treatment of the VAT is a property of the payment, so each special case needs a payment of
  // its own. Document() goes back to payment RD, which is why p.IdPagamento is set after it.
  Exec("INSERT INTO Pagamenti (IdPagamento, DsPagamento, NumeroRate, FlTrattamIva) VALUES ('IVS', 'Iva prima', 2, 1)");
  // The VAT with the first instalment: only "SCS" 1, with the whole split VAT.
  TXParam_TotaliDocs p = Document(122, 22);
  p.IdPagamento = "IVS";
  engine->CDati.TotaleIvaSplit = engine->CDati.CVTotaleIvaSplit = 22;
  Entry(p, 0, "RD", 61);
  Entry(p, 1, "RD", 61);
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  EXPECT_EQ(Keys("SCS"), QStringList{"SCS 1"});
  // Two instalments of 61 would give 11 each if the VAT were spread; here row 1 carries the full
  // 22 and there is no row 2.
  EXPECT_AMOUNTS(Table()["SCS 1"], 22, 0, 0);

  // Spread by the instalments, the remainder on row 1.
  p = Document(122, 22);
  engine->CDati.TotaleIvaSplit = engine->CDati.CVTotaleIvaSplit = 22;
  // The shares are 22 * 40.66 / 122 = 7.332 and 22 * 40.67 / 122 = 7.334, rounded to 7.33 each.
  // They make 21.99, and the cent left over brings row 1 to 7.34, although its instalment is the
  // smallest.
  for (int i = 0; i < 3; ++i) Entry(p, i, "RD", i == 0 ? 40.66L : 40.67L);
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  Rows r = Table();
  EXPECT_AMOUNTS(r["SCS 1"], 7.34, 0, 0);
  EXPECT_AMOUNTS(r["SCS 2"], 7.33, 0, 0);

  // A document total of 0: the whole split VAT on the first counted instalment.
  p = Document(0, 0);
  // With a total of 0 there is no proportion to spread by. Entry 0 has no type, so the 5 go to
  // entry 1, stored as row 2, and no withholding rows are written.
  engine->CDati.TotaleIvaSplit = engine->CDati.CVTotaleIvaSplit = 5;
  engine->CDati.MaxRate = 2;
  Entry(p, 0, "", 0);
  Entry(p, 1, "RD", 0);
  Entry(p, 2, "RD", 0);
  ASSERT_TRUE(engine->ScriviTotali(p, false)) << Shown().join(" | ").toStdString();
  EXPECT_EQ(Keys("SCS"), QStringList{"SCS 2"});
  EXPECT_AMOUNTS(Table()["SCS 2"], 5, 0, 0);
  EXPECT_EQ(Keys("SCN"), QStringList());
}

TEST_P(ScheduleTest, CommissionsPerInstalmentOnTheTotalWithoutVat) {
  Exec(
      "INSERT INTO Pagamenti (IdPagamento, DsPagamento, NumeroRate, FlTrattamIva) VALUES ('IV3', 'Iva a parte', 3, 2)");
  Exec("UPDATE Agenti SET FlTipoProvvig = 1 WHERE IdAgente IN ('A1', 'A2')");
  // The total of 1220 is 1000 plus 220 of VAT. Under this payment the first instalment is the VAT
  // alone and earns no commission, so the base of 1000 is spread over the other two.
  TXParam_TotaliDocs p = Document(1220, 220);
  p.IdPagamento = "IV3";
  // A reference to the engine's own data: the changes made through d further down reach the next
  // ScriviTotali.
  TKDati_TotaliDocs& d = engine->CDati;
  d.MaxRate = 3;
  engine->VTPerc = {};
  // The percentages say half and half, while the entries below are 400 and 600. The expected rows
  // follow the entries, so a split of 500 and 500 would show that the variable schedule was
  // ignored.
  engine->VTPerc[1] = engine->VTPerc[2] = 50;
  d.MaxProvv = 2;
  d.VProvv[0] = TKProvv_TotaliDocs{"A1", 1, 0, 0, 0, 5, 1000, 50, 0, false};
  d.VProvv[1] = TKProvv_TotaliDocs{"A2", 1, 0, 0, 0, 3, 1000, 30, 0, false};
  Entry(p, 0, "RD", 220);
  Entry(p, 1, "RD", 400);
  Entry(p, 2, "RD", 600);
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  Rows r = Table();
  // Two groups over two instalments make four rows, numbered through: first both rows of A1, then
  // both of A2.
  EXPECT_EQ(Keys("PRV"), QStringList({"PRV 1", "PRV 2", "PRV 3", "PRV 4"}));
  EXPECT_EQ(r["PRV 1"].codice, "A1");
  EXPECT_EQ(r["PRV 1"].numRata, 2);
  EXPECT_EQ(r["PRV 1"].data, QDate(2026, 5, 30));
  // The base is 1000 * 400 / 1000 = 400, and 5 % of it is 20. Row 2 has 600 and 30, which
  // completes the group's commission of 50.
  EXPECT_AMOUNTS(r["PRV 1"], 400, 20, 5);
  EXPECT_EQ(r["PRV 2"].numRata, 3);
  EXPECT_AMOUNTS(r["PRV 2"], 600, 30, 5);
  EXPECT_EQ(r["PRV 3"].codice, "A2");
  EXPECT_EQ(r["PRV 3"].numRata, 2);
  EXPECT_AMOUNTS(r["PRV 3"], 400, 12, 3);
  EXPECT_AMOUNTS(r["PRV 4"], 600, 18, 3);
  // The four rows must not replace the two groups in the engine's data; the second write below
  // starts from the same groups.
  EXPECT_EQ(engine->CDati.MaxProvv, 2);

  // A commission on the document: one row dated with the document date.
  Exec("UPDATE Agenti SET FlTipoProvvig = 0 WHERE IdAgente = 'A2'");
  // The agent's record and the buffered group are changed together so that they agree on the kind
  // of commission.
  d.VProvv[1].TipoProvv = 0;
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  r = Table();
  // Nothing was deleted between the two writes, so the missing "PRV 4" also shows that a new write
  // replaces the earlier rows.
  EXPECT_EQ(Keys("PRV"), QStringList({"PRV 1", "PRV 2", "PRV 3"}));
  EXPECT_EQ(r["PRV 3"].codice, "A2");
  EXPECT_EQ(r["PRV 3"].data, QDate(2026, 3, 1));
  EXPECT_AMOUNTS(r["PRV 3"], 1000, 30, 3);
}

// ---------------------------------------------------------------- the schedule text

class ScheduleTextTest : public ScheduleTest {
 protected:
  void SetUp() override {
    ScheduleTest::SetUp();
    // Leaving the base set-up early does not stop this one, so a missing company is checked again
    // here.
    if (!company) return;
    // The header has fields for 12 instalments, while the text holds 81. The definitions have to
    // be complete before CreateDataSet.
    for (int n = 1; n <= 12; ++n) {
      head.FieldDefs().Add("Scadenza" + NN(n), ftTimeStamp);
      head.FieldDefs().Add("Rata" + NN(n), ftFloat);
      head.FieldDefs().Add("IdTipoMov" + NN(n), ftWideString, 4);
    }
    head.FieldDefs().Add("Scadenzario", ftWideMemo);
    head.FieldDefs().Add("TotDocumento", ftFloat);
    head.CreateDataSet();
    // The record stays in insert state, as a document being entered; the tests set its fields
    // without posting.
    head.Append();
  }
  // Two computed instalments.
  TXParam_TotaliDocs Computed() {
    TXParam_TotaliDocs p = Document(200);
    p.FlScadenzeVariabili = false;
    TKDati_TotaliDocs& d = engine->CDati;
    d.MaxRate = 2;
    // The movement types stand in VTTipi under the same index as the instalments. The amounts make
    // up the total, 100.5 + 99.5 = 200, and the second instalment has 10 already paid.
    d.VRate[0] = TKRataTotali{Day(2026, 3, 31), 0, 0, 100.5L, 100.5L};
    d.VRate[1] = TKRataTotali{Day(2026, 4, 30), 10, 10, 99.5L, 99.5L};
    engine->VTTipi[0] = "RD";
    engine->VTTipi[1] = "RB";
    return p;
  }
  // The split would count a line break at the end as one more, empty line, so the expected 324
  // lines also mean that the text ends without one.
  QStringList Lines() { return head.FieldByName("Scadenzario")->AsString().split("\r\n"); }
  QString Line(const QString& name) {
    for (const QString& l : Lines())
      if (l.startsWith(name + "=")) return l.mid(name.size() + 1);
    // Tells a missing line from a line with an empty value, which answers an empty string.
    return "<none>";
  }

  TXCustomClientDataSet head;
};

TEST_P(ScheduleTextTest, ElencoScadenzeFollowsTheComputationOrKeepsAChangedKind) {
  TXParam_TotaliDocs p = Computed();
  // The result is 0 when no kind of value was changed by hand.
  EXPECT_EQ(engine->ElencoScadenze(&head, p), 0);
  // The method fills the fields but leaves posting to the caller.
  EXPECT_EQ(head.State(), dsInsert);
  // 81 instalments with 4 lines each make 324. Dates are written day first and amounts with a
  // decimal comma.
  EXPECT_EQ(Lines().size(), 324);
  EXPECT_EQ(Lines().mid(0, 4), QStringList({"Scadenza01=31/03/2026", "Rata01=100,5", "Pagato01=0", "IdTipoMov01=RD"}));
  EXPECT_EQ(Line("Scadenza02"), "30/04/2026");
  EXPECT_EQ(Line("Pagato02"), "10");
  // An unused entry has day number 0, which is written as 30/12/1899. The dataset field of the
  // same instalment is left null instead.
  EXPECT_EQ(Line("Scadenza03"), "30/12/1899");
  EXPECT_EQ(Line("Rata03"), "0");
  EXPECT_EQ(Line("IdTipoMov81"), "");
  EXPECT_EQ(Line("Rata81"), "0");
  EXPECT_EQ(head.FieldByName("Scadenza02")->AsDateTime().date(), QDate(2026, 4, 30));
  EXPECT_NEAR(double(head.FieldByName("Rata01")->AsFloat()), 100.5, 1e-9);
  EXPECT_EQ(head.FieldByName("IdTipoMov02")->AsString(), "RB");
  EXPECT_TRUE(head.FieldByName("Scadenza03")->IsNull());
  EXPECT_EQ(p.ElencoScadenze[1].IdTipoMov, "RB");
  EXPECT_NEAR(double(p.ElencoScadenze[1].Netto), 89.5, 1e-9);

  // Variable schedules: a stored amount differing beyond the sixth decimal is unchanged.
  p.FlScadenzeVariabili = true;
  QString stored = head.FieldByName("Scadenzario")->AsString();
  // A difference of 0.0000001 is lost at six decimals, so the kind counts as unchanged and the
  // text is written again from the computation, as 99,5.
  stored.replace("Rata02=99,5", "Rata02=99,5000001");
  head.FieldByName("Scadenzario")->SetAsString(stored);
  EXPECT_EQ(engine->ElencoScadenze(&head, p), 0);
  EXPECT_EQ(Line("Rata02"), "99,5");

  // By 0.01: the stored amounts stay, the other kinds follow the computation.
  stored.replace("Rata02=99,5000001", "Rata02=99,49");
  head.FieldByName("Scadenzario")->SetAsString(stored);
  // The values 555 here and 77 below are markers. Neither may reach the text, because amounts
  // changed by hand stay as stored, and the field itself must not be overwritten.
  head.FieldByName("Rata01")->SetAsFloat(555);
  engine->CDati.VRate[0].Rata = 77;
  engine->CDati.VRate[0].Scadenza = Day(2026, 3, 15);
  p.ElencoScadenze[0].Rata = 100.5L;
  p.ElencoScadenze[1].Rata = 99.5L;
  const int r = engine->ElencoScadenze(&head, p);
  EXPECT_GE(r, 1000);
  // Each kind of value has its own decimal digit in the result, and 1000 stands for the amounts.
  // Both amounts differ here, 100,5 against 77 and 99,49 against 99,5, yet the digit is 1: it
  // marks the kind and does not count lines.
  EXPECT_EQ(r, 1000);
  EXPECT_EQ(Line("Rata02"), "99,49");
  EXPECT_EQ(Line("Rata01"), "100,5");
  EXPECT_NEAR(double(head.FieldByName("Rata01")->AsFloat()), 555, 1e-9);
  // The caller's list keeps its 99.5 and does not take the 99,49 of the text, whereas the
  // unchanged kind of the dates is refreshed in the list too.
  EXPECT_NEAR(double(p.ElencoScadenze[1].Rata), 99.5, 1e-9);
  EXPECT_EQ(Line("Scadenza01"), "15/03/2026");
  EXPECT_EQ(p.ElencoScadenze[0].Scadenza, Day(2026, 3, 15));

  // Every kind changed; lines numbered 00 or beyond 81 are ignored; a
  // changed kind whose line is missing takes the computed value.
  head.FieldByName("Scadenzario")
      ->SetAsString("Scadenza01=01/01/2027\r\nRata01=1\r\nPagato01=2\r\nIdTipoMov01=XX\r\nRata00=5\r\nRata82=5");
  // Four kinds, four digits set. The text has no lines for instalment 2, so its values come from
  // the computation even though the kinds count as changed.
  EXPECT_EQ(engine->ElencoScadenze(&head, p), 11110);
  EXPECT_EQ(Line("IdTipoMov01"), "XX");
  EXPECT_EQ(Line("IdTipoMov02"), "RB");
  EXPECT_EQ(Line("Rata02"), "99,5");
  EXPECT_EQ(head.FieldByName("IdTipoMov02")->AsString(), "RB");
}

TEST_P(ScheduleTextTest, TestoScadenzarioControllaTotaleAndStoredInstalments) {
  TXParam_TotaliDocs p = Computed();
  engine->TestoScadenzario(&head, p);
  EXPECT_EQ(Lines().size(), 324);
  // The order of the lines differs from that of ElencoScadenze: the type stands before the paid
  // amount here. An unused date is empty and the numbered fields are not filled.
  EXPECT_EQ(Lines().mid(0, 4), QStringList({"Scadenza01=31/03/2026", "Rata01=100,5", "IdTipoMov01=RD", "Pagato01=0"}));
  EXPECT_EQ(Line("Scadenza03"), "");
  EXPECT_EQ(Line("Rata03"), "0");
  EXPECT_TRUE(head.FieldByName("Rata01")->IsNull());

  // The check of a variable schedule: an instalment without type does not count.
  head.FieldByName("TotDocumento")->SetAsFloat(300);
  p.Acconto = 20;
  p.Abbuono = 5;
  Entry(p, 0, "RD", 100, 25);
  Entry(p, 1, "RD", 200);
  Entry(p, 2, "", 50, 5);
  // The counted entries make 100 + 200 = 300, and the advance of 25 equals p.Acconto plus
  // p.Abbuono, 20 + 5. The 50 and 5 of the entry without type stay out.
  EXPECT_TRUE(engine->ControllaTotaleScadenze(&head, p));
  // With a type the third entry counts, and 300.01 against 300 is enough to fail.
  Entry(p, 2, "RD", 0.01L);
  EXPECT_FALSE(engine->ControllaTotaleScadenze(&head, p));

  // The stored instalments: 14 rows fill 14 entries and the twelve fields.
  Exec("DELETE FROM FattureCliTot");
  // Row n has an amount of 10n, an advance of 1 and a date n months after 01/01/2026. Row 14 thus
  // gives 140, a net of 139 and 01/03/2027. It lies beyond the twelve fields and can only reach
  // the list.
  for (int n = 1; n <= 14; ++n)
    company->ExecSQL(
        "INSERT INTO FattureCliTot (KFattCliT, TipoRecord, Progressivo, Codice, Importo1, Importo2, "
        "Importo3, Data, NumRata) VALUES (7, 'SCD', :n, 'RB', :a, 1, :b, :d, :n)",
        {{"n", n}, {"a", 10.0 * n}, {"b", 10.0 * n - 1}, {"d", QDate(2026, 1, 1).addMonths(n)}});
  // A marker in the last field, to show that the stored row 12 overwrites it.
  head.FieldByName("IdTipoMov12")->SetAsString("ZZ");
  TXParam_TotaliDocs q;
  ASSERT_TRUE(engine->LeggiScadenzeSalvate(tipodoc::kFatturaCliente, 7, nullptr, &head, q));
  EXPECT_EQ(q.ElencoScadenze[13].IdTipoMov, "RB");
  EXPECT_NEAR(double(q.ElencoScadenze[13].Rata), 140, 1e-9);
  EXPECT_NEAR(double(q.ElencoScadenze[13].Netto), 139, 1e-9);
  EXPECT_EQ(q.ElencoScadenze[13].Scadenza, Day(2027, 3, 1));
  EXPECT_TRUE(q.ElencoScadenze[14].IdTipoMov.isEmpty());
  EXPECT_EQ(head.FieldByName("IdTipoMov12")->AsString(), "RB");
  EXPECT_NEAR(double(head.FieldByName("Rata12")->AsFloat()), 120, 1e-9);

  // Two rows: the other fields are emptied first.
  Exec("DELETE FROM FattureCliTot WHERE Progressivo > 2");
  ASSERT_TRUE(engine->LeggiScadenzeSalvate(tipodoc::kFatturaCliente, 7, nullptr, &head, q));
  EXPECT_EQ(head.FieldByName("IdTipoMov12")->AsString(), "");
  EXPECT_NEAR(double(head.FieldByName("Rata03")->AsFloat()), 0, 1e-9);
  EXPECT_EQ(head.FieldByName("IdTipoMov02")->AsString(), "RB");

  // No rows: nothing changes.
  head.FieldByName("IdTipoMov12")->SetAsString("ZZ");
  TXParam_TotaliDocs vuoto;
  // Document 8 has no stored instalments. That still counts as success, and unlike the case of two
  // rows the fields are not emptied.
  ASSERT_TRUE(engine->LeggiScadenzeSalvate(tipodoc::kFatturaCliente, 8, nullptr, &head, vuoto));
  EXPECT_EQ(head.FieldByName("IdTipoMov12")->AsString(), "ZZ");
  EXPECT_TRUE(vuoto.ElencoScadenze[0].IdTipoMov.isEmpty());

  // A type outside the table.
  presenter->Clear();
  EXPECT_FALSE(engine->LeggiScadenzeSalvate(tipodoc::kPackingList, 7, nullptr, &head, q));
  EXPECT_EQ(Shown(), QStringList{engine->RifDocumento + totalsmsg::kDocumentoNonValido});
}

TAVO_INSTANTIATE_BACKENDS(ScheduleTest);
// Parameterised tests run only for the fixture class that is instantiated, so the derived class
// needs its own line.
TAVO_INSTANTIATE_BACKENDS(ScheduleTextTest);

}  // namespace
