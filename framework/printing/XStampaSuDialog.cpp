/*
 * Builds the modal dialog in which the user chooses how a report leaves the program, then carries
 * out that choice. Plain functions keyed by a button tag from 1 to 12 decide which buttons show,
 * which page goes with them and which file extension they use; the dialog class reads its rules
 * from them. InstallaDialogoStampaSu hooks the dialog into TXStampaSu: the constructor builds the
 * widgets, PreparaDialogo must then fill them, and only after that is the dialog run. Clicks go
 * through GestionePulsanti, which records the last choice of each group in XDefScelte. Ok leads to
 * the Word handler, to EseguiAghi or to EseguiReport, and an abort or XException raised there
 * leaves the dialog open.
 */
#include "framework/printing/XStampaSuDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTextStream>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "framework/data/XDataSet.h"
#include "framework/data/XErrors.h"
#include "framework/data/XQuery.h"
#include "framework/printing/XMessageEmail.h"
#include "framework/printing/XRawPrinter.h"
#include "framework/printing/XReport.h"
#include "framework/printing/XStampaAghi.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/KUTFunctions.h"
#include "framework/shell/XFolders.h"
#include "framework/shell/XScaleForm.h"

// ---------------------------------------------------------------------------
// Rules

const std::array<TXPulsanteStampaSu, 12>& PulsantiStampaSu() {
  // Each row holds tag, group (1 print, 2 export), object name, caption and hint. The tag is the
  // TXTipoStampa value plus one, so tag 8 is tsPDF (7); EseguiReport and EseguiAghi subtract one
  // to get the kind back. Row order is the order on screen and also the order in which
  // PulsanteDelGruppo looks for a substitute, which is why 8 may stand before 5.
  static const std::array<TXPulsanteStampaSu, 12> pulsanti{{
      {1, 1, "sbAnteprima", "Anteprima", "Anteprima di stampa"},
      {2, 1, "sbStampaDef", "Stampa", "Stampa predefinita"},
      {3, 1, "sbStampa", "Stampa...", "Stampa con opzioni"},
      {4, 1, "sbEMail", "E-Mail", "Invia per E-Mail"},
      {8, 1, "sbPDF", "Acrobat", "Acrobat PDF"},
      {5, 1, "sbFax", "Fax", "Invia per Fax"},
      {6, 2, "sbWord", "Word", "Microsoft Word"},
      {7, 2, "sbExcel", "Excel", "Microsoft Excel"},
      {12, 2, "sbXML", "XML", "File formato XML"},
      {9, 2, "sbHTML", "HTML", "File formato HTML"},
      {10, 2, "sbTXT", "File di testo", "File formato ASCII"},
      {11, 2, "sb123", "Lotus 1-2-3", "Lotus 1-2-3"},
  }};
  return pulsanti;
}

int PaginaTagStampaSu(int tag) {
  // Indexed by tag, with slot 0 unused by a button. The values are positions in the stacked
  // widget, so they must follow the order in which the constructor adds the pages. Tag 8 sits in
  // the print group but needs a file name, so it gets page 3 like the exports.
  static const int pagine[13] = {4, 0, 0, 0, 1, 2, 3, 3, 3, 3, 3, 3, 3};
  return tag >= 1 && tag <= 12 ? pagine[tag] : 4;
}

// Tags 1 to 3 give an empty string, which GestionePulsanti takes as "leave the file name alone".
// Tags outside 1 to 12 give the same.
QString EstensioneTagStampaSu(int tag) {
  // The workbook is XLSX (the export devices and the data export write it).
  static const char* const estensioni[13] = {"",     "",    "",    "",    "pdf", "pdf", "rtf",
                                             "xlsx", "pdf", "htm", "txt", "wq1", "xml"};
  return tag >= 1 && tag <= 12 ? QString::fromLatin1(estensioni[tag]) : QString();
}

// The dot is replaced too, so the extension added afterwards is the only one: "A/B 1.2" becomes
// "A_B 1_2". The text must be a bare name, because path separators and the drive colon are
// replaced as well.
QString NomeFileValido(const QString& Testo) {
  return SostituisciCaratteri(Testo, QStringLiteral("\"*/:<>?\\|."), QLatin1Char('_'));
}

// The result is indexed by tag, and slot 0 stays false. A kind must be in TipiStampa, and those
// made by an export device also need that device active. With null or uninitialized devices just
// tags 1, 2, 3 and 12 can remain.
TXVisibiliStampaSu PulsantiVisibili(const TXStampaSu& s, const TXPrintDevices* devices) {
  auto attivo = [devices](TMornavoType t) { return devices && devices->Initialized() && devices->GetActive(t); };
  const TXTipiStampa& k = s.TipiStampa;
  const bool aghi = s.Aghi;
  // The braces set all slots to false, including slot 0, which is not assigned below.
  TXVisibiliStampaSu v{};
  v[1] = k.Contains(tsAnteprima);
  v[2] = k.Contains(tsStampaDef);
  v[3] = k.Contains(tsStampa);
  v[4] = k.Contains(tsEMail) && !aghi && attivo(etPDF);
  v[5] = false;  // fax: no sender here
  // In dot-matrix mode Word stays available only through the OnWinWordExport handler; the active
  // Word device is required in both modes.
  v[6] = k.Contains(tsWord) && attivo(etWord) && (!aghi || bool(s.OnWinWordExport));
  v[7] = k.Contains(tsExcel) && attivo(etExcel) && !aghi;
  v[8] = k.Contains(tsPDF) && attivo(etPDF) && !aghi;
  v[9] = k.Contains(tsHTML) && attivo(etHTML) && !aghi;
  // Text is the one export that dot-matrix mode keeps without a handler: EseguiAghi writes it
  // through the engine.
  v[10] = k.Contains(tsTXT) && attivo(etTXT);
  v[11] = false;
  v[12] = k.Contains(tsXML) && !aghi;
  return v;
}

