// Descriptor files: line grammar, validation messages, extension merge,
// encodings, the look-up over company, custom and standard folders, the
// per-connection cache and the field questions.
#include "framework/data/XDatabase.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XNotifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Field lines: name=<18 columns>.
const char* kCodice = "Codice=0|10|0|1|1|1|||0|0|0|1|0||+++|Clienti.ric|Codice|Codice cliente";
// The first six columns are type, length, decimals, visible, editable and required, and the last
// is the caption. Nome is thus type 0, 40 characters, no decimals, visible, editable and optional.
const char* kNome = "Nome=0|40|0|1|1|0|||0|0|0|0|0|||||Ragione sociale";
// Columns 7 and 8 hold the minimum 0 and maximum 99999, column 9 the format 150, column 11 the
// protection 2 and column 14 the maintenance name.
const char* kFido = "Fido=5|15|2|1|1|0|0|99999|150|0|2|0|0|MANFIDO|0|||Fido";
// "***" stands in the default value's column but marks a password field. The default itself then
// reads as empty.
const char* kPwd = "Parola=0|20|0|0|1|0|||0|0|0|0|0||***|||Parola chiave";

// A file is found whatever the case of its name and its folders' names;
// what exists as spelled is taken as it is, whatever is missing gives none.
TEST(FindFileNoCase, FindsEachPartWithoutRegardToCase) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path();
  ASSERT_TRUE(QDir().mkpath(root + "/Custom/Dizionario/DEMO"));
  QFile file(root + "/Custom/Dizionario/DEMO/Clienti.deft");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const QString found = root + "/Custom/Dizionario/DEMO/Clienti.deft";
  // The expected path carries the spelling on disk, and a null text means not found. Backslashes
  // count as separators and a doubled slash shrinks to one, but "." and ".." stay in the result. A
  // path that goes on below a file finds nothing.
  const struct {
    QString asked;
    QString found;
  } cases[] = {
      {found, found},
      {root + "/Custom/Dizionario/DEMO/CLIENTI.DEFT", found},
      {root + "/custom/DIZIONARIO/demo/clienti.deft", found},
      {root + "\\Custom\\Dizionario\\DEMO\\clienti.deft", found},
      {root + "/Custom//Dizionario/./DEMO/../DEMO/clienti.deft",
       root + "/Custom/Dizionario/./DEMO/../DEMO/Clienti.deft"},
      {root + "/Custom/Dizionario/DEMO/Fornitori.deft", QString()},
      {root + "/Custom/Manca/DEMO/Clienti.deft", QString()},
      {root + "/custom/manca/clienti.deft", QString()},
      {root + "/Custom/Dizionario/DEMO/Clienti.deft/altro", QString()},
      {QString(), QString()},
  };
  for (const auto& c : cases) EXPECT_EQ(FindFileNoCase(c.asked), c.found) << qPrintable(c.asked);
  // A relative path stays relative.
  const QString saved = QDir::currentPath();
  // The current folder belongs to the whole process, so it is put back below, before the temporary
  // folder is removed.
  ASSERT_TRUE(QDir::setCurrent(root));
  EXPECT_EQ(FindFileNoCase("custom/dizionario/demo/CLIENTI.deft"), "Custom/Dizionario/DEMO/Clienti.deft");
  EXPECT_EQ(FindFileNoCase("Custom/Dizionario/DEMO/manca.deft"), QString());
  QDir::setCurrent(saved);
}

// Gives each test a fresh temporary folder and a recording notifier. Descriptors are written into
// the folder through Write or WriteBytes, and the warnings they cause are read back through
// warnings().
class DictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    notifier_ = std::make_shared<XRecordingWarningNotifier>();
    previous_ = SetDataWarningNotifier(notifier_);
  }
  void TearDown() override {
    SetDataWarningNotifier(previous_);
    SetDictionaryUserCode({});
    // The hook and the user code outlive a test unless they are reset. One test's hook captures a
    // local list by reference, which would dangle in the next look-up.
    SetSearchFileExistsHook({});
  }

  QString Path(const QString& relative) const { return dir_.filePath(relative); }

  // Creates the missing folders and replaces a file of the same name. The file closes when f goes
  // out of scope, so its content is on disk before the caller reads it.
  QString WriteBytes(const QString& relative, const QByteArray& bytes) {
    const QString p = Path(relative);
    QDir().mkpath(QFileInfo(p).path());
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return p;
  }
  // Lines end in CR LF, the last one too. Tests that need other line ends or encodings go through
  // WriteBytes.
  QString Write(const QString& relative, const QStringList& lines) {
    return WriteBytes(relative, lines.join("\r\n").toUtf8() + "\r\n");
  }

  QStringList warnings() const { return notifier_->Messages(); }

  QTemporaryDir dir_;
  std::shared_ptr<XRecordingWarningNotifier> notifier_;
  std::shared_ptr<XWarningNotifier> previous_;
};

