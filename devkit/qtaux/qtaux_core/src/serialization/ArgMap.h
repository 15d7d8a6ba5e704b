#pragma once

#include "serialization/ArgList.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A keyed property map: one typed value per signed 16-bit key. The stored form
// of property blobs, so a record writes every member under a fixed key and
// reads each back with a default; unknown keys are ignored by readers.
// Byte form: an ArgList of (Int16 key, ByteArray holding a one-item ArgList)
// pairs in ascending key order. A copyable value with implicit sharing.
class ArgMap
{
public:
    ArgMap() = default;

    // Stores the value under the key, replacing what was there.
    void insert(qint16 key, bool value);
    void insert(qint16 key, qint8 value);
    void insert(qint16 key, qint32 value);
    void insert(qint16 key, qint64 value);
    void insert(qint16 key, const QByteArray& value);
    void insert(qint16 key, const QString& value);
    void insert(qint16 key, const QStringList& value);
    void insert(qint16 key, const QList<qint64>& value);
    // A string literal would otherwise silently become a bool value.
    void insert(qint16 key, const char*) = delete;

    // The stored value when the key is present and holds exactly this type;
    // the default in every other case. Never changes the map.
    bool value(qint16 key, bool defaultValue) const;
    qint8 value(qint16 key, qint8 defaultValue) const;
    qint32 value(qint16 key, qint32 defaultValue) const;
    qint64 value(qint16 key, qint64 defaultValue) const;
    QByteArray value(qint16 key, const QByteArray& defaultValue) const;
    QString value(qint16 key, const QString& defaultValue) const;
    QStringList value(qint16 key, const QStringList& defaultValue) const;
    QList<qint64> value(qint16 key, const QList<qint64>& defaultValue) const;
    QString value(qint16 key, const char*) const = delete;

    bool contains(qint16 key) const { return find(key) != nullptr; }
    qsizetype size() const { return m_entries.size(); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    // Ascending.
    QList<qint16> keys() const;

    QByteArray toByteArray() const;
    // Replaces *target's whole content on success. Fails (false, *target
    // untouched, nothing logged) on bytes that are not a list, an odd item
    // count, a key that is not Int16, a value that is not a ByteArray or whose
    // bytes are not exactly one item. A repeated key: the later pair wins.
    static bool fromByteArray(const QByteArray& bytes, ArgMap* target);

    bool operator==(const ArgMap& other) const { return m_entries == other.m_entries; }
    bool operator!=(const ArgMap& other) const { return !(*this == other); }

private:
    template <typename T> void insertValue(qint16 key, const T& value);
    template <typename T> T valueOf(qint16 key, const T& defaultValue) const;
    void put(qint16 key, ArgList&& value);
    const ArgList* find(qint16 key) const;

    struct Entry
    {
        qint16 key;
        ArgList value;
        bool operator==(const Entry& other) const { return key == other.key && value == other.value; }
    };
    // Sorted by key. Writers insert in ascending key order, so a sorted list
    // with an append fast path beats a tree of nodes on the write path that
    // every stored record takes.
    QList<Entry> m_entries;
};