// Returns the wanted tag when it belongs to the group and is visible, else the first visible tag
// of the group in table order, else 0. With group 1, tag 2 wanted but hidden and tags 3 and 4
// visible, the answer is 3.
int PulsanteDelGruppo(int gruppo, int tag, const TXVisibiliStampaSu& visibili) {
  int first = 0;
  bool preferredInGroup = false;
  for (const TXPulsanteStampaSu& p : PulsantiStampaSu()) {
    if (p.gruppo != gruppo) continue;
    if (p.tag == tag) preferredInGroup = true;
    if (!first && visibili[p.tag]) first = p.tag;
  }
  // The group test comes first on purpose: it proves that the tag is one of the table's, so the
  // array is not indexed with a stray value.
  if (preferredInGroup && visibili[tag]) return tag;
  return first;
}

// Follows report, pipeline, data source and dataset, and returns null at the first missing link or
// when the pipeline is not a database one. PreparaDialogo uses the result to enable the XML button
// and the raw data box.
TDataSet* DatiEsportabili(const TXStampaSu& s) {
  if (!s.EsportaDati || !s.Report) return nullptr;
  auto* pipeline = qobject_cast<TXDBPipelineBase*>(s.Report->DataPipeline);
  return pipeline && pipeline->DataSource ? pipeline->DataSet() : nullptr;
}

// Writes one block per query: a "[SQL_n]" heading with the query's index, its lines, then an empty
// line. Only direct children of the owner count, and a query whose text is blank gets no block. A
// null owner gives an empty list.
QStringList RigheSalvaQuery(const QObject* owner) {
  QStringList out;
  if (!owner) return out;
  for (const QObject* child : owner->findChildren<const QObject*>(QString(), Qt::FindDirectChildrenOnly)) {
    const auto* q = dynamic_cast<const TXQuery*>(child);
    if (!q || q->XSQL().join(QString()).trimmed().isEmpty()) continue;
    out << QStringLiteral("[SQL_%1]").arg(q->XSQLIndex());
    out << q->XSQL();
    out << QString();
  }
  return out;
}

// Returns a modifiable reference to one shared set, so a caller can replace how dialogs are run
// and how the beep sounds. Both this dialog and its file chooser go through Run.
TXStampaSuHooks& StampaSuHooks() {
  static TXStampaSuHooks hooks{[](QDialog& d) { return d.exec(); }, [] { QApplication::beep(); }};
  return hooks;
}

// ---------------------------------------------------------------------------
// The dialog

namespace {

// Qt keeps override cursors on a stack, so each push needs its pop. The destructor does it on
// early returns and exceptions too, and nested uses, such as InviaEMail inside EseguiReport,
// unwind in order.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// PreparaDialogo appends the file name straight to this text, so the folder must carry its
// trailing separator.
QString CartellaDocumenti() { return CartelleSpeciali().Docs(); }

// Kinds without a case of their own, tsPDF among them, fall to the PDF device.
TMornavoType DeviceDelTipo(TXTipoStampa t) {
  switch (t) {
    case tsWord: return etWord;
    case tsExcel: return etExcel;
    case tsHTML: return etHTML;
    case tsTXT: return etTXT;
    default: return etPDF;
  }
}

}  // namespace