struct ReadCase {
  const char* label;
  QStringList base;
  QStringList extension;  // no extension file when empty and !emptyExtension
  bool emptyExtension;
  // The result expected from Apri. It is separate from the warning because a zero-byte extension
  // fails without one.
  bool ok;
  const char* warning;  // "%1" is the descriptor's absolute path
};

TEST_F(DictionaryTest, ReadsAndValidatesDescriptors) {
  // Row numbers in the messages count from 1 and include blank and comment lines: in "19 columns"
  // the bad line follows a version, an empty line and a comment, so it is row 4.
  const ReadCase cases[] = {
      {"lower-case version key", {"_versione_=3", kCodice}, {}, false, true, ""},
      {"missing version line", {kCodice, kNome}, {}, false, false, "Operation aborted"},
      {"17 columns",
       {"_VERSIONE_=1", kCodice, "X=0|1|0|1|1|0|||0|0|0|0|0||||"},
       {},
       false,
       false,
       "Formato descrittore %1 non valido (riga 3)"},
      {"19 columns",
       {"_VERSIONE_=1", "", "# comment", "X=0|1|0|1|1|0|||0|0|0|0|0||||||x"},
       {},
       false,
       false,
       "Formato descrittore %1 non valido (riga 4)"},
      {"line without =",
       {"_VERSIONE_=1", kCodice, "Nome"},
       {},
       false,
       false,
       "Formato descrittore %1 non valido (riga 3)"},
      {"unknown attribute",
       {"_VERSIONE_=1", kCodice, "Codice.Colore=rosso"},
       {},
       false,
       false,
       "Tipo campo aggiuntivo in %1 non valido (riga 3)"},
      {"empty extension", {"_VERSIONE_=1", kCodice}, {}, true, false, ""},
      {"extension without version", {"_VERSIONE_=1", kCodice}, {kNome}, false, false, "Operation aborted"},
  };
  for (const ReadCase& c : cases) {
    // The recorder keeps collecting, so without this a case would also see the warnings of the
    // cases before it.
    notifier_->Clear();
    const QString file = Write("case.deft", c.base);
    QString ext;
    if (!c.extension.isEmpty()) ext = Write("case.deftx", c.extension);
    // A file of zero bytes is not the same as no extension: with ext left empty the base file is
    // read alone, while this one makes Apri fail.
    if (c.emptyExtension) ext = WriteBytes("case.deftx", "");
    TXTabellaDef def;
    EXPECT_EQ(def.Apri(file, ext), c.ok) << c.label;
    QString expected = QString::fromUtf8(c.warning);
    // replace does nothing when a message has no "%1", as with "Operation aborted".
    expected.replace("%1", QFileInfo(file).absoluteFilePath());
    if (QString::fromUtf8(c.warning).isEmpty()) {
      EXPECT_TRUE(warnings().isEmpty()) << c.label;
    } else {
      EXPECT_EQ(warnings(), QStringList{expected}) << c.label;
    }
  }
}

