// VAT competence: purchase VAT deducted in the month or quarter of the
// operation, the operation date and the accounting competence dates.
#include "AccountingFixture.h"
#include "erp/base/SqlRowReader.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XFields.h"

namespace {

using accountingtest::Day;
using sqlrows::FieldDay;
using sqlrows::MidnightOf;

// Covers two groups of rules: those that take plain dates, and those that read and write a dataset
// row, for which RigaIva stands in.
class VatCompetenceTest : public accountingtest::AccountingTest {
 protected:
  // Type 7 is flagged as deferred, which opens the competence by days. Code 10 gets 45 days and
  // code 4 gets 90, while 22 is left as it is for the case without days.
  void BeforeInit() override {
    // A deferred invoice type for the competence by days.
    Exec(
        "INSERT INTO TipiDocumento (FlTipoDocumento, DsTipoDocumento, FlFattura, FlNotaCredito, FlNotaDebito, FlSegno, "
        "FlDifferita, FlSplitPay, FlStorno, FlTrasformaIva, FlContabile) VALUES (7, 'Fattura differita', 1, 0, 0, 1, 1, 0, "
        "0, 0, 1)");
    Exec("UPDATE AliquoteIVA SET PerCompetenza = 45 WHERE IdIva = '10'");
    Exec("UPDATE AliquoteIVA SET PerCompetenza = 90 WHERE IdIva = '4'");
  }
  // One VAT row as the competence rules read it, in edit.
  struct RigaIva {
    // An in-memory dataset, so the rules can be tried on a row without storing it in the database.
    TXCustomClientDataSet ds;
    RigaIva() {
      for (const char* f : {"TipoRegistro", "FlLibero01", "AnnoCompetenza", "MeseCompetenza", "FlTipoDocumento"})
        ds.FieldDefs().Add(f, ftInteger);
      for (const char* f : {"DataDocumento", "DataMovimento", "DataCompetenza"}) ds.FieldDefs().Add(f, ftDateTime);
      ds.FieldDefs().Add("IdIva", ftString, 4);
      ds.CreateDataSet();
    }
    // Leaves the record open for writing, as the rules store their result in it. The caller runs
    // the rule, reads the field and then posts.
    void Set(int tipo, int libero, DayNumber documento, DayNumber movimento, int anno, int mese, int tipoDoc,
             const QString& iva, DayNumber competenza = 0) {
      // The first call appends and later ones edit the same record. The fields are all rewritten
      // on each call, so nothing carries over from the case before.
      if (ds.RecordCount() == 0)
        ds.Append();
      else
        ds.Edit();
      // Day 0 becomes a null value, so a missing date is really empty in the row.
      auto day = [](DayNumber d) { return d > 0 ? QVariant(MidnightOf(d)) : QVariant(); };
      ds.FieldByName("TipoRegistro")->SetAsInteger(tipo);
      ds.FieldByName("FlLibero01")->SetAsInteger(libero);
      ds.FieldByName("DataDocumento")->SetAsVariant(day(documento));
      ds.FieldByName("DataMovimento")->SetAsVariant(day(movimento));
      ds.FieldByName("DataCompetenza")->SetAsVariant(day(competenza));
      ds.FieldByName("AnnoCompetenza")->SetAsInteger(anno);
      ds.FieldByName("MeseCompetenza")->SetAsInteger(mese);
      ds.FieldByName("FlTipoDocumento")->SetAsInteger(tipoDoc);
      ds.FieldByName("IdIva")->SetAsString(iva);
    }
    DayNumber Competenza() { return FieldDay(&ds, "DataCompetenza"); }
  };
};

TEST_P(VatCompetenceTest, PurchaseDeductionInThePeriodOfTheOperation) {
  struct Case {
    const char* nome;
    int trimestrale;
    DayNumber documento, registrazione;
    bool mese;
  };
  // Monthly settlement allows registration up to the 15th of the following month: for 28/03, 15/04
  // passes and 16/04 does not. Quarterly settlement allows up to 15/05 for the first quarter. A
  // document of another year, or one registered in its own month, does not qualify.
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
    // FlTipoLiqIva switches the same method between the monthly and the quarterly deadline.
    Config("BCGE", "01", QString("FlCompIvaAcqMesePrec=1\r\nFlTipoLiqIva=%1").arg(c.trimestrale));
    EXPECT_EQ(cge->TestAcquistoMesePrecedente(c.documento, c.registrazione, 0, 0, 0), c.mese);
    // An intra-EU invoice never.
    EXPECT_FALSE(cge->TestAcquistoMesePrecedente(c.documento, c.registrazione, 0, 0, 1));
  }
  Config("BCGE", "01", "FlCompIvaAcqMesePrec=0");
  EXPECT_FALSE(cge->TestAcquistoMesePrecedente(Day(2026, 3, 28), Day(2026, 4, 14), 0, 0, 0));
  Config("BCGE", "01", "FlCompIvaAcqMesePrec=1");
  // This configuration does not ask for quarterly settlement, and the quarter method then answers
  // by the monthly deadline: 15/05 is too late for a document of 28/03, while 14/04 is in time.
  EXPECT_TRUE(cge->TestAcquistoTrimestrePrecedente(Day(2026, 3, 28), Day(2026, 5, 15), 0, 0, 0) == false);
  EXPECT_TRUE(cge->TestAcquistoTrimestrePrecedente(Day(2026, 3, 28), Day(2026, 4, 14), 0, 0, 0));
  // The fourth quarter has no deadline and gives 0. The first ends in March and its deadline is 15
  // May.
  EXPECT_EQ(cge->DataScadenzaTrimestre(2024, 4), 0);
  EXPECT_EQ(cge->DataScadenzaTrimestre(2024, 1), Day(2024, 5, 15));
  // The step from month 12 to month 1 counts as consecutive when the year also moves on by one.
  EXPECT_TRUE(cge->IsMeseSuccessivo(2027, 1, 2026, 12));
  EXPECT_FALSE(cge->IsMeseSuccessivo(2027, 2, 2026, 12));
  // Here the change of year is what qualifies, the opposite of the month rule. The same days in
  // 2016 and 2017 are refused, so the rule does not reach back that far.
  EXPECT_TRUE(cge->TestAcquistoAnnoPrecedente(Day(2025, 12, 20), Day(2026, 1, 10)));
  EXPECT_FALSE(cge->TestAcquistoAnnoPrecedente(Day(2016, 12, 20), Day(2017, 1, 10)));
}

