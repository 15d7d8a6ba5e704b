#include "HttpMultipartForm.h"

#include "prime/ToStringBuilder.h"

QString HttpMultipartFormPart::dispositionParameter(const QString& name) const
{
    for (const HttpNameValue& parameter : m_dispositionParameters) {
        if (parameter.name() == name) {
            return parameter.value();
        }
    }
    return QString();
}

void HttpMultipartFormPart::setContent(const QSharedPointer<QIODevice>& device)
{
    m_content = device;
    if (m_content) {
        m_content->seek(0);
    }
}

bool HttpMultipartFormPart::hasContent() const
{
    return m_content && m_content->isOpen() && m_content->size() > 0;
}

QString HttpMultipartFormPart::toString() const
{
    ToStringBuilder builder(QStringLiteral("HttpMultipartFormPart"));
    QStringList parameters;
    for (const HttpNameValue& parameter : m_dispositionParameters) {
        parameters.append(parameter.name() + QLatin1Char('=') + parameter.value());
    }
    builder.add(QStringLiteral("m_dispositionParameters"), parameters.join(QLatin1Char(';')));
    builder.add(QStringLiteral("m_contentSize"), m_content ? m_content->size() : qint64(-1));
    return builder.toString();
}
