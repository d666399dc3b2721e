// The console as the bus master over an MDB-USB interface (the fake one on a pty, in this
// process): how evenly each peripheral is polled while commands go out between the polls, what a
// poll costs the console, and how long a coin takes from the interface's answer to its row.

#include "bench/benches.h"

#include "console/console.h"
#include "link/realserialdevice.h"
#include "sim/mdbusbboard.h"
#include "tests/support/ptymdbusb.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

namespace kestrel::bench {

namespace {

using Clock = std::chrono::steady_clock;

double threadCpuMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

void mdbUsb()
{
    test::PtyMdbUsb bus;
    QTemporaryDir dir;
    const QString path = bus.path();
    link::PortMap ports([path](const QString &) {
        return std::make_unique<sim::MdbUsbBoard>(std::make_unique<link::RealSerialDevice>(path));
    });
    console::Console console(ports,
                             console::ConsoleSettings{dir.filePath(QStringLiteral("log.txt"))});
    std::vector<Clock::time_point> coinRows;
    QObject::connect(&console, &console::Console::replyRead, [&](const console::Reply &reply) {
        if (reply.text.startsWith(QLatin1String("08 5")))
            coinRows.push_back(Clock::now());
    });
    console.selectPort(1);
    console.send(QByteArray::fromHex("0C001F0000"), QStringLiteral("COIN TYPE"));
    QTest::qWait(300);

    // Ten seconds: a TUBE STATUS every 300 ms between the polls, a coin every 500 ms.
    constexpr int kSeconds = 10;
    QTimer commands, coins;
    QObject::connect(&commands, &QTimer::timeout,
                     [&] { console.send(QByteArray(1, '\x0A'), QStringLiteral("TUBE STATUS")); });
    QObject::connect(&coins, &QTimer::timeout, [&] {
        bus.act([](sim::FakeMdbUsb &f) { f.insertCoin(sim::CoinChanger::Nickel); });
    });
    const Clock::time_point from = Clock::now();
    const double cpuFrom = threadCpuMicroseconds();
    commands.start(300);
    coins.start(500);
    QTest::qWait(kSeconds * 1000);
    commands.stop();
    coins.stop();
    const double cpu = threadCpuMicroseconds() - cpuFrom;
    const Clock::time_point to = Clock::now();
    console.closePort();

    std::map<QByteArray, std::vector<double>> intervals;
    std::map<QByteArray, Clock::time_point> last;
    std::vector<Clock::time_point> coinAnswers;
    int polls = 0;
    for (const test::PtyMdbUsb::Logged &l : bus.log()) {
        if (l.at < from || l.at > to)
            continue;
        if (l.fromHost && (l.line == "R,0B" || l.line == "R,33" || l.line == "R,12")) {
            ++polls;
            if (last.count(l.line))
                intervals[l.line].push_back(
                    std::chrono::duration<double, std::milli>(l.at - last[l.line]).count());
            last[l.line] = l.at;
        }
        if (!l.fromHost && l.line.startsWith("p,5"))
            coinAnswers.push_back(l.at);
    }
    std::vector<double> toRow;
    for (const Clock::time_point answer : coinAnswers) {
        const auto row = std::lower_bound(coinRows.begin(), coinRows.end(), answer);
        if (row != coinRows.end())
            toRow.push_back(std::chrono::duration<double, std::micro>(*row - answer).count());
    }

    std::printf(
        "\n### MDB-USB interface: the poll cadence (goal: every peripheral at most 200 ms)\n\n");
    std::printf("%d s, a TUBE STATUS every 300 ms and a coin every 500 ms between the polls.\n\n",
                kSeconds);
    std::printf(
        "| peripheral | polls | median interval ms | longest interval ms |\n|---|---|---|---|\n");
    for (const auto &[name, list] : intervals)
        std::printf("| %s | %zu | %.1f | %.1f |\n", name.constData(), list.size() + 1, median(list),
                    list.empty() ? 0.0 : *std::max_element(list.begin(), list.end()));
    std::printf("\n| figure | value |\n|---|---|\n");
    std::printf("| the console's processor time per poll (its thread, all its work) | %.1f us |\n",
                polls ? cpu / polls : 0.0);
    std::printf("| a coin's answer line to its row, median of %zu | %.0f us |\n", toRow.size(),
                median(toRow));
    std::printf("| the same, longest | %.0f us |\n",
                toRow.empty() ? 0.0 : *std::max_element(toRow.begin(), toRow.end()));
}

} // namespace kestrel::bench
