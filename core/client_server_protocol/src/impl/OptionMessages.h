#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageType.h"
#include "Request.h"
#include "Response.h"
#include "impl/ArgListLogText.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"
#include "server_options/DirectoryServerOptions.h"
#include "server_options/PushNotificationOptions.h"
#include "server_options/ServerSslOptions.h"
#include "server_options/SmtpServerOptions.h"

#include <QDebug>

// The shapes shared by the messages that read, set and announce one of the
// server-wide option records (SMTP, push notifications, TLS, directory). A
// record travels as one ByteArray item holding its own stored form, which
// holds passwords and the TLS private key in clear: a "Wrong args:" line of
// these messages therefore never shows a byte array's content, and the text
// forms print the records' own texts, which show secrets by length only.
//
// `Derived` names the record's member for the text form in kRecordLabel
// ("m_smtpServerOptions.toString()").
namespace client_server_protocol_impl {

using client_server_protocol::NetworkMessageType;
using client_server_protocol::ResponseError;

// The record as the server may hand it to a client. The server keeps the
// password of the directory account and the pass phrase of the TLS private
// key to itself: both are emptied here, so that no response or event can
// carry them whoever builds it. The other records go out as they are. A null
// record stays null.
inline SmtpServerOptions optionsForClients(const SmtpServerOptions& options)
{
    return options;
}

inline PushNotificationOptions optionsForClients(const PushNotificationOptions& options)
{
    return options;
}

inline ServerSslOptions optionsForClients(const ServerSslOptions& options)
{
    if (options.isNull()) {
        return options;
    }
    return ServerSslOptions(options.isUseCaCertificateForSsl(), options.caCertificateInPem(),
        options.caCertificatePrivateKey(), QString());
}

inline DirectoryServerOptions optionsForClients(const DirectoryServerOptions& options)
{
    if (options.isNull()) {
        return options;
    }
    return DirectoryServerOptions(options.isDirectoryServerEnabled(), options.hostPort(),
        options.isSslEnabled(), options.adminDn(), QString(), options.baseDnForUserAuth(),
        options.attrNameForUserAuth(), options.isUserSyncEnabled(), options.userSyncIntervalInMillis(),
        options.fieldMapping());
}

// The "Wrong args:" line of an option message: byte arrays by length only.
inline void logWrongOptionArgs(const ArgList& args)
{
    qCritical() << "Wrong args:" << ArgListLogText::of(args, ArgListLogText::SecretByteArrays);
}

// The response that carries the record the server holds: [Int32 request id,
// ByteArray error, ByteArray record]. The record is passed through
// optionsForClients.
template <typename Derived, NetworkMessageType::Value Type, typename Record>
class OptionsResponse : public client_server_protocol::Response
{
public:
    // The null response: NoError, the null record.
    OptionsResponse()
        : Response(Type)
    {
    }
    OptionsResponse(qint32 requestId, const ResponseError& error, const Record& options)
        : Response(Type, requestId, error)
        , m_options(optionsForClients(options))
    {
    }

    // Reads the three items in order; later items are ignored. The null
    // object after a "Wrong args:" line when an item is missing or of
    // another type. Record bytes that the record refuses give a non-null
    // response holding the null record (the record logs its own line); error
    // bytes that do not decode give NoError after their own line.
    static Derived fromArgs(const ArgList& args)
    {
        ArgReader reader(&args);
        const qint32 requestId = reader.readInt32();
        const QByteArray errorBytes = reader.readByteArray();
        const QByteArray recordBytes = reader.readByteArray();
        if (reader.hasError()) {
            logWrongOptionArgs(args);
            return Derived();
        }
        const ResponseError error = ResponseError::fromByteArray(errorBytes);
        return Derived(requestId, error, Record::fromByteArray(recordBytes));
    }

