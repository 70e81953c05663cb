/*
 * Keeps the yearly progressives of withholding tax and social contributions per payee, and works
 * out from the database what a document or a period owes. The one write path is AggiornaProgPerc,
 * which adds a movement's signed amounts through Accumula; the other rules only read.
 * CalcolaImportiDocumento reads the document's movements and then corrects them with
 * CalcolaImportoEnasarco, while LeggiTotaleCompensi can read back a figure that AggiornaProgPerc
 * accumulated. The reading rules run on the connection given by Database(), so SetDatabase decides
 * which company they see. The progressives are written on the connection that
 * runningtotals::TabellaDi resolves from the caller's dataset.
 */
#include "erp/accounting/DMI_Brda.h"
#include "erp/accounting/AccountingHelpers.h"
#include "erp/accounting/RunningTotals.h"

#include <QDate>
#include <cmath>

#include "erp/base/Amounts.h"
#include "erp/base/ModuleConnection.h"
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

// Set by CreaDMIBrda and cleared by the destructor of the instance it points to, so it is null
// before creation and after destruction.
TDMIBrda* DMIBrda = nullptr;

namespace {

// The days [inizio, fine] as the bounds of a half-open interval of dates.
QVariantMap LimitiPeriodo(const QDate& inizio, const QDate& fine) {
  // With inizio and fine both on the 5th, the bounds are the 5th and the 6th at midnight, so a
  // value stored at 17:30 on the 5th is still inside. Queries must pair them as >= :Inizio and <
  // :FineSucc; a <= on the second bound would let in midnight of the day after.
  return {{QStringLiteral("Inizio"), QDateTime(inizio, QTime(0, 0))},
          {QStringLiteral("FineSucc"), QDateTime(fine.addDays(1), QTime(0, 0))}};
}

// A field of the movement as a bound value: amounts as decimal text, texts
// never NULL.
QVariant ValoreDi(TXField* f) {
  // A NULL amount is bound as 0, so a new progressive row starts with a number. Types that reach
  // the default branch, such as integers and dates, pass as they are, NULL included.
  switch (f->DataType()) {
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: return DecimalText(f->IsNull() ? 0 : f->AsFloat());
    case ftString:
    case ftWideString: return TextParam(f->AsString());
    default: return f->AsVariant();
  }
}

// Segno times the movement's values (target name <- movement name) added to
// the progressive's row in one statement; a new row first takes the key and
// the given fields of the movement. The caller's dataset is read again on the
// row after.
void Accumula(TXDatabase& db, int segno, TDataSet* mov, TDataSet* prog, const QString& tabella,
              const QStringList& chiave, const QStringList& copiati,
              const QList<std::pair<const char*, const char*>>& totali) {
  // The statement runs on the connection found in t, which is resolved from prog with db as the
  // other candidate.
  const runningtotals::TTabellaTotali t = runningtotals::TabellaDi(prog, tabella, db);
  runningtotals::TSommaRiga riga(t.tabella);
  QVariantList valori;
  for (const QString& c : chiave) {
    TXField* f = mov->FieldByName(c);
    // A key column that is not text is read as an integer, so a date or a fractional column cannot
    // serve as a key here.
    if (f->DataType() == ftString || f->DataType() == ftWideString)
      riga.Chiave(c, f->AsString());
    else
      riga.Chiave(c, f->AsInteger());
    // Collected in the order of chiave, because RileggiRiga pairs these values by position with
    // the joined column names, as in IdConto;Anno;IdTipoCollab.
    valori << f->AsVariant();
  }
  // The sign is applied to the value and not to the statement: with Segno -1 an ImportoRda of 200
  // adds -200, which takes back what the same movement added with Segno +1.
  for (const auto& [totale, valore] : totali)
    riga.Somma(QString::fromLatin1(totale), segno * NumeroCampo(mov, QString::fromLatin1(valore)));
  // Codes and rates describe the row when it is born. A later movement with another rate adds its
  // amounts to the existing row and leaves the rate stored there as it was.
  for (const QString& c : copiati) riga.SoloNuova(c, ValoreDi(mov->FieldByName(c)));
  riga.Aggiungi(*t.db);
  runningtotals::RileggiRiga(prog, chiave.join(QLatin1Char(';')), valori);
}

}  // namespace

