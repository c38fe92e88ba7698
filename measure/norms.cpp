/*
 * Reads the norms files. ParseNorms walks the lines, switching on [section] headers, and hands
 * every other line to its section's row parser. The row parser writes into a copy of the base
 * Norms and returns a label of what it set. Labels are remembered per section, so a second setting
 * of the same thing is refused. Each section must also have a "source = …" line. Any LineError
 * discards the whole file and returns the base unchanged with "FILE:LINE: reason". BuiltInNorms
 * parses the bundled resource once, and NormsInForce reads the user's file when one exists.
 */
#include "measure/norms.h"

#include "measure/lab_file.h"
#include "text/user_files.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStringList>

#include <stdexcept>

namespace velt {

namespace {

const QString kBuiltInFile = QStringLiteral(":/norms/norms.txt");

// Each row returns what it sets, in words, so that a second row setting
// it again is refused rather than silently winning.

// Sane limits of the file's numbers, by kind.
constexpr double kLowestThc = 0, kHighestThc = 60;  // °C

// Expects a category and six numbers: the low bound of class 2 and five upper bounds. Each upper
// bound may not be below the one before it, so "IIа 18 22 24 26 28 30" passes.
QString thcClassRow(Norms &norms, const QString &line)
{
    const QStringList parts = RowFields(line);
    const std::optional<WorkCategory> category = parts.isEmpty() ? std::nullopt : WorkCategoryFromText(parts[0]);
    if (!category)
        FailLine(QStringLiteral("строка должна начинаться с категории работ (Iа, Iб, IIа, IIб, III)"));
    // Seven fields: the category plus six numbers.
    if (parts.size() != 7)
        FailLine(QStringLiteral("нужны 6 чисел после категории: нижняя граница класса 2 и верхние границы 2, 3.1, 3.2, "
                            "3.3, 3.4"));
    ThcClassBounds bounds;
    const QString what = QStringLiteral("граница ТНС, °C,");
    bounds.low = NumberWithin(parts[1], kLowestThc, kHighestThc, what);
    double previous = bounds.low;
    for (int i = 0; i < 5; ++i) {
        bounds.upper[std::size_t(i)] = NumberWithin(parts[i + 2], kLowestThc, kHighestThc, what);
        // The first upper bound is compared with the low bound. An equal bound passes; only a
        // smaller one fails.
        if (bounds.upper[std::size_t(i)] < previous)
            FailLine(QStringLiteral("границы должны возрастать: %1 меньше %2").arg(Excerpt(parts[i + 2])).arg(previous));
        previous = bounds.upper[std::size_t(i)];
    }
    // A repeated category is written here, but its returned label makes ParseNorms refuse the
    // repeat and discard this copy.
    norms.thcClasses[*category] = bounds;
    return QStringLiteral("категория %1").arg(WorkCategoryText(*category));
}

QString scopeValue(Norms &norms, const QString &line)
{
    QString key, value;
    KeyValue(line, &key, &value);
    if (key == QLatin1String("max-irradiance"))
        norms.maxIrradiance = NumberWithin(value, 1, 10000, QStringLiteral("облучённость, Вт/м²,"));
    else if (key == QLatin1String("max-air-speed"))
        norms.maxAirSpeed = NumberWithin(value, 0.01, 20, QStringLiteral("скорость воздуха, м/с,"));
    else
        FailLine(QStringLiteral("неизвестное имя «%1»: есть max-irradiance и max-air-speed").arg(Excerpt(key)));
    // The key itself is the label, so max-irradiance given twice in the section is a repeat.
    return key;
}

QString referenceValue(Norms &norms, const QString &line)
{
    QString key, value;
    KeyValue(line, &key, &value);
    // Both numbers sit in one value, as two blank-separated fields after the "=".
    const QStringList parts = RowFields(value);
    if (parts.size() != 2)
        FailLine(QStringLiteral("нужны два числа: A и B в A − B·log10(M)"));
    const QString a = QStringLiteral("A, °C,"), b = QStringLiteral("B, °C,");
    if (key == QLatin1String("acclimatised")) {
        norms.acclimatisedA = NumberWithin(parts[0], 0, 100, a);
        norms.acclimatisedB = NumberWithin(parts[1], 0, 50, b);
    } else if (key == QLatin1String("not-acclimatised")) {
        norms.notAcclimatisedA = NumberWithin(parts[0], 0, 100, a);
        norms.notAcclimatisedB = NumberWithin(parts[1], 0, 50, b);
    } else {
        FailLine(QStringLiteral("неизвестное имя «%1»: есть acclimatised и not-acclimatised").arg(Excerpt(key)));
    }
    return key;
}

// "CODE NUMBER name words…"
void namedRow(const QString &line, QString *code, QString *number, QString *name)
{
    // The name is every field after the second, joined by single spaces, so runs of blanks inside
    // it collapse to one.
    const QStringList parts = RowFields(line);
    if (parts.size() < 3)
        FailLine(QStringLiteral("нужны код, число и название"));
    *code = parts[0];
    *number = parts[1];
    *name = parts.mid(2).join(QLatin1Char(' '));
}

QString metabolicRow(Norms &norms, const QString &line)
{
    QString code, watts, name;
    namedRow(line, &code, &watts, &name);
    bool ok = false;
    // The code must be a whole number from 0 to 4. A code such as "2.0" fails toInt and is
    // refused.
    const int number = code.toInt(&ok);
    if (!ok || number < 0 || number > 4)
        FailLine(QStringLiteral("класс энерготрат — целое число от 0 до 4, а не «%1»").arg(Excerpt(code)));
    norms.metabolic[number] = {NumberWithin(watts, 50, 1000, QStringLiteral("энерготраты, Вт,")), name};
    return QStringLiteral("класс энерготрат %1").arg(number);
}

QString clothingRow(Norms &norms, const QString &line)
{
    QString code, degrees, name;
    namedRow(line, &code, &degrees, &name);
    // Any text is accepted as a clothing code. The label carries the code, so the same code twice
    // is caught.
    norms.clothing[code] = {NumberWithin(degrees, -10, 20, QStringLiteral("поправка на одежду, °C,")), name};
    return QStringLiteral("одежда %1").arg(Excerpt(code));
}

// "°C hours hours hours", "-" for none.
QString stayHoursRow(Norms &norms, const QString &line)
{
    const QStringList parts = RowFields(line);
    if (parts.size() != 4)
        FailLine(QStringLiteral("нужны температура и часы для Iа–Iб, IIа–IIб и III (\"-\": нет)"));
    StayHoursRow hours;
    // Groups 0, 1 and 2 are Iа–Iб, IIа–IIб and III, in the order of the fields. A "-" leaves that
    // group's entry as the default-constructed row has it.
    for (int group = 0; group < 3; ++group) {
        const QString &text = parts[group + 1];
        if (text == QLatin1String("-"))
            continue;
        hours[std::size_t(group)] = NumberWithin(text, 0.1, 24, QStringLiteral("часы пребывания"));
    }
    // The temperature is the map key. The label prints it in the C locale, so "30" and "30.0"
    // produce the same label and count as a repeat.
    const double degrees = NumberWithin(parts[0], kLowestThc, kHighestThc, QStringLiteral("температура воздуха, °C,"));
    norms.stayHours[degrees] = hours;
    return QStringLiteral("температура %1 °C").arg(QLocale::c().toString(degrees));
}

// "AREA POINTS", or "step = METRES".
QString surveyPointsRow(Norms &norms, const QString &line)
{
    // Any line containing "=" can only be "step = …". Every other line is an area and a point
    // count.
    if (line.contains(QLatin1Char('='))) {
        QString key, value;
        KeyValue(line, &key, &value);
        if (key != QLatin1String("step"))
            FailLine(QStringLiteral("неизвестное имя «%1»: есть step").arg(Excerpt(key)));
        norms.surveyStep = NumberWithin(value, 0.5, 100, QStringLiteral("расстояние между участками, м,"));
        return key;
    }
    const QStringList parts = RowFields(line);
    if (parts.size() != 2)
        FailLine(QStringLiteral("нужны площадь, м², и число участков"));
    bool ok = false;
    const int points = parts[1].toInt(&ok);
    // The point count must be a whole number from 1 to 10000. "2.5" fails toInt.
    if (!ok || points < 1 || points > 10000)
        FailLine(QStringLiteral("число участков — целое от 1 до 10000, а не «%1»").arg(Excerpt(parts[1])));
    const double area = NumberWithin(parts[0], 1, 1e6, QStringLiteral("площадь, м²,"));
    norms.surveyPoints[area] = points;
    return QStringLiteral("площадь %1 м²").arg(QLocale::c().toString(area));
}

// "POSTURE HEIGHT…"
QString surveyHeightsRow(Norms &norms, const QString &line)
{
    const QStringList parts = RowFields(line);
    if (parts.size() < 2)
        FailLine(QStringLiteral("нужны рабочая поза и высоты, м"));
    QList<double> heights;
    for (const QString &text : parts.mid(1))
        heights << NumberWithin(text, 0.01, 5, QStringLiteral("высота, м,"));
    // Heights given for a posture replace any it had. The label catches the same posture given
    // twice in this file.
    norms.surveyHeights[parts[0]] = heights;
    return QStringLiteral("поза %1").arg(Excerpt(parts[0]));
}

const QStringList kSections = {QStringLiteral("thc-classes"),    QStringLiteral("thc-scope"),
                               QStringLiteral("wbgt-reference"), QStringLiteral("wbgt-metabolic"),
                               QStringLiteral("wbgt-clothing"),  QStringLiteral("stay-hours"),
                               QStringLiteral("survey-points"),  QStringLiteral("survey-heights")};

}  // namespace

NormsLoad ParseNorms(const QString &text, const QString &name, const Norms &base)
{
    // Working on a copy means a failure returns base untouched and keeps nothing of a half-read
    // file.
    Norms norms = base;
    QString section;
    int lineNumber = 0;
    // Starts true because nothing before the first header needs a source. Each header sets it
    // false until its source line appears.
    bool sourced = true;
    int sectionLine = 0;
    QHash<QString, int> setAt;  // what this file sets, at which line
    try {
        const QStringList lines = text.split(QLatin1Char('\n'));
        // lineNumber counts every physical line, blank and comment ones included, so messages name
        // the file's real line. A trailing "\r" is removed by trimmed().
        for (QString line : lines) {
            ++lineNumber;
            line = WithoutComment(line);
            if (line.isEmpty())
                continue;
            if (line.startsWith(QLatin1Char('['))) {
                if (!sourced) {
                    // A header that arrives while the previous section still lacks its source
                    // reports that section's header line, not the current line.
                    lineNumber = sectionLine;
                    FailLine(QStringLiteral("у раздела [%1] нет строки «source = …»").arg(section));
                }
                if (!line.endsWith(QLatin1Char(']')))
                    FailLine(QStringLiteral("заголовок раздела должен закрываться «]»"));
                // Drops the brackets and trims, so "[ thc-classes ]" is accepted.
                section = line.mid(1, line.size() - 2).trimmed();
                if (!kSections.contains(section))
                    FailLine(QStringLiteral("неизвестный раздел [%1]; есть %2").arg(Excerpt(section), kSections.join(QStringLiteral(", "))));
                sourced = false;
                sectionLine = lineNumber;
                continue;
            }
            if (section.isEmpty())
                FailLine(QStringLiteral("строка вне раздела: начните с заголовка вроде [thc-classes]"));
            // Requires "source" followed, after blanks, by "=". A line such as "sources = x" goes
            // on to the row parser instead. Source lines are not recorded in setAt, so a second
            // one in a section replaces the first.
            if (line.startsWith(QLatin1String("source")) && line.mid(6).trimmed().startsWith(QLatin1Char('='))) {
                QString key, value;
                KeyValue(line, &key, &value);
                if (value.isEmpty())
                    FailLine(QStringLiteral("источник не назван"));
                norms.sources[section] = value;
                sourced = true;
                continue;
            }
            QString set;
            // Every name in kSections except wbgt-clothing has a branch here, and unknown headers
            // are refused earlier, so the final else handles only wbgt-clothing.
            if (section == QLatin1String("thc-classes"))
                set = thcClassRow(norms, line);
            else if (section == QLatin1String("thc-scope"))
                set = scopeValue(norms, line);
            else if (section == QLatin1String("wbgt-reference"))
                set = referenceValue(norms, line);
            else if (section == QLatin1String("wbgt-metabolic"))
                set = metabolicRow(norms, line);
            else if (section == QLatin1String("stay-hours"))
                set = stayHoursRow(norms, line);
            else if (section == QLatin1String("survey-points"))
                set = surveyPointsRow(norms, line);
            else if (section == QLatin1String("survey-heights"))
                set = surveyHeightsRow(norms, line);
            else
                set = clothingRow(norms, line);
            // Labels are keyed by section as well, so the same label in two sections is no repeat.
            // Line numbers start at 1, which lets a value of 0 mean "not yet set".
            const QString where = section + QLatin1Char('/') + set;
            if (const int first = setAt.value(where); first > 0)
                FailLine(QStringLiteral("повтор: %1 — уже в строке %2").arg(Excerpt(set)).arg(first));
            setAt.insert(where, lineNumber);
        }
        // The last section needs its source by the end of the file. An empty file, or one with
        // only comments, passes and returns the base plus its name.
        if (!sourced) {
            lineNumber = sectionLine;
            FailLine(QStringLiteral("у раздела [%1] нет строки «source = …»").arg(section));
        }
    } catch (const LineError &e) {
        // The line named is the one being read when the error was thrown, or the header's line
        // when a source is missing.
        return {base, QStringLiteral("%1:%2: %3").arg(name).arg(lineNumber).arg(QString::fromStdString(e.what()))};
    }
    // Only a file that parsed without error is added to files.
    norms.files << name;
    return {norms, {}};
}

const Norms &BuiltInNorms()
{
    // Parsed on the first call only. If parsing throws, the static stays uninitialised and a later
    // call tries again.
    static const Norms norms = [] {
        QFile file(kBuiltInFile);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("the built-in norms are missing from the program");
        // Parsed over a default-constructed Norms, so anything the built-in file does not set
        // keeps Norms' defaults.
        NormsLoad load = ParseNorms(QString::fromUtf8(file.readAll()), QStringLiteral("встроенные нормы"), Norms{});
        if (!load.error.isEmpty())
            throw std::runtime_error(load.error.toStdString());
        return load.norms;
    }();
    return norms;
}

NormsLoad LoadNorms(const QString &path, const Norms &base)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {base, QStringLiteral("%1: %2").arg(path, file.errorString())};
    return ParseNorms(QString::fromUtf8(file.readAll()), path, base);
}

QString UserNormsFile()
{
    return UserConfigFile(QStringLiteral("norms.txt"));
}

NormsLoad NormsInForce()
{
    const QString lab = UserNormsFile();
    // With no user file, or no path for one, the built-in norms apply with no error. Otherwise the
    // user's file is read through LoadNorms with its default base.
    if (lab.isEmpty() || !QFileInfo::exists(lab))
        return {BuiltInNorms(), {}};
    return LoadNorms(lab);
}

}  // namespace velt
