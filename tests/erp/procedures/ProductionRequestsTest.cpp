// Production requests from a customer order of two rows on the DEMO drill
// (technical card 801 from 1 January 2026): their creation, the following of
// the order's changes with the production order 801 they feed, the planning
// states in bulk, the production state of a row, lead times, alternatives.
#include "erp/documents/DocumentsFixture.h"
#include "erp/procedures/DMI_SPrb.h"
#include "erp/procedures/ProcedureMessages.h"
#include "erp/stock/DMI_BClv.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XSQLDataSet.h"

using namespace documentstest;

namespace {

// Runs the production request module against a real database and judges it by the rows it leaves
// and the messages it shows. SetUp stores order 9001 with rows 9011 and 9012, then each test
// changes order, options or production orders through SQL, calls prb, and reads the tables back.
// Requests tie the two sides together: KOrdiniCliR points to the order row, KODP to the production
// order that took the request, with 0 meaning none yet. Tests about following, invalidation or
// planning states must therefore set KODP or call OrdiniProduzione before the call under test.
class ProductionRequestsTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    // Without a company connection there is nothing to attach the modules to, and the inserts
    // below would have no database.
    if (!company) return;
    clv.reset(CreaDMIBClv(nullptr));
    clv->SetDatabase(company.get());
    prb.reset(CreaDMISPrb(nullptr));
    prb->SetDatabase(company.get());
    // The working date lies between the two production dates, 5 and 20 June, so one row is late
    // and the other is not. It is also the document date the new requests are expected to carry.
    user.Data = QDate(2026, 6, 12);
    // Order 2026/OC/1234: row 9011 five drills to produce on 20 June with a
    // note, row 9012 seven drills with a detail of 4 of which 1 shipped, to
    // produce on 5 June (before the working date).
    Exec(
        "INSERT INTO OrdiniCliTeste (KOrdiniCliT, Anno, Serie, Numero, IdCausale, DataDocumento, IdCliente, "
        "IdZonaConsegna, FlSospeso, FlStato, LivPriorita) VALUES (9001, 2026, 1, 1234, 'OC', '2026-06-01 "
        "00:00:00.000', 'C0001', '', 0, 0, 2)");
    Riga(9011, 5, "'2026-06-20 00:00:00.000'", "'Urgente'");
    Riga(9012, 7, "'2026-06-05 00:00:00.000'", "NULL");
    Exec(
        "INSERT INTO DettQtaDoc (KDettQta, FlTipoDocumento, KTestaDoc, KRigoDoc, IdVariante, IdLotto, Quantita, "
        "QuantitaSpe, QuantitaAnn, QuantitaSal, QuantitaPre) VALUES (9021, 2, 9001, 9012, '', '', 4, 1, 0, 0, 0)");
    // Messages raised while preparing the data are dropped, so that Shown() compares just what the
    // test itself caused.
    presenter->Clear();
  }
  void TearDown() override {
    // Both modules were given the company connection, so they are destroyed before the base class
    // tears its part down.
    prb.reset();
    clv.reset();
    DocumentsTest::TearDown();
  }
  // Adds a row to order 9001, using k both as key and as row number. The production date and the
  // note go into the statement as raw SQL, so the caller passes either a quoted literal or NULL.
  // Nothing is shipped, cancelled or allocated on the row: its open quantity equals quantita
  // unless a DettQtaDoc detail says otherwise.
  void Riga(int k, int quantita, const char* produzione, const char* nota) {
    Exec(QString("INSERT INTO OrdiniCliRighe (KOrdiniCliR, KOrdiniCliT, NumOrdine, IdProdotto, IdUM, FattConvProd, "
                 "QuantitaOrd, QuantitaSpe, QuantitaAnn, QuantitaSal, QuantitaPre, DataConsegna, DataProduzione, "
                 "DataDocumento, IdMagazzino, IdProgetto, IdCliente, IdDestinazione, FlStato, Note01, IdUnitaProd) "
                 "VALUES (%1, 9001, %1, 'TRP-18V', 'NR', 1, %2, 0, 0, 0, 0, '2026-06-30 00:00:00.000', %3, "
                 "'2026-06-01 00:00:00.000', 1, '', 'C0001', 0, 0, %4, 'PR1')")
             .arg(k)
             .arg(quantita)
             .arg(produzione, nota));
  }
  // Expects a single request for the row; with several, the query would not say which one is
  // meant.
  double Quantita(int rigo) {
    return double(
        sqlrows::AmountOf(Scalar(QString("SELECT Quantita FROM PRDRichieste WHERE KOrdiniCliR = %1").arg(rigo))));
  }
  // A NULL converts to 0 as well, so an expected 0 does not tell a stored zero from a NULL.
  int Int(const QString& sql) { return Scalar(sql).toInt(); }
  // Opens PRDRichieste with a condition on key -1, which gives an empty table with its fields in
  // place, ready to be passed to AggiornaPRDRichieste. The fixture's datasets list keeps
  // ownership; callers hold a plain pointer and must not delete it.
  TXClientTable* Richieste() {
    auto t = std::make_unique<TXClientTable>();
    t->SetDBConnection(company.get());
    t->SetXTableName("PRDRichieste");
    t->SetXWhereVuoto("KPRDRichiesta = -1");
    t->Open();
    // The pointer is taken before the move, since t is empty afterwards.
    TXClientTable* raw = t.get();
    datasets.push_back(std::move(t));
    return raw;
  }
  // Production orders 802 and 803 beside the DEMO 801, each with a work order
  // in its own state, commitments of kinds 31 and 10 and an activity.
  void OrdiniProduzione() {
    // Both orders start in state 2, so a change to -1, 0, 1 or 4 is visible, and so is an order
    // wrongly touched.
    for (int k : {802, 803})
      Exec(QString(
               "INSERT INTO PRDODP (KODP, IdProdotto, IdUm, Quantita, FlStato, IdVariante, IdUnitaProd, IdProgetto, "
               "QuantitaSal, QuantitaRie, FlOrdineAperto) VALUES (%1, 'TRP-18V', 'NR', 1, 2, '', 'PR1', '', 0, 0, 0)")
               .arg(k));
    int chiave = 9100;
    for (int k : {801, 802, 803}) {
      // Order 801 already has its work orders in the DEMO data. The new ones get key k + 100, so
      // 802 owns 902 and 803 owns 903.
      if (k != 801)
        Exec(QString("INSERT INTO PRDODLFasi (KODLFase, KODL, IdProdotto, IdUm, Quantita, KODP, NumSequenza, IdFase, "
                     "FlStato) VALUES (%1, %1, 'TRP-18V', 'NR', 1, %2, 10, 'MON', 2)")
                 .arg(k + 100)
                 .arg(k));
      // Keys run from 9101 to 9106. Just the commitments of 802 start as provisional, so
      // Provvisori reads "0,1,0" for both kinds before a test acts. Kind 10 serves as the control:
      // it should still read "0,1,0" when kind 31 has changed.
      for (int tipo : {31, 10})
        Exec(QString("INSERT INTO MovImpegno (KMovImpegno, FlTipoDocum, KTestaDoc, KRigoDoc, IdProdotto, IdMagazzino, "
                     "FlStatoProvvisorio) VALUES (%1, %2, %3, 0, 'TRP-18V', 1, %4)")
                 .arg(++chiave)
                 .arg(tipo)
                 .arg(k)
                 .arg(k == 802 ? 1 : 0));
    }
    // The activity hangs on work order 903 of order 803, which lets tests see whether activities
    // are removed for one production order and kept for another.
    Exec(
        "INSERT INTO PRDODLFasiSK (KODLSK, KODL, KODP, NumSequenza, IdFase, IdRisorsa, QuantitaODL, Quantita, "
        "QuantitaRie, FlStato, TempoSetup, TempoLavorazione, LivPriorita, FlSchedulato, FlModManuale, FlVincolata) "
        "VALUES (9301, 903, 803, 10, 'MON', 'R-BANCO', 1, 1, 0, 1, 0, 1, 0, 0, 1, 0)");
  }
  // Gives the states of 801, 802 and 803 in that order, as in "-1,2,2". MIN reduces several work
  // orders to the lowest state, so one left behind in a lower state shows up, while one left in a
  // higher state does not.
  QString Stati(const char* tabella) {
    QStringList s;
    for (int k : {801, 802, 803})
      s << Scalar(QString("SELECT MIN(FlStato) FROM %1 WHERE KODP = %2").arg(tabella).arg(k)).toString();
    return s.join(",");
  }
  // Same order of keys as Stati, for the commitments of one kind: "1,1,0" means 801 and 802 are
  // provisional and 803 is not.
  QString Provvisori(int tipo) {
    QStringList s;
    for (int k : {801, 802, 803})
      s << Scalar(QString("SELECT FlStatoProvvisorio FROM MovImpegno WHERE FlTipoDocum = %1 AND KTestaDoc = %2")
                      .arg(tipo)
                      .arg(k))
               .toString();
    return s.join(",");
  }

  std::unique_ptr<TDMIBClv> clv;
  std::unique_ptr<TDMISPrb> prb;
};

