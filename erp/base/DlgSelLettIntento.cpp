/*
 * Lets the user pick one declaration of intent for an account at a date and leaves its key in
 * _KLettera, 0 meaning none. InitPars loads the rows into righe_, and Riempi turns them into grid
 * cells, so a grid row and the entry of righe_ with the same index are always the same
 * declaration. The residual button refills the same rows without reading the list again. Column
 * visibility depends on the account type and date kept from InitPars plus the state of that
 * button. Call InitPars before showing the dialog; Seleziona and Annulla then settle the key and
 * close it.
 */
#include "erp/base/DlgSelLettIntento.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "erp/base/DMI_BBas.h"
#include "erp/base/SelLettIntento.h"
#include "framework/controls/KFormati.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFormatSettings.h"
#include "framework/shell/KMessages.h"
#include "framework/shell/NewLook.h"

using sellettintento::Colonne;

// The rules module is kept as a pointer and not owned, so it must outlive the dialog. The widgets
// are children of the dialog and are deleted with it.
TfDlgSelLettIntento::TfDlgSelLettIntento(TDMIBbas& regole, QWidget* parent)
    : QDialog(parent),
      regole_(&regole),
      grid_(new QTableWidget(this)),
      residuo_(new QPushButton(sellettintento::DidascaliaResiduo(false), this)),
      seleziona_(new QPushButton(QStringLiteral("&Seleziona"), this)),
      annulla_(new QPushButton(QStringLiteral("&Annulla"), this)),
      descrizione_(new QLabel(this)),
      operazione_(new QLabel(this)) {
  setObjectName(QStringLiteral("fDlgSelLettIntento"));
  setWindowTitle(QStringLiteral("Selezione lettera di intento"));
  // Grid column c is entry c of Colonne(). Riempi, AggiornaColonne and ColonnaMostrata count on
  // this, so a column is added or moved in that table and not here.
  grid_->setColumnCount(int(Colonne().size()));
  QStringList titoli;
  for (const auto& c : Colonne()) titoli << QString::fromUtf8(c.titolo);
  grid_->setHorizontalHeaderLabels(titoli);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  residuo_->setCheckable(true);
  NewLook().SetButtonImage(QStringLiteral("Altri/DettaglioPrezzi"), residuo_, Qt::transparent);
  NewLook().SetButtonImage(QStringLiteral("Vari/Annulla"), annulla_, Qt::transparent);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grid_);
  auto* testi = new QHBoxLayout;
  testi->addWidget(new QLabel(QStringLiteral("Descrizione:"), this));
  testi->addWidget(descrizione_, 1);
  layout->addLayout(testi);
  auto* op = new QHBoxLayout;
  op->addWidget(new QLabel(QStringLiteral("Operazione specifica:"), this));
  op->addWidget(operazione_, 1);
  layout->addLayout(op);
  auto* bottoni = new QHBoxLayout;
  bottoni->addWidget(residuo_);
  bottoni->addStretch();
  bottoni->addWidget(seleziona_);
  bottoni->addWidget(annulla_);
  layout->addLayout(bottoni);

  connect(residuo_, &QPushButton::toggled, this, [this](bool down) { MostraResiduo(down); });
  connect(seleziona_, &QPushButton::clicked, this, [this] { Seleziona(); });
  connect(annulla_, &QPushButton::clicked, this, [this] { Annulla(); });
  // Going through the button's click keeps a double click on the same path as the button,
  // including its enabled state.
  connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { seleziona_->click(); });
  connect(grid_, &QTableWidget::currentCellChanged, this, [this](int, int, int, int) { AggiornaTesti(); });
  // No account is set yet, so this applies the visibility for an empty account type and day 0
  // until InitPars supplies the real ones.
  AggiornaColonne();
}

namespace {
TDMIBbas& RegoleDelProgramma() {
  // Runs while the argument of the delegated constructor is evaluated, so without the module the
  // exception leaves before any widget is built.
  if (!DMIBbas) throw XException(QStringLiteral("Modulo delle regole di base non disponibile!"));
  return *DMIBbas;
}
}  // namespace

TfDlgSelLettIntento::TfDlgSelLettIntento(QWidget* parent) : TfDlgSelLettIntento(RegoleDelProgramma(), parent) {}

TDMIBbas& TfDlgSelLettIntento::Regole() const { return *regole_; }

int TfDlgSelLettIntento::InitPars(const QString& IdContoTp, const QString& IdConto, DayNumber vDataDoc, int Anno,
                                  int FlDogana) {
  // The previous choice and rows are dropped first, so a dialog used again for another account
  // can't answer with an old key.
  _KLettera = 0;
  righe_.clear();
  tipoConto_ = IdContoTp;
  dataDoc_ = vDataDoc;
  // Without an account or a date nothing is queried, but the grid is still refilled so that it
  // shows no rows from an earlier call.
  if (IdConto.isEmpty() || vDataDoc == 0) {
    Riempi();
    return 0;
  }
  righe_ = sellettintento::CaricaLettere(Regole().Database(), IdContoTp, IdConto, vDataDoc, Anno, FlDogana);
  Riempi();
  // With a single declaration the caller can take the key straight away, without showing the
  // dialog. With two or more it stays 0 until the user chooses.
  if (righe_.size() == 1) _KLettera = righe_.first().Int(QStringLiteral("KLettera"));
  return int(righe_.size());
}

