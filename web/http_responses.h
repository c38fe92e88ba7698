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
// {"error": text}
QHttpServerResponse JsonProblem(const QString &text, HttpStatus status);
QHttpServerResponse PlainTextResponse(const QString &text, HttpStatus status);
// 303 See Other to a path of this server.
QHttpServerResponse Redirect(const QString &to);

}  // namespace velt
