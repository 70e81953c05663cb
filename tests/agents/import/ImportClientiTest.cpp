// The customer import on the DEMO company, both backends: links to existing
// customers, new delivery addresses, new codes, one bad customer among good
// ones, and a customer the device sends twice.

#include "ImportFixture.h"
#include "agents/import/ImportMessages.h"
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "erp/base/CodiciDocumento.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"

using namespace importtest;

// Tests the path of a customer from the staging table FVTMPClienti into the company.
// StageCustomer() plays the device, EseguiImportazioneClienti() imports one device's rows, and the
// outcome is read back with SQL: the customer in Clienti, its agents' data and IdUG link in
// FVClienti, the log in FVTavoImportati, and the staging row that is gone on success or left on
// failure. Options are set before the importing object is created.
class ImportClientiTest : public ImportFixture {
 protected:
  // Two devices with different agents, so that tests can show that importing one leaves the
  // other's rows alone.
  void SetUp() override {
    ImportFixture::SetUp();
    if (!company) GTEST_SKIP() << "backend not available";
    Device("001", "A1");
    Device("002", "A2");
  }
  QString Scalar(const QString& sql, const QVariantMap& p = {}) { return company->ScalarValue(sql, p).toString(); }
  // True for a complete message text only, not for a fragment.
  bool Contains(const QString& text) { return messages.Texts().contains(text); }
  QString Messages() { return messages.Texts().join(" | "); }
};

// A customer staged as new whose VAT number belongs to C0001 must not create a second customer. It
// is linked to C0001, and the documents that this device wrote for the provisional code follow it.
TEST_P(ImportClientiTest, ANewCustomerWithAnExistingVatNumberIsLinkedAndItsDocumentsMove) {
  StageCustomer(
      "001", "CN", "N00001", "{G1}",
      {{"RagioneSociale", "Rinaldi nuovo"}, {"IdIso", "IT"}, {"PartitaIVA", "02345670371"}, {"FlVariaPrezzi", 1}});
  Exec("UPDATE FVTMPClienti SET IdDestinazione = 0");
  // Both devices use the same provisional code N00001 for their document, so a move that looked at
  // the code alone would take the wrong one along.
  for (const QString& device : {QString("001"), QString("002")}) {
    StageHead(device, 7, tipodoc::kOrdineCliente, "N00001");
    Exec("UPDATE FVTMPDocumentiT SET IdClienteTp = 'CN' WHERE IdDispositivo = :d", {{"d", device}});
  }
  // Taken before the import, to prove below that no customer was added.
  const long long clienti = Count("SELECT COUNT(*) FROM Clienti");

  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  EXPECT_TRUE(m.EseguiImportazioneClienti("001", "A1")) << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Clienti"), clienti);
  // The link sits on address 0, the customer itself, as the option for new addresses is not set
  // here.
  EXPECT_EQ(Scalar("SELECT IdUG FROM FVClienti WHERE IdConto = 'C0001' AND IdDestinazione = 0"), "{G1}");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVClienti WHERE IdConto = 'C0001' AND FlVariaPrezzi = 1"), 1);
  // The document changes from CN/N00001 to CL/C0001 and keeps the identifier of the new customer
  // in IdUGCN, so its origin can still be traced.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE IdDispositivo = '001' AND IdClienteTp = 'CL' AND "
                  "IdCliente = 'C0001' AND IdUGCN = '{G1}'"),
            1);
  // Another device's document of the same provisional code is another customer.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPDocumentiT WHERE IdDispositivo = '002' AND IdClienteTp = 'CN' AND "
                  "IdCliente = 'N00001'"),
            1);
  EXPECT_TRUE(
      Contains("I documenti del cliente nuovo (codice <N00001> sono stati assegnati al cliente già esistente "
               "(codice <C0001> )"))
      << Messages().toStdString();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPClienti"), 0);
  // The import is logged under the customer's IdUG with element type 2, even though no customer
  // was created.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE IdDispositivo = '001' AND TipoElemento = 2 AND "
                  "Chiave = '{G1}'"),
            1);
}

