// VAT and customer/supplier progressives rebuilt from the VAT movements,
// checked against the stored rows or written for good; the fiscal-receipt
// test of a VAT header.
#include <set>

#include "AccountingFixture.h"
#include "erp/base/SqlRowReader.h"
#include "framework/data/XClientTable.h"
#include "support/TestConnections.h"

namespace {

using accountingtest::Day;

// Posts VAT movements the way live entry does, rebuilds the progressives from those movements, and
// checks the rebuild in its two modes. In check mode the rebuilt rows go to work tables in a
// separate local database and are compared with the company's stored rows, 1 meaning equal and 0
// different; in definitive mode they are written to the company's own tables and the movements are
// marked. Movimento keeps movements and stored progressives in step, so a test must empty or
// damage the stored rows itself. The last test is apart: it follows a VAT header to the invoice
// that posted it.
class ProgressivesRebuildTest : public accountingtest::AccountingTest {
 protected:
  // With 1 in AllegatoCli and AllegatoFor the amounts of these codes land in the Imponibile column
  // of ProgrCliFor; the N5 code further down shows that 2 sends them to NonImponibile.
  void BeforeInit() override {
    Exec("UPDATE AliquoteIVA SET FlLiquidazione = 1, AllegatoCli = 1, AllegatoFor = 1 WHERE IdIva IN ('22', '10')");
  }
  void SetUp() override {
    AccountingTest::SetUp();
    if (!company) return;
    // The work database is SQLite whichever backend the company runs on, so check mode also
    // compares rows across two different engines.
    scratch = tavotest::CreateScratch(tavotest::Backend::SQLite);
    ASSERT_TRUE(scratch);
    tavotest::ConfigureConnection(locale, *scratch, "locale", tdbLocale);
    locale.SetDatabaseName("LocaleProgressivi");
    locale.SetPathDizionario(tavotest::DictionaryDir());
    locale.Open();
    // The work tables the check rebuilds into, as the caller makes them.
    for (const char* t : {"ProgressiviIva", "ProgrCliFor"}) {
      // The work tables are built from the dictionary definitions, in the SQL of the local
      // database's own type.
      TXTabellaDef def;
      ASSERT_TRUE(def.Apri(tavotest::DictionaryDir() + t + ".deft", ""));
      for (const QString& sql : SchemaTableDDL(def, t, locale.TipoDataBase())) locale.ExecSQL(sql);
    }
    // Each client gets a condition that matches no row, so it would open empty. The fixture does
    // not open them: the rebuild receives them closed.
    auto client = [](TXClientTable& ct, const char* tabella, const char* vuoto, TXDatabase* db) {
      ct.SetXTableName(tabella);
      ct.SetXWhereVuoto(vuoto);
      ct.SetDBConnection(db);
    };
    client(movIva, "MovIva", "KRegIva = -1", company.get());
    client(lavoroIva, "ProgressiviIva", "Anno = -1", &locale);
    client(lavoroCliFor, "ProgrCliFor", "Anno = -1", &locale);
    client(dittaIva, "ProgressiviIva", "Anno = -1", company.get());
    client(dittaCliFor, "ProgrCliFor", "Anno = -1", company.get());
  }
  void TearDown() override {
    // The clients hold plain pointers to locale and company, so they are closed before either
    // database goes away.
    for (TXClientTable* t : {&movIva, &lavoroIva, &lavoroCliFor, &dittaIva, &dittaCliFor}) t->Close();
    locale.Close();
    AccountingTest::TearDown();
  }
  // One VAT row of registration `nreg`, posted to the stored progressives
  // as the live system does.
  void Movimento(int k, int registro, int nreg, DayNumber data, DayNumber documento, const char* iva,
                 long double imponibile, long double imposta, const char* conto = "C0001") {
    // Both marks, FlProgrIva and FlProgrCliFor, start at 0, which lets the tests tell which
    // movements a definitive rebuild has handled. KRegIvaT is 100 + nreg, so rows of one
    // registration share a header.
    company->ExecSQL(
        "INSERT INTO MovIva (KRegIva, KRegIvaT, NumOrdine, IdIva, Imponibile, Imposta, Anno, TipoRegistro, NumRegistro, "
        "NRegistrazione, DataMovimento, DataDocumento, FlTipoDocumento, IdContoTp, IdConto, AnnoCompetenza, "
        "MeseCompetenza, FlLibero01, FlProgrIva, FlProgrCliFor) VALUES (:K, :T, :K, :Iva, :Imp, :Imposta, 2031, :R, 1, "
        ":N, :D, :Doc, :Tipo, :Tp, :Conto, 0, 0, 0, 0, 0)",
        {{"K", k},
         {"T", 100 + nreg},
         {"Iva", iva},
         {"Imp", sqlrows::DecimalText(imponibile)},
         {"Imposta", sqlrows::DecimalText(imposta)},
         {"R", registro},
         {"N", nreg},
         {"D", sqlrows::MidnightOf(data)},
         {"Doc", sqlrows::MidnightOf(documento)},
         {"Tipo", registro >= 4 ? 11 : 1},
         {"Tp", registro >= 4 ? "FO" : "CL"},
         {"Conto", conto}});
    // The same values posted a second time, now to the progressives. They must match the INSERT
    // above, or the check would find differences no test put there.
    TDatiIva d;
    InitDatiIva(d);
    d.Anno = 2031;
    d.TipoRegistro = registro;
    d.NumRegistro = 1;
    d.DataMovimento = data;
    d.DataDocumento = documento;
    d.IdIva = iva;
    d.Imponibile = imponibile;
    d.Imposta = imposta;
    d.FlTipoDocumento = registro >= 4 ? 11 : 1;
    d.IdContoTp = registro >= 4 ? "FO" : "CL";
    d.IdConto = conto;
    ASSERT_TRUE(cge->AggiornaProgressiviIva(nullptr, nullptr, nullptr, TDatiIva(), d, 0, 0, 0, false));
    // The set's insert reports true only the first time a registration number is seen, so an
    // invoice with several VAT rows raises the document count once.
    ASSERT_TRUE(cge->AggiornaProgrCliFor(nullptr, nullptr, TDatiIva(), d, 0, primoDi.insert(nreg).second));
  }
  // Three rows of one sales invoice in January, a purchase in February.
  void Movimenti() {
    Movimento(1, 1, 1, Day(2031, 1, 10), Day(2031, 1, 10), "22", 100, 22);
    Movimento(2, 1, 1, Day(2031, 1, 10), Day(2031, 1, 10), "10", 50, 5);
    Movimento(3, 1, 1, Day(2031, 1, 10), Day(2031, 1, 10), "22", 10, 2.2L);
    Movimento(4, 4, 2, Day(2031, 2, 12), Day(2031, 2, 3), "22", 200, 44, "F0001");
  }
  // The default months 1 to 2 cover everything Movimenti posts. The table passed decides where the
  // rebuilt rows go, so it has to suit the mode: lavoroIva for a check, dittaIva for a definitive
  // run.
  int Iva(bool definitiva, TXClientTable& t, int da = 1, int a = 2) {
    return cge->RicalcoloProgressiviIva(definitiva, &movIva, &t, nullptr, nullptr, 2031, da, a);
  }
  int CliFor(bool definitiva, TXClientTable& t) {
    return cge->RicalcoloProgressiviCliFor(definitiva, &movIva, &t, nullptr, nullptr, 2031, 1, 12);
  }
  // A null result comes back as -999, which no assertion expects, so a missing amount cannot pass
  // for a zero.
  long double Locale(const QString& sql) {
    long double x = -999;
    const QVariant v = locale.ScalarValue(sql);
    if (!v.isNull()) x = sqlrows::AmountOf(v);
    return x;
  }

