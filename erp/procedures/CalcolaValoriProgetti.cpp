// The project valuation's frame: the run (mode, targets, transaction, the
// steps in their order), the date limit of the document queries, the
// detail-row writer, the manual project movements and the totals row.
#include "erp/procedures/CalcolaValoriProgetti.h"

#include <QDate>
#include <QRegularExpression>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/procedures/DMI_SCom.h"
#include "erp/procedures/ProcedureHelpers.h"
#include "erp/procedures/ProcedureMessages.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDialect.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;
using procedurehelpers::ChiudiSenzaErrori;
using procedurehelpers::AnnullaModifica;
using procedurehelpers::Campo;
using procedurehelpers::ImpostaValore;
using procedurehelpers::Scrivi;

// Runs the valuation of one project: Calcola picks the mode and the target datasets, runs the
// chosen groups in a fixed order, then adds the manual movements and writes the totals row. The
// steps share the FT totals, reached through Totale, and pass their detail rows to
// ScriviDettaglioValore. A stored run works in a transaction or a savepoint, so a failure undoes
// it as a whole. A temporary run fills datasets given by the caller up to a date and leaves the
// stored values alone. The project code, the mode fields and the groups must be set before Calcola
// is called.
void TParamValorizzaProgetti::Inizializza() { *this = TParamValorizzaProgetti{}; }

// The object is made by the factory from its class name, and the caller owns it through the
// returned pointer.
std::unique_ptr<TXCalcolaValoriProgetti> CreaCalcolaValoriProgetti() {
  return XFactoryCreate<TXCalcolaValoriProgetti>(QLatin1String(kCalcolaValoriProgettiClassName));
}

TXCalcolaValoriProgetti::TXCalcolaValoriProgetti() = default;
TXCalcolaValoriProgetti::~TXCalcolaValoriProgetti() = default;

namespace {

// The last date the configuration store knows: every document counts.
const QDate kDataMassima(2100, 12, 31);

// A day number of 0 or less means no date and becomes a null value, so the field does not receive
// an invented day.
QVariant DataCampo(DayNumber d) { return d > 0 ? QVariant(MidnightOf(d)) : QVariant(); }

// A template's optional blocks: "{WHERE XWHERE}" with the condition or
// dropped, the other blocks dropped.
QString ImpostaTemplate(const QString& testo, const QString& where) {
  QString s = testo;
  // A block ends at the first closing brace, so blocks cannot be nested.
  static const QRegularExpression blocco(QStringLiteral("\\{([^}]*)\\}"));
  QString out;
  qsizetype from = 0;
  auto it = blocco.globalMatch(s);
  while (it.hasNext()) {
    const auto m = it.next();
    out += s.mid(from, m.capturedStart() - from);
    const QString dentro = m.captured(1);
    // With the condition "FlVoce = 0", the block "{WHERE XWHERE}" becomes "WHERE FlVoce = 0". With
    // an empty condition the whole block goes, the word WHERE included, and the statement stays
    // well formed.
    if (dentro.contains(QLatin1String("XWHERE")) && !where.isEmpty()) {
      // The replacement changes the string in place, so it works on a copy of the captured text.
      QString b = dentro;
      out += b.replace(QLatin1String("XWHERE"), where);
    }
    from = m.capturedEnd();
  }
  // The text after the last block; without blocks this is the whole template.
  out += s.mid(from);
  return out.trimmed();
}

}  // namespace

// Fills what document rows have in common. `chiave` names the column that holds the row's key, as
// it differs between documents. Order number, reference, unit, quantity, price and value are left
// to the caller.
ValoriProgettiD DettaglioDaRigo(const SqlRow& r, int costoRic, int voce, int tipoDoc, const char* chiave) {
  ValoriProgettiD d;
  d.FlCostoRic = costoRic;
  d.FlVoce = voce;
  d.FlTipoDoc = tipoDoc;
  d.Serie = r.Int(QStringLiteral("Serie"));
  d.Numero = r.Int(QStringLiteral("Numero"));
  d.IdCausale = r.Text(QStringLiteral("IdCausale"));
  d.DataDoc = r.Day(QStringLiteral("DataDocumento"));
  d.IdProdotto = r.Text(QStringLiteral("IdProdotto"));
  d.KRigoDoc = r.Int(QLatin1String(chiave));
  return d;
}

