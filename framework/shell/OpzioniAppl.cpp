/*
 * The options dialog: it copies the stored preferences into four tabs of controls and writes them
 * back when the user confirms. The constructor builds the tabs, calls MostraOpzioni to load the
 * values and connects the change signals last; AbilitaControlli then keeps dependent controls in
 * step. BtnOkeyClick stores into the shared settings, grid colours and mail configuration, then
 * has the main window react where needed. Window colours are kept as a list index plus a custom
 * colour, grid colours as the colour value itself, so the two groups are loaded and saved
 * differently.
 */
#include "framework/shell/OpzioniAppl.h"

#include "framework/data/XErrors.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/MdiMainBase.h"
#include "framework/shell/NewLook.h"
#include "framework/shell/XMessageEmailConfig.h"
#include "framework/shell/XRegistryStore.h"
#include "framework/shell/XScaleForm.h"
#include "framework/shell/XStyles.h"
#include "framework/shell/kIMainFN.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kAltezzaVoce = 16;
// Positions in the colour lists, which Riempi fills in the order of the colour table; reordering
// that table means changing these two as well.
constexpr int kIndiceGiallo = 11;
constexpr int kIndiceBluNavy = 4;
// Both are positions in the TipoOpenMenu list and stored values at once; they equal tomWindows (3)
// and tomTile (4) in MdiMainRules.h.
constexpr int kMenuStandard = 3;
constexpr int kMenuNavigazione = 4;

QColor ColoreQt(int colore) { return QColor::fromRgb(ColoreRGB(colore)); }

// Packs blue in the high byte and red in the low one, the reverse of Qt's RGB order: red 255,
// green 128, blue 0 gives 0x0080FF, that is 33023.
int TColorDa(const QColor& c) { return (c.blue() << 16) | (c.green() << 8) | c.red(); }

// The swatch of a colour: framed in black when one of its components is
// above 192, in white otherwise (in the inactive-caption colour when disabled).
QIcon Campione(int colore, bool enabled, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  const QColor c = ColoreQt(colore);
  const QColor frame = !enabled ? QApplication::palette().color(QPalette::Inactive, QPalette::WindowText)
                       : (c.red() > 192 || c.green() > 192 || c.blue() > 192) ? QColor(Qt::black)
                                                                              : QColor(Qt::white);
  p.setPen(frame);
  p.setBrush(c);
  // The outline adds a pixel to the given size: for a 16 pixel icon the rectangle is 11 wide from
  // 2 and covers pixels 2 to 13, leaving two clear pixels on each side.
  p.drawRect(QRect(2, 2, size - 5, size - 5));
  return QIcon(pixmap);
}

QCheckBox* Check(QWidget* parent, const char* name, const char* caption) {
  auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
  c->setObjectName(QString::fromLatin1(name));
  return c;
}

QComboBox* Lista(QWidget* parent, const char* name, const QStringList& items) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromLatin1(name));
  c->addItems(items);
  return c;
}

QLineEdit* Edit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  return e;
}

// The order is tied to ScalaDaIndice and IndiceDaScala: entry i above 0 must read 100 + 25 * i
// percent.
const char* const kScale[] = {"[Nessuno]", "125%", "150%", "175%", "200%"};

}  // namespace

// Index 3 gives 100 + 75 = 175. Index 0, a missing choice (-1) and anything above 4 give 0, which
// stands for no zoom.
int ScalaDaIndice(int index) { return index <= 0 || index > 4 ? 0 : 100 + 25 * index; }
// The inverse for the four offered scales. Any other value, such as 100 or 130, falls on entry 0,
// so a scale outside the list is shown as "[Nessuno]".
int IndiceDaScala(int scala) {
  switch (scala) {
    case 125: return 1;
    case 150: return 2;
    case 175: return 3;
    case 200: return 4;
    default: return 0;
  }
}

// One shared set for the process. HelpDisponibile is asked once, while the dialog is being built,
// so it must be set before then; ScegliColore and MostraHelp are looked up at the moment of use.
TOpzioniHooks& OpzioniHooks() {
  static TOpzioniHooks hooks;
  return hooks;
}

