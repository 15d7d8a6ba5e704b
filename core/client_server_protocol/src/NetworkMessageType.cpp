/*
 * Implements the type id's lookups over the rows of the type table, and checks at build time the
 * invariants those lookups rely on. rowOf finds a row by id and responseIdOf gives a request's
 * response id. name, kind, isCompressible and hasErrorResponse read the row. Unknown and the
 * compression mark have no row and are handled apart. values lists every id once, in ascending
 * order, built on first use.
 */
#include "NetworkMessageType.h"

#include "impl/NetworkMessageTypeRows.h"

#include <QDebug>

using namespace client_server_protocol_impl;

namespace client_server_protocol {

namespace {

constexpr bool endsWith(std::string_view text, std::string_view suffix)
{
    // The size test comes first, so a text shorter than the suffix never reaches substr with a
    // position before its start.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

constexpr std::string_view stemOf(std::string_view name, std::string_view suffix)
{
    // Assumes the suffix is there: "LogoutResponse" minus "Response" is "Logout". It is only used
    // on rows whose kind matched their suffix.
    return name.substr(0, name.size() - suffix.size());
}

// The invariants the switches generated from the table rely on. A row typed
// wrongly fails the build instead of reaching a peer.
constexpr bool idsAscendAndFit()
{
    // Starting from Unknown (0) forces the first id to be at least 1.
    int previous = NetworkMessageType::Unknown;
    for (const NetworkMessageTypeRow& row : kNetworkMessageTypeRows) {
        // Strictly ascending also means no id appears twice.
        if (row.id <= previous || row.id > NetworkMessageType::MaxMessageTypeId) {
            return false;
        }
        previous = row.id;
    }
    return true;
}

constexpr bool kindsMatchNames()
{
    for (const NetworkMessageTypeRow& row : kNetworkMessageTypeRows) {
        // The kind comes from the name's suffix; a name ending in neither word must be OneWay.
        const NetworkMessageKind expected = endsWith(row.name, "Request") ? NetworkMessageKind::Request
            : endsWith(row.name, "Response")                              ? NetworkMessageKind::Response
                                                                          : NetworkMessageKind::OneWay;
        if (row.kind != expected) {
            return false;
        }
        // Only a request may be answered by an error response.
        if (row.kind != NetworkMessageKind::Request && row.error == ErrorResponse::WithErrorResponse) {
            return false;
        }
    }
    return true;
}

// Every request has the response of the same stem at responseIdOf, and every
// response answers exactly one request.
constexpr bool requestsPairWithResponses()
{
    int requests = 0;
    int responses = 0;
    for (const NetworkMessageTypeRow& row : kNetworkMessageTypeRows) {
        if (row.kind == NetworkMessageKind::Request) {
            ++requests;
            // LogoutRequest must find LogoutResponse at its response id; a missing row, another
            // kind or another stem fails the build.
            const NetworkMessageTypeRow* response = rowOf(responseIdOf(row.id));
            if (response == nullptr || response->kind != NetworkMessageKind::Response
                || stemOf(response->name, "Response") != stemOf(row.name, "Request")) {
                return false;
            }
        } else if (row.kind == NetworkMessageKind::Response) {
            ++responses;
        }
    }
    // With every request matched, equal counts leave no extra response row unaccounted for.
    return requests == responses;
}

static_assert(idsAscendAndFit(), "type ids must ascend within 1..MaxMessageTypeId");
static_assert(kindsMatchNames(), "a row's kind must match its name; only requests have error responses");
static_assert(requestsPairWithResponses(), "every request needs its response and vice versa");

bool isTableValue(int value)
{
    // Unknown and the mark are valid values with no row, so they are accepted by name.
    return value == NetworkMessageType::Unknown
        || value == NetworkMessageType::NetworkMessageWithCompressedArgsDataMark || rowOf(value) != nullptr;
}

} // namespace

NetworkMessageType NetworkMessageType::fromInt(int value)
{
    // Numbers above 32767 never reach the 16-bit cast: every row is at most 382 and the mark is
    // 0x7f00.
    if (isTableValue(value)) {
        return NetworkMessageType(static_cast<qint16>(value));
    }
    qCritical() << "Unexpected value:" << value;
    return Unknown;
}

QString NetworkMessageType::name() const
{
    if (const NetworkMessageTypeRow* row = rowOf(m_value)) {
        // Built with an explicit length, so the view needs no terminator.
        return QString::fromLatin1(row->name.data(), qsizetype(row->name.size()));
    }
    switch (m_value) {
    case Unknown:
        return QStringLiteral("Unknown");
    case NetworkMessageWithCompressedArgsDataMark:
        return QStringLiteral("NetworkMessageWithCompressedArgsDataMark");
    default:
        break;
    }
    // The same digits are logged and returned, so the log matches what callers print.
    const QString digits = QString::number(m_value);
    qCritical() << "Unexpected m_value:" << digits;
    return digits;
}

bool NetworkMessageType::isCompressible() const
{
    const NetworkMessageTypeRow* row = rowOf(m_value);
    // No row counts as compressible, so Unknown, the mark and stray numbers all give true.
    return row == nullptr || row->body == BodyCompression::Compressible;
}

NetworkMessageKind NetworkMessageType::kind() const
{
    const NetworkMessageTypeRow* row = rowOf(m_value);
    return row != nullptr ? row->kind : NetworkMessageKind::None;
}

NetworkMessageType NetworkMessageType::responseType() const
{
    if (kind() != NetworkMessageKind::Request) {
        return Unknown;
    }
    return NetworkMessageType(responseIdOf(m_value));
}

NetworkMessageType NetworkMessageType::requestType() const
{
    if (kind() != NetworkMessageKind::Response) {
        return Unknown;
    }
    // This pair is handled by name because its ids do not follow the request-plus-one rule the
    // next lines test.
    if (m_value == InitConnectionResponse) {
        return InitConnectionRequest;
    }
    // Response id 11 tries 10, which is accepted only if 10's response is 11; otherwise the answer
    // is Unknown.
    const NetworkMessageType request(qint16(m_value - 1));
    return request.responseType() == *this ? request : Unknown;
}

bool NetworkMessageType::hasErrorResponse() const
{
    const NetworkMessageTypeRow* row = rowOf(m_value);
    return row != nullptr && row->error == ErrorResponse::WithErrorResponse;
}

bool NetworkMessageType::isLoginFree() const
{
    // A fixed list, not read from the table; a new type that needs no session must be added here
    // by hand.
    switch (m_value) {
    case HandshakeRequest:
    case TcpPingRequest:
    case LoginRequest:
    case InitConnectionRequest:
    case IsUserNameAvailableRequest:
    case UserSelfRegistrationRequirementsRequest:
    case UserSelfRegistrationRequest:
    case SendEmailAddressVerificationCodeRequest:
    case CheckEmailAddressVerificationCodeRequest:
        return true;
    default:
        return false;
    }
}

const QList<qint16>& NetworkMessageType::values()
{
    // The rows ascend (checked above), so Unknown first and the mark last keep
    // the whole list ascending.
    static const QList<qint16> list = [] {
        QList<qint16> values;
        // Two slots beyond the rows, for Unknown and the mark.
        values.reserve(kNetworkMessageTypeCount + 2);
        values.append(Unknown);
        for (const NetworkMessageTypeRow& row : kNetworkMessageTypeRows) {
            values.append(row.id);
        }
        values.append(NetworkMessageWithCompressedArgsDataMark);
        return values;
    }();
    return list;
}

} // namespace client_server_protocol
