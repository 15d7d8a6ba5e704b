#pragma once

// Table checks shared by the tests of the enum-like value types.
#include "LogCapture.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

struct NamedNumber
{
    int number;
    const char* name;
};

// Checks one enumeration against its table: every listed number reads back
// with its name and no log line; every number in `unknown` gives the fallback
// with one critical line of `fromIntLogText`; a value built from an unknown
// number is named by its digits and logs `nameLogText`.
template <typename T>
inline void expectEnumeration(const QList<NamedNumber>& table, int fallback, const QString& fromIntLogText,
    const QList<int>& unknown, bool nameLogsBareNumber,
    const QString& nameLogText = QStringLiteral("Unexpected m_value:"))
{
    for (const NamedNumber& row : table) {
        LogCapture log;
        const T value = T::fromInt(row.number);
        EXPECT_EQ(value.toInt(), row.number) << row.name;
        EXPECT_EQ(value.name(), QString::fromLatin1(row.name));
        EXPECT_TRUE(log.texts().isEmpty()) << row.name;
    }
    for (int number : unknown) {
        LogCapture log;
        const T value = T::fromInt(number);
        EXPECT_EQ(value.toInt(), fallback) << number;
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { fromIntLogText + " " + QString::number(number) });
    }
    const int stranger = unknown.first();
    const T constructed(static_cast<typename T::Value>(stranger));
    LogCapture log;
    EXPECT_EQ(constructed.name(), QString::number(stranger));
    const QString shown
        = nameLogsBareNumber ? QString::number(stranger) : "\"" + QString::number(stranger) + "\"";
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { nameLogText + " " + shown });
}