TEST_P(VatCompetenceTest, OperationAndCompetenceDates) {
  Config("BCGE", "01", "FlCompIvaAcqMesePrec=1");
  Config("BBAS", "11", "FlCompetenzaContDaIVAAcq=1\r\nFlCompetenzaContDaIVAVen=1");
  // Not qualifying: the end of the competence month when given (leap years included).
  EXPECT_EQ(cge->GetDataEffettuazioneOperazione(Day(2024, 1, 5), Day(2024, 3, 20), 2024, 2), Day(2024, 2, 29));
  // Without a qualifying registration or a competence month there is no operation date, and the
  // result is 0.
  EXPECT_EQ(cge->GetDataEffettuazioneOperazione(Day(2024, 1, 5), Day(2024, 3, 20), 0, 0), 0);
  EXPECT_EQ(cge->GetDataEffettuazioneOperazione(Day(2026, 3, 28), Day(2026, 4, 14), 0, 0), Day(2026, 3, 28));
  // The period must still be open to settlement.
  Exec("DELETE FROM ProtIVABase WHERE Anno = 2026");
  // March 2026 is now settled, up to and including the 31st.
  Exec("INSERT INTO ProtIVABase (Anno, DataUltLiquid) VALUES (2026, '2026-03-31 00:00:00.000')");
  // The dates qualify, as the call just before the settlement data shows, but 28/03 lies in the
  // settled period, so no operation date is assigned.
  EXPECT_EQ(cge->AssegnaDataEffettuazioneOperazione(Day(2026, 3, 28), Day(2026, 4, 14), 0, 0), 0);
  EXPECT_FALSE(cge->ControllaDataLiquidazione(2026, 2026, 3));
  // Year and month 0 mean there is nothing to compare, which passes. The call with 2031 fails
  // instead, for a year without protocols.
  EXPECT_TRUE(cge->ControllaDataLiquidazione(2026, 0, 0));
  EXPECT_TRUE(cge->ControllaDataLiquidazione(2026, Day(2026, 4, 1)));
  EXPECT_FALSE(cge->ControllaDataLiquidazione(2031, Day(2031, 4, 1)));
  // March is closed, so the purchase falls back to its registration date.
  EXPECT_EQ(cge->AssegnaDataCompetenzaAcquisti(Day(2026, 3, 28), Day(2026, 4, 14), 0, 0, 0), Day(2026, 4, 14));
  Exec("UPDATE ProtIVABase SET DataUltLiquid = '2026-02-28 00:00:00.000' WHERE Anno = 2026");
  // With only February settled, March is open and the result is the first day of the document's
  // month, 01/03, not the document date 28/03.
  EXPECT_EQ(cge->AssegnaDataCompetenzaAcquisti(Day(2026, 3, 28), Day(2026, 4, 14), 0, 0, 0), Day(2026, 3, 1));
  EXPECT_EQ(cge->AssegnaDataCompetenzaAcquisti(Day(2026, 3, 28), Day(2026, 4, 14), 0, 0, 1), Day(2026, 4, 14));
  EXPECT_EQ(cge->AssegnaDataCompetenzaVendite(Day(2026, 3, 28), Day(2026, 4, 14), 0, 0), Day(2026, 3, 1));

  TXCustomClientDataSet testa;
  testa.FieldDefs().Add("DataDocumento", ftDateTime);
  for (const char* f : {"AnnoCompetenza", "MeseCompetenza"}) testa.FieldDefs().Add(f, ftInteger);
  testa.CreateDataSet();
  // AppendRecord posts the record, so Edit must follow before the method can write the competence
  // into it.
  testa.AppendRecord({QDateTime(QDate(2025, 12, 20), QTime(0, 0)), 0, 0});
  testa.Edit();
  // Document and registration in different years, no competence month: nothing changes.
  cge->ImpostaCompetenzaAcquistiPerDocumento(&testa, Day(2026, 1, 10));
  EXPECT_EQ(testa.FieldByName("MeseCompetenza")->AsInteger(), 0);
  // Same record, now with a document that qualifies: 28/03 registered on 14/04 gives competence
  // 2026/3.
  testa.FieldByName("DataDocumento")->SetAsDateTime(QDateTime(QDate(2026, 3, 28), QTime(0, 0)));
  cge->ImpostaCompetenzaAcquistiPerDocumento(&testa, Day(2026, 4, 14));
  EXPECT_EQ(testa.FieldByName("AnnoCompetenza")->AsInteger(), 2026);
  EXPECT_EQ(testa.FieldByName("MeseCompetenza")->AsInteger(), 3);
  testa.Post();
}

