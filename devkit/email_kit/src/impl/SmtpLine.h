#pragma once

#include <QMetaType>
#include <QString>

namespace email_kit_impl {

// One line of an SMTP reply: its code, whether it ends the reply, and the
// line cut into its first word (keyword) and the rest (text).
class SmtpLine
{
public:
    SmtpLine() = default;
    SmtpLine(bool isLast, int code, const QString& keyword, const QString& text);

    bool isValid() const { return m_isValid; }
    bool isLast() const { return m_isLast; }
    int code() const { return m_code; }
    const QString& keyword() const { return m_keyword; }
    const QString& text() const { return m_text; }

    QString toString() const;

    bool operator==(const SmtpLine& other) const = default;

private:
    bool m_isValid = false;
    bool m_isLast = false;
    qint32 m_code = 0;
    QString m_keyword;
    QString m_text;
};

} // namespace email_kit_impl

Q_DECLARE_METATYPE(email_kit_impl::SmtpLine)
