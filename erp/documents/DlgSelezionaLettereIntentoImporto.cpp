/*
 * Spreads a document's amount over the declarations of intent that can cover it and writes the
 * result into the caller's LettereIntentoDoc dataset. InitPars must run first: it remembers the
 * caller's rows, loads the candidates into an in-memory selection and either settles the matter
 * itself or answers 1 for the user to choose. Each change of AssegnatoDoc goes through the
 * selection's edit and post events, which keep appoValoreDocumento (still to assign) and Residuo
 * in step; ElaboroIO silences the checks during the code's own writes, not this bookkeeping. Salva
 * replaces the caller's rows, Annulla puts the remembered ones back.
 */
#include "erp/documents/DlgSelezionaLettereIntentoImporto.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "erp/base/Amounts.h"
#include "erp/base/SelLettIntento.h"
#include "erp/base/SqlRowReader.h"
#include "erp/base/VatTables.h"
#include "erp/documents/DocumentHelpers.h"
#include "erp/documents/DocumentMessages.h"
#include "framework/config/XZT4Config.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XDatabase.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFields.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/kIMainFN.h"

using namespace sqlrows;

namespace {

// The decimals are asked for at each call, so roundings and comparisons follow the format the
// application has set for fnValoreIT.
int Dec() { return FormatiApplicazione().GetDecimali(fnValoreIT); }
long double R2(long double v) { return ArrotondaValore(Dec(), v); }
QString Valore(long double v) { return FormatiApplicazione().FormattaDisplay(fnValoreIT, v); }
void Avviso(const QString& testo) { MostraMessaggio(testo, mtWarning, {mbOK}); }

const QString kEccedeDocumento = QStringLiteral("L'importo eccede il totale documento da assegnare");
const QString kEccedeFattura = QString::fromUtf8(documentmsg::kEccedeFatturaIntento);
const QString kEccedeMassimo =
    QStringLiteral("L'importo eccede l'importo massimo assegnabile della lettera di intento");

// The columns of LettereIntento the selection carries.
struct Colonna {
  const char* nome;
  TFieldType tipo;
  int size;
};
// One list feeds the fields of the in-memory dataset (NuovaSelezione), the SELECT list (Elenco)
// and the values of each loaded row (Carica), which match by position. A new column must exist in
// LettereIntento; Carica reads a type other than date, float or integer as text.
const Colonna kColonne[] = {
    {"KLettera", ftInteger, 0},         {"IdContoTp", ftString, 2},           {"IdConto", ftString, 20},
    {"IdDogana", ftString, 20},         {"IdEsenzione", ftString, 10},        {"Anno", ftInteger, 0},
    {"NumLettIntento", ftString, 30},   {"DataLettIntento", ftDateTime, 0},   {"NumProtIntento", ftFloat, 0},
    {"DataProtIntento", ftDateTime, 0}, {"DataInizioIntento", ftDateTime, 0}, {"DataScadIntento", ftDateTime, 0},
    {"DataRevIntento", ftDateTime, 0},  {"FlTipoOperazione", ftInteger, 0},   {"Importo", ftFloat, 0},
    {"Descrizione", ftString, 255},     {"DsOperazione1", ftString, 255},     {"DsOperazione2", ftString, 255},
    {"FlStRegistro", ftInteger, 0},     {"FlSpeseBolliEse", ftInteger, 0},    {"DINProtTelematico", ftString, 17},
    {"DINProtDocumento", ftString, 6},  {"DINDataRicevuta", ftDateTime, 0},
};

// The grid: field, caption (empty: the field's name).
struct ColonnaGriglia {
  const char* campo;
  const char* titolo;
};
// The position here is the grid's column index, and AggiornaVista looks each name up in the
// selection, so an entry must name one of its fields.
const ColonnaGriglia kGriglia[] = {
    {"NumProtIntento", "Protocollo"},
    {"DataProtIntento", "Data"},
    {"DINProtTelematico", "Protocollo telematico"},
    {"DINProtDocumento", "Prot. documento"},
    {"DINDataRicevuta", "Data ricevuta"},
    {"_dsTipoOperazione", "Tipo operazione"},
    {"Importo", "Importo"},
    {"TotImportoLDI", "Ass. fattura"},
    {"Residuo", "Residuo"},
    {"AssegnatoDoc", "Assegnato"},
    {"NumLettIntento", "Num. lettera"},
    {"DataLettIntento", "Data lettera"},
    {"DataRevIntento", "Data revoca"},
};

// The field type alone cannot pick the amounts: NumProtIntento is a float as well, but is shown as
// a whole number.
bool CampoImporto(const QString& campo) {
  return campo == QLatin1String("Importo") || campo == QLatin1String("AssegnatoDoc") ||
         campo == QLatin1String("Residuo") || campo == QLatin1String("TotImportoLDI");
}

void SetNum(TDataSet* ds, const char* nome, long double v) { ds->FieldByName(QLatin1StringView(nome))->SetAsFloat(v); }

// The sums of what the other documents referring to an invoice assigned.
QString SqlImpAssAltreFatture(int FlTipoDocumento) {
  // The document's own key is left out (<> :KFatturaT), so that reopening a stored note does not
  // count its amount a second time. The placeholders take fixed text only; the two keys stay bound
  // parameters.
  auto somma = [](const char* tabella, const char* chiave, int tipo, const char* filtro) {
    return QStringLiteral(
               "SELECT SUM( D.Importo ) FROM LettereIntentoDoc D INNER JOIN %1 T ON T.%2 = D.KTestaDoc "
               "WHERE D.FlTipoDocumento = %3 AND T.KFatturaRif = :KFatturaRif AND T.%2 <> :KFatturaT%4")
        .arg(QString::fromLatin1(tabella), QString::fromLatin1(chiave), QString::number(tipo),
             QString::fromLatin1(filtro));
  };
  // Kinds 1 and 102 share FattureCliTeste and the assignments stored under kind 1, and are told
  // apart by T.FlTipoDoc. A kind not listed gives an empty statement, which
  // GetImportoAssegnatoAltreFatture turns into 0.
  switch (FlTipoDocumento) {
    case 1: return somma("FattureCliTeste", "KFattCliT", 1, " AND T.FlTipoDoc <> 2");   // XSQLCalcolaImpAssFtVen
    case 11: return somma("FattureForTeste", "KFattForT", 11, "");                      // XSQLCalcolaImpAssFtAcq
    case 13: return somma("FattureAutTeste", "KFattAutT", 13, "");                      // XSQLCalcolaImpAssAutoF
    case 21: return somma("CLVFattureTeste", "KFattureTT", 21, "");                     // XSQLCalcolaImpAssFtTer
    case 102: return somma("FattureCliTeste", "KFattCliT", 1, " AND T.FlTipoDoc = 2");  // XSQLCalcolaImpAssParc
    default: return {};
  }
}

// The prefix obliges the statements that use this list to give LettereIntento the alias L.
QString Elenco() {
  QStringList c;
  for (const Colonna& col : kColonne) c << QStringLiteral("L.") + QString::fromLatin1(col.nome);
  return c.join(QStringLiteral(", "));
}

}  // namespace

