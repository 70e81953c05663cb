/*
 * Runs a search from a descriptor: its rules become a SELECT, the SELECT fills a grid, and the row
 * left current in qFind is the choice. InitRicerca loads the rules and options and must come
 * before CambiaOrdine, which does nothing while Regole has no columns. Keys, title clicks, filter
 * buttons, options and leaving the box all end in CambiaOrdine, which compares the present state
 * with the Old... members, builds and checks the text, opens qFind, then has the columns and
 * titles redone. The default flag of btnOKEY is shared state too: it decides whether Enter chooses
 * the row or runs the search.
 */
#include "framework/search/KRicercaDLG.h"

#include "framework/data/XSingleStatement.h"
#include "framework/data/XSqlLexer.h"

#include "framework/controls/KDBGriglia.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XDataSet.h"
#include "framework/data/XDizionario.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/data/XQuery.h"
#include "framework/search/SearchHelpers.h"
#include "framework/search/WaitCursor.h"
#include "framework/search/XZoomConfig.h"
#include "framework/search/XZoomWizardDlg.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/WebApp.h"
#include "framework/shell/XScaleForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <climits>

namespace {

using search::Utf8;

using search::WaitCursor;

// A hint without a bar serves whole as both tool tip and status text, since indexOf then gives -1.
QToolButton* SpeedButton(QWidget* parent, const char* name, const QString& hint, const QString& text) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoRaise(true);
  b->setText(text);
  // The hint's short part is the tool tip, the long one the status text.
  const qsizetype bar = hint.indexOf(QLatin1Char('|'));
  b->setToolTip(bar < 0 ? hint : hint.left(bar));
  b->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
  // A click must not take the focus from the search box: the box would report an exit and run its
  // own query before the button's handler.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// Accepts null, so the result of a field lookup can be passed straight in; a field of no known
// kind gives the same tcNonDefinito.
TRTipoCampo TipoDelCampo(const TXField* f) {
  if (!f) return tcNonDefinito;
  if (IsCampoStringa(f)) return tcTesto;
  if (IsCampoNumerico(f)) return tcNumerico;
  if (IsCampoData(f)) return tcData;
  return tcNonDefinito;
}

}  // namespace

// ==== search box ===========================================================================

void TRicercaEdit::keyPressEvent(QKeyEvent* event) {
  // A key the dialog takes stops here, accepted, so neither the line edit nor the parent dialog
  // acts on it. A refused key is edited as usual.
  if (OnTasto && OnTasto(event)) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

bool TRicercaEdit::event(QEvent* event) {
  // The moving keys belong to the dialog, not to the box's cursor.
  if (event->type() == QEvent::ShortcutOverride) {
    // Accepting the override makes Qt send the key as an ordinary press, so it reaches
    // keyPressEvent and OnTasto instead of firing a shortcut bound to the same key.
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Left:
      case Qt::Key_Right:
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_Home:
      case Qt::Key_End:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown: event->accept(); return true;
      default: break;
    }
  }
  return QLineEdit::event(event);
}

void TRicercaEdit::focusOutEvent(QFocusEvent* event) {
  // The base class finishes its own focus handling first, because OnUscita may run a whole query
  // and rewrite the box.
  QLineEdit::focusOutEvent(event);
  // A message box or a pop-up over the dialog is no exit from the box.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
  if (OnUscita) OnUscita();
}

// ==== dialog ===============================================================================

