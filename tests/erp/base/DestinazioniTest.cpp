// The delivery-address checks of the base rules: existence, retirement at the
// document's date and the address kind, with the supplier's wording.
#include "BaseRulesFixture.h"
#include "framework/data/XlkTable.h"

using namespace baserules;

namespace {

// Runs the address checks on five inserted addresses that differ in retirement, date, kind and
// account type. Each case goes through TestDestinazione with one shared look-up table, and both
// its answer and the messages captured by the presenter are compared. The second test asks for
// retirement by date alone, which gives a different answer for an address retired without a date.
// The rows are inserted before the look-up table is created, and that table is released before the
// base teardown.
class DestinazioniTest : public BaseRulesTest {
 protected:
  void SetUp() override {
    BaseRulesTest::SetUp();
    // A return or skip in the base SetUp does not end this one, so the missing connection must be
    // tested again before the inserts.
    if (!conn) return;
    const char* righe[] = {
        // tipo, conto, destinazione, obsoleta, data obsoleto, tipo destinazione
        "INSERT INTO Destinazioni (IdContoTp, IdConto, IdDestinazione, RagioneSociale, FlUtilizzo, DataObsoleto, FlTipo) "
        "VALUES ('CL', 'C0001', 1, 'Magazzino', 0, NULL, 0)",
        "INSERT INTO Destinazioni (IdContoTp, IdConto, IdDestinazione, RagioneSociale, FlUtilizzo, DataObsoleto, FlTipo) "
        "VALUES ('CL', 'C0001', 2, 'Sede', 0, NULL, 1)",
        "INSERT INTO Destinazioni (IdContoTp, IdConto, IdDestinazione, RagioneSociale, FlUtilizzo, DataObsoleto, FlTipo) "
        "VALUES ('CL', 'C0001', 3, 'Chiusa', 1, NULL, 0)",
        "INSERT INTO Destinazioni (IdContoTp, IdConto, IdDestinazione, RagioneSociale, FlUtilizzo, DataObsoleto, FlTipo) "
        "VALUES ('CL', 'C0001', 4, 'In chiusura', 1, :d, 0)",
        "INSERT INTO Destinazioni (IdContoTp, IdConto, IdDestinazione, RagioneSociale, FlUtilizzo, DataObsoleto, FlTipo) "
        "VALUES ('FO', 'F0001', 1, 'Sede fornitore', 0, NULL, 1)",
    };
    // Only the row with the :d placeholder gets a value bound, 30 June 2024; the others have no
    // parameter to fill.
    for (const char* sql : righe)
      Exec(sql, QString(sql).contains(":d") ? QVariantMap{{"d", QDateTime(QDate(2024, 6, 30), QTime(0, 0))}}
                                            : QVariantMap{});
    lk = std::make_unique<TXlkTable>();
    lk->SetTableName("Destinazioni");
    lk->SetSQLConnection(conn.get());
  }
  void TearDown() override {
    // The look-up holds the raw connection pointer, so it goes before the base fixture does.
    lk.reset();
    BaseRulesTest::TearDown();
  }
  std::unique_ptr<TXlkTable> lk;
};

TEST_P(DestinazioniTest, ExistenceRetirementAndKind) {
  // One call and its outcome. In ctrl, 0 to 3 ask for the kind of address named in the expected
  // message, and -1 is used where the kind is not the point. A value of 7 is refused without a
  // message. The account type is also given in lower case, "fo", and must still get the supplier's
  // wording.
  const struct {
    const char* tipo;
    const char* conto;
    int destinazione;
    DayNumber data;
    int ctrl;
    bool valida;
    const char* messaggio;
  } cases[] = {
      {"CL", "C0001", 1, Day(2024, 5, 1), 0, true, ""},
      {"CL", "C0001", 9, Day(2024, 5, 1), -1, false, "Codice destinazione <9> non esistente"},
      {"CL", "C0002", 1, Day(2024, 5, 1), -1, false, "Codice destinazione <1> non esistente"},
      // Retired without a date: never valid; with one, valid only before it.
      {"CL", "C0001", 3, Day(2024, 5, 1), -1, false, "La destinazione <3> risulta obsoleta"},
      {"CL", "C0001", 4, Day(2024, 7, 1), -1, false, "La destinazione <4> risulta obsoleta"},
      {"CL", "C0001", 4, Day(2024, 6, 30), -1, false, "La destinazione <4> risulta obsoleta"},
      {"CL", "C0001", 4, Day(2024, 6, 29), 0, true, ""},
      {"CL", "C0001", 2, Day(2024, 5, 1), 0, false, "La destinazione <2> non è di tipo consegna merce "},
      {"CL", "C0001", 1, Day(2024, 5, 1), 1, false, "La destinazione <1> non è di tipo sede legale"},
      {"CL", "C0001", 1, Day(2024, 5, 1), 2, false, "La destinazione <1> non è di tipo sede amministrativa"},
      {"CL", "C0001", 1, Day(2024, 5, 1), 3, false, "La destinazione <1> non è di tipo presentazione effetti"},
      {"CL", "C0001", 1, Day(2024, 5, 1), 7, false, ""},
      {"CL", "C0001", 2, Day(2024, 5, 1), 1, true, ""},
      // A supplier's address is a "provenienza" in both places.
      {"fo", "F0001", 9, Day(2024, 5, 1), -1, false, "Codice provenienza <9> non esistente"},
      {"FO", "F0001", 1, Day(2024, 5, 1), 0, false, "La provenienza <1> non è di tipo provenienza merce "},
  };
  for (const auto& c : cases) {
    // Messages pile up in the presenter, so it is emptied to compare only those of this case.
    presenter->Clear();
    EXPECT_EQ(rules->TestDestinazione(lk.get(), c.tipo, c.conto, c.destinazione, c.data, c.ctrl), c.valida)
        << c.conto << " " << c.destinazione << " " << c.ctrl;
    // An empty text means that no message at all may appear, not one empty message. The conversion
    // from UTF-8 is needed for the accented "è".
    const QStringList attesi =
        QString(c.messaggio).isEmpty() ? QStringList{} : QStringList{QString::fromUtf8(c.messaggio)};
    EXPECT_EQ(Shown(), attesi) << c.messaggio;
  }
  // Date 0 is the working date (today here): the address retired in 2024 is not valid.
  presenter->Clear();
  EXPECT_FALSE(rules->TestDestinazione(lk.get(), "CL", "C0001", 4, 0, -1));
  EXPECT_EQ(Shown(), QStringList{"La destinazione <4> risulta obsoleta"});
}

TEST_P(DestinazioniTest, RetirementDateOfAnAddress) {
  EXPECT_TRUE(rules->IsDestinazioneObsoleta("CL", "C0001", Day(2024, 7, 1), 4));
  // The retirement date itself already counts as retired: 30 June is refused and 29 June is the
  // last good day.
  EXPECT_TRUE(rules->IsDestinazioneObsoleta("CL", "C0001", Day(2024, 6, 30), 4));
  EXPECT_FALSE(rules->IsDestinazioneObsoleta("CL", "C0001", Day(2024, 6, 29), 4));
  // Address 3 is marked as retired but has no date, so this date check answers false even for
  // 2030, while TestDestinazione refuses the same address.
  EXPECT_FALSE(rules->IsDestinazioneObsoleta("CL", "C0001", Day(2030, 1, 1), 3));  // no date
  // An address that does not exist is not reported as retired, so a false answer here does not
  // prove that the address exists.
  EXPECT_FALSE(rules->IsDestinazioneObsoleta("CL", "C0001", Day(2030, 1, 1), 99));
}

}  // namespace

TAVO_INSTANTIATE_BACKENDS(DestinazioniTest);
