// Cash-basis accounting: what was collected on a customer item or paid on a
// supplier item by a date, the contribution of a fee note, and the fee-note
// routines (line texts, pension fund and VAT settings, service types).
#include "AccountingFixture.h"
#include "erp/accounting/BBcsFunzioni.h"
#include "erp/accounting/DMI_BBcs.h"
#include "erp/accounting/DMI_BPCF.h"
#include "erp/base/CodiciDocumento.h"
#include "erp/base/SqlRowReader.h"

namespace {

using accountingtest::Day;
using sqlrows::MidnightOf;

// Checks cash-basis accounting by writing instalment rows straight into Scadenze and comparing
// what the BBcs module computes from them up to a limit date. Scadenza turns a Riga into one table
// row, and Incassato asks for the collections of a customer item; the supplier test calls the
// module directly. Rows pile up within a test, so an expected total depends on the inserts and
// updates before it. The last two tests leave the instalments: one reaches a fee note's
// contribution through its movement, the other checks functions for texts, rates and flags that
// read Config settings and tables.
class CashBasisTest : public accountingtest::AccountingTest {
 protected:
  // Without a company database the set-up stops here and bcs stays empty, which TearDown accepts
  // because resetting an empty unique_ptr does nothing.
  void SetUp() override {
    AccountingTest::SetUp();
    if (!company) return;
    bcs.reset(CreaDMIBBcs(nullptr));
    bcs->SetDatabase(company.get());
  }
  // The module works on the company connection, so it is destroyed before the base class tears
  // down its own part.
  void TearDown() override {
    bcs.reset();
    AccountingTest::TearDown();
  }
  // The defaults describe a plain customer row of item 2026/80, document 21 of 1 March 2026, with
  // a movement row and no bill. Tests change a few fields and reuse the same variable, so a value
  // set for one row carries over to the next until it is changed or r = {} restores the defaults.
  struct Riga {
    int tipo = 1, protocollo = 80, rata = 1;
    const char* movimento = "RD";
    const char* numero = "21";
    QDate documento{2026, 3, 1};
    QDate data{2026, 3, 1};
    // A negative dareDiv or avereDiv means "same as the plain amount": Scadenza then writes dare
    // or avere in its place. A real zero in the second amount must therefore be given as 0, not
    // left at -1.
    double dare = 0, avere = 0, dareDiv = -1, avereDiv = -1;
    int kMovCon = 1, effetto = 0, esito = 0;
    QDate dataEsito;
    int libero = 0, ep = 0, vista = 0;
  };
  // Type 2 goes to supplier F0001 under FO, any other type to customer C0001 under CL. Invalid
  // dates are written as NULL, and a non-zero ep also sets EsercizioEP to 2026, so the pair is
  // either complete or zero. The key is raised before use, so the first row gets 5001; it is
  // returned for tests that later change or delete that row.
  int Scadenza(const Riga& r) {
    const int k = ++chiave;
    const char* conto = r.tipo == 2 ? "F0001" : "C0001";
    company->ExecSQL(
        "INSERT INTO Scadenze (KScadenze, TipoScadenza, Esercizio, Protocollo, NumRata, IdContoTp, IdConto, "
        "IdTipoMovimento, NumDocumento, DataDocumento, DataMovimento, Dare, Avere, DareDiv, AvereDiv, KMovCon, FlEffetto, "
        "EsitoEffetto, DataEsito, FlLibero01, EsercizioEP, ProtocolloEP, FlScadVista, Esposizione, EsposizioneDiv) VALUES (:K, "
        ":T, 2026, :P, :R, :Tp, :C, :M, :N, :D, :Dm, :Da, :Av, :DaD, :AvD, :Mc, :E, :Es, :De, :L, :EE, :PE, :V, 0, 0)",
        {{"K", k},
         {"T", r.tipo},
         {"P", r.protocollo},
         {"R", r.rata},
         {"Tp", r.tipo == 2 ? "FO" : "CL"},
         {"C", conto},
         {"M", r.movimento},
         {"N", r.numero},
         {"D", r.documento.isValid() ? QVariant(QDateTime(r.documento, QTime(0, 0))) : QVariant()},
         {"Dm", QDateTime(r.data, QTime(0, 0))},
         {"Da", r.dare},
         {"Av", r.avere},
         {"DaD", r.dareDiv < 0 ? r.dare : r.dareDiv},
         {"AvD", r.avereDiv < 0 ? r.avere : r.avereDiv},
         {"Mc", r.kMovCon},
         {"E", r.effetto},
         {"Es", r.esito},
         {"De", r.dataEsito.isValid() ? QVariant(QDateTime(r.dataEsito, QTime(0, 0))) : QVariant()},
         {"L", r.libero},
         {"EE", r.ep ? 2026 : 0},
         {"PE", r.ep},
         {"V", r.vista}});
    return k;
  }
  // The item number, the document number and the document date all take part in the call, so a
  // test that uses another item must pass its own number too, as the reissue test does with 90 and
  // "11".
  long double Incassato(DayNumber limite, int tipoDoc = 1, int protocollo = 80, const char* numero = "21",
                        QDate documento = QDate(2026, 3, 1)) {
    return bcs->CalcolaIncassatoClienti(2026, protocollo, tipoDoc, limite, dayNumberFromDate(documento), numero);
  }

