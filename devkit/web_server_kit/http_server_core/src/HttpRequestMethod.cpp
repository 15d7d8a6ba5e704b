#include "HttpRequestMethod.h"

#include <QDebug>

namespace {

struct MethodWord
{
    QLatin1StringView word;
    HttpRequestMethod method;
};

constexpr MethodWord MethodWords[] = {
    { QLatin1StringView("Get"), HttpRequestMethod::Get },
    { QLatin1StringView("Head"), HttpRequestMethod::Head },
    { QLatin1StringView("Post"), HttpRequestMethod::Post },
    { QLatin1StringView("Put"), HttpRequestMethod::Put },
    { QLatin1StringView("Delete"), HttpRequestMethod::Delete },
    { QLatin1StringView("Connect"), HttpRequestMethod::Connect },
    { QLatin1StringView("Options"), HttpRequestMethod::Options },
    { QLatin1StringView("Trace"), HttpRequestMethod::Trace },
    { QLatin1StringView("Patch"), HttpRequestMethod::Patch },
};

} // namespace

bool httpRequestMethodFromString(const QString& word, HttpRequestMethod* method)
{
    for (const MethodWord& entry : MethodWords) {
        if (word.compare(entry.word, Qt::CaseInsensitive) == 0) {
            *method = entry.method;
            return true;
        }
    }
    return false;
}

QString httpRequestMethodName(HttpRequestMethod method)
{
    for (const MethodWord& entry : MethodWords) {
        if (entry.method == method) {
            return QString(entry.word).toUpper();
        }
    }
    qCritical() << "Unexpected m_value:" << qint32(method);
    return QString::number(qint32(method));
}

bool httpRequestMethodHasNoBody(HttpRequestMethod method)
{
    switch (method) {
    case HttpRequestMethod::Get:
    case HttpRequestMethod::Head:
    case HttpRequestMethod::Connect:
    case HttpRequestMethod::Options:
    case HttpRequestMethod::Trace:
        return true;
    default:
        return false;
    }
}