TFRicerca::TFRicerca(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FRicerca"));
  setWindowTitle(QStringLiteral("Ricerca"));
  setSizeGripEnabled(false);

  qFind = new TXQuery(this);
  qFind->SetUsaDizionario(true);
  // Descriptors and saved searches are texts users write: they only read.
  qFind->SetTestoEsterno(true);
  dsFind = new TXDataSource(qFind);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);

  auto* top = new QWidget(this);
  top->setObjectName(QStringLiteral("pTop"));
  auto* topLayout = new QHBoxLayout(top);
  topLayout->setContentsMargins(4, 3, 4, 3);
  Etichetta = new QLabel(top);
  Etichetta->setObjectName(QStringLiteral("Etichetta"));
  Ricerca = new TRicercaEdit(top);
  Ricerca->setObjectName(QStringLiteral("Ricerca"));
  btNew = SpeedButton(top, "btNew", QStringLiteral("Nuovo record|Aggiunge un nuovo record alla tabella"),
                      QStringLiteral("+"));
  btApplicaFiltro = SpeedButton(top, "btApplicaFiltro",
                                QStringLiteral("Applica filtro|Applica il filtro alla selezione"), QStringLiteral("F"));
  btRimuoviFiltri = SpeedButton(top, "btRimuoviFiltri",
                                QStringLiteral("Rimuovi filtri (Ctrl+Del)|Rimuove tutti i filtri dalla selezione"),
                                QStringLiteral("X"));
  btApri = SpeedButton(top, "btApri",
                       QStringLiteral("Seleziona ricerche definite|Seleziona ricerche definite in precedenza"),
                       QStringLiteral("..."));
  btModifica = SpeedButton(top, "btModifica",
                           QStringLiteral("Modifica/creazione ricerche|Modifica/creazione ricerche personalizzate"),
                           QStringLiteral("M"));
  topLayout->addWidget(Etichetta);
  topLayout->addWidget(Ricerca, 1);
  for (QToolButton* b : {btNew, btApplicaFiltro, btRimuoviFiltri, btApri, btModifica}) topLayout->addWidget(b);
  main->addWidget(top);

  Griglia = new TKDBGriglia(this);
  Griglia->setObjectName(QStringLiteral("Griglia"));
  Griglia->SetDataSource(dsFind);
  Griglia->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Griglia->setSelectionBehavior(QAbstractItemView::SelectRows);
  Griglia->setShowGrid(true);
  Griglia->SetAltezzaRiga(17);
  Griglia->Opzioni = ogSalvaColonne | ogNascondiScopri;
  Griglia->Esportazioni = egAppunti | egExcel;
  Griglia->horizontalHeader()->setSectionsClickable(true);
  // The grid then emits customContextMenuRequested, connected below to pmGriglia, instead of
  // showing a menu of its own.
  Griglia->setContextMenuPolicy(Qt::CustomContextMenu);
  main->addWidget(Griglia, 1);

  pSelectTOP = new QLabel(this);
  pSelectTOP->setObjectName(QStringLiteral("pSelectTOP"));
  pSelectTOP->setStyleSheet(QStringLiteral("color: #800000;"));
  pSelectTOP->hide();
  main->addWidget(pSelectTOP);

  auto* bottom = new QWidget(this);
  auto* bottomLayout = new QHBoxLayout(bottom);
  bottomLayout->setContentsMargins(4, 4, 4, 4);
  ContainerOpzioni = new QWidget(bottom);
  ContainerOpzioni->setObjectName(QStringLiteral("ContainerOpzioni"));
  auto* optLayout = new QHBoxLayout(ContainerOpzioni);
  optLayout->setContentsMargins(0, 0, 0, 0);
  optLayout->addWidget(new QLabel(QStringLiteral("Opzioni:"), ContainerOpzioni));
  cbOpzioni = new QComboBox(ContainerOpzioni);
  cbOpzioni->setObjectName(QStringLiteral("cbOpzioni"));
  optLayout->addWidget(cbOpzioni, 1);
  ContainerOpzioni->hide();
  bottomLayout->addWidget(ContainerOpzioni, 1);
  bottomLayout->addStretch(0);
  PannelloPulsanti = new QWidget(bottom);
  auto* buttons = new QHBoxLayout(PannelloPulsanti);
  buttons->setContentsMargins(0, 0, 0, 0);
  btnOKEY = new QPushButton(QStringLiteral("&Ok"), PannelloPulsanti);
  btnOKEY->setObjectName(QStringLiteral("btnOKEY"));
  btnOKEY->setDefault(true);
  btnAnnulla = new QPushButton(QStringLiteral("&Annulla"), PannelloPulsanti);
  btnAnnulla->setObjectName(QStringLiteral("btnAnnulla"));
  // An auto-default button becomes the dialog's default when it takes the focus; that would
  // disturb the flag on btnOKEY which TastoRicerca reads.
  btnAnnulla->setAutoDefault(false);
  buttons->addWidget(btnOKEY);
  buttons->addWidget(btnAnnulla);
  PannelloPulsanti->setFixedWidth(170);
  bottomLayout->addWidget(PannelloPulsanti);
  main->addWidget(bottom);

  pmGriglia = new QMenu(this);
  mnuCopia = pmGriglia->addAction(QStringLiteral("Copia in appunti"), this, [this] { mnuCopiaClick(); });
  mnuCopia->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+C")));
  mnuExcel = pmGriglia->addAction(QStringLiteral("Esporta in Excel"), this, [this] { mnuExcelClick(); });
  mnuExcel->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+X")));
  // Never shown: its items name the keys of the search box.
  pmEdit = new QMenu(this);
  // This action and mnuDestra are kept in members because CambiaOrdine recognises the direction by
  // comparing its sender with them; TastoRicerca passes them in when the arrows are pressed.
  mnuSinistra = pmEdit->addAction(QStringLiteral("Sinistra"));
  mnuSinistra->setShortcut(Qt::Key_Left);
  mnuDestra = pmEdit->addAction(QStringLiteral("Destra"));
  mnuDestra->setShortcut(Qt::Key_Right);
  for (const auto& [caption, key] : std::initializer_list<std::pair<const char*, QKeySequence>>{
           {"Giu", QKeySequence(Qt::Key_Down)},
           {"Su", QKeySequence(Qt::Key_Up)},
           {"Home", QKeySequence(Qt::Key_Home)},
           {"End", QKeySequence(Qt::Key_End)},
           {"PagGiu", QKeySequence(Qt::Key_PageDown)},
           {"PagSu", QKeySequence(Qt::Key_PageUp)},
           {"CtrlDel", QKeySequence(QStringLiteral("Ctrl+Del"))}}) {
    pmEdit->addAction(QString::fromLatin1(caption))->setShortcut(key);
  }

  connect(btnOKEY, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  connect(btApplicaFiltro, &QToolButton::clicked, this, [this] { RunGuarded([this] { btApplicaFiltroClick(); }); });
  connect(btRimuoviFiltri, &QToolButton::clicked, this, [this] { RunGuarded([this] { btRimuoviFiltriClick(); }); });
  connect(btNew, &QToolButton::clicked, this, [this] { RunGuarded([this] { btNewClick(); }); });
  connect(btApri, &QToolButton::clicked, this, [this] { RunGuarded([this] { btApriClick(); }); });
  connect(btModifica, &QToolButton::clicked, this, [this] { RunGuarded([this] { btModificaClick(); }); });
  connect(cbOpzioni, &QComboBox::currentIndexChanged, this, [this] {
    if (!caricamento_) RunGuarded([this] { CambiaOrdine(nullptr); });
  });
  connect(Griglia->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int logical) { RunGuarded([this, logical] { GrigliaTitleClick(logical); }); });
  // A double click follows the OK button: with no rows, or after a refused or failed query, the
  // button is disabled and the click is ignored.
  connect(Griglia, &QAbstractItemView::doubleClicked, this, [this] {
    if (btnOKEY->isEnabled()) accept();
  });
  connect(Griglia, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pmGriglia->popup(Griglia->viewport()->mapToGlobal(p)); });
  // textEdited fires for the user's typing but not for setText, so only typing takes the default
  // from OK. From then on Enter runs the search instead of choosing a row.
  connect(Ricerca, &QLineEdit::textEdited, this, [this] { btnOKEY->setDefault(false); });
  Ricerca->OnTasto = [this](QKeyEvent* e) {
    // Starts false, so the key goes on to the line edit unless TastoRicerca reports that it took
    // it.
    bool handled = false;
    RunGuarded([&] { handled = TastoRicerca(e); });
    return handled;
  };
  Ricerca->OnUscita = [this] { RunGuarded([this] { RicercaExit(); }); };
  // Wheel events over the rows arrive at the viewport, not at the grid widget, so the filter has
  // to sit there.
  Griglia->viewport()->installEventFilter(this);

  // FormCreate.
  resize(543, 348);
  ScalaForm(this);
  // TastoRicerca looks at this same enabled state, so the Ctrl+Shift+C key is switched off
  // together with the menu item.
  if (WebAppInstance().IsWeb()) mnuCopia->setEnabled(false);
  pSelectTOP->setText(ricerca_msg::AvvisoLimite(MaxRecRicerca));
  // Set again for each new dialog and cleared by the first CambiaOrdine that gets past its early
  // returns; while it is true, an unfiltered query opens without the question.
  PrimaApertura = true;
  // Hidden at construction, when SUNuovo is still empty and a click would do nothing.
  btNew->hide();
  btApri->setVisible(AbilitaRicerchePersonalizzate);
  btModifica->setVisible(AbilitaRicerchePersonalizzate);
  // Giving the focus to the dialog puts it in the search box.
  setFocusProxy(Ricerca);
}

