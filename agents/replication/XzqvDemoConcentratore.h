#pragma once
// The demo realignment: a company database with the agents module's tables
// and the master data the configuration sends, and its concentrator with
// three devices (001 in use with pending documents, customers and a payment;
// 002 of an agent of kind 0; 003 not in use), the rows of a device that no
// longer exists, and the replication configuration file. `make demo` builds
// it on SQLite beside the DEMO company; the end-to-end tests use the same.

#include "framework/data/XDatabase.h"

#include <QString>

class TXDemoConcentratore {
 public:
  // The concentrator's logical database name the demo configures.
  static inline const QString kNomeConcentratore = QStringLiteral("DemoConc");
  // The configuration function and procedure the demo file names.
  static inline const QString kFunzioneConfigurazione = QStringLiteral("fnTavoValoreConfigurazione");
  static inline const QString kProceduraZT4 = QStringLiteral("spTavoPreparaDatiAgenti");

  // The replication configuration file's text.
  static QString TestoConfigurazione();

  // Fills the open company connection (agents tables upgraded from the
  // custom folder, the ERP tables the demo needs made when missing), makes
  // the concentrator beside it with the creation script of the custom
  // folder, fills it, and writes the configuration file into
  // <custom>/Mobile/. Refuses a company that already has agents devices.
  // With `perImportazione` device 001 sends what the import turns into ERP
  // records on the DEMO company (what make demo shows): besides its order a
  // delivery note, a new customer with an order of its own, a restock
  // request, the whole changed customer C0002 and a cash payment of an open
  // item of C0001. Without it, one order, two customers by name and one
  // collection: enough for the realignment alone. The agents module's
  // company rows are the ".sql" files of `cartellaDati` (the repository's
  // demo/agenti when empty), run after the upgrade.
  // Without `dimostrativo` (an office's own concentrator) none of the demo's
  // rows are written: the company's agents tables are upgraded, its
  // concentrator option, views and functions set, the concentrator made
  // empty and the configuration file written; its devices are the company's.
  static void Crea(TXDatabase& ditta, const QString& cartellaCustom,
                   const QString& nomeConcentratore = kNomeConcentratore, bool perImportazione = false,
                   const QString& cartellaDati = {}, bool dimostrativo = true);

  // A connection on the concentrator of the company (not connected).
  static void ConfiguraConcentratore(const TXDatabase& ditta, TXDatabase& conc, const QString& nomeConcentratore);

  // The function and procedure above as C++ procedures of SQLite
  // connections (registered once).
  static void RegistraProcedureSQLite();
};
