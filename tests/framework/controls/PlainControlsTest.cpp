// The controls without a dataset (number and date edits, the plain edit's
// search, the drawn button, the panels), driven offscreen with keys, clicks
// and focus changes.
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/kCtrls.h"
#include "framework/controls/kdlgData.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFormatSettings.h"
#include "framework/shell/KMainMenu.h"
#include "framework/shell/KMessages.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A form with one spare edit, to which the tests move the focus to make a control check and
// reformat its text. The dialogs, the beep and the search are replaced, so nothing waits for a
// user.
class PlainControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RipristinaImpostazioniControlli();
    // The expected texts, such as 1.234,50 and 01/02/2024, depend on these shared separators and
    // date formats.
    ResetFormatSettings();
    presenter = std::make_shared<TRecordingMessagePresenter>();
    scoped = std::make_unique<ScopedMessagePresenter>(presenter);
    SegnaleAcustico() = [this] { ++beeps; };
    form = std::make_unique<QWidget>();
    form->resize(300, 200);
    other = new QLineEdit(form.get());
    other->setGeometry(10, 150, 100, 22);
  }
  // The controls go first, while their hooks still exist. The hooks are then restored because they
  // outlive the test: a function left behind would refer to the fixture or to locals that are
  // gone.
  void TearDown() override {
    form.reset();
    scoped.reset();
    SegnaleAcustico() = [] { QApplication::beep(); };
    EseguiRicercaValoriInstallata() = nullptr;
    EseguiDialogoCalendario() = [](TfkdlgData& d) { return d.exec(); };
    RipristinaImpostazioniControlli();
  }
  void Show(QWidget* focus) {
    form->show();
    QApplication::setActiveWindow(form.get());
    focus->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  void Focus(QWidget* w) {
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  // Gives an empty string when nothing was shown, so a missing message fails the comparison
  // instead of reading past the end.
  QString LastMessage() const { return presenter->Shown().empty() ? QString() : presenter->Shown().back().text; }

  std::unique_ptr<QWidget> form;
  QLineEdit* other = nullptr;
  std::shared_ptr<TRecordingMessagePresenter> presenter;
  std::unique_ptr<ScopedMessagePresenter> scoped;
  int beeps = 0;
};

TEST_F(PlainControlsTest, NumberEditShowsFormattedAndPlainTexts) {
  auto* num = new TNumEdit(form.get());
  num->setGeometry(10, 10, 100, 22);
  EXPECT_EQ(num->text(), "0");
  EXPECT_EQ(num->width(), 100);
  num->SetFormato(neDecimale);
  num->SetDecimali(2);
  EXPECT_EQ(num->text(), "0,00");
  Show(num);
  num->selectAll();
  QTest::keyClicks(num, "1234.5");  // "." types the decimal separator
  EXPECT_EQ(num->text(), "1234,5");
  // A refused character beeps and does not enter the text, so the number stays 1234,5.
  QTest::keyClicks(num, "x");
  EXPECT_EQ(beeps, 1);
  Focus(other);
  // The edit has two looks. Without the focus it shows groups, fixed decimals and right alignment;
  // with the focus it shows the plain number on the left, which is easier to type in.
  EXPECT_EQ(num->text(), "1.234,50");
  EXPECT_EQ(num->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_EQ(double(num->AsFloat()), 1234.5);
  // The half rounds up: 1234.5 becomes 1235, where rounding to even would give 1234.
  EXPECT_EQ(num->AsInteger(), 1235);
  Focus(num);
  EXPECT_EQ(num->text(), "1234,5");
  EXPECT_EQ(num->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  // Without limits anything goes.
  num->selectAll();
  QTest::keyClicks(num, "-99999999");
  Focus(other);
  EXPECT_TRUE(other->hasFocus());
  // MinValue and MaxValue were not set here, and then leaving the edit checks no range.
  EXPECT_TRUE(presenter->Shown().empty());
  EXPECT_EQ(num->text(), "-99.999.999,00");
}

TEST_F(PlainControlsTest, NumberEditRangeKeepsTheFocus) {
  auto* num = new TNumEdit(form.get());
  num->setGeometry(10, 10, 100, 22);
  num->MinValue = 1;
  num->MaxValue = 100;
  int exits = 0;
  // Counts the exits that really happen; a refused one must not reach the handler.
  num->OnExit = [&](QObject*) { ++exits; };
  Show(num);
  num->selectAll();
  // Typing 101 is allowed although the limit is 100, because the range is checked on leaving and
  // not on each key.
  QTest::keyClicks(num, "101");
  QTest::keyClick(num, Qt::Key_Period);  // an integer edit takes no decimals
  EXPECT_EQ(num->text(), "101");
  EXPECT_EQ(beeps, 1);
  Focus(other);
  // Focus has already run the events once. The second pass gives a return of the focus posted
  // meanwhile the chance to happen before the checks.
  QApplication::processEvents();
  EXPECT_EQ(LastMessage(), "Il valore deve essere compreso tra 1 e 100");
  EXPECT_TRUE(num->hasFocus());
  // The wrong number is selected, so the next digit typed replaces it.
  EXPECT_EQ(num->selectedText(), num->text());
  EXPECT_EQ(exits, 0);
  num->selectAll();
  // The upper limit itself is accepted.
  QTest::keyClicks(num, "100");
  Focus(other);
  EXPECT_TRUE(other->hasFocus());
  EXPECT_EQ(num->text(), "100");
  EXPECT_EQ(exits, 1);
  // Ctrl+0 types three zeros.
  Focus(num);
  num->selectAll();
  QTest::keyClick(num, Qt::Key_1);
  QTest::keyClick(num, Qt::Key_0, Qt::ControlModifier);
  // The one typed plus three zeros. It is over the limit, but the edit still has the focus, so no
  // check has run.
  EXPECT_EQ(num->text(), "1000");
}

TEST_F(PlainControlsTest, DateEditCompletesTypedDigits) {
  auto* data = new TDataEdit(form.get());
  data->setGeometry(10, 10, 100, 22);
  // A new date edit starts on today and not empty.
  EXPECT_EQ(data->text(), DateToStr(QDate::currentDate()));
  data->SetFormato(deLungo);
  const int year = QDate::currentDate().year();
  // A null second text marks a result that depends on the current year or on the century rule.
  // Those two are compared after the loop with dates worked out at run time.
  const struct {
    const char* typed;
    const char* shown;
  } cases[] = {{"01022024", "01/02/2024"}, {"0102", nullptr}, {"1/2/24", nullptr}};
  Show(data);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Focus(data);
    data->selectAll();
    QTest::keyClicks(data, c.typed);
    Focus(other);
    // Losing the focus is the sign that the text was accepted as a date; a bad one would take it
    // back.
    ASSERT_TRUE(other->hasFocus());
    if (c.shown) {
      EXPECT_EQ(data->text(), c.shown);
    }
  }
  // The edit still holds the last case, "1/2/24": day 1, month 2, and a year completed by the same
  // function the test calls, so no century is written here.
  EXPECT_EQ(data->AsDateTime(), QDate(ExpandTwoDigitYear(24), 2, 1));
  Focus(data);
  data->selectAll();
  // Four digits are day and month, and the current year is added.
  QTest::keyClicks(data, "0102");
  Focus(other);
  EXPECT_EQ(data->text(), QDate(year, 2, 1).toString("dd/MM/yyyy"));
  // Letters are refused; a wrong length keeps the focus with the error.
  Focus(data);
  data->selectAll();
  QTest::keyClicks(data, "0a1-0");
  // The letter and the dash are refused with a beep each, which leaves "010". Three digits make no
  // date, so leaving the edit fails.
  EXPECT_EQ(data->text(), "010");
  EXPECT_EQ(beeps, 2);
  Focus(other);
  QApplication::processEvents();
  EXPECT_TRUE(data->hasFocus());
  EXPECT_EQ(LastMessage(), "\"010\" non è una data valida");
  // An empty text stays empty only with AccettaNulla.
  data->AccettaNulla = true;
  data->clear();
  Focus(other);
  EXPECT_TRUE(other->hasFocus());
  EXPECT_TRUE(data->text().isEmpty());
  // An empty edit gives an invalid date, which callers have to test for before using it.
  EXPECT_FALSE(data->AsDateTime().isValid());
  data->SetFormato(deCorto);
  // Changing the format rewrites the shown date, but must not fill an empty edit with today.
  EXPECT_TRUE(data->text().isEmpty());
}

TEST_F(PlainControlsTest, DateEditPicksADateWithTheSearchKey) {
  auto* data = new TDataEdit(form.get());
  data->setGeometry(10, 10, 100, 22);
  data->setText("05/03/2024");
  data->SetFormato(deCorto);
  EXPECT_EQ(data->text(), "05/03/24");
  QDate shown;
  // Replaces running the calendar dialog. The function gets the prepared dialog, notes the date it
  // was opened with, sets another and reports acceptance, so no modal loop starts.
  EseguiDialogoCalendario() = [&](TfkdlgData& d) {
    shown = d.Data();
    d.SetData(QDate(2025, 12, 31));
    return int(QDialog::Accepted);
  };
  Show(data);
  QTest::keyClick(data, Qt::Key_F9);
  // The short format had cut the year to 24, so the dialog's date is the text read back and its
  // year is expanded again.
  EXPECT_EQ(shown, QDate(ExpandTwoDigitYear(24), 3, 5));
  EXPECT_EQ(data->text(), "31/12/25");
}

TEST_F(PlainControlsTest, PlainEditSearchReturnsTheChosenColumn) {
  auto* edit = new TKEdit(form.get());
  edit->setGeometry(10, 10, 100, 22);
  edit->Ricerca().Tipo = trLookUp;
  edit->Ricerca().Descrittore = "Clienti|Clienti";
  edit->RicercaCampo = "IdConto";
  edit->setText("C00");
  // The handler fills the condition by reference just before the search, and it arrives there as
  // where.
  edit->OnRicerca = [](QObject*, QString& where) { where = "IdContoTp = 'CL'"; };
  int ended = 0;
  edit->OnEndRicerca = [&](QObject*) { ++ended; };
  struct Call {
    QString campo, where, valore;
    int modo;
  } call;
  // valore works both ways: it comes in with the text of the edit and goes out with the chosen
  // value. The call therefore has to be recorded before valore is overwritten.
  EseguiRicercaValoriInstallata() = [&](QWidget*, TRicerca&, const QString& campo, int modo, QStringList* valori,
                                        const QString& where, QString& valore) {
    call = {campo, where, valore, modo};
    *valori = QStringList{"IdConto=C0002", "RagioneSociale=Edilcasa di Marchetti Luca"};
    valore = "C0002";
    return true;
  };
  // With this shared flag set, the search started by Ctrl+F9 receives modo 1.
  PassaTipoRicerca = true;
  Show(edit);
  QTest::keyClick(edit, Qt::Key_F9, Qt::ControlModifier);
  EXPECT_EQ(call.campo, "IdConto");
  EXPECT_EQ(call.where, "IdContoTp = 'CL'");
  EXPECT_EQ(call.valore, "C00");
  EXPECT_EQ(call.modo, 1);
  EXPECT_EQ(edit->text(), "C0002");
  // The whole chosen row stays in RetRicerca as "name=value" lines, so a handler can read columns
  // other than the searched one.
  EXPECT_EQ(edit->RetRicerca.size(), 2);
  EXPECT_EQ(ended, 1);
  // The maintenance hands the text over.
  edit->ManutenzioneS = "XZQV7";
  QVariant during;
  // The value is read inside the call because that is when the maintenance window would read it.
  // The function is cleared straight afterwards, since it refers to a local variable.
  OnSceltaMenu() = [&](const QString&, const QString&) { during = RecordCTRLK.Id; };
  QTest::keyClick(edit, Qt::Key_W, Qt::ControlModifier);
  OnSceltaMenu() = nullptr;
  EXPECT_EQ(during.toString(), "C0002");
}

TEST_F(PlainControlsTest, ButtonClicksOnlyOnAReleaseInside) {
  auto* button = new TKPulsante("&Conferma", form.get());
  button->move(10, 10);
  // The default size matters below: x = 40 lies inside the 85 pixels and x = 200 outside.
  EXPECT_EQ(button->size(), QSize(85, 25));
  int clicks = 0;
  button->OnClick = [&](QObject*) { ++clicks; };
  // The focus starts elsewhere, so finding it on the button later proves that the press took it.
  Show(other);
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(40, 12));
  EXPECT_TRUE(button->Premuto());
  EXPECT_TRUE(button->hasFocus());
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(200, 12));
  // The press alone does not click. Letting go outside gives up the click and releases the button.
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(button->Premuto());
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(40, 12));
  EXPECT_EQ(clicks, 1);
  QTest::keyClick(button, Qt::Key_Space);
  QTest::keyClick(button, Qt::Key_Return);
  // One from the mouse, one from Space and one from Return.
  EXPECT_EQ(clicks, 3);
  button->setEnabled(false);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(40, 12));
  EXPECT_EQ(clicks, 3);
  // Disabled, the caption is embossed: the highlight colour one pixel
  // right and down of the shadow colour.
  const QImage picture = button->grab().toImage();
  const QRgb light = button->palette().color(QPalette::Light).rgb();
  const QRgb dark = button->palette().color(QPalette::Dark).rgb();
  int lightBelowDark = 0;
  // The loop stops a pixel short of the far edges because it also reads the neighbour one to the
  // right and one down.
  for (int x = 1; x < picture.width() - 1; ++x)
    for (int y = 1; y < picture.height() - 1; ++y)
      if (picture.pixel(x, y) == dark && picture.pixel(x + 1, y + 1) == light) ++lightBelowDark;
  // One such pair is enough; an exact count would depend on the font.
  EXPECT_GT(lightBelowDark, 0);
}

