/*
 * Maintains the instalment rows that accounting items keep in the Scadenze table: it numbers
 * items, fills a row's debit, credit and exposure, allocates a movement over open instalments, and
 * works out exposure and the money collected on reissued bills. An instalment's balance and state
 * are summed from its rows, so RipartizioneDoc calls AggiornaStatoRata after posting to write the
 * new state back on them. The allocation works on datasets supplied by the caller and uses
 * RinumeraRata, SetImportiScadenze and the commission helpers. For reissues, Riemissioni_Elabora
 * gives three work lists their SQL, opens them and has Riemissioni_CalcolaIncassato compute each
 * row's collections. SetDatabase connects the module's datasets, while direct statements run on
 * Database().
 */
#include "erp/accounting/DMI_BPCF.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <vector>

#include "erp/accounting/AccountingHelpers.h"
#include "erp/base/Amounts.h"
#include "erp/base/Currencies.h"
#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/XElencoTipiDocumento.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XClientDataSet.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XOwnTransaction.h"
#include "framework/data/XQuery.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;
using accountinghelpers::Apri;
using accountinghelpers::DataTesto;
using accountinghelpers::DecValori;
using accountinghelpers::ScriviData;

// CreaDMIBPCF points this at the module it has just created and the destructor clears it, so
// readers must expect null before creation and after destruction.
TDMIBPCF* DMIBPCF = nullptr;

namespace {

// Tests for zero at a given number of decimals. Callers pass 6 for amounts as stored, and the
// decimals of the currency where rounded shares or remainders are judged.
bool ZeroAiDecimali(int decimali, long double v) { return ConfrontaValori(decimali, v, 0) == 0; }
// Floor drops the fraction of the day number, which is the time of day: 45000.75 becomes 45000.
// Two moments of the same day therefore compare as equal.
DayNumber GiornoIntero(DayNumber d) { return std::floor(d); }
void ScriviImporto(TDataSet* ds, const QString& campo, long double v) { ds->FieldByName(campo)->SetAsFloat(v); }
void ImpostaIntero(TDataSet* ds, const QString& campo, int v) { ds->FieldByName(campo)->SetAsInteger(v); }
// A row that was just appended must remain an insert with the values already put in it, so Edit is
// called only from the other states.
void InModifica(TDataSet* ds) {
  if (ds->State() != dsEdit && ds->State() != dsInsert) ds->Edit();
}

// The four-key condition of one instalment, with its bound values.
QVariantMap ChiaveRata(int tipo, int esercizio, int protocollo, int rata) {
  // The map keys must match the parameter names in kWhereRata and in the UPDATE of
  // AggiornaStatoRata, which adds its own values to this map.
  return {{QStringLiteral("TipoScadenza"), tipo},
          {QStringLiteral("Esercizio"), esercizio},
          {QStringLiteral("Protocollo"), protocollo},
          {QStringLiteral("NumRata"), rata}};
}
// The condition relies on the alias S, so a query that appends it must give Scadenze that alias.
// AggiornaStatoRata repeats the same four conditions without the alias, and a change to the key
// has to be made in both places.
const char kWhereRata[] =
    "WHERE S.TipoScadenza = :TipoScadenza AND S.Esercizio = :Esercizio AND S.Protocollo = :Protocollo AND S.NumRata "
    "= :NumRata";

// The value decimals of a currency, 0 when it is not in the table.
int DecimaliDivisa(TXDatabase& db, const QString& divisa) {
  const auto r = FirstRowValues(db, QStringLiteral("SELECT DecValore FROM Divise WHERE IdDivisa = :IdDivisa"),
                                {{QStringLiteral("IdDivisa"), TextParam(divisa)}});
  // With 0 decimals, RipartizioneDoc rounds the shares of an unknown currency to whole units.
  return r ? IntOf((*r)[0]) : 0;
}

// The VAT registration of an accounting row: its document kind (-1 without
// one) and its VAT codes in code order.
struct RegistrazioneIva {
  // IvaDifferita treats a negative kind as not deferred, so a row without a registration compares
  // like a document with ordinary VAT.
  int FlTipoDocumento = -1;
  // There is one entry for each VAT row, not for each distinct code. Two rows with the same code
  // give two entries, and the size comparisons in RipartizioneDoc count both.
  QStringList Codici;
};
// The accounting row leads to its VAT header through the KMovConT they share. A row without a
// header returns the defaults: kind -1 and no codes.
RegistrazioneIva LeggiRegistrazioneIva(TXDatabase& db, int kMovCon) {
  RegistrazioneIva r;
  const QVariantMap p{{QStringLiteral("KMovCon"), kMovCon}};
  const auto testa = FirstRowValues(db,
                                    QStringLiteral("SELECT T.FlTipoDocumento FROM MovContabili M INNER JOIN MovIvaT T "
                                                   "ON T.KMovConT = M.KMovConT WHERE M.KMovCon = :KMovCon"),
                                    p);
  if (!testa) return r;
  r.FlTipoDocumento = IntOf((*testa)[0]);
  // The ORDER BY matters because RipartizioneDoc compares the first code of two such lists, which
  // means something only when both are sorted alike.
  for (const SqlRow& riga : AllRows(db,
                                    QStringLiteral("SELECT I.IdIva FROM MovContabili M INNER JOIN MovIvaT T ON "
                                                   "T.KMovConT = M.KMovConT INNER JOIN MovIva I ON I.KRegIvaT = "
                                                   "T.KRegIvaT WHERE M.KMovCon = :KMovCon ORDER BY I.IdIva"),
                                    p))
    r.Codici << riga.Text(QStringLiteral("IdIva"));
  return r;
}

bool IvaDifferita(int tipoDocumento) {
  // Without the table of document kinds nothing can be called deferred, so the answer is false and
  // not an error.
  if (tipoDocumento < 0 || !DMIBase || !DMIBase->XElencoTipiDocContab()) return false;
  return DMIBase->XElencoTipiDocContab()->GetTipoDocumento(tipoDocumento).FlDifferita;
}

// One commission row (or header) of the movement being allocated.
struct VoceProvvigione {
  // Holds KProvviR when commissions are kept by row and KProvviT when they are kept by header, so
  // it is looked up in trsProvvR or in trsProvvT accordingly.
  int Chiave = 0;
  int KProvviT = 0;  // 0 when commissions are kept by header
  // These stay as read from the database, because each share is a fraction of the full amount and
  // not of what is left. The first pair is rounded to the local decimals and the Div pair to those
  // of the movement's currency.
  long double Imponibile = 0, Provvigioni = 0, ImponibileDiv = 0, ProvvigioniDiv = 0, Percentuale = 0;
  // The R amounts start equal to the originals and fall by each rounded share. What they hold at
  // the end is either a rounding remainder for the first new row or the part that stays on the
  // original commission.
  long double RImponibile = 0, RProvvigioni = 0, RImponibileDiv = 0, RProvvigioniDiv = 0;
  // Key of the first commission row created from this one, 0 until there is one. It is the row
  // that takes the rounding remainders in step 11.
  int PrimoNuovo = 0;
  std::map<int, int> TesteNuove;  // instalment number -> new header
};

// One instalment that can still receive part of the movement; only those with a positive amount
// enter the list.
struct RataAperta {
  int NumRata = 0;
  // Normally the open balance in the item's currency, but in mode 3 the amount requested for the
  // instalment through VImporti.
  long double Residuo = 0;
};

// Signals a commission row that could not be found. It has its own type so that RipartizioneDoc
// can turn it into a warning and a false result, while an XException goes on to the caller.
class ErroreProvvigioni {
 public:
  explicit ErroreProvvigioni(QString testo) : testo_(std::move(testo)) {}
  const QString& Testo() const { return testo_; }

 private:
  QString testo_;
};

// Moves the dataset to the row with this key or throws. The callers copy from or write to the
// current row straight afterwards, so carrying on after a failed search would touch the wrong
// record.
void Localizza(TDataSet* ds, const QString& campo, int chiave, const char* errore) {
  Apri(ds);
  if (!ds->Locate(campo, chiave)) throw ErroreProvvigioni(QString::fromUtf8(errore));
}

// Adds to the amounts of the current row and posts it, so the caller must have positioned the
// dataset first. It is used where a header collects the amounts of its rows.
void SommaImporti(TDataSet* ds, long double imp, long double prov, long double impDiv, long double provDiv) {
  InModifica(ds);
  ScriviImporto(ds, QStringLiteral("Imponibile"), NumeroCampo(ds, QStringLiteral("Imponibile")) + imp);
  ScriviImporto(ds, QStringLiteral("Provvigioni"), NumeroCampo(ds, QStringLiteral("Provvigioni")) + prov);
  ScriviImporto(ds, QStringLiteral("ImponibileDiv"), NumeroCampo(ds, QStringLiteral("ImponibileDiv")) + impDiv);
  ScriviImporto(ds, QStringLiteral("ProvvigioniDiv"), NumeroCampo(ds, QStringLiteral("ProvvigioniDiv")) + provDiv);
  ds->Post();
}
// Replaces the four amounts and leaves both the edit state and the Post to the caller, unlike
// SommaImporti, which handles both itself.
void ScriviImporti(TDataSet* ds, long double imp, long double prov, long double impDiv, long double provDiv) {
  ScriviImporto(ds, QStringLiteral("Imponibile"), imp);
  ScriviImporto(ds, QStringLiteral("Provvigioni"), prov);
  ScriviImporto(ds, QStringLiteral("ImponibileDiv"), impDiv);
  ScriviImporto(ds, QStringLiteral("ProvvigioniDiv"), provDiv);
}
// Every field of the source's current row but the first (its key) and the counters.
void CopiaTranneChiave(TDataSet* target, TDataSet* source) {
  CopiaCampiRecord(target, source, 1, source->FieldCount() - 1, false);
}

}  // namespace

