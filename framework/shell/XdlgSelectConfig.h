#pragma once
// "Selezione configurazione": the list of stored configurations, shown when
// the program uses several. TWidgetConfigChoicePresenter plugs it into the
// configuration choice (XCfgRegistry.h).

#include <QDialog>
#include <QStringList>

#include "framework/shell/XCfgRegistry.h"

class QListWidget;
class QPushButton;

class TFXdlgSelectConfig : public QDialog {
  Q_OBJECT

 public:
  explicit TFXdlgSelectConfig(QWidget* parent = nullptr);

  QListWidget* lbConfigurazioni = nullptr;
  QPushButton* btOk = nullptr;
  QPushButton* btAnnulla = nullptr;

  void lbConfigurazioniDblClick();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class TWidgetConfigChoicePresenter : public IConfigChoicePresenter {
 public:
  bool Choose(const QStringList& names, int& index) override;
};
