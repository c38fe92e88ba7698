#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QList>
#include <QUrl>
#include <QUrlQuery>

namespace velt {

// The reverse proxies velt-web stands behind (--proxy): a request that
// comes from one of them is the client's its X-Forwarded-For names last (the
// address the proxy put there), over TLS when X-Forwarded-Proto says https.
// From anyone else those headers count for nothing.
using TrustedProxies = QList<QHostAddress>;

// What velt-web's answers need of a request, copied while Qt HTTP Server
// still holds it, so that the answer can be made on another thread: Qt's
// request is not copied, and is read again for the connection's next
// request.
struct WebRequest {
    QHttpServerRequest::Method method = QHttpServerRequest::Method::Get;
    QUrl url;
    QUrlQuery query;
    QByteArray body;
    // Who asks: the connection's peer, or the client behind a trusted proxy.
    QHostAddress client;
    // The browser's connection is TLS: this server's own, or its proxy's.
    bool overTls = false;
    QByteArray cookie, authorization, origin, referer, host, requestedWith;

    static WebRequest Of(const QHttpServerRequest &request, const TrustedProxies &proxies, bool tls);
};

}  // namespace velt