TDMIBPCF::TDMIBPCF(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMIBPCF"));
  SetNameRuntime(QStringLiteral("DMIBPCF"));
  auto client = [this](const char* name, const char* table, const char* vuoto) {
    return moduleconnection::Client(this, name, table, vuoto);
  };
  auto lookup = [this](const char* name, const char* table) { return moduleconnection::Lookup(this, name, table); };
  TScadenze = client("TScadenze", "Scadenze", "KScadenze = -1");
  lkScadenze = lookup("lkScadenze", "Scadenze");
  // Instalment rows change with every collection: no answer from the row in hand.
  lkScadenze->SetOttimizza(false);
  lkvBancheCF = lookup("lkvBancheCF", "vBancheCF");
  lkvBancheCF->SetOttimizza(false);
  TRSScadenze = client("TRSScadenze", "Scadenze", "KScadenze = -1");
  TProtPartite = client("TProtPartite", "ProtPartite", "Esercizio = -1");
  lkProtPartite = lookup("lkProtPartite", "ProtPartite");
  lkProtPartite->SetNoLock(true);
  // RipartizioneDoc falls back on this table when DMIBase is missing or has no lkCfgScad.
  lkCfgScad_ = lookup("lkCfgScadPCF", "CfgMovScadenze");
  TRSMovConT = client("TRSMovConT", "MovContabiliT", "KMovConT = -1");
  TRSMovCon = client("TRSMovCon", "MovContabili", "KMovCon = -1");
  TRSContiSaldi = client("TRSContiSaldi", "ContiSaldi", "IdContoTp = ''");

  // Builds a document query with one calculated column. The handler is passed as a member pointer
  // because the two queries find the kind of document in different ways.
  auto documenti = [this](const char* name, const QString& sql, void (TDMIBPCF::*calc)(TDataSet*)) {
    auto* q = new TXQuery(this);
    q->SetName(QString::fromLatin1(name));
    q->SetSQLText(sql);
    // _TipoDoc is not in the SELECT; the calc handler fills it for each record. Its longer text,
    // Nota di credito, has 15 characters and fits within the 20.
    auto* tipo = q->AddField<TXStringField>(QStringLiteral("_TipoDoc"), 20);
    tipo->SetFieldKind(fkCalculated);
    q->OnCalcFields = [this, calc](TDataSet* ds) { (this->*calc)(ds); };
    return q;
  };
  qElencoDocEP = documenti("qElencoDocEP",
                           QStringLiteral("SELECT DataDocumento, NumRegistro, NumDocumento, FlTipoDocumento\n"
                                          "FROM vElencoDocumenti_EffPag\n"
                                          "WHERE TipoScadenza = :TipoScadenza AND Esercizio = :Esercizio AND "
                                          "Protocollo = :Protocollo\n"
                                          "GROUP BY DataDocumento, NumRegistro, NumDocumento, FlTipoDocumento\n"
                                          "ORDER BY DataDocumento, NumRegistro, NumDocumento, FlTipoDocumento"),
                           &TDMIBPCF::qElencoDocEPCalcFields);
  // The documents of an accounting row: the rows it posted, by KMovCon.
  qElencoDocMC = documenti("qElencoDocMC",
                           QStringLiteral("SELECT DataDocumento, NumRegistro, NumDocumento, MIN( KScadenze ) AS "
                                          "KScadenze\nFROM Scadenze\nWHERE KMovCon = :KMovCon\n"
                                          "GROUP BY DataDocumento, NumRegistro, NumDocumento\n"
                                          "ORDER BY DataDocumento, NumRegistro, NumDocumento"),
                           &TDMIBPCF::qElencoDocMCCalcFields);
  XSQLInfoScadenza = new TXQuery(this);
  XSQLInfoScadenza->SetName(QStringLiteral("XSQLInfoScadenza"));
  // NumRata 0 returns the whole document, any other value only that instalment. The inner join
  // drops rows whose movement type is not in TipiMovScadenze, while the left joins keep rows
  // without an accounting entry or VAT registration and leave those columns null.
  XSQLInfoScadenza->SetSQLText(QStringLiteral(
      "SELECT S.IdContoTp, S.IdConto, P.RagioneSociale, S.NumDocumento, S.DataDocumento, S.NumRata, S.Descrizione1, "
      "S.Descrizione2, S.Note, S.DataScadenza, M.Esercizio, M.Protocollo, M.DataMovimento, T.NumRegistro, T.Protocollo "
      "AS NRegistrazione\n"
      "FROM Scadenze S\n"
      "INNER JOIN TipiMovScadenze TS ON TS.IdTipoMovimento = S.IdTipoMovimento\n"
      "LEFT JOIN PianoConti P ON P.IdContoTp = S.IdContoTp AND P.IdConto = S.IdConto\n"
      "LEFT JOIN MovContabili M ON M.KMovCon = S.KMovCon\n"
      "LEFT JOIN CausaliContab C ON C.IdCausale = M.IdCausale\n"
      "LEFT JOIN MovIvaT T ON T.KMovConT = M.KMovConT AND T.TipoRegistro = C.FlTipoRegistro\n"
      "WHERE S.TipoScadenza = :TipoScadenza AND S.IdContoTp = :IdContoTp AND S.IdConto = :IdConto AND S.NumDocumento = "
      ":NumDocumento AND S.DataDocumento = :DataDocumento AND ( :NumRata = 0 OR S.NumRata = :NumRata ) AND TS.FlScadenza "
      "IN ( 1, 2, 3 ) AND S.FlEffetto = 0\n"
      "ORDER BY S.NumRata, S.KScadenze"));
  // Marks every row of each item the accounting entry touched, not just the rows the entry posted
  // itself: the subquery finds the entry's own rows, and the outer update matches on type, year
  // and protocol.
  xsqlNAPBloccaScadenze = QStringLiteral(
      "UPDATE Scadenze SET FlPagSospeso = 2 WHERE TipoScadenza = 2 AND EXISTS ( SELECT 1 FROM Scadenze S2 INNER JOIN "
      "MovContabili M ON M.KMovCon = S2.KMovCon WHERE M.KMovConT = :KMovConT AND S2.TipoScadenza = Scadenze.TipoScadenza "
      "AND S2.Esercizio = Scadenze.Esercizio AND S2.Protocollo = Scadenze.Protocollo )");
  // This has to come last, because SetDatabase goes through the three queries created above and
  // needs them to exist.
  SetDatabase(nullptr);
}

TDMIBPCF::~TDMIBPCF() {
  // A later CreaDMIBPCF may have pointed the global at another module, which must survive the end
  // of this one.
  if (DMIBPCF == this) DMIBPCF = nullptr;
}

// Can be called again to move the module to another database. The pointer is only stored, so the
// database has to outlive its use here.
void TDMIBPCF::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
  // With no database given, the queries take the session's GlobalDatabase. The stored pointer
  // stays null, and Database() resolves it at each call.
  TXDatabase* target = db ? db : BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"));
  // A query that is open is left alone and keeps the connection it was opened on.
  for (TXQuery* q : {qElencoDocEP, qElencoDocMC, XSQLInfoScadenza})
    if (!q->Active()) q->SetSQLConnection(target);
}

// Resolved again on every call, so a change made through SetDatabase counts from the next
// statement. AggiornaStatoRata and RaggruppaScadenze catch an XException around this call because
// they report failure through their result.
TXDatabase& TDMIBPCF::Database() const { return moduleconnection::Resolve(database_); }

void TDMIBPCF::Avviso(const QString& testo) const { MostraMessaggio(testo, mtWarning, {mbOK}); }

TDMIBPCF* CreaDMIBPCF(QObject* owner) {
  // Each call replaces the global pointer. An earlier module is not deleted here and lives on
  // under its owner.
  DMIBPCF = XCreaDataModule<TDMIBPCF>(QString::fromLatin1(kDMIBPCFClassName), owner);
  return DMIBPCF;
}

// ---------------------------------------------------------------------------
// Item protocol, amounts, state, balance, regrouping

int TDMIBPCF::CalcolaProtPartita(TDataSet* Tab, int TipoPartita, int Esercizio) {
  // A column name cannot be a bound parameter, so it goes into the SQL text from this fixed list.
  // For any other TipoPartita the name stays empty: no counter moves, the method only checks that
  // the year has a row, and the result is 0.
  QString colonna;
  switch (TipoPartita) {
    case 1: colonna = QStringLiteral("ProgrClienti"); break;
    case 2: colonna = QStringLiteral("ProgrFornitori"); break;
    case 3: colonna = QStringLiteral("ProgrConti"); break;
    default: break;
  }
  TXDatabase& db = Database();
  const QVariantMap p{{QStringLiteral("Esercizio"), Esercizio}};
  int numero = 0;
  // Kept apart from riuscito so that a year without a row can be told from a failed statement. The
  // first shows a warning, the second returns 0 without a message.
  bool trovato = true;
  // The counter rises in one statement and is read back in the same
  // transaction: a second session waits on the row and never gets the same
  // number. Run under a savepoint, so a failure leaves the caller's
  // transaction usable.
  const bool riuscito = db.RunIgnoringErrors([&] {
    if (colonna.isEmpty()) {
      trovato =
          db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM ProtPartite WHERE Esercizio = :Esercizio"), p).toInt() >
          0;
      return;
    }
    OwnTransaction tr(db);
    // COALESCE lets an unset counter start from 0, so the first number given is 1. If no row is
    // touched the year has no counters, and the block ends without a commit.
    if (db.ExecSQL(QStringLiteral("UPDATE ProtPartite SET %1 = COALESCE( %1, 0 ) + 1 WHERE Esercizio = :Esercizio")
                       .arg(colonna),
                   p)
            .numRowsAffected() == 0) {
      trovato = false;
      return;
    }
    numero = db.ScalarValue(QStringLiteral("SELECT %1 FROM ProtPartite WHERE Esercizio = :Esercizio").arg(colonna), p)
                 .toInt();
    tr.Commit();
  });
  if (!riuscito) return 0;
  if (!trovato) {
    Avviso(QStringLiteral("Protocolli partite non trovati per l'esercizio <%1>").arg(Esercizio));
    return 0;
  }
  // Moves the caller's table to the row of the year. An error here is swallowed because returning
  // 0 at this point would lose a number that has already been taken.
  if (auto* ct = dynamic_cast<TXClientTable*>(Tab)) {
    try {
      Apri(ct);
      ct->Locate(QStringLiteral("Esercizio"), Esercizio);
    } catch (const XException&) {
      // only the caller's view of the row: the counter has moved
    }
  }
  return colonna.isEmpty() ? 0 : numero;
}

// Turns one amount into debit, credit and exposure by multiplying it with the flags configured for
// the movement type, once in local currency and once in the item's currency. The row is left in
// edit state, so the caller has to post it.
void TDMIBPCF::SetImportiScadenze(TDataSet* TScad, TDataSet* TCfg, long double ImportoCvl, long double ImportoDiv) {
  InModifica(TScad);
  Apri(TCfg);
  int lato = InteroCampo(TScad, QStringLiteral("TipoScadenza"));
  // Type 3 items are general accounts, and the configuration wants the side they behave like. The
  // account's type decides: 1, 3 and 6 count as side 1, 2, 4 and 7 as side 2, the rest as 0. An
  // account that is not found keeps side 3.
  if (lato == 3) {
    const QString conto = TestoCampo(TScad, QStringLiteral("IdConto"));
    bool trovato = false;
    int tipoConto = 0;
    if (DMIBase && DMIBase->lkConti) {
      Apri(DMIBase->lkConti);
      trovato = DMIBase->lkConti->Locate(QStringLiteral("IdConto"), conto);
      if (trovato) tipoConto = InteroCampo(DMIBase->lkConti, QStringLiteral("FlTipoConto"));
    } else {
      const auto r =
          FirstRowValues(Database(), QStringLiteral("SELECT FlTipoConto FROM Conti WHERE IdConto = :IdConto"),
                         {{QStringLiteral("IdConto"), TextParam(conto)}});
      trovato = r.has_value();
      if (trovato) tipoConto = IntOf((*r)[0]);
    }
    if (trovato) {
      if (tipoConto == 1 || tipoConto == 3 || tipoConto == 6)
        lato = 1;
      else if (tipoConto == 2 || tipoConto == 4 || tipoConto == 7)
        lato = 2;
      else
        lato = 0;
    }
  }
  const QString tipo = TestoCampo(TScad, QStringLiteral("IdTipoMovimento"));
  const QStringList campi{QStringLiteral("Dare"),    QStringLiteral("Avere"),    QStringLiteral("Esposizione"),
                          QStringLiteral("DareDiv"), QStringLiteral("AvereDiv"), QStringLiteral("EsposizioneDiv")};
  // The search uses the side worked out above and not the row's TipoScadenza, which this method
  // never changes.
  if (!TCfg->Locate(QStringLiteral("IdTipoPagamento;TipoPartita;FlEffetto"),
                    QVariantList{tipo, lato, InteroCampo(TScad, QStringLiteral("FlEffetto"))})) {
    Avviso(QStringLiteral("Tipo movimento ") + tipo + QStringLiteral(" non configurato"));
    // The row may hold amounts copied from another one, as in RipartizioneDoc, so all six are
    // cleared and the row does not keep figures that nothing supports.
    for (const QString& c : campi) ScriviImporto(TScad, c, 0);
    return;
  }
  const int flDare = InteroCampo(TCfg, QStringLiteral("FlDare"));
  const int flAvere = InteroCampo(TCfg, QStringLiteral("FlAvere"));
  const int flEsposizione = InteroCampo(TCfg, QStringLiteral("FlEsposizione"));
  // The argument primo is the position in campi where a group of three starts: 0 for local
  // currency, 3 for the item's currency. Changing the order of campi would send amounts to the
  // wrong columns.
  auto imposta = [&](long double importo, int primo) {
    long double dare = importo * flDare, avere = importo * flAvere;
    const long double esposizione = importo * flEsposizione;
    // A negative amount goes to the other side, so that no side is negative.
    if (importo < 0) {
      // With only FlAvere set to 1, an amount of -50 gives a credit of -50, which becomes a debit
      // of 50 and a credit of 0. Exposure was computed before the swap and keeps its negative
      // sign.
      if (!ZeroAiDecimali(6, dare)) {
        avere = -dare;
        dare = 0;
      } else {
        dare = -avere;
        avere = 0;
      }
    }
    ScriviImporto(TScad, campi[primo], dare);
    ScriviImporto(TScad, campi[primo + 1], avere);
    ScriviImporto(TScad, campi[primo + 2], esposizione);
  };
  imposta(ImportoCvl, 0);
  imposta(ImportoDiv, 3);
}

