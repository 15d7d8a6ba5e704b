/*
 * Walks the roots depth-first using a stack of pending listings. The bottom listing holds the
 * roots. Each directory returned pushes its own listing, and a listing is popped once it is
 * drained, so the stack always matches the current path. Before a directory is entered, its
 * canonical path is checked against every listing on the stack.
 */
#include "misc/RecursiveFileIterator.h"

#include <QDebug>
#include <QDir>

RecursiveFileIterator::RecursiveFileIterator(const QStringList& roots)
    : m_roots(roots)
{
    // The roots' listing keeps an empty directory path. The canonical check never matches it,
    // because empty canonical paths are skipped before that check.
    Listing top;
    for (const QString& root : roots) {
        top.entries.append(QFileInfo(root));
    }
    m_stack.append(top);
}

bool RecursiveFileIterator::isInsideWalk(const QString& canonicalDirectory) const
{
    for (const Listing& listing : m_stack) {
        if (listing.directory == canonicalDirectory) {
            return true;
        }
    }
    return false;
}

QFileInfo RecursiveFileIterator::next()
{
    while (!m_stack.isEmpty()) {
        QFileInfoList& top = m_stack.last().entries;
        if (top.isEmpty()) {
            m_stack.removeLast();
            continue;
        }
        // Entries are taken from the front, which keeps the order of the listing.
        QFileInfo entry = top.takeFirst();
        // The listing may be old: look again whether the entry still exists.
        entry.refresh();
        if (!entry.exists()) {
            continue;
        }
        if (entry.isDir()) {
            const QString canonical = entry.canonicalFilePath();
            // An empty canonical path, such as a dangling link to a directory, drops the entry
            // without returning it.
            if (canonical.isEmpty()) {
                continue;
            }
            if (isInsideWalk(canonical)) {
                qWarning() << "Not entering a link back to an enclosing directory:"
                           << entry.absoluteFilePath();
            } else {
                const QDir dir(entry.absoluteFilePath());
                // The listing is pushed before the directory is returned, so the next call starts
                // inside it. This gives the pre-order.
                m_stack.append(
                    { dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort), canonical });
            }
        }
        return entry;
    }
    return QFileInfo();
}