TDMIBrda::TDMIBrda(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMIBrda"));
  SetNameRuntime(QStringLiteral("DMIBrda"));
  auto lookup = [this](const char* name, const char* table) { return moduleconnection::Lookup(this, name, table); };
  // No fiscal year is -1, so this condition selects no rows.
  tProtRitenute = moduleconnection::Client(this, "tProtRitenute", "ProtRitenute", "Anno = -1");
  lkCodiciTributo = lookup("lkCodiciTributo", "CodiciTributo");
  lkDatiPercepenti = lookup("lkDatiPercepenti", "DatiPercepenti");
  lkSezioniDelega = lookup("lkSezioniDelega", "SezioniDelega");
  lkSediInps = lookup("lkSediInps", "SediInps");
  lkQuadriT = lookup("lkQuadriT", "QuadriMod770T");
  lkQuadriR = lookup("lkQuadriR", "QuadriMod770R");
  lkTributiMin = lookup("lkTributiMin", "TributiMin");
  lkMatricoleInps = lookup("lkMatricoleInps", "MatricoleInps");
  lkAliquoteTributo = lookup("lkAliquoteTributo", "AliquoteTributo");
  lkCodiciInps = lookup("lkCodiciInps", "CodiciInps");
  lkAliquoteInps = lookup("lkAliquoteInps", "AliquoteInps");
  lkAttivitaInps = lookup("lkAttivitaInps", "AttivitaInps");
  lkTributiInps = lookup("lkTributiInps", "TributiInps");
  lkTipiCollab = lookup("lkTipiCollab", "TipiCollab");
  lkMovPercepenti = lookup("lkMovPercepenti", "MovRitenute");
  lkProgrPerc = lookup("lkProgrPerc", "ProgrPercepente");
  lkProtRitenute = lookup("lkProtRitenute", "ProtRitenute");
  lkCodiciInail = lookup("lkCodiciInail", "CodiciInail");
  lkAliquoteInail = lookup("lkAliquoteInail", "AliquoteInail");
  lkSediInail = lookup("lkSediInail", "SediInail");
  lkPosizioniInail = lookup("lkPosizioniInail", "PosizioniInail");
  // Comes last because it binds the datasets of this module, which must exist by then. Passing
  // nullptr leaves the choice of connection to Resolve.
  SetDatabase(nullptr);
}

TDMIBrda::~TDMIBrda() {
  // The comparison keeps the global intact when an older instance is destroyed after a newer one
  // has taken its place.
  if (DMIBrda == this) DMIBrda = nullptr;
}

void TDMIBrda::SetDatabase(TXDatabase* db) {
  // The pointer and the datasets change together; setting only the pointer would leave the lookups
  // on the previous connection while the statements use the new one.
  database_ = db;
  moduleconnection::BindDatasets(this, db);
}

// Resolved again at each call, so a connection set later is picked up without any refresh.
TXDatabase& TDMIBrda::Database() const { return moduleconnection::Resolve(database_); }

TDMIBrda* CreaDMIBrda(QObject* owner) {
  DMIBrda = XCreaDataModule<TDMIBrda>(QString::fromLatin1(kDMIBrdaClassName), owner);
  return DMIBrda;
}

