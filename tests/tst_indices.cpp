// Known answers for the measurement record: decoding, derivation, rounding
// and the text of every shown value.

#include "measure/indices.h"
#include "measure/local_time_zone.h"
#include "measure/measurement_record.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cmath>
#include <ctime>
#include <vector>
#include <QTest>

// Qt Test runs each private slot as a test function; a slot ending in _data fills a table, and its
// partner slot runs once per row, reading the row's columns with QFETCH.
class TestIndices : public QObject {
    Q_OBJECT
private slots:
    void rowsShowTheDerivedQuantities_data();
    void rowsShowTheDerivedQuantities();
    void exactTiesFallWhereTheExtendedConstantsPutThem_data();
    void exactTiesFallWhereTheExtendedConstantsPutThem();
    void wordsDecodeToTenths_data();
    void wordsDecodeToTenths();
    void halvesRoundToTheEvenTenth_data();
    void halvesRoundToTheEvenTenth();
    void valuesUseTheRegionalDecimalSeparator_data();
    void valuesUseTheRegionalDecimalSeparator();
    void timeTextIsTheTimeOfDay();
    void pinnedTimeZoneIsTheSystemsOwn();
    void everyTenthIsWrittenAsGeneralFormatWritesIt_data();
    void everyTenthIsWrittenAsGeneralFormatWritesIt();
    void shownNumbersAreWhatTheTextReadsBackAs();
    void madeRecordsAreMakeRecordsRecords();
    void localClockAgreesWithTheSystem_data();
    void localClockAgreesWithTheSystem();
};

// Checks that RecordMaker::Make gives the same cells, THC and tg column as the free MakeRecord for
// the same words. The words cycle with periods 7, 5 and 3 and the tg kind with period 2, so the
// pattern repeats every 210 rows and each combination comes up at least twice in 600.
void TestIndices::madeRecordsAreMakeRecordsRecords()
{
    // Words repeating as a slow climate repeats them, both kinds of tg.
    velt::RecordMaker maker;
    for (int i = 0; i < 600; ++i) {
        const auto rh = static_cast<std::uint16_t>(400 + i % 7);
        const auto ta = static_cast<std::uint16_t>(250 + i % 5);
        const auto tg = static_cast<std::uint16_t>(300 + i % 3);
        const velt::TgShown shown = i % 2 ? velt::TgShown::Raised : velt::TgShown::Measured;
        // Minutes are i % 60, zero-padded to two digits, so i = 65 gives "12:05:00".
        const QString time = QStringLiteral("12:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'));
        const velt::MeasurementRecord made = maker.Make(time, rh, ta, tg, shown);
        const velt::MeasurementRecord expected = velt::MakeRecord(time, rh, ta, tg, shown);
        QCOMPARE(made.cells(), expected.cells());
        QCOMPARE(made.derived.THC, expected.derived.THC);
        QCOMPARE(made.tgColumn(), expected.tgColumn());
    }
}

// Each row gives a zone id and a UTC start; the test walks two days from there, and the row names
// say which change of offset the window spans. The 1969 row starts one day before the epoch, so
// the walk crosses from negative to positive seconds since 1970.
void TestIndices::localClockAgreesWithTheSystem_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("from");  // a day around a change of offset
    QTest::newRow("Moscow, no changes") << QByteArray("Europe/Moscow") << QDateTime(QDate(2026, 3, 28), QTime(12, 0), Qt::UTC);
    QTest::newRow("Berlin, spring forward") << QByteArray("Europe/Berlin") << QDateTime(QDate(2026, 3, 28), QTime(12, 0), Qt::UTC);
    QTest::newRow("Berlin, fall back") << QByteArray("Europe/Berlin") << QDateTime(QDate(2026, 10, 24), QTime(12, 0), Qt::UTC);
    QTest::newRow("Lord Howe, half an hour") << QByteArray("Australia/Lord_Howe") << QDateTime(QDate(2026, 4, 4), QTime(0, 0), Qt::UTC);
    QTest::newRow("Moscow, over 1970's first midnight") << QByteArray("Europe/Moscow") << QDateTime(QDate(1969, 12, 31), QTime(0, 0), Qt::UTC);
}

