// Purchase requests following the supplier documents that fulfil them, on
// the DEMO request 601 (rows 611: 10 screws, 612: 20 m of cable).
#include "erp/base/CodiciDocumento.h"
#include "erp/documents/DocumentsFixture.h"
#include "erp/procedures/DMI_SRaf.h"
#include "erp/procedures/ProcedureMessages.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XQuery.h"
#include "support/DemoTipiRigo.h"

using namespace documentstest;

namespace {

// Runs the request side of TDMISRaf against a real database and checks what each call leaves
// there. SetUp builds the object under test, the request row and head tables, and an in-memory
// document row that stands for the supplier document. A test fills that row through Rigo, passes
// it to a raf method together with the tables, then reads the result back with SQL through Num or
// Scalar, not from the datasets. Calls within a test build on each other: rows changed by one step
// are the starting point of the next. Messages gathered in Shown tell a quiet success from a
// reported failure.
class PurchaseRequestsTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    // Without a connection nothing is built: raf and the table pointers stay null, and TearDown
    // still works because clearing an empty vector and resetting an empty pointer do nothing.
    if (!company) return;
    raf.reset(CreaDMISRaf(nullptr));
    raf->SetDatabase(company.get());
    // Both values come back in the expectations: user 3 is the operator written in the history
    // rows, and 12 June 2026 is the acceptance date checked in the workflow test.
    user.IdUtente = 3;
    user.Data = QDate(2026, 6, 12);
    righe = Tabella("RDARighe", "KRDAR = -1");
    teste = Tabella("RDATeste", "KRDAT = -1");
    doc = Documento({"KRDARifR", "KOffertaR", "KOrdiniForT", "KOrdiniForR", "FlSaldoRigo", "KRDAR"},
                    {"Quantita", "QuantitaOrd", "QuantitaSaldo"});
  }
  void TearDown() override {
    // The documents and raf go before the base teardown, since raf was given the raw company
    // pointer and must not outlive the connection.
    documenti.clear();
    raf.reset();
    DocumentsTest::TearDown();
  }
  TXClientTable* Tabella(const QString& nome, const QString& vuoto) {
    auto t = std::make_unique<TXClientTable>();
    t->SetDBConnection(company.get());
    t->SetXTableName(nome);
    t->SetXWhereVuoto(vuoto);
    t->Open();
    // The raw pointer is taken before the move because t is null afterwards. The table itself
    // stays at the same address, owned by datasets.
    TXClientTable* raw = t.get();
    datasets.push_back(std::move(t));
    return raw;
  }
  TXCustomClientDataSet* Documento(const QStringList& interi, const QStringList& numeri, const QStringList& testi = {},
                                   const QStringList& date = {}) {
    auto ds = std::make_unique<TXCustomClientDataSet>();
    // The field definitions must all be in place before CreateDataSet, which builds the in-memory
    // table from them. The argument lists sort the names by type: integers, floats, 20-character
    // texts, dates.
    for (const QString& f : interi) ds->FieldDefs().Add(f, ftInteger, 0);
    for (const QString& f : numeri) ds->FieldDefs().Add(f, ftFloat, 0);
    for (const QString& f : testi) ds->FieldDefs().Add(f, ftWideString, 20);
    for (const QString& f : date) ds->FieldDefs().Add(f, ftDateTime, 0);
    ds->CreateDataSet();
    documenti.push_back(std::move(ds));
    // The returned pointer stays good when documenti grows, because the vector moves only the
    // owning pointers. The receipt test relies on this: it adds a head dataset while doc is still
    // in use.
    return documenti.back().get();
  }
  // The fulfilling row: request row, offer row, quantity.
  void Rigo(int richiesta, int offerta, double quantita, double saldo = 0) {
    // Emptying first keeps exactly one row in doc, so a test can call this again and again without
    // older rows being seen. FlSaldoRigo and KRDAR are left unset; tests that need them edit the
    // row afterwards.
    doc->EmptyDataSet();
    doc->Append();
    doc->FieldByName("KRDARifR")->SetAsInteger(richiesta);
    doc->FieldByName("KOffertaR")->SetAsInteger(offerta);
    // The order head and row are fixed at 900 and 901. The details test inserts its order details
    // under the same two keys, so they must change together.
    doc->FieldByName("KOrdiniForT")->SetAsInteger(900);
    doc->FieldByName("KOrdiniForR")->SetAsInteger(901);
    // Both quantity fields get the same number, so a test need not care which of the two a given
    // update reads.
    doc->FieldByName("QuantitaOrd")->SetAsFloat(quantita);
    doc->FieldByName("Quantita")->SetAsFloat(quantita);
    doc->FieldByName("QuantitaSaldo")->SetAsFloat(saldo);
    doc->Post();
  }
  double Num(int k, const char* campo) {
    // Reads the stored value with a fresh query, so a change left unposted in righe would not
    // pass. The column name is pasted into the SQL as text and must be a plain field name.
    return double(sqlrows::AmountOf(Scalar(QString("SELECT %1 FROM RDARighe WHERE KRDAR = %2").arg(campo).arg(k))));
  }
  QString Fatti() { return Shown().join(" | "); }

  std::unique_ptr<TDMISRaf> raf;
  // righe, teste and doc only borrow: the two tables belong to datasets and doc to documenti, so
  // none of them may be deleted here.
  TXClientTable* righe = nullptr;
  TXClientTable* teste = nullptr;
  TXCustomClientDataSet* doc = nullptr;
  std::vector<std::unique_ptr<TXCustomClientDataSet>> documenti;
};

