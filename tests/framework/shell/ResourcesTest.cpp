/*
 * Writes small ZIP archives into a temporary folder, loads them through TXResource or through the
 * shared NewLook() object, and checks the keys, pictures and error texts that come back.
 * ImageBytes makes the bytes of an entry, WriteArchive packs the entries, and the fixture gives
 * each test its own folder. Scale, look and loaded sets belong to the whole process, so they are
 * put back after each test. NewLook() reads an archive when a set is first asked for, so the
 * folder and scale must be right by then. The last test stands apart and asks for the web
 * application object from several threads.
 */
#include "framework/data/XErrors.h"
#include "framework/shell/NewLook.h"
#include "framework/shell/ResourceArchive.h"
#include "framework/shell/WebApp.h"
#include "framework/shell/XScaleForm.h"

#include <QBuffer>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <zip.h>

#include <thread>
#include <vector>

namespace {

// Encodes a one-colour picture in memory. The ARGB32 format keeps the alpha of the colour, so
// QColor(255, 0, 0, 0) gives a PNG whose pixels are fully transparent.
QByteArray ImageBytes(int w, int h, QColor color, const char* format) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// Writes a ZIP archive of the entries (name, bytes); a name ending in "/" is a folder.
void WriteArchive(const QString& path, const std::vector<std::pair<QString, QByteArray>>& entries,
                  bool deflate = true) {
  // A failed ASSERT leaves only this function, which has to return void for it; the calling test
  // goes on.
  int error = 0;
  // The two flags together create a missing file and drop the contents of an existing one, so a
  // test can write the same path twice.
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  std::vector<QByteArray> keep;  // libzip reads the buffers at close
  for (const auto& [name, bytes] : entries) {
    const QByteArray n = name.toUtf8();
    // A folder entry carries no bytes; whatever is paired with its name is ignored.
    if (name.endsWith('/')) {
      ASSERT_GE(zip_dir_add(z, n.constData(), ZIP_FL_ENC_UTF_8), 0);
      continue;
    }
    // The vector may grow and move its elements, but a moved QByteArray keeps its heap block, so
    // the pointers already handed to libzip stay valid.
    keep.push_back(bytes);
    // The last argument 0 tells libzip not to free the buffer; it still belongs to keep.
    zip_source_t* src = zip_source_buffer(z, keep.back().constData(), keep.back().size(), 0);
    // Overwriting applies to an entry of exactly the same name. Names that differ in case or
    // extension both go in, which the duplicate-key test needs.
    const zip_int64_t index = zip_file_add(z, n.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    ASSERT_GE(index, 0);
    zip_set_file_compression(z, index, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  }
  // The file reaches the disk only here, so a failure to write shows up at the close and not at
  // the adds.
  ASSERT_EQ(zip_close(z), 0);
}

// Gives each test a fresh folder and undoes its changes to the process-wide scale and look.
class ResourceTest : public ::testing::Test {
 protected:
  // FreeSets is called outright, so that sets read from this test's folder are dropped even if the
  // style was "Default" all along.
  void TearDown() override {
    ImpostaScala(100);
    NewLook().SetUseNewLook(false);
    NewLook().SetLookStyle("Default");
    NewLook().FreeSets();
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

// A key is the path in lower case, with forward slashes and without the file extension. Of the
// eight entries the folder gives no key, so seven remain, and they come back sorted although the
// archive starts with "Vari".
TEST_F(ResourceTest, EntriesAreKeyedByLowerCasePathWithTheScale) {
  const QString file = Path("set.xres");
  WriteArchive(file,
               {{"Vari/", {}},
                {"Vari/Esegui.125.png", ImageBytes(16, 16, Qt::red, "PNG")},
                {"Vari/Uscita.125.E.png", ImageBytes(10, 8, Qt::green, "PNG")},
                {"Vari/Uscita.125.D.png", ImageBytes(12, 14, Qt::blue, "PNG")},
                {"Altri/Note.125.BMP", ImageBytes(4, 4, Qt::black, "BMP")},
                {"Altri/Anim.125.gif", QByteArray("GIF89a")},
                {"Altri/Senza.125.", QByteArray("x")},
                {"Altri\\Windows.125.png", ImageBytes(2, 2, Qt::red, "PNG")}},
               /*deflate=*/true);
  TXResource set(125);
  set.LoadFromFile(file);
  EXPECT_EQ(set.Keys(), QStringList({"altri/anim.125", "altri/note.125", "altri/senza.125", "altri/windows.125",
                                     "vari/esegui.125", "vari/uscita.125.d", "vari/uscita.125.e"}));
  // Callers leave the scale out: it is put in before a half letter, so "Vari/Uscita.E" in a set of
  // 125 becomes "vari/uscita.125.e".
  EXPECT_EQ(set.ItemKey("Vari/Esegui"), "vari/esegui.125");
  EXPECT_EQ(set.ItemKey("Vari/Uscita.E"), "vari/uscita.125.e");
  EXPECT_EQ(set.ItemKey("Vari/Uscita.D"), "vari/uscita.125.d");
  EXPECT_TRUE(set.CheckItem("Vari/Esegui"));
  EXPECT_TRUE(set.CheckItem("VARI/ESEGUI"));
  // Only the E and D halves are stored, so the plain key "vari/uscita.125" does not exist.
  EXPECT_FALSE(set.CheckItem("Vari/Uscita"));

  // The extension decides the kind, in either case of letters. A gif or an entry without extension
  // is still found, but with kind rtNone.
  const struct {
    const char* name;
    TXResourceType type;
  } types[] = {{"Vari/Esegui", TXResourceType::rtPng},
               {"Altri/Note", TXResourceType::rtBitmap},
               {"Altri/Anim", TXResourceType::rtNone},
               {"Altri/Senza", TXResourceType::rtNone}};
  for (const auto& t : types) EXPECT_EQ(set.GetItem(t.name).ResourceType(), t.type) << t.name;

  // Loading again empties the set first.
  WriteArchive(file, {{"Uno.125.png", ImageBytes(2, 2, Qt::red, "PNG")}}, /*deflate=*/false);
  set.LoadFromFile(file);
  EXPECT_EQ(set.Keys(), QStringList({"uno.125"}));
}

// Both entries come down to the key "vari/esegui.100", because case and extension do not count.
// The error must name that key.
TEST_F(ResourceTest, ADuplicateKeyOrAnUnreadableFileFailsTheLoad) {
  const QString file = Path("dup.xres");
  WriteArchive(file, {{"Vari/Esegui.100.png", ImageBytes(2, 2, Qt::red, "PNG")},
                      {"vari/esegui.100.bmp", ImageBytes(2, 2, Qt::red, "BMP")}});
  TXResource set(100);
  try {
    set.LoadFromFile(file);
    FAIL() << "expected a refusal";
  } catch (const XException& e) {
    EXPECT_TRUE(e.Message().contains("vari/esegui.100")) << e.Message().toStdString();
  }
  // The first of the two entries must not stay behind after the failed load.
  EXPECT_EQ(set.Count(), 0);

  EXPECT_THROW(set.LoadFromFile(Path("manca.xres")), XException);
  QFile junk(Path("junk.xres"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a zip archive at all");
  // The text has to be on disk before the set opens the file by name.
  junk.close();
  EXPECT_THROW(set.LoadFromFile(junk.fileName()), XException);
}

// Covers what AssignTo draws for a single picture, for an E and D pair and for a bitmap, and then
// the refusals.
TEST_F(ResourceTest, PicturesAndTheTwoGlyphBitmap) {
  const QString file = Path("b.xres");
  WriteArchive(file, {{"Vari/Esegui.100.png", ImageBytes(16, 12, QColor(255, 0, 0, 0), "PNG")},
                      {"Vari/Uscita.100.E.png", ImageBytes(10, 8, Qt::green, "PNG")},
                      {"Vari/Uscita.100.D.png", ImageBytes(12, 14, Qt::blue, "PNG")},
                      {"Vari/Solo.100.E.png", ImageBytes(10, 8, Qt::green, "PNG")},
                      {"Vari/Bmp.100.bmp", ImageBytes(5, 3, Qt::black, "BMP")},
                      {"Vari/Rotto.100.png", QByteArray("not a png")}});
  TXResource set(100);
  set.LoadFromFile(file);

  QPixmap pic;
  set.AssignTo("Vari/Esegui", pic, Qt::magenta);
  EXPECT_EQ(pic.size(), QSize(16, 12));
  EXPECT_EQ(pic.toImage().pixelColor(3, 3), QColor(Qt::magenta));  // transparent pixels show the colour

  set.AssignTo("Vari/Uscita", pic, Qt::white);
  // The halves stand side by side: 10 + 12 = 22 wide, and as high as the taller one, 14.
  EXPECT_EQ(pic.size(), QSize(22, 14));
  const QImage two = pic.toImage();
  EXPECT_EQ(two.pixelColor(0, 0), QColor(Qt::green));
  EXPECT_EQ(two.pixelColor(0, 10), QColor(Qt::white));  // below the shorter enabled glyph
  // The enabled glyph fills columns 0 to 9, so column 10 is the first of the disabled one; row 13
  // is its last.
  EXPECT_EQ(two.pixelColor(10, 13), QColor(Qt::blue));

  set.AssignTo("Vari/Bmp", pic, Qt::white);
  EXPECT_EQ(pic.size(), QSize(5, 3));

  // Missing halves, wrong kinds and broken bytes raise the Italian texts.
  const struct {
    const char* what;
    // The lambdas hold set and pic by reference and run in the loop below, while both are still
    // alive.
    std::function<void()> run;
    // The text carries the name as the caller wrote it, without the scale; for a pair with one
    // half absent, the letter of that half is added. Without a colour AssignTo refuses the same
    // bitmap it took above with Qt::white.
    QString message;
  } failures[] = {
      {"missing half", [&] { set.AssignTo("Vari/Solo", pic, Qt::white); }, "Risorsa Vari/Solo.D non trovata."},
      {"missing item", [&] { set.GetItem("Vari/Niente"); }, "Risorsa Vari/Niente non trovata."},
      {"bitmap as png", [&] { set.AssignTo("Vari/Bmp", pic); }, "Tipo di risorsa non valida."},
      {"png as icon",
       [&] {
         QIcon i;
         set.GetItem("Vari/Esegui").GetIcon(i);
       },
       "Tipo di risorsa non valida."},
      {"png as bitmap", [&] { set.GetItem("Vari/Esegui").GetBitmap(pic); }, "Tipo di risorsa non valida."},
      {"broken png", [&] { set.AssignTo("Vari/Rotto", pic); }, "Tipo di risorsa non valida."},
  };
  for (const auto& f : failures) {
    try {
      f.run();
      // ADD_FAILURE lets the remaining cases run, where FAIL would end the test at the first one.
      ADD_FAILURE() << f.what << ": no error";
    } catch (const XException& e) {
      EXPECT_EQ(e.Message(), f.message) << f.what;
    }
  }
}

// The tile dashboard depends on the new look, and each set is loaded on demand for the scale and
// style in force.
TEST_F(ResourceTest, NewLookSwitchesAndSets) {
  TXNewLook& look = NewLook();
  EXPECT_FALSE(look.UseNewLook());
  EXPECT_EQ(look.LookStyle(), "Default");
  try {
    look.SetUseTileDashboard(true);
    FAIL() << "expected a refusal";
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), "La gestione delle tile richiede il newlook attivo.");
  }
  EXPECT_FALSE(look.UseTileDashboard());
  look.SetUseNewLook(true);
  // Switching the new look on brings the tile dashboard with it; after that it can be switched off
  // by itself.
  EXPECT_TRUE(look.UseTileDashboard());
  look.SetUseTileDashboard(false);
  EXPECT_FALSE(look.UseTileDashboard());
  look.SetUseNewLook(false);

  look.SetResourceFolder(Path("XResources"));
  ImpostaScala(150);
  // The main menu archive lies directly in the resource folder, the buttons archive in the
  // subfolder of the current style.
  EXPECT_EQ(look.SetFileName("MainMenu", 150), Path("XResources") + "/MainMenu_150.xres");
  EXPECT_EQ(look.SetFileName("Buttons", 150), Path("XResources") + "/Default/Buttons_150.xres");

  // A missing archive fails the first read; once it is there the next read loads it.
  EXPECT_THROW(look.Tile(), XException);
  // A failed read leaves nothing marked as loaded, which is what makes the next read try again.
  EXPECT_FALSE(look.IsLoaded("Tile"));
  // Creating Blu also creates XResources above it, where the Tile archive goes.
  ASSERT_TRUE(QDir().mkpath(Path("XResources/Blu")));
  WriteArchive(Path("XResources/Tile_150.xres"), {{"Aree/Vendite.150.png", ImageBytes(2, 2, Qt::red, "PNG")}});
  EXPECT_TRUE(look.Tile().CheckItem("Aree/Vendite"));
  EXPECT_EQ(look.Tile().ScalePercent(), 150);

  WriteArchive(Path("XResources/Blu/Buttons_150.xres"), {{"Vari/Esegui.150.png", ImageBytes(2, 2, Qt::red, "PNG")}});
  look.SetLookStyle("Blu");
  EXPECT_FALSE(look.IsLoaded("Tile"));  // a new style frees the sets
  EXPECT_TRUE(look.Buttons().CheckItem("Vari/Esegui"));
}

// Follows button pictures from the archive to the icon, the glyph count and the icon size of a
// button.
TEST_F(ResourceTest, ButtonPicturesOnlyWithTheNewLook) {
  NewLook().SetResourceFolder(Path("XResources"));
  // The style is "Default" here, so the buttons archive is looked for in that subfolder.
  ASSERT_TRUE(QDir().mkpath(Path("XResources/Default")));
  WriteArchive(Path("XResources/Default/Buttons_100.xres"),
               {{"Vari/Esegui.100.png", ImageBytes(16, 16, Qt::red, "PNG")},
                {"Vari/Uscita.100.E.png", ImageBytes(16, 16, Qt::green, "PNG")},
                {"Vari/Uscita.100.D.png", ImageBytes(16, 16, Qt::gray, "PNG")},
                {"Vari/Strip.100.bmp", ImageBytes(32, 16, Qt::black, "BMP")},
                {"Vari/Anim.100.gif", QByteArray("GIF89a")}});
  QPushButton button;
  QToolButton speed;
  NewLook().SetButtonImage("Vari/Esegui", &button, Qt::white);
  EXPECT_TRUE(button.icon().isNull());  // new look off: designed glyphs stay

  NewLook().SetUseNewLook(true);
  NewLook().SetButtonImage("Vari/Esegui", &button, Qt::white);
  EXPECT_FALSE(button.icon().isNull());
  EXPECT_EQ(ButtonGlyphCount(&button), 1);

  NewLook().SetButtonImage("Vari/Uscita", &speed, Qt::white);
  // An E and D pair counts as two glyphs, yet the icon size is that of one, 16 x 16.
  EXPECT_EQ(ButtonGlyphCount(&speed), 2);
  EXPECT_EQ(speed.iconSize(), QSize(16, 16));
  // The D half serves as the picture of the disabled state, so its grey must come back unchanged.
  const QImage disabled = speed.icon().pixmap(QSize(16, 16), QIcon::Disabled).toImage();
  EXPECT_EQ(disabled.pixelColor(8, 8), QColor(Qt::gray));

  // A stored bitmap keeps the button's glyph count.
  NewLook().SetButtonImage("Vari/Strip", &speed, Qt::white);
  // The pair before left the count at 2, so the bitmap of 32 x 16 is split into two glyphs of 32 /
  // 2 = 16 pixels.
  EXPECT_EQ(ButtonGlyphCount(&speed), 2);
  EXPECT_EQ(speed.iconSize(), QSize(16, 16));

  // An item of no picture kind is found but changes nothing.
  QPushButton untouched;
  EXPECT_TRUE(NewLook().Buttons().CheckItem("Vari/Anim"));
  NewLook().SetButtonImage("Vari/Anim", &untouched, Qt::white);
  EXPECT_TRUE(untouched.icon().isNull());
  // An absent item throws, unlike one that is present but has no picture kind.
  EXPECT_THROW(NewLook().SetButtonImage("Vari/Manca", &untouched, Qt::white), XException);
}

// Four threads ask for the object at once and must all get the same address.
TEST(WebApp, EveryAnswerIsNoAndOneInstance) {
  std::vector<TXWebAppInstance*> seen(4);
  std::vector<std::thread> threads;
  // The vector has its full size beforehand and each thread writes its own element, so no lock is
  // needed. The index is captured by value because the loop goes on changing it.
  for (int i = 0; i < 4; ++i) threads.emplace_back([&seen, i] { seen[i] = &WebAppInstance(); });
  for (auto& t : threads) t.join();
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
  TXWebAppInstance& web = WebAppInstance();
  EXPECT_FALSE(web.IsWeb());
  EXPECT_FALSE(web.IsMobile());
  web.SetUseStandardDialogs(true);
  // The setter has no effect: the answer stays false after setting true.
  EXPECT_FALSE(web.UseStandardDialogs());
  EXPECT_FALSE(web.DownloadFile("/tmp/x"));
  EXPECT_FALSE(web.AllowExecute("/bin/sh"));
}

}  // namespace
