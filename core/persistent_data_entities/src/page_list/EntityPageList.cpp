/*
 * Chains the page digests into one SHA-1 summary and prints each page as {first-last:hex}.
 */
#include "page_list/EntityPageList.h"

#include <QCryptographicHash>
#include <QStringList>

QByteArray EntityPageList::checksum() const
{
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    for (const EntityPage& page : m_pages) {
        // Since the digests are fed in list order, reordering or dropping a page changes the
        // summary.
        sha1.addData(page.checksum());
    }
    return sha1.result();
}

QString EntityPageList::toString() const
{
    QStringList pages;
    pages.reserve(m_pages.size());
    for (const EntityPage& page : m_pages) {
        pages.append(QLatin1Char('{') + QString::number(page.firstEntityId()) + QLatin1Char('-')
            + QString::number(page.lastEntityId()) + QLatin1Char(':')
            + QString::fromLatin1(page.checksum().toHex()) + QLatin1Char('}'));
    }
    return QStringLiteral("EntityPageList[") + pages.join(QStringLiteral(", ")) + QLatin1Char(']');
}
