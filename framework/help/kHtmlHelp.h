#pragma once
// The help of the programs, looked up by topic (a menu choice, "index",
// "about", "index_" + a menu folder's id, or a page path "html/...").
//
// Sources, in this order:
//  - customer help (XCustomHelpBrowserForm.h), unless the standard help is forced;
//  - the folder of HTML pages beside the program, CartellaHelp:
//    "<program folder>/Help/<program name without extension>"; a page opens
//    in the desktop's browser;
//  - the compiled help file beside the program, FileHelpCHM
//    ("<program path without extension>.chm"): there is no viewer for it on
//    this platform, so showing it gives a message instead.
// Without either standard source nothing is shown at all, customer help
// included.
//
// Topics never open a file outside the help folder: a page whose path, once
// "." and ".." are resolved, leaves CartellaHelp is not opened.
//
// Every desktop opening goes through ApriConDesktop, which tests replace.

#include <QString>
#include <QUrl>
#include <functional>

struct TPercorsiHelp {
  QString CartellaHelp;  // without trailing separator
  QString FileHelpCHM;
};

// The help paths of a program given its full path.
TPercorsiHelp PercorsiHelpDelProgramma(const QString& programma);

// The paths of this run: the executable's, fixed on first use; tests set others.
const TPercorsiHelp& PercorsiHelp();
void ImpostaPercorsiHelp(const TPercorsiHelp& percorsi);
QString CartellaHelp();
QString FileHelpCHM();

// The current help topic of the program (the active view sets it).
QString HelpTopicAttivo();
void ImpostaHelpTopicAttivo(const QString& topic);

// True when the folder CartellaHelp or the file FileHelpCHM exists.
bool HelpDisponibile(const TPercorsiHelp& percorsi);
bool HelpDisponibile();

// The page of a topic in the HTML folder; empty when the page would lie
// outside the folder.
QString PaginaHelp(const QString& cartellaHelp, const QString& topic);

// The address inside the compiled help file for a topic.
QString IndirizzoHelpCompilato(const QString& fileChm, const QString& topic);

// What MostraHelp does for a topic, decided without opening anything.
struct TAzioneHelp {
  enum Tipo { Niente, Personalizzato, Pagina, Compilato, Rifiutato } tipo = Niente;
  QString indirizzo;  // the page's file (Pagina) or the compiled help's address (Compilato)
};
// `personalizzato` is asked only when the standard help is not forced and
// some standard help exists.
TAzioneHelp DecidiHelp(const TPercorsiHelp& percorsi, const QString& topic, bool standard,
                       const std::function<bool(const QString&)>& personalizzato);

// Shows the help of a topic; `standard` skips the customer help.
void MostraHelp(const QString& topic, bool standard = false);

// The program's own help file looked up by help context: the programs ship
// none on this platform.
bool ApplicazioneHaFileHelp();
// The standard help of a window without topic: says that there is none.
void MostraHelpStandard(int helpContext = 0);

// Hands a file or address to the desktop (browser, PDF viewer); false when
// nothing could open it. Replaceable: answers the function it replaces.
using TApriDesktop = std::function<bool(const QUrl&)>;
TApriDesktop ImpostaApriDesktop(TApriDesktop apri);
bool ApriConDesktop(const QUrl& indirizzo);

// Messages.
QString MsgHelpCompilatoNonSupportato(const QString& indirizzo);
QString MsgArgomentoHelpNonValido(const QString& topic);
QString MsgHelpNonInstallato();
QString MsgImpossibileAprire(const QString& indirizzo);
