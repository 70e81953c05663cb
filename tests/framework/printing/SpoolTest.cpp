// Stored prints: the spool dialog driven as a user would (names, the two
// folders, sorting, deleting), XGetNomeFileSpool and the main window's command.

#include "framework/data/XErrors.h"
#include "framework/printing/XAntepAghi.h"
#include "framework/printing/XDlgSpool.h"
#include "framework/printing/XReport.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XSpoolFolders.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Works the stored-print dialog on two folders inside a temporary directory and checks the names,
// lists, messages and files that result. Many cases fill the private folder with Crea, call
// Imposta, act on the controls and read result() or the recorded messages, without ever running a
// modal loop. The others go through XGetNomeFileSpool or ApriStampaSpool, where the Run hook plays
// the user and its return value closes the dialog. Folder paths, hooks and message presenter are
// shared state, so the fixture saves them first and restores them after each test.
class SpoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = XSpool();
    savedDialogs_ = SpoolDialogs();
    // Both paths end in a slash because the full file names are expected to be folder and name
    // simply joined.
    priv = dir.filePath(QStringLiteral("privata/"));
    pub = dir.filePath(QStringLiteral("pubblica/"));
    QDir().mkpath(priv);
    QDir().mkpath(pub);
    XSpool().PathPrivata = priv;
    XSpool().PathPubblica = pub;
    messages = std::make_shared<TRecordingMessagePresenter>();
    previous_ = SetMessagePresenter(messages);
  }
  void TearDown() override {
    SetMessagePresenter(previous_);
    XSpool() = saved_;
    SpoolDialogs() = savedDialogs_;
  }
  // Without a valid time the file keeps the one it got on creation.
  void Crea(const QString& path, const QDateTime& when = {}) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    if (!when.isValid()) return;
    // Opened a second time because setting the time needs an open file, and the content must
    // already be written: a later flush would change the time again. Append mode keeps the
    // content.
    ASSERT_TRUE(f.open(QIODevice::Append));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
  }
  // The captions of the list, in the order shown.
  static QStringList Captions(const TfXDlgSpool& d, int column = 0) {
    QStringList out;
    for (int i = 0; i < d.ElencoFile->topLevelItemCount(); ++i) out << d.ElencoFile->topLevelItem(i)->text(column);
    return out;
  }
  // Callers index the result with value(), which yields an empty string for a message that was
  // never shown, so the comparison fails instead of reading past the end.
  QStringList Texts() const {
    QStringList out;
    for (const TMessageRequest& r : messages->Shown()) out << r.text;
    return out;
  }

  QTemporaryDir dir;
  QString priv, pub;
  std::shared_ptr<TRecordingMessagePresenter> messages;
  std::shared_ptr<IMessagePresenter> previous_;
  TXSpool saved_;
  TXSpoolDialogs savedDialogs_;
};

TEST(SpoolRules, KindsAndNames) {
  // Asking for all kinds still gives a single extension, that of the laser prints.
  EXPECT_EQ(EstensioneSpool(ptAll), QStringLiteral("raf"));
  EXPECT_EQ(EstensioneSpool(ptAghi), QStringLiteral("kpa"));
  EXPECT_EQ(MascheraSpool(ptAll), QStringLiteral("*.raf;*.kpa;*.kpr"));
  EXPECT_EQ(FiltroSpoolQt(ptRB), QStringLiteral("Stampe laser (*.raf);;Tutti i files (*.*)"));
  // Each refused character turns into one underscore and spaces remain. The five characters after
  // the b therefore give five underscores at the end.
  EXPECT_EQ(NomeSpoolProposto(QStringLiteral("Ordini 1/2: \"a\" <b>?*|\\")), QStringLiteral("Ordini 1_2_ _a_ _b_____"));
  EXPECT_FALSE(NomeSpoolValido(QStringLiteral("a/b")));
  EXPECT_TRUE(NomeSpoolValido(QStringLiteral("Vendite marzo")));
  // Only the last letter changes, to a capital D. The case matters where file names are
  // case-sensitive.
  EXPECT_EQ(FileDefinizioneAghi(QStringLiteral("/s/Bolla.kpa")), QStringLiteral("/s/Bolla.kpD"));
}

