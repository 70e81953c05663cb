/*
 * Generates cost-centre accounting entries (a head in TRSMovComT, rows in TRSMovComm) from
 * document rows or from one expense row, and keeps the monthly centre balances in step. Each
 * generator first builds a list of centre shares in memory, corrects its last share for rounding,
 * then posts the head and, for each share, fills a row, updates the balance and posts it. The head
 * must come first because rows copy its key. SezioneComm numbers the rows and is reset by each
 * generator. Protocol numbers come from a counter per year; most failures end as a false result,
 * with text in Risultato or in a warning.
 */
#include "erp/accounting/AccountingMessages.h"
#include "erp/accounting/DMI_BCan.h"
#include "erp/accounting/AccountingHelpers.h"
#include "erp/accounting/RunningTotals.h"

#include "erp/base/ModuleConnection.h"
#include <QDate>
#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "framework/config/XParametriConfigAuto.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XOwnTransaction.h"
#include "framework/data/XQuery.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;
using accountinghelpers::DecValori;

// Set by CreaDMIBCan and cleared by the destructor, so it can be null while a module exists;
// CompilaTestaAnalitica falls back to its own instance in that case.
TDMIBCan* DMIBCan = nullptr;

namespace {

// Rounds to the local-currency decimals, the precision at which shares and balances are kept.
long double Arr(long double v) { return ArrotondaValore(DecValori(), v); }

// The analytic options of section BCAN 01.
struct OpzioniAnalitica {
  // These defaults hold when no configuration is loaded: no account in the balance key, no items,
  // mode 0.
  bool FlGesContoCCR = false;
  bool FlGesVociCR = false;
  // Chooses where the codes come from in GeneraAnaliticaDaRigheDocumenti. 0: centre from the
  // account's distribution, no IdCommessa. 1: centre from the document row. 2: centre from a
  // distribution that must exist, IdCommessa from the row. 3: both from the row.
  int FlGesCommesse = 0;
  bool FlDetCCR = false;
  // Largest rounding difference, as an absolute value, that the document generator may move onto
  // the last share while FlDetCCR is on.
  long double LimRiallinea = 0.01L;
  bool FlGesCompetenza = false;
};
// Read again at each call, so callers that need consistent options through a loop take one copy
// first.
OpzioniAnalitica Opzioni() {
  OpzioniAnalitica o;
  if (XZT4Config) {
    const auto* c = XZT4Config->GetBCAN01();
    o.FlGesContoCCR = c->FlGesContoCCR();
    o.FlGesVociCR = c->FlGesVociCR();
    o.FlGesCommesse = c->FlGesCommesse();
    o.FlDetCCR = c->FlDetCCR();
    o.LimRiallinea = c->LimRiallinea();
    o.FlGesCompetenza = c->FlGesCompetenza();
  }
  return o;
}

// Copies a field between the current records when both datasets have it.
void Copia(TDataSet* dst, TDataSet* src, const QString& campo, const QString& origine = {}) {
  // A missing dataset or field is skipped without an error, which lets one list of field names
  // serve tables with different columns. The source field has the same name unless origine gives
  // another.
  if (!dst || !src) return;
  TXField* d = dst->FindField(campo);
  TXField* s = src->FindField(origine.isEmpty() ? campo : origine);
  if (d && s) d->SetValue(s->Value());
}
void ImpostaSePresente(TDataSet* ds, const QString& campo, const QVariant& v) {
  if (TXField* f = ds->FindField(campo)) f->SetValue(v);
}
// Amounts go through SetAsFloat as long double instead of passing through a QVariant.
void ImpostaImportoSePresente(TDataSet* ds, const QString& campo, long double v) {
  if (TXField* f = ds->FindField(campo)) f->SetAsFloat(v);
}

// A value of the dataset filter language: a quoted text with inner quotes
// doubled, or a date in the ISO form the language reads first.
QString TestoFiltro(const QString& v) {
  // Doubling the quotes keeps a code with an apostrophe inside its literal: D'Arco becomes
  // 'D''Arco'.
  QString t = v;
  t.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + t + QLatin1Char('\'');
}
QString DataFiltro(DayNumber d) {
  return QLatin1Char('\'') + dateFromDayNumber(d).toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
}
QString CondizioneCompetenza(const TParametriGenAnalitica& p) {
  // An empty result means no restriction. Callers test for it before they switch a filter on or
  // append it with AND.
  if (p.GestioneDateComp == 0 || p.DataInizioComp == 0) return {};
  return QStringLiteral("DataInizioComp = ") + DataFiltro(p.DataInizioComp) + QStringLiteral(" AND DataFineComp = ") +
         DataFiltro(p.DataFineComp);
}

QString Prefisso(const QString& etichetta, const TParametriGenAnalitica& p) {
  return etichetta + QString::number(p.Anno) + QLatin1Char('-') + p.Causale + QLatin1Char('-') +
         QString::number(p.Numero);
}

// The side rule of the generated amounts: with `avere` a positive amount
// goes to Avere, else to Dare; a negative one to the other side, positive.
void ImpostaLato(TDataSet* ds, long double importo, bool avere) {
  // Zero counts as positive. With avere true, 25 gives Avere 25 and Dare 0, while -25 gives Dare
  // 25 and Avere 0; with avere false the two sides swap. Both fields are written, so no earlier
  // value stays on the other side.
  const bool positivo = importo >= 0;
  const long double v = positivo ? importo : -importo;
  const bool inAvere = avere == positivo;
  ImpostaImportoSePresente(ds, QStringLiteral("Dare"), inAvere ? 0 : v);
  ImpostaImportoSePresente(ds, QStringLiteral("Avere"), inAvere ? v : 0);
}

// Turns a missing dataset into an XException, which the generators and the balance update catch
// and return as false.
void Richiedi(TDataSet* ds, const char* nome) {
  if (!ds) throw XException(QStringLiteral("Dataset %1 non assegnato").arg(QString::fromLatin1(nome)));
}

}  // namespace

