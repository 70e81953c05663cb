// TDMISVed: the posting of retail sales into accounting and VAT. The sales
// of the ranges are reserved (definitive run), gathered into posting groups
// and each group is posted as one movement inside one transaction of the
// company connection; a trial run writes only the accounting rows into the
// local work table t_FattureMovCont. Keys of the selected sales go into the
// later statements as integers read from the database; every other value
// is bound. The accounting and VAT protocol rows are locked before they are
// read, inside the group's transaction.
#include "erp/accounting/DMI_BCge.h"
#include "erp/accounting/DMI_BPCF.h"
#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/Currencies.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/XElencoTipiDocumento.h"
#include "erp/documents/DMI_SBas.h"
#include "erp/documents/DMI_SVed.h"
#include "erp/documents/DocumentHelpers.h"
#include "erp/documents/DocumentMessages.h"
#include "erp/documents/FulfilmentSupport.h"
#include "erp/documents/ProtocolRowLock.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XAvanzamento.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

using namespace sqlrows;

namespace {

using documenthelpers::Base;
using documenthelpers::Config;
using documenthelpers::Imposta;
using documenthelpers::Partite;
using documenthelpers::ScriviImporto;
using documenthelpers::ScriviTesto;

// Shared by the selection, the grouping, the count and the update of the sales, so that they see
// the same rows. The aliases T, CV and CC are the names the filters count on. Being inner joins,
// they leave out a sale whose causal, or whose accounting causal, has no row. The text ends with a
// space because callers append WHERE straight after it.
const char kJoin[] =
    " FROM VenditeDettT T INNER JOIN CausaliVendita CV ON CV.IdCausale = T.IdCausale INNER JOIN CausaliContab CC ON "
    "CC.IdCausale = CV.IdCausaleCont ";

// Turns a missing accounting module into an exception. Inside a group that exception is caught by
// ContabilizzaUnGruppo, which rolls the group back and keeps the text among the messages.
TDMIBCge& Cge() {
  if (!DMIBCge) throw XException(QStringLiteral("Modulo della contabilità generale non disponibile"));
  return *DMIBCge;
}

// A field the dataset lacks is passed over, so the same call serves tables with different columns.
// A day of 0 or less clears the field, which DateCompetenzaRigo uses to blank its dates.
void Data(TDataSet* ds, const char* nome, DayNumber d) {
  TXField* f = ds->FindField(QLatin1String(nome));
  if (!f) return;
  if (d > 0)
    f->SetAsDateTime(MidnightOf(d));
  else
    f->Clear();
}

// The pending row is cancelled before the close, so a half-filled insert or edit is dropped. Null
// and already closed datasets are accepted, which lets callers run it over the whole table list.
void AnnullaEChiudi(TDataSet* t) {
  if (!t) return;
  if (t->State() == dsInsert || t->State() == dsEdit) t->Cancel();
  if (t->Active()) t->Close();
}

// Positive amounts on the side asked; a negative amount turns the side.
void Normalizza(TDataSet* ds, const char* dare, const char* avere, int decimali) {
  // Moving an amount overwrites the other side, so at most one of the two fields may hold a value.
  // Importi keeps that rule by writing zero on the side not asked. For example Dare -50 and Avere
  // 0 become Dare 0 and Avere 50.
  TXField* d = ds->FieldByName(QLatin1String(dare));
  TXField* a = ds->FieldByName(QLatin1String(avere));
  const long double vd = d->IsNull() ? 0 : d->AsFloat();
  const long double va = a->IsNull() ? 0 : a->AsFloat();
  if (ConfrontaValori(decimali, vd, 0) < 0) {
    a->SetAsFloat(-vd);
    d->SetAsFloat(0);
  } else if (ConfrontaValori(decimali, va, 0) < 0) {
    d->SetAsFloat(-va);
    a->SetAsFloat(0);
  }
}

// The posting groups of a day. The document date carries the time of the
// sale, and each group takes its sales by the day (from midnight to the
// next): rows of the grouping that differ only by the time are one group,
// the first of them standing for it. Ordered as the grouping orders them,
// with the day in place of the date.
QList<SqlRow> GruppiDelGiorno(const QList<SqlRow>& righe, bool raggIncassi) {
  using Chiave = std::tuple<qint64, QString, QString, long double, int, int, int, QString, QString, QString, QString,
                            int, int, int, int, int, int>;
  // With collections gathered the payment kind is fixed to -1, so rows of different kinds share
  // one key. The day is the floor of the date, so 45000.25 and 45000.75 both give 45000 and fall
  // into the same group.
  auto chiave = [&](const SqlRow& r) {
    auto t = [&](const char* c) { return r.Text(QLatin1String(c)).trimmed(); };
    auto n = [&](const char* c) { return r.Int(QLatin1String(c)); };
    return Chiave{qint64(std::floor(r.Day(QStringLiteral("DataDocumento")))),
                  t("IdCausaleCont"),
                  t("IdDivisa"),
                  r.Amount(QStringLiteral("Cambio")),
                  n("FlScorporo"),
                  n("FlGenPartite"),
                  raggIncassi ? -1 : n("FlTipoIncasso"),
                  t("IdCliente"),
                  t("IdPagamento"),
                  t("IdAgente1"),
                  t("IdAgente2"),
                  n("Serie"),
                  n("Numero"),
                  n("NumeroScontrino"),
                  n("NumeroChiusura"),
                  n("KVenditaDettT"),
                  n("FlTipoRegimeOSS")};
  };
  // The first row met for a key is kept and the later ones are dropped. The query orders by date
  // and time, so the kept row is the earliest of the day; its values feed GruppoDaRiga, which
  // looks at the day only.
  std::set<Chiave> visti;
  QList<std::pair<Chiave, SqlRow>> gruppi;
  for (const SqlRow& r : righe) {
    const Chiave k = chiave(r);
    if (visti.insert(k).second) gruppi.append({k, r});
  }
  // Day, causal, currency, rate, VAT inclusion, payment kind, customer,
  // series, number, receipt, closure.
  std::stable_sort(gruppi.begin(), gruppi.end(), [](const auto& a, const auto& b) {
    const Chiave& x = a.first;
    const Chiave& y = b.first;
    // The query ordered by date and time, so causals of one day may interleave: B at 9:00 before A
    // at 10:00. Comparing by day puts A first again, and protocol numbers follow this order. The
    // fields left out of the comparison are FlGenPartite, payment, agents, sale key and OSS
    // regime; rows equal on the rest keep the query's order, thanks to the stable sort.
    return std::tie(std::get<0>(x), std::get<1>(x), std::get<2>(x), std::get<3>(x), std::get<4>(x), std::get<6>(x),
                    std::get<7>(x), std::get<11>(x), std::get<12>(x), std::get<13>(x), std::get<14>(x)) <
           std::tie(std::get<0>(y), std::get<1>(y), std::get<2>(y), std::get<3>(y), std::get<4>(y), std::get<6>(y),
                    std::get<7>(y), std::get<11>(y), std::get<12>(y), std::get<13>(y), std::get<14>(y));
  });
  QList<SqlRow> out;
  out.reserve(gruppi.size());
  for (const auto& g : gruppi) out << g.second;
  return out;
}

}  // namespace

// --- handlers and small steps ------------------------------------------------

QList<TXClientTable*> TDMISVed::TabellePosting() const {
  // The tables a definitive posting works on through the company connection. ContabilizzaGruppo
  // opens them, and ContabilizzaUnGruppo and the rollback cancel and close them. A table added to
  // the posting belongs in this list too, or it would keep its pending row and its open cursor
  // after a rollback.
  return {TRSMovConT, trsMovCon,  TRSMovIvaT, TRSMovIva,   TRSContiSaldi, TRSProgrIva,    TRSProgrCliFor, TRSProtCont,
          TRSProtIva, TRSMovComT, TRSMovComm, TRSSaldiCom, TRSScadenze,   TRSProtPartite, TRSProvvT,      TRSProvvR};
}

void TDMISVed::Messaggio(const QString& testo) { Risultato << testo; }

// Having no open transaction counts as success. An exception is shown and turned into false, so
// the caller has to test the result when confirming: ContabilizzaUnGruppo turns a failed commit
// into an exception and then rolls back.
bool TDMISVed::ChiudiTransazione(bool Conferma) {
  try {
    TXDatabase& db = Database();
    if (db.InTransaction()) {
      if (Conferma) {
        db.Commit();
      } else {
        // Tables are cancelled and closed before the rollback, so none of them still holds rows
        // the database is about to undo. After a commit they stay open until the next group
        // starts.
        for (TXClientTable* t : TabellePosting()) AnnullaEChiudi(t);
        db.Rollback();
      }
    }
    return true;
  } catch (const std::exception& e) {
    Avviso(MessaggioDi(e));
    return false;
  }
}

// StatoMax is exclusive: callers pass 9, so states 0 to 8 are accepted and 9 is refused, as in
// ControllaContoEDivisa. The table is opened on first use, and on success its cursor is left on
// the account found. A null table gives false.
bool TDMISVed::ContoUtilizzabile(TDataSet* Conti, const QString& IdContoTp, const QString& IdConto, int StatoMax) {
  if (!Conti) return false;
  if (!Conti->Active()) Conti->Open();
  if (!Conti->Locate(QStringLiteral("IdContoTp;IdConto"), QVariantList{IdContoTp, IdConto})) return false;
  return InteroCampo(Conti, QStringLiteral("IdStato")) < StatoMax;
}

// Copies a VAT row into the record the progressives are computed from. InitDatiIva runs first, so
// members not assigned here keep their initial values and nothing is carried over from the
// previous row.
void TDMISVed::CaricaDatiIva(TDataSet* DataSet, TDatiIva& Dati) {
  InitDatiIva(Dati);
  Dati.Anno = InteroCampo(DataSet, QStringLiteral("Anno"));
  Dati.TipoRegistro = InteroCampo(DataSet, QStringLiteral("TipoRegistro"));
  Dati.NumRegistro = InteroCampo(DataSet, QStringLiteral("NumRegistro"));
  Dati.AnnoCompetenza = InteroCampo(DataSet, QStringLiteral("AnnoCompetenza"));
  Dati.MeseCompetenza = InteroCampo(DataSet, QStringLiteral("MeseCompetenza"));
  Dati.DataMovimento = FieldDay(DataSet, QStringLiteral("DataMovimento"));
  Dati.DataDocumento = FieldDay(DataSet, QStringLiteral("DataDocumento"));
  Dati.IdIva = TestoCampo(DataSet, QStringLiteral("IdIva"));
  Dati.Imponibile = NumeroCampo(DataSet, "Imponibile");
  Dati.Imposta = NumeroCampo(DataSet, "Imposta");
  Dati.IdDivisa = TestoCampo(DataSet, QStringLiteral("IdDivisa"));
  Dati.FlTipoDocumento = InteroCampo(DataSet, QStringLiteral("FlTipoDocumento"));
  Dati.IdConto = TestoCampo(DataSet, QStringLiteral("IdConto"));
  Dati.IdContoTp = TestoCampo(DataSet, QStringLiteral("IdContoTp"));
  Dati.FlFatturaCEE = InteroCampo(DataSet, QStringLiteral("FlLibero01")) != 0;
  // The causal comes from the current group, as LeggiCausaleGruppo set it, and not from the VAT
  // row.
  Dati.IdCausale = IdCausale;
  Dati.KRegivaT = 0;
}

