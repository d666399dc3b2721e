#include "console/console.h"

#include "console/portselection.h"
#include "link/commerrors.h"
#include "link/commevents.h"

#include <QScopedValueRollback>

namespace kestrel::console {

namespace {

// What the serial handler does for each event code, looked up in this order; a code not listed
// does nothing.
enum class Action { Nothing, LogLine, Transmit, Receive, DropDtr };

struct EventRow
{
    int code;
    Action action;
    const char *line;
};

constexpr EventRow kEvents[] = {
    {link::commevent::Break, Action::Nothing, nullptr},
    {link::commevent::CtsTimeout, Action::LogLine, "CTS Timeout"},
    {link::commevent::DsrTimeout, Action::LogLine, "DSR Timeout"},
    {link::commevent::Framing, Action::LogLine, "Framing Error"},
    {link::commevent::Overrun, Action::LogLine, "Comm overrun, Data Lost"},
    {link::commevent::RxOverflow, Action::LogLine, "Receive Buffer overflow"},
    {link::commevent::Parity, Action::LogLine, "Parity Error"},
    {link::commevent::TxFull, Action::Nothing, nullptr},
    {link::commevent::CdChange, Action::Nothing, nullptr},
    {link::commevent::CtsChange, Action::Transmit, nullptr},
    {link::commevent::DsrChange, Action::Nothing, nullptr},
    {link::commevent::Ring, Action::Nothing, nullptr},
    {link::commevent::Receive, Action::Receive, nullptr},
    {link::commevent::Send, Action::DropDtr, nullptr},
};

} // namespace

Console::Console(link::PortMap &ports, Settings settings, QObject *parent)
    : QObject(parent)
    , comInterface(ports)
    , m_logFile(settings.logPath, std::move(settings.clock))
    , m_pause(settings.pauseIterations)
    , m_receivePath(comInterface, m_state, m_recogniser, m_logFile, m_history,
                    settings.pauseIterations)
{
    connect(&comInterface, &link::CommControl::OnComm, this, &Console::OnComm);
    connect(&m_history, &ReplyHistory::replyRead, this, &Console::replyRead);
    connect(&m_history, &ReplyHistory::knownChanged, this, &Console::knownChanged);
    connect(&m_state.List1, &QAbstractItemModel::modelReset, &m_history, &ReplyHistory::forget);
    connect(&m_pendingFrames, &PendingFrames::frameWritten, this,
            [this](const QByteArray &frame, const QString &line) {
                m_history.frameWritten(frame);
                emit frameWritten(frame, line);
            });
    connect(&m_state.lstActionLog, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                for (int i = first; i <= last; ++i)
                    emit logged(m_state.lstActionLog.row(i));
            });
    // A port opened is a new session: the peripherals behind it may not be those of the last one.
    connect(&comInterface, &link::CommControl::portOpened, this, [this] {
        m_history.newSession();
        m_recogniser.forgetToldTypes();
        emit portOpened();
    });
    // Frames still waiting when the port closes (picked again, another picked, gone away, the
    // program ending) are never sent: each gets its button's error line.
    connect(&comInterface, &link::CommControl::portClosed, this, [this] {
        m_pendingFrames.dropAll(link::commerrors::closedBeforeSent());
        emit portClosed();
    });
    connect(&comInterface, &link::CommControl::busTraffic, this, &Console::busTraffic);
    // What a board played in software tells of itself goes in the action log as it comes.
    connect(&comInterface, &link::CommControl::told, this, [this](const QString &line) {
        core::Trap()([&] { m_state.log.appendQuietly(line); });
    });
    // A device that goes away while open (a USB adapter pulled) is reported like any failure of
    // the serial handler; the port is closed and the operator can pick it again.
    connect(&comInterface, &link::CommControl::deviceLost, this,
            [this](int number, const QString &description) {
                core::Trap()([&] {
                    m_state.log.appendQuietly(
                        errorLine(kCommunicationsError, core::Failure(number, description)));
                });
                emit deviceLost(number, description);
            });
}

void Console::startUp(core::Trap &trap)
{
    trap([&] { m_tallies.UpdateTotalRecived(); });
    trap([&] { m_tallies.InitializeCount(); });
    trap([&] { m_state.TotalReceived.reset(); });
    trap([&] { comInterface.setDTREnable(false); });
}

bool Console::press(const commands::CommandRow &row)
{
    return m_send.QueueCommandFrame(row.frame.toBytes(), QString::fromLatin1(row.logLine),
                                    QString::fromLatin1(row.errorMessage));
}

bool Console::resetBus()
{
    const bool reset = comInterface.resetBus();
    core::Trap()([&] {
        m_state.log.appendQuietly(
            reset ? QStringLiteral("Bus Reset")
                  : QStringLiteral("Bus Reset not sent: the port's board is not the bus master "
                                   "(an MDB-USB interface is)"));
    });
    return reset;
}

