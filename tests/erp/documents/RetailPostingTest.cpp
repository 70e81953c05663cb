// The posting of retail sales into accounting and VAT on the DEMO company:
// causal "CO" on the receipts register (series 5, last number 7) with the
// takings account 46010001 as fixed counterpart and sign "D"; sales causal
// "VN" with net prices, "VB" with VAT-inclusive ones; revenue 40010001, cash
// 18010001, cards 18010003, VAT on takings 25010001. The totals rows of each
// sale are the ones the totals engine writes for it.
#include "DocumentsFixture.h"

#include "erp/accounting/DMI_BCan.h"
#include "erp/accounting/DMI_BCge.h"
#include "erp/accounting/DMI_BPCF.h"
#include "erp/accounting/DMI_BPra.h"
#include "erp/documents/DMI_SVed.h"
#include "erp/documents/DocumentMessages.h"
#include "support/TestConnections.h"
#include "support/DemoTipiRigo.h"

using namespace documentstest;

namespace {

// Each test inserts retail sales with their totals and collection rows, runs the posting through
// Contabilizza and reads the result back as short strings and counts. A definitive run writes
// ledger, VAT, counters and the posted flag in the company database; a trial run writes the same
// ledger rows to a work table in a local SQLite database. The accounting, cost-centre and sales
// modules share the fixture's company connection, and the sales module also needs the local one
// set before a run. Sales are grouped by day and kind of collection, one movement for each group,
// and a group that fails is rolled back by itself.
class RetailPostingTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    if (!company) return;
    cge.reset(CreaDMIBCge(nullptr));
    cge->SetDatabase(company.get());
    can.reset(CreaDMIBCan(nullptr));
    can->SetDatabase(company.get());
    sved.reset(CreaDMISVed(nullptr));
    sved->SetDatabase(company.get());
    // The session's local work database is SQLite on every backend.
    scratchLocale = tavotest::CreateScratch(tavotest::Backend::SQLite);
    ASSERT_TRUE(scratchLocale);
    locale = std::make_unique<TXDatabase>();
    tavotest::ConfigureConnection(*locale, *scratchLocale, "locale", tdbLocale);
    locale->SetDatabaseName("LocaleVendite");
    locale->SetPathDizionario(tavotest::DictionaryDir());
    locale->Open();
    sved->SetDatabaseLocale(locale.get());
    // Drops what the preparation may have shown, so that Shown() holds the messages of the test
    // itself.
    presenter->Clear();
  }
  void TearDown() override {
    // The modules go before the databases they were given: sved holds the local connection, which
    // in turn is open on the scratch database. The company connection belongs to the base fixture
    // and is closed last.
    sved.reset();
    can.reset();
    cge.reset();
    locale.reset();
    scratchLocale.reset();
    DocumentsTest::TearDown();
  }

  // A sale of `quando` (2026-03-03 unless a test moves it) with its totals
  // rows and one collection of its total.
  void Vendita(int k, const char* causale, int tipoIncasso, double imponibile, double iva,
               const char* ricavo = "40010001", const char* contoIncasso = "18010001") {
    // TotDocumento, the TDC row and the collection all take this one sum, so a sale is consistent
    // by construction: 100 + 22 gives 122 in all three.
    const double totale = imponibile + iva;
    Insert("VenditeDettT", {{"KVenditaDettT", k},
                            {"Anno", 2026},
                            {"Serie", 1},
                            {"Numero", k},
                            {"IdCausale", causale},
                            {"IdClienteTp", "CL"},
                            {"IdCliente", "C0001"},
                            {"IdDivisa", "EUR"},
                            {"Cambio", 1},
                            {"DataDocumento", quando},
                            {"FlTipoIncasso", tipoIncasso},
                            {"FlContab", 0},
                            {"TotDocumento", totale},
                            {"NumeroScontrino", k}});
    // Numbers the totals rows 1 to 4 in the order of the calls below. Tests that add rows of their
    // own to a sale start from 9 upwards to stay clear of them.
    int p = 0;
    auto tot = [&](const char* tipo, const char* codice, double i1, double i2, double i3) {
      Insert("VenditeDettTot", {{"KVenditaDettT", k},
                                {"TipoRecord", tipo},
                                {"Progressivo", ++p},
                                {"Codice", codice},
                                {"Importo1", i1},
                                {"Importo2", i2},
                                {"Importo3", i3},
                                {"Controvalore1", i1},
                                {"Controvalore2", i2},
                                {"Controvalore3", i3}});
    };
    tot("TDC", "", totale, 0, 0);
    tot("IVA", "22", imponibile, iva, 0);
    tot("TII", "", 0, iva, 0);
    // This row carries the revenue account in Codice, and the posting takes its revenue row from
    // it. Passing an unknown account as ricavo is how a test makes a group fail halfway.
    tot("PNC", ricavo, imponibile, 0, 0);
    // Kind 3 fills the POS account and amounts and leaves the cash columns empty or zero; the
    // other kinds used here, 0 and 5, do the reverse.
    const bool carta = tipoIncasso == 3;
    // The collection's key is the sale's own key k, so a second collection for a sale needs a key
    // outside that range; the tests use 101.
    Insert("VenditeDettInc", {{"KVenditaDettInc", k},
                              {"KVenditaDettT", k},
                              {"FlTipoIncasso", tipoIncasso},
                              {"IdContoCont", carta ? "" : contoIncasso},
                              {"IncassoContN", carta ? 0 : totale},
                              {"CVLIncassoContN", carta ? 0 : totale},
                              {"IdContoPOS", carta ? contoIncasso : ""},
                              {"IncassoPOSN", carta ? totale : 0},
                              {"CVLIncassoPOSN", carta ? totale : 0}});
  }
  // What one run answers: its result, its messages and the output arguments, which start at zero
  // so that a run that posts nothing can be told by numCont.
  struct Esito {
    bool ok = false;
    QStringList risultato;
    int esercizio = 0, protDa = 0, protA = 0, numCont = 0;
    QString ultimo;
  };
  // Runs the posting once over the sales not yet posted. The program name CONTVD is also the one
  // under which sales are reserved, so a test that wants to collide with the run must reserve
  // under the same name. The account given for the takings is the same one the causal has as fixed
  // counterpart.
  Esito Contabilizza(bool definitiva, bool raggIncassi = false) {
    TParamContabilizzaVendDett p;
    p.FlDefinitiva = definitiva;
    p.SerieDa = p.SerieA = -1;
    p.Programma = "CONTVD";
    p.FlRaggIncassi = raggIncassi;
    p.IdContoCorrispettivi = "46010001";
    Esito e;
    e.ok = sved->ContabilizzaFatturaVenDett(p, e.risultato, e.esercizio, e.protDa, e.protA, e.numCont, e.ultimo);
    return e;
  }
  // The rows of the movements: "account side amount counterpart order", by protocol and order.
  QStringList Righe(TXDatabase& dbx, const QString& tabella) {
    // The side is told by which amount is not zero, so each string shows one side and one amount,
    // such as "1 46010001 D 183.00 DIVERSI 1024". Sorting by protocol and row number makes the
    // lists comparable as a whole. The connection is a parameter because a trial run leaves its
    // rows in the local database and a definitive one in the company's.
    QStringList out;
    for (const auto& r :
         sqlrows::AllRows(dbx, "SELECT Protocollo, IdConto, Dare, Avere, IdContropartita, NumOrdine FROM " + tabella +
                                   " ORDER BY Protocollo, NumOrdine")) {
      const bool dare = r.Amount("Dare") != 0;
      out << QString("%1 %2 %3 %4 %5 %6")
                 .arg(r.Int("Protocollo"))
                 .arg(r.Text("IdConto").trimmed(), dare ? "D" : "A")
                 .arg(double(dare ? r.Amount("Dare") : r.Amount("Avere")), 0, 'f', 2)
                 .arg(r.Text("IdContropartita").trimmed())
                 .arg(r.Int("NumOrdine"));
    }
    return out;
  }
  int Conta(const QString& sql) { return Scalar(sql).toInt(); }

  // The date Vendita gives to the next sale; a test that needs another day or time changes it
  // before the call.
  QDateTime quando{QDate(2026, 3, 3), QTime()};
  std::unique_ptr<TDMIBCge> cge;
  std::unique_ptr<TDMIBCan> can;
  std::unique_ptr<TDMISVed> sved;
  std::unique_ptr<tavotest::ScratchDatabase> scratchLocale;
  std::unique_ptr<TXDatabase> locale;
};

