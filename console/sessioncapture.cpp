#include "console/sessioncapture.h"

#include <chrono>

namespace kestrel::console {

using namespace capture;

namespace {
// A packet's timestamp: microseconds since 1970.
qint64 nowMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}
} // namespace

SessionCapture::SessionCapture(Console &console, QObject *parent)
    : QObject(parent)
    , m_console(console)
{
    connect(&console, &Console::frameWritten, this, &SessionCapture::frameWritten);
    connect(&console, &Console::replyRead, this, &SessionCapture::replyRead);
    connect(&console, &Console::busTraffic, this, &SessionCapture::busTraffic);
}

SessionCapture::~SessionCapture()
{
    stop();
}

QString SessionCapture::start(const QString &path)
{
    stop();
    return m_writer.open(path);
}

void SessionCapture::stop()
{
    m_writer.close();
}

void SessionCapture::frameWritten(const QByteArray &frame, const QString &logLine)
{
    if (isCapturing())
        write(nowMicros(), m_console.canResetBus() ? QByteArray() : commandPacket(frame),
              {QLatin1String(kConsoleSaw) + logLine});
}

void SessionCapture::replyRead(const Reply &reply)
{
    if (!isCapturing())
        return;
    // What the console made of the reply: the action-log lines it wrote, and the text it read.
    const QString saw = QLatin1String(kConsoleSaw)
                        + (reply.logged.isEmpty() ? QStringLiteral("not recognised")
                                                  : reply.logged.join(QStringLiteral("; ")));
    const QStringList comments{saw, QLatin1String(kReadAs) + escaped(reply.text)};
    const std::optional<QByteArray> bytes = replyBytes(reply.text);
    write(reply.readMicros, bytes && !m_console.canResetBus() ? replyPacket(*bytes) : QByteArray(),
          comments);
}

void SessionCapture::busTraffic(int kind, const QByteArray &bytes, bool poll)
{
    if (!isCapturing())
        return;
    const QString on = QLatin1String(kOnTheBus);
    switch (kind) {
    case link::bus::Request:
        write(nowMicros(), commandPacket(bytes), {on + (poll ? "poll" : "request")});
        break;
    case link::bus::Answer:
        write(nowMicros(), replyPacket(bytes), {on + "answer"});
        break;
    case link::bus::Ack:
        write(nowMicros(), ackPacket(), {on + "ACK"});
        break;
    case link::bus::Nak:
        write(nowMicros(), nakPacket(), {on + "NAK (no answer)"});
        break;
    case link::bus::Reset:
        write(nowMicros(), busResetPacket(), {on + "reset"});
        break;
    }
}

void SessionCapture::write(qint64 micros, const QByteArray &packet, const QStringList &comments)
{
    if (const QString error = m_writer.write(micros, packet, comments); !error.isEmpty())
        emit failed(error);
}

} // namespace kestrel::console
