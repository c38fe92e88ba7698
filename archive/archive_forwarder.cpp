#include "archive/archive_forwarder.h"

#include "archive/server_problem.h"
#include "text/russian_plural.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <algorithm>

namespace velt {

namespace {

constexpr int kBatchRows = 1000;
constexpr int kIdlePollMs = 500;
// How often an idle station tells the central archive it is there.
constexpr qint64 kReportEveryMs = 10000;
constexpr int kForwardFirstRetryMs = 1000;
constexpr int kForwardLongestRetryMs = 30000;

}  // namespace

QString BacklogText(qint64 rows)
{
    return QStringLiteral("Архив: %1 %2")
        .arg(rows)
        .arg(RussianPlural(rows, QStringLiteral("запись ждёт отправки"), QStringLiteral("записи ждут отправки"),
                           QStringLiteral("записей ждут отправки")));
}

QString ServerUnavailableText(const QString &server, const QString &reason)
{
    // Words of a batch that failed half-way are explained here (those of an
    // open that failed are already).
    QString because = ExplainServerError(reason);
    if (because.isEmpty())
        because = QStringLiteral("нет ответа");
    if (!because.endsWith(QLatin1Char('.')) && !because.endsWith(QLatin1Char('?')) && !because.endsWith(QLatin1Char('!')))
        because += QLatin1Char('.');
    return QStringLiteral("Сервер архива %1 недоступен: %2 Записи сохраняются на станции и будут отправлены позже")
        .arg(server, because);
}

QString LocalArchiveUnavailableText(const QString &path, const QString &reason)
{
    QString because = reason.trimmed();
    if (because.isEmpty())
        because = QStringLiteral("нет ответа");
    return QStringLiteral("Архив станции %1 недоступен для отправки: %2. Отправка продолжится, когда он освободится")
        .arg(path, because);
}

QString ServerBackText(const QString &server) { return QStringLiteral("Сервер архива %1 снова доступен").arg(server); }

ForwardStep ForwardBatch(ArchiveStore &local, ArchiveStore &server, const QString &destination, int batchRows)
{
    ForwardStep step;
    const QList<RunToForward> owed = local.RunsToForward(destination);
    if (owed.isEmpty()) {
        step.done = local.lastError().isEmpty();
        step.error = local.lastError();
        return step;
    }
    for (const RunToForward &entry : owed) {
        const int from = std::max(entry.sentSeq, 0);
        const QList<ArchivedRow> rows = local.RowsAfter(entry.run.id, from, batchRows - step.rows);
        RunSummary run = entry.run;
        const int upTo = rows.isEmpty() ? from : rows.last().seq;
        // The ending goes with the run's last row, so that the server never
        // calls a run ended while rows of it are still on their way.
        if (upTo < run.rows)
            run.ending.clear();
        if (!server.Receive(run, rows)) {
            step.serverFailed = true;
            step.error = server.lastError();
            return step;
        }
        if (!local.MarkSent(run.id, upTo, run.ending, run.placeEdits)) {
            step.error = local.lastError();
            return step;
        }
        step.rows += rows.size();
        if (step.rows >= batchRows)
            break;
    }
    return step;
}

bool ReportBacklog(ArchiveStore &local, ArchiveStore &server, qint64 owed)
{
    const std::optional<RunSummary> last = local.LastRun();
    return last && !last->station.isEmpty()
           && server.ReportStation(last->station, owed, QDateTime::currentDateTimeUtc());
}

ArchiveForwarder::ArchiveForwarder(QString localPath, ServerAddress server, QObject *parent)
    : QThread(parent), localPath_(std::move(localPath)), server_(std::move(server))
{
}

ArchiveForwarder::~ArchiveForwarder() { Stop(); }

void ArchiveForwarder::Wake()
{
    QMutexLocker lock(&mutex_);
    woken_ = true;
    wake_.wakeAll();
}

void ArchiveForwarder::Stop()
{
    {
        QMutexLocker lock(&mutex_);
        stop_ = true;
        wake_.wakeAll();
    }
    wait();
}

qint64 ArchiveForwarder::Drain(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&mutex_);
    const quint64 request = ++drainAsked_;
    urgent_ = true;
    woken_ = true;
    wake_.wakeAll();
    while (!(drainSeen_ >= request && idle_) && isRunning()) {
        if (!counted_.wait(&mutex_, deadline))
            break;
    }
    urgent_ = false;
    return drainSeen_ >= request && idle_ ? 0 : backlog_;
}