TFRicerca::~TFRicerca() {
  // The grid and qFind are children and die only later, in the base destructors. The grid must let
  // go of the data source before it is deleted here, or it would keep a dangling pointer.
  Griglia->SetDataSource(nullptr);
  delete dsFind;
}

// Without nomeFile, the search code is the part of id after the first bar ("A|B" gives "B", "B"
// stays "B") and the file is looked up by it, which needs a database already set on qFind. With
// nomeFile, id is not read and the code already in InfoRic stays, which is how ApriRicerca changes
// the definition within one search.
void TFRicerca::InitRicerca(TXField* campo, const QString& id, int colonna, int tipo, const QString& nomeFile,
                            const QString& paramEx) {
  InfoRic.vField = campo;
  InfoRic.vTipoRicerca = tipo;
  InfoRic.vColonna = colonna;
  QString file = nomeFile;
  if (file.isEmpty()) {
    const qsizetype bar = id.indexOf(QLatin1Char('|'));
    InfoRic.vCodiceRicerca = bar < 0 ? id : id.mid(bar + 1);
    TXDatabase* db = qFind->Database();
    if (!db) throw XException(Utf8(ricerca_msg::kDatabaseNonTXDatabase));
    file = GetNomeDescrittore(*db, InfoRic.vCodiceRicerca, QStringLiteral(".ric"));
  }
  const QString codice = InfoRic.vCodiceRicerca;
  TXZoomConfig& store = GetZoomConfig();
  if (file.isEmpty() || !store.FileExist(file, codice)) throw XException(ricerca_msg::DescrittoreNonTrovato(codice));
  QStringList righe;
  store.LoadFromFile(file, codice, righe);
  // A descriptor that exists but has no lines is reported like a missing one, before the rules are
  // touched.
  if (righe.isEmpty()) throw XException(ricerca_msg::DescrittoreNonTrovato(codice));
  // Set only once the descriptor has been read, so after a failed opening btApri and btModifica
  // still start from the previous file.
  InfoRic.vDescrittore = file;

  Regole.Leggi(righe, GetScalaForm(), tipo, colonna, paramEx);
  setWindowTitle(Regole.Descrizione.isEmpty() ? QStringLiteral("Ricerca") : Regole.Descrizione);
  // Filling the combo box emits currentIndexChanged; the flag keeps those signals from running a
  // query while the options are half loaded.
  caricamento_ = true;
  cbOpzioni->clear();
  if (!Regole.VociOpzioni.isEmpty()) {
    cbOpzioni->addItems(Regole.VociOpzioni);
    ContainerOpzioni->show();
  } else {
    ContainerOpzioni->hide();
  }
  // With options the first is chosen, otherwise the index is -1; CambiaOrdine passes this index to
  // CostruisciSQL.
  cbOpzioni->setCurrentIndex(cbOpzioni->count() > 0 ? 0 : -1);
  caricamento_ = false;
}