// Works as the row is about to be posted: the amounts reach the VAT and the customer progressives
// before the row itself is written. A failure throws, so the row is not posted and the group's
// rollback also undoes the progressives already touched.
void TDMISVed::TRSMovIvaBeforePost(TDataSet* DataSet) {
  TDMIBase& base = Base();
  CaricaDatiIva(DataSet, DatiIva);
  // A new progressives row takes the VAT code's attributes, as the other
  // postings' rows do: the row is the same whichever posting makes it first.
  if (!Cge().AggiornaProgressiviIva(TRSProgrIva, base.lkDivise, base.lkAliquoteIva, DatiIva, DatiIva, 0, 0, 0, true))
    throw XException(QStringLiteral("Errore in aggiornamento progressivi Iva"));
  Imposta(DataSet, "FlProgrIva", 1);
  // PrimoRecord is still true while the first VAT row of the group is being posted, because it is
  // cleared only after the post. This call therefore can tell the first row of a registration from
  // the rows that follow.
  if (!Cge().AggiornaProgrCliFor(TRSProgrCliFor, base.lkAliquoteIva, DatiIva, DatiIva, 0, PrimoRecord))
    throw XException(QStringLiteral("Errore in aggiornamento progressivi cli/for"));
  Imposta(DataSet, "FlProgrCliFor", 1);
}

// Cleared after the post and not before it, because both ScriviMovimentoIva, which creates the VAT
// head, and the BeforePost handler need to see it true for the first row. ContabilizzaUnGruppo
// sets it again for the next group.
void TDMISVed::TRSMovIvaAfterPost(TDataSet*) { PrimoRecord = false; }

// Checks and completes each definitive accounting row: sides made positive, account checked,
// balances updated, head created for the first row, row tied to its head. An exception at any step
// stops the post, and the group's rollback takes back the balances as well.
void TDMISVed::trsMovConBeforePost(TDataSet* DataSet) {
  const int dec = FormatiApplicazione().GetDecimali(fnValoreIT);
  Normalizza(DataSet, "Dare", "Avere", dec);
  Normalizza(DataSet, "DareDivisa", "AvereDivisa", dec);
  const QString tp = TestoCampo(DataSet, QStringLiteral("IdContoTp"));
  const QString conto = TestoCampo(DataSet, QStringLiteral("IdConto"));
  if (!ContoUtilizzabile(Base().lkPianoConti, tp, conto, 9)) {
    // The reason has already been recorded, so the quiet exception is thrown: ContabilizzaUnGruppo
    // catches EAbort without adding a text. Another exception type would put a second message for
    // the same group among the results.
    Messaggio(QStringLiteral("Codice conto <%1> non valido").arg(conto));
    throw EAbort();
  }
  // The balances read Dare and Avere back from the row, so this has to follow Normalizza;
  // otherwise a negative amount would reach the balance on the wrong side.
  if (!Cge().AggiornaSaldiConti(TRSContiSaldi, tp, conto, QString(), QString(),
                                InteroCampo(DataSet, QStringLiteral("EsercizioComp")), 0, NumeroCampo(DataSet, "Dare"),
                                NumeroCampo(DataSet, "Avere"), 0, 0, 0)) {
    Messaggio(QStringLiteral("Errore in aggiornamento saldi contabili"));
    throw EAbort();
  }
  // The head is built from the first row posted, which is the document total written by
  // PostaTotaleDocumento. The flag then goes down, so the group has one head, and TRSMovConT stays
  // on it for the rows that follow, for the VAT head and for the final text.
  if (ScritturaTesta) {
    if (!Cge().CreaTestaMovimento(TRSMovConT, DataSet))
      throw XException(QStringLiteral("Errore in creazione testa movimento contabile"));
    ScritturaTesta = false;
  }
  Imposta(DataSet, "KMovConT", InteroCampo(TRSMovConT, QStringLiteral("KMovConT")));
}

// Trial rows take their key from a counter zeroed at the start of the run. It is assigned when the
// row is appended, so PostaTotaleDocumento can read KMovCon before the row is posted.
void TDMISVed::tmpMovConNewRecord(TDataSet* DataSet) { Imposta(DataSet, "KMovCon", ++Contatore); }

// The trial counterpart of trsMovConBeforePost. It touches neither balances nor heads, and an
// unusable account leaves a message but does not stop the row: the trial listing stays whole,
// while the message makes the run return false.
void TDMISVed::tmpMovConBeforePost(TDataSet* DataSet) {
  const int dec = FormatiApplicazione().GetDecimali(fnValoreIT);
  Normalizza(DataSet, "Dare", "Avere", dec);
  Normalizza(DataSet, "DareDivisa", "AvereDivisa", dec);
  const QString conto = TestoCampo(DataSet, QStringLiteral("IdConto"));
  if (!ContoUtilizzabile(Base().lkPianoConti, TestoCampo(DataSet, QStringLiteral("IdContoTp")), conto, 9))
    Messaggio(QStringLiteral("Codice conto <%1> non valido").arg(conto));
}

// Fills what the rows of a movement have in common, from the state the earlier steps left: the
// causal, the protocol, the description and the document number. It can be used only after
// AssegnaProtocolli and while gruppo_ points to the group.
void TDMISVed::ImpostaTestataRigoCont() {
  TDataSet* r = tRigheCont;
  const Gruppo& g = *gruppo_;
  Imposta(r, "Esercizio", Esercizio);
  Imposta(r, "Protocollo", ProtCont);
  Data(r, "DataMovimento", g.Data);
  Data(r, "DataCambio", g.Data);
  Data(r, "DataDocumento", g.Data);
  ScriviTesto(r, "IdCausale", IdCausale);
  ScriviTesto(r, "Descrizione1", causaleVendita_);
  ScriviTesto(r, "Descrizione2", DsRigo);
  ScriviTesto(r, "IdDivisa", g.IdDivisa);
  ScriviImporto(r, "Cambio", g.Cambio);
  Imposta(r, "FlTipoDocumento", TipoDocumento);
  Imposta(r, "NumRegistro", NumRegistro);
  ScriviTesto(r, "NumDocumento", numDocumento_);
  Imposta(r, "IdOperatore", DatiUtenteCorrente().IdUtente);
  // A causal marked for the previous year sends the accrual to EsercizioPrec, which
  // AssegnaProtocolli reads together with the protocol. The balances are then updated on this
  // year, while Esercizio stays the year of registration.
  Imposta(r, "EsercizioComp", FlCompetenza ? EsercizioPrec : Esercizio);
  ScriviTesto(r, "IdAgente1", QString());
  ScriviTesto(r, "IdAgente2", QString());
  Imposta(r, "FlOrigine", 1);
  Cge().TrascodificaDescMovContabile(r);
}

void TDMISVed::NuovoRigo(const Gruppo&) {
  tRigheCont->Append();
  ImpostaTestataRigoCont();
  // Row numbers go up in steps of 1024: 1024, 2048, 3072. SezioneCont restarts from 1 for each
  // group, so the order within a movement is the order in which the rows were created.
  Imposta(tRigheCont, "NumOrdine", SezioneCont * 1024);
  ++SezioneCont;
}

// Writes all four amounts, with zero on the side not asked, as Normalizza needs. The accounting
// value is rounded with DecControValore and the currency value with DecValore. Negative amounts
// may be passed: with dare true and -30 the row gets Dare -30, and the BeforePost handler turns it
// into Avere 30.
void TDMISVed::Importi(bool dare, long double controvalore, long double importo) {
  const long double cv = ArrotondaValore(DecControValore, controvalore);
  const long double div = ArrotondaValore(DecValore, importo);
  ScriviImporto(tRigheCont, "Dare", dare ? cv : 0);
  ScriviImporto(tRigheCont, "DareDivisa", dare ? div : 0);
  ScriviImporto(tRigheCont, "Avere", dare ? 0 : cv);
  ScriviImporto(tRigheCont, "AvereDivisa", dare ? 0 : div);
}

void TDMISVed::PostaRigo() { tRigheCont->Post(); }

// --- the run -----------------------------------------------------------------------

bool TDMISVed::ContabilizzaFatturaVenDett(const TParamContabilizzaVendDett& P, QStringList& _Risultato, int& _Esercizio,
                                          int& _ProtDa, int& _ProtA, int& NumCont, QString& NumUltMovCon) {
  // Returns true only when no message was collected, apart from the early way out without groups,
  // which shows a notice and returns true. An empty selection or a refused reservation gives false
  // with its text in _Risultato. The year and protocol outputs are written only when the run gets
  // to its end.
  TXDatabase& db = Database();
  Risultato.clear();
  ListaConti.clear();
  Esercizio = ProtDa = ProtA = 0;
  FlDef = P.FlDefinitiva;
  parametri_ = &P;
  NumCont = 0;
  // The reservations the run took go whatever the way out: each by its key
  // (the connection's release frees one key, or all of the session's).
  struct Rilascio {
    TXDatabase& db;
    QString tabella, owner;
    // PrenotaVendite fills this list through a reference, one key at a time. If the third of five
    // sales is in use, the two keys already taken are here and are released when the function
    // returns.
    QStringList chiavi;
    ~Rilascio() {
      // On the way out (a destructor may not throw); the release drops
      // its own failures anyway.
      for (const QString& k : chiavi) IgnoraErrori([&] { db.Rilascia(tabella, owner, k); });
    }
  } rilascio{db, QStringLiteral("VenditeDettT"), P.Programma, {}};

  // 1-2. The sales of the ranges.
  const QList<SqlRow> selezione = VenditeDaContabilizzare(P);
  // 3.
  if (selezione.isEmpty()) {
    _Risultato = QStringList{QString::fromUtf8(documentmsg::kNessunDocumento)};
    return false;
  }
  // 4. Reservations.
  if (!PrenotaVendite(P, selezione, rilascio.chiavi, _Risultato)) return false;
  QStringList chiavi;
  for (const SqlRow& s : selezione) chiavi << QString::number(s.Int(QStringLiteral("KVenditaDettT")));
  // Goes into the IN lists of the later statements. It cannot be empty, because an empty selection
  // has already returned, and an empty IN list would not be valid SQL.
  const QString elenco = chiavi.join(QStringLiteral(", "));

  // 5. The posting groups.
  const QList<SqlRow> gruppi = GruppiDaContabilizzare(P, elenco);

  // 6. The trial rows' table, emptied.
  bool pulita = true;
  if (!FlDef) {
    if (!tmpMovCon->Active() && !databaseLocale_) tmpMovCon->SetDatabaseName(QStringLiteral("LocalDatabase"));
    // Only a trial run empties the work table; its rows stay there after the run for the caller to
    // read.
    pulita = PulisciTabella(tmpMovCon, false, true);
  }
  if (gruppi.isEmpty() || !pulita) {
    Avviso(QStringLiteral("Nessun documento valido per la contabilizzazione"));
    return true;
  }
  // 7.
  ProtCont = ProtDa = ProtA = Contatore = 0;
  avanzamento_ = std::make_unique<TXAvanzamento>();
  avanzamento_->Inizia(int(gruppi.size()), QStringLiteral("Elaborazione in corso. Attendere..."));
  struct Chiusura {
    // Closes the progress window when an exception leaves the loop. On the normal path it is
    // closed explicitly before the balances are recomputed and then once more here, so Chiudi has
    // to bear a second call.
    TXAvanzamento& a;
    ~Chiusura() { a.Chiudi(); }
  } chiusura{*avanzamento_};
  // 8. Each group, one step of the progress posted or not.
  for (const SqlRow& r : gruppi) {
    // Each group has its own transaction, and its failures are handled inside, so a refused group
    // does not stop those after it. The group is a temporary that lives only for this call.
    ContabilizzaUnGruppo(P, GruppoDaRiga(P, r, elenco), NumUltMovCon);
    avanzamento_->Avanza();
  }
  // gruppo_ pointed to the temporary passed in the loop, which no longer exists.
  gruppo_ = nullptr;
  // 9. End.
  avanzamento_->Chiudi();
  NumCont = int(gruppi.size()) - int(Risultato.size());
  // Runs after NumCont has been worked out and before the outcome is read. A balance that cannot
  // be recomputed therefore makes the run return false, but does not lower the number of groups
  // posted.
  AggiornaSaldiClienti();
  const bool esito = Risultato.isEmpty();
  UscitaOK = true;
  if (tmpMovCon->Active()) tmpMovCon->Close();
  _Risultato = Risultato;
  _Esercizio = Esercizio;
  _ProtDa = ProtDa;
  _ProtA = ProtA;
  return esito;
}

