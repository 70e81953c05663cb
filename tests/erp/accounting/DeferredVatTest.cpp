// Deferred VAT fallen due on a document through its credit notes, and the
// non-deductible VAT of a document with its per-code rounding.
#include "AccountingFixture.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/SqlRowReader.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XFields.h"

namespace {

using accountingtest::Day;
using sqlrows::MidnightOf;

class DeferredVatTest : public accountingtest::AccountingTest {
 protected:
  void BeforeInit() override {
    // A deferred credit note and a type whose own VAT rows defer.
    Exec(
        "INSERT INTO TipiDocumento (FlTipoDocumento, DsTipoDocumento, FlFattura, FlNotaCredito, FlNotaDebito, FlSegno, "
        "FlDifferita, FlSplitPay, FlStorno, FlTrasformaIva, FlContabile) VALUES (8, 'Nota di credito differita', 0, 1, 0, "
        "-1, 1, 0, 0, 0, 1), (9, 'Fattura ad esigibilità differita', 1, 0, 0, 1, 1, 0, 0, 1, 1)");
    Exec("INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota, FlOmaggio) VALUES ('OM22', 'Omaggi IVA a carico', 22, 2)");
  }
  void Registrazione(int k, int tipoDoc, const char* numero, DayNumber data, long double totale) {
    company->ExecSQL(
        "INSERT INTO MovIvaT (KRegIvaT, FlTipoDocumento, IdContoTp, IdConto, Anno, TipoRegistro, NumRegistro, "
        "DataDocumento, NumDocumento, TotDocumento) VALUES (:K, :T, 'CL', 'C0001', 2026, 1, 1, :D, :N, :Tot)",
        {{"K", k}, {"T", tipoDoc}, {"D", MidnightOf(data)}, {"N", numero}, {"Tot", double(totale)}});
  }
  void RigaIva(int k, int t, const char* iva, long double imponibile, long double imposta) {
    company->ExecSQL(
        "INSERT INTO MovIva (KRegIva, KRegIvaT, IdIva, Imponibile, Imposta, ImponibileDiv, ImpostaDiv) "
        "VALUES (:K, :T, :I, :A, :B, :A, :B)",
        {{"K", k}, {"T", t}, {"I", iva}, {"A", double(imponibile)}, {"B", double(imposta)}});
  }
  void Scadenza(int k, const char* movimento, const char* numero, DayNumber data, long double dare, long double avere,
                int libero, int kMovIva) {
    company->ExecSQL(
        "INSERT INTO Scadenze (KScadenze, TipoScadenza, Esercizio, Protocollo, NumRata, IdContoTp, IdConto, "
        "IdTipoMovimento, NumDocumento, DataDocumento, Dare, Avere, DareDiv, AvereDiv, FlLibero01, KMovIva) "
        "VALUES (:K, 1, 2026, 70, 1, 'CL', 'C0001', :M, :N, :D, :Da, :Av, :Da, :Av, :L, :I)",
        {{"K", k},
         {"M", movimento},
         {"N", numero},
         {"D", MidnightOf(data)},
         {"Da", double(dare)},
         {"Av", double(avere)},
         {"L", libero},
         {"I", kMovIva}});
  }
  TXParam_IvaDifferitaCalcoloIncassi Documento(const QString& numero, DayNumber data, int tipo, int selezione) {
    TXParam_IvaDifferitaCalcoloIncassi p;
    p.IdContoTP = "CL";
    p.IdConto = "C0001";
    p.NumDocumento = numero;
    p.DataDocumento = data;
    p.FlTipoDocumento = tipo;
    p.TipoSelezione = selezione;
    return p;
  }
};

TEST_P(DeferredVatTest, CreditNotesPlacedOnAnInvoiceCountForTheirShare) {
  const DayNumber fattura = Day(2026, 3, 1), nota = Day(2026, 4, 10);
  // Invoice 100 (1000 + 220) with its instalment; a deferred credit note 5 of
  // the same amounts placed on it for 610.
  Registrazione(1, 1, "100", fattura, 1220);
  RigaIva(1, 1, "22", 1000, 220);
  Registrazione(2, 8, "5", nota, 1220);
  RigaIva(2, 2, "22", 1000, 220);
  Scadenza(9001, "RD", "100", fattura, 1220, 0, 0, 1);
  Scadenza(9002, "NC", "5", nota, 0, 610, 1, 2);

  TXParam_IvaDifferitaCalcoloIncassi p = Documento("100", fattura, 1, 2);
  p.Totale = 99;
  EXPECT_TRUE(cge->CalcoliFattureIvaDifferita(p));
  EXPECT_EQ(std::pair(double(p.Imponibile), double(p.Imposta)), std::pair(500.0, 110.0));
  EXPECT_EQ(double(p.Totale), 610.0);
  EXPECT_EQ(std::pair(double(p.ImponibileDiv), double(p.ImpostaDiv)), std::pair(500.0, 110.0));
  // Its own rows are of a type that does not defer: nothing more with them.
  p = Documento("100", fattura, 1, 0);
  cge->CalcoliFattureIvaDifferita(p);
  EXPECT_EQ(double(p.Imponibile), 500.0);
  // Only the codes excluded from deferral: none here.
  Config("BCGE", "01", "FlIvaDifferitaAcquisti=1");
  p = Documento("100", fattura, 1, 2);
  p.TipoCodici = 1;
  cge->CalcoliFattureIvaDifferita(p);
  EXPECT_EQ(double(p.Totale), 0.0);
  p.TipoCodici = 2;
  cge->CalcoliFattureIvaDifferita(p);
  EXPECT_EQ(double(p.Totale), 610.0);

  // The credit note itself, placed for more than its invoice still holds
  // (an invoice of 500 + 110): it counts up to the invoice total.
  Exec("UPDATE MovIva SET Imponibile = 500, Imposta = 110, ImponibileDiv = 500, ImpostaDiv = 110 WHERE KRegIva = 1");
  Exec("UPDATE Scadenze SET Avere = 1220, AvereDiv = 1220 WHERE KScadenze = 9002");
  p = Documento("5", nota, 8, 2);
  EXPECT_TRUE(cge->CalcoliFattureIvaDifferita(p));
  EXPECT_EQ(std::pair(double(p.Imponibile), double(p.Imposta)), std::pair(500.0, 110.0));
  EXPECT_EQ(double(p.Totale), 610.0);
  // Below the invoice total: what was placed.
  Exec("UPDATE Scadenze SET Avere = 122, AvereDiv = 122 WHERE KScadenze = 9002");
  p = Documento("5", nota, 8, 2);
  cge->CalcoliFattureIvaDifferita(p);
  EXPECT_EQ(std::pair(double(p.Imponibile), double(p.Imposta)), std::pair(100.0, 22.0));
  // An invoice without deferring rows: nothing.
  Exec("UPDATE MovIvaT SET FlTipoDocumento = 9 WHERE KRegIvaT = 1");
  p = Documento("5", nota, 8, 2);
  cge->CalcoliFattureIvaDifferita(p);
  EXPECT_EQ(double(p.Totale), 0.0);
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_P(DeferredVatTest, OwnRowsOfADeferringTypeAndGifts) {
  const DayNumber d = Day(2026, 5, 4);
  Registrazione(1, 9, "7", d, 183);
  RigaIva(1, 1, "22", 100, 22);
  RigaIva(2, 1, "OM22", 50, 11);
  TXParam_IvaDifferitaCalcoloIncassi p = Documento("7", d, 9, 1);
  EXPECT_TRUE(cge->CalcoliFattureIvaDifferita(p));
  EXPECT_EQ(std::pair(double(p.Imponibile), double(p.Imposta)), std::pair(150.0, 33.0));
  EXPECT_EQ(double(p.Totale), 122.0);  // the gift adds to the amounts, not to the total
  // One code only; the collection rows alone have none.
  p = Documento("7", d, 9, 1);
  p.IdIva = "OM22";
  cge->CalcoliFattureIvaDifferita(p);
  EXPECT_EQ(std::pair(double(p.Imponibile), double(p.Totale)), std::pair(50.0, 0.0));
  p = Documento("7", d, 9, 2);
  cge->CalcoliFattureIvaDifferita(p);
  EXPECT_EQ(double(p.Imponibile), 0.0);
}

TEST_P(DeferredVatTest, NonDeductibleVatOfADocumentAndItsLastRow) {
  Exec("UPDATE AliquoteIVA SET Indetraibilita = 100 WHERE IdIva = '10'");
  Exec("UPDATE AliquoteIVA SET Indetraibilita = 50, FlLiquidazione = 2 WHERE IdIva = '4'");
  Exec(
      "INSERT INTO FattureForTot (KFattForT, TipoRecord, Progressivo, Codice, Importo1, Importo2, Controvalore1, "
      "Controvalore2) VALUES (3, 'IVA', 1, '10', 1000, 100, 1000, 100), (3, 'IVA', 2, '22', 100, 22, 100, 22), "
      "(7, 'IVA', 1, '4', 100, 4, 100, 4), (7, 'IVA', 2, '10', 10, 1, 10, 1)");
  company->ExecSQL(
      "CREATE TABLE TmpIvaInd (KCodice INTEGER, NumRiga INTEGER, Aliquota DECIMAL(19,6), FlScorporo INTEGER, "
      "Indetraibilita DECIMAL(19,6), ImportoNN DECIMAL(19,6), ControvaloreNN DECIMAL(19,6), "
      "IVA_Ind DECIMAL(19,6), IVA_IndDiv DECIMAL(19,6))");
  Exec(
      "INSERT INTO TmpIvaInd (KCodice, NumRiga, Aliquota, FlScorporo, Indetraibilita, ImportoNN, ControvaloreNN, IVA_Ind, "
      "IVA_IndDiv) VALUES (3, 1, 10, 0, 100, 333.33, 333.33, 0, 0), (3, 2, 10, 1, 100, 366.66, 366.66, 0, 0), "
      "(3, 3, 10, 0, 100, 333.33, 333.33, 0, 0), (3, 4, 0, 0, 100, 50, 50, 0, 0), (4, 1, 10, 0, 100, 10, 10, 0, 0)");
  TXClientDataSet cds;
  cds.SetDBConnection(company.get());
  cds.SetCommandText("SELECT * FROM TmpIvaInd WHERE KCodice = :KCodice ORDER BY NumRiga");
  cds.SetFilter("NumRiga = 1");
  cds.SetFiltered(true);

  long double ind = -1, indDiv = -1, rc = -1, rcDiv = -1;
  EXPECT_TRUE(cge->CalcolaIvaIndetraibileDocumento(tipodoc::kFatturaFornitore, 2, 3, 2, ind, indDiv, rc, rcDiv, &cds));
  EXPECT_EQ(std::pair(double(ind), double(indDiv)), std::pair(100.0, 100.0));
  EXPECT_EQ(std::pair(double(rc), double(rcDiv)), std::pair(100.0, 100.0));
  // Every row of the key, the filter off; 33.33 three times against 100.00
  // gives 33.34 on the last counted row; the row of rate 0 is left alone.
  EXPECT_FALSE(cds.Filtered());
  ASSERT_EQ(cds.RecordCount(), 4);
  const double expected[] = {33.33, 33.33, 33.34, 0};
  int i = 0;
  for (cds.First(); !cds.Eof(); cds.Next(), ++i) {
    EXPECT_NEAR(double(cds.FieldByName("IVA_Ind")->AsFloat()), expected[i], 1e-9) << i;
    EXPECT_NEAR(double(cds.FieldByName("IVA_IndDiv")->AsFloat()), expected[i], 1e-9) << i;
  }

  // Reverse charge counts only the codes that are settled.
  EXPECT_TRUE(
      cge->CalcolaIvaIndetraibileDocumento(tipodoc::kFatturaFornitore, 2, 7, 2, ind, indDiv, rc, rcDiv, nullptr));
  EXPECT_EQ(std::pair(double(ind), double(rc)), std::pair(3.0, 1.0));
  // A document without non-deductible codes; a type without totals table.
  EXPECT_FALSE(
      cge->CalcolaIvaIndetraibileDocumento(tipodoc::kFatturaFornitore, 2, 9, 0, ind, indDiv, rc, rcDiv, nullptr));
  EXPECT_EQ(double(ind), 0.0);
  EXPECT_FALSE(cge->CalcolaIvaIndetraibileDocumento(tipodoc::kOrdineCliente, 2, 3, 0, ind, indDiv, rc, rcDiv, nullptr));
}

TEST_P(DeferredVatTest, DeliveryNotesReadTheirOwnSummaryFirst) {
  Exec("UPDATE AliquoteIVA SET Indetraibilita = 40 WHERE IdIva = '22'");
  Exec(
      "INSERT INTO BolleForTot (KBolleForT, TipoRecord, Progressivo, Codice, Importo2, Controvalore2) VALUES "
      "(5, 'IVD', 1, '22', 50, 50), (5, 'IVA', 1, '22', 10, 10), (6, 'IVA', 1, '22', 10, 10)");
  long double ind = 0, indDiv = 0, rc = 0, rcDiv = 0;
  EXPECT_TRUE(cge->CalcolaIvaIndetraibileDocumento(tipodoc::kBollaFornitore, 2, 5, 0, ind, indDiv, rc, rcDiv, nullptr));
  EXPECT_EQ(double(ind), 20.0);
  EXPECT_EQ(double(rc), 0.0);
  // Without "IVD" rows the VAT summary counts.
  EXPECT_TRUE(cge->CalcolaIvaIndetraibileDocumento(tipodoc::kBollaFornitore, 2, 6, 0, ind, indDiv, rc, rcDiv, nullptr));
  EXPECT_EQ(double(ind), 4.0);
}

TAVO_INSTANTIATE_BACKENDS(DeferredVatTest);

}  // namespace
