/*
 * Turns a help topic into one action and carries it out: DecidiHelp chooses between customer help,
 * an HTML page, the compiled file, a refusal or nothing, and MostraHelp opens the page or shows
 * the message. The paths, the current topic and the function that opens addresses are each held in
 * a static behind an accessor, filled on first use or replaced by a setter.
 */
#include "framework/help/kHtmlHelp.h"

#include "framework/help/XCustomHelpBrowserForm.h"
#include "framework/shell/KMessages.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <optional>

namespace {

// Empty until PercorsiHelp fills it; if ImpostaPercorsiHelp comes first, the executable's path is
// not asked for.
std::optional<TPercorsiHelp>& Percorsi() {
  static std::optional<TPercorsiHelp> percorsi;
  return percorsi;
}

QString& TopicAttivo() {
  static QString topic;
  return topic;
}

TApriDesktop& Apri() {
  static TApriDesktop apri = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  return apri;
}

// Compares cleaned text and reads nothing from disk, so a page that does not exist can pass.
// "/h/html/../../x.htm" cleans to "/x.htm" and fails for base "/h"; the slash after the base keeps
// "/h2/x.htm" out.
bool DentroCartella(const QString& cartella, const QString& percorso) {
  const QString base = QDir::cleanPath(cartella);
  const QString p = QDir::cleanPath(percorso);
  return p.startsWith(base + u'/') && p.size() > base.size() + 1;
}

}  // namespace

// Only the last extension is dropped: "/opt/app/prog.v2.exe" gives "/opt/app/Help/prog.v2" and
// "/opt/app/prog.v2.chm".
TPercorsiHelp PercorsiHelpDelProgramma(const QString& programma) {
  const QFileInfo info(programma);
  const QString cartella = info.absolutePath();
  const QString nome = info.completeBaseName();
  return {QDir::cleanPath(cartella + QStringLiteral("/Help/") + nome),
          QDir::cleanPath(cartella + u'/' + nome + QStringLiteral(".chm"))};
}

const TPercorsiHelp& PercorsiHelp() {
  // Needs the QCoreApplication object to exist already, since applicationFilePath depends on it.
  if (!Percorsi()) Percorsi() = PercorsiHelpDelProgramma(QCoreApplication::applicationFilePath());
  return *Percorsi();
}

void ImpostaPercorsiHelp(const TPercorsiHelp& percorsi) { Percorsi() = percorsi; }
QString CartellaHelp() { return PercorsiHelp().CartellaHelp; }
QString FileHelpCHM() { return PercorsiHelp().FileHelpCHM; }

QString HelpTopicAttivo() { return TopicAttivo(); }
void ImpostaHelpTopicAttivo(const QString& topic) { TopicAttivo() = topic; }

bool HelpDisponibile(const TPercorsiHelp& percorsi) {
  return (!percorsi.CartellaHelp.isEmpty() && QFileInfo(percorsi.CartellaHelp).isDir()) ||
         (!percorsi.FileHelpCHM.isEmpty() && QFileInfo(percorsi.FileHelpCHM).isFile());
}

bool HelpDisponibile() { return HelpDisponibile(PercorsiHelp()); }

// "VenOrd" gives html/veno/venord.htm, "index_12" gives html/index/index_12.htm and "about" gives
// html/about.htm. The topic is lower-cased, so the folders and pages on disk must have lower-case
// names.
QString PaginaHelp(const QString& cartellaHelp, const QString& topic) {
  if (topic.isEmpty()) return cartellaHelp + QStringLiteral("/index.htm");
  QString t = topic.toLower();
  t.replace(u'\\', u'/');
  QString sotto;
  QString pagina = t;
  if (t == QLatin1String("index") || t == QLatin1String("about")) {
    sotto = QStringLiteral("html");
  } else if (t.startsWith(QLatin1String("index_"))) {
    sotto = QStringLiteral("html/index");
  } else if (t.startsWith(QLatin1String("html/"))) {
    sotto = QStringLiteral("html");
    // Drops the leading "html/", which sotto puts back: "html/veno/a.htm" ends as html/veno/a.htm,
    // without a second extension.
    pagina = t.mid(5);
  } else {
    // A topic shorter than four characters names its folder whole: "abc" gives html/abc/abc.htm.
    sotto = QStringLiteral("html/") + t.left(4);
  }
  const QString estensione = pagina.endsWith(QLatin1String(".htm")) ? QString() : QStringLiteral(".htm");
  const QString indirizzo = cartellaHelp + u'/' + sotto + u'/' + pagina + estensione;
  // A topic with ".." or an absolute part must not reach a file elsewhere.
  if (!DentroCartella(cartellaHelp, indirizzo)) return {};
  return QDir::cleanPath(indirizzo);
}

