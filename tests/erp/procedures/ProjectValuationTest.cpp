// The project valuation's frame on the DEMO project P1: the stored and the
// temporary mode, the manual movements with their detail rows, the totals
// row, the rollback of a failed run and the refused projects.
#include "ProjectValuationFixture.h"

#include "erp/procedures/ProcedureMessages.h"
#include "erp/procedures/ProcedureSql.h"

using namespace valprogtest;

namespace {

class ProjectValuationFrameTest : public ProjectValuationTest {
 protected:
  // Three movements in three groups: 100 in ValMaterialiPC, 250 in ValManodoperaCR and 40 in
  // ValVariePrC. Their dates, 10 February, 5 March and 20 March, are all inside the limit of 31
  // March used below. The first alone has a description, so the other two show the name of the
  // article.
  void TreMovimenti() {
    Articolo("MAT", 1);
    Articolo("ORE", 11, 0, "H");
    Articolo("VAR", 13);
    Movimento(1, 0, 1, 100.00, Ts(2026, 2, 10), "MAT", "Quadro elettrico");
    Movimento(2, 4, 11, 250.00, Ts(2026, 3, 5), "ORE");
    Movimento(3, 2, 13, 40.00, Ts(2026, 3, 20), "VAR");
  }
};

TEST_P(ProjectValuationFrameTest, ProjectWithoutDocumentsGetsAZeroRow) {
  // Starts from an empty table, so that the row counted below can only come from this run.
  Exec("DELETE FROM ValoriProgetti");
  ASSERT_TRUE(Valorizza(Param())) << Shown().join("|").toStdString();
  EXPECT_EQ(Conta("SELECT COUNT(*) FROM ValoriProgetti WHERE KProgetto = 1"), 1);
  for (const char* c : kColonneValori) EXPECT_EQ(Valore(c), 0) << c;
  // The valuation day goes both on the totals row and on the project itself.
  EXPECT_EQ(StoredDay("SELECT DataAgg FROM ValoriProgetti WHERE KProgetto = 1"), Day(2026, 6, 15));
  EXPECT_EQ(StoredDay("SELECT DataAggValori FROM Progetti WHERE IdProgetto = 'P1'"), Day(2026, 6, 15));
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
  EXPECT_FALSE(company->InTransaction());
}

TEST_P(ProjectValuationFrameTest, ManualMovementsAndTheirDetailRows) {
  SetOption("SCOM", "01", "FlGesDetValori", "1");
  TreMovimenti();
  // A second estimated cost of materials takes the next number of its line.
  Movimento(4, 0, 1, 20.50, Ts(2026, 2, 11), "MAT");
  // The second pass finds the rows of the first. The totals must stay 100.00 + 20.50 = 120.50, not
  // double to 241.00, and the order numbers must start from 1 again.
  for (int giro = 0; giro < 2; ++giro) {
    ASSERT_TRUE(Valorizza(Param())) << Shown().join("|").toStdString();
    EXPECT_DOUBLE_EQ(Valore("ValMaterialiPC"), 120.50);
    EXPECT_DOUBLE_EQ(Valore("ValManodoperaCR"), 250.00);
    EXPECT_DOUBLE_EQ(Valore("ValVariePrC"), 40.00);
    EXPECT_DOUBLE_EQ(Valore("ValMaterialiCC"), 0);
    EXPECT_EQ(Dettagli("FlTipoDocumento = 91"),
              (QStringList{"91/0/0/1 q1.00 v100.00 M1 k1", "91/0/0/2 q1.00 v20.50 M4 k4",
                           "91/4/1/1 q1.00 v250.00 M2 k2", "91/11/0/1 q1.00 v40.00 M3 k3"}))
        << giro;
  }
  // Without detail rows only the totals.
  SetOption("SCOM", "01", "FlGesDetValori", "0");
  // The rows left by the loop are removed by hand, so that an empty list proves the run without
  // the option wrote none.
  Exec("DELETE FROM ValoriProgettiD");
  ASSERT_TRUE(Valorizza(Param()));
  EXPECT_DOUBLE_EQ(Valore("ValMaterialiPC"), 120.50);
  EXPECT_TRUE(Dettagli().isEmpty()) << Dettagli().join("|").toStdString();
}

TEST_P(ProjectValuationFrameTest, MovementKindsFollowTheGroupsAsked) {
  TreMovimenti();
  auto p = Param(false);
  // Movement 3 is of kind 2 and is the one that counts here. Kinds 0 and 4 belong to groups not
  // asked for, and their columns stay at 0.
  p.FlPrevisti = true;
  ASSERT_TRUE(Valorizza(p));
  EXPECT_DOUBLE_EQ(Valore("ValVariePrC"), 40.00);
  EXPECT_DOUBLE_EQ(Valore("ValMaterialiPC"), 0);
  EXPECT_DOUBLE_EQ(Valore("ValManodoperaCR"), 0);
}

TEST_P(ProjectValuationFrameTest, TemporaryModeWritesOnlyTheCallersDatasets) {
  SetOption("SCOM", "01", "FlGesDetValori", "1");
  TreMovimenti();
  // Dated after the limit of 31 March: it counts in the stored run, 250 + 999 = 1249, and must be
  // missing from the temporary one.
  Movimento(5, 4, 11, 999.00, Ts(2026, 4, 2), "ORE");
  ASSERT_TRUE(Valorizza(Param()));
  const QString prima = Fotografia();
  // Changed after the snapshot so that the two modes give different figures: 260 in the datasets,
  // the old value in the tables. A run that wrote to the wrong place would alter the snapshot.
  Exec("UPDATE MovProgetti SET Valore = 260 WHERE KMovProgetti = 2");

  CreaTemporanee();
  auto p = Param();
  p.DataMaxElab = Day(2026, 3, 31);
  p.tTempValori = temp.get();
  p.tTempValoriD = tempD.get();
  ASSERT_TRUE(Valorizza(p)) << Shown().join("|").toStdString();
  EXPECT_EQ(Fotografia(), prima);
  ASSERT_EQ(temp->RecordCount(), 1);
  temp->First();
  EXPECT_EQ(temp->FieldByName("KProgetto")->AsInteger(), 1);
  EXPECT_DOUBLE_EQ(double(temp->FieldByName("ValManodoperaCR")->AsFloat()), 260.00);
  EXPECT_DOUBLE_EQ(double(temp->FieldByName("ValMaterialiPC")->AsFloat()), 100.00);
  EXPECT_EQ(temp->FieldByName("IdProgetto")->AsString(), "P1");
  EXPECT_EQ(temp->FieldByName("DsProgetto")->AsString(), "Impianto elettrico capannone");
  EXPECT_EQ(temp->FieldByName("IdCliente")->AsString(), "C0001");
  EXPECT_EQ(temp->FieldByName("RagioneSociale")->AsString(),
            Scalar("SELECT RagioneSociale FROM Clienti WHERE IdConto = 'C0001'").toString());
  EXPECT_EQ(temp->FieldByName("IdGruppoProgetto")->AsString(), "IMP");
  EXPECT_EQ(temp->FieldByName("DsGruppoProgetto")->AsString(), "Impianti");
  // In temporary mode the date is the limit asked for, not the day of the run.
  EXPECT_EQ(temp->FieldByName("DataAgg")->AsDateTime().date(), QDate(2026, 3, 31));
  ASSERT_EQ(tempD->RecordCount(), 3);
  QStringList righe;
  // Contatore and KProgettoD both number the rows 1, 2, 3 in the order of writing. The last field
  // shows where the text comes from: the description of the movement if there is one, otherwise
  // the article's.
  for (tempD->First(); !tempD->Eof(); tempD->Next())
    righe << QString("%1/%2 k%3 c%4=%5 %6")
                 .arg(tempD->FieldByName("FlVoce")->AsInteger())
                 .arg(tempD->FieldByName("FlCostoRicavo")->AsInteger())
                 .arg(tempD->FieldByName("KRigoDoc")->AsInteger())
                 .arg(tempD->FieldByName("Contatore")->AsInteger())
                 .arg(tempD->FieldByName("KProgettoD")->AsInteger())
                 .arg(tempD->FieldByName("DsProdotto")->AsString());
  EXPECT_EQ(righe,
            (QStringList{"0/0 k1 c1=1 Quadro elettrico", "4/1 k2 c2=2 Articolo ORE", "11/0 k3 c3=3 Articolo VAR"}));

  // A date without both datasets is the stored mode: every date counts.
  auto q = Param();
  // tTempValoriD is left out on purpose, so the limit is ignored and movement 5 counts as well:
  // 260 + 999 = 1259.
  q.DataMaxElab = Day(2026, 3, 31);
  q.tTempValori = temp.get();
  ASSERT_TRUE(Valorizza(q));
  EXPECT_DOUBLE_EQ(Valore("ValManodoperaCR"), 1259.00);
}

TEST_P(ProjectValuationFrameTest, AccrualDateOfTheEntryWithFlDataCompetenza) {
  TreMovimenti();
  // The document date moves past the limit while the registration date stays 5 March. The 0
  // expected without the flag therefore shows that the document date is the one compared.
  Exec("UPDATE MovProgetti SET KMovCon = 77, DataDocumento = '2026-04-10 00:00:00' WHERE KMovProgetti = 2");
  Insert("MovContabili", {{"KMovCon", 77}, {"DataFineComp", Ts(2026, 3, 31)}});
  // Without the flag 10 April is after 31 March and the movement drops out. With it the end of
  // accrual of entry 77 is used, 31 March, which equals the limit and counts.
  for (const auto& [competenza, atteso] : std::vector<std::pair<bool, double>>{{false, 0}, {true, 250}}) {
    CreaTemporanee();
    auto p = Param();
    p.DataMaxElab = Day(2026, 3, 31);
    p.FlDataCompetenza = competenza;
    p.tTempValori = temp.get();
    p.tTempValoriD = tempD.get();
    ASSERT_TRUE(Valorizza(p)) << Shown().join("|").toStdString();
    temp->First();
    EXPECT_DOUBLE_EQ(double(temp->FieldByName("ValManodoperaCR")->AsFloat()), atteso) << competenza;
  }
}

TEST_P(ProjectValuationFrameTest, GroupsNotComputedKeepTheirStoredValues) {
  TreMovimenti();
  ASSERT_TRUE(Valorizza(Param()));
  // Every movement now differs from what is stored. The estimate alone is computed again and
  // becomes 1, while 250 and 40 can only be the values of the first run.
  Exec("UPDATE MovProgetti SET Valore = 1 WHERE 1 = 1");
  auto p = Param(false);
  p.FlPreventivi = true;
  ASSERT_TRUE(Valorizza(p));
  EXPECT_DOUBLE_EQ(Valore("ValMaterialiPC"), 1);
  EXPECT_DOUBLE_EQ(Valore("ValManodoperaCR"), 250);
  EXPECT_DOUBLE_EQ(Valore("ValVariePrC"), 40);
}

TEST_P(ProjectValuationFrameTest, AFailedDetailWriteRollsTheRunBack) {
  SetOption("SCOM", "01", "FlGesDetValori", "1");
  TreMovimenti();
  ASSERT_TRUE(Valorizza(Param()));
  const QString prima = Fotografia();
  // Makes the amounts 101, 251 and 41, so a run that was not undone completely would leave figures
  // unlike the snapshot.
  Exec("UPDATE MovProgetti SET Valore = Valore + 1 WHERE 1 = 1");
  if (GetParam() == tavotest::Backend::SQLite) {
    Exec(
        "CREATE TRIGGER ValoriDGuasto BEFORE INSERT ON ValoriProgettiD WHEN NEW.FlVoce = 11 "
        "BEGIN SELECT RAISE(ABORT, 'disco pieno'); END");
  } else {
    Exec(
        "CREATE FUNCTION valoridguasto() RETURNS trigger AS $$ BEGIN IF NEW.FlVoce = 11 THEN RAISE EXCEPTION "
        "'disco pieno'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
    Exec("CREATE TRIGGER ValoriDGuasto BEFORE INSERT ON ValoriProgettiD FOR EACH ROW EXECUTE FUNCTION valoridguasto()");
  }
  presenter->Clear();
  EXPECT_FALSE(Valorizza(Param()));
  ASSERT_EQ(Shown().size(), 1);
  // Called with an empty text the message function gives the fixed opening, after which the error
  // of the server is expected.
  EXPECT_TRUE(Shown()[0].startsWith(proceduremsg::ErroreDettaglioValoriProgetto(""))) << Shown()[0].toStdString();
  EXPECT_TRUE(Shown()[0].contains("disco pieno")) << Shown()[0].toStdString();
  EXPECT_FALSE(company->InTransaction());
  EXPECT_EQ(Fotografia(), prima);
  // Inside a caller's transaction the failure undoes only the valuation.
  company->StartTransaction();
  Exec("UPDATE Progetti SET DsProgetto = 'Nuova descrizione' WHERE IdProgetto = 'P1'");
  EXPECT_FALSE(Valorizza(Param()));
  // The caller's transaction must still be open and usable. On PostgreSQL a failed statement
  // blocks the whole transaction until a rollback to a savepoint, so the commit below would lose
  // the new description if the valuation had not undone its own part.
  ASSERT_TRUE(company->InTransaction());
  company->Commit();
  EXPECT_EQ(Scalar("SELECT DsProgetto FROM Progetti WHERE IdProgetto = 'P1'").toString(), "Nuova descrizione");
  EXPECT_EQ(Fotografia(), prima);
  // The module is usable again at once.
  Exec("DROP TRIGGER ValoriDGuasto" + QString(GetParam() == tavotest::Backend::SQLite ? "" : " ON ValoriProgettiD"));
  ASSERT_TRUE(Valorizza(Param())) << Shown().join("|").toStdString();
  // The increase of the movements was made outside the failed runs and is still there: 100 + 1 =
  // 101.
  EXPECT_DOUBLE_EQ(Valore("ValMaterialiPC"), 101.00);
}

TEST_P(ProjectValuationFrameTest, EmptyOrUnknownProjectsReachTheCaller) {
  const QString prima = Fotografia();
  // These two cases leave through an XException instead of returning false with a message, so a
  // caller has to catch it.
  for (const auto& [codice, messaggio] : std::vector<std::pair<QString, QString>>{
           {"", "E' necessario indicare il codice del progetto"}, {"NOPE", "Progetto <NOPE> inesistente"}}) {
    auto p = Param();
    p.IdProgetto = codice;
    try {
      Valorizza(p);
      ADD_FAILURE() << "no exception for " << codice.toStdString();
    } catch (const XException& e) {
      EXPECT_EQ(e.Message(), messaggio);
    }
  }
  EXPECT_EQ(Fotografia(), prima);
  EXPECT_EQ(StoredDay("SELECT DataAggValori FROM Progetti WHERE IdProgetto = 'P1'"), 0);
}

// A registered replacement takes the place of any step.
class CalcoloConFatturato : public TXCalcolaValoriProgetti {
 public:
  // Adds to the running total rather than writing a column; the frame stores FTFatturato as
  // ValFatturato afterwards.
  void CalcolaFatturato() override { FTFatturato += 7.25L; }
};

TEST_P(ProjectValuationFrameTest, ARegisteredSubclassReplacesAStep) {
  TXFactory::Register(kCalcolaValoriProgettiClassName, FactoryClassOf<CalcoloConFatturato>("CalcoloConFatturato"), true,
                      false);
  // The result is kept aside so that the registration is cleared before the assertion, which would
  // leave the function on failure and pass the replacement on to later tests.
  const bool ok = Valorizza(Param());
  TXFactory::Clear();
  ASSERT_TRUE(ok);
  EXPECT_DOUBLE_EQ(Valore("ValFatturato"), 7.25);
}

TAVO_INSTANTIATE_BACKENDS(ProjectValuationFrameTest);

// The SQL Server form of a project query declares its variables; the other
// servers bind the parameters in their place.
TEST(ProjectValuationSql, DateLimitPrologue) {
  // @DataNulla = 1 switches the date limit off. @TipoOrigine is not one of the fixed variables and
  // is passed as an extra with its type.
  const QString corpo =
      "SELECT 1 FROM R WHERE R.IdProgetto = @IdProgetto AND ( @DataNulla = 1 OR R.D <= @DataA ) "
      "AND @TipoOrigine = 0";
  // The extra variable follows the three fixed ones, both in the declaration and in the
  // assignments. Note the change of name: the variable @DataA takes its value from the parameter
  // :DataMax, while the others keep theirs.
  EXPECT_EQ(TXCalcolaValoriProgetti::TestoConLimiteData(tdbSQLServer, corpo, {{"TipoOrigine", "integer"}}),
            "DECLARE @IdProgetto NVarChar( 15 ), @DataNulla SmallInt, @DataA DateTime, @TipoOrigine integer\r\n"
            "SET @IdProgetto = :IdProgetto\r\nSET @DataNulla = :DataNulla\r\nSET @DataA = :DataMax\r\n"
            "SET @TipoOrigine = :TipoOrigine\r\n" +
                corpo);
  // No prologue here: each variable in the text becomes its parameter, @DataA again as :DataMax.
  EXPECT_EQ(TXCalcolaValoriProgetti::TestoConLimiteData(tdbPostgreSQL, corpo, {{"TipoOrigine", "integer"}}),
            "SELECT 1 FROM R WHERE R.IdProgetto = :IdProgetto AND ( :DataNulla = 1 OR R.D <= :DataMax ) "
            "AND :TipoOrigine = 0");
}

}  // namespace
