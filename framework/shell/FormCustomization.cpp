/*
 * Applies a customer's XML file to a window that is already built: elements name components,
 * attributes name their properties. The file is read into a tree of Node and checked to its end
 * before anything is applied, so a malformed one changes nothing. ImpostaProprietaPersonalizzata
 * then tries a change of parent, the font parts, a fixed table of widget names and finally Qt's
 * own properties. In the table functions an empty optional means "not my name, go on", while false
 * means the value was refused and ends the search. Refused attributes and unknown components are
 * passed over silently.
 */
#include "framework/shell/FormCustomization.h"

#include "framework/data/XErrors.h"
#include "framework/data/XFormatSettings.h"

#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <QXmlStreamReader>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

struct Node {
  QString name;
  // Order matters to the result, since attributes are applied one after the other: a later one
  // works on what an earlier one left.
  std::vector<std::pair<QString, QString>> attributes;  // in document order
  std::vector<Node> children;
};

bool Same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// An entry of `folder` named `name` without regard to case (the exact name first).
QString EntryIgnoringCase(const QString& folder, const QString& name, QDir::Filters filter) {
  const QString exact = QDir(folder).filePath(name);
  if (QFileInfo::exists(exact)) return exact;
  // Sorted, so that among entries differing only in case the choice does not depend on the file
  // system's order.
  const QStringList entries = QDir(folder).entryList(filter | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& e : entries)
    if (Same(e, name)) return QDir(folder).filePath(e);
  return {};
}

// Values ---------------------------------------------------------------------

std::optional<int> ToInt(const QString& value) {
  int n = 0;
  if (!TryStrToInt(value, n)) return std::nullopt;
  return n;
}

std::optional<bool> ToBool(const QString& value) {
  const QString v = value.trimmed();
  if (Same(v, QStringLiteral("True")) || v == QLatin1String("1")) return true;
  if (Same(v, QStringLiteral("False")) || v == QLatin1String("0")) return false;
  return std::nullopt;
}

std::optional<double> ToDouble(const QString& value) {
  long double d = 0;
  // The program's own number format is tried first, then the C locale, so "1.5" is still read
  // where the first refuses it.
  if (TryStrToFloat(value, d)) return static_cast<double>(d);
  bool ok = false;
  const double c = QLocale::c().toDouble(value.trimmed(), &ok);
  if (ok) return c;
  return std::nullopt;
}

std::optional<QColor> ToColor(const QString& text) {
  // These values are already in Qt's red-green-blue order: clMaroon, 0x800000, has red 128. Plain
  // numbers further down use the opposite order.
  static const std::pair<const char*, QRgb> named[] = {
      {"clBlack", 0x000000},      {"clMaroon", 0x800000},  {"clGreen", 0x008000}, {"clOlive", 0x808000},
      {"clNavy", 0x000080},       {"clPurple", 0x800080},  {"clTeal", 0x008080},  {"clGray", 0x808080},
      {"clSilver", 0xC0C0C0},     {"clRed", 0xFF0000},     {"clLime", 0x00FF00},  {"clYellow", 0xFFFF00},
      {"clBlue", 0x0000FF},       {"clFuchsia", 0xFF00FF}, {"clAqua", 0x00FFFF},  {"clWhite", 0xFFFFFF},
      {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xA6CAF0}, {"clCream", 0xFFFBF0}, {"clMedGray", 0xA4A0A0},
  };
  const QString v = text.trimmed();
  for (const auto& [name, rgb] : named)
    if (Same(v, QLatin1String(name))) return QColor::fromRgb(rgb);
  if (v.startsWith(u'#')) {
    QColor c = QColor::fromString(v);
    if (c.isValid()) return c;
    return std::nullopt;
  }
  int bgr = 0;
  if (TryStrToInt(v, bgr)) {
    if (bgr < 0 || bgr > 0xFFFFFF) return std::nullopt;  // system colours: no counterpart
    // Red is in the low byte: 255 gives pure red, and 16711680 (0xFF0000) gives pure blue.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
  }
  // Last resort, the colour names Qt knows, such as "orange".
  QColor c = QColor::fromString(v);
  if (c.isValid()) return c;
  return std::nullopt;
}

// Generic Qt properties -----------------------------------------------------------

