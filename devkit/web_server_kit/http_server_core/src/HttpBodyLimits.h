#pragma once

#include "HttpHeaders.h"
#include "HttpRequestMethod.h"

#include <QMetaType>
#include <QtGlobal>

class HttpRequest;

// What a request's head says of the body behind it.
struct HttpBodyAnnouncement
{
    // Body bytes follow the head on the connection.
    bool present = false;
    // The announced size; -1 when the head gives none that can be trusted.
    qint64 length = -1;
    // A multipart/form-data body (it ends at its closing delimiter).
    bool multipart = false;
    // The method takes no body: the bytes are never read, and the
    // connection cannot go on after the request.
    bool ignoredByMethod = false;

    // From the method and headers: Content-Length above 0, a multipart
    // boundary, a Transfer-Encoding (not understood here), or a
    // Content-Type without a usable Content-Length announce a body. A
    // request of a method that takes a body without any of them has none.
    static HttpBodyAnnouncement of(HttpRequestMethod method, const HttpHeaders& headers);
};

// How much of a body the application lets the server read, once it has
// seen the head. Bodies read into memory are bounded by maxInMemoryBytes;
// a multipart/form-data body is spooled part by part to temporary files
// when maxSpooledBytes is above 0 (bounded by it, counted from the opening
// line to the closing delimiter), otherwise it is read like any other body.
struct HttpBodyLimits
{
    static constexpr qint64 DefaultInMemoryBytes = 1048576;

    qint64 maxInMemoryBytes = DefaultInMemoryBytes;
    qint64 maxSpooledBytes = 0;

    enum class Verdict
    {
        // The body can be read within the limits (or there is none).
        Fits,
        // The announced size is over the limit.
        TooLarge,
        // The body cannot be read at all (no usable length, a transfer
        // coding): reading it fails the connection without an answer.
        Unreadable
    };
    // Whether the body the head announces can be read within these limits.
    Verdict check(const HttpBodyAnnouncement& announcement) const;
    Verdict check(const HttpRequest& request) const;
};

Q_DECLARE_METATYPE(HttpBodyLimits)
