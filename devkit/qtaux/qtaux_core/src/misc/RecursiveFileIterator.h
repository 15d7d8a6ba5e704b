#pragma once

#include <QFileInfo>
#include <QList>
#include <QStringList>

// Depth-first, pre-order walk over files and directories: the roots in the
// given order, each directory right before its entries (unsorted, hidden ones
// and "."/".." left out), links to directories followed. Entries that vanish
// before their turn are skipped; an unreadable directory yields no entries.
// Holds only the pending listings of the directories being walked.
//
// A link that leads back to a directory the walk is already inside is
// returned like any entry but not entered again, so a tree that links to its
// own ancestors still ends.
class RecursiveFileIterator
{
public:
    explicit RecursiveFileIterator(const QStringList& roots);

    // The next entry, or an empty QFileInfo (empty path) once the walk is
    // over, and on every later call.
    QFileInfo next();

private:
    struct Listing
    {
        QFileInfoList entries;
        // Canonical path of the directory listed; empty for the roots.
        QString directory;
    };

    bool isInsideWalk(const QString& canonicalDirectory) const;

    QStringList m_roots;
    QList<Listing> m_stack;
};
