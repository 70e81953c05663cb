#pragma once
// The window of ConfermaConTasto: maximised, no close box, closed only by its key.

#include <QDialog>

#include "framework/shell/KMessages.h"

class TKeyConfirmationDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TKeyConfirmationDialog(const TKeyConfirmation& notice, QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QChar key_;
  bool closing_ = false;
};
