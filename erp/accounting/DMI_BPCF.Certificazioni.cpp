// Suppliers whose invoices wait for a certification: contract references,
// their links to posted movements and the block of the instalments; the
// identifying data of a document's instalments.
#include "erp/accounting/DMI_BPCF.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

namespace {

// Document kind of a posted accounting movement among the linked documents.
constexpr int kTipoMovimentoContabile = 999;

// The head table, key and external number and date of a document kind.
struct TestataDocumento {
  int tipo;
  const char* tabella;
  const char* chiave;
  const char* numero;
  const char* data;
};
// NAP_CreaRiferimentiFor splices these names into its SELECT as text, so they must stay constants.
// Kind 11 gives SELECT NumDocEsterno AS Numero, DataDocEsterno AS Data FROM FattureForTeste WHERE
// KFattForT = :K. A kind missing here leaves the number empty, and the question is then asked
// without it.
constexpr TestataDocumento kTestate[] = {
    {11, "FattureForTeste", "KFattForT", "NumDocEsterno", "DataDocEsterno"},
    {13, "FattureAutTeste", "KFattAutT", "NumDocEsterno", "DataDocEsterno"},
    {21, "CLVFattureTeste", "KFattureTT", "NumDocEsterno", "DataDocEsterno"},
    {kTipoMovimentoContabile, "MovContabiliT", "KMovConT", "NumDocumento", "DataDocumento"},
};

}  // namespace

// True means that XSQLInfoScadenza is left open on the matching instalment, so the caller reads
// the data from that query. The next call closes it again.
bool TDMIBPCF::LeggiInfoScadenza(int TipoScadenza, const QString& Tipo, const QString& Codice,
                                 const QString& NumDocumento, DayNumber DataDocumento, int NumRata) {
  // The query object outlives the call: a result still open from an earlier search is closed
  // before the connection and the parameters change.
  if (XSQLInfoScadenza->Active()) XSQLInfoScadenza->Close();
  XSQLInfoScadenza->SetSQLConnection(&Database());
  XSQLInfoScadenza->ParamByName(QStringLiteral("TipoScadenza"))->SetAsInteger(TipoScadenza);
  XSQLInfoScadenza->ParamByName(QStringLiteral("IdContoTp"))->SetAsString(Tipo);
  XSQLInfoScadenza->ParamByName(QStringLiteral("IdConto"))->SetAsString(Codice);
  XSQLInfoScadenza->ParamByName(QStringLiteral("NumDocumento"))->SetAsString(NumDocumento);
  XSQLInfoScadenza->ParamByName(QStringLiteral("DataDocumento"))->SetAsDateTime(MidnightOf(DataDocumento));
  XSQLInfoScadenza->ParamByName(QStringLiteral("NumRata"))->SetAsInteger(NumRata);
  XSQLInfoScadenza->Open();
  return !XSQLInfoScadenza->IsEmpty();
}

// Tells whether the account is flagged for certification; a missing row and a flag other than 1
// both give false.
bool TDMIBPCF::NAP_IsCliFor(const QString& IdContoTP, const QString& IdConto) {
  try {
    const auto r = FirstRowValues(
        Database(), QStringLiteral("SELECT FlCertificazione FROM NAPCliFor WHERE IdContoTp = :T AND IdConto = :C"),
        {{QStringLiteral("T"), TextParam(IdContoTP)}, {QStringLiteral("C"), TextParam(IdConto)}});
    return r && IntOf((*r)[0]) == 1;
  } catch (const XException&) {
    // A failed read counts as "not subject to certification", so NAP_CreaRiferimentiFor then
    // returns true and writes nothing.
    return false;
  }
}

// Finds the reference a document is linked to. The result is true even when there is no link, so
// callers must test KRifAppalto against 0. With several links the lowest KRifAppalto wins.
bool TDMIBPCF::NAP_CercaKRifAppalto(int FlTipoDocumento, int KTesta, int& KRifAppalto, int& FlBloccato) {
  KRifAppalto = 0;
  FlBloccato = 0;
  const auto r =
      FirstRowValues(Database(),
                     QStringLiteral("SELECT T.KRifAppalto, T.FlBloccato FROM NAPMovimentiD D INNER JOIN "
                                    "NAPMovimentiT T ON T.KRifAppalto = D.KRifAppalto WHERE D.FlTipoDocumento "
                                    "= :F AND D.KTestaDoc = :K ORDER BY T.KRifAppalto"),
                     {{QStringLiteral("F"), FlTipoDocumento}, {QStringLiteral("K"), KTesta}});
  if (r) {
    KRifAppalto = IntOf((*r)[0]);
    FlBloccato = IntOf((*r)[1]);
  }
  return true;
}