bool Console::pressEscrow()
{
    return m_escrow.press();
}

bool Console::send(const QByteArray &frame, const QString &name)
{
    return m_send.QueueCommandFrame(frame, name, SendRoutine::errorMessageFor(name));
}

void Console::selectPort(int port, const std::function<void()> &disableOption)
{
    console::selectPort(comInterface, port, m_state.log, disableOption);
}

void Console::closePort()
{
    comInterface.setPortOpen(false);
}

void Console::clearAll()
{
    core::Trap quiet;
    quiet([&] { m_tallies.InitializeCount(); });
    quiet([&] { m_state.lstActionLog.clear(); });
    quiet([&] { m_state.TotalReceived.reset(); });
    quiet(
        [&] { m_state.lblTotalReceived.setText(QStringLiteral("Money Received so far: $0.00")); });
    quiet([&] { m_state.lblSpecialInstruction.setText(QStringLiteral("Special Instructions:")); });
}

void Console::clearCoinTotals()
{
    m_tallies.ClearCoinTotals();
}

void Console::clearBillTotals()
{
    m_tallies.ClearBillTotals();
}

void Console::clearReplies()
{
    m_state.List1.clear();
}

void Console::clearUsbResults()
{
    lstUSBResults.clear();
}

void Console::OnComm(int event)
{
    {
        const QScopedValueRollback<bool> handling(m_handling, true);
        core::Trap trap = m_state.log.quietTrap(kCommunicationsError);
        for (const EventRow &row : kEvents) {
            if (row.code != event)
                continue;
            switch (row.action) {
            case Action::Nothing:
                break;
            case Action::LogLine:
                trap([&] { m_state.log.appendQuietly(QString::fromLatin1(row.line)); });
                break;
            case Action::Transmit:
                transmit(trap);
                break;
            case Action::Receive:
                m_receivePath.receive(trap);
                break;
            case Action::DropDtr:
                trap([&] { comInterface.setDTREnable(false); });
                break;
            }
            break;
        }
    }
    emit eventHandled();
}

void Console::transmit(core::Trap &trap)
{
    // One frame per handshake: a frame goes out only while DTR is raised, that is while a button
    // has queued a frame that the board has not taken yet, and it is taken off the queue as it
    // goes. A second CTS change for the same handshake, or a stray one, writes nothing, so a
    // dispense is never paid out twice; a frame past its bound is dropped, never sent late.
    trap([&] {
        if (!comInterface.DTREnable())
            return;
        const QByteArray frame = m_pendingFrames.takeNext();
        if (!frame.isEmpty()) {
            comInterface.setOutput(frame);
            m_pendingFrames.written(frame);
        }
    });
    pauseAfterWrite(comInterface, m_pause);
    trap([&] { comInterface.setDTREnable(false); });
    m_pendingFrames.handshakeEnded();
}

core::LineListModel *Console::list(const QString &name)
{
    using Of = core::LineListModel &(*)(Console &);
    static constexpr struct
    {
        const char *name;
        Of of;
    } kLists[] = {
        {"List1", [](Console &c) -> core::LineListModel & { return c.m_state.List1; }},
        {"lstActionLog",
         [](Console &c) -> core::LineListModel & { return c.m_state.lstActionLog; }},
        {"lstDebugging",
         [](Console &c) -> core::LineListModel & { return c.m_state.lstDebugging; }},
        {"lstDebuggingValue",
         [](Console &c) -> core::LineListModel & { return c.m_state.lstDebuggingValue; }},
        {"lstCoin", [](Console &c) -> core::LineListModel & { return c.m_state.lstCoin; }},
        {"lstCoinCount",
         [](Console &c) -> core::LineListModel & { return c.m_state.lstCoinCount; }},
        {"lstBill", [](Console &c) -> core::LineListModel & { return c.m_state.lstBill; }},
        {"lstBillCount",
         [](Console &c) -> core::LineListModel & { return c.m_state.lstBillCount; }},
        {"lstUSBResults", [](Console &c) -> core::LineListModel & { return c.lstUSBResults; }},
        {"List2", [](Console &c) -> core::LineListModel & { return c.List2; }},
    };
    for (const auto &entry : kLists)
        if (name == QLatin1String(entry.name))
            return &entry.of(*this);
    return nullptr;
}

core::TextCaption *Console::caption(const QString &name)
{
    if (name == QLatin1String("lblTotalReceived"))
        return &m_state.lblTotalReceived;
    if (name == QLatin1String("lblSpecialInstruction"))
        return &m_state.lblSpecialInstruction;
    if (name == QLatin1String(commands::kEscrowToggle))
        return &cmdDTRtoggle;
    return nullptr;
}

Reply Console::replyAt(int row) const
{
    return m_history.at(row, m_state.List1.row(row));
}

} // namespace kestrel::console