TEST_P(ProductionRequestsTest, AnOrderGivesOneRequestPerOpenRowWithItsQuantity) {
  // A row without production date and a row whose only detail is used up give none.
  Riga(9013, 2, "NULL", "NULL");
  Riga(9014, 3, "'2026-06-20 00:00:00.000'", "NULL");
  Exec(
      "INSERT INTO DettQtaDoc (KDettQta, FlTipoDocumento, KTestaDoc, KRigoDoc, IdVariante, IdLotto, Quantita, "
      "QuantitaSpe, QuantitaAnn, QuantitaSal, QuantitaPre) VALUES (9024, 2, 9001, 9014, '', '', 3, 3, 0, 0, 0)");
  // The causal manages open orders, the option does not.
  Exec("UPDATE CausaliOrdCli SET FlAperto = 1 WHERE IdCausale = 'OC'");
  // Four rows give two requests. Row 9011 has no detail and asks for its full 5. Row 9012 goes by
  // its detail, 4 - 1 = 3, and not by the 7 on the row. Row 9013 has no production date, and the
  // detail of 9014 leaves 3 - 3 = 0.
  ASSERT_TRUE(prb->GeneraRDPDaOrdineCliente(9001)) << Shown().join(" | ").toStdString();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDRichieste"), 2);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDRichieste WHERE FlOrigine = 1 AND FlOrdineAperto = 0 AND KODP = 0"), 2);
  EXPECT_DOUBLE_EQ(Quantita(9011), 5);
  EXPECT_DOUBLE_EQ(Quantita(9012), 3);
  EXPECT_EQ(Int("SELECT KDettQta FROM PRDRichieste WHERE KOrdiniCliR = 9012"), 9021);
  EXPECT_EQ(Int("SELECT KDettQta FROM PRDRichieste WHERE KOrdiniCliR = 9011"), 0);
  EXPECT_EQ(Scalar("SELECT Note FROM PRDRichieste WHERE KOrdiniCliR = 9011").toString(), "Urgente");
  EXPECT_EQ(Scalar("SELECT IdUnitaProd FROM PRDRichieste WHERE KOrdiniCliR = 9011").toString(), "PR1");
  EXPECT_EQ(StoredDay("SELECT DataRichiesta FROM PRDRichieste WHERE KOrdiniCliR = 9011"), Day(2026, 6, 20));
  EXPECT_EQ(StoredDay("SELECT DataConsegnaOrd FROM PRDRichieste WHERE KOrdiniCliR = 9011"), Day(2026, 6, 30));
  EXPECT_EQ(StoredDay("SELECT DataDocumento FROM PRDRichieste WHERE KOrdiniCliR = 9011"), Day(2026, 6, 12));
  EXPECT_EQ(Int("SELECT LivPriorita FROM PRDRichieste WHERE KOrdiniCliR = 9011"), 2);
  // Alternatives not handled: 0.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDRichieste WHERE IdAlternativa = 0"), 2);
  // A production date before the working date warns but does not block: row 9012 is named here and
  // still has its request. The list is compared whole, so a warning for the rows of 20 June would
  // fail the test.
  EXPECT_EQ(Shown(), QStringList({proceduremsg::DataProduzioneAntecedente("Prodotto: TRP-18V ordine: 2026/OC/1.234",
                                                                          "05/06/2026", "12/06/2026")}));
  // Rows that have their request are not read again.
  ASSERT_TRUE(prb->GeneraRDPDaOrdineCliente(9001));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDRichieste"), 2);
  // Key 0 stands for no order and counts as success, not as an error.
  EXPECT_TRUE(prb->GeneraRDPDaOrdineCliente(0));

  // With the option on the causal's flag is kept.
  Exec("DELETE FROM PRDRichieste");
  // The old requests had to be deleted first, because rows that already have one are skipped and
  // would keep FlOrdineAperto = 0.
  SetOption("SPRB", "03", "FlOrdiniAperti", "1");
  ASSERT_TRUE(prb->GeneraRDPDaOrdineCliente(9001));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDRichieste WHERE FlOrdineAperto = 1"), 2);
}

