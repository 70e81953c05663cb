// Day numbers turned into local date-times: the same values as a local
// date-time built from the date and time, across both daylight-saving
// changes of 2026 in a zone that has them.
#include <gtest/gtest.h>

#include <QDateTime>
#include <ctime>
#include <thread>

#include "erp/base/BusinessRecords.h"
#include "erp/base/SqlRowReader.h"

namespace {

TEST(DayConversionTest, SameValuesAcrossDaylightSaving) {
  const QByteArray before = qgetenv("TZ");
  const bool had = qEnvironmentVariableIsSet("TZ");
  qputenv("TZ", "Europe/Rome");
  tzset();
  // A thread of its own: the days it converts are its own, in this zone.
  std::thread([] {
    struct Caso {
      QDate data;
      QTime ora;
    };
    const Caso casi[] = {
        {{2026, 3, 28}, {0, 0}},   {{2026, 3, 29}, {0, 0}},  {{2026, 3, 29}, {1, 30}}, {{2026, 3, 29}, {3, 30}},
        {{2026, 3, 30}, {0, 0}},   {{2026, 10, 24}, {0, 0}}, {{2026, 10, 25}, {0, 0}}, {{2026, 10, 25}, {2, 30}},
        {{2026, 10, 25}, {12, 0}}, {{2026, 10, 26}, {0, 0}}, {{2026, 1, 1}, {0, 0}},   {{2026, 7, 1}, {18, 45}},
    };
    for (int giro = 0; giro < 2; ++giro) {  // the second time from what the first kept
      for (const Caso& c : casi) {
        SCOPED_TRACE(c.data.toString(Qt::ISODate).toStdString() + " " + c.ora.toString().toStdString());
        const QDateTime atteso(c.data, c.ora);
        const DayNumber giorno = dayNumberFromDateTime(atteso);
        const QDateTime ottenuto = dateTimeFromDayNumber(giorno);
        EXPECT_EQ(ottenuto, atteso);
        EXPECT_EQ(ottenuto.toMSecsSinceEpoch(), atteso.toMSecsSinceEpoch());
        EXPECT_EQ(ottenuto.offsetFromUtc(), atteso.offsetFromUtc());
        EXPECT_EQ(sqlrows::MidnightOf(giorno), QDateTime(c.data, QTime(0, 0)));
      }
    }
    // Summer and winter offsets of the zone (not a zone without changes).
    EXPECT_EQ(dateTimeFromDayNumber(dayNumberFromDate(QDate(2026, 3, 30))).offsetFromUtc(), 7200);
    EXPECT_EQ(dateTimeFromDayNumber(dayNumberFromDate(QDate(2026, 10, 26))).offsetFromUtc(), 3600);
  }).join();
  if (had)
    qputenv("TZ", before);
  else
    qunsetenv("TZ");
  tzset();
}

}  // namespace
