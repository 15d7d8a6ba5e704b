// The Linux backend of SystemReadings: /proc for CPU times and memory,
// statvfs for volumes.
#include "impl/SystemReadings.h"

#include "impl/ProcText.h"

#include <QFile>

#include <sys/statvfs.h>
#include <unistd.h>

namespace system_info_kit_impl {

namespace {

// /proc files report no size: read until the end.
bool readProcFile(const QString& path, QByteArray* out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = file.readAll();
    if (text.isEmpty())
        return false;
    *out = std::move(text);
    return true;
}

} // namespace

bool SystemReadings::readSystemTimes(SystemCpuTimes* out)
{
    QByteArray text;
    return readProcFile("/proc/stat", &text) && ProcText::parseSystemTimes(text, out);
}

bool SystemReadings::readProcessTimes(CpuTimes* out)
{
    QByteArray text;
    return readProcFile("/proc/self/stat", &text) && ProcText::parseTaskTimes(text, out);
}

bool SystemReadings::readMainThreadTimes(CpuTimes* out)
{
    // The thread that runs main() has the process id as its thread id.
    static const QString path = QStringLiteral("/proc/self/task/%1/stat").arg(::getpid());
    QByteArray text;
    return readProcFile(path, &text) && ProcText::parseTaskTimes(text, out);
}

bool SystemReadings::readPhysicalMemory(qint64* totalBytes, qint64* availableBytes)
{
    QByteArray text;
    qint64 total = 0;
    qint64 available = 0;
    if (!readProcFile("/proc/meminfo", &text) || !ProcText::parseKibibyteField(text, "MemTotal", &total)
        || !ProcText::parseKibibyteField(text, "MemAvailable", &available))
        return false;
    *totalBytes = total;
    *availableBytes = available;
    return true;
}

bool SystemReadings::readProcessWorkingSet(qint64* bytes)
{
    QByteArray text;
    return readProcFile("/proc/self/status", &text) && ProcText::parseKibibyteField(text, "VmRSS", bytes);
}

bool SystemReadings::readVolumeSpace(const QString& directory, VolumeSpace* out)
{
    struct statvfs info = {};
    if (::statvfs(QFile::encodeName(directory).constData(), &info) != 0)
        return false;
    const auto unit = qint64(info.f_frsize ? info.f_frsize : info.f_bsize);
    out->bytesTotal = qint64(info.f_blocks) * unit;
    // Blocks kept for the superuser are not free for the server.
    out->bytesFree = qint64(info.f_bavail) * unit;
    return true;
}

} // namespace system_info_kit_impl
