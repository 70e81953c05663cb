/*
 * Asks for a customer code, tests it against the account rules and writes it into the record the
 * caller has positioned. EseguiUI has to run before the dialog is used, because it stores the
 * dataset that ValidaIdConto and Conferma work on; with none stored, validation fails. The last
 * accepted code sits in the one-record memory table parametri_: the edit is compared with it to
 * detect a change, and the customer name shown beside the code is looked up from it.
 */
#include "agents/import/XvqzAgentiViewDClienteRichiesta.h"
#include "agents/import/ImportMessages.h"

#include "erp/base/DMI_BBas.h"
#include "erp/base/DMI_Base.h"
#include "framework/data/XDBClient.h"
#include "framework/data/XFields.h"
#include "framework/data/XlkTable.h"
#include "framework/shell/KMessages.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

TFXzqvAgentiViewDClienteRichiesta::TFXzqvAgentiViewDClienteRichiesta(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FXzqvAgentiViewDClienteRichiesta"));
  setWindowTitle(QStringLiteral("Richiesta Cliente"));
  setModal(true);

  parametri_ = new TXCustomClientDataSet(this);
  parametri_->SetName(QStringLiteral("TavoViewDClienteRichiesta"));
  parametri_->FieldDefs().Add(QStringLiteral("IdConto"), ftWideString, 8);
  parametri_->CreateDataSet();
  // The single record is appended and left in insert state, so the handlers below can set IdConto
  // without calling Edit first.
  parametri_->Append();

  titolo_ = new QLabel(this);
  titolo_->setObjectName(QStringLiteral("lblTitolo"));
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(13);
  font.setBold(true);
  titolo_->setFont(font);
  titolo_->setStyleSheet(QStringLiteral("color: red;"));
  titolo_->setWordWrap(true);

  auto* etichetta = new QLabel(QStringLiteral("Codice Cliente:"), this);
  idConto_ = new QLineEdit(this);
  idConto_->setObjectName(QStringLiteral("edIdConto"));
  idConto_->setMaxLength(8);
  etichetta->setBuddy(idConto_);
  ragSoc_ = new QLineEdit(this);
  ragSoc_->setObjectName(QStringLiteral("edRagSoc"));
  ragSoc_->setMaxLength(60);
  ragSoc_->setReadOnly(true);
  // The name is display only: without focus, Tab goes from the code straight to the buttons.
  ragSoc_->setFocusPolicy(Qt::NoFocus);

  aggiorna_ = new QPushButton(QStringLiteral("&Aggiorna Doc."), this);
  aggiorna_->setObjectName(QStringLiteral("btnAggiorna"));
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the code field
  // would then click one. With this off on both, Enter only ends the editing.
  aggiorna_->setAutoDefault(false);
  chiudi_ = new QPushButton(QStringLiteral("&Chiudi"), this);
  chiudi_->setObjectName(QStringLiteral("btnChiudi"));
  chiudi_->setAutoDefault(false);

  auto* riga = new QHBoxLayout;
  riga->addWidget(etichetta);
  riga->addWidget(idConto_);
  riga->addWidget(ragSoc_, 1);
  auto* bottoni = new QHBoxLayout;
  bottoni->addStretch(1);
  bottoni->addWidget(aggiorna_);
  bottoni->addWidget(chiudi_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(titolo_);
  layout->addLayout(riga);
  layout->addLayout(bottoni);

  connect(idConto_, &QLineEdit::editingFinished, this, [this] {
    // A changed code is checked at once; a refused one is emptied.
    const QString codice = idConto_->text().trimmed();
    // editingFinished also fires on a focus change without new text. The comparison keeps an
    // accepted code from being tested again; after a refusal both sides are empty, so the refusal
    // is not repeated either.
    if (codice == parametri_->FieldByName(QStringLiteral("IdConto"))->AsString()) return;
    if (codice.isEmpty() || ValidaIdConto()) {
      parametri_->FieldByName(QStringLiteral("IdConto"))->SetAsString(codice);
    } else {
      idConto_->clear();
      parametri_->FieldByName(QStringLiteral("IdConto"))->SetAsString(QString());
    }
    aggiornaRagioneSociale();
  });
  connect(aggiorna_, &QPushButton::clicked, this, &TFXzqvAgentiViewDClienteRichiesta::Conferma);
  connect(chiudi_, &QPushButton::clicked, this, [this] { done(2); });
}

TFXzqvAgentiViewDClienteRichiesta::~TFXzqvAgentiViewDClienteRichiesta() = default;

void TFXzqvAgentiViewDClienteRichiesta::EseguiUI(TDataSet* ADati, const QString& ADocOri, const QString& ARifDoc) {
  // Only the pointer is kept: the dataset must outlive the dialog's use and stay on the same
  // record, since Conferma edits whichever record is current.
  dati_ = ADati;
  const TXField* cliente = ADati ? ADati->FindField(QStringLiteral("IdCliente")) : nullptr;
  titolo_->setText(
      importmsg::ClienteNonTrovato(ADocOri + QLatin1Char(' ') + ARifDoc, cliente ? cliente->AsString() : QString()));
}

bool TFXzqvAgentiViewDClienteRichiesta::ValidaIdConto() {
  const QString codice = idConto_->text().trimmed();
  if (!dati_) return false;
  // Without the rule modules the code cannot be tested, so it is refused with a message instead of
  // being accepted unchecked.
  if (!DMIBbas || !DMIBase) {
    MostraMessaggio(QStringLiteral("Regole di base non disponibili: impossibile controllare il codice cliente"),
                    mtWarning, {mbOK});
    return false;
  }
  const TXField* tipo = dati_->FindField(QStringLiteral("IdClienteTp"));
  const TXField* data = dati_->FindField(QStringLiteral("DataDocumento"));
  // A missing or null document date becomes day 0, and a missing or empty account type becomes
  // "CL" below.
  const DayNumber giorno = data && !data->IsNull() ? dayNumberFromDateTime(data->AsDateTime()) : 0;
  QString tipoConto = tipo ? tipo->AsString() : QString();
  if (tipoConto.isEmpty()) tipoConto = QStringLiteral("CL");
  return DMIBbas->TestContoTp(DMIBase->lkPianoConti, DMIBase->lkStatoConti, codice, tipoConto, 7, giorno);
}

void TFXzqvAgentiViewDClienteRichiesta::Conferma() {
  // The code is tested again here because Conferma is public and can run without the edit's
  // handler. Emptiness is checked separately, as ValidaIdConto does not look for it.
  if (idConto_->text().trimmed().isEmpty() || !ValidaIdConto()) {
    idConto_->setFocus();
    return;
  }
  const QString codice = idConto_->text().trimmed();
  parametri_->FieldByName(QStringLiteral("IdConto"))->SetAsString(codice);
  // dati_ cannot be null at this point, since ValidaIdConto returns false without it. The dialog
  // closes only after Post has returned.
  dati_->Edit();
  dati_->FieldByName(QStringLiteral("IdCliente"))->SetAsString(codice);
  dati_->Post();
  done(1);
}

void TFXzqvAgentiViewDClienteRichiesta::aggiornaRagioneSociale() {
  const QString codice = parametri_->FieldByName(QStringLiteral("IdConto"))->AsString();
  QString nome;
  if (!codice.isEmpty() && DMIBase && DMIBase->lkClienti) {
    // A code that is not found yields an empty name, so the previous customer's name does not stay
    // on screen.
    nome = DMIBase->lkClienti->Lookup(QStringLiteral("IdConto"), codice, QStringLiteral("RagioneSociale")).toString();
  }
  ragSoc_->setText(nome);
}