// Selects the sales not yet posted whose causal leads to an accounting causal, leaving out payment
// kind 6. Null flags count as zero. Each end of a range is optional and inclusive, and the result
// gives the keys to reserve and the numbers to show when one is in use.
QList<SqlRow> TDMISVed::VenditeDaContabilizzare(const TParamContabilizzaVendDett& P) {
  QString where = QStringLiteral(
      "COALESCE( T.FlContab, 0 ) = 0 AND COALESCE( CV.IdCausaleCont, '' ) <> '' AND COALESCE( T.FlTipoIncasso, 0 ) <> 6");
  QVariantMap par;
  // Condition and parameter are added together or not at all, so the statement has no placeholder
  // without a value and no value without a placeholder.
  auto limite = [&](bool attivo, const char* condizione, const char* nome, const QVariant& v) {
    if (!attivo) return;
    where += QStringLiteral(" AND ") + QLatin1String(condizione);
    par.insert(QLatin1String(nome), v);
  };
  limite(P.AnnoDa != 0, "T.Anno >= :AnnoDa", "AnnoDa", P.AnnoDa);
  limite(P.AnnoA != 0, "T.Anno <= :AnnoA", "AnnoA", P.AnnoA);
  // Zero is a valid series, so a negative value means no limit here, while years and numbers use
  // zero for that.
  limite(P.SerieDa >= 0, "T.Serie >= :SerieDa", "SerieDa", P.SerieDa);
  limite(P.SerieA >= 0, "T.Serie <= :SerieA", "SerieA", P.SerieA);
  limite(P.NumeroDa != 0, "T.Numero >= :NumeroDa", "NumeroDa", P.NumeroDa);
  limite(P.NumeroA != 0, "T.Numero <= :NumeroA", "NumeroA", P.NumeroA);
  limite(P.DataDa > 0, "T.DataDocumento >= :DataDa", "DataDa", MidnightOf(P.DataDa));
  // The last day is taken whole by stopping before the next midnight. With DataA on the 31st, a
  // sale of the 31st at 18:30 is in and one at 00:00 on the 1st is out; a comparison with the 31st
  // itself would lose nearly the whole day.
  limite(P.DataA > 0, "T.DataDocumento < :DataA", "DataA", MidnightOf(P.DataA + 1));
  limite(!P.IdCausaleDa.isEmpty(), "T.IdCausale >= :CausaleDa", "CausaleDa", P.IdCausaleDa);
  limite(!P.IdCausaleA.isEmpty(), "T.IdCausale <= :CausaleA", "CausaleA", P.IdCausaleA);
  limite(!P.IdContoDa.isEmpty(), "T.IdCliente >= :ContoDa", "ContoDa", P.IdContoDa);
  limite(!P.IdContoA.isEmpty(), "T.IdCliente <= :ContoA", "ContoA", P.IdContoA);
  return AllRows(Database(),
                 QStringLiteral("SELECT T.KVenditaDettT, T.Anno, T.Serie, T.Numero") + QLatin1String(kJoin) +
                     QStringLiteral("WHERE ") + where +
                     QStringLiteral(" ORDER BY T.Anno, T.Serie, T.Numero, T.KVenditaDettT"),
                 par);
}

bool TDMISVed::PrenotaVendite(const TParamContabilizzaVendDett& P, const QList<SqlRow>& vendite, QStringList& prenotate,
                              QStringList& _Risultato) {
  TXDatabase& db = Database();
  const QString tabella = QStringLiteral("VenditeDettT");
  // The empty key frees what this session still holds under the same program name, so leftovers of
  // an earlier run cannot get in the way. It happens for trial runs too, which then take no
  // reservation.
  db.Rilascia(tabella, P.Programma, QString());
  if (!FlDef) return true;
  for (const SqlRow& s : vendite) {
    const QString k = QString::number(s.Int(QStringLiteral("KVenditaDettT")));
    // One sale in use stops the whole run, before any group is posted. The keys reserved up to
    // here are already in prenotate, and the caller's guard releases them.
    if (!db.Prenota(tabella, P.Programma, k)) {
      const QString testo =
          QStringLiteral("Attenzione, il documento <%1/%2/%3> è attualmete in uso da un altro utente.")
              .arg(s.Int(QStringLiteral("Anno")))
              .arg(s.Int(QStringLiteral("Serie")))
              .arg(s.Int(QStringLiteral("Numero"))) +
          QLatin1Char('\n') + QStringLiteral("La contabilizzazione al momento non può essere effettuata.");
      MostraMessaggio(testo, mtInformation, {mbOK});
      _Risultato = QStringList{testo};
      return false;
    }
    prenotate << k;
  }
  return true;
}

// Builds the groups as a union of two or three selects: sales posted together, suspended sales
// posted one by one on their customer, and sales whose causal opens items, also one by one. The
// selects must list the same columns in the same order, and GruppoDaRiga reads them by name.
QList<SqlRow> TDMISVed::GruppiDaContabilizzare(const TParamContabilizzaVendDett& P, const QString& elenco) {
  const bool ragg = P.FlRaggIncassi;
  // Without a suspended account, a sale of kind 5 goes on its own customer, so it cannot be
  // gathered with others. The first select then excludes kind 5 and the second takes it; changing
  // one condition without the other would post those sales twice or leave them out.
  const bool sospesiCliente = !ragg && P.IdContoSospesi.isEmpty();
  const bool docCommerciale = Config().GetSVED01()->FlGesDocCommerciale();
  const QString g0 = QStringLiteral(
      "CV.IdCausaleCont, T.DataDocumento, T.IdDivisa, T.Cambio, COALESCE( CV.FlScorporo, 0 ), COALESCE( CV.FlGenPartite, 0 )");
  const QString gTipo = ragg ? QString() : QStringLiteral(", COALESCE( T.FlTipoIncasso, 0 )");
  const QString campi0 =
      QStringLiteral(
          "SELECT CV.IdCausaleCont AS IdCausaleCont, T.DataDocumento AS DataDocumento, T.IdDivisa AS IdDivisa, T.Cambio AS "
          "Cambio, COALESCE( CV.FlScorporo, 0 ) AS FlScorporo, COALESCE( CV.FlGenPartite, 0 ) AS FlGenPartite") +
      (ragg ? QStringLiteral(", -1 AS FlTipoIncasso")
            : QStringLiteral(", COALESCE( T.FlTipoIncasso, 0 ) AS FlTipoIncasso"));
  // Constants in place of the columns of a single sale, so the gathered select lines up with the
  // others. The empty customer and the zero key also tell GruppoDaRiga to add no condition on a
  // single sale.
  const QString vuoti = QStringLiteral(
      ", '' AS IdCliente, '' AS IdPagamento, '' AS IdAgente1, '' AS IdAgente2, 0 AS Serie, 0 AS Numero, 0 AS "
      "NumeroScontrino, 0 AS NumeroChiusura, 0 AS KVenditaDettT, 0 AS FlTipoRegimeOSS");
  const QString propri =
      QStringLiteral(
          ", T.IdCliente AS IdCliente, T.IdPagamento AS IdPagamento, T.IdAgente1 AS IdAgente1, T.IdAgente2 AS IdAgente2, "
          "T.Serie AS Serie, T.Numero AS Numero, COALESCE( T.NumeroScontrino, 0 ) AS NumeroScontrino, ") +
      (docCommerciale ? QStringLiteral("COALESCE( T.NumeroChiusura, 0 )") : QStringLiteral("0")) +
      QStringLiteral(
          " AS NumeroChiusura, T.KVenditaDettT AS KVenditaDettT, COALESCE( T.FlTipoRegimeOSS, 0 ) AS "
          "FlTipoRegimeOSS");
  // The sale key is among the grouping columns, so each row of these selects stands for one sale.
  const QString gPropri =
      QStringLiteral(
          ", T.IdCliente, T.IdPagamento, T.IdAgente1, T.IdAgente2, T.Serie, T.Numero, T.NumeroScontrino, T.KVenditaDettT, "
          "T.FlTipoRegimeOSS") +
      (docCommerciale ? QStringLiteral(", T.NumeroChiusura") : QString());
  const QString base =
      QLatin1String(kJoin) + QStringLiteral("WHERE T.KVenditaDettT IN ( ") + elenco + QStringLiteral(" )");
  // The parts do not overlap: FlGenPartite 0, without kind 5 when that has a select of its own;
  // FlGenPartite 0 with kind 5; FlGenPartite 1. A sale thus enters through one of them only.
  QStringList parti;
  parti << campi0 + vuoti + base + QStringLiteral(" AND COALESCE( CV.FlGenPartite, 0 ) = 0") +
               (sospesiCliente ? QStringLiteral(" AND COALESCE( T.FlTipoIncasso, 0 ) <> 5") : QString()) +
               QStringLiteral(" GROUP BY ") + g0 + gTipo;
  if (sospesiCliente)
    parti << campi0 + propri + base +
                 QStringLiteral(
                     " AND COALESCE( CV.FlGenPartite, 0 ) = 0 AND COALESCE( T.FlTipoIncasso, 0 ) = 5 GROUP BY ") +
                 g0 + gTipo + gPropri;
  parti << campi0 + propri + base + QStringLiteral(" AND COALESCE( CV.FlGenPartite, 0 ) = 1 GROUP BY ") + g0 + gTipo +
               gPropri;
  const QString ordine = QStringLiteral(" ORDER BY DataDocumento, IdCausaleCont, IdDivisa, Cambio, FlScorporo") +
                         (ragg ? QString() : QStringLiteral(", FlTipoIncasso")) +
                         QStringLiteral(", IdCliente, Serie, Numero, NumeroScontrino") +
                         (docCommerciale ? QStringLiteral(", NumeroChiusura") : QString());
  // Several sales of one day may come back as several rows, because the grouping uses the date
  // with its time. GruppiDelGiorno brings them down to one row per day and key before anything is
  // posted.
  return GruppiDelGiorno(AllRows(Database(), parti.join(QStringLiteral(" UNION ")) + ordine), ragg);
}