// ---------------------------------------------------------------------------
// helpers

TDMISCom& TXCalcolaValoriProgetti::M() const {
  // The module set on this object comes before the global one. Throwing when both are missing lets
  // the callers use the reference without a check.
  TDMISCom* m = Modulo ? Modulo : DMISCom;
  if (!m) throw XException(QStringLiteral("Modulo progetti non disponibile"));
  return *m;
}

TXDatabase& TXCalcolaValoriProgetti::Db() const { return M().Database(); }

// This switch governs the detail rows; the totals are computed whether it is on or off.
bool TXCalcolaValoriProgetti::DettaglioAttivo() const { return ConfigStore().GetSCOM01()->FlGesDetValori(); }

long double* TXCalcolaValoriProgetti::Totale(int FlVoce, int FlCostoRic) {
  const bool ricavo = FlCostoRic != 0;
  switch (FlVoce) {
    case 0: return ricavo ? &FTMaterialiPR : &FTMaterialiPC;
    case 1: return ricavo ? &FTMaterialiCR : &FTMaterialiCC;
    case 2: return ricavo ? &FTMaterialiPrR : &FTMaterialiPrC;
    case 3: return ricavo ? &FTManodoperaPR : &FTManodoperaPC;
    case 4: return ricavo ? &FTManodoperaCR : &FTManodoperaCC;
    case 5: return ricavo ? &FTManodoperaPrR : &FTManodoperaPrC;
    case 6: return ricavo ? &FTLavorazioniPR : &FTLavorazioniPC;
    case 7: return ricavo ? &FTLavorazioniCR : &FTLavorazioniCC;
    case 8: return ricavo ? &FTLavorazioniPrR : &FTLavorazioniPrC;
    case 9: return ricavo ? &FTVariePR : &FTVariePC;
    case 10: return ricavo ? &FTVarieCR : &FTVarieCC;
    case 11: return ricavo ? &FTVariePrR : &FTVariePrC;
    case 12: return ricavo ? &FTFatturato : nullptr;
    default: return nullptr;
  }
}

// Sorts a load type into materials (0), labour (1), processing (2) or sundries (3). Whatever is
// below 10 counts as materials, 10 and 13 are both sundries, and from 14 on the answer is -1,
// which the estimate steps skip.
int TXCalcolaValoriProgetti::GruppoTipoCarico(int FlTipoCarico) {
  if (FlTipoCarico < 10) return 0;
  switch (FlTipoCarico) {
    case 11: return 1;
    case 12: return 2;
    case 10:
    case 13: return 3;
    default: return -1;
  }
}

// The number of decimals comes from the application's formats, so totals are rounded the way
// values are shown.
long double TXCalcolaValoriProgetti::Arrotonda(long double v) {
  return ArrotondaValore(FormatiApplicazione().GetDecimali(fnValoreIT), v);
}
long double TXCalcolaValoriProgetti::ArrotondaPrezzo(long double v) {
  return ArrotondaValore(FormatiApplicazione().GetDecimali(fnPrezzoIT), v);
}
// Compares at the value decimals, so an amount that differs from zero only beyond them counts as
// zero.
bool TXCalcolaValoriProgetti::ValoreZero(long double v) {
  return ConfrontaValori(FormatiApplicazione().GetDecimali(fnValoreIT), v, 0) == 0;
}
// The same test at the quantity decimals, which are a separate setting.
bool TXCalcolaValoriProgetti::QuantitaZero(long double v) {
  return ConfrontaValori(FormatiApplicazione().GetDecimali(fnQuantita), v, 0) == 0;
}

// Applies the static form below to the type of the connected database.
QString TXCalcolaValoriProgetti::TestoConLimiteData(const QString& corpo,
                                                    const QList<QPair<QString, QString>>& extra) const {
  return TestoConLimiteData(Db().TipoDataBase(), corpo, extra);
}

