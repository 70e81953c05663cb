/*
 * Runs a two-page job over a range of customers: parameters on page 0, a list of rows with a
 * selection flag on page 1. btEseguiClick reads the rows through DM, CaricaSelezione copies them
 * into the in-memory cdsSel, and MostraPagina(1) shows them. Flag changes stay in cdsSel and raise
 * modificata_ until RegistraSelezione hands the rows to DM or AnnullaSelezione drops them.
 * cambioInterno_ tells the code's own appends and page changes from the user's, and
 * InRegistrazione marks a running write. FormCreate has to open tParam before a run can read the
 * range from it.
 */
#include "agents/views/XzqvAgentiViewManutenzioneRapidaClienti.h"
#include "agents/views/ViewsMessages.h"

#include "agents/views/XzqvAgentiViste.h"
#include "framework/controls/KCtrlsRules.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/KDBFieldControls.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/controls/KPageControl.h"
#include "framework/controls/KTastiFunzione.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFieldReads.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/kIMainFN.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/MdiMainBase.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

bool Conferma(const QString& testo, int predefinito) {
  return MostraMessaggio(testo, mtConfirmation, {mbYes, mbNo}, predefinito) == mrYes;
}

}  // namespace

// database may be null: Database() then looks up the global one, and its exception leaves the
// constructor if there is none. The navigator and page hooks are set here, but tParam is opened
// only in FormCreate.
TFXzqvAgentiViewManutenzioneRapidaClienti::TFXzqvAgentiViewManutenzioneRapidaClienti(TXDatabase* database,
                                                                                     QWidget* owner)
    : TFDBChildParsPage(owner), database_(database) {
  setWindowTitle(QStringLiteral("Manutenzione rapida clienti"));
  DM = std::make_unique<TXzqvAgentiDMManutenzioneRapidaClienti>(Database());
  tParam.SetName(QStringLiteral("tParam"));
  tParam.SetDatabase(&Database());
  tParam.SetTableName(QStringLiteral("SFvb0114f"));
  DSMain()->SetDataSet(&tParam);
  KPageControl->setTabText(1, QStringLiteral("Selezione"));

  auto* form = new QFormLayout(PannelloParametri);
  cbFlCodAutom = new TKComboBox(PannelloParametri);
  cbFlCodAutom->setObjectName(QStringLiteral("FlCodAutom"));
  cbFlCodAutom->SetStyle(csDropDownList);
  cbFlCodAutom->SetItems({QStringLiteral("Azzeramento dati esistenti"), QStringLiteral("Creazione dati mancanti")});
  cbFlCodAutom->SetValues({QStringLiteral("0"), QStringLiteral("1")});
  cbFlCodAutom->SetDataSource(DSMain());
  cbFlCodAutom->SetDataField(QStringLiteral("FlCodAutom"));
  form->addRow(QStringLiteral("Tipo operazione:"), cbFlCodAutom);
  const auto edit = [&](const QString& caption, const QString& campo) {
    auto* e = new TKDBEdit(PannelloParametri);
    e->setObjectName(campo);
    e->setFixedWidth(90);
    e->SetDataSource(DSMain());
    e->SetDataField(campo);
    form->addRow(caption, e);
    return e;
  };
  IdClienteDa = edit(QStringLiteral("Da cliente"), QStringLiteral("IdClienteDa"));
  IdClienteA = edit(QStringLiteral("A cliente"), QStringLiteral("IdClienteA"));

  // cdsSel is built by CreateDataSet from these definitions. Their order is the order of the
  // values CaricaSelezione passes to AppendRecord, so both must change together.
  cdsSel.FieldDefs().Add(QStringLiteral("IdConto"), ftWideString, 8);
  cdsSel.FieldDefs().Add(QStringLiteral("RagioneSociale"), ftWideString, 60);
  cdsSel.FieldDefs().Add(QStringLiteral("IdDestinazione"), ftInteger, 0);
  cdsSel.FieldDefs().Add(QStringLiteral("FVIdConto"), ftWideString, 8);
  cdsSel.FieldDefs().Add(QStringLiteral("FlSelez"), ftInteger, 0);
  // Rows come from the selection only: none is added or removed by hand.
  cdsSel.BeforeInsert = [this](TDataSet*) {
    // CaricaSelezione raises cambioInterno_ around its appends; an insert begun from the grid
    // finds it down and is aborted.
    if (!cambioInterno_) throw EAbort();
  };
  cdsSel.BeforeDelete = [](TDataSet*) { throw EAbort(); };
  DsRighe = new TXDataSource(&cdsSel);
  auto* pagina2 = new QVBoxLayout(tsRisultati);
  gRighe = new TKDBGriglia(tsRisultati);
  gRighe->setObjectName(QStringLiteral("gRighe"));
  gRighe->SetDataSource(DsRighe);
  // A selected row in the user's colours for selected rows; then black text
  // for a customer with mobile data, red for one without.
  gRighe->OnDrawColumnCell = [this](QPainter* canvas, const QRect& rect, int riga, int dataCol, TXField* column,
                                    QStyle::State state) {
    if (gRighe->ValoreCampo(riga, QStringLiteral("FlSelez")).toInt() == 1) {
      canvas->setBrush(QColor::fromRgb(ColoreRGB(ColoriGriglie().ColoreSelezionatoS)));
      canvas->setPen(QColor::fromRgb(ColoreRGB(ColoriGriglie().ColoreSelezionatoT)));
    }
    // An empty FVIdConto is what marks a customer without mobile data.
    canvas->setPen(ColoreRiga(!gRighe->ValoreCampo(riga, QStringLiteral("FVIdConto")).toString().isEmpty()));
    gRighe->XDefaultDrawColumnCell(canvas, rect, riga, dataCol, column, state);
  };
  pagina2->addWidget(gRighe);
  pmSelezione = new QMenu(this);
  mnuInverti = pmSelezione->addAction(QStringLiteral("&Seleziona / deseleziona "), this,
                                      [this] { Guarda([this] { InvertiSelezione(); }); });
  mnuSelezionaTutto = pmSelezione->addAction(QStringLiteral("Seleziona tutto"), this,
                                             [this] { Guarda([this] { SelezionaTutti(true); }); });
  mnuAnnullaTutto = pmSelezione->addAction(QStringLiteral("Annulla tutte le selezioni"), this,
                                           [this] { Guarda([this] { SelezionaTutti(false); }); });
  mnuInverti->setShortcut(QKeySequence(Qt::Key_F5));
  mnuSelezionaTutto->setShortcut(QKeySequence(Qt::Key_F6));
  // The actions are added to the grid itself because a shortcut with this context works only while
  // the widget that holds the action, or a child of it, has the focus.
  for (QAction* a : {mnuInverti, mnuSelezionaTutto, mnuAnnullaTutto}) {
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    gRighe->addAction(a);
  }
  gRighe->setContextMenuPolicy(Qt::CustomContextMenu);
  // The grid is a scroll area, so the point arrives in viewport coordinates and has to be mapped
  // from viewport().
  connect(gRighe, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pmSelezione->popup(gRighe->viewport()->mapToGlobal(p)); });
  connect(gRighe, &QAbstractItemView::doubleClicked, this, [this] { Guarda([this] { InvertiSelezione(); }); });
  KPageControl->OnChanging = [this] { return KPageControlChanging(); };
  DSMain()->OnNavClick = [this](QObject*, int button) { DSMainNavClick(button); };
  spDimW->setGeometry(0, 0, 620, 420);
}

