/*
 * Lists the stored prints of a folder, lets the user choose or type a name, and turns that into a
 * full path to save or open. XGetNomeFileSpool prepares the dialog with Imposta, runs it through
 * SpoolDialogs() and, when the user asks for other prints, falls back to a system file dialog.
 * Inside the dialog, CambiaPath fills voci_ and the rows together, and each row carries its index
 * into voci_, which sorting, confirming and deleting use to get back to the entry. ApriStampaSpool
 * sits on top and picks the viewer by extension.
 */
#include "framework/printing/XDlgSpool.h"

#include "framework/data/XErrors.h"
#include "framework/printing/XAntepAghi.h"
#include "framework/printing/XReport.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XFolders.h"
#include "framework/shell/XScaleForm.h"
#include "framework/shell/XSpoolFolders.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

// ---------------------------------------------------------------------------
// Rules

QString EstensioneSpool(TXPrintType kind) { return kind == ptAghi ? QStringLiteral("kpa") : QStringLiteral("raf"); }

// The masks are split at ";" by ElencaStampeSpool. The ".kpr" files are listed only for ptAll, not
// for ptRB.
QString MascheraSpool(TXPrintType kind) {
  switch (kind) {
    case ptAll: return QStringLiteral("*.raf;*.kpa;*.kpr");
    case ptRB: return QStringLiteral("*.raf");
    default: return QStringLiteral("*.kpa");
  }
}

QString FiltroSpool(TXPrintType kind) {
  switch (kind) {
    case ptAll:
      return QStringLiteral(
          "Tutte le stampe|*.raf;*.kpr;*.kpa|Stampe laser|*.raf;*.kpr|Stampe aghi|*.kpa|Tutti i files (*.*)|*.*");
    case ptRB: return QStringLiteral("Stampe laser|*.raf|Tutti i files (*.*)|*.*");
    default: return QStringLiteral("Stampe aghi|*.kpa|Tutti i files (*.*)|*.*");
  }
}

// Walks the "name|masks" pairs two by two, so "Stampe laser|*.raf;*.kpr" becomes "Stampe laser
// (*.raf *.kpr)". Qt wants blanks between masks and ";;" between filters.
QString FiltroSpoolQt(TXPrintType kind) {
  const QStringList parts = FiltroSpool(kind).split(QLatin1Char('|'));
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString masks = parts[i + 1];
    masks.replace(QLatin1Char(';'), QLatin1Char(' '));
    QString name = parts[i];
    // A name that already shows its mask is cut at the bracket; otherwise "Tutti i files (*.*)"
    // would come out with the mask twice.
    if (name.contains(QLatin1Char('('))) name = name.left(name.indexOf(QLatin1Char('('))).trimmed();
    out << QStringLiteral("%1 (%2)").arg(name, masks);
  }
  return out.join(QStringLiteral(";;"));
}

namespace {
const QString kVietati = QStringLiteral("\"*/:<>?\\|");

// An empty folder stays empty: adding the slash would turn it into the root directory. A backslash
// at the end counts as a separator too.
QString ConBarra(const QString& folder) {
  return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))
             ? folder
             : folder + QLatin1Char('/');
}

// Shows an error under a title of its own. While messages are being accumulated it goes through
// MostraMessaggio instead, and the title is not passed on.
void MostraErrore(const QString& testo, const QString& titolo) {
  TMessageRequest r = ComponiMessaggio(testo, mtError, {mbOK}, 0);
  r.title = titolo;
  if (AccumuloMessaggiAttivo())
    MostraMessaggio(testo, mtError, {mbOK});
  else
    MessagePresenter()->Show(r);
}
}  // namespace

// Replaces character by character, so the length is kept: "a/b:c" becomes "a_b_c". The result
// passes NomeSpoolValido, which tests the same set.
QString NomeSpoolProposto(const QString& nome) {
  QString r = nome;
  for (QChar& c : r)
    if (kVietati.contains(c)) c = QLatin1Char('_');
  return r;
}

