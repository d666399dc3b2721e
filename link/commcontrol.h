#pragma once

#include "core/failure.h"
#include "link/portmap.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

namespace kestrel::link {

// The console's serial control, `comInterface`: the one path to the interface board. It selects a
// port by number, opens and closes it, drives DTR, writes frames, reads what the board sends, and
// raises OnComm on the user-interface thread once per event the line reports. OnComm is delivered
// from the event loop, never from inside another handler, so its handler is never re-entered: an
// event that happens while the handler runs waits in the event queue until it returns. Characters
// that the event loop itself announces (a port's notifier) are handled in that same turn of the
// loop. Every failing access throws a Failure.
class CommControl : public QObject
{
    Q_OBJECT
public:
    explicit CommControl(PortMap &ports, QObject *parent = nullptr);
    ~CommControl() override; // releases the port

    int CommPort() const { return m_commPort; }
    void setCommPort(int port); // 1 to 4; only while the port is closed
    // The device behind the selected port ("COM3", "/dev/ttyUSB0", "virtual").
    QString portName() const { return m_ports.name(m_commPort); }

    bool PortOpen() const;
    // While a port is being opened (a network port waits for its server meanwhile).
    bool opening() const { return m_opening; }
    void setPortOpen(bool open); // True opens CommPort; False closes (no failure when closed)

    bool DTREnable() const { return m_dtr; }
    void setDTREnable(bool high); // kept while closed and applied when the port opens

    // A bus reset by the open port's board, when it is the bus master: false when the port is
    // closed or its board cannot.
    bool canResetBus() const;
    bool resetBus();

    void setOutput(const QByteArray &frame);
    QString Input();     // every character waiting, removed
    QString peekInput(); // every character waiting, left for the next Input
    int InBufferCount();
    // The serial control's InputLen, by its own name, as the debugging panel shows it: always 0, for
    // no limit (every Input takes all that waits); nothing sets it.
    static constexpr int InputLen() { return 0; }

    // One read of a whole reply: the text, and what waits after it (the debugging panel's count and
    // content, and the receive loop's next test). A count or a look that fails after the read is
    // kept as its failure, for the caller's trap to report; the read itself throws.
    struct WholeRead
    {
        QString text;
        int left = -1;    // characters waiting after the read
        QString leftText; // those characters, left waiting
        std::optional<core::Failure> countFailed, lookFailed;
    };
    // Blocks, handling no event, until what waits is a whole reply: the line has been silent for
    // 3.5 character times after a line feed, or 20 ms after any other character (linetiming.h), or
    // the pause's cap has passed since `since`. Then reads all that waits, counts what came
    // meanwhile and looks at it. The receive path's one call down to the line for each read.
    WholeRead readWhole(std::chrono::steady_clock::time_point since);
    // A free-text notice's text, which the board sends after its "CC" following a silence of its
    // own: waits for its first character, then for the line to fall silent, all within the cap;
    // then reads what came (nothing, when none did).
    QString readNoticeText();

    // Blocks, handling no event, until more characters reach the port or the timeout passes;
    // tells whether any came. False when no port is open. Never throws.
    bool waitForInput(std::chrono::nanoseconds timeout);
    // Blocks, handling no event, for the time given while the line goes on delivering; nothing
    // is taken in. At once when no port is open.
    void letLineRun(std::chrono::nanoseconds time);
    // Blocks until the last byte written has left on the line. Nothing when no port is open.
    void drainOutput();
    // The receive path could not look at or read what waits (a failing count or read): a receive
    // notification follows later if characters still wait, after a back-off that doubles while the
    // port keeps failing, so that a failing port is retried without spinning.
    void retryReceiveLater();
    // The receive path stopped with characters still waiting, to let the event loop turn: the
    // receive notification comes again on the loop's next turn.
    void receiveAgain() { postReceive(); }

    static constexpr int kRetryFirstMs = 10;
    static constexpr int kRetryLongestMs = 1000;

signals:
    // One event the line reported (commevents.h), delivered from the event loop.
    void OnComm(int event);
    // The open device went away; the port is closed.
    void deviceLost(int number, const QString &description);
    // The open device's own line for the action log (SerialDevice::told).
    void told(const QString &line);
    // The open device's report of the bus it drives (SerialDevice::busTraffic).
    void busTraffic(int kind, const QByteArray &bytes, bool poll);
    // The port was opened.
    void portOpened();
    // The port was closed: by the program, or because its device went away.
    void portClosed();

private:
    void attach(SerialDevice *device);
    void detach();
    SerialDevice *requireOpen() const;
    void onLineEvent(int code);
    void deliver(int code, quint64 generation);
    void postReceive();
    void receiveInThisTurn();
    void retryReceive();
    void awaitSilence(std::chrono::steady_clock::time_point deadline);

    PortMap &m_ports;
    int m_commPort = 1;
    bool m_dtr = false;
    QPointer<SerialDevice> m_device; // the open device, or null
    quint64 m_generation = 0;        // events posted before a close are dropped
    bool m_receivePosted = false;
    bool m_delivering = false; // OnComm is being handled
    bool m_opening = false;
    QTimer m_retry;
    int m_retryMs = kRetryFirstMs;
};

} // namespace kestrel::link
