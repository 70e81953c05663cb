/*
 * Stateless decision functions: each answer depends on the arguments alone, except in
 * ProgrammaEseguibile, which looks at the disk. The panel functions form a cycle: PannelliIniziali
 * gives the starting state, which then passes through PannelliConFiglioAttivo and
 * PannelliSenzaFigli as children come and go. The utilities functions convert between text lines
 * and entries in both directions, with VoceUtilita as the one parser. The others derive paths, a
 * parameter, an address and a size.
 */
#include "framework/shell/MdiMainRules.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

TXPannelliLaterali PannelliIniziali(const TXRegolePannelli& r) {
  TXPannelliLaterali p;
  p.Menu = !r.IsSalePoint && r.TipoOpenMenu == tomTile;
  p.Dashboard = r.UseTileDashboard && r.TipoDashboard != tdNonVisibile;
  return p;
}

TXPannelliLaterali PannelliConFiglioAttivo(TXPannelliLaterali p, const TXRegolePannelli& r) {
  if (p.Menu && r.HideMenu) p.Menu = false;
  if (p.Dashboard && r.TipoDashboard == tdAutomatico) p.Dashboard = false;
  return p;
}

// A flag whose condition fails passes through as it came, so a dashboard in mode tdVisibile keeps
// its state.
TXPannelliLaterali PannelliSenzaFigli(TXPannelliLaterali p, const TXRegolePannelli& r) {
  if (r.TipoOpenMenu == tomTile && r.HideMenu && !r.IsSalePoint) p.Menu = true;
  if (r.TipoDashboard == tdAutomatico && r.UseTileDashboard) p.Dashboard = true;
  return p;
}

TXStatoMenu StatoPulsantiMenu(int tipoOpenMenu, bool esistonoPreferiti) {
  TXStatoMenu s;
  s.Menu = tipoOpenMenu != tomWindows;
  // Relies on the enum order: kinds 0 to 2 lie below tomWindows (3), so tomTile (4) keeps the menu
  // button but loses the favourites one.
  s.Preferiti = tipoOpenMenu < tomWindows && esistonoPreferiti;
  return s;
}

TXVoceUtilita VoceUtilita(const QString& line) {
  TXVoceUtilita v;
  if (line.startsWith(QLatin1Char('-'))) {
    v.Separatore = true;
    return v;
  }
  const int eq = line.indexOf(QLatin1Char('='));
  v.Caption = eq < 0 ? QString() : line.left(eq);
  // Only the first "=" divides: "Calc=app x=1" gives "Calc" and "app x=1".
  v.Comando = eq < 0 ? line : line.mid(eq + 1);
  return v;
}

std::vector<TXVoceUtilita> VociUtilita(const QStringList& lines) {
  std::vector<TXVoceUtilita> out;
  out.reserve(size_t(lines.size()));
  for (const QString& line : lines) out.push_back(VoceUtilita(line));
  return out;
}

QStringList ParoleComando(const QString& command) { return QProcess::splitCommand(command); }

QStringList RigheMenuUtilita(const std::vector<TXComandoUtilita>& pairs) {
  QStringList lines;
  // The number keeps the separators' keys distinct (-0=SEP, -1=SEP); ComandiUtilita drops it on
  // reading.
  int separatori = 0;
  for (const TXComandoUtilita& p : pairs) {
    if (p.Descrizione == QLatin1String("-"))
      lines << QStringLiteral("-%1=SEP").arg(separatori++);
    else
      lines << p.Descrizione + QLatin1Char('=') + p.Comando;
  }
  return lines;
}

std::vector<TXComandoUtilita> ComandiUtilita(const QStringList& lines) {
  std::vector<TXComandoUtilita> out;
  for (const QString& line : lines) {
    const TXVoceUtilita v = VoceUtilita(line);
    if (v.Separatore)
      out.push_back({QStringLiteral("-"), QStringLiteral("SEP")});
    else
      out.push_back({v.Caption, v.Comando});
  }
  return out;
}

bool DescrizioneUtilitaValida(const QString& descrizione) {
  if (descrizione.isEmpty()) return false;
  // A lone "-" passes because RigheMenuUtilita writes it as a separator; "-x" fails because
  // VoceUtilita would read its line back as one.
  return !(descrizione.size() >= 2 && descrizione.startsWith(QLatin1Char('-')));
}

QString ProgrammaKnowBase(const QString& pathInstallazione) {
  if (pathInstallazione.trimmed().isEmpty()) return {};
  QString path = pathInstallazione.trimmed();
  if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\'))) path += QLatin1Char('/');
  return path + QStringLiteral("ZT4KnowBase");
}

QString ProgrammaServizio(const QString& cartellaProgramma, const QString& nomeVoce) {
  return QDir(cartellaProgramma).filePath(QStringLiteral("Servizi/") + nomeVoce.mid(3));
}

bool ProgrammaEseguibile(const QString& path) {
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  return info.isFile() && info.isExecutable();
}

QString ParametroKnowBase(const QString& nomeClasse) {
  if (nomeClasse.isEmpty()) return {};
  return nomeClasse.mid(2, 4) + QLatin1Char(' ') + nomeClasse.mid(2);
}

QSize DimensioneMinima(int helpRight, int screenWidth) {
  int width = helpRight + 25;
  // With helpRight 900, a screen 1920 wide gives 925 and one 800 wide gives 780.
  if (screenWidth - 20 < width) width = screenWidth - 20;
  return QSize(width, 350);
}

QUrl IndirizzoPaginaIniziale(const QString& url) {
  const QUrl address(url.trimmed(), QUrl::StrictMode);
  // The host test also turns away relative text such as "index.html", which is a valid QUrl.
  if (!address.isValid() || address.host().isEmpty()) return {};
  const QString scheme = address.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
  return address;
}

bool PaginaInizialeVisibile(bool abilitata, const QString& url, bool disattivaUtente, int figliAperti) {
  return abilitata && !disattivaUtente && figliAperti == 0 && !IndirizzoPaginaIniziale(url).isEmpty();
}
