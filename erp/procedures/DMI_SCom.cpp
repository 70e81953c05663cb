#include "erp/procedures/DMI_SCom.h"

#include "erp/procedures/CalcolaValoriProgetti.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"

TDMISCom* DMISCom = nullptr;

TDMISCom::TDMISCom(QObject* owner) : TXProcedureModule(owner, QStringLiteral("DMISCom")) {
  LkTipiOperatore = Lookup("LkTipiOperatore", "TipiOperatore");
  LkOperatori = Lookup("LkOperatori", "Operatori");
  LkGruppiProgetti = Lookup("LkGruppiProgetti", "GruppiProgetti");
  LkStatiProgetto = Lookup("LkStatiProgetto", "StatiProgetto");
  LkTerminali = Lookup("LkTerminali", "Terminali");
  LkProgetti = Lookup("LkProgetti", "Progetti", false);
  LkMovManodoperaT = Lookup("LkMovManodoperaT", "MovManodoperaT", false);
  lkProtProgetti = Lookup("lkProtProgetti", "ProtProgetti", false);
  LkEsistenzeProgetti = Lookup("LkEsistenzeProgetti", "EsistenzeProgetti");
  LkArticoliProgetti = Lookup("LkArticoliProgetti", "ArticoliProgetti");
  TRSProgetti = Client("TRSProgetti", "Progetti", "KProgetto = -1");
  TRSGruppiProgetti = Client("TRSGruppiProgetti", "GruppiProgetti", "IdGruppoProgetto = ''");
  TRSProtProgetti = Client("TRSProtProgetti", "ProtProgetti", "Anno = -1");
  TRSValoriProgetti = Client("TRSValoriProgetti", "ValoriProgetti", "KProgetto = -1");
  TRSValoriProgettiD = Client("TRSValoriProgettiD", "ValoriProgettiD", "KProgettoD = -1");
  TRSPRDValoriSKProgettoT = Client("TRSPRDValoriSKProgettoT", "PRDValoriSKProgettoT", "KValoreSKT = -1");
  TRSPRDValoriSKProgettoD = Client("TRSPRDValoriSKProgettoD", "PRDValoriSKProgettoD", "KValoreSKD = -1");
  XSQLTestEsisteProgetto = Statement("XSQLTestEsisteProgetto", {QStringLiteral("SELECT P.IdCliente, C.IdStato FROM Progetti P LEFT JOIN Clienti C ON ( C.IdConto = P.IdCliente ) WHERE IdProgetto = :IdProgetto")});
  XSQLCheckSKTecnica = Statement("XSQLCheckSKTecnica", {QStringLiteral("SELECT COUNT( IdProdotto ) FROM PRDArticoliSchedeT WHERE IdProdotto = :IdProdotto AND IdVariante = :IdVariante AND FlAltPref = 1 AND :DataElab BETWEEN DataInizio AND DataFine")});
  XSQLLeggiStrutturaCodice = Statement("XSQLLeggiStrutturaCodice", {QStringLiteral("SELECT Criterio, Lunghezza, Valore FROM CausaliOrdCliDP WHERE IdCausale = :IdCausale ORDER BY NumOrdine")});
  qTrovaPrezzoValDett = Statement("qTrovaPrezzoValDett", {QStringLiteral("SELECT Prezzo, Valore, Quantita, KProgettoD FROM ValoriProgettiD WHERE FlTipoDocumento = :FlTipoDocumento AND KRigoDoc = :KRigoDoc")});
  qValidaCausMagaz = Statement("qValidaCausMagaz", {QStringLiteral("SELECT C.FlTipoValMatCC FROM MovMagazzino M INNER JOIN CausaliMagaz C ON C.IdCausale = M.IdCausale WHERE M.KMovmag = :KMovmag AND C.FlGesProgetti = 1")});

  tDatiValSK = new TXTable(this);
  tDatiValSK->SetName(QStringLiteral("tDatiValSK"));
  tDatiValSK->SetTableName(QStringLiteral("t_ValDBProgettiPRD"));
  qDeleteValoriD = Statement("qDeleteValoriD", {QStringLiteral("DELETE FROM ValoriProgettiD WHERE KProgetto = :KProgetto {AND XWHERE} {ORDERBY XORDERBY}")});
  QMax = Statement("QMax", {QStringLiteral("SELECT MAX( NumOrdine ) AS NumOrdine FROM ValoriProgettiD WHERE KProgetto = :KProgetto AND FlCostoRicavo = :FlTipo AND FlVoce = :FlVoce")});
  XSQLLeggiValoriProgettiDDesc = Statement("XSQLLeggiValoriProgettiDDesc", {QStringLiteral("SELECT CASE WHEN COALESCE( M.Descrizione, '' ) <> '' THEN M.Descrizione ELSE COALESCE( A.DsProdotto, '' ) END AS DsProdotto FROM Articoli A LEFT JOIN vValoriProgettiD_DatiAgg M ON M.FlTipoDocumento = :FlTipoDocumento AND M.KRigoDoc = :KRigoDoc WHERE A.IdProdotto = :IdProdotto")});
  qMovProgetti = Statement("qMovProgetti", {QStringLiteral("SELECT P.* , A.IdUm1 FROM MovProgetti P LEFT JOIN Articoli A ON P.IdProdotto = A.IdProdotto LEFT JOIN MovContabili M ON (M.KMovCon = P.KMovCon) {WHERE XWHERE} {ORDER BY XORDERBY}")});
  SetDatabase(nullptr);
}

TXDatabase& TDMISCom::DatabaseLocale() const {
  if (databaseLocale_) return *databaseLocale_;
  if (TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("LocalDatabase"))) return *db;
  throw XException(QStringLiteral("Database temporaneo non disponibile!"));
}

bool TDMISCom::CalcolaValoriProgetto(const TParamValorizzaProgetti& AParamValorizzaProgetti) {
  // The steps share this module's datasets and the local work table: a
  // valuation started from inside another would overwrite its state.
  if (valorizzazioneInCorso_) throw XException(QStringLiteral("Valorizzazione progetto già in corso"));
  valorizzazioneInCorso_ = true;
  struct Fine {
    bool& flag;
    ~Fine() { flag = false; }
  } fine{valorizzazioneInCorso_};
  std::unique_ptr<TXCalcolaValoriProgetti> calcolo = CreaCalcolaValoriProgetti();
  const TParamValorizzaProgetti& p = AParamValorizzaProgetti;
  calcolo->FFlPreventivi = p.FlPreventivi;
  calcolo->FFlConsuntivi = p.FlConsuntivi;
  calcolo->FFlPrevisti = p.FlPrevisti;
  calcolo->FFlFatturato = p.FlFatturato;
  calcolo->FFlTutti = p.FlTutti;
  calcolo->FIdProgetto = p.IdProgetto;
  calcolo->FDataMaxElab = p.DataMaxElab;
  calcolo->FFlDataCompetenza = p.FlDataCompetenza;
  calcolo->FtTempValori = p.tTempValori;
  calcolo->FtTempValoriD = p.tTempValoriD;
  calcolo->Modulo = this;
  return calcolo->Calcola();
}

TDMISCom::~TDMISCom() {
  if (DMISCom == this) DMISCom = nullptr;
}

TDMISCom* CreaDMISCom(QObject* owner) {
  DMISCom = XCreaDataModule<TDMISCom>(QString::fromLatin1(kDMISComClassName), owner);
  return DMISCom;
}
