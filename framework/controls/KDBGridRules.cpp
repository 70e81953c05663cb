/*
 * Decides which values a find matches, how copied values become text, and how column settings go
 * to and from an ini section. A copy passes through TestoValoreCopia, RigoCopia and TestoCopia in
 * that order. ScriviLayoutColonne and LeggiLayoutColonne must agree on the same value format.
 */
#include "framework/controls/KDBGridRules.h"

#include "framework/data/XErrors.h"
#include "framework/shell/XIniText.h"

#include <algorithm>

bool CorrispondeRicercaGriglia(const QString& valore, const QString& cerca, bool maiuscole, bool paroleIntere) {
  QString v = maiuscole ? valore : valore.toUpper();
  QString c = maiuscole ? cerca : cerca.toUpper();
  if (paroleIntere) return v == c;
  // "*ros" finds "Rossi" and "Grosso", while "ros" finds "Rossi" alone; a lone "*" matches any
  // value.
  if (c.startsWith(QLatin1Char('*'))) return v.contains(c.mid(1));
  return v.startsWith(c);
}

QString TestoValoreCopia(const QString& valore, bool memo, bool perExcel) {
  QString t = valore;
  t.replace(QLatin1Char('"'), QLatin1Char('\''));
  if (memo && perExcel) {
    // The line feeds stay, and the quotes keep the lines of a memo in one cell.
    t.remove(QLatin1Char('\r'));
    t = QLatin1Char('"') + t + QLatin1Char('"');
  }
  return t;
}

QString RigoCopia(const QStringList& valori, const QString& separatore) { return valori.join(separatore); }

QString TestoCopia(const QStringList& righi) {
  QString out;
  for (const QString& r : righi)
    if (!r.isEmpty()) out += r + QStringLiteral("\r\n");
  return out;
}

bool ColonnaCopiata(const TKDBGridColumnState& colonna) {
  return colonna.Visible && colonna.Width > 0 &&
         colonna.FieldName.compare(QStringLiteral("BRVRowVersion"), Qt::CaseInsensitive) != 0;
}

void ScriviLayoutColonne(XIniText& ini, const QString& sezione, const std::vector<TKDBGridColumnState>& colonne) {
  for (size_t i = 0; i < colonne.size(); ++i) {
    const auto& c = colonne[i];
    if (c.FieldName.isEmpty()) continue;
    // The position is the index in the vector, so a visible third column 80 wide is stored as
    // "2,80".
    const int width = c.Visible ? c.Width : -1;
    try {
      ini.WriteString(sezione, c.FieldName, QStringLiteral("%1,%2").arg(i).arg(width));
    } catch (const XException&) {
      // a name that cannot be a key: that column is not kept
    }
  }
}

void LeggiLayoutColonne(const XIniText& ini, const QString& sezione, std::vector<TKDBGridColumnState>& colonne) {
  std::map<int, QString> posizioni;
  for (auto& c : colonne) {
    if (c.FieldName.isEmpty() || !ini.ValueExists(sezione, c.FieldName)) continue;
    const QString v = ini.ReadString(sezione, c.FieldName);
    // A value without a comma is read as a width alone.
    QString widthText = v;
    const int comma = v.indexOf(QLatin1Char(','));
    if (comma >= 0) {
      bool ok = false;
      const int pos = v.left(comma).trimmed().toInt(&ok);
      if (ok && pos >= 0 && pos <= 50) posizioni[pos] = c.FieldName;
      widthText = v.mid(comma + 1);
    }
    bool ok = false;
    const int width = widthText.trimmed().toInt(&ok);
    // An unreadable width leaves width and visibility as they were, though the position read above
    // still counts.
    if (!ok) continue;
    if (width > 0) {
      c.Visible = true;
      c.Width = width;
    } else if (width == 0 || width == -1) {
      c.Visible = false;
    }
  }
  for (const auto& [pos, name] : posizioni) {
    auto it = std::find_if(colonne.begin(), colonne.end(),
                           [&](const auto& c) { return c.FieldName.compare(name, Qt::CaseInsensitive) == 0; });
    if (it == colonne.end() || pos >= int(colonne.size())) continue;
    const auto from = size_t(it - colonne.begin());
    // The exchange sends the displaced column to the freed place: A, B, C with C at 0 becomes C,
    // B, A.
    if (from != size_t(pos)) std::swap(colonne[from], colonne[size_t(pos)]);
  }
}

QString DidascaliaColonna(const QString& titolo, const QString& nomeCampo) {
  QString t = titolo.trimmed().isEmpty() ? nomeCampo : titolo;
  if (t == nomeCampo) {
    // "_NOTE" without a title of its own becomes "NOTE".
    int i = 0;
    while (i < t.size() && t[i] == QLatin1Char('_')) ++i;
    t = t.mid(i);
  }
  return t;
}
