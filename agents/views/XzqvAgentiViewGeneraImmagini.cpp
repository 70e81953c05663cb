/*
 * Collects the picture parameters in a one-record form and passes them to TGeneraImmagini.
 * FormCreate opens tPars and proposes the two folders, Parametri copies the record into a plain
 * struct, and btEseguiClick runs the generator with callbacks that feed the main window's progress
 * bar and the memo of written files. The run happens in the interface thread, so the buttons are
 * locked for its duration and must be released on success and on failure alike.
 */
#include "agents/views/XzqvAgentiViewGeneraImmagini.h"

#include "agents/views/XzqvAgentiDMGeneraImmagini.h"
#include "agents/views/XzqvAgentiOpzioni.h"
#include "agents/views/RecordRows.h"
#include "agents/views/XzqvAgentiViewArchiviMinori.h"
#include "agents/views/XzqvAgentiViste.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFieldReads.h"
#include "framework/data/XFields.h"
#include "framework/data/XMemTable.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/MdiMainBase.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

TXDatabase& DittaImmagini() {
  TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"));
  // Stops the run with a message, because the generator takes the database by reference and cannot
  // be given a null one.
  if (!db) throw XException(QStringLiteral("Database della ditta non disponibile!"));
  return *db;
}

}  // namespace

TFXzqvAgentiViewGeneraImmagini::TFXzqvAgentiViewGeneraImmagini(QWidget* owner) : TFDBChildPars(owner) {
  setWindowTitle(QStringLiteral("Generazione Immagini"));
  tPars = new TXMemTable(this);
  tPars->SetName(QStringLiteral("tPars"));
  tPars->SetDatabase(BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase")));
  tPars->SetTableName(QStringLiteral("xzqv0018d"));
  DSMain()->SetDataSet(tPars);
  auto* v = new QVBoxLayout(PannelloParametri);
  auto* campi = new QWidget(PannelloParametri);
  v->addWidget(campi);
  TSchedaCampi s(campi, DSMain());
  AltezzaImg = s.Edit(QStringLiteral("Altezza Immagine Zoom"), QStringLiteral("AltezzaImg"), 60);
  LarghezzaImg = s.Edit(QStringLiteral("Larghezza Immagine Zoom"), QStringLiteral("LarghezzaImg"), 60);
  AltezzaIcona = s.Edit(QStringLiteral("Altezza Immagine Icona"), QStringLiteral("AltezzaIcona"), 60);
  LarghezzaIcona = s.Edit(QStringLiteral("Larghezza Immagine Icona"), QStringLiteral("LarghezzaIcona"), 60);
  CartellaInput = s.Edit(QStringLiteral("Cartella Immagini Partenza"), QStringLiteral("CartellaInput"), 400);
  CartellaOutput = s.Edit(QStringLiteral("Cartella Destinazione"), QStringLiteral("CartellaOutput"), 400);
  FlOriginale = s.Spunta(QStringLiteral("Utilizza Immmagine originale"), QStringLiteral("FlOriginale"));
  IdProdotto = s.Edit(QStringLiteral("Codice prodotto"), QStringLiteral("IdProdotto"), 180);
  IdCategoria = s.Edit(QStringLiteral("Categoria merceologica"), QStringLiteral("IdCategoria"), 80);
  IdCategoriaP = s.Edit(QStringLiteral("Categoria di vendita"), QStringLiteral("IdCategoriaP"), 60);
  auto* regola = new QLabel(QStringLiteral("Recupera immagine collegata al prodotto o presente nella cartella di "
                                           "partenza (codiceprodotto.jpg .jpeg .bmp)"),
                            PannelloParametri);
  regola->setWordWrap(true);
  v->addWidget(regola);
  RisultatoMemo = new QPlainTextEdit(PannelloParametri);
  RisultatoMemo->setObjectName(QStringLiteral("RisultatoMemo"));
  RisultatoMemo->setReadOnly(true);
  v->addWidget(RisultatoMemo, 1);
}

void TFXzqvAgentiViewGeneraImmagini::FormCreate() {
  TFDBChildPars::FormCreate();
  if (!tPars->Active()) tPars->Open();
  const QString dati = CartellaConSeparatore(OpzioneAgenti(QStringLiteral("CartellaDati")));
  QString ditta = UtenteCorrente().DatiDitta.Id;
  // The company code normally comes from the current user's data. If that is empty the database's
  // own code is used, and without a database it stays empty.
  if (ditta.isEmpty()) {
    if (TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"))) ditta = db->CodiceDitta();
  }
  // The folders are proposed only when the data folder option is set; otherwise the fields keep
  // what the table opened with. With dati "C:/Dati/" and company "01" they become
  // "C:\Dati\immagini" and "C:\Dati\immagini\01" on Windows.
  if (!dati.isEmpty()) {
    tPars->FieldByName(QStringLiteral("CartellaInput"))
        ->SetAsString(QDir::toNativeSeparators(dati + QStringLiteral("immagini")));
    tPars->FieldByName(QStringLiteral("CartellaOutput"))
        ->SetAsString(QDir::toNativeSeparators(dati + QStringLiteral("immagini/") + ditta));
  }
  RisultatoMemo->clear();
}

TParametriGeneraImmagini TFXzqvAgentiViewGeneraImmagini::Parametri() const {
  // Brings what is still being typed in the controls into the record, since the reads below look
  // only at the fields.
  tPars->UpdateRecord();
  TParametriGeneraImmagini p;
  const auto intero = [this](const char* f) { return InteroCampoObbligatorio(tPars, f); };
  // Trimming makes a code or folder made only of spaces count as empty.
  const auto testo = [this](const char* f) { return TestoCampoObbligatorio(tPars, f).trimmed(); };
  p.AltezzaImg = intero("AltezzaImg");
  p.LarghezzaImg = intero("LarghezzaImg");
  p.AltezzaIcona = intero("AltezzaIcona");
  p.LarghezzaIcona = intero("LarghezzaIcona");
  p.CartellaInput = testo("CartellaInput");
  p.CartellaOutput = testo("CartellaOutput");
  p.FlOriginale = intero("FlOriginale") != 0;
  p.IdProdotto = testo("IdProdotto");
  p.IdCategoria = testo("IdCategoria");
  p.IdCategoriaP = testo("IdCategoriaP");
  return p;
}

void TFXzqvAgentiViewGeneraImmagini::btEseguiClick() {
  TFDBChildPars::btEseguiClick();
  TGeneraImmagini g(DittaImmagini());
  TFMDIMainBase* mw = MainWindowBase();
  bool barra = false;
  // The bar is opened at the first progress call because the total is not known earlier. barra
  // remembers that it was opened, so a run that never reports progress does not close a bar it
  // never had. Without a main window the progress is ignored.
  g.Avanzamento = [&](int fatti, int totale, const QString& testo) {
    if (!mw) return;
    if (!barra) {
      mw->InizializzaProgressBar(totale, testo);
      barra = true;
    }
    if (mw->ProgressBar) mw->ProgressBar->setValue(fatti);
    // Lets the bar and the memo repaint during the run. It also delivers clicks, which is why both
    // buttons are disabled before the run starts.
    QApplication::processEvents();
  };
  // Names are appended and the memo is cleared only in FormCreate, so the lists of successive runs
  // follow one another.
  g.Scritto = [this](const QString& nome) { RisultatoMemo->appendPlainText(nome); };
  btEsegui->setEnabled(false);
  btChiudi->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // Parametri() is called inside the try so that a failure while reading the fields also
    // restores the cursor and the buttons.
    g.Esegui(Parametri());
  } catch (...) {
    QApplication::restoreOverrideCursor();
    btEsegui->setEnabled(true);
    btChiudi->setEnabled(true);
    // barra can be true only if mw was not null, so the pointer needs no further test here or
    // after a successful run.
    if (barra) mw->ChiudiProgressBar();
    throw;
  }
  QApplication::restoreOverrideCursor();
  btEsegui->setEnabled(true);
  btChiudi->setEnabled(true);
  if (barra) mw->ChiudiProgressBar();
}

void RegistraVistaGeneraImmagini() {
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFXzqvAgentiViewGeneraImmagini"),
                               [] { return XCreaVista<TFXzqvAgentiViewGeneraImmagini>(); });
}