// True when no character of the name is in kVietati. An empty name passes as well, which is why
// idOKClick tests for it separately.
bool NomeSpoolValido(const QString& nome) {
  for (QChar c : nome)
    if (kVietati.contains(c)) return false;
  return true;
}

// An empty or missing folder gives an empty list, not an error. Entries come sorted by name, and
// this order also settles ties in the first sort of the dialog.
QList<TXVoceSpool> ElencaStampeSpool(const QString& folder, TXPrintType kind) {
  QList<TXVoceSpool> out;
  if (folder.isEmpty()) return out;
  QDir dir(folder);
  if (!dir.exists()) return out;
  const QFileInfoList files = dir.entryInfoList(MascheraSpool(kind).split(QLatin1Char(';')), QDir::Files, QDir::Name);
  for (const QFileInfo& fi : files) {
    TXVoceSpool v;
    v.fileName = fi.absoluteFilePath();
    const QString ext = fi.suffix();
    if (ext.compare(QLatin1String("raf"), Qt::CaseInsensitive) == 0)
      v.icon = 0;
    else if (ext.compare(QLatin1String("kpa"), Qt::CaseInsensitive) == 0)
      v.icon = 1;
    // Cuts the extension and its dot: "conto.raf" has 9 characters, minus 3 and 1 leaves "conto".
    // Files without an icon, such as ".kpr", keep the whole name.
    v.caption = v.icon >= 0 ? fi.fileName().left(fi.fileName().size() - ext.size() - 1) : fi.fileName();
    v.tipo = v.icon == 1 ? QStringLiteral("Aghi") : QStringLiteral("Laser");
    const QDateTime t = fi.lastModified();
    v.data = t.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    // The shown date starts with the day and would sort wrongly as text; with the year first, text
    // order is time order, to the minute.
    v.ordine = t.toString(QStringLiteral("yyyyMMddHHmm"));
    out << v;
  }
  return out;
}

// Returns a negative, zero or positive number like QString::compare. Any column other than 0 and 1
// compares the date key.
int ConfrontaVociSpool(const TXVoceSpool& a, const TXVoceSpool& b, int column) {
  const QString& x = column == 0 ? a.caption : column == 1 ? a.tipo : a.ordine;
  const QString& y = column == 0 ? b.caption : column == 1 ? b.tipo : b.ordine;
  return x.compare(y, Qt::CaseSensitive);
}

// "conto.kpa" gives "conto.kpD". Only the last character changes, so the caller must pass a name
// that really ends in ".kpa".
QString FileDefinizioneAghi(const QString& kpa) {
  return kpa.isEmpty() ? kpa : kpa.left(kpa.size() - 1) + QLatin1Char('D');
}

// ---------------------------------------------------------------------------
// Dialog