// Fits a query written with SQL Server variables to the database at hand. On SQL Server the
// variables are declared and set in front of the text; elsewhere they are turned into bound
// parameters. The parameters are the ones from ParametriLimiteData, plus a value for every name in
// `extra`.
QString TXCalcolaValoriProgetti::TestoConLimiteData(TTipoDataBase kind, const QString& corpo,
                                                    const QList<QPair<QString, QString>>& extra) {
  if (kind == tdbSQLServer) {
    // Each parameter is bound once, in its SET line, and the body can then repeat the variable as
    // often as it likes.
    QString dichiara = QStringLiteral("DECLARE @IdProgetto NVarChar( 15 ), @DataNulla SmallInt, @DataA DateTime");
    QString imposta =
        QStringLiteral("SET @IdProgetto = :IdProgetto\r\nSET @DataNulla = :DataNulla\r\nSET @DataA = :DataMax\r\n");
    // The pair TipoOrigine and integer adds ", @TipoOrigine integer" to the declaration and "SET
    // @TipoOrigine = :TipoOrigine" to the assignments.
    for (const auto& [nome, tipo] : extra) {
      dichiara += QStringLiteral(", @") + nome + QLatin1Char(' ') + tipo;
      imposta += QStringLiteral("SET @") + nome + QStringLiteral(" = :") + nome + QStringLiteral("\r\n");
    }
    return dichiara + QStringLiteral("\r\n") + imposta + corpo;
  }
  // The variables become the parameters they were set from.
  static const QRegularExpression variabile(QStringLiteral("@([A-Za-z_][A-Za-z0-9_]*)"));
  QString out;
  qsizetype from = 0;
  // Every @name in the body is rewritten, so a body may use only names for which a parameter is
  // bound. `extra` is not needed here, since no types are declared.
  auto it = variabile.globalMatch(corpo);
  while (it.hasNext()) {
    const auto m = it.next();
    out += corpo.mid(from, m.capturedStart() - from);
    const QString nome = m.captured(1);
    // DataA is the one variable whose parameter has another name: "<= @DataA" becomes "<=
    // :DataMax", while @IdProgetto simply becomes :IdProgetto.
    out += QLatin1Char(':') +
           (nome.compare(QLatin1String("DataA"), Qt::CaseInsensitive) == 0 ? QStringLiteral("DataMax") : nome);
    from = m.capturedEnd();
  }
  return out + corpo.mid(from);
}

// The values for TestoConLimiteData. A temporary run passes its own limit and DataNulla 0; a
// stored run passes 1 and the far end date, so the same query text serves both modes.
QVariantMap TXCalcolaValoriProgetti::ParametriLimiteData() const {
  return {{QStringLiteral("IdProgetto"), TextParam(FIdProgetto)},
          {QStringLiteral("DataNulla"), FFlTemporanea ? 0 : 1},
          {QStringLiteral("DataMax"), FFlTemporanea ? MidnightOf(FDataMaxElab) : QDateTime(kDataMassima, QTime())}};
}

// Deletes the project's stored detail rows that meet the condition. In temporary mode it does
// nothing, because the rows to be replaced are in the database and that run must not touch them.
void TXCalcolaValoriProgetti::CancellaDettagli(const QString& condizione) {
  if (FFlTemporanea) return;
  Db().ExecSQL(ImpostaTemplate(M().qDeleteValoriD->CommandText(), condizione),
               {{QStringLiteral("KProgetto"), FKProgetto}});
}

// ---------------------------------------------------------------------------
// the run

