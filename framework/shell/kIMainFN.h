#pragma once
// TIDatiINI: the current user's personal options of the program (what the
// main window shows, how records are saved, field and grid colours, menu and
// dashboard, the e-mail account, the "Utilità" menu, window positions, grid
// layouts) and the program's settings file.
//
// The options live in the login database, in the row of UtentiDitte of the
// application and the user with an empty company ("*" on Oracle): `Opzioni`
// (ini text of five sections), `Griglie` (the grids' layouts) and `Posizioni`
// (the window positions). They are held and parsed in memory; nothing of
// them is written to temporary files. A ".kcf" settings file is unscrambled
// in memory and written back scrambled.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "framework/shell/XIniText.h"

class TXDatabase;
class QWidget;

// The 25 colours of the option lists, as TColor values (0x00BBGGRR). The last
// five are the platform's symbolic system colours.
inline constexpr int kNumeroColori = 25;
inline constexpr int kColorePersonalizzato = 25;
inline constexpr int clAppWorkSpace = int(0xFF00000C);
inline constexpr int clBackground = int(0xFF000001);
inline constexpr int clBtnFace = int(0xFF00000F);
inline constexpr int clInfoBk = int(0xFF000018);
inline constexpr int clWindow = int(0xFF000005);
inline constexpr int clHighlight = int(0xFF00000D);
inline constexpr int clHighlightText = int(0xFF00000E);
inline constexpr int clGrayText = int(0xFF000011);
inline constexpr int clSilver = 0xC0C0C0;

struct TColoreTabella {
  int colore;
  const char* nome;
};
const TColoreTabella& ColoreTabella(int index);  // 0 <= index < kNumeroColori

// The user's grid row colours (background S, text T): selected, partially
// selected, not selectable.
struct TColoriGriglie {
  int ColoreSelezionatoS = clHighlight;
  int ColoreSelezionatoT = clHighlightText;
  int ColorePSelezionatoS = 0xF0CAA6;
  int ColorePSelezionatoT = 0x000000;
  int ColoreNonSelezionabileS = clBtnFace;
  int ColoreNonSelezionabileT = clGrayText;
};
TColoriGriglie& ColoriGriglie();

// Swaps the two halves of every byte: 0x4A <-> 0xA4. Its own inverse.
void ScambiaSemibyte(char* buffer, qsizetype length);
QByteArray ScambiaSemibyte(QByteArray buffer);

// The settings file that the command line chooses (arguments without the
// program): "/W" the program's name in the current folder, "/I" + a file,
// "/U" <user>.kcf and "/UI" <user>.ini beside the program, else the program's
// path with its last three characters replaced by "INI".
QString NomeFileINIDaArgomenti(const QStringList& arguments, const QString& programPath, const QString& userName);

class TIDatiINI {
 public:
  TIDatiINI(const QStringList& arguments, const QString& programPath);
  ~TIDatiINI();
  TIDatiINI(const TIDatiINI&) = delete;
  TIDatiINI& operator=(const TIDatiINI&) = delete;

  QString REG_PATH_BASE;
  QString NomeFileINIOriginale;
  QString NomeFileINI;
  QString TempPath;
  QString PrefissoTemp;
  bool GestioneUtenti = true;
  bool AperturaTabelle = false;

  bool VisualizzaStatusBar = true;
  bool DescrizioniComandi = true;
  bool VisualizzaOrologio = true;
  bool VisualizzaUtente = true;
  bool ConfermaUscita = true;
  bool SalvaPosizioni = false;
  bool ConfermaPosizioni = false;
  bool SoloDimensioniPos = false;
  bool SalvaAutomatico = true;
  bool SalvaGriglie = false;
  bool ModificaAutomatica = false;
  bool TastoEnter = false;
  int TipoOpenMenu = 0;
  bool HideMenu = false;
  int TipoDashboard = 0;
  int MenuWidth = 0;
  int DashboardWidth = 0;
  bool FixWindows11Grids = false;
  bool DisattivaPaginaWebUtente = false;
  int ColoreSfondo = 20;
  int CustomColoreSfondo = clAppWorkSpace;
  int TipoRicerca = 0;
  int VersioneOffice = 5;
  int TipoFocus = 0;
  int ColoreFocus = 23;
  int CustomColoreFocus = clInfoBk;
  int ColoreReadOnly = 8;
  int CustomColoreReadOnly = clSilver;
  int IntervalloNote = 5;
  bool MainMassimizzato = false;
  QString MainPosizione;
  QStringList Pers;
  QStringList PosizioneFinestre;
  QStringList MenuUtilita;
  int IdApplicazione = -1;

  // The look in use (set by the look module): with the new look, stored
  // options that predate the menu-mode marker open the navigation menu.
  bool NuovoLook = false;
  // FlRicercheSuDatabase of the application, read by LeggiDatiDB.
  bool RicercheSuDatabase = false;

  void LeggiDatiINI();
  // Loads the user's options from the login database (defaults without a row).
  void LeggiDatiDB(TXDatabase& db, int CodiceUtente);
  // Stores them in one transaction; with a company and a favourites list the
  // user's row of that company gets them (MenuP), when that row exists.
  void ScriviDatiDB(TXDatabase& db, int CodiceUtente, const QString& dittaCorrente = QString(),
                    const QStringList* menuP = nullptr);

  // The options text that ScriviDatiDB stores: the five sections in order.
  QString TestoOpzioni();
  // The options as ini text (after LeggiDatiDB: the stored text).
  XIniText& Opzioni() { return FOpzioni; }
  // The grids' layouts: the grids read and write their sections here.
  XIniText& Griglie() { return FGriglie; }
  // The settings file's text, unscrambled; SalvaFileINI writes it back (not
  // over a file that exists but could not be read).
  XIniText& FileINI() { return FFileINI; }
  bool SalvaFileINI();

  int LeggiPosFinestra(QWidget* form) const;
  void ScriviPosFinestra(QWidget* form, int tab);

  int GetColoreSfondo() const;
  int GetColoreFocus() const;
  int GetColoreReadOnly() const;

 private:
  void LeggiOpzioni();
  void ScriviOpzioni();
  bool IsKcf() const;

  XIniText FOpzioni;
  XIniText FGriglie;
  XIniText FFileINI;
  QString FFileINILetto;          // the settings text as read, to write back only a changed one
  bool FFileINIBloccato = false;  // it exists but did not read: never overwritten
};

// The process's settings object (null until the main window creates it).
TIDatiINI* IDatiINI();
// Installs `dati` (owned) as the process's object; null frees it.
void SetIDatiINI(std::unique_ptr<TIDatiINI> dati);

// Called by LeggiDatiDB with the login database, the application and its
// FlRicercheSuDatabase: the search library installs its saved-search store
// there (the shell stands below it).
std::function<void(TXDatabase& db, int idApplicazione, bool suDatabase)>& InstallaArchivioRicerche();

// A TColor as a Qt colour, the symbolic system colours through the palette.
unsigned ColoreRGB(int color);
