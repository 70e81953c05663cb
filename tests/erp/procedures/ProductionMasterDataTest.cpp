// Production master data on the DEMO company: cycle codes from the
// connection's counter or derived from the base code, the copy of the DEMO
// cycle TRP-18V, revisions and copies of technical cards and associations,
// routing and calendars, the checks of units, users, operators and
// products, production barcodes and the operations log.
#include <QSqlQuery>

#include "erp/documents/DocumentsFixture.h"
#include "erp/procedures/DMI_SPrb.h"
#include "erp/procedures/ProcedureMessages.h"
#include "erp/stock/DMI_BClv.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XClientTable.h"

using namespace documentstest;

namespace {

// Runs the production module on the company database: each test writes the rows it needs with SQL,
// calls the module and reads back what was stored or returned. Helpers supply the client tables
// and one-row records that several methods expect as arguments, and the fixture owns them, so
// tests work with plain pointers. Refusals reach the tests in two ways, as exceptions whose text
// Errore returns and as messages collected by Shown. Records and modules are released before the
// base fixture is torn down, because the modules work on its connection.
class ProductionMasterDataTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    if (!company) return;
    clv.reset(CreaDMIBClv(nullptr));
    clv->SetDatabase(company.get());
    prb.reset(CreaDMISPrb(nullptr));
    prb->SetDatabase(company.get());
    // Messages shown during set-up are dropped, so the lists that tests compare with Shown start
    // empty.
    presenter->Clear();
  }
  void TearDown() override {
    documenti.clear();
    prb.reset();
    clv.reset();
    DocumentsTest::TearDown();
  }
  // Opens a client table under the condition given, for instance KSchedaTecT = -1. The fixture's
  // list owns it and the pointer returned is good only until that list is cleared, at the latest
  // in TearDown.
  TXClientTable* Tabella(TXDatabase* db, const QString& nome, const QString& vuoto) {
    auto t = std::make_unique<TXClientTable>();
    t->SetDBConnection(db);
    t->SetXTableName(nome);
    t->SetXWhereVuoto(vuoto);
    t->Open();
    TXClientTable* raw = t.get();
    datasets.push_back(std::move(t));
    return raw;
  }
  // The cycle-code counter where the connection keeps its counters; -1 when missing.
  qint64 Contatore(TXDatabase* db = nullptr) {
    QSqlQuery q((db ? db : company.get())->CounterConnection());
    q.exec("SELECT Contatore FROM Contatori WHERE Tabella = 'PRDCicli_CP'");
    return q.next() ? q.value(0).toLongLong() : -1;
  }
  void Ciclo(const QString& codice) {
    company->ExecSQL(
        "INSERT INTO PRDCicli (IdCiclo, DsCiclo, IdProdotto, IdVariante, IdCategoria, FlUtilizzo) VALUES "
        "(:c, 'Ciclo', '', '', '', 0)",
        {{"c", codice}});
  }
  // A one-row dataset of the fields given (text, integer or float by the value).
  TXCustomClientDataSet* Record(const QVariantMap& valori) {
    // The type of each value decides its field: an int makes an integer field, a double a float,
    // anything else a text of 20 characters. Write 7 or 32.5 with care, since the literal picks
    // the type. The map is sorted by key, so the fields come in alphabetical order and not as
    // written in the call.
    auto ds = std::make_unique<TXCustomClientDataSet>();
    for (auto it = valori.cbegin(); it != valori.cend(); ++it) {
      const int tipo = it.value().userType();
      ds->FieldDefs().Add(it.key(),
                          tipo == QMetaType::Int      ? ftInteger
                          : tipo == QMetaType::Double ? ftFloat
                                                      : ftWideString,
                          tipo == QMetaType::QString ? 20 : 0);
    }
    ds->CreateDataSet();
    ds->Append();
    for (auto it = valori.cbegin(); it != valori.cend(); ++it) ds->FieldByName(it.key())->SetValue(it.value());
    ds->Post();
    // Makes the inserted values the starting point of the record. Without it the row would count
    // as newly inserted, and the log test could not tell an untouched record from a changed one.
    ds->MergeChangeLog();
    documenti.push_back(std::move(ds));
    return documenti.back().get();
  }
  int Int(const QString& sql) { return Scalar(sql).toInt(); }
  // An empty result means that nothing was raised, which is how the tests express that a value was
  // accepted. Only XException is turned into text; any other exception goes on and fails the test.
  QString Errore(const std::function<void()>& f) {
    try {
      f();
    } catch (const XException& e) {
      return e.Message();
    }
    return QString();
  }

  std::unique_ptr<TDMIBClv> clv;
  std::unique_ptr<TDMISPrb> prb;
  std::vector<std::unique_ptr<TXCustomClientDataSet>> documenti;
};

