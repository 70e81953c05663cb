#pragma once
// The controls not bound to a dataset: the label that links to the
// maintenance of the field it labels (TKLabel), the owner-drawn button
// (TKPulsante), the plain edit with searches, maintenance, navigation and
// help (TKCustomEdit, published as TKEdit), the date edit (TDataEdit) and
// the number edit (TNumEdit) on it, and the panel and scroll box that take
// their parent's background (TXBRVPanel, TXBRVScrollBox). The number and
// date rules are in KCtrlsRules.h.

#include "framework/controls/KCtrlsRules.h"
#include "framework/controls/KDBCtrls.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <QWidget>
#include <functional>

class QAction;

// ---- process-wide settings ---------------------------------------------------------
extern bool LinkEtichetteAttivo;           // labels with a maintenance act as links
extern QColor ColoreLinkEtichette;         // invalid (the default): the system highlight colour
extern bool StileLinkSopraSottolineato;    // underline while the mouse is over a link
extern bool StileLinkNormaleSottolineato;  // not underlined otherwise
extern Qt::CursorShape CursoreLink;        // the hand cursor
// Puts them back to their start values (tests).
void RipristinaImpostazioniEtichette();

// The plain edit's search launch (the search dialog with every column of
// the chosen row): edit, settings, the column whose value becomes the text,
// the mode, the row's "name=value" lines to refill, the WHERE text and the
// text in, the new text out. True when the user chose a row. Without one
// installed the search answers false.
using TEseguiRicercaValori = std::function<bool(QWidget* edit, TRicerca& ricerca, const QString& campo, int modo,
                                                QStringList* valori, const QString& where, QString& valore)>;
TEseguiRicercaValori& EseguiRicercaValoriInstallata();

class TKCustomEdit;

// ---- label -------------------------------------------------------------------------
class TKLabel : public QLabel {
 public:
  explicit TKLabel(QWidget* parent = nullptr);
  explicit TKLabel(const QString& caption, QWidget* parent = nullptr);

  // The control it labels (the platform's FocusControl).
  QWidget* FocusControl() const { return buddy(); }
  void SetFocusControl(QWidget* control) { setBuddy(control); }
  bool XColoreAutomatico() const { return xColoreAutomatico_; }
  void SetXColoreAutomatico(bool value);
  std::function<void(QObject* sender)> OnClick;

  // Takes the maintenance of the focus control and becomes a link when it has one.
  void EseguiLoaded();
  bool IsLink() const { return link_; }
  QAction* Manutenzione() const { return manutenzione_; }
  const QString& ManutenzioneS() const { return manutenzioneS_; }
  const QString& Hint() const { return hint_; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Init();
  void PrendiManutenzione();
  void ApplicaStile(bool underline);
  QVariant ValoreFocusControl() const;

  bool xColoreAutomatico_ = true;
  bool mouseInControl_ = false;
  bool link_ = false;
  bool shownOnce_ = false;
  QPointer<QAction> manutenzione_;
  QString manutenzioneS_;
  QString hint_;
};

// ---- owner-drawn button ------------------------------------------------------------
class TKPulsante : public QWidget {
  Q_OBJECT
 public:
  explicit TKPulsante(QWidget* parent = nullptr);
  explicit TKPulsante(const QString& caption, QWidget* parent = nullptr);

  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  std::function<void(QObject* sender)> OnClick;

  void Click();
  bool MouseInControl() const { return mouseInControl_; }
  bool Premuto() const { return mouseGiu_; }
  // Where the focus rectangle goes (for painting and tests).
  QRect RettangoloFocus() const;

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void Init();
  QString TestoSenzaAcceleratore() const;
  QChar Acceleratore() const;

  QString caption_;
  bool mouseInControl_ = false;
  bool mouseGiu_ = false;
  int shortcutId_ = 0;
};

// ---- plain edit --------------------------------------------------------------------
class TKCustomEdit : public QLineEdit, public IKFieldControl {
 public:
  explicit TKCustomEdit(QWidget* parent = nullptr);
  ~TKCustomEdit() override;

