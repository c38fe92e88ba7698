#include "web/http_responses.h"

#include <QUrl>

#include <cstdio>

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

QHttpServerResponse JsonTextResponse(const QByteArray &json)
{
    return QHttpServerResponse(QByteArrayLiteral("application/json"), json);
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

QString ArchiveUnavailableText(const QString &archive, const QString &reason)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(QStringLiteral("Архив %1 недоступен: %2").arg(archive, reason)));
    std::fflush(stderr);
    return QStringLiteral("Архив %1 недоступен; подробности — в журнале velt-web").arg(archive);
}

QByteArray AttachmentDisposition(const QString &fileName, const QString &asciiFallback)
{
    // RFC 8187's attr-chars stay as they are; everything else, the
    // Cyrillic letters and the blanks among it, is percent-encoded.
    const QByteArray encoded = QUrl::toPercentEncoding(fileName, QByteArrayLiteral("!#$&+^`|~"));
    QByteArray fallback = asciiFallback.toLatin1();
    for (char &c : fallback)
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            c = '_';
    return "attachment; filename=\"" + fallback + "\"; filename*=UTF-8''" + encoded;
}

QString NameProblem(const QString &name)
{
    for (const QChar c : name) {
        if (c == QChar::ReplacementCharacter)
            return QStringLiteral("Имя в адресе — не текст UTF-8");
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("Имя в адресе содержит управляющий символ");
    }
    return {};
}

}  // namespace velt
