// Document utilities of the document rules module: notes to print, the
// customer's country, destinations, delivery address, invoicing codes, zero
// prices, references spread over notes, risk values, framework agreements.
#include "DocumentsFixture.h"

#include "erp/base/CodiciDocumento.h"
#include "erp/documents/DocumentMessages.h"
#include "framework/data/XDBClient.h"
#include "framework/shell/KMessages.h"

using namespace documentstest;

namespace {

// Builds an in-memory dataset and returns it with one new record, not posted, so a test can set
// its fields and pass it on as a document row or head. The definitions must all be added before
// CreateDataSet, which builds the fields from them. The size counts for wide strings alone. The
// caller owns the dataset and must keep it alive while a service uses it.
std::unique_ptr<TXCustomClientDataSet> MemoryRow(const QList<QPair<QString, TFieldType>>& fields, int size = 250) {
  auto ds = std::make_unique<TXCustomClientDataSet>();
  for (const auto& [name, type] : fields) ds->FieldDefs().Add(name, type, type == ftWideString ? size : 0);
  ds->CreateDataSet();
  ds->Append();
  return ds;
}

// Adds nothing to the fixture; it gives these tests a suite name to be instantiated under.
class UtilitiesTest : public DocumentsTest {};

TEST_P(UtilitiesTest, NotesOfEveryTypeAndOfTheCausalJoinInEndDateOrder) {
  auto nota = [&](int tipo, const char* causale, int n, QDate da, QDate a, const char* testo) {
    Insert("CfgNoteStampaDocs", {{"FlTipoDocumento", tipo},
                                 {"IdCausale", causale},
                                 {"Progressivo", n},
                                 {"DataInizio", da},
                                 {"DataFine", a},
                                 {"Note", testo}});
  };
  // Type -1 with an empty causal stands for every document. The notes are inserted out of end-date
  // order, and the last three must never appear: another causal, another type and an expired
  // period.
  nota(-1, "", 1, QDate(2026, 1, 1), QDate(2026, 12, 31), "Tutti fino a dicembre");
  nota(-1, "", 2, QDate(2026, 1, 1), QDate(2026, 6, 30), "Tutti fino a giugno");
  nota(1, "FTV", 1, QDate(2026, 3, 1), QDate(2026, 9, 30), "Causale fino a settembre");
  nota(1, "NCV", 1, QDate(2026, 1, 1), QDate(2026, 12, 31), "Altra causale");
  nota(0, "", 1, QDate(2026, 1, 1), QDate(2026, 12, 31), "Altro tipo");
  nota(-1, "", 3, QDate(2025, 1, 1), QDate(2025, 12, 31), "Scaduta");
  // On 10 April three notes are in force, and they come out by end date: 30 June, 30 September, 31
  // December. Sorting by number or by insertion would put December first. With no starting text
  // there is no leading line break.
  EXPECT_EQ(sbas->LeggiNoteDocumento(tipodoc::kFatturaCliente, "FTV", Day(2026, 4, 10), ""),
            "Tutti fino a giugno\r\nCausale fino a settembre\r\nTutti fino a dicembre");
  // On 10 February the causal's note, valid from 1 March, has not begun yet. The text passed in
  // stays in front of the notes that are added.
  EXPECT_EQ(sbas->LeggiNoteDocumento(tipodoc::kFatturaCliente, "FTV", Day(2026, 2, 10), "Nota"),
            "Nota\r\nTutti fino a giugno\r\nTutti fino a dicembre");
}

TEST_P(UtilitiesTest, ACustomerIsSubjectWhenItsCountryIsItaly) {
  // The countries are set here so that the answers do not depend on the demo customers.
  Exec("UPDATE Clienti SET IdIso = 'IT' WHERE IdConto = 'C0001'");
  Exec("UPDATE Clienti SET IdIso = 'AT' WHERE IdConto = 'C0002'");
  EXPECT_TRUE(sbas->ProdottiAA_ClienteSoggetto("C0001", 0, "XX"));
  EXPECT_FALSE(sbas->ProdottiAA_ClienteSoggetto("C0002", 0, "XX"));
  // A customer that does not exist is simply not subject; no error is raised.
  EXPECT_FALSE(sbas->ProdottiAA_ClienteSoggetto("C9999", 0, "XX"));
  // C0002 is still Austrian, yet passing IT as the third argument makes it subject. XX, passed
  // above, leaves the answer to the customer's own country.
  EXPECT_TRUE(sbas->ProdottiAA_ClienteSoggetto("C0002", 0, "IT"));
}

TEST_P(UtilitiesTest, AnAccountWithUsableDestinationsAsksBeforeADocumentWithoutOne) {
  auto dest = [&](int id, int utilizzo, QVariant obsoleto, int tipo = 0) {
    Insert("Destinazioni", {{"IdContoTp", "CL"},
                            {"IdConto", "C0001"},
                            {"IdDestinazione", id},
                            {"RagioneSociale", "Sede"},
                            {"FlUtilizzo", utilizzo},
                            {"DataObsoleto", obsoleto},
                            {"FlTipo", tipo}});
  };
  // Starts from no destinations, because the message checked below states how many there are.
  Exec("DELETE FROM Destinazioni WHERE IdContoTp = 'CL' AND IdConto = 'C0001'");
  dest(1, 0, QVariant());
  dest(2, 1, QDate(2026, 12, 31));                                           // obsolete later: still usable
  dest(3, 1, QDate(2026, 1, 31));                                            // obsolete before the date
  dest(4, 0, QVariant(), 1);                                                 // another kind
  EXPECT_TRUE(sbas->ControllaDestinazioni("CL", "C0001", Day(2026, 3, 1)));  // check off
  EXPECT_TRUE(Shown().isEmpty());
  SetOption("SBAS", "01", "FlCheckDestinazione", "1");
  // Destinations 1 and 2 count on 1 March 2026, whatever their FlUtilizzo. Number 3 became
  // obsolete on 31 January and number 4 is of another kind, hence the "2" in the message. No
  // answer was queued, and the document is refused.
  EXPECT_FALSE(sbas->ControllaDestinazioni("CL", "C0001", Day(2026, 3, 1)));
  EXPECT_EQ(Shown(),
            QStringList{"Attenzione il cliente ha 2 destinazioni e non ne è stata specificata nessuna. Proseguo ?"});
  presenter->QueueAnswer(mrYes);
  EXPECT_TRUE(sbas->ControllaDestinazioni("CL", "C0001", Day(2026, 3, 1)));
  // An unanswered question gives false, as seen above, so true here means that this customer
  // raised no question.
  EXPECT_TRUE(sbas->ControllaDestinazioni("CL", "C0002", Day(2026, 3, 1)));
}

TEST_P(UtilitiesTest, CancelledRowsAreLookedForOnlyInOrders) {
  // Two orders with one row each. The cancellation refers to row 11, so the service has to go from
  // the order's head to its rows to find it.
  Insert("OrdiniCliRighe", {{"KOrdiniCliR", 11}, {"KOrdiniCliT", 5}, {"NumOrdine", 1024}});
  Insert("OrdiniCliRighe", {{"KOrdiniCliR", 12}, {"KOrdiniCliT", 6}, {"NumOrdine", 1024}});
  Insert("AnnullamentiOrdini", {{"KAnnullamento", 1}, {"FlTipoDocumento", tipodoc::kOrdineCliente}, {"KOrdineR", 11}});
  EXPECT_TRUE(sbas->CheckAnnullamentoOrdini(tipodoc::kOrdineCliente, 5));
  EXPECT_FALSE(sbas->CheckAnnullamentoOrdini(tipodoc::kOrdineCliente, 6));
  // Key 5 is the same as in the first check, but the cancellation is stored for customer orders.
  // Keys repeat between document types, so the type has to match as well.
  EXPECT_FALSE(sbas->CheckAnnullamentoOrdini(tipodoc::kOrdineFornitore, 5));
  EXPECT_FALSE(sbas->CheckAnnullamentoOrdini(tipodoc::kBollaCliente, 5));
}

TEST_P(UtilitiesTest, AForeignAccountNeedsAVatNumberOrAFiscalCode) {
  // C0099 is foreign with neither code, C0098 is foreign with a fiscal code alone, and C0097 has
  // no country and no codes. The last one passes, so the requirement falls on accounts with a
  // foreign country.
  Insert("PianoConti", {{"IdContoTp", "CL"}, {"IdConto", "C0099"}, {"DsConto", "Estero"}, {"IdISO", "DE"}});
  Insert(
      "PianoConti",
      {{"IdContoTp", "CL"}, {"IdConto", "C0098"}, {"DsConto", "Estero"}, {"IdISO", "DE"}, {"CodiceFiscale", "X123"}});
  Insert("PianoConti", {{"IdContoTp", "CL"}, {"IdConto", "C0097"}, {"DsConto", "Italia"}});
  QString errore;
  EXPECT_TRUE(sbas->CheckCodicePerFatturazione("CL", "C0098", errore));
  EXPECT_TRUE(sbas->CheckCodicePerFatturazione("CL", "C0097", errore));
  // Accounts that pass leave the message empty, so the text compared further down comes from the
  // refusal.
  EXPECT_EQ(errore, "");
  EXPECT_FALSE(sbas->CheckCodicePerFatturazione("CL", "C0099", errore));
  EXPECT_EQ(errore, documentmsg::PartitaIvaCodiceFiscaleAssenti("CL", "C0099"));
  // Without the message argument the same refusal arrives as an exception with the same text, so a
  // caller that passes no string can't miss it.
  try {
    sbas->CheckCodicePerFatturazione("CL", "C0099");
    ADD_FAILURE() << "no exception";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), documentmsg::PartitaIvaCodiceFiscaleAssenti("CL", "C0099"));
  }
}

