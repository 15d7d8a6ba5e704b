#pragma once

#include "impl/JsonResponse.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace http_request_processor_impl {

// Deeper nesting than this is refused: no body of the Web API needs it, and
// Qt's own parser gives up a little deeper.
constexpr int MaxStrictJsonDepth = 512;

// Whether the bytes are one JSON text exactly as RFC 8259 writes it, before
// Qt's parser (which lets invalid escapes, raw control characters, lone
// surrogates and broken UTF-8 pass) is trusted with them: UTF-8 only (a
// leading byte order mark is skipped, as the RFC allows), strings with the
// RFC's escapes only and surrogate escapes in pairs, numbers, literals and
// white space of the grammar, nesting up to MaxStrictJsonDepth. Returns the
// empty string for a valid text, else what is wrong and the byte offset
// where it was found ("invalid escape sequence at offset 12"). Never
// throws; linear in the input.
QString strictJsonTextError(const QByteArray& text);

// The body of a route that takes a JSON object: true with `object` set when
// the body is a valid JSON text (strictJsonTextError) whose value is an
// object. Otherwise false, `reply` set to 400 with "JSON Parse Error: " and
// the problem, or "JSON object expected".
bool readStrictJsonObject(const QByteArray& body, QJsonObject* object, JsonResponse& reply);

// The 400 for a member of a request object that is missing or not a string:
// "Field \"name\" must be a string".
JsonResponse stringFieldExpected(const QString& name);

} // namespace http_request_processor_impl
