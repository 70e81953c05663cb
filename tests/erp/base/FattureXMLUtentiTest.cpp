// Electronic invoice and order states (captions, colours, the print filter),
// the login users of the company, the navigation to a document's view, the
// printed address and the map search, on the DEMO company.
#include "DMIBaseTestSupport.h"
#include "erp/base/DMI_BBas.h"
#include "framework/shell/XScaleForm.h"
#include "framework/config/XParametriConfigAuto.h"
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBEdit.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XSchema.h"
#include "framework/shell/ClassRegistry.h"
#include "framework/shell/KMainMenu.h"
#include "framework/shell/XDataModule.h"
#include "framework/shell/XRegistryStore.h"
#include "erp/base/BaseMessages.h"

#include <QColor>
#include <QTextEdit>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

// Runs the base rules against the DEMO company and checks what they read from its tables and hand
// to the user interface. SetUp creates the rules on the company connection, and each test inserts
// the rows it needs before calling them. The state checks work in two steps: a Check call fills
// status numbers from the tables, then the caption and colour calls turn those numbers into text
// and colour. Menu choices, searches and opened addresses pass through replaceable global hooks,
// which the tests swap for recorders and put back afterwards. The last test registers a subclass
// and shows that the global rules pointer then leads to its overrides.
class FattureXMLUtentiTest : public basetest::DMIBaseTest {
 protected:
  void SetUp() override {
    DMIBaseTest::SetUp();
    // Without a company there are no rules either, which is why each test starts with its own skip
    // check.
    if (!company) return;
    // The user rules filter on this code; the login test changes it for a while to see the filter
    // follow.
    user.CodiceDitta = "DEMO";
    Init();
    rules.reset(CreaDMIBbas(nullptr));
    rules->SetDatabase(company.get());
  }
  void TearDown() override {
    // The rules hold a plain pointer to the company database, so they are destroyed before the
    // base class takes its own things down.
    rules.reset();
    DMIBaseTest::TearDown();
  }
  // A table of another logical database (the add-on's or the login's),
  // made here from its descriptor.
  void Tabella(const char* nome) {
    TXTabellaDef def;
    // A failed assertion leaves this helper only; the calling test goes on without the table.
    ASSERT_TRUE(def.Apri(tavotest::DictionaryDir() + nome + ".deft", ""));
    // The statements are generated for the type of the connected database, so one descriptor
    // serves each backend.
    for (const QString& sql : SchemaTableDDL(def, nome, company->TipoDataBase())) Exec(sql);
  }
  std::unique_ptr<TDMIBbas> rules;
};