// Colour lists ------------------------------------------------------------------------

TXColorList::TXColorList(QWidget* parent, const QString& name) : QComboBox(parent) {
  setObjectName(name);
  setIconSize(QSize(ScalaDimensione(kAltezzaVoce), ScalaDimensione(kAltezzaVoce)));
  // The activated signal comes from the user's choice, not from setCurrentIndex, so loading a
  // stored custom colour opens no picker. It also fires when the same entry is chosen again, which
  // lets the user change a custom colour already selected.
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (index == count() - 1) ScegliPersonalizzato();
  });
}

// The table colours take positions 0 to kNumeroColori - 1 and the custom one position
// kNumeroColori, always last; the rest of the class finds it as count() - 1. Refilling discards
// the selection, so callers set the index afterwards.
void TXColorList::Riempi(int personalizzato) {
  clear();
  for (int i = 0; i < kNumeroColori; ++i) addItem(QString::fromUtf8(ColoreTabella(i).nome), ColoreTabella(i).colore);
  addItem(QStringLiteral("Personalizzato..."), personalizzato);
  for (int i = 0; i < count(); ++i) Disegna(i);
}

int TXColorList::Colore(int index) const { return index >= 0 && index < count() ? itemData(index).toInt() : 0; }

void TXColorList::ImpostaColore(int index, int colore) {
  if (index < 0 || index >= count()) return;
  // The data must change before the drawing, because Disegna reads the colour back from the item.
  setItemData(index, colore);
  Disegna(index);
}

// The swatch is a fixed picture made from the list's enabled state at this moment; a later change
// of state needs a new drawing.
void TXColorList::Disegna(int index) { setItemIcon(index, Campione(Colore(index), isEnabled(), iconSize().height())); }

void TXColorList::ScegliPersonalizzato() {
  const int last = count() - 1;
  // Only while the custom entry is the selected one; otherwise the picker would change a colour
  // that is not in use.
  if (currentIndex() != last) return;
  std::optional<int> chosen;
  // A hook replaces the Qt colour dialog altogether, so a caller can supply the colour without
  // that window.
  if (OpzioniHooks().ScegliColore) {
    chosen = OpzioniHooks().ScegliColore(this, Colore(last));
  } else {
    // The first custom slot ("ColorA") holds the colour being changed.
    QColorDialog::setCustomColor(0, ColoreQt(Colore(last)));
    const QColor c = QColorDialog::getColor(ColoreQt(Colore(last)), this);
    // Cancelling QColorDialog gives an invalid colour; chosen then stays empty and the entry keeps
    // its former colour.
    if (c.isValid()) chosen = TColorDa(c);
  }
  if (chosen) ImpostaColore(last, *chosen);
}

// The dialog ----------------------------------------------------------------------------

