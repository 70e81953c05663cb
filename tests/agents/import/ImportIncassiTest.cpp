// The collections import and its accounting entry on the DEMO company (open
// items of Rinaldi, the causal "INC", the fixed accounts of BBAS 03), both
// backends; kills at the pause points through the child program.

#include "ImportFixture.h"
#include "agents/import/ImportMessages.h"
#include "agents/import/DMI_SFvb.h"
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "erp/accounting/DMI_BPCF.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ProgramStop.h"
#include "erp/base/SqlRowReader.h"
#include "erp/totals/CalcoloTotaliDocs.h"

#include <QProcess>
#include <QRegularExpression>

using namespace importtest;

namespace {

const QString kCassa = "18010001";
const QString kAbbuoniAtt = "48010001";
const QString kAbbuoniPas = "58010001";

// Fails the state update of one item, as a database error would.
class FailingState : public TDMIBPCF {
 public:
  int failingProtocol = -1;
  bool AggiornaStatoRata(int TipoScadenza, int Esercizio, int Protocollo, int NumRata, int FlStato, int FlEsposizione,
                         int EsitoEffetto) override {
    if (Protocollo == failingProtocol) return false;
    return TDMIBPCF::AggiornaStatoRata(TipoScadenza, Esercizio, Protocollo, NumRata, FlStato, FlEsposizione,
                                       EsitoEffetto);
  }
};

}  // namespace

class ImportIncassiTest : public ImportFixture {
 protected:
  void SetUp() override {
    ImportFixture::SetUp();
    if (!company) GTEST_SKIP() << "backend not available";
    Device("001", "A1");
    // The company as the program opens it: base module, store, fixed accounts.
    user.CodiceDitta = "DEMO";
    user.Data = QDate(2026, 6, 15);
    SetUtenteCorrenteProvider([this] { return user; });
    previousStop = SetProgramStopPolicy(std::make_shared<RecordingProgramStop>());
    InitCompany();
  }
  void TearDown() override {
    if (company) {
      base.reset();
      LiberaDMICalcoloTotaliDocs();
      SetProgramStopPolicy(previousStop);
      SetUtenteCorrenteProvider({});
    }
    ImportFixture::TearDown();
  }
  void InitCompany() {
    base.reset();
    base = std::make_unique<TDMIBase>(nullptr, company.get());
    DMIBase = base.get();
    base->InitDatiDitta(false);
  }

  // An open item of a customer in 2026: one instalment row of `amount`,
  // protocol 100 + n (the DEMO items are below), key 9100 + n.
  int OpenItem(int n, const QString& customer, const QString& amount, const QString& number) {
    const int key = 9100 + n;
    const int protocol = 100 + n;
    Exec(
        "INSERT INTO Scadenze ( KScadenze, TipoScadenza, Esercizio, Protocollo, NumRata, IdContoTp, IdConto, "
        "IdTipoMovimento, DataScadenza, Dare, Avere, Esposizione, DareDiv, AvereDiv, EsposizioneDiv, IdDivisa, Cambio, "
        "NumRegistro, NumDocumento, DataDocumento, Descrizione1, IdPagamento, FlEffetto, FlStato, FlEsposizione, "
        "DataMovimento, IdAgente1, IdAgente2 ) VALUES ( :k, 1, 2026, :p, 1, 'CL', :c, 'RD', :ds, :a, 0, 0, :a, 0, 0, "
        "'EUR', 1, 1, :n, :dd, 'Fattura', 'RD', 0, 0, 0, :dd, 'A1', '' )",
        {{"k", key},
         {"p", protocol},
         {"c", customer},
         {"a", amount},
         {"n", number},
         {"ds", QDateTime(QDate(2026, 6, 30), QTime(0, 0))},
         {"dd", QDateTime(QDate(2026, 2, 1), QTime(0, 0))}});
    return key;
  }
  void Payment(int key, const QString& customer, const QDate& date, const QString& number = "R1") {
    Exec(
        "INSERT INTO FVTMPIncassiDoc ( IdDispositivo, KIncassoDoc, IdConto, NumDocIncasso, DataIncasso, "
        "ImportoAssegno, Note ) VALUES ( '001', :k, :c, :n, :d, 0, '' )",
        {{"k", key}, {"c", customer}, {"n", number}, {"d", QDateTime(date, QTime(10, 15))}});
  }
  void Collection(int key, int payment, int origin, int item, const QString& amount, int kind = 0) {
    Exec(
        "INSERT INTO FVTMPIncassi ( IdDispositivo, KIncasso, KIncassoDoc, FlTipoOrigine, KRigo, DataDocumento, "
        "ImportoIncasso, IdTipoMovimento, FlTipoIncasso ) VALUES ( '001', :k, :p, :o, :r, :d, :a, 'RD', :t )",
        {{"k", key},
         {"p", payment},
         {"o", origin},
         {"r", item},
         {"a", amount},
         {"t", kind},
         {"d", QDateTime(QDate(2026, 2, 1), QTime(0, 0))}});
  }
  // A delivery note of C0001 with its total row "TDC".
  void DeliveryNote(int key, const QString& downPayment, const QString& total, int invoiced = 0) {
    Exec(
        "INSERT INTO BolleCliTeste ( KBolleCliT, IdClienteTp, IdCliente, Anno, Serie, Numero, IdCausale, "
        "DataDocumento, IdDivisa, Cambio, IdPagamento, Acconto, Abbuono, FlGenFattura, IdAgente1 ) VALUES ( :k, 'CL', "
        "'C0001', 2026, 1, :n, 'DDT', :d, 'EUR', 1, 'RD', :a, 0, :f, 'A1' )",
        {{"k", key},
         {"n", key - 8000},
         {"a", downPayment},
         {"f", invoiced},
         {"d", QDateTime(QDate(2026, 3, 1), QTime(0, 0))}});
    Exec("INSERT INTO BolleCliTot ( KBolleCliT, TipoRecord, Progressivo, Importo1 ) VALUES ( :k, 'TDC', 1, :t )",
         {{"k", key}, {"t", total}});
  }
  // The program reads the configuration at the company's opening.
  void Options(const QString& sfvb) {
    SetOptions("SFVB", "01", sfvb);
    InitCompany();
  }

