/*
 * Edits the print associations through an in-memory copy of the registry values. The constructor
 * loads the lines into ListaStpAppl, selecting a print parses its line into the controls, and a
 * change in a control rebuilds that line. The registry is written when OK is pressed, so Cancel
 * simply drops the copy. LeggoIO separates the two directions: while a line is being loaded, the
 * signals of the controls must not write it back.
 */
#include "framework/shell/KGesStampanti.h"

#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XIniText.h"
#include "framework/shell/XRegistryStore.h"
#include "framework/shell/XScaleForm.h"
#include "framework/shell/kIMainFN.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Limit in characters on the value alone; the name and its "=" are not counted.
constexpr qsizetype kLunghezzaMassima = 999;

// Callers append key names directly, so the base must end in exactly the separator they expect:
// one is added when it is absent. Without settings the result would be a lone backslash.
QString BaseWithBackslash() {
  QString base = IDatiINI() ? IDatiINI()->REG_PATH_BASE : QString();
  if (!base.endsWith(u'\\')) base += u'\\';
  return base;
}

// The emulations: "[Nessuna]", then keys 1, 2, ... of "Elenco" up to the first missing one.
QStringList Emulazioni(const QString& base) {
  // The fixed first entry keeps combo index and key number equal: index 0 is no emulation, index 2
  // is key 2. The index is what gets stored, so nothing may be inserted or sorted here.
  QStringList list{QStringLiteral("[Nessuna]")};
  const QString file = ReadRegistryString(TRegistryRoot::LocalMachine, base + QStringLiteral("Preferenze"),
                                          QStringLiteral("FileStampanti"))
                           .value_or(QString());
  XIniText ini;
  // An unset, absent or unreadable file is not an error; the combo then offers just the first
  // entry.
  if (file.isEmpty() || !QFileInfo(file).isFile() || !ini.LoadFromFile(file)) return list;
  for (int i = 1;; ++i) {
    const QString key = QString::number(i);
    if (!ini.ValueExists(QStringLiteral("Elenco"), key)) break;
    list << ini.ReadString(QStringLiteral("Elenco"), key);
  }
  return list;
}

}  // namespace

bool& StampaCarattereAttiva() {
  static bool on = false;
  return on;
}

std::function<QStringList()>& StampantiSistema() {
  static std::function<QStringList()> list = [] { return QPrinterInfo::availablePrinterNames(); };
  return list;
}

std::function<int(TFGesStampanti&)>& GesStampantiRunner() {
  static std::function<int(TFGesStampanti&)> run;
  return run;
}

