#pragma once

#include "id_maps/EntityPage.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The pages of one id-to-last-modified map, in page order, with one checksum
// over all of them: the summary checksum by which a client learns whether a
// room's messages changed at all before it compares page by page.
class EntityPageList
{
public:
    using const_iterator = QList<EntityPage>::const_iterator;

    EntityPageList() = default;
    explicit EntityPageList(const QList<EntityPage>& pages)
        : m_pages(pages)
    {
    }

    void append(const EntityPage& page) { m_pages.append(page); }
    qsizetype size() const { return m_pages.size(); }
    bool isEmpty() const { return m_pages.isEmpty(); }
    const QList<EntityPage>& pages() const { return m_pages; }
    const_iterator begin() const { return m_pages.cbegin(); }
    const_iterator end() const { return m_pages.cend(); }

    // SHA-1 over the pages' checksums back to back, in list order; for no
    // pages the SHA-1 of nothing.
    QByteArray checksum() const;

    // "EntityPageList[{1-50:<hex>}, {51-60:<hex>}]".
    QString toString() const;

    friend bool operator==(const EntityPageList& a, const EntityPageList& b)
    {
        return a.m_pages == b.m_pages;
    }

private:
    QList<EntityPage> m_pages;
};