TDMIBCan::TDMIBCan(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMIBCan"));
  SetNameRuntime(QStringLiteral("DMIBCan"));
  auto lookup = [this](const char* name, const char* table) { return moduleconnection::Lookup(this, name, table); };
  auto client = [this](const char* name, const char* table, const char* vuoto) {
    return moduleconnection::Client(this, name, table, vuoto);
  };
  lkMastriCCR = lookup("lkMastriCCR", "MastriCCR");
  lkContiCCR = lookup("lkContiCCR", "ContiCCR");
  lkTipiVociCR = lookup("lkTipiVociCR", "TipiVociCR");
  lkBudget = lookup("lkBudget", "Budget");
  tBudgetCCR = client("tBudgetCCR", "BudgetCCR", "IdBudget = ''");
  lkPeriodiRip = lookup("lkPeriodiRip", "PeriodiRip");
  lkVociCR = lookup("lkVociCR", "VociCR");
  lkCommesse = lookup("lkCommesse", "Commesse");
  tProtAnalitica = client("tProtAnalitica", "ProtAnalitica", "Esercizio = -1");
  lkMovComT = lookup("lkMovComT", "MovAnaliticaT");
  // Must follow the creation of the datasets, since BindDatasets works on those the module already
  // owns. The null leaves the choice of connection to moduleconnection.
  SetDatabase(nullptr);
}

TDMIBCan::~TDMIBCan() {
  // Cleared only if the global still points here, so destroying an older instance does not unset a
  // newer one.
  if (DMIBCan == this) DMIBCan = nullptr;
}

void TDMIBCan::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
}

TXDatabase& TDMIBCan::Database() const { return moduleconnection::Resolve(database_); }

void TDMIBCan::Avviso(const QString& testo) const { MostraMessaggio(testo, mtWarning, {mbOK}); }

TDMIBCan* CreaDMIBCan(QObject* owner) {
  DMIBCan = XCreaDataModule<TDMIBCan>(QString::fromLatin1(kDMIBCanClassName), owner);
  return DMIBCan;
}

// ---------------------------------------------------------------------------
// Heads, rows, protocol, balances

void TDMIBCan::CompilaTestaAnalitica(const TParametriGenAnalitica& Param) {
  // Fills the current head, which the caller has already appended and will post. With an
  // accounting reason the head takes year and protocol from the accounting row; without one it
  // draws a new number for EsercizioComp and marks the head with FlTipoMovimento and FlTipo 1.
  TDataSet* t = Param.TRSMovComT;
  TDataSet* r = Param.TRigheCont;
  Richiedi(t, "TRSMovComT");
  Richiedi(r, "TRigheCont");
  if (!Param.IdCausaleCont.isEmpty()) {
    for (const char* c : {"Esercizio", "Protocollo", "DataMovimento", "DataDocumento", "NumRegistro", "NumDocumento",
                          "Descrizione1", "Descrizione2", "Note", "IdContoTp", "IdConto", "IdContropartitaTp",
                          "IdContropartita", "EsercizioComp", "IdOperatore", "KMovcon"})
      Copia(t, r, QString::fromLatin1(c));
    return;
  }
  const int esercizio = InteroCampo(r, QStringLiteral("EsercizioComp"));
  ImpostaSePresente(t, QStringLiteral("Esercizio"), esercizio);
  // Uses the registered module where there is one, so that the tProtAnalitica moved to the year is
  // the one of the shared instance.
  TDMIBCan* modulo = DMIBCan ? DMIBCan : this;
  ImpostaSePresente(t, QStringLiteral("Protocollo"), modulo->CalcolaProtCommesse(modulo->tProtAnalitica, esercizio));
  for (const char* c : {"DataMovimento", "Descrizione1", "Descrizione2", "Note", "IdContoTp", "IdConto",
                        "EsercizioComp", "IdOperatore", "KMovSim"})
    Copia(t, r, QString::fromLatin1(c));
  ImpostaSePresente(t, QStringLiteral("FlTipoMovimento"), 1);
  ImpostaSePresente(t, QStringLiteral("FlTipo"), 1);
}

// Fills the part of a row that does not depend on the share; the generator then adds centre, codes
// and amounts. The head must be the current record of TRSMovComT, because KMovcomT is copied from
// it. The counterpart, KMovcon and DataCompetenza are copied only with an accounting reason.
void TDMIBCan::CompilaRigoAnalitica(const TParametriGenAnalitica& Param) {
  TDataSet* m = Param.TRSMovComm;
  TDataSet* r = Param.TRigheCont;
  Richiedi(m, "TRSMovComm");
  Richiedi(r, "TRigheCont");
  const bool causale = !Param.IdCausaleCont.isEmpty();
  Copia(m, Param.TRSMovComT, QStringLiteral("KMovcomT"));
  // Steps of 1024 give 1024, 2048, 3072 and so on, leaving room for rows inserted between two
  // others. The order restarts only because each generator sets SezioneComm back to 1.
  ImpostaSePresente(m, QStringLiteral("NumOrdine"), SezioneComm * 1024);
  ++SezioneComm;
  Copia(m, r, QStringLiteral("DataMovimento"));
  if (causale) Copia(m, r, QStringLiteral("DataCompetenza"), QStringLiteral("DataDocumento"));
  for (const char* c : {"IdContoTp", "IdConto", "Descrizione1", "Descrizione2", "Note"})
    Copia(m, r, QString::fromLatin1(c));
  if (causale) {
    Copia(m, r, QStringLiteral("IdContropartitaTp"));
    Copia(m, r, QStringLiteral("IdContropartita"));
  }
  Copia(m, r, QStringLiteral("EsercizioComp"));
  if (causale) Copia(m, r, QStringLiteral("KMovcon"));
}

