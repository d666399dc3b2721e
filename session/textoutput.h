#pragma once

#include <QObject>
#include <QString>

namespace kestrel::session {

// Text the program prints for the person who started it from a shell: help, the version, and a
// headless run's progress. On Windows the program is a desktop program with no console of its
// own; when started from a command prompt it writes into that prompt's console, and when its
// output is redirected it writes into the file or pipe it was given.
void attachToStartingConsole();

// Writes the text and flushes it at once, so that a run that is ended still leaves what it printed
// (while output is held, below, once the program is about to wait).
void printOut(const QString &text);
void printError(const QString &text);

// While one lives, what printOut prints is written when the event loop is about to wait, all of a
// wake-up's lines in one write: a headless run prints a step's line and the action log's lines for
// each reply, and a stream of replies would otherwise cost a write per line. A line is never held
// past the wake-up that printed it; errors go out at once, after the lines held before them.
class HeldOutput
{
public:
    HeldOutput();
    ~HeldOutput();
    HeldOutput(const HeldOutput &) = delete;
    HeldOutput &operator=(const HeldOutput &) = delete;

private:
    QMetaObject::Connection m_beforeWaiting;
};

} // namespace kestrel::session
