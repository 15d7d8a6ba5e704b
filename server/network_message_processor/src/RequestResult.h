#pragma once

#include <QSharedPointer>
#include <QString>

namespace client_server_protocol {
class Response;
}

// The outcome of a request served without a connection: a response or an
// error text. A plain value.
struct RequestResult
{
    QSharedPointer<client_server_protocol::Response> response;
    QString errorText;
};