TEST_P(FattureXMLUtentiTest, InvoiceStatesCaptionsAndColours) {
  if (!company) GTEST_SKIP();
  Tabella("FEFattureXML");  // the add-on's table
  // Rows 1 and 2 share state and sent flag and differ in FlTipoCliente, so any difference between
  // them comes from the customer type.
  Exec(
      "INSERT INTO FEFattureXML (KFattXML, KFattCliT, FlOrigine, FlTipoCliente, FlStatoFattura, FlInviata) VALUES "
      "(1, 101, 0, 1, 2, 1)");
  Exec(
      "INSERT INTO FEFattureXML (KFattXML, KFattCliT, FlOrigine, FlTipoCliente, FlStatoFattura, FlInviata) VALUES "
      "(2, 102, 0, 0, 2, 1)");
  Exec(
      "INSERT INTO FEFattureXML (KFattXML, KFattCliT, FlOrigine, FlTipoCliente, FlStatoFattura, FlInviata) VALUES "
      "(3, 103, 0, 0, 0, 0)");
  Exec(
      "INSERT INTO FEFattureXML (KFattXML, KFattCliT, FlOrigine, FlTipoCliente, FlStatoFattura, FlInviata) VALUES "
      "(4, 104, 2, 1, 7, 1)");
  const struct {
    int kfatt;
    // The key alone does not identify an invoice: 104 is stored with origin 2, found as odZT4Con
    // and unknown as odZT4Ven.
    TXFlOrigineDocBFV origine;
    bool trovata;
    const char* testo;
    QRgb colore;
  } casi[] = {
      {101, odZT4Ven, true, "Consegnata", 0xFFFF00},  // public administration
      {102, odZT4Ven, true, "Consegnata", 0x008000},
      {103, odZT4Ven, true, "Da inviare", 0xC0C0C0},
      {104, odZT4Con, true, "Impossibilità di recapito", 0x00FF00},
      {104, odZT4Ven, false, "Documento XML non generato", 0x808080},  // of another origin
      {999, odZT4Ven, false, "Documento XML non generato", 0x808080},
  };
  for (const auto& c : casi) {
    // Starting at 9 shows that a failed check really sets all three to -1. Those -1 values then
    // select the "not generated" caption and the grey, so the check has to come before the two
    // calls below.
    int stato = 9, inviata = 9, tipo = 9;
    EXPECT_EQ(rules->CheckStatoFattureXML(c.origine, c.kfatt, stato, inviata, tipo), c.trovata) << c.kfatt;
    if (!c.trovata) {
      EXPECT_EQ(std::make_tuple(stato, inviata, tipo), std::make_tuple(-1, -1, -1));
    }
    EXPECT_EQ(rules->SetCaptionStatoFattureXML(stato, inviata), QString::fromUtf8(c.testo)) << c.kfatt;
    // rgb() carries the opacity in its top byte; the mask leaves red, green and blue to compare.
    EXPECT_EQ(rules->SetColorStatoFattureXML(tipo, stato, inviata).rgb() & 0xFFFFFF, c.colore) << c.kfatt;
  }
  // Every state has its caption and colour.
  EXPECT_EQ(rules->SetCaptionStatoFattureXML(5, 1), "Respinta");
  // One rejected state has two colours, dark red for a public administration and grey for other
  // customers.
  EXPECT_EQ(rules->SetColorStatoFattureXML(1, 5, 1).rgb() & 0xFFFFFF, 0x800000u);
  EXPECT_EQ(rules->SetColorStatoFattureXML(0, 5, 1).rgb() & 0xFFFFFF, 0x808080u);
  // State 0 counts as "to be sent" only while the sent flag is 0; with the flag at 1 the colour is
  // white instead of light grey.
  EXPECT_EQ(rules->SetColorStatoFattureXML(0, 0, 1).rgb() & 0xFFFFFF, 0xFFFFFFu);

  // An invoice gathered into a multi-invoice file is found through the file
  // from version 125 of the add-on.
  Exec("CREATE TABLE FEConfigurazione (Id integer)");
  Exec("CREATE TABLE FEVersione (VersionePGM integer)");
  Tabella("FELFattureTeste");
  // Invoice 105 has no row of its own in FEFattureXML. It points at file 2, whose state 2 and sent
  // flag 1 give "Consegnata".
  Exec("INSERT INTO FELFattureTeste (KFatturaT, KFattCliT, KFattXML) VALUES (1, 105, 2)");
  for (int versione : {124, 125}) {
    // Emptying the table first keeps a single version row, so the second round reads 125 and not
    // the 124 left behind.
    Exec(QString("DELETE FROM FEVersione"));
    Exec(QString("INSERT INTO FEVersione (VersionePGM) VALUES (%1)").arg(versione));
    // The configuration is read again after the row changes; the assertion below makes sure the
    // new version has arrived before the lookup is judged by it.
    Module().ParametriConfigAuto()->Init();
    ASSERT_EQ(Module().ParametriConfigAuto()->BoxFattureVersione(), versione);
    EXPECT_TRUE(rules->FatturaXMLAttiva());
    int stato = 0, inviata = 0, tipo = 0;
    EXPECT_EQ(rules->CheckStatoFattureXML(odZT4Ven, 105, stato, inviata, tipo), versione == 125) << versione;
    if (versione == 125) {
      EXPECT_EQ(rules->SetCaptionStatoFattureXML(stato, inviata), "Consegnata");
    }
  }

  // These documents are looked up by KFattAutT in a table of their own but share the invoice
  // captions: state 1, sent, reads "Scartata".
  Exec("INSERT INTO FEFattureCTXML (KFattCTXML, KFattAutT, FlStatoFattura, FlInviata) VALUES (1, 7, 1, 1)");
  int stato = 0, inviata = 0;
  EXPECT_TRUE(rules->CheckStatoFattureCTXML(7, stato, inviata));
  EXPECT_EQ(rules->SetCaptionStatoFattureXML(stato, inviata), "Scartata");
  EXPECT_FALSE(rules->CheckStatoFattureCTXML(8, stato, inviata));
  EXPECT_EQ(stato, -1);
}

