// Writing the totals rows from a totals record filled by hand, and realigning
// the row amounts to the discounted goods total.
#include "TotalsFixture.h"

#include "erp/base/Amounts.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/SqlRowReader.h"
#include "erp/totals/TotalsMessages.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XErrors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using totalstest::Day;
using totalstest::Rows;
using totalstest::Stored;
using totalstest::TotalsTest;

// A totals client table that counts the inserts, updates and deletes it runs.
class CountingTable : public TXClientTable {
 public:
  // Entries read "TipoRecord Progressivo", for example "IVA 1". The keys of Table() have the same
  // form, so logged writes and stored rows can be compared as plain text.
  QStringList inserts, updates, deletes;
  bool failOn = false;
  QString failKind;

 protected:
  void DoBeforePost() override {
    const QString k = FieldByName("TipoRecord")->AsString() + " " + FieldByName("Progressivo")->AsString();
    // The refusal comes before the row is logged, so a refused row appears in neither list.
    // failKind is matched as a prefix: "TII" stops "TII 1" as well as "TII 101".
    if (failOn && k.startsWith(failKind)) throw XException("scrittura rifiutata");
    (State() == dsInsert ? inserts : updates) << k;
    TXClientTable::DoBeforePost();
  }
  void DoBeforeDelete() override {
    // The two key fields are read here because the row is still the current record until the base
    // class lets the delete go on.
    deletes << FieldByName("TipoRecord")->AsString() + " " + FieldByName("Progressivo")->AsString();
    TXClientTable::DoBeforeDelete();
  }
};

class WriteTest : public TotalsTest {
 protected:
  void SetUp() override {
    TotalsTest::SetUp();
    // The option is written only when the base fixture has opened a company.
    if (!company) return;
    SetOption("BBAS", "01", "FlTipoSconti", "-1");
  }

  // Document 1 of the type, its totals table a counting client table.
  TXParam_TotaliDocs Document(int tipo, QVariantMap extra = {}) {
    // Clearing comes first, so a test calls Document, then Invoice100, then sets its own figures.
    // It may call Document again for another type without carrying over the earlier totals.
    engine->AzzeraTotali();
    TXParam_TotaliDocs p = Read(tipo, Header(tipo, Usual(tipo, extra)));
    const TTipoDocTotali* t = TrovaTipoDocTotali(tipo);
    table = std::make_unique<CountingTable>();
    table->SetDBConnection(company.get());
    table->SetXTableName(QLatin1String(t->TabellaTotali));
    // The test documents have header key 1, so a condition on -1 selects none of their rows.
    table->SetXWhereVuoto(QLatin1String(t->ChiaveTesta) + " = -1");
    // The fixture keeps ownership and the parameters hold a bare pointer. The next Document call
    // destroys this table, so parameters returned earlier must not be used for writing after that.
    p.DSTotali = table.get();
    totali = QLatin1String(t->TabellaTotali);
    // Messages raised while the document was being read are dropped, so Shown() holds only what
    // the test itself provokes.
    presenter->Clear();
    return p;
  }

  // One invoice row of 100.00 at 22 %, paid by one RD instalment.
  void Invoice100() {
    // The figures agree with each other: 100 net plus 22 VAT gives 122, which is also the single
    // instalment. Countervalues equal the amounts, as for a document in the accounting currency.
    // The Max fields say how many entries of each array count, and entry 0 becomes row number 1,
    // so VIva[0] is stored as "IVA 1".
    TKDati_TotaliDocs& d = engine->CDati;
    d.TotaleMerce = 100;
    d.ImpNetto.fill(100);
    d.TotaleProdotti = 100;
    d.TotaleImponibile = d.CVTotaleImponibile = 100;
    d.TotaleIva = d.CVTotaleIva = 22;
    d.TotaleDocumento = d.CVTotaleDocumento = 122;
    d.MaxIva = 1;
    d.VIva[0].IdIva = "22";
    d.VIva[0].Imponibile = d.VIva[0].CVImponibile = 100;
    d.VIva[0].ImportoIva = d.VIva[0].CVIva = 22;
    d.MaxRicavi = 1;
    d.VRicavi[0].Conto = "R";
    d.VRicavi[0].Importo = d.VRicavi[0].CValore = 100;
    d.MaxRate = 1;
    d.VRate[0].Scadenza = Day(2026, 3, 31);
    d.VRate[0].Rata = d.VRate[0].CVRata = 122;
    engine->VTTipi[0] = "RD";
  }