void ArchiveForwarder::pause(int ms)
{
    QMutexLocker lock(&mutex_);
    if (!woken_ && !stop_)
        wake_.wait(&mutex_, QDeadlineTimer(ms));
    woken_ = false;
}

void ArchiveForwarder::run()
{
    const QString destination = this->destination();
    std::unique_ptr<ArchiveStore> local;
    std::unique_ptr<ArchiveStore> server;
    int retryMs = kForwardFirstRetryMs;
    bool outage = false;
    QString lastReason;
    qint64 lastWaiting = -1;
    QElapsedTimer reported;
    qint64 reportedBacklog = -1;

    const auto stopping = [this] {
        QMutexLocker lock(&mutex_);
        return stop_;
    };
    // reason: the server's words, or, with local set, why the station's own
    // archive could not be read or marked: that is no fault of the server's.
    const auto retryLater = [&](const QString &reason, bool local = false) {
        if (!outage || reason != lastReason)
            emit serverUnavailable(local ? LocalArchiveUnavailableText(localPath_, reason)
                                         : ServerUnavailableText(destination, reason));
        outage = true;
        lastReason = reason;
        bool urgent;
        {
            QMutexLocker lock(&mutex_);
            urgent = urgent_;
        }
        // A drain asked for by a command that is about to end tries again
        // soon; otherwise the wait doubles up to half a minute.
        pause(urgent ? kForwardFirstRetryMs : retryMs);
        retryMs = std::min(retryMs * 2, kForwardLongestRetryMs);
    };

    while (!stopping()) {
        QMutexLocker counting(&mutex_);
        const quint64 drainBefore = drainAsked_;
        counting.unlock();

        if (!local) {
            QString reason;
            local = ArchiveStore::Open(localPath_, &reason);
            if (!local) {
                retryLater(reason, true);
                continue;
            }
        }
        const qint64 owedRows = local->Backlog(destination);
        if (outage && owedRows >= 0 && owedRows != lastWaiting) {
            lastWaiting = owedRows;
            emit waiting(owedRows);
        }
        if (!server) {
            QString reason;
            bool created = false;
            server = ArchiveStore::OpenServer(server_, &reason, &created);
            // A server that lost its tables (a database dropped and made
            // again) holds nothing of what it was sent: all of it goes again.
            if (server && created)
                local->ForgetAllSent(destination);
            if (!server) {
                {
                    QMutexLocker lock(&mutex_);
                    backlog_ = owedRows;
                    drainSeen_ = drainBefore;
                    idle_ = false;
                    counted_.wakeAll();
                }
                retryLater(reason);
                continue;
            }
        }
        const ForwardStep step = ForwardBatch(*local, *server, destination, kBatchRows);
        {
            QMutexLocker lock(&mutex_);
            backlog_ = step.done ? 0 : owedRows;
            drainSeen_ = drainBefore;
            idle_ = step.done;
            counted_.wakeAll();
        }
        if (step.serverFailed || !step.error.isEmpty()) {
            if (step.serverFailed)
                server.reset();  // a new connection on the next try
            retryLater(step.error, !step.serverFailed);
            continue;
        }
        if (outage) {
            outage = false;
            emit serverAvailable(ServerBackText(destination));
        }
        retryMs = kForwardFirstRetryMs;
        // The station's report for the dashboard: its backlog after each
        // batch, and every few seconds while it owes nothing. It is not a
        // reading: a failed report waits for the next.
        const qint64 owedNow = step.done ? 0 : std::max<qint64>(owedRows - step.rows, 0);
        if ((step.rows > 0 || !reported.isValid() || reported.hasExpired(kReportEveryMs) || owedNow != reportedBacklog)
            && ReportBacklog(*local, *server, owedNow)) {
            reported.start();
            reportedBacklog = owedNow;
        }
        if (step.done) {
            if (lastWaiting > 0) {
                lastWaiting = 0;
                emit waiting(0);
            }
            pause(kIdlePollMs);
        }
    }
}

}  // namespace velt
