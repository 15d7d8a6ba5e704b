#include "CrashReportRequestHandlers.h"

#include "ApplicationLogger.h"
#include "ServerCrashReportsResponse.h"

#include <QDebug>
#include <QFile>

#include <algorithm>

namespace network_message_processor_impl {

using namespace client_server_protocol;

namespace {

// Each text of a string list costs its UTF-8 bytes and a 32-bit length.
constexpr qint64 kItemOverhead = 4;

// The longest prefix of valid UTF-8 bytes that is at most maxSize long and
// ends on a character boundary.
QByteArray utf8Prefix(const QByteArray& utf8, qint64 maxSize)
{
    if (maxSize >= utf8.size())
        return utf8;
    qsizetype end = qsizetype(std::max<qint64>(0, maxSize));
    while (end > 0 && (quint8(utf8.at(end)) & 0xC0) == 0x80)
        --end;
    return utf8.left(end);
}

} // namespace

QStringList ServerCrashReportsRequestHandler::collectReports(
    const QFileInfoList& filesOldestFirst, qint32 limit, qint64 maxSize)
{
    QStringList reports;
    qint64 used = 0;
    for (qsizetype i = filesOldestFirst.size() - 1; i >= 0 && reports.size() < limit; --i) {
        const QFileInfo& info = filesOldestFirst.at(i);
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << "Crash report skipped:" << info.absoluteFilePath() << "-"
                                 << file.errorString();
            continue;
        }
        const QByteArray header
            = (QStringLiteral("File: ") + info.absoluteFilePath() + QStringLiteral("\r\n\r\n")).toUtf8();
        const qint64 room = maxSize - used - kItemOverhead - header.size();
        // No more than can be sent is read: one byte over tells the file is
        // larger. Invalid UTF-8 is replaced here, as the text form would.
        const QByteArray raw = file.read(std::max<qint64>(0, room) + 1);
        if (file.error() != QFileDevice::NoError) {
            qWarning().noquote() << "Crash report skipped:" << info.absoluteFilePath() << "-"
                                 << file.errorString();
            continue;
        }
        const QByteArray content = QString::fromUtf8(raw).toUtf8();
        if (raw.size() <= room && content.size() <= room) {
            reports.append(QString::fromUtf8(header + content));
            used += kItemOverhead + header.size() + content.size();
            continue;
        }
        // Larger than what is left: the rest waits for a request after these
        // are deleted, unless nothing goes out otherwise.
        if (!reports.isEmpty())
            break;
        const qint64 fileSize = file.size();
        // The note's length with the longest numbers it can hold.
        const auto note = [fileSize](qint64 shown) {
            return QStringLiteral("\r\n\r\n[The report is cut here: %1 of its %2 bytes are shown.]")
                .arg(shown)
                .arg(fileSize)
                .toUtf8();
        };
        const qint64 contentRoom = room - note(fileSize).size();
        if (contentRoom < 0) {
            qWarning().noquote() << "Crash report skipped, even its name is too long:"
                                 << info.absoluteFilePath();
            continue;
        }
        const QByteArray cut = utf8Prefix(content, contentRoom);
        reports.append(QString::fromUtf8(header + cut + note(cut.size())));
        qWarning().noquote() << "Crash report cut to fit the reply:" << info.absoluteFilePath() << fileSize
                             << "bytes";
        break;
    }
    return reports;
}

Response* ServerCrashReportsRequestHandler::handle()
{
    const QFileInfoList files = ApplicationLogger::instance()->crashReportFiles();
    return new ServerCrashReportsResponse(
        m_request.requestId(), collectReports(files, m_request.limit(), kMaxReportsSizeInFrame));
}

Response* DeleteServerCrashReportsRequestHandler::handle()
{
    ApplicationLogger* logger = ApplicationLogger::instance();
    logger->deleteCrashReports();
    // The logger removes only the files it names itself, while the reports
    // listed are every ".log" file of the folder: what was listed goes too,
    // so a deletion is not followed by the same list.
    for (const QFileInfo& file : logger->crashReportFiles())
        QFile::remove(file.absoluteFilePath());
    return new DeleteServerCrashReportsResponse(m_request.requestId(), ResponseError());
}

} // namespace network_message_processor_impl
