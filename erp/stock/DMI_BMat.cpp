/*
 * Generates serial codes, checks their use and derives their state from the recorded movements. A
 * code is assembled from the ordered pieces of a serial class, then tested for uniqueness in the
 * scope set by the configuration, with a new attempt if it is taken. Article and class settings
 * are read from the database on each call, not cached. The state calculation and the movement type
 * lookup serve the code that updates serials; the lookup needs the warehouse module to exist for
 * most document types. Queries go through Database(), which resolves the module's connection at
 * each use.
 */
#include "erp/stock/DMI_BMat.h"

#include <QDate>
#include <QSqlQuery>
#include <climits>

#include "erp/base/DMI_Base.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/stock/DMI_BMag.h"
#include <cmath>
#include "erp/base/VatTables.h"
#include "erp/stock/StockHelpers.h"
#include "erp/stock/StockProcedures.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

using namespace sqlrows;

// Points to the module made last by CreaDMIBMat; the destructor resets it.
TDMIBMat* DMIBMat = nullptr;

namespace {

using stockhelpers::Smat;

const QString kMsgLunghezza =
    QStringLiteral("Il valore inserito nel campo lunghezza, relativo al progressivo, non è corretto");
const QString kMsgEccede =
    QStringLiteral("Impossibile generare la matricola, il progressivo eccede la lunghezza definita");
const QString kMsgTentativi = QStringLiteral(
    "Errore in creazione codice matricola; controllare i protocolli o i codici matricola presenti in base alla classe "
    "di appartenenza ");
// Bounds the search for a free code, so that a class without a counter, which builds the same code
// each time, cannot loop forever.
constexpr int kTentativi = 52;

// Pads with zeros on the left but never cuts: 7 in width 4 gives 0007, while 12345 stays 12345.
// Callers must check the upper limit themselves. A negative width is raised to 0 because QString
// would take it as left alignment.
QString Zeri(qint64 n, int width) { return QStringLiteral("%1").arg(n, std::max(width, 0), 10, QLatin1Char('0')); }

// For 2025, width 2 gives 25 and width 4 gives 2025; another width adds nothing to the code.
QString PezzoAnno(int anno, int width) {
  const QString a = Zeri(anno, 4);
  if (width == 2) return a.right(2);
  if (width == 4) return a;
  return {};
}

// The user's working date takes precedence over the system clock, which is used only when that
// date is invalid.
QDate DataLavoro() {
  const QDate d = DatiUtenteCorrente().Data;
  return d.isValid() ? d : QDate::currentDate();
}

// A fiscal year that is not set falls back to the year of the working date.
int EsercizioCorrente() { return ApplConfig.EsercizioAttuale > 0 ? ApplConfig.EsercizioAttuale : DataLavoro().year(); }

// The greatest number of `lunghezza` digits; 0 when it is no positive 32-bit
// integer.
qint64 Massimo(int lunghezza) {
  // Nine digits is the longest limit that fits a 32-bit integer; ten would reach 9999999999,
  // beyond 2147483647.
  if (lunghezza <= 0 || lunghezza >= 10) return 0;
  qint64 m = 1;
  // For 4 digits m grows to 10000, and the result is 9999.
  for (int i = 0; i < lunghezza; ++i) m *= 10;
  return m - 1;
}

// A LIKE pattern matching texts that begin with `prefisso`: its wildcards
// (and the escape character) stand for themselves.
QString PatternPrefisso(const QString& prefisso) {
  QString p;
  for (const QChar c : prefisso) {
    // With the escape declared in the query, a prefix A_1 becomes A!_1%, so the underscore matches
    // only itself.
    if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('['))
      p += QLatin1Char('!');
    p += c;
  }
  return p + QLatin1Char('%');
}

// The whole text must be a number: " 12 " gives 12, while "12A", an empty text or an overflow
// gives 0.
int ValoreIntero(const QString& s) {
  bool ok = false;
  const int v = s.trimmed().toInt(&ok);
  return ok ? v : 0;
}

}  // namespace

