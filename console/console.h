#pragma once

#include "commands/commandtables.h"
#include "console/escrowtoggle.h"
#include "console/linepause.h"
#include "console/logfile.h"
#include "console/pendingframes.h"
#include "console/receivepath.h"
#include "console/recogniser.h"
#include "console/reply.h"
#include "console/replyhistory.h"
#include "console/replystate.h"
#include "console/sendroutine.h"
#include "console/tallies.h"
#include "core/caption.h"
#include "core/linelistmodel.h"
#include "link/commcontrol.h"

#include <QObject>

#include <functional>

namespace kestrel::console {

// What a console is built with: where its log file is, the clock its log lines read, and the
// serial handler's busy pauses (benchmarks and fuzzers measure the console without them, tests
// with a short one).
struct ConsoleSettings
{
    QString logPath = LogFile::defaultPath();
    LogFile::Clock clock = &LogFile::wallClock;
    std::int32_t pauseIterations = builtInPause();
};

// The console without a window: everything the main window owns that lasts (the serial control,
// the lists and labels, the tallies and money, the log file, the frames waiting to go out, what is
// known of each reply) and the handlers that work on them. Its parts are its own: the window, test
// plans, sessions, tests, benchmarks and fuzzers press, send, pick ports and clear through the
// methods below, read what it shows by control name, and listen to its signals. Every reply it
// reads comes out once, counted and decoded, as a Reply (replyRead).
class Console : public QObject
{
    Q_OBJECT
public:
    using Settings = ConsoleSettings;

    explicit Console(link::PortMap &ports, Settings settings = {}, QObject *parent = nullptr);

    // ---- start-up and the operator's clicks ----
    // The console as it starts: the money label, the coin and bill tallies with their rows at 0, the
    // total at 0, DTR low. Each step under the caller's trap (the load step's).
    void startUp(core::Trap &trap);
    // A command button of the tables: its frame queued through the send routine. Tells whether
    // the frame now waits to go out (else its error line is in the action log).
    bool press(const commands::CommandRow &row);
    // The escrow toggle (`cmdDTRtoggle`): the frame its caption says, then the caption flips.
    bool pressEscrow();
    // A command composed from the command set, or raw bytes, queued as a button's frame is; its
    // line in the action log is `name`.
    bool send(const QByteArray &frame, const QString &name);
    // File > "Bus Reset" and a plan's `reset bus`: the open port's board resets the bus, when it is
    // the bus master (an MDB-USB interface). Tells whether it did; the action log says either way.
    bool resetBus();
    bool canResetBus() const { return comInterface.canResetBus(); }
    // "Comm1" to "Comm4" picked: the port now open closed, port N opened. A failing step writes its
    // error line and calls `disableOption` (that option is greyed until the program restarts).
    void selectPort(int port, const std::function<void()> &disableOption = {});
    // Closes the port; closing a closed port is no failure. Throws a Failure as the serial control
    // does, for the caller's trap (the Exit steps).
    void closePort();
    // "Clear All": the tallies, the raw replies, the action log, the debugging values, the total,
    // the money label and the status line back to their start.
    void clearAll();
    void clearCoinTotals(); // "Clear" on the Coin Changer panel
    void clearBillTotals(); // "Clear" on the Bill Validator panel
    void clearReplies();    // `Command3`: the raw replies emptied
    void clearUsbResults();
    // The serial control's OnComm handler, by the name the control gives it: one event of the line
    // (link/commevents.h), handled to its end. The control raises it from the event loop.
    void OnComm(int event);

    // ---- what it shows ----
    // The lists and labels, by control name, as the window shows them; nullptr for a name that is
    // none of them. The window selects rows in a list; nothing else writes to them.
    core::LineListModel *list(const QString &name);
    core::TextCaption *caption(const QString &name);
    const ReplyState &state() const { return m_state; }
    qint64 totalCents() const { return m_state.TotalReceived.cents(); }
    QString escrowCaption() const { return cmdDTRtoggle.text(); }
    // The action log, for the window's own handlers (documentation links, capture messages) and
    // for the load step's trap.
    core::ActionLog &log() { return m_state.log; }

    // ---- the port and the frames ----
    bool portOpen() const { return comInterface.PortOpen(); }
    bool portOpening() const
    {
        return comInterface.opening();
    } // a network port waits for its server
    int commPort() const { return comInterface.CommPort(); }
    QString portName() const { return comInterface.portName(); }
    int framesWaiting() const { return m_pendingFrames.count(); }
    // The log file's path; a test or fuzzer moves it to provoke a failing write.
    QString logPath() const { return m_logFile.path(); }
    void setLogPath(const QString &path) { m_logFile.setPath(path); }

    // ---- what is known of the replies ----
    // What is known of the three peripherals (their SETUP replies), for composing a command.
    const mdb::Known &known() const { return m_history.known(); }
    // The reply at a row of the raw replies, decoded ("Reply details").
    Reply replyAt(int row) const;

    // While the serial handler runs: what it changes is shown once it has handled its event.
    bool handlingEvent() const { return m_handling; }

signals:
    // One reply read, counted, logged and decoded: every listener takes this one value.
    void replyRead(const console::Reply &reply);
    // A command frame has left the port; `logLine` is the line its press wrote.
    void frameWritten(const QByteArray &frame, const QString &logLine);
    // A line was added to the action log.
    void logged(const QString &line);
    // What went on the bus, when the port's board is the bus master (link::bus::Traffic).
    void busTraffic(int kind, const QByteArray &bytes, bool poll);
    // A SETUP reply changed what is known of a peripheral.
    void knownChanged();
    void portOpened();
    void portClosed(); // by the program, or its device gone
    void deviceLost(int number, const QString &description);
    // The serial handler has handled one event (a receive pass, a handshake): what it wrote to
    // the lists belongs to that event.
    void eventHandled();

private:
    void transmit(core::Trap &trap);

    // The serial control, the lists the replies do not touch and the escrow toggle's caption keep
    // the names the main window gives them.
    link::CommControl comInterface;
    ReplyState m_state; // what the replies change: lists, labels, total, action log
    Tallies m_tallies{m_state};
    ReplyRecogniser m_recogniser{m_state};
    LogFile m_logFile;
    ReplyHistory m_history;
    std::int32_t m_pause;
    ReceivePath m_receivePath;
    // The lists the replies do not touch.
    core::LineListModel lstUSBResults, List2;
    // The escrow toggle's caption, which is its state.
    core::TextCaption cmdDTRtoggle{QString::fromLatin1(commands::kEscrowOn.caption)};
    // The command frames waiting for their handshakes.
    PendingFrames m_pendingFrames{comInterface, m_state.log};
    SendRoutine m_send{m_pendingFrames, comInterface, m_state.log};
    EscrowToggle m_escrow{m_send, cmdDTRtoggle};
    bool m_handling = false;
};

} // namespace kestrel::console