TEST_P(RetailPostingTest, TwoCashSalesOfADayPostAsOneMovementWithItsVatMovement) {
  Vendita(1, "VN", 0, 100, 22);
  Vendita(2, "VN", 0, 50, 11);
  // Read before the run, because the protocol expected below is this counter plus one.
  const int progressivo = Scalar("SELECT Progressivo FROM ProtContabili WHERE Esercizio = 2026").toInt();
  const Esito e = Contabilizza(true);
  ASSERT_TRUE(e.ok) << e.risultato.join(" | ").toStdString() << Shown().join(" | ").toStdString();
  const int prot = progressivo + 1;
  const QString p = QString::number(prot);
  // The two sales add up to 150 + 33 = 183. The takings account is debited with the total against
  // VAT and revenue, then credited with the same 183 when the cash comes in, so it ends at zero.
  // The first row's counterpart is DIVERSI because two accounts stand against it, and row numbers
  // go up in steps of 1024.
  EXPECT_EQ(Righe(*company, "MovContabili"),
            QStringList({p + " 46010001 D 183.00 DIVERSI 1024", p + " 25010001 A 33.00 46010001 2048",
                         p + " 40010001 A 150.00 46010001 3072", p + " 18010001 D 183.00 46010001 4096",
                         p + " 46010001 A 183.00 18010001 5120"}));
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MovContabiliT"), 1);
  EXPECT_EQ(Conta("SELECT COUNT(DISTINCT KMovConT) FROM MovContabili"), 1);
  EXPECT_EQ(Scalar("SELECT Progressivo FROM ProtContabili WHERE Esercizio = 2026").toInt(), prot);
  // The receipts register stood at 7: both sales together use one number, 8.
  EXPECT_EQ(Scalar("SELECT NumUltCorr FROM ProtIva WHERE Anno = 2026 AND Serie = 5").toInt(), 8);
  const auto testaIva = sqlrows::AllRows(*company, "SELECT Protocollo, TotDocumento, Imponibile, Imposta FROM MovIvaT");
  ASSERT_EQ(testaIva.size(), 1);
  EXPECT_EQ(testaIva[0].Int("Protocollo"), 8);
  EXPECT_DOUBLE_EQ(double(testaIva[0].Amount("TotDocumento")), 183);
  const auto iva = sqlrows::AllRows(*company, "SELECT IdIva, Imponibile, Imposta, NRegistrazione, KMovcon FROM MovIva");
  ASSERT_EQ(iva.size(), 1);
  EXPECT_EQ(iva[0].Text("IdIva").trimmed(), "22");
  EXPECT_DOUBLE_EQ(double(iva[0].Amount("Imponibile")), 150);
  EXPECT_DOUBLE_EQ(double(iva[0].Amount("Imposta")), 33);
  // The lowest row key of the movement is its link to the rest: the VAT row's KMovcon and the
  // KMovconDoc of both sales must hold it.
  const int primo = Scalar("SELECT MIN(KMovCon) FROM MovContabili").toInt();
  EXPECT_EQ(iva[0].Int("KMovcon"), primo);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM VenditeDettT WHERE FlContab = 1 AND KMovconDoc = " + QString::number(primo)),
            2);
  EXPECT_DOUBLE_EQ(double(sqlrows::AmountOf(Scalar("SELECT SUM(Dare) - SUM(Avere) FROM MovContabili"))), 0);
  // Each account touched has one balance row for the year, even though the takings account is
  // moved by two rows of the movement.
  for (const char* conto : {"46010001", "18010001", "40010001", "25010001"})
    EXPECT_EQ(Conta(QString("SELECT COUNT(*) FROM ContiSaldi WHERE IdConto = '%1' AND Esercizio = 2026").arg(conto)), 1)
        << conto;
  EXPECT_DOUBLE_EQ(double(sqlrows::AmountOf(
                       Scalar("SELECT DareCorrente FROM ContiSaldi WHERE IdConto = '18010001' AND Esercizio = 2026"))),
                   183);
  EXPECT_EQ(e.numCont, 1);
  EXPECT_EQ(e.protDa, prot);
  EXPECT_EQ(e.protA, prot);
  EXPECT_EQ(e.esercizio, 2026);
  EXPECT_EQ(e.ultimo, QString("Registrazione: 2026/%1 - Protocollo Iva: 8").arg(prot));
  // Posted sales are not selected again.
  const Esito seconda = Contabilizza(true);
  EXPECT_FALSE(seconda.ok);
  EXPECT_EQ(seconda.risultato, QStringList{documentmsg::kNessunDocumento});
}