  bool Run(TFXzqvAgentiDMElaborazioni* module = nullptr) {
    TFXzqvAgentiDMElaborazioni own(nullptr, company.get());
    TFXzqvAgentiDMElaborazioni& m = module ? *module : own;
    return m.EseguiImportazioneIncassi("001", "A1", QDateTime(QDate(2026, 4, 1), QTime(9, 0)));
  }
  QString Text(const QString& sql, const QVariantMap& p = {}) { return company->ScalarValue(sql, p).toString(); }
  long double Amount(const QString& sql, const QVariantMap& p = {}) {
    return sqlrows::AmountOf(company->ScalarValue(sql, p));
  }
  QString Messages() { return messages.Texts().join(" | "); }
  TDatiUtenteCorrente user;
  std::unique_ptr<TDMIBase> base;
  std::shared_ptr<ProgramStopPolicy> previousStop;
  int Protocol2026() {
    return company->ScalarValue("SELECT COALESCE( Progressivo, 0 ) FROM ProtContabili WHERE Esercizio = 2026").toInt();
  }

  struct Row {
    QString tipo, conto, tipoContro, contro;
    long double dare = 0, avere = 0;
    int ordine = 0, protocollo = 0;
    qint64 effetto = 0;
    QString note, descrizione2;
  };
  QList<Row> Rows() {
    QList<Row> out;
    for (const auto& r : sqlrows::AllRows(*company,
                                          "SELECT IdContoTp, IdConto, IdContropartitaTp, IdContropartita, Dare, Avere, "
                                          "NumOrdine, Protocollo, KEffetto, Note, Descrizione2 FROM MovContabili "
                                          "ORDER BY Protocollo, NumOrdine")) {
      Row x;
      x.tipo = r.Text("IdContoTp");
      x.conto = r.Text("IdConto");
      x.tipoContro = r.Text("IdContropartitaTp");
      x.contro = r.Text("IdContropartita");
      x.dare = r.Amount("Dare");
      x.avere = r.Amount("Avere");
      x.ordine = r.Int("NumOrdine");
      x.protocollo = r.Int("Protocollo");
      x.effetto = r.Value("KEffetto").toLongLong();
      x.note = r.Text("Note");
      x.descrizione2 = r.Text("Descrizione2");
      out << x;
    }
    return out;
  }
};

TEST_P(ImportIncassiTest, OneCashCollectionOnAnOpenItemMakesOneMovementWithItsCounterpart) {
  const int protocol = Protocol2026();
  Payment(1, "C0001", QDate(2026, 6, 10), "R77");
  Collection(11, 1, 0, 1, "50.00");
  ASSERT_TRUE(Run()) << Messages().toStdString();

  const QList<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 2) << Messages().toStdString();
  EXPECT_EQ(rows[0].tipo, "CL");
  EXPECT_EQ(rows[0].conto, "C0001");
  EXPECT_EQ(double(rows[0].avere), 50.0);
  EXPECT_EQ(double(rows[0].dare), 0.0);
  EXPECT_EQ(rows[0].tipoContro, "SC");
  EXPECT_EQ(rows[0].contro, kCassa);
  EXPECT_EQ(rows[0].ordine, 1024);
  EXPECT_EQ(rows[1].tipo, "SC");
  EXPECT_EQ(rows[1].conto, kCassa);
  EXPECT_EQ(double(rows[1].dare), 50.0);
  EXPECT_EQ(rows[1].ordine, 2048);
  EXPECT_EQ(rows[1].contro, "C0001");
  EXPECT_EQ(rows[0].protocollo, protocol + 1);
  EXPECT_EQ(Protocol2026(), protocol + 1);
  EXPECT_EQ(
      Count("SELECT COUNT(*) FROM MovContabiliT WHERE Esercizio = 2026 AND Protocollo = :p AND NumDocumento = 'R77'",
            {{"p", protocol + 1}}),
      1);
  EXPECT_EQ(double(Amount("SELECT AvereCorrente FROM ContiSaldi WHERE IdContoTp = 'CL' AND IdConto = 'C0001' AND "
                          "Esercizio = 2026")),
            50.0);
  EXPECT_EQ(
      double(Amount("SELECT DareCorrente FROM ContiSaldi WHERE IdContoTp = 'SC' AND IdConto = :c AND Esercizio = 2026",
                    {{"c", kCassa}})),
      50.0);
  // The collection row of the item: posted by the customer row, no cheque flag.
  const long long kMovCon =
      company->ScalarValue("SELECT KMovCon FROM MovContabili WHERE IdContoTp = 'CL'").toLongLong();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze WHERE IdTipoMovimento = 'AC' AND KMovCon = :k AND FlScadVista = 0 AND "
                  "Avere = 50 AND EstremiPag = 'R77' AND Esercizio = 2026 AND Protocollo = 1 AND NumRata = 1",
                  {{"k", kMovCon}}),
            1);
  EXPECT_EQ(Text("SELECT DataMovimento FROM Scadenze WHERE IdTipoMovimento = 'AC'").left(10), "2026-06-10");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE TipoElemento = 3 AND Chiave = '11'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassi"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassiDoc"), 0);
  EXPECT_TRUE(Messages().contains("Generato incasso cliente C0001 - documento 7 del 29/05/2026"))
      << Messages().toStdString();

  // Sent again: consumed and listed, nothing written twice.
  Payment(1, "C0001", QDate(2026, 6, 10), "R77");
  Collection(11, 1, 0, 1, "50.00");
  messages.presenter->Clear();
  EXPECT_FALSE(Run());
  EXPECT_TRUE(Messages().contains(QString::fromUtf8(importmsg::kIncassoGiaImportato))) << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze WHERE IdTipoMovimento = 'AC'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE TipoElemento = 3"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassi"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MovContabili"), 2);
}

// After the entry, the balances of the customers collected from are computed
// again (theirs only).
TEST_P(ImportIncassiTest, TheBalancesOfTheCustomersCollectedFromAreRefreshed) {
  Exec("DELETE FROM SaldiCliFor");
  for (const char* customer : {"C0001", "C0003"})
    Exec(
        "INSERT INTO ScadenzeCliFor ( IdContoTp, IdConto, FlTipoDocumento, KTestaDoc, DataScadenza, Importo, "
        "ImportoPagato, FlInsoluto ) VALUES ( 'CL', :c, 1, 9901, :d, 70, 0, 0 )",
        {{"c", customer}, {"d", QDateTime(QDate(2099, 1, 31), QTime(0, 0))}});
  const long double scoperto = Amount(
      "SELECT SUM( Importo - COALESCE( ImportoPagato, 0 ) ) FROM ScadenzeCliFor "
      "WHERE IdContoTp = 'CL' AND IdConto = 'C0001'");
  ASSERT_GE(double(scoperto), 70.0);
  Payment(1, "C0001", QDate(2026, 6, 10));
  Collection(11, 1, 0, 1, "50.00");
  ASSERT_TRUE(Run()) << Messages().toStdString();
  EXPECT_EQ(double(Amount("SELECT Scoperto FROM SaldiCliFor WHERE IdContoTp = 'CL' AND IdConto = 'C0001'")),
            double(scoperto))
      << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM SaldiCliFor"), 1) << "only the customer collected from";
}

