/*
 * Builds the purchasing module's datasets, binds them to a database connection and holds the
 * checks and the VAT counter repair that work directly through SQL. Construction creates the
 * components first and binds them afterwards, because binding walks the module's children. The
 * posting events wired at creation hand accounting and VAT rows to shared handlers and keep the
 * run state Contatore and PrimoRecord. The checks read stored rows through the company connection
 * and compare them with the datasets the caller passes in, moving the cursors of those datasets as
 * they go. Unknown document kinds and missing prerequisites are reported by raising XException.
 */
#include "erp/accounting/DMI_SAcq.h"

#include <QDate>
#include <cmath>

#include "erp/accounting/DMI_BCge.h"
#include "erp/base/Amounts.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XQuery.h"
#include "framework/data/XTable.h"
#include "framework/data/XlkTable.h"

using namespace sqlrows;

// Set by CreaDMISAcq and cleared by the destructor of the instance it points to.
TDMISAcq* DMISAcq = nullptr;

namespace {

// The stored tables of a purchase document kind.
struct TabelleDocumento {
  int tipo;
  const char* righe;
  const char* teste;
  const char* chiave;
};
// The names are pasted into the SQL text of CheckDatiIvaModificati, so they must stay fixed
// literals. The key column has the same name in the row table and the header table, and the edited
// header must have a field of that name too.
constexpr TabelleDocumento kDocumenti[] = {
    {11, "FattureForRighe", "FattureForTeste", "KFattForT"},
    {13, "FattureAutRighe", "FattureAutTeste", "KFattAutT"},
    {21, "CLVFattureRighe", "CLVFattureTeste", "KFattureTT"},
};

// Six decimals, as stored amounts compare.
bool Diversi(const QVariant& a, const QVariant& b) { return ConfrontaValori(6, AmountOf(a), AmountOf(b)) != 0; }

}  // namespace

// CreaComponenti has to run before SetDatabase, which can only bind components that already exist.
// The null argument selects the default company connection until a caller sets another.
TDMISAcq::TDMISAcq(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMISAcq"));
  SetNameRuntime(QStringLiteral("DMISAcq"));
  CreaComponenti();
  SetDatabase(nullptr);
}

TDMISAcq::~TDMISAcq() {
  // The comparison matters when a second instance has replaced this one: destroying the older
  // module must not clear the pointer to the newer.
  if (DMISAcq == this) DMISAcq = nullptr;
}

