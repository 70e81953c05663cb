// TDMISVen: a quantity read by a barcode terminal spread over the open rows
// of the orders selected for the document being prepared.
#include "erp/base/Amounts.h"
#include "erp/base/SqlRowReader.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SVen.h"
#include "erp/documents/DocumentMessages.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

// Covers the quantity read with open rows of the selected orders, in order of precedence,
// appending a "row#quantity#flag" entry for each row used; entries already in the list stay.
// Returns false when there is no product, the quantity rounds to zero or no row matches. If all
// the matching orders are in use it still returns true, with the whole quantity left over.
bool TDMISVen::CheckOrdiniBC(const QString& IdProdotto, long double QtaEva, QStringList& ElencoRigheOrdini, TDataSet*,
                             TDataSet*, TXQuery* qOrdiniTmp, int FlTipoDocumento, QStringList* ElencoTeste) {
  const int decQ = FormatiApplicazione().GetDecimali(fnQuantita);
  if (IdProdotto.isEmpty() || ConfrontaValori(decQ, QtaEva, 0) == 0) return false;
  if (!qOrdiniTmp) throw XException(QStringLiteral("Query delle righe ordini non assegnata"));
  const bool packing = FlTipoDocumento == 3;
  const QString teste = packing ? QStringLiteral("t_SelOrdCliPacT") : QStringLiteral("t_SelOrdCliBT");
  const QString righe = packing ? QStringLiteral("t_SelOrdCliPacR") : QStringLiteral("t_SelOrdCliBR");
  // The row key last, so that equal keys (or no precedence) come in one
  // order on every backend.
  QStringList ordine = PrecedenzaOrdini();
  ordine << QStringLiteral("R.KOrdiniCliR");
  // The caller's query is borrowed: it is closed before its text changes and closed again before
  // both returns below.
  qOrdiniTmp->Close();
  qOrdiniTmp->SetSQLText(QStringLiteral("SELECT R.*, T.IdCausale AS CausaleOrdine, T.Numero AS NumeroOrdine, "
                                        "T.DataDocumento AS DataOrdine FROM %1 R INNER JOIN %2 T ON T.KOrdiniCliT = "
                                        "R.KOrdiniCliT WHERE T.FlSelez = 1 AND R.FlStato < 2 AND R.IdProdotto = "
                                        ":IdProdotto ORDER BY %3")
                             .arg(righe, teste, ordine.join(QStringLiteral(", "))));
  qOrdiniTmp->ParamByName(QStringLiteral("IdProdotto"))->SetAsString(IdProdotto);
  qOrdiniTmp->Open();
  if (qOrdiniTmp->IsEmpty()) {
    qOrdiniTmp->Close();
    return false;
  }
  const QString gruppo = GruppoPrenotazioneOrdini(FlTipoDocumento);
  long double resto = QtaEva;
  for (qOrdiniTmp->First(); !qOrdiniTmp->Eof(); qOrdiniTmp->Next()) {
    const QString testa = QString::number(InteroCampo(qOrdiniTmp, QStringLiteral("KOrdiniCliT")));
    // Without ElencoTeste nothing is reserved. Otherwise a head is reserved at its first row and
    // listed, so its other rows pass straight through. A head that cannot be reserved is not
    // listed: its rows are skipped, and each of them tries the reservation again.
    if (ElencoTeste && !ElencoTeste->contains(testa)) {
      if (!Database().Prenota(QStringLiteral("OrdiniCliTeste"), gruppo, testa)) {
        MostraMessaggio(documentmsg::OrdineInUso(TestoCampo(qOrdiniTmp, QStringLiteral("CausaleOrdine")),
                                                 InteroCampo(qOrdiniTmp, QStringLiteral("NumeroOrdine")),
                                                 TestoData(FieldDay(qOrdiniTmp, QStringLiteral("DataOrdine")))),
                        mtInformation, {mbOK});
        continue;
      }
      ElencoTeste->append(testa);
    }
    const long double daSpedire = qOrdiniTmp->FieldByName(QStringLiteral("QtaDaSpedire"))->AsFloat();
    // Strictly less, so a row taken exactly to its end counts as full. Reading 7 over rows of 4
    // and 6 gives 4 with flag 2, then 3 with flag 1; reading 10 gives flag 2 twice.
    const bool dentro = ConfrontaValori(decQ, resto, daSpedire) < 0;
    const long double presa = dentro ? resto : daSpedire;
    resto = ArrotondaValore(decQ, resto - presa);
    ElencoRigheOrdini << QString::number(InteroCampo(qOrdiniTmp, QStringLiteral("KOrdiniCliR"))) + QStringLiteral("#") +
                             TestoQuantita(presa) + QStringLiteral("#") +
                             (dentro ? QStringLiteral("1") : QStringLiteral("2"));
    if (ConfrontaValori(decQ, resto, 0) <= 0) break;
  }
  qOrdiniTmp->Close();
  // What the rows could not take goes under row key 0 with flag 0: reading 12 over rows of 4 and 6
  // leaves 2.
  if (ConfrontaValori(decQ, resto, 0) > 0)
    ElencoRigheOrdini << QStringLiteral("0#") + TestoQuantita(resto) + QStringLiteral("#0");
  return true;
}