TEST_P(ProductionRequestsTest, TheAlternativeAndTheReturnLotOfARequest) {
  SetOption("SPRB", "02", "FlGesAlternative", "1");
  SetOption("SPRB", "02", "FlAltDaOrdine", "1");
  SetOption("SLOT", "01", "IdLottoBase", "LB01");
  Exec("UPDATE Articoli SET FlGesLotti = 1 WHERE IdProdotto = 'TRP-18V'");
  // Alternative 2 is valid on the dates used but not marked as preferred, so a row that gets it
  // must have chosen it explicitly.
  Exec(
      "INSERT INTO PRDArticoliSchedeT (KArtSktT, IdProdotto, IdVariante, IdAlternativa, DataInizio, DataFine, "
      "FlAltPref, KSchedaTecT, IdCostoProd) VALUES (9801, 'TRP-18V', '', 2, '2026-01-01 00:00:00.000', '2026-12-31 "
      "00:00:00.000', 0, 801, '')");
  // Row 9011 chose alternative 2; row 9012 none: the preferred one is looked for.
  Exec(
      "INSERT INTO PRDOrdiniAlt (KOrdineT, KOrdineR, IdProdotto, IdVariante, IdAlternativa) VALUES (9001, 9011, "
      "'TRP-18V', '', 2)");
  ASSERT_TRUE(prb->GeneraRDPDaOrdineCliente(9001)) << Shown().join(" | ").toStdString();
  EXPECT_EQ(Int("SELECT IdAlternativa FROM PRDRichieste WHERE KOrdiniCliR = 9011"), 2);
  EXPECT_EQ(Int("SELECT IdAlternativa FROM PRDRichieste WHERE KOrdiniCliR = 9012"), 0);
  // The return lot comes from the IdLottoBase option, for an article now managed by lots.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDRichieste WHERE IdLottoRientro = 'LB01'"), 2);

  // An unchanged order leaves its requests, and their production order, alone.
  Exec("UPDATE PRDRichieste SET KODP = 801 WHERE KOrdiniCliR = 9011");
  // State 0 is set so that an invalidation, which writes -1, can be told from an order left alone.
  Exec("UPDATE PRDODP SET FlStato = 0 WHERE KODP = 801");
  TDataSet* testa = Rows("SELECT KOrdiniCliT FROM OrdiniCliTeste WHERE KOrdiniCliT = 9001");
  ASSERT_TRUE(prb->AggiornaPRDRichieste(Richieste(), testa, 0)) << Shown().join(" | ").toStdString();
  EXPECT_EQ(Int("SELECT FlStato FROM PRDODP WHERE KODP = 801"), 0);

  // The order takes another alternative: the request follows.
  Exec("UPDATE PRDOrdiniAlt SET IdAlternativa = 0 WHERE KOrdineR = 9011");
  // The same call that changed nothing before now finds a difference, 2 against 0. It rewrites the
  // request and invalidates production order 801, while the return lot stays on both requests.
  ASSERT_TRUE(prb->AggiornaPRDRichieste(Richieste(), testa, 0)) << Shown().join(" | ").toStdString();
  EXPECT_EQ(Int("SELECT IdAlternativa FROM PRDRichieste WHERE KOrdiniCliR = 9011"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDRichieste WHERE IdLottoRientro = 'LB01'"), 2);
  EXPECT_EQ(Int("SELECT FlStato FROM PRDODP WHERE KODP = 801"), -1);
}

TEST_P(ProductionRequestsTest, AFailingSaveLeavesNoRequestOfTheOrder) {
  // The second request is refused by the database.
  Exec("CREATE UNIQUE INDEX PRDRichieste_UnProdotto ON PRDRichieste (IdProdotto)");
  EXPECT_FALSE(prb->GeneraRDPDaOrdineCliente(9001));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDRichieste"), 0);
  // The module started this transaction itself, so it must also have closed it on failure.
  EXPECT_FALSE(company->InTransaction());
  ASSERT_FALSE(Shown().isEmpty());
  // Only the beginning is compared, because the rest of the message comes from the error and can
  // differ between databases.
  EXPECT_TRUE(Shown().last().startsWith(proceduremsg::ErroreSalvataggioRichieste(""))) << Shown().last().toStdString();
  // Inside a transaction of the caller only the requests are undone.
  company->StartTransaction();
  // This change belongs to the caller and comes before the failing save. It has to survive the
  // undo of the requests and be there after Commit.
  Exec("UPDATE PRDUnitaProd SET DsUnitaProd = 'Prima del salvataggio' WHERE IdUnitaProd = 'PR1'");
  EXPECT_FALSE(prb->GeneraRDPDaOrdineCliente(9001));
  // The caller's transaction must still be open, otherwise the Commit below would have nothing to
  // confirm.
  ASSERT_TRUE(company->InTransaction());
  company->Commit();
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDRichieste"), 0);
  EXPECT_EQ(Scalar("SELECT DsUnitaProd FROM PRDUnitaProd WHERE IdUnitaProd = 'PR1'").toString(),
            "Prima del salvataggio");
  // The connection is usable after the failure.
  Exec("DROP INDEX PRDRichieste_UnProdotto");
  EXPECT_TRUE(prb->GeneraRDPDaOrdineCliente(9001));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDRichieste"), 2);
}

TEST_P(ProductionRequestsTest, RequestsFollowTheirOrderAndInvalidateItsProduction) {
  SetOption("SPRB", "03", "FlOrdiniAperti", "1");
  Exec("UPDATE CausaliOrdCli SET FlAperto = 1 WHERE IdCausale = 'OC'");
  ASSERT_TRUE(prb->GeneraRDPDaOrdineCliente(9001));
  OrdiniProduzione();
  // Row 9011's request was taken by the open production order 801 (state 0).
  Exec("UPDATE PRDRichieste SET KODP = 801 WHERE KOrdiniCliR = 9011");
  Exec("UPDATE PRDODP SET FlStato = 0, FlOrdineAperto = 1 WHERE KODP = 801");

  // Row 9011: 8 drills; row 9012: only the letter case of its note differs.
  Exec("UPDATE PRDRichieste SET Note = 'da fare' WHERE KOrdiniCliR = 9012");
  Exec("UPDATE OrdiniCliRighe SET Note01 = 'DA FARE' WHERE KOrdiniCliR = 9012");
  Exec("UPDATE OrdiniCliRighe SET QuantitaOrd = 8 WHERE KOrdiniCliR = 9011");
  TXClientTable* richieste = Richieste();
  TDataSet* testa = Rows("SELECT KOrdiniCliT FROM OrdiniCliTeste WHERE KOrdiniCliT = 9001");
  // The quantity of 9011 goes from 5 to 8 and is copied to its request. The note of 9012 is
  // compared without regard to case, so "da fare" stays as stored and that request does not count
  // as changed.
  ASSERT_TRUE(prb->AggiornaPRDRichieste(richieste, testa, 0)) << Shown().join(" | ").toStdString();
  EXPECT_DOUBLE_EQ(Quantita(9011), 8);
  EXPECT_EQ(Scalar("SELECT Note FROM PRDRichieste WHERE KOrdiniCliR = 9012").toString(), "da fare");
  EXPECT_DOUBLE_EQ(Quantita(9012), 3);
  // The production order, its work orders and its kinds 31-33 commitments.
  EXPECT_EQ(Stati("PRDODP"), "-1,2,2");
  EXPECT_EQ(Stati("PRDODLFasi"), "-1,2,2");
  // Order 801 turns provisional, 802 already was, and 803 is not concerned. Compare the next test,
  // where the order is not open and work orders, commitments and the unit's plan stay as they
  // were.
  EXPECT_EQ(Provvisori(31), "1,1,0");
  EXPECT_EQ(Provvisori(10), "0,1,0");
  EXPECT_EQ(Int("SELECT FlNonPianificabile FROM PRDUnitaProd WHERE IdUnitaProd = 'PR1'"), 1);
  // TestPianoValido reports the plan as invalid once FlNonPianificabile is 1 on the unit.
  EXPECT_FALSE(prb->TestPianoValido("PR1"));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDODLFasiSK WHERE KODP = 801"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDODLFasiSK WHERE KODP = 803"), 1);

  // A deleted order row takes its request along while its order is 0.
  Exec("DELETE FROM OrdiniCliRighe WHERE KOrdiniCliR = 9012");
  ASSERT_TRUE(prb->AggiornaPRDRichieste(richieste, testa, 0));
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDRichieste WHERE KOrdiniCliR = 9012"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDRichieste WHERE KOrdiniCliR = 9011"), 1);

  // An order that lost its production date while the request kept one.
  Exec("UPDATE PRDODP SET FlStato = 0 WHERE KODP = 801");
  Exec("UPDATE OrdiniCliRighe SET DataProduzione = NULL WHERE KOrdiniCliR = 9011");
  presenter->Clear();
  EXPECT_FALSE(prb->AggiornaPRDRichieste(richieste, testa, 0));
  EXPECT_EQ(Shown(), QStringList({proceduremsg::ErroreAggiornamentoRDP(proceduremsg::kIncoerenzaDataProduzione)}));
}

