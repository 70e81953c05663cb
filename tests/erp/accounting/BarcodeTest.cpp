// Barcode rules: check digits, in-house codes on the GS1 prefixes, duplicates,
// the unit of a barcode and the terminal read through a driver library.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "AccountingFixture.h"
#include "erp/accounting/AccountingMessages.h"
#include "erp/accounting/DMI_BPos.h"
#include "framework/data/XFormatSettings.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XFolders.h"
#include "framework/shell/XRegistryStore.h"

namespace {

// CalcoloCheckDigit changes the string it is given: a code without its check digit gains one, a
// complete code has its last digit recomputed, and the refused codes here come back as they went
// in. So each case checks the return value and the text together.
TEST(BarcodeCheckDigit, TypesAndRefusals) {
  TDMIBPos pos;
  struct Caso {
    int tipo;
    const char* codice;
    bool ok;
    const char* atteso;
  };
  // Type 1 weights the digits 1, 3, 1, 3 from the left: 400638133393 sums to 89, so the digit is
  // 1. The 7 expected for type 0 fits the swapped weights 3, 1, which sum to 83. Type 2 weights
  // seven digits 3, 1: 9638507 sums to 86, hence 4. Refused are eleven digits, a letter, and
  // twelve digits under type 2.
  for (const Caso& c :
       {Caso{1, "400638133393", true, "4006381333931"}, Caso{1, "4006381333930", true, "4006381333931"},
        Caso{2, "9638507", true, "96385074"}, Caso{2, "96385070", true, "96385074"},
        Caso{0, "400638133393", true, "4006381333937"}, Caso{1, "40063813339", false, "40063813339"},
        Caso{1, "40063813339A", false, "40063813339A"}, Caso{2, "400638133393", false, "400638133393"}}) {
    SCOPED_TRACE(c.codice);
    QString codice = c.codice;
    EXPECT_EQ(pos.CalcoloCheckDigit(c.tipo, codice), c.ok);
    EXPECT_EQ(codice, c.atteso);
  }
  // The lengths leave out the check digit: 12 of 13 for type 1, 7 of 8 for type 2. The unlisted
  // type 9 falls back to 12.
  EXPECT_EQ(pos.LunghezzaBarcode(1), 12);
  EXPECT_EQ(pos.LunghezzaBarcode(2), 7);
  EXPECT_EQ(pos.LunghezzaBarcode(9), 12);
}

// Runs a TDMIBPos on the fixture's company. The helpers write straight to ProtBarcode and
// ArticoliCliFor, so a test fixes the counter and the codes in use before it asks for free ones.
class BarcodeTest : public accountingtest::AccountingTest {
 protected:
  void SetUp() override {
    AccountingTest::SetUp();
    if (!company) return;
    pos = std::make_unique<TDMIBPos>();
    pos->SetDatabase(company.get());
  }
  // The fixture owns company and pos was handed a raw pointer to it, so pos is destroyed before
  // the base teardown runs.
  void TearDown() override {
    pos.reset();
    AccountingTest::TearDown();
  }
  // `progressivo` is the last number already used on the prefix, so the search starts from the one
  // after it. An `ordine` of 0 keeps the prefix out of the automatic choice.
  void Prefisso(const char* licenza, int ordine, qint64 progressivo) {
    Exec(QString("INSERT INTO ProtBarcode (NumLicenza, TipoCodice, NumOrdine, Progressivo, FlStatoTrf, kPostIN, "
                 "kTrasferimento) VALUES ('%1', 1, %2, %3, 0, 0, 0)")
             .arg(licenza)
             .arg(ordine)
             .arg(progressivo));
  }
  // Marks a code as taken by putting it on a warehouse row of VIT-M6X20. The code must be
  // complete, check digit included, because candidates are compared in that form.
  void Usato(const QString& codice) {
    Exec(
        QString(
            "INSERT INTO ArticoliCliFor (IdProdotto, DsCodProdotto, IdContoTp, IdConto, TipoCodice, FlUtilizzo, KArtCF) "
            "VALUES ('VIT-M6X20', '%1', 'MG', '', 1, 0, 0)")
            .arg(codice));
  }
  // Takes twelve digits and works on a copy, since the check digit is appended in place.
  QString Ean(const QString& dodici) {
    QString c = dodici;
    EXPECT_TRUE(pos->CalcoloCheckDigit(1, c));
    return c;
  }
  int Progressivo(const char* licenza) {
    return Int(QString("SELECT Progressivo FROM ProtBarcode WHERE NumLicenza = '%1'").arg(licenza));
  }
  std::unique_ptr<TDMIBPos> pos;
};

TEST_P(BarcodeTest, CodesOnTheDemoPrefix) {
  QStringList licenze;
  EXPECT_EQ(pos->LeggiLicenze(1, licenze), 1);
  EXPECT_EQ(licenze, QStringList{"80012345"});
  // After 6791 the next free number; 6789 and 6791 are in use.
  QStringList codici;
  // The prefix has eight digits, which leaves four of the twelve for the number: 80012345 and 6792
  // give 800123456792 before the check digit. The empty last argument means no extra test by the
  // caller.
  EXPECT_EQ(pos->CalcolaBarcodeLiberi(1, 2, codici, {}), 2);
  EXPECT_EQ(codici, QStringList({Ean("800123456792"), Ean("800123456793")}));
  EXPECT_EQ(Progressivo("80012345"), 6793);
  // The caller's own test skips a candidate.
  const QString saltato = Ean("800123456794");
  EXPECT_EQ(pos->CalcolaBarCode(1, [&](const QString& c) { return c == saltato; }), Ean("800123456795"));
  // The counter ends on the number handed out, 6795, so the skipped 6794 is passed over for good
  // as long as the counter has room to go up.
  EXPECT_EQ(Progressivo("80012345"), 6795);
}

TEST_P(BarcodeTest, WrapsAroundWithoutLoweringTheCounter) {
  Exec("DELETE FROM ProtBarcode");
  // 9999 is the highest number four digits can hold, so the search has to start again from 1. The
  // counter keeps its highest value instead of following the code back to 0001.
  Prefisso("80012345", 1, 9999);
  QStringList codici;
  EXPECT_EQ(pos->CalcolaBarcodeLiberi(1, 1, codici, {}), 1);
  EXPECT_EQ(codici, QStringList{Ean("800123450001")});
  EXPECT_EQ(Progressivo("80012345"), 9999);
  // Only 3 free of 5 wanted.
  Exec("DELETE FROM ProtBarcode");
  Prefisso("8001234567", 1, 0);  // two digits: 99 numbers
  // Numbers 1 to 96 in use (the demo's two codes on this prefix carry other
  // check digits: they count as used rows but block no candidate).
  for (int n = 1; n <= 96; ++n) Usato(Ean(QString("8001234567%1").arg(n, 2, 10, QLatin1Char('0'))));
  // A shortage is no failure: the call returns how many codes it found. The list still held the
  // code of the first part, and the exact comparison below shows that it is replaced, not
  // extended.
  EXPECT_EQ(pos->CalcolaBarcodeLiberi(1, 5, codici, {}), 3);
  EXPECT_EQ(codici, QStringList({Ean("800123456797"), Ean("800123456798"), Ean("800123456799")}));
  EXPECT_EQ(Progressivo("8001234567"), 99);
  // Now full: no code; a prefix without a row neither.
  for (const QString& c : codici) Usato(c);
  EXPECT_EQ(pos->CalcolaBarcodeLiberi(1, 1, codici, {}), 0);
  EXPECT_EQ(pos->CalcolaBarcodeLiberiSuLicenze(1, 1, {"80099"}, codici, {}), 0);
  // A prefix out of use (order 0) gives codes only when named.
  Prefisso("80077", 0, 0);
  // A five-digit prefix leaves seven digits for the number, so the first one is 0000001.
  EXPECT_EQ(pos->CalcolaBarCodeSuLicenze(1, {"80077"}, {}), Ean("800770000001"));
}

TEST_P(BarcodeTest, DuplicatesUnitsAndObsoleteProducts) {
  QString msg;
  // The code already belongs to VIT-M6X20: another product is refused, while its own product
  // passes and gets an emptied message.
  EXPECT_FALSE(pos->CheckBarcodeValido("TRP-18V", "8001234567895", msg));
  EXPECT_EQ(msg, accountingmsg::kBarcodeProdottoEsistente);
  EXPECT_TRUE(pos->CheckBarcodeValido("VIT-M6X20", "8001234567895", msg));
  EXPECT_EQ(msg, "");
  Exec(
      "INSERT INTO VMVariantiBC (KVMVariantiBC, IdProdotto, IdVariante, IdDimensioneD, IdContoTp, IdConto, DsCodProdotto, "
      "TipoCodice, FlStampa, FlUtilizzo, FlStatoTrf) VALUES (1, 'TRP-18V', 'ROSSO', '', 'MG', '', '8001234500000', 1, 0, 0, 0)");
  // A code held by a variant is refused even for the product that the variant belongs to, unlike a
  // code on the product itself.
  EXPECT_FALSE(pos->CheckBarcodeValido("TRP-18V", "8001234500000", msg));
  EXPECT_EQ(msg, accountingmsg::kBarcodeVarianteEsistente);

  // The customer's row first, else the warehouse's; the current unit when equal.
  Exec("UPDATE ArticoliCliFor SET IdUmProdotto = 'CF' WHERE KArtCF = 1");
  EXPECT_EQ(pos->LeggiUMBarcode("CL", "C0001", "VIT-M6X20", "8001234567895", "NR"), "CF");
  // The units are compared without regard to case, and the caller's own spelling comes back: "cf"
  // stays "cf" although the row says "CF".
  EXPECT_EQ(pos->LeggiUMBarcode("CL", "C0001", "VIT-M6X20", "8001234567895", "cf"), "cf");
  // A barcode with no row leaves the current unit as it is.
  EXPECT_EQ(pos->LeggiUMBarcode("CL", "C0001", "VIT-M6X20", "0000000000000", "NR"), "NR");
  Exec(
      "INSERT INTO ArticoliCliFor (IdProdotto, DsCodProdotto, IdContoTp, IdConto, TipoCodice, FlUtilizzo, KArtCF, IdUmProdotto) "
      "VALUES ('VIT-M6X20', '8001234567895', 'CL', 'C0001', 1, 0, 9, 'SC')");
  EXPECT_EQ(pos->LeggiUMBarcode("CL", "C0001", "VIT-M6X20", "8001234567895", "NR"), "SC");

  Exec(
      "UPDATE Articoli SET FlStato = 1, DataCambioStato = '2026-01-01 00:00:00.000', IdProdottoAlt = '' WHERE IdProdotto = 'VIT-M6X20'");
  QString prodotto = "VIT-M6X20";
  // The change of state counts from its own day: 31 December still passes, 1 January does not.
  EXPECT_TRUE(pos->TestProdottoBC(prodotto, accountingtest::Day(2025, 12, 31), msg));
  EXPECT_FALSE(pos->TestProdottoBC(prodotto, accountingtest::Day(2026, 1, 1), msg));
  EXPECT_EQ(msg, "Il prodotto <VIT-M6X20> risulta obsoleto");
  Exec("UPDATE Articoli SET IdProdottoAlt = 'TRP-18V' WHERE IdProdotto = 'VIT-M6X20'");
  // With an alternative product the call succeeds and replaces `prodotto` through the reference.
  // Only this case reaches the presenter; the plain refusal above was returned in `msg` alone.
  EXPECT_TRUE(pos->TestProdottoBC(prodotto, accountingtest::Day(2026, 1, 1), msg));
  EXPECT_EQ(prodotto, "TRP-18V");
  EXPECT_EQ(
      Shown(),
      QStringList{"Il prodotto <VIT-M6X20> risulta obsoleto ed è stato sostituito dal prodotto alternativo <TRP-18V>"});
}

TAVO_INSTANTIATE_BACKENDS(BarcodeTest);

// The terminal through the fake driver the build puts beside the tests.
class BarcodeTerminalTest : public ::testing::Test {
 protected:
  // Moves the settings, the custom folder and the driver folder into a temporary directory.
  // QSettings paths affect only objects created later, so they are set before anything is written.
  // The comma as decimal separator is what lets "2,5" be read as 2.5.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, dir.filePath("machine"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("user"));
    presenter = std::make_shared<TRecordingMessagePresenter>();
    previous = SetMessagePresenter(presenter);
    previousCustom = UtenteCorrente().Cartelle.Custom;
    UtenteCorrente().Cartelle.Custom = dir.filePath("custom") + "/";
    QDir().mkpath(dir.filePath("custom/Barcode"));
    QDir().mkpath(dir.filePath("drivers"));
    ASSERT_TRUE(QFile::copy(TAVO_FAKE_TERMINAL, dir.filePath("drivers/fake.so")));
    previousFormat = FormatSettings();
    FormatSettings().DecimalSeparator = u',';
  }
  // The format settings, the custom folder and the presenter are shared by the whole process, so
  // they are put back for the tests that follow.
  void TearDown() override {
    FormatSettings() = previousFormat;
    UtenteCorrente().Cartelle.Custom = previousCustom;
    SetMessagePresenter(previous);
  }
  // Port carries the path of the file with the lines to deliver, and Parametri steers the outcome:
  // "ok" delivers them, "ESC" cancels, other text comes back as the error. Both files are
  // truncated on opening, so each call replaces the previous setup; the tests call it before they
  // create the TDMIBPos that uses it.
  void Config(const QString& modulo, const QString& parametri, const QStringList& righe) {
    QFile lines(dir.filePath("lines.txt"));
    ASSERT_TRUE(lines.open(QIODevice::WriteOnly));
    lines.write(righe.join('\n').toUtf8());
    lines.close();
    QFile cfg(dir.filePath("custom/Barcode/") + CartelleSpeciali().NomeComputer() + "_BCODE.cfg");
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    cfg.write(QString("[Config]\r\nPort=%1\r\nParametri=%2\r\nModulo=%3\r\n")
                  .arg(dir.filePath("lines.txt"), parametri, modulo)
                  .toUtf8());
  }
  void Cartella(const QString& folder) {
    ASSERT_TRUE(
        WriteRegistryString(TRegistryRoot::LocalMachine, kChiaveGestoriBarcode, kValoreCartellaGestori, folder));
  }
  QStringList Shown() const {
    QStringList texts;
    for (const auto& r : presenter->Shown()) texts << r.text;
    return texts;
  }
  QTemporaryDir dir;
  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::shared_ptr<IMessagePresenter> previous;
  QString previousCustom;
  TXFormatSettings previousFormat;
};

