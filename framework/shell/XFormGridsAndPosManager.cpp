/*
 * Restores and stores, per form class and user, the place and size of a window and the columns of
 * its grids. A load takes the ini text of the class from GetFormConfig, which reads the database
 * when FFormConfigs does not hold it yet, and applies it to the frame and the grids. A save
 * changes that same cached text and hands it to Scrivi, which writes the whole row. Initialize
 * must come first, since a first read and every write need the database.
 */
#include "framework/shell/XFormGridsAndPosManager.h"

#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/MdiMainBase.h"
#include "framework/shell/kIMainFN.h"

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlQuery>
#include <QWidget>

namespace {

const QString kFinestra = QStringLiteral("Finestra");
const QString kPosizione = QStringLiteral("Posizione");
const QString kDimensione = QStringLiteral("Dimensione");
const QString kPosizioneOriginale = QStringLiteral("Posizione.originale");
const QString kDimensioneOriginale = QStringLiteral("Dimensione.originale");
// Matches the varchar(40) of @Programma in the SQL Server batch; change both together.
constexpr int kProgrammaMax = 40;
constexpr int kMargineBasso = 50;

std::unique_ptr<TXFormGridsAndPosManager>& Istanza() {
  static std::unique_ptr<TXFormGridsAndPosManager> instance;
  return instance;
}

// The window that moves: the MDI frame of a child view, else the form.
QWidget* Cornice(QWidget* form) {
  // The geometry of a view within its MDI frame says nothing of where the user put it, so reading
  // and setting both go through the frame.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget())) return sub;
  return form;
}

// "a,b" as two numbers, each -1 when it does not parse and never below 0.
std::pair<int, int> Coppia(const QString& text) {
  const QStringList parts = text.split(u',');
  // A missing part counts as unreadable, and the floor is applied last, so -1 ends as 0: "12"
  // gives 12 and 0, "-8,30" gives 0 and 30.
  const auto number = [&](int i) {
    bool ok = false;
    const int v = parts.value(i).trimmed().toInt(&ok);
    return std::max(0, ok ? v : -1);
  };
  return {number(0), number(1)};
}

QString Testo(int a, int b) { return QStringLiteral("%1,%2").arg(a).arg(b); }

// The grids of a form or frame that keep their columns, with their names.
std::vector<std::pair<IXGrigliaLayout*, QString>> Griglie(QWidget* form) {
  // The search goes down through nested frames too. A grid without an object name is left out,
  // because the name is its ini section.
  std::vector<std::pair<IXGrigliaLayout*, QString>> grids;
  for (QWidget* w : form->findChildren<QWidget*>()) {
    auto* grid = dynamic_cast<IXGrigliaLayout*>(w);
    if (grid && grid->SalvaColonneLayout() && !w->objectName().isEmpty()) grids.emplace_back(grid, w->objectName());
  }
  return grids;
}

// Used for reading and writing alike, so that a long class name finds the row it was stored under.
QString Programma(const QString& key) { return key.left(kProgrammaMax); }

}  // namespace

// metaObject() answers for the actual object, so a derived form has a layout of its own if it
// declares Q_OBJECT, else it shares its base's.
QString ChiaveLayout(const QWidget* form) { return QString::fromLatin1(form->metaObject()->className()); }

bool IsFormDialogo(const QWidget* form) {
  return qobject_cast<const QDialog*>(form) || (form->isWindow() && (form->windowFlags() & Qt::Dialog) == Qt::Dialog);
}

// The instance --------------------------------------------------------------------------

std::function<std::unique_ptr<TXFormGridsAndPosManager>()>& TXFormGridsAndPosManager::ClasseManager() {
  static std::function<std::unique_ptr<TXFormGridsAndPosManager>()> cls;
  return cls;
}

TXFormGridsAndPosManager& TXFormGridsAndPosManager::Instance() {
  auto& instance = Istanza();
  // The factory is consulted only while there is no instance: a derived class must be set before
  // the first call, or before the next one after Libera().
  if (!instance) instance = ClasseManager() ? ClasseManager()() : std::make_unique<TXFormGridsAndPosManager>();
  return *instance;
}

void TXFormGridsAndPosManager::Libera() { Istanza().reset(); }

void TXFormGridsAndPosManager::Initialize(TXDatabase* ADatabase) {
  FDatabase = ADatabase;
  FInitialized = true;
  // Layouts read from the previous database must not be served for the new one.
  FFormConfigs.clear();
}

void TXFormGridsAndPosManager::CheckInitialized() const {
  if (!FInitialized || !FDatabase) throw XException(QString::fromUtf8(kMessaggioNonInizializzato).arg(NomeClasse()));
}

// Reading and writing ---------------------------------------------------------------------

QString TXFormGridsAndPosManager::GetReadConfigSQL() const {
  return QStringLiteral(
      "SELECT Parametri FROM ParametriEsecuzione WHERE Programma = :Programma AND IdUtente = "
      ":IdUtente AND Progressivo = -1");
}

