#include "web/http_responses.h"

#include <QJsonObject>

namespace velt {

QHttpServerResponse HtmlResponse(const QByteArray &body, HttpStatus status)
{
    return QHttpServerResponse(QByteArrayLiteral("text/html; charset=utf-8"), body, status);
}

QHttpServerResponse JsonResponse(const QJsonDocument &document)
{
    return QHttpServerResponse(QByteArrayLiteral("application/json"), document.toJson(QJsonDocument::Compact));
}

QHttpServerResponse JsonProblem(const QString &text, HttpStatus status)
{
    return QHttpServerResponse(QByteArrayLiteral("application/json"),
                               QJsonDocument(QJsonObject{{QStringLiteral("error"), text}}).toJson(QJsonDocument::Compact),
                               status);
}

QHttpServerResponse PlainTextResponse(const QString &text, HttpStatus status)
{
    return QHttpServerResponse(QByteArrayLiteral("text/plain; charset=utf-8"), text.toUtf8(), status);
}

QHttpServerResponse Redirect(const QString &to)
{
    QHttpServerResponse response(HttpStatus::SeeOther);
    response.setHeader(QByteArrayLiteral("Location"), to.toUtf8());
    return response;
}

}  // namespace velt
