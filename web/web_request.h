#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QUrl>
#include <QUrlQuery>

namespace velt {

// What velt-web's answers need of a request, copied while Qt HTTP Server
// still holds it, so that the answer can be made on another thread: Qt's
// request is not copied, and is read again for the connection's next
// request.
struct WebRequest {
    QHttpServerRequest::Method method = QHttpServerRequest::Method::Get;
    QUrl url;
    QUrlQuery query;
    QByteArray body;
    QHostAddress remoteAddress;
    QByteArray cookie, authorization, origin, referer, host, requestedWith;

    static WebRequest Of(const QHttpServerRequest &request);
};

}  // namespace velt