// Settings of one serial class, filled by LeggiClasse. The raw univocaValore is kept beside the
// boolean because CheckUnivoca uses it as a scope, where values other than 0 and 1 also have a
// meaning.
struct TDMIBMat::Classe {
  int tipo = 0;
  bool univoca = false;
  int univocaValore = 0;
  int incremento = 0;
};

TDMIBMat::TDMIBMat(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMIBMat"));
  SetNameRuntime(QStringLiteral("DMIBMat"));
  lkMATClassi = moduleconnection::Lookup(this, "lkMATClassi", "MATClassi");
  TRSMATDettMatricole = moduleconnection::Client(this, "TRSMATDettMatricole", "MATDettMatricole", "KDettMat = -1");
  TRSMATMatricole = moduleconnection::Client(this, "TRSMATMatricole", "MATMatricole", "IdProdotto = ''");
  CreaDatasetProduzione();
  // Binding comes last, when the datasets created above already exist.
  SetDatabase(nullptr);
}

// The test protects the global pointer when a later module has already taken its place.
TDMIBMat::~TDMIBMat() {
  if (DMIBMat == this) DMIBMat = nullptr;
}

// The pointer is kept without ownership being taken here. Null is accepted, and
// moduleconnection::Resolve then decides which connection Database() returns.
void TDMIBMat::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
}

TXDatabase& TDMIBMat::Database() const { return moduleconnection::Resolve(database_); }

// The module's own local connection wins; otherwise the session's LocalDatabase is looked up on
// each call, and its absence raises an exception.
TXDatabase& TDMIBMat::DatabaseLocale() const {
  if (databaseLocale_) return *databaseLocale_;
  if (TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("LocalDatabase"))) return *db;
  throw XException(QStringLiteral("Database temporaneo non disponibile!"));
}

// Each call replaces the global pointer; a module created earlier is not destroyed here.
TDMIBMat* CreaDMIBMat(QObject* owner) {
  DMIBMat = XCreaDataModule<TDMIBMat>(QString::fromLatin1(kDMIBMatClassName), owner);
  return DMIBMat;
}

// Returns false when the article does not exist and then leaves p as it was, so callers test the
// result before reading p.
bool TDMIBMat::LeggiProdotto(const QString& IdProdotto, Prodotto& p) {
  const auto row = FirstRowValues(Database(),
                                  QStringLiteral("SELECT FlGesMatricole, IdClasseMat, GGScadenzaMat, DataAttMatricole "
                                                 "FROM Articoli WHERE IdProdotto = :IdProdotto"),
                                  {{QStringLiteral("IdProdotto"), TextParam(IdProdotto)}});
  if (!row) return false;
  p.gestito = IntOf(row->value(0)) == 1;
  p.classe = TextOf(row->value(1)).trimmed();
  p.giorniScadenza = IntOf(row->value(2));
  p.attivazione = DayOf(row->value(3));
  return true;
}

// A class whose FlUtilizzo is not 0 is treated as missing. On false c keeps its defaults.
bool TDMIBMat::LeggiClasse(const QString& IdClasseMat, Classe& c) {
  const auto row = FirstRowValues(Database(),
                                  QStringLiteral("SELECT FlTipoClasse, FlUnivoca, Incremento FROM MATClassi "
                                                 "WHERE IdClasseMat = :IdClasseMat AND FlUtilizzo = 0"),
                                  {{QStringLiteral("IdClasseMat"), TextParam(IdClasseMat)}});
  if (!row) return false;
  c.tipo = IntOf(row->value(0));
  c.univocaValore = IntOf(row->value(1));
  c.univoca = c.univocaValore == 1;
  c.incremento = IntOf(row->value(2));
  return true;
}

// ---------------------------------------------------------------------------
// Codes

