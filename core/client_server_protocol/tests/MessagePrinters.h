#pragma once

// Readable failure messages for the Qt values the tests compare.
#include "NetworkMessageType.h"

#include <QByteArray>
#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << bytes.toHex().toStdString();
}

namespace client_server_protocol {

inline void PrintTo(NetworkMessageType type, std::ostream* os)
{
    *os << type.toInt();
}

} // namespace client_server_protocol