TEST_F(DictionaryTest, ReadsColumnsAttributesAndKeys) {
  // Mixes regular lines with loose ones: a blank before the version, attribute and key names in
  // other cases, an attribute for a field that does not exist, and letters in numeric columns.
  // None of these makes the file invalid.
  const QString file =
      Write("Clienti.deft", {"_VERSIONE_= 7", kCodice, kNome, kFido, kPwd, "Nome.Help=Scrivere: nome=ragione sociale",
                             "Fido.ElencoValori=A|B|C", "fido.ASSOCCAMPI=Nome|Codice", "Manca.Help=nessun campo",
                             "KEY.1=U;Codice", "key.2=N;Nome;Codice  ", "Strano=0|x|y|z|q|0||||||||||||"});
  TXTabellaDef def;
  ASSERT_TRUE(def.Apri(file, QString()));
  EXPECT_EQ(def.Versione(), 7);
  // Four shared field lines and Strano make five. "Manca.Help" neither creates a field nor stops
  // the reading.
  ASSERT_EQ(def.Count(), 5);
  // Keys keep the order of the file and their text as written, down to the two trailing blanks.
  EXPECT_EQ(def.Chiavi(), QStringList({"U;Codice", "N;Nome;Codice  "}));

  const TXRigoTabDef* codice = def.GetCampo("CODICE");
  ASSERT_NE(codice, nullptr);
  EXPECT_EQ(codice->NomeCampo(), "Codice");
  EXPECT_EQ(codice->Lunghezza(), 10);
  EXPECT_TRUE(codice->Richiesto());
  // Unlike "***", this mark stays in the default value as it is.
  EXPECT_EQ(codice->DefaultVal(), "+++");
  EXPECT_EQ(codice->TipoRicerca(), 1);
  EXPECT_EQ(dizionario::GetDescrittoreRicerca(&def, "codice"), "Clienti.ric|Codice");
  EXPECT_EQ(dizionario::GetCaptionCampo(&def, "Codice", "x"), "Codice cliente");

  // Help keeps everything after the first "=".
  EXPECT_EQ(dizionario::GetHelpCampo(&def, "Nome"), "Scrivere: nome=ragione sociale");
  // The "|" separators come back as character 1. The literal is split because a hex escape takes
  // as many hex digits as follow: "\x01B" in one piece would be the single character 0x1B.
  EXPECT_EQ(dizionario::GetListaValori(&def, "Fido"), QString("A\x01"
                                                              "B\x01"
                                                              "C"));
  EXPECT_EQ(dizionario::GetAssociazioneCampi(&def, "Fido"), QString("Nome\x01"
                                                                    "Codice"));

  const TXRigoTabDef* fido = def.GetCampo("Fido");
  EXPECT_EQ(fido->TipoDati(), 5);
  EXPECT_EQ(fido->Decimali(), 2);
  QString min, max;
  dizionario::GetMinMaxCampo(&def, "Fido", min, max);
  EXPECT_EQ(min + "-" + max, "0-99999");
  // min and max still hold "0" and "99999" from Fido here, so this also shows that a field without
  // bounds clears them.
  dizionario::GetMinMaxCampo(&def, "Nome", min, max);
  EXPECT_TRUE(min.isEmpty() && max.isEmpty());
  EXPECT_EQ(dizionario::GetManutenzioneCampo(&def, "Fido", "altro"), "MANFIDO");
  // The caller's third argument is the answer when the column is empty. Fido has its own entry, so
  // "altro" is ignored there.
  EXPECT_EQ(dizionario::GetManutenzioneCampo(&def, "Nome", "altro"), "altro");

  // Not a number: defaults (0, and 1 for the two flags that start true).
  const TXRigoTabDef* strano = def.GetCampo("Strano");
  // In Strano the length is "x", decimals "y", visible "z" and editable "q". Length falls back to
  // 0 and the two flags to true, so a damaged line does not hide or lock the field.
  EXPECT_EQ(strano->Lunghezza(), 0);
  EXPECT_TRUE(strano->Visibile());
  EXPECT_TRUE(strano->Modificabile());

  int column = 0;
  struct {
    const char* field;
    TAttributoCampo kind;
    int value;
    int column;
  } attributes[] = {
      {"Fido", acTipoNumero, 0, -1},  // Formato 150 counts as 0
      {"Fido", acProtezione, 2, -1}, {"Codice", acTipoRicerca, 1, 0}, {"Parola", acPassword, 1, -1},
      {"Parola", acVisibile, 0, -1}, {"Codice", acPassword, 0, -1},   {"Nessuno", acVisibile, 0, -1},
  };
  // column is shared by the calls on purpose. The search type of Codice sets it to 0 and the next
  // entry expects -1, so a value left from an earlier call would be noticed.
  for (const auto& a : attributes) {
    EXPECT_EQ(dizionario::GetAttributoCampo(&def, a.field, a.kind, column), a.value) << a.field << a.kind;
    EXPECT_EQ(column, a.column) << a.field << a.kind;
  }
  EXPECT_EQ(dizionario::GetAttributoCampo(nullptr, "Fido", acTipoInput, column), 0);
  // "***": empty default, password field.
  EXPECT_TRUE(def.GetCampo("Parola")->DefaultVal().isEmpty());
  EXPECT_FALSE(VerificaAttributoCampo(2, &def, nullptr, "Parola"));
  // Rule 2 accepts a name the descriptor does not hold, whereas rule 1 refuses one.
  EXPECT_TRUE(VerificaAttributoCampo(2, &def, nullptr, "Nessuno"));
}

