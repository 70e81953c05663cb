// Public-contract references and vehicles on the DEMO company: the printable
// CUP/CIG text, the vehicle proposed on a delivery note (carrier's before the
// customer's before the general one) and the checks of a reference quoted on
// a document, with their warnings and notes.
#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_BNam.h"

#include <gtest/gtest.h>

#include <QDate>
#include <memory>

#include "framework/config/ConfigTestSupport.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"
#include "support/CompanyDatabase.h"
#include "BaseTestValues.h"

using namespace tavotest;

using basetest::Dt;

namespace {

// Runs the public-contract rules module on a company database, with configuration rows and user
// messages held by test doubles. SetUp installs both doubles before it creates the module and
// hands it the connection. A test then writes references or vehicles by SQL, sets option texts,
// calls a rule on a document header built by Testa, and compares the result with the header fields
// or the recorded messages. Switches and messages are shared within a test, so the order of the
// Config and Clear calls decides what each check sees.
class PublicContractRefsTest : public CompanyDatabaseTest {
 protected:
  void SetUp() override {
    CompanyDatabaseTest::SetUp();
    // GTEST_SKIP leaves SetUp at once, so on a skipped run the store, the presenter and the rules
    // stay null.
    if (!company) GTEST_SKIP();
    store = std::make_unique<configtest::InstalledStore>(true);
    Config("BBAS", "00", "FlGesNAM=1");
    presenter = std::make_shared<TRecordingMessagePresenter>();
    installed = std::make_unique<ScopedMessagePresenter>(presenter);
    rules.reset(CreaDMIBNam(nullptr));
    ASSERT_NE(rules, nullptr);
    // The rules read their tables through this connection, so it has to be set before a test calls
    // them.
    rules->SetDatabase(company.get());
  }
  // Runs after a skipped SetUp too, where the resets meet null pointers and do nothing. The module
  // goes first because it works on the company connection that the base class handles last, and
  // the message guard goes before the store, the reverse of their creation.
  void TearDown() override {
    rules.reset();
    installed.reset();
    store.reset();
    // The global configuration pointer outlives the fixture, so it is cleared once the store is
    // gone.
    XZT4Config = nullptr;
    CompanyDatabaseTest::TearDown();
  }
  // Several options go into one row's text, separated by CR LF. The Clear that follows the change
  // belongs to the step: the rules have to see the new text in the middle of a test.
  void Config(const char* modulo, const char* num, const char* opzioni) {
    store->rows->Set(modulo, num, opzioni);
    (*store)->Clear();
  }
  // With the defaults a reference has destination 0 and state 0, is open from 1 January 2026 and
  // has no closing date, so a test names just the values that matter to it.
  void Riferimento(const char* id, int tipoRif, const char* cup, const char* cig, const char* contoTp,
                   const char* conto, int dest = 0, int stato = 0, QDateTime apertura = Dt(2026, 1, 1),
                   QVariant chiusura = QVariant()) {
    // A missing closing date is bound as a null of type QDateTime and not as an untyped variant,
    // so the parameter keeps its date type when it stores NULL.
    company->ExecSQL(
        "INSERT INTO NAMRiferimenti (IdRiferimento, FlTipoRif, CodiceCUP, CodiceCIG, IdContoTp, IdConto, "
        "IdDestinazione, FlStato, DataApertura, DataChiusura) VALUES (:i, :t, :cup, :cig, :tp, :c, :d, :s, "
        ":a, :ch)",
        {{"i", id},
         {"t", tipoRif},
         {"cup", cup},
         {"cig", cig},
         {"tp", contoTp},
         {"c", conto},
         {"d", dest},
         {"s", stato},
         {"a", apertura},
         {"ch", chiusura.isValid() ? chiusura : QVariant(QMetaType::fromType<QDateTime>())}});
  }
  // Turns each recorded message into one line, "i: " for an information icon and "!: " for another
  // icon. Comparing the whole list checks the number, order, severity and wording of the messages
  // at once.
  QStringList Shown() const {
    QStringList texts;
    for (const auto& r : presenter->Shown())
      texts << QString(r.icon == TMessageIcon::Information ? "i: " : "!: ") + r.text;
    return texts;
  }

