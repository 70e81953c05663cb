#pragma once
// The layout rules of the configuration editor's generated option controls,
// worked out from the facts of the section's fields without any widget: the
// kind of control, its name, size and place, its label and the statement
// that finds a code's description.

#include "framework/controls/KFormati.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// What the generation reads of one field of the section's memory table.
struct ConfigFieldFacts {
  enum Kind { Text, Integer, Boolean, Float, Date, Memo, Lookup };
  QString name;
  Kind kind = Text;
  bool visible = true;
  int classe = 0;       // acProtezione
  int tipoInput = 0;    // acTipoInput: 2 list, 3 check box
  int tipoNumero = 0;   // acTipoNumero
  int tipoRicerca = 0;  // acTipoRicerca: 1 or 2 give a description box
  bool password = false;
  QString displayLabel;  // the field's display label (the name when it has none)
  QString caption;       // the dictionary caption
  int displayWidth = 0;
  int size = 0;  // maximum length of a text
};

enum class ConfigControlKind { LookupCombo, CheckBox, Memo, List, Edit };

// The measures the layout needs from the dialog's font and controls.
struct ConfigLayoutMetrics {
  int m = 8;                                            // width of "M"
  int scrollWidth = 800;                                // S
  std::function<int(const QString&)> textWidth;         // label text width
  std::function<int(ConfigControlKind)> controlHeight;  // height of a created control
};

struct ConfigControlPlan {
  QString field;
  ConfigControlKind kind = ConfigControlKind::Edit;
  QString name;
  int left = 0, top = 0, width = 0, height = 0;
  int rowHeight = 0;
  TFormatoNumero formato = fnNessuno;
  int maxLength = 0;  // 0: no limit
  bool password = false;
  QString checkText;  // check boxes
  bool hasLabel = false;
  QString labelName, labelText;
  int labelLeft = 0, labelTop = 0, labelWidth = 0;
  bool hasDescription = false;
  int descriptionLeft = 0;  // before the common alignment
};

struct ConfigSectionPlan {
  std::vector<ConfigControlPlan> controls;
  int counted = 0;                    // fields that passed the visibility test
  int descriptionLeft = 0;            // the common left edge of the description boxes
  int descriptionWidth(int m) const;  // fifty "M", limited against S
  int scrollWidth = 0;
};

namespace configlayout {
constexpr int kLeft = 200;
constexpr int kFirstTop = 8;
constexpr int kRowGap = 4;
constexpr int kMemoHeight = 53;
constexpr int kDateWidth = 70;
constexpr int kRightMargin = 30;

// The number format of acTipoNumero (not the enum's order).
TFormatoNumero FormatoNumero(int tipoNumero);
// The width limited so that the control ends 30 pixels before S.
int LimitWidth(int left, int width, int scrollWidth);
// prefix + name with blanks as "_", then "_01", "_02"... until `taken` says no.
QString ControlName(const QString& prefix, const QString& field, const std::function<bool(const QString&)>& taken);
// The plan of every field that gets a control; `switches` are the ten class switches.
ConfigSectionPlan PlanSection(const std::vector<ConfigFieldFacts>& fields, const bool (&switches)[10],
                              const ConfigLayoutMetrics& metrics);
// "SELECT " + V + " WHERE " + V's first column + " = :Valore" from a ".ric"
// file's "Select" line; empty when the line is missing or has no comma.
QString DescriptionStatement(const QString& selectLine);
// The "Select" value of a ".ric" file's Name=Value lines.
QString SelectOfSearchFile(const QStringList& lines);
}  // namespace configlayout
