#pragma once

#include <QString>

// Renders markdown (GitHub dialect: tables, strikethrough, task lists and
// autolinks of URLs, e-mail and www addresses) to HTML. An empty text or a
// renderer failure gives an empty text.
QString markdownToHtml(const QString& markdown);