  QString KHint;
  TRicerca& Ricerca() { return ricerca_; }
  // The column of the chosen row that becomes the text.
  QString RicercaCampo;
  // After a search, every column of the chosen row as "name=value".
  QStringList RetRicerca;
  QString Aiuto;
  QAction* Manutenzione = nullptr;
  QString ManutenzioneS;
  TRicercaEvent OnRicerca;
  std::function<void(QObject* sender)> OnEndRicerca;
  std::function<void(QObject* sender)> OnExit;

  void EventiInterni(int evento) override;
  void EseguiLoaded();
  void kSetReadOnly(bool value);
  void EseguiManutenzione();
  void EseguiNavigazione();
  void EseguiRicerca(int tipo);
  // Only a date edit picks a date.
  virtual void EseguiRicercaData() {}
  bool MostraAiuto();
  void NotificaComandi();
  TKFocusHighlight& Evidenziazione() { return highlight_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // The steps of a subclass on entering and leaving; a raise keeps the focus.
  virtual void Entrata() {}
  virtual void Uscita() {}
  virtual bool IsDataEdit() const { return false; }
  // The alignment of the unfocused text; while focused the text is left-aligned.
  Qt::Alignment allineamento_ = Qt::AlignLeft;
  void ApplicaAllineamento();

 private:
  TRicerca ricerca_;
  TKFocusHighlight highlight_{this};
  TkSaveReadOnly saveReadOnly_;
  bool shownOnce_ = false;
  bool entered_ = false;
};

class TKEdit : public TKCustomEdit {
 public:
  using TKCustomEdit::TKCustomEdit;
};

// ---- date edit ---------------------------------------------------------------------
class TDataEdit : public TKCustomEdit {
 public:
  explicit TDataEdit(QWidget* parent = nullptr);

  bool AccettaNulla = false;  // an empty text is allowed
  TDataEditFormat Formato() const { return formato_; }
  // Converts the current text to the new format; raises when it is no date.
  void SetFormato(TDataEditFormat formato);
  Qt::Alignment Alignment() const { return allineamento_; }
  void SetAlignment(Qt::Alignment alignment);
  // The text as a date; an empty text with AccettaNulla gives a null date.
  QDate AsDateTime() const;
  void EseguiRicercaData() override;
  // The exit's conversion (raises with the text selected).
  void ApplicaUscita();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void Uscita() override;
  bool IsDataEdit() const override { return true; }

 private:
  TDataEditFormat formato_ = deDefault;
};

// ---- number edit -------------------------------------------------------------------
class TNumEdit : public TKCustomEdit {
 public:
  explicit TNumEdit(QWidget* parent = nullptr);

  TNumEditFormat Formato() const { return formato_; }
  void SetFormato(TNumEditFormat formato);
  int Decimali() const { return decimali_; }
  void SetDecimali(int decimali);
  int MinValue = 0;
  int MaxValue = 0;
  Qt::Alignment Alignment() const { return allineamento_; }
  void SetAlignment(Qt::Alignment alignment);

  long double AsFloat() const;
  int AsInteger() const;
  void SetValue(long double value);
  // The exit's conversion and range check (raises with the text selected).
  void ApplicaUscita();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void Entrata() override;
  void Uscita() override;

 private:
  void Riformatta();
  TNumEditFormat formato_ = neIntero;
  int decimali_ = 0;
};

// ---- panel and scroll box ----------------------------------------------------------
// While XColoreAutomatico is true they show their parent's background.
class TXBRVPanel : public QFrame {
 public:
  explicit TXBRVPanel(QWidget* parent = nullptr);
  bool XColoreAutomatico() const { return xColoreAutomatico_; }
  void SetXColoreAutomatico(bool value);
  bool ParentBackground() const { return !autoFillBackground(); }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  bool xColoreAutomatico_ = true;
};

class TXBRVScrollBox : public QScrollArea {
 public:
  explicit TXBRVScrollBox(QWidget* parent = nullptr);
  bool XColoreAutomatico() const { return xColoreAutomatico_; }
  void SetXColoreAutomatico(bool value);
  bool ParentBackground() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void Applica();
  bool xColoreAutomatico_ = true;
};