TEST_P(FattureXMLUtentiTest, OrderStatesAndThePrintFilter) {
  if (!company) GTEST_SKIP();
  // FlTipoOrdine 1 marks a received order and 2 one that is sent out; the check returns this as
  // ricevuto 1 or 0.
  Exec(
      "INSERT INTO NSOOrdiniXML (KOrdineXML, KOrdiniCliT, FlTipoOrdine, FlStatoOrdine, FlInviato) VALUES (1, 11, 1, 2, 0)");
  Exec(
      "INSERT INTO NSOOrdiniXML (KOrdineXML, KOrdiniCliT, FlTipoOrdine, FlStatoOrdine, FlInviato) VALUES (2, 12, 2, 5, 1)");
  Exec(
      "INSERT INTO NSOOrdiniXML (KOrdineXML, KOrdiniCliT, FlTipoOrdine, FlStatoOrdine, FlInviato) VALUES (3, 13, 2, 0, 0)");
  int stato = 0, inviato = 0, ricevuto = 0;
  ASSERT_TRUE(rules->CheckStatoOrdineXML(11, stato, inviato, ricevuto));
  EXPECT_EQ(ricevuto, 1);
  // The received flag outranks the rest: state 2 with the sent flag at 0 still reads "Ricevuto",
  // not "Da inviare".
  EXPECT_EQ(rules->SetCaptionStatoOrdineXML(stato, inviato, ricevuto), "Ricevuto");
  EXPECT_EQ(rules->SetColorStatoOrdineXML(stato, inviato, ricevuto).rgb() & 0xFFFFFF, 0x008080u);
  ASSERT_TRUE(rules->CheckStatoOrdineXML(12, stato, inviato, ricevuto));
  EXPECT_EQ(ricevuto, 0);
  // State 5 means validated for an order, while the same number means rejected for an invoice, so
  // the two caption methods can't be exchanged.
  EXPECT_EQ(rules->SetCaptionStatoOrdineXML(stato, inviato, ricevuto), "Validato");
  EXPECT_EQ(rules->SetColorStatoOrdineXML(stato, inviato, ricevuto).rgb() & 0xFFFFFF, 0xFFFF00u);
  ASSERT_TRUE(rules->CheckStatoOrdineXML(13, stato, inviato, ricevuto));
  EXPECT_EQ(rules->SetCaptionStatoOrdineXML(stato, inviato, ricevuto), "Da inviare");
  EXPECT_EQ(rules->SetColorStatoOrdineXML(stato, inviato, ricevuto).rgb() & 0xFFFFFF, 0xC0C0C0u);
  // The values left by a failed check lead to the "not present" caption and colour, as with the
  // invoices.
  EXPECT_FALSE(rules->CheckStatoOrdineXML(14, stato, inviato, ricevuto));
  EXPECT_EQ(rules->SetCaptionStatoOrdineXML(stato, inviato, ricevuto), basemsg::kXmlNonPresente);
  EXPECT_EQ(rules->SetColorStatoOrdineXML(stato, inviato, ricevuto).rgb() & 0xFFFFFF, 0x808080u);

  // Two orders without an XML row: one customer has an ordering address for
  // the order's administrative address at its date, the other none.
  Exec(
      "INSERT INTO OrdiniCliTeste (KOrdiniCliT, IdClienteTp, IdCliente, DataDocumento, IdDestinazione, "
      "IdDestinazioneAmm) VALUES (21, 'CL', 'C0003', '2026-05-10 00:00:00.000', 0, 1)");
  Exec(
      "INSERT INTO OrdiniCliTeste (KOrdiniCliT, IdClienteTp, IdCliente, DataDocumento, IdDestinazione, "
      "IdDestinazioneAmm) VALUES (22, 'CL', 'C0002', '2026-05-10 00:00:00.000', 0, 0)");
  // The address is tied to destination 1 and to the year 2026. Order 21 of 10 May with
  // administrative address 1 matches it; order 22 belongs to a customer without any.
  Exec(
      "INSERT INTO NSORecapiti (IdContoTp, IdConto, IdDestinazione, DataInizio, DataFine, EndPointIDCL) VALUES "
      "('CL', 'C0003', 1, '2026-01-01 00:00:00.000', '2026-12-31 00:00:00.000', '0201:IT01135570370')");
  const struct {
    int ordine;
    // A positive filter asks for that exact state. Of the negative ones, -1 takes orders still to
    // be sent, -2 sent ones, -4 received ones, -3 those without an XML row whose customer has an
    // ordering address, and -5 lets even the unknown order 999 through. Order 11 fails -1 although
    // its sent flag is 0, because it was received.
    int filtro;
    bool passa;
  } casi[] = {
      {999, -5, true}, {13, -1, true},  {12, -1, false}, {11, -1, false}, {12, -2, true},
      {13, -2, false}, {12, 5, true},   {12, 2, false},  {11, -4, true},  {12, -4, false},
      {21, -3, true},  {22, -3, false}, {12, -3, false},
  };
  for (const auto& c : casi)
    EXPECT_EQ(rules->CheckStatoOrdineXMLStampa(c.ordine, c.filtro), c.passa) << c.ordine << " " << c.filtro;
  EXPECT_EQ(rules->GetRecapitoOrdineXML("CL", "C0003", 1, dayNumberFromDate(QDate(2026, 6, 1))), "0201:IT01135570370");
  // June 2027 lies after DataFine, and an expired address gives an empty text.
  EXPECT_EQ(rules->GetRecapitoOrdineXML("CL", "C0003", 1, dayNumberFromDate(QDate(2027, 6, 1))), "");
  Exec(
      "INSERT INTO FERecapiti (IdContoTp, IdConto, DataInizio, DataFine, Recapito) VALUES "
      "('CL', 'C0003', '2026-01-01 00:00:00.000', '2100-12-31 00:00:00.000', 'UFABCD')");
  // This address comes from FERecapiti, whose row names no destination, so 0 is passed for it.
  EXPECT_EQ(rules->GetRecapitoPA("CL", "C0003", 0, dayNumberFromDate(QDate(2026, 6, 1))), "UFABCD");
}

