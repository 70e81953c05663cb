// Customer bills: the instalments selected into the work table, their bills
// numbered, posted and written back as bill rows; the accounting entry of
// one bill; the small predicates other bill procedures use.
#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QSqlQuery>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "erp/accounting/AccountingHelpers.h"
#include "erp/accounting/AccountingMessages.h"
#include "erp/accounting/DMI_BCge.h"
#include "erp/accounting/DMI_BPCF.h"
#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/SqlRowReader.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/MdiMainBase.h"

using namespace sqlrows;
using accountinghelpers::DecValori;
using accountinghelpers::Imposta;
using accountinghelpers::ImpostaImporto;
using accountinghelpers::Zero;

namespace {

// A field the dataset lacks is skipped silently, and a day of 0 or less is written as NULL, so an
// unset date does not become a real one.
void ImpostaGiorno(TDataSet* ds, const char* campo, DayNumber d) {
  if (TXField* f = ds->FindField(QLatin1StringView(campo)))
    f->SetAsVariant(d > 0 ? QVariant(MidnightOf(d)) : QVariant());
}
// Trimmed and upper-cased, so callers can compare it directly with codes such as "RB".
QString TipoPagamento(const QString& tipoMovimento) {
  QString t;
  TipoPagamentoMovScad(tipoMovimento, t);
  return t.trimmed().toUpper();
}
// The text stays empty if the lookup supplies nothing; ContabEffetto tests for that on the transit
// account.
QString ContoFisso(const char* nome, const QString& causale) {
  QString v;
  LeggiContoFisso(QString::fromLatin1(nome), causale, v);
  return v;
}

// A refusal of the bill's accounting entry: its text is the warning.
struct Rifiuto {
  // This type is not an XException, so it needs its own catch. ContabEffetto has one; thrown
  // elsewhere, it would pass the XException handlers.
  QString testo;
};

}  // namespace

// Trims and upper-cases the code first, so " rb " counts as RB. MV is not a bill here, although
// PreparaTempGenEff keeps the bank for it.
bool IsEffettoTipoPagamento(const QString& TipoPagamento) {
  const QString t = TipoPagamento.trimmed().toUpper();
  return t == QLatin1String("RB") || t == QLatin1String("TR") || t == QLatin1String("CE") || t == QLatin1String("RI");
}

// Takes a movement type, not a payment type: the type is first translated through TipoPagamento.
bool TDMIBPCF::IsEffetto(const QString& IdTipoMovimento) {
  return IsEffettoTipoPagamento(TipoPagamento(IdTipoMovimento));
}

// Changes the caller's string in place and then checks what is left. "Caffè & C." becomes "Caffe e
// C." and passes; "Città #1" becomes "Citta #1" and fails on the '#', but keeps its replacements.
// An empty string passes.
bool TDMIBPCF::SEPATestStringaValida(QString& Stringa) {
  static const std::pair<const char*, const char*> sostituzioni[] = {{"à", "a"}, {"è", "e"}, {"é", "e"}, {"ì", "i"},
                                                                     {"ò", "o"}, {"ù", "u"}, {"&", "e"}, {"\\", "/"}};
  // The replacements must come before the check, since neither the accented letters nor '&' and
  // '\' are in the permitted set. Capital accented letters are not replaced, so "È" fails.
  for (const auto& [da, a] : sostituzioni) Stringa.replace(QString::fromUtf8(da), QString::fromUtf8(a));
  static const QString ammessi =
      QStringLiteral(" '()+,-./0123456789:?ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_");
  for (const QChar c : Stringa)
    if (!ammessi.contains(c)) return false;
  return true;
}

// True means that the bill falls due before the control date and AMessaggio holds the warning; in
// the other cases the message is left empty.
bool TDMIBPCF::DataScadenzaEffettoAnteData(TDataSet* ADsScadenze, DayNumber ADataControllo, QString& AMessaggio) {
  AMessaggio.clear();
  const int esercizio = InteroCampo(ADsScadenze, QStringLiteral("EsercizioEP"));
  const int protocollo = InteroCampo(ADsScadenze, QStringLiteral("ProtocolloEP"));
  const DayNumber scadenza = FieldDay(ADsScadenze, QStringLiteral("DataScadenza"));
  // A row without a bill number is not on a bill and is not checked. Both dates lose their time of
  // day, so a due date of 45000.0 against a control date of 45000.7 is the same day and gives
  // false.
  if (esercizio == 0 || protocollo == 0 || std::floor(scadenza) >= std::floor(ADataControllo)) return false;
  QString dataScadenza, dataControllo;
  FormattaDataTipo(8, dataScadenza, scadenza);
  FormattaDataTipo(8, dataControllo, ADataControllo);
  AMessaggio = QStringLiteral("Effetto %1/%2: scadenza <%3> antecedente alla data dell'operazione <%4>")
                   .arg(esercizio)
                   .arg(protocollo)
                   .arg(dataScadenza, dataControllo);
  return true;
}

// Copies texts, value date and key of an accounting row onto an instalment. TScad stays in edit or
// insert state and the caller must post it; on false it has not been touched.
bool TDMIBPCF::CopiaDatiMovContabile(int KMovcon, TDataSet* TScad, TDataSet* TMovCon) {
  if (!TMovCon->Active()) TMovCon->Open();
  if (!TMovCon->Locate(QStringLiteral("KMovCon"), KMovcon)) return false;
  // A row just appended must keep its insert state, so Edit is called only when the dataset is in
  // neither state.
  if (TScad->State() != dsEdit && TScad->State() != dsInsert) TScad->Edit();
  for (const char* c : {"Descrizione1", "Descrizione2", "Note", "DataValuta"})
    TScad->FieldByName(QLatin1StringView(c))->SetAsVariant(TMovCon->FieldByName(QLatin1StringView(c))->AsVariant());
  TScad->FieldByName(QStringLiteral("KMovCon"))->SetAsInteger(InteroCampo(TMovCon, QStringLiteral("KMovCon")));
  return true;
}

// Cash-basis postings exist only when the FlTipoCont setting is 1; otherwise the answer is false
// without reading the causal. The causal must also carry exactly the FlMovPartite asked for, which
// is 3 in ContabEffetto.
bool TDMIBPCF::IsCausaleTransitoria(const QString& IdCausale, int FlMovPartite) {
  if (!XZT4Config || XZT4Config->GetBCSP01()->FlTipoCont() != 1) return false;
  const auto r = FirstRow(
      Database(), QStringLiteral("SELECT FlMovTransitorio, FlMovPartite FROM CausaliContab WHERE IdCausale = :C"),
      {{QStringLiteral("C"), TextParam(IdCausale)}});
  return r && r->Int(QStringLiteral("FlMovTransitorio")) == 1 && r->Int(QStringLiteral("FlMovPartite")) == FlMovPartite;
}

