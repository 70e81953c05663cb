#pragma once
// The list prints of the agents module's small archives: the parameter
// record, the dialog that asks a code range, the kind of print and the sort
// order ("Richiesta parametri"), and the list-print action of a view.
//
// The rules (the sort clause, the range condition, the description select of
// a code and its look-up, fitting a description to a width, the numeric
// check) are plain functions; the dialog only presents them.

#include "framework/controls/kCtrls.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;
class TDataSet;
class TXDatabase;
class TfZT4ReportB;

struct TRPTParams {
  QString Titolo = QStringLiteral("Richiesta parametri");
  QString Da;
  QString A;
  int OrderBy = -1;  // -1 no sort panel, 0 by code, 1 by description then code
  QString OrderByDSC = QStringLiteral("Codice;Descrizione");
  QString OrderByString;
  QString OrderByPrefisso;
  int TipoStampa = -1;  // -1 no panel, else the index of the kind
  QString TipoStampaDSC = QStringLiteral("Sintetica;Analitica");
  TDataSet* DSRicerca = nullptr;  // the archive's lookup table
  QString NCRicerca;              // the code field
};

void InizializzaParametriStampa(TRPTParams& p);

// ---- rules

// The ORDER BY clause: empty for `orderBy` below 0; the key fields (else the
// first field beginning with "ID"), with the first field beginning with "DS"
// in front for `orderBy` above 0; each field behind `prefisso` + "." when
// given. Empty when no field was found.
QString CostruisciOrderBy(int orderBy, const QStringList& campiChiave, const QStringList& campi,
                          const QString& prefisso);

// The range condition for a code field (with its alias when given): ">= Da"
// and "<= A" as the connection's Unicode literals, each only when not empty,
// joined by " AND "; empty with both codes empty.
QString CondizioneLimiti(const TXDatabase& db, const QString& campo, const QString& da, const QString& a);

// The text as it fits in `larghezza` by `misura`: whole when it fits, else cut
// at the end and followed by "..."; empty when even "..." does not fit.
QString AdattaTesto(const QString& testo, int larghezza, const std::function<int(const QString&)>& misura);

// The description look-up of a code field: "SELECT " + the search's "Select"
// + " WHERE " + the code column + " = :Codice", the code bound.
struct TDescrizioneCodice {
  QString sql;            // empty: no description select
  bool numerica = false;  // the code field is numeric
  QString colonna;        // the code column of the search
  QString descrittore;    // the search descriptor's name (empty: no search)
  int lunghezza = 0;      // the code field's size
};
// From the connection's dictionary: the table's code field must have a search
// whose ".ric" file has a "Select" value; the field's associations may name
// the code column ("<field>=<column>").
TDescrizioneCodice PreparaDescrizioneCodice(TXDatabase& db, const QString& tabella, const QString& campo);
// The description (second column) of a code; nothing when not found, when
// the code is not a number for a numeric field, or when the statement fails.
std::optional<QString> DescrizioneCodice(TXDatabase& db, const TDescrizioneCodice& d, const QString& codice);

// For a numeric code field: the message for a "from" or "to" code that is not
// a number ("Il campo 'Da Codice' ..."); `campo` 1 for "from", 2 for "to";
// empty and 0 when both are fine.
QString ControllaCodiciNumerici(const QString& da, const QString& a, int& campo);

// The key fields and the field names of a table of the connection (the
// primary key first); empty lists when the table cannot be read.
void LeggiDefinizioniTabella(TXDatabase& db, const QString& tabella, QStringList& campiChiave, QStringList& campi);

// ---- the dialog

class TFdlgRptParam : public QDialog {
  Q_OBJECT
 public:
  explicit TFdlgRptParam(QWidget* owner = nullptr);

  // Prepares the dialog from the record (steps 2 to 6 of the request).
  void Prepara(const TRPTParams& p);
  // The edit's description (1 "from", 2 "to").
  void GetDescrizione(int tag);
  // After a search on the edit: the chosen row's description.
  void OnEndRicerca(int tag);
  void btOkClick();

  // Code edits with the archive's search (F9) when its code field has one.
  TKEdit* edDaCodice;
  TKEdit* edACodice;
  QLabel* dsDaCodice;
  QLabel* dsACodice;
  QWidget* Limiti;
  QWidget* CTipoStampa;
  QComboBox* cbTipoStampa;
  QWidget* COrdinamento;
  QComboBox* cbOrdinamento;
  QPushButton* btOk;
  QPushButton* btAnnulla;

  bool Numerica() const { return descrizione_.numerica; }
  const QString& SQLRic() const { return descrizione_.sql; }
  const QStringList& CampiChiave() const { return campiChiave_; }
  const QStringList& Campi() const { return campi_; }

 private:
  void MostraDescrizione(QLabel* label, const QString& testo);

  TXDatabase* database_ = nullptr;
  TDescrizioneCodice descrizione_;
  QStringList campiChiave_, campi_;
  QString codice_[2];
};

// How the dialog is run (tests replace it): the modal run by default.
struct TRptParamHooks {
  std::function<int(TFdlgRptParam& dialog)> Run;
};
TRptParamHooks& RptParamHooks();

// Shows the dialog; on OK updates Da, A, OrderBy, TipoStampa and
// OrderByString and answers true.
bool RichiestaParametriStampa(QWidget* owner, TRPTParams& p);

// ---- the list-print action

// The report forms of the list prints: the kind of print and the main query's
// condition and order.
class TXzqvAgentiStampaElenco;
struct TStampaElenco {
  QString Titolo;  // the view's caption
  TDataSet* Lookup = nullptr;
  QString CampoCodice;
  QString Prefisso;
  bool TipiStampa = false;
  // Creates the report form (through the report-class registry) owned by `owner`.
  std::function<TXzqvAgentiStampaElenco*(QObject* owner)> CreaReport;
};
// Asks the parameters and prints; nothing when the dialog is cancelled.
void EseguiStampaElenco(QWidget* vista, const TStampaElenco& stampa, bool Anteprima);