// Picks the lowest progressive among the contracts still unused. MIN without GROUP BY returns one
// row even when no contract matches, holding NULL, so that case goes through IntOf and not through
// the final 0.
int TDMIBPCF::NAP_CercaContratto(const QString& IdContoTP, const QString& IdConto) {
  const auto r =
      FirstRowValues(Database(),
                     QStringLiteral("SELECT MIN( Progressivo ) FROM NAPContratti WHERE IdContoTP = :T AND IdConto "
                                    "= :C AND FlUtilizzo = 0"),
                     {{QStringLiteral("T"), TextParam(IdContoTP)}, {QStringLiteral("C"), TextParam(IdConto)}});
  return r ? IntOf((*r)[0]) : 0;
}

// Links the movement KMovConT to a certification reference, in three steps: reuse the one of the
// source document, else the open one of the same month and contract, else a new one. True also
// covers the cases where nothing had to be done, such as an unflagged supplier or a user who
// answers no.
bool TDMIBPCF::NAP_CreaRiferimentiFor(int TipoChiamata, const QString& IdContoTP, const QString& IdConto,
                                      int FlTipoDocumento, int KTesta, int Anno, int Mese, int KMovConT,
                                      TDataSet* tMovimentiT, TDataSet* tMovimentiD) {
  if (!NAP_IsCliFor(IdContoTP, IdConto)) return true;
  TXDatabase& db = Database();
  int kRif = 0, bloccato = 0;
  // The search uses the source document, while the link written below carries the accounting
  // movement. A movement posted from an already linked invoice therefore joins that invoice's
  // reference without any question.
  NAP_CercaKRifAppalto(FlTipoDocumento, KTesta, kRif, bloccato);
  // 0 creates no reference, 1 asks the user first, and another value creates without asking. Call
  // type 0 reads the invoice setting, type 1 the FlModBloccoPnc one; other types and a missing
  // configuration give 0.
  int modo = 0;
  if (const auto* bnap = XZT4Config ? XZT4Config->GetBNAP01() : nullptr)
    modo = TipoChiamata == 0 ? bnap->FlModBloccoFat() : TipoChiamata == 1 ? bnap->FlModBloccoPnc() : 0;

  if (kRif == 0) {
    if (modo == 0) return true;
    if (modo == 1) {
      QString numero;
      DayNumber data = 0;
      for (const TestataDocumento& t : kTestate) {
        if (t.tipo != FlTipoDocumento) continue;
        const auto r = FirstRow(
            db,
            QStringLiteral("SELECT %1 AS Numero, %2 AS Data FROM %3 WHERE %4 = :K")
                .arg(QLatin1String(t.numero), QLatin1String(t.data), QLatin1String(t.tabella), QLatin1String(t.chiave)),
            {{QStringLiteral("K"), KTesta}});
        if (r) {
          numero = r->Text(QStringLiteral("Numero")).trimmed();
          data = r->Day(QStringLiteral("Data"));
        }
      }
      QString domanda = QStringLiteral("Il fornitore ") + IdConto +
                        QStringLiteral(
                            " prevede il ricevimento della certificazione. Si intende bloccare le scadenze "
                            "della fattura ");
      if (!numero.isEmpty()) {
        QString testoData;
        FormattaDataTipo(8, testoData, data);
        domanda += QStringLiteral("n. ") + numero + QStringLiteral(" del ") + testoData + QStringLiteral(" ? ");
      } else {
        domanda += QStringLiteral("? ");
      }
      if (MostraMessaggio(domanda, mtConfirmation, {mbYes, mbNo}) != mrYes) return true;
    }
    const int contratto = NAP_CercaContratto(IdContoTP, IdConto);
    // The open reference of the supplier, month and contract (the caller's
    // dataset writes at once, so the table holds what it posted).
    const auto aperto = FirstRowValues(
        db,
        QStringLiteral(
            "SELECT KRifAppalto, FlBloccato FROM NAPMovimentiT WHERE IdContoTP = :T AND IdConto = :C AND Anno "
            "= :A AND Mese = :M AND ProgrContratto = :P AND DataCertificazione IS NULL ORDER BY KRifAppalto"),
        {{QStringLiteral("T"), TextParam(IdContoTP)},
         {QStringLiteral("C"), TextParam(IdConto)},
         {QStringLiteral("A"), Anno},
         {QStringLiteral("M"), Mese},
         {QStringLiteral("P"), contratto}});
    // A reused reference keeps its own block flag, so a movement joining one whose FlBloccato is
    // not 1 leaves its instalments alone.
    if (aperto) {
      kRif = IntOf((*aperto)[0]);
      bloccato = IntOf((*aperto)[1]);
    } else {
      if (!tMovimentiT->Active()) tMovimentiT->Open();
      tMovimentiT->Append();
      tMovimentiT->FieldByName(QStringLiteral("IdContoTP"))->SetAsString(IdContoTP);
      tMovimentiT->FieldByName(QStringLiteral("IdConto"))->SetAsString(IdConto);
      tMovimentiT->FieldByName(QStringLiteral("Anno"))->SetAsInteger(Anno);
      tMovimentiT->FieldByName(QStringLiteral("Mese"))->SetAsInteger(Mese);
      tMovimentiT->FieldByName(QStringLiteral("ProgrContratto"))->SetAsInteger(contratto);
      // A new reference starts blocked, with the current user recorded as the operator.
      tMovimentiT->FieldByName(QStringLiteral("FlBloccato"))->SetAsInteger(1);
      tMovimentiT->FieldByName(QStringLiteral("IdOperatoreB"))->SetAsInteger(DatiUtenteCorrente().IdUtente);
      tMovimentiT->Post();
      // The key is not among the fields set above, so it is read back after Post; the link row
      // below needs it.
      kRif = InteroCampo(tMovimentiT, QStringLiteral("KRifAppalto"));
      bloccato = InteroCampo(tMovimentiT, QStringLiteral("FlBloccato"));
    }
  }
  // Reached with a non-zero reference whether it was found or just made, so the link is written in
  // one place.
  if (!tMovimentiD->Active()) tMovimentiD->Open();
  tMovimentiD->Append();
  tMovimentiD->FieldByName(QStringLiteral("KRifAppalto"))->SetAsInteger(kRif);
  tMovimentiD->FieldByName(QStringLiteral("FlTipoDocumento"))->SetAsInteger(kTipoMovimentoContabile);
  tMovimentiD->FieldByName(QStringLiteral("KTestaDoc"))->SetAsInteger(KMovConT);
  tMovimentiD->Post();

  // The instalments are touched only if the reference is blocked and FlAggiornaPagSospeso is 2.
  // Without DMIBase the text stays empty and the update is skipped.
  if (bloccato == 1) {
    QString aggiorna;
    if (DMIBase)
      LeggiVariabileConfig(DMIBase->lkConfigurazioni, QStringLiteral("BNAP"), QStringLiteral("00"),
                           QStringLiteral("FlAggiornaPagSospeso"), aggiorna);
    if (aggiorna.trimmed().compare(QLatin1String("2"), Qt::CaseInsensitive) == 0)
      db.ExecSQL(xsqlNAPBloccaScadenze, {{QStringLiteral("KMovConT"), KMovConT}});
  }
  return true;
}

