#pragma once
// The interface of a barcode-reader terminal driver: a shared library that
// exports the two C entry points below (built with this program's compiler
// and Qt). The barcode module loads it with QLibrary from the folder the
// administrator set in the machine settings, never from elsewhere.

#include <QString>
#include <QStringList>

// Reads the terminal; each line of Lista is a code, optionally followed by a
// tab and a quantity. False with Messaggio "ESC" when the operator cancelled.
using TXLeggiTerminale = bool (*)(const QString& Port, const QString& Parametri, QStringList& Lista,
                                  QString& Messaggio);
// Hands the driver the configuration file (optional entry point).
using TXImpostaConfigurazione = void (*)(const QString& FileCFG);

inline constexpr const char* kLeggiTerminaleBarcode = "LeggiTerminaleBarcode";
inline constexpr const char* kImpostaConfigurazione = "ImpostaConfigurazione";

// Where the administrator names the drivers' folder: machine key and value.
inline const QString kChiaveGestoriBarcode = QStringLiteral("\\SOFTWARE\\Brevanta\\ZT4\\Barcode");
inline const QString kValoreCartellaGestori = QStringLiteral("CartellaGestori");