// Builds and connects the controls without reading any data. The selection exists only after
// InitPars, which is why the handlers test selezione_ before they act.
TfDlgSelezionaLettereIntentoImporto::TfDlgSelezionaLettereIntentoImporto(QWidget* owner)
    : TfdlgBase(owner),
      grid_(new QTableWidget(Contenuto)),
      navigatore_(new QToolBar(Contenuto)),
      descrizione_(new QLabel(Contenuto)),
      operazione1_(new QLabel(Contenuto)),
      operazione2_(new QLabel(Contenuto)),
      assegnato_(new QLineEdit(Contenuto)),
      totaleDocumento_(new QLabel(Contenuto)),
      totaleAssegnato_(new QLabel(Contenuto)) {
  setObjectName(QStringLiteral("fDlgSelezionaLettereIntentoImporto"));
  setWindowTitle(QStringLiteral("Selezione importi lettere di intento"));
  grid_->setObjectName(QStringLiteral("grSelLettIntento"));
  grid_->setColumnCount(int(std::size(kGriglia)));
  QStringList titoli;
  for (const auto& c : kGriglia) titoli << QString::fromUtf8(c.titolo);
  grid_->setHorizontalHeaderLabels(titoli);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
  assegnato_->setObjectName(QStringLiteral("AssegnatoDoc"));
  assegnato_->setAlignment(Qt::AlignRight);

  // The dataset's cursor moves first; AggiornaVista then brings the grid's current cell to the
  // same record.
  auto muovi = [this](auto passo) {
    if (!selezione_ || !selezione_->Active()) return;
    passo(selezione_);
    AggiornaVista();
  };
  navigatore_->addAction(QStringLiteral("|<"), this, [=] { muovi([](TDataSet* d) { d->First(); }); });
  navigatore_->addAction(QStringLiteral("<"), this, [=] { muovi([](TDataSet* d) { d->Prior(); }); });
  navigatore_->addAction(QStringLiteral(">"), this, [=] { muovi([](TDataSet* d) { d->Next(); }); });
  navigatore_->addAction(QStringLiteral(">|"), this, [=] { muovi([](TDataSet* d) { d->Last(); }); });
  navigatore_->addAction(QStringLiteral("Modifica"), this, [this] { assegnato_->setFocus(); });
  // Raises the signal that Enter would raise, so a typed amount takes the same path through the
  // handler below.
  navigatore_->addAction(QStringLiteral("Conferma"), this, [this] { emit assegnato_->editingFinished(); });
  // Rewriting the text from the row also resets the field's modified mark, so the discarded amount
  // is not applied when the focus leaves later.
  navigatore_->addAction(QStringLiteral("Annulla modifica"), this, [this] { AggiornaPannello(); });

  acSeleziona_ = new QAction(QStringLiteral("Seleziona/Deseleziona"), this);
  acSeleziona_->setShortcut(QKeySequence(Qt::Key_F11));
  acSelezionaTutto_ = new QAction(QStringLiteral("Seleziona tutto"), this);
  acSelezionaTutto_->setShortcut(QKeySequence(Qt::Key_F12));
  acAnnullaSelezioni_ = new QAction(QStringLiteral("Annulla tutte le selezioni"), this);
  for (QAction* a : {acSeleziona_, acSelezionaTutto_, acAnnullaSelezioni_}) {
    // Being among the grid's actions puts each one in its context menu; the window-wide context
    // lets the shortcuts work while another control has the focus.
    a->setShortcutContext(Qt::WindowShortcut);
    grid_->addAction(a);
    addAction(a);
  }
  connect(acSeleziona_, &QAction::triggered, this, [this] {
    SelezionaRigo();
    AggiornaVista();
  });
  connect(acSelezionaTutto_, &QAction::triggered, this, [this] {
    SelezionaTutto(true);
    AggiornaVista();
  });
  connect(acAnnullaSelezioni_, &QAction::triggered, this, [this] {
    SelezionaTutto(false);
    AggiornaVista();
  });
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int, int) {
    SelezionaRigo();
    AggiornaVista();
  });
  connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    // Grid rows count from 0 and records from 1, so grid row 2 is record 3. When both already
    // agree there is nothing to move.
    if (!selezione_ || !selezione_->Active() || row < 0 || row + 1 == selezione_->RecNo()) return;
    selezione_->SetRecNo(row + 1);
    AggiornaPannello();
  });
  connect(assegnato_, &QLineEdit::editingFinished, this, [this] {
    // Only a value the user typed (focus changes finish the edit too).
    if (!assegnato_->isModified() || !selezione_ || !selezione_->Active() || selezione_->IsEmpty()) return;
    // Cleared before the amount is applied: a warning box takes the focus and can finish the edit
    // again, and that second signal must find nothing to do.
    assegnato_->setModified(false);
    bool ok = false;
    QString testo = assegnato_->text().trimmed();
    // Amounts are typed with a point for thousands and a comma for decimals: "1.234,56" becomes
    // "1234.56" before the conversion.
    testo.remove(QLatin1Char('.'));
    testo.replace(QLatin1Char(','), QLatin1Char('.'));
    const double v = testo.isEmpty() ? 0 : testo.toDouble(&ok);
    // An empty field counts as 0 and takes the assignment off. Text that is no number assigns
    // nothing, and the refresh below writes the stored amount back.
    if (ok || testo.isEmpty()) ImpostaAssegnato(v);
    AggiornaVista();
  });

  auto* layout = new QVBoxLayout(Contenuto);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid_, 1);
  layout->addWidget(navigatore_);
  auto* pannello = new QGridLayout;
  pannello->addWidget(new QLabel(QStringLiteral("Descrizione"), Contenuto), 0, 0);
  pannello->addWidget(descrizione_, 0, 1, 1, 3);
  pannello->addWidget(new QLabel(QStringLiteral("Operazione specifica:"), Contenuto), 1, 0);
  pannello->addWidget(operazione1_, 1, 1, 1, 3);
  pannello->addWidget(operazione2_, 2, 1, 1, 3);
  pannello->addWidget(new QLabel(QStringLiteral("Assegnato:"), Contenuto), 3, 0);
  pannello->addWidget(assegnato_, 3, 1);
  pannello->addWidget(new QLabel(QStringLiteral("Totale documento da assegnare:"), Contenuto), 4, 0);
  pannello->addWidget(totaleDocumento_, 4, 1);
  pannello->addWidget(new QLabel(QStringLiteral("Totale assegnato:"), Contenuto), 4, 2);
  pannello->addWidget(totaleAssegnato_, 4, 3);
  layout->addLayout(pannello);

  btOk->setText(QStringLiteral("&Salva"));
  btAnnulla->setText(QStringLiteral("&Annulla"));
  // The buttons must not close the dialog directly: Salva may refuse and leave it open, and
  // Annulla has to restore the caller's rows before closing.
  disconnect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  disconnect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);
  connect(btOk, &QPushButton::clicked, this, [this] { Salva(); });
  connect(btAnnulla, &QPushButton::clicked, this, [this] { Annulla(); });
  // F10 saves from any control of the dialog.
  auto* salva = new QAction(QStringLiteral("&Salva"), this);
  salva->setShortcut(QKeySequence(Qt::Key_F10));
  salva->setShortcutContext(Qt::WindowShortcut);
  addAction(salva);
  connect(salva, &QAction::triggered, this, [this] {
    // A shortcut does not move the focus, so an amount still being typed is applied here first. If
    // it is refused, the row keeps its former amount and Salva judges the total with that.
    emit assegnato_->editingFinished();
    Salva();
  });
  resize(900, 480);
}

