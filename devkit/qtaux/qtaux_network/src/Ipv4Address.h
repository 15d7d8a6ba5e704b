#pragma once

#include <QString>

// Dotted decimal text of an IPv4 address held in a 32-bit number, most
// significant byte first: 0xC0A80001 gives "192.168.0.1".
QString ipV4AddressToString(quint32 address);
