#pragma once
// The extended-data page of a form: the user-defined fields of its table
// (the customer's dictionary extension) laid out on a page "Dati estesi",
// one labelled control per field, with a description beside every field
// that has a search. InstallaDatiEstensione hands the builder to TXForm, so
// that TXForm::InitDatiEstensione runs it.

#include "framework/data/XDatabaseTypes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>

class QLineEdit;
class QWidget;
class TXDataSource;
class TXField;
class TXForm;
class TXTable;

struct TXDescrizioni {
  QPointer<QLineEdit> Etichetta;  // the read-only edit showing the description
  QString Campo;                  // field name
  QString SQL;                    // look-up statement without its value
};

class TXAreaUtente : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxDescrizioni = 501;

  TXAreaUtente(TXForm* form, TXTable* tabella);

  TXForm* Form = nullptr;
  QWidget* Parente = nullptr;  // the scroll area's widget holding the controls
  TXTable* Tabella = nullptr;
  QWidget* PrimoControllo = nullptr;
  std::array<TXDescrizioni, kMaxDescrizioni> Descrizioni;
  int MaxDescrizioni = 0;
  int MaxWidth = 0;
  int MaxLeft = 0;

  // Builds the controls on Parente, bound to `dataSource`.
  void CreaControlli(TXDataSource* dataSource);
  // The description of one field; false when its look-up failed.
  bool AggiornaDescrizione(const QString& campo);
  // Every description; stops at the first failed look-up.
  void AggiornaDescrizioni();

  // The look-up statement of a ".ric" Select value: "SELECT " + the value,
  // and when it holds a comma, " WHERE " + the text before the first comma.
  static QString IstruzioneDescrizione(const QString& select);
  // The look-up of one value: `istruzione` + " = :XAUValore", refused
  // (XControllaTestoSQLEsterno) when the search file's text is more than
  // one statement as `kind` reads it.
  static QString IstruzioneValore(const QString& istruzione, TTipoDataBase kind);
};

// Installs the builder of the extended-data page into TXForm.
void InstallaDatiEstensione();
