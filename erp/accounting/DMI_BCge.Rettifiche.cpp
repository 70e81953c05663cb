// Adjustments: a simulated movement posted as a real accounting movement
// with a new protocol, its balances and its analytic rows, then removed.
#include <QDate>
#include <cmath>

#include "erp/accounting/DMI_BCan.h"
#include "erp/accounting/DMI_BCge.h"
#include "erp/accounting/RunningTotals.h"
#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

namespace {

// Copies the columns by field name into a row that is already being inserted. The key column is
// skipped so that the new row keeps its own, and null values are skipped so that whatever the new
// row was given on insertion stays.
void CopiaRiga(TDataSet* ds, const SqlRow& r, const QString& chiave) {
  for (TXField* f : ds->Fields()) {
    if (f->FieldName().compare(chiave, Qt::CaseInsensitive) == 0) continue;
    const QVariant v = r.Value(f->FieldName());
    if (!v.isNull()) f->SetAsVariant(v);
  }
}

// A day of 0 or less means no date and becomes a null value instead of a real day.
QVariant ValoreGiorno(DayNumber d) { return d > 0 ? QVariant(MidnightOf(d)) : QVariant(); }

}  // namespace

// Gives the previous exercise when the causal is flagged for it, otherwise the one passed in: for
// 2024 with EsercizioPrec 2023, a flag of 1 gives 2023. Both lookups must succeed, so an exercise
// without protocols throws even when the flag is not set.
int TDMIBCge::AssegnaEsercizioCompetenza(const QString& IdCausale, int Esercizio) {
  TXDatabase& db = Database();
  const auto c = FirstRowValues(db, QStringLiteral("SELECT FlEsercizioPrec FROM CausaliContab WHERE IdCausale = :C"),
                                {{QStringLiteral("C"), TextParam(IdCausale)}});
  if (!c) throw XException(QStringLiteral("Causale contabile <") + IdCausale + QStringLiteral("> non valida"));
  const auto e = FirstRowValues(db, QStringLiteral("SELECT EsercizioPrec FROM ProtContabili WHERE Esercizio = :E"),
                                {{QStringLiteral("E"), Esercizio}});
  if (!e) throw XException(QStringLiteral("Protocolli contabili non trovati per l'esercizio <%1>").arg(Esercizio));
  return IntOf((*c)[0]) == 1 ? IntOf((*e)[0]) : Esercizio;
}

