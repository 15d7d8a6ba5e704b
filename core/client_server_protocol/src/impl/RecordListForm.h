#pragma once

#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QByteArray>
#include <QDebug>
#include <QList>

namespace client_server_protocol_impl {

// The list form the record serializers share: an ArgList with one ByteArray
// item per record, each holding that record's own form (empty for a null
// record). An empty list is the empty byte array.
class RecordListForm
{
public:
    RecordListForm() = delete;

    // `writeOne(record)` gives one record's form.
    template <typename Container, typename WriteOne>
    static QByteArray toByteArray(const Container& records, WriteOne writeOne)
    {
        ArgList args;
        for (const auto& record : records) {
            args.append(writeOne(record));
        }
        return args.toByteArray();
    }

    // Whether a failed list read logs the reader's error text. Silent for
    // lists that hold secrets (passwords), whose carrying message logs its
    // own masked line.
    enum class Failure
    {
        Logged,
        Silent
    };

    // Reads the items in order; `readOne(bytes, Record*)` parses one record
    // into a null record and logs its own failure (or not). False, with
    // *records untouched, when the bytes are no list or an item is no
    // ByteArray (after a critical line of the reader's error text, unless
    // Silent), or when `readOne` fails. Nothing is reserved ahead: each
    // record is appended once it has read.
    template <typename Record, typename ReadOne>
    static bool fromByteArray(
        const QByteArray& bytes, QList<Record>* records, ReadOne readOne, Failure failure = Failure::Logged)
    {
        ArgReader reader(bytes);
        QList<Record> result;
        for (qint32 turns = reader.itemCount(); turns > 0 && reader.hasNext(); --turns) {
            const QByteArray recordBytes = reader.readByteArray();
            if (reader.hasError()) {
                break;
            }
            Record record;
            if (!readOne(recordBytes, &record)) {
                return false;
            }
            result.append(record);
        }
        if (reader.hasError()) {
            if (failure == Failure::Logged) {
                qCritical() << reader.errorText();
            }
            return false;
        }
        *records = result;
        return true;
    }

    // The critical line of a one-record reader that failed: the reader's own
    // error text, nothing else. True when the reader holds no error.
    static bool checkReader(const ArgReader& reader)
    {
        if (reader.hasError()) {
            qCritical() << reader.errorText();
            return false;
        }
        return true;
    }
};

} // namespace client_server_protocol_impl
