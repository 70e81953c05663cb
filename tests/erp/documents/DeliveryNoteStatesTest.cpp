// Delivery notes following their invoicing, as the invoicing procedure
// drives them: an invoice row that invoices a delivery-note row added and
// removed, the detail quantities it serves, and the head's state.
#include "DocumentsFixture.h"

#include "erp/base/CodiciDocumento.h"
#include "erp/base/TipiRigoDoc.h"
#include "erp/documents/DMI_SCon.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/shell/KMessages.h"

using namespace documentstest;

namespace {

// What the row update passes on to the linked rows.
struct PassatoBolla {
  // The type and the state start at -1 because 0 is an expected value for both; an update that
  // never arrives therefore cannot pass for a correct one.
  int tipo = -1, rigo = 0, stato = -1;
  double qta = 0, importo = 0, controvalore = 0, saldo = 0;
};

// Notes what the row update hands to the linked fee rows and then lets the real update run, so one
// call shows both the arguments and their effect in the database. With rifiuta set it answers -1
// instead and the base class is not reached.
class TDMISBasRegistraBolle : public TDMISBas {
 public:
  int RAEAggiornaRigheTasse(int TipoDoc, int KRigo, const QString& CampoStato, int ValoreStato, long double QtaSpe,
                            long double ImpSpe, long double CValSpe, long double QtaSal) override {
    // The values follow the declaration order of PassatoBolla. The casts are required, since a
    // braced list does not accept a narrowing from long double to double. The name of the state
    // field is not recorded.
    rae = {TipoDoc, KRigo, ValoreStato, double(QtaSpe), double(ImpSpe), double(CValSpe), double(QtaSal)};
    // The refusal comes after the recording and before the base call, so a refused update is still
    // visible in rae but writes nothing on the linked rows.
    if (rifiuta) return -1;
    return TDMISBas::RAEAggiornaRigheTasse(TipoDoc, KRigo, CampoStato, ValoreStato, QtaSpe, ImpSpe, CValSpe, QtaSal);
  }
  PassatoBolla rae;
  bool rifiuta = false;
};

// The counterpart of TDMISBasRegistraBolle for the second receiver of a row update. It has no
// refusal switch: it records and forwards, and ErrMsg passes through to the base class untouched.
class TDMISConRegistra : public TDMISCon {
 public:
  int CONAIAggiornaRighe(int TipoDoc, int KRigo, const QString& CampoStato, int ValoreStato, QString& ErrMsg,
                         long double QtaSpe, long double ImpSpe, long double CValSpe, long double QtaSal) override {
    conai = {TipoDoc, KRigo, ValoreStato, double(QtaSpe), double(ImpSpe), double(CValSpe), double(QtaSal)};
    return TDMISCon::CONAIAggiornaRighe(TipoDoc, KRigo, CampoStato, ValoreStato, ErrMsg, QtaSpe, ImpSpe, CValSpe,
                                        QtaSal);
  }
  PassatoBolla conai;
};

// Holds one delivery note, key 1, with a product row, the fee row linked to it and a descriptive
// row. It also puts the two recording classes behind DMISBas and DMISCon, so what the row update
// passes on can be compared with what the tables hold afterwards.
class DeliveryNoteStatesTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    // The base fixture can leave company null; everything below dereferences it, and TearDown is
    // written to cope with con never having been made.
    if (!company) return;
    // Replacing the object invalidates a pointer taken from the former one, so DMISBas has to be
    // assigned again after the reset.
    sbas.reset(new TDMISBasRegistraBolle);
    sbas->SetDatabase(company.get());
    DMISBas = sbas.get();
    con.reset(new TDMISConRegistra);
    con->SetDatabase(company.get());
    DMISCon = con.get();
    SetOption("BBAS", "08", "FlGesRae", "1");
    // The fee row type set here must equal the type given to row 2 below.
    SetOption("BBAS", "08", "TipoRigoRAE", "18");
    Insert("BolleCliTeste", {{"KBolleCliT", 1},
                             {"Anno", 2026},
                             {"Serie", 1},
                             {"Numero", 5},
                             {"IdCausale", "DDT"},
                             {"DataDocumento", QDateTime(QDate(2026, 3, 2), QTime())},
                             {"IdClienteTp", "CL"},
                             {"IdCliente", "C0001"},
                             {"IdDivisa", "EUR"},
                             {"Cambio", 1},
                             {"IdPagamento", "RD"},
                             {"FlStato", 0}});
    Rigo(1, 10, 5, 10, 50);  // product row: 5 at 10.00
    Rigo(2, 18, 5, 1, 5);    // its WEEE fee row
    Rigo(3, 11, 0, 0, 0);    // descriptive
    // This record ties fee row 2 to product row 1. It is what lets the first test expect row 2 to
    // take the state of row 1.
    Insert("RAEDatiDoc",
           {{"FlTipoDocumento", tipodoc::kBollaCliente}, {"KTestaDoc", 1}, {"KRigoDoc", 1}, {"KRigoRAE", 2}});
    // The condition names a key that no inserted row has, so both tables open without the delivery
    // note's rows.
    righe = Tabella("BolleCliRighe", "KBolleCliR = -1");
    teste = Tabella("BolleCliTeste", "KBolleCliT = -1");
    fattura = std::make_unique<TXCustomClientDataSet>();
    // These are the columns RigoFattura fills; a column added there has to be defined here too,
    // before CreateDataSet builds the record layout.
    for (const char* f : {"KBollaR", "KBolleCliT", "KBolleCliR", "FlSaldoRigo"})
      fattura->FieldDefs().Add(f, ftInteger, 0);
    for (const char* f : {"Quantita", "QuantitaSaldo"}) fattura->FieldDefs().Add(f, ftFloat, 0);
    fattura->CreateDataSet();
  }
  void TearDown() override {
    fattura.reset();
    // DMISCon is cleared before the object it points to is destroyed, so it never dangles. When
    // SetUp stopped early con is null and DMISCon is left as it was.
    if (con) DMISCon = nullptr;
    con.reset();
    DocumentsTest::TearDown();
  }
  // Writes the same amount in ImportoNN and ControvaloreNN, which is why the first test can
  // compare both passed values with one expected amount. Fulfilled quantity, balance and state
  // start at 0, and only type 10 gets a product code.
  void Rigo(int k, int tipo, double quantita, double prezzo, double importo) {
    Insert("BolleCliRighe", {{"KBolleCliR", k},
                             {"KBolleCliT", 1},
                             {"NumOrdine", k * 1024},
                             {"TipoRigo", tipo},
                             {"IdProdotto", tipo == 10 ? "VIT-M6X20" : ""},
                             {"Quantita", quantita},
                             {"Prezzo", prezzo},
                             {"ImportoNN", importo},
                             {"ControvaloreNN", importo},
                             {"IdIva", "22"},
                             {"QuantitaEva", 0},
                             {"QuantitaSal", 0},
                             {"FlStato", 0}});
  }
  // Returns a borrowed pointer: the table itself goes into datasets, which owns it. The raw
  // pointer is taken before the move, because the local owner is null afterwards.
  TXClientTable* Tabella(const QString& nome, const QString& vuoto) {
    auto t = std::make_unique<TXClientTable>();
    t->SetDBConnection(company.get());
    t->SetXTableName(nome);
    t->SetXWhereVuoto(vuoto);
    t->Open();
    TXClientTable* raw = t.get();
    datasets.push_back(std::move(t));
    return raw;
  }
  // The invoicing row the procedure is adding or removing.
  void RigoFattura(int kBolla, double quantita, double saldo, int flSaldo = 0) {
    // Emptying first leaves exactly one record, the current one, however often a test calls this.
    fattura->EmptyDataSet();
    fattura->Append();
    // KBollaR is the delivery-note row being invoiced. The next two keys, 900 and 901, identify
    // the invoicing row itself, and the details test gives its details the same pair.
    fattura->FieldByName("KBollaR")->SetAsInteger(kBolla);
    fattura->FieldByName("KBolleCliT")->SetAsInteger(900);
    fattura->FieldByName("KBolleCliR")->SetAsInteger(901);
    fattura->FieldByName("FlSaldoRigo")->SetAsInteger(flSaldo);
    fattura->FieldByName("Quantita")->SetAsFloat(quantita);
    fattura->FieldByName("QuantitaSaldo")->SetAsFloat(saldo);
    fattura->Post();
  }
  double Num(const QString& sql) { return double(sqlrows::AmountOf(Scalar(sql))); }
  int StatoRigo(int k) {
    return Scalar(QString("SELECT FlStato FROM BolleCliRighe WHERE KBolleCliR = %1").arg(k)).toInt();
  }
  int StatoTesta() { return Scalar("SELECT FlStato FROM BolleCliTeste WHERE KBolleCliT = 1").toInt(); }
  // The cast holds because SetUp stores this very type in sbas; it must not be used when SetUp
  // returned early.
  TDMISBasRegistraBolle& Bas() { return static_cast<TDMISBasRegistraBolle&>(*sbas); }

  std::unique_ptr<TDMISConRegistra> con;
  // Borrowed, like teste below: datasets owns both tables.
  TXClientTable* righe = nullptr;
  TXClientTable* teste = nullptr;
  std::unique_ptr<TXCustomClientDataSet> fattura;
};