// tParam and cdsSel are members and die right after this body, while child widgets would live on
// until the base class destructor. So the grid goes first, then the parameter controls, then
// DsRighe, and DSMain lets go of tParam; otherwise they would still point at destroyed data sets.
TFXzqvAgentiViewManutenzioneRapidaClienti::~TFXzqvAgentiViewManutenzioneRapidaClienti() {
  delete gRighe;
  gRighe = nullptr;
  delete PannelloParametri;
  PannelloParametri = nullptr;
  delete DsRighe;
  DSMain()->SetDataSet(nullptr);
}

// The database given to the constructor wins over the session's GlobalDatabase. The result is a
// reference, so a failed lookup has to throw.
TXDatabase& TFXzqvAgentiViewManutenzioneRapidaClienti::Database() const {
  if (database_) return *database_;
  if (TXDatabase* db = BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase"))) return *db;
  throw XException(QStringLiteral("Database 'GlobalDatabase' non trovato!"));
}

void TFXzqvAgentiViewManutenzioneRapidaClienti::FormCreate() {
  TFDBChildParsPage::FormCreate();
  // The free commands 11 and 12 give the two shortcuts when they have a key.
  if (TastoFunzione(11).Tasto != 0) mnuInverti->setShortcut(SequenzaComando(11));
  if (TastoFunzione(12).Tasto != 0) mnuSelezionaTutto->setShortcut(SequenzaComando(12));
  // The record goes into edit at once so that the parameter controls can write to it.
  if (!tParam.Active()) tParam.Open();
  if (tParam.State() == dsBrowse) tParam.Edit();
  // A kind still null starts as 0, the value of the first combo item, "Azzeramento dati
  // esistenti".
  if (TXField* f = tParam.FindField(QStringLiteral("FlCodAutom")); f && f->IsNull()) f->SetAsInteger(0);
  MostraPagina(0);
  PrimoControllo = cbFlCodAutom;
}

void TFXzqvAgentiViewManutenzioneRapidaClienti::FormClose() {
  if (cdsSel.Active()) cdsSel.Close();
  TFDBChildParsPage::FormClose();
}

QColor TFXzqvAgentiViewManutenzioneRapidaClienti::ColoreRiga(bool haDatiMobili) {
  return haDatiMobili ? QColor(Qt::black) : QColor(Qt::red);
}

int TFXzqvAgentiViewManutenzioneRapidaClienti::Pagina() const { return KPageControl->currentIndex(); }

// Page changes made by code go through here: cambioInterno_ makes KPageControlChanging accept
// them, where a plain move from page 0 to page 1 would be refused.
void TFXzqvAgentiViewManutenzioneRapidaClienti::MostraPagina(int pagina) {
  cambioInterno_ = true;
  KPageControl->setCurrentIndex(pagina);
  cambioInterno_ = false;
  // The main window's navigator posts and cancels the selection on the second page.
  if (TFMDIMainBase* mw = MainWindowBase()) mw->MDIGetFocus(DSMain(), false, pagina == 1, false);
}

int TFXzqvAgentiViewManutenzioneRapidaClienti::FlCodAutom() const {
  return InteroCampoSeAperto(&tParam, QStringLiteral("FlCodAutom"));
}

// Walks cdsSel and copies each row, with the controls disabled so that the grid does not follow
// the cursor. The row number is noted first and restored at the end, so the user's current row
// survives. The const_cast is needed because reading the rows moves the cursor. A closed selection
// gives an empty list.
QList<TRigaManutenzioneRapida> TFXzqvAgentiViewManutenzioneRapidaClienti::Righe() const {
  QList<TRigaManutenzioneRapida> righe;
  if (!cdsSel.Active()) return righe;
  auto& ds = const_cast<TXCustomClientDataSet&>(cdsSel);
  const QVariant segno = ds.Active() && !ds.IsEmpty() ? QVariant(ds.RecNo()) : QVariant();
  ds.DisableControls();
  for (ds.First(); !ds.Eof(); ds.Next()) {
    TRigaManutenzioneRapida r;
    r.IdConto = ds.FieldByName(QStringLiteral("IdConto"))->AsString();
    r.RagioneSociale = ds.FieldByName(QStringLiteral("RagioneSociale"))->AsString();
    r.IdDestinazione = ds.FieldByName(QStringLiteral("IdDestinazione"))->AsInteger();
    r.FVIdConto = ds.FieldByName(QStringLiteral("FVIdConto"))->AsString();
    r.FlSelez = ds.FieldByName(QStringLiteral("FlSelez"))->AsInteger();
    righe << r;
  }
  if (segno.isValid()) ds.SetRecNo(segno.toInt());
  ds.EnableControls();
  return righe;
}

// Rebuilds cdsSel: the close and CreateDataSet drop the previous rows. cambioInterno_ must be up
// during the appends or BeforeInsert aborts the first one; the flag and the controls are both
// restored before an error goes on to the caller.
void TFXzqvAgentiViewManutenzioneRapidaClienti::CaricaSelezione(const QList<TRigaManutenzioneRapida>& righe) {
  if (cdsSel.Active()) cdsSel.Close();
  cdsSel.CreateDataSet();
  cdsSel.DisableControls();
  cambioInterno_ = true;
  try {
    for (const TRigaManutenzioneRapida& r : righe)
      cdsSel.AppendRecord({r.IdConto, r.RagioneSociale, r.IdDestinazione, r.FVIdConto, r.FlSelez});
  } catch (...) {
    cambioInterno_ = false;
    cdsSel.EnableControls();
    throw;
  }
  cambioInterno_ = false;
  // FVIdConto is left out because the loop below finds its column by a header that still reads
  // FVIdConto; with a label of its own the column would stay visible.
  const char* titoli[][2] = {{"IdConto", "Cliente"},
                             {"RagioneSociale", "Ragione sociale"},
                             {"IdDestinazione", "Destinazione"},
                             {"FlSelez", "Sel."}};
  for (const auto& t : titoli) cdsSel.FieldByName(QLatin1String(t[0]))->SetDisplayLabel(QString::fromUtf8(t[1]));
  cdsSel.First();
  cdsSel.EnableControls();
  for (int c = 0; c < gRighe->model()->columnCount(); ++c)
    if (gRighe->model()->headerData(c, Qt::Horizontal).toString() == QLatin1String("FVIdConto"))
      gRighe->setColumnHidden(c, true);
  // Freshly read flags count as unmodified, whatever their values.
  modificata_ = false;
}

// Reads the rows of the range and moves to page 1. The old selection is closed before the query,
// so when nothing is found the user stays on page 0 with no selection open. Refusing the
// confirmation leaves everything as it was.
void TFXzqvAgentiViewManutenzioneRapidaClienti::btEseguiClick() {
  TFDBChildParsPage::btEseguiClick();
  if (!Conferma(QStringLiteral("Conferma elaborazione ? "), mbYes)) return;
  if (cdsSel.Active()) cdsSel.Close();
  const QString da = tParam.FieldByName(QStringLiteral("IdClienteDa"))->AsString().trimmed();
  const QString a = tParam.FieldByName(QStringLiteral("IdClienteA"))->AsString().trimmed();
  const QList<TRigaManutenzioneRapida> righe = DM->Seleziona(da, a, FlCodAutom());
  if (righe.isEmpty()) {
    MostraMessaggio(QStringLiteral("Nessun dato trovato"), mtInformation, {mbOK});
    return;
  }
  CaricaSelezione(righe);
  MostraPagina(1);
}

// Flips the flag of the current row: 1 becomes 0, and 0 or any other value becomes 1. Post stores
// the row in cdsSel only; modificata_ records that there is something to register.
void TFXzqvAgentiViewManutenzioneRapidaClienti::InvertiSelezione() {
  if (!cdsSel.Active() || cdsSel.IsEmpty()) return;
  if (cdsSel.State() != dsEdit && cdsSel.State() != dsInsert) cdsSel.Edit();
  TXField* f = cdsSel.FieldByName(QStringLiteral("FlSelez"));
  f->SetAsInteger(f->AsInteger() == 1 ? 0 : 1);
  cdsSel.Post();
  modificata_ = true;
}

// Flips only the rows that differ from the wanted state, through InvertiSelezione. With flags 1,
// 0, 0 and Seleziona true, the first row is skipped and the other two become 1; if all were
// already 1, modificata_ stays as it was. An edit still open is cancelled first, and the user's
// row is found again by its number.
void TFXzqvAgentiViewManutenzioneRapidaClienti::SelezionaTutti(bool Seleziona) {
  if (!cdsSel.Active()) return;
  if (cdsSel.State() == dsEdit || cdsSel.State() == dsInsert) cdsSel.Cancel();
  const int segno = cdsSel.RecNo();
  cdsSel.DisableControls();
  try {
    for (cdsSel.First(); !cdsSel.Eof(); cdsSel.Next())
      if (cdsSel.FieldByName(QStringLiteral("FlSelez"))->AsInteger() == (Seleziona ? 0 : 1)) InvertiSelezione();
    cdsSel.SetRecNo(segno);
  } catch (...) {
    cdsSel.EnableControls();
    throw;
  }
  cdsSel.EnableControls();
}

// With kind 0 and no flag changed there is nothing to write, so it returns at once; with another
// kind it goes on even if the user touched no row.
void TFXzqvAgentiViewManutenzioneRapidaClienti::RegistraSelezione() {
  const int modo = FlCodAutom();
  if (modo == 0 && !modificata_) return;
  const QList<TRigaManutenzioneRapida> righe = Righe();
  int selezionate = 0;
  // The bar's length is the number of selected rows: flags 1, 0, 1, 1, 0 give 3. Each call of the
  // callback below moves it one step.
  for (const auto& r : righe) selezionate += r.FlSelez == 1 ? 1 : 0;
  TFMDIMainBase* mw = MainWindowBase();
  if (mw) mw->InizializzaProgressBar(selezionate, QStringLiteral("Registrazione dati..."));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // processEvents in the callback can deliver a close request in the middle of the write; this
  // flag makes CloseQuery refuse it.
  InRegistrazione = true;
  int fatte = 0;
  QElapsedTimer eventi;
  eventi.start();
  // Shared by the success and failure paths, so that the flag, the wait cursor and the bar are
  // undone in either case.
  const auto fine = [&] {
    InRegistrazione = false;
    QApplication::restoreOverrideCursor();
    if (mw) mw->ChiudiProgressBar();
  };
  try {
    DM->RegistraSelezione(righe, modo, modificata_, TDefaultManutenzioneRapida::DaOpzioni(), [&] {
      if (mw) mw->PosizioneProgressBar(++fatte);
      // The progress bar repaints; the events run at most every 250 ms.
      if (eventi.elapsed() >= 250) {
        QApplication::processEvents();
        eventi.restart();
      }
    });
  } catch (...) {
    // The selection stays as it was.
    fine();
    throw;
  }
  fine();
  // Reached only after a successful write. After an error cdsSel is still open and modificata_
  // keeps its value, so the user can try again from page 1.
  cdsSel.Close();
  modificata_ = false;
}

// Asks before dropping work, with No as the default. A kind other than 0 counts as pending even
// with no flag changed, because RegistraSelezione would write in that case too. A refusal leaves
// the page, the rows and modificata_ untouched.
void TFXzqvAgentiViewManutenzioneRapidaClienti::AnnullaSelezione() {
  if ((cdsSel.Active() && modificata_) || FlCodAutom() != 0)
    if (!Conferma(viewsmsg::kAnnullareModifiche, mbNo)) return;
  if (cdsSel.Active()) cdsSel.Close();
  modificata_ = false;
  MostraPagina(0);
}

// On page 0 the click passes through. On page 1 post and cancel act on the selection, and the
// closing EAbort keeps the click from going on as an ordinary post or cancel of tParam. An error
// from RegistraSelezione leaves before the page change, so page 1 stays in view.
void TFXzqvAgentiViewManutenzioneRapidaClienti::DSMainNavClick(int button) {
  if (Pagina() != 1) return;
  if (button == nbPost) {
    if (!Conferma(QStringLiteral("Conferma registrazione ? "), mbYes)) return;
    RegistraSelezione();
    MostraPagina(0);
    ImpostaFocusSicuro(cbFlCodAutom);
    throw EAbort();
  }
  if (button == nbCancel) {
    AnnullaSelezione();
    throw EAbort();
  }
}

bool TFXzqvAgentiViewManutenzioneRapidaClienti::KPageControlChanging() {
  if (cambioInterno_) return true;
  // The selection page is reached only through the run.
  if (Pagina() == 0) return false;
  // With kind 0 and no flag changed the user goes back without a question and the selection is
  // closed. With kind 1 and cdsSel open the question below is put even if no flag was touched.
  if (!cdsSel.Active() || (!modificata_ && FlCodAutom() == 0)) {
    if (cdsSel.Active()) cdsSel.Close();
    return true;
  }
  if (!Conferma(QStringLiteral("Ci sono informazioni da salvare. Proseguo ? "), mbNo)) return false;
  cdsSel.Close();
  modificata_ = false;
  return true;
}

// Page 0 has no selection to lose. On page 1 the test for a running write comes before the
// question, because a Yes there could close the form under RegistraSelezione. An open transaction
// on the database refuses the close as well.
bool TFXzqvAgentiViewManutenzioneRapidaClienti::CloseQuery() {
  if (Pagina() == 0) return true;
  if (InRegistrazione || Database().InTransaction()) {
    MostraMessaggio(QStringLiteral("Elaborazione in corso. Attendere..."), mtInformation, {mbOK});
    return false;
  }
  if ((cdsSel.Active() && modificata_) || FlCodAutom() != 0)
    return Conferma(
        QStringLiteral(
            "E' necessario salvare o annullare le modifiche prima di chiudere! Si desidera annullarle adesso ?"),
        mbNo);
  return true;
}

// Continua set to false marks the key as used. Escape takes the cancel path; on page 0
// DSMainNavClick returns at once, so the key is simply consumed. EAbort is caught here because
// this call has no navigator click to stop.
void TFXzqvAgentiViewManutenzioneRapidaClienti::ChildKeyPress(int key, Qt::KeyboardModifiers shift, bool& Continua) {
  if (key == Qt::Key_Escape) {
    Continua = false;
    Guarda([this] {
      try {
        DSMainNavClick(nbCancel);
      } catch (const EAbort&) {
      }
    });
    return;
  }
  const int comando = TastoComando(key, shift);
  // These three commands are consumed without effect on both pages.
  if (comando == 2 || comando == 3 || comando == 4) {
    Continua = false;
    return;
  }
  // Command 10 follows the page: it registers the selection on page 1 and presses the run button
  // on page 0.
  if (comando == 10) {
    Continua = false;
    if (Pagina() == 1)
      Guarda([this] {
        try {
          DSMainNavClick(nbPost);
        } catch (const EAbort&) {
        }
      });
    else
      btEsegui->click();
  }
}
