// Invoice numbering on ProtIva: releasing a number, aligning a new year
// under unique numbering and the sequence test against later years.
#include "DocumentsFixture.h"

#include "framework/shell/KMessages.h"

using namespace documentstest;

namespace {

// Each case sets counters on series 1 of ProtIva, adds rows to FattureCliTeste, calls the sales
// module and then reads the counters back by SQL, so what is compared is the stored state and not
// the client table handed in. Messages are checked too, since the presenter records them.
class InvoiceNumberingTest : public DocumentsTest {
 protected:
  // Adds zeroed series 1 rows for 2019 to 2022, leaving DataUltFatturaV out so that it reads back
  // as day 0. The base set-up has to come first because the inserts need its company; without one
  // there is nothing to fill.
  void SetUp() override {
    DocumentsTest::SetUp();
    if (!company) return;
    for (int anno : {2019, 2020, 2021, 2022}) {
      Insert("ProtIva", {{"Anno", anno},
                         {"Serie", 1},
                         {"DsSerie", "Registro vendite"},
                         {"TipoRegistro", 1},
                         {"NumUltFatturaV", 0},
                         {"NUltFTRegistroV", 0},
                         {"NumUltFatturaC", 0},
                         {"NumUltFatturaCR", 0},
                         {"NumUltCorr", 0}});
    }
  }
  // A plain UPDATE, so the year's row must already exist: for a missing year it changes nothing
  // and raises no failure here. 2026 and 2027 are not added by SetUp and have to come from the
  // company's own initialisation. A null QVariant as date empties the column.
  void SetCounters(int anno, int numero, int registro, const QVariant& data) {
    company->ExecSQL(
        "UPDATE ProtIva SET NumUltFatturaV = :n, NUltFTRegistroV = :r, DataUltFatturaV = :d "
        "WHERE Anno = :a AND Serie = 1",
        {{"n", numero}, {"r", registro}, {"d", data}, {"a", anno}});
  }
  // Returns the three values as one map so that a single comparison covers them all. An emptied
  // date comes back as 0 through StoredDay.
  QVariantMap Counters(int anno) {
    const QVariantMap k{{"a", anno}};
    const QString w = " FROM ProtIva WHERE Anno = :a AND Serie = 1";
    return {{"Numero", Scalar("SELECT NumUltFatturaV" + w, k).toInt()},
            {"Registro", Scalar("SELECT NUltFTRegistroV" + w, k).toInt()},
            {"Data", StoredDay("SELECT DataUltFatturaV" + w, k)}};
  }
  // The key is counted up per test object, so invoices of one case never share a KFattCliT.
  // Storing an invoice does not move the ProtIva counters; a case sets those itself.
  void Invoice(int anno, int numero, QDate data, int serie = 1) {
    Insert("FattureCliTeste", {{"KFattCliT", ++key},
                               {"Anno", anno},
                               {"Serie", serie},
                               {"Numero", numero},
                               {"IdCausale", "FTV"},
                               {"DataDocumento", data},
                               {"IdClienteTp", "CL"},
                               {"IdCliente", "C0001"}});
  }
  int key = 0;
};

// The invoices stay stored throughout; a release changes only the counters. The dates are
// deliberately out of step with the numbers, 55 being dated a day later than 56.
TEST_P(InvoiceNumberingTest, ReleasingTheLastInvoiceStepsTheCounterAndTheDateBack) {
  SetOption("BCGE", "01", "FlNumFatture", "1");
  SetCounters(2026, 57, 57, QDate(2026, 3, 20));
  Invoice(2026, 55, QDate(2026, 3, 16));
  Invoice(2026, 56, QDate(2026, 3, 15));
  Invoice(2026, 57, QDate(2026, 3, 20));
  Invoice(2026, 58, QDate(2026, 3, 25), 2);  // another register
  TXClientTable* t = Protocols("ProtIva");

  // 55 is neither the counter value nor the highest stored number, so the call succeeds and
  // changes nothing.
  EXPECT_TRUE(sven->RilasciaNumeroFattura(t, 2026, 1, 1, 55, 0));
  EXPECT_EQ(Counters(2026), (QVariantMap{{"Numero", 57}, {"Registro", 57}, {"Data", Day(2026, 3, 20)}}));
  // 57 is the last number, so both counters drop to 56. The date becomes 16 March, that of invoice
  // 55, because the latest date among the lower numbers counts, not the date of number 56. Invoice
  // 58 of series 2 has no influence.
  EXPECT_TRUE(sven->RilasciaNumeroFattura(t, 2026, 1, 1, 57, 0));
  EXPECT_EQ(Counters(2026), (QVariantMap{{"Numero", 56}, {"Registro", 56}, {"Data", Day(2026, 3, 16)}}));
  EXPECT_TRUE(Shown().isEmpty());

  // A register counter that lags behind stays where it is.
  SetCounters(2026, 56, 50, QDate(2026, 3, 16));
  // Invoice 57 is still stored, but the counter stands at 56, so the release applies. Its 20 March
  // date is not picked up, as it belongs to a higher number.
  EXPECT_TRUE(sven->RilasciaNumeroFattura(t, 2026, 1, 1, 56, 0));
  EXPECT_EQ(Counters(2026), (QVariantMap{{"Numero", 55}, {"Registro", 50}, {"Data", Day(2026, 3, 16)}}));

  // The only invoice of a year: the date is emptied.
  SetCounters(2027, 1, 1, QDate(2027, 1, 8));
  Invoice(2027, 1, QDate(2027, 1, 8));
  EXPECT_TRUE(sven->RilasciaNumeroFattura(t, 2027, 1, 1, 1, 0));
  EXPECT_EQ(Counters(2027), (QVariantMap{{"Numero", 0}, {"Registro", 0}, {"Data", 0.0}}));
}

TEST_P(InvoiceNumberingTest, AReleaseOfTheHighestStoredInvoiceAppliesWhenTheCounterRanAhead) {
  SetCounters(2026, 60, 60, QDate(2026, 3, 20));
  Invoice(2026, 40, QDate(2026, 3, 1));
  Invoice(2026, 41, QDate(2026, 3, 2));
  // The counter says 60 while the highest stored invoice is 41. Releasing 41 sets the counter to
  // 40, closing the gap instead of stepping from 60 to 59.
  EXPECT_TRUE(sven->RilasciaNumeroFattura(Protocols("ProtIva"), 2026, 1, 1, 41, 0));
  // Without FlNumFatture the register counter is not touched.
  EXPECT_EQ(Counters(2026), (QVariantMap{{"Numero", 40}, {"Registro", 60}, {"Data", Day(2026, 3, 1)}}));
}

TEST_P(InvoiceNumberingTest, AReleaseWithoutItsRowOrOfAnUnknownRegisterFailsWithAWarning) {
  TXClientTable* t = Protocols("ProtIva");
  EXPECT_FALSE(sven->RilasciaNumeroFattura(t, 2030, 1, 1, 1, 0));
  EXPECT_EQ(Shown(), QStringList{"Protocolli Iva non presenti per anno <2030> serie registro <1>"});
  presenter->Clear();
  // The year and series exist here, so the failure comes from register kind 4 alone.
  EXPECT_FALSE(sven->RilasciaNumeroFattura(t, 2026, 1, 4, 1, 0));
  EXPECT_EQ(Shown(), QStringList{"Protocolli Iva non aggiornati correttamente: Tipo registro <4> non valido"});
}

TEST_P(InvoiceNumberingTest, TheStartYearContinuesThePreviousYearAndLaterYearsAreLeftAlone) {
  SetOption("SVEN", "01", "FlNumFatturaUnivocaAnnoInizio", "2020");
  SetOption("BCGE", "01", "FlNumFatture", "1");
  SetCounters(2019, 340, 340, QDate(2019, 12, 30));
  TXClientTable* t = Protocols("ProtIva");

  // The return value is the first number to use, 341, while the counter stores the last one used,
  // 340.
  EXPECT_EQ(sven->AllineaProtocolliFatture(t, 2020, 1, 1, 0, false), 341);
  EXPECT_EQ(Shown(), QStringList{"Il numero dell'ultimo documento emesso per l'anno precedente è 340. "
                                 "Verrà utilizzato il numero successivo come primo numero dell'anno corrente"});
  EXPECT_EQ(Counters(2020)["Numero"], 340);
  EXPECT_EQ(Counters(2020)["Registro"], 340);
  // The year has numbers now: nothing more to do.
  EXPECT_EQ(sven->AllineaProtocolliFatture(t, 2020, 1, 1, 0, false), -1);

  presenter->Clear();
  // 2020 now ends at 340, yet 2021 stays at 0: only the configured start year takes over the
  // previous year's number.
  EXPECT_EQ(sven->AllineaProtocolliFatture(t, 2021, 1, 1, 0, false), -1);
  EXPECT_EQ(Counters(2021)["Numero"], 0);
  EXPECT_TRUE(Shown().isEmpty());
  // Register kinds other than 1 are never aligned.
  SetCounters(2020, 0, 0, QVariant());
  // The 2020 counters were zeroed first, so -1 here results from the register kind and not from a
  // year that already has numbers.
  EXPECT_EQ(sven->AllineaProtocolliFatture(t, 2020, 1, 2, 0, false), -1);
  EXPECT_EQ(Counters(2020)["Numero"], 0);
}

TEST_P(InvoiceNumberingTest, TheQuestionKeepsItsLineBreaksAndARefusalChangesNothing) {
  SetOption("SVEN", "01", "FlNumFatturaUnivocaAnnoInizio", "2020");
  SetCounters(2019, 340, 340, QDate(2019, 12, 30));
  TXClientTable* t = Protocols("ProtIva");
  presenter->QueueAnswer(mrNo);
  // A refusal returns 0, which callers can tell apart from -1 for nothing to align.
  EXPECT_EQ(sven->AllineaProtocolliFatture(t, 2020, 1, 1, 0, true), 0);
  ASSERT_EQ(presenter->Shown().size(), 1u);
  EXPECT_EQ(presenter->Shown()[0].text,
            "Il numero dell'ultimo documento emesso per l'anno precedente è 340. \n\r"
            "Si intende utilizzare il numero successivo per il nuovo anno ? ");
  EXPECT_EQ(presenter->Shown()[0].DefaultAnswer(), mrYes);
  EXPECT_EQ(Counters(2020)["Numero"], 0);
  // Without a user the default, Yes, aligns.
  EXPECT_EQ(sven->AllineaProtocolliFatture(t, 2020, 1, 1, 0, true), 341);
  // Without FlNumFatture the register counter stays.
  EXPECT_EQ(Counters(2020), (QVariantMap{{"Numero", 340}, {"Registro", 0}, {"Data", 0.0}}));
}

TEST_P(InvoiceNumberingTest, WithoutAStartYearNothingIsAlignedAndEveryNumberPasses) {
  SetCounters(2019, 340, 340, QDate(2019, 12, 30));
  Invoice(2022, 15, QDate(2022, 1, 10));
  // The text is preset so that the later check proves the call empties it.
  QString msg = "x";
  EXPECT_EQ(sven->AllineaProtocolliFatture(Protocols("ProtIva"), 2020, 1, 1, 0, false), -1);
  // With a start year of 2020 this same number would be refused, because 2022 already holds 15.
  EXPECT_TRUE(sven->TestNumeroFatturaSequenziale(2021, 1, 15, 1, 0, 0, msg));
  EXPECT_EQ(msg, "");
  EXPECT_TRUE(Shown().isEmpty());
}

// The 2022 invoices 12 and 15 split the 2021 numbers: 15 is an exact duplicate, 20 is overtaken by
// both and the message names the lowest, 12, while 11 lies below both and passes. Series 2 must be
// ignored, or 20 would be reported as already present.
TEST_P(InvoiceNumberingTest, ANumberUsedOrOvertakenByALaterYearIsRefused) {
  SetOption("SVEN", "01", "FlNumFatturaUnivocaAnnoInizio", "2020");
  Invoice(2022, 15, QDate(2022, 1, 10));
  Invoice(2022, 12, QDate(2022, 1, 5));
  Invoice(2022, 20, QDate(2022, 1, 12), 2);  // another series

  struct Case {
    int anno, numero, registro;
    bool ok;
    const char* msg;
  } cases[] = {
      {2021, 15, 1, false, "Il documento n. 15 è già presente in data 10/01/2022"},
      {2021, 20, 1, false, "Esiste già il documento n. 12 del 05/01/2022 - Il numero documento non è coerente."},
      {2021, 11, 1, true, ""},
      {2022, 30, 1, true, ""},  // no later year
      {2019, 20, 1, true, ""},  // before the start year
      {2021, 20, 2, true, ""},  // another register kind
  };
  for (const Case& c : cases) {
    // Names the failing year, number and kind, since the expectations in the loop do not stop at
    // the first failure.
    SCOPED_TRACE(QString("%1/%2 kind %3").arg(c.anno).arg(c.numero).arg(c.registro).toStdString());
    QString msg = "x";
    EXPECT_EQ(sven->TestNumeroFatturaSequenziale(c.anno, 1, c.numero, c.registro, 0, 0, msg), c.ok);
    EXPECT_EQ(msg, QString::fromUtf8(c.msg));
  }
  EXPECT_TRUE(Shown().isEmpty());
}

// Parameterised cases run only once instantiated, here for the backends the macro supplies.
TAVO_INSTANTIATE_BACKENDS(InvoiceNumberingTest);

}  // namespace