QString TXFormGridsAndPosManager::SqlScritturaSqlServer() {
  // Each parameter is bound once and copied to a variable, which the later statements use as often
  // as they need. The server chooses between insert and update, so Scrivi needs no second
  // statement.
  return QStringLiteral(
      "DECLARE @Programma varchar(40), @IdUtente int, @Conta int, @Valori varchar(max)\r\n"
      "SET @Programma = :Programma\r\n"
      "SET @IdUtente = :IdUtente\r\n"
      "SET @Valori = :Valori\r\n"
      "SELECT @Conta = COUNT(*) FROM ParametriEsecuzione WHERE Programma = @Programma AND IdUtente = @IdUtente AND "
      "Progressivo = -1\r\n"
      "IF @Conta = 0\r\n"
      "  INSERT INTO ParametriEsecuzione (Programma, IdUtente, Progressivo, NomeSelezione, Parametri) VALUES "
      "(@Programma, @IdUtente, -1, 'Posizione e griglie', @Valori)\r\n"
      "ELSE\r\n"
      "  UPDATE ParametriEsecuzione SET Parametri = @Valori WHERE Programma = @Programma AND IdUtente = @IdUtente AND "
      "Progressivo = -1");
}

QString TXFormGridsAndPosManager::GetWriteConfigSQL() const {
  if (FDatabase && FDatabase->TipoDataBase() == tdbSQLServer) return SqlScritturaSqlServer();
  return QStringLiteral(
      "UPDATE ParametriEsecuzione SET Parametri = :Valori WHERE Programma = :Programma AND "
      "IdUtente = :IdUtente AND Progressivo = -1");
}

XIniText& TXFormGridsAndPosManager::GetFormConfig(const QString& key) {
  // A cached text is returned without a look at the database. References into a std::map survive
  // later insertions, so a caller may keep the result while other forms are loaded.
  if (auto it = FFormConfigs.find(key); it != FFormConfigs.end()) return it->second;
  CheckInitialized();
  const QVariant text = FDatabase->ScalarValue(
      GetReadConfigSQL(),
      {{QStringLiteral("Programma"), Programma(key)}, {QStringLiteral("IdUtente"), UtenteCorrente().Codice}});
  // A user with no row gets an empty text, cached too, so the query is not repeated.
  return FFormConfigs.emplace(key, XIniText(text.isNull() ? QString() : text.toString())).first->second;
}

QString TXFormGridsAndPosManager::GetConfigText(const XIniText& config) const { return config.Text(); }

void TXFormGridsAndPosManager::Scrivi(const QString& key, const XIniText& config) {
  CheckInitialized();
  const QVariantMap params{{QStringLiteral("Programma"), Programma(key)},
                           {QStringLiteral("IdUtente"), UtenteCorrente().Codice},
                           {QStringLiteral("Valori"), GetConfigText(config)}};
  TXDatabase& db = *FDatabase;
  if (db.TipoDataBase() == tdbSQLServer) {
    db.ExecSQL(GetWriteConfigSQL(), params);
    return;
  }
  // The update of the row, and its insert when there was none, together.
  const bool own = !db.InTransaction();
  // With a transaction already open the two statements join it, and commit or rollback is left to
  // whoever began it.
  if (own) db.StartWriteTransaction();
  try {
    QSqlQuery update = db.ExecSQL(GetWriteConfigSQL(), params);
    if (update.numRowsAffected() <= 0)
      db.ExecSQL(QStringLiteral("INSERT INTO ParametriEsecuzione (Programma, IdUtente, Progressivo, NomeSelezione, "
                                "Parametri) VALUES (:Programma, :IdUtente, -1, 'Posizione e griglie', :Valori)"),
                 params);
    if (own) db.Commit();
  } catch (...) {
    if (own && db.InTransaction()) db.Rollback();
    throw;
  }
}

// Forms ----------------------------------------------------------------------------------

void TXFormGridsAndPosManager::LoadWindowsPosAndGrids(QWidget* AForm) {
  const TIDatiINI* dati = IDatiINI();
  if (!AForm || !dati || !(dati->SalvaGriglie || dati->SalvaPosizioni)) return;
  XIniText& config = GetFormConfig(ChiaveLayout(AForm));
  if (dati->SalvaPosizioni && !IsFormDialogo(AForm)) LoadWindowPos(AForm, config);
  if (dati->SalvaGriglie) LoadGrids(AForm, config);
}

void TXFormGridsAndPosManager::SaveWindowsPosAndGrids(QWidget* AForm) {
  const TIDatiINI* dati = IDatiINI();
  if (!AForm || !dati || !(dati->SalvaGriglie || dati->SalvaPosizioni)) return;
  const QString key = ChiaveLayout(AForm);
  XIniText& config = GetFormConfig(key);
  bool changed = false;
  if (dati->SalvaPosizioni && !IsFormDialogo(AForm)) changed = SaveWindowPos(AForm, config);
  // SaveGrids stands left of the || so that it runs even when the position was already stored; the
  // other way round the grids would be skipped.
  if (dati->SalvaGriglie) changed = SaveGrids(AForm, config) || changed;
  if (changed) Scrivi(key, config);
}

