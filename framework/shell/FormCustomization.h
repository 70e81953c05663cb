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
// The property names and values it understands are the table in
// framework/shell/README.md ("Per-form customisation: property names").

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