TEST_F(SpoolTest, SaveProposesAValidNameAndAddsTheExtension) {
  QString proposto;
  SpoolDialogs().Run = [&](TfXDlgSpool& d) {
    // Read before OK is pressed, so this is the proposal as the user would first see it, with the
    // slash already replaced.
    proposto = d.NomeFile->text();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Salva con nome"));
    d.idOKClick();
    return d.result();
  };
  QString nome;
  ASSERT_TRUE(XGetNomeFileSpool(nullptr, QStringLiteral("Ordini 1/2"), stSalva, ptRB, nome));
  EXPECT_EQ(proposto, QStringLiteral("Ordini 1_2"));
  EXPECT_EQ(nome, priv + QStringLiteral("Ordini 1_2.raf"));
  // Saving needs one definite kind of print; with ptAll the call throws instead of picking an
  // extension.
  EXPECT_THROW(XGetNomeFileSpool(nullptr, QStringLiteral("x"), stSalva, ptAll, nome), XException);

  // An existing file: the question, No keeps the dialog open.
  Crea(priv + QStringLiteral("Esiste.raf"));
  // Used directly and never executed, so result() stays 0 until a name is accepted. That makes 0
  // the sign that OK was refused.
  TfXDlgSpool d;
  d.Imposta(QStringLiteral("Esiste"), stSalva, ptRB, priv, pub);
  d.idOKClick();
  EXPECT_EQ(d.result(), 0);
  EXPECT_EQ(Texts().value(0), QStringLiteral("File già esistente, si desidera sovrascriverlo?"));
  EXPECT_EQ(messages->Shown()[0].defaultPosition, 1);
  // Empty and invalid names.
  d.NomeFile->clear();
  d.idOKClick();
  EXPECT_EQ(Texts().value(1), QStringLiteral("E' necessario indicare il nome per il file!"));
  EXPECT_EQ(messages->Shown()[1].title, QStringLiteral("Salva con nome"));
  // The same dialog goes on after each refusal, and the messages pile up in order: overwrite
  // question, missing name, invalid characters.
  d.NomeFile->setText(QStringLiteral("a:b"));
  d.idOKClick();
  EXPECT_EQ(
      Texts().value(2),
      QStringLiteral("Il nome del file contiene caratteri non ammessi dal sistema operativo Windows (\\/:*?\"<>|)"));
  EXPECT_EQ(d.result(), 0);
}

TEST_F(SpoolTest, OkWithoutSelectionOpensTheTypedName) {
  Crea(priv + QStringLiteral("Vendite.raf"));
  Crea(priv + QStringLiteral("Vendite.kpa"));
  struct Case {
    TXPrintType kind;
    const char* expected;
  };
  // Both files share the name Vendite, so only the kind can decide between them. With all kinds
  // allowed the laser print is taken.
  for (const Case& c : {Case{ptAll, "Vendite.raf"}, Case{ptRB, "Vendite.raf"}, Case{ptAghi, "Vendite.kpa"}}) {
    SpoolDialogs().Run = [&](TfXDlgSpool& d) {
      EXPECT_EQ(d.windowTitle(), QStringLiteral("Apri"));
      // Clears the selection first, so that the typed name alone decides which file is opened.
      d.ElencoFile->setCurrentItem(nullptr);
      d.NomeFile->setText(QStringLiteral("Vendite"));
      d.idOKClick();
      return d.result();
    };
    QString nome;
    EXPECT_TRUE(XGetNomeFileSpool(nullptr, QString(), stApri, c.kind, nome)) << c.kind;
    EXPECT_EQ(nome, priv + QString::fromLatin1(c.expected)) << c.kind;
  }
  // A missing file and an empty name are refused.
  TfXDlgSpool d;
  // The name is preset but no such file exists. The first OK reports that, and the second, with
  // the field cleared, reports the missing choice.
  d.Imposta(QStringLiteral("Manca"), stApri, ptRB, priv, pub);
  d.idOKClick();
  d.NomeFile->clear();
  d.idOKClick();
  EXPECT_EQ(Texts(), (QStringList{QStringLiteral("Il file selezionato è inesistente!"),
                                  QStringLiteral("E' necessario selezionare un file!")}));
  EXPECT_EQ(messages->Shown()[0].title, QStringLiteral("Apri"));
  EXPECT_EQ(d.result(), 0);
}

