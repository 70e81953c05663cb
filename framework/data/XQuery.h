#pragma once
// TXQuery: a read-only query over free SQL with an SQL template (optional
// WHERE and ORDER BY blocks), parameters kept by name across SQL changes,
// a row count on demand and the dictionary definition of each column.
// TXStoredProc: a read-only dataset over a stored procedure, called the same
// way on every backend (SQLite: a C++ procedure of the connection).

#include "framework/data/XDataSet.h"
#include "framework/data/XDictionaryFields.h"

#include <QString>
#include <QStringList>

// The adaptation of a query's text to DB2 and Oracle (and to FiltraKSQL):
// "_" prefixes, "IDX" hints, "OPT" words, "#dd/mm/yyyy#" dates, double
// quotes, " DBO.". True when a line changed.
bool ConvertiSQL(QStringList& righe);

class TXQuery : public TXDataSet {
 public:
  explicit TXQuery(QObject* owner = nullptr);

  // --- SQL
  const QStringList& SQL() const { return sql_; }
  // Closes an open query and gives the text to the internal dataset.
  void SetSQL(const QStringList& lines);
  void SetSQLText(const QString& text);
  QString SQLText() const { return sql_.join(QLatin1Char('\n')); }
  const QStringList& XSQL() const { return xsql_; }
  void SetXSQL(const QStringList& lines) { xsql_ = lines; }
  int XSQLIndex() const { return xsqlIndex_; }
  void SetXSQLIndex(int index) { xsqlIndex_ = index; }
  bool Esegui() const { return esegui_; }
  void SetEsegui(bool value) { esegui_ = value; }
  // The text is an outside one (a search, a descriptor): it runs as a read
  // that leaves the session as it found it (TXSQLDataSet::SetTestoEsterno).
  bool TestoEsterno() const;
  void SetTestoEsterno(bool value);
  bool UsaDizionario() const { return usaDizionario_; }
  void SetUsaDizionario(bool value) { usaDizionario_ = value; }
  // Expands XSQL with the texts; raises "Impossibile impostare l'SQL per una
  // query aperta!" on an open query.
  void ImpostaSQL(const QString& where, const QString& orderBy);
  // Sets the SQL; parameters of the same name keep their values.
  void ImpostaTestoSQL(const QString& text);
  // The parameter of the name (without regard to case), or null.
  TXParam* ParamByName(const QString& nome) const;
  // Runs the SQL as a command on the session's connection of DatabaseName;
  // answers the rows it touched.
  int ExecSQL();

  // --- counts
  int XGetRecordCount();
  int XRecordCount() { return XGetRecordCount(); }
  int RecordCount() const override;

  // --- dictionary
  QString GetCaptionCampo(const QString& campo);
  QString GetHelpCampo(const QString& campo);
  QString GetDefaultCampo(const QString& campo);
  int GetAttributoCampo(const QString& campo, TAttributoCampo tipoAttributo, int& sResult);
  QString GetManutenzioneCampo(const QString& campo, const QString& manutenzione);
  QString GetListaValori(const QString& campo);
  QString GetAssociazioneCampi(const QString& campo);
  QString GetDescrittoreRicerca(const QString& campo);

  void DisableControls();
  void EnableControls();

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  void BeforeBindFields() override { AddMissingFields(false); }
  void InizializzaDizionario();
  void ImpostaEtichette();
  int ContaRecord();

 private:
  const TXRigoTabDef* definition(const QString& campo) const { return campi_.Find(campo); }
  QStringList sql_;
  QStringList xsql_;
  int xsqlIndex_ = 0;
  bool esegui_ = true;
  bool usaDizionario_ = true;
  int xRecordCount_ = -1;
  bool inizializzata_ = false;
  QString saveNome_;
  XDictionaryFields campi_;
  bool saveAutoCalc_ = true;
};

class TXStoredProc : public TXDataSet {
 public:
  explicit TXStoredProc(QObject* owner = nullptr);

  QString StoredProcName() const { return IDataSet()->CommandText(); }
  void SetStoredProcName(const QString& name) { IDataSet()->SetCommandText(name); }
  // The parameter of the name; "@" and, on Oracle, "v_" prefixes match
  // either way. Null when none.
  TXParam* ParamByName(const QString& nome) const;
  // Runs the procedure; answers the rows it touched.
  int ExecProc();

  void DisableControls();
  void EnableControls();

 protected:
  void InternalOpen() override;

 private:
  bool saveAutoCalc_ = true;
};
