// Serials created and removed outside the stock movements.
#include <QDate>
#include <cmath>

#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/stock/DMI_BMat.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"

using namespace sqlrows;

// Creates serial records for a product and deletes them again. GeneraMatricole settles the class
// and expiry, asks GeneraCodiceMatricola for one code per piece and posts a record for each code
// it gets, returning the codes in ListaMAT. EliminaMatricole takes such a list and drops the
// records no detail row uses, while EliminaMatricoleDoc works on a caller's detail dataset instead
// of the table.
bool TDMIBMat::GeneraMatricole(const QString& IdProdotto, DayNumber DataCrea, long double Quantita, int FlOrigine,
                               QStringList& ListaMAT, const QString& IdClasseMat, int GGScadenzaMat) {
  ListaMAT.clear();
  int giorni = GGScadenzaMat;
  QString classe = IdClasseMat;
  // A class passed in skips the product altogether, so neither its managed flag nor its activation
  // date is checked. Returning true with an empty list means there is nothing to generate.
  if (classe.isEmpty()) {
    Prodotto p;
    if (!LeggiProdotto(IdProdotto, p) || !p.gestito || p.classe.isEmpty() || p.attivazione > std::floor(DataCrea))
      return true;
    classe = p.classe;
    if (giorni == 0) giorni = p.giorniScadenza;
  }
  moduleconnection::BindDatasets(this, nullptr);
  if (TRSMATMatricole->Active()) TRSMATMatricole->Close();
  TRSMATMatricole->SetDBConnection(&Database());
  TRSMATMatricole->Open();
  // Expiry counts from the user's working date, not from DataCrea; without positive days it
  // becomes 31 December 2100.
  const QDate lavoro = DatiUtenteCorrente().Data.isValid() ? DatiUtenteCorrente().Data : QDate::currentDate();
  const DayNumber scadenza =
      giorni > 0 ? dayNumberFromDate(lavoro.addDays(giorni)) : dayNumberFromDate(QDate(2100, 12, 31));
  // Fractions are cut: 2.9 gives two serials, 0.9 gives none and so a false result.
  const long long pezzi = (long long)std::trunc(Quantita);
  for (long long i = 0; i < pezzi; ++i) {
    QString messaggio;
    const QString codice = GeneraCodiceMatricola(IdProdotto, classe, DataCrea, messaggio);
    // A message ends the run and keeps the serials already posted; an empty code without one only
    // skips this piece, so the list can be shorter than asked.
    if (codice.isEmpty()) {
      if (!messaggio.isEmpty()) {
        MostraMessaggio(messaggio, mtWarning, {mbOK});
        break;
      }
      continue;
    }
    TRSMATMatricole->Append();
    TRSMATMatricole->FieldByName(QStringLiteral("IdProdotto"))->SetValue(TextParam(IdProdotto));
    TRSMATMatricole->FieldByName(QStringLiteral("IdMatricola"))->SetValue(TextParam(codice));
    TRSMATMatricole->FieldByName(QStringLiteral("IdClasseMat"))->SetValue(TextParam(classe));
    TRSMATMatricole->FieldByName(QStringLiteral("DataCreazione"))->SetAsDateTime(MidnightOf(std::floor(DataCrea)));
    TRSMATMatricole->FieldByName(QStringLiteral("IdOperatore"))->SetAsInteger(UtenteCorrente().Codice);
    TRSMATMatricole->FieldByName(QStringLiteral("DataScadenza"))->SetAsDateTime(MidnightOf(scadenza));
    TRSMATMatricole->FieldByName(QStringLiteral("FlOrigine"))->SetAsInteger(FlOrigine);
    TRSMATMatricole->Post();
    ListaMAT << codice;
  }
  return !ListaMAT.isEmpty();
}

void TDMIBMat::EliminaMatricole(const QString& IdProdotto, const QStringList& ListaMAT) {
  // An empty list would leave `IN ( )`, which is not valid standard SQL.
  if (ListaMAT.isEmpty()) return;
  // The common form of the delete: the serials no detail row carries.
  QVariantMap p{{QStringLiteral("P"), TextParam(IdProdotto)}};
  QStringList segni;
  for (int i = 0; i < ListaMAT.size(); ++i) {
    const QString nome = QStringLiteral("M%1").arg(i);
    segni << QLatin1Char(':') + nome;
    p.insert(nome, TextParam(ListaMAT[i]));
  }
  Database().ExecSQL(QStringLiteral("DELETE FROM MATMatricole WHERE IdProdotto = :P AND IdMatricola IN ( ") +
                         segni.join(QStringLiteral(", ")) +
                         QStringLiteral(" ) AND NOT EXISTS ( SELECT 1 FROM MATDettMatricole D WHERE D.IdProdotto = "
                                        "MATMatricole.IdProdotto AND D.IdMatricola = MATMatricole.IdMatricola )"),
                     p);
}

bool TDMIBMat::EliminaMatricoleDoc(TDataSet* ds, int FlTipoDoc, int KTesta, int KRigo, int KDettaglio) {
  if (!ds || !ds->Active()) return true;
  ds->SetTag(1);
  bool esito = true;
  try {
    ds->First();
    while (!ds->Eof()) {
      // A KDettaglio of 0 matches the details of the row whatever their KDettDoc.
      if (InteroCampo(ds, "FlTipoDocumento") == FlTipoDoc && InteroCampo(ds, "KTestaDoc") == KTesta &&
          InteroCampo(ds, "KRigoDoc") == KRigo && (KDettaglio == 0 || InteroCampo(ds, "KDettDoc") == KDettaglio)) {
        ds->Delete();
        // Restarting from the top skips no row, wherever Delete leaves the cursor.
        ds->First();
      } else {
        ds->Next();
      }
    }
  } catch (const std::exception& e) {
    MostraMessaggio(
        QStringLiteral("Attenzione si è verificato un errore in fase di cancellazione matricole:\n") + MessaggioDi(e),
        mtWarning, {mbOK});
    // Rows deleted before the error stay deleted in the dataset.
    esito = false;
  }
  ds->SetTag(0);
  return esito;
}
