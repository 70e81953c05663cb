/*
 * Feeds small INI texts to XIniText and compares lookups, edits and saved bytes. Lookups ignore
 * case and take the first match, while edits must leave unrelated lines exactly as they were. The
 * file tests go through a temporary directory to check how the encoding is recognised on loading
 * and kept on saving. The last test covers the code page conversion on its own, without any INI
 * text.
 */
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "framework/data/XErrors.h"
#include "framework/data/XAnsi.h"
#include "framework/shell/XIniText.h"

namespace {

// Holds one instance of each awkward form: a key before any section, spaces around "=", a repeated
// key, a line without "=", a commented key, and a second section whose name differs only in case.
// The blank line before [EMail] shows where an inserted key lands.
const QString kSample = QStringLiteral(
    "; settings\r\n"
    "orphan=ignored\r\n"
    "[Generale]\r\n"
    "TipoRicerca = 2 \r\n"
    "a=b=c\r\n"
    "Path=C:\\Programmi\\Tavo\\\r\n"
    "Lista=uno,due, tre\r\n"
    "Quoted=\"x\"\r\n"
    "tiporicerca=9\r\n"
    "senza uguale\r\n"
    ";Commento=1\r\n"
    "\r\n"
    "[EMail]\r\n"
    "Server=smtp\r\n"
    "[generale]\r\n"
    "Altro=1\r\n");

TEST(IniText, LooksUpByWindowsRules) {
  const XIniText ini(kSample);
  struct Case {
    QString section, key, value;
  } cases[] = {
      {"Generale", "TipoRicerca", "2"},               // trimmed
      {"GENERALE", "tiporicerca", "2"},               // case ignored, first duplicate wins
      {"Generale", "a", "b=c"},                       // everything after the first "="
      {"Generale", "Path", "C:\\Programmi\\Tavo\\"},  // no escapes
      {"Generale", "Lista", "uno,due, tre"},          // no lists
      {"Generale", "Quoted", "\"x\""},                // quotes kept
      {"Generale", "Altro", "?"},                     // a later section of the same name is not read
      {"Generale", "Commento", "?"},
      {"Generale", ";Commento", "?"},
      {"Generale", "senza uguale", "?"},
      {"", "orphan", "?"},  // keys before any section belong to none
      {" email ", "server", "smtp"},
      {"Manca", "x", "?"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.key, "?"), c.value) << c.section.toStdString() << "/" << c.key.toStdString();

  // The repeated section is listed once, in its first spelling.
  EXPECT_EQ(ini.ReadSections(), (QStringList{"Generale", "EMail"}));
  // Keys come in file order; the duplicate, the comment and the line without "=" are left out.
  EXPECT_EQ(ini.ReadSection("generale"), (QStringList{"TipoRicerca", "a", "Path", "Lista", "Quoted"}));
  EXPECT_EQ(ini.ReadSectionValues("EMail"), (QStringList{"Server=smtp"}));
  EXPECT_TRUE(ini.ValueExists("GENERALE", "PATH"));
  EXPECT_FALSE(ini.ValueExists("Generale", "Altro"));
}

TEST(IniText, NumbersAndSwitches) {
  // Hexadecimal is accepted in both notations: $1F is 1*16+15 = 31 and 0x10 is 16. "12abc" is no
  // number at all, not 12, so the default answers, for ReadBool too.
  const XIniText ini(QStringLiteral("[S]\nn=42\nneg=-3\nhex=$1F\nhex2=0x10\nbad=12abc\nempty=\non=1\noff=0\n"));
  EXPECT_EQ(ini.ReadInteger("S", "n", 0), 42);
  EXPECT_EQ(ini.ReadInteger("S", "neg", 0), -3);
  EXPECT_EQ(ini.ReadInteger("S", "hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("S", "hex2", 0), 16);
  EXPECT_EQ(ini.ReadInteger("S", "bad", 7), 7);
  EXPECT_EQ(ini.ReadInteger("S", "empty", 7), 7);
  EXPECT_EQ(ini.ReadInteger("S", "missing", 7), 7);
  EXPECT_TRUE(ini.ReadBool("S", "on", false));
  EXPECT_FALSE(ini.ReadBool("S", "off", true));
  EXPECT_TRUE(ini.ReadBool("S", "bad", true));
}

TEST(IniText, EditingKeepsEverythingElse) {
  // The edits are applied to one object in turn, and the text is examined only after the last one.
  XIniText ini(kSample);
  ini.WriteString("generale", "TIPORICERCA", "3");  // the first occurrence, its spelling kept
  ini.WriteString("Generale", "Nuova", "C:\\x\\");  // after the last line of the section, before the blank
  ini.WriteString("Colori Griglie", "Riga", "255");
  ini.WriteBool("EMail", "SSL", true);
  ini.DeleteKey("GENERALE", "lista");
  const QString text = ini.Text();
  // Only the rewritten line loses the spaces around "="; the lines above and below it stay byte
  // for byte.
  EXPECT_TRUE(text.startsWith("; settings\r\norphan=ignored\r\n[Generale]\r\nTipoRicerca=3\r\na=b=c\r\n"))
      << text.toStdString();
  EXPECT_TRUE(text.contains(";Commento=1\r\nNuova=C:\\x\\\r\n\r\n[EMail]\r\nServer=smtp\r\nSSL=1\r\n"))
      << text.toStdString();
  // A section that does not exist yet is added at the very end, after the second [generale].
  EXPECT_TRUE(text.endsWith("[generale]\r\nAltro=1\r\n[Colori Griglie]\r\nRiga=255\r\n")) << text.toStdString();
  EXPECT_FALSE(text.contains("Lista"));
  EXPECT_TRUE(text.contains("tiporicerca=9")) << "the duplicate line is kept as it was";

  const XIniText again(text);
  EXPECT_EQ(again.ReadString("Generale", "Nuova"), "C:\\x\\");
  EXPECT_EQ(again.Text(), text);

  // Both spellings must go. Were only the first removed, the later [generale] would become the
  // first match and "Altro" would answer 1.
  ini.EraseSection("GENERALE");
  EXPECT_EQ(ini.ReadSections(), (QStringList{"EMail", "Colori Griglie"}));
  EXPECT_EQ(ini.ReadString("Generale", "Altro", "?"), "?") << "every section of the name goes";
}

TEST(IniText, RefusesWhatCannotBeOneLine) {
  XIniText ini;
  // Each of these would read back as something else: a line break starts a new line, "=" in a key
  // moves the split, and "]" closes the header early. The refusal leaves no half-written section
  // behind.
  EXPECT_THROW(ini.WriteString("S", "k", "a\r\nb"), XException);
  EXPECT_THROW(ini.WriteString("S", "k=1", "x"), XException);
  EXPECT_THROW(ini.WriteString("S", "", "x"), XException);
  EXPECT_THROW(ini.WriteString("S]", "k", "x"), XException);
  EXPECT_EQ(ini.Text(), "");
}

TEST(IniText, LineEndsFollowTheText) {
  XIniText lf(QStringLiteral("[S]\nk=v\n"));
  lf.WriteString("S", "j", "w");
  EXPECT_EQ(lf.Text(), "[S]\nk=v\nj=w\n");
  // With no text to copy the line end from, CR LF is used.
  XIniText fresh;
  fresh.WriteString("S", "k", "v");
  EXPECT_EQ(fresh.Text(), "[S]\r\nk=v\r\n");
}

TEST(IniText, FilesAreCodePage1252UnlessMarked) {
  QTemporaryDir dir;
  const QString path = dir.filePath("x.ini");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // In code page 1252 the bytes E0, E8 and 80 are à, è and €. The enclosing block closes the
    // file, so the bytes are on disk before it is loaded.
    f.write("[Sezione]\r\nCitt\xE0=Perch\xE8 \x80\r\n");
  }
  XIniText ini;
  ASSERT_TRUE(ini.LoadFromFile(path));
  EXPECT_EQ(ini.ReadString("Sezione", QString::fromUtf8("Città")), QString::fromUtf8("Perchè €"));
  ini.WriteString("Sezione", "Altro", QString::fromUtf8("è"));
  ASSERT_TRUE(ini.SaveToFile(path, true));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("[Sezione]\r\nCitt\xE0=Perch\xE8 \x80\r\nAltro=\xE8\r\n"));
  EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

  for (auto e : {XIniText::Encoding::Utf8Bom, XIniText::Encoding::Utf16LeBom, XIniText::Encoding::Utf16BeBom}) {
    // U+4E2D has no place in code page 1252, so it survives only if the byte order mark is written
    // and recognised again.
    XIniText unicode(QString::fromUtf8("[S]\r\nk=è\u4e2d\r\n"));
    unicode.SetFileEncoding(e);
    ASSERT_TRUE(unicode.SaveToFile(path));
    XIniText back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.FileEncoding(), e);
    EXPECT_EQ(back.ReadString("s", "K"), QString::fromUtf8("è\u4e2d"));
  }

  XIniText missing(QStringLiteral("[S]\nk=v\n"));
  EXPECT_FALSE(missing.LoadFromFile(dir.filePath("none.ini")));
  // A failed load also drops the text held before; callers cannot count on the old content.
  EXPECT_EQ(missing.Text(), "");
}

TEST(CodePage1252, AllBytesRoundTrip) {
  QByteArray all;
  // Includes the five bytes that code page 1252 leaves unassigned, such as 0x81; they too must
  // come back unchanged.
  for (int b = 0; b < 256; ++b) all.append(char(b));
  EXPECT_EQ(EncodeWindows1252(DecodeWindows1252(all)), all);
  EXPECT_EQ(DecodeWindows1252("\x80\x9F"), QString::fromUtf8("€Ÿ"));
  // The other direction can lose data: a character outside the code page becomes "?".
  EXPECT_EQ(EncodeWindows1252(QString::fromUtf8("a\u4e2d")), QByteArray("a?"));
}

}  // namespace