// In the cases operation 2 adds the invoicing row's quantities, 3 takes the former ones away and 1
// leaves the row's quantities alone while still recomputing state and passed values. The state is
// 0 with nothing fulfilled, 1 below the row's 5 pieces and 2 once fulfilled plus balance reaches
// 5.
TEST_P(DeliveryNoteStatesTest, TheRowFollowsTheInvoiceRowsThatInvoiceIt) {
  const struct {
    const char* caso;
    int op;
    double qta, saldo, qtaOld, saldoOld;  // the invoicing row; its former quantities
    double evaPrima, salPrima;            // the delivery-note row before
    double eva, sal;
    int stato;
    // The passed quantity is fulfilled plus balance, valued at the row's price of 10. With 2
    // invoiced and 3 closed as balance, 5 and 50 are passed, and the 3 is passed again as balance.
    // Removing 2 of 4 leaves 2, worth 20.
    double qtaPassata, importo, saldoPassato;  // what the linked rows receive
  } casi[] = {
      {"the whole row invoiced", 2, 5, 0, 0, 0, 0, 0, 5, 0, 2, 5, 50, 0},
      {"2 invoiced, 3 closed as balance", 2, 2, 3, 0, 0, 0, 0, 2, 3, 2, 5, 50, 3},
      {"2 of 5 invoiced", 2, 2, 0, 0, 0, 0, 0, 2, 0, 1, 2, 20, 0},
      {"the only invoice row removed", 3, 0, 0, 5, 0, 5, 0, 0, 0, 0, 0, 0, 0},
      {"one of two invoice rows removed", 3, 0, 0, 2, 0, 4, 0, 2, 0, 1, 2, 20, 0},
      {"re-evaluated only", 1, 9, 9, 9, 9, 3, 0, 3, 0, 1, 3, 30, 0},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.caso);
    // The cases share one row, so each writes its own starting quantities instead of inheriting
    // the result of the case before.
    Exec(QString("UPDATE BolleCliRighe SET QuantitaEva = %1, QuantitaSal = %2, FlStato = 0 WHERE KBolleCliR = 1")
             .arg(c.evaPrima)
             .arg(c.salPrima));
    RigoFattura(1, c.qta, c.saldo);
    // Clearing both records keeps the values of the previous case from satisfying this one when a
    // call is not made.
    Bas().rae = {};
    con->conai = {};
    ASSERT_TRUE(sven->AggiornaRigoDDT(c.op, fattura.get(), righe, c.qtaOld, c.saldoOld))
        << Shown().join(" | ").toStdString();
    EXPECT_NEAR(Num("SELECT QuantitaEva FROM BolleCliRighe WHERE KBolleCliR = 1"), c.eva, 1e-9);
    EXPECT_NEAR(Num("SELECT QuantitaSal FROM BolleCliRighe WHERE KBolleCliR = 1"), c.sal, 1e-9);
    EXPECT_EQ(StatoRigo(1), c.stato);
    // Both receivers must get identical values, so one set of checks runs on a copy of each
    // record.
    for (const PassatoBolla& p : {Bas().rae, con->conai}) {
      EXPECT_EQ(p.tipo, 0);
      EXPECT_EQ(p.rigo, 1);
      EXPECT_EQ(p.stato, c.stato);
      EXPECT_NEAR(p.qta, c.qtaPassata, 1e-9);
      EXPECT_NEAR(p.importo, c.importo, 1e-9);
      EXPECT_NEAR(p.controvalore, c.importo, 1e-9);
      EXPECT_NEAR(p.saldo, c.saldoPassato, 1e-9);
    }
    // The linked fee row takes the state (fees are managed in DEMO).
    EXPECT_EQ(StatoRigo(2), c.stato);
    // The shipped value is never written on the row itself.
    EXPECT_NEAR(Num("SELECT ImportoNN FROM BolleCliRighe WHERE KBolleCliR = 1"), 50, 1e-9);
  }
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();

  // A descriptive row follows the closing flag of the invoicing row.
  RigoFattura(3, 0, 0, 1);
  // The quantities are 0 here, so the state can only come from the flag. The flag is still 1 at
  // the removal below, yet the row goes back to 0: the operation decides whether the flag counts.
  ASSERT_TRUE(sven->AggiornaRigoDDT(2, fattura.get(), righe, 0, 0));
  EXPECT_EQ(StatoRigo(3), 2);
  ASSERT_TRUE(sven->AggiornaRigoDDT(3, fattura.get(), righe, 0, 0));
  EXPECT_EQ(StatoRigo(3), 0);
  // A row that is not there: false, no message.
  RigoFattura(77, 1, 0);
  EXPECT_FALSE(sven->AggiornaRigoDDT(2, fattura.get(), righe, 0, 0));
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_P(DeliveryNoteStatesTest, AFailedFeeUpdateIsReportedAndTheRollbackRestoresTheRow) {
  // The refusal hits a row update that would otherwise succeed with 5 fulfilled and state 2,
  // values that differ from the stored zeros checked at the end.
  Bas().rifiuta = true;
  RigoFattura(1, 5, 0);
  // The caller owns the transaction: a false result does not by itself promise that the row is
  // unchanged, and the rollback is what the last checks depend on.
  company->StartTransaction();
  EXPECT_FALSE(sven->AggiornaRigoDDT(2, fattura.get(), righe, 0, 0));
  EXPECT_EQ(Shown(), QStringList{"Errore in aggiornamento riferimenti RAEE collegati"});
  // Cancel drops an edit still pending in the dataset, while the rollback undoes what has already
  // reached the database. Both are needed before the table is used again.
  righe->Cancel();
  company->Rollback();
  EXPECT_NEAR(Num("SELECT QuantitaEva FROM BolleCliRighe WHERE KBolleCliR = 1"), 0, 1e-9);
  EXPECT_EQ(StatoRigo(1), 0);
}

