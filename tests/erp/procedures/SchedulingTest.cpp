// The scheduled activities of the DEMO production case realigned with their
// work orders, the tests on them, the scheduling cancelled, and the Gantt
// settings of a production unit applied to a chart.
#include "erp/base/DMIBaseTestSupport.h"

#include "erp/procedures/DMI_SPrb.h"
#include "erp/procedures/DMI_SPrp.h"
#include "erp/procedures/ProcedureMessages.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFields.h"
#include "framework/gantt/BRVGantt.h"
#include "framework/shell/kIMainFN.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Records the statements the module prepares and the commitment
// realignments it asks for.
class RecordingPrp : public TDMISPrp {
 public:
  using TDMISPrp::TDMISPrp;
  // Texts exactly as handed to Prepara, one entry per call in call order. Tests clear the list to
  // look at the statements of a single call.
  QStringList testi;
  // The production order key of each realignment, in call order and with repeats kept, so a test
  // can tell one realignment from two.
  QList<int> impegni;

 protected:
  // Records first and then delegates, so the statement still runs against the database and is on
  // the list even if the base class throws while preparing it.
  QString Prepara(const QString& sqlServer) override {
    testi << sqlServer;
    return TDMISPrp::Prepara(sqlServer);
  }
  // Also delegates after recording, so the database effects of the realignment are real ones.
  void AggiornaImpegniSK(int KODP) override {
    impegni << KODP;
    TDMISPrp::AggiornaImpegniSK(KODP);
  }
};

// Fixture that attaches the two modules to the company connection of the base fixture and keeps
// the test's changes in one transaction. SetUp opens that transaction and TearDown rolls it back,
// so a test may change the DEMO rows freely. The expected values count on the DEMO rows being
// unchanged at the start of each test.
class SchedulingTest : public basetest::DMIBaseTest {
 protected:
  void SetUp() override {
    DMIBaseTest::SetUp();
    // Without a company there is nothing to attach to. The module pointers then stay null, which
    // TearDown accepts.
    if (!company) return;
    prb.reset(CreaDMISPrb(nullptr));
    prb->SetDatabase(company.get());
    prp = std::make_unique<RecordingPrp>();
    prp->SetDatabase(company.get());
    company->StartTransaction();
  }
  void TearDown() override {
    // The check on InTransaction keeps TearDown from rolling back a transaction that has already
    // been closed.
    if (company && company->InTransaction()) company->Rollback();
    // The modules hold the raw company pointer, so they are released before the base fixture tears
    // down.
    prp.reset();
    prb.reset();
    DMIBaseTest::TearDown();
  }
  // Runs a query and gives its result as one text, with columns joined by "|" and rows by "; ".
  // Two rows of two columns read "841|1; 842|0", and no rows give an empty text. Row order is the
  // query's own, so a query that can return several rows needs an ORDER BY.
  std::string Righe(const QString& sql) {
    QStringList out;
    QSqlQuery q = company->ExecSQL(sql);
    while (q.next()) {
      QStringList c;
      for (int i = 0; i < q.record().count(); ++i) {
        const QVariant v = q.value(i);
        bool numero = false;
        const double d = v.toString().toDouble(&numero);
        // Null is tested first, as it would otherwise come out as an empty text. Numbers are
        // formatted again so that 12 and "12.000" both read "12" whatever type the backend
        // returns; the default format keeps six significant digits. A date-time such as
        // 2026-03-02T08:00:00 becomes "2026-03-02 08:00", and other text goes through the same
        // replacement and cut.
        c << (v.isNull() ? QStringLiteral("null")
              : numero   ? QString::number(d)
                         : v.toString().replace('T', ' ').left(16));
      }
      out << c.join('|');
    }
    return out.join("; ").toStdString();
  }
  // Columns and placeholders come from the same pass over the map, so they stay paired. The values
  // are bound by name, while table and column names go into the statement text as they are.
  void Insert(const QString& table, const QVariantMap& values) {
    QStringList colonne, segnaposti;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
      colonne << it.key();
      segnaposti << ":" + it.key();
    }
    company->ExecSQL(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, colonne.join(", "), segnaposti.join(", ")),
        values);
  }
  // Adds a work order phase that uses kodl for both of its keys. The fixed values matter to the
  // expectations: resource R-BANCO and working time 3 reappear in the activity created for 815.
  void Fase(int kodl, int kodp, int sequenza, int stato, double quantita) {
    Insert("PRDODLFasi", {{"KODLFase", kodl},
                          {"KODL", kodl},
                          {"IdProdotto", "TRP-18V"},
                          {"IdUm", "NR"},
                          {"Quantita", quantita},
                          {"KODP", kodp},
                          {"NumSequenza", sequenza},
                          {"IdFase", "MON"},
                          {"FlStato", stato},
                          {"IdRisorsa", "R-BANCO"},
                          {"FlFaseEsterna", 0},
                          {"KODLRagg", 0},
                          {"QuantitaRie", 0},
                          {"QuantitaSal", 0},
                          {"TempoSetup", 1},
                          {"TempoLavorazione", 3}});
  }
  // Adds an activity in state 1 with both quantities at 1. The row is stored even when kodl
  // belongs to no work order, which one test relies on.
  void Attivita(int kodlsk, int kodl, int kodp, int schedulata, int manuale, int vincolata) {
    Insert("PRDODLFasiSK", {{"KODLSK", kodlsk},
                            {"KODL", kodl},
                            {"KODP", kodp},
                            {"NumSequenza", 10},
                            {"IdFase", "MON"},
                            {"IdRisorsa", "R-BANCO"},
                            {"QuantitaODL", 1},
                            {"Quantita", 1},
                            {"QuantitaRie", 0},
                            {"FlStato", 1},
                            {"TempoSetup", 0},
                            {"TempoLavorazione", 0},
                            {"LivPriorita", 0},
                            {"FlSchedulato", schedulata},
                            {"FlModManuale", manuale},
                            {"FlVincolata", vincolata}});
  }
  // The keys of the IN list of a statement.
  static int Chiavi(const QString& sql) {
    // The pattern expects the exact spacing "IN ( 1, 2 )" and counts only the first such list: "IN
    // ( 811, 812 )" gives 2. A statement without a list gives 0, so a change in how the module
    // writes its lists would show up as wrong block sizes.
    const QRegularExpressionMatch m = QRegularExpression("IN \\( ([0-9, ]+) \\)").match(sql);
    return m.hasMatch() ? int(m.captured(1).split(',').size()) : 0;
  }

  std::unique_ptr<TDMISPrb> prb;
  std::unique_ptr<RecordingPrp> prp;
};

