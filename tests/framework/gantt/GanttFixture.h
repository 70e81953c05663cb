/*
 * Gives each test a new chart with both dates already set, since rows are refused without them.
 * AddItem places bars, and the Painted helpers draw into images prefilled with a marker colour, so
 * pixels can be checked without a window. ShowChart puts the chart on screen for tests that send
 * mouse events.
 */
#pragma once
// A chart over ten days of January 2026 with one column, offscreen.
#include "framework/gantt/BRVGantt.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace gantttest {

inline QDate Day(int d) { return QDate(2026, 1, d); }

class GanttTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gantt = std::make_unique<TGantt>();
    gantt->resize(900, 420);
    gantt->Columns()->Add()->SetCaption(QStringLiteral("Risorsa"));
    gantt->SetFromDate(Day(1));
    gantt->SetToDate(Day(10));
  }

  TGanttRowItem* AddItem(TGanttRow* row, int fromDay, int fromValue, int toDay, int toValue) {
    TGanttRowItem* item = row->Items()->Add();
    item->SetStartDate(Day(fromDay));
    item->SetStartValue(fromValue);
    item->SetEndDate(Day(toDay));
    item->SetEndValue(toValue);
    return item;
  }

  // The day grid as painted, on a background no painting uses.
  QImage PaintedClient() {
    QImage image(gantt->PaintBoxClient()->size(), QImage::Format_RGB32);
    image.fill(QColor(1, 2, 3));
    QPainter p(&image);
    gantt->PaintClient(p);
    return image;
  }

  static QImage PaintedBar(const TGanttControl& bar) {
    QImage image(bar.size(), QImage::Format_RGB32);
    image.fill(QColor(1, 2, 3));
    QPainter p(&image);
    bar.PaintBar(p);
    return image;
  }

  void ShowChart() {
    gantt->show();
    // A failed ASSERT leaves this function alone, so the calling test still runs on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gantt.get()));
  }

  std::unique_ptr<TGantt> gantt;
};

}  // namespace gantttest
