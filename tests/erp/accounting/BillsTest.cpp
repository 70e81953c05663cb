// Customer bills: instalments prepared into the work table, numbered,
// posted and written back; the accounting entry of one bill; the small
// predicates of the bill procedures.
#include "AccountingFixture.h"
#include "erp/accounting/AccountingMessages.h"
#include "erp/accounting/DMI_BPCF.h"
#include "erp/base/SqlRowReader.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XTable.h"
#include "support/TestConnections.h"

#include <QElapsedTimer>
#include <QProcess>

namespace {

using accountingtest::At;
using accountingtest::Day;

// Prepares a fiscal year 2031 with known counters and a local work table, then follows bills from
// instalment to posting. The company runs on the backend under test, while the work table always
// lives in its own SQLite database. Most checks read the tables back with SQL, so they see what
// was stored and not what the object remembers.
class BillsTest : public accountingtest::AccountingTest {
 protected:
  // The counters start at 20 for accounting movements and 5 for customer bills, so the first
  // movement of a test is 21 and the first bill is 6. The numbers expected further down follow
  // from these two.
  void BeforeInit() override {
    Exec(
        "INSERT INTO ProtContabili (Esercizio, DataStGiornale, DataInizio, DataFine, NumeroMesi, EsercizioPrec, "
        "EsercizioSucc, FlChiusura, FlApertura, ProtStGiornale, Progressivo) VALUES (2031, NULL, '2031-01-01 00:00:00.000', "
        "'2031-12-31 00:00:00.000', 12, 2030, 2032, 0, 0, 0, 20)");
    Exec(
        "INSERT INTO ProtPartite (Esercizio, ProgrClienti, ProgrFornitori, ProgrConti, ProgrEffettoCli, ProgrPagamFor, "
        "ProgrDistCli, ProgrDistFor, ProgrAntCli, ProgrAntFor, FlStatoTrf) VALUES (2031, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0)");
    // This makes RB a bill type and names the account that its bills are posted to; two tests
    // blank that account again to force a refusal.
    Exec(
        "UPDATE TipiMovScadenze SET FlEffetto = 1, FlTipoPagamento = 'RB', IdContoEffetti = '18010002' WHERE "
        "IdTipoMovimento = 'RB'");
    Exec(
        "INSERT INTO CausaliContab (IdCausale, DsCausale, FlPartite, Segno, FormatoDsRigo) VALUES ('EFF', 'Emissione "
        "effetti', 1, 'A', '')");
    // The bills' causal among the fixed accounts.
    const QString opzioni =
        company->ScalarValue("SELECT Opzioni FROM Configurazioni WHERE Modulo = 'BBAS' AND NumConfig = '03'")
            .toString();
    // The options are one text with a setting per line, so the added lines use the line ending
    // already found there.
    const QString acapo = opzioni.contains("\r\n") ? "\r\n" : "\n";
    // The text is bound as a parameter because it contains line breaks. Besides the causal it sets
    // the two exchange accounts: 48010001 for gains and 38010001 for losses.
    company->ExecSQL("UPDATE Configurazioni SET Opzioni = :O WHERE Modulo = 'BBAS' AND NumConfig = '03'",
                     {{"O", opzioni + acapo + "IdCausContEff=EFF" + acapo + "IdDiffCambiAtt=48010001" + acapo +
                                "IdDiffCambiPas=38010001"}});
  }
  // The table is only named and attached to the local database here; PreparaTempGenEff receives it
  // and fills it.
  void SetUp() override {
    AccountingTest::SetUp();
    if (!company) return;
    pcf.reset(CreaDMIBPCF(nullptr));
    pcf->SetDatabase(company.get());
    scratch = tavotest::CreateScratch(tavotest::Backend::SQLite);
    ASSERT_TRUE(scratch);
    tavotest::ConfigureConnection(locale, *scratch, "locale", tdbLocale);
    locale.SetDatabaseName("LocaleEffetti");
    locale.SetPathDizionario(tavotest::DictionaryDir());
    locale.Open();
    lavoro.SetTableName("t_GenEffetti");
    lavoro.SetDatabase(&locale);
  }
  // Closes from the inside out: the table, then its database, then the object working on the
  // company, and last the base fixture. The Active() test covers cases that never opened the
  // table.
  void TearDown() override {
    if (lavoro.Active()) lavoro.Close();
    locale.Close();
    pcf.reset();
    AccountingTest::TearDown();
  }
  // A customer RB instalment of item 2031/`protocollo`.
  void Rata(const char* cliente, int protocollo, int rata, double importo, int giorno = 31) {
    // Keys count up from 500, so the first instalment of a test is 501. The amount is a debit of
    // the customer in euro at rate 1, due on the given day of March 2031.
    QVariantMap v{{"KScadenze", ++chiave},
                  {"TipoScadenza", 1},
                  {"Esercizio", 2031},
                  {"Protocollo", protocollo},
                  {"NumRata", rata},
                  {"IdContoTp", "CL"},
                  {"IdConto", cliente},
                  {"IdTipoMovimento", "RB"},
                  {"DataScadenza", At(2031, 3, giorno)},
                  {"IdDivisa", "EUR"},
                  {"Cambio", 1},
                  {"DataMovimento", At(2031, 1, 15)},
                  {"DataDocumento", At(2031, 1, 15)},
                  {"NumDocumento", QString::number(protocollo)},
                  {"Dare", importo},
                  {"DareDiv", importo},
                  {"IdBanca", 1},
                  {"IdAgenzia", 1}};
    // Fills the remaining numeric columns with 0 instead of leaving them null; FlEffetto = 0 is
    // also what marks the row as an instalment and not a bill.
    for (const char* a :
         {"Avere", "Esposizione", "AvereDiv", "EsposizioneDiv", "EsercizioEP", "ProtocolloEP", "EsitoEffetto",
          "FlEffetto", "KMovCon", "FlStato", "FlScadVista", "ImportoRit", "CValoreRit", "KEffetto"})
      v.insert(a, 0);
    // Column names and placeholders are both built from the map's keys, so they stay matched when
    // a field is added to it.
    QStringList nomi, segni;
    for (auto it = v.begin(); it != v.end(); ++it) {
      nomi << it.key();
      segni << ":" + it.key();
    }
    company->ExecSQL("INSERT INTO Scadenze (" + nomi.join(", ") + ") VALUES (" + segni.join(", ") + ")", v);
  }
  // Describes bill 2031/6 on instalment 2031/1/1 of C0001, with both amounts equal at rate 1. A
  // test changes just the fields it is about.
  TContEffetti Effetto(long double importo) {
    TContEffetti e;
    e.DataMovimento = Day(2031, 2, 1);
    e.IdCausale = "EFF";
    e.IdTipoMovimento = "RB";
    e.IdContoTp = "CL";
    e.IdConto = "C0001";
    e.IdDivisa = "EUR";
    e.Cambio = 1;
    e.DataScadenza = Day(2031, 3, 31);
    e.EsercizioEP = 2031;
    e.ProtocolloEP = 6;
    e.Importo = e.ImportoDiv = importo;
    e.EsercizioPart = 2031;
    e.ProtocolloPart = 1;
    e.NumRataPart = 1;
    e.FlContabEffetto = true;
    // The entry is written through the datasets of `pcf` itself, so a TContEffetti built here must
    // not be used with another TDMIBPCF.
    e.tMovCon = pcf->TRSMovCon;
    e.tMovConT = pcf->TRSMovConT;
    e.tSaldiCon = pcf->TRSContiSaldi;
    return e;
  }
  // Debit is positive and credit negative: a bill of 100 leaves the customer at -100 and the bill
  // account at 100.
  long double Saldo(const char* tipo, const char* conto) {
    return Amount(QString("SELECT SaldoCorrente FROM ContiSaldi WHERE IdContoTp = '%1' AND IdConto = '%2' AND "
                          "Esercizio = 2031")
                      .arg(tipo, conto));
  }