// Updates one row of ProgrPercepente and, when the movement carries INAIL data, one row of
// ProgrINAIL. To change a movement, call it with -1 on the old values and then with +1 on the new
// ones. An XException thrown inside, the two missing-table checks included, ends as a warning and
// false; exceptions of other types go on to the caller.
bool TDMIBrda::AggiornaProgPerc(int Segno, TDataSet* tMov, TDataSet* tProgPerc, TDataSet* tProgInail) {
  try {
    if (!tMov || !tProgPerc) throw XException(QStringLiteral("Progressivi percipienti: tabelle non assegnate"));
    // Both the position and the code are part of the ProgrINAIL key, so a movement with just one
    // of them updates the payee's progressive alone.
    const bool inail = !TestoCampo(tMov, QStringLiteral("IdPosInail")).isEmpty() &&
                       !TestoCampo(tMov, QStringLiteral("IdCodiceInail")).isEmpty();
    if (inail && !tProgInail) throw XException(QStringLiteral("Progressivi Inail: tabella non assegnata"));
    // The transaction must be on the same connection as the row it protects, so the connection is
    // taken from the progressive's own table and not straight from Database().
    TXDatabase& db = *runningtotals::TabellaDi(tProgPerc, QStringLiteral("ProgrPercepente"), Database()).db;
    // The two progressives change together: if the INAIL row fails, the payee's row must not keep
    // the amounts. The last argument is true when the payee's row is the only one to write.
    runningtotals::TuttoONiente(
        db,
        [&] {
          // Source and target names differ in places: ImponibileIrpef comes from ImponibileSogg,
          // ImpRitenute from ImportoRda and SoggettoInps from CompensoInps. SoggettoInps is the
          // column that LeggiTotaleCompensi reads back under the same three-part key.
          Accumula(db, Segno, tMov, tProgPerc, QStringLiteral("ProgrPercepente"),
                   {QStringLiteral("IdConto"), QStringLiteral("Anno"), QStringLiteral("IdTipoCollab")},
                   {QStringLiteral("IdQuadro"), QStringLiteral("IdTributoMin"), QStringLiteral("IdCausalePag"),
                    QStringLiteral("IdTributoInps"), QStringLiteral("IdAttivitaInps"), QStringLiteral("IdSede"),
                    QStringLiteral("PercSoggIrpef"), QStringLiteral("AliquotaIrpef"), QStringLiteral("PercSoggInps"),
                    QStringLiteral("AliquotaInps")},
                   {{"ImpSoggetto", "ImpSoggetto"},
                    {"NonSoggetto", "NonSoggetto"},
                    {"ImponibileIrpef", "ImponibileSogg"},
                    {"ImpRitenute", "ImportoRda"},
                    {"SoggettoInps", "CompensoInps"},
                    {"ImponibileInps", "ImponibileInps"},
                    {"ImportoInps", "ImportoInps"},
                    {"ImportoInpsC", "ImportoInpsC"},
                    {"ImportoInpsA", "ImportoInpsA"}});
          if (inail) {
            // Position and code extend the key, so one payee can have several INAIL rows for the
            // same year and collaboration kind.
            Accumula(*runningtotals::TabellaDi(tProgInail, QStringLiteral("ProgrINAIL"), db).db, Segno, tMov,
                     tProgInail, QStringLiteral("ProgrINAIL"),
                     {QStringLiteral("IdConto"), QStringLiteral("Anno"), QStringLiteral("IdTipoCollab"),
                      QStringLiteral("IdPosInail"), QStringLiteral("IdCodiceInail")},
                     {QStringLiteral("PercSoggInail"), QStringLiteral("AliquotaInail")},
                     {{"CompensoInail", "CompensoInail"},
                      {"ImponibileInail", "ImponibileInail"},
                      {"ImportoInail", "ImportoInail"},
                      {"ImportoInailC", "ImportoInailC"},
                      {"ImportoInailA", "ImportoInailA"}});
          }
          return true;
        },
        !inail);
    return true;
  } catch (const XException& e) {
    MostraMessaggio(e.Message(), mtWarning, {mbOK});
    return false;
  }
}