TfXDlgSpool::TfXDlgSpool(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fXDlgSpool"));
  auto* lbl = new QLabel(QStringLiteral("Nome del file:"), this);
  NomeFile = new QLineEdit(this);
  NomeFile->setObjectName(QStringLiteral("NomeFile"));
  lbl->setBuddy(NomeFile);
  ElencoFile = new QTreeWidget(this);
  ElencoFile->setObjectName(QStringLiteral("ElencoFile"));
  ElencoFile->setColumnCount(4);
  ElencoFile->setHeaderLabels({QStringLiteral("Nome"), QStringLiteral("Tipo"), QStringLiteral("Data"), QString()});
  // The fourth column holds the date sort key and stays hidden from the user.
  ElencoFile->setColumnHidden(3, true);
  ElencoFile->setRootIsDecorated(false);
  // Qt's own sorting would compare the shown texts, dates included; Ordina sorts by the entries
  // instead, started by the header clicks connected below.
  ElencoFile->setSortingEnabled(false);
  ElencoFile->setColumnWidth(0, 220);
  ElencoFile->header()->setSectionsClickable(true);
  ElencoFile->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  ElencoFile->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ElencoFile->header(), &QHeaderView::sectionClicked, this, &TfXDlgSpool::ElencoFileColumnClick);
  connect(ElencoFile, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { ElencoFileChange(item); });
  connect(ElencoFile, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { ElencoFileDblClick(item); });

  pmElimina = new QMenu(this);
  mnuEliminaStampa = pmElimina->addAction(QStringLiteral("Elimina stampa"), this, &TfXDlgSpool::mnuEliminaStampaClick);
  mnuEliminaStampa->setShortcut(Qt::Key_Delete);
  // With this context and the action added to the list, Delete works only while the list has the
  // focus. In the name box the key goes on deleting characters.
  mnuEliminaStampa->setShortcutContext(Qt::WidgetShortcut);
  ElencoFile->addAction(mnuEliminaStampa);
  connect(ElencoFile, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    mnuEliminaStampa->setEnabled(ElencoFile->currentItem() != nullptr);
    pmElimina->popup(ElencoFile->viewport()->mapToGlobal(p));
  });

  sbPrivate = new QToolButton(this);
  sbPrivate->setObjectName(QStringLiteral("sbPrivate"));
  sbPrivate->setText(QStringLiteral("Stampe private"));
  sbPubbliche = new QToolButton(this);
  sbPubbliche->setObjectName(QStringLiteral("sbPubbliche"));
  sbPubbliche->setText(QStringLiteral("Stampe pubbliche"));
  for (QToolButton* b : {sbPrivate, sbPubbliche}) {
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setMinimumWidth(130);
  }
  sbPrivate->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
  sbPubbliche->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  group->addButton(sbPrivate);
  group->addButton(sbPubbliche);
  // This first choice does not fill the list, because buttonClicked comes from clicks and not from
  // setChecked. Imposta fills it once the paths are known.
  sbPrivate->setChecked(true);
  connect(group, &QButtonGroup::buttonClicked, this, [this] { CambiaPath(); });
  sbAltre = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon), QStringLiteral(" Altre stampe"), this);
  sbAltre->setObjectName(QStringLiteral("sbAltre"));
  // A push button in a dialog takes Enter when it has the focus unless this is off; here and on
  // idAnnulla it leaves Enter to idOK.
  sbAltre->setAutoDefault(false);
  connect(sbAltre, &QPushButton::clicked, this, &TfXDlgSpool::sbAltreClick);

  idOK = new QPushButton(QStringLiteral("&Ok"), this);
  idOK->setObjectName(QStringLiteral("idOK"));
  idOK->setDefault(true);
  idAnnulla = new QPushButton(QStringLiteral("&Annulla"), this);
  idAnnulla->setObjectName(QStringLiteral("idAnnulla"));
  idAnnulla->setAutoDefault(false);
  connect(idOK, &QPushButton::clicked, this, &TfXDlgSpool::idOKClick);
  connect(idAnnulla, &QPushButton::clicked, this, &QDialog::reject);

  auto* left = new QVBoxLayout;
  left->addWidget(sbPrivate);
  left->addWidget(sbPubbliche);
  left->addStretch();
  left->addWidget(sbAltre);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(lbl);
  nameRow->addWidget(NomeFile, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(ElencoFile, 1);
  right->addLayout(nameRow);
  auto* top = new QHBoxLayout;
  top->addLayout(left);
  top->addLayout(right, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(idOK);
  buttons->addWidget(idAnnulla);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(buttons);
  resize(560, 360);
  ScalaForm(this);
}

// Must run before the dialog is shown. The kind and both paths are stored first because
// CambiaPath, called last, reads them to fill the list.
void TfXDlgSpool::Imposta(const QString& nome, TXSpoolType tipo, TXPrintType tipoStampa, const QString& pathPrivata,
                          const QString& pathPubblica) {
  vvTipo = tipo;
  vvTipoStampa = tipoStampa;
  vvPrivatePath = pathPrivata;
  vvPublicPath = pathPubblica;
  NomeFile->setText(nome);
  setWindowTitle(tipo == stSalva ? QStringLiteral("Salva con nome") : QStringLiteral("Apri"));
  CambiaPath();
}

QString TfXDlgSpool::Cartella() const { return sbPrivate->isChecked() ? vvPrivatePath : vvPublicPath; }

void TfXDlgSpool::CambiaPath() {
  // While this flag is set ElencoFileChange ignores selection changes, so clearing and refilling
  // the rows does not overwrite the name the user typed or the caller proposed.
  InizializzoIO = true;
  ElencoFile->setUpdatesEnabled(false);
  ElencoFile->clear();
  vvPath = Cartella();
  voci_ = ElencaStampeSpool(vvPath, vvTipoStampa);
  QIcon icone[2] = {style()->standardIcon(QStyle::SP_FileIcon),
                    style()->standardIcon(QStyle::SP_FileDialogDetailedView)};
  for (int i = 0; i < voci_.size(); ++i) {
    const TXVoceSpool& v = voci_[i];
    auto* item = new QTreeWidgetItem(ElencoFile, {v.caption, v.tipo, v.data, v.ordine});
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    // The row keeps its index in voci_, not its position in the list, so the link survives
    // sorting. It holds until the next CambiaPath, which rebuilds rows and voci_ together.
    item->setData(0, Qt::UserRole, i);
    // The entry's icon number is the index into the two-element array, so -1 must be kept out.
    if (v.icon >= 0) item->setIcon(0, icone[v.icon]);
  }
  ElencoFile->setCurrentItem(nullptr);
  Ordina();
  InizializzoIO = false;
  ElencoFile->setUpdatesEnabled(true);
}

void TfXDlgSpool::ElencoFileChange(QTreeWidgetItem* item) {
  if (!InizializzoIO && item) NomeFile->setText(item->text(0));
}

void TfXDlgSpool::ElencoFileDblClick(QTreeWidgetItem* item) {
  if (!item) return;
  NomeFile->setText(item->text(0));
  idOKClick();
}

// A click on the current column flips the direction, and a click on another starts it ascending.
// From the initial state, clicking 0 gives captions descending, then clicking 2 gives dates
// ascending.
void TfXDlgSpool::ElencoFileColumnClick(int column) {
  if (column < 0 || column > 2) return;
  // The old arrow has to go while ColumnOrder still names the old column.
  ElencoFile->headerItem()->setIcon(ColumnOrder, QIcon());
  if (column == ColumnOrder)
    ColumnOrderDesc = !ColumnOrderDesc;
  else {
    ColumnOrder = column;
    ColumnOrderDesc = false;
  }
  Ordina();
  ElencoFile->headerItem()->setIcon(ColumnOrder,
                                    style()->standardIcon(ColumnOrderDesc ? QStyle::SP_ArrowDown : QStyle::SP_ArrowUp));
}

// Takes all rows out, sorts the pointers and puts the same items back. Between the two steps this
// list holds the only pointers used to return them to the tree.
void TfXDlgSpool::Ordina() {
  QList<QTreeWidgetItem*> items;
  while (ElencoFile->topLevelItemCount()) items << ElencoFile->takeTopLevelItem(0);
  auto voce = [this](QTreeWidgetItem* i) -> const TXVoceSpool& { return voci_[i->data(0, Qt::UserRole).toInt()]; };
  std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    const int c = ConfrontaVociSpool(voce(a), voce(b), ColumnOrder);
    // Descending turns the comparison round instead of reversing the list, so with the stable sort
    // equal rows keep their present order in both directions.
    return ColumnOrderDesc ? c > 0 : c < 0;
  });
  // The earlier value is restored, not simply cleared, because CambiaPath calls this while it has
  // the flag set itself.
  const bool was = InizializzoIO;
  InizializzoIO = true;
  ElencoFile->addTopLevelItems(items);
  InizializzoIO = was;
}

