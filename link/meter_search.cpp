#include "link/meter_search.h"

#include "link/rcp_thread.h"
#include "link/serial_link.h"
#include "link/no_meter_advice.h"
#include "link/status_texts.h"

#include <utility>

namespace velt {

bool SearchForMeter(SerialLink &link, const PortCandidates &candidates, int passes, QString *errorText)
{
    // A link whose meter is already found has nothing to search; asking the
    // search step would only hand back "found" without ending a pass.
    if (link.DeviceFound.load() == 1)
        return true;
    MyThread search(link, candidates);
    // A port that opened and stayed silent is a meter that does not answer;
    // when no port opened at all, what kept the first one shut is the news.
    QString denied, openFailure;
    bool anyOpened = false;
    SearchPass pass, lastPass;
    for (int passesDone = 0; passesDone < passes;) {
        const MyThread::Step step = search.Execute();
        if (step.answered)
            return true;
        if (step.tried) {
            pass.append({step.portName, step.open});
            const QString failure = OpenFailureText(step.open, step.portName);
            if (step.open == OpenOutcome::NoPermission)
                denied = failure;
            else if (failure.isEmpty())
                anyOpened = true;
            else if (openFailure.isEmpty())
                openFailure = failure;
        }
        if (step.passEnded) {
            ++passesDone;
            lastPass = std::exchange(pass, {});
        }
    }
    if (errorText)
        *errorText = !denied.isEmpty()                        ? denied
                     : !anyOpened && !openFailure.isEmpty() ? openFailure
                                                            : kTextNoReply + QLatin1Char('\n') + NoMeterFindings(lastPass);
    return false;
}

}  // namespace velt