// Turns a grouping row into the group to post, together with the filter that finds its sales
// again. The totals, the count, the update and the collections all use this filter and its
// parameters, so they work on the same sales. A column added to the grouping needs its condition
// here too.
TDMISVed::Gruppo TDMISVed::GruppoDaRiga(const TParamContabilizzaVendDett& P, const SqlRow& r,
                                        const QString& elenco) const {
  const bool ragg = P.FlRaggIncassi;
  const bool docCommerciale = Config().GetSVED01()->FlGesDocCommerciale();
  Gruppo g;
  g.IdCausaleCont = r.Text(QStringLiteral("IdCausaleCont")).trimmed();
  g.Data = std::floor(r.Day(QStringLiteral("DataDocumento")));
  g.IdDivisa = r.Text(QStringLiteral("IdDivisa")).trimmed();
  g.Cambio = r.Amount(QStringLiteral("Cambio"));
  g.FlScorporo = r.Int(QStringLiteral("FlScorporo"));
  g.FlGenPartite = r.Int(QStringLiteral("FlGenPartite"));
  g.FlTipoIncasso = ragg ? -1 : r.Int(QStringLiteral("FlTipoIncasso"));
  g.IdCliente = r.Text(QStringLiteral("IdCliente")).trimmed();
  g.IdPagamento = r.Text(QStringLiteral("IdPagamento")).trimmed();
  g.IdAgente1 = r.Text(QStringLiteral("IdAgente1")).trimmed();
  g.IdAgente2 = r.Text(QStringLiteral("IdAgente2")).trimmed();
  g.Serie = r.Int(QStringLiteral("Serie"));
  g.Numero = r.Int(QStringLiteral("Numero"));
  g.NumeroScontrino = r.Int(QStringLiteral("NumeroScontrino"));
  g.NumeroChiusura = r.Int(QStringLiteral("NumeroChiusura"));
  g.KVenditaDettT = r.Int(QStringLiteral("KVenditaDettT"));
  g.FlTipoRegimeOSS = r.Int(QStringLiteral("FlTipoRegimeOSS"));
  // The sales of the group.
  g.Filtro = g.FlGenPartite == 1 ? QStringLiteral("T.KVenditaDettT = :GChiave")
                                 : QStringLiteral("T.KVenditaDettT IN ( ") + elenco + QStringLiteral(" )");
  if (g.FlGenPartite == 1) g.Param.insert(QStringLiteral("GChiave"), g.KVenditaDettT);
  // These conditions come on top of the sale key or of the list of selected keys. The list
  // matters: without it, a sale entered after the selection with the same day and causal would be
  // posted without having been reserved.
  g.Filtro += QStringLiteral(
      " AND CV.IdCausaleCont = :GCausale AND T.DataDocumento >= :GDal AND T.DataDocumento < :GAl AND T.IdDivisa = "
      ":GDivisa AND T.Cambio = :GCambio AND COALESCE( CV.FlScorporo, 0 ) = :GScorporo AND COALESCE( CV.FlGenPartite, 0 "
      ") = :GGenPartite");
  g.Param.insert(QStringLiteral("GCausale"), g.IdCausaleCont);
  // The half-open interval takes every time of the day. Equality with the date of the grouping row
  // would find only the sales made at that very moment.
  g.Param.insert(QStringLiteral("GDal"), MidnightOf(g.Data));
  g.Param.insert(QStringLiteral("GAl"), MidnightOf(g.Data + 1));
  g.Param.insert(QStringLiteral("GDivisa"), TextParam(g.IdDivisa));
  // The rate is compared for equality, so it is passed as decimal text: a binary floating-point
  // value might differ from the stored decimal in its last digits.
  g.Param.insert(QStringLiteral("GCambio"), DecimalText(g.Cambio));
  g.Param.insert(QStringLiteral("GScorporo"), g.FlScorporo);
  g.Param.insert(QStringLiteral("GGenPartite"), g.FlGenPartite);
  // With collections gathered the group spans all the payment kinds, so no condition on the kind
  // is added; the -1 in FlTipoIncasso would match no sale.
  if (!ragg) {
    g.Filtro += QStringLiteral(" AND COALESCE( T.FlTipoIncasso, 0 ) = :GTipoIncasso");
    g.Param.insert(QStringLiteral("GTipoIncasso"), g.FlTipoIncasso);
  }
  // True for the groups made of a single sale. Gathered groups have an empty customer and a zero
  // key, and applying these conditions to them would look for series 0 and number 0 and find the
  // wrong sales or none.
  if (!g.IdCliente.isEmpty() || g.KVenditaDettT != 0) {
    g.Filtro += QStringLiteral(
        " AND T.IdClienteTp = 'CL' AND T.IdCliente = :GCliente AND T.Serie = :GSerie AND T.Numero = :GNumero AND "
        "COALESCE( T.NumeroScontrino, 0 ) = :GScontrino");
    g.Param.insert(QStringLiteral("GCliente"), TextParam(g.IdCliente));
    g.Param.insert(QStringLiteral("GSerie"), g.Serie);
    g.Param.insert(QStringLiteral("GNumero"), g.Numero);
    g.Param.insert(QStringLiteral("GScontrino"), g.NumeroScontrino);
    if (docCommerciale) {
      g.Filtro += QStringLiteral(" AND COALESCE( T.NumeroChiusura, 0 ) = :GChiusura");
      g.Param.insert(QStringLiteral("GChiusura"), g.NumeroChiusura);
    }
  }
  return g;
}

// Gives a group its transaction and its way out: commit when ContabilizzaGruppo returns true,
// rollback when it returns false or throws. No exception of the standard family gets out, so the
// loop goes on to the next group.
void TDMISVed::ContabilizzaUnGruppo(const TParamContabilizzaVendDett& P, const Gruppo& g, QString& NumUltMovCon) {
  TXDatabase& db = Database();
  try {
    UscitaOK = false;
    // PrimoRecord and ScritturaTesta make the first VAT row and the first accounting row create
    // their heads. They must be raised for each group, or its rows would hang on the head of the
    // previous movement.
    PrimoRecord = TuttoOK = ScritturaTesta = true;
    KMovconBase = 0;
    if (FlDef) {
      // The commit of the previous group leaves the tables open. They are closed before the new
      // transaction starts, and ContabilizzaGruppo opens them again inside it.
      for (TXClientTable* t : TabellePosting()) AnnullaEChiudi(t);
      db.StartWriteTransaction();
    }
    // From here on the steps write accounting rows through tRigheCont, so trial and definitive
    // runs share the same code. What differs is done by the BeforePost handler of each table and
    // by the tests on FlDef.
    tRigheCont = FlDef ? static_cast<TDataSet*>(trsMovCon) : static_cast<TDataSet*>(tmpMovCon);
    if (ContabilizzaGruppo(P, g, NumUltMovCon)) {
      QCoreApplication::processEvents();
      if (FlDef && !ChiudiTransazione(true)) throw XException(QStringLiteral("Errore in chiusura transazione"));
    } else {
      // Skipped: its reason is among the run's messages.
      TuttoOK = false;
      // In a trial run there is no transaction to roll back: the rows already posted for this
      // group stay in the work table, and only the one being inserted is dropped, so that the next
      // group starts from a table at rest.
      if (tRigheCont && tRigheCont->State() == dsInsert) tRigheCont->Cancel();
      if (FlDef) ChiudiTransazione(false);
    }
  } catch (const EAbort&) {
    TuttoOK = false;
    if (tRigheCont && tRigheCont->State() == dsInsert) tRigheCont->Cancel();
    if (FlDef) ChiudiTransazione(false);
  } catch (const std::exception& e) {
    // Shown, and kept among the run's messages: a group that failed is
    // never counted as posted.
    Avviso(MessaggioDi(e));
    Messaggio(MessaggioDi(e));
    TuttoOK = false;
    if (tRigheCont && tRigheCont->State() == dsInsert) tRigheCont->Cancel();
    if (FlDef) ChiudiTransazione(false);
  }
}

void TDMISVed::AggiornaSaldiClienti() {
  if (FlDef && DMIBbas) {
    for (const QString& c : ListaConti) {
      // Entries are the account type and the account code joined by ChiudiGruppo, and the split
      // relies on a type of exactly two characters: "CL000123" gives CL and 000123.
      const QString tp = c.left(2), conto = c.mid(2);
      if (!DMIBbas->AggiornaSaldiCF(tp, conto, 1001))
        Risultato << QStringLiteral("Conto: %1-%2 : Errore in calcolo saldi progressivi").arg(tp, conto);
    }
  }
}

// --- one group -----------------------------------------------------------------------

const TDMISVed::TotaleGruppo* TDMISVed::StatoGruppo::Primo(const char* tipo) const {
  // Gives null when the group has no total of that type, so callers test it before use. The
  // pointer goes into the totals map and is good only as long as that list is not changed.
  const auto it = totali.find(QLatin1String(tipo));
  return it == totali.end() || it->second.isEmpty() ? nullptr : &it->second.first();
}

// Returns false so a step can record its reason and leave in one statement. The false travels up
// to ContabilizzaUnGruppo, which rolls back whatever the group had written, and the message makes
// the whole run return false.
bool TDMISVed::SaltaGruppo(const QString& testo) {
  Messaggio(testo);
  return false;
}

// Looks the account up for the current causal, so LeggiCausaleGruppo must have run. If nothing is
// read the text stays empty; for the counterpart this shows when ControllaContoEDivisa looks for
// the account.
QString TDMISVed::ContoFissoCausale(const char* nome) const {
  QString v;
  LeggiContoFisso(QLatin1String(nome), IdCausale, v);
  return v.trimmed();
}

void TDMISVed::ScriviContropartitaRigo() {
  ScriviTesto(tRigheCont, "IdContropartitaTp", IdClienteTp);
  ScriviTesto(tRigheCont, "IdContropartita", IdCliente);
}

void TDMISVed::DateCompetenzaRigo(const TParamContabilizzaVendDett& P, const Gruppo& g) {
  // Both dates are blanked first, so a row has none when the management of accrual dates is off or
  // the document module is absent. When it is on, selector 0 asks for the start and 1 for the end.
  Data(tRigheCont, "DataInizioComp", 0);
  Data(tRigheCont, "DataFineComp", 0);
  if (P.GesDateComp != 0 && DMISBas) {
    Data(tRigheCont, "DataInizioComp", DMISBas->DataCompetenzaDoc(0, g.Data, tRigheCont));
    Data(tRigheCont, "DataFineComp", DMISBas->DataCompetenzaDoc(1, g.Data, tRigheCont));
  }
}

// The later rows on the counterpart move the item the document total opened.
void TDMISVed::PartitaRigo(const StatoGruppo& s, int tipo) {
  // The item's year and protocol are set by PostaTotaleDocumento under this same condition.
  // Without the test, the row would be tied to an item that was not opened.
  if (!FlDef || !partiteGruppo_) return;
  ImpostaPartitaRigo(tRigheCont, s.esercizioPart, s.protocolloPart);
  GeneraPartiteVendita(tipo, nullptr, tRigheCont);
}

void TDMISVed::NotaIncassoRigo(const QString& nota) {
  ScriviTesto(tRigheCont, "Note", nota.trimmed().isEmpty() ? QString() : QStringLiteral("RIF. ") + nota.trimmed());
}

// When the code is empty or unknown, the two outputs are left as they were, so callers set them to
// zero first. In ScriviMovimentoIva an unknown code is therefore treated like a code with
// FlOmaggio 0.
bool TDMISVed::AliquotaDi(const QString& codice, long double& aliquota, int* omaggio) {
  TXlkTable* aliquote = Base().lkAliquoteIva;
  if (!aliquote || codice.isEmpty() || !aliquote->Locate(QStringLiteral("IdIva"), codice)) return false;
  aliquota = aliquote->FieldByName(QStringLiteral("Aliquota"))->AsFloat();
  if (omaggio) *omaggio = InteroCampo(aliquote, QStringLiteral("FlOmaggio"));
  return true;
}

bool TDMISVed::IvaNulla(const TotaleGruppo& t) const {
  return ConfrontaValori(DecValore, t.I1, 0) == 0 && ConfrontaValori(DecValore, t.I2, 0) == 0 &&
         ConfrontaValori(DecValore, t.I3, 0) == 0;
}

long double TDMISVed::ArrCV(long double v) const { return ArrotondaValore(DecControValore, v); }
long double TDMISVed::ArrDiv(long double v) const { return ArrotondaValore(DecValore, v); }

// Runs the steps in the order their data needs: causal, counterpart, checks, totals, protocols,
// then the rows. A false after the protocols were taken is harmless to the numbering in a
// definitive run, because the rollback gives the numbers back. The document total must come before
// the other rows, since the head is built from it.
bool TDMISVed::ContabilizzaGruppo(const TParamContabilizzaVendDett& P, const Gruppo& g, QString& NumUltMovCon) {
  TXDatabase& db = Database();
  // ImpostaTestataRigoCont reads the group through this pointer. It refers to the caller's object
  // and is good only during this call.
  gruppo_ = &g;
  for (TXClientTable* t : TabellePosting()) {
    t->SetDBConnection(&db);
    if (!t->Active()) t->Open();
  }
  StatoGruppo s;
  if (!LeggiCausaleGruppo(g, s)) return false;
  ScegliContropartita(P, g, s);
  if (!ControllaContoEDivisa(g, s)) return false;
  if (!LeggiTotaliGruppo(g, s)) return true;  // nothing to post
  s.annoData = dateFromDayNumber(g.Data).year();
  // Comes after the totals were read, so a group without a document total uses up no protocol
  // number. It also holds the protocol rows locked for a shorter part of the transaction.
  if (!AssegnaProtocolli(g, s)) return false;
  if (!PostaTotaleDocumento(g, s)) return false;
  CalcolaScorpori(g, s);
  if (!ScriviMovimentoIva(g, s)) return false;
  PostaIvaERicavi(P, g, s);
  PostaSpeseEAbbuoni(P, g, s);
  // A group of one real payment kind moves each collection against the counterpart row by row.
  // Kind 99 and gathered collections span several means, so they are summed by account and closed
  // by a single counterpart row.
  if (!P.FlRaggIncassi && g.FlTipoIncasso != 99)
    PostaIncassiPerTipo(P, g, s);
  else
    PostaIncassiRaggruppati(P, g, s);
  ChiudiGruppo(NumUltMovCon);
  return true;
}