// Raises the year's counter by one and returns the new value: a stored 41 becomes 42 and 42 is
// returned. A result of 0 means no number was assigned, either because the year has no counter
// row, which also shows a warning, or because the database raised an error.
int TDMIBCan::CalcolaProtCommesse(TDataSet* Tab, int Esercizio) {
  int numero = 0;
  try {
    TXDatabase& db = Database();
    // One statement raises the counter: two sessions never read the same value.
    OwnTransaction tr(db);
    const QVariantMap p{{QStringLiteral("E"), Esercizio}};
    if (db.ExecSQL(QStringLiteral("UPDATE ProtAnalitica SET Progressivo = Progressivo + 1 WHERE Esercizio = :E"), p)
            .numRowsAffected() == 0) {
      Avviso(QStringLiteral("Protocolli contabilità analitica non trovati per l'esercizio %1").arg(Esercizio));
      return 0;
    }
    // Read inside the same transaction as the UPDATE, so the value is the one this call has just
    // written.
    numero = db.ScalarValue(QStringLiteral("SELECT Progressivo FROM ProtAnalitica WHERE Esercizio = :E"), p).toInt();
    tr.Commit();
  } catch (const XException&) {
    return 0;
  }
  try {
    if (auto* ct = dynamic_cast<TXClientTable*>(Tab)) {
      if (!ct->Active()) ct->Open();
      ct->Locate(QStringLiteral("Esercizio"), Esercizio);
    }
  } catch (const XException&) {
    // only a refresh of the caller's view: the counter has moved
  }
  return numero;
}

// Applies one row's change to the balance keyed by centre, account, year and month. FlTipoAgg 0
// adds the new amounts, 1 replaces the old amounts with the new ones, 2 takes the old ones away. A
// false result comes with a warning already shown, so callers need not show another.
bool TDMIBCan::AggiornaSaldiCommesse(TDataSet* TSaldiCommesse, const QString& TipoNew, const QString& ContoNew,
                                     const QString& TipoOld, const QString& ContoOld, const QString& ContoCCRNew,
                                     const QString& ContoCCROld, int EsercizioNew, int EsercizioOld, int MeseNew,
                                     int MeseOld, long double DareNew, long double AvereNew, long double DareOld,
                                     long double AvereOld, int FlTipoAgg) {
  try {
    TDataSet* ds = TSaldiCommesse;
    Richiedi(ds, "TSaldiCommesse");
    QString tipoNew = TipoNew, contoNew = ContoNew, tipoOld = TipoOld, contoOld = ContoOld;
    // Without accounts in the balances the key holds them empty. Blanking old and new alike also
    // means that a change of account alone does not count as a change of key.
    if (!Opzioni().FlGesContoCCR) tipoNew = contoNew = tipoOld = contoOld = QString();
    const bool cambiata = tipoNew != tipoOld || contoNew != contoOld || ContoCCRNew != ContoCCROld ||
                          EsercizioNew != EsercizioOld || MeseNew != MeseOld;
    const runningtotals::TTabellaTotali t = runningtotals::TabellaDi(ds, QStringLiteral("ContiCCRSaldi"), Database());
    TXDatabase& db = *t.db;
    // A stored amount is at the local-currency decimals: rounding what is
    // added keeps it there.
    auto riga = [&](const QString& centro, const QString& tipo, const QString& conto, int esercizio, int mese,
                    long double dare, long double avere) {
      runningtotals::TSommaRiga r(t.tabella);
      r.Chiave(QStringLiteral("IdContoCCR"), centro)
          .Chiave(QStringLiteral("IdContoTp"), tipo)
          .Chiave(QStringLiteral("IdConto"), conto)
          .Chiave(QStringLiteral("Esercizio"), esercizio)
          .Chiave(QStringLiteral("Mese"), mese)
          .Somma(QStringLiteral("Dare"), dare)
          .Somma(QStringLiteral("Avere"), avere);
      return r;
    };
    // The old row is reversed separately only when the key changed or the movement is deleted.
    // With the same key a change is one addition of the difference: Dare 100 becoming 130 adds 30.
    // With a new month, 100 leaves the old row and 130 goes to the new one.
    const bool storno = (cambiata && FlTipoAgg == 1) || FlTipoAgg == 2;
    const bool ok = runningtotals::TuttoONiente(
        db,
        [&] {
          // The reversal may only touch a balance row that already exists; when AggiungiAEsistente
          // reports failure the whole update stops before the new amounts are added.
          if (storno && !riga(ContoCCROld, tipoOld, contoOld, EsercizioOld, MeseOld, -Arr(DareOld), -Arr(AvereOld))
                             .AggiungiAEsistente(db)) {
            Avviso(QStringLiteral("Errore in storno saldi centri di costo/ricavo. Conto: ") + contoOld +
                   QStringLiteral(" C.costo/ricavo: ") + ContoCCROld);
            return false;
          }
          if (FlTipoAgg == 0 || FlTipoAgg == 1) {
            long double dare = Arr(DareNew), avere = Arr(AvereNew);
            if (FlTipoAgg == 1 && !cambiata) {
              // Each amount is rounded before subtracting, because the stored balance was built
              // from rounded amounts. Rounding the raw difference instead could leave a cent
              // behind.
              dare -= Arr(DareOld);
              avere -= Arr(AvereOld);
            }
            riga(ContoCCRNew, tipoNew, contoNew, EsercizioNew, MeseNew, dare, avere).Aggiungi(db);
          }
          return true;
        },
        !(storno && FlTipoAgg == 1));
    if (!ok) return false;
    // The balance was changed by SQL on the database, so the caller's dataset has to read the row
    // again to show it.
    runningtotals::RileggiRiga(ds, QStringLiteral("IdContoCCR;IdContoTp;IdConto;Esercizio;Mese"),
                               {ContoCCRNew, tipoNew, contoNew, EsercizioNew, MeseNew});
    return true;
  } catch (const XException& e) {
    Avviso(QStringLiteral("Errore in aggiornamento saldi centri di costo/ricavo. Errore: ") + e.Message());
    return false;
  }
}

