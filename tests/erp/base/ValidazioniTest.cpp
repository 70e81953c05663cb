// The master-data field checks on the DEMO company: customs tariffs, nations
// and their postcodes, the ISO look-up, agents and area managers, tax codes, non-zero values, the clauses a
// user's SQL must keep.
#include "DMIBaseTestSupport.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/BusinessRecords.h"
#include "erp/base/DMI_Base.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"

#include <gtest/gtest.h>

namespace {

// Runs the field checks of TDMIBbas against the DEMO company and compares the exact texts the user
// gets. Values go into a one-record memory dataset, whose field is handed to the check. Some
// checks raise an exception, which Errore turns into text; others return a result and show a
// warning, which is read from the presenter. Questions take the answer queued beforehand. Since
// shown messages pile up, the presenter is cleared before each group whose messages are compared.
class ValidazioniTest : public basetest::DMIBaseTest {
 protected:
  void SetUp() override {
    DMIBaseTest::SetUp();
    // Leaving SetUp does not stop the test body, which is why each test repeats this check and
    // skips itself.
    if (!company) return;
    Init();
    rules.reset(CreaDMIBbas(nullptr));
    rules->SetDatabase(company.get());
    // FlUtilizzo = 1 marks a record as retired, so CH is the nation that makes the check ask a
    // question.
    Exec("UPDATE Nazioni SET FlUtilizzo = 1 WHERE IdNazione = 'CH'");
    // GER shares the ISO code DE, so that the search by ISO code has more than one candidate.
    Exec(
        "INSERT INTO Nazioni (IdNazione, DsNazione, IdIso, FlMembroCEE, FlUtilizzo) VALUES ('GER', 'Germania (vecchio)', 'DE', 1, 0)");
    // The definitions must be complete before CreateDataSet builds the fields from them. Append
    // then opens the single record that the tests write to.
    par.FieldDefs().Add("IdNazione", ftWideString, 3);
    par.FieldDefs().Add("CodiceFiscale", ftWideString, 16);
    par.FieldDefs().Add("Quantita", ftInteger);
    par.FieldDefs().Add("Colli", ftInteger);
    par.FieldDefs().Add("Note", ftWideString, 20);
    par.CreateDataSet();
    par.Append();
    // The messages name the field by its display label, so the label is part of the expected text.
    // Colli gets none here.
    par.FieldByName("IdNazione")->SetDisplayLabel("Nazione");
    par.FieldByName("Quantita")->SetDisplayLabel(QString::fromUtf8("Quantità"));
  }
  void TearDown() override {
    // The rules hold a reference to the company database through SetDatabase, so they are released
    // before the base fixture takes its own parts down.
    rules.reset();
    DMIBaseTest::TearDown();
  }
  // The text the call raises, empty when it passes.
  template <typename F>
  static QString Errore(F&& f) {
    // Only XException is turned into text; another kind of exception leaves the helper and fails
    // the test.
    try {
      f();
    } catch (const XException& e) {
      return e.Message();
    }
    return {};
  }
  std::unique_ptr<TDMIBbas> rules;
  TXCustomClientDataSet par;
};

TEST_P(ValidazioniTest, NationsAndTheirPostcodes) {
  if (!company) GTEST_SKIP();
  TXField* nazione = par.FieldByName("IdNazione");
  // An empty value passes or fails by vuotoAmmesso alone. When refused it is reported like a wrong
  // code, with nothing between the brackets.
  const struct {
    const char* valore;
    bool vuotoAmmesso;
    const char* errore;
  } nazioni[] = {
      {"IT", false, ""},
      {"XX", false, "Nazione <XX> non valida"},
      {"", true, ""},
      {"", false, "Nazione <> non valida"},
  };
  for (const auto& c : nazioni) {
    nazione->SetAsString(c.valore);
    EXPECT_EQ(Errore([&] { rules->ValidaNazione(nazione, c.vuotoAmmesso); }), QString::fromUtf8(c.errore)) << c.valore;
  }
  // Customs tariffs: the DEMO's retired one is refused once the question is
  // answered No.
  TXCustomClientDataSet art;
  art.FieldDefs().Add("IdTariffa", ftWideString, 20);
  art.CreateDataSet();
  art.Append();
  TXField* tariffa = art.FieldByName("IdTariffa");
  tariffa->SetDisplayLabel("Tariffa doganale");
  const struct {
    const char* valore;
    bool vuotoAmmesso;
    const char* errore;
  } tariffe[] = {
      {"84672110", false, ""},
      {"99999999", false, "Tariffa doganale <99999999> non valida"},
      {"", true, ""},
      {"", false, "Tariffa doganale <> non valida"},
  };
  for (const auto& c : tariffe) {
    tariffa->SetAsString(c.valore);
    EXPECT_EQ(Errore([&] { rules->ValidaTariffaDoganale(tariffa, c.vuotoAmmesso); }), QString::fromUtf8(c.errore))
        << c.valore;
  }
  tariffa->SetAsString("84672190");
  presenter->QueueAnswer(mrNo);
  EXPECT_EQ(Errore([&] { rules->ValidaTariffaDoganale(tariffa, false); }), "Tariffa doganale <84672190> non valida");
  // Removes the question about the tariff, so that the count of one further down covers the
  // nation's question only.
  presenter->Clear();

  // A retired nation asks; No makes it invalid.
  nazione->SetAsString("CH");
  presenter->QueueAnswer(mrNo);
  EXPECT_EQ(Errore([&] { rules->ValidaNazione(nazione, false); }), "Nazione <CH> non valida");
  // One message, the question: the refusal itself is raised as an exception and not shown.
  EXPECT_EQ(Shown().size(), 1);

  // The flag esterna changes the wording, which then refers to the linked customer or supplier,
  // and not the outcome. The five-character rule is seen on IT, where both 4 and 6 characters are
  // refused, while FR accepts "750".
  const struct {
    const char* nazione;
    const char* cap;
    bool esterna;
    bool valido;
    const char* testo;
  } cap[] = {
      {"IT", "40121", false, true, ""},
      {"IT", "4012", false, false,
       "Codice nazione <IT> con codice ISO 'IT'. Il CAP indicato deve essere lungo 5 caratteri."},
      {"IT", "401211", true, false,
       "Codice nazione <IT> dell'anagrafica cliente/fornitore collegata con codice ISO 'IT'. Il CAP indicato deve "
       "essere lungo 5 caratteri."},
      {"FR", "750", false, true, ""},
      {"QQ", "12345", false, false, "Codice nazione <QQ> non trovata."},
      {"QQ", "12345", true, false, "Codice nazione <QQ> dell'anagrafica cliente/fornitore collegata non trovata."},
      // Nothing to check without a nation or a postcode.
      {"", "1", false, true, ""},
      {"QQ", "", false, true, ""},
  };
  presenter->Clear();
  for (const auto& c : cap) {
    QString testo;
    EXPECT_EQ(rules->TestStrutturaCAP(c.nazione, c.cap, testo, c.esterna), c.valido) << c.nazione << " " << c.cap;
    EXPECT_EQ(testo, QString::fromUtf8(c.testo)) << c.nazione << " " << c.cap;
  }
  // The postcode check reports through testo and its result, and leaves it to the caller to show
  // anything.
  EXPECT_TRUE(Shown().isEmpty());

  // The first nation of an ISO code; a quote in the code is only a value.
  const QString tedesca = rules->CercaNazioneDaISO("DE");
  // Both nations carry the ISO code DE and the test does not fix which of them comes first.
  EXPECT_TRUE(tedesca == "DE" || tedesca == "GER") << tedesca.toStdString();
  EXPECT_EQ(rules->CercaNazioneDaISO("FR"), "FR");
  EXPECT_EQ(rules->CercaNazioneDaISO("ZZ"), "");
  EXPECT_EQ(rules->CercaNazioneDaISO("' OR ''='"), "");
}

TEST_P(ValidazioniTest, AgentCodesAreWarnedAbout) {
  if (!company) GTEST_SKIP();
  Exec("UPDATE Agenti SET FlUtilizzo = 1 WHERE IdAgente = 'A3'");
  TXCustomClientDataSet doc;
  doc.FieldDefs().Add("IdAgente", ftWideString, 3);
  doc.CreateDataSet();
  doc.Append();
  TXField* agente = doc.FieldByName("IdAgente");
  // Here nullo allows an empty code. Unlike the nation check, a refusal gives false and a shown
  // warning, with no exception.
  const struct {
    const char* codice;
    bool nullo;
    bool valido;
    const char* avviso;
  } cases[] = {
      {"A1", false, true, ""},
      {"ZZ", false, false, "Codice agente <ZZ> non valido"},
      {"", true, true, ""},
      {"", false, false, "Codice agente <> non valido"},
  };
  for (const auto& c : cases) {
    presenter->Clear();
    agente->SetAsString(c.codice);
    EXPECT_EQ(rules->TestCodiceAgente(agente, c.nullo), c.valido) << c.codice;
    // No warning must become an empty list; a list holding one empty string would not match an
    // empty presenter.
    const QStringList attesi = QString(c.avviso).isEmpty() ? QStringList{} : QStringList{c.avviso};
    EXPECT_EQ(Shown(), attesi) << c.codice;
  }
  // A retired agent: the question first, then the warning when refused.
  presenter->Clear();
  presenter->QueueAnswer(mrNo);
  agente->SetAsString("A3");
  EXPECT_FALSE(rules->TestCodiceAgente(agente, false));
  // Stops the test if the warning is missing, since the next line reads the second message.
  ASSERT_EQ(Shown().size(), 2);
  EXPECT_EQ(Shown()[1], "Codice agente <A3> non valido");

  // An area manager is refused only while area managers are handled.
  Exec("UPDATE Agenti SET FlTipoAgente = 2 WHERE IdAgente = 'A2'");
  // The look-up may still hold the agents read by the cases above; once closed it has to read the
  // changed type of A2 again.
  Module().lkAgenti->Close();
  agente->SetAsString("A2");
  // The order matters: the option is left at "1" after the loop, and both the ordinary agent and
  // the batch run below need area managers to be handled.
  for (const char* capoArea : {"0", "1"}) {
    SetOption("BPRA", "01", "FlCapoArea", capoArea);
    presenter->Clear();
    const bool gestiti = QString(capoArea) == "1";
    EXPECT_EQ(rules->TestCodiceAgente(agente, false), !gestiti) << capoArea;
    const QStringList attesi =
        gestiti ? QStringList{QString::fromUtf8("Il codice agente <A2> non può essere quello di un capoarea")}
                : QStringList{};
    EXPECT_EQ(Shown(), attesi) << capoArea;
  }
  // An ordinary agent passes with area managers handled.
  agente->SetAsString("A1");
  presenter->Clear();
  EXPECT_TRUE(rules->TestCodiceAgente(agente, false));
  EXPECT_TRUE(Shown().isEmpty());

  // In a batch run the warnings are collected: nothing is shown, nothing waits.
  {
    // Collection lasts as long as this object, hence the block around it. The presenter was
    // emptied just before, so whatever it held at the end would come from these two calls.
    ScopedMessageCollection batch;
    for (const char* codice : {"ZZ", "A2"}) {
      agente->SetAsString(codice);
      EXPECT_FALSE(rules->TestCodiceAgente(agente, false)) << codice;
    }
    EXPECT_TRUE(Shown().isEmpty());
    EXPECT_TRUE(batch.Text().contains("Codice agente <ZZ> non valido")) << batch.Text().toStdString();
    EXPECT_TRUE(batch.Text().contains(QString::fromUtf8("Il codice agente <A2> non può essere quello di un capoarea")));
  }
}

TEST_P(ValidazioniTest, TaxCodesZeroValuesAndRequiredClauses) {
  if (!company) GTEST_SKIP();
  TXField* cf = par.FieldByName("CodiceFiscale");
  // The conversion works on the field itself, and the upper-case text is read back from it.
  cf->SetAsString("gllptr75c12a944k");
  rules->ConvertiCodiceFiscale(cf);
  EXPECT_EQ(cf->AsString(), "GLLPTR75C12A944K");

  par.FieldByName("Quantita")->SetAsInteger(0);
  par.FieldByName("Colli")->SetAsInteger(0);
  // With an empty label the message falls back to the name of the field, "Colli".
  par.FieldByName("Colli")->SetDisplayLabel("");
  par.FieldByName("Note")->SetAsString("0");
  const struct {
    const char* campo;
    int valore;
    const char* errore;
  } zeri[] = {
      {"Quantita", 0, "Il campo Quantità non può avere valore 0"},
      {"Quantita", 3, ""},
      {"Colli", 0, "Il campo Colli non può avere valore 0"},
      // Not a numeric field: passes whatever it holds.
      {"Note", 0, ""},
  };
  for (const auto& c : zeri) {
    TXField* f = par.FieldByName(c.campo);
    // Note keeps the "0" written above; the 0 in its row of the table is not used.
    if (QString(c.campo) != "Note") f->SetAsInteger(c.valore);
    EXPECT_EQ(Errore([&] { rules->ControllaValoreNonZero(f); }), QString::fromUtf8(c.errore)) << c.campo;
  }
  // A cleared field holds null and not 0, and is refused with the same text.
  par.FieldByName("Quantita")->Clear();
  EXPECT_EQ(Errore([&] { rules->ControllaValoreNonZero(par.FieldByName("Quantita")); }),
            QString::fromUtf8("Il campo Quantità non può avere valore 0"));

  const QStringList sql{"SELECT * FROM Clienti", "WHERE 1=1", "ORDER BY IdCliente"};
  // A required value may be part of a longer line: "ORDER BY" is found within "ORDER BY
  // IdCliente". With no required values there is nothing to miss and the check passes.
  const struct {
    QStringList sql;
    QStringList valori;
    const char* errore;
  } clausole[] = {
      {sql, {"WHERE 1=1", "ORDER BY"}, ""},
      {{"SELECT * FROM Clienti", "ORDER BY IdCliente"},
       {"WHERE 1=1"},
       "Attenzione: \" WHERE 1=1 \" non può essere rimosso dalla sintassi SQL!"},
      // Case counts, and the first missing value is the one reported.
      {{"select * from Clienti where 1=1"},
       {"WHERE 1=1", "ORDER BY"},
       "Attenzione: \" WHERE 1=1 \" non può essere rimosso dalla sintassi SQL!"},
      {sql,
       {"WHERE 1=1", "GROUP BY", "HAVING"},
       "Attenzione: \" GROUP BY \" non può essere rimosso dalla sintassi SQL!"},
      {sql, {}, ""},
  };
  for (const auto& c : clausole)
    EXPECT_EQ(Errore([&] { rules->ControllaPresenzaClausoleNecessarieInSQL(c.sql, c.valori); }),
              QString::fromUtf8(c.errore))
        << c.sql.join(" ").toStdString();
  EXPECT_TRUE(Shown().isEmpty());
}

// The credit position of an account, and descriptions by language.
TEST_P(ValidazioniTest, CreditPositionAndDescriptionsByLanguage) {
  if (!company) GTEST_SKIP();
  // ApplConfig is global, so the setting is kept here and put back after the cases. The checks in
  // between are EXPECT and not ASSERT, so that a failure still reaches the line that restores it.
  const int gestione = ApplConfig.FlGesSaldiCliFor;
  ApplConfig.FlGesSaldiCliFor = 0;
  // -1 is the answer while account balances are not handled; the balances are not looked at.
  EXPECT_EQ(rules->TestStatoAmm("CL", "C0001", 100), -1);
  ApplConfig.FlGesSaldiCliFor = 1;
  // Clears the DEMO balances so that C0003 has no row and reaches result 3.
  Exec("DELETE FROM SaldiCliFor");
  Exec(
      "INSERT INTO SaldiCliFor (IdContoTp, IdConto, MonteOrdini, DaFatturare, Fatturato, Scoperto) "
      "VALUES ('CL', 'C0001', 300, 200, 5000, 400)");
  Exec(
      "INSERT INTO SaldiCliFor (IdContoTp, IdConto, MonteOrdini, DaFatturare, Fatturato, Scoperto) "
      "VALUES ('CL', 'C0002', 0, 0, 0, 0)");
  Exec("UPDATE PianoConti SET Fido = 1000 WHERE IdContoTp = 'CL' AND IdConto = 'C0001'");
  Exec("UPDATE PianoConti SET Fido = 0 WHERE IdContoTp = 'CL' AND IdConto = 'C0002'");
  // Invoiced amounts do not count.
  SetOption("SBAS", "02", "FlFattureC", "0");
  // Balances and accounts were changed by direct statements, so both look-ups are closed to be
  // read afresh.
  Module().lkSaldiCliFor->Close();
  Module().lkPianoConti->Close();
  const struct {
    const char* conto;
    double aggiuntivo;
    int atteso;
  } casi[] = {
      {"C0001", 100, 0},      // 300 + 200 + 400 + 100 = 1,000: exactly the limit
      {"C0001", 100.01, 2},   // over it
      {"C0003", 1000000, 3},  // no balances: nothing to check
      {"C0002", 10, 1},       // no limit
  };
  for (const auto& c : casi) EXPECT_EQ(rules->TestStatoAmm("CL", c.conto, c.aggiuntivo), c.atteso) << c.conto;
  ApplConfig.FlGesSaldiCliFor = gestione;

  Exec(
      "INSERT INTO DescrLingua (Tabella, Codice, IdLingua, Descrizione) VALUES ('Articoli', 'DAD-M6', 2, 'Hex nut M6')");
  EXPECT_EQ(rules->LeggiDescrizioneLingua("Articoli", "DAD-M6", 2), "Hex nut M6");
  // A language without a row gives an empty text; the description in language 2 is not used in its
  // place.
  EXPECT_EQ(rules->LeggiDescrizioneLingua("Articoli", "DAD-M6", 3), "");
}

TAVO_INSTANTIATE_BACKENDS(ValidazioniTest);

}  // namespace
