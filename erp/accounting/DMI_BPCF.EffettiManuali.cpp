// Manual bills: customer bills entered by hand before the invoice they pay
// is posted, paired with the new invoice instalments by reissue rows "RS"
// and regrouped with them into one item.
#include <QLocale>
#include <algorithm>
#include <tuple>

#include "erp/accounting/AccountingHelpers.h"
#include "erp/accounting/DMI_BCge.h"
#include "erp/accounting/DMI_BPCF.h"
#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;
using accountinghelpers::DecValori;
using accountinghelpers::Imposta;

namespace {

// ":<prefix>0, :<prefix>1, ..." for the values, bound into p.
QString Segnaposti(const QString& prefisso, const QVariantList& valori, QVariantMap& p) {
  // Callers that share one map must pass different prefixes, as K and C do below, or the later
  // values would overwrite the earlier ones. An empty list gives an empty string, and IN ( ) is
  // not valid SQL, so callers test the list first.
  QStringList s;
  for (int i = 0; i < valori.size(); ++i) {
    const QString nome = prefisso + QString::number(i);
    s << QLatin1Char(':') + nome;
    p.insert(nome, valori[i]);
  }
  return s.join(QStringLiteral(", "));
}

// The item (year, protocol) a KEffetto stands for: four digits of year,
// five of protocol.
std::pair<int, int> PartitaDaKEffetto(int k) {
  // Padding to nine digits keeps the cut positions fixed: 202400123 gives (2024, 123), and 0 gives
  // (0, 0), which the caller reads as no item.
  const QString t = QStringLiteral("%1").arg(k, 9, 10, QLatin1Char('0'));
  return {t.left(4).toInt(), t.mid(4, 5).toInt()};
}

}  // namespace

// Splits Text on the first character of Separatore, whatever its length, and trims each piece.
// Empty pieces are kept, so "A||B" gives three entries and callers must skip the blank one. Blank
// text gives an empty list; an empty separator gives the whole text as one entry.
int DividiInLista(const QString& Text, const QString& Separatore, QStringList& Lista) {
  Lista.clear();
  if (Text.trimmed().isEmpty() || Separatore.isEmpty()) {
    if (!Text.trimmed().isEmpty()) Lista << Text.trimmed();
    return static_cast<int>(Lista.size());
  }
  for (const QString& v : Text.split(Separatore.at(0))) Lista << v.trimmed();
  return static_cast<int>(Lista.size());
}

