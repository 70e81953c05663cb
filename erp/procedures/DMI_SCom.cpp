/*
 * Sets up the data access for project work and runs project valuations on it. The constructor
 * creates the lookup tables, client tables and parameterised statements once, and operations then
 * share them instead of making their own. CalcolaValoriProgetto copies its parameters into a fresh
 * calculator and hands it this module, whose datasets carry the state of the run, so one valuation
 * must end before another begins. Work data goes to a local database that DatabaseLocale finds at
 * the moment of use. CreaDMISCom makes the module and publishes it in a global pointer, which the
 * destructor clears.
 */
#include "erp/procedures/DMI_SCom.h"

#include "erp/procedures/CalcolaValoriProgetti.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"

// Null until CreaDMISCom has returned, and null again once the module it points to is destroyed.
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
  // The key condition keeps a client table from loading the whole table when it is opened: here
  // only rows with KProgetto = -1 would come in.
  TRSProgetti = Client("TRSProgetti", "Progetti", "KProgetto = -1");
  TRSGruppiProgetti = Client("TRSGruppiProgetti", "GruppiProgetti", "IdGruppoProgetto = ''");
  TRSProtProgetti = Client("TRSProtProgetti", "ProtProgetti", "Anno = -1");
  TRSValoriProgetti = Client("TRSValoriProgetti", "ValoriProgetti", "KProgetto = -1");
  TRSValoriProgettiD = Client("TRSValoriProgettiD", "ValoriProgettiD", "KProgettoD = -1");
  TRSPRDValoriSKProgettoT = Client("TRSPRDValoriSKProgettoT", "PRDValoriSKProgettoT", "KValoreSKT = -1");
  TRSPRDValoriSKProgettoD = Client("TRSPRDValoriSKProgettoD", "PRDValoriSKProgettoD", "KValoreSKD = -1");
  // The LEFT JOIN keeps a project whose customer is not in Clienti: the row comes back with a null
  // IdStato. No row at all therefore means that the project itself does not exist.
  XSQLTestEsisteProgetto = Statement(
      "XSQLTestEsisteProgetto",
      {QStringLiteral(
          "SELECT P.IdCliente, C.IdStato FROM Progetti P LEFT JOIN Clienti C ON ( C.IdConto = P.IdCliente ) WHERE IdProgetto = :IdProgetto")});
  // COUNT gives one row in every case, so the answer is in the number and not in whether a row
  // came back. BETWEEN includes both ends: a sheet is still counted on its DataFine day.
  XSQLCheckSKTecnica = Statement(
      "XSQLCheckSKTecnica",
      {QStringLiteral(
          "SELECT COUNT( IdProdotto ) FROM PRDArticoliSchedeT WHERE IdProdotto = :IdProdotto AND IdVariante = :IdVariante AND FlAltPref = 1 AND :DataElab BETWEEN DataInizio AND DataFine")});
  // The order matters: a code composed from these rows changes if they are read in another
  // sequence.
  XSQLLeggiStrutturaCodice = Statement(
      "XSQLLeggiStrutturaCodice",
      {QStringLiteral(
          "SELECT Criterio, Lunghezza, Valore FROM CausaliOrdCliDP WHERE IdCausale = :IdCausale ORDER BY NumOrdine")});
  qTrovaPrezzoValDett = Statement(
      "qTrovaPrezzoValDett",
      {QStringLiteral(
          "SELECT Prezzo, Valore, Quantita, KProgettoD FROM ValoriProgettiD WHERE FlTipoDocumento = :FlTipoDocumento AND KRigoDoc = :KRigoDoc")});
  // No row comes back both when the movement is missing and when its cause does not have
  // FlGesProgetti = 1; the result alone does not tell the two apart.
  qValidaCausMagaz = Statement(
      "qValidaCausMagaz",
      {QStringLiteral(
          "SELECT C.FlTipoValMatCC FROM MovMagazzino M INNER JOIN CausaliMagaz C ON C.IdCausale = M.IdCausale WHERE M.KMovmag = :KMovmag AND C.FlGesProgetti = 1")});

  tDatiValSK = new TXTable(this);
  tDatiValSK->SetName(QStringLiteral("tDatiValSK"));
  tDatiValSK->SetTableName(QStringLiteral("t_ValDBProgettiPRD"));
  // The KProgetto condition stands outside the braces, so the delete stays tied to one project
  // even when no further condition is supplied.
  qDeleteValoriD = Statement(
      "qDeleteValoriD",
      {QStringLiteral("DELETE FROM ValoriProgettiD WHERE KProgetto = :KProgetto {AND XWHERE} {ORDERBY XORDERBY}")});
  // MAX over no rows still returns one row, holding NULL. The first entry for a given project,
  // FlTipo and FlVoce must therefore read NULL as "nothing numbered yet".
  QMax = Statement(
      "QMax",
      {QStringLiteral(
          "SELECT MAX( NumOrdine ) AS NumOrdine FROM ValoriProgettiD WHERE KProgetto = :KProgetto AND FlCostoRicavo = :FlTipo AND FlVoce = :FlVoce")});
  // The document row's own description wins when it is filled, otherwise the product's is used:
  // 'Cable 5 m' over 'Cable', but 'Cable' when the first is null or empty. The document conditions
  // sit in the ON clause so that a product without such a row is still returned; a product missing
  // from Articoli gives no row.
  XSQLLeggiValoriProgettiDDesc = Statement(
      "XSQLLeggiValoriProgettiDDesc",
      {QStringLiteral(
          "SELECT CASE WHEN COALESCE( M.Descrizione, '' ) <> '' THEN M.Descrizione ELSE COALESCE( A.DsProdotto, '' ) END AS DsProdotto FROM Articoli A LEFT JOIN vValoriProgettiD_DatiAgg M ON M.FlTipoDocumento = :FlTipoDocumento AND M.KRigoDoc = :KRigoDoc WHERE A.IdProdotto = :IdProdotto")});
  // MovContabili supplies no column but is joined so that XWHERE and XORDERBY can refer to it. The
  // LEFT JOINs keep movements without a product or an accounting entry; a plain condition on a
  // column of M drops the latter again.
  qMovProgetti = Statement(
      "qMovProgetti",
      {QStringLiteral(
          "SELECT P.* , A.IdUm1 FROM MovProgetti P LEFT JOIN Articoli A ON P.IdProdotto = A.IdProdotto LEFT JOIN MovContabili M ON (M.KMovCon = P.KMovCon) {WHERE XWHERE} {ORDER BY XORDERBY}")});

  // Estimate: the rows to value by @TipoOrigine (0 quotations, 1 orders,
  // 2 the project's own product), one per quantity detail.
  qPrevCosti = Statement(
      "qPrevCosti",
      {QStringLiteral(
           "SELECT R.DataDocumento, R.IdProdotto, R.QuantitaOrd, A.FlTipoCarico, D.IdVariante, D.Quantita, T.Numero, R.IdUm, R.Prezzo, R.KOfferteCliR AS KRigo, T.IdCausale, T.Serie, R.FattConvProd, CAST( 4 AS INTEGER ) AS FlTipoDocumento"),
       QStringLiteral(
           "FROM OfferteCliRighe R INNER JOIN OfferteCliTeste T ON R.KOfferteCliT = T.KOfferteCliT INNER JOIN Articoli A ON A.IdProdotto = R.IdProdotto INNER JOIN TipiRigoCFG TR ON TR.FlTipoDocumento = 4 AND TR.IdCausale = '' AND TR.TipoRigo = R.TipoRIGO AND TR.FlEscludiImporto = 0 LEFT JOIN DettQtaDoc D ON ( D.FlTipoDocumento = 4 AND D.KTestaDoc = R.KOfferteCliT AND D.KRigoDoc = R.KOfferteCliR )"),
       QStringLiteral(
           "WHERE @TipoOrigine = 0 AND R.IdProgetto = @IdProgetto AND ( @DataNulla = 1 OR R.DataDocumento <= @DataA )"),
       QStringLiteral("UNION ALL"),
       QStringLiteral(
           "SELECT R.DataDocumento, R.IdProdotto, R.QuantitaOrd, A.FlTipoCarico, D.IdVariante, D.Quantita, T.Numero, R.IdUm, R.Prezzo, R.KOrdiniCliR AS KRigo, T.IdCausale, T.Serie, R.FattConvProd, CAST( 2 AS INTEGER ) AS FlTipoDocumento"),
       QStringLiteral(
           "FROM OrdiniCliRighe R INNER JOIN OrdiniCliTeste T ON R.KOrdiniCliT = T.KOrdiniCliT INNER JOIN Articoli A ON A.IdProdotto = R.IdProdotto INNER JOIN TipiRigoCFG TR ON TR.FlTipoDocumento = 2 AND TR.IdCausale = '' AND TR.TipoRigo = R.TipoRIGO AND TR.FlEscludiImporto = 0 LEFT JOIN DettQtaDoc D ON ( D.FlTipoDocumento = 2 AND D.KTestaDoc = R.KOrdiniCliT AND D.KRigoDoc = R.KOrdiniCliR )"),
       QStringLiteral(
           "WHERE @TipoOrigine = 1 AND R.IdProgetto = @IdProgetto AND ( @DataNulla = 1 OR R.DataDocumento <= @DataA )"),
       QStringLiteral("UNION ALL"),
       QStringLiteral(
           "SELECT R.DataCreazione AS DataDocumento, R.IdProdotto, R.Quantita AS QuantitaOrd, A.FlTipoCarico, CAST( '' AS VARCHAR( 20 ) ) AS IdVariante, CAST( 0 AS DECIMAL( 19, 6 ) ) AS Quantita, CAST( 0 AS INTEGER ) AS Numero, A.IdUm1 AS IdUm, CAST( 0 AS DECIMAL( 19, 6 ) ) AS Prezzo, CAST( 0 AS INTEGER ) AS KRigo, CAST( '' AS VARCHAR( 10 ) ) AS IdCausale, CAST( 0 AS INTEGER ) AS Serie, CAST( 1 AS DECIMAL( 19, 6 ) ) AS FattConvProd, CAST( 999 AS INTEGER ) AS FlTipoDocumento"),
       QStringLiteral("FROM Progetti R INNER JOIN Articoli A ON A.IdProdotto = R.IdProdotto"),
       QStringLiteral("WHERE @TipoOrigine = 2 AND R.IdProgetto = @IdProgetto"), QStringLiteral("ORDER BY 14, 10, 5")});
  // One total per FlTipoCarico. @DataNulla = 1 switches the date limit off, otherwise rows up to
  // and including @DataA count. The inner join on TipiRigoCFG drops both row types that exclude
  // the amount and types not configured for document type 4. DettQtaDoc is left out on purpose:
  // joining it would repeat ControValoreNN for each detail and inflate the sum.
  qPrevRicavi = Statement(
      "qPrevRicavi",
      {QStringLiteral(
           "SELECT A.FlTipoCarico, SUM( R.ControValoreNN ) AS Totale FROM OfferteCliRighe R INNER JOIN OfferteCliTeste T ON R.KOfferteCliT = T.KOfferteCliT INNER JOIN Articoli A ON ( A.IdProdotto = R.IdProdotto ) INNER JOIN TipiRigoCFG TR ON TR.FlTipoDocumento = 4 AND TR.IdCausale = '' AND TR.TipoRigo = R.TipoRIGO AND TR.FlEscludiImporto = 0"),
       QStringLiteral(
           "WHERE R.IdProgetto = @IdProgetto AND ( @DataNulla = 1 OR R.DataDocumento <= @DataA ) GROUP BY A.FlTipoCarico")});
  // A quotation row appears once per quantity detail, and once with a null IdVariante when it has
  // none. ControValoreNN belongs to the whole row and repeats: a row worth 100 with two variants
  // gives two records of 100, not a value of 200. Ordering by KOfferteCliR keeps these repeats
  // together, so a change of key marks the next row.
  qPrevRicaviValD = Statement(
      "qPrevRicaviValD",
      {QStringLiteral(
           "SELECT R.DataDocumento, R.IdProdotto, R.QuantitaOrd, A.FlTipoCarico, D.IdVariante, D.Quantita, T.Numero, R.IdUm, R.Prezzo, R.KOfferteCliR, R.ControValoreNN, T.IdCausale, T.Serie"),
       QStringLiteral(
           "FROM OfferteCliRighe R INNER JOIN OfferteCliTeste T ON R.KOfferteCliT = T.KOfferteCliT INNER JOIN Articoli A ON ( A.IdProdotto = R.IdProdotto ) INNER JOIN TipiRigoCFG TR ON TR.FlTipoDocumento = 4 AND TR.IdCausale = '' AND TR.TipoRigo = R.TipoRIGO AND TR.FlEscludiImporto = 0 LEFT JOIN DettQtaDoc D ON ( D.FlTipoDocumento = 4 AND D.KTestaDoc = R.KOfferteCliT AND D.KRigoDoc = R.KOfferteCliR )"),
       QStringLiteral(
           "WHERE R.IdProgetto = @IdProgetto AND ( @DataNulla = 1 OR R.DataDocumento <= @DataA ) ORDER BY R.KOfferteCliR, D.IdVariante")});
  // The production order's alternative takes precedence and the request's own is the fallback: 'B'
  // on the order and 'A' on the request give 'B', while a request without an order gives 'A'.
  XSQLTrovaAlternativa = Statement(
      "XSQLTrovaAlternativa",
      {QStringLiteral(
          "SELECT COALESCE( ODP.IdAlternativa, RDP.IdAlternativa ) AS IdAlternativa FROM PRDRichieste RDP LEFT JOIN PRDODP ODP ON ODP.KODP = RDP.KODP WHERE RDP.IdProdotto = :IdProdotto AND RDP.IdVariante = :IdVariante AND RDP.IdProgetto = :IdProgetto")});
  // Created without any text, so whoever uses it must set the command first.
  XSQLTmpAppo = Statement("XSQLTmpAppo");
  CreaComponentiConsuntivi();
  // Called once all the components exist, those of CreaComponentiConsuntivi included; a component
  // added to this constructor belongs above it.
  SetDatabase(nullptr);
}