// With FlCreaDestinazione=1 the same match on the VAT number adds a delivery address to the found
// customer, and the IdUG is linked to that address.
TEST_P(ImportClientiTest, WithNewAddressesTheFoundCustomerGetsTheNextAddress) {
  SetOptions("SFVB", "01", "IdCausaleRegInc=INC\r\nFlCreaDestinazione=1");
  // Leaves a gap on purpose. The next address must be 3 + 1 = 4, the largest number plus one, and
  // not the free number 2.
  for (int n : {1, 3}) {
    Exec(
        "INSERT INTO Destinazioni ( IdContoTp, IdConto, IdDestinazione, RagioneSociale ) VALUES ( 'CL', 'C0001', :n, 'x' )",
        {{"n", n}});
  }
  StageCustomer("001", "CN", "N00001", "{G2}",
                {{"RagioneSociale", "Cantiere Rinaldi"}, {"Indirizzo", "Via Nuova 1"}, {"PartitaIVA", "02345670371"}});
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  EXPECT_TRUE(m.EseguiImportazioneClienti("001", "A1")) << Messages().toStdString();
  EXPECT_EQ(Scalar("SELECT RagioneSociale FROM Destinazioni WHERE IdConto = 'C0001' AND IdDestinazione = 4"),
            "Cantiere Rinaldi");
  EXPECT_EQ(Scalar("SELECT Indirizzo FROM Destinazioni WHERE IdConto = 'C0001' AND IdDestinazione = 4"), "Via Nuova 1");
  // The agent is the one given to the import call, as the staged row names none.
  EXPECT_EQ(Scalar("SELECT IdAgente1 FROM Destinazioni WHERE IdConto = 'C0001' AND IdDestinazione = 4"), "A1");
  EXPECT_EQ(Scalar("SELECT IdUG FROM FVClienti WHERE IdConto = 'C0001' AND IdDestinazione = 4"), "{G2}");
  // Address 0 must stay without a link: the identifier stands for the new address and not for the
  // customer as a whole.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVClienti WHERE IdConto = 'C0001' AND IdDestinazione = 0"), 0);
  // Sent again: no second address.
  StageCustomer("001", "CN", "N00001", "{G2}",
                {{"RagioneSociale", "Cantiere Rinaldi"}, {"Indirizzo", "Via Nuova 1"}, {"PartitaIVA", "02345670371"}});
  EXPECT_TRUE(m.EseguiImportazioneClienti("001", "A1"));
  // Addresses 1, 3 and 4. A fourth one would mean that the link to {G2} was not recognised.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Destinazioni WHERE IdConto = 'C0001'"), 3);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPClienti"), 0);
}

// Covers the codes given without the counter. A provisional code that is free is kept; otherwise
// the code is a three-character prefix and the next number in five digits.
TEST_P(ImportClientiTest, NewCodes) {
  Exec("UPDATE FVDispositivi SET PrefissoNuoviClienti = 'A07' WHERE IdDispositivo = '001'");
  Exec("UPDATE FVDispositivi SET PrefissoNuoviClienti = 'B09' WHERE IdDispositivo = '002'");
  // The larger number goes in first, so a result of 13 shows that the maximum counts and not the
  // code inserted last.
  for (const char* code : {"A0700012", "A0700007"}) {
    Exec("INSERT INTO Clienti ( IdConto, RagioneSociale, IdContoTp ) VALUES ( :c, 'x', 'CL' )", {{"c", QString(code)}});
  }
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  // For A0700007 the largest number under A07 is 12, which gives A0700013. B09 has no codes yet
  // and starts at 1. Device 009 has no prefix, so C0001 supplies C00; the expected 7 means that
  // the largest number under C00 is 6.
  struct Case {
    const char* what;
    const char* device;
    const char* provisional;
    const char* expected;
  } cases[] = {
      {"provisional code free", "001", "N00009", "N00009"},
      {"taken: the largest number of the prefix + 1", "001", "A0700007", "A0700013"},
      {"taken, no code of the prefix", "002", "C0001", "B0900001"},
      {"taken, device not in the table: the code's first three characters", "009", "C0001", "C0000007"},
  };
  for (const Case& c : cases) {
    // Starts as true so that the call has to clear it; a flag left untouched would fail the test.
    bool counter = true;
    EXPECT_EQ(m.NuovoCodiceCliente(c.device, c.provisional, counter), QString(c.expected)) << c.what;
    EXPECT_FALSE(counter) << c.what;
  }
  // A number part that is not a number.
  Exec("INSERT INTO Clienti ( IdConto, RagioneSociale, IdContoTp ) VALUES ( 'B090001X', 'x', 'CL' )");
  // B090001X shares the prefix B09, but its rest, 0001X, can't be read as a number. The call must
  // throw and not skip the code.
  bool counter = false;
  try {
    m.NuovoCodiceCliente("002", "C0001", counter);
    ADD_FAILURE() << "no error";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "Errore in calcolo codice nuovo cliente");
  }
}