TEST_F(DictionaryTest, MergesTheExtensionFile) {
  const QString file = Write("Art.deft", {"_VERSIONE_=2", kCodice, kNome, "Nome.Help=standard"});
  const QString ext = Write(
      "Art.deftx",
      {"_VERSIONE_=5", "Nome=7|200|3|0|0|1|||0|0|0|0|0||***|||Nome lungo",
       "UT_Colore=0|12|0|1|1|0|||0|0|0|0|0||ROSSO|||Colore", "Altro=0|12|0|1|1|0|||0|0|0|0|0||||||Altro",
       "Storto=0|1|2", "UT_Peso=5|10|3|1|1|0|||0|0|0|0|0|||||Peso", "Nome.Help=personalizzato", "KEY.9=U;UT_Colore"});
  TXTabellaDef def;
  ASSERT_TRUE(def.Apri(file, ext));
  // The extension's version replaces the base file's 2.
  EXPECT_EQ(def.Versione(), 5);
  QStringList names;
  for (const auto& f : def.Items()) names << f->NomeCampo();
  // Base fields come first, then the additions in file order. Altro lacks the "UT_" prefix and
  // Storto has 3 columns instead of 18. In an extension such lines are skipped, where a wrong
  // column count in the base file makes Apri fail.
  EXPECT_EQ(names, QStringList({"Codice", "Nome", "UT_Colore", "UT_Peso"}));
  EXPECT_EQ(def.CampiAreaUT(), "UT_Colore;UT_Peso");
  EXPECT_EQ(def.Chiavi(), QStringList({"U;UT_Colore"}));
  const TXRigoTabDef* nome = def.GetCampo("Nome");
  EXPECT_EQ(nome->TipoDati(), 0);  // type, size and decimals stay the standard's
  EXPECT_EQ(nome->Lunghezza(), 40);
  EXPECT_EQ(nome->Decimali(), 0);
  // From here on the values are the extension's: its line "7|200|3|0|0|1" hides Nome and makes it
  // required, while the 7, 200 and 3 in front are ignored.
  EXPECT_FALSE(nome->Visibile());
  EXPECT_TRUE(nome->Richiesto());
  EXPECT_TRUE(nome->Password());
  EXPECT_EQ(nome->Etichetta(), "Nome lungo");
  EXPECT_EQ(nome->Help(), "personalizzato");
  EXPECT_EQ(def.GetCampo("UT_Colore")->DefaultVal(), "ROSSO");

  // A new field whose name is not "UT_" in upper case is skipped.
  const QString ext2 = Write("Art2.deftx", {"_VERSIONE_=1", "ut_minuscolo=0|1|0|1|1|0|||0|0|0|0|0||||||x"});
  TXTabellaDef def2;
  // The skipped field is no error: Apri succeeds and the two base fields remain.
  ASSERT_TRUE(def2.Apri(file, ext2));
  EXPECT_EQ(def2.Count(), 2);
  EXPECT_TRUE(def2.CampiAreaUT().isEmpty());
}

