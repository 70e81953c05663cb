#pragma once
// The field controls beside the edit, each bound to one field through
// TXFieldDataLink and sharing the services of KDBCtrls.h in the measure of
// its kind:
//
//  control        dictionary on load                    search/maint./nav.  internal events  focus highlight
//  TKDBLUCombo    protection, maintenance, help, search  yes                 1-4              frame only
//  TKComboBox     value list (search attribute 3), help  no                  1 help           frame only
//  TKListBox      none                                   no                  none             background or frame
//  TKDBCheckBox   help                                   no                  1 help           background or frame
//  TKDBMemo       help                                   no                  1 help           background or frame
//
// TKDBLUCombo shows the lookup dataset through the grid's model (no row is
// copied) and writes the chosen row's key into the record's key field.
// TKComboBox and TKListBox store Values[i] for the item Items[i] they show.
// The value rules are in KCtrlsRules.h.

#include "framework/controls/KCtrlsRules.h"
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KFieldDataLink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <functional>

class QAction;
class TKDBGridModel;

// ---- lookup combo ------------------------------------------------------------------
class TKDBLUCombo : public QComboBox, public IKFieldControl, public TKFieldBinding {
 public:
  explicit TKDBLUCombo(QWidget* parent = nullptr);
  ~TKDBLUCombo() override;

  void SetDataSource(TDataSource* source);
  // The lookup field (its key fields, lookup dataset, key and result fields).
  void SetDataField(const QString& name);
  TXFieldDataLink& DataLink() { return link_; }
  TKDBGridModel* ListModel() const { return model_; }

  QString KHint;
  TRicerca& Ricerca() { return ricerca_; }
  QString Aiuto;
  QAction* Manutenzione = nullptr;
  QString ManutenzioneS;
  int Protezione() const override { return protezione_; }
  void SetProtezione(int value) { protezione_ = value; }
  TProtCampo ProtCampo() const { return protCampo_; }
  void SetProtCampo(TProtCampo value) override;
  TRicercaEvent OnRicerca;
  std::function<void(QObject* sender)> OnEndRicerca;
  std::function<void(QObject* sender, const QString& sql, const QString& orderBy)> OnApplicaFiltroRicerca;

  void EventiInterni(int evento) override;
  void kSetReadOnly(bool value);
  bool ReadOnly() const { return link_.ReadOnly; }
  void EseguiLoaded(bool force);
  void EseguiRicerca(int tipo);
  void EseguiManutenzione();
  void EseguiNavigazione();
  bool MostraAiuto();
  void NotificaComandi();
  // The value the maintenance hand-over passes: the record's key field as text.
  QString ValoreManutenzione() const;
  // The key of the shown row (pending or stored); null without one.
  QVariant ValoreChiave() const;
  bool Caricato() const { return xLoaded_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showPopup() override;

 private:
  void Bind();
  void MostraValore();
  void Scelto(int row);
  bool Editing() const;
  TXField* KeyField() const;
  TXField* LookupKeyField() const;
  void LoadStep();

  TDataSource* lookupSource_ = nullptr;
  TKDBGridModel* model_ = nullptr;
  TRicerca ricerca_;
  TKFocusHighlight highlight_{this};
  TkSaveReadOnly saveReadOnly_;
  QVariant pending_;
  bool hasPending_ = false;
  bool showing_ = false;
  int protezione_ = 0;
  TProtCampo protCampo_ = pNessuna;
  bool xLoaded_ = false;
  bool shownOnce_ = false;
};

// ---- value-list combo --------------------------------------------------------------
class TKComboBox : public QComboBox, public IKFieldControl, public TKFieldBinding {
 public:
  explicit TKComboBox(QWidget* parent = nullptr);
  ~TKComboBox() override;

  void SetDataSource(TDataSource* source);
  void SetDataField(const QString& name);
  TXFieldDataLink& DataLink() { return link_; }

  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle style);
  QStringList Items() const;
  void SetItems(const QStringList& items);
  const QStringList& Values() const { return values_; }
  void SetValues(const QStringList& values);
  bool ReadOnly() const { return link_.ReadOnly; }
  void SetReadOnly(bool value);