QString TDMIBMat::GeneraCodiceMatricola(const QString& IdProdotto, const QString& IdClasseMat, DayNumber DataCrea,
                                        QString& ErrMsg) {
  // An empty result has two meanings: with ErrMsg set the generation failed, with ErrMsg empty no
  // code was produced and there is nothing to report. Clearing it first keeps an old message from
  // being mistaken for a new one.
  ErrMsg.clear();
  if (IdProdotto.isEmpty() && IdClasseMat.isEmpty()) return {};
  // Day number 0 means no date given, and the working date is used.
  const QDate data = DataCrea != 0 ? dateFromDayNumber(DataCrea) : DataLavoro();
  QString classe = IdClasseMat;
  // The class comes from the article only when the caller gives none. Only then are serial
  // management and the activation date checked; an explicit class skips them.
  if (classe.isEmpty()) {
    Prodotto p;
    if (!LeggiProdotto(IdProdotto, p) || !p.gestito || p.classe.isEmpty() || p.attivazione > dayNumberFromDate(data))
      return {};
    classe = p.classe;
  }
  Classe c;
  // Classes of type 1 get no generated code.
  if (!LeggiClasse(classe, c) || c.tipo == 1) return {};

  struct Pezzo {
    int criterio, lunghezza;
    QString valore;
  };
  // The pieces are read once, before the loop, because each attempt rebuilds the code from the
  // first piece.
  std::vector<Pezzo> pezzi;
  {
    QSqlQuery q = Database().ExecSQL(QStringLiteral("SELECT Criterio, Lunghezza, Valore FROM MATClassiD "
                                                    "WHERE IdClasseMat = :IdClasseMat ORDER BY NumOrdine"),
                                     {{QStringLiteral("IdClasseMat"), TextParam(classe)}});
    while (q.next()) pezzi.push_back({IntOf(q.value(0)), IntOf(q.value(1)), TextOf(q.value(2))});
  }
  const int univoca = Smat()->FlGesUnivoca();
  const int week = data.weekNumber();
  const int mese = data.month();

  for (int tentativo = 0; tentativo < kTentativi; ++tentativo) {
    QString codice;
    for (const Pezzo& p : pezzi) {
      switch (p.criterio) {
        // Fixed text of the piece.
        case 0: codice += p.valore.trimmed(); break;
        case 1: codice += PezzoAnno(EsercizioCorrente(), p.lunghezza); break;
        case 2: codice += PezzoAnno(data.year(), p.lunghezza); break;
        case 3: codice += Zeri(mese, 2); break;
        case 4: codice += Zeri(week, 2); break;
        case 5: codice += Zeri(data.dayOfYear(), 3); break;
        case 6: codice += Zeri(data.day(), 2); break;
        // Half year: June gives 1, July gives 2.
        case 7: codice += QString::number(mese <= 6 ? 1 : 2); break;
        // Four-month period: April gives 1, May gives 2, December gives 3.
        case 8: codice += QString::number((mese - 1) / 4 + 1); break;
        // Quarter: March gives 1, April gives 2.
        case 9: codice += QString::number((mese - 1) / 3 + 1); break;
        // Number from a stored counter, whose scope follows the uniqueness setting: per article,
        // per class, or one shared counter when both keys stay empty. Each attempt calls the
        // counter again.
        case 10: {
          const qint64 massimo = Massimo(p.lunghezza);
          if (massimo == 0) {
            ErrMsg = kMsgLunghezza;
            return {};
          }
          const int valore = ValoreIntero(p.valore);
          QString prodottoContatore, classeContatore;
          bool contatore = true;
          switch (univoca) {
            case 0: prodottoContatore = IdProdotto; break;
            case 1:
              if (c.univoca)
                classeContatore = classe;
              else
                prodottoContatore = IdProdotto;
              break;
            case 2: break;
            // An unknown setting selects no counter, so n becomes 0 and the method returns empty
            // without a message.
            default: contatore = false;
          }
          const int n = contatore ? GetProgressivo(prodottoContatore, classeContatore, valore, c.incremento) : 0;
          if (n <= 0) return {};
          if (n > massimo) {
            // The number does not fit the digits, for example 10000 in length 4. The same counter
            // is called with the opposite increment, to take back the step just made.
            GetProgressivo(prodottoContatore, classeContatore, valore, -c.incremento);
            ErrMsg = kMsgEccede;
            return {};
          }
          codice += Zeri(n, p.lunghezza);
          break;
        }
        // Number derived from the codes already saved, without a counter. The pieces before this
        // one form the prefix to search for, so their order in the class matters.
        case 11: {
          const qint64 massimo = Massimo(p.lunghezza);
          if (massimo == 0) {
            ErrMsg = kMsgLunghezza;
            return {};
          }
          // The search is narrowed by class or by article to agree with the scope that
          // CheckUnivoca applies afterwards.
          const bool perClasse = univoca == 2 || (univoca == 1 && c.univoca);
          QString sql =
              QStringLiteral("SELECT MAX( IdMatricola ) FROM MATMatricole WHERE IdMatricola LIKE :Pattern ESCAPE '!'");
          QVariantMap params{{QStringLiteral("Pattern"), PatternPrefisso(codice)}};
          // An empty filter value means "any".
          if (perClasse && !classe.isEmpty()) {
            sql += QStringLiteral(" AND IdClasseMat = :IdClasseMat");
            params.insert(QStringLiteral("IdClasseMat"), classe);
          } else if (!perClasse && !IdProdotto.isEmpty()) {
            sql += QStringLiteral(" AND IdProdotto = :IdProdotto");
            params.insert(QStringLiteral("IdProdotto"), IdProdotto);
          }
          const auto row = FirstRowValues(Database(), sql, params);
          const QString massimoCodice = row ? TextOf(row->value(0)) : QString();
          // The attempt number is added so that a refused code is not proposed again. With prefix
          // AB, greatest code AB0007, length 4 and increment 1, the first attempt gives AB0008 and
          // the second AB0009. Without saved codes the count starts from the piece's Valore: 100
          // gives 101.
          qint64 n = tentativo + c.incremento;
          if (!massimoCodice.isEmpty())
            n += ValoreIntero(massimoCodice.mid(codice.length(), 255));
          else
            n += ValoreIntero(p.valore);
          if (n <= 0) return {};
          if (n > massimo) {
            ErrMsg = kMsgEccede;
            return {};
          }
          codice += Zeri(n, p.lunghezza);
          break;
        }
        default: break;
      }
    }
    if (codice.isEmpty()) return {};
    // Only a code not yet present in its scope leaves the loop; otherwise the next attempt starts
    // over.
    if (CheckUnivoca(codice, IdProdotto, classe)) return codice;
  }
  ErrMsg = kMsgTentativi;
  return {};
}

