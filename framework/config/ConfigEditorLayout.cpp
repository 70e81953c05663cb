/*
 * Works out where and how each option of a configuration section is shown, as plain numbers and
 * strings, with no widget created. The fields are taken in order and stacked downwards; each
 * visible one gets a control, a unique name and, unless it is a check box, a label to its left.
 * The description boxes share one left edge, known only after the last field, so their width is
 * asked of the finished plan. Two text helpers turn a search file's lines into the query for a
 * code's description.
 */
#include "framework/config/ConfigEditorLayout.h"

#include <QSet>
#include <algorithm>

// Meaningful only once the plan is complete, as descriptionLeft grows while fields are added. With
// m = 8, S = 800 and a left edge of 400, the wanted 400 pixels are cut to 370.
int ConfigSectionPlan::descriptionWidth(int m) const {
  return configlayout::LimitWidth(descriptionLeft, 50 * m, scrollWidth);
}

namespace configlayout {

// Code 0, the default of a field, and unlisted codes give fnNessuno.
TFormatoNumero FormatoNumero(int tipoNumero) {
  switch (tipoNumero) {
    case 1: return fnIntero;
    case 2: return fnValoreIT;
    case 3: return fnPrezzoIT;
    case 4: return fnValoreES;
    case 5: return fnCambio;
    case 6: return fnQuantita;
    case 7: return fnPrezzoES;
    case 8: return fnQuantitaSec;
    default: return fnNessuno;
  }
}

// For example, left 200 and width 600 against S = 800 would need 830, so the width becomes 570.
int LimitWidth(int left, int width, int scrollWidth) {
  if (left + width + kRightMargin > scrollWidth) width = scrollWidth - left - kRightMargin;
  return width;
}

// Fields "Tipo Doc" and "Tipo_Doc" both lead to "edTipo_Doc"; the second becomes "edTipo_Doc_01".
// The loop ends only when `taken` returns false.
QString ControlName(const QString& prefix, const QString& field, const std::function<bool(const QString&)>& taken) {
  QString base = prefix + field;
  base.replace(QLatin1Char(' '), QLatin1Char('_'));
  if (!taken(base)) return base;
  for (int n = 1;; ++n) {
    const QString name = base + QStringLiteral("_%1").arg(n, 2, 10, QLatin1Char('0'));
    if (!taken(name)) return name;
  }
}

ConfigSectionPlan PlanSection(const std::vector<ConfigFieldFacts>& fields, const bool (&switches)[10],
                              const ConfigLayoutMetrics& metrics) {
  ConfigSectionPlan plan;
  plan.scrollWidth = metrics.scrollWidth;
  QSet<QString> names;  // upper-case: component names ignore case
  const auto taken = [&names](const QString& n) { return names.contains(n.toUpper()); };
  const auto height = [&metrics](ConfigControlKind k) {
    if (k == ConfigControlKind::Memo) return kMemoHeight;
    return metrics.controlHeight ? metrics.controlHeight(k) : 21;
  };
  const auto textWidth = [&metrics](const QString& t) {
    return metrics.textWidth ? metrics.textWidth(t) : metrics.m * int(t.size());
  };
  int top = kFirstTop;
  for (const ConfigFieldFacts& f : fields) {
    // Classes count from 1 and switches from 0. A field left at class 0 gets no control.
    if (!f.visible || f.classe < 1 || f.classe > 10 || !switches[f.classe - 1]) continue;
    ++plan.counted;
    ConfigControlPlan c;
    c.field = f.name;
    c.left = kLeft;
    c.top = top;
    // A display label equal to the field name says nothing more than the name, so the dictionary
    // caption is preferred when there is one.
    const bool onlyName = f.displayLabel.isEmpty() || f.displayLabel == f.name;
    const QString shown =
        onlyName && !f.caption.isEmpty() ? f.caption : (f.displayLabel.isEmpty() ? f.name : f.displayLabel);
    QString prefix;
    // The order of the tests decides: a lookup stays a combo whatever its tipoInput, while a memo
    // with tipoInput 3 becomes a check box.
    if (f.kind == ConfigFieldFacts::Lookup) {
      c.kind = ConfigControlKind::LookupCombo;
      prefix = QStringLiteral("cb");
      c.width = metrics.m * (f.displayWidth + 1);
    } else if (f.kind == ConfigFieldFacts::Boolean || f.tipoInput == 3) {
      c.kind = ConfigControlKind::CheckBox;
      prefix = QStringLiteral("ch");
      c.checkText = shown;
      c.width = metrics.m * int(shown.size()) + 25;
    } else if (f.kind == ConfigFieldFacts::Memo) {
      c.kind = ConfigControlKind::Memo;
      prefix = QStringLiteral("mm");
      c.width = 30 * metrics.m;
    } else if (f.tipoInput == 2) {
      c.kind = ConfigControlKind::List;
      prefix = QStringLiteral("cb");
      c.width = 32 * metrics.m;
    } else {
      c.kind = ConfigControlKind::Edit;
      prefix = QStringLiteral("ed");
      if (f.kind == ConfigFieldFacts::Text) c.maxLength = f.size;
      c.formato = FormatoNumero(f.tipoNumero);
      c.password = f.password;
      c.width = f.kind == ConfigFieldFacts::Date ? kDateWidth : metrics.m * (f.displayWidth + 1);
      c.hasDescription = f.tipoRicerca == 1 || f.tipoRicerca == 2;
    }
    c.width = LimitWidth(c.left, c.width, metrics.scrollWidth);
    c.height = height(c.kind);
    // Rounded down to a multiple of 4, which keeps each top on a grid of 4. A height of 21 gives
    // 24 and a memo's 53 gives 56, so the real gap is 1 to 4 pixels.
    c.rowHeight = (c.height + kRowGap) / 4 * 4;
    c.name = ControlName(prefix, f.name, taken);
    // Stored in upper case because `taken` looks names up that way.
    names.insert(c.name.toUpper());
    if (c.kind != ConfigControlKind::CheckBox) {
      c.hasLabel = true;
      c.labelName = ControlName(QStringLiteral("lbl"), f.name, taken);
      names.insert(c.labelName.toUpper());
      c.labelText = shown + QLatin1Char(':');
      c.labelWidth = textWidth(QLatin1Char(' ') + c.labelText);
      c.labelLeft = kLeft - c.labelWidth - 4;
      c.labelTop = top + 4;
      // A caption longer than the margin: its control moves right, the caption stays whole.
      if (c.labelLeft < 4) {
        c.labelLeft = 4;
        c.left = c.labelLeft + c.labelWidth + 4;
        // Moving right uses up room, so the width is limited again: a 250 pixel label puts the
        // control at 258, and a width of 570 shrinks to 512.
        c.width = LimitWidth(c.left, c.width, metrics.scrollWidth);
      }
    }
    if (c.hasDescription) {
      // Must follow the label correction above, which may have changed left and width.
      c.descriptionLeft = c.left + c.width + 25;
      plan.descriptionLeft = std::max(plan.descriptionLeft, c.descriptionLeft);
    }
    top += c.rowHeight;
    plan.controls.push_back(std::move(c));
  }
  return plan;
}

// Splits at the first "=", so the value may contain further ones. The first matching line wins,
// even with an empty value.
QString SelectOfSearchFile(const QStringList& lines) {
  for (const QString& line : lines) {
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq > 0 && line.left(eq).trimmed().compare(QLatin1String("Select"), Qt::CaseInsensitive) == 0)
      return line.mid(eq + 1).trimmed();
  }
  return QString();
}

// "IdIva, Descrizione FROM CodiciIva" gives "SELECT IdIva, Descrizione FROM CodiciIva WHERE IdIva
// = :Valore". The line must therefore carry no WHERE or ORDER BY itself, and its first column no
// comma of its own.
QString DescriptionStatement(const QString& selectLine) {
  const QString v = selectLine.trimmed();
  const int comma = v.indexOf(QLatin1Char(','));
  if (comma <= 0) return QString();
  return QStringLiteral("SELECT ") + v + QStringLiteral(" WHERE ") + v.left(comma).trimmed() +
         QStringLiteral(" = :Valore");
}

}  // namespace configlayout
