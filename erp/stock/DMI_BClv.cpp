/*
 * Answers questions about the work cycles of products and the phases of production orders, and
 * rebuilds the table that maps calendar days to period numbers. One column list joins technical
 * sheets, cycles and phases; the single-phase finder, the cycle readers and the existence check
 * each append their own WHERE to it. The module builds its datasets once, in its constructor, and
 * then binds them to a database; a null database is kept as null and resolved when a query needs
 * it. The finder is built after construction, or by the first method that needs it, and is
 * replaced when the database changes. Dates are cut to the whole day before they are compared, and
 * keys read back from a row are compared without regard to outer blanks and letter case.
 */
#include "erp/stock/DMI_BClv.h"

#include <QDate>
#include <QRegularExpression>
#include <QWidget>
#include <cmath>

#include "erp/base/DMI_Base.Routines.h"
#include "erp/base/ModuleConnection.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/stock/DistintaBase.h"
#include "erp/stock/StockHelpers.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBEdit.h"
#include "framework/data/XClientTable.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XOwnTransaction.h"
#include "framework/data/XQuery.h"
#include "framework/data/XSQLDataSet.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/MdiMainBase.h"

using namespace sqlrows;

// Set by CreaDMIBClv and cleared by the destructor of the module it points to, so it is null
// before creation and after destruction.
TDMIBClv* DMIBClv = nullptr;