TEST_P(VatCompetenceTest, CompetenceDateOfAVatRow) {
  Config("BCGE", "01", "FlCompIvaAcqMesePrec=1\r\nFlStRegistroComp=1");
  const DayNumber gia = Day(2001, 1, 1);  // a value the rule must leave alone
  struct Case {
    const char* nome;
    int tipo, libero;
    DayNumber documento, movimento;
    int anno, mese, tipoDoc;
    const char* iva;
    DayNumber attesa;
  };
  // Competence by days needs a deferred type: 45 days take 31/10 to 31/12, and 90 days take
  // 30/11/2023 to 29/02/2024. Without days the document date is used, not the movement date. A
  // given competence month keeps the document's day, cut to the month's length: 31/01 becomes
  // 29/02/2024. Purchases get the document date when registered in time with a competence month,
  // otherwise no date.
  const std::vector<Case> cases = {
      {"45 giorni dal 31/10", 1, 0, Day(2026, 10, 31), Day(2026, 10, 31), 0, 0, 7, "10", Day(2026, 12, 31)},
      {"90 giorni dal 30/11/2023", 1, 0, Day(2023, 11, 30), Day(2023, 11, 30), 0, 0, 7, "4", Day(2024, 2, 29)},
      {"codice senza giorni", 2, 0, Day(2026, 5, 20), Day(2026, 5, 21), 0, 0, 7, "22", Day(2026, 5, 20)},
      {"codice inesistente", 1, 0, Day(2026, 5, 20), Day(2026, 5, 21), 0, 0, 7, "ZZ", Day(2026, 5, 20)},
      {"documento non differito", 1, 0, Day(2026, 10, 31), Day(2026, 10, 31), 0, 0, 1, "10", gia},
      {"mese di competenza, giorno del documento", 1, 0, Day(2026, 1, 20), Day(2026, 1, 20), 2026, 3, 1, "22",
       Day(2026, 3, 20)},
      {"giorno assente nel mese", 1, 0, Day(2024, 1, 31), Day(2024, 1, 31), 2024, 2, 1, "22", Day(2024, 2, 29)},
      {"intra: data registrazione", 1, 1, Day(2026, 1, 20), Day(2026, 2, 3), 2026, 3, 1, "22", Day(2026, 2, 3)},
      {"altro FlLibero01", 1, 2, Day(2026, 1, 20), Day(2026, 2, 3), 2026, 3, 1, "22", gia},
      {"acquisto del mese precedente", 4, 0, Day(2026, 3, 28), Day(2026, 4, 14), 2026, 3, 11, "22", Day(2026, 3, 28)},
      {"acquisto registrato tardi", 5, 0, Day(2026, 3, 28), Day(2026, 4, 20), 2026, 3, 11, "22", 0},
      {"acquisto senza competenza", 4, 0, Day(2026, 3, 28), Day(2026, 4, 14), 0, 0, 11, "22", 0},
      {"corrispettivi", 3, 0, Day(2026, 3, 28), Day(2026, 4, 14), 2026, 3, 6, "22", gia},
  };
  RigaIva riga;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nome);
    // The field starts with a recognisable date, which separates a rule that does not touch it
    // (still 01/01/2001) from one that empties it (0).
    riga.Set(c.tipo, c.libero, c.documento, c.movimento, c.anno, c.mese, c.tipoDoc, c.iva, gia);
    cge->CalcolaDataCompetenzaIva(&riga.ds);
    EXPECT_EQ(riga.Competenza(), c.attesa);
    riga.ds.Post();
  }
  // Registers not by competence: a deferred sale keeps its date.
  Config("BCGE", "01", "FlStRegistroComp=0");
  // The same row gave 31/12 above, so only FlStRegistroComp makes the difference.
  riga.Set(1, 0, Day(2026, 10, 31), Day(2026, 10, 31), 0, 0, 7, "10", gia);
  cge->CalcolaDataCompetenzaIva(&riga.ds);
  EXPECT_EQ(riga.Competenza(), gia);
  riga.ds.Post();
}

