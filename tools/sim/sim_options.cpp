/*
 * Turns the simulator's command-line options into a SimSetup of meter contents, line faults and a
 * port-holding time. AddSimOptions declares the options. ReadSimOptions then validates each set
 * option against its range and writes it into the setup, starting from the values the setup
 * already holds. It stops at the first bad option, which leaves its message in error. The
 * file-local helpers check one integer option or parse the reading triples.
 */
#include "tools/sim/sim_options.h"

#include <QCoreApplication>

#include <QCommandLineParser>

namespace velt::sim {

namespace {

// An option that is not set leaves out untouched, so the caller's default stands. Base 0 follows
// the C convention: "0x1F" reads as 31 and "010" as 8.
bool readInt(const QCommandLineParser &parser, const QString &name, int low, int high, int &out,
             QString *error)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok, 0);
    if (!ok || value < low || value > high) {
        *error = QStringLiteral("--%1: expected a number from %2 to %3").arg(name).arg(low).arg(high);
        return false;
    }
    out = value;
    return true;
}

bool readReadings(const QString &text, std::vector<ReadingWords> &out, QString *error)
{
    // Empty pieces are skipped, so "1,2,3;" and "1,2,3;;4,5,6" are accepted. Each accepted triple
    // is appended to out, and a bad one stops the parse with those before it already appended.
    for (const QString &triple : text.split(';', Qt::SkipEmptyParts)) {
        const QStringList parts = triple.split(',');
        bool ok[3] = {false, false, false};
        if (parts.size() == 3) {
            ReadingWords r;
            const uint rh = parts[0].trimmed().toUInt(&ok[0]);
            const uint ta = parts[1].trimmed().toUInt(&ok[1]);
            const uint tg = parts[2].trimmed().toUInt(&ok[2]);
            // Each word must fit in 16 bits: "500,215,220" passes, while "70000,1,1" fails with
            // the whole triple quoted in the message.
            if (ok[0] && ok[1] && ok[2] && rh <= 0xFFFF && ta <= 0xFFFF && tg <= 0xFFFF) {
                r.rh = static_cast<std::uint16_t>(rh);
                r.ta = static_cast<std::uint16_t>(ta);
                r.tg = static_cast<std::uint16_t>(tg);
                out.push_back(r);
                continue;
            }
        }
        *error = QStringLiteral("--readings: expected RH,ta,tg words separated by ';', got \"%1\"").arg(triple);
        return false;
    }
    return true;
}

}  // namespace

void AddSimOptions(QCommandLineParser &parser)
{
    // Options given a value name take an argument. "dead" and "paced" have none and are plain
    // flags.
    parser.addOptions({
        {"type", QCoreApplication::translate("velt-meter-sim", "Код типа, который сообщает прибор (0..255, по умолчанию 24)."), "код"},
        {"subtype", QCoreApplication::translate("velt-meter-sim", "Подтип, который прибор сообщает после типа 65 (0..255)."), "код"},
        {"readings", QCoreApplication::translate("velt-meter-sim", "Показания словами в десятых, RH,ta,tg;RH,ta,tg;... (по умолчанию медленно меняющийся климат)."), "список"},
        {"logger-count", QCoreApplication::translate("velt-meter-sim", "Число записей логгера (0..3000, по умолчанию 480: рабочий день, по одной в минуту)."), "n"},
        {"logger-step", QCoreApplication::translate("velt-meter-sim", "Минут между записями логгера; 0 - все в одном часе (по умолчанию 1)."), "минуты"},
        {"logger-break", QCoreApplication::translate("velt-meter-sim", "После этой записи часы прибора прыгают на два часа вперёд."), "n"},
        {"dead", QCoreApplication::translate("velt-meter-sim", "Не отвечать ничего, даже на проверку связи.")},
        {"silent-after", QCoreApplication::translate("velt-meter-sim", "Замолчать, отправив столько байтов."), "n"},
        {"paced", QCoreApplication::translate("velt-meter-sim", "Передавать каждый байт за настоящее время байта на 9600 бод.")},
        {"turnaround-us", QCoreApplication::translate("velt-meter-sim", "С --paced: задержка перед каждым ответом, микросекунды (по умолчанию 1000)."), "мкс"},
        {"garble-record", QCoreApplication::translate("velt-meter-sim", "Помехи на линии: байт часа этой записи логгера при первом чтении приходит искажённым."), "n"},
        {"stray", QCoreApplication::translate("velt-meter-sim", "Болтливая линия: эти байты (шестнадцатеричные, через запятую) уходят без запроса после каждого обмена."), "байты"},
        {"busy-ms", QCoreApplication::translate("velt-meter-sim", "Другая программа держит порт столько миллисекунд после запуска."), "мс"},
    });
}

