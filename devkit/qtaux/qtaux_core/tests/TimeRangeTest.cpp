#include "misc/TimeRange.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

namespace {

// Sets TZ, LANG and Qt's default locale for the life of the object, so that
// any use of local time or of the locale's month names shows in the text.
class ForeignEnvironment
{
public:
    ForeignEnvironment()
        : m_tz(qgetenv("TZ"))
        , m_lang(qgetenv("LANG"))
        , m_hadTz(qEnvironmentVariableIsSet("TZ"))
        , m_hadLang(qEnvironmentVariableIsSet("LANG"))
        , m_locale(QLocale())
    {
        qputenv("TZ", "Asia/Tokyo");
        qputenv("LANG", "fr_FR.UTF-8");
        tzset();
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    }
    ~ForeignEnvironment()
    {
        restore("TZ", m_hadTz, m_tz);
        restore("LANG", m_hadLang, m_lang);
        tzset();
        QLocale::setDefault(m_locale);
    }

private:
    static void restore(const char* name, bool had, const QByteArray& value)
    {
        if (had) {
            qputenv(name, value);
        } else {
            qunsetenv(name);
        }
    }

    QByteArray m_tz;
    QByteArray m_lang;
    bool m_hadTz;
    bool m_hadLang;
    QLocale m_locale;
};

qint64 utcMillis(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toMSecsSinceEpoch();
}

TEST(TimeRangeTest, TextIsUtcWithEnglishMonthsWhateverTheLocale)
{
    ForeignEnvironment foreign;
    // The environment really is foreign: local time is 9 hours ahead.
    ASSERT_EQ(QDateTime::fromMSecsSinceEpoch(0).time().hour(), 9);

    struct Case
    {
        TimeRange range;
        QString text;
    };
    const Case cases[] = {
        { TimeRange(utcMillis(2024, 1, 5, 13, 4, 5), utcMillis(2024, 1, 6, 0, 0, 0)),
            "Jan 5, 2024 13:04:05 - Jan 6, 2024 00:00:00" },
        { TimeRange(utcMillis(1999, 12, 31, 23, 59, 59) + 999, utcMillis(2031, 8, 15, 7, 0, 0)),
            "Dec 31, 1999 23:59:59 - Aug 15, 2031 07:00:00" },
        // The null flag is not consulted.
        { TimeRange(), "Jan 1, 1970 00:00:00 - Jan 1, 1970 00:00:00" },
        { TimeRange(0, 0), "Jan 1, 1970 00:00:00 - Jan 1, 1970 00:00:00" },
        { TimeRange(-1000, 0), "Dec 31, 1969 23:59:59 - Jan 1, 1970 00:00:00" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.range.toString(), c.text);
    }
    // The extremes of the range print without overflowing.
    const qint64 huge = std::numeric_limits<qint64>::max();
    EXPECT_EQ(TimeRange(huge, -huge).toString(), "Aug 17, 292278994 07:12:55 - May 16, -292275056 16:47:04");
}

TEST(TimeRangeTest, NullOnlyByDefault)
{
    EXPECT_TRUE(TimeRange().isNull());
    EXPECT_EQ(TimeRange().start(), 0);
    EXPECT_EQ(TimeRange().end(), 0);
    const TimeRange r(5, 3);
    EXPECT_FALSE(r.isNull());
    EXPECT_EQ(r.start(), 5);
    EXPECT_EQ(r.end(), 3);
    EXPECT_NE(TimeRange(0, 0), TimeRange());
}

} // namespace