TOpzioni::TOpzioni(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("Opzioni"));
  setWindowTitle(QGuiApplication::applicationDisplayName() + QStringLiteral(" [Opzioni]"));
  auto* layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  layout->addWidget(PageControl);

  // Created without a parent because addTab takes it over. The order of the addTab calls matters
  // too: ArgomentoHelp picks the help page by tab index.
  auto* standard = new QWidget;
  auto* fs = new QFormLayout(standard);
  StatusBar = Check(standard, "StatusBar", "Mostra la barra di stato");
  ConfermaUscita = Check(standard, "ConfermaUscita", "Chiede conferma per l'uscita dall'applicazione");
  SalvaRecord = Check(standard, "SalvaRecord", "Salva automaticamente i record senza conferma");
  AutoEdit = Check(standard, "AutoEdit", "Permette la modifica dei record in automatico");
  TastoEnter = Check(standard, "TastoEnter", "Usa il tasto invio per muoversi tra i campi");
  TipoRicerca =
      Lista(standard, "TipoRicerca", {QStringLiteral("Ricerca per codice"), QStringLiteral("Ricerca per descrizione")});
  SalvaPosFinestre = Check(standard, "SalvaPosFinestre", "Salva la posizione e dimensioni delle finestre");
  SalvaSoloDimFinestre = Check(standard, "SalvaSoloDimFinestre", "Salva solo dimensione delle finestre");
  ConfermaSalvaPosFinestre = Check(standard, "ConfermaSalvaPosFinestre", "Conferma salvataggio posizioni");
  SalvaGriglie = Check(standard, "SalvaGriglie", "Salva la posizione e dimensioni delle colonne delle griglie");
  for (QWidget* w : std::initializer_list<QWidget*>{StatusBar, ConfermaUscita, SalvaRecord, AutoEdit, TastoEnter})
    fs->addRow(w);
  fs->addRow(TipoRicerca);
  for (QWidget* w :
       std::initializer_list<QWidget*>{SalvaPosFinestre, SalvaSoloDimFinestre, ConfermaSalvaPosFinestre, SalvaGriglie})
    fs->addRow(w);
  PageControl->addTab(standard, QStringLiteral("Standard"));

  auto* visualizza = new QWidget;
  auto* fv = new QFormLayout(visualizza);
  ColoreSfondo = new TXColorList(visualizza, QStringLiteral("ColoreSfondo"));
  TipoOpenMenu =
      Lista(visualizza, "TipoOpenMenu",
            {QStringLiteral("In base all'ultima scelta"), QString::fromUtf8("Sempre il menù dell'applicazione"),
             QStringLiteral("Sempre le scelte rapide"), QString::fromUtf8("Menù windows standard")});
  HideMenu = Check(visualizza, "HideMenu", "Nascondi menù automaticamente");
  lblTipoDashboard = new QLabel(QStringLiteral("Dashboard:"), visualizza);
  TipoDashboard = Lista(visualizza, "TipoDashboard",
                        {QStringLiteral("Automatico"), QStringLiteral("Visibile"), QStringLiteral("Non visibile")});
  TipoFocus = Lista(visualizza, "TipoFocus",
                    {QStringLiteral("Nessuno"), QStringLiteral("Sfondo colorato"), QStringLiteral("Bordo colorato")});
  ColoreFocus = new TXColorList(visualizza, QStringLiteral("ColoreFocus"));
  ColoreRO = new TXColorList(visualizza, QStringLiteral("ColoreRO"));
  cbScaleForm = Lista(visualizza, "cbScaleForm", {});
  for (const char* s : kScale) cbScaleForm->addItem(QString::fromLatin1(s));
  ckDisattivaPaginaWeb = Check(visualizza, "ckDisattivaPaginaWeb", "Disattiva pagina informativa");
  lblStile = new QLabel(QStringLiteral("Stile:"), visualizza);
  StileCorrente = Edit(visualizza, "StileCorrente");
  StileCorrente->setReadOnly(true);
  StileButton = new QPushButton(QStringLiteral("..."), visualizza);
  StileButton->setObjectName(QStringLiteral("StileButton"));
  fv->addRow(QStringLiteral("Colore sfondo:"), ColoreSfondo);
  fv->addRow(QString::fromUtf8("Apertura menù:"), TipoOpenMenu);
  fv->addRow(HideMenu);
  fv->addRow(lblTipoDashboard, TipoDashboard);
  fv->addRow(QStringLiteral("Campo attivo:"), TipoFocus);
  fv->addRow(QStringLiteral("Colore campo attivo:"), ColoreFocus);
  fv->addRow(QStringLiteral("Colore campi in sola lettura:"), ColoreRO);
  fv->addRow(QStringLiteral("Zoom:"), cbScaleForm);
  fv->addRow(ckDisattivaPaginaWeb);
  fv->addRow(lblStile, StileCorrente);
  fv->addRow(StileButton);
  PageControl->addTab(visualizza, QStringLiteral("Visualizza"));

  auto* griglie = new QWidget;
  auto* fg = new QFormLayout(griglie);
  GrigliaSelezionataS = new TXColorList(griglie, QStringLiteral("GrigliaSelezionataS"));
  GrigliaSelezionataT = new TXColorList(griglie, QStringLiteral("GrigliaSelezionataT"));
  GrigliaPSelezionataS = new TXColorList(griglie, QStringLiteral("GrigliaPSelezionataS"));
  GrigliaPSelezionataT = new TXColorList(griglie, QStringLiteral("GrigliaPSelezionataT"));
  GrigliaNonSelezionabileS = new TXColorList(griglie, QStringLiteral("GrigliaNonSelezionabileS"));
  GrigliaNonSelezionabileT = new TXColorList(griglie, QStringLiteral("GrigliaNonSelezionabileT"));
  fg->addRow(QStringLiteral("Riga selezionata, sfondo:"), GrigliaSelezionataS);
  fg->addRow(QStringLiteral("Riga selezionata, testo:"), GrigliaSelezionataT);
  fg->addRow(QStringLiteral("Riga parzialmente selezionata, sfondo:"), GrigliaPSelezionataS);
  fg->addRow(QStringLiteral("Riga parzialmente selezionata, testo:"), GrigliaPSelezionataT);
  fg->addRow(QStringLiteral("Riga non selezionabile, sfondo:"), GrigliaNonSelezionabileS);
  fg->addRow(QStringLiteral("Riga non selezionabile, testo:"), GrigliaNonSelezionabileT);
  cbFixWindows11Grids = Check(griglie, "cbFixWindows11Grids", "Attiva fix Windows 11");
  fg->addRow(cbFixWindows11Grids);
  PageControl->addTab(griglie, QStringLiteral("Griglie"));

  auto* email = new QWidget;
  auto* fe = new QFormLayout(email);
  // The order must match TXMessageEmailType, since positions are converted to and from that enum
  // by a cast; the same holds for Sicurezza and its security type.
  TipoInvio =
      Lista(email, "TipoInvio", {QStringLiteral("MAPI"), QStringLiteral("OLE Automation"), QStringLiteral("SMTP")});
  IndirizziCC = Edit(email, "IndirizziCC");
  IndirizziCCN = Edit(email, "IndirizziCCN");
  Host = Edit(email, "Host");
  Port = new QSpinBox(email);
  Port->setObjectName(QStringLiteral("Port"));
  // The range must be set before the stored port is loaded: a QSpinBox stops at 99 by default and
  // would cut 587 down to 99.
  Port->setRange(0, 65535);
  UserId = Edit(email, "UserId");
  Password = Edit(email, "Password");
  Password->setEchoMode(QLineEdit::Password);
  NomeMittente = Edit(email, "NomeMittente");
  EMailMittente = Edit(email, "EMailMittente");
  Sicurezza = Lista(email, "Sicurezza", {QStringLiteral("Nessuna"), QStringLiteral("SSL"), QStringLiteral("TLS")});
  verOffice = Lista(email, "verOffice", {});
  verOffice->hide();
  fe->addRow(QStringLiteral("Tipo invio:"), TipoInvio);
  fe->addRow(QStringLiteral("Indirizzi CC:"), IndirizziCC);
  fe->addRow(QStringLiteral("Indirizzi CCN:"), IndirizziCCN);
  fe->addRow(QStringLiteral("Server SMTP:"), Host);
  fe->addRow(QStringLiteral("Porta:"), Port);
  fe->addRow(QStringLiteral("Utente:"), UserId);
  fe->addRow(QStringLiteral("Password:"), Password);
  fe->addRow(QStringLiteral("Nome mittente:"), NomeMittente);
  fe->addRow(QStringLiteral("E-mail mittente:"), EMailMittente);
  fe->addRow(QStringLiteral("Sicurezza:"), Sicurezza);
  PageControl->addTab(email, QStringLiteral("Email"));

  auto* buttons = new QDialogButtonBox(this);
  BtnOkey = buttons->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
  BtnOkey->setObjectName(QStringLiteral("BtnOkey"));
  BtnOkey->setDefault(true);
  BtnAnnulla = buttons->addButton(QStringLiteral("&Annulla"), QDialogButtonBox::RejectRole);
  BtnAnnulla->setObjectName(QStringLiteral("BtnAnnulla"));
  BtnHelp = buttons->addButton(QStringLiteral("&Guida in linea"), QDialogButtonBox::HelpRole);
  BtnHelp->setObjectName(QStringLiteral("BtnHelp"));
  layout->addWidget(buttons);
  // The buttons act on their own: QDialogButtonBox would close on the help one.
  connect(BtnOkey, &QPushButton::clicked, this, [this] {
    // Exceptions must not leave a slot and enter Qt's event loop. As accept() is the last step of
    // BtnOkeyClick, an error is shown here and the dialog stays open.
    try {
      BtnOkeyClick();
    } catch (const std::exception& e) {
      const auto* xe = dynamic_cast<const XException*>(&e);
      MostraMessaggio(xe ? xe->Message() : QString::fromUtf8(e.what()), mtError, {mbOK});
    }
  });
  connect(BtnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtnHelp, &QPushButton::clicked, this, [this] { GuidaInLinea(); });

  // Opening.
  PageControl->setCurrentIndex(0);
  FRestartRequired = false;
  const bool nuovoLook = NewLook().UseNewLook();
  // Must come before MostraOpzioni, which checks the stored kind against the number of entries:
  // with four entries a stored 4 would be shown as no choice.
  if (nuovoLook) TipoOpenMenu->addItem(QString::fromUtf8("Menù di navigazione"));
  HideMenu->setVisible(nuovoLook);
  lblTipoDashboard->setVisible(nuovoLook);
  TipoDashboard->setVisible(nuovoLook);
  ScalaForm(this);
  // Without the hook, or when it answers false, the help button stays disabled.
  BtnHelp->setEnabled(OpzioniHooks().HelpDisponibile && OpzioniHooks().HelpDisponibile());
  MostraOpzioni();
  lblStile->hide();
  StileCorrente->hide();
  StileButton->hide();
  StileCorrente->setText(XStyle() ? XStyle()->CurrentStyle() : QStringLiteral("Windows"));

  // Connected after the loading, so the changes made by MostraOpzioni do not trigger these
  // handlers; it calls AbilitaControlli itself at its end.
  connect(SalvaPosFinestre, &QCheckBox::toggled, this, [this] { AbilitaControlli(); });
  connect(TipoOpenMenu, &QComboBox::currentIndexChanged, this, [this] { AbilitaControlli(); });
  connect(TipoInvio, &QComboBox::currentIndexChanged, this, [this] { AbilitaControlli(); });
  // Uses activated rather than currentIndexChanged, so only a choice by the user replaces the
  // focus colour with a preset, never the loading of a stored one.
  connect(TipoFocus, &QComboBox::activated, this, [this](int index) { TipoFocusCambiato(index); });
}