// Checks run from the name's characters to the folder and then to the file. Any failure returns
// with the dialog still open, so the user can correct the entry.
void TfXDlgSpool::idOKClick() {
  const QString nome = NomeFile->text();
  if (!NomeSpoolValido(nome)) {
    MostraMessaggio(QStringLiteral("Il nome del file contiene caratteri non ammessi dal sistema operativo Windows "
                                   "(\\/:*?\"<>|)"),
                    mtError, {mbOK});
    return;
  }
  const QString folder = Cartella();
  if (folder.isEmpty() || !QDir(folder).exists()) {
    MostraMessaggio(folder.isEmpty() ? QStringLiteral("E' necessario selezionare una directory!")
                                     : QStringLiteral("Directory ") + folder + QStringLiteral(" non valida!"),
                    mtError, {mbOK});
    return;
  }
  QString ext = EstensioneSpool(vvTipoStampa);
  if (vvTipoStampa == ptAll) {
    QTreeWidgetItem* item = ElencoFile->currentItem();
    // With all kinds listed the typed name does not tell the extension, so the current row
    // decides: a dot-matrix row gives "kpa", anything else, or no row, gives "raf".
    ext = item && voci_[item->data(0, Qt::UserRole).toInt()].icon == 1 ? QStringLiteral("kpa") : QStringLiteral("raf");
  }
  // Stored before the remaining checks, so NomeFileCompleto is meaningful only after the dialog
  // has ended with OK.
  vvNomeFile = ConBarra(folder) + nome + QLatin1Char('.') + ext;
  if (vvTipo == stSalva) {
    if (nome.isEmpty()) {
      MostraErrore(QStringLiteral("E' necessario indicare il nome per il file!"), QStringLiteral("Salva con nome"));
      return;
    }
    if (QFile::exists(vvNomeFile) && MostraMessaggio(QStringLiteral("File già esistente, si desidera sovrascriverlo?"),
                                                     mtConfirmation, {mbYes, mbNo}, 1) != mrYes)
      return;
  } else if (nome.isEmpty() || !QFileInfo(vvNomeFile).isFile()) {
    MostraErrore(nome.isEmpty() ? QStringLiteral("E' necessario selezionare un file!")
                                : QStringLiteral("Il file selezionato è inesistente!"),
                 QStringLiteral("Apri"));
    return;
  }
  accept();
}

