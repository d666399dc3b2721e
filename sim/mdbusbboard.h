#pragma once

#include "link/serialdevice.h"
#include "mdb/boardrules.h"

#include <QElapsedTimer>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>

namespace kestrel::sim {

// The interface board played in software over an MDB-USB interface (a USB ACM serial port at
// 115200 8-N-1, /dev/ttyACM0 or a COM port): the console drives it as it drives any board, and
// it does over the interface what a board does on the bus.
//
// The interface speaks lines of ASCII, each ending in a line feed (its maker's public API pages,
// "General" and "Generic Master"):
//   V               its firmware version, answered v,VERSION,ID
//   M,1 / M,0       master mode on / off, answered m,ACK (m,NACK: a parameter it does not know)
//   R,AA,DATA       a request to a peripheral: AA its address-and-command byte, DATA its data
//                   bytes, both in hex with no blanks; the interface adds the mode bit and the
//                   checksum. Answered p,ACK (the peripheral acknowledged), p,NACK (no answer: no
//                   peripheral there) or p,DATA (the peripheral's data in hex)
//   R,RESET         a bus reset
//
// Opening asks for the version and switches master mode on; a device that does not answer as
// such an interface within a second is refused. Closing switches master mode off.
//
// As a board, it answers a raised DTR with a CTS change, sends each frame the console writes as
// one request, and polls the changer, the validator and the cashless reader in turn between them,
// each at least every kPollEveryMs. What a peripheral answers goes to the console as the board's
// reply text, by the board rules (mdb/boardrules.h) the virtual board keeps too.
class MdbUsbBoard : public link::SerialDevice
{
    Q_OBJECT
public:
    static constexpr qint32 kBaud = 115200;
    // The interface answers V, M and every request within this, or is taken for gone.
    static constexpr int kAnswerMs = 1000;
    // A peripheral is polled this often at the least; one poll goes out every third of it.
    static constexpr int kPollEveryMs = 150;
    static constexpr int kCtsDelayMs = 3;
    // The longest line the interface sends (a 36-byte block is 72 digits after "p,").
    static constexpr int kLongestLine = 256;

    // `line` is the port the interface sits on; the board opens it at 115200.
    explicit MdbUsbBoard(std::unique_ptr<link::SerialDevice> line, QObject *parent = nullptr);
    ~MdbUsbBoard() override;

    // The interface's version as it answered V ("3.1.0,0x1234"), once open.
    QString version() const { return m_version; }
    // A bus reset (R,RESET), after the frames already waiting: every peripheral resets.
    bool canResetBus() const override { return true; }
    bool resetBus() override;

protected:
    void openLine() override;
    void closeLine() override;
    void driveDtr(bool high) override;
    void writeLine(const QByteArray &bytes) override;
    void drainLine() override { }
    QByteArray takeFromDriver(int most) override;
    bool waitOnDriver(std::chrono::nanoseconds timeout) override;
    std::optional<int> countInDriver() override;

private:
    struct Request
    {
        QByteArray frame; // empty: a bus reset
        bool boardsPoll = false;
    };
    struct Watched
    {
        mdb::Peripheral peripheral;
        QElapsedTimer lastAnswer;
        bool toldMissing = false;
    };

    // Sends a line to the interface and waits for its answer there, handling no event (the
    // checks of opening).
    QString ask(const QByteArray &line, const char *expected);
    // Takes in what the interface sent and handles each whole line.
    void service();
    // The interface's next whole line from what it sent, without its line end.
    std::optional<QByteArray> takeLine();
    void handleLine(const QByteArray &line);
    void answered(const mdb::BusAnswer &answer);
    void pump();
    void pollNext();
    // A poll goes out when its turn has come, also while the console waits on the line and the
    // event loop (and the poll timer with it) does not run.
    void pollIfDue();
    void interfaceSilent();
    void toConsole(const QString &text);
    void tell(const QString &line);
    Watched *watched(mdb::Peripheral peripheral);

    std::unique_ptr<link::SerialDevice> m_line;
    QString m_version;
    QByteArray m_partial;   // the interface's line still arriving
    QByteArray m_toConsole; // reply text for the console, not yet read
    QList<Request> m_frames;
    std::optional<Request> m_inFlight;
    bool m_pollDue = false;
    int m_nextPoll = 0;
    std::array<Watched, 3> m_watched;
    bool m_dtrSeen = false;
    bool m_servicing = false;
    QTimer m_ctsTimer;
    QTimer m_pollTimer;
    QTimer m_answerTimer;
    QElapsedTimer m_lastPoll;
};

} // namespace kestrel::sim