TEST_P(PurchaseRequestsTest, ARequestRowFollowsItsOrderRows) {
  const struct {
    int op, offerta;
    double quantita, vecchia, spedita;
    int stato;
  } passi[] = {{2, 0, 4, 0, 4, 1},
               {2, 0, 6, 0, 10, 2},
               {3, 0, 0, 4, 6, 1},
               {3, 0, 0, 6, 0, 0},
               // An order row from an offer fulfils the whole request at once.
               {2, 711, 3, 0, 10, 2},
               {3, 711, 0, 3, 0, 0}};
  // The steps add up on row 611, which asks for 10: 0 + 4 = 4 (state 1), 4 + 6 = 10 (state 2),
  // then removing the old 4 leaves 6 (state 1) and removing the old 6 leaves 0 (state 0).
  // Reordering the table changes the expected totals.
  for (const auto& p : passi) {
    SCOPED_TRACE(testing::Message() << p.op << " " << p.quantita << " -> " << p.spedita);
    Rigo(611, p.offerta, p.quantita);
    // Operation 2 brings in the document's quantity. Operation 3 takes back p.vecchia, with the
    // new quantity at 0. ASSERT stops at the first failure, since later steps would start from a
    // wrong total.
    ASSERT_TRUE(raf->AggiornaRigoRichiesta(p.op, tipodoc::kOrdineFornitore, doc, righe, p.vecchia, 0))
        << Fatti().toStdString();
    EXPECT_DOUBLE_EQ(Num(611, "QuantitaSpe"), p.spedita);
    EXPECT_EQ(int(Num(611, "FlStato")), p.stato);
  }
  // A balance closes the row; a row that is not there answers false.
  Rigo(611, 0, 8, 2);
  // The 8 ordered fall short of the 10 requested; the balance of 2 on the same row is what goes
  // with state 2 here, where 4 or 6 without a balance gave state 1.
  ASSERT_TRUE(raf->AggiornaRigoRichiesta(2, tipodoc::kOrdineFornitore, doc, righe, 0, 0));
  EXPECT_EQ(int(Num(611, "FlStato")), 2);
  Rigo(999, 0, 1);
  EXPECT_FALSE(raf->AggiornaRigoRichiesta(2, tipodoc::kOrdineFornitore, doc, righe, 0, 0));
  // A descriptive row type (class 2) only follows the balance flag.
  Exec("UPDATE RDARighe SET TipoRigo = 11, QuantitaSpe = 0, FlStato = 0 WHERE KRDAR = 612");
  Rigo(612, 0, 5);
  doc->Edit();
  // The flag is the only reason for this row to close: the quantity of 5 must not reach
  // QuantitaSpe, which is expected to stay 0.
  doc->FieldByName("FlSaldoRigo")->SetAsInteger(1);
  doc->Post();
  ASSERT_TRUE(raf->AggiornaRigoRichiesta(2, tipodoc::kOrdineFornitore, doc, righe, 0, 0));
  EXPECT_EQ(int(Num(612, "FlStato")), 2);
  EXPECT_DOUBLE_EQ(Num(612, "QuantitaSpe"), 0);
  EXPECT_TRUE(Shown().isEmpty()) << Fatti().toStdString();
}