// Fills the two work lists that the selection methods mark and EffettiManuali_SalvaAssegnazione
// pairs off. Both are cleared first, so nothing from an earlier read survives. The result is true
// only when there is at least one instalment and one bill with something left; a database error or
// a bad key is shown to the user and gives false.
bool TDMIBPCF::EffettiManuali_LeggiScadenze(const QString& ListaClienti, const QString& ListaKScadenze) {
  scadenzeDaAss_.clear();
  effettiManuali_.clear();
  if (ListaClienti.trimmed().isEmpty()) return false;
  try {
    TXDatabase& db = Database();
    QStringList clienti, chiavi;
    DividiInLista(ListaClienti, QStringLiteral("|"), clienti);
    DividiInLista(ListaKScadenze, QStringLiteral(","), chiavi);
    QVariantList vClienti, vChiavi;
    for (const QString& c : clienti)
      if (!c.isEmpty()) vClienti << TextParam(c);
    for (const QString& k : chiavi) {
      if (k.isEmpty()) continue;
      bool ok = false;
      const int n = k.toInt(&ok);
      // One key that is not a number stops the whole read; dropping it silently would pair fewer
      // instalments than were asked for.
      if (!ok) throw XException(QStringLiteral("Chiave scadenza non valida <%1>").arg(k));
      vChiavi << n;
    }
    // A text such as "|" is not blank yet yields no customer code, and would leave an empty IN
    // list.
    if (vClienti.isEmpty()) return false;
    // Exactly the listed instalments and customers, never a range between them.
    QVariantMap p;
    QString dove = QStringLiteral(
        "S.TipoScadenza = 1 AND S.EsercizioEP = 0 AND S.ProtocolloEP = 0 AND S.FlStato = 0 AND TS.FlScadenza = 1");
    // Without keys the condition is left out, so all the open instalments of the customers
    // qualify.
    if (!vChiavi.isEmpty())
      dove += QStringLiteral(" AND S.KScadenze IN ( ") + Segnaposti(QStringLiteral("K"), vChiavi, p) + " )";
    dove += QStringLiteral(" AND S.IdConto IN ( ") + Segnaposti(QStringLiteral("C"), vClienti, p) + " )";
    // The residual comes from vSaldiRate when the view has a row for the instalment, otherwise
    // from the instalment's own Dare - Avere. The order matters later: pairing takes instalments
    // from the front, so the earliest due date is paid first.
    const QList<SqlRow> rate = AllRows(
        db,
        QStringLiteral(
            "SELECT S.KScadenze, S.TipoScadenza, S.Esercizio, S.Protocollo, S.NumRata, S.KEffetto, S.IdConto, "
            "COALESCE( V.SaldoDiv, S.Dare - S.Avere ) AS ResiduoS FROM Scadenze S INNER JOIN TipiMovScadenze TS "
            "ON TS.IdTipoMovimento = S.IdTipoMovimento LEFT OUTER JOIN vSaldiRate V ON V.TipoScadenza = "
            "S.TipoScadenza AND V.Esercizio = S.Esercizio AND V.Protocollo = S.Protocollo AND V.NumRata = "
            "S.NumRata WHERE ") +
            dove + QStringLiteral(" ORDER BY S.DataScadenza, S.KScadenze"),
        p);
    for (const SqlRow& r : rate) {
      RataDaAssegnare a;
      a.KScadenze = r.Int(QStringLiteral("KScadenze"));
      a.TipoScadenza = r.Int(QStringLiteral("TipoScadenza"));
      a.Esercizio = r.Int(QStringLiteral("Esercizio"));
      a.Protocollo = r.Int(QStringLiteral("Protocollo"));
      a.NumRata = r.Int(QStringLiteral("NumRata"));
      a.KEffetto = r.Int(QStringLiteral("KEffetto"));
      a.IdConto = r.Text(QStringLiteral("IdConto"));
      a.Residuo = r.Amount(QStringLiteral("ResiduoS"));
      scadenzeDaAss_.push_back(a);
    }
    QVariantMap pc;
    // One entry per item, due date and customer, so an item with two due dates gives two entries.
    // Bill rows (FlEffetto 1) stay out of the sum, while RS rows saved by an earlier run are in
    // it, because they carry the same item with FlOrigine 2 and FlEffetto 0.
    const QList<SqlRow> effetti = AllRows(
        db,
        QStringLiteral("SELECT S.EsercizioEP, S.ProtocolloEP, S.DataScadenza, S.IdConto, "
                       "SUM( S.Dare - S.Avere ) AS ResiduoE FROM Scadenze S "
                       "WHERE S.TipoScadenza = 1 AND S.FlOrigine = 2 AND S.FlEffetto = 0 AND S.IdConto IN ( ") +
            Segnaposti(QStringLiteral("C"), vClienti, pc) +
            QStringLiteral(" ) GROUP BY S.EsercizioEP, S.ProtocolloEP, S.DataScadenza, S.IdConto ORDER BY S.IdConto, "
                           "S.DataScadenza, S.EsercizioEP, S.ProtocolloEP"),
        pc);
    for (const SqlRow& r : effetti) {
      EffettoManuale e;
      e.EsercizioEP = r.Int(QStringLiteral("EsercizioEP"));
      e.ProtocolloEP = r.Int(QStringLiteral("ProtocolloEP"));
      e.IdConto = r.Text(QStringLiteral("IdConto"));
      // Rounded before the test, so that a remainder of 0.004 with two decimals counts as nothing
      // left and the entry is dropped.
      e.Residuo = ArrotondaValore(DecValori(), r.Amount(QStringLiteral("ResiduoE")));
      if (ConfrontaValori(DecValori(), e.Residuo, 0) > 0) effettiManuali_.push_back(e);
    }
    return !scadenzeDaAss_.empty() && !effettiManuali_.empty();
  } catch (const XException& e) {
    Avviso(e.Message());
    return false;
  }
}

