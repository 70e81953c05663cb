#pragma once
// TDMISPrp: the production scheduling: realignment of the scheduled activities, Gantt configuration.
// One instance for the program's life (CreaDMISPrp, a subclass registered
// under "TDMISPrp" is made instead), reached through the global DMISPrp.
//
// The activities (PRDODLFasiSK) of the work orders follow them while they
// are neither scheduled, changed by hand nor bound; the operations run in
// the caller's transaction and open none of their own.

#include <QString>
#include <QStringList>

#include "erp/procedures/ProcedureModule.h"

class TDataSet;
class TGantt;
class TXDatabase;

// The Gantt display settings of a production unit (PRPGanttCfg). Colours
// are Windows colour values (0x00BBGGRR; 0xFF0000nn the system colour nn).
class TXPRPConfiguraGantt {
 public:
  // The defaults, then the unit's row when there is one (CFGValida). The
  // company connection when `db` is null.
  explicit TXPRPConfiguraGantt(const QString& IdUnitaProd, TXDatabase* db = nullptr);
  virtual ~TXPRPConfiguraGantt() = default;

  bool CFGValida = false;
  int ClBordoColonna = 0;
  int ClPerChiusura = 0;
  int ClPerPausa = 0;
  int ClSfondoGruppo = 0;
  int ClSfondoSx = 0;
  int ClSfondoDx = 0;
  int ClSfondoExtraDx = 0;
  int ClTitoloSx = 0;
  int ClTitoloDx = 0;
  int ClSfondoElem = 0;
  int ClBordoEstElem = 0;
  int ClBordoSelElem = 0;
  int ClBordoUnSelElem = 0;
  int DimBordoElem = 0;
  int DimColonna = 0;
  QString FormatoDate;
  int AltezzaRiga = 0;
  int AltezzaTitolo = 0;
  bool FlMostraGGChiusura = false;
  int DimTestoSx = 0;
  int ClTestoSx = 0;
  int DimTestoElem = 0;
  int ClTestoElem = 0;
  int DimTestoTitoloSx = 0;
  int ClTestoTitoloSx = 0;
  int DimTestoTitoloDx = 0;
  int ClTestoTitoloDx = 0;
  int DimODP = 150;
  int DimRisorsa = 120;
  int DimDesRisorsa = 350;
  int ClSfondoSimula = 13882323;
  int ClSfondoProv = 65535;
  int ClSfondoPian = 65280;
  int ClSfondoLanc = 128;
  int ClSfondoInCor = 255;
  int ClSfondoEvaso = 32768;
  int ClSfondoEsterna = 16711680;
  int ClSfondoNonSchedulabile = 14822282;
  int ClBarraCompl = 0;
  bool FlMostraBarraCompl = true;
  int ClBordoEvidElem = 0;
  bool FlMostraStatoODL = true;
  QString CaptionGanttR = QStringLiteral("[KODL]");
  QString HintGanttR = QStringLiteral("ODL N. [KODL] - ODP N.  [KODP] - Fase  [IdFase]");
  QString CaptionGanttO = QStringLiteral("[KODL]");
  QString HintGanttO = QStringLiteral("Risorsa [IdRisorsa]- Fase  [IdFase] [DsFase]");
};

// A colour column of PRPGanttCfg: 0 to 24 the named colour of that index,
// 25 and up the colour itself; a negative value is no colour: false, and
// the setting keeps its default.
bool ColoreConfigGantt(int valore, int& colore);

class TDMISPrp : public TXProcedureModule {
  Q_OBJECT
 public:
  explicit TDMISPrp(QObject* owner = nullptr);
  ~TDMISPrp() override;

  // --- virtual operations, in slot order
  // The activities of the work orders listed (null: none) realigned with
  // them, in blocks of at most 500 keys; false after a warning on failure
  // (the blocks already run stay: the caller's transaction decides).
  virtual bool RiallineaAttivita(const QStringList* ListaKODL);
  // Whether an activity of the production order (KODP not 0) or of the
  // work order (KODL not 0) is scheduled; false for both 0.
  virtual bool CheckAttivitaSchedulata(int KODP, int KODL);
  // Whether an unscheduled activity of either was changed by hand.
  virtual bool CheckAttivitaModificata(int KODP, int KODL);
  // The unit's settings on the chart (nothing without a configuration row).
  virtual void AssegnaConfigGantt(TXPRPConfiguraGantt* ConfigGantt, TGantt* gGantt);
  // The activities without events of the work orders from the current one
  // on (the caller's dataset, else KDOL's from NumSeq on) unscheduled and
  // unbound, the work orders' and production orders' scheduled dates
  // recomputed, the commitments realigned. Raises on failure.
  virtual void AnnullaSchedulazione(TDataSet* dsDatiODL, int KDOL, int NumSeq);

  // --- components (created closed on the company connection)
  TXSQLDataSet* XSQLRiallinea = nullptr;
  TXSQLDataSet* XSQLAggiorna = nullptr;
  TXClientTable* TRSPRDODLFasiSK = nullptr;
  TXSQLDataSet* XSQLTestSchedulato = nullptr;
  TXSQLDataSet* XSQLTestModificato = nullptr;
  TXSQLDataSet* XSQLLeggiODLSK = nullptr;

 protected:
  // Every statement of the module passes here as the connection runs it
  // (written for the connection through its dialect).
  virtual QString Prepara(const QString& testo);
  // The company database's realignment of a production order's commitments
  // with its schedule (spPRDAggiornaImpegniSK).
  virtual void AggiornaImpegniSK(int KODP);

 private:
  void RiallineaBloccoAttivita(const QString& L);
  bool LeggiTest(TXSQLDataSet* ds, const char* colonna, bool soloNonSchedulate, int KODP, int KODL);
};

extern TDMISPrp* DMISPrp;

inline constexpr const char* kDMISPrpClassName = "TDMISPrp";

TDMISPrp* CreaDMISPrp(QObject* owner);
