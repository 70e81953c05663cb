#pragma once
// "Stile applicazione": the user picks the visual style from the list of the
// style service; the choice shows after a restart.

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class TXStyle;

class TOpzioniStile : public QDialog {
  Q_OBJECT
 public:
  TOpzioniStile(TXStyle& style, QWidget* parent = nullptr);

  QLabel* StyleListLabel;
  QListWidget* StyleListListBox;
  QLabel* StylePreviewLabel;
  QLabel* StylePreviewImage;
  QLabel* AttenzioneLabel;
  QLabel* AttenzioneMessaggioLabel;
  QPushButton* ConfirmButton;
  QPushButton* CancelButton;

  // The selected style's preview; the warning only for a style other than the standard one.
  void ShowSelected();
  // Stores the selection, tells the user to restart and closes with OK.
  void Confirm();

 private:
  TXStyle& style_;
};
