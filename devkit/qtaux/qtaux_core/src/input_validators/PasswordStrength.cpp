#include "input_validators/PasswordStrength.h"

#include "input_validators/LanguageTable.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace {

struct Level
{
    const char* name;
    const char* color;
    const char16_t* english;
    const char16_t* russian;
    const char16_t* turkish;
};

constexpr Level kLevels[] = {
    { "Unacceptable", "#ff0000", u"Unacceptable", u"Неприемлемый", u"Kabul edilemez" },
    { "VeryWeak", "#ff8000", u"Very weak", u"Очень слабый", u"Çok zayıf" },
    { "Weak", "#ffb000", u"Weak", u"Слабый", u"Zayıf" },
    { "Reasonable", "#d8d800", u"Reasonable", u"Средний", u"Makul" },
    { "Strong", "#a8f000", u"Strong", u"Сильный", u"Güçlü" },
    { "VeryStrong", "#00e000", u"Very strong", u"Очень сильный", u"Çok güçlü" },
};
constexpr int kLevelCount = int(sizeof(kLevels) / sizeof(kLevels[0]));

const Level* levelOf(int value)
{
    return value >= 0 && value < kLevelCount ? &kLevels[value] : nullptr;
}

// The character classes that make up the pool, in the order they are tested.
const QString kDigits = QStringLiteral("0123456789");
const QString kCapitals = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString kSmalls = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString kSpecials = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");

// Each run of equal adjacent UTF-16 units becomes one unit.
QString collapseRuns(const QString& password)
{
    QString collapsed;
    collapsed.reserve(password.size());
    for (const QChar c : password) {
        if (collapsed.isEmpty() || collapsed.back() != c) {
            collapsed.append(c);
        }
    }
    return collapsed;
}

bool containsAnyOf(const QString& text, const QString& characterClass)
{
    for (const QChar c : text) {
        if (characterClass.contains(c)) {
            return true;
        }
    }
    return false;
}

} // namespace

PasswordStrength PasswordStrength::fromInt(int value)
{
    if (!levelOf(value)) {
        qCritical() << "Unexpected value:" << value;
        return Unacceptable;
    }
    return Value(value);
}

double PasswordStrength::entropy(const QString& password)
{
    const QString collapsed = collapseRuns(password);
    int pool = 0;
    for (const QString* characterClass : { &kDigits, &kCapitals, &kSmalls, &kSpecials }) {
        if (containsAnyOf(collapsed, *characterClass)) {
            pool += int(characterClass->size());
        }
    }
    const double n = double(collapsed.size());
    // The power first, as the grading has always been computed, so values at
    // the level boundaries round the same way.
    const double bits = std::log(std::pow(double(pool), n)) / std::log(2.0);
    if (std::isinf(bits) && bits > 0) {
        // pool^n overflowed a double (some 150 characters and more).
        return n * std::log2(double(pool));
    }
    return bits;
}

PasswordStrength PasswordStrength::fromPassword(const QString& password)
{
    const double quotient = entropy(password) / 15.0;
    // Converting a double outside the int range (or NaN, or an infinity) to
    // int is undefined, so the range is settled before the conversion.
    int level;
    if (std::isnan(quotient) || quotient < 1.0) {
        level = VeryWeak; // minus infinity (empty pool) included
    } else if (quotient >= 5.0) {
        level = VeryStrong; // plus infinity included
    } else {
        level = int(quotient);
    }
    return fromInt(level);
}

QString PasswordStrength::name() const
{
    const Level* level = levelOf(m_value);
    if (!level) {
        qCritical() << "Unexpected m_value:" << int(m_value);
        return QString::number(int(m_value));
    }
    return QString::fromLatin1(level->name);
}

QString PasswordStrength::color() const
{
    const Level* level = levelOf(m_value);
    return level ? QString::fromLatin1(level->color) : QString();
}

QString PasswordStrength::displayName() const
{
    return displayName(Language::current());
}

QString PasswordStrength::displayName(int language) const
{
    const Level* level = levelOf(m_value);
    if (!level) {
        return name();
    }
    const LanguageTable table = Language::makeTable(QString::fromUtf16(level->english),
        QString::fromUtf16(level->russian), QString::fromUtf16(level->turkish));
    return Language::lookup(table, language);
}
