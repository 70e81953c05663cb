// Values of production deposits and the hourly cost bands of the operators,
// on the DEMO company with a work order of its own: product PV, cycle CV of
// phase FV (resource 36.00 and operators 18.00 an hour, a setup costing
// 20.00) and phase FF (flat rate); work order 911 of 100 pieces planned at
// 3000 s of work and 600 s of setup. Events of March 2026 (2 March is a
// Monday).
#include "erp/documents/DocumentsFixture.h"

#include "erp/procedures/DMI_SPrb.h"
#include "erp/procedures/FasceOrarie.h"
#include "erp/stock/CostiProduzione.h"
#include "erp/stock/DMI_BMag.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFields.h"

using namespace documentstest;

namespace {

// Values production deposits on data built by the fixture and compares the results with costs
// worked out by hand. A deposit is a single record in memory that names a work order and a stock
// movement; CalcolaValoriVersamento takes the rates from the phase of the order's cycle and, where
// several resources worked on the movement, the times from its events. Other tests split events
// into hourly cost bands and simulate deposits for events that have no quantity yet. Times are in
// seconds from midnight and rates are per hour, so 1800 s at 36.00 make 18.00.
QDateTime Mezzanotte(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime()); }

// Holds the stock rules, the procedure rules and the deposit record shared by the tests. Events
// and cost bands are not part of the common data: each test adds its own.
class DepositValuesTest : public DocumentsTest {
 protected:
  // Builds the chain that a valuation follows: work orders 911 and 912 belong to production order
  // 901, whose technical sheet 901 names cycle CV, where the phase of the work order has its
  // rates. A link missing here would leave the deposit without costs.
  void SetUp() override {
    DocumentsTest::SetUp();
    if (!company) return;
    mag.reset(CreaDMIBMag(nullptr));
    mag->SetDatabase(company.get());
    prb.reset(CreaDMISPrb(nullptr));
    prb->SetDatabase(company.get());
    Insert("Articoli",
           {{"IdProdotto", "PV"}, {"DsProdotto", "Prodotto versato"}, {"IdUm1", "NR"}, {"LottoProduzione", 0}});
    for (const char* f : {"FV", "FF"})
      Insert("CLVFasi", {{"IdFase", f}, {"DsFase", f}, {"FlUtilizzo", 0}, {"FlFaseCapacita", 0}});
    // FV is costed by the hour with 20.00 for a setup, FF at a flat rate of 250.00 without setup
    // cost. Work order 911 is for the first and 912 for the second.
    Fase("FV", 10, 0, 20);
    Fase("FF", 20, 250, 0);
    Insert("PRDSchedaTecnicaT", {{"KSchedaTecT", 901}, {"IdScheda", "PV"}, {"IndiceRev", 0}, {"IdCiclo", "CV"}});
    Insert("PRDArticoliSchedeT", {{"KArtSktT", 901},
                                  {"IdProdotto", "PV"},
                                  {"IdVariante", ""},
                                  {"IdAlternativa", 0},
                                  {"DataInizio", Mezzanotte(2026, 1, 1)},
                                  {"DataFine", Mezzanotte(2099, 12, 31)},
                                  {"FlAltPref", 1},
                                  {"KSchedaTecT", 901},
                                  {"IdCostoProd", ""}});
    Insert("PRDODP", {{"KODP", 901},
                      {"IdProdotto", "PV"},
                      {"IdUm", "NR"},
                      {"Quantita", 100},
                      {"FlStato", 2},
                      {"IdVariante", ""},
                      {"IdUnitaProd", "PR1"},
                      {"IdProgetto", ""},
                      {"QuantitaSal", 0},
                      {"QuantitaRie", 0},
                      {"IdAlternativa", 0},
                      {"KSchedaTecT", 901},
                      {"QtaDispImp", 0},
                      {"NumDocumento", "901"},
                      {"DataDocumento", Mezzanotte(2026, 3, 1)},
                      {"DataRichiesta", Mezzanotte(2026, 3, 20)},
                      {"IdLottoRientro", ""}});
    Odl(911, "FV");
    Odl(912, "FF");
    // FlTipoEvento tells work (0) from setup (1); the tests rely on it to have the times of LV and
    // ST events kept apart.
    Insert(
        "PRDEventiDef",
        {{"IdEvento", "LV"}, {"DsEvento", "Lavoro"}, {"FlTipoEvento", 0}, {"FlRaggEvento", 0}, {"FlAddebitoODL", 1}});
    Insert("PRDEventiDef", {{"IdEvento", "ST"},
                            {"DsEvento", "Attrezzaggio"},
                            {"FlTipoEvento", 1},
                            {"FlRaggEvento", 0},
                            {"FlAddebitoODL", 1}});
    // The hourly cost of the resources is 0, as is that of the operators below, so the 36.00 and
    // 18.00 expected by the tests can come only from the phase.
    for (const char* r : {"R1", "R2"})
      Insert("PRDRisorse", {{"IdRisorsa", r},
                            {"DsRisorsa", QString("Risorsa ") + r},
                            {"IdReparto", "MON"},
                            {"IdUnitaProd", "PR1"},
                            {"CostoOrario", 0},
                            {"FlUtilizzo", 0},
                            {"FlNonAssistita", 0}});
    // Both operators have activity type TN, which has no rates until a test calls FasciaNotturna.
    Insert("PRDOperatori", {{"IdOperatore", 7},
                            {"DsOperatore", "Operatore notturno"},
                            {"IdReparto", "MON"},
                            {"CostoOrario", 0},
                            {"FlUtilizzo", 0},
                            {"IdTipoAttivita", "TN"}});
    Insert("PRDOperatori", {{"IdOperatore", 8},
                            {"DsOperatore", "Secondo operatore"},
                            {"IdReparto", "MON"},
                            {"CostoOrario", 0},
                            {"FlUtilizzo", 0},
                            {"IdTipoAttivita", "TN"}});
    // The record has no table behind it; its columns are declared by hand and must include those
    // the valuation reads.
    deposito = std::make_unique<TXCustomClientDataSet>();
    for (const char* f : {"IdOperatore", "KODL", "KMovimentiBM"}) deposito->FieldDefs().Add(f, ftInteger, 0);
    deposito->FieldDefs().Add("IdRisorsa", ftString, 15);
    deposito->FieldDefs().Add("DataMovimento", ftDateTime, 0);
    for (const char* f : {"TempoLavorazione", "TempoSetup", "QuantitaRie", "QuantitaRnl", "QuantitaSca",
                          "QuantitaScaRec", "QuantitaSal"})
      deposito->FieldDefs().Add(f, ftFloat, 0);
    deposito->CreateDataSet();
  }
  // The rules work on the company's connection, so they are released before the base fixture ends.
  // The resets also hold when SetUp returned early, as the pointers are then empty.
  void TearDown() override {
    deposito.reset();
    prb.reset();
    mag.reset();
    DocumentsTest::TearDown();
  }
  // Adds a phase to cycle CV. The hourly rates are the same for both phases, so a difference in
  // value between them comes from the flat rate or the setup cost.
  void Fase(const char* fase, int seq, double forfait, double setup) {
    Insert("PRDCicliFasi",
           {{"IdCiclo", "CV"},     {"IdFase", fase},     {"NumSequenza", seq},       {"IdUm", "NR"},
            {"Quantita", 1},       {"Costo", 0},         {"CostoForfait", forfait},  {"IdFornitorePref", ""},
            {"IdFasePrec", ""},    {"IdFaseSucc", ""},   {"FlFaseEsterna", 0},       {"LavorazioneHH", 0},
            {"LavorazioneMM", 30}, {"LavorazioneSS", 0}, {"LavorazioneMS", 0},       {"SetupHH", 0},
            {"SetupMM", 10},       {"SetupSS", 0},       {"CostoAggiuntivo", setup}, {"IdRisorsaPref", "R1"},
            {"CapacitaQta", 0},    {"CostoRisorsa", 36}, {"CostoOperatori", 18}});
  }
  // Uses k both as the key of the phase row and as the work order number. The planned times add up
  // to 3600 s, which makes shares easy to follow: 1800 s worked are half of the plan.
  void Odl(int k, const char* fase) {
    Insert("PRDODLFasi", {{"KODLFase", k},
                          {"KODL", k},
                          {"IdProdotto", "PV"},
                          {"IdUm", "NR"},
                          {"Quantita", 100},
                          {"KODP", 901},
                          {"NumSequenza", 10},
                          {"IdFase", fase},
                          {"IdVariante", ""},
                          {"FlStato", 2},
                          {"IdRisorsa", "R1"},
                          {"FlFaseEsterna", 0},
                          {"KODLRagg", 0},
                          {"QuantitaRie", 0},
                          {"QuantitaSal", 0},
                          {"TempoSetup", 600},
                          {"TempoLavorazione", 3000},
                          {"Descrizione", QString("Fase ") + fase},
                          {"IdReparto", "MON"}});
  }
  // A closed event: day and second of start and end; q the quantity.
  void Evento(int k, const char* evento, int odl, const char* risorsa, int operatore, QDate inizio, int da, QDate fine,
              int a, int mov, double q = 0, int kodlsk = 0) {
    // Whole days between the two dates plus the difference of the seconds. From 23:00 to 02:00 of
    // the next day: 86400 + 7200 - 82800 = 10800 s, three hours. The resource and the operator get
    // the same duration as the event.
    const double durata = double(inizio.daysTo(fine)) * 86400 + a - da;
    Insert("PRDEventiJob", {{"KEvento", k},
                            {"IdEvento", evento},
                            {"KODL", odl},
                            {"KODLSK", kodlsk},
                            {"KODLRagg", 0},
                            {"IdRisorsa", risorsa},
                            {"IdOperatore", operatore},
                            {"DataMovimento", QDateTime(inizio, QTime())},
                            {"TempoSec", da},
                            {"DataChiusura", QDateTime(fine, QTime())},
                            {"TempoChiusura", a},
                            {"TempoEvento", durata},
                            {"TempoRisorsa", durata},
                            {"TempoOperatore", durata},
                            {"Quantita", q},
                            {"QuantitaSca", 0},
                            {"QuantitaScaRec", 0},
                            {"FlChiuso", 1},
                            {"FlElaborato", 1},
                            {"FlElaboratoOpe", 1},
                            {"FlNonAssistita", 0},
                            {"FlRaggEvento", 0},
                            {"FlAddebitoODL", 1},
                            {"KMovimentiBM", mov}});
  }
  // The night band 22:00-06:00 of activity type TN at 20.00 an hour.
  void FasciaNotturna(double costoS = 0, double percS = 0) {
    // A start hour greater than the end hour makes the band cross midnight. The surcharges are 0
    // here and are given with the activity type below, so a surcharge seen in a test comes from
    // there.
    Insert("PRDFasceOrarie", {{"IdFasciaOraria", "5"},
                              {"DsFasciaOraria", "Notte"},
                              {"OraInizio", 22},
                              {"OraFine", 6},
                              {"PercMagS", 0},
                              {"PercMagDF", 0}});
    Insert("PRDTipiAttivitaD", {{"IdTipoAttivita", "TN"},
                                {"IdFasciaOraria", 5},
                                {"DataInizio", Mezzanotte(2026, 1, 1)},
                                {"DataFine", Mezzanotte(2099, 12, 31)},
                                {"CostoOrario", 20},
                                {"CostoOrarioS", costoS},
                                {"CostoOrarioDF", 0},
                                {"PercMagS", percS},
                                {"PercMagDF", 0}});
  }
  // Replaces the previous deposit, so there is one record at a time and the returned pointer is
  // the same on each call. The quantity goes to QuantitaRie and the other quantities are 0. The
  // date is fixed at 2 March 2026, whatever the dates of the events.
  TXCustomClientDataSet* Deposito(int odl, const char* risorsa, int operatore, int mov, double lavoro, double setup,
                                  double qta) {
    deposito->EmptyDataSet();
    deposito->Append();
    deposito->FieldByName("KODL")->SetAsInteger(odl);
    deposito->FieldByName("IdRisorsa")->SetAsString(risorsa);
    deposito->FieldByName("IdOperatore")->SetAsInteger(operatore);
    deposito->FieldByName("KMovimentiBM")->SetAsInteger(mov);
    deposito->FieldByName("DataMovimento")->SetAsDateTime(Mezzanotte(2026, 3, 2));
    deposito->FieldByName("TempoLavorazione")->SetAsFloat(lavoro);
    deposito->FieldByName("TempoSetup")->SetAsFloat(setup);
    for (const char* f : {"QuantitaRnl", "QuantitaSca", "QuantitaScaRec", "QuantitaSal"})
      deposito->FieldByName(f)->SetAsFloat(0);
    deposito->FieldByName("QuantitaRie")->SetAsFloat(qta);
    deposito->Post();
    return deposito.get();
  }
  // For deposits that must be valued. A refusal is reported as a failure but does not stop the
  // test, which then goes on with the values as they were left.
  TDatiVersamentiVal Valori(TDataSet* ds) {
    TDatiVersamentiVal v;
    EXPECT_TRUE(prb->CalcolaValoriVersamento(ds, v));
    return v;
  }

