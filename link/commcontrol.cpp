#include "link/commcontrol.h"

#include "link/commerrors.h"
#include "link/commevents.h"
#include "link/linelog.h"
#include "link/linetiming.h"

#include <QScopedValueRollback>

#include <algorithm>

namespace kestrel::link {

CommControl::CommControl(PortMap &ports, QObject *parent)
    : QObject(parent)
    , m_ports(ports)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &CommControl::retryReceive);
}

CommControl::~CommControl()
{
    if (m_device) {
        try {
            m_device->close();
        } catch (const core::Failure &) {
        }
        detach();
    }
}

void CommControl::setCommPort(int port)
{
    if (m_device)
        throw commerrors::alreadyOpen();
    if (port < 1 || port > 16)
        throw commerrors::invalidPort(port);
    m_commPort = port;
}

bool CommControl::PortOpen() const
{
    return m_device && m_device->isOpen();
}

void CommControl::setPortOpen(bool open)
{
    if (!open) {
        if (!m_device)
            return;
        m_device->close();
        detach();
        emit portClosed();
        return;
    }
    if (m_device)
        throw commerrors::alreadyOpen();
    SerialDevice *device = m_ports.device(m_commPort);
    if (!device)
        throw commerrors::invalidPort(m_commPort);
    device->setDtr(m_dtr);
    m_opening = true;
    // What the device tells while it opens (an interface's version) is told too.
    connect(device, &SerialDevice::told, this, &CommControl::told);
    try {
        device->open();
    } catch (...) {
        disconnect(device, &SerialDevice::told, this, &CommControl::told);
        m_opening = false;
        throw;
    }
    m_opening = false;
    attach(device);
    emit portOpened();
}

bool CommControl::canResetBus() const
{
    return m_device && m_device->isOpen() && !m_device->isLost() && m_device->canResetBus();
}

bool CommControl::resetBus()
{
    return canResetBus() && m_device->resetBus();
}

void CommControl::setDTREnable(bool high)
{
    if (SerialDevice *device = m_device ? m_device.data() : m_ports.device(m_commPort))
        device->setDtr(high);
    m_dtr = high;
}

SerialDevice *CommControl::requireOpen() const
{
    if (!m_device)
        throw commerrors::notOpen();
    return m_device;
}

void CommControl::setOutput(const QByteArray &frame)
{
    requireOpen()->write(frame);
}

QString CommControl::Input()
{
    return QString::fromLatin1(requireOpen()->read());
}

QString CommControl::peekInput()
{
    return QString::fromLatin1(requireOpen()->peek());
}

int CommControl::InBufferCount()
{
    return requireOpen()->waiting();
}

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

// How many characters wait at the port now; -1 once it can no longer be asked (closed, failing).
int waitingNow(SerialDevice *device)
{
    try {
        return device ? device->waiting() : -1;
    } catch (const core::Failure &) {
        return -1;
    }
}

// Whether what waits reads as a whole reply once the line is quiet: it ends with a line feed, as
// a board ends its replies, or it is a notice's "CC" alone, whose text follows after a silence of
// its own. Anything else may be a reply held up on its way.
bool looksWhole(SerialDevice *device)
{
    try {
        const QByteArray text = device->peek();
        return text.endsWith('\n') || text == "CC";
    } catch (const core::Failure &) {
        return true; // nothing more can be read: there is nothing to wait for
    }
}

} // namespace

void CommControl::awaitSilence(Clock::time_point deadline)
{
    // It sleeps a whole 3.5-character gap at a time and then counts what waits, one question to
    // the driver, rather than waking at every character: one wake-up per 3.6 ms of reply instead of
    // one per 1.04 ms, since each wake-up costs processor time. After a gap that brought nothing,
    // text ending with a line feed is whole (the line has been silent for between one and two
    // gaps); other text waits on, woken by its next character, until the line has been silent for
    // the longer gap. A full receive buffer's worth is read at once: no reply is that long, and
    // waiting on would only let the line pour on.
    using namespace linetiming;
    const auto left = [deadline] { return std::max(nanoseconds::zero(), deadline - Clock::now()); };
    int seen = waitingNow(m_device);
    while (seen >= 0 && seen < SerialDevice::kInBufferSize && left() > nanoseconds::zero()) {
        letLineRun(std::min<nanoseconds>(kSilentGap, left()));
        const int now = waitingNow(m_device);
        if (now != seen) {
            seen = now;
            continue;
        }
        if (looksWhole(m_device)
            || !waitForInput(std::min<nanoseconds>(kHeldUpGap - kSilentGap, left())))
            return;
        seen = waitingNow(m_device);
    }
}

