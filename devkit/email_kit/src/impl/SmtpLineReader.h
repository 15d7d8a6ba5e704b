#pragma once

#include "impl/SmtpLine.h"

#include <QByteArrayView>
#include <QIODevice>
#include <QObject>

namespace email_kit_impl {

// Cuts what an SMTP server sends into reply lines. Lines that cannot be a
// reply (too short, a code outside 200..599, a wrong separator) are dropped
// silently. Child of the device it reads, so it goes with the connection.
class SmtpLineReader : public QObject
{
    Q_OBJECT

public:
    // Longest line, line end included, that is buffered while waiting for
    // its end. A server that sends more without a line end is broken or
    // hostile; the reader reports overflow once and reads nothing further.
    static constexpr qsizetype MaxLineLength = 64 * 1024;

    SmtpLineReader(QIODevice* device, QObject* parent);

    // Reads one reply line, given without its last two bytes (the CR LF).
    // Returns false for a line that is not a reply line.
    static bool parseLine(QByteArrayView line, SmtpLine* result);

signals:
    void ready(email_kit_impl::SmtpLine line);
    void overflow();

public slots:
    // Reads and announces every whole line the device holds.
    void onDeviceReadyRead();

private:
    QIODevice* m_device;
    bool m_overflowed = false;
};

} // namespace email_kit_impl