// The financial year and the accounting causal of the group. Sets Esercizio,
// DatiEsercizio, the register, document type and sides of the causal.
bool TDMISVed::LeggiCausaleGruppo(const Gruppo& g, StatoGruppo& s) {
  TXDatabase& db = Database();
  QString msg;
  // A negative year means the date falls in no usable year. The check comes first because the
  // protocols, the balances and the account currency all go by Esercizio.
  Esercizio = Cge().ControlloDataMC(g.Data, msg, false);
  if (Esercizio < 0) return SaltaGruppo(QStringLiteral("Esercizio non trovato"));
  Cge().LeggiDatiEsercizio(g.Data, DatiEsercizio, false);
  const auto causale = FirstRow(db, QStringLiteral("SELECT * FROM CausaliContab WHERE IdCausale = :IdCausale"),
                                {{QStringLiteral("IdCausale"), g.IdCausaleCont}});
  if (!causale) return SaltaGruppo(QStringLiteral("Causale contabile non esistente"));
  TipoRegistro = causale->Int(QStringLiteral("FlTipoRegistro"));
  NumRegistro = causale->Int(QStringLiteral("NumRegistro"));
  TipoDocumento = causale->Int(QStringLiteral("FlTipoDocumento"));
  IdCausale = g.IdCausaleCont;
  // The sign of the causal is the side of the counterpart; VAT and revenue go on the opposite one.
  // With sign D the document total is in Dare and the revenue in Avere. Any value other than D
  // counts as Avere.
  FlDare = causale->Text(QStringLiteral("Segno")).trimmed().compare(QLatin1String("D"), Qt::CaseInsensitive) == 0;
  FlAvere = !FlDare;
  FlCommesse = causale->Int(QStringLiteral("FlContCosto")) == 1;
  FlCompetenza = causale->Int(QStringLiteral("FlEsercizioPrec")) == 1;
  causaleVendita_ = causale->Text(QStringLiteral("DsCausale"));
  // Both flags are required. Without them the group opens no item, whatever its payment kind, and
  // its rows carry no document number.
  s.partiteCausale =
      causale->Int(QStringLiteral("FlPartite")) == 1 && causale->Int(QStringLiteral("FlMovPartite")) == 1;
  s.fissaTp = causale->Text(QStringLiteral("IdContropartitaTp")).trimmed();
  s.fissa = causale->Text(QStringLiteral("IdContropartita")).trimmed();
  return true;
}

// The counterpart (IdClienteTp, IdCliente) and whether the group opens an
// open item (partiteGruppo_): a suspended sale on its customer, or a sale of
// its own carrying commissions of agents other than its shop assistant.
void TDMISVed::ScegliContropartita(const TParamContabilizzaVendDett& P, const Gruppo& g, const StatoGruppo& s) {
  // The causal's fixed account comes first; otherwise the account depends on the payment kind.
  // Both give way to the customer when the group opens an item, as decided at the end, because the
  // item has to stand on the customer's account.
  if (!s.fissa.isEmpty()) {
    IdClienteTp = s.fissaTp;
    IdCliente = s.fissa;
  } else {
    IdClienteTp = QStringLiteral("SC");
    if (P.FlRaggIncassi) {
      IdCliente = P.IdContoCorrispettivi;
    } else {
      switch (g.FlTipoIncasso) {
        case 0: IdCliente = ContoFissoCausale("IdCassa"); break;
        case 1: IdCliente = ContoFissoCausale("IdCassaAssegni"); break;
        case 3: IdCliente = ContoFissoCausale("IdContoBancomat"); break;
        case 4: IdCliente = ContoFissoCausale("IdContoCartaCredito"); break;
        case 7: IdCliente = ContoFissoCausale("IdContoTicket"); break;
        case 5:
          if (!P.IdContoSospesi.isEmpty()) {
            IdCliente = P.IdContoSospesi;
          } else {
            IdClienteTp = QStringLiteral("CL");
            IdCliente = g.IdCliente;
          }
          break;
        case 99: IdCliente = P.IdContoCorrispettivi; break;
        // A payment kind not listed leaves the account empty rather than keeping the one of the
        // previous group. ControllaContoEDivisa then looks for an empty code and skips the group
        // if there is no such account.
        default: IdCliente.clear();
      }
    }
  }
  partiteGruppo_ =
      s.partiteCausale && ((!P.FlRaggIncassi && P.IdContoSospesi.isEmpty() && g.FlTipoIncasso == 5) ||
                           (FGeneraProvvigioni && g.FlGenPartite == 1 && EsisteProvvAgente(g.KVenditaDettT)));
  if (partiteGruppo_) {
    IdClienteTp = QStringLiteral("CL");
    IdCliente = g.IdCliente;
  }
}

// The VAT register takes the date, the counterpart's account exists and is
// usable, the currency is known. Sets DecValore, DecControValore and the
// rows' document number (numDocumento_).
bool TDMISVed::ControllaContoEDivisa(const Gruppo& g, const StatoGruppo& s) {
  TDMIBase& base = Base();
  QString msg;
  // Type 0 means the causal has no VAT register to check the date against. The checks in this
  // method come before the protocols are taken, so a refusal here writes nothing.
  if (TipoRegistro != 0 &&
      !Cge().ControlloDataIva(base.lkProtIVABase, base.lkProtIva, g.Data, TipoRegistro, NumRegistro, msg, false))
    return SaltaGruppo(msg);
  TXlkTable* conti = base.lkPianoConti;
  if (!conti || !conti->Locate(QStringLiteral("IdContoTp;IdConto"), QVariantList{IdClienteTp, IdCliente}))
    return SaltaGruppo(QStringLiteral("Cliente <%1> non esistente").arg(IdCliente));
  if (InteroCampo(conti, QStringLiteral("IdStato")) == 9)
    return SaltaGruppo(QString::fromUtf8(documentmsg::kClienteBloccato));
  // A zero rate is accepted only when the group is in the accounting currency of its year, where
  // no conversion is needed.
  if (g.IdDivisa != GetDivisaConto(Esercizio).trimmed() && ConfrontaValori(6, g.Cambio, 0) == 0)
    return SaltaGruppo(QStringLiteral("Cambio assente"));
  if (!base.lkDivise || !base.lkDivise->Locate(QStringLiteral("IdDivisa"), g.IdDivisa))
    return SaltaGruppo(QStringLiteral("Divisa errata"));
  // From here on ArrDiv rounds with the decimals of the group's currency and ArrCV with those of
  // the accounting values. Both must be set before the first row is written.
  DecValore = InteroCampo(base.lkDivise, QStringLiteral("DecValore"));
  DecControValore = FormatiApplicazione().GetDecimali(fnValoreIT);
  numDocumento_.clear();
  // Only a single sale that opens an item has a document number. Without a receipt it is the
  // sale's number, or empty when that is 0. With the commercial document it joins closure and
  // receipt on four digits: closure 12 and receipt 345 give 0012-0345. Otherwise it is the receipt
  // number.
  if (s.partiteCausale && g.FlGenPartite == 1) {
    if (g.NumeroScontrino == 0)
      numDocumento_ = g.Numero != 0 ? QString::number(g.Numero) : QString();
    else if (Config().GetSVED01()->FlGesDocCommerciale())
      numDocumento_ = QStringLiteral("%1-%2")
                          .arg(g.NumeroChiusura, 4, 10, QLatin1Char('0'))
                          .arg(g.NumeroScontrino, 4, 10, QLatin1Char('0'));
    else
      numDocumento_ = QString::number(g.NumeroScontrino);
  }
  return true;
}

// The totals of the group's sales into s.totali; false when there is no
// document total.
bool TDMISVed::LeggiTotaliGruppo(const Gruppo& g, StatoGruppo& s) {
  const QList<SqlRow> righeTot =
      AllRows(Database(),
              QStringLiteral(
                  "SELECT TT.TipoRecord AS TipoRecord, TT.Codice AS Codice, SUM( TT.Importo1 ) AS I1, SUM( "
                  "TT.Importo2 ) AS I2, SUM( TT.Importo3 ) AS I3, SUM( TT.Controvalore1 ) AS C1, SUM( TT.Controvalore2 "
                  ") AS C2, SUM( TT.Controvalore3 ) AS C3 FROM VenditeDettTot TT INNER JOIN VenditeDettT T ON "
                  "T.KVenditaDettT = TT.KVenditaDettT INNER JOIN CausaliVendita CV ON CV.IdCausale = T.IdCausale INNER "
                  "JOIN CausaliContab CC ON CC.IdCausale = CV.IdCausaleCont WHERE ") +
                  g.Filtro +
                  QStringLiteral(
                      " AND TT.TipoRecord IN ( 'TDC', 'IVA', 'TII', 'PNC', 'SPT', 'SPI', 'SPV', 'SPE', 'TAA', 'TAR' ) "
                      "GROUP BY TT.TipoRecord, TT.Codice ORDER BY TT.TipoRecord, TT.Codice"),
              g.Param);
  for (const SqlRow& t : righeTot) {
    TotaleGruppo x;
    x.Codice = t.Text(QStringLiteral("Codice")).trimmed();
    x.I1 = t.Amount(QStringLiteral("I1"));
    x.I2 = t.Amount(QStringLiteral("I2"));
    x.I3 = t.Amount(QStringLiteral("I3"));
    x.C1 = t.Amount(QStringLiteral("C1"));
    x.C2 = t.Amount(QStringLiteral("C2"));
    x.C3 = t.Amount(QStringLiteral("C3"));
    // A total whose six sums are zero is dropped, so being in the map means having an amount in at
    // least one column. A sale of 100 and a return of -100 with the same code cancel out and
    // vanish; if that leaves no TDC total, the group has nothing to post.
    if (ConfrontaValori(6, x.I1, 0) == 0 && ConfrontaValori(6, x.I2, 0) == 0 && ConfrontaValori(6, x.I3, 0) == 0 &&
        ConfrontaValori(6, x.C1, 0) == 0 && ConfrontaValori(6, x.C2, 0) == 0 && ConfrontaValori(6, x.C3, 0) == 0)
      continue;
    s.totali[t.Text(QStringLiteral("TipoRecord")).trimmed().toUpper()] << x;
  }
  return s.Primo("TDC") != nullptr;
}