TfXStampaSu::TfXStampaSu(TXStampaSu& stampaSu, QWidget* parent) : QDialog(parent), XStampaSu(stampaSu) {
  setObjectName(QStringLiteral("fXStampaSu"));
  setWindowTitle(QStringLiteral("Stampa..."));
  auto* main = new QHBoxLayout(this);

  // The bar: two headers, each over its panel of kind buttons.
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("cOutLook"));
  bar->setFixedWidth(130);
  auto* barLayout = new QVBoxLayout(bar);
  barLayout->setContentsMargins(0, 0, 0, 0);
  barLayout->setSpacing(1);
  btnStampa = new QPushButton(QStringLiteral("Stampa..."), bar);
  btnEsporta = new QPushButton(QStringLiteral("Esporta..."), bar);
  btnStampa->setObjectName(QStringLiteral("btnStampa"));
  btnEsporta->setObjectName(QStringLiteral("btnEsporta"));
  for (QPushButton* b : {btnStampa, btnEsporta}) b->setCursor(Qt::PointingHandCursor);
  pnlStampa = new QWidget(bar);
  pnlEsporta = new QWidget(bar);
  auto* lStampa = new QVBoxLayout(pnlStampa);
  auto* lEsporta = new QVBoxLayout(pnlEsporta);
  for (QVBoxLayout* l : {lStampa, lEsporta}) {
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
  }
  // One exclusive group spans both panels, so checking a button in one panel releases the button
  // pressed in the other. That is what lets TagPremuto give a single answer for the whole dialog.
  gruppo_ = new QButtonGroup(this);
  gruppo_->setExclusive(true);
  for (const TXPulsanteStampaSu& p : PulsantiStampaSu()) {
    auto* b = new QToolButton(p.gruppo == 1 ? pnlStampa : pnlEsporta);
    b->setObjectName(QString::fromLatin1(p.nome));
    b->setText(QString::fromUtf8(p.caption));
    b->setToolTip(QString::fromUtf8(p.hint));
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The tag serves as the button's id in the group, so checkedId() and id() return tags
    // directly.
    gruppo_->addButton(b, p.tag);
    (p.gruppo == 1 ? lStampa : lEsporta)->addWidget(b);
    pulsanti_[p.tag] = b;
    // The clicked signal is not emitted by setChecked(), so code that presses a button itself must
    // call GestionePulsanti as well.
    connect(b, &QToolButton::clicked, this, [this, b] { GestionePulsanti(b); });
  }
  lStampa->addStretch();
  lEsporta->addStretch();
  barLayout->addWidget(btnStampa);
  barLayout->addWidget(pnlStampa, 1);
  barLayout->addWidget(btnEsporta);
  barLayout->addWidget(pnlEsporta, 1);
  connect(btnStampa, &QPushButton::clicked, this, [this] { DimensionaPulsantiera(1); });
  connect(btnEsporta, &QPushButton::clicked, this, [this] { DimensionaPulsantiera(2); });
  main->addWidget(bar);

  auto* right = new QVBoxLayout;
  Pagine = new QStackedWidget(this);
  Pagine->setObjectName(QStringLiteral("Pagine"));
  // 0 "Stampa"
  auto* pStampa = new QWidget;
  pStampa->setObjectName(QStringLiteral("Stampa"));
  auto* l0 = new QVBoxLayout(pStampa);
  l0->addWidget(new QLabel(QStringLiteral("Stampante:")));
  lvStampanti = new QListWidget;
  lvStampanti->setObjectName(QStringLiteral("lvStampanti"));
  l0->addWidget(lvStampanti);
  // 1 "E-Mail"
  auto* pMail = new QWidget;
  pMail->setObjectName(QStringLiteral("E-Mail"));
  auto* l1 = new QGridLayout(pMail);
  l1->addWidget(new QLabel(QStringLiteral("Invio E-Mail:")), 0, 0, 1, 3);
  edEMailA = new QLineEdit;
  edEMailCC = new QLineEdit;
  edOggetto = new QLineEdit;
  edEMailA->setObjectName(QStringLiteral("edEMailA"));
  edEMailCC->setObjectName(QStringLiteral("edEMailCC"));
  edOggetto->setObjectName(QStringLiteral("edOggetto"));
  sbEMailA = new QToolButton;
  sbEMailA->setText(QStringLiteral("..."));
  sbEMailA->setToolTip(QStringLiteral("Seleziona destinatario"));
  sbEMailCC = new QToolButton;
  sbEMailCC->setText(QStringLiteral("..."));
  sbEMailCC->setToolTip(QStringLiteral("Destinatario copia per conoscenza"));
  mmMessaggio = new QPlainTextEdit;
  mmMessaggio->setObjectName(QStringLiteral("mmMessaggio"));
  ckConfermaLettura = new QCheckBox(QStringLiteral("Conferma di lettura / recapito"));
  l1->addWidget(new QLabel(QStringLiteral("A:")), 1, 0);
  l1->addWidget(edEMailA, 1, 1);
  l1->addWidget(sbEMailA, 1, 2);
  l1->addWidget(new QLabel(QStringLiteral("CC:")), 2, 0);
  l1->addWidget(edEMailCC, 2, 1);
  l1->addWidget(sbEMailCC, 2, 2);
  l1->addWidget(new QLabel(QStringLiteral("Oggetto:")), 3, 0);
  l1->addWidget(edOggetto, 3, 1, 1, 2);
  l1->addWidget(new QLabel(QStringLiteral("Messaggio:")), 4, 0);
  l1->addWidget(mmMessaggio, 4, 1, 1, 2);
  l1->addWidget(ckConfermaLettura, 5, 1, 1, 2);
  // 2 "Fax", 4 "Vuota"
  auto* pFax = new QWidget;
  pFax->setObjectName(QStringLiteral("Fax"));
  // 3 "File"
  auto* pFile = new QWidget;
  pFile->setObjectName(QStringLiteral("File"));
  auto* l3 = new QGridLayout(pFile);
  l3->addWidget(new QLabel(QStringLiteral("Nome file:")), 0, 0);
  edFile = new QLineEdit;
  edFile->setObjectName(QStringLiteral("edFile"));
  sbFile = new QToolButton;
  sbFile->setText(QStringLiteral("..."));
  sbFile->setToolTip(QStringLiteral("Nome file"));
  ckVisualizza = new QCheckBox(QStringLiteral("Visualizza file al termine dell'esportazione"));
  ckVisualizza->setChecked(true);
  ckSoliDati = new QCheckBox(QStringLiteral("Esportazione dei soli dati"));
  l3->addWidget(edFile, 1, 0);
  l3->addWidget(sbFile, 1, 1);
  l3->addWidget(ckVisualizza, 2, 0, 1, 2);
  l3->addWidget(ckSoliDati, 3, 0, 1, 2);
  l3->setRowStretch(4, 1);
  auto* pVuota = new QWidget;
  pVuota->setObjectName(QStringLiteral("Vuota"));
  // This order fixes the page indexes 0 to 4 used by PaginaTagStampaSu, GestionePulsanti and
  // FocusPagina. Moving or inserting a page means changing those numbers too.
  for (QWidget* p : {pStampa, pMail, pFax, pFile, pVuota}) Pagine->addWidget(p);
  right->addWidget(Pagine, 1);

  auto* buttons = new QHBoxLayout;
  btnDefault = new QPushButton(QStringLiteral("&Predefinito..."));
  btnDefault->setToolTip(QStringLiteral("Associazione del report alla stampante"));
  btOkey = new QPushButton(QStringLiteral("&Ok"));
  btOkey->setDefault(true);
  btAnnulla = new QPushButton(QStringLiteral("&Annulla"));
  buttons->addWidget(btnDefault);
  buttons->addStretch();
  buttons->addWidget(btOkey);
  buttons->addWidget(btAnnulla);
  right->addLayout(buttons);
  main->addLayout(right, 1);

  PopupMenu = new QMenu(this);
  QAction* modifica = PopupMenu->addAction(QStringLiteral("Modifica stampa"));
  QAction* salva = PopupMenu->addAction(QStringLiteral("Salva query"));
  modifica->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F12));
  salva->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F12));
  // The menu opens only through its shortcuts, which work on the whole dialog.
  addAction(modifica);
  addAction(salva);
  connect(modifica, &QAction::triggered, this, [this] { mnuModificaStampaClick(); });
  connect(salva, &QAction::triggered, this, [this] { mnuSalvaQueryClick(); });

  connect(btOkey, &QPushButton::clicked, this, [this] { btOkeyClick(); });
  connect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnDefault, &QPushButton::clicked, this, [this] { btnDefaultClick(); });
  connect(sbFile, &QToolButton::clicked, this, [this] { sbFileClick(); });
  // The address events: a silent abort keeps the text; another failure is shown.
  auto scegliIndirizzi = [this](const std::function<void(QObject*, QString&)>& evento, QToolButton* button,
                                QLineEdit* edit) {
    if (!evento) return;
    // The handler works on a copy, and the field is written only after it returns, so a failure
    // halfway cannot leave a partial address.
    QString t = edit->text();
    try {
      evento(button, t);
    } catch (const EAbort&) {
      return;
    } catch (const XException& e) {
      MostraMessaggio(e.Message(), mtWarning, {mbOK});
      return;
    }
    edit->setText(t);
  };
  connect(sbEMailA, &QToolButton::clicked, this,
          [this, scegliIndirizzi] { scegliIndirizzi(XStampaSu.OnEMailA, sbEMailA, edEMailA); });
  connect(sbEMailCC, &QToolButton::clicked, this,
          [this, scegliIndirizzi] { scegliIndirizzi(XStampaSu.OnEMailCC, sbEMailCC, edEMailCC); });
  setFixedSize(560, 380);
  ScalaForm(this);
}