TEST_P(SchedulingTest, RealignmentRunsInBlocksOfFiveHundredKeys) {
  QStringList chiavi;
  // Key 811 is placed 600th and 812 1100th, so the DEMO work orders fall in the second and third
  // block. The other positions get 10001 and up, which keeps the keys distinct.
  for (int i = 1; i <= 1200; ++i) chiavi << QString::number(i == 600 ? 811 : i == 1100 ? 812 : 10000 + i);
  ASSERT_TRUE(prp->RiallineaAttivita(&chiavi)) << Shown().join(" | ").toStdString();
  QList<int> blocchi;
  for (const QString& t : prp->testi) {
    EXPECT_LE(Chiavi(t), 500);
    // This DELETE identifies a block: the sizes of its key lists, in order, are the sizes of the
    // blocks.
    if (t.startsWith("DELETE FROM PRDODLFasiSK WHERE FlSchedulato = 0")) blocchi << Chiavi(t);
  }
  // 1200 keys split into 500, 500 and a remainder of 200.
  EXPECT_EQ(blocchi, QList<int>({500, 500, 200}));
  // The total covers all three blocks. One more statement per block would raise it by 3, so this
  // number has to follow changes to the realignment.
  EXPECT_EQ(prp->testi.size(), 18);

  // Cleared so that the emptiness check below covers only the next two calls: an empty list and a
  // null one both succeed without preparing a statement.
  prp->testi.clear();
  const QStringList vuota;
  EXPECT_TRUE(prp->RiallineaAttivita(&vuota));
  EXPECT_TRUE(prp->RiallineaAttivita(nullptr));
  EXPECT_TRUE(prp->testi.isEmpty());

  // One entry that is not a number refuses the list even though 811 is a good key, and the message
  // names the offending entry.
  const QStringList errata{"811", "x"};
  EXPECT_FALSE(prp->RiallineaAttivita(&errata));
  EXPECT_EQ(Shown(), QStringList({proceduremsg::ElencoChiaviNonValido(QStringLiteral("x"))}));
}

