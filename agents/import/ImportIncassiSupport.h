#pragma once
// What the collections import and its accounting entry share: the module's
// tables of the collections (made on first use), the business rule modules
// (the program's, else the import's own on its connection) and the pending
// closing-list entries and progress lines, which only a commit releases.

#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class TDMIBCge;
class TDMIBPCF;
class TDMIBbas;
class TXClientTable;
class TXQuery;
class TXlkTable;

class TFXzqvAgentiDMElaborazioni::ComponentiIncassi : public QObject {
 public:
  explicit ComponentiIncassi(TFXzqvAgentiDMElaborazioni& module);
  ~ComponentiIncassi() override;

  TXClientTable* TRSBolleTC = nullptr;
  TXClientTable* TRSBolleTotC = nullptr;
  TXClientTable* TRSFattureTC = nullptr;
  TXClientTable* TRSFattureTotC = nullptr;
  TXClientTable* TRSScadenze = nullptr;
  TXClientTable* TRSMovContabiliT = nullptr;
  TXClientTable* TRSMovContabili = nullptr;
  TXClientTable* TRSContiSaldi = nullptr;
  TXClientTable* TRSProtContabili = nullptr;
  TXQuery* qRigheDoc = nullptr;
  TXQuery* TRSQAppo = nullptr;

  // The nine tables of the import, in the order they are reopened.
  QList<TXClientTable*> Tabelle() const;
  // Reopens them empty on the module's connection.
  void Riapri();
  // Cancels their pending edits (failures ignored).
  void AnnullaModifiche();
  // Closes them.
  void Chiudi();

  // The rule modules: the program's when they exist, else the import's own.
  TDMIBCge& Cge();
  TDMIBPCF& Pcf();
  TDMIBbas& Bbas();
  // The sides of the instalment movements (CfgMovScadenze).
  TXlkTable* CfgScadenze();

  // Entries and lines of the collections registered in this run, released
  // after the commit; while no import runs they go out at once.
  bool InImportazione = false;
  QList<TRStampaIncasso> Stampe;
  QStringList Progressi;

 private:
  TFXzqvAgentiDMElaborazioni& module_;
  std::unique_ptr<TDMIBCge> cge_;
  std::unique_ptr<TDMIBPCF> pcf_;
  std::unique_ptr<TDMIBbas> bbas_;
  TXlkTable* cfgScad_ = nullptr;
};

namespace incassi {

// A fixed account for the causal: the per-causal override, else the fixed
// accounts of the company; read from the tables when the company data were
// never loaded (a run without the base module).
QString ContoFisso(TXDatabase& db, const QString& nome, const QString& causale);
// The value decimals of a currency, else those of the local-currency amounts.
int DecimaliDivisa(TXDatabase& db, const QString& idDivisa);
// An amount of the currency in the accounting currency (ConvertiInDivisaConto);
// without the company's currency settings the accounting currency is BBAS 03
// "IdDivisaEuro".
long double InDivisaConto(TXDatabase& db, const QString& idDivisa, int decimali, long double importo,
                          long double cambio, const QDate& data);
// The day of a date, or an invalid date for an empty one (null or the zero date).
QDate GiornoDi(const QDateTime& d);
// "dd/mm/yyyy".
QString DataTesto(const QDateTime& d);

}  // namespace incassi