TEST_P(PurchaseRequestsTest, TheHeadStateFollowsTheCountedRows) {
  const struct {
    // A row in state 3 does not hold the head back: 2 with 3 gives 2, and 0 with 3 gives 0. Only
    // when both rows are 3 does the head become 3. One served row beside an untouched one (2 and
    // 0) makes the head 1.
    int r1, r2, testa;
  } casi[] = {{2, 3, 2}, {3, 3, 3}, {0, 3, 0}, {1, 0, 1}, {2, 0, 1}, {0, 0, 0}, {2, 2, 2}};
  for (const auto& c : casi) {
    SCOPED_TRACE(testing::Message() << c.r1 << " " << c.r2 << " -> " << c.testa);
    // The head is first set to a value other than the expected one (0 when 1 is expected,
    // otherwise 1), so a call that writes nothing cannot pass.
    Exec(QString("UPDATE RDATeste SET FlStato = %1 WHERE KRDAT = 601").arg(c.testa == 1 ? 0 : 1));
    Exec(QString("UPDATE RDARighe SET FlStato = %1 WHERE KRDAR = 611").arg(c.r1));
    Exec(QString("UPDATE RDARighe SET FlStato = %1 WHERE KRDAR = 612").arg(c.r2));
    ASSERT_TRUE(raf->AggiornaStatoTestaRichiesta(601, teste, false)) << Fatti().toStdString();
    EXPECT_EQ(Scalar("SELECT FlStato FROM RDATeste WHERE KRDAT = 601").toInt(), c.testa);
  }
  // No counted row (a type without settings): 0.
  Exec("UPDATE RDATeste SET FlStato = 2");
  // With no WHERE, both rows lose their known type at once. The head was set to 2 beforehand, so
  // the 0 expected below has to be written by the call.
  Exec("UPDATE RDARighe SET TipoRigo = 99");
  ASSERT_TRUE(raf->AggiornaStatoTestaRichiesta(601, teste, false));
  EXPECT_EQ(Scalar("SELECT FlStato FROM RDATeste WHERE KRDAT = 601").toInt(), 0);
  EXPECT_FALSE(raf->AggiornaStatoTestaRichiesta(999, teste, false));
}

