/*
 * Formats a 32-bit IPv4 address as dotted decimal, highest byte first.
 */
#include "Ipv4Address.h"

QString ipV4AddressToString(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg((address >> 24) & 0xff)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff);
}
