/*
 * Runs archive prune in one of two modes, chosen by RunPrune. On a server archive, whole months
 * are removed. On a station's local archive, the runs removed are those its servers hold whole.
 * Both modes follow the same order: they work out and print the plan on standard error, ask for
 * consent, delete, and then report what was actually removed. Exit codes tell apart an unreachable
 * server (kServerUnreachable) and an unreadable archive (kArchiveUnreadable). Refusing consent is
 * not an error.
 */
#include "tools/cli/prune_command.h"

#include "archive/archive_store.h"
#include "archive/retention.h"
#include "text/russian_plural.h"
#include "tools/cli/cli.h"
#include "tools/cli/messages.h"
#include "tools/cli/request.h"

#include <QHash>
#include <QTextStream>

#include <cstdio>
#include <map>
#include <memory>
#include <unistd.h>

namespace velt::cli {

namespace {

// The count followed by the noun form RussianPlural picks for it.
QString runsText(qint64 count)
{
    return QStringLiteral("%1 %2").arg(count).arg(
        RussianPlural(count, QStringLiteral("прогон"), QStringLiteral("прогона"), QStringLiteral("прогонов")));
}

QString rowsText(qint64 count)
{
    return QStringLiteral("%1 %2").arg(count).arg(
        RussianPlural(count, QStringLiteral("запись"), QStringLiteral("записи"), QStringLiteral("записей")));
}

// Expects a non-empty list; both callers check for emptiness first. One month is named alone;
// several are shown as the first, the last and the count, e.g. three months end with "(3)".
QString monthsText(const QList<QString> &months)
{
    if (months.size() == 1)
        return Tr("месяц %1").arg(months.first());
    return Tr("месяцы %1 … %2 (%3)").arg(months.first(), months.last()).arg(months.size());
}

// Yes from --yes, or from the person at the terminal; a script that gave
// neither is told how.
enum class Consent { Given, Refused, NotAsked };

// --yes wins without touching stdin. A stdin that is not a terminal is never read, so a script
// cannot block here. Anything other than the four yes words, an empty line included, counts as
// Refused, matching the capital Н default in the prompt.
Consent consent(const Request &request, const QString &question)
{
    if (request.yes)
        return Consent::Given;
    if (::isatty(STDIN_FILENO) == 0)
        return Consent::NotAsked;
    // The prompt goes to stderr and is flushed before readLine blocks, so the person sees it and
    // stdout stays free of it.
    std::fprintf(stderr, "%s [д/Н] ", question.toLocal8Bit().constData());
    std::fflush(stderr);
    QTextStream in(stdin);
    in.setEncoding(QStringConverter::Utf8);
    const QString answer = in.readLine().trimmed().toLower();
    return answer == QStringLiteral("д") || answer == QStringLiteral("да") || answer == QLatin1String("y")
                   || answer == QLatin1String("yes")
               ? Consent::Given
               : Consent::Refused;
}

// A refusal exits kOk after saying nothing was removed. Only a missing terminal without --yes is a
// usage error.
int refusedOrNotAsked(Consent given)
{
    if (given == Consent::NotAsked)
        return usageError(Tr("archive prune: стандартный ввод - не терминал, подтвердите удаление параметром --yes"));
    err(Tr("Ничего не удалено"));
    return kOk;
}

int pruneServer(const Request &request)
{
    const ServerAddress &address = *request.archive.server;
    QString reason;
    const std::unique_ptr<ArchiveStore> server = ArchiveStore::OpenServer(address, &reason);
    if (!server) {
        err(Tr("Архив %1 недоступен: %2").arg(address.display(), reason));
        return kServerUnreachable;
    }
    ServerPrune plan;
    // The plan is computed read-only first, so what is printed and confirmed is what Prune
    // receives.
    if (!server->PlanPrune(request.pruneBefore, &plan)) {
        err(Tr("Архив %1 не читается: %2").arg(address.display(), server->lastError()));
        return kArchiveUnreadable;
    }
    // Tells which month, and the months after it, were kept because runs still span or extend it.
    // Silent when heldMonth is empty.
    const auto sayHeld = [](const ServerPrune &pruned) {
        if (!pruned.heldMonth.isEmpty())
            err(Tr("Оставлен месяц %1 и следующие за ним: в нём есть прогоны, которые продолжаются после его конца "
                   "или ещё записываются (%2)")
                    .arg(pruned.heldMonth, runsText(pruned.holdingRuns)));
    };
    // An empty plan is not a failure. The reason for any held month is still printed so the person
    // knows why nothing qualifies.
    if (plan.months.isEmpty()) {
        err(Tr("Удалять нечего: в архиве %1 нет месяцев целиком раньше %2, которые можно удалить")
                .arg(address.display(), request.pruneBefore.toString(Qt::ISODate)));
        sayHeld(plan);
        return kOk;
    }
    err(Tr("Будут удалены %1: %2, %3").arg(monthsText(plan.months), runsText(plan.runs), rowsText(plan.rows)));
    sayHeld(plan);
    if (const Consent given = consent(request, Tr("Удалить?")); given != Consent::Given)
        return refusedOrNotAsked(given);
    ServerPrune done;
    // Prune reports in done what it really removed, which can be less than plan if runs changed
    // after planning.
    if (!server->Prune(plan, &done)) {
        err(Tr("Архив %1: удаление не выполнено: %2").arg(address.display(), server->lastError()));
        return kServerUnreachable;
    }
    // The plan was non-empty but nothing went, so growing runs now hold those months; the exit is
    // still kOk.
    if (done.months.isEmpty()) {
        err(Tr("Ничего не удалено: за это время прогоны выросли и держат эти месяцы"));
        return kOk;
    }
    err(Tr("Удалены %1: %2, %3").arg(monthsText(done.months), runsText(done.runs), rowsText(done.rows)));
    return kOk;
}

int pruneStation(const Request &request)
{
    const QString &path = request.archive.localPath;
    QString reason;
    const std::unique_ptr<ArchiveStore> local = ArchiveStore::Open(path, &reason);
    if (!local) {
        err(Tr("Архив %1 не читается: %2").arg(path, reason));
        return kArchiveUnreadable;
    }
    int unsent = 0;
    // Candidates are runs finished before the date that were sent to a server. unsent counts those
    // that never were. Failure shows only through lastError, so it is checked right after the
    // call.
    const QList<SentRun> candidates = local->RunsToPrune(request.pruneBefore, &unsent);
    if (!local->lastError().isEmpty()) {
        err(Tr("Архив %1 не читается: %2").arg(path, local->lastError()));
        return kArchiveUnreadable;
    }
    // Each server asked once whether it holds its runs whole.
    std::map<QString, std::unique_ptr<ArchiveStore>> servers;
    QList<RunSummary> going;
    qint64 goingRows = 0;
    int notHeld = 0, unreachable = 0;
    for (const SentRun &sent : candidates) {
        auto found = servers.find(sent.destination);
        if (found == servers.end()) {
            std::unique_ptr<ArchiveStore> server;
            QString problem;
            // A malformed destination also leaves server null, with problem set by the parser
            // instead of by the open.
            if (const std::optional<ServerAddress> address = ParseServerAddress(sent.destination, &problem))
                server = ArchiveStore::OpenServerForReading(*address, &problem);
            if (!server)
                err(Tr("Сервер %1 недоступен: %2; его прогоны остаются").arg(sent.destination, problem));
            found = servers.emplace(sent.destination, std::move(server)).first;
        }
        if (!found->second) {
            ++unreachable;
        } else if (ServerHoldsWhole(*found->second, sent.run)) {
            going << sent.run;
            goingRows += sent.run.rows;
        } else {
            ++notHeld;
        }
    }
    // Unsent and not-held runs are reported together. Runs kept because their server was
    // unreachable were already reported per server above.
    if (unsent > 0 || notHeld > 0)
        err(Tr("Остаются завершённые до %1 прогоны, которых нет целиком на сервере: %2")
                .arg(request.pruneBefore.toString(Qt::ISODate), runsText(unsent + notHeld)));
    if (going.isEmpty()) {
        err(Tr("Удалять нечего: в архиве %1 нет завершённых до %2 прогонов, которые хранит сервер")
                .arg(path, request.pruneBefore.toString(Qt::ISODate)));
        // With nothing to delete, an unreachable server still makes the exit kServerUnreachable,
        // since its runs went unchecked.
        return unreachable > 0 ? kServerUnreachable : kOk;
    }
    err(Tr("Будут удалены %1 (%2): их хранит сервер").arg(runsText(going.size()), rowsText(goingRows)));
    if (const Consent given = consent(request, Tr("Удалить?")); given != Consent::Given)
        return refusedOrNotAsked(given);
    qint64 deleted = 0, deletedRows = 0;
    // Runs are deleted one at a time. The first failure stops the loop, prints how many went
    // before it, and exits kArchiveUnreadable; runs already deleted stay deleted.
    for (const RunSummary &run : going) {
        if (!local->DeleteRun(run.id)) {
            err(Tr("Архив %1: прогон %2 не удалён: %3").arg(path).arg(run.id).arg(local->lastError()));
            err(Tr("Удалены %1 (%2)").arg(runsText(deleted), rowsText(deletedRows)));
            return kArchiveUnreadable;
        }
        ++deleted;
        deletedRows += run.rows;
    }
    err(Tr("Удалены %1 (%2)").arg(runsText(deleted), rowsText(deletedRows)));
    return unreachable > 0 ? kServerUnreachable : kOk;
}

}  // namespace

int RunPrune(const Request &request)
{
    // --before is required; a Request without it holds an invalid date. A server address in the
    // archive choice selects the server mode, anything else the station mode.
    if (!request.pruneBefore.isValid())
        return usageError(Tr("archive prune требует --before ГГГГ-ММ-ДД"));
    return request.archive.server ? pruneServer(request) : pruneStation(request);
}

}  // namespace velt::cli
