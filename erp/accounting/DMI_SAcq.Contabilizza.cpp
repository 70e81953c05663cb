// The posting run of purchase documents: selection, reservations, one
// transaction per document, its checks and protocols, the supplier's row,
// the completed header; the rows that follow the supplier's come from
// GeneraRigheDocumento.
#include "erp/accounting/AccountingHelpers.h"
#include "erp/accounting/BBcsFunzioni.h"
#include "erp/accounting/DMI_SAcq.h"

#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <cmath>

#include "erp/accounting/DMI_BCge.h"
#include "erp/accounting/DMI_BPCF.h"
#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/XElencoTipiDocumento.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/MdiMainBase.h"

using namespace sqlrows;
using accountinghelpers::Imposta;
using accountinghelpers::ImpostaData;
using accountinghelpers::ImpostaImporto;
using accountinghelpers::ImpostaTesto;

namespace {

// The tables of a purchase document kind.
struct TipoAcquisto {
  // Compared with TipoDoc of the run's parameters.
  int tipo;
  const char* testa;
  const char* totali;
  // The key column has the same name in the header and in the totals table, and CompletaParametri
  // joins the two on it.
  const char* chiave;
  // Read when the caller passes no causal lookup of its own.
  const char* causali;
};
// A new purchase kind starts with a row here, since CompletaParametri refuses kinds that are not
// listed. Kind 21 also has its own condition in the selection filter of ContabilizzaFatturaAcq.
constexpr TipoAcquisto kTipi[] = {
    {11, "FattureForTeste", "FattureForTot", "KFattForT", "CausaliFattFor"},
    {13, "FattureAutTeste", "FattureAutTot", "KFattAutT", "CausaliFattAut"},
    {21, "CLVFattureTeste", "CLVFattureTot", "KFattureTT", "CLVCausaliFatture"},
};
const TipoAcquisto* TipoDi(int tipo) {
  for (const TipoAcquisto& t : kTipi)
    if (t.tipo == tipo) return &t;
  // CompletaParametri turns this null into an error before any document is read, which is why
  // ContabilizzaDocumento can use the result without a test.
  return nullptr;
}

// An invalid date gives an empty text, so a message can be built around it without a check.
QString TestoGiorno(DayNumber d) {
  const QDate g = dateFromDayNumber(std::floor(d));
  return g.isValid() ? g.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// A skipped document: nothing of it was written.
struct Salto {
  // Empty for a linked document, which adds no line to the result list.
  QString testo;
  bool riuscito = false;  // linked to an existing movement: not a failure
};

// RigaCorrente stores its keys in upper case while callers write names such as Controvalore1, so
// the search ignores case. A column that does not exist gives 0, the same as a real 0.
long double ImportoDi(const QVariantMap& riga, const char* nome) {
  for (auto it = riga.begin(); it != riga.end(); ++it)
    if (it.key().compare(QLatin1String(nome), Qt::CaseInsensitive) == 0) return AmountOf(it.value());
  return 0;
}

void Modifica(TDataSet* ds) {
  // A dataset already in edit or insert keeps its pending values; RigoFornitore opens the header's
  // edit and ContabilizzaDocumento later continues it through this test.
  if (ds->State() != dsEdit && ds->State() != dsInsert) ds->Edit();
}
// The document is taken by one conditional update in the run's
// transaction: one another run posted meanwhile is never posted again.
void PrendiDocumento(TXDatabase& db, const TParamContabilizzaAcq& P, int chiave) {
  // The condition on FlContab makes the count of touched rows the answer: of two runs on the same
  // document, the second finds the flag at 1, touches 0 rows and throws. A NULL flag counts as not
  // posted.
  const int righe =
      db.ExecSQL(QStringLiteral("UPDATE %1 SET FlContab = 1 WHERE %2 = :K AND COALESCE( FlContab, 0 ) = 0")
                     .arg(P.TabellaTesta, P.KTesta),
                 {{QStringLiteral("K"), chiave}})
          .numRowsAffected();
  if (righe != 1) throw XException(QStringLiteral("documento già contabilizzato da un altro utente"));
}

// On the way to the rollback: the edit goes with the transaction anyway.
void AnnullaInCorso(TDataSet* ds) {
  IgnoraErrori([&] {
    if (ds && (ds->State() == dsEdit || ds->State() == dsInsert)) ds->Cancel();
  });
}

// The values of a dataset's current record, by field name.
QVariantMap RigaCorrente(TDataSet* ds) {
  QVariantMap r;
  // Copies the row so that the query can move on or close. Names go in as upper case and a NULL
  // becomes an invalid QVariant, which toInt() reads as 0 and toString() as an empty text.
  for (TXField* f : ds->Fields()) r.insert(f->FieldName().toUpper(), f->IsNull() ? QVariant() : f->AsVariant());
  return r;
}
QVariant Valore(const QVariantMap& r, const char* nome) { return r.value(QString::fromLatin1(nome).toUpper()); }

}  // namespace

// ---------------------------------------------------------------------------
// Small rules

QString TDMISAcq::PrefissoDocumento() const {
  // Uses the year, causal and number that the run's loop stores before each document, so it is
  // meaningful only from then on.
  return QStringLiteral("Documento: ") + annoDoc_ + QLatin1Char('-') + causaleDoc_ + QLatin1Char('-') + numeroDoc_;
}

TDataSet* TDMISAcq::Testa() const { return _Parametri.TTeste; }

bool TDMISAcq::LeggiTotale(const QString& TipoRecord, int Progressivo, QVariantMap& riga) const {
  // The key has the form IVA#1 and must match the one ContabilizzaFatturaAcq builds when it loads
  // the totals, upper case included. When nothing is found riga is emptied, so no earlier row is
  // left in it.
  const auto it = totali_.find(TipoRecord.toUpper() + QLatin1Char('#') + QString::number(Progressivo));
  if (it == totali_.end()) {
    riga.clear();
    return false;
  }
  riga = it.value();
  return true;
}

// Lists the message first and then throws EAbort, which the run's loop takes as already told: it
// rolls the document back and shows no message box. Use it once the document has begun to write,
// for example after a protocol has been raised.
void TDMISAcq::Annulla(const QString& messaggio) {
  Risultato << messaggio;
  throw EAbort();
}

// Salto is not a std::exception, so handlers for that type do not catch it. The run's loop commits
// on a Salto instead of rolling back, hence this is for checks that come before the document's
// first write.
void TDMISAcq::Salta(const QString& messaggio) { throw Salto{messaggio}; }

// Fills the fields shared by the accounting rows of a document. The caller must have appended a
// row to TRigheCont, and Esercizio, ProtCont, IdCausale, the register and the competence flags
// must already be set by ContabilizzaDocumento; account, amounts and order number are left to the
// caller.
void TDMISAcq::InizializzaRigoContabile() {
  TDataSet* r = TRigheCont;
  TDataSet* t = Testa();
  Imposta(r, "Esercizio", Esercizio);
  Imposta(r, "Protocollo", ProtCont);
  // The movement is dated with our registration date. The supplier's own number and date,
  // NumDocEsterno and DataDocEsterno, go to NumDocumento and DataDocumento further down.
  ImpostaData(r, "DataMovimento", FieldDay(t, QStringLiteral("DataDocumento")));
  ImpostaTesto(r, "IdCausale", IdCausale);
  const auto causale = FirstRow(Database(), QStringLiteral("SELECT DsCausale FROM CausaliContab WHERE IdCausale = :C"),
                                {{QStringLiteral("C"), TextParam(IdCausale)}});
  ImpostaTesto(r, "Descrizione1", causale ? causale->Text(QStringLiteral("DsCausale")) : QString());
  ImpostaTesto(r, "Descrizione2", DsRigo);
  ImpostaTesto(r, "IdDivisa", TestoCampo(t, QStringLiteral("IdDivisa")));
  ImpostaData(r, "DataCambio", FieldDay(t, QStringLiteral("DataDocumento")));
  ImpostaImporto(r, "Cambio", NumeroCampo(t, "Cambio"));
  Imposta(r, "FlTipoDocumento", TipoDocumento);
  Imposta(r, "NumRegistro", NumRegistro);
  ImpostaTesto(r, "NumDocumento", TestoCampo(t, QStringLiteral("NumDocEsterno")));
  ImpostaData(r, "DataDocumento", FieldDay(t, QStringLiteral("DataDocEsterno")));
  Imposta(r, "IdOperatore", DatiUtenteCorrente().IdUtente);
  // A causal marked for the previous year moves the competence there while the row stays in the
  // current Esercizio. RigheContBeforePost updates the balances of this competence year.
  Imposta(r, "EsercizioComp", FlCompetenza ? EsercizioPrec : Esercizio);
  ImpostaTesto(r, "IdAgente1", QString());
  ImpostaTesto(r, "IdAgente2", QString());
  // Origin 1 is for documents that go through a VAT register and 3 for those without one.
  Imposta(r, "FlOrigine", TipoRegistro != 0 ? 1 : 3);
  // FindField is used because the column is optional: a header table without IdStagione leaves the
  // row's field alone.
  if (TXField* s = t->FindField(QStringLiteral("IdStagione"))) Imposta(r, "IdStagione", s->AsVariant());
  if (DMIBCge) DMIBCge->TrascodificaDescMovContabile(r);
}

// Copies a VAT row into the structure that the progressives take. InitDatiIva runs first, so
// members with no source here hold their initial values and nothing stays from the previous row.
void TDMISAcq::LeggiDatiIva(TDataSet* TMovIva, TDataSet* TMovIvaT, TDatiIva& Dati) {
  InitDatiIva(Dati);
  Dati.Anno = InteroCampo(TMovIva, QStringLiteral("Anno"));
  Dati.TipoRegistro = InteroCampo(TMovIva, QStringLiteral("TipoRegistro"));
  Dati.NumRegistro = InteroCampo(TMovIva, QStringLiteral("NumRegistro"));
  Dati.AnnoCompetenza = InteroCampo(TMovIva, QStringLiteral("AnnoCompetenza"));
  Dati.MeseCompetenza = InteroCampo(TMovIva, QStringLiteral("MeseCompetenza"));
  Dati.DataMovimento = FieldDay(TMovIva, QStringLiteral("DataMovimento"));
  Dati.DataDocumento = FieldDay(TMovIva, QStringLiteral("DataDocumento"));
  Dati.IdIva = TestoCampo(TMovIva, QStringLiteral("IdIva"));
  Dati.Imponibile = NumeroCampo(TMovIva, "Imponibile");
  Dati.Imposta = NumeroCampo(TMovIva, "Imposta");
  Dati.IdDivisa = TestoCampo(TMovIva, QStringLiteral("IdDivisa"));
  Dati.FlTipoDocumento = InteroCampo(TMovIva, QStringLiteral("FlTipoDocumento"));
  // The CEE mark of a VAT row is kept in FlLibero01, where a value other than 0 means yes.
  Dati.FlFatturaCEE = InteroCampo(TMovIva, QStringLiteral("FlLibero01")) != 0;
  Dati.IdContoTp = TestoCampo(TMovIva, QStringLiteral("IdContoTp"));
  Dati.IdConto = TestoCampo(TMovIva, QStringLiteral("IdConto"));
  // Comes from the document being posted and not from the row.
  Dati.IdCausale = IdCausale;
  Dati.KRegivaT = 0;
  // The deduction flag belongs to the VAT head; without a head it is 0.
  Dati.FlDetrazioneIva = TMovIvaT ? InteroCampo(TMovIvaT, QStringLiteral("FlDetrazioneIva")) : 0;
}

// Answers from the caller's lookup when there is one, otherwise with a query. With the lookup, the
// table is opened if needed and its current record moves to the account. An account that does not
// exist is not usable.
bool TDMISAcq::TestContoUtilizzabile(TDataSet* lkPianoConti, int Limite, const QString& IdConto,
                                     const QString& IdContoTp) {
  if (lkPianoConti) {
    if (!lkPianoConti->Active()) lkPianoConti->Open();
    if (!lkPianoConti->Locate(QStringLiteral("IdContoTp;IdConto"), QVariantList{IdContoTp, IdConto})) return false;
    // The limit is excluded: with Limite 9 an account in state 8 passes and one in state 9 does
    // not.
    return InteroCampo(lkPianoConti, QStringLiteral("IdStato")) < Limite;
  }
  const auto r =
      FirstRow(Database(), QStringLiteral("SELECT IdStato FROM PianoConti WHERE IdContoTp = :T AND IdConto = :C"),
               {{QStringLiteral("T"), TextParam(IdContoTp)}, {QStringLiteral("C"), TextParam(IdConto)}});
  return r && r->Int(QStringLiteral("IdStato")) < Limite;
}

// Ends the document's transaction either way. Errors are shown here and returned as false, so the
// caller tests the result and does not catch.
bool TDMISAcq::ChiudiTransazione(bool Conferma) {
  TXDatabase& db = Database();
  try {
    // No open transaction counts as success, which lets the outer error handler of the run call
    // this even when the failure came before any document.
    if (!db.InTransaction()) return true;
    if (Conferma) {
      db.Commit();
      return true;
    }
    // On a rollback the datasets still hold rows that the database is about to forget, so each one
    // is cancelled and closed. A dataset through which a document can write belongs in this list,
    // or its stale row would outlive the rollback.
    for (TDataSet* t : std::initializer_list<TDataSet*>{TRSMovConT,
                                                        trsMovCon,
                                                        TRSMovIvaT,
                                                        TRSMovIva,
                                                        TRSContiSaldi,
                                                        TRSScadenze,
                                                        TRSProgrIva,
                                                        TRSProgrCliFor,
                                                        _Parametri.TRSFattureT,
                                                        TRSProtCont,
                                                        TRSProtIva,
                                                        TRSProtPart,
                                                        TRSMovComT,
                                                        TRSMovComm,
                                                        TRSSaldiCom,
                                                        TRSScadenzeNew,
                                                        TRSCSMovimentiTransitori,
                                                        TRSNAPMovimentiT,
                                                        TRSNAPMovimentiD,
                                                        TRSLettereIntentoDoc,
                                                        TRSMovRitenute,
                                                        TRSProgrPercepente,
                                                        TRSProgrINAIL}) {
      // Entries may be null, as those taken from the parameters or from tables not in use.
      if (!t) continue;
      AnnullaInCorso(t);
      // Closing before the rollback: its changes are dropped by it.
      IgnoraErrori([&] { ChiudiClientTable(t); });
    }
    db.Rollback();
    return true;
  } catch (const std::exception& e) {
    MostraMessaggio(QString::fromUtf8(e.what()), mtWarning, {mbOK});
    return false;
  }
}

// Outside that accounting regime the answer is true without looking at the document, so true does
// not prove that a down payment exists.
bool TDMISAcq::TestAccontoPresente(TDataSet* TTesta) {
  // The down payment matters only in simplified cash-basis accounting
  // (BCSP 01, through the configuration store).
  if (!ContabilitaSemplificataCassa()) return true;
  // Compared at the decimals of the document's currency, so DecValore must already be set by
  // ContabilizzaDocumento.
  return ConfrontaValori(DecValore, NumeroCampo(TTesta, "Acconto"), 0) != 0;
}

// ---------------------------------------------------------------------------
// Row handlers

void TDMISAcq::RigheContBeforePost(TDataSet* ds, bool reale) {
  const int dec = DecValore;
  // Turns a negative amount into a positive one on the other side: Dare -50 with Avere 0 becomes
  // Dare 0 and Avere 50. The opposite side is overwritten, not added to, so a row should carry
  // just one side.
  auto sposta = [&](const char* dare, const char* avere) {
    TXField* d = ds->FieldByName(QLatin1String(dare));
    TXField* a = ds->FieldByName(QLatin1String(avere));
    if (ConfrontaValori(dec, d->AsFloat(), 0) < 0) {
      a->SetAsFloat(-d->AsFloat());
      d->SetAsFloat(0);
    } else if (ConfrontaValori(dec, a->AsFloat(), 0) < 0) {
      d->SetAsFloat(-a->AsFloat());
      a->SetAsFloat(0);
    }
  };
  sposta("Dare", "Avere");
  sposta("DareDivisa", "AvereDivisa");
  const QString conto = TestoCampo(ds, QStringLiteral("IdConto"));
  // Preview rows go through this check too, so a simulation reports an unusable account just as a
  // real posting would. The limit of 9 refuses accounts in state 9.
  if (!TestContoUtilizzabile(nullptr, 9, conto, TestoCampo(ds, QStringLiteral("IdContoTp"))))
    Annulla(PrefissoDocumento() + QStringLiteral(" : Codice conto <") + conto + QStringLiteral("> non valido"));
  // A preview row stops here because the balances belong to the real accounts.
  if (!reale) return;
  // Runs after the swap of sides, so the balances receive the amounts as the row will store them.
  // A failure cancels the whole document, since a row without its balance would leave the two out
  // of step.
  if (!DMIBCge || !DMIBCge->AggiornaSaldiConti(TRSContiSaldi, TestoCampo(ds, QStringLiteral("IdContoTp")), conto,
                                               QString(), QString(), InteroCampo(ds, QStringLiteral("EsercizioComp")),
                                               0, NumeroCampo(ds, "Dare"), NumeroCampo(ds, "Avere"), 0, 0, 0))
    Annulla(PrefissoDocumento() + QStringLiteral(" : Errore in aggiornamento saldi contabili"));
}

// Updates the VAT progressives and then those of the customer or supplier, before the row is
// stored. Either failure throws, so the row is not posted and the document is rolled back.
void TDMISAcq::TRSMovIvaBeforePost(TDataSet* ds) {
  LeggiDatiIva(ds, TRSMovIvaT, DatiIva);
  TDatiIva vuoti;
  InitDatiIva(vuoti);
  if (!DMIBCge || !DMIBCge->AggiornaProgressiviIva(TRSProgrIva, nullptr, nullptr, vuoti, DatiIva, 0, 0, 0, true))
    throw XException(QStringLiteral("Errore in aggiornamento progressivi Iva"));
  // Set after the update has succeeded and before the row is stored, so the flag is saved with the
  // row it speaks of; FlProgrCliFor below works the same way.
  Imposta(ds, "FlProgrIva", 1);
  // PrimoRecord is set to true by the run's loop at the start of each document. DMIBCge needs no
  // new test here because the check above has already thrown when it is null.
  if (!DMIBCge->AggiornaProgrCliFor(TRSProgrCliFor, nullptr, vuoti, DatiIva, 0, PrimoRecord))
    throw XException(QStringLiteral("Errore in aggiornamento progressivi cli/for"));
  Imposta(ds, "FlProgrCliFor", 1);
}

// ---------------------------------------------------------------------------
// The run

void TDMISAcq::CompletaParametri(TParamContabilizzaAcq& p) {
  // Fills the gaps in the run's own copy of the parameters; what the caller has set is kept. The
  // order matters: key and table names come first because the datasets and queries below are built
  // from them.
  const TipoAcquisto* tipo = TipoDi(p.TipoDoc);
  if (!tipo) throw XException(QStringLiteral("Tipo documento <%1> non previsto").arg(p.TipoDoc));
  if (p.KTesta.isEmpty()) p.KTesta = QString::fromLatin1(tipo->chiave);
  if (p.TabellaTesta.isEmpty()) p.TabellaTesta = QString::fromLatin1(tipo->testa);
  if (p.TabellaTotali.isEmpty()) p.TabellaTotali = QString::fromLatin1(tipo->totali);
  // One component serves all the document kinds, so it is closed before its table name and its
  // condition change.
  if (!p.TRSFattureT) {
    trsFattForT->Close();
    trsFattForT->SetXTableName(p.TabellaTesta);
    trsFattForT->SetXWhereVuoto(p.KTesta + QStringLiteral(" = -1"));
    p.TRSFattureT = trsFattForT;
  }
  // With no separate dataset for reading the headers, the one that writes them is read too.
  if (!p.TTeste) p.TTeste = p.TRSFattureT;
  // The selection and the totals: a line "WHERE " that the run replaces.
  if (!p.qSel) {
    // WHERE must stand on a line of its own, because the run looks for a line that starts with it
    // and replaces it whole. The aliases T and TS are the ones used by the filter terms; TS is
    // joined for the condition on the payment's IdTipoMovimento. The ORDER BY also sets the order
    // in which protocols are given out.
    qSel->SetSQLText(
        QStringLiteral("SELECT T.*\r\nFROM %1 T\r\nLEFT JOIN Pagamenti TS ON ( TS.IdPagamento = T.IdPagamento "
                       ")\r\nWHERE \r\nORDER BY T.DataDocumento, T.Serie, T.Numero")
            .arg(p.TabellaTesta));
    p.qSel = qSel;
  }
  if (!p.qTotali) {
    // The header is joined under the same alias T, so the filter written for the selection works
    // here unchanged and brings the totals of the same documents.
    qTotali->SetSQLText(
        QStringLiteral("SELECT TT.*\r\nFROM %1 TT\r\nINNER JOIN %2 T ON ( T.%3 = TT.%3 )\r\nLEFT JOIN "
                       "Pagamenti TS ON ( TS.IdPagamento = T.IdPagamento )\r\nWHERE \r\nORDER BY TT.%3, "
                       "TT.TipoRecord, TT.Progressivo")
            .arg(p.TabellaTotali, p.TabellaTesta, p.KTesta));
    p.qTotali = qTotali;
  }
}

// Headers and totals are read into memory first, then each document is posted on its own, so a
// failure costs that document and the run goes on to the next. True means that all documents and
// the final balances succeeded. NumCont is increased from the caller's value and is not reset
// here.
bool TDMISAcq::ContabilizzaFatturaAcq(const TParamContabilizzaAcq& Parametri, QStringList& _Risultato, int& _Esercizio,
                                      int& _ProtDa, int& _ProtA, int& NumCont, QString& NumUltMovCon) {
  // 1.
  _Parametri = Parametri;
  Risultato.clear();
  ListaConti.clear();
  Esercizio = ProtDa = ProtA = 0;
  // Decides between a real posting and a simulation: without it rows go to tmpMovCon, no protocol
  // is raised and no transaction is opened.
  FlDef = Parametri.FlDefinitiva;
  // An answer meant for all documents lasts for one run, so the question is armed again here.
  chiediRiuso_ = true;
  riusaSempre_ = false;
  prenotati_.clear();
  TuttiOK = false;
  TXDatabase& db = Database();
  TFMDIMainBase* finestra = MainWindowBase();
  // The wait cursor needs a QGuiApplication; under a plain QCoreApplication those calls are left
  // out.
  const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  // Record what has really been started, so that the closing step undoes just that; an override
  // cursor restored without having been set would upset the caller's own.
  bool cursore = false, barra = false;
  auto fine = [&] {
    // End of run: balances of the suppliers touched, progress, lists,
    // the reservations of this run.
    if (FlDef && DMIBbas) {
      // Entries are a two-letter account type joined to the account code: FO00123 is split into FO
      // and 00123. ContabilizzaDocumento builds them the same way, so the type must be two
      // characters long.
      for (const QString& c : ListaConti) {
        bool ok = false;
        try {
          ok = DMIBbas->AggiornaSaldiCF(c.left(2), c.mid(2), 1001);
        } catch (...) {
          // Told below: the account's line in the list, and the run is not all done.
        }
        if (!ok) {
          Risultato << QStringLiteral("Conto: ") + c.left(2) + QLatin1Char('-') + c.mid(2) +
                           QStringLiteral(" : Errore in calcolo saldi progressivi");
          TuttiOK = false;
        }
      }
    }
    if (barra && finestra) finestra->ChiudiProgressBar();
    if (cursore) QGuiApplication::restoreOverrideCursor();
    // Copied after the balances because their errors add lines to the list.
    _Risultato = Risultato;
    _Esercizio = Esercizio;
    _ProtDa = ProtDa;
    _ProtA = ProtA;
    ListaConti.clear();
    if (tmpMovCon->Active()) tmpMovCon->Close();
    // Only what this run reserved, on this connection: another user's run
    // of the same program keeps its documents.
    for (const QString& k : prenotati_) db.Rilascia(_Parametri.TabellaTesta, _Parametri.Programma, k);
    prenotati_.clear();
  };
  try {
    // Must run before the filter is built, since table names, key and queries are taken from the
    // completed copy.
    CompletaParametri(_Parametri);
    const TParamContabilizzaAcq& P = _Parametri;
    // 2. The filter, codes as literals of the connection.
    QString filtro = QStringLiteral(" T.FlContab = 0 AND ");
    // For kind 21, documents whose KRifFattAcq holds a reference are left out.
    if (P.TipoDoc == 21) filtro += QStringLiteral(" T.KRifFattAcq = 0 AND ");
    auto numero = [&](const char* termine, int v) {
      // Each term ends with the joining AND, so terms can be added in any number; the last one is
      // cut off at the end.
      filtro += QLatin1String(termine) + QString::number(v) + QStringLiteral(" AND ");
    };
    auto data = [&](const char* termine, DayNumber v) {
      filtro += QLatin1String(termine) + db.FormatDataSQL(dateFromDayNumber(std::floor(v))) + QStringLiteral(" AND ");
    };
    auto testo = [&](const char* termine, const QString& v) {
      // A code that contains a quote stays one literal, because the connection does the quoting.
      filtro += QLatin1String(termine) + db.LetteraleSQLUnicode(v) + QStringLiteral(" AND ");
    };
    if (P.AnnoDa != 0) numero(" T.Anno >= ", P.AnnoDa);
    if (P.AnnoA != 0) numero(" T.Anno <= ", P.AnnoA);
    // Series 0 is a real series, so a negative value means no limit, while for years and numbers 0
    // has that meaning.
    if (P.SerieDa >= 0) numero(" T.Serie >= ", P.SerieDa);
    if (P.SerieA >= 0) numero(" T.Serie <= ", P.SerieA);
    if (P.NumeroDa != 0) numero(" T.Numero >= ", P.NumeroDa);
    if (P.NumeroA != 0) numero(" T.Numero <= ", P.NumeroA);
    if (std::floor(P.DataDa) > 0) data(" T.DataDocumento >= ", P.DataDa);
    if (std::floor(P.DataA) > 0) data(" T.DataDocumento <= ", P.DataA);
    if (!P.IdCausaleDa.isEmpty()) testo(" T.IdCausale >= ", P.IdCausaleDa);
    if (!P.IdCausaleA.isEmpty()) testo(" T.IdCausale <= ", P.IdCausaleA);
    if (!P.IdTipoMovimento.isEmpty()) testo(" TS.IdTipoMovimento = ", P.IdTipoMovimento);
    if (!P.IdContoDa.isEmpty()) testo(" T.IdFornitore >= ", P.IdContoDa);
    if (!P.IdContoA.isEmpty()) testo(" T.IdFornitore <= ", P.IdContoA);
    // Removes the last joining AND, five characters with its two spaces. There is always one to
    // remove, as the filter starts with the FlContab term.
    filtro.chop(5);
    // Both queries receive the same filter; if they differed, a document could be posted without
    // its totals.
    for (TXQuery* q : {P.qSel, P.qTotali}) {
      q->Close();
      if (!q->SQLConnection()) q->SetSQLConnection(&db);
      QStringList righe = q->SQL();
      bool sostituita = false;
      for (QString& r : righe) {
        // Replaces the first such line completely, so any condition a caller's query had on it is
        // lost and must be on another line.
        if (r.trimmed().startsWith(QLatin1String("WHERE"), Qt::CaseInsensitive)) {
          r = QStringLiteral("WHERE ") + filtro;
          sostituita = true;
          break;
        }
      }
      // Without this stop, a query lacking the line would run unfiltered and take in documents
      // nobody selected, those already posted included.
      if (!sostituita) throw XException(QStringLiteral("Selezione dei documenti senza condizione WHERE"));
      q->SetSQL(righe);
    }
    // 3.
    P.qSel->Open();
    QList<QVariantMap> documenti;
    // Read to the end before anything is posted, so changes to the header table during the run
    // cannot alter the list.
    for (P.qSel->First(); !P.qSel->Eof(); P.qSel->Next()) documenti << RigaCorrente(P.qSel);
    if (documenti.isEmpty()) {
      MostraMessaggio(QStringLiteral("Nessun documento trovato"), mtInformation, {mbOK});
      fine();
      return false;
    }
    P.qTotali->Open();
    // Totals by document key and then by record type and progressive, for example IVA#2 for the
    // second VAT total. The loop hands a document's map to LeggiTotale through totali_.
    QHash<int, QMap<QString, QVariantMap>> totaliDoc;
    const QString chiaveTesta = P.KTesta.toUpper();
    for (P.qTotali->First(); !P.qTotali->Eof(); P.qTotali->Next()) {
      const QVariantMap r = RigaCorrente(P.qTotali);
      totaliDoc[r.value(chiaveTesta).toInt()].insert(Valore(r, "TipoRecord").toString().trimmed().toUpper() +
                                                         QLatin1Char('#') +
                                                         QString::number(Valore(r, "Progressivo").toInt()),
                                                     r);
    }
    P.qTotali->Close();
    if (!FlDef) {
      tmpMovCon->Close();
      tmpMovCon->SetDatabase(&DatabaseLocale());
      // The preview table lives in the local database and must be empty, or rows of an earlier
      // simulation would mix with the new ones; if it cannot be emptied the run ends.
      if (!PulisciTabella(tmpMovCon, false, true)) {
        fine();
        return false;
      }
    }
    // Preview protocols count up from here, 1 for the first document. A real posting replaces the
    // value with the one read from ProtContabili.
    ProtCont = 0;
    Contatore = 0;
    if (gui) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      cursore = true;
    }
    // 4. Every document reserved before anything is written; first this
    // connection's own leftovers of them are let go.
    if (FlDef) {
      for (const QVariantMap& d : documenti)
        db.Rilascia(P.TabellaTesta, P.Programma, Valore(d, P.KTesta.toLatin1()).toString());
      for (const QVariantMap& d : documenti) {
        const QString k = d.value(chiaveTesta).toString();
        // One refused document stops the whole run before any posting. The closing step then
        // releases the documents reserved so far.
        if (!db.Prenota(P.TabellaTesta, P.Programma, k)) {
          Risultato << QStringLiteral("Attenzione, il documento <") + Valore(d, "Anno").toString() + QLatin1Char('/') +
                           Valore(d, "Serie").toString() + QLatin1Char('/') + Valore(d, "Numero").toString() +
                           QStringLiteral(
                               "> è attualmente in uso da un altro utente.\r\nLa contabilizzazione al momento "
                               "non può essere effettuata.");
          TuttiOK = false;
          fine();
          return false;
        }
        // Added only after the reservation has succeeded, because the closing step releases what
        // is in this list.
        prenotati_ << k;
      }
    }
    // 5.
    TuttiOK = true;
    if (finestra) {
      finestra->InizializzaProgressBar(int(documenti.size()), QStringLiteral("Elaborazione in corso. Attendere..."));
      barra = true;
    }
    int posizione = 0;
    for (const QVariantMap& d : documenti) {
      PrimoRecord = true;
      TuttoOK = true;
      // The members below feed PrefissoDocumento and LeggiTotale, so they are set before the
      // document is processed and serve its error messages as well.
      chiaveDoc_ = d.value(chiaveTesta).toInt();
      annoDoc_ = Valore(d, "Anno").toString();
      causaleDoc_ = Valore(d, "IdCausale").toString();
      numeroDoc_ = Valore(d, "Numero").toString();
      totali_ = totaliDoc.value(chiaveDoc_);
      // The state to return to if a simulated document fails: its rows will have keys above this
      // counter, and its protocol goes back to the value saved next.
      const int inizioSimulazione = Contatore;
      const int protPrima = ProtCont;
      try {
        ContabilizzaDocumento(chiaveDoc_);
        if (!saltato_) {
          ++NumCont;
          NumUltMovCon = QStringLiteral("Registrazione: ") + QString::number(Esercizio) + QLatin1Char('/') +
                         QString::number(ProtCont) + QStringLiteral(" - Protocollo Iva: ") + QString::number(ProtIva);
          if (ProtIvaCEE != 0) NumUltMovCon += QStringLiteral(" - Protocollo Iva CEE: ") + QString::number(ProtIvaCEE);
          // The first document posted fixes the lower end of the protocol range and each later one
          // moves the upper end.
          if (ProtDa == 0) ProtDa = ProtCont;
          ProtA = ProtCont;
        }
        // Thrown inside the try, so a failed commit goes through the same rollback and message as
        // any other error of the document.
        if (FlDef && !ChiudiTransazione(true)) throw XException(QStringLiteral("Errore in chiusura transazione"));
      } catch (const Salto& s) {
        if (!s.testo.isEmpty()) Risultato << s.testo;
        // A linked document counts as done and reports the registration it was linked to; any
        // other skip makes the run incomplete.
        if (s.riuscito)
          NumUltMovCon = collegamento_;
        else
          TuttoOK = false;
        // A skip commits as well: linking has written the header and those changes must stay,
        // while a plain skip has nothing to undo.
        if (FlDef && !ChiudiTransazione(true))
          Risultato << PrefissoDocumento() + QStringLiteral(" : Errore in chiusura transazione");
      } catch (const std::exception& e) {
        // Annulla has already listed its message when it throws EAbort, so an EAbort gets no
        // second line and no message box.
        const bool silenzioso = dynamic_cast<const EAbort*>(&e) != nullptr;
        const QString messaggio = MessaggioDi(e);
        if (!silenzioso) Risultato << PrefissoDocumento() + QStringLiteral(" : ") + messaggio;
        if (FlDef) {
          ChiudiTransazione(false);
        } else {
          // The simulated rows of a cancelled document go with it.
          ProtCont = protPrima;
          // Only the in-memory preview: the error is already in the list.
          IgnoraErrori([&] {
            // Deletes from the last row back to the saved counter: with 12 saved, rows 13 to 15 go
            // and 12 stays. This relies on KMovCon rising in the order of the rows.
            for (tmpMovCon->Last(); !tmpMovCon->Bof() && tmpMovCon->RecordCount() > 0;) {
              if (InteroCampo(tmpMovCon, QStringLiteral("KMovCon")) <= inizioSimulazione) break;
              tmpMovCon->Delete();
              tmpMovCon->Last();
            }
          });
          // The keys of the removed rows are used again by the next document.
          Contatore = inizioSimulazione;
        }
        // Shown after the rollback, so a posting does not hold its transaction open while the user
        // reads.
        if (!silenzioso) MostraMessaggio(messaggio, mtWarning, {mbOK});
        TuttoOK = false;
      }
      if (!TuttoOK) TuttiOK = false;
      if (finestra) finestra->PosizioneProgressBar(++posizione);
      // Lets the window repaint between documents, after the document's transaction has been ended
      // above.
      QCoreApplication::processEvents();
    }
    // The balances at the end count too: a run whose balances failed is not all done.
    fine();
    return TuttiOK;
  } catch (const std::exception& e) {
    // Errors outside a single document arrive here, such as an unknown kind or a failing
    // selection. They end the run, and the closing step still releases the reservations and
    // restores the window.
    if (!dynamic_cast<const EAbort*>(&e)) Risultato << MessaggioDi(e);
    if (FlDef) ChiudiTransazione(false);
    fine();
    return false;
  }
}