// Every refresh passes here. The early returns differ in what they leave: an unchanged state, a
// refused question or a bad value keeps the rows on screen, while a refused or failed query leaves
// qFind closed and OK disabled.
void TFRicerca::CambiaOrdine(QObject* sender) {
  // Message boxes, focus changes and signals raised during the work can call this routine again;
  // the nested call returns at once.
  if (inCambiaOrdine_ || Regole.MaxCampi <= 0) return;
  inCambiaOrdine_ = true;
  // Clears the flag on every return and on an exception; left set, it would block all later
  // searches.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{inCambiaOrdine_};

  // 1. What is on screen now, to find the same row again.
  const bool aperta = qFind->Active();
  // The row must be read before the query is closed. An open query without rows still gives its
  // names, but there is no row to find again.
  const bool conRighe = aperta && !qFind->IsEmpty();
  QStringList nomi;
  QVariantList valori;
  if (aperta) {
    Regole.MaxCampi = std::min(qFind->FieldCount(), kMaxCampiRicerca);
    for (TXField* f : qFind->Fields()) {
      nomi << f->FieldName();
      valori << (conRighe ? f->Value() : QVariant());
    }
  }

  // 2. The ordering column moves.
  const bool daMenu = sender == mnuSinistra || sender == mnuDestra;
  if (daMenu) {
    // The move is refused when there is no column to go to: a beep, and nothing else has changed.
    if (!Regole.SpostaOrdine(sender == mnuSinistra ? -1 : 1)) {
      Beep();
      return;
    }
  } else if (sender) {
    return;
  }

  // 3. Nothing changed, or an unfiltered query the user does not want.
  const QString testo = Ricerca->text();
  const int opzione = cbOpzioni->currentIndex();
  // These four values decide whether a new query is due, so tabbing out of an unedited box ends
  // here. Callers that need a query anyway set OldiOrderBy to -999, which matches no column index.
  if (Regole.iOrderBy == OldiOrderBy && testo == OldRicerca && Regole.AutoOpen == OldAutoOpen &&
      opzione == OldOpzioni) {
    return;
  }
  // Asked only for a refresh with an empty box after the first opening, unless AutoOpenDescrittore
  // allows it. Any answer but yes leaves the Old... values as they were, so the next refresh asks
  // again.
  if (!PrimaApertura && !sender && testo.isEmpty() && !AutoOpenDescrittore) {
    if (MostraMessaggio(Utf8(ricerca_msg::kDomandaSenzaValore), mtConfirmation, {mbYes, mbNo}, 1) != mrYes) return;
  }

  // 4. From here on the first opening is over, whatever happens.
  OldiOrderBy = Regole.iOrderBy;
  OldRicerca = testo;
  OldAutoOpen = Regole.AutoOpen;
  OldOpzioni = opzione;
  // PrimaApertura is still read below by ImpostaValoreRicerca, so it is cleared on the way out, by
  // whichever return is taken.
  struct FineApertura {
    ~FineApertura() { PrimaApertura = false; }
  } fine;

  // With AutoOrderBY off, an arrow key runs no query. The -999 marks the ordering as pending, so
  // the next refresh goes through even if the text is the same.
  if (daMenu && !Regole.AutoOrderBY) {
    // 5. Only the caption and the box change; the next query applies the ordering.
    OldiOrderBy = -999;
  } else {
    // 7. The kind of the ordering column, from the open query.
    if (aperta && Ordine().TipoCampo == tcNonDefinito) {
      // Only an open query can tell the kind; on the first opening an undefined kind goes on to
      // ImpostaValoreRicerca as it is.
      Ordine().TipoCampo = TipoDelCampo(qFind->FindField(NomeCampoSenzaTabella(Ordine().Nome)));
    }
    // 9. The typed value.
    const auto esito = Regole.ImpostaValoreRicerca(testo, PrimaApertura);
    // Returns before the query is closed, so the previous rows and the typed text stay for the
    // user to correct.
    if (esito != TRicercaRegole::evOk) {
      MostraMessaggio(
          Utf8(esito == TRicercaRegole::evNumero ? ricerca_msg::kNumeroNonValido : ricerca_msg::kDataNonValida),
          mtInformation, {mbOK});
      return;
    }
    // 6, 8, 10, 11. The text.
    TXDatabase* db = qFind->Database();
    // Without a database the text is still built, in the SQL Server dialect.
    const XSqlDialect& dialetto = db ? db->Dialect() : XSqlDialect::ForKind(tdbSQLServer);
    ultimoSQL_ = Regole.CostruisciSQL(dialetto, MaxRecRicerca, opzione);
    usaLimite_ = MaxRecRicerca > 0;
    // Descriptors come from folders and rows users write: one SELECT only.
    bool rifiutata = false;
    QString motivo;
    if (ControllaIstruzioniRicerca) {
      // The check answers by throwing. Its message is kept, so the query can be closed and OK
      // disabled before the message box appears.
      try {
        XControllaTestoSQLEsterno(ultimoSQL_.join(QLatin1Char('\n')), dialetto.Kind());
      } catch (const XException& e) {
        rifiutata = true;
        motivo = e.Message();
      }
    }
    if (rifiutata) {
      // The rows of the earlier search go away, so they cannot be taken for the result of the
      // refused text.
      qFind->Close();
      btnOKEY->setEnabled(false);
      // SQL Server's refusal of a word other than a second statement quotes the text.
      MostraMessaggio(motivo == TestoPiuIstruzioniSQL() ? Utf8(ricerca_msg::kPiuIstruzioni) : motivo, mtError, {mbOK});
      return;
    }
    // 12. The query.
    try {
      // The old result is closed before the text is replaced. An EAbort then ends the search
      // silently, while other errors show the SELECT with the message; in both cases OK stays
      // disabled and the titles are not redone.
      qFind->Close();
      qFind->SetSQL(ultimoSQL_);
      qFind->Open();
    } catch (const EAbort&) {
      btnOKEY->setEnabled(false);
      return;
    } catch (const std::exception& e) {
      btnOKEY->setEnabled(false);
      MostraMessaggio(
          ricerca_msg::SelezioneNonApribile(ultimoSQL_.join(QLatin1Char('\n')), QString::fromUtf8(e.what())), mtError,
          {mbOK});
      return;
    }
    // Reaching the limit is taken as a sign of more rows: with a limit of 500, 499 rows hide the
    // notice and 500 show it, even if there are exactly 500.
    pSelectTOP->setVisible(usaLimite_ && qFind->RecordCount() == MaxRecRicerca);
    btnOKEY->setEnabled(!qFind->IsEmpty());
    if (conRighe && !nomi.isEmpty()) {
      try {
        // Looks for the old row by all its field values: a plain value for one field, a list for
        // several. Finding it again is a convenience, so an error is swallowed and the new result
        // stays usable.
        qFind->Locate(nomi.join(QLatin1Char(';')), nomi.size() == 1 ? valori.front() : QVariant(valori));
      } catch (const std::exception&) {
      }
    }
    // Needs the open query, because it reads the new fields.
    ImpostaColonne();
  }

  // 13. Caption, box and titles.
  AggiornaTitoli();
}