TEST_P(ProductionRequestsTest, InvalidationAndDeletionByKeyLists) {
  OrdiniProduzione();
  // Not an open order: only the production orders of the list.
  prb->AggiornaDatiODP("801, 802, ", 9001, 9011);
  EXPECT_EQ(Stati("PRDODP"), "-1,-1,2");
  EXPECT_EQ(Stati("PRDODLFasi"), "1,2,2");
  EXPECT_EQ(Provvisori(31), "0,1,0");
  EXPECT_EQ(Int("SELECT FlNonPianificabile FROM PRDUnitaProd WHERE IdUnitaProd = 'PR1'"), 0);
  // An empty list does nothing and does not raise an error.
  prb->AggiornaDatiODP("", 9001, 9011);
  // The list ends up in SQL text, so anything other than keys must raise an exception before a
  // statement runs. The count of 3 shows that no order was lost.
  EXPECT_THROW(prb->AggiornaDatiODP("801; DELETE FROM PRDODP", 9001, 9011), XException);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDODP"), 3);

  // The requests of a row go, their production order invalidated first.
  ASSERT_TRUE(prb->GeneraRDPDaOrdineCliente(9001));
  // Of the three orders, 803 is the one still in state 2, so its change to -1 below can come only
  // from this deletion.
  Exec("UPDATE PRDRichieste SET KODP = 803 WHERE KOrdiniCliR = 9011");
  prb->CancellaRDPDaOrdini(9001, 9011);
  EXPECT_EQ(Stati("PRDODP"), "-1,-1,-1");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDRichieste WHERE KOrdiniCliR = 9011"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDRichieste WHERE KOrdiniCliR = 9012"), 1);
}

