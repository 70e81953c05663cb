// TDMISBas: the e-mail addresses of printed documents, the credit check, and
// row helpers (detail copy, acquired invoices, competence dates of the rows,
// row numbers).
#include "erp/documents/DMI_SBas.h"

#include <QCoreApplication>
#include <cmath>
#include <QDate>
#include <QGuiApplication>

#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/MdiMainBase.h"

using namespace sqlrows;

namespace {

// The first account of a print query and whether every row is of it; the
// destination of its first row by the rule of the recipient or of the copy.
struct ContoStampa {
  // Both are taken from the first row even when later rows differ, and stay empty for a result
  // without rows, so callers test Unico before they use them.
  QString Tipo, Conto;
  int Destinazione = 0;
  // Also false for a query without rows: an empty print has no account to write to.
  bool Unico = false;
};

// Runs a copy of the print query, same text, parameter values and connection, so the caller's Q
// keeps its position. With negativoZero a negative document type has destination 0; without it
// such a type falls through to the last branch and reads IdDestinazione.
ContoStampa LeggiContoStampa(TXQuery* Q, const QString& campoTipo, const QString& campoConto, int tipoDoc,
                             bool negativoZero) {
  ContoStampa c;
  TXQuery copia;
  copia.SetSQLConnection(Q->Database());
  copia.SetSQLText(Q->SQLText());
  copia.Params().AssignValues(Q->Params());
  copia.Open();
  if (copia.Eof()) return c;
  c.Tipo = copia.FieldByName(campoTipo)->AsString();
  c.Conto = copia.FieldByName(campoConto)->AsString();
  // A print query need not carry the destination columns: a missing one counts as 0.
  auto intero = [&](const char* nome) {
    const TXField* f = copia.FindField(QLatin1StringView(nome));
    return f ? f->AsInteger() : 0;
  };
  if (negativoZero && tipoDoc < 0) {
    c.Destinazione = 0;
  } else if (tipoDoc == 0 || tipoDoc == 1 || tipoDoc == 2 || tipoDoc == 4) {
    // For these types IdDestinazioneAmm wins when it is above zero: 7 beside an IdDestinazione of
    // 3 gives 7, while 0 beside 3 gives 3.
    const int amm = intero("IdDestinazioneAmm");
    c.Destinazione = amm > 0 ? amm : intero("IdDestinazione");
  } else {
    c.Destinazione = intero("IdDestinazione");
  }
  // Still on the first row here, which matches itself. The first row of another account ends the
  // walk with Unico false.
  for (; !copia.Eof(); copia.Next())
    if (copia.FieldByName(campoTipo)->AsString() != c.Tipo || copia.FieldByName(campoConto)->AsString() != c.Conto)
      return c;
  c.Unico = true;
  return c;
}

// A day of a dataset's date field, 0 for none.
DayNumber Giorno(TDataSet* ds, const char* campo) { return std::floor(FieldDay(ds, QString::fromLatin1(campo))); }

// The year counts as well as the month: 1 and 31 March 2024 match, March 2023 and March 2024 do
// not. A day number without a valid date never matches.
bool StessoMese(DayNumber a, DayNumber b) {
  const QDate x = dateFromDayNumber(a), y = dateFromDayNumber(b);
  return x.isValid() && y.isValid() && x.year() == y.year() && x.month() == y.month();
}

}  // namespace

// Assigning a fresh object resets every member at once, so a member added to the struct later
// needs no change here.
void InitLetteraIntento(tLetteraIntento& l) { l = tLetteraIntento{}; }