// Covers the two sources of a new code: the counter, used on request or through an option, and the
// base code with a number put after it. Codes in use are skipped in both.
TEST_P(ProductionMasterDataTest, CycleCodesFromTheCounterOrTheBaseCode) {
  // No counter yet: created at 0, the first free code from 1.
  EXPECT_EQ(prb->CalcolaCodiceCiclo(), "00000001");
  EXPECT_EQ(Contatore(), 0);
  // Counter 41 with 42 and 43 in use; the counter is only raised by the copy.
  prb->SetContatoreCodiceCiclo(41);
  Ciclo("00000042");
  Ciclo("00000043");
  // The search starts at 41 + 1 and passes over 42 and 43. Asking for a code leaves the counter at
  // 41, so the same question gives the same answer until a copy is made.
  EXPECT_EQ(prb->CalcolaCodiceCiclo(), "00000044");
  EXPECT_EQ(Contatore(), 41);
  // The counter only goes up: 10 is below 41 and is ignored, so codes already handed out cannot
  // come round again.
  prb->SetContatoreCodiceCiclo(10);
  EXPECT_EQ(Contatore(), 41);

  // Derived codes: the base with the first free number that fits.
  const struct {
    QStringList usati;
    QString base, atteso;
  } casi[] = {{{"TORNIO", "TORNIO0", "TORNIO1"}, "TORNIO", "TORNIO2"},
              {{"FRESA-01"}, "FRESA-01", "FRESA-00"},
              {{"FRESA-00", "FRESA-01", "FRESA-02", "FRESA-03", "FRESA-04", "FRESA-05", "FRESA-06", "FRESA-07",
                "FRESA-08", "FRESA-09"},
               "FRESA-01",
               "FRESA-0"},
              {{"A_B"}, " A_B ", "A_B0"}};
  // TORNIO has room for a digit, and with 0 and 1 taken gets 2. FRESA-01 already fills eight
  // characters, so the digit replaces its last one: FRESA-00 is free. With FRESA-00 to FRESA-09
  // all taken another character goes and FRESA-0 results. Blanks around the base are dropped, so "
  // A_B " gives A_B0.
  for (const auto& c : casi) {
    SCOPED_TRACE(c.base.toStdString());
    // The cycles of earlier cases stay in the table and FRESA-01 is listed in two cases, so a code
    // is inserted only when it is not there yet.
    for (const QString& u : c.usati)
      if (!Int(QString("SELECT COUNT(*) FROM PRDCicli WHERE IdCiclo = '%1'").arg(u))) Ciclo(u);
    EXPECT_EQ(prb->GetNewCodiceCiclo(c.base), c.atteso);
  }
  // Every number of the prefix taken (TORNIO05 is no candidate): the shorter prefix.
  for (int n = 2; n <= 99; ++n) Ciclo("TORNIO" + QString::number(n));
  Ciclo("TORNIO05");
  // TORNIO0 and TORNIO1 remain from the first case and the loop adds 2 to 99. TORNIO100 would be
  // nine characters long, so the last letter gives way and the search restarts with TORNI.
  EXPECT_EQ(prb->GetNewCodiceCiclo("TORNIO"), "TORNI0");
  // The automatic code when the option says so.
  SetOption("SPRB", "02", "FlCodCicloAuto", "1");
  // With the option on the base code plays no part: the counter still stands at 41, so the result
  // is the 44 found at the start.
  EXPECT_EQ(prb->GetNewCodiceCiclo("TORNIO"), "00000044");
}

// The copy has to reproduce three levels, header, phases and phase details; the two detail rows
// are added first so that the third level has something to copy.
TEST_P(ProductionMasterDataTest, ACopiedCycleKeepsItsPhasesAndDetails) {
  for (int n : {1, 2})
    Exec(QString("INSERT INTO PRDCicliFasiD (IdCiclo, IdFase, NumRiga, IdRisorsa, Descrizione, Quantita) VALUES "
                 "('TRP-18V', 'MON', %1, 'R-BANCO', 'Dettaglio %1', %1)")
             .arg(n));
  TXClientTable* cicli = Tabella(company.get(), "PRDCicli", "IdCiclo = ''");
  TXClientTable* fasi = Tabella(company.get(), "PRDCicliFasi", "IdCiclo = ''");
  TXClientTable* dettagli = Tabella(company.get(), "PRDCicliFasiD", "IdCiclo = ''");
  // The copy writes to three tables, so the caller puts it in one transaction and commits only
  // when all are done.
  company->StartTransaction();
  const QString nuovo = prb->CreaNuovoCiclo("TRP-18V", cicli, fasi, dettagli);
  company->Commit();
  // The code has seven characters, which leaves room for one digit, and 0 is free.
  EXPECT_EQ(nuovo, "TRP-18V0");
  EXPECT_EQ(Scalar("SELECT DsCiclo FROM PRDCicli WHERE IdCiclo = 'TRP-18V0'").toString(),
            "Montaggio e verniciatura trapano");
  // Runs one query for the source cycle and again for its copy, giving two texts that can be
  // compared directly. The new code itself is left out of the columns, since it would always
  // differ.
  auto righe = [&](const QString& sql) {
    QStringList out;
    for (const QString& ciclo : {QString("TRP-18V"), nuovo}) {
      QSqlQuery q = company->ExecSQL(sql, {{"c", ciclo}});
      QStringList r;
      while (q.next()) r << q.value(0).toString() + "|" + q.value(1).toString() + "|" + q.value(2).toString();
      out << r.join(";");
    }
    return out;
  };
  const QStringList f =
      righe("SELECT IdFase, NumSequenza, IdRisorsaPref FROM PRDCicliFasi WHERE IdCiclo = :c ORDER BY NumSequenza");
  EXPECT_EQ(f[0], f[1]);
  // Checked against fixed text as well, because two empty results would also be equal. Phase VER
  // has no preferred resource and the copy must keep it that way.
  EXPECT_EQ(f[0], "MON|10|R-BANCO;VER|20|");
  const QStringList d =
      righe("SELECT IdFase, NumRiga, Descrizione FROM PRDCicliFasiD WHERE IdCiclo = :c ORDER BY NumRiga");
  EXPECT_EQ(d[0], d[1]);
  EXPECT_EQ(d[0], "MON|1|Dettaglio 1;MON|2|Dettaglio 2");

  EXPECT_EQ(Errore([&] { prb->CreaNuovoCiclo("NOPE", cicli, fasi, dettagli); }),
            "Ciclo di produzione <NOPE> non esistente");
  // The source and its copy: the refused call left no header behind.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDCicli"), 2);
}