TfDlgSelezionaLettereIntentoImporto::~TfDlgSelezionaLettereIntentoImporto() = default;

// The dialog's own connection wins over the one of the base rules module; with neither, an
// exception stops the work before any statement runs.
TXDatabase& TfDlgSelezionaLettereIntentoImporto::Db() const {
  if (database_) return *database_;
  if (!DMIBbas) throw XException(QStringLiteral("Modulo delle regole di base non disponibile"));
  return DMIBbas->Database();
}

// A note tied to an invoice draws on what that invoice assigned to its declarations, not on their
// whole amount.
bool TfDlgSelezionaLettereIntentoImporto::NotaConRiferimento() const {
  return InternalParamSelLettereIntento.NotaVariazione != 0 && InternalParamSelLettereIntento.KFatturaRif != 0;
}

// Here the arithmetic turns round: the note gives amount back to the declaration, so assigning
// makes Residuo grow. With a declaration of 1000 and a Residuo of 300, up to 700 can be given
// back.
bool TfDlgSelezionaLettereIntentoImporto::NotaCreditoSenzaRiferimento() const {
  return InternalParamSelLettereIntento.NotaVariazione == -1 && InternalParamSelLettereIntento.KFatturaRif == 0;
}

// Creates the empty selection. The fields added after the table's columns must keep the order in
// which Carica appends their values.
std::unique_ptr<TXCustomClientDataSet> TfDlgSelezionaLettereIntentoImporto::NuovaSelezione() {
  auto ds = std::make_unique<TXCustomClientDataSet>();
  for (const Colonna& c : kColonne) ds->FieldDefs().Add(QString::fromLatin1(c.nome), c.tipo, c.size);
  ds->FieldDefs().Add(QStringLiteral("AssegnatoDoc"), ftFloat, 0);
  ds->FieldDefs().Add(QStringLiteral("Residuo"), ftFloat, 0);
  ds->FieldDefs().Add(QStringLiteral("TotImportoLDI"), ftFloat, 0);
  // The kind's text: FlTipoOperazione is never edited here, so it is read
  // once with the row.
  ds->FieldDefs().Add(QStringLiteral("_dsTipoOperazione"), ftString, 30);
  ds->CreateDataSet();
  return ds;
}

// Copies the rows of the statement into the selection, turning each column into the type declared
// in kColonne and keeping nulls as nulls. It must run before CollegaEventi, whose events refuse
// inserts.
void TfDlgSelezionaLettereIntentoImporto::Carica(TXCustomClientDataSet* ds, const QString& sql,
                                                 const QVariantMap& params, bool nc) {
  TXDatabase& db = Db();
  for (const SqlRow& r : AllRows(db, sql, params)) {
    QVariantList v;
    for (const Colonna& c : kColonne) {
      const QString nome = QString::fromLatin1(c.nome);
      if (r.IsNull(nome)) {
        v << QVariant();
      } else if (c.tipo == ftDateTime) {
        v << MidnightOf(r.Day(nome));
      } else if (c.tipo == ftFloat) {
        v << QVariant::fromValue(r.Amount(nome));
      } else if (c.tipo == ftInteger) {
        v << r.Int(nome);
      } else {
        v << r.Text(nome);
      }
    }
    // TotImportoLDI is the ceiling the later checks compare with: for a note tied to an invoice,
    // what that invoice assigned to the declaration; otherwise the declaration's full Importo.
    const long double tot = nc ? r.Amount(QStringLiteral("TotImportoLDI")) : r.Amount(QStringLiteral("Importo"));
    // AssegnatoDoc and Residuo start at 0, and InitPars fills Residuo afterwards. The description
    // is cut to 30 characters, the size of its field.
    v << QVariant::fromValue(0.0L) << QVariant::fromValue(0.0L) << QVariant::fromValue(tot)
      << sellettintento::DescrizioneTipoOperazione(db, r.Int(QStringLiteral("FlTipoOperazione"))).left(30);
    ds->AppendRecord(v);
  }
  ds->First();
}

// From here on the set of rows is fixed: amounts can change, but inserts and deletes are aborted.
// An edit goes through PrimaDellaModifica, the validation of AssegnatoDoc and PrimaDelSalvataggio,
// in that order.
void TfDlgSelezionaLettereIntentoImporto::CollegaEventi(TXCustomClientDataSet* ds) {
  ds->BeforeEdit = [this](TDataSet*) { PrimaDellaModifica(); };
  ds->BeforePost = [this](TDataSet*) { PrimaDelSalvataggio(); };
  ds->BeforeInsert = [](TDataSet*) { Abort(); };
  ds->BeforeDelete = [](TDataSet*) { Abort(); };
  // A refused value never reaches the row.
  ds->FieldByName(QStringLiteral("AssegnatoDoc"))->OnValidate = [this](TXField* f) {
    if (!ElaboroIO && !ControllaValoreAssegnato(f)) Abort();
  };
}

// The amount before the edit is kept because the checks and the totals work on the difference
// between old and new. It holds for the one row in edit, until the next edit begins.
void TfDlgSelezionaLettereIntentoImporto::PrimaDellaModifica() {
  OldValoreAss = NumeroCampoObbligatorio(selezione_, "AssegnatoDoc");
}

