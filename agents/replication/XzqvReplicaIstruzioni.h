#pragma once
// The statement texts of the row transfer between the concentrator and the
// company database, per server kind. Every statement runs on the concentrator
// connection; company objects are named "<company>..<object>", which the
// PostgreSQL and SQLite connections turn into their schema or attached file.
// The SQL Server texts are the ones the system has always sent. PostgreSQL
// and SQLite cannot name the target's alias in SET nor LEFT JOIN the target
// of an UPDATE: there SET takes bare names, the join goes to WHERE, and the
// vanished rows are found with NOT EXISTS. Device codes go in as literals of
// the connection (quotes doubled).

#include "framework/data/XDatabaseTypes.h"

#include <QList>
#include <QString>

// One column of a probed table; the kind drives the difference condition.
struct TXColonnaReplica {
  enum Tipo { Semplice = 0, Data = 1, Memo = 2 };
  QString nome;
  Tipo tipo = Semplice;
  bool identita = false;  // filled by the server: never copied
};

class TXIstruzioniReplica {
 public:
  TXIstruzioniReplica(TTipoDataBase kind, QString databaseZT4) : kind_(kind), dbZT4_(std::move(databaseZT4)) {}

  bool SqlServer() const { return kind_ != tdbPostgreSQL && kind_ != tdbSQLite && kind_ != tdbLocale; }

  // The column lists of the concentrator table C over the company source O:
  // mode 0 names (a1.name with an alias), mode 1 "a1.name = a2.name" of the
  // non-key columns ("name = a2.name" without a1), mode 2 the difference
  // condition of the non-key columns. Excluded columns are matched as the
  // concentrator writes them, common columns without regard to case, and the
  // company's spelling is written.
  QString ElencoCampi(const QList<TXColonnaReplica>& colonneC, const QList<TXColonnaReplica>& colonneO, int modo,
                      const QString& esclusi, const QString& alias1, const QString& alias2,
                      const QString& chiavi) const;
  static QString CondizioneJoin(const QString& chiavi, const QString& alias1, const QString& alias2);

  // "<company>..<object>".
  QString ZT4(const QString& oggetto) const { return dbZT4_ + QStringLiteral("..") + oggetto; }
  QString Id(const QString& dispositivo) const;
  // The first row of a table or source, only to learn its columns.
  QString Sonda(const QString& sorgente) const;

  // Receive.
  QString CopiaRicezione(const QString& conc, const QString& src, const QString& cols, const QString& dispositivo,
                         const QString& filtro) const;
  QString CopiaFirme(const QString& conc, const QString& src) const;
  // The received rows leave the concentrator under the same filter as the
  // copy, so rows the filter kept out stay for a later run.
  QString EliminaRicevuti(const QString& conc, const QString& dispositivo, const QString& filtro = QString()) const;
  QString EliminaClientiNuovi(const QString& conc, const QString& dispositivo, const QString& filtro = QString()) const;
  QString AzzeraClientiModificati(const QString& conc, const QString& dispositivo,
                                  const QString& filtro = QString()) const;
  QString AzzeraDatiDispositivo(const QString& dispositivo) const;

  // Send of a device table.
  QString AggiornaDispositivo(const QString& conc, const QString& src, const QString& set, const QString& diff,
                              const QString& dispositivo) const;
  QString InserisciDispositivo(const QString& conc, const QString& src, const QString& cols, const QString& ocols,
                               const QString& dispositivo) const;
  QString InvioTotaleDispositivo(const QString& conc, const QString& dispositivo) const;

  // Send of an agent table.
  QString SvuotaPerRicarica(const QString& conc, const QString& dispositivo) const;
  QString AggiornaAgente(const QString& conc, const QString& src, const QString& set, const QString& join,
                         const QString& filtro, const QString& diff, const QString& dispositivo) const;
  QString InserisciAgente(const QString& conc, const QString& src, const QString& cols, const QString& ocols,
                          const QString& join, const QString& cnull, const QString& filtro,
                          const QString& dispositivo) const;
  QString MarcaEliminati(const QString& conc, const QString& src, const QString& join, const QString& onull,
                         const QString& filtro, const QString& dispositivo) const;
  QString EliminaMarcati(const QString& conc, const QString& dispositivo) const;
  QString AzzeraTrasferimento(const QString& conc, const QString& dispositivo) const;
  QString SegnalaDatiZT4Modificati(const QString& dispositivo) const;

  // Rows of devices that no longer exist.
  QString EliminaObsoleti(const QString& tabella) const;

 private:
  QString del(const QString& conc) const;
  TTipoDataBase kind_;
  QString dbZT4_;
};
