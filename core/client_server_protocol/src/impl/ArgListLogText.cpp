#include "impl/ArgListLogText.h"

#include "serialization/ArgList.h"

#include <QByteArrayView>
#include <QStringList>

namespace client_server_protocol_impl {

namespace {

// Items shown from a masked list; even the shortest item texts fill
// MaxLength well before this many.
constexpr qsizetype kMaxMaskedItems = 128;

constexpr QLatin1String kListPrefix("ArgList[");

// The masked text of item `index`, or an empty text when it is not secret.
QString maskedItemText(const ArgList& args, qsizetype index, ArgListLogText::Secrets secrets)
{
    switch (args.type(index)) {
    case ArgType::String:
    case ArgType::StringList:
        if (secrets.testFlag(ArgListLogText::SecretStrings)) {
            return ArgList::typeName(args.type(index)) + QStringLiteral("[***]");
        }
        return QString();
    case ArgType::ByteArray:
        if (secrets.testFlag(ArgListLogText::SecretByteArrays)) {
            QByteArrayView bytes;
            args.get(index, &bytes);
            return QStringLiteral("ByteArray(%1)[***]").arg(bytes.size());
        }
        return QString();
    case ArgType::ArgList:
        return QStringLiteral("ArgList[***]");
    default:
        return QString();
    }
}

} // namespace

QString ArgListLogText::of(const ArgList& args, Secrets secrets)
{
    if (secrets == NoSecrets) {
        return cut(args.toString());
    }
    // Item boundaries, found by cutting items off a copy from the back: the
    // list keeps them to itself.
    const qsizetype shown = std::min(args.size(), kMaxMaskedItems);
    ArgList prefix = args;
    while (prefix.size() > shown) {
        prefix.removeLast();
    }
    QList<qsizetype> ends(shown);
    for (qsizetype i = shown - 1; i >= 0; --i) {
        ends[i] = prefix.toByteArray().size();
        prefix.removeLast();
    }

    const QByteArray& bytes = args.toByteArray();
    QStringList items;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < shown; ++i) {
        QString text = maskedItemText(args, i, secrets);
        if (text.isEmpty()) {
            ArgList single;
            ArgList::fromByteArray(bytes.mid(begin, ends[i] - begin), &single);
            const QString listText = single.toString();
            text = listText.mid(kListPrefix.size(), listText.size() - kListPrefix.size() - 1);
        }
        items.append(text);
        begin = ends[i];
    }
    if (args.size() > shown) {
        items.append(QStringLiteral("..."));
    }
    return cut(kListPrefix + items.join(QStringLiteral(", ")) + QLatin1Char(']'));
}

QString ArgListLogText::cut(const QString& text)
{
    if (text.size() <= MaxLength) {
        return text;
    }
    return text.left(MaxLength) + QStringLiteral("...[%1 characters in all]").arg(text.size());
}

} // namespace client_server_protocol_impl