  // Each call returns a fresh snapshot, so a test that writes again has to call it again. Absent
  // rows are looked up with count(), because indexing a missing key would add an empty entry.
  Rows Table() { return StoredRows(totali); }
  // Keys come out in text order, not in writing order or by number: "TMF 11" stands before "TML
  // 1". Expected lists have to be written the same way.
  QStringList Keys() {
    QStringList k;
    for (const auto& [key, row] : Table()) k << key;
    return k;
  }
  // Compares the amounts in document currency only; the countervalues c1 to c3 are checked
  // separately. The tolerance absorbs the step from long double figures to stored doubles.
  static void ExpectAmounts(const Stored& s, double a1, double a2, double a3) {
    EXPECT_NEAR(s.i1, a1, 1e-9);
    EXPECT_NEAR(s.i2, a2, 1e-9);
    EXPECT_NEAR(s.i3, a3, 1e-9);
  }
  // Inserts through SQL, past the counting table, so seeded rows never show up in its inserts. The
  // table name comes from the last Document call but the header key column from tipoSeed, so both
  // must stand for the same document type.
  void Seed(const QString& kind, int progressivo, double importo = 1) {
    company->ExecSQL("INSERT INTO " + totali + " (" + TrovaTipoDocTotali(tipoSeed)->ChiaveTesta +
                         ", TipoRecord, Progressivo, Codice, Importo1) VALUES (1, :k, :n, '', :i)",
                     {{"k", kind}, {"n", progressivo}, {"i", importo}});
  }

  std::unique_ptr<CountingTable> table;
  QString totali;
  int tipoSeed = 1;
};

TEST_P(WriteTest, OneInvoiceRowGivesItsRowSetAndAnUnchangedRewriteWritesNothing) {
  TXParam_TotaliDocs p = Document(tipodoc::kFatturaCliente);
  Invoice100();
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  // The full list is compared, so an extra row fails the test just as a missing one does. Several
  // rows are expected even though their amounts are all zero, such as "TVD 1" and "TIC 1".
  EXPECT_EQ(Keys(), QStringList({"IVA 1",  "IVS 1", "PNC 1",  "SCD 1", "SCN 1", "TDC 1",  "TDN 1",
                                 "TDN 2",  "TDN 3", "TIC 1",  "TII 1", "TMF 1", "TMF 11", "TML 1",
                                 "TML 11", "TMN 1", "TMN 11", "TPA 1", "TSF 1", "TSF 11", "TVD 1"}));
  auto rows = Table();
  ExpectAmounts(rows["TVD 1"], 0, 0, 0);
  for (const char* k : {"TML 1", "TML 11"}) ExpectAmounts(rows[k], 100, 0, 100);
  for (const char* k : {"TMN 1", "TMN 11", "TMF 1", "TMF 11"}) ExpectAmounts(rows[k], 100, 100, 100);
  ExpectAmounts(rows["TPA 1"], 100, 0, 0);
  for (const char* k : {"TSF 1", "TSF 11"}) ExpectAmounts(rows[k], 0, 100, 0);
  ExpectAmounts(rows["TDN 1"], 0, 0, 122);
  for (const char* k : {"TDN 2", "TDN 3", "SCN 1", "TIC 1", "IVS 1"}) ExpectAmounts(rows[k], 0, 0, 0);
  EXPECT_EQ(rows["SCN 1"].numRata, 1);
  ExpectAmounts(rows["TII 1"], 100, 22, 0);
  ExpectAmounts(rows["TDC 1"], 122, 0, 0);
  EXPECT_EQ(rows["IVA 1"].codice, "22");
  ExpectAmounts(rows["IVA 1"], 100, 22, 0);
  EXPECT_EQ(rows["PNC 1"].codice, "R");
  ExpectAmounts(rows["PNC 1"], 100, 0, 0);
  EXPECT_EQ(rows["SCD 1"].codice, "RD");
  ExpectAmounts(rows["SCD 1"], 122, 0, 122);
  EXPECT_EQ(rows["SCD 1"].data, QDate(2026, 3, 31));
  EXPECT_EQ(rows["SCD 1"].numRata, 1);
  // With no foreign currency each countervalue must equal its amount exactly, so these comparisons
  // use no tolerance.
  for (const auto& [k, r] : rows) {
    SCOPED_TRACE(k.toStdString());
    EXPECT_EQ(r.c1, r.i1);
    EXPECT_EQ(r.c2, r.i2);
    EXPECT_EQ(r.c3, r.i3);
  }
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();

  // The logs are emptied so that they describe the second run alone. Unchanged figures must lead
  // to no post at all, not to a post of equal values.
  table->inserts.clear();
  table->updates.clear();
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  EXPECT_TRUE(table->inserts.isEmpty()) << table->inserts.join(",").toStdString();
  EXPECT_TRUE(table->updates.isEmpty()) << table->updates.join(",").toStdString();

  // One changed figure rewrites its row only.
  engine->CDati.VIva[0].Imponibile = 100.5L;
  // Only the taxable amount of the first VAT entry moved, from 100 to 100.5. The total in "TII 1"
  // comes from its own field, not from a new sum of the VAT entries, so that row stays as stored.
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  EXPECT_EQ(table->updates, QStringList{"IVA 1"});
}

