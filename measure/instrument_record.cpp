/*
 * Reads and writes the laboratory's instrument file, a text of [instrument] sections filled by key
 * and value lines. Parsing goes line by line into InstrumentRecord values and stops at the first
 * bad line, reporting it as name:line: message and returning no records. The kDistributions table
 * links each distribution to its file word and its shown name, for parsing, writing and display
 * alike. The remaining functions pick the record for a meter model, replace one by serial, check
 * the verification date and write records and accuracies as protocol text.
 */
#include "measure/instrument_record.h"

#include "measure/lab_file.h"
#include "text/user_files.h"

#include <QFile>
#include <QLocale>
#include <QStringList>

#include <cmath>
#include <stdexcept>

namespace velt {

namespace {

// Each lookup walks this table, so a distribution missing from it is written and shown as empty
// text.
const struct {
    Distribution distribution;
    const char *word;
    const char *shown;
} kDistributions[] = {{Distribution::Rectangular, "rectangular", "равномерное"},
                      {Distribution::Triangular, "triangular", "треугольное"},
                      {Distribution::Normal, "normal", "нормальное, 95 %"}};

// Takes "0.5" or "0.5 normal"; a lone limit keeps the distribution StatedAccuracy starts with.
StatedAccuracy accuracyOf(const QString &text)
{
    const QStringList parts = RowFields(text);
    if (parts.isEmpty() || parts.size() > 2)
        FailLine(QStringLiteral("нужны предел ± и, если не равномерное, распределение"));
    StatedAccuracy accuracy;
    accuracy.halfWidth = NumberWithPoint(parts[0]);
    if (accuracy.halfWidth <= 0)
        FailLine(QStringLiteral("предел погрешности должен быть больше нуля"));
    if (parts.size() == 2) {
        bool known = false;
        // There is no break, but the words differ, so at most one row matches.
        for (const auto &d : kDistributions)
            if (parts[1] == QLatin1String(d.word)) {
                accuracy.distribution = d.distribution;
                known = true;
            }
        if (!known)
            FailLine(QStringLiteral("распределение «%1»: есть rectangular, triangular и normal").arg(Excerpt(parts[1])));
    }
    return accuracy;
}

// Written in the form accuracyOf reads: C locale, so the point is ".", with 6 significant digits;
// 0.25 triangular gives "0.25 triangular".
QString accuracyWords(const StatedAccuracy &accuracy)
{
    for (const auto &d : kDistributions)
        if (d.distribution == accuracy.distribution)
            return QLocale::c().toString(accuracy.halfWidth, 'g', 6) + QLatin1Char(' ') + QLatin1String(d.word);
    return {};
}

// A half-width of 0.5 with unit "°C", normal, gives "±0.5 °C (нормальное, 95 %)".
QString shownAccuracy(const StatedAccuracy &accuracy, const QString &unit)
{
    for (const auto &d : kDistributions)
        if (d.distribution == accuracy.distribution)
            return QStringLiteral("±%1 %2 (%3)")
                .arg(QLocale::c().toString(accuracy.halfWidth, 'g', 6), unit, QString::fromUtf8(d.shown));
    return {};
}

}  // namespace

// Each [instrument] line starts a new record and key lines fill the last one, so a repeated key
// overwrites and keys that are absent keep the record's defaults. A LineError from any step ends
// the parse; lineNumber then holds the failing line, counted from 1 over every line, blank and
// comment lines included.
InstrumentsLoad ParseInstruments(const QString &text, const QString &name)
{
    QList<InstrumentRecord> records;
    int lineNumber = 0;
    try {
        for (QString line : text.split(QLatin1Char('\n'))) {
            ++lineNumber;
            line = WithoutComment(line);
            if (line.isEmpty())
                continue;
            if (line == QLatin1String("[instrument]")) {
                records.append(InstrumentRecord{});
                continue;
            }
            // Any other bracketed line is an unknown section.
            if (line.startsWith(QLatin1Char('[')))
                FailLine(QStringLiteral("неизвестный раздел %1: есть [instrument]").arg(Excerpt(line)));
            // Key lines before the first section are rejected.
            if (records.isEmpty())
                FailLine(QStringLiteral("строка вне раздела: начните с [instrument]"));
            QString key, value;
            KeyValue(line, &key, &value);
            InstrumentRecord &record = records.last();
            if (key == QLatin1String("model"))
                record.model = value;
            else if (key == QLatin1String("serial"))
                record.serial = value;
            else if (key == QLatin1String("verification"))
                record.certificate = value;
            else if (key == QLatin1String("valid-until")) {
                // Only the ISO form YYYY-MM-DD is read; a day that does not exist gives an invalid
                // date and fails the line.
                record.validUntil = QDate::fromString(value, Qt::ISODate);
                if (!record.validUntil.isValid())
                    FailLine(QStringLiteral("дата «%1»: нужна ГГГГ-ММ-ДД").arg(Excerpt(value)));
            } else if (key == QLatin1String("accuracy-rh"))
                record.accuracy.rh = accuracyOf(value);
            else if (key == QLatin1String("accuracy-ta"))
                record.accuracy.ta = accuracyOf(value);
            else if (key == QLatin1String("accuracy-tg"))
                record.accuracy.tg = accuracyOf(value);
            else if (key == QLatin1String("coverage")) {
                record.accuracy.coverage = NumberWithPoint(value);
                if (record.accuracy.coverage <= 0)
                    FailLine(QStringLiteral("коэффициент охвата должен быть больше нуля"));
            } else
                FailLine(QStringLiteral("неизвестное имя «%1»: есть model, serial, verification, valid-until, "
                                    "accuracy-rh, accuracy-ta, accuracy-tg, coverage")
                         .arg(Excerpt(key)));
        }
    } catch (const LineError &e) {
        // For example "instruments.txt:7: ..."; the records read so far are dropped.
        return {{}, QStringLiteral("%1:%2: %3").arg(name).arg(lineNumber).arg(QString::fromStdString(e.what()))};
    }
    return {records, {}};
}

InstrumentsLoad LoadInstruments(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives its path and Qt's error text, with no records.
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("%1: %2").arg(path, file.errorString())};
    return ParseInstruments(QString::fromUtf8(file.readAll()), path);
}

