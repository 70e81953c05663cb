#pragma once
// The DEMO company with the agents module's tables (a copy of the company
// the shipped company scripts of the backend upgraded), a recording message
// box, and helpers that stage what a device sent.

#include "agents/replication/AgentsCompanyTemplate.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace importtest {

class ImportFixture : public tavotest::AgentsCompanyTest {
 protected:
  void Exec(const QString& sql, const QVariantMap& p = {}) { company->ExecSQL(sql, p); }
  long long Count(const QString& sql, const QVariantMap& p = {}) { return tavotest::Count(*company, sql, p); }

  void StageHead(const QString& device, int key, int type = 2, const QString& customer = "C0001") {
    Exec(
        "INSERT INTO FVTMPDocumentiT ( IdDispositivo, KDocumentoT, FlTipoDocumento, Numero, Anno, Serie, "
        "IdCliente, IdClienteTp, Note ) VALUES ( :d, :k, :t, :n, 2026, 1, :c, 'CL', :note )",
        {{"d", device}, {"k", key}, {"t", type}, {"n", key * 10}, {"c", customer}, {"note", device + " testa"}});
  }
  void StageRow(const QString& device, int head, int row, const QString& product = "P1") {
    Exec(
        "INSERT INTO FVTMPDocumentiR ( IdDispositivo, KDocumentoT, KDocumentoR, NumRiga, IdProdotto, Descrizione, "
        "Note01, Note02, Flvalore, Quantita ) VALUES ( :d, :h, :r, :n, :p, :ds, :note, 'varie', 1, 2 )",
        {{"d", device},
         {"h", head},
         {"r", row},
         {"n", row},
         {"p", product},
         {"ds", "Descrizione " + product},
         {"note", device + " riga"}});
  }
  void StageDetail(const QString& device, int row, int detail, const QString& lot = "L1") {
    Exec(
        "INSERT INTO FVTMPDocumentiD ( IdDispositivo, KDocumentoR, KDocumentoD, IdLotto, Quantita ) "
        "VALUES ( :d, :r, :k, :l, 1 )",
        {{"d", device}, {"r", row}, {"k", detail}, {"l", lot}});
  }
  void Device(const QString& device, const QString& agent, const QString& collectionAccount = {}) {
    Exec("INSERT INTO FVDispositivi ( IdDispositivo, DsDispositivo, IdAgente ) VALUES ( :d, :d, :a )",
         {{"d", device}, {"a", agent}});
    if (Count("SELECT COUNT(*) FROM FVAgenti WHERE IdAgente = :a", {{"a", agent}}) == 0) {
      Exec("INSERT INTO FVAgenti ( IdAgente, IdContoIncassi ) VALUES ( :a, :c )",
           {{"a", agent}, {"c", collectionAccount}});
    }
  }

  // A staged customer of the device: type, code, IdUG and column values.
  void StageCustomer(const QString& device, const QString& type, const QString& code, const QString& idUG,
                     const QVariantMap& values = {}) {
    QStringList columns{"IdDispositivo", "IdContoTp", "IdConto", "IdUG"};
    QStringList params{":d", ":t", ":c", ":g"};
    QVariantMap p{{"d", device}, {"t", type}, {"c", code}, {"g", idUG}};
    int i = 0;
    for (auto it = values.begin(); it != values.end(); ++it, ++i) {
      columns << it.key();
      params << QString(":v%1").arg(i);
      p.insert(QString("v%1").arg(i), it.value());
    }
    Exec("INSERT INTO FVTMPClienti ( " + columns.join(", ") + " ) VALUES ( " + params.join(", ") + " )", p);
  }
  // Replaces the options of a configuration record.
  void SetOptions(const QString& module, const QString& number, const QString& options) {
    Exec("DELETE FROM Configurazioni WHERE Modulo = :m AND NumConfig = :n", {{"m", module}, {"n", number}});
    Exec("INSERT INTO Configurazioni ( Modulo, NumConfig, Opzioni ) VALUES ( :m, :n, :o )",
         {{"m", module}, {"n", number}, {"o", options}});
  }
  // A counter's value where the connection keeps its counters; -1 without a row.
  long long Counter(const QString& table) {
    QSqlQuery q(company->CounterConnection());
    q.prepare("SELECT Contatore FROM Contatori WHERE Tabella = ?");
    q.addBindValue(table);
    if (!q.exec() || !q.next()) return -1;
    return q.value(0).toLongLong();
  }

  tavotest::RecordingMessages messages;
};

}  // namespace importtest