TEST_P(PurchaseRequestsTest, ReceivedQuantityAndItsHistory) {
  SetOption("SRAF", "01", "FlGesCronologia", "1");
  TXCustomClientDataSet* testa =
      Documento({"Anno", "Numero"}, {}, {"IdCausale", "NumDocEsterno"}, {"DataDocumento", "DataDocEsterno"});
  testa->Append();
  testa->FieldByName("Anno")->SetAsInteger(2026);
  testa->FieldByName("Numero")->SetAsInteger(12);
  testa->FieldByName("IdCausale")->SetAsString("DF");
  // The trailing blanks are deliberate: the expected note has "DDT B-77 del" with a single space,
  // so the number must be trimmed before it goes into the text.
  testa->FieldByName("NumDocEsterno")->SetAsString("B-77  ");
  testa->FieldByName("DataDocumento")->SetAsDateTime(QDateTime(QDate(2026, 6, 10), QTime()));
  testa->FieldByName("DataDocEsterno")->SetAsDateTime(QDateTime(QDate(2026, 6, 8), QTime()));
  testa->Post();
  Rigo(611, 0, 5);
  ASSERT_TRUE(raf->AggiornaQtaRicevutaDaOrd(tipodoc::kBollaFornitore, 2, doc, testa)) << Fatti().toStdString();
  EXPECT_DOUBLE_EQ(Num(611, "QuantitaRic"), 5);
  EXPECT_EQ(int(Num(611, "FlIter")), 5);
  // Operation 3 undoes the receipt of the same document row: 5 - 5 = 0, and FlIter steps back from
  // 5 to 4.
  ASSERT_TRUE(raf->AggiornaQtaRicevutaDaOrd(tipodoc::kBollaFornitore, 3, doc, testa)) << Fatti().toStdString();
  EXPECT_DOUBLE_EQ(Num(611, "QuantitaRic"), 0);
  EXPECT_EQ(int(Num(611, "FlIter")), 4);

  // Ordering by the history key puts the receipt (type 5) before its reversal (type 25). The
  // reversal adds a second row and leaves the first in place, both with the same note.
  QSqlQuery q = company->ExecSQL(
      "SELECT FlTipoMovCrono, DsOperazione, NoteOperazione, KRDAT, IdUtenteOperazione FROM RDACronologia "
      "WHERE KRDAR = 611 ORDER BY KCronologia");
  QStringList storia;
  while (q.next())
    storia << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                          q.value(4).toString()}
                  .join("|");
  // The note takes the external number and date first (B-77, 8 June), then year, reason and number
  // of the registered document with its own date (10 June), and the quantity with three decimals
  // and a decimal comma.
  const QString nota = "DDT B-77 del 08/06/2026. Rif. 2026/DF/12 reg. il 10/06/2026 - Quantità: 5,000";
  EXPECT_EQ(storia,
            QStringList({"5|Ricevimento merce|" + nota + "|601|3", "25|Storno ricevimento merce|" + nota + "|601|3"}));
  EXPECT_TRUE(Shown().isEmpty()) << Fatti().toStdString();

  // A row of no request needs nothing; one whose request is gone fails with
  // the history's text.
  Rigo(0, 0, 5);
  EXPECT_TRUE(raf->AggiornaQtaRicevutaDaOrd(tipodoc::kBollaFornitore, 2, doc, testa));
  Rigo(999, 0, 5);
  EXPECT_FALSE(raf->AggiornaQtaRicevutaDaOrd(tipodoc::kBollaFornitore, 2, doc, testa));
  EXPECT_EQ(Shown(), QStringList{proceduremsg::kErroreCronologiaRichiesta});
}

TEST_P(PurchaseRequestsTest, AssignmentHistoryNamesThePurchasingUser) {
  Rigo(611, 0, 0);
  ASSERT_TRUE(raf->GesCronologia(tipodoc::kOrdineFornitore, 30, doc, righe, nullptr)) << Fatti().toStdString();
  // The buyer is changed straight in the table between the two events, so the second note has to
  // reflect the new value. User 42 yields no name, hence the kNessunUtente text.
  Exec("UPDATE RDARighe SET IdUtenteAcq = 42 WHERE KRDAR = 611");
  ASSERT_TRUE(raf->GesCronologia(tipodoc::kOrdineFornitore, 31, doc, righe, nullptr));
  QSqlQuery q = company->ExecSQL("SELECT NoteOperazione FROM RDACronologia WHERE KRDAR = 611 ORDER BY KCronologia");
  QStringList note;
  while (q.next()) note << q.value(0).toString();
  EXPECT_EQ(note, QStringList({proceduremsg::kAssegnatoUtenteAcquisti + QStringLiteral("Ufficio acquisti"),
                               proceduremsg::kSostituitoAssegnatario + QString(proceduremsg::kNessunUtente)}));
}

