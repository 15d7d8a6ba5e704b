#pragma once

#include "enums/EnumLike.h"

// How the text of a message is to be read; 0 is no value.
class TextMarkupType : public EnumLike<TextMarkupType, qint8>
{
public:
    enum Value : qint8
    {
        TextPlain = 1,
        TextHtml = 2,
        TextMarkdown = 3,
        TextCode = 4,
        TextLatex = 5
    };

    constexpr TextMarkupType(Value value)
        : EnumLike(value)
    {
    }

    HALVET_ENUM_LIKE_TRAITS(TextMarkupType, qint8, TextPlain, "Unexpected value:", false)
    static constexpr EnumLikeEntry kEntries[] = { { TextPlain, "TextPlain" }, { TextHtml, "TextHtml" },
        { TextMarkdown, "TextMarkdown" }, { TextCode, "TextCode" }, { TextLatex, "TextLatex" } };
};
