/*
 * Keeps the nine place columns of the runs table in one list and derives from it the column list,
 * the UPDATE assignments and their count. PlaceValues writes values and PlaceOfQuery reads them by
 * offset in that same order, so a column added here needs matching entries in both.
 */
#include "archive/place_columns.h"

#include "archive/archive_connection.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace velt {

namespace {

// This order fixes PlaceValues' entries and PlaceOfQuery's offsets 0 to 8.
const QStringList kColumns = {QStringLiteral("survey"),         QStringLiteral("survey_organisation"),
                              QStringLiteral("survey_date"),    QStringLiteral("survey_period"),
                              QStringLiteral("workplace"),      QStringLiteral("workplace_area"),
                              QStringLiteral("point_number"),   QStringLiteral("height_m"),
                              QStringLiteral("posture")};

template <typename T>
QVariant optionalValue(const std::optional<T> &value)
{
    // An empty optional becomes a null QVariant, which the database stores as NULL.
    return value ? QVariant::fromValue(*value) : QVariant();
}

}  // namespace

QString PlaceColumns() { return kColumns.join(QStringLiteral(", ")); }

QString PlaceAssignments()
{
    QStringList assignments;
    for (const QString &column : kColumns)
        assignments << column + QStringLiteral(" = ?");
    return assignments.join(QStringLiteral(", "));
}

int PlaceColumnCount() { return static_cast<int>(kColumns.size()); }

QVariantList PlaceValues(const SurveyPlace &place)
{
    // An invalid date is written as NULL, not as empty text.
    return {Nullable(place.survey),
            Nullable(place.organisation),
            place.date.isValid() ? QVariant(place.date.toString(Qt::ISODate)) : QVariant(),
            Nullable(place.period),
            Nullable(place.workplace),
            optionalValue(place.area),
            optionalValue(place.point),
            optionalValue(place.height),
            Nullable(place.posture)};
}

SurveyPlace PlaceOfQuery(const QSqlQuery &query, int first)
{
    const auto text = [&](int i) { return query.value(first + i).toString(); };
    const auto number = [&](int i) {
        const QVariant value = query.value(first + i);
        // A NULL column reads back as nullopt, so an unset area or height never becomes 0.
        return value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
    };
    SurveyPlace place;
    place.survey = text(0);
    place.organisation = text(1);
    // NULL or non-ISO text gives an invalid QDate, which PlaceValues writes back as NULL.
    place.date = QDate::fromString(text(2), Qt::ISODate);
    place.period = text(3);
    place.workplace = text(4);
    place.area = number(5);
    // The point is read as a double and truncated to int, so a stored 3 reads back as 3.
    if (const std::optional<double> point = number(6))
        place.point = static_cast<int>(*point);
    place.height = number(7);
    place.posture = text(8);
    return place;
}

}  // namespace velt
