#pragma once

#include "archive/archive_types.h"

#include <QList>
#include <QSqlQuery>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velt {

class ArchiveConnection;
class SecondReader;

// What an archive is asked: its runs, a run's rows and events, and the
// fleet's stations. Reading never writes.
class RunReader {
public:
    explicit RunReader(ArchiveConnection &connection);
    ~RunReader();

    // Newest first, never reading the rows.
    QList<RunSummary> ListRuns(const QString &kind = {}, const QString &station = {});
    std::optional<RunSummary> FindRun(qint64 run);
    // The runs of one survey, newest first; every survey the archive
    // holds, the newest measured first.
    QList<RunSummary> SurveyRuns(const QString &survey);
    QList<SurveySummary> Surveys();
    std::optional<RunSummary> LastRun();
    // Up to limit rows of a run after the number after.
    QList<ArchivedRow> RowsAfter(qint64 run, int after, int limit);
    // The run's rows into rows, as far as they could be read. False with
    // problem set ("Архив повреждён: прочитано N из M записей") when that
    // is not all of them: a damaged page, or a row out of its place, must
    // not pass for the run's end.
    bool ReadWholeRun(const RunSummary &run, QList<ArchivedRow> *rows, QString *problem);
    // The same rows handed to take one at a time, in order, for a reader
    // that makes its own of them as they come. The same answer as
    // ReadWholeRun.
    using RowTake = std::function<void(ArchivedRow &&row)>;
    bool ReadRunRows(const RunSummary &run, const RowTake &take, QString *problem);
    // The same rows as ReadRunRows, a long run read on two threads at once
    // in parts of consecutive rows, the second thread through a connection
    // of its own to the same file: the stepping is most of a run's reading.
    // Each thread takes the next part not yet taken, so a faster processor
    // reads more of them. take(reader, part, row) has each part's rows in
    // order, reader 0 being the caller's thread and 1 the other; never two
    // calls for one reader at once. Every row handed over is in its place,
    // the row numbered n being the run's nth. The parts are cut within the
    // first `rows` (RowsToRead, as the caller made room for them): rows past
    // those, of a run still recorded, come only in the last part, in order.
    // The rows of part p that are the run's are the first (*kept)[p]: those
    // of the parts before damage, and the damaged part's up to it. A short
    // run, or an archive that is not a file, is one part read by the caller.
    using PartTake = std::function<void(int reader, int part, ArchivedRow &&row)>;
    // The parts of a run of so many rows.
    static int PartsOf(int rows);
    // The rows a reading of the run can find in their places: its count, or
    // fewer where its last rows are missing. Nothing is made ready for more
    // than this, whatever a damaged or foreign archive's summary says.
    int RowsToRead(const RunSummary &run);
    bool ReadRunRowsInParts(const RunSummary &run, int rows, const PartTake &take, QList<int> *kept, QString *problem);
    // The same rows a page at a time, in order, each page handed to take
    // and let go before the next is read: a run of any length in the memory
    // of one page. take returning false stops the reading (true is then
    // returned). False with problem set, after the pages up to it were
    // handed over, where ReadWholeRun would find damage.
    using RowPage = std::function<bool(const QList<ArchivedRow> &page)>;
    bool ReadRunPages(const RunSummary &run, int pageRows, const RowPage &take, QString *problem);
    QList<RunEvent> Events(qint64 run);
    // The fleet: every station's newest run with its last row and report,
    // by station name.
    QList<StationSnapshot> Stations();

private:
    QList<RunSummary> summaries(const QString &where, const QVariantList &values);
    void readRowsAfter(qint64 run, int after, int limit, const RowTake &take);
    QList<StationSnapshot> serverStations();
    QList<StationSnapshot> fileStations();

    ArchiveConnection &connection_;
    // The fleet's question, prepared once for the connection.
    std::unique_ptr<QSqlQuery> stationsQuery_;
    // The second thread of a long run's reading, kept for the next one.
    std::unique_ptr<SecondReader> second_;
};

// "Архив повреждён: прочитано N из M записей": a run whose rows could not
// all be read.
QString DamagedArchiveText(int read, int expected);

}  // namespace velt
