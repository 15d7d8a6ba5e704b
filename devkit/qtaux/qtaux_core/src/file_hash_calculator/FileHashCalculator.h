#pragma once

#include "file_hash_calculator/FileHashCalculatorError.h"

#include <QByteArray>
#include <QObject>

namespace qtaux_core_file_hash_calculator_impl {
class FileHashCalculatorImpl;
}

// Hashes a file, or the byte range [startPos, endPos) of it, without blocking
// the calling thread: the work runs in 1 MiB steps on one worker thread shared
// by every calculator of the process, and the result comes back through
// finished(). The file must not change while it is read: a change of size or
// modification time, or its removal, ends the calculation with an error.
//
// Destroying the calculator while it runs stops its calculation.
class FileHashCalculator : public QObject
{
    Q_OBJECT

public:
    // algorithm: a QCryptographicHash::Algorithm number; endPos -1 means the
    // end of the file.
    FileHashCalculator(int algorithm, const QString& filePath, qint64 startPos = 0, qint64 endPos = -1,
        QObject* parent = nullptr);
    ~FileHashCalculator() override;

    // Starts a calculation; refused with a critical line while one runs.
    void start();
    // The result code of the last calculation (NoError before and during one).
    FileHashCalculatorError error() const;
    // The hash of the last calculation; empty unless it ended with NoError.
    QByteArray result() const;

signals:
    // At most every 500 ms while reading, and once at the end.
    void progress(qint64 bytesProcessed, qint64 bytesTotal);
    void finished();

private:
    qtaux_core_file_hash_calculator_impl::FileHashCalculatorImpl* m_impl;
};