TEST_P(UtilitiesTest, OnlyAnExactlyZeroPriceAsksForAttention) {
  // There is no rounding before the test against zero: 0.001 counts as a price. In the next check
  // the third argument is false, and then even a zero price asks for nothing.
  EXPECT_FALSE(sbas->DocsControllaPrezzo(tipodoc::kFatturaCliente, "", true, 0.001L));
  EXPECT_FALSE(sbas->DocsControllaPrezzo(tipodoc::kFatturaCliente, "", false, 0));
  EXPECT_TRUE(sbas->DocsControllaPrezzo(tipodoc::kFatturaCliente, "", true, 0));
  EXPECT_TRUE(sbas->DocsControllaPrezzo(tipodoc::kFatturaCliente, "VIT-M6X20", true, 0));
  EXPECT_FALSE(
      sbas->DocsControllaPrezzo(tipodoc::kBollaCliente, "VIT-M6X20", true, 0));  // SVEN 01 FlControlloPrezzo off
  // The option extends the check to delivery notes, but just for rows with a product: the empty
  // code below still passes. Invoices and fee notes ask even without a product.
  SetOption("SVEN", "01", "FlControlloPrezzo", "1");
  EXPECT_TRUE(sbas->DocsControllaPrezzo(tipodoc::kBollaCliente, "VIT-M6X20", true, 0));
  EXPECT_FALSE(sbas->DocsControllaPrezzo(tipodoc::kBollaCliente, "", true, 0));
  EXPECT_TRUE(sbas->DocsControllaPrezzo(tipodoc::kParcella, "", true, 0));
}