TEST_F(SpoolTest, ListingKindsAndTheDotMatrixSelection) {
  Crea(priv + QStringLiteral("Fattura.raf"));
  Crea(priv + QStringLiteral("Bolla.kpa"));
  // Listed among the laser prints but with its extension kept in the caption, unlike the other two
  // kinds. The .txt file must not appear at all.
  Crea(priv + QStringLiteral("Vecchia.kpr"));
  Crea(priv + QStringLiteral("Altro.txt"));
  TfXDlgSpool d;
  d.Imposta(QString(), stApri, ptAll, priv, pub);
  EXPECT_EQ(Captions(d), (QStringList{"Bolla", "Fattura", "Vecchia.kpr"}));
  EXPECT_EQ(Captions(d, 1), (QStringList{"Aghi", "Laser", "Laser"}));
  EXPECT_TRUE(d.ElencoFile->isColumnHidden(3));
  // Choosing a dot-matrix item opens its ".kpa".
  d.ElencoFile->setCurrentItem(d.ElencoFile->topLevelItem(0));
  // Selecting an item copies its caption into the name field, without the extension. The full name
  // must still end in .kpa, so the kind comes from the selected item.
  EXPECT_EQ(d.NomeFile->text(), QStringLiteral("Bolla"));
  d.idOKClick();
  EXPECT_EQ(d.result(), int(QDialog::Accepted));
  EXPECT_EQ(d.NomeFileCompleto(), priv + QStringLiteral("Bolla.kpa"));
  // Laser prints only.
  TfXDlgSpool rb;
  // Narrower than "laser" in the list above: the .kpr file is left out as well, and only the .raf
  // remains.
  rb.Imposta(QString(), stApri, ptRB, priv, pub);
  EXPECT_EQ(Captions(rb), (QStringList{"Fattura"}));
}

TEST_F(SpoolTest, DeletingADotMatrixPrintDeletesItsDefinition) {
  Crea(priv + QStringLiteral("Bolla.kpa"));
  // The companion definition has no entry of its own in the list, so a user could not remove it
  // separately.
  Crea(priv + QStringLiteral("Bolla.kpD"));
  Crea(priv + QStringLiteral("Fattura.raf"));
  TfXDlgSpool d;
  d.Imposta(QString(), stApri, ptAll, priv, pub);
  d.ElencoFile->setCurrentItem(d.ElencoFile->topLevelItem(0));
  // Each queued answer serves one question. The first attempt is declined and must leave the file
  // where it is.
  messages->QueueAnswer(mrNo);
  d.mnuEliminaStampaClick();
  EXPECT_TRUE(QFile::exists(priv + QStringLiteral("Bolla.kpa")));
  EXPECT_EQ(Texts().value(0), QStringLiteral("Eliminare la stampa selezionata?"));
  messages->QueueAnswer(mrYes);
  d.mnuEliminaStampaClick();
  EXPECT_FALSE(QFile::exists(priv + QStringLiteral("Bolla.kpa")));
  EXPECT_FALSE(QFile::exists(priv + QStringLiteral("Bolla.kpD")));
  EXPECT_TRUE(QFile::exists(priv + QStringLiteral("Fattura.raf")));
  // The list is read again after the deletion, so the removed print disappears without reopening
  // the dialog.
  EXPECT_EQ(Captions(d), (QStringList{"Fattura"}));
}

