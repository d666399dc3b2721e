#include "tests/support/consolerig.h"

#include <QFile>

namespace kestrel::test {

namespace {
console::Console::Settings rigSettings(const QTemporaryDir &dir, const QDateTime &now)
{
    console::Console::Settings settings;
    settings.logPath = dir.filePath(QStringLiteral("log.txt"));
    settings.clock = [&now] { return now; };
    settings.pauseIterations = kShortPause;
    return settings;
}
} // namespace

ConsoleRig::ConsoleRig(bool openComm1)
    : console(fake.ports, rigSettings(dir, now))
{
    core::Trap trap;
    console.startUp(trap);
    if (openComm1)
        console.selectPort(1);
}

QStringList ConsoleRig::logFileLines() const
{
    QFile file(console.logPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
}

const commands::CommandRow &ConsoleRig::button(const char *control)
{
    for (const core::Table<commands::CommandRow> &table :
         {commands::kCoinChanger, commands::kBillValidator, commands::kCashless})
        for (const commands::CommandRow &row : table)
            if (qstrcmp(row.control, control) == 0)
                return row;
    qFatal("no command button %s", control);
}

void ConsoleRig::reply(const QByteArray &text)
{
    device().arrive(text);
    deliverEvents();
}

} // namespace kestrel::test