// Posts one bill as an accounting movement: customer row, exchange difference, bill row, then
// withholding and cash-basis rows. KMovcon returns the key of the first customer row. On failure
// it warns and returns false, but the protocol, balances and rows already written remain until the
// caller rolls back, so it must run inside a transaction.
bool TDMIBPCF::ContabEffetto(const TContEffetti& EFF, int& KMovcon) {
  KMovcon = 0;
  try {
    TXDatabase& db = Database();
    if (!DMIBCge) throw XException(QStringLiteral("Modulo di contabilità generale non creato"));
    const auto causale = FirstRow(db,
                                  QStringLiteral("SELECT Segno, DsCausale, FlPartite, FlMovSospeso, FormatoDsRigo FROM "
                                                 "CausaliContab WHERE IdCausale = :C"),
                                  {{QStringLiteral("C"), TextParam(EFF.IdCausale)}});
    if (!causale)
      throw Rifiuto{QStringLiteral("Errore in lettura causale contabile <") + EFF.IdCausale + QLatin1Char('>')};
    // The causal's sign fixes the customer's side; the bill row takes the opposite one.
    const bool segnoDare = causale->Text(QStringLiteral("Segno")).trimmed().toUpper().startsWith(QLatin1Char('D'));
    const QString dsCausale = causale->Text(QStringLiteral("DsCausale"));
    const int flPartite = causale->Int(QStringLiteral("FlPartite"));
    const int flMovSospeso = causale->Int(QStringLiteral("FlMovSospeso"));
    const QString formato = causale->Text(QStringLiteral("FormatoDsRigo"));

    QString messaggio;
    // The accounting year comes from the movement date. A negative result is a refusal, with its
    // reason in messaggio.
    const int esercizio = DMIBCge->ControlloDataMC(EFF.DataMovimento, messaggio, false);
    if (esercizio < 0) throw Rifiuto{messaggio};
    // The movement protocol: one statement that raises the counter, read
    // back in the caller's transaction.
    const QVariantMap pEse{{QStringLiteral("E"), esercizio}};
    if (db.ExecSQL(QStringLiteral("UPDATE ProtContabili SET Progressivo = COALESCE( Progressivo, 0 ) + 1 WHERE "
                                  "Esercizio = :E"),
                   pEse)
            .numRowsAffected() < 1)
      throw Rifiuto{QStringLiteral("Protocolli contabili non trovati per l'esercizio <%1>").arg(esercizio)};
    const int protocollo =
        db.ScalarValue(QStringLiteral("SELECT Progressivo FROM ProtContabili WHERE Esercizio = :E"), pEse).toInt();

    // Without a configuration the three settings are off: the account comes from the movement type
    // and no transit account is used.
    const auto* bpcf = XZT4Config ? XZT4Config->GetBPCF01() : nullptr;
    const int flContabEffetti = bpcf ? bpcf->FlContabEffetti() : 0;
    const bool flContoEffetti = bpcf && bpcf->FlContoEffetti();
    const bool flContoTransito = bpcf && bpcf->FlContoTransito();

    // Needed only when the bill is issued; at the outcome contoEsito takes its place and the
    // checks below are skipped.
    QString contoEffetti;
    if (!EFF.FlEsitoEff) {
      const auto tipo =
          FirstRow(db, QStringLiteral("SELECT IdContoEffetti FROM TipiMovScadenze WHERE IdTipoMovimento = :T"),
                   {{QStringLiteral("T"), TextParam(EFF.IdTipoMovimento)}});
      if (!tipo) throw Rifiuto{QStringLiteral("Tipo effetto <%1> non corretto").arg(EFF.IdTipoMovimento)};
      // The presentation account replaces the one of the movement type only when both settings ask
      // for it. Whichever is chosen, an empty account is refused.
      contoEffetti =
          flContabEffetti != 0 && flContoEffetti ? EFF.IdContoPres : tipo->Text(QStringLiteral("IdContoEffetti"));
      if (contoEffetti.isEmpty())
        throw Rifiuto{QStringLiteral("Conto effetti non presente su tipologie movimenti scadenze <") +
                      EFF.IdTipoMovimento + QLatin1Char('>')};
      if (DMIBbas && !DMIBbas->TestCodiceConto(QStringLiteral("SC"), contoEffetti, true))
        throw Rifiuto{QStringLiteral("Conto effetti <%1> non valido").arg(contoEffetti)};
    }
    QString transito;
    // The transit account is demanded only if it is going to be used: the setting is on and the
    // bill itself is posted.
    if (flContoTransito && EFF.FlContabEffetto) {
      transito = ContoFisso("IdCliContoEffetti", EFF.IdCausale);
      if (transito.isEmpty()) throw Rifiuto{QStringLiteral("Conto di transito clienti c/effetti non specificato")};
    }
    // The account of the bill side at the outcome.
    const QString contoEsito =
        flContabEffetti == 2 && flContoEffetti && !EFF.IdContoPres.isEmpty() ? EFF.IdContoPres : transito;
    // From here on the rows need not know whether this is an issue or an outcome, as far as the
    // bill side is concerned.
    const QString contoLatoEffetto = EFF.FlEsitoEff ? contoEsito : contoEffetti;

    const QString scadenza = dateFromDayNumber(std::floor(EFF.DataScadenza)).toString(QStringLiteral("dd/MM/yy"));
    const QString descrizione = (EFF.FlEsitoEff ? QStringLiteral("ESITO EF.") : QStringLiteral("EFF. N. ")) +
                                QStringLiteral("%1-%2 SC.").arg(EFF.EsercizioEP).arg(EFF.ProtocolloEP) + scadenza;

    // valore is what the bill row is worth in the accounting currency, while Importo is what the
    // customer's row closes. They differ only for a bill in another currency.
    long double valore = EFF.Importo, differenza = 0;
    if (!IsDivisaConto(EFF.IdDivisa, esercizio)) {
      // The currency amount is revalued at the movement date. With 1000 in currency, a factor of
      // 0.93 and Importo 920, valore is 930 and differenza is +10, a gain; at 0.91 it is 910 and
      // -10, a loss.
      valore =
          ArrotondaValore(DecValori(), EFF.ImportoDiv * FattoreCambio(EFF.IdDivisa, EFF.Cambio, EFF.DataMovimento));
      differenza = valore - EFF.Importo;
    }

    // The datasets belong to the caller, who also gives them their transaction. They are opened if
    // needed and left open.
    TDataSet* righe = EFF.tMovCon;
    TDataSet* teste = EFF.tMovConT;
    if (!righe || !teste) throw XException(QStringLiteral("Tabelle del movimento contabile non assegnate"));
    if (!righe->Active()) righe->Open();
    if (!teste->Active()) teste->Open();
    int numero = 0;
    // Stays 0 until the first row has produced the head; scrivi uses it to tell the first row from
    // the later ones.
    int testa = 0;
    // One row: its fields, its balance, its description; the first row also
    // makes the movement's head.
    struct Rigo {
      bool dare;
      QString tipo, conto;
      // Accounting currency first, then the bill's currency. Both are amounts without a side: dare
      // decides which column they go to.
      long double importo, importoDiv;
      QString contraTp, contra;
      QString agente1{}, agente2{};  // none on the rows of the bill account
      // Set for rows that must carry the open item and the bill key, which are the customer or
      // transit row and the withholding total.
      bool partita = false;
      // Points into the list read by the caller of scrivi, which must outlive the call.
      const SqlRow* transitorio = nullptr;  // a cash-basis row: its own texts
    };
    auto scrivi = [&](const Rigo& r) {
      righe->Append();
      if (testa) Imposta(righe, "KMovConT", testa);
      Imposta(righe, "Esercizio", esercizio);
      Imposta(righe, "Protocollo", protocollo);
      // Rows are numbered 1024, 2048, 3072 and so on, which leaves room to insert others between
      // them.
      Imposta(righe, "NumOrdine", ++numero * 1024);
      ImpostaGiorno(righe, "DataMovimento", EFF.DataMovimento);
      Imposta(righe, "IdCausale", EFF.IdCausale);
      Imposta(righe, "Descrizione1", dsCausale);
      Imposta(righe, "Descrizione2", descrizione);
      ImpostaImporto(righe, "Dare", r.dare ? r.importo : 0);
      ImpostaImporto(righe, "DareDivisa", r.dare ? r.importoDiv : 0);
      ImpostaImporto(righe, "Avere", r.dare ? 0 : r.importo);
      ImpostaImporto(righe, "AvereDivisa", r.dare ? 0 : r.importoDiv);
      Imposta(righe, "IdDivisa", EFF.IdDivisa);
      ImpostaImporto(righe, "Cambio", EFF.Cambio);
      Imposta(righe, "IdContoTp", r.tipo);
      Imposta(righe, "IdConto", r.conto);
      Imposta(righe, "IdContropartitaTp", r.contraTp);
      Imposta(righe, "IdContropartita", r.contra);
      ImpostaGiorno(righe, "DataValuta", EFF.DataScadenza);
      Imposta(righe, "EsercizioComp", esercizio);
      Imposta(righe, "IdOperatore", DatiUtenteCorrente().IdUtente);
      Imposta(righe, "FlMovSospeso", flMovSospeso);
      Imposta(righe, "NumRegistro", EFF.NumRegistro);
      Imposta(righe, "NumDocumento", EFF.NumDocumento);
      ImpostaGiorno(righe, "DataDocumento", EFF.DataDocumento);
      Imposta(righe, "IdAgente1", r.agente1);
      Imposta(righe, "IdAgente2", r.agente2);
      // Must follow the general assignments, because it replaces their texts and turns the zero
      // currency amounts into NULL.
      if (r.transitorio) {
        for (const char* c : {"Descrizione1", "Descrizione2", "Note"})
          Imposta(righe, c, r.transitorio->Text(QString::fromLatin1(c)));
        Imposta(righe, "DareDivisa", QVariant());
        Imposta(righe, "AvereDivisa", QVariant());
      }
      if (r.partita) {
        Imposta(righe, "FlTipoPartita", flPartite);
        Imposta(righe, "EsercizioPart", EFF.EsercizioPart);
        Imposta(righe, "ProtocolloPart", EFF.ProtocolloPart);
        Imposta(righe, "KEffetto", EFF.KEffetto);
      }
      // The account balance is raised before the row is posted. A refusal here leaves the row in
      // insert state, and the handler below cancels it.
      if (!DMIBCge->AggiornaSaldiConti(EFF.tSaldiCon, r.tipo, r.conto, QString(), QString(), esercizio, 0,
                                       r.dare ? r.importo : 0, r.dare ? 0 : r.importo, 0, 0, 0))
        throw Rifiuto{QStringLiteral("Errore in aggiornamento saldi contabili")};
      // Set only once the balance update has succeeded, so the flag matches what the account
      // balance already contains.
      Imposta(righe, "FlSaldoConto", 1);
      // The causal's format is decoded from the row itself, so the fields above must already be
      // set. It overrides Descrizione2, also on cash-basis rows.
      if (!formato.isEmpty())
        Imposta(righe, "Descrizione2", DMIBCge->DecodificaDescMovContabile(formato, righe, nullptr));
      // Read while the row is still being inserted; this is the value handed back as KMovcon.
      const int chiave = InteroCampo(righe, QStringLiteral("KMovCon"));
      // The head is built from the first row's fields before that row is posted, and its key is
      // then written on the row. Later rows receive it at the top of scrivi.
      if (!testa) {
        if (!DMIBCge->CreaTestaMovimento(teste, righe)) throw Rifiuto{QStringLiteral("Errore in crezione testa")};
        testa = InteroCampo(teste, QStringLiteral("KMovConT"));
        Imposta(righe, "KMovConT", testa);
      }
      righe->Post();
      return chiave;
    };

    // At the issue, the transit account stands in for the customer on both sides of the entry, as
    // account and as counterpart, and the agents are left out.
    const bool transitoInEmissione = !EFF.FlEsitoEff && flContoTransito;
    // With the causal on the credit side and the 920/930 case above, the customer gets credit 920,
    // the gain credit 10 and the bill debit 930. With valore 910 the loss is debit 10 and the bill
    // debit 910. A loss puts two rows against the customer, hence the counterpart DIVERSI.
    if (EFF.FlContabEffetto) {
      // The customer (or transit) row on the causal's side.
      Rigo cliente{segnoDare,
                   transitoInEmissione ? QStringLiteral("SC") : EFF.IdContoTp,
                   transitoInEmissione ? transito : EFF.IdConto,
                   EFF.Importo,
                   EFF.ImportoDiv,
                   differenza < 0 ? QString() : QStringLiteral("SC"),
                   differenza < 0 ? QStringLiteral("DIVERSI") : contoLatoEffetto,
                   transitoInEmissione ? QString() : EFF.IdAgente1,
                   transitoInEmissione ? QString() : EFF.IdAgente2,
                   true};
      // This row must be written first: it makes the head, and its key is the one the caller later
      // uses to copy the texts onto the instalment.
      KMovcon = scrivi(cliente);
      // The exchange difference: a gain on the customer's side, a loss on
      // the bill's.
      if (!Zero(differenza)) {
        const bool utile = differenza > 0;
        // The sign goes into the choice of side and account, so the amount written is positive.
        // The currency amount is 0, because the difference exists only in the accounting currency.
        scrivi(Rigo{utile ? segnoDare : !segnoDare, QStringLiteral("SC"),
                    ContoFisso(utile ? "IdDiffCambiAtt" : "IdDiffCambiPas", EFF.IdCausale),
                    utile ? differenza : -differenza, 0, QStringLiteral("SC"), contoLatoEffetto});
      }
      // The bill row on the other side.
      scrivi(Rigo{!segnoDare, QStringLiteral("SC"), contoLatoEffetto, valore, EFF.ImportoDiv,
                  transitoInEmissione ? QStringLiteral("SC") : EFF.IdContoTp,
                  transitoInEmissione ? transito : EFF.IdConto});
    }
    // Withholding is posted even when FlContabEffetto is false. One customer row carries the sum,
    // balanced by one row for each non-zero part: 40 and 10 give a single 50 against 40 and 10.
    if (!Zero(EFF.ImportoRit) || !Zero(EFF.ImportoRitAgg)) {
      const QString erario = ContoFisso("IdErarioRASubite", EFF.IdCausale);
      const int k =
          scrivi(Rigo{segnoDare, EFF.IdContoTp, EFF.IdConto, EFF.CValoreRit + EFF.CValoreRitAgg,
                      EFF.ImportoRit + EFF.ImportoRitAgg, QString(), erario, EFF.IdAgente1, EFF.IdAgente2, true});
      // Without a bill entry the withholding row becomes the movement's reference row; otherwise
      // the customer row keeps that role.
      if (KMovcon == 0) KMovcon = k;
      if (!Zero(EFF.ImportoRit))
        scrivi(
            Rigo{!segnoDare, QStringLiteral("SC"), erario, EFF.CValoreRit, EFF.ImportoRit, EFF.IdContoTp, EFF.IdConto});
      if (!Zero(EFF.ImportoRitAgg))
        scrivi(Rigo{!segnoDare, QStringLiteral("SC"), ContoFisso("IdErarioRASubiteAgg", EFF.IdCausale),
                    EFF.CValoreRitAgg, EFF.ImportoRitAgg, EFF.IdContoTp, EFF.IdConto});
    }
    // Repeats within this movement the suspended rows stored for the same open item, in their
    // stored order.
    if (IsCausaleTransitoria(EFF.IdCausale, 3)) {
      const QList<SqlRow> transitori = AllRows(
          db,
          QStringLiteral(
              "SELECT * FROM CSMovimentiTransitori WHERE Esercizio = :E AND Protocollo = :P AND TipoPartita = :T "
              "ORDER BY NumRigo"),
          {{QStringLiteral("E"), EFF.EsercizioPart},
           {QStringLiteral("P"), EFF.ProtocolloPart},
           {QStringLiteral("T"), flPartite}});
      for (const SqlRow& t : transitori) {
        const long double dare = t.Amount(QStringLiteral("Dare")), avere = t.Amount(QStringLiteral("Avere"));
        // The side comes from the stored row, not from the causal: debit 0 and credit 30 gives a
        // credit row of 30.
        const bool lato = !Zero(dare);
        scrivi(Rigo{lato, t.Text(QStringLiteral("IdContoTp")), t.Text(QStringLiteral("IdConto")), lato ? dare : avere,
                    0, EFF.IdContoTp, EFF.IdConto, QString(), QString(), false, &t});
      }
    }
    return true;
  } catch (const Rifiuto& r) {
    // Takes the caller's dataset out of the half-filled row, so it can be used again. Rows already
    // posted are not undone here.
    if (EFF.tMovCon && (EFF.tMovCon->State() == dsInsert || EFF.tMovCon->State() == dsEdit)) EFF.tMovCon->Cancel();
    Avviso(r.testo);
    return false;
  } catch (const XException& e) {
    if (EFF.tMovCon && (EFF.tMovCon->State() == dsInsert || EFF.tMovCon->State() == dsEdit)) EFF.tMovCon->Cancel();
    Avviso(e.Message());
    return false;
  }
}

