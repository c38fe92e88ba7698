#include "reports/run_assessment.h"

#include "measure/local_time_zone.h"

#include "archive/archive_store.h"
#include "measure/measurement_record.h"
#include "reports/protocol_summary.h"

#include <QLocale>

#include <cmath>
#include <string_view>

namespace velt {

namespace {

AssessedSample sampleOfCells(const QDateTime &time, const QStringList &cells, const QLocale &locale)
{
    return {time, ShownValue(cells.value(kThcColumn), locale), ShownValue(cells.value(kIrradianceColumn), locale),
            ShownValue(cells.value(kWbgtColumn), locale)};
}

// A label as the table writes it, "H:mm:ss", read digit by digit: a run's
// rows are read by the ten thousand. Any other form goes to Qt's reader.
QTime labelClock(const QString &label)
{
    const qsizetype colon = label.indexOf(QLatin1Char(':'));
    if ((colon == 1 || colon == 2) && label.size() == colon + 6 && label[colon + 3] == QLatin1Char(':')) {
        int fields[3] = {0, 0, 0};
        bool digits = true;
        for (qsizetype i = 0, field = 0; i < label.size() && digits; ++i) {
            const char16_t ch = label[i].unicode();
            if (ch == u':')
                ++field;
            else if (ch >= u'0' && ch <= u'9')
                fields[field] = fields[field] * 10 + (ch - u'0');
            else
                digits = false;
        }
        if (digits)
            return QTime(fields[0], fields[1], fields[2]);  // invalid when out of range, as the reader's
    }
    return QTime::fromString(label, QStringLiteral("H:mm:ss"));
}

// A dated label, a logger record's "H:M D.M.YY" or a dated reading's
// "HH:MM:SS D.M.YY", read digit by digit; nothing for any other form, or a
// day or time that does not exist, which go to Qt's readers.
std::optional<QDateTime> datedLabel(const QString &label)
{
    int numbers[6] = {};
    int digits[6] = {};
    char16_t marks[6] = {};
    int field = 0;
    for (const QChar ch : label) {
        const char16_t code = ch.unicode();
        if (code >= u'0' && code <= u'9') {
            numbers[field] = numbers[field] * 10 + (code - u'0');
            if (++digits[field] > 2)
                return std::nullopt;
        } else if (field == 5 || digits[field] == 0) {
            return std::nullopt;
        } else {
            marks[field++] = code;
        }
    }
    if (digits[field] == 0)
        return std::nullopt;
    const bool seconds = field == 5;
    if (field != 4 && field != 5)
        return std::nullopt;
    const std::u16string_view expected = seconds ? u":: .." : u": ..";
    if (std::u16string_view(marks, static_cast<std::size_t>(field)) != expected || digits[field] != 2)
        return std::nullopt;
    const int *day = numbers + (seconds ? 3 : 2);
    const QDate date(2000 + day[2], day[1], day[0]);
    const QTime time(numbers[0], numbers[1], seconds ? numbers[2] : 0);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

// A live reading's time as its row shows it, in whole seconds, on the day
// of its stamp: the assessment of a run and of its protocol's table then
// weigh the same seconds. A label taken just before midnight and stamped
// just after is on the day before.
QDateTime labelledTime(const ArchivedRow &row, LocalClock &clock)
{
    const QDateTime stamped = clock.Local(row.utc);
    const QTime shown = labelClock(row.timeLabel);
    if (!shown.isValid() || !stamped.isValid())
        return stamped;
    QDate day = stamped.date();
    if (shown.secsTo(stamped.time()) < -3600)
        day = day.addDays(-1);
    // The label's clock at the stamp's offset: the instant the label shows.
    return QDateTime(day, shown, Qt::OffsetFromUTC, stamped.offsetFromUtc());
}

QString tenths(double value) { return QLocale::c().toString(value, 'f', 1); }

QString duration(qint64 seconds)
{
    // A short run's stretch of a few readings is not "0 мин".
    if (seconds > 0 && seconds < 60)
        return QStringLiteral("%1 с").arg(seconds);
    const qint64 minutes = (seconds + 30) / 60;
    return minutes >= 60 ? QStringLiteral("%1 ч %2 мин").arg(minutes / 60).arg(minutes % 60)
                         : QStringLiteral("%1 мин").arg(minutes);
}

QString percent(double share) { return QLocale::c().toString(share * 100.0, 'f', 1) + QStringLiteral(" %"); }

QString when(const QDateTime &time) { return time.toString(QStringLiteral("dd.MM.yyyy HH:mm")); }

}  // namespace

QList<AssessedSample> SamplesOfRun(const QList<ArchivedRow> &rows)
{
    QList<MeasurementRecord> shown;
    shown.reserve(rows.size());
    RecordMaker maker;
    for (const ArchivedRow &row : rows)
        shown << (row.gap ? MeasurementRecord() : row.shownRecord(maker));
    return SamplesOfRun(rows, shown);
}

QList<AssessedSample> SamplesOfRun(const QList<ArchivedRow> &rows, const QList<MeasurementRecord> &shown)
{
    QList<AssessedSample> samples;
    samples.reserve(rows.size());
    LocalClock clock;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ArchivedRow &row = rows[i];
        QDateTime time = labelledTime(row, clock);
        if (row.record) {
            const LoggerRecord &r = *row.record;
            time = QDateTime(QDate(2000 + r.date1, r.date2, r.date3), QTime(r.hour, r.minute));
        }
        if (row.gap) {
            samples.append({time, std::nullopt, std::nullopt, std::nullopt});
            continue;
        }
        // The values the row's cells show, as numbers.
        const DerivedIndices &derived = shown[i].derived;
        samples.append({time, ShownNumber(derived.THC), ShownNumber(derived.W), ShownNumber(derived.WBGT)});
    }
    return samples;
}

QList<AssessedSample> SamplesOfTable(const QList<QStringList> &table, const QDate &day, const QLocale &locale)
{
    QList<AssessedSample> samples;
    QDate date = day;
    QTime previous;
    for (const QStringList &cells : table) {
        const QString label = cells.value(0).trimmed();
        if (label.isEmpty())
            continue;
        QDateTime time;
        QStringList parts;
        if (const std::optional<QDateTime> dated = datedLabel(label)) {
            time = *dated;
        } else if ((parts = label.split(QLatin1Char(' '), Qt::SkipEmptyParts)).size() == 2) {  // a logger record's "H:M D.M.YY", a dated reading's "HH:MM:SS D.M.YY"
            const bool seconds = parts[0].count(QLatin1Char(':')) == 2;
            time = QDateTime(QDate::fromString(parts[1], QStringLiteral("d.M.yy")).addYears(100),
                             QTime::fromString(parts[0], seconds ? QStringLiteral("H:m:s") : QStringLiteral("H:m")));
        } else {
            const QTime clock = labelClock(label);
            if (previous.isValid() && clock < previous)
                date = date.addDays(1);
            previous = clock;
            time = QDateTime(date, clock);
        }
        samples.append(sampleOfCells(time, cells, locale));
    }
    return samples;
}

QList<QPair<QString, QString>> AssessmentLines(const ShiftAssessment &shift, const AssessmentRequest &request,
                                               const Norms &norms)
{
    QList<QPair<QString, QString>> lines;
    const auto add = [&lines](const QString &name, const QString &value) { lines.append({name, value}); };
    add(QStringLiteral("Период"), shift.readings ? when(shift.first) + QStringLiteral(" — ") + when(shift.last)
                                                 : QStringLiteral("—"));
    add(QStringLiteral("Показаний"), QString::number(shift.readings));
    if (request.category != WorkCategory::None) {
        add(QStringLiteral("Категория работ"), WorkCategoryText(request.category));
        add(QStringLiteral("ТНС средний (взвешенный по времени), °C"),
            shift.meanThc ? tenths(*shift.meanThc) : QStringLiteral("—"));
        QString cls = ConditionsClassText(shift.meanClass.cls);
        if (shift.meanClass.reason == ClassReason::IrradianceTooHigh)
            cls += QStringLiteral(" (") + IrradianceOutOfScopeText(norms) + QLatin1Char(')');
        else if (shift.meanClass.reason == ClassReason::AirTooFast && request.airSpeed)
            cls += QStringLiteral(" (") + AirSpeedNoteText(norms, *request.airSpeed) + QLatin1Char(')');
        else if (shift.meanClass.reason == ClassReason::BelowRange)
            cls += QStringLiteral(" (ниже диапазона: нагревающего микроклимата нет)");
        add(QStringLiteral("Класс условий труда"), cls);
        add(QStringLiteral("ТНС максимальный, °C"), shift.maxThc ? tenths(*shift.maxThc) : QStringLiteral("—"));
        for (ConditionsClass c : {ConditionsClass::C2, ConditionsClass::C31, ConditionsClass::C32, ConditionsClass::C33,
                                  ConditionsClass::C34, ConditionsClass::C4, ConditionsClass::None})
            add(QStringLiteral("Доля времени в классе %1").arg(ConditionsClassText(c)),
                percent(shift.shareOfTime.value(c)));
        add(QStringLiteral("Дольше всего выше класса 2"), duration(shift.longestAboveClass2Seconds));
    }
    if (request.wbgt && shift.meanWbgt) {
        const WbgtConditions &conditions = *request.wbgt;
        const WbgtAssessment wbgt = AssessWbgt(*shift.meanWbgt, conditions, norms);
        const MetabolicClass metabolic = norms.metabolic.value(conditions.metabolicClass);
        add(QStringLiteral("Энерготраты"), QStringLiteral("класс %1, %2 (%3 Вт)")
                                               .arg(conditions.metabolicClass)
                                               .arg(metabolic.name)
                                               .arg(QLocale::c().toString(metabolic.watts, 'g', 6)));
        add(QStringLiteral("Акклиматизация"), conditions.acclimatised ? QStringLiteral("да") : QStringLiteral("нет"));
        add(QStringLiteral("Одежда"), norms.clothing.value(conditions.clothing).name);
        add(QStringLiteral("WBGT эфф. (средний + поправка на одежду), °C"), tenths(wbgt.effective));
        add(QStringLiteral("WBGT референтный, °C"), tenths(wbgt.reference));
        add(wbgt.exceeded ? QStringLiteral("Превышение, °C") : QStringLiteral("Запас, °C"),
            tenths(std::abs(wbgt.margin)));
        add(QStringLiteral("Оценка WBGT"), WbgtVerdictText(wbgt));
    }
    add(QStringLiteral("Нормы"), norms.files.join(QStringLiteral(" + ")));
    return lines;
}

void AddAssessment(ProtocolSummary &summary, const QList<QStringList> &rows, const ProtocolDetails &details,
                   const QLocale &locale)
{
    if (details.category == WorkCategory::None && !details.wbgt)
        return;
    // A malformed lab file leaves the installed norms, as the lines name them.
    const Norms norms = NormsInForce().norms;
    AssessmentRequest request;
    request.category = details.category;
    request.wbgt = details.wbgt;
    request.airSpeed = details.airSpeed;
    const ShiftAssessment shift =
        AssessShift(SamplesOfTable(rows, details.date, locale), request.category, norms, request.airSpeed);
    summary.assessment = AssessmentLines(shift, request, norms);
}

}  // namespace velt
