// TDMISLis: the derived price lists emptied and rebuilt from their base list
// or supplier's prices through the price-list rules.
#include <memory>

#include "erp/base/DMI_BBas.h"
#include "erp/base/PriceListChanges.h"
#include "erp/base/SqlRowReader.h"
#include "erp/procedures/DMI_SLis.h"
#include "erp/procedures/ProcedureMessages.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XSQLDataSet.h"

using namespace sqlrows;

// The defaults leave FlOrigine at -1, which AggiornaListiniCollegati refuses, so a caller has to
// choose an origin after this call.
void InitParamAggiornaListini(TParamAggiornaListini& P) { P = TParamAggiornaListini(); }

// Empties the derived lists first, then records each row of the source prices in a change list and
// has the base rules module rebuild from it. As the deletes come first, a later -1 can leave the
// lists empty until the caller rolls back.
int TDMISLis::AggiornaListiniCollegati(const TParamAggiornaListini& P, QString& Messaggio) {
  Messaggio.clear();
  // Any other origin would select every price list and empty them all.
  if (P.FlOrigine != 0 && P.FlOrigine != 5) {
    Messaggio = proceduremsg::OrigineListinoNonValida(P.FlOrigine);
    return -1;
  }
  // Filling just one of the two still turns the filter on for both, so list and currency belong
  // together.
  const bool tutti = P.IdListinoColl.isEmpty() && P.IdDivisaColl.isEmpty();
  // Set by an emptied list or by a source row, so 0 is returned only when there is neither. Two
  // derived lists and a source without rows still give 1: they are emptied and the rules run on an
  // empty change list.
  bool trovato = false;
  std::unique_ptr<TXElencoModificheListino> elenco;
  try {
    TXDatabase& db = Database();
    QString sql = QStringLiteral("SELECT KListino FROM Listini ");
    QVariantMap p{{QStringLiteral("IdDivisaRif"), TextParam(P.IdDivisaBase)}};
    if (P.FlOrigine == 0) {
      sql += QStringLiteral("WHERE IdDivisaRif = :IdDivisaRif AND IdListinoRif = :IdListinoRif AND FlOrigine = 0 ");
      p.insert(QStringLiteral("IdListinoRif"), TextParam(P.IdListinoBase));
    } else {
      sql += QStringLiteral("WHERE IdDivisaRif = :IdDivisaRif AND IdConto = :IdConto AND FlOrigine = 5 ");
      p.insert(QStringLiteral("IdConto"), TextParam(P.IdFornitore));
    }
    if (!tutti) {
      sql += QStringLiteral("AND IdListino = :IdListino AND IdDivisa = :IdDivisa ");
      p.insert(QStringLiteral("IdListino"), TextParam(P.IdListinoColl));
      p.insert(QStringLiteral("IdDivisa"), TextParam(P.IdDivisaColl));
    }
    sql += QStringLiteral("GROUP BY KListino ORDER BY KListino");
    // The dataset belongs to the module and may still be open from an earlier call; it is closed
    // before its connection and text change.
    XSQLSelDest->Close();
    for (const SqlRow& r : AllRows(db, sql, p)) {
      // Removes only the ListiniD rows. The Listini header, which holds the link to the source,
      // stays.
      db.ExecSQL(XSQLEliminaLis->CommandText(), {{QStringLiteral("KListino"), r.Int(QStringLiteral("KListino"))}});
      trovato = true;
    }

    XSQLSelDest->SetSQLConnection(&db);
    QVariantMap ps{{QStringLiteral("IdDivisa"), TextParam(P.IdDivisaBase)}};
    if (P.FlOrigine == 5) {
      XSQLSelDest->SetCommandText(QStringLiteral(
          "SELECT * FROM ListiniCF WHERE IdDivisa = :IdDivisa AND IdContoTp = 'FO' AND IdConto = :IdConto"));
      ps.insert(QStringLiteral("IdConto"), TextParam(P.IdFornitore));
    } else {
      XSQLSelDest->SetCommandText(QStringLiteral(
          "SELECT LD.* FROM Listini L INNER JOIN ListiniD LD ON ( LD.KListino = L.KListino ) WHERE L.IdDivisa = "
          ":IdDivisa AND L.IdListino = :IdListino"));
      ps.insert(QStringLiteral("IdListino"), TextParam(P.IdListinoBase));
    }
    // Binding follows the command text, since the text is what brings in the parameter names.
    for (auto it = ps.cbegin(); it != ps.cend(); ++it) XSQLSelDest->ParamByName(it.key())->SetValue(it.value());
    XSQLSelDest->Open();
    // The source is described either by contact type and supplier or by base list, with the other
    // pair left empty.
    if (P.FlOrigine == 5)
      elenco = std::make_unique<TXElencoModificheListino>(XSQLSelDest, QString(), P.IdDivisaBase, QStringLiteral("FO"),
                                                          P.IdFornitore, P.IdListinoColl, P.IdDivisaColl);
    else
      elenco = std::make_unique<TXElencoModificheListino>(XSQLSelDest, P.IdListinoBase, P.IdDivisaBase, QString(),
                                                          QString(), P.IdListinoColl, P.IdDivisaColl);
    for (XSQLSelDest->First(); !XSQLSelDest->Eof(); XSQLSelDest->Next()) {
      // AddNew receives no row: the change list was built on XSQLSelDest, so the cursor's position
      // decides what is recorded.
      elenco->AddNew();
      trovato = true;
    }
    if (trovato) {
      // Tested only when there is work to do, so a missing rules module does not disturb a call
      // that finds nothing.
      if (!DMIBbas) throw XException(QStringLiteral("Modulo delle regole di base non disponibile"));
      if (!DMIBbas->AggiornaPrezziDaRegole(elenco.get(), P.DataCambio))
        throw XException(proceduremsg::kErroreListiniCollegati);
    }
    // The change list goes before the dataset it was built on is closed; the error paths free it
    // first too.
    elenco.reset();
    XSQLSelDest->Close();
  } catch (const EAbort&) {
    // An abort is passed on as it is, not turned into -1 and a message, which is why it is caught
    // ahead of std::exception.
    elenco.reset();
    throw;
  } catch (const std::exception& e) {
    elenco.reset();
    // A failure while closing must not replace the error being reported.
    IgnoraErrori([&] { XSQLSelDest->Close(); });
    Messaggio = MessaggioDi(e);
    return -1;
  }
  if (trovato) return 1;
  Messaggio = proceduremsg::kNessunListinoDaRiallineare;
  return 0;
}

void TDMISLis::AggiornaListiniValorizzazione(const QString& AIdListino, const QString& AIdDivisa,
                                             DayNumber ADataCambioListino) {
  TParamAggiornaListini p;
  InitParamAggiornaListini(p);
  p.FlOrigine = 0;
  p.IdListinoBase = AIdListino;
  p.IdDivisaBase = AIdDivisa;
  p.DataCambio = ADataCambioListino;
  QString messaggio;
  // A result of 0 is accepted: a list from which nothing derives is no error here.
  if (AggiornaListiniCollegati(p, messaggio) < 0) throw XException(messaggio);
}