TEST_P(WriteTest, RangesPurgedWithoutTouchingOtherKinds) {
  TXParam_TotaliDocs p = Document(tipodoc::kFatturaCliente);
  Invoice100();
  // Stored beforehand are IVA 1 to 5, IVS 1 to 5 and IVD 101 to 105. With three VAT entries,
  // numbers 4 and 5 of the first two kinds are left over and must go, while the IVD rows belong to
  // another kind and stay.
  for (int i = 1; i <= 5; ++i) {
    Seed("IVA", i);
    Seed("IVS", i);
    Seed("IVD", 100 + i);
  }
  Seed("SPT", 1);
  Seed("SPX", 1);
  TKDati_TotaliDocs& d = engine->CDati;
  d.MaxIva = 3;
  for (int i = 1; i < 3; ++i) d.VIva[size_t(i)] = d.VIva[0];
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  const QStringList k = Keys();
  for (const char* gone : {"IVA 4", "IVA 5", "IVS 4", "IVS 5", "SPT 1", "SPX 1"})
    EXPECT_FALSE(k.contains(gone)) << gone;
  for (const char* kept : {"IVA 3", "IVS 3", "IVD 101", "IVD 105"}) EXPECT_TRUE(k.contains(kept)) << kept;
  // A zero expense removes the stored row without posting a new one first.
  EXPECT_FALSE(table->inserts.contains("SPT 1"));
}

TEST_P(WriteTest, ElectronicInvoiceVirtualStamp) {
  TXParam_TotaliDocs p = Document(tipodoc::kFatturaCliente);
  Invoice100();
  p.FlFatturaXML = true;
  engine->ContoBolliVirtuali = "30020003";
  engine->CDati.BolloEsenzione = engine->CDati.CVBolloEsenzione = 2;
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  auto rows = Table();
  // For an electronic invoice the stamp of 2 appears in the first and third amounts of "SPE 1",
  // and again in "SPX 1" under the virtual stamp account.
  ExpectAmounts(rows["SPE 1"], 2, 0, 2);
  ExpectAmounts(rows["SPX 1"], 2, 0, 0);
  EXPECT_EQ(rows["SPX 1"].codice, "30020003");
  // Not electronic any more: the stamp row goes.
  p.FlFatturaXML = false;
  // The second run has to undo the first: it deletes "SPX 1" and clears the third amount of "SPE
  // 1", while the stamp itself stays at 2.
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  rows = Table();
  EXPECT_EQ(rows.count("SPX 1"), 0u);
  ExpectAmounts(rows["SPE 1"], 2, 0, 0);
}