TEST_P(UtilitiesTest, AReferenceLongerThanSixtyCharactersGoesOnInTheNotesOfTheType) {
  // 60 characters plus 15 make 75, so the part beyond the limit is exactly the 15 letters from a
  // to o and is easy to recognise in the notes.
  const QString rif = QString("R").repeated(60) + "abcdefghijklmno";  // 75 characters
  // Each pair gives a type and the note fields that must receive the remainder. Type 4 has none:
  // the remainder is written to no note.
  for (const auto& [tipo, note] : {std::pair{0, QStringList{"Note01", "Note02"}},
                                   {1, QStringList{"Note02"}},
                                   {2, QStringList{"NoteOrdine", "Note01", "Note02"}},
                                   {4, QStringList{}}}) {
    SCOPED_TRACE(tipo);
    // A new row for each type, so that notes written for one can't pass for those of the next.
    auto righe = MemoryRow({{"Descrizione", ftWideString},
                            {"Note01", ftWideString},
                            {"Note02", ftWideString},
                            {"NoteOrdine", ftWideString}});
    sbas->AssegnaRiferimentoARigoDocumento(tipo, righe.get(), rif);
    // The description keeps all 75 characters; the notes receive a copy of the excess, not a part
    // cut away from it.
    EXPECT_EQ(righe->FieldByName("Descrizione")->AsString(), rif);
    // All three fields are checked for each type, since the remainder in a wrong field is as much
    // an error as one missing.
    for (const char* campo : {"Note01", "Note02", "NoteOrdine"})
      EXPECT_EQ(righe->FieldByName(campo)->AsString(), note.contains(campo) ? QString("abcdefghijklmno") : QString())
          << campo;
  }
}

