#pragma once

#include "archive/archive_types.h"

#include <QDateTime>
#include <QString>

namespace velt {

// When a row of the central archive was measured, in UTC: a reading's
// time as the station took it; a logger record's from the meter's clock
// (which keeps the local time of the place it measured), less the offset
// from UTC the run began with at its station. A station's own archive
// keeps a logger record by its meter time alone; the server dates it by
// this rule on the way in, and the archives it brings up to date by the
// same rule, so a record sent again is the same row. Invalid when the
// meter's date is no date (the 30th of February) or the run's start
// cannot be read.
QDateTime RowTimeOnServer(const ArchivedRow &row, const QDateTime &runStartedUtc, const QString &runStartedLocal);

}  // namespace velt