bool ReadSimOptions(const QCommandLineParser &parser, SimSetup &setup, QString *error)
{
    // Type and sub-type go through int so that readInt can range-check them; they are narrowed to
    // bytes only after every check has passed.
    int type = setup.model.typeCode, subType = setup.model.subType;
    int silentAfter = -1, turnaround = static_cast<int>(setup.faults.turnaround.count());
    int garbled = -1;
    // The logger count is forced to the working-day default only when the option is absent; when
    // it is given, readInt below overwrites it.
    if (!parser.isSet("logger-count"))
        setup.model.logger.count = kWorkingDayRecords;
    // Evaluation stops at the first failing option, but logger fields read earlier in the chain
    // have already been written into setup.
    if (!readInt(parser, "type", 0, 255, type, error) || !readInt(parser, "subtype", 0, 255, subType, error)
        || !readInt(parser, "logger-count", 0, 3000, setup.model.logger.count, error)
        || !readInt(parser, "logger-step", 0, 1440, setup.model.logger.minutesPerRecord, error)
        || !readInt(parser, "logger-break", 1, 3000, setup.model.logger.breakAfter, error)
        || !readInt(parser, "silent-after", 0, 1 << 30, silentAfter, error)
        || !readInt(parser, "turnaround-us", 0, 1000000, turnaround, error)
        || !readInt(parser, "garble-record", 1, 3000, garbled, error)
        || !readInt(parser, "busy-ms", 0, 600000, setup.busyMs, error))
        return false;
    // readInt's lower bound of 1 means garbled stays -1 unless the option was given. For example,
    // --garble-record 3 gives garbledAddress 30 at offset 10.
    if (garbled > 0) {
        constexpr int kHourOffset = 10;
        setup.faults.garbledAddress = garbled * 10;
        setup.faults.garbledOffset = kHourOffset;
        setup.faults.garbledValue = 0x55;
    }
    if (parser.isSet("stray")) {
        // Each part is read as hex, so "--stray 0d,0a" gives the bytes 0x0D and 0x0A. A value
        // above 0xFF fails, and bytes parsed before it stay in strayBytes.
        for (const QString &part : parser.value("stray").split(',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const uint byte = part.trimmed().toUInt(&ok, 16);
            if (!ok || byte > 0xFF) {
                *error = QStringLiteral("--stray: expected hex bytes separated by ',', got \"%1\"").arg(part);
                return false;
            }
            setup.faults.strayBytes.push_back(static_cast<std::uint8_t>(byte));
        }
    }
    if (parser.isSet("readings") && !readReadings(parser.value("readings"), setup.model.readings, error))
        return false;
    setup.model.typeCode = static_cast<std::uint8_t>(type);
    setup.model.subType = static_cast<std::uint8_t>(subType);
    // These flags are assigned outright, so a flag that was not given clears any value the setup
    // held. silentAfter stays -1, the LineFaults default, when the option is absent.
    setup.faults.dead = parser.isSet("dead");
    setup.faults.silentAfterBytes = silentAfter;
    setup.faults.paced = parser.isSet("paced");
    setup.faults.turnaround = std::chrono::microseconds(turnaround);
    return true;
}

}  // namespace velt::sim
