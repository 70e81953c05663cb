// The collections import: what the agent collected against invoices,
// delivery notes and open items becomes down payments on the documents and
// collection rows on the open items, in one transaction per device with the
// accounting entry of the open-item collections. Each staged collection runs
// under a savepoint of its own and is registered there, so a bad one is
// rolled back, reported and left staged while the others go in.

#include "agents/import/ImportIncassiSupport.h"
#include "agents/import/ImportMessages.h"
#include "agents/import/ImportRegister.h"
#include "agents/import/ImportSupport.h"
#include "erp/accounting/DMI_BCge.h"
#include "erp/accounting/DMI_BPCF.h"
#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/totals/CalcoloTotaliDocs.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDecimalText.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <QSqlQuery>
#include <cmath>

using namespace importsupport;

namespace {

// Added to warnings about a collection that stays staged, and to the one given when the whole run
// fails.
const QString kNonImportato = QString::fromUtf8(importmsg::kRecordNonImportato);

// What tells a collection from another sent under its key: origin, open
// item or document, payment, amount and day of the payment.
QString contenutoIncasso(TDataSet* AIncasso) {
  // Only the day of this date is used below, so the same payment sent with another time of day
  // still counts as the same content.
  const QDateTime data = DataCampo(AIncasso, "DataIncasso");
  // The amount is rounded to six decimals, so floating-point noise cannot make a re-send look
  // different. A missing date leaves the last part empty but keeps its separator. Texts already
  // stored in the register are compared with this one, so changing the format would make old
  // collections look new.
  return QStringLiteral("%1|%2|%3|%4|%5")
      .arg(InteroCampo(AIncasso, "FlTipoOrigine"))
      .arg(InteroCampo(AIncasso, "KRigo"))
      .arg(InteroCampo(AIncasso, "KIncassoDoc"))
      .arg(QString::fromStdString(
               decimalToText(roundDecimal(decimalFromLongDouble(NumeroCampo(AIncasso, "ImportoIncassato")), 6))),
           data.isValid() ? data.date().toString(Qt::ISODate) : QString());
}
// The register's reference of a collection refused on business grounds.
const QString kPrefissoRifiutato = QStringLiteral("Rifiutato: ");

// A refused collection with the payment it came with, copied column for
// column from the staging tables onto one row: a device may send a payment
// key again after a restart, so the payment is kept with each collection.
void conservaIncassoRifiutato(TXDatabase& db, const QString& dispositivo, int kIncasso, int kIncassoDoc,
                              const QString& motivo) {
  // The LEFT JOIN keeps a refused collection even when its payment row is missing; the payment
  // columns are then null. Both staging rows must still exist when this runs, so it has to come
  // before the staged collection is deleted.
  static const QString sql = QStringLiteral(
      "INSERT INTO FVIncassiRifiutati ( IdDispositivo, KIncasso, KIncassoDoc, FlTipoOrigine, KRigo, DataDocumento, "
      "DataScadenza, ImportoIncasso, IdTipoMovimento, FlTipoIncasso, DsIncasso, NumDocumento, Motivo, DataRifiuto, "
      "FlGestito, IdConto, NumDocIncasso, DataIncasso, ImportoAssegno, Note ) "
      "SELECT I.IdDispositivo, I.KIncasso, I.KIncassoDoc, I.FlTipoOrigine, I.KRigo, I.DataDocumento, I.DataScadenza, "
      "I.ImportoIncasso, I.IdTipoMovimento, I.FlTipoIncasso, I.DsIncasso, I.NumDocumento, :Motivo, :Data, 0, D.IdConto, "
      "D.NumDocIncasso, D.DataIncasso, D.ImportoAssegno, D.Note FROM FVTMPIncassi I LEFT JOIN FVTMPIncassiDoc D ON "
      "D.IdDispositivo = I.IdDispositivo AND D.KIncassoDoc = :KIncassoDoc "
      "WHERE I.IdDispositivo = :IdDispositivo AND I.KIncasso = :KIncasso");
  // The reason is cut to its first 255 characters before it is stored.
  db.ExecSQL(sql, {{QStringLiteral("Motivo"), motivo.left(255)},
                   {QStringLiteral("Data"), QDateTime::currentDateTime()},
                   {QStringLiteral("KIncassoDoc"), kIncassoDoc},
                   {QStringLiteral("IdDispositivo"), dispositivo},
                   {QStringLiteral("KIncasso"), kIncasso}});
}

// A field the table does not have is passed over. An invalid day clears the field, so no earlier
// date is left standing.
void setGiorno(TDataSet* ds, const char* nome, const QDate& giorno) {
  TXField* f = ds->FindField(QLatin1String(nome));
  if (!f) return;
  if (giorno.isValid())
    f->SetAsDateTime(XDateTime(giorno));
  else
    f->Clear();
}

// The fields every new movement row of an open item starts without.
const char* const kCampiTag1[] = {
    "IdContoPres",  "IdBanca",      "IdAgenzia",  "EsercizioEP",  "ProtocolloEP",   "EsitoEffetto", "FlStDistintaEP",
    "Cessionario1", "Cessionario2", "FlEsito",    "LivSollecito", "FlEffetto",      "KMovCon",      "KMovConEsito",
    "KMovIva",      "KDistinta",    "KEffetto",   "FlStato",      "FlEsposizione",  "FlGenProvv",   "FlLibero01",
    "DataEsito",    "FlPagSospeso", "FlStatoTrf", "kPostIN",      "kTrasferimento", "DataSollecito"};

// Resets the listed fields by their type: text to empty, dates to null, whole numbers to 0 and the
// remaining types to a floating 0. Names the table does not have are skipped, so one list serves
// tables with different columns.
void azzeraCampiTag1(TDataSet* ds) {
  for (const char* nome : kCampiTag1) {
    TXField* f = ds->FindField(QLatin1String(nome));
    if (!f) continue;
    const TFieldType tipo = f->DataType();
    if (XIsStringType(tipo))
      f->SetAsString(QString());
    else if (tipo == ftDateTime || tipo == ftTimeStamp || tipo == ftDate)
      f->Clear();
    else if (tipo == ftSmallint || tipo == ftInteger || tipo == ftLargeint || tipo == ftAutoInc)
      f->SetAsInteger(0);
    else
      f->SetAsFloat(0);
  }
}

// Text aligned in a column: blanks on the right (left-aligned) or on the
// left; a longer text is never cut.
QString AllineaTesto(const QString& testo, int larghezza, bool destra) {
  // The false argument turns off cutting. At width 9 a text of 4 characters gets 5 blanks, while
  // one of 12 stays whole and pushes the later columns 3 places to the right.
  return destra ? testo.rightJustified(larghezza, QLatin1Char(' '), false)
                : testo.leftJustified(larghezza, QLatin1Char(' '), false);
}

// Points the totals engine at the import's connection while it computes,
// when that is not the program's company connection.
// Without the program's configuration store it reads the import's own.
class MotoreTotaliSu {
 public:
  // Records in store_ and engine_ only what it actually changed, so the destructor knows what to
  // undo. The store is put in place before the connection test, because it may be needed even when
  // the engine can stay where it is.
  MotoreTotaliSu(TXDatabase& db, TXZT4Config& store) {
    if (!XZT4Config) {
      XZT4Config = &store;
      store_ = &store;
    }
    // The totals engine is left alone when the import already runs on the company connection.
    // engine_ then stays null and the destructor does not touch it.
    if (BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase")) == &db) return;
    engine_ = GetDMICalcoloTotaliDocs();
    if (engine_) engine_->SetDatabase(&db);
  }
  // Runs on exceptions too, so the engine never keeps pointing at the import's connection after a
  // failed computation. The global store is cleared only if it is still the one set here.
  ~MotoreTotaliSu() {
    if (engine_) engine_->SetDatabase(nullptr);
    if (store_ && XZT4Config == store_) XZT4Config = nullptr;
  }

 private:
  TDMICalcoloTotaliDocs* engine_ = nullptr;
  TXZT4Config* store_ = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// Shared pieces

namespace incassi {

// Looks for a fixed account in the company data held in memory first, and in the database only if
// those were never loaded.
QString ContoFisso(TXDatabase& db, const QString& nome, const QString& causale) {
  QString valore;
  LeggiContoFisso(nome, causale, valore);
  // Once any fixed accounts are loaded, a blank value is a real answer and is returned as it is.
  // The queries below run only when nothing was loaded.
  if (!valore.trimmed().isEmpty() || ContiFissi.MaxConti > 0) return valore.trimmed();
  // The company data were never read: the override, else the fixed accounts.
  if (!causale.isEmpty()) {
    valore = db.ScalarValue(QStringLiteral("SELECT ValoreCampo FROM CausaliContabCF WHERE IdCausale = :IdCausale "
                                           "AND NomeCampo = :NomeCampo"),
                            {{QStringLiteral("IdCausale"), causale}, {QStringLiteral("NomeCampo"), nome}})
                 .toString()
                 .trimmed();
    // An account set for the causal wins over the general one read below.
    if (!valore.isEmpty()) return valore;
  }
  return OpzioneTabella(db, QStringLiteral("BBAS"), QStringLiteral("03"), nome);
}

// Gives the decimals of a currency. An unknown currency, or one with no value stored, takes the
// decimals the application uses for amounts.
int DecimaliDivisa(TXDatabase& db, const QString& idDivisa) {
  const QVariant v = db.ScalarValue(QStringLiteral("SELECT DecValore FROM Divise WHERE IdDivisa = :IdDivisa"),
                                    {{QStringLiteral("IdDivisa"), sqlrows::TextParam(idDivisa)}});
  return v.isNull() ? FormatiApplicazione().GetDecimali(fnValoreIT) : v.toInt();
}

long double InDivisaConto(TXDatabase& db, const QString& idDivisa, int decimali, long double importo,
                          long double cambio, const QDate& data) {
  // An empty account currency means the company data were not loaded, so the euro code is read
  // from the options table. A blank currency or the euro then needs no conversion, only rounding
  // to decimali. Other currencies still go through the normal conversion.
  if (GetDivisaConto(0).isEmpty()) {
    const QString euro =
        OpzioneTabella(db, QStringLiteral("BBAS"), QStringLiteral("03"), QStringLiteral("IdDivisaEuro"));
    if (idDivisa.trimmed().isEmpty() || idDivisa.trimmed().compare(euro, Qt::CaseInsensitive) == 0) {
      return ArrotondaValore(decimali, importo);
    }
  }
  return ConvertiInDivisaConto(idDivisa, decimali, importo, cambio, dayNumberFromDate(data));
}

// A date at or before the zero date counts as no date and gives an invalid QDate. Callers test
// isValid() instead of comparing with the zero date themselves.
QDate GiornoDi(const QDateTime& d) {
  if (!d.isValid() || d <= XZeroDateTime()) return {};
  return d.date();
}

// Gives an empty text for a missing date, so the messages and the error list show a blank and not
// the zero date.
QString DataTesto(const QDateTime& d) {
  const QDate g = GiornoDi(d);
  return g.isValid() ? g.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

}  // namespace incassi

// Being a QObject child of the module, this object is destroyed with it, and the two queries
// created below are children of this object in turn.
TFXzqvAgentiDMElaborazioni::ComponentiIncassi::ComponentiIncassi(TFXzqvAgentiDMElaborazioni& module)
    : QObject(&module), module_(module) {
  TRSBolleTC = moduleconnection::Client(this, "TRSBolleTC", "BolleCliTeste", "KBolleCliT = -1");
  TRSBolleTotC = moduleconnection::Client(this, "TRSBolleTotC", "BolleCliTot", "KBolleCliT = -1");
  TRSFattureTC = moduleconnection::Client(this, "TRSFattureTC", "FattureCliTeste", "KFattCliT = -1");
  TRSFattureTotC = moduleconnection::Client(this, "TRSFattureTotC", "FattureCliTot", "KFattCliT = -1");
  TRSScadenze = moduleconnection::Client(this, "TRSScadenze", "Scadenze", "KScadenze = -1");
  TRSMovContabiliT = moduleconnection::Client(this, "TRSMovContabiliT", "MovContabiliT", "KMovConT = -1");
  TRSMovContabili = moduleconnection::Client(this, "TRSMovContabili", "MovContabili", "KMovCon = -1");
  TRSContiSaldi = moduleconnection::Client(this, "TRSContiSaldi", "ContiSaldi", "IdContoTP = 'AX'");
  TRSProtContabili = moduleconnection::Client(this, "TRSProtContabili", "ProtContabili", "Esercizio = -1");
  // Each post on the accounting rows passes through the module's own handlers, so code that posts
  // here also runs their effects.
  TRSMovContabili->BeforePost = [this](TDataSet* ds) { module_.TRSMovContabiliBeforePost(ds); };
  TRSMovContabili->AfterPost = [this](TDataSet* ds) { module_.TRSMovContabiliAfterPost(ds); };
  qRigheDoc = new TXQuery(this);
  qRigheDoc->SetName(QStringLiteral("qRigheDoc"));
  TRSQAppo = new TXQuery(this);
  TRSQAppo->SetName(QStringLiteral("TRSQAppo"));
}

TFXzqvAgentiDMElaborazioni::ComponentiIncassi::~ComponentiIncassi() = default;

// Riapri, AnnullaModifiche and Chiudi all walk this list. A new table must be added here, or it
// will not be reopened, cancelled or closed with the others.
QList<TXClientTable*> TFXzqvAgentiDMElaborazioni::ComponentiIncassi::Tabelle() const {
  return {TRSBolleTC,       TRSBolleTotC,    TRSFattureTC,     TRSFattureTotC, TRSScadenze,
          TRSMovContabiliT, TRSMovContabili, TRSProtContabili, TRSContiSaldi};
}

// Tables are closed before they change connection and are then opened. The queries are only closed
// and moved, since their text is set where they are used.
void TFXzqvAgentiDMElaborazioni::ComponentiIncassi::Riapri() {
  for (TXClientTable* t : Tabelle()) {
    ChiudiClientTable(t);
    t->SetDBConnection(&module_.Database());
    t->Open();
  }
  for (TXQuery* q : {qRigheDoc, TRSQAppo}) {
    q->Close();
    q->SetSQLConnection(&module_.Database());
  }
}

void TFXzqvAgentiDMElaborazioni::ComponentiIncassi::AnnullaModifiche() {
  for (TXClientTable* t : Tabelle()) importsupport::AnnullaModifiche(t);
}

void TFXzqvAgentiDMElaborazioni::ComponentiIncassi::Chiudi() {
  // After the commit or the rollback: nothing is left to lose.
  for (TXClientTable* t : Tabelle()) IgnoraErrori([&] { ChiudiClientTable(t); });
}

// The program's shared module is used when there is one, and its connection is left unchanged.
// Otherwise a private one is made on first use and put on the import's connection at each call, as
// that connection may have changed since.
TDMIBCge& TFXzqvAgentiDMElaborazioni::ComponentiIncassi::Cge() {
  if (DMIBCge) return *DMIBCge;
  if (!cge_) cge_ = std::make_unique<TDMIBCge>();
  cge_->SetDatabase(&module_.Database());
  return *cge_;
}

TDMIBPCF& TFXzqvAgentiDMElaborazioni::ComponentiIncassi::Pcf() {
  if (DMIBPCF) return *DMIBPCF;
  if (!pcf_) pcf_ = std::make_unique<TDMIBPCF>();
  pcf_->SetDatabase(&module_.Database());
  return *pcf_;
}

TDMIBbas& TFXzqvAgentiDMElaborazioni::ComponentiIncassi::Bbas() {
  if (DMIBbas) return *DMIBbas;
  if (!bbas_) bbas_ = std::make_unique<TDMIBbas>();
  bbas_->SetDatabase(&module_.Database());
  return *bbas_;
}

// Follows the same choice as Cge(): the shared lookup if present, otherwise one owned by this
// object and moved to the current connection at each call.
TXlkTable* TFXzqvAgentiDMElaborazioni::ComponentiIncassi::CfgScadenze() {
  if (DMIBase && DMIBase->lkCfgScad) return DMIBase->lkCfgScad;
  if (!cfgScad_) {
    cfgScad_ = new TXlkTable(this);
    cfgScad_->SetName(QStringLiteral("lkCfgScad"));
    cfgScad_->SetTableName(QStringLiteral("CfgMovScadenze"));
  }
  cfgScad_->SetSQLConnection(&module_.Database());
  return cfgScad_;
}

// Created on first use and kept for later imports. The module owns it through the QObject parent,
// so nobody else should delete it.
TFXzqvAgentiDMElaborazioni::ComponentiIncassi& TFXzqvAgentiDMElaborazioni::Incassi() {
  if (!incassi_) incassi_ = new ComponentiIncassi(*this);
  return *incassi_;
}

// While an import runs, lines are held back, because the collection they describe may still be
// rolled back. Outside an import they are shown at once.
void TFXzqvAgentiDMElaborazioni::segnalaProgressoIncasso(const QString& testo) {
  if (incassi_ && incassi_->InImportazione)
    incassi_->Progressi << testo;
  else
    MostraMessaggio(testo, mtInformation, {mbOK});
}

namespace {

// Same rule as for the progress lines: records wait in Stampe until the commit, and are handed on
// directly when no import is running.
void postaIncasso(TFXzqvAgentiDMElaborazioni& m, TFXzqvAgentiDMElaborazioni::ComponentiIncassi& c,
                  const TRStampaIncasso& r) {
  if (c.InImportazione)
    c.Stampe << r;
  else
    m.Agenti().PostIncasso(r);
}

}  // namespace

// ---------------------------------------------------------------------------
// The import of one device

bool TFXzqvAgentiDMElaborazioni::EseguiImportazioneIncassi(const QString& IdDispositivo, const QString& IdAgente,
                                                           const QDateTime& ADataElaborazione) {
  // The result is true only when the commit succeeded, no collection failed and the error list is
  // empty. Refused and already imported collections also enter that list, so they make the result
  // false although they have been consumed.
  TXDatabase& db = Database();
  ComponentiIncassi& c = Incassi();
  rinnovaConfigurazione();
  bool result = false;
  QStringList pagamenti;
  QStringList AKScadenze;
  // The lists are emptied before anything else, so what the end of the run prints or posts belongs
  // to this device alone.
  SvuotaErroriIncassi();
  c.Stampe.clear();
  c.Progressi.clear();
  bool fallito = false;
  try {
    // The staged data and the tables are opened before the transaction starts. A failure here
    // therefore has nothing to roll back, and the InTransaction test below skips that part.
    ApriIncassiDispositivo(IdDispositivo);
    c.Riapri();
    db.StartWriteTransaction();
    c.InImportazione = true;
    int n = 0;
    for (cdsIncassi->First(); !cdsIncassi->Eof(); cdsIncassi->Next()) {
      Pausa(QStringLiteral("incasso"));
      // The three sizes mark where the lists stood before this collection. If it had added two
      // open-item keys to a list of 3 and then failed, the list is cut from 5 back to 3, so the
      // accounting entry never meets a key that was rolled back.
      const qsizetype chiaviPrima = AKScadenze.size();
      const qsizetype stampePrima = c.Stampe.size();
      const qsizetype progressiPrima = c.Progressi.size();
      QString errore;
      QString lineaScadenza;
      bool consumato = false;
      // The counter gives each savepoint a name of its own. An exception inside the lambda comes
      // back as false with its text in errore, so the loop can go on to the next collection.
      const bool fatto = SottoSavepointEsito(db, QStringLiteral("xsp_incasso_%1").arg(++n), errore, [&] {
        consumato = importaIncasso(IdDispositivo, ADataElaborazione, AKScadenze, lineaScadenza);
      });
      if (fatto) {
        if (consumato) {
          const QString pagamento = TestoCampo(cdsIncassi, "KIncassoDoc");
          // Several collections can belong to one payment; its key is kept once, for the clean-up
          // after the loop.
          if (!pagamenti.contains(pagamento)) pagamenti << pagamento;
        }
        continue;
      }
      // Rolled back to its savepoint: nothing of it stays, it stays staged.
      c.AnnullaModifiche();
      while (AKScadenze.size() > chiaviPrima) AKScadenze.removeLast();
      while (c.Stampe.size() > stampePrima) c.Stampe.removeLast();
      while (c.Progressi.size() > progressiPrima) c.Progressi.removeLast();
      // A failed open item gives a line for the final list, where customer and document are shown.
      // The other failures are shown at once as a warning, if they left a text.
      if (!lineaScadenza.isEmpty()) {
        AggiungiErroreIncasso(nullptr, cdsIncassi, lineaScadenza);
      } else if (!errore.isEmpty()) {
        MostraMessaggio(errore + QStringLiteral("\r\n") + kNonImportato, mtWarning, {mbOK});
      }
      // One failure does not stop the loop or prevent the commit. It only turns the final result
      // to false.
      fallito = true;
    }
    if (!pagamenti.isEmpty()) {
      // A payment goes once none of its collections is staged any more.
      QStringList chiavi;
      // The keys are placed in the SQL text, as a list cannot be one parameter. Passing each
      // through toLongLong guarantees that only digits and a possible minus sign get there.
      for (const QString& k : pagamenti) chiavi << QString::number(k.toLongLong());
      db.ExecSQL(
          QStringLiteral("DELETE FROM FVTMPIncassiDoc WHERE IdDispositivo = :IdDispositivo AND KIncassoDoc IN ( ") +
              chiavi.join(QStringLiteral(", ")) +
              QStringLiteral(" ) AND NOT EXISTS ( SELECT 1 FROM FVTMPIncassi I WHERE I.IdDispositivo = "
                             "FVTMPIncassiDoc.IdDispositivo AND I.KIncassoDoc = FVTMPIncassiDoc.KIncassoDoc )"),
          {{QStringLiteral("IdDispositivo"), IdDispositivo}});
    }
    Pausa(QStringLiteral("incassi"));
    // Only collections on open items add keys, so a run with nothing but documents makes no
    // accounting entry. If the entry fails, the exception rolls back the whole device, including
    // the collections on documents.
    if (!AKScadenze.isEmpty() && !GeneraMovimentoIncassi(IdDispositivo, IdAgente, AKScadenze)) {
      throw XException(QStringLiteral("Errore in generazione movimento contabile incassi"));
    }
    Pausa(QStringLiteral("movimento"));
    db.Commit();
    // Past the commit nothing can be undone any more, so lines are no longer held back and the
    // collected ones are released below.
    c.InImportazione = false;
    c.Chiudi();
    // The closing list and the progress lines hear of what was committed.
    // The standard module hands nothing to the closing list of collections.
    // An in-memory report: the committed collections stand whatever it does.
    for (const TRStampaIncasso& r : ModuloStandard() ? QList<TRStampaIncasso>() : c.Stampe) {
      // An error for one record is ignored so that the remaining records are still handed on.
      IgnoraErrori([&] { Agenti().PostIncasso(r); });
    }
    for (const QString& riga : c.Progressi) MostraMessaggio(riga, mtInformation, {mbOK});
    // The customers whose collections were committed: their balances below.
    QStringList clienti;
    // Collected before Stampe is cleared, since that list is the only place here that still knows
    // the customers. Each customer is kept once, so the balances are computed once however many
    // collections there were.
    for (const TRStampaIncasso& r : c.Stampe)
      if (!clienti.contains(r.IdCliente)) clienti << r.IdCliente;
    c.Stampe.clear();
    c.Progressi.clear();
    TCalcolaSaldiCF saldi;
    saldi.FlTipoDoc = -1;
    saldi.FlMonteOrdini = saldi.FlDaFatturare = saldi.FlFatturato = true;
    saldi.FlScoperto = saldi.FlInsoluto = saldi.FlScaduto = true;
    saldi.IdContoTp = QStringLiteral("CL");
    saldi.FlDefinitivo = true;
    // This inner try is needed: in the outer handler an error in the balances would be reported as
    // "not imported", although the collections are already committed.
    try {
      // The standard module leaves the customers' balance figures alone.
      for (const QString& cliente : ModuloStandard() ? QStringList() : clienti) {
        saldi.IdConto = cliente;
        c.Bbas().CalcolaSaldiCF(saldi, 2);
      }
    } catch (const std::exception& e) {
      // Reported, never undoing what was committed.
      MostraMessaggio(MessaggioDi(e), mtInformation, {mbOK});
    }
    result = !fallito;
  } catch (const std::exception& e) {
    // An EAbort ends the run without a message, while any other exception is shown. Both give
    // false.
    if (!dynamic_cast<const EAbort*>(&e)) {
      MostraMessaggio(MessaggioDi(e) + QStringLiteral("\r\n") + kNonImportato, mtWarning, {mbOK});
    }
    result = false;
  }
  // Repeated here because an exception jumps over the reset after the commit. Left on, later lines
  // would pile up in the lists and not be shown.
  c.InImportazione = false;
  // A transaction still open at this point means the commit was not reached or did not succeed.
  // Pending edits are dropped and the tables closed before the rollback, and the held-back lines
  // are thrown away since what they describe is gone.
  if (db.InTransaction()) {
    c.AnnullaModifiche();
    c.Chiudi();
    // The failure has been reported; a failed rollback ends the transaction too.
    IgnoraErrori([&] { db.Rollback(); });
    c.Stampe.clear();
    c.Progressi.clear();
  }

  // The list comes after the transaction has ended, whether by commit or by rollback, so showing
  // it holds no locks.
  if (!cdsIncassiStampa->IsEmpty()) {
    result = false;
    auto info = [](const QString& riga) { MostraMessaggio(riga, mtInformation, {mbOK}); };
    info(ModuloStandard()
             ? QStringLiteral("******************************* INIZIO SEGNALAZIONI DI ERRORE IMPORTAZIONE INCASSI "
                              "***********************")
             : QStringLiteral("============================== INIZIO SEGNALAZIONI DI ERRORE IMPORTAZIONE INCASSI "
                              "========================"));
    info(
        QStringLiteral("CLIENTE  DOCUMENTO  DEL        IMP. INCASSATO ERRORE                                      "
                       "                "));
    info(
        QStringLiteral("======== ========== ========== ============== ============================================"
                       "================"));
    for (cdsIncassiStampa->First(); !cdsIncassiStampa->Eof(); cdsIncassiStampa->Next()) {
      const QString numZT4 = TestoCampo(cdsIncassiStampa, "NumDocZT4");
      // Number and date are chosen together: with a ZT4 number both come from the ZT4 fields,
      // otherwise both from the staged document. A line therefore never mixes the two.
      const bool zt4 = !numZT4.isEmpty();
      const QString documento = zt4 ? numZT4 : TestoCampo(cdsIncassiStampa, "NumeroDocumento");
      const QString data = incassi::DataTesto(DataCampo(cdsIncassiStampa, zt4 ? "DataDocZT4" : "DataDocumento"));
      const QString importo =
          FormatiApplicazione().FormattaDisplay(fnValoreIT, NumeroCampo(cdsIncassiStampa, "ImportoIncassato"));
      // The widths follow the ruler printed above: 8, 10 and 10 signs with a blank after each give
      // 9, 11 and 11, then 14 for the right-aligned amount, a blank, and 60 for the error.
      info(AllineaTesto(TestoCampo(cdsIncassiStampa, "IdCliente"), 9, false) + AllineaTesto(documento, 11, false) +
           AllineaTesto(data, 11, false) + AllineaTesto(importo, 14, true) + QLatin1Char(' ') +
           AllineaTesto(TestoCampo(cdsIncassiStampa, "Errore"), 60, false));
    }
    info(ModuloStandard()
             ? QStringLiteral("******************************* FINE SEGNALAZIONI DI ERRORE IMPORTAZIONE INCASSI "
                              "*************************")
             : QStringLiteral("----------------------------- FINE SEGNALAZIONI DI ERRORE IMPORTAZIONE INCASSI "
                              "------------------------------"));
  }
  return result;
}

// One staged collection (cdsIncassi positioned), inside its savepoint: true
// when it was consumed (registered on its document or open item, refused or
// already imported). A failure raises; a failed open item gives its list
// line in ALineaScadenza and aborts.
bool TFXzqvAgentiDMElaborazioni::importaIncasso(const QString& IdDispositivo, const QDateTime& ADataElaborazione,
                                                QStringList& AKScadenze, QString& ALineaScadenza) {
  // Works in this order: look in the register, register, apply or refuse, archive a refusal,
  // delete the staged row. Since it all runs in one savepoint, an exception at any point also
  // undoes the registration and leaves the collection staged.
  TXDatabase& db = Database();
  ComponentiIncassi& c = Incassi();
  const int origine = InteroCampo(cdsIncassi, "FlTipoOrigine");
  const int kRigo = InteroCampo(cdsIncassi, "KRigo");
  const QString kIncasso = TestoCampo(cdsIncassi, "KIncasso");
  // Deletes the staged row in the database only; cdsIncassi keeps its current record, which the
  // later messages still read. A failure after this call brings the row back with the savepoint.
  auto consuma = [&] {
    db.ExecSQL(QStringLiteral("DELETE FROM FVTMPIncassi WHERE KIncasso = :KIncasso AND IdDispositivo = :IdDispositivo"),
               {{QStringLiteral("KIncasso"), InteroCampo(cdsIncassi, "KIncasso")},
                {QStringLiteral("IdDispositivo"), IdDispositivo}});
  };
  auto giaImportato = [&] {
    // Sent again, or taken by another import meanwhile: the first stands.
    consuma();
    AggiungiErroreIncasso(nullptr, cdsIncassi, QString::fromUtf8(importmsg::kIncassoGiaImportato));
    return true;
  };
  ImportedItem item;
  item.device = IdDispositivo;
  item.kind = ImportedKind::Collection;
  // Collections have no document type, so -1 fills that part of the key. Find uses the same value
  // below, and the two must stay equal.
  item.documentType = -1;
  item.key = kIncasso;
  item.documentDate = DataCampo(cdsIncassi, "DataDocumento");
  item.reference = DsTipoOrigineIncasso(origine).trimmed() + QLatin1Char(' ') + QString::number(kRigo);
  item.content = contenutoIncasso(cdsIncassi);
  ImportRegister registro(db);
  if (const auto registrato = registro.Find(IdDispositivo, ImportedKind::Collection, -1, kIncasso)) {
    // Another collection under a key the device gave already (a restarted
    // counter) stays staged: never taken for a re-send.
    if (!ImportRegister::SameContent(*registrato, item)) {
      // Raised before anything is deleted or written, so the collection stays staged and the user
      // sees which key and device are involved.
      throw XException(QStringLiteral("Incasso %1 del dispositivo %2: chiave già usata da un altro incasso")
                           .arg(kIncasso, IdDispositivo));
    }
    // Refused the first time: kept once, reported once more as refused.
    if (registrato->reference.startsWith(kPrefissoRifiutato)) {
      consuma();
      AggiungiErroreIncasso(nullptr, cdsIncassi, QStringLiteral("Incasso già rifiutato"));
      return true;
    }
    return giaImportato();
  }
  // Registered before anything is written: a second connection on the same
  // staged collection waits here and then finds it imported.
  try {
    // The earlier Find does not exclude that another connection registers the same collection in
    // between. That case arrives here as an exception and is treated like any re-send.
    registro.Register(item);
  } catch (const EXAlreadyImported&) {
    return giaImportato();
  }

  // This text only identifies the collection in messages. For origin 1 and number 45 the standard
  // module starts it with "1 / 45 del ", the other one gives "Da Fattura/NC   Rif.Incasso <45>".
  QString rif;
  const QString numero = TestoCampo(cdsIncassi, "NumeroDocumento");
  if (ModuloStandard()) {
    rif = QString::number(origine) + QStringLiteral(" / ") + numero + QStringLiteral(" del ") +
          incassi::DataTesto(DataCampo(cdsIncassi, "DataDocumento"));
  } else {
    switch (origine) {
      case 0: rif = QStringLiteral("Da Scadenziario Rif.Incasso <") + numero + QLatin1Char('>'); break;
      case 1: rif = QStringLiteral("Da Fattura/NC   Rif.Incasso <") + numero + QLatin1Char('>'); break;
      case 2: rif = QStringLiteral("Da DDT          Rif.Incasso <") + numero + QLatin1Char('>'); break;
      default: break;
    }
  }
  TDataSet* testaRifiuto = nullptr;
  // Two kinds of failure are kept apart from here on. A text in rifiuto means a business refusal:
  // the collection is archived and consumed. An exception means a technical error: it stays staged
  // and can be tried again.
  QString rifiuto;
  // An open item without a valid key is refused here, so the last branch of this chain sees only
  // keys from 1 upwards.
  if (origine == 0 && kRigo < 1) {
    rifiuto = QStringLiteral("Scadenza non indicata");
  } else if (origine == 1) {
    if (!c.TRSFattureTC->Locate(QStringLiteral("KFattCliT"), kRigo)) {
      // An invoice that is not found raises instead of refusing, so the collection is kept for a
      // later run, when the invoice may be there.
      throw XException(QStringLiteral("Errore in lettura testa fattura per incasso <") + rif + QLatin1Char('>'));
    }
    // An accounted invoice can no longer take a down payment. The second test refuses a credit
    // note that already refers to an invoice. Only when both pass is the document changed.
    if (InteroCampo(c.TRSFattureTC, "FlContab") == 1) {
      rifiuto = QStringLiteral("Documento già contabilizzato");
    } else if (TestoCampo(cdsIncassi, "IdTipoMovimento").trimmed().compare(QLatin1String("NC"), Qt::CaseInsensitive) ==
                   0 &&
               InteroCampo(c.TRSFattureTC, "KFatturaRif") != 0) {
      rifiuto = QStringLiteral("Nota di credito già assegnata a fattura");
    } else if (!RegistraIncassoFattura(rif, c.TRSFattureTC, cdsIncassi, IdDispositivo)) {
      throw XException(QStringLiteral("Errore in aggiornamento fattura <") + rif + QLatin1Char('>'));
    }
    if (!rifiuto.isEmpty()) testaRifiuto = c.TRSFattureTC;
  } else if (origine == 2) {
    if (!c.TRSBolleTC->Locate(QStringLiteral("KBolleCliT"), kRigo)) {
      throw XException(QStringLiteral("Errore in lettura testa DDT per incasso <") + rif + QLatin1Char('>'));
    }
    // The delivery note is tested as a whole first, then for accounting, and the query on its rows
    // comes last, so it runs only when the header flags do not already decide.
    if (InteroCampo(c.TRSBolleTC, "FlGenFattura") == 1) {
      rifiuto = QStringLiteral("Documento già fatturato");
    } else if (InteroCampo(c.TRSBolleTC, "FlContab") == 1) {
      rifiuto = QStringLiteral("Documento già contabilizzato");
    } else if (db.ScalarValue(QStringLiteral("SELECT COUNT( KBolleCliR ) FROM BolleCliRighe WHERE KBolleCliT = :KBolla "
                                             "AND FlGenFattura = 1"),
                              {{QStringLiteral("KBolla"), kRigo}})
                   .toInt() >= 1) {
      // A single invoiced row is enough: with 5 rows of which 1 is invoiced, the collection is
      // refused, because part of the note already belongs to an invoice.
      rifiuto = QStringLiteral("Documento con righe già fatturate");
    } else if (!RegistraIncassoDDT(rif, c.TRSBolleTC, cdsIncassi, IdDispositivo)) {
      throw XException(QStringLiteral("Errore in aggiornamento DDT <") + rif + QLatin1Char('>'));
    }
    if (!rifiuto.isEmpty()) testaRifiuto = c.TRSBolleTC;
  } else if (origine == 0) {
    // The method has already shown its own error when it returns false. The line is therefore
    // passed up for the final list and the abort adds no text; the caller adds the line after the
    // savepoint has been rolled back.
    if (!RegistraIncassoScadenza(rif, cdsIncassi, AKScadenze, IdDispositivo, ADataElaborazione)) {
      ALineaScadenza = QStringLiteral("Errore in aggiornamento scadenza <") + rif + QLatin1Char('>');
      Abort();
    }
  }
  if (!rifiuto.isEmpty()) {
    // Kept, with its payment and its reason, until the office settles it;
    // the register remembers it as refused.
    conservaIncassoRifiutato(db, IdDispositivo, InteroCampo(cdsIncassi, "KIncasso"),
                             InteroCampo(cdsIncassi, "KIncassoDoc"), rifiuto);
    // The prefix is what the register test at the top looks for when the device sends this
    // collection again. Changing it would make earlier refusals look like normal imports.
    item.reference = kPrefissoRifiutato + rifiuto;
    registro.SetReference(item);
  }
  // The delete comes after the archiving, which copies its data from the staged row.
  consuma();
  if (!rifiuto.isEmpty()) AggiungiErroreIncasso(testaRifiuto, cdsIncassi, rifiuto);
  return true;
}

// ---------------------------------------------------------------------------
// Collections on documents

namespace {

// What the two document kinds differ in.
struct TipoDocumentoIncasso {
  int tipo;                 // 0 delivery note, 1 invoice
  const char* chiave;       // KBolleCliT / KFattCliT
  const char* righe;        // the rows table
  const char* chiaveRighe;  // KBolleCliR / KFattCliR
  const char* totali;       // the totals table
  const char* sigla;        // "DDT" / "FT"
  const char* aggiornato;   // the progress line
  // Raised when the customer's balances cannot be updated for this kind of document.
  const char* erroreSaldi;
};

const TipoDocumentoIncasso kDDT{0,
                                "KBolleCliT",
                                "BolleCliRighe",
                                "KBolleCliR",
                                "BolleCliTot",
                                "DDT",
                                "Aggiornato DDT cliente ",
                                "Errore in aggiornamento progressivi anagrafiche da ddt"};
const TipoDocumentoIncasso kFattura{1,
                                    "KFattCliT",
                                    "FattureCliRighe",
                                    "KFattCliR",
                                    "FattureCliTot",
                                    "FT",
                                    "Aggiornato FT/NC cliente ",
                                    "Errore in aggiornamento progressivi anagrafiche da fattura"};

}  // namespace

// This and the invoice method below differ only in the kind they pass on; the work is in
// registraIncassoDocumento.
bool TFXzqvAgentiDMElaborazioni::RegistraIncassoDDT(const QString& ARifIncasso, TDataSet* ATesta, TDataSet* AIncasso,
                                                    const QString& IdDispositivo) {
  return registraIncassoDocumento(ARifIncasso, ATesta, AIncasso, IdDispositivo, 0);
}

bool TFXzqvAgentiDMElaborazioni::RegistraIncassoFattura(const QString& ARifIncasso, TDataSet* ATesta,
                                                        TDataSet* AIncasso, const QString& IdDispositivo) {
  return registraIncassoDocumento(ARifIncasso, ATesta, AIncasso, IdDispositivo, 1);
}

// Adds the collection to the down payment of the document on which ATesta stands, recomputes the
// totals and the customer's balances, and posts the header. On failure it cancels the edit,
// reports and returns false; the caller then raises, so the savepoint also undoes what had reached
// the database.
bool TFXzqvAgentiDMElaborazioni::registraIncassoDocumento(const QString& ARifIncasso, TDataSet* ATesta,
                                                          TDataSet* AIncasso, const QString& IdDispositivo, int ATipo) {
  // Any value other than 0 selects the invoice names, while the later tests on ATipo also only ask
  // whether it is 0.
  const TipoDocumentoIncasso& t = ATipo == 0 ? kDDT : kFattura;
  TXDatabase& db = Database();
  ComponentiIncassi& c = Incassi();
  try {
    if (!ATesta || !AIncasso) throw XException(QStringLiteral("Documento dell'incasso non indicato"));
    // The decimals of the document's own currency serve for rounding and for the comparisons with
    // zero and with the rebate limit.
    const int decimali = incassi::DecimaliDivisa(db, TestoCampo(ATesta, "IdDivisa"));
    const int chiave = InteroCampo(ATesta, t.chiave);
    const long double incassato = NumeroCampo(AIncasso, "ImportoIncassato");
    const long double acconto = NumeroCampo(ATesta, "Acconto");
    // A rebate only on the first collection that leaves a small rest; an
    // overpayment counts alike, within the same limit.
    long double abbuono = 0;
    if (ConfrontaValori(decimali, NumeroCampo(ATesta, "Abbuono"), 0) == 0) {
      const QVariant totale = db.ScalarValue(
          QStringLiteral("SELECT Importo1 FROM %1 WHERE %2 = :Chiave AND TipoRecord = 'TDC' AND Progressivo = 1")
              .arg(QLatin1String(t.totali), QLatin1String(t.chiave)),
          {{QStringLiteral("Chiave"), chiave}});
      if (totale.isValid() && !totale.isNull()) {
        // With a total of 100.00, 40.00 paid before and 59.70 now, the rest is 0.30. Under a limit
        // of 0.50 it becomes the rebate and the down payment rises to 99.70. Paying 60.20 gives a
        // rest of -0.20 and a rebate of -0.20. A rest of 5.00 is over the limit and gives none.
        const long double resto = ArrotondaValore(decimali, sqlrows::AmountOf(totale) - (incassato + acconto));
        const long double massimo = Config().GetSFVB01()->MaxAbbuono();
        if (ConfrontaValori(decimali, std::fabs(resto), massimo) <= 0) abbuono = resto;
      }
    }
    // The header may already be in edit or insert, and then it is used as it is, keeping changes
    // made before this call.
    if (ATesta->State() != dsEdit && ATesta->State() != dsInsert) ATesta->Edit();
    setImporto(ATesta, "Acconto", ArrotondaValore(decimali, acconto + incassato));
    setImporto(ATesta, "Abbuono", abbuono);
    // Only delivery notes get the day of the payment on the header, which is why the report record
    // further down takes its date from the collection for invoices.
    if (ATipo == 0) setGiorno(ATesta, "DataAcconto", incassi::GiornoDi(DataCampo(AIncasso, "DataIncasso")));
    if (ModuloStandard()) {
      // The standard module knows no payment kinds: a payment with its own
      // number is a cheque, and it keeps neither number nor account.
      setCampo(ATesta, "FlTipoAcconto", TestoCampo(AIncasso, "NumeroDocumento").trimmed().isEmpty() ? 0 : 1);
    } else {
      // Here the payment kind comes from the collection as sent, and the payment's number is kept
      // on the header, unlike in the standard module.
      setCampo(ATesta, "FlTipoAcconto", InteroCampo(AIncasso, "FlTipoIncasso"));
      setTesto(ATesta, "NumDocAcconto", TestoCampo(AIncasso, "NumeroDocumento"));
      AssegnaContoIncasso(IdDispositivo, ATipo, ATesta);
    }

    c.qRigheDoc->Close();
    c.qRigheDoc->SetSQLConnection(&db);
    // Table and column names come from the fixed records above and the key is an integer. The row
    // key closes the ordering, so rows with the same NumOrdine always come in the same order.
    c.qRigheDoc->SetSQLText(QStringLiteral("SELECT *\r\nFROM %1\r\nWHERE %2 = %3\r\nORDER BY %2, NumOrdine, %4")
                                .arg(QLatin1String(t.righe), QLatin1String(t.chiave), QString::number(chiave),
                                     QLatin1String(t.chiaveRighe)));
    c.qRigheDoc->Open();
    TXParam_TotaliDocs p;
    p.FlTipoDocumento = ATipo;
    // The header is passed while still in edit, so the totals are computed with the new down
    // payment and rebate. That is why Post comes only after this step.
    p.DST = ATesta;
    p.DSR = c.qRigheDoc;
    p.DSTotali = ATipo == 0 ? c.TRSBolleTotC : c.TRSFattureTotC;
    p.QAppo = c.TRSQAppo;
    p.TipoOperazione = 1;
    {
      // The inner block limits how long the totals engine is redirected: the destructor runs at
      // its closing brace, before the balances are updated, and also when the computation raises.
      MotoreTotaliSu motore(db, Config());
      if (!CalcolaTotaliDocs(p, false)) {
        throw XException(QStringLiteral("Errore in calcolo totali documento"));
      }
    }
    c.qRigheDoc->Close();
    if (!c.Bbas().AggiornaSaldiCF(TestoCampo(ATesta, "IdClienteTp"), TestoCampo(ATesta, "IdCliente"), ATipo)) {
      throw XException(QString::fromUtf8(t.erroreSaldi));
    }
    ATesta->Post();

    TRStampaIncasso r;
    r.IdDispositivo = IdDispositivo;
    r.IdAgente1 = TestoCampo(ATesta, "IdAgente1");
    r.IdAgente2 = TestoCampo(ATesta, "IdAgente2");
    r.IdCliente = TestoCampo(ATesta, "IdCliente");
    r.TipoDoc = QString::fromLatin1(t.sigla);
    r.FlTipoOrigine = 99;
    r.NumDocumento = TestoCampo(ATesta, "Numero");
    r.DataDocumento = DataCampo(ATesta, "DataDocumento");
    r.DataMovimento = ATipo == 0 ? DataCampo(ATesta, "DataAcconto") : DataCampo(AIncasso, "DataIncasso");
    r.NumDocIncasso = TestoCampo(AIncasso, "NumeroDocumento");
    // This is the amount collected now and not the sum on the header: with 40.00 paid before and
    // 59.70 now, the record carries 59.70.
    r.Incasso = incassato;
    // Read back from the header, so it carries the value stored above, whichever module decided
    // it.
    r.FlTipoIncasso = InteroCampo(ATesta, "FlTipoAcconto");
    // During an import the record only waits in Stampe, where the caller can still remove it if
    // this collection fails later.
    if (!ModuloStandard()) postaIncasso(*this, c, r);
    segnalaProgressoIncasso(QString::fromLatin1(t.aggiornato) + TestoCampo(AIncasso, "IdCliente") +
                            QStringLiteral(" - documento ") + TestoCampo(ATesta, "IdCausale") + QLatin1Char('/') +
                            TestoCampo(ATesta, "Numero") + QStringLiteral(" del ") +
                            incassi::DataTesto(DataCampo(ATesta, "DataDocumento")) + QStringLiteral(" da <") +
                            ARifIncasso + QLatin1Char('>'));
    return true;
  } catch (const EAbort&) {
    // Without this cancel the header would stay in edit with the amounts of the failed collection,
    // and the next one would start from them.
    importsupport::AnnullaModifiche(ATesta);
    return false;
  } catch (const std::exception& e) {
    importsupport::AnnullaModifiche(ATesta);
    MostraMessaggio(MessaggioDi(e) + QStringLiteral(" <") + ARifIncasso + QLatin1Char('>'), mtWarning, {mbOK});
    return false;
  }
}

// ---------------------------------------------------------------------------
// Collections on open items

bool TFXzqvAgentiDMElaborazioni::RegistraIncassoScadenza(const QString& ARifIncasso, TDataSet* AIncasso,
                                                         QStringList& AKScadenze, const QString& IdDispositivo,
                                                         const QDateTime& ADataElaborazione) {
  // Writes a collection row copied from the open item, updates the state of the instalment, and
  // adds a rebate row when only a small rest remains. Both rows enter AKScadenze, from which the
  // accounting entry is made after the loop.
  TXDatabase& db = Database();
  ComponentiIncassi& c = Incassi();
  TXClientTable* scad = c.TRSScadenze;
  try {
    if (!AIncasso) throw XException(QStringLiteral("Errore in lettura scadenza per incasso"));
    if (!scad->Active()) {
      scad->SetDBConnection(&db);
      scad->Open();
    }
    // The item is read through a query of its own, so it stays available as the model for each new
    // row while scad moves on to the rows being added.
    TXQuery partita(this);
    partita.SetSQLConnection(&db);
    partita.SetSQLText(QStringLiteral("SELECT * FROM Scadenze WHERE KScadenze = :KScadenze"));
    partita.ParamByName(QStringLiteral("KScadenze"))->SetAsInteger(InteroCampo(AIncasso, "KRigo"));
    partita.Open();
    if (InteroCampo(AIncasso, "KRigo") < 1 || partita.IsEmpty()) {
      throw XException(QStringLiteral("Errore in lettura scadenza per incasso"));
    }
    // Two precisions are needed: decimali for amounts in the item's currency, and decimaliCvl for
    // their value in the account currency.
    const int decimali = incassi::DecimaliDivisa(db, TestoCampo(&partita, "IdDivisa"));
    const int decimaliCvl = FormatiApplicazione().GetDecimali(fnValoreIT);
    // One movement per day of collection: the time of day goes.
    QDate giorno = incassi::GiornoDi(DataCampo(AIncasso, "DataIncasso"));
    // The day falls back in steps: the day of collection, then the processing day given by the
    // caller, then today. From here on giorno is valid.
    if (!giorno.isValid()) giorno = incassi::GiornoDi(ADataElaborazione);
    if (!giorno.isValid()) giorno = QDate::currentDate();
    // Kind, year, protocol and instalment number together identify the instalment. The state
    // update and the balance both work on these four and not on the key of a single row.
    const int tipo = InteroCampo(&partita, "TipoScadenza");
    const int esercizio = InteroCampo(&partita, "Esercizio");
    const int protocollo = InteroCampo(&partita, "Protocollo");
    const int rata = InteroCampo(&partita, "NumRata");
    const QString rifRata = QStringLiteral("%1/%2/%3").arg(esercizio).arg(protocollo).arg(rata);

    // Writes one movement row of the open item; its key joins AKScadenze.
    auto scriviRiga = [&](const QString& tipoMovimento, long double importoDiv, bool incasso) {
      scad->Append();
      // The new row keeps the key its counter gave it.
      const int chiave = InteroCampo(scad, "KScadenze");
      CopiaCampiRecord(scad, &partita, 0, 0, false);
      // A key below 1 means the counter gave none. It is tested before the key is put back over
      // the one copied from the item, so no row is posted without a valid key.
      if (chiave < 1) throw XException(QStringLiteral("Errore in calcolo contatore scadenze"));
      setCampo(scad, "KScadenze", chiave);
      setTesto(scad, "IdTipoMovimento", tipoMovimento);
      setGiorno(scad, "DataMovimento", giorno);
      // The standard module dates the item's due day too and keeps the rate's date as copied.
      if (ModuloStandard())
        setGiorno(scad, "DataScadenza", giorno);
      else
        setGiorno(scad, "DataCambio", giorno);
      if (incasso) {
        const QString note = TestoCampo(AIncasso, "Note");
        // A blank note in the collection leaves the note copied from the item, whereas the payment
        // reference below is always replaced.
        if (!note.trimmed().isEmpty()) setCampo(scad, "Note", note);
        setTesto(scad, "EstremiPag", TestoCampo(AIncasso, "NumeroDocumento"));
        if (ModuloStandard()) {
          // A payment with its own reference is one at sight.
          setCampo(scad, "FlScadVista", TestoCampo(AIncasso, "NumeroDocumento").trimmed().isEmpty() ? 0 : 1);
          const QDate valuta = incassi::GiornoDi(DataCampo(AIncasso, "DataValuta"));
          // Without a valid value date in the collection, the one copied from the item stays.
          if (valuta.isValid()) setGiorno(scad, "DataValuta", valuta);
          // What was collected, in the currency and at the rate of the item.
          setTesto(scad, "IdDivisaMov", TestoCampo(scad, "IdDivisa"));
          setImporto(scad, "CambioMov", NumeroCampo(scad, "Cambio"));
          setImporto(scad, "ImportoMov", importoDiv);
        } else {
          setCampo(scad, "FlScadVista", InteroCampo(AIncasso, "FlTipoIncasso") == 1 ? 1 : 0);
        }
      } else {
        // A rebate is not a payment, so the note, payment reference and at-sight flag that came
        // with the copy are cleared.
        setCampo(scad, "Note", QString());
        setTesto(scad, "EstremiPag", QString());
        setCampo(scad, "FlScadVista", 0);
      }
      // The copy also brings the item's bank, accounting links and state. They are reset so that
      // the new row does not look as if it had already been accounted or belonged to the item's
      // bill. This must follow the copy.
      azzeraCampiTag1(scad);
      // The exchange rate is the one copied from the item, while the date handed to the conversion
      // is the day of collection.
      const long double cvl = incassi::InDivisaConto(db, TestoCampo(scad, "IdDivisa"), decimaliCvl, importoDiv,
                                                     NumeroCampo(scad, "Cambio"), giorno);
      c.Pcf().SetImportiScadenze(scad, c.CfgScadenze(), cvl, importoDiv);
      scad->Post();
      // Added only after the Post, so the list holds no key of a row that was never posted.
      AKScadenze << QString::number(InteroCampo(scad, "KScadenze"));
    };
    auto aggiornaStato = [&] {
      if (!c.Pcf().AggiornaStatoRata(tipo, esercizio, protocollo, rata, -1, -1, -1)) {
        throw XException(QStringLiteral("Errore in aggiornamento stato rata <%1>").arg(rifRata));
      }
    };

    // The collection row comes first: the rest computed further down has to include it.
    scriviRiga(QStringLiteral("AC"), NumeroCampo(AIncasso, "ImportoIncassato"), true);
    // Filled while scad still stands on the collection row. The rebate row may be appended later
    // and move it, and the rebate is not meant for this report.
    TRStampaIncasso r;
    r.IdDispositivo = IdDispositivo;
    r.IdAgente1 = TestoCampo(scad, "IdAgente1");
    r.IdAgente2 = TestoCampo(scad, "IdAgente2");
    r.IdCliente = TestoCampo(scad, "IdConto");
    r.TipoDoc = TestoCampo(scad, "IdTipoMovimento");
    r.FlTipoOrigine = 99;
    r.NumDocumento = TestoCampo(scad, "NumDocumento");
    r.DataDocumento = DataCampo(scad, "DataDocumento");
    r.DataMovimento = DataCampo(scad, "DataMovimento");
    r.NumDocIncasso = TestoCampo(scad, "EstremiPag");
    const long double importoMov = NumeroCampo(scad, "ImportoMov");
    // The movement's own amount is preferred. When it is zero, credit minus debit is used, so
    // Avere 50 and Dare 0 give 50.
    r.Incasso =
        ConfrontaValori(6, importoMov, 0) != 0 ? importoMov : NumeroCampo(scad, "Avere") - NumeroCampo(scad, "Dare");
    r.FlTipoIncasso = InteroCampo(AIncasso, "FlTipoIncasso");
    if (!ModuloStandard()) postaIncasso(*this, c, r);
    // The state is updated after each row written, so it takes in the collection now and, if there
    // is one, the rebate later.
    aggiornaStato();
    const QString documento = QStringLiteral(" - documento ") + TestoCampo(&partita, "NumDocumento") +
                              QStringLiteral(" del ") + incassi::DataTesto(DataCampo(&partita, "DataDocumento")) +
                              QStringLiteral(" da <") + ARifIncasso + QLatin1Char('>');
    if (ModuloStandard())
      segnalaProgressoIncasso(QStringLiteral("Generato incasso per cliente ") + TestoCampo(&partita, "IdConto") +
                              documento);
    else
      segnalaProgressoIncasso(QStringLiteral("Generato incasso cliente ") + TestoCampo(&partita, "IdConto") +
                              documento + QStringLiteral(" - Data Incasso ") +
                              giorno.toString(QStringLiteral("dd/MM/yyyy")));

    // Computed after the collection row is posted. If 0.20 is left under a limit of 0.50, a rebate
    // row of 0.20 closes the instalment. With 10.00 left the instalment stays open, and with
    // nothing left no rebate is needed.
    const long double resto = c.Pcf().CalcoloSaldoRata(tipo, esercizio, protocollo, rata, true, false);
    if (ConfrontaValori(decimali, resto, 0) == 0 ||
        ConfrontaValori(decimali, std::fabs(resto), Config().GetSFVB01()->MaxAbbuono()) > 0) {
      return true;
    }
    // The rest keeps its sign, so a small overpayment gives a rebate row with the opposite sign.
    // The false argument marks the row as not being a payment.
    scriviRiga(QStringLiteral("SC"), resto, false);
    aggiornaStato();
    segnalaProgressoIncasso(QStringLiteral("Generato abbuono su incasso per cliente ") +
                            TestoCampo(&partita, "IdConto") + documento);
    return true;
  } catch (const EAbort&) {
    // Cancels a row left unposted in scad. Keys already added to AKScadenze are not removed here:
    // the import loop cuts the list back to its earlier size.
    importsupport::AnnullaModifiche(scad);
    return false;
  } catch (const std::exception& e) {
    importsupport::AnnullaModifiche(scad);
    // The reason is shown here, because the caller only learns that the item failed and puts a
    // general line in the final list.
    MostraMessaggio(MessaggioDi(e) + QStringLiteral(" <") + ARifIncasso + QLatin1Char('>'), mtWarning, {mbOK});
    return false;
  }
}
