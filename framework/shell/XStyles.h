#pragma once
// The user's visual style: the standard look ("Windows", which is Qt's Fusion
// style here) or a style sheet of the models folder. Styles are Qt style
// sheets, "<name>.qss" in the "Stili" folder of the custom models folder
// (looked at first) or of the models folder; a style's preview picture is the
// sheet's full file name followed by ".bmp". A name that is one of Qt's own
// styles (QStyleFactory) is used as that style. The choice is remembered as
// "Stile" under the user's base + "Preferenze" and shows at the next start.

#include <QString>
#include <QStringList>

class QPixmap;

class TXStyle {
 public:
  // Reads "Stile" (default "Windows") and applies it.
  TXStyle(const QString& ARegPathBase, const QString& AModelliFolder, const QString& AModelliCustomFolder);

  // Frees the current instance and creates a new one.
  static TXStyle& CreateInstance(const QString& ARegPathBase, const QString& AModelliFolder,
                                 const QString& AModelliCustomFolder);

  // The standard style folder exists.
  bool Active() const;
  // "Windows", then the style sheets of the two folders, each name once
  // (case ignored), sorted.
  QStringList GetStyles() const;
  static bool IsStandard(const QString& AStyleName);
  // Clears the picture, then loads the style's preview when it exists.
  void ShowPreview(const QString& AStyleName, QPixmap& APicture) const;
  // The style sheet of a style: the custom folder first; empty when none.
  QString StyleFileName(const QString& AStyleName) const;

  QString CurrentStyle() const { return currentStyle_; }
  // A different name (case ignored) is stored and written to the registry.
  void SetCurrentStyle(const QString& AStyleName);

  // What applying the current style did: the Qt style set and the style
  // sheet file read (empty for none).
  QString AppliedQtStyle() const { return appliedQtStyle_; }
  QString AppliedStyleSheetFile() const { return appliedSheet_; }

  QString ModelliFolder() const { return modelliFolder_; }
  QString ModelliCustomFolder() const { return modelliCustomFolder_; }

 private:
  void Apply();

  QString regPathBase_;
  QString modelliFolder_;
  QString modelliCustomFolder_;
  QString currentStyle_;
  QString appliedQtStyle_;
  QString appliedSheet_;
};

// The instance the main window created last; null before.
TXStyle* XStyle();