// Two connections to the same database ask for automatic codes while one of them has an open
// transaction. The codes stay apart because the counter's rise is seen by the other session before
// the commit.
TEST_P(ProductionMasterDataTest, TwoSessionsCopyingGetDifferentCodes) {
  SetOption("SPRB", "02", "FlCodCicloAuto", "1");
  auto altra = tavotest::OpenCompanyDatabase(*db);
  // Made directly and not with CreaDMISPrb, which would point the module's global at this second
  // instance.
  std::unique_ptr<TDMISPrb> prbAltra(new TDMISPrb(nullptr));
  prbAltra->SetDatabase(altra.get());
  TXClientTable* cicli = Tabella(company.get(), "PRDCicli", "IdCiclo = ''");
  TXClientTable* fasi = Tabella(company.get(), "PRDCicliFasi", "IdCiclo = ''");
  TXClientTable* dettagli = Tabella(company.get(), "PRDCicliFasiD", "IdCiclo = ''");
  company->StartTransaction();
  const QString primo = prb->CreaNuovoCiclo("TRP-18V", cicli, fasi, dettagli);
  // The other session asks while the first copy is not committed yet.
  const QString intanto = prbAltra->GetNewCodiceCiclo("TRP-18V");
  company->Commit();
  TXClientTable* cicliB = Tabella(altra.get(), "PRDCicli", "IdCiclo = ''");
  TXClientTable* fasiB = Tabella(altra.get(), "PRDCicliFasi", "IdCiclo = ''");
  TXClientTable* dettagliB = Tabella(altra.get(), "PRDCicliFasiD", "IdCiclo = ''");
  altra->StartTransaction();
  // Gets the same 00000002 the session was told a moment ago: asking reserves nothing, and only
  // the copy raises the counter. Between question and copy another session could still take the
  // number.
  const QString secondo = prbAltra->CreaNuovoCiclo("TRP-18V", cicliB, fasiB, dettagliB);
  altra->Commit();
  EXPECT_EQ(primo, "00000001");
  EXPECT_EQ(intanto, "00000002");
  EXPECT_EQ(secondo, "00000002");
  EXPECT_EQ(Contatore(), 2);
  // Two copies of a cycle with two phases each.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDCicliFasi WHERE IdCiclo IN ('00000001', '00000002')"), 4);
  // Some of these tables are open on the second connection, which is a local of this test and ends
  // with it. They and the second module have to go first, as TearDown would come too late.
  datasets.clear();
  prbAltra.reset();
}