TEST_P(SchedulingTest, ActivitiesFollowTheirWorkOrders) {
  // 811 in progress, 12 pieces; its activity unscheduled but bound.
  company->ExecSQL("UPDATE PRDODLFasi SET FlStato = 3, Quantita = 12, TempoSetup = 2 WHERE KODL = 811");
  // The binding is what saves this row: an unscheduled activity that is neither bound nor changed
  // by hand is deleted and made again. Being bound, 841 keeps its key and is updated in place.
  company->ExecSQL("UPDATE PRDODLFasiSK SET FlSchedulato = 0, FlVincolata = 1 WHERE KODLSK = 841");
  // 812 launched, 14 pieces; its activity changed by hand: keeps its quantities.
  company->ExecSQL("UPDATE PRDODLFasi SET FlStato = 2, Quantita = 14 WHERE KODL = 812");
  // The manual flag also saves the row from deletion, but here only the state follows the work
  // order. QuantitaODL stays at 10 although the work order now has 14 pieces.
  company->ExecSQL("UPDATE PRDODLFasiSK SET FlSchedulato = 0, FlModManuale = 1 WHERE KODLSK = 842");
  Fase(813, 801, 30, 3, 4);  // in progress, no activity: gets none
  Fase(815, 801, 40, 1, 5);  // planned, no activity: gets one
  // State -1 on the production order is what condemns activity 98044, since its work order 814
  // exists and is in the same state 1 as 815, which gets an activity.
  Insert("PRDODP", {{"KODP", 802},
                    {"IdProdotto", "TRP-18V"},
                    {"IdUm", "NR"},
                    {"Quantita", 1},
                    {"FlStato", -1},
                    {"IdUnitaProd", "PR1"},
                    {"QuantitaSal", 0},
                    {"QuantitaRie", 0}});
  Fase(814, 802, 10, 1, 1);
  Attivita(98044, 814, 802, 1, 0, 0);  // of an invalidated production order
  // No phase 899 is inserted, so this activity points at nothing. Like 98044 it is marked as
  // scheduled, which does not keep it from being removed.
  Attivita(98043, 899, 801, 1, 0, 0);  // of a deleted work order
  // 814 and 899 are left out on purpose: the activities of invalid or deleted orders go even when
  // their work orders are not among the keys passed.
  const QStringList chiavi{"811", "812", "813", "815"};
  ASSERT_TRUE(prp->RiallineaAttivita(&chiavi)) << Shown().join(" | ").toStdString();
  // 841 takes quantity 12, state 3 and setup time 2 from its work order; 842 takes only state 2.
  EXPECT_EQ(Righe("SELECT KODLSK, QuantitaODL, FlStato, TempoSetup FROM PRDODLFasiSK WHERE KODL IN ( 811, 812 ) "
                  "ORDER BY KODLSK"),
            "841|12|3|2; 842|10|2|0");
  EXPECT_EQ(Righe("SELECT COUNT(*) FROM PRDODLFasiSK WHERE KODL = 813"), "0");
  // Both quantities are the 5 pieces of the work order, sequence 40 and time 3 come from its
  // phase, and the three flags start at 0. The priority is 5 as long as the test has added no
  // request for production order 801.
  EXPECT_EQ(Righe("SELECT KODP, NumSequenza, QuantitaODL, Quantita, FlStato, TempoLavorazione, IdRisorsa, LivPriorita, "
                  "FlSchedulato, FlModManuale, FlVincolata FROM PRDODLFasiSK WHERE KODL = 815"),
            "801|40|5|5|1|3|R-BANCO|5|0|0|0");
  EXPECT_EQ(Righe("SELECT COUNT(*) FROM PRDODLFasiSK WHERE KODLSK IN ( 98043, 98044 )"), "0");

  // A request's priority when the production order has one.
  company->ExecSQL("DELETE FROM PRDODLFasiSK WHERE KODL = 815");
  // The request is tied to the production order through KODP. Activity 815 was deleted just
  // before, so the realignment has to create it again and read the priority then.
  Insert("PRDRichieste", {{"KPRDRichiesta", 1},
                          {"IdProdotto", "TRP-18V"},
                          {"IdUm", "NR"},
                          {"Quantita", 1},
                          {"KODP", 801},
                          {"LivPriorita", 2}});
  const QStringList una{"815"};
  ASSERT_TRUE(prp->RiallineaAttivita(&una));
  EXPECT_EQ(Righe("SELECT LivPriorita FROM PRDODLFasiSK WHERE KODL = 815"), "2");
  // Unscheduled, untouched, unbound activities are made afresh.
  company->ExecSQL("UPDATE PRDODLFasiSK SET QuantitaODL = 99 WHERE KODL = 815");
  // The row has all three flags at 0, so it is deleted and inserted again. That is how the planted
  // 99 turns back into the work order's 5.
  ASSERT_TRUE(prp->RiallineaAttivita(&una));
  EXPECT_EQ(Righe("SELECT QuantitaODL FROM PRDODLFasiSK WHERE KODL = 815"), "5");
}