void TDMISAcq::CreaComponenti() {
  auto lookup = [this](const char* nome, const char* tabella) { return moduleconnection::Lookup(this, nome, tabella); };
  // The third argument is the table's initial condition. One such as "1 = 0" can match no row, so
  // opening the table with it loads nothing from the stored data.
  auto client = [this](const char* nome, const char* tabella, const char* vuoto) {
    return moduleconnection::Client(this, nome, tabella, vuoto);
  };
  auto query = [this](const char* nome) {
    // The module is passed as owner because SetDatabase looks for the queries among its children.
    // No SQL text is assigned here, so it has to be set before a query is opened.
    auto* q = new TXQuery(this);
    q->SetName(QString::fromLatin1(nome));
    return q;
  };
  lkBolleForTeste = lookup("lkBolleForTeste", "BolleForTeste");
  lkBolleForRighe = lookup("lkBolleForRighe", "BolleForRighe");
  lkBolleForTot = lookup("lkBolleForTot", "BolleForTot");
  lkFattureForTeste = lookup("lkFattureForTeste", "FattureForTeste");
  lkFattureForRighe = lookup("lkFattureForRighe", "FattureForRighe");
  lkFattureForTot = lookup("lkFattureForTot", "FattureForTot");
  tFattureForTeste = client("tFattureForTeste", "FattureForTeste", "KFattForT = -1");
  trsFattForT = client("trsFattForT", "FattureForTeste", "KFattForT = -1");
  TRSMovConT = client("TRSMovConT", "MovContabiliT", "KMovConT = -1");
  trsMovCon = client("trsMovCon", "MovContabili", "KMovCon = -1");
  // Built directly instead of through the client helper, so it carries no initial condition. Its
  // row keys come from the OnNewRecord handler below.
  tmpMovCon = new TXTable(this);
  tmpMovCon->SetName(QStringLiteral("tmpMovCon"));
  tmpMovCon->SetTableName(QStringLiteral("t_FattureForMovCont"));
  TRSMovIvaT = client("TRSMovIvaT", "MovIvaT", "KRegIvaT = -1");
  TRSMovIva = client("TRSMovIva", "MovIva", "KRegIva = -1");
  TRSContiSaldi = client("TRSContiSaldi", "ContiSaldi", "IdContoTp = 'AX'");
  TRSProgrIva = client("TRSProgrIva", "ProgressiviIva", "Anno = -1");
  TRSProgrCliFor = client("TRSProgrCliFor", "ProgrCliFor", "Anno = -1");
  TRSProtCont = client("TRSProtCont", "ProtContabili", "Esercizio = -1");
  tmpProtCont = client("tmpProtCont", "ProtContabili", "Esercizio = -1");
  TRSProtIva = client("TRSProtIva", "ProtIVA", "Anno = -1");
  tProtIva = client("tProtIva", "ProtIVA", "Anno = -1");
  TRSProtPart = client("TRSProtPart", "ProtPartite", "Esercizio = -1");
  TRSScadenze = client("TRSScadenze", "Scadenze", "KScadenze = -1");
  TRSScadenzeNew = client("TRSScadenzeNew", "Scadenze", "KScadenze = -1");
  TRSProvvT = client("TRSProvvT", "ProvvigioniT", "KProvvigioniT = -1");
  TRSProvvR = client("TRSProvvR", "ProvvigioniR", "KProvvigioniR = -1");
  TRSProvvTNew = client("TRSProvvTNew", "ProvvigioniT", "KProvvigioniT = -1");
  TRSProvvRNew = client("TRSProvvRNew", "ProvvigioniR", "KProvvigioniR = -1");
  TRSMovComT = client("TRSMovComT", "MovAnaliticaT", "1 = 0");
  TRSMovComm = client("TRSMovComm", "MovAnaliticaR", "1 = 0");
  TRSSaldiCom = client("TRSSaldiCom", "ContiCCRSaldi", "1 = 0");
  TRSCSMovimentiTransitori = client("TRSCSMovimentiTransitori", "CSMovimentiTransitori", "1 = 0");
  TRSNAPMovimentiT = client("TRSNAPMovimentiT", "NAPMovimentiT", "1 = 0");
  TRSNAPMovimentiD = client("TRSNAPMovimentiD", "NAPMovimentiD", "1 = 0");
  TRSLettereIntentoDoc = client("TRSLettereIntentoDoc", "LettereIntentoDoc", "1 = 0");
  TRSMovRitenute = client("TRSMovRitenute", "MovRitenute", "KMovRitenute = -1");
  TRSProgrPercepente = client("TRSProgrPercepente", "ProgrPercepente", "Anno = -1");
  TRSProgrINAIL = client("TRSProgrINAIL", "ProgrINAIL", "Anno = -1");
  qRate = query("qRate");
  qRateS = query("qRateS");
  qDatiRigheF = query("qDatiRigheF");
  qTotali = query("qTotali");
  qSel = query("qSel");
  cdsTotIvaInd = query("cdsTotIvaInd");
  QTestReg = query("QTestReg");
  qTestRegCEE = query("qTestRegCEE");
  qRigheFCCR = query("qRigheFCCR");
  XSQLCheckIva = query("XSQLCheckIva");
  qAppo = query("qAppo");
  qProponiRigo = query("qProponiRigo");
  qPartite = query("qPartite");
  XSQLCancellaCSMovimenti = query("XSQLCancellaCSMovimenti");
  XSQLCercaLettereFat = query("XSQLCercaLettereFat");
  qCheckNCRif = query("qCheckNCRif");
  XSQLLeggiNCAN = query("XSQLLeggiNCAN");
  qCheckDatiIvaModificati = query("qCheckDatiIvaModificati");
  qSelS = query("qSelS");
  XSQLCheckCoerenzaCausaliFTA = query("XSQLCheckCoerenzaCausaliFTA");
  XSQLCheckCoerenzaCausaliFTT = query("XSQLCheckCoerenzaCausaliFTT");
  XSQLLeggiRigheOrdiniRAEE = query("XSQLLeggiRigheOrdiniRAEE");
  XSQLLeggiRigheOrdiniCONAI = query("XSQLLeggiRigheOrdiniCONAI");
  XSQLTesteOrdini = query("XSQLTesteOrdini");
  // Real rows and simulated rows follow the same rule; only real rows move
  // the balances. Each VAT row moves the VAT and supplier progressives.
  trsMovCon->BeforePost = [this](TDataSet* ds) { RigheContBeforePost(ds, true); };
  tmpMovCon->BeforePost = [this](TDataSet* ds) { RigheContBeforePost(ds, false); };
  // Simulated rows take their key from the run counter, incremented before use: with Contatore at
  // 0 the first row gets 1 and the second 2. Resetting the counter while rows remain in the table
  // would repeat keys.
  tmpMovCon->OnNewRecord = [this](TDataSet* ds) {
    ds->FieldByName(QStringLiteral("KMovCon"))->SetAsInteger(++Contatore);
  };
  TRSMovIva->BeforePost = [this](TDataSet* ds) { TRSMovIvaBeforePost(ds); };
  // The flag drops after the post and not before it, so the BeforePost handler of the first VAT
  // row can still see it as true.
  TRSMovIva->AfterPost = [this](TDataSet*) { PrimoRecord = false; };
}

