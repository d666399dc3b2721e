#include "sim/mdbusbboard.h"

#include "core/text.h"
#include "link/commerrors.h"
#include "link/commevents.h"
#include "mdb/mdb.h"

#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

namespace kestrel::sim {

namespace {

using Clock = std::chrono::steady_clock;

// A request as the interface takes it: "R,0B", "R,0F,0502" (Generic Master, Request Command Group).
QByteArray requestLine(const QByteArray &frame)
{
    if (frame.isEmpty())
        return QByteArrayLiteral("R,RESET\n");
    QByteArray line = "R," + frame.left(1).toHex().toUpper();
    if (frame.size() > 1)
        line += ',' + frame.mid(1).toHex().toUpper();
    return line + '\n';
}

// A line as the action log shows it: control characters escaped.
QString shown(const QByteArray &line)
{
    return core::escapedText(QString::fromLatin1(line));
}

// The peripheral's data in an answer line "p,5007": pairs of hex digits, at least one.
std::optional<QByteArray> answerData(const QByteArray &digits)
{
    static const QRegularExpression pairs(QStringLiteral("^([0-9A-Fa-f]{2})+$"));
    if (!pairs.match(QString::fromLatin1(digits)).hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(digits);
}

constexpr mdb::Peripheral kPolled[] = {mdb::Peripheral::Changer, mdb::Peripheral::Validator,
                                       mdb::Peripheral::Reader};

} // namespace

MdbUsbBoard::MdbUsbBoard(std::unique_ptr<link::SerialDevice> line, QObject *parent)
    : link::SerialDevice(QStringLiteral("mdb-usb:") + line->name(), parent)
    , m_line(std::move(line))
    , m_watched{{{kPolled[0], {}, false}, {kPolled[1], {}, false}, {kPolled[2], {}, false}}}
{
    m_line->setParent(nullptr);
    m_ctsTimer.setSingleShot(true);
    m_ctsTimer.setInterval(kCtsDelayMs);
    connect(&m_ctsTimer, &QTimer::timeout, this, [this] {
        if (isOpen() && !isLost())
            emit lineEvent(link::commevent::CtsChange);
    });
    m_pollTimer.setInterval(kPollEveryMs / int(std::size(kPolled)));
    connect(&m_pollTimer, &QTimer::timeout, this, &MdbUsbBoard::pollNext);
    m_answerTimer.setSingleShot(true);
    m_answerTimer.setInterval(kAnswerMs);
    connect(&m_answerTimer, &QTimer::timeout, this, &MdbUsbBoard::interfaceSilent);
    // The interface's lines are handled from the event loop, never inside the line's own
    // operation that announced them.
    connect(
        m_line.get(), &link::SerialDevice::lineEvent, this,
        [this](int code) {
            if (code == link::commevent::Receive)
                service();
        },
        Qt::QueuedConnection);
    connect(m_line.get(), &link::SerialDevice::lost, this,
            [this](int number, const QString &description) {
                if (isOpen() && !isLost())
                    lose(core::Failure(number, description));
            });
}

MdbUsbBoard::~MdbUsbBoard()
{
    closeLine();
}

QString MdbUsbBoard::ask(const QByteArray &line, const char *expected)
{
    m_line->write(line);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kAnswerMs);
    QByteArray other;
    for (;;) {
        m_partial += m_line->read();
        while (const std::optional<QByteArray> line = takeLine()) {
            const QByteArray &got = *line;
            if (got.startsWith(expected))
                return QString::fromLatin1(got.mid(qstrlen(expected)));
            if (other.isEmpty() && !got.isEmpty())
                other = got;
        }
        if (m_partial.size() > kLongestLine) {
            other = m_partial.left(40);
            m_partial.clear();
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            break;
        m_line->waitForCharacters(deadline - now);
    }
    const QString asked = QString::fromLatin1(line.trimmed());
    throw link::commerrors::setupFailed(
        name(), other.isEmpty() && m_partial.isEmpty()
                    ? QStringLiteral("no MDB-USB interface: nothing answered %1 within %2 s")
                          .arg(asked)
                          .arg(kAnswerMs / 1000)
                    : QStringLiteral("no MDB-USB interface: it answered %1 with \"%2\"")
                          .arg(asked, shown(other.isEmpty() ? m_partial.left(40) : other)));
}

void MdbUsbBoard::openLine()
{
    m_partial.clear();
    m_toConsole.clear();
    m_frames.clear();
    m_inFlight.reset();
    m_pollDue = false;
    m_nextPoll = 0;
    m_line->setBaudRate(kBaud);
    // A USB ACM interface sends only while its host holds DTR up.
    m_line->setDtr(true);
    m_line->open();
    try {
        // Generic Master, Master Command Group: M,1 starts master mode.
        m_version = ask("V\n", "v,");
        const QString master = ask("M,1\n", "m,");
        if (master != QLatin1String("ACK"))
            throw link::commerrors::setupFailed(
                name(), QStringLiteral("the interface refused master mode: m,%1").arg(master));
    } catch (const core::Failure &) {
        m_line->close();
        throw;
    }
    for (Watched &w : m_watched) {
        w.lastAnswer.start();
        w.toldMissing = false;
    }
    m_pollTimer.start();
    m_lastPoll.start();
    emit told(QStringLiteral("MDB-USB interface %1, master mode on").arg(m_version));
}

void MdbUsbBoard::closeLine()
{
    m_pollTimer.stop();
    m_lastPoll.invalidate();
    m_answerTimer.stop();
    m_ctsTimer.stop();
    m_dtrSeen = false;
    m_frames.clear();
    m_inFlight.reset();
    m_toConsole.clear();
    if (m_line->isOpen() && !m_line->isLost()) {
        try {
            m_line->write(QByteArrayLiteral("M,0\n"));
            m_line->drainOutput();
        } catch (const core::Failure &) {
        }
    }
    m_line->close();
}

void MdbUsbBoard::driveDtr(bool high)
{
    const bool rising = high && !m_dtrSeen;
    m_dtrSeen = high;
    // As a board does: a raised DTR is granted with a CTS change a moment later.
    if (rising)
        m_ctsTimer.start();
}

void MdbUsbBoard::writeLine(const QByteArray &bytes)
{
    m_frames.append({bytes, false});
    pump();
}

bool MdbUsbBoard::resetBus()
{
    if (!isOpen() || isLost())
        return false;
    m_frames.append({QByteArray(), false});
    pump();
    return true;
}

QByteArray MdbUsbBoard::takeFromDriver(int most)
{
    service();
    const QByteArray taken = m_toConsole.left(most);
    m_toConsole.remove(0, taken.size());
    return taken;
}

bool MdbUsbBoard::waitOnDriver(std::chrono::nanoseconds timeout)
{
    // Waits on the interface a poll's turn at a time, so that the polls go on meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto turn = std::chrono::milliseconds(m_pollTimer.interval());
    bool came = false;
    while (m_toConsole.isEmpty() && isOpen() && !isLost()) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero())
            break;
        came = m_line->waitForCharacters(std::min<std::chrono::nanoseconds>(left, turn)) || came;
        service();
        pollIfDue();
    }
    return came || !m_toConsole.isEmpty();
}

