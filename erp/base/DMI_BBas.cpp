/*
 * Holds the shared rules for documents: labels, references, titles, counters, fiscal years,
 * currency conversions, the events log and the saving of a form. CreaDMIBbas builds the module,
 * repeats its set-up on the finished object and publishes it in DMIBbas, through which some
 * methods call back so that a registered substitute answers. Database() supplies the company
 * connection and throws without one. A title joins a label from VociFisse with a number, usually
 * laid out by ImpostaRiferimentoDoc. Conversions without a given rate read it through LeggiCambio,
 * and log writes meet in ScriviLogEvento.
 */
#include "erp/base/DMI_BBas.h"
#include "erp/base/BaseMessages.h"

#include "erp/base/PriceProcedures.h"

#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QWidget>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>

#include "erp/base/Amounts.h"
#include "erp/base/DM_LettereIntento.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/Currencies.h"
#include "framework/config/XZT4Config.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDecimalText.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XSQLStatement.h"
#include "framework/data/XFormatSettings.h"
#include "framework/data/XReservations.h"
#include "framework/data/XTable.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XFolders.h"
#include "framework/shell/KUTFunctions.h"

// Set by CreaDMIBbas once the set-up has finished and cleared by the destructor of the module it
// points to. It is null before that, so methods that go through it fall back to this.
TDMIBbas* DMIBbas = nullptr;

// Assigns a freshly built value, so every field returns to its default and a new field needs no
// line here. TXParamGeneraCodiceLotto does the same.
void tParamSelLettereIntento::Inizializza() { *this = tParamSelLettereIntento{}; }

void TXParamGeneraCodiceLotto::Inizializza() { *this = TXParamGeneraCodiceLotto{}; }

namespace {

using sqlrows::AmountOf;
using sqlrows::MidnightOf;
using sqlrows::TextParam;

// The lira's fixed euro rate, also when the company has none.
long double CambioLira() { return ApplConfig.CambioEURO != 0 ? ApplConfig.CambioEURO : 1936.27L; }

using sqlrows::DayOf;
using sqlrows::FieldDay;

// Turns an infinity or a NaN from a conversion into 0, so it cannot spread into totals or reach a
// stored amount.
long double FiniteOrZero(long double v) { return std::isfinite(v) ? v : 0; }

// The values of a dictionary list "value=text", separated by the character 1.
bool ListaContieneValore(const QString& lista, int valore) {
  for (const QString& voce : lista.split(QChar(1), Qt::SkipEmptyParts)) {
    const QString testo = voce.section(QLatin1Char('='), 0, 0).trimmed();
    bool ok = false;
    const int v = testo.toInt(&ok);
    // toInt gives 0 for text that is not a number; without ok such an entry would count as
    // document type 0. An entry "12=Text" matches only the value 12.
    if (ok && v == valore) return true;
  }
  return false;
}

// The causal table of a document type and the column of its series.
struct CausaliTipoDoc {
  int tipo;
  const char* tabella;
};
// Searched by SerieMaxDocumenti, for which a type not listed has no series. The names go straight
// into SQL text, so they must stay fixed identifiers.
constexpr CausaliTipoDoc kCausaliTipiDoc[] = {
    {0, "CausaliBolleCli"},
    {1, "CausaliFattCli"},
    {2, "CausaliOrdCli"},
    {3, "CausaliPacking"},
    {4, "CausaliOffCli"},
    {5, "CausaliPrevProd"},
    {6, "CausaliVendita"},
    {10, "CausaliBolleFor"},
    {11, "CausaliFattFor"},
    {12, "CausaliOrdFor"},
    {13, "CausaliFattAut"},
    {14, "CausaliOffFor"},
    {15, "RDACausali"},
    {16, "LPRCausali"},
    {20, "CLVCausaliBolle"},
    {21, "CLVCausaliFatture"},
    {22, "CLVCausaliOrdini"},
    {34, "PRDCausaliBP"},
    {101, "PACausaliParcelleProforma"},
};

// The fixed label of each document type.
int VoceTipoDocumento(int FlTipoDoc, TDataSet* TabTesta) {
  // A null header or a missing column reads as empty text here, and as 0 in the next lambda. Type
  // 0 without a header therefore gets label 161, and type 1 gets 163.
  auto text = [&](const char* name) {
    const TXField* f = TabTesta ? TabTesta->FindField(QLatin1StringView(name)) : nullptr;
    return f ? f->AsString() : QString();
  };
  auto integer = [&](const char* name) {
    const TXField* f = TabTesta ? TabTesta->FindField(QLatin1StringView(name)) : nullptr;
    return f ? f->AsInteger() : 0;
  };
  switch (FlTipoDoc) {
    case 0: return text("IdClienteTp") == QLatin1String("FO") ? 162 : 161;
    case 1:
      // This is the header's own FlTipoDoc column, not the parameter of the same name: it tells
      // apart the kinds of invoice within type 1.
      switch (integer("FlTipoDoc")) {
        case 0: return 163;
        case 1: return 164;
        case 2: return 165;
        default: return 6;
      }
    case 2: return 166;
    case 3: return 167;
    case 4: return 168;
    case 5: return 169;
    case 6: return 170;
    case 10: return 171;
    case 11: return 172;
    case 12: return 173;
    case 13: return 174;
    case 14: return 175;
    case 15: return 176;
    case 16: return 177;
    case 20: return 178;
    case 21: return 179;
    case 22: return 180;
    case 23: return 181;
    case 31: return 182;
    case 32:
    case 35: return 183;
    case 33: return 184;
    case 34: return 185;
    case 96: return 186;
    case 97: return 187;
    case 98: return 188;
    case 99: return 189;
    case 101: return 190;
    case 199: return 191;
    default: return 6;
  }
}

// The exchange-rate search of an SQLite company: the latest rate of the
// currency not after the date (PostgreSQL and SQL Server have it in their
// system scripts).
XProcedureResult CercaCambioSqlite(TXDatabase& db, const QStringList& arguments) {
  // The arguments come by position, currency first and then date, in the order LeggiCambio passes
  // them.
  if (arguments.size() != 2) throw EXDatabaseError(QStringLiteral("spCercaCambio: attesi IdDivisa e Data"));
  XProcedureResult result;
  // LeggiCambio finds the values by these names, so they must match the ones it asks for.
  result.columns = {QStringLiteral("Data"), QStringLiteral("Cambio")};
  // The date is bound as text; LeggiCambio formats it with XStoredDateTimeText, and another format
  // would upset the comparison and the order.
  db.WithStatement(
      QStringLiteral("SELECT Data, Cambio\r\nFROM Cambi\r\n"
                     "WHERE IdDivisa = :IdDivisa AND Data <= :Data\r\n"
                     "ORDER BY Data DESC\r\nLIMIT 1"),
      {{QStringLiteral("IdDivisa"), TextParam(arguments[0])}, {QStringLiteral("Data"), TextParam(arguments[1])}},
      [&](QSqlQuery& q) {
        // No earlier rate leaves the rows empty, which the caller reads as no rate rather than as
        // an error.
        if (q.next()) result.rows.append({q.value(0), q.value(1)});
      });
  return result;
}

void RegistraProcedureSqlite() {
  // The initializer of a static local runs once per process, so building further modules does not
  // register the procedure again.
  static const bool registered = [] {
    RegisterSqliteProcedure(QStringLiteral("spCercaCambio"), CercaCambioSqlite);
    return true;
  }();
  (void)registered;
}

}  // namespace