// Fills the dialog from XStampaSu before it is run. The order matters: button visibility must be
// set before a group is opened, because SelezionaGruppo reads it back from the buttons, and the
// file name comes last, because it uses the export group's remembered choice.
void TfXStampaSu::PreparaDialogo(bool Anteprima) {
  // 1-2: the printers, the report's selected, else the current one, else the first.
  lvStampanti->clear();
  const QStringList nomi = Printers().Names();
  for (int i = 0; i < nomi.size(); ++i) {
    auto* item = new QListWidgetItem(nomi[i], lvStampanti);
    // The row keeps the printer's index in the list, which EseguiReport and EseguiAghi later pass
    // to SetCurrentIndex.
    item->setData(Qt::UserRole, i);
  }
  if (nomi.isEmpty()) {
    // Said in the list itself; the row cannot be chosen.
    auto* nessuna = new QListWidgetItem(TestoNessunaStampante(), lvStampanti);
    nessuna->setFlags(Qt::NoItemFlags);
  }
  int sel = -1;
  // indexOf gives -1 for a name that is not listed, which lets the fall-backs below take over.
  if (XStampaSu.Report) sel = nomi.indexOf(XStampaSu.Report->PrinterSetup.PrinterName);
  if (sel < 0) sel = Printers().CurrentIndex();
  if (sel < 0 && !nomi.isEmpty()) sel = 0;
  if (sel >= 0 && sel < lvStampanti->count()) lvStampanti->setCurrentRow(sel);

  // 4: which buttons show; 7: raw data.
  const TXVisibiliStampaSu visibili = PulsantiVisibili(XStampaSu, PrintDevices());
  for (int tag = 1; tag <= 12; ++tag) pulsanti_[tag]->setVisible(visibili[tag]);
  rawData_ = DatiEsportabili(XStampaSu) != nullptr;
  // XML has no export device behind it and is written from the dataset alone, so its button is
  // disabled, though still shown, when no dataset can be reached.
  pulsanti_[12]->setEnabled(rawData_);
  ckSoliDati->setEnabled(rawData_);
  // 3: the print group open.
  DimensionaPulsantiera(1);
  // 6
  btnDefault->setVisible(bool(XStampaSu.OnSalvaDefault));
  sbEMailA->setEnabled(bool(XStampaSu.OnEMailA));
  sbEMailCC->setEnabled(bool(XStampaSu.OnEMailCC));
  // 8
  edOggetto->setText(XStampaSu.Report ? XStampaSu.Report->PrinterSetup.DocumentName : QString());
  edEMailA->setText(XStampaSu.EMailA);
  edEMailCC->setText(XStampaSu.EMailCC);
  mmMessaggio->setPlainText(XStampaSu.EMailMessage);
  // 9
  if ((Anteprima && pulsanti_[1]->isEnabled() && visibili[1]) || !visibili[2]) {
    if (visibili[1]) {
      pulsanti_[1]->setChecked(true);
      GestionePulsanti(pulsanti_[1]);
    }
  }
  // 10: the documents folder and the report's name with the export group's extension.
  edFile->clear();
  if (XStampaSu.Report)
    edFile->setText(CartellaDocumenti() + NomeFileValido(XStampaSu.Report->PrinterSetup.DocumentName) +
                    QLatin1Char('.') + EstensioneTagStampaSu(XDefScelte[2]));
}

