/*
 * Keeps one dashboard manager per process: it picks the tiles the user may see, gives each a
 * notification script and writes the computed figures back to the frame. InizializzaTiles must
 * come first, since AvviaAggiornamentoTile and GetInstance throw without an instance. Loading
 * reads the user's saved order, the Tiles rows and the access rules, then ties script and tile
 * together through the tile object. A refresh runs asynchronously and ends in
 * AggiornamentoCompletato, which copies the results to the tiles. The free functions at the top
 * hold the text and ordering rules and touch no database.
 */
#include "replica/DMI_Tiles.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XQuery.h"
#include "framework/shell/MdiMainBase.h"
#include "replica/dlgNotificationDetail.h"
#include "replica/dlgTileConfig.h"
#include "framework/data/XFormatSettings.h"
#include "framework/shell/KUTFunctions.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Set by InizializzaTiles once loading has succeeded and cleared by the destructor, so a non-null
// value means a manager with its tiles loaded at least once.
TDMITiles* instance = nullptr;

[[noreturn]] void FailTiles(const QString& text) { throw XException(text); }

// Blanks around the line and inside the brackets are dropped: " [ Hidden ] " gives the name
// "Hidden".
bool IsSectionLine(const QString& line, QString* name = nullptr) {
  const QString t = line.trimmed();
  if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']'))) return false;
  if (name) *name = t.mid(1, t.size() - 2).trimmed();
  return true;
}

}  // namespace

// Walks the lines with a pointer to the list being filled. "[Ordered]", "A", ";B", "[Other]", "C",
// "[Hidden]", "D" gives ordered A and hidden D: B is a comment line and C belongs to a foreign
// section.
void LeggiSezioniTile(const QString& posizioni, QStringList& ordered, QStringList& hidden) {
  ordered.clear();
  hidden.clear();
  QStringList* into = nullptr;
  for (const QString& raw : posizioni.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
    QString name;
    if (IsSectionLine(raw, &name)) {
      // A section with another name sets the pointer to null, so its lines are passed over until
      // the next header.
      into = name.compare(QLatin1String("Ordered"), Qt::CaseInsensitive) == 0  ? &ordered
             : name.compare(QLatin1String("Hidden"), Qt::CaseInsensitive) == 0 ? &hidden
                                                                               : nullptr;
      continue;
    }
    const QString line = raw.trimmed();
    if (into && !line.isEmpty() && !line.startsWith(QLatin1Char(';'))) into->append(line);
  }
}

QString ScriviSezioniTile(const QString& posizioni, const QStringList& ordered, const QStringList& hidden) {
  // The other sections, line by line as they were.
  QStringList kept;
  // Stays true from an Ordered or Hidden header to the next header, so the old headers and their
  // lines are both left out of the kept text.
  bool skipping = false;
  for (const QString& line : posizioni.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
    QString name;
    if (IsSectionLine(line, &name))
      skipping = name.compare(QLatin1String("Ordered"), Qt::CaseInsensitive) == 0 ||
                 name.compare(QLatin1String("Hidden"), Qt::CaseInsensitive) == 0;
    if (!skipping) kept << line;
  }
  while (!kept.isEmpty() && kept.last().trimmed().isEmpty()) kept.removeLast();
  // Both headers are written even when their lists are empty, ahead of the kept sections. Ordered
  // A, nothing hidden and an old text of "[Foo]", "a=1" give "[Ordered]", "A", "[Hidden]",
  // "[Foo]", "a=1".
  QStringList lines;
  lines << QStringLiteral("[Ordered]") << ordered << QStringLiteral("[Hidden]") << hidden;
  if (!kept.isEmpty()) lines << kept;
  return lines.join(QStringLiteral("\r\n"));
}

// With rows A, B, C, D, an order of C, X, A and B hidden, the available ids are A, C, D and the
// result is C, A, D. The access test comes after the hidden test because it can cost a database
// query.
QStringList OrdinaTiles(const std::vector<TXTileRow>& rows, const QStringList& ordered, const QStringList& hidden,
                        const std::function<bool(const QString&)>& allowed) {
  QStringList available;
  for (const TXTileRow& row : rows)
    if (!hidden.contains(row.IdTile, Qt::CaseInsensitive) && allowed(row.SceltaMenu)) available << row.IdTile;
  QStringList result;
  for (const QString& id : ordered) {
    // The id is escaped so that characters such as a dot count literally; the regular expression
    // is there for the case-insensitive search.
    const int at = available.indexOf(
        QRegularExpression(QRegularExpression::escape(id), QRegularExpression::CaseInsensitiveOption));
    if (at < 0) continue;
    // Taking the id out of the available list keeps a repeated entry in the user's order from
    // showing the tile twice, and leaves just the unordered ids for the end. The result has the
    // spelling of the row, not of the saved order.
    result << available.takeAt(at);
  }
  return result + available;
}

