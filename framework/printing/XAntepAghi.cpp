/*
 * Shows a dot-matrix print page by page as plain text and sends the chosen pages to the printer as
 * raw bytes. The lines stay in the form with their markup tags: the preview strips them, while
 * printing turns them into the emulation's codes, which are kept as hexadecimal text until decoded
 * for output. Lines and rows per page must be set before a page is shown or printed, because the
 * page bounds come from them. A stored print is a text file plus a definition file, both read and
 * written here. Preview run, page choice and page number prompt go through one replaceable set of
 * functions.
 */
#include "framework/printing/XAntepAghi.h"

#include "framework/data/XAnsi.h"
#include "framework/data/XErrors.h"
#include "framework/printing/XDlgSpool.h"
#include "framework/printing/XRawPrinter.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/XIniText.h"

#include <QAbstractPrintDialog>
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Only upper-case letters count as digits; 'a' to 'f' answer -1 like any other character, which is
// how DecodificaHex tells a digit from a literal.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The tags, matched without regard to case, with the code each stands for.
struct Tag {
  const char* testo;
  QString TXEmulazione::*codice;
};
// The three pitch closings share the Reset code. The texts must be upper-case, because
// SostituisciTagAghi raises each match to upper case before comparing, and a tag added here must
// also be added to tagPattern or it is never found.
const Tag kTags[] = {{"<G>", &TXEmulazione::SetGrassetto},
                     {"<S>", &TXEmulazione::SetSottolineato},
                     {"<10>", &TXEmulazione::Set10CPI},
                     {"<12>", &TXEmulazione::Set12CPI},
                     {"<17>", &TXEmulazione::Set17CPI},
                     {"</G>", &TXEmulazione::ResetGrassetto},
                     {"</S>", &TXEmulazione::ResetSottolineato},
                     {"</10>", &TXEmulazione::Reset},
                     {"</12>", &TXEmulazione::Reset},
                     {"</17>", &TXEmulazione::Reset}};