// Turns the analytic movements tied to a simulated row into movements of the accounting row
// KmovCon. Heads and rows are copied under new keys and the old ones deleted. TRigheCont is the
// accounting row still being inserted: its exercise, protocol, date and causal are read from
// there, so they must be set before the call.
void TDMIBCge::AggAnaliticaRettifiche(int KMovSim, int KmovCon, TDataSet* TRigheCont, TDataSet* TRSMovAnaliticaT,
                                      TDataSet* TRSMovAnaliticaR, TDataSet* TRSSaldiComm) {
  TXDatabase& db = Database();
  // The heads are read into a list first, so deleting and appending in the dataset does not
  // disturb the loop. Heads that refer to another one (KMovcomRif other than 0) are handled by the
  // update at the end.
  const QList<SqlRow> teste =
      AllRows(db, QStringLiteral("SELECT * FROM MovAnaliticaT WHERE KMovSim = :K AND KMovcomRif = 0 ORDER BY KMovcomT"),
              {{QStringLiteral("K"), KMovSim}});
  if (teste.isEmpty()) return;
  const auto causale =
      FirstRowValues(db, QStringLiteral("SELECT FlContCosto FROM CausaliContab WHERE IdCausale = :C"),
                     {{QStringLiteral("C"), TextParam(TestoCampo(TRigheCont, QStringLiteral("IdCausale")))}});
  // This only informs the user; the analytic movements are generated all the same.
  if (!causale || IntOf((*causale)[0]) == 0)
    MostraMessaggio(QStringLiteral("Attenzione: verranno generati movimenti di analitica con causale contabile che non "
                                   "gestisce la contabilità analitica"),
                    mtInformation, {mbOK});
  for (TDataSet* ds : {TRSMovAnaliticaT, TRSMovAnaliticaR})
    if (!ds->Active()) ds->Open();
  const DayNumber dataNuova = FieldDay(TRigheCont, QStringLiteral("DataMovimento"));
  const int esercizio = InteroCampo(TRigheCont, QStringLiteral("Esercizio"));
  for (const SqlRow& h : teste) {
    const int kVecchia = h.Int(QStringLiteral("KMovcomT"));
    // The old month and exercise are needed to move the balances below and must be read before the
    // head is deleted. If the dataset does not hold the head, they stay equal to the new ones.
    int meseVecchio = dateFromDayNumber(std::floor(dataNuova)).month(), esercizioVecchio = esercizio;
    if (TRSMovAnaliticaT->Locate(QStringLiteral("KMovcomT"), kVecchia)) {
      meseVecchio = dateFromDayNumber(std::floor(FieldDay(TRSMovAnaliticaT, QStringLiteral("DataMovimento")))).month();
      esercizioVecchio = InteroCampo(TRSMovAnaliticaT, QStringLiteral("EsercizioComp"));
      TRSMovAnaliticaT->Delete();
    }
    TRSMovAnaliticaT->Append();
    // The copy brings over the values of the simulated head, so it must come before the
    // assignments below, which replace those that differ for a real movement.
    CopiaRiga(TRSMovAnaliticaT, h, QStringLiteral("KMovcomT"));
    TRSMovAnaliticaT->FieldByName(QStringLiteral("Esercizio"))->SetAsInteger(esercizio);
    TRSMovAnaliticaT->FieldByName(QStringLiteral("EsercizioComp"))->SetAsInteger(esercizio);
    TRSMovAnaliticaT->FieldByName(QStringLiteral("Protocollo"))
        ->SetAsInteger(InteroCampo(TRigheCont, QStringLiteral("Protocollo")));
    TRSMovAnaliticaT->FieldByName(QStringLiteral("DataMovimento"))->SetAsVariant(ValoreGiorno(dataNuova));
    TRSMovAnaliticaT->FieldByName(QStringLiteral("FlTipoMovimento"))->SetAsInteger(0);
    TRSMovAnaliticaT->FieldByName(QStringLiteral("FlTipo"))->SetAsInteger(0);
    // The head now hangs on the accounting row; clearing KMovSim below detaches it from the
    // simulation, so a later search by KMovSim does not find it again.
    TRSMovAnaliticaT->FieldByName(QStringLiteral("KMovcon"))->SetAsInteger(KmovCon);
    TRSMovAnaliticaT->FieldByName(QStringLiteral("KMovSim"))->SetAsInteger(0);
    // Read while the head is still being inserted, so the key has to be assigned by then. The rows
    // below need it.
    const int kNuova = InteroCampo(TRSMovAnaliticaT, QStringLiteral("KMovcomT"));
    TRSMovAnaliticaT->Post();
    const int meseNuovo = dateFromDayNumber(std::floor(dataNuova)).month();
    const int esercizioNuovo = esercizio;

    // The rows are looked up by the old head's key, after that head was deleted from the dataset.
    // They must still be readable in the table at this point.
    for (const SqlRow& r :
         AllRows(db, QStringLiteral("SELECT * FROM MovAnaliticaR WHERE KMovcomT = :K ORDER BY KMovcom"),
                 {{QStringLiteral("K"), kVecchia}})) {
      if (TRSMovAnaliticaR->Locate(QStringLiteral("KMovcom"), r.Int(QStringLiteral("KMovcom")))) {
        const QString tipo = r.Text(QStringLiteral("IdContoTp")), conto = r.Text(QStringLiteral("IdConto"));
        const QString centro = r.Text(QStringLiteral("IdContoCCR"));
        const long double dare = r.Amount(QStringLiteral("Dare")), avere = r.Amount(QStringLiteral("Avere"));
        // Accounts, cost centre and amounts are the same on the new and the old side; just
        // exercise and month can differ. The call thus moves the amounts from the old period to
        // the new one. A failure throws and is caught in ContabilizzaRettifiche.
        if (!DMIBCan ||
            !DMIBCan->AggiornaSaldiCommesse(TRSSaldiComm, tipo, conto, tipo, conto, centro, centro, esercizioNuovo,
                                            esercizioVecchio, meseNuovo, meseVecchio, dare, avere, dare, avere, 1))
          throw XException(QStringLiteral("Errore in aggiornamento saldi commesse"));
        TRSMovAnaliticaR->Delete();
      }
      TRSMovAnaliticaR->Append();
      CopiaRiga(TRSMovAnaliticaR, r, QStringLiteral("KMovcom"));
      // CopiaRiga has just copied the old head's key into this field, so it must be replaced for
      // the row to belong to the new head.
      TRSMovAnaliticaR->FieldByName(QStringLiteral("KMovcomT"))->SetAsInteger(kNuova);
      TRSMovAnaliticaR->FieldByName(QStringLiteral("KMovcon"))->SetAsInteger(KmovCon);
      TRSMovAnaliticaR->Post();
    }
  }
  // Heads that refer to another one were not copied: they keep their key and their KMovSim, and
  // just FlTipo goes from 1 to 0.
  db.ExecSQL(
      QStringLiteral("UPDATE MovAnaliticaT SET FlTipo = 0 WHERE KMovSim = :KMovSim AND FlTipo = 1 AND KMovcomRif <> 0"),
      {{QStringLiteral("KMovSim"), KMovSim}});
}