std::optional<QMetaProperty> FindProperty(const QObject* o, const QString& name) {
  const QMetaObject* mo = o->metaObject();
  // Inherited properties have the lower indexes, so if two names differ only in case the base
  // class's one is found.
  for (int i = 0; i < mo->propertyCount(); ++i) {
    QMetaProperty p = mo->property(i);
    if (Same(QLatin1String(p.name()), name)) return p;
  }
  return std::nullopt;
}

QObject* ObjectProperty(QObject* o, const QString& name) {
  auto p = FindProperty(o, name);
  // The flag check is what makes the cast below valid: the variant then stores a QObject pointer.
  // A property holding null also ends the path, as the caller stops on null.
  if (!p || !(p->metaType().flags() & QMetaType::PointerToQObject)) return nullptr;
  const QVariant v = p->read(o);
  return v.isValid() ? *reinterpret_cast<QObject* const*>(v.constData()) : nullptr;
}

bool WriteConverted(QObject* o, const QMetaProperty& p, const QString& value) {
  if (!p.isWritable()) return false;
  // Enumerations are handled before the switch because their type id is not one of the integer
  // ids. The value is the C++ key, case included; flags may be joined, as in
  // "AlignRight|AlignVCenter". An unknown key writes nothing.
  if (p.isEnumType()) {
    const QMetaEnum e = p.enumerator();
    bool ok = false;
    const QByteArray key = value.trimmed().toLatin1();
    const int n = p.isFlagType() ? e.keysToValue(key.constData(), &ok) : e.keyToValue(key.constData(), &ok);
    return ok && p.write(o, n);
  }
  switch (p.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: {
      auto n = ToInt(value);
      return n && p.write(o, *n);
    }
    case QMetaType::Bool: {
      auto b = ToBool(value);
      return b && p.write(o, *b);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
      auto d = ToDouble(value);
      return d && p.write(o, *d);
    }
    case QMetaType::QString: return p.write(o, value);
    case QMetaType::QChar: return !value.isEmpty() && p.write(o, QVariant::fromValue(value.at(0)));
    case QMetaType::QColor: {
      auto c = ToColor(value);
      return c && p.write(o, *c);
    }
    default: return false;  // kinds a customisation does not set
  }
}

// The widget table ------------------------------------------------------------

void SetPaletteColor(QWidget* w, std::initializer_list<QPalette::ColorRole> roles, const QColor& c) {
  QPalette pal = w->palette();
  // Without a colour group, setColor changes the active, inactive and disabled colours alike.
  for (auto role : roles) pal.setColor(role, c);
  w->setPalette(pal);
}

// Focusable children of the widget's parent, in tab-chain order.
QList<QWidget*> TabSiblings(QWidget* w) {
  QWidget* parent = w->parentWidget();
  QList<QWidget*> siblings;
  if (!parent) return siblings;
  QWidget* window = w->window();
  // The focus chain is a ring through the whole window, so the walk ends when it comes back to the
  // window itself.
  for (QWidget* it = window->nextInFocusChain(); it && it != window; it = it->nextInFocusChain())
    if (it->parentWidget() == parent && !siblings.contains(it) && (it->focusPolicy() & Qt::TabFocus)) siblings << it;
  // The widget joins the list even when it does not take Tab focus, so it can still be given a
  // place.
  if (!siblings.contains(w)) siblings << w;
  return siblings;
}

