#pragma once

// velt-web from outside, as a browser or a tool meets it: requests with a
// bound, their answers, and a velt-web process of the test's own.

#include "tests/support/cli_runner.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#ifndef VELT_WEB_PATH
#error "VELT_WEB_PATH names the velt-web under test"
#endif

namespace velt::test::web {

struct Answer {
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QString error;  // the client's, when no answer came
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
    QString text() const { return QString::fromUtf8(body); }
};

// One request with a bound; redirects are not followed, so that they can
// be seen.
// A test's own certificate is taken as it is.
inline Answer fetch(const QString &url, const QByteArray &method = "GET", const QByteArray &body = {},
             const QList<QPair<QByteArray, QByteArray>> &headers = {})
{
    static QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(30000);
    // Each request carries the cookie a test gives it, no other.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = network.sendCustomRequest(request, method, body);
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(40000, &loop, &QEventLoop::quit);
    loop.exec();
    Answer answer;
    if (!reply->isFinished()) {
        answer.error = QStringLiteral("no answer to %1 %2 within 40 s").arg(QString::fromLatin1(method), url);
        // Said at once: the caller's comparison of the status shows only 0.
        qWarning("%s", qPrintable(answer.error));
        reply->abort();
    } else {
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.headers = reply->rawHeaderPairs();
        if (answer.status == 0)
            answer.error = reply->errorString();
    }
    reply->deleteLater();
    return answer;
}

inline QByteArray basic(const QString &user, const QString &password)
{
    return "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

inline QByteArray form(const QList<QPair<QString, QString>> &fields)
{
    QByteArray body;
    for (const auto &[name, value] : fields)
        body += (body.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    return body;
}


// A velt-web process, its standard error kept; stopped when it goes.
struct WebProcess {
    QProcess process;
    QByteArray err;
    QString base;  // http://127.0.0.1:PORT

    bool start(const QStringList &arguments, QString *problem)
    {
        velt::test::cli::prepare(process, {});
        // Under AddressSanitizer freed memory is held back (256 MB by
        // default) before it is used again, which a bound on resident
        // memory would count as the server's: held back little here.
        QProcessEnvironment env = process.processEnvironment();
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + QStringLiteral(":quarantine_size_mb=4"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VELT_WEB_PATH), arguments);
        static const QRegularExpression serving(
            QStringLiteral("velt-web: (https?)://(?:127\\.0\\.0\\.1|0\\.0\\.0\\.0):(\\d+)/"));
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(200);
            err += process.readAllStandardError();
            if (const QRegularExpressionMatch match = serving.match(QString::fromUtf8(err)); match.hasMatch()) {
                base = QStringLiteral("%1://127.0.0.1:%2").arg(match.captured(1), match.captured(2));
                return true;
            }
        }
        err += process.readAllStandardError();
        *problem = QStringLiteral("velt-web did not say where it serves within 30 s: %1").arg(QString::fromUtf8(err));
        return false;
    }
    ~WebProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(10000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }
};

}  // namespace velt::test::web
