#pragma once

#include "link/serialdevice.h"

#include <QTimer>

#include <optional>

#include <qt_windows.h>

class QWinEventNotifier;

namespace kestrel::link {

// A real serial port on Windows (COM1, COM12, a USB adapter's port) at 9600 8-N-1 without flow
// control, on the Win32 serial API. Reads take what the driver holds at that moment (its input
// queue, as ClearCommError counts it), without waiting; the driver's events (a character
// received, a CTS change, a line error) come through WaitCommEvent, watched from the event loop.
// A port whose driver has no modem lines (a port redirected to a pipe or a pseudo-terminal)
// refuses DTR: that is no failure, and no CTS change will come.
//
// Where the driver refuses the event wait (Wine's serial layer on a pseudo-terminal or on a port
// without line counters), the first character of a reply is waited for by a read of one
// character that stays pending while the line is idle, so that an idle console does not wake at
// all; the console's own read of the reply starts that wait again. Characters announced and not
// read, and CTS while a frame waits for it, are looked at every 2 ms; the modem lines, where the
// driver has them, every 20 ms while idle.
class WinSerialDevice : public SerialDevice
{
    Q_OBJECT
public:
    explicit WinSerialDevice(QString portName, QObject *parent = nullptr);
    ~WinSerialDevice() override;

    // "COM7" and "\\.\COM12" alike, as CreateFile takes them.
    static QString devicePath(const QString &portName);

protected:
    void openLine() override;
    void closeLine() override;
    void driveDtr(bool high) override;
    void writeLine(const QByteArray &bytes) override;
    void drainLine() override;
    QByteArray takeFromDriver(int most) override;
    bool waitOnDriver(std::chrono::nanoseconds timeout) override;
    std::optional<int> countInDriver() override;

private:
    // Asks the driver for its next event; handled in onCommEvent when it comes.
    void watch();
    void onCommEvent();
    // The driver's input queue, and its line errors since the last look; false when the port is gone.
    bool look(DWORD &queued, DWORD &errors);
    void reportErrors(DWORD errors);
    void lost(DWORD error);
    enum class Direction { In, Out };
    // Reads or writes `size` bytes; the error, or ERROR_SUCCESS, and how many moved.
    DWORD transfer(Direction direction, char *data, DWORD size, DWORD &moved);
    // How characters are learnt of: the driver's events; a pending read of the next character;
    // or, where the driver refuses both, a look at its input queue every 2 ms.
    enum class Receive { Events, FirstCharacter, Polled };
    // Starts the pending read of the next character, unless one is pending already.
    void waitForFirst();
    // Starts that read with timeouts that make it wait, and puts the console's back; the error,
    // or ERROR_SUCCESS.
    DWORD startFirstRead();
    // The character the pending read took, if it has ended; with `cancel`, a read still pending
    // is ended first, so that no read of the console's own overtakes it.
    QByteArray takeFirst(bool cancel);
    void onFirstCharacter();
    bool firstHasEnded() const;
    // Starts, retimes or stops the look at the input queue and the modem lines.
    void schedulePoll(bool dtrHigh);
    void pollDriver();

    HANDLE m_handle = INVALID_HANDLE_VALUE;
    OVERLAPPED m_eventWait{};
    DWORD m_eventMask = 0;
    QWinEventNotifier *m_notifier = nullptr;
    bool m_hasModemLines = true;
    Receive m_receive = Receive::Events;
    OVERLAPPED m_firstWait{};
    char m_first = 0;
    bool m_firstPending = false;
    QWinEventNotifier *m_firstNotifier = nullptr;
    bool m_unread = false;         // characters announced that no read has taken in yet
    bool m_hasModemStatus = false; // the driver tells CTS (looked at where events are refused)
    QTimer m_poll;
    bool m_cts = false;
};

} // namespace kestrel::link