// The pointer is stored as given, null included, and is not owned by the module.
void TDMISAcq::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
  TXDatabase* target = db ? db : BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"));
  // Queries that are already open are passed over and keep their present connection; closed ones
  // move to the new one at once.
  for (QObject* child : children())
    if (auto* q = dynamic_cast<TXQuery*>(child))
      if (!q->Active()) q->SetSQLConnection(target);
}

TXDatabase& TDMISAcq::Database() const { return moduleconnection::Resolve(database_); }

// Only stores the pointer, without rebinding a dataset; DatabaseLocale reads it at its next call.
void TDMISAcq::SetDatabaseLocale(TXDatabase* db) { databaseLocale_ = db; }

// An explicitly set database wins over the session's one. When neither exists it raises, so
// callers never receive an invalid reference.
TXDatabase& TDMISAcq::DatabaseLocale() const {
  if (databaseLocale_) return *databaseLocale_;
  if (TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("LocalDatabase"))) return *db;
  throw XException(QStringLiteral("Database temporaneo non disponibile!"));
}

// Creation goes through the registered class name, so the registry decides which class is built. A
// later call replaces the global without destroying the earlier module.
TDMISAcq* CreaDMISAcq(QObject* owner) {
  DMISAcq = XCreaDataModule<TDMISAcq>(QString::fromLatin1(kDMISAcqClassName), owner);
  return DMISAcq;
}