std::optional<int> MdbUsbBoard::countInDriver()
{
    service();
    pollIfDue();
    return int(m_toConsole.size());
}

void MdbUsbBoard::pollIfDue()
{
    if (m_lastPoll.isValid() && m_lastPoll.elapsed() >= m_pollTimer.interval())
        pollNext();
}

void MdbUsbBoard::service()
{
    if (m_servicing || !isOpen() || isLost())
        return;
    m_servicing = true;
    try {
        m_partial += m_line->read();
    } catch (const core::Failure &) {
        // A line that fails a read is lost or soon will be: its own loss says so.
    }
    while (const std::optional<QByteArray> line = takeLine())
        handleLine(*line);
    if (m_partial.size() > kLongestLine) {
        tell(QStringLiteral("MDB-USB interface: a line too long to be one of its own: \"%1...\"")
                 .arg(shown(m_partial.left(40))));
        m_partial.clear();
    }
    m_servicing = false;
    pump();
}

std::optional<QByteArray> MdbUsbBoard::takeLine()
{
    const qsizetype end = m_partial.indexOf('\n');
    if (end < 0)
        return std::nullopt;
    QByteArray line = m_partial.left(end);
    m_partial.remove(0, end + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

void MdbUsbBoard::handleLine(const QByteArray &line)
{
    if (line.isEmpty())
        return;
    if (line.startsWith("p,")) {
        const QByteArray rest = line.mid(2);
        std::optional<mdb::BusAnswer> answer;
        if (rest == "ACK")
            answer = mdb::BusAnswer::ack();
        else if (rest == "NACK")
            answer = mdb::BusAnswer::none();
        else if (const std::optional<QByteArray> data = answerData(rest))
            answer = mdb::BusAnswer::of(*data);
        if (!answer) {
            tell(QStringLiteral("MDB-USB interface: a malformed line: \"%1\"").arg(shown(line)));
            // The request it answered has no answer the console can use: as if none came.
            if (m_inFlight)
                answered(mdb::BusAnswer::none());
            return;
        }
        if (!m_inFlight) {
            tell(QStringLiteral("MDB-USB interface: an answer to no request: \"%1\"")
                     .arg(shown(line)));
            return;
        }
        answered(*answer);
        return;
    }
    // A line of the interface's own (a mode switched, a version, a slave-side notice): logged.
    static const QRegularExpression own(QStringLiteral("^[a-zA-Z],[\\x20-\\x7E]*$"));
    if (own.match(QString::fromLatin1(line)).hasMatch()) {
        tell(QStringLiteral("MDB-USB interface: %1").arg(shown(line)));
        return;
    }
    tell(QStringLiteral("MDB-USB interface: a malformed line: \"%1\"").arg(shown(line)));
}

void MdbUsbBoard::answered(const mdb::BusAnswer &answer)
{
    m_answerTimer.stop();
    const Request request = *m_inFlight;
    m_inFlight.reset();
    if (request.frame.isEmpty())
        return;
    const mdb::Peripheral peripheral = mdb::peripheralOf(quint8(request.frame[0]));
    switch (answer.kind) {
    case mdb::BusAnswer::Kind::Ack:
        emit busTraffic(link::bus::Ack, {}, request.boardsPoll);
        break;
    case mdb::BusAnswer::Kind::None:
        emit busTraffic(link::bus::Nak, {}, request.boardsPoll);
        break;
    case mdb::BusAnswer::Kind::Data:
        emit busTraffic(link::bus::Answer,
                        QByteArray(1, char(mdb::addressOf(peripheral))) + answer.data,
                        request.boardsPoll);
        break;
    }
    if (Watched *w = watched(peripheral)) {
        const QString who = QStringLiteral("%1 (%2)").arg(mdb::nameOf(peripheral),
                                                          mdb::hex(mdb::addressOf(peripheral)));
        if (answer.kind != mdb::BusAnswer::Kind::None) {
            w->lastAnswer.restart();
            if (std::exchange(w->toldMissing, false))
                tell(QStringLiteral("The %1 answers again").arg(who));
        } else if (!w->toldMissing
                   && std::chrono::milliseconds(w->lastAnswer.elapsed())
                          > mdb::nonResponseTime(peripheral)) {
            w->toldMissing = true;
            tell(QStringLiteral("The %1 is not answering").arg(who));
        }
    }
    if (const std::optional<QString> text = mdb::forwarded(peripheral, answer, request.boardsPoll))
        toConsole(*text);
}

void MdbUsbBoard::tell(const QString &line)
{
    // From the event loop: the lines come while the console may be reading.
    QMetaObject::invokeMethod(
        this,
        [this, line] {
            if (isOpen())
                emit told(line);
        },
        Qt::QueuedConnection);
}

void MdbUsbBoard::toConsole(const QString &text)
{
    m_toConsole += text.toLatin1();
    announceArrival();
}

void MdbUsbBoard::pump()
{
    if (m_inFlight || m_servicing || !isOpen() || isLost())
        return;
    Request request;
    if (!m_frames.isEmpty()) {
        request = m_frames.takeFirst();
    } else if (m_pollDue) {
        m_pollDue = false;
        const mdb::Peripheral peripheral = kPolled[m_nextPoll];
        m_nextPoll = (m_nextPoll + 1) % int(std::size(kPolled));
        request = {QByteArray(1, char(mdb::pollByte(peripheral))), true};
    } else {
        return;
    }
    try {
        m_line->write(requestLine(request.frame));
    } catch (const core::Failure &failure) {
        if (!m_line->isLost())
            lose(failure);
        return;
    }
    m_inFlight = request;
    m_answerTimer.start();
    emit busTraffic(request.frame.isEmpty() ? link::bus::Reset : link::bus::Request, request.frame,
                    request.boardsPoll);
}

void MdbUsbBoard::pollNext()
{
    m_lastPoll.start();
    m_pollDue = true;
    pump();
}

void MdbUsbBoard::interfaceSilent()
{
    if (!isOpen() || isLost())
        return;
    lose(link::commerrors::deviceLost(
        name(),
        QStringLiteral("the MDB-USB interface did not answer within %1 s").arg(kAnswerMs / 1000)));
}

MdbUsbBoard::Watched *MdbUsbBoard::watched(mdb::Peripheral peripheral)
{
    for (Watched &w : m_watched)
        if (w.peripheral == peripheral)
            return &w;
    return nullptr;
}

} // namespace kestrel::sim