// Unlinks a document and drops its reference once nothing else hangs on it. It opens no
// transaction, so the two deletions stand or fall together only inside one held by the caller.
bool TDMIBPCF::NAP_EliminaRiferimentiFor(int FlTipoDocumento, int KTesta) {
  TXDatabase& db = Database();
  int kRif = 0, bloccato = 0;
  // The reference must be looked up before the link is deleted, because the link is the only way
  // from the document to it.
  NAP_CercaKRifAppalto(FlTipoDocumento, KTesta, kRif, bloccato);
  db.ExecSQL(QStringLiteral("DELETE FROM NAPMovimentiD WHERE FlTipoDocumento = :F AND KTestaDoc = :K"),
             {{QStringLiteral("F"), FlTipoDocumento}, {QStringLiteral("K"), KTesta}});
  // If reference 7 links movements 40 and 41, removing 40 keeps the head because 41 still points
  // to it; removing 41 then deletes the head too.
  if (kRif != 0)
    db.ExecSQL(QStringLiteral("DELETE FROM NAPMovimentiT WHERE KRifAppalto = :R AND NOT EXISTS ( SELECT 1 FROM "
                              "NAPMovimentiD D WHERE D.KRifAppalto = :R )"),
               {{QStringLiteral("R"), kRif}});
  return true;
}

// Goes from the instalment through its accounting row to the movement head, and from there through
// the link to the reference. The literal 999 in the query must stay equal to
// kTipoMovimentoContabile, or the links written by NAP_CreaRiferimentiFor are no longer found.
bool TDMIBPCF::NAP_ScadenzaBloccata(int KScadenze) {
  const auto r = FirstRowValues(
      Database(),
      QStringLiteral("SELECT T.FlBloccato FROM Scadenze S\n"
                     "INNER JOIN NAPCliFor C ON C.IdContoTp = S.IdContoTp AND C.IdConto = S.IdConto AND "
                     "C.FlCertificazione = 1\n"
                     "INNER JOIN MovContabili M ON M.KMovCon = S.KMovCon\n"
                     "INNER JOIN NAPMovimentiT T ON T.IdContoTP = S.IdContoTp AND T.IdConto = S.IdConto\n"
                     "INNER JOIN NAPMovimentiD D ON D.KRifAppalto = T.KRifAppalto AND D.FlTipoDocumento = 999 AND "
                     "D.KTestaDoc = M.KMovConT\n"
                     "WHERE S.KScadenze = :K AND S.TipoScadenza = 2\nORDER BY T.KRifAppalto"),
      {{QStringLiteral("K"), KScadenze}});
  // No row means not blocked: the instalment is not of type 2, its supplier is not flagged, or its
  // movement has no link.
  return r && IntOf((*r)[0]) == 1;
}
