#include "core/boundtimer.h"

#include <algorithm>

namespace kestrel::core {

BoundTimer::BoundTimer(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_active)
            return;
        if (Clock::now() < m_deadline) {
            arm();
            return;
        }
        m_active = false;
        emit expired();
    });
}

void BoundTimer::start(std::chrono::milliseconds bound)
{
    m_deadline = Clock::now() + bound;
    m_active = true;
    // A timer already due no later than the deadline is kept: it arms itself again when it fires.
    if (m_timer.isActive() && m_timer.remainingTimeAsDuration() <= bound)
        return;
    arm();
}

void BoundTimer::stop()
{
    // The timer itself may go on: it finds the wait stopped when it fires, or a new one to keep.
    m_active = false;
}

void BoundTimer::arm()
{
    // Rounded up: a timer set for the whole milliseconds left cannot end before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - Clock::now());
    m_timer.start(int(std::max<std::chrono::milliseconds::rep>(0, left.count())));
}

} // namespace kestrel::core