  QString KHint;
  QString Aiuto;
  std::function<void(QObject* sender)> OnChange;
  std::function<void(QObject* sender)> OnClick;

  void EventiInterni(int evento) override;
  void kSetReadOnly(bool value);
  // Always reloads.
  void EseguiLoaded();
  bool MostraAiuto();
  // The value the combo stores (ValoreCombo).
  QString ValoreCorrente() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void showPopup() override;

 private:
  void MostraValore();
  void Cambiato();
  void UpdateEditReadOnly();

  TComboBoxStyle style_ = csDropDown;
  QStringList values_;
  TKFocusHighlight highlight_{this};
  TkSaveReadOnly saveReadOnly_;
  bool showing_ = false;
  bool shownOnce_ = false;
  bool entered_ = false;
};

// ---- list box ----------------------------------------------------------------------
class TKListBox : public QListWidget, public TKFieldBinding {
 public:
  explicit TKListBox(QWidget* parent = nullptr);
  ~TKListBox() override;

  void SetDataSource(TDataSource* source);
  void SetDataField(const QString& name);

  QStringList Items() const;
  void SetItems(const QStringList& items);
  const QStringList& Values() const { return values_; }
  void SetValues(const QStringList& values);
  bool ReadOnly() const { return link_.ReadOnly; }
  void SetReadOnly(bool value) { link_.ReadOnly = value; }

  QString KHint;
  std::function<void(QObject* sender)> OnClick;

  void kSetReadOnly(bool value);
  void EseguiLoaded();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void MostraValore();

  QStringList values_;
  TKFocusHighlight highlight_{this};
  TkSaveReadOnly saveReadOnly_;
  bool showing_ = false;
  bool shownOnce_ = false;
  bool entered_ = false;
};

// ---- check box ---------------------------------------------------------------------
class TKDBCheckBox : public QCheckBox, public IKFieldControl, public TKFieldBinding {
 public:
  explicit TKDBCheckBox(QWidget* parent = nullptr);
  explicit TKDBCheckBox(const QString& caption, QWidget* parent = nullptr);
  ~TKDBCheckBox() override;

  void SetDataSource(TDataSource* source);
  void SetDataField(const QString& name);

  // Texts of a string field; several accepted values separated by ";"
  // (the first is written).
  QString ValueChecked = QStringLiteral("True");
  QString ValueUnchecked = QStringLiteral("False");
  bool AllowGrayed = false;
  bool ReadOnly() const { return link_.ReadOnly; }
  void SetReadOnly(bool value) { link_.ReadOnly = value; }

  QString KHint;
  QString Aiuto;

  void EventiInterni(int evento) override;
  // Only the tab stop changes.
  void kSetReadOnly(bool value);
  void EseguiLoaded();
  bool MostraAiuto();
  // The width of the caption in the box's font plus 22 pixels.
  int LarghezzaDaCaption() const;

 protected:
  void nextCheckState() override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Init();
  void MostraValore();
  Qt::CheckState StatoDelCampo() const;

  TKFocusHighlight highlight_{this};
  TkSaveReadOnly saveReadOnly_;
  bool showing_ = false;
  bool shownOnce_ = false;
};

// ---- memo --------------------------------------------------------------------------
class TKDBMemo : public QPlainTextEdit, public IKFieldControl, public TKFieldBinding {
 public:
  explicit TKDBMemo(QWidget* parent = nullptr);
  ~TKDBMemo() override;

  void SetDataSource(TDataSource* source);
  void SetDataField(const QString& name);

  QString KHint;
  QString Aiuto;

  void EventiInterni(int evento) override;
  void kSetReadOnly(bool value);
  void EseguiLoaded();
  bool MostraAiuto();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void MostraValore();

  TKFocusHighlight highlight_{this};
  TkSaveReadOnly saveReadOnly_;
  bool showing_ = false;
  bool shownOnce_ = false;
  bool entered_ = false;
};

// Whether a focus change is a switch to another window or a pop-up (no exit).
bool CambioFinestra(const QFocusEvent* event);
// Shows an error of a control's exit after giving the focus back to it.
void RiprendiFocusConErrore(QWidget* control, const std::exception& error);