void TestIndices::localClockAgreesWithTheSystem()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, from);
    // Kept so that TZ can be put back; the end of the function tells an unset variable by a null
    // array.
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", zone);
    // tzset makes the C library reread TZ, so the system's local time below follows the row's
    // zone.
    tzset();
    // Built only after the zone is set.
    velt::LocalClock clock;
    // Every 7 minutes 13 seconds for two days, through the change.
    for (qint64 s = 0; s < 2 * 86400; s += 433) {
        const QDateTime utc = from.addSecs(s);
        const QDateTime system = utc.toLocalTime();
        const QDateTime local = clock.Local(utc);
        // A row's time held by value, from the clock and from the system's
        // own local time, reads as the system's.
        const velt::WallClockTime wall = clock.Wall(utc);
        // The same wall-clock type built from the system's own local time must also read back as
        // the system's.
        const velt::WallClockTime fromSystem(system);
        // All six must hold: date, time, offset, epoch milliseconds, the QDateTime it converts
        // back to, and that QDateTime's offset.
        const auto same = [&system](const velt::WallClockTime &time) {
            return time.date() == system.date() && time.time() == system.time() &&
                   time.offsetFromUtc() == system.offsetFromUtc() &&
                   time.toMSecsSinceEpoch() == system.toMSecsSinceEpoch() && time.toDateTime() == system &&
                   time.toDateTime().offsetFromUtc() == system.offsetFromUtc();
        };
        // TZ is restored before QFAIL because QFAIL returns from the function at once and would
        // skip the restore at the end.
        if (local.date() != system.date() || local.time() != system.time() ||
            local.offsetFromUtc() != system.offsetFromUtc() || !same(wall) || !same(fromSystem)) {
            qputenv("TZ", before);
            tzset();
            QFAIL(qPrintable(QStringLiteral("%1: %2 UTC is %3 (held: %4 %5, %6 s; from the system's: %7 %8), not %9")
                                 .arg(QString::fromLatin1(zone), utc.toString(Qt::ISODate), local.toString(Qt::ISODate),
                                      wall.date().toString(Qt::ISODate), wall.time().toString(Qt::ISODate))
                                 .arg(wall.offsetFromUtc())
                                 .arg(fromSystem.date().toString(Qt::ISODate), fromSystem.time().toString(Qt::ISODate),
                                      system.toString(Qt::ISODate))));
        }
    }
    // An unset TZ is unset again rather than left empty.
    if (before.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
    // tzset again, so later tests see the original zone.
    tzset();
}