TEST_P(PurchaseRequestsTest, OrderDetailsCarriedOntoTheRequestDetails) {
  auto dettaglio = [&](int k, int tipo, int testa, int rigo, const char* variante, double q, int evaso) {
    Insert("DettQtaDoc", {{"KDettQta", k},
                          {"FlTipoDocumento", tipo},
                          {"KTestaDoc", testa},
                          {"KRigoDoc", rigo},
                          {"KDettDocEva", evaso},
                          {"IdVariante", variante},
                          {"Quantita", q},
                          {"QuantitaSaldo", 0},
                          {"QuantitaSpe", 0},
                          {"QuantitaSal", 0}});
  };
  // Type 15 rows are the request's details and type 12 the order's. The last argument links an
  // order detail to the request detail it serves: 311 serves 301, 312 serves 302.
  dettaglio(301, 15, 601, 611, "ROSSO", 4, 0);
  dettaglio(302, 15, 601, 611, "BLU", 6, 0);
  dettaglio(311, 12, 900, 901, "ROSSO", 3, 301);
  dettaglio(312, 12, 900, 901, "BLU", 6, 302);
  dettaglio(313, 12, 900, 999, "BLU", 9, 302);  // another order row
  auto q = std::make_unique<TXQuery>();
  q->SetSQLConnection(company.get());
  q->SetSQLText("SELECT * FROM DettQtaDoc WHERE FlTipoDocumento = 12");
  q->Open();
  TDataSet* dettagli = q.get();
  datasets.push_back(std::move(q));
  auto spedite = [&] {
    // Packs both shipped quantities into one number: 3 and 6 give 3 * 100 + 6 = 306. This stays
    // unambiguous while the second quantity is below 100.
    return Scalar("SELECT QuantitaSpe FROM DettQtaDoc WHERE KDettQta = 301").toDouble() * 100 +
           Scalar("SELECT QuantitaSpe FROM DettQtaDoc WHERE KDettQta = 302").toDouble();
  };
  Rigo(611, 0, 9);
  ASSERT_TRUE(raf->AggiornaDettaglioRigoRichiesta(0, tipodoc::kOrdineFornitore, righe, doc, dettagli))
      << Fatti().toStdString();
  // Had detail 313 of order row 999 been counted too, 302 would hold 6 + 9 = 15 and the result
  // would be 315.
  EXPECT_DOUBLE_EQ(spedite(), 306);
  EXPECT_FALSE(dettagli->Filtered());
  ASSERT_TRUE(raf->AggiornaDettaglioRigoRichiesta(1, tipodoc::kOrdineFornitore, righe, doc, dettagli));
  EXPECT_DOUBLE_EQ(spedite(), 0);
  // From an offer: every detail of the request row served at once, then back.
  Rigo(611, 711, 10);
  ASSERT_TRUE(raf->AggiornaDettaglioRigoRichiesta(0, tipodoc::kOrdineFornitore, righe, doc, dettagli));
  // With an offer the request's own detail quantities count, not the order's: 4 and 6 give 406,
  // although order detail 311 carries only 3.
  EXPECT_DOUBLE_EQ(spedite(), 406);
  ASSERT_TRUE(raf->AggiornaDettaglioRigoRichiesta(1, tipodoc::kOrdineFornitore, righe, doc, dettagli));
  EXPECT_DOUBLE_EQ(spedite(), 0);
  EXPECT_TRUE(Shown().isEmpty()) << Fatti().toStdString();

  // A details dataset the update cannot read: a warning and false, the
  // filter gone, nothing half-written.
  auto g = std::make_unique<TXQuery>();
  g->SetSQLConnection(company.get());
  // The key and link columns are there, so rows can still be picked out, but others such as
  // QuantitaSaldo and IdVariante are left out of the SELECT.
  g->SetSQLText(
      "SELECT KDettQta, KTestaDoc, KRigoDoc, KDettDocEva, Quantita FROM DettQtaDoc WHERE FlTipoDocumento = 12");
  g->Open();
  TDataSet* guasto = g.get();
  datasets.push_back(std::move(g));
  Rigo(611, 0, 3);
  EXPECT_FALSE(raf->AggiornaDettaglioRigoRichiesta(0, tipodoc::kOrdineFornitore, righe, doc, guasto));
  EXPECT_EQ(Shown().size(), 1);
  EXPECT_FALSE(guasto->Filtered());
  EXPECT_DOUBLE_EQ(spedite(), 0);
  // The failed update must also take its own details table out of edit mode, or a pending change
  // could be carried into the next call.
  EXPECT_FALSE(raf->TRSDettQtaDoc->State() == dsEdit);
}