TEST_P(WriteTest, MissingExpenseAccountWarnsOnPurchaseInvoicesOnly) {
  tipoSeed = 11;
  TXParam_TotaliDocs p = Document(tipodoc::kFatturaFornitore);
  Invoice100();
  engine->CDati.SpeseTrasporto = engine->CDati.CVSpeseTrasporto = 15;
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  // The missing account is only a warning. Writing still succeeds, and the 15.00 of transport is
  // stored with an empty account code. The size is asserted first because the next check indexes
  // the list.
  ASSERT_EQ(Shown().size(), 1);
  EXPECT_EQ(Shown()[0],
            engine->RifDocumento + "\r\nNon è stato definito il conto fisso di riferimento per le spese di trasporto");
  auto rows = Table();
  EXPECT_EQ(rows["SPT 1"].codice, "");
  ExpectAmounts(rows["SPT 1"], 15, 0, 0);

  presenter->Clear();
  // The same expense on a customer delivery note must raise no message, although no account is set
  // up here either.
  p = Document(tipodoc::kBollaCliente);
  Invoice100();
  engine->CDati.SpeseTrasporto = 15;
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
}

TEST_P(WriteTest, NoWritingResidualBandAndRetailVouchers) {
  TXParam_TotaliDocs p = Document(tipodoc::kFatturaCliente);
  Invoice100();
  // Operation type 2 makes ScriviTotali report success without storing a row.
  p.TipoOperazione = 2;
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  EXPECT_TRUE(Keys().isEmpty());

  tipoSeed = 2;
  p = Document(tipodoc::kOrdineCliente);
  Invoice100();
  Seed("TDC", 1, 999);
  // Writing the residual moves the numbers up by 100, so 1 and 11 become 101 and 111. The seeded
  // "TDC 1" with 999 must survive, because the ordinary rows share the table with the residual
  // ones.
  ASSERT_TRUE(engine->ScriviTotali(p, true));
  EXPECT_EQ(Keys(), QStringList({"IVD 101", "TDC 1", "TDC 101", "TII 101", "TMF 101", "TMF 111", "TML 101", "TML 111",
                                 "TMN 101", "TMN 111"}));
  EXPECT_EQ(Table()["TDC 1"].i1, 999);

  p = Document(tipodoc::kVenditaDettaglio);
  Invoice100();
  TKDati_TotaliDocs& d = engine->CDati;
  d.MaxIva = 2;
  d.VIva[1].IdIva = "10";
  d.VIva[1].Imponibile = 50;
  // Only the first VAT entry has a voucher part: 10 taxable plus 2.2 VAT makes 12.2. These parts
  // are stored with reversed sign under numbers from 201, and the second entry, having none, gives
  // no "IVA 202".
  d.VIva[0].ImponibileTIK = 10;
  d.VIva[0].ImportoIvaTIK = 2.2L;
  d.TotaleImponibileTIK = 10;
  d.TotaleIvaTIK = 2.2L;
  d.TotaleDocumentoTIK = 12.2L;
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  auto rows = Table();
  ExpectAmounts(rows["TDC 201"], -12.2, 0, 0);
  ExpectAmounts(rows["TII 201"], -10, -2.2, 0);
  ExpectAmounts(rows["IVA 201"], -10, -2.2, 0);
  EXPECT_EQ(rows.count("IVA 202"), 0u);
  ExpectAmounts(rows["PNC 201"], 0, 0, 0);
}

