#include "archive/server_problem.h"

#include <QRegularExpression>

namespace velt {

namespace {

// Where an explanation quotes the server's own words.
const QString kServerWordsMark = QStringLiteral("(сервер: «");

struct Known {
    const char *pattern;  // a regular expression over libpq's words
    const char *failed;   // %1: the first captured name, where there is one
    const char *check;
};

// The most specific first: a refused password also names the user.
const Known kKnown[] = {
    {R"re(password authentication failed for user "([^"]*)")re", "сервер не принял пароль пользователя %1",
     "пароль (PGPASSWORD, ~/.pgpass или адрес) и роль на сервере"},
    {R"re(no password supplied|fe_sendauth)re", "сервер требует пароль, а он не задан",
     "PGPASSWORD в настройках станции или ~/.pgpass"},
    {R"re(database "([^"]*)" does not exist)re", "на сервере нет базы данных %1",
     "имя базы в адресе; создайте её, как сказано в README (CREATE DATABASE)"},
    {R"re(role "([^"]*)" does not exist)re", "на сервере нет пользователя %1", "имя пользователя в адресе"},
    {R"re(no pg_hba\.conf entry)re", "сервер не пускает эту станцию", "разрешение для неё в pg_hba.conf на сервере"},
    {R"re(Connection refused)re", "сервер отказал в соединении",
     "запущен ли PostgreSQL, верны ли адрес и порт, слушает ли он сеть (listen_addresses)"},
    {R"re(No such file or directory)re", "в папке сокета нет сервера", "запущен ли PostgreSQL, верны ли папка сокета и порт"},
    {R"re(could not translate host name "([^"]*)")re", "имя сервера %1 не найдено", "имя сервера в адресе и DNS"},
    {R"re(timeout expired|timed out)re", "сервер не ответил за 5 с", "сеть, брандмауэр и адрес сервера"},
    {R"re(server closed the connection unexpectedly|terminating connection)re", "сервер оборвал соединение",
     "журнал сервера; соединение будет открыто снова"},
    {R"re(permission denied)re", "у пользователя нет прав на таблицы архива",
     "права роли (владелец базы или GRANT на таблицы runs и rows)"},
};

}  // namespace

QString ExplainServerError(const QString &serverWords)
{
    const QString words = serverWords.simplified();
    // Explained once, wherever the words pass on their way to the user.
    if (words.contains(kServerWordsMark))
        return words;
    for (const Known &known : kKnown) {
        const QRegularExpression pattern(QString::fromUtf8(known.pattern), QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = pattern.match(words);
        if (!match.hasMatch())
            continue;
        QString failed = QString::fromUtf8(known.failed);
        if (failed.contains(QLatin1String("%1")))
            failed = failed.arg(match.captured(1));
        return QStringLiteral("%1; проверьте: %2 %3%4»)").arg(failed, QString::fromUtf8(known.check), kServerWordsMark, words);
    }
    return words;
}

}  // namespace velt