TFGesStampanti::TFGesStampanti(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FGesStampanti"));
  setWindowTitle(QStringLiteral("Associazione stampe / stampanti"));
  setWindowIcon(QApplication::windowIcon());
  ScalaForm(this);
  // Checked before the base path is built, so the dialog never works on the lone backslash that
  // BaseWithBackslash returns without settings.
  if (!IDatiINI()) throw XException(QStringLiteral("Dati INI inesistente: impossibile utilizzare la funzione!"));
  NomeFileINI = BaseWithBackslash();

  lblStpAppl = new QLabel(QStringLiteral("Stampe applicazione:"), this);
  lbStpAppl = new QListWidget(this);
  lbStpAppl->setObjectName(QStringLiteral("lbStpAppl"));
  lblStpSys = new QLabel(QStringLiteral("Stampante associata:"), this);
  lbStpSys = new QListWidget(this);
  lbStpSys->setObjectName(QStringLiteral("lbStpSys"));
  Anteprima = new QCheckBox(QStringLiteral("Proponi anteprima di stampa"), this);
  Anteprima->setObjectName(QStringLiteral("Anteprima"));
  lblNrCopie = new QLabel(QStringLiteral("Numero di copie:"), this);
  NrCopie = new QSpinBox(this);
  NrCopie->setObjectName(QStringLiteral("NrCopie"));
  NrCopie->setRange(1, 999);
  NrCopie->setValue(1);
  HideCopie = new QCheckBox(QStringLiteral("Nascondi numero di copie"), this);
  HideCopie->setObjectName(QStringLiteral("HideCopie"));
  lblFormatoCarta = new QLabel(QStringLiteral("Formato carta:"), this);
  cbFormatoCarta = new QComboBox(this);
  cbFormatoCarta->setObjectName(QStringLiteral("cbFormatoCarta"));
  // The position in this list is the stored paper format, so reordering the entries would change
  // the meaning of values already saved. New ones belong at the end.
  cbFormatoCarta->addItems(
      {QStringLiteral("A4"), QStringLiteral("Legale"), QStringLiteral("Lettera"),
       QStringLiteral("Modulo continuo 11'' (80 col.)"), QStringLiteral("Modulo continuo 11'' (132 col.)"),
       QStringLiteral("Modulo continuo 12'' (80 col.)"), QStringLiteral("Modulo continuo 12'' (132 col.)")});
  lblEmulazione = new QLabel(QStringLiteral("Tipo emulazione (stampe carattere):"), this);
  cbEmulazione = new QComboBox(this);
  cbEmulazione->setObjectName(QStringLiteral("cbEmulazione"));
  OKBtn = new QPushButton(QStringLiteral("&Ok"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("&Annulla"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

  auto* grid = new QGridLayout(this);
  grid->addWidget(lblStpAppl, 0, 0);
  grid->addWidget(lbStpAppl, 1, 0, 7, 1);
  grid->addWidget(lblStpSys, 0, 1, 1, 2);
  grid->addWidget(lbStpSys, 1, 1, 1, 2);
  grid->addWidget(Anteprima, 2, 1, 1, 2);
  grid->addWidget(lblNrCopie, 3, 1);
  grid->addWidget(NrCopie, 3, 2);
  grid->addWidget(HideCopie, 4, 1, 1, 2);
  grid->addWidget(lblFormatoCarta, 5, 1);
  grid->addWidget(cbFormatoCarta, 5, 2);
  grid->addWidget(lblEmulazione, 6, 1);
  grid->addWidget(cbEmulazione, 6, 2);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(OKBtn, QDialogButtonBox::AcceptRole);
  buttons->addButton(CancelBtn, QDialogButtonBox::RejectRole);
  grid->addWidget(buttons, 8, 0, 1, 3);

  // The whole key is kept, including values that are not shown, because OKBtnClick writes this
  // list back.
  ListaStpAppl = RegistryValues(TRegistryRoot::LocalMachine, NomeFileINI + QStringLiteral("Stampanti"));
  cbEmulazione->addItems(Emulazioni(NomeFileINI));
  for (const QString& line : ListaStpAppl)
    if (line.startsWith(u'K')) lbStpAppl->addItem(line.left(line.indexOf(u'=')));
  lbStpSys->addItems(StampantiSistema() ? StampantiSistema()() : QStringList());
  if (lbStpSys->count() == 0) {
    // Said in the list itself; the row cannot be chosen.
    auto* nessuna = new QListWidgetItem(QStringLiteral("Nessuna stampante installata su questo computer"), lbStpSys);
    nessuna->setFlags(Qt::NoItemFlags);
  }
  const bool carattere = StampaCarattereAttiva();
  for (QWidget* w : std::initializer_list<QWidget*>{lblFormatoCarta, cbFormatoCarta, lblEmulazione, cbEmulazione})
    w->setVisible(carattere);

  // Connected after the lists and combos are filled, so that filling them does not call the
  // handlers.
  connect(lbStpAppl, &QListWidget::currentRowChanged, this, [this] { lbStpApplClick(); });
  // Both signals are needed: the keyboard changes the row without a click, and a click on the row
  // already current does not change it. Storing twice gives the same line.
  connect(lbStpSys, &QListWidget::itemClicked, this, [this] { lbStpSysClick(); });
  connect(lbStpSys, &QListWidget::currentRowChanged, this, [this] { lbStpSysClick(); });
  connect(Anteprima, &QCheckBox::toggled, this, [this] { lbStpSysClick(); });
  connect(HideCopie, &QCheckBox::toggled, this, [this] { lbStpSysClick(); });
  connect(NrCopie, &QSpinBox::valueChanged, this, [this] { lbStpSysClick(); });
  connect(cbFormatoCarta, &QComboBox::currentIndexChanged, this, [this] { lbStpSysClick(); });
  connect(cbEmulazione, &QComboBox::currentIndexChanged, this, [this] { lbStpSysClick(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    // Exceptions must not travel through Qt's event loop, so a failed save is reported here.
    // accept() has not been reached then, and the dialog stays open with its edits.
    try {
      OKBtnClick();
    } catch (const XException& e) {
      MostraMessaggio(e.Message(), mtError, {mbOK});
    }
  });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  if (lbStpAppl->count() > 0) lbStpAppl->setCurrentRow(0);
  // Loads the controls even if setCurrentRow changed nothing and so sent no signal. With no prints
  // listed it returns at once.
  lbStpApplClick();
}

// The visible row cannot serve as the index, because ListaStpAppl also holds values that are not
// listed. With "A=1" and "K1=..." the first visible row is index 1. The "=" in the prefix keeps
// "K1" from matching "K10=...".
int TFGesStampanti::RigaSelezionata() const {
  const QListWidgetItem* item = lbStpAppl->currentItem();
  if (!item) return -1;
  const QString prefix = item->text() + u'=';
  for (int i = 0; i < ListaStpAppl.size(); ++i)
    if (ListaStpAppl[i].startsWith(prefix)) return i;
  return -1;
}

void TFGesStampanti::lbStpApplClick() {
  const int row = RigaSelezionata();
  if (row < 0) return;
  // The setters below fire the signals connected to lbStpSysClick, which would otherwise overwrite
  // this line with a mix of its own values and those of the previous print.
  LeggoIO = true;
  const QString& line = ListaStpAppl[row];
  // Every field ends with ";": a missing one takes its default.
  const QStringList fields = (line.mid(line.indexOf(u'=') + 1) + u';').split(u';');
  // The added ";" leaves an empty last piece, which the bound i + 1 < size excludes. "HP;1;2;0"
  // splits into five pieces: field 3 is "0", while field 4 counts as absent and takes its default.
  // Text that is not a number does the same.
  const auto field = [&](int i) { return i + 1 < fields.size() ? fields[i] : QString(); };
  const auto number = [&](int i, int def) {
    bool ok = false;
    const int v = field(i).trimmed().toInt(&ok);
    return i + 1 < fields.size() && ok ? v : def;
  };
  // The stored name must match a listed printer exactly, case included; otherwise no printer is
  // shown as selected.
  const QList<QListWidgetItem*> found = lbStpSys->findItems(field(0), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (found.isEmpty()) {
    lbStpSys->setCurrentRow(-1);
    lbStpSys->clearSelection();
  } else {
    lbStpSys->setCurrentItem(found.first());
  }
  Anteprima->setChecked(number(1, 0) == 1);
  const int copies = number(2, 1);
  HideCopie->setChecked(number(3, 0) == 1);
  const int formato = number(4, 0);
  // An index outside the combo falls back to the first entry: 9 with seven formats shows "A4".
  cbFormatoCarta->setCurrentIndex(formato >= 0 && formato < cbFormatoCarta->count() ? formato : 0);
  const int emulazione = number(5, 0);
  cbEmulazione->setCurrentIndex(emulazione >= 0 && emulazione < cbEmulazione->count() ? emulazione : 0);
  // The spin box clamps to its range, so a stored 0 shows as 1 and 2000 as 999.
  NrCopie->setValue(copies);
  LeggoIO = false;
}

// Rebuilds the whole line from the controls, in the field order lbStpApplClick reads. Printer HP
// with preview, two copies and the number shown gives "K1=HP;1;2;0".
void TFGesStampanti::lbStpSysClick() {
  if (LeggoIO) return;
  const int row = RigaSelezionata();
  if (row < 0) return;
  // A row can be current without being selected; unless it is both, the printer field is stored
  // empty.
  const QListWidgetItem* printer = lbStpSys->currentItem();
  QString value = (printer && printer->isSelected() ? printer->text() : QString()) + u';' +
                  (Anteprima->isChecked() ? u'1' : u'0') + u';' + QString::number(NrCopie->value()) + u';' +
                  (HideCopie->isChecked() ? u'1' : u'0');
  // The two extra fields are appended only with character printing on, for example ";0;1". max
  // turns the -1 of a combo without a selection into 0.
  if (StampaCarattereAttiva())
    value += u';' + QString::number(std::max(0, cbFormatoCarta->currentIndex())) + u';' +
             QString::number(std::max(0, cbEmulazione->currentIndex()));
  ListaStpAppl[row] = lbStpAppl->currentItem()->text() + u'=' + value;
}

void TFGesStampanti::OKBtnClick() {
  QStringList lines;
  for (const QString& line : ListaStpAppl) {
    // Splits at the first "=", so later ones stay in the value. A line without any has eq -1 and
    // is cut as a whole.
    const qsizetype eq = line.indexOf(u'=');
    lines << line.left(eq + 1) + line.mid(eq + 1).left(kLunghezzaMassima);
  }
  if (!WriteRegistryValues(TRegistryRoot::LocalMachine, NomeFileINI + QStringLiteral("Stampanti"), lines))
    throw XException(
        QStringLiteral("Impossibile salvare le associazioni delle stampe: l'utente non ha i diritti "
                       "per modificare le impostazioni della macchina."));
  accept();
}

void MostraGestioneStampanti(QWidget* owner) {
  // The constructor is inside the try as well, so opening the dialog without settings shows its
  // message instead of raising to the caller.
  try {
    TFGesStampanti dlg(owner);
    if (GesStampantiRunner())
      GesStampantiRunner()(dlg);
    else
      dlg.exec();
  } catch (const XException& e) {
    MostraMessaggio(e.Message(), mtError, {mbOK});
  }
}