  std::unique_ptr<TDMIBPCF> pcf;
  // Declared before `locale` and `lavoro`: members are destroyed in reverse order, so the scratch
  // database outlives the connection and the table that use it.
  std::unique_ptr<tavotest::ScratchDatabase> scratch;
  TXDatabase locale;
  TXTable lavoro;
  int chiave = 500;
};

TEST_P(BillsTest, SmallPredicates) {
  struct Sepa {
    const char* testo;
    const char* atteso;
    bool valido;
  };
  // The string is rewritten in place: accented vowels lose their accent, "&" becomes "e" and a
  // backslash becomes a slash. Characters without a replacement, such as "@", ";" or "ß", make the
  // check fail. An empty string is valid.
  for (const Sepa& c :
       {Sepa{"Caffè & latte", "Caffe e latte", true}, Sepa{"Più città", "Piu citta", true},
        Sepa{"C:\\dati", "C:/dati", true}, Sepa{"", "", true}, Sepa{"mario@rossi", "mario@rossi", false},
        Sepa{"a;b", "a;b", false}, Sepa{"Straße", "Straße", false}}) {
    QString s = QString::fromUtf8(c.testo);
    EXPECT_EQ(pcf->SEPATestStringaValida(s), c.valido) << c.testo;
    EXPECT_EQ(s, QString::fromUtf8(c.atteso)) << c.testo;
  }
  // RB counts as a bill type because BeforeInit set its FlEffetto; a type needs that flag, so RD
  // and the unknown XX are not bills.
  EXPECT_TRUE(pcf->IsEffetto("RB"));
  EXPECT_FALSE(pcf->IsEffetto("RD"));
  EXPECT_FALSE(pcf->IsEffetto("XX"));

  TXCustomClientDataSet rigo;
  rigo.FieldDefs().Add("EsercizioEP", ftInteger);
  rigo.FieldDefs().Add("ProtocolloEP", ftInteger);
  rigo.FieldDefs().Add("DataScadenza", ftDateTime);
  rigo.CreateDataSet();
  rigo.AppendRecord({2031, 6, At(2031, 3, 31)});
  // Starts with some text, so the checks below also show that the message is emptied when there is
  // nothing to report.
  QString messaggio = "x";
  EXPECT_TRUE(pcf->DataScadenzaEffettoAnteData(&rigo, Day(2031, 4, 1), messaggio));
  EXPECT_EQ(messaggio, "Effetto 2031/6: scadenza <31/03/2031> antecedente alla data dell'operazione <01/04/2031>");
  // A bill due on the very day of the operation is not late; the comparison is strict.
  EXPECT_FALSE(pcf->DataScadenzaEffettoAnteData(&rigo, Day(2031, 3, 31), messaggio));
  EXPECT_TRUE(messaggio.isEmpty());
  rigo.Edit();
  // Number 0 means that the row has no bill yet, so no due date is checked even against a date in
  // the following year.
  rigo.FieldByName("ProtocolloEP")->SetAsInteger(0);
  rigo.Post();
  EXPECT_FALSE(pcf->DataScadenzaEffettoAnteData(&rigo, Day(2032, 1, 1), messaggio));
  EXPECT_TRUE(messaggio.isEmpty());
}

TEST_P(BillsTest, TheAccountingEntryOfABill) {
  // Starts at -1 so that a positive value afterwards can only come from the call. It receives the
  // key of the customer's row, which the queries below use to find the entry.
  int kMovcon = -1;
  ASSERT_TRUE(pcf->ContabEffetto(Effetto(100), kMovcon)) << Shown().join("|").toStdString();
  EXPECT_GT(kMovcon, 0);
  // Customer in credit with the bill account as contra, bill account in debit.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovContabili WHERE Esercizio = 2031 AND Protocollo = 21"), 2);
  EXPECT_EQ(Amount(QString("SELECT Avere FROM MovContabili WHERE KMovCon = %1").arg(kMovcon)), 100);
  // Rows are numbered in steps of 1024: the customer's is 1024, the bill account's 2048.
  EXPECT_EQ(Int(QString("SELECT NumOrdine FROM MovContabili WHERE KMovCon = %1").arg(kMovcon)), 1024);
  EXPECT_EQ(company->ScalarValue(QString("SELECT IdContropartita FROM MovContabili WHERE KMovCon = %1").arg(kMovcon))
                .toString(),
            "18010002");
  EXPECT_EQ(Amount("SELECT Dare FROM MovContabili WHERE NumOrdine = 2048 AND IdConto = '18010002'"), 100);
  EXPECT_EQ(
      company->ScalarValue(QString("SELECT Descrizione2 FROM MovContabili WHERE KMovCon = %1").arg(kMovcon)).toString(),
      "EFF. N. 2031-6 SC.31/03/31");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovContabiliT WHERE Esercizio = 2031 AND Protocollo = 21"), 1);
  EXPECT_EQ(Saldo("CL", "C0001"), -100);
  EXPECT_EQ(Saldo("SC", "18010002"), 100);
  EXPECT_EQ(Int("SELECT Progressivo FROM ProtContabili WHERE Esercizio = 2031"), 21);
  EXPECT_TRUE(Shown().isEmpty());

  // Only withholding and transitory rows, and none to write: nothing.
  TContEffetti nulla = Effetto(100);
  nulla.FlContabEffetto = false;
  // Having nothing to post is a success: the call returns true with key 0, and number 22 stays
  // unused.
  ASSERT_TRUE(pcf->ContabEffetto(nulla, kMovcon));
  EXPECT_EQ(kMovcon, 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovContabili WHERE Protocollo = 22"), 0);

  // A bill type without its account.
  Exec("UPDATE TipiMovScadenze SET IdContoEffetti = '' WHERE IdTipoMovimento = 'RB'");
  // The account is looked up at posting time, so blanking it makes the call fail with a message
  // that names the bill type.
  EXPECT_FALSE(pcf->ContabEffetto(Effetto(100), kMovcon));
  EXPECT_EQ(Shown().last(), "Conto effetti non presente su tipologie movimenti scadenze <RB>");
}

TEST_P(BillsTest, AForeignCurrencyBillPostsItsExchangeDifference) {
  // 100.00 booked on the customer; the bill's currency amount at the rate of
  // 2 converts below (a loss on the bill's side) or above (a gain on the
  // customer's side).
  struct Caso {
    long double importoDiv;
    const char* conto;
    bool dare;
    const char* contraCliente;
    long double effetto;
  };
  // The first case gives 196 / 2 = 98, so 2 of the 100 are a loss in debit and the customer's
  // credit faces two accounts, shown as "DIVERSI". The second gives 204 / 2 = 102: the gain of 2
  // joins the customer's 100 in credit, and the bill account remains the single contra.
  for (const Caso& c : {Caso{196, "38010001", true, "DIVERSI", 98}, Caso{204, "48010001", false, "18010002", 102}}) {
    SCOPED_TRACE(static_cast<double>(c.importoDiv));
    TContEffetti e = Effetto(100);
    e.IdDivisa = "USD";
    e.Cambio = 2;
    e.ImportoDiv = c.importoDiv;
    int kMovcon = 0;
    ASSERT_TRUE(pcf->ContabEffetto(e, kMovcon)) << Shown().join("|").toStdString();
    // Each pass posts a new movement, so its number is read back from the customer's row instead
    // of being assumed.
    const int protocollo = Int(QString("SELECT Protocollo FROM MovContabili WHERE KMovCon = %1").arg(kMovcon));
    const QString movimento = QString(" FROM MovContabili WHERE Esercizio = 2031 AND Protocollo = %1").arg(protocollo);
    EXPECT_EQ(Int("SELECT COUNT(*)" + movimento), 3);
    EXPECT_EQ(Amount(QString("SELECT Avere FROM MovContabili WHERE KMovCon = %1").arg(kMovcon)), 100);
    EXPECT_EQ(company->ScalarValue(QString("SELECT IdContropartita FROM MovContabili WHERE KMovCon = %1").arg(kMovcon))
                  .toString(),
              c.contraCliente);
    // The difference row: second in order, on its side, against the bill account.
    EXPECT_EQ(company->ScalarValue("SELECT IdConto" + movimento + " AND NumOrdine = 2048").toString(), c.conto);
    EXPECT_EQ(Amount(QString("SELECT %1").arg(c.dare ? "Dare" : "Avere") + movimento + " AND NumOrdine = 2048"), 2);
    EXPECT_EQ(company->ScalarValue("SELECT IdContropartita" + movimento + " AND NumOrdine = 2048").toString(),
              "18010002");
    // The bill row carries the converted value; the movement balances.
    EXPECT_EQ(Amount("SELECT Dare" + movimento + " AND NumOrdine = 3072"), c.effetto);
    EXPECT_EQ(Amount("SELECT DareDivisa" + movimento + " AND NumOrdine = 3072"), c.importoDiv);
    // In the first case 2 + 98 stand against 100, in the second 102 against 100 + 2.
    EXPECT_EQ(Amount("SELECT SUM(Dare) - SUM(Avere)" + movimento), 0);
  }
  // Each exchange account was touched by one case, so the balances show the side: 2 in debit for
  // the loss, -2 in credit for the gain.
  EXPECT_EQ(Saldo("SC", "38010001"), 2);
  EXPECT_EQ(Saldo("SC", "48010001"), -2);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

TEST_P(BillsTest, GenerationGroupsNumbersPostsAndWritesBillRows) {
  // FlRaggEffetti decides the grouping: C0001's instalments of 60 and 40 share a due date and
  // become one bill of 100, while C0002 gets a bill for each of its two.
  Exec("UPDATE Clienti SET FlRaggEffetti = 1 WHERE IdConto = 'C0001'");
  Exec("UPDATE Clienti SET FlRaggEffetti = 0 WHERE IdConto = 'C0002'");
  Rata("C0001", 1, 1, 60);
  Rata("C0001", 1, 2, 40);
  Rata("C0002", 2, 1, 10);
  Rata("C0002", 2, 2, 10.01, 30);
  // The condition is SQL on Scadenze under the alias S. FlEffetto = 0 keeps rows that are already
  // bills out of the selection.
  ASSERT_TRUE(pcf->PreparaTempGenEff("", "S.TipoScadenza = 1 AND S.Esercizio = 2031 AND S.FlEffetto = 0", &lavoro, 0,
                                     Day(2031, 2, 1)))
      << Shown().join("|").toStdString();
  // Provisional numbers: one bill for C0001, one per instalment for C0002.
  EXPECT_EQ(locale.ScalarValue("SELECT COUNT(*) FROM t_GenEffetti").toInt(), 4);
  EXPECT_EQ(locale.ScalarValue("SELECT COUNT( DISTINCT ProtocolloEP ) FROM t_GenEffetti").toInt(), 3);
  // The preparation leaves the real counter at 5, so a work table that is never generated uses up
  // no numbers.
  EXPECT_EQ(Int("SELECT ProgrEffettoCli FROM ProtPartite WHERE Esercizio = 2031"), 5);

  ASSERT_TRUE(pcf->GeneraEffetti(Day(2031, 2, 1), 10)) << Shown().join("|").toStdString();
  // The counter moves from 5 to 8, one step for each of the three provisional bills, including the
  // one that stays under the minimum of 10.
  EXPECT_EQ(Int("SELECT ProgrEffettoCli FROM ProtPartite WHERE Esercizio = 2031"), 8);
  // Bill 6 of C0001: 100.00 posted, one bill row per instalment.
  EXPECT_EQ(Amount("SELECT SUM(Avere) FROM MovContabili WHERE IdContoTp = 'CL' AND IdConto = 'C0001'"), 100);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Scadenze WHERE FlEffetto = 1 AND EsercizioEP = 2031 AND ProtocolloEP = 6"), 2);
  EXPECT_EQ(Amount("SELECT SUM(Avere) FROM Scadenze WHERE FlEffetto = 1 AND ProtocolloEP = 6"), 100);
  // The instalments keep their own rows with FlEffetto = 0 and get the bill number written back;
  // this is what later marks them as billed.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Scadenze WHERE FlEffetto = 0 AND IdConto = 'C0001' AND ProtocolloEP = 6"), 2);
  // Taking the minimum checks both bill rows at once: a single row without its movement would give
  // 0.
  EXPECT_GT(Int("SELECT MIN(KMovCon) FROM Scadenze WHERE FlEffetto = 1 AND ProtocolloEP = 6"), 0);
  // C0002: 10.00 is not above the minimum, 10.01 is.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Scadenze WHERE FlEffetto = 1 AND IdConto = 'C0002'"), 1);
  EXPECT_EQ(Amount("SELECT Avere FROM Scadenze WHERE FlEffetto = 1 AND IdConto = 'C0002'"), 10.01L);
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

TEST_P(BillsTest, AFailedGenerationLeavesNothing) {
  Rata("C0001", 1, 1, 60);
  ASSERT_TRUE(pcf->PreparaTempGenEff("RB", "S.TipoScadenza = 1 AND S.Esercizio = 2031", &lavoro, 1, Day(2031, 2, 1)));
  // The account is removed after the preparation, so the failure comes in the middle of the
  // generation, when there is work to undo.
  Exec("UPDATE TipiMovScadenze SET IdContoEffetti = '' WHERE IdTipoMovimento = 'RB'");
  // Counted after the instalment was inserted, so the comparison below covers just what the
  // generation wrote.
  const int righe = Int("SELECT COUNT(*) FROM Scadenze") + Int("SELECT COUNT(*) FROM MovContabili");
  EXPECT_FALSE(pcf->GeneraEffetti(Day(2031, 2, 1), 0));
  EXPECT_EQ(Shown().last(), "Conto effetti non presente su tipologie movimenti scadenze <RB>");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Scadenze") + Int("SELECT COUNT(*) FROM MovContabili"), righe);
  // Both counters are back at their starting values, so the failed run leaves no gap in the bill
  // or movement numbers.
  EXPECT_EQ(Int("SELECT ProgrEffettoCli FROM ProtPartite WHERE Esercizio = 2031"), 5);
  EXPECT_EQ(Int("SELECT Progressivo FROM ProtContabili WHERE Esercizio = 2031"), 20);
}

TEST_P(BillsTest, AnInstalmentIsBilledOnceWhateverTheGenerations) {
  Exec("UPDATE Clienti SET FlRaggEffetti = 0 WHERE IdConto IN ('C0001', 'C0002')");
  Rata("C0001", 1, 1, 40);
  Rata("C0002", 2, 1, 25);
  const QString selezione = "S.TipoScadenza = 1 AND S.Esercizio = 2031 AND S.FlEffetto = 0";
  // A second user prepares both instalments into a work table of his.
  auto scratch2 = tavotest::CreateScratch(tavotest::Backend::SQLite);
  ASSERT_TRUE(scratch2);
  TXDatabase locale2;
  tavotest::ConfigureConnection(locale2, *scratch2, "locale2", tdbLocale);
  locale2.SetDatabaseName("LocaleEffetti2");
  locale2.SetPathDizionario(tavotest::DictionaryDir());
  locale2.Open();
  TXTable lavoro2;
  lavoro2.SetTableName("t_GenEffetti");
  lavoro2.SetDatabase(&locale2);
  std::unique_ptr<TDMIBPCF> pcf2(new TDMIBPCF);
  pcf2->SetDatabase(company.get());
  // This preparation must come before the first user's generation: it leaves the second table with
  // an instalment that is billed in the meantime.
  ASSERT_TRUE(pcf2->PreparaTempGenEff("", selezione, &lavoro2, 0, Day(2031, 2, 1)));

  // The first user bills C0001's.
  ASSERT_TRUE(pcf->PreparaTempGenEff("", selezione + " AND S.IdConto = 'C0001'", &lavoro, 0, Day(2031, 2, 1)));
  ASSERT_TRUE(pcf->GeneraEffetti(Day(2031, 2, 1), 0)) << Shown().join("|").toStdString();
  // The committed generation consumed its work table.
  EXPECT_EQ(locale.ScalarValue("SELECT COUNT(*) FROM t_GenEffetti").toInt(), 0);
  // The same work table again: nothing to generate, and it says so.
  presenter->Clear();
  // Running again on the emptied work table returns false with a message, and the counter stays at
  // 6.
  EXPECT_FALSE(pcf->GeneraEffetti(Day(2031, 2, 1), 0));
  EXPECT_EQ(Shown(), QStringList{accountingmsg::kNessunEffetto});
  EXPECT_EQ(Int("SELECT ProgrEffettoCli FROM ProtPartite WHERE Esercizio = 2031"), 6);

  // The second user's table: the bill of C0001's instalment is left out,
  // naming it; C0002's is generated, with the number the other gave back.
  presenter->Clear();
  // The state of the instalments is checked again at generation time, not trusted from the
  // preparation. One that is already billed drops its own bill with a message, and the rest of the
  // run goes on and succeeds.
  ASSERT_TRUE(pcf2->GeneraEffetti(Day(2031, 2, 1), 0)) << Shown().join("|").toStdString();
  EXPECT_EQ(Shown(), QStringList{"Effetto non generato: la scadenza 2031/1/1 è già sull'effetto 2031-6"});
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Scadenze WHERE FlEffetto = 1 AND IdConto = 'C0001'"), 1);
  // 501 is C0001's instalment, the first one inserted: it still points to bill 6, so the second
  // run did not overwrite it.
  EXPECT_EQ(Int("SELECT ProtocolloEP FROM Scadenze WHERE KScadenze = 501"), 6);
  // The bill left out does not use up a number: C0002 gets 7, right after the first user's 6.
  EXPECT_EQ(Int("SELECT ProtocolloEP FROM Scadenze WHERE FlEffetto = 1 AND IdConto = 'C0002'"), 7);
  EXPECT_EQ(Int("SELECT ProgrEffettoCli FROM ProtPartite WHERE Esercizio = 2031"), 7);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovContabiliT WHERE Esercizio = 2031"), 2);
  EXPECT_EQ(Saldo("CL", "C0001"), -40);
  EXPECT_EQ(Saldo("CL", "C0002"), -25);
  // 40 + 25 = 65: each instalment reached the bill account once.
  EXPECT_EQ(Saldo("SC", "18010002"), 65);
  pcf2.reset();
}

// Two separate processes work on the same company database, so the protection has to come from the
// database and not from anything held in memory.
TEST_P(BillsTest, TwoSessionsGeneratingAtOnceBillEachInstalmentOnce) {
  Exec("UPDATE Clienti SET FlRaggEffetti = 0 WHERE IdConto = 'C0001'");
  Rata("C0001", 1, 1, 60);
  Rata("C0001", 1, 2, 40);
  // Used just to obtain the connection parameters of the test database, which are passed on to the
  // helper's command line.
  TXDatabase settings;
  tavotest::ConfigureConnection(settings, *db);
  auto sessione = [&](const char* nome) {
    QStringList args{QString::fromStdString(tavotest::BackendName(backend())), tavotest::DictionaryDir(),
                     scratch->filePath(QString(nome) + ".sqlite")};
    args << settings.Params();
    // If an assertion ends the test early, destroying the QProcess kills the helper, so none is
    // left running.
    auto p = std::make_unique<QProcess>();
    p->start(TAVO_BILLS_HELPER, args);
    return p;
  };
  // Collects output until the wanted line appears, the process ends or 30 seconds pass. Reading in
  // steps of 50 ms keeps the time limit effective, and the last read picks up what arrived just
  // before the process ended.
  auto attendi = [](QProcess& p, QByteArray& out, const QByteArray& riga) {
    QElapsedTimer t;
    t.start();
    while (!out.contains(riga) && t.elapsed() < 30000) {
      if (!p.waitForReadyRead(50) && p.state() == QProcess::NotRunning) break;
      out += p.readAllStandardOutput();
    }
    out += p.readAllStandardOutput();
    return out.contains(riga);
  };
  QByteArray outA, outB;
  auto a = sessione("sessioneA");
  auto b = sessione("sessioneB");
  // Both sessions must have reported ready before either is released by the newline below;
  // otherwise the first could finish before the second has started.
  ASSERT_TRUE(attendi(*a, outA, "PRONTO\n")) << outA.toStdString() << a->readAllStandardError().toStdString();
  ASSERT_TRUE(attendi(*b, outB, "PRONTO\n")) << outB.toStdString() << b->readAllStandardError().toStdString();
  a->write("\n");
  b->write("\n");
  for (auto* p : {a.get(), b.get()}) {
    p->closeWriteChannel();
    ASSERT_TRUE(p->waitForFinished(30000));
  }
  // Adds what was written after the ready line, which holds the results; it is complete because
  // both processes have ended.
  outA += a->readAllStandardOutput();
  outB += b->readAllStandardOutput();
  // Finding nothing left to bill is a normal end for a session, so both must exit with 0.
  EXPECT_EQ(a->exitCode(), 0) << a->readAllStandardError().toStdString();
  EXPECT_EQ(b->exitCode(), 0) << b->readAllStandardError().toStdString();
  // One session generated both bills, the other nothing and said so.
  const QByteArray tutto = outA + outB;
  // Which session wins is left to chance, so the two outputs are joined and each outcome is
  // counted once.
  EXPECT_EQ(tutto.count("GENERATI\n"), 1) << tutto.toStdString();
  EXPECT_EQ(tutto.count("NESSUNO\n"), 1) << tutto.toStdString();
  EXPECT_TRUE(tutto.contains(accountingmsg::kNessunEffetto)) << tutto.toStdString();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM Scadenze WHERE FlEffetto = 1"), 2);
  EXPECT_EQ(Int("SELECT COUNT(DISTINCT ProtocolloEP) FROM Scadenze WHERE FlEffetto = 1"), 2);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovContabiliT WHERE Esercizio = 2031"), 2);
  // 5 + 2 = 7: the session that generated nothing used up no numbers.
  EXPECT_EQ(Int("SELECT ProgrEffettoCli FROM ProtPartite WHERE Esercizio = 2031"), 7);
  EXPECT_EQ(Saldo("CL", "C0001"), -100);
  EXPECT_EQ(Saldo("SC", "18010002"), 100);
}

TAVO_INSTANTIATE_BACKENDS(BillsTest);

}  // namespace
