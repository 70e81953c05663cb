#pragma once
// The look's colours and pictures the main menu, its frame and the tiles share.

#include "framework/shell/ResourceArchive.h"

#include <QColor>
#include <QPixmap>
#include <QString>

// The colours of the look, as the platform's colour numbers give them (0x00BBGGRR).
inline QColor FromColourNumber(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
inline const QColor kTextColour = FromColourNumber(3947580);
inline const QColor kTopPanelColour = FromColourNumber(3814912);
inline const QColor kTopPanelText = FromColourNumber(52479);

// A picture of the look's resource set; empty when the set lacks it.
inline QPixmap Picture(const TXResource& set, const QString& name) {
  QPixmap p;
  set.AssignTo(name, p);
  return p;
}