// The accounting protocol (ProtCont, EsercizioPrec, ProtDa, ProtA), the VAT
// protocol (ProtIva), the series (DsSerie), the VAT account (IdContoIva1),
// the rows' description (DsRigo) and their section counters.
bool TDMISVed::AssegnaProtocolli(const Gruppo& g, const StatoGruppo& s) {
  TXDatabase& db = Database();
  if (FlDef) {
    // Without the lock two runs could both read 41 and both register 42. The lock lasts as long as
    // the group's transaction, so a second run waits and then reads the number left by the first
    // one's commit or rollback.
    BloccaRigaProtocollo(db, QStringLiteral("ProtContabili"), {QStringLiteral("Esercizio")}, {Esercizio});
    const auto p =
        FirstRow(db, QStringLiteral("SELECT Progressivo, EsercizioPrec FROM ProtContabili WHERE Esercizio = :E"),
                 {{QStringLiteral("E"), Esercizio}});
    if (!p) return SaltaGruppo(QStringLiteral("Protocolli contabili non trovati"));
    ProtCont = p->Int(QStringLiteral("Progressivo")) + 1;
    EsercizioPrec = p->Int(QStringLiteral("EsercizioPrec"));
    db.ExecSQL(QStringLiteral("UPDATE ProtContabili SET Progressivo = :P WHERE Esercizio = :E"),
               {{QStringLiteral("P"), ProtCont}, {QStringLiteral("E"), Esercizio}});
  } else {
    // A trial run numbers its movements 1, 2, 3 from a counter and leaves the protocol table
    // alone. A year without a protocol row does not stop it: the previous year is then taken as 0.
    ++ProtCont;
    const auto p = FirstRow(db, QStringLiteral("SELECT EsercizioPrec FROM ProtContabili WHERE Esercizio = :E"),
                            {{QStringLiteral("E"), Esercizio}});
    EsercizioPrec = p ? p->Int(QStringLiteral("EsercizioPrec")) : 0;
  }
  // Zero stands for no protocol assigned yet, which holds because the run clears ProtDa before the
  // loop. The first group fixes the start of the range and each later one moves its end.
  if (ProtDa == 0) ProtDa = ProtCont;
  ProtA = ProtCont;
  ProtIva = 0;
  // VAT protocols go by the calendar year of the document day and the register number, while the
  // accounting protocols go by the accounting year, so the two years need not be the same.
  const QVariantMap chiaveIva{{QStringLiteral("A"), s.annoData}, {QStringLiteral("S"), NumRegistro}};
  if (FlDef && TipoRegistro != 0) {
    BloccaRigaProtocollo(db, QStringLiteral("ProtIva"), {QStringLiteral("Anno"), QStringLiteral("Serie")},
                         {s.annoData, NumRegistro});
    const auto p = FirstRow(
        db, QStringLiteral("SELECT TipoRegistro, NumUltCorr FROM ProtIva WHERE Anno = :A AND Serie = :S"), chiaveIva);
    if (!p) return SaltaGruppo(QStringLiteral("Protocolli Iva non trovati"));
    // Refused before the number is increased. Only register type 3 is posted; the test further
    // down covers trial runs, which do not enter this block and keep ProtIva at 0.
    if (TipoRegistro != 3) return SaltaGruppo(QStringLiteral("Tipo registro errato"));
    ProtIva = p->Int(QStringLiteral("NumUltCorr")) + 1;
    QVariantMap up = chiaveIva;
    up.insert(QStringLiteral("N"), ProtIva);
    db.ExecSQL(QStringLiteral("UPDATE ProtIva SET NumUltCorr = :N WHERE Anno = :A AND Serie = :S"), up);
  }
  const auto serie =
      FirstRow(db, QStringLiteral("SELECT DsSerie FROM ProtIva WHERE Anno = :A AND Serie = :S"), chiaveIva);
  if (!serie) return SaltaGruppo(QStringLiteral("Protocolli Iva non trovati"));
  const QString ds = serie->Text(QStringLiteral("DsSerie")).trimmed();
  DsSerie = ds.isEmpty() ? QString() : QStringLiteral("/") + ds;
  IdContoIva1.clear();
  IdContoIva2.clear();
  if (TipoRegistro != 3) return SaltaGruppo(QStringLiteral("Tipo registro errato"));
  IdContoIva1 = ContoFissoCausale("IdIvaCorrisp");
  // The causal's VAT account is read first and handed over with the OSS regime, so the other
  // module can return another account for sales under that regime. Gathered groups have regime 0,
  // from the constant column of their select.
  if (DMIBbas) IdContoIva1 = DMIBbas->GetContoIvaOSS(g.FlTipoRegimeOSS, IdContoIva1, IdCausale);
  DsRigo = Cge().FormattaDsRigoCont(TipoRegistro, NumRegistro, ProtIva, QString(), g.Data, QString(), QString(),
                                    QString(), QString());
  // The row counters restart for each movement, so every group numbers its rows from 1024.
  SezioneCont = SezioneIVA = SezioneComm = 1;
  return true;
}

// The document total on the counterpart (KMovconBase), the customer's item
// it opens (s.esercizioPart, s.protocolloPart), then the group's sales taken
// by one conditional statement in the group's transaction: a sale another
// run posted meanwhile is not taken again, and the group, whose totals
// counted it, is skipped.
bool TDMISVed::PostaTotaleDocumento(const Gruppo& g, StatoGruppo& s) {
  TXDatabase& db = Database();
  TDMIBase& base = Base();
  const TotaleGruppo* tdc = s.Primo("TDC");
  int segno = 1;
  if (base.XElencoTipiDocContab()) segno = base.XElencoTipiDocContab()->GetTipoDocumento(TipoDocumento).FlSegno;
  // Zero rows are left out only when the document total is not zero. In a group whose total comes
  // to zero they are kept, otherwise its movement could end up with no VAT or revenue rows at all.
  s.filtraZeri = ConfrontaValori(DecControValore, ArrCV(tdc->C1 * segno), 0) != 0;

  // This must be the first row posted for the group: in a definitive run the head of the movement
  // is created from it, and its key ties both the VAT rows and the sales to the movement.
  NuovoRigo(g);
  ScriviTesto(tRigheCont, "IdContoTp", IdClienteTp);
  ScriviTesto(tRigheCont, "IdConto", IdCliente);
  ScriviTesto(tRigheCont, "IdContropartitaTp", QString());
  ScriviTesto(tRigheCont, "IdContropartita", QStringLiteral("DIVERSI"));
  Imposta(tRigheCont, "FlRigoMod", 1);
  Importi(FlDare, tdc->C1, tdc->I1);
  // Read before the post, so the key has to be given to the row when it is appended. It is later
  // written into the VAT rows and into KMovconDoc of the sales.
  KMovconBase = InteroCampo(tRigheCont, QStringLiteral("KMovCon"));
  tipiPartitaScritti_.clear();
  if (FlDef && partiteGruppo_) {
    s.esercizioPart = InteroCampo(tRigheCont, QStringLiteral("Esercizio"));
    s.protocolloPart = Partite().CalcolaProtPartita(TRSProtPartite, 1, s.esercizioPart);
    if (s.protocolloPart == 0) throw XException(QStringLiteral("Errore in calcolo protocollo partita"));
    // The item is tied to the row and generated while the row is still being inserted, so what
    // these calls write into it is saved by the post below.
    ImpostaPartitaRigo(tRigheCont, s.esercizioPart, s.protocolloPart);
    GeneraPartiteVendita(0, nullptr, tRigheCont);
  }
  PostaRigo();
  if (!FlDef) return true;
  // The count does not look at FlContab, while the update takes only sales where it is still 0.
  // With five sales of which another run has posted one, the count gives 5 and the update 4, and
  // the difference reveals it.
  const auto conta = FirstRowValues(
      db, QStringLiteral("SELECT COUNT(*)") + QLatin1String(kJoin) + QStringLiteral("WHERE ") + g.Filtro, g.Param);
  const int vendite = conta ? IntOf(conta->value(0)) : 0;
  QVariantMap p = g.Param;
  p.insert(QStringLiteral("KBase"), KMovconBase);
  const int prese =
      db.ExecSQL(
            QStringLiteral("UPDATE VenditeDettT SET KMovconDoc = :KBase, FlContab = 1 WHERE COALESCE( FlContab, 0 ) = "
                           "0 AND KVenditaDettT IN ( SELECT T.KVenditaDettT") +
                QLatin1String(kJoin) + QStringLiteral("WHERE ") + g.Filtro + QStringLiteral(" )"),
            p)
          .numRowsAffected();
  // Returning false rolls back the row already posted, the protocols and the flags of the sales
  // that were taken, which can then be posted by a later run.
  if (prese != vendite)
    return SaltaGruppo(
        QStringLiteral("Vendite del %1 già contabilizzate da un altro utente: registrazione non eseguita")
            .arg(dateFromDayNumber(g.Data).toString(QStringLiteral("dd/MM/yyyy"))));
  return true;
}

// The split of a VAT-inclusive group, by VAT code (s.scorpori, s.sommaCV,
// s.sommaDiv). An unknown code posts its stored amounts and adds nothing.
void TDMISVed::CalcolaScorpori(const Gruppo& g, StatoGruppo& s) {
  if (g.FlScorporo != 1 || !s.totali.count(QStringLiteral("IVA"))) return;
  for (const TotaleGruppo& t : s.totali.at(QStringLiteral("IVA"))) {
    // The same rule as in ScriviMovimentoIva, so the sums kept here cover the same VAT codes as
    // the register rows.
    if (s.filtraZeri && IvaNulla(t)) continue;
    long double a = 0;
    if (!AliquotaDi(t.Codice, a)) continue;
    ScorporoGruppo x;
    // The three stored parts are rounded one by one and added up into the gross amount, which is
    // split again at the code's rate. A gross of 122.00 at 22% gives 100.00 taxable and 22.00 VAT.
    // The currency amounts are split separately, with their own decimals.
    ScorporoIva(DecControValore, x.impCV, x.ivaCV, ArrCV(t.C1) + ArrCV(t.C2) + ArrCV(t.C3), a);
    ScorporoIva(DecValore, x.impDiv, x.ivaDiv, ArrDiv(t.I1) + ArrDiv(t.I2) + ArrDiv(t.I3), a);
    s.sommaCV += x.ivaCV;
    s.sommaDiv += x.ivaDiv;
    s.scorpori[t.Codice] = x;
  }
}

