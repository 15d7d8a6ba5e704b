#pragma once

#include <QList>
#include <QSslError>
#include <QString>

// Text forms of TLS errors for log lines.
class SslErrorUtil
{
public:
    // The framework's enumerator name of `error` ("HostNameMismatch"); a code
    // outside the list gives its number in decimal.
    static QString sslErrorName(QSslError::SslError error);

    // "QSslError[error=<name>, errorString=<text>]".
    static QString toString(const QSslError& error);

    // "{" and the errors' texts joined by ", " and "}"; "{}" when empty.
    static QString toString(const QList<QSslError>& errors);
};