const QRegularExpression& tagPattern() {
  // Compiled once, at the first call. Preview and print share this pattern, so what vanishes from
  // the one is what becomes a code in the other. "</12>" matches through the optional slash; "<B>"
  // does not match and stays as text.
  static const QRegularExpression re(QStringLiteral("<(?:/?(?:G|S|10|12|17))>"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re;
}

const QString kDefinizione = QStringLiteral("Definizione");
const QString kEmulazione = QStringLiteral("Emulazione");

struct CodiceEmulazione {
  const char* chiave;
  QString TXEmulazione::*campo;
};
// One table serves both reading and saving the definition file, so a code cannot be written under
// one key and looked up under another.
const CodiceEmulazione kCodici[] = {{"Set10CPI", &TXEmulazione::Set10CPI},
                                    {"Set12CPI", &TXEmulazione::Set12CPI},
                                    {"Set17CPI", &TXEmulazione::Set17CPI},
                                    {"Reset", &TXEmulazione::Reset},
                                    {"SetGrassetto", &TXEmulazione::SetGrassetto},
                                    {"ResetGrassetto", &TXEmulazione::ResetGrassetto},
                                    {"SetSottolineato", &TXEmulazione::SetSottolineato},
                                    {"ResetSottolineato", &TXEmulazione::ResetSottolineato}};

// Pitch 0, like any number outside 1 to 3, gives an empty code, which decodes to no bytes.
QString codicePasso(const TXEmulazione& e, int passo) {
  switch (passo) {
    case 1: return e.Set10CPI;
    case 2: return e.Set12CPI;
    case 3: return e.Set17CPI;
    default: return {};
  }
}

}  // namespace

// Takes the text two characters at a time: "1B45G7A" gives byte 27 from "1B", byte 69 from "45",
// the character '7' from "G7", and drops the lone "A".
QByteArray DecodificaHex(const QString& codici) {
  const QByteArray t = codici.toLatin1();
  QByteArray out;
  for (qsizetype i = 0; i + 1 < t.size(); i += 2) {
    const int alto = hexDigit(t[i]);
    if (alto < 0) {
      out.append(t[i + 1]);
      continue;
    }
    // The floor turns the -1 of a non-digit into 0, so "4G" gives 4 * 16 + 0 = 64 and not 63.
    const int basso = std::max(0, hexDigit(t[i + 1]));
    out.append(char(alto * 16 + basso));
  }
  return out;
}

QString RimuoviTagAghi(const QString& riga) { return QString(riga).remove(tagPattern()); }

// Encodes the text between tags piece by piece and puts the decoded codes in as raw bytes, so
// control bytes never pass through the code page conversion. For "a<g>b" it adds "a", then the
// SetGrassetto bytes, moves on to position 4 and adds "b" after the loop.
QByteArray SostituisciTagAghi(const QString& riga, const TXEmulazione& e) {
  QByteArray out;
  qsizetype from = 0;
  for (auto it = tagPattern().globalMatch(riga); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += EncodeWindows1252(riga.mid(from, m.capturedStart() - from));
    const QString tag = m.captured(0).toUpper();
    for (const Tag& t : kTags)
      if (tag == QLatin1String(t.testo)) out += DecodificaHex(e.*(t.codice));
    from = m.capturedEnd();
  }
  out += EncodeWindows1252(riga.mid(from));
  return out;
}

TXAntepAghiDialogs& AntepAghiDialogs() {
  // One set for the whole program, returned by reference, so a function replaced in it is used by
  // every later call. The initialisers follow the order of the struct's members.
  static TXAntepAghiDialogs d{[](TfXAntepAghi& f) { return f.exec(); },
                              [](QWidget* parent, int pagine, bool selezione, TXPagineAghi& scelta) {
                                QPrinter printer;
                                // With no current dot-matrix printer the name is left alone, and
                                // the dialog starts from the printer QPrinter picks by default.
                                if (!StampanteAghiCorrente().isEmpty()) printer.setPrinterName(StampanteAghiCorrente());
                                QPrintDialog dlg(&printer, parent);
                                dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
                                dlg.setOption(QAbstractPrintDialog::PrintSelection, selezione);
                                // The upper bound is kept at 1 or more so that the range stays
                                // valid even for a page count of 0.
                                dlg.setMinMax(1, std::max(1, pagine));
                                printer.setFromTo(1, std::max(1, pagine));
                                // On cancel the caller's choice is left untouched; the fields are
                                // filled only after acceptance.
                                if (dlg.exec() != QDialog::Accepted) return false;
                                scelta.tutte = printer.printRange() == QPrinter::AllPages;
                                scelta.selezione = printer.printRange() == QPrinter::Selection;
                                scelta.da = printer.fromPage();
                                scelta.a = printer.toPage();
                                scelta.stampante = printer.printerName();
                                return true;
                              },
                              [](QWidget* parent, QString& testo) {
                                bool ok = false;
                                testo = QInputDialog::getText(parent, QStringLiteral("Vai a pagina"),
                                                              QStringLiteral("Inserire il numero di pagina:"),
                                                              QLineEdit::Normal, QString(), &ok);
                                return ok;
                              }};
  return d;
}

TfXAntepAghi::TfXAntepAghi(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("fXAntepAghi"));
  setWindowTitle(QStringLiteral("Anteprima di stampa"));
  setWindowState(windowState() | Qt::WindowMaximized);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* menu = new QMenuBar(this);
  layout->setMenuBar(menu);
  QMenu* file = menu->addMenu(QStringLiteral("&File"));
  // Each action is added to the dialog as well as to its menu, and its shortcut works anywhere in
  // the window, whichever child has the focus. An empty key sequence, as for "Vai a pagina...",
  // gives the action no shortcut.
  const auto azione = [this](QMenu* m, const QString& testo, const QKeySequence& tasto, auto slot) {
    QAction* a = m->addAction(testo);
    a->setShortcut(tasto);
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  mnuApri = azione(file, QStringLiteral("&Apri"), QKeySequence(Qt::CTRL | Qt::Key_F12), &TfXAntepAghi::mnuApriClick);
  Salvaconnome1 = azione(file, QStringLiteral("&Salva con nome..."), QKeySequence(Qt::SHIFT | Qt::Key_F12),
                         &TfXAntepAghi::Salvaconnome1Click);
  mnuStampa = azione(file, QStringLiteral("Sta&mpa"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12),
                     &TfXAntepAghi::sendprinterClick);
  mnuChiudi = azione(file, QStringLiteral("&Chiudi"), QKeySequence(Qt::Key_Escape), &TfXAntepAghi::btnCloseClick);
  QMenu* pagina = menu->addMenu(QStringLiteral("&Pagina"));
  mnuPrima = azione(pagina, QStringLiteral("&Prima"), QKeySequence(Qt::Key_Home), &TfXAntepAghi::firstpageClick);
  mnuPrecedente =
      azione(pagina, QStringLiteral("P&recedente"), QKeySequence(Qt::Key_PageUp), &TfXAntepAghi::PreviousPageClick);
  mnuSuccessiva =
      azione(pagina, QStringLiteral("&Successiva"), QKeySequence(Qt::Key_PageDown), &TfXAntepAghi::NextPageClick);
  mnuUltima = azione(pagina, QStringLiteral("&Ultima"), QKeySequence(Qt::Key_End), &TfXAntepAghi::LastPageClick);
  Vaiapagina1 = azione(pagina, QStringLiteral("Vai a pagina..."), QKeySequence(), &TfXAntepAghi::Vaiapagina1Click);

  auto* barra = new QToolBar(this);
  const auto pulsante = [&](const char* nome, const QString& testo, const QString& hint, auto slot) {
    auto* b = new QToolButton(barra);
    b->setObjectName(QLatin1String(nome));
    b->setText(testo);
    // The hint is split at the bar: "Stampa|Stampa il documento" gives the tooltip "Stampa" and
    // the status text "Stampa il documento". Without a bar both sections are the whole hint.
    b->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
    b->setStatusTip(hint.section(QLatin1Char('|'), -1));
    barra->addWidget(b);
    connect(b, &QToolButton::clicked, this, slot);
    return b;
  };
  btnClose = pulsante("btnClose", QStringLiteral("Chiudi"), QStringLiteral("Chiudi"), &TfXAntepAghi::btnCloseClick);
  firstpage =
      pulsante("firstpage", QStringLiteral("|<"), QStringLiteral("Prima pagina"), &TfXAntepAghi::firstpageClick);
  PreviousPage = pulsante("PreviousPage", QStringLiteral("<"), QStringLiteral("Pagina precedente"),
                          &TfXAntepAghi::PreviousPageClick);
  NextPage =
      pulsante("NextPage", QStringLiteral(">"), QStringLiteral("Pagina successiva"), &TfXAntepAghi::NextPageClick);
  LastPage = pulsante("LastPage", QStringLiteral(">|"), QStringLiteral("Ultima pagina"), &TfXAntepAghi::LastPageClick);
  sendprinter = pulsante("sendprinter", QStringLiteral("Stampa"), QStringLiteral("Stampa|Stampa il documento"),
                         &TfXAntepAghi::sendprinterClick);
  PageNum = new QLabel(barra);
  PageNum->setObjectName(QStringLiteral("PageNum"));
  PageNum->setContentsMargins(12, 0, 0, 0);
  barra->addWidget(PageNum);
  layout->addWidget(barra);

  reAnteprima = new QPlainTextEdit(this);
  reAnteprima->setObjectName(QStringLiteral("reAnteprima"));
  reAnteprima->setReadOnly(true);
  reAnteprima->setLineWrapMode(QPlainTextEdit::NoWrap);
  reAnteprima->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  reAnteprima->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setFixedPitch(true);
  reAnteprima->setFont(mono);
  // The page keys turn the pages, not the text box's lines.
  reAnteprima->installEventFilter(this);
  layout->addWidget(reAnteprima, 1);
}

TfXAntepAghi::~TfXAntepAghi() = default;

// Qt offers a shortcut key to the focused widget first, as a ShortcutOverride event, and a widget
// that accepts it keeps the key for itself. Ignoring the event and stopping it here keeps the text
// box from claiming Home, End and the page keys, so the menu shortcuts fire.
bool TfXAntepAghi::eventFilter(QObject* watched, QEvent* e) {
  if (watched == reAnteprima && e->type() == QEvent::ShortcutOverride) {
    const int k = static_cast<QKeyEvent*>(e)->key();
    if (k == Qt::Key_Home || k == Qt::Key_End || k == Qt::Key_PageUp || k == Qt::Key_PageDown) {
      e->ignore();
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

// Sets lines, rows per page and page count together and goes back to page 1; the other methods
// rely on these agreeing. Rows per page are raised to at least 1 because they are used as a
// divisor.
void TfXAntepAghi::ImpostaRighe(const QStringList& righe, int righePagina, bool completaPagine) {
  FFile = righe;
  FRighe = std::max(1, righePagina);
  // Noted before any filling up, since afterwards an empty print looks like a page of blank lines;
  // sendprinterClick depends on it.
  vuota_ = FFile.isEmpty();
  if (completaPagine)
    while (FFile.size() % FRighe != 0) FFile.append(QString());
  TotalePagine = int(FFile.size() / FRighe);
  // A print of no lines shows one empty page.
  if (TotalePagine == 0) {
    // Text that was not filled up and is shorter than a page also comes here: 50 lines at 72 rows
    // give 50 / 72 = 0, so 22 blank lines are added and one page is counted.
    TotalePagine = 1;
    while (FFile.size() < FRighe) FFile.append(QString());
  }
  Pagina = 1;
}

// Page 2 at 72 rows covers indexes 72 to 143, and the second bound stops at the end of the lines.
// Tags are removed from copies only, as printing and saving still need them in FFile.
void TfXAntepAghi::MostraPagina() {
  PageNum->setText(QStringLiteral("Pagina: %1 di %2").arg(Pagina).arg(TotalePagine));
  QStringList testo;
  for (int i = (Pagina - 1) * FRighe; i < Pagina * FRighe && i < FFile.size(); ++i)
    testo << RimuoviTagAghi(FFile.at(i));
  reAnteprima->setPlainText(testo.join(QLatin1Char('\n')));
  reAnteprima->moveCursor(QTextCursor::Start);
}

void TfXAntepAghi::btnCloseClick() { reject(); }

void TfXAntepAghi::firstpageClick() {
  Pagina = 1;
  MostraPagina();
}

void TfXAntepAghi::PreviousPageClick() {
  if (Pagina > 1) --Pagina;
  MostraPagina();
}

void TfXAntepAghi::NextPageClick() {
  if (Pagina < TotalePagine) ++Pagina;
  MostraPagina();
}

void TfXAntepAghi::LastPageClick() {
  Pagina = TotalePagine;
  MostraPagina();
}

void TfXAntepAghi::Vaiapagina1Click() {
  QString testo;
  if (!AntepAghiDialogs().ChiediPagina(this, testo)) return;
  bool ok = false;
  // Text that is no number, or a number outside 1 to TotalePagine, leaves the current page as it
  // is; it is simply drawn again.
  const int n = testo.trimmed().toInt(&ok);
  if (ok && n >= 1 && n <= TotalePagine) Pagina = n;
  MostraPagina();
}

// Fills the codes sent before the first and after the last printed line from the two pitches.
// Without an emulation the four fields keep what they held.
void TfXAntepAghi::PreparaCodiciFont() {
  if (!EEmulazione) return;
  const TXEmulazione& e = *EEmulazione;
  FIFont_ESA = codicePasso(e, FInizioFont);
  // Reset comes first so that it does not undo the pitch set after it. The two are joined as
  // hexadecimal text, so Reset must hold whole pairs: "1B40" and "1B4D" decode to four bytes,
  // while an odd length would shift every pair that follows.
  FFFont_ESA = e.Reset + codicePasso(e, FFineFont);
  FIFont = DecodificaHex(FIFont_ESA);
  FFFont = DecodificaHex(FFFont_ESA);
}

void TfXAntepAghi::sendprinterClick() {
  // A print of no lines sends nothing.
  if (vuota_) return;
  PreparaCodiciFont();
  // The whole print is the starting range; it stands for a direct print and when the dialog
  // answers all pages.
  int da = 1, a = TotalePagine;
  if (!FDefault) {
    TXPagineAghi scelta;
    if (!AntepAghiDialogs().ScegliPagine(this, TotalePagine, FAnteprima, scelta)) return;
    // Stored before printing because StampaPagine asks for the current printer again.
    if (!scelta.stampante.isEmpty()) SetStampanteAghiCorrente(scelta.stampante);
    if (scelta.selezione) {
      // The selection means the page now shown, not text marked in the box; the dialog offers it
      // only when the form is a preview.
      da = a = Pagina;
    } else if (!scelta.tutte) {
      da = scelta.da;
      a = scelta.a;
    }
  }
  // Of 3 pages, an end of 0 or 99 becomes 3, and a start of 0 becomes 1.
  if (a <= 0 || a >= TotalePagine) a = TotalePagine;
  if (da <= 0) da = 1;
  StampaPagine(da, a);
}

void TfXAntepAghi::StampaPagine(int da, int a) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TXEmulazione nessuna;
  const TXEmulazione& e = EEmulazione ? *EEmulazione : nessuna;
  QList<QByteArray> righe;
  const int primo = (da - 1) * FRighe;
  const int ultimo = std::min<int>(a * FRighe, int(FFile.size())) - 1;
  for (int i = primo; i <= ultimo; ++i) {
    QByteArray riga = SostituisciTagAghi(FFile.at(i), e);
    if (i == primo) riga.prepend(FIFont);
    if (i == ultimo) riga.append(FFFont);
    righe << riga;
  }
  try {
    StampaRaw(righe, StampanteAghiCorrente());
  } catch (const std::exception& ex) {
    // The wait cursor is taken off before the message, which waits for the user. The return skips
    // accept, which would close the preview.
    QApplication::restoreOverrideCursor();
    // Nothing reached the printer: said, and the preview stays open.
    MostraMessaggio(QString::fromUtf8(ex.what()), mtWarning, {mbOK});
    return;
  }
  QApplication::restoreOverrideCursor();
  accept();
}

int LeggiDefinizioneAghi(const QString& file, TXEmulazione& e, QString& inizioFont, QString& fineFont) {
  const QString definizione = FileDefinizioneAghi(file);
  if (!QFile::exists(definizione)) throw XException(QStringLiteral("File di definizione della stampa non trovato!"));
  XIniText ini;
  ini.LoadFromFile(definizione);
  for (const CodiceEmulazione& c : kCodici) e.*(c.campo) = ini.ReadString(kEmulazione, QLatin1String(c.chiave));
  inizioFont = ini.ReadString(kDefinizione, QStringLiteral("InizioFont"));
  fineFont = ini.ReadString(kDefinizione, QStringLiteral("FineFont"));
  // 72 is the default handed to the read. Zero and negative values are refused because the page
  // count is divided by this number.
  const int righe = ini.ReadInteger(kDefinizione, QStringLiteral("Righe"), 72);
  if (righe <= 0) throw XException(QStringLiteral("File di definizione della stampa non valido!"));
  return righe;
}

QStringList LeggiRigheAghi(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) throw XException(QStringLiteral("Impossibile leggere il file '%1'.").arg(file));
  QString testo = DecodeWindows1252(f.readAll());
  testo.remove(QLatin1Char('\r'));
  // Saving ends each line with a line break, so the last one is dropped to avoid an extra empty
  // line: "a\nb\n" gives two lines, not three.
  if (testo.endsWith(QLatin1Char('\n'))) testo.chop(1);
  return testo.isEmpty() ? QStringList() : testo.split(QLatin1Char('\n'));
}

void TfXAntepAghi::mnuApriClick() {
  QString nome;
  if (!XGetNomeFileSpool(this, QString(), stApri, ptAghi, nome)) return;
  try {
    if (!EEmulazione) {
      propria_ = std::make_unique<TXEmulazione>();
      EEmulazione = propria_.get();
    }
    // Read into a local first, so a missing or invalid definition throws before the codes in use
    // are overwritten. When the caller supplied the emulation, the copy below changes the caller's
    // object.
    TXEmulazione letta;
    QString inizio, fine;
    const int righe = LeggiDefinizioneAghi(nome, letta, inizio, fine);
    *EEmulazione = letta;
    FIFont_ESA = inizio;
    FFFont_ESA = fine;
    FIFont = DecodificaHex(inizio);
    FFFont = DecodificaHex(fine);
    ImpostaRighe(LeggiRigheAghi(nome), righe, false);
    FInizioFont = FFineFont = 0;
    MostraPagina();
  } catch (const XException& ex) {
    MostraMessaggio(ex.Message(), mtWarning, {mbOK});
  }
}

void TfXAntepAghi::Salvaconnome1Click() {
  QString nome;
  if (!XGetNomeFileSpool(this, QString(), stSalva, ptAghi, nome)) return;
  XIniText ini;
  ini.WriteInteger(kDefinizione, QStringLiteral("Righe"), FRighe);
  ini.WriteString(kDefinizione, QStringLiteral("InizioFont"), FIFont_ESA);
  ini.WriteString(kDefinizione, QStringLiteral("FineFont"), FFFont_ESA);
  const TXEmulazione nessuna;
  const TXEmulazione& e = EEmulazione ? *EEmulazione : nessuna;
  for (const CodiceEmulazione& c : kCodici) ini.WriteString(kEmulazione, QLatin1String(c.chiave), e.*(c.campo));
  QSaveFile testo(nome);
  QByteArray dati;
  for (const QString& riga : FFile) dati += EncodeWindows1252(riga) + "\r\n";
  // The order matters: the text file is opened only once the definition has been saved. QSaveFile
  // replaces the target only at commit, so a short write leaves an existing text file as it was.
  if (!ini.SaveToFile(FileDefinizioneAghi(nome), true) || !testo.open(QIODevice::WriteOnly) ||
      testo.write(dati) != dati.size() || !testo.commit()) {
    MostraMessaggio(QStringLiteral("Impossibile salvare la stampa nel file '%1'.").arg(nome), mtWarning, {mbOK});
  }
}

void EseguiStampaAghi(const QStringList& file, TXEmulazione* emulazione, int righe, bool stampaDiretta, bool anteprima,
                      int fineFont, int inizioFont) {
  // The form does not own the emulation, so the caller must keep it alive until this returns.
  // Without a preview the form is never shown and serves only to hold the lines and print them.
  TfXAntepAghi form(QApplication::activeWindow());
  form.ImpostaRighe(file, righe, true);
  form.FInizioFont = inizioFont;
  form.FFineFont = fineFont;
  form.EEmulazione = emulazione;
  form.FAnteprima = anteprima;
  form.FDefault = stampaDiretta;
  if (anteprima) {
    // In the preview the print button opens the print dialog even if a direct print was asked for.
    form.FDefault = false;
    form.MostraPagina();
    AntepAghiDialogs().Run(form);
  } else {
    form.sendprinterClick();
  }
}

void AnteprimaFileSpool(const QString& file) {
  // Declared before the form, so it outlives the form that points at it. Errors in reading the
  // definition or the lines go to the caller before any window is shown.
  TXEmulazione emulazione;
  TfXAntepAghi form(QApplication::activeWindow());
  QString inizio, fine;
  const int righe = LeggiDefinizioneAghi(file, emulazione, inizio, fine);
  form.EEmulazione = &emulazione;
  form.FIFont_ESA = inizio;
  form.FFFont_ESA = fine;
  form.ImpostaRighe(LeggiRigheAghi(file), righe, false);
  form.FInizioFont = form.FFineFont = 0;
  form.FAnteprima = true;
  form.FDefault = false;
  form.MostraPagina();
  AntepAghiDialogs().Run(form);
}