// Ends with the result 2, distinct from Qt's 0 for rejected and 1 for accepted, so
// XGetNomeFileSpool can tell this exit from both.
void TfXDlgSpool::sbAltreClick() { done(AltreStampe); }

void TfXDlgSpool::mnuEliminaStampaClick() {
  QTreeWidgetItem* item = ElencoFile->currentItem();
  if (!item) return;
  if (MostraMessaggio(QStringLiteral("Eliminare la stampa selezionata?"), mtConfirmation, {mbYes, mbNo}, 1) != mrYes)
    return;
  const QString folder = Cartella();
  if (!folder.isEmpty() && QDir(folder).exists()) {
    const TXVoceSpool& v = voci_[item->data(0, Qt::UserRole).toInt()];
    const bool aghi = v.icon == 1;
    // The item's own file: a ".kpr" keeps its extension in the caption.
    const QString file =
        v.icon < 0 ? v.fileName
                   : ConBarra(folder) + NomeFile->text() + (aghi ? QStringLiteral(".kpa") : QStringLiteral(".raf"));
    // The definition file is removed only once the print's own file is gone, so a failed deletion
    // leaves the pair complete.
    if (QFile::remove(file) && aghi) QFile::remove(FileDefinizioneAghi(file));
  }
  // The list is read again from disk whether or not the removal worked. The reference into voci_
  // must not be used after this point.
  CambiaPath();
}

// ---------------------------------------------------------------------------