TEST_F(DictionaryTest, DecodesWindows1252AndByteOrderMarks) {
  // "Città" and "€" in the code page, without a mark.
  const QString ansi =
      WriteBytes("Ansi.deft", QByteArray("_VERSIONE_=1\r\nPrezzo=5|10|2|1|1|0|||0|0|0|0|0|||||"
                                         "Prezzo \x80\r\nCitta=0|30|0|1|1|0|||0|0|0|0|0|||||Citt\xe0\r\n"));
  TXTabellaDef def;
  // Without a mark the bytes are read as Windows-1252, where 0x80 is the euro sign and 0xE0 is
  // "à".
  ASSERT_TRUE(def.Apri(ansi, QString()));
  EXPECT_EQ(def.GetCampo("Prezzo")->Etichetta(), QString::fromUtf8("Prezzo €"));
  EXPECT_EQ(def.GetCampo("Citta")->Etichetta(), QString::fromUtf8("Città"));

  const QString utf8 =
      WriteBytes("Utf8.deft", QByteArray("\xEF\xBB\xBF_VERSIONE_=1\nCitta=0|30|0|1|1|0|||0|0|0|0|0|||||") +
                                  QString::fromUtf8("Città €").toUtf8() + "\n");
  TXTabellaDef def8;
  ASSERT_TRUE(def8.Apri(utf8, QString()));
  EXPECT_EQ(def8.GetCampo("Citta")->Etichetta(), QString::fromUtf8("Città €"));

  QByteArray utf16("\xFF\xFE");
  const QString text = QString::fromUtf8("_VERSIONE_=4\rCitta=0|30|0|1|1|0|||0|0|0|0|0|||||Perù\r");
  // Copies the UTF-16 units as they lie in memory, two bytes each, so the FF FE mark in front is
  // right on a little-endian machine. The text uses a lone CR as line end.
  utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  TXTabellaDef def16;
  ASSERT_TRUE(def16.Apri(WriteBytes("Utf16.deft", utf16), QString()));
  // The version is read, so the byte order mark did not stick to the first key.
  EXPECT_EQ(def16.Versione(), 4);
  EXPECT_EQ(def16.GetCampo("Citta")->Etichetta(), QString::fromUtf8("Perù"));

  // 0x81 has no character in Windows-1252 and passes through as U+0081 instead of becoming a
  // replacement character.
  EXPECT_EQ(DecodeWindows1252("\x80\x8a\x9f\x81"), QString::fromUtf8("€ŠŸ\u0081"));
}

TEST_F(DictionaryTest, FindsFilesInCompanyCustomAndStandardFolders) {
  const QString standard = Path("std");
  const QString custom = Path("cust");
  Write("std/Clienti.deft", {"_VERSIONE_=1"});
  Write("std/Articoli.deft", {"_VERSIONE_=1"});
  Write("std/Articoli.deftx", {"_VERSIONE_=1"});  // never taken from the standard folder
  Write("cust/001/Ordini.deft", {"_VERSIONE_=1"});
  Write("cust/Ordini.deft", {"_VERSIONE_=1"});
  Write("cust/Fornitori.deft", {"_VERSIONE_=1"});
  Write("cust/001/CLIENTI.DEFTX", {"_VERSIONE_=1"});
  Write("cust/Clienti.deftx", {"_VERSIONE_=1"});
  Write("cust/Articoli.defm", {"_VERSIONE_=1"});
  Write("std/Articoli.defm", {"_VERSIONE_=1"});

  // The trailing backslash on the standard folder must not show in the results, which expect a
  // single "/" before the file name.
  const DictionaryFolders folders{standard + "\\", custom, "001"};
  EXPECT_EQ(FindDictionaryFile(folders, "CLIENTI", ".deft"), standard + "/Clienti.deft");
  // Company folder first, then custom, then standard. Company 002 has no folder here, so the same
  // question falls through to cust/Ordini.deft.
  EXPECT_EQ(FindDictionaryFile(folders, "Ordini", ".deft"), custom + "/001/Ordini.deft");
  EXPECT_EQ(FindDictionaryFile({standard, custom, "002"}, "Ordini", ".deft"), custom + "/Ordini.deft");
  EXPECT_EQ(FindDictionaryFile(folders, "Fornitori", ".DEFT"), custom + "/Fornitori.deft");
  EXPECT_EQ(FindDictionaryFile(folders, "Clienti", ".deftx"), custom + "/001/CLIENTI.DEFTX");
  EXPECT_EQ(FindDictionaryFile({standard, custom, "002"}, "Clienti", ".deftx"), custom + "/Clienti.deftx");
  // An extension lying in the standard folder is ignored, even though no other one exists for this
  // table.
  EXPECT_EQ(FindDictionaryFile(folders, "Articoli", ".deftx"), "");
  EXPECT_EQ(FindDictionaryFile(folders, "Nessuna", ".deft"), "");
  EXPECT_EQ(FindDictionaryFile({standard, "", ""}, "Clienti", ".deft"), standard + "/Clienti.deft");

  // Returns the text of the exception, or a null text if the look-up raised none.
  auto message = [&](const QString& name, const QString& ext, const DictionaryFolders& f) {
    try {
      FindDictionaryFile(f, name, ext);
    } catch (const XException& e) {
      return e.Message();
    }
    return QString();
  };
  // A ".defm" present in both custom and standard folders is an error, where a ".deft" found in
  // the company folder simply wins over the custom one.
  EXPECT_EQ(message("Articoli", ".defm", folders),
            QString::fromUtf8("Attenzione: è stata trovata una definizione di tabella personalizzata con lo stesso "
                              "nome di una definizione standard!"));
  EXPECT_EQ(message("Clienti", ".xyz", folders),
            QString::fromUtf8("Estensione <.xyz> non supportata all'interno del dizionario dati!"));
  // These company codes would form a path with an extra level or one leading upwards, so the
  // look-up throws before it answers, whatever the message.
  for (const char* bad : {"../001", "a/b", "a\\b", ".."}) {
    EXPECT_FALSE(message("Clienti", ".deft", {standard, custom, bad}).isEmpty()) << bad;
  }
}