// Marks only the list in memory. The mark counts when the save runs with FlSelezioneManuale; a key
// that is not in the list changes nothing.
void TDMIBPCF::EffettiManuali_SelezionaScadenza(int KScadenze, bool Selezione) {
  for (RataDaAssegnare& r : scadenzeDaAss_)
    if (r.KScadenze == KScadenze) r.Selezione = Selezione;
}

// An item can appear once per due date, so the loop does not stop at the first match and marks all
// its entries.
void TDMIBPCF::EffettiManuali_SelezionaEffetto(int EsercizioEP, int ProtocolloEP, bool Selezione) {
  for (EffettoManuale& e : effettiManuali_)
    if (e.EsercizioEP == EsercizioEP && e.ProtocolloEP == ProtocolloEP) e.Selezione = Selezione;
}

// For each customer, pairs open instalments with open bills, writes one RS row per pairing, then
// regroups everything paired into the item of the first instalment. FlSetting 2 skips the pairing
// and FlSetting 1 does it without asking. EffettiManuali_LeggiScadenze must have filled the lists
// before. The result is true also when nothing was paired; false means an error, already shown to
// the user.
bool TDMIBPCF::EffettiManuali_SalvaAssegnazione(int FlSetting, TDataSet* TScadenze, const QString& ListaClienti,
                                                bool FlSelezioneManuale) {
  TXDatabase& db = Database();
  // True while this call owns the transaction. Only then does it commit or roll back here; inside
  // a caller's transaction, a false result leaves that decision to the caller.
  bool propria = false;
  // The work rows are changed on copies: the module's lists keep what was
  // read when the run fails.
  std::vector<RataDaAssegnare> rate = scadenzeDaAss_;
  std::vector<EffettoManuale> effetti = effettiManuali_;
  try {
    if (!TScadenze) throw XException(QStringLiteral("Tabella delle scadenze non assegnata"));
    if (!DMIBCge) throw XException(QStringLiteral("Modulo di contabilità generale non creato"));
    QStringList clienti;
    DividiInLista(ListaClienti, QStringLiteral("|"), clienti);
    // Closed and opened again so that the Locate calls below work on rows fetched now, not on
    // those of an earlier opening.
    if (TScadenze->Active()) TScadenze->Close();
    TScadenze->Open();
    if (!db.InTransaction()) {
      db.StartWriteTransaction();
      propria = true;
    }
    // The shared settings table is preferred and the module's own lookup is the fallback.
    TDataSet* cfg = DMIBase && DMIBase->lkCfgScad ? static_cast<TDataSet*>(DMIBase->lkCfgScad) : lkCfgScad_;
    const int dec = DecValori();
    // Regrouping is the default: it is left out only when a configuration exists and its
    // FlTipoContIncassi is not 0.
    const bool raggruppa = !(XZT4Config && XZT4Config->GetBPCF01()->FlTipoContIncassi() != 0);
    for (const QString& cliente : clienti) {
      if (cliente.isEmpty()) continue;
      // Tests the work copy, whose residual drops at each pairing, so a used-up instalment stops
      // matching and the search moves on to the next one.
      auto rataAperta = [&](const RataDaAssegnare& r) {
        return r.IdConto == cliente && ConfrontaValori(dec, r.Residuo, 0) > 0 && (!FlSelezioneManuale || r.Selezione);
      };
      auto effettoAperto = [&](const EffettoManuale& e) {
        return e.IdConto == cliente && ConfrontaValori(dec, e.Residuo, 0) > 0 && (!FlSelezioneManuale || e.Selezione);
      };
      auto prossimaRata = [&] { return std::find_if(rate.begin(), rate.end(), rataAperta); };
      auto prossimoEffetto = [&] { return std::find_if(effetti.begin(), effetti.end(), effettoAperto); };
      // Both sides are needed before the user is asked anything. A customer listed twice is
      // skipped here after a first pairing, because one side is already used up.
      if (prossimaRata() == rate.end() || prossimoEffetto() == effetti.end() || FlSetting == 2) continue;
      // A manual selection already expresses the user's choice, so no question is asked then.
      // Answering no skips this customer only.
      if (!FlSelezioneManuale && FlSetting != 1 &&
          MostraMessaggio(
              QStringLiteral("Attenzione: per il cliente <") + cliente +
                  QStringLiteral("> sono stati trovati effetti inseriti manualmente che devono essere "
                                 "associati a fattura. Vuoi associarlo alle fatture che stai contabilizzando ?"),
              mtConfirmation, {mbYes, mbNo}) != mrYes)
        continue;

      // Each round settles the smaller residual. With instalments of 100 and 50 and one bill of
      // 120, the first round pairs 100 and leaves 20 on the bill; the second pairs 20, leaves 30
      // on the second instalment and ends the loop for lack of bills. Two RS rows result, both in
      // the bill's item.
      for (;;) {
        const auto r = prossimaRata();
        const auto e = prossimoEffetto();
        if (r == rate.end() || e == effetti.end()) break;
        const long double A = ConfrontaValori(dec, r->Residuo, e->Residuo) <= 0 ? r->Residuo : e->Residuo;
        if (ConfrontaValori(dec, A, 0) > 0) {
          // The bill's rows: its bill row gives movement and descriptions.
          const QList<SqlRow> righe = AllRows(
              db,
              QStringLiteral("SELECT KScadenze, FlEffetto, KMovCon, Descrizione1, Descrizione2, DataScadenza FROM "
                             "Scadenze WHERE TipoScadenza = 1 AND EsercizioEP = :E AND ProtocolloEP = :P AND "
                             "IdTipoMovimento <> 'RS' ORDER BY FlEffetto DESC, KScadenze"),
              {{QStringLiteral("E"), e->EsercizioEP}, {QStringLiteral("P"), e->ProtocolloEP}});
          // The descending order on FlEffetto brings the bill row to the front, so looking at the
          // first row is enough. Without a bill row the movement stays 0 and the descriptions
          // empty.
          int kMovCon = 0;
          QString ds1, ds2;
          QVariant scadenza;
          if (!righe.isEmpty() && righe.first().Int(QStringLiteral("FlEffetto")) == 1) {
            kMovCon = righe.first().Int(QStringLiteral("KMovCon"));
            ds1 = righe.first().Text(QStringLiteral("Descrizione1"));
            ds2 = righe.first().Text(QStringLiteral("Descrizione2"));
          }
          if (!righe.isEmpty()) scadenza = righe.first().Value(QStringLiteral("DataScadenza"));
          for (const SqlRow& rg : righe) {
            if (rg.Int(QStringLiteral("FlEffetto")) == 1) continue;
            if (!TScadenze->Locate(QStringLiteral("KScadenze"), rg.Int(QStringLiteral("KScadenze")))) continue;
            // Rows that already carry the bill's movement are left alone, so later rounds on the
            // same bill do not write them again.
            if (InteroCampo(TScadenze, QStringLiteral("KMovCon")) == kMovCon) continue;
            TScadenze->Edit();
            Imposta(TScadenze, "KMovCon", kMovCon);
            Imposta(TScadenze, "Descrizione1", ds1);
            Imposta(TScadenze, "Descrizione2", ds2);
            TScadenze->Post();
          }
          // The reissue row on the instalment.
          if (TScadenze->Locate(QStringLiteral("KScadenze"), r->KScadenze)) {
            // The values are saved before Append, which moves the dataset to the new blank row.
            // KScadenze is left out because it identifies the source row and the copy needs its
            // own.
            std::vector<std::pair<QString, QVariant>> origine;
            for (TXField* f : TScadenze->Fields())
              if (f->FieldName().compare(QLatin1String("KScadenze"), Qt::CaseInsensitive) != 0)
                origine.emplace_back(f->FieldName(), f->AsVariant());
            TScadenze->Append();
            // The copy comes first and the RS values after it; in the opposite order the
            // instalment's type, item and movement would overwrite them.
            for (const auto& [campo, valore] : origine) TScadenze->FieldByName(campo)->SetAsVariant(valore);
            Imposta(TScadenze, "IdTipoMovimento", QStringLiteral("RS"));
            Imposta(TScadenze, "FlEffetto", 0);
            // The RS row falls due with the bill; if the item has no rows, the date copied from
            // the instalment stays.
            if (scadenza.isValid()) Imposta(TScadenze, "DataScadenza", scadenza);
            // The item is the bill's, while Esercizio, Protocollo and NumRata remain those copied
            // from the instalment. This is what ties the two together.
            Imposta(TScadenze, "EsercizioEP", e->EsercizioEP);
            Imposta(TScadenze, "ProtocolloEP", e->ProtocolloEP);
            Imposta(TScadenze, "KMovCon", kMovCon);
            Imposta(TScadenze, "Descrizione1", ds1);
            Imposta(TScadenze, "Descrizione2", ds2);
            Imposta(TScadenze, "FlOrigine", 2);
            const QString divisa = TestoCampo(TScadenze, QStringLiteral("IdDivisa"));
            // The amount in account currency equals A when the row is already in that currency;
            // otherwise it is converted with the exchange rate and movement date copied from the
            // instalment.
            const long double cvl =
                IsDivisaConto(divisa, 0)
                    ? A
                    : ConvertiInDivisaConto(divisa, dec, A, TScadenze->FieldByName(QStringLiteral("Cambio"))->AsFloat(),
                                            FieldDay(TScadenze, QStringLiteral("DataMovimento")));
            SetImportiScadenze(TScadenze, cfg, cvl, A);
            TScadenze->Post();
            // Called after Post, so that the RS row is already stored when the instalment's state
            // is updated. A failure throws, which undoes the run if the transaction was opened
            // here.
            if (!AggiornaStatoRata(r->TipoScadenza, r->Esercizio, r->Protocollo, r->NumRata, -1, -1, -1))
              throw XException(QStringLiteral("Errore in aggiornamento stato rata (RS) <%1/%2/%3>")
                                   .arg(r->Esercizio)
                                   .arg(r->Protocollo)
                                   .arg(r->NumRata));
          }
        }
        // Both residuals shrink even when the amount rounds to nothing, so
        // the walk always ends.
        const long double preso = ConfrontaValori(dec, A, 0) > 0 ? A : std::max(r->Residuo, e->Residuo);
        r->Residuo -= preso;
        // Assegnato grows by the paired amount, not by preso, since the regrouping below uses it
        // to tell which entries took part.
        r->Assegnato += A;
        e->Residuo -= preso;
        e->Assegnato += A;
      }

      if (!raggruppa) continue;
      auto assegnata = [&](const RataDaAssegnare& r) {
        return r.IdConto == cliente && ConfrontaValori(dec, r.Assegnato, 0) > 0 && (!FlSelezioneManuale || r.Selezione);
      };
      const auto prima = std::find_if(rate.begin(), rate.end(), assegnata);
      if (prima == rate.end()) continue;
      // The first paired instalment gives the target item: KEffetto 202400123 leads to 2024/123.
      // If either part is 0, its own Esercizio and Protocollo are used instead.
      auto [Y, P] = PartitaDaKEffetto(prima->KEffetto);
      if (Y == 0 || P == 0) std::tie(Y, P) = std::make_pair(prima->Esercizio, prima->Protocollo);
      // Schedule and ledger must be regrouped alike, so a failure of either call throws and ends
      // the whole run.
      auto unisci = [&](int tipo, int esercizio, int protocollo) {
        if (!RaggruppaScadenze(Y, P, 0, tipo, esercizio, protocollo, 0))
          throw XException(QStringLiteral("Errore in raggruppamento scadenze"));
        if (!DMIBCge->RaggruppaPartiteContabili(Y, P, tipo, esercizio, protocollo, false))
          throw XException(QStringLiteral("Errore in raggruppamento partite"));
      };
      for (const RataDaAssegnare& r : rate)
        if (assegnata(r)) unisci(r.TipoScadenza, r.Esercizio, r.Protocollo);
      for (const EffettoManuale& e : effetti) {
        if (e.IdConto != cliente || ConfrontaValori(dec, e.Assegnato, 0) <= 0 || (FlSelezioneManuale && !e.Selezione))
          continue;
        // The item is joined through its bill row; an entry without one is left out of the
        // regrouping.
        const auto riga =
            FirstRow(db,
                     QStringLiteral("SELECT TipoScadenza, Esercizio, Protocollo, KEffetto FROM Scadenze WHERE "
                                    "TipoScadenza = 1 AND EsercizioEP = :E AND ProtocolloEP = :P AND "
                                    "FlEffetto = 1 AND FlOrigine = 2 ORDER BY KScadenze"),
                     {{QStringLiteral("E"), e.EsercizioEP}, {QStringLiteral("P"), e.ProtocolloEP}});
        if (!riga) continue;
        unisci(riga->Int(QStringLiteral("TipoScadenza")), riga->Int(QStringLiteral("Esercizio")),
               riga->Int(QStringLiteral("Protocollo")));
        const int k = riga->Int(QStringLiteral("KEffetto"));
        // The bill may already stand in another item through its KEffetto. Every document carrying
        // that key is then joined too, so that the old group is not split. The key was read before
        // the bill's own regrouping.
        if (k != 0 && PartitaDaKEffetto(k) != std::make_pair(Y, P)) {
          const QList<SqlRow> partite = AllRows(
              db,
              QStringLiteral("SELECT DISTINCT TipoScadenza, Esercizio, Protocollo FROM Scadenze WHERE KEffetto = :K"),
              {{QStringLiteral("K"), k}});
          for (const SqlRow& pt : partite)
            unisci(pt.Int(QStringLiteral("TipoScadenza")), pt.Int(QStringLiteral("Esercizio")),
                   pt.Int(QStringLiteral("Protocollo")));
        }
      }
    }
    if (propria) db.Commit();
    // Cleared only after a successful commit: if Commit throws, the handler still rolls back. The
    // work copies replace the module's lists last, so these change only when the run succeeds.
    propria = false;
    scadenzeDaAss_ = std::move(rate);
    effettiManuali_ = std::move(effetti);
    return true;
  } catch (const XException& e) {
    // Pending edits are dropped before the rollback, so that neither dataset is left in insert or
    // edit state. TRSScadenze is not edited directly here, but is checked as well.
    if (TScadenze && TScadenze->Active() && (TScadenze->State() == dsInsert || TScadenze->State() == dsEdit))
      TScadenze->Cancel();
    if (TRSScadenze && TRSScadenze->Active() && (TRSScadenze->State() == dsInsert || TRSScadenze->State() == dsEdit))
      TRSScadenze->Cancel();
    if (propria && db.InTransaction()) db.Rollback();
    Avviso(e.Message());
    return false;
  }
}
