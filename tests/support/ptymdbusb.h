#pragma once

#include "sim/fakemdbusb.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrel::test {

// The fake MDB-USB interface (sim::FakeMdbUsb) on the far side of a pseudo-terminal, answering
// from a thread of its own: the console opens path() as it would an interface's USB ACM port. A USB interface
// hands its lines over in USB packets, so lines go whole unless split() asks otherwise. Switches
// make it misbehave as interfaces and buses do.
class PtyMdbUsb
{
public:
    PtyMdbUsb();
    ~PtyMdbUsb();
    PtyMdbUsb(const PtyMdbUsb &) = delete;
    PtyMdbUsb &operator=(const PtyMdbUsb &) = delete;

    QString path() const { return m_path; }
    bool ok() const { return m_fd >= 0; }

    // Acts on the fake under its lock: insert a coin, take a peripheral off the bus...
    void act(const std::function<void(sim::FakeMdbUsb &)> &what);
    // Every answer `delay` late.
    void setSlow(std::chrono::milliseconds delay) { m_slowMs = int(delay.count()); }
    // Lines written in pieces of one to three characters, a millisecond or two apart.
    void setSplit(bool split) { m_split = split; }
    // Nothing more is answered (the interface hung), until switched back.
    void setSilent(bool silent) { m_silent = silent; }
    // A line the interface sends on its own, as it is (a line feed after it).
    void say(const QByteArray &line);
    // Closes the interface's side: the USB cable pulled.
    void vanish();
    // Every line the host has written so far.
    QByteArray heard();
    // Each line as it crossed the line, with when: the host's (`fromHost`) and the interface's.
    struct Logged
    {
        std::chrono::steady_clock::time_point at;
        bool fromHost;
        QByteArray line;
    };
    std::vector<Logged> log();

private:
    void run();
    void writeAll(const QByteArray &bytes);

    int m_fd = -1;
    QString m_path;
    std::mutex m_mutex;
    sim::FakeMdbUsb m_fake;
    QByteArray m_heard;
    QByteArray m_partial;
    std::vector<Logged> m_log;
    QByteArray m_say;
    std::atomic<int> m_slowMs{0};
    std::atomic<bool> m_split{false};
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace kestrel::test