QString TestoDataOraTile(const QDateTime& when, const QDate& today) {
  if (when.date() == today) return when.toString(QStringLiteral("HH:mm:ss"));
  return DateToStr(when.date());
}

// ---------------------------------------------------------------------------

TDMITiles::TDMITiles(TXTileFrameLink* frame)
    : FTileFrame(frame), QDetailQuery(std::make_unique<TXQuery>()), FTimer(new QTimer(this)) {
  QDetailQuery->SetDatabaseName(QStringLiteral("GlobalDatabase"));
  // In milliseconds: 305 seconds, a little over five minutes. The timer is not started here but
  // after the first refresh has been launched.
  FTimer->setInterval(305000);
  connect(FTimer, &QTimer::timeout, this, [this] { AggiornaTiles(); });
}

// The timer stops first so that no tick starts another refresh. The builder goes while the other
// members still exist, because its completion callback uses this object. The instance test matters
// when initialisation fails, as the object is then destroyed before it was ever published.
TDMITiles::~TDMITiles() {
  FTimer->stop();
  FTileManager.reset();
  if (instance == this) instance = nullptr;
}

// A second call throws until Termina has run. The connection is required, but the frame may be
// null: the scripts are then loaded without tiles.
TDMITiles* TDMITiles::InizializzaTiles(TXTileFrameLink* frame, TXDatabase* connection) {
  if (instance) FailTiles(QStringLiteral("Gestione tile già inizializzata!"));
  if (!connection) FailTiles(QStringLiteral("Inizializzazione tile; SQLConnection non impostata!"));
  auto created = std::unique_ptr<TDMITiles>(new TDMITiles(frame));
  TDMITiles* self = created.get();
  // The handlers hold a plain pointer to the manager, so the frame may call them only while the
  // manager lives.
  if (frame)
    frame->Bind([self](QObject* tile) { self->TileClick(tile); }, [self](QObject* tile) { self->TileRefresh(tile); },
                [self] { self->ConfigTileClick(); });
  // The unique_ptr owns the manager until loading has succeeded. If loading throws, the object is
  // freed and instance stays null, so InizializzaTiles can be called again.
  created->Inizializza(connection);
  instance = created.release();
  return instance;
}

void TDMITiles::AvviaAggiornamentoTile() {
  if (!instance) FailTiles(QStringLiteral("Gestione tile non inizializzata!"));
  // The first refresh is started by hand, since the timer would fire only after a full interval.
  instance->AggiornaTiles();
  instance->FTimer->start();
}

TDMITiles* TDMITiles::GetInstance() {
  if (!instance) FailTiles(QStringLiteral("Istanza non inizializzata!"));
  return instance;
}

// Can be called without an instance or twice: deleting null does nothing, and the destructor
// resets the pointer.
void TDMITiles::Termina() { delete instance; }

