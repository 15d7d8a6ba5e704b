#include "HttpBodyLimits.h"

#include "HttpRequest.h"

HttpBodyAnnouncement HttpBodyAnnouncement::of(HttpRequestMethod method, const HttpHeaders& headers)
{
    HttpBodyAnnouncement announcement;
    const qint64 length = headers.contentLength();
    const bool hasTransferCoding = headers.contains(QStringLiteral("Transfer-Encoding"));
    if (httpRequestMethodHasNoBody(method)) {
        // Such a body is never read; what follows the head would be taken
        // for the next request.
        announcement.present = hasTransferCoding || length > 0;
        announcement.length = hasTransferCoding ? -1 : length;
        announcement.ignoredByMethod = announcement.present;
        return announcement;
    }
    if (hasTransferCoding) {
        announcement.present = true;
        return announcement;
    }
    announcement.multipart = !headers.multipartFormDataBoundary().isEmpty();
    if (announcement.multipart) {
        announcement.present = true;
        announcement.length = length;
        return announcement;
    }
    if (length >= 0) {
        announcement.present = length > 0;
        announcement.length = length;
        return announcement;
    }
    // No usable length: without a type there is no body, with one (or with
    // a negative length) there is one of unknown size.
    announcement.present = !headers.contentType().isEmpty() || length < -1;
    return announcement;
}

HttpBodyLimits::Verdict HttpBodyLimits::check(const HttpBodyAnnouncement& announcement) const
{
    if (!announcement.present || announcement.ignoredByMethod) {
        return Verdict::Fits;
    }
    if (announcement.multipart && maxSpooledBytes > 0) {
        return announcement.length > maxSpooledBytes ? Verdict::TooLarge : Verdict::Fits;
    }
    if (announcement.length < 0) {
        return Verdict::Unreadable;
    }
    return announcement.length > maxInMemoryBytes ? Verdict::TooLarge : Verdict::Fits;
}

HttpBodyLimits::Verdict HttpBodyLimits::check(const HttpRequest& request) const
{
    return check(request.bodyAnnouncement());
}
