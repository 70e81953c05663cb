// The product pictures: the file names, the sources inside the input folder,
// the run's checks and files, then the view opened from its choice.
#include "AgentiViewsFixture.h"
#include "agents/views/ViewsMessages.h"
#include "agents/views/XzqvAgentiDMGeneraImmagini.h"
#include "agents/views/XzqvAgentiViewGeneraImmagini.h"
#include "framework/data/XFields.h"
#include "framework/data/XMemTable.h"
#include "framework/shell/KMessages.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace agentiviews;

namespace {

// Writes a plain test picture, making its folder first because QImage::save does not create one.
// The default 400 x 300 is what the scaled sizes expected below are worked out from. A failed
// ASSERT_TRUE ends only this function, and the calling test goes on.
void Save(const QString& path, const char* format, int w = 400, int h = 300) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QImage img(w, h, QImage::Format_RGB888);
  img.fill(QColor(30, 120, 200));
  ASSERT_TRUE(img.save(path, format)) << path.toStdString();
}

}  // namespace

TEST(GeneraImmaginiNames, ReservedCharactersAndSources) {
  // Each character that file names reserve becomes a word in brackets. The slash matters most
  // here, since a product code such as A/B would otherwise name a folder in the output path.
  EXPECT_EQ(SostituisciCaratteriRiservati("A/B*C<D|E\\F:G?H>I"),
            "A[Slash]B[Star]C[Less]D[Pipe]E[BackSlash]F[Colon]G[Question]H[Greater]I");
  EXPECT_EQ(CartellaConSeparatore("/tmp/x"), "/tmp/x/");
  EXPECT_EQ(CartellaConSeparatore("/tmp/x/"), "/tmp/x/");
  QTemporaryDir dir;
  const QString in = dir.filePath("in");
  Save(in + "/A/B.jpg", "JPEG");
  Save(in + "/C.bmp", "BMP");
  // Placed beside the input folder, where "../fuori" would reach it.
  Save(dir.filePath("fuori.jpg"), "JPEG");
  // When a source is looked up, the slash in the code is kept and leads to a subfolder, unlike in
  // the output names. The second lookup shows that a .bmp is found too, and that a final separator
  // on the folder changes nothing.
  EXPECT_EQ(SorgenteImmagineProdotto(in, "A/B", ""), QDir::cleanPath(in + "/A/B.jpg"));
  EXPECT_EQ(SorgenteImmagineProdotto(in + "/", "C", ""), QDir::cleanPath(in + "/C.bmp"));
  EXPECT_EQ(SorgenteImmagineProdotto(in, "../fuori", ""), "");  // never outside the folder
  EXPECT_EQ(SorgenteImmagineProdotto(in, "NESSUNO", ""), "");
  // The third argument is a full path used when the input folder has no picture for the code. It
  // is returned even though it lies outside that folder.
  EXPECT_EQ(SorgenteImmagineProdotto(in, "NESSUNO", dir.filePath("fuori.jpg")), dir.filePath("fuori.jpg"));
}

// Works in a temporary folder that QTemporaryDir removes with the fixture. Tests add products,
// save pictures under in and look at what the run leaves under out.
class GeneraImmaginiTest : public AgentiViewsFixture {
 protected:
  void SetUp() override {
    AgentiViewsFixture::SetUp();
    if (!company) return;
    in = dir.filePath("immagini");
    out = dir.filePath("uscita/DEMO");  // without the final separator
    // Takes the products already in the database out of the run, so only those a test adds or
    // flags can give files.
    company->ExecSQL("UPDATE Articoli SET FlTrattaFV = 0");
  }
  // Adds a product whose description is its code. The run takes it when tratta is 1 and stato is
  // 0, as the first run test shows.
  void Product(const QString& code, int tratta, int stato, const QString& allegato = {}) {
    company->ExecSQL(
        "INSERT INTO Articoli ( IdProdotto, DsProdotto, FlTrattaFV, FlStato, Allegati ) "
        "VALUES ( :P, :P, :T, :S, :A )",
        {{"P", code}, {"T", tratta}, {"S", stato}, {"A", allegato}});
  }
  // Valid parameters that a test then changes in one point. A fresh copy for each check keeps one
  // bad value from hiding another.
  TParametriGeneraImmagini Pars() const {
    TParametriGeneraImmagini p;
    p.LarghezzaImg = 200;
    p.AltezzaImg = 200;
    p.LarghezzaIcona = 64;
    p.AltezzaIcona = 64;
    p.CartellaInput = in;
    p.CartellaOutput = out;
    return p;
  }
  // Sorted by name, so the result can be compared as a list whatever order the files were written
  // in. A folder that does not exist gives an empty list.
  QStringList Files() const { return QDir(out).entryList(QDir::Files, QDir::Name); }
  QTemporaryDir dir;
  QString in, out;
};

