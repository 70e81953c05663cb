/*
 * Splits a stored print into PDFs, one for each recorded document, and hands the list to a
 * registered procedure that archives or mails them. A print run fills the list through
 * AddDocumento and FindDocumento; EseguiArchiviazione then checks the configuration, exports the
 * page ranges and calls EseguiProcedura. The mailing class reuses that run and replaces the
 * configuration paths, the procedure slot and the messages. The procedure slots are process-wide,
 * so one has to be filled before a hook with a document type is switched on.
 */
#include "framework/printing/XStampaArchDoc.h"

#include "framework/data/XErrors.h"
#include "framework/printing/XPrintDevices.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XFolders.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// A blank key becomes "0", so that adding and finding agree on documents without a sub-key. Other
// keys come back untrimmed: " 7" stays " 7".
QString SubKey(const QString& s) {
  const QString t = s.trimmed();
  return t.isEmpty() ? QStringLiteral("0") : s;
}

QString WithSlash(QString folder) {
  folder.replace(u'\\', u'/');
  // An empty folder stays empty, as a slash added to it would turn a relative path into one from
  // the root.
  if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
  return folder;
}

}  // namespace

// The reference is to the slot itself, so a caller registers by assigning to it; until then it is
// empty and converts to false.
TXProceduraArchDoc& ArchiviazioneDocumenti() {
  static TXProceduraArchDoc procedure;
  return procedure;
}

TXProceduraArchDoc& InvioDocumenti() {
  static TXProceduraArchDoc procedure;
  return procedure;
}

QString& CartellaModelliArchiviazione() {
  static QString folder = QStringLiteral("Fennoro");
  return folder;
}

// Walks the path one component at a time, taking the exact name when it exists and otherwise the
// first directory entry that differs just in case. On a case-sensitive disk holding "docs/a.cfg",
// the path "Docs\A.cfg" comes back as "docs/a.cfg".
QString PercorsoSenzaMaiuscole(const QString& path) {
  if (path.isEmpty() || QFileInfo::exists(path)) return path;
  QString p = path;
  p.replace(u'\\', u'/');
  const bool absolute = p.startsWith(u'/');
  const QStringList parts = p.split(u'/', Qt::SkipEmptyParts);
  QString current = absolute ? QStringLiteral("/") : QStringLiteral(".");
  QString built = absolute ? QStringLiteral("/") : QString();
  for (int i = 0; i < parts.size(); ++i) {
    const QString& part = parts[i];
    QString found;
    if (QFileInfo::exists(QDir(current).filePath(part))) {
      found = part;
    } else {
      const QStringList entries =
          QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
      for (const QString& e : entries)
        if (e.compare(part, Qt::CaseInsensitive) == 0) {
          found = e;
          break;
        }
    }
    if (found.isEmpty()) return path;
    current = QDir(current).filePath(found);
    built += (i == 0 ? QString() : QStringLiteral("/")) + found;
  }
  return built;
}

