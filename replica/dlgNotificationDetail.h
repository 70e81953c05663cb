#pragma once
// The rows behind a dashboard figure: the script's detail query in the
// framework grid; "&Esegui" runs the tile's menu choice when it has one.

#include "framework/views/dlgBase.h"

#include <QString>

#include <functional>

class QDialog;

class TDataSource;
class TDataSet;
class TKDBGriglia;
class TXField;
class TXQuery;
class TNotificationScript;

class TfdlgNotificationDetail : public TfdlgBase {
  Q_OBJECT
 public:
  explicit TfdlgNotificationDetail(QWidget* owner = nullptr);
  ~TfdlgNotificationDetail() override;

  TKDBGriglia* KDBGriglia1;
  TDataSource* DataSource;

  void InitDlg(TNotificationScript* script, TDataSet* dataSet);
  // "#,##0.00", or the number kind a "_D.." suffix of the field's name names.
  virtual QString GetDisplayFormat(const TXField& field) const;
  TNotificationScript* Script() const { return FScript; }

 private:
  TNotificationScript* FScript = nullptr;
};

// The detail dialog of a script over its prepared query (InitDetailQuery);
// closed with "&Esegui", the script's menu choice is run through the main window.
void MostraDettaglioNotifica(QWidget* owner, TNotificationScript* script, TXQuery* query);
// The modal run of the detail dialog (tests look at the dialog instead).
std::function<int(QDialog*)>& EseguiDialogoDettaglio();
