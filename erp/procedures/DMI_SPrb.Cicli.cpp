// TDMISPrb: production master data. New work-cycle codes and the copy of a
// cycle, revisions and copies of technical cards and of their product
// associations, the card of a product and the semi-finished test, routing of
// products to production units and the units' calendars, the checks of
// users, operators, units and product kinds, production barcodes and the
// operations log.
//
// The cycle-code counter "PRDCicli_CP" is one of the connection's counters
// (on SQLite in the counters file beside the company): it is read and raised
// on the counters connection, outside the caller's transaction, so a second
// session sees a code taken as soon as the copy that took it raised it.
#include "erp/procedures/DMI_SPrb.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <optional>

#include "erp/base/Amounts.h"
#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/DMI_Base.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/procedures/DMI_SPrb.Statements.h"
#include "erp/procedures/ProcedureHelpers.h"
#include "erp/procedures/ProcedureMessages.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDataSetBase.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XFolders.h"

using namespace sqlrows;
using procedurehelpers::ChiudiSenzaErrori;
using procedurehelpers::Avvisa;
using procedurehelpers::Ddmmyyyy;
using procedurehelpers::Param;
using procedurehelpers::Scrivi;

namespace {

// The SQL Server texts below repeat this key as a literal, so a change here must be made there
// too.
const QString kContatoreCicli = QStringLiteral("PRDCicli_CP");
// Length of a cycle code. Numbers are padded to it with zeros, and it bounds the digits that can
// be added to a prefix.
constexpr int kLunghezzaCiclo = 8;

// Reads the first column of the first row by position, so column aliases play no part. An empty
// result gives 0, which callers cannot tell from a stored 0.
int Primo(TXSQLDataSet* ds) { return ds->IsEmpty() || ds->FieldCount() == 0 ? 0 : ds->Fields()[0]->AsInteger(); }

// --- the statements: SQL Server batch and portable text

const QStringList& LineeGetContatoreCodCiclo() {
  static const QStringList l = {"SELECT Contatore", "FROM Contatori", "WHERE Tabella = N'PRDCicli_CP'"};
  return l;
}
const QStringList& LineeCreaContatoreCodCiclo() {
  static const QStringList l = {"INSERT INTO Contatori ( Tabella, Contatore )", " VALUES( N'PRDCicli_CP', 0 )"};
  return l;
}
const QStringList& LineeCheckEsisteCodCiclo() {
  static const QStringList l = {"SELECT COUNT( * )", "FROM PRDCicli", "WHERE IdCiclo = :IdCiclo"};
  return l;
}
// The last condition keeps the counter from going down: with 12 stored, a Valore of 7 updates no
// row.
const QStringList& LineeSetContatoreCodCiclo() {
  static const QStringList l = {"UPDATE Contatori", " SET Contatore = :Valore", "WHERE Tabella = N'PRDCicli_CP'",
                                " AND Contatore < :Valore"};
  return l;
}
const QStringList& LineeUltimaRevScheda() {
  static const QStringList l = {"SELECT MAX(IndiceRevisione) AS MaxIindiceRev", "FROM PRDSchedaTecnicaT",
                                "WHERE IdScheda = :IdScheda"};
  return l;
}
// Takes the associations still running on the date and those starting on it or later. For 10
// March, one from January to December and one from April are both selected, while one that ended
// on 9 March is not.
const QStringList& LineeDuplicaAssociazioni() {
  static const QStringList l = {
      "DECLARE @KSchedaTO integer",
      "DECLARE @DataDup datetime",
      "",
      "SET @KSchedaTO = :KSchedaTO",
      "SET @DataDup = :DataDup",
      "",
      "SELECT *",
      "FROM PRDArticoliSchedeT",
      "WHERE KSchedaTecT = @KSchedaTO",
      " AND ( ( DataInizio < @DataDup AND DataFine >= @DataDup ) OR ( DataInizio >= @DataDup ) )"};
  return l;
}
// BETWEEN includes both ends, so a card is valid on its first and on its last day. The alternative
// must match exactly.
const QStringList& LineeCercaScheda() {
  static const QStringList l = {"SELECT KSchedaTecT",
                                "FROM PRDArticoliSchedeT",
                                "WHERE IdProdotto = :IdProdotto",
                                "AND IdVariante = :IdVariante",
                                "AND IdAlternativa = :IdAlternativa",
                                "AND :DataRicerca BETWEEN DataInizio AND DataFine"};
  return l;
}
// Aggregates without GROUP BY return one row even when nothing matches, and ISNULL turns their
// null into -1. IsSemilavorato relies on that value to tell "no use found" from a real 0.
const QStringList& LineeTestSemilavorato() {
  static const QStringList l = {
      "SELECT ",
      "ISNULL( MIN( D.FlTipoUtilizzoSL ), -1 ), ",
      "ISNULL( MAX( D.FlTipoUtilizzoSL ), -1 )",
      "FROM PRDArticoliSchedeT A",
      "INNER JOIN PRDSchedaTecnicaT T ON T.KSchedaTecT = A.KSchedaTecT",
      "INNER JOIN PRDSchedaTecnicaD D ON D.IdComponente = :IdProdotto AND D.IdVarianteComp = :IdVariante",
      "WHERE A.IdProdotto = :IdProdotto AND A.IdVariante = :IdVariante AND :DataElaborazione BETWEEN A.DataInizio "
      "AND A.DataFine"};
  return l;
}
// The descending order decides which association wins when several fit: product first, then
// category, then warehouse. With the first two equal, an association for warehouse 5 comes before
// one with 0, which accepts all warehouses.
const QStringList& LineeInstradamento() {
  static const QStringList l = {"DECLARE @IdUnitaProd Nvarchar( 3 )",
                                "DECLARE @IdProdotto Nvarchar( 22 )",
                                "DECLARE @IdMagazzino integer",
                                "",
                                "SET @IdUnitaProd = :IdUnitaProd",
                                "SET @IdProdotto = :IdProdotto",
                                "SET @IdMagazzino = :IdMagazzino",
                                "",
                                "SELECT TOP 1 A.IdUnitaProd",
                                "FROM PRDUnitaProdAss A",
                                "INNER JOIN Articoli AR ON ( AR.IdProdotto = @IdProdotto )",
                                "WHERE (  ( A.IdMagazzino = 0 OR A.IdMagazzino = @IdMagazzino )",
                                "       AND ( A.IdCategoria = '' OR A.IdCategoria = AR.IdCategoria )",
                                "       AND ( A.IdProdotto = '' OR A.IdProdotto = @IdProdotto )",
                                "       AND ( @IdUnitaProd = '' OR A.IdUnitaProd = @IdUnitaProd ) )",
                                "ORDER BY A.IdProdotto DESC, A.IdCategoria DESC, A.IdMagazzino DESC"};
  return l;
}
const QStringList& LineeTestUteXUP() {
  static const QStringList l = {"SELECT COUNT( * )", "FROM PRDUnitaProdUtenti", "WHERE IdUtente = :IdUtente",
                                " AND IdUnitaProd = :IdUnitaProd"};
  return l;
}
const QStringList& LineeTestOpeXUP() {
  static const QStringList l = {"SELECT COUNT( * )", "FROM PRDUnitaProdOperatori", "WHERE IdOperatore = :IdOperatore",
                                " AND IdUnitaProd = :IdUnitaProd"};
  return l;
}
const QStringList& LineeUTXUtente() {
  static const QStringList l = {"SELECT TOP 1 IdUnitaProd", "FROM PRDUnitaProdUtenti", "WHERE IdUtente = :IdUtente"};
  return l;
}
const QStringList& LineeLeggiAttivita() {
  static const QStringList l = {"SELECT KODL", "FROM PRDODLFasiSK", "WHERE KODLSK = :KODLSK AND FlSchedulato = 1"};
  return l;
}

// --- the counter, on the counters connection

// Runs a statement of the counter on the connection the counters live on;
// answers the query for its rows.
QSqlQuery SuContatori(TXDatabase& db, const QString& sql, const QVariantMap& valori) {
  // The counters connection is used here, not the caller's, so a rollback of the caller's work
  // does not take the counter back.
  QSqlQuery q(db.CounterConnection());
  q.setForwardOnly(true);
  if (!q.prepare(sql)) throw XException(QStringLiteral("Errore in calcolo contatore: ") + q.lastError().text());
  // Callers give the names without the colon, which is added here to match the placeholders of the
  // statement.
  for (auto it = valori.cbegin(); it != valori.cend(); ++it) q.bindValue(QLatin1Char(':') + it.key(), it.value());
  if (!q.exec()) throw XException(QStringLiteral("Errore in calcolo contatore: ") + q.lastError().text());
  return q;
}

bool SqlServer(TXDatabase& db) { return db.TipoDataBase() == tdbSQLServer; }

// The counter's value; a missing row is created with 0.
qint64 LeggiContatoreCicli(TXDatabase& db) {
  const QVariantMap tabella{{QStringLiteral("Tabella"), kContatoreCicli}};
  {
    // The inner block destroys this query, and with it its open result, before the insert below
    // runs on the same connection.
    QSqlQuery q =
        SqlServer(db)
            ? SuContatori(db, LineeGetContatoreCodCiclo().join(QStringLiteral("\r\n")), {})
            : SuContatori(db, QStringLiteral("SELECT Contatore FROM Contatori WHERE Tabella = :Tabella"), tabella);
    // A row that exists with a null counter is read as 0 and is not inserted again.
    if (q.next()) return q.value(0).isNull() ? 0 : q.value(0).toLongLong();
  }
  // Another session may create the row between the read and this insert. In the portable text ON
  // CONFLICT lets that pass without an error.
  if (SqlServer(db))
    SuContatori(db, LineeCreaContatoreCodCiclo().join(QStringLiteral("\r\n")), {});
  else
    SuContatori(db,
                QStringLiteral("INSERT INTO Contatori ( Tabella, Contatore ) VALUES ( :Tabella, 0 ) ON CONFLICT ( "
                               "Tabella ) DO NOTHING"),
                tabella);
  // This may lag behind a value another session has just set, which does no harm to
  // CalcolaCodiceCiclo, as it tests each candidate against the existing cycles.
  return 0;
}

// The characters that a LIKE pattern reads as wildcards, escaped with "\".
QString EscapeLike(const QString& testo) {
  QString out;
  for (const QChar c : testo) {
    // The backslash must be escaped too, because it is the escape character itself. A_1% becomes
    // A\_1\%. The opening bracket is included because SQL Server reads it as the start of a
    // character set. The query that uses the result must carry the matching ESCAPE clause.
    if (c == u'\\' || c == u'%' || c == u'_' || c == u'[') out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

// The rows of a statement handed to `riga` one by one, through a dataset of
// the call's own (the caller's datasets stay where they are).
template <class F>
void PerRiga(TXDatabase& db, const QString& sql, const QVariantMap& valori, F&& riga) {
  // A local dataset lets one call run inside the callback of another. The pointer given to the
  // callback is valid only during the call, since the dataset is closed and destroyed on return.
  TXSQLDataSet ds;
  ds.SetSQLConnection(&db);
  ds.SetCommandText(sql);
  for (auto it = valori.cbegin(); it != valori.cend(); ++it) ds.ParamByName(it.key())->SetValue(it.value());
  ds.Open();
  for (ds.First(); !ds.Eof(); ds.Next()) riga(static_cast<TDataSet*>(&ds));
  ds.Close();
}

// A copy of the current record of `source` appended to `target` (counter
// fields drawn anew), `dopo` setting what differs, then posted.
template <class F>
void AccodaCopia(TDataSet* target, TDataSet* source, F&& dopo) {
  // The order matters: the copy fills the fields, then dopo overwrites those that must differ, and
  // only then is the record posted. Setting them before the copy would let the source's values
  // replace them. Callers read the new key from target straight after this.
  target->Append();
  CopiaCampiRecord(target, source, 0, 0, false);
  dopo();
  target->Post();
}

// Gives old and new values of a field the same textual form, so that RegistraLogProduzione can
// compare them as text. A value held as a float is formatted as one even when the field's type is
// not, and null becomes an empty text.
QString TestoValore(const TXField* f, const QVariant& v) {
  if (v.isNull()) return QString();
  if (XIsFloatType(f->DataType()) || XIsFloatVariant(v)) return XFloatToText(XVariantToFloat(v), 15);
  if (XIsDateTimeType(f->DataType())) return XDateTimeToText(XVariantToDateTime(v), f->DataType());
  if (f->DataType() == ftBoolean) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  return v.toString();
}

// The number of a production barcode: characters 3 to 12 without leading zeros.
QString NumeroBarcode(const QString& codice) { return QString::number(codice.mid(2, 10).toLongLong()); }

// Accepts ASCII digits only, so a sign, a space or a letter fails. An empty text passes, and
// callers therefore get an empty number back unchanged.
bool SoloCifre(const QString& testo) {
  for (const QChar c : testo)
    if (c < u'0' || c > u'9') return false;
  return true;
}

}  // namespace

// Pairs each component name with the function that gives its text, and creates a component with an
// unlisted name without one. The names must match those passed in by whoever builds the module,
// since a misspelt one is not reported but just yields a statement without text.
TXSQLDataSet* TDMISPrb::ComponenteCicli(const char* name) {
  static const QList<std::pair<const char*, const QStringList& (*)()>> righe = {
      {"XSQLGetContatoreCodCiclo", LineeGetContatoreCodCiclo},
      {"XSQLCreaContatoreCodCiclo", LineeCreaContatoreCodCiclo},
      {"XSQLCheckEsisteCodCiclo", LineeCheckEsisteCodCiclo},
      {"XSQLSetContatoreCodCiclo", LineeSetContatoreCodCiclo},
      {"qUltimaRevScheda", LineeUltimaRevScheda},
      {"XSQLDuplicaAssociazioni", LineeDuplicaAssociazioni},
      {"XSQLCercaScheda", LineeCercaScheda},
      {"XSQLTestSemilavorato", LineeTestSemilavorato},
      {"qInstradamento", LineeInstradamento},
      {"XSQLTestUteXUP", LineeTestUteXUP},
      {"XSQLTestOpeXUP", LineeTestOpeXUP},
      {"qUTXUtente", LineeUTXUtente},
      {"XSQLLeggiAttivita", LineeLeggiAttivita}};
  for (const auto& [nome, linee] : righe)
    if (qstrcmp(nome, name) == 0) return Statement(name, linee());
  return Statement(name);
}

// ---------------------------------------------------------------------------
// Cycle codes and copies

QString TDMISPrb::CalcolaCodiceCiclo() {
  TXDatabase& db = Database();
  // Starts one above the counter and walks past codes already in use: with 41 stored and 00000042
  // present, the result is 00000043. The counter is not raised here, so asking for a code without
  // using it leaves no gap.
  qint64 numero = LeggiContatoreCicli(db) + 1;
  prbsql::Imposta(XSQLCheckEsisteCodCiclo, db, LineeCheckEsisteCodCiclo());
  for (;; ++numero) {
    const QString candidato = QString::number(numero).rightJustified(kLunghezzaCiclo, QLatin1Char('0'));
    // Padding does not cut a longer number, so after 99999999 the candidate has nine characters.
    // The empty result then tells GetNewCodiceCiclo to try the prefix method.
    if (candidato.size() > kLunghezzaCiclo) return QString();
    Param(XSQLCheckEsisteCodCiclo, "IdCiclo", candidato);
    XSQLCheckEsisteCodCiclo->Open();
    const int usati = Primo(XSQLCheckEsisteCodCiclo);
    // Closed on each turn, so that the next candidate is looked up by a fresh execution with its
    // own parameter.
    XSQLCheckEsisteCodCiclo->Close();
    if (usati == 0) return candidato;
  }
}

// Raises the counter to Valore and leaves it alone when it is already as high: with 50 stored, 43
// changes nothing. The comparison is made inside the statement, so a value read earlier cannot
// overwrite a higher one set meanwhile by another session.
void TDMISPrb::SetContatoreCodiceCiclo(int Valore) {
  TXDatabase& db = Database();
  if (SqlServer(db)) {
    SuContatori(db, LineeSetContatoreCodCiclo().join(QStringLiteral("\r\n")), {{QStringLiteral("Valore"), Valore}});
    return;
  }
  // One statement: the row made when missing, raised only upwards.
  SuContatori(db,
              QStringLiteral("INSERT INTO Contatori ( Tabella, Contatore ) VALUES ( :Tabella, :Valore ) ON CONFLICT ( "
                             "Tabella ) DO UPDATE SET Contatore = excluded.Contatore WHERE Contatori.Contatore < "
                             "excluded.Contatore"),
              {{QStringLiteral("Tabella"), kContatoreCicli}, {QStringLiteral("Valore"), Valore}});
}

// Prefers a number from the counter when the configuration asks for it. Otherwise, or when the
// numbers have run out, it builds a code from the base code and a trailing number.
QString TDMISPrb::GetNewCodiceCiclo(const QString& IdCicloBase) {
  if (ConfigStore().GetSPRB02()->FlCodCicloAuto()) {
    const QString codice = CalcolaCodiceCiclo();
    if (!codice.isEmpty()) return codice;
  }
  TXDatabase& db = Database();
  const QString base = IdCicloBase.trimmed();
  const QString escape = QStringLiteral(" ESCAPE '\\'");
  // Shortens the prefix each time its numbers are used up. For the base ABCDEF it tries ABCDEF0 to
  // ABCDEF99, then ABCDE0 to ABCDE999, and so on down to one letter. A blank base never enters the
  // loop and gives an empty result.
  for (int k = std::min<int>(int(base.size()), kLunghezzaCiclo); k >= 1; --k) {
    // A prefix of full length leaves no room for a digit, so the search begins with seven
    // characters.
    if (k == kLunghezzaCiclo) continue;
    const QString prefisso = base.left(k);
    const int spazio = kLunghezzaCiclo - k;
    QSet<QString> usati;
    // One query per prefix loads the codes in use, instead of one query per candidate. They are
    // kept in upper case, so a candidate differing from an existing code only in case counts as
    // taken.
    PerRiga(db, QStringLiteral("SELECT IdCiclo FROM PRDCicli WHERE IdCiclo LIKE :Modello") + escape,
            {{QStringLiteral("Modello"), EscapeLike(prefisso) + QLatin1Char('%')}},
            [&](TDataSet* r) { usati.insert(TestoCampo(r, QStringLiteral("IdCiclo")).toUpper()); });
    // The number is not padded, and the loop ends when it has more digits than there is room: with
    // two places free, 99 is the last one tried.
    for (qint64 c = 0; QString::number(c).size() <= spazio; ++c) {
      const QString candidato = prefisso + QString::number(c);
      if (!usati.contains(candidato.toUpper())) return candidato;
    }
  }
  // Reached when each prefix is exhausted or the base is blank. CreaNuovoCiclo takes the empty
  // code as a sign to copy nothing.
  return QString();
}

// Copies the head, the phases and the phase details of a cycle under a new code, and returns that
// code. The base is checked before a code is sought, and an empty return means nothing was
// written. No transaction is opened here, so keeping the three tables together is up to the
// caller.
QString TDMISPrb::CreaNuovoCiclo(const QString& IdCicloBase, TDataSet* TRSPRDCicli, TDataSet* TRSPRDCicliFasi,
                                 TDataSet* TRSPRDCicliFasiD) {
  TXDatabase& db = Database();
  const QVariantMap base{{QStringLiteral("IdCiclo"), TextParam(IdCicloBase)}};
  TXSQLDataSet testa;
  testa.SetSQLConnection(&db);
  testa.SetCommandText(QStringLiteral("SELECT * FROM PRDCicli WHERE IdCiclo = :IdCiclo"));
  testa.ParamByName(QStringLiteral("IdCiclo"))->SetValue(TextParam(IdCicloBase));
  testa.Open();
  if (testa.IsEmpty()) throw XException(QStringLiteral("Ciclo di produzione <%1> non esistente").arg(IdCicloBase));
  const QString nuovo = GetNewCodiceCiclo(IdCicloBase);
  if (nuovo.isEmpty()) return QString();
  // The new code replaces the copied one before the post, otherwise the record would go in under
  // the code of the base cycle.
  AccodaCopia(TRSPRDCicli, &testa, [&] { Scrivi(TRSPRDCicli, "IdCiclo", nuovo); });
  testa.Close();
  bool numerico = false;
  const int valore = nuovo.toInt(&numerico);
  // The counter moves only after the head has been posted. The code 00000043 raises it to 43,
  // while one with letters is not a number and passes 0, which cannot raise a counter already at 0
  // or above.
  SetContatoreCodiceCiclo(numerico ? valore : 0);
  PerRiga(db, QStringLiteral("SELECT * FROM PRDCicliFasi WHERE IdCiclo = :IdCiclo"), base,
          [&](TDataSet* r) { AccodaCopia(TRSPRDCicliFasi, r, [&] { Scrivi(TRSPRDCicliFasi, "IdCiclo", nuovo); }); });
  PerRiga(db, QStringLiteral("SELECT * FROM PRDCicliFasiD WHERE IdCiclo = :IdCiclo"), base,
          [&](TDataSet* r) { AccodaCopia(TRSPRDCicliFasiD, r, [&] { Scrivi(TRSPRDCicliFasiD, "IdCiclo", nuovo); }); });
  return nuovo;
}

// ---------------------------------------------------------------------------
// Technical cards

int TDMISPrb::CalcolaIndiceRevisioneSchedaT(const QString& IdScheda) {
  TXDatabase& db = Database();
  prbsql::Imposta(qUltimaRevScheda, db, LineeUltimaRevScheda());
  Param(qUltimaRevScheda, "IdScheda", TextParam(IdScheda));
  qUltimaRevScheda->Open();
  const int ultima = Primo(qUltimaRevScheda);
  qUltimaRevScheda->Close();
  // The next index is one above the highest stored, so 4 gives 5. Nothing is reserved by this
  // call: the index is taken only when a card with it is saved.
  return ultima + 1;
}

// Copies a card and its detail rows as a new revision of the same card, and returns the new key.
// On failure it returns 0 with the reason in ErrMsg. Records posted before the failure are not
// undone here, so the caller has to discard them.
int TDMISPrb::DuplicaScheda(int KSchedaT, TDataSet* tPRDSchedaTecnicaT, TDataSet* tPRDSchedaTecnicaD,
                            const QString& IdNuovoCiclo, QString& ErrMsg) {
  TXDatabase& db = Database();
  try {
    if (!tPRDSchedaTecnicaT->Locate(QStringLiteral("KSchedaTecT"), KSchedaT))
      throw XException(proceduremsg::kErroreLetturaSchedaTecnica);
    const QString idScheda = TestoCampo(tPRDSchedaTecnicaT, QStringLiteral("IdScheda"));
    XSQLDuplicaAppo->SetSQLConnection(&db);
    // The three reads share one dataset, closed before its text is changed. Each result must
    // therefore be used up before the next call, as the highest revision is when it goes into a
    // variable.
    auto leggi = [&](const QString& sql, const QVariantMap& valori) {
      if (XSQLDuplicaAppo->Active()) XSQLDuplicaAppo->Close();
      XSQLDuplicaAppo->SetCommandText(sql);
      for (auto it = valori.cbegin(); it != valori.cend(); ++it)
        XSQLDuplicaAppo->ParamByName(it.key())->SetValue(it.value());
      XSQLDuplicaAppo->Open();
    };
    leggi(QStringLiteral("SELECT MAX( IndiceRevisione ) FROM PRDSchedaTecnicaT WHERE IdScheda = :IdScheda"),
          {{QStringLiteral("IdScheda"), TextParam(idScheda)}});
    const int ultima = Primo(XSQLDuplicaAppo);
    leggi(QStringLiteral("SELECT * FROM PRDSchedaTecnicaT WHERE KSchedaTecT = :KSchedaTecT"),
          {{QStringLiteral("KSchedaTecT"), KSchedaT}});
    // The record was found in the caller's dataset, but the copy is made from the database, where
    // it may not be present.
    if (XSQLDuplicaAppo->IsEmpty()) throw XException(proceduremsg::kErroreLetturaSchedaTecnica);
    AccodaCopia(tPRDSchedaTecnicaT, XSQLDuplicaAppo, [&] {
      Scrivi(tPRDSchedaTecnicaT, "IdScheda", idScheda);
      if (!IdNuovoCiclo.isEmpty()) Scrivi(tPRDSchedaTecnicaT, "IdCiclo", IdNuovoCiclo);
      // The index follows the highest revision of the card, not the one being copied: duplicating
      // revision 2 of a card that has reached 5 creates revision 6.
      Scrivi(tPRDSchedaTecnicaT, "IndiceRevisione", ultima + 1);
    });
    // The target still stands on the head just posted, so this is the new card's key. It has to be
    // read before the detail rows, which are tied to it.
    const int nuova = InteroCampo(tPRDSchedaTecnicaT, QStringLiteral("KSchedaTecT"));
    leggi(QStringLiteral("SELECT * FROM PRDSchedaTecnicaD WHERE KSchedaTecT = :KSchedaTecT"),
          {{QStringLiteral("KSchedaTecT"), KSchedaT}});
    for (XSQLDuplicaAppo->First(); !XSQLDuplicaAppo->Eof(); XSQLDuplicaAppo->Next())
      AccodaCopia(tPRDSchedaTecnicaD, XSQLDuplicaAppo, [&] { Scrivi(tPRDSchedaTecnicaD, "KSchedaTecT", nuova); });
    XSQLDuplicaAppo->Close();
    return nuova;
  } catch (const EAbort&) {
    // An abort goes on to the caller as it is and does not become a text in ErrMsg.
    throw;
  } catch (const std::exception& e) {
    // The shared dataset is closed here because an exception skips the normal close above.
    if (XSQLDuplicaAppo->Active()) XSQLDuplicaAppo->Close();
    ErrMsg = MessaggioDi(e);
  }
  return 0;
}

// Moves the products of card KSchedaTO to card KSchedaTN from a given date. Associations starting
// on that date or later are simply redirected, while those already running are split in two, so
// the past stays on the old card. Failures come back through ErrMsg.
bool TDMISPrb::DuplicaAssociazioniSK(int KSchedaTO, int KSchedaTN, const QDateTime& DataInizio,
                                     TDataSet* tPRDArticoliSchedeT, TDataSet* tPRDArticoliSchedeTSP, QString& ErrMsg) {
  TXDatabase& db = Database();
  return EsitoRegola(
      [&](const QString& testo) {
        if (XSQLDuplicaAssociazioni->Active()) XSQLDuplicaAssociazioni->Close();
        ErrMsg = testo;
      },
      [&] {
        // Validity counts in whole days, so the time is dropped. A date given at 15:00 would
        // otherwise make an association starting that same day look already begun.
        const DayNumber giorno = std::trunc(dayNumberFromDateTime(DataInizio));
        prbsql::Imposta(XSQLDuplicaAssociazioni, db, LineeDuplicaAssociazioni(),
                        {{QStringLiteral("@KSchedaTO"), QStringLiteral(":KSchedaTO")},
                         {QStringLiteral("@DataDup"), QStringLiteral(":DataDup")}});
        Param(XSQLDuplicaAssociazioni, "KSchedaTO", KSchedaTO);
        Param(XSQLDuplicaAssociazioni, "DataDup", MidnightOf(giorno));
        XSQLDuplicaAssociazioni->Open();
        struct Associazione {
          int chiave;
          DayNumber inizio;
        };
        // The keys are gathered and the dataset closed before anything is written, because the
        // loop below changes the very table and columns the query selects on.
        QList<Associazione> elenco;
        for (XSQLDuplicaAssociazioni->First(); !XSQLDuplicaAssociazioni->Eof(); XSQLDuplicaAssociazioni->Next())
          elenco << Associazione{InteroCampo(XSQLDuplicaAssociazioni, QStringLiteral("KArtSktT")),
                                 FieldDay(XSQLDuplicaAssociazioni, QStringLiteral("DataInizio"))};
        XSQLDuplicaAssociazioni->Close();
        for (const Associazione& a : elenco) {
          if (!tPRDArticoliSchedeT->Locate(QStringLiteral("KArtSktT"), a.chiave))
            throw XException(QStringLiteral("Errore in lettura associazioni prodotti schede tecniche"));
          // With the 10th as the date, an association starting on the 15th just changes card. One
          // running from the 1st to the 31st becomes 1st to 9th on the old card and 10th to 31st
          // on the new.
          if (std::trunc(a.inizio) >= giorno) {
            tPRDArticoliSchedeT->Edit();
            Scrivi(tPRDArticoliSchedeT, "KSchedaTecT", KSchedaTN);
            tPRDArticoliSchedeT->Post();
            continue;
          }
          // Split: the old association ends the day before, a copy on the new
          // card runs from the date with the old one's detail rows.
          TXSQLDataSet vecchia;
          vecchia.SetSQLConnection(&db);
          vecchia.SetCommandText(QStringLiteral("SELECT * FROM PRDArticoliSchedeT WHERE KArtSktT = :KArtSktT"));
          vecchia.ParamByName(QStringLiteral("KArtSktT"))->SetValue(a.chiave);
          // Opened before DataFine is shortened below, so that the copy receives the original end
          // date and not the day before the split.
          vecchia.Open();
          tPRDArticoliSchedeT->Edit();
          tPRDArticoliSchedeT->FieldByName(QStringLiteral("DataFine"))->SetAsDateTime(MidnightOf(giorno - 1));
          tPRDArticoliSchedeT->Post();
          AccodaCopia(tPRDArticoliSchedeT, &vecchia, [&] {
            Scrivi(tPRDArticoliSchedeT, "KSchedaTecT", KSchedaTN);
            tPRDArticoliSchedeT->FieldByName(QStringLiteral("DataInizio"))->SetAsDateTime(MidnightOf(giorno));
          });
          vecchia.Close();
          // Read while the target stands on the copy just posted. The detail rows below need this
          // key, while the old association keeps its own rows.
          const int nuova = InteroCampo(tPRDArticoliSchedeT, QStringLiteral("KArtSktT"));
          PerRiga(db, QStringLiteral("SELECT * FROM PRDArticoliSchedeTSP WHERE KArtSktT = :KArtSktT"),
                  {{QStringLiteral("KArtSktT"), a.chiave}}, [&](TDataSet* r) {
                    AccodaCopia(tPRDArticoliSchedeTSP, r, [&] { Scrivi(tPRDArticoliSchedeTSP, "KArtSktT", nuova); });
                  });
        }
        return true;
      });
}

// Returns the key of the card valid for the product, variant and alternative on the date, or 0
// when there is none. IsSemilavorato takes a result above 0 as proof that a card exists.
int TDMISPrb::CercaScheda(const QString& IdProdotto, const QString& IdVariante, const QDateTime& DataRicerca,
                          int IdAlternativa) {
  TXDatabase& db = Database();
  prbsql::Imposta(XSQLCercaScheda, db, LineeCercaScheda());
  Param(XSQLCercaScheda, "IdProdotto", TextParam(IdProdotto));
  Param(XSQLCercaScheda, "IdVariante", TextParam(IdVariante));
  Param(XSQLCercaScheda, "IdAlternativa", IdAlternativa);
  // DuplicaAssociazioniSK stores end dates at midnight, so a search at 15:00 on the last day would
  // miss the card if the time were kept.
  Param(XSQLCercaScheda, "DataRicerca", MidnightOf(dayNumberFromDateTime(DataRicerca)));
  XSQLCercaScheda->Open();
  const int scheda = Primo(XSQLCercaScheda);
  XSQLCercaScheda->Close();
  return scheda;
}

// The lowest use found decides: a single 0 among the uses makes the product semi-finished, while 1
// as the lowest does not.
bool TDMISPrb::IsSemilavorato(const QString& IdProdotto, const QString& IdVariante, const QDateTime& DataElaborazione) {
  TXDatabase& db = Database();
  prbsql::Imposta(XSQLTestSemilavorato, db, LineeTestSemilavorato());
  Param(XSQLTestSemilavorato, "IdProdotto", TextParam(IdProdotto));
  Param(XSQLTestSemilavorato, "IdVariante", TextParam(IdVariante));
  Param(XSQLTestSemilavorato, "DataElaborazione", MidnightOf(dayNumberFromDateTime(DataElaborazione)));
  XSQLTestSemilavorato->Open();
  const int minimo = XSQLTestSemilavorato->IsEmpty() ? -1 : XSQLTestSemilavorato->Fields()[0]->AsInteger();
  XSQLTestSemilavorato->Close();
  // A negative value means that no use was found. The product then counts as semi-finished if it
  // has a card of its own, valid on the date for the alternative that TrovaAlternativa gives.
  if (minimo < 0) {
    TDMISPrb* modulo = DMISPrb ? DMISPrb : this;
    return CercaScheda(IdProdotto, IdVariante, DataElaborazione,
                       modulo->TrovaAlternativa(IdProdotto, IdVariante, DataElaborazione, QString())) > 0;
  }
  return minimo == 0;
}

// Turns a quantity into the number of batches needed at a given capacity: 10 pieces at 4 per batch
// give 2.5, rounded up to 3. Without a phase capacity, or with a capacity of 0 or 1, the quantity
// comes back as it is. This avoids a division by zero, and at capacity 1 a quantity of 2.5 is not
// rounded up.
long double TDMISPrb::CalcolaQtaPerTempo(int AFlFaseCapacita, long double ACapacitaQta, long double AQuantita) {
  if (AFlFaseCapacita == 0 || ConfrontaValori(6, ACapacitaQta, 0) == 0 || ConfrontaValori(6, ACapacitaQta, 1) == 0)
    return AQuantita;
  // The quotient of exact decimals is rounded first: 30 / 0.1 must be 300
  // batches, not 301.
  return std::ceil(ArrotondaValore(9, AQuantita / ACapacitaQta));
}

// ---------------------------------------------------------------------------
// Routing and calendars

bool TDMISPrb::GestioneInstradamento(int TipoOp, int IdMagazzino, const QString& IdProdotto, QString& IdUnitaProd) {
  // TipoOp 1 checks whether the given unit may make the product, so it needs one. TipoOp 0
  // searches for a unit and may start with an empty text.
  if (TipoOp == 1 && IdUnitaProd.isEmpty()) {
    Avvisa(proceduremsg::kUnitaProduttivaVuota);
    return false;
  }
  TXDatabase& db = Database();
  prbsql::Imposta(qInstradamento, db, LineeInstradamento(),
                  {{QStringLiteral("@IdUnitaProd"), QStringLiteral(":IdUnitaProd")},
                   {QStringLiteral("@IdProdotto"), QStringLiteral(":IdProdotto")},
                   {QStringLiteral("@IdMagazzino"), QStringLiteral(":IdMagazzino")}});
  // Only a check narrows the query to the caller's unit. In a search the value passed in is
  // ignored, so an old one cannot limit the result.
  Param(qInstradamento, "IdUnitaProd", TextParam(TipoOp == 1 ? IdUnitaProd : QString()));
  Param(qInstradamento, "IdProdotto", TextParam(IdProdotto));
  Param(qInstradamento, "IdMagazzino", IdMagazzino);
  qInstradamento->Open();
  const bool trovata = !qInstradamento->IsEmpty();
  // The unit is read before the close, which ends access to the row.
  const QString unita = trovata ? TestoCampo(qInstradamento, QStringLiteral("IdUnitaProd")) : QString();
  qInstradamento->Close();
  // A search writes the result even when nothing was found, which empties the caller's variable.
  // LeggiCalendarioUP counts on this to fall back to the company calendar. A check leaves the
  // variable alone.
  if (TipoOp == 0) IdUnitaProd = unita;
  return trovata;
}

// Starts from the company calendar and replaces it only with one set on the production unit. The
// unit is the one given or, failing that, the one found by routing the product and warehouse.
QString TDMISPrb::LeggiCalendarioUP(const QString& IdProdotto, int IdMagazzino, const QString& IdUnitaProd) {
  QString calendario = ConfigStore().GetSPRB01()->IdCalendarioAzienda();
  QString unita = IdUnitaProd;
  // Routing is tried only when there is a product or a warehouse to go by. Its return value can be
  // ignored, because an unsuccessful search leaves the unit empty.
  if (unita.isEmpty() && (!IdProdotto.isEmpty() || IdMagazzino != 0))
    GestioneInstradamento(0, IdMagazzino, IdProdotto, unita);
  if (!unita.isEmpty()) {
    const std::optional<SqlRow> r =
        FirstRow(Database(), QStringLiteral("SELECT IdCalendario FROM PRDUnitaProd WHERE IdUnitaProd = :IdUnitaProd"),
                 {{QStringLiteral("IdUnitaProd"), unita}});
    // A unit that does not exist or has no calendar keeps the company's, so a blank on the unit
    // does not hide the default.
    if (r && !r->Text(QStringLiteral("IdCalendario")).isEmpty()) calendario = r->Text(QStringLiteral("IdCalendario"));
  }
  return calendario;
}

// Looks for the warehouse on the resource first and then on its department. The result is 0 when
// the resource is unknown or neither warehouse exists.
int TDMISPrb::LeggiMagazzinoRisorsa(const QString& IdRisorsa) {
  TXDatabase& db = Database();
  // A stored number is accepted only if Magazzini still has that warehouse. Zero means none set
  // and is answered without a query.
  auto esiste = [&](int magazzino) {
    return magazzino != 0 &&
           db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM Magazzini WHERE IdMagazzino = :IdMagazzino"),
                          {{QStringLiteral("IdMagazzino"), magazzino}})
                   .toInt() > 0;
  };
  const std::optional<SqlRow> risorsa =
      FirstRow(db, QStringLiteral("SELECT IdReparto, IdMagazzinoWip FROM PRDRisorse WHERE IdRisorsa = :IdRisorsa"),
               {{QStringLiteral("IdRisorsa"), TextParam(IdRisorsa)}});
  if (!risorsa) return 0;
  const int proprio = risorsa->Int(QStringLiteral("IdMagazzinoWip"));
  // A resource pointing to a warehouse that no longer exists is treated like one with none, and
  // the department's is tried.
  if (esiste(proprio)) return proprio;
  const std::optional<SqlRow> reparto =
      FirstRow(db, QStringLiteral("SELECT IdMagazzinoWip FROM PRDReparti WHERE IdReparto = :IdReparto"),
               {{QStringLiteral("IdReparto"), TextParam(risorsa->Text(QStringLiteral("IdReparto")))}});
  const int delReparto = reparto ? reparto->Int(QStringLiteral("IdMagazzinoWip")) : 0;
  return esiste(delReparto) ? delReparto : 0;
}

// ---------------------------------------------------------------------------
// Users, operators and production units

bool TDMISPrb::TestUtenteXUnitaProd(int IdUtente, const QString& IdUnitaprod) {
  TXDatabase& db = Database();
  prbsql::Imposta(XSQLTestUteXUP, db, LineeTestUteXUP());
  Param(XSQLTestUteXUP, "IdUtente", IdUtente);
  Param(XSQLTestUteXUP, "IdUnitaProd", TextParam(IdUnitaprod));
  XSQLTestUteXUP->Open();
  const int n = Primo(XSQLTestUteXUP);
  XSQLTestUteXUP->Close();
  // One matching row is enough, and repeated rows for the same user and unit make no difference.
  return n > 0;
}

bool TDMISPrb::TestOperatoreXUnitaProd(const QString& IdOperatore, const QString& IdUnitaprod) {
  TXDatabase& db = Database();
  bool numero = false;
  // The code is compared as a number, so 0012 and 12 name the same operator. An empty or
  // non-numeric text returns false without a query.
  const int operatore = IdOperatore.trimmed().toInt(&numero);
  if (!numero) return false;  // operator codes are numbers
  prbsql::Imposta(XSQLTestOpeXUP, db, LineeTestOpeXUP());
  Param(XSQLTestOpeXUP, "IdOperatore", operatore);
  Param(XSQLTestOpeXUP, "IdUnitaProd", TextParam(IdUnitaprod));
  XSQLTestOpeXUP->Open();
  const int n = Primo(XSQLTestOpeXUP);
  XSQLTestOpeXUP->Close();
  return n > 0;
}

// Proposes the unit from the configuration unless several units are in use. In that case a unit
// linked to the user takes precedence, and a user with none still gets the configured one.
QString TDMISPrb::ProponiUnitaProdXUtente(int IdUtente) {
  const auto* sprb01 = ConfigStore().GetSPRB01();
  QString unita = sprb01->IdUnitaProd();
  if (!sprb01->FlUnitaProdMultiple()) return unita;
  TXDatabase& db = Database();
  prbsql::Imposta(qUTXUtente, db, LineeUTXUtente());
  Param(qUTXUtente, "IdUtente", IdUtente);
  qUTXUtente->Open();
  if (!qUTXUtente->IsEmpty()) unita = TestoCampo(qUTXUtente, QStringLiteral("IdUnitaProd"));
  qUTXUtente->Close();
  return unita;
}

// Checks first that the unit exists and is not obsolete today, then that the user may work on it.
// A failed check warns the user and returns false without going on, so one message at most is
// shown.
bool TDMISPrb::ValidaUnitaProdUtente(TXField* FIdUnitaProd, int IdUtente) {
  const QString unita = FIdUnitaProd ? FIdUnitaProd->AsString() : QString();
  if (!ControllaValoreObsoleto(lkPRDUnitaProd, FIdUnitaProd, false, false, dayNumberFromDate(QDate::currentDate()),
                               QStringLiteral("IdUnitaProd"))) {
    Avvisa(proceduremsg::UnitaProduttivaNonValida(unita));
    return false;
  }
  if (!TestUtenteXUnitaProd(IdUtente, unita)) {
    Avvisa(proceduremsg::UtenteNonAbilitato(IdUtente, unita));
    return false;
  }
  return true;
}

// Returns silently when the operator is acceptable and throws otherwise, so callers must let the
// exception through to refuse the value. An empty code is allowed.
void TDMISPrb::ValidaOperatoreMov(TXField* ACampo, const QString& AUnitaProd, const QDateTime& ADataMov) {
  if (!ACampo || ACampo->IsNull() || ACampo->AsString().trimmed().isEmpty()) return;
  if (XIsIntegerType(ACampo->DataType()) && ACampo->AsInteger() == 0) return;  // an integer code is empty at 0
  const QString codice = ACampo->AsString().trimmed();
  bool numero = false;
  const int operatore = codice.toInt(&numero);
  std::optional<SqlRow> r;
  // A code that is not a number skips the query and leaves the row unset, so it ends in the same
  // error as an unknown operator.
  if (numero)
    r = FirstRow(Database(),
                 QStringLiteral("SELECT FlUtilizzo, DataObsoleto FROM PRDOperatori WHERE IdOperatore = :IdOperatore"),
                 {{QStringLiteral("IdOperatore"), operatore}});
  if (!r) throw XException(QStringLiteral("Operatore <%1> non esistente").arg(codice));
  const DayNumber obsoleto = r->Day(QStringLiteral("DataObsoleto"));
  // The day of obsolescence is itself refused: with 10 March stored, a movement on the 9th passes
  // and one on the 10th does not, whatever its time. The test is skipped without a valid movement
  // date, without a stored date, or when FlUtilizzo is not 1.
  if (ADataMov.isValid() && r->Int(QStringLiteral("FlUtilizzo")) == 1 && obsoleto > 0 &&
      std::trunc(dayNumberFromDateTime(ADataMov)) >= std::trunc(obsoleto))
    throw XException(QStringLiteral("L'operatore risulta obsoleto dal %1").arg(Ddmmyyyy(obsoleto)));
  // The link to the unit is checked only when a unit is given, so movements without one accept any
  // valid operator.
  if (!AUnitaProd.isEmpty() && !TestOperatoreXUnitaProd(codice, AUnitaProd))
    throw XException(QStringLiteral("Operatore non abilitato su unità produttiva collegata ad ODL"));
}

// Throws when the product does not exist or its FlTipoCarico is neither 2 nor 3. A missing field
// or an empty code passes, so a required product must be checked elsewhere.
void TDMISPrb::ValidaProdottoTipologia(TXField* ACampo) {
  if (!ACampo || ACampo->AsString().isEmpty()) return;
  const std::optional<SqlRow> r =
      FirstRow(Database(), QStringLiteral("SELECT FlTipoCarico FROM Articoli WHERE IdProdotto = :IdProdotto"),
               {{QStringLiteral("IdProdotto"), ACampo->AsString()}});
  if (!r) throw XException(proceduremsg::kArticoloNonEsistente);
  const int tipo = r->Int(QStringLiteral("FlTipoCarico"));
  if (tipo != 2 && tipo != 3) throw XException(proceduremsg::kTipologiaArticoloNonValida);
}

// Offers the same two kinds that ValidaProdottoTipologia accepts. The two must change together, or
// a search would list products that the check then refuses. The query using it must know the table
// by the name Articoli.
QString TDMISPrb::RicercaProdottoTipologiaSK() { return QStringLiteral("Articoli.FlTipoCarico IN ( 2, 3 )"); }

// ---------------------------------------------------------------------------
// Production barcodes

QString TDMISPrb::ControllaNumeroBarcode(const QString& NumDoc) {
  const QString testo = NumDoc.trimmed();
  // Only a text of exactly 13 digits is read as a barcode: 2000000012347 gives 1234, without its
  // first two digits and its last. Anything else, letters included, comes back trimmed as it was
  // typed.
  if (testo.size() == 13 && SoloCifre(testo)) return NumeroBarcode(testo);
  return testo;
}

// Stricter than ControllaNumeroBarcode: a text with anything but digits gives -1 instead of coming
// back. Digits of another length are taken as the number itself.
QString TDMISPrb::ControllaNumeroBarcodeODL(const QString& NumDoc) {
  const QString testo = NumDoc.trimmed();
  if (!SoloCifre(testo)) return QStringLiteral("-1");
  if (testo.size() == 13) return NumeroBarcode(testo);
  return testo;
}

// Besides plain numbers and order barcodes, this accepts barcodes of a scheduled activity, whose
// second digit is 1, and resolves them to the order they belong to.
QString TDMISPrb::ControllaNumeroBarcodeODLSK(const QString& NumDoc, int& KODLSK) {
  // Cleared first, so that the early returns leave 0 and the caller can tell an activity barcode
  // by a KODLSK other than 0.
  KODLSK = 0;
  const QString testo = NumDoc.trimmed();
  if (!SoloCifre(testo)) return QStringLiteral("-1");
  if (testo.size() != 13) return testo;
  if (testo.at(1) != u'1') return NumeroBarcode(testo);
  // For 2100000012347 the key is 1234. It stays set even if no scheduled phase is found below.
  KODLSK = int(testo.mid(2, 10).toLongLong());
  TXDatabase& db = Database();
  prbsql::Imposta(XSQLLeggiAttivita, db, LineeLeggiAttivita());
  Param(XSQLLeggiAttivita, "KODLSK", KODLSK);
  XSQLLeggiAttivita->Open();
  const bool schedulata = !XSQLLeggiAttivita->IsEmpty();
  const int odl = schedulata ? Primo(XSQLLeggiAttivita) : 0;
  XSQLLeggiAttivita->Close();
  // Without a scheduled phase the whole barcode is returned, not an order number, so the caller
  // must not take the result as an order just because KODLSK is set.
  return schedulata ? QString::number(odl) : testo;
}

// ---------------------------------------------------------------------------
// Operations log

void TDMISPrb::RegistraLogProduzione(int TipoOp, TDataSet* dsDati, const QString& DSCLog) {
  try {
    QStringList righe;
    // Other values of TipoOp, or no dataset, leave the list empty, and the call ends below without
    // writing a log row.
    if (dsDati && (TipoOp == 0 || TipoOp == 1 || TipoOp == 2)) {
      for (TXField* f : dsDati->Fields()) {
        // Calculated and lookup fields are not stored data, and BRVRowVersion is left out too, so
        // neither can produce a log line.
        if (f->FieldKind() != fkData ||
            f->FieldName().compare(QLatin1String("BRVRowVersion"), Qt::CaseInsensitive) == 0)
          continue;
        if (TipoOp == 1) {
          const QVariant vecchio = f->OldValue();
          const QVariant nuovo = f->Value();
          const QString primaT = TestoValore(f, vecchio);
          const QString dopoT = TestoValore(f, nuovo);
          // Null and an empty text print alike, so nullness is compared as well, and a change from
          // one to the other is still logged. Comparing the formatted texts keeps differences
          // beyond 15 digits from showing as changes.
          if (vecchio.isNull() == nuovo.isNull() && primaT == dopoT) continue;
          righe << proceduremsg::RigaLogModifica(f->FieldName(), primaT, dopoT);
        } else {
          righe << proceduremsg::RigaLogValore(f->FieldName(), f->AsString());
        }
      }
    }
    // A change that altered no logged field leaves no trace, which avoids empty log rows.
    if (righe.isEmpty()) return;
    QString testo;
    for (const QString& r : righe) testo += r + QStringLiteral("\r\n");
    TXDatabase& db = Database();
    // The connection is set only while the table is closed and not already on this database. An
    // open table stays on the connection it has.
    if (auto* ct = dynamic_cast<TXClientTable*>(TRSPRDLogOperazioni))
      if (!ct->Active() && ct->DBConnection() != &db) ct->SetDBConnection(&db);
    // A log row that cannot be written is only shown: inside a caller's
    // transaction it is written under a savepoint, so that the caller's
    // work goes on on PostgreSQL too.
    QString errore;
    // The text of a failed write comes back in errore and is thrown again, so that it reaches the
    // same handler as errors met while building the lines.
    if (!db.RunIgnoringErrors(
            [&] {
              RiapriDataSet(TRSPRDLogOperazioni);
              TRSPRDLogOperazioni->Append();
              TRSPRDLogOperazioni->FieldByName(QStringLiteral("Data"))
                  ->SetAsDateTime(QDateTime(QDate::currentDate(), QTime()));
              TRSPRDLogOperazioni->FieldByName(QStringLiteral("Ora"))->SetAsFloat(OraCorrente());
              TRSPRDLogOperazioni->FieldByName(QStringLiteral("PDL"))
                  ->SetAsString(TCartelleSpeciali().NomeComputer().left(80));
              TRSPRDLogOperazioni->FieldByName(QStringLiteral("IdOperatore"))
                  ->SetAsInteger(DatiUtenteCorrente().IdUtente);
              // The description is cut to 50 characters and the computer name above to 80, while
              // the text with the field values is stored whole.
              TRSPRDLogOperazioni->FieldByName(QStringLiteral("Evento"))->SetAsString(DSCLog.left(50));
              TRSPRDLogOperazioni->FieldByName(QStringLiteral("Testo"))->SetAsString(testo);
              TRSPRDLogOperazioni->Post();
            },
            &errore))
      throw XException(errore);
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    // A failure can leave the table with an appended record not yet posted. Closing it drops that
    // record, and the next call opens the table again. The caller is only warned, so its own
    // operation goes on.
    ChiudiSenzaErrori(TRSPRDLogOperazioni);
    Avvisa(proceduremsg::ErroreLogProduzione(DSCLog, MessaggioDi(e)));
  }
}
