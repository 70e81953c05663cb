#pragma once
// The progress of a run on the main window's status-bar display. With a main
// window the display shows (and the wait cursor while it is open); without
// one (batch work, tests) nothing shows. The steps are kept either way, so a
// run without a user still tells what it showed. The display closes when
// the object goes, so a run that raises closes it too.

#include <QList>
#include <QString>

class TFMDIMainBase;

struct TPassoAvanzamento {
  enum Tipo { Inizio, Avanzamento, Fine };
  Tipo tipo = Inizio;
  int valore = 0;  // the maximum at the start, the position after an advance
  QString testo;   // the text of the start
  bool operator==(const TPassoAvanzamento&) const = default;
};

class TXAvanzamento {
 public:
  // On the process's main window, when there is one.
  TXAvanzamento();
  explicit TXAvanzamento(TFMDIMainBase* finestra);
  ~TXAvanzamento();
  TXAvanzamento(const TXAvanzamento&) = delete;
  TXAvanzamento& operator=(const TXAvanzamento&) = delete;

  // Starts the display at 0 of Massimo with Testo (closing one still open).
  void Inizia(int Massimo, const QString& Testo);
  // One step further (nothing when not started).
  void Avanza();
  // Closes the display (nothing when not open).
  void Chiudi();
  bool Aperto() const { return aperto_; }
  const QList<TPassoAvanzamento>& Passi() const { return passi_; }

 private:
  TFMDIMainBase* finestra_ = nullptr;
  bool aperto_ = false;
  bool cursore_ = false;
  int posizione_ = 0;
  QList<TPassoAvanzamento> passi_;
};
