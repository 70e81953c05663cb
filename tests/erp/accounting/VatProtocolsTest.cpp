// VAT protocol counters and the dates a VAT registration may take.
#include "AccountingFixture.h"
#include "erp/accounting/AccountingMessages.h"
#include "framework/data/XClientTable.h"
#include "support/TestConnections.h"

namespace {

using accountingtest::Day;

// Runs the VAT numbering and date rules of `cge` against a small ProtIVA table, on each backend
// instantiated at the end. SetUp rebuilds the 2026 rows as a single one, series 1 and type 1, with
// both counters at 17, and the expected numbers are counted from there. The tests read stored
// values back through SQL, so a correct return value with a wrong write still fails. Refusals are
// checked either in the shown messages or in the text handed back by the date check.
class VatProtocolsTest : public accountingtest::AccountingTest {
 protected:
  void SetUp() override {
    AccountingTest::SetUp();
    // The base SetUp can leave no company; the statements below need its connection.
    if (!company) return;
    Exec("DELETE FROM ProtIVA WHERE Anno = 2026");
    Exec(
        "INSERT INTO ProtIVA (Anno, Serie, TipoRegistro, NUltFTRegistroV, NumUltFatturaV) VALUES (2026, 1, 1, 17, 17)");
  }
  // The column name is spliced in because SQL cannot bind an identifier, so pass literal names.
  // The register type is not in the filter, which works because SetUp leaves one row for the year.
  int Counter(const char* column) {
    return Int(QString("SELECT %1 FROM ProtIVA WHERE Anno = 2026 AND Serie = 1").arg(column));
  }
};

TEST_P(VatProtocolsTest, SavingAndRestoringNeverLowerAnotherNumber) {
  // Returns the next number, 17 + 1 = 18, without taking it: the counter still reads 17 below.
  EXPECT_EQ(cge->LeggiProtIva(nullptr, Day(2026, 2, 1), 1, 1), 18);
  EXPECT_TRUE(cge->AggiornaProtIva(nullptr, Day(2026, 2, 1), 1, 1, 15, false));
  EXPECT_EQ(Counter("NUltFTRegistroV"), 17);
  // With the last argument true a number is given back. 15 is not the last one taken, so the
  // counter stays at 17.
  EXPECT_TRUE(cge->AggiornaProtIva(nullptr, Day(2026, 2, 1), 1, 1, 15, true));
  EXPECT_EQ(Counter("NUltFTRegistroV"), 17);
  EXPECT_TRUE(cge->AggiornaProtIva(nullptr, Day(2026, 2, 1), 1, 1, 20, false));
  EXPECT_EQ(Counter("NUltFTRegistroV"), 20);

  // A dataset read before another session took 25 does not bring it back to 21.
  TXClientTable prot;
  prot.SetDBConnection(company.get());
  prot.SetXTableName("ProtIVA");
  prot.SetXWhereVuoto("Anno = -1");
  prot.Open();
  ASSERT_TRUE(prot.Locate("Anno;Serie", QVariantList{2026, 1}));
  // Changes the row behind the dataset, which still holds 20. Against that copy 21 would look like
  // an increase; against the stored 25 it is not.
  Exec("UPDATE ProtIVA SET NUltFTRegistroV = 25 WHERE Anno = 2026 AND Serie = 1");
  EXPECT_TRUE(cge->AggiornaProtIva(&prot, Day(2026, 2, 1), 1, 1, 21, false));
  EXPECT_EQ(Counter("NUltFTRegistroV"), 25);
  EXPECT_EQ(prot.FieldByName("NUltFTRegistroV")->AsInteger(), 25);
  EXPECT_TRUE(cge->AggiornaProtIva(&prot, Day(2026, 2, 1), 1, 1, 21, true));
  EXPECT_EQ(Counter("NUltFTRegistroV"), 25);
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_P(VatProtocolsTest, SecondCounterGoesBackOnlyWithoutLaterInvoices) {
  Config("BCGE", "01", "FlNumFatture=1");
  // Invoice 17 still exists, so giving 17 back lowers the register counter to 16 but leaves the
  // invoice counter at 17.
  Exec("INSERT INTO FattureCliTeste (KFattCliT, Anno, Serie, Numero) VALUES (901, 2026, 1, 17)");
  EXPECT_TRUE(cge->AggiornaProtIva(nullptr, Day(2026, 2, 1), 1, 1, 17, true));
  EXPECT_EQ(Counter("NUltFTRegistroV"), 16);
  EXPECT_EQ(Counter("NumUltFatturaV"), 17);

  // Makes 17 the last register number again; from 16 the restore below would have nothing to take
  // back.
  Exec("UPDATE ProtIVA SET NUltFTRegistroV = 17 WHERE Anno = 2026 AND Serie = 1");
  Exec("DELETE FROM FattureCliTeste WHERE KFattCliT = 901");
  EXPECT_TRUE(cge->AggiornaProtIva(nullptr, Day(2026, 2, 1), 1, 1, 17, true));
  EXPECT_EQ(Counter("NUltFTRegistroV"), 16);
  EXPECT_EQ(Counter("NumUltFatturaV"), 16);

  // Raising: both counters follow.
  EXPECT_TRUE(cge->AggiornaProtIva(nullptr, Day(2026, 2, 1), 1, 1, 30, false));
  EXPECT_EQ(Counter("NUltFTRegistroV"), 30);
  EXPECT_EQ(Counter("NumUltFatturaV"), 30);
}

TEST_P(VatProtocolsTest, MissingRegisterIsReported) {
  EXPECT_EQ(cge->LeggiProtIva(nullptr, Day(2026, 2, 1), 1, 3), -1);
  EXPECT_FALSE(cge->AggiornaProtIva(nullptr, Day(2026, 2, 1), 1, 3, 4, false));
  EXPECT_EQ(Shown(), (QStringList{accountingmsg::ProtocolliIvaNonTrovati(2026, 3),
                                  "Protocolli Iva Anno: 2026 Numero registro: 3 non trovati "}));
  EXPECT_FALSE(cge->AggiornaProtIva(nullptr, Day(2026, 2, 1), 9, 1, 4, false));
  // Stops here if the third message is missing, since the next line indexes it.
  ASSERT_EQ(Shown().size(), 3);
  EXPECT_TRUE(Shown()[2].startsWith("Errore in aggiornamento protocolli. Errore: "));
}

TEST_P(VatProtocolsTest, SettledAndPrintedPeriodsAreRefused) {
  Exec("UPDATE ProtIVABase SET DataUltLiquid = '2026-01-31 00:00:00.000' WHERE Anno = 2026");
  Exec("UPDATE ProtIVA SET DataStRegistroV = '2026-03-31 00:00:00.000' WHERE Anno = 2026 AND Serie = 1");
  // Both limits include their own day: 31 January and 31 March are refused, 1 April passes. 31
  // January also lies within the printed period, yet the settlement message is the one returned.
  const struct {
    DayNumber data;
    int serie;
    bool ok;
    QString msg;
  } cases[] = {
      {Day(2026, 1, 31), 1, false, accountingmsg::LiquidazioneElaborata(2026)},
      {Day(2026, 3, 31), 1, false, accountingmsg::RegistroStampato(2026, 1)},
      {Day(2026, 4, 1), 1, true, ""},
      {Day(2026, 4, 1), 2, false, "Protocolli Iva non presenti per l'anno <2026>, serie registro <2>"},
      {Day(2031, 4, 1), 1, false, accountingmsg::ProtocolliIvaGeneraliAssenti(2031)},
  };
  for (const auto& c : cases) {
    QString msg;
    EXPECT_EQ(cge->ControlloDataIva(nullptr, nullptr, c.data, 1, c.serie, msg, false), c.ok) << c.msg.toStdString();
    EXPECT_EQ(msg, c.msg);
  }
}

TEST_P(VatProtocolsTest, QuarterlySettlementAlreadySent) {
  CreateTable("DatiFatture_Liquidazioni");
  CreateTable("DatiFatture_FileInvio");
  DMIBase->InitParametriAutomatici();
  Config("BCGE", "01", "FlTipoLiqIva=1");
  // The settlement is filed under the closing month of the quarter: 10 February falls in quarter
  // 1, hence month 3 here, Periodo 1 in the file row and "2026/3" in the message.
  Exec("INSERT INTO DatiFatture_Liquidazioni (Anno, Mese) VALUES (2026, 3)");
  Exec(
      "INSERT INTO DatiFatture_FileInvio (KFileInvio, FlTipoInvio, KFileInvioNew, Anno, Periodo, ProtocolloTelematico, "
      "ProtocolloDocumento, IdOperatore) VALUES (1, 'LI', 0, 2026, 1, 'T123', 'D456', 0)");
  QString msg;
  EXPECT_FALSE(cge->ControlloDataIva(nullptr, nullptr, Day(2026, 2, 10), 1, 1, msg, false));
  EXPECT_EQ(msg,
            "2026/3: la liquidazione è già stata inviata per via telematica. Protocollo telematico <T123> "
            "Protocollo documento <D456>");
  // Another quarter is free; a negative operator makes the file only elaborated.
  EXPECT_TRUE(cge->ControlloDataIva(nullptr, nullptr, Day(2026, 5, 10), 1, 1, msg, false));
  Exec("UPDATE DatiFatture_FileInvio SET IdOperatore = -1");
  EXPECT_FALSE(cge->ControlloDataIva(nullptr, nullptr, Day(2026, 2, 10), 1, 1, msg, false));
  EXPECT_EQ(msg, "2026/3: la liquidazione è già stata elaborata per l'invio telematico.");
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_P(VatProtocolsTest, DocumentNumberCharacters) {
  // Mode 1 drops the tab and the accented letter, mode 2 only the tab; mode 3 yields an empty
  // string.
  EXPECT_EQ(cge->ImpostaNumDocumentoIva("A\t12/\u00e8", 1), "A12/");
  EXPECT_EQ(cge->ImpostaNumDocumentoIva("A\t12/\u00e8", 2), "A12/\u00e8");
  EXPECT_EQ(cge->ImpostaNumDocumentoIva("A12", 3), "");
}

TAVO_INSTANTIATE_BACKENDS(VatProtocolsTest);

}  // namespace