// The VAT movement (definitive runs only): a row per VAT code and its head.
bool TDMISVed::ScriviMovimentoIva(const Gruppo& g, const StatoGruppo& s) {
  if (!FlDef) return true;
  // Guards against a protocol counter that lags behind the registrations already made: the number
  // just taken must not exist yet for this year and register.
  if (FirstRow(Database(),
               QStringLiteral("SELECT KRegIvaT FROM MovIvaT WHERE Anno = :A AND TipoRegistro = :T AND NumRegistro = :N "
                              "AND Protocollo = :P"),
               {{QStringLiteral("A"), s.annoData},
                {QStringLiteral("T"), TipoRegistro},
                {QStringLiteral("N"), NumRegistro},
                {QStringLiteral("P"), ProtIva}}))
    return SaltaGruppo(QStringLiteral("Registrazione Iva già presente"));
  long double imp = 0, iva = 0, impDiv = 0, ivaDiv = 0;
  // The accounting head exists by now, because posting the document total created it. Its key ties
  // the VAT head to the movement.
  const int kTesta = InteroCampo(TRSMovConT, QStringLiteral("KMovConT"));
  const auto righeIva = s.totali.find(QStringLiteral("IVA"));
  for (const TotaleGruppo& t : righeIva == s.totali.end() ? QList<TotaleGruppo>() : righeIva->second) {
    if (s.filtraZeri && IvaNulla(t)) continue;
    TRSMovIva->Append();
    Imposta(TRSMovIva, "Anno", s.annoData);
    Imposta(TRSMovIva, "TipoRegistro", TipoRegistro);
    Imposta(TRSMovIva, "NumRegistro", NumRegistro);
    Imposta(TRSMovIva, "NRegistrazione", ProtIva);
    Imposta(TRSMovIva, "NumOrdine", SezioneIVA * 1024);
    ++SezioneIVA;
    Data(TRSMovIva, "DataMovimento", g.Data);
    Data(TRSMovIva, "DataDocumento", g.Data);
    Imposta(TRSMovIva, "FlTipoDocumento", TipoDocumento);
    ScriviTesto(TRSMovIva, "NumDocumento", numDocumento_);
    Imposta(TRSMovIva, "KMovcon", KMovconBase);
    ScriviTesto(TRSMovIva, "IdDivisa", g.IdDivisa);
    ScriviImporto(TRSMovIva, "Cambio", g.Cambio);
    ScriviTesto(TRSMovIva, "IdContoTp", IdClienteTp);
    ScriviTesto(TRSMovIva, "IdConto", IdCliente);
    ScriviTesto(TRSMovIva, "IdIva", t.Codice);
    const auto x = s.scorpori.find(t.Codice);
    long double rImp, rIva, rImpDiv, rIvaDiv;
    // Inclusive groups use the amounts split by CalcolaScorpori. An unknown code has no split and
    // falls back on the stored ones, as groups without inclusion do: first and third column as
    // taxable, second as tax.
    if (g.FlScorporo == 1 && x != s.scorpori.end()) {
      rImp = x->second.impCV;
      rIva = x->second.ivaCV;
      rImpDiv = x->second.impDiv;
      rIvaDiv = x->second.ivaDiv;
    } else {
      rImp = ArrCV(t.C1) + ArrCV(t.C3);
      rIva = ArrCV(t.C2);
      rImpDiv = ArrDiv(t.I1) + ArrDiv(t.I3);
      rIvaDiv = ArrDiv(t.I2);
    }
    ScriviImporto(TRSMovIva, "Imponibile", rImp);
    ScriviImporto(TRSMovIva, "Imposta", rIva);
    ScriviImporto(TRSMovIva, "ImponibileDiv", rImpDiv);
    ScriviImporto(TRSMovIva, "ImpostaDiv", rIvaDiv);
    const QDate d = dateFromDayNumber(g.Data);
    Imposta(TRSMovIva, "AnnoCompetenza", d.year());
    Imposta(TRSMovIva, "MeseCompetenza", d.month());
    Cge().CalcolaDataCompetenzaIva(TRSMovIva);
    Imposta(TRSMovIva, "IdOperatore", DatiUtenteCorrente().IdUtente);
    // The head is created with the first VAT row but left unposted, because its totals are known
    // only after the loop. Its key is needed at once, though, as each row carries KRegIvaT when it
    // is posted.
    if (PrimoRecord) {
      if (!Cge().CreaTestaMovimentoIva(TRSMovIvaT, TRSMovIva, false))
        throw XException(QStringLiteral("Errore in creazione testa movimento Iva"));
      Imposta(TRSMovIvaT, "KMovConT", kTesta);
      Data(TRSMovIvaT, "DataCambio", g.Data);
      Imposta(TRSMovIvaT, "Protocollo", ProtIva);
      Data(TRSMovIvaT, "DataRegistrazione", g.Data);
      ScriviTesto(TRSMovIvaT, "IdCausale", IdCausale);
    }
    Imposta(TRSMovIva, "KRegIvaT", InteroCampo(TRSMovIvaT, QStringLiteral("KRegIvaT")));
    TRSMovIva->Post();
    long double a = 0;
    int omaggio = 0;
    AliquotaDi(t.Codice, a, &omaggio);
    // FlOmaggio decides what counts in the document total: 0 adds taxable and tax, 1 adds the tax
    // only, other values add nothing. A row of 10.00 plus 2.20 with value 1 thus raises the total
    // by 2.20. The row itself is registered in full in every case.
    if (omaggio == 0) {
      imp += rImp;
      impDiv += rImpDiv;
    }
    if (omaggio == 0 || omaggio == 1) {
      iva += rIva;
      ivaDiv += rIvaDiv;
    }
  }
  // The head is still being inserted only if at least one VAT row was written. With none, there is
  // no head to post.
  if (TRSMovIvaT->State() == dsInsert || TRSMovIvaT->State() == dsEdit) {
    if (ConfrontaValori(DecValore, impDiv, 0) != 0 || ConfrontaValori(DecValore, ivaDiv, 0) != 0) {
      ScriviImporto(TRSMovIvaT, "ImponibileDiv", impDiv);
      ScriviImporto(TRSMovIvaT, "ImpostaDiv", ivaDiv);
      ScriviImporto(TRSMovIvaT, "TotDocumentoDiv", impDiv + ivaDiv);
      ScriviImporto(TRSMovIvaT, "Imponibile", imp);
      ScriviImporto(TRSMovIvaT, "Imposta", iva);
      ScriviImporto(TRSMovIvaT, "TotDocumento", imp + iva);
    }
    TRSMovIvaT->Post();
  }
  return true;
}

// The VAT row (what the split leaves into s.adjCV, s.adjDiv), then the
// revenue rows with their cost-centre movements.
void TDMISVed::PostaIvaERicavi(const TParamContabilizzaVendDett& P, const Gruppo& g, StatoGruppo& s) {
  if (const TotaleGruppo* tii = s.Primo("TII");
      tii && (ConfrontaValori(DecValore, tii->I2, 0) != 0 || ConfrontaValori(DecValore, tii->I3, 0) != 0)) {
    NuovoRigo(g);
    ScriviTesto(tRigheCont, "IdContoTp", QStringLiteral("SC"));
    ScriviTesto(tRigheCont, "IdConto", IdContoIva1);
    ScriviContropartitaRigo();
    Imposta(tRigheCont, "FlRigoMod", 1);
    if (g.FlScorporo == 1) {
      Importi(FlAvere, s.sommaCV, s.sommaDiv);
      // The VAT row carries the sum of the splits, to agree with the register, and the difference
      // from the stored VAT moves to the revenue. With a total of 122.00 stored as 99.99 plus
      // 22.01 and a split VAT of 22.00, the adjustment is 0.01: the revenue becomes 100.00 and the
      // movement still balances.
      s.adjCV = ArrCV(tii->C2) + ArrCV(tii->C3) - s.sommaCV;
      s.adjDiv = ArrDiv(tii->I2) + ArrDiv(tii->I3) - s.sommaDiv;
    } else {
      Importi(FlAvere, ArrCV(tii->C2) + ArrCV(tii->C3), ArrDiv(tii->I2) + ArrDiv(tii->I3));
    }
    PostaRigo();
  }
  if (s.totali.count(QStringLiteral("PNC"))) {
    bool primoRicavo = true, primoCV = true;
    for (const TotaleGruppo& t : s.totali.at(QStringLiteral("PNC"))) {
      // A skipped row does not use up primoRicavo, so the adjustment lands on the first revenue
      // row that is really posted.
      if (s.filtraZeri && ConfrontaValori(DecValore, t.I1, 0) == 0) continue;
      NuovoRigo(g);
      ScriviTesto(tRigheCont, "IdContoTp", QStringLiteral("SC"));
      ScriviTesto(tRigheCont, "IdConto", t.Codice);
      ScriviContropartitaRigo();
      long double cv = ArrCV(t.C1 + (primoRicavo ? s.adjCV : 0));
      long double div = ArrDiv(t.I1 + (primoRicavo ? s.adjDiv : 0));
      primoRicavo = false;
      bool dare = FlAvere;
      // A negative revenue, as when returns exceed sales on an account, is written as a positive
      // amount on the opposite side: -40 on Avere becomes 40 on Dare. The currency amount follows
      // the sign of the accounting value, so the two stay on the same side.
      if (ConfrontaValori(DecControValore, cv, 0) < 0) {
        cv = -cv;
        div = -div;
        dare = !dare;
      }
      Importi(dare, cv, div);
      DateCompetenzaRigo(P, g);
      PostaRigo();
      // Its cost-centre movement, when the account keeps one.
      if (FlDef && FlCommesse &&
          IntOf(Database().ScalarValue(QStringLiteral("SELECT MAX( FlContAnalitica ) FROM Conti WHERE IdContoTp = 'SC' "
                                                      "AND IdConto = :C"),
                                       {{QStringLiteral("C"), TextParam(t.Codice)}})) == 1)
        AnaliticaRicavo(t.Codice, ArrCV(t.C1 + (primoCV ? s.adjCV : 0)));
      // Cleared at the same point of the loop as primoRicavo has effect, so the cost-centre
      // movement gets the adjustment on the same row as the revenue and the two amounts agree.
      primoCV = false;
    }
  }
  if (FlDef && FlCommesse) InitParametriGenAnalitica(nullptr);
}

// The expenses, then the paired rows: discount, vouchers, discount to pay,
// rounding, each with its counterpart row on the customer's item.
void TDMISVed::PostaSpeseEAbbuoni(const TParamContabilizzaVendDett& P, const Gruppo& g, const StatoGruppo& s) {
  static const std::pair<const char*, const char*> spese[] = {
      {"SPT", "spese di trasporto"}, {"SPI", "spese di imballo"}, {"SPV", "spese varie"}, {"SPE", "spese art. 15"}};
  for (const auto& [tipo, cosa] : spese) {
    const TotaleGruppo* t = s.Primo(tipo);
    if (!t || ConfrontaValori(DecValore, t->I1, 0) == 0) continue;
    NuovoRigo(g);
    ScriviTesto(tRigheCont, "IdContoTp", QStringLiteral("SC"));
    ScriviTesto(tRigheCont, "IdConto", t->Codice);
    ScriviContropartitaRigo();
    // No sign handling is needed here: a negative expense goes in as it is, and the BeforePost
    // handler moves it to the other side.
    Importi(FlAvere, t->C1, t->I1);
    DateCompetenzaRigo(P, g);
    PostaRigo();
    AnaliticaImporto(ArrCV(t->C1), cosa);
  }
  // Describes a pair of rows: which total and which of its three columns give the amount, which
  // fixed account of the causal takes it when negative or otherwise, and the item kind passed on
  // for the counterpart row.
  struct Coppia {
    const char* tipo;
    int colonna;  // 1, 2 or 3
    const char* seNegativo;
    const char* altrimenti;
    const char* cosa;
    int tipoPartita;  // open-item kind of the counterpart row
  };
  static const Coppia coppie[] = {{"TAA", 2, "IdAbbuoniAtt", "IdAbbuoniPas", "abbuono", 2},
                                  {"TAA", 3, "IdContoVoucher", "IdContoVoucher", "voucher", 3},
                                  {"TAR", 2, "IdContoScontoAPag", "IdContoScontoAPag", "sconto a pagare", 4},
                                  {"TAR", 1, "IdArrotondaAtt", "IdArrotondaPas", "arrotondamenti", 5}};
  for (const Coppia& c : coppie) {
    const TotaleGruppo* t = s.Primo(c.tipo);
    if (!t) continue;
    long double div = c.colonna == 1 ? t->I1 : c.colonna == 2 ? t->I2 : t->I3;
    long double cv = c.colonna == 1 ? t->C1 : c.colonna == 2 ? t->C2 : t->C3;
    if (ConfrontaValori(DecValore, div, 0) == 0) continue;
    bool lato = FlDare;
    const bool negativo = div < 0;
    // Example with TAA column 2 and a causal of sign D: an amount of 3 goes in Dare on
    // IdAbbuoniPas and in Avere on the counterpart. An amount of -3 becomes 3, in Avere on
    // IdAbbuoniAtt and in Dare on the counterpart.
    if (negativo) {
      div = -div;
      cv = -cv;
      lato = !lato;
    }
    const QString conto = ContoFissoCausale(negativo ? c.seNegativo : c.altrimenti);
    NuovoRigo(g);
    ScriviTesto(tRigheCont, "IdContoTp", QStringLiteral("SC"));
    ScriviTesto(tRigheCont, "IdConto", conto);
    ScriviContropartitaRigo();
    Importi(lato, cv, div);
    DateCompetenzaRigo(P, g);
    PostaRigo();
    AnaliticaImporto(ArrCV(cv), c.cosa);
    // The second row of the pair has the same amounts on the opposite side, so each pair balances
    // by itself and the rest of the movement is not affected.
    NuovoRigo(g);
    ScriviTesto(tRigheCont, "IdContoTp", IdClienteTp);
    ScriviTesto(tRigheCont, "IdConto", IdCliente);
    ScriviTesto(tRigheCont, "IdContropartitaTp", QStringLiteral("SC"));
    ScriviTesto(tRigheCont, "IdContropartita", conto);
    Imposta(tRigheCont, "FlRigoMod", 1);
    Importi(!lato, cv, div);
    PartitaRigo(s, c.tipoPartita);
    PostaRigo();
  }
}