// Opens a group on its remembered choice. When the group has no visible button the panels stay as
// they are, so the user never faces an empty group.
void TfXStampaSu::DimensionaPulsantiera(int gruppo) {
  if (!SelezionaGruppo(gruppo, XDefScelte[gruppo])) return;
  // One group open, the other shows only its header.
  pnlStampa->setVisible(gruppo == 1);
  pnlEsporta->setVisible(gruppo == 2);
}

// Presses the wanted button of the group, or the substitute found by PulsanteDelGruppo, and makes
// the group the open one. With nothing to press it beeps and returns false, leaving gruppoAperto_
// and the page unchanged.
bool TfXStampaSu::SelezionaGruppo(int Gruppo, int Tag) {
  TXVisibiliStampaSu visibili{};
  // isHidden() is used because isVisible() is false for every child until the dialog itself is on
  // screen, and this already runs from PreparaDialogo. The panels are hidden separately, so a
  // button in a closed panel still counts as available here.
  for (int t = 1; t <= 12; ++t) visibili[t] = !pulsanti_[t]->isHidden();
  const int tag = PulsanteDelGruppo(Gruppo, Tag, visibili);
  if (!tag) {
    if (StampaSuHooks().Beep) StampaSuHooks().Beep();
    return false;
  }
  pulsanti_[tag]->setChecked(true);
  Pagine->setCurrentIndex(PaginaTagStampaSu(tag));
  gruppoAperto_ = Gruppo;
  GestionePulsanti(pulsanti_[tag]);
  return true;
}

// Brings the page, the file extension and the options in line with the pressed button, whether it
// was clicked or pressed by code.
void TfXStampaSu::GestionePulsanti(QAbstractButton* sender) {
  const int tag = gruppo_->id(sender);
  // id() returns -1 for a button outside the group.
  if (tag <= 0) return;
  btnDefault->setEnabled(tag >= 1 && tag <= 3);
  const QString ext = EstensioneTagStampaSu(tag);
  // completeBaseName() drops only the last suffix: "Ordini 1_2.xlsx" becomes "Ordini 1_2.htm" on a
  // change to HTML, and the folder is kept. An empty field stays empty, so the later check can
  // still ask for a name.
  if (!ext.isEmpty() && !edFile->text().isEmpty()) {
    const QFileInfo fi(edFile->text());
    edFile->setText(QDir(fi.path()).filePath(fi.completeBaseName() + QLatin1Char('.') + ext));
  }
  ckSoliDati->setVisible(SoliDatiPossibile(tag));
  // The tick is cleared at every change of kind, so a raw data export has to be asked for again
  // each time.
  ckSoliDati->setChecked(false);
  // A disabled button has nothing to fill in, and with OnWinWordExport set the handler does the
  // Word export itself without the file page, so both get the empty page.
  const bool vuota = !sender->isEnabled() || (tag == 6 && XStampaSu.OnWinWordExport);
  Pagine->setCurrentIndex(vuota ? 4 : PaginaTagStampaSu(tag));
  FocusPagina();
  // Remembers the choice under the button's own group, so reopening that group returns to it.
  for (const TXPulsanteStampaSu& p : PulsantiStampaSu())
    if (p.tag == tag) XDefScelte[p.gruppo] = tag;
}

void TfXStampaSu::FocusPagina() {
  switch (Pagine->currentIndex()) {
    case 0: lvStampanti->setFocus(); break;
    case 1: edEMailA->setFocus(); break;
    case 3:
      if (edFile->isEnabled()) edFile->setFocus();
      break;
    default: break;
  }
}

// checkedId() is -1 when no button is pressed; callers get 0 instead, which PulsanteValido
// rejects.
int TfXStampaSu::TagPremuto() const {
  const int id = gruppo_->checkedId();
  return id > 0 ? id : 0;
}

void TfXStampaSu::btnDefaultClick() {
  if (!XStampaSu.OnSalvaDefault || !lvStampanti->currentItem()) return;
  XStampaSu.OnSalvaDefault(&XStampaSu, lvStampanti->currentItem()->text(), XStampaSu.Aghi);
}