  std::unique_ptr<TDMIBMag> mag;
  std::unique_ptr<TDMISPrb> prb;
  std::unique_ptr<TXCustomClientDataSet> deposito;
};

TEST_P(DepositValuesTest, FlatRateByTheConfiguredOption) {
  struct Caso {
    int opzione;
    double forfait, lavoro, setup, qta, atteso;
  };
  // Option 1 takes the worked share of the planned 3600 s, up to the whole: 3000 + 600 gives 90,
  // 5400 + 600 would give 150 but stays at 90, 1800 gives 45. Option 0 takes the share of the
  // pieces, 250 x 40 / 100 = 100, while option 3 multiplies, 250 x 40 = 10000.
  const Caso casi[] = {
      {0, 250, 0, 0, 40, 100},     // 40 of 100 pieces
      {3, 250, 0, 0, 40, 10000},   // by the quantity, never capped
      {1, 90, 3000, 600, 40, 90},  // the planned time
      {1, 90, 5400, 600, 40, 90},  // 150 capped
      {1, 90, 1800, 0, 40, 45},    // half the planned time
      {2, 90, 1800, 0, 40, 90},    // the flat rate as it stands
      {9, 90, 1800, 0, 40, 0},     // an unknown option values nothing
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(testing::Message() << "option " << c.opzione << " work " << c.lavoro);
    SetOption("SPRB", "03", "FlGesCostoForf", QString::number(c.opzione));
    Exec(QString("UPDATE PRDCicliFasi SET CostoForfait = %1 WHERE IdCiclo = 'CV' AND IdFase = 'FF'").arg(c.forfait));
    // Movement 0 means there are no events to look at, so times and quantity come from the deposit
    // record alone.
    const TDatiVersamentiVal v = Valori(Deposito(912, "R1", 7, 0, c.lavoro, c.setup, c.qta));
    EXPECT_NEAR(double(v.CostoForfait), c.atteso, 1e-9);
    // The flat amount counts as the resource's value; nothing goes to the operators, and no hourly
    // cost is reported next to it.
    EXPECT_NEAR(double(v.ValoreRisorsa), c.atteso, 1e-9);
    EXPECT_NEAR(double(v.ValoreOperatori), 0, 1e-9);
    EXPECT_NEAR(double(v.CostoRisorsa), 0, 1e-9);
  }
}

