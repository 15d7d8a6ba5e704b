#pragma once

#include "ResponseErrorCode.h"

#include <QByteArray>
#include <QString>

namespace client_server_protocol {

// Why a request failed: a code and a human-readable text. A plain value
// without a null form; the default is NoError with an empty text.
class ResponseError
{
public:
    // NoError, empty text.
    ResponseError();
    // CommonError with the given text.
    explicit ResponseError(const QString& errorText);
    // ServerError with the given text: the server could not do it now,
    // through no fault of the request; the client may try again.
    static ResponseError serverError(const QString& errorText);

    ResponseErrorCode errorCode() const { return m_errorCode; }
    const QString& errorText() const { return m_errorText; }

    // Empty for NoError (a text, if any, is not written); otherwise the bytes
    // of the list [Int8 code, String text].
    QByteArray toByteArray() const;
    // The reverse. Empty bytes give NoError silently; bytes that are no list,
    // or whose first two items are not Int8 and String, log a critical line
    // and give NoError. Items after the two are ignored.
    static ResponseError fromByteArray(const QByteArray& serializedResponseError);

    QString toString() const;

    friend bool operator==(const ResponseError& a, const ResponseError& b)
    {
        return a.m_errorCode == b.m_errorCode && a.m_errorText == b.m_errorText;
    }

private:
    ResponseError(ResponseErrorCode errorCode, const QString& errorText);

    ResponseErrorCode m_errorCode;
    QString m_errorText;
};

} // namespace client_server_protocol