  // Members are destroyed in reverse order, so declaring the scratch database first keeps it alive
  // until the connection and the clients are gone.
  std::unique_ptr<tavotest::ScratchDatabase> scratch;
  TXDatabase locale;
  TXClientTable movIva, lavoroIva, lavoroCliFor, dittaIva, dittaCliFor;
  std::set<int> primoDi;
};

TEST_P(ProgressivesRebuildTest, CheckModeComparesTheStoredRowsWithTheRebuiltOnes) {
  // Nothing stored, nothing moved: equal.
  EXPECT_EQ(Iva(false, lavoroIva), 1);
  EXPECT_EQ(CliFor(false, lavoroCliFor), 1);
  Movimenti();
  locale.ExecSQL("DELETE FROM ProgressiviIva");
  locale.ExecSQL("DELETE FROM ProgrCliFor");
  EXPECT_EQ(Iva(false, lavoroIva), 1) << Shown().join("|").toStdString();
  // Rows 1 and 3 share code 22 and January: 100 + 10 = 110.
  EXPECT_EQ(Locale("SELECT Imponibile FROM ProgressiviIva WHERE Mese = 1 AND IdIva = '22'"), 110);
  EXPECT_EQ(Locale("SELECT Imposta FROM ProgressiviIva WHERE Mese = 2 AND TipoRegistro = 4"), 44);
  EXPECT_EQ(CliFor(false, lavoroCliFor), 1) << Shown().join("|").toStdString();
  // The invoice with three VAT rows is one document.
  EXPECT_EQ(Locale("SELECT NumDocumenti FROM ProgrCliFor WHERE IdConto = 'C0001'"), 1);
  // All three rows, whatever their code: 100 + 50 + 10 = 160.
  EXPECT_EQ(Locale("SELECT Imponibile FROM ProgrCliFor WHERE IdConto = 'C0001'"), 160);
  // Check mode writes nothing in the company database.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovIva WHERE FlProgrIva = 1 OR FlProgrCliFor = 1"), 0);

  struct Case {
    const char* nome;
    const char* guasto;  // on the company's stored rows
    bool iva;
  };
  // Each case spoils the stored rows in one way: a cent in a single column, a wrong count, or an
  // additional row. The additional rows have no rebuilt counterpart, so they pass unnoticed if
  // only the rebuilt rows are looked up.
  const Case casi[] = {
      {"a stored amount differs", "UPDATE ProgressiviIva SET ImpostaComp = ImpostaComp + 0.01 WHERE Mese = 2", true},
      {"a code no movement uses",
       "INSERT INTO ProgressiviIva (Anno, Mese, IdIva, TipoRegistro, NumRegistro, Imponibile, Imposta, ImponibileInd, "
       "ImpostaInd, ImponibileComp, ImpostaComp) VALUES (2031, 1, '4', 1, 1, 10, 0.4, 0, 0, 0, 0)",
       true},
      {"a document more", "UPDATE ProgrCliFor SET NumDocumenti = 2 WHERE IdConto = 'C0001'", false},
      {"a supplier nobody invoiced",
       "INSERT INTO ProgrCliFor (IdContoTp, IdConto, Anno, NumDocumenti, Imponibile, Iva, NonImponibile, Esenti) "
       "VALUES ('FO', 'F0002', 2031, 1, 5, 0, 0, 0)",
       false},
  };
  for (const Case& c : casi) {
    Exec("DELETE FROM ProgressiviIva");
    Exec("DELETE FROM ProgrCliFor");
    // Without this, registration 1 would count as already seen and the stored document count would
    // stay at 0. The customer check would then fail for that reason and prove nothing about the
    // damage.
    primoDi.clear();
    Exec("DELETE FROM MovIva");
    Movimenti();
    Exec(c.guasto);
    locale.ExecSQL("DELETE FROM ProgressiviIva");
    locale.ExecSQL("DELETE FROM ProgrCliFor");
    EXPECT_EQ(c.iva ? Iva(false, lavoroIva) : CliFor(false, lavoroCliFor), 0) << c.nome;
  }
  // A difference is reported through the return value alone; no message is shown to the user.
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join("|").toStdString();
}

TEST_P(ProgressivesRebuildTest, DefinitiveModeRebuildsTheCompanyRowsAndMarksTheMovements) {
  Movimenti();
  // The caller empties the company's rows before a definitive rebuild.
  Exec("DELETE FROM ProgressiviIva");
  Exec("DELETE FROM ProgrCliFor");
  EXPECT_EQ(Iva(true, dittaIva), 1) << Shown().join("|").toStdString();
  EXPECT_EQ(CliFor(true, dittaCliFor), 1) << Shown().join("|").toStdString();
  EXPECT_EQ(Amount("SELECT Imponibile FROM ProgressiviIva WHERE Mese = 1 AND IdIva = '22' AND TipoRegistro = 1"), 110);
  EXPECT_EQ(Amount("SELECT Imponibile FROM ProgressiviIva WHERE Mese = 2 AND TipoRegistro = 4"), 200);
  EXPECT_EQ(Amount("SELECT Iva FROM ProgrCliFor WHERE IdConto = 'F0001'"), 44);
  // Both rebuilds must have run by now, since each sets its own mark on the four movements.
  EXPECT_EQ(Int("SELECT COUNT(*) FROM MovIva WHERE FlProgrIva = 1 AND FlProgrCliFor = 1"), 4);
  // Only the months asked for: March moved, not rebuilt.
  Movimento(5, 1, 3, Day(2031, 3, 3), Day(2031, 3, 3), "22", 1, 0.22L);
  // Movimento has just posted March to the stored rows as well; clearing them means that a March
  // row found afterwards could only come from the rebuild.
  Exec("DELETE FROM ProgressiviIva");
  EXPECT_EQ(Iva(true, dittaIva, 1, 2), 1);
  EXPECT_EQ(Int("SELECT COUNT(*) FROM ProgressiviIva WHERE Mese = 3"), 0);
  EXPECT_EQ(Int("SELECT FlProgrIva FROM MovIva WHERE KRegIva = 5"), 0);
  // A register-5 purchase is a supplier's: its code's supplier column decides.
  Exec(
      "INSERT INTO AliquoteIVA (IdIva, DsIva, Aliquota, FlLiquidazione, AllegatoCli, AllegatoFor) "
      "VALUES ('N5', 'Prova registro 5', 22, 1, 1, 2)");
  // This one tests live posting, not the rebuild. The customer column of N5 says 1 and the
  // supplier column 2, so 300 under NonImponibile shows which was read.
  Movimento(6, 5, 4, Day(2031, 2, 20), Day(2031, 2, 18), "N5", 300, 0, "F0005");
  EXPECT_EQ(Amount("SELECT NonImponibile FROM ProgrCliFor WHERE IdConto = 'F0005'"), 300);
  EXPECT_EQ(Amount("SELECT Imponibile FROM ProgrCliFor WHERE IdConto = 'F0005'"), 0);
}

TEST_P(ProgressivesRebuildTest, AFiscalReceiptForServices) {
  // The rows form a chain: VAT header 50 points to posting 70, whose customer row 700 is named by
  // the invoice, whose causal RFS issues fiscal receipts. Each later case breaks one link or
  // condition.
  Exec(
      "INSERT INTO MovIvaT (KRegIvaT, FlTipoDocumento, IdContoTp, IdConto, Anno, TipoRegistro, NumRegistro, KMovConT) "
      "VALUES (50, 11, 'CL', 'C0001', 2031, 3, 1, 70)");
  Exec(
      "INSERT INTO MovContabili (KMovCon, KMovConT, Esercizio, Protocollo, NumOrdine, IdContoTp, IdConto, Dare, Avere) "
      "VALUES (700, 70, 2031, 1, 1024, 'CL', 'C0001', 122, 0), (701, 70, 2031, 1, 2048, 'SC', '40010001', 0, 122)");
  Exec("INSERT INTO CausaliFattCli (IdCausale, DsCausale, FlRicFiscale) VALUES ('RFS', 'Ricevuta fiscale servizi', 1)");
  Exec(
      "INSERT INTO FattureCliTeste (KFattCliT, Anno, Serie, Numero, IdCausale, KMovConDoc) VALUES (900, 2031, 1, 1, "
      "'RFS', 700)");
  struct Case {
    const char* nome;
    const char* modifica;
    bool atteso;
  };
  // In the last case row 701 belongs to the same posting 70 but is not the customer's row, so
  // sharing the posting is not enough.
  const Case casi[] = {
      {"receipt for services", "", true},
      {"the causal issues none", "UPDATE CausaliFattCli SET FlRicFiscale = 0 WHERE IdCausale = 'RFS'", false},
      {"another document type", "UPDATE MovIvaT SET FlTipoDocumento = 1 WHERE KRegIvaT = 50", false},
      {"the invoice posted another row", "UPDATE FattureCliTeste SET KMovConDoc = 701 WHERE KFattCliT = 900", false},
  };
  for (const Case& c : casi) {
    if (*c.modifica) Exec(c.modifica);
    EXPECT_EQ(cge->CheckRicevutaFiscaleServizi(50), c.atteso) << c.nome;
    // All three values are put back after every case, so each one starts from the valid chain and
    // fails for its own change only.
    Exec("UPDATE CausaliFattCli SET FlRicFiscale = 1 WHERE IdCausale = 'RFS'");
    Exec("UPDATE MovIvaT SET FlTipoDocumento = 11 WHERE KRegIvaT = 50");
    Exec("UPDATE FattureCliTeste SET KMovConDoc = 700 WHERE KFattCliT = 900");
  }
  // No VAT header 51 exists, and the answer is a plain false.
  EXPECT_FALSE(cge->CheckRicevutaFiscaleServizi(51));
}

TAVO_INSTANTIATE_BACKENDS(ProgressivesRebuildTest);

}  // namespace
