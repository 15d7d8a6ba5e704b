#pragma once

#include <QString>

// Reduces HTML to the plain text a notification can show. One linear pass,
// no regular expressions.
class HtmlUtil
{
public:
    enum Flag
    {
        NoFlags = 0,
        DecodeCharacterReferences = 1,
    };
    Q_DECLARE_FLAGS(Flags, Flag)

    HtmlUtil() = delete;

    // Drops every tag (from "<" to the next ">", or to the end when none
    // follows) without leaving a space or a break; with
    // DecodeCharacterReferences, replaces each reference run ("&" to the next
    // ";" or to the end) that decodes by its text and keeps the others as
    // they are. White space is left as it stands.
    static QString toPlainText(const QString& html, Flags flags);
    // One reference run, "&" included: "&#65;", "&#x41;" or "&copy;" (the
    // XHTML 1.0 names, case-sensitive). Empty when it does not decode: an
    // unknown name, a number that does not convert or lies outside 1 to
    // 0x10FFFF.
    static QString decodeCharacterReference(const QString& reference);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(HtmlUtil::Flags)