bool SetTabOrder(QWidget* w, int position) {
  if (position < 0 || !w->parentWidget()) return false;
  QList<QWidget*> chain = TabSiblings(w);
  chain.removeAll(w);
  // With siblings A, B, C, moving C to position 0 leaves A, B after the removal and C, A, B after
  // the insertion; the loop then links C to A and A to B. A position past the end, say 9, is cut
  // to the last place.
  chain.insert(std::min<qsizetype>(position, chain.size()), w);
  for (qsizetype i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
  return true;
}

std::optional<bool> SetFontPart(QWidget* w, const QString& part, const QString& value) {
  QFont f = w->font();
  if (Same(part, QStringLiteral("Name"))) {
    if (value.trimmed().isEmpty()) return false;
    f.setFamily(value.trimmed());
  } else if (Same(part, QStringLiteral("Size"))) {
    auto n = ToInt(value);
    if (!n || *n <= 0) return false;
    f.setPointSize(*n);
  } else if (Same(part, QStringLiteral("Height"))) {
    auto n = ToInt(value);
    if (!n || *n == 0) return false;
    // Height is in pixels, where Size is in points, and its sign is dropped: -13 gives 13 pixels.
    f.setPixelSize(std::abs(*n));
  } else if (Same(part, QStringLiteral("Style"))) {
    // The value replaces the whole style: "[fsBold,fsItalic]" also turns underline and strike-out
    // off, and "[]" clears all four. One unknown word refuses the value before the font is
    // touched.
    QString v = value.trimmed();
    if (v.startsWith(u'[') && v.endsWith(u']')) v = v.mid(1, v.size() - 2);
    bool bold = false, italic = false, underline = false, strike = false;
    for (const QString& raw : v.split(u',', Qt::SkipEmptyParts)) {
      const QString s = raw.trimmed();
      if (Same(s, QStringLiteral("fsBold")))
        bold = true;
      else if (Same(s, QStringLiteral("fsItalic")))
        italic = true;
      else if (Same(s, QStringLiteral("fsUnderline")))
        underline = true;
      else if (Same(s, QStringLiteral("fsStrikeOut")))
        strike = true;
      else
        return false;
    }
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStrikeOut(strike);
  } else if (Same(part, QStringLiteral("Color"))) {
    auto c = ToColor(value);
    if (!c) return false;
    // A colour belongs to the palette, not to the QFont, so this branch returns before setFont.
    // The three roles cover labels, edit fields and buttons.
    SetPaletteColor(w, {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}, *c);
    return true;
  } else {
    return std::nullopt;  // not a font property of the table
  }
  w->setFont(f);
  return true;
}

// The table's names on a widget; nothing when the name is not in the table.
std::optional<bool> SetWidgetProperty(QWidget* w, const QString& name, const QString& value) {
  const auto intValue = [&]() { return ToInt(value); };
  if (Same(name, QStringLiteral("Left")) || Same(name, QStringLiteral("Top"))) {
    auto n = intValue();
    if (!n) return false;
    const bool left = Same(name, QStringLiteral("Left"));
    w->move(left ? *n : w->x(), left ? w->y() : *n);
    return true;
  }
  if (Same(name, QStringLiteral("Width")) || Same(name, QStringLiteral("Height"))) {
    auto n = intValue();
    if (!n || *n < 0) return false;
    const bool width = Same(name, QStringLiteral("Width"));
    w->resize(width ? *n : w->width(), width ? w->height() : *n);
    return true;
  }
  if (Same(name, QStringLiteral("Caption")) || Same(name, QStringLiteral("Text"))) {
    const bool caption = Same(name, QStringLiteral("Caption"));
    // Buttons, labels and group boxes accept either name. Edit fields and editable combo boxes
    // take Text as their content, and Caption on them falls through to the window title. Any other
    // widget accepts Caption, but Text only when it is a top-level window.
    if (auto* b = qobject_cast<QAbstractButton*>(w))
      b->setText(value);
    else if (auto* l = qobject_cast<QLabel*>(w))
      l->setText(value);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
      g->setTitle(value);
    else if (auto* e = qobject_cast<QLineEdit*>(w); e && !caption)
      e->setText(value);
    else if (auto* t = qobject_cast<QTextEdit*>(w); t && !caption)
      t->setPlainText(value);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w); p && !caption)
      p->setPlainText(value);
    else if (auto* c = qobject_cast<QComboBox*>(w); c && !caption && c->isEditable())
      c->setEditText(value);
    else if (caption || w->isWindow())
      w->setWindowTitle(value);
    else
      return false;
    return true;
  }
  if (Same(name, QStringLiteral("Visible")) || Same(name, QStringLiteral("Enabled")) ||
      Same(name, QStringLiteral("TabStop"))) {
    auto b = ToBool(value);
    if (!b) return false;
    // TabStop works through the focus policy: true accepts both Tab and click, false takes click
    // focus away too.
    if (Same(name, QStringLiteral("Visible")))
      w->setVisible(*b);
    else if (Same(name, QStringLiteral("Enabled")))
      w->setEnabled(*b);
    else
      w->setFocusPolicy(*b ? Qt::StrongFocus : Qt::NoFocus);
    return true;
  }
  if (Same(name, QStringLiteral("Hint"))) {
    // "Salva|Salva il documento" gives the tooltip "Salva" and the status text "Salva il
    // documento"; without a bar both get the whole value.
    const int bar = value.indexOf(u'|');
    w->setToolTip(bar < 0 ? value : value.left(bar));
    w->setStatusTip(bar < 0 ? value : value.mid(bar + 1));
    return true;
  }
  if (Same(name, QStringLiteral("TabOrder"))) {
    auto n = intValue();
    return n && SetTabOrder(w, *n);
  }
  if (Same(name, QStringLiteral("Color"))) {
    auto c = ToColor(value);
    if (!c) return false;
    SetPaletteColor(w, {QPalette::Window, QPalette::Base}, *c);
    // A child widget does not normally paint its Window colour, so without this the new background
    // may not show.
    w->setAutoFillBackground(true);
    return true;
  }
  if (Same(name, QStringLiteral("ItemIndex"))) {
    auto n = intValue();
    if (!n) return false;
    // An index of -1 clears the selection in both kinds of control.
    if (auto* c = qobject_cast<QComboBox*>(w))
      c->setCurrentIndex(*n);
    else if (auto* l = qobject_cast<QListWidget*>(w))
      l->setCurrentRow(*n);
    else
      return false;
    return true;
  }
  if (Same(name, QStringLiteral("Tag"))) {
    auto n = intValue();
    if (!n) return false;
    w->setProperty("Tag", *n);
    return true;
  }
  return std::nullopt;
}