// With FlTipoCodifica=1 codes come from the counter Clienti_CP, as eight digits with leading
// zeros, and the provisional code is not used even when it is free.
TEST_P(ImportClientiTest, CounterModeStartsTheCounterAndNeverGivesACodeTwice) {
  SetOptions("BBAS", "01", "FlTipoCodifica=1");
  // -1 stands for a counter that doesn't exist yet, so the import has to start it itself.
  ASSERT_EQ(Counter("Clienti_CP"), -1);
  StageCustomer("001", "CN", "N00001", "{G1}", {{"RagioneSociale", "Primo"}, {"Localita", "Bologna"}});
  StageCustomer("001", "CN", "N00002", "{G2}", {{"RagioneSociale", "Secondo"}, {"Localita", "Imola"}});
  // The closing list of new customers hears of both once they are committed.
  TFXzqvAgentiDMAgenti agenti(nullptr, company.get());
  // The import finds the list through this global pointer. It points to a local object and is
  // therefore set back to null before the test ends.
  FXzqvAgentiDMAgenti = &agenti;
  // The list's tables have to be open before the import adds customers to them.
  agenti.AproTabelleStampa();
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  EXPECT_TRUE(m.EseguiImportazioneClienti("001", "A1")) << Messages().toStdString();
  EXPECT_EQ(agenti.ElencoClientiNuoviFDM->RecordCount(), 2);
  FXzqvAgentiDMAgenti = nullptr;
  EXPECT_EQ(Scalar("SELECT RagioneSociale FROM Clienti WHERE IdConto = '00000001'"), "Primo");
  EXPECT_EQ(Scalar("SELECT RagioneSociale FROM Clienti WHERE IdConto = '00000002'"), "Secondo");
  EXPECT_EQ(Scalar("SELECT IdAgente1 FROM Clienti WHERE IdConto = '00000002'"), "A1");
  EXPECT_EQ(Scalar("SELECT IdContoTp FROM Clienti WHERE IdConto = '00000002'"), "CL");
  EXPECT_EQ(Scalar("SELECT IdUG FROM FVClienti WHERE IdConto = '00000002' AND IdDestinazione = 0"), "{G2}");
  // Two customers, two steps: the counter ends on the last number given.
  EXPECT_EQ(Counter("Clienti_CP"), 2);
  // A code someone wrote by hand is skipped, not given again.
  Exec("INSERT INTO Clienti ( IdConto, RagioneSociale, IdContoTp ) VALUES ( '00000003', 'a mano', 'CL' )");
  bool counter = false;
  // The counter stands at 2, so 3 is tried first, found taken, and passed over for 4.
  EXPECT_EQ(m.NuovoCodiceCliente("001", "N00003", counter), "00000004");
  EXPECT_TRUE(counter);
}