TEST_P(RetailPostingTest, EachSaleOfADayIsPostedOnceWhateverItsTime) {
  // Cash sales of 100.00 + 22.00 and 50.00 + 11.00; each case on sales of its
  // own (the earlier cases' sales are posted by then).
  struct Caso {
    // A case is one or two sales and the movements they must give. In "150.00/33.00/150.00" the
    // last figure is the taxable amount read from the VAT movement and not from the ledger, so the
    // two are checked against each other.
    const char* nome;
    QDateTime prima, seconda;  // an invalid second: one sale only
    QStringList movimenti;     // "revenue/VAT/VAT taxable" of each movement
  };
  const QDate giorno(2026, 3, 4);
  const Caso casi[] = {
      {"one day at two times",
       QDateTime(giorno, QTime(9, 15)),
       QDateTime(giorno, QTime(17, 40)),
       {"150.00/33.00/150.00"}},
      {"two days",
       QDateTime(giorno, QTime(9, 15)),
       QDateTime(giorno.addDays(1), QTime(17, 40)),
       {"100.00/22.00/100.00", "50.00/11.00/50.00"}},
      {"one sale", QDateTime(giorno, QTime(9, 15)), QDateTime(), {"100.00/22.00/100.00"}},
  };
  // Keeps counting through the cases, so that sales never share a key or number and the sales of
  // one case can be picked out by key.
  int k = 0;
  auto importo = [](const QVariant& v) { return QString::number(double(sqlrows::AmountOf(v)), 'f', 2); };
  // "revenue/VAT" of each movement of the rows' table, by protocol.
  auto movimenti = [&](TXDatabase& dbx, const QString& tabella, int da, int a) {
    QStringList out;
    for (const auto& r : sqlrows::AllRows(
             dbx,
             "SELECT Protocollo, SUM( CASE WHEN IdConto = '40010001' THEN Avere ELSE 0 END ) AS Ricavo, SUM( CASE WHEN "
             "IdConto = '25010001' THEN Avere ELSE 0 END ) AS Iva, MIN( KMovCon ) AS Primo FROM " +
                 tabella +
                 QString(" WHERE Protocollo BETWEEN %1 AND %2 GROUP BY Protocollo ORDER BY Protocollo").arg(da).arg(a)))
      out << importo(r.Value("Ricavo")) + "/" + importo(r.Value("Iva")) + "/" +
                 (&dbx == company.get()
                      ? importo(Scalar("SELECT SUM( Imponibile ) FROM MovIva WHERE KMovcon = " + r.Text("Primo")))
                      : QString("-"));
    return out;
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    const int primaVendita = k + 1;
    quando = c.prima;
    Vendita(++k, "VN", 0, 100, 22);
    if (c.seconda.isValid()) {
      quando = c.seconda;
      Vendita(++k, "VN", 0, 50, 11);
    }
    // The trial's expectation is the case's own without the VAT movement's part:
    // "150.00/33.00/150.00" becomes "150.00/33.00/-".
    QStringList prova;
    for (const QString& m : c.movimenti) prova << m.section('/', 0, 1) + "/-";
    // The trial comes first because it leaves the sales unposted, and the definitive run can then
    // take the same ones. In the reverse order the trial would find nothing to do.
    const Esito t = Contabilizza(false);
    ASSERT_TRUE(t.ok) << t.risultato.join(" | ").toStdString();
    // Trial protocols start at 1 in each run. The third case expects one movement after the second
    // case had two, so this also checks that rows of an earlier trial do not stay in the work
    // table.
    EXPECT_EQ(movimenti(*locale, "t_FattureMovCont", 1, 99), prova);
    EXPECT_EQ(t.numCont, c.movimenti.size());
    const Esito e = Contabilizza(true);
    ASSERT_TRUE(e.ok) << e.risultato.join(" | ").toStdString() << Shown().join(" | ").toStdString();
    EXPECT_EQ(movimenti(*company, "MovContabili", e.protDa, e.protA), c.movimenti);
    // Protocols are taken without gaps: two movements make protA one more than protDa.
    EXPECT_EQ(e.protA - e.protDa + 1, c.movimenti.size());
    // Every sale posted, by the movement of its own day.
    EXPECT_EQ(Conta(QString("SELECT COUNT(*) FROM VenditeDettT WHERE KVenditaDettT >= %1 AND FlContab = 1 AND "
                            "KMovconDoc IN ( SELECT KMovCon FROM MovContabili WHERE NumOrdine = 1024 AND Protocollo "
                            "BETWEEN %2 AND %3 )")
                        .arg(primaVendita)
                        .arg(e.protDa)
                        .arg(e.protA)),
              k - primaVendita + 1);
    // The movement is dated the sales' day.
    EXPECT_EQ(sqlrows::FirstRow(*company,
                                QString("SELECT DataMovimento FROM MovContabiliT WHERE Protocollo = %1").arg(e.protDa))
                  ->Day("DataMovimento"),
              dayNumberFromDate(giorno));
  }
}

TEST_P(RetailPostingTest, ASaleAnotherRunPostedMeanwhileStopsItsGroup) {
  // Another run marks sale 2 as posted after this one selected it: the
  // group, whose totals counted it, is not posted.
  class Contesa : public TDMISVed {
   public:
    bool fatto = false;
    // The posting calls this while it builds a group, after the sales have been selected, which
    // makes it a place to step in between the selection and the marking of the sales. The flag
    // limits the update to the first call.
    void ImpostaTestataRigoCont() override {
      if (!fatto) Database().ExecSQL("UPDATE VenditeDettT SET FlContab = 1 WHERE KVenditaDettT = 2");
      fatto = true;
      TDMISVed::ImpostaTestataRigoCont();
    }
  };
  auto* contesa = new Contesa;
  sved.reset(contesa);
  // The subclass is built with new and not through CreaDMISVed, so the global pointer is set by
  // hand. Both databases are given again as well, since SetUp gave them to the module just
  // replaced.
  DMISVed = contesa;
  contesa->SetDatabase(company.get());
  contesa->SetDatabaseLocale(locale.get());
  Vendita(1, "VN", 0, 100, 22);
  Vendita(2, "VN", 0, 50, 11);
  const Esito e = Contabilizza(true);
  EXPECT_FALSE(e.ok);
  // The message names the day of the group. Sale 1 could still have been posted, but its amounts
  // are already added to those of sale 2, so the whole group is given up.
  EXPECT_EQ(e.risultato,
            QStringList{"Vendite del 03/03/2026 già contabilizzate da un altro utente: registrazione non eseguita"});
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MovContabili"), 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MovIva"), 0);
  // Zero and not one: the override's update went through the module's own connection, inside the
  // group's transaction, and is undone with it.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM VenditeDettT WHERE FlContab = 1"), 0);
  EXPECT_EQ(Scalar("SELECT NumUltCorr FROM ProtIva WHERE Anno = 2026 AND Serie = 5").toInt(), 7);
}

TEST_P(RetailPostingTest, ATrialRunWritesOnlyTheWorkTable) {
  Vendita(1, "VN", 0, 100, 22);
  Vendita(2, "VN", 0, 50, 11);
  const Esito e = Contabilizza(false);
  ASSERT_TRUE(e.ok) << e.risultato.join(" | ").toStdString();
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
  // The same five rows that the definitive run writes for these sales, under protocol 1 of the
  // work table instead of the next one of the company's counter.
  EXPECT_EQ(Righe(*locale, "t_FattureMovCont"),
            QStringList({"1 46010001 D 183.00 DIVERSI 1024", "1 25010001 A 33.00 46010001 2048",
                         "1 40010001 A 150.00 46010001 3072", "1 18010001 D 183.00 46010001 4096",
                         "1 46010001 A 183.00 18010001 5120"}));
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MovContabili"), 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MovIva"), 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM VenditeDettT WHERE FlContab = 1"), 0);
  // A trial run takes no number from the receipts register, and with nothing registered the text
  // of the last registration stays empty.
  EXPECT_EQ(Scalar("SELECT NumUltCorr FROM ProtIva WHERE Anno = 2026 AND Serie = 5").toInt(), 7);
  EXPECT_EQ(e.ultimo, "");
}

TEST_P(RetailPostingTest, ACardSaleFormsAGroupOfItsOwnUnlessCollectionsAreGrouped) {
  Vendita(1, "VN", 0, 100, 22);
  Vendita(2, "VN", 0, 50, 11);
  // A card sale of 10 + 2.20 = 12.20 on the same day, collected on the card account.
  Vendita(3, "VN", 3, 10, 2.2, "40010001", "18010003");
  {
    const Esito e = Contabilizza(false);
    ASSERT_TRUE(e.ok) << e.risultato.join(" | ").toStdString();
    const QStringList righe = Righe(*locale, "t_FattureMovCont");
    // Two groups of five rows each: cash under protocol 1, the card under protocol 2.
    EXPECT_EQ(righe.size(), 10) << righe.join(" | ").toStdString();
    EXPECT_TRUE(righe.contains("2 18010003 D 12.20 46010001 4096")) << righe.join(" | ").toStdString();
  }
  {
    const Esito e = Contabilizza(false, true);
    ASSERT_TRUE(e.ok) << e.risultato.join(" | ").toStdString();
    // With the collections grouped, the three sales make one movement: 183.00 + 12.20 = 195.20,
    // VAT 33.00 + 2.20, revenue 150.00 + 10.00. Each collection account keeps a row of its own, so
    // the closing credit on the takings account has DIVERSI as counterpart.
    EXPECT_EQ(Righe(*locale, "t_FattureMovCont"),
              QStringList({"1 46010001 D 195.20 DIVERSI 1024", "1 25010001 A 35.20 46010001 2048",
                           "1 40010001 A 160.00 46010001 3072", "1 18010001 D 183.00 46010001 4096",
                           "1 18010003 D 12.20 46010001 5120", "1 46010001 A 195.20 DIVERSI 6144"}));
  }
}

