#pragma once

#include "archive/archive_types.h"
#include "link/exchange.h"
#include "measure/instrument_record.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace velt {
class SerialLink;
}

namespace velt::cli {

// The meter's own commands, each one exchange on the port the search found:
// the status and what is printed.
int Identify(SerialLink &link);
int Read(SerialLink &link);
int Memory(SerialLink &link);
int SetClock(SerialLink &link, const ClockFields &fields);

// A failed exchange said on standard error; kNoReply.
int Failed(const ExchangeResult &result);
// The same when the meter fell silent half-way: what the command kept.
int FailedKeeping(const ExchangeResult &result, const QString &what, int kept);

// What the archive records of the meter at the start of a run: it is asked
// for its type first.
RunStart RunStartFor(SerialLink &link, const QString &kind, const QString &settings);
// How a run that an exchange's failure ended is recorded.
QString EndingOf(const ExchangeResult &result);

// The lab's record of a meter of a model, measured on a day, its
// verification's trouble said on standard error.
using InstrumentLookup = std::function<std::optional<InstrumentRecord>(const QString &model, const QDate &day)>;

// One row as a line of the table velt-cli prints.
QString RowText(const QStringList &cells);

}  // namespace velt::cli