// Works in three stages. Checks come first and leave through Salta while nothing has been written;
// then the protocols are raised, and from there on errors must throw so that the loop rolls back;
// last come the rows and the completed header. A new check that skips a document belongs before
// the accounting protocol is raised.
void TDMISAcq::ContabilizzaDocumento(int chiave) {
  TXDatabase& db = Database();
  const TParamContabilizzaAcq& P = _Parametri;
  const QString prefisso = PrefissoDocumento();
  // The members below belong to one document and live in the module, so they are reset each time;
  // a split-payment amount or a VAT account left from the previous document would otherwise enter
  // this one.
  saltato_ = false;
  collegamento_.clear();
  riusoProt_ = false;
  ProtIva = ProtIvaCEE = 0;
  KMovconBase = 0;
  kMovConT_ = 0;
  sospeso_ = false;
  ivaInd_ = ivaIndDiv_ = 0;
  SezioneCont = SezioneIVA = 1;
  IdContoIva1.clear();
  IdContoIva2.clear();
  IdContoIva3.clear();
  IdContoIva4.clear();
  DsRigo.clear();
  FlSplitPayment = false;
  KMovconSplit = 0;
  ImportoSplit = ImportoSplitDiv = 0;
  // 6.
  if (FlDef) {
    // Closed and opened again for each document, so they hold nothing of the previous one and use
    // the run's connection. This happens before the transaction starts.
    for (TXClientTable* t :
         {TRSMovConT, trsMovCon, TRSMovIvaT, TRSMovIva, TRSContiSaldi, TRSProgrIva, TRSProgrCliFor, TRSProtCont,
          TRSProtIva, TRSLettereIntentoDoc, TRSScadenze, TRSScadenzeNew, TRSNAPMovimentiT, TRSNAPMovimentiD}) {
      ChiudiClientTable(t);
      t->SetDBConnection(&db);
      t->Open();
    }
    if (auto* ct = dynamic_cast<TXClientTable*>(P.TRSFattureT)) {
      ChiudiClientTable(ct);
      ct->SetDBConnection(&db);
      ct->Open();
    }
    // Everything from here to the end of the document is one unit; the loop in
    // ContabilizzaFatturaAcq commits it or rolls it back.
    db.StartWriteTransaction();
    // The row routines write through TRigheCont and need not know whether they fill the real table
    // or the preview.
    TRigheCont = trsMovCon;
  } else {
    TRigheCont = tmpMovCon;
    // A preview opens the header dataset if it is closed but leaves one already open untouched,
    // since nothing is written through it.
    if (auto* ct = dynamic_cast<TXClientTable*>(P.TRSFattureT)) {
      if (!ct->Active()) {
        ct->SetDBConnection(&db);
        ct->Open();
      }
    }
  }
  // 7.
  TDataSet* testa = P.TTeste;
  if (!testa->Active()) testa->Open();
  // The loop holds a copy of the header; here the dataset itself is placed on the document and its
  // current values are read.
  if (!testa->Locate(P.KTesta, chiave)) throw XException(QStringLiteral("Errore in lettura testa documento"));
  // Two dates with different roles: this one is the registration date and decides fiscal year and
  // register order, while dataEst is the supplier's and serves to find duplicates and late
  // purchases.
  const DayNumber dataDoc = FieldDay(testa, QStringLiteral("DataDocumento"));
  const DayNumber dataEst = FieldDay(testa, QStringLiteral("DataDocEsterno"));
  const QString numEst = TestoCampo(testa, QStringLiteral("NumDocEsterno"));
  const int anno = InteroCampo(testa, QStringLiteral("Anno"));
  IdFornitoreTp = TestoCampo(testa, QStringLiteral("IdFornitoreTp"));
  IdFornitore = TestoCampo(testa, QStringLiteral("IdFornitore"));
  // A header without an account type belongs to a supplier.
  if (IdFornitoreTp.isEmpty()) IdFornitoreTp = QStringLiteral("FO");

  // 8. The same supplier document already registered.
  const auto registrato =
      FirstRow(db,
               QStringLiteral(
                   "SELECT I.KMovCon, I.NumRegistro, I.NRegistrazione, C.Esercizio, C.Protocollo\r\nFROM MovIva I\r\n"
                   "INNER JOIN MovContabili C ON ( C.KMovCon = I.KMovCon )\r\nWHERE I.IdContoTp = 'FO' AND I.IdConto = "
                   ":IdConto AND I.DataDocumento = :DataDocumento AND I.NumDocumento = :NumDocumento"),
               {{QStringLiteral("IdConto"), TextParam(IdFornitore)},
                {QStringLiteral("DataDocumento"), MidnightOf(dataEst)},
                {QStringLiteral("NumDocumento"), TextParam(numEst)}});
  // Three ways on from a duplicate: No skips the document; Yes followed by a link attaches it to
  // the movement found; Yes without a link posts it again. A preview does not offer the link, as
  // it writes nothing.
  if (registrato) {
    if (MostraMessaggio(prefisso + QStringLiteral(" già presente in contabilità. Proseguo ? "), mtConfirmation,
                        {mbYes, mbNo}) == mrYes) {
      if (FlDef && MostraMessaggio(QStringLiteral("Si desidera collegare il documento al movimento contabile ? "),
                                   mtConfirmation, {mbYes, mbNo}) == mrYes) {
        // Taken before the header is edited, so a document posted by someone else in the meantime
        // throws here and is left as it is.
        PrendiDocumento(db, P, chiave);
        Modifica(P.TRSFattureT);
        Imposta(P.TRSFattureT, "KMovConDoc", registrato->Int(QStringLiteral("KMovCon")));
        Imposta(P.TRSFattureT, "FlContab", 1);
        // The header keeps only the reference to the movement; its own protocol, open-item and
        // effect references are cleared, as at the end of a normal posting.
        for (const char* c : {"NRegistrazione", "NRegistrazioneCEE", "ProtocolloPart", "KEffetto"})
          Imposta(P.TRSFattureT, c, 0);
        ImpostaTesto(P.TRSFattureT, "RifEffetti", QString());
        P.TRSFattureT->Post();
        // Linked, not posted: the run's last registration is the one found.
        collegamento_ = QStringLiteral("Registrazione: ") + registrato->Text(QStringLiteral("Esercizio")) +
                        QLatin1Char('/') + registrato->Text(QStringLiteral("Protocollo")) +
                        QStringLiteral(" - Protocollo Iva: ") + registrato->Text(QStringLiteral("NRegistrazione"));
        // Leaves the method at once without counting as a failure. The loop commits the link and
        // does not increase NumCont.
        throw Salto{QString(), true};
      }
    } else {
      Salta(prefisso + QStringLiteral(" : già presente su registro Iva ") +
            registrato->Text(QStringLiteral("NumRegistro")) + QLatin1Char('/') +
            registrato->Text(QStringLiteral("NRegistrazione")));
    }
  }

  // 9. Fiscal year.
  {
    QString msg;
    // A negative year means the date cannot be posted and msg says why; a module that does not
    // exist takes the same way out. Past the test on the result DMIBCge is known to exist, and the
    // steps below use it without checking.
    Esercizio = DMIBCge ? DMIBCge->ControlloDataMC(dataDoc, msg, false) : -1;
    if (!DMIBCge) msg = QStringLiteral("Modulo di contabilità generale non creato");
    if (Esercizio < 0) Salta(prefisso + QStringLiteral(" : ") + msg);
    DMIBCge->LeggiDatiEsercizio(dataDoc, DatiEsercizio, false);
    DatiEsercizioPrec = TDatiProtCont{};
    // Year 0 means there is no previous one, and DatiEsercizioPrec keeps the empty values just
    // assigned.
    if (DatiEsercizio.EsercizioP != 0) DMIBCge->LeggiDatiNumEsercizio(DatiEsercizio.EsercizioP, DatiEsercizioPrec);
  }

  // 10. Causals.
  const TipoAcquisto* tipo = TipoDi(P.TipoDoc);
  // Filled from the caller's lookup or from a query, so the rest of the method reads the causal in
  // one way.
  std::optional<SqlRow> causaleDoc;
  const QString idCausaleDoc = TestoCampo(testa, QStringLiteral("IdCausale"));
  if (P.LkTabellaCausali) {
    if (!P.LkTabellaCausali->Active()) P.LkTabellaCausali->Open();
    if (P.LkTabellaCausali->Locate(QStringLiteral("IdCausale"), idCausaleDoc))
      causaleDoc = SqlRow(RigaCorrente(P.LkTabellaCausali));
  } else {
    causaleDoc = FirstRow(db, QStringLiteral("SELECT * FROM %1 WHERE IdCausale = :C").arg(QLatin1String(tipo->causali)),
                          {{QStringLiteral("C"), TextParam(idCausaleDoc)}});
  }
  if (!causaleDoc) Salta(prefisso + QStringLiteral(" : Causale non esistente"));
  // Two causals work together: the document's gives the register, its series and the choice on
  // open items, and names the accounting causal, which gives the side, the document type and the
  // CEE handling.
  IdCausale = causaleDoc->Text(QStringLiteral("IdCausaleCont"));
  const auto causaleCont = FirstRow(db, QStringLiteral("SELECT * FROM CausaliContab WHERE IdCausale = :C"),
                                    {{QStringLiteral("C"), TextParam(IdCausale)}});
  if (!causaleCont) Salta(prefisso + QStringLiteral(" : Causale contabile non esistente"));
  TipoRegistro = causaleDoc->Int(QStringLiteral("FlTipoRegistro"));
  NumRegistro = causaleDoc->Int(QStringLiteral("SerieRegistro"));
  Scorporo = causaleDoc->Int(QStringLiteral("FlScorporo")) == 1;
  FlGenPartite = causaleDoc->Int(QStringLiteral("FlGenPartite")) == 1;
  TipoDocumento = causaleCont->Int(QStringLiteral("FlTipoDocumento"));
  FlPercipiente = causaleCont->Int(QStringLiteral("FlPercepente")) == 1;
  FlRateiRisconti = causaleCont->Int(QStringLiteral("FlRateiRisconti")) == 1;
  FlCompetenza = causaleCont->Int(QStringLiteral("FlEsercizioPrec")) == 1;
  FlCompBudget = causaleCont->Int(QStringLiteral("FlCompBudget")) == 1;
  // Sets the side of the supplier's row. Only D, in either case, means debit; any other value, an
  // empty one included, means credit.
  FlDare = causaleCont->Text(QStringLiteral("Segno")).trimmed().compare(QLatin1String("D"), Qt::CaseInsensitive) == 0;
  FlAvere = !FlDare;
  FlPartite = causaleCont->Int(QStringLiteral("FlPartite"));
  FlCommesse = causaleCont->Int(QStringLiteral("FlContCosto")) == 1;
  // A value other than 0 asks for a second VAT protocol in NumRegistroCEE, and 2 also requires a
  // reverse charge code among the document's VAT totals.
  FlFatturaCEE = causaleCont->Int(QStringLiteral("FlFatturaCEE"));
  NumRegistroCEE = causaleCont->Int(QStringLiteral("NumRegistroCEE"));

  // 11. Split payment.
  {
    const int split = XZT4Config ? XZT4Config->GetBCGE01()->FlSplitPayment() : 0;
    const TXTipoDocumentoContab* tipoContab = DMIBase && DMIBase->XElencoTipiDocContab()
                                                  ? &DMIBase->XElencoTipiDocContab()->GetTipoDocumento(TipoDocumento)
                                                  : nullptr;
    // Split payment needs the company setting at 2 or 3, a document type that does not transform
    // VAT and register type 4. IsCodiceSplitPayment is asked last, when the other conditions
    // already hold.
    FlSplitPayment = (split == 2 || split == 3) && !(tipoContab && tipoContab->FlTrasformaIva) && TipoRegistro == 4 &&
                     DMIBCge->IsCodiceSplitPayment(IdFornitoreTp, IdFornitore, dataDoc, idCausaleDoc, IdCausale, numEst,
                                                   0, -1, TipoDocumento, 0, -1, -1);
  }

  // 12. Reverse charge: some VAT code of the document must be one.
  if (FlFatturaCEE == 2) {
    bool trovato = false;
    for (int i = 1; i <= 100 && !trovato; ++i) {
      QVariantMap r;
      // VAT totals are expected to be numbered from 1 without gaps: the search ends at the first
      // number not found, so a code placed after a gap would not be seen.
      if (!LeggiTotale(QStringLiteral("IVA"), i, r)) break;
      const auto codice = FirstRow(db, QStringLiteral("SELECT FlLiquidazione FROM AliquoteIVA WHERE IdIva = :I"),
                                   {{QStringLiteral("I"), TextParam(Valore(r, "Codice").toString())}});
      trovato = codice && codice->Int(QStringLiteral("FlLiquidazione")) == 2;
    }
    if (!trovato)
      Salta(prefisso + QStringLiteral(" : il documento non contiene codici Iva soggetti al reverse charge e non sarà "
                                      "contabilizzato"));
  }

  // 13. Register date.
  if (TipoRegistro != 0) {
    QString msg;
    // Still a skip and not a cancellation, because no protocol has been raised yet.
    if (!DMIBCge->ControlloDataIva(nullptr, nullptr, dataDoc, TipoRegistro, NumRegistro, msg, false))
      Salta(prefisso + QStringLiteral(" : ") + msg);
  }

  // 14. Supplier, payment, currency.
  {
    const auto conto =
        FirstRow(db, QStringLiteral("SELECT IdStato FROM PianoConti WHERE IdContoTp = :T AND IdConto = :C"),
                 {{QStringLiteral("T"), TextParam(IdFornitoreTp)}, {QStringLiteral("C"), TextParam(IdFornitore)}});
    if (!conto) Salta(prefisso + QStringLiteral(" : Fornitore non esistente"));
    // State 9 is the same limit RigheContBeforePost applies to each row; testing it here stops the
    // document before any number is used.
    if (conto->Int(QStringLiteral("IdStato")) == 9) Salta(prefisso + QStringLiteral(" : Fornitore bloccato"));
    if (!FirstRow(db, QStringLiteral("SELECT IdPagamento FROM Pagamenti WHERE IdPagamento = :P"),
                  {{QStringLiteral("P"), TextParam(TestoCampo(testa, QStringLiteral("IdPagamento")))}}))
      Salta(prefisso + QStringLiteral(" : Pagamento errato"));
    const QString divisa = TestoCampo(testa, QStringLiteral("IdDivisa"));
    // A document in the accounting currency needs no rate. For the others a rate that is 0 at six
    // decimals counts as absent, and so does a missing rate date.
    if (!IsDivisaConto(divisa, 0)) {
      if (ConfrontaValori(6, NumeroCampo(testa, "Cambio"), 0) == 0)
        Salta(prefisso + QStringLiteral(" : Cambio assente"));
      if (std::floor(FieldDay(testa, QStringLiteral("DataCambio"))) <= 0)
        Salta(prefisso + QStringLiteral(" : Data cambio assente"));
    }
    const auto div = FirstRow(db, QStringLiteral("SELECT DecValore FROM Divise WHERE IdDivisa = :D"),
                              {{QStringLiteral("D"), TextParam(divisa)}});
    if (!div) Salta(prefisso + QStringLiteral(" : Divisa errata"));
    // The number of decimals used from here on to compare this document's amounts, for example in
    // RigheContBeforePost.
    DecValore = div->Int(QStringLiteral("DecValore"));
  }

  // 15. Accounting protocol: one conditional raise, read back in this
  // document's transaction.
  const QVariantMap pEse{{QStringLiteral("E"), Esercizio}};
  // A preview counts in memory and leaves ProtContabili alone, so its protocols are provisional
  // and may differ from those of the real posting.
  if (!FlDef) {
    ++ProtCont;
    const auto r = FirstRow(db, QStringLiteral("SELECT EsercizioPrec FROM ProtContabili WHERE Esercizio = :E"), pEse);
    EsercizioPrec = r ? r->Int(QStringLiteral("EsercizioPrec")) : 0;
  } else {
    // Raising before reading matters: the update holds the row until the transaction ends, so two
    // runs cannot read the same number. From 41 this document gets 42, and a rollback brings the
    // counter back to 41 without leaving a gap.
    if (db.ExecSQL(QStringLiteral(
                       "UPDATE ProtContabili SET Progressivo = COALESCE( Progressivo, 0 ) + 1 WHERE Esercizio = :E"),
                   pEse)
            .numRowsAffected() < 1)
      Annulla(prefisso + QStringLiteral(" : Protocolli contabili non trovati"));
    const auto r =
        FirstRow(db, QStringLiteral("SELECT Progressivo, EsercizioPrec FROM ProtContabili WHERE Esercizio = :E"), pEse);
    ProtCont = r->Int(QStringLiteral("Progressivo"));
    EsercizioPrec = r->Int(QStringLiteral("EsercizioPrec"));
    TRSProtCont->Locate(QStringLiteral("Esercizio"), Esercizio);
  }

  // 16. Reposting under the old VAT protocols.
  const int vecchioProt = InteroCampo(testa, QStringLiteral("NRegistrazione"));
  // An old number in NRegistrazione shows that the document was posted before. The question is put
  // for each such document until an answer for all arrives.
  if (chiediRiuso_ && vecchioProt != 0) {
    const quint16 r =
        MostraMessaggio(QStringLiteral("Il documento ") + idCausaleDoc + QLatin1Char('/') + numeroDoc_ +
                            QStringLiteral(" è già stato contabilizzato. Utilizzo lo stesso protocollo per "
                                           "contabilizzarlo nuovamente ?"),
                        mtConfirmation, {mbYes, mbNo, mbYesToAll, mbNoToAll});
    // The message box offers Yes and No (answers for every document, 10
    // and 9, come only from a presenter that gives them).
    constexpr quint16 kSiATutti = 10, kNoATutti = 9;
    riusoProt_ = r == mrYes || r == kSiATutti;
    // After an answer for all, later documents no longer ask and take riusaSempre_, which is true
    // for yes to all and false for no to all.
    if (r == kSiATutti || r == kNoATutti) {
      chiediRiuso_ = false;
      riusaSempre_ = r == kSiATutti;
    }
  } else if (!chiediRiuso_ && vecchioProt != 0) {
    riusoProt_ = riusaSempre_;
  }

  // 17. VAT protocols: raised only when below, in this transaction.
  const QVariantMap pReg{{QStringLiteral("A"), anno}, {QStringLiteral("S"), NumRegistro}};
  // Returns the protocol for one series and keeps its counter from falling behind. With the
  // counter at 120, an old number 95 returns 95 and leaves 120, an old number 130 returns 130 and
  // raises the counter to it, and no old number returns 121.
  auto numeroIva = [&](int serie, const QString& colonna, int vecchio, const QString& mancanti) {
    const QVariantMap k{{QStringLiteral("A"), anno}, {QStringLiteral("S"), serie}};
    // An update on a series that does not exist touches no rows and raises no error, and the
    // number read back would be 0. The row is therefore checked first.
    if (!FirstRow(db, QStringLiteral("SELECT Anno FROM ProtIva WHERE Anno = :A AND Serie = :S"), k))
      Annulla(prefisso + QStringLiteral(" : ") + mancanti);
    int n = 0;
    if (vecchio > 0) {
      n = vecchio;
      QVariantMap p = k;
      p.insert(QStringLiteral("N"), n);
      db.ExecSQL(QStringLiteral("UPDATE ProtIva SET %1 = :N WHERE Anno = :A AND Serie = :S AND COALESCE( %1, 0 ) < :N")
                     .arg(colonna),
                 p);
    } else {
      db.ExecSQL(
          QStringLiteral("UPDATE ProtIva SET %1 = COALESCE( %1, 0 ) + 1 WHERE Anno = :A AND Serie = :S").arg(colonna),
          k);
      // Read after the raise and in the same transaction, so this is the number just taken.
      n = db.ScalarValue(QStringLiteral("SELECT %1 FROM ProtIva WHERE Anno = :A AND Serie = :S").arg(colonna), k)
              .toInt();
    }
    return n;
  };
  if (FlDef && TipoRegistro != 0) {
    QString colonna;
    // Each register type counts in its own column of ProtIva. An unknown type is a cancellation
    // and not a skip, because the accounting protocol has been raised by now and must be rolled
    // back.
    if (TipoRegistro == 4)
      colonna = QStringLiteral("NumUltFatturaA");
    else if (TipoRegistro == 5)
      colonna = QStringLiteral("NumUltFattureF");
    else
      Annulla(prefisso + QStringLiteral(" : Tipo registro non previsto"));
    ProtIva =
        numeroIva(NumRegistro, colonna, riusoProt_ ? vecchioProt : 0, QStringLiteral("Protocolli Iva non trovati"));
    // The second registration has its own series and counter, and reuses its own old number when
    // the user chose to keep the protocols.
    if (FlFatturaCEE != 0)
      ProtIvaCEE = numeroIva(NumRegistroCEE, QStringLiteral("NUltFTRegistroV"),
                             riusoProt_ ? InteroCampo(testa, QStringLiteral("NRegistrazioneCEE")) : 0,
                             QStringLiteral("Protocolli Iva CEE non trovati"));
    TRSProtIva->Locate(QStringLiteral("Anno;Serie"), QVariantList{anno, NumRegistro});
  } else {
    // In a preview, or without a VAT register, the document's own number stands in for the
    // protocol and no counter is raised.
    ProtIva = InteroCampo(testa, QStringLiteral("Numero"));
    ProtIvaCEE = 0;
  }
  Q_UNUSED(pReg);

  // 18. Register-date coherence.
  if (TipoRegistro != 0 && FlDef) {
    // The setting decides what an incoherent date does: 0 ignores it, 1 lists it and goes on, 2
    // lists it and blocks, 3 lists it and asks the user.
    const int controllo = XZT4Config ? XZT4Config->GetBCGE01()->FlControlloProtIva() : 0;
    bool blocca = false;
    auto esito = [&](const QString& testoMsg) {
      if (controllo == 0) return;
      const QString m = prefisso + testoMsg;
      Risultato << m;
      if (controllo == 1) {
        blocca = false;
      } else if (controllo == 2) {
        blocca = true;
      } else if (controllo == 3) {
        blocca = MostraMessaggio(m + QStringLiteral("\r\nProseguo ?"), mtConfirmation, {mbYes, mbNo}) != mrYes;
      }
    };
    // The day on which number n was registered, or 0 when there is none. Rows without an
    // NRegistrazione are matched on Protocollo.
    auto dataReg = [&](int tipoReg, int serie, int n) -> DayNumber {
      const auto r =
          FirstRow(db,
                   QStringLiteral("SELECT DataMovimento FROM MovIvaT WHERE Anno = :A AND TipoRegistro = :T AND "
                                  "NumRegistro = :S AND ( NRegistrazione = :N OR ( COALESCE( NRegistrazione, 0 ) "
                                  "= 0 AND Protocollo = :N ) )"),
                   {{QStringLiteral("A"), anno},
                    {QStringLiteral("T"), tipoReg},
                    {QStringLiteral("S"), serie},
                    {QStringLiteral("N"), n}});
      return r ? std::floor(r->Day(QStringLiteral("DataMovimento"))) : 0;
    };
    // Within a register, dates must not run against the numbers. If document 120 is dated the
    // 10th, number 119 on the 12th or number 121 on the 8th is reported; an equal date is
    // accepted, and a neighbour that does not exist is not compared.
    auto controlla = [&](int tipoReg, int serie, int n, const QString& sigla) {
      const DayNumber giorno = std::floor(dataDoc);
      const DayNumber prima = dataReg(tipoReg, serie, n - 1);
      if (prima > 0 && prima > giorno)
        esito(QStringLiteral(" Data registrazione%1 non coerente. ( Protocollo %2 registrato in data %3 )")
                  .arg(sigla)
                  .arg(n - 1)
                  .arg(TestoGiorno(prima)));
      const DayNumber dopo = dataReg(tipoReg, serie, n + 1);
      if (dopo > 0 && dopo < giorno)
        esito(QStringLiteral(" Data registrazione%1 non coerente ( Protocollo %2 registrato in data %3 )")
                  .arg(sigla)
                  .arg(n + 1)
                  .arg(TestoGiorno(dopo)));
      DayNumber massima = 0;
      // Asked for new numbers only: a reused protocol lies in the middle of the register, where
      // later registrations are normal.
      if (!riusoProt_ && DMIBCge && !DMIBCge->ControllaDataRegistrazioneIva(giorno, tipoReg, serie, massima))
        esito(QStringLiteral(" Data registrazione%1 non coerente. Esistono già registrazioni in data %2")
                  .arg(sigla, TestoGiorno(massima)));
    };
    controlla(TipoRegistro, NumRegistro, ProtIva, QString());
    // The CEE number is checked against register type 1, where the second registration goes.
    if (FlFatturaCEE != 0) controlla(1, NumRegistroCEE, ProtIvaCEE, QStringLiteral(" CEE"));
    // The messages are already in the list, so a silent abort is enough; the rollback gives back
    // the numbers raised above.
    if (blocca) throw EAbort();
  }

  // 19. A purchase of the previous year.
  if (FlDef && DMIBCge && DMIBCge->TestAcquistoAnnoPrecedente(dataEst, dataDoc))
    Risultato << QStringLiteral(
                     "Documento: %1-%2-%3 registrato in data %4 - Documento fornitore n. %5 del %6 - "
                     "Controllare/Modificare la detrazione Iva del movimento Iva generato")
                     .arg(annoDoc_, causaleDoc_, numeroDoc_, TestoGiorno(dataDoc), numEst, TestoGiorno(dataEst));

  // The supplier's row, then the rows that follow it.
  PreparaRighe();
  // The supplier's row comes before the others because it sets the movement head, KMovconBase and
  // the open item of the document.
  RigoFornitore(testa);
  GeneraRigheDocumento();

  // 20. The end of the document.
  GeneraMovimentoRitenuta();
  if (sospeso_ && FlDef && !GeneraMovimentiTransitori(P, idIvaAcquistiInd_, ivaInd_, ivaIndDiv_))
    throw XException(QStringLiteral("Errore in creazione movimenti transitori!"));
  if (FlDef && FlGenPartite && FlPartite != 0) {
    // Other rows have been added since, so the dataset is placed back on the supplier's row before
    // the due dates are generated from it.
    if (!trsMovCon->Locate(QStringLiteral("KMovCon"), KMovconBase))
      Annulla(prefisso + QStringLiteral(" : Errore in lettura movimento contabile fornitore"));
    if (!GeneraScadenzeFornitore(testa, trsMovCon, KMovconSplit, ImportoSplit, ImportoSplitDiv)) throw EAbort();
    CreaRiferimentiNAP();
    if (!AggiornaNoteCreditoRiferite()) throw EAbort();
    // Located again because the steps in between may have moved the current record, and the credit
    // notes must be assigned to the supplier's row.
    if (!trsMovCon->Locate(QStringLiteral("KMovCon"), KMovconBase))
      Annulla(prefisso + QStringLiteral(" : Errore in lettura movimento contabile fornitore"));
    if (!AssegnaNoteCreditoAnticipi(testa, trsMovCon)) throw EAbort();
  }
  const QString conto = IdFornitoreTp + IdFornitore;
  // Each supplier is listed once, so its balances are recalculated a single time at the end of the
  // run however many documents it has.
  if (!ListaConti.contains(conto)) {
    ListaConti << conto;
    ListaConti.sort();
  }
  if (FlDef) {
    // If another run has posted the document meanwhile, this throws and the rollback takes away
    // the rows and protocols written so far.
    PrendiDocumento(db, P, chiave);
    Modifica(P.TRSFattureT);
    Imposta(P.TRSFattureT, "KMovConDoc", KMovconBase);
    Imposta(P.TRSFattureT, "FlContab", 1);
    // Cleared as the last step, since the old numbers were needed above: NRegistrazione for the
    // reuse of the VAT protocol and ProtocolloPart for the open item in RigoFornitore.
    for (const char* c : {"NRegistrazione", "NRegistrazioneCEE", "ProtocolloPart", "KEffetto"})
      Imposta(P.TRSFattureT, c, 0);
    ImpostaTesto(P.TRSFattureT, "RifEffetti", QString());
    P.TRSFattureT->Post();
  }
}