// The focus rectangle: dotted pixels inside the border, around the caption.
TEST_F(PlainControlsTest, ButtonDrawsItsFocusRectangle) {
  auto* button = new TKPulsante("Salva", form.get());
  button->move(10, 10);
  Show(other);
  // Counts the dark pixels along the top edge of the focus rectangle, where the dots would be.
  const auto dots = [&] {
    const QImage picture = button->grab().toImage();
    const QRect r = button->RettangoloFocus();
    int dark = 0;
    for (int x = r.left(); x <= r.right(); ++x)
      if (qGray(picture.pixel(x, r.top())) < 128) ++dark;
    return dark;
  };
  // With no focus that row has no dark pixel, so those counted later belong to the focus
  // rectangle.
  EXPECT_EQ(dots(), 0);
  Focus(button);
  ASSERT_TRUE(button->hasFocus());
  const QRect r = button->RettangoloFocus();
  // The rectangle must stay more than two pixels from the button's sides, clear of its border.
  EXPECT_GT(r.left(), 2);
  EXPECT_LT(r.right(), button->width() - 3);
  const int dark = dots();
  // Half the width, give or take one for an odd width or for where the dots start: 41 pixels give
  // 20, so 19 to 21 pass. A solid line would give 41.
  EXPECT_GE(dark, r.width() / 2 - 1);
  EXPECT_LE(dark, r.width() / 2 + 1);  // every other pixel
}

TEST_F(PlainControlsTest, PanelsTakeTheParentBackground) {
  auto* panel = new TXBRVPanel(form.get());
  auto* box = new TXBRVScrollBox(form.get());
  EXPECT_TRUE(panel->ParentBackground());
  EXPECT_TRUE(box->ParentBackground());
  EXPECT_EQ(box->frameShape(), QFrame::NoFrame);
  // Filling its own background makes the panel stop showing its parent's. Turning the automatic
  // colour on undoes that; turning it off leaves the background as it was.
  panel->setAutoFillBackground(true);
  panel->SetXColoreAutomatico(false);
  EXPECT_FALSE(panel->ParentBackground());  // unchanged by turning it off
  panel->SetXColoreAutomatico(true);
  EXPECT_TRUE(panel->ParentBackground());
}

}  // namespace
