#pragma once
// The schema upgrades of the agents module: UpdateDBDitta brings the company
// database, UpdateDBConcentratore the concentrator database up to the level
// this program needs, by a fixed list of steps. Numbered steps run by
// comparison with the current version of module "TavoAgentiServer"; date-coded
// steps (yymmdd) run while their own row is absent. Most steps run script
// files of the custom folder ("Mobile/DittaScript", "Mobile/ConcentratoreScript",
// one set per server kind, names found without regard to case); the small
// ones run statements written here per server kind. Around them, the
// upgrade derived from the dictionary (XzqvSchemaDizionario.h): missing
// tables before the steps, missing columns, indexes, views and procedures
// after them. Each step runs in one transaction with its own row; the
// dropping of the system views, the other modules' steps, the dictionary's
// columns, keys and indexes and the views made again run in one more: a run
// killed or failed at any point leaves a company the next run opens and
// finishes. A step that fails is shown (message box: the replication
// program's log) and not recorded, so it runs again at the next upgrade; a
// failed numbered step ends the steps. UpdateDBDitta answers whether the
// upgrade came to its end; Riepilogo is then the run's one-line summary.

#include "agents/replication/TavoDBFunzioni.h"
#include "framework/shell/XDataModule.h"

#include "framework/data/XDizionario.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// One action of a numbered step.
struct TXzqvAzioneUpdate {
  enum Tipo { Script, Istruzione, Campo };
  Tipo tipo = Istruzione;
  QString testo;  // script file name or statement
  TRTavoDBCampo campo;
  // The column an added-column statement makes: when it exists the
  // statement is done (a failed step runs again from its start).
  QString seMancaTabella, seMancaColonna;
};

// A numbered step: runs while the version is at most `finoA`; the version
// after it is `versioneFissa` when not 0, else one more.
struct TXzqvPassoNumerato {
  int finoA = 0;
  int versioneFissa = 0;
  QString dsVersione;
  QList<TXzqvAzioneUpdate> azioni;
};

// A date-coded step: its script (empty for none) and whether its row is
// written only when the script ran without errors.
struct TXzqvPassoDatato {
  int codice = 0;
  QString script;
  QString dsVersione;
  bool soloSeRiuscito = false;
  // A data move (a changed key, a table split): runs after the script, in
  // the step's transaction; it finds the tables as the earlier release left
  // them, except that a table missing altogether was made from its
  // descriptor. It must leave a database already in the new form as it is.
  std::function<void(TXDatabase&)> spostamentoDati;
};

// The agents' tables that their installation scripts create (not the
// dictionary) and whose customer extension file may add "UT_" fields.
QStringList TabelleAreaUtente();
// Adds to an existing table the columns of the "UT_" fields its extension
// file (".deftx" of the connection's custom folder) declares and the table
// lacks; nothing without an extension file. Raises on a field name that is
// not a plain identifier.
void AggiungiColonneAreaUtente(TXDatabase& db, const QString& tabella);

class TXzqvDMDBUpdate : public TXDataModule {
 public:
  static inline const QString kModulo = QStringLiteral("TavoAgentiServer");
  // The table whose absence calls for the base installation.
  static inline const QString kTabellaBase = QStringLiteral("FVTavoAgentiDispositivi");

  explicit TXzqvDMDBUpdate(QObject* owner = nullptr);

  // The custom folder the scripts are read from (the current user's).
  const QString& CartellaCustom() const { return cartellaCustom_; }
  void SetCartellaCustom(const QString& folder) { cartellaCustom_ = folder; }
  QString CartellaScriptDitta() const;
  QString CartellaScriptConcentratore() const;

  // The company database on the connection named "GlobalDatabase". False
  // when a phase or step failed (Falliti names them). With a dictionary on
  // the connection, raises, changing nothing, on a database without the
  // company's Ditta table (a login database, an empty file).
  bool UpdateDBDitta();
  bool UpdateDBDitta(TXDatabase& ditta);
  const QStringList& Falliti() const { return falliti_; }
  // The one line that says the upgrade of `database` did not end and what to
  // do; empty when it ended.
  QString Riepilogo(const QString& database) const;
  // A test's pause point: called with the name of each point of the upgrade
  // ("aggiornamento tabelle", "aggiornamento passo <code>", "aggiornamento
  // passi", "aggiornamento viste eliminate", "aggiornamento colonne",
  // "aggiornamento viste"), inside the transaction where there is one.
  static void SetPuntoDiPausa(std::function<void(const QString&)> punto);
  // The concentrator on the connection of that database name.
  void UpdateDBConcentratore(const QString& connessione);
  void UpdateDBConcentratore(TXDatabase& concentratore);
  // The login database: its missing dictionary tables, columns and indexes
  // (the dictionary is the company's; the login connection has none) and
  // the routines of the system scripts. Raises, changing nothing, on a
  // database that is not a login one (a company's, an empty one).
  void UpdateDBLogin(TXDatabase& login, const DictionaryFolders& folders);
  // Whether a database is a login one: it has the login's own tables.
  static bool EDatabaseLogin(TXDatabase& db);

  // The steps, per server kind (the statements differ).
  static QList<TXzqvPassoNumerato> PassiNumeratiDitta(TTipoDataBase kind);
  static QList<TXzqvPassoDatato> PassiDatatiDitta();
  static QList<TXzqvPassoNumerato> PassiNumeratiConcentratore(TTipoDataBase kind);
  static QList<TXzqvPassoDatato> PassiDatatiConcentratore();

 private:
  // False when the base installation left a transaction open.
  bool InstallazioneBase(TXDatabase& db);
  void EseguiPassi(TXDatabase& db, const QString& cartella, const QList<TXzqvPassoNumerato>& numerati,
                   const QList<TXzqvPassoDatato>& datati);
  bool Fase(TXDatabase& db, const QString& descrizione, const std::function<void()>& esegui);
  void Fallito(const QString& descrizione);

  QString cartellaCustom_;
  QStringList falliti_;
};
