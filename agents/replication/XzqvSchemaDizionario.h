#pragma once
// The schema upgrade derived from the data dictionary: a company or login
// database made by an earlier release gains every table, column and index
// that "Schema.ini" and the descriptors (with the customer's extension files)
// define and the database lacks, and the views and procedures of the system
// scripts. No column that exists is dropped or retyped; a primary key or an
// index whose columns differ from the descriptor's is made again with the
// table's rows. Every function here can run again without effect.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "framework/data/XDatabase.h"
#include "framework/data/XDizionario.h"

// What a database holds, read from its catalogue; names in lower case.
struct TXSchemaDatabase {
  QHash<QString, QSet<QString>> colonne;       // table -> its columns
  QHash<QString, QStringList> chiavePrimaria;  // table -> primary key columns, in key order
  QHash<QString, QSet<QString>> indici;        // table -> its index names
  QHash<QString, QStringList> colonneIndice;   // index (not the primary key) -> its columns, in order
  QSet<QString> viste;
  QSet<QString> procedure;  // functions and procedures

  bool HaTabella(const QString& t) const { return colonne.contains(t.toLower()); }
  bool HaColonna(const QString& t, const QString& c) const { return colonne.value(t.toLower()).contains(c.toLower()); }
};

TXSchemaDatabase LeggiSchemaDatabase(TXDatabase& db);

// The tables of a logical database of "Schema.ini" of the standard folder,
// then those a "Schema.ini" of the custom folder (or of its company
// sub-folder) adds.
QStringList TabelleDizionario(const DictionaryFolders& folders, const QString& logicalDatabase);

// What one alignment did: the statements run and the messages for the run's
// log (a primary key that differs, a table that could not be brought up).
struct TXEsitoAllineamento {
  QStringList istruzioni;
  QStringList avvisi;
};

// Creates the tables of the logical database that are missing, with their
// keys and indexes; with `completa` also adds the missing columns (with the
// descriptor's numeric default, which existing rows take) and indexes of the
// tables that exist, makes again an index whose columns differ and rebuilds
// a table whose primary key differs, its rows kept (SQLite: a new table, the
// rows copied, the old one dropped and the new one renamed; the other
// servers: the key constraint made again). Rows that break the new key
// raise, naming the table and the rows: nothing of the alignment is kept.
// One transaction (unless the caller holds one); a new table under one
// savepoint (made whole or not at all), each column or index of an existing
// one under its own: what fails is reported and the rest goes on. Without a
// dictionary on the connection (an agents-only database) nothing is done.
TXEsitoAllineamento AllineaSchemaDizionario(TXDatabase& db, const DictionaryFolders& folders,
                                            const QString& logicalDatabase, bool completa);

// The tables of a creation script whose tables are made only when missing
// (the concentrator's, custom/generate_scripts.py: one statement per "GO"
// batch, one column per line): a missing table or index is made by its
// statement, a column of the script an existing table lacks is added as the
// script defines it. One transaction, each table under a savepoint.
TXEsitoAllineamento AllineaSchemaScript(TXDatabase& db, const QStringList& righe);

// The views, functions and procedures of the system scripts (sql/<backend>/)
// created or replaced when one of them is missing or the scripts differ from
// those of the last run (row "TavoOggettiDB" of TavoVersione keeps their
// digest). One transaction (unless the caller holds one); raises on failure
// (nothing kept).
// Answers whether they were run.
bool AggiornaOggettiDatabase(TXDatabase& db);
// Whether AggiornaOggettiDatabase has something to do.
bool OggettiDatabaseDaAggiornare(TXDatabase& db);
// Whether a view of the views script is missing (the company initialisation
// reads them).
bool OggettiSistemaMancanti(TXDatabase& db);
// The tables and routines of the system scripts (those a fresh company or
// login database is made with) created or replaced when one of them is
// missing. One transaction (unless the caller holds one); answers whether
// they were run.
bool AggiornaOggettiSistema(TXDatabase& db);
// Drops the views of the views script the database has, the later first:
// before the steps that rename columns (SQLite checks every view at a
// rename, and an earlier release's view may name a column not yet there).
void EliminaVisteSistema(TXDatabase& db);

// The statements the objects' upgrade runs on a kind (tables of the scripts
// created only when missing, views dropped and made again, functions and
// procedures replaced), and the objects the scripts define (lower case).
QStringList IstruzioniOggettiDatabase(TTipoDataBase kind);
QStringList OggettiScriptDatabase(TTipoDataBase kind);