// Gives an address only when the whole print belongs to one account. The GetIndirizzoEMail hook is
// asked first; if it is not set or gives nothing, two document types fall back on a table of their
// own. Every other case ends in an empty string, exceptions included, so a caller cannot tell a
// failed query from an account without an address.
QString TDMISBas::GetEMailAddressDaStampaDocs(TXQuery* Q, const QString& IdContoTp, const QString& IdConto,
                                              int FlTipoDocumento) {
  try {
    if (!Q) return {};
    const ContoStampa c = LeggiContoStampa(Q, IdContoTp, IdConto, FlTipoDocumento, true);
    if (!c.Unico) return {};
    QString indirizzo =
        GetIndirizzoEMail ? GetIndirizzoEMail(c.Tipo, c.Conto, c.Destinazione, FlTipoDocumento) : QString();
    if (!indirizzo.isEmpty()) return indirizzo;
    QString tabella;
    // The fallback needs both the document type and the matching account type. The table name
    // cannot be a bound parameter, so it goes into the statement as text; it is one of these two
    // literals.
    if (FlTipoDocumento == 4 && c.Tipo == QLatin1String("CP")) tabella = QStringLiteral("ClientiProvv");
    if (FlTipoDocumento == 14 && c.Tipo == QLatin1String("FP")) tabella = QStringLiteral("FornitoriProvv");
    if (tabella.isEmpty()) return {};
    const auto r =
        FirstRow(Database(), QStringLiteral("SELECT EMail, EMailPEC FROM %1 WHERE IdConto = :IdConto").arg(tabella),
                 {{QStringLiteral("IdConto"), TextParam(c.Conto)}});
    if (!r) return {};
    indirizzo = r->Text(QStringLiteral("EMail"));
    // EMailPEC serves only when EMail is empty.
    return indirizzo.isEmpty() ? r->Text(QStringLiteral("EMailPEC")) : indirizzo;
  } catch (const std::exception&) {
    return {};
  }
}

// Has the same single-account rule as GetEMailAddressDaStampaDocs but no fallback table, and the
// destination follows the copy rule: for type -1 and IdDestinazione 5 this hook gets 5, where the
// recipient's hook gets 0.
QString TDMISBas::GetEMailAddressCCDaStampaDocs(TXQuery* Q, const QString& IdContoTp, const QString& IdConto,
                                                int FlTipoDocumento) {
  try {
    if (!Q) return {};
    const ContoStampa c = LeggiContoStampa(Q, IdContoTp, IdConto, FlTipoDocumento, false);
    if (!c.Unico || !GetIndirizzoEMailCC) return {};
    return GetIndirizzoEMailCC(c.Tipo, c.Conto, c.Destinazione, FlTipoDocumento);
  } catch (const std::exception&) {
    return {};
  }
}

// The check itself is in the TestStatoAmmConto hook; with no hook set the answer is 0 for any
// account and amount.
int TDMISBas::TestStatoAmm(const QString& IdContoTp, const QString& IdConto, long double ValoreAggiuntivo,
                           bool /*FlForzaLettura*/) {
  return TestStatoAmmConto ? TestStatoAmmConto(IdContoTp, IdConto, ValoreAggiuntivo) : 0;
}

// Copies the detail of row AKRigoL, read from the local work table of the document type, to row
// AKRigoW of the same document through ADettQta. A type not in the list, a null dataset or a row
// without detail ends the call before the user is asked anything.
void TDMISBas::DuplicaDettaglioRigoDoc(int ATipoDocumento, int AKTesta, int AKRigoL, int AKRigoW, TDataSet* ADettQta) {
  static const struct {
    int tipo;
    const char* tabella;
  } tabelle[] = {{0, "t_BolleCliDet"},  {1, "t_FattCliDet"},  {2, "t_OrdCliDet"},    {4, "t_OffCliDet"},
                 {10, "t_BolleForDet"}, {11, "t_FattForDet"}, {12, "t_OrdForDet"},   {13, "t_FattAutDet"},
                 {14, "t_OffForDet"},   {15, "t_RdaDet"},     {20, "t_ClvBolleDet"}, {21, "t_ClvFattDet"},
                 {22, "t_ClvOrdDet"}};
  QString tabella;
  for (const auto& t : tabelle)
    if (t.tipo == ATipoDocumento) tabella = QString::fromLatin1(t.tabella);
  if (tabella.isEmpty() || !ADettQta) return;
  // Dimensions and prices are kept by the types that have them.
  const bool completo = ATipoDocumento != 13 && ATipoDocumento != 15 && (ATipoDocumento < 20 || ATipoDocumento > 23);
  // This one list drives both the SELECT and the copy below, so each name in it must exist in the
  // work table and in ADettQta.
  QStringList colonne{QStringLiteral("IdVariante"), QStringLiteral("Gruppo"), QStringLiteral("IdLotto"),
                      QStringLiteral("Quantita")};
  // Type 12, for example, copies six columns, type 15 only the four above.
  if (completo) colonne << QStringLiteral("IdDimensioneD") << QStringLiteral("Prezzo");
  if (!DMIBbas) throw XException(QStringLiteral("Modulo delle regole di base non disponibile"));
  // The rows are all in memory before the first Append, so the copies cannot turn up in the source
  // while it is being read. Those with Stato 3, marked deleted, are left out.
  const QList<SqlRow> righe =
      AllRows(DMIBbas->DatabaseLocale(),
              QStringLiteral("SELECT %1 FROM %2 WHERE Stato <> 3 AND KTestaDoc = :KTesta AND KRigoDoc = :KRigo")
                  .arg(colonne.join(QStringLiteral(", ")), tabella),
              {{QStringLiteral("KTesta"), AKTesta}, {QStringLiteral("KRigo"), AKRigoL}});
  if (righe.isEmpty()) return;
  // Any answer but Yes leaves ADettQta untouched.
  if (MostraMessaggio(QStringLiteral("Conferma copia del dettaglio? "), mtConfirmation, {mbYes, mbNo}, 0) != mrYes)
    return;
  for (const SqlRow& r : righe) {
    ADettQta->Append();
    ADettQta->FieldByName(QStringLiteral("KTestaDoc"))->SetAsInteger(AKTesta);
    ADettQta->FieldByName(QStringLiteral("KRigoDoc"))->SetAsInteger(AKRigoW);
    for (const QString& c : colonne) ADettQta->FieldByName(c)->SetAsVariant(r.Value(c));
    // Stato 2 marks a row as new, not yet stored; 0 and 1 are for stored rows, 1 once they have
    // been changed.
    ADettQta->FieldByName(QStringLiteral("Stato"))->SetAsInteger(2);
    ADettQta->Post();
  }
}