// An instalment is settled, state 1, only when debit equals credit and nothing is exposed. With
// 100 on both sides and an exposure of 100 it is still open: state 0, exposure 1. CalcoloStatoRata
// applies the same rule and the two must stay alike. Either target field may be absent from the
// dataset.
void TDMIBPCF::QCalcolaStatoCalcFields(TDataSet* DataSet) {
  const long double dare = NumeroCampo(DataSet, QStringLiteral("TotDare"));
  const long double avere = NumeroCampo(DataSet, QStringLiteral("TotAvere"));
  const long double espos = NumeroCampo(DataSet, QStringLiteral("TotEspos"));
  const bool esposta = !ZeroAiDecimali(6, espos);
  if (TXField* f = DataSet->FindField(QStringLiteral("FlStato")))
    f->SetAsInteger(ConfrontaValori(6, dare, avere) != 0 || esposta ? 0 : 1);
  if (TXField* f = DataSet->FindField(QStringLiteral("FlEsposizione"))) f->SetAsInteger(esposta ? 1 : 0);
}

// Works from the amounts in the item's currency, so an exchange difference in local currency does
// not keep an instalment open. The flags are only returned; AggiornaStatoRata is what stores them.
void TDMIBPCF::CalcoloStatoRata(int TipoScadenza, int Esercizio, int Protocollo, int NumRata, int& FlStato,
                                int& FlEsposizione) {
  const auto r = FirstRowValues(Database(),
                                QStringLiteral("SELECT SUM( S.DareDiv ) AS TotDare, SUM( S.AvereDiv ) AS TotAvere, "
                                               "SUM( S.EsposizioneDiv ) AS TotEspos\nFROM Scadenze S\n") +
                                    QLatin1String(kWhereRata),
                                ChiaveRata(TipoScadenza, Esercizio, Protocollo, NumRata));
  // Empty sums (no rows) count as 0: a settled instalment without exposure.
  const long double dare = r ? AmountOf((*r)[0]) : 0;
  const long double avere = r ? AmountOf((*r)[1]) : 0;
  const long double espos = r ? AmountOf((*r)[2]) : 0;
  const bool esposta = !ZeroAiDecimali(6, espos);
  FlStato = ConfrontaValori(6, dare, avere) != 0 || esposta ? 0 : 1;
  FlEsposizione = esposta ? 1 : 0;
}

// Writes the state on all rows of the instalment, not just on the one that changed. Failures
// become a warning and a false result, so callers must check the return value.
bool TDMIBPCF::AggiornaStatoRata(int TipoScadenza, int Esercizio, int Protocollo, int NumRata, int FlStato,
                                 int FlEsposizione, int EsitoEffetto) {
  QString errore;
  TXDatabase* db = nullptr;
  try {
    // Resolved outside the guarded block because that block is itself run by the database. If this
    // throws, db stays null and the message is shown below.
    db = &Database();
  } catch (const XException& e) {
    errore = e.Message();
  }
  const bool riuscito =
      db && db->RunIgnoringErrors(
                [&] {
                  int stato = FlStato, esposizione = FlEsposizione;
                  // One negative flag is enough to have both recomputed: passing 1 and -1 does not
                  // preserve the 1. The calculation reads the Scadenze table, so changed rows must
                  // have been posted before the call.
                  if (stato < 0 || esposizione < 0)
                    CalcoloStatoRata(TipoScadenza, Esercizio, Protocollo, NumRata, stato, esposizione);
                  QVariantMap p = ChiaveRata(TipoScadenza, Esercizio, Protocollo, NumRata);
                  p.insert(QStringLiteral("FlStato"), stato);
                  p.insert(QStringLiteral("FlEsposizione"), esposizione);
                  QString sql =
                      QStringLiteral("UPDATE Scadenze\nSET FlStato = :FlStato, FlEsposizione = :FlEsposizione");
                  // A negative EsitoEffetto leaves that column as it is, which is what a plain
                  // refresh of the state needs.
                  if (EsitoEffetto >= 0) {
                    sql += QStringLiteral(", EsitoEffetto = :EsitoEffetto");
                    p.insert(QStringLiteral("EsitoEffetto"), EsitoEffetto);
                  }
                  sql += QStringLiteral(
                      "\nWHERE TipoScadenza = :TipoScadenza AND Esercizio = :Esercizio AND "
                      "Protocollo = :Protocollo AND NumRata = :NumRata");
                  db->ExecSQL(sql, p);
                },
                &errore);
  if (!riuscito) {
    Avviso(QStringLiteral("Errore in aggiornamento stato scadenza. Errore: ") + errore);
    return false;
  }
  return true;
}

// Returns the open balance, positive while something is still due on the item's normal side. For
// type 1, a debit of 100, a credit of 40 and an exposure of 40 give 60, or 100 when exposure is
// included.
long double TDMIBPCF::CalcoloSaldoRata(int TipoScadenza, int Esercizio, int Protocollo, int NumRata, bool ImportiDivisa,
                                       bool FlEsposizione) {
  // The suffix Div selects the columns in the item's currency and no suffix those in local
  // currency. A single arg call fills all three places.
  const QString s = ImportiDivisa ? QStringLiteral("Div") : QString();
  const auto r = FirstRowValues(Database(),
                                QStringLiteral("SELECT SUM( S.Dare%1 ) AS TotDare, SUM( S.Avere%1 ) AS TotAvere, "
                                               "SUM( S.Esposizione%1 ) AS TotEspos\nFROM Scadenze S\n")
                                        .arg(s) +
                                    QLatin1String(kWhereRata),
                                ChiaveRata(TipoScadenza, Esercizio, Protocollo, NumRata));
  const long double dare = r ? AmountOf((*r)[0]) : 0;
  const long double avere = r ? AmountOf((*r)[1]) : 0;
  const long double espos = r ? AmountOf((*r)[2]) : 0;
  // Types 1 and 3 are debit minus credit, type 2 the opposite. FlEsposizione has an effect only
  // for type 1, and an unknown type gives 0.
  switch (TipoScadenza) {
    case 1: return dare - avere + (FlEsposizione ? espos : 0);
    case 2: return avere - dare;
    case 3: return dare - avere;
    default: return 0;
  }
}

// Groups an item with another by writing the target's year and protocol into KEffetto as one
// number. The two unnamed arguments are not used, so every instalment of the item gets the same
// key.
bool TDMIBPCF::RaggruppaScadenze(int EsercizioNew, int ProtocolloNew, int, int TipoScadenza, int Esercizio,
                                 int Protocollo, int) {
  QString errore;
  TXDatabase* db = nullptr;
  try {
    db = &Database();
  } catch (const XException& e) {
    errore = e.Message();
  }
  // Four digits of year and five of protocol (more when it is longer), as a number.
  const QString chiave =
      QStringLiteral("%1%2").arg(EsercizioNew, 4, 10, QLatin1Char('0')).arg(ProtocolloNew, 5, 10, QLatin1Char('0'));
  const bool riuscito =
      db && db->RunIgnoringErrors(
                [&] {
                  // Year 2024 and protocol 12 become 202400012. The value is bound as a 64-bit
                  // number because a longer protocol can go beyond 32 bits.
                  db->ExecSQL(QStringLiteral("UPDATE Scadenze\nSET KEffetto = :KEffetto\nWHERE TipoScadenza = "
                                             ":TipoScadenza AND Esercizio = :Esercizio AND Protocollo = :Protocollo"),
                              {{QStringLiteral("KEffetto"), chiave.toLongLong()},
                               {QStringLiteral("TipoScadenza"), TipoScadenza},
                               {QStringLiteral("Esercizio"), Esercizio},
                               {QStringLiteral("Protocollo"), Protocollo}});
                },
                &errore);
  if (!riuscito) Avviso(errore);
  return riuscito;
}

// ---------------------------------------------------------------------------
// Allocation of a movement over the open instalments

void TDMIBPCF::RinumeraRata(TDataSet* ds, bool posta) {
  // Gives the row the number after the highest in its item, so it no longer belongs to an existing
  // instalment. Year, protocol and type are read from the row and must already be right.
  InModifica(ds);
  const auto r = FirstRowValues(Database(),
                                QStringLiteral("SELECT MAX( NumRata ) FROM Scadenze WHERE TipoScadenza = :TipoScadenza "
                                               "AND Esercizio = :Esercizio AND Protocollo = :Protocollo"),
                                {{QStringLiteral("TipoScadenza"), InteroCampo(ds, QStringLiteral("TipoScadenza"))},
                                 {QStringLiteral("Esercizio"), InteroCampo(ds, QStringLiteral("Esercizio"))},
                                 {QStringLiteral("Protocollo"), InteroCampo(ds, QStringLiteral("Protocollo"))}});
  if (r) ImpostaIntero(ds, QStringLiteral("NumRata"), IntOf((*r)[0]) + 1);
  // RipartizioneDoc sets this flag to 1 on the rows it places on an instalment; a row that stands
  // on its own goes back to 0.
  ImpostaIntero(ds, QStringLiteral("FlLibero01"), 0);
  // RipartizioneDoc passes false when it still has to write the amounts, so that number and
  // amounts are saved in one Post.
  if (posta) ds->Post();
}