// The two checks take a production order key and a work order key, where 0 means no restriction by
// that key. Both DEMO activities, 841 of work order 811 and 842 of 812, start out scheduled and
// not changed by hand.
TEST_P(SchedulingTest, ScheduledAndChangedActivities) {
  // With both keys at 0 there is nothing to look for, so the answer is false without a statement
  // being prepared.
  EXPECT_FALSE(prp->CheckAttivitaModificata(0, 0));
  EXPECT_FALSE(prp->CheckAttivitaSchedulata(0, 0));
  EXPECT_TRUE(prp->testi.isEmpty());  // nothing read
  EXPECT_TRUE(prp->CheckAttivitaSchedulata(801, 0));
  EXPECT_TRUE(prp->CheckAttivitaSchedulata(0, 812));
  EXPECT_FALSE(prp->CheckAttivitaModificata(801, 0));
  // Only 841 changes. The modified check then answers true for 811 and for its production order
  // 801, but still false for 812.
  company->ExecSQL("UPDATE PRDODLFasiSK SET FlSchedulato = 0, FlModManuale = 1 WHERE KODLSK = 841");
  EXPECT_TRUE(prp->CheckAttivitaModificata(0, 811));
  EXPECT_TRUE(prp->CheckAttivitaModificata(801, 0));
  EXPECT_FALSE(prp->CheckAttivitaModificata(0, 812));
  EXPECT_FALSE(prp->CheckAttivitaSchedulata(0, 811));
  // FlModManuale is still 1 here, so the scheduled flag alone turns the answer to false.
  company->ExecSQL("UPDATE PRDODLFasiSK SET FlSchedulato = 1 WHERE KODLSK = 841");
  EXPECT_FALSE(prp->CheckAttivitaModificata(0, 811));  // scheduled: not counted
}

TEST_P(SchedulingTest, CancellingTheSchedulingOfAWorkOrder) {
  // Snapshot of every activity, compared after the first call to show that the refused
  // cancellation touched none of them.
  const std::string prima = Righe("SELECT KODLSK, FlSchedulato, FlVincolata FROM PRDODLFasiSK ORDER BY KODLSK");
  // 811's only activity has events: nothing changes, no realignment.
  prp->AnnullaSchedulazione(nullptr, 811, 10);
  EXPECT_EQ(Righe("SELECT KODLSK, FlSchedulato, FlVincolata FROM PRDODLFasiSK ORDER BY KODLSK"), prima);
  // The dates on the work order stay as well, not just the flags on its activity.
  EXPECT_EQ(Righe("SELECT DataInizioSk FROM PRDODLFasi WHERE KODL = 811"), "2026-03-02 08:00");
  EXPECT_TRUE(prp->impegni.isEmpty());

  // Bound beforehand so that the 0 expected below shows the cancellation clearing the binding
  // together with the scheduling.
  company->ExecSQL("UPDATE PRDODLFasiSK SET FlVincolata = 1 WHERE KODLSK = 842");
  prp->AnnullaSchedulazione(nullptr, 812, 20);
  EXPECT_EQ(Righe("SELECT KODLSK, FlSchedulato, FlVincolata FROM PRDODLFasiSK ORDER BY KODLSK"), "841|1|0; 842|0|0");
  // The work order loses its scheduled start and end and also the date of its component
  // commitment.
  EXPECT_EQ(Righe("SELECT DataInizioSk, DataFineSk, DataImpegnoCompSK FROM PRDODLFasi WHERE KODL = 812"),
            "null|null|null");
  // The production order's start the earliest of its work orders; its end open, as 812's is.
  EXPECT_EQ(Righe("SELECT DataInizioSk, DataFineSk FROM PRDODP WHERE KODP = 801"), "2026-03-02 08:00|null");
  // Exactly one entry: the refused call for 811 added none, and the call for 812 realigned its
  // production order once.
  EXPECT_EQ(prp->impegni, QList<int>({801}));
}