void TXFormGridsAndPosManager::LoadFrameGrids(QWidget* AFrameOrForm) {
  const TIDatiINI* dati = IDatiINI();
  if (!AFrameOrForm || !dati || !dati->SalvaGriglie) return;
  LoadGrids(AFrameOrForm, GetFormConfig(ChiaveLayout(AFrameOrForm)));
}

void TXFormGridsAndPosManager::SaveFrameGrids(QWidget* AFrameOrForm) {
  const TIDatiINI* dati = IDatiINI();
  if (!AFrameOrForm || !dati || !dati->SalvaGriglie) return;
  const QString key = ChiaveLayout(AFrameOrForm);
  XIniText& config = GetFormConfig(key);
  if (SaveGrids(AFrameOrForm, config)) Scrivi(key, config);
}

void TXFormGridsAndPosManager::LoadWindowPos(QWidget* AForm, XIniText& config) {
  const TIDatiINI* dati = IDatiINI();
  if (!dati || !dati->SalvaPosizioni) return;
  QWidget* frame = Cornice(AForm);
  // Starting from the present geometry leaves as it is whatever the text lacks or
  // SoloDimensioniPos excludes.
  QRect g = frame->geometry();
  if (!dati->SoloDimensioniPos) {
    const QString pos = config.ReadString(kFinestra, kPosizione);
    if (pos.contains(u',')) {
      if (dati->ConfermaPosizioni) config.WriteString(kFinestra, kPosizioneOriginale, pos);
      const auto [left, top] = Coppia(pos);
      g.moveTo(left, top);
    }
  }
  const QString size = config.ReadString(kFinestra, kDimensione);
  if (size.contains(u',')) {
    if (dati->ConfermaPosizioni) config.WriteString(kFinestra, kDimensioneOriginale, size);
    const auto [width, height] = Coppia(size);
    g.setSize(QSize(width, height));
  }
  // Inside the main window's client area.
  if (TFMDIMainBase* main = MainWindowBase()) {
    const QSize client = main->MdiArea()->viewport()->size();
    // Two pixels stay free at the right and kMargineBasso at the bottom. In a client area 800
    // wide, a window 300 wide at left 700 ends at 1000, beyond 798, and moves to 800 - 302 = 498.
    // One wider than the area goes to 0 and keeps its width.
    if (g.left() + g.width() > client.width() - 2) g.moveLeft(std::max(0, client.width() - (g.width() + 2)));
    if (g.top() + g.height() > client.height() - kMargineBasso)
      g.moveTop(std::max(0, client.height() - (kMargineBasso + g.height())));
  }
  frame->setGeometry(g);
}

bool TXFormGridsAndPosManager::SaveWindowPos(QWidget* AForm, XIniText& config) {
  const TIDatiINI* dati = IDatiINI();
  if (!dati || !dati->SalvaPosizioni) return false;
  const QRect g = Cornice(AForm)->geometry();
  const QString pos = Testo(g.left(), g.top());
  const QString size = Testo(g.width(), g.height());
  if (dati->ConfermaPosizioni) {
    // Compares the texts as loaded with those to be stored now: "10,20" against "10,20" asks
    // nothing. With SoloDimensioniPos only the size counts. An answer other than Yes leaves the
    // stored values alone.
    bool same = dati->SoloDimensioniPos || pos == config.ReadString(kFinestra, kPosizioneOriginale);
    if (same) same = size == config.ReadString(kFinestra, kDimensioneOriginale);
    if (!same && MostraMessaggio(QString::fromUtf8(kDomandaPosizione), mtConfirmation, {mbYes, mbNo}) != mrYes)
      return false;
  }
  if (!dati->SoloDimensioniPos) config.WriteString(kFinestra, kPosizione, pos);
  config.WriteString(kFinestra, kDimensione, size);
  // The comparison texts serve one opening of the window and must be gone before the caller writes
  // the row.
  config.DeleteKey(kFinestra, kPosizioneOriginale);
  config.DeleteKey(kFinestra, kDimensioneOriginale);
  return true;
}

void TXFormGridsAndPosManager::LoadGrids(QWidget* AForm, XIniText& config) {
  for (const auto& [grid, name] : Griglie(AForm)) LoadGrid(grid, name, config);
}

void TXFormGridsAndPosManager::LoadGrid(IXGrigliaLayout* grid, const QString& section, XIniText& config) {
  grid->LeggiLayout(config, section);
}

bool TXFormGridsAndPosManager::SaveGrids(QWidget* AForm, XIniText& config) {
  const auto grids = Griglie(AForm);
  for (const auto& [grid, name] : grids) SaveGrid(grid, name, config);
  // True means that grids were written to the text, not that a column differs; the callers then
  // store the row.
  return !grids.empty();
}

void TXFormGridsAndPosManager::SaveGrid(IXGrigliaLayout* grid, const QString& section, XIniText& config) {
  // ScriviLayout writes the columns the grid has now. Without the erasure the key of a removed
  // column would remain, and LeggiLayout would give the grid that column again.
  config.EraseSection(section);
  grid->ScriviLayout(config, section);
}
