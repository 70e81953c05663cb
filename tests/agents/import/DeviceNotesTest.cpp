// What the device wrote on its documents reaches the ERP's documents: the
// head's and rows' notes in the columns the options route them to, and the
// head's totals are the engine's, never the device's.

#include "DocumentImportFixture.h"

using namespace importtest;

namespace {

// One document type with its ERP tables. The key column has the same name in the head, rows and
// totals tables, so one string serves all the queries below.
struct Kind {
  int type;
  QString head, rows, totals, key;
};
// Look entries up by their type field, not by index: type 4 sits at position 3.
const Kind kKinds[] = {{0, "BolleCliTeste", "BolleCliRighe", "BolleCliTot", "KBolleCliT"},
                       {1, "FattureCliTeste", "FattureCliRighe", "FattureCliTot", "KFattCliT"},
                       {2, "OrdiniCliTeste", "OrdiniCliRighe", "OrdiniCliTot", "KOrdiniCliT"},
                       {4, "OfferteCliTeste", "OfferteCliRighe", "OfferteCliTot", "KOfferteCliT"}};

}  // namespace

class DeviceNotesTest : public DocumentImportFixture {
 protected:
  QString Text(const QString& sql) { return company->ScalarValue(sql).toString(); }
  // The one document of a kind, staged with two rows: the first with a
  // note, the second with a blank one.
  void Stage(const Kind& k, int key, const QVariantMap& head = {}) {
    // insert replaces an existing key, so a value passed by the test wins over these default
    // notes.
    QVariantMap values{{"Note", "Nota di testa"}, {"Note02", "Seconda nota"}};
    for (auto it = head.begin(); it != head.end(); ++it) values.insert(it.key(), it.value());
    StageDocument(key, k.type, 0, key, "C0001", values);
    // Row keys derive from the head's key, so document 41 gets rows 411 and 412 and no two
    // documents share one.
    StageLine(key, key * 10 + 1, "DAD-M6", 10, 0.5, {{"Note01", "Nota del rigo"}});
    StageLine(key, key * 10 + 2, "TRP-18V", 1, 120, {{"Note01", "   "}});
  }
};

TEST_P(DeviceNotesTest, EachNoteInItsColumnABlankOneNowhere) {
  for (const bool routed : {false, true}) {
    const QString flag = routed ? "1" : "0";
    // Options also drops the cached configuration; without that the second round would still run
    // with the first round's flags.
    Options("SFVT", "01", "IdMagazzino=1\nFlUsaNumDoc=0\nFlImportaNoteFAT=" + flag);
    Options("SFVR", "01", "FlUsaNumDoc=0\nFlIImportaNoteDDT=" + flag + "\nFlImportaNoteFAT=" + flag);
    Options("SFVB", "50", routed ? "FlAnnotazioni=1" : "FlAnnotazioni=0");
    for (const Kind& k : kKinds) {
      SCOPED_TRACE(QString("type %1, routed %2").arg(k.type).arg(routed).toStdString());
      // 40 to 44 without routing, 50 to 54 with it. The key is also the document's number, so the
      // two rounds never stage the same number twice.
      const int key = (routed ? 50 : 40) + k.type;
      Stage(k, key);
      TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
      ASSERT_TRUE(m.EseguiImportazioneDocumenti("001", "A1")) << Messages().toStdString();
      // The highest key in the head table is taken as the document just imported, so each kind
      // must be checked before the next one is staged.
      const auto head = [&](const QString& column) {
        return Text(QString("SELECT COALESCE( %1, '' ) FROM %2 WHERE %3 = ( SELECT MAX( %3 ) FROM %2 )")
                        .arg(column, k.head, k.key));
      };
      EXPECT_EQ(head("Note01"), "Nota di testa");
      EXPECT_EQ(head("Note02"), "Seconda nota");
      // Annotazioni receives the second note, not the first, and Note02 keeps its copy.
      EXPECT_EQ(head("Annotazioni"), routed ? "Seconda nota" : "");

      // The columns each kind gives the row's note, with the options as set.
      QStringList columns;
      // Invoices use Note02 in both rounds. The others have columns they always fill and gain more
      // when routed: a delivery note goes from Note01 to Note01 and Note02, an order from
      // NoteOrdine to all three.
      switch (k.type) {
        case 0: columns = routed ? QStringList{"Note01", "Note02"} : QStringList{"Note01"}; break;
        case 1: columns = {"Note02"}; break;
        case 2: columns = routed ? QStringList{"NoteOrdine", "Note01", "Note02"} : QStringList{"NoteOrdine"}; break;
        case 4:
          columns = routed ? QStringList{"NoteVarie", "NoteOrdine", "Note01", "Note02"}
                           : QStringList{"NoteVarie", "NoteOrdine"};
          break;
      }
      // Includes the columns that must stay empty. For an order without routing, Note01 and Note02
      // are listed here but not in columns, so the loop expects them blank.
      const QStringList all = k.type == 1   ? QStringList{"Note02"}
                              : k.type == 0 ? QStringList{"Note01", "Note02"}
                              : k.type == 2 ? QStringList{"NoteOrdine", "Note01", "Note02"}
                                            : QStringList{"NoteVarie", "NoteOrdine", "Note01", "Note02"};
      const auto row = [&](const QString& column, const QString& product) {
        return Text(QString("SELECT COALESCE( R.%1, '' ) FROM %2 R WHERE R.%3 = ( SELECT MAX( %3 ) FROM %4 ) "
                            "AND R.IdProdotto = '%5'")
                        .arg(column, k.rows, k.key, k.head, product));
      };
      for (const QString& c : all) {
        SCOPED_TRACE(c.toStdString());
        EXPECT_EQ(row(c, "DAD-M6"), columns.contains(c) ? "Nota del rigo" : "");
        // This row's note was staged as three blanks and must not arrive as such, whatever the
        // options say.
        EXPECT_EQ(row(c, "TRP-18V"), "");
      }
    }
  }
}