    ArgList toArgs() const override
    {
        ArgList args = requestIdAndErrorArgs();
        args.append(m_options.toByteArray());
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(NetworkMessageType { Type }.name(), Response::toString());
        builder.add(QString::fromLatin1(Derived::kRecordLabel), m_options.toString());
        return builder.toString();
    }

protected:
    const Record& options() const { return m_options; }

private:
    Record m_options;
};

// The request that replaces a record: [Int32 request id, ByteArray record],
// and, when `HasFlag`, a required [Bool] after the record that says whether
// the record's secret replaces the stored one (`Derived` names it in
// kFlagLabel). The text form has no null pair: even the null request lists
// its members.
template <typename Derived, NetworkMessageType::Value Type, typename Record, bool HasFlag>
class SetOptionsRequest : public client_server_protocol::Request
{
public:
    // The null request: the null record, the flag false.
    SetOptionsRequest()
        : Request(Type)
    {
    }
    SetOptionsRequest(qint32 requestId, const Record& options) requires(!HasFlag)
        : Request(Type, requestId)
        , m_options(options)
    {
    }
    SetOptionsRequest(qint32 requestId, const Record& options, bool flag) requires(HasFlag)
        : Request(Type, requestId)
        , m_options(options)
        , m_flag(flag)
    {
    }

    // Reads the items in order; later items are ignored. The null object
    // after a "Wrong args:" line when an item is missing or of another type.
    // Record bytes that the record refuses give a non-null request holding
    // the null record, after the record's own line.
    static Derived fromArgs(const ArgList& args)
    {
        ArgReader reader(&args);
        const qint32 requestId = reader.readInt32();
        const QByteArray recordBytes = reader.readByteArray();
        bool flag = false;
        if constexpr (HasFlag) {
            flag = reader.readBool();
        }
        if (reader.hasError()) {
            logWrongOptionArgs(args);
            return Derived();
        }
        if constexpr (HasFlag) {
            return Derived(requestId, Record::fromByteArray(recordBytes), flag);
        } else {
            return Derived(requestId, Record::fromByteArray(recordBytes));
        }
    }

    ArgList toArgs() const override
    {
        ArgList args = requestIdArgs();
        args.append(m_options.toByteArray());
        if constexpr (HasFlag) {
            args.append(m_flag);
        }
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(NetworkMessageType { Type }.name());
        builder.add(QStringLiteral("requestId()"), m_requestId);
        builder.add(QString::fromLatin1(Derived::kRecordLabel), m_options.toString());
        if constexpr (HasFlag) {
            builder.add(QString::fromLatin1(Derived::kFlagLabel), m_flag);
        }
        return builder.toString();
    }

protected:
    const Record& options() const { return m_options; }
    bool flag() const { return m_flag; }

private:
    Record m_options;
    bool m_flag = false;
};

// The event that announces a record after a change: [ByteArray record]. The
// record is passed through optionsForClients.
template <typename Derived, NetworkMessageType::Value Type, typename Record>
class OptionsChangedEvent : public client_server_protocol::NetworkMessage
{
public:
    // The null event: the null record.
    OptionsChangedEvent()
        : NetworkMessage(Type, true)
    {
    }
    explicit OptionsChangedEvent(const Record& options)
        : NetworkMessage(Type, false)
        , m_options(optionsForClients(options))
    {
    }

    // Reads the one item; later items are ignored. The null object after a
    // "Wrong args:" line when it is missing or no ByteArray. Record bytes
    // that the record refuses give a non-null event holding the null record,
    // after the record's own line.
    static Derived fromArgs(const ArgList& args)
    {
        ArgReader reader(&args);
        const QByteArray recordBytes = reader.readByteArray();
        if (reader.hasError()) {
            logWrongOptionArgs(args);
            return Derived();
        }
        return Derived(Record::fromByteArray(recordBytes));
    }

    ArgList toArgs() const override
    {
        ArgList args;
        args.append(m_options.toByteArray());
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(NetworkMessageType { Type }.name());
        builder.add(QStringLiteral("m_isNull"), m_isNull);
        builder.add(QString::fromLatin1(Derived::kRecordLabel), m_options.toString());
        return builder.toString();
    }

protected:
    const Record& options() const { return m_options; }

private:
    Record m_options;
};

} // namespace client_server_protocol_impl