// Only rows of a type that takes part in invoicing decide the head: all at 2 give 2, all at 0 give
// 0, a mixture gives 1. Here those are rows 1 to 3; row 4 must be ignored and left alone, and row
// 5 must be ignored but written from the head's result.
TEST_P(DeliveryNoteStatesTest, TheHeadStateCountsTheRowsThatTakePartInInvoicing) {
  // Row type 50 is not invoiced but shipped by orders; 51 takes part in no fulfilment.
  Insert("TipiRigoCfg", {{"FlTipoDocumento", tipodoc::kBollaCliente},
                         {"IdCausale", ""},
                         {"TipoRigo", 50},
                         {"FlClasseRigo", classerigo::kNormale},
                         {"FlEsportaOrd", 1},
                         {"FlEsportaBol", 0},
                         {"FlEsportaFat", 0},
                         {"FlEsportaPak", 0}});
  Insert("TipiRigoCfg", {{"FlTipoDocumento", tipodoc::kBollaCliente},
                         {"IdCausale", ""},
                         {"TipoRigo", 51},
                         {"FlClasseRigo", classerigo::kNormale},
                         {"FlEsportaOrd", 0},
                         {"FlEsportaBol", 0},
                         {"FlEsportaFat", 0},
                         {"FlEsportaPak", 0}});
  Insert("TipiRigo", {{"TipoRigo", 50}, {"DsTipoRigo", "Spedito da ordini"}});
  Insert("TipiRigo", {{"TipoRigo", 51}, {"DsTipoRigo", "Mai evaso"}});
  ReinizializzaTipiRigoDoc(*company);
  // The fixture's record still links row 2 to row 1 as its fee row, and row 2 is about to come
  // back as a product row, so the link goes first.
  Exec("DELETE FROM RAEDatiDoc");
  Exec("DELETE FROM BolleCliRighe");
  Rigo(1, 10, 5, 10, 50);
  Rigo(2, 10, 5, 10, 50);
  Rigo(3, 10, 5, 10, 50);
  Rigo(4, 50, 1, 10, 10);
  Rigo(5, 51, 1, 10, 10);
  // Row 4 is given a state that would spoil the result if it counted. In the second case it is 0
  // while rows 1 and 2 are 2, and the head must still become 2. In the last case row 3 is back at
  // 1, which holds the head at 1.
  const struct {
    int r1, r2, r3, r4;  // the states of rows 1 to 3 (-1: row moved away) and of the type-50 row
    int testa;
  } casi[] = {
      {0, 0, -1, 2, 0}, {2, 2, -1, 0, 2}, {0, 2, -1, 2, 1}, {2, 3, -1, 0, 2},  // a row in state 3 is not counted
      {3, 3, -1, 1, 0},                                                        // nothing counted
      {2, 2, 1, 0, 1},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(testing::Message() << c.r1 << " " << c.r2 << " " << c.r3 << " -> " << c.testa);
    // The head starts from the opposite of what it must become.
    Exec(QString("UPDATE BolleCliTeste SET FlStato = %1").arg(c.testa == 0 ? 1 : 0));
    Exec(QString("UPDATE BolleCliRighe SET FlStato = %1 WHERE KBolleCliR = 1").arg(c.r1));
    Exec(QString("UPDATE BolleCliRighe SET FlStato = %1 WHERE KBolleCliR = 2").arg(c.r2));
    // A row moved away goes under head 99 with state 0, since max turns the -1 into 0. If it were
    // still counted, the case with two rows at 2 would give 1 instead of 2.
    Exec(QString("UPDATE BolleCliRighe SET FlStato = %1, KBolleCliT = %2 WHERE KBolleCliR = 3")
             .arg(std::max(c.r3, 0))
             .arg(c.r3 < 0 ? 99 : 1));
    Exec(QString("UPDATE BolleCliRighe SET FlStato = %1 WHERE KBolleCliR = 4").arg(c.r4));
    // The starting state 1 is neither of the values expected below, so the check passes only if
    // the update really writes this row.
    Exec("UPDATE BolleCliRighe SET FlStato = 1 WHERE KBolleCliR = 5");
    ASSERT_TRUE(sven->AggiornaStatoTestaDDT(1, teste, false)) << Shown().join(" | ").toStdString();
    EXPECT_EQ(StatoTesta(), c.testa);
    EXPECT_EQ(StatoRigo(4), c.r4) << "a row of a type shipped otherwise is left alone";
    EXPECT_EQ(StatoRigo(5), c.testa == 2 ? 2 : 0) << "a row never fulfilled follows the head";
  }
  // The residual totals of the delivery note are written with the head.
  EXPECT_GT(Scalar("SELECT COUNT(*) FROM BolleCliTot WHERE KBolleCliT = 1 AND TipoRecord = 'TDC' AND Progressivo = 101")
                .toInt(),
            0);
  EXPECT_FALSE(sven->AggiornaStatoTestaDDT(77, teste, false)) << "no such head";
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join(" | ").toStdString();
}