TEST_P(PurchaseRequestsTest, TheWorkflowStateOfTheRightRow) {
  // The dataset stands on the other row: the order from an offer still marks 611.
  ASSERT_TRUE(righe->Locate("KRDAR", 612));
  Rigo(611, 711, 10);
  ASSERT_TRUE(raf->AggiornaStatoRigo(tipodoc::kOrdineFornitore, 3, doc, righe)) << Fatti().toStdString();
  EXPECT_EQ(int(Num(611, "FlIter")), 6);
  EXPECT_EQ(int(Num(612, "FlIter")), 0);
  // A request accepted: its date is the working date.
  doc->Edit();
  // For a purchase request the row is found by KRDAR, the document's own key. KRDARifR still holds
  // 611 here, so marking 612 proves which of the two is used.
  doc->FieldByName("KRDAR")->SetAsInteger(612);
  doc->Post();
  ASSERT_TRUE(raf->AggiornaStatoRigo(tipodoc::kRichiestaAcquisto, 3, doc, righe));
  EXPECT_EQ(int(Num(612, "FlIter")), 3);
  EXPECT_EQ(sqlrows::DayOf(Scalar("SELECT DataAccettazione FROM RDARighe WHERE KRDAR = 612")),
            dayNumberFromDate(QDate(2026, 6, 12)));
  // Two order rows on the request row: nothing changes.
  Insert("OrdiniForRighe", {{"KOrdiniForR", 951}, {"KOrdiniForT", 721}, {"KRDARifR", 611}});
  Insert("OrdiniForRighe", {{"KOrdiniForR", 952}, {"KOrdiniForT", 721}, {"KRDARifR", 611}});
  // FlIter is put back to 1 so that an unwanted change would show. The call still returns true:
  // two order rows on one request row are a case to leave alone, not an error.
  Exec("UPDATE RDARighe SET FlIter = 1 WHERE KRDAR = 611");
  Rigo(611, 0, 10);
  ASSERT_TRUE(raf->AggiornaStatoRigo(tipodoc::kOrdineFornitore, 3, doc, righe));
  EXPECT_EQ(int(Num(611, "FlIter")), 1);
  Rigo(999, 0, 1);
  EXPECT_FALSE(raf->AggiornaStatoRigo(tipodoc::kOrdineFornitore, 5, doc, righe));
}