TEST_P(RetailPostingTest, AGroupThatCannotBePostedLeavesTheOthers) {
  // Without the fixed counterpart each payment kind posts on its own account.
  Exec("UPDATE CausaliContab SET IdContropartita = '' WHERE IdCausale = 'CO'");
  // Puts the card account in a state that the posting refuses, while the cash account stays
  // usable; the two sales form separate groups, so one of them can fail without the other.
  Exec("UPDATE PianoConti SET IdStato = 9 WHERE IdConto = '18010003'");
  Vendita(1, "VN", 0, 100, 22);
  Vendita(3, "VN", 3, 10, 2.2, "40010001", "18010003");
  const Esito e = Contabilizza(true);
  // The result is false as soon as one group fails, even with another one posted. A caller has to
  // read numCont and the messages to know what was done.
  EXPECT_FALSE(e.ok);
  EXPECT_EQ(e.risultato, QStringList{documentmsg::kClienteBloccato});
  EXPECT_EQ(e.numCont, 1);
  // Read after the run: the refused group leaves the counter alone, so its value is the protocol
  // of the cash movement.
  const QString p = Scalar("SELECT Progressivo FROM ProtContabili WHERE Esercizio = 2026").toString();
  // The cash sale: no collection rows on its own cash account.
  EXPECT_EQ(Righe(*company, "MovContabili"),
            QStringList({p + " 18010001 D 122.00 DIVERSI 1024", p + " 25010001 A 22.00 18010001 2048",
                         p + " 40010001 A 100.00 18010001 3072"}));
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM VenditeDettT WHERE FlContab = 1"), 1);
  EXPECT_EQ(Scalar("SELECT FlContab FROM VenditeDettT WHERE KVenditaDettT = 3").toInt(), 0);
  EXPECT_EQ(Scalar("SELECT NumUltCorr FROM ProtIva WHERE Anno = 2026 AND Serie = 5").toInt(), 8);
  // Without a main window the progress display shows nothing, and its
  // steps are kept: one per group, the failed one too, then the close.
  ASSERT_TRUE(sved->Avanzamento());
  using P = TPassoAvanzamento;
  EXPECT_EQ(sved->Avanzamento()->Passi(),
            QList<P>({P{P::Inizio, 2, "Elaborazione in corso. Attendere..."}, P{P::Avanzamento, 1, ""},
                      P{P::Avanzamento, 2, ""}, P{P::Fine, 2, ""}}));
  EXPECT_FALSE(sved->Avanzamento()->Aperto());
}

TEST_P(RetailPostingTest, AFailureInsideTheSecondGroupRollsBackThatGroupAlone) {
  Vendita(1, "VN", 0, 100, 22);
  // The account is unknown, so the card group cannot be completed once its posting has begun. The
  // cash group comes first and is already committed by then.
  Vendita(3, "VN", 3, 10, 2.2, "NOCONTO", "18010003");
  const int progressivo = Scalar("SELECT Progressivo FROM ProtContabili WHERE Esercizio = 2026").toInt();
  const Esito e = Contabilizza(true);
  EXPECT_EQ(e.risultato, QStringList{"Codice conto <NOCONTO> non valido"});
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MovContabiliT"), 1);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MovIvaT"), 1);
  // The counters show one movement and one receipts number used, not two: those of the failed
  // group are given back, and the next run can take them without a gap.
  EXPECT_EQ(Scalar("SELECT Progressivo FROM ProtContabili WHERE Esercizio = 2026").toInt(), progressivo + 1);
  EXPECT_EQ(Scalar("SELECT NumUltCorr FROM ProtIva WHERE Anno = 2026 AND Serie = 5").toInt(), 8);
  EXPECT_EQ(Scalar("SELECT FlContab FROM VenditeDettT WHERE KVenditaDettT = 3").toInt(), 0);
  // Mended, the next run posts it once.
  Exec("UPDATE VenditeDettTot SET Codice = '40010001' WHERE Codice = 'NOCONTO'");
  const Esito seconda = Contabilizza(true);
  ASSERT_TRUE(seconda.ok) << seconda.risultato.join(" | ").toStdString();
  // The second run adds the card sale alone; the cash sale is marked as posted and is not taken
  // again.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MovContabiliT"), 2);
  EXPECT_EQ(Scalar("SELECT NumUltCorr FROM ProtIva WHERE Anno = 2026 AND Serie = 5").toInt(), 9);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM VenditeDettT WHERE FlContab = 1"), 2);
}

TEST_P(RetailPostingTest, ACausalNotOnTheReceiptsRegisterPostsNothing) {
  // Moves the causal to another type of register. The posting checks this before it forms any
  // group, hence the single message and numCont at zero in both kinds of run.
  Exec("UPDATE CausaliContab SET FlTipoRegistro = 1, NumRegistro = 1 WHERE IdCausale = 'CO'");
  Vendita(1, "VN", 0, 100, 22);
  for (const bool definitiva : {false, true}) {
    SCOPED_TRACE(definitiva ? "definitive" : "trial");
    const Esito e = Contabilizza(definitiva);
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.risultato, QStringList{"Tipo registro errato"});
    EXPECT_EQ(e.numCont, 0);
  }
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MovContabili"), 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM VenditeDettT WHERE FlContab = 1"), 0);
}

TEST_P(RetailPostingTest, ASaleReservedElsewhereStopsTheRunAndLeavesNothingReserved) {
  Vendita(1, "VN", 0, 100, 22);
  Vendita(2, "VN", 0, 50, 11);
  // Another session running the posting holds sale 2.
  auto altra = tavotest::OpenCompanyDatabase(*db);
  // The same table, program name and key that the run uses for sale 2; with another program name
  // the two would not meet.
  ASSERT_TRUE(altra->Prenota("VenditeDettT", "CONTVD", "2"));
  const Esito e = Contabilizza(true);
  EXPECT_FALSE(e.ok);
  const QString testo =
      "Attenzione, il documento <2026/1/2> è attualmete in uso da un altro utente.\nLa contabilizzazione al momento non "
      "può essere effettuata.";
  // The sale is named as year/series/number. The text is both shown to the user and returned among
  // the run's messages.
  EXPECT_EQ(e.risultato, QStringList{testo});
  EXPECT_EQ(Shown(), QStringList{testo});
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MovContabili"), 0);
  // Sale 1 was reserved by the run and given back.
  EXPECT_TRUE(altra->Prenota("VenditeDettT", "CONTVD", "1"));
  // Both reservations must be given up here, or the last run would stop on them just as the first
  // one did.
  for (const char* k : {"1", "2"}) altra->Rilascia("VenditeDettT", "CONTVD", k);
  EXPECT_TRUE(Contabilizza(true).ok);
}