TEST_P(DeliveryNoteStatesTest, AFailedResidualComputationFailsTheHeadUpdate) {
  // PostgreSQL needs a separate trigger function, while the other branch can raise the error
  // inside the trigger body. Both refuse the insert with the same text, so one check on the
  // message serves both backends.
  if (backend() == tavotest::Backend::PostgreSQL) {
    Exec(
        "CREATE FUNCTION rifiuta_tot() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'totale rifiutato'; END $$ "
        "LANGUAGE plpgsql");
    Exec("CREATE TRIGGER rifiuta_tot BEFORE INSERT ON BolleCliTot FOR EACH ROW EXECUTE FUNCTION rifiuta_tot()");
  } else {
    Exec("CREATE TRIGGER rifiuta_tot BEFORE INSERT ON BolleCliTot BEGIN SELECT RAISE(ABORT, 'totale rifiutato'); END");
  }
  Exec("UPDATE BolleCliRighe SET FlStato = 2 WHERE KBolleCliR = 1");
  // After a failed statement PostgreSQL rejects further commands until the transaction is rolled
  // back, so the head's state can only be read after the Rollback below.
  company->StartTransaction();
  EXPECT_FALSE(sven->AggiornaStatoTestaDDT(1, teste, false));
  ASSERT_FALSE(Shown().isEmpty());
  EXPECT_TRUE(Shown().last().contains("totale rifiutato")) << Shown().join(" | ").toStdString();
  company->Rollback();
  EXPECT_EQ(StatoTesta(), 0);
}