// Fixes the three search texts and then the choice between them. VAT number and fiscal code find a
// customer by themselves; the third search needs name, additional data, address and town to agree.
TEST_P(ImportClientiTest, TheSearchesTakeTheNewestNotObsoleteCustomerAndForeignersByNameOnly) {
  // Index 0 searches by VAT number, 1 by fiscal code, 2 by name and address. All three leave out
  // states from 10 up and take the latest creation date.
  EXPECT_EQ(TFXzqvAgentiDMElaborazioni::TestoRicercaCliente(XSqlDialect::ForKind(tdbSQLServer), 0),
            "SELECT TOP 1 IdConto FROM Clienti WHERE IdIso = :Iso AND PartitaIva = :PIva AND IdStato < 10 ORDER BY "
            "DataCreazione DESC");
  EXPECT_EQ(TFXzqvAgentiDMElaborazioni::TestoRicercaCliente(XSqlDialect::ForKind(tdbSQLServer), 1),
            "SELECT TOP 1 IdConto FROM Clienti WHERE CodiceFiscale = :CodiceFiscale AND IdStato < 10 ORDER BY "
            "DataCreazione DESC");
  EXPECT_EQ(TFXzqvAgentiDMElaborazioni::TestoRicercaCliente(XSqlDialect::ForKind(tdbSQLServer), 2),
            "SELECT TOP 1 IdConto FROM Clienti WHERE RagioneSociale = :RagSoc AND DatiAggiuntivi = :DatiAgg AND "
            "Indirizzo = :Indirizzo AND Localita = :Localita AND IdStato < 10 ORDER BY DataCreazione DESC");

  // Inserts customers that share name and address and are all French; the updates below then set
  // apart those meant for the other searches.
  auto customer = [&](const char* code, const char* vat, const char* fiscal, int state, const QDate& created) {
    Exec(
        "INSERT INTO Clienti ( IdConto, IdContoTp, RagioneSociale, DatiAggiuntivi, Indirizzo, Localita, IdIso, "
        "PartitaIva, CodiceFiscale, IdStato, DataCreazione ) VALUES ( :c, 'CL', 'Dupont SARL', '', 'Rue 1', 'Paris', "
        "'FR', :v, :f, :s, :d )",
        {{"c", code}, {"v", vat}, {"f", fiscal}, {"s", state}, {"d", QDateTime(created, QTime(0, 0))}});
  };
  customer("V0001", "11111111111", "", 0, QDate(2020, 1, 1));
  customer("V0002", "11111111111", "", 0, QDate(2024, 1, 1));
  customer("V0003", "11111111111", "", 10, QDate(2025, 1, 1));  // obsolete
  customer("V0004", "", "FSCL0001", 12, QDate(2025, 1, 1));     // obsolete
  Exec("UPDATE Clienti SET IdIso = 'IT' WHERE IdConto IN ( 'V0001', 'V0002', 'V0003' )");
  // Moves the state from 12 to 10, the lowest value that IdStato < 10 excludes.
  Exec("UPDATE Clienti SET IdStato = 10 WHERE IdConto = 'V0004'");
  // Renames the first four so that the search by name and address can find V0005 alone.
  Exec("UPDATE Clienti SET RagioneSociale = 'Altra' WHERE IdConto IN ( 'V0001', 'V0002', 'V0003', 'V0004' )");
  customer("V0005", "FR999", "", 0, QDate(2019, 1, 1));

  // Three customers share the Italian VAT number. V0003 is the newest but has state 10, so V0002
  // of 2024 wins over V0001 of 2020. In the last case V0005 has the very VAT number that was
  // staged; the empty result proves that a French number is not searched.
  struct Case {
    const char* what;
    QVariantMap staged;
    const char* expected;
  } cases[] = {
      {"VAT number, Italian: the newest not obsolete", {{"IdIso", "IT"}, {"PartitaIVA", "11111111111"}}, "V0002"},
      {"VAT number, empty ISO counts as Italian", {{"IdIso", ""}, {"PartitaIVA", "11111111111"}}, "V0002"},
      {"fiscal code of an obsolete customer", {{"CodiceFiscale", "FSCL0001"}, {"RagioneSociale", "nessuno"}}, ""},
      {"French VAT number: never by it; by name and address",
       {{"IdIso", "FR"},
        {"PartitaIVA", "FR999"},
        {"RagioneSociale", "Dupont SARL"},
        {"DatiAggiuntivi", ""},
        {"Indirizzo", "Rue 1"},
        {"Localita", "Paris"}},
       "V0005"},
      {"French, another address",
       {{"IdIso", "FR"},
        {"PartitaIVA", "FR999"},
        {"RagioneSociale", "Dupont SARL"},
        {"DatiAggiuntivi", ""},
        {"Indirizzo", "Rue 2"},
        {"Localita", "Paris"}},
       ""},
  };
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  for (const Case& c : cases) {
    // Keeps a single staged row per case, which is the row the search reads from the opened
    // dataset.
    Exec("DELETE FROM FVTMPClienti");
    StageCustomer("001", "CN", "N1", "{G}", c.staged);
    m.ApriClientiDispositivo("001");
    ASSERT_EQ(m.cdsClienti->RecordCount(), 1);
    EXPECT_EQ(m.CercaClienteEsistente(m.cdsClienti), QString(c.expected)) << c.what;
  }
}

