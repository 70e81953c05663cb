#pragma once
// The export form "Esporta..." of the preview: the output kinds the export
// devices offer, the file name, the page range (shown when the print has
// pages to choose from) and "Visualizza file al termine dell'esportazione".

#include <QDialog>
#include <QString>

#include "framework/printing/XPrintDevices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolButton;
class TppXPrintPreview;

// The file an export kind proposes: the documents folder, the document's
// name and the kind's extension.
QString NomeFileEsportazione(const QString& cartella, const QString& documento, TMornavoType tipo);

class TFXPrintExport : public QDialog {
  Q_OBJECT
 public:
  // `devices` may be null: no kinds are offered.
  explicit TFXPrintExport(const TXPrintDevices* devices, QWidget* parent = nullptr);

  void SetDocumentName(const QString& name);
  // Shows the page fields with 1 .. pages, both limited to the count.
  void MostraPagine(int pages);
  TMornavoType DeviceType() const { return FDeviceType; }
  QString NomeFile() const;
  int DaPagina() const;
  int APagina() const;
  bool Visualizza() const;

  void cbTipoExportClick();
  void btNomeFileClick();

  QComboBox* cbTipoExport = nullptr;
  QLineEdit* edNomeFile = nullptr;
  QToolButton* btNomeFile = nullptr;
  QLabel *lbDaPagina = nullptr, *lbAPagina = nullptr;
  QSpinBox *edDaPagina = nullptr, *edAPagina = nullptr;
  QCheckBox* ckVisualizza = nullptr;

 private:
  QString FPathDocumenti;
  QString FDocumentName;
  TMornavoType FDeviceType = etPDF;
};

// The preview's export: the form, then the stored print exported through the
// devices; "Esportazione terminata" when the result is not opened.
void EsportaAnteprima(TppXPrintPreview& preview);
// Points the preview's export at the devices (creating them on first need
// when the login database is connected) and takes it back.
void RegistraEsportazioneAnteprima();
void RimuoviEsportazioneAnteprima();
