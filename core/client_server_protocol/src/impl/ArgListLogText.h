#pragma once

#include <QFlags>
#include <QString>

class ArgList;

namespace client_server_protocol_impl {

// The text of a message body for a "Wrong args:" line. Bodies come from peers
// that may not have logged in, so the text is bounded, and the items of
// messages that carry credentials are masked: a malformed login would
// otherwise put its password into the log.
class ArgListLogText
{
public:
    ArgListLogText() = delete;

    // Longest text kept in a log line; the rest is cut.
    static constexpr qsizetype MaxLength = 1024;

    enum Secret
    {
        NoSecrets = 0,
        SecretStrings = 1, // String and StringList items (passwords)
        SecretByteArrays = 2 // ByteArray items (session ids, keys)
    };
    Q_DECLARE_FLAGS(Secrets, Secret)

    // ArgList::toString of `args`, cut after MaxLength characters, with the
    // items of the secret kinds (and nested lists, which could hold them)
    // shown by their type only.
    static QString of(const ArgList& args, Secrets secrets = NoSecrets);

    // `text` cut after MaxLength characters, saying how long it was.
    static QString cut(const QString& text);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ArgListLogText::Secrets)

} // namespace client_server_protocol_impl