TEST_P(GeneraImmaginiTest, WritesImageAndIconOfTheProductsOnTheDevices) {
  // Only A/B gives files: OBS has stato 1, NOFV is not flagged, and SENZA has no picture. The
  // missing picture is passed over without stopping the run, which still returns true.
  Product("A/B", 1, 0);
  Product("OBS", 1, 1);
  Product("NOFV", 0, 0);
  Product("SENZA", 1, 0);
  Save(in + "/A/B.jpg", "JPEG");
  Save(in + "/OBS.jpg", "JPEG");
  Save(in + "/NOFV.jpg", "JPEG");
  TGeneraImmagini g(*company);
  QStringList memo;
  // Called with each file name as it is written, the picture before its icon. The lambda holds
  // memo by reference, so memo has to outlive the run.
  g.Scritto = [&](const QString& n) { memo << n; };
  messages.presenter->QueueAnswer(mrYes);
  EXPECT_TRUE(g.Esegui(Pars()));
  EXPECT_EQ(memo, (QStringList{"A[Slash]B.jpg", "A[Slash]B_icona.jpg"}));
  EXPECT_EQ(Files(), (QStringList{"A[Slash]B.jpg", "A[Slash]B_icona.jpg"}));
  // The limits are a box and the proportions are kept. For 400 x 300 in 200 x 200 the factor is
  // 200/400 = 0.5, giving 200 x 150; for the icon 64/400 = 0.16 gives 64 x 48.
  EXPECT_EQ(QImage(out + "/A[Slash]B.jpg").size(), QSize(200, 150));
  EXPECT_EQ(QImage(out + "/A[Slash]B_icona.jpg").size(), QSize(64, 48));
  EXPECT_EQ(Shown(), (QStringList{"Conferma generazione ?", viewsmsg::kGenerazioneTerminata}));
}

TEST_P(GeneraImmaginiTest, ChecksWriteNothing) {
  Product("P1", 1, 0);
  Save(in + "/P1.jpg", "JPEG");
  TGeneraImmagini g(*company);
  TParametriGeneraImmagini p = Pars();
  // No answer is queued for the two invalid calls, because the parameters are checked before the
  // confirmation is asked.
  p.CartellaOutput = "";
  EXPECT_FALSE(g.Esegui(p));
  p = Pars();
  p.AltezzaIcona = 0;
  EXPECT_FALSE(g.Esegui(p));
  // Valid parameters now, so the question is reached and the No ends the run before any file is
  // written.
  messages.presenter->QueueAnswer(mrNo);
  EXPECT_FALSE(g.Esegui(Pars()));
  EXPECT_EQ(Shown(), (QStringList{"Non è stata definita la cartella immagini di destinazione !",
                                  "Dimensioni Immagini non valide", "Conferma generazione ?"}));
  EXPECT_TRUE(Files().isEmpty());
}

TEST_P(GeneraImmaginiTest, AnUnreadablePictureStopsTheRunAndKeepsWhatWasWritten) {
  Product("P1", 1, 0);
  Product("P2", 1, 0);
  Save(in + "/P1.jpg", "JPEG");
  QDir().mkpath(in);
  QFile bad(in + "/P2.jpg");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // Text under a .jpg name: the lookup by name finds the file, and the failure comes only when it
  // is read as a picture.
  bad.write("non un'immagine");
  bad.close();
  TGeneraImmagini g(*company);
  messages.presenter->QueueAnswer(mrYes);
  EXPECT_FALSE(g.Esegui(Pars()));
  // The question and the error, and no closing message. The ASSERT guards the index 1 used next.
  ASSERT_EQ(Shown().size(), 2);
  EXPECT_TRUE(Shown()[1].contains("P2.jpg")) << Shown()[1].toStdString();
  // P1 is handled before P2, so both its files are already there when the run stops, and they are
  // not taken back.
  EXPECT_EQ(Files(), (QStringList{"P1.jpg", "P1_icona.jpg"}));
}

TEST_P(GeneraImmaginiTest, TheOriginalPictureIsKeptAsTheJpegTheDevicesFind) {
  Product("P3", 1, 0);
  Product("P4", 1, 0);
  Save(in + "/P3.bmp", "BMP");
  // Smaller than the 200 x 200 box and of another size than the default, so any scaling would show
  // in the byte comparison below.
  Save(in + "/P4.jpg", "JPEG", 120, 90);
  TParametriGeneraImmagini p = Pars();
  // Keeps the picture at its own size, while the icon is still scaled to its box.
  p.FlOriginale = true;
  p.CartellaInput = in + "/";
  TGeneraImmagini g(*company);
  QStringList memo;
  g.Scritto = [&](const QString& n) { memo << n; };
  messages.presenter->QueueAnswer(mrYes);
  EXPECT_TRUE(g.Esegui(p));
  EXPECT_EQ(memo, (QStringList{"P3.jpg", "P3_icona.jpg", "P4.jpg", "P4_icona.jpg"}));
  // A BMP merely copied under a .jpg name would pass a check on names, so the format is asked of
  // the reader.
  EXPECT_EQ(QImageReader(out + "/P3.jpg").format(), "jpeg");
  EXPECT_EQ(QImage(out + "/P3.jpg").size(), QSize(400, 300));
  QFile a(in + "/P4.jpg"), b(out + "/P4.jpg");
  ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), b.readAll());  // a JPEG is copied as it is
  EXPECT_EQ(QImage(out + "/P3_icona.jpg").size(), QSize(64, 48));
}

