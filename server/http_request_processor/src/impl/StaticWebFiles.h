#pragma once

#include <QString>

class HttpRequestContext;

namespace http_request_processor_impl {

// The static web files: everything outside "/api/v" whose path is "/" or
// ends in html, js, css or ico (the dot before the suffix is a wildcard),
// served from the web root folder, or without one from the two built-in
// files. Replies carry the type by suffix and "X-Content-Type-Options:
// nosniff", so a browser never runs a reply as something else.

// Answers the request: the file, or 404 for a path the expression does not
// take or that could leave the web root ("..", control characters), as for
// a missing file. False when the path was refused that way.
bool serveStaticFile(HttpRequestContext* context, const QString& webRootDir);

// 200 with the file under the folder (the path keeps its leading "/");
// 404 page naming the request path when it does not exist; 500 page naming
// it when it cannot be read (a folder, a pipe, no permission). Neither page
// shows where the file lies on disk; the warning of the 500 logs that.
void serveFileFromDirectory(HttpRequestContext* context, const QString& webRootDir, const QString& path);
// 200 with the built-in file; 404 with a plain text naming the path.
void serveFileFromResources(HttpRequestContext* context, const QString& path);

// Whether the path is served as a static file at all.
bool isStaticFilePath(const QString& path);
// Whether the path stays inside the web root: no ".." segment and no
// control character (a NUL would cut the file name short).
bool isSafeStaticFilePath(const QString& path);
// The Content-Type of a served file: by its suffix, with UTF-8 for text.
QString staticFileContentType(const QString& path);

// "<html>", "<body>", the text, "</body>", "</html>", each on a line of its
// own ended by CR LF. The text is inserted as given.
QString htmlPage(const QString& text);

} // namespace http_request_processor_impl
