/*
 * Finds a help topic's file in the session's custom folder and shows it in a single reusable
 * window. A request runs from MostraHelpPersonalizzato through TrovaHelpPersonalizzato and
 * FileDentroCartella, which checks every path, to Naviga, which picks the window or the desktop's
 * viewer. The loaded configuration lines and the window pointer are kept between calls, and
 * LiberaHelpPersonalizzato drops both. Links clicked in a page take a separate route,
 * ApriCollegamento, with its own check of the folder.
 */
#include "framework/help/XCustomHelpBrowserForm.h"

#include "framework/help/kHtmlHelp.h"
#include "framework/shell/MdiMainBase.h"
#include "framework/shell/SessionInputs.h"
#include "framework/shell/XIniText.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <optional>

namespace {

// The optional tells "not loaded yet" from "loaded but empty", so a missing CustomHelp.cfg is not
// looked for again at every topic.
std::optional<QStringList>& Lista() {
  static std::optional<QStringList> lista;
  return lista;
}

// The window deletes itself on closing; the QPointer then turns null, which tells
// MostraHelpPersonalizzato to build a new one.
QPointer<TFCustomHelpBrowser>& Finestra() {
  static QPointer<TFCustomHelpBrowser> finestra;
  return finestra;
}

// Finds one name in one folder. The exact spelling wins; otherwise the first match in name order
// is taken, so the choice does not depend on how the disk lists its entries. Empty when nothing
// matches.
QString EntrataIgnorandoMaiuscole(const QString& cartella, const QString& nome) {
  const QDir dir(cartella);
  if (dir.exists(nome)) return dir.filePath(nome);
  const QStringList voci =
      dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
  for (const QString& voce : voci)
    if (voce.compare(nome, Qt::CaseInsensitive) == 0) return dir.filePath(voce);
  return {};
}

// Canonical paths have their links resolved and are empty for something that does not exist, so a
// missing folder or file gives false. The added slash matters: with base "/c/Help", the file
// "/c/Help2/a.htm" must not count as inside.
bool ConfinatoIn(const QString& cartella, const QString& percorso) {
  const QString base = QFileInfo(cartella).canonicalFilePath();
  const QString reale = QFileInfo(percorso).canonicalFilePath();
  return !base.isEmpty() && reale.startsWith(base + u'/');
}

bool SiMostraNelBrowser(const QString& file) {
  const QString s = QFileInfo(file).suffix().toLower();
  return s == QLatin1String("htm") || s == QLatin1String("html") || s == QLatin1String("txt");
}

QString CartellaDellaSessione() { return CartellaHelpPersonalizzato(SessionInputs().CustomFolder); }

}  // namespace

// "Dati\Custom\" becomes "Dati/Custom", and if the disk holds "help" the answer is
// "Dati/Custom/help". The loop stops at one character, so a bare "/" is kept. When the sub-folder
// is absent the returned path does not exist, and later look-ups in it find no file.
QString CartellaHelpPersonalizzato(const QString& cartellaCustom) {
  QString custom = cartellaCustom;
  custom.replace(u'\\', u'/');
  while (custom.size() > 1 && custom.endsWith(u'/')) custom.chop(1);
  if (custom.isEmpty()) return {};
  const QString help = EntrataIgnorandoMaiuscole(custom, QStringLiteral("Help"));
  return help.isEmpty() ? custom + QStringLiteral("/Help") : help;
}

// Splits at the first "=", so "ordini = a=b.htm" gives the value "a=b.htm". A blank name is
// refused at once, otherwise it would match a line that starts with "=". A first match with an
// empty value ends the search too.
QString ValoreHelpPersonalizzato(const QStringList& righe, const QString& nome) {
  if (nome.trimmed().isEmpty()) return {};
  for (const QString& riga : righe) {
    const int uguale = riga.indexOf(u'=');
    if (uguale < 0) continue;
    if (riga.left(uguale).trimmed().compare(nome.trimmed(), Qt::CaseInsensitive) == 0)
      return riga.mid(uguale + 1).trimmed();
  }
  return {};
}