// Follows the same folder rule as PaginaHelp, but only the folder is lower-cased: "VenOrd" gives
// "::/html/veno/VenOrd.htm" after the file name. A topic that already ends in ".htm" is appended
// as written, with no folder added.
QString IndirizzoHelpCompilato(const QString& fileChm, const QString& topic) {
  if (topic.isEmpty()) return fileChm;
  if (topic.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive)) return fileChm + QStringLiteral("::") + topic;
  QString cartella;
  if (topic.compare(QLatin1String("index"), Qt::CaseInsensitive) == 0 ||
      topic.compare(QLatin1String("about"), Qt::CaseInsensitive) == 0)
    cartella = QStringLiteral("/html/");
  else if (topic.startsWith(QLatin1String("index_"), Qt::CaseInsensitive))
    cartella = QStringLiteral("/html/index/");
  else
    cartella = QStringLiteral("/html/") + topic.left(4).toLower() + u'/';
  return fileChm + QStringLiteral("::") + cartella + topic + QStringLiteral(".htm");
}

TAzioneHelp DecidiHelp(const TPercorsiHelp& percorsi, const QString& topic, bool standard,
                       const std::function<bool(const QString&)>& personalizzato) {
  if (!HelpDisponibile(percorsi)) return {};
  // The callback may do the work itself: MostraHelp passes MostraHelpPersonalizzato, which opens
  // the window and answers true. It is therefore called once, and only after the availability
  // test.
  if (!standard && personalizzato && personalizzato(topic)) return {TAzioneHelp::Personalizzato, {}};
  if (!percorsi.CartellaHelp.isEmpty() && QFileInfo(percorsi.CartellaHelp).isDir()) {
    const QString pagina = PaginaHelp(percorsi.CartellaHelp, topic);
    // A refused topic stops here and does not fall back to the compiled file.
    if (pagina.isEmpty()) return {TAzioneHelp::Rifiutato, {}};
    return {TAzioneHelp::Pagina, pagina};
  }
  // Reached only when the compiled file exists, because some help was found above and it was not
  // the folder.
  return {TAzioneHelp::Compilato, IndirizzoHelpCompilato(percorsi.FileHelpCHM, topic)};
}

void MostraHelp(const QString& topic, bool standard) {
  const TAzioneHelp azione = DecidiHelp(PercorsiHelp(), topic, standard, MostraHelpPersonalizzato);
  switch (azione.tipo) {
    case TAzioneHelp::Niente:
    // For customer help the window is already open by now, so nothing is left to do.
    case TAzioneHelp::Personalizzato: return;
    case TAzioneHelp::Rifiutato: MostraMessaggio(MsgArgomentoHelpNonValido(topic), mtWarning, {mbOK}); return;
    case TAzioneHelp::Pagina:
      // The page is not tested first: the browser reports a missing one.
      if (!ApriConDesktop(QUrl::fromLocalFile(azione.indirizzo)))
        MostraMessaggio(MsgImpossibileAprire(azione.indirizzo), mtWarning, {mbOK});
      return;
    case TAzioneHelp::Compilato:
      MostraMessaggio(MsgHelpCompilatoNonSupportato(azione.indirizzo), mtWarning, {mbOK});
      return;
  }
}

bool ApplicazioneHaFileHelp() { return false; }

void MostraHelpStandard(int) { MostraMessaggio(MsgHelpNonInstallato(), mtInformation, {mbOK}); }

TApriDesktop ImpostaApriDesktop(TApriDesktop apri) {
  // The moved-from function has no defined content, so it is assigned again straight away.
  TApriDesktop precedente = std::move(Apri());
  Apri() = std::move(apri);
  return precedente;
}

// An empty function answers false, which MostraHelp reports like a failed opening.
bool ApriConDesktop(const QUrl& indirizzo) { return Apri() && Apri()(indirizzo); }

QString MsgHelpCompilatoNonSupportato(const QString& indirizzo) {
  return QStringLiteral(
             "Impossibile aprire la guida \"%1\": su questo sistema non è disponibile un visualizzatore "
             "per la guida compilata (.chm).")
      .arg(indirizzo);
}

QString MsgArgomentoHelpNonValido(const QString& topic) {
  return QStringLiteral("L'argomento della guida \"%1\" non è valido.").arg(topic);
}

QString MsgHelpNonInstallato() { return QStringLiteral("La guida in linea non è installata."); }

QString MsgImpossibileAprire(const QString& indirizzo) {
  return QStringLiteral("Impossibile aprire \"%1\".").arg(indirizzo);
}