TEST_P(FattureXMLUtentiTest, LoginUsersOfTheCompany) {
  if (!company) GTEST_SKIP();
  // The login tables, here beside the company's.
  Tabella("Utenti");
  Tabella("UtentiDitte");
  // Three users for three outcomes: 1 belongs to DEMO with a group, 2 belongs to it with group 0,
  // and 3 belongs to another company. The rules accept the first one alone.
  Exec("INSERT INTO Utenti (IdUtente, DsUtente) VALUES (1, 'Mario Demo')");
  Exec("INSERT INTO Utenti (IdUtente, DsUtente) VALUES (2, 'Senza gruppo')");
  Exec("INSERT INTO Utenti (IdUtente, DsUtente) VALUES (3, 'Altra ditta')");
  Exec("INSERT INTO UtentiDitte (IdApplicazione, IdUtente, IdDitta, IdGruppoUtenti) VALUES (1, 1, 'DEMO', 1)");
  Exec("INSERT INTO UtentiDitte (IdApplicazione, IdUtente, IdDitta, IdGruppoUtenti) VALUES (1, 2, 'DEMO', 0)");
  Exec("INSERT INTO UtentiDitte (IdApplicazione, IdUtente, IdDitta, IdGruppoUtenti) VALUES (1, 3, 'ALTRA', 1)");
  // The rules take the login database separately from the company's; here both are the same
  // connection, since the login tables were created in it.
  rules->SetDatabaseLogin(company.get());

  TXCustomClientDataSet ds;
  ds.FieldDefs().Add("IdUtenteResp", ftInteger);
  ds.CreateDataSet();
  // The field can be written only in a record being edited or added, so one is opened and reused
  // for each attempt.
  ds.Append();
  TXField* campo = ds.FieldByName("IdUtenteResp");
  // Turns the exception of a refused user into its text; an empty string means the value was
  // accepted. The flag decides whether 0, no user, is allowed.
  auto errore = [&](int utente, bool zero) {
    campo->SetAsInteger(utente);
    try {
      rules->ValidaUtenteZT4(campo, zero);
    } catch (const XException& e) {
      return e.Message();
    }
    return QString();
  };
  EXPECT_EQ(errore(1, false), "");
  EXPECT_EQ(errore(2, false), basemsg::kUtenteNonValido);
  EXPECT_EQ(errore(3, false), basemsg::kUtenteNonValido);
  EXPECT_EQ(errore(99, false), basemsg::kUtenteNonValido);
  EXPECT_EQ(errore(0, false), basemsg::kUtenteRichiesto);
  EXPECT_EQ(errore(0, true), "");
  EXPECT_EQ(rules->GetDescrizioneUtenteZT4(1), "Mario Demo");
  // An unknown number gets a text saying so, while 0 stands for no user and gives nothing.
  EXPECT_EQ(rules->GetDescrizioneUtenteZT4(99), basemsg::kUtenteInesistente);
  EXPECT_EQ(rules->GetDescrizioneUtenteZT4(0), "");

  // The search filter keeps the company's users; a quote in the company code
  // is only a value.
  const QString filtro = rules->GetFiltroRicercaUtentiZT4();
  // The filter is a bare condition to be put after WHERE. Of the three users it leaves user 1, the
  // same one the validation accepts.
  EXPECT_EQ(company->ScalarValue("SELECT COUNT(*) FROM Utenti WHERE " + filtro).toInt(), 1);
  user.CodiceDitta = "DE'MO";
  // A quote that ended the literal would make this statement fail; read as a value, it matches no
  // company and counts 0.
  EXPECT_EQ(company->ScalarValue("SELECT COUNT(*) FROM Utenti WHERE " + rules->GetFiltroRicercaUtentiZT4()).toInt(), 0);
  // Needed before the search below, whose filter is compared with the one built for DEMO.
  user.CodiceDitta = "DEMO";

  // An edit on a field other than IdUtente: a look-up search of the users on
  // the login database, the field filled from the chosen IdUtente.
  TDataSource source;
  source.SetDataSet(&ds);
  TKDBEdit edit;
  edit.SetDataSource(&source);
  edit.SetDataField("IdUtenteResp");
  rules->ImpostaRicercaLookupUtente(&edit);
  EXPECT_EQ(edit.Ricerca().Tipo, trLookUp);
  EXPECT_EQ(edit.Ricerca().Descrittore, "BBAS|Utenti");
  EXPECT_EQ(edit.Ricerca().DataBase, company.get());
  // The field to fill stands on the left and the column of the chosen row on the right.
  EXPECT_EQ(edit.Ricerca().AssocCampi, QStringList{"IdUtenteResp=IdUtente"});
  ASSERT_TRUE(edit.OnRicerca);
  // The search the edit launches (a stand-in for the dialog: it asks the
  // filter and chooses user 1 through the field association).
  QString where, descrittore;
  // The hook is global and its replacement captures local variables by reference, so the earlier
  // one must return before the test ends.
  auto lancio = EseguiRicercaCampoInstallata();
  EseguiRicercaCampoInstallata() = [&](QWidget* control, TRicerca& ricerca, TXField* field, const QString&,
                                       const QString&, int, const TRicercaEvent& onRicerca) {
    // The filter is obtained through the edit's own event, the route by which the rules narrow the
    // search.
    if (onRicerca) onRicerca(control, where);
    descrittore = ricerca.Descrittore;
    // "IdUtenteResp=IdUtente" cut at the equals sign gives IdUtenteResp, the field that receives
    // user 1.
    const QString destinazione = ricerca.AssocCampi.value(0).section('=', 0, 0);
    field->DataSet()->FieldByName(destinazione)->SetAsInteger(1);
    return true;
  };
  edit.EseguiRicerca(0, QString());
  EseguiRicercaCampoInstallata() = lancio;
  EXPECT_EQ(where, filtro);
  EXPECT_EQ(descrittore, "BBAS|Utenti");
  EXPECT_EQ(campo->AsInteger(), 1);
}