// Tells whether another movement was generated from this row, by looking for a head whose
// KMovcomRif is the row's key and whose rows have a FlOriginario other than 0. The user is told
// only with FlMessaggi; the result is the same either way, and nothing is updated.
bool TDMIBCan::ControllaCollegamenti(int KMovCom, bool FlMessaggi) {
  const auto row = FirstRow(
      Database(),
      QStringLiteral("SELECT DISTINCT T.DataMovimento, T.Esercizio, T.FlTipoMovimento, T.Protocollo, R.FlRibaltamento, "
                     "R.IdContoCCR, D.FlOriginario FROM MovAnaliticaR R "
                     "LEFT JOIN MovAnaliticaT T ON T.KMovcomRif = R.KMovcom "
                     "LEFT JOIN MovAnaliticaR D ON D.KMovcomT = T.KMovcomT "
                     "WHERE R.KMovcom = :K"),
      {{QStringLiteral("K"), KMovCom}});
  if (!row || row->Int(QStringLiteral("FlOriginario")) == 0) return false;
  if (FlMessaggi) {
    const int originario = row->Int(QStringLiteral("FlOriginario"));
    // FlOriginario 1 is worded as ribaltato and 2 as ripartito; another value still gives the
    // message, without that word.
    const QString tipo = originario == 1   ? QStringLiteral("ribaltato")
                         : originario == 2 ? QStringLiteral("ripartito")
                                           : QString();
    MostraMessaggio(
        QStringLiteral("Il rigo relativo al centro di costo <") + row->Text(QStringLiteral("IdContoCCR")) +
            QStringLiteral("> è stato ") + tipo + QStringLiteral(" generando il movimento ") +
            QString::number(row->Int(QStringLiteral("Esercizio"))) + QLatin1Char('-') +
            QString::number(row->Int(QStringLiteral("Protocollo"))) + QStringLiteral(" del ") +
            dateFromDayNumber(row->Day(QStringLiteral("DataMovimento"))).toString(QStringLiteral("dd/MM/yyyy")) +
            QLatin1Char('\n') + QStringLiteral("Il movimento derivato deve essere aggiornato manualmente"),
        mtInformation, {mbOK});
  }
  return true;
}

// Moves the distribution records of a document row from OldRigo to NewRigo, for use when rows are
// renumbered. Moving onto a number already in use would merge the two groups, so the caller's
// order of renumbering matters: for 1 to 2 and 2 to 3, the second has to run first.
bool TDMIBCan::AggiornaContiCCRDDetDoc(TDataSet* cdsDatiCCRDetDoc, int OldRigo, int NewRigo) {
  TDataSet* ds = cdsDatiCCRDetDoc;
  bool esito = true;
  try {
    Richiedi(ds, "cdsDatiCCRDetDoc");
    ds->SetFilter(QStringLiteral("KRigoDoc = ") + QString::number(OldRigo));
    ds->SetFiltered(true);
    // The same number would leave every record in the filter for ever.
    if (OldRigo != NewRigo) {
      ds->First();
      // Bounded by the records in the filter: each pass moves one out of it.
      for (int resto = ds->RecordCount(); resto > 0 && !ds->IsEmpty() && !ds->Eof(); --resto) {
        ds->Edit();
        ds->FieldByName(QStringLiteral("KRigoDoc"))->SetAsInteger(NewRigo);
        ds->Post();
        // The record just posted no longer matches the filter, so the next one to change is again
        // the first.
        ds->First();
      }
    }
  } catch (const XException& e) {
    Avviso(QStringLiteral("Errore in aggiornamento riferimenti ripartizione analitica") + e.Message());
    esito = false;
  }
  // Runs after success and failure alike: a pending edit is dropped and the filter removed, so the
  // caller gets back the full dataset. An error here does not change the result.
  if (ds) {
    try {
      if (ds->State() == dsEdit) ds->Cancel();
      ds->SetFiltered(false);
      ds->SetFilter(QString());
    } catch (const XException&) {
    }
  }
  return esito;
}

// ---------------------------------------------------------------------------
// Shared reads of the generators

std::vector<TDMIBCan::Ripartizione> TDMIBCan::LeggiRipartizioni(const QString& IdConto, DayNumber Data) {
  // Returns the shares of the periods that contain Data, first and last day included. An empty
  // list means no distribution, which each caller judges by its own options. The fixed order
  // matters because callers put the rounding difference on the last share.
  std::vector<Ripartizione> r;
  const auto righe =
      AllRows(Database(),
              QStringLiteral("SELECT R.IdConto, R.IdPeriodo, R.IdContoCCR, R.IdVoceCR, R.Parametro, R.Percentuale "
                             "FROM RipContiCCR R INNER JOIN PeriodiRip P ON P.IdPeriodo = R.IdPeriodo "
                             "WHERE R.IdConto = :Codice AND P.DataInizio <= :Data AND P.DataFine >= :Data "
                             "ORDER BY P.DataInizio, R.IdPeriodo, R.NumRigo"),
              {{QStringLiteral("Codice"), TextParam(IdConto)}, {QStringLiteral("Data"), MidnightOf(Data)}});
  for (const SqlRow& x : righe)
    r.push_back({x.Text(QStringLiteral("IdContoCCR")), x.Text(QStringLiteral("IdVoceCR")),
                 x.Amount(QStringLiteral("Parametro")), x.Amount(QStringLiteral("Percentuale"))});
  return r;
}