// ---------------------------------------------------------------------------
// Frame

TDMIBbas::TDMIBbas(QObject* owner) : TXDataModule(owner) {
  setObjectName(QStringLiteral("DMIBBas"));
  RegistraProcedureSqlite();
  RegistraProceduraSaldiSqlite();
  RegistraProcedurePrezzi();
  // The module's own set-up, so that a module built directly is usable; a
  // virtual call here could not reach a substitute's override, which
  // CreaDMIBbas runs once the object is whole.
  CreaComponentiCopia();
  TDMIBbas::XDataModuleCreate();
}

TDMIBbas::~TDMIBbas() {
  // From a destructor the call reaches this class's version, not a substitute's override: the
  // substitute's part is already gone.
  XDataModuleDestroy();
  // Cleared only when it points here, so destroying an older module does not disconnect the one
  // that replaced it.
  if (DMIBbas == this) DMIBbas = nullptr;
}

void TDMIBbas::XDataModuleCreate() {
  // Runs from the constructor and again from CreaDMIBbas: idempotent.
  FListaTRRitDocs.clear();
  // The second run finds the pointer set and keeps the first object.
  if (!FDMLettereIntento) FDMLettereIntento = CreaDMLettereIntento(this);
}

// A connection set on the module wins over the session's LocalDatabase; without either it throws.
TXDatabase& TDMIBbas::DatabaseLocale() const {
  if (databaseLocale_) return *databaseLocale_;
  if (TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("LocalDatabase"))) return *db;
  throw XException(QStringLiteral("Database temporaneo non disponibile!"));
}

// Can run more than once: deleting a null pointer does nothing, and the pointer is reset after the
// first time.
void TDMIBbas::XDataModuleDestroy() {
  FListaTRRitDocs.clear();
  delete FDMLettereIntento;
  FDMLettereIntento = nullptr;
}

