// Running totals written by two connections to the same row: both amounts
// count, whether the row is new or already there.
#include <QThread>
#include <atomic>
#include <functional>
#include <thread>

#include "AccountingFixture.h"
#include "erp/accounting/DMI_BCan.h"
#include "erp/accounting/DMI_BCes.h"
#include "erp/accounting/DMI_Brda.h"
#include "erp/base/CodiciDocumento.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XClientTable.h"
#include "support/CompanyDatabase.h"

namespace {

// The modules of one connection, as a second session has them.
struct Sessione {
  // Everything is bound to the one connection passed in, so two Sessione objects on different
  // connections share no module, table or buffer and meet only in the database.
  explicit Sessione(TXDatabase* db) : db(db) {
    cge.SetDatabase(db);
    can.SetDatabase(db);
    rda.SetDatabase(db);
    ces.SetDatabase(db);
    // The conditions differ by use. The causal and card tables get one that is true for every row,
    // while the others get one that does not match the rows these cases write, which carry year
    // 2031, card 1 or account CC01.
    for (auto [t, table, vuoto] :
         {std::tuple{&saldiCCR, "ContiCCRSaldi", "IdContoCCR = ''"},
          std::tuple{&progPerc, "ProgrPercepente", "Anno = -1"}, std::tuple{&progInail, "ProgrINAIL", "Anno = -1"},
          std::tuple{&causaliCes, "CausaliCespiti", "1 = 1"}, std::tuple{&schede, "SchedeCespiti", "1 = 1"},
          std::tuple{&totaliCes, "TotaliCespiti", "IdScheda = -1"}}) {
      t->SetXTableName(table);
      t->SetXWhereVuoto(vuoto);
      t->SetDBConnection(db);
    }
    for (const char* f : {"IdConto", "IdTipoCollab", "IdQuadro", "IdTributoMin", "IdCausalePag", "IdTributoInps",
                          "IdAttivitaInps", "IdSede", "IdPosInail", "IdCodiceInail"})
      mov.FieldDefs().Add(f, ftWideString, 10);
    mov.FieldDefs().Add("Anno", ftInteger);
    for (const char* f : {"PercSoggIrpef", "AliquotaIrpef",   "PercSoggInps", "AliquotaInps",  "ImpSoggetto",
                          "NonSoggetto",   "ImponibileSogg",  "ImportoRda",   "CompensoInps",  "ImponibileInps",
                          "ImportoInps",   "ImportoInpsC",    "ImportoInpsA", "PercSoggInail", "AliquotaInail",
                          "CompensoInail", "ImponibileInail", "ImportoInail", "ImportoInailC", "ImportoInailA"})
      mov.FieldDefs().Add(f, ftFloat);
    // The field definitions must be complete before this call, because the in-memory dataset is
    // built from them.
    mov.CreateDataSet();
    for (const char* f : {"IdCausale", "IdContoTp", "IdConto"}) movCes.FieldDefs().Add(f, ftWideString, 10);
    for (const char* f : {"IdScheda", "Esercizio"}) movCes.FieldDefs().Add(f, ftInteger);
    for (const char* f : {"Importo", "ImportoC"}) movCes.FieldDefs().Add(f, ftFloat);
    for (const char* f : {"DataInizioAmm", "DataMovimento"}) movCes.FieldDefs().Add(f, ftDateTime);
    movCes.CreateDataSet();
  }
  // A fixed-asset movement of card 1 in 2031 on causal T01 (Totale01 only).
  bool MovimentoCespite(double importo) {
    // Emptied first so the dataset holds exactly one movement per call. Otherwise a session's
    // second call would still carry the row of its first, and 100 would be passed on as 200.
    movCes.EmptyDataSet();
    movCes.Append();
    movCes.FieldByName("IdCausale")->SetAsString("T01");
    movCes.FieldByName("IdScheda")->SetAsInteger(1);
    movCes.FieldByName("Esercizio")->SetAsInteger(2031);
    movCes.FieldByName("Importo")->SetAsFloat(importo);
    // ImportoC stays at zero, yet Casi expects Totale01C to end equal to Totale01.
    movCes.FieldByName("ImportoC")->SetAsFloat(0);
    movCes.Post();
    return ces.AggiornaTotaliSchede(false, &movCes, &causaliCes, &totaliCes, &schede);
  }
  // A collaborator's withholding movement of `rda` with INAIL of a tenth.
  void Movimento(double rda) {
    // Refills the dataset with a single row, as MovimentoCespite does. Fields not set here, such
    // as the INPS ones, stay null in the posted row.
    mov.EmptyDataSet();
    mov.Append();
    for (auto [f, v] : {std::pair{"IdConto", "F0001"},
                        {"IdTipoCollab", "01"},
                        {"IdQuadro", "SC"},
                        {"IdPosInail", "P1"},
                        {"IdCodiceInail", "C1"}})
      mov.FieldByName(f)->SetAsString(v);
    mov.FieldByName("Anno")->SetAsInteger(2031);
    mov.FieldByName("AliquotaIrpef")->SetAsFloat(20);
    mov.FieldByName("ImportoRda")->SetAsFloat(rda);
    // Keeps the two totals distinguishable: withholdings of 200 and 40 give INAIL amounts of 20
    // and 4, hence the expected 24, or 44 when the first call is repeated.
    mov.FieldByName("ImportoInail")->SetAsFloat(rda / 10);
    mov.Post();
  }
  // Not owned: whoever opened the connection must keep it open for as long as this object lives.
  TXDatabase* db;
  TDMIBCge cge;
  TDMIBCan can;
  TDMIBrda rda;
  TDMIBCes ces;
  TXClientTable saldiCCR, progPerc, progInail, causaliCes, schede, totaliCes;
  TXCustomClientDataSet mov, movCes;
};

// Both sessions write this same invoice, so each total is a multiple of the number of calls: two
// calls give 200 and 44, three give 300 and 66. InitValori runs first so that it cannot overwrite
// the values assigned after it.
TDatiIva Fattura(const QString& iva) {
  TDatiIva d;
  d.InitValori(false);
  d.Anno = 2031;
  d.TipoRegistro = 1;
  d.NumRegistro = 1;
  d.IdContoTp = "CL";
  d.IdConto = "C0001";
  d.FlTipoDocumento = tipodoc::kFatturaCliente;
  d.IdIva = iva;
  d.Imponibile = 100;
  d.Imposta = 22;
  return d;
}

// One total: the operation as the first (0) or the second (1) session
// calls it, and the stored values after one call of each session and after
// two calls of the first and one of the second.
struct Atteso {
  const char* sql;
  // Compared for exact equality, which suits the whole-number amounts used in the cases.
  long double unaChiamata, dueChiamate;
};
struct Caso {
  const char* nome;
  // Returns the module's own success flag. The int picks the amount, so a lost update shows which
  // session's share is missing.
  std::function<bool(Sessione&, int, const QString& iva)> scrivi;
  std::vector<Atteso> attesi;
};

// Built once and kept for the whole run, so the references to a case held by the tests and the
// second thread stay valid.
const std::vector<Caso>& Casi() {
  static const std::vector<Caso> casi = {
      {"ContiSaldi",
       [](Sessione& s, int n, const QString&) {
         // Amounts 10 and 5 give 15 after one call each, and 10 + 10 + 5 = 25 when the first
         // session writes twice. If one write replaced the other, the total would fall short.
         return s.cge.AggiornaSaldiConti(nullptr, "CL", "C0001", "", "", 2031, 0, n == 0 ? 10 : 5, 0, 0, 0, 0);
       },
       {{"SELECT DareCorrente FROM ContiSaldi WHERE IdConto = 'C0001' AND Esercizio = 2031", 15, 25},
        {"SELECT SaldoCorrente FROM ContiSaldi WHERE IdConto = 'C0001' AND Esercizio = 2031", 15, 25}}},
      {"ProgrCliFor",
       [](Sessione& s, int, const QString& iva) {
         return s.cge.AggiornaProgrCliFor(nullptr, nullptr, TDatiIva(), Fattura(iva), 0, true);
       },
       {{"SELECT NumDocumenti FROM ProgrCliFor WHERE IdConto = 'C0001' AND Anno = 2031", 2, 3},
        {"SELECT Imponibile FROM ProgrCliFor WHERE IdConto = 'C0001' AND Anno = 2031", 200, 300},
        {"SELECT Iva FROM ProgrCliFor WHERE IdConto = 'C0001' AND Anno = 2031", 44, 66}}},
      {"ContiCCRSaldi",
       [](Sessione& s, int n, const QString&) {
         return s.can.AggiornaSaldiCommesse(&s.saldiCCR, "SC", "30010002", "", "", "CC01", "", 2031, 0, 3, 0,
                                            n == 0 ? 100 : 50, 0, 0, 0, 0);
       },
       {{"SELECT Dare FROM ContiCCRSaldi WHERE IdContoCCR = 'CC01' AND Esercizio = 2031 AND Mese = 3", 150, 250}}},
      {"ProgrPercepente",
       [](Sessione& s, int n, const QString&) {
         // The movement must be filled before AggiornaProgPerc reads it. The rate is expected to
         // stay at 20 however many calls are made, since it is stored and not summed like the
         // amounts.
         s.Movimento(n == 0 ? 200 : 40);
         return s.rda.AggiornaProgPerc(1, &s.mov, &s.progPerc, &s.progInail);
       },
       {{"SELECT ImpRitenute FROM ProgrPercepente WHERE IdConto = 'F0001' AND Anno = 2031 AND IdTipoCollab = '01'", 240,
         440},
        {"SELECT ImportoInail FROM ProgrINAIL WHERE IdConto = 'F0001' AND Anno = 2031 AND IdPosInail = 'P1'", 24, 44},
        {"SELECT AliquotaIrpef FROM ProgrPercepente WHERE IdConto = 'F0001'", 20, 20}}},
      {"TotaliCespiti",
       [](Sessione& s, int n, const QString&) { return s.MovimentoCespite(n == 0 ? 100 : 50); },
       {{"SELECT Totale01 FROM TotaliCespiti WHERE IdScheda = 1 AND Esercizio = 2031", 150, 250},
        {"SELECT Totale01C FROM TotaliCespiti WHERE IdScheda = 1 AND Esercizio = 2031", 150, 250},
        {"SELECT Totale02 FROM TotaliCespiti WHERE IdScheda = 1 AND Esercizio = 2031", 0, 0}}},
  };
  return casi;
}

class RunningTotalsTest : public accountingtest::AccountingTest {
 protected:
  // The base SetUp has to run first because the statements below need its company database; when
  // there is none, nothing is prepared.
  void SetUp() override {
    AccountingTest::SetUp();
    if (!company) return;
    // Flags every rate, so whichever one the MIN query below picks has the flag set.
    Exec("UPDATE AliquoteIVA SET AllegatoCli = 1");
    // Only FlTotale01 is switched on, which is why the cases expect Totale02 to remain 0.
    Exec(
        "INSERT INTO CausaliCespiti (IdCausale, DsCausale, FlClasse, FlTipoTotali, FlDataInizio, FlDataCessione, "
        "FlTotale01) VALUES ('T01', 'Totale 01', 0, 0, 0, 0, 1)");
    iva = company->ScalarValue("SELECT MIN(IdIva) FROM AliquoteIVA").toString();
  }
  // The second session's call, in a thread of its own with its own
  // connection; `chiamata` is set just before the call.
  std::thread Seconda(const Caso& c, std::atomic<bool>& chiamata, std::atomic<int>& esito) {
    // The case, the flag and the result are captured by reference, so the caller must join the
    // thread before they go out of scope.
    return std::thread([this, &c, &chiamata, &esito] {
      // Opened inside the thread because a Qt SQL connection may be used only by the thread that
      // created it. The inner block destroys the Sessione before the connection is released.
      auto altra = tavotest::OpenCompanyDatabase(*db);
      {
        Sessione s(altra.get());
        chiamata = true;
        esito = c.scrivi(s, 1, iva) ? 1 : 0;
      }
      altra.reset();
    });
  }
  void Controlla(const Caso& c, bool dueChiamate) {
    for (const Atteso& a : c.attesi)
      EXPECT_EQ(Amount(a.sql), dueChiamate ? a.dueChiamate : a.unaChiamata) << c.nome << ": " << a.sql;
  }
  QString iva;
};

// The first session's write stays uncommitted while the second makes its call, so neither finds a
// committed row to add to at the start.
TEST_P(RunningTotalsTest, ANewRowWrittenByTwoConnectionsCountsBoth) {
  for (const Caso& c : Casi()) {
    SCOPED_TRACE(c.nome);
    Sessione prima(company.get());
    company->StartTransaction();
    ASSERT_TRUE(c.scrivi(prima, 0, iva)) << Shown().join("|").toStdString();
    std::atomic<bool> chiamata{false};
    // Starts at -1, so a result never written differs from a failed call, which stores 0.
    std::atomic<int> esito{-1};
    // No fatal assertion may stand between here and the join: it would return from the test and
    // destroy a running std::thread, which terminates the program.
    std::thread t = Seconda(c, chiamata, esito);
    while (!chiamata) QThread::msleep(5);
    // Long enough for the second's statement to reach the first's
    // uncommitted row and wait on it; a second that has not got there yet
    // only makes the case weaker, never a false failure.
    QThread::msleep(300);
    // The commit has to come before the join, since the second session may be waiting on this
    // transaction and the join would then never return.
    company->Commit();
    t.join();
    EXPECT_EQ(esito, 1);
    Controlla(c, false);
  }
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

TEST_P(RunningTotalsTest, AnExistingRowWrittenByTwoConnectionsAtOnceCountsBoth) {
  for (const Caso& c : Casi()) {
    SCOPED_TRACE(c.nome);
    Sessione prima(company.get());
    // Creates the row outside any explicit transaction, so it is already there when the two
    // sessions write together.
    ASSERT_TRUE(c.scrivi(prima, 0, iva)) << Shown().join("|").toStdString();
    std::atomic<bool> chiamata{false};
    std::atomic<int> esito{-1};
    std::thread t = Seconda(c, chiamata, esito);
    while (!chiamata) QThread::yieldCurrentThread();
    // The result is kept and checked only after the join, for the same reason. The order in which
    // the two calls land does not matter, because the sums come out equal either way.
    const bool ok = c.scrivi(prima, 0, iva);
    t.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(esito, 1);
    Controlla(c, true);
  }
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

// TEST_P bodies run only once they are instantiated with parameters, which this line supplies.
TAVO_INSTANTIATE_BACKENDS(RunningTotalsTest);

}  // namespace