// Writes the first row of the movement, with the document total on the supplier's account, and
// leaves behind KMovconBase, kMovConT_ and, with open items, ProtocolloPart and esercizioPart_.
// Protocols and causal data must be ready before the call.
void TDMISAcq::RigoFornitore(TDataSet* testa) {
  TXDatabase& db = Database();
  QVariantMap tdc;
  // The document total is the first TDC record. Its absence throws instead of skipping because
  // protocols may already have been raised.
  if (!LeggiTotale(QStringLiteral("TDC"), 1, tdc))
    throw XException(QStringLiteral("Errore in lettura totale documento"));
  TDataSet* r = TRigheCont;
  if (!r->Active()) r->Open();
  // The row must be in insert state before InizializzaRigoContabile writes its fields.
  r->Append();
  InizializzaRigoContabile();
  ImpostaTesto(r, "IdContoTp", IdFornitoreTp);
  ImpostaTesto(r, "IdConto", IdFornitore);
  ImpostaTesto(r, "IdContropartitaTp", QString());
  ImpostaTesto(r, "IdContropartita", QStringLiteral("DIVERSI"));
  if (FlFatturaCEE != 0) {
    // With a CEE invoice the row takes the fixed position 3072, three times 1024, and SezioneCont
    // stays at 1. Otherwise it takes 1024 and the next section starts from 2.
    Imposta(r, "NumOrdine", 3072);
  } else {
    Imposta(r, "NumOrdine", SezioneCont * 1024);
    ++SezioneCont;
  }
  Imposta(r, "FlRigoMod", 1);
  // Controvalore1 feeds the columns in accounting currency and Importo1 those in the document's
  // currency. On a credit causal a total of 1220 gives Avere 1220 and Dare 0.
  const long double cv = ImportoDi(tdc, "Controvalore1"), imp = ImportoDi(tdc, "Importo1");
  ImpostaImporto(r, "Dare", FlDare ? cv : 0);
  ImpostaImporto(r, "DareDivisa", FlDare ? imp : 0);
  ImpostaImporto(r, "Avere", FlDare ? 0 : cv);
  ImpostaImporto(r, "AvereDivisa", FlDare ? 0 : imp);
  if (FlDef && FlGenPartite && FlPartite != 0) {
    // The open item is chosen in order: the item of the invoice a credit note refers to, then the
    // number the header still holds from an earlier posting, then a new one.
    int protocollo = 0, esercizioPart = Esercizio;
    const TXTipoDocumentoContab* tipoContab = DMIBase && DMIBase->XElencoTipiDocContab()
                                                  ? &DMIBase->XElencoTipiDocContab()->GetTipoDocumento(TipoDocumento)
                                                  : nullptr;
    const int fatturaRif = InteroCampo(testa, QStringLiteral("KFatturaRif"));
    if (tipoContab && tipoContab->FlNotaCredito && fatturaRif != 0) {
      // A credit note joins the open item of the invoice it refers to.
      const auto fattura = FirstRow(
          db,
          QStringLiteral(
              "SELECT S.Esercizio, S.Protocollo FROM %1 T INNER JOIN Scadenze S ON ( S.KMovCon = T.KMovConDoc ) "
              "WHERE T.%2 = :K ORDER BY S.NumRata")
              .arg(_Parametri.TabellaTesta, _Parametri.KTesta),
          {{QStringLiteral("K"), fatturaRif}});
      if (fattura) {
        // Year and protocol are taken as a pair, because the invoice may belong to an earlier year
        // than the credit note.
        esercizioPart = fattura->Int(QStringLiteral("Esercizio"));
        protocollo = fattura->Int(QStringLiteral("Protocollo"));
      }
    }
    // Used when no referenced invoice has been found; the year then stays the current Esercizio.
    if (protocollo == 0) protocollo = InteroCampo(testa, QStringLiteral("ProtocolloPart"));
    if (protocollo == 0 && DMIBPCF) {
      protocollo = DMIBPCF->CalcolaProtPartita(TRSProtPart, FlPartite, Esercizio);
      esercizioPart = Esercizio;
    }
    // Also reached when DMIBPCF does not exist and neither the invoice nor the header gave a
    // number.
    if (protocollo <= 0) throw XException(QStringLiteral("Errore in calcolo protocollo partita"));
    ProtocolloPart = protocollo;
    esercizioPart_ = esercizioPart;
    Imposta(r, "FlTipoPartita", FlPartite);
    Imposta(r, "EsercizioPart", esercizioPart);
    Imposta(r, "ProtocolloPart", protocollo);
  }
  if (FlDef) {
    // The head is created before the row is posted because the row stores the head's key.
    if (!DMIBCge || !DMIBCge->CreaTestaMovimento(TRSMovConT, r))
      throw XException(QStringLiteral("Errore in creazione testa movimento contabile"));
    kMovConT_ = InteroCampo(TRSMovConT, QStringLiteral("KMovConT"));
    Imposta(r, "KMovConT", kMovConT_);
  }
  r->Post();
  // Read after Post, when the row is stored under its key. Later steps find the supplier's row
  // through it, and the header keeps it as KMovConDoc.
  KMovconBase = InteroCampo(r, QStringLiteral("KMovCon"));
  if (FlDef) {
    // The edit stays open here: ContabilizzaDocumento completes and posts it once the document has
    // been taken, and a rollback cancels it.
    Modifica(_Parametri.TRSFattureT);
    Imposta(_Parametri.TRSFattureT, "KMovConDoc", KMovconBase);
  }
}
