/*
 * Turns a response error into bytes and back, and renders it for logs. toByteArray writes NoError
 * as nothing at all, and writes any other code as a nested argument list of [Int8 code, String
 * text]. fromByteArray reverses this. Empty input gives NoError. Input that cannot be parsed also
 * gives NoError, but only after a critical log line, so a bad error item from a peer never stops
 * the response that holds it from being read.
 */
#include "ResponseError.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

ResponseError::ResponseError()
    : m_errorCode(ResponseErrorCode::NoError)
{
}

ResponseError::ResponseError(const QString& errorText)
    : m_errorCode(ResponseErrorCode::CommonError)
    , m_errorText(errorText)
{
}

ResponseError ResponseError::serverError(const QString& errorText)
{
    return ResponseError(ResponseErrorCode::ServerError, errorText);
}

ResponseError::ResponseError(ResponseErrorCode errorCode, const QString& errorText)
    : m_errorCode(errorCode)
    , m_errorText(errorText)
{
}

QByteArray ResponseError::toByteArray() const
{
    // Empty bytes are how NoError travels, so any text held alongside NoError is dropped. It reads
    // back as NoError with an empty text.
    if (m_errorCode == ResponseErrorCode::NoError) {
        return QByteArray();
    }
    ArgList args;
    // The code is narrowed to one byte, which is what readInt8 expects. Each of the four defined
    // values, 0 to 3, fits.
    args.append(qint8(m_errorCode.toInt()));
    args.append(m_errorText);
    return args.toByteArray();
}

ResponseError ResponseError::fromByteArray(const QByteArray& serializedResponseError)
{
    // This test must come before the list parse, so that the normal no-error case produces no log
    // line.
    if (serializedResponseError.isEmpty()) {
        return ResponseError();
    }
    ArgList args;
    // This catches bytes that are not an argument list at all. Bytes that are a list but hold the
    // wrong items are caught further down.
    if (!ArgList::fromByteArray(serializedResponseError, &args)) {
        qCritical() << "Invalid serializedResponseError";
        return ResponseError();
    }
    ArgReader reader(&args);
    const qint8 code = reader.readInt8();
    const QString text = reader.readString();
    if (reader.hasError()) {
        // The error bytes come from a peer: the line is cut like every
        // "Wrong args" line.
        qCritical() << client_server_protocol_impl::ArgListLogText::cut(
            "Wrong args; it=" + reader.toString());
        return ResponseError();
    }
    // The code byte is mapped by ResponseErrorCode::fromInt, which decides how a byte outside the
    // four named values is handled.
    return ResponseError(ResponseErrorCode::fromInt(code), text);
}

QString ResponseError::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::ResponseError::toString")));
    builder.add(QStringLiteral("m_errorCode.name()"), m_errorCode.name());
    builder.add(QStringLiteral("m_errorText"), m_errorText);
    return builder.toString();
}

} // namespace client_server_protocol