// Follows one card through its life: copied under a new cycle, given the product's associations
// from a date on, then looked up by date.
TEST_P(ProductionMasterDataTest, CardRevisionsCopiesAndAssociations) {
  // Card 801 exists under this code, yet the next index is 1, the same as for a code never used.
  // Only after the copy, which takes index 1, does it become 2.
  EXPECT_EQ(prb->CalcolaIndiceRevisioneSchedaT("TRP-18V"), 1);
  EXPECT_EQ(prb->CalcolaIndiceRevisioneSchedaT("NUOVA"), 1);
  for (int n : {1, 2})
    Exec(QString(
             "INSERT INTO PRDSchedaTecnicaD (KSchedaTecD, KSchedaTecT, NumOrdine, NumOrdineFase, IdFase, IdComponente, "
             "IdVarianteComp, IdUm, Quantita, FlTipoUtilizzoSL) VALUES (%1, 801, %2, 10, 'MON', 'VIT-M6X20', '', 'NR', "
             "4, 0)")
             .arg(8800 + n)
             .arg(n * 1024));
  TXClientTable* schede = Tabella(company.get(), "PRDSchedaTecnicaT", "KSchedaTecT = -1");
  TXClientTable* righe = Tabella(company.get(), "PRDSchedaTecnicaD", "KSchedaTecD = -1");
  QString errore;
  // The copy gets a new key and the cycle passed here, but keeps the code of the card, which is
  // what makes it a revision. Both detail rows must follow it under the new key.
  const int nuova = prb->DuplicaScheda(801, schede, righe, "CICLO2", errore);
  ASSERT_GT(nuova, 0) << errore.toStdString();
  EXPECT_NE(nuova, 801);
  EXPECT_EQ(Scalar(QString("SELECT IdScheda FROM PRDSchedaTecnicaT WHERE KSchedaTecT = %1").arg(nuova)).toString(),
            "TRP-18V");
  EXPECT_EQ(Scalar(QString("SELECT IdCiclo FROM PRDSchedaTecnicaT WHERE KSchedaTecT = %1").arg(nuova)).toString(),
            "CICLO2");
  EXPECT_EQ(Int(QString("SELECT IndiceRevisione FROM PRDSchedaTecnicaT WHERE KSchedaTecT = %1").arg(nuova)), 1);
  EXPECT_EQ(Int(QString("SELECT COUNT(*) FROM PRDSchedaTecnicaD WHERE KSchedaTecT = %1").arg(nuova)), 2);
  EXPECT_EQ(prb->CalcolaIndiceRevisioneSchedaT("TRP-18V"), 2);
  // Failure is told by key 0 with a text in the last argument, not by an exception.
  EXPECT_EQ(prb->DuplicaScheda(999, schede, righe, "", errore), 0);
  EXPECT_EQ(errore, proceduremsg::kErroreLetturaSchedaTecnica);

  // Card 801's associations move to the new card from 1 July.
  Exec("UPDATE PRDArticoliSchedeT SET DataFine = '2026-12-31 00:00:00.000' WHERE KArtSktT = 801");
  for (int n : {1, 2})
    Exec(QString("INSERT INTO PRDArticoliSchedeTSP (KArtSktTSP, KArtSktT, IdSegnaposto, IdComponente, IdVarianteComp, "
                 "IdUm, Quantita) VALUES (%1, 801, 'S%2', 'DAD-M6', '', 'NR', %2)")
             .arg(8700 + n)
             .arg(n));
  // Two more associations for the split: this one starts on 1 September, after the change date,
  // and the next ended on 31 March, before it.
  Exec(
      "INSERT INTO PRDArticoliSchedeT (KArtSktT, IdProdotto, IdVariante, IdAlternativa, DataInizio, DataFine, "
      "FlAltPref, "
      "KSchedaTecT, IdCostoProd) VALUES (8802, 'TRP-18V', '', 1, '2026-09-01 00:00:00.000', '2026-12-31 00:00:00.000', "
      "0, "
      "801, '')");
  Exec(
      "INSERT INTO PRDArticoliSchedeT (KArtSktT, IdProdotto, IdVariante, IdAlternativa, DataInizio, DataFine, "
      "FlAltPref, "
      "KSchedaTecT, IdCostoProd) VALUES (8803, 'TRP-18V', '', 2, '2026-01-01 00:00:00.000', '2026-03-31 00:00:00.000', "
      "0, "
      "801, '')");
  TXClientTable* ass = Tabella(company.get(), "PRDArticoliSchedeT", "KArtSktT = -1");
  TXClientTable* sp = Tabella(company.get(), "PRDArticoliSchedeTSP", "KArtSktTSP = -1");
  // What happens depends on how each period lies to 1 July. Association 801 runs across it, so it
  // is ended on 30 June and a copy goes on to 31 December with the new card. 8802 lies wholly
  // after and just changes card. 8803 is over and keeps the old one.
  ASSERT_TRUE(prb->DuplicaAssociazioniSK(801, nuova, QDateTime(QDate(2026, 7, 1), QTime()), ass, sp, errore))
      << errore.toStdString();
  EXPECT_EQ(StoredDay("SELECT DataFine FROM PRDArticoliSchedeT WHERE KArtSktT = 801"), Day(2026, 6, 30));
  EXPECT_EQ(Int("SELECT KSchedaTecT FROM PRDArticoliSchedeT WHERE KArtSktT = 801"), 801);
  // Alternative 0 singles out the copy, because 8802 points to the new card by now as well, under
  // alternative 1.
  const int copia =
      Int(QString("SELECT KArtSktT FROM PRDArticoliSchedeT WHERE KSchedaTecT = %1 AND IdAlternativa = 0").arg(nuova));
  ASSERT_GT(copia, 0);
  EXPECT_EQ(StoredDay(QString("SELECT DataInizio FROM PRDArticoliSchedeT WHERE KArtSktT = %1").arg(copia)),
            Day(2026, 7, 1));
  EXPECT_EQ(StoredDay(QString("SELECT DataFine FROM PRDArticoliSchedeT WHERE KArtSktT = %1").arg(copia)),
            Day(2026, 12, 31));
  // The placeholders are copied and not moved: the new association has two and the old one still
  // has its own two.
  EXPECT_EQ(Int(QString("SELECT COUNT(*) FROM PRDArticoliSchedeTSP WHERE KArtSktT = %1").arg(copia)), 2);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDArticoliSchedeTSP WHERE KArtSktT = 801"), 2);
  EXPECT_EQ(Int("SELECT KSchedaTecT FROM PRDArticoliSchedeT WHERE KArtSktT = 8802"), nuova);
  EXPECT_EQ(Int("SELECT KSchedaTecT FROM PRDArticoliSchedeT WHERE KArtSktT = 8803"), 801);

  // The card of a product at a date; the semi-finished test.
  EXPECT_EQ(prb->CercaScheda("TRP-18V", "", QDateTime(QDate(2026, 5, 1), QTime()), 0), 801);
  // 1 May falls in the part that ends on 30 June and finds 801; 1 August falls in the copy and
  // finds the new card.
  EXPECT_EQ(prb->CercaScheda("TRP-18V", "", QDateTime(QDate(2026, 8, 1), QTime()), 0), nuova);
  // No association has alternative 7, and 0 says that no card was found.
  EXPECT_EQ(prb->CercaScheda("TRP-18V", "", QDateTime(QDate(2026, 5, 1), QTime()), 7), 0);
  EXPECT_TRUE(prb->IsSemilavorato("TRP-18V", "", QDateTime(QDate(2026, 5, 1), QTime())));
  EXPECT_FALSE(prb->IsSemilavorato("DAD-M6", "", QDateTime(QDate(2026, 5, 1), QTime())));
  Exec("UPDATE PRDSchedaTecnicaD SET IdComponente = 'TRP-18V', FlTipoUtilizzoSL = 1");
  // With each card row at FlTipoUtilizzoSL 1 the product no longer counts as semi-finished, though
  // its card is still there. One row back at 0 is enough to make it so again.
  EXPECT_FALSE(prb->IsSemilavorato("TRP-18V", "", QDateTime(QDate(2026, 5, 1), QTime())));
  Exec("UPDATE PRDSchedaTecnicaD SET FlTipoUtilizzoSL = 0 WHERE KSchedaTecD = 8801");
  EXPECT_TRUE(prb->IsSemilavorato("TRP-18V", "", QDateTime(QDate(2026, 5, 1), QTime())));
}