// Walks down from the folder one part at a time, replacing each part with its spelling on disk, so
// the returned path can be opened as it is.
QString FileDentroCartella(const QString& cartella, const QString& relativo) {
  if (cartella.isEmpty() || relativo.isEmpty()) return {};
  QString r = relativo;
  r.replace(u'\\', u'/');
  // Tested after the backslashes are turned, so "\a.pdf" is refused like "/a.pdf".
  if (r.startsWith(u'/')) return {};
  QString corrente = cartella;
  for (const QString& parte : r.split(u'/', Qt::SkipEmptyParts)) {
    if (parte == QLatin1String(".")) continue;
    // Refused even where the path would come back inside, as in "a/../b.htm".
    if (parte == QLatin1String("..")) return {};
    corrente = EntrataIgnorandoMaiuscole(corrente, parte);
    if (corrente.isEmpty()) return {};
  }
  // A link inside the folder may still lead elsewhere.
  if (!QFileInfo(corrente).isFile() || !ConfinatoIn(cartella, corrente)) return {};
  return corrente;
}

// The topic may hold sub-folders: "vendite/ordini" looks for "vendite/ordini.pdf". A configured
// file that does not exist gives the same empty answer as no line at all.
QString TrovaFileHelpPersonalizzato(const QString& cartella, const QStringList& righe, const QString& topic) {
  if (cartella.isEmpty() || topic.isEmpty()) return {};
  const QString pdf = FileDentroCartella(cartella, topic + QStringLiteral(".pdf"));
  if (!pdf.isEmpty()) return pdf;
  const QString valore = ValoreHelpPersonalizzato(righe, topic);
  return valore.isEmpty() ? QString() : FileDentroCartella(cartella, valore);
}

bool TrovaHelpPersonalizzato(const QString& topic, QString& percorso) {
  const QString cartella = CartellaDellaSessione();
  if (!Lista()) {
    // Set before the file is tried, so a failed load leaves an empty list and the dereference
    // below stays valid. The folder is asked of the session at every call, but the list stays
    // until LiberaHelpPersonalizzato.
    Lista() = QStringList();
    const QString cfg = FileDentroCartella(cartella, QStringLiteral("CustomHelp.cfg"));
    XIniText testo;
    if (!cfg.isEmpty() && testo.LoadFromFile(cfg)) Lista() = testo.Lines();
  }
  percorso = TrovaFileHelpPersonalizzato(cartella, *Lista(), topic);
  return !percorso.isEmpty();
}

bool MostraHelpPersonalizzato(const QString& topic) {
  QString file;
  if (!TrovaHelpPersonalizzato(topic, file)) return false;
  if (!Finestra()) {
    QWidget* owner = MainWindowBase();
    Finestra() = new TFCustomHelpBrowser(owner);
  }
  TFCustomHelpBrowser* w = Finestra();
  // ApriGuidaStandard reads this later, so it must follow the topic even when Naviga finds the
  // file already shown.
  w->FTopic = topic;
  w->Naviga(file);
  if (w->isHidden()) w->show();
  // Clears only the minimized flag, so a maximized window comes back maximized.
  if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
  w->raise();
  w->activateWindow();
  return true;
}

void LiberaHelpPersonalizzato() {
  Lista().reset();
  // Deletes the window at once; close() would leave the deletion to the event loop. Deleting a
  // null pointer does nothing.
  delete Finestra().data();
  Finestra() = nullptr;
}

TFCustomHelpBrowser* FCustomHelpBrowser() { return Finestra(); }

