#pragma once

#include <QByteArray>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QString>

namespace velt {

// velt-web's answers, each with its type and status.
using HttpStatus = QHttpServerResponse::StatusCode;

QHttpServerResponse HtmlResponse(const QByteArray &body, HttpStatus status = HttpStatus::Ok);
QHttpServerResponse JsonResponse(const QJsonDocument &document);
// JSON already written as text.
QHttpServerResponse JsonTextResponse(const QByteArray &json);
// {"error": text}
QHttpServerResponse JsonProblem(const QString &text, HttpStatus status);
QHttpServerResponse PlainTextResponse(const QString &text, HttpStatus status);
// 303 See Other to a path of this server.
QHttpServerResponse Redirect(const QString &to);

// What a client is told when the archive fails it: that it is unavailable,
// never the server's own words (they may quote SQL, or the client's own
// input back as a fault of the archive). The reason goes to velt-web's
// standard error, the service's journal.
QString ArchiveUnavailableText(const QString &archive, const QString &reason);

// Content-Disposition of a download named fileName (RFC 6266): the name in
// UTF-8 as filename*, and asciiFallback as filename for clients that know
// only that.
QByteArray AttachmentDisposition(const QString &fileName, const QString &asciiFallback);

// A name from the path (a station's, a survey's) that no archive can hold:
// NUL, a control character, or bytes that were not UTF-8. Empty otherwise.
QString NameProblem(const QString &name);

}  // namespace velt
