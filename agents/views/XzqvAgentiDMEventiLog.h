#pragma once
// The selection of the synchronisation events log, without widgets: the
// parameters (memory descriptor "bbas0164d": event, day range, outcome) and
// the rows of EventiLog that match, each event's day compared by its date
// alone. An outcome of -99 takes every outcome; a day bound left empty
// takes no bound.

#include <QColor>
#include <QObject>
#include <QString>

class TDataSet;
class TXDatabase;
class TXMemTable;
class TXQuery;

class TDMXzqvAgentiEventiLog : public QObject {
  Q_OBJECT
 public:
  explicit TDMXzqvAgentiEventiLog(QObject* owner = nullptr, TXDatabase* database = nullptr);
  ~TDMXzqvAgentiEventiLog() override;

  TXDatabase& Database() const;
  TXMemTable* tPars() const { return tPars_; }
  TXQuery* qSel() const { return qSel_; }

  // Opens the parameters (the event "MOBIL" unless InitForm set another).
  void ApriParametri();
  void InitForm(const QString& IdEvento);
  // Runs the selection with the parameters; true when it found rows.
  bool Seleziona();
  // The statement of the selection for the parameters given.
  QString TestoSelezione(bool conDa, bool conA, bool conStato) const;

  // The display text of an outcome (the parameters' value list).
  QString DsStato(int stato) const;
  // The row colour of an outcome: green, yellow, red; invalid for others.
  static QColor ColoreStato(int stato);
  QString DsEvento(const QString& evento);

 private:
  TXDatabase* database_ = nullptr;
  TXMemTable* tPars_ = nullptr;
  TXQuery* qSel_ = nullptr;
  QString evento_ = QStringLiteral("MOBIL");
};