// Copies the stored settings into the controls and notes the starting menu kind and zoom, which
// BtnOkeyClick compares with the final ones. Numbers outside a list's range fall back to its first
// entry or to no selection, depending on the setting.
void TOpzioni::MostraOpzioni() {
  const TIDatiINI* dati = IDatiINI();
  if (!dati) return;
  StatusBar->setChecked(dati->VisualizzaStatusBar);
  ConfermaUscita->setChecked(dati->ConfermaUscita);
  SalvaRecord->setChecked(dati->SalvaAutomatico);
  AutoEdit->setChecked(dati->ModificaAutomatica);
  TastoEnter->setChecked(dati->TastoEnter);
  TipoRicerca->setCurrentIndex(dati->TipoRicerca >= 0 && dati->TipoRicerca < 2 ? dati->TipoRicerca : 0);
  SalvaPosFinestre->setChecked(dati->SalvaPosizioni);
  SalvaSoloDimFinestre->setChecked(dati->SoloDimensioniPos);
  ConfermaSalvaPosFinestre->setChecked(dati->ConfermaPosizioni);
  SalvaGriglie->setChecked(dati->SalvaGriglie);

  // The window colours: the index itself (25 the custom colour).
  const auto finestra = [](TXColorList* list, int index, int custom) {
    list->Riempi(custom);
    // The upper bound is included because index kNumeroColori is the custom entry. Outside the
    // range the list shows no choice, and BtnOkeyClick then leaves the stored index alone.
    list->setCurrentIndex(index >= 0 && index <= kNumeroColori ? index : -1);
  };
  finestra(ColoreSfondo, dati->ColoreSfondo, dati->CustomColoreSfondo);
  finestra(ColoreFocus, dati->ColoreFocus, dati->CustomColoreFocus);
  finestra(ColoreRO, dati->ColoreReadOnly, dati->CustomColoreReadOnly);
  // A stored choice that is not offered (the navigation menu without the new look) shows none.
  TipoOpenMenu->setCurrentIndex(
      dati->TipoOpenMenu >= 0 && dati->TipoOpenMenu < TipoOpenMenu->count() ? dati->TipoOpenMenu : -1);
  HideMenu->setChecked(dati->HideMenu);
  TipoDashboard->setCurrentIndex(dati->TipoDashboard >= 0 && dati->TipoDashboard < 3 ? dati->TipoDashboard : 0);
  TipoFocus->setCurrentIndex(dati->TipoFocus >= 0 && dati->TipoFocus < 3 ? dati->TipoFocus : 0);
  ckDisattivaPaginaWeb->setChecked(dati->DisattivaPaginaWebUtente);

  // The grid colours: the first item of that colour, the custom one when none.
  const TColoriGriglie& g = ColoriGriglie();
  const auto griglia = [this](TXColorList* list, int colore) {
    // Filling with the stored colour as the custom entry means the search below finds at least
    // that one. If the table also holds the colour, its entry comes first and is the one selected.
    list->Riempi(colore);
    list->setCurrentIndex(IndiceColore(list, colore));
  };
  griglia(GrigliaSelezionataS, g.ColoreSelezionatoS);
  griglia(GrigliaSelezionataT, g.ColoreSelezionatoT);
  griglia(GrigliaPSelezionataS, g.ColorePSelezionatoS);
  griglia(GrigliaPSelezionataT, g.ColorePSelezionatoT);
  griglia(GrigliaNonSelezionabileS, g.ColoreNonSelezionabileS);
  griglia(GrigliaNonSelezionabileT, g.ColoreNonSelezionabileT);
  cbFixWindows11Grids->setChecked(dati->FixWindows11Grids);

  const TXMessageEmailMapiConfigFactory& m = XMessageEmailConfig();
  TipoInvio->setCurrentIndex(int(m.FEmailType));
  IndirizziCC->setText(m.FEmailCC);
  IndirizziCCN->setText(m.FEmailCCN);
  Host->setText(m.FHost);
  Port->setValue(m.FPort);
  UserId->setText(m.FUserId);
  Password->setText(m.FPassword);
  NomeMittente->setText(m.FNomeMittente);
  EMailMittente->setText(m.FEMailMittente);
  Sicurezza->setCurrentIndex(int(m.FTipoSicurezza));

  // Remembers whether the standard Windows menu was in use at opening; only a change of this
  // answer makes OK rebuild the menu.
  STDMenu = dati->TipoOpenMenu == kMenuStandard;
  // The zoom of the next start: what was written last, else the running one.
  bool ok = false;
  int scala = 0;
  // Reading the stored value rather than the running one makes a zoom chosen earlier, but still
  // waiting for a restart, show up when the dialog is opened again.
  if (!dati->REG_PATH_BASE.isEmpty())
    scala = ReadRegistryString(TRegistryRoot::CurrentUser, PercorsoPreferenze(dati->REG_PATH_BASE),
                               QStringLiteral("ScaleForm"))
                .value_or(QString())
                .trimmed()
                .toInt(&ok);
  // Reached when the path is empty or the value is missing or not a number. A stored "0" is a
  // number, so it counts and shows "[Nessuno]".
  if (!ok) scala = GetScalaForm();
  OLDScale = IndiceDaScala(scala);
  cbScaleForm->setCurrentIndex(OLDScale);
  AbilitaControlli();
}