// Here the activities come from a dataset of the caller and both keys are 0. The method takes the
// production order and the starting sequence from the dataset's current record.
TEST_P(SchedulingTest, CancellingTheSchedulingFromTheCallersActivities) {
  TXCustomClientDataSet ds;
  ds.FieldDefs().Add("KODP", ftInteger, 0);
  ds.FieldDefs().Add("_NumSequenza", ftInteger, 0);
  ds.FieldDefs().Add("KODL", ftInteger, 0);
  ds.FieldDefs().Add("KODLSK", ftInteger, 0);
  ds.FieldDefs().Add("FlStato", ftInteger, 0);
  ds.FieldDefs().Add("FlVincolata", ftInteger, 0);
  ds.FieldDefs().Add("FlSchedulato", ftInteger, 0);
  ds.CreateDataSet();
  // The records are added in sequence order 20, 10, 30, so the order expected below can only come
  // from the index the method sets. The test adds no database rows for 816 and 846, yet that
  // record is reset too.
  ds.AppendRecord({801, 20, 812, 842, 1, 1, 1});
  ds.AppendRecord({801, 10, 811, 841, 2, 1, 1});
  ds.AppendRecord({801, 30, 816, 846, 1, 1, 1});
  // Choosing 841 as the current record fixes the starting point: KODP 801 and sequence 10 are the
  // values that appear in the filter.
  ASSERT_TRUE(ds.Locate("KODLSK", 841));
  prp->AnnullaSchedulazione(&ds, 0, 0);
  // The index and the filter are still set on the caller's dataset after the call, so a caller
  // that needs its own order or the full set has to restore them.
  EXPECT_EQ(ds.IndexFieldNames(), "KODP;_NumSequenza;KODL");
  EXPECT_TRUE(ds.Filtered());
  EXPECT_EQ(ds.Filter(), "( KODP = 801 ) AND ( FlStato < 3 ) AND ( _NumSequenza >= 10 )");
  QStringList righe;
  // The walk sees only the filtered records. All three qualify, with states 2, 1 and 1 below 3 and
  // sequences from 10 up.
  for (ds.First(); !ds.Eof(); ds.Next())
    righe << QString("%1|%2|%3")
                 .arg(ds.FieldByName("KODLSK")->AsInteger())
                 .arg(ds.FieldByName("FlSchedulato")->AsInteger())
                 .arg(ds.FieldByName("FlVincolata")->AsInteger());
  // 841 has events and stays; the others in sequence order are reset.
  EXPECT_EQ(righe, QStringList({"841|1|1", "842|0|0", "846|0|0"}));
  // The database follows the same split: 811 keeps its start because its activity has events, and
  // 812 loses it.
  EXPECT_EQ(Righe("SELECT DataInizioSk FROM PRDODLFasi WHERE KODL IN ( 811, 812 ) ORDER BY KODL"),
            "2026-03-02 08:00; null");
  // Two activities were reset, but they share a production order, which is realigned once.
  EXPECT_EQ(prp->impegni, QList<int>({801}));
}