TEST_P(FattureXMLUtentiTest, NavigationAddressAndMap) {
  if (!company) GTEST_SKIP();
  QStringList scelte;
  // The recorder writes into a local list, so the earlier handler is kept and put back after the
  // calls.
  auto previous = OnSceltaMenu();
  OnSceltaMenu() = [&](const QString& m, const QString& s) { scelte << m + "|" + s; };
  // FlContoLavoro picks the view: 1 sends order 45 to SCLA, 0 sends order 46 to SORC. Delivery
  // notes also depend on the party: with the flag at 0, a supplier opens the _F view and a
  // customer the _C view, while flag 2 leads to SCLA0011F_I. The record key follows the semicolon.
  Exec("INSERT INTO OrdiniCliTeste (KOrdiniCliT, IdClienteTp, IdCliente, FlContoLavoro) VALUES (45, 'CL', 'C0001', 1)");
  Exec("INSERT INTO OrdiniCliTeste (KOrdiniCliT, IdClienteTp, IdCliente, FlContoLavoro) VALUES (46, 'CL', 'C0001', 0)");
  Exec("INSERT INTO BolleCliTeste (KBolleCliT, IdClienteTp, IdCliente, FlContoLavoro) VALUES (123, 'FO', 'F0001', 0)");
  Exec("INSERT INTO BolleCliTeste (KBolleCliT, IdClienteTp, IdCliente, FlContoLavoro) VALUES (124, 'CL', 'C0001', 0)");
  Exec("INSERT INTO BolleCliTeste (KBolleCliT, IdClienteTp, IdCliente, FlContoLavoro) VALUES (125, 'CL', 'C0001', 2)");
  rules->EseguiGestioneOrdiniClienti(45);
  rules->EseguiGestioneOrdiniClienti(46);
  rules->EseguiGestioneDdtClienti(123);
  rules->EseguiGestioneDdtClienti(124);
  rules->EseguiGestioneDdtClienti(125);
  EXPECT_EQ(scelte, (QStringList{"SCLA|SCLA0001F;45", "SORC|SORC0001F;46", "SVEN|SVEN0001F_F;123",
                                 "SVEN|SVEN0001F_C;124", "SCLA|SCLA0011F_I;125"}));
  OnSceltaMenu() = previous;

  // Lots of production orders: nothing with the option off or another kind.
  EXPECT_EQ(rules->ElencoLottiODPRigo(1, 7), "");
  SetOption("SPRB", "01", "FlLottiODP", "1");
  // The option is on now, so the empty result comes from kind 2; the call above used kind 1 with
  // the option still off.
  EXPECT_EQ(rules->ElencoLottiODPRigo(2, 7), "");

  EXPECT_EQ(rules->GetIndirizzoStampa("40121", "Bologna", "BO"), "40121 Bologna (BO)");
  // Without a province the brackets are left out too.
  EXPECT_EQ(rules->GetIndirizzoStampa("40121", "Bologna", ""), "40121 Bologna");

  // A rich edit keeps its font at any zoom: Qt scales it already.
  {
    QTextEdit edit;
    QFont font = edit.font();
    font.setPointSize(10);
    edit.setFont(font);
    ImpostaScala(150);
    rules->ScalaRichEdit(&edit);
    // The scale is shared by the whole program, so it returns to 100 before anything else is
    // measured.
    ImpostaScala(100);
    EXPECT_EQ(edit.font().pointSize(), 10);
    // A missing edit is accepted and ignored.
    rules->ScalaRichEdit(nullptr);
  }

  QList<QUrl> aperti;
  auto apri = ApriIndirizzoDesktop();
  // Collects the addresses instead of opening a browser.
  ApriIndirizzoDesktop() = [&](const QUrl& u) { aperti << u; };
  // The endpoint is a machine-wide setting, so its present value is kept and written back at the
  // end.
  const auto vecchio = ReadRegistryString(TRegistryRoot::LocalMachine, kChiaveServizioMappe, kValoreServizioMappe);
  WriteRegistryString(TRegistryRoot::LocalMachine, kChiaveServizioMappe, kValoreServizioMappe, "");
  rules->VisualizzaGoogleMaps("Rossi & C.", "Via A/B & C", "40121", "Bologna", "BO", "Italia");
  EXPECT_TRUE(aperti.isEmpty());  // no endpoint: nothing opened
  WriteRegistryString(TRegistryRoot::LocalMachine, kChiaveServizioMappe, kValoreServizioMappe,
                      "https://mappe.example/search?lang=it");
  rules->VisualizzaGoogleMaps("Rossi & C.", "Via A/B & C", "40121", "Bologna", "BO", "Italia");
  // Stops here if nothing was opened, because first() needs a non-empty list.
  ASSERT_EQ(aperti.size(), 1);
  const QUrl url = aperti.first();
  EXPECT_EQ(url.host(), "mappe.example");
  const QUrlQuery query(url);
  EXPECT_EQ(query.queryItemValue("lang"), "it");
  // The slash becomes a hyphen and each ampersand an "e", so "Via A/B & C" reads "Via A-B e C";
  // the name goes last, in brackets. The lang parameter already in the endpoint survives beside
  // it.
  EXPECT_EQ(query.queryItemValue("q", QUrl::FullyDecoded), "Via A-B e C 40121 Bologna BO Italia (Rossi e C.)");
  EXPECT_EQ(query.allQueryItemValues("q").size(), 1);
  WriteRegistryString(TRegistryRoot::LocalMachine, kChiaveServizioMappe, kValoreServizioMappe, vecchio.value_or(""));
  ApriIndirizzoDesktop() = apri;
}

