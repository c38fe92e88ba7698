#include "link/exchange.h"

#include "link/serial_link.h"
#include "link/status_texts.h"

#include <QFileInfo>
#include <QHash>

namespace velt {

ExchangeResult RunExchange(SerialLink &link, const Dialogue &dialogue, bool probe)
{
    using Kind = ExchangeResult::Kind;
    const OpenOutcome opened = link.OpenPort(link.PortIndex);
    // Before the search has chosen a port there is nothing to name: the meter
    // simply does not answer.
    const QString failure =
        link.PortHandle().isEmpty() ? QString() : OpenFailureText(opened, PortDisplayName(link.PortHandle()));
    if (!failure.isEmpty()) {
        static const QHash<OpenOutcome, Kind> kinds = {{OpenOutcome::Missing, Kind::PortMissing},
                                                       {OpenOutcome::Busy, Kind::PortBusy},
                                                       {OpenOutcome::NotSerial, Kind::NotSerial},
                                                       {OpenOutcome::NoPermission, Kind::NoAccess},
                                                       {OpenOutcome::NoHandles, Kind::NoHandles}};
        return {kinds.value(opened), failure};
    }
    // A port that went away shows as gone: the driver said so, or its
    // device file is no more (a USB adapter pulled out). A program that ends
    // is no fault of the port's.
    const auto silenceKind = [&link] {
        const bool gone = !link.PortHealthy() || !QFileInfo::exists(link.PortHandle());
        return gone && !link.Aborted.load() ? Kind::PortLost : Kind::Silent;
    };
    if (probe && !link.ProbeDevice()) {
        const Kind kind = silenceKind() == Kind::PortLost ? Kind::PortLost : Kind::NoAnswer;
        link.ClosePort();
        return {kind, kTextNoReply};
    }
    try {
        dialogue(link);
    } catch (const MeterSilent &) {
        const Kind kind = silenceKind();
        link.ClosePort();
        return {kind, kTextNoReply};
    }
    link.ClosePort();
    return {};
}

}  // namespace velt