// Last check and bookkeeping of a changed row. An Abort comes before any total is touched, so a
// refused post leaves appoValoreDocumento and Residuo as they were.
void TfDlgSelezionaLettereIntentoImporto::PrimaDelSalvataggio() {
  const tParamSelLettereIntento& P = InternalParamSelLettereIntento;
  TXField* campo = selezione_->FieldByName(QStringLiteral("AssegnatoDoc"));
  const long double assegnato = campo->AsFloat();
  if (!ElaboroIO) {
    if (!ControllaValoreAssegnato(campo)) Abort();
    // The rule on the declaration's capacity is skipped for credit notes, which give amount back
    // instead of using it.
    if (P.NotaVariazione != -1 && DMIBbas &&
        !DMIBbas->BBAS_TestLetteraIntentoImporto(P.FlTipoDocumento, InteroCampo(selezione_, QStringLiteral("KLettera")),
                                                 P.KTestaDoc, P.IdConto, assegnato, true))
      Abort();
  }
  // Runs under ElaboroIO too, since the assignments made by code must lower the amount left. With
  // 1000 left, raising a row from 100 to 400 leaves 700.
  appoValoreDocumento += OldValoreAss - assegnato;
  const long double residuo = NumeroCampoObbligatorio(selezione_, "Residuo");
  // The same change moves Residuo the opposite way for a credit note without an invoice: from 100
  // to 400 adds 300 there and takes off 300 in the other cases.
  SetNum(selezione_, "Residuo",
         NotaCreditoSenzaRiferimento() ? residuo + assegnato - OldValoreAss : residuo + OldValoreAss - assegnato);
}

// Adds the rows by index, without moving the cursor or ending a pending edit. With stored amounts
// 300 and 200, and the second being changed to 250, the answer is 500 + 250 - 200 = 550.
long double TfDlgSelezionaLettereIntentoImporto::ValoreTotAss() const {
  if (!selezione_ || !selezione_->Active()) return 0;
  TXField* f = selezione_->FieldByName(QStringLiteral("AssegnatoDoc"));
  long double somma = 0;
  const int n = selezione_->RecordCount();
  for (int i = 0; i < n; ++i) {
    const QVariant v = selezione_->ValueAt(i, f);
    somma += AmountOf(v);
  }
  // The row being edited counts with its new value.
  if (selezione_->State() == dsEdit) somma += f->AsFloat() - AmountOf(f->OldValue());
  return somma;
}

// Toggles the current row: an assigned one goes back to 0, a free one takes as much as it can of
// what is left. With 1000 to assign, a row of Residuo 600 takes 600 and the next, of 900, takes
// 400 and keeps 500.
void TfDlgSelezionaLettereIntentoImporto::SelezionaRigo() {
  if (!selezione_ || !selezione_->Active() || selezione_->IsEmpty()) return;
  const tParamSelLettereIntento& P = InternalParamSelLettereIntento;
  const bool prima = ElaboroIO;
  // The amount is computed within its limits, so the checks and their messages are held back; the
  // previous value is put back on every way out because callers may have set the flag themselves.
  ElaboroIO = true;
  try {
    selezione_->Edit();
    if (ConfrontaValori(6, NumeroCampoObbligatorio(selezione_, "AssegnatoDoc"), 0) != 0) {
      SetNum(selezione_, "AssegnatoDoc", 0);
    } else if (ConfrontaValori(6, appoValoreDocumento, 0) != 0) {
      const long double residuo = NumeroCampoObbligatorio(selezione_, "Residuo");
      if (P.NotaVariazione == 0) {
        // A declaration with nothing left stays unassigned instead of receiving zero or a negative
        // amount.
        if (residuo > 0) SetNum(selezione_, "AssegnatoDoc", std::min(residuo, appoValoreDocumento));
      } else {
        // For a credit note without an invoice, the limit is what has been used so far: with
        // TotImportoLDI 1000 and Residuo 300 it is -300 + 1000 = 700.
        const long double disponibile =
            NotaCreditoSenzaRiferimento()
                ? R2(residuo * P.NotaVariazione + NumeroCampoObbligatorio(selezione_, "TotImportoLDI"))
                : residuo;
        SetNum(selezione_, "AssegnatoDoc", std::min(disponibile, appoValoreDocumento));
      }
    }
    selezione_->Post();
  } catch (...) {
    // A failed post would leave the row in edit, so it is cancelled before the exception goes on.
    if (selezione_->State() == dsEdit) selezione_->Cancel();
    ElaboroIO = prima;
    throw;
  }
  ElaboroIO = prima;
}

// Walks the selection and toggles the rows that are not yet in the wanted state. Selecting stops
// assigning once nothing is left, so rows in the order of the selection are served first.
void TfDlgSelezionaLettereIntentoImporto::SelezionaTutto(bool Seleziona) {
  if (!selezione_ || !selezione_->Active()) return;
  // The loop moves the cursor, so the record the user stood on is noted here and restored at the
  // end.
  const int rec = selezione_->RecNo();
  setUpdatesEnabled(false);
  try {
    if (selezione_->State() == dsEdit) selezione_->Cancel();
    for (selezione_->First(); !selezione_->Eof(); selezione_->Next()) {
      const bool assegnato = ConfrontaValori(6, NumeroCampoObbligatorio(selezione_, "AssegnatoDoc"), 0) != 0;
      // SelezionaRigo only toggles, hence the test: without it, selecting would clear the rows
      // already assigned and deselecting would fill the free ones.
      if (Seleziona ? !assegnato && ConfrontaValori(6, appoValoreDocumento, 0) != 0 : assegnato) SelezionaRigo();
    }
  } catch (const std::exception& e) {
    // An error ends the loop with a message instead of leaving the method, so the cursor and the
    // repainting are still restored below. Rows already toggled keep their new amounts.
    MostraMessaggio(QString::fromUtf8(e.what()), mtInformation, {mbOK});
  }
  if (rec > 0) selezione_->SetRecNo(rec);
  setUpdatesEnabled(true);
}

// Empties the caller's dataset of assignments. Both ways of storing a result start here, so the
// new rows replace the old ones instead of adding to them.
void TfDlgSelezionaLettereIntentoImporto::CancellaAssegnazioni() {
  TDataSet* ds = InternalParamSelLettereIntento.dsLettereIntentoDoc;
  if (!ds) return;
  // A half-entered row is dropped first, so the loop below meets stored rows only.
  if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Cancel();
  ds->First();
  while (!ds->IsEmpty()) ds->Delete();
}

// Appends one assignment to the caller's dataset. The amount arrives with its final sign.
void TfDlgSelezionaLettereIntentoImporto::AggiungiAssegnazione(int KLettera, long double importo) {
  const tParamSelLettereIntento& P = InternalParamSelLettereIntento;
  TDataSet* ds = P.dsLettereIntentoDoc;
  ds->Append();
  auto imposta = [&](const char* nome, const QVariant& v) {
    // The key fields are filled only where the caller's dataset has them, while Importo below is
    // asked for without that tolerance.
    if (TXField* f = ds->FindField(QLatin1StringView(nome))) f->SetValue(v);
  };
  imposta("FlTipoDocumento", P.FlTipoDocumento);
  imposta("KTestaDoc", P.KTestaDoc);
  imposta("KLettera", KLettera);
  ds->FieldByName(QStringLiteral("Importo"))->SetAsFloat(importo);
  ds->Post();
}

