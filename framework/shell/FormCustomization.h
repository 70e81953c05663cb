#pragma once
// Per-form customisation: the custom folder's "Forms/<class name>.xml" changes
// properties of a form and of its components when the form is created.
//
//   <Personalizzazione>
//     <FMArticoli Caption="Articoli" Width="800">
//       <edCodice Left="10" Font.Size="12" Hint="Codice|Codice dell'articolo"/>
//       <lbNote Parent="pnDati"/>
//     </FMArticoli>
//   </Personalizzazione>
//
// Walk: the document element's children and their following siblings; for
// each element its child elements first, then its attributes. An element's
// local name picks the form (its object name, case ignored) or the form's
// component of that object name (case ignored); an unknown name is skipped.
// Each attribute is a property path and a value. An attribute that cannot be
// set (unknown property, a value that does not convert) is ignored.
//
// Property names (case ignored) and what they set on a widget:
//
// | name         | Qt                                                            |
// |--------------|---------------------------------------------------------------|
// | Left, Top    | geometry x, y (move)                                          |
// | Width, Height| geometry width, height (resize)                               |
// | Caption      | windowTitle of a window; text of a label or button; title of a group box |
// | Text         | text of a line edit, label or button; plainText of a text edit; edit text of a combo box |
// | Visible      | visible (setVisible)                                          |
// | Enabled      | enabled                                                       |
// | Hint         | toolTip (the part before "|"), statusTip (the part after it, or all) |
// | TabOrder     | position among the focusable siblings in the tab chain (0 first) |
// | TabStop      | focusPolicy StrongFocus (True) / NoFocus (False)              |
// | Color        | palette Window and Base colour, with autoFillBackground       |
// | Font.Name    | font family                                                   |
// | Font.Size    | font pointSize (above 0)                                      |
// | Font.Height  | font pixelSize (the absolute value)                           |
// | Font.Style   | "[fsBold,fsItalic,fsUnderline,fsStrikeOut]", any subset        |
// | Font.Color   | palette WindowText and Text colour                            |
// | ItemIndex    | currentIndex of a combo box, currentRow of a list             |
// | Tag          | the dynamic property "Tag" (integer)                          |
// | Parent       | moves the control into the form's component named by the value, when that is a widget (not the control itself or one inside it) |
// | any other    | the Qt property of that name (case ignored): integers, booleans (True/False), decimals, texts, characters (first character), enumerations and flags by member name, colours |
//
// Dotted paths ("XEstensione.Posizione") walk Qt properties whose values are
// objects; every part but the last must be one. Values: integers in decimal or
// "$" hexadecimal; booleans "True"/"False" (or 1/0); decimals with the
// decimal comma (a full stop is accepted too); colours as "clRed"-style names,
// "$00BBGGRR" or a decimal (blue, green, red bytes), "#RRGGBB" or a Qt colour name.

#include <QByteArray>
#include <QString>

class QObject;
class QWidget;

// The customisation file of a form class in a custom folder (Forms/<class>.xml,
// names matched without regard to case); empty when there is none.
QString FileDiPersonalizzazione(const QString& customFolder, const QString& className);

// Applies the file of the form's class; false when there is no file. Raises
// when the file cannot be read or is not well-formed XML (nothing is applied).
bool ApplicaPersonalizzazioneForm(QWidget* form, const QString& customFolder);
// The same from XML text.
void ApplicaPersonalizzazioneXml(QWidget* form, const QByteArray& xml, const QString& sourceName = QString());

// Sets one property path on `target`, a component of `form`; false when it was ignored.
bool ImpostaProprietaPersonalizzata(QObject* target, QWidget* form, const QString& path, const QString& value);
