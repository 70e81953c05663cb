// Manual bills paired with the instalments of new invoices: reissue rows,
// residuals, regrouping into one item, the question per customer and the
// caller's transaction.
#include "AccountingFixture.h"
#include "erp/accounting/DMI_BPCF.h"
#include "framework/data/XClientTable.h"
#include "framework/shell/KMessages.h"
#include "support/TestConnections.h"

namespace {

using accountingtest::At;

// Fixture for year 2031 with two customers, each holding open invoice instalments and one manual
// bill that is not yet paired with them. The pairing runs through the module in pcf, and the tests
// read its outcome back from the Scadenze table.
class ManualBillsTest : public accountingtest::AccountingTest {
 protected:
  void BeforeInit() override {
    // Every instalment written by SetUp belongs to 2031, so that year gets a ProtContabili row of
    // its own.
    Exec(
        "INSERT INTO ProtContabili (Esercizio, DataStGiornale, DataInizio, DataFine, NumeroMesi, EsercizioPrec, "
        "EsercizioSucc, FlChiusura, FlApertura, ProtStGiornale, Progressivo) VALUES (2031, NULL, '2031-01-01 00:00:00.000', "
        "'2031-12-31 00:00:00.000', 12, 2030, 2032, 0, 0, 0, 20)");
    // A reissue lowers the instalment like a collection.
    Exec(
        "INSERT INTO CfgMovScadenze (IdTipoPagamento, TipoPartita, FlEffetto, FlDare, FlAvere, FlEsposizione) VALUES "
        "('RS', 1, 0, 0, 1, 0)");
  }
  void SetUp() override {
    AccountingTest::SetUp();
    // The base SetUp can come back without a company connection; pcf then stays null and no rows
    // are written.
    if (!company) return;
    pcf.reset(CreaDMIBPCF(nullptr));
    pcf->SetDatabase(company.get());
    // Invoice 2031/1 of C0001: keys 9 (60.00, due first) and 10 (70.00);
    // key 11 (invoice 2031/2) is not listed. Invoice 2031/5 of C0002: key 12.
    Riga(9, "C0001", 1, 1, "RB", At(2031, 3, 31), 60, 0, 0, 0, 0);
    Riga(10, "C0001", 1, 2, "RB", At(2031, 4, 30), 70, 0, 0, 0, 0);
    Riga(11, "C0001", 2, 1, "RB", At(2031, 3, 15), 50, 0, 0, 0, 0);
    Riga(12, "C0002", 5, 1, "RB", At(2031, 3, 31), 50, 0, 0, 0, 0);
    // Manual bills 2031/3 (C0001, 100.00) and 2031/4 (C0002, 50.00): the
    // bill's instalment and its bill row (posted as movement 77 / 78).
    Riga(20, "C0001", 3, 1, "RB", At(2031, 5, 31), 100, 0, 2031, 3, 0, 2);
    Riga(21, "C0001", 3, 1, "RB", At(2031, 5, 31), 0, 100, 2031, 3, 1, 2, 77);
    Riga(22, "C0002", 4, 1, "RB", At(2031, 5, 31), 50, 0, 2031, 4, 0, 2);
    Riga(23, "C0002", 4, 1, "RB", At(2031, 5, 31), 0, 50, 2031, 4, 1, 2, 78);
  }
  void TearDown() override {
    // pcf holds a plain pointer to the company connection, so it is released before the base
    // TearDown runs.
    pcf.reset();
    AccountingTest::TearDown();
  }
  // Inserts one Scadenze row. The rate is 1, so the same amount goes into the local and the
  // currency column of a side. A non-zero flEffetto marks the bill row and also gives it the
  // description that the reissue rows are later expected to carry.
  void Riga(int k, const char* cliente, int protocollo, int rata, const char* tipo, const QDateTime& scadenza,
            double dare, double avere, int eseEP, int protEP, int flEffetto, int flOrigine = 0, int kMovCon = 0) {
    QVariantMap v{{"KScadenze", k},
                  {"TipoScadenza", 1},
                  {"Esercizio", 2031},
                  {"Protocollo", protocollo},
                  {"NumRata", rata},
                  {"IdContoTp", "CL"},
                  {"IdConto", cliente},
                  {"IdTipoMovimento", tipo},
                  {"DataScadenza", scadenza},
                  {"IdDivisa", "EUR"},
                  {"Cambio", 1},
                  {"DataMovimento", At(2031, 1, 15)},
                  {"DataDocumento", At(2031, 1, 15)},
                  {"NumDocumento", QString::number(protocollo)},
                  {"Dare", dare},
                  {"DareDiv", dare},
                  {"Avere", avere},
                  {"AvereDiv", avere},
                  {"EsercizioEP", eseEP},
                  {"ProtocolloEP", protEP},
                  {"FlEffetto", flEffetto},
                  {"FlOrigine", flOrigine},
                  {"KMovCon", kMovCon},
                  {"Descrizione1", flEffetto ? "EFFETTO MANUALE" : ""}};
    // KEffetto starts at 0 rather than NULL: a NULL would drop out of the "KEffetto <> ..." counts
    // below, and a row left ungrouped would go unnoticed.
    for (const char* a : {"Esposizione", "EsposizioneDiv", "EsitoEffetto", "FlStato", "FlScadVista", "ImportoRit",
                          "CValoreRit", "KEffetto"})
      v.insert(a, 0);
    QStringList nomi, segni;
    for (auto it = v.begin(); it != v.end(); ++it) {
      // Column name and placeholder come from the same key in the same pass, so the two lists stay
      // aligned whatever the map's order.
      nomi << it.key();
      segni << ":" + it.key();
    }
    company->ExecSQL("INSERT INTO Scadenze (" + nomi.join(", ") + ") VALUES (" + segni.join(", ") + ")", v);
  }
  int Riemissioni(const char* cliente) {
    return Int(QString("SELECT COUNT(*) FROM Scadenze WHERE IdTipoMovimento = 'RS' AND IdConto = '%1'").arg(cliente));
  }

