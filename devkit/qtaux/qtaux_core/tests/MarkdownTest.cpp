/*
 * Checks markdownToHtml() against the exact HTML expected for each GitHub-dialect feature, so line
 * breaks and attribute order in the output matter.
 */
#include "misc/MarkdownUtil.h"

#include <gtest/gtest.h>

namespace {

TEST(MarkdownTest, RendersTheGithubDialect)
{
    struct Case
    {
        const char* label;
        QString markdown;
        QString html;
    };
    const Case cases[] = {
        { "empty", "", "" },
        { "paragraph", "Hello **world**", "<p>Hello <strong>world</strong></p>\n" },
        { "table", "| a | b |\n|---|:-:|\n| 1 | 2 |\n",
            "<table>\n<thead>\n<tr>\n<th>a</th>\n<th align=\"center\">b</th>\n</tr>\n</thead>\n"
            "<tbody>\n<tr>\n<td>1</td>\n<td align=\"center\">2</td>\n</tr>\n</tbody>\n</table>\n" },
        { "strikethrough", "~~gone~~ kept", "<p><del>gone</del> kept</p>\n" },
        { "task list", "- [x] done\n- [ ] todo\n",
            "<ul>\n<li class=\"task-list-item\"><input type=\"checkbox\" class=\"task-list-item-checkbox\" "
            "disabled checked>done</li>\n<li class=\"task-list-item\"><input type=\"checkbox\" "
            "class=\"task-list-item-checkbox\" disabled>todo</li>\n</ul>\n" },
        { "url autolink", "see https://example.org/x?a=1&b=2 now",
            "<p>see <a href=\"https://example.org/x?a=1&amp;b=2\">https://example.org/x?a=1&amp;b=2</a> "
            "now</p>\n" },
        { "www autolink", "www.example.org",
            "<p><a href=\"http://www.example.org\">www.example.org</a></p>\n" },
        { "e-mail autolink", "mail bob@example.org",
            "<p>mail <a href=\"mailto:bob@example.org\">bob@example.org</a></p>\n" },
        // Entities become characters (not kept verbatim) and non-ASCII text
        // survives the round trip through UTF-8.
        { "entities and non-ASCII",
            QString::fromUtf8("&copy; \xc3\xbc"
                              "ber \xe6\x97\xa5\xe6\x9c\xac"),
            QString::fromUtf8("<p>\xc2\xa9 \xc3\xbc"
                              "ber \xe6\x97\xa5\xe6\x9c\xac</p>\n") },
        { "markup is escaped", "a < b & c", "<p>a &lt; b &amp; c</p>\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each result is compared as one whole string, trailing newline included.
        EXPECT_EQ(markdownToHtml(c.markdown), c.html);
    }
}

} // namespace
