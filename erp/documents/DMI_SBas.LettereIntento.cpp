// TDMISBas: the document side of the declarations of intent.
#include <memory>

#include "erp/base/DMI_BBas.h"
#include "erp/base/DlgSelLettIntento.h"
#include "erp/base/LettereIntentoSql.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/documents/DlgSelezionaLettereIntentoImporto.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DocumentHelpers.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/shell/ClassRegistry.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

namespace {

using documenthelpers::Regole;

// After this day a declaration is picked for a document only when asked.
DayNumber FineSceltaAutomatica() { return dayNumberFromDate(QDate(2017, 2, 28)); }

// KLettera is not copied: a lookup by key already has it, and the search in LeggiLettIntento sets
// it itself.
void CopiaLettera(const SqlRow& r, tLetteraIntento& l) {
  l.NumLettIntento = r.Text(QStringLiteral("NumLettIntento"));
  l.NumProtIntento = r.Amount(QStringLiteral("NumProtIntento"));
  l.DataLettIntento = r.Day(QStringLiteral("DataLettIntento"));
  l.DataProtIntento = r.Day(QStringLiteral("DataProtIntento"));
  l.ProtTelematico = r.Text(QStringLiteral("DINProtTelematico"));
  l.ProtDocumento = r.Text(QStringLiteral("DINProtDocumento"));
  l.DataRicevuta = r.Day(QStringLiteral("DINDataRicevuta"));
}

// FlTipoEsportazione and IdTestoEsportazione of a VAT code.
std::optional<SqlRow> Esportazione(TXDatabase& db, const QString& idIva) {
  // An empty code returns without a query, and a code not in the table gives the same empty
  // result, so callers need one test for both.
  if (idIva.isEmpty()) return std::nullopt;
  return FirstRow(
      db, QStringLiteral("SELECT FlTipoEsportazione, IdTestoEsportazione FROM AliquoteIva WHERE IdIva = :IdIva"),
      {{QStringLiteral("IdIva"), idIva}});
}

}  // namespace

bool TDMISBas::LettIntentoValida(DayNumber DataTest, TDataSet* DsCli, int FlTipoAnagrafica) {
  return Regole().BBAS_LettIntentoValida(DataTest, DsCli, FlTipoAnagrafica, 0);
}

// L is both input and output. KLettera, or else IdConto, IdContoTp and DataTest, say what to look
// for, and the remaining fields are filled from the row found. They are cleared first, so a false
// result does not leave an earlier declaration's data behind.
bool TDMISBas::LeggiLettIntento(tLetteraIntento& L, bool FlGenerazione) {
  L.NumLettIntento.clear();
  L.NumProtIntento = 0;
  L.DataLettIntento = L.DataProtIntento = L.DataRicevuta = 0;
  L.ProtTelematico.clear();
  L.ProtDocumento.clear();
  TXDatabase& db = Database();
  // A known key is read as it is, with no test on date, year or account; validity is the caller's
  // concern here.
  if (L.KLettera != 0) {
    const auto r = FirstRow(db, QStringLiteral("SELECT * FROM LettereIntento WHERE KLettera = :KLettera"),
                            {{QStringLiteral("KLettera"), L.KLettera}});
    if (!r) return false;
    CopiaLettera(*r, L);
    return true;
  }
  // The limit day itself still allows the automatic search: 28 February 2017 passes and 1 March
  // 2017 is refused, unless FlGenerazione is set.
  if (!FlGenerazione && L.DataTest > FineSceltaAutomatica()) return false;
  const QVariantMap p{{QStringLiteral("IdConto"), TextParam(L.IdConto)},
                      {QStringLiteral("Data"), MidnightOf(L.DataTest)},
                      {QStringLiteral("Anno"), dateFromDayNumber(L.DataTest).year()}};
  std::optional<SqlRow> r;
  if (L.IdContoTp == QLatin1String("CL")) {
    r = FirstRow(db, lettereintento::SqlControllaLettIntentoCli(), p);
  } else if (L.IdContoTp == QLatin1String("FO")) {
    // The supplier query takes one more parameter than the customer one, hence the copy of the
    // map. An account type other than CL or FO runs no query and ends as not found.
    QVariantMap pf = p;
    pf.insert(QStringLiteral("FlDogana"), 0);
    r = FirstRow(db, lettereintento::SqlControllaLettIntentoFor(), pf);
  }
  if (!r) return false;
  CopiaLettera(*r, L);
  L.KLettera = r->Int(QStringLiteral("KLettera"));
  return true;
}

