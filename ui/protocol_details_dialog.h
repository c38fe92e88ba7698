#pragma once

#include "reports/protocol_summary.h"

class QWidget;

namespace velt {

// Asks for the protocol's "Организация", "Рабочее место" and "Исполнитель",
// filled in with the answers given last time, and remembers the new ones.
// False when the user cancels.
bool AskProtocolDetails(QWidget *parent, ProtocolDetails &details);

}  // namespace velt