// Picks between two sources by the kind of body behind the contribution code. Bodies with
// FlTipoEnte 1 are summed from the movements; for the others the stored progressive is enough.
long double TDMIBrda::LeggiTotaleCompensi(TDataSet* tRighe) {
  TXDatabase& db = Database();
  const QString conto = TestoCampo(tRighe, QStringLiteral("IdConto"));
  const QString collab = TestoCampo(tRighe, QStringLiteral("IdTipoCollab"));
  const QDate data = dateFromDayNumber(FieldDay(tRighe, QStringLiteral("DataDocumento")));
  // An invalid document date becomes year 0 instead of an error.
  const int anno = data.isValid() ? data.year() : 0;
  QString codice = TestoCampo(tRighe, QStringLiteral("IdCodiceInps"));
  // The code on the row wins; the default of the collaboration kind is used when the row has none.
  if (codice.isEmpty()) {
    const auto r = FirstRowValues(db, QStringLiteral("SELECT IdCodiceInps FROM TipiCollab WHERE IdTipoCollab = :T"),
                                  {{QStringLiteral("T"), TextParam(collab)}});
    if (r) codice = TextOf((*r)[0]);
  }
  const auto ente = FirstRowValues(db, QStringLiteral("SELECT FlTipoEnte FROM CodiciInps WHERE IdCodiceInps = :C"),
                                   {{QStringLiteral("C"), TextParam(codice)}});
  // This sum spans all the payee's collaboration kinds and codes of such bodies, and it places a
  // movement in the year by the end of its competence period. The progressive further down is
  // instead limited to one collaboration kind.
  if (ente && IntOf((*ente)[0]) == 1) {
    QVariantMap p = LimitiPeriodo(QDate(anno, 1, 1), QDate(anno, 12, 31));
    p.insert(QStringLiteral("IdConto"), TextParam(conto));
    const auto r = FirstRowValues(
        db,
        QStringLiteral("SELECT SUM( M.CompensoInps ) FROM MovRitenute M INNER JOIN CodiciInps C ON C.IdCodiceInps = "
                       "M.IdCodiceInps WHERE M.IdContoTp = 'FO' AND M.IdConto = :IdConto AND M.FlTipoMovimento = 0 "
                       "AND C.FlTipoEnte = 1 AND M.DataFineComp >= :Inizio AND M.DataFineComp < :FineSucc"),
        p);
    return r ? AmountOf((*r)[0]) : 0;
  }
  // Reads the figure kept by AggiornaProgPerc; a payee without a row for that year and kind has 0.
  const auto r = FirstRowValues(
      db,
      QStringLiteral("SELECT SoggettoInps FROM ProgrPercepente WHERE IdConto = :C AND Anno = :A "
                     "AND IdTipoCollab = :T"),
      {{QStringLiteral("C"), TextParam(conto)}, {QStringLiteral("A"), anno}, {QStringLiteral("T"), TextParam(collab)}});
  return r ? AmountOf((*r)[0]) : 0;
}

// Reads the supplier, number, date and TipoLettura from DatiDoc and fills the rest. The result
// fields are zeroed first, so a false for a document without movements leaves no values from an
// earlier call.
bool TDMIBrda::CalcolaImportiDocumento(TDatiDocumentoRit& DatiDoc) {
  DatiDoc.NettoDaPagare = DatiDoc.TotaleDocumento = DatiDoc.ImportoRDA = DatiDoc.ImportoInpsC = 0;
  DatiDoc.ImportoInailC = DatiDoc.EnasarcoC = DatiDoc.EnasarcoA = 0;
  DatiDoc.FlEnasarco = false;
  TXDatabase& db = Database();
  // The day number may carry a time as its fraction; floor keeps the day, so 45000.75 is read as
  // 45000.
  const QDate data = dateFromDayNumber(std::floor(DatiDoc.DataDocumento));
  QVariantMap p = LimitiPeriodo(data, data);
  p.insert(QStringLiteral("IdConto"), TextParam(DatiDoc.IdFornitore));
  p.insert(QStringLiteral("NumDocumento"), TextParam(DatiDoc.NumDocumento));
  auto segnato = [](const char* c) {
    // Movements of kind 0 add and the other kinds subtract: a kind 0 movement of 1000 and a kind 1
    // movement of 300 give 700.
    return QStringLiteral("SUM( CASE WHEN FlTipoMovimento = 0 THEN %1 ELSE -%1 END )").arg(QLatin1String(c));
  };
  // An aggregate without GROUP BY returns a row even when nothing matches. COUNT(*) is therefore
  // the way to tell a document without movements from one whose sums are 0.
  QString sql = QStringLiteral("SELECT COUNT(*), ") + segnato("NettoDaPagare") + QStringLiteral(", ") +
                segnato("TotaleDocumento") + QStringLiteral(", ") + segnato("ImportoRda") + QStringLiteral(", ") +
                segnato("ImportoInpsC") + QStringLiteral(", ") + segnato("ImportoInailC") +
                QStringLiteral(
                    " FROM MovRitenute WHERE IdConto = :IdConto AND NumDocumento = :NumDocumento AND "
                    "DataDocumento >= :Inizio AND DataDocumento < :FineSucc");
  // The signed sums stay in force under this filter, so reading only kind 1 with an amount of 300
  // gives -300.
  if (DatiDoc.TipoLettura != -1) {
    sql += QStringLiteral(" AND FlTipoMovimento = :Tipo");
    p.insert(QStringLiteral("Tipo"), DatiDoc.TipoLettura);
  }
  const auto r = FirstRowValues(db, sql, p);
  if (!r || IntOf((*r)[0]) == 0) return false;
  DatiDoc.NettoDaPagare = AmountOf((*r)[1]);
  DatiDoc.TotaleDocumento = AmountOf((*r)[2]);
  DatiDoc.ImportoRDA = AmountOf((*r)[3]);
  DatiDoc.ImportoInpsC = AmountOf((*r)[4]);
  DatiDoc.ImportoInailC = AmountOf((*r)[5]);
  // Taken before the corrections below: a document with a net amount of 220 that split-payment VAT
  // brings to 0 still returns true.
  const bool risultato = ConfrontaValori(6, DatiDoc.NettoDaPagare, 0) != 0;
  const int split = XZT4Config ? XZT4Config->GetBCGE01()->FlSplitPayment() : 0;
  if (split == 2 || split == 3) {
    const auto iva = FirstRowValues(
        db,
        QStringLiteral("SELECT SUM( Dare ) FROM Scadenze WHERE TipoScadenza = 2 AND IdConto = :IdConto AND "
                       "NumDocumento = :NumDocumento AND DataDocumento >= :Inizio AND DataDocumento < :FineSucc AND "
                       "IdTipoMovimento = 'AC' AND FlScadVista = 1"),
        p);
    const long double ivaSplit = iva ? AmountOf((*iva)[0]) : 0;
    // The VAT on these due dates is not paid to the supplier, so it leaves both totals: a document
    // of 1220 with 220 of such VAT becomes 1000.
    DatiDoc.TotaleDocumento -= ivaSplit;
    DatiDoc.NettoDaPagare -= ivaSplit;
  }
  long double c = 0, a = 0;
  if (CalcolaImportoEnasarco(DatiDoc.IdFornitore, DatiDoc.NumDocumento, DatiDoc.DataDocumento, c, a)) {
    // The payee's share leaves the document total and the INPS share but not NettoDaPagare. With
    // an ImportoInpsC of 80 and c at 100 the difference is -20, which the next test brings to 0.
    DatiDoc.TotaleDocumento -= c;
    DatiDoc.ImportoInpsC -= c;
    // The payee's share never goes below 0.
    if (ConfrontaValori(DecValori(), DatiDoc.ImportoInpsC, 0) < 0) DatiDoc.ImportoInpsC = 0;
    DatiDoc.EnasarcoC = c;
    DatiDoc.EnasarcoA = a;
    DatiDoc.FlEnasarco = true;
  }
  return risultato;
}