// rh, ta and tg are raw meter words in tenths: 500 is 50.0 %, 200 is 20.0. A live row shows tg as
// measured; a logger row differs only in column 5.
void TestIndices::rowsShowTheDerivedQuantities_data()
{
    QTest::addColumn<int>("rh");
    QTest::addColumn<int>("ta");
    QTest::addColumn<int>("tg");
    QTest::addColumn<QStringList>("live");     // columns 1..9 of a live row
    QTest::addColumn<QString>("loggerTg");    // column 5 of a logger row

    // RH 50 %, ta 20, tg 25.
    QTest::newRow("50 %, 20, 25") << 500 << 200 << 250
                                  << QStringList{"17.5", "17", "50", "20", "25", "14.3", "9.3", "28.3", "49.7"} << "25";
    // tg below ta: THC and WBGT from tg as measured, tr and W from tg' = ta.
    QTest::newRow("tg below ta") << 1000 << 300 << 280
                                 << QStringList{"29.4", "29.6", "100", "30", "28", "30", "30", "30", "0"} << "30";
    // RH 0: no dew point; the cell says so instead of showing a number.
    QTest::newRow("RH 0") << 0 << 250 << 250
                          << QStringList{"14.5", "14.5", "0", "25", "25", "10", "-", "25", "0"} << "25";
    // With tg equal to ta, the measured and raised tg show the same.
    QTest::newRow("tg equals ta") << 300 << 222 << 222
                                  << QStringList{"15.9", "15.9", "30", "22.2", "22.2", "13.2", "3.8", "22.2", "0"}
                                  << "22.2";
    // tw of -5.94 shows -5.9; nothing shows "-0".
    QTest::newRow("all zero words") << 0 << 0 << 0
                                    << QStringList{"-4.1", "-4.1", "0", "0", "0", "-5.9", "-", "0", "0"} << "0";
    // A single tenth of RH, 0.1, is enough for a dew point of -68.3, where RH 0 shows "-".
    QTest::newRow("RH one tenth") << 1 << 0 << 0
                                  << QStringList{"-4.1", "-4.1", "0.1", "0", "0", "-5.9", "-68.3", "0", "0"} << "0";
    // 65535 decodes to 6553.5 in each word; the derived values show how large numbers are written,
    // such as 151236 with no decimal part.
    QTest::newRow("all words 65535")
        << 65535 << 65535 << 65535
        << QStringList{"107831.2", "107831.2", "6553.5", "6553.5", "6553.5", "151236", "-1426.8", "6553.5", "0"}
        << "6553.5";
}

// Builds the same words as a live row and as a logger row and compares every cell, the time text
// first.
void TestIndices::rowsShowTheDerivedQuantities()
{
    QFETCH(int, rh);
    QFETCH(int, ta);
    QFETCH(int, tg);
    QFETCH(QStringList, live);
    QFETCH(QString, loggerTg);
    // Narrows the table's int to the 16-bit word the record takes.
    const auto word = [](int w) { return static_cast<std::uint16_t>(w); };

    const velt::MeasurementRecord liveRow =
        velt::MakeRecord("12:00:00", word(rh), word(ta), word(tg), velt::TgShown::Measured);
    QCOMPARE(liveRow.cells(), QStringList{"12:00:00"} + live);

    // The logger's expected cells are the live ones with column 5, index 4 here, replaced by
    // loggerTg.
    QStringList logger = live;
    logger[4] = loggerTg;
    const velt::MeasurementRecord loggerRow =
        velt::MakeRecord("7:5 9.3.17", word(rh), word(ta), word(tg), velt::TgShown::Raised);
    QCOMPARE(loggerRow.cells(), QStringList{"7:5 9.3.17"} + logger);
    // Ten cells in all: the time and nine values.
    QCOMPARE(loggerRow.cells().size(), velt::kRecordColumns);
}

// Readings whose ТНС or WBGT lands exactly between two single-precision
// values: which one it lands on depends on the last bits of the constant 0.1
// held in extended precision. An empty THC is not given for that reading.
void TestIndices::exactTiesFallWhereTheExtendedConstantsPutThem_data()
{
    QTest::addColumn<int>("rh");
    QTest::addColumn<int>("ta");
    QTest::addColumn<int>("tg");
    QTest::addColumn<QString>("thc");
    QTest::addColumn<QString>("wbgt");
    // This row leaves THC empty, so only WBGT is compared.
    QTest::newRow("821 234 605") << 821 << 234 << 605 << QString() << "29.3";
    QTest::newRow("521 242 423") << 521 << 242 << 423 << "25.4" << "23.5";
    QTest::newRow("815 375 224") << 815 << 375 << 224 << "30.9" << "32.4";
    QTest::newRow("239 417 419") << 239 << 417 << 419 << "31" << "31";
    QTest::newRow("141 393 479") << 141 << 393 << 479 << "30" << "29.2";
    QTest::newRow("181 283 540") << 181 << 283 << 540 << "27.1" << "24.5";
    QTest::newRow("353 288 290") << 353 << 288 << 290 << "22.1" << "22";
    QTest::newRow("707 107 430") << 707 << 107 << 430 << "18.8" << "15.5";
    QTest::newRow("490 270 511") << 490 << 270 << 511 << "29.3" << "26.8";
}