void TfDlgSelLettIntento::Riempi() {
  const bool mostra = residuo_->isChecked();
  // Changing the row count can move the current cell and so fire AggiornaTesti. righe_ must
  // already hold the new rows by then, as it does in InitPars.
  grid_->setRowCount(int(righe_.size()));
  for (int r = 0; r < righe_.size(); ++r) {
    const sqlrows::SqlRow& riga = righe_[r];
    for (int c = 0; c < int(Colonne().size()); ++c) {
      const QString campo = QString::fromLatin1(Colonne()[std::size_t(c)].campo);
      QString testo;
      // The names starting with an underscore are computed here and not read from the row: the
      // operation type is decoded through the database, the residual through the rules module.
      if (campo == QLatin1String("_dsTipoOperazione")) {
        testo = sellettintento::DescrizioneTipoOperazione(Regole().Database(),
                                                          riga.Int(QStringLiteral("FlTipoOperazione")));
      } else if (campo == QLatin1String("_Residuo")) {
        testo = FormatiApplicazione().FormattaDisplay(fnValoreIT, sellettintento::Residuo(Regole(), riga, mostra));
      } else if (campo.startsWith(QLatin1String("Data")) || campo == QLatin1String("DINDataRicevuta")) {
        const DayNumber d = riga.Day(campo);
        testo = d != 0 ? dateFromDayNumber(d).toString(QStringLiteral("dd/MM/yyyy")) : QString();
      } else {
        testo = riga.Text(campo);
      }
      // The grid takes ownership of the item and deletes the one it replaces, so refilling doesn't
      // leak.
      grid_->setItem(r, c, new QTableWidgetItem(testo));
    }
  }
  AggiornaColonne();
  if (!righe_.isEmpty()) grid_->setCurrentCell(0, 0);
  // Needed even after setCurrentCell: if cell 0,0 was already current no signal is sent, and the
  // labels would keep the texts of the previous rows.
  AggiornaTesti();
}

void TfDlgSelLettIntento::AggiornaColonne() {
  for (int c = 0; c < int(Colonne().size()); ++c) {
    const QString campo = QString::fromLatin1(Colonne()[std::size_t(c)].campo);
    grid_->setColumnHidden(c, !sellettintento::ColonnaVisibile(campo, tipoConto_, dataDoc_, residuo_->isChecked()));
  }
}

void TfDlgSelLettIntento::AggiornaTesti() {
  const int r = grid_->currentRow();
  // The current row is -1 on an empty grid, and during a refill grid and list can differ in length
  // for a moment; both cases clear the labels.
  if (r < 0 || r >= righe_.size()) {
    descrizione_->clear();
    operazione_->clear();
    return;
  }
  descrizione_->setText(righe_[r].Text(QStringLiteral("Descrizione")));
  // Trimming removes the line break left over when one of the two operation texts is empty.
  operazione_->setText((righe_[r].Text(QStringLiteral("DsOperazione1")) + QLatin1Char('\n') +
                        righe_[r].Text(QStringLiteral("DsOperazione2")))
                           .trimmed());
}

QString TfDlgSelLettIntento::TestoDescrizione() const { return descrizione_->text(); }
QString TfDlgSelLettIntento::TestoOperazione() const { return operazione_->text(); }

bool TfDlgSelLettIntento::ColonnaMostrata(const QString& campo) const {
  for (int c = 0; c < int(Colonne().size()); ++c) {
    if (campo == QLatin1String(Colonne()[std::size_t(c)].campo)) return !grid_->isColumnHidden(c);
  }
  return false;
}

void TfDlgSelLettIntento::MostraResiduo(bool down) {
  residuo_->setText(sellettintento::DidascaliaResiduo(down));
  // The residual cells are computed from the button state, so the whole grid is rebuilt and not
  // just the column shown or hidden.
  Riempi();
  if (down && !righe_.isEmpty()) grid_->setCurrentCell(0, 0);
}

void TfDlgSelLettIntento::Seleziona() {
  const int r = grid_->currentRow();
  // With no current row the key is 0 although the dialog closes as accepted, so callers should
  // test _KLettera as well as the result.
  _KLettera = r >= 0 && r < righe_.size() ? righe_[r].Int(QStringLiteral("KLettera")) : 0;
  accept();
}

void TfDlgSelLettIntento::Annulla() {
  // Also undoes the automatic choice InitPars makes when there is a single declaration.
  _KLettera = 0;
  MostraMessaggio(sellettintento::MessaggioNessunaSelezione(), mtInformation, {mbOK});
  reject();
}