TEST_P(RetailPostingTest, AVatInclusiveGroupSplitsItsGrossAndAdjustsTheFirstRevenueRow) {
  // 9.84 + 2.16 is a gross of 12.00 for each sale, 24.00 for the group. Splitting the group's
  // gross gives 24.00 / 1.22 = 19.67 and 4.33 of VAT, one cent away from the 19.68 and 4.32 that
  // the two sales add up to.
  Vendita(1, "VB", 0, 9.84, 2.16);
  Vendita(2, "VB", 0, 9.84, 2.16);
  // A negative rounding of the second sale.
  Insert("VenditeDettTot", {{"KVenditaDettT", 2},
                            {"TipoRecord", "TAR"},
                            {"Progressivo", 9},
                            {"Codice", ""},
                            {"Importo1", -0.02},
                            {"Importo2", 0},
                            {"Importo3", 0},
                            {"Controvalore1", -0.02},
                            {"Controvalore2", 0},
                            {"Controvalore3", 0}});
  const Esito e = Contabilizza(true);
  ASSERT_TRUE(e.ok) << e.risultato.join(" | ").toStdString();
  const QString p = Scalar("SELECT Progressivo FROM ProtContabili WHERE Esercizio = 2026").toString();
  // The revenue row carries 19.67 and not the 19.68 of the two PNC rows, so that it agrees with
  // the VAT split off the gross. The rounding of 0.02 has a pair of rows of its own between
  // account 48020001 and the takings account, which moves the collection rows on to 6144 and 7168.
  EXPECT_EQ(Righe(*company, "MovContabili"),
            QStringList({p + " 46010001 D 24.00 DIVERSI 1024", p + " 25010001 A 4.33 46010001 2048",
                         p + " 40010001 A 19.67 46010001 3072", p + " 48020001 A 0.02 46010001 4096",
                         p + " 46010001 D 0.02 48020001 5120", p + " 18010001 D 24.00 46010001 6144",
                         p + " 46010001 A 24.00 18010001 7168"}));
  EXPECT_DOUBLE_EQ(double(sqlrows::AmountOf(Scalar("SELECT SUM(Dare) - SUM(Avere) FROM MovContabili"))), 0);
  const auto iva = sqlrows::AllRows(*company, "SELECT Imponibile, Imposta FROM MovIva");
  ASSERT_EQ(iva.size(), 1);
  // The rounding stays out of the VAT movement: taxable amount and tax still add up to 24.00.
  EXPECT_DOUBLE_EQ(double(iva[0].Amount("Imponibile")), 19.67);
  EXPECT_DOUBLE_EQ(double(iva[0].Amount("Imposta")), 4.33);
}

// --- cost centres ----------------------------------------------------------------

class RetailCostCentresTest : public RetailPostingTest {
 protected:
  void SetUp() override {
    RetailPostingTest::SetUp();
    if (!company) return;
    // Cost-centre movements need both flags: the causal's here and the revenue account's on the
    // next line. The other accounts of the movement are left as they are.
    Exec("UPDATE CausaliContab SET FlContCosto = 1 WHERE IdCausale = 'CO'");
    Exec("UPDATE Conti SET FlContAnalitica = 1 WHERE IdConto = '40010001'");
    Insert("ContiCCR", {{"IdContoCCR", "CC03"},
                        {"DsContoCCR", "Negozio"},
                        {"IdMastroCCR", "M01"},
                        {"FlUtilizzo", 0},
                        {"FlTipo", 0},
                        {"FlTransitorio", 0}});
  }
  // A detail row of sale kT. It sits on the same revenue account that Vendita writes in the PNC
  // row, and nn should add up to that row's amount over the sale's rows: 60 and 40 for a revenue
  // of 100. An empty centro leaves the centre to be found by other means or refused, depending on
  // the option FlGesCommesse.
  void Rigo(int kT, int k, const char* centro, double nn) {
    Insert("VenditeDettR", {{"KVenditaDettR", k},
                            {"KVenditaDettT", kT},
                            {"NumOrdine", k * 1024},
                            {"TipoRigo", tipirigodemo::kProdotto},
                            {"IdProdotto", "VIT-M6X20"},
                            {"IdIva", "22"},
                            {"Quantita", 1},
                            {"IdConto", "40010001"},
                            {"IdContoCCR", centro},
                            {"IdVoceCR", ""},
                            {"IdCommessa", ""},
                            {"ControvaloreNN", nn}});
  }
  // Three equal shares of 33.33 %, which make 99.99 % and not 100: the missing part is what the
  // test of the last share relies on.
  void Chiavi(const char* periodo) {
    int n = 0;
    for (const char* c : {"CC01", "CC02", "CC03"})
      Insert("RipContiCCR", {{"IdConto", "40010001"},
                             {"IdPeriodo", periodo},
                             {"NumRigo", ++n},
                             {"IdContoCCR", c},
                             {"IdVoceCR", ""},
                             {"Parametro", 1},
                             {"Percentuale", 33.33}});
  }
  // Each string joins the header's totals to one of its rows, as in "0.00/100.00 CC01 0.00/33.33
  // 1024". The order is by row number alone, which suits tests that leave one cost-centre
  // movement; with more of them their rows would be mixed.
  QStringList Analitica() {
    QStringList out;
    for (const auto& r : sqlrows::AllRows(*company,
                                          "SELECT T.Dare AS TD, T.Avere AS TA, R.IdContoCCR, R.Dare, R.Avere, "
                                          "R.NumOrdine FROM MovAnaliticaR R INNER JOIN MovAnaliticaT T ON "
                                          "T.KMovcomT = R.KMovcomT ORDER BY R.NumOrdine"))
      out << QString("%1/%2 %3 %4/%5 %6")
                 .arg(double(r.Amount("TD")), 0, 'f', 2)
                 .arg(double(r.Amount("TA")), 0, 'f', 2)
                 .arg(r.Text("IdContoCCR").trimmed())
                 .arg(double(r.Amount("Dare")), 0, 'f', 2)
                 .arg(double(r.Amount("Avere")), 0, 'f', 2)
                 .arg(r.Int("NumOrdine"));
    return out;
  }
};

TEST_P(RetailCostCentresTest, ARevenueRowIsSpreadByTheKeysOfItsAccountTheLastShareTakingTheDifference) {
  // With the option at 0 the shares come from the account's keys, so the sales row can go without
  // a centre. With 1 the centre is asked of the sales row itself.
  SetOption("BCAN", "01", "FlGesCommesse", "0");
  Chiavi("2026");
  Vendita(1, "VN", 0, 100, 22);
  Rigo(1, 11, "", 100);
  const Esito e = Contabilizza(true);
  ASSERT_TRUE(e.ok) << e.risultato.join(" | ").toStdString() << Shown().join(" | ").toStdString();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MovAnaliticaT"), 1);
  // 33.33 % of 100.00 gives 33.33 to the first two centres; the third takes what is left, 100.00 -
  // 66.66 = 33.34, so that the rows add up to the header.
  EXPECT_EQ(Analitica(), QStringList({"0.00/100.00 CC01 0.00/33.33 1024", "0.00/100.00 CC02 0.00/33.33 2048",
                                      "0.00/100.00 CC03 0.00/33.34 3072"}));
  // The cost-centre header points to the revenue row of the ledger, unlike the VAT row, which
  // points to the first row of the movement.
  EXPECT_EQ(Scalar("SELECT KMovcon FROM MovAnaliticaT").toInt(),
            Scalar("SELECT KMovCon FROM MovContabili WHERE IdConto = '40010001'").toInt());
  // The centres' balances (by centre alone: the DEMO keeps no account per centre).
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM ContiCCRSaldi WHERE IdContoCCR IN ('CC01', 'CC02', 'CC03') AND Avere <> 0"), 3);
}

