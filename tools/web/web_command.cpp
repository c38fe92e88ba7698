/*
 * Runs the velt-web command in one of two modes. With --add-user or --remove-user, it edits the
 * users file and exits. Otherwise it checks the archive, listen, TLS and proxy options, then the
 * users file, chart library, archive connection and sessions store, and loads the norms. It builds
 * a WebServer from all of these and runs the Qt event loop until SIGTERM or SIGINT. Each failure
 * returns a distinct status: kUsage for bad options, kUsersFile for the users file, and
 * kCannotServe for anything that keeps the server from running.
 */
#include "tools/web/web_command.h"

#include "measure/norms.h"

#include "archive/archive_store.h"
#include "archive/server_address.h"
#include "web/user_store.h"
#include "web/web_connections.h"
#include "web/web_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace velt::web {

namespace {

// Messages go to standard error in the locale's 8-bit encoding, one line each.
void say(const QString &text) { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }

// Returns kUsage so that callers can write "return usage(...)" in one step.
int usage(const QString &text)
{
    say(QStringLiteral("velt-web: %1 (velt-web --help)").arg(text));
    return kUsage;
}

// A password from standard input: its first line, without the line's end.
std::optional<QString> readPassword()
{
    // readLine gives a null string only when the input is already at its end. So a closed standard
    // input yields nothing, which the caller keeps apart from an empty first line.
    QTextStream in(stdin);
    in.setEncoding(QStringConverter::Utf8);
    QString line = in.readLine();
    if (line.isNull())
        return std::nullopt;
    // A carriage return left at the line's end is dropped, so a password piped from a CRLF file
    // matches the one typed.
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

// An empty add selects removal, and Run guarantees that only one of the two names is set. The file
// is loaded first, so an unreadable file fails before standard input is consumed.
int changeUsers(const QString &path, const QString &add, const QString &remove)
{
    QString error;
    std::optional<UserStore> users = UserStore::Load(path, &error);
    if (!users) {
        say(QStringLiteral("Файл пользователей %1 не читается: %2").arg(path, error));
        return kUsersFile;
    }
    if (!add.isEmpty()) {
        // The name is checked before the password is read, so a bad name never swallows the piped
        // password.
        if (const QString problem = UserStore::NameProblem(add); !problem.isEmpty())
            return usage(QStringLiteral("--add-user: %1").arg(problem));
        const std::optional<QString> password = readPassword();
        if (!password || password->isEmpty())
            return usage(QStringLiteral("--add-user: пароль — первая строка стандартного ввода, она пуста"));
        if (const QString problem = UserStore::PasswordProblem(*password); !problem.isEmpty())
            return usage(QStringLiteral("--add-user: %1").arg(problem));
        users->Set(add, *password);
    } else if (!users->Remove(remove)) {
        say(QStringLiteral("В файле %1 нет пользователя %2").arg(path, remove));
        return kUsersFile;
    }
    // The service's folder, the first time.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!users->Save(path, &error)) {
        say(QStringLiteral("Файл пользователей %1 не записан: %2").arg(path, error));
        return kUsersFile;
    }
    say(add.isEmpty() ? QStringLiteral("Пользователь %1 удалён").arg(remove)
                      : QStringLiteral("Пользователь %1 сохранён в %2").arg(add, path));
    return kOk;
}

// "ADDR:PORT", "[v6]:PORT"; nothing for anything else.
std::optional<std::pair<QHostAddress, quint16>> parseListen(const QString &text)
{
    // The last colon splits off the port, so colons inside an IPv6 address stay in the host. For
    // example, "[::1]:8080" gives host "::1" and port 8080. A colon at position 0, or no colon at
    // all, is rejected.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    // An empty or non-numeric port makes ok false, and ports above 65535 are refused. A host that
    // is not a literal address, such as a name, gives a null QHostAddress and fails.
    const uint port = text.mid(colon + 1).toUInt(&ok);
    const QHostAddress address(host);
    if (!ok || port > 65535 || address.isNull())
        return std::nullopt;
    return std::make_pair(address, static_cast<quint16>(port));
}

// SIGTERM and SIGINT end the event loop, so that the server closes cleanly.
int stopPipe[2] = {-1, -1};
void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &byte, 1);
}

}  // namespace