bool TXCalcolaValoriProgetti::Calcola() {
  // This check and the next one stand before the try block, so their exceptions reach the caller
  // instead of becoming a message and a false result.
  if (FIdProgetto.isEmpty()) throw XException(QStringLiteral("E' necessario indicare il codice del progetto"));
  TDMISCom& m = M();
  if (!m.LkProgetti->Locate(QStringLiteral("IdProgetto"), FIdProgetto))
    throw XException(QStringLiteral("Progetto <%1> inesistente").arg(FIdProgetto));
  // The numeric key is what the detail and totals rows are stored under; the steps that follow
  // rely on it.
  FKProgetto = m.LkProgetti->FieldByName(QStringLiteral("KProgetto"))->AsInteger();
  // Temporary mode needs the date and both datasets. If one of them is missing the run is a stored
  // one, and the date limit is not applied.
  FFlTemporanea = FDataMaxElab != 0 && FtTempValori && FtTempValoriD;
  FtValoriProgetti = FFlTemporanea ? FtTempValori : static_cast<TDataSet*>(m.TRSValoriProgetti);
  FtValoriProgettiD = FFlTemporanea ? FtTempValoriD : static_cast<TDataSet*>(m.TRSValoriProgettiD);

  // The work table is shared by every valuation of the process: emptied
  // at each start; a failure is reported by PulisciTabella and the run
  // goes on (only the production structure reads it).
  EsitoRegola(
      [&](const QString& testo) {
        MostraMessaggio(QStringLiteral("Errore in pulizia tabella <") + m.tDatiValSK->TableName() +
                            QStringLiteral(">. Errore: ") + testo,
                        mtWarning, {mbOK});
      },
      [&] {
        // The table has to point at the local database before it is emptied, or the cleaning would
        // go to whatever database it was set to before.
        m.tDatiValSK->SetDatabase(&m.DatabaseLocale());
        PulisciTabella(m.tDatiValSK, false, true);
        return true;
      });

  TXDatabase& db = Db();
  QString messaggio;
  bool risultato = false;
  // Stored mode is one transaction; inside a caller's transaction it is a
  // savepoint of it, so a failure still leaves the caller's work alone.
  bool propria = false, savepoint = false;
  const QString nomeSavepoint = QStringLiteral("ValoriProgetto");
  try {
    RiapriDataSet(m.TRSProgetti);
    if (FFlTemporanea) {
      // The caller's datasets are opened only when closed, so rows already in them are kept.
      if (!FtValoriProgetti->Active()) FtValoriProgetti->Open();
      if (!FtValoriProgettiD->Active()) FtValoriProgettiD->Open();
      // The temporary detail rows are numbered by their Contatore; a
      // dataset that does not number them itself gets the next number.
      contatoreTemp_ = 0;
      if (TXField* c = FtValoriProgettiD->FindField(QStringLiteral("Contatore"))) {
        FtValoriProgettiD->First();
        while (!FtValoriProgettiD->Eof()) {
          // Counting goes on from the highest number found: with counters 3, 12 and 7 the next row
          // gets 13.
          contatoreTemp_ = std::max(contatoreTemp_, c->AsInteger());
          FtValoriProgettiD->Next();
        }
      }
    } else {
      // Edits left pending are dropped first, so that reopening does not meet a half-filled
      // record.
      m.TRSValoriProgetti->Cancel();
      RiapriDataSet(m.TRSValoriProgetti);
      m.TRSValoriProgettiD->Cancel();
      RiapriDataSet(m.TRSValoriProgettiD);
      // A second transaction cannot be started inside the caller's, so a savepoint marks the point
      // to return to. Each flag is set after its statement has succeeded; the failure branch
      // therefore undoes only what was really begun.
      if (db.InTransaction()) {
        db.ExecSQL(db.Dialect().SqlSavepoint(nomeSavepoint));
        savepoint = true;
      } else {
        db.StartWriteTransaction();
        propria = true;
      }
    }

    if (GruppoEstimate()) {
      CalcolaPreventivoCosti();
      CalcolaPreventivoRicavi();
    }
    if (GruppoConsuntivi()) {
      CalcolaConsuntivoMateriali();
      CalcolaConsuntivoMaterialiProduzione();
      CalcolaRicaviMateriali();
      CalcolaManodopera();
      CalcolaCostiLavorazioniVarie();
      CalcolaVersamentiProduzione();
      // Events, external work and production costs are optional steps: the first two hang on
      // configuration flags, the third on a production cost item being set.
      if (ConfigStore().GetSPRC01()->FlIncludiEventi()) CalcolaEventiProduzione();
      if (ConfigStore().GetSCLV01()->FlAttProgetto()) CalcolaLavorazioniEsterne();
      if (!ConfigStore().GetBMAG01()->IdVoceCostoPrd().isEmpty()) CalcolaCostiProduzione();
      CalcolaRicaviLavorazioniVarie();
    }
    if (GruppoPrevisti()) {
      CalcolaPrevistiCosti();
      if (ConfigStore().GetSCLV01()->FlAttProgetto()) CalcolaPrevistiCostiTerzisti();
      CalcolaPrevistiRicavi();
    }
    if (GruppoFatturato()) CalcolaFatturato();
    // The movements come after the groups for two reasons: the estimate steps delete all detail
    // rows of their lines, which would take the movements' rows with them, and in stored mode a
    // movement is numbered after the highest row already written.
    CalcolaMovimentiProgetto();
    // Last of all, because the steps before it are still adding to the totals.
    ScriviTotaliProgetto();

    if (propria)
      db.Commit();
    else if (savepoint)
      db.ExecSQL(db.Dialect().SqlReleaseSavepoint(nomeSavepoint));
    // Cleared once the commit or release has gone through. If that statement throws, the flags are
    // still set and the block below rolls back.
    propria = savepoint = false;
    risultato = true;
  } catch (const EAbort&) {
    // An abort ends the run without a message; the caller just gets false.
    risultato = false;
  } catch (const std::exception& e) {
    messaggio = MessaggioDi(e);
    risultato = false;
  }
  if (!risultato && (propria || savepoint)) {
    // The datasets are closed before the rollback, since they may hold pending edits and rows that
    // are about to disappear from the database.
    for (TDataSet* t :
         {static_cast<TDataSet*>(m.TRSProgetti), FtValoriProgetti, FtValoriProgettiD,
          static_cast<TDataSet*>(m.TRSPRDValoriSKProgettoT), static_cast<TDataSet*>(m.TRSPRDValoriSKProgettoD)}) {
      ChiudiSenzaErrori(t);
    }
    try {
      if (propria && db.InTransaction())
        db.Rollback();
      else if (savepoint)
        db.ExecSQL(db.Dialect().SqlRollbackToSavepoint(nomeSavepoint));
    } catch (const std::exception& e) {
      // An error during the rollback is reported only if there is no message yet; the first
      // failure says more about the cause.
      if (messaggio.isEmpty()) messaggio = MessaggioDi(e);
    }
  } else if (!risultato && FFlTemporanea) {
    // There is no transaction to undo in temporary mode. Only the edit in progress is cancelled,
    // and rows already posted remain in the caller's datasets.
    for (TDataSet* t : {FtValoriProgetti, FtValoriProgettiD}) {
      AnnullaModifica(t);
    }
  }
  // Shown after the commit or rollback, so the run's own transaction does not wait for the user to
  // answer.
  if (!messaggio.isEmpty()) MostraMessaggio(messaggio, mtWarning, {mbOK});
  return risultato;
}