// With flag 1 the quantity is divided by the capacity and rounded up: 25 in batches of 10 makes 3,
// and 30 makes exactly 3. Flag 0 or a capacity of 0 returns the quantity itself, so there is no
// division by zero. For 30 over 0.1 exactly 300 is expected; a trace of binary rounding must not
// push it to 301.
TEST_P(ProductionMasterDataTest, BatchesOfACapacityPhase) {
  const struct {
    int flag;
    double capacita, quantita, lotti;
  } casi[] = {{1, 1, 25, 25}, {1, 10, 25, 3}, {0, 10, 25, 25}, {1, 0, 25, 25}, {1, 0.1, 30, 300}, {1, 10, 30, 3}};
  for (const auto& c : casi) {
    SCOPED_TRACE(testing::Message() << c.flag << " " << c.capacita << " " << c.quantita);
    EXPECT_DOUBLE_EQ(double(prb->CalcolaQtaPerTempo(c.flag, c.capacita, c.quantita)), c.lotti);
  }
}

// Three production units are tied to goods in three ways, by warehouse, by category and by
// product, so that the precedence between them can be seen.
TEST_P(ProductionMasterDataTest, RoutingCalendarsAndWarehousesOfResources) {
  Exec("UPDATE Articoli SET IdCategoria = 'CATX' WHERE IdProdotto IN ('TRP-18V', 'VIT-M6X20')");
  Exec(
      "INSERT INTO PRDUnitaProd (IdUnitaProd, DsUnitaProd, FlUtilizzo, IdCalendario) VALUES ('PR2', 'Categoria', 0, "
      "'')");
  Exec(
      "INSERT INTO PRDUnitaProd (IdUnitaProd, DsUnitaProd, FlUtilizzo, IdCalendario) VALUES ('PR3', 'Prodotto', 0, "
      "'TURNI')");
  Exec(
      "INSERT INTO PRDUnitaProdAss (KUnitaProdAss, IdUnitaProd, IdMagazzino, IdCategoria, IdProdotto) VALUES (1, "
      "'PR1', 1, '', '')");
  Exec(
      "INSERT INTO PRDUnitaProdAss (KUnitaProdAss, IdUnitaProd, IdMagazzino, IdCategoria, IdProdotto) VALUES (2, "
      "'PR2', 0, 'CATX', '')");
  Exec(
      "INSERT INTO PRDUnitaProdAss (KUnitaProdAss, IdUnitaProd, IdMagazzino, IdCategoria, IdProdotto) VALUES (3, "
      "'PR3', 0, '', 'TRP-18V')");
  // TRP-18V fits all three associations and the product one wins. VIT-M6X20 fits category and
  // warehouse, and the category wins. DAD-M6 has only warehouse 1 left, and in warehouse 2 nothing
  // fits.
  const struct {
    QString prodotto;
    int magazzino;
    QString unita;
  } casi[] = {{"TRP-18V", 1, "PR3"}, {"VIT-M6X20", 1, "PR2"}, {"DAD-M6", 1, "PR1"}, {"DAD-M6", 2, ""}};
  for (const auto& c : casi) {
    SCOPED_TRACE(c.prodotto.toStdString());
    // Starts with a value that is no unit, so the last case shows that a failed search empties the
    // argument.
    QString unita = "X";
    EXPECT_EQ(prb->GestioneInstradamento(0, c.magazzino, c.prodotto, unita), !c.unita.isEmpty());
    EXPECT_EQ(unita, c.unita);
  }
  QString pr1 = "PR1", pr3 = "PR3", vuota;
  // With 1 as first argument no unit is searched: the one passed in is checked against the goods.
  // PR1 suits TRP-18V through its warehouse, while PR3 is tied to that product alone and does not
  // suit VIT-M6X20. A mismatch is silent; only an empty unit shows a message.
  EXPECT_TRUE(prb->GestioneInstradamento(1, 1, "TRP-18V", pr1));
  EXPECT_FALSE(prb->GestioneInstradamento(1, 1, "VIT-M6X20", pr3));
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_FALSE(prb->GestioneInstradamento(1, 1, "TRP-18V", vuota));
  EXPECT_EQ(Shown(), QStringList({proceduremsg::kUnitaProduttivaVuota}));

  // The company calendar is the fallback. TRP-18V leads to PR3, which has TURNI; VIT-M6X20 leads
  // to PR2, whose calendar is empty, so STD applies. A unit given directly is used without any
  // search.
  SetOption("SPRB", "01", "IdCalendarioAzienda", "STD");
  EXPECT_EQ(prb->LeggiCalendarioUP("TRP-18V", 1, ""), "TURNI");
  EXPECT_EQ(prb->LeggiCalendarioUP("VIT-M6X20", 1, ""), "STD");
  EXPECT_EQ(prb->LeggiCalendarioUP("", 0, "PR3"), "TURNI");
  EXPECT_EQ(prb->LeggiCalendarioUP("", 0, ""), "STD");

  // The bench has no warehouse of its own: its department's 6.
  EXPECT_EQ(prb->LeggiMagazzinoRisorsa("R-BANCO"), 6);
  Exec("INSERT INTO Magazzini (IdMagazzino, RagioneSociale) VALUES (15, 'WIP reparto')");
  Exec("UPDATE PRDRisorse SET IdMagazzinoWip = 12 WHERE IdRisorsa = 'R-BANCO'");
  Exec("UPDATE PRDReparti SET IdMagazzinoWip = 15 WHERE IdReparto = 'MON'");
  // The bench now names warehouse 12, but only 15 was added to Magazzini here, and the answer is
  // the department's 15. When the department is moved on to 16, the result is 0 rather than a
  // number that leads nowhere.
  EXPECT_EQ(prb->LeggiMagazzinoRisorsa("R-BANCO"), 15);
  Exec("UPDATE PRDReparti SET IdMagazzinoWip = 16 WHERE IdReparto = 'MON'");
  EXPECT_EQ(prb->LeggiMagazzinoRisorsa("R-BANCO"), 0);
  EXPECT_EQ(prb->LeggiMagazzinoRisorsa("NESSUNA"), 0);
}