TEST_P(UtilitiesTest, ThePartOfADocumentsValueThatCountsForTheRisk) {
  // Set explicitly so that the expected values below do not depend on the demo company's setting.
  SetOption("SBAS", "02", "FlDdtC", "0");
  // The value passed is 100 throughout, and it counts either whole or not at all. Value kind 1
  // counts nothing for types 1 and 2 but everything for 11 and 6. Type 0 counts nothing for kinds
  // 0 and 1, and everything for 2 and 5.
  struct Case {
    int tipo, tipoValore;
    long double atteso;
  } cases[] = {{1, 1, 0},   {1, 0, 100}, {1, 2, 100}, {0, 0, 0},    {0, 1, 0},  {0, 2, 100},
               {0, 5, 100}, {2, 0, 100}, {2, 1, 0},   {11, 1, 100}, {6, 1, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("%1/%2").arg(c.tipo).arg(c.tipoValore).toStdString());
    EXPECT_EQ(sbas->GetValoreRischio(c.tipo, 100, c.tipoValore), c.atteso);
  }
}

TEST_P(UtilitiesTest, TheFrameworkAgreementsTextTakesItsDatesEveryTimeTheyAppear) {
  // Flagged for printing on delivery notes but not on invoices, so that one agreement covers both
  // answers.
  Insert("AccordiQuadroClientiAA", {{"IdCliente", "C0001"},
                                    {"DataInizio", QDate(2026, 1, 1)},
                                    {"DataFine", QDate(2026, 12, 31)},
                                    {"DsAccordo", "Accordo frutta"},
                                    {"DataAccordo", QDate(2025, 12, 15)},
                                    {"FlStampaDdt", 1},
                                    {"FlStampaFattura", 0}});
  // [DataAccordo] appears twice in the template, so replacing the first occurrence alone would
  // leave a placeholder in the printed text.
  Insert("TestiStampe",
         {{"CodStampa", 51},
          {"IdLingua", 0},
          {"NoteTesta", "[Descrizione] del [DataAccordo] ([DataAccordo]) dal [DataIniVal] al [DataFineVal]"}});
  EXPECT_EQ(sbas->GetDicituraAccordoQuadroAA("C0001", Day(2026, 3, 1), 0, tipodoc::kBollaCliente),
            "Accordo frutta del 15/12/2025 (15/12/2025) dal 01/01/2026 al 31/12/2026");
  // Type -1 skips the check on where the agreement is printed. The first 14 characters are exactly
  // "Accordo frutta", enough to show that the text was produced.
  EXPECT_EQ(sbas->GetDicituraAccordoQuadroAA("C0001", Day(2026, 3, 1), 0, -1).left(14), "Accordo frutta");
  EXPECT_EQ(sbas->GetDicituraAccordoQuadroAA("C0001", Day(2026, 3, 1), 0, tipodoc::kFatturaCliente),
            "");  // not printed on invoices
  EXPECT_EQ(sbas->GetDicituraAccordoQuadroAA("C0001", Day(2027, 3, 1), 0, tipodoc::kBollaCliente), "");  // expired
  EXPECT_EQ(sbas->GetDicituraAccordoQuadroAA("C0002", Day(2026, 3, 1), 0, tipodoc::kBollaCliente), "");
}