TEST_P(RetailCostCentresTest, NoKeyValidAtTheDateGivesNoCostCentreMovement) {
  SetOption("BCAN", "01", "FlGesCommesse", "0");
  // The period ends on 31/12/2025 and the sale is of 03/03/2026, so its keys exist but do not
  // apply.
  Insert("PeriodiRip", {{"IdPeriodo", "2025"},
                        {"DsPeriodo", "Anno 2025"},
                        {"DataInizio", QDateTime(QDate(2025, 1, 1), QTime())},
                        {"DataFine", QDateTime(QDate(2025, 12, 31), QTime())}});
  Chiavi("2025");
  Vendita(1, "VN", 0, 100, 22);
  Rigo(1, 11, "", 100);
  const Esito e = Contabilizza(true);
  ASSERT_TRUE(e.ok) << e.risultato.join(" | ").toStdString();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MovAnaliticaT"), 0);
  // A missing key is no error: the usual five ledger rows are posted without a cost-centre
  // movement.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MovContabili"), 5);
}

TEST_P(RetailCostCentresTest, ASalesRowWithoutCentreStopsItsGroupWhenCentresAreKept) {
  SetOption("BCAN", "01", "FlGesCommesse", "1");
  Vendita(1, "VN", 0, 100, 22);
  Rigo(1, 11, "CC01", 60);
  // One row with a centre and one without, both on the same revenue account: the good row must not
  // go through alone.
  Rigo(1, 12, "", 40);
  const Esito e = Contabilizza(true);
  EXPECT_FALSE(e.ok);
  // The empty brackets are the empty centre of row 12. The ledger is rolled back together with the
  // cost centres, so the sale stays available for the next run.
  EXPECT_EQ(e.risultato, QStringList{"Codice centro di ricavo <> non valido"});
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MovContabili"), 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MovAnaliticaT"), 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM VenditeDettT WHERE FlContab = 1"), 0);
  // Given its centre, the two rows of the revenue post on their centres.
  Exec("UPDATE VenditeDettR SET IdContoCCR = 'CC02' WHERE KVenditaDettR = 12");
  ASSERT_TRUE(Contabilizza(true).ok);
  // The centres come from the sales rows, with the amounts of those rows, 60 and 40, under a
  // header with the whole 100.00.
  EXPECT_EQ(Analitica(), QStringList({"0.00/100.00 CC01 0.00/60.00 1024", "0.00/100.00 CC02 0.00/40.00 2048"}));
}

TEST_P(RetailCostCentresTest, ARevenueRowWithMoreSharesThanTheTableHoldsIsRefusedAndItsGroupRolledBack) {
  SetOption("BCAN", "01", "FlGesCommesse", "0");
  // Writes 202 keys, one more than the 201 the message allows. They all name CC01, so it is the
  // number of shares that counts and not that of different centres. The recursive query is plain
  // enough to run on both backends.
  Exec(
      "INSERT INTO RipContiCCR (IdConto, IdPeriodo, NumRigo, IdContoCCR, IdVoceCR, Parametro, Percentuale) "
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 202) "
      "SELECT '40010001', '2026', x, 'CC01', '', 1, 0.5 FROM n");
  Vendita(1, "VN", 0, 100, 22);
  Rigo(1, 11, "", 100);
  // Shown() is compared as a whole list below, so anything shown earlier has to go.
  presenter->Clear();
  const Esito e = Contabilizza(true);
  EXPECT_FALSE(e.ok);
  const QString testo =
      "Il conto ricavi <40010001> si ripartisce su più di 201 centri di ricavo: contabilità analitica "
      "non generata";
  EXPECT_EQ(Shown(), QStringList{testo});
  // A group ended by an error is one of the run's messages too.
  EXPECT_EQ(e.risultato, QStringList{testo});
  EXPECT_EQ(e.numCont, 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MovContabili"), 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MovAnaliticaR"), 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM VenditeDettT WHERE FlContab = 1"), 0);
}

// Tests written with TEST_P belong to the fixture they name. The derived fixture does not run
// those of RetailPostingTest again, and each fixture needs a line of its own like this one for its
// tests to run.
TAVO_INSTANTIATE_BACKENDS(RetailCostCentresTest);

// --- open items and commissions ------------------------------------------------------

// Causal "CO" keeps open items: a suspended sale of C0001 (payment kind 5)
// opens item 2026/11 (the counter is set past the DEMO's items), its
// instalments in debit.
class RetailOpenItemsTest : public RetailPostingTest {
 protected:
  void SetUp() override {
    RetailPostingTest::SetUp();
    if (!company) return;
    // Open items and commissions each have a module of their own, made here because only these
    // tests need them; the posting works with them on the same company connection.
    pcf.reset(CreaDMIBPCF(nullptr));
    pcf->SetDatabase(company.get());
    pra.reset(CreaDMIBPra(nullptr));
    pra->SetDatabase(company.get());
    Exec("UPDATE CausaliContab SET FlPartite = 1, FlMovPartite = 1 WHERE IdCausale = 'CO'");
    // Past the DEMO's own items of 2026.
    Exec("UPDATE ProtPartite SET ProgrClienti = 10 WHERE Esercizio = 2026");
  }
  void TearDown() override {
    // Both modules use the company connection, so they go before the base TearDown closes it.
    pra.reset();
    pcf.reset();
    RetailPostingTest::TearDown();
  }
  // Sale k of 122.00 (kind tipoIncasso) in two instalments of 61.00.
  void Rateale(int k, int tipoIncasso) {
    // Vendita collects the whole 122.00 in one row, whatever the instalments are; a test about a
    // down payment adds or changes the collections itself. The instalments fall on 30/04 and 30/05
    // and have progressive numbers 11 and 12.
    Vendita(k, "VN", tipoIncasso, 100, 22);
    for (int n : {1, 2})
      Insert("VenditeDettTot", {{"KVenditaDettT", k},
                                {"TipoRecord", "SCD"},
                                {"Progressivo", 10 + n},
                                {"NumRata", 10 + n},
                                {"Codice", "RD"},
                                {"Importo1", 61},
                                {"Controvalore1", 61},
                                {"Data", QDateTime(QDate(2026, 3 + n, 30), QTime())}});
    // The instalments' numbers as the totals engine gives them: 1 and 2.
    Exec(QString("UPDATE VenditeDettTot SET NumRata = Progressivo - 10 WHERE KVenditaDettT = %1 AND TipoRecord = 'SCD'")
             .arg(k));
  }
  // A commission row of one agent on one instalment: 50 at 10 % gives 5.00 in Importo2, with the
  // percentage in Importo3. NumRata holds 10 + rata, which is the Progressivo of the instalment's
  // SCD row and not its final number 1 or 2. The due date follows the same rule as in Rateale, so
  // that row and instalment agree.
  void Provvigione(int k, int progressivo, int rata, const char* agente, double imponibile, double perc) {
    Insert("VenditeDettTot", {{"KVenditaDettT", k},
                              {"TipoRecord", "PRV"},
                              {"Progressivo", progressivo},
                              {"NumRata", 10 + rata},
                              {"Codice", agente},
                              {"Importo1", imponibile},
                              {"Controvalore1", imponibile},
                              {"Importo2", imponibile * perc / 100},
                              {"Controvalore2", imponibile * perc / 100},
                              {"Importo3", perc},
                              {"Data", QDateTime(QDate(2026, 3 + rata, 30), QTime())}});
  }
  // "rata type dare avere state" of the item's rows.
  QStringList Rate() {
    // SetUp leaves the counter at 10, so the condition on Protocollo keeps the DEMO's own items
    // out. Within an instalment the rows come in key order, the opening one before those that move
    // it. The two figures after the amounts are FlStato and FlMovVendita, then comes the account.
    QStringList out;
    for (const auto& r : sqlrows::AllRows(*company,
                                          "SELECT Esercizio, Protocollo, NumRata, IdTipoMovimento, Dare, Avere, "
                                          "FlStato, FlMovVendita, IdConto FROM Scadenze WHERE Protocollo > 10 "
                                          "ORDER BY NumRata, KScadenze"))
      out << QString("%1/%2/%3 %4 %5/%6 %7 %8 %9")
                 .arg(r.Int("Esercizio"))
                 .arg(r.Int("Protocollo"))
                 .arg(r.Int("NumRata"))
                 .arg(r.Text("IdTipoMovimento").trimmed())
                 .arg(double(r.Amount("Dare")), 0, 'f', 2)
                 .arg(double(r.Amount("Avere")), 0, 'f', 2)
                 .arg(r.Int("FlStato"))
                 .arg(r.Int("FlMovVendita"))
                 .arg(r.Text("IdConto").trimmed());
    return out;
  }
  // "agent type taxable commission" of the commission headers.
  QStringList Provvigioni() {
    // In key order, one line for each agent and instalment, so the same agent can appear twice.
    QStringList out;
    for (const auto& r : sqlrows::AllRows(*company,
                                          "SELECT IdAgente, TipoMovimento, Imponibile, Provvigioni FROM "
                                          "ProvvigioniT ORDER BY KProvviT"))
      out << QString("%1 %2 %3 %4")
                 .arg(r.Text("IdAgente").trimmed(), r.Text("TipoMovimento").trimmed())
                 .arg(double(r.Amount("Imponibile")), 0, 'f', 2)
                 .arg(double(r.Amount("Provvigioni")), 0, 'f', 2);
    return out;
  }
  std::unique_ptr<TDMIBPCF> pcf;
  std::unique_ptr<TDMIBPra> pra;
};

