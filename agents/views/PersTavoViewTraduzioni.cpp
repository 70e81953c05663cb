/*
 * Puts two data sets of one data module on a master-detail screen and adds a modal import dialog
 * and a printed list grouped by language. The view binds the texts to the inherited grid and the
 * translations to a second grid below it. A separate source listens to the state of the texts and
 * runs AggiornaComandi, which locks the lower grid and the buttons while a text is being edited.
 * The import button opens the dialog, whose Ok handler checks the file and the user, asks for
 * confirmation and then imports through a data module of its own. The print button creates the
 * report, whose constructor sets the query and the layout.
 */
#include "agents/views/PersTavoViewTraduzioni.h"
#include "agents/views/ViewsMessages.h"

#include "agents/views/PersTavoDMTraduzioni.h"
#include "agents/views/XzqvAgentiViste.h"
#include "framework/controls/KDBGriglia.h"
#include "framework/controls/kDBNav.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XTable.h"
#include "framework/printing/XDBText.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using elementi::Campo;

}  // namespace

// The function object is created at the first call and returned by reference, so assigning to the
// result replaces the way the dialog runs for all later calls.
std::function<int(TFPersTavoViewTraduzioniExcel&)>& DialogoImportaTraduzioni() {
  static std::function<int(TFPersTavoViewTraduzioniExcel&)> run = [](TFPersTavoViewTraduzioniExcel& d) {
    return d.exec();
  };
  return run;
}

// ---------------------------------------------------------------- the view

TFPersTavoViewTraduzioniGestione::TFPersTavoViewTraduzioniGestione(QWidget* owner) : TFDBGridChild(owner) {
  setWindowTitle(QStringLiteral("Gestione Traduzioni Maschere"));
  DM = new TDMPersTavoTraduzioni(this);
  DSMain()->SetDataSet(DM->tTesti());
  DBGriglia->SetColonne(
      {{QStringLiteral("KTesta"), 80}, {QStringLiteral("Testo"), 400}, {QStringLiteral("FlTipo"), 100}});
  // The cast is unchecked: it holds only while TFDBGridChild lays itself out with a QVBoxLayout.
  auto* v = static_cast<QVBoxLayout*>(layout());
  Navigatore = new TDBNavigatore(this);
  Navigatore->setObjectName(QStringLiteral("Navigatore"));
  Navigatore->SetDataSource(DSMain());
  // Index 0 puts this navigator above what the base class has placed; the widgets added later go
  // below it in the order of the calls.
  v->insertWidget(0, Navigatore);
  traduzioni_ = std::make_unique<TXDataSource>(DM->tTraduzioni());
  NavTraduzioni = new TDBNavigatore(this);
  NavTraduzioni->setObjectName(QStringLiteral("NavTraduzioni"));
  NavTraduzioni->SetDataSource(traduzioni_.get());
  v->addWidget(NavTraduzioni);
  grTraduzioni = new TKDBGriglia(this);
  grTraduzioni->setObjectName(QStringLiteral("grTraduzioni"));
  grTraduzioni->SetDataSource(traduzioni_.get());
  grTraduzioni->SetColonne(
      {{QStringLiteral("IdLingua"), 60}, {QStringLiteral("_DsLingua"), 150}, {QStringLiteral("TestoTradotto"), 400}});
  // Titles go by position in the column list just set: 0 is IdLingua and 2 is TestoTradotto, so
  // reordering that list means changing these numbers too.
  grTraduzioni->Model()->SetTitle(0, QStringLiteral("Lingua"));
  grTraduzioni->Model()->SetTitle(2, QStringLiteral("Descrizione in lingua"));
  v->addWidget(grTraduzioni);
  pnComandi = new QWidget(this);
  auto* h = new QHBoxLayout(pnComandi);
  btImporta = new QPushButton(QStringLiteral("Importa da Excel"), pnComandi);
  btImporta->setObjectName(QStringLiteral("btImporta"));
  btExport = new QPushButton(QStringLiteral("Stampa"), pnComandi);
  btExport->setObjectName(QStringLiteral("btExport"));
  h->addStretch(1);
  h->addWidget(btImporta);
  h->addWidget(btExport);
  v->addWidget(pnComandi);
  connect(btImporta, &QPushButton::clicked, this, [this] { Guarda([this] { btImportaClick(); }); });
  connect(btExport, &QPushButton::clicked, this, [this] { Guarda([this] { btExportClick(); }); });
  // A second source on the same texts serves only to hear their state changes, which leaves the
  // handlers of DSMain() untouched.
  stato_ = std::make_unique<TXDataSource>(DM->tTesti());
  stato_->OnStateChange = [this](TDataSource*) { AggiornaComandi(); };
  // The designed client size: both grids' columns and the navigators' buttons in view.
  spDimW->setGeometry(0, 0, 660, 540);
}