TEST_P(UtilitiesTest, TheDestinationTextOfAStoredOrAFreeAddressShortOrFull) {
  Insert("Destinazioni", {{"IdContoTp", "CL"},
                          {"IdConto", "C0001"},
                          {"IdDestinazione", 7},
                          {"RagioneSociale", "Magazzino"},
                          {"DatiAggiuntivi", "Rampa 2"},
                          {"Indirizzo", "Via Po 1"},
                          {"IdCap", "10100"},
                          {"Localita", "Torino"},
                          {"IdProvincia", "TO"}});
  // An in-memory head holding just the fields the address is read from. Its name differs from the
  // stored destination's, so the two sources can be told apart.
  auto testa = MemoryRow({{"FlTipoDest", ftInteger},
                          {"IdDestinazione", ftInteger},
                          {"ConsegnaMerce", ftWideMemo},
                          {"RagioneSociale", ftWideString}});
  testa->FieldByName("FlTipoDest")->SetAsInteger(1);
  testa->FieldByName("IdDestinazione")->SetAsInteger(7);
  testa->FieldByName("RagioneSociale")->SetAsString("Magazzino (testata)");
  // The short form joins the destination's key with the name written in the head, while the full
  // form takes everything from the stored destination and starts with "Magazzino" alone.
  EXPECT_EQ(sbas->LeggiDatiDestinazioneDoc(0, "CL", "C0001", testa.get(), ""), "7-Magazzino (testata)");
  EXPECT_EQ(sbas->LeggiDatiDestinazioneDoc(1, "CL", "C0001", testa.get(), ""),
            "7-Magazzino\nRampa 2\nVia Po 1\n10100 Torino TO");
  // Destination 7 belongs to C0001. For another customer the full form finds no record and returns
  // nothing.
  EXPECT_EQ(sbas->LeggiDatiDestinazioneDoc(1, "CL", "C0002", testa.get(), ""), "");

  tConsegnaMerce c;
  c.RagioneSociale = "Cantiere Rossi";
  c.Indirizzo = "Via Roma 3";
  c.IdCAP = "20100";
  c.Localita = "Milano";
  c.IdProvincia = "MI";
  testa->FieldByName("FlTipoDest")->SetAsInteger(2);
  // A free address travels in a single text field, so it is written with the service's own
  // SetConsegnaMerce, the same format that is read back below.
  testa->FieldByName("ConsegnaMerce")->SetAsString(sbas->SetConsegnaMerce(c));
  EXPECT_EQ(sbas->LeggiDatiDestinazioneDoc(0, "CL", "C0001", testa.get(), ""), "Cantiere Rossi");
  // The additional data were left empty, and their line stays in the text as a blank one: the
  // address keeps its number of lines.
  EXPECT_EQ(sbas->LeggiDatiDestinazioneDoc(1, "CL", "C0001", testa.get(), ""),
            "Cantiere Rossi\n\nVia Roma 3\n20100 Milano MI");
  // Any text form other than short and full, here 2, gives an empty string.
  EXPECT_EQ(sbas->LeggiDatiDestinazioneDoc(2, "CL", "C0001", testa.get(), ""), "");
  // The address text is still in the head, but destination type 0 says there is none, and the type
  // decides.
  testa->FieldByName("FlTipoDest")->SetAsInteger(0);
  EXPECT_EQ(sbas->LeggiDatiDestinazioneDoc(0, "CL", "C0001", testa.get(), ""), "");
}

// A plain test that runs once: composing the text needs no database, so the rules object is
// created directly, without the fixture.
TEST(DocumentRecords, AnEmptyDeliveryAddressGivesEightEmptyLines) {
  TDMISBas rules;
  tConsegnaMerce c;
  // Filled first, so that the empty line expected for this field shows that ClearConsegnaMerce
  // really emptied it.
  c.RagioneSociale = "x";
  ClearConsegnaMerce(c);
  // Empty fields are still written with their names, in a fixed order. The line breaks stand
  // between the lines, with none after the eighth.
  EXPECT_EQ(rules.SetConsegnaMerce(c),
            "RagioneSociale=\r\nDatiAggiuntivi=\r\nIndirizzo=\r\nIdCAP=\r\nLocalita=\r\n"
            "IdProvincia=\r\nNazione=\r\nIndirizzo2=");
}

TEST_P(UtilitiesTest, UnitPricesComeFromTheAmountsAndAreZeroWithoutAQuantity) {
  auto riga = MemoryRow(
      {{"_PrezzoNetto", ftFloat}, {"_PrezzoNN", ftFloat}, {"ImpN", ftFloat}, {"ImpNN", ftFloat}, {"Qta", ftFloat}});
  riga->FieldByName("ImpN")->SetAsFloat(100);
  riga->FieldByName("ImpNN")->SetAsFloat(90);
  // With quantity 0 both prices must come out as zero instead of dividing by it.
  riga->FieldByName("Qta")->SetAsFloat(0);
  sbas->CalcolaPrezzi(riga.get(), "ImpN", "ImpNN", "Qta", 2);
  EXPECT_EQ(riga->FieldByName("_PrezzoNetto")->AsFloat(), 0);
  EXPECT_EQ(riga->FieldByName("_PrezzoNN")->AsFloat(), 0);
  // The two prices are computed again from the amounts: 100 / 3 = 33.333..., kept at two decimals
  // as 33.33, and 90 / 3 = 30. The tolerance only absorbs the binary representation of the
  // decimals.
  riga->FieldByName("Qta")->SetAsFloat(3);
  sbas->CalcolaPrezzi(riga.get(), "ImpN", "ImpNN", "Qta", 2);
  EXPECT_NEAR(double(riga->FieldByName("_PrezzoNetto")->AsFloat()), 33.33, 1e-9);
  EXPECT_NEAR(double(riga->FieldByName("_PrezzoNN")->AsFloat()), 30.0, 1e-9);
}