TXSpoolDialogs& SpoolDialogs() {
  // One instance lives for the whole process and is returned by reference, so a replaced function
  // stays in force for later calls until it is set back.
  static TXSpoolDialogs dialogs{
      [](TfXDlgSpool& d) { return d.exec(); },
      [](QWidget* parent, bool save, const QString& start, const QString& filter, const QString& suffix) {
        QFileDialog dlg(parent, save ? QStringLiteral("Salva con nome") : QStringLiteral("Apri"), start, filter);
        dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dlg.setDefaultSuffix(suffix);
        return dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty() ? dlg.selectedFiles().first()
                                                                                 : QString();
      }};
  return dialogs;
}

// Returns true only when a name was chosen, and leaves nomeFile untouched otherwise.
bool XGetNomeFileSpool(QWidget* owner, const QString& nome, TXSpoolType tipo, TXPrintType tipoStampa,
                       QString& nomeFile) {
  // A save needs one definite extension, and "all kinds" has none, so this combination throws
  // before any window appears.
  if (tipo == stSalva && tipoStampa == ptAll)
    throw XException(QStringLiteral("parametri errati per la funzione XGetNomeFileSpool!"));
  const QString proposto = NomeSpoolProposto(nome);
  TfXDlgSpool dlg(owner);
  dlg.Imposta(proposto, tipo, tipoStampa, XSpool().PathPrivata, XSpool().PathPubblica);
  const int result = SpoolDialogs().Run(dlg);
  if (result == QDialog::Accepted) {
    nomeFile = dlg.NomeFileCompleto();
    return true;
  }
  if (result != TfXDlgSpool::AltreStampe) return false;

  const QString docs = CartelleSpeciali().Docs();
  const QString ext = EstensioneSpool(tipoStampa);
  if (tipo == stSalva) {
    // The closed dialog still holds its name box, so text the user edited there before choosing
    // other prints is carried into the file dialog.
    const QString start = ConBarra(docs) + dlg.NomeFile->text() + QLatin1Char('.') + ext;
    const QString scelto = SpoolDialogs().FileDialog(owner, true, start, FiltroSpoolQt(tipoStampa), ext);
    if (scelto.isEmpty()) return false;
    const QFileInfo fi(scelto);
    // Whatever extension was picked is replaced by the kind's own: for a laser print
    // "conto.marzo.txt" becomes "conto.marzo.raf", since completeBaseName drops just the last
    // suffix.
    nomeFile = ConBarra(fi.path()) + fi.completeBaseName() + QLatin1Char('.') + ext;
    return true;
  }
  const QString scelto = SpoolDialogs().FileDialog(owner, false, docs, FiltroSpoolQt(tipoStampa), ext);
  if (scelto.isEmpty()) return false;
  // The file dialog also offers all files, so the extension is checked again here. With ptAll any
  // file is accepted.
  if (tipoStampa != ptAll && QFileInfo(scelto).suffix().compare(ext, Qt::CaseInsensitive) != 0) {
    MostraMessaggio(QStringLiteral("Il file selezionato non è di un tipo valido!"), mtInformation, {mbOK});
    return false;
  }
  nomeFile = scelto;
  return true;
}

void ApriStampaSpool(QWidget* owner) {
  QString nome;
  if (!XGetNomeFileSpool(owner, QString(), stApri, ptAll, nome)) return;
  const QString ext = QFileInfo(nome).suffix();
  if (ext.compare(QLatin1String("kpa"), Qt::CaseInsensitive) == 0) {
    try {
      // An XException from the dot-matrix preview ends here as a warning and does not reach the
      // caller.
      AnteprimaFileSpool(nome);
    } catch (const XException& ex) {
      MostraMessaggio(ex.Message(), mtWarning, {mbOK});
    }
  } else if (ext.compare(QLatin1String("raf"), Qt::CaseInsensitive) == 0) {
    TXArchiveReader reader;
    reader.ArchiveFileName = nome;
    reader.ShowPrintDialog = true;
    reader.DeviceType = QStringLiteral("Screen");
    reader.Print();
  }
}