// Asks spMATGetProtocollo for the next number of the counter identified by class and article,
// either of which may be empty. The procedure takes the class before the article, the reverse of
// this signature. A missing result raises an exception, so it cannot pass for a number.
int TDMIBMat::GetProgressivo(const QString& IdProdotto, const QString& IdClasseMat, int ValoreIniziale,
                             int Incremento) {
  // Registration must precede the call to the procedure.
  RegistraProcedureMagazzino();
  const XProcedureResult r = Database().CallProcedure(
      QStringLiteral("spMATGetProtocollo"),
      {IdClasseMat, IdProdotto, QString::number(ValoreIniziale), QString::number(Incremento), QStringLiteral("0")});
  if (r.rows.isEmpty() || r.rows.first().isEmpty())
    throw XException(QStringLiteral("Protocollo delle matricole non letto!"));
  return IntOf(r.rows.first().first());
}

// ---------------------------------------------------------------------------
// Checks

bool TDMIBMat::CheckUnivoca(const QString& IdMatricola, const QString& IdProdotto, const QString& IdClasseMat) {
  // Scope 0 looks for the code within the article, 1 within the class, and other values in the
  // whole table. A configured 1 hands the choice to the class itself, through its FlUnivoca.
  int scope = Smat()->FlGesUnivoca();
  if (scope == 1) {
    Classe c;
    // A class that cannot be read falls back to uniqueness within the article.
    scope = LeggiClasse(IdClasseMat, c) ? c.univocaValore : 0;
  }
  QString sql = QStringLiteral("SELECT COUNT( * ) FROM MATMatricole WHERE IdMatricola = :IdMatricola");
  QVariantMap params{{QStringLiteral("IdMatricola"), TextParam(IdMatricola)}};
  if (scope == 0) {
    sql += QStringLiteral(" AND IdProdotto = :IdProdotto");
    params.insert(QStringLiteral("IdProdotto"), TextParam(IdProdotto));
  } else if (scope == 1) {
    sql += QStringLiteral(" AND IdClasseMat = :IdClasseMat");
    params.insert(QStringLiteral("IdClasseMat"), TextParam(IdClasseMat));
  }
  return IntOf(Database().ScalarValue(sql, params)) == 0;
}