TEST_P(ProductionRequestsTest, PlanningStatesInBulk) {
  OrdiniProduzione();
  const QStringList evasi{"801"}, pianificati{"802"}, annullati{"803"};
  // Each list leads to its own state: fulfilled 4, planned 1, cancelled 0. For kind 31, planning
  // clears the provisional flag of 802 and cancelling sets that of 803, turning "0,1,0" into
  // "0,0,1". Cancelling also removes the activity of 803, while the two of 801 remain.
  ASSERT_TRUE(prb->GestionePianificazione(&evasi, &pianificati, &annullati)) << Shown().join(" | ").toStdString();
  EXPECT_EQ(Stati("PRDODP"), "4,1,0");
  EXPECT_EQ(Stati("PRDODLFasi"), "4,1,0");
  EXPECT_EQ(Provvisori(31), "0,0,1");
  EXPECT_EQ(Provvisori(10), "0,1,0");
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDODLFasiSK WHERE KODP = 803"), 0);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDODLFasiSK WHERE KODP = 801"), 2);

  Exec("UPDATE PRDODP SET FlStato = 2");
  // A null list and an empty one both mean nothing to do for that state, and neither produces a
  // message.
  EXPECT_TRUE(prb->GestionePianificazione(nullptr, nullptr, nullptr));
  const QStringList vuota;
  EXPECT_TRUE(prb->GestionePianificazione(&vuota, nullptr, &vuota));
  EXPECT_EQ(Stati("PRDODP"), "2,2,2");
  EXPECT_TRUE(Shown().isEmpty());

  const QStringList cattiva{"801", "x"};
  // One bad key refuses the whole call: 801 is valid and comes first, yet it keeps state 2.
  EXPECT_FALSE(prb->GestionePianificazione(&cattiva, nullptr, nullptr));
  EXPECT_EQ(Stati("PRDODP"), "2,2,2");
  ASSERT_EQ(Shown().size(), 1);
  EXPECT_TRUE(Shown()[0].startsWith("Elenco chiavi non valido")) << Shown()[0].toStdString();
}

