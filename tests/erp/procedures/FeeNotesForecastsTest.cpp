// Fee-note rows and heads following the documents issued from them, and the
// numbering of production forecasts; one fee note of two rows.
#include "erp/base/CodiciDocumento.h"
#include "erp/documents/DocumentsFixture.h"

#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/procedures/DMI_SPar.h"
#include "erp/procedures/DMI_SPrl.h"
#include "erp/procedures/ProcedureMessages.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XTable.h"

using namespace documentstest;

namespace {

// A fee-note dataset whose writes can be made to fail.
class TabellaGuasta : public TXClientTable {
 public:
  // Throws before the base class is reached, so nothing is written and the dataset is still in its
  // edit when the exception reaches the code under test.
  void Post() override {
    if (guasta) throw XException("Errore di scrittura simulato");
    TXClientTable::Post();
  }
  bool guasta = false;
};

// Each test starts from one head, KParcellaT 1, with an amount row (1) and a descriptive row (2).
// Tests call the procedures through par and prl, then compare what is stored with the expected
// text or number.
class FeeNotesForecastsTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    // With no company the base setup has nothing to work on; the pointers below stay null, which
    // TearDown can reset without harm.
    if (!company) return;
    par.reset(CreaDMISPar(nullptr));
    par->SetDatabase(company.get());
    prl.reset(CreaDMISPRL(nullptr));
    prl->SetDatabase(company.get());
    // Type 19: a descriptive row carried into no document.
    Insert("TipiRigoCfg", {{"FlTipoDocumento", tipodoc::kParcella},
                           {"IdCausale", ""},
                           {"TipoRigo", 19},
                           {"FlClasseRigo", classerigo::kDescrittivo},
                           {"FlEsportaOrd", 0},
                           {"FlEsportaBol", 0},
                           {"FlEsportaFat", 0},
                           {"FlEsportaPak", 0},
                           {"FlProdotto", 0}});
    ReinizializzaTipiRigoDoc(*company);
    Insert("PAParcelleTeste", {{"KParcellaT", 1}, {"FlStato", 0}});
    Rigo(1, 10, 1000);
    Rigo(2, 11, 0);
    // Restricted to the rows of head 1, so a key such as 99 is not found in it.
    righe = std::make_unique<TabellaGuasta>();
    righe->SetDBConnection(company.get());
    righe->SetXTableName("PAParcelleRighe");
    righe->SetXWhereVuoto("KParcellaT = 1");
    righe->Open();
    teste = std::make_unique<TXClientTable>();
    teste->SetDBConnection(company.get());
    teste->SetXTableName("PAParcelleTeste");
    teste->SetXWhereVuoto("KParcellaT = 1");
    teste->Open();
    // An in-memory dataset with no table behind it, standing for the issued document's current
    // row.
    doc = std::make_unique<TXCustomClientDataSet>();
    for (const char* f : {"KParcellaR", "FlSaldoRigo"}) doc->FieldDefs().Add(f, ftInteger, 0);
    for (const char* f : {"Prezzo", "Quantita", "QuantitaSaldo"}) doc->FieldDefs().Add(f, ftFloat, 0);
    doc->CreateDataSet();
  }
  // The datasets and procedures hold a raw pointer to company, so they go before the base class
  // takes its own setup down.
  void TearDown() override {
    doc.reset();
    teste.reset();
    righe.reset();
    prl.reset();
    par.reset();
    DocumentsTest::TearDown();
  }
  // The ordered quantity is fixed at 10, so an amount of 1000 makes each unit worth 100 in the
  // expected values.
  void Rigo(int k, int tipo, double importo, int stato = 0) {
    Insert("PAParcelleRighe", {{"KParcellaR", k},
                               {"KParcellaT", 1},
                               {"TipoRigo", tipo},
                               {"QuantitaOrd", 10},
                               {"QuantitaSpe", 0},
                               {"QuantitaAnn", 0},
                               {"QuantitaSal", 0},
                               {"ImportoNN", importo},
                               {"ControvaloreNN", importo},
                               {"ImportoSpedito", 0},
                               {"ControvSpedito", 0},
                               {"FlStato", stato}});
  }
  // Leaves exactly one record. The values follow the order in which SetUp defines the fields,
  // which is not the order of the parameters: the balance flag and the price come before the
  // quantities.
  void Doc(int k, double quantita, double saldo, double prezzo = 0, int saldoRigo = 0) {
    doc->EmptyDataSet();
    doc->AppendRecord({k, saldoRigo, prezzo, quantita, saldo});
  }
  // "spedita saldata stato importo controvalore" of a stored row.
  QString Stato(int k = 1) {
    // Reads the database and not righe, so the checks see what was really stored. Row k must
    // exist.
    const auto r = sqlrows::FirstRow(*company,
                                     "SELECT QuantitaSpe, QuantitaSal, FlStato, ImportoSpedito, ControvSpedito FROM "
                                     "PAParcelleRighe WHERE KParcellaR = :K",
                                     {{"K", k}});
    auto n = [&](const char* c) { return QString::number(double(r->Amount(c)), 'f', 2); };
    return n("QuantitaSpe") + " " + n("QuantitaSal") + " " + QString::number(r->Int("FlStato")) + " " +
           n("ImportoSpedito") + " " + n("ControvSpedito");
  }
  // As used here, tipoOp 2 adds the document row to the fee-note row and 3 takes back the old
  // quantities; tipoEvasione 0 works by quantity and 1 by amount.
  bool Aggiorna(int tipoOp, int tipoEvasione, double qtaOld = 0, double saldoOld = 0) {
    return par->AggiornaRigoParcella(tipoOp, tipodoc::kPackingList, tipoEvasione, doc.get(), righe.get(), qtaOld,
                                     saldoOld);
  }

  std::unique_ptr<TDMISPar> par;
  std::unique_ptr<TDMISPRL> prl;
  std::unique_ptr<TabellaGuasta> righe;
  std::unique_ptr<TXClientTable> teste;
  std::unique_ptr<TXCustomClientDataSet> doc;
};

