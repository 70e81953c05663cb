#pragma once
// TDBNavigatore: the record navigator bar, twelve buttons bound to a data
// source (first, prior, next, last, new, delete, edit, save, cancel,
// refresh, apply and cancel updates). Hints carry the function key of each
// command (the function-key table); a gap follows the Last, Edit and Cancel
// groups; OnBeforeClick comes first on every click, BeforeAction before the
// action, the framework data source may veto a click (its OnNavClick raising
// the silent abort) and swaps the moves of a descending order. The layout,
// enabling and hint rules are plain functions below.

#include "framework/controls/KDBGriglia.h"

#include <QRect>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QToolButton;
class TDataSource;

enum TNavigateBtn {
  nbFirst,
  nbPrior,
  nbNext,
  nbLast,
  nbInsert,
  nbDelete,
  nbEdit,
  nbPost,
  nbCancel,
  nbRefresh,
  nbApplyUpdates,
  nbCancelUpdates
};
inline constexpr int kPulsantiNavigatore = 12;
using TNavButtonSet = unsigned;  // bit i: button i
inline constexpr TNavButtonSet NavPulsante(TNavigateBtn b) { return 1u << b; }
inline constexpr TNavButtonSet kNavPulsantiPredefiniti = 0x3FF;  // buttons 0-9

// Both true at start; the program's main block sets the second true again.
extern bool NavigatoreGlifiEstesi;
extern bool NavigatoreHintConTasti;

// ---- rules -------------------------------------------------------------------------
// " (F7)" for Prior with the default table, " (Esc)" for Cancel, empty for a
// button without a key.
QString TestoTastoPulsante(TNavigateBtn button);
// A button's hint: with keys the first "%" becomes TestoTastoPulsante,
// without it the "%" goes; a non-empty line `button` of `hints` replaces it.
QString HintPulsanteNavigatore(TNavigateBtn button, bool conTasti, const QStringList& hints = {});
QString CaptionPulsanteNavigatore(TNavigateBtn button);
// The button's accessible name: its Italian name ("Primo", "Precedente", ...).
QString NomeAccessibilePulsanteNavigatore(TNavigateBtn button);

struct TNavLayout {
  int Width = 0, Height = 0, ButtonWidth = 0;
  std::array<QRect, kPulsantiNavigatore> Rects;  // hidden ones beyond the right edge
};
// The size and the buttons' places for a wanted size (`allineato`: the
// navigator has an alignment, so its width is kept).
TNavLayout LayoutNavigatore(TNavButtonSet visibili, int width, int height, int distanza, bool allineato);

struct TNavStato {
  bool Attivo = false;        // enabled navigator and active data link
  bool Modificabile = false;  // the dataset can be modified
  bool InModifica = false;    // edit or insert
  bool Bof = true, Eof = true;
  bool Discendente = false;  // OrdinamentoDESC of a framework data source
  bool MuoviSuEdit = false;
};
std::array<bool, kPulsantiNavigatore> AbilitazioneNavigatore(const TNavStato& stato);
// The button a click runs with a descending order (first/last and prior/next swap).
TNavigateBtn PulsanteOrdinato(TNavigateBtn button, bool discendente);

// ---- the bar -----------------------------------------------------------------------
using ENavClick = std::function<void(QObject* sender, TNavigateBtn button)>;

class TDBNavigatore : public QWidget {
 public:
  explicit TDBNavigatore(QWidget* parent = nullptr);
  ~TDBNavigatore() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);
  bool Captions() const { return captions_; }
  void SetCaptions(bool value);
  bool MuoviSuEdit() const { return muoviSuEdit_; }
  void SetMuoviSuEdit(bool value);
  int DistanzaBTN() const { return distanza_; }
  void SetDistanzaBTN(int value);
  TNavButtonSet VisibleButtons() const { return visibili_; }
  void SetVisibleButtons(TNavButtonSet value);
  // The navigator has an alignment in its container (its width is kept).
  bool Allineato = false;
  const QStringList& Hints() const { return hints_; }
  void SetHints(const QStringList& hints);
  bool ConfirmDelete = true;
  TXNewRecordActionType NewRecordActionType = atInsert;
  ENavClick BeforeAction, OnBeforeClick, OnClick;

  // Runs a button (a disabled one does nothing).
  void BtnClick(TNavigateBtn button);
  QToolButton* Pulsante(TNavigateBtn button) const { return buttons_[button]; }
  QString Hint(TNavigateBtn button) const;
  int ButtonWidth() const { return buttonWidth_; }
  TNavigateBtn FocusedButton() const { return focused_; }
  // The layout rule on the current size.
  void Disponi();
  // Both enabling rules.
  void AggiornaAbilitazione();
  // The height of its buttons: a layout never squeezes the bar under them.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  class Link;
  void ApplicaHint();
  void Premuto(TNavigateBtn button);

  std::unique_ptr<Link> link_;
  std::array<QToolButton*, kPulsantiNavigatore> buttons_{};
  QStringList hints_;
  TNavButtonSet visibili_ = kNavPulsantiPredefiniti;
  int buttonWidth_ = 20;
  int distanza_ = 0;
  bool captions_ = false;
  bool muoviSuEdit_ = false;
  bool layingOut_ = false;
  TNavigateBtn focused_ = nbFirst;
};