// For Excel the filter reads "Excel (*.xlsx);;Tutti i file (*)", and a name typed without a suffix
// gets ".xlsx". Cancelling leaves the field as it was.
void TfXStampaSu::sbFileClick() {
  const int tag = TagPremuto();
  const QString ext = EstensioneTagStampaSu(tag);
  const QString caption = pulsanti_[tag] ? pulsanti_[tag]->text() : QString();
  QFileDialog dlg(this, caption, edFile->text(), QStringLiteral("%1 (*.%2);;Tutti i file (*)").arg(caption, ext));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setDefaultSuffix(ext);
  if (StampaSuHooks().Run(dlg) == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
    edFile->setText(dlg.selectedFiles().first());
}

void TfXStampaSu::btOkeyClick() {
  btOkey->setEnabled(false);
  // The print can process events while it runs, so Ok stays disabled to keep a second click from
  // starting another one. The destructor enables it again on each way out, including the returns
  // in the catch blocks.
  struct Enable {
    QPushButton* b;
    ~Enable() { b->setEnabled(true); }
  } enable{btOkey};
  try {
    // The Word handler is tried first, so it serves both dot-matrix and ordinary reports. It runs
    // only if Word is the pressed, usable button of the open group.
    if (XStampaSu.OnWinWordExport && gruppoAperto_ == 2 && pulsanti_[6]->isChecked() && pulsanti_[6]->isEnabled() &&
        !pulsanti_[6]->isHidden()) {
      XStampaSu.OnWinWordExport();
    } else if (XStampaSu.Aghi) {
      EseguiAghi();
    } else if (XStampaSu.Report) {
      EseguiReport(*XStampaSu.Report);
    }
  } catch (const EAbort&) {
    return;  // the user's own stop: the dialog stays
  } catch (const XException& e) {
    MostraMessaggio(e.Message(), mtError, {mbOK});
    return;
  }
  accept();
}

void TfXStampaSu::ApriFile(const QString& file) { ApriFileEsportato(file); }

bool TfXStampaSu::PulsanteValido(int tag) const {
  // Pressed, enabled, visible and of the open group.
  if (tag <= 0 || !pulsanti_[tag]->isEnabled() || pulsanti_[tag]->isHidden()) return false;
  for (const TXPulsanteStampaSu& p : PulsantiStampaSu())
    if (p.tag == tag && p.gruppo != gruppoAperto_) return false;
  return true;
}

// Checks the target folder before anything is written. An empty name raises an error; a missing
// folder is created with its parents if the user agrees, and a refusal ends the run through
// Abort(), with the dialog still open.
void TfXStampaSu::ControllaFileEsportazione(const QString& file) {
  if (file.isEmpty()) throw XException(QStringLiteral("E' necessario indicare il nome del file!"));
  const QString cartella = QFileInfo(file).absolutePath();
  if (QDir(cartella).exists()) return;
  if (MostraMessaggio(QStringLiteral("La cartella specificata non esiste. Si desidera crearla?"), mtConfirmation,
                      {mbYes, mbNo}) != mrYes)
    Abort();
  if (!QDir().mkpath(cartella)) throw XException(QStringLiteral("Impossibile creare la cartella '%1'.").arg(cartella));
}

// Carries out the pressed choice in one of three ways: raw data from the dataset, preview or
// printer, or a file made by an export device. Failures are raised as exceptions for btOkeyClick
// to show.
void TfXStampaSu::EseguiReport(TXReport& Report) {
  WaitCursor wait;
  // 2: the pressed, enabled, visible button of the open group.
  const int tag = TagPremuto();
  if (!PulsanteValido(tag)) throw XException(QStringLiteral("La scelta del tipo di stampa non è valida!"));
  const TXTipoStampa tipo = TXTipoStampa(tag - 1);
  // 3: the file of the exports.
  QString file = edFile->text().trimmed();
  // Relies on the enum order: the values from tsWord (5) to tsXML (11) write to the named file,
  // while preview, prints, e-mail and fax lie below it.
  if (tipo >= tsWord) ControllaFileEsportazione(file);
  // 4: raw data.
  if (EsportaSoliDati(tipo, ckSoliDati->isChecked() && !ckSoliDati->isHidden())) {
    // The links to the dataset are checked one at a time so that the message can say which one is
    // missing.
    if (!Report.DataPipeline) throw XException(QStringLiteral("DataPipeline non assegnato al report!"));
    auto* pipeline = qobject_cast<TXDBPipelineBase*>(Report.DataPipeline);
    if (!pipeline) throw XException(QStringLiteral("Il DataPipeline assegnato al report non è di tipo database!"));
    if (!pipeline->DataSource) throw XException(QStringLiteral("DataSource non assegnato al TppDBPipeline!"));
    TDataSet* ds = pipeline->DataSet();
    if (!ds) throw XException(QStringLiteral("Dataset non assegnato al DataSource!"));
    // The file name is passed by reference and may come back different: a workbook export of more
    // than 64000 lines ends up as ".txt". The file opened afterwards must therefore be this
    // variable, not the text of the field.
    XStampaSu.EseguiEsportazioneDati(ds, file, tipo);
    if (ckVisualizza->isChecked()) ApriFile(file);
    return;
  }
  // 5: preview and printer.
  if (tipo == tsAnteprima || tipo == tsStampaDef || tipo == tsStampa) {
    const int row = lvStampanti->currentRow();
    if (row >= 0) Printers().SetCurrentIndex(lvStampanti->item(row)->data(Qt::UserRole).toInt());
    // The report is aligned with the chosen printer for a preview too, but a printer that is not
    // listed stops only a real print.
    if (!XStampaSu.AllineaStampanteReport(Report) && tipo != tsAnteprima)
      throw XException(MessaggioStampanteNonTrovata());
    Report.TextFileName = file;
    if (tipo == tsAnteprima) {
      const bool diretta = XStampaSu.StampaDiretta;
      XStampaSu.StampaDiretta = false;
      // StampaDiretta is switched off just for this preview; the destructor puts the saved value
      // back even if the print throws, since the component outlives the dialog.
      struct Restore {
        TXStampaSu& s;
        bool v;
        ~Restore() { s.StampaDiretta = v; }
      } restore{XStampaSu, diretta};
      XStampaSu.StampaTramiteArchivio(Report);
      return;
    }
    // The report belongs to the caller, so its device and dialog settings are saved before the two
    // assignments below and restored on every exit, a failed print included.
    struct RestoreReport {
      TXReport& r;
      QString device;
      bool dialog;
      ~RestoreReport() {
        r.DeviceType = device;
        r.ShowPrintDialog = dialog;
      }
    } restore{Report, Report.DeviceType, Report.ShowPrintDialog};
    Report.DeviceType = QStringLiteral("Printer");
    // "Stampa..." (tsStampa) shows the printer's options first; the default print goes without
    // them.
    Report.ShowPrintDialog = tipo == tsStampa;
    Report.Print();
    return;
  }
  // 6: through the export devices.
  TXPrintDevices* devices = PrintDevices();
  if (!devices) throw XException(QStringLiteral("Il \"Print Devices\" non è stato inizializzato"));
  if (tipo == tsEMail) {
    // The mail attachment is a temporary PDF. Until InviaEMail takes it over, this method must
    // remove it, both when Print throws and when it returns false.
    file = CartelleSpeciali().NomeFileTemporaneo(QStringLiteral("rpt"), QString());
    if (file.isEmpty()) throw XException(QStringLiteral("Impossibile creare il file temporaneo della stampa."));
    bool ok = false;
    try {
      ok = devices->Print(Report, file, etPDF, 0, 0);
    } catch (...) {
      QFile::remove(file);
      throw;
    }
    if (!ok) {
      QFile::remove(file);
      return;
    }
    InviaEMail(file);
    return;
  }
  // The file is opened only when the device reports success and the box is ticked.
  if (devices->Print(Report, file, DeviceDelTipo(tipo), 0, 0) && ckVisualizza->isChecked()) ApriFile(file);
}

// Takes over NomeFile: the caller must not use or delete it afterwards.
void TfXStampaSu::InviaEMail(const QString& NomeFile) {
  WaitCursor wait;
  // Sent here (SMTP), or not sent, the file goes at the end; the desktop's
  // mail program, started without waiting, reads it later: for it the file
  // stays in the temporary folder.
  struct RemoveAtEnd {
    QString file;
    bool keep = false;
    ~RemoveAtEnd() {
      if (!keep) QFile::remove(file);
    }
  } remove{NomeFile};
  const bool desktop = XMessageEmailConfig().FEmailType != etSmtp;
  std::unique_ptr<TXCustomMessageEmailSender> sender = TXMessageEmailMapiSenderFactory::CreateSender();
  sender->A().AddStrings(edEMailA->text(), QStringLiteral(";"));
  sender->CC().AddStrings(edEMailCC->text(), QStringLiteral(";"));
  const QString documento = XStampaSu.Report ? XStampaSu.Report->PrinterSetup.DocumentName : QStringLiteral("Report");
  // The temporary path and the name for the attachment are joined by a bar, so a document called
  // "Ordini" is attached as "Ordini.pdf" rather than under its temporary name.
  sender->Allegati().Add(NomeFile + QLatin1Char('|') + documento + QStringLiteral(".pdf"));
  if (XStampaSu.OnSendEmail) {
    QString altri;
    XStampaSu.OnSendEmail(&XStampaSu, altri);
    sender->Allegati().AddStrings(altri, QStringLiteral(";"));
  }
  sender->SetOggetto(edOggetto->text());
  sender->SetMessaggio(mmMessaggio->toPlainText());
  sender->SetConfermaLettura(ckConfermaLettura->isChecked());
  // A failed send leaves keep false, so the temporary file is removed on this return.
  if (!sender->Send()) {
    MostraMessaggio(QStringLiteral("Errore durante l'invio della email: %1").arg(sender->LastError()), mtWarning,
                    {mbOK});
    return;
  }
  // Set only after a successful send: with SMTP the file can go at once, with the desktop's mail
  // program it must stay.
  remove.keep = desktop;
}

// Runs a dot-matrix print: the handler writes the document into the engine, then the engine
// delivers it to the chosen destination.
void TfXStampaSu::EseguiAghi() {
  // Checked before the cursor changes or a printer is selected; a missing engine or handler raises
  // here.
  TXStampaAghi* engine = &XStampaSu.AghiPronto();
  WaitCursor wait;
  // The kind: preview, print or print with options of the print group, or
  // the text file of the export group; always the print at once with StampaDiretta.
  const int tag = TagPremuto();
  const bool valido = (tag == 1 || tag == 2 || tag == 3 || tag == 10) && PulsanteValido(tag);
  if (!valido && !XStampaSu.StampaDiretta)
    throw XException(QStringLiteral("La scelta del tipo di stampa non è valida!"));
  // StampaDiretta overrides the pressed button, valid or not. Otherwise tag 10, for example, gives
  // 9, which is tsTXT.
  const TXTipoStampa tipo = XStampaSu.StampaDiretta ? tsStampaDef : TXTipoStampa(tag - 1);
  // The printer: the selected one, else the current one.
  const int row = lvStampanti->currentRow();
  if (row >= 0) {
    Printers().SetCurrentIndex(lvStampanti->item(row)->data(Qt::UserRole).toInt());
    SetStampanteAghiCorrente(lvStampanti->item(row)->text());
  }
  const QString file = edFile->text().trimmed();
  if (tipo == tsTXT) ControllaFileEsportazione(file);
  // The document must be complete before EseguiStampa, which only delivers what the handler has
  // written.
  engine->StampaDocumento(engine);
  // The last branch is reached only by tsTXT, since the check above lets no other kind through.
  const TXDestinazione destinazione = tipo == tsAnteprima   ? dsAnteprima
                                      : tipo == tsStampaDef ? dsStampaDEF
                                      : tipo == tsStampa    ? dsStampa
                                                            : dsFile;
  {
    // The preview is a window of its own: no hourglass over it.
    QApplication::restoreOverrideCursor();
    // Pushes the hourglass back after the engine returns or throws. Without it the destructor of
    // WaitCursor would pop a cursor that is no longer there, or one set by an outer caller.
    struct Again {
      ~Again() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    } again;
    engine->EseguiStampa(destinazione, file, &XStampaSu.Emulazione);
  }
  if (tipo == tsTXT && ckVisualizza->isChecked() && !ckVisualizza->isHidden()) {
    // An installed ApriFile hook takes the place of the desktop's own file opening; either way a
    // false result leads to the warning.
    const bool aperto = PrintDevicesHooks().ApriFile ? PrintDevicesHooks().ApriFile(file)
                                                     : QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    if (!aperto)
      MostraMessaggio(QStringLiteral("Errore in apertura file '") + file +
                          QStringLiteral("'. L'estensione del file non è associata con nessuna applicazione!"),
                      mtWarning, {mbOK});
  }
}

void TfXStampaSu::mnuModificaStampaClick() {
  if (!UtenteCorrente().Admin) return;
  // Layouts are code here: there is no designer to open.
  MostraMessaggio(QStringLiteral("Modifica layout non disponibile per il report selezionato!"), mtInformation, {mbOK});
}

// Saves the SQL of the report's queries to the file in XDEFFiles.SQL. For users who are not
// administrators the shortcut does nothing.
void TfXStampaSu::mnuSalvaQueryClick() {
  if (!UtenteCorrente().Admin) return;
  const QString path = XStampaSu.XDEFFiles.SQL;
  if (!XStampaSu.Report || path.isEmpty()) {
    MostraMessaggio(QStringLiteral("Modifica definizione SQL non disponibile per il report selezionato!"),
                    mtInformation, {mbOK});
    return;
  }
  // The queries are looked for among the children of the report's parent, that is, next to the
  // report. Without a parent there is nothing to save.
  const QObject* owner = XStampaSu.Report->parent();
  if (!owner) return;
  const quint16 answer =
      QFileInfo::exists(path)
          ? MostraMessaggio(QStringLiteral("Il file '") + path +
                                QStringLiteral("' con le definizioni SQL del report è già esistente. Si desidera "
                                               "sovrascriverlo?"),
                            mtConfirmation, {mbYes, mbNo}, 1)
          : MostraMessaggio(QStringLiteral("Si desidera salvare il file '") + path +
                                QStringLiteral("' con le definizioni SQL del report?"),
                            mtConfirmation, {mbYes, mbNo});
  if (answer != mrYes) return;
  // The result is not tested here: if the folder cannot be made, opening the file fails and the
  // message below appears.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    MostraMessaggio(QStringLiteral("Impossibile scrivere il file '%1'.").arg(path), mtError, {mbOK});
    return;
  }
  // With a byte-order mark: the reader takes the encoding from it.
  f.write("\xEF\xBB\xBF");
  // Each block already ends with an empty line, so a single one-line query gives its heading, its
  // text and a final blank line. With no queries the file holds just the byte-order mark and a
  // line break.
  f.write(RigheSalvaQuery(owner).join(QStringLiteral("\r\n")).toUtf8());
  f.write("\r\n");
}

// Call it once at start-up, before the first print that should show the dialog. The installed
// function builds a new dialog for each print, so the widgets start afresh every time.
void InstallaDialogoStampaSu() {
  SetStampaSuDialogo([](TXStampaSu& stampaSu, bool AnteprimaDEF) {
    // The export devices are read on the first print that needs them.
    if (!PrintDevices() && BRVSession().GetDatabaseByName(QStringLiteral("DBLogon"))) CreaPrintDevices();
    // Created after the devices, because PreparaDialogo decides from them which export buttons
    // show. If the devices could not be made, those buttons stay hidden and printing still works.
    TfXStampaSu dlg(stampaSu, QApplication::activeWindow());
    dlg.PreparaDialogo(AnteprimaDEF);
    StampaSuHooks().Run(dlg);
  });
}

// With no dialog installed, a print that would have shown it goes to the preview.
void RimuoviDialogoStampaSu() { SetStampaSuDialogo(nullptr); }
