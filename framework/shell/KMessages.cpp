/*
 * Composes message boxes, hands them to a replaceable presenter and turns the result into a dialog
 * answer. MostraMessaggio either collects an OK-only text or has ComponiMessaggio build a request
 * for the current presenter. The presenter and the collected text sit in one process-wide state.
 * The recording presenter answers from a queue or with the default button, so code can run without
 * a user.
 */
#include "framework/shell/KMessages.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QtDebug>

namespace {

// Process-wide state of the message box; user-interface thread only.
struct MessageState {
  bool collecting = false;
  QString collected;
  // Present from the start, so a message shown before any other presenter is installed is recorded
  // and does not wait for input.
  std::shared_ptr<IMessagePresenter> presenter = std::make_shared<TRecordingMessagePresenter>();
};

MessageState& State() {
  static MessageState state;
  return state;
}

// The display name belongs to QGuiApplication; a console program has only the application name.
QString ApplicationTitle() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QGuiApplication::applicationDisplayName();
  return QCoreApplication::applicationName();
}

}  // namespace

// Packs the three parts into one number, with the default position from bit 8 up: position 2 adds
// 512.
int TMessageRequest::Style() const { return int(icon) + int(layout) + (defaultPosition << 8); }

std::vector<quint16> TMessageRequest::Answers() const {
  switch (layout) {
    case TButtonLayout::OK: return {mrOk};
    case TButtonLayout::OKCancel: return {mrOk, mrCancel};
    case TButtonLayout::AbortRetryIgnore: return {mrAbort, mrRetry, mrIgnore};
    case TButtonLayout::YesNoCancel: return {mrYes, mrNo, mrCancel};
    case TButtonLayout::YesNo: return {mrYes, mrNo};
    case TButtonLayout::RetryCancel: return {mrRetry, mrCancel};
  }
  return {mrOk};
}

// The position counts from 0: with YesNoCancel, 1 gives mrNo. A position beyond the layout's
// buttons, such as 2 with YesNo, gives the first answer.
quint16 TMessageRequest::DefaultAnswer() const {
  const auto answers = Answers();
  return defaultPosition >= 0 && std::size_t(defaultPosition) < answers.size() ? answers[defaultPosition] : answers[0];
}

TMessageRequest ComponiMessaggio(const QString& text, int kind, TMsgDlgButtons b, int defaultIndex) {
  TMessageRequest r;
  r.text = text;
  // Errors appear as warnings here, with the title "Attenzione"; the key confirmation keeps its
  // own title for them.
  if (kind == mtError) kind = mtWarning;
  switch (kind) {
    case mtWarning:
      r.title = QStringLiteral("Attenzione");
      r.icon = TMessageIcon::Exclamation;
      break;
    case mtInformation:
      r.title = QStringLiteral("Informazione");
      r.icon = TMessageIcon::Information;
      break;
    case mtConfirmation:
      r.title = QStringLiteral("Conferma");
      r.icon = TMessageIcon::Question;
      break;
    case mtCustom: r.title = ApplicationTitle(); break;
    default: break;
  }
  // Larger sets are tested first, otherwise Yes, No and Cancel would already match the Yes and No
  // case. A set that fits none of the layouts gets a single OK.
  if (b.Contains(mbYes) && b.Contains(mbNo) && b.Contains(mbCancel))
    r.layout = TButtonLayout::YesNoCancel;
  else if (b.Contains(mbYes) && b.Contains(mbNo))
    r.layout = TButtonLayout::YesNo;
  else if (b.Contains(mbAbort) && b.Contains(mbRetry) && b.Contains(mbIgnore))
    r.layout = TButtonLayout::AbortRetryIgnore;
  else if (b.Contains(mbRetry) && b.Contains(mbCancel))
    r.layout = TButtonLayout::RetryCancel;
  else if (b.Contains(mbOK) && b.Contains(mbCancel))
    r.layout = TButtonLayout::OKCancel;
  else
    r.layout = TButtonLayout::OK;
  // Kept as a position counting from 0, so 1 means the second button; values outside 1 to 3 select
  // the first.
  r.defaultPosition = defaultIndex >= 1 && defaultIndex <= 3 ? defaultIndex : 0;
  return r;
}