// A long note arrives byte for byte, its trailing blank too, on every
// backend; a head note of blanks, copied by name, is stored in no column.
TEST_P(DeviceNotesTest, ALongNoteArrivesAsTypedAHeadNoteOfBlanksNowhere) {
  Options("SFVT", "01", "IdMagazzino=1\nFlUsaNumDoc=0\nFlImportaNoteFAT=0");
  // Switched on so that the blank second note has two places where it could wrongly land, Note02
  // and Annotazioni.
  Options("SFVB", "50", "FlAnnotazioni=1");
  // The pattern has 19 characters; 300 times makes 5700, cut to 4199, and the added blank brings
  // it to 4200. The accents, quotes, % and _ would expose a wrong encoding or faulty quoting on
  // the way.
  const QString note = QString::fromUtf8("Nota lunga àè \"'%_ ").repeated(300).left(4199) + " ";
  ASSERT_EQ(note.size(), 4200);
  const Kind& k = kKinds[0];
  StageDocument(70, k.type, 0, 70, "C0001", {{"Note", note}, {"Note02", "   "}});
  StageLine(70, 701, "DAD-M6", 10, 0.5, {{"Note01", note}});
  TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
  ASSERT_TRUE(m.EseguiImportazioneDocumenti("001", "A1")) << Messages().toStdString();
  const QString where = QString(" FROM %1 WHERE %2 = ( SELECT MAX( %2 ) FROM %1 )").arg(k.head, k.key);
  // Read without trimming, so a lost trailing blank makes the comparison fail.
  EXPECT_EQ(Text("SELECT Note01" + where), note);
  for (const char* column : {"Note02", "Annotazioni"})
    EXPECT_EQ(Text(QString("SELECT COALESCE( %1, '' )").arg(column) + where), "") << column;
  EXPECT_EQ(
      Text(QString("SELECT R.Note01 FROM %1 R WHERE R.IdProdotto = 'DAD-M6' AND R.%2 = ( SELECT MAX( %2 ) FROM %3 )")
               .arg(k.rows, k.key, k.head)),
      note);
}

// The device's head totals are wrong on purpose: the head keeps the
// engine's figures, the same as its totals rows. 10 x 0.50 + 1 x 120 = 125
// taxable, VAT 22 % 27.50, total 152.50.
TEST_P(DeviceNotesTest, TheHeadsTotalsAreTheEnginesNotTheDevices) {
  for (const Kind& k : kKinds) {
    if (k.type == 4) continue;
    SCOPED_TRACE(k.type);
    const int key = 60 + k.type;
    Stage(k, key, {{"TotImponibile", 1.0}, {"TotIva", 1.0}, {"TotDocumento", 99.99}});
    TFXzqvAgentiDMElaborazioni m(nullptr, company.get());
    ASSERT_TRUE(m.EseguiImportazioneDocumenti("001", "A1")) << Messages().toStdString();
    const auto amount = [&](const QString& sql) { return company->ScalarValue(sql).toDouble(); };
    const auto head = [&](const QString& column) {
      return amount(QString("SELECT %1 FROM %2 WHERE %3 = ( SELECT MAX( %3 ) FROM %2 )").arg(column, k.head, k.key));
    };
    // A totals record is addressed by TipoRecord and Progressivo. TII holds the taxable amount in
    // Importo1 and the tax in Importo2, TDC the document total in Importo1. Both lines have VAT
    // code 22, so the first TII record covers the whole document.
    const auto total = [&](const QString& column, const QString& record) {
      return amount(QString("SELECT T.%1 FROM %2 T WHERE T.%3 = ( SELECT MAX( %3 ) FROM %4 ) AND "
                            "T.TipoRecord = '%5' AND T.Progressivo = 1")
                        .arg(column, k.totals, k.key, k.head, record));
    };
    EXPECT_NEAR(head("TotImponibile"), 125.0, 1e-9);
    EXPECT_NEAR(head("TotIva"), 27.5, 1e-9);
    EXPECT_NEAR(head("TotDocumento"), 152.5, 1e-9);
    EXPECT_NEAR(total("Importo1", "TII"), 125.0, 1e-9);
    EXPECT_NEAR(total("Importo2", "TII"), 27.5, 1e-9);
    EXPECT_NEAR(total("Importo1", "TDC"), 152.5, 1e-9);
  }
}

TAVO_INSTANTIATE_BACKENDS(DeviceNotesTest);
