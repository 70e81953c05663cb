#pragma once
// The one message box. Every message and question of the framework and the
// business rules goes through MostraMessaggio, which works out title, icon,
// buttons and default button from a kind and a set of buttons and hands them
// to the installed presenter. The collecting mode gathers plain notices (OK
// alone) in a process-wide buffer instead of showing them, for batch work.
//
// Presenters: TWidgetMessagePresenter shows a QMessageBox (the interactive
// program installs it at start-up); TRecordingMessagePresenter never blocks,
// records what it was asked and answers the default button. The recording one
// is installed from the start, so a run without a user never waits.

#include <QChar>
#include <QString>
#include <QtGlobal>
#include <initializer_list>
#include <memory>
#include <vector>

enum TMsgDlgType : int { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };

enum TMsgDlgBtn : int {
  mbYes = 0,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbClose
};

// A set of buttons, one bit each.
class TMsgDlgButtons {
 public:
  constexpr TMsgDlgButtons() = default;
  constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
    for (TMsgDlgBtn b : buttons) bits_ |= quint16(1u << b);
  }
  static constexpr TMsgDlgButtons FromBits(quint16 bits) {
    TMsgDlgButtons set;
    set.bits_ = bits;
    return set;
  }
  constexpr bool Contains(TMsgDlgBtn b) const { return bits_ & (1u << b); }
  constexpr quint16 Bits() const { return bits_; }
  constexpr bool operator==(const TMsgDlgButtons&) const = default;

 private:
  quint16 bits_ = 0;
};

// Answers of MostraMessaggio (0 for anything else).
inline constexpr quint16 mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                         mrNo = 7;

// Icon and button layout carry the values of the Windows message box style.
enum class TMessageIcon : int { None = 0, Question = 0x20, Exclamation = 0x30, Information = 0x40 };
enum class TButtonLayout : int {
  OK = 0,
  OKCancel = 1,
  AbortRetryIgnore = 2,
  YesNoCancel = 3,
  YesNo = 4,
  RetryCancel = 5
};

// A message ready to be shown: what the presenter gets.
struct TMessageRequest {
  QString text;
  QString title;
  TMessageIcon icon = TMessageIcon::None;
  TButtonLayout layout = TButtonLayout::OK;
  int defaultPosition = 0;  // 0 first button ... 3 fourth

  // Icon + buttons + default button, as one style value.
  int Style() const;
  // The answers of the buttons, in the order they are shown.
  std::vector<quint16> Answers() const;
  // The answer of the default button (the first when the position has no button).
  quint16 DefaultAnswer() const;
};

// The rules of MostraMessaggio without any window.
TMessageRequest ComponiMessaggio(const QString& text, int kind, TMsgDlgButtons buttons, int defaultIndex);

// The full-screen notice of ConfermaConTasto.
struct TKeyConfirmation {
  QString text;
  int kind = mtWarning;
  QChar key;  // an upper-case letter or digit

  // "Per proseguire premere X.   "
  QString Prompt() const;
  QString Title() const;
};

// True when the key pressed (a Qt::Key value, Shift or not) closes the notice.
bool KeyClosesConfirmation(int qtKey, QChar expected);

class IMessagePresenter {
 public:
  virtual ~IMessagePresenter() = default;
  // Shows the message and answers the button pressed (mrOk ... mrNo, or anything else for none).
  virtual int Show(const TMessageRequest& request) = 0;
  // Shows the notice until its key is pressed.
  virtual void ShowKeyConfirmation(const TKeyConfirmation& notice) = 0;
};

// Never blocks: records every request and answers the default button, or the
// next queued answer when a test queued one.
class TRecordingMessagePresenter : public IMessagePresenter {
 public:
  int Show(const TMessageRequest& request) override;
  void ShowKeyConfirmation(const TKeyConfirmation& notice) override;

  void QueueAnswer(quint16 answer) { queued_.push_back(answer); }
  // Also writes every text to the log (the unattended program turns it on).
  void SetEcho(bool echo) { echo_ = echo; }
  const std::vector<TMessageRequest>& Shown() const { return shown_; }
  const std::vector<TKeyConfirmation>& KeyConfirmations() const { return keys_; }
  void Clear();

 private:
  std::vector<TMessageRequest> shown_;
  std::vector<TKeyConfirmation> keys_;
  std::vector<quint16> queued_;
  bool echo_ = false;
};

// Modal QMessageBox over the active window, Italian button captions.
class TWidgetMessagePresenter : public IMessagePresenter {
 public:
  int Show(const TMessageRequest& request) override;
  void ShowKeyConfirmation(const TKeyConfirmation& notice) override;
};

// Installs a presenter and answers the one it replaces; null installs a fresh
// recording presenter.
std::shared_ptr<IMessagePresenter> SetMessagePresenter(std::shared_ptr<IMessagePresenter> presenter);
std::shared_ptr<IMessagePresenter> MessagePresenter();

// Installs a presenter for the life of the object (tests, batch steps).
class ScopedMessagePresenter {
 public:
  explicit ScopedMessagePresenter(std::shared_ptr<IMessagePresenter> presenter)
      : previous_(SetMessagePresenter(std::move(presenter))) {}
  ~ScopedMessagePresenter() { SetMessagePresenter(previous_); }
  ScopedMessagePresenter(const ScopedMessagePresenter&) = delete;
  ScopedMessagePresenter& operator=(const ScopedMessagePresenter&) = delete;

 private:
  std::shared_ptr<IMessagePresenter> previous_;
};

// Shows (or collects) the message and answers the button pressed.
quint16 MostraMessaggio(const QString& Messaggio, int Tipo, TMsgDlgButtons Bottoni, int BottoneDefault = 0);

// Collecting mode: start empties the buffer, end keeps it, reading never empties it.
void AvviaAccumuloMessaggi();
void FineAccumuloMessaggi();
void LeggiMessaggiAccumulati(QString& Messaggi);
QString LeggiMessaggiAccumulati();
bool AccumuloMessaggiAttivo();

// Collects for the life of the object; the mode ends also when the work raises.
class ScopedMessageCollection {
 public:
  ScopedMessageCollection() { AvviaAccumuloMessaggi(); }
  ~ScopedMessageCollection() { FineAccumuloMessaggi(); }
  ScopedMessageCollection(const ScopedMessageCollection&) = delete;
  ScopedMessageCollection& operator=(const ScopedMessageCollection&) = delete;
  QString Text() const { return LeggiMessaggiAccumulati(); }
};

// Full-screen notice dismissed only by the key Tasto; a blank asks for a
// random letter from A to Y.
void ConfermaConTasto(const QString& Messaggio, int Tipo, QChar Tasto);