TEST_P(WriteTest, ForeignCurrencyCountervaluesAndWithholdingCent) {
  TXParam_TotaliDocs p = Document(tipodoc::kFatturaCliente);
  Invoice100();
  engine->MovimentoInDivisa = true;
  p.Cambio = 0.8L;
  p.DecLire = 2;
  TKDati_TotaliDocs& d = engine->CDati;
  d.MaxRate = 3;
  d.TotaleRda = 10;                                       // 8.00 in the accounting currency
  d.VRateRDA[0] = d.VRateRDA[1] = d.VRateRDA[2] = 3.33L;  // 2.66 each: one cent short
  d.VRateRDA[0] = 3.34L;                                  // 2.67 + 2.66 + 2.66 = 7.99
  d.TotaleMerce = 33.33L;
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  auto rows = Table();
  // 33.33 at 0.8 is 26.664, stored as 26.66 with two decimals.
  EXPECT_NEAR(rows["TML 1"].c1, 26.66, 1e-9);
  EXPECT_NEAR(rows["TDN 1"].c2, 8, 1e-9);
  // The rounded instalments add up to 7.99 against a withholding of 8.00, so the first one takes
  // the missing cent: 2.67 becomes 2.68.
  EXPECT_NEAR(rows["SCN 1"].c1, 2.68, 1e-9);
  EXPECT_NEAR(rows["SCN 2"].c1, 2.66, 1e-9);
  EXPECT_EQ(rows["SCN 3"].numRata, 3);
  // Rule S keeps the stored countervalues.
  EXPECT_NEAR(rows["TDC 1"].c1, 122, 1e-9);
}

TEST_P(WriteTest, CommissionsPerInstalmentUnderSeparateVat) {
  Exec(
      "INSERT INTO Pagamenti (IdPagamento, DsPagamento, NumeroRate, FlTrattamIva) VALUES ('IV3', 'Iva a parte', 3, 2)");
  Exec("UPDATE Agenti SET FlTipoProvvig = 1 WHERE IdAgente = 'A1'");
  TXParam_TotaliDocs p = Document(tipodoc::kFatturaCliente);
  Invoice100();
  p.IdPagamento = "IV3";
  TKDati_TotaliDocs& d = engine->CDati;
  d.MaxRate = 3;
  for (int i = 0; i < 3; ++i) d.VRate[size_t(i)].Scadenza = Day(2026, 4 + i, 30);
  // The first instalment has share 0 and so earns no commission. The other two take 30 and 70
  // percent of it.
  engine->VTPerc = {};
  engine->VTPerc[0] = 0;
  engine->VTPerc[1] = 30;
  engine->VTPerc[2] = 70;
  d.MaxProvv = 1;
  d.VProvv[0].IdAgente = "A1";
  d.VProvv[0].Imponibile = 1000;
  d.VProvv[0].Provvigioni = 50;
  d.VProvv[0].Perc = 5;
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  auto rows = Table();
  // Rows are numbered without gaps while numRata keeps the real instalment: "PRV 1" belongs to
  // instalment 2. Its amounts are 30 percent of 1000 and of 50, that is 300 and 15, and the rate
  // of 5 is not divided.
  EXPECT_EQ(rows.count("PRV 3"), 0u);
  EXPECT_EQ(rows["PRV 1"].numRata, 2);
  EXPECT_EQ(rows["PRV 1"].data, QDate(2026, 5, 30));
  ExpectAmounts(rows["PRV 1"], 300, 15, 5);
  EXPECT_EQ(rows["PRV 2"].numRata, 3);
  EXPECT_EQ(rows["PRV 2"].data, QDate(2026, 6, 30));
  ExpectAmounts(rows["PRV 2"], 700, 35, 5);
  EXPECT_EQ(engine->CDati.VProvv[0].TipoProvv, 1);
  EXPECT_EQ(rows["TIP 1"].codice,
            QString(company->ScalarValue("SELECT IdConto FROM Agenti WHERE IdAgente = 'A1'").toString()));

  Exec("UPDATE Agenti SET FlTipoProvvig = 0 WHERE IdAgente = 'A1'");
  // With the agent's flag at 0 the whole commission goes into one row, so the "PRV 2" of the
  // previous run must be deleted.
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  rows = Table();
  EXPECT_EQ(rows.count("PRV 2"), 0u);
  EXPECT_EQ(rows["PRV 1"].numRata, 2);
  EXPECT_EQ(rows["PRV 1"].data, QDate(2026, 3, 1));
  ExpectAmounts(rows["PRV 1"], 1000, 50, 5);
}

