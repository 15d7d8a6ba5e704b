#pragma once

#include "HttpHeaders.h"
#include "HttpNameValue.h"

#include <QIODevice>
#include <QList>
#include <QSharedPointer>
#include <QString>

// One part of a multipart/form-data body: its header lines, the parameters
// of its Content-Disposition header and its content, held in a file (a
// temporary file removed when the last copy of the part is gone).
class HttpMultipartFormPart
{
public:
    const HttpHeaders& headers() const { return m_headers; }
    void setHeaders(const HttpHeaders& headers) { m_headers = headers; }

    // The (name, value) pairs of Content-Disposition in order, such as
    // (name, field) and (filename, a.txt).
    const QList<HttpNameValue>& dispositionParameters() const { return m_dispositionParameters; }
    void setDispositionParameters(const QList<HttpNameValue>& parameters)
    {
        m_dispositionParameters = parameters;
    }
    // The value of the first disposition parameter of exactly that name; a
    // null text when there is none.
    QString dispositionParameter(const QString& name) const;

    // The device holding the content; null when the part has none. Shared by
    // every copy of the part.
    const QSharedPointer<QIODevice>& content() const { return m_content; }
    // Stores the device (ownership shared with the part's copies) and
    // rewinds it to position 0.
    void setContent(const QSharedPointer<QIODevice>& device);
    // A device that is open and holds at least one byte.
    bool hasContent() const;

    QString toString() const;

private:
    HttpHeaders m_headers;
    QList<HttpNameValue> m_dispositionParameters;
    QSharedPointer<QIODevice> m_content;
};

// The parts of a multipart/form-data body in body order, with the boundary
// that separated them.
struct HttpMultipartForm
{
    QString boundary;
    QList<HttpMultipartFormPart> parts;
};