// The database set explicitly comes before the session's. The session is asked again at each call
// and its answer is not stored, so a "LocalDatabase" registered later is still found. With neither
// available it raises, so callers need no null test.
TXDatabase& TDMISCom::DatabaseLocale() const {
  if (databaseLocale_) return *databaseLocale_;
  if (TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("LocalDatabase"))) return *db;
  throw XException(QStringLiteral("Database temporaneo non disponibile!"));
}

bool TDMISCom::CalcolaValoriProgetto(const TParamValorizzaProgetti& AParamValorizzaProgetti) {
  // The steps share this module's datasets and the local work table: a
  // valuation started from inside another would overwrite its state.
  if (valorizzazioneInCorso_) throw XException(QStringLiteral("Valorizzazione progetto già in corso"));
  // Raised after the test and before the guard below exists. A refused nested call thus throws
  // without a guard of its own and leaves the outer run's flag set.
  valorizzazioneInCorso_ = true;
  // Lowers the flag on each way out, exceptions included; otherwise one failed valuation would
  // block the following ones.
  struct Fine {
    bool& flag;
    ~Fine() { flag = false; }
  } fine{valorizzazioneInCorso_};
  // Declared after the guard and so destroyed before it: the flag is still set while the
  // calculator is being freed. A new calculator for each call means that no parameter is left over
  // from the previous run.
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
  // Passes this very instance, so the calculation works on the datasets protected by the flag
  // above, whatever the global points to. It must be set before Calcola runs.
  calcolo->Modulo = this;
  return calcolo->Calcola();
}

TDMISCom::~TDMISCom() {
  // The test matters when a newer module has taken over the global: destroying the older one must
  // not clear the pointer to the newer.
  if (DMISCom == this) DMISCom = nullptr;
}

// The global is assigned only after creation has finished, so code run by the constructor cannot
// count on DMISCom. If creation raises, the pointer keeps its former value. A second call
// redirects it without freeing the earlier module.
TDMISCom* CreaDMISCom(QObject* owner) {
  DMISCom = XCreaDataModule<TDMISCom>(QString::fromLatin1(kDMISComClassName), owner);
  return DMISCom;
}
