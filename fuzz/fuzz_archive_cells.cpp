// The cells of an archive file as they are read back: a row's UTC stamp,
// read field by field where it is in the archive's own form, and a logger
// record's address and bytes. A stamp must read as Qt's ISO reader reads
// the same text, to the millisecond and the zone.

#include "archive/row_columns.h"
#include "archive/utc_text.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

void readsAsTheIsoReader(const QDateTime &read, const QString &text)
{
    const QDateTime iso = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (read.isValid() != iso.isValid())
        std::abort();
    if (read.isValid() && (read.toMSecsSinceEpoch() != iso.toMSecsSinceEpoch() || read.timeSpec() != iso.timeSpec()
                           || read.offsetFromUtc() != iso.offsetFromUtc()))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto *bytes = reinterpret_cast<const char *>(data);
    const auto length = static_cast<qsizetype>(size);
    // As SQLite hands a stamp's bytes over, and as text in a QString.
    const QLatin1String latin1(bytes, length);
    readsAsTheIsoReader(velt::UtcFromText(latin1), QString(latin1));
    const QString utf8 = QString::fromUtf8(bytes, length);
    readsAsTheIsoReader(velt::UtcFromText(utf8), utf8);
    // A logger record's cells: the address in the first two bytes.
    if (size >= 2)
        (void)velt::RecordOfColumns(data[0] | data[1] << 8, QByteArray(bytes + 2, length - 2));
    return 0;
}