// ---------------------------------------------------------------------------
// the detail-row writer

void TXCalcolaValoriProgetti::ScriviDettaglioValore(ValoriProgettiD& DatiValD) {
  TDataSet* t = FtValoriProgettiD;
  try {
    int numero = DatiValD.NumOrdine;
    // A negative order number asks for one to be assigned. Stored mode takes the highest of the
    // same project, side and line plus one, so 7 gives 8; temporary mode takes the Contatore of
    // the current row, or 0 in an empty dataset. It must be read before Append, which moves to the
    // new row.
    if (numero < 0) {
      if (FFlTemporanea) {
        TXField* c = t->FindField(QStringLiteral("Contatore"));
        numero = (c && !t->IsEmpty()) ? c->AsInteger() : 0;
      } else {
        numero = IntOf(Db().ScalarValue(M().QMax->CommandText(), {{QStringLiteral("KProgetto"), FKProgetto},
                                                                  {QStringLiteral("FlTipo"), DatiValD.FlCostoRic},
                                                                  {QStringLiteral("FlVoce"), DatiValD.FlVoce}})) +
                 1;
      }
    }
    t->Append();
    Scrivi(t, "KProgetto", FKProgetto);
    Scrivi(t, "FlCostoRicavo", DatiValD.FlCostoRic);
    Scrivi(t, "FlVoce", DatiValD.FlVoce);
    Scrivi(t, "NumOrdine", numero);
    Scrivi(t, "FlTipoDocumento", DatiValD.FlTipoDoc);
    // The base module composes the reference from document type, reason, year, series and number;
    // without the module the row's own RifDoc is written as it stands.
    const QString rif =
        DMIBbas ? DMIBbas->ImpostaRiferimentoDoc(DatiValD.FlTipoDoc, DatiValD.IdCausale, AnnoData(DatiValD.DataDoc),
                                                 DatiValD.Serie, DatiValD.Numero, DatiValD.RifDoc, true)
                : DatiValD.RifDoc;
    Scrivi(t, "RifDocumento", rif);
    Scrivi(t, "DataDocumento", DataCampo(DatiValD.DataDoc));
    Scrivi(t, "IdProdotto", DatiValD.IdProdotto);
    Scrivi(t, "IdUm", DatiValD.IdUm);
    ImpostaValore(t, "Quantita", DatiValD.Qta);
    ImpostaValore(t, "Prezzo", DatiValD.Prezzo);
    ImpostaValore(t, "Valore", DatiValD.Valore);
    Scrivi(t, "KRigoDoc", DatiValD.KRigoDoc);
    if (FFlTemporanea) {
      TXField* c = t->FindField(QStringLiteral("Contatore"));
      // A counter still at 0 after Append means the dataset does not number its rows, so the next
      // number is given here. Otherwise the highest number is kept up to date with the one the
      // dataset assigned.
      if (c && c->AsInteger() == 0)
        c->SetAsInteger(++contatoreTemp_);
      else if (c)
        contatoreTemp_ = std::max(contatoreTemp_, c->AsInteger());
      // The row's counter also serves as its key in temporary mode.
      if (c) Scrivi(t, "KProgettoD", c->AsInteger());
      // The temporary row carries the product's description itself, so it is looked up from
      // document type, row key and product. Without a result the field is left as it is.
      const auto d = FirstRowValues(Db(), M().XSQLLeggiValoriProgettiDDesc->CommandText(),
                                    {{QStringLiteral("FlTipoDocumento"), DatiValD.FlTipoDoc},
                                     {QStringLiteral("KRigoDoc"), DatiValD.KRigoDoc},
                                     {QStringLiteral("IdProdotto"), TextParam(DatiValD.IdProdotto)}});
      if (d && !d->isEmpty()) Scrivi(t, "DsProdotto", d->first().toString());
    }
    t->Post();
  } catch (const EAbort&) {
    // Passed on unchanged, so that Calcola still recognises it and ends without a message.
    throw;
  } catch (const std::exception& e) {
    // The row is cancelled before the new exception leaves, so the dataset is not left in insert
    // state.
    AnnullaModifica(t);
    throw XException(proceduremsg::ErroreDettaglioValoriProgetto(MessaggioDi(e)));
  }
}