QString CartellaDocsTemp() {
  // Business documents never go to a fixed name in a shared folder: the
  // user's own private folder holds "DocsTemp".
  const QString folder = WithSlash(CartelleSpeciali().CartellaPrivata()) + QStringLiteral("DocsTemp/");
  QDir dir(folder);
  if (!dir.exists()) {
    if (!QDir().mkpath(folder)) throw XException(QStringLiteral("Cartella non valida <") + folder + u'>');
    // Permissions are narrowed right after creation; a folder that already exists keeps the ones
    // it has.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  return folder;
}

// ---------------------------------------------------------------------------

TfXStampaArchDoc::TfXStampaArchDoc() : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(QStringLiteral("Elaborazione..."));
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(this);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setTextVisible(false);
  layout->addWidget(Label1);
  layout->addWidget(ProgressBar);
  resize(380, 80);
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

// ---------------------------------------------------------------------------

TXStampaArchDoc::TXStampaArchDoc(QObject* owner)
    : TXVirtualStampaArchDoc(owner),
      FBaseNomeTmp(QStringLiteral("TA") + QDateTime::currentDateTime().toString(QStringLiteral("yyMMddhhmmss"))) {}

TXStampaArchDoc::~TXStampaArchDoc() = default;

// Appends without looking for an equal pair of keys, so a caller wanting one item per document
// calls FindDocumento first.
int TXStampaArchDoc::AddDocumento(const QString& IdDoc, const QString& IdSubDoc, int Pagina) {
  auto item = std::make_unique<TXStampaArchDocItem>();
  item->IdDoc = IdDoc;
  item->IdSubDoc = SubKey(IdSubDoc);
  // The document starts as a single page; PaginaFine has to be moved on as further pages are
  // printed, or the PDF holds just the first.
  item->PaginaInizio = item->PaginaFine = Pagina;
  FList.push_back(std::move(item));
  return Count() - 1;
}

int TXStampaArchDoc::FindDocumento(const QString& IdDoc, const QString& IdSubDoc) const {
  const QString sub = SubKey(IdSubDoc);
  for (int i = 0; i < Count(); ++i)
    if (FList[i]->IdDoc.compare(IdDoc, Qt::CaseInsensitive) == 0 &&
        FList[i]->IdSubDoc.compare(sub, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

TXStampaArchDocItem* TXStampaArchDoc::GetDocByIndex(int Index) const {
  if (Index < 0 || Index >= Count()) throw XException(QStringLiteral("Indice documento non valido (%1).").arg(Index));
  // The list keeps ownership. The pointer survives further additions, since the items are
  // allocated singly, but not Clear().
  return FList[Index].get();
}

void TXStampaArchDoc::SetTipoDocumento(const QString& v) {
  FTipoDocumento = v;
  if (FAttivo) VerificaConfigurazione();
}

void TXStampaArchDoc::SetAttivo(bool value) {
  FAttivo = value;
  // With no type yet the check waits for SetTipoDocumento, so the two properties can be set in
  // either order.
  if (FAttivo && !FTipoDocumento.isEmpty()) VerificaConfigurazione();
}

QString TXStampaArchDoc::PrimaSceltaCfg() const {
  return WithSlash(UtenteCorrente().Cartelle.Custom) + QStringLiteral("Archiviazione/") + FTipoDocumento +
         QStringLiteral(".cfg");
}

QString TXStampaArchDoc::SecondaSceltaCfg() const {
  return WithSlash(UtenteCorrente().Cartelle.Modelli) + QStringLiteral("Archiviazione/") +
         WithSlash(CartellaModelliArchiviazione()) + FTipoDocumento + QStringLiteral(".cfg");
}

QString TXInviaDocEMail::PrimaSceltaCfg() const {
  return WithSlash(UtenteCorrente().Cartelle.Custom) + QStringLiteral("EMail-Fax/") + TipoDocumento() +
         QStringLiteral(".cfg");
}

QString TXInviaDocEMail::SecondaSceltaCfg() const {
  return WithSlash(UtenteCorrente().Cartelle.Modelli) + QStringLiteral("EMail-Fax/") + TipoDocumento() +
         QStringLiteral(".cfg");
}

void TXStampaArchDoc::VerificaFileConfigurazione(bool procedura, const QString& messaggioProcedura) {
  if (!procedura) throw XException(messaggioProcedura);
  const QString prima = PercorsoSenzaMaiuscole(PrimaSceltaCfg());
  if (QFileInfo(prima).isFile()) {
    FNomeFileCfg = prima;
    return;
  }
  const QString seconda = PercorsoSenzaMaiuscole(SecondaSceltaCfg());
  // The second choice is stored before it is checked, and the message shows it, being the last
  // place looked in.
  FNomeFileCfg = seconda;
  if (!QFileInfo(seconda).isFile())
    throw XException(QStringLiteral("File di configurazione non esistente per il tipo di documento: \r\r") + seconda);
}

void TXStampaArchDoc::VerificaConfigurazione() {
  VerificaFileConfigurazione(bool(ArchiviazioneDocumenti()),
                             QStringLiteral("Funzione di archiviazione documenti non definita."));
}

void TXInviaDocEMail::VerificaConfigurazione() {
  VerificaFileConfigurazione(bool(InvioDocumenti()), QStringLiteral("Funzione di invio documenti non definita."));
}

QString TXStampaArchDoc::DescrizioneOperazione() const {
  return QStringLiteral("Preparazione documenti per l'archiviazione...");
}

QString TXInviaDocEMail::DescrizioneOperazione() const {
  return QStringLiteral("Preparazione documenti per l'invio...");
}

void TXStampaArchDoc::EseguiProcedura() {
  if (ArchiviazioneDocumenti()) ArchiviazioneDocumenti()(*this);
}

void TXInviaDocEMail::EseguiProcedura() {
  if (InvioDocumenti()) InvioDocumenti()(*this);
}

void TXStampaArchDoc::EseguiArchiviazione(const QString& NomeFileRaf) {
  // Checked again before the work starts: the type or the procedure may have changed since the
  // hook was switched on, and a failure here leaves no PDFs behind.
  VerificaConfigurazione();
  {
    // The enclosing block destroys the progress window before EseguiProcedura runs, so it does not
    // stay on screen during the procedure.
    auto progress = std::make_unique<TfXStampaArchDoc>();
    progress->ProgressBar->setRange(0, Count());
    progress->ProgressBar->setValue(0);
    progress->Label1->setText(DescrizioneOperazione());
    progress->show();

    if (FPathPDF.isEmpty()) {
      // The chosen folder stays in FPathPDF, so the procedure can find the PDFs through PathPDF()
      // and a later run uses the same folder.
      FPathPDF = CartellaDocsTemp();
    } else {
      FPathPDF = WithSlash(FPathPDF);
      if (!QDir(FPathPDF).exists() && !QDir().mkpath(FPathPDF))
        throw XException(QStringLiteral("Cartella non valida <") + FPathPDF + u'>');
    }
    TXPrintDevices& devices = CreaPrintDevices();

    bool sovrascrivi = false;
    for (const auto& item : FList) {
      progress->ProgressBar->setValue(progress->ProgressBar->value() + 1);
      QCoreApplication::processEvents();
      FCurrentDoc = item.get();
      QString target;
      if (!item->NomeFile.isEmpty()) {
        target = FPathPDF + item->NomeFile;
      } else {
        // The counter is not reset between runs, so names given by this object do not repeat: the
        // base name plus "-1", "-2" and so on, with no extension added here.
        item->NomeFileTmp = FBaseNomeTmp + u'-' + QString::number(++FProgressivoTmp);
        target = FPathPDF + item->NomeFileTmp;
      }
      if (QFileInfo::exists(target) && !sovrascrivi) {
        if (MostraMessaggio(QStringLiteral("File già esistente: ") + target + QStringLiteral("\r\rSovrascrivo?"),
                            mtConfirmation, {mbYes, mbNo}) != mrYes)
          return;  // a refused overwrite ends the run silently
        // One yes covers the remaining files of this run; the flag is local, so the next run asks
        // again.
        sovrascrivi = true;
      }
      if (devices.Print(NomeFileRaf, target, etPDF, false, item->PaginaInizio, item->PaginaFine))
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    FCurrentDoc = nullptr;
  }
  EseguiProcedura();
}