// Puts the silent tests, the checks that show a message and the checks that raise next to each
// other; a caller has to know which kind it is using.
TEST_P(ProductionMasterDataTest, UsersOperatorsUnitsAndProductKinds) {
  EXPECT_TRUE(prb->TestUtenteXUnitaProd(1, "PR1"));
  EXPECT_FALSE(prb->TestUtenteXUnitaProd(2, "PR1"));
  EXPECT_TRUE(prb->TestOperatoreXUnitaProd("1", "PR1"));
  EXPECT_FALSE(prb->TestOperatoreXUnitaProd("2", "PR1"));
  // The default unit comes from the option as it stands: no unit PR9 is created here, and it is
  // proposed all the same.
  SetOption("SPRB", "01", "IdUnitaProd", "PR9");
  EXPECT_EQ(prb->ProponiUnitaProdXUtente(1), "PR9");
  // With several units allowed, the user's own unit comes first: user 1 gets PR1. User 5 has none
  // and falls back to the option's PR9.
  SetOption("SPRB", "01", "FlUnitaProdMultiple", "1");
  EXPECT_EQ(prb->ProponiUnitaProdXUtente(1), "PR1");
  EXPECT_EQ(prb->ProponiUnitaProdXUtente(5), "PR9");

  TXCustomClientDataSet* unita = Record({{"IdUnitaProd", QString("PR1")}});
  // This check returns false and shows the reason. The two refusals have different texts, one for
  // a user without rights on PR1 and one for a unit that does not exist.
  EXPECT_TRUE(prb->ValidaUnitaProdUtente(unita->FieldByName("IdUnitaProd"), 1));
  EXPECT_FALSE(prb->ValidaUnitaProdUtente(unita->FieldByName("IdUnitaProd"), 2));
  unita->Edit();
  unita->FieldByName("IdUnitaProd")->SetAsString("XX");
  unita->Post();
  EXPECT_FALSE(prb->ValidaUnitaProdUtente(unita->FieldByName("IdUnitaProd"), 1));
  EXPECT_EQ(Shown(),
            QStringList({proceduremsg::UtenteNonAbilitato(2, "PR1"), proceduremsg::UnitaProduttivaNonValida("XX")}));

  TXCustomClientDataSet* mov = Record({{"IdOperatore", 1}});
  TXField* operatore = mov->FieldByName("IdOperatore");
  const QDateTime giugno(QDate(2026, 6, 10), QTime());
  EXPECT_EQ(Errore([&] { prb->ValidaOperatoreMov(operatore, "PR1", giugno); }), "");
  EXPECT_EQ(Errore([&] { prb->ValidaOperatoreMov(operatore, "PR2", giugno); }),
            "Operatore non abilitato su unità produttiva collegata ad ODL");
  // Obsolete from 1 June: a movement of 10 June is refused, while one of 31 May still passes,
  // since the date of the movement decides and not today's.
  Exec("UPDATE PRDOperatori SET FlUtilizzo = 1, DataObsoleto = '2026-06-01 00:00:00.000' WHERE IdOperatore = 1");
  EXPECT_EQ(Errore([&] { prb->ValidaOperatoreMov(operatore, "PR1", giugno); }),
            "L'operatore risulta obsoleto dal 01/06/2026");
  EXPECT_EQ(Errore([&] { prb->ValidaOperatoreMov(operatore, "PR1", QDateTime(QDate(2026, 5, 31), QTime())); }), "");
  // Without a unit and without a date neither check has anything to compare, so even this obsolete
  // operator passes.
  EXPECT_EQ(Errore([&] { prb->ValidaOperatoreMov(operatore, "", QDateTime()); }), "");
  mov->Edit();
  operatore->SetAsInteger(7);
  mov->Post();
  EXPECT_EQ(Errore([&] { prb->ValidaOperatoreMov(operatore, "PR1", giugno); }), "Operatore <7> non esistente");

  Exec("UPDATE Articoli SET FlTipoCarico = 2 WHERE IdProdotto = 'TRP-18V'");
  Exec("UPDATE Articoli SET FlTipoCarico = 0 WHERE IdProdotto = 'DAD-M6'");
  TXCustomClientDataSet* art = Record({{"IdProdotto", QString("TRP-18V")}});
  TXField* prodotto = art->FieldByName("IdProdotto");
  // Puts the code into the one record and returns the text of the refusal. The field pointer stays
  // the same over all edits, so it is fetched once.
  auto prova = [&](const QString& codice) {
    art->Edit();
    prodotto->SetAsString(codice);
    art->Post();
    return Errore([&] { prb->ValidaProdottoTipologia(prodotto); });
  };
  EXPECT_EQ(prova("TRP-18V"), "");
  EXPECT_EQ(prova("DAD-M6"), proceduremsg::kTipologiaArticoloNonValida);
  EXPECT_EQ(prova("NOPE"), proceduremsg::kArticoloNonEsistente);
  // An empty code is accepted; whether the field may stay empty is for the caller to decide.
  EXPECT_EQ(prova(""), "");
  // The same rule in the form of a condition for searches: type 2 passes the check above, and type
  // 0 is not in the list.
  EXPECT_EQ(prb->RicercaProdottoTipologiaSK(), "Articoli.FlTipoCarico IN ( 2, 3 )");
}