// Finds the accounting entries through the supplier's row that carries the document number and
// date, then reads all rows of the same year and protocol. This is how rows on other accounts,
// which need not name the supplier, are reached.
bool TDMIBrda::CalcolaImportoEnasarco(const QString& IdFornitore, const QString& NumDocumento, DayNumber DataDocumento,
                                      long double& EnasarcoC, long double& EnasarcoA) {
  EnasarcoC = EnasarcoA = 0;
  const QDate data = dateFromDayNumber(std::floor(DataDocumento));
  QVariantMap p = LimitiPeriodo(data, data);
  p.insert(QStringLiteral("IdConto"), TextParam(IdFornitore));
  p.insert(QStringLiteral("NumDocumento"), TextParam(NumDocumento));
  const auto righe =
      AllRows(Database(),
              QStringLiteral(
                  "SELECT M.IdContoTp, M.Dare, M.Avere, P.FlTipoConto FROM MovContabili M LEFT JOIN PianoConti P ON "
                  "P.IdContoTp = M.IdContoTp AND P.IdConto = M.IdConto WHERE M.FlOrigine = 9 AND EXISTS ( SELECT "
                  "F.KMovCon FROM MovContabili F WHERE F.Esercizio = M.Esercizio AND F.Protocollo = M.Protocollo AND "
                  "F.IdContoTp = 'FO' AND F.IdConto = :IdConto AND F.NumDocumento = :NumDocumento AND "
                  "F.DataDocumento >= :Inizio AND F.DataDocumento < :FineSucc AND F.FlOrigine = 9 )"),
              p);
  for (const SqlRow& r : righe) {
    // Debit minus credit. A supplier row with Dare 80 puts 80 in EnasarcoC and a row of 80 in
    // debit on an account with FlTipoConto 3 puts 80 in EnasarcoA; rows on other accounts count
    // for neither.
    const long double saldo = r.Amount(QStringLiteral("Dare")) - r.Amount(QStringLiteral("Avere"));
    if (r.Text(QStringLiteral("IdContoTp")).trimmed().compare(QLatin1String("FO"), Qt::CaseInsensitive) == 0)
      EnasarcoC += saldo;
    else if (r.Int(QStringLiteral("FlTipoConto")) == 3)
      EnasarcoA += saldo;
  }
  // True means that an entry exists, even if both shares come to 0; the caller sets FlEnasarco on
  // this answer.
  return !righe.isEmpty();
}

