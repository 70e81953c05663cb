// The caller's VAT summary of a purchase invoice: lines, lists, the two
// comparisons, the write into the computed totals, the header-totals
// operations, the factory substitution and the computation that follows it.
#include "TotalsFixture.h"

#include "erp/base/CodiciDocumento.h"
#include "erp/totals/IvaTotDoc.h"
#include "erp/totals/TotalsMessages.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XErrors.h"

#include <gtest/gtest.h>

namespace {

using totalstest::NN;
using totalstest::TotalsTest;

// Checks the VAT summary that a caller hands in with a purchase invoice and its effect on the
// computed totals. A TXDatiIvaTotDoc holds an old and a new list of VAT lines; the tests fill them
// by hand, from header fields or from stored rows, compare them with each other or with the
// computation, and write the new list into the totals. The last test runs the full computation
// with and without such a summary. Lines are made through a factory, whose registrations are
// shared state and are cleared after each test.
class VatSummaryTest : public TotalsTest {
 protected:
  void SetUp() override {
    TotalsTest::SetUp();
    if (!company) return;
    // The added codes share the rate of 22 and differ only in their flags, so a different result
    // comes from the kind of gift or from the exclusion, not from the rate.
    Exec("INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota, FlOmaggio) VALUES ('OM1', 'Omaggio', 22, 1)");
    Exec("INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota, FlOmaggio) VALUES ('OM2', 'Omaggio a carico', 22, 2)");
    Exec("INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota, FlLiquidazione) VALUES ('L22', 'Esclusa', 22, 2)");
  }
  void TearDown() override {
    // Drops the substitute class registered by the factory test; otherwise later tests would get
    // it from CreaIvaTotDoc.
    TXFactory::Clear();
    TotalsTest::TearDown();
  }
  // Makes the line through the creator, as a substituted class requires, and lets it look up the
  // facts of its code. The list becomes the owner of the line.
  static void Add(TXElencoIvaTotDoc* l, const QString& codice, long double imponibile, long double imposta) {
    auto line = CreaIvaTotDoc();
    line->LeggiDatiIva(codice, imponibile, imposta);
    l->Add(std::move(line));
  }
  // A header-totals dataset with the ten numbered VAT fields and the totals.
  void MakeHead() {
    for (int n = 1; n <= 10; ++n) {
      head.FieldDefs().Add("IdIva" + NN(n), ftWideString, 4);
      head.FieldDefs().Add("Imponibile" + NN(n), ftFloat);
      head.FieldDefs().Add("Iva" + NN(n), ftFloat);
    }
    for (const char* f : {"TotImponibile", "TotIva", "TotDocumento"}) head.FieldDefs().Add(f, ftFloat);
    // Creates the dataset without a record; the caller has to append one before setting fields.
    head.CreateDataSet();
  }
  TXCustomClientDataSet head;
};

TEST_P(VatSummaryTest, LinesReadTheirCodeAndListsSumTheirTotals) {
  auto l = CreaIvaTotDoc();
  // The code is given in lower case and still finds OM2.
  l->LeggiDatiIva("om2", 10, 2.2L);
  EXPECT_EQ(l->DsIva, "Omaggio a carico");
  EXPECT_EQ(l->FlOmaggio, 2);
  EXPECT_NEAR(double(l->AliquotaIva), 22, 1e-9);
  l->LeggiDatiIva("NOPE", 5, 1);  // an unknown code keeps the code's facts
  EXPECT_EQ(l->FlOmaggio, 2);
  l->Clear();
  EXPECT_TRUE(l->IdIva.isEmpty());
  EXPECT_EQ(l->FlOmaggio, 0);

  auto list = CreaElencoIvaTotDoc();
  Add(list.get(), "22", 100, 22);
  Add(list.get(), "OM1", 50, 11);
  Add(list.get(), "OM2", 30, 6.6L);
  EXPECT_EQ(list->Count(), 3);
  // Neither gift counts in the taxable total, which leaves the 100 of code 22. The tax total takes
  // in the gift of kind 1 but not that of kind 2: 22 + 11 = 33, without the 6.6.
  EXPECT_NEAR(double(list->NewTotImponibile()), 100, 1e-9);
  EXPECT_NEAR(double(list->NewTotImposta()), 33, 1e-9);
  // Valid indexes run from 0 to Count() - 1, so 3 is the first one out of range.
  EXPECT_THROW(list->GetAliquotaDoc(3), XException);
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
}

TEST_P(VatSummaryTest, ComparisonsAndTheWriteIntoTheTotals) {
  TXDatiIvaTotDoc d;
  EXPECT_TRUE(d.ComparaDatiIvaDoc(2));  // an empty new summary equals anything
  Add(d.DatiIvaOld(), "22", 100, 22);
  Add(d.DatiIvaOld(), "10", 50, 5);
  d.DatiIvaOld()->TotImponibile = 150;
  d.DatiIvaOld()->TotImposta = 27;
  // The new list is still empty, so the filled old one makes no difference.
  EXPECT_TRUE(d.ComparaDatiIvaDoc(2));
  Add(d.DatiIvaNew(), "10", 50, 5);
  // The codes stand in the opposite order, so lines are matched by code and not by position.
  // 100.004 equals 100 at two decimals and differs at three.
  Add(d.DatiIvaNew(), "22", 100.004L, 22);
  EXPECT_TRUE(d.ComparaDatiIvaDoc(2));
  EXPECT_FALSE(d.ComparaDatiIvaDoc(3));
  d.DatiIvaNew()->GetAliquotaDoc(0)->Imposta = 5.01L;
  EXPECT_FALSE(d.ComparaDatiIvaDoc(2));

  // Against the computation: a gift code of kind 1 is compared on the taxable
  // and written into the gifts, one of kind 2 compared and written on the gifts.
  TKDati_TotaliDocs t{};
  t.MaxIva = 3;
  t.VIva[0].IdIva = "22";
  t.VIva[0].Imponibile = 100;
  t.VIva[0].ImportoIva = 22;
  t.VIva[1].IdIva = "OM1";
  // The gift of kind 1 stands in both the taxable and the gifts, the one of kind 2 in the gifts
  // alone. This decides which of the two amounts each is compared with.
  t.VIva[1].Imponibile = t.VIva[1].Omaggio = 40;
  t.VIva[1].ImportoIva = 8.8L;
  t.VIva[2].IdIva = "OM2";
  t.VIva[2].Omaggio = 30;
  t.VIva[2].ImportoIva = 6.6L;
  t.TotaleDocumento = 1000;
  d.InitDatiIvaDoc();
  EXPECT_EQ(d.DatiIvaOld()->Count(), 0);
  Add(d.DatiIvaNew(), "22", 100, 22);
  // Codes are matched without regard to case here too.
  Add(d.DatiIvaNew(), "om1", 40, 8.8L);
  Add(d.DatiIvaNew(), "OM2", 30, 6.6L);
  EXPECT_TRUE(d.ComparaDatiIvaCalc(t, 2));
  d.DatiIvaNew()->GetAliquotaDoc(1)->Imponibile = 45;
  d.DatiIvaNew()->GetAliquotaDoc(2)->Imponibile = 35;
  d.DatiIvaNew()->GetAliquotaDoc(0)->Imposta = 21;
  EXPECT_FALSE(d.ComparaDatiIvaCalc(t, 2));
  d.ScriviDatiCalcTotali(t);
  EXPECT_NEAR(double(t.VIva[0].ImportoIva), 21, 1e-9);
  EXPECT_NEAR(double(t.VIva[1].Omaggio), 45, 1e-9);
  // The taxable of the kind 1 gift keeps its 40; only the gifts amount takes the new 45.
  EXPECT_NEAR(double(t.VIva[1].Imponibile), 40, 1e-9);
  EXPECT_NEAR(double(t.VIva[2].Omaggio), 35, 1e-9);
  // +5 and +5 of taxable, -1 of VAT; the VAT of the kind-2 gift stays out.
  EXPECT_NEAR(double(t.TotaleDocumento), 1009, 1e-9);

  // A code the computation lacks: not written, and the comparison fails.
  d.InitDatiIvaDoc();
  // Code 22 carries the 100 and 21 that t holds since the write above, so it adds no difference.
  // Codes 10 and 4 have no entry in t and are passed over, which leaves the document total at
  // 1009.
  Add(d.DatiIvaNew(), "22", 100, 21);
  Add(d.DatiIvaNew(), "10", 10, 1);
  Add(d.DatiIvaNew(), "4", 10, 0.4L);
  EXPECT_FALSE(d.ComparaDatiIvaCalc(t, 2));
  TKDati_TotaliDocs prima = t;
  d.ScriviDatiCalcTotali(t);
  EXPECT_NEAR(double(t.TotaleDocumento), double(prima.TotaleDocumento), 1e-9);
}

TEST_P(VatSummaryTest, HeaderTotalsStoredSummaryAndTheFactory) {
  MakeHead();
  head.Append();
  head.FieldByName("IdIva01")->SetAsString("22");
  head.FieldByName("Imponibile01")->SetAsFloat(100);
  head.FieldByName("Iva01")->SetAsFloat(22);
  head.FieldByName("IdIva03")->SetAsString("10");  // after an empty code: not read
  head.FieldByName("TotImponibile")->SetAsFloat(100);
  head.FieldByName("TotIva")->SetAsFloat(22);
  head.FieldByName("TotDocumento")->SetAsFloat(124);  // 2 of stamp duty
  TXDatiIvaTotDoc d;
  d.LeggiDatiLocali(&head);
  ASSERT_EQ(d.DatiIvaNew()->Count(), 1);
  EXPECT_NEAR(double(d.DatiIvaNew()->TotImposta), 22, 1e-9);

  // Operation 2 keeps the stamp duty in the total.
  Add(d.DatiIvaNew(), "L22", 50, 11);
  d.DatiIvaNew()->GetAliquotaDoc(0)->Imposta = 21;
  // The stamp duty is what the old total holds beyond taxable and VAT, 124 - 100 - 22 = 2. It can
  // only be found before the new totals replace the old ones in the header.
  d.DatiIvaNew()->GestioneDatiIvaDoc(2, &head);
  EXPECT_NEAR(double(head.FieldByName("Iva01")->AsFloat()), 21, 1e-9);
  EXPECT_NEAR(double(head.FieldByName("Imponibile02")->AsFloat()), 50, 1e-9);
  EXPECT_NEAR(double(head.FieldByName("TotImponibile")->AsFloat()), 150, 1e-9);
  EXPECT_NEAR(double(head.FieldByName("TotIva")->AsFloat()), 32, 1e-9);
  // The VAT of L22 is part of TotIva, 21 + 11 = 32, but stays out of the document total, which is
  // 2 + 150 + 21 = 173.
  EXPECT_NEAR(double(head.FieldByName("TotDocumento")->AsFloat()), 2 + 150 + 21, 1e-9);
  head.Post();
  // Operation 1 reads the lines back, 0 appends a record with them.
  d.DatiIvaNew()->GetAliquotaDoc(0)->Imposta = 0;
  d.DatiIvaNew()->GestioneDatiIvaDoc(1, &head);
  EXPECT_NEAR(double(d.DatiIvaNew()->GetAliquotaDoc(0)->Imposta), 21, 1e-9);
  EXPECT_NEAR(double(d.DatiIvaNew()->TotImposta), 32, 1e-9);
  d.DatiIvaNew()->GestioneDatiIvaDoc(0, &head);
  EXPECT_EQ(head.RecordCount(), 2);
  EXPECT_EQ(head.FieldByName("IdIva01")->AsString(), "22");
  EXPECT_NEAR(double(head.FieldByName("Iva01")->AsFloat()), 21, 1e-9);
  try {
    // Operations 0, 1 and 2 are used above; 3 is refused with an exception. ADD_FAILURE catches
    // the case in which nothing is thrown.
    d.DatiIvaNew()->GestioneDatiIvaDoc(3, &head);
    ADD_FAILURE();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), totalsmsg::kTipoOperazioneDatiIva);
  }

  // The stored summary of a supplier invoice: taxable plus gifts.
  Exec(
      "INSERT INTO FattureForTot (KFattForT, TipoRecord, Progressivo, Codice, Importo1, Importo2, Importo3) "
      "VALUES (5, 'IVA', 1, '22', 100, 22, 10)");
  Exec(
      "INSERT INTO FattureForTot (KFattForT, TipoRecord, Progressivo, Codice, Importo1, Importo2, Importo3) "
      "VALUES (5, 'TII', 1, '', 100, 22, 0)");
  TXCustomClientDataSet testa;
  // The key is the only header field this reading needs.
  testa.FieldDefs().Add("KFattForT", ftInteger);
  testa.CreateDataSet();
  testa.Append();
  testa.FieldByName("KFattForT")->SetAsInteger(5);
  d.LeggiDatiDB(tipodoc::kFatturaFornitore, &testa);
  ASSERT_EQ(d.DatiIvaOld()->Count(), 1);
  // The line adds its gifts to the taxable, 100 + 10 = 110, while the total is the 100 of the
  // stored "TII" row and is not summed from the lines.
  EXPECT_NEAR(double(d.DatiIvaOld()->GetAliquotaDoc(0)->Imponibile), 110, 1e-9);
  EXPECT_NEAR(double(d.DatiIvaOld()->TotImponibile), 100, 1e-9);
  try {
    // A supplier order is refused with an exception, not answered with an empty list.
    d.LeggiDatiDB(tipodoc::kOrdineFornitore, &testa);
    ADD_FAILURE();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), totalsmsg::kTipoDocumentoDatiIva);
  }

  // A class registered in place of the line is what the creator makes.
  struct Sostituto : TXIvaTotDoc {
    void Clear() override {
      TXIvaTotDoc::Clear();
      IdIva = "SOST";
    }
  };
  TXFactory::Register(kIvaTotDocClassName, FactoryClassOf<Sostituto>("Sostituto"), true, false);
  auto l = CreaIvaTotDoc();
  EXPECT_NE(dynamic_cast<Sostituto*>(l.get()), nullptr);
  d.LeggiDatiLocali(&head);
  // The lines that the summary builds for itself go through the same creator, so the substitute
  // appears there as well.
  EXPECT_NE(dynamic_cast<Sostituto*>(d.DatiIvaNew()->GetAliquotaDoc(0)), nullptr);
}

