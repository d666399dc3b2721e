#include "session/textoutput.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>

#include <cstdio>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrel::session {

void attachToStartingConsole()
{
#ifdef _WIN32
    // Handles given by the starting program (a pipe, a file, a console) are used as they are.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE)
        return;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
#endif
}

namespace {

bool g_holding = false;
QByteArray g_held; // printed while held, not written yet

void write(std::FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void writeHeld()
{
    if (!g_held.isEmpty())
        write(stdout, std::exchange(g_held, QByteArray()));
}

} // namespace

void printOut(const QString &text)
{
    if (g_holding)
        g_held += text.toLocal8Bit();
    else
        write(stdout, text.toLocal8Bit());
}

void printError(const QString &text)
{
    writeHeld();
    write(stderr, text.toLocal8Bit());
}

HeldOutput::HeldOutput()
{
    // Held only where an event loop will say when it is about to wait.
    if (QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance())
        m_beforeWaiting =
            QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, loop, &writeHeld);
    g_holding = bool(m_beforeWaiting);
}

HeldOutput::~HeldOutput()
{
    QObject::disconnect(m_beforeWaiting);
    g_holding = false;
    writeHeld();
}

} // namespace kestrel::session
