/*
 * Prepares a database in which a device's documents can be imported, and fills the staging tables
 * the import reads. A test may first change settings through Options, then stages a head and lines
 * that share its key, runs the import, and uses Messages to explain a failure or Staged to see
 * what is left. The staging helpers insert directly with fixed defaults, and a map of column
 * values can replace a default or add a column.
 */
#pragma once
// The DEMO company with the engine's business modules, device 001 of agent
// A1 (vehicle V1, warehouse 2, central warehouse 1) and helpers that stage
// device documents.

#include "EngineStepsFixture.h"
#include "agents/import/XzqvAgentiDMElaborazioni.h"
#include "agents/replication/XzqvAgentiDMAgenti.h"
#include "support/DemoTipiRigo.h"

#include <QDateTime>
#include <utility>

namespace importtest {

class DocumentImportFixture : public EngineStepsTest {
 protected:
  void SetUp() override {
    EngineStepsTest::SetUp();
    // A skip or a failed ASSERT in the base set-up merely returns to this function, so the missing
    // company has to be checked again here.
    if (!company) return;
    Device("001", "A1");
    Exec("INSERT INTO FVAutomezzi ( IdAutomezzo, DsAutomezzo, IdMagazzino ) VALUES ( 'V1', 'Furgone', 2 )");
    // Ties A1 to warehouse 2 by way of the vehicle, while IdMagazzino=1 in the options names the
    // central one.
    Exec("UPDATE FVAgenti SET IdAutomezzo = 'V1' WHERE IdAgente = 'A1'");
    Options("SFVT", "01", "IdMagazzino=1\nFlUsaNumDoc=0");
    Options("SFVR", "01", "FlUsaNumDoc=0");
    Options("SFVB", "01", "IdCausaleRegInc=INC\nIdTipoTrasporto=1");
    // The first element spells out std::pair, which gives the list its type; the others convert to
    // it.
    for (const auto& [type, causal] : {std::pair{0, "DDT"}, {1, "FTV"}, {2, "OC"}, {4, "OF"}}) {
      Exec("INSERT INTO FVAgentiCausali ( IdAgente, FlTipoDocumento, IdCausale ) VALUES ( 'A1', :t, :c )",
           {{"t", type}, {"c", causal}});
    }
  }
  // Replaces the options of a configuration record and forgets the cached ones.
  void Options(const QString& module, const QString& number, const QString& options) {
    // Stored first, forgotten afterwards: a cache dropped earlier could be filled again with the
    // old text.
    SetOptions(module, number, options);
    if (XZT4Config) XZT4Config->Clear();
    generadoc::RinnovaConfigurazione();
  }

  // A staged head: type, series/number as the device gave them, customer;
  // further columns by name.
  void StageDocument(int key, int type, int series, int number, const QString& customer = "C0001",
                     const QVariantMap& values = {}) {
    // columns and params run in parallel, and a placeholder without its colon is the key in p. A
    // new default needs an entry in all three.
    QStringList columns{"IdDispositivo", "KDocumentoT", "FlTipoDocumento", "Numero",        "Anno",
                        "Serie",         "IdCliente",   "IdClienteTp",     "DataDocumento", "IdAgente1"};
    QStringList params{":d", ":k", ":t", ":n", ":a", ":s", ":c", ":tp", ":dt", ":ag"};
    QVariantMap p{{"d", "001"},    {"k", key},   {"t", type},
                  {"n", number},   {"a", 2026},  {"s", series},
                  {"c", customer}, {"tp", "CL"}, {"dt", QDateTime(QDate(2026, 3, 2), QTime(10, 30))},
                  {"ag", "A1"}};
    int i = 0;
    for (auto it = values.begin(); it != values.end(); ++it, ++i) {
      const int at = int(columns.indexOf(it.key()));
      // A default column keeps its place and just gets another value: Numero is at position 3,
      // params[3] is ":n", so p["n"] changes. Naming the column twice would make the INSERT fail.
      if (at >= 0) {
        p[params[at].mid(1)] = it.value();
        continue;
      }
      columns << it.key();
      params << QString(":v%1").arg(i);
      p.insert(QString("v%1").arg(i), it.value());
    }
    Exec("INSERT INTO FVTMPDocumentiT ( " + columns.join(", ") + " ) VALUES ( " + params.join(", ") + " )", p);
  }
  // A staged row of a head: product, quantity (also in the document's unit), price.
  void StageLine(int head, int row, const QString& product, double quantity = 2, double price = 10,
                 const QVariantMap& values = {}) {
    QStringList columns{"IdDispositivo", "KDocumentoT", "KDocumentoR", "NumRiga",  "TipoRigo",
                        "IdProdotto",    "Descrizione", "IdUm",        "Quantita", "QuantitaDoc",
                        "Prezzo",        "IdIva",       "FattConvProd"};
    QStringList params{":d", ":h", ":r", ":n", ":tr", ":p", ":ds", ":um", ":q", ":qd", ":pr", ":iva", ":fc"};
    // The row key doubles as the row number, so lines sort by key. The one quantity fills both
    // Quantita and QuantitaDoc unless values replaces either.
    QVariantMap p{{"d", "001"},
                  {"h", head},
                  {"r", row},
                  {"n", row},
                  {"tr", tipirigodemo::kProdotto},
                  {"p", product},
                  {"ds", "Rigo " + product},
                  {"um", "NR"},
                  {"q", quantity},
                  {"qd", quantity},
                  {"pr", price},
                  {"iva", "22"},
                  {"fc", 1}};
    int i = 0;
    for (auto it = values.begin(); it != values.end(); ++it, ++i) {
      const int at = int(columns.indexOf(it.key()));
      if (at >= 0) {
        p[params[at].mid(1)] = it.value();
        continue;
      }
      // i also advances for replaced defaults, so the names may skip a number but never repeat.
      columns << it.key();
      params << QString(":v%1").arg(i);
      p.insert(QString("v%1").arg(i), it.value());
    }
    Exec("INSERT INTO FVTMPDocumentiR ( " + columns.join(", ") + " ) VALUES ( " + params.join(", ") + " )", p);
  }

  QString Messages() { return messages.Texts().join(" | "); }
  // Adds up heads, rows and details of all devices, so 0 means that staging is empty.
  long long Staged() {
    return Count("SELECT COUNT(*) FROM FVTMPDocumentiT") + Count("SELECT COUNT(*) FROM FVTMPDocumentiR") +
           Count("SELECT COUNT(*) FROM FVTMPDocumentiD");
  }
};

}  // namespace importtest
