#pragma once
// The user's zoom of every window (100, 125, 150, 175 or 200 percent), kept
// in the user's registry as "ScaleForm" under base + "Preferenze" and read once
// at start-up; a change takes effect after a restart.
//
// How forms take the zoom: the program reads the scale before it creates the
// QApplication and calls ApplicaScalaAllAvvio, which hands the factor to Qt
// (QT_SCALE_FACTOR). Qt then scales positions, sizes and fonts of every
// window, and the sizes Qt reports (geometry, column widths) are the unscaled
// ones, which is what is stored. So ScalaForm has nothing left to do and stored
// sizes need no conversion; ScalaDimensione and DescalaDimensione convert
// only between unscaled sizes and screen pixels, where code works in pixels of
// the device (for instance painting into an image of screen resolution).
// Nothing is ever scaled twice.

#include <QString>

class QWidget;

int GetScalaForm();
// Below 100 gives 100, above 200 gives 200, else the nearest step of 25 (the
// smaller on a tie).
void ImpostaScala(int Scala);
int ScalaDimensione(int Valore);
int DescalaDimensione(int Valore);
// Qt has already scaled the form (see above): kept so that every form may call it.
void ScalaForm(QWidget* Form);

// base + "\" (when missing) + "Preferenze"; raises for an empty base.
QString PercorsoPreferenze(const QString& RegPathBase);
// Reads "ScaleForm" of the current user (empty or not a number: 100) and sets the scale.
void LeggiScalaForm(const QString& RegPathBase);
// Writes a scale for the next start (negative: the current one); the running
// program keeps its scale.
void ScriviScalaForm(const QString& RegPathBase, int Scala);

// Hands the scale to Qt; call before the QApplication is created. A
// QT_SCALE_FACTOR the user set is left as it is.
void ApplicaScalaAllAvvio();
// LeggiScalaForm, then ApplicaScalaAllAvvio: the program's first step.
void ApplicaScalaUtenteAllAvvio(const QString& RegPathBase);