QObject* FindComponent(QWidget* form, const QString& name) {
  // Many Qt objects have no name, so an empty one would match the first of them. The form is not
  // among its own children, which is why callers compare its name separately.
  if (name.isEmpty()) return nullptr;
  const QList<QObject*> all = form->findChildren<QObject*>();
  for (QObject* o : all)
    if (Same(o->objectName(), name)) return o;
  return nullptr;
}

bool MoveToParent(QObject* target, QWidget* form, const QString& value) {
  auto* control = qobject_cast<QWidget*>(target);
  if (!control || control == form) return false;
  QWidget* parent = Same(form->objectName(), value) ? form : qobject_cast<QWidget*>(FindComponent(form, value));
  // A control cannot go inside itself.
  if (!parent || parent == control || control->isAncestorOf(parent)) return false;
  // setParent hides the control and resets its position, so both are put back: a control at (20,
  // 10) ends at (20, 10) inside the new parent. isHidden is asked because, while the form is not
  // yet shown, isVisible would be false for every child.
  const QPoint pos = control->pos();
  const bool shown = !control->isHidden();
  control->setParent(parent);
  control->move(pos);
  if (shown) control->show();
  return true;
}

// Reading --------------------------------------------------------------------------

// Deeper nesting is refused before it can exhaust the stack (reading,
// applying and freeing the tree all recurse); real files nest a few levels.
constexpr int kMaxLivelliPersonalizzazione = 100;

struct TooDeep {};

// Expects the reader on a start element and leaves it on the matching end element; children
// consume their own ends, so the first end seen here is this element's. Text and comments are
// dropped. On malformed input it returns what it has, and the caller checks the reader's error.
// The root is depth 1, so 100 levels pass and the 101st raises.
Node ReadElement(QXmlStreamReader& xml, int depth = 1) {
  if (depth > kMaxLivelliPersonalizzazione) throw TooDeep{};
  Node node;
  node.name = xml.name().toString();
  for (const QXmlStreamAttribute& a : xml.attributes())
    node.attributes.emplace_back(a.qualifiedName().toString(), a.value().toString());
  while (xml.readNext() != QXmlStreamReader::Invalid) {
    if (xml.isEndElement()) break;
    if (xml.isStartElement()) node.children.push_back(ReadElement(xml, depth + 1));
  }
  return node;
}

void ApplyNodes(const std::vector<Node>& nodes, QWidget* form) {
  for (const Node& node : nodes) {
    // Inner elements are applied before their enclosing one, and even when the enclosing name is
    // unknown. Nesting does not narrow the search: each name is looked up in the whole form.
    ApplyNodes(node.children, form);
    QObject* target = Same(node.name, form->objectName()) ? form : FindComponent(form, node.name);
    if (!target) continue;
    for (const auto& [path, value] : node.attributes) ImpostaProprietaPersonalizzata(target, form, path, value);
  }
}

}  // namespace