TFPersTavoViewTraduzioniGestione::~TFPersTavoViewTraduzioniGestione() {
  // This body runs before the unique_ptr members are destroyed, so both sources let go of the
  // module's data sets while the module still exists.
  if (stato_) stato_->SetDataSet(nullptr);
  if (traduzioni_) traduzioni_->SetDataSet(nullptr);
}

void TFPersTavoViewTraduzioniGestione::FormCreate() {
  TFDBGridChild::FormCreate();
  // The list gets a bare pointer; traduzioni_ remains the owner.
  AltriDataSource.push_back(traduzioni_.get());
  // Sets the controls once by hand, since no state change may have arrived yet.
  AggiornaComandi();
}

void TFPersTavoViewTraduzioniGestione::FormClose() {
  TFDBGridChild::FormClose();
  DM->tTraduzioni()->Close();
}

// While a text is in dsEdit or dsInsert its translations are locked, so none is added to a text
// not yet posted. The buttons follow a stricter rule: they need dsBrowse or dsInactive, and any
// other state turns them off.
void TFPersTavoViewTraduzioniGestione::AggiornaComandi() {
  const TDataSetState s = DM->tTesti()->State();
  const bool modifica = s == dsEdit || s == dsInsert;
  NavTraduzioni->setEnabled(!modifica);
  grTraduzioni->setEnabled(!modifica);
  pnComandi->setEnabled(s == dsBrowse || s == dsInactive);
}

void TFPersTavoViewTraduzioniGestione::btImportaClick() {
  // The dialog lives on the stack, so a replaced runner must not keep the reference after it
  // returns.
  TFPersTavoViewTraduzioniExcel dialogo(this);
  // The 0 is kept in lingua_ and reaches Importa when Ok is pressed.
  dialogo.InitForm(0);
  DialogoImportaTraduzioni()(dialogo);
}

void TFPersTavoViewTraduzioniGestione::btExportClick() {
  TfZT4ReportB* r =
      GetClasseReport(ReportClassOf<TFPersTavoStampaTraduzioni>(QStringLiteral("TFPersTavoStampaTraduzioni")))
          .create(this);
  // Takes ownership at once, so the report is destroyed on leaving the method even when one of the
  // calls below raises.
  std::unique_ptr<TfZT4ReportB> report(r);
  r->ImpostaQuery(r->qMain, 0, QString(), QString());
  r->ImpostaReport(QString());
  // The print-to dialog, with the preview proposed.
  r->EseguiStampa(false, true);
}

// ---------------------------------------------------------------- the import dialog

TFPersTavoViewTraduzioniExcel::TFPersTavoViewTraduzioniExcel(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Importazione da file"));
  auto* v = new QVBoxLayout(this);
  auto* riga = new QHBoxLayout;
  riga->addWidget(new QLabel(QStringLiteral("File:"), this));
  edFile = new QLineEdit(TDMPersTavoTraduzioni::FileProposto(), this);
  edFile->setObjectName(QStringLiteral("edFile"));
  edFile->setMinimumWidth(350);
  riga->addWidget(edFile, 1);
  sbRicerca = new QPushButton(QStringLiteral("..."), this);
  sbRicerca->setObjectName(QStringLiteral("sbRicerca"));
  riga->addWidget(sbRicerca);
  v->addLayout(riga);
  auto* pulsanti = new QHBoxLayout;
  pulsanti->addStretch(1);
  btOk = new QPushButton(QStringLiteral("&Ok"), this);
  btOk->setObjectName(QStringLiteral("btOk"));
  btAnnulla = new QPushButton(QStringLiteral("&Annulla"), this);
  btAnnulla->setObjectName(QStringLiteral("btAnnulla"));
  pulsanti->addWidget(btOk);
  pulsanti->addWidget(btAnnulla);
  v->addLayout(pulsanti);
  connect(sbRicerca, &QPushButton::clicked, this, [this] { sbRicercaClick(); });
  // Exceptions must not leave a Qt slot, so they end here. EAbort, the answer No, is caught first
  // and shows nothing. In both cases the dialog stays open, because accept() is the last step of
  // btOkClick.
  connect(btOk, &QPushButton::clicked, this, [this] {
    try {
      btOkClick();
    } catch (const EAbort&) {
    } catch (const XException& e) {
      MostraMessaggio(e.Message(), mtError, {mbOK});
    }
  });
  connect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);
}