// Compares from the cheapest test to the dearest: number of rows, header amounts, then row by row,
// stopping at the first difference. Rows are matched by position, so the edited dataset must be in
// NumOrdine order; the same rows in another order can count as changed.
bool TDMISAcq::CheckDatiIvaModificati(int AFlTipoDocumento, TDataSet* ADsTestaDoc, TDataSet* ADsRigheLocale) {
  const TabelleDocumento* doc = nullptr;
  for (const TabelleDocumento& d : kDocumenti)
    if (d.tipo == AFlTipoDocumento) doc = &d;
  if (!doc) throw XException(QStringLiteral("Tipo documento <%1> non previsto").arg(AFlTipoDocumento));
  // Header columns that take part in the comparison. The list feeds both the SELECT and the loop
  // below, so a column added here must exist in the three header tables and in the edited header.
  static const char* const kTesta[] = {"SpeseTrasporto", "SpeseImballo",    "SpeseVarie", "SpeseIncasso",
                                       "Sconto1",        "Sconto2",         "Sconto3",    "Sconto4",
                                       "Sconto5",        "ScontoPagamento", "Cambio"};
  QStringList colonne{QStringLiteral("R.IdIva"), QStringLiteral("R.ImportoNN")};
  for (const char* c : kTesta) colonne << QStringLiteral("T.") + QLatin1String(c);
  // The join repeats the header values on each stored row, which is why reading the first row is
  // enough for them later. A stored header without rows yields an empty list.
  const QList<SqlRow> stored =
      AllRows(Database(),
              QStringLiteral(
                  "SELECT %1 FROM %2 R INNER JOIN %3 T ON ( T.%4 = R.%4 ) WHERE R.%4 = :K ORDER BY R.%4, R.NumOrdine")
                  .arg(colonne.join(QStringLiteral(", ")), QLatin1String(doc->righe), QLatin1String(doc->teste),
                       QLatin1String(doc->chiave)),
              {{QStringLiteral("K"), InteroCampo(ADsTestaDoc, QString::fromLatin1(doc->chiave))}});
  if (!ADsRigheLocale->Active()) ADsRigheLocale->Open();
  // Besides catching added or deleted rows, the equal count keeps stored[i] within range in the
  // loop below. Three stored rows against two edited ones answer true here.
  if (stored.size() != ADsRigheLocale->RecordCount()) return true;
  // With no rows on either side the answer is false without looking at the header; the return also
  // keeps first() away from an empty list.
  if (stored.isEmpty()) return false;
  for (const char* c : kTesta)
    if (Diversi(ADsTestaDoc->FieldByName(QLatin1StringView(c))->AsVariant(),
                stored.first().Value(QString::fromLatin1(c))))
      return true;
  int i = 0;
  // The cursor is not restored: it stays on the differing row after an early return, or at the end
  // after a full pass.
  for (ADsRigheLocale->First(); !ADsRigheLocale->Eof(); ADsRigheLocale->Next(), ++i) {
    const SqlRow& r = stored[i];
    // The VAT code must match exactly as text, while the amount below is compared to six decimals.
    if (TestoCampo(ADsRigheLocale, QStringLiteral("IdIva")) != r.Text(QStringLiteral("IdIva"))) return true;
    if (Diversi(ADsRigheLocale->FieldByName(QStringLiteral("ImportoNN"))->AsVariant(),
                r.Value(QStringLiteral("ImportoNN"))))
      return true;
  }
  return false;
}

// The table of causals depends on the kind, and kind 13, accepted by CheckDatiIvaModificati,
// raises here.
bool TDMISAcq::CheckCoerenzaCausaliFattura(int AFlTipoDocumento, const QString& AIdCausale1,
                                           const QString& AIdCausale2) {
  QString tabella;
  if (AFlTipoDocumento == 11)
    tabella = QStringLiteral("CausaliFattFor");
  else if (AFlTipoDocumento == 21)
    tabella = QStringLiteral("CLVCausaliFatture");
  else
    throw XException(QStringLiteral("Tipo documento <%1> non previsto").arg(AFlTipoDocumento));
  // The self-join counts a pair only when both causals exist and the three fields are equal. A
  // missing causal gives 0, and so does a null in one of the fields, since SQL equality never
  // holds on null.
  const auto r = FirstRowValues(
      Database(),
      QStringLiteral(
          "SELECT COUNT(*) FROM %1 C1 INNER JOIN %1 C2 ON C2.FlTipoDocumento = C1.FlTipoDocumento AND "
          "C2.FlTipoRegistro = C1.FlTipoRegistro AND C2.FlScorporo = C1.FlScorporo WHERE C1.IdCausale = :C1 AND "
          "C2.IdCausale = :C2")
          .arg(tabella),
      {{QStringLiteral("C1"), TextParam(AIdCausale1)}, {QStringLiteral("C2"), TextParam(AIdCausale2)}});
  return r && IntOf((*r)[0]) != 0;
}

// The calculation is delegated to the general accounting module, which must have been created
// before this is called.
DayNumber TDMISAcq::CalcolaDataCompetenzaAcquisti(TDataSet* ATesta, bool AFlFatturaCEE) {
  if (!DMIBCge) throw XException(QStringLiteral("Modulo di contabilità generale non creato"));
  return DMIBCge->AssegnaDataCompetenzaAcquisti(FieldDay(ATesta, QStringLiteral("DataDocEsterno")),
                                                FieldDay(ATesta, QStringLiteral("DataDocumento")), 0, 0,
                                                AFlFatturaCEE ? 1 : 0);
}

