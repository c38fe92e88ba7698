#pragma once

#include <QString>

namespace velt {

// A central archive's failure as a user can act on it: what failed and what
// to check, in Russian, with the server's own words after it. libpq speaks
// English ("Connection refused", "password authentication failed for user
// …"); words it does not know, and words explained already, pass through as
// they are.
QString ExplainServerError(const QString &serverWords);

}  // namespace velt