long double TDMIBrda::VerificaMinimale(const QString& IdConto, const QString& IdCodiceInps, int Anno, int Mese,
                                       long double Compenso, long double ImportoInpsC, long double ImportoInpsA) {
  TXDatabase& db = Database();
  const int dec = DecValori();
  // Looks for the bracket that contains Compenso. When Compenso is the shared limit of two
  // brackets, the descending order picks the one with the higher ImportoA.
  const auto r = FirstRowValues(db,
                                QStringLiteral("SELECT Minimale, PeriodicitaMinimale FROM AliquoteInps WHERE "
                                               "IdCodiceInps = :C AND Anno = :A AND ImportoDa <= :Compenso AND "
                                               "ImportoA >= :Compenso ORDER BY ImportoA DESC"),
                                {{QStringLiteral("C"), TextParam(IdCodiceInps)},
                                 {QStringLiteral("A"), Anno},
                                 {QStringLiteral("Compenso"), DecimalText(Compenso)}});
  const long double minimale = r ? AmountOf((*r)[0]) : 0;
  if (ConfrontaValori(dec, minimale, 0) == 0) return 0;
  int periodicita = r ? IntOf((*r)[1]) : 0;
  // A periodicity left at 0 counts as one yearly period, which also keeps the divisions below from
  // dividing by zero.
  if (periodicita == 0) periodicita = 1;
  // A yearly minimum of 400 with periodicity 4 asks for 100 in each period.
  const long double minimoPeriodo = ArrotondaValore(dec, minimale / periodicita);
  // A periodicity above 12 checks every month (its 12 / periodicity is 0).
  const int passo = std::max(1, 12 / periodicita);
  // The check falls on the last month of a period. Periodicity 4 gives a step of 3, so months 3,
  // 6, 9 and 12 are checked and the others return 0; periodicity 1 gives 12, so December alone is
  // checked.
  if (Mese < 1 || Mese > 12 || Mese % passo != 0) return 0;
  // Yearly periods start in January and quarterly ones two months before Mese, so June covers
  // April to June; Mese - 2 cannot fall below 1 because Mese is a multiple of 3 here. With
  // periodicity 12 the period is Mese itself.
  const int meseInizio = periodicita == 1 ? 1 : periodicita == 4 ? Mese - 2 : Mese;
  const QDate inizio(Anno, meseInizio, 1);
  // Going to the next month and back one day gives the right end for each month length, leap years
  // included.
  const QDate fine = QDate(Anno, Mese, 1).addMonths(1).addDays(-1);
  QVariantMap p = LimitiPeriodo(inizio, fine);
  p.insert(QStringLiteral("IdConto"), TextParam(IdConto));
  p.insert(QStringLiteral("C"), TextParam(IdCodiceInps));
  const auto versato = FirstRowValues(
      db,
      QStringLiteral("SELECT SUM( ImportoInpsA + ImportoInpsC ) FROM MovRitenute WHERE IdContoTp = 'FO' AND IdConto = "
                     ":IdConto AND IdCodiceInps = :C AND FlTipoMovimento = 0 AND DataFineComp >= :Inizio AND "
                     "DataFineComp < :FineSucc"),
      p);
  // Adds the caller's current amounts to those stored, so the current movement must not be saved
  // yet or it would count twice. With a minimum of 100, 40 stored and 10 plus 20 passed in, 70 is
  // paid and 30 is returned.
  const long double pagato = ImportoInpsC + ImportoInpsA + (versato ? AmountOf((*versato)[0]) : 0);
  if (ConfrontaValori(dec, pagato, minimoPeriodo) < 0) return minimoPeriodo - pagato;
  return 0;
}

// Counts movements of any kind and year, so a single old one is enough for true.
bool TDMIBrda::EsisteMovRitenuteFornitore(const QString& AIdFornitore) {
  return Database()
             .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM MovRitenute WHERE IdContoTp = 'FO' AND IdConto = :C"),
                          {{QStringLiteral("C"), TextParam(AIdFornitore)}})
             .toInt() > 0;
}