// Help and version print and return kOk instead of calling exit, so Run's caller always gets a
// status back.
int Run(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("velt-web", 
        "velt-web: измерительные станции в браузере по центральному архиву.\n"
        "Показывает состояние станций, их графики, прогоны и протоколы, и JSON API в /api/."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption archive(QStringLiteral("archive"),
                                     QCoreApplication::translate("velt-web", "Центральный архив: postgresql://ПОЛЬЗОВАТЕЛЬ@СЕРВЕР:ПОРТ/БАЗА "
                                                    "(пароль из PGPASSWORD или ~/.pgpass)."),
                                     QStringLiteral("АДРЕС"));
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QCoreApplication::translate("velt-web", "Адрес и порт, на которых отвечать (по умолчанию 127.0.0.1:8080). Любой другой "
                                                   "адрес открыт сети: там используйте TLS."),
                                    QStringLiteral("АДРЕС:ПОРТ"), QStringLiteral("127.0.0.1:8080"));
    const QCommandLineOption tlsCert(QStringLiteral("tls-cert"), QCoreApplication::translate("velt-web", "Отвечать по HTTPS с этим сертификатом (PEM)."),
                                     QStringLiteral("ФАЙЛ"));
    const QCommandLineOption tlsKey(QStringLiteral("tls-key"), QCoreApplication::translate("velt-web", "Закрытый ключ сертификата (PEM)."),
                                    QStringLiteral("ФАЙЛ"));
    const QCommandLineOption users(QStringLiteral("users"),
                                   QCoreApplication::translate("velt-web", "Файл пользователей (по умолчанию %1).").arg(kDefaultUsersFile),
                                   QStringLiteral("ФАЙЛ"), kDefaultUsersFile);
    const QCommandLineOption addUser(QStringLiteral("add-user"),
                                     QCoreApplication::translate("velt-web", "Добавить пользователя или сменить его пароль: пароль - первая "
                                                    "строка стандартного ввода."),
                                     QStringLiteral("ИМЯ"));
    const QCommandLineOption removeUser(QStringLiteral("remove-user"), QCoreApplication::translate("velt-web", "Удалить пользователя."),
                                        QStringLiteral("ИМЯ"));
    const QCommandLineOption proxy(QStringLiteral("proxy"),
                                   QCoreApplication::translate("velt-web", "Адрес обратного прокси перед velt-web: его запросы - от клиента, "
                                                  "которого последним называет X-Forwarded-For, по TLS, когда "
                                                  "X-Forwarded-Proto: https. Повторите для нескольких."),
                                   QStringLiteral("АДРЕС"));
    parser.addOptions({archive, listen, tlsCert, tlsKey, users, addUser, removeUser, proxy});
    if (!parser.parse(arguments))
        return usage(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return kOk;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("velt-web %s\n", VELT_VERSION);
        return kOk;
    }
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected \"%1\"").arg(parser.positionalArguments().first()));
    const QString usersFile = parser.value(users);
    // Editing users needs only the users file. Combining it with the server options is a usage
    // error, and so is asking for both edits at once.
    if (parser.isSet(addUser) || parser.isSet(removeUser)) {
        if (parser.isSet(addUser) && parser.isSet(removeUser))
            return usage(QStringLiteral("--add-user or --remove-user, not both"));
        if (parser.isSet(archive) || parser.isSet(listen) || parser.isSet(tlsCert) || parser.isSet(tlsKey))
            return usage(QStringLiteral("--add-user and --remove-user take only --users"));
        return changeUsers(usersFile, parser.value(addUser), parser.value(removeUser));
    }

    if (!parser.isSet(archive))
        return usage(QStringLiteral("--archive postgresql://… is needed"));
    QString error;
    const std::optional<ServerAddress> address = ParseServerAddress(parser.value(archive), &error);
    if (!address)
        return usage(QStringLiteral("--archive: %1").arg(error));
    const std::optional<std::pair<QHostAddress, quint16>> where = parseListen(parser.value(listen));
    if (!where)
        return usage(QStringLiteral("--listen: expected ADDR:PORT, got \"%1\"").arg(parser.value(listen)));
    // A certificate without its key, or a key without its certificate, is refused before anything
    // is opened.
    if (parser.isSet(tlsCert) != parser.isSet(tlsKey))
        return usage(QStringLiteral("--tls-cert and --tls-key go together"));
    TrustedProxies proxies;
    // Each --proxy must be a literal address. The rejected text is echoed cut to 60 characters.
    for (const QString &named : parser.values(proxy)) {
        const QHostAddress address(named);
        if (address.isNull())
            return usage(QStringLiteral("--proxy: адрес прокси, а не «%1»").arg(named.left(60)));
        proxies << address;
    }

    // Any problem ExposureProblem reports about the users file stops the start before the file is
    // even loaded.
    if (const QString exposed = UserStore::ExposureProblem(usersFile); !exposed.isEmpty()) {
        say(QStringLiteral("velt-web не запущен: %1").arg(exposed));
        return kUsersFile;
    }
    std::optional<UserStore> known = UserStore::Load(usersFile, &error);
    if (!known) {
        say(QStringLiteral("Файл пользователей %1 не читается: %2").arg(usersFile, error));
        return kUsersFile;
    }
    // An empty users file only draws a warning: the server still starts, though nobody can log in.
    if (known->size() == 0)
        say(QStringLiteral("В %1 нет ни одного пользователя: войти нельзя (velt-web --add-user ИМЯ)").arg(usersFile));

    // The chart library as Debian installs it (libjs-chart.js).
    const QString chartPath = qEnvironmentVariable("VELT_WEB_CHART_JS",
                                                   QStringLiteral("/usr/share/javascript/chart.js/chart.min.js"));
    QFile chart(chartPath);
    if (!chart.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("Нет библиотеки графиков %1: %2 (пакет libjs-chart.js)").arg(chartPath, chart.errorString()));
        return kCannotServe;
    }
    // The archive is checked now, so that a wrong address or role shows at
    // once; later the server connects again by itself after a failure.
    if (!ArchiveStore::OpenServerForReading(WebServer::ReadingAddress(*address), &error)) {
        say(QStringLiteral("Архив %1 недоступен: %2").arg(address->display(), error));
        return kCannotServe;
    }
    // And its sessions kept there, for every velt-web over it.
    if (const QString problem = SessionsProblem(WebServer::SessionsAddress(*address)); !problem.isEmpty()) {
        say(QStringLiteral("velt-web не запущен: %1").arg(problem));
        return kCannotServe;
    }

    // The readings and protocols are judged by the norms in force, as the
    // stations' own programs judge them.
    const NormsLoad norms = NormsInForce();
    if (!norms.error.isEmpty())
        say(QStringLiteral("Нормы лаборатории не приняты, действуют встроенные: %1").arg(norms.error));
    // The loaded users are moved into the server, so known must not be used after this line.
    WebServer server(*address, std::move(*known), chart.readAll(), norms.norms);
    server.TrustProxies(proxies);
    const bool tls = parser.isSet(tlsCert);
    if (tls) {
        QFile certFile(parser.value(tlsCert)), keyFile(parser.value(tlsKey));
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            // If the certificate opened, the failure was the key's, so the message shows whichever
            // file could not be read.
            say(QStringLiteral("Файлы TLS не читаются: %1")
                    .arg(certFile.isOpen() ? keyFile.errorString() : certFile.errorString()));
            return kCannotServe;
        }
        const QSslCertificate certificate(&certFile, QSsl::Pem);
        // The key is tried as RSA first, then as EC. The seek is needed because the first attempt
        // has already read the file to its end.
        QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
        if (key.isNull()) {
            keyFile.seek(0);
            key = QSslKey(&keyFile, QSsl::Ec, QSsl::Pem);
        }
        if (certificate.isNull() || key.isNull()) {
            say(QStringLiteral("%1 — не сертификат PEM, или %2 — не его ключ PEM")
                    .arg(parser.value(tlsCert), parser.value(tlsKey)));
            return kCannotServe;
        }
        server.UseTls(certificate, key);
    }
    // Listen reports the port it bound, and 0 means binding failed.
    const quint16 port = server.Listen(where->first, where->second);
    if (port == 0) {
        say(QStringLiteral("Не удалось слушать %1: адрес занят или недоступен").arg(parser.value(listen)));
        return kCannotServe;
    }
    // Serving plain HTTP on any non-loopback address draws a warning but still goes ahead.
    if (!tls && !where->first.isLoopback())
        say(QStringLiteral("Внимание: %1 доступен из сети без TLS — пароли и данные идут открытым текстом "
                           "(--tls-cert, --tls-key)")
                .arg(parser.value(listen)));
    const QString host = where->first.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(where->first.toString())
                             : where->first.toString();
    say(QStringLiteral("velt-web: %1://%2:%3/ — архив %4")
            .arg(tls ? QStringLiteral("https") : QStringLiteral("http"), host)
            .arg(port)
            .arg(address->display()));

    // If the socket pair cannot be made, the handlers are not installed and the signals keep their
    // default action, ending the process without the clean close.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, stopPipe) == 0) {
        // Parented to the server, the notifier is destroyed along with it.
        auto *notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, &server);
        QObject::connect(notifier, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
        std::signal(SIGTERM, onStopSignal);
        std::signal(SIGINT, onStopSignal);
    }
    // The event loop's exit code becomes Run's result, and quit() makes it 0.
    return QCoreApplication::exec();
}

}  // namespace velt::web
