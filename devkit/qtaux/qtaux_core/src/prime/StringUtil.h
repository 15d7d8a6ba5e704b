#pragma once

#include <QString>
#include <QStringList>

// Stateless text helpers shared across the system; safe on any thread.
class StringUtil
{
public:
    StringUtil() = delete;

    // "ns::Class::method" -> "ns::Class". Empty pieces between "::" are
    // dropped. Logs a critical line and returns an empty text when the input
    // is empty or has fewer than two pieces.
    static QString fullClassNameFromFullMethodName(const QString& fullMethodName);
    // "ns::Class::method" -> "Class"; fails like the function above.
    static QString shortClassNameFromFullMethodName(const QString& fullMethodName);

    // Splits at CR LF, lone CR and LF, keeping empty lines; an empty text is
    // one empty line.
    static QStringList splitLines(const QString& text);

    // Qt's integer parsing; on failure returns false and leaves *out as it was.
    static bool toInt64(const QString& text, qint64* out, int base = 10);
    // Unsigned, 0..65535; on failure returns false and leaves *out as it was.
    static bool toUInt16(const QString& text, quint16* out, int base = 10);

    // part/total as a percentage with two decimals ("33.33%", "50.00%");
    // "00.00%" when total is zero.
    static QString percentToString(double part, double total);
};