TEST_P(ImportIncassiTest, ASmallRestBecomesARebateRowOnTheRightAccount) {
  Options("IdCausaleRegInc=INC\nMaxAbbuono=0.50");
  struct Case {
    const char* collected;
    int scRows;
    double customerDare, customerAvere;  // of the rebate group's customer row
    const char* rebateAccount;
    double rebateDare, rebateAvere;
  } cases[] = {
      {"99.80", 1, 0, 0.20, "58010001", 0.20, 0},
      {"100.00", 0, 0, 0, "", 0, 0},
      {"100.30", 1, 0.30, 0, "48010001", 0, 0.30},
      {"99.00", 0, 0, 0, "", 0, 0},  // a rest above the limit stays open
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.collected);
    ++n;
    const int item = OpenItem(n, "C0002", "100.00", QString::number(100 + n));
    Payment(n, "C0002", QDate(2026, 6, 10));
    Collection(n, n, 0, item, c.collected);
    ASSERT_TRUE(Run()) << Messages().toStdString();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze WHERE Protocollo = :p AND IdTipoMovimento = 'SC'", {{"p", 100 + n}}),
              c.scRows);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze WHERE Protocollo = :p AND IdTipoMovimento = 'AC' AND KMovCon > 0",
                    {{"p", 100 + n}}),
              1);
    const int protocol = Protocol2026();
    QList<Row> rows;
    for (const Row& r : Rows())
      if (r.protocollo == protocol) rows << r;
    if (c.scRows == 0) {
      EXPECT_EQ(rows.size(), 2);
      continue;
    }
    // Collection row, rebate customer row, rebate row, cash total.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].contro, kCassa);
    EXPECT_EQ(rows[0].tipoContro, "");
    EXPECT_EQ(rows[1].conto, "C0002");
    EXPECT_EQ(double(rows[1].dare), c.customerDare);
    EXPECT_EQ(double(rows[1].avere), c.customerAvere);
    EXPECT_EQ(rows[1].contro, c.rebateAccount);
    EXPECT_EQ(rows[2].conto, c.rebateAccount);
    EXPECT_EQ(double(rows[2].dare), c.rebateDare);
    EXPECT_EQ(double(rows[2].avere), c.rebateAvere);
    EXPECT_EQ(rows[3].conto, kCassa);
    EXPECT_EQ(rows[3].contro, "DIVERSI");
    EXPECT_EQ(rows[3].ordine, 4096);
  }
  // Every item settled within the limit is closed.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze WHERE Protocollo IN ( 101, 102, 103 ) AND FlStato = 1"), 3 + 2 + 3);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze WHERE Protocollo = 104 AND FlStato = 1"), 0);
}

TEST_P(ImportIncassiTest, OneMovementPerDateAndOneTotalRowForSeveralCustomers) {
  const int protocol = Protocol2026();
  const int a = OpenItem(1, "C0001", "30.00", "201");
  const int b = OpenItem(2, "C0002", "40.00", "202");
  const int c = OpenItem(3, "C0002", "25.00", "203");
  const int d = OpenItem(4, "C0003", "10.00", "204");
  Payment(1, "C0001", QDate(2026, 3, 3), "P1");
  Payment(2, "C0002", QDate(2026, 3, 3), "P2");
  Payment(3, "C0003", QDate(2026, 3, 5), "P3");
  Collection(1, 1, 0, a, "30.00");
  Collection(2, 2, 0, b, "40.00");
  Collection(3, 2, 0, c, "25.00");
  Collection(4, 3, 0, d, "10.00");
  ASSERT_TRUE(Run()) << Messages().toStdString();
  EXPECT_EQ(Protocol2026(), protocol + 2);
  QList<Row> first, second;
  for (const Row& r : Rows()) (r.protocollo == protocol + 1 ? first : second) << r;
  // 3 March: C0001 (one row) and C0002 (one grouped row of two items), the total.
  ASSERT_EQ(first.size(), 3);
  EXPECT_EQ(first[0].ordine, 1024);
  EXPECT_EQ(first[0].conto, "C0001");
  EXPECT_EQ(first[1].conto, "C0002");
  EXPECT_EQ(double(first[1].avere), 65.0);
  EXPECT_EQ(first[2].contro, "DIVERSI");
  EXPECT_EQ(first[2].conto, kCassa);
  EXPECT_EQ(double(first[2].dare), 95.0);
  EXPECT_EQ(first[2].ordine, 3072);
  // The grouped row: item key of its first document, the other in its note,
  // the other document's instalments tied to the same key.
  EXPECT_EQ(first[1].effetto, 202600102LL);
  EXPECT_TRUE(first[1].descrizione2.startsWith("DOC. 202 DEL")) << first[1].descrizione2.toStdString();
  EXPECT_TRUE(first[1].note.contains("DOC. 203 DEL")) << first[1].note.toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze WHERE Protocollo = 103 AND KEffetto = 202600102"), 2);
  // The total's note lists the documents but its own.
  EXPECT_TRUE(first[2].note.contains("DOC. 201 DEL")) << first[2].note.toStdString();
  EXPECT_TRUE(first[2].note.contains("DOC. 203 DEL")) << first[2].note.toStdString();
  EXPECT_FALSE(first[2].note.contains(first[2].descrizione2)) << first[2].note.toStdString();
  // 5 March: its own movement from 1024; the earlier documents are not listed.
  ASSERT_EQ(second.size(), 2);
  EXPECT_EQ(second[0].protocollo, protocol + 2);
  EXPECT_EQ(second[0].ordine, 1024);
  EXPECT_EQ(second[1].contro, "DIVERSI");
  EXPECT_FALSE(second[1].note.contains("DOC. 20")) << second[1].note.toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MovContabiliT"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze WHERE IdTipoMovimento = 'AC' AND ( KMovCon = 0 OR FlScadVista <> 0 )"),
            0);
}

