#pragma once

#include "capture/pcapng.h"
#include "console/console.h"

#include <QObject>

namespace kestrel::console {

// Saves the console's session as a capture Wireshark opens (pcapng, link type 300): every command
// frame as it leaves, every read of the board as it is read, each with what the console made of it
// (the action-log lines it wrote, or "not recognised") in a packet comment, and the text it read
// kept exactly in another. A read that is not hex bytes (a notice, noise, a fragment) is a packet
// of no bytes with its text in the comment, so that nothing the console saw is missing. Each packet
// is flushed as it is written. When the port's board is the bus master (an MDB-USB interface), the
// bus itself is captured: every request with its checksum, every answer, each ACK and NAK as a
// one-byte packet, a bus reset as its event; the console's frames and reads are then kept as
// comments on packets of no bytes, so that no block shows twice.
class SessionCapture : public QObject
{
    Q_OBJECT
public:
    explicit SessionCapture(Console &console, QObject *parent = nullptr);
    ~SessionCapture() override;

    // Starts a capture into the file (ending one under way). An error text, or empty.
    QString start(const QString &path);
    void stop();
    bool isCapturing() const { return m_writer.isOpen(); }
    QString path() const { return m_writer.path(); }
    int packets() const { return m_writer.packets(); }

signals:
    // Writing failed (a full disk, a pulled stick): the capture has stopped.
    void failed(const QString &error);

private:
    void frameWritten(const QByteArray &frame, const QString &logLine);
    void replyRead(const Reply &reply);
    void busTraffic(int kind, const QByteArray &bytes, bool poll);
    void write(qint64 micros, const QByteArray &packet, const QStringList &comments);

    capture::PcapngWriter m_writer;
    Console &m_console;
};

} // namespace kestrel::console
