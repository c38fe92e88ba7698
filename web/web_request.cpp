/*
 * Copies what the answers need out of a Qt HTTP Server request into a WebRequest value, taking the
 * client address and the TLS state from forwarding headers only when the connection's peer is one
 * of the trusted proxies.
 */
#include "web/web_request.h"

#include <algorithm>

namespace velt {

WebRequest WebRequest::Of(const QHttpServerRequest &request, const TrustedProxies &proxies, bool tls)
{
    WebRequest copied;
    copied.method = request.method();
    copied.url = request.url();
    copied.query = request.query();
    copied.body = request.body();
    copied.client = request.remoteAddress();
    copied.overTls = tls;
    // TolerantConversion lets a proxy given as an IPv4 address match a peer seen in its
    // IPv4-mapped IPv6 form, such as ::ffff:10.0.0.5.
    const bool proxied = std::any_of(proxies.begin(), proxies.end(), [&](const QHostAddress &proxy) {
        return proxy.isEqual(copied.client, QHostAddress::TolerantConversion);
    });
    if (proxied) {
        // The last address is the one the proxy itself added; any before it
        // came from the client and prove nothing.
        const QByteArray forwarded = request.value(QByteArrayLiteral("X-Forwarded-For"));
        const QHostAddress client(QString::fromLatin1(forwarded.mid(forwarded.lastIndexOf(',') + 1).trimmed()));
        // An absent, empty or unparsable header gives a null address, and the peer stays the
        // client.
        if (!client.isNull())
            copied.client = client;
        // The proxy's https can only add TLS, never remove this server's own.
        copied.overTls = tls || request.value(QByteArrayLiteral("X-Forwarded-Proto")).trimmed().toLower() == "https";
    }
    copied.cookie = request.value(QByteArrayLiteral("Cookie"));
    copied.authorization = request.value(QByteArrayLiteral("Authorization"));
    copied.origin = request.value(QByteArrayLiteral("Origin"));
    copied.referer = request.value(QByteArrayLiteral("Referer"));
    copied.host = request.value(QByteArrayLiteral("Host"));
    copied.requestedWith = request.value(QByteArrayLiteral("X-Requested-With"));
    return copied;
}

}  // namespace velt
