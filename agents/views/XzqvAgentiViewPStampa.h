#pragma once
// The parameter forms of the agents module's list prints: the parameters in
// a dictionary memory table shown by DSMain, "&Esegui" builds the WHERE text
// from the filled fields (each condition once, joined by " AND ") and prints
// the form's report; the dispatch's print choices set the preview flag
// (InitForm). Each form says its fields, conditions and report.

#include "agents/views/XzqvAgentiViste.h"
#include "framework/data/XMemTable.h"
#include "framework/views/DBChildren.h"

#include <QString>
#include <QStringList>

class QFormLayout;
class QLabel;
class TfZT4ReportB;
class TKDBCheckBox;
class TKDBEdit;
class TXDatabase;

// Collects the conditions of a print: only filled values count.
class TCondizioniStampa {
 public:
  explicit TCondizioniStampa(TXDatabase& db) : db_(db) {}
  // A text value as the connection's Unicode literal.
  void Testo(const QString& condizione, const QString& valore);
  // A text value in single quotes without the Unicode prefix.
  void TestoSemplice(const QString& condizione, const QString& valore);
  // A number when not 0.
  void Numero(const QString& condizione, int valore);
  // A date through the connection, when valid.
  void Data(const QString& condizione, const QDate& valore);
  QString Where() const { return parti_.join(QStringLiteral(" AND ")); }

 private:
  TXDatabase& db_;
  QStringList parti_;
};

class TXzqvAgentiVistaParametriStampa : public TFDBChildPars, public TXzqvAgentiAnteprima {
  Q_OBJECT
 public:
  TXzqvAgentiVistaParametriStampa(const QString& caption, const QString& tabellaParametri, TXDatabase* ditta = nullptr);
  ~TXzqvAgentiVistaParametriStampa() override;

  TXMemTable tPars;
  bool Anteprima = false;

  // The print (the pattern's "&Esegui").
  virtual void StampaReport();
  void InitForm(bool anteprima) override { Anteprima = anteprima; }
  void btEseguiClick() override;
  void FormCreate() override;

  TXDatabase& Ditta() const { return ditta_; }

 protected:
  // The form's conditions on the filled parameters.
  virtual QString Condizioni() = 0;
  // The report form, created through the report registry.
  virtual TfZT4ReportB* CreaReport() = 0;
  // Passes the options to the report (its InitPars), when it has them.
  virtual void OpzioniReport(TfZT4ReportB*) {}

  TKDBEdit* Edit(const QString& caption, const QString& campo, int larghezza = 80);
  TKDBCheckBox* Spunta(const QString& caption, const QString& campo);
  QLabel* Descrizione(const QString& nome);
  // The parameters' values.
  QString Testo(const QString& campo) const;
  int Intero(const QString& campo) const;
  QDate Data(const QString& campo) const;
  // Gives a label the text of a look-up (empty on failure).
  void Descrivi(QLabel* label, const QString& sql, const QVariantMap& params);

  QFormLayout* form_ = nullptr;
  QWidget* ultimo_ = nullptr;

 private:
  TXDatabase& ditta_;
};
