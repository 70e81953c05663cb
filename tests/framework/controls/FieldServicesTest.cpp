/*
 * Checks the helpers behind the data-entry controls: completing typed dates, building decimal
 * masks, handing a code to a maintenance view, marking the focused control and picking a date from
 * a calendar. Several of them work through shared state, such as TipoFocusControlli, RecordCTRLK,
 * the OnSceltaMenu handler and the EseguiDialogoCalendario runner, so the fixture resets the
 * settings and hooks around its tests. The calendar receives simulated keys, and where
 * SelezionaData would open it, a replaced runner supplies the outcome.
 */
#include "framework/controls/KDBCtrls.h"
#include "framework/controls/KDBEdit.h"
#include "framework/controls/kdlgData.h"
#include "framework/data/XErrors.h"
#include "framework/data/XFormatSettings.h"
#include "framework/shell/KMainMenu.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class FieldServices : public ::testing::Test {
 protected:
  void SetUp() override { RipristinaImpostazioniControlli(); }
  void TearDown() override {
    RipristinaImpostazioniControlli();
    // One test installs a lambda that captures its locals by reference; left assigned, it would
    // point at destroyed variables in the next test.
    OnSceltaMenu() = nullptr;
    EseguiDialogoCalendario() = [](TfkdlgData& d) { return d.exec(); };
  }
};

TEST_F(FieldServices, DigitsOnlyDatesAreCompleted) {
  const struct {
    const char* typed;
    TCompletamentoData outcome;
    const char* result;
  } cases[] = {
      {"0503", TCompletamentoData::Completato, "05/03"},
      {"050324", TCompletamentoData::Completato, "05/03/24"},
      {" 05032024 ", TCompletamentoData::Completato, "05/03/2024"},
      {"05032", TCompletamentoData::NonValido, ""},
      {"5/3/24", TCompletamentoData::Invariato, "5/3/24"},
      {"  ", TCompletamentoData::Invariato, "  "},
  };
  // Four, six or eight digits are split after trimming, so " 05032024 " gives 05/03/2024. Five
  // digits cannot be split and are refused, while text with separators or only blanks comes back
  // verbatim, spaces included.
  for (const auto& c : cases) {
    QString out;
    EXPECT_EQ(CompletaDataDigitata(c.typed, QLatin1Char('/'), out), c.outcome) << c.typed;
    if (c.outcome != TCompletamentoData::NonValido) {
      EXPECT_EQ(out, c.result) << c.typed;
    }
  }
}

TEST_F(FieldServices, DecimalMasksAndSearchModes) {
  QString display, edit;
  MaschereDecimali(3, fnCambio, display, edit);
  EXPECT_EQ(display, "#,##0.000");
  EXPECT_EQ(edit, "#.###");
  MaschereDecimali(0, fnCambio, display, edit);
  EXPECT_EQ(display, "#,##0");
  EXPECT_EQ(edit, "#");
  // A negative count means no explicit number of decimals, and both masks then come from the
  // application's formats for that kind.
  MaschereDecimali(-1, fnQuantita, display, edit);
  EXPECT_EQ(display, FormatiApplicazione().GetDisplay(fnQuantita));
  EXPECT_EQ(edit, FormatiApplicazione().GetEdit(fnQuantita));
  // Commands 8 and 9 share F9: 8 the user's mode, 9 the other one.
  EXPECT_EQ(ModoRicercaComando(8, 0), 0);
  EXPECT_EQ(ModoRicercaComando(9, 0), 1);
  EXPECT_EQ(ModoRicercaComando(8, 1), 1);
  EXPECT_EQ(ModoRicercaComando(9, 1), 0);
}

TEST_F(FieldServices, TwoDigitYearsFollowOneWindow) {
  ResetFormatSettings();
  EXPECT_EQ(FormatSettings().TwoDigitYearWindow, 50);
  // With a window of 50 and the year 2025 the range is 1975 to 2074: 74 becomes 2074, while 75
  // falls back to 1975.
  EXPECT_EQ(ExpandTwoDigitYear(24, 2025), 2024);
  EXPECT_EQ(ExpandTwoDigitYear(74, 2025), 2074);
  EXPECT_EQ(ExpandTwoDigitYear(75, 2025), 1975);
  EXPECT_EQ(ExpandTwoDigitYear(2024, 2025), 2024);
  FormatSettings().TwoDigitYearWindow = 0;
  EXPECT_EQ(ExpandTwoDigitYear(99, 2025), 2099);
  ResetFormatSettings();
}