// An empty IdMatricola widens the question to whether the article has a detail for any serial.
bool TDMIBMat::CheckMovimentata(const QString& IdMatricola, const QString& IdProdotto) {
  QString sql = QStringLiteral("SELECT COUNT( * ) FROM MATDettMatricole WHERE IdProdotto = :IdProdotto");
  QVariantMap params{{QStringLiteral("IdProdotto"), TextParam(IdProdotto)}};
  if (!IdMatricola.isEmpty()) {
    sql += QStringLiteral(" AND IdMatricola = :IdMatricola");
    params.insert(QStringLiteral("IdMatricola"), IdMatricola);
  }
  return IntOf(Database().ScalarValue(sql, params)) > 0;
}

// The activation day itself counts as active. An unknown article, or one without a class, gives
// false.
bool TDMIBMat::CheckProdottoMatricole(const QString& IdProdotto, DayNumber DataDoc) {
  Prodotto p;
  return LeggiProdotto(IdProdotto, p) && p.gestito && !p.classe.isEmpty() && p.attivazione <= DataDoc;
}

// Blocks a row dated before the article's serials were activated. This is not the opposite of
// CheckProdottoMatricole: an article that is unknown or not managed by serial fails that check,
// yet blocks nothing here.
bool TDMIBMat::BloccaCampoRigo(const QString& IdProdotto, DayNumber DataDoc, bool FlVisMsg) {
  if (!Smat()->FlGesMatricole()) return false;
  Prodotto p;
  const bool blocca = LeggiProdotto(IdProdotto, p) && p.gestito && p.attivazione > DataDoc;
  if (blocca && FlVisMsg) {
    MostraMessaggio(QStringLiteral("Operazione non consentita; il movimento è antecedente alla data di attivazione "
                                   "delle matricole sul prodotto <") +
                        dateFromDayNumber(p.attivazione).toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char('>'),
                    mtWarning, {mbOK});
  }
  return blocca;
}

// A serial counts as fulfilled when another detail refers to one of its details through
// KDettMatEva.
bool TDMIBMat::CheckEvasa(const QString& IdMatricola, const QString& IdProdotto) {
  return IntOf(
             Database().ScalarValue(QStringLiteral("SELECT COUNT( * ) FROM MATDettMatricole M JOIN MATDettMatricole MC "
                                                   "ON MC.KDettMatEva = M.KDettMat WHERE M.IdProdotto = :IdProdotto "
                                                   "AND M.IdMatricola = :IdMatricola"),
                                    {{QStringLiteral("IdProdotto"), TextParam(IdProdotto)},
                                     {QStringLiteral("IdMatricola"), TextParam(IdMatricola)}})) > 0;
}

// ---------------------------------------------------------------------------
// State

