#include "erp/procedures/DMI_SCom.h"

#include "framework/data/XClientTable.h"
#include "framework/data/XSQLDataSet.h"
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
  SetDatabase(nullptr);
}

TDMISCom::~TDMISCom() {
  if (DMISCom == this) DMISCom = nullptr;
}

TDMISCom* CreaDMISCom(QObject* owner) {
  DMISCom = XCreaDataModule<TDMISCom>(QString::fromLatin1(kDMISComClassName), owner);
  return DMISCom;
}