TEST_P(WriteTest, CostCentresNumberedByTheirRevenueRow) {
  TXParam_TotaliDocs p = Document(tipodoc::kFatturaCliente);
  Invoice100();
  TKDati_TotaliDocs& d = engine->CDati;
  d.MaxRicavi = 2;
  d.VRicavi[1].Conto = "S";
  d.VRicavi[1].Importo = 5;
  d.MaxCommesse = 3;
  // The first field names the revenue account and numRata receives that account's position: "S" is
  // second and "R" first. "X" matches no revenue row and is skipped, yet the third entry remains
  // "COM 3", so gaps in the numbering are expected.
  d.VCommesse[0] = {"S", 0, 0, "CC1", 5, 5};
  d.VCommesse[1] = {"X", 0, 0, "CC2", 7, 7};
  d.VCommesse[2] = {"R", 0, 0, "CC3", 100, 100};
  ASSERT_TRUE(engine->ScriviTotali(p, false));
  auto rows = Table();
  EXPECT_EQ(rows["COM 1"].numRata, 2);
  EXPECT_EQ(rows["COM 1"].codice, "CC1");
  EXPECT_EQ(rows.count("COM 2"), 0u);
  EXPECT_EQ(rows["COM 3"].numRata, 1);

  // The same row twice: the second finds it unchanged.
  TKRigoTotali r;
  engine->NuovoRigoTotali(p, r, 1, "TDC");
  r.Importo1 = r.Controvalore1 = 122;
  table->updates.clear();
  EXPECT_TRUE(engine->ScriviRigoTotali(p, r, false, false));
  EXPECT_TRUE(table->updates.isEmpty());
}

TEST_P(WriteTest, InvalidTypeAndFailedRow) {
  TXParam_TotaliDocs p = Document(tipodoc::kFatturaCliente);
  Invoice100();
  TXParam_TotaliDocs q = p;
  q.FlTipoDocumento = tipodoc::kPackingList;
  TKRigoTotali r;
  // A plain try block is used because the message text has to be checked too, and reaching the
  // line after the call counts as a failure.
  try {
    engine->NuovoRigoTotali(q, r, 1, "TDC");
    ADD_FAILURE() << "no exception";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), engine->RifDocumento + totalsmsg::kTipoDocumentoNonValido);
  }
  r.FlTipoDocumento = tipodoc::kPackingList;
  // The same invalid type is handled differently here: the single-row writer returns false and
  // shows a message instead of throwing.
  EXPECT_FALSE(engine->ScriviRigoTotali(q, r, false, false));
  ASSERT_FALSE(Shown().isEmpty());
  EXPECT_EQ(Shown().back(), engine->RifDocumento + totalsmsg::kDocumentoNonValidoCalcolo);

  // A refused row ends the writing; the rows before it stay.
  presenter->Clear();
  table->failOn = true;
  table->failKind = "TII";
  // ScriviTotali does not undo its earlier rows. "TDN 3" is already stored when "TII 1" is
  // refused, and "TDC 1" comes later and is never reached. A caller wanting all or nothing needs a
  // transaction around it.
  EXPECT_FALSE(engine->ScriviTotali(p, false));
  const QStringList k = Keys();
  EXPECT_TRUE(k.contains("TDN 3"));
  EXPECT_FALSE(k.contains("TII 1"));
  EXPECT_FALSE(k.contains("TDC 1"));
  ASSERT_EQ(Shown().size(), 1);
  EXPECT_TRUE(Shown()[0].startsWith(engine->RifDocumento));
  EXPECT_TRUE(Shown()[0].contains("scrittura rifiutata"));
}

