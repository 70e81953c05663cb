// A form with a customer code edit over a small SQLite company, for the test
// under a virtual display: F9 opens the search dialog on the dictionary's
// customers; the chosen code goes into the record and is written to the file
// named by TAVO_SEARCH_RESULT, then the form closes. With --check <png> it
// judges the grabbed dialog: as wide as its visible columns + 40.
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBEdit.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XSchema.h"
#include "framework/data/XTable.h"
#include "framework/search/KRicercaLancio.h"
#include "framework/search/KRicercaRules.h"
#include "framework/search/XZoomConfig.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

// Definition text of the one-row test table. main writes it out as ProvaRicerca.deft in a
// temporary custom folder, and GetTabellaDef later finds it there by table name.
const char* kProva =
    "_VERSIONE_=1\n"
    "IdRiga=2|0|0|1|1|1|||0|0|0|0|0||0|||Riga\n"
    "IdCliente=0|8|0|1|1|0|||0|0|0|1|1||||Clienti|Cliente\n"
    "KEY.1=U;IdRiga\n"
    "IdCliente.AssocCampi=IdCliente=IdConto\n";

// File names are appended to this directly, as in Dictionary() + "Clienti.ric", so the build's
// folder constant must end with a separator.
QString Dictionary() { return QString::fromUtf8(TAVO_DICTIONARY_DIR); }

// Gives 0 when the picture's width matches and 1 otherwise, as the exit code of the program. The
// expected width is worked out from Clienti.ric by the search rules themselves, so a change of
// columns in the dictionary needs no new number here. The height is not compared.
int Check(const QString& png) {
  const QImage picture(png);
  if (picture.isNull()) {
    std::fprintf(stderr, "immagine non leggibile\n");
    return 1;
  }
  QStringList lines;
  if (!ReadDictionaryText(Dictionary() + QStringLiteral("Clienti.ric"), lines)) return 1;
  TRicercaRegole regole;
  regole.Leggi(lines, 100, 0, 0, QString());
  const int expected = regole.LarghezzaDialogo({}, 1280, 170, false);
  if (picture.width() != expected) {
    std::fprintf(stderr, "larghezza %d invece di %d\n", picture.width(), expected);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Judging a picture needs only the dictionary, so this branch leaves before any database or form
  // exists.
  if (argc == 3 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--check"))
    return Check(QString::fromLocal8Bit(argv[2]));

  SetMessagePresenter(std::make_shared<TWidgetMessagePresenter>());
  QTemporaryDir dir;
  const QString custom = dir.filePath(QStringLiteral("cliente")) + QLatin1Char('/');
  {
    // QFile only keeps the name here. The folder must exist before open, which creates a file but
    // no directories, and the end of the block closes the file so that the text is on disk before
    // the dictionary is read.
    QFile f(custom + QStringLiteral("Dizionario/ProvaRicerca.deft"));
    QDir().mkpath(custom + QStringLiteral("Dizionario"));
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(kProva);
  }
  UtenteCorrente().Codice = 1;
  UtenteCorrente().Cartelle.Dizionario = Dictionary();
  // This is the parent folder, while the database's dictionary path further down names its
  // Dizionario subfolder.
  UtenteCorrente().Cartelle.Custom = custom;
  InstallaRicerche();

  TXDatabase db;
  db.SetDatabaseName(QStringLiteral("GlobalDatabase"));
  db.SetTipoDataBase(tdbSQLite);
  db.SetParams({QStringLiteral("DataBase=") + dir.filePath(QStringLiteral("ditta.sqlite"))});
  db.SetPathDizionario(Dictionary() + QLatin1Char(';') + custom + QStringLiteral("Dizionario/"));
  try {
    db.Open();
    // Both tables are built from their dictionary definitions, which may take several statements
    // each. The database file lies in a new temporary folder, so nothing has to be dropped first.
    for (const QString& table : {QStringLiteral("Clienti"), QStringLiteral("ProvaRicerca")}) {
      const auto def = GetTabellaDef(db, table, QStringLiteral(".deft"));
      if (!def) return 1;
      for (const QString& sql : SchemaTableDDL(*def, table, db.TipoDataBase())) db.ExecSQL(sql);
    }
    // "Ross" occurs in three of the four names but begins only two of them.
    const char* rows[][3] = {{"R0001", "Rossi Mario", "Bologna"},
                             {"R0002", "Rossetti Anna", "Modena"},
                             {"R0003", "Ferri & Rossi Snc", "Parma"},
                             {"B0001", "Bianchi Giulia", "Riccione"}};
    for (const auto& r : rows) {
      db.ExecSQL(QStringLiteral("INSERT INTO Clienti (IdConto, RagioneSociale, Localita) VALUES (:C, :R, :L)"),
                 {{QStringLiteral("C"), QString::fromLatin1(r[0])},
                  {QStringLiteral("R"), QString::fromLatin1(r[1])},
                  {QStringLiteral("L"), QString::fromLatin1(r[2])}});
    }
    db.ExecSQL(QStringLiteral("INSERT INTO ProvaRicerca (IdRiga, IdCliente) VALUES (1, '')"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  TXTable table;
  table.SetDatabase(&db);
  table.SetTableName(QStringLiteral("ProvaRicerca"));
  table.Open();
  TDataSource source(&table);

  QWidget form;
  form.setWindowTitle(QStringLiteral("Prova ricerca"));
  form.setFixedSize(240, 80);
  auto* edit = new TKDBEdit(&form);
  edit->setGeometry(20, 20, 150, 22);
  edit->SetDataSource(&source);
  edit->SetDataField(QStringLiteral("IdCliente"));
  edit->EseguiLoaded(true);
  // Runs when the search ends. The file is closed before the quit is queued, so a reader that
  // waits for the program to exit finds it complete. Without the environment variable the open
  // fails, nothing is written and the form still closes. The zero timer lets this callback return
  // before the event loop stops.
  edit->OnEndRicerca = [&](QObject*) {
    QFile out(qEnvironmentVariable("TAVO_SEARCH_RESULT"));
    if (out.open(QIODevice::WriteOnly)) out.write(table.FieldByName(QStringLiteral("IdCliente"))->AsString().toUtf8());
    out.close();
    QTimer::singleShot(0, &app, &QApplication::quit);
  };
  form.show();
  // The F9 key goes to the widget with the focus.
  edit->setFocus();
  return app.exec();
}
