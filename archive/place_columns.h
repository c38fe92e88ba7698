#pragma once

#include "measure/survey_place.h"

#include <QString>
#include <QVariantList>

class QSqlQuery;

namespace velt {

// Where a run was measured in a survey, as the runs table keeps it: the
// columns, in one order for every statement that writes or reads them.
QString PlaceColumns();
// "survey = ?, survey_organisation = ?, …" for an UPDATE.
QString PlaceAssignments();
// The place's values in PlaceColumns' order; NULL for what it leaves out.
QVariantList PlaceValues(const SurveyPlace &place);
// The place from a query's columns from first on, in PlaceColumns' order.
SurveyPlace PlaceOfQuery(const QSqlQuery &query, int first);
// How many columns PlaceColumns names.
int PlaceColumnCount();

}  // namespace velt