  std::unique_ptr<TDMIBBcs> bcs;
  int chiave = 5000;
};

TEST_P(CashBasisTest, CollectionsUseUpTheCollectionExpensesOfTheirInstalment) {
  EXPECT_EQ(bcs->objectName(), "DMIBBcs");
  EXPECT_EQ(DMIBBcs, bcs.get());
  Riga r;
  r.dare = 200;
  Scadenza(r);
  // 30 of collection expenses, then collections of 100 and 50.
  r = {};
  r.movimento = "SI";
  r.dare = 30;
  r.data = QDate(2026, 3, 15);
  Scadenza(r);
  r = {};
  r.movimento = "AC";
  r.avere = 100;
  r.data = QDate(2026, 4, 1);
  Scadenza(r);
  r.avere = 50;
  r.data = QDate(2026, 4, 10);
  Scadenza(r);
  // Not collections: no accounting movement; the split-payment VAT; another document.
  r.avere = 7;
  // These three rows keep the date 10 April, inside the limit asked for below. Each differs from a
  // valid collection in one respect, and the earlier flag is put back before the next insert, so a
  // wrong total points to one rule. A leak would show as 7 too much.
  r.kMovCon = 0;
  Scadenza(r);
  r.kMovCon = 1;
  r.vista = 1;
  Scadenza(r);
  r.vista = 0;
  r.numero = "22";
  Scadenza(r);
  // Up to 30 April the collections are 100 + 50 = 150, less the 30 of expenses: 120. Up to 5 April
  // the second collection is not there yet: 100 - 30 = 70.
  EXPECT_EQ(double(Incassato(Day(2026, 4, 30))), 120.0);
  EXPECT_EQ(double(Incassato(Day(2026, 4, 5))), 70.0);
  // Expenses booked after the limit do not count yet.
  EXPECT_EQ(double(Incassato(Day(2026, 3, 10))), 0.0);
  Exec("UPDATE Scadenze SET DataMovimento = '2026-05-01 00:00:00.000' WHERE IdTipoMovimento = 'SI'");
  EXPECT_EQ(double(Incassato(Day(2026, 4, 30))), 150.0);
  // A credit-note type takes its sign.
  Exec(
      "INSERT INTO TipiDocumento (FlTipoDocumento, DsTipoDocumento, FlFattura, FlNotaCredito, FlNotaDebito, FlSegno, "
      "FlDifferita, FlSplitPay, FlStorno, FlTrasformaIva, FlContabile) VALUES (3, 'Nota di credito', 0, 1, 0, -1, 0, 0, "
      "0, 0, 1)");
  // Type 3 did not exist until the insert above. Its FlSegno of -1 turns the same 150 into -150,
  // so the sign comes from the document type and not from the rows.
  EXPECT_EQ(double(Incassato(Day(2026, 4, 30), 3)), -150.0);
  // An advance placed on the instalment counts; a refused bill does not.
  r = {};
  // The advance bears its own number, A1, yet counts for document 21, while the earlier collection
  // numbered 22 did not; libero = 1 marks it as placed. The bill has esito = 2 and adds nothing
  // although its outcome date is within the limit, so the total is 150 + 5 = 155.
  r.movimento = "AN";
  r.avere = 5;
  r.libero = 1;
  r.numero = "A1";
  Scadenza(r);
  r = {};
  r.movimento = "RB";
  r.effetto = 1;
  r.esito = 2;
  r.avere = 40;
  r.dataEsito = QDate(2026, 4, 2);
  Scadenza(r);
  EXPECT_EQ(double(Incassato(Day(2026, 4, 30))), 155.0);
}

TEST_P(CashBasisTest, AReissuedBillCountsThroughItsReissueAndNeverMore) {
  Riga r;
  r.protocollo = 90;
  r.numero = "11";
  r.dare = 100;
  Scadenza(r);
  // The bill 901 that covered the instalment was itself a reissue: its own
  // collection on the item is not counted, the reissue row counts what the
  // bill collected.
  r.movimento = "RS";
  // The reissue row keeps protocollo 90 and points at bill 901 through ep. The bill row added next
  // inherits avere = 100 and ep = 901 from the same variable, which is what makes it a reissued
  // bill.
  r.dare = 0;
  r.avere = 100;
  r.ep = 901;
  r.numero = "";
  Scadenza(r);
  r.movimento = "RB";
  r.effetto = 1;
  r.esito = 1;
  r.dataEsito = QDate(2026, 5, 10);
  r.numero = "11";
  const int sulBill = Scadenza(r);
  Riga bill;
  // The bill lives in an item of its own, 1901, and is tied to the reissue row by ep = 901, not by
  // its protocol. It collected 80 against the 100 of the reissue row, so the two amounts can be
  // told apart in the totals.
  bill.protocollo = 1901;
  bill.numero = "E1";
  bill.dare = 80;
  Scadenza(bill);
  bill.movimento = "RB";
  bill.dare = 0;
  bill.avere = 80;
  bill.effetto = 1;
  bill.esito = 1;
  bill.ep = 901;
  bill.dataEsito = QDate(2026, 5, 10);
  Scadenza(bill);
  Exec("UPDATE Scadenze SET DataScadenza = '2026-05-05 00:00:00.000' WHERE FlEffetto = 1");

  // Without the reissue lists nothing is known of what the bill collected.
  EXPECT_EQ(double(Incassato(Day(2026, 6, 30), 1, 90, "11")), 0.0);
  // Clearing the two EP columns turns the bill on item 90 into an ordinary one, so its 100 counts.
  // The reissue row still adds nothing, because the lists have not been loaded.
  Exec(QString("UPDATE Scadenze SET EsercizioEP = 0, ProtocolloEP = 0 WHERE KScadenze = %1").arg(sulBill));
  EXPECT_EQ(double(Incassato(Day(2026, 6, 30), 1, 90, "11")), 100.0) << "a bill not reissued counts";
  Exec(QString("DELETE FROM Scadenze WHERE KScadenze = %1").arg(sulBill));
  // The lists must be loaded before the calculation that relies on them. With the item's own bill
  // row deleted, the 80 can come from the reissue row alone, through the collection found on bill
  // 901.
  bcs->InitCalcoloIncassatoRS("", "", Day(2026, 6, 30));
  EXPECT_EQ(double(Incassato(Day(2026, 6, 30), 1, 90, "11")), 80.0);
  // Never more than the reissue row's own amount.
  Exec("UPDATE Scadenze SET Avere = 60, AvereDiv = 60 WHERE IdTipoMovimento = 'RS'");
  // The bill still collected 80, but the row now holds 60 and the smaller amount wins. The lists
  // are not loaded again after the update, so the cap has to follow the table's present value.
  EXPECT_EQ(double(Incassato(Day(2026, 6, 30), 1, 90, "11")), 60.0);
  // A credit-note type ignores the reissues.
  Exec(
      "INSERT INTO TipiDocumento (FlTipoDocumento, DsTipoDocumento, FlFattura, FlNotaCredito, FlNotaDebito, FlSegno, "
      "FlDifferita, FlSplitPay, FlStorno, FlTrasformaIva, FlContabile) VALUES (3, 'Nota di credito', 0, 1, 0, -1, 0, 0, "
      "0, 0, 1)");
  EXPECT_EQ(double(Incassato(Day(2026, 6, 30), 3, 90, "11")), 0.0);
}

TEST_P(CashBasisTest, PaidOnASupplierItemByItsCollectionDate) {
  Riga r;
  r.tipo = 2;
  r.protocollo = 70;
  r.numero = "F9";
  r.documento = QDate(2026, 2, 1);
  r.avere = 500;
  Scadenza(r);
  r.avere = 0;
  r.movimento = "AC";
  r.dare = 300;
  // The second amount differs from the first on purpose (240 for 300, later 80 for 100), so the
  // calls with true and false as first argument give different totals.
  r.dareDiv = 240;
  r.data = QDate(2026, 3, 1);
  Scadenza(r);
  r.dare = 100;
  r.dareDiv = 80;
  r.data = QDate(2026, 5, 1);
  // Without its own number and date: the item's.
  r.numero = "";
  r.documento = QDate();
  Scadenza(r);
  r.numero = "F9";
  r.documento = QDate(2026, 2, 1);
  r.dareDiv = -1;
  // The split-payment VAT and another document never count.
  r.dare = 50;
  r.vista = 1;
  Scadenza(r);
  r.vista = 0;
  r.numero = "F8";
  Scadenza(r);
  // An advance placed by an allocation counts, a credit note placed does not.
  r.numero = "F9";
  r.movimento = "AN";
  r.dare = 20;
  r.libero = 1;
  r.data = QDate(2026, 2, 15);
  Scadenza(r);
  r.movimento = "NC";
  r.dare = 9;
  Scadenza(r);
  const DayNumber documento = Day(2026, 2, 1);
  // Up to 1 April: the 300 of 1 March plus the advance of 20 make 320. The calls up to 1 June add
  // the 100 that has no number or date of its own, giving 420. The credit note of 9 carries the
  // same libero flag as the advance and is still left out.
  EXPECT_EQ(double(bcs->CalcolaIncassatoFornitori(false, 2026, 70, tipodoc::kFatturaFornitore, Day(2026, 4, 1),
                                                  documento, "F9")),
            320.0);
  EXPECT_EQ(double(bcs->CalcolaIncassatoFornitori(false, 2026, 70, tipodoc::kFatturaFornitore, Day(2026, 6, 1),
                                                  documento, "F9")),
            420.0);
  // With true the second amounts are added: 240 + 80 + 20 = 340. The advance was written with
  // dareDiv at -1, so it counts 20 in both.
  EXPECT_EQ(double(bcs->CalcolaIncassatoFornitori(true, 2026, 70, tipodoc::kFatturaFornitore, Day(2026, 6, 1),
                                                  documento, "F9")),
            340.0);
  EXPECT_EQ(double(bcs->CalcolaIncassatoFornitori(false, 2026, 71, tipodoc::kFatturaFornitore, Day(2026, 6, 1),
                                                  documento, "F9")),
            0.0);
  // A bill pays on its positive outcome.
  r = {};
  r.tipo = 2;
  r.protocollo = 70;
  r.numero = "F9";
  r.documento = QDate(2026, 2, 1);
  r.movimento = "RB";
  r.effetto = 1;
  r.esito = 1;
  r.dare = 30;
  // The bill's movement date is the default 1 March, well before both limits. That it is missing
  // on 19 May and present on 1 June (420 + 30 = 450) shows that the outcome date decides for
  // bills.
  r.dataEsito = QDate(2026, 5, 20);
  Scadenza(r);
  EXPECT_EQ(double(bcs->CalcolaIncassatoFornitori(false, 2026, 70, tipodoc::kFatturaFornitore, Day(2026, 5, 19),
                                                  documento, "F9")),
            420.0);
  EXPECT_EQ(double(bcs->CalcolaIncassatoFornitori(false, 2026, 70, tipodoc::kFatturaFornitore, Day(2026, 6, 1),
                                                  documento, "F9")),
            450.0);
}

TEST_P(CashBasisTest, TheContributionOfTheFeeNoteAMovementPosted) {
  Exec(
      "INSERT INTO FattureCliTeste (KFattCliT, FlTipoDoc, ValoreContributo, KMovConDoc) VALUES (50, 2, 40, 700), "
      "(51, 1, 99, 701)");
  // Three heads, 70 to 72, have one row each. Row 702 belongs to a type 2 document like row 700
  // but has FlRigoMod = 0, so that flag alone must bring its contribution of 7 down to zero.
  Exec(
      "INSERT INTO MovContabili (KMovCon, KMovConT, FlOrigine, FlRigoMod) VALUES (700, 70, 1, 1), (701, 71, 1, 1), "
      "(702, 72, 1, 0)");
  Exec("INSERT INTO FattureCliTeste (KFattCliT, FlTipoDoc, ValoreContributo, KMovConDoc) VALUES (52, 2, 7, 702)");
  // The movement can be given by its head or by its row, with 0 for the one not used. Two zeros
  // name no movement and give 0.
  EXPECT_EQ(double(bcs->GetValoreContributoParcella(70, 0)), 40.0);
  EXPECT_EQ(double(bcs->GetValoreContributoParcella(0, 700)), 40.0);
  EXPECT_EQ(double(bcs->GetValoreContributoParcella(71, 0)), 0.0) << "not a fee note";
  EXPECT_EQ(double(bcs->GetValoreContributoParcella(0, 702)), 0.0) << "a row not of the document";
  EXPECT_EQ(double(bcs->GetValoreContributoParcella(0, 0)), 0.0);
}

TEST_P(CashBasisTest, FeeNoteRoutines) {
  // Line texts, without language labels.
  EXPECT_EQ(DescrizioneIva("C0001", 22), "Iva 22%");
  EXPECT_EQ(DescrizioneIva("C0001", 0), "");
  // A taxable amount that rounds to 0,00 gives no text at all. The third argument is the rate and
  // the second the number of decimals of the amount: 2 prints 1.040,00, while 0 prints 800.
  EXPECT_EQ(DescrizioneRitenutaAcconto("C0001", 2, 20, 0.004L), "");
  EXPECT_EQ(DescrizioneRitenutaAcconto("C0001", 2, 20, 1040), "Ritenuta d'acconto del 20% su 1.040,00");
  EXPECT_EQ(DescrizioneRitenutaAcconto("C0001", 0, 12.5L, 800), "Ritenuta d'acconto del 12,5% su 800");
  EXPECT_EQ(LinguaConto("C9999"), -1);

  // The customer's pension-fund rate: the latest in use not after the date, else SPAR 01's.
  Config("SPAR", "01", "FlCassaPrevidenza=1\r\nAliquotaCassaPrevidenza=4\r\nFlCPSoggettaIVA=1\r\nIdIva=22");
  company->ExecSQL(
      "INSERT INTO PAAliquoteCPCli (IdConto, DataValidita, Aliquota, FlUtilizzo) VALUES ('C0001', :A, 3, 0), "
      "('C0001', :B, 9, 1), ('C0001', :C, 5, 0)",
      {{"A", MidnightOf(Day(2025, 1, 1))}, {"B", MidnightOf(Day(2026, 3, 1))}, {"C", MidnightOf(Day(2026, 6, 1))}});
  // On 1 May 2026 the latest row by date is the 9 of March, but its FlUtilizzo is 1, so the 3 of
  // 2025 applies. On 1 June the 5 applies from its very first day. A date before all rows, or a
  // customer without rows, falls back to the 4 in the settings.
  EXPECT_EQ(double(PercCassaPrevidenzaCliente("C0001", Day(2026, 5, 1))), 3.0);
  EXPECT_EQ(double(PercCassaPrevidenzaCliente("C0001", Day(2026, 6, 1))), 5.0);
  EXPECT_EQ(double(PercCassaPrevidenzaCliente("C0001", Day(2024, 6, 1))), 4.0);
  EXPECT_EQ(double(PercCassaPrevidenzaCliente("C0002", Day(2026, 6, 1))), 4.0);
  EXPECT_EQ(DescrizioneCassaPrevidenza("C0001", Day(2026, 5, 1)), "Cassa previdenza 3%");

  // The contribution's VAT: an explicit code, else SPAR 01's; not subject: rate 0.
  long double aliquota = -1;
  QString codice;
  EXPECT_TRUE(IvaCassaPrevidenza(aliquota, codice, "10", 0));
  EXPECT_EQ(std::pair(codice, double(aliquota)), std::pair(QString("10"), 10.0));
  EXPECT_TRUE(IvaCassaPrevidenza(aliquota, codice, "", 0));
  EXPECT_EQ(std::pair(codice, double(aliquota)), std::pair(QString("22"), 22.0));
  Config("SPAR", "01", "FlCassaPrevidenza=1\r\nFlCPSoggettaIVA=0\r\nIdIva=22\r\nFlCPSoggettaRA=1");
  // The rate still holds 22 from the call before, so reading 0 afterwards proves that the function
  // writes it even when it returns false.
  EXPECT_FALSE(IvaCassaPrevidenza(aliquota, codice, "", 0));
  EXPECT_EQ(double(aliquota), 0.0);
  EXPECT_TRUE(CassaPrevidenzaSoggettaRA());
  // For an unknown code the first function answers -1, which a caller can tell from a genuine zero
  // rate; the second answers 0.
  EXPECT_EQ(double(LeggiAliquotaIvaCodice("ZZ")), -1.0);
  EXPECT_EQ(double(LeggiAliquotaIva("ZZ")), 0.0);

  // Service types of products.
  EXPECT_EQ(ClasseTipoPrestazione("DAD-M6"), -1);
  EXPECT_FALSE(ProdottoSoggettoRA("DAD-M6"));
  Exec(
      "INSERT INTO PATipiPrestazioni (IdTipoPrestazione, DsTipoPrestazione, FlClasse, FlSoggettoRA, FlSoggettoCP) "
      "VALUES ('ANT', 'Anticipazioni', 2, 0, 0)");
  Exec("UPDATE Articoli SET IdTipoPrestazione = 'ONO' WHERE IdProdotto = 'DAD-M6'");
  Exec("UPDATE Articoli SET IdTipoPrestazione = 'ANT' WHERE IdProdotto = 'TRP-18V'");
  EXPECT_EQ(ClasseTipoPrestazione("DAD-M6"), 0);
  EXPECT_TRUE(ProdottoSoggettoRA("DAD-M6"));
  EXPECT_TRUE(ProdottoSoggettoCP("DAD-M6"));
  EXPECT_EQ(ClasseTipoPrestazione("TRP-18V"), 2);
  EXPECT_FALSE(ProdottoSoggettoCP("TRP-18V"));

  // Cash-basis tests.
  EXPECT_FALSE(ContabilitaSemplificataCassa());
  Exec(
      "INSERT INTO CausaliContab (IdCausale, DsCausale, FlFatturaCEE, FlPartite, FlMovPartite, Segno, FormatoDsRigo, "
      "FlTipoRegistro, FlMovTransitorio) VALUES ('TRP', 'Transitorio', 0, 1, 1, 'D', '', 0, 1)");
  // The causal is flagged as transitory from the start, yet the answer follows the accounting
  // type. With FlTipoCont=1 it is true for 1 as second argument and false for 2 or an unknown
  // causal. Under the simplified cash regime, true as third argument switches it off.
  EXPECT_FALSE(CausaleTransitoriaPartite("TRP", 1, false)) << "ordinary accounting";
  Config("BCSP", "01", "FlTipoCont=1");
  EXPECT_TRUE(CausaleTransitoriaPartite("TRP", 1, false));
  EXPECT_FALSE(CausaleTransitoriaPartite("TRP", 2, false));
  EXPECT_FALSE(CausaleTransitoriaPartite("ZZZ", 1, false));
  Config("BCSP", "01", "FlTipoCont=2\r\nFlSemplificataCassa=1");
  EXPECT_TRUE(ContabilitaSemplificataCassa());
  EXPECT_TRUE(CausaleTransitoriaPartite("TRP", 1, false));
  EXPECT_FALSE(CausaleTransitoriaPartite("TRP", 1, true));
}

TAVO_INSTANTIATE_BACKENDS(CashBasisTest);

}  // namespace
