#pragma once

#include "TestDataFillerConfig.h"

#include <QList>
#include <QString>

namespace initial_data_filler_impl {

// A test person made from one picture file: "Carl_Smith.jpg" gives the
// login name "carl" and the display name "Carl Smith".
struct Character
{
    bool isNull = true;
    QString userName;
    QString displayName;
    QString pictureFilePath;

    // The character of one file name (no check of the suffix).
    static Character fromPictureFile(const QString& fileName, const QString& absolutePath);
};

// The characters of the ".jpg" files (any letter case) below the
// configuration's character folders, shuffled once (MT19937 seeded with the
// low 32 bits of the current time) and handed out in a cycle.
class CharacterSource
{
public:
    explicit CharacterSource(const TestDataFillerConfig& config);

    // The next character; a null one when there are none.
    Character next();

    const QList<Character>& characters() const { return m_characters; }

private:
    QList<Character> m_characters;
    qint32 m_cursor = 0;
};

} // namespace initial_data_filler_impl
