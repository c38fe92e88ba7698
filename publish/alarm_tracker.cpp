/*
 * Turns each reading's values into alarm events for the watched quantities. SetLimits sets which
 * quantities are watched and keeps the state of those still watched. Feed walks the limits in
 * order: it raises an alarm once a value has stayed beyond a bound for the delay, and clears it
 * once the value is back inside by the margin. The clearing test uses the bound and direction
 * stored when the alarm was raised.
 */
#include "publish/alarm_tracker.h"

namespace velt {

namespace {

// Values and limits are tenths held in binary: "29.8" and 30 - 0.2 may
// differ in the last bit.
constexpr double kSlack = 1e-9;

}  // namespace

void AlarmTracker::SetLimits(const QList<AlarmLimit> &limits)
{
    limits_ = limits;
    // Only quantities that are still watched keep their state; a newly watched one starts from a
    // default State that is not raised.
    QMap<QString, State> kept;
    for (const AlarmLimit &limit : limits)
        kept.insert(limit.quantity, states_.value(limit.quantity));
    states_ = kept;
}

QStringList AlarmTracker::Quantities() const
{
    QStringList quantities;
    for (const AlarmLimit &limit : limits_)
        quantities << limit.quantity;
    return quantities;
}

QList<AlarmEvent> AlarmTracker::Feed(const QDateTime &time, const QMap<QString, double> &values)
{
    QList<AlarmEvent> events;
    for (const AlarmLimit &limit : limits_) {
        const auto found = values.constFind(limit.quantity);
        if (found == values.constEnd())
            continue;
        const double value = *found;
        State &state = states_[limit.quantity];
        if (state.active) {
            // Back inside only by the margin: a value that hovers at the
            // limit does not raise and clear the alarm reading after reading.
            const bool back = state.aboveMaximum ? value <= state.limit - margin_ + kSlack
                                                 : value >= state.limit + margin_ - kSlack;
            // With a maximum of 30 and a margin of 0.2, a raised alarm clears on the first value
            // at or below 29.8. Clearing resets the whole State, so the next breach must last the
            // full delay again.
            if (back) {
                events.append({limit.quantity, value, state.limit, false, time});
                state = {};
            }
            continue;
        }
        // A value past both bounds counts as above the maximum. With boundIsBeyond set, a value of
        // 30 raises against a maximum of 30; without it, only values above 30 do.
        const bool aboveMaximum =
            limit.maximum && (limit.boundIsBeyond ? value >= *limit.maximum : value > *limit.maximum);
        const bool belowMinimum =
            !aboveMaximum && limit.minimum && (limit.boundIsBeyond ? value <= *limit.minimum : value < *limit.minimum);
        if (!aboveMaximum && !belowMinimum) {
            // Any reading back inside restarts the delay.
            state.beyondSince.reset();
            continue;
        }
        if (!state.beyondSince)
            state.beyondSince = time;
        // With a delay of 0, the first value beyond raises the alarm; with 60 s, it is raised by
        // the first reading at least 60 s after the value went beyond.
        if (state.beyondSince->msecsTo(time) < static_cast<qint64>(delay_ * 1000))
            continue;
        state.active = true;
        state.aboveMaximum = aboveMaximum;
        state.limit = aboveMaximum ? *limit.maximum : *limit.minimum;
        events.append({limit.quantity, value, state.limit, true, time});
    }
    return events;
}

}  // namespace velt