// Turns the selection into the caller's rows, dropping the ones that were there. It checks no
// total: Salva does that before calling it.
void TfDlgSelezionaLettereIntentoImporto::SalvaAssegnazioni() {
  const bool prima = ElaboroIO;
  ElaboroIO = true;
  CancellaAssegnazioni();
  const int nota = InternalParamSelLettereIntento.NotaVariazione;
  if (selezione_ && selezione_->Active()) {
    for (selezione_->First(); !selezione_->Eof(); selezione_->Next()) {
      const long double a = NumeroCampoObbligatorio(selezione_, "AssegnatoDoc");
      // Rows with no amount leave no assignment. The user works with positive figures and the sign
      // comes from the kind of note: 250 on a credit note (-1) is stored as -250.
      if (a > 0) AggiungiAssegnazione(InteroCampo(selezione_, QStringLiteral("KLettera")), nota != 0 ? a * nota : a);
    }
  }
  ElaboroIO = prima;
}

// Remembers the caller's rows for RipristinaAssegnazioni, in one of two ways. A CDSSavePoint of -1
// means that the copy in righeSalvate_ is the one to use.
void TfDlgSelezionaLettereIntentoImporto::SalvaCopia() {
  TDataSet* ds = InternalParamSelLettereIntento.dsLettereIntentoDoc;
  righeSalvate_.clear();
  CDSSavePoint = -1;
  auto* cds = dynamic_cast<TXCustomClientDataSet*>(ds);
  if (cds && cds->LogChanges()) {
    // The client dataset's own log of changes takes them back: the caller's
    // fields and change log stay as they were.
    if (cds->State() == dsEdit || cds->State() == dsInsert) cds->Post();
    // The pending row was posted just above so that the save point includes it; going back to the
    // point then keeps that row.
    CDSSavePoint = cds->SavePoint();
    return;
  }
  // Any other dataset: its rows, field by field.
  for (ds->First(); !ds->Eof(); ds->Next()) {
    QVariantList v;
    // Calculated and lookup values are copied too, so that position i of the copy stays the i-th
    // field when the rows are written back.
    for (TXField* f : ds->Fields()) v << f->AsVariant();
    righeSalvate_ << v;
  }
  ds->First();
}

// Brings the caller's dataset back to the state SalvaCopia saw, undoing whatever InitPars or
// SalvaAssegnazioni wrote.
void TfDlgSelezionaLettereIntentoImporto::RipristinaAssegnazioni() {
  TDataSet* ds = InternalParamSelLettereIntento.dsLettereIntentoDoc;
  if (!ds) return;
  const bool prima = ElaboroIO;
  ElaboroIO = true;
  if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Cancel();
  if (CDSSavePoint >= 0) {
    auto* cds = dynamic_cast<TXCustomClientDataSet*>(ds);
    // Goes back only if the change log still reaches the saved point; a shorter log has nothing
    // from after that point to undo.
    if (cds->SavePoint() >= CDSSavePoint) cds->SetSavePoint(CDSSavePoint);
  } else {
    CancellaAssegnazioni();
    for (const QVariantList& v : righeSalvate_) {
      ds->Append();
      // Only data fields are written back, which is why the copy holds all of them: skipping one
      // does not shift the others.
      for (int i = 0; i < v.size() && i < ds->FieldCount(); ++i)
        if (ds->Fields()[size_t(i)]->FieldKind() == fkData) ds->Fields()[size_t(i)]->SetValue(v[i]);
      ds->Post();
    }
  }
  ds->First();
  ElaboroIO = prima;
}

// Judges a new amount for the row in edit, showing a warning when it refuses. It is called while
// the field is validated and again before the post, so it reads totals but changes none.
bool TfDlgSelezionaLettereIntentoImporto::ControllaValoreAssegnato(TXField* Campo) {
  const tParamSelLettereIntento& P = InternalParamSelLettereIntento;
  const long double nuovo = Campo->AsFloat();
  // The stored rows' total (this row before the edit): what is no longer to
  // assign. Read while a value is being validated, the field answers that
  // value on every row, so the rows are not summed here.
  const long double somma = P.ValoreDocumento - appoValoreDocumento;
  // Takes the row's old amount out and puts the new one in. For a document of 1000 with 400 left
  // and 100 on this row, 500 gives 600 - 100 + 500 = 1000 and passes; 501 is refused.
  const long double totale = R2(somma - OldValoreAss + nuovo);
  if (ConfrontaValori(Dec(), totale, P.ValoreDocumento) > 0) {
    Avviso(kEccedeDocumento);
    return false;
  }
  if (P.NotaVariazione == 0) return true;
  const long double residuo = NumeroCampoObbligatorio(selezione_, "Residuo");
  if (P.KFatturaRif != 0) {
    // Adds the old amount back to Residuo before applying the new one with the note's sign. On a
    // credit note with Residuo 500 and 100 already on the row, 700 gives 500 + 100 - 700 = -100,
    // more than the invoice has left.
    const long double g = R2(residuo + OldValoreAss + nuovo * P.NotaVariazione);
    if (P.NotaVariazione == -1 && ConfrontaValori(Dec(), g, 0) < 0) {
      Avviso(kEccedeFattura);
      return false;
    }
    if (P.NotaVariazione == 1 && ConfrontaValori(Dec(), g, NumeroCampoObbligatorio(selezione_, "Importo")) > 0) {
      Avviso(kEccedeMassimo);
      return false;
    }
    return true;
  }
  if (P.NotaVariazione == -1) {
    const long double g = R2(residuo - OldValoreAss + nuovo * P.NotaVariazione);
    if (ConfrontaValori(Dec(), g, NumeroCampoObbligatorio(selezione_, "TotImportoLDI")) > 0) {
      Avviso(kEccedeMassimo);
      return false;
    }
  }
  return true;
}

// What the other documents referring to invoice KFatturaRif assigned, document KFatturaT excluded.
// Credit notes are stored as negative amounts, so they lower the sum.
long double TfDlgSelezionaLettereIntentoImporto::GetImportoAssegnatoAltreFatture(int FlTipoDocumento, int KFatturaRif,
                                                                                 int KFatturaT) {
  const QString sql = SqlImpAssAltreFatture(FlTipoDocumento);
  if (sql.isEmpty()) return 0;
  const auto r = FirstRowValues(
      Db(), sql, {{QStringLiteral("KFatturaRif"), KFatturaRif}, {QStringLiteral("KFatturaT"), KFatturaT}});
  return r ? AmountOf(r->value(0)) : 0;
}

