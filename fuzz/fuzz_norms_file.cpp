// The lab's files as a user writes them: the norms file and the instruments
// file. Either is taken whole or refused with its line; a refusal quotes at
// most 80 characters of the line.

#include "measure/instrument_record.h"
#include "measure/norms.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString name = QStringLiteral("lab.txt");
    const velt::NormsLoad norms = velt::ParseNorms(text, name, velt::BuiltInNorms());
    // "lab.txt:LINE: reason «excerpt»": the excerpt is bounded, the message too.
    if (norms.error.size() > 400) {
        std::fprintf(stderr, "%s\n", qPrintable(norms.error));
        std::abort();
    }
    const velt::InstrumentsLoad instruments = velt::ParseInstruments(text, name);
    if (instruments.error.size() > 400) {
        std::fprintf(stderr, "%s\n", qPrintable(instruments.error));
        std::abort();
    }
    for (const velt::InstrumentRecord &record : instruments.records)
        (void)velt::InstrumentText(record);
    return 0;
}