bool ImpostaProprietaPersonalizzata(QObject* target, QWidget* form, const QString& path, const QString& value) {
  if (!target) return false;
  if (Same(path, QStringLiteral("Parent"))) return MoveToParent(target, form, value);
  const QStringList parts = path.split(u'.');
  // Refuses an empty path and those with an empty step, such as "Font." or ".Left".
  if (parts.contains(QString())) return false;
  QObject* object = target;
  // A font part is the table's, on the widget itself.
  if (parts.size() == 2 && Same(parts[0], QStringLiteral("Font"))) {
    if (auto* w = qobject_cast<QWidget*>(object))
      if (auto done = SetFontPart(w, parts[1], value)) return *done;
    // An unknown font part ends here and is not looked for among the Qt properties.
    return false;
  }
  // Follows every step but the last through object properties: for "XEstensione.Posizione" the
  // loop moves from the form to its settings object, and Posizione is written there.
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    object = ObjectProperty(object, parts[i]);
    if (!object) return false;
  }
  const QString& last = parts.last();
  if (auto* w = qobject_cast<QWidget*>(object))
    if (auto done = SetWidgetProperty(w, last, value)) return *done;
  auto property = FindProperty(object, last);
  return property && WriteConverted(object, *property, value);
}

QString FileDiPersonalizzazione(const QString& customFolder, const QString& className) {
  if (customFolder.isEmpty() || className.isEmpty()) return {};
  QString folder = customFolder;
  while (folder.endsWith(u'\\') || folder.endsWith(u'/')) folder.chop(1);
  // A path made up of separators alone was emptied by the loop, so it is taken as the root;
  // "/cust//" became "/cust".
  if (folder.isEmpty()) folder = QStringLiteral("/");
  const QString forms = EntryIgnoringCase(folder, QStringLiteral("Forms"), QDir::Dirs);
  if (forms.isEmpty()) return {};
  // The file carries the full class name, first letter included: TFrmClienti.xml, although the
  // form's object name is FrmClienti.
  return EntryIgnoringCase(forms, className + QStringLiteral(".xml"), QDir::Files);
}

void ApplicaPersonalizzazioneXml(QWidget* form, const QByteArray& xmlText, const QString& sourceName) {
  QXmlStreamReader xml(xmlText);
  std::optional<Node> root;
  const QString name = sourceName.isEmpty() ? QStringLiteral("della finestra") : sourceName;
  try {
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement()) {
        root = ReadElement(xml);
        break;
      }
    }
  } catch (const TooDeep&) {
    // The reader stopped inside the element that was too deep, so its line number points there.
    throw XException(QStringLiteral("Il file di personalizzazione %1 non è valido (riga %2): elementi annidati oltre "
                                    "%3 livelli")
                         .arg(name)
                         .arg(xml.lineNumber())
                         .arg(kMaxLivelliPersonalizzazione));
  }
  while (!xml.atEnd() && !xml.hasError()) xml.readNext();  // the rest must be well-formed too
  if (xml.hasError() || !root)
    throw XException(QStringLiteral("Il file di personalizzazione %1 non è valido (riga %2): %3")
                         .arg(name)
                         .arg(xml.lineNumber())
                         .arg(xml.hasError() ? xml.errorString() : QStringLiteral("documento vuoto")));
  // The root's own name and attributes are not used. To change the form itself, the file needs an
  // element inside the root bearing the form's object name.
  ApplyNodes(root->children, form);
}

bool ApplicaPersonalizzazioneForm(QWidget* form, const QString& customFolder) {
  const QString file = FileDiPersonalizzazione(customFolder, QString::fromLatin1(form->metaObject()->className()));
  // Having no file is the ordinary case and reports false; a file that exists but cannot be opened
  // raises.
  if (file.isEmpty()) return false;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly))
    throw XException(
        QStringLiteral("Impossibile leggere il file di personalizzazione %1: %2").arg(file, f.errorString()));
  ApplicaPersonalizzazioneXml(form, f.readAll(), file);
  return true;
}