void TFPersTavoViewTraduzioniExcel::sbRicercaClick() {
  const QString f = QFileDialog::getOpenFileName(this, windowTitle(), edFile->text(),
                                                 QStringLiteral("Cartelle di lavoro Excel (*.xls *.xlsx)"));
  // A cancelled file dialog returns an empty name, and the path already typed is kept.
  if (!f.isEmpty()) edFile->setText(f);
}

void TFPersTavoViewTraduzioniExcel::btOkClick() {
  const QString file = edFile->text().trimmed();
  // The path can be typed by hand, so it is checked here; isFile() also refuses a folder.
  if (file.isEmpty() || !QFileInfo(file).isFile()) throw XException(viewsmsg::kNomeFileNonTrovato);
  if (!UtenteCorrente().Admin)
    throw XException(QStringLiteral("Importazione delle traduzioni consentita solo agli amministratori"));
  // The sheet must read before the question.
  LeggiFoglioXlsx(file, QStringLiteral("Foglio1"));
  // An answer other than Yes leaves through EAbort, before anything is written.
  if (MostraMessaggio(QStringLiteral("Confermi importazione ?"), mtConfirmation, {mbYes, mbNo}, mbYes) != mrYes)
    throw EAbort();
  TXDatabase* login = BRVSession().GetDatabaseByName(QStringLiteral("DBLogon"));
  if (!login) throw XException(QStringLiteral("Database di login non disponibile!"));
  TDMPersTavoTraduzioni dm(nullptr, BRVSession().GetDatabaseByName(QStringLiteral("GlobalDatabase")));
  // scritte_ changes only when Importa returns; after a failure it keeps its former value, 0 at
  // first.
  scritte_ = dm.Importa(file, lingua_, *login);
  accept();
}

// ---------------------------------------------------------------- the print

TFPersTavoStampaTraduzioni::TFPersTavoStampaTraduzioni(QObject* owner) : TXzqvAgentiStampaElenco(owner) {
  ppTitolo->Caption = QStringLiteral("Traduzioni ");
  // The LEFT JOINs keep the texts that have no translation, with a null IdLingua. A text
  // translated into three languages gives three rows, one in each language's group.
  qMain->SetXSQL({QStringLiteral("SELECT T.KTesta, T.Testo, T.FlTipo, R.IdLingua, R.TestoTradotto, L.DsLingua"),
                  QStringLiteral("FROM TavoTraduzioniT T"),
                  QStringLiteral("LEFT JOIN TavoTraduzioniR R ON R.KTesta = T.KTesta"),
                  QStringLiteral("LEFT JOIN Lingue L ON L.IdLingua = R.IdLingua"), QStringLiteral("{WHERE XWHERE}"),
                  QStringLiteral("ORDER BY R.IdLingua, T.FlTipo, T.Testo")});
  // The group breaks on IdLingua, so the query must sort by it first; otherwise one language would
  // be split over several headers.
  TXReportGroup* g = ppReport->AddGroup(QStringLiteral("IdLingua"), 7, 2);
  auto* l = new TXLabel(g->Header);
  l->Bounds = QRectF(0, 1, 15, 4.5);
  l->Caption = QStringLiteral("Lingua:");
  l->Font.size = 8;
  l->Font.bold = true;
  Campo(g->Header, QStringLiteral("IdLingua"), QRectF(16, 1, 10, 4.5), true);
  Campo(g->Header, QStringLiteral("DsLingua"), QRectF(27, 1, 80, 4.5), true);
  ppDetailBand->Height = 5;
  // Each rectangle is x, y, width, height. The columns run 0 to 14, 16 to 104 and 106 to 196, two
  // units apart, and end at 4.5 within the band's height of 5.
  Campo(ppDetailBand, QStringLiteral("KTesta"), QRectF(0, 0.3, 14, 4.2));
  Campo(ppDetailBand, QStringLiteral("Testo"), QRectF(16, 0.3, 88, 4.2));
  Campo(ppDetailBand, QStringLiteral("TestoTradotto"), QRectF(106, 0.3, 90, 4.2));
}

void RegistraVistaTraduzioni() {
  RegistraVistaAgentiDBSeManca(QStringLiteral("TFPersTavoViewTraduzioniGestione"),
                               [] { return XCreaVista<TFPersTavoViewTraduzioniGestione>(); });
}
