/*
 * Reads and edits a search definition as a list of "name=value" lines, with "#" lines as comments.
 * File or database text becomes lines through LeggiFileDescrittore and RigheDescrittore, the value
 * functions look up or change single lines, and the column functions unpack the CampoNN values.
 * TestoDescrittore and ScriviFileDescrittore turn the lines back into text and bytes. A further
 * group compares and maps field names.
 */
#include "framework/search/XZoomDescrittore.h"

#include "framework/data/XAnsi.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XSqlLexer.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

bool IsComment(const QString& riga) { return riga.startsWith(QLatin1Char('#')); }

// The line's name when it has one ("name=value").
bool NomeRiga(const QString& riga, QString& nome, QString& valore) {
  if (IsComment(riga)) return false;
  const qsizetype eq = riga.indexOf(QLatin1Char('='));
  if (eq < 0) return false;
  nome = riga.left(eq);
  valore = riga.mid(eq + 1);
  return true;
}

bool AsInteger(const QString& text, int& value) { return TryStrToInt(text, value); }

}  // namespace

// The first matching line wins and case does not count. trovato tells a missing name from one with
// an empty value, since both return an empty string.
QString ValoreDescrittore(const QStringList& righe, const QString& nome, bool* trovato) {
  QString n, v;
  for (const QString& riga : righe) {
    if (NomeRiga(riga, n, v) && n.compare(nome, Qt::CaseInsensitive) == 0) {
      if (trovato) *trovato = true;
      return v;
    }
  }
  if (trovato) *trovato = false;
  return QString();
}

void ImpostaValoreDescrittore(QStringList& righe, const QString& nome, const QString& valore) {
  QString n, v;
  for (int i = 0; i < righe.size(); ++i) {
    if (NomeRiga(righe[i], n, v) && n.compare(nome, Qt::CaseInsensitive) == 0) {
      // An empty value deletes the line, so this function does not write a bare "name="; a changed
      // line keeps the spelling its name had.
      if (valore.isEmpty())
        righe.removeAt(i);
      else
        righe[i] = n + QLatin1Char('=') + valore;
      return;
    }
  }
  if (!valore.isEmpty()) righe << nome + QLatin1Char('=') + valore;
}

// The form is caption;width;visible;descending. With scala 150, "Codice;80;1;1" gives caption
// "Codice", width (80 * 150 + 50) / 100 = 120, visible and descending.
void LeggiDefinizioneColonna(const QString& valore, int scala, TRCampi& campo) {
  QString v = valore;
  campo.Caption.clear();
  campo.Width = -1;
  qsizetype p = v.indexOf(QLatin1Char(';'));
  if (p >= 0) {
    campo.Caption = v.left(p);
    v = v.mid(p + 1, 256);
  }
  p = v.indexOf(QLatin1Char(';'));
  if (p >= 0) {
    int w = -1;
    if (!AsInteger(v.left(p), w)) w = -1;
    campo.Width = w;
    v = v.mid(p + 1, 256);
  }
  // Adding 50 rounds to the nearest whole. A width of -1 (not given) or 0 and a scale up to 100
  // leave the width unchanged.
  if (campo.Width > 0 && scala > 100) campo.Width = int((qint64(campo.Width) * scala + 50) / 100);
  if (v.isEmpty()) {
    campo.Visible = true;
    campo.Desc = false;
    return;
  }
  QString desc;
  p = v.indexOf(QLatin1Char(';'));
  if (p >= 0) {
    desc = v.mid(p + 1, 256);
    v = v.left(p);
  }
  int n = 0;
  // Text that is not a number counts as visible, while descending below needs a number other than
  // zero.
  campo.Visible = !AsInteger(v, n) || n != 0;
  int d = 0;
  campo.Desc = AsInteger(desc, d) && d != 0;
}

void LeggiColonnaDescrittore(const QStringList& righe, int indice, int scala, TRCampi& campo) {
  bool trovato = false;
  // Index 3 looks for "Campo03". A missing line hides the column, whereas an empty value shows it.
  const QString v = ValoreDescrittore(righe, QStringLiteral("Campo%1").arg(indice, 2, 10, QLatin1Char('0')), &trovato);
  if (!trovato) {
    campo.Caption.clear();
    campo.Width = -1;
    campo.Visible = false;
    campo.Desc = false;
    return;
  }
  LeggiDefinizioneColonna(v, scala, campo);
}

QString EstraiCampoSelect(int indice, const QString& select) {
  const qsizetype from = select.toUpper().indexOf(QLatin1String("FROM"));
  const QString lista = from < 0 ? select : select.left(from);
  const QStringList parti = lista.split(QLatin1Char(','));
  if (indice < 0 || indice >= parti.size()) return QString();
  QString campo = parti[indice].trimmed();
  const qsizetype as = campo.toUpper().indexOf(QLatin1String(" AS "));
  if (as >= 0) campo = campo.left(as).trimmed();
  return campo;
}

QString NomeCampoSenzaTabella(const QString& nome) {
  const qsizetype dot = nome.indexOf(QLatin1Char('.'));
  return dot < 0 ? nome : nome.mid(dot + 1);
}

bool StessoCampo(const QString& a, const QString& b) {
  if (a.compare(b, Qt::CaseInsensitive) == 0) return true;
  const bool pa = a.contains(QLatin1Char('.'));
  const bool pb = b.contains(QLatin1Char('.'));
  // The table name is ignored when just one side has it: "T.Codice" matches "codice", but
  // "T.Codice" and "U.Codice" differ.
  if (pa == pb) return false;
  return NomeCampoSenzaTabella(a).compare(NomeCampoSenzaTabella(b), Qt::CaseInsensitive) == 0;
}

QString CampoAssociato(const QStringList& associazioni, const QString& campoLocale) {
  for (const QString& riga : associazioni) {
    const qsizetype eq = riga.indexOf(QLatin1Char('='));
    if (eq < 0) continue;
    if (riga.left(eq).trimmed().compare(campoLocale, Qt::CaseInsensitive) == 0) return riga.mid(eq + 1).trimmed();
  }
  return campoLocale;
}

bool ContieneAltreIstruzioni(const QString& sql) { return XHasFurtherStatements(sql); }

bool LeggiFileDescrittore(const QString& path, QStringList& righe) { return ReadDictionaryText(path, righe); }

QString TestoDescrittore(const QStringList& righe) {
  QString testo;
  for (const QString& r : righe) testo += r + QStringLiteral("\r\n");
  return testo;
}

QStringList RigheDescrittore(const QString& testo) {
  QStringList righe;
  qsizetype start = 0;
  const qsizetype n = testo.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = testo[i];
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      righe << testo.mid(start, i - start);
      // CR LF counts as one line end, a lone CR or LF as one too. Empty lines in between are kept,
      // but a final line end adds none.
      if (c == QLatin1Char('\r') && i + 1 < n && testo[i + 1] == QLatin1Char('\n')) ++i;
      start = i + 1;
    }
  }
  if (start < n) righe << testo.mid(start);
  return righe;
}

bool ScriviFileDescrittore(const QString& path, const QStringList& righe) {
  const QString testo = TestoDescrittore(righe);
  QByteArray bytes = EncodeWindows1252(testo);
  // A text that does not survive the round trip holds characters Windows-1252 lacks, so it is
  // written as UTF-8 with a byte order mark.
  if (DecodeWindows1252(bytes) != testo) bytes = QByteArray("\xEF\xBB\xBF") + testo.toUtf8();
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath())) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  // QSaveFile writes to a temporary file and puts it in place here, so a failure before this
  // leaves the earlier file whole.
  return file.commit();
}
