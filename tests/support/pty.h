#pragma once

#include <QString>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace kestrel::test {

// A pseudo-terminal with a board on its far side: the far side's descriptor, or -1 when none can
// be had, and in `path` the console's side, which the console opens by name as it would a serial
// port. The far side is the test's alone (a program the test starts must not inherit it, or
// closing it would hang nothing up); both sides are raw, so that CR, LF and NUL pass unchanged.
inline int openBoardPty(QString &path)
{
    int board = -1, console = -1;
    char name[128] = {};
    if (::openpty(&board, &console, name, nullptr, nullptr) != 0)
        return -1;
    ::fcntl(board, F_SETFD, FD_CLOEXEC);
    termios raw{};
    ::tcgetattr(console, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(console, TCSANOW, &raw);
    ::close(console);
    path = QString::fromLatin1(name);
    return board;
}

} // namespace kestrel::test