// Posts the simulated movement KMovSimT as an accounting movement: one row for each simulated row
// under a single head and protocol, with the account balances and the analytic part, and then
// deletes the simulation. It opens no transaction of its own. On false some of these steps may
// already have been done, so the caller has to roll back.
bool TDMIBCge::ContabilizzaRettifiche(TDataSet* TRSContiSaldi, TDataSet* TRSProtCont, TDataSet* RettificheT,
                                      TDataSet* RettificheR, TDataSet* MovConT, TDataSet* MovConR, int KMovSimT,
                                      const QString& IdCausale, DayNumber DataElab, TDataSet* TRSMovAnaliticaT,
                                      TDataSet* TRSMovAnaliticaR, TDataSet* TRSSaldiCommesse) {
  try {
    TXDatabase& db = Database();
    // Checked before the protocol is raised and before a row is written.
    if (!FirstRowValues(db, QStringLiteral("SELECT IdCausale FROM CausaliContab WHERE IdCausale = :C"),
                        {{QStringLiteral("C"), TextParam(IdCausale)}}))
      throw XException(QStringLiteral("Causale contabile <") + IdCausale + QStringLiteral("> non valida"));
    // The deferral and accrual accounts of the causal and the general ones.
    struct Coppia {
      QString causale, generale;
    };
    std::vector<Coppia> conti;
    for (const char* nome : {"IdRiscontiA", "IdRiscontiP", "IdRateiA", "IdRateiP"}) {
      Coppia c;
      // Each account is read twice, for the causal and in general, so that contoRettifica can
      // replace the general one with the causal's own.
      LeggiContoFisso(QString::fromLatin1(nome), IdCausale, c.causale);
      LeggiContoFisso(QString::fromLatin1(nome), QString(), c.generale);
      conti.push_back(c);
    }
    const QVariantMap chiave{{QStringLiteral("K"), KMovSimT}};
    // The head's columns get a T in front of their names because R.* may carry columns of the same
    // name.
    const QList<SqlRow> righe =
        AllRows(db,
                QStringLiteral(
                    "SELECT R.*, T.DataInizioComp AS TDataInizioComp, T.DataFineComp AS TDataFineComp, T.FlOrigine AS "
                    "TFlOrigine, T.KMovOrigine AS TKMovOrigine FROM MovSimulazione R INNER JOIN MovSimulazioneT T ON "
                    "T.KMovSimT = R.KMovSimT WHERE T.KMovSimT = :K ORDER BY R.KMovSim"),
                chiave);
    if (righe.isEmpty()) {
      Avviso(QStringLiteral("Nessuna rettifica selezionata per movimento <%1>").arg(KMovSimT));
      return false;
    }
    const SqlRow& prima = righe.first();
    const bool daRatei = prima.Int(QStringLiteral("TFlOrigine")) == 2;
    // Replaces an account just for movements of origin 2, and just when the causal has an account
    // of its own that differs from the general one. If the general account is X and the causal's
    // is Y, a row on X is posted on Y and a row on Z stays on Z.
    auto contoRettifica = [&](const QString& conto) {
      if (!daRatei) return conto;
      for (const Coppia& c : conti)
        if (!c.causale.isEmpty() && !c.generale.isEmpty() && c.causale != c.generale && conto == c.generale)
          return c.causale;
      return conto;
    };

    DayNumber data = 0;
    int esercizio = 0;
    // A processing date given by the caller decides both the date and the exercise; otherwise both
    // come from the first simulated row.
    if (DataElab > 0) {
      data = DataElab;
      esercizio = LeggiEsercizio(DataElab, true);
    } else {
      data = prima.Day(QStringLiteral("DataMovimento"));
      esercizio = prima.Int(QStringLiteral("EsercizioComp"));
    }
    QString messaggio;
    // A negative result refuses the date, and the text it left in messaggio becomes the error
    // shown.
    if (ControlloDataMC(data, messaggio, false) < 0) throw XException(messaggio);
    if (esercizio < 1)
      throw XException(QStringLiteral("Data elaborazione <%1> non valida")
                           .arg(dateFromDayNumber(std::floor(data)).toString(QStringLiteral("dd/MM/yyyy"))));
    // The protocol: one conditional raise read back in the caller's
    // transaction, so a rollback leaves no number used.
    const QVariantMap pEse{{QStringLiteral("E"), esercizio}};
    // No affected row means that the exercise has no protocol record. The null case starts from 0,
    // so the first number given is 1.
    if (db.ExecSQL(QStringLiteral(
                       "UPDATE ProtContabili SET Progressivo = COALESCE( Progressivo, 0 ) + 1 WHERE Esercizio = :E"),
                   pEse)
            .numRowsAffected() < 1)
      throw XException(QStringLiteral("Protocolli contabili non presenti per l'esercizio <%1>").arg(esercizio));
    const int protocollo =
        db.ScalarValue(QStringLiteral("SELECT Progressivo FROM ProtContabili WHERE Esercizio = :E"), pEse).toInt();
    // The number was raised by a statement, so the caller's dataset is read again to show it.
    if (TRSProtCont) runningtotals::RileggiRiga(TRSProtCont, QStringLiteral("Esercizio"), {esercizio});

    const QString divisa = GetDivisaConto(esercizio);
    const int competenza = AssegnaEsercizioCompetenza(IdCausale, esercizio);
    if (!MovConR->Active()) MovConR->Open();
    // The head does not exist yet, so the first row starts with key 0. CreaTestaMovimento sets the
    // real one, which the later rows then receive.
    int kTesta = 0, n = 0;
    for (const SqlRow& r : righe) {
      ++n;
      MovConR->Append();
      auto metti = [&](const char* campo, const QVariant& v) {
        MovConR->FieldByName(QLatin1StringView(campo))->SetAsVariant(v);
      };
      metti("KMovConT", kTesta);
      metti("Esercizio", esercizio);
      metti("Protocollo", protocollo);
      // Rows are numbered 1024, 2048, 3072, which keeps the order of the simulation and leaves
      // gaps between them.
      metti("NumOrdine", n * 1024);
      metti("DataMovimento", ValoreGiorno(data));
      metti("IdCausale", IdCausale);
      for (const char* c : {"Descrizione1", "Descrizione2", "Note", "IdContoTp", "IdOperatore"})
        metti(c, r.Value(QString::fromLatin1(c)));
      const long double dare = r.Amount(QStringLiteral("Dare")), avere = r.Amount(QStringLiteral("Avere"));
      MovConR->FieldByName(QStringLiteral("Dare"))->SetAsFloat(dare);
      MovConR->FieldByName(QStringLiteral("Avere"))->SetAsFloat(avere);
      // The currency is the exercise's own and the exchange rate is 1, so the currency amounts
      // equal the accounting ones.
      MovConR->FieldByName(QStringLiteral("DareDivisa"))->SetAsFloat(dare);
      MovConR->FieldByName(QStringLiteral("AvereDivisa"))->SetAsFloat(avere);
      metti("IdDivisa", divisa);
      metti("DataCambio", ValoreGiorno(data));
      metti("Cambio", 1);
      const QString conto = contoRettifica(r.Text(QStringLiteral("IdConto")));
      metti("IdConto", conto);
      metti("EsercizioComp", competenza);
      metti("DataInizioComp", r.Value(QStringLiteral("TDataInizioComp")));
      metti("DataFineComp", r.Value(QStringLiteral("TDataFineComp")));
      metti("FlRigoMod", 0);
      // The origin is stored with its sign reversed: origin 57 becomes -57.
      metti("KMovSimT", -r.Int(QStringLiteral("TKMovOrigine")));
      // The counterpart is sought among the rows with zero on this row's side. One debit of 100
      // against credits of 60 and 40 gets DIVERSI, while both credits name the debit account. The
      // simulated rows must therefore still exist, and they are deleted just at the end.
      const bool inDare = ConfrontaValori(6, dare, 0) != 0;
      const QList<SqlRow> contro =
          AllRows(db,
                  QStringLiteral("SELECT IdContoTp, IdConto FROM MovSimulazione WHERE KMovSimT = :K AND %1 = 0")
                      .arg(inDare ? QStringLiteral("Dare") : QStringLiteral("Avere")),
                  chiave);
      if (contro.size() == 1) {
        metti("IdContropartitaTp", contro.first().Value(QStringLiteral("IdContoTp")));
        // The counterpart goes through the same replacement as the row's own account, so the two
        // sides name the accounts really posted.
        metti("IdContropartita", contoRettifica(contro.first().Text(QStringLiteral("IdConto"))));
      } else {
        metti("IdContropartitaTp", QString());
        metti("IdContropartita", QStringLiteral("DIVERSI"));
      }
      // The head is built from the first row once its fields are filled and before it is posted.
      // The key is then read back from MovConR, so CreaTestaMovimento has to leave it there.
      if (n == 1) {
        if (!CreaTestaMovimento(MovConT, MovConR))
          throw XException(QStringLiteral("Errore in creazione testa movimento contabile"));
        kTesta = InteroCampo(MovConR, QStringLiteral("KMovConT"));
      }
      // Uses the replaced account and the competence exercise, the same values stored in the row;
      // the balances would otherwise not match the movement.
      if (!AggiornaSaldiConti(TRSContiSaldi, r.Text(QStringLiteral("IdContoTp")), conto, QString(), QString(),
                              competenza, 0, dare, avere, 0, 0, 0))
        throw XException(QStringLiteral("Errore in aggiornamento saldi conti "));
      // Must run while the row is still being inserted, after its fields are filled: the analytic
      // heads take their date, exercise and protocol from MovConR, and their link from its
      // KMovCon.
      AggAnaliticaRettifiche(r.Int(QStringLiteral("KMovSim")), InteroCampo(MovConR, QStringLiteral("KMovCon")), MovConR,
                             TRSMovAnaliticaT, TRSMovAnaliticaR, TRSSaldiCommesse);
      MovConR->Post();
    }
    // The simulated movement goes.
    for (TDataSet* ds : {RettificheR, RettificheT})
      if (!ds->Active()) ds->Open();
    // Rows go before their head. The list read at the start drives the deletion, so a row that the
    // dataset cannot find stops the posting instead of being left behind.
    for (const SqlRow& r : righe) {
      if (!RettificheR->Locate(QStringLiteral("KMovSim"), r.Int(QStringLiteral("KMovSim"))))
        throw XException(
            QStringLiteral("Errore in cancellazione rigo rettifica <%1>").arg(r.Int(QStringLiteral("KMovSim"))));
      RettificheR->Delete();
    }
    if (!RettificheT->Locate(QStringLiteral("KMovSimT"), KMovSimT))
      throw XException(QStringLiteral("Errore in cancellazione rettifica <%1>").arg(KMovSimT));
    RettificheT->Delete();
    return true;
  } catch (const XException& e) {
    // Drops the half-filled row so that the caller's dataset is not left in insert state. Rows
    // already posted and statements already run are not undone here.
    if (MovConR && MovConR->Active() && (MovConR->State() == dsInsert || MovConR->State() == dsEdit)) MovConR->Cancel();
    Avviso(e.Message());
    return false;
  }
}
