// VAT codes of document rows: product, exemption, reverse charge, private EU
// customers; the agreement of a document's codes on the OSS/IOSS regime.
#include "DocumentsFixture.h"

#include "erp/base/CodiciDocumento.h"
#include "erp/base/DMI_Base.h"
#include "erp/documents/DocumentMessages.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFields.h"
#include "support/DemoTipiRigo.h"

using namespace documentstest;

namespace {

// Returns an open in-memory dataset without any record, so the caller appends and posts its own.
// Wide strings hold 40 characters, enough for the codes used here. The caller owns the dataset.
std::unique_ptr<TXCustomClientDataSet> Memory(const QList<QPair<QString, TFieldType>>& fields) {
  auto ds = std::make_unique<TXCustomClientDataSet>();
  for (const auto& [name, type] : fields) ds->FieldDefs().Add(name, type, type == ftWideString ? 40 : 0);
  ds->CreateDataSet();
  return ds;
}

// Works on one in-memory document head, `testa`, which the Testa method rewrites before each
// check. The product, customer and national-code rows are real ones in the database, so a result
// depends on the head just written together with what the test has stored.
class VatCodesTest : public DocumentsTest {
 protected:
  void SetUp() override {
    DocumentsTest::SetUp();
    // A skip in the base setup leaves only that function and comes back here, so it has to be
    // checked again before going on.
    if (IsSkipped()) return;
    testa = Memory({{"IdClienteTp", ftWideString},
                    {"IdCliente", ftWideString},
                    {"IdDestinazione", ftInteger},
                    {"IdEsenzione", ftWideString},
                    {"DataDocumento", ftDate},
                    {"FlTipoRegimeOSS", ftInteger},
                    {"SpeseIncasso", ftFloat},
                    {"SpeseTrasporto", ftFloat},
                    {"SpeseImballo", ftFloat},
                    {"SpeseVarie", ftFloat}});
  }
  void Testa(const QString& tipo, const QString& cliente, const QString& esenzione, int regime = 0,
             double incasso = 0) {
    // The first call creates the head and later ones edit the same record, so there is never more
    // than one. Every field listed below is written each time, so nothing set by a previous case
    // carries over.
    if (testa->RecordCount() == 0)
      testa->Append();
    else
      testa->Edit();
    testa->FieldByName("IdClienteTp")->SetAsString(tipo);
    testa->FieldByName("IdCliente")->SetAsString(cliente);
    testa->FieldByName("IdDestinazione")->SetAsInteger(0);
    testa->FieldByName("IdEsenzione")->SetAsString(esenzione);
    // A fixed date, later than the start of the OSS regime that one of the tests sets.
    testa->FieldByName("DataDocumento")->SetValue(QDate(2026, 3, 2));
    testa->FieldByName("FlTipoRegimeOSS")->SetAsInteger(regime);
    testa->FieldByName("SpeseIncasso")->SetAsFloat(incasso);
    // Posting leaves a completed record for the service to read, not a pending one.
    testa->Post();
  }
  // `rc` marks the product for reverse charge, with one code for purchases and one for sales.
  // `escluso` sets the flag that keeps the product out of a customer's exemption.
  void Articolo(const char* id, const char* iva, int rc, const char* rcAcq, const char* rcVen, int escluso = 0) {
    Insert("Articoli", {{"IdProdotto", id},
                        {"DsProdotto", id},
                        {"IdIva", iva},
                        {"FlIvaRC", rc},
                        {"IdIvaRCAcq", rcAcq},
                        {"IdIvaRCVen", rcVen},
                        {"FlEsclAgIva", escluso}});
  }
  std::unique_ptr<TXCustomClientDataSet> testa;
};

TEST_P(VatCodesTest, TheCodeOfAProductRow) {
  QString predefinito;
  // The default code is asked of the same source the service draws on, so the expected values
  // follow the demo data instead of repeating a code.
  LeggiValoreDefault("IdIva", predefinito);
  // RC1 has both reverse-charge codes, RC2 is marked but has neither, and ESC is an ordinary
  // product excluded from exemptions. RC2 shows that without a code the row keeps the product's
  // own 22.
  Articolo("RC1", "22", 1, "RCA", "RCV");
  Articolo("RC2", "22", 1, "", "");
  Articolo("ESC", "22", 0, "", "", 1);
  // Both flags are set explicitly, because a sale turns to reverse charge only when product and
  // customer are both marked.
  Exec("UPDATE Clienti SET FlIvaRC = 1 WHERE IdConto = 'C0001'");
  Exec("UPDATE Clienti SET FlIvaRC = 0 WHERE IdConto = 'C0002'");
  // A prospect and a provisional product live in tables of their own. They serve the last case,
  // where the code must come from there.
  Insert("ClientiProvv", {{"IdConto", "P001"}, {"RagioneSociale", "Prospetto"}, {"FlIvaRC", 1}});
  Insert("ArticoliProvv", {{"IdProdotto", "PRV"},
                           {"Descrizione", "Provvisorio"},
                           {"IdIva", "10"},
                           {"FlIvaRC", 1},
                           {"IdIvaRCAcq", ""},
                           {"IdIvaRCVen", "RCP"}});
  // The cases fix the order of precedence. For RC1 sold to C0001, exemption E15 is set aside and
  // the result is RCV; for C0002 the same product gives its own 22. A purchase, type 11, takes RCA
  // without looking at the supplier. When neither product nor exemption gives a code, the default
  // is used.
  const struct {
    const char* name;
    int tipoDoc;
    const char *tipoConto, *conto, *esenzione, *prodotto;
    bool provvisorio;
    QString expected;
  } cases[] = {
      {"no product, no exemption", 1, "CL", "C0002", "", "", false, predefinito},
      {"no product, exemption", 1, "CL", "C0002", "E15", "", false, "E15"},
      {"exemption", 1, "CL", "C0002", "E15", "VIT-M6X20", false, "E15"},
      {"excluded from exemptions at a rate above 0", 1, "CL", "C0002", "10", "ESC", false, "22"},
      {"reverse charge on both sides", 1, "CL", "C0001", "", "RC1", false, "RCV"},
      {"reverse charge wins over the exemption", 1, "CL", "C0001", "E15", "RC1", false, "RCV"},
      {"empty sales reverse-charge code", 1, "CL", "C0001", "", "RC2", false, "22"},
      {"customer not reverse-charge", 1, "CL", "C0002", "", "RC1", false, "22"},
      {"purchase, whatever the supplier", 11, "FO", "F0001", "", "RC1", false, "RCA"},
      {"purchase without a purchase code", 11, "FO", "F0001", "", "RC2", false, "22"},
      {"product not found", 1, "CL", "C0001", "", "NONE", false, predefinito},
      {"product not found, exemption", 1, "CL", "C0001", "E15", "NONE", false, "E15"},
      {"provisional product to a prospect", 4, "CP", "P001", "", "PRV", true, "RCP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Testa(c.tipoConto, c.conto, c.esenzione);
    EXPECT_EQ(
        sbas->GetIdIvaRigoDoc(c.tipoDoc, tipirigodemo::kProdotto, testa.get(), nullptr, c.prodotto, c.provvisorio),
        c.expected);
  }

  // The caller's product dataset is used as it stands.
  auto articolo = Memory({{"FlIvaRC", ftInteger},
                          {"IdIva", ftWideString},
                          {"IdIvaRCAcq", ftWideString},
                          {"IdIvaRCVen", ftWideString},
                          {"IdTariffa", ftWideString}});
  // These values contradict the stored RC1, which has 22 and RCV. Getting RCX and then 4 proves
  // that the dataset passed in is used and that the product is not read again by its code.
  articolo->Append();
  articolo->FieldByName("FlIvaRC")->SetAsInteger(1);
  articolo->FieldByName("IdIva")->SetAsString("4");
  articolo->FieldByName("IdIvaRCVen")->SetAsString("RCX");
  articolo->Post();
  Testa("CL", "C0001", "");
  EXPECT_EQ(sbas->GetIdIvaRigoDoc(tipodoc::kFatturaCliente, tipirigodemo::kProdotto, testa.get(), articolo.get(), "RC1",
                                  false),
            "RCX");
  // The same dataset with a customer not under reverse charge: the plain code is taken, again from
  // the dataset.
  Testa("CL", "C0002", "");
  EXPECT_EQ(sbas->GetIdIvaRigoDoc(tipodoc::kFatturaCliente, tipirigodemo::kProdotto, testa.get(), articolo.get(), "RC1",
                                  false),
            "4");
}

TEST_P(VatCodesTest, APrivateEuCustomerUnderOssGetsItsNationsCodeLast) {
  // The regime applies from this date; the head is dated 2 March 2026, well after it.
  SetOption("SBAS", "03", "DataInizioOSS", "01/07/2021");
  Insert("Clienti", {{"IdConto", "C0099"},
                     {"RagioneSociale", "Dupont Marie"},
                     {"IdContoTp", "CL"},
                     {"IdNazione", "FR"},
                     {"FlPrivato", 1}});
  // For France and regime 1 the ordinary 22 is replaced by F20, within a validity period that
  // covers the document's date.
  Insert("CodiciIvaNazione", {{"IdNazione", "FR"},
                              {"IdIva", "22"},
                              {"IdTariffa", ""},
                              {"FlTipoRegime", 1},
                              {"IdIvaNazione", "F20"},
                              {"DataInizio", QDate(2021, 7, 1)},
                              {"DataFine", QDate(2100, 12, 31)}});
  // The row's code is first worked out as usual, giving the product's 22, and only then translated
  // to F20.
  Testa("CL", "C0099", "", 1);
  EXPECT_EQ(sbas->GetIdIvaRigoDoc(tipodoc::kFatturaCliente, tipirigodemo::kProdotto, testa.get(), nullptr, "VIT-M6X20",
                                  false),
            "F20");
  // Rows without a product start from a code given by the caller and go through the same
  // translation.
  EXPECT_EQ(sbas->AssegnaCodiceIvaRigoNoProdDocVendita("22", tipodoc::kFatturaCliente, tipirigodemo::kNonProdotto,
                                                       testa.get()),
            "F20");
  // Same customer and same national code, but the head has regime 0: the translation depends on
  // the document's regime and not on the customer alone.
  Testa("CL", "C0099", "", 0);
  EXPECT_EQ(sbas->GetIdIvaRigoDoc(tipodoc::kFatturaCliente, tipirigodemo::kProdotto, testa.get(), nullptr, "VIT-M6X20",
                                  false),
            "22");
  // Outside the regime the head's exemption replaces the code the caller proposed.
  Testa("CL", "C0099", "E15", 0);
  EXPECT_EQ(sbas->AssegnaCodiceIvaRigoNoProdDocVendita("22", tipodoc::kFatturaCliente, tipirigodemo::kNonProdotto,
                                                       testa.get()),
            "E15");
}

// Extends the VAT code tests with a set of document rows, because the agreement check reads the
// head and the rows together. Righe fills the rows from short texts and Controlla runs the check
// on them and returns its message.
class VatCoherenceTest : public VatCodesTest {
 protected:
  void SetUp() override {
    VatCodesTest::SetUp();
    if (IsSkipped()) return;
    // F20 is the one code these tests mark as reserved to OSS. Set against the ordinary 22 and 10,
    // it provides the two regimes to be mixed.
    Insert("AliquoteIVA", {{"IdIva", "F20"},
                           {"DsIva", "Francia 20%"},
                           {"Aliquota", 20},
                           {"FlTipoIva", 0},
                           {"FlUtilizzo", 0},
                           {"FlRiservatoOSS", 1}});
    righe = Memory({{"TipoRigo", ftInteger}, {"IdIva", ftWideString}, {"Stato", ftInteger}});
  }
  // Rows of "TipoRigo:IdIva:Stato".
  void Righe(const QStringList& elenco) {
    // A filter left on would hide some rows from the count and from the loop below, and they would
    // survive into the next case.
    righe->SetFiltered(false);
    while (righe->RecordCount() > 0) {
      righe->First();
      righe->Delete();
    }
    for (const QString& r : elenco) {
      // Empty parts are kept by the split, so "10::0" still gives three pieces, the middle one
      // being an empty code.
      const QStringList p = r.split(':');
      righe->Append();
      righe->FieldByName("TipoRigo")->SetAsInteger(p[0].toInt());
      righe->FieldByName("IdIva")->SetAsString(p[1]);
      righe->FieldByName("Stato")->SetAsInteger(p[2].toInt());
      righe->Post();
    }
  }
  QString Controlla(int tipoDoc, int regime) {
    // The text starts with a value of its own, so a check that returned true without clearing it
    // would be caught below: the message must be empty exactly when the answer is true.
    QString errore = "non toccato";
    const bool ok = sbas->ControllaCoerenzaAliquoteIva(tipoDoc, regime, testa.get(), righe.get(), errore);
    EXPECT_EQ(ok, errore.isEmpty()) << errore.toStdString();
    return errore;
  }
  std::unique_ptr<TXCustomClientDataSet> righe;
};

TEST_P(VatCoherenceTest, TheCodesOfADocumentAgreeOnTheRegime) {
  const QString interna = "Incoerenza tipo regime OSS/IOSS sulle aliquote Iva presenti nel documento";
  const QString documento = "Incoerenza tipo regime OSS/IOSS tra il documento e le aliquote Iva presenti nelle righe";
  // This head has no expenses, so the rows alone decide the cases below.
  Testa("CL", "C0001", "");
  // Two comparisons are at work. The codes must agree among themselves: 22 with F20 gives the
  // first message. Then they must agree with the document: 22 and 10 agree, but an invoice of
  // regime 1 gives the second. State 3, row type 11 and an empty code leave a row out. Regime -1
  // and type 0 skip the comparison with the document.
  const struct {
    const char* name;
    QStringList righe;
    int tipoDoc, regime;
    QString expected;
  } cases[] = {
      {"regimes 0 and 1", {"10:22:0", "10:F20:0"}, 1, 0, interna},
      {"an OSS invoice of regime 0 rows", {"10:22:0", "12:10:0"}, 1, 1, documento},
      {"an OSS invoice of OSS rows", {"10:F20:0"}, 1, 1, ""},
      {"a missing code", {"10:22:0", "10:ZZ:0"}, 1, 0, "Errore in lettura codice Iva <ZZ>"},
      {"deleted and descriptive rows do not count", {"10:22:0", "10:F20:3", "11:F20:0", "10::0"}, 1, 0, ""},
      {"a retail sale without regime: only the codes among them", {"10:F20:0"}, 6, -1, ""},
      {"a delivery note is not held to the document's regime", {"10:22:0"}, 0, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Righe(c.righe);
    EXPECT_EQ(Controlla(c.tipoDoc, c.regime), c.expected);
  }
}

TEST_P(VatCoherenceTest, ExpensesAtAFixedCodeTakePartUnderTheOption) {
  Testa("CL", "C0001", "", 1, 2.5);  // collection expenses at the fixed E15, of regime 0
  Righe({"10:F20:0"});
  // The rows alone agree with the document, and the expenses are left out until the option below
  // is on.
  EXPECT_EQ(Controlla(1, 1), "");
  // Now the expenses' E15, of regime 0, is compared with the row's F20 and the two disagree,
  // although the rows themselves have not changed.
  SetOption("SBAS", "01", "FlTipoIvaSpeseAtt", "1");
  EXPECT_EQ(Controlla(1, 1), "Incoerenza tipo regime OSS/IOSS sulle aliquote Iva presenti nel documento");
  // The amount is rounded before it is tested: 0.0000001 becomes 0 at six decimals, so the
  // expenses drop out and the document agrees again.
  Testa("CL", "C0001", "", 1, 0.0000001);  // zero at six decimals
  EXPECT_EQ(Controlla(1, 1), "");
}

TEST_P(VatCoherenceTest, TheRowsKeepTheirFilterAndRecord) {
  // The filter set below hides the second row, of type 11, and the unknown code ZZ comes second
  // among those left. First and Next therefore stop on ZZ, neither the first nor the last visible
  // row.
  Righe({"10:22:0", "11:22:0", "10:ZZ:0", "10:22:0", "10:F20:3"});
  righe->SetFilter("TipoRigo = 10");
  righe->SetFiltered(true);
  righe->First();
  righe->Next();
  const int record = righe->RecNo();
  const QString iva = righe->FieldByName("IdIva")->AsString();
  // The check has to walk through the rows, but a caller may have them on screen or be looping
  // over them. Filter, filtered state and current record must be as before, whichever regime is
  // asked for.
  for (int regime : {0, 1}) {
    SCOPED_TRACE(regime);
    Controlla(1, regime);
    EXPECT_EQ(righe->Filter(), "TipoRigo = 10");
    EXPECT_TRUE(righe->Filtered());
    EXPECT_EQ(righe->RecNo(), record);
    EXPECT_EQ(righe->FieldByName("IdIva")->AsString(), iva);
  }
  // Confirms that the regime 0 run ended on the unreadable code, so the rows' state is restored on
  // a failed check too, not just on one that reaches the end.
  EXPECT_EQ(Controlla(1, 0), documentmsg::ErroreLetturaCodiceIva("ZZ"));
}

TAVO_INSTANTIATE_BACKENDS(VatCodesTest);
// The derived suite inherits the helpers but not the instantiation, nor does it run the base
// suite's tests again.
TAVO_INSTANTIATE_BACKENDS(VatCoherenceTest);

}  // namespace
