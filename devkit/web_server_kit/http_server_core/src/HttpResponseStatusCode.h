#pragma once

#include <QString>
#include <QtGlobal>

// The numeric status of an HTTP response. Any integer can be stored; only
// reasonPhrase() cares whether it is a real status code.
class HttpResponseStatusCode
{
public:
    HttpResponseStatusCode(qint32 value = 200)
        : m_value(value)
    {
    }

    qint32 value() const { return m_value; }

    // The reason phrase of the status line: the phrase of a known code, else
    // the text of the code's class ("Informational", "Success", "Redirection",
    // "Client-Error", "Server-Error"). A code below 100 or above 599 logs a
    // critical line and gives the code itself in decimal.
    QString reasonPhrase() const;

    friend bool operator==(HttpResponseStatusCode a, HttpResponseStatusCode b)
    {
        return a.m_value == b.m_value;
    }

private:
    qint32 m_value;
};