// Each customer succeeds or fails alone: the failure of the second neither undoes the first nor
// keeps the third out, but the call as a whole returns false.
TEST_P(ImportClientiTest, ABadCustomerIsLeftStagedAndTheOthersGoIn) {
  StageCustomer("001", "CN", "N00001", "{G1}", {{"RagioneSociale", "Primo"}, {"Localita", "Bologna"}});
  StageCustomer("001", "CN", "N00002", "{G2}", {{"RagioneSociale", "Secondo"}, {"Localita", "Imola"}});
  StageCustomer("001", "CN", "N00003", "{G3}", {{"RagioneSociale", "Terzo"}, {"Localita", "Faenza"}});
  // The second one's agents' data row is there already.
  Exec("INSERT INTO FVClienti ( IdConto, IdDestinazione, IdUG ) VALUES ( 'N00002', 0, '{ALTRO}' )");
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  EXPECT_FALSE(m.EseguiImportazioneClienti("001", "A1"));
  EXPECT_EQ(Scalar("SELECT RagioneSociale FROM Clienti WHERE IdConto = 'N00001'"), "Primo");
  EXPECT_EQ(Scalar("SELECT RagioneSociale FROM Clienti WHERE IdConto = 'N00003'"), "Terzo");
  // The failed customer leaves nothing half done: no row in Clienti, and the existing link below
  // keeps its own identifier.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Clienti WHERE IdConto = 'N00002'"), 0);
  EXPECT_EQ(Scalar("SELECT IdUG FROM FVClienti WHERE IdConto = 'N00002'"), "{ALTRO}");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPClienti WHERE IdDispositivo = '001'"), 1);
  // The one row left in staging is the failed customer, which a later import can then try again.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPClienti WHERE IdConto = 'N00002'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati WHERE TipoElemento = 2"), 2);
  // Fatal, because back() on an empty list is undefined.
  ASSERT_FALSE(messages.Texts().isEmpty());
  EXPECT_EQ(messages.presenter->Shown().back().title, "Attenzione");
}