TEST_P(PurchaseRequestsTest, OpenQuantityOfTheRequestsForAProduct) {
  auto rigo = [&](int k, int iter, double q) {
    // Shipped, balanced and cancelled quantities are 0, so the open quantity of each added row
    // equals q.
    Insert("RDARighe", {{"KRDAR", k},
                        {"KRDAT", 601},
                        {"TipoRigo", tipirigodemo::kProdotto},
                        {"IdProdotto", "VIT-M6X20"},
                        {"QuantitaOrd", q},
                        {"QuantitaSpe", 0},
                        {"QuantitaSal", 0},
                        {"QuantitaAnn", 0},
                        {"FlIter", iter},
                        {"IdProgetto", "P1"},
                        {"RifCommProd", ""}});
  };
  Exec("UPDATE RDARighe SET FlIter = 3 WHERE KRDAR = 611");  // 10 open
  // The quantities are chosen so that a sum tells which rows were counted: of 10, 5, 7, 11 and 13,
  // only 10 + 5 makes 15, and all five make 46.
  rigo(613, 4, 5);
  rigo(614, 6, 7);
  rigo(615, 2, 11);
  rigo(616, 1, 13);
  auto opzioni = [&](const char* valutazione, const char* approvato, const char* accettato, const char* rdo) {
    SetOption("SRAF", "01", "FlGesInValutazione", valutazione);
    SetOption("SRAF", "01", "FlGesApprovato", approvato);
    SetOption("SRAF", "01", "FlGesAccettato", accettato);
    SetOption("SRAF", "01", "FlGesGenRDO", rdo);
  };
  const TXParamMisureArt misure;
  auto cerca = [&](const QString& prodotto, int commessa = 0, const QString& rif = {}) {
    return double(raf->CercaRDAdaEva("P1", prodotto, "", rif, {}, {}, commessa, misure));
  };
  opzioni("0", "0", "1", "0");
  // With only FlGesAccettato on, the rows in FlIter 3 and 4 count: 10 + 5.
  EXPECT_DOUBLE_EQ(cerca("VIT-M6X20"), 15);
  opzioni("1", "1", "1", "1");
  EXPECT_DOUBLE_EQ(cerca("VIT-M6X20"), 46);
  opzioni("0", "0", "0", "0");
  // All four options off means no restriction by state, the same 46 as with all of them on. The
  // checks below keep this setting, so their sums depend only on the filter being tried.
  EXPECT_DOUBLE_EQ(cerca("VIT-M6X20"), 46);
  EXPECT_DOUBLE_EQ(cerca("DAD-M6"), 0);
  // The quotes must be matched as part of the product code. Pasted raw into the SQL they would end
  // the text early and let other rows in, giving a sum above 0.
  EXPECT_DOUBLE_EQ(cerca("X' OR '1'='1"), 0);
  // By job reference: only the rows whose details carry it.
  Insert("RDADettComPrd", {{"KRDAR", 613}, {"KDettQta", 0}, {"RifCommProd", "J1"}});
  EXPECT_DOUBLE_EQ(cerca("VIT-M6X20", 1, "J1"), 5);
  EXPECT_DOUBLE_EQ(cerca("VIT-M6X20", 1, "J2"), 0);
  EXPECT_DOUBLE_EQ(cerca("VIT-M6X20", 7), 0);
  // Delivery dates bound the rows; the measure filter takes rows without measures as 0.
  EXPECT_DOUBLE_EQ(double(raf->CercaRDAdaEva("P1", "VIT-M6X20", "", "", QDateTime(QDate(2026, 2, 1), QTime()),
                                             QDateTime(QDate(2026, 2, 28), QTime()), 0, misure)),
                   10);
  TXParamMisureArt conMisure;
  conMisure.FlFiltraMisure = true;
  // The filter is on but the width is still 0, which rows without measures match, so all 46
  // remain. At 2.5 none match until row 614 gets that width, and then only its 7 count.
  EXPECT_DOUBLE_EQ(double(raf->CercaRDAdaEva("P1", "VIT-M6X20", "", "", {}, {}, 0, conMisure)), 46);
  conMisure.Larghezza = 2.5L;
  EXPECT_DOUBLE_EQ(double(raf->CercaRDAdaEva("P1", "VIT-M6X20", "", "", {}, {}, 0, conMisure)), 0);
  Insert("MisureDocumenti",
         {{"FlTipoDocumento", tipodoc::kRichiestaAcquisto}, {"KTestaDoc", 601}, {"KRigoDoc", 614}, {"Larghezza", 2.5}});
  EXPECT_DOUBLE_EQ(double(raf->CercaRDAdaEva("P1", "VIT-M6X20", "", "", {}, {}, 0, conMisure)), 7);
  AzzeraParamMisureArt(conMisure);
  EXPECT_FALSE(conMisure.FlFiltraMisure);
  EXPECT_EQ(double(conMisure.Larghezza), 0);
}

// TEST_P bodies run only when their suite is instantiated, so this line has to name the same
// fixture and stay in its namespace.
TAVO_INSTANTIATE_BACKENDS(PurchaseRequestsTest);

}  // namespace
