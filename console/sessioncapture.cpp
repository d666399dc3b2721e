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
{
    connect(&console, &Console::frameWritten, this, &SessionCapture::frameWritten);
    connect(&console, &Console::replyRead, this, &SessionCapture::replyRead);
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
        write(nowMicros(), commandPacket(frame), {QLatin1String(kConsoleSaw) + logLine});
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
    write(reply.readMicros, bytes ? replyPacket(*bytes) : QByteArray(), comments);
}

void SessionCapture::write(qint64 micros, const QByteArray &packet, const QStringList &comments)
{
    if (const QString error = m_writer.write(micros, packet, comments); !error.isEmpty())
        emit failed(error);
}

} // namespace kestrel::console