TEST_F(FieldServices, MaintenanceHandOverLastsForTheCall) {
  EXPECT_THROW(
      {
        try {
          EseguiManutenzioneCampo(nullptr, "XZQV2", QString("A1"));
        } catch (const XException& e) {
          EXPECT_EQ(e.Message(), "Evento 'OnSceltaMenu' non assegnato!");
          // Rethrown so that the outer check still sees the exception after its text has been
          // compared.
          throw;
        }
      },
      XException);
  QString modulo, scelta;
  QVariant during;
  // The handler notes RecordCTRLK while it is set and then throws, so the checks below also prove
  // that the record is cleared when the call ends by exception.
  OnSceltaMenu() = [&](const QString& m, const QString& s) {
    modulo = m;
    scelta = s;
    during = RecordCTRLK.Flag ? RecordCTRLK.Id : QVariant();
    throw XException("vista non aperta");
  };
  EXPECT_THROW(EseguiManutenzioneCampo(nullptr, "XZQV2", QString("A1")), XException);
  // The module is the code without its final digit; the full code travels as the choice.
  EXPECT_EQ(modulo, "XZQV");
  EXPECT_EQ(scelta, "XZQV2");
  EXPECT_EQ(during.toString(), "A1");
  EXPECT_FALSE(RecordCTRLK.Flag);
  EXPECT_TRUE(RecordCTRLK.Id.toString().isEmpty());
  // An empty code does nothing, a plain edit ignores the internal events.
  EXPECT_NO_THROW(EseguiManutenzioneCampo(nullptr, QString(), QVariant()));
  QLineEdit plain;
  EXPECT_NO_THROW(EventiInterniControllo(&plain, 3));
}

TEST_F(FieldServices, FocusFrameIsOnePixelLargerAndReused) {
  QWidget form;
  form.resize(300, 200);
  QLineEdit a(&form), b(&form);
  a.setGeometry(10, 10, 100, 22);
  b.setGeometry(10, 50, 100, 22);
  form.show();
  TipoFocusControlli = 2;
  TKFocusHighlight h(&a);
  h.Entra();
  QWidget* frame = h.Cornice();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isVisible());
  // One pixel on each side of (10, 10, 100, 22): the origin moves to 9, 9 and the size grows by
  // two.
  EXPECT_EQ(frame->geometry(), QRect(9, 9, 102, 24));
  h.Esci();
  EXPECT_FALSE(frame->isVisible());
  h.Entra();
  EXPECT_EQ(h.Cornice(), frame);

  // Mode 1 recolours the control itself, so leaving must bring back the exact earlier colour.
  TipoFocusControlli = 1;
  const QColor before = ColoreControllo(&b);
  TKFocusHighlight hb(&b);
  hb.Entra();
  EXPECT_EQ(ColoreControllo(&b), ColoreFocusControlli);
  hb.Esci();
  EXPECT_EQ(ColoreControllo(&b), before);
}

TEST_F(FieldServices, CalendarKeysMoveTheDate) {
  const struct {
    int key;
    QDate expected;
  } cases[] = {
      {Qt::Key_PageUp, QDate(2024, 2, 15)}, {Qt::Key_PageDown, QDate(2023, 12, 15)},
      {Qt::Key_Up, QDate(2024, 1, 8)},      {Qt::Key_Down, QDate(2024, 1, 22)},
      {Qt::Key_Left, QDate(2024, 1, 14)},   {Qt::Key_Right, QDate(2024, 1, 16)},
  };
  for (const auto& c : cases) {
    // A new dialog for each key keeps every case starting from 15 January. PageUp goes forward a
    // month and PageDown back; the vertical arrows move a week, the horizontal ones a day.
    TfkdlgData dialog;
    EXPECT_EQ(dialog.windowTitle(), "Calendario");
    dialog.SetData(QDate(2024, 1, 15));
    QWidget* view = dialog.Calendario->findChild<QAbstractItemView*>();
    ASSERT_NE(view, nullptr);
    QTest::keyClick(view, Qt::Key(c.key));
    EXPECT_EQ(dialog.Data(), c.expected) << c.key;
  }
}

TEST_F(FieldServices, CalendarStaysOnTheScreen) {
  const QRect screen(0, 0, 1280, 800);
  const QSize size(237, 202);
  EXPECT_EQ(PosizioneCalendario(QRect(100, 100, 120, 22), size, screen), QPoint(98, 122));
  // Opening at 1198 would end beyond 1280, so the calendar is pushed back to 1041, two pixels from
  // the edge. The next case does the same vertically, giving 596.
  EXPECT_EQ(PosizioneCalendario(QRect(1200, 100, 60, 22), size, screen).x(), 1280 - 237 - 2);
  EXPECT_EQ(PosizioneCalendario(QRect(100, 700, 60, 22), size, screen).y(), 800 - 202 - 2);
}

TEST_F(FieldServices, CancelledCalendarLeavesTheDate) {
  QLineEdit edit;
  QDate date(2024, 1, 15);
  // The date is moved inside the dialog before it is rejected, so an unchanged variable shows that
  // only acceptance copies it back.
  EseguiDialogoCalendario() = [](TfkdlgData& d) {
    QTest::keyClick(d.Calendario->findChild<QAbstractItemView*>(), Qt::Key_PageUp);
    return int(QDialog::Rejected);
  };
  EXPECT_FALSE(SelezionaData(&edit, date));
  EXPECT_EQ(date, QDate(2024, 1, 15));
  EseguiDialogoCalendario() = [](TfkdlgData& d) {
    QTest::keyClick(d.Calendario->findChild<QAbstractItemView*>(), Qt::Key_PageUp);
    return int(QDialog::Accepted);
  };
  EXPECT_TRUE(SelezionaData(&edit, date));
  EXPECT_EQ(date, QDate(2024, 2, 15));
}

}  // namespace