// Splits one movement over the open instalments of an item: in equal shares (TipoAss 1), filling
// them in number order (2), or by the amounts in VImporti (3). True also covers cases where
// nothing is placed: a zero amount, a closed item, a credit note that does not match. False means
// the movement or a commission row was not found, or there are too many instalments. It opens no
// transaction, so undoing rows already posted after a false result or an exception is up to the
// caller.
bool TDMIBPCF::RipartizioneDoc(int KScadenze, int TipoPartita, int TipoAss, TDataSet* trsScadenze,
                               TDataSet* trsScadenzeNew, TDataSet* trsProvvT, TDataSet* trsProvvR,
                               TDataSet* trsProvvTNew, TDataSet* trsProvvRNew, const TImportiRipartizione& VImporti,
                               int EsercizioBase, int ProtocolloBase, int NumRataBase) {
  // 1. The movement.
  if (!trsScadenze || !trsScadenze->Active() || !trsScadenze->Locate(QStringLiteral("KScadenze"), KScadenze))
    return false;
  TXDatabase& db = Database();
  TDataSet* mov = trsScadenze;
  const long double dareDiv = NumeroCampo(mov, QStringLiteral("DareDiv"));
  // A row carries its amount on one side, so the credit is read only when the debit is zero.
  const long double importoDiv = !ZeroAiDecimali(6, dareDiv) ? dareDiv : NumeroCampo(mov, QStringLiteral("AvereDiv"));
  const QString tipoMovimento = TestoCampo(mov, QStringLiteral("IdTipoMovimento")).trimmed().toUpper();
  const bool provvGenerate = InteroCampo(mov, QStringLiteral("FlGenProvv")) == 1;
  const int decLocali = DecValori();
  const int dec = DecimaliDivisa(db, TestoCampo(mov, QStringLiteral("IdDivisa")));

  // 2. The commissions generated on the movement.
  const bool perRigo = XZT4Config && XZT4Config->GetBPRA01()->FlProvvRigo();
  std::vector<VoceProvvigione> provvigioni;
  if (TipoPartita == 1 && provvGenerate) {
    const QString sql = perRigo ? QStringLiteral(
                                      "SELECT KProvviR, ImponibileDiv, ProvvigioniDiv, Imponibile, "
                                      "Provvigioni, Percentuale, KProvviT\nFROM ProvvigioniR\n"
                                      "WHERE KScadenze = :KScadenze ORDER BY KProvviR")
                                : QStringLiteral(
                                      "SELECT KProvviT, ImponibileDiv, ProvvigioniDiv, Imponibile, "
                                      "Provvigioni, Percentuale\nFROM ProvvigioniT\n"
                                      "WHERE KScadenze = :KScadenze ORDER BY KProvviT");
    for (const SqlRow& r : AllRows(db, sql, {{QStringLiteral("KScadenze"), KScadenze}})) {
      VoceProvvigione v;
      v.Chiave = r.Int(perRigo ? QStringLiteral("KProvviR") : QStringLiteral("KProvviT"));
      v.KProvviT = perRigo ? r.Int(QStringLiteral("KProvviT")) : 0;
      v.RImponibile = v.Imponibile = r.Amount(QStringLiteral("Imponibile"));
      v.RProvvigioni = v.Provvigioni = r.Amount(QStringLiteral("Provvigioni"));
      v.RImponibileDiv = v.ImponibileDiv = r.Amount(QStringLiteral("ImponibileDiv"));
      v.RProvvigioniDiv = v.ProvvigioniDiv = r.Amount(QStringLiteral("ProvvigioniDiv"));
      v.Percentuale = r.Amount(QStringLiteral("Percentuale"));
      provvigioni.push_back(v);
    }
  }

  // 3. Nothing to place.
  if (ZeroAiDecimali(6, importoDiv)) return true;
  // The tables are checked before anything is written, so a missing one stops the work while the
  // data is still unchanged. The commission tables are required only if there are commissions to
  // split.
  auto richiesto = [](TDataSet* ds, const char* nome) {
    if (!ds)
      throw XException(QStringLiteral("Ripartizione scadenze: tabella %1 non assegnata").arg(QLatin1String(nome)));
  };
  richiesto(trsScadenzeNew, "trsScadenzeNew");
  if (!provvigioni.empty()) {
    richiesto(trsProvvT, "trsProvvT");
    richiesto(trsProvvTNew, "trsProvvTNew");
    if (perRigo) {
      richiesto(trsProvvR, "trsProvvR");
      richiesto(trsProvvRNew, "trsProvvRNew");
    }
  }

  // 4. The instalments of the item, the movement itself left out.
  const int tipoScadenza = InteroCampo(mov, QStringLiteral("TipoScadenza"));
  // In mode 3 the caller names the target item, which may differ from the one the movement is on.
  // In the other modes the instalments come from the movement's own item.
  const int esercizio = TipoAss == 3 ? EsercizioBase : InteroCampo(mov, QStringLiteral("Esercizio"));
  const int protocollo = TipoAss == 3 ? ProtocolloBase : InteroCampo(mov, QStringLiteral("Protocollo"));
  QString sql = QStringLiteral(
      "SELECT S.TipoScadenza, S.Esercizio, S.Protocollo, S.NumRata, SUM( S.DareDiv ) AS TotDare, "
      "SUM( S.AvereDiv ) AS TotAvere, MIN( S.KScadenze ) AS KScadenze\nFROM Scadenze S\n"
      "WHERE S.TipoScadenza = :TipoScadenza AND S.Esercizio = :Esercizio AND S.Protocollo = :Protocollo AND "
      "S.KScadenze <> :KScadenze");
  QVariantMap p{{QStringLiteral("TipoScadenza"), tipoScadenza},
                {QStringLiteral("Esercizio"), esercizio},
                {QStringLiteral("Protocollo"), protocollo},
                {QStringLiteral("KScadenze"), KScadenze}};
  if (TipoAss == 3 && NumRataBase != 0) {
    sql += QStringLiteral(" AND S.NumRata = :NumRata");
    p.insert(QStringLiteral("NumRata"), NumRataBase);
  }
  sql += QStringLiteral("\nGROUP BY S.TipoScadenza, S.Esercizio, S.Protocollo, S.NumRata\nORDER BY S.NumRata");
  const QList<SqlRow> righe = AllRows(db, sql, p);
  // The open amount is taken on the side of the item type. Types other than 1 and 2 give 0, so
  // their total is 0 and step 5 always renumbers the movement without splitting it.
  auto residuo = [&](const SqlRow& r) -> long double {
    const long double dare = r.Amount(QStringLiteral("TotDare")), avere = r.Amount(QStringLiteral("TotAvere"));
    if (TipoPartita == 1) return dare - avere;
    if (TipoPartita == 2) return avere - dare;
    return 0;
  };
  long double totalePartita = 0;
  for (const SqlRow& r : righe) totalePartita += residuo(r);

  // 5. A closed item: the movement becomes its next instalment.
  if (ConfrontaValori(6, totalePartita, 0) <= 0) {
    // Nothing is open to settle, so the movement keeps its full amount as an instalment of its
    // own, and its commissions stay untouched.
    RinumeraRata(mov, true);
    return true;
  }

  // 6. The open instalments (by VImporti in mode 3).
  std::vector<RataAperta> aperte;
  long double totaleAperto = 0;
  int kUltimaRata = 0;
  for (const SqlRow& r : righe) {
    const int rata = r.Int(QStringLiteral("NumRata"));
    long double res = residuo(r);
    if (TipoAss == 3) {
      const auto it = VImporti.find(rata);
      // An instalment without an entry in VImporti counts as 0 and is skipped below. In this mode
      // the requested amounts replace the real balances from here on.
      res = it == VImporti.end() ? 0 : it->second;
    }
    // Set before the filter below, so it ends on the last instalment of the item even when that
    // one is already settled. Step 10 reads the agents from it.
    kUltimaRata = r.Int(QStringLiteral("KScadenze"));
    if (ConfrontaValori(6, res, 0) <= 0) continue;
    if (int(aperte.size()) >= kMaxRateRipartizione) {
      Avviso(QStringLiteral("Superato limite di rate gestite <%1>").arg(QStringLiteral("100")));
      return false;
    }
    aperte.push_back({rata, res});
    totaleAperto += res;
  }

  // 7. Credit notes under deferred VAT must match the invoice.
  if (tipoMovimento == QLatin1String("NC")) {
    bool incoerente = false;
    const QString numero = TestoCampo(mov, QStringLiteral("NumDocumento"));
    const QString data = DataTesto(FieldDay(mov, QStringLiteral("DataDocumento")));
    const RegistrazioneIva nc = LeggiRegistrazioneIva(db, InteroCampo(mov, QStringLiteral("KMovCon")));
    // Looks for the document that opened the item: a row with FlEffetto 0, a type with FlScadenza
    // 1 and an accounting entry. If none is found the invoice side stays at kind -1, which counts
    // as not deferred.
    const auto kFattura = FirstRowValues(
        db,
        QStringLiteral("SELECT S.KMovCon FROM Scadenze S INNER JOIN TipiMovScadenze TS ON TS.IdTipoMovimento = "
                       "S.IdTipoMovimento WHERE S.TipoScadenza = :TipoScadenza AND S.Esercizio = :Esercizio AND "
                       "S.Protocollo = :Protocollo AND S.FlEffetto = 0 AND TS.FlScadenza = 1 AND S.KMovCon <> 0"),
        {{QStringLiteral("TipoScadenza"), tipoScadenza},
         {QStringLiteral("Esercizio"), esercizio},
         {QStringLiteral("Protocollo"), protocollo}});
    const RegistrazioneIva ft = kFattura ? LeggiRegistrazioneIva(db, IntOf((*kFattura)[0])) : RegistrazioneIva{};
    const bool differita = XZT4Config && XZT4Config->GetBCGE01()->FlIvaDifferitaAcquisti() &&
                           ConfrontaValori(6, XZT4Config->GetBCGE02()->MaxVolumeAffari(), 0) > 0;
    if (differita) {
      const QStringList codiciNC = nc.FlTipoDocumento == 12 ? nc.Codici : QStringList();
      const QStringList codiciFT = ft.FlTipoDocumento == 11 ? ft.Codici : QStringList();
      if (!codiciNC.isEmpty() && !codiciFT.isEmpty()) {
        // A note that pays off all that is open must have as many codes as the invoice. A smaller
        // one may have fewer, but each of its codes must appear on the invoice. For example, a
        // partial note with code A fits an invoice with A and B, while a note with C does not.
        const bool copreTutto = ConfrontaValori(6, importoDiv, totaleAperto) >= 0;
        incoerente = (copreTutto && codiciNC.size() != codiciFT.size()) || codiciNC.size() > codiciFT.size() ||
                     (codiciNC.size() == codiciFT.size() && codiciNC.first() != codiciFT.first());
        for (const QString& c : codiciNC) incoerente = incoerente || !codiciFT.contains(c);
        if (incoerente)
          Avviso(QStringLiteral("La nota di credito n. <") + numero + QStringLiteral("> del ") + data +
                 QStringLiteral(" è soggetta ad Iva differita e non può essere associata alla fattura scelta in "
                                "quanto ci sono differenze fra i codici Iva utilizzati per i due documenti. Si "
                                "raccomanda di compensare i due documenti"));
      }
    }
    // Skipped when the codes have already failed, so the user gets one warning and not two for the
    // same credit note.
    if (!incoerente && IvaDifferita(nc.FlTipoDocumento) != IvaDifferita(ft.FlTipoDocumento)) {
      incoerente = true;
      Avviso(QStringLiteral("La nota di credito n. <") + numero + QStringLiteral("> del ") + data +
             QStringLiteral(" non è coerente con la fattura a cui è stata associata (un documento è ad Iva "
                            "differita, l'altro no)"));
    }
    if (incoerente) {
      // The note stays whole. If it was marked as placed on an instalment it moves to a new
      // number, which also clears the mark; otherwise it is left as it is.
      if (InteroCampo(mov, QStringLiteral("FlLibero01")) == 1) RinumeraRata(mov, true);
      return true;
    }
  }

  // 8. What is placed and what is left over.
  long double importo = importoDiv, eccedenza = 0;
  // A movement of 100 against 60 open places 60 and leaves an excess of 40. When the amount fits,
  // the excess stays 0, and that decides in steps 11 and 12 whether the original row survives.
  if (ConfrontaValori(6, importoDiv, totaleAperto) >= 0) {
    importo = totaleAperto;
    eccedenza = importoDiv - totaleAperto;
  }

  // 9. The shares.
  std::vector<long double> quote(aperte.size(), 0);
  // With 2 decimals, 100 over balances of 20, 50 and 60 starts as 33.34, 33.33 and 33.33. The
  // first is cut to 20, which frees 13.34, and the second takes it: 20, 46.67 and 33.33. The sum
  // stays 100 and no share exceeds its balance.
  if (TipoAss == 1 && !aperte.empty()) {
    const long double n = aperte.size();
    const long double quota = ArrotondaValore(dec, importo / n);
    for (auto& q : quote) q = quota;
    // The first share takes the cents lost or gained by rounding the quotient, so the shares add
    // up to the amount again.
    quote[0] = ArrotondaValore(dec, quote[0] + (importo - quota * n));
    long double raccolto = 0;
    for (size_t i = 0; i < aperte.size(); ++i)
      if (ConfrontaValori(dec, quote[i], aperte[i].Residuo) > 0) {
        raccolto += quote[i] - aperte[i].Residuo;
        quote[i] = aperte[i].Residuo;
      }
    // What was cut off above goes to instalments that still have room, in number order. There is
    // enough room in total because the amount was limited to the sum of the open balances in step
    // 8.
    for (size_t i = 0; i < aperte.size() && !ZeroAiDecimali(dec, raccolto); ++i) {
      const long double spazio = aperte[i].Residuo - quote[i];
      if (ConfrontaValori(dec, spazio, 0) <= 0) continue;
      const long double presa = ConfrontaValori(dec, spazio, raccolto) < 0 ? spazio : raccolto;
      quote[i] += presa;
      raccolto -= presa;
    }
  }

  TDataSet* cfg = DMIBase && DMIBase->lkCfgScad ? static_cast<TDataSet*>(DMIBase->lkCfgScad) : lkCfgScad_;

  try {
    long double resto = importo;
    for (size_t i = 0; i < aperte.size(); ++i) {
      const RataAperta& rata = aperte[i];
      long double quota = 0;
      if (TipoAss == 1) {
        quota = quote[i];
      } else if (TipoAss == 2) {
        // Fills each instalment before the next: 70 over balances of 30 and 50 gives 30 and then
        // 40. The loop ends as soon as nothing is left.
        quota = ConfrontaValori(dec, resto, rata.Residuo) >= 0 ? rata.Residuo : resto;
        resto -= quota;
      } else if (TipoAss == 3) {
        quota = ConfrontaValori(dec, rata.Residuo, importo) > 0 ? importo : rata.Residuo;
      }

      // 10. The share as a new row of the instalment.
      if (!ZeroAiDecimali(6, quota)) {
        Apri(trsScadenzeNew);
        trsScadenzeNew->Append();
        // The copy also brings over the movement's number, amounts and flags, so the lines below
        // must overwrite whatever differs for the share.
        CopiaTranneChiave(trsScadenzeNew, mov);
        ImpostaIntero(trsScadenzeNew, QStringLiteral("NumRata"), rata.NumRata);
        // A protocol given by the caller also moves the share onto that item in modes 1 and 2;
        // without one the share stays on the movement's own item.
        if (TipoAss == 3 || ProtocolloBase != 0) {
          ImpostaIntero(trsScadenzeNew, QStringLiteral("Esercizio"), EsercizioBase);
          ImpostaIntero(trsScadenzeNew, QStringLiteral("Protocollo"), ProtocolloBase);
        }
        // The local value is converted anew from the share at the rate and date of the row, not
        // taken as a fraction of the movement's local amount.
        const long double cvl = ConvertiInDivisaConto(TestoCampo(trsScadenzeNew, QStringLiteral("IdDivisa")), decLocali,
                                                      quota, NumeroCampo(trsScadenzeNew, QStringLiteral("Cambio")),
                                                      FieldDay(trsScadenzeNew, QStringLiteral("DataScadenza")));
        SetImportiScadenze(trsScadenzeNew, cfg, cvl, quota);
        ImpostaIntero(trsScadenzeNew, QStringLiteral("FlLibero01"), 1);
        if (TipoPartita == 1 && tipoMovimento == QLatin1String("AN")) {
          // An advance takes the agents of the item's last instalment.
          const auto agenti = FirstRowValues(
              db, QStringLiteral("SELECT IdAgente1, IdAgente2 FROM Scadenze WHERE KScadenze = :KScadenze"),
              {{QStringLiteral("KScadenze"), kUltimaRata}});
          if (agenti) {
            trsScadenzeNew->FieldByName(QStringLiteral("IdAgente1"))->SetAsString(TextOf((*agenti)[0]));
            trsScadenzeNew->FieldByName(QStringLiteral("IdAgente2"))->SetAsString(TextOf((*agenti)[1]));
          }
        }
        trsScadenzeNew->Post();
        // The new key is read after the Post, once the row is stored; withholding rows and
        // commissions need it to point at the share.
        const int kNuova = InteroCampo(trsScadenzeNew, QStringLiteral("KScadenze"));
        // The first share takes over all withholding rows not yet posted to accounting, because
        // after this update none carries the old key. Later shares of the same movement find
        // nothing to move.
        if (TipoPartita == 2 && tipoMovimento == QLatin1String("AN"))
          db.ExecSQL(QStringLiteral("UPDATE MovRitenute SET KScadenze = :KScadenzeNew WHERE KScadenze = "
                                    ":KScadenzeOld AND KMovCon = 0"),
                     {{QStringLiteral("KScadenzeNew"), kNuova}, {QStringLiteral("KScadenzeOld"), KScadenze}});
        // The two -1 flags ask for a fresh calculation and the last one leaves the bill's outcome
        // alone. The share has to be posted by now, since the state is summed from the table.
        if (!AggiornaStatoRata(InteroCampo(trsScadenzeNew, QStringLiteral("TipoScadenza")),
                               InteroCampo(trsScadenzeNew, QStringLiteral("Esercizio")),
                               InteroCampo(trsScadenzeNew, QStringLiteral("Protocollo")), rata.NumRata, -1, -1, -1))
          throw XException(QStringLiteral("Errore in aggiornamento scadenze"));

        // The commissions in proportion to the share.
        const long double rapporto = quota / importoDiv;
        for (VoceProvvigione& v : provvigioni) {
          // For a movement of 100, a share of 30 and a commission of 7.77, the ratio 0.3 gives
          // 2.33 and 5.44 is left in the R amount.
          const long double imp = ArrotondaValore(decLocali, v.Imponibile * rapporto);
          const long double prov = ArrotondaValore(decLocali, v.Provvigioni * rapporto);
          const long double impDiv = ArrotondaValore(dec, v.ImponibileDiv * rapporto);
          const long double provDiv = ArrotondaValore(dec, v.ProvvigioniDiv * rapporto);
          v.RImponibile -= imp;
          v.RProvvigioni -= prov;
          v.RImponibileDiv -= impDiv;
          v.RProvvigioniDiv -= provDiv;
          if (perRigo) {
            Localizza(trsProvvR, QStringLiteral("KProvviR"), v.Chiave,
                      "Errore in lettura rigo provvigioni da riprartire");
            // Headers are kept for each original row and instalment, so two original rows that
            // shared one header get separate new ones.
            auto testa = v.TesteNuove.find(rata.NumRata);
            if (testa == v.TesteNuove.end()) {
              Localizza(trsProvvT, QStringLiteral("KProvviT"), v.KProvviT,
                        "Errore in lettura testa provvigione da duplicare");
              Apri(trsProvvTNew);
              trsProvvTNew->Append();
              CopiaTranneChiave(trsProvvTNew, trsProvvT);
              // The copied header starts from zero because SommaImporti adds the amounts of its
              // new row right after; keeping the copied ones would count them twice.
              ScriviImporti(trsProvvTNew, 0, 0, 0, 0);
              ScriviImporto(trsProvvTNew, QStringLiteral("ImpRecupero"), 0);
              ImpostaIntero(trsProvvTNew, QStringLiteral("KScadenze"), kNuova);
              trsProvvTNew->Post();
              testa = v.TesteNuove.emplace(rata.NumRata, InteroCampo(trsProvvTNew, QStringLiteral("KProvviT"))).first;
            }
            Apri(trsProvvRNew);
            trsProvvRNew->Append();
            CopiaTranneChiave(trsProvvRNew, trsProvvR);
            ImpostaIntero(trsProvvRNew, QStringLiteral("KProvviT"), testa->second);
            ImpostaIntero(trsProvvRNew, QStringLiteral("KScadenze"), kNuova);
            ScriviImporti(trsProvvRNew, imp, prov, impDiv, provDiv);
            trsProvvRNew->Post();
            if (v.PrimoNuovo == 0) v.PrimoNuovo = InteroCampo(trsProvvRNew, QStringLiteral("KProvviR"));
            // The header is located again before the sum because SommaImporti writes to whatever
            // record is current.
            Localizza(trsProvvTNew, QStringLiteral("KProvviT"), testa->second,
                      "Errore in lettura testa provvigione da aggiornare");
            SommaImporti(trsProvvTNew, imp, prov, impDiv, provDiv);
          } else {
            Apri(trsProvvT);
            if (trsProvvT->Locate(QStringLiteral("KProvviT"), v.Chiave)) {
              Apri(trsProvvTNew);
              trsProvvTNew->Append();
              CopiaTranneChiave(trsProvvTNew, trsProvvT);
              ImpostaIntero(trsProvvTNew, QStringLiteral("KScadenze"), kNuova);
              ScriviImporti(trsProvvTNew, imp, prov, impDiv, provDiv);
              trsProvvTNew->Post();
              if (v.PrimoNuovo == 0) v.PrimoNuovo = InteroCampo(trsProvvTNew, QStringLiteral("KProvviT"));
            }
          }
        }
      }
      if (TipoAss == 2 && ZeroAiDecimali(dec, resto)) break;
    }

    // 11. The rounding remainders of the commissions on their first new row.
    if (ZeroAiDecimali(dec, eccedenza)) {
      for (const VoceProvvigione& v : provvigioni) {
        if (ZeroAiDecimali(decLocali, v.RImponibile) && ZeroAiDecimali(decLocali, v.RProvvigioni) &&
            ZeroAiDecimali(dec, v.RImponibileDiv) && ZeroAiDecimali(dec, v.RProvvigioniDiv))
          continue;
        if (perRigo) {
          Localizza(trsProvvRNew, QStringLiteral("KProvviR"), v.PrimoNuovo,
                    "Errore in lettura provvigione per arrotondamenti");
          const int testa = InteroCampo(trsProvvRNew, QStringLiteral("KProvviT"));
          SommaImporti(trsProvvRNew, v.RImponibile, v.RProvvigioni, v.RImponibileDiv, v.RProvvigioniDiv);
          Localizza(trsProvvTNew, QStringLiteral("KProvviT"), testa,
                    "Errore in lettura testa provvigione da aggiornare");
          // The header gets the same remainder as its row, so that it still equals the sum of its
          // rows.
          SommaImporti(trsProvvTNew, v.RImponibile, v.RProvvigioni, v.RImponibileDiv, v.RProvvigioniDiv);
        } else {
          Localizza(trsProvvTNew, QStringLiteral("KProvviT"), v.PrimoNuovo,
                    "Errore in lettura provvigione per arrotondamenti");
          SommaImporti(trsProvvTNew, v.RImponibile, v.RProvvigioni, v.RImponibileDiv, v.RProvvigioniDiv);
        }
      }
    }

    // 12. The movement row: what was not placed stays as a new instalment.
    if (!mov->Locate(QStringLiteral("KScadenze"), KScadenze))
      throw XException(QStringLiteral("Errore in lettura scadenza <%1>").arg(KScadenze));
    // The old position is read now because RinumeraRata changes the number or Delete removes the
    // row, and the state of the instalment it leaves must still be refreshed at the end.
    const int rTipo = InteroCampo(mov, QStringLiteral("TipoScadenza"));
    const int rEsercizio = InteroCampo(mov, QStringLiteral("Esercizio"));
    const int rProtocollo = InteroCampo(mov, QStringLiteral("Protocollo"));
    const int rRata = InteroCampo(mov, QStringLiteral("NumRata"));
    // The original row is reused for the excess: it gets a new number and only the amount left
    // over. In the example of 100 against 60 open, it stays with 40.
    if (!ZeroAiDecimali(dec, eccedenza)) {
      RinumeraRata(mov, false);
      const long double cvl = ConvertiInDivisaConto(TestoCampo(mov, QStringLiteral("IdDivisa")), decLocali, eccedenza,
                                                    NumeroCampo(mov, QStringLiteral("Cambio")),
                                                    FieldDay(mov, QStringLiteral("DataScadenza")));
      SetImportiScadenze(mov, cfg, cvl, eccedenza);
      ImpostaIntero(mov, QStringLiteral("FlLibero01"), 0);
      mov->Post();
      if (provvGenerate) {
        if (perRigo) {
          // All headers are cleared in a pass of their own, before any sums. Several rows can
          // share a header, and clearing it inside the next loop would wipe out what an earlier
          // row had added.
          for (const VoceProvvigione& v : provvigioni) {
            Localizza(trsProvvT, QStringLiteral("KProvviT"), v.KProvviT,
                      "Errore in lettura testa provvigioni da inizializzare");
            InModifica(trsProvvT);
            ScriviImporti(trsProvvT, 0, 0, 0, 0);
            trsProvvT->Post();
          }
          for (const VoceProvvigione& v : provvigioni) {
            Localizza(trsProvvR, QStringLiteral("KProvviR"), v.Chiave, "Errore in lettura rigo provvigioni originale");
            InModifica(trsProvvR);
            // The original row keeps what the shares did not take, rounding differences included:
            // with 60 of 100 placed, a commission of 10.00 leaves 4.00 here.
            ScriviImporti(trsProvvR, v.RImponibile, v.RProvvigioni, v.RImponibileDiv, v.RProvvigioniDiv);
            trsProvvR->Post();
            Localizza(trsProvvT, QStringLiteral("KProvviT"), v.KProvviT,
                      "Errore in lettura testa provvigione da aggiornare");
            SommaImporti(trsProvvT, v.RImponibile, v.RProvvigioni, v.RImponibileDiv, v.RProvvigioniDiv);
          }
        } else {
          for (const VoceProvvigione& v : provvigioni) {
            Localizza(trsProvvT, QStringLiteral("KProvviT"), v.Chiave, "Errore in lettura rigo provvigioni originale");
            InModifica(trsProvvT);
            ScriviImporti(trsProvvT, v.RImponibile, v.RProvvigioni, v.RImponibileDiv, v.RProvvigioniDiv);
            trsProvvT->Post();
          }
        }
      }
    } else {
      // The copies made in step 10 now carry the full commission, so the originals are removed
      // together with the movement; otherwise the same commission would be counted twice.
      if (provvGenerate) {
        const QVariantMap k{{QStringLiteral("KScadenze"), KScadenze}};
        db.ExecSQL(QStringLiteral("DELETE FROM ProvvigioniT\nWHERE KScadenze = :KScadenze"), k);
        db.ExecSQL(QStringLiteral("DELETE FROM ProvvigioniR\nWHERE KScadenze = :KScadenze"), k);
      }
      mov->Delete();
    }
    // The movement has left this instalment in either case, by a new number or by deletion, so its
    // remaining rows need their state computed again.
    if (!AggiornaStatoRata(rTipo, rEsercizio, rProtocollo, rRata, -1, -1, -1))
      throw XException(QStringLiteral("Errore in aggiornamento stato rata originale <%1/%2/%3>")
                           .arg(rEsercizio)
                           .arg(rProtocollo)
                           .arg(rRata));
  } catch (const ErroreProvvigioni& e) {
    // Rows posted before the missing commission was noticed are not taken back here; the false
    // result tells the caller that the work is incomplete.
    Avviso(e.Testo());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Exposure and split-payment VAT

void TDMIBPCF::CalcolaEsposizione(int Esercizio, int Partita, int NumRata, DayNumber DataTest, DayNumber DataInizio,
                                  DayNumber DataFine, long double& EspCvl, long double& EspDiv,
                                  long double& EspCvlNoCont, long double& EspDivNoCont, bool GesNoCont,
                                  bool CalcoloAData) {
  // Sums the bills of a customer item into two pairs of totals. The totals are cleared first, so
  // the caller always gets the result of this call alone, even when no bill qualifies.
  EspCvl = EspDiv = EspCvlNoCont = EspDivNoCont = 0;
  QString sql = QStringLiteral(
      "SELECT DataScadenza, Esposizione, EsposizioneDiv, KMovCon, ImportoRit, CValoreRit, Avere, AvereDiv\n"
      "FROM Scadenze\nWHERE TipoScadenza = 1 AND Esercizio = :Esercizio AND Protocollo = :Protocollo");
  QVariantMap p{{QStringLiteral("Esercizio"), Esercizio}, {QStringLiteral("Protocollo"), Partita}};
  // Dates compared as whole days: a time of day never moves a row across a bound.
  if (DataInizio > 0) {
    sql += QStringLiteral(" AND DataMovimento >= :DataInizio");
    p.insert(QStringLiteral("DataInizio"), MidnightOf(GiornoIntero(DataInizio)));
  }
  if (DataFine > 0) {
    sql += QStringLiteral(" AND DataMovimento < :DataFineSucc");
    // The bound is the midnight after the last day, excluded. With DataFine 45000.75 the limit is
    // 45001, so a movement late on day 45000 still counts. A date of 0 or less sets no limit.
    p.insert(QStringLiteral("DataFineSucc"), MidnightOf(GiornoIntero(DataFine) + 1));
  }
  if (NumRata > 0) {
    sql += QStringLiteral(" AND NumRata = :NumRata");
    p.insert(QStringLiteral("NumRata"), NumRata);
  }
  sql += QStringLiteral(" AND FlEffetto = 1");
  if (CalcoloAData) {
    // Bills whose outcome was not registered by the test date.
    sql += QStringLiteral(
        " AND AvereDiv <> 0 AND ( EsitoEffetto = 0 OR DataEsito IS NULL OR DataEsito >= "
        ":DataTestSucc )");
    p.insert(QStringLiteral("DataTestSucc"), MidnightOf(GiornoIntero(DataTest) + 1));
  } else {
    // Without a test date the exposure stored on the row is used, and a bill whose exposure is
    // back to 0 drops out.
    sql += QStringLiteral(" AND EsposizioneDiv <> 0");
  }
  // Number of days after the due date during which a bill still counts as exposed; 0 switches the
  // check off.
  const int giorni = XZT4Config ? XZT4Config->GetBPCF01()->GiorniScadenza() : 0;
  for (const SqlRow& r : AllRows(Database(), sql, p)) {
    // With 5 days allowed, a bill due 5 days before the test date still counts, while one due 6
    // days before is skipped.
    if (giorni != 0 && GiornoIntero(DataTest) - GiornoIntero(r.Day(QStringLiteral("DataScadenza"))) > giorni) continue;
    // For a past date the stored exposure may already have been cleared, so the bill's credit
    // amount is used in its place.
    const long double cvl = CalcoloAData ? r.Amount(QStringLiteral("Avere")) : r.Amount(QStringLiteral("Esposizione"));
    const long double div =
        CalcoloAData ? r.Amount(QStringLiteral("AvereDiv")) : r.Amount(QStringLiteral("EsposizioneDiv"));
    if (ZeroAiDecimali(6, div)) continue;
    // The withholding tax on the bill is no exposure.
    const long double c = cvl - r.Amount(QStringLiteral("CValoreRit"));
    const long double d = div - r.Amount(QStringLiteral("ImportoRit"));
    // With GesNoCont, bills that have no accounting entry yet go to the separate NoCont totals.
    // Without it, both kinds end up in the main pair.
    if (GesNoCont && r.Int(QStringLiteral("KMovCon")) == 0) {
      EspCvlNoCont += c;
      EspDivNoCont += d;
    } else {
      EspCvl += c;
      EspDiv += d;
    }
  }
}

// Reads the VAT from the instalment rows of type AC that have FlScadVista set, as debit minus
// credit in local currency. An item without such rows gives 0.
long double TDMIBPCF::CalcolaIvaSplitPaymentDaScadenze(int ATipoScadenza, int AEsercizio, int AProtocollo) {
  const auto r =
      FirstRowValues(Database(),
                     QStringLiteral("SELECT SUM( Dare - Avere ) AS TotIva\nFROM Scadenze\n"
                                    "WHERE TipoScadenza = :TipoScadenza AND Esercizio = :Esercizio AND "
                                    "Protocollo = :Protocollo AND IdTipoMovimento = 'AC' AND FlScadVista = 1"),
                     {{QStringLiteral("TipoScadenza"), ATipoScadenza},
                      {QStringLiteral("Esercizio"), AEsercizio},
                      {QStringLiteral("Protocollo"), AProtocollo}});
  return r ? AmountOf((*r)[0]) : 0;
}

// ---------------------------------------------------------------------------
// Reissued bills and the documents of a bill

namespace {

// Work columns of the reissue lists come from a row of Scadenze that is never
// joined (ON 1 = 0): null values with the table's column types on every
// server (SQLite gives an expression no type).
const char kElencoRS[] =
    "SELECT S1.IdConto, S2.DataScadenza, S1.KScadenze, S1.EsercizioEP, S1.ProtocolloEP, S1.AvereDiv, S1.DareDiv,\n"
    "  ( S1.AvereDiv - S1.DareDiv ) * 1.0 AS Importo, ( S1.Avere - S1.Dare ) * 1.0 AS CValore,\n"
    "  SX.AvereDiv AS IncassatoRS, SX.DataEsito AS DataIncassoRS\n"
    "FROM Scadenze S1\n"
    "INNER JOIN vSaldiRate V ON V.TipoScadenza = S1.TipoScadenza AND V.Esercizio = S1.Esercizio\n"
    "  AND V.Protocollo = S1.Protocollo AND V.NumRata = S1.NumRata\n"
    "INNER JOIN Scadenze S2 ON S2.EsercizioEP = S1.EsercizioEP AND S2.ProtocolloEP = S1.ProtocolloEP\n"
    "  AND S2.TipoScadenza = 1 AND S2.FlEffetto = 1 AND S2.KScadenze <> S1.KScadenze\n"
    "LEFT JOIN Scadenze SX ON 1 = 0\n"
    "WHERE S1.TipoScadenza = 1 AND S1.IdTipoMovimento = 'RS'\n"
    "  AND V.SaldoDiv + V.EsposDiv > -0.000001 AND V.SaldoDiv + V.EsposDiv < 0.000001\n"
    "  AND V.DataDocumento >= :DataMinima\n"
    "  AND S2.DataScadenza >= :DataMinima AND S2.DataScadenza <= :DataElab\n"
    "  AND ( S2.DataEsito IS NULL OR S2.DataEsito <= :DataElab )\n"
    "  AND ( :IdContoDa = '' OR S1.IdConto >= :IdContoDa ) AND ( :IdContoA = '' OR S1.IdConto <= :IdContoA )\n"
    "ORDER BY S1.IdConto, S2.DataScadenza, S1.KScadenze";

// One row for each bill that has at least one reissue row, with the bill's total amount.
// CalcolaIncassato finds it by year and protocol and fills the four work columns.
const char kEffettiDaRS[] =
    "SELECT B.EsercizioEP, B.ProtocolloEP, B.Importo, B.CValore, B.IdConto,\n"
    "  SX.AvereDiv AS ImportoInc, SX.Avere AS CValoreInc, SX.DataEsito AS DataIncasso, SX.FlStato AS FlTrattato\n"
    "FROM ( SELECT S.EsercizioEP, S.ProtocolloEP, SUM( S.AvereDiv - S.DareDiv ) * 1.0 AS Importo,\n"
    "    SUM( S.Avere - S.Dare ) * 1.0 AS CValore, MIN( S.IdConto ) AS IdConto\n"
    "  FROM Scadenze S\n"
    "  WHERE S.TipoScadenza = 1 AND S.FlEffetto = 1 AND EXISTS ( SELECT R.KScadenze FROM Scadenze R\n"
    "    WHERE R.TipoScadenza = 1 AND R.IdTipoMovimento = 'RS' AND R.EsercizioEP = S.EsercizioEP\n"
    "      AND R.ProtocolloEP = S.ProtocolloEP )\n"
    "  GROUP BY S.EsercizioEP, S.ProtocolloEP ) B\n"
    "LEFT JOIN Scadenze SX ON 1 = 0\n"
    "ORDER BY B.EsercizioEP, B.ProtocolloEP";

// Pairs each reissue row with the documents of its instalment. The sort order carries meaning:
// within a bill, CalcolaIncassato hands out the collected money in the order of these rows.
const char kIncassiSuRS[] =
    "SELECT S1.EsercizioEP, S1.ProtocolloEP, S1.KScadenze, ( S1.AvereDiv - S1.DareDiv ) * 1.0 AS Importo,\n"
    "  ( S1.Avere - S1.Dare ) * 1.0 AS CValore, S1.IdConto, S2.NumDocumento, S2.DataDocumento,\n"
    "  SX.AvereDiv AS ImportoInc, SX.Avere AS CValoreInc, SX.DataEsito AS DataIncasso, SX.FlStato AS FlTrattato\n"
    "FROM Scadenze S1\n"
    "INNER JOIN Scadenze S2 ON S2.TipoScadenza = S1.TipoScadenza AND S2.Esercizio = S1.Esercizio\n"
    "  AND S2.Protocollo = S1.Protocollo AND S2.NumRata = S1.NumRata AND S2.FlEffetto = 0\n"
    "INNER JOIN TipiMovScadenze TS ON TS.IdTipoMovimento = S2.IdTipoMovimento AND TS.FlScadenza = 1\n"
    "LEFT JOIN Scadenze SX ON 1 = 0\n"
    "WHERE S1.TipoScadenza = 1 AND S1.IdTipoMovimento = 'RS'\n"
    "ORDER BY S1.EsercizioEP, S1.ProtocolloEP, S2.DataDocumento, S2.NumDocumento, S1.KScadenze";

// Every row of the instalments a bill covers (its own instalment rows of a
// type with FlScadenza 1), with the type's FlScadenza.
const char kDettaglioRS[] =
    "SELECT S2.KScadenze, S2.IdTipoMovimento, S2.EsercizioEP, S2.ProtocolloEP, S2.DareDiv, S2.AvereDiv, S2.Dare,\n"
    "  S2.Avere, S2.DataMovimento, S2.DataScadenza, S2.DataEsito, S2.EsitoEffetto, S2.FlEffetto, S2.FlLibero01,\n"
    "  TS.FlScadenza\n"
    "FROM Scadenze S2\n"
    "INNER JOIN TipiMovScadenze TS ON TS.IdTipoMovimento = S2.IdTipoMovimento\n"
    "WHERE EXISTS ( SELECT S1.KScadenze FROM Scadenze S1\n"
    "  INNER JOIN TipiMovScadenze T1 ON T1.IdTipoMovimento = S1.IdTipoMovimento\n"
    "  WHERE S1.EsercizioEP = :EsercizioEP AND S1.ProtocolloEP = :ProtocolloEP AND S1.FlEffetto = 1\n"
    "    AND T1.FlScadenza = 1 AND S2.TipoScadenza = S1.TipoScadenza AND S2.Esercizio = S1.Esercizio\n"
    "    AND S2.Protocollo = S1.Protocollo AND S2.NumRata = S1.NumRata )\n"
    "ORDER BY S2.KScadenze";

// Closes the list before its command changes, so rows of an earlier run do not stay in it. A null
// list is skipped.
void ImpostaComando(TXClientDataSet* cds, const char* sql) {
  if (!cds) return;
  if (cds->Active()) cds->Close();
  cds->SetCommandText(QString::fromLatin1(sql));
}

// A connection already set on the list is kept; db is used only when there is none. The flags are
// cleared after Open because the fields are those of the opened list.
void ApriElenco(TXClientDataSet* cds, TXDatabase& db) {
  if (!cds->DBConnection()) cds->SetDBConnection(&db);
  cds->Open();
  // Work lists: nothing of theirs is ever written back.
  for (TXField* f : cds->Fields()) f->SetProviderFlags({});
}

// A parameter that the current command does not have is passed over without an error. The date is
// bound as midnight, without its time of day.
void ParametroData(TXClientDataSet* cds, const char* nome, DayNumber d) {
  if (TXParam* p = cds->ParamByName(QString::fromLatin1(nome))) p->SetAsDateTime(MidnightOf(GiornoIntero(d)));
}
void ParametroTesto(TXClientDataSet* cds, const char* nome, const QString& v) {
  if (TXParam* p = cds->ParamByName(QString::fromLatin1(nome))) p->SetAsString(TextParam(v));
}

// One reissue still to be followed: the year and protocol identify its bill, KScadenze the reissue
// row itself.
struct VoceRS {
  int Esercizio = 0, Protocollo = 0, KScadenze = 0;
  QString Testo() const { return QStringLiteral("%1#%2#%3#").arg(Esercizio).arg(Protocollo).arg(KScadenze); }
};

}  // namespace

// Only sets the three commands and opens nothing. Their column names are the ones that Elabora and
// CalcolaIncassato read and write.
void TDMIBPCF::Riemissioni_ImpostaSQL(TXClientDataSet* cdsElenco, TXClientDataSet* cdsEffetti,
                                      TXClientDataSet* cdsIncassi) {
  ImpostaComando(cdsElenco, kElencoRS);
  ImpostaComando(cdsEffetti, kEffettiDaRS);
  ImpostaComando(cdsIncassi, kIncassiSuRS);
}

// Fills the three lists and returns the number of rows in the first, or 0 when no reissue
// qualifies, in which case the other two stay closed. It runs twice over the list: first to
// compute what each reissue collected, then to pass surpluses on within a customer.
int TDMIBPCF::Riemissioni_Elabora(DayNumber DataElaborazione, DayNumber DataMinima, const QString& IdContoDa,
                                  const QString& IdContoA, TXClientDataSet* cdsElenco, TXClientDataSet* cdsEffetti,
                                  TXClientDataSet* cdsIncassi, bool FlTrattaTutto) {
  if (!cdsElenco || !cdsEffetti || !cdsIncassi) throw XException(QStringLiteral("Elenchi delle riemissioni mancanti"));
  TXDatabase& db = Database();
  Riemissioni_ImpostaSQL(cdsElenco, cdsEffetti, cdsIncassi);
  // The list has to be closed for the new parameter values to take effect, which is why the
  // second, wider attempt goes through this function again.
  auto apri = [&](DayNumber dataElab, const QString& da, const QString& a) {
    if (cdsElenco->Active()) cdsElenco->Close();
    ParametroData(cdsElenco, "DataElab", dataElab);
    ParametroData(cdsElenco, "DataMinima", DataMinima);
    ParametroTesto(cdsElenco, "IdContoDa", da);
    ParametroTesto(cdsElenco, "IdContoA", a);
    ApriElenco(cdsElenco, db);
  };
  apri(DataElaborazione, IdContoDa, IdContoA);
  // Nothing in the period: every reissue of every customer, with no upper date.
  if (cdsElenco->IsEmpty() && FlTrattaTutto) apri(kDataMassimaRiemissioni, QString(), QString());
  if (cdsElenco->IsEmpty()) return 0;

  // Both lists must be open before the loop below, because CalcolaIncassato ignores a list that is
  // not active.
  ApriElenco(cdsEffetti, db);
  ApriElenco(cdsIncassi, db);
  for (cdsElenco->First(); !cdsElenco->Eof(); cdsElenco->Next()) {
    long double incassato = 0;
    DayNumber data = 0;
    // Arguments 0 and 1 choose the narrower set of movements and the outcome date of the bills.
    // The limit is DataElaborazione even after the wider second opening.
    Riemissioni_CalcolaIncassato(cdsElenco, 0, 1, DataElaborazione, incassato, data, cdsEffetti, cdsIncassi);
    cdsElenco->Edit();
    ScriviImporto(cdsElenco, QStringLiteral("IncassatoRS"), incassato);
    ScriviData(cdsElenco, QStringLiteral("DataIncassoRS"), data);
    cdsElenco->Post();
  }

  // What one reissue of a customer collected beyond its amount goes to the
  // customer's next reissues that are short.
  const int decLocali = DecValori();
  long double riporto = 0;
  QString conto;
  bool primo = true;
  for (cdsElenco->First(); !cdsElenco->Eof(); cdsElenco->Next()) {
    const QString c = TestoCampo(cdsElenco, QStringLiteral("IdConto"));
    // The list is sorted by account, so a change of account marks the next customer, and a surplus
    // never passes from one to another.
    if (primo || c != conto) riporto = 0;
    primo = false;
    conto = c;
    const long double importo = NumeroCampo(cdsElenco, QStringLiteral("Importo"));
    long double incassato = NumeroCampo(cdsElenco, QStringLiteral("IncassatoRS"));
    const bool datato = FieldDay(cdsElenco, QStringLiteral("DataIncassoRS")) > 0;
    bool cambiato = false;
    // Only a reissue that is short and already has a collection date can take the surplus; one
    // with nothing collected yet leaves it for a later row.
    if (!ZeroAiDecimali(decLocali, riporto) && ConfrontaValori(6, incassato, importo) < 0 && datato) {
      incassato += riporto;
      riporto = 0;
      cambiato = true;
    }
    // Two reissues of 100 have collected 130 and 80. The first is cut to 100 and carries 30; the
    // second rises to 110, is cut to 100 and carries 10 on to the customer's next row.
    if (ConfrontaValori(6, incassato, importo) > 0 && datato) {
      riporto = incassato + riporto - importo;
      incassato = importo;
      cambiato = true;
    }
    if (cambiato) {
      cdsElenco->Edit();
      ScriviImporto(cdsElenco, QStringLiteral("IncassatoRS"), incassato);
      cdsElenco->Post();
    }
  }
  cdsElenco->First();
  return cdsElenco->RecordCount();
}

// Follows a reissue to its bill, adds up what was collected on the instalments that bill covers,
// and goes on to further reissues found there. The two lists are optional and are filled on the
// way when open. The result tells whether anything was collected.
bool TDMIBPCF::Riemissioni_CalcolaIncassato(TDataSet* Rigo, int TipoCalcolo, int TipoControlloDate,
                                            DayNumber DataCalcolo, long double& ImportoSaldo, DayNumber& DataSaldo,
                                            TDataSet* cdsEffetti, TDataSet* cdsIncassi) {
  ImportoSaldo = 0;
  DataSaldo = 0;
  if (!Rigo || !Rigo->Active() || Rigo->IsEmpty()) return false;
  TXDatabase& db = Database();
  // Selects which date of a bill must fall within the limit: the date of its outcome or its due
  // date.
  const QString campoEsito = TipoControlloDate != 0 ? QStringLiteral("DataEsito") : QStringLiteral("DataScadenza");
  const DayNumber limite = GiornoIntero(DataCalcolo);
  const bool effetti = cdsEffetti && cdsEffetti->Active();
  const bool incassi = cdsIncassi && cdsIncassi->Active();
  // The search goes level by level. The first level is the reissue in hand, and each next one
  // holds the reissue rows found under the bills of the level before.
  std::vector<VoceRS> livello{{InteroCampo(Rigo, QStringLiteral("EsercizioEP")),
                               InteroCampo(Rigo, QStringLiteral("ProtocolloEP")),
                               InteroCampo(Rigo, QStringLiteral("KScadenze"))}};
  long double totale = 0;
  DayNumber dataTotale = 0;
  for (int numero = 1; !livello.empty(); ++numero) {
    std::vector<VoceRS> prossimo;
    for (const VoceRS& voce : livello) {
      // Movements are summed in d and l, paid bills in z and w, in each case first in the item's
      // currency and then in local currency. The latest date found goes into q.
      long double d = 0, l = 0, z = 0, w = 0;
      DayNumber q = 0;
      for (const SqlRow& r : AllRows(
               db, QString::fromLatin1(kDettaglioRS),
               {{QStringLiteral("EsercizioEP"), voce.Esercizio}, {QStringLiteral("ProtocolloEP"), voce.Protocollo}})) {
        const QString tipo = r.Text(QStringLiteral("IdTipoMovimento")).trimmed().toUpper();
        const int flScadenza = r.Int(QStringLiteral("FlScadenza"));
        // This is the mark RipartizioneDoc puts on rows it has placed on an instalment; rows that
        // became instalments of their own have 0.
        const bool libero = r.Int(QStringLiteral("FlLibero01")) == 1;
        const bool entroData = GiornoIntero(r.Day(QStringLiteral("DataMovimento"))) <= limite;
        // Credit minus debit, so a collection is positive and a reversal lowers the total.
        const long double div = r.Amount(QStringLiteral("AvereDiv")) - r.Amount(QStringLiteral("DareDiv"));
        const long double cvl = r.Amount(QStringLiteral("Avere")) - r.Amount(QStringLiteral("Dare"));
        if (tipo == QLatin1String("RS")) {
          // A reissue row is not money received. It is queued, and whatever its own bill collected
          // is added at the next level.
          prossimo.push_back({r.Int(QStringLiteral("EsercizioEP")), r.Int(QStringLiteral("ProtocolloEP")),
                              r.Int(QStringLiteral("KScadenze"))});
        } else if (tipo == QLatin1String("AC")) {
          if (entroData) {
            d += div;
            l += cvl;
            q = std::max(q, GiornoIntero(r.Day(QStringLiteral("DataScadenza"))));
          }
        } else if (tipo == QLatin1String("SC")) {
          // These rows, like those with FlScadenza 2 below, count only for TipoCalcolo 1. They do
          // not move the collection date.
          if (TipoCalcolo == 1 && entroData) {
            d += div;
            l += cvl;
          }
        } else if (flScadenza == 2) {
          if (TipoCalcolo == 1 && libero) {
            d += div;
            l += cvl;
          }
        } else if (flScadenza == 3) {
          // Counted for both kinds of calculation as long as the row was placed on an instalment;
          // no date limit applies here.
          if (libero) {
            d += div;
            l += cvl;
          }
        } else if (flScadenza == 5) {
          // collection expenses: not collected amounts
        } else if (r.Int(QStringLiteral("EsitoEffetto")) == 1 && r.Int(QStringLiteral("FlEffetto")) == 1) {
          // A missing date comes out as 0 and is not accepted, so a bill marked as paid without a
          // date adds nothing.
          const DayNumber esito = GiornoIntero(r.Day(campoEsito));
          if (esito > 0 && esito <= limite) {
            z += div;
            w += cvl;
            q = std::max(q, esito);
          }
        }
      }
      const long double t = z + d, tl = w + l;
      if (effetti && cdsEffetti->Locate(QStringLiteral("EsercizioEP;ProtocolloEP"),
                                        QVariantList{voce.Esercizio, voce.Protocollo})) {
        cdsEffetti->Edit();
        ScriviImporto(cdsEffetti, QStringLiteral("ImportoInc"), t);
        ScriviImporto(cdsEffetti, QStringLiteral("CValoreInc"), tl);
        ScriviData(cdsEffetti, QStringLiteral("DataIncasso"), q);
        // Counts how many times the bill has been processed, since several reissues can lead to
        // the same one. The amounts are overwritten each time, not added.
        ImpostaIntero(cdsEffetti, QStringLiteral("FlTrattato"),
                      InteroCampo(cdsEffetti, QStringLiteral("FlTrattato")) + 1);
        cdsEffetti->Post();
      }
      // Without the collections list, the whole amount collected on the bill is credited to this
      // reissue.
      long double quota = t;
      if (incassi) {
        // The bill's collections fill its reissue rows in document order.
        long double resto = t, restoCvl = tl;
        for (cdsIncassi->First(); !cdsIncassi->Eof() && !ZeroAiDecimali(6, resto); cdsIncassi->Next()) {
          if (InteroCampo(cdsIncassi, QStringLiteral("EsercizioEP")) != voce.Esercizio ||
              InteroCampo(cdsIncassi, QStringLiteral("ProtocolloEP")) != voce.Protocollo)
            continue;
          const long double importo = NumeroCampo(cdsIncassi, QStringLiteral("Importo"));
          const long double cvl = NumeroCampo(cdsIncassi, QStringLiteral("CValore"));
          cdsIncassi->Edit();
          // With 150 collected and reissue rows of 100 and 80, the first gets 100 and the second
          // the remaining 50. The last row served takes all of the local remainder too, so no
          // exchange difference is left behind.
          if (ConfrontaValori(6, importo, resto) > 0) {
            ScriviImporto(cdsIncassi, QStringLiteral("ImportoInc"), resto);
            ScriviImporto(cdsIncassi, QStringLiteral("CValoreInc"), restoCvl);
            resto = restoCvl = 0;
          } else {
            ScriviImporto(cdsIncassi, QStringLiteral("ImportoInc"), importo);
            ScriviImporto(cdsIncassi, QStringLiteral("CValoreInc"), cvl);
            resto -= importo;
            restoCvl -= cvl;
          }
          ScriviData(cdsIncassi, QStringLiteral("DataIncasso"), q);
          ImpostaIntero(cdsIncassi, QStringLiteral("FlTrattato"),
                        InteroCampo(cdsIncassi, QStringLiteral("FlTrattato")) + 1);
          cdsIncassi->Post();
        }
        // A bill can hold several reissues, so only the part given to this one is counted: 50 if
        // it is the second row of the example above.
        if (cdsIncassi->Locate(QStringLiteral("KScadenze"), voce.KScadenze))
          quota = NumeroCampo(cdsIncassi, QStringLiteral("ImportoInc"));
      }
      totale += quota;
      dataTotale = std::max(dataTotale, q);
    }
    // The limit on levels is what ends a circular chain. The calculation then stops with a log
    // entry listing the current bills, and the amount gathered so far is still returned.
    if (numero >= kMaxLivelliRiemissioni && !prossimo.empty()) {
      // A reissue onto the instalment of the bill it reissues loops for ever.
      QString testo = QStringLiteral(
          "Calcolo incassato riemissioni - E' stato trovato una riemissione sulla stessa rata dell'effetto a cui la "
          "riemissione si riferisce. Effetto: ");
      for (const VoceRS& v : livello) testo += QLatin1Char('\n') + v.Testo();
      if (DMIBbas) DMIBbas->RegistraLogEventiInfo(QStringLiteral("CAIRS"), 0, testo);
      break;
    }
    // An empty next level ends the loop, which is the normal way out once no further reissue is
    // found.
    livello = std::move(prossimo);
  }
  ImportoSaldo = totale;
  DataSaldo = dataTotale;
  // The out values are set in either case; false with a zero or negative amount simply means
  // nothing has been collected on balance.
  return ConfrontaValori(6, totale, 0) > 0;
}

int TDMIBPCF::CheckRiemissione(int Esercizio, int Protocollo) {
  const auto r = FirstRowValues(Database(),
                                QStringLiteral("SELECT COUNT(*) AS NumRighe, MIN( FlOrigine ) AS FlOrigine\n"
                                               "FROM Scadenze\nWHERE TipoScadenza = 1 AND EsercizioEP = :Esercizio "
                                               "AND ProtocolloEP = :Protocollo AND IdTipoMovimento = 'RS'"),
                                {{QStringLiteral("Esercizio"), Esercizio}, {QStringLiteral("Protocollo"), Protocollo}});
  // COUNT returns a row even when nothing matches, so the count has to be tested before the
  // minimum, which would then be null.
  if (!r || IntOf((*r)[0]) == 0) return 0;
  // The origin is raised by 1 to keep 0 free for a bill without reissue rows: an origin of 0 gives
  // 1, an origin of 1 gives 2.
  return IntOf((*r)[1]) + 1;
}

// Opens qElencoDocEP for the given bill and leaves it open for the caller to read. False means
// either no documents or a failed query, with no message to tell them apart.
bool TDMIBPCF::ElencoDocumentiEffetto(int Esercizio, int Protocollo, int TipoScadenza) {
  try {
    // The query is closed first so that the new parameter values are used when it opens again.
    if (qElencoDocEP->Active()) qElencoDocEP->Close();
    qElencoDocEP->ParamByName(QStringLiteral("TipoScadenza"))->SetAsInteger(TipoScadenza);
    qElencoDocEP->ParamByName(QStringLiteral("Esercizio"))->SetAsInteger(Esercizio);
    qElencoDocEP->ParamByName(QStringLiteral("Protocollo"))->SetAsInteger(Protocollo);
    qElencoDocEP->Open();
    return !qElencoDocEP->IsEmpty();
  } catch (const XException&) {
    return false;
  }
}

// Works like ElencoDocumentiEffetto but starts from an accounting row; the result stays open in
// qElencoDocMC.
bool TDMIBPCF::ElencoDocumentiKMovCon(int KMovCon) {
  try {
    if (qElencoDocMC->Active()) qElencoDocMC->Close();
    qElencoDocMC->ParamByName(QStringLiteral("KMovCon"))->SetAsInteger(KMovCon);
    qElencoDocMC->Open();
    return !qElencoDocMC->IsEmpty();
  } catch (const XException&) {
    return false;
  }
}

void TDMIBPCF::qElencoDocEPCalcFields(TDataSet* DataSet) {
  // Only document kind 3 is shown as a credit note; every other kind, an unset one included,
  // appears as an invoice.
  DataSet->FieldByName(QStringLiteral("_TipoDoc"))
      ->SetAsString(InteroCampo(DataSet, QStringLiteral("FlTipoDocumento")) == 3 ? QStringLiteral("Nota di credito")
                                                                                 : QStringLiteral("Fattura"));
}

void TDMIBPCF::qElencoDocMCCalcFields(TDataSet* DataSet) {
  try {
    // This query has no document kind, so the movement type is looked up through the lowest
    // instalment key of the group. If that row is not found, the column stays empty.
    Apri(lkScadenze);
    if (lkScadenze->Locate(QStringLiteral("KScadenze"), InteroCampo(DataSet, QStringLiteral("KScadenze"))))
      DataSet->FieldByName(QStringLiteral("_TipoDoc"))
          ->SetAsString(TestoCampo(lkScadenze, QStringLiteral("IdTipoMovimento"))
                                    .trimmed()
                                    .compare(QLatin1String("NC"), Qt::CaseInsensitive) == 0
                            ? QStringLiteral("Nota di credito")
                            : QStringLiteral("Fattura"));
  } catch (const XException&) {
    // a row without its instalment shows no kind
  }
}