int TDMISBas::CheckMultiEsenzione(const QString& IdContoTp, const QString& IdConto, DayNumber vDataDoc) {
  return Regole().BBAS_CheckMultiEsenzione(IdContoTp, IdConto, vDataDoc, 0);
}

// Returns the key held by the dialog object, which is shown only when InitPars reports more than
// one candidate. With one or none the user is not asked. Without the declaration history the
// answer is 0.
int TDMISBas::SelMultiEsenzione(const QString& IdContoTp, const QString& IdConto, DayNumber vDataDoc, int Anno) {
  if (!ConfigStore().BBAS05()->FlStoricoLettIntento()) return 0;
  std::unique_ptr<TfDlgSelLettIntento> dlg(
      XCreaDialogo<TfDlgSelLettIntento>(QStringLiteral("TfDlgSelLettIntento"), nullptr));
  if (dlg->InitPars(IdContoTp, IdConto, vDataDoc, Anno, 0) > 1) dlg->exec();
  return dlg->_KLettera;
}

// Only informs the user: nothing is returned, so the caller goes on in either case. A setting of 0
// days turns the notice off.
void TDMISBas::CheckDataScadIntento(const QString& IdContoTp, const QString& IdConto, DayNumber DataDoc) {
  const int giorni = ConfigStore().BBAS05()->NumDayScad();
  if (giorni == 0) return;
  const QVariantMap p{{QStringLiteral("IdContoTp"), TextParam(IdContoTp)},
                      {QStringLiteral("IdConto"), TextParam(IdConto)}};
  // With the history an account can have several declarations, so the latest expiry counts;
  // otherwise the account record holds a single date.
  const QString sql = ConfigStore().BBAS05()->FlStoricoLettIntento()
                          ? QStringLiteral(
                                "SELECT MAX( DataScadIntento )\r\nFROM LettereIntento\r\n"
                                "WHERE IdContoTp = :IdContoTp AND IdConto = :IdConto")
                          : QStringLiteral(
                                "SELECT DataScadIntento FROM PianoConti "
                                "WHERE IdContoTp = :IdContoTp AND IdConto = :IdConto");
  const auto r = FirstRowValues(Database(), sql, p);
  // Day 0 stands for no expiry, so a missing row leads to no message.
  const DayNumber scadenza = r ? DayOf(r->value(0)) : 0;
  if (scadenza != 0 && scadenza + giorni >= DataDoc)
    MostraMessaggio(QStringLiteral("Attenzione è presente una lettera di intento scaduta il ") + TestoData(scadenza),
                    mtInformation, {mbOK});
}

int TDMISBas::TestTipoLetteraIntento(int KLettera) { return Regole().BBAS_TestTipoLetteraIntento(KLettera); }

bool TDMISBas::TestLetteraIntentoImporto(int TipoDoc, int KLettera, int KTestaDoc, const QString& IdCliente,
                                         long double CvlDocumento) {
  return Regole().BBAS_TestLetteraIntentoImporto(TipoDoc, KLettera, KTestaDoc, IdCliente, CvlDocumento, true);
}

// The declaration must belong to the year of DataCtrl and not be revoked by then. The comparison
// is strict: one revoked at midnight of the control day is no longer active, one revoked the day
// after still is.
bool TDMISBas::CheckLettIntentoAttiva(int KLettera, DayNumber DataCtrl) {
  const auto r =
      FirstRowValues(Database(),
                     QStringLiteral("SELECT COUNT( * ) FROM LettereIntento WHERE KLettera = :KLettera "
                                    "AND Anno = :Anno AND (DataRevIntento IS NULL OR DataRevIntento > :Data)"),
                     {{QStringLiteral("KLettera"), KLettera},
                      {QStringLiteral("Anno"), dateFromDayNumber(DataCtrl).year()},
                      {QStringLiteral("Data"), MidnightOf(DataCtrl)}});
  return r && IntOf(r->value(0)) > 0;
}