// Separates two kinds of repetition: running the import again with nothing staged, and a device
// that stages a customer whose IdUG was already imported.
TEST_P(ImportClientiTest, AReRunImportsNothingAndACustomerSentAgainCreatesNothing) {
  // Counted at the start, since the company has addresses of its own and the test can't expect
  // zero.
  const long long destinazioni = Count("SELECT COUNT(*) FROM Destinazioni");  // the DEMO company's
  StageCustomer("001", "CN", "N00001", "{G1}", {{"RagioneSociale", "Primo"}, {"Localita", "Bologna"}});
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  ASSERT_TRUE(m.EseguiImportazioneClienti("001", "A1"));
  const long long clienti = Count("SELECT COUNT(*) FROM Clienti");
  EXPECT_TRUE(m.EseguiImportazioneClienti("001", "A1"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Clienti"), clienti);

  // The device sends the same customer again.
  messages.presenter->Clear();
  StageCustomer("001", "CN", "N00001", "{G1}", {{"RagioneSociale", "Primo"}, {"Localita", "Bologna"}});
  EXPECT_TRUE(m.EseguiImportazioneClienti("001", "A1"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Clienti"), clienti);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVClienti WHERE IdUG = '{G1}'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Destinazioni"), destinazioni);
  // The repeated row is removed from staging although nothing was created, so it doesn't come back
  // at each import.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPClienti"), 0);
  // Equality of the whole list: the notice about the known customer appears once, and nothing else
  // is shown.
  EXPECT_EQ(messages.Texts(), QStringList{importmsg::ClienteNuovoGiaImportato("N00001")});
}

// Settles who wins when the configuration and the device both give a value. IdCausale is FT from
// the options although ZZ was staged; Telefono1 has no default, so the staged number is used.
TEST_P(ImportClientiTest, DefaultsComeFirstAndStagedValuesFillWhatTheyLeaveEmpty) {
  SetOptions("BBAS", "04", "NumCopieBolla=2\r\nNumCopieFattura=3");
  SetOptions("SFVB", "01",
             "IdMastro=CLIT\r\nIdTipoTrasporto=4\r\nFlVariaSconti=1\r\nFlDocAbituale=1\r\nIdCausaleFAT=FT");
  SetOptions("SFB", "01", "FlStPrezzoBolla=0");
  StageCustomer("001", "CN", "N00001", "{G1}",
                {{"RagioneSociale", "Nuovo"}, {"Telefono1", "051 1"}, {"IdCausale", "ZZ"}});
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  ASSERT_TRUE(m.EseguiImportazioneClienti("001", "A1")) << Messages().toStdString();
  EXPECT_EQ(Scalar("SELECT IdMastro FROM Clienti WHERE IdConto = 'N00001'"), "CLIT");  // the default wins
  EXPECT_EQ(Scalar("SELECT Telefono1 FROM Clienti WHERE IdConto = 'N00001'"), "051 1");
  // Collects defaults from three configuration sections: the copies from BBAS, the transport type
  // from SFVB and the price flag from SFB. FlStLottiDdt is expected as 1 without an option set for
  // it here.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM Clienti WHERE IdConto = 'N00001' AND NumCopieBolla = 2 AND NumCopieFattura = 3 "
                  "AND IdTipoTrasporto = 4 AND FlStPrezzoBolla = 0 AND FlStLottiDdt = 1"),
            1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVClienti WHERE IdConto = 'N00001' AND FlVariaSconti = 1 AND FlDocAbituale = 1 "
                  "AND IdCausale = 'FT'"),
            1);
  // The searches for an existing customer sort by this date, so a new customer must have it.
  EXPECT_FALSE(Scalar("SELECT DataCreazione FROM Clienti WHERE IdConto = 'N00001'").isEmpty());
  // Its account, which the document rules test before the customer's documents.
  EXPECT_EQ(Scalar("SELECT DsConto FROM PianoConti WHERE IdContoTp = 'CL' AND IdConto = 'N00001'"), "Nuovo");
}

// A row staged with type CL names a customer that exists already. Its data is updated in place,
// with no link in FVClienti and no entry in the import log, as both belong to new customers.
TEST_P(ImportClientiTest, AKnownCustomersRowUpdatesItAndNothingElse) {
  StageCustomer("001", "CL", "C0002", "", {{"RagioneSociale", "Edilcasa Marchetti S.r.l."}, {"Localita", "Modena"}});
  Exec("UPDATE FVTMPClienti SET IdDestinazione = 0");
  // The same code from another device with a different name: if the import ignored the device,
  // this name could end up on the customer.
  StageCustomer("002", "CL", "C0002", "", {{"RagioneSociale", "altro dispositivo"}});
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  EXPECT_TRUE(m.EseguiImportazioneClienti("001", "A1")) << Messages().toStdString();
  EXPECT_EQ(Scalar("SELECT RagioneSociale FROM Clienti WHERE IdConto = 'C0002'"), "Edilcasa Marchetti S.r.l.");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVClienti"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTavoImportati"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPClienti WHERE IdDispositivo = '001'"), 0);
  // The other device's row must still wait for its own import.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM FVTMPClienti WHERE IdDispositivo = '002'"), 1);
  // A device with nothing staged: true, no transaction, no message.
  messages.presenter->Clear();
  EXPECT_TRUE(m.EseguiImportazioneClienti("003", "A3"));
  EXPECT_TRUE(messages.Texts().isEmpty());
}

TAVO_INSTANTIATE_BACKENDS(ImportClientiTest);