TEST_P(DepositValuesTest, OneResourceWithOperatorsAndSetup) {
  // Half an hour of work, 08:00 to 08:30: the resource is worth 36.00 x 0.5 = 18.00 and the
  // operator 18.00 x 0.5 = 9.00.
  Evento(1, "LV", 911, "R1", 7, QDate(2026, 3, 2), 28800, QDate(2026, 3, 2), 30600, 9001, 10);
  TDatiVersamentiVal v = Valori(Deposito(911, "R1", 7, 9001, 1800, 0, 10));
  EXPECT_EQ(v.IdOperatore, "7");
  EXPECT_NEAR(double(v.CostoRisorsa), 36, 1e-9);
  EXPECT_NEAR(double(v.CostoOperatori), 18, 1e-9);
  EXPECT_NEAR(double(v.ValoreRisorsa), 18, 1e-9);
  EXPECT_NEAR(double(v.ValoreOperatori), 9, 1e-9);
  EXPECT_NEAR(double(v.CostoAggiuntivo), 0, 1e-9);
  EXPECT_NEAR(double(v.TempoLavorazione), 1800, 1e-9);

  // With 600 s of setup: the setup cost of the stock rules (here the whole
  // cost of one setup, 20.00).
  v = Valori(Deposito(911, "R1", 7, 9001, 1800, 600, 10));
  // The calculator is prepared for the same resource, cycle, phase, date and quantity as the
  // deposit, so that the expected cost comes from the stock rules themselves. The fixed 20.00
  // below guards against both sides being wrong in the same way.
  auto calc = TXCostiProduzione::CreateInstance("R1", "CV", "FV", Day(2026, 3, 2), 10);
  calc->SetDatabase(company.get());
  calc->CalcolaDaVersamento();
  const int dec = FormatiApplicazione().GetDecimali(fnPrezzoIT);
  EXPECT_NEAR(double(v.CostoAggiuntivo), double(mag->CalcolaCostoSetup(2, *calc, 0, 10, 600, dec)), 1e-9);
  EXPECT_NEAR(double(v.CostoAggiuntivo), 20, 1e-9);
  EXPECT_NEAR(double(v.TempoSetup), 600, 1e-9);

  // Without its work order the deposit is not valued.
  TDatiVersamentiVal nessuno;
  EXPECT_FALSE(prb->CalcolaValoriVersamento(Deposito(999, "R1", 7, 9001, 1800, 0, 10), nessuno));
}

