#include "misc/MarkdownUtil.h"

#include <QByteArray>

#include <md4c-html.h>

namespace {

void appendChunk(const MD_CHAR* text, MD_SIZE size, void* userData)
{
    static_cast<QByteArray*>(userData)->append(text, qsizetype(size));
}

} // namespace

QString markdownToHtml(const QString& markdown)
{
    const QByteArray input = markdown.toUtf8();
    if (input.isEmpty()) {
        return QString();
    }
    // The chunks are collected as bytes and decoded once, so a character
    // never gets split between two chunks.
    QByteArray html;
    const int rc
        = md_html(input.constData(), MD_SIZE(input.size()), &appendChunk, &html, MD_DIALECT_GITHUB, 0);
    if (rc != 0) {
        return QString();
    }
    return QString::fromUtf8(html);
}