QString TKeyConfirmation::Prompt() const {
  return QStringLiteral("Per proseguire premere ") + key + QStringLiteral(".   ");
}

QString TKeyConfirmation::Title() const {
  switch (kind) {
    case mtWarning: return QStringLiteral("Avviso");
    case mtError: return QStringLiteral("Errore");
    case mtInformation: return QStringLiteral("Informazione");
    case mtConfirmation: return QStringLiteral("Conferma");
    default: return ApplicationTitle();
  }
}

bool KeyClosesConfirmation(int qtKey, QChar expected) {
  // Letter keys report the upper-case code whatever the Shift state.
  return qtKey == int(expected.toUpper().unicode());
}

int TRecordingMessagePresenter::Show(const TMessageRequest& request) {
  shown_.push_back(request);
  if (echo_) qInfo().noquote() << request.title + QStringLiteral(":") << request.text;
  // Prepared answers are used in order, one per message, without checking that the request offers
  // such a button.
  if (!queued_.empty()) {
    const quint16 answer = queued_.front();
    queued_.erase(queued_.begin());
    return answer;
  }
  return request.DefaultAnswer();
}

void TRecordingMessagePresenter::ShowKeyConfirmation(const TKeyConfirmation& notice) {
  keys_.push_back(notice);
  if (echo_) qInfo().noquote() << notice.Title() + QStringLiteral(":") << notice.text;
}

void TRecordingMessagePresenter::Clear() {
  shown_.clear();
  keys_.clear();
  queued_.clear();
}

std::shared_ptr<IMessagePresenter> SetMessagePresenter(std::shared_ptr<IMessagePresenter> presenter) {
  if (!presenter) presenter = std::make_shared<TRecordingMessagePresenter>();
  // After the swap the parameter holds the former presenter, which is returned so the caller can
  // put it back later. A null argument was replaced above, so the state never holds null.
  std::swap(State().presenter, presenter);
  return presenter;
}

std::shared_ptr<IMessagePresenter> MessagePresenter() { return State().presenter; }

quint16 MostraMessaggio(const QString& Messaggio, int Tipo, TMsgDlgButtons Bottoni, int BottoneDefault) {
  MessageState& state = State();
  // Only a set of exactly OK is collected, since its answer is known; a real question still
  // reaches the presenter.
  if (state.collecting && Bottoni == TMsgDlgButtons{mbOK}) {
    state.collected += Messaggio + QChar(u'\n');
    return mrOk;
  }
  // Keep the presenter alive even if showing the message installs another one.
  const auto presenter = state.presenter;
  const int answer = presenter->Show(ComponiMessaggio(Messaggio, Tipo, Bottoni, BottoneDefault));
  // Results outside the range from mrOk to mrNo are reported as mrNone.
  return answer >= mrOk && answer <= mrNo ? quint16(answer) : mrNone;
}

void AvviaAccumuloMessaggi() {
  // Starting again discards earlier text. Stopping does not, so the text can be read after
  // FineAccumuloMessaggi.
  State().collected.clear();
  State().collecting = true;
}

void FineAccumuloMessaggi() { State().collecting = false; }

void LeggiMessaggiAccumulati(QString& Messaggi) {
  // Drops the newline after the last message: "A\nB\n" is read as "A\nB". Reading does not empty
  // the store.
  Messaggi = State().collected.chopped(State().collected.isEmpty() ? 0 : 1);
}

QString LeggiMessaggiAccumulati() {
  QString text;
  LeggiMessaggiAccumulati(text);
  return text;
}

bool AccumuloMessaggiAttivo() { return State().collecting; }

void ConfermaConTasto(const QString& Messaggio, int Tipo, QChar Tasto) {
  TKeyConfirmation notice;
  notice.text = Messaggio;
  notice.kind = Tipo;
  // A space asks for a random letter: bounded(25) yields 0 to 24, so the key lies between A and Y,
  // with 4 giving E. Other keys are put in upper case, as KeyClosesConfirmation compares them.
  notice.key = Tasto == QChar(u' ') ? QChar(char16_t(u'A' + QRandomGenerator::global()->bounded(25))) : Tasto.toUpper();
  const auto presenter = State().presenter;
  presenter->ShowKeyConfirmation(notice);
}