TEST_P(ImportIncassiTest, DeliveryNotesTakeTheDownPaymentAndASmallRebate) {
  struct Case {
    const char* maxRebate;
    double rebate;
  } cases[] = {{"1.00", 0.50}, {"0.20", 0}};
  int key = 9100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxRebate);
    ++key;
    Options(QString("IdCausaleRegInc=INC\nMaxAbbuono=%1").arg(c.maxRebate));
    DeliveryNote(key, "50.00", "120.00");
    Payment(key, "C0001", QDate(2026, 3, 4), "A9");
    Collection(key, key, 2, key, "69.50", 1);
    EXPECT_TRUE(Run()) << Messages().toStdString();
    EXPECT_EQ(double(Amount("SELECT Acconto FROM BolleCliTeste WHERE KBolleCliT = :k", {{"k", key}})), 119.50);
    EXPECT_EQ(double(Amount("SELECT Abbuono FROM BolleCliTeste WHERE KBolleCliT = :k", {{"k", key}})), c.rebate);
    EXPECT_EQ(Text("SELECT NumDocAcconto FROM BolleCliTeste WHERE KBolleCliT = :k", {{"k", key}}), "A9");
    EXPECT_EQ(Text("SELECT FlTipoAcconto FROM BolleCliTeste WHERE KBolleCliT = :k", {{"k", key}}).toInt(), 1);
    EXPECT_EQ(Text("SELECT DataAcconto FROM BolleCliTeste WHERE KBolleCliT = :k", {{"k", key}}).left(10), "2026-03-04");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE TipoElemento = 3 AND Chiave = :k",
                    {{"k", QString::number(key)}}),
              1);
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MovContabili"), 0);

  // An invoiced note: refused, consumed, listed between the frame lines.
  DeliveryNote(9200, "0", "80.00", 1);
  Payment(9200, "C0001", QDate(2026, 3, 4), "A10");
  Collection(9200, 9200, 2, 9200, "80.00");
  messages.presenter->Clear();
  EXPECT_FALSE(Run());
  const QStringList texts = messages.Texts();
  const qsizetype head =
      texts.indexOf(QRegularExpression("^=+ INIZIO SEGNALAZIONI DI ERRORE IMPORTAZIONE INCASSI =+$"));
  ASSERT_GE(head, 0) << Messages().toStdString();
  ASSERT_GT(texts.size(), head + 4);
  const QString line = texts[head + 3];
  EXPECT_TRUE(line.startsWith("C0001    DDT/1200   01/03/2026 ")) << line.toStdString();
  EXPECT_TRUE(line.contains(" Documento già fatturato")) << line.toStdString();
  EXPECT_EQ(line.size(), 9 + 11 + 11 + 14 + 1 + 60);
  EXPECT_TRUE(texts[head + 4].startsWith("----------------------------- FINE SEGNALAZIONI"));
  EXPECT_EQ(double(Amount("SELECT Acconto FROM BolleCliTeste WHERE KBolleCliT = 9200")), 0.0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassi"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassiDoc"), 0);
}

TEST_P(ImportIncassiTest, WithoutACausalNothingIsRegisteredAndEverythingStaysStaged) {
  Options("");
  Payment(1, "C0001", QDate(2026, 6, 10));
  Collection(11, 1, 0, 1, "50.00");
  EXPECT_FALSE(Run());
  EXPECT_TRUE(Messages().contains("Causale contabile per incassi non specificata su agente ed in configurazione"));
  EXPECT_TRUE(Messages().contains(QStringLiteral("Errore in generazione movimento contabile incassi\r\n") +
                                  QString::fromUtf8(importmsg::kRecordNonImportato)))
      << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze WHERE IdTipoMovimento = 'AC'"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MovContabili"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassi"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassiDoc"), 1);
  // The agent's own causal, when the configuration has none.
  Exec("UPDATE FVAgenti SET IdCausaleRegInc = 'INC' WHERE IdAgente = 'A1'");
  messages.presenter->Clear();
  EXPECT_TRUE(Run()) << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MovContabili"), 2);
}

TEST_P(ImportIncassiTest, AFailedItemLeavesNoRowStaysStagedAndIsTakenOnceLater) {
  const int a = OpenItem(1, "C0002", "40.00", "301");
  const int b = OpenItem(2, "C0002", "20.00", "302");
  Payment(1, "C0002", QDate(2026, 6, 10));
  Collection(1, 1, 0, a, "40.00");
  Collection(2, 1, 0, b, "20.00");
  FailingState failing;
  failing.SetDatabase(company.get());
  failing.failingProtocol = 102;
  TDMIBPCF* saved = DMIBPCF;
  DMIBPCF = &failing;
  EXPECT_FALSE(Run());
  DMIBPCF = saved;
  EXPECT_TRUE(Messages().contains("Errore in aggiornamento stato rata <2026/102/1>")) << Messages().toStdString();
  EXPECT_TRUE(Messages().contains("Errore in aggiornamento scadenza <Da Scadenziario Rif.Incasso <R1>>"))
      << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze WHERE Protocollo = 102 AND IdTipoMovimento = 'AC'"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze WHERE Protocollo = 101 AND IdTipoMovimento = 'AC'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MovContabili WHERE IdContoTp = 'CL'"), 1);
  EXPECT_EQ(double(Amount("SELECT Avere FROM MovContabili WHERE IdContoTp = 'CL'")), 40.0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassi WHERE KIncasso = 2"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassi"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassiDoc"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE TipoElemento = 3"), 1);

  messages.presenter->Clear();
  EXPECT_TRUE(Run()) << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze WHERE Protocollo = 102 AND IdTipoMovimento = 'AC'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze WHERE Protocollo = 101 AND IdTipoMovimento = 'AC'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE TipoElemento = 3"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassi"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassiDoc"), 0);
}