// The same texts go through the plain reading and the reading as a work order number, and then the
// variant that also knows activity barcodes.
TEST_P(ProductionMasterDataTest, ProductionBarcodes) {
  // Thirteen digits are a printed barcode: the last one is dropped and the leading zeros go, so
  // 0000000012345 gives 1234. Shorter text such as 12345 is taken as typed, and so are thirteen
  // characters with a letter among them. As a work order number, anything that is not all digits
  // gives -1.
  const struct {
    QString testo, barcode, odl;
  } casi[] = {{" 0000000012345 ", "1234", "1234"},
              {"12A", "12A", "-1"},
              {"12345", "12345", "12345"},
              {"00000000123A5", "00000000123A5", "-1"}};
  for (const auto& c : casi) {
    SCOPED_TRACE(c.testo.toStdString());
    EXPECT_EQ(prb->ControllaNumeroBarcode(c.testo), c.barcode);
    EXPECT_EQ(prb->ControllaNumeroBarcodeODL(c.testo), c.odl);
  }
  // An activity barcode (second character 1): the work order of a scheduled activity.
  Exec(
      "INSERT INTO PRDODLFasiSK (KODLSK, KODL, KODP, NumSequenza, IdFase, IdRisorsa, QuantitaODL, Quantita, "
      "QuantitaRie, "
      "FlStato, TempoSetup, TempoLavorazione, LivPriorita, FlSchedulato, FlModManuale, FlVincolata) VALUES (456, 811, "
      "801, "
      "10, 'MON', 'R-BANCO', 1, 1, 0, 1, 0, 1, 0, 1, 0, 0)");
  // Starts at a value that is no key, so the 456 seen next was certainly written by the call.
  int k = -5;
  // Without its last digit and the two leading ones, 2100000004567 leaves activity 456, whose row
  // points to work order 811.
  EXPECT_EQ(prb->ControllaNumeroBarcodeODLSK("2100000004567", k), "811");
  EXPECT_EQ(k, 456);
  Exec("UPDATE PRDODLFasiSK SET FlSchedulato = 0 WHERE KODLSK = 456");
  // An activity that is no longer scheduled is not resolved: the barcode comes back as read, only
  // trimmed, and does not look like a work order.
  EXPECT_EQ(prb->ControllaNumeroBarcodeODLSK(" 2100000004567", k), "2100000004567");
  EXPECT_EQ(k, 456);
  // With 0 as second character the digits are the work order itself, 811, and the activity key is
  // set to 0.
  EXPECT_EQ(prb->ControllaNumeroBarcodeODLSK("2000000008117", k), "811");
  EXPECT_EQ(k, 0);
  EXPECT_EQ(prb->ControllaNumeroBarcodeODLSK("8x", k), "-1");
  EXPECT_EQ(prb->ControllaNumeroBarcodeODLSK("811", k), "811");
}

