#pragma once

#include "commands/commandtables.h"
#include "console/console.h"
#include "tests/support/fakeports.h"

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>

namespace kestrel::test {

// The serial handler's busy pauses in tests: a few iterations, since no test measures the loop.
inline constexpr std::int32_t kShortPause = 10;

// One console over fake ports, as the window has it, with its tallies filled and its log file in a
// scratch directory. The clock reads 09:05:03 on the seventh of March 2026 unless the test sets
// it. Comm1 is open unless the test says otherwise.
struct ConsoleRig
{
    explicit ConsoleRig(bool openComm1 = true);

    FakeSerialDevice &device(int port = 1) { return fake.device(port); }
    QStringList logLines() const { return console.state().lstActionLog.rows(); }
    QStringList logFileLines() const;
    // The board sends text; the console handles the receive event.
    void reply(const QByteArray &text);
    // A command button of the tables, by its control's name.
    static const commands::CommandRow &button(const char *control);

    FakePorts fake;
    QTemporaryDir dir;
    QDateTime now{QDate(2026, 3, 7), QTime(9, 5, 3)};
    console::Console console;

    // Short names for what the tests look at most.
    const console::ReplyState &state = console.state();
    core::ActionLog &log = console.log();
    const core::LineListModel &actionLog = console.state().lstActionLog;
};

} // namespace kestrel::test