// Each tie is checked twice: once deriving, rounding and formatting directly, once through the
// cells of a full record, so both paths must put the tie on the same side.
void TestIndices::exactTiesFallWhereTheExtendedConstantsPutThem()
{
    QFETCH(int, rh);
    QFETCH(int, ta);
    QFETCH(int, tg);
    QFETCH(QString, thc);
    QFETCH(QString, wbgt);
    const auto word = [](int w) { return static_cast<std::uint16_t>(w); };

    const velt::DerivedIndices d = velt::DeriveIndices(velt::DecodeTenths(word(rh)), velt::DecodeTenths(word(ta)),
                                                       velt::DecodeTenths(word(tg)));
    // The C locale writes a point, so the expected texts do not depend on the machine's locale.
    QCOMPARE(velt::FormatValue(velt::RoundToTenth(d.WBGT), QLocale::c()), wbgt);
    if (!thc.isEmpty())
        QCOMPARE(velt::FormatValue(velt::RoundToTenth(d.THC), QLocale::c()), thc);

    const QStringList cells =
        velt::MakeRecord("12:00:00", word(rh), word(ta), word(tg), velt::TgShown::Measured).cells();
    // cells[0] is the time, so THC is at 1 and WBGT at 2.
    QCOMPARE(cells[2], wbgt);
    if (!thc.isEmpty())
        QCOMPARE(cells[1], thc);
}

// A word is its value in tenths, read as unsigned: 65535 is 6553.5, not a negative number.
void TestIndices::wordsDecodeToTenths_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<float>("value");
    QTest::newRow("0") << 0 << 0.0f;
    QTest::newRow("1") << 1 << 0.1f;
    QTest::newRow("500") << 500 << 50.0f;
    QTest::newRow("65535") << 65535 << 6553.5f;
}

void TestIndices::wordsDecodeToTenths()
{
    QFETCH(int, word);
    QFETCH(float, value);
    QCOMPARE(velt::DecodeTenths(static_cast<std::uint16_t>(word)), value);
}

// 0.25, 0.75 and 2.25 are exact in single precision, so they are true halves: 0.25 goes down to
// 0.2, 0.75 up to 0.8. -0.04 rounds to a negative zero, which must show as "0"; 20.0 shows without
// ".0".
void TestIndices::halvesRoundToTheEvenTenth_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0.25") << 0.25f << "0.2";
    QTest::newRow("0.75") << 0.75f << "0.8";
    QTest::newRow("2.25") << 2.25f << "2.2";
    QTest::newRow("-0.25") << -0.25f << "-0.2";
    QTest::newRow("-0.04 is 0, not -0") << -0.04f << "0";
    QTest::newRow("20.0") << 20.0f << "20";
    QTest::newRow("23.44") << 23.44f << "23.4";
}

void TestIndices::halvesRoundToTheEvenTenth()
{
    QFETCH(float, value);
    QFETCH(QString, shown);
    QCOMPARE(velt::FormatValue(velt::RoundToTenth(value), QLocale::c()), shown);
}

// The locale decides the decimal separator only; the ru row checks that 1234.5 gets no group
// separator.
void TestIndices::valuesUseTheRegionalDecimalSeparator_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ru 23.4") << QLocale(QLocale::Russian, QLocale::Russia) << 23.4 << "23,4";
    QTest::newRow("ru -5.9") << QLocale(QLocale::Russian, QLocale::Russia) << -5.9 << "-5,9";
    QTest::newRow("ru 1234.5 has no group separator") << QLocale(QLocale::Russian, QLocale::Russia) << 1234.5
                                                      << "1234,5";
    QTest::newRow("de 6553.5") << QLocale(QLocale::German, QLocale::Germany) << 6553.5 << "6553,5";
    QTest::newRow("en 20") << QLocale(QLocale::English, QLocale::UnitedStates) << 20.0 << "20";
}