TEST_F(DictionaryTest, FindsSearchFilesThroughTheSearchStore) {
  const QString standard = Path("std");
  const QString custom = Path("cust");
  // The user code 7 is padded to three digits in the folder name.
  Write("cust/User.007/Clienti.ric", {"x"});
  Write("cust/Clienti.ric", {"x"});
  Write("std/Clienti.ric", {"x"});
  Write("std/Clienti.ricx", {"x"});
  const DictionaryFolders folders{standard, custom, "001"};
  SetDictionaryUserCode([] { return 7; });
  EXPECT_EQ(FindDictionaryFile(folders, "Clienti", ".ric"), custom + "/User.007/Clienti.ric");
  // ".ricx" may come from the standard folder, unlike ".deftx".
  EXPECT_EQ(FindDictionaryFile(folders, "Clienti", ".ricx"), standard + "/Clienti.ricx");
  // The store decides which ".ric" exists (it also knows saved searches).
  QStringList asked;
  // The hook's answer replaces the check on disk: cust/Clienti.ric exists but is passed over
  // because the hook says no.
  SetSearchFileExistsHook([&](const QString& p) {
    asked << QFileInfo(p).path().section('/', -1);
    return p.startsWith(standard);
  });
  EXPECT_EQ(FindDictionaryFile(folders, "Clienti", ".ric"), standard + "/Clienti.ric");
  // The order is user, custom, standard. The company folder 001 is not asked about for search
  // files, although a company is set.
  EXPECT_EQ(asked, QStringList({"User.007", "cust", "std"}));
}