TEST_F(BarcodeTerminalTest, QueuesTheLinesRead) {
  Cartella(dir.filePath("drivers"));
  // Code and quantity are separated by a tab. The three lines cover a valid quantity, one that is
  // not a number and a missing one; the last two count as 1.
  Config("fake.so", "ok", {"8001234567890\t2,5", "8001234567895\tabc", "8001234567918"});
  TDMIBPos pos;
  EXPECT_TRUE(pos.TestLettoreBarcode());
  std::vector<std::pair<QString, long double>> queued;
  // Stands in for the caller's queue: it records each line, then refuses the last code with a
  // message.
  auto accoda = [&](const QString& art, long double qta, QString& prod, QString& msg) {
    queued.emplace_back(art, qta);
    prod = art == "8001234567895" ? QString("VIT-M6X20") : art;
    if (art == "8001234567918") msg = "Prodotto non trovato";
    return art != "8001234567918";
  };
  int letti = 0, errori = 0;
  QString testoErrori, segnalazioni;
  // A refused line does not make the reading fail: it is counted in both `letti` and `errori`, its
  // text goes to `testoErrori`, and no message is shown.
  EXPECT_TRUE(pos.LeggiBarcodes(accoda, letti, errori, testoErrori, segnalazioni));
  ASSERT_EQ(queued.size(), 3u);
  EXPECT_EQ(queued[0], std::pair(QString("8001234567890"), 2.5L));
  EXPECT_EQ(queued[1].second, 1);
  EXPECT_EQ(queued[2].second, 1);
  EXPECT_EQ(letti, 3);
  EXPECT_EQ(errori, 1);
  // The product text of the previous line stays: it differs from the code.
  EXPECT_EQ(testoErrori, "Articolo: 8001234567918 - Quantità: 1 - Errori: \nProdotto non trovato");
  EXPECT_EQ(segnalazioni, "");
  EXPECT_TRUE(Shown().isEmpty()) << Shown().join('|').toStdString();
}

