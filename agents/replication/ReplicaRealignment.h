#pragma once
// The one realignment call of a run (the unattended program's, the
// synchronisation view's), behind a function object so that a run can be
// tried with a stand-in (tests) and the entry of the replication layer is
// called in the programs.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QProgressBar;
class TXDatabase;

// The arguments of the realignment entry, in its order.
struct TXRichiestaRiallineamento {
  TXDatabase* Ditta = nullptr;
  QString CartellaCustom;
  QString CodiceDitta;
  QString Dispositivo;  // empty: every usable device
  QDateTime DataElaborazione;
  bool InvioTotale = false;
  bool InvioProtocolli = false;
  bool SoloRicezione = false;
  bool EseguiSP = true;
  QStringList* Info = nullptr;  // message lines, appended to
  int NErrori = 0;
  int NWarning = 0;
  QProgressBar* ProgressBar = nullptr;
  QLabel* Etichetta = nullptr;
  bool Automatico = true;
};

// True when the run counted no error; may raise.
using TXRiallineamento = std::function<bool(TXRichiestaRiallineamento&)>;

// The realignment entry of the replication layer.
TXRiallineamento RiallineamentoConcentratore();
