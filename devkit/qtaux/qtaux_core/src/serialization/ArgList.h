#pragma once

#include "serialization/ArgType.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

// An ordered list of typed values in one byte array: each item is its tag byte
// and payload, items back to back, no header. The byte array *is* the byte
// form, so writing is free and parsing only records where each item starts.
// A copyable value with implicit sharing; one thread at a time per instance.
class ArgList
{
public:
    // Deepest nesting of lists inside lists a parse accepts (the top list is
    // level 0). The format itself has no bound, but a peer could nest a
    // million levels into one frame; the parse recurses once per level, so
    // the bound keeps its stack use small on every socket worker.
    static constexpr int MaxNestingDepth = 64;

    ArgList() = default;

    // Makes room for `items` more items of `bytes` more encoded bytes, so a
    // writer that knows its size appends without regrowing.
    void reserve(qsizetype items, qsizetype bytes);

    // Appending never fails. A value longer than a signed 32-bit length can
    // describe is written as an empty value of its type (with a critical log
    // line) so that the bytes stay parseable and item positions stay put.
    void append(bool value);
    void append(qint8 value);
    void append(qint16 value);
    void append(quint16 value);
    void append(qint32 value);
    void append(quint32 value);
    void append(qint64 value);
    void append(double value);
    void append(const QList<qint16>& value);
    void append(const QList<qint64>& value);
    void append(const ArgList& value);
    void append(const QByteArray& value);
    void append(const QString& value);
    void append(const QStringList& value);
    void append(const QSize& value);
    // A string literal would otherwise silently become a bool item; say
    // QString or QByteArray.
    void append(const char*) = delete;

    // Parses bytes into *target. On success *target shares `bytes` (no copy)
    // and the result is true; on failure *target is untouched and the result
    // is false. Logs nothing.
    static bool fromByteArray(const QByteArray& bytes, ArgList* target);

    // The byte form.
    const QByteArray& toByteArray() const { return m_data; }
    qsizetype size() const { return m_offsets.size(); }
    bool isEmpty() const { return m_offsets.isEmpty(); }
    // Tag of an item; Invalid for an index out of range.
    ArgType type(qint64 index) const;

    // Strictly typed reads: false, with *target untouched, unless the index
    // exists and the item's tag is exactly the target's type. No conversions.
    bool get(qint64 index, bool* target) const;
    bool get(qint64 index, qint8* target) const;
    bool get(qint64 index, qint16* target) const;
    bool get(qint64 index, quint16* target) const;
    bool get(qint64 index, qint32* target) const;
    bool get(qint64 index, quint32* target) const;
    bool get(qint64 index, qint64* target) const;
    bool get(qint64 index, double* target) const;
    bool get(qint64 index, QList<qint16>* target) const;
    bool get(qint64 index, QList<qint32>* target) const;
    bool get(qint64 index, QList<quint32>* target) const;
    bool get(qint64 index, QList<qint64>* target) const;
    bool get(qint64 index, QList<quint64>* target) const;
    bool get(qint64 index, QList<float>* target) const;
    bool get(qint64 index, QList<double>* target) const;
    // Re-parses the nested bytes; assigns only when that parse succeeds.
    bool get(qint64 index, ArgList* target) const;
    // Copies the payload.
    bool get(qint64 index, QByteArray* target) const;
    // A ByteArray item without a copy: the view points into this list's bytes
    // and is valid while this list (or a copy sharing its bytes) lives.
    bool get(qint64 index, QByteArrayView* target) const;
    bool get(qint64 index, QString* target) const;
    bool get(qint64 index, QStringList* target) const;
    bool get(qint64 index, QSize* target) const;

    // False for an index out of range; otherwise cuts the item's bytes out.
    bool removeAt(qint64 index);
    bool removeLast();
    void clear();

    static QString typeName(ArgType type);
    // One line for logs: "ArgList[Bool:true, Int32:-2, String[abc]]".
    QString toString() const;

    bool operator==(const ArgList& other) const { return m_data == other.m_data; }
    bool operator!=(const ArgList& other) const { return !(*this == other); }

private:
    // Payload of item `index` when its tag is `type`, else nullptr.
    const uchar* payload(qint64 index, ArgType type) const;
    void beginItem(ArgType type);
    // The shared bodies of the one-line typed overloads (ArgList.cpp only).
    template <typename T> void appendFixedItem(ArgType type, T value);
    template <typename T> bool getFixed(qint64 index, ArgType type, T* target) const;
    template <typename T> bool getNumbers(qint64 index, ArgType type, QList<T>* target) const;

    QList<qint64> m_offsets;
    QByteArray m_data;
};