TEST_P(DepositValuesTest, TwoResourcesSumTheirRuns) {
  // On movement 9002 R1 works for 1800 s after a setup of 600 s and R2 works for 3600 s. Two
  // resources on one movement are what makes the valuation go through the events.
  Evento(1, "LV", 911, "R1", 7, QDate(2026, 3, 2), 28800, QDate(2026, 3, 2), 30600, 9002, 10);
  Evento(2, "ST", 911, "R1", 7, QDate(2026, 3, 2), 28200, QDate(2026, 3, 2), 28800, 9002);
  Evento(3, "LV", 911, "R2", 8, QDate(2026, 3, 2), 28800, QDate(2026, 3, 2), 32400, 9002);
  EXPECT_TRUE(prb->CheckMultiRisorsa(9002));
  EXPECT_FALSE(prb->CheckMultiRisorsa(9001));
  // The times of 1 s in the record are deliberately wrong: the results must be the sums of the
  // events, 1800 + 3600 = 5400 s of work and 600 s of setup.
  const TDatiVersamentiVal v = Valori(Deposito(911, "R1", 7, 9002, 1, 1, 10));
  EXPECT_EQ(v.IdOperatore, "");  // two operators
  EXPECT_NEAR(double(v.TempoLavorazione), 5400, 1e-9);
  EXPECT_NEAR(double(v.TempoSetup), 600, 1e-9);
  // The setup time adds nothing to the hourly value: 600 s at 36.00 would bring it to 60.00. Setup
  // is paid through CostoAggiuntivo.
  EXPECT_NEAR(double(v.ValoreRisorsa), 54, 1e-9);    // 18.00 + 36.00
  EXPECT_NEAR(double(v.ValoreOperatori), 27, 1e-9);  // 9.00 + 18.00
  EXPECT_NEAR(double(v.CostoAggiuntivo), 20, 1e-9);
  // The sum over several resources has no single hourly rate, so the rates are left at 0 and
  // callers have to use the values.
  EXPECT_NEAR(double(v.CostoRisorsa), 0, 1e-9);
  EXPECT_NEAR(double(v.CostoOperatori), 0, 1e-9);
  EXPECT_NEAR(double(v.CostoForfait), 0, 1e-9);
}