TEST_P(RetailOpenItemsTest, ASuspendedSaleOpensItsCustomersItemWithTheSalesInstalments) {
  Rateale(1, 5);
  // A down payment is recorded on the sale, but the test gives it no collection that would reach
  // the customer's account.
  Exec("UPDATE VenditeDettT SET Acconto = 20, Abbuono = 0 WHERE KVenditaDettT = 1");
  const Esito e = Contabilizza(true);
  ASSERT_TRUE(e.ok) << e.risultato.join(" | ").toStdString() << Shown().join(" | ").toStdString();
  const auto totale = sqlrows::FirstRow(*company,
                                        "SELECT IdContoTp, IdConto, FlTipoPartita, EsercizioPart, ProtocolloPart "
                                        "FROM MovContabili WHERE NumOrdine = 1024");
  ASSERT_TRUE(totale);
  // The total row goes to the customer and not to the takings account, and it carries the year and
  // number of the item it opens.
  EXPECT_EQ(totale->Text("IdConto").trimmed(), "C0001");
  EXPECT_EQ(totale->Int("FlTipoPartita"), 1);
  EXPECT_EQ(totale->Int("EsercizioPart"), 2026);
  EXPECT_EQ(totale->Int("ProtocolloPart"), 11);
  EXPECT_EQ(Scalar("SELECT ProgrClienti FROM ProtPartite WHERE Esercizio = 2026").toInt(), 11);
  // Without a collection row on the customer the down payment moves no
  // instalment: the suspended group posts no collections.
  EXPECT_EQ(Rate(), QStringList({"2026/11/1 RD 61.00/0.00 0 1 C0001", "2026/11/2 RD 61.00/0.00 0 1 C0001"}));
  // Each instalment is tied to the ledger by the key of the movement's total row.
  EXPECT_EQ(Scalar("SELECT KMovcon FROM Scadenze WHERE Protocollo = 11 AND NumRata = 1").toInt(),
            Scalar("SELECT KMovCon FROM MovContabili "
                   "WHERE NumOrdine = 1024")
                .toInt());
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM ProvvigioniT"), 0);
}

TEST_P(RetailOpenItemsTest, TheDownPaymentOfASaleOfItsOwnWithCommissionsMovesItsItem) {
  // A sale of its own (FlGenPartite) with an agent's commissions opens the
  // item; the grouped collections close on the customer with the down payment.
  Exec("UPDATE CausaliVendita SET FlGenPartite = 1 WHERE IdCausale = 'VN'");
  SetOption("BPRA", "01", "FlProvvRigo", "1");
  Rateale(1, 5);
  // 61 is exactly the first instalment, so the down payment closes that one and leaves the second
  // open. A2 is named as the sale's shop assistant, which is what keeps the A2 commission below
  // from being paid.
  Exec("UPDATE VenditeDettT SET Acconto = 61, IdAgenteAddetto = 'A2' WHERE KVenditaDettT = 1");
  // The cash that makes up the down payment. It is a second collection of sale 1, so it needs a
  // key other than the sale's own.
  Insert("VenditeDettInc", {{"KVenditaDettInc", 101},
                            {"KVenditaDettT", 1},
                            {"FlTipoIncasso", 0},
                            {"IdContoCont", "18010001"},
                            {"IncassoContN", 61},
                            {"CVLIncassoContN", 61}});
  // Agent 1 has two rows on the first instalment, 50 and 11, and one on the second. Agent 10 is
  // there because its code begins with that of agent 1: codes must be compared in full.
  Provvigione(1, 21, 1, "1", 50, 10);
  Provvigione(1, 22, 1, "1", 11, 10);
  Provvigione(1, 23, 1, "10", 61, 5);
  Provvigione(1, 24, 1, "A2", 61, 3);
  Provvigione(1, 25, 2, "1", 61, 10);
  // The second argument groups the collections, which is what gives this sale a collection row on
  // the customer.
  const Esito e = Contabilizza(true, true);
  ASSERT_TRUE(e.ok) << e.risultato.join(" | ").toStdString() << Shown().join(" | ").toStdString();
  // The AC row credits 61.00 to instalment 1, which passes to state 1; instalment 2 keeps state 0
  // and has no row against it.
  EXPECT_EQ(Rate(), QStringList({"2026/11/1 RD 61.00/0.00 1 1 C0001", "2026/11/1 AC 0.00/61.00 1 1 C0001",
                                 "2026/11/2 RD 61.00/0.00 0 1 C0001"}));
  // Two rows of agent 1 on one instalment add up; "10" is another agent; the
  // shop assistant A2 gets nothing.
  EXPECT_EQ(Provvigioni(), QStringList({"1 FT 61.00 6.10", "10 FT 61.00 3.05", "1 FT 61.00 6.10"}));
  // Four detail rows under three headers: the two rows of agent 1 on the first instalment stay
  // separate in the detail. A2 has none here either.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM ProvvigioniR"), 4);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM Scadenze WHERE IdTipoMovimento = 'RD' AND FlGenProvv = 1"), 2);
  EXPECT_EQ(
      Scalar("SELECT IdConto FROM MovContabili WHERE IdContropartita = 'DIVERSI' AND Avere <> 0").toString().trimmed(),
      "C0001");
}