// Returns 1 for an invoice, 2 for a debit note, 3 for a credit note. The flags are tested in that
// order, so the first one set decides. 0 stands for an unknown key, a document type that
// VTipiDocumentoFE does not list (the inner join drops it) and a type with no flag set.
int TDMISBas::GetTipoDocFatAcquisite(int AKFatturaT) {
  const auto r = FirstRow(Database(),
                          QStringLiteral("SELECT T.FlFattura, T.FlNotaDebito, T.FlNotaCredito FROM FEAFattureTeste F "
                                         "INNER JOIN VTipiDocumentoFE T ON T.TipoDocumento = F.TipoDocumento "
                                         "WHERE F.KFatturaT = :KFatturaT"),
                          {{QStringLiteral("KFatturaT"), AKFatturaT}});
  if (!r) return 0;
  if (r->Int(QStringLiteral("FlFattura")) == 1) return 1;
  if (r->Int(QStringLiteral("FlNotaDebito")) == 1) return 2;
  if (r->Int(QStringLiteral("FlNotaCredito")) == 1) return 3;
  return 0;
}

// Tells whether the acquired invoice and the causale are of the same kind. An acquired credit note
// (3) agrees with a causale of 3 or 12, not with 1.
bool TDMISBas::CheckTipoDocFatAcquisite(int AKFatturaT, const QString& AIdCausale, int ATipoDocumento) {
  const int acquisita = GetTipoDocFatAcquisite(AKFatturaT);
  QString tabella;
  // Other document types have no causale table here; causale then stays 0, which matches nothing
  // below, and the result is false. An AIdCausale that is not found ends the same way.
  if (ATipoDocumento == 21) tabella = QStringLiteral("CLVCausaliFatture");
  if (ATipoDocumento == 11) tabella = QStringLiteral("CausaliFattFor");
  int causale = 0;
  if (!tabella.isEmpty()) {
    const auto r =
        FirstRow(Database(), QStringLiteral("SELECT FlTipoDocumento FROM %1 WHERE IdCausale = :IdCausale").arg(tabella),
                 {{QStringLiteral("IdCausale"), TextParam(AIdCausale)}});
    if (r) causale = r->Int(QStringLiteral("FlTipoDocumento"));
  }
  return (acquisita == 1 && (causale == 1 || causale == 11)) || (acquisita == 2 && causale == 2) ||
         (acquisita == 3 && (causale == 3 || causale == 12));
}