// The standard module: a cheque goes to the fixed cheques account even with
// an agent's collection account (which the agents' module takes); a failed
// open item names the collection by origin, number and date and rolls back
// that collection only.
TEST_P(ImportIncassiTest, TheStandardModulesAccountsAndReference) {
  Exec("UPDATE FVAgenti SET IdContoIncassi = :c WHERE IdAgente = 'A1'", {{"c", kCassa}});
  struct Case {
    bool standard;
    const char* chequeAccount;
  } cases[] = {{false, "18010001"}, {true, "18010002"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.standard);
    ++n;
    const int protocol = Protocol2026() + 1;
    const int item = OpenItem(n, "C0002", "20.00", QString::number(700 + n));
    Payment(n, "C0002", QDate(2026, 6, 12), QString("Q%1").arg(n));
    Collection(n, n, 0, item, "20.00", 1);
    TDMISFvb standard(nullptr, company.get());
    ASSERT_TRUE(c.standard ? standard.EseguiImportazioneIncassi("001", "A1") : Run()) << Messages().toStdString();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM MovContabili WHERE Protocollo = :p AND IdConto = :c AND Dare = 20",
                    {{"p", protocol}, {"c", c.chequeAccount}}),
              1);
    if (c.standard) {
      // The collection row falls due on the day collected.
      EXPECT_EQ(
          Count("SELECT COUNT(*) FROM Scadenze WHERE Protocollo = :p AND IdTipoMovimento = 'AC' AND DataScadenza = :d",
                {{"p", 100 + n}, {"d", QDateTime(QDate(2026, 6, 12), QTime(0, 0))}}),
          1);
      EXPECT_TRUE(
          Messages().contains("Generato incasso per cliente C0002 - documento 702 del 01/02/2026 da <0 / Q2 del "
                              "01/02/2026>"))
          << Messages().toStdString();
    }
  }

  const int a = OpenItem(11, "C0002", "40.00", "311");
  const int b = OpenItem(12, "C0002", "20.00", "312");
  Payment(11, "C0002", QDate(2026, 6, 10), "R1");
  Collection(21, 11, 0, a, "40.00");
  Collection(22, 11, 0, b, "20.00");
  FailingState failing;
  failing.SetDatabase(company.get());
  failing.failingProtocol = 112;
  TDMIBPCF* saved = DMIBPCF;
  DMIBPCF = &failing;
  messages.presenter->Clear();
  TDMISFvb standard(nullptr, company.get());
  EXPECT_FALSE(standard.EseguiImportazioneIncassi("001", "A1"));
  DMIBPCF = saved;
  EXPECT_TRUE(Messages().contains("Errore in aggiornamento scadenza <0 / R1 del 01/02/2026>"))
      << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassi WHERE KIncasso = 22"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassi WHERE KIncasso = 21"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze WHERE Protocollo = 111 AND IdTipoMovimento = 'AC'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze WHERE Protocollo = 112 AND IdTipoMovimento = 'AC'"), 0);
}

// The standard module's own forms, against the agents' module on the same
// input: a down payment on a delivery note without payment kind, number or
// account; the open items' rows with the movement's currency, rate and
// amount; a customer row settled by the total rows against "DIVERSI".
TEST_P(ImportIncassiTest, TheStandardModulesCollectionsOnDocumentsAndOpenItems) {
  struct Case {
    bool standard;
    int tipoAcconto;
    const char* numDocAcconto;
    const char* contropartita;
  } cases[] = {{false, 4, "A9", "18010001"}, {true, 1, "", "DIVERSI"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.standard);
    n += 10;
    const int protocol = Protocol2026() + 1;
    const int a = OpenItem(n + 1, "C0002", "30.00", QString::number(400 + n));
    const int b = OpenItem(n + 2, "C0002", "40.00", QString::number(401 + n));
    // Collections without payment number: cash in both modules.
    Payment(n + 1, "C0002", QDate(2026, 3, 3), "");
    Collection(n + 1, n + 1, 0, a, "30.00");
    Collection(n + 2, n + 1, 0, b, "40.00");
    const int nota = 9300 + n;
    DeliveryNote(nota, "0", "50.00");
    Payment(n + 3, "C0001", QDate(2026, 3, 4), "A9");
    Collection(n + 3, n + 3, 2, nota, "50.00", 4);
    TDMISFvb standard(nullptr, company.get());
    ASSERT_TRUE(c.standard ? standard.EseguiImportazioneIncassi("001", "A1") : Run()) << Messages().toStdString();

    EXPECT_EQ(Text("SELECT FlTipoAcconto FROM BolleCliTeste WHERE KBolleCliT = :k", {{"k", nota}}).toInt(),
              c.tipoAcconto);
    EXPECT_EQ(Text("SELECT COALESCE( NumDocAcconto, '' ) FROM BolleCliTeste WHERE KBolleCliT = :k", {{"k", nota}}),
              QString(c.numDocAcconto));
    EXPECT_EQ(double(Amount("SELECT Acconto FROM BolleCliTeste WHERE KBolleCliT = :k", {{"k", nota}})), 50.0);

    const QString rigo = "SELECT %1 FROM Scadenze WHERE Protocollo = :p AND IdTipoMovimento = 'AC'";
    for (auto [protocollo, importo] : {std::pair{100 + n + 1, 30.0}, {100 + n + 2, 40.0}}) {
      EXPECT_EQ(double(Amount(rigo.arg("COALESCE( ImportoMov, 0 )"), {{"p", protocollo}})), c.standard ? importo : 0.0);
      EXPECT_EQ(Text(rigo.arg("COALESCE( IdDivisaMov, '' )"), {{"p", protocollo}}), c.standard ? "EUR" : "");
      EXPECT_EQ(double(Amount(rigo.arg("COALESCE( CambioMov, 0 )"), {{"p", protocollo}})), c.standard ? 1.0 : 0.0);
    }
    // One customer row for the two items, the cash total row beside it.
    EXPECT_EQ(
        Count("SELECT COUNT(*) FROM MovContabili WHERE Protocollo = :p AND IdContoTp = 'CL' AND IdConto = 'C0002' "
              "AND Avere = 70 AND IdContropartita = :c",
              {{"p", protocol}, {"c", c.contropartita}}),
        1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM MovContabili WHERE Protocollo = :p AND IdConto = :c AND Dare = 70 AND "
                    "IdContropartita = 'DIVERSI'",
                    {{"p", protocol}, {"c", kCassa}}),
              1);
  }
}

TEST_P(ImportIncassiTest, ACollectionWithoutOpenItemIsRefused) {
  Payment(1, "C0001", QDate(2026, 6, 10));
  Collection(11, 1, 0, 0, "50.00");
  EXPECT_FALSE(Run());
  EXPECT_TRUE(Messages().contains("Scadenza non indicata")) << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassi"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MovContabili"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE TipoElemento = 3"), 1);
}