TEST_P(FeeNotesForecastsTest, DeliveryByQuantity) {
  Doc(1, 4, 0);
  ASSERT_TRUE(Aggiorna(2, 0)) << Shown().join("|").toStdString();
  // 4 of 10 delivered gives state 1, partly delivered, and 1000 * 4 / 10 = 400.
  EXPECT_EQ(Stato(), "4.00 0.00 1 400.00 400.00");
  Doc(1, 6, 0);
  ASSERT_TRUE(Aggiorna(2, 0));
  EXPECT_EQ(Stato(), "10.00 0.00 2 1000.00 1000.00");
  // The quantities taken back are the arguments, 6 and then 4, which together undo the 10
  // delivered; doc still holds 6 in both calls.
  ASSERT_TRUE(Aggiorna(3, 0, 6, 0));
  ASSERT_TRUE(Aggiorna(3, 0, 4, 0));
  EXPECT_EQ(Stato(), "0.00 0.00 0 0.00 0.00");
  // Four delivered and the remaining six balanced.
  Doc(1, 4, 6);
  ASSERT_TRUE(Aggiorna(2, 0));
  // The balanced quantity closes the row as well: 4 + 6 = 10 gives state 2 and the full 1000,
  // though only 4 were delivered.
  EXPECT_EQ(Stato(), "4.00 6.00 2 1000.00 1000.00");
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_P(FeeNotesForecastsTest, DeliveryByAmountAndDescriptiveRows) {
  // Quantity is zero and only the price counts: two calls add 300 each, and 600 out of 1000 leaves
  // the row at state 1.
  Doc(1, 0, 0, 300);
  ASSERT_TRUE(Aggiorna(2, 1));
  ASSERT_TRUE(Aggiorna(2, 1));
  EXPECT_EQ(Stato(), "0.00 0.00 1 600.00 600.00");
  Exec("UPDATE PAParcelleRighe SET ImportoNN = 0 WHERE KParcellaR = 1");
  // The update went straight to the database, so righe must be reopened to see the zero amount.
  RiapriDataSet(righe.get());
  ASSERT_TRUE(Aggiorna(2, 1)) << Shown().join("|").toStdString();
  // The delivered amount still grows to 900, but with ImportoNN at zero there is no proportion to
  // work out the countervalue from, and it becomes 0 although ControvaloreNN is still 1000.
  EXPECT_EQ(Stato(), "0.00 0.00 1 900.00 0.00");
  // Class 2 follows the balance flag only.
  Doc(2, 5, 0, 0, 1);
  ASSERT_TRUE(Aggiorna(2, 0));
  // The document's quantity of 5 is not carried to the row; the flag alone moves the state to 2,
  // and clearing it brings back 0.
  EXPECT_EQ(Stato(2), "0.00 0.00 2 0.00 0.00");
  Doc(2, 5, 0, 0, 0);
  ASSERT_TRUE(Aggiorna(2, 0));
  EXPECT_EQ(Stato(2), "0.00 0.00 0 0.00 0.00");
}

TEST_P(FeeNotesForecastsTest, MissingRowAndAFailedWrite) {
  Doc(99, 4, 0);
  // A row that is not found gives false without any message, unlike a failed write.
  EXPECT_FALSE(Aggiorna(2, 0));
  EXPECT_TRUE(Shown().isEmpty());
  Doc(1, 4, 0);
  righe->guasta = true;
  EXPECT_FALSE(Aggiorna(2, 0));
  EXPECT_EQ(Shown(), QStringList({"Errore di scrittura simulato"}));
  EXPECT_EQ(presenter->Shown()[0].icon, TMessageIcon::Information);
  // After the failure the edit must be dropped: the dataset is back in browse with the old values,
  // and the stored row is unchanged.
  EXPECT_EQ(righe->State(), dsBrowse);
  ASSERT_TRUE(righe->Locate("KParcellaR", 1));
  EXPECT_EQ(double(righe->FieldByName("QuantitaSpe")->AsFloat()), 0);
  EXPECT_EQ(righe->FieldByName("FlStato")->AsInteger(), 0);
  EXPECT_EQ(double(righe->FieldByName("ImportoSpedito")->AsFloat()), 0);
  EXPECT_EQ(Stato(), "0.00 0.00 0 0.00 0.00");
}

TEST_P(FeeNotesForecastsTest, HeadStateFromTheRows) {
  Rigo(3, 19, 0, 1);  // carried nowhere: never counted
  // State 3 on one row is ignored beside another state, so 2 and 3 give 2; the head is 3 only when
  // both rows are. A mix of 0 and 2 gives 1. Row 3, at state 1, would turn the first case into 1
  // if it were counted.
  const struct { int primo, secondo, atteso; } casi[] = {{2, 3, 2}, {0, 3, 0}, {0, 2, 1}, {3, 3, 3}, {1, 1, 1}};
  for (const auto& c : casi) {
    Exec(QString("UPDATE PAParcelleRighe SET FlStato = %1 WHERE KParcellaR = 1").arg(c.primo));
    Exec(QString("UPDATE PAParcelleRighe SET FlStato = %1 WHERE KParcellaR = 2").arg(c.secondo));
    ASSERT_TRUE(par->AggiornaStatoTestaParcella(1, teste.get(), false));
    EXPECT_EQ(Scalar("SELECT FlStato FROM PAParcelleTeste WHERE KParcellaT = 1").toInt(), c.atteso)
        << c.primo << " " << c.secondo;
  }
  // Only the uncounted row 3 is left, so the head falls to 0 in spite of that row's state 1.
  Exec("DELETE FROM PAParcelleRighe WHERE KParcellaR IN (1, 2)");
  ASSERT_TRUE(par->AggiornaStatoTestaParcella(1, teste.get(), false));
  EXPECT_EQ(Scalar("SELECT FlStato FROM PAParcelleTeste WHERE KParcellaT = 1").toInt(), 0);
  // From the document being edited: the head stays in the caller's edit.
  Rigo(1, 10, 1000, 2);
  teste->Edit();
  ASSERT_TRUE(par->AggiornaStatoTestaParcella(1, teste.get(), true));
  EXPECT_EQ(teste->State(), dsEdit);
  EXPECT_EQ(teste->FieldByName("FlStato")->AsInteger(), 2);
  // With the last argument true the new state sits only in the open edit; the stored head keeps 0
  // until the caller posts.
  EXPECT_EQ(Scalar("SELECT FlStato FROM PAParcelleTeste WHERE KParcellaT = 1").toInt(), 0);
  teste->Cancel();
  // A head that does not exist gives false and no message.
  EXPECT_FALSE(par->AggiornaStatoTestaParcella(7, teste.get(), false));
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_P(FeeNotesForecastsTest, ForecastNumbers) {
  Insert("ProtPrevProd", {{"Anno", 2026}, {"Serie", 1}, {"Progressivo", 3}});
  auto tabella = std::make_unique<TXClientTable>();
  tabella->SetDBConnection(company.get());
  tabella->SetXTableName("ProtPrevProd");
  tabella->SetXWhereVuoto("Anno = 2026");
  tabella->Open();
  auto ultimo = [&] { return Scalar("SELECT Progressivo FROM ProtPrevProd WHERE Anno = 2026 AND Serie = 1").toInt(); };
  // Each case starts from the result of the one before, the first from 3. Type 0 only raises the
  // number: 5 is taken, 2 is not. Type 1 steps back only when given the last number: 5 gives 4,
  // then 3 changes nothing. Type 7 succeeds and leaves 4 alone.
  const struct { int numero, tipo, atteso; } casi[] = {{5, 0, 5}, {2, 0, 5}, {5, 1, 4}, {3, 1, 4}, {4, 7, 4}};
  for (const auto& c : casi) {
    ASSERT_TRUE(prl->SetProtocolloPrev(tabella.get(), 2026, 1, c.numero, c.tipo));
    EXPECT_EQ(ultimo(), c.atteso) << c.numero << " " << c.tipo;
  }
  ASSERT_TRUE(tabella->Locate("Anno;Serie", QVariantList{2026, 1}));
  EXPECT_EQ(tabella->FieldByName("Progressivo")->AsInteger(), 4);  // the caller's dataset refreshed
  // No numbering row exists for 2031, so the call fails and, unlike the fee-note lookups, shows a
  // message.
  EXPECT_FALSE(prl->SetProtocolloPrev(tabella.get(), 2031, 1, 1, 0));
  EXPECT_EQ(Shown(), QStringList({proceduremsg::ErroreProtocolliDisposizioni(
                         proceduremsg::ProtocolliDisposizioniNonTrovati(2031, 1))}));
  EXPECT_EQ(presenter->Shown()[0].icon, TMessageIcon::Exclamation);

  // A pending edit of the caller stays, its numbering row taking the number.
  presenter->Clear();
  // The edit has to open on the row being numbered, wherever the earlier calls left the cursor.
  ASSERT_TRUE(tabella->Locate("Anno;Serie", QVariantList{2026, 1}));
  tabella->Edit();
  ASSERT_TRUE(prl->SetProtocolloPrev(tabella.get(), 2026, 1, 9, 0));
  EXPECT_EQ(tabella->State(), dsEdit);
  EXPECT_EQ(tabella->FieldByName("Progressivo")->AsInteger(), 9);
  tabella->Post();
  EXPECT_EQ(ultimo(), 9);

  // The numbering of the dataset given, not the forecasts' one.
  Exec(
      "CREATE TABLE NumeriProva ( Anno INTEGER NOT NULL, Serie INTEGER NOT NULL, Progressivo INTEGER NOT NULL, "
      "PRIMARY KEY ( Anno, Serie ) )");
  Exec("INSERT INTO NumeriProva ( Anno, Serie, Progressivo ) VALUES ( 2026, 1, 2 )");
  TXTable altra;
  altra.SetDatabase(company.get());
  altra.SetTableName("NumeriProva");
  altra.SetIndexFieldNames("Anno;Serie");
  altra.Open();
  // The table is taken from the dataset passed in: 3 is above the 2 stored in NumeriProva and
  // replaces it, while ProtPrevProd keeps its 9.
  ASSERT_TRUE(prl->SetProtocolloPrev(&altra, 2026, 1, 3, 0));
  EXPECT_EQ(Scalar("SELECT Progressivo FROM NumeriProva WHERE Anno = 2026 AND Serie = 1").toInt(), 3);
  EXPECT_EQ(ultimo(), 9);
  ASSERT_TRUE(altra.Locate("Anno;Serie", QVariantList{2026, 1}));
  EXPECT_EQ(altra.FieldByName("Progressivo")->AsInteger(), 3);
  altra.Close();
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
}

// TEST_P bodies run only once the suite is instantiated; without this line none of the tests above
// would execute.
TAVO_INSTANTIATE_BACKENDS(FeeNotesForecastsTest);

}  // namespace
