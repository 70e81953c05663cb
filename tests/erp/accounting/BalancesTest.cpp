// Account balances and customer/supplier progressives: old and new values,
// reversal and addition.
#include "AccountingFixture.h"

namespace {

// Checks how account balances and customer progressives react to adding, modifying and reversing
// amounts. The update calls take an old and a new side plus an operation code: 0 adds the new
// side, 1 replaces old with new, 2 takes the old side out. Saldo and Progr read the stored result
// for customer C0001, and Riga builds the VAT rows used for the progressives. Steps within a test
// build on the amounts left by the previous ones, so their order matters.
class BalancesTest : public accountingtest::AccountingTest {
 protected:
  // Type 3 has FlSegno -1 and type 5 has FlStorno 1, which lets the progressives test tell the
  // effect of the sign from that of the reversal flag.
  void BeforeInit() override {
    // A credit note and a reversal type for the progressives.
    Exec(
        "INSERT INTO TipiDocumento (FlTipoDocumento, DsTipoDocumento, FlFattura, FlNotaCredito, FlNotaDebito, FlSegno, "
        "FlDifferita, FlSplitPay, FlStorno, FlTrasformaIva, FlContabile) VALUES (3, 'Nota di credito', 1, 1, 0, -1, 0, 0, "
        "0, 0, 1), (5, 'Storno', 1, 0, 0, 1, 0, 0, 1, 0, 1)");
  }
  long double Saldo(const char* column, int esercizio) {
    return Amount(QString("SELECT %1 FROM ContiSaldi WHERE IdContoTp = 'CL' AND IdConto = 'C0001' AND Esercizio = %2")
                      .arg(column)
                      .arg(esercizio));
  }
  long double Progr(const char* column) {
    return Amount(
        QString("SELECT %1 FROM ProgrCliFor WHERE IdContoTp = 'CL' AND IdConto = 'C0001' AND Anno = 2026").arg(column));
  }
  // InitValori comes first so that fields not set below have a defined value. Type, rate and
  // amounts vary, while year and account stay fixed to match the row that Progr reads.
  TDatiIva Riga(int tipoDoc, const QString& iva, long double imponibile, long double imposta) {
    TDatiIva d;
    d.InitValori(false);
    d.Anno = 2026;
    d.TipoRegistro = 1;
    d.NumRegistro = 1;
    d.IdContoTp = "CL";
    d.IdConto = "C0001";
    d.FlTipoDocumento = tipoDoc;
    d.IdIva = iva;
    d.Imponibile = imponibile;
    d.Imposta = imposta;
    return d;
  }
};

TEST_P(BalancesTest, ModifyOnOneRowAndMovingBetweenYears) {
  EXPECT_TRUE(cge->AggiornaSaldiConti(nullptr, "CL", "C0001", "", "", 2026, 0, 100.5L, 20, 0, 0, 0));
  // The balance is debit minus credit: 100.5 - 20.
  EXPECT_EQ(Saldo("SaldoCorrente", 2026), 80.5L);
  // Same account and year: new in, old out, on the one row.
  EXPECT_TRUE(cge->AggiornaSaldiConti(nullptr, "CL", "C0001", "CL", "C0001", 2026, 2026, 130, 20, 100.5L, 20, 1));
  // 100.5 + 130 - 100.5 leaves 130, and the credit goes 20 + 20 - 20, so the balance is 110.
  EXPECT_EQ(Saldo("DareCorrente", 2026), 130);
  EXPECT_EQ(Saldo("AvereCorrente", 2026), 20);
  EXPECT_EQ(Saldo("SaldoCorrente", 2026), 110);
  // Another year: the amounts move to it.
  EXPECT_TRUE(cge->AggiornaSaldiConti(nullptr, "CL", "C0001", "CL", "C0001", 2025, 2026, 130, 20, 130, 20, 1));
  // The 2026 row gives back exactly what it held and the same amounts appear in 2025.
  EXPECT_EQ(Saldo("SaldoCorrente", 2026), 0);
  EXPECT_EQ(Saldo("DareCorrente", 2025), 130);
  EXPECT_EQ(Saldo("SaldoCorrente", 2025), 110);
  EXPECT_TRUE(Shown().isEmpty());

  // The balance read adds the previous year, except for FlTipoConto 3 and 4.
  Exec("UPDATE ContiSaldi SET DareCorrente = 5, SaldoCorrente = 5 WHERE IdConto = 'C0001' AND Esercizio = 2026");
  // 110 carried from 2025 plus the 5 just set on 2026.
  EXPECT_EQ(cge->LeggiSaldoConto(nullptr, nullptr, nullptr, "CL", "C0001", 2026), 115);
  // For these two account types the earlier year is left out, so only the 5 of 2026 remains.
  for (int tipo : {3, 4}) {
    company->ExecSQL("UPDATE PianoConti SET FlTipoConto = :T WHERE IdContoTp = 'CL' AND IdConto = 'C0001'",
                     {{"T", tipo}});
    EXPECT_EQ(cge->LeggiSaldoConto(nullptr, nullptr, nullptr, "CL", "C0001", 2026), 5);
  }
  // An account without balances reads as 0 rather than as an error.
  EXPECT_EQ(cge->LeggiSaldoConto(nullptr, nullptr, nullptr, "CL", "NOCONTO", 2026), 0);
}

TEST_P(BalancesTest, ReversalWithoutABalanceRowChangesNothing) {
  EXPECT_TRUE(cge->AggiornaSaldiConti(nullptr, "CL", "C0002", "", "", 2026, 0, 10, 0, 0, 0, 0));
  // C0001 has no row to take the 10 from; the call fails and must not create one with a negative
  // balance.
  EXPECT_FALSE(cge->AggiornaSaldiConti(nullptr, "", "", "CL", "C0001", 0, 2026, 0, 0, 10, 0, 2));
  EXPECT_EQ(Shown(), QStringList{"Errore in storno saldi conti. Conto <C0001> Esercizio <2026>"});
  // A modify whose old side is missing adds nothing on the new side either.
  EXPECT_FALSE(cge->AggiornaSaldiConti(nullptr, "CL", "C0002", "CL", "C0001", 2026, 2026, 50, 0, 10, 0, 1));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ContiSaldi"), 1);
  EXPECT_EQ(Amount("SELECT DareCorrente FROM ContiSaldi WHERE IdConto = 'C0002'"), 10);
}

TEST_P(BalancesTest, ProgressivesBySignReversalAndAnnexKind) {
  // Annex kind 1 sends the amounts to Imponibile and Iva.
  Exec("UPDATE AliquoteIVA SET AllegatoCli = 1");
  const QString iva = company->ScalarValue("SELECT MIN(IdIva) FROM AliquoteIVA").toString();
  // An empty row stands for the side that an insertion or a deletion does not have.
  const TDatiIva vuota;
  EXPECT_TRUE(cge->AggiornaProgrCliFor(nullptr, nullptr, vuota, Riga(1, iva, 1000, 220), 0, true));
  EXPECT_TRUE(cge->AggiornaProgrCliFor(nullptr, nullptr, vuota, Riga(3, iva, 100, 22), 0, true));
  // The credit note lowers the amounts, 1000 - 100 and 220 - 22, but still counts as a document,
  // so the number rises to 2.
  EXPECT_EQ(Progr("Imponibile"), 900);
  EXPECT_EQ(Progr("Iva"), 198);
  EXPECT_EQ(Progr("NumDocumenti"), 2);
  EXPECT_TRUE(cge->AggiornaProgrCliFor(nullptr, nullptr, vuota, Riga(5, iva, 50, 11), 0, true));
  // The reversal type works the other way round: the count drops from 2 to 1 while the taxable
  // amount grows by 50.
  EXPECT_EQ(Progr("NumDocumenti"), 1);
  EXPECT_EQ(Progr("Imponibile"), 950);
  // Annex kind 0: the document counts, no amount.
  Exec("UPDATE AliquoteIVA SET AllegatoCli = 0");
  EXPECT_TRUE(cge->AggiornaProgrCliFor(nullptr, nullptr, vuota, Riga(1, iva, 70, 15.4L), 0, true));
  // The count rises from 1 to 2 although neither the 70 nor its tax is stored in any of the amount
  // columns checked.
  EXPECT_EQ(Progr("NumDocumenti"), 2);
  EXPECT_EQ(Progr("Imponibile"), 950);
  EXPECT_EQ(Progr("NonImponibile") + Progr("Esenti"), 0);
  // Annex kinds 2 and 3, and a modify on the same row.
  Exec("UPDATE AliquoteIVA SET AllegatoCli = 2");
  EXPECT_TRUE(cge->AggiornaProgrCliFor(nullptr, nullptr, Riga(1, iva, 10, 0), Riga(1, iva, 40, 0), 1, false));
  // Nothing was in this column before, so replacing 10 with 40 leaves the difference of 30. The
  // number of documents does not move.
  EXPECT_EQ(Progr("NonImponibile"), 30);
  EXPECT_EQ(Progr("NumDocumenti"), 2);
  EXPECT_TRUE(Shown().isEmpty());
  // Deleting from an account without progressives.
  TDatiIva altra = Riga(1, iva, 10, 0);
  altra.IdConto = "C0009";
  // C0009 has no progressives, so the deletion is refused with a message naming the account and
  // year.
  EXPECT_FALSE(cge->AggiornaProgrCliFor(nullptr, nullptr, altra, vuota, 2, true));
  EXPECT_EQ(Shown(), QStringList{"Errore in storno saldi cli/for. Conto <C0009> Anno <2026>"});
}

// Registers the suite for the backends; TEST_P bodies do not run without an instantiation.
TAVO_INSTANTIATE_BACKENDS(BalancesTest);

}  // namespace