TEST_F(BarcodeTerminalTest, CancelAndRefusedDrivers) {
  auto accoda = [](const QString&, long double, QString&, QString&) { return true; };
  int letti = 0, errori = 0;
  QString e, s;
  {
    Cartella(dir.filePath("drivers"));
    Config("fake.so", "ESC", {});
    TDMIBPos pos;
    // A cancel by the user returns false without a message, whereas a driver error is shown with
    // its text.
    EXPECT_FALSE(pos.LeggiBarcodes(accoda, letti, errori, e, s));
    EXPECT_TRUE(Shown().isEmpty());
    Config("fake.so", "Batteria scarica", {});
    TDMIBPos pos2;
    EXPECT_FALSE(pos2.LeggiBarcodes(accoda, letti, errori, e, s));
    EXPECT_EQ(Shown(), QStringList{"Lettura non completata: Batteria scarica"});
  }
  // The module must be a bare file name. The first two forms do lead to the existing fake driver,
  // so they are refused for the path they contain and not because the file is missing.
  for (const QString& modulo : {dir.filePath("drivers/fake.so"), QString("../drivers/fake.so"), QString("sub/fake.so"),
                                QString("C:fake.so"), QString("..")}) {
    SCOPED_TRACE(modulo.toStdString());
    presenter->Clear();
    Config(modulo, "ok", {"8001234567890"});
    TDMIBPos pos;
    EXPECT_FALSE(pos.LeggiBarcodes(accoda, letti, errori, e, s));
    EXPECT_EQ(Shown(), QStringList{accountingmsg::kGestoreTerminaleBarcode});
  }
  // No folder set, or a relative one: off.
  for (const QString& folder : {QString(), QString("drivers")}) {
    presenter->Clear();
    Cartella(folder);
    Config("fake.so", "ok", {"8001234567890"});
    TDMIBPos pos;
    EXPECT_FALSE(pos.LeggiBarcodes(accoda, letti, errori, e, s));
    EXPECT_EQ(Shown(), QStringList{accountingmsg::kGestoreTerminaleBarcode});
  }
  presenter->Clear();
  TDMIBPos pos;
  // The folder is still the relative one, which would give the driver message. Getting the queue
  // message instead shows that a missing callback is checked first.
  EXPECT_FALSE(pos.LeggiBarcodes({}, letti, errori, e, s));
  EXPECT_EQ(Shown(), QStringList{accountingmsg::kAccodamentoNonDefinito});
  // Character 29 is the ASCII group separator, expected here without any setting for it.
  EXPECT_EQ(pos.LeggiSeparatoreEANGS1(), QString(QChar(29)));
}

}  // namespace