TEST(HourlyBands, CostOfTheDay) {
  TFasciaOraria f;
  // The surcharge applies to the ordinary rate, 20 + 50% = 30. Once a Saturday rate is set it is
  // used as it stands: 25, not 37.50.
  f.FCosto = 20;
  f.FPercS = 50;
  f.FData = Day(2026, 3, 7);  // Saturday
  EXPECT_NEAR(double(f.GetCostoDay()), 30, 1e-9);
  f.FCostoS = 25;
  EXPECT_NEAR(double(f.GetCostoDay()), 25, 1e-9);
  // Neither the Saturday rate nor its surcharge carries over to Sunday, which falls back to the
  // ordinary 20 until it has a rate of its own.
  f.FData = Day(2026, 3, 8);  // Sunday: no rate, no surcharge
  EXPECT_NEAR(double(f.GetCostoDay()), 20, 1e-9);
  f.FCostoDF = 40;
  EXPECT_NEAR(double(f.GetCostoDay()), 40, 1e-9);
  f.FData = Day(2026, 3, 9);  // Monday
  EXPECT_NEAR(double(f.GetCostoDay()), 20, 1e-9);
}

TEST_P(DepositValuesTest, BandsAcrossMidnightAndTheHourlyValue) {
  FasciaNotturna();
  // 23:00 on Monday to 02:00 on Tuesday.
  Evento(1, "LV", 911, "R1", 7, QDate(2026, 3, 2), 82800, QDate(2026, 3, 3), 7200, 9003, 10);
  {
    TElencoFasceOrarie fasce("7", 9003, company.get());
    // An assertion, not an expectation, because the loop below reads the first three elements by
    // index.
    ASSERT_GE(fasce.Fasce().size(), 3u);
    QStringList prime;
    for (size_t i = 0; i < 3; ++i) {
      const TFasciaOraria& f = *fasce.Fasce()[i];
      prime << QString("%1 %2-%3 %4%5")
                   .arg(dateFromDayNumber(f.FData).toString("ddd"), QString::number(f.FOraInizio),
                        QString::number(f.FOraFine), QString::number(f.FDurata), f.FIncDay ? " +" : "");
    }
    // One band from 22 to 6 becomes two pieces for a calendar day: 0-21600 for the early morning
    // and 79200-86400 for the evening. The plus marks the piece that belongs to the day after the
    // event's start. Day names are formatted on both sides, so the system's language does not
    // matter.
    EXPECT_EQ(prime, QStringList({QDate(2026, 3, 2).toString("ddd") + " 0-21600 21600",
                                  QDate(2026, 3, 2).toString("ddd") + " 79200-86400 7200",
                                  QDate(2026, 3, 3).toString("ddd") + " 0-21600 21600 +"}));
    // The evening piece shares 82800-86400 with the event, one hour, and the piece of the next
    // morning 0-7200, two hours: 3 x 20.00 = 60.00.
    EXPECT_NEAR(double(fasce.CalcolaCosto()), 60, 1e-9);  // one hour on Monday, two on Tuesday
    TElencoFasceOrarie tutti("", 9003, company.get());
    EXPECT_NEAR(double(tutti.CalcolaCosto()), 60, 1e-9);
    // Operator 8 has no event on this movement, and movement 0 gives no bands at all; both cost 0
    // and neither is an error.
    TElencoFasceOrarie altro("8", 9003, company.get());
    EXPECT_NEAR(double(altro.CalcolaCosto()), 0, 1e-9);
    TElencoFasceOrarie vuoto("7", 0, company.get());
    EXPECT_TRUE(vuoto.Fasce().empty());
    EXPECT_NEAR(double(vuoto.CalcolaCosto()), 0, 1e-9);
  }
  EXPECT_NEAR(double(prb->CalcolaValoreOperatoriOrario("7", 9003)), 60, 1e-9);

  // The option puts the bands' value in place of the operators' one.
  SetOption("SPRB", "01", "FlCostoOpOrario", "1");
  TDatiVersamentiVal v = Valori(Deposito(911, "R1", 7, 9003, 10800, 0, 10));
  EXPECT_NEAR(double(v.ValoreOperatori), 60, 1e-9);
  EXPECT_NEAR(double(v.CostoOperatori), 20, 1e-9);  // 60.00 over three hours
  EXPECT_NEAR(double(v.ValoreRisorsa), 108, 1e-9);

  // An event of more than a day: no hourly value, the calculator's cost stays.
  Evento(2, "LV", 911, "R1", 7, QDate(2026, 3, 4), 0, QDate(2026, 3, 5), 3600, 9004, 10);
  EXPECT_NEAR(double(prb->CalcolaValoreOperatoriOrario("7", 9004)), 0, 1e-9);
  v = Valori(Deposito(911, "R1", 7, 9004, 3600, 0, 10));
  EXPECT_NEAR(double(v.CostoOperatori), 18, 1e-9);
  EXPECT_NEAR(double(v.ValoreOperatori), 18, 1e-9);
}