TEST_F(DictionaryTest, CachesDescriptorsPerConnection) {
  const QString standard = Path("std");
  const QString clienti = Write("std/Clienti.deft", {"_VERSIONE_=1", kCodice});
  Write("cust/Clienti.deftx", {"_VERSIONE_=2", "UT_Nota=0|10|0|1|1|0|||0|0|0|0|0|||||Nota"});
  Write("std/Tmp.defm", {"_VERSIONE_=1", kNome});
  Write("std/Rotto.deft", {"senza versione"});
  const DictionaryFolders folders{standard, Path("cust"), ""};
  TXDescrittoriCache cache;
  // Drops everything up to the first dot: "dbo.clienti" gives "clienti". Without a dot indexOf
  // returns -1, so mid starts at 0 and the name stays whole.
  const auto simplifier = [](const QString& n) { return n.mid(n.indexOf('.') + 1); };
  const auto first = cache.GetTabellaDef(folders, "dbo.clienti", ".deft", simplifier);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->CampiAreaUT(), "UT_Nota");
  // A change on disk is not seen by the same connection.
  Write("std/Clienti.deft", {"_VERSIONE_=9", kNome});
  // The same pointer comes back for another spelling of the name, without a new read of the
  // changed file.
  EXPECT_EQ(cache.GetTabellaDef(folders, "CLIENTI", ".deft", simplifier), first);
  EXPECT_EQ(cache.Count(), 1);
  TXDescrittoriCache other;
  // A second cache reads the files for itself. The version is the extension's 2, not the 9 now in
  // the base file.
  EXPECT_EQ(other.GetTabellaDef(folders, "Clienti", ".deft")->Versione(), 2);

  // A descriptor that does not read is not cached; the warning shows each time.
  EXPECT_EQ(cache.GetTabellaDef(folders, "Rotto", ".deft"), nullptr);
  EXPECT_EQ(cache.GetTabellaDef(folders, "Rotto", ".deft"), nullptr);
  EXPECT_EQ(warnings().size(), 2);
  EXPECT_EQ(cache.GetTabellaDef(folders, "Manca", ".deft"), nullptr);

  // A memory table named with its folder is read directly, never cached.
  const auto direct = cache.GetTabellaDef(folders, standard + "/Tmp", ".defm");
  ASSERT_NE(direct, nullptr);
  // direct still holds the first object, so its address cannot be reused and a different pointer
  // proves a second read.
  EXPECT_NE(cache.GetTabellaDef(folders, standard + "/Tmp", ".defm"), direct);
  EXPECT_EQ(cache.GetTabellaDef(folders, standard + "/Nessuna", ".defm"), nullptr);
  EXPECT_EQ(cache.Count(), 1);
  // The same table asked for by its bare name goes through the folders and is cached, which raises
  // the count to 2.
  ASSERT_NE(cache.GetTabellaDef(folders, "Tmp", ".defm"), nullptr);
  EXPECT_EQ(cache.Count(), 2);
  (void)clienti;
}

TEST_F(DictionaryTest, TheConnectionOwnsItsCacheAndGivesItsFolders) {
  Write("std/Clienti.deft", {"_VERSIONE_=1", kCodice});
  Write("cust/001/Clienti.deftx", {"_VERSIONE_=1", "UT_Zona=0|4|0|1|1|0|||0|0|0|0|0|||||Zona"});
  Write("std/TmpA.defm", {"_VERSIONE_=1", kNome});
  auto db = std::make_unique<TXDatabase>();
  db->SetTipoDataBase(tdbSQLServer);  // "dbo.Clienti" reduces to "Clienti"
  db->SetPathDizionario(Path("std") + ";" + Path("cust"));
  db->SetCodiceDitta("001");
  EXPECT_EQ(GetNomeDescrittore(*db, "clienti", ".deftx"), Path("cust/001/Clienti.deftx"));
  const auto def = GetTabellaDef(*db, "dbo.Clienti", ".deft");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->CampiAreaUT(), "UT_Zona");
  EXPECT_EQ(GetTabellaDef(*db, "CLIENTI", ".deft"), def);
  EXPECT_EQ(DescrittoriCacheOf(*db).Count(), 1);
  EXPECT_EQ(CampoContatore(*db, "Clienti"), "Codice");
  EXPECT_EQ(CampoContatore(*db, "Nessuna"), "");
  QStringList mem;
  GetMemFileNames(*db, mem, "*");
  EXPECT_EQ(mem, QStringList({"TmpA"}));
  // The company code goes into a path: nothing that leaves the folder.
  db->SetCodiceDitta("../002");
  EXPECT_THROW(GetNomeDescrittore(*db, "Clienti", ".deft"), XException);
  // The connection frees its cache when it goes; a dataset that still holds
  // a descriptor keeps it alive.
  std::weak_ptr<TXDescrittoriCache> cache = db->DescrittoriCache();
  db.reset();
  EXPECT_TRUE(cache.expired());
  // The descriptor is shared, so it outlives the cache: Codice from the base file and UT_Zona from
  // the extension are still there.
  EXPECT_EQ(def->Count(), 2);
}