// Answers 1 when the user has to choose in the dialog, 0 when there is nothing to ask and -1 when
// the only declaration cannot take the amount. On 1 the selection holds just a proposal, which
// Salva writes; on 0 the caller's rows may already have been replaced.
int TfDlgSelezionaLettereIntentoImporto::InitPars(tParamSelLettereIntento& Param) {
  // The destructor restores the flag on each of the many returns and on an exception; a flag left
  // on would silence the checks on the user's own entries.
  struct Elaboro {
    bool& flag;
    bool prima;
    explicit Elaboro(bool& f) : flag(f), prima(f) { flag = true; }
    ~Elaboro() { flag = prima; }
  } elaboro(ElaboroIO);
  TXDatabase& db = Db();
  // Without an account, a date or an assignment row to start from, the caller's dataset stays as
  // it is.
  if (Param.IdConto.isEmpty() || Param.DataDocumento == 0 || !Param.dsLettereIntentoDoc ||
      Param.dsLettereIntentoDoc->IsEmpty())
    return 0;
  if (!FirstRowValues(db, QStringLiteral("SELECT KLettera FROM LettereIntento WHERE KLettera = :KLettera"),
                      {{QStringLiteral("KLettera"), Param.KLettera}}))
    return 0;
  InternalParamSelLettereIntento = Param;
  tParamSelLettereIntento& P = InternalParamSelLettereIntento;
  SalvaCopia();
  // Changes the dialog's copy only. An increasing note without an invoice uses the declaration as
  // an ordinary document does, so it follows those rules from here on.
  if (P.NotaVariazione == 1 && P.KFatturaRif == 0) P.NotaVariazione = 0;
  appoValoreDocumento = P.ValoreDocumento;
  totaleDocumento_->setText(Valore(appoValoreDocumento));
  const bool cliente = P.IdContoTp == QLatin1String("CL");
  const bool nc = P.NotaVariazione != 0 && P.KFatturaRif != 0;
  // Which columns make sense depends on the case: protocol data for customers (CL), the invoice's
  // share when there is a reference invoice, the full amount when the note is not limited to that
  // share.
  for (int c = 0; c < grid_->columnCount(); ++c) {
    const QString campo = QString::fromLatin1(kGriglia[c].campo);
    bool mostra = true;
    if (campo == QLatin1String("NumProtIntento") || campo == QLatin1String("DataProtIntento")) mostra = cliente;
    if (campo == QLatin1String("TotImportoLDI")) mostra = P.KFatturaRif != 0;
    if (campo == QLatin1String("Importo")) mostra = !nc;
    grid_->setColumnHidden(c, !mostra);
  }
  const int dec = Dec();
  if (nc) {
    // XSQLCercaLettereDoc: the declarations the invoice used.
    QVariantMap p{{QStringLiteral("FlTipoDocumento"), P.FlTipoDocumento}, {QStringLiteral("KTestaDoc"), P.KFatturaRif}};
    QStringList segnaposti;
    for (const SqlRow& r : AllRows(db,
                                   QStringLiteral("SELECT KLettera FROM LettereIntentoDoc WHERE FlTipoDocumento = "
                                                  ":FlTipoDocumento AND KTestaDoc = :KTestaDoc"),
                                   p)) {
      // Each declaration gets a parameter of its own (K0, K1 and so on), so the IN list is built
      // from names while the keys stay bound values.
      const QString nome = QStringLiteral("K%1").arg(segnaposti.size());
      segnaposti << QLatin1Char(':') + nome;
      p.insert(nome, r.Int(QStringLiteral("KLettera")));
    }
    if (segnaposti.isEmpty()) return 0;
    cdsSelLettIntentoNC_ = NuovaSelezione();
    const QString sql =
        QStringLiteral(
            "SELECT %1, (SELECT SUM( D.Importo ) FROM LettereIntentoDoc D WHERE D.KLettera = L.KLettera "
            "AND D.FlTipoDocumento = :FlTipoDocumento AND D.KTestaDoc = :KTestaDoc) AS TotImportoLDI "
            "FROM LettereIntento L WHERE L.KLettera IN ( %2 ) ORDER BY L.DataLettIntento, L.NumLettIntento")
            .arg(Elenco(), segnaposti.join(QStringLiteral(", ")));
    Carica(cdsSelLettIntentoNC_.get(), sql, p, true);
    selezione_ = cdsSelLettIntentoNC_.get();
    const long double altre = GetImportoAssegnatoAltreFatture(P.FlTipoDocumento, P.KFatturaRif, P.KTestaDoc);
    for (selezione_->First(); !selezione_->Eof(); selezione_->Next()) {
      selezione_->Edit();
      // For an invoice that assigned 1000 to its one declaration, another credit note stored as
      // -300 leaves 700 for this one.
      SetNum(selezione_, "Residuo", ArrotondaValore(dec, altre + NumeroCampoObbligatorio(selezione_, "TotImportoLDI")));
      selezione_->Post();
    }
  } else {
    // A negative Anno stands for the year of the document's date: -1 with a document of 15 March
    // 2024 gives 2024. An Anno of 0 stays 0 and leaves the year out of the search.
    const int anno = P.Anno < 0 ? dateFromDayNumber(P.DataDocumento).year() : P.Anno;
    QVariantMap p{{QStringLiteral("IdContoTp"), TextParam(P.IdContoTp)},
                  {QStringLiteral("IdConto"), TextParam(P.IdConto)},
                  {QStringLiteral("DataDoc"), MidnightOf(P.DataDocumento)},
                  {QStringLiteral("IdEsenzione"), TextParam(P.IdEsenzione)}};
    QString sql =
        QStringLiteral("SELECT %1 FROM LettereIntento L WHERE L.FlTipoOperazione <> 2 AND L.IdContoTp = :IdContoTp")
            .arg(Elenco());
    // With FlDogana 1 the declarations that carry a customs code are offered too, whatever account
    // they belong to.
    sql += P.FlDogana == 1
               ? QStringLiteral(" AND (L.IdConto = :IdConto OR (L.IdDogana IS NOT NULL AND L.IdDogana <> ''))")
               : QStringLiteral(" AND L.IdConto = :IdConto");
    if (anno != 0) {
      // A declaration revoked later than the document's date could still be used on that date, so
      // it stays in the list. With no year, neither condition is applied.
      sql += QStringLiteral(" AND L.Anno = :Anno AND (L.DataRevIntento IS NULL OR L.DataRevIntento > :DataRev)");
      p.insert(QStringLiteral("Anno"), anno);
      p.insert(QStringLiteral("DataRev"), MidnightOf(P.DataDocumento));
    }
    // Customers' declarations count from their protocol date, the others from the date of the
    // letter itself.
    sql += cliente ? QStringLiteral(" AND L.DataProtIntento <= :DataDoc")
                   : QStringLiteral(" AND L.DataLettIntento <= :DataDoc");
    sql += QStringLiteral(" AND L.IdEsenzione = :IdEsenzione ORDER BY L.DataLettIntento, L.NumLettIntento");
    cdsSelLettIntento_ = NuovaSelezione();
    Carica(cdsSelLettIntento_.get(), sql, p, false);
    selezione_ = cdsSelLettIntento_.get();
    for (selezione_->First(); !selezione_->Eof(); selezione_->Next()) {
      const int k = InteroCampo(selezione_, QStringLiteral("KLettera"));
      // What is left is the declared amount less what CalcolaTotLettIntento reports as used. With
      // 10000 declared, 7000 used and 2000 of that taken by the invoice's own pro-forma, the
      // correction below brings 3000 up to 5000.
      long double residuo =
          ArrotondaValore(dec, NumeroCampoObbligatorio(selezione_, "TotImportoLDI") -
                                   DMIBbas->CalcolaTotLettIntento(P.FlTipoDocumento, k, P.KTestaDoc, P.IdConto));
      if (P.FlTipoDocumento == 1 && P.KProforma != 0) {
        // XSQLLeggiIntentoProforma: what the pro-forma took counts back.
        for (const SqlRow& r :
             AllRows(db,
                     QStringLiteral("SELECT Importo FROM LettereIntentoDoc WHERE FlTipoDocumento = "
                                    ":FlTipoDocumento AND KLettera = :KLettera AND KTestaDoc = :KTestaDoc"),
                     {{QStringLiteral("FlTipoDocumento"), P.FlTipoDocumento},
                      {QStringLiteral("KLettera"), k},
                      {QStringLiteral("KTestaDoc"), P.KProforma}}))
          residuo = ArrotondaValore(dec, residuo + r.Amount(QStringLiteral("Importo")));
      }
      selezione_->Edit();
      SetNum(selezione_, "Residuo", residuo);
      selezione_->Post();
    }
  }
  // Connected only now, because loading had to insert rows and these events refuse that. The
  // writes that follow need them, since they keep the amount left up to date.
  CollegaEventi(selezione_);
  selezione_->First();
  const bool flMulti = ConfigStore().BBAS05()->FlAssegnaMulti();
  const bool multi = flMulti && selezione_->RecordCount() > 1;
  TDataSet* doc = P.dsLettereIntentoDoc;
  // None or several declarations. A single one is settled further down without the dialog,
  // whatever the setting for multiple assignment.
  if (selezione_->RecordCount() != 1) {
    // The declarations the document already uses.
    QList<int> usate;
    for (doc->First(); !doc->Eof(); doc->Next()) usate << InteroCampo(doc, QStringLiteral("KLettera"));
    for (selezione_->First(); !selezione_->Eof(); selezione_->Next()) {
      const int k = InteroCampo(selezione_, QStringLiteral("KLettera"));
      for (int u : usate) {
        if (u != k) continue;
        if (!flMulti) {
          selezione_->Edit();
          // Without multiple assignment, the first declaration already in use takes the whole
          // amount. Posting it brings the amount left to 0, so a second one in use gets 0 and
          // SalvaAssegnazioni leaves it out.
          SetNum(selezione_, "AssegnatoDoc", appoValoreDocumento);
          selezione_->Post();
          break;
        }
        // Declarations the document already uses draw on the amount first; SelezionaTutto then
        // spreads the remainder over the others.
        SelezionaRigo();
      }
    }
    if (flMulti) {
      SelezionaTutto(true);
      selezione_->First();
    } else {
      SalvaAssegnazioni();
    }
    AggiornaVista();
    return multi ? 1 : 0;
  }
  // Exactly one declaration.
  const int k = InteroCampo(selezione_, QStringLiteral("KLettera"));
  bool accettato = false;
  if (P.NotaVariazione != 0) {
    const long double residuo = NumeroCampoObbligatorio(selezione_, "Residuo");
    // The Residuo that would result from giving the whole document to this declaration; it must
    // lie between 0 and the limit below. For a credit note without an invoice, 300 left of 1000
    // and a document of 800 give 1100, which is refused.
    const long double nuovo = ArrotondaValore(dec, P.KFatturaRif != 0 ? residuo + P.NotaVariazione * P.ValoreDocumento
                                                                      : residuo - P.NotaVariazione * P.ValoreDocumento);
    const long double limite = P.NotaVariazione == -1 ? NumeroCampoObbligatorio(selezione_, "TotImportoLDI")
                                                      : NumeroCampoObbligatorio(selezione_, "Importo");
    accettato = ConfrontaValori(dec, nuovo, 0) >= 0 && ConfrontaValori(dec, nuovo, limite) <= 0;
    if (!accettato) Avviso(P.NotaVariazione == -1 && P.KFatturaRif != 0 ? kEccedeFattura : kEccedeMassimo);
  } else {
    long double valore = P.ValoreDocumento;
    if (P.FlTipoDocumento == 1 && P.KProforma != 0) {
      const auto r =
          FirstRowValues(db,
                         QStringLiteral("SELECT Importo FROM LettereIntentoDoc WHERE FlTipoDocumento = "
                                        ":FlTipoDocumento AND KLettera = :KLettera AND KTestaDoc = :KTestaDoc"),
                         {{QStringLiteral("FlTipoDocumento"), P.FlTipoDocumento},
                          {QStringLiteral("KLettera"), k},
                          {QStringLiteral("KTestaDoc"), P.KProforma}});
      // The pro-forma's share already counts as used, so only the excess is tested: an invoice of
      // 5000 after a pro-forma of 2000 needs room for 3000 more. The stored assignment is still
      // the full 5000.
      if (r) valore = ArrotondaValore(dec, valore - AmountOf(r->value(0)));
    }
    accettato = DMIBbas->BBAS_TestLetteraIntentoImporto(P.FlTipoDocumento, k, P.KTestaDoc, P.IdConto, valore, true);
  }
  if (!accettato) {
    RipristinaAssegnazioni();
    return -1;
  }
  CancellaAssegnazioni();
  AggiungiAssegnazione(k, P.NotaVariazione != 0 ? P.NotaVariazione * P.ValoreDocumento : P.ValoreDocumento);
  return 0;
}