// Changes only the enabled state, never a value: an option greyed out here keeps its setting, and
// BtnOkeyClick still stores it.
void TOpzioni::AbilitaControlli() {
  const bool posizioni = SalvaPosFinestre->isChecked();
  SalvaSoloDimFinestre->setEnabled(posizioni);
  ConfermaSalvaPosFinestre->setEnabled(posizioni);
  HideMenu->setEnabled(TipoOpenMenu->currentIndex() == kMenuNavigazione);
  ColoreFocus->setEnabled(TipoFocus->currentIndex() > 0);
  const bool smtp = TipoInvio->currentIndex() == etSmtp;
  // The element type is spelled out because the list mixes line edits, a spin box and a combo box,
  // from which no common type could be deduced.
  for (QWidget* w :
       std::initializer_list<QWidget*>{Host, Port, UserId, Password, NomeMittente, EMailMittente, Sicurezza})
    w->setEnabled(smtp);
}

// Choosing a focus style proposes a colour for it: yellow for the coloured background (1), navy
// for the coloured border (2). Choosing none (0) leaves the colour entry as it is, merely
// disabled.
void TOpzioni::TipoFocusCambiato(int index) {
  if (index == 1) ColoreFocus->setCurrentIndex(kIndiceGiallo);
  if (index == 2) ColoreFocus->setCurrentIndex(kIndiceBluNavy);
  AbilitaControlli();
}