TFCustomHelpBrowser::TFCustomHelpBrowser(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FCustomHelpBrowser"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Guida in linea"));
  if (!qApp->windowIcon().isNull()) setWindowIcon(qApp->windowIcon());
  auto* barra = new QWidget(this);
  auto* bh = new QHBoxLayout(barra);
  bh->setContentsMargins(4, 4, 4, 4);
  btnChiudi = new QPushButton(QStringLiteral("Chiudi"), barra);
  btnChiudi->setObjectName(QStringLiteral("btnChiudi"));
  btnChiudi->setToolTip(QStringLiteral("Chiude l'help (Esc)"));
  // Push buttons in a QDialog are auto-default, so without this Enter could press "Chiudi".
  btnChiudi->setAutoDefault(false);
  btnGuidaStandard = new QPushButton(QStringLiteral("Apri guida standard"), barra);
  btnGuidaStandard->setObjectName(QStringLiteral("btnGuidaStandard"));
  btnGuidaStandard->setToolTip(QStringLiteral("Apre la guida standard (Ctrl+F1)"));
  btnGuidaStandard->setAutoDefault(false);
  bh->addWidget(btnChiudi);
  bh->addWidget(btnGuidaStandard);
  bh->addStretch(1);
  WebBrowser = new QTextBrowser(this);
  WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
  // The browser must not follow links by itself: each click arrives through anchorClicked at
  // ApriCollegamento, which decides what may open.
  WebBrowser->setOpenLinks(false);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  v->addWidget(barra);
  v->addWidget(WebBrowser, 1);
  resize(761, 568);

  auto* chiudi = new QAction(QStringLiteral("Chiudi"), this);
  chiudi->setShortcut(Qt::Key_Escape);
  chiudi->setShortcutContext(Qt::WindowShortcut);
  addAction(chiudi);
  auto* guida = new QAction(QStringLiteral("Help"), this);
  guida->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
  guida->setShortcutContext(Qt::WindowShortcut);
  addAction(guida);
  connect(chiudi, &QAction::triggered, this, &QDialog::close);
  connect(btnChiudi, &QPushButton::clicked, this, &QDialog::close);
  connect(guida, &QAction::triggered, this, &TFCustomHelpBrowser::ApriGuidaStandard);
  connect(btnGuidaStandard, &QPushButton::clicked, this, &TFCustomHelpBrowser::ApriGuidaStandard);
  connect(WebBrowser, &QTextBrowser::anchorClicked, this, &TFCustomHelpBrowser::ApriCollegamento);
}

void TFCustomHelpBrowser::Naviga(const QString& file) {
  if (posizione_.compare(file, Qt::CaseInsensitive) == 0) return;
  // Also recorded for a PDF, so asking for the same one again only raises the window; the link in
  // the page below starts the viewer again.
  posizione_ = file;
  const QUrl url = QUrl::fromLocalFile(file);
  if (SiMostraNelBrowser(file)) {
    WebBrowser->setSource(url);
    return;
  }
  // The text browser shows no PDF: the desktop's viewer does.
  ApriConDesktop(url);
  // The two-argument arg() fills both places in one pass, so a "%2" inside a file name is left
  // alone. Both texts are escaped because they go into HTML.
  WebBrowser->setHtml(QStringLiteral("<p>Il documento \"%1\" è aperto nel visualizzatore dei documenti.</p>"
                                     "<p><a href=\"%2\">Apri di nuovo il documento</a></p>")
                          .arg(QFileInfo(file).fileName().toHtmlEscaped(), url.toString().toHtmlEscaped()));
}

void TFCustomHelpBrowser::ApriGuidaStandard() {
  // With true the customer help is skipped; otherwise the same topic would lead back to this
  // window.
  MostraHelp(FTopic, true);
  close();
}

void TFCustomHelpBrowser::ApriCollegamento(const QUrl& url) {
  // A relative link is resolved against the current page: "b.htm" in ".../Help/a.htm" becomes
  // ".../Help/b.htm". An absolute address stays as it is.
  const QUrl completo = WebBrowser->source().isEmpty() ? url : WebBrowser->source().resolved(url);
  if (!completo.isLocalFile()) {
    // Only these three schemes go to the desktop; a link with another one does nothing.
    const QString schema = completo.scheme().toLower();
    if (schema == QLatin1String("http") || schema == QLatin1String("https") || schema == QLatin1String("mailto"))
      ApriConDesktop(completo);
    return;
  }
  const QString file = completo.toLocalFile();
  // The pages open only what lies in the customer-help folder.
  if (!QFileInfo(file).isFile() || !ConfinatoIn(CartellaDellaSessione(), file)) return;
  if (SiMostraNelBrowser(file)) {
    // Kept in step with the page, so a later Naviga to the file that was left loads it again.
    posizione_ = file;
    WebBrowser->setSource(completo);
    if (!completo.fragment().isEmpty()) WebBrowser->scrollToAnchor(completo.fragment());
  } else {
    // The window keeps its present page here, so posizione_ does not change.
    ApriConDesktop(completo);
  }
}