// Writes an amount typed by the user into the current row, with the checks on. False means that it
// was refused and that the row has its former amount again.
bool TfDlgSelezionaLettereIntentoImporto::ImpostaAssegnato(long double valore) {
  if (!selezione_ || !selezione_->Active() || selezione_->IsEmpty()) return false;
  try {
    selezione_->Edit();
    SetNum(selezione_, "AssegnatoDoc", valore);
    selezione_->Post();
    return true;
  } catch (const EAbort&) {
    // A refusal arrives as EAbort and ends here quietly; other exceptions are passed on once the
    // row is out of edit.
    if (selezione_->State() == dsEdit) selezione_->Cancel();
    return false;
  } catch (...) {
    if (selezione_->State() == dsEdit) selezione_->Cancel();
    throw;
  }
}

// Closes the dialog only when the document is fully assigned; otherwise it stays open with a
// message and the caller's rows are untouched.
bool TfDlgSelezionaLettereIntentoImporto::Salva() {
  if (selezione_ && selezione_->State() == dsEdit) {
    try {
      selezione_->Post();
    } catch (const EAbort&) {
      // A last amount that fails its checks is withdrawn, and the user stays in the dialog to
      // correct it.
      selezione_->Cancel();
      return false;
    }
  }
  const long double totale = ValoreTotAss();
  if (ConfrontaValori(Dec(), totale, 0) == 0) {
    Avviso(QStringLiteral("Non è stata selezionata nessuna lettera di intento, impossibile salvare"));
    return false;
  }
  // More is refused as well as less: for a document of 1000, 600 + 400 is saved and 600 + 399 is
  // not.
  if (ConfrontaValori(Dec(), totale, InternalParamSelLettereIntento.ValoreDocumento) != 0) {
    Avviso(QString::fromUtf8(documentmsg::kTotaleNonAssegnato));
    return false;
  }
  SalvaAssegnazioni();
  accept();
  return true;
}

