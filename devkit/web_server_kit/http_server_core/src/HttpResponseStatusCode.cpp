#include "HttpResponseStatusCode.h"

#include <QDebug>

#include <algorithm>
#include <iterator>

namespace {

struct KnownPhrase
{
    qint32 code;
    const char* phrase;
};

// In ascending order of code.
constexpr KnownPhrase KnownPhrases[] = {
    { 100, "Continue" },
    { 101, "Switching Protocols" },
    { 200, "OK" },
    { 201, "Created" },
    { 202, "Accepted" },
    { 203, "Non-Authoritative Information" },
    { 204, "No Content" },
    { 205, "Reset Content" },
    { 206, "Partial Content" },
    { 300, "Multiple Choices" },
    { 301, "Moved Permanently" },
    { 302, "Found" },
    { 303, "See Other" },
    { 304, "Not Modified" },
    { 305, "Use Proxy" },
    { 307, "Temporary Redirect" },
    { 400, "Bad Request" },
    { 401, "Unauthorized" },
    { 402, "Payment Required" },
    { 403, "Forbidden" },
    { 404, "Not Found" },
    { 405, "Method Not Allowed" },
    { 406, "Not Acceptable" },
    { 407, "Proxy Authentication Required" },
    { 408, "Request Time-out" },
    { 409, "Conflict" },
    { 410, "Gone" },
    { 411, "Length Required" },
    { 412, "Precondition Failed" },
    { 413, "Request Entity Too Large" },
    { 414, "Request-URI Too Large" },
    { 415, "Unsupported Media Type" },
    { 416, "Requested range not satisfiable" },
    { 417, "Expectation Failed" },
    { 429, "Too Many Requests" },
    { 500, "Internal Server Error" },
    { 501, "Not Implemented" },
    { 502, "Bad Gateway" },
    { 503, "Service Unavailable" },
    { 504, "Gateway Time-out" },
    { 505, "HTTP Version not supported" },
};

const char* knownPhrase(qint32 code)
{
    const auto it = std::lower_bound(std::begin(KnownPhrases), std::end(KnownPhrases), code,
        [](const KnownPhrase& entry, qint32 wanted) { return entry.code < wanted; });
    return it != std::end(KnownPhrases) && it->code == code ? it->phrase : nullptr;
}

} // namespace

QString HttpResponseStatusCode::reasonPhrase() const
{
    if (const char* phrase = knownPhrase(m_value)) {
        return QString::fromLatin1(phrase);
    }
    if (m_value >= 100 && m_value <= 199) {
        return QStringLiteral("Informational");
    }
    if (m_value >= 200 && m_value <= 299) {
        return QStringLiteral("Success");
    }
    if (m_value >= 300 && m_value <= 399) {
        return QStringLiteral("Redirection");
    }
    if (m_value >= 400 && m_value <= 499) {
        return QStringLiteral("Client-Error");
    }
    if (m_value >= 500 && m_value <= 599) {
        return QStringLiteral("Server-Error");
    }
    qCritical() << "Unexpected m_value:" << m_value;
    return QString::number(m_value);
}