// Shows the rules' state: the box gets the ordering column's stored value, and each column holding
// a value gets a blue title with "**". The title is rebuilt from OriginalCaption each time
// ("Codice" becomes "Codice**"), so the marks do not pile up.
void TFRicerca::AggiornaTitoli() {
  Etichetta->setText(Ordine().OriginalCaption + QLatin1Char(':'));
  Ricerca->setText(Ordine().Where);
  Ricerca->selectAll();
  TKDBGridModel* model = Griglia->Model();
  for (int i = 0; i < model->columnCount() && i < kMaxCampiRicerca; ++i) {
    const TRCampi& c = Regole.RCampi[size_t(i)];
    if (!c.Where.isEmpty()) {
      model->SetTitleStyle(i, true, QColor(Qt::blue));
      model->SetTitle(i, c.OriginalCaption + QStringLiteral("**"));
    } else {
      model->SetTitleStyle(i, false, QColor());
      model->SetTitle(i, c.OriginalCaption);
    }
  }
  // The box shows the stored value again, so Enter goes back to choosing the row, provided OK is
  // enabled.
  btnOKEY->setDefault(true);
}

// Field i of the query, column i of the grid and RCampi[i] belong together by position; fields
// beyond kMaxCampiRicerca get no column.
void TFRicerca::ImpostaColonne() {
  const int n = std::min(qFind->FieldCount(), kMaxCampiRicerca);
  Regole.MaxCampi = n;
  // One grid column per field of the query, in its order.
  std::vector<TKDBGridModelColumn> columns;
  for (int i = 0; i < n; ++i) columns.push_back({qFind->Fields()[size_t(i)]->FieldName(), QString(), nullptr});
  TKDBGridModel* model = Griglia->Model();
  // The columns are replaced only when the field names differ, ignoring case. The sizes are
  // compared first because std::equal reads as many elements from the second range as the first
  // one has.
  if (model->Columns().size() != columns.size() ||
      !std::equal(columns.begin(), columns.end(), model->Columns().begin(),
                  [](const TKDBGridModelColumn& a, const TKDBGridModelColumn& b) {
                    return a.FieldName.compare(b.FieldName, Qt::CaseInsensitive) == 0;
                  })) {
    model->SetColumns(columns);
  }
  QHeaderView* header = Griglia->horizontalHeader();
  for (int i = 0; i < n; ++i) {
    TRCampi& c = Regole.RCampi[size_t(i)];
    TXField* f = qFind->Fields()[size_t(i)];
    const QString title = !c.Caption.isEmpty() ? c.Caption : f->DisplayLabel();
    model->SetTitle(i, title);
    // Kept without marks, as the base for the caption and the titles in AggiornaTitoli.
    c.OriginalCaption = title;
    // Never narrower than its title: a short code column keeps its heading readable.
    if (c.Width >= 0)
      Griglia->setColumnWidth(i, std::max(c.Width, header->fontMetrics().horizontalAdvance(title) + 12));
    Griglia->setColumnHidden(i, !c.Visible);
  }
  const std::vector<int> pos = Regole.PosizioniGriglia();
  for (int i = 0; i < n; ++i) Regole.V[size_t(i)] = pos[size_t(i)];
  // The visible columns first, in their order; then the hidden ones.
  for (int p = 0; p < n; ++p) {
    for (int i = 0; i < n; ++i) {
      if (pos[size_t(i)] == p) {
        header->moveSection(header->visualIndex(i), p);
        break;
      }
    }
  }
}