int TDMIBMat::CalcolaStatoMatricola(const QString& IdProdotto, const QString& IdMatricola) {
  if (IdProdotto.isEmpty() || IdMatricola.isEmpty())
    throw XException(QStringLiteral("CalcolaStatoMatricola: errore in passaggio parametri"));
  // Returns of loaded goods matter for the state only when this setting is on.
  const bool resi = Smat()->FlUsaMatNoCar();
  // A phase movement that made a stock movement counts through that one.
  const QList<QVariantList> gruppi = [&] {
    QList<QVariantList> out;
    // Quantities are summed in absolute value per movement type, so a sign in the data does not
    // turn a load into an unload. The third column is 1 when the group holds at least one movement
    // whose reason is marked as a customer return. The outer joins keep type 199 details, which
    // have no warehouse movement of their own here.
    QSqlQuery q = Database().ExecSQL(
        QStringLiteral(
            "SELECT D.FlTipoMovimento, SUM( ABS( D.Quantita * D.FlTipoMovimento ) ), "
            "MAX( CASE WHEN D.FlTipoDocumento = 99 AND C.FlTipoCausale = 0 AND C.FlClasse = 1 "
            "AND C.FlTipoMovimento = 0 AND C.FlResiCliQta = 1 THEN 1 ELSE 0 END ) "
            "FROM MATDettMatricole D "
            "LEFT JOIN MovMagazzino M ON ( D.FlTipoDocumento = 99 AND M.KMovMag = D.KRigoDoc ) "
            "LEFT JOIN CausaliMagaz C ON ( C.IdCausale = M.IdCausale ) "
            "LEFT JOIN CLVMovMagazzino F ON ( D.FlTipoDocumento = 199 AND F.KMagTR = D.KRigoDoc ) "
            "WHERE D.IdProdotto = :IdProdotto AND D.IdMatricola = :IdMatricola AND D.FlTipoMovimento <> 0 "
            "AND ( ( D.FlTipoDocumento = 99 AND COALESCE( D.IdFase, '' ) = '' ) "
            "OR ( D.FlTipoDocumento = 199 AND COALESCE( D.IdFase, '' ) <> '' AND COALESCE( F.KMovMag, 0 ) = 0 ) ) "
            "GROUP BY D.FlTipoMovimento"),
        {{QStringLiteral("IdProdotto"), IdProdotto}, {QStringLiteral("IdMatricola"), IdMatricola}});
    while (q.next()) out.append({q.value(0), q.value(1), q.value(2)});
    return out;
  }();
  long double carichi = 0, scarichi = 0;
  bool reso = false;
  for (const QVariantList& g : gruppi) {
    const int tipo = IntOf(g.value(0));
    const long double somma = AmountOf(g.value(1));
    if (tipo > 0) {
      carichi += somma;
      if (resi && IntOf(g.value(2)) != 0) reso = true;
    } else if (tipo < 0) {
      scarichi += somma;
    }
  }
  // Whole pieces, as the integer format compares them.
  const long long c = std::llround(static_cast<double>(carichi));
  const long long s = std::llround(static_cast<double>(scarichi));
  // 0 is never moved, 1 in stock, 2 unloaded, 22 unloaded more than loaded. Loads 2 and unloads 1
  // give 1; 1 and 1 give 2; 1 and 2 give 22.
  if (c == 0 && s == 0) return 0;
  if (c > s) return 1;
  // With equal totals, a customer return among the loads keeps the serial at 1 if the setting
  // allows it.
  if (c == s) return resi && reso ? 1 : 2;
  return 22;
}

int TDMIBMat::CalcolaTipoMovimento(int FlTipoDocumento, int TipoRigo, const QString& IdCausale) {
  // A negative document type counts as a load without consulting the reason.
  if (FlTipoDocumento < 0) return 1;
  switch (FlTipoDocumento) {
    case 3:
    case 5:
    case 16:
    case 30:
    case 98:
    case 133:
    case 202:
    // These types get the fixed value 2 before the warehouse module is needed, so they work even
    // when it has not been created.
    case 212: return 2;
    default: break;
  }
  if (!DMIBMag) throw XException(QStringLiteral("Modulo del magazzino non disponibile!"));
  switch (FlTipoDocumento) {
    case 0:
    case 1:
    case 6:
    case 10:
    case 11:
    case 13:
    // Only these types pass the row type on to the reason lookup; the default below passes 0.
    case 20: return DMIBMag->CausaleMagazzinoTipoCausale(FlTipoDocumento, IdCausale, TipoRigo);
    default: return DMIBMag->CausaleMagazzinoTipoCausale(FlTipoDocumento, IdCausale, 0);
  }
}