// Walks and writes ARigheNC, then reopens ARighe to show the result and puts it back on its
// record. Only rows whose two competence dates fall in the same month get new dates; rows spread
// over several months keep theirs.
void TDMISBas::ImpostaCompetenzaRigheDocumento(TDataSet* ATesta, TDataSet* ARighe, TDataSet* ARigheNC,
                                               DayNumber ADataCompetenzaContabile) {
  if (!ARighe || ARighe->IsEmpty()) return;
  // An open edit is settled before the rows are reopened: a changed row is posted, while an
  // untouched one is cancelled so that no empty new row gets written.
  if (ARighe->State() == dsEdit || ARighe->State() == dsInsert) {
    if (ARighe->Modified())
      ARighe->Post();
    else
      ARighe->Cancel();
  }
  const int record = ARighe->RecNo();
  // Progress and wait cursor only with a window to show them in.
  TFMDIMainBase* finestra = MainWindowBase();
  // The override cursor belongs to QGuiApplication, so a process running on a plain
  // QCoreApplication must not touch it.
  const bool cursore = finestra && qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (cursore) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // Called after the walk and from the catch. Override cursors are stacked, so each one set needs
  // its restore or the wait cursor stays on.
  auto fine = [&] {
    if (cursore) QGuiApplication::restoreOverrideCursor();
    if (finestra) finestra->ChiudiProgressBar();
  };
  try {
    RiapriDataSet(ARigheNC);
    if (finestra)
      finestra->InizializzaProgressBar(ARigheNC->RecordCount(), QStringLiteral("Aggiornamento righe in corso.."));
    int passo = 0;
    for (ARigheNC->First(); !ARigheNC->Eof(); ARigheNC->Next()) {
      // Giorno drops the time and gives 0 for no date, so a row lacking either date is left as it
      // is.
      const DayNumber inizio = Giorno(ARigheNC, "DataInizioComp"), fineComp = Giorno(ARigheNC, "DataFineComp");
      if (inizio > 0 && fineComp > 0 && StessoMese(inizio, fineComp)) {
        // The first argument picks the start (0) or the end (1) of the period. Nothing of the row
        // goes into the two calls, only the header and the accounting date.
        const DayNumber da = DataCompetenzaDoc(0, ADataCompetenzaContabile, ATesta);
        const DayNumber a = DataCompetenzaDoc(1, ADataCompetenzaContabile, ATesta);
        ARigheNC->Edit();
        ARigheNC->FieldByName(QStringLiteral("DataInizioComp"))->SetAsDateTime(MidnightOf(da));
        ARigheNC->FieldByName(QStringLiteral("DataFineComp"))->SetAsDateTime(MidnightOf(a));
        TXField* stato = ARigheNC->FindField(QStringLiteral("Stato"));
        // A stored row must show that it changed; a new one (2) keeps its mark.
        if (stato && stato->AsInteger() == 0) stato->SetAsInteger(1);
        ARigheNC->Post();
      }
      if (finestra) {
        finestra->PosizioneProgressBar(++passo);
        // Lets the window repaint during the walk. Other waiting events are delivered too, so
        // handlers may run between two rows.
        QCoreApplication::processEvents();
      }
    }
  } catch (const std::exception& e) {
    fine();
    // An XException carries its text in Message(); any other exception has only what(), read as
    // UTF-8.
    const auto* x = dynamic_cast<const XException*>(&e);
    throw XException(QStringLiteral("Errore in aggiornamento date competenza. Errore: %1 ")
                         .arg(x ? x->Message() : QString::fromUtf8(e.what())));
  }
  fine();
  RiapriDataSet(ARighe);
  if (record > 0) ARighe->SetRecNo(record);
}

// Numbers the rows from 1 in the order of the dataset. Rows of Stato 3 and above are passed over
// and use up no number: Stato 0, 3, 2 gives 1, nothing, 2.
bool TDMISBas::RicalcoloNumeroRighe(TDataSet* ATable) {
  if (!ATable) return true;
  try {
    RiapriDataSet(ATable);
    int numero = 0;
    for (ATable->First(); !ATable->Eof(); ATable->Next()) {
      TXField* stato = ATable->FieldByName(QStringLiteral("Stato"));
      if (stato->AsInteger() >= 3) continue;
      ATable->Edit();
      ATable->FieldByName(QStringLiteral("NumeroRigo"))->SetAsInteger(++numero);
      // The number is written even when it has not changed, so renumbering marks each stored row
      // it passes as changed.
      if (stato->AsInteger() == 0) stato->SetAsInteger(1);
      ATable->Post();
    }
  } catch (const std::exception&) {
    MostraMessaggio(QStringLiteral("Ricalcolo numero righe non riuscito."), mtInformation, {mbOK});
  }
  return true;
}
