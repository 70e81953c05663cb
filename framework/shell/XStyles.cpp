/*
 * Finds, remembers and applies the user's visual style. The constructor reads the stored name and
 * calls Apply, which turns it into a Qt style or the text of a style sheet and sets it on the
 * application. SetCurrentStyle changes only the name and the registry, so the look stays until a
 * new instance is built. StyleInstance owns the one shared object, which CreateInstance replaces.
 */
#include "framework/shell/XStyles.h"

#include "framework/shell/XRegistryStore.h"
#include "framework/shell/XScaleForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <memory>

namespace {

const char kStandard[] = "Windows";
const char kQtStandard[] = "Fusion";

// Empty until CreateInstance is called. It owns the object, so a pointer taken from XStyle() must
// not be kept across a later CreateInstance.
std::unique_ptr<TXStyle>& StyleInstance() {
  static std::unique_ptr<TXStyle> instance;
  return instance;
}

QString WithFolderSeparator(const QString& folder) {
  if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\')) return folder;
  return folder + u'/';
}

// An empty base stays empty instead of becoming "Stili" in the working directory; the searches
// then find nothing and Active() is false.
QString StyleFolder(const QString& base) {
  return base.isEmpty() ? QString() : WithFolderSeparator(base) + QStringLiteral("Stili");
}

// The sheets of a folder by their names, the file found without regard to case.
QStringList SheetsIn(const QString& folder) {
  if (folder.isEmpty()) return {};
  QStringList names;
  const QFileInfoList files =
      QDir(folder).entryInfoList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& f : files) names << f.completeBaseName();
  return names;
}

// When two files differ only in case, the first in name order is taken.
QString SheetFile(const QString& folder, const QString& name) {
  if (folder.isEmpty() || name.isEmpty()) return {};
  const QFileInfoList files =
      QDir(folder).entryInfoList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QFileInfo& f : files)
    if (f.completeBaseName().compare(name, Qt::CaseInsensitive) == 0) return f.absoluteFilePath();
  return {};
}

// Answers Qt's own spelling, so "fusion" gives "Fusion"; empty when Qt has no such style.
QString QtStyleKey(const QString& name) {
  for (const QString& key : QStyleFactory::keys())
    if (key.compare(name, Qt::CaseInsensitive) == 0) return key;
  return {};
}

}  // namespace

TXStyle::TXStyle(const QString& ARegPathBase, const QString& AModelliFolder, const QString& AModelliCustomFolder)
    : regPathBase_(ARegPathBase),
      modelliFolder_(StyleFolder(AModelliFolder)),
      modelliCustomFolder_(StyleFolder(AModelliCustomFolder)),
      currentStyle_(QString::fromLatin1(kStandard)) {
  if (!regPathBase_.isEmpty()) {
    const auto stored =
        ReadRegistryString(TRegistryRoot::CurrentUser, PercorsoPreferenze(regPathBase_), QStringLiteral("Stile"));
    // A blank stored value leaves the standard name set by the initialiser.
    if (stored && !stored->trimmed().isEmpty()) currentStyle_ = stored->trimmed();
  }
  Apply();
}

TXStyle& TXStyle::CreateInstance(const QString& ARegPathBase, const QString& AModelliFolder,
                                 const QString& AModelliCustomFolder) {
  StyleInstance().reset();
  StyleInstance() = std::make_unique<TXStyle>(ARegPathBase, AModelliFolder, AModelliCustomFolder);
  return *StyleInstance();
}

TXStyle* XStyle() { return StyleInstance().get(); }

bool TXStyle::Active() const { return !modelliFolder_.isEmpty() && QFileInfo(modelliFolder_).isDir(); }

bool TXStyle::IsStandard(const QString& AStyleName) {
  return AStyleName.compare(QLatin1String(kStandard), Qt::CaseInsensitive) == 0;
}

QStringList TXStyle::GetStyles() const {
  QStringList styles{QString::fromLatin1(kStandard)};
  // The models folder is listed first, so a name present in both folders appears with that
  // folder's spelling, although StyleFileName takes the custom folder's file.
  for (const QString& name : SheetsIn(modelliFolder_) + SheetsIn(modelliCustomFolder_))
    if (!styles.contains(name, Qt::CaseInsensitive)) styles << name;
  std::sort(styles.begin(), styles.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  return styles;
}

QString TXStyle::StyleFileName(const QString& AStyleName) const {
  if (IsStandard(AStyleName)) return {};
  QString file = SheetFile(modelliCustomFolder_, AStyleName);
  if (file.isEmpty()) file = SheetFile(modelliFolder_, AStyleName);
  return file;
}

void TXStyle::ShowPreview(const QString& AStyleName, QPixmap& APicture) const {
  // A null picture is what tells the caller that there is no preview.
  APicture = QPixmap();
  const QString sheet = StyleFileName(AStyleName);
  if (sheet.isEmpty()) return;
  // The suffix is added to the full name: "Blu.qss" has its preview in "Blu.qss.bmp".
  const QString preview = sheet + QStringLiteral(".bmp");
  if (QFileInfo::exists(preview)) APicture.load(preview);
}

void TXStyle::SetCurrentStyle(const QString& AStyleName) {
  if (AStyleName.compare(currentStyle_, Qt::CaseInsensitive) == 0) return;
  currentStyle_ = AStyleName;
  if (!regPathBase_.isEmpty())
    WriteRegistryString(TRegistryRoot::CurrentUser, PercorsoPreferenze(regPathBase_), QStringLiteral("Stile"),
                        currentStyle_);
}

void TXStyle::Apply() {
  // Starts from the standard look, so a name that leads to no style and no readable sheet ends
  // there.
  appliedQtStyle_ = QString::fromLatin1(kQtStandard);
  appliedSheet_.clear();
  QString sheetText;
  if (!IsStandard(currentStyle_)) {
    // Qt's own styles go before sheets: a sheet named "Fusion.qss" is listed but not read while Qt
    // offers that style. "Windows" does not get this far, so it gives Fusion and not a Qt style of
    // that name.
    const QString key = QtStyleKey(currentStyle_);
    if (!key.isEmpty()) {
      appliedQtStyle_ = key;
    } else {
      // A sheet that went away leaves the standard look.
      const QString file = StyleFileName(currentStyle_);
      QFile f(file);
      if (!file.isEmpty() && f.open(QIODevice::ReadOnly)) {
        sheetText = QString::fromUtf8(f.readAll());
        appliedSheet_ = file;
      }
    }
  }
  // Without a QApplication only the applied names are recorded, as there is nothing to style.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QApplication::setStyle(appliedQtStyle_);
    // Set even when empty, which removes the sheet an earlier instance left on the application.
    qApp->setStyleSheet(sheetText);
  }
}