// Reads the actual column widths, so it has to run after ImpostaColonne has set them.
void TFRicerca::AdattaDimensioni() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect schermo = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  const QRect lavoro = screen ? screen->availableGeometry() : schermo;
  bool rigaIntera = true;
  // isHidden tells whether the options panel was hidden explicitly; isVisible would be false for
  // any panel while the dialog itself is not yet shown. The call also sets rigaIntera, which picks
  // whole-row or single-cell selection.
  const int w = Regole.LarghezzaDialogo([this](int i) { return Griglia->columnWidth(i); }, schermo.width(),
                                        PannelloPulsanti->width(), !ContainerOpzioni->isHidden(), &rigaIntera);
  Griglia->setSelectionBehavior(rigaIntera ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  int h = height();
  // The height only grows: on a work area 1040 high, 348 becomes 840, while a dialog already 900
  // high keeps its height.
  if (h < lavoro.height() - 200) h = lavoro.height() - 200;
  resize(w, h);
  move(lavoro.left() + (lavoro.width() - w) / 2, lavoro.top() + (lavoro.height() - h) / 2);
}

// True means the key is used up; false lets the box, and then the dialog, handle it.
bool TFRicerca::TastoRicerca(QKeyEvent* event) {
  // Drops the other modifiers, such as the one Qt sets for the numeric keypad, so the keypad's
  // Enter and arrows count as plain keys.
  const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
    // With the OK button as default, Enter chooses the row.
    if (btnOKEY->isDefault() && btnOKEY->isEnabled()) return false;
    // Enter after typing runs the search. Turning AutoOpen on is itself a change for CambiaOrdine
    // if it was off at the last query.
    Regole.AutoOpen = true;
    CambiaOrdine(nullptr);
    return true;
  }
  if (mods == Qt::NoModifier) {
    switch (key) {
      case Qt::Key_Left: CambiaOrdine(mnuSinistra); return true;
      case Qt::Key_Right: CambiaOrdine(mnuDestra); return true;
      case Qt::Key_Down: MuoviRecord(1); return true;
      case Qt::Key_Up: MuoviRecord(-1); return true;
      case Qt::Key_Home: MuoviRecord(0); return true;
      case Qt::Key_End: MuoviRecord(INT_MAX); return true;
      case Qt::Key_PageDown: MuoviRecord(14); return true;
      case Qt::Key_PageUp: MuoviRecord(-14); return true;
      default: return false;
    }
  }
  if (mods == Qt::ControlModifier && key == Qt::Key_Delete) {
    btRimuoviFiltriClick();
    return true;
  }
  if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_C) {
    // The key is used up even when copying is disabled, so it never falls through to the box.
    if (mnuCopia->isEnabled()) mnuCopiaClick();
    return true;
  }
  if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_X) {
    mnuExcelClick();
    return true;
  }
  return false;
}