TEST_P(SchedulingTest, GanttSettingsOfAProductionUnit) {
  // No settings row for PR1 has been inserted yet, so the object reports itself as not valid and
  // carries its built-in defaults.
  TXPRPConfiguraGantt vuota("PR1", company.get());
  EXPECT_FALSE(vuota.CFGValida);
  EXPECT_EQ(vuota.DimODP, 150);
  EXPECT_EQ(vuota.DimRisorsa, 120);
  EXPECT_EQ(vuota.DimDesRisorsa, 350);
  EXPECT_EQ(vuota.ClSfondoNonSchedulabile, 14822282);
  EXPECT_EQ(vuota.CaptionGanttR, "[KODL]");
  EXPECT_EQ(vuota.HintGanttO, "Risorsa [IdRisorsa]- Fase  [IdFase] [DsFase]");
  EXPECT_TRUE(vuota.FlMostraBarraCompl);
  TGantt grafico;
  const QColor bordo = grafico.Colors()->BorderGrid();
  const int altezza = grafico.RowHeight();
  // Settings that are not valid must leave the chart alone. The grid colour and row height read
  // before the call serve as the proof.
  prp->AssegnaConfigGantt(&vuota, &grafico);
  EXPECT_EQ(grafico.Colors()->BorderGrid(), bordo);
  EXPECT_EQ(grafico.RowHeight(), altezza);

  // Every colour column gets a value that tests one path: small numbers pick a named colour,
  // larger ones such as 12632256 are colours themselves, and -1 leaves the default. The blank
  // HintGanttR and the empty CaptionGanttO test the fallback to default texts.
  QVariantMap riga{{"IdUnitaProd", "PR1"},
                   {"ClBordoColonna", 1},
                   {"ClPerChiusura", 9},
                   {"ClPerPausa", 8},
                   {"ClSfondoGruppo", 7},
                   {"ClSfondoSx", 12},
                   {"ClSfondoDx", 12632256},
                   {"ClSfondoExtraDx", 18},
                   {"ClTitoloSx", 11},
                   {"ClTitoloDx", 0x123456},
                   {"ClSfondoElem", 15},
                   {"ClBordoEstElem", 0},
                   {"ClBordoSelElem", 13},
                   {"ClBordoUnSelElem", 19},
                   {"DimBordoElem", 2},
                   {"DimColonna", 90},
                   {"AltezzaRiga", 24},
                   {"AltezzaTitolo", 28},
                   {"DimTestoSx", 9},
                   {"ClTestoSx", 4},
                   {"DimTestoElem", 7},
                   {"ClTestoElem", 2},
                   {"DimTestoTitoloSx", 11},
                   {"ClTestoTitoloSx", 5},
                   {"DimTestoTitoloDx", 10},
                   {"ClTestoTitoloDx", 6},
                   {"DimODP", 160},
                   {"DimRisorsa", 130},
                   {"DimDesRisorsa", 300},
                   {"ClSfondoSimula", 8},
                   {"ClSfondoProv", 11},
                   {"ClSfondoPian", 10},
                   {"ClSfondoLanc", 1},
                   {"ClSfondoInCor", 9},
                   {"ClSfondoEvaso", 2},
                   {"ClSfondoEsterna", -1},
                   {"ClSfondoNonSchedulabile", 14},
                   {"ClBarraCompl", 3},
                   {"ClBordoEviden", 17},
                   {"FormatoDate", "dd/mm"},
                   {"FlMostraGGChiusura", 1},
                   {"FlMostraBarraCompl", 0},
                   {"FlMostraStatoODL", 1},
                   {"CaptionGanttR", "[KODL] [IdFase]"},
                   {"HintGanttR", "   "},
                   {"CaptionGanttO", ""},
                   {"HintGanttO", "Fase [IdFase]"}};
  Insert("PRPGanttCfg", riga);
  TXPRPConfiguraGantt c("PR1", company.get());
  ASSERT_TRUE(c.CFGValida);
  EXPECT_EQ(c.ClSfondoSx, 0xFF0000);  // named colour 12, "Blue"
  EXPECT_EQ(c.ClSfondoDx, 12632256);  // a colour of its own
  EXPECT_EQ(c.ClSfondoExtraDx, 0xF0FBFF);
  EXPECT_EQ(c.ClSfondoEsterna, 16711680);  // negative: the default stays
  // The column is ClBordoEviden while the member is ClBordoEvidElem; its value 17 resolves to
  // 0xF0CAA6 and reaches the chart as the border of linked items.
  EXPECT_EQ(c.ClBordoEvidElem, 0xF0CAA6);
  // A text of spaces counts as missing, so the default hint is used, just as the empty caption
  // below falls back to "[KODL]".
  EXPECT_EQ(c.HintGanttR, "ODL N. [KODL] - ODP N.  [KODP] - Fase  [IdFase]");
  EXPECT_EQ(c.CaptionGanttR, "[KODL] [IdFase]");
  EXPECT_EQ(c.CaptionGanttO, "[KODL]");
  EXPECT_EQ(c.HintGanttO, "Fase [IdFase]");
  EXPECT_FALSE(c.FlMostraBarraCompl);
  EXPECT_TRUE(c.FlMostraGGChiusura);
  EXPECT_EQ(c.DimODP, 160);
  EXPECT_EQ(c.FormatoDate, "dd/mm");

  // Every setting the chart takes.
  auto qc = [](int colore) { return QColor::fromRgb(ColoreRGB(colore)); };
  // Switched off first so that finding it on afterwards shows that FlMostraGGChiusura was applied.
  grafico.SetShowClosedDate(false);
  prp->AssegnaConfigGantt(&c, &grafico);
  TGanttColors* col = grafico.Colors();
  EXPECT_EQ(col->BorderGrid(), qc(0x000080));
  // Named colour 12 resolves to 0xFF0000, whose highest byte is blue: red 0, green 0, blue 255.
  EXPECT_EQ(col->LeftBackground(), QColor(0, 0, 255));
  EXPECT_EQ(col->RightBackground(), QColor(192, 192, 192));
  EXPECT_EQ(col->RightExtraBackground(), qc(0xF0FBFF));
  EXPECT_EQ(col->ClosedPeriod(), QColor(255, 0, 0));
  EXPECT_EQ(col->StoppedPeriod(), qc(0xC0C0C0));
  EXPECT_EQ(col->GroupsBackground(), qc(0x808080));
  EXPECT_EQ(col->LeftTitle(), qc(0x00FFFF));
  // 0x123456 splits into red 0x56, green 0x34 and blue 0x12.
  EXPECT_EQ(col->RightTitle(), QColor(0x56, 0x34, 0x12));
  EXPECT_EQ(col->ItemsBackground(), QColor(255, 255, 255));
  // 0 is a valid choice, black, and does not mean that no colour was set.
  EXPECT_EQ(col->ItemsExternBorder(), QColor(0, 0, 0));
  EXPECT_EQ(col->ItemsSelectedBorder(), qc(0xFF00FF));
  EXPECT_EQ(col->ItemsUnselectedBorder(), qc(0xA4A0A0));
  EXPECT_EQ(col->ItemsLinkedBorder(), qc(0xF0CAA6));
  EXPECT_EQ(col->ItemsFinished(), qc(0x008080));
  EXPECT_EQ(grafico.ItemsBorderWidth(), 2);
  EXPECT_EQ(grafico.DateCellWidth(), 90);
  EXPECT_EQ(grafico.DateFormat(), "dd/mm");
  EXPECT_EQ(grafico.RowHeight(), 24);
  EXPECT_EQ(grafico.TitleHeight(), 28);
  EXPECT_TRUE(grafico.ShowClosedDate());
  EXPECT_TRUE(grafico.ShowStatus());
  TGanttFonts* f = grafico.Fonts();
  // Font sizes are passed on as point sizes, and each colour has its own setter beside the font:
  // the left text has size 9 and named colour 4, which is 0x800000.
  EXPECT_EQ(f->Left().pointSize(), 9);
  EXPECT_EQ(f->LeftColor(), qc(0x800000));
  EXPECT_EQ(f->Items().pointSize(), 7);
  EXPECT_EQ(f->ItemsColor(), qc(0x008000));
  EXPECT_EQ(f->LeftTitle().pointSize(), 11);
  EXPECT_EQ(f->LeftTitleColor(), qc(0x800080));
  EXPECT_EQ(f->RightTitle().pointSize(), 10);
  EXPECT_EQ(f->RightTitleColor(), qc(0x808000));
}

// The TEST_P bodies run only through this instantiation, which has to follow them and name the
// same fixture.
TAVO_INSTANTIATE_BACKENDS(SchedulingTest);

}  // namespace