TEST_P(ProductionRequestsTest, TheProductionStateOfAnOrderRow) {
  ASSERT_TRUE(prb->GeneraRDPDaOrdineCliente(9001));
  // The result is -1 for a missing or unknown row, and 0 for a row whose request has not been
  // taken by a production order.
  EXPECT_EQ(prb->RigoGenRDP(0, "OC", false), -1);
  EXPECT_EQ(prb->RigoGenRDP(9999, "OC", false), -1);
  EXPECT_EQ(prb->RigoGenRDP(9011, "OC", false), 0);
  Exec("UPDATE PRDRichieste SET KODP = 801 WHERE KOrdiniCliR = 9011");
  const struct {
    int stato;
    bool generico;
    // With generico off, order states 0, 2 or 3, and 4 give 1, 2 and 3, and an invalidated order
    // (-1) falls back to 0. With generico on the scale is coarser: -1 and 0 both give 1, and 4
    // gives 2.
    int codice;
  } casi[] = {{0, false, 1},  {2, false, 2}, {3, false, 2}, {4, false, 3},
              {-1, false, 0}, {-1, true, 1}, {0, true, 1},  {4, true, 2}};
  for (const auto& c : casi) {
    SCOPED_TRACE(testing::Message() << c.stato << " " << c.generico);
    Exec(QString("UPDATE PRDODP SET FlStato = %1 WHERE KODP = 801").arg(c.stato));
    EXPECT_EQ(prb->RigoGenRDP(9011, "OC", c.generico), c.codice);
  }
  // An open order with the option on is still planned.
  SetOption("SPRB", "03", "FlOrdiniAperti", "1");
  Exec("UPDATE CausaliOrdCli SET FlAperto = 1 WHERE IdCausale = 'OC'");
  // The loop left order 801 in state 4. The generic answer was 2 for that state and becomes 1 for
  // an open order, while the detailed answer below is still 3.
  EXPECT_EQ(prb->RigoGenRDP(9011, "OC", true), 1);
  EXPECT_EQ(prb->RigoGenRDP(9011, "OC", false), 3);
  // A causal excluded from production.
  Exec("UPDATE CausaliOrdCli SET FlEscludiProd = 1 WHERE IdCausale = 'OC'");
  // The exclusion wins even though the row has a request and a production order.
  EXPECT_EQ(prb->RigoGenRDP(9011, "OC", false), -1);
}