// The first match wins, so a colour present both in the table and as the custom entry gives the
// table position; -1 when no entry has it.
int TOpzioni::IndiceColore(const QComboBox* list, int colore) const {
  for (int i = 0; i < list->count(); ++i)
    if (list->itemData(i).toInt() == colore) return i;
  return -1;
}

// Gives the colour value held by the selected entry, not its position, since the grid settings
// store colours directly; 0 without a selection.
int TOpzioni::ColoreSelezionato(const QComboBox* list) const {
  return list->currentIndex() >= 0 ? list->itemData(list->currentIndex()).toInt() : 0;
}

QString TOpzioni::ArgomentoHelp() const {
  // The cases follow the order of the tabs: Standard, Visualizza, Griglie, Email. A tab moved or
  // inserted needs its case changed here; an index beyond these opens the general page.
  switch (PageControl->currentIndex()) {
    case 0: return QStringLiteral("html/ambiente/ambiente_01_01.htm");
    case 1: return QStringLiteral("html/ambiente/ambiente_01_02.htm");
    case 2: return QStringLiteral("html/ambiente/ambiente_01_03.htm");
    case 3: return QStringLiteral("html/ambiente/ambiente_01_04.htm");
    default: return QStringLiteral("html/ambiente/ambiente_01.htm");
  }
}

