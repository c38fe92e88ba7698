#include "archive/second_reader.h"

#include "archive/archive_connection.h"
#include "archive/run_reader.h"

#include <QSqlQuery>

#include <optional>

namespace velt {

SecondReader::SecondReader(QString original) : original_(std::move(original)) {}

SecondReader::~SecondReader()
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

std::future<void> SecondReader::Run(Work work)
{
    std::future<void> done;
    {
        const std::lock_guard lock(mutex_);
        work_ = std::move(work);
        done_ = std::promise<void>();
        done = done_.get_future();
    }
    if (!thread_.joinable())
        thread_ = std::thread([this] { serve(); });
    wake_.notify_one();
    return done;
}

namespace {

// Qt SQL's copy of the original connection, made and used on this thread:
// the same file, opened the same way. It reads a run's pages once, in
// order, so a few pages of cache do: SQLite's default two megabytes read
// no faster, and cost a copy made afresh for each reading half as long
// again in allocating them.
std::unique_ptr<ArchiveConnection> openCopy(const QString &original)
{
    const QString name = NewConnectionName();
    {
        QSqlDatabase clone = QSqlDatabase::cloneDatabase(original, name);
        if (clone.open())
            QSqlQuery(clone).exec(QStringLiteral("PRAGMA cache_size = 16"));
    }
    return std::make_unique<ArchiveConnection>(name);
}

}  // namespace

void SecondReader::serve()
{
    std::unique_ptr<ArchiveConnection> connection;
    std::optional<RunReader> reader;
    for (;;) {
        Work work;
        std::promise<void> done;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || work_; });
            if (!work_)
                break;
            work = std::move(work_);
            work_ = nullptr;
            done = std::move(done_);
        }
        // A copy that could not be opened is tried again at the next work.
        if (!connection || !connection->db().isOpen()) {
            reader.reset();
            connection = openCopy(original_);
            if (connection->db().isOpen())
                reader.emplace(*connection);
        }
        try {
            work(reader ? &*reader : nullptr);
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    }
    // The reader before its connection, both on the thread that used them.
    reader.reset();
    connection.reset();
}

}  // namespace velt