DayNumber TDMISAcq::DataCompetenzaDoc(int ATipoData, DayNumber ADataDoc, TDataSet* ATabella) {
  DayNumber data = ADataDoc;
  // Only the whole part of the day number is tested, so a value of 0.5 also counts as missing.
  // Without a table the value stays as it is and is returned by the next line.
  if (std::floor(data) == 0 && ATabella) data = FieldDay(ATabella, QStringLiteral("DataDocumento"));
  if (ATipoData == 0 || std::floor(data) <= 0) return data;
  const QDate d = dateFromDayNumber(std::floor(data));
  // The result is rebuilt from the calendar date, so a time fraction is lost here, whereas kind 0
  // keeps it. For example, 10 February 2024 becomes 29 February 2024.
  return dayNumberFromDate(QDate(d.year(), d.month(), d.daysInMonth()));
}

void TDMISAcq::AggiornaProtocolliIva(const QString& NomeTabella, TDataSet* qProtIva) {
  Q_UNUSED(NomeTabella);
  TXDatabase& db = Database();
  if (!qProtIva->Active()) qProtIva->Open();
  for (qProtIva->First(); !qProtIva->Eof(); qProtIva->Next()) {
    const int anno = InteroCampo(qProtIva, QStringLiteral("Anno"));
    const int tipo = InteroCampo(qProtIva, QStringLiteral("TipoRegistro"));
    const int serie = InteroCampo(qProtIva, QStringLiteral("Serie"));
    const int ultimo = InteroCampo(qProtIva, QStringLiteral("UltimoProt"));
    const QVariantMap chiave{{QStringLiteral("A"), anno}, {QStringLiteral("S"), serie}};
    // The row must exist whatever the register type, because this test comes before unsupported
    // types are skipped.
    if (!FirstRowValues(db, QStringLiteral("SELECT Anno FROM ProtIva WHERE Anno = :A AND Serie = :S"), chiave))
      throw XException(QStringLiteral("Nessuna fattura trovata per l'anno e la serie forniti."));
    // Only register types 1 and 4 have a counter column here; the others leave the name empty and
    // the row is passed over without a write.
    const QString contatore = tipo == 1   ? QStringLiteral("NUltFTRegistroV")
                              : tipo == 4 ? QStringLiteral("NumUltFatturaA")
                                          : QString();
    if (contatore.isEmpty()) continue;
    // The highest VAT protocol registered in the register.
    const auto massimo =
        FirstRowValues(db,
                       QStringLiteral("SELECT MAX( CASE WHEN COALESCE( NRegistrazione, 0 ) <> 0 THEN "
                                      "NRegistrazione ELSE Protocollo END ) FROM MovIvaT WHERE Anno = :A "
                                      "AND TipoRegistro = :T AND NumRegistro = :S"),
                       {{QStringLiteral("A"), anno}, {QStringLiteral("T"), tipo}, {QStringLiteral("S"), serie}});
    const QVariant alto = massimo ? (*massimo)[0] : QVariant();
    // MAX over no rows returns null, and the counter then goes to 0 whatever UltimoProt says.
    // Otherwise it is only written when the maximum is below UltimoProt: with UltimoProt 20, a
    // maximum of 17 writes 17, and a maximum of 20 or more writes nothing.
    if (alto.isNull())
      db.ExecSQL(QStringLiteral("UPDATE ProtIva SET %1 = 0 WHERE Anno = :A AND Serie = :S").arg(contatore), chiave);
    else if (alto.toInt() < ultimo)
      db.ExecSQL(QStringLiteral("UPDATE ProtIva SET %1 = :N WHERE Anno = :A AND Serie = :S").arg(contatore),
                 {{QStringLiteral("N"), alto.toInt()}, {QStringLiteral("A"), anno}, {QStringLiteral("S"), serie}});
  }
}
