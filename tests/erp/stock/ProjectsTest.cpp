// Project state at a date and the project's customer against the document's.
// The DEMO project P1 belongs to customer C0001.
#include "StockFixture.h"

namespace {

using stocktest::Day;

class StockProjectsTest : public stocktest::StockTest {
 protected:
  // The base SetUp comes first because it opens the company. When it leaves no company there is no
  // database to write to, so nothing is inserted.
  void SetUp() override {
    StockTest::SetUp();
    if (!company) return;
    // P3 is closed without an end date, and its account is of type FO rather than CL. P4 holds
    // state 7, which the test below expects to be unusable without any message.
    Exec(
        "INSERT INTO Progetti (IdProgetto, DsProgetto, FlStato, IdClienteTP, IdCliente) VALUES "
        "('P2', 'Sospeso', 2, 'CL', 'C0002'), ('P3', 'Chiuso senza data', 1, 'FO', 'F0001'), ('P4', 'Strano', 7, '', '')");
    // State 10 on C0003 turns the refusal for another customer's project into a question.
    Exec("UPDATE Clienti SET IdStato = 10 WHERE IdConto = 'C0003'");
  }
};

TEST_P(StockProjectsTest, StateAtADate) {
  Exec("UPDATE Progetti SET FlStato = 1, DataFine = '2026-03-31 00:00:00.000' WHERE IdProgetto = 'P1'");
  // The end date counts as a whole day: on 31 March plus 0.9 the project still passes, and on 1
  // April it fails. With date 0 the dated P1 passes, while the undated P3 is refused.
  const struct {
    const char* progetto;
    DayNumber data;
    bool usabile;
    const char* msg;
  } cases[] = {
      {"P1", Day(2026, 3, 15), true, ""},
      {"P1", Day(2026, 3, 31) + 0.9, true, ""},
      {"P1", Day(2026, 4, 1), false, "Il progetto <P1> risulta chiuso in data <31/03/2026> e non è utilizzabile"},
      {"P1", 0, true, ""},
      {"P2", Day(2026, 3, 15), false, "Il progetto <P2> risulta sospeso e non è utilizzabile"},
      {"P3", 0, false, "Il progetto <P3> risulta chiuso e non è utilizzabile"},
      {"P4", 0, false, ""},
      {"", Day(2026, 3, 15), false, ""},
      {"", 0, false, "Progetto inesistente"},
      {"PX", Day(2026, 3, 15), false, "Progetto inesistente"},
      {"p1", Day(2026, 3, 15), false, "Progetto inesistente"},  // the code as written
  };
  for (const auto& c : cases) {
    // The stale text proves that each call overwrites the message, with an empty one when there is
    // nothing to say.
    QString msg = "stale";
    EXPECT_EQ(mag->GetInfoStatoProgetto(c.progetto, c.data, msg), c.usabile) << c.progetto << " " << double(c.data);
    EXPECT_EQ(msg, QString::fromUtf8(c.msg)) << c.progetto;
  }
  EXPECT_EQ(mag->GetInfoStatoProgetto("P1"), 1);
  EXPECT_EQ(mag->GetInfoStatoProgetto("P2"), 2);
  // 255 stands for a project that is not found, an empty code included.
  EXPECT_EQ(mag->GetInfoStatoProgetto("PX"), 255);
  EXPECT_EQ(mag->GetInfoStatoProgetto(""), 255);
  // Refusals travel through the msg argument, so the presenter must have shown nothing.
  EXPECT_TRUE(Shown().isEmpty());
}

TEST_P(StockProjectsTest, CustomerOfTheProject) {
  EXPECT_EQ(mag->GetClienteProgetto("P1"), "C0001");
  EXPECT_EQ(mag->GetClienteProgetto("P3"), "");  // a supplier is no main customer
  EXPECT_EQ(mag->GetClienteProgetto("PX"), "");
  // Customer codes match whatever their case, as c0001 shows, while the project code p1 above is
  // not found.
  const struct {
    const char* progetto;
    const char* cliente;
    int stato;
    const char* msg;
  } cases[] = {
      {"P1", "C0001", 0, ""},
      {"P1", "c0001", 0, ""},
      {"P1", "C0002", 0, "Il progetto risulta assegnato ad altro cliente e non è utilizzabile."},
      {"P1", "C0003", 10, "Il progetto risulta assegnato ad altro cliente, proseguo ?"},
      {"P2", "C0003", 10, "Il progetto risulta assegnato ad altro cliente, proseguo ?"},
      {"P1", "CXXXX", -5, "Codice cliente <CXXXX> non presente in anagrafica clienti."},
      {"P3", "C0001", -5, "Non è stato indicato il cliente principale per il progetto <P3>"},
  };
  for (const auto& c : cases) {
    // The start value -5 is also the one expected for an unknown customer or a project without a
    // main customer. The other cases must replace it with the customer's state, 0 or 10.
    int stato = -5;
    EXPECT_EQ(mag->GetClienteProgetto(c.progetto, c.cliente, stato), QString::fromUtf8(c.msg))
        << c.progetto << c.cliente;
    EXPECT_EQ(stato, c.stato) << c.progetto << c.cliente;
  }
}

TAVO_INSTANTIATE_BACKENDS(StockProjectsTest);

}  // namespace
