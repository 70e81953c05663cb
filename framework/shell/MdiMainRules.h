#pragma once
// The rules of the main window's fuller form, as plain functions the window
// and the tests call: which side panel shows when, what a utilities line
// means and how the editor writes them back, where the knowledge-base and
// the service programs lie, the window's minimum size.

#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

// Menu kinds (TipoOpenMenu) and dashboard modes (TipoDashboard).
enum TXTipoOpenMenu { tomUltimaScelta = 0, tomMenu = 1, tomPreferiti = 2, tomWindows = 3, tomTile = 4 };
enum TXTipoDashboard { tdAutomatico = 0, tdVisibile = 1, tdNonVisibile = 2 };

// The docked panels' state and what changes it.
struct TXPannelliLaterali {
  bool Menu = false;       // the tile main menu panel (with its splitter)
  bool Dashboard = false;  // the dashboard panel (with its splitter)
};

struct TXRegolePannelli {
  int TipoOpenMenu = 0;
  bool HideMenu = false;
  int TipoDashboard = 0;
  bool UseTileDashboard = false;
  bool IsSalePoint = false;
};

// The panels as the window sets them up (ImpostaPannelloMenu/Tile).
TXPannelliLaterali PannelliIniziali(const TXRegolePannelli& r);
// A child became active: the menu hides with HideMenu, the dashboard with mode 0.
TXPannelliLaterali PannelliConFiglioAttivo(TXPannelliLaterali p, const TXRegolePannelli& r);
// The last child closed: the menu reopens (kind 4 with HideMenu), the dashboard with mode 0.
TXPannelliLaterali PannelliSenzaFigli(TXPannelliLaterali p, const TXRegolePannelli& r);

// The menu and favourites buttons by menu kind.
struct TXStatoMenu {
  bool Menu = true;
  bool Preferiti = true;
};
TXStatoMenu StatoPulsantiMenu(int tipoOpenMenu, bool esistonoPreferiti);

// One entry of the utilities menu from its line.
struct TXVoceUtilita {
  bool Separatore = false;
  QString Caption;  // the text before the first "=" (empty without one)
  QString Comando;  // the text after the first "=", else the whole line
};
TXVoceUtilita VoceUtilita(const QString& line);
std::vector<TXVoceUtilita> VociUtilita(const QStringList& lines);
// The program and its arguments of a command line, split as a shell would
// split words (quotes kept together), never run through a shell.
QStringList ParoleComando(const QString& command);

// The editor's pairs written back: description=command, separators as
// "-<n>=SEP" with n counting the separators from 0.
struct TXComandoUtilita {
  QString Descrizione;
  QString Comando;
};
QStringList RigheMenuUtilita(const std::vector<TXComandoUtilita>& pairs);
// The editor's pairs from the lines (a separator as "-" with "SEP").
std::vector<TXComandoUtilita> ComandiUtilita(const QStringList& lines);
// The command editor's OK: a description, not beginning with "-" when longer than one character.
bool DescrizioneUtilitaValida(const QString& descrizione);

// The knowledge-base program: the installation path + "ZT4KnowBase".
QString ProgrammaKnowBase(const QString& pathInstallazione);
// A service entry's program: the program folder + "Servizi/" + the entry's
// name without its first three characters.
QString ProgrammaServizio(const QString& cartellaProgramma, const QString& nomeVoce);
// An existing, executable file.
bool ProgrammaEseguibile(const QString& path);
// The knowledge base's parameter for the active child's class: the four
// characters after its two-letter prefix, a blank, the name without the prefix.
QString ParametroKnowBase(const QString& nomeClasse);

// The start page's address: an absolute http or https address, else empty
// (no other scheme is handed to the desktop).
QUrl IndirizzoPaginaIniziale(const QString& url);
// The start page shows when enabled, with an address, the user's switch off
// and no child open.
bool PaginaInizialeVisibile(bool abilitata, const QString& url, bool disattivaUtente, int figliAperti);

// The window's minimum size: the help button's right + 25, or the screen
// width - 20 when smaller; height 350.
QSize DimensioneMinima(int helpRight, int screenWidth);
