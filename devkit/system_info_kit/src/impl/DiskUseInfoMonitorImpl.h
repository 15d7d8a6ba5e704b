/*
 * Keeps the latest DiskUseInfo received from its path's worker; info() returns that copy, null
 * until the first delivered sample.
 */
#pragma once

#include "DiskUseInfoMonitor.h"

namespace system_info_kit_impl {

class DiskUseInfoMonitorImpl : public DiskUseInfoMonitor
{
    Q_OBJECT

public:
    DiskUseInfoMonitorImpl(const QString& path, QObject* parent = nullptr);

    DiskUseInfo info() const override { return m_info; }

private slots:
    void onDiskUseInfoChanged(const DiskUseInfo& info);

private:
    DiskUseInfo m_info;
};

} // namespace system_info_kit_impl
