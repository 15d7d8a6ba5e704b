#pragma once

#include <QString>
#include <QtGlobal>

// The request method of an HTTP/1.1 request line.
enum class HttpRequestMethod : qint32
{
    Get = 0,
    Head = 1,
    Post = 2,
    Put = 3,
    Delete = 4,
    Connect = 5,
    Options = 6,
    Trace = 7,
    Patch = 8,
};

// Parses a method word, in any letter case ("get", "GeT" and "GET" are all
// Get). Returns false and leaves *method untouched for any other word.
bool httpRequestMethodFromString(const QString& word, HttpRequestMethod* method);

// The method's word in upper case ("GET"); a value outside the list logs a
// critical line and gives the number in decimal.
QString httpRequestMethodName(HttpRequestMethod method);

// True for the methods whose requests never carry a body here: GET, HEAD,
// CONNECT, OPTIONS and TRACE.
bool httpRequestMethodHasNoBody(HttpRequestMethod method);
