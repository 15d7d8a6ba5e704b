#pragma once

#include <QString>

#include <stdexcept>

// The one exception of the data layer: the SQLite wrapper and the storage
// implementation throw it by value with where the error arose (a class and
// method name such as "SQLiteDatabase::exec") and the error text; what()
// gives that text in UTF-8. The application's event dispatch catches it.
class DataLayerException : public std::runtime_error
{
public:
    DataLayerException(const QString& location, const QString& message);
    ~DataLayerException() override;

    const QString& location() const { return m_location; }
    // The error text, decoded from what().
    QString message() const;
    // "DataLayerException at <location> - <message>".
    QString toString() const;

private:
    QString m_location;
};
