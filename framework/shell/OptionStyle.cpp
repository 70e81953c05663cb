/*
 * A dialog that lists the styles of a TXStyle service, previews the selected one and stores the
 * choice on confirmation. The constructor builds the widgets, fills the list, selects the current
 * style and only then connects the signals; from there each row change runs ShowSelected. Confirm
 * hands the name to the service and closes the dialog, while cancelling leaves the service's
 * current style as it was.
 */
#include "framework/shell/OptionStyle.h"

#include "framework/shell/KMessages.h"
#include "framework/shell/XScaleForm.h"
#include "framework/shell/XStyles.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

// Only a reference to the service is kept, so it must outlive the dialog. The widgets are children
// of the dialog and are deleted with it.
TOpzioniStile::TOpzioniStile(TXStyle& style, QWidget* parent) : QDialog(parent), style_(style) {
  setObjectName(QStringLiteral("OpzioniStile"));
  setWindowTitle(QStringLiteral("Stile applicazione"));
  setWindowIcon(QApplication::windowIcon());

  StyleListLabel = new QLabel(QStringLiteral("Selezionare uno stile dall'elenco:"), this);
  StyleListLabel->setObjectName(QStringLiteral("StyleListLabel"));
  StyleListListBox = new QListWidget(this);
  StyleListListBox->setObjectName(QStringLiteral("StyleListListBox"));
  StylePreviewLabel = new QLabel(QStringLiteral("Anteprima dello stile selezionato:"), this);
  StylePreviewLabel->setObjectName(QStringLiteral("StylePreviewLabel"));
  StylePreviewImage = new QLabel(this);
  StylePreviewImage->setObjectName(QStringLiteral("StylePreviewImage"));
  StylePreviewImage->setMinimumSize(240, 160);
  AttenzioneLabel = new QLabel(QStringLiteral("Attenzione:"), this);
  AttenzioneLabel->setObjectName(QStringLiteral("AttenzioneLabel"));
  AttenzioneMessaggioLabel = new QLabel(
      QStringLiteral("Le impostazioni dei colori, come il colore del campo attivo e delle righe delle griglie, "
                     "potrebbero non funzionare correttamente con il tema selezionato."),
      this);
  AttenzioneMessaggioLabel->setObjectName(QStringLiteral("AttenzioneMessaggioLabel"));
  AttenzioneMessaggioLabel->setWordWrap(true);
  ConfirmButton = new QPushButton(QStringLiteral("&Seleziona"), this);
  ConfirmButton->setObjectName(QStringLiteral("ConfirmButton"));
  ConfirmButton->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("&Annulla"), this);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(StyleListLabel);
  layout->addWidget(StyleListListBox);
  layout->addWidget(StylePreviewLabel);
  layout->addWidget(StylePreviewImage);
  layout->addWidget(AttenzioneLabel);
  layout->addWidget(AttenzioneMessaggioLabel);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ConfirmButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);

  ScalaForm(this);
  StyleListListBox->addItems(style_.GetStyles());
  // Names are compared without regard to case. If none matches, no row is chosen here, and
  // ShowSelected and Confirm both accept a missing selection.
  for (int i = 0; i < StyleListListBox->count(); ++i)
    if (StyleListListBox->item(i)->text().compare(style_.CurrentStyle(), Qt::CaseInsensitive) == 0)
      StyleListListBox->setCurrentRow(i);
  // Called by hand because the row was set before the signal was connected; without it the first
  // preview and the state of the warning would be missing.
  ShowSelected();

  connect(StyleListListBox, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
  connect(ConfirmButton, &QPushButton::clicked, this, [this] { Confirm(); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TOpzioniStile::ShowSelected() {
  const QListWidgetItem* item = StyleListListBox->currentItem();
  const QString name = item ? item->text() : QString();
  QPixmap preview;
  if (item) style_.ShowPreview(name, preview);
  // With no selection the pixmap is still null, which clears the picture shown before.
  StylePreviewImage->setPixmap(preview);
  const bool warn = item && !TXStyle::IsStandard(name);
  AttenzioneLabel->setVisible(warn);
  AttenzioneMessaggioLabel->setVisible(warn);
}

void TOpzioniStile::Confirm() {
  const QListWidgetItem* item = StyleListListBox->currentItem();
  // Nothing selected means nothing to store: the dialog stays open and no message appears.
  if (!item) return;
  style_.SetCurrentStyle(item->text());
  MostraMessaggio(QStringLiteral("Attenzione: riavviare l'applicazione per rendere attivo lo stile selezionato."),
                  mtInformation, {mbOK});
  accept();
}