// Fills the work table with the instalments to be billed and gives each bill a provisional number.
// Scadenze and the real counter are only read. It must run before GeneraEffetti, which picks up
// the table through tGenEffetti_.
bool TDMIBPCF::PreparaTempGenEff(const QString& IdTipoEffetto, const QString& XWHERE, TXTable* tDati,
                                 int FlRaggruppaEff, DayNumber vDataReg) {
  // The wait cursor exists only with a QGuiApplication; without one, as in a console run, it must
  // not be touched.
  const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  TFMDIMainBase* finestra = MainWindowBase();
  bool cursore = false;
  // Called on both the normal and the error path. The flag restores the cursor only if it was set,
  // since override cursors are stacked and an extra restore would remove someone else's.
  auto fine = [&] {
    if (cursore) QGuiApplication::restoreOverrideCursor();
    cursore = false;
    if (finestra) finestra->ChiudiProgressBar();
  };
  try {
    QCoreApplication::processEvents();
    // Only the pointer is kept, so the table object must still be alive when GeneraEffetti runs.
    tGenEffetti_ = tDati;
    if (!PulisciTabella(tDati, false, true)) return false;
    TXDatabase& db = Database();
    // The caller's condition is its own SQL text over S, TS and CS: one
    // statement, values already as literals of the connection.
    const QList<SqlRow> righe = AllRows(
        db, QStringLiteral(
                "SELECT S.*, TS.FlScadenza, TS.FlEffetto AS FlgEffetto, CS.FlEsposizione AS FlgEsposizione\r\n"
                "FROM Scadenze S\r\nINNER JOIN TipiMovScadenze TS ON( TS.IdTipoMovimento = S.IdTipoMovimento)\r\n"
                "LEFT JOIN CfgMovScadenze CS ON (CS.IdTipoPagamento = S.IdTipoMovimento AND CS.TipoPartita = 1 "
                "AND CS.FlEffetto = 1)\r\nWHERE ") +
                XWHERE + QStringLiteral("\r\nORDER BY S.IdConto, TS.FlScadenza, S.DataScadenza, S.IdDivisa"));
    QString messaggio;
    const DayNumber data = vDataReg > 0 ? vDataReg : dayNumberFromDate(DatiUtenteCorrente().Data);
    // A year of -1, without the accounting module, or another year with no counter row ends in the
    // warning below.
    const int esercizio = DMIBCge ? DMIBCge->ControlloDataMC(data, messaggio, false) : -1;
    const auto prot = FirstRow(db, QStringLiteral("SELECT ProgrEffettoCli FROM ProtPartite WHERE Esercizio = :E"),
                               {{QStringLiteral("E"), esercizio}});
    if (!prot) {
      Avviso(QStringLiteral("Protocolli partite non trovati per l'esercizio <%1>").arg(esercizio));
      return false;
    }
    // Provisional numbers: only the generation draws the real ones.
    int contatore = prot->Int(QStringLiteral("ProgrEffettoCli"));
    // Adds NAMIdRiferimento to the grouping key, so instalments with different references go on
    // different bills.
    const bool raggrNAM = XZT4Config && XZT4Config->GetBNAM01()->FlRaggrNAM();

    if (gui && finestra) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      cursore = true;
    }
    if (finestra)
      finestra->InizializzaProgressBar(int(righe.size()), QStringLiteral("Elaborazione in corso. Attendere..."));
    // The rows already in the table, by grouping key and by instalment.
    std::map<QString, std::pair<int, int>> gruppi;
    // What later movements on an instalment need to join it: the bill number, the source row and
    // the bank actually used.
    struct Rata {
      int esercizioEP, protocolloEP;
      SqlRow riga;
      int banca, agenzia;
    };
    std::map<std::tuple<int, int, int>, Rata> rate;
    // Remembers each customer's grouping flag, so Clienti is read once per customer and not once
    // per row.
    std::map<QString, int> raggruppaCliente;
    int passo = 0;
    for (const SqlRow& r : righe) {
      if (finestra) {
        finestra->PosizioneProgressBar(++passo);
        QCoreApplication::processEvents();
      }
      const QString tipoMov = r.Text(QStringLiteral("IdTipoMovimento"));
      const int flScadenza = r.Int(QStringLiteral("FlScadenza"));
      const int flgEffetto = r.Int(QStringLiteral("FlgEffetto"));
      // With a bill type asked for, bill rows of other types are dropped. Rows that are not bills
      // pass, since they may belong to a selected instalment.
      if (!IdTipoEffetto.isEmpty() && flgEffetto == 1 && tipoMov != IdTipoEffetto) continue;
      // An instalment proper is kept only if its type is a bill and, by the next test, its
      // configuration has the exposure flag.
      if (flScadenza == 1 && flgEffetto == 0) continue;
      if (flScadenza == 1 && flgEffetto == 1 && r.Int(QStringLiteral("FlgEsposizione")) == 0) continue;
      const QString cliente = r.Text(QStringLiteral("IdConto"));
      int raggruppa = 0;
      // FlRaggruppaEff 1 switches grouping off for everyone. Otherwise the customer decides: 0
      // gives a bill per instalment, 1 groups by the key below. Another value leaves the number at
      // 0, and GeneraEffetti does not read such rows.
      if (FlRaggruppaEff != 1) {
        auto it = raggruppaCliente.find(cliente);
        if (it == raggruppaCliente.end()) {
          const auto c = FirstRowValues(db, QStringLiteral("SELECT FlRaggEffetti FROM Clienti WHERE IdConto = :C"),
                                        {{QStringLiteral("C"), TextParam(cliente)}});
          it = raggruppaCliente.emplace(cliente, c ? IntOf((*c)[0]) : 0).first;
        }
        raggruppa = it->second;
      }
      const QString pagamento = TipoPagamento(tipoMov);
      // Other payment types get bank and branch 0, so differing banks on the instalments do not
      // split their groups.
      const bool conBanca =
          pagamento == QLatin1String("RB") || pagamento == QLatin1String("RI") || pagamento == QLatin1String("MV");
      int banca = conBanca ? r.Int(QStringLiteral("IdBanca")) : 0;
      int agenzia = conBanca ? r.Int(QStringLiteral("IdAgenzia")) : 0;
      int esercizioEP = 0, protocolloEP = 0;
      const Rata* unita = nullptr;
      const auto chiaveRata = std::make_tuple(r.Int(QStringLiteral("Esercizio")), r.Int(QStringLiteral("Protocollo")),
                                              r.Int(QStringLiteral("NumRata")));
      if (flgEffetto == 1) {
        // With the counter at 50 the first bills get 51, 52 and so on; ProtPartite itself is not
        // raised.
        auto nuovo = [&] {
          esercizioEP = esercizio;
          protocolloEP = ++contatore;
        };
        if (raggruppa == 0) {
          nuovo();
        } else if (raggruppa == 1) {
          // Instalments share a bill only if every part agrees. Customer C1, due day 45000, EUR,
          // bank 5, branch 12 starts the key "C1|45000|EUR|5|12"; another due day makes another
          // bill. The floor drops the time of day.
          QString chiave = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                               .arg(cliente)
                               .arg(qint64(std::floor(r.Day(QStringLiteral("DataScadenza")))))
                               .arg(r.Text(QStringLiteral("IdDivisa")))
                               .arg(banca)
                               .arg(agenzia)
                               .arg(r.Text(QStringLiteral("IdContoPres")), tipoMov)
                               .arg(r.Int(QStringLiteral("FlScadVista")));
          if (raggrNAM) chiave += QLatin1Char('|') + r.Text(QStringLiteral("NAMIdRiferimento"));
          if (auto g = gruppi.find(chiave); g != gruppi.end()) {
            esercizioEP = g->second.first;
            protocolloEP = g->second.second;
          } else {
            nuovo();
            gruppi.emplace(chiave, std::make_pair(esercizioEP, protocolloEP));
          }
        }
      } else if (flScadenza >= 2 && flScadenza <= 4) {
        const auto it = rate.find(chiaveRata);
        if (it == rate.end()) continue;
        // The pointer stays valid because a std::map does not move its elements when others are
        // added.
        unita = &it->second;
        esercizioEP = unita->esercizioEP;
        protocolloEP = unita->protocolloEP;
        banca = unita->banca;
        agenzia = unita->agenzia;
      }
      tDati->Append();
      // Copies by field name, so the work table decides which columns it takes. NULLs are left out
      // and the field keeps what Append gave it.
      for (TXField* f : tDati->Fields()) {
        const QVariant v = r.Value(f->FieldName());
        if (!v.isNull()) f->SetAsVariant(v);
      }
      // Written after the copy on purpose: the source row has its own bank and bill columns, which
      // these values must replace.
      tDati->FieldByName(QStringLiteral("IdBanca"))->SetAsInteger(banca);
      tDati->FieldByName(QStringLiteral("IdAgenzia"))->SetAsInteger(agenzia);
      tDati->FieldByName(QStringLiteral("EsercizioEP"))->SetAsInteger(esercizioEP);
      tDati->FieldByName(QStringLiteral("ProtocolloEP"))->SetAsInteger(protocolloEP);
      // These columns are in the GROUP BY of GeneraEffetti. If a movement kept its own type or due
      // date, one provisional number would come out as two bills.
      if (unita) {
        // A movement on the instalment joins its bill.
        for (const char* c : {"IdConto", "DataScadenza", "IdDivisa", "IdContoPres", "IdTipoMovimento", "FlScadVista"})
          tDati->FieldByName(QLatin1StringView(c))->SetAsVariant(unita->riga.Value(QString::fromLatin1(c)));
      }
      tDati->Post();
      // Registered after the row is written, for the movements that follow. emplace keeps the
      // first entry if the same instalment turns up again.
      if (flScadenza == 1 && r.Int(QStringLiteral("TipoScadenza")) == 1)
        rate.emplace(chiaveRata, Rata{esercizioEP, protocolloEP, r, banca, agenzia});
    }
    // GeneraEffetti reads the rows by SQL through the table's name and database, so the dataset
    // need not stay open.
    tDati->Close();
    fine();
    return true;
  } catch (const XException& e) {
    fine();
    Avviso(e.Message());
    return false;
  }
}

