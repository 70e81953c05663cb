/*
 * Keeps the zoom percentage in one process-wide number and carries it from the user's registry to
 * the environment variable that Qt reads. LeggiScalaForm loads the stored value through
 * ImpostaScala, which brings it to a valid step, and ApplicaScalaAllAvvio then publishes it as a
 * factor. ScriviScalaForm touches only the stored value.
 */
#include "framework/shell/XScaleForm.h"

#include "framework/data/XErrors.h"
#include "framework/shell/XRegistryStore.h"

namespace {
int g_scale = 100;
}

int GetScalaForm() { return g_scale; }

void ImpostaScala(int Scala) {
  if (Scala <= 100) {
    g_scale = 100;
  } else if (Scala >= 200) {
    g_scale = 200;
  } else {
    // Integer division finds the step below. 137 lies 12 above 125 and 13 below 150, so it gives
    // 125; 138 gives 150.
    const int below = 100 + (Scala - 100) / 25 * 25;
    g_scale = Scala - below <= below + 25 - Scala ? below : below + 25;
  }
}

// Integer arithmetic drops fractions, so a round trip can lose a unit: at 125 percent 10 becomes
// 12, and 12 converts back to 9.
int ScalaDimensione(int Valore) { return g_scale <= 100 ? Valore : Valore * g_scale / 100; }
int DescalaDimensione(int Valore) { return g_scale <= 100 ? Valore : Valore * 100 / g_scale; }

void ScalaForm(QWidget*) {}

QString PercorsoPreferenze(const QString& RegPathBase) {
  if (RegPathBase.isEmpty()) throw XException(QStringLiteral("RegPathBase non può essere vuota."));
  return RegPathBase + (RegPathBase.endsWith(u'\\') ? QString() : QStringLiteral("\\")) + QStringLiteral("Preferenze");
}

void LeggiScalaForm(const QString& RegPathBase) {
  const auto value =
      ReadRegistryString(TRegistryRoot::CurrentUser, PercorsoPreferenze(RegPathBase), QStringLiteral("ScaleForm"));
  ImpostaScala(value ? value->trimmed().toInt() : 0);
}

void ScriviScalaForm(const QString& RegPathBase, int Scala) {
  WriteRegistryString(TRegistryRoot::CurrentUser, PercorsoPreferenze(RegPathBase), QStringLiteral("ScaleForm"),
                      QString::number(Scala < 0 ? g_scale : Scala));
}

namespace {
// Marks the factor as the program's own, so that a restarted copy, which
// inherits the environment, takes the user's new scale instead of keeping it.
constexpr char kOwnFactor[] = "TAVO_QT_SCALE_FACTOR";
}  // namespace

void ApplicaScalaAllAvvio() {
  const QByteArray current = qgetenv("QT_SCALE_FACTOR");
  // A factor the user set is the user's choice.
  if (!current.isEmpty() && current != qgetenv(kOwnFactor)) return;
  // 125 gives "1.25". Both variables get the same text, because their equality is what marks the
  // factor as the program's own.
  const QByteArray factor = QByteArray::number(g_scale / 100.0, 'g', 4);
  qputenv("QT_SCALE_FACTOR", factor);
  qputenv(kOwnFactor, factor);
}

void ApplicaScalaUtenteAllAvvio(const QString& RegPathBase) {
  LeggiScalaForm(RegPathBase);
  ApplicaScalaAllAvvio();
}
