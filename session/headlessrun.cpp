#include "session/headlessrun.h"

#include "console/console.h"
#include "console/sessioncapture.h"
#include "plans/report.h"
#include "records/sessionrecorder.h"
#include "session/benchrecords.h"
#include "session/commandline.h"
#include "session/planrun.h"
#include "session/textoutput.h"
#include "sim/virtualboard.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <optional>
#include <utility>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kestrel::session {

namespace {

std::atomic<bool> g_interrupted{false};
#ifdef Q_OS_UNIX
int g_interruptPipe[2] = {-1, -1}; // the handler writes, the event loop reads
#endif

extern "C" void onInterrupt(int)
{
    g_interrupted = true;
#ifdef Q_OS_UNIX
    // A write is all a signal handler may do; the event loop wakes for it.
    const char wake = 1;
    [[maybe_unused]] const auto written = ::write(g_interruptPipe[1], &wake, 1);
#endif
}

// Ctrl+C or a termination request stops the plan as Stop does: its reports are written and the
// run is recorded as stopped. On Unix the event loop learns of it through a pipe, and sleeps until
// then; elsewhere it looks four times a second.
class InterruptWatch
{
public:
    explicit InterruptWatch(PlanRun &runner)
    {
        g_interrupted = false;
#ifdef Q_OS_UNIX
        if (::pipe(g_interruptPipe) == 0) {
            ::fcntl(g_interruptPipe[1], F_SETFL, O_NONBLOCK);
            m_notifier.emplace(g_interruptPipe[0], QSocketNotifier::Read);
            QObject::connect(&*m_notifier, &QSocketNotifier::activated, &runner,
                             [&runner] { runner.stop(); });
        }
#endif
        if (!m_notifier) {
            QObject::connect(&m_look, &QTimer::timeout, &runner, [&runner] {
                if (g_interrupted)
                    runner.stop();
            });
            m_look.start(250);
        }
        std::signal(SIGINT, onInterrupt);
        std::signal(SIGTERM, onInterrupt);
    }
    ~InterruptWatch()
    {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
#ifdef Q_OS_UNIX
        m_notifier.reset();
        for (int &fd : g_interruptPipe)
            if (fd >= 0)
                ::close(std::exchange(fd, -1));
#endif
    }

private:
    std::optional<QSocketNotifier> m_notifier;
    QTimer m_look;
};

} // namespace

int runPlanHeadless(const QCommandLineParser &parser)
{
    const plans::Parsed parsed = plans::load(parser.value(QStringLiteral("plan")));
    if (!parsed.plan) {
        printError(parsed.error + QLatin1Char('\n'));
        return 2;
    }
    link::PortMap ports(&session::makeDevice);
    session::applyOptions(parser, ports);
    console::Console console(ports);
    // Each line of the action log is shown as it is written, as the window's list would show it.
    QObject::connect(&console, &console::Console::logged, &console, [](const QString &line) {
        printOut(QStringLiteral("      log: %1\n").arg(line));
    });
    console::SessionCapture capture(console);
    bool captureStopped = false;
    if (parser.isSet(QStringLiteral("capture"))) {
        if (const QString error = capture.start(parser.value(QStringLiteral("capture")));
            !error.isEmpty()) {
            printError(QStringLiteral("kestrel: %1\n").arg(error));
            return 2;
        }
        QObject::connect(&capture, &console::SessionCapture::failed, &capture,
                         [&](const QString &error) {
                             captureStopped = true;
                             printError(QStringLiteral("kestrel: %1\n").arg(error));
                         });
    }
    // The bench records: told on stderr when they cannot be kept, and the run goes on without them.
    BenchRecords bench(parser, [](const QString &message) {
        printError(QStringLiteral("kestrel: %1\n").arg(message));
    });
    records::SessionRecorder sessionRecord(bench.store(), console);
    QObject::connect(&sessionRecord, &records::SessionRecorder::queued, &bench,
                     &BenchRecords::nudge);
    core::Trap load = console.log().trap(QStringLiteral("Error in form load, "));
    console.startUp(load);
    const int kPort = 1;
    printOut(QStringLiteral("Plan %1 (%2), %3 steps, on %4\n")
                 .arg(parsed.plan->title, parsed.plan->name)
                 .arg(parsed.plan->steps.size())
                 .arg(ports.name(kPort)));
    console.selectPort(kPort);
    if (!console.portOpen()) {
        printError(QStringLiteral("kestrel: %1 cannot be opened\n").arg(ports.name(kPort)));
        return 2;
    }

    sim::VirtualBoard *answerer = nullptr;
    if (parser.value(QStringLiteral("plan-answers")) == QLatin1String(session::kVirtual)) {
        answerer = session::virtualBoards(ports).value(0);
        if (!answerer) {
            printError(QStringLiteral("kestrel: --plan-answers virtual needs --com1 virtual\n"));
            core::Trap()([&] { console.closePort(); });
            return 2;
        }
    }

    PlanRun run(console, *parsed.plan, bench.store(),
                answerer ? PlanRun::Answerer(
                    [answerer](const QString &prompt) { return answerer->answer(prompt); })
                         : PlanRun::Answerer());
    const plans::PlanRunner &runner = run.runner();
    QObject::connect(&run, &PlanRun::queued, &bench, &BenchRecords::nudge);
    QObject::connect(&run, &PlanRun::stepFinished, &run,
                     [&](int index) { printOut(runner.summaryLine(index) + QLatin1Char('\n')); });
    // The request itself is the ask step's own line; only a request the virtual board cannot
    // answer gets a line more.
    QObject::connect(&run, &PlanRun::asked, &run, [&](const QString &, bool answered) {
        if (answerer && !answered)
            printOut(
                QStringLiteral("        (the virtual board finds no coin or bill named in it)\n"));
    });
    QObject::connect(&run, &PlanRun::finished, QCoreApplication::instance(),
                     &QCoreApplication::quit, Qt::QueuedConnection);

    {
        const InterruptWatch interrupt(run);
        const HeldOutput held;
        run.start();
        if (runner.isRunning())
            QCoreApplication::exec();
    }
    core::Trap()([&] { console.closePort(); });
    capture.stop();

    printOut(QStringLiteral("%1: %2, in %3 s\n")
                 .arg(runner.wasStopped() ? QStringLiteral("STOPPED")
                      : runner.passed()   ? QStringLiteral("PASSED")
                                          : QStringLiteral("FAILED"),
                      plans::stepCounts(runner))
                 .arg(runner.elapsedMs() / 1000.0, 0, 'f', 2));
    // A capture asked for and cut short is no run that did all it was asked.
    int status = runner.passed() && !captureStopped ? 0 : 1;
    // The reports list the unit's earlier runs from the bench records.
    const plans::ReportHeader header = run.header();
    QStringList written;
    for (const QString &path : parser.values(QStringLiteral("report"))) {
        const QString error = plans::writeReport(runner, header, path);
        if (!error.isEmpty()) {
            printError(QStringLiteral("kestrel: %1\n").arg(error));
            status = std::max(status, 1);
        } else {
            printOut(QStringLiteral("Report: %1\n").arg(path));
            written << path;
        }
    }
    run.finish(written);
    // What was queued for the shop's server goes now if it can; what cannot waits for the next run.
    bench.flush(2000);
    return status;
}

} // namespace kestrel::session