// Turns the work table into real bills in one transaction: draws the final number, claims the
// instalments, posts the entry, writes the bill rows and merges the open items. An instalment
// already taken leaves out just its own bill; an error undoes the whole run.
bool TDMIBPCF::GeneraEffetti(DayNumber DataMovimento, long double ImportoMinimo) {
  TXDatabase& db = Database();
  TXTable* tDati = tGenEffetti_;
  bool transazione = false;
  // Pending rows are cancelled before the rollback, so no dataset stays in insert or edit state.
  // The flag keeps it from rolling back before the transaction is started here or after it is
  // committed.
  auto annulla = [&] {
    for (TXClientTable* t : {TRSMovConT, TRSMovCon, TRSContiSaldi, TRSScadenze})
      if (t->Active() && (t->State() == dsInsert || t->State() == dsEdit)) t->Cancel();
    if (transazione && db.InTransaction()) db.Rollback();
  };
  try {
    if (!tDati || !tDati->Database()) throw XException(QStringLiteral("Tabella di lavoro degli effetti non preparata"));
    if (!DMIBCge) throw XException(QStringLiteral("Modulo di contabilità generale non creato"));
    // The work table may live on another connection than Scadenze. Reads and the final DELETE on
    // it go through lavoro, while the transaction covers db.
    TXDatabase& lavoro = *tDati->Database();
    const QString tabella = tDati->TableName();
    QString messaggio;
    const int esercizio = DMIBCge->ControlloDataMC(DataMovimento, messaggio, false);
    for (TXClientTable* t : {TRSMovConT, TRSMovCon, TRSContiSaldi, TRSScadenze})
      if (!t->Active()) t->Open();
    db.StartWriteTransaction();
    transazione = true;
    // One generation of the year at a time: the counter's row stays held
    // until the commit, so a second one waits and then finds taken what the
    // first took.
    const QVariantMap pEse{{QStringLiteral("E"), esercizio}};
    db.ExecSQL(QStringLiteral("UPDATE ProtPartite SET ProgrEffettoCli = ProgrEffettoCli WHERE Esercizio = :E"), pEse);

    // Final numbers, in the order of the provisional ones: one conditional
    // raise of the year's counter per bill, read back in this transaction.
    std::map<std::pair<int, int>, int> finali;
    // Maps a provisional number to a final one, drawing it on first use. If the table was prepared
    // at counter 50, with bills 51 and 52, and another run has since brought it to 53, they become
    // 54 and 55. nuovo is set only when a number is drawn, so the caller must start it at false.
    auto numera = [&](int eseProv, int protProv, bool* nuovo = nullptr) {
      const auto chiave = std::make_pair(eseProv, protProv);
      if (const auto it = finali.find(chiave); it != finali.end()) return it->second;
      if (db.ExecSQL(QStringLiteral("UPDATE ProtPartite SET ProgrEffettoCli = COALESCE( ProgrEffettoCli, 0 ) + 1 WHERE "
                                    "Esercizio = :E"),
                     pEse)
              .numRowsAffected() < 1)
        throw XException(QStringLiteral("Errore in lettura protocolli partite per l'esercizio <%1>").arg(esercizio));
      const int numero =
          db.ScalarValue(QStringLiteral("SELECT ProgrEffettoCli FROM ProtPartite WHERE Esercizio = :E"), pEse).toInt();
      finali.emplace(chiave, numero);
      if (nuovo) *nuovo = true;
      return numero;
    };
    // A number drawn for a bill left out goes back: the counter's row is
    // this transaction's.
    auto restituisci = [&](int eseProv, int protProv, int numero) {
      db.ExecSQL(QStringLiteral("UPDATE ProtPartite SET ProgrEffettoCli = ProgrEffettoCli - 1 WHERE Esercizio = :E AND "
                                "ProgrEffettoCli = :N"),
                 {{QStringLiteral("E"), esercizio}, {QStringLiteral("N"), numero}});
      finali.erase(std::make_pair(eseProv, protProv));
    };

    const QString causale = ContoFisso("IdCausContEff", QString());
    // One row per bill, provided the rows of a number agree on all grouped columns, as
    // PreparaTempGenEff arranges. The order makes the final numbers follow the provisional ones.
    const QList<SqlRow> effetti = AllRows(
        lavoro,
        QStringLiteral(
            "SELECT EsercizioEP, ProtocolloEP, IdContoTp, IdConto, IdDivisa, DataScadenza, IdBanca, IdAgenzia, "
            "IdContoPres, IdTipoMovimento, FlScadVista, SUM( DareDiv ) AS TotDareDiv, SUM( AvereDiv ) AS "
            "TotAvereDiv, SUM( Dare ) AS TotDare, SUM( Avere ) AS TotAvere, SUM( ImportoRit ) AS TotRitDiv, "
            "SUM( CValoreRit ) AS TotRit FROM %1 WHERE ProtocolloEP <> 0\r\n"
            "GROUP BY EsercizioEP, ProtocolloEP, IdContoTp, IdConto, IdDivisa, DataScadenza, IdBanca, IdAgenzia, "
            "IdContoPres, IdTipoMovimento, FlScadVista\r\nORDER BY EsercizioEP, ProtocolloEP")
            .arg(tabella));
    const auto* bpcf = XZT4Config ? XZT4Config->GetBPCF01() : nullptr;
    // With another setting no movement is posted at this stage: kMovcon stays 0 and the bill rows
    // get generic texts.
    const bool contabilizza = !bpcf || bpcf->FlContabEffetti() == 0;
    // The condition and the write are one statement, so two users cannot both claim an instalment;
    // the loser sees 0 rows affected.
    const QString prendi = QStringLiteral(
        "UPDATE Scadenze SET EsercizioEP = :E, ProtocolloEP = :P WHERE KScadenze = :K AND COALESCE( EsercizioEP, 0 ) = 0 "
        "AND COALESCE( ProtocolloEP, 0 ) = 0");
    QStringList esclusi;
    int generati = 0;
    for (const SqlRow& e : effetti) {
      // What the bill asks for is net of credits and withholding: debit 1000, credit 200 and
      // withholding 50 give 750. totaleDiv is the same sum in the bill's currency.
      const long double totale = e.Amount(QStringLiteral("TotDare")) - e.Amount(QStringLiteral("TotAvere")) -
                                 e.Amount(QStringLiteral("TotRit"));
      const long double totaleDiv = e.Amount(QStringLiteral("TotDareDiv")) - e.Amount(QStringLiteral("TotAvereDiv")) -
                                    e.Amount(QStringLiteral("TotRitDiv"));
      const int eseEP = e.Int(QStringLiteral("EsercizioEP")), protProv = e.Int(QStringLiteral("ProtocolloEP"));
      // Only a total strictly above the minimum makes a bill (its number is
      // drawn all the same).
      if (ConfrontaValori(6, totale, ImportoMinimo) <= 0) {
        numera(eseEP, protProv);
        continue;
      }
      // The order keeps the rows of an instalment together, which the closing loop below needs,
      // with the lowest FlScadenza first in each.
      const QList<SqlRow> rate = AllRows(
          lavoro,
          QStringLiteral(
              "SELECT KScadenze, IdTipoMovimento, DareDiv, AvereDiv, Dare, Avere, Esercizio, Protocollo, NumRata, "
              "Cambio, IdAgente1, IdAgente2, KEffetto, NumRegistro, NumDocumento, DataDocumento, FlScadenza "
              "FROM %1 WHERE EsercizioEP = :E AND ProtocolloEP = :P ORDER BY Esercizio, Protocollo, NumRata, "
              "FlScadenza")
              .arg(tabella),
          {{QStringLiteral("E"), eseEP}, {QStringLiteral("P"), protProv}});
      bool nuovo = false;
      const int protEP = numera(eseEP, protProv, &nuovo);
      if (rate.isEmpty()) {
        Avviso(QStringLiteral("Effetto %1-%2 : nessuna scadenza trovata").arg(eseEP).arg(protEP));
        continue;
      }
      // The bill's rows of Scadenze, each taken by a conditional update: a
      // row already on a bill (another generation, another user) leaves the
      // whole bill out.
      QList<int> prese;
      // Non-empty means that the bill is left out; the text also becomes the line shown to the
      // user at the end.
      QString occupata;
      for (const SqlRow& r : rate) {
        const int k = r.Int(QStringLiteral("KScadenze"));
        int righe = 0;
        db.WithStatement(prendi,
                         {{QStringLiteral("E"), eseEP}, {QStringLiteral("P"), protEP}, {QStringLiteral("K"), k}},
                         [&](QSqlQuery& q) { righe = q.numRowsAffected(); });
        if (righe == 1) {
          prese << k;
          continue;
        }
        // Read again to tell the user which bill holds the instalment. If the row has vanished
        // altogether, the whole run stops.
        const auto su =
            FirstRow(db, QStringLiteral("SELECT EsercizioEP, ProtocolloEP FROM Scadenze WHERE KScadenze = :K"),
                     {{QStringLiteral("K"), k}});
        if (!su) throw XException(QStringLiteral("Errore in lettura rigo scadenza"));
        occupata = QStringLiteral("Effetto non generato: la scadenza %1/%2/%3 è già sull'effetto %4-%5")
                       .arg(r.Int(QStringLiteral("Esercizio")))
                       .arg(r.Int(QStringLiteral("Protocollo")))
                       .arg(r.Int(QStringLiteral("NumRata")))
                       .arg(su->Int(QStringLiteral("EsercizioEP")))
                       .arg(su->Int(QStringLiteral("ProtocolloEP")));
        break;
      }
      if (!occupata.isEmpty()) {
        // Releases only the rows claimed for this bill. Each had a 0 or NULL number before the
        // claim, so 0 leaves it free again.
        for (const int k : prese)
          db.ExecSQL(QStringLiteral("UPDATE Scadenze SET EsercizioEP = 0, ProtocolloEP = 0 WHERE KScadenze = :K"),
                     {{QStringLiteral("K"), k}});
        if (nuovo) restituisci(eseEP, protProv, protEP);
        esclusi << occupata;
        continue;
      }
      // The first row supplies what a bill can carry only once: exchange rate, agents, document
      // and open item. For a bill over several items, that item is also the one the others are
      // merged into.
      const SqlRow& prima = rate.first();
      TContEffetti eff;
      eff.DataMovimento = DataMovimento;
      eff.IdCausale = causale;
      eff.IdTipoMovimento = e.Text(QStringLiteral("IdTipoMovimento"));
      eff.IdContoTp = e.Text(QStringLiteral("IdContoTp"));
      eff.IdConto = e.Text(QStringLiteral("IdConto"));
      eff.IdDivisa = e.Text(QStringLiteral("IdDivisa"));
      eff.DataScadenza = e.Day(QStringLiteral("DataScadenza"));
      eff.EsercizioEP = eseEP;
      eff.ProtocolloEP = protEP;
      eff.Importo = totale;
      eff.ImportoDiv = totaleDiv;
      eff.IdContoPres = e.Text(QStringLiteral("IdContoPres"));
      eff.Cambio = prima.Amount(QStringLiteral("Cambio"));
      eff.EsercizioPart = prima.Int(QStringLiteral("Esercizio"));
      eff.ProtocolloPart = prima.Int(QStringLiteral("Protocollo"));
      eff.NumRataPart = prima.Int(QStringLiteral("NumRata"));
      eff.IdAgente1 = prima.Text(QStringLiteral("IdAgente1"));
      eff.IdAgente2 = prima.Text(QStringLiteral("IdAgente2"));
      eff.KEffetto = prima.Int(QStringLiteral("KEffetto"));
      eff.NumRegistro = prima.Int(QStringLiteral("NumRegistro"));
      eff.NumDocumento = prima.Text(QStringLiteral("NumDocumento"));
      eff.DataDocumento = prima.Day(QStringLiteral("DataDocumento"));
      eff.FlEsitoEff = false;
      eff.FlContabEffetto = true;
      eff.tMovCon = TRSMovCon;
      eff.tMovConT = TRSMovConT;
      eff.tSaldiCon = TRSContiSaldi;
      int kMovcon = 0;
      // ContabEffetto has already shown its warning, so EAbort ends the run and rolls back without
      // a second message.
      if (contabilizza && !ContabEffetto(eff, kMovcon)) throw EAbort();

      // Each instalment of the bill closes with its bill row.
      long double L = 0, D = 0;
      // KScadenze of the first row added to the running totals L and D, which hold the balance in
      // accounting and bill currency. chiudi copies that row, and 0 means nothing is pending.
      int primoK = 0;
      std::tuple<int, int, int> corrente{-1, -1, -1};
      // Compared with every row to learn whether the bill covers more than one instalment.
      const auto primaRata = std::make_tuple(eff.EsercizioPart, eff.ProtocolloPart, eff.NumRataPart);
      bool piuPartite = false;
      // Writes the row that closes an instalment on the bill: a copy of the row primoK with the
      // bill's number, texts and balance.
      auto chiudi = [&] {
        if (!TRSScadenze->Locate(QStringLiteral("KScadenze"), primoK))
          throw XException(QStringLiteral("Errore in lettura rigo scadenza"));
        if (!Zero(D)) {
          // The values are taken before Append, which moves the dataset to the new empty record.
          // The key is left out, because the new row must have its own.
          const std::vector<std::pair<QString, QVariant>> origine = [&] {
            std::vector<std::pair<QString, QVariant>> v;
            for (TXField* f : TRSScadenze->Fields())
              if (f->FieldName().compare(QLatin1String("KScadenze"), Qt::CaseInsensitive) != 0)
                v.emplace_back(f->FieldName(), f->AsVariant());
            return v;
          }();
          TRSScadenze->Append();
          for (const auto& [campo, valore] : origine) TRSScadenze->FieldByName(campo)->SetAsVariant(valore);
          Imposta(TRSScadenze, "EsercizioEP", eseEP);
          Imposta(TRSScadenze, "ProtocolloEP", protEP);
          Imposta(TRSScadenze, "FlEffetto", 1);
          Imposta(TRSScadenze, "KMovCon", kMovcon);
          if (contabilizza && kMovcon != 0) ImpostaGiorno(TRSScadenze, "DataMovimento", DataMovimento);
          Imposta(TRSScadenze, "FlGenProvv", 0);
          Imposta(TRSScadenze, "LivSollecito", 0);
          // Without a movement, or if it cannot be found in TRSMovCon, the row gets a standard
          // text with the bill's number and the due date as value date.
          if (kMovcon == 0 || !CopiaDatiMovContabile(kMovcon, TRSScadenze, TRSMovCon)) {
            Imposta(TRSScadenze, "Descrizione1", QStringLiteral("EMISSIONE EFFETTO"));
            Imposta(TRSScadenze, "Descrizione2", QStringLiteral("EFF. N. %1-%2").arg(eseEP).arg(protEP));
            ImpostaGiorno(TRSScadenze, "DataValuta", eff.DataScadenza);
          }
          SetImportiScadenze(TRSScadenze, lkCfgScad_, L, D);
          // The instalment's identity is read from the row before it is posted; its state is then
          // updated once the new row is in place.
          const int e2 = InteroCampo(TRSScadenze, QStringLiteral("Esercizio"));
          const int p2 = InteroCampo(TRSScadenze, QStringLiteral("Protocollo"));
          const int n2 = InteroCampo(TRSScadenze, QStringLiteral("NumRata"));
          TRSScadenze->Post();
          if (!AggiornaStatoRata(1, e2, p2, n2, -1, -1, -1))
            throw XException(QStringLiteral("Errore in aggiornamento saldo"));
        }
        // The next instalment must start from nothing, or its bill row would include this balance.
        L = D = 0;
        primoK = 0;
      };
      for (const SqlRow& r : rate) {
        const auto chiave = std::make_tuple(r.Int(QStringLiteral("Esercizio")), r.Int(QStringLiteral("Protocollo")),
                                            r.Int(QStringLiteral("NumRata")));
        // Rows come sorted by instalment, so a new key means the previous one has no more rows and
        // its open balance can be closed.
        if (chiave != corrente && primoK != 0 && !Zero(D)) chiudi();
        // Debit less credit, added up: an invoice row of 500 and a credit of 120 on the same
        // instalment leave 380 to be closed.
        L += r.Amount(QStringLiteral("Dare")) - r.Amount(QStringLiteral("Avere"));
        D += r.Amount(QStringLiteral("DareDiv")) - r.Amount(QStringLiteral("AvereDiv"));
        if (primoK == 0) primoK = r.Int(QStringLiteral("KScadenze"));
        corrente = chiave;
        if (chiave != primaRata) piuPartite = true;
      }
      // No key change follows the last instalment, so it is closed here.
      if (primoK != 0 && D > 0) chiudi();

      // Runs when the rows have more than one instalment, whether of different items or of the
      // same one. They are brought together under the first item, with a fresh instalment number.
      if (piuPartite) {
        // One above the highest in use on the first item: with instalments 1 and 2 the new one is
        // 3. Without a highest value the result is 1.
        const int nuovaRata =
            db.ScalarValue(QStringLiteral("SELECT MAX( NumRata ) AS MaxRata FROM Scadenze WHERE "
                                          "TipoScadenza = 1 AND Esercizio = :E AND Protocollo = :P"),
                           {{QStringLiteral("E"), eff.EsercizioPart}, {QStringLiteral("P"), eff.ProtocolloPart}})
                .toInt() +
            1;
        // The set removes repeats. Instalments 2024/10/1, 2024/10/2 and 2024/11/1 give the items
        // 2024/10 and 2024/11, so each is merged once; the first item is among them.
        std::set<std::pair<int, int>> partite;
        for (const SqlRow& r : rate)
          partite.emplace(r.Int(QStringLiteral("Esercizio")), r.Int(QStringLiteral("Protocollo")));
        for (const auto& [e2, p2] : partite) {
          if (!RaggruppaScadenze(eff.EsercizioPart, eff.ProtocolloPart, nuovaRata, 1, e2, p2, 0))
            throw XException(QStringLiteral("Errore in raggruppamento scadenze"));
          // The accounting open items must follow the instalments, or the two ledgers would group
          // the same bill differently. A failure in either step undoes the whole run.
          if (!DMIBCge->RaggruppaPartiteContabili(eff.EsercizioPart, eff.ProtocolloPart, 1, e2, p2, false))
            throw XException(QStringLiteral("Errore in raggruppamento partita"));
        }
      }
      ++generati;
    }
    if (generati == 0) {
      // Nothing to commit: the numbers drawn go back with the rest.
      annulla();
      transazione = false;
      esclusi << QString::fromUtf8(accountingmsg::kNessunEffetto);
      Avviso(esclusi.join(QLatin1Char('\n')));
      return false;
    }
    // From here annulla can no longer undo the bills. The work table is emptied only afterwards,
    // so a failed run keeps its rows.
    db.Commit();
    transazione = false;
    // The work table is consumed: its bills are written.
    const bool aperta = tDati->Active();
    // The dataset is closed while its rows are deleted behind its back, and reopened only if it
    // was open, so it then shows the empty table.
    if (aperta) tDati->Close();
    lavoro.ExecSQL(QStringLiteral("DELETE FROM %1").arg(tabella));
    if (aperta) tDati->Open();
    // Bills left out do not make the run fail. They are listed after the commit, so the message
    // does not hold the counter's row while it waits for the user.
    if (!esclusi.isEmpty()) Avviso(esclusi.join(QLatin1Char('\n')));
    return true;
  } catch (const EAbort&) {
    annulla();
    return false;
  } catch (const XException& e) {
    // Rolled back before the message appears, so the locks are not held while the user reads it.
    annulla();
    Avviso(e.Message());
    return false;
  }
}