CommControl::WholeRead CommControl::readWhole(Clock::time_point since)
{
    awaitSilence(since + linetiming::kPauseCap);
    WholeRead read;
    read.text = Input();
    try {
        read.left = requireOpen()->waiting();
    } catch (const core::Failure &failure) {
        read.countFailed = failure;
        return read;
    }
    if (read.left > 0) {
        try {
            read.leftText = peekInput();
        } catch (const core::Failure &failure) {
            read.lookFailed = failure;
        }
    }
    return read;
}

QString CommControl::readNoticeText()
{
    const Clock::time_point deadline = Clock::now() + linetiming::kPauseCap;
    if (waitForInput(linetiming::kPauseCap))
        awaitSilence(deadline);
    return Input();
}

bool CommControl::waitForInput(std::chrono::nanoseconds timeout)
{
    return m_device && m_device->waitForCharacters(timeout);
}

void CommControl::letLineRun(std::chrono::nanoseconds time)
{
    if (m_device)
        m_device->letLineRun(time);
}

void CommControl::drainOutput()
{
    if (m_device)
        m_device->drainOutput();
}

void CommControl::retryReceiveLater()
{
    if (!m_device || m_retry.isActive())
        return;
    m_retry.start(m_retryMs);
    m_retryMs = std::min(m_retryMs * 2, kRetryLongestMs);
}

void CommControl::retryReceive()
{
    if (!m_device)
        return;
    try {
        if (m_device->waiting() > 0)
            postReceive();
    } catch (const core::Failure &failure) {
        qCDebug(lcLink) << "receive retry: the port still fails:" << failure.description();
        retryReceiveLater(); // still failing: look again later, without a line in the log
    }
}

void CommControl::attach(SerialDevice *device)
{
    m_device = device;
    ++m_generation;
    m_receivePosted = false;
    m_retryMs = kRetryFirstMs;
    connect(device, &SerialDevice::lineEvent, this, &CommControl::onLineEvent);
    connect(device, &SerialDevice::busTraffic, this, &CommControl::busTraffic);
    connect(device, &SerialDevice::lost, this, [this](int number, const QString &description) {
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(
            this,
            [=] {
                if (generation != m_generation || !m_device)
                    return;
                try {
                    m_device->close();
                } catch (const core::Failure &) {
                }
                detach();
                emit deviceLost(number, description);
                emit portClosed();
            },
            Qt::QueuedConnection);
    });
}

void CommControl::detach()
{
    if (m_device)
        disconnect(m_device, nullptr, this, nullptr);
    m_device = nullptr;
    ++m_generation;
    m_receivePosted = false;
    m_retry.stop();
}

void CommControl::onLineEvent(int code)
{
    if (code == commevent::Receive) {
        m_retryMs = kRetryFirstMs; // new characters: a port that reads again is retried soon
        if (m_device && m_device->announcedInEventLoop())
            receiveInThisTurn();
        else
            postReceive();
        return;
    }
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this, [=] { deliver(code, generation); }, Qt::QueuedConnection);
}

void CommControl::receiveInThisTurn()
{
    // The event loop itself told of the characters, so no handler is running beneath this one but
    // perhaps the serial handler (whose own reads announce nothing): the receive event is handled
    // now, in the same turn of the loop, rather than after another trip through the queue. A
    // receive event already queued handles them instead.
    if (m_delivering || m_receivePosted) {
        postReceive();
        return;
    }
    deliver(commevent::Receive, m_generation);
}

void CommControl::postReceive()
{
    // One receive notification waits in the queue at a time: the receive path reads all that
    // waits, so further arrivals before it runs need no notification of their own.
    if (m_receivePosted)
        return;
    m_receivePosted = true;
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this, [=] { deliver(commevent::Receive, generation); }, Qt::QueuedConnection);
}

void CommControl::deliver(int code, quint64 generation)
{
    if (generation != m_generation || !m_device)
        return; // the port was closed since the event happened
    if (code == commevent::Receive)
        m_receivePosted = false;
    const QScopedValueRollback<bool> delivering(m_delivering, true);
    emit OnComm(code);
}

} // namespace kestrel::link
