#pragma once

#include <QMetaType>
#include <QString>

// A release number of one to four dot-separated 32-bit integers
// (major.minor.patch.build); missing trailing numbers count as 0.
class Version
{
public:
    Version() = default;
    Version(int major, int minor, int patch, int build);

    // Parses "1", "1.2", ... "1.2.3.4". Anything else (an empty piece, more
    // than four pieces, a number that does not fit 32 bits) logs
    // "Invalid version format:" with the text at critical level and gives
    // the null value.
    static Version fromString(const QString& text);

    bool isNull() const { return m_isNull; }
    int major() const { return m_major; }
    int minor() const { return m_minor; }
    int patch() const { return m_patch; }
    int build() const { return m_build; }

    // Always all four numbers, "major.minor.patch.build"; null gives 0.0.0.0.
    QString toString() const;

    bool operator==(const Version& other) const = default;

private:
    bool m_isNull = true;
    qint32 m_major = 0;
    qint32 m_minor = 0;
    qint32 m_patch = 0;
    qint32 m_build = 0;
};

Q_DECLARE_METATYPE(Version)