namespace {

using stockhelpers::Parametro;

// Ends with a blank because callers append their WHERE directly. The inner joins drop sheets
// without phases, while the left joins keep a phase whose article or CLVFasi row is missing. Such
// a phase gets FlUtilizzo -1, which is neither 0 (accepted by LeggiCicloBase) nor 1 (obsolete in
// Locate). A null or empty IdFasePrec gives FlControllaFase 0.
const QString kColonneFase = QStringLiteral(
    "SELECT S.IdProdotto, S.IdVariante, C.NumSequenza, C.IdFase, C.IdUm, C.Quantita, C.Costo, C.CostoForfait, "
    "C.IdFornitorePref, C.IdFasePrec, C.IdFaseSucc, CASE WHEN C.IdFasePrec <> '' THEN 1 ELSE 0 END AS "
    "FlControllaFase, A.FlTipoValFP, COALESCE( F.FlUtilizzo, -1 ) AS FlUtilizzo, COALESCE( F.DsFase, '' ) AS DsFase, "
    "C.FlFaseEsterna, S.DataInizio, S.DataFine, C.LavorazioneHH, C.LavorazioneMM, C.LavorazioneSS, C.LavorazioneMS, "
    "C.SetupHH, C.SetupMM, C.SetupSS, C.CostoAggiuntivo, S.IdAlternativa, C.IdRisorsaPref, C.IdCiclo, "
    "COALESCE( F.FlFaseCapacita, 0 ) AS FlFaseCapacita, C.CapacitaQta FROM PRDArticoliSchedeT S INNER JOIN "
    "PRDSchedaTecnicaT T ON T.KSchedaTecT = S.KSchedaTecT INNER JOIN PRDCicliFasi C ON C.IdCiclo = T.IdCiclo LEFT "
    "JOIN Articoli A ON A.IdProdotto = S.IdProdotto LEFT JOIN CLVFasi F ON F.IdFase = C.IdFase ");

// Outer blanks are ignored so that a value padded by a fixed-length column still equals the one
// asked for.
bool UgualeSenzaSpazi(const QString& a, const QString& b) {
  return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Drops the time of day: 45000.75 becomes 45000. Without it, a time on the last valid day would
// fall after DataFine.
DayNumber SoloGiorno(DayNumber d) { return std::floor(d); }

DayNumber Data(TDataSet* ds, const char* campo) { return FieldDay(ds, QString::fromLatin1(campo)); }

// A name that is absent from the SQL raises an exception that names it, rather than following a
// null pointer. Callers therefore set a parameter just when its condition is in the text.
void ParametroQ(TXQuery* q, const char* nome, const QVariant& valore) {
  TXParam* p = q->ParamByName(QString::fromLatin1(nome));
  if (!p) throw XException(QStringLiteral("Parametro <%1> non trovato").arg(QString::fromLatin1(nome)));
  p->SetValue(valore);
}

// An ORDER BY list of the caller: column names, dots, commas, ASC and DESC.
void ControllaOrdinamento(const QString& orderBy) {
  // The ordering is pasted into the SQL text, since column names cannot be passed as parameters.
  // Quotes, brackets, semicolons and operators do not match the pattern; an empty list does and
  // means no ordering.
  static const QRegularExpression ok(QStringLiteral("^[A-Za-z0-9_., ]*$"));
  if (!ok.match(orderBy).hasMatch()) throw XException(QStringLiteral("Ordinamento non valido <%1>").arg(orderBy));
}

const TXZT4ConfigSPRB02* Sprb02() { return ConfigStore().GetSPRB02(); }

// Searches lines of the form name=value; the first line with the name wins. The value runs from
// the first equals sign, so A=b=c gives b=c for A. A line that starts with the equals sign is
// skipped, and an absent name gives an empty text, the same as an empty value.
QString OpzioneUtente(const QString& nome) {
  for (const QString& riga : UtenteCorrente().Opzioni) {
    const qsizetype eq = riga.indexOf(u'=');
    if (eq > 0 && riga.left(eq).trimmed().compare(nome, Qt::CaseInsensitive) == 0) return riga.mid(eq + 1).trimmed();
  }
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------
// TXDatiCicloFase

TXDatiCicloFase::TXDatiCicloFase(TXDatabase* DB) : FQuery(std::make_unique<TXSQLDataSet>()) {
  FQuery->SetSQLConnection(DB);
  // An XException while reading the configuration does not stop the construction; the activation
  // date then stays 0.
  try {
    FDataAttivazione = ConfigStore().GetSPRB01()->DataAttivazione();
  } catch (const XException&) {
    FDataAttivazione = 0;
  }
  SetCommandText();
}

TXDatiCicloFase::~TXDatiCicloFase() = default;

QString TXDatiCicloFase::GetElencoCampi() { return kColonneFase; }

// A negative alternative switches the last condition off in the SQL. Callers that accept any
// alternative pass -1, the value that Locate also treats as a wildcard when it checks the row.
void TXDatiCicloFase::SetCommandText() {
  FQuery->SetCommandText(GetElencoCampi() +
                         QStringLiteral("WHERE S.IdProdotto = :IdProdotto AND S.IdVariante = :IdVariante AND C.IdFase "
                                        "= :IdFase AND :Data BETWEEN S.DataInizio AND S.DataFine AND ( :IdAlternativa "
                                        "< 0 OR S.IdAlternativa = :IdAlternativa )"));
}

// Runs the query for one phase and copies the first row into the fields, so that the accessors
// work on copies and the query can be closed again. After a failed search the fields hold the
// requested keys and neutral values.
bool TXDatiCicloFase::Locate(const QString& IdProdotto, const QString& IdVariante, const QString& IdFase,
                             DayNumber DataRicerca, int IdAlternativa) {
  if (FQuery->Active()) FQuery->Close();
  // The finder may have been built with a null database, so the connection is resolved here at the
  // latest.
  if (!FQuery->SQLConnection()) FQuery->SetSQLConnection(&moduleconnection::Resolve(nullptr));
  Parametro(FQuery.get(), "IdProdotto", TextParam(IdProdotto));
  Parametro(FQuery.get(), "IdVariante", TextParam(IdVariante));
  Parametro(FQuery.get(), "IdFase", TextParam(IdFase));
  Parametro(FQuery.get(), "Data", MidnightOf(SoloGiorno(DataRicerca)));
  Parametro(FQuery.get(), "IdAlternativa", IdAlternativa);
  FQuery->Open();
  TDataSet* q = FQuery.get();
  const DayNumber giorno = SoloGiorno(DataRicerca);
  // Just the first row is examined. It is checked again because the server may compare texts more
  // loosely than UgualeSenzaSpazi does; a row that differs in more than blanks or case counts as
  // not found. Both ends of the validity range are included.
  const bool trovato = !q->IsEmpty() && UgualeSenzaSpazi(TestoCampo(q, "IdProdotto"), IdProdotto) &&
                       UgualeSenzaSpazi(TestoCampo(q, "IdVariante"), IdVariante) &&
                       UgualeSenzaSpazi(TestoCampo(q, "IdFase"), IdFase) &&
                       (IdAlternativa == -1 || InteroCampo(q, "IdAlternativa") == IdAlternativa) &&
                       SoloGiorno(Data(q, "DataInizio")) <= giorno && giorno <= SoloGiorno(Data(q, "DataFine"));
  // The requested keys stand if the search fails; on success they are replaced below by the
  // spelling stored in the database.
  FIdProdotto = IdProdotto;
  FIdVariante = IdVariante;
  FIdFase = IdFase;
  // Each value is reset so that nothing from an earlier successful search can be read after this
  // one fails.
  if (!trovato) {
    FNumSequenza = 0;
    FIdUM.clear();
    FQuantita = FCosto = FCostoForfait = 0;
    FIdFornitorePref.clear();
    FIdFasePrec.clear();
    FIdFaseSucc.clear();
    FFlControllaFase = 0;
    FFlTipoValFP = 0;
    FObsoleto = false;
    FQuery->Close();
    return false;
  }
  FIdProdotto = TestoCampo(q, "IdProdotto");
  FIdVariante = TestoCampo(q, "IdVariante");
  FIdFase = TestoCampo(q, "IdFase");
  FNumSequenza = InteroCampo(q, "NumSequenza");
  FIdUM = TestoCampo(q, "IdUm");
  FQuantita = NumeroCampo(q, "Quantita");
  FCosto = NumeroCampo(q, "Costo");
  FCostoForfait = NumeroCampo(q, "CostoForfait");
  FIdFornitorePref = TestoCampo(q, "IdFornitorePref");
  FIdFasePrec = TestoCampo(q, "IdFasePrec");
  FIdFaseSucc = TestoCampo(q, "IdFaseSucc");
  FFlControllaFase = InteroCampo(q, "FlControllaFase");
  FFlTipoValFP = InteroCampo(q, "FlTipoValFP");
  // A 0 on the article, or no article row, means that the general setting from the configuration
  // applies.
  if (FFlTipoValFP == 0) FFlTipoValFP = ConfigStore().GetSPRB01()->FlTipoValFP();
  FObsoleto = InteroCampo(q, "FlUtilizzo") == 1;
  FQuery->Close();
  return true;
}

// ---------------------------------------------------------------------------
// The module

TDMIBClv::TDMIBClv(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMIBClv"));
  SetNameRuntime(QStringLiteral("DMIBClv"));
  lkCLVFasi = moduleconnection::Lookup(this, "lkCLVFasi", "CLVFasi");
  // Creates a named dataset with the module as its parent. The two created with an empty text
  // receive their SQL from the method that opens them, because it is composed at run time.
  auto sql = [this](const char* name, const QString& text) {
    auto* ds = new TXSQLDataSet(this);
    ds->SetName(QString::fromLatin1(name));
    if (!text.isEmpty()) ds->SetCommandText(text);
    return ds;
  };
  qEsisteCiclo = sql("qEsisteCiclo", {});
  qDBSKDatiTesta = sql("qDBSKDatiTesta", {});
  XSQLLeggiIdAlternativa = sql("XSQLLeggiIdAlternativa",
                               QStringLiteral("SELECT IdAlternativa FROM CLVOrdiniRighe WHERE KOrdTR = :KOrdineR"));
  // The day must lie within the sheet's range, ends included. If several preferred sheets qualify,
  // the lowest KArtSktT comes first and is the one TrovaAlternativa reads.
  XSQLCercaAlternativa = sql(
      "XSQLCercaAlternativa",
      QStringLiteral("SELECT IdAlternativa FROM PRDArticoliSchedeT WHERE IdProdotto = :IdProdotto AND IdVariante = "
                     ":IdVariante AND DataInizio <= :Data AND DataFine >= :Data AND FlAltPref = 1 ORDER BY KArtSktT"));
  // There is no end date here: the row with the latest start not after the day applies until a
  // newer one starts. With starts on 1 January and 1 June, a day in May gets the January row and a
  // day in July the June row. Equal starts are settled by the higher key.
  XSQLCercaAlternativaCli =
      sql("XSQLCercaAlternativaCli",
          QStringLiteral("SELECT IdAlternativa FROM PRDAltClienti WHERE IdCliente = :IdCliente AND IdProdotto = "
                         ":IdProdotto AND IdVariante = :IdVariante AND DataInizio <= :Data ORDER BY DataInizio DESC, "
                         "KAltCliente DESC"));
  XSQLDatiComponente =
      sql("XSQLDatiComponente", QStringLiteral("SELECT FlTipoCarico FROM Articoli WHERE IdProdotto = :IdComponente"));
  XSQLEliminaDatePeriodi = sql("XSQLEliminaDatePeriodi", QStringLiteral("DELETE FROM PRDDatePeriodi"));
  // The years are taken from the dates here: the servers' year functions differ.
  XSQLNumAnni = sql("XSQLNumAnni", QStringLiteral("SELECT MIN( Data ) AS DataInizio, MAX( Data ) AS DataFine FROM "
                                                  "PRDCalendariChiusure"));
  XSQLLeggiPeriodi = sql("XSQLLeggiPeriodi", QStringLiteral("SELECT * FROM PRDCfgPeriodi ORDER BY KConfigurazione"));
  // The rows written by PRD_GenerazioneDatePeriodi have a date, so this condition keeps them from
  // being loaded: the table serves for appending.
  TRSPRDDatePeriodi = moduleconnection::Client(this, "TRSPRDDatePeriodi", "PRDDatePeriodi", "Data IS NULL");
  // Returns the phase's own number beside the highest of its production order, so that
  // UltimaFaseODP can decide from a single row.
  XSQLUltimaFaseODP = sql(
      "XSQLUltimaFaseODP",
      QStringLiteral("SELECT F.NumSequenza, ( SELECT MAX( F2.NumSequenza ) FROM PRDODLFasi F2 WHERE F2.KODP = F.KODP ) "
                     "AS MaxSequenza FROM PRDODLFasi F WHERE F.KODL = :KODL ORDER BY F.KODLFase"));
  XSQLKODLOrdTer = sql("XSQLKODLOrdTer",
                       QStringLiteral("SELECT KRigoDoc FROM CLVRichiesteLav WHERE KOrdTR = :KRigo AND FlTipoDoc = 32 "
                                      "ORDER BY KRicLav"));
  // The neighbours in the production order: the nearest sequence numbers
  // below and above (with consecutive numbers: -1 and +1).
  XSQLFaseSuccODL =
      sql("XSQLFaseSuccODL",
          QStringLiteral("SELECT S.IdFase FROM PRDODLFasi F INNER JOIN PRDODLFasi S ON S.KODP = F.KODP WHERE F.KODL = "
                         ":KODL AND S.NumSequenza = ( SELECT MIN( S2.NumSequenza ) FROM PRDODLFasi S2 WHERE S2.KODP = "
                         "F.KODP AND S2.NumSequenza > F.NumSequenza ) ORDER BY S.KODLFase"));
  // With sequence numbers 10, 20 and 40, the phase at 20 gets the phases at 10 and 40. At either
  // end of the order the missing neighbour is an empty text, not null. MIN( IdFase ) reduces
  // several phases with the same number to one, as a subquery used as a column must give one
  // value.
  XSQLDatiFaseODL = sql(
      "XSQLDatiFaseODL",
      QStringLiteral("SELECT F.KODL, COALESCE( ( SELECT MIN( P.IdFase ) FROM PRDODLFasi P WHERE P.KODP = F.KODP AND "
                     "P.NumSequenza = ( SELECT MAX( P2.NumSequenza ) FROM PRDODLFasi P2 WHERE P2.KODP = F.KODP AND "
                     "P2.NumSequenza < F.NumSequenza ) ), '' ) AS IdFasePrec, COALESCE( ( SELECT MIN( S.IdFase ) FROM "
                     "PRDODLFasi S WHERE S.KODP = F.KODP AND S.NumSequenza = ( SELECT MIN( S2.NumSequenza ) FROM "
                     "PRDODLFasi S2 WHERE S2.KODP = F.KODP AND S2.NumSequenza > F.NumSequenza ) ), '' ) AS IdFaseSucc "
                     "FROM PRDODLFasi F WHERE F.KODL = :KODL ORDER BY F.KODLFase"));
  // Goes from the order detail to its row, from there to the request of document type 32, and on
  // to the components of the KODL held in KRigoDoc. A null variant on the component is compared as
  // an empty text.
  XSQLLeggiCompDaOrdTD = sql(
      "XSQLLeggiCompDaOrdTD",
      QStringLiteral("SELECT C.FlMaterialeDaCliente FROM CLVOrdiniDet D INNER JOIN CLVOrdiniRighe R ON R.KOrdTR = "
                     "D.KOrdTR INNER JOIN CLVRichiesteLav L ON L.KRicLav = R.KRicLav AND L.FlTipoDoc = 32 INNER JOIN "
                     "PRDODLComponenti C ON C.KODL = L.KRigoDoc WHERE D.KOrdTD = :KOrdTD AND C.IdComponente = "
                     ":IdComponente AND COALESCE( C.IdVarianteComp, '' ) = :IdVarianteComp ORDER BY C.KODLC"));
  CreaComponentiFasi();
  // Comes last so that the datasets exist when they are bound. The finder is still empty at this
  // point, so SetDatabase does not build one.
  SetDatabase(nullptr);
}

TDMIBClv::~TDMIBClv() {
  XDataModuleDestroy();
  // The global may already point to a newer module; destroying an older one must not clear it.
  if (DMIBClv == this) DMIBClv = nullptr;
}

// Null is a valid argument: it is stored as such, and Database() resolves it at each use. An
// existing finder is rebuilt because it received its connection at construction, so the result of
// its last Locate is lost.
void TDMIBClv::SetDatabase(TXDatabase* db) {
  database_ = db;
  moduleconnection::BindDatasets(this, db);
  if (datiCicloFase_) datiCicloFase_ = GetClasseDatiCicloFase()(db);
}

TXDatabase& TDMIBClv::Database() const { return moduleconnection::Resolve(database_); }

// Brings a dataset onto the module's current database just before use. An open dataset is closed
// before its connection changes. The reading methods that call this close their dataset when done,
// so the next Open runs with the new parameters.
void TDMIBClv::Collega(TXSQLDataSet* ds) const {
  TXDatabase* db = &Database();
  if (ds->SQLConnection() != db) {
    if (ds->Active()) ds->Close();
    ds->SetSQLConnection(db);
  }
}

void TDMIBClv::XDataModuleCreate() { datiCicloFase_ = GetClasseDatiCicloFase()(database_); }

// May run more than once, since resetting an empty pointer does nothing.
void TDMIBClv::XDataModuleDestroy() { datiCicloFase_.reset(); }

// Creates the module through its registered class name, then runs the second step that builds the
// finder. Creation may yield null, which is passed on to the caller. A module created earlier is
// not deleted here; the global just stops pointing to it.
TDMIBClv* CreaDMIBClv(QObject* owner) {
  DMIBClv = XCreaDataModule<TDMIBClv>(QString::fromLatin1(kDMIBClvClassName), owner);
  if (DMIBClv) DMIBClv->XDataModuleCreate();
  return DMIBClv;
}

// Returns a function that builds the finder. SetDatabase and XDataModuleCreate both go through it,
// so the class is chosen in one place.
TXClasseDatiCicloFase TDMIBClv::GetClasseDatiCicloFase() {
  return [](TXDatabase* db) { return std::make_unique<TXDatiCicloFase>(db); };
}

// ---------------------------------------------------------------------------
// Cycles

int TDMIBClv::LeggiCicloBase(TXQuery* qDati, TXTipoLetturaCiclo TipoSelezione, int TipoRicerca, const QString& IdCiclo,
                             const QString& IdProdotto, const QString& IdVariante, DayNumber DataRicerca,
                             int IdAlternativa, const QString& vOrderBY) {
  // The finder supplies the column list, so it must exist before the SQL is put together. This
  // method is the common core of the two cycle readers: it rewrites the caller's query, leaves it
  // open on the result and returns the number of rows.
  if (!datiCicloFase_) XDataModuleCreate();
  // Checked before qDati is touched, so a refused ordering leaves the caller's query as it was.
  ControllaOrdinamento(vOrderBY);
  if (qDati->Active()) qDati->Close();
  if (!qDati->SQLConnection()) qDati->SetSQLConnection(&Database());
  QStringList righe;
  righe << datiCicloFase_->GetElencoCampi();
  righe << QStringLiteral("WHERE S.IdProdotto = :IdProdotto") << QStringLiteral("AND S.IdVariante = :IdVariante");
  // The condition and its parameter further down depend on the same test. Setting IdCiclo without
  // the condition would make ParametroQ raise an exception.
  if (TipoRicerca != 0) righe << QStringLiteral("AND C.IdCiclo = :IdCiclo");
  righe << QStringLiteral("AND :Data BETWEEN S.DataInizio AND S.DataFine");
  // The alternative is matched exactly here; -1 is not a wildcard as it is in Locate.
  righe << QStringLiteral("AND S.IdAlternativa = :IdAlternativa");
  // Leaves out obsolete phases and also those without a CLVFasi row, which count as -1.
  righe << QStringLiteral("AND COALESCE( F.FlUtilizzo, -1 ) = 0");
  // The filter value is the enumerator minus one: an enumerator of value 1 selects FlFaseEsterna
  // 0, one of value 2 selects 1. The order of the enumeration is thus part of the query.
  if (TipoSelezione != tlcfTutte)
    righe << QStringLiteral("AND COALESCE( C.FlFaseEsterna, -1 ) = %1").arg(int(TipoSelezione) - 1);
  if (!vOrderBY.trimmed().isEmpty()) righe << QStringLiteral("ORDER BY ") + vOrderBY;
  qDati->SetSQL(righe);
  ParametroQ(qDati, "IdProdotto", TextParam(IdProdotto));
  ParametroQ(qDati, "IdVariante", TextParam(IdVariante));
  if (TipoRicerca != 0) ParametroQ(qDati, "IdCiclo", TextParam(IdCiclo));
  ParametroQ(qDati, "Data", MidnightOf(SoloGiorno(DataRicerca)));
  ParametroQ(qDati, "IdAlternativa", IdAlternativa);
  qDati->Open();
  return qDati->RecordCount();
}

int TDMIBClv::LeggiCicloPerProdotto(TXQuery* qDati, TXTipoLetturaCiclo TipoSelezione, const QString& IdProdotto,
                                    const QString& IdVariante, DayNumber DataRicerca, int IdAlternativa,
                                    const QString& vOrderBY) {
  // Search type 0 leaves the cycle out of the conditions, so the empty cycle passed here has no
  // effect.
  return LeggiCicloBase(qDati, TipoSelezione, 0, QString(), IdProdotto, IdVariante, DataRicerca, IdAlternativa,
                        vOrderBY);
}

int TDMIBClv::LeggiCicloPerKScheda(TXQuery* qDati, TXTipoLetturaCiclo TipoSelezione, int KScheda, DayNumber DataRicerca,
                                   const QString& vOrderBY) {
  QString prodotto, variante, ciclo;
  // If no sheet is valid on the day, the keys stay empty and the query still runs, so that qDati
  // is open in either case. qDBSKDatiTesta stays open until its next use, which closes it first.
  if (GetDatiTestaDBSKByKScheda(qDBSKDatiTesta, KScheda, DataRicerca)) {
    prodotto = TestoCampo(qDBSKDatiTesta, "IdProdotto");
    variante = TestoCampo(qDBSKDatiTesta, "IdVariante");
    ciclo = TestoCampo(qDBSKDatiTesta, "IdCiclo");
  }
  return LeggiCicloBase(qDati, TipoSelezione, 1, ciclo, prodotto, variante, DataRicerca, 0, vOrderBY);
}

QString TDMIBClv::RicercaFase_NomeDescrittore() {
  return Sprb02()->FlGesAlternative() ? QStringLiteral("SPRB|PRDFasiProdottoAlt")
                                      : QStringLiteral("SPRB|PRDFasiProdotto");
}

// Builds the condition for the phase search with values written as literals, without the word
// WHERE. An empty variant or a negative alternative means no restriction on that column.
// FiltroFisso is appended as it stands, so it must bring its own leading blank and AND. The
// columns carry the full table name, so the query that receives the text must not give
// PRDArticoliSchedeT an alias.
QString TDMIBClv::RicercaFase_ImpostaWHERE(const QString& IdProdotto, const QString& IdVariante, DayNumber DataRicerca,
                                           int IdAlternativa, const QString& FiltroFisso) {
  TXDatabase& db = Database();
  QString w = QStringLiteral(" PRDArticoliSchedeT.IdProdotto = ") + db.LetteraleSQLUnicode(IdProdotto);
  if (!IdVariante.isEmpty())
    w += QStringLiteral(" AND PRDArticoliSchedeT.IdVariante = ") + db.LetteraleSQLUnicode(IdVariante);
  if (Sprb02()->FlGesAlternative() && IdAlternativa >= 0)
    w += QStringLiteral(" AND PRDArticoliSchedeT.IdAlternativa = ") + QString::number(IdAlternativa);
  w += QStringLiteral(" AND ") + db.FormatDataSQL(MidnightOf(SoloGiorno(DataRicerca))) +
       QStringLiteral(" BETWEEN PRDArticoliSchedeT.DataInizio AND PRDArticoliSchedeT.DataFine");
  if (!FiltroFisso.isEmpty()) w += FiltroFisso;
  return w;
}

// Tells whether the product has a sheet valid on the day whose cycle contains at least one phase,
// as the column list joins the phases with an inner join. The alternative does not take part in
// the answer.
bool TDMIBClv::CLV_CheckCicloLav(const QString& IdProdotto, const QString& IdVariante, DayNumber DataRicerca,
                                 int /*IdAlternativa*/) {
  if (!datiCicloFase_) XDataModuleCreate();
  Collega(qEsisteCiclo);
  if (qEsisteCiclo->Active()) qEsisteCiclo->Close();
  qEsisteCiclo->SetCommandText(datiCicloFase_->GetElencoCampi() +
                               QStringLiteral("WHERE S.IdProdotto = :IdProdotto AND S.IdVariante = :IdVariante AND "
                                              ":Data BETWEEN S.DataInizio AND S.DataFine"));
  Parametro(qEsisteCiclo, "IdProdotto", TextParam(IdProdotto));
  Parametro(qEsisteCiclo, "IdVariante", TextParam(IdVariante));
  Parametro(qEsisteCiclo, "Data", MidnightOf(SoloGiorno(DataRicerca)));
  qEsisteCiclo->Open();
  const DayNumber giorno = SoloGiorno(DataRicerca);
  const bool esiste =
      !qEsisteCiclo->IsEmpty() && UgualeSenzaSpazi(TestoCampo(qEsisteCiclo, "IdProdotto"), IdProdotto) &&
      UgualeSenzaSpazi(TestoCampo(qEsisteCiclo, "IdVariante"), IdVariante) &&
      SoloGiorno(Data(qEsisteCiclo, "DataInizio")) <= giorno && giorno <= SoloGiorno(Data(qEsisteCiclo, "DataFine"));
  qEsisteCiclo->Close();
  return esiste;
}

// Finds the phases before and after a phase, and the flag for the check on the preceding one. A
// known KODL is answered from the production order itself, with no message and no look at the
// product's cycle. Otherwise the cycle is searched, and Controllo decides whether a missing or
// obsolete phase is reported to the user.
bool TDMIBClv::CLV_ControllaDatiFase(bool Controllo, const QString& IdProdotto, const QString& IdVariante,
                                     const QString& IdFase, QString& IdFaseP, QString& IdFaseS, int& FlCF,
                                     DayNumber DataRicerca, int IdAlternativa, int KODL) {
  // Cleared first because CalcolaDatiFaseODL leaves them alone when the KODL is unknown and just
  // ever raises the flag, and because the early return below must hand back empty values.
  IdFaseP.clear();
  IdFaseS.clear();
  FlCF = 0;
  if (KODL > 0 && CalcolaDatiFaseODL(KODL, IdFaseP, IdFaseS, FlCF)) return true;
  if (!datiCicloFase_) XDataModuleCreate();
  const bool trovata = datiCicloFase_->Locate(IdProdotto, IdVariante, IdFase, DataRicerca, IdAlternativa);
  bool risultato = trovata;
  if (Controllo) {
    if (!trovata) {
      MostraMessaggio(
          QStringLiteral("Fase <%1> non presente nel ciclo di lavorazione del prodotto <%2>").arg(IdFase, IdProdotto),
          mtWarning, {mbOK});
      return false;
    }
    // The user may accept an obsolete phase. Any answer other than Yes makes the method return
    // false with the outputs still empty.
    if (datiCicloFase_->Obsoleto())
      risultato =
          MostraMessaggio(QStringLiteral("La fase <%1> risulta obsoleta e non utilizzabile. Proseguo ?").arg(IdFase),
                          mtConfirmation, {mbYes, mbNo}, 1) == mrYes;
  }
  // Without Controllo the values are copied even after a failed search; they are then the neutral
  // ones set by Locate, and the return value tells the two cases apart.
  if (!Controllo || risultato) {
    IdFaseP = datiCicloFase_->IdFasePrec();
    IdFaseS = datiCicloFase_->IdFaseSucc();
    FlCF = datiCicloFase_->FlControllaFase();
  }
  return risultato;
}

void TDMIBClv::RicercaFase_ImpostaDescrittore(QWidget* Controllo) {
  auto* edit = dynamic_cast<TKDBEdit*>(Controllo);
  if (!edit) return;
  const QString nome = RicercaFase_NomeDescrittore();
  // The edit is initialised again just when the descriptor really changes, so repeated calls cost
  // nothing. Controls that are not a TKDBEdit are ignored.
  if (edit->Ricerca().Descrittore != nome) {
    edit->Ricerca().Descrittore = nome;
    edit->EseguiLoaded(true);
  }
}

// ---------------------------------------------------------------------------
// Technical sheets and alternatives

QString TDMIBClv::DatiTestaDBSK_SetCommandText(int TipoRicerca) {
  // Type 0 searches by product and variant, type 1 by sheet key. Another value adds no WHERE, and
  // the statement then covers the whole join. The sheet key is returned under the name KDistinta.
  QString sql = QStringLiteral(
      "SELECT D.KSchedaTecT AS KDistinta, D.IdProdotto, D.IdVariante, T.IdCiclo, D.IdCostoProd, D.DataInizio, "
      "D.DataFine FROM PRDArticoliSchedeT D INNER JOIN PRDSchedaTecnicaT T ON T.KSchedaTecT = D.KSchedaTecT ");
  if (TipoRicerca == 0)
    sql += QStringLiteral(
        "WHERE D.IdProdotto = :IdProdotto AND D.IdVariante = :IdVariante AND D.DataInizio <= :Data "
        "AND D.DataFine >= :Data");
  else if (TipoRicerca == 1)
    sql += QStringLiteral("WHERE D.KSchedaTecT = :KDistinta AND D.DataInizio <= :Data AND D.DataFine >= :Data");
  return sql;
}

// The dataset is left open so that the caller can read the row; false means that there is none
// valid on the day.
bool TDMIBClv::GetDatiTestaDBSKByKScheda(TXSQLDataSet* AQDati, int AKScheda, DayNumber ADataRicerca) {
  if (AQDati->Active()) AQDati->Close();
  if (!AQDati->SQLConnection()) AQDati->SetSQLConnection(&Database());
  AQDati->SetCommandText(DatiTestaDBSK_SetCommandText(1));
  Parametro(AQDati, "KDistinta", AKScheda);
  Parametro(AQDati, "Data", MidnightOf(SoloGiorno(ADataRicerca)));
  AQDati->Open();
  return !AQDati->IsEmpty() && InteroCampo(AQDati, "KDistinta") == AKScheda;
}

// Like the search by sheet key, this leaves the dataset open. The first row must also pass the
// comparison of keys and dates made here before the result is true.
bool TDMIBClv::GetDatiTestaDBSKByProdotto(TXSQLDataSet* qDati, const QString& IdProdotto, const QString& IdVariante,
                                          DayNumber DataRicerca) {
  if (qDati->Active()) qDati->Close();
  if (!qDati->SQLConnection()) qDati->SetSQLConnection(&Database());
  qDati->SetCommandText(DatiTestaDBSK_SetCommandText(0));
  Parametro(qDati, "IdProdotto", TextParam(IdProdotto));
  Parametro(qDati, "IdVariante", TextParam(IdVariante));
  Parametro(qDati, "Data", MidnightOf(SoloGiorno(DataRicerca)));
  qDati->Open();
  const DayNumber giorno = SoloGiorno(DataRicerca);
  return !qDati->IsEmpty() && UgualeSenzaSpazi(TestoCampo(qDati, "IdProdotto"), IdProdotto) &&
         UgualeSenzaSpazi(TestoCampo(qDati, "IdVariante"), IdVariante) &&
         SoloGiorno(Data(qDati, "DataInizio")) <= giorno && giorno <= SoloGiorno(Data(qDati, "DataFine"));
}

// Gives 0 for key 0, for an unknown row and when alternatives are switched off; in the first and
// last case without a query.
int TDMIBClv::LeggiIdAlternativaDaRigoOT(int KOrdineR) {
  if (KOrdineR == 0 || !Sprb02()->FlGesAlternative()) return 0;
  Collega(XSQLLeggiIdAlternativa);
  Parametro(XSQLLeggiIdAlternativa, "KOrdineR", KOrdineR);
  XSQLLeggiIdAlternativa->Open();
  const int alternativa = XSQLLeggiIdAlternativa->IsEmpty() ? 0 : InteroCampo(XSQLLeggiIdAlternativa, "IdAlternativa");
  XSQLLeggiIdAlternativa->Close();
  return alternativa;
}

// Looks first for an alternative agreed for the customer, then for the product's preferred one.
// Both settings must be on; otherwise the answer is 0 without a query, as it is when neither
// search finds a row.
int TDMIBClv::TrovaAlternativa(const QString& IdProdotto, const QString& IdVariante, DayNumber Data,
                               const QString& IdCliente) {
  const auto* c = Sprb02();
  if (!c->FlGesAlternative() || !c->FlTipoAltPref()) return 0;
  const QDateTime giorno = MidnightOf(SoloGiorno(Data));
  if (!IdCliente.isEmpty()) {
    Collega(XSQLCercaAlternativaCli);
    Parametro(XSQLCercaAlternativaCli, "IdCliente", TextParam(IdCliente));
    Parametro(XSQLCercaAlternativaCli, "IdProdotto", TextParam(IdProdotto));
    Parametro(XSQLCercaAlternativaCli, "IdVariante", TextParam(IdVariante));
    Parametro(XSQLCercaAlternativaCli, "Data", giorno);
    XSQLCercaAlternativaCli->Open();
    const bool trovata = !XSQLCercaAlternativaCli->IsEmpty();
    const int alternativa = trovata ? InteroCampo(XSQLCercaAlternativaCli, "IdAlternativa") : 0;
    XSQLCercaAlternativaCli->Close();
    // Tests whether a row was found, not its value: a customer row with alternative 0 is a valid
    // answer and must stop the search for the preferred one.
    if (trovata) return alternativa;
  }
  Collega(XSQLCercaAlternativa);
  Parametro(XSQLCercaAlternativa, "IdProdotto", TextParam(IdProdotto));
  Parametro(XSQLCercaAlternativa, "IdVariante", TextParam(IdVariante));
  Parametro(XSQLCercaAlternativa, "Data", giorno);
  XSQLCercaAlternativa->Open();
  const int alternativa = XSQLCercaAlternativa->IsEmpty() ? 0 : InteroCampo(XSQLCercaAlternativa, "IdAlternativa");
  XSQLCercaAlternativa->Close();
  return alternativa;
}

// Turns each result that is not positive into -1, so callers have one value for not found.
int TDMIBClv::TrovaSchedaTecnica(const QString& IdProdotto, const QString& IdVariante, int IdAlternativa,
                                 DayNumber DataElab) {
  TXEspandiDistintaBase espandi(Database());
  const int k = espandi.Trova(IdProdotto, IdVariante, IdAlternativa, SoloGiorno(DataElab));
  return k > 0 ? k : -1;
}

// ---------------------------------------------------------------------------
// Production periods

int PeriodoDelGiorno(const QDate& giorno, int FlTipo, int NRipetizioni) {
  // Works out the day's unit within the year (day, week, ten days, half month or month), then
  // groups NRipetizioni units into one period. Numbering starts at 1. An unknown type gives -1
  // before the count is looked at.
  int unita = 0;
  switch (FlTipo) {
    case 0: unita = giorno.dayOfYear(); break;
    case 1: {
      unita = giorno.weekNumber();
      // The last days of December in the next year's first week count as week 53.
      if (unita == 1 && giorno.day() >= 22) unita = 53;
      break;
    }
    case 2: {
      const int m = giorno.month();
      // Three parts a month, the last one taking the days from 21 on: 15 March gives 3 * 3 - 1 =
      // 8, and 25 March gives 9.
      unita = giorno.day() <= 10 ? m * 3 - 2 : giorno.day() <= 20 ? m * 3 - 1 : m * 3;
      break;
    }
    // 15 May gives 5 * 2 - 1 = 9 and 16 May gives 10.
    case 3: unita = giorno.day() <= 15 ? giorno.month() * 2 - 1 : giorno.month() * 2; break;
    case 4: unita = giorno.month(); break;
    default: return -1;
  }
  // Must come before the division, which a count of 0 would break.
  if (NRipetizioni <= 0) throw XException(QStringLiteral("Numero ripetizioni non valido: %1").arg(NRipetizioni));
  // Division rounded up: with a count of 2, units 3 and 4 give period 2, and unit 5 gives (5 + 2 -
  // 1) / 2 = 3.
  return (unita + NRipetizioni - 1) / NRipetizioni;
}

// Gives the years of the closing dates, widened by one on each side: dates from 2020 to 2024 give
// 2019 and 2025. Both are 0 when there are no dates.
void TDMIBClv::PRD_LeggiAnniChiusure(int& AnnoInizio, int& AnnoFine) {
  AnnoInizio = 0;
  AnnoFine = 0;
  Collega(XSQLNumAnni);
  XSQLNumAnni->Open();
  if (!XSQLNumAnni->IsEmpty()) {
    TXField* inizio = XSQLNumAnni->FieldByName(QStringLiteral("DataInizio"));
    TXField* fine = XSQLNumAnni->FieldByName(QStringLiteral("DataFine"));
    // MIN and MAX over an empty table still return one row, with nulls, so testing for an empty
    // result is not enough.
    if (!inizio->IsNull() && !fine->IsNull()) {
      AnnoInizio = dateFromDayNumber(FieldDay(inizio)).year() - 1;
      AnnoFine = dateFromDayNumber(FieldDay(fine)).year() + 1;
    }
  }
  XSQLNumAnni->Close();
}

// Deletes the whole table in whatever transaction is open; PRD_GenerazioneDatePeriodi calls it
// inside its own.
void TDMIBClv::PRD_EliminaDatePeriodi() {
  Collega(XSQLEliminaDatePeriodi);
  XSQLEliminaDatePeriodi->ExecSQL();
}

// Replaces the table of periods with one row per day, each with ten period numbers. Years and
// settings are read and checked first, then the old rows are deleted and the new ones written in
// one transaction.
void TDMIBClv::PRD_GenerazioneDatePeriodi() {
  int annoInizio = 0, annoFine = 0;
  PRD_LeggiAnniChiusure(annoInizio, annoFine);
  // Without closing dates there is no range of years, and the existing rows stay as they are. The
  // same holds when no configuration is found below.
  if (annoInizio == 0 || annoFine == 0) return;
  int tipo[10] = {}, ripetizioni[10] = {};
  Collega(XSQLLeggiPeriodi);
  XSQLLeggiPeriodi->Open();
  if (XSQLLeggiPeriodi->IsEmpty()) {
    XSQLLeggiPeriodi->Close();
    return;
  }
  // The columns are numbered from 01 to 10, so index 0 reads FlTipo01 and NRipetizioni01. The
  // values come from the first row, the one with the lowest KConfigurazione.
  for (int i = 0; i < 10; ++i) {
    const QString n = QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
    tipo[i] = InteroCampo(XSQLLeggiPeriodi, QStringLiteral("FlTipo") + n);
    ripetizioni[i] = InteroCampo(XSQLLeggiPeriodi, QStringLiteral("NRipetizioni") + n);
  }
  XSQLLeggiPeriodi->Close();
  // A period of days, weeks, tenths, halves or months needs a positive
  // count: refused before anything is written.
  for (int i = 0; i < 10; ++i)
    if (tipo[i] >= 0 && tipo[i] <= 4 && ripetizioni[i] <= 0)
      throw XException(
          QStringLiteral("Numero ripetizioni non valido per il periodo <%1>").arg(i + 1, 2, 10, QLatin1Char('0')));

  // There may be no main window; the work then runs without a progress bar, which otherwise moves
  // one step per year.
  TFMDIMainBase* finestra = MainWindowBase();
  if (finestra)
    finestra->InizializzaProgressBar(annoFine - annoInizio + 1, QStringLiteral("Generazione date periodi in corso..."));
  // The destructor closes the bar on each way out, including an exception.
  struct ChiudiBarra {
    TFMDIMainBase* f;
    ~ChiudiBarra() {
      if (f) f->ChiudiProgressBar();
    }
  } chiudi{finestra};

  TXDatabase& db = Database();
  moduleconnection::BindDatasets(this, database_);
  RiapriDataSet(TRSPRDDatePeriodi);
  // Must be read before the next line: once OwnTransaction exists, an open transaction no longer
  // shows who began it.
  const bool propria = !db.InTransaction();
  OwnTransaction transazione(db);
  try {
    // Deleting inside the transaction means that, if filling fails, the rollback brings the old
    // rows back.
    PRD_EliminaDatePeriodi();
    if (!TRSPRDDatePeriodi->Active()) TRSPRDDatePeriodi->Open();
    int passo = 0;
    for (int anno = annoInizio; anno <= annoFine; ++anno) {
      // Runs until the date leaves the year, so leap years need no special case.
      for (QDate d(anno, 1, 1); d.year() == anno; d = d.addDays(1)) {
        TRSPRDDatePeriodi->Append();
        TRSPRDDatePeriodi->FieldByName(QStringLiteral("Data"))->SetAsDateTime(d.startOfDay());
        // A type outside 0 to 4 passes the check above and stores -1 for each day.
        for (int i = 0; i < 10; ++i)
          TRSPRDDatePeriodi->FieldByName(QStringLiteral("Periodo%1").arg(i + 1, 2, 10, QLatin1Char('0')))
              ->SetAsInteger(PeriodoDelGiorno(d, tipo[i], ripetizioni[i]));
        TRSPRDDatePeriodi->Post();
      }
      if (finestra) finestra->PosizioneProgressBar(++passo);
    }
    transazione.Commit();
  } catch (const std::exception& e) {
    // A transaction begun by the caller is not rolled back here; the exception tells the caller to
    // decide. In the method's own case the table is closed first, so it does not go on holding
    // rows that the rollback removes.
    if (propria && db.InTransaction()) {
      ChiudiClientTable(TRSPRDDatePeriodi);
      transazione.Rollback();
    }
    throw XException(MessaggioDi(e));
  }
}

// ---------------------------------------------------------------------------
// Work orders

bool TDMIBClv::UltimaFaseODP(int KODL) {
  // Phases that share the highest sequence number each count as last; an unknown KODL gives false.
  Collega(XSQLUltimaFaseODP);
  Parametro(XSQLUltimaFaseODP, "KODL", KODL);
  XSQLUltimaFaseODP->Open();
  const bool ultima = !XSQLUltimaFaseODP->IsEmpty() &&
                      InteroCampo(XSQLUltimaFaseODP, "NumSequenza") == InteroCampo(XSQLUltimaFaseODP, "MaxSequenza");
  XSQLUltimaFaseODP->Close();
  return ultima;
}

// If several requests refer to the row, the one with the lowest KRicLav is used; -1 means none.
int TDMIBClv::CalcolaKODLOrdineTerzista(int KRigo) {
  Collega(XSQLKODLOrdTer);
  Parametro(XSQLKODLOrdTer, "KRigo", KRigo);
  XSQLKODLOrdTer->Open();
  const int k = XSQLKODLOrdTer->IsEmpty() ? -1 : InteroCampo(XSQLKODLOrdTer, "KRigoDoc");
  XSQLKODLOrdTer->Close();
  return k;
}

// An empty text stands both for the last phase of the order and for an unknown KODL.
QString TDMIBClv::CalcolaFaseSuccessivaODL(int KODL) {
  Collega(XSQLFaseSuccODL);
  Parametro(XSQLFaseSuccODL, "KODL", KODL);
  XSQLFaseSuccODL->Open();
  const QString fase = XSQLFaseSuccODL->IsEmpty() ? QString() : TestoCampo(XSQLFaseSuccODL, "IdFase");
  XSQLFaseSuccODL->Close();
  return fase;
}

// Returns whether the KODL exists. The outputs are not touched if it does not, and FlCF is raised
// to 1 when there is a preceding phase but not set back to 0, so the caller must initialise them.
bool TDMIBClv::CalcolaDatiFaseODL(int KODL, QString& IdFaseP, QString& IdFaseS, int& FlCF) {
  Collega(XSQLDatiFaseODL);
  Parametro(XSQLDatiFaseODL, "KODL", KODL);
  XSQLDatiFaseODL->Open();
  const bool esiste = !XSQLDatiFaseODL->IsEmpty();
  if (esiste) {
    IdFaseP = TestoCampo(XSQLDatiFaseODL, "IdFasePrec");
    IdFaseS = TestoCampo(XSQLDatiFaseODL, "IdFaseSucc");
    if (!IdFaseP.isEmpty()) FlCF = 1;
  }
  XSQLDatiFaseODL->Close();
  return esiste;
}

// If the component occurs more than once, the row with the lowest KODLC decides. No matching row
// gives 0, the same as a flag that is not set.
int TDMIBClv::LeggiFlMatDaCliODLDaOrdiniTerD(int KOrdTD, const QString& IdComponenete, const QString& IdVarianteComp) {
  Collega(XSQLLeggiCompDaOrdTD);
  Parametro(XSQLLeggiCompDaOrdTD, "KOrdTD", KOrdTD);
  Parametro(XSQLLeggiCompDaOrdTD, "IdComponente", TextParam(IdComponenete));
  Parametro(XSQLLeggiCompDaOrdTD, "IdVarianteComp", TextParam(IdVarianteComp));
  XSQLLeggiCompDaOrdTD->Open();
  const int fl = XSQLLeggiCompDaOrdTD->IsEmpty() ? 0 : InteroCampo(XSQLLeggiCompDaOrdTD, "FlMaterialeDaCliente");
  XSQLLeggiCompDaOrdTD->Close();
  return fl;
}

// ---------------------------------------------------------------------------
// Other rules

void TDMIBClv::NascondoCampiValore(QWidget* F) {
  // Hides the values just when the user's option is exactly a capital N; a user without the option
  // keeps them. The search reaches nested widgets too, and a widget is hidden when its Tag
  // property is 1. Nothing is made visible again here.
  if (!F || OpzioneUtente(QStringLiteral("FlPrezzoProduzione")) != QLatin1String("N")) return;
  for (QWidget* w : F->findChildren<QWidget*>())
    if (w->property("Tag").toInt() == 1) w->setVisible(false);
}

// An article is excluded when the setting is on and its FlTipoCarico is above 9: 10 is excluded, 9
// is not. An unknown article counts as 0 and is kept. The variant plays no part, and FlMessaggi
// affects the message, not the result.
bool TDMIBClv::EscludiComponente(const QString& IdComponente, const QString& /*IdVarianteComp*/, bool FlMessaggi) {
  Collega(XSQLDatiComponente);
  Parametro(XSQLDatiComponente, "IdComponente", TextParam(IdComponente));
  XSQLDatiComponente->Open();
  const int tipoCarico = XSQLDatiComponente->IsEmpty() ? 0 : InteroCampo(XSQLDatiComponente, "FlTipoCarico");
  XSQLDatiComponente->Close();
  const bool escluso = ConfigStore().GetSPRB03()->FlScartaPrestazioni() && tipoCarico > 9;
  if (escluso && FlMessaggi)
    MostraMessaggio(QStringLiteral("Articolo <%1> non movimenta magazzino").arg(IdComponente), mtInformation, {mbOK});
  return escluso;
}