TEST_P(DepositValuesTest, SaturdayBandWithSurcharge) {
  FasciaNotturna(0, 50);
  // Saturday 7 March 22:00-23:00: 30.00 an hour.
  Evento(1, "LV", 911, "R1", 7, QDate(2026, 3, 7), 79200, QDate(2026, 3, 7), 82800, 9005, 10);
  EXPECT_NEAR(double(prb->CalcolaValoreOperatoriOrario("7", 9005)), 30, 1e-9);
}

TEST_P(DepositValuesTest, SimulatedDepositsOfEventsWithoutQuantity) {
  // No customer has this code, so the simulation has to fall back to INTERNO for both the code and
  // the name.
  SetOption("SPRB", "01", "IdClienteMagazzino", "NONCE");
  // Two events without quantity and without movement, one work and one setup.
  Evento(1, "LV", 911, "R1", 7, QDate(2026, 3, 2), 28800, QDate(2026, 3, 2), 30600, 0, 0, 0);
  Evento(2, "ST", 911, "R2", 7, QDate(2026, 3, 3), 28200, QDate(2026, 3, 3), 28800, 0, 0, 0);
  // Not simulated: with quantity, after the date, or already on a movement.
  Evento(3, "LV", 911, "R1", 7, QDate(2026, 3, 2), 30600, QDate(2026, 3, 2), 32400, 0, 5, 0);
  Evento(4, "LV", 911, "R1", 7, QDate(2026, 3, 20), 28800, QDate(2026, 3, 20), 30600, 0, 0, 0);
  Evento(5, "LV", 911, "R1", 7, QDate(2026, 3, 2), 28800, QDate(2026, 3, 2), 30600, 9009, 0, 0);

  // The caller supplies the dataset with its columns already defined; the simulation fills it and
  // does not create it.
  TXCustomClientDataSet sim;
  for (const char* f :
       {"KODL", "KODLSK", "KODP", "IdOperatore", "FlSetup", "KPRDRichiesta", "NumRichieste", "KOrdiniCliR"})
    sim.FieldDefs().Add(f, ftInteger, 0);
  for (const char* f : {"IdRisorsa", "IdCliente", "DsCliente", "IdCiclo", "IdFase", "DsFase", "IdCausaleORD",
                        "NumeroORD", "IdProdotto"})
    sim.FieldDefs().Add(f, ftString, 60);
  sim.FieldDefs().Add("DataVersamento", ftDateTime, 0);
  for (const char* f : {"TempoRisorsa", "TempoSetup", "TempoLavorazione", "TempoPrev", "ValoreRisorsa",
                        "ValoreOperatori", "CostoAggiuntivo"})
    sim.FieldDefs().Add(f, ftFloat, 0);
  sim.CreateDataSet();
  sim.Append();
  sim.FieldByName("KODL")->SetAsInteger(1);
  sim.Post();  // a stale record: the simulation starts from an empty dataset

  prb->SimulaVersamentoNoQta(Mezzanotte(2026, 3, 10), &sim, "");
  ASSERT_EQ(sim.RecordCount(), 2);
  sim.First();
  EXPECT_EQ(sim.FieldByName("KODL")->AsInteger(), 911);
  EXPECT_EQ(sim.FieldByName("IdRisorsa")->AsString(), "R1");
  EXPECT_EQ(sim.FieldByName("IdCliente")->AsString(), "INTERNO");
  EXPECT_EQ(sim.FieldByName("DsCliente")->AsString(), "INTERNO");
  EXPECT_EQ(sim.FieldByName("IdCiclo")->AsString(), "CV");
  // This is the text stored on the work order; the phase's own description is just "FV".
  EXPECT_EQ(sim.FieldByName("DsFase")->AsString(), "Fase FV");
  EXPECT_EQ(sim.FieldByName("IdCausaleORD")->AsString(), "ODP");
  EXPECT_EQ(sim.FieldByName("NumeroORD")->AsString(), "901");
  // The production order takes the place of a customer order: its key goes in with the sign
  // reversed, which keeps it apart from the positive keys.
  EXPECT_EQ(sim.FieldByName("KOrdiniCliR")->AsInteger(), -901);
  EXPECT_EQ(sim.FieldByName("IdOperatore")->AsInteger(), 7);
  EXPECT_NEAR(double(sim.FieldByName("TempoLavorazione")->AsFloat()), 1800, 1e-9);
  // The planned time is work plus setup, 3000 + 600, although the event is for work alone.
  EXPECT_NEAR(double(sim.FieldByName("TempoPrev")->AsFloat()), 3600, 1e-9);
  // The date is the event's own, not the limit of 10 March passed to the call.
  EXPECT_EQ(sim.FieldByName("DataVersamento")->AsDateTime().date(), QDate(2026, 3, 2));
  // Valued as the deposit of the same event.
  Evento(6, "LV", 911, "R1", 7, QDate(2026, 3, 2), 28800, QDate(2026, 3, 2), 30600, 9010, 10);
  const TDatiVersamentiVal v = Valori(Deposito(911, "R1", 7, 9010, 1800, 0, 10));
  EXPECT_NEAR(double(sim.FieldByName("ValoreRisorsa")->AsFloat()), double(v.ValoreRisorsa), 1e-9);
  EXPECT_NEAR(double(sim.FieldByName("ValoreOperatori")->AsFloat()), double(v.ValoreOperatori), 1e-9);
  EXPECT_NEAR(double(sim.FieldByName("ValoreRisorsa")->AsFloat()), 18, 1e-9);
  sim.Next();
  EXPECT_EQ(sim.FieldByName("IdRisorsa")->AsString(), "R2");
  // A setup event gives a record with setup time and setup cost but no work time.
  EXPECT_EQ(sim.FieldByName("FlSetup")->AsInteger(), 1);
  EXPECT_NEAR(double(sim.FieldByName("TempoSetup")->AsFloat()), 600, 1e-9);
  EXPECT_NEAR(double(sim.FieldByName("TempoLavorazione")->AsFloat()), 0, 1e-9);
  EXPECT_NEAR(double(sim.FieldByName("CostoAggiuntivo")->AsFloat()), 20, 1e-9);

  // The configured warehouse customer, and the caller's condition.
  SetOption("SPRB", "01", "IdClienteMagazzino", Scalar("SELECT MIN( IdConto ) FROM Clienti").toString());
  const QString ragione = Scalar(
                              "SELECT RagioneSociale FROM Clienti WHERE IdConto = ( SELECT MIN( IdConto ) FROM "
                              "Clienti )")
                              .toString();
  // The condition is added to the simulation's own query, so it has to use that query's alias E
  // for the events. The single record also shows that the two of the first run were cleared.
  prb->SimulaVersamentoNoQta(Mezzanotte(2026, 3, 10), &sim, "E.IdRisorsa = 'R2'");
  ASSERT_EQ(sim.RecordCount(), 1);
  sim.First();
  EXPECT_EQ(sim.FieldByName("IdRisorsa")->AsString(), "R2");
  EXPECT_EQ(sim.FieldByName("DsCliente")->AsString(), ragione);

  // Two operators on the activity: no operator.
  Evento(7, "LV", 911, "R2", 8, QDate(2026, 3, 3), 30600, QDate(2026, 3, 3), 32400, 0, 0, 0);
  prb->SimulaVersamentoNoQta(Mezzanotte(2026, 3, 10), &sim, "E.IdRisorsa = 'R2'");
  // Without at least one record the loop below would pass without checking anything.
  ASSERT_GE(sim.RecordCount(), 1);
  for (sim.First(); !sim.Eof(); sim.Next()) EXPECT_TRUE(sim.FieldByName("IdOperatore")->IsNull());
}

TAVO_INSTANTIATE_BACKENDS(DepositValuesTest);

}  // namespace