TEST_P(UtilitiesTest, NotesOfAFulfilledProductAndDescriptionsOfExpenseItems) {
  // NOTE1 has ordinary notes and NOTE2 fixed ones. The service returns the first and gives an
  // empty text for the second.
  Insert("Articoli",
         {{"IdProdotto", "NOTE1"}, {"DsProdotto", "Con note"}, {"Note", "Maneggiare con cura"}, {"FlNoteFisse", 0}});
  Insert("Articoli", {{"IdProdotto", "NOTE2"}, {"DsProdotto", "Note fisse"}, {"Note", "Sempre"}, {"FlNoteFisse", 1}});
  Insert("DescrLingua", {{"Tabella", "Articoli"}, {"Codice", "NOTE1"}, {"IdLingua", 2}, {"Note", "Handle with care"}});
  // A translation that exists but is empty must count as missing, so language 3 falls back to the
  // product's own notes.
  Insert("DescrLingua", {{"Tabella", "Articoli"}, {"Codice", "NOTE1"}, {"IdLingua", 3}, {"Note", ""}});
  EXPECT_EQ(sbas->LeggiNoteDaProdottoEvaso("NOTE1", 0), "Maneggiare con cura");
  EXPECT_EQ(sbas->LeggiNoteDaProdottoEvaso("NOTE1", 2), "Handle with care");
  EXPECT_EQ(sbas->LeggiNoteDaProdottoEvaso("NOTE1", 3), "Maneggiare con cura") << "an empty translation";
  EXPECT_EQ(sbas->LeggiNoteDaProdottoEvaso("NOTE2", 0), "");
  EXPECT_EQ(sbas->LeggiNoteDaProdottoEvaso("NONE", 2), "");
  // The checks above rely on this option being on without the test setting it. With 0, even a
  // product that has notes gives none.
  SetOption("SBAS", "01", "FlAssNoteProdEva", "0");
  EXPECT_EQ(sbas->LeggiNoteDaProdottoEvaso("NOTE1", 0), "");

  Insert("VociRecupero", {{"IdVoceRecupero", "TRASP"}, {"DsVoceRecupero", "Spese di trasporto"}});
  EXPECT_EQ(sbas->LeggiDsVoceRecupero("TRASP", 0, ""), "Spese di trasporto");
  // In language 0 a description already written on the row wins over the one in the table.
  EXPECT_EQ(sbas->LeggiDsVoceRecupero("TRASP", 0, "Trasporto a carico"), "Trasporto a carico");
  EXPECT_EQ(sbas->LeggiDsVoceRecupero("NONE", 2, ""), "");
  EXPECT_EQ(sbas->LeggiDsVoceRecupero("TRASP", 2, ""), "Spese di trasporto") << "no languages service";
  // The translation comes through a function the rules object is given from outside. Until it is
  // assigned, any language falls back to the base description, as the check above shows. This one
  // knows a single item in language 2 and answers with an empty string for the rest.
  sbas->LeggiDescrizioneLingua = [](const QString& tabella, const QString& codice, int lingua) {
    return tabella == "VociRecupero" && codice == "TRASP" && lingua == 2 ? QString("Transport costs") : QString();
  };
  // In a foreign language the order is reversed: the translation wins over the row's own
  // description. For language 3 the function returns nothing, so the base description is used.
  EXPECT_EQ(sbas->LeggiDsVoceRecupero("TRASP", 2, "Trasporto a carico"), "Transport costs");
  EXPECT_EQ(sbas->LeggiDsVoceRecupero("TRASP", 3, ""), "Spese di trasporto");
}

TAVO_INSTANTIATE_BACKENDS(UtilitiesTest);

}  // namespace