TEST_P(RetailOpenItemsTest, TwoCollectionRowsOnTheCustomerWriteTheDownPaymentOnce) {
  Exec("UPDATE CausaliVendita SET FlGenPartite = 1 WHERE IdCausale = 'VN'");
  Rateale(1, 0);
  Exec("UPDATE VenditeDettT SET Acconto = 61 WHERE KVenditaDettT = 1");
  // Vendita wrote one collection of 122.00. It is cut to 40 so that, with the 21 added on another
  // account, the collections make the down payment of 61.
  Exec("UPDATE VenditeDettInc SET IncassoContN = 40, CVLIncassoContN = 40 WHERE KVenditaDettInc = 1");
  Insert("VenditeDettInc", {{"KVenditaDettInc", 101},
                            {"KVenditaDettT", 1},
                            {"FlTipoIncasso", 0},
                            {"IdContoCont", "18010003"},
                            {"IncassoContN", 21},
                            {"CVLIncassoContN", 21}});
  Provvigione(1, 21, 1, "A1", 50, 10);
  const Esito e = Contabilizza(true);
  ASSERT_TRUE(e.ok) << e.risultato.join(" | ").toStdString() << Shown().join(" | ").toStdString();
  // The total row and one row for each of the two collection accounts, all on the customer and all
  // tied to the open item.
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MovContabili WHERE IdConto = 'C0001' AND FlTipoPartita = 1"), 3);
  // The down payment comes from the sale and not from the collection rows: a single AC row of
  // 61.00, where one for each collection row would have credited the instalment twice.
  EXPECT_EQ(Rate(), QStringList({"2026/11/1 RD 61.00/0.00 1 1 C0001", "2026/11/1 AC 0.00/61.00 1 1 C0001",
                                 "2026/11/2 RD 61.00/0.00 0 1 C0001"}));
}

TEST_P(RetailOpenItemsTest, AnAreaManagerGetsHisShareOfTheAgentsHeader) {
  Exec("UPDATE CausaliVendita SET FlGenPartite = 1 WHERE IdCausale = 'VN'");
  SetOption("BPRA", "01", "FlCapoArea", "1");
  // There is no condition, so these percentages hold for whichever manager the agent's area leads
  // to.
  Exec("UPDATE PercCapoArea SET PercImponibile = 10, PercProvvigione = 2");
  Vendita(1, "VN", 5, 1000, 220);
  Insert("VenditeDettTot", {{"KVenditaDettT", 1},
                            {"TipoRecord", "SCD"},
                            {"Progressivo", 11},
                            {"NumRata", 1},
                            {"Codice", "RD"},
                            {"Importo1", 1220},
                            {"Controvalore1", 1220},
                            {"Data", QDateTime(QDate(2026, 4, 30), QTime())}});
  Provvigione(1, 21, 1, "A1", 1000, 5);
  const Esito e = Contabilizza(true);
  ASSERT_TRUE(e.ok) << e.risultato.join(" | ").toStdString() << Shown().join(" | ").toStdString();
  // A1 gets 5 % of 1000.00 = 50.00. The manager's taxable amount is 10 % of that 1000.00, and the
  // commission is 2 % of the resulting 100.00. A3 is not named in this test: the link from A1 to
  // A3 is in the DEMO data.
  EXPECT_EQ(Provvigioni(), QStringList({"A1 FT 1000.00 50.00", "A3 FT 100.00 2.00"}));
}

TEST_P(RetailOpenItemsTest, ACreditNoteTypeTurnsTheMovementTypesAndTheHeadersAmounts) {
  Exec(
      "INSERT INTO TipiDocumento (FlTipoDocumento, DsTipoDocumento, FlFattura, FlNotaCredito, FlNotaDebito, FlSegno, "
      "FlDifferita, FlSplitPay, FlStorno, FlTrasformaIva, FlContabile) VALUES (3, 'Nota di credito', 0, 1, 0, 1, 0, 0, 0, "
      "0, 1)");
  Exec("UPDATE CausaliContab SET FlTipoDocumento = 3 WHERE IdCausale = 'CO'");
  Exec("UPDATE CausaliVendita SET FlGenPartite = 1 WHERE IdCausale = 'VN'");
  // The new document type and the changed causal are in place before Init() runs, and the sale is
  // posted after it.
  Init();
  Rateale(1, 5);
  // A discount of 2, written both on the sale and in a totals row of its own, as the instalments
  // and commissions are.
  Exec("UPDATE VenditeDettT SET Abbuono = 2 WHERE KVenditaDettT = 1");
  Insert("VenditeDettTot", {{"KVenditaDettT", 1},
                            {"TipoRecord", "TAA"},
                            {"Progressivo", 30},
                            {"Codice", ""},
                            {"Importo2", 2},
                            {"Controvalore2", 2}});
  Provvigione(1, 21, 1, "A1", 50, 10);
  const Esito e = Contabilizza(true);
  ASSERT_TRUE(e.ok) << e.risultato.join(" | ").toStdString() << Shown().join(" | ").toStdString();
  // The discount's instalment with its sign changed: on the debit side.
  EXPECT_EQ(Rate(), QStringList({"2026/11/1 NC 0.00/61.00 0 1 C0001", "2026/11/1 SC 2.00/0.00 0 1 C0001",
                                 "2026/11/2 NC 0.00/61.00 0 1 C0001"}));
  // The commission header takes type NC as well, while its amounts stay positive: 50.00 at 10 % =
  // 5.00.
  EXPECT_EQ(Provvigioni(), QStringList({"A1 NC 50.00 5.00"}));
}

// The open-items module refusing the state of an instalment.
class PartiteGuaste : public TDMIBPCF {
 public:
  // While true, the override answers false without calling the base class, so no state is written.
  // A test sets it to false to have the normal behaviour back on the same object.
  bool guasto = true;
  bool AggiornaStatoRata(int TipoScadenza, int Esercizio, int Protocollo, int NumRata, int FlStato, int FlEsposizione,
                         int EsitoEffetto) override {
    return !guasto && TDMIBPCF::AggiornaStatoRata(TipoScadenza, Esercizio, Protocollo, NumRata, FlStato, FlEsposizione,
                                                  EsitoEffetto);
  }
};

TEST_P(RetailOpenItemsTest, AFailedInstalmentStateRollsTheGroupBackAndTheNextRunPostsItOnce) {
  pcf.reset();
  auto* guaste = new PartiteGuaste;
  // Handed to pcf so that TearDown frees it like the ordinary module. It was not made by
  // CreaDMIBPCF, so the global pointer and the database are set by hand.
  pcf.reset(guaste);
  DMIBPCF = guaste;
  guaste->SetDatabase(company.get());
  Rateale(1, 5);
  const Esito e1 = Contabilizza(true);
  EXPECT_FALSE(e1.ok);
  // The failure comes on the first instalment of item 11, when the ledger rows have already been
  // written: the counts below check that all of it is undone.
  EXPECT_EQ(e1.risultato, QStringList{documentmsg::ErroreStatoRata(2026, 11, 1)});
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM MovContabili"), 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM Scadenze WHERE Protocollo > 10"), 0);
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM VenditeDettT WHERE FlContab = 1"), 0);
  // The item counter is back at 10 too, so the next run opens item 11 again and not 12.
  EXPECT_EQ(Scalar("SELECT ProgrClienti FROM ProtPartite WHERE Esercizio = 2026").toInt(), 10);
  guaste->guasto = false;
  presenter->Clear();
  const Esito e = Contabilizza(true);
  ASSERT_TRUE(e.ok) << e.risultato.join(" | ").toStdString() << Shown().join(" | ").toStdString();
  EXPECT_EQ(Rate(), QStringList({"2026/11/1 RD 61.00/0.00 0 1 C0001", "2026/11/2 RD 61.00/0.00 0 1 C0001"}));
  // One protocol after two runs: the failed attempt has left no movement behind, and the sale is
  // posted once.
  EXPECT_EQ(Conta("SELECT COUNT(DISTINCT Protocollo) FROM MovContabili"), 1);
  EXPECT_EQ(Contabilizza(true).risultato, QStringList{documentmsg::kNessunDocumento});
}

TAVO_INSTANTIATE_BACKENDS(RetailOpenItemsTest);

TAVO_INSTANTIATE_BACKENDS(RetailPostingTest);

}  // namespace