namespace {

const QString& JoinIncassi() {
  // The text ends with WHERE, so the group's filter follows directly, and it keeps the aliases T
  // and CV that the filter uses. The collection types are a left join: a collection without a type
  // stays in, which is why TI.FlBuonoPasto is read through COALESCE.
  static const QString join = QStringLiteral(
      " FROM VenditeDettInc I INNER JOIN VenditeDettT T ON T.KVenditaDettT = I.KVenditaDettT INNER JOIN CausaliVendita CV "
      "ON CV.IdCausale = T.IdCausale INNER JOIN CausaliContab CC ON CC.IdCausale = CV.IdCausaleCont LEFT JOIN VDTipiIncasso "
      "TI ON TI.IdTipoIncasso = I.IdTipoIncasso WHERE ");
  return join;
}

struct MezzoIncasso {
  int tipo;
  const char* suffisso;
};
// Ties a payment kind to the ending of its columns: kind 3 reads IdContoPOS, NotePagPOS,
// IncassoPOSN and CVLIncassoPOSN. Both collection methods build their statements from this table,
// so a new means needs a line here and columns named in the same way.
constexpr MezzoIncasso kMezziIncasso[] = {{0, "Cont"}, {1, "AS"}, {3, "POS"}, {4, "CDC"}, {7, "TIK"}};

}  // namespace

// The collections of a group of one payment kind: each means on its account
// against the counterpart, which moves the customer's item.
void TDMISVed::PostaIncassiPerTipo(const TParamContabilizzaVendDett&, const Gruppo& g, const StatoGruppo& s) {
  // One statement reads the columns of all five means, grouped by every account and note, and each
  // row then uses only those of its own kind. Kinds 5, 6 and 99 are excluded, so a suspended group
  // gets no collection rows from here.
  QStringList campi, gruppo;
  for (const MezzoIncasso& m : kMezziIncasso) {
    const QString x = QLatin1String(m.suffisso);
    campi << QStringLiteral(
                 "I.IdConto%1 AS IdConto%1, I.NotePag%1 AS NotePag%1, SUM( I.Incasso%1N ) AS Incasso%1N, "
                 "SUM( I.CVLIncasso%1N ) AS CVLIncasso%1N")
                 .arg(x);
    gruppo << QStringLiteral("I.IdConto%1, I.NotePag%1").arg(x);
  }
  QVariantMap p = g.Param;
  p.insert(QStringLiteral("ITipo"), g.FlTipoIncasso);
  const QList<SqlRow> incassi =
      AllRows(Database(),
              QStringLiteral("SELECT I.FlTipoIncasso AS FlTipoIncasso, ") + campi.join(QStringLiteral(", ")) +
                  JoinIncassi() + g.Filtro +
                  QStringLiteral(" AND I.FlTipoIncasso NOT IN ( 5, 6, 99 ) AND I.FlTipoIncasso = :ITipo AND COALESCE( "
                                 "TI.FlBuonoPasto, 0 ) = 0 GROUP BY I.FlTipoIncasso, ") +
                  gruppo.join(QStringLiteral(", ")),
              p);
  for (const SqlRow& r : incassi) {
    const int tipo = r.Int(QStringLiteral("FlTipoIncasso"));
    const MezzoIncasso* m = nullptr;
    for (const MezzoIncasso& x : kMezziIncasso)
      if (x.tipo == tipo) m = &x;
    if (!m) continue;
    const QString x = QLatin1String(m->suffisso);
    const QString conto = r.Text(QStringLiteral("IdConto") + x).trimmed();
    long double div = r.Amount(QStringLiteral("Incasso%1N").arg(x));
    long double cv = r.Amount(QStringLiteral("CVLIncasso%1N").arg(x));
    const QString testoNota = r.Text(QStringLiteral("NotePag") + x);
    // Nothing to move when the counterpart already is the account of the collection. A cash sale
    // whose total went on the cash account would otherwise get a Dare and an Avere of the same
    // amount on that same account.
    if (IdClienteTp == QLatin1String("SC") && IdCliente == conto) continue;
    bool lato = FlDare;
    // A refund is turned into a positive amount with the sides swapped, for the collection row and
    // for its counterpart alike, so the pair still balances.
    if (div < 0) {
      div = -div;
      cv = -cv;
      lato = !lato;
    }
    NuovoRigo(g);
    ScriviTesto(tRigheCont, "IdContoTp", QStringLiteral("SC"));
    ScriviTesto(tRigheCont, "IdConto", conto);
    ScriviContropartitaRigo();
    Importi(lato, cv, div);
    NotaIncassoRigo(testoNota);
    PostaRigo();
    AnaliticaImporto(ArrCV(cv), "incassi");
    NuovoRigo(g);
    ScriviTesto(tRigheCont, "IdContoTp", IdClienteTp);
    ScriviTesto(tRigheCont, "IdConto", IdCliente);
    ScriviTesto(tRigheCont, "IdContropartitaTp", QStringLiteral("SC"));
    ScriviTesto(tRigheCont, "IdContropartita", conto);
    Importi(!lato, cv, div);
    PartitaRigo(s, 1);
    PostaRigo();
  }
}

// The collections of a group spanning the payment kinds (or of kind 99):
// each account's sum, the suspended sales when collections are gathered,
// and their total back on the counterpart.
void TDMISVed::PostaIncassiRaggruppati(const TParamContabilizzaVendDett& P, const Gruppo& g, const StatoGruppo& s) {
  TXDatabase& db = Database();
  QStringList sel;
  // With collections gathered, every kind but 5 is taken, and the suspended sales are added
  // further down from the document totals. Otherwise the group is of kind 99, and only collections
  // of that kind belong to it.
  const QString tipoCond = P.FlRaggIncassi ? QStringLiteral(" AND COALESCE( I.FlTipoIncasso, 0 ) <> 5")
                                           : QStringLiteral(" AND I.FlTipoIncasso = 99");
  for (const MezzoIncasso& m : kMezziIncasso) {
    const QString x = QLatin1String(m.suffisso);
    sel << QStringLiteral(
               "SELECT I.IdConto%1 AS IdConto, I.NotePag%1 AS Note, SUM( I.Incasso%1N ) AS Incasso, SUM( "
               "I.CVLIncasso%1N ) AS CVLIncasso")
                   .arg(x) +
               JoinIncassi() + g.Filtro + tipoCond + QStringLiteral(" AND COALESCE( I.IdConto%1, '' ) <> ''").arg(x) +
               (m.tipo == 7 ? QStringLiteral(" AND COALESCE( TI.FlBuonoPasto, 0 ) = 0") : QString()) +
               QStringLiteral(" GROUP BY I.IdConto%1, I.NotePag%1 HAVING SUM( I.Incasso%1N ) <> 0").arg(x);
  }
  long double totCV = 0, totDiv = 0;
  // One row on `tp`/`conto` of a sum, its side by its sign.
  auto rigo = [&](const QString& tp, const QString& conto, long double div, long double cv) {
    // The totals add the signed amounts, before the sign is turned. Collections of 80 and -20 make
    // one row of 80 and one of 20 on the other side, with 60 in the total, which is what the
    // closing row needs to balance them.
    totCV += cv;
    totDiv += div;
    bool lato = FlDare;
    if (div < 0) {
      div = -div;
      cv = -cv;
      lato = !lato;
    }
    NuovoRigo(g);
    ScriviTesto(tRigheCont, "IdContoTp", tp);
    ScriviTesto(tRigheCont, "IdConto", conto);
    ScriviContropartitaRigo();
    Importi(lato, cv, div);
    // Gives back the amount without its sign, for the cost-centre movement. The row is left
    // unposted so the caller can still add the note before PostaRigo.
    return cv;
  };
  // UNION ALL matters: 50 in cash and 50 by cheque on the same account and without a note give two
  // equal rows, and a plain UNION would keep just one of them.
  for (const SqlRow& r : AllRows(db, sel.join(QStringLiteral(" UNION ALL ")), g.Param)) {
    const long double cv = rigo(QStringLiteral("SC"), r.Text(QStringLiteral("IdConto")).trimmed(),
                                r.Amount(QStringLiteral("Incasso")), r.Amount(QStringLiteral("CVLIncasso")));
    NotaIncassoRigo(r.Text(QStringLiteral("Note")));
    PostaRigo();
    AnaliticaImporto(ArrCV(cv), "tipi incasso");
  }
  // Suspended sales have their own row only when gathered with the others. If the group opens an
  // item, its total already stands on the customer, and such a row would move the amount twice.
  if (P.FlRaggIncassi && !partiteGruppo_) {
    // Without a suspended account, each customer gets a row on their own account; with one, a
    // single row collects the sum there. The grouping and the selected column change together with
    // this choice.
    const bool perCliente = P.IdContoSospesi.isEmpty();
    const QList<SqlRow> sospesi = AllRows(
        db,
        QStringLiteral("SELECT ") + (perCliente ? QStringLiteral("T.IdCliente AS IdCliente, ") : QString()) +
            QStringLiteral("SUM( TT.Importo3 ) AS I3, SUM( TT.Controvalore3 ) AS C3 FROM VenditeDettTot TT INNER JOIN "
                           "VenditeDettT T ON T.KVenditaDettT = TT.KVenditaDettT INNER JOIN CausaliVendita CV ON "
                           "CV.IdCausale = T.IdCausale INNER JOIN CausaliContab CC ON CC.IdCausale = CV.IdCausaleCont "
                           "WHERE ") +
            g.Filtro +
            QStringLiteral(
                " AND TT.TipoRecord = 'SCD' AND COALESCE( T.FlTipoIncasso, 0 ) = 5 GROUP BY T.FlTipoIncasso") +
            (perCliente ? QStringLiteral(", T.IdCliente") : QString()),
        g.Param);
    for (const SqlRow& r : sospesi) {
      const long double div = r.Amount(QStringLiteral("I3"));
      const long double cv = r.Amount(QStringLiteral("C3"));
      if (ConfrontaValori(DecValore, div, 0) == 0 && ConfrontaValori(DecControValore, cv, 0) == 0) continue;
      const long double posto =
          rigo(perCliente ? QStringLiteral("CL") : QStringLiteral("SC"),
               perCliente ? r.Text(QStringLiteral("IdCliente")).trimmed() : P.IdContoSospesi, div, cv);
      PostaRigo();
      AnaliticaImporto(ArrCV(posto), "sospesi");
    }
  }
  // Collections that cancel out, such as 50 and -50, need no closing row, as they already balance
  // each other. A negative total is passed with its sign and changes side when the row is posted.
  if (ConfrontaValori(FormatiApplicazione().GetDecimali(fnValoreIT), totCV, 0) != 0) {
    NuovoRigo(g);
    ScriviTesto(tRigheCont, "IdContoTp", IdClienteTp);
    ScriviTesto(tRigheCont, "IdConto", IdCliente);
    ScriviTesto(tRigheCont, "IdContropartitaTp", QString());
    ScriviTesto(tRigheCont, "IdContropartita", QStringLiteral("DIVERSI"));
    Importi(!FlDare, totCV, totDiv);
    PartitaRigo(s, 1);
    PostaRigo();
  }
}

// After the movement: the counterpart's balance to recompute at the end of
// the run (ListaConti) and the last movement's text.
void TDMISVed::ChiudiGruppo(QString& NumUltMovCon) {
  if (!FlDef) return;
  // Type and code are joined without a separator, in the form AggiornaSaldiClienti splits again.
  // Each counterpart is listed once, so an account used by many groups has its balance recomputed
  // a single time, after the loop.
  const QString c = IdClienteTp + IdCliente;
  if (!ListaConti.contains(c)) ListaConti << c;
  // Overwritten by each group, so the caller ends up with the text of the last one that got here.
  // Year and protocol are read from the head of the movement, still current in TRSMovConT.
  NumUltMovCon = QStringLiteral("Registrazione: %1/%2 - Protocollo Iva: %3")
                     .arg(InteroCampo(TRSMovConT, QStringLiteral("Esercizio")))
                     .arg(InteroCampo(TRSMovConT, QStringLiteral("Protocollo")))
                     .arg(ProtIva);
}