// Moves the cursor of qFind, to which the grid is bound through dsFind, so the row moved to is
// also the one OK chooses.
void TFRicerca::MuoviRecord(int passo) {
  if (!qFind->Active()) return;
  if (passo == 0)
    qFind->First();
  else if (passo == INT_MAX)
    qFind->Last();
  else
    qFind->MoveBy(passo);
}

void TFRicerca::RicercaExit() {
  // Set here because CambiaOrdine returns before AggiornaTitoli when nothing has changed, and OK
  // would otherwise stay without the default.
  btnOKEY->setDefault(true);
  CambiaOrdine(nullptr);
}

// The header gives the logical index, which equals the field index even after ImpostaColonne has
// moved the sections.
void TFRicerca::GrigliaTitleClick(int colonna) {
  if (!Regole.ColonnaValida(colonna)) {
    Beep();
    return;
  }
  if (colonna == Regole.iOrderBy) return;
  Regole.iOrderBy = colonna;
  // CambiaOrdine takes the box's text as the value of the ordering column. Without this line, the
  // text typed for the old column would filter the new one.
  Ricerca->setText(Ordine().Where);
  CambiaOrdine(nullptr);
}

void TFRicerca::btApplicaFiltroClick() {
  Regole.AutoOpen = true;
  CambiaOrdine(nullptr);
}