  std::unique_ptr<TDMIBPCF> pcf;
};

TEST_P(ManualBillsTest, ABillIsSpreadOverTheListedInstalmentsAndRegroupedWithThem) {
  ASSERT_TRUE(pcf->EffettiManuali_LeggiScadenze("C0001|C0002", "9,10,12")) << Shown().join("|").toStdString();
  // Answers are used up in the order of the questions, so Yes belongs to C0001 and No to C0002;
  // the two messages checked below confirm that order.
  presenter->QueueAnswer(mrYes);
  presenter->QueueAnswer(mrNo);
  ASSERT_TRUE(pcf->EffettiManuali_SalvaAssegnazione(0, pcf->TRSScadenze, "C0001|C0002", false))
      << Shown().join("|").toStdString();
  ASSERT_EQ(Shown().size(), 2);
  EXPECT_TRUE(Shown()[0].contains("<C0001>")) << Shown()[0].toStdString();
  EXPECT_TRUE(Shown()[1].contains("<C0002>")) << Shown()[1].toStdString();

  // Two reissue rows: 60.00 on the first instalment, 40.00 on the second,
  // carrying the bill's number, movement and due date.
  const QString rs = " FROM Scadenze WHERE IdTipoMovimento = 'RS' AND Esercizio = 2031 AND Protocollo = 1";
  EXPECT_EQ(Int("SELECT COUNT(*)" + rs), 2);
  EXPECT_EQ(Amount("SELECT Avere" + rs + " AND NumRata = 1"), 60);
  EXPECT_EQ(Amount("SELECT Avere" + rs + " AND NumRata = 2"), 40);
  EXPECT_EQ(Int("SELECT COUNT(*)" + rs +
                " AND EsercizioEP = 2031 AND ProtocolloEP = 3 AND KMovCon = 77 AND "
                "FlOrigine = 2 AND Descrizione1 = 'EFFETTO MANUALE'"),
            2);
  // 60.00 of debit less the 60.00 reissue row. The second instalment gives 70.00 - 40.00 = 30.00.
  EXPECT_EQ(Amount("SELECT SUM(Dare - Avere) FROM Scadenze WHERE Esercizio = 2031 AND Protocollo = 1 AND NumRata = 1"),
            0);
  EXPECT_EQ(Amount("SELECT SUM(Dare - Avere) FROM Scadenze WHERE Esercizio = 2031 AND Protocollo = 1 AND NumRata = 2"),
            30);
  // Invoice and bill in one item, the invoice's.
  EXPECT_EQ(
      Int("SELECT COUNT(*) FROM Scadenze WHERE Esercizio = 2031 AND Protocollo IN (1, 3) AND KEffetto <> 203100001"),
      0);
  // Key 11 was not listed, C0002 answered No: untouched.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Scadenze WHERE Protocollo IN (2, 4, 5) AND KEffetto <> 0"), 0);
  EXPECT_EQ(Riemissioni("C0002"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Scadenze WHERE Protocollo = 2 AND IdTipoMovimento = 'RS'"), 0);
}

// The three saves share one database, so their order matters: the first writes nothing and leaves
// C0001 fully open for the second, and the third turns to C0002, which is still untouched.
TEST_P(ManualBillsTest, SettingsSelectionAndTheCallersTransaction) {
  // Never assign: nothing written, nobody asked.
  ASSERT_TRUE(pcf->EffettiManuali_LeggiScadenze("C0001", "9,10"));
  // The first argument is the assignment setting: with 2 the call succeeds without writing, while
  // 0 in the test above asked for each customer.
  EXPECT_TRUE(pcf->EffettiManuali_SalvaAssegnazione(2, pcf->TRSScadenze, "C0001", false));
  EXPECT_EQ(Riemissioni("C0001"), 0);
  EXPECT_TRUE(Shown().isEmpty());

  // A manual selection pairs only the ticked instalment, without asking.
  ASSERT_TRUE(pcf->EffettiManuali_LeggiScadenze("C0001", "9,10"));
  // Key 10 and bill 2031/3 are ticked, key 9 is not. The 100.00 bill can therefore place 70.00,
  // the whole of instalment 2, and one reissue row results instead of two.
  pcf->EffettiManuali_SelezionaScadenza(10, true);
  pcf->EffettiManuali_SelezionaEffetto(2031, 3, true);
  ASSERT_TRUE(pcf->EffettiManuali_SalvaAssegnazione(0, pcf->TRSScadenze, "C0001", true))
      << Shown().join("|").toStdString();
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_EQ(Riemissioni("C0001"), 1);
  // No customer filter is needed, since this is the one reissue row written so far.
  EXPECT_EQ(Amount("SELECT Avere FROM Scadenze WHERE IdTipoMovimento = 'RS' AND NumRata = 2"), 70);

  // Inside the caller's transaction: neither committed nor rolled back.
  ASSERT_TRUE(pcf->EffettiManuali_LeggiScadenze("C0002", "12"));
  company->StartTransaction();
  // Setting 1 writes the reissue although no answer was queued for a question.
  ASSERT_TRUE(pcf->EffettiManuali_SalvaAssegnazione(1, pcf->TRSScadenze, "C0002", false));
  // A commit or rollback inside the save would have closed the transaction. The row is visible on
  // this connection until the caller's own rollback removes it.
  EXPECT_TRUE(company->InTransaction());
  EXPECT_EQ(Riemissioni("C0002"), 1);
  company->Rollback();
  EXPECT_EQ(Riemissioni("C0002"), 0);

  // Bad input: an instalment key that is not a number.
  EXPECT_FALSE(pcf->EffettiManuali_LeggiScadenze("C0001", "9,x"));
  // The message names the item that failed, x, and not the whole list; the valid 9 before it does
  // not save the call.
  EXPECT_EQ(Shown().last(), "Chiave scadenza non valida <x>");
  // An empty customer list is refused as well.
  EXPECT_FALSE(pcf->EffettiManuali_LeggiScadenze("", "9"));
}

// The list passed in is replaced, not extended: "vecchio" is gone after the first call. The result
// is the number of items, and an empty text gives 0 items rather than one empty item.
TEST(DividiInListaTest, CutsAtTheSeparatorIntoTrimmedItems) {
  QStringList l{"vecchio"};
  EXPECT_EQ(DividiInLista(" C0001 | C0002|C0003 ", "|", l), 3);
  EXPECT_EQ(l, (QStringList{"C0001", "C0002", "C0003"}));
  EXPECT_EQ(DividiInLista("9", ",", l), 1);
  EXPECT_EQ(l, QStringList{"9"});
  EXPECT_EQ(DividiInLista("", ",", l), 0);
  EXPECT_TRUE(l.isEmpty());
}

// TEST_P cases run only through an instantiation of their suite; the plain TEST above does not
// need one.
TAVO_INSTANTIATE_BACKENDS(ManualBillsTest);

}  // namespace