TEST_P(ProductionRequestsTest, DeliveryLeadTimesByZoneDestinationAndCustomer) {
  quint32 adesso = 1000;
  // The lambda reads adesso by reference, so adding to it moves the module's clock without any
  // waiting.
  prb->OrologioMs = [&] { return adesso; };
  Exec(
      "INSERT INTO PRDTempiConsegna (IdZonaConsegna, IdContoTp, IdConto, IdDestinazione, NumGiorni, FlUtilizzo) "
      "VALUES ('', 'CL', 'C0001', 0, 5, 0)");
  Exec(
      "INSERT INTO PRDTempiConsegna (IdZonaConsegna, IdContoTp, IdConto, IdDestinazione, NumGiorni, FlUtilizzo) "
      "VALUES ('NORD', 'CL', '', 0, 2, 0)");
  // FlUtilizzo = 1 marks a row that is not in use, so these 9 days must never be applied.
  Exec(
      "INSERT INTO PRDTempiConsegna (IdZonaConsegna, IdContoTp, IdConto, IdDestinazione, NumGiorni, FlUtilizzo) "
      "VALUES ('', 'CL', 'C0002', 0, 9, 1)");
  const QDateTime consegna(QDate(2026, 6, 19), QTime());  // a Friday
  // Destination 3 has no row: the customer's 5 working days.
  EXPECT_EQ(prb->CalcolaTempiConsegna("", "C0001", "STD", 3, consegna).date(), QDate(2026, 6, 12));
  EXPECT_EQ(prb->CalcolaTempiConsegna("", "C0001", "STD", 0, consegna).date(), QDate(2026, 6, 12));
  // The zone's row takes precedence over the customer's: 2 working days back from Friday 19 June
  // is Wednesday 17, where the customer's 5 give Friday 12, skipping a weekend.
  EXPECT_EQ(prb->CalcolaTempiConsegna("NORD", "C0001", "STD", 0, consegna).date(), QDate(2026, 6, 17));
  // No row (or a row not in use): the delivery date itself.
  EXPECT_EQ(prb->CalcolaTempiConsegna("", "C0002", "STD", 0, consegna), consegna);
  EXPECT_EQ(prb->CalcolaTempiConsegna("", "", "STD", 0, consegna), consegna);

  // The cache is read again only after 5 seconds without use.
  Exec(
      "INSERT INTO PRDTempiConsegna (IdZonaConsegna, IdContoTp, IdConto, IdDestinazione, NumGiorni, FlUtilizzo) "
      "VALUES ('', 'CL', 'C0003', 0, 1, 0)");
  adesso += 4000;
  EXPECT_EQ(prb->CalcolaTempiConsegna("", "C0003", "STD", 0, consegna), consegna);
  adesso += 4000;
  // The time is now 9000, 8000 after the first reading but 4000 after the last use, so the new row
  // is still unseen. Each use restarts the 5 seconds. The next step, 5001 later, passes the limit,
  // and the 1 day of C0003 gives 18 June.
  EXPECT_EQ(prb->CalcolaTempiConsegna("", "C0003", "STD", 0, consegna), consegna);
  adesso += 5001;
  EXPECT_EQ(prb->CalcolaTempiConsegna("", "C0003", "STD", 0, consegna).date(), QDate(2026, 6, 18));
}

