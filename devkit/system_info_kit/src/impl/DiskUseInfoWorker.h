#pragma once

#include "DiskUseInfo.h"
#include "impl/SamplingWorker.h"

#include <functional>
#include <optional>

namespace system_info_kit_impl {

// The disk sampler of one path, shared by every monitor of that path: a
// child of the application object named "DiskUseInfoWorker". It is deleted
// once no monitor listens any more.
class DiskUseInfoWorker : public SamplingWorker
{
    Q_OBJECT

public:
    // The worker of the path (exact text), created when there is none. Call
    // on the application object's thread.
    static DiskUseInfoWorker* instanceFor(const QString& path);
    ~DiskUseInfoWorker() override;

    QString path() const { return m_path; }

    // One sample of the path; nullopt when interrupted() turned true during
    // the directory walk. Null when the path is neither a file nor a
    // directory, or its volume cannot be read.
    static std::optional<DiskUseInfo> sample(const QString& path, const std::function<bool()>& interrupted);
    // The summed size of the regular files below the directory: no
    // symbolic links (not followed either), no hidden entries (hidden
    // directories not entered), no special files. Asks interrupted() before
    // each entry and gives nullopt as soon as it is true.
    static std::optional<qint64> directorySize(
        const QString& directory, const std::function<bool()>& interrupted);

signals:
    void diskUseInfoChanged(const DiskUseInfo& info);

protected:
    void sampleAndEmit() override;
    bool hasListeners() const override;
    void onNoListeners() override;

private:
    DiskUseInfoWorker(const QString& path, QObject* parent);

    QString m_path;
    // Set once it is scheduled for deletion, so no new monitor joins it.
    bool m_retired = false;
};

} // namespace system_info_kit_impl
