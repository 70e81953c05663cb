#pragma once
// The concentrator's services of the agents menu, without widgets: the
// reset of the reservations a broken realignment left (device flags and
// Prenotazioni on the concentrator, the application-wide "TavoAgenti"
// reservation of the company database), and the creation of the
// concentrator database from the installation's script with its name
// recorded as option "DBTransito" of configuration SFVB/01.

#include <QString>
#include <QStringList>
#include <functional>

class TXDatabase;

// ---- reservation reset

// The outcome of a reset.
enum class TEsitoPulizia { Annullata, Eseguita, InCorso, Fallita };

class TFXzqvAgentiDMConcetratore {
 public:
  static inline const QString kDomanda =
      QStringLiteral("Confermi Pulizia/Azzeramento stato prenotazioni Server/Concentratore ?");
  static inline const QString kInCorso = QStringLiteral(
      "Un riallineamento Tavo Agenti è in corso in un'altra sessione (prenotazione \"TavoAgenti\"): le prenotazioni "
      "sono state mantenute.");

  // Asks; on Yes takes the "TavoAgenti" reservation (so the reset never runs
  // beside a live realignment: a reservation of a session that is gone is
  // taken over), clears the device flags and the device reservations of the
  // concentrator, and releases it. A live holder keeps everything and is
  // reported; a failure is shown.
  TEsitoPulizia RipuliscePrenotazioni(TXDatabase& ditta, const QString& cartellaCustom);
};

// ---- concentrator creation

// The name must be letters, digits and "_" (1 to 50 characters): it goes
// into the CREATE DATABASE text.
bool NomeConcentratoreValido(const QString& nome);
// The default name: company code + "_Concentratore".
QString NomeConcentratorePredefinito(const QString& codiceDitta);
// The creation script: <custom>/Mobile/<company>_TavoServer_DBConcentratore.sql,
// else <custom>/Mobile/TavoServer_DBConcentratore.sql; raises "Impossibile
// trovare lo script per la generazione del database. <second path>".
QString ScriptCreazioneConcentratore(const QString& cartellaCustom, const QString& codiceDitta);
// SQL Server: the statements that create the database in the company
// database's folder (`cartella` with its trailing backslash).
QStringList TestiCreazioneSQLServer(const QString& nome, const QString& cartella);
// Option lines "Name=Value" with `nome` set to `valore` (names compared
// without regard to case; the other lines kept in order).
QStringList ImpostaOpzione(const QStringList& righe, const QString& nome, const QString& valore);

// The whole creation on the company connection's server: SQL Server a new
// database (through master, `passwordSa` when not empty), PostgreSQL a
// schema, SQLite the file <name>.sqlite beside the company's; the script's
// batches on it; then "DBTransito" in SFVB/01 (other options kept) and the
// configuration store cleared. Raises with the system's own texts; nothing undone.
void CreaDatabaseConcentratore(TXDatabase& ditta, const QString& nome, const QString& fileScript,
                               const QString& passwordSa);
// The last step alone.
void RegistraDBTransito(TXDatabase& ditta, const QString& nome);
