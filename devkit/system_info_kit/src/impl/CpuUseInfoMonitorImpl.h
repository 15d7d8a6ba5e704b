/*
 * Holds the latest CpuUseInfo delivered by the worker; info() returns that copy, null until the
 * first sample reaches the slot.
 */
#pragma once

#include "CpuUseInfoMonitor.h"

namespace system_info_kit_impl {

class CpuUseInfoMonitorImpl : public CpuUseInfoMonitor
{
    Q_OBJECT

public:
    explicit CpuUseInfoMonitorImpl(QObject* parent = nullptr);

    CpuUseInfo info() const override { return m_info; }

private slots:
    void onCpuUseInfoChanged(const CpuUseInfo& info);

private:
    CpuUseInfo m_info;
};

} // namespace system_info_kit_impl