// Kind 0 logs all values of a record and kind 1 only what changed; any other kind, like the 5
// here, writes nothing. BRVRowVersion is left out in both.
TEST_P(ProductionMasterDataTest, TheOperationsLog) {
  user.IdUtente = 3;
  TXCustomClientDataSet* dati =
      Record({{"IdRisorsa", QString("R-BANCO")}, {"CostoOrario", 32.5}, {"BRVRowVersion", 7}});
  // The record has no pending change, so there is nothing to tell and no row is written, not even
  // an empty one.
  prb->RegistraLogProduzione(1, dati, "Modifica risorsa");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDLogOperazioni"), 0);
  prb->RegistraLogProduzione(5, dati, "Altro");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDLogOperazioni"), 0);

  prb->RegistraLogProduzione(0, dati, "Nuova risorsa");
  ASSERT_EQ(Int("SELECT COUNT(*) FROM PRDLogOperazioni"), 1);
  const QString testo = Scalar("SELECT Testo FROM PRDLogOperazioni").toString();
  EXPECT_TRUE(testo.contains(proceduremsg::RigaLogValore("IdRisorsa", "R-BANCO") + "\r\n")) << testo.toStdString();
  // The value is left empty here, so the way the number is written does not matter to the test.
  EXPECT_TRUE(testo.contains(proceduremsg::RigaLogValore("CostoOrario", ""))) << testo.toStdString();
  EXPECT_FALSE(testo.contains("BRVRowVersion"));
  // One line for each of the two fields left once BRVRowVersion is skipped.
  EXPECT_EQ(testo.count("\r\n"), 2);
  EXPECT_EQ(Scalar("SELECT Evento FROM PRDLogOperazioni").toString(), "Nuova risorsa");
  EXPECT_EQ(Int("SELECT IdOperatore FROM PRDLogOperazioni"), 3);
  EXPECT_EQ(StoredDay("SELECT Data FROM PRDLogOperazioni"), dayNumberFromDate(QDate::currentDate()));

  // The record stays in edit while it is logged, because the old and the new value are both at
  // hand only before Post. BRVRowVersion changes too, from 7 to 8, to show that it adds no line.
  dati->Edit();
  dati->FieldByName("IdRisorsa")->SetAsString("R-PRESSA");
  dati->FieldByName("BRVRowVersion")->SetAsInteger(8);
  // Sixty characters are passed and fifty are expected in the table, so a long event is cut and
  // does not make the write fail.
  prb->RegistraLogProduzione(1, dati, QString(60, 'E'));
  dati->Cancel();
  ASSERT_EQ(Int("SELECT COUNT(*) FROM PRDLogOperazioni"), 2);
  EXPECT_EQ(Scalar("SELECT Testo FROM PRDLogOperazioni WHERE Evento <> 'Nuova risorsa'").toString(),
            proceduremsg::RigaLogModifica("IdRisorsa", "R-BANCO", "R-PRESSA") + "\r\n");
  EXPECT_EQ(Scalar("SELECT Evento FROM PRDLogOperazioni WHERE Evento <> 'Nuova risorsa'").toString(), QString(50, 'E'));

  // A write that fails is shown, never raised.
  Exec("DROP TABLE PRDLogOperazioni");
  // With the table gone the insert must fail. The caller's own work is not to be stopped by its
  // log, so the error ends up as a single message that names the lost event.
  EXPECT_NO_THROW(prb->RegistraLogProduzione(0, dati, "Persa"));
  ASSERT_EQ(Shown().size(), 1);
  EXPECT_TRUE(Shown()[0].startsWith(proceduremsg::ErroreLogProduzione("Persa", ""))) << Shown()[0].toStdString();
}

// PostgreSQL refuses all further statements in a transaction after one has failed, until it is
// rolled back, at least to a savepoint. The log must therefore contain its own failure, or the
// caller would lose its work over a log row.
TEST_P(ProductionMasterDataTest, AFailedLogRowLeavesTheCallersTransactionUsable) {
  TXCustomClientDataSet* dati = Record({{"IdRisorsa", QString("R-BANCO")}});
  company->StartTransaction();
  prb->RegistraLogProduzione(0, dati, "Prima");
  // A log row written inside the caller's transaction is visible there at once; this also shows
  // that the table works before it is dropped.
  ASSERT_EQ(Int("SELECT COUNT(*) FROM PRDLogOperazioni"), 1);
  Exec("DROP TABLE PRDLogOperazioni");
  EXPECT_NO_THROW(prb->RegistraLogProduzione(0, dati, "Persa"));
  ASSERT_EQ(Shown().size(), 1);
  EXPECT_TRUE(Shown()[0].startsWith(proceduremsg::ErroreLogProduzione("Persa", ""))) << Shown()[0].toStdString();
  // The caller's transaction still runs its statements and commits.
  EXPECT_TRUE(company->InTransaction());
  // The real proof: this insert would be refused if the failed log row had spoilt the transaction,
  // and the count after the commit shows that it was kept.
  Ciclo("LOGTX");
  company->Commit();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDCicli WHERE IdCiclo = 'LOGTX'"), 1);
}

TAVO_INSTANTIATE_BACKENDS(ProductionMasterDataTest);

}  // namespace