TEST_F(SpoolTest, SortingByDateFollowsTheFileTimes) {
  // Displayed as dd/mm/yyyy these would sort the other way.
  Crea(priv + QStringLiteral("A.raf"), QDateTime(QDate(2024, 2, 1), QTime(9, 0)));
  Crea(priv + QStringLiteral("B.raf"), QDateTime(QDate(2023, 12, 31), QTime(18, 5)));
  Crea(priv + QStringLiteral("C.raf"), QDateTime(QDate(2024, 1, 15), QTime(7, 30)));
  TfXDlgSpool d;
  d.Imposta(QString(), stApri, ptRB, priv, pub);
  EXPECT_EQ(Captions(d), (QStringList{"A", "B", "C"}));
  // The first click on a column sorts it ascending, and a second click on the same column turns
  // the order round.
  d.ElencoFileColumnClick(2);
  EXPECT_EQ(Captions(d), (QStringList{"B", "C", "A"}));
  EXPECT_EQ(Captions(d, 2), (QStringList{"31/12/2023 18:05", "15/01/2024 07:30", "01/02/2024 09:00"}));
  d.ElencoFileColumnClick(2);
  EXPECT_TRUE(d.OrdineDiscendente());
  EXPECT_EQ(Captions(d), (QStringList{"A", "C", "B"}));
  // Moving to another column starts ascending again; the descending order of the date column is
  // not carried over.
  d.ElencoFileColumnClick(0);
  EXPECT_FALSE(d.OrdineDiscendente());
  EXPECT_EQ(Captions(d), (QStringList{"A", "B", "C"}));
}

TEST_F(SpoolTest, AMissingPublicFolderIsRefusedWhileThePrivateWorks) {
  Crea(priv + QStringLiteral("Mia.raf"));
  // Only a path; the folder is never created.
  const QString manca = dir.filePath(QStringLiteral("non-esiste/"));
  TfXDlgSpool d;
  d.Imposta(QStringLiteral("Mia"), stApri, ptRB, priv, manca);
  d.sbPubbliche->click();
  EXPECT_EQ(d.ElencoFile->topLevelItemCount(), 0);
  // The name exists in the private folder, so the refusal must come from the selected folder and
  // not from a missing file.
  d.NomeFile->setText(QStringLiteral("Mia"));
  d.idOKClick();
  EXPECT_EQ(Texts().value(0), QStringLiteral("Directory ") + manca + QStringLiteral(" non valida!"));
  EXPECT_EQ(d.result(), 0);
  // Going back to the private folder fills the list again, so the earlier refusal leaves the
  // dialog usable.
  d.sbPrivate->click();
  EXPECT_EQ(Captions(d), (QStringList{"Mia"}));
  d.NomeFile->setText(QStringLiteral("Mia"));
  d.idOKClick();
  EXPECT_EQ(d.result(), int(QDialog::Accepted));
  // No public folder at all.
  TfXDlgSpool e;
  // An empty public path is a different case from a folder that does not exist, and it has a
  // message of its own.
  e.Imposta(QStringLiteral("Mia"), stApri, ptRB, priv, QString());
  e.sbPubbliche->click();
  e.idOKClick();
  EXPECT_EQ(Texts().value(1), QStringLiteral("E' necessario selezionare una directory!"));
}

TEST_F(SpoolTest, OtherPrintsThroughTheFileDialog) {
  SpoolDialogs().Run = [](TfXDlgSpool& d) {
    d.sbAltreClick();
    return d.result();
  };
  QString start;
  // Takes the place of the system file picker and records the path it would have opened with,
  // which already includes the proposed name and extension.
  SpoolDialogs().FileDialog = [&](QWidget*, bool save, const QString& s, const QString&, const QString&) {
    start = s;
    return save ? dir.filePath(QStringLiteral("altrove/Copia.pdf")) : dir.filePath(QStringLiteral("altrove/Bolla.txt"));
  };
  QString nome;
  ASSERT_TRUE(XGetNomeFileSpool(nullptr, QStringLiteral("Copia"), stSalva, ptRB, nome));
  EXPECT_TRUE(start.endsWith(QLatin1String("/Copia.raf"))) << start.toStdString();
  // The picker answered Copia.pdf, but the extension is replaced by the one of the kind being
  // saved.
  EXPECT_EQ(nome, dir.filePath(QStringLiteral("altrove/Copia.raf")));
  EXPECT_FALSE(XGetNomeFileSpool(nullptr, QString(), stApri, ptAghi, nome));
  EXPECT_EQ(Texts().value(0), QStringLiteral("Il file selezionato non è di un tipo valido!"));
  // The same .txt path that was refused for dot-matrix prints is accepted when all kinds are
  // allowed.
  EXPECT_TRUE(XGetNomeFileSpool(nullptr, QString(), stApri, ptAll, nome));
}