void TFRicerca::btRimuoviFiltriClick() {
  Regole.RimuoviFiltri();
  // The box is emptied along with the rules, because CambiaOrdine reads it back as the ordering
  // column's value and would restore the filter.
  Ricerca->clear();
  CambiaOrdine(nullptr);
}

void TFRicerca::btNewClick() {
  if (!SUNuovo) return;
  bool aggiorna = false;
  SUNuovo(this, aggiorna);
  if (!aggiorna) return;
  // A new record changes none of the values CambiaOrdine compares; without this reset the grid
  // would not reload.
  OldiOrderBy = -999;
  OldRicerca.clear();
  CambiaOrdine(nullptr);
}

void TFRicerca::btApriClick() {
  const QString file = SelezionaRicercaSalvata(this, InfoRic.vDescrittore, InfoRic.vCodiceRicerca);
  // An empty name means the choice was cancelled, and choosing the file already in use changes
  // nothing.
  if (!file.isEmpty() && file.compare(InfoRic.vDescrittore, Qt::CaseInsensitive) != 0) ApriRicerca(file);
}

void TFRicerca::btModificaClick() {
  const QString file = ModificaRicerca(this, qFind->Database(), InfoRic.vDescrittore, InfoRic.vCodiceRicerca);
  // Unlike btApriClick, the same file is opened again, since its contents may have changed in the
  // wizard.
  if (!file.isEmpty()) ApriRicerca(file);
}

void TFRicerca::ApriRicerca(const QString& file) {
  setUpdatesEnabled(false);
  // Turns painting on again even when InitRicerca throws; otherwise the dialog would stay frozen
  // on screen.
  struct Updates {
    QWidget* w;
    ~Updates() { w->setUpdatesEnabled(true); }
  } updates{this};
  InitRicerca(InfoRic.vField, InfoRic.vCodiceRicerca, InfoRic.vColonna, InfoRic.vTipoRicerca, file, QString());
  // Has to follow InitRicerca, which rereads the rules, and precede CambiaOrdine, which builds the
  // SELECT from them.
  Regole.AggiungiWhere(Regole.vaddWHERE);
  // With the query closed, CambiaOrdine takes neither the column count nor the current row from
  // the old definition, whose fields may be different.
  qFind->Close();
  OldiOrderBy = -999;
  Ricerca->clear();
  CambiaOrdine(nullptr);
  AdattaDimensioni();
  if (PosizionaChiamante) PosizionaChiamante();
}

void TFRicerca::mnuCopiaClick() {
  WaitCursor wait;
  Griglia->CopiaInAppunti(true);
}

void TFRicerca::mnuExcelClick() {
  WaitCursor wait;
  Griglia->CopiaInExcel(true);
}

// Works on the text set in qFind, not on ultimoSQL_, which may hold a SELECT that was refused and
// never run.
void TFRicerca::EstraiFiltroOrdine(QString& filtro, QString& ordine) const {
  ::EstraiFiltroOrdine(qFind->SQL(), filtro, ordine);
}

// Outside the grid's rows too, the wheel moves one row per event, however large the delta: up goes
// to the previous row, down to the next.
void TFRicerca::wheelEvent(QWheelEvent* event) {
  if (!qFind->Active()) {
    QDialog::wheelEvent(event);
    return;
  }
  MuoviRecord(event->angleDelta().y() > 0 ? -1 : 1);
  event->accept();
}

// Returning true keeps the view from scrolling by itself, so the wheel changes the current row
// instead. With the query closed, the event takes its normal course.
bool TFRicerca::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Griglia->viewport() && event->type() == QEvent::Wheel && qFind->Active()) {
    MuoviRecord(static_cast<QWheelEvent*>(event)->angleDelta().y() > 0 ? -1 : 1);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
