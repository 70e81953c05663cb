#pragma once
// "Selezione importi lettere di intento": a document's value spread over the
// declarations of intent of its account. The rules are plain members the
// caller (and a test) runs without showing the dialog; the widgets only
// present the selection dataset and hand the user's actions to them.

#include <QList>
#include <QVariantList>
#include <memory>

#include "erp/base/DMI_BBas.h"
#include "framework/data/XDBClient.h"
#include "framework/views/dlgBase.h"

class QAction;
class QLabel;
class QLineEdit;
class QTableWidget;
class QToolBar;
class TXField;
class TXDatabase;

class TfDlgSelezionaLettereIntentoImporto : public TfdlgBase {
  Q_OBJECT
 public:
  explicit TfDlgSelezionaLettereIntentoImporto(QWidget* owner = nullptr);
  ~TfDlgSelezionaLettereIntentoImporto() override;

  // The company connection (null: the base rules module's).
  void SetDatabase(TXDatabase* db) { database_ = db; }

  // --- rules, in slot order
  // Toggles the current row of the selection.
  virtual void SelezionaRigo();
  virtual void SelezionaTutto(bool Seleziona);
  // Deletes every row of the document's assignment rows.
  virtual void CancellaAssegnazioni();
  // Writes the selection into the document's assignment rows.
  virtual void SalvaAssegnazioni();
  // Puts back the document's assignment rows as they were at InitPars.
  virtual void RipristinaAssegnazioni();
  // Whether the new value of AssegnatoDoc of the current row is acceptable;
  // a refusal is shown as a warning.
  virtual bool ControllaValoreAssegnato(TXField* Campo);
  // What the other variation notes of an invoice assigned (all declarations).
  virtual long double GetImportoAssegnatoAltreFatture(int FlTipoDocumento, int KFatturaRif, int KFatturaT);
  // 1 show the dialog, 0 done without showing, -1 refused.
  virtual int InitPars(tParamSelLettereIntento& ParamSelLettereIntento);

  // The selection the grid shows (cdsSelLettIntento or cdsSelLettIntentoNC).
  TXCustomClientDataSet* Selezione() const { return selezione_; }
  TXCustomClientDataSet* cdsSelLettIntento() const { return cdsSelLettIntento_.get(); }
  TXCustomClientDataSet* cdsSelLettIntentoNC() const { return cdsSelLettIntentoNC_.get(); }
  // The aggregate SUM( AssegnatoDoc ) of the selection.
  long double ValoreTotAss() const;
  // The value still to assign.
  long double ValoreDaAssegnare() const { return appoValoreDocumento; }
  // Sets AssegnatoDoc of the current row as the "Assegnato:" box does: false
  // when refused (the row keeps its value).
  bool ImpostaAssegnato(long double valore);
  // "&Salva" (F10): false when refused, the dialog stays open.
  bool Salva();
  void Annulla();

  // The controls, for the tests.
  QTableWidget* Griglia() const { return grid_; }
  QLineEdit* EditAssegnato() const { return assegnato_; }
  QAction* AzioneSeleziona() const { return acSeleziona_; }
  QAction* AzioneSelezionaTutto() const { return acSelezionaTutto_; }
  QAction* AzioneAnnullaSelezioni() const { return acAnnullaSelezioni_; }
  QString TestoTotaleDocumento() const;
  QString TestoTotaleAssegnato() const;

 private:
  TXDatabase& Db() const;
  std::unique_ptr<TXCustomClientDataSet> NuovaSelezione();
  void Carica(TXCustomClientDataSet* ds, const QString& sql, const QVariantMap& params, bool nc);
  void CollegaEventi(TXCustomClientDataSet* ds);
  void PrimaDellaModifica();
  void PrimaDelSalvataggio();
  bool NotaConRiferimento() const;
  bool NotaCreditoSenzaRiferimento() const;
  void AggiungiAssegnazione(int KLettera, long double importo);
  void SalvaCopia();
  void AggiornaVista();
  void AggiornaPannello();
  void ColoraRigo(int row);

  TXDatabase* database_ = nullptr;
  tParamSelLettereIntento InternalParamSelLettereIntento;
  long double OldValoreAss = 0;
  long double appoValoreDocumento = 0;
  // The assignment rows as they were: the client dataset's save point in
  // its change log (-1: not a logging client dataset, the rows are copied).
  int CDSSavePoint = -1;
  QList<QVariantList> righeSalvate_;
  bool ElaboroIO = false;
  std::unique_ptr<TXCustomClientDataSet> cdsSelLettIntento_;
  std::unique_ptr<TXCustomClientDataSet> cdsSelLettIntentoNC_;
  TXCustomClientDataSet* selezione_ = nullptr;

  QTableWidget* grid_;
  QToolBar* navigatore_;
  QLabel* descrizione_;
  QLabel* operazione1_;
  QLabel* operazione2_;
  QLineEdit* assegnato_;
  QLabel* totaleDocumento_;
  QLabel* totaleAssegnato_;
  QAction* acSeleziona_;
  QAction* acSelezionaTutto_;
  QAction* acAnnullaSelezioni_;
};