TEST_F(SpoolTest, TheMainWindowCommandShowsAStoredPrint) {
  // The fixture does not cover the report devices, so this test keeps its own copy. The hooks
  // installed here refer to local variables and must be gone before the function returns.
  const TXReportDevices saved = ReportDevices();
  int previews = 0;
  QString document;
  ReportDevices().Preview = [&](const TXPageArchive& a, const TXPreviewSource& s) {
    ++previews;
    document = s.documentName;
    EXPECT_EQ(a.PageCount(), 2);
  };
  TXPageArchive archive;
  // The preview is expected to show this name, stored inside the archive, and not the file name
  // Fattura.
  archive.documentName = QStringLiteral("Fattura 12");
  archive.pages.resize(2);
  archive.Save(priv + QStringLiteral("Fattura.raf"));
  QFile kpa(priv + QStringLiteral("Bolla.kpa"));
  ASSERT_TRUE(kpa.open(QIODevice::WriteOnly));
  kpa.write("BOLLA N. 7\r\nRiga 1\r\n");
  kpa.close();

  // The hook reads this variable by reference, so assigning a new caption later makes the same
  // hook choose another print.
  QString scelta = QStringLiteral("Fattura");
  SpoolDialogs().Run = [&](TfXDlgSpool& d) {
    for (int i = 0; i < d.ElencoFile->topLevelItemCount(); ++i)
      if (d.ElencoFile->topLevelItem(i)->text(0) == scelta) d.ElencoFile->setCurrentItem(d.ElencoFile->topLevelItem(i));
    d.idOKClick();
    return d.result();
  };
  ApriStampaSpool(nullptr);
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(document, QStringLiteral("Fattura 12"));

  // A dot-matrix print opens in the dot-matrix preview with its definition.
  const TXAntepAghiDialogs savedAghi = AntepAghiDialogs();
  QString pagina, numero;
  int anteprime = 0;
  AntepAghiDialogs().Run = [&](TfXAntepAghi& f) {
    ++anteprime;
    pagina = f.reAnteprima->toPlainText();
    numero = f.PageNum->text();
    return int(QDialog::Rejected);
  };
  scelta = QStringLiteral("Bolla");
  // Only the .kpa exists so far. The command must stop with a message, and the laser preview count
  // must stay at 1.
  ApriStampaSpool(nullptr);
  EXPECT_EQ(previews, 1);
  EXPECT_EQ(anteprime, 0) << "no definition file, no preview";
  EXPECT_TRUE(Texts().contains(QStringLiteral("File di definizione della stampa non trovato!")))
      << Texts().join(u'|').toStdString();

  QFile def(priv + QStringLiteral("Bolla.kpD"));
  ASSERT_TRUE(def.open(QIODevice::WriteOnly));
  // One line per page: the two lines of the print become two pages, so the preview opens on "BOLLA
  // N. 7" and counts "1 di 2".
  def.write("[Definizione]\r\nRighe=1\r\n");
  def.close();
  ApriStampaSpool(nullptr);
  EXPECT_EQ(anteprime, 1);
  EXPECT_EQ(pagina, QStringLiteral("BOLLA N. 7"));
  EXPECT_EQ(numero, QStringLiteral("Pagina: 1 di 2"));
  // Restored here because the fixture saves only the spool dialogs, the spool paths and the
  // message presenter.
  AntepAghiDialogs() = savedAghi;
  ReportDevices() = saved;
}

}  // namespace
