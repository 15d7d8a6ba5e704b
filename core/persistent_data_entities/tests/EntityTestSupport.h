#pragma once

// Shared by the entity tests: readable gtest failure messages for Qt values,
// and a one-key blob for reading absent, present and mistyped keys.
#include "QtPrinters.h"
#include "serialization/ArgMap.h"

#include <QByteArray>

// The stored form of a map that holds only `value` under `key`.
template <typename T> QByteArray withKey(qint16 key, const T& value)
{
    ArgMap map;
    map.insert(key, value);
    return map.toByteArray();
}