TEST_P(DeliveryNoteStatesTest, TheDetailsServedByTheInvoiceRowFollowIt) {
  // The last argument, evaso, is the key of the detail being served: 201 with evaso 101 means that
  // invoice detail 201 fulfils delivery-note detail 101.
  auto dettaglio = [&](int k, int tipo, int testa, int rigo, double quantita, double saldo, int evaso) {
    Insert("DettQtaDoc", {{"KDettQta", k},
                          {"FlTipoDocumento", tipo},
                          {"KTestaDoc", testa},
                          {"KRigoDoc", rigo},
                          {"KDettDocEva", evaso},
                          {"Quantita", quantita},
                          {"QuantitaSaldo", saldo},
                          {"QuantitaSpe", 0},
                          {"QuantitaSal", 0}});
  };
  // The delivery note's details of row 1, and a detail of an order.
  dettaglio(101, 0, 1, 1, 3, 0, 0);
  dettaglio(102, 0, 1, 1, 2, 0, 0);
  // Same head and row keys as the two above but another document type; together with detail 203,
  // which points at it, this shows that keys alone are not enough for a match.
  dettaglio(103, 2, 1, 1, 4, 0, 0);
  // The invoicing row's details (its KBolleCliT 900, KBolleCliR 901), one of another row.
  dettaglio(201, 1, 900, 901, 3, 0, 101);
  dettaglio(202, 1, 900, 901, 2, 1, 102);
  dettaglio(203, 1, 900, 901, 4, 0, 103);
  // Belongs to invoice row 999 but serves detail 101 as well. Were it not filtered out, its 7
  // would disturb the 3 expected on detail 101.
  dettaglio(204, 1, 900, 999, 7, 0, 101);
  // A query of the invoice's details, as the procedure holds them (filtered on the client).
  auto q = std::make_unique<TXQuery>();
  q->SetSQLConnection(company.get());
  q->SetSQLText("SELECT * FROM DettQtaDoc WHERE FlTipoDocumento = 1");
  q->Open();
  TDataSet* det = q.get();
  // The move hands the query to datasets, so det stays valid for the rest of the test.
  datasets.push_back(std::move(q));
  auto qta = [&](int k, const char* campo) {
    return Num(QString("SELECT %1 FROM DettQtaDoc WHERE KDettQta = %2").arg(campo).arg(k));
  };
  RigoFattura(1, 5, 0);
  // The operation codes differ from those of AggiornaRigoDDT: here 0 adds the served quantities
  // and 1 takes them back. Detail 102 receives 2 as shipped and 1 as balance from detail 202.
  ASSERT_TRUE(sven->AggiornaDettaglioRigoDDT(0, righe, fattura.get(), det));
  EXPECT_NEAR(qta(101, "QuantitaSpe"), 3, 1e-9);
  EXPECT_NEAR(qta(102, "QuantitaSpe"), 2, 1e-9);
  EXPECT_NEAR(qta(102, "QuantitaSal"), 1, 1e-9);
  EXPECT_NEAR(qta(103, "QuantitaSpe"), 0, 1e-9) << "a detail of another document type is left alone";
  // The method filters the caller's dataset while it works. It has to hand it back unfiltered, or
  // the caller would go on seeing only one row's details; the failing call further down must do
  // the same.
  EXPECT_FALSE(det->Filtered());
  EXPECT_TRUE(det->Filter().isEmpty());
  ASSERT_TRUE(sven->AggiornaDettaglioRigoDDT(1, righe, fattura.get(), det));
  EXPECT_NEAR(qta(101, "QuantitaSpe"), 0, 1e-9);
  EXPECT_NEAR(qta(102, "QuantitaSpe"), 0, 1e-9);
  EXPECT_NEAR(qta(102, "QuantitaSal"), 0, 1e-9);
  // The delivery-note row is not there: false without a message, the filter cleared.
  RigoFattura(77, 5, 0);
  EXPECT_FALSE(sven->AggiornaDettaglioRigoDDT(0, righe, fattura.get(), det));
  EXPECT_FALSE(det->Filtered());
  EXPECT_TRUE(Shown().isEmpty());
}

TAVO_INSTANTIATE_BACKENDS(DeliveryNoteStatesTest);

}  // namespace