QString TDMISBas::CalcolaDsEsenzione(const QString& IdIva, int IdLingua, const QString& NumLett, int NumProt,
                                     DayNumber DataLett, DayNumber DataProt) {
  TXDatabase& db = Database();
  const auto iva = Esportazione(db, IdIva);
  if (!iva) return {};
  const int tipo = iva->Int(QStringLiteral("FlTipoEsportazione"));
  // The text number is kept as a string. One that is blank or not numeric converts to 0 and ends
  // the method with an empty result.
  const int testo = iva->Text(QStringLiteral("IdTestoEsportazione")).trimmed().toInt();
  if (tipo == 0 || testo == 0) return {};
  QString result;
  // The requested language is tried first, then language 0. Only a missing row leads to the second
  // attempt; a row with an empty text ends the search.
  for (int lingua : {IdLingua, 0}) {
    const auto r = FirstRowValues(
        db, QStringLiteral("SELECT NoteTesta FROM TestiStampe WHERE CodStampa = :CodStampa AND IdLingua = :IdLingua"),
        {{QStringLiteral("CodStampa"), testo}, {QStringLiteral("IdLingua"), lingua}});
    if (r) {
      result = TextOf(r->value(0));
      break;
    }
  }
  // The declaration's details are added only for export type 1, with a number given and the
  // setting on. Otherwise the plain text is returned.
  if (ConfigStore().BBAS05()->FlStRifLettera() && !NumLett.isEmpty() && tipo == 1) {
    TDMIBbas& regole = Regole();
    const QChar sp = QLatin1Char(' ');
    result += regole.LeggiVoce(144, IdLingua) + sp + NumLett + sp + regole.LeggiVoce(145, IdLingua) + sp +
              TestoData(DataLett) + sp + regole.LeggiVoce(146, IdLingua) + sp + QString::number(NumProt) + sp +
              regole.LeggiVoce(147, IdLingua) + sp + TestoData(DataProt);
  }
  return result;
}

// Uses the same VAT code conditions as CalcolaDsEsenzione, export type 1 and a non-zero text
// number, but returns only the telematic receipt details. The FlStRifLettera setting plays no part
// here.
QString TDMISBas::CalcolaDsProtTelematicoIntenti(const QString& IdIva, int IdLingua, const QString& ProtTelematico,
                                                 const QString& ProtDocumento, DayNumber DataRicevuta) {
  const auto iva = Esportazione(Database(), IdIva);
  if (!iva || iva->Int(QStringLiteral("FlTipoEsportazione")) != 1 ||
      iva->Text(QStringLiteral("IdTestoEsportazione")).trimmed().toInt() == 0)
    return {};
  TDMIBbas& regole = Regole();
  const QChar sp = QLatin1Char(' ');
  return regole.LeggiVoce(195, IdLingua) + sp + ProtTelematico + sp + ProtDocumento + sp +
         regole.LeggiVoce(196, IdLingua) + sp + TestoData(DataRicevuta);
}

bool TDMISBas::SelezionaLettereIntentoImporto(tParamSelLettereIntento& ParamSelLettereIntento) {
  std::unique_ptr<TfDlgSelezionaLettereIntentoImporto> dlg(XCreaDialogo<TfDlgSelezionaLettereIntentoImporto>(
      QStringLiteral("TfDlgSelezionaLettereIntentoImporto"), nullptr));
  dlg->SetDatabase(&Database());
  // InitPars decides whether the user is needed: 1 opens the dialog and its outcome is the answer,
  // -1 refuses, and any other value accepts without showing anything.
  switch (dlg->InitPars(ParamSelLettereIntento)) {
    case 1: return dlg->exec() == QDialog::Accepted;
    case -1: return false;
    default: return true;
  }
}
