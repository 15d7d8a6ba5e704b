#pragma once

// Shared by the entity tests: readable gtest failure messages for Qt values,
// and a one-key blob for reading absent, present and mistyped keys.
#include "serialization/ArgMap.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        *os << (i ? ", \"" : "\"") << list.at(i).toStdString() << '"';
    }
    *os << '}';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << "hex:" << bytes.toHex(' ').toStdString();
}

// The stored form of a map that holds only `value` under `key`.
template <typename T>
QByteArray withKey(qint16 key, const T& value)
{
    ArgMap map;
    map.insert(key, value);
    return map.toByteArray();
}
