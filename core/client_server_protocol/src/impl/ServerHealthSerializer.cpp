/*
 * Packs the fifteen health figures into an ArgList in a fixed order and unpacks them by index,
 * building a new sample only when every index reads with its expected type. Unlike the room and
 * text-message serializers it uses indexed ArgList::get rather than an ArgReader. It has no
 * special case for empty bytes: they go to ArgList::fromByteArray like any other input.
 */
#include "impl/ServerHealthSerializer.h"

#include "impl/ArgListLogText.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol_impl {

QByteArray ServerHealthSerializer::toByteArray(const HalvetServerHealth& health)
{
    // The append order is the wire order. Each append must match the index and the local type used
    // in fromByteArray, because a figure moved or retyped here would fail the read there.
    ArgList args;
    args.append(health.serverUptimeInMillis());
    args.append(health.samplingTimestampInMillis());
    args.append(health.totalDiskSpaceInBytes());
    args.append(health.diskSpaceUsedByDatabaseInBytes());
    args.append(health.diskSpaceUsedByAttachmentsInBytes());
    args.append(health.totalRamInBytes());
    args.append(health.freeRamInBytes());
    args.append(health.ramUsedByCurrentProcessInBytes());
    args.append(health.totalCpuUsageInPercents());
    args.append(health.cpuUsageByCurrentProcessInPercents());
    args.append(health.cpuUsageByMainThreadInPercents());
    args.append(health.tcpDataInputInBytesPerSecond());
    args.append(health.tcpDataOutputInBytesPerSecond());
    args.append(health.udpDataInputInBytesPerSecond());
    args.append(health.udpDataOutputInBytesPerSecond());
    return args.toByteArray();
}

bool ServerHealthSerializer::fromByteArray(const QByteArray& bytes, HalvetServerHealth* health)
{
    ArgList args;
    if (!ArgList::fromByteArray(bytes, &args)) {
        qCritical() << "Cannot create args";
        return false;
    }
    // The figures are read into locals rather than into *health, so a failure part-way leaves the
    // caller's sample untouched. The local types fix the expected item types: Int64 for items 0–7,
    // Double for 8–10 and Int32 for 11–14.
    qint64 serverUptimeInMillis = 0;
    qint64 samplingTimestampInMillis = 0;
    qint64 totalDiskSpaceInBytes = 0;
    qint64 diskSpaceUsedByDatabaseInBytes = 0;
    qint64 diskSpaceUsedByAttachmentsInBytes = 0;
    qint64 totalRamInBytes = 0;
    qint64 freeRamInBytes = 0;
    qint64 ramUsedByCurrentProcessInBytes = 0;
    double totalCpuUsageInPercents = 0;
    double cpuUsageByCurrentProcessInPercents = 0;
    double cpuUsageByMainThreadInPercents = 0;
    qint32 tcpDataInputInBytesPerSecond = 0;
    qint32 tcpDataOutputInBytesPerSecond = 0;
    qint32 udpDataInputInBytesPerSecond = 0;
    qint32 udpDataOutputInBytesPerSecond = 0;
    // The || chain stops at the first index that is missing or of another type. For example, a
    // list whose item 8 is an Int64 instead of a Double fails here even though items 0–7 have
    // read.
    if (!args.get(0, &serverUptimeInMillis) || !args.get(1, &samplingTimestampInMillis)
        || !args.get(2, &totalDiskSpaceInBytes) || !args.get(3, &diskSpaceUsedByDatabaseInBytes)
        || !args.get(4, &diskSpaceUsedByAttachmentsInBytes) || !args.get(5, &totalRamInBytes)
        || !args.get(6, &freeRamInBytes) || !args.get(7, &ramUsedByCurrentProcessInBytes)
        || !args.get(8, &totalCpuUsageInPercents) || !args.get(9, &cpuUsageByCurrentProcessInPercents)
        || !args.get(10, &cpuUsageByMainThreadInPercents) || !args.get(11, &tcpDataInputInBytesPerSecond)
        || !args.get(12, &tcpDataOutputInBytesPerSecond) || !args.get(13, &udpDataInputInBytesPerSecond)
        || !args.get(14, &udpDataOutputInBytesPerSecond)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return false;
    }
    *health = HalvetServerHealth(serverUptimeInMillis, samplingTimestampInMillis, totalDiskSpaceInBytes,
        diskSpaceUsedByDatabaseInBytes, diskSpaceUsedByAttachmentsInBytes, totalRamInBytes, freeRamInBytes,
        ramUsedByCurrentProcessInBytes, totalCpuUsageInPercents, cpuUsageByCurrentProcessInPercents,
        cpuUsageByMainThreadInPercents, tcpDataInputInBytesPerSecond, tcpDataOutputInBytesPerSecond,
        udpDataInputInBytesPerSecond, udpDataOutputInBytesPerSecond);
    return true;
}

} // namespace client_server_protocol_impl
