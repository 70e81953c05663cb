#pragma once
// TKDBEdit: the data-aware edit of nearly every form, bound to one field of a
// dataset through TXFieldDataLink and driven by the data dictionary. Its
// load step (EseguiLoaded, run at the first show) takes from the dictionary
// the field's number format, protection, help text, maintenance choice and
// search settings. Keys (first rule that applies wins):
//   1 Ctrl+0            types "000"
//   2 command 8 (F9)    search: the user's default mode (by code when the
//                       keys of commands 8 and 9 differ)
//   3 command 9 (Ctrl+F9) search in the other mode (by description ...)
//   4 command 8 on a date field without search: the calendar
//   5 Ctrl+W            maintenance view (with a maintenance item or code)
//   6 Ctrl+D            navigation
//   7 anything else: the edit's own handling; in a numeric field "." and ","
//     become the decimal separator. F1 shows the field help.
// Leaving it completes a date typed as digits ("0503" -> "05/03") and writes
// the text into the field.
//
// The rules that need no widget are the plain functions below.

#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KFieldDataLink.h"
#include "framework/controls/KFormati.h"

#include <QLineEdit>
#include <QPointer>
#include <memory>

class QAction;
class TXDatabase;
class TXRicercaEstesa;

// ---- rules ---------------------------------------------------------------------------
enum class TCompletamentoData { Invariato, Completato, NonValido };
// A date typed without separators: 4 characters "DD/MM", 6 "DD/MM/YY", 8
// "DD/MM/YYYY" (with `separatore`); an empty text or one that holds the
// separator is left as it is; any other length is not valid.
TCompletamentoData CompletaDataDigitata(const QString& testo, QChar separatore, QString& risultato);

// The masks of a count of decimals: below 0 those of `formato` in
// FormatiApplicazione(); 0 "#,##0" / "#"; n "#,##0." + n "0" / "#." + n "#".
void MaschereDecimali(int decimali, TFormatoNumero formato, QString& display, QString& edit);

// The search mode of a search command: 8 the first, 9 the second; -1 for
// any other command.
int ModoRicercaComando(int comando, int tipoRicercaDefault);

// ---- the control ------------------------------------------------------------------------
class TKDBEdit : public QLineEdit, public IKFieldControl, public TKFieldBinding {
  Q_OBJECT
 public:
  explicit TKDBEdit(QWidget* parent = nullptr);
  ~TKDBEdit() override;

  // The note of the record a lookup of the bound field stands on: opened
  // when the control gets the focus or after a search, closed when it leaves.
  struct TXPostIT {
    TXField* Campo = nullptr;
    TDataSet* Tabella = nullptr;
    int KPostIN = -1;
    QString NomeCampo;
  } XPostIT;
  void AggiornaPostIT();
  void ChiudiPostIT();

  // Binding.
  void SetDataSource(TDataSource* source);
  void SetDataField(const QString& name);
  TXField* Field() const;
  TXFieldDataLink& DataLink() { return link_; }

  // Settings.
  QString KHint;
  TRicerca& Ricerca() { return ricerca_; }
  QString Aiuto;
  QAction* Manutenzione = nullptr;
  QString ManutenzioneS;
  int Protezione() const override { return protezione_; }
  void SetProtezione(int value) { protezione_ = value; }
  TFormatoNumero Formato() const { return formato_; }
  void SetFormato(TFormatoNumero value);
  TProtCampo ProtCampo() const { return protCampo_; }
  void SetProtCampo(TProtCampo value) override;
  int Decimali() const { return decimali_; }
  void SetDecimali(int value);

  TRicercaEvent OnRicerca;
  std::function<void(QObject* sender)> OnEndRicerca;
  std::function<void(QObject* sender, const QString& sql, const QString& orderBy)> OnApplicaFiltroRicerca;
  std::function<void(QObject* sender)> OnCancelRicerca;

  // Operations.
  void EventiInterni(int evento) override;
  void kSetReadOnly(bool value);
  // The load step when `force` or when the dictionary was not read yet.
  void EseguiLoaded(bool force);
  void ImpostaFormato(const TKFormati& formati) override;
  void EseguiRicerca(int tipo, const QString& params);
  void EseguiRicercaData();
  void EseguiManutenzione();
  void EseguiNavigazione();
  bool MostraAiuto();
  void NotificaComandi();
  // The steps of leaving the control that can fail (date completion, the
  // extended lookup, the write into the field); raises.
  void EseguiUscita();
  // Whether the extended lookup applies: the switch is on, a connection is
  // found and the search descriptor has a ".ricx" file; prepares it (again
  // when the file changed).
  bool VerificaRicercaEstesa();
  // The prepared extended lookup, null until needed.
  TXRicercaEstesa* RicercaEstesa() const { return ricercaEstesa_.get(); }
  // The connection of the searches: Ricerca().DataBase, else the dataset's.
  TXDatabase* ConnessioneRicerca() const;

  TKFocusHighlight& Evidenziazione() { return highlight_; }
  const TkSaveReadOnly& SaveReadOnly() const { return saveReadOnly_; }
  bool Caricato() const { return xLoaded_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void MostraValore();
  void LoadStep();
  bool Editing() const;
  bool KeyModifiesText(QKeyEvent* event) const;
  void ApplyDecimalMasks();

  TRicerca ricerca_;
  std::unique_ptr<TXRicercaEstesa> ricercaEstesa_;
  QString saveDescrittoreRicerca_;
  bool ricercaEstesaChecked_ = false;
  TKFocusHighlight highlight_{this};
  TkSaveReadOnly saveReadOnly_;
  QString saveValue_;
  int protezione_ = 0;
  TFormatoNumero formato_ = fnNessuno;
  TProtCampo protCampo_ = pNessuna;
  int decimali_ = -1;
  bool xLoaded_ = false;
  bool shownOnce_ = false;
  bool entered_ = false;
};