TEST_P(VatCompetenceTest, CompetencePeriodOfAVatRow) {
  struct Case {
    const char* nome;
    DayNumber movimento;
    int tipoDoc;
    const char* iva;
    int anno, mese;
  };
  // The days count as months of thirty, with a part rounded up: 45 days are two months, so
  // December 2026 gives February 2027, although 45 calendar days from 15/12 end in January. 90
  // days are three months, from January to April. Types 7 and 13 ignore the days of code 10.
  const std::vector<Case> cases = {
      {"45 giorni oltre l'anno", Day(2026, 12, 15), 1, "10", 2027, 2},
      {"90 giorni", Day(2026, 1, 31), 11, "4", 2026, 4},
      {"documento differito", Day(2026, 12, 15), 7, "10", 2026, 6},
      {"autofattura", Day(2026, 12, 15), 13, "10", 2026, 6},
      {"codice senza giorni", Day(2026, 12, 15), 1, "22", 2026, 6},
      {"codice inesistente", Day(2026, 12, 15), 1, "ZZ", 2026, 6},
  };
  RigaIva riga;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nome);
    // Year and month start at 0, so a result of 2026/6 must have been written by the method and
    // cannot be left over.
    riga.Set(1, 0, c.movimento, c.movimento, 0, 0, c.tipoDoc, c.iva);
    // 2026 and 6 are the period to use when the days do not apply.
    cge->CalcolaPeriodoCompetenzaIva(&riga.ds, 2026, 6);
    EXPECT_EQ(InteroCampo(&riga.ds, "AnnoCompetenza"), c.anno);
    EXPECT_EQ(InteroCampo(&riga.ds, "MeseCompetenza"), c.mese);
    riga.ds.Post();
  }
}

TAVO_INSTANTIATE_BACKENDS(VatCompetenceTest);

}  // namespace
