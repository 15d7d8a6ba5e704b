#pragma once

#include <QString>

// A name and a value: one header entry, one query item of a request, or one
// Content-Disposition parameter of a multipart part. The default value is
// null, with both texts empty.
class HttpNameValue
{
public:
    HttpNameValue() = default;
    HttpNameValue(const QString& name, const QString& value)
        : m_isNull(false)
        , m_name(name)
        , m_value(value)
    {
    }

    bool isNull() const { return m_isNull; }
    const QString& name() const { return m_name; }
    const QString& value() const { return m_value; }

    QString toString() const;

    bool operator==(const HttpNameValue& other) const = default;

private:
    bool m_isNull = true;
    QString m_name;
    QString m_value;
};