// A code is valid when its row exists and FlUtilizzo is not 1, so a missing code and an obsolete
// one are refused alike.
bool TDMIBCan::CodiceValido(const QString& tabella, const QString& campo, const QString& codice) {
  // Table and column are the module's own names, never outside input.
  const auto row = FirstRow(Database(), QStringLiteral("SELECT FlUtilizzo FROM %1 WHERE %2 = :C").arg(tabella, campo),
                            {{QStringLiteral("C"), TextParam(codice)}});
  return row && row->Int(QStringLiteral("FlUtilizzo")) != 1;
}

// Last step before a row is posted. It needs centre, date, account, Dare and Avere already set,
// because it reads them back from the row to update the balance. On false the generators cancel
// the row instead of posting it.
bool TDMIBCan::CompletaRigo(const TParametriGenAnalitica& Param) {
  TDataSet* m = Param.TRSMovComm;
  if (Opzioni().FlGesCompetenza) {
    // Without an accounting reason the accrual dates come from the document head, otherwise from
    // the accounting row.
    TDataSet* src = Param.IdCausaleCont.isEmpty() ? Param.TTesteCont : Param.TRigheCont;
    Copia(m, src, QStringLiteral("DataInizioComp"));
    Copia(m, src, QStringLiteral("DataFineComp"));
  }
  const QString centro = TestoCampo(m, QStringLiteral("IdContoCCR"));
  const auto ccr =
      FirstRow(Database(), QStringLiteral("SELECT FlTipo, FlTransitorio FROM ContiCCR WHERE IdContoCCR = :C"),
               {{QStringLiteral("C"), TextParam(centro)}});
  if (ccr) {
    // A centre with FlTipo above 0 marks the row for FlRibaltamento; FlTransitorio is carried as
    // it stands into FlRipartizione.
    if (ccr->Int(QStringLiteral("FlTipo")) > 0) ImpostaSePresente(m, QStringLiteral("FlRibaltamento"), 1);
    ImpostaSePresente(m, QStringLiteral("FlRipartizione"), ccr->Int(QStringLiteral("FlTransitorio")));
  }
  const QDate data = dateFromDayNumber(FieldDay(m, QStringLiteral("DataMovimento")));
  // Adds a new movement (FlTipoAgg 0), so the old key and amounts are left empty. The year is
  // EsercizioComp while the month comes from DataMovimento, and an unreadable date gives month 0.
  return AggiornaSaldiCommesse(Param.TRSSaldiCom, TestoCampo(m, QStringLiteral("IdContoTp")),
                               TestoCampo(m, QStringLiteral("IdConto")), QString(), QString(), centro, QString(),
                               InteroCampo(m, QStringLiteral("EsercizioComp")), 0, data.isValid() ? data.month() : 0, 0,
                               NumeroCampo(m, QStringLiteral("Dare")), NumeroCampo(m, QStringLiteral("Avere")), 0, 0,
                               0);
}

// ---------------------------------------------------------------------------
// From document rows: checks every code, realigns within LimRiallinea.