TEST_P(WriteTest, PurgeOnAnOrdinaryDatasetFiltersAndSwitchesTheFilterOff) {
  TXParam_TotaliDocs p = Document(tipodoc::kFatturaCliente);
  for (int i = 1; i <= 5; ++i) Seed("IVA", i);
  Seed("IVS", 1);
  TXClientDataSet ds;
  ds.SetDBConnection(company.get());
  ds.SetCommandText("SELECT * FROM FattureCliTot");
  ds.Open();
  // This replaces the counting table with a dataset that is not a TXClientTable, so the purge has
  // to find its rows by filtering.
  p.DSTotali = &ds;
  TKRigoTotali r;
  engine->NuovoRigoTotali(p, r, 3, "IVA");
  // The last argument asks for a purge from the row's number upwards: IVA 3, 4 and 5 go, and IVS 1
  // is untouched.
  ASSERT_TRUE(engine->ScriviRigoTotali(p, r, false, true));
  // A filter left on would hide rows from the count and the loop below.
  EXPECT_FALSE(ds.Filtered());
  EXPECT_EQ(ds.RecordCount(), 3);
  QStringList left;
  for (ds.First(); !ds.Eof(); ds.Next())
    left << ds.FieldByName("TipoRecord")->AsString() + " " + ds.FieldByName("Progressivo")->AsString();
  // The query has no ORDER BY, so the keys are sorted before comparing.
  left.sort();
  EXPECT_EQ(left, QStringList({"IVA 1", "IVA 2", "IVS 1"}));
}

// ---------------------------------------------------------------- realignment

class RealignTest : public TotalsTest {
 protected:
  void SetUp() override {
    TotalsTest::SetUp();
    if (!company) return;
    SetOption("BBAS", "01", "FlTipoSconti", "-1");
    SetOption("BBAS", "01", "FlRiallineaImporti", "1");
  }
  // Stores one goods row per amount, with keys from 1 in list order. An empty cv repeats the
  // amounts as countervalues; otherwise it must be as long as nn. The 10 percent header discount
  // is needed because realignment does nothing without one.
  TXParam_TotaliDocs Doc(const QList<double>& nn, const QList<double>& cv = {}) {
    engine->AzzeraTotali();
    TXParam_TotaliDocs p = Read(tipodoc::kFatturaCliente,
                                Header(tipodoc::kFatturaCliente, Usual(tipodoc::kFatturaCliente, {{"Sconto1", 10}})));
    company->StartTransaction();
    for (int i = 0; i < nn.size(); ++i)
      company->ExecSQL(
          "INSERT INTO FattureCliRighe (KFattCliR, KFattCliT, TipoRigo, IdIva, ImportoNN, ControvaloreNN) "
          "VALUES (:k, 1, 10, '22', :a, :c)",
          {{"k", i + 1}, {"a", nn[i]}, {"c", cv.isEmpty() ? nn[i] : cv[i]}});
    company->Commit();
    return p;
  }
  QList<double> Column(const char* c) {
    QList<double> v;
    QSqlQuery q = company->ExecSQL(QString("SELECT %1 FROM FattureCliRighe ORDER BY KFattCliR").arg(c));
    while (q.next()) v << q.value(0).toDouble();
    return v;
  }
  // Rounds instead of cutting, since 0.29 * 100 is slightly below 29 in binary and a plain cast
  // would give 28.
  int Cents(double v) { return int(std::llround(v * 100)); }
};

TEST_P(RealignTest, SpreadsTheDifferenceOneUnitPerRow) {
  TXParam_TotaliDocs p = Doc({33.33, 33.33, 33.33});
  company->ExecSQL("UPDATE FattureCliRighe SET ImportoNN = 30, ControvaloreNN = 30");
  // The rows add up to 90.00 against a target of 89.99, so a single cent comes off the first of
  // three equal rows. The second call finds no difference and must leave everything alone.
  engine->CDati.ImpNetto[5] = 89.99L;
  engine->AllineaImportiRighe(p);
  EXPECT_EQ(Column("ImportoNN"), QList<double>({29.99, 30, 30}));
  EXPECT_EQ(Column("ControvaloreNN"), QList<double>({29.99, 30, 30}));
  engine->AllineaImportiRighe(p);
  EXPECT_EQ(Column("ImportoNN"), QList<double>({29.99, 30, 30}));
}