// Looked up again at each call, so a connection registered later is found. Methods that must work
// without a company, such as LeggiCambio, catch the exception themselves.
TXDatabase& TDMIBbas::Database() const {
  if (database_) return *database_;
  if (TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"))) return *db;
  throw XException(QStringLiteral("Database della ditta non disponibile!"));
}

TDMIBbas* CreaDMIBbas(QObject* owner) {
  TDMIBbas* module = XCreaDataModule<TDMIBbas>(QString::fromLatin1(kDMIBbasClassName), owner);
  if (!module) {
    throw XException(
        QStringLiteral("La classe registrata per %1 non deriva da %1!").arg(QString::fromLatin1(kDMIBbasClassName)));
  }
  // The creation handler after construction: a registered substitute's
  // override runs (a virtual call from the constructor reaches only ours).
  module->XDataModuleCreate();
  // Published last: if the set-up throws, DMIBbas keeps its former value. A module already
  // published is replaced here, not deleted.
  DMIBbas = module;
  return module;
}

// ---------------------------------------------------------------------------
// Document labels, references and titles

QString TDMIBbas::GetDescrizioneTipoDocumento(int FlTipoDoc, TDataSet* TabTesta) {
  // The label follows the language of the document's header; without a header or the column,
  // language 0 is asked for.
  const TXField* lingua = TabTesta ? TabTesta->FindField(QStringLiteral("IdLingua")) : nullptr;
  return LeggiVoce(VoceTipoDocumento(FlTipoDoc, TabTesta), lingua ? lingua->AsInteger() : 0);
}

// Picks a layout number from CfgRifDocs and composes number, series and causal with it. RifDocOri
// comes back unchanged when the type is not configurable, when no layout is found, or when the
// layout is not one of those handled.
QString TDMIBbas::ImpostaRiferimentoDoc(int TipoDoc, const QString& IdCausale, int Anno, int Serie, int Numero,
                                        const QString& RifDocOri, bool FormattaNumero) {
  TXDatabase& db = Database();
  const QString numero = FormatFloat(FormattaNumero ? QStringLiteral("#,##0") : QStringLiteral("#0"), Numero);

  // Only the document types the dictionary lists can be configured.
  QString lista;
  try {
    // No definition, or one that cannot be read, leaves the list empty, and then the original
    // reference is returned.
    if (auto def = GetTabellaDef(db, QStringLiteral("CfgRifDocs"), QStringLiteral(".deft")))
      lista = dizionario::GetListaValori(def.get(), QStringLiteral("FlTipoDocumento"));
  } catch (const XException&) {
    lista.clear();
  }
  if (!ListaContieneValore(lista, TipoDoc)) return RifDocOri;

  // Statements kept prepared on the connection: every stock row asks.
  auto layout = [&](int tipo, const QString& causale) -> QVariant {
    // An invalid QVariant means no row was found, which must stay distinct from layout 0: only the
    // first sends the search on to the next level. COALESCE lets a null causal match an empty one.
    const auto r = sqlrows::FirstRowValues(
        db,
        QStringLiteral("SELECT FlTipoRifDoc\r\nFROM CfgRifDocs\r\n"
                       "WHERE FlTipoDocumento = :FlTipoDocumento\r\n"
                       "  AND COALESCE( IdCausale, '' ) = :IdCausale"),
        {{QStringLiteral("FlTipoDocumento"), tipo}, {QStringLiteral("IdCausale"), TextParam(causale)}});
    if (!r) return QVariant();
    // A row without a layout is the layout 0.
    return r->value(0).isNull() ? QVariant(0) : r->value(0);
  };
  // From the most specific to the most general: type 2 with causal "OC" tries (2, "OC"), then (2,
  // ""), then the general row (-1, "").
  QVariant tipoRif = layout(TipoDoc, IdCausale);
  if (!tipoRif.isValid() && !IdCausale.isEmpty()) tipoRif = layout(TipoDoc, QString());
  if (!tipoRif.isValid()) tipoRif = layout(-1, QString());
  if (!tipoRif.isValid()) return RifDocOri;

  // Type 1 takes the text of its series from the VAT protocols, which have no document type; the
  // others take it from ProtDocumenti, where the type is part of the key.
  const auto qs =
      TipoDoc == 1 ? sqlrows::FirstRowValues(
                         db, QStringLiteral("SELECT DsSerie\r\nFROM ProtIva\r\nWHERE Anno = :Anno AND Serie = :Serie"),
                         {{QStringLiteral("Anno"), Anno}, {QStringLiteral("Serie"), Serie}})
                   : sqlrows::FirstRowValues(db,
                                             QStringLiteral("SELECT DsSerie\r\nFROM ProtDocumenti\r\n"
                                                            "WHERE FlTipoDocumento = :FlTipoDocumento AND Anno = :Anno "
                                                            "AND Serie = :Serie"),
                                             {{QStringLiteral("FlTipoDocumento"), TipoDoc},
                                              {QStringLiteral("Anno"), Anno},
                                              {QStringLiteral("Serie"), Serie}});
  const QString s = qs ? sqlrows::TextOf(qs->value(0)) : QString();
  const QString serie = QString::number(Serie);
  const QString barra = QStringLiteral("/");
  // These layouts do not use the text of the series, so they are settled before it is tested. With
  // causal "OC", series 2 and number 1234 unformatted, 1 gives "OC/1234", 5 "2/1234", 6 "1234/2"
  // and 7 "1234/OC".
  switch (tipoRif.toInt()) {
    case 1: return IdCausale + barra + numero;
    case 5: return serie + barra + numero;
    case 6: return numero + barra + serie;
    case 7: return numero + barra + IdCausale;
    default: break;
  }
  // For the remaining layouts, 0 included, a series without text leaves just the number, with no
  // stray slash.
  if (s.isEmpty()) return numero;
  // With series text "A" and number 1234, layout 2 gives "1234/A", 3 "A/1234" and 4 "1234".
  switch (tipoRif.toInt()) {
    case 2: return numero + barra + s;
    case 3: return s + barra + numero;
    case 4: return numero;
    default: return RifDocOri;
  }
}

void TDMIBbas::AttivaFiltroMovDoc(TDataSet* TabTesta, const QString& FiltroW, const QString& FiltroWVuoto,
                                  const QString& FiltroO, const QString& FiltroFisso) {
  // The cast also fails on a null pointer, so a missing table gives the same message.
  auto* tabella = dynamic_cast<TXTable*>(TabTesta);
  if (!tabella) {
    MostraMessaggio(QStringLiteral("Il parametro \"TabTesta\" deve essere di tipo TXTable"), mtWarning, {mbOK});
    return;
  }
  // Closed before the filter changes, so that the Open at the end reads the records again under
  // the new one.
  tabella->Close();
  TXFiltroDataSet& filtro = tabella->XFiltro();
  filtro.Where.clear();
  filtro.OrderBy.clear();
  filtro.MaxRecord = 0;
  // An explicit filter wins and opens without a record limit or an order. Otherwise a negative
  // MaxRecordApertura applies FiltroWVuoto, and any other value opens a limited list. FiltroFisso
  // counts only in this last case, so a caller who needs it elsewhere must include it in FiltroW.
  if (!FiltroW.isEmpty()) {
    filtro.Where = FiltroW;
  } else if (ApplConfig.MaxRecordApertura < 0) {
    filtro.Where = FiltroWVuoto;
  } else {
    filtro.MaxRecord = ApplConfig.MaxRecordApertura;
    // Set together with the limit, because the order decides which records fall within it.
    filtro.OrderBy = FiltroO;
    if (!FiltroFisso.isEmpty()) filtro.Where = FiltroFisso;
  }
  filtro.Active = true;
  tabella->Open();
}

QString TDMIBbas::GetTitoloReport(int FlTipoDoc, TDataSet* TabTesta) {
  // Through the published module, so that a substitute's labels are used; this object answers when
  // none is published.
  TDMIBbas* rules = DMIBbas ? DMIBbas : this;
  const QString titolo = rules->GetDescrizioneTipoDocumento(FlTipoDoc, TabTesta);
  const QString mask = QStringLiteral("#0");
  QString n;
  switch (FlTipoDoc) {
    case 23: {
      const TXField* data = TabTesta->FieldByName(QStringLiteral("DataDocEsterno"));
      n = TestoCampoObbligatorio(TabTesta, "NumDocEsterno") + QLatin1Char(' ') +
          dateFromDayNumber(FieldDay(data)).toString(QStringLiteral("dd/MM/yyyy"));
      break;
    }
    case 99:
    case 199:
      n = TestoCampoObbligatorio(TabTesta, "Esercizio") + QLatin1Char('/') +
          FormatFloat(mask, InteroCampoObbligatorio(TabTesta, "Protocollo"));
      break;
    case 31: {
      const int numero = InteroCampoObbligatorio(TabTesta, "NumDocumento");
      // Until NumDocumento is assigned, the key KODP identifies the order in the title.
      n = numero != 0 ? FormatFloat(mask, numero) : TestoCampoObbligatorio(TabTesta, "KODP");
      break;
    }
    case 32: n = TestoCampoObbligatorio(TabTesta, "KODL"); break;
    case 35: n = TestoCampoObbligatorio(TabTesta, "KODLSK"); break;
    default: {
      const QString causale = TestoCampoObbligatorio(TabTesta, "IdCausale");
      const int numero = InteroCampoObbligatorio(TabTesta, "Numero");
      // This plain form, such as "OC/15", goes in as RifDocOri and so remains the number when no
      // layout applies.
      n = causale + QLatin1Char('/') + FormatFloat(mask, numero);
      n = ImpostaRiferimentoDoc(FlTipoDoc, causale, InteroCampoObbligatorio(TabTesta, "Anno"),
                                InteroCampoObbligatorio(TabTesta, "Serie"), numero, n, false);
      break;
    }
  }
  // Done on the number part only, before the label is joined: "OC/15" becomes "OC-15", and the
  // date of type 23 gets hyphens as well.
  n.replace(QLatin1Char('/'), QLatin1Char('-'));
  return titolo + QLatin1Char(' ') + n;
}

int TDMIBbas::SerieMaxDocumenti(int TipoDoc) {
  const auto* it = std::find_if(std::begin(kCausaliTipiDoc), std::end(kCausaliTipiDoc),
                                [&](const CausaliTipoDoc& c) { return c.tipo == TipoDoc; });
  // An unknown type answers 0 without a query.
  if (it == std::end(kCausaliTipiDoc)) return 0;
  // The causals of these four invoice types keep the series in SerieRegistro instead of Serie.
  const bool registro = TipoDoc == 1 || TipoDoc == 11 || TipoDoc == 13 || TipoDoc == 21;
  const QString colonna = registro ? QStringLiteral("SerieRegistro") : QStringLiteral("Serie");
  // Table and column names cannot be bound as parameters, so they are put into the text; both come
  // from constants in this code. MAX gives null when no causal has FlUtilizzo 0.
  const QVariant v =
      Database().ScalarValue(QStringLiteral("SELECT MAX( %1 ) AS Serie\r\nFROM %2\r\nWHERE FlUtilizzo = 0 ")
                                 .arg(colonna, QString::fromLatin1(it->tabella)));
  return sqlrows::IntOf(v);
}

// ---------------------------------------------------------------------------
// Counters, fiscal years, labels

int TDMIBbas::LeggiContatore(const QString& NomeTabella, int IncrRitorno) {
  // A blank table name answers 0 and leaves the counters untouched.
  if (NomeTabella.trimmed().isEmpty()) return 0;
  TXDatabase& db = Database();
  const QString nome = db.NomeTabellaSemplice(NomeTabella);
  // The number and the IncrRitorno after it are taken in the same statement
  // that reads them, so no other session can be handed any of them.
  const int passo = 1 + std::max(IncrRitorno, 0);
  try {
    QSqlQuery q(db.CounterConnection());
    // The values are bound by position, step first and name second, and each dialect's statement
    // must keep that order. The || stops at a failed prepare, so nothing is bound or executed
    // after it.
    if (!q.prepare(db.Dialect().SqlPrelevaContatore()) || (q.addBindValue(passo), q.addBindValue(nome), !q.exec())) {
      throw EXDatabaseError(q.lastError().text());
    }
    // A table without a counter row, or with a null counter, answers 0, which callers must not
    // take for an assigned number.
    const int valore = q.next() && !q.value(0).isNull() ? q.value(0).toInt() : 0;
    // Releases the result, so that the statement does not stay active on the counter connection.
    q.finish();
    return valore;
  } catch (const XException& e) {
    throw EXDatabaseError(QString::fromUtf8(basemsg::kErroreContatore) + e.Message());
  }
}

// Answers the fiscal year that contains the date, both ends included, or -1 when there is none.
// With FlCheck a closed year is -1 too; FlMessaggi only decides whether the user is told why.
int TDMIBbas::LeggiEsercizio(DayNumber vvData, bool FlCheck, bool FlMessaggi) {
  const QDateTime data = MidnightOf(vvData);
  QSqlQuery q = Database().ExecSQL(
      QStringLiteral("SELECT Esercizio, DataStGiornale, DataInizio, DataFine, NumeroMesi, EsercizioPrec,\r\n"
                     "EsercizioSucc, FlChiusura, FlApertura, ProtStGiornale\r\nFROM ProtContabili\r\n"
                     "WHERE DataInizio <= :Data AND DataFine >= :Data"),
      {{QStringLiteral("Data"), data}});
  if (!q.next()) {
    if (FlMessaggi) {
      MostraMessaggio(QStringLiteral("Protocolli contabili non trovati per la data specificata (%1)")
                          .arg(data.date().toString(QStringLiteral("dd/MM/yyyy"))),
                      mtWarning, {mbOK});
    }
    return -1;
  }
  const int esercizio = q.value(0).toInt();
  // Column 7 is FlChiusura: the values are read by position, so the order of the SELECT list must
  // not change.
  if (FlCheck && q.value(7).toInt() != 0) {
    if (FlMessaggi) MostraMessaggio(QStringLiteral("Esercizio %1 già chiuso").arg(esercizio), mtWarning, {mbOK});
    return -1;
  }
  return esercizio;
}

int TDMIBbas::GetPosizioneEsercizio(int Esercizio) {
  // The count is held within the size of the array, so a wrong NumEsercizi cannot lead the loop
  // past its end.
  const int n = std::clamp(NumEsercizi, 0, kMaxEserciziContabili);
  for (int i = 0; i < n; ++i)
    if (EserciziContabili[static_cast<std::size_t>(i)].Esercizio == Esercizio) return i + 1;
  // Positions start at 1, so 0 is free to mean that the year is not loaded; a caller must subtract
  // 1 to index the array.
  return 0;
}

QString TDMIBbas::LeggiVoce(int Voce, int Lingua) {
  TXDatabase& db = Database();
  QSqlQuery q = db.ExecSQL(QStringLiteral("SELECT DsVoceFissa\r\nFROM VociFisse\r\nWHERE IdVoceFissa = :IdVoceFissa"),
                           {{QStringLiteral("IdVoceFissa"), Voce}});
  // The base text is required: without it the answer is empty, even if a translation exists.
  if (!q.next()) return QString();
  QString testo = q.value(0).toString();
  q = db.ExecSQL(QStringLiteral("SELECT DsVoceFissa\r\nFROM VociFisseLingua\r\n"
                                "WHERE IdVoceFissa = :IdVoceFissa AND IdLingua = :IdLingua"),
                 {{QStringLiteral("IdVoceFissa"), Voce}, {QStringLiteral("IdLingua"), Lingua}});
  // A translation replaces the base text; without one for this language the base text stays.
  if (q.next()) testo = q.value(0).toString();
  return testo;
}

// ---------------------------------------------------------------------------
// Exchange rates and conversions

void TDMIBbas::LeggiCambio(const QString& IdDivisa, DayNumber DataTest, int TipoRic, DayNumber& DataCambio,
                           long double& Cambio) {
  // A currency with a fixed rate on that date needs no database read, and the rate is reported as
  // dated DataTest.
  const int fisso = IndiceDivisaUE(IdDivisa, DataTest);
  if (fisso >= 0) {
    DataCambio = DataTest;
    Cambio = ApplConfig.DiviseUE[static_cast<std::size_t>(fisso)].Cambio;
    return;
  }
  // Cleared first, so each exit below that finds no rate leaves both at 0, the sign callers test
  // for.
  DataCambio = 0;
  Cambio = 0;
  TXDatabase* connessione = nullptr;
  try {
    connessione = &Database();
  } catch (const XException&) {
    return;  // no company connection: no rate
  }
  TXDatabase& db = *connessione;
  // Under a savepoint: a failed read must not leave the caller's
  // transaction aborted on PostgreSQL.
  const bool letto = db.RunIgnoringErrors([&] {
    // A non-zero TipoRic takes the latest rate up to the date, zero only the rate of that very
    // day. With rates on days 10 and 20 and day 15 asked, the first finds the rate of day 10 and
    // the second finds nothing.
    if (TipoRic != 0) {
      const XProcedureResult r = db.CallProcedure(QStringLiteral("spCercaCambio"),
                                                  {IdDivisa, XStoredDateTimeText(dateTimeFromDayNumber(DataTest))});
      if (r.rows.isEmpty()) return;
      // Found by name without regard to letter case, because the column order and spelling come
      // from each database's own procedure.
      const auto column = [&](const char* name) {
        for (int i = 0; i < r.columns.size(); ++i)
          if (r.columns[i].compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return i;
        return -1;
      };
      const int cData = column("Data");
      const int cCambio = column("Cambio");
      const QVariantList& row = r.rows.first();
      if (cData < 0 || cCambio < 0 || cData >= row.size() || cCambio >= row.size()) return;
      DataCambio = DayOf(row[cData]);
      Cambio = AmountOf(row[cCambio]);
      return;
    }
    QSqlQuery q = db.ExecSQL(QStringLiteral("SELECT Data, Cambio\r\nFROM Cambi\r\n"
                                            "WHERE Data = :Data AND IdDivisa = :IdDivisa"),
                             {{QStringLiteral("Data"), MidnightOf(DataTest)}, {QStringLiteral("IdDivisa"), IdDivisa}});
    if (!q.next()) return;
    DataCambio = DayOf(q.value(0));
    Cambio = AmountOf(q.value(1));
  });
  if (!letto) {
    // no rate: both stay 0
    DataCambio = 0;
    Cambio = 0;
  }
}

// The rate is units of the currency for one euro, so the amount is divided by it: 150 at 1.5 gives
// 100. A negative CambioTest asks for the rate of exactly DataTest; a rate of 0, given or not
// found, answers 0 and avoids the division.
long double TDMIBbas::PariAEuro(long double Importo, const QString& IdDivisa, DayNumber DataTest,
                                long double CambioTest, int NumDec) {
  long double cambio = CambioTest;
  if (cambio < 0) {
    DayNumber dataCambio = 0;
    LeggiCambio(IdDivisa, DataTest, 0, dataCambio, cambio);
  }
  if (cambio == 0) return 0;
  int decimali = NumDec;
  // A negative NumDec means the currency's own decimals, read from Divise. Two stay in use when
  // the currency is missing or its value is null.
  if (decimali < 0) {
    decimali = 2;
    TXDatabase* db = nullptr;
    try {
      db = &Database();
    } catch (const XException&) {
      return 0;
    }
    // An unreadable currency table keeps the two decimals, under a savepoint.
    db->RunIgnoringErrors([&] {
      const QVariant v =
          db->ScalarValue(QStringLiteral("SELECT DecValore\r\nFROM Divise\r\nWHERE IdDivisa = :IdDivisa"),
                          {{QStringLiteral("IdDivisa"), IdDivisa}});
      if (!v.isNull()) decimali = v.toInt();
    });
  }
  return FiniteOrZero(ArrotondaValore(decimali, Importo / cambio));
}

long double TDMIBbas::PariALire(long double Importo, const QString& IdDivisa, DayNumber DataTest,
                                long double CambioTest) {
  long double cambio = CambioTest;
  if (cambio < 0) {
    DayNumber dataCambio = 0;
    LeggiCambio(IdDivisa, DataTest, 0, dataCambio, cambio);
  }
  // Here the rate multiplies, and the result has no decimals: 10 at 1936.27 is 19362.7 before
  // rounding. A rate not found is 0 and makes the result 0.
  return FiniteOrZero(ArrotondaValore(0, Importo * cambio));
}

long double TDMIBbas::PariAImporto(long double Importo, const QString& Divisa, DayNumber vvData, long double Cambio) {
  const bool contoInEuro = ApplConfig.FlMonetaConto;
  // For a euro amount the caller's Cambio is not used: the answer is 0 when the accounts are in
  // euro, otherwise the lire at the fixed rate. Other currencies are converted to euro below.
  if (IsDivisaEuro(Divisa)) return contoInEuro ? 0 : PariALire(Importo, Divisa, vvData, CambioLira());
  return PariAEuro(Importo, Divisa, vvData, Cambio, 2);
}

long double TDMIBbas::PariADivisa(DayNumber DataDa, DayNumber DataA, const QString& DivisaDa, const QString& DivisaA,
                                  long double Importo, long double CambioDa, long double CambioA, int Decimali) {
  // The same currency returns the amount as it came, without rounding it to Decimali.
  if (Importo == 0 || DivisaDa == DivisaA) return Importo;
  long double risultato = 0;
  // DataA alone chooses the method, even when DataDa falls on the other side of the start date.
  // From that date each currency goes through its FattoreCambio; before it the two given rates are
  // used directly.
  if (DataA >= kEuroStartDate) {
    const long double verso = FattoreCambio(DivisaA, CambioA, DataA);
    if (verso == 0) return 0;
    risultato = Importo * FattoreCambio(DivisaDa, CambioDa, DataDa) / verso;
  } else {
    if (CambioA == 0) return 0;
    // With rates 2 and 4, an amount of 100 becomes 2 * 100 / 4 = 50.
    risultato = CambioDa * Importo / CambioA;
  }
  // Tested before rounding, so that ArrotondaValore is not handed an infinity or a NaN.
  if (!std::isfinite(risultato)) return 0;
  return FiniteOrZero(ArrotondaValore(Decimali, risultato));
}

long double TDMIBbas::ValLireEuro(long double Importo, int Esercizio, DayNumber DataMovimento, bool FlEuro) {
  int esercizio = Esercizio;
  // Year 0 means the year is derived from the movement's date, and the user is told if none is
  // found. The -1 that comes back then counts as a year before the euro.
  if (esercizio == 0) {
    // The year's read runs under a savepoint: a failure answers 0 and leaves
    // the caller's transaction usable.
    TXDatabase* db = nullptr;
    try {
      db = &Database();
    } catch (const XException&) {
      return 0;
    }
    if (!db->RunIgnoringErrors([&] { esercizio = LeggiEsercizio(DataMovimento, false, true); })) return 0;
  }
  // EsercizioEURO 0 means that no year is kept in euro.
  const bool annoEuro = ApplConfig.EsercizioEURO != 0 && esercizio >= ApplConfig.EsercizioEURO;
  // Converts only when the year's currency differs from the one asked for. At 1936.27, an amount
  // of 100 in a euro year becomes 193627 lire, and 193627 in a lira year becomes 100 euro. When
  // they agree the amount is returned unrounded.
  if (annoEuro && !FlEuro) return FiniteOrZero(ArrotondaValore(0, Importo * CambioLira()));
  if (!annoEuro && FlEuro) return FiniteOrZero(ArrotondaValore(2, Importo / CambioLira()));
  return Importo;
}

// ---------------------------------------------------------------------------
// Events log

namespace {

// Leaves out the Data column, which then takes the default the table gives it. The second
// statement is for rows that carry a date of their own.
const QString kInsertEventiLog =
    QStringLiteral("INSERT INTO EventiLog\r\n ( IdEvento, FlStato, Log )\r\n VALUES( :IdEvento, :FlStato, :TestoLog )");

const QString kInsertEventiLogDel = QStringLiteral(
    "INSERT INTO EventiLog\r\n ( IdEvento, FlStato, Log, Data )\r\n VALUES( :IdEvento, :FlStato, :TestoLog, :Data )");

bool EventoCensito(TXDatabase& db, const QString& IdEvento) {
  return db.ScalarValue(QStringLiteral("SELECT COUNT(*) FROM EventiAppl WHERE IdEvento = :IdEvento"),
                        {{QStringLiteral("IdEvento"), IdEvento}})
             .toInt() > 0;
}

// One event row, with the code's catalogue row on first use. Runs in a
// transaction of its own, or under a savepoint of the caller's, so that a
// failure leaves nothing behind and the caller's transaction usable.
void ScriviLogEvento(TXDatabase& db, const QString& IdEvento, int FlStato, const QString& testo,
                     const QDateTime& data) {
  auto step = [&] {
    if (!EventoCensito(db, IdEvento)) {
      QString errore;
      // Under a savepoint of its own, so that a duplicate key does not spoil the transaction the
      // log row is still to be written in.
      const bool inserito = db.RunIgnoringErrors(
          [&] {
            db.ExecSQL(
                QStringLiteral("INSERT INTO EventiAppl ( IdEvento, DsEvento )\r\nVALUES( :IdEvento, :DsEvento )"),
                {{QStringLiteral("IdEvento"), IdEvento},
                 {QStringLiteral("DsEvento"), QStringLiteral("Evento ") + IdEvento}});
          },
          &errore);
      // Another program may have catalogued the code meanwhile.
      if (!inserito && !EventoCensito(db, IdEvento)) throw EXDatabaseError(errore);
    }
    // An invalid date is the sign that the caller gave none.
    if (data.isValid()) {
      db.ExecSQL(kInsertEventiLogDel, {{QStringLiteral("IdEvento"), IdEvento},
                                       {QStringLiteral("FlStato"), FlStato},
                                       {QStringLiteral("TestoLog"), TextParam(testo)},
                                       {QStringLiteral("Data"), data}});
      return;
    }
    db.ExecSQL(kInsertEventiLog, {{QStringLiteral("IdEvento"), IdEvento},
                                  {QStringLiteral("FlStato"), FlStato},
                                  {QStringLiteral("TestoLog"), TextParam(testo)}});
  };
  if (db.InTransaction()) {
    // RunIgnoringErrors reports a failure as a flag and a text. An exception that is not an
    // XException would lose its type that way, so it is kept here and rethrown unchanged.
    std::exception_ptr estranea;
    QString errore;
    const bool ok = db.RunIgnoringErrors(
        [&] {
          try {
            step();
          } catch (const XException&) {
            throw;
          } catch (...) {
            estranea = std::current_exception();
            throw;
          }
        },
        &errore);
    if (estranea) std::rethrow_exception(estranea);
    if (!ok) throw EXDatabaseError(errore);
    return;
  }
  // The write lock at the start: a deferred transaction that has read could
  // not wait for another writer and would fail at once on SQLite.
  db.StartWriteTransaction();
  try {
    step();
    // Inside the try, so a commit that fails is rolled back as well.
    db.Commit();
  } catch (...) {
    try {
      db.Rollback();
    } catch (const XException&) {
      // the first error is the one to report
    }
    throw;
  }
}

}  // namespace

// Lets errors through to the caller; RegistraLogEventi and RegistraLogEventiDel are the forms that
// turn them into a message and false. An empty event code writes nothing.
void TDMIBbas::ScriviLogEventi(const QString& IdEvento, int FlStato, const QStringList& TestoLog,
                               const QDateTime& Data) {
  if (IdEvento.isEmpty()) return;
  QString testo = TextParam(QString());
  // Each line is followed by CR LF, the last one included.
  for (const QString& riga : TestoLog) testo += riga + QStringLiteral("\r\n");
  ScriviLogEvento(Database(), IdEvento, FlStato, testo, Data);
}

// A database error becomes a warning and the answer false, so a failed log does not interrupt the
// caller's work; exceptions other than XException still pass. The dialog appears even when Errore
// takes the text. An empty code gives false with no message, and Errore is not touched.
bool TDMIBbas::RegistraLogEventiDel(const QString& IdEvento, int FlStato, const QStringList& TestoLog,
                                    const QDateTime& Data, QString* Errore) {
  if (IdEvento.isEmpty()) return false;
  try {
    ScriviLogEventi(IdEvento, FlStato, TestoLog, Data);
    return true;
  } catch (const XException& e) {
    const QString messaggio =
        QStringLiteral("Errore in registrazione log evento ") + IdEvento + QLatin1Char('\n') + e.Message();
    if (Errore) *Errore = messaggio;
    MostraMessaggio(messaggio, mtWarning, {mbOK});
    return false;
  }
}

// The form without a date: it leaves Data to the default of ScriviLogEventi and otherwise handles
// errors as RegistraLogEventiDel does.
bool TDMIBbas::RegistraLogEventi(const QString& IdEvento, int FlStato, const QStringList& TestoLog, QString* Errore) {
  if (IdEvento.isEmpty()) return false;
  try {
    ScriviLogEventi(IdEvento, FlStato, TestoLog);
    return true;
  } catch (const XException& e) {
    const QString messaggio =
        QStringLiteral("Errore in registrazione log evento ") + IdEvento + QLatin1Char('\n') + e.Message();
    if (Errore) *Errore = messaggio;
    MostraMessaggio(messaggio, mtWarning, {mbOK});
    return false;
  }
}

bool TDMIBbas::RegistraLogEventiInfo(const QString& IdEvento, int FlStato, const QString& Messaggio) {
  if (IdEvento.isEmpty()) return false;
  // The context goes ahead of the message, and the time is this computer's clock, not the
  // server's. Line ends between the entries are added by ScriviLogEventi.
  const QStringList righe{
      QStringLiteral("Utente=") + QString::number(UtenteCorrente().Codice) + QLatin1Char(' ') + UtenteCorrente().Nome,
      QStringLiteral("Data/Ora: ") + QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
      QStringLiteral("Nome PC: ") + CartelleSpeciali().NomeComputer(),
      QStringLiteral("Messaggio: \r\n") + Messaggio,
  };
  return RegistraLogEventi(IdEvento, FlStato, righe);
}

// ---------------------------------------------------------------------------
// Configuration tests

bool TDMIBbas::CFG_TestTipoCostoRicavo(int Tipo) {
  // Without a configuration the options count as off.
  if (!XZT4Config) return false;
  switch (Tipo) {
    // For type 0 one of the three modules with the option on is enough; type 1 looks at SVEN
    // alone, and other types are never managed.
    case 0:
      return XZT4Config->SACQ01()->FlGesContropart() || XZT4Config->SAFT01()->FlGesContropart() ||
             XZT4Config->SCLV01()->FlGesContropart();
    case 1: return XZT4Config->SVEN01()->FlGesContropart();
    default: return false;
  }
}

bool TDMIBbas::CFG_TestGesMisure() {
  if (!XZT4Config) return false;
  // True as soon as one of these modules manages measures; a new module with the option must be
  // added here to count.
  return XZT4Config->SACQ01()->FlGesMisure() || XZT4Config->SOFC01()->FlGesMisure() ||
         XZT4Config->SOFF01()->FlGesMisure() || XZT4Config->SORC01()->FlGesMisure() ||
         XZT4Config->SORF01()->FlGesMisure() || XZT4Config->SPKG01()->FlGesMisure() ||
         XZT4Config->SVEN01()->FlGesMisure();
}

// ---------------------------------------------------------------------------
// Forms, competence dates, provisional rows

bool TDMIBbas::Safe_SalvaDocumento(QWidget* F, const TXSalvaDocumento& SalvaDocumento) {
  // Without a form there is no focus or enabling to handle, so the save runs directly. An empty
  // function counts as a failed save.
  if (!F) return SalvaDocumento ? SalvaDocumento() : false;
  // A QPointer becomes null if the save destroys the control, so the test before setFocus does not
  // touch a dead widget.
  QPointer<QWidget> attivo;
  // Leaving the focused control commits its pending edit.
  IgnoraErrori([&] {
    attivo = F->focusWidget();
    if (attivo) attivo->clearFocus();
  });
  // After the focus has been cleared, because disabling the form takes the focus away by itself. A
  // disabled form accepts no input while the save runs, so the user cannot start a second one from
  // it.
  F->setEnabled(false);
  bool risultato = false;
  try {
    risultato = SalvaDocumento ? SalvaDocumento() : false;
  } catch (...) {
    // Enabled again before the error goes on, or the form would stay locked after a failed save.
    F->setEnabled(true);
    throw;
  }
  F->setEnabled(true);
  // The focus given back to the form: the save's answer is already known.
  IgnoraErrori([&] {
    // Pending events are handled first, so the control's state is up to date; one that the save
    // has hidden or disabled does not get the focus back.
    QApplication::processEvents();
    if (attivo && attivo->isEnabled() && attivo->isVisible()) attivo->setFocus();
  });
  return risultato;
}

DayNumber TDMIBbas::BBAS_DataCompetenzaDoc(int TipoData, DayNumber DataDoc, TDataSet*) {
  // Type 0 keeps the document's date; any other type moves it to the last day of its month, so 10
  // April becomes 30 April. A date that is not valid is returned as it came.
  if (TipoData == 0) return DataDoc;
  const QDate d = dateFromDayNumber(DataDoc);
  if (!d.isValid()) return DataDoc;
  return dayNumberFromDate(QDate(d.year(), d.month(), d.daysInMonth()));
}

void TDMIBbas::BBAS_AssegnaDateCompetenzaRigoDoc(int FlGestione, TDataSet* tTesta, TDataSet* tRighe,
                                                 DayNumber ADataCompetenzaContabile) {
  // Writes only to a row that is being edited or inserted; in any other state it leaves quietly,
  // without opening an edit.
  if (!tRighe || (tRighe->State() != dsEdit && tRighe->State() != dsInsert)) return;
  TXField* inizio = tRighe->FieldByName(QStringLiteral("DataInizioComp"));
  TXField* fine = tRighe->FieldByName(QStringLiteral("DataFineComp"));
  auto imposta = [](TXField* f, DayNumber d) { f->SetAsDateTime(XDateTime(dateFromDayNumber(d))); };
  // Mode 1 copies the header's dates, mode 2 derives them from one date, and any other mode
  // empties both. The header must be present in mode 1, and in mode 2 when no accounting date is
  // given.
  switch (FlGestione) {
    case 1:
      // Day number 0 stands for an empty date: only empty fields are filled, so dates already on
      // the row are kept.
      if (FieldDay(inizio) == 0) imposta(inizio, FieldDay(tTesta->FieldByName(QStringLiteral("DataInizioComp"))));
      if (FieldDay(fine) == 0) imposta(fine, FieldDay(tTesta->FieldByName(QStringLiteral("DataFineComp"))));
      break;
    case 2: {
      // The published module is asked, so that a substitute's rule for the dates applies.
      TDMIBbas* rules = DMIBbas ? DMIBbas : this;
      const DayNumber d = ADataCompetenzaContabile != 0
                              ? ADataCompetenzaContabile
                              : FieldDay(tTesta->FieldByName(QStringLiteral("DataDocumento")));
      // The start is the date itself and the end is the last day of its month: 10 March gives 10
      // to 31 March.
      if (FieldDay(inizio) == 0) imposta(inizio, rules->BBAS_DataCompetenzaDoc(0, d, nullptr));
      if (FieldDay(fine) == 0) imposta(fine, rules->BBAS_DataCompetenzaDoc(1, d, nullptr));
      break;
    }
    default:
      // Here dates already entered are removed as well, unlike in modes 1 and 2.
      inizio->Clear();
      fine->Clear();
      break;
  }
}

bool TDMIBbas::IsTipoRigoProvvisorio(int TipoDocumento, int TipoRigo) {
  if (!XZT4Config) return false;
  // Only types 4 and 14 can have provisional rows, each with its own pair of configured row types;
  // matching either is enough.
  switch (TipoDocumento) {
    case 4:
      return TipoRigo == XZT4Config->SOFC01()->TipoRigoProdPN() || TipoRigo == XZT4Config->SOFC01()->TipoRigoProdPO();
    case 14:
      return TipoRigo == XZT4Config->SOFF01()->TipoRigoProdPN() || TipoRigo == XZT4Config->SOFF01()->TipoRigoProdPO();
    default: return false;
  }
}
