/*
 * Turns the bytes arriving on a QIODevice into SmtpLine values. onDeviceReadyRead runs on
 * readyRead, takes whole lines, stops at any line longer than MaxLineLength, and hands the others
 * to parseLine without their last two bytes. Lines that parse go out through ready, and the rest
 * are dropped. Once overflow is emitted, m_overflowed stops all further reading.
 */
#include "impl/SmtpLineReader.h"

namespace email_kit_impl {

namespace {

bool isWhiteSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

SmtpLineReader::SmtpLineReader(QIODevice* device, QObject* parent)
    : QObject(parent)
    , m_device(device)
{
    connect(device, &QIODevice::readyRead, this, &SmtpLineReader::onDeviceReadyRead);
}

bool SmtpLineReader::parseLine(QByteArrayView line, SmtpLine* result)
{
    // A reply needs a three-digit code from 200 to 599. A bare "220" is accepted as a final line
    // with an empty keyword and text.
    if (line.size() < 3) {
        return false;
    }
    int code = 0;
    for (qsizetype i = 0; i < 3; ++i) {
        const char c = line.at(i);
        if (c < '0' || c > '9') {
            return false;
        }
        code = code * 10 + (c - '0');
    }
    if (code < 200 || code > 599) {
        return false;
    }
    if (line.size() == 3) {
        *result = SmtpLine(true, code, QString(), QString());
        return true;
    }
    const char separator = line.at(3);
    // Example: "250-SIZE 1000" has separator '-', keyword "SIZE" and text "1000". "250 " gives a
    // final line whose keyword and text are empty.
    const QByteArrayView rest = line.sliced(4);
    qsizetype keywordEnd = 0;
    while (keywordEnd < rest.size() && !isWhiteSpaceByte(rest.at(keywordEnd))) {
        ++keywordEnd;
    }
    const QString keyword = QString::fromLatin1(rest.first(keywordEnd));
    const QString text
        = keywordEnd < rest.size() ? QString::fromLatin1(rest.sliced(keywordEnd + 1)) : QString();
    if (separator == ' ') {
        *result = SmtpLine(true, code, keyword, text);
        return true;
    }
    if (separator == '-' && !keyword.isEmpty()) {
        *result = SmtpLine(false, code, keyword, text);
        return true;
    }
    return false;
}

void SmtpLineReader::onDeviceReadyRead()
{
    // Each announced line may end the connection or switch it to TLS; the
    // device is asked afresh for every line.
    while (!m_overflowed && m_device->canReadLine()) {
        // A whole line is in memory already; only its length is judged.
        const QByteArray line = m_device->readLine();
        // readLine keeps the line end, so the limit counts it too.
        if (line.size() > MaxLineLength) {
            m_overflowed = true;
            emit overflow();
            return;
        }
        SmtpLine smtpLine;
        // The qMin keeps chopped within range for a line shorter than two bytes.
        if (parseLine(QByteArrayView(line).chopped(qMin<qsizetype>(2, line.size())), &smtpLine)) {
            emit ready(smtpLine);
        }
    }
    // A partial line with no line end leaves canReadLine false, so its buffered length is checked
    // here instead.
    if (!m_overflowed && m_device->bytesAvailable() >= MaxLineLength) {
        m_overflowed = true;
        emit overflow();
    }
}

} // namespace email_kit_impl