// ---------------------------------------------------------------------------
// manual project movements

void TXCalcolaValoriProgetti::CalcolaMovimentiProgetto() {
  QString elenco;
  if (GruppoEstimate()) elenco += QStringLiteral(" 0, 3,");
  if (GruppoConsuntivi()) elenco += QStringLiteral(" 1, 4,");
  if (GruppoPrevisti()) elenco += QStringLiteral(" 2, 5,");
  if (elenco.endsWith(QLatin1Char(','))) elenco.chop(1);
  // An IN list cannot be empty. This value stands for no group chosen, as in a run for turnover
  // alone, and also switches off the deletion below.
  if (elenco.isEmpty()) elenco = QStringLiteral("-1");

  // The movements' detail rows share the lines of their groups: the old
  // ones of the groups computed go before they are written again, also
  // when the group's own steps did not run.
  if (!FFlTemporanea && elenco != QLatin1String("-1")) {
    QStringList voci;
    if (GruppoEstimate()) voci << QStringLiteral("0, 3, 6, 9");
    if (GruppoConsuntivi()) voci << QStringLiteral("1, 4, 7, 10");
    if (GruppoPrevisti()) voci << QStringLiteral("2, 5, 8, 11");
    // Document type 91 marks the rows written by this method, so the other detail rows of these
    // lines are kept. The side is not named: cost and revenue rows both go.
    CancellaDettagli(QStringLiteral("FlTipoDocumento = 91 AND FlVoce IN (") + voci.join(QStringLiteral(", ")) +
                     QLatin1Char(')'));
  }

  QString where = QStringLiteral("P.IdProgetto = :IdProgetto AND P.FlTipoValore IN (") + elenco + QLatin1Char(')');
  QVariantMap p{{QStringLiteral("IdProgetto"), TextParam(FIdProgetto)}};
  // A temporary run counts movements up to its limit. COALESCE takes the first date present, so
  // the registration date decides only when the earlier choices are null.
  if (FFlTemporanea) {
    where += FFlDataCompetenza
                 ? QStringLiteral(" AND COALESCE(M.DataFineComp, P.DataDocumento, P.DataRegistrazione) <= :DataMax")
                 : QStringLiteral(" AND COALESCE(P.DataDocumento, P.DataRegistrazione) <= :DataMax");
    // Bound in this branch only, because the placeholder exists in the text only here.
    p.insert(QStringLiteral("DataMax"), MidnightOf(FDataMaxElab));
  }
  const QString sql = ImpostaTemplate(M().qMovProgetti->CommandText(), where);
  const bool dettaglio = DettaglioAttivo();
  for (const SqlRow& r : AllRows(Db(), sql, p)) {
    const int tipo = r.Int(QStringLiteral("FlTipoValore"));
    const int carico = r.Int(QStringLiteral("FlTipoCarico"));
    // Exact codes are expected here, unlike in GruppoTipoCarico: 1 is materials, while for example
    // 5 or 10 gives no group.
    const int gruppo = carico == 1 ? 0 : carico == 11 ? 1 : carico == 12 ? 2 : carico == 13 ? 3 : -1;
    const int costoRic = tipo > 2 ? 1 : 0;
    const int voceBase = tipo > 2 ? tipo - 3 : tipo;
    const long double valore = r.Amount(QStringLiteral("Valore"));
    if (gruppo >= 0) {
      if (long double* tot = Totale(voceBase + 3 * gruppo, costoRic)) *tot += valore;
    }
    if (!dettaglio) continue;
    ValoriProgettiD d;
    d.FlCostoRic = costoRic;
    // A movement without a group adds to no total, yet its detail row is still written, on the
    // materials line of its phase.
    d.FlVoce = voceBase + 3 * std::max(gruppo, 0);
    // Other steps may already have written rows on this line, so the writer is asked to find the
    // number.
    d.NumOrdine = -1;
    d.FlTipoDoc = 91;
    d.RifDoc = r.Text(QStringLiteral("NumDocumento"));
    d.Serie = 0;
    d.Numero = 0;
    const DayNumber dataDoc = r.Day(QStringLiteral("DataDocumento"));
    // The registration date stands in when the movement has no document date.
    d.DataDoc = dataDoc > 0 ? dataDoc : r.Day(QStringLiteral("DataRegistrazione"));
    d.IdProdotto = r.Text(QStringLiteral("IdProdotto"));
    d.IdUm = r.Text(QStringLiteral("IdUm1"));
    d.Qta = r.Amount(QStringLiteral("Quantita"));
    d.Prezzo = r.Amount(QStringLiteral("Prezzo"));
    d.Valore = valore;
    d.KRigoDoc = r.Int(QStringLiteral("KMovProgetti"));
    FDatiValD = d;
    ScriviDettaglioValore(FDatiValD);
  }
}

