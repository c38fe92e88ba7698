#include "web/web_request.h"

namespace velt {

WebRequest WebRequest::Of(const QHttpServerRequest &request)
{
    WebRequest copied;
    copied.method = request.method();
    copied.url = request.url();
    copied.query = request.query();
    copied.body = request.body();
    copied.remoteAddress = request.remoteAddress();
    copied.cookie = request.value(QByteArrayLiteral("Cookie"));
    copied.authorization = request.value(QByteArrayLiteral("Authorization"));
    copied.origin = request.value(QByteArrayLiteral("Origin"));
    copied.referer = request.value(QByteArrayLiteral("Referer"));
    copied.host = request.value(QByteArrayLiteral("Host"));
    copied.requestedWith = request.value(QByteArrayLiteral("X-Requested-With"));
    return copied;
}

}  // namespace velt
