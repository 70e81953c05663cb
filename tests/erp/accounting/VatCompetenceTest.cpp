// VAT competence: purchase VAT deducted in the month or quarter of the
// operation, the operation date and the accounting competence dates.
#include "AccountingFixture.h"
#include "framework/data/XClientDataSet.h"

namespace {

using accountingtest::Day;

class VatCompetenceTest : public accountingtest::AccountingTest {};

TEST_P(VatCompetenceTest, PurchaseDeductionInThePeriodOfTheOperation) {
  struct Case {
    const char* nome;
    int trimestrale;
    DayNumber documento, registrazione;
    bool mese;
  };
  const std::vector<Case> cases = {
      {"14/04 per marzo", 0, Day(2026, 3, 28), Day(2026, 4, 14), true},
      {"15/04 per marzo", 0, Day(2026, 3, 28), Day(2026, 4, 15), true},
      {"16/04 no", 0, Day(2026, 3, 28), Day(2026, 4, 16), false},
      {"prima del 24/10/2018", 0, Day(2018, 9, 28), Day(2018, 10, 14), false},
      {"dal 24/10/2018", 0, Day(2018, 10, 2), Day(2018, 11, 14), true},
      {"anno diverso", 0, Day(2025, 12, 20), Day(2026, 1, 10), false},
      {"trimestre, 15/05", 1, Day(2026, 3, 28), Day(2026, 5, 15), true},
      {"trimestre, 16/05", 1, Day(2026, 3, 28), Day(2026, 5, 16), false},
      {"ottobre mai", 1, Day(2026, 10, 28), Day(2027, 1, 10), false},
      {"stesso mese", 0, Day(2026, 4, 2), Day(2026, 4, 10), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nome);
    Config("BCGE", "01", QString("FlCompIvaAcqMesePrec=1\r\nFlTipoLiqIva=%1").arg(c.trimestrale));
    EXPECT_EQ(cge->TestAcquistoMesePrecedente(c.documento, c.registrazione, 0, 0, 0), c.mese);
    // An intra-EU invoice never.
    EXPECT_FALSE(cge->TestAcquistoMesePrecedente(c.documento, c.registrazione, 0, 0, 1));
  }
  Config("BCGE", "01", "FlCompIvaAcqMesePrec=0");
  EXPECT_FALSE(cge->TestAcquistoMesePrecedente(Day(2026, 3, 28), Day(2026, 4, 14), 0, 0, 0));
  Config("BCGE", "01", "FlCompIvaAcqMesePrec=1");
  EXPECT_TRUE(cge->TestAcquistoTrimestrePrecedente(Day(2026, 3, 28), Day(2026, 5, 15), 0, 0, 0) == false);
  EXPECT_TRUE(cge->TestAcquistoTrimestrePrecedente(Day(2026, 3, 28), Day(2026, 4, 14), 0, 0, 0));
  EXPECT_EQ(cge->DataScadenzaTrimestre(2024, 4), 0);
  EXPECT_EQ(cge->DataScadenzaTrimestre(2024, 1), Day(2024, 5, 15));
  EXPECT_TRUE(cge->IsMeseSuccessivo(2027, 1, 2026, 12));
  EXPECT_FALSE(cge->IsMeseSuccessivo(2027, 2, 2026, 12));
  EXPECT_TRUE(cge->TestAcquistoAnnoPrecedente(Day(2025, 12, 20), Day(2026, 1, 10)));
  EXPECT_FALSE(cge->TestAcquistoAnnoPrecedente(Day(2016, 12, 20), Day(2017, 1, 10)));
}

TEST_P(VatCompetenceTest, OperationAndCompetenceDates) {
  Config("BCGE", "01", "FlCompIvaAcqMesePrec=1");
  Config("BBAS", "11", "FlCompetenzaContDaIVAAcq=1\r\nFlCompetenzaContDaIVAVen=1");
  // Not qualifying: the end of the competence month when given (leap years included).
  EXPECT_EQ(cge->GetDataEffettuazioneOperazione(Day(2024, 1, 5), Day(2024, 3, 20), 2024, 2), Day(2024, 2, 29));
  EXPECT_EQ(cge->GetDataEffettuazioneOperazione(Day(2024, 1, 5), Day(2024, 3, 20), 0, 0), 0);
  EXPECT_EQ(cge->GetDataEffettuazioneOperazione(Day(2026, 3, 28), Day(2026, 4, 14), 0, 0), Day(2026, 3, 28));
  // The period must still be open to settlement.
  Exec("DELETE FROM ProtIVABase WHERE Anno = 2026");
  Exec("INSERT INTO ProtIVABase (Anno, DataUltLiquid) VALUES (2026, '2026-03-31 00:00:00.000')");
  EXPECT_EQ(cge->AssegnaDataEffettuazioneOperazione(Day(2026, 3, 28), Day(2026, 4, 14), 0, 0), 0);
  EXPECT_FALSE(cge->ControllaDataLiquidazione(2026, 2026, 3));
  EXPECT_TRUE(cge->ControllaDataLiquidazione(2026, 0, 0));
  EXPECT_TRUE(cge->ControllaDataLiquidazione(2026, Day(2026, 4, 1)));
  EXPECT_FALSE(cge->ControllaDataLiquidazione(2031, Day(2031, 4, 1)));
  EXPECT_EQ(cge->AssegnaDataCompetenzaAcquisti(Day(2026, 3, 28), Day(2026, 4, 14), 0, 0, 0), Day(2026, 4, 14));
  Exec("UPDATE ProtIVABase SET DataUltLiquid = '2026-02-28 00:00:00.000' WHERE Anno = 2026");
  EXPECT_EQ(cge->AssegnaDataCompetenzaAcquisti(Day(2026, 3, 28), Day(2026, 4, 14), 0, 0, 0), Day(2026, 3, 1));
  EXPECT_EQ(cge->AssegnaDataCompetenzaAcquisti(Day(2026, 3, 28), Day(2026, 4, 14), 0, 0, 1), Day(2026, 4, 14));
  EXPECT_EQ(cge->AssegnaDataCompetenzaVendite(Day(2026, 3, 28), Day(2026, 4, 14), 0, 0), Day(2026, 3, 1));

  TXCustomClientDataSet testa;
  testa.FieldDefs().Add("DataDocumento", ftDateTime);
  for (const char* f : {"AnnoCompetenza", "MeseCompetenza"}) testa.FieldDefs().Add(f, ftInteger);
  testa.CreateDataSet();
  testa.AppendRecord({QDateTime(QDate(2025, 12, 20), QTime(0, 0)), 0, 0});
  testa.Edit();
  // Document and registration in different years, no competence month: nothing changes.
  cge->ImpostaCompetenzaAcquistiPerDocumento(&testa, Day(2026, 1, 10));
  EXPECT_EQ(testa.FieldByName("MeseCompetenza")->AsInteger(), 0);
  testa.FieldByName("DataDocumento")->SetAsDateTime(QDateTime(QDate(2026, 3, 28), QTime(0, 0)));
  cge->ImpostaCompetenzaAcquistiPerDocumento(&testa, Day(2026, 4, 14));
  EXPECT_EQ(testa.FieldByName("AnnoCompetenza")->AsInteger(), 2026);
  EXPECT_EQ(testa.FieldByName("MeseCompetenza")->AsInteger(), 3);
  testa.Post();
}

TAVO_INSTANTIATE_BACKENDS(VatCompetenceTest);

}  // namespace