  std::unique_ptr<configtest::InstalledStore> store;
  // Shared with the guard below, so the test can still read and clear the messages while the guard
  // holds the presenter.
  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::unique_ptr<ScopedMessagePresenter> installed;
  // Declared last, so it is also the first member destroyed if TearDown has not reset it.
  std::unique_ptr<TDMIBNam> rules;
};

// A document header with the columns the rules read, one record in insert state.
std::unique_ptr<TXCustomClientDataSet> Testa() {
  auto ds = std::make_unique<TXCustomClientDataSet>();
  for (const char* f : {"IdClienteTp", "IdCliente", "IdFornitoreTp", "IdFornitore", "IdContoTp", "IdConto", "IdCausale",
                        "IdTipoTrasporto", "IdSpedizione1", "IdSpedizione2", "NAMNominativo", "NAMTarga"})
    ds->FieldDefs().Add(f, ftWideString, 60);
  ds->FieldDefs().Add("IdDestinazione", ftInteger, 0);
  ds->FieldDefs().Add("DataDocumento", ftDateTime, 0);
  // The field definitions have to be complete here, since this call builds the record structure
  // from them.
  ds->CreateDataSet();
  ds->Append();
  return ds;
}
// Takes a QVariant so that one helper writes texts, numbers and dates. It relies on the record
// being in insert or edit state, as Testa leaves it.
void Set(TDataSet& ds, const char* field, const QVariant& v) {
  ds.FieldByName(QString::fromLatin1(field))->SetValue(v);
}
QString Get(TDataSet& ds, const char* field) { return ds.FieldByName(QString::fromLatin1(field))->AsString(); }

// The reference type picks the codes to print: type 0 the CUP, type 2 both codes without the label
// of an empty one, and type 5 nothing. CUP-VUOTO shows that type 0 does not fall back to the CIG:
// its CIG is Z1234, yet the text is empty.
TEST_P(PublicContractRefsTest, PrintableTextOfAReference) {
  Riferimento("SOLO-CIG", 2, "", "Z1234", "CL", "C0001");
  Riferimento("ENTRAMBI", 2, "J11B22000010007", "Z1234", "CL", "C0001");
  Riferimento("CUP-VUOTO", 0, "", "Z1234", "CL", "C0001");
  Riferimento("ALTRO", 5, "J11B22000010007", "Z1234", "CL", "C0001");
  struct Case {
    const char* id;
    const char* expected;
  };
  // The two RINALDI references are not inserted by this test; they are expected in the company
  // data. An id without a row gives an empty text, not an error.
  for (const Case& c : {Case{"SOLO-CIG", "CIG: Z1234"}, Case{"ENTRAMBI", "CUP: J11B22000010007 CIG: Z1234"},
                        Case{"CUP-RINALDI", "CUP: J11B22000010007"}, Case{"CIG-RINALDI", "CIG: Z1234ABCDE"},
                        Case{"CUP-VUOTO", ""}, Case{"ALTRO", ""}, Case{"MANCANTE", ""}}) {
    EXPECT_EQ(rules->CreaRiferimentoCommessa(c.id), c.expected) << c.id;
  }
  // With a dataset its current record is used, not the table.
  auto ds = std::make_unique<TXCustomClientDataSet>();
  ds->FieldDefs().Add("FlTipoRif", ftInteger, 0);
  ds->FieldDefs().Add("CodiceCUP", ftWideString, 15);
  ds->FieldDefs().Add("CodiceCIG", ftWideString, 10);
  ds->CreateDataSet();
  // The id passed below is CIG-RINALDI, whose stored text is "CIG: Z1234ABCDE". The expected CUP
  // H22C19000000001 can therefore come from this record alone.
  ds->AppendRecord({0, "H22C19000000001", ""});
  EXPECT_EQ(rules->CreaRiferimentoCommessa("CIG-RINALDI", ds.get()), "CUP: H22C19000000001");

  // ENTRAMBI printed both codes above, so the empty text now is the effect of the switch.
  Config("BBAS", "00", "FlGesNAM=0");
  EXPECT_EQ(rules->CreaRiferimentoCommessa("ENTRAMBI"), "");
}

// The two added vehicles must lose: S01's new one is preferred but has FlUtilizzo 1, and C0001's
// new one is in use but not preferred. The proposals therefore stay Paolo Verdi for the carrier
// and Luca Rinaldi for the customer.
TEST_P(PublicContractRefsTest, VehicleProposedOnADeliveryNote) {
  // A preferred vehicle of S01 out of use, and a second, not preferred, of C0001.
  company->ExecSQL(
      "INSERT INTO NAMAutomezzi (IdAutomezzo, Nominativo, Targa, FlTipo, IdContoTp, IdConto, "
      "IdSpedizioniere, FlPreferenziale, FlUtilizzo) VALUES (4, 'Fuori servizio', 'XX000XX', 2, '', '', "
      "'S01', 1, 1)");
  company->ExecSQL(
      "INSERT INTO NAMAutomezzi (IdAutomezzo, Nominativo, Targa, FlTipo, IdContoTp, IdConto, "
      "IdSpedizioniere, FlPreferenziale, FlUtilizzo) VALUES (5, 'Secondo autista', 'YY000YY', 1, 'CL', "
      "'C0001', '', 0, 0)");
  struct Case {
    const char* name;
    const char* conto;
    const char* trasporto;
    const char* sped1;
    const char* sped2;
    const char* nominativo;
    const char* targa;
  };
  // Transport "1" passes over the carrier even when S01 is filled in, while "3" and an empty
  // transport let it count. Carrier POS and customer C0002 have no vehicle, so that case falls
  // through both steps to the general one. The account with quotes must be compared as one plain
  // value; it matches no customer and ends at the general vehicle too.
  const Case cases[] = {
      {"carrier's vehicle first", "C0001", "3", "S01", "", "Paolo Verdi", "GA789EF"},
      {"second carrier field", "C0001", "", "", "S01", "Paolo Verdi", "GA789EF"},
      {"no carrier: the customer's", "C0001", "3", "", "", "Luca Rinaldi", "EZ456CD"},
      {"sent by the sender: the carrier is not asked", "C0001", "1", "S01", "", "Luca Rinaldi", "EZ456CD"},
      {"a customer without vehicles: the general one", "C0002", "3", "", "", "Mario Bianchi", "FD123AB"},
      {"a carrier without vehicles", "C0002", "3", "POS", "", "Mario Bianchi", "FD123AB"},
      {"a quoted account is bound", "C0001' OR 'a' = 'a", "1", "", "", "Mario Bianchi", "FD123AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new header for each case keeps one case's proposal from passing as the next one's result.
    auto t = Testa();
    Set(*t, "IdClienteTp", "CL");
    Set(*t, "IdCliente", c.conto);
    Set(*t, "IdTipoTrasporto", c.trasporto);
    Set(*t, "IdSpedizione1", c.sped1);
    Set(*t, "IdSpedizione2", c.sped2);
    // An old name is already present, so the case also proves that the proposal overwrites it
    // while the header is being edited.
    Set(*t, "NAMNominativo", "vecchio");
    rules->ProponiDatiAutomezzoDoc(t.get());
    EXPECT_EQ(Get(*t, "NAMNominativo"), c.nominativo);
    EXPECT_EQ(Get(*t, "NAMTarga"), c.targa);
  }

  // Not being edited, or the sales switch off: the header is left alone.
  auto t = Testa();
  Set(*t, "IdClienteTp", "CL");
  Set(*t, "IdCliente", "C0001");
  Set(*t, "NAMNominativo", "scritto a mano");
  // Post ends the insert state. The customer has a vehicle, so the untouched name below is due to
  // the state of the record.
  t->Post();
  rules->ProponiDatiAutomezzoDoc(t.get());
  EXPECT_EQ(Get(*t, "NAMNominativo"), "scritto a mano");
  // Back in edit state, the header could be written again, which leaves the switches as the reason
  // for the next two results.
  t->Edit();
  Config("BNAM", "01", "FlGesNAMSVEN=0");
  rules->ProponiDatiAutomezzoDoc(t.get());
  EXPECT_EQ(Get(*t, "NAMNominativo"), "scritto a mano");
  // The sales switch goes back on while the general one goes off: either of them is enough to stop
  // the proposal.
  Config("BBAS", "00", "FlGesNAM=0");
  Config("BNAM", "01", "FlGesNAMSVEN=1");
  rules->ProponiDatiAutomezzoDoc(t.get());
  EXPECT_EQ(Get(*t, "NAMNominativo"), "scritto a mano");

  // The sales heads carry the two columns.
  for (const char* table : {"BolleCliTeste", "FattureCliTeste"})
    EXPECT_NO_THROW(company->ExecSQL(QString("SELECT NAMNominativo, NAMTarga FROM %1 WHERE 1 = 0").arg(table)))
        << table;
}

// A false result comes with a "!: " message and blocks the reference: it does not exist, or
// belongs to another account or destination. Suspended, closed and not yet open references return
// true with an "i: " note.
TEST_P(PublicContractRefsTest, ReferenceQuotedOnADocument) {
  // The cases mix customer and supplier documents, so the sales and the purchase switch both have
  // to be on.
  Config("BNAM", "01", "FlGesNAMSVEN=1\r\nFlGesNAMSACQ=1");
  Riferimento("R2", 1, "", "Z0002", "CL", "C0002");
  // Account type NN with an empty account ties the reference to nobody: the case with customer
  // C0009 and destination 7 passes without a message.
  Riferimento("RNN", 0, "J11B22000010099", "", "NN", "");
  Riferimento("RFO", 1, "", "Z0003", "FO", "F0002");
  Riferimento("RDEST1", 1, "", "Z0004", "CL", "C0001", 1);
  Riferimento("RSOSP", 1, "", "Z0005", "CL", "C0001", 0, 2);
  // Closed on 10 March 2026. A document of that day passes silently, and one of 11 March gets the
  // note, so the closing day itself still counts as open.
  Riferimento("RCHIUSO", 1, "", "Z0006", "CL", "C0001", 0, 1, Dt(2026, 1, 1), Dt(2026, 3, 10));
  Riferimento("RFUTURO", 1, "", "Z0007", "CL", "C0001", 0, 0, Dt(2026, 4, 1));
  // The two invoice causals differ in FlRichiediDestDiversa. With destination 2, CUP-RINALDI
  // passes under ZD0 and is refused under ZD1, while a delivery note compares the destination
  // without a causal.
  company->ExecSQL("INSERT INTO CausaliFattCli (IdCausale, DsCausale, FlRichiediDestDiversa) VALUES ('ZD0', 'x', 0)");
  company->ExecSQL("INSERT INTO CausaliFattCli (IdCausale, DsCausale, FlRichiediDestDiversa) VALUES ('ZD1', 'y', 1)");

  struct Case {
    const char* name;
    int tipo;
    const char* id;
    const char* conto;  // the customer, the supplier (types 10-13) or IdConto (799/899)
    int dest;
    const char* causale;
    QDateTime data;
    bool expected;
    QStringList shown;
  };
  const QDateTime d = Dt(2026, 3, 10);
  // Ownership is compared when the reference and the document are on the same side: RFO of F0002
  // is refused for supplier F0001, but the customer reference CUP-RINALDI passes on a supplier
  // invoice, destination 3 included. Type 3 accepts even the missing NOPE, so for that type the
  // reference is not looked up.
  const Case cases[] = {
      {"empty reference", 1, "", "C0001", 0, "ZD0", d, true, {}},
      {"missing", 1, "NOPE", "C0001", 0, "ZD0", d, false, {"!: Riferimento commessa pubblica <NOPE> non esistente"}},
      {"another customer's",
       1,
       "R2",
       "C0001",
       0,
       "ZD0",
       d,
       false,
       {"!: Riferimento commessa pubblica <R2> non valido per cliente"}},
      {"the customer's own", 1, "CUP-RINALDI", "C0001", 0, "ZD0", d, true, {}},
      {"of no account", 0, "RNN", "C0009", 7, "", d, true, {}},
      {"a customer's on a supplier invoice", 11, "CUP-RINALDI", "F0001", 3, "", d, true, {}},
      {"another supplier's",
       11,
       "RFO",
       "F0001",
       0,
       "",
       d,
       false,
       {"!: Riferimento commessa pubblica <RFO> non valido per fornitore"}},
      {"delivery note elsewhere",
       0,
       "CUP-RINALDI",
       "C0001",
       2,
       "",
       d,
       false,
       {"!: Riferimento commessa pubblica <CUP-RINALDI> non valido per destinazione"}},
      {"invoice not asking for the destination", 1, "CUP-RINALDI", "C0001", 2, "ZD0", d, true, {}},
      {"invoice asking for the destination",
       1,
       "CUP-RINALDI",
       "C0001",
       2,
       "ZD1",
       d,
       false,
       {"!: Riferimento commessa pubblica <CUP-RINALDI> non valido per destinazione"}},
      {"delivery note, other destination of the reference",
       0,
       "RDEST1",
       "C0001",
       2,
       "",
       d,
       false,
       {"!: Riferimento commessa pubblica <RDEST1> non valido per destinazione"}},
      {"delivery note, the reference's destination", 0, "RDEST1", "C0001", 1, "", d, true, {}},
      {"supplier delivery note from elsewhere",
       10,
       "RFO",
       "F0002",
       4,
       "",
       d,
       false,
       {"!: Riferimento commessa pubblica <RFO> non valido per provenienza"}},
      {"account movement: no destination check", 799, "CUP-RINALDI", "C0001", 5, "", d, true, {}},
      {"suspended",
       1,
       "RSOSP",
       "C0001",
       0,
       "ZD0",
       d,
       true,
       {"i: Attenzione riferimento commessa pubblica <RSOSP> sospeso"}},
      {"closed on the document date", 1, "RCHIUSO", "C0001", 0, "ZD0", d, true, {}},
      {"closed the day before",
       1,
       "RCHIUSO",
       "C0001",
       0,
       "ZD0",
       Dt(2026, 3, 11),
       true,
       {"i: Attenzione riferimento commessa pubblica <RCHIUSO> chiuso"}},
      {"not yet open",
       1,
       "RFUTURO",
       "C0001",
       0,
       "ZD0",
       d,
       true,
       {"i: Attenzione riferimento commessa pubblica <RFUTURO> non ancora aperto"}},
      {"a type without references", 3, "NOPE", "C0001", 0, "", d, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The presenter collects messages across calls, so it is emptied to compare this case's
    // messages alone.
    presenter->Clear();
    auto t = Testa();
    const bool fornitore = (c.tipo >= 10 && c.tipo <= 13) || c.tipo == 899;
    // Account movements name their account in IdContoTp and IdConto; the other documents use the
    // customer or the supplier pair. The check has to find the account in the pair that belongs to
    // its type.
    if (c.tipo == 799 || c.tipo == 899) {
      Set(*t, "IdContoTp", "CL");
      Set(*t, "IdConto", c.conto);
    } else {
      Set(*t, fornitore ? "IdFornitoreTp" : "IdClienteTp", fornitore ? "FO" : "CL");
      Set(*t, fornitore ? "IdFornitore" : "IdCliente", c.conto);
    }
    Set(*t, "IdDestinazione", c.dest);
    Set(*t, "IdCausale", c.causale);
    Set(*t, "DataDocumento", c.data);
    // The result alone cannot tell a clean pass from one with a note, since both are true; the
    // message list on the next line separates them.
    EXPECT_EQ(rules->CheckRiferimento(c.tipo, c.id, t.get()), c.expected);
    EXPECT_EQ(Shown(), c.shown);
  }
}

// One header with destination 2 serves the whole test, so differing results come from the options,
// the document type or the reference.
TEST_P(PublicContractRefsTest, SwitchesOfTheReferenceChecks) {
  auto t = Testa();
  Set(*t, "IdClienteTp", "CL");
  Set(*t, "IdCliente", "C0001");
  Set(*t, "IdDestinazione", 2);
  Set(*t, "DataDocumento", Dt(2026, 3, 10));
  // The base destination passes when the option allows it; another one does not.
  Config("BNAM", "01", "FlUtilizzaDestBase=1");
  // The same reference, document type and destination were refused in the previous test, where
  // this option was not set.
  EXPECT_TRUE(rules->CheckRiferimento(tipodoc::kBollaCliente, "CUP-RINALDI", t.get()));
  Riferimento("RDEST1", 1, "", "Z0004", "CL", "C0001", 1);
  EXPECT_FALSE(rules->CheckRiferimento(tipodoc::kBollaCliente, "RDEST1", t.get()));
  // The sales switch off (or the NAM rows off): nothing is checked.
  presenter->Clear();
  // Each document type follows its own switch: with sales off and customer orders on, the missing
  // NOPE passes on a delivery note and is refused on an order.
  Config("BNAM", "01", "FlGesNAMSVEN=0\r\nFlGesNAMSORC=1");
  EXPECT_TRUE(rules->CheckRiferimento(tipodoc::kBollaCliente, "NOPE", t.get()));
  EXPECT_FALSE(rules->CheckRiferimento(tipodoc::kOrdineCliente, "NOPE", t.get()));
  // The order switch is still 1 here, so the general switch overrides it.
  Config("BBAS", "00", "FlGesNAM=0");
  EXPECT_TRUE(rules->CheckRiferimento(tipodoc::kOrdineCliente, "NOPE", t.get()));
  EXPECT_TRUE(rules->CheckRiferimento(799, "NOPE", t.get()));
  // Four checks ran since the last Clear. The single message is the refused order's, so the three
  // checks that were switched off stayed silent.
  EXPECT_EQ(Shown(), QStringList{"!: Riferimento commessa pubblica <NOPE> non esistente"});
}

// GoogleTest runs the TEST_P bodies just for the parameters a suite is instantiated with, so the
// suite needs this line.
TAVO_INSTANTIATE_BACKENDS(PublicContractRefsTest);

}  // namespace
