/*
 * Checks and reads the place fields a survey run is tagged with (point, height, posture, area and
 * period of the year) and writes them back as text. It also looks up in the norms the points
 * advised for a room and the heights a posture requires. Typed numbers accept a decimal comma and
 * a trailing unit. Out-of-range text reads as none, while SurveyPlaceProblem gives the reason for
 * a place already entered.
 */
#include "measure/survey_place.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace velt {

namespace {

std::optional<double> typedNumber(QString text)
{
    text = text.trimmed();
    // "1,5" then reads as 1.5 in the C locale, whatever the user's locale is.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    // Infinity and NaN are rejected.
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

}  // namespace

QString SurveyPlaceProblem(const SurveyPlace &place)
{
    // Any one of the survey fields marks the place; only the first failed check is reported.
    const bool marked = place.point || place.height || !place.posture.isEmpty() || place.area;
    if (marked && place.survey.trimmed().isEmpty())
        return QStringLiteral("Точка, высота, поза и площадь относятся к обследованию: назовите его");
    if (marked && place.workplace.trimmed().isEmpty())
        return QStringLiteral("Точка, высота, поза и площадь относятся к рабочему месту: назовите его");
    if (!place.period.isEmpty() && place.period != kPeriodWarm && place.period != kPeriodCold)
        return QStringLiteral("Период года «%1»: есть «%2» и «%3»").arg(place.period, kPeriodWarm, kPeriodCold);
    if (!place.posture.isEmpty() && place.posture != kPostureSitting && place.posture != kPostureStanding)
        return QStringLiteral("Рабочая поза «%1»: есть «%2» и «%3»").arg(place.posture, kPostureSitting, kPostureStanding);
    if (place.point && *place.point < 1)
        return QStringLiteral("Номер точки начинается с 1");
    // !(h > 0) also rejects NaN.
    if (place.height && (!(*place.height > 0) || *place.height > kHighestHeight))
        return QStringLiteral("Высота измерений — от 0 до %1 м").arg(kHighestHeight);
    if (place.area && !(*place.area > 0))
        return QStringLiteral("Площадь помещения должна быть больше нуля");
    return {};
}

std::optional<double> HeightFromText(const QString &text)
{
    QString number = text.trimmed();
    // "1.5 м" leaves "1.5 ", which typedNumber trims.
    if (number.endsWith(QStringLiteral("м")))
        number.chop(1);
    const std::optional<double> height = typedNumber(number);
    if (!height || !(*height > 0) || *height > kHighestHeight)
        return std::nullopt;
    return height;
}

std::optional<double> AreaFromText(const QString &text)
{
    QString number = text.trimmed();
    // Only the first unit that matches is stripped.
    for (const QString &unit : {QStringLiteral("м²"), QStringLiteral("м2"), QStringLiteral("кв. м")})
        if (number.endsWith(unit)) {
            number.chop(unit.size());
            break;
        }
    const std::optional<double> area = typedNumber(number);
    // Areas above 10⁶ m² are rejected.
    if (!area || !(*area > 0) || *area > 1e6)
        return std::nullopt;
    return area;
}

QString HeightText(double metres)
{
    // 1.5 → "1.5", 1.0 → "1.0", 0.75 → "0.75".
    const double tenths = std::round(metres * 10) / 10;
    // Within 5 mm of a tenth, one decimal is shown: 1.502 → "1.5 м". Otherwise two are shown:
    // 0.757 → "0.76 м".
    const QString number = SameHeight(tenths, metres) ? QLocale::c().toString(tenths, 'f', 1)
                                                      : QLocale::c().toString(metres, 'f', 2);
    return number + QStringLiteral(" м");
}

std::optional<QString> PeriodFromText(const QString &text)
{
    // Lower-cased before comparing, and the canonical constant is returned.
    const QString word = text.trimmed().toLower();
    if (word == kPeriodWarm || word == QStringLiteral("теплый") || word == QLatin1String("warm"))
        return kPeriodWarm;
    if (word == kPeriodCold || word == QLatin1String("cold"))
        return kPeriodCold;
    return std::nullopt;
}

std::optional<QString> PostureFromText(const QString &text)
{
    const QString word = text.trimmed().toLower();
    if (word == kPostureSitting || word == QLatin1String("sitting"))
        return kPostureSitting;
    if (word == kPostureStanding || word == QLatin1String("standing"))
        return kPostureStanding;
    return std::nullopt;
}

std::optional<int> AdvisedPoints(double area, const Norms &norms)
{
    if (norms.surveyPoints.isEmpty())
        return std::nullopt;
    // The map runs from the smallest area up, so the first row at or above the area gives the
    // count.
    for (auto it = norms.surveyPoints.cbegin(); it != norms.surveyPoints.cend(); ++it)
        if (area <= it.key())
            return it.value();
    const int fewest = norms.surveyPoints.last();
    // Without a positive step, the last row's count holds for any larger room.
    if (!(norms.surveyStep > 0))
        return fewest;
    // No two points further apart than the step: one on each square of it.
    const int byStep = static_cast<int>(std::ceil(area / (norms.surveyStep * norms.surveyStep) - 1e-9));
    return std::max(fewest, byStep);
}

QList<double> RequiredHeights(const QString &posture, const Norms &norms)
{
    return norms.surveyHeights.value(posture);
}

// Heights within 5 mm count as the same.
bool SameHeight(double a, double b) { return std::abs(a - b) < 0.005; }

QString SurveyPlaceText(const SurveyPlace &place)
{
    QStringList parts;
    // Empty fields are left out, so an empty place gives an empty text.
    if (!place.workplace.isEmpty())
        parts << place.workplace;
    if (place.point)
        parts << QStringLiteral("т. %1").arg(*place.point);
    if (place.height)
        parts << HeightText(*place.height);
    if (!place.posture.isEmpty())
        parts << place.posture;
    return parts.join(QStringLiteral(", "));
}

}  // namespace velt