TEST_P(VatSummaryTest, SupplierInvoiceFollowsTheCallersSummary) {
  // Stores the same one-row invoice anew and computes it with the given summary; a null pointer
  // leaves the computation as it is. The answer is the tax of the first "IVA" row and the document
  // total of the "TDC" row, both read from the database and so as stored.
  auto compute = [&](TXDatiIvaTotDoc* riepilogo) {
    for (const char* t : {"FattureForTeste", "FattureForRighe", "FattureForTot"})
      company->ExecSQL(QString("DELETE FROM %1 WHERE KFattForT = 1").arg(t));
    TDataSet* header = Header(tipodoc::kFatturaFornitore, Usual(tipodoc::kFatturaFornitore));
    company->ExecSQL(
        "INSERT INTO FattureForRighe (KFattForT, KFattForR, TipoRigo, IdProdotto, IdIva, IdConto, "
        "Quantita, Prezzo, ImportoNetto, ImportoLordo, ImportoNN, ControvaloreNN) VALUES (1, 1, 10, "
        "'P1', '22', 'R', 1, 1000, 1000, 1000, 1000, 1000)");
    TXSQLDataSet rows;
    rows.SetSQLConnection(company.get());
    rows.SetCommandText("SELECT * FROM FattureForRighe WHERE KFattForT = 1");
    TXClientTable totals;
    totals.SetDBConnection(company.get());
    totals.SetXTableName("FattureForTot");
    totals.SetXWhereVuoto("KFattForT = -1");
    TXParam_TotaliDocs p;
    p.FlTipoDocumento = tipodoc::kFatturaFornitore;
    p.DST = header;
    p.DSR = &rows;
    p.DSTotali = &totals;
    p.DatiIvaDocumento = riepilogo;
    EXPECT_TRUE(engine->CalcolaTotali(p, false));
    return std::pair{company
                         ->ScalarValue("SELECT Importo2 FROM FattureForTot WHERE KFattForT = 1 AND TipoRecord = "
                                       "'IVA' AND Progressivo = 1")
                         .toDouble(),
                     company
                         ->ScalarValue("SELECT Importo1 FROM FattureForTot WHERE KFattForT = 1 AND TipoRecord = "
                                       "'TDC' AND Progressivo = 1")
                         .toDouble()};
  };
  // The run without a summary gives the reference figures. The later expectations are relative to
  // them and do not depend on how the tax is worked out.
  const auto [iva, totale] = compute(nullptr);
  TXDatiIvaTotDoc d;
  // One unit less of tax than computed has to replace the computed tax and lower the document
  // total by the same 1.
  Add(d.DatiIvaNew(), "22", 1000, iva - 1);
  const auto [iva2, totale2] = compute(&d);
  EXPECT_NEAR(iva2, iva - 1, 1e-9);
  EXPECT_NEAR(totale2, totale - 1, 1e-9);
  // The same summary as the computation: nothing changes.
  d.DatiIvaNew()->GetAliquotaDoc(0)->Imposta = iva;
  const auto [iva3, totale3] = compute(&d);
  EXPECT_NEAR(iva3, iva, 1e-9);
  EXPECT_NEAR(totale3, totale, 1e-9);
}

TAVO_INSTANTIATE_BACKENDS(VatSummaryTest);

}  // namespace