TEST_P(ProductionRequestsTest, AlternativesUnitsAndRequestsOfOtherUnits) {
  const QDateTime data(QDate(2026, 7, 1), QTime());
  EXPECT_EQ(prb->CalcolaMaxAlternativa("TRP-18V", "", data), 1);
  Exec(
      "INSERT INTO PRDArticoliSchedeT (KArtSktT, IdProdotto, IdVariante, IdAlternativa, DataInizio, DataFine, "
      "FlAltPref, "
      "KSchedaTecT, IdCostoProd) VALUES (9801, 'TRP-18V', '', 2, '2026-01-01 00:00:00.000', '2026-12-31 00:00:00.000', "
      "0, "
      "801, '')");
  // The result is the next number to use, one above the highest alternative found: adding
  // alternative 2 raises it from 1 to 3.
  EXPECT_EQ(prb->CalcolaMaxAlternativa("TRP-18V", "", data), 3);
  EXPECT_EQ(prb->CalcolaMaxAlternativa("VIT-M6X20", "", data), 0);
  // The search returns the preferred alternative, so alternative 2, with FlAltPref = 0, is not
  // picked.
  EXPECT_EQ(prb->TrovaAlternativa("TRP-18V", "", data, "C0001"), 0);

  // Linked units need both options and another unit in use.
  EXPECT_FALSE(prb->CheckUPCollegate("PR1"));
  SetOption("SPRB", "01", "FlUnitaProdMultiple", "1");
  SetOption("SPRB", "01", "FlUPCollegate", "1");
  // Both options are on, but PR1 has no other unit to be linked with until PR2 is added.
  EXPECT_FALSE(prb->CheckUPCollegate("PR1"));
  Exec("INSERT INTO PRDUnitaProd (IdUnitaProd, DsUnitaProd, FlUtilizzo) VALUES ('PR2', 'Verniciatura', 0)");
  EXPECT_TRUE(prb->CheckUPCollegate("PR1"));

  // The plan of a unit.
  EXPECT_TRUE(prb->TestPianoValido("PR2"));
  // An unknown unit counts as having a valid plan, as does PR2, which was inserted without
  // FlNonPianificabile.
  EXPECT_TRUE(prb->TestPianoValido("NONE"));
  prb->InvalidaPiano("PR2");
  // An empty unit code must not invalidate anything, which the check on PR1 confirms.
  prb->InvalidaPiano("");
  EXPECT_FALSE(prb->TestPianoValido("PR2"));
  EXPECT_TRUE(prb->TestPianoValido("PR1"));

  // Requests of another unit not taken by a production order.
  for (int k : {9501, 9502, 9503})
    Exec(
        QString("INSERT INTO PRDRichieste (KPRDRichiesta, IdProdotto, IdUm, Quantita, KODP, IdUnitaProdOri, FlOrigine) "
                "VALUES (%1, 'TRP-18V', 'NR', 1, %2, 'PR2', %3)")
            .arg(k)
            .arg(k == 9502 ? 801 : 0)
            .arg(k == 9503 ? 1 : 0));
  // Of the three requests only 9501 goes. 9502 is held by production order 801, and 9503 has
  // FlOrigine = 1, the origin given to requests generated from customer orders.
  ASSERT_TRUE(prb->EliminaRDPAltreUP("PR2"));
  EXPECT_FALSE(company->InTransaction());
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDRichieste"), 2);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM PRDRichieste WHERE KPRDRichiesta = 9501"), 0);
}

TEST_P(ProductionRequestsTest, StatementsKeepTheirServerTexts) {
  // Statement texts are compared character by character, CRLF line ends included, so reformatting
  // the SQL breaks this test even when its meaning is unchanged.
  EXPECT_TRUE(
      prb->XSQLLeggiOrdini->CommandText().startsWith("DECLARE @KTestaOrd integer\r\n\r\nSET @KTestaOrd = "
                                                     ":KTestaOrd\r\n\r\nSELECT O.KOrdiniCliR, D.KDettQta,\r\n"));
  EXPECT_EQ(prb->XSQLAggiornaUP->CommandText(),
            "UPDATE PRDUnitaProd\r\n SET FlNonPianificabile = 1\r\nWHERE IdUnitaProd = :IdUnitaProd");
  // The condition on FlUtilizzo is what keeps the row of C0002 out of the lead time cache.
  EXPECT_EQ(prb->cdsPRDTempiConsegna->SQL(),
            QStringList({"SELECT IdZonaConsegna, IdContoTp, IdConto, IdDestinazione, NumGiorni",
                         "FROM PRDTempiConsegna", "WHERE FlUtilizzo = 0"}));
}

// Runs each TEST_P above once per database backend, so the SQL written in the tests has to be
// accepted by all of them.
TAVO_INSTANTIATE_BACKENDS(ProductionRequestsTest);

}  // namespace
