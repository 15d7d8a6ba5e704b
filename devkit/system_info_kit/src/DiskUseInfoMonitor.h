#pragma once

#include "DiskUseInfo.h"

#include <QObject>
#include <QString>

// Disk use of a path (a file or a directory) and of the volume holding it,
// sampled once a second on a worker thread shared by all monitors of the same
// path. info() is null until the first sample arrives, and stays null while
// the path is neither a file nor a directory. Create and use monitors on the
// main thread.
class DiskUseInfoMonitor : public QObject
{
    Q_OBJECT

public:
    // A monitor of the path fed by that path's worker; owned by the parent.
    static DiskUseInfoMonitor* create(const QString& path, QObject* parent = nullptr);

    // The watched path, in native separators.
    QString path() const { return m_path; }
    virtual DiskUseInfo info() const = 0;

signals:
    // A new sample is in info().
    void changed();

protected:
    DiskUseInfoMonitor(const QString& path, QObject* parent);

private:
    QString m_path;
};
