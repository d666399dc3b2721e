#pragma once

#include "core/failure.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace kestrel::link {

// One serial line as the serial control drives it: a real port, a port over the network, the
// virtual board or the test fake. The console cannot tell them apart. The contract below is kept
// here, once, by the public operations; a backend fills in the protected hooks for its own line.
//
// Opening and closing
// - open() sets 9600 baud (or the rate set with setBaudRate(), for an MDB-USB interface's 115200),
//   8 data bits, no parity, 1 stop bit and applies the DTR level last set.
//   It throws a Failure when the line cannot be opened; the device is then closed.
// - close() ends the line; closing a closed device is no failure. Characters not yet read are
//   dropped.
//
// Modem lines
// - setDtr() raises or drops DTR at once while open; while closed the level is kept for the next
//   open. A backend without modem lines (a pty, a raw network port) remembers the level and does
//   not fail: there is simply no DTR to drive, and no CTS change will ever come.
//
// Receiving. The device takes in what its driver holds whenever it is asked:
// - waiting() is the number of characters received and not yet read, counting those the driver
//   holds at the moment of the call, not only those an event loop has copied. Counting may leave
//   them in the driver: a pause that counts the characters of a reply still arriving asks the
//   driver one question a look, as cheaply as a program can.
// - read() returns all of those characters and removes them; peek() returns them and keeps them.
// - The device holds at most kInBufferSize characters taken in and not yet read; the rest wait in
//   the driver until a read makes room. A line that delivers faster than the console reads (a
//   device server emptying its buffer, a port that is no board at all) thus costs a read of at
//   most that size and never more memory: a network peer is held back by TCP's own flow control,
//   and a serial driver's buffer fills as it does under any slow reader. A read that leaves
//   characters behind in the driver is followed by a receive announcement, as they are there.
// - waitForCharacters() blocks, handling no event, until further characters have reached the
//   driver or the timeout passes; it takes them in and tells whether any came. It never throws:
//   a closed or lost device has nothing more to give.
// - letLineRun() blocks for the time given, handling no event, while the line goes on delivering
//   to the driver; it takes nothing in. A line that takes no time (the test fake) returns at once.
//   With waiting() it makes the cheapest wait for a reply to end: sleep a gap, count, again.
// - Every character received is announced by lineEvent(Receive) at least once, unless a read,
//   peek, wait or count of the console's own took it in first; the console's receive path then
//   sees it there. While the event loop itself announces them (the driver's descriptor became
//   readable), announcedInEventLoop() is true: the receive event may be handled in that same turn
//   of the loop.
//
// Sending
// - write() puts every byte on the line, in order, unchanged (0x00 and 0xFF included), and throws
//   a Failure when it cannot.
// - drainOutput() blocks until the last byte written has left on the line (a 12-byte frame takes
//   12.5 ms at 9600 baud), so that DTR never falls while a frame is still going out. It never
//   throws.
//
// Events and loss
// - lineEvent() reports what happens on the line by event code (commevents.h): characters
//   received, each CTS change, line errors.
// - lost() is raised once when the device goes away while open: a USB adapter pulled, the far side
//   of a pty or a network connection closed. It is never raised for a device that is still there,
//   whatever its reads return. After it nothing more is taken in: waiting(), read() and peek()
//   give only what was taken in before, and write() throws, until the device is closed; it may
//   then be opened again.
// Every other failing operation throws a Failure with a number and a description (commerrors.h).
// What a bus master board reports of the bus (SerialDevice::busTraffic).
namespace bus {
enum Traffic { Request, Answer, Ack, Nak, Reset };
}

class SerialDevice : public QObject
{
    Q_OBJECT
public:
    // The public operations, as the hooks around them name them.
    enum class Operation { Open, Close, IsOpen, SetDtr, Write, Drain, Read, Peek, Waiting, Wait };

    // The receive buffer's size: far above the longest reply (109 characters) and a minute of a
    // 9600-baud line, so that only a line no board drives ever fills it.
    static constexpr int kInBufferSize = 1 << 16;

    explicit SerialDevice(QString name, QObject *parent = nullptr);

    QString name() const { return m_name; }

    void open();
    void close();
    bool isOpen() const;

    void setDtr(bool high);
    bool dtr() const { return m_dtr; }