void TestIndices::valuesUseTheRegionalDecimalSeparator()
{
    QFETCH(QLocale, locale);
    QFETCH(double, value);
    QFETCH(QString, shown);
    QCOMPARE(velt::FormatValue(value, locale), shown);
}

// Only the parts are checked: the hour and the zero-padded minutes and seconds, with no "UTC" and
// no surrounding spaces; the layout around them is left open.
void TestIndices::timeTextIsTheTimeOfDay()
{
    const QString text = velt::TimeText(QTime(14, 5, 7));
    QVERIFY2(text.contains("14") && text.contains("05") && text.contains("07"), qPrintable(text));
    QVERIFY2(!text.contains("UTC") && text == text.trimmed(), qPrintable(text));
}

// Expands to the main function, which runs every private slot of TestIndices in the order the
// class declares them, including the one defined below.
QTEST_GUILESS_MAIN(TestIndices)
void TestIndices::pinnedTimeZoneIsTheSystemsOwn()
{
    // Local times, summer and winter, and the zone's name stay what the
    // system's zone gives once the program names its file itself.
    const QByteArray saved = qgetenv("TZ");
    // Kept apart from the value so that a TZ that was set but empty is restored as empty, not
    // unset.
    const bool wasSet = qEnvironmentVariableIsSet("TZ");
    // With TZ unset and tzset called, the system's default zone is in effect for the readings
    // before pinning.
    qunsetenv("TZ");
    tzset();
    // A January and a July instant, so a zone with summer time shows both of its offsets.
    const QList<QDateTime> instants = {QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC),
                                       QDateTime(QDate(2026, 7, 15), QTime(23, 30), Qt::UTC)};
    QStringList before;
    // Each entry is the local time's ISO text followed by its offset in seconds.
    for (const QDateTime &utc : instants)
        before << utc.toLocalTime().toString(Qt::ISODate) + QString::number(utc.toLocalTime().offsetFromUtc());
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    // After this call, the local times and the system zone id must be the same as before it.
    velt::PinLocalTimeZone();
    QStringList after;
    for (const QDateTime &utc : instants)
        after << utc.toLocalTime().toString(Qt::ISODate) + QString::number(utc.toLocalTime().offsetFromUtc());
    const QByteArray pinnedZone = QTimeZone::systemTimeZoneId();
    // TZ is restored before the comparisons, since a failed QCOMPARE returns from the function.
    if (wasSet)
        qputenv("TZ", saved);
    else
        qunsetenv("TZ");
    tzset();
    QCOMPARE(after, before);
    QCOMPARE(pinnedZone, zone);
}