TXDatabase* TDMITiles::DatabaseLogin() { return BRVSession().GetDatabaseByName(QStringLiteral("DBLogon")); }
TXDatabase* TDMITiles::DatabaseDitta() { return BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase")); }

void TDMITiles::Inizializza(TXDatabase* connection) {
  if (FTileManager) FailTiles(QStringLiteral("Tile Manager già esistente!"));
  FSQLConnection = connection;
  FTileManager = std::make_unique<TNotificationBuilder>(connection);
  try {
    CaricaTiles();
  } catch (...) {
    // Dropping the half-loaded builder lets the check at the top of the method accept another
    // attempt.
    FTileManager.reset();
    throw;
  }
  FTileManager->OnComplete = [this] { AggiornamentoCompletato(); };
}

// The left join keeps tiles whose area has no row; their DsTileArea is then empty. Without a login
// database the list is empty rather than an error.
std::vector<TXTileRow> TDMITiles::ElencoTiles() {
  std::vector<TXTileRow> rows;
  TXDatabase* login = DatabaseLogin();
  if (!login) return rows;
  QSqlQuery q =
      login->ExecSQL(QStringLiteral("SELECT T.IdTile, T.IdTileArea, T.TileData, T.SceltaMenu, T.DsTile, A.DsTileArea "
                                    "FROM Tiles T LEFT JOIN TilesAree A ON A.IdTileArea = T.IdTileArea"));
  while (q.next()) {
    TXTileRow r;
    r.IdTile = q.value(0).toString();
    r.IdTileArea = q.value(1).toInt();
    r.TileData = q.value(2).toString();
    r.SceltaMenu = q.value(3).toString();
    r.DsTile = q.value(4).toString();
    r.DsTileArea = q.value(5).toString();
    rows.push_back(r);
  }
  return rows;
}

// OrdinaTiles returns ids only, so the nested loop finds the row of each one again and adds the
// tiles in display order.
void TDMITiles::CaricaTiles() {
  QStringList ordered, hidden;
  ReadTileConfig(ordered, hidden);
  const std::vector<TXTileRow> rows = ElencoTiles();
  const QStringList shown =
      OrdinaTiles(rows, ordered, hidden, [this](const QString& s) { return SceltaConsentita(s); });
  for (const QString& id : shown)
    for (const TXTileRow& row : rows)
      if (row.IdTile.compare(id, Qt::CaseInsensitive) == 0) {
        AddTile(row);
        break;
      }
}

// The script is registered even when there is no frame or the frame returns no tile. With a tile,
// the IdTile property lets TileRefresh find the row again, and SetTileObject lets TileClick and
// AggiornamentoCompletato pair tile and script.
void TDMITiles::AddTile(const TXTileRow& row) {
  TNotificationScript* script = FTileManager->AddScript(row.IdTile, row.TileData);
  QObject* tile = FTileFrame ? FTileFrame->AddTile(row.IdTileArea) : nullptr;
  script->SetSceltaMenu(row.SceltaMenu);
  if (!tile) return;
  FTileFrame->SetTileText(tile, "Titolo", script->Title());
  FTileFrame->SetTileText(tile, "SceltaMenu", row.SceltaMenu);
  tile->setProperty("IdTile", row.IdTile);
  script->SetTileObject(tile);
}

bool TDMITiles::SceltaConsentita(const QString& scelta) {
  const QString upper = scelta.toUpper();
  if (!SceltaAbilitata(upper)) return false;
  TXDatabase* company = DatabaseDitta();
  if (!company) return false;
  // The user's rule before the all-users one, the exact choice before its module.
  const QString select = QStringLiteral(
      "SELECT TipoAccesso FROM Accessi WHERE ( IdUtente = :IdUtente OR IdUtente = 0 ) AND "
      "( Programma = '' OR Programma = '*' OR Programma = :Modulo OR Programma = :Scelta ) "
      "ORDER BY IdUtente DESC, Programma DESC");
  // The sort puts the most specific rule first, so one row is enough. For "xzqv6" the choice is
  // "XZQV6" and the module "XZQV"; no matching row means refused.
  QSqlQuery q = company->ExecSQL(company->Dialect().ApplyRowLimit(select, 1),
                                 {{QStringLiteral(":IdUtente"), UtenteCorrente().Codice},
                                  {QStringLiteral(":Modulo"), upper.left(4)},
                                  {QStringLiteral(":Scelta"), upper}});
  if (!q.next()) return false;
  // Access types 0 to 2 admit the user, 3 and above refuse.
  return q.value(0).toInt() < 3;
}

void TDMITiles::AggiornaTiles() {
  if (!FTileManager) FailTiles(QStringLiteral("Tile Manager non inizializzato!"));
  FTileManager->ExecuteAsync();
}

void TDMITiles::AggiornamentoCompletato() {
  // RicaricaTiles and the destructor drop the builder, so a completion that finds none has nothing
  // to show.
  if (!FTileManager) return;
  for (const auto& result : FTileManager->ScriptResults())
    if (result->Script() && result->Script()->TileObject()) AggiornaTile(result->Script()->TileObject(), *result);
}

void TDMITiles::AggiornaTile(QObject* tile, const TNotificationScriptResult& result) {
  if (!FTileFrame || !tile) return;
  FTileFrame->SetTileText(tile, "Titolo", result.Titolo());
  FTileFrame->SetTileText(tile, "DataOra", TestoDataOraTile(result.UltimoAggiornamento(), QDate::currentDate()));
  FTileFrame->SetTileText(tile, "Valore", result.Valore());
  FTileFrame->SetTileText(tile, "Hint", result.Messaggio());
}

// Recomputes one tile synchronously with a builder of its own, leaving the shared builder's
// scripts and results alone. The row is read again from the database, so a changed TileData takes
// effect here; if the row is gone the tile keeps its texts.
void TDMITiles::TileRefresh(QObject* tile) {
  if (!FTileManager || !tile) return;
  const QString id = tile->property("IdTile").toString();
  for (const TXTileRow& row : ElencoTiles()) {
    if (row.IdTile.compare(id, Qt::CaseInsensitive) != 0) continue;
    TNotificationBuilder once(FSQLConnection);
    once.SetValidTimeInterval(1);
    TNotificationScript* script = once.AddScript(row.IdTile, row.TileData);
    script->SetTileObject(tile);
    // The results belong to the local builder and must be used before it goes out of scope.
    const TNotificationScriptResults& results = once.Execute();
    if (!results.empty()) AggiornaTile(tile, *results.front());
    return;
  }
}

void TDMITiles::TileClick(QObject* tile) {
  if (!FTileManager || !tile) return;
  TNotificationScript* script = FTileManager->GetScriptByTileObject(tile);
  if (!script) return;
  QWidget* main = MainWindowBase();
  // Without a detail query the click runs the menu choice instead, passing the first four
  // characters as the module: "XZQV6" goes out as "XZQV" and "XZQV6". An empty choice does
  // nothing.
  if (script->DetailSelectText().isEmpty()) {
    const QString scelta = script->SceltaMenu();
    if (!scelta.isEmpty())
      if (TFMDIMainBase* window = MainWindowBase()) window->SceltaMenu(scelta.left(4), scelta);
    return;
  }
  script->InitDetailQuery(*QDetailQuery);
  MostraDettaglioNotifica(main, script, QDetailQuery.get());
}

// The leading :: reaches the dialog's free function, which the method of the same name would
// otherwise hide.
bool TDMITiles::EditaTileConfig(QWidget* owner) { return ::EditaTileConfig(owner, GetInstance()); }

void TDMITiles::ConfigTileClick() {
  if (EditaTileConfig(MainWindowBase())) RicaricaTiles();
}

void TDMITiles::RicaricaTiles() {
  if (!FTileManager) FailTiles(QStringLiteral("Tile Manager non esistente in fase di reload!"));
  FTimer->stop();
  FTileManager.reset();  // waits for a refresh still running
  // The tiles are cleared after the builder is gone, because its scripts point to them.
  if (FTileFrame) FTileFrame->Clear();
  FTileManager = std::make_unique<TNotificationBuilder>(FSQLConnection);
  try {
    CaricaTiles();
  } catch (...) {
    // After a failed load there is no builder and the timer stays stopped, so clicks and tile
    // refreshes return at once.
    FTileManager.reset();
    throw;
  }
  // The callback belongs to the builder, so the new one must get it before the refresh starts.
  FTileManager->OnComplete = [this] { AggiornamentoCompletato(); };
  AggiornaTiles();
  FTimer->start();
}

// Both lists come back empty when the user has no row, which OrdinaTiles treats as no preference:
// the allowed tiles in the rows' order.
void TDMITiles::ReadTileConfig(QStringList& ordered, QStringList& hidden) {
  ordered.clear();
  hidden.clear();
  TXDatabase* login = DatabaseLogin();
  if (!login) return;
  QSqlQuery q = login->ExecSQL(
      QStringLiteral(
          "SELECT Posizioni FROM UtentiDitte WHERE IdApplicazione = 1 AND IdUtente = :IdUtente AND IdDitta = :IdDitta"),
      {{QStringLiteral(":IdUtente"), UtenteCorrente().Codice},
       {QStringLiteral(":IdDitta"), UtenteCorrente().DatiDitta.Id}});
  if (q.next()) LeggiSezioniTile(q.value(0).toString(), ordered, hidden);
}

void TDMITiles::WriteTileConfig(const QStringList& ordered, const QStringList& hidden) {
  TXDatabase* login = DatabaseLogin();
  if (!login) return;
  const QVariantMap key{{QStringLiteral(":IdUtente"), UtenteCorrente().Codice},
                        {QStringLiteral(":IdDitta"), UtenteCorrente().DatiDitta.Id}};
  QSqlQuery q = login->ExecSQL(
      QStringLiteral(
          "SELECT Posizioni FROM UtentiDitte WHERE IdApplicazione = 1 AND IdUtente = :IdUtente AND IdDitta = :IdDitta"),
      key);
  if (!q.next()) return;  // a user without a row keeps nothing
  QVariantMap values = key;
  // Built from the text just read, so that the other sections of Posizioni survive the update.
  values.insert(QStringLiteral(":Posizioni"), ScriviSezioniTile(q.value(0).toString(), ordered, hidden));
  // Releases the select before the update runs on the same connection; its value has to be read
  // before this.
  q.finish();
  login->ExecSQL(QStringLiteral("UPDATE UtentiDitte SET Posizioni = :Posizioni WHERE IdApplicazione = 1 AND "
                                "IdUtente = :IdUtente AND IdDitta = :IdDitta"),
                 values);
}
