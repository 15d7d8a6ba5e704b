/*
 * Runs the disk sampling of one path. instanceFor finds or makes the worker as an application
 * child named kWorkerName, matching the exact path and skipping retired workers; sampleAndEmit
 * sizes a file directly or walks a directory and emits only completed samples. onNoListeners marks
 * the worker retired and schedules its deletion.
 */
#include "impl/DiskUseInfoWorker.h"

#include "impl/SystemReadings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDirIterator>
#include <QFileInfo>
#include <QMetaMethod>

namespace system_info_kit_impl {

namespace {

const QString kWorkerName = QStringLiteral("DiskUseInfoWorker");

} // namespace

DiskUseInfoWorker::DiskUseInfoWorker(const QString& path, QObject* parent)
    : SamplingWorker(parent)
    , m_path(path)
{
    setObjectName(kWorkerName);
}

DiskUseInfoWorker::~DiskUseInfoWorker()
{
    // Here, not in the base: the thread calls into this class.
    if (isRunning())
        stop();
}

DiskUseInfoWorker* DiskUseInfoWorker::instanceFor(const QString& path)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qCritical() << "No application object;";
        // Without an application object there is no parent to search or to own the worker, so each
        // such call makes a new unparented worker that no later call can find.
        return new DiskUseInfoWorker(path, nullptr);
    }
    const auto workers = app->findChildren<DiskUseInfoWorker*>(kWorkerName, Qt::FindDirectChildrenOnly);
    for (DiskUseInfoWorker* worker : workers) {
        // A retired worker is skipped because deleteLater has already been called on it, and a new
        // monitor joining it would lose its source.
        if (worker->m_path == path && !worker->m_retired)
            return worker;
    }
    return new DiskUseInfoWorker(path, app);
}

bool DiskUseInfoWorker::hasListeners() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&DiskUseInfoWorker::diskUseInfoChanged));
}

void DiskUseInfoWorker::onNoListeners()
{
    // Set before deleteLater so that instanceFor, if called before the deferred delete runs,
    // creates a fresh worker instead of returning this one.
    m_retired = true;
    deleteLater();
}

void DiskUseInfoWorker::sampleAndEmit()
{
    // A nullopt from an interrupted walk emits nothing, so monitors keep their previous sample
    // rather than seeing a partial size.
    const std::optional<DiskUseInfo> info = sample(m_path, [this] { return isInterruptionRequested(); });
    if (info)
        emit diskUseInfoChanged(*info);
}

std::optional<DiskUseInfo> DiskUseInfoWorker::sample(
    const QString& path, const std::function<bool()>& interrupted)
{
    const QFileInfo info(path);
    const bool isFile = info.isFile();
    const bool isDir = !isFile && info.isDir();
    if (!isFile && !isDir)
        return DiskUseInfo();
    VolumeSpace volume;
    if (!SystemReadings::readVolumeSpace(info.absolutePath(), &volume))
        return DiskUseInfo();
    if (isFile)
        return DiskUseInfo(path, volume.bytesTotal, volume.bytesFree, info.size());
    const std::optional<qint64> size = directorySize(path, interrupted);
    if (!size)
        return std::nullopt;
    return DiskUseInfo(path, volume.bytesTotal, volume.bytesFree, *size);
}

std::optional<qint64> DiskUseInfoWorker::directorySize(
    const QString& directory, const std::function<bool()>& interrupted)
{
    qint64 total = 0;
    // Directories wait on a list taken from its end, so the walk goes depth-first without
    // recursion.
    QStringList pending { directory };
    while (!pending.isEmpty()) {
        if (interrupted())
            return std::nullopt;
        // Without QDir::Hidden and QDir::System: no hidden entries and no
        // special files; symbolic links are left out altogether.
        QDirIterator it(
            pending.takeLast(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        while (it.hasNext()) {
            if (interrupted())
                return std::nullopt;
            it.next();
            const QFileInfo entry = it.fileInfo();
            if (entry.isDir())
                pending.append(entry.filePath());
            else if (entry.isFile())
                total += entry.size();
        }
    }
    return total;
}

} // namespace system_info_kit_impl