// ---------------------------------------------------------------------------
// the totals row

void TXCalcolaValoriProgetti::ScriviTotaliProgetto() {
  TDMISCom& m = M();
  TDataSet* t = FtValoriProgetti;
  // The lookup by key prevents a second totals row for the same project.
  if (t->Locate(QStringLiteral("KProgetto"), FKProgetto)) {
    t->Edit();
  } else {
    t->Append();
    Scrivi(t, "KProgetto", FKProgetto);
  }
  auto scrivi = [&](const char* colonna, long double v) { ImpostaValore(t, colonna, v); };
  if (GruppoEstimate()) {
    scrivi("ValMaterialiPC", FTMaterialiPC);
    scrivi("ValManodoperaPC", FTManodoperaPC);
    scrivi("ValLavorazioniPC", FTLavorazioniPC);
    scrivi("ValVariePC", FTVariePC);
    scrivi("ValMaterialiPR", FTMaterialiPR);
    scrivi("ValManodoperaPR", FTManodoperaPR);
    scrivi("ValLavorazioniPR", FTLavorazioniPR);
    scrivi("ValVariePR", FTVariePR);
  }
  if (GruppoConsuntivi()) {
    scrivi("ValMaterialiCC", FTMaterialiCC);
    scrivi("ValManodoperaCC", FTManodoperaCC);
    scrivi("ValLavorazioniCC", FTLavorazioniCC);
    scrivi("ValVarieCC", FTVarieCC);
    scrivi("ValMaterialiCR", FTMaterialiCR);
    scrivi("ValManodoperaCR", FTManodoperaCR);
    scrivi("ValLavorazioniCR", FTLavorazioniCR);
    scrivi("ValVarieCR", FTVarieCR);
  }
  if (GruppoPrevisti()) {
    scrivi("ValMaterialiPrC", FTMaterialiPrC);
    scrivi("ValManodoperaPrC", FTManodoperaPrC);
    scrivi("ValLavorazioniPrC", FTLavorazioniPrC);
    scrivi("ValVariePrC", FTVariePrC);
    scrivi("ValMaterialiPrR", FTMaterialiPrR);
    scrivi("ValManodoperaPrR", FTManodoperaPrR);
    scrivi("ValLavorazioniPrR", FTLavorazioniPrR);
    scrivi("ValVariePrR", FTVariePrR);
  }
  // Turnover has one column, as it has no cost side.
  if (GruppoFatturato()) scrivi("ValFatturato", FTFatturato);

  const QDate oggi = DatiUtenteCorrente().Data;
  if (FFlTemporanea) {
    // The temporary row also carries the project's own data and the descriptions of customer and
    // group, which are looked up here.
    Scrivi(t, "IdProgetto", FIdProgetto);
    // The lookup table is positioned again, because steps since the start of the run may have
    // moved it.
    if (m.LkProgetti->Locate(QStringLiteral("IdProgetto"), FIdProgetto)) {
      auto daProgetto = [&](const char* nome) {
        // A column the lookup table does not have is passed over without an error.
        if (TXField* f = m.LkProgetti->FindField(QLatin1String(nome))) Scrivi(t, nome, f->AsVariant());
      };
      daProgetto("DsProgetto");
      daProgetto("FlStato");
      daProgetto("IdCliente");
      daProgetto("IdGruppoProgetto");
      daProgetto("IdStatoProgetto");
      daProgetto("DataFine");
      const QString cliente = TestoCampo(m.LkProgetti, QStringLiteral("IdCliente"));
      if (DMIBase && DMIBase->lkClienti && !cliente.isEmpty()) {
        const QVariant rs =
            DMIBase->lkClienti->Lookup(QStringLiteral("IdConto"), cliente, QStringLiteral("RagioneSociale"));
        // A customer without a name on file leaves the field untouched instead of writing a null
        // over it.
        if (rs.isValid() && !rs.isNull()) Scrivi(t, "RagioneSociale", rs);
      }
      const QString gruppo = TestoCampo(m.LkProgetti, QStringLiteral("IdGruppoProgetto"));
      if (!gruppo.isEmpty()) {
        const QVariant ds =
            m.LkGruppiProgetti->Lookup(QStringLiteral("IdGruppoProgetto"), gruppo, QStringLiteral("DsGruppoProgetto"));
        if (ds.isValid() && !ds.isNull()) Scrivi(t, "DsGruppoProgetto", ds);
      }
    }
    // A temporary row is dated with the limit it was computed for, a stored one with the current
    // user's working date.
    Scrivi(t, "DataAgg", DataCampo(FDataMaxElab));
  } else {
    Scrivi(t, "DataAgg", QDateTime(oggi, QTime()));
  }
  t->Post();

  // In stored mode the project record also notes when its values were last computed. This belongs
  // to the same transaction as the totals, so the date does not move if the run is undone.
  if (!FFlTemporanea) {
    TDataSet* p = m.TRSProgetti;
    if (!p->Locate(QStringLiteral("IdProgetto"), FIdProgetto))
      throw XException(QStringLiteral("Progetto <%1> inesistente").arg(FIdProgetto));
    p->Edit();
    p->FieldByName(QStringLiteral("DataAggValori"))->SetAsVariant(QDateTime(oggi, QTime()));
    p->Post();
  }
}