// The pending edit is dropped first, then the caller's rows are put back before the dialog closes
// as rejected.
void TfDlgSelezionaLettereIntentoImporto::Annulla() {
  if (selezione_ && selezione_->State() == dsEdit) selezione_->Cancel();
  RipristinaAssegnazioni();
  reject();
}

QString TfDlgSelezionaLettereIntentoImporto::TestoTotaleDocumento() const { return totaleDocumento_->text(); }
QString TfDlgSelezionaLettereIntentoImporto::TestoTotaleAssegnato() const { return totaleAssegnato_->text(); }

// Works on a grid row by its index and leaves the dataset's cursor alone. Brushes left empty give
// an unassigned row its normal colours back after a deselection.
void TfDlgSelezionaLettereIntentoImporto::ColoraRigo(int row) {
  TXCustomClientDataSet* ds = selezione_;
  const long double assegnato = AmountOf(ds->ValueAt(row, ds->FieldByName(QStringLiteral("AssegnatoDoc"))));
  const long double residuo = AmountOf(ds->ValueAt(row, ds->FieldByName(QStringLiteral("Residuo"))));
  const long double tot = AmountOf(ds->ValueAt(row, ds->FieldByName(QStringLiteral("TotImportoLDI"))));
  const tParamSelLettereIntento& P = InternalParamSelLettereIntento;
  QBrush sfondo, testo;
  if (ConfrontaValori(6, assegnato, 0) != 0) {
    const TColoriGriglie& c = ColoriGriglie();
    // A declaration used up to its last cent and one used in part have different selection
    // colours.
    const bool tutto = ConfrontaValori(Dec(), residuo, 0) == 0;
    sfondo = QColor::fromRgb(ColoreRGB(tutto ? c.ColoreSelezionatoS : c.ColorePSelezionatoS));
    testo = QColor::fromRgb(ColoreRGB(tutto ? c.ColoreSelezionatoT : c.ColorePSelezionatoT));
  }
  // Red marks a row that has nothing more to give and replaces the selection's text colour. For a
  // credit note without an invoice that means nothing used yet: -1000 + 1000 = 0.
  const bool esaurito = NotaCreditoSenzaRiferimento() ? R2(residuo * P.NotaVariazione + tot) <= 0 : residuo <= 0;
  if (esaurito) testo = QBrush(Qt::red);
  for (int c = 0; c < grid_->columnCount(); ++c) {
    QTableWidgetItem* it = grid_->item(row, c);
    if (!it) continue;
    it->setBackground(sfondo);
    it->setForeground(testo);
  }
}

// Rebuilds the whole grid from the selection, since one toggle changes a row's amounts and colours
// together. Rows are read by index, so the current record stays where it is.
void TfDlgSelezionaLettereIntentoImporto::AggiornaVista() {
  if (!selezione_ || !selezione_->Active()) return;
  const int n = selezione_->RecordCount();
  grid_->setRowCount(n);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < grid_->columnCount(); ++c) {
      const QString campo = QString::fromLatin1(kGriglia[c].campo);
      TXField* f = selezione_->FieldByName(campo);
      const QVariant v = selezione_->ValueAt(r, f);
      QString testo;
      if (CampoImporto(campo)) {
        testo = Valore(AmountOf(v));
      } else if (f->DataType() == ftDateTime) {
        testo = v.isNull() ? QString() : dateFromDayNumber(DayOf(v)).toString(QStringLiteral("dd/MM/yyyy"));
      } else if (campo == QLatin1String("NumProtIntento")) {
        // The protocol number is held as a float, and the conversion to a whole number keeps
        // decimals and exponents out of the grid.
        testo = v.isNull() ? QString() : QString::number(qint64(AmountOf(v)));
      } else {
        testo = TextOf(v);
      }
      auto* it = new QTableWidgetItem(testo);
      if (CampoImporto(campo)) it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grid_->setItem(r, c, it);
    }
    ColoraRigo(r);
  }
  const int rec = selezione_->RecNo();
  if (rec > 0 && grid_->currentRow() != rec - 1) {
    // The grid is following the dataset here; with its signals on, currentCellChanged would start
    // a move of the dataset in turn.
    const QSignalBlocker b(grid_);
    grid_->setCurrentCell(rec - 1, 0);
  }
  AggiornaPannello();
}

// Refreshes the totals and the detail of the current row. The totals come before the test for an
// empty selection, so they are right even when there is no row to show.
void TfDlgSelezionaLettereIntentoImporto::AggiornaPannello() {
  totaleDocumento_->setText(Valore(InternalParamSelLettereIntento.ValoreDocumento));
  totaleAssegnato_->setText(Valore(ValoreTotAss()));
  if (!selezione_ || !selezione_->Active() || selezione_->IsEmpty()) {
    assegnato_->clear();
    return;
  }
  descrizione_->setText(TestoCampo(selezione_, QStringLiteral("Descrizione")));
  operazione1_->setText(TestoCampo(selezione_, QStringLiteral("DsOperazione1")));
  operazione2_->setText(TestoCampo(selezione_, QStringLiteral("DsOperazione2")));
  // Setting the text by code leaves the field unmodified, so moving between rows does not look
  // like an entry by the user.
  assegnato_->setText(Valore(NumeroCampoObbligatorio(selezione_, "AssegnatoDoc")));
}
