#pragma once

#include <QString>

// The texts of the input validators in each language (Language::lookup
// rules: a missing or empty text falls back to English). "%1" and "%2" are
// left in for the caller to fill.
namespace ValidatorTexts {

QString rangeHint(int language); // %1 minimum, %2 maximum
QString tooShort(int language); // %1 minimum
QString tooLong(int language); // %1 maximum
QString userNameHint(int language); // %1 minimum, %2 maximum
QString userNameCharacterError(int language);
QString passwordHint(int language); // %1 minimum, %2 maximum
QString passwordCharacterError(int language);
QString strengthLabel(int language);

} // namespace ValidatorTexts