TEST_P(ImportIncassiTest, AnEmptyFixedAccountStopsTheEntry) {
  SetOptions("BBAS", "03", "IdDivisaEuro=EUR\nIdCassa=\nIdCassaAssegni=");
  InitCompany();
  Payment(1, "C0001", QDate(2026, 6, 10));
  Collection(11, 1, 0, 1, "50.00");
  EXPECT_FALSE(Run());
  EXPECT_TRUE(Messages().contains("Conto fisso <IdCassa> non specificato")) << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MovContabili"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassi"), 1);
  // The agent's collection account stands in for the cash.
  Exec("UPDATE FVAgenti SET IdContoIncassi = :c WHERE IdAgente = 'A1'", {{"c", kCassa}});
  EXPECT_TRUE(Run()) << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MovContabili WHERE IdConto = :c", {{"c", kCassa}}), 1);
}

TEST_P(ImportIncassiTest, RefusedDocumentsAreConsumedAndListedTheOthersRegistered) {
  // Invoices of C0001 (one posted, one credit note assigned to an invoice),
  // delivery notes (posted, with an invoiced row).
  auto invoice = [&](int key, int posted, int assignedTo) {
    Exec(
        "INSERT INTO FattureCliTeste ( KFattCliT, IdClienteTp, IdCliente, Anno, Serie, Numero, IdCausale, "
        "DataDocumento, IdDivisa, Cambio, IdPagamento, Acconto, Abbuono, FlContab, KFatturaRif ) VALUES ( :k, 'CL', "
        "'C0001', 2026, 1, :n, 'FTV', :d, 'EUR', 1, 'RD', 0, 0, :c, :r )",
        {{"k", key},
         {"n", key - 8000},
         {"c", posted},
         {"r", assignedTo},
         {"d", QDateTime(QDate(2026, 3, 1), QTime(0, 0))}});
    Exec("INSERT INTO FattureCliTot ( KFattCliT, TipoRecord, Progressivo, Importo1 ) VALUES ( :k, 'TDC', 1, 30 )",
         {{"k", key}});
  };
  struct Case {
    int origin, key;
    const char* movement;
    const char* refusal;  // empty: registered
  } cases[] = {
      {1, 9401, "RD", "Documento già contabilizzato"},
      {1, 9402, "NC", "Nota di credito già assegnata a fattura"},
      {1, 9403, "RD", ""},
      {2, 9404, "RD", "Documento già contabilizzato"},
      {2, 9405, "RD", "Documento con righe già fatturate"},
      {2, 9406, "RD", ""},
  };
  invoice(9401, 1, 0);
  invoice(9402, 0, 9401);
  invoice(9403, 0, 9401);
  for (int k : {9404, 9405, 9406}) DeliveryNote(k, "0", "30.00");
  Exec("UPDATE BolleCliTeste SET FlContab = 1 WHERE KBolleCliT = 9404");
  Exec("INSERT INTO BolleCliRighe ( KBolleCliR, KBolleCliT, NumOrdine, FlGenFattura ) VALUES ( 94051, 9405, 1024, 1 )");
  Payment(1, "C0001", QDate(2026, 3, 4), "Q1");
  for (const Case& c : cases) {
    Collection(c.key, 1, c.origin, c.key, "30.00");
    Exec("UPDATE FVTMPIncassi SET IdTipoMovimento = :m WHERE KIncasso = :k", {{"m", c.movement}, {"k", c.key}});
  }
  EXPECT_FALSE(Run());
  const QString shown = Messages();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const char* table = c.origin == 1 ? "FattureCliTeste" : "BolleCliTeste";
    const char* column = c.origin == 1 ? "KFattCliT" : "KBolleCliT";
    const double acconto =
        double(Amount(QString("SELECT Acconto FROM %1 WHERE %2 = :k").arg(table, column), {{"k", c.key}}));
    EXPECT_EQ(acconto, QString(c.refusal).isEmpty() ? 30.0 : 0.0);
    if (!QString(c.refusal).isEmpty()) {
      const QString number = QString("%1/%2").arg(c.origin == 1 ? "FTV" : "DDT").arg(c.key - 8000);
      EXPECT_TRUE(shown.contains(QRegularExpression("C0001    " + number + " +01/03/2026 +30,00 " + c.refusal)))
          << shown.toStdString();
    }
  }
  EXPECT_TRUE(shown.contains("Aggiornato FT/NC cliente C0001 - documento FTV/1403 del 01/03/2026"))
      << shown.toStdString();
  EXPECT_TRUE(shown.contains("Aggiornato DDT cliente C0001 - documento DDT/1406 del 01/03/2026"))
      << shown.toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassi"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassiDoc"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE TipoElemento = 3"), 6);
}

TEST_P(ImportIncassiTest, AMissingDocumentStaysStagedWithItsPaymentTheOthersGoIn) {
  Payment(1, "C0001", QDate(2026, 6, 10), "M1");
  Collection(1, 1, 2, 99999, "10.00");
  Collection(2, 1, 0, 1, "20.00");
  Payment(2, "C0001", QDate(2026, 6, 10), "M2");
  Collection(3, 2, 0, 2, "5.00");
  EXPECT_FALSE(Run());
  EXPECT_TRUE(
      Messages().contains("Errore in lettura testa DDT per incasso <Da DDT          Rif.Incasso <M1>>\r\n"
                          "Il record non è stato importato"))
      << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassi"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassiDoc WHERE KIncassoDoc = 1"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassiDoc"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze WHERE IdTipoMovimento = 'AC' AND KMovCon > 0"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE TipoElemento = 3"), 2);
}