bool TDMIBCan::GeneraAnaliticaDaRigheDocumenti(const TParametriGenAnalitica& Param, QStringList& Risultato) {
  // A local copy, because FlAvere may change further down. The flow is: read the document's rows
  // for the account, build the shares in el, realign them to TotRicavo, check the codes, then
  // write only if FlDefinitiva is set.
  TParametriGenAnalitica p = Param;
  SezioneComm = 1;
  CDCRigo.clear();
  const QString prefisso =
      Prefisso((p.TipoDoc == 0 || p.TipoDoc == 10) ? QStringLiteral("DDT: ") : QStringLiteral("Fattura: "), p);
  try {
    TXQuery* q = p.qDatiRighe;
    Richiedi(q, "qDatiRighe");
    q->Close();
    auto param = [q](const char* nome, const QVariant& v) {
      // A parameter the query does not have is skipped, since the queries for the various document
      // types differ.
      if (TXParam* x = q->ParamByName(QString::fromLatin1(nome))) x->SetValue(v);
    };
    if (p.TipoDoc == 11 || p.TipoDoc == 13 || p.TipoDoc == 21) {
      param("KFattForT", p.KTesta);
    } else if (p.TipoDoc == 1) {
      param("KFattCliT", p.KTesta);
    } else if (p.TipoDoc == 0 || p.TipoDoc == 10) {
      param("TipoDocumento", p.TipoDoc);
      param("KBolle", p.KTesta);
    }
    QString contoOmaggi, ivaOmaggi;
    LeggiContoFissoDoc(QStringLiteral("IdContoOmaggi"), p.IdCausaleCont, -1, p.TipoDoc, contoOmaggi);
    LeggiContoFissoDoc(QStringLiteral("IdIvaOmaggi"), p.IdCausaleCont, -1, p.TipoDoc, ivaOmaggi);
    // The account is compared with the two gift accounts: 1 for the goods, 2 for their VAT. The
    // empty tests stop an unset gift account from matching an empty IdConto.
    const int omaggio = (!contoOmaggi.isEmpty() && p.IdConto == contoOmaggi) ? 1
                        : (!ivaOmaggi.isEmpty() && p.IdConto == ivaOmaggi)   ? 2
                                                                             : 0;
    param("IdConto", omaggio == 0 ? p.IdConto : QString());
    param("FlNormali", omaggio == 0 ? 0 : -1);
    param("FlOmaggioImp", omaggio == 2 ? -1 : 4);
    param("FlOmaggioIva", 5);
    q->Open();
    const QString competenza = CondizioneCompetenza(p);
    // Only queries that return accrual dates are filtered by them; with no condition the filter is
    // switched off, so an earlier one does not linger.
    if (q->FindField(QStringLiteral("DataInizioComp"))) {
      q->SetFiltered(false);
      q->SetFilter(competenza);
      q->SetFiltered(!competenza.isEmpty());
    }

    const OpzioniAnalitica o = Opzioni();
    const int dec = DecValori();
    QString ivaAcquistiInd;
    LeggiContoFisso(QStringLiteral("IdIvaAcquistiInd"), QString(), ivaAcquistiInd);
    // Non-deductible VAT is added to the amount for types 0 and 1, and for the four listed
    // purchase types only when IdIvaAcquistiInd comes back empty.
    const bool conIvaInd =
        p.TipoDoc == 0 || p.TipoDoc == 1 ||
        ((p.TipoDoc == 10 || p.TipoDoc == 11 || p.TipoDoc == 13 || p.TipoDoc == 21) && ivaAcquistiInd.isEmpty());
    std::vector<TDatiCDC> el;
    long double ultimo = 0;
    for (q->First(); !q->Eof(); q->Next()) {
      // The VAT gift account takes the row's VAT; other accounts take the amount net of included
      // VAT when Scorporo is set, else the plain amount.
      long double importo = Arr(omaggio == 2 ? NumeroCampo(q, QStringLiteral("ImportoIva"))
                                : p.Scorporo ? NumeroCampo(q, QStringLiteral("ImportoScorporato"))
                                             : NumeroCampo(q, QStringLiteral("Importo")));
      const QString rigaCentro = TestoCampo(q, QStringLiteral("IdContoCCR"));
      const QString rigaVoce = TestoCampo(q, QStringLiteral("IdVoceCR"));
      const QString rigaCommessa = TestoCampo(q, QStringLiteral("IdCommessa"));
      const QString voce = o.FlGesVociCR ? rigaVoce : QString();
      const QString commessa = (o.FlGesCommesse == 2 || o.FlGesCommesse == 3) ? rigaCommessa : QString();
      const QString centro = (o.FlGesCommesse == 1 || o.FlGesCommesse == 3) ? rigaCentro : QString();
      long double ivaInd = 0;
      if (conIvaInd && p.cdsTotIvaInd && p.cdsTotIvaInd->Active()) {
        TDataSet* iva = p.cdsTotIvaInd;
        // Matches on the row's own codes, not on the ones blanked by the options, since the VAT
        // totals are looked up by the codes of the document row.
        QString filtro = QStringLiteral("IdConto = ") + TestoFiltro(p.IdConto) + QStringLiteral(" AND IdContoCCR = ") +
                         TestoFiltro(rigaCentro) + QStringLiteral(" AND IdVoceCR = ") + TestoFiltro(rigaVoce) +
                         QStringLiteral(" AND IdCommessa = ") + TestoFiltro(rigaCommessa);
        if (!competenza.isEmpty()) filtro += QStringLiteral(" AND ") + competenza;
        iva->SetFiltered(false);
        iva->SetFilter(filtro);
        iva->SetFiltered(true);
        for (iva->First(); !iva->Eof(); iva->Next()) ivaInd += NumeroCampo(iva, QStringLiteral("Iva_Ind"));
        iva->SetFiltered(false);
        iva->SetFilter(QString());
      }
      importo += ivaInd;
      // Gifts are posted with the opposite sign: 50 becomes -50, and ImpostaLato then puts it on
      // the other side.
      if (omaggio != 0) importo = -importo;
      ultimo = importo;
      if (o.FlGesCommesse == 1 || o.FlGesCommesse == 3) {
        el.push_back({centro, voce, commessa, importo, 0, 0});
      } else {
        // In mode 0 an account without distribution simply adds no shares, and the method can end
        // with true and nothing written; in mode 2 it is an error.
        const auto rip = LeggiRipartizioni(p.IdConto, p.DataDoc);
        if (o.FlGesCommesse == 2 && rip.empty()) {
          Risultato << prefisso + QStringLiteral(" : Ripartizioni conto non trovate <") + p.IdConto + QLatin1Char('>');
          return false;
        }
        for (const Ripartizione& r : rip)
          el.push_back({r.IdContoCCR, voce.isEmpty() ? r.IdVoceCR : voce, commessa, Arr(importo * r.Percentuale / 100),
                        r.Parametro, r.Percentuale});
      }
    }

    long double totale = 0;
    for (const TDatiCDC& e : el) totale += e.Importo;
    // The difference goes to the last share: with 99.99 against a TotRicavo of 100, 33.33 becomes
    // 33.34. With FlDetCCR on this happens only within LimRiallinea. A total of 0 is left alone,
    // which also covers an empty list, so el.back() has an element to return.
    if (ConfrontaValori(6, totale, 0) != 0 && ConfrontaValori(6, totale, p.TotRicavo) != 0) {
      const long double diff = Arr(p.TotRicavo - totale);
      if (!o.FlDetCCR || ConfrontaValori(dec, std::fabs(diff), std::fabs(o.LimRiallinea)) <= 0)
        el.back().Importo = Arr(el.back().Importo + diff);
    }
    // Kept for the caller before the codes are checked and also when FlDefinitiva is off.
    CDCRigo = el;

    // Codes are checked only in the modes that use the distribution. The centre must be present
    // and valid; item and IdCommessa are checked only when filled.
    if (o.FlGesCommesse == 0 || o.FlGesCommesse == 2) {
      for (const TDatiCDC& e : el) {
        if (!CodiceValido(QStringLiteral("ContiCCR"), QStringLiteral("IdContoCCR"), e.IdContoCCR)) {
          Risultato << prefisso + QStringLiteral(" : Codice centro di ricavo <") + e.IdContoCCR +
                           QStringLiteral("> non trovato o obsoleto");
          return false;
        }
        if (!e.IdVoceCR.isEmpty() && !CodiceValido(QStringLiteral("VociCR"), QStringLiteral("IdVoceCR"), e.IdVoceCR)) {
          Risultato << prefisso + QStringLiteral(" : Codice voce di ricavo <") + e.IdVoceCR +
                           QStringLiteral("> non trovato o obsoleto");
          return false;
        }
        if (!e.IdCommessa.isEmpty() &&
            !CodiceValido(QStringLiteral("Commesse"), QStringLiteral("IdCommessa"), e.IdCommessa)) {
          Risultato << prefisso + QStringLiteral(" : Codice commessa <") + e.IdCommessa +
                           QStringLiteral("> non trovato o obsoleto");
          return false;
        }
      }
    }
    // Without FlDefinitiva the call is a trial: shares and messages are produced, but no head, row
    // or balance is written.
    if (!p.FlDefinitiva) return true;

    // The head is posted before the rows, which copy its KMovcomT, and is left out when there are
    // no shares.
    if (!el.empty()) {
      Richiedi(p.TRSMovComT, "TRSMovComT");
      p.TRSMovComT->Append();
      CompilaTestaAnalitica(p);
      // The side is the inverse of FlAvere: with FlAvere false a TotRicavo of 100 goes to Avere,
      // and -100 goes to Dare as 100.
      ImpostaLato(p.TRSMovComT, p.TotRicavo, !p.FlAvere);
      p.TRSMovComT->Post();
    }
    for (const TDatiCDC& e : el) {
      TDataSet* m = p.TRSMovComm;
      Richiedi(m, "TRSMovComm");
      m->Append();
      CompilaRigoAnalitica(p);
      ImpostaSePresente(m, QStringLiteral("IdContoCCR"), e.IdContoCCR);
      ImpostaSePresente(m, QStringLiteral("IdVoceCR"), e.IdVoceCR);
      ImpostaSePresente(m, QStringLiteral("IdCommessa"), e.IdCommessa);
      ImpostaImportoSePresente(m, QStringLiteral("Parametro"), e.Parametro);
      ImpostaImportoSePresente(m, QStringLiteral("Percentuale"), e.Percentuale);
      // A negative last document row fixes the side for types 10 and 0, after the head has been
      // written with the caller's FlAvere. For type 10 a share of -50 ends in Avere as 50; for
      // type 0 it ends in Dare as 50.
      if (ultimo < 0) {
        if (p.TipoDoc == 10)
          p.FlAvere = true;
        else if (p.TipoDoc == 0)
          p.FlAvere = false;
      }
      ImpostaLato(m, e.Importo, !p.FlAvere);
      if (!CompletaRigo(p)) {
        m->Cancel();
        Risultato << prefisso + QStringLiteral(" : ") + QString::fromUtf8(accountingmsg::kErroreSaldiCCR);
        return false;
      }
      m->Post();
    }
    return true;
  } catch (const XException&) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// From one expense row: no code checks, the distribution's item wins, only a
// positive total is realigned and always by the whole difference.

bool TDMIBCan::GeneraAnaliticaDaSpese(const TParametriGenAnalitica& Param, QStringList& Risultato) {
  // A true result does not mean something was written: an account outside cost accounting, a row
  // with no amount, or no centre to charge all end with true and no movement. False means an
  // error, with text in Risultato except when an exception was caught.
  const TParametriGenAnalitica p = Param;
  SezioneComm = 1;
  const QString etichetta = p.TipoDoc == 6                        ? QStringLiteral("Mov. vendita: ")
                            : p.TipoDoc == 2                      ? QStringLiteral("Ordine: ")
                            : (p.TipoDoc == 0 || p.TipoDoc == 10) ? QStringLiteral("DDT: ")
                                                                  : QStringLiteral("Fattura: ");
  // The document reference is put before messages only when year, reason and number are all known.
  const bool conRiferimento = p.Anno != 0 && !p.Causale.isEmpty() && p.Numero != 0;
  const QString prefisso = conRiferimento ? Prefisso(etichetta, p) + QStringLiteral(" : ") : QString();
  try {
    TDataSet* r = p.TRigheCont;
    Richiedi(r, "TRigheCont");
    const QString conto = TestoCampo(r, QStringLiteral("IdConto"));
    const QString tipoConto = TestoCampo(r, QStringLiteral("IdContoTp"));
    QString sql = QStringLiteral("SELECT FlContAnalitica FROM Conti WHERE IdConto = :C");
    QVariantMap cp{{QStringLiteral("C"), TextParam(conto)}};
    if (!tipoConto.isEmpty()) {
      sql += QStringLiteral(" AND IdContoTp = :T");
      cp.insert(QStringLiteral("T"), TextParam(tipoConto));
    }
    // The account type narrows the search only when the row has one.
    const auto contoRow = FirstRow(Database(), sql, cp);
    if (!contoRow || contoRow->Int(QStringLiteral("FlContAnalitica")) == 0) return true;

    const int dec = DecValori();
    const long double avere = NumeroCampo(r, QStringLiteral("Avere"));
    const long double dare = NumeroCampo(r, QStringLiteral("Dare"));
    long double importo = 0;
    bool lateAvere = false;
    // Avere is looked at first and wins if both sides are filled. The amount keeps its sign, so an
    // Avere of -20 is later written as Dare 20.
    if (ConfrontaValori(dec, avere, 0) != 0) {
      importo = avere;
      lateAvere = true;
    } else if (ConfrontaValori(dec, dare, 0) != 0) {
      importo = dare;
    } else {
      return true;
    }

    QString tabella;
    // Picks the reasons table that gives the default codes for the document type. A type not
    // listed, or type 6 without a reason, leaves the name empty and goes straight to the fixed
    // defaults.
    switch (p.TipoDoc) {
      case 6:
        if (!p.Causale.isEmpty()) tabella = QStringLiteral("CausaliVendita");
        break;
      case 11: tabella = QStringLiteral("CausaliFattFor"); break;
      case 13: tabella = QStringLiteral("CausaliFattAut"); break;
      case 21: tabella = QStringLiteral("CLVCausaliFatture"); break;
      case 2: tabella = QStringLiteral("CausaliOrdCli"); break;
      case 1: tabella = QStringLiteral("CausaliFattCli"); break;
      case 0: tabella = QStringLiteral("CausaliBolleCli"); break;
      case 10: tabella = QStringLiteral("CausaliBolleFor"); break;
      default: break;
    }
    TDatiCDC base;
    if (!tabella.isEmpty()) {
      // The table is one of the fixed names above.
      const auto c =
          FirstRow(Database(),
                   QStringLiteral("SELECT IdContoCCR, IdVoceCR, IdCommessa FROM %1 WHERE IdCausale = :C").arg(tabella),
                   {{QStringLiteral("C"), TextParam(p.Causale)}});
      if (c) {
        base.IdContoCCR = c->Text(QStringLiteral("IdContoCCR"));
        base.IdVoceCR = c->Text(QStringLiteral("IdVoceCR"));
        base.IdCommessa = c->Text(QStringLiteral("IdCommessa"));
      }
    }
    // Each code is completed on its own, so a reason that gives only the centre still takes item
    // and IdCommessa from the fixed defaults.
    if (base.IdContoCCR.isEmpty()) LeggiContoFisso(QStringLiteral("IdContoCCR"), QString(), base.IdContoCCR);
    if (base.IdVoceCR.isEmpty()) LeggiContoFisso(QStringLiteral("IdVoceCR"), QString(), base.IdVoceCR);
    if (base.IdCommessa.isEmpty()) LeggiContoFisso(QStringLiteral("IdCommessa"), QString(), base.IdCommessa);
    base.Importo = importo;

    std::vector<TDatiCDC> el;
    const auto rip = LeggiRipartizioni(conto, p.DataDoc);
    if (rip.empty()) {
      if (Opzioni().FlGesCommesse == 2) {
        Risultato << prefisso + QStringLiteral("Ripartizioni conto non trovate <") + conto + QLatin1Char('>');
        return false;
      }
      // With no distribution and no default centre there is nothing to charge, which is not
      // treated as an error.
      if (base.IdContoCCR.isEmpty()) return true;
      el.push_back(base);
    } else {
      // Each share starts from the default codes; the distribution replaces the centre, and the
      // item only when it has one, while IdCommessa stays the default.
      for (const Ripartizione& x : rip) {
        TDatiCDC e = base;
        e.IdContoCCR = x.IdContoCCR;
        if (!x.IdVoceCR.isEmpty()) e.IdVoceCR = x.IdVoceCR;
        e.Importo = Arr(importo * x.Percentuale / 100);
        e.Parametro = x.Parametro;
        e.Percentuale = x.Percentuale;
        el.push_back(e);
      }
      long double totale = 0;
      for (const TDatiCDC& e : el) totale += e.Importo;
      // Three shares of 33.33% on 10 give 3.33 each, 9.99 in all, so the last becomes 3.34. No
      // limit applies here, unlike the document generator.
      if (totale > 0 && ConfrontaValori(6, totale, importo) != 0)
        el.back().Importo = Arr(el.back().Importo + Arr(importo - totale));
    }

    Richiedi(p.TRSMovComT, "TRSMovComT");
    Richiedi(p.TRSMovComm, "TRSMovComm");
    p.TRSMovComT->Append();
    CompilaTestaAnalitica(p);
    // The head repeats both amounts of the expense row as they are, sign included; only the rows
    // go through the side rule.
    ImpostaImportoSePresente(p.TRSMovComT, QStringLiteral("Dare"), dare);
    ImpostaImportoSePresente(p.TRSMovComT, QStringLiteral("Avere"), avere);
    p.TRSMovComT->Post();
    for (const TDatiCDC& e : el) {
      TDataSet* m = p.TRSMovComm;
      m->Append();
      CompilaRigoAnalitica(p);
      ImpostaSePresente(m, QStringLiteral("IdContoCCR"), e.IdContoCCR);
      ImpostaSePresente(m, QStringLiteral("IdVoceCR"), e.IdVoceCR);
      ImpostaSePresente(m, QStringLiteral("IdCommessa"), e.IdCommessa);
      ImpostaImportoSePresente(m, QStringLiteral("Parametro"), e.Parametro);
      ImpostaImportoSePresente(m, QStringLiteral("Percentuale"), e.Percentuale);
      ImpostaLato(m, e.Importo, lateAvere);
      // The balance is updated before the row is posted, so a failed update cancels the row and
      // ends the generation with a message.
      if (!CompletaRigo(p)) {
        m->Cancel();
        Risultato << prefisso + QString::fromUtf8(accountingmsg::kErroreSaldiCCR);
        return false;
      }
      m->Post();
    }
    return true;
  } catch (const XException&) {
    return false;
  }
}