QString InstrumentsText(const QList<InstrumentRecord> &records)
{
    // One comment line, then a blank line before every section.
    QString text = QStringLiteral("# Приборы лаборатории: раздел на прибор (ВЕЛТ Монитор).\n");
    const auto line = [&text](const char *key, const QString &value) { text += KeyValueLine(key, value); };
    for (const InstrumentRecord &record : records) {
        text += QStringLiteral("\n[instrument]\n");
        line("model", record.model);
        line("serial", record.serial);
        line("verification", record.certificate);
        // A date that is not valid is written as an empty value.
        line("valid-until", record.validUntil.isValid() ? record.validUntil.toString(Qt::ISODate) : QString());
        line("accuracy-rh", record.accuracy.rh ? accuracyWords(*record.accuracy.rh) : QString());
        line("accuracy-ta", record.accuracy.ta ? accuracyWords(*record.accuracy.ta) : QString());
        line("accuracy-tg", record.accuracy.tg ? accuracyWords(*record.accuracy.tg) : QString());
        // Coverage is always written, with 6 significant digits.
        line("coverage", QLocale::c().toString(record.accuracy.coverage, 'g', 6));
    }
    return text;
}

QString UserInstrumentsFile()
{
    return UserConfigFile(QStringLiteral("instruments.txt"));
}

InstrumentsLoad InstrumentsInForce()
{
    const QString path = UserInstrumentsFile();
    // No configuration path or no file yields an empty load with no error text.
    if (path.isEmpty() || !QFile::exists(path))
        return {};
    return LoadInstruments(path);
}

// An exact model match comes first, and an empty model never matches. Failing that, a single
// record with no model serves every meter; with more records, nothing is returned. Among
// duplicates the first wins.
std::optional<InstrumentRecord> InstrumentForModel(const QList<InstrumentRecord> &records, const QString &model)
{
    for (const InstrumentRecord &record : records)
        if (!model.isEmpty() && record.model == model)
            return record;
    if (records.size() == 1 && records.first().model.isEmpty())
        return records.first();
    return std::nullopt;
}

QList<InstrumentRecord> WithInstrument(QList<InstrumentRecord> records, const InstrumentRecord &record)
{
    // The first record with the same serial is replaced, otherwise the record is appended; an
    // empty serial matches another empty serial.
    for (InstrumentRecord &known : records)
        if (known.serial == record.serial) {
            known = record;
            return records;
        }
    records.append(record);
    return records;
}

QString VerificationProblem(const std::optional<InstrumentRecord> &record, const QDate &day)
{
    // With no record there is nothing to check.
    if (!record)
        return {};
    if (!record->validUntil.isValid())
        return QStringLiteral("Срок поверки прибора не указан");
    // Valid through the day itself: it has expired only when that date lies strictly before day.
    if (record->validUntil < day)
        return QStringLiteral("Поверка прибора истекла %1").arg(record->validUntil.toString(QStringLiteral("dd.MM.yyyy")));
    return {};
}

QString InstrumentText(const InstrumentRecord &record)
{
    QStringList parts;
    if (!record.model.isEmpty())
        parts << record.model;
    if (!record.serial.isEmpty())
        parts << QStringLiteral("зав. № %1").arg(record.serial);
    // The verification part appears when either a certificate or a date is known; a record with
    // nothing set gives an empty text.
    if (!record.certificate.isEmpty() || record.validUntil.isValid()) {
        QString verification = QStringLiteral("поверка");
        if (!record.certificate.isEmpty())
            verification += QLatin1Char(' ') + record.certificate;
        if (record.validUntil.isValid())
            verification += QStringLiteral(" до %1").arg(record.validUntil.toString(QStringLiteral("dd.MM.yyyy")));
        parts << verification;
    }
    return parts.join(QStringLiteral(", "));
}

QString DistributionText(Distribution distribution)
{
    for (const auto &d : kDistributions)
        if (d.distribution == distribution)
            return QString::fromUtf8(d.shown);
    return {};
}

QString AccuracyText(const InstrumentAccuracy &accuracy)
{
    // An accuracy that fails complete() gives kNoUncertaintyText instead of a partial line.
    if (!accuracy.complete())
        return kNoUncertaintyText;
    // Coverage uses 3 significant digits: 2 shows as "k = 2".
    return QStringLiteral("RH %1, tв. %2, tсф. %3, k = %4")
        .arg(shownAccuracy(*accuracy.rh, QStringLiteral("%")), shownAccuracy(*accuracy.ta, QStringLiteral("°C")),
             shownAccuracy(*accuracy.tg, QStringLiteral("°C")), QLocale::c().toString(accuracy.coverage, 'g', 3));
}

}  // namespace velt