TEST_P(ImportIncassiTest, ChequesAndCashOnTheirOwnTotalsTheDetailedFormOneRowPerItem) {
  struct Case {
    const char* options;
    int customerRows;
    int totalRows;
  } cases[] = {{"", 2, 2}, {"FlTipoContIncPag=1", 3, 2}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Exec("UPDATE CausaliContab SET Opzioni = :o WHERE IdCausale = 'INC'", {{"o", c.options}});
    const int protocol = Protocol2026() + 1;
    // Two cash items and one cheque of C0002 on one payment.
    auto item = [&](const char* amount) {
      ++n;
      return OpenItem(n, "C0002", amount, QString::number(500 + n));
    };
    const int a = item("10.00");
    const int b = item("15.00");
    const int d = item("20.00");
    Payment(n, "C0002", QDate(2026, 6, 12), QString("K%1").arg(n));
    Collection(n * 10 + 1, n, 0, a, "10.00");
    Collection(n * 10 + 2, n, 0, b, "15.00");
    Collection(n * 10 + 3, n, 0, d, "20.00", 1);
    ASSERT_TRUE(Run()) << Messages().toStdString();
    QList<Row> rows;
    for (const Row& r : Rows())
      if (r.protocollo == protocol) rows << r;
    int customers = 0, totals = 0;
    for (const Row& r : rows) {
      if (r.tipo == "CL") ++customers;
      if (r.contro == "DIVERSI") {
        ++totals;
        EXPECT_EQ(double(r.dare), r.conto == "18010002" ? 20.0 : 25.0) << r.conto.toStdString();
      }
      if (c.customerRows == 3 && r.tipo == "CL") {
        EXPECT_EQ(r.effetto, 0);
      }
    }
    EXPECT_EQ(customers, c.customerRows);
    EXPECT_EQ(totals, c.totalRows);
    EXPECT_EQ(
        Count("SELECT COUNT(*) FROM MovContabili WHERE Protocollo = :p AND IdConto = '18010002'", {{"p", protocol}}),
        1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze WHERE FlScadVista <> 0"), 0);
    // Each collection row points at a customer row of the movement.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze S INNER JOIN MovContabili M ON M.KMovCon = S.KMovCon WHERE "
                    "S.IdTipoMovimento = 'AC' AND M.Protocollo = :p AND M.IdContoTp = 'CL'",
                    {{"p", protocol}}),
              3);
  }
}

TEST_P(ImportIncassiTest, NothingStagedIsASuccessAPaymentWithoutDateTakesTheRunsDate) {
  EXPECT_TRUE(Run()) << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MovContabili"), 0);
  Exec(
      "INSERT INTO FVTMPIncassiDoc ( IdDispositivo, KIncassoDoc, IdConto, NumDocIncasso, ImportoAssegno, Note ) "
      "VALUES ( '001', 1, 'C0001', 'N1', 0, 'pagato in sede' )");
  Collection(11, 1, 0, 1, "61.00");
  ASSERT_TRUE(Run()) << Messages().toStdString();
  EXPECT_EQ(Text("SELECT DataMovimento FROM Scadenze WHERE IdTipoMovimento = 'AC'").left(10), "2026-04-01");
  EXPECT_EQ(Text("SELECT DataCambio FROM Scadenze WHERE IdTipoMovimento = 'AC'").left(10), "2026-04-01");
  EXPECT_EQ(Text("SELECT Note FROM Scadenze WHERE IdTipoMovimento = 'AC'"), "pagato in sede");
  EXPECT_EQ(Text("SELECT DataMovimento FROM MovContabiliT").left(10), "2026-04-01");
  // The instalment is settled: every row of it closed.
  EXPECT_EQ(
      Count("SELECT COUNT(*) FROM Scadenze WHERE Esercizio = 2026 AND Protocollo = 1 AND NumRata = 1 AND FlStato = 1"),
      2);
}

TAVO_INSTANTIATE_BACKENDS(ImportIncassiTest);

// ---------------------------------------------------------------------------
// Killed at the pause points

class ImportIncassiKillTest : public ImportIncassiTest {
 protected:
  QString State() {
    QStringList parts;
    for (const char* sql : {"SELECT COUNT(*) FROM Scadenze", "SELECT COUNT(*) FROM MovContabili",
                            "SELECT COUNT(*) FROM MovContabiliT", "SELECT COUNT(*) FROM FVTavoImportati",
                            "SELECT COUNT(*) FROM FVTMPIncassi", "SELECT COUNT(*) FROM FVTMPIncassiDoc",
                            "SELECT COUNT(*) FROM ContiSaldi", "SELECT COUNT(*) FROM BolleCliTeste WHERE Acconto > 0",
                            "SELECT COALESCE( Progressivo, 0 ) FROM ProtContabili WHERE Esercizio = 2026"}) {
      parts << QString::number(Count(sql));
    }
    return parts.join(' ');
  }
  QByteArray StartPaused(QProcess& child, const QString& point) {
    QStringList args{QString::number(company->TipoDataBase()), "001", "A1", "incassi", point};
    child.start(TAVO_IMPORT_HELPER, args << company->Params());
    EXPECT_TRUE(child.waitForStarted());
    QByteArray out;
    while (!out.contains("PAUSA " + point.toUtf8()) && child.state() == QProcess::Running &&
           child.waitForReadyRead(30000)) {
      out += child.readAll();
    }
    return out;
  }
};

TEST_P(ImportIncassiKillTest, KilledBeforeOrAfterTheEntryNothingRemainsAndTheNextRunTakesEachOnce) {
  for (const char* point : {"incassi", "movimento"}) {
    SCOPED_TRACE(point);
    Exec("DELETE FROM FVTMPIncassi");
    Exec("DELETE FROM FVTMPIncassiDoc");
    const int base = QString(point) == "incassi" ? 0 : 10;
    const int a = OpenItem(base + 1, "C0001", "30.00", "401");
    const int b = OpenItem(base + 2, "C0002", "40.00", "402");
    Payment(base + 1, "C0001", QDate(2026, 3, 3));
    Payment(base + 2, "C0002", QDate(2026, 3, 5));
    Collection(base + 1, base + 1, 0, a, "30.00");
    Collection(base + 2, base + 2, 0, b, "40.00");
    // And a delivery note on the first payment.
    DeliveryNote(9300 + base, "0", "25.00");
    Collection(base + 3, base + 1, 2, 9300 + base, "25.00");
    const QString before = State();
    const long long movementsBefore = Count("SELECT COUNT(*) FROM MovContabiliT");
    const long double creditBefore =
        Amount("SELECT COALESCE( SUM( Avere ), 0 ) FROM MovContabili WHERE IdContoTp = 'CL'");
    const QString cashRows =
        "SELECT COUNT(*) FROM MovContabili WHERE IdContoTp = 'SC' AND IdConto = '18010001' AND "
        "IdContropartita = 'DIVERSI' AND Dare > 0";
    const long long cashBefore = Count(cashRows);

    QProcess child;
    const QByteArray out = StartPaused(child, point);
    ASSERT_TRUE(out.contains(QByteArray("PAUSA ") + point)) << out.toStdString();
    child.kill();
    child.waitForFinished();
    EXPECT_EQ(State(), before);

    QProcess again;
    const QByteArray paused = StartPaused(again, point);
    ASSERT_TRUE(paused.contains(QByteArray("PAUSA ") + point)) << paused.toStdString();
    again.write("avanti\n");
    again.closeWriteChannel();
    again.waitForFinished(60000);
    const QByteArray rest = paused + again.readAll();
    EXPECT_TRUE(rest.contains("FINE 1")) << rest.toStdString();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM MovContabiliT") - movementsBefore, 2);
    // The child opens no company data: amounts and accounts still right.
    EXPECT_EQ(
        double(Amount("SELECT COALESCE( SUM( Avere ), 0 ) FROM MovContabili WHERE IdContoTp = 'CL'") - creditBefore),
        70.0);
    EXPECT_EQ(Count(cashRows) - cashBefore, 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassi"), 0);
    EXPECT_EQ(double(Amount("SELECT Acconto FROM BolleCliTeste WHERE KBolleCliT = :k", {{"k", 9300 + base}})), 25.0);
    const QString after = State();

    EXPECT_TRUE(Run()) << Messages().toStdString();
    EXPECT_EQ(State(), after);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze WHERE IdTipoMovimento = 'AC' AND Protocollo IN ( :a, :b )",
                    {{"a", 100 + base + 1}, {"b", 100 + base + 2}}),
              2);
  }
}

