#include "measure/norms.h"

#include "measure/lab_file.h"
#include "text/user_files.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <stdexcept>

namespace velt {

namespace {

const QString kBuiltInFile = QStringLiteral(":/norms/norms.txt");

void thcClassRow(Norms &norms, const QString &line)
{
    const QStringList parts = RowFields(line);
    const std::optional<WorkCategory> category = parts.isEmpty() ? std::nullopt : WorkCategoryFromText(parts[0]);
    if (!category)
        FailLine(QStringLiteral("строка должна начинаться с категории работ (Iа, Iб, IIа, IIб, III)"));
    if (parts.size() != 7)
        FailLine(QStringLiteral("нужны 6 чисел после категории: нижняя граница класса 2 и верхние границы 2, 3.1, 3.2, "
                            "3.3, 3.4"));
    ThcClassBounds bounds;
    bounds.low = NumberWithPoint(parts[1]);
    double previous = bounds.low;
    for (int i = 0; i < 5; ++i) {
        bounds.upper[std::size_t(i)] = NumberWithPoint(parts[i + 2]);
        if (bounds.upper[std::size_t(i)] < previous)
            FailLine(QStringLiteral("границы должны возрастать: %1 меньше %2").arg(parts[i + 2]).arg(previous));
        previous = bounds.upper[std::size_t(i)];
    }
    norms.thcClasses[*category] = bounds;
}

void scopeValue(Norms &norms, const QString &line)
{
    QString key, value;
    KeyValue(line, &key, &value);
    if (key == QLatin1String("max-irradiance"))
        norms.maxIrradiance = NumberWithPoint(value);
    else if (key == QLatin1String("max-air-speed"))
        norms.maxAirSpeed = NumberWithPoint(value);
    else
        FailLine(QStringLiteral("неизвестное имя «%1»: есть max-irradiance и max-air-speed").arg(key));
}

void referenceValue(Norms &norms, const QString &line)
{
    QString key, value;
    KeyValue(line, &key, &value);
    const QStringList parts = RowFields(value);
    if (parts.size() != 2)
        FailLine(QStringLiteral("нужны два числа: A и B в A − B·log10(M)"));
    if (key == QLatin1String("acclimatised")) {
        norms.acclimatisedA = NumberWithPoint(parts[0]);
        norms.acclimatisedB = NumberWithPoint(parts[1]);
    } else if (key == QLatin1String("not-acclimatised")) {
        norms.notAcclimatisedA = NumberWithPoint(parts[0]);
        norms.notAcclimatisedB = NumberWithPoint(parts[1]);
    } else {
        FailLine(QStringLiteral("неизвестное имя «%1»: есть acclimatised и not-acclimatised").arg(key));
    }
}

// "CODE NUMBER name words…"
void namedRow(const QString &line, QString *code, double *value, QString *name)
{
    const QStringList parts = RowFields(line);
    if (parts.size() < 3)
        FailLine(QStringLiteral("нужны код, число и название"));
    *code = parts[0];
    *value = NumberWithPoint(parts[1]);
    *name = parts.mid(2).join(QLatin1Char(' '));
}

void metabolicRow(Norms &norms, const QString &line)
{
    QString code, name;
    double watts = 0;
    namedRow(line, &code, &watts, &name);
    bool ok = false;
    const int number = code.toInt(&ok);
    if (!ok || number < 0 || number > 4)
        FailLine(QStringLiteral("класс энерготрат — целое число от 0 до 4, а не «%1»").arg(code));
    if (watts <= 0)
        FailLine(QStringLiteral("энерготраты должны быть больше нуля"));
    norms.metabolic[number] = {watts, name};
}

void clothingRow(Norms &norms, const QString &line)
{
    QString code, name;
    double degrees = 0;
    namedRow(line, &code, &degrees, &name);
    norms.clothing[code] = {degrees, name};
}

// "°C hours hours hours", "-" for none.
void stayHoursRow(Norms &norms, const QString &line)
{
    const QStringList parts = RowFields(line);
    if (parts.size() != 4)
        FailLine(QStringLiteral("нужны температура и часы для Iа–Iб, IIа–IIб и III (\"-\": нет)"));
    StayHoursRow hours;
    for (int group = 0; group < 3; ++group) {
        const QString &text = parts[group + 1];
        if (text == QLatin1String("-"))
            continue;
        hours[std::size_t(group)] = NumberWithPoint(text);
        if (*hours[std::size_t(group)] <= 0)
            FailLine(QStringLiteral("часы пребывания должны быть больше нуля"));
    }
    norms.stayHours[NumberWithPoint(parts[0])] = hours;
}

// "AREA POINTS", or "step = METRES".
void surveyPointsRow(Norms &norms, const QString &line)
{
    if (line.contains(QLatin1Char('='))) {
        QString key, value;
        KeyValue(line, &key, &value);
        if (key != QLatin1String("step"))
            FailLine(QStringLiteral("неизвестное имя «%1»: есть step").arg(key));
        norms.surveyStep = NumberWithPoint(value);
        if (norms.surveyStep <= 0)
            FailLine(QStringLiteral("расстояние между участками должно быть больше нуля"));
        return;
    }
    const QStringList parts = RowFields(line);
    if (parts.size() != 2)
        FailLine(QStringLiteral("нужны площадь, м², и число участков"));
    bool ok = false;
    const int points = parts[1].toInt(&ok);
    if (!ok || points < 1)
        FailLine(QStringLiteral("число участков — целое больше нуля, а не «%1»").arg(parts[1]));
    norms.surveyPoints[NumberWithPoint(parts[0])] = points;
}

// "POSTURE HEIGHT…"
void surveyHeightsRow(Norms &norms, const QString &line)
{
    const QStringList parts = RowFields(line);
    if (parts.size() < 2)
        FailLine(QStringLiteral("нужны рабочая поза и высоты, м"));
    QList<double> heights;
    for (const QString &text : parts.mid(1)) {
        heights << NumberWithPoint(text);
        if (heights.last() <= 0)
            FailLine(QStringLiteral("высота должна быть больше нуля"));
    }
    norms.surveyHeights[parts[0]] = heights;
}

const QStringList kSections = {QStringLiteral("thc-classes"),    QStringLiteral("thc-scope"),
                               QStringLiteral("wbgt-reference"), QStringLiteral("wbgt-metabolic"),
                               QStringLiteral("wbgt-clothing"),  QStringLiteral("stay-hours"),
                               QStringLiteral("survey-points"),  QStringLiteral("survey-heights")};

}  // namespace

NormsLoad ParseNorms(const QString &text, const QString &name, const Norms &base)
{
    Norms norms = base;
    QString section;
    int lineNumber = 0;
    bool sourced = true;
    int sectionLine = 0;
    try {
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (QString line : lines) {
            ++lineNumber;
            line = WithoutComment(line);
            if (line.isEmpty())
                continue;
            if (line.startsWith(QLatin1Char('['))) {
                if (!sourced) {
                    lineNumber = sectionLine;
                    FailLine(QStringLiteral("у раздела [%1] нет строки «source = …»").arg(section));
                }
                if (!line.endsWith(QLatin1Char(']')))
                    FailLine(QStringLiteral("заголовок раздела должен закрываться «]»"));
                section = line.mid(1, line.size() - 2).trimmed();
                if (!kSections.contains(section))
                    FailLine(QStringLiteral("неизвестный раздел [%1]; есть %2").arg(section, kSections.join(QStringLiteral(", "))));
                sourced = false;
                sectionLine = lineNumber;
                continue;
            }
            if (section.isEmpty())
                FailLine(QStringLiteral("строка вне раздела: начните с заголовка вроде [thc-classes]"));
            if (line.startsWith(QLatin1String("source")) && line.mid(6).trimmed().startsWith(QLatin1Char('='))) {
                QString key, value;
                KeyValue(line, &key, &value);
                if (value.isEmpty())
                    FailLine(QStringLiteral("источник не назван"));
                norms.sources[section] = value;
                sourced = true;
                continue;
            }
            if (section == QLatin1String("thc-classes"))
                thcClassRow(norms, line);
            else if (section == QLatin1String("thc-scope"))
                scopeValue(norms, line);
            else if (section == QLatin1String("wbgt-reference"))
                referenceValue(norms, line);
            else if (section == QLatin1String("wbgt-metabolic"))
                metabolicRow(norms, line);
            else if (section == QLatin1String("stay-hours"))
                stayHoursRow(norms, line);
            else if (section == QLatin1String("survey-points"))
                surveyPointsRow(norms, line);
            else if (section == QLatin1String("survey-heights"))
                surveyHeightsRow(norms, line);
            else
                clothingRow(norms, line);
        }
        if (!sourced) {
            lineNumber = sectionLine;
            FailLine(QStringLiteral("у раздела [%1] нет строки «source = …»").arg(section));
        }
    } catch (const LineError &e) {
        return {base, QStringLiteral("%1:%2: %3").arg(name).arg(lineNumber).arg(QString::fromStdString(e.what()))};
    }
    norms.files << name;
    return {norms, {}};
}

const Norms &BuiltInNorms()
{
    static const Norms norms = [] {
        QFile file(kBuiltInFile);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("the built-in norms are missing from the program");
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
    if (lab.isEmpty() || !QFileInfo::exists(lab))
        return {BuiltInNorms(), {}};
    return LoadNorms(lab);
}

}  // namespace velt
