#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <concepts>

// Builds the one-line text form every value of the system prints for the log:
// the short class name, then name=value pairs in square brackets. A first pair
// "m_isNull"="true" turns the whole text into "<class>[Null]".
// Used on the stack for the length of one toString call; not thread-shared.
class ToStringBuilder
{
public:
    // className: usually StringUtil::shortClassNameFromFullMethodName(...).
    // baseText: the full toString of a base-class part; when not empty its
    // inside (the text between the first "[" and the final "]") becomes one
    // unnamed pair, so a derived class continues its base's text.
    explicit ToStringBuilder(const QString& className, const QString& baseText = QString());

    // A name ending in ".toString()" is printed without that suffix.
    void add(const QString& name, const QString& value);
    // "QSize[<width>x<height>]".
    void add(const QString& name, const QSize& value);
    // Zero-terminated UTF-8.
    void add(const QString& name, const char* value);
    void add(const QString& name, bool value);
    // "{1,2,3}", "{}" when empty.
    void add(const QString& name, const QList<qint64>& ids);

    // Integers print in decimal. Without this overload an integer argument
    // would silently pick the bool overload and print "true".
    template <std::integral T>
    requires(!std::same_as<T, bool>) void add(const QString& name, T value)
    {
        add(name, QString::number(value));
    }
    // Floating-point values need an explicit format chosen by the caller.
    template <std::floating_point T> void add(const QString& name, T value) = delete;

    QString toString() const;

private:
    QString m_className;
    // Names and values alternately; an empty name marks an unnamed pair.
    QStringList m_pairs;
};
