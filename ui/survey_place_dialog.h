#pragma once

#include "measure/survey_place.h"

class QWidget;

namespace velt {

// Asks where in a survey the measuring is done, filled in with place; OK
// stays off while the entry cannot be a place. False when the user cancels.
bool AskSurveyPlace(QWidget *parent, SurveyPlace &place);

// The place the next runs of the window are marked with, kept between
// sessions. Its organisation and workplace are the protocol's own, so that
// the protocol's dialog offers what the place names.
SurveyPlace RememberedPlace();
void RememberPlace(const SurveyPlace &place);

}  // namespace velt