TEST_F(DictionaryTest, ListsMemoryTables) {
  Write("std/TmpB.defm", {"_VERSIONE_=1"});
  Write("std/tmpa.DEFM", {"_VERSIONE_=1"});
  Write("std/Altro.defm", {"_VERSIONE_=1"});
  Write("std/TmpC.deft", {"_VERSIONE_=1"});
  Write("cust/TmpB.defm", {"_VERSIONE_=1"});
  QStringList list = {"old"};
  GetMemFileNames({Path("std"), Path("cust"), "001"}, list, "Tmp*");
  // The old entry is gone, the extension is cut off and the order ignores case. TmpB stands twice
  // because both folders hold it; TmpC is a ".deft" and Altro does not match the pattern.
  EXPECT_EQ(list, QStringList({"tmpa", "TmpB", "TmpB"}));
  // A folder that does not exist adds nothing and raises no error.
  GetMemFileNames({Path("std"), Path("manca"), ""}, list, "*");
  EXPECT_EQ(list, QStringList({"Altro", "tmpa", "TmpB"}));
}

TEST(DividiTestoTest, SplitsWithAndWithoutQuotes) {
  QStringList parts;
  // Trailing blanks are cut from each part: "b " becomes "b" and "c  " becomes "c".
  EXPECT_EQ(DividiTesto("a=b =c  ", '=', parts), 3);
  EXPECT_EQ(parts, QStringList({"a", "b", "c"}));
  // Empty text gives one empty part, not zero parts, so the first part can be read without a
  // check.
  EXPECT_EQ(DividiTesto("", '|', parts), 1);
  EXPECT_EQ(parts, QStringList({""}));
  EXPECT_EQ(DividiTesto("x;\"a;b\";c", ';', parts, true), 3);
  EXPECT_EQ(parts, QStringList({"x", "a;b", "c"}));
  // Without the quote handling the ";" inside the quotes splits as well, giving x, "a, b" and c
  // with the quotes left in place.
  EXPECT_EQ(DividiTesto("x;\"a;b\";c", ';', parts, false), 4);
}

TEST(FieldRules, CodeFieldsRefuseQuotes) {
  QTemporaryDir dir;
  const QString p = dir.filePath("T.deft");
  QFile f(p);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(
      "_VERSIONE_=1\nCodice=0|10|0|1|1|0|||0|0|0|1|0|||||Cod. articolo\nLungo=0|30|0|1|1|0|||0|0|0|1|0|||||Lungo\n"
      "Fisso=0|30|0|1|0|0|||0|0|0|0|0|||||Fisso\n");
  // f stays in scope until the end of the test, so it must be closed here for the text to be on
  // disk when Apri reads it.
  f.close();
  TXTabellaDef def;
  ASSERT_TRUE(def.Apri(p, QString()));
  EXPECT_TRUE(IsCampoCodiceRicerca(def.GetCampo("Codice")));
  EXPECT_FALSE(IsCampoCodiceRicerca(def.GetCampo("Lungo")));  // 30 characters is not a code
  EXPECT_TRUE(IsCampoCodiceRicerca(def.GetCampo("Fisso")));   // not editable
  // With a field passed directly neither the descriptor nor the name is needed: the first is null
  // and the name matches nothing.
  EXPECT_TRUE(VerificaAttributoCampo(1, nullptr, def.GetCampo("Codice"), "ignorato"));
  EXPECT_FALSE(VerificaAttributoCampo(1, &def, nullptr, "Nessuno"));
  EXPECT_FALSE(VerificaAttributoCampo(3, &def, nullptr, "Codice"));
  EXPECT_TRUE(TestoSenzaApici("abc"));
  EXPECT_FALSE(TestoSenzaApici("l'a"));
  // Lungo is too long to be a code, so an apostrophe is accepted in its value.
  EXPECT_NO_THROW(ControllaApiciCampo(&def, nullptr, "Lungo", "l'albero"));
  try {
    // The double quote is refused like the apostrophe. The message shows the caption "Cod.
    // articolo", not the field name.
    ControllaApiciCampo(&def, nullptr, "Codice", "A\"1");
    FAIL();
  } catch (const XException& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Il campo \"Cod. articolo\" non può contenere caratteri speciali come "
                                             "ad esempio l'apostrofo ed i doppi apici!"));
  }
}

}  // namespace
