#pragma once

#include "serialization/ArgList.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

// Reads an ArgList front to back, one strictly typed value per call. The first
// failure is kept as the error text; every later read is a no-op returning its
// default, so a caller reads all fields and checks hasError() once at the end.
// Not copyable: it may point at a list it owns.
class ArgReader
{
public:
    // Reads *args, which must outlive the reader. A null pointer gives a reader
    // whose every read fails.
    explicit ArgReader(const ArgList* args);
    // Parses and owns the list; bytes that do not parse put the reader in the
    // failed state at once ("Cannot create ArgList from QByteArray").
    explicit ArgReader(const QByteArray& bytes);
    ArgReader(const ArgReader&) = delete;
    ArgReader& operator=(const ArgReader&) = delete;

    bool hasError() const { return !m_errorText.isEmpty(); }
    // An item remains and no read has failed.
    bool hasNext() const;
    QString errorText() const { return m_errorText; }
    qint32 nextIndex() const { return m_nextIndex; }
    // The number of items in the list read (0 without a list). A loop that
    // reads at least one item per turn is bounded by it:
    //     for (qint32 turns = reader.itemCount(); turns > 0 && reader.hasNext(); --turns)
    // so it ends even if a read fails without advancing.
    qint32 itemCount() const;

    bool readBool();
    qint8 readInt8();
    qint16 readInt16();
    quint16 readUInt16();
    qint32 readInt32();
    quint32 readUInt32();
    qint64 readInt64();
    QByteArray readByteArray();
    QString readString();
    QList<qint16> readInt16List();
    QList<qint64> readInt64List();
    // Default: the invalid size (-1 x -1).
    QSize readSize();

    QString toString() const;

private:
    template <typename T> T read(const char* typeText, T defaultValue);

    ArgList m_ownedArgs;
    const ArgList* m_args;
    qint32 m_nextIndex = 0;
    QString m_errorText;
};