// A subclass registered for the base rules replaces their operations.
class RegoleSostitute : public TDMIBbas {
 public:
  using TDMIBbas::TDMIBbas;
  // The exception text tells this override apart from the base rule, which would accept the empty
  // user in the test below.
  void ValidaUtenteZT4(TXField*, bool) override { throw XException("sostituita"); }
  bool AggiornaBarcode(int AFlUtilizzo, const QString& AIdProdotto) override {
    // Product and use are written as one entry, such as "QUALSIASI:1", to show which arguments
    // arrived.
    barcode << QString("%1:%2").arg(AIdProdotto).arg(AFlUtilizzo);
    return true;
  }
  QStringList barcode;
};

TEST_P(FattureXMLUtentiTest, ARegisteredSubclassReplacesTheRules) {
  if (!company) GTEST_SKIP();
  // The subclass is registered under the base rules' class name, so the ordinary CreaDMIBbas call
  // builds it without knowing its type.
  XRegisterDMClass(kDMIBbasClassName, DataModuleClassOf<RegoleSostitute>("TRegoleSostitute"), true, true);
  std::unique_ptr<TDMIBbas> sostituto(CreaDMIBbas(nullptr));
  // The registration has served once the object exists; clearing it lets later creations get the
  // normal rules again.
  XClearDMClasses();
  ASSERT_NE(dynamic_cast<RegoleSostitute*>(sostituto.get()), nullptr);
  TXCustomClientDataSet ds;
  ds.FieldDefs().Add("IdUtente", ftInteger);
  ds.CreateDataSet();
  ds.Append();
  try {
    // The call goes through the global pointer, which now leads to the substitute and not to the
    // fixture's rules.
    DMIBbas->ValidaUtenteZT4(ds.FieldByName("IdUtente"), true);
    ADD_FAILURE() << "the base rule ran";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "sostituita");
  }
  // The barcode rules reach the subclass's own update.
  auto* sub = static_cast<RegoleSostitute*>(DMIBbas);
  EXPECT_TRUE(DMIBbas->CheckBarcodeObsoleto(0, 1, "QUALSIASI"));
  EXPECT_EQ(sub->barcode, QStringList{"QUALSIASI:1"});
  sostituto.reset();
  // The global was left on the substitute just destroyed, so it is pointed back at the fixture's
  // rules.
  DMIBbas = rules.get();
}

TAVO_INSTANTIATE_BACKENDS(FattureXMLUtentiTest);

}  // namespace
