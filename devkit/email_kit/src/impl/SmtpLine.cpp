/*
 * Holds one parsed SMTP reply line and prints it through ToStringBuilder as the names and values
 * of all five fields.
 */
#include "impl/SmtpLine.h"

#include "prime/ToStringBuilder.h"

namespace email_kit_impl {

// Only this constructor sets m_isValid, so a default-constructed line stays invalid.
SmtpLine::SmtpLine(bool isLast, int code, const QString& keyword, const QString& text)
    : m_isValid(true)
    , m_isLast(isLast)
    , m_code(code)
    , m_keyword(keyword)
    , m_text(text)
{
}

QString SmtpLine::toString() const
{
    ToStringBuilder builder(QStringLiteral("SmtpLine"));
    builder.add(QStringLiteral("m_isValid"), m_isValid);
    builder.add(QStringLiteral("m_isLast"), m_isLast);
    builder.add(QStringLiteral("m_code"), m_code);
    builder.add(QStringLiteral("m_keyword"), m_keyword);
    builder.add(QStringLiteral("m_text"), m_text);
    return builder.toString();
}

} // namespace email_kit_impl