TEST_P(GeneraImmaginiTest, TheViewRunsFromItsChoice) {
  Product("P5", 1, 0);
  Save(in + "/P5.jpg", "JPEG");
  UtenteCorrente().ScelteABL << "XZQV18";
  Scegli("XZQV18");
  auto* v = dynamic_cast<TFXzqvAgentiViewGeneraImmagini*>(Attiva());
  ASSERT_TRUE(v) << Shown().join("|").toStdString();
  EXPECT_EQ(v->windowTitle(), "Generazione Immagini");
  TXMemTable* t = v->tPars;
  // The values go straight into the view's parameter table, with no typing into its controls.
  t->FieldByName("LarghezzaImg")->SetAsInteger(400);
  t->FieldByName("AltezzaImg")->SetAsInteger(300);
  t->FieldByName("LarghezzaIcona")->SetAsInteger(64);
  t->FieldByName("AltezzaIcona")->SetAsInteger(64);
  t->FieldByName("CartellaInput")->SetAsString(in);
  t->FieldByName("CartellaOutput")->SetAsString(out);
  messages.presenter->QueueAnswer(mrYes);
  v->btEsegui->click();
  // One name per line, in the order the files were written.
  EXPECT_EQ(v->RisultatoMemo->toPlainText(), "P5.jpg\nP5_icona.jpg");
  EXPECT_EQ(Shown().last(), viewsmsg::kGenerazioneTerminata);
  // The button is usable again once the run is over.
  EXPECT_TRUE(v->btEsegui->isEnabled());
}

// SetUp has cleared the flag on all products, so it is set back on just these two. The folders are
// not typed here: the view fills them from the CartellaDati option and the company id.
TEST_P(GeneraImmaginiTest, TheDemoProductsFromTheAgentsDataFolder) {
  // The DEMO screw and nut, pictures as make demo writes them.
  company->ExecSQL("UPDATE Articoli SET FlTrattaFV = 1 WHERE IdProdotto IN ('VIT-M6X20', 'DAD-M6')");
  const QString dati = dir.filePath("dati");
  Save(dati + "/immagini/VIT-M6X20.jpg", "JPEG");
  Save(dati + "/immagini/DAD-M6.bmp", "BMP");
  const QString opzioni = V("SELECT Opzioni FROM Configurazioni WHERE Modulo = 'SFVB' AND NumConfig = '01'").toString();
  // The option is added after the existing ones, so the rest of the configuration stays as it was.
  // It has to be in place before the view is opened, as does the company id.
  SetOptions("SFVB", "01", opzioni + "\nCartellaDati=" + dati);
  UtenteCorrente().ScelteABL << "XZQV18";
  UtenteCorrente().DatiDitta.Id = "DEMO";
  Scegli("XZQV18");
  auto* v = dynamic_cast<TFXzqvAgentiViewGeneraImmagini*>(Attiva());
  ASSERT_TRUE(v) << Shown().join("|").toStdString();
  TXMemTable* t = v->tPars;
  // The fields may hold the platform's own separators, so they are turned into slashes before the
  // comparison.
  EXPECT_EQ(QDir::fromNativeSeparators(t->FieldByName("CartellaInput")->AsString()), dati + "/immagini");
  EXPECT_EQ(QDir::fromNativeSeparators(t->FieldByName("CartellaOutput")->AsString()), dati + "/immagini/DEMO");
  t->FieldByName("LarghezzaImg")->SetAsInteger(400);
  t->FieldByName("AltezzaImg")->SetAsInteger(300);
  t->FieldByName("LarghezzaIcona")->SetAsInteger(64);
  t->FieldByName("AltezzaIcona")->SetAsInteger(64);
  messages.presenter->QueueAnswer(mrYes);
  v->btEsegui->click();
  // The output folder lies inside the input folder and did not exist before; the run makes it.
  // Both pictures come out as .jpg, the BMP one included.
  EXPECT_EQ(QDir(dati + "/immagini/DEMO").entryList(QDir::Files, QDir::Name),
            (QStringList{"DAD-M6.jpg", "DAD-M6_icona.jpg", "VIT-M6X20.jpg", "VIT-M6X20_icona.jpg"}));
  EXPECT_EQ(Shown().last(), viewsmsg::kGenerazioneTerminata);
}

TAVO_INSTANTIATE_BACKENDS(GeneraImmaginiTest);