// velt::ShownNumber must give the value that the text from FormatValue and RoundToTenth parses
// back to, or no value wherever that text does not parse.
void TestIndices::shownNumbersAreWhatTheTextReadsBackAs()
{
    // The assessment takes a row's values as numbers, not through its text:
    // they must be what the text reads back as, for every tenth a row can
    // show, for derived values between the tenths, and beyond.
    const auto readBack = [](float x) -> std::optional<double> {
        bool ok = false;
        // Parsed with the C locale, since FormatValue was given the C locale as well.
        const double value = QLocale::c().toDouble(velt::FormatValue(velt::RoundToTenth(x), QLocale::c()), &ok);
        return ok ? std::optional<double>(value) : std::nullopt;
    };
    std::vector<float> values;
    // Every tenth from -2000.0 to 20000.0: 220001 values.
    for (int tenths = -20000; tenths <= 200000; ++tenths)
        values.push_back(static_cast<float>(tenths) / 10.0f);
    // Each word's value plus 0.049 lies between two tenths, just short of the half, so it must
    // round down.
    for (int word = 0; word <= 0xFFFF; ++word)
        values.push_back(velt::DecodeTenths(static_cast<std::uint16_t>(word)) + 0.049f);
    // Halves, a value that rounds to negative zero, the largest derived value from the 65535 row,
    // and tiny, huge and near-maximum floats.
    for (float value : {0.05f, -0.05f, -0.04f, 0.25f, 0.35f, 107831.2f, 1e-7f, 1e15f, -3e20f, 3.4e38f})
        values.push_back(value);
    for (const float value : values) {
        const std::optional<double> shown = velt::ShownNumber(value);
        const std::optional<double> read = readBack(value);
        // The sign bit is compared as well because -0.0 == 0.0 is true, so == alone would let a
        // negative zero through.
        if (shown != read || (shown && std::signbit(*shown) != std::signbit(*read)))
            QFAIL(qPrintable(QStringLiteral("%1: taken as %2, its text \"%3\" reads back as %4")
                                 .arg(value, 0, 'g', 9)
                                 .arg(shown ? QString::number(*shown, 'g', 17) : QStringLiteral("nothing"),
                                      velt::ShownValue(value),
                                      read ? QString::number(*read, 'g', 17) : QStringLiteral("nothing"))));
    }
}

// Both decimal separators: the point of the C locale and the comma of the Russian one.
void TestIndices::everyTenthIsWrittenAsGeneralFormatWritesIt_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("point") << QLocale::c();
    QTest::newRow("comma") << QLocale(QLocale::Russian, QLocale::Russia);
}

void TestIndices::everyTenthIsWrittenAsGeneralFormatWritesIt()
{
    // Values are written from their tenths; the text must stay what general
    // format with 15 digits has always given, for every value a word can
    // hold, for negative ones, and for the tenths as rounding and as
    // division make them.
    QFETCH(QLocale, locale);
    // Zero is written as 0.0 because -0.0 == 0 is true, so a negative zero is expected as "0".
    // Only '.' is swapped for the locale's separator, as the 'g' format has no group separators.
    const auto general = [&locale](double value) {
        QString text = QString::number(value == 0 ? 0.0 : value, 'g', 15);
        return text.replace(QLatin1Char('.'), locale.decimalPoint());
    };
    int checked = 0;
    for (int tenths = -20000; tenths <= 200000; ++tenths) {
        // The same tenth made three ways: 3 * 0.1 is 0.30000000000000004, 3 / 10.0 is 0.3, and the
        // third rounds a float. With 15 digits, 'g' writes all of them as "0.3", and FormatValue
        // must write the same.
        for (double value : {tenths * 0.1, tenths / 10.0, velt::RoundToTenth(static_cast<float>(tenths) / 10.0f)}) {
            const QString written = velt::FormatValue(value, locale);
            if (written != general(value))
                QFAIL(qPrintable(QStringLiteral("%1 tenths (%2): written \"%3\", general format \"%4\"")
                                     .arg(tenths)
                                     .arg(value, 0, 'g', 17)
                                     .arg(written, general(value))));
            // Counts every comparison so the final check proves the loop ran to its end.
            ++checked;
        }
    }
    // Every value a word can decode to, after rounding.
    for (int word = 0; word <= 0xFFFF; ++word) {
        const double value = velt::RoundToTenth(velt::DecodeTenths(static_cast<std::uint16_t>(word)));
        QCOMPARE(velt::FormatValue(value, locale), general(value));
    }
    // Values that are not tenths keep general format.
    for (double value : {0.25, -1.75, 1e-7, 12345678.9, 1e20, -0.0})
        QCOMPARE(velt::FormatValue(value, locale), general(value));
    // 220001 tenths, three values each: 660003.
    QCOMPARE(checked, 3 * 220001);
}

#include "tst_indices.moc"
