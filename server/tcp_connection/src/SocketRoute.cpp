/*
 * Sorts a socket by its first bytes against a fixed list of HTTP method words, and waits while the
 * bytes could still grow into one.
 */
#include "SocketRoute.h"

#include <QList>

namespace {

const QList<QByteArray>& methodWords()
{
    static const QList<QByteArray> words
        = { "GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "TRACE", "PATCH" };
    return words;
}

} // namespace

SocketRoute socketRouteFor(const QByteArray& firstBytes)
{
    if (firstBytes.isEmpty())
        return SocketRoute::Undecided;
    bool mayGrowIntoWord = false;
    for (const QByteArray& word : methodWords()) {
        if (firstBytes.startsWith(word))
            return SocketRoute::Http;
        // For example, "PO" begins "POST", so more bytes are awaited, while "X" begins no word and
        // is client protocol.
        if (word.startsWith(firstBytes))
            mayGrowIntoWord = true;
    }
    return mayGrowIntoWord ? SocketRoute::Undecided : SocketRoute::ClientProtocol;
}