TEST_P(RealignTest, ManyRowsTakeWholeCents) {
  QList<double> rows;
  for (int i = 0; i < 58; ++i) rows << 0.14;
  TXParam_TotaliDocs p = Doc(rows);
  // 58 rows of 0.14 make 8.12, which is 0.29 above the target, so 29 rows drop to 0.13. A count
  // cut to 28 by binary rounding would fail the checks below.
  engine->CDati.ImpNetto[5] = 7.83L;
  engine->AllineaImportiRighe(p);
  int a = 0, b = 0;
  for (double v : Column("ImportoNN")) {
    EXPECT_EQ(ConfrontaValori(6, v, Cents(v) / 100.0L), 0) << v;
    (Cents(v) == 13 ? a : b)++;
  }
  EXPECT_EQ(a, 29);
  EXPECT_EQ(b, 29);
}

TEST_P(RealignTest, LargestRowsFirstAndEachColumnByItsOwnCount) {
  TXParam_TotaliDocs p = Doc({1, 4, 3, 2});
  // The rows total 10, so three cents are to be added, and they go to 4, 3 and 2. The smallest row
  // gets nothing.
  engine->CDati.ImpNetto[5] = 10.03L;
  engine->AllineaImportiRighe(p);
  EXPECT_EQ(Column("ImportoNN"), QList<double>({1, 4.01, 3.01, 2.01}));

  // Doc uses header key 1 and row keys from 1 again, so the earlier records must go first.
  company->ExecSQL("DELETE FROM FattureCliRighe");
  company->ExecSQL("DELETE FROM FattureCliTeste");
  p = Doc({5, 4, 3}, {5.02, 4, 3});
  // The amounts total 12.00 and need two cents, while the countervalues already total 12.02 and
  // must not move.
  engine->CDati.ImpNetto[5] = 12.02L;
  engine->AllineaImportiRighe(p);
  EXPECT_EQ(Column("ImportoNN"), QList<double>({5.01, 4.01, 3}));
  EXPECT_EQ(Column("ControvaloreNN"), QList<double>({5.02, 4, 3}));
}

TEST_P(RealignTest, WholeUnitsOptionOffAndInvalidType) {
  engine->AzzeraTotali();
  TXParam_TotaliDocs p = Doc({100, 50});
  // With no decimals the smallest step is one whole unit, so the difference between 150 and 151
  // goes to the larger row.
  p.DecDivisa = 0;
  p.DecLire = 0;
  engine->CDati.ImpNetto[5] = 151;
  engine->AllineaImportiRighe(p);
  EXPECT_EQ(Column("ImportoNN"), QList<double>({101, 50}));

  // Without the option, or without a header discount, the rows are not read.
  company->ExecSQL("UPDATE FattureCliRighe SET ImportoNN = 1");
  p.DecDivisa = p.DecLire = 2;
  TXParam_TotaliDocs q = p;
  q.Sconto1 = 0;
  engine->AllineaImportiRighe(q);
  EXPECT_EQ(Column("ImportoNN"), QList<double>({1, 1}));
  SetOption("BBAS", "01", "FlRiallineaImporti", "0");
  engine->AllineaImportiRighe(p);
  EXPECT_EQ(Column("ImportoNN"), QList<double>({1, 1}));

  SetOption("BBAS", "01", "FlRiallineaImporti", "1");
  p.FlTipoDocumento = tipodoc::kPackingList;
  engine->AllineaImportiRighe(p);
  ASSERT_FALSE(Shown().isEmpty());
  EXPECT_EQ(Shown().back(), engine->RifDocumento + totalsmsg::kDocumentoNonValidoRiallineamento);
}

// TEST_P bodies run only for instantiated parameters; without these lines neither suite would
// execute.
TAVO_INSTANTIATE_BACKENDS(WriteTest);
TAVO_INSTANTIATE_BACKENDS(RealignTest);

}  // namespace
