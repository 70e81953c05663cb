#pragma once
// Records of the account rules of the base rules module: the parts of an
// IBAN; and the chooser that asks which kind a code shared by
// several kinds of the chart of accounts is meant as.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class TXDatabase;

// TCalcolaSaldiCF and TXTipoCliFor are shared records (BusinessRecords.h).

// The parts of an IBAN.
struct TIbanElementi {
  QString IdStatoIBAN;
  QString CkDgtIBAN;
  QString CIN;
  QString ABI;
  QString CAB;
  QString NumeroCC;

  void Inizializza() { *this = TIbanElementi{}; }
};

// Asks which of `tipi` (the kinds under which `IdConto` exists in PianoConti)
// is meant, on behalf of `controllo`; answers the chosen kind, empty when the
// choice is cancelled. Without a chooser a dialog over `controllo` asks the
// user; without a control nobody is asked and the answer is empty, so a run
// without a user never waits.
using TXSceltaTipoConto = std::function<QString(QWidget* controllo, const QString& IdConto, const QStringList& tipi)>;
void SetSceltaTipoConto(TXSceltaTipoConto chooser);
const TXSceltaTipoConto& SceltaTipoConto();

// Registers the SQLite procedure spCalcolaSaldiCliFor (PostgreSQL and SQL
// Server have it in their system scripts). Idempotent.
void RegistraProceduraSaldiSqlite();