void TOpzioni::GuidaInLinea() {
  if (OpzioniHooks().MostraHelp) OpzioniHooks().MostraHelp(ArgomentoHelp());
}

// The order matters: the settings are stored first, because the main window's hook and the menu
// comparison further down work after them. Closing comes last, so an exception on the way leaves
// the dialog open.
void TOpzioni::BtnOkeyClick() {
  TIDatiINI* dati = IDatiINI();
  if (dati) {
    dati->VisualizzaStatusBar = StatusBar->isChecked();
    dati->ConfermaUscita = ConfermaUscita->isChecked();
    dati->SalvaAutomatico = SalvaRecord->isChecked();
    dati->ModificaAutomatica = AutoEdit->isChecked();
    dati->TastoEnter = TastoEnter->isChecked();
    // A list without a selection has index -1; max turns that into the first entry, so no negative
    // number is stored.
    dati->TipoRicerca = std::max(0, TipoRicerca->currentIndex());
    dati->SalvaPosizioni = SalvaPosFinestre->isChecked();
    dati->SoloDimensioniPos = SalvaSoloDimFinestre->isChecked();
    dati->ConfermaPosizioni = ConfermaSalvaPosFinestre->isChecked();
    dati->SalvaGriglie = SalvaGriglie->isChecked();
    // These two have no control in the dialog: OK switches them on whatever was stored before.
    dati->DescrizioniComandi = true;
    dati->VisualizzaUtente = true;
    // A list left without a choice keeps the stored value.
    if (ColoreSfondo->currentIndex() >= 0) dati->ColoreSfondo = ColoreSfondo->currentIndex();
    dati->CustomColoreSfondo = ColoreSfondo->Personalizzato();
    if (TipoOpenMenu->currentIndex() >= 0) dati->TipoOpenMenu = TipoOpenMenu->currentIndex();
    dati->HideMenu = HideMenu->isChecked();
    dati->TipoDashboard = std::max(0, TipoDashboard->currentIndex());
    dati->TipoFocus = std::max(0, TipoFocus->currentIndex());
    if (ColoreFocus->currentIndex() >= 0) dati->ColoreFocus = ColoreFocus->currentIndex();
    dati->CustomColoreFocus = ColoreFocus->Personalizzato();
    if (ColoreRO->currentIndex() >= 0) dati->ColoreReadOnly = ColoreRO->currentIndex();
    dati->CustomColoreReadOnly = ColoreRO->Personalizzato();
    dati->DisattivaPaginaWebUtente = ckDisattivaPaginaWeb->isChecked();
    dati->FixWindows11Grids = cbFixWindows11Grids->isChecked();
  }

  // The field controls take the search mode and the focus colours.
  TFMDIMainBase* main = MainWindowBase();
  // Called only after the assignments above, so that the new values are already in the settings;
  // it needs both a main window and a hook set on it.
  if (main && main->Hooks().ApplicaImpostazioniControlli) main->Hooks().ApplicaImpostazioniControlli();

  TColoriGriglie& g = ColoriGriglie();
  g.ColoreSelezionatoS = ColoreSelezionato(GrigliaSelezionataS);
  g.ColoreSelezionatoT = ColoreSelezionato(GrigliaSelezionataT);
  g.ColorePSelezionatoS = ColoreSelezionato(GrigliaPSelezionataS);
  g.ColorePSelezionatoT = ColoreSelezionato(GrigliaPSelezionataT);
  g.ColoreNonSelezionabileS = ColoreSelezionato(GrigliaNonSelezionabileS);
  g.ColoreNonSelezionabileT = ColoreSelezionato(GrigliaNonSelezionabileT);

  TXMessageEmailMapiConfigFactory& m = XMessageEmailConfig();
  // The clamp keeps the cast within the three listed kinds: a missing selection (-1) becomes 0.
  m.FEmailType = TXMessageEmailType(std::clamp(TipoInvio->currentIndex(), 0, 2));
  m.FEmailCC = IndirizziCC->text().trimmed();
  m.FEmailCCN = IndirizziCCN->text().trimmed();
  m.FHost = Host->text().trimmed();
  m.FPort = Port->value();
  m.FUserId = UserId->text().trimmed();
  // The one text here taken without trimming, since blanks at either end may belong to a password.
  m.FPassword = Password->text();
  m.FNomeMittente = NomeMittente->text().trimmed();
  m.FEMailMittente = EMailMittente->text().trimmed();
  m.FTipoSicurezza = TXMessageSmtpTipoSicurezza(std::clamp(Sicurezza->currentIndex(), 0, 2));

  const bool standard = dati && dati->TipoOpenMenu == kMenuStandard;
  // Going from kind 3 to 1 changes the answer and calls ImpostaMenu; going from 1 to 2 does not.
  // It reads the stored kind, so it has to follow the assignment above.
  if (standard != STDMenu && main) main->ImpostaMenu();

  // Compares positions with the one shown at opening, so going back to it before OK writes nothing
  // and asks for no restart. Position 2 is written as 150, "[Nessuno]" as 0.
  if (cbScaleForm->currentIndex() != OLDScale && dati) {
    ScriviScalaForm(dati->REG_PATH_BASE, ScalaDaIndice(cbScaleForm->currentIndex()));
    FRestartRequired = true;
    MostraMessaggio(QStringLiteral("Attenzione: riavviare l'applicazione per rendere attive le nuove impostazioni "
                                   "dello Zoom."),
                    mtInformation, {mbOK});
  }
  accept();
}