TEST_P(ImportIncassiKillTest, TwoProcessesOnTheSameCollectionsRegisterEachOnce) {
  const int a = OpenItem(1, "C0001", "30.00", "601");
  const int b = OpenItem(2, "C0002", "40.00", "602");
  Payment(1, "C0001", QDate(2026, 3, 3));
  Payment(2, "C0002", QDate(2026, 3, 5));
  Collection(1, 1, 0, a, "30.00");
  Collection(2, 2, 0, b, "40.00");
  const long long movements = Count("SELECT COUNT(*) FROM MovContabiliT");
  QProcess first;
  const QByteArray out = StartPaused(first, "movimento");
  ASSERT_TRUE(out.contains("PAUSA movimento")) << out.toStdString();
  QProcess second;
  QStringList args{QString::number(company->TipoDataBase()), "001", "A1", "incassi", "-"};
  second.start(TAVO_IMPORT_HELPER, args << company->Params());
  ASSERT_TRUE(second.waitForStarted());
  if (backend() == tavotest::Backend::PostgreSQL) {
    bool waiting = false;
    for (int i = 0; i < 400 && !waiting && second.state() == QProcess::Running; ++i) {
      waiting = Count(
                    "SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND "
                    "datname = current_database()") > 0;
      if (!waiting) second.waitForReadyRead(25);
    }
    EXPECT_TRUE(waiting);
  }
  first.write("avanti\n");
  first.closeWriteChannel();
  ASSERT_TRUE(first.waitForFinished(60000));
  EXPECT_TRUE((out + first.readAll()).contains("FINE 1"));
  ASSERT_TRUE(second.waitForFinished(60000));
  const QByteArray secondOut = second.readAll();
  EXPECT_TRUE(secondOut.contains("FINE")) << secondOut.toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze WHERE IdTipoMovimento = 'AC' AND Protocollo IN ( 101, 102 )"), 2)
      << secondOut.toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE TipoElemento = 3"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM MovContabiliT") - movements, 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassi"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassiDoc"), 0);
}

// Fifty collections, twenty of them refused, killed at ten points of the
// one import transaction: after each kill nothing of it remains; the next
// run imports every good one once and keeps every refused one once, and a
// re-send of all fifty adds nothing.
TEST_P(ImportIncassiKillTest, KilledAnywhereEachCollectionIsImportedOrRefusedOnce) {
  const auto stage = [&] {
    for (int n = 1; n <= 50; ++n) {
      Payment(n, "C0001", QDate(2026, 3, 3));
      const bool refused = n % 5 == 0 || n % 5 == 3;  // twenty of them
      Collection(n, n, 0, refused ? 0 : 9100 + n, "10.00");
    }
  };
  for (int n = 1; n <= 50; ++n)
    if (n % 5 != 0 && n % 5 != 3) OpenItem(n, "C0001", "10.00", QString::number(700 + n));
  stage();
  const QString before = State();
  const auto refusedRows = [&] { return Count("SELECT COUNT(*) FROM FVIncassiRifiutati WHERE IdDispositivo = '001'"); };
  for (const char* point : {"incasso:1", "incasso:4", "incasso:9", "incasso:15", "incasso:22", "incasso:28",
                            "incasso:36", "incasso:43", "incasso:50", "movimento"}) {
    SCOPED_TRACE(point);
    QProcess child;
    const QString name = QString(point).section(':', 0, 0);
    QStringList args{QString::number(company->TipoDataBase()), "001", "A1", "incassi", point};
    child.start(TAVO_IMPORT_HELPER, args << company->Params());
    ASSERT_TRUE(child.waitForStarted());
    QByteArray out;
    while (!out.contains("PAUSA " + name.toUtf8()) && child.state() == QProcess::Running &&
           child.waitForReadyRead(30000))
      out += child.readAll();
    ASSERT_TRUE(out.contains("PAUSA " + name.toUtf8())) << out.toStdString();
    child.kill();
    child.waitForFinished();
    EXPECT_EQ(State(), before);
    EXPECT_EQ(refusedRows(), 0);
  }
  Run();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassi"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPIncassiDoc"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE TipoElemento = 3"), 50);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze WHERE IdTipoMovimento = 'AC' AND Protocollo BETWEEN 101 AND 150"), 30);
  EXPECT_EQ(refusedRows(), 20);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVIncassiRifiutati WHERE IdDispositivo = '001' AND IdConto IS NOT NULL"), 20);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVIncassiRifiutati WHERE KRigo <> 0 OR Motivo <> 'Scadenza non indicata'"), 0);
  const QString after = State();

  // All fifty sent again: nothing new, each refused one reported as already refused.
  stage();
  Run();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Scadenze WHERE IdTipoMovimento = 'AC' AND Protocollo BETWEEN 101 AND 150"), 30);
  EXPECT_EQ(refusedRows(), 20);
  EXPECT_EQ(Messages().count("Incasso già rifiutato"), 20) << Messages().toStdString();
  EXPECT_EQ(State(), after);
}

TAVO_INSTANTIATE_BACKENDS(ImportIncassiKillTest);