    void write(const QByteArray &bytes);
    void drainOutput();

    QByteArray read();
    QByteArray peek();
    int waiting();
    bool waitForCharacters(std::chrono::nanoseconds timeout);
    void letLineRun(std::chrono::nanoseconds time);

    // The line's rate from the next open on; 9600 unless set. A line with no rate of its own (the
    // virtual board, a raw network port) keeps it and goes on as before.
    void setBaudRate(qint32 baud) { m_baud = baud; }
    qint32 baudRate() const { return m_baud; }

    // A board that is itself the bus master (an MDB-USB interface) can reset the bus: every
    // peripheral starts afresh. Others cannot, and say so.
    virtual bool canResetBus() const { return false; }
    // Resets the bus now (open and not lost); false when the device cannot.
    virtual bool resetBus() { return false; }

    bool isLost() const { return m_lost.has_value(); }
    // The receive buffer holds kInBufferSize characters: nothing more is taken in until a read.
    bool full() const { return m_received.size() >= kInBufferSize; }
    bool announcedInEventLoop() const { return m_announcingInLoop; }

signals:
    void lineEvent(int code);
    void lost(int number, const QString &description);
    // A line of the device's own for the action log: a board played in software telling its
    // interface's version, a peripheral that stopped answering, a line it could not read. Raised
    // while the device opens, or from the event loop, never inside a read of the console's.
    void told(const QString &line);
    // What went on the bus, from a board that is itself the bus master: a request (its address
    // byte and data), the answer it got (the peripheral's address and data), an ACK or a NAK (no
    // answer), a bus reset. `poll` marks the board's own polls among the requests.
    void busTraffic(int kind, const QByteArray &bytes, bool poll);

protected:
    // The backend's own line. The base calls these only in the states named.
    virtual void openLine() = 0;                         // closed; throws when it cannot
    virtual void closeLine() = 0;                        // any state; never throws
    virtual void driveDtr(bool high) = 0;                // open and not lost
    virtual void writeLine(const QByteArray &bytes) = 0; // open and not lost
    virtual void drainLine() = 0;                        // open and not lost; never throws
    // What the driver holds now, at most `most` characters (at least 1), without waiting (open and
    // not lost); the rest stays in the driver. A backend whose characters come through arrived()
    // returns nothing here, after letting its driver deliver as far as room() allows.
    virtual QByteArray takeFromDriver(int most) = 0;
    // Blocks until the driver may hold more, or the timeout passes (open and not lost); true when
    // something came, which may be no line character (a Telnet command, say).
    virtual bool waitOnDriver(std::chrono::nanoseconds timeout) = 0;
    // How many characters the driver holds now, left there, when one question to the driver tells
    // (open and not lost); nothing when it cannot say, and waiting() then takes them in to count.
    virtual std::optional<int> countInDriver() { return std::nullopt; }
    // Blocks for the time given while the line delivers (open and not lost).
    virtual void sleepOnLine(std::chrono::nanoseconds time);

    // Around every public operation: a backend that can fail an operation as a whole throws in
    // entering() (the test fake); left() follows an operation that succeeded.
    virtual void entering(Operation) const { }
    virtual void left(Operation) const { }

    // For backends whose driver hands characters over on its own: they are kept for the next read,
    // and announced unless a read of the console's own is taking them in. Such a backend hands over
    // no more than room() at a time.
    void arrived(const QByteArray &bytes);
    int room() const { return kInBufferSize - int(m_received.size()); }
    // The same, for characters the event loop's own notification of the driver handed over.
    void arrivedInEventLoop(const QByteArray &bytes);
    // Characters wait in the driver, to be taken in by the next read: announced the same way.
    void announceArrival();
    // The same, called from the event loop's own notification of the driver (a socket notifier),
    // never from inside an operation of the console's.
    void announceArrivalInEventLoop();
    // The device went away while open: raised once, with the failure that writes then throw.
    void lose(const core::Failure &failure);

private:
    void takeIn();

    QString m_name;
    qint32 m_baud = 9600;
    bool m_open = false;
    bool m_dtr = false;
    bool m_takingIn = false;
    bool m_announcingInLoop = false;
    std::optional<core::Failure> m_lost;
    QByteArray m_received; // taken in, not yet read
};

} // namespace kestrel::link
