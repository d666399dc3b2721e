// The console as the bus master over an MDB-USB interface: the real program against the fake
// interface on a pseudo-terminal (lines at 115200, as a USB ACM port hands them over), with the
// virtual peripherals on its bus.

#include "capture/recording.h"
#include "tests/support/headless.h"
#include "tests/support/ptymdbusb.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

using namespace kestrel;
using namespace std::chrono_literals;

namespace {

struct Program : test::Headless
{
    Program()
        : Headless(QStringLiteral(KESTREL_EXECUTABLE))
    {
    }

    // Runs a plan on the interface, a technician at the machine answering each of its requests
    // ("Insert a nickel") with the coin or bill it names, and returns the exit code.
    int runPlan(const QStringList &arguments, test::PtyMdbUsb &bus, int timeoutMs = 60000)
    {
        start(arguments);
        QDeadlineTimer deadline(timeoutMs);
        int answered = 0;
        static const QRegularExpression ask(QStringLiteral("^ASK +\\d+  ask \"(.*)\"  \\("),
                                            QRegularExpression::MultilineOption);
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            process.waitForReadyRead(20);
            out +=
                QString::fromLocal8Bit(process.readAllStandardOutput()).remove(QLatin1Char('\r'));
            int seen = 0;
            for (auto m = ask.globalMatch(out); m.hasNext(); ++seen) {
                const QString prompt = m.next().captured(1);
                if (seen >= answered) {
                    bus.act([&](sim::FakeMdbUsb &f) { f.answer(prompt); });
                    ++answered;
                }
            }
        }
        return finish(std::max<qint64>(deadline.remainingTime(), 1000));
    }
};

QString port(const test::PtyMdbUsb &bus)
{
    return QStringLiteral("mdb-usb:") + bus.path();
}

} // namespace

class MdbUsbTest : public QObject
{
    Q_OBJECT
private slots:
    // Every built-in plan passes unattended over the interface; closing switches master mode off.
    // The bench records keep the unit each plan identified.
    void builtInPlans_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("serial");
        QTest::newRow("changer") << "changer"
                                 << "000000000001";
        QTest::newRow("validator") << "validator"
                                   << "000000000002";
        QTest::newRow("cashless") << "cashless"
                                  << "000000000003";
    }
    void builtInPlans()
    {
        QFETCH(QString, plan);
        QFETCH(QString, serial);
        test::PtyMdbUsb bus;
        QVERIFY(bus.ok());
        Program kestrel;
        QVERIFY2(kestrel.runPlan({"--plan", plan, "--com1", port(bus)}, bus) == 0,
                 qPrintable(kestrel.out + kestrel.err));
        QVERIFY2(kestrel.out.contains(QStringLiteral("log: MDB-USB interface 3.2.0,0xKESTREL, "
                                                     "master mode on")),
                 qPrintable(kestrel.out));
        const QByteArray heard = bus.heard();
        QVERIFY(heard.startsWith("V\nM,1\n"));
        QVERIFY2(heard.endsWith("M,0\n"), heard.right(40).constData());
        QCOMPARE(kestrel.run({"--history", serial, "--csv"}), 0);
        QVERIFY2(kestrel.out.contains(QStringLiteral(",%1,passed,").arg(plan)),
                 qPrintable(kestrel.out));
    }

    // A bus reset from a plan: every peripheral answers its next poll with JUST RESET. A board
    // that is not the bus master cannot, and the step says so.
    void busReset()
    {
        test::PtyMdbUsb bus;
        Program kestrel;
        kestrel.write(QStringLiteral("p.plan"), "reset bus\nexpect \"08 0B\" within 2s\n"
                                                "expect \"30 06\" within 2s\n");
        QVERIFY2(kestrel.run({"--plan", "p.plan", "--com1", port(bus)}) == 0,
                 qPrintable(kestrel.out));
        QVERIFY(kestrel.out.contains(QStringLiteral("log: Bus Reset\n")));
        QVERIFY(bus.heard().contains("\nR,RESET\n"));
        QCOMPARE(kestrel.run({"--plan", "p.plan", "--com1", "virtual"}), 1);
        QVERIFY2(kestrel.out.contains(QStringLiteral("FAIL      1  reset bus  (")),
                 qPrintable(kestrel.out));
        QVERIFY2(kestrel.out.contains(QStringLiteral(
                     "\n            not sent: the port's board is not the bus master (an MDB-USB "
                     "interface is)\n")),
                 qPrintable(kestrel.out));
    }

    // Coins and bills at the machine are counted once each, whether a poll finds one or several.
    void moneyCounted()
    {
        test::PtyMdbUsb bus;
        Program kestrel;
        kestrel.write(QStringLiteral("p.plan"),
                      "press changer \"Enable All Coin Types\"\nexpect \"08 00\" within 2s\n"
                      "press validator \"Enable bills\"\nexpect \"30 *\" within 2s\n"
                      "ask \"Insert a nickel\"\nask \"Insert a dime\"\nwait 1s\n"
                      "ask \"Insert a quarter\"\nask \"Insert a $5 bill\"\nwait 1s\n"
                      "check tally Nickel = 1\ncheck tally Dime = 1\ncheck tally Quarter = 1\n"
                      "check tally $5 = 1\ncheck total = 5.40\n");
        QVERIFY2(kestrel.runPlan({"--plan", "p.plan", "--com1", port(bus)}, bus) == 0,
                 qPrintable(kestrel.out + kestrel.err));
    }

    // A session over the interface captured: the bus itself (polls, requests, answers, ACKs, the
    // reset), with the console's reads beside it; replayed, it gives the same run.
    void captureRoundTrip()
    {
        test::PtyMdbUsb bus;
        Program kestrel;
        kestrel.write(QStringLiteral("p.plan"),
                      "reset bus\nexpect \"08 0B\" within 2s\n"
                      "press changer \"Enable All Coin Types\"\nexpect \"08 00\" within 2s\n"
                      "ask \"Insert a nickel\"\nask \"Insert a quarter\"\n"
                      "expect \"08 52 *\" within 2s\ncheck total = 0.30\n");
        QVERIFY2(
            kestrel.runPlan({"--plan", "p.plan", "--com1", port(bus), "--capture", "c.pcapng"}, bus)
                == 0,
            qPrintable(kestrel.out));
        const capture::Loaded loaded = capture::readRecording(kestrel.file("c.pcapng"));
        QVERIFY2(loaded.recording, qPrintable(loaded.error));
        QCOMPARE(loaded.recording->commands,
                 1); // the press; the polls and the reset are the board's
        QStringList reads;
        for (const capture::Recorded &read : loaded.recording->reads)
            reads << read.text;
        QCOMPARE(reads.filter(QStringLiteral("08 0B")).size(), 1);
        QVERIFY2(reads.filter(QStringLiteral("08 5")).size() >= 1, qPrintable(reads.join('|')));
        const QByteArray file = [&] {
            QFile f(kestrel.file(QStringLiteral("c.pcapng")));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        for (const char *comment :
             {"bus: poll", "bus: request", "bus: answer", "bus: ACK", "bus: reset"})
            QVERIFY2(file.contains(comment), comment);
        // The replay is no bus master: its plan has the same steps but the reset.
        kestrel.write(QStringLiteral("r.plan"),
                      kestrel.read(QStringLiteral("p.plan")).mid(10).toLatin1());
        QVERIFY2(kestrel.run({"--plan", "r.plan", "--com1", "replay:c.pcapng"}) == 0,
                 qPrintable(kestrel.out));
    }

    // A device that is no interface, or one that does not answer, is refused at once with one
    // line naming it and why.
    void refusedWhenNoInterfaceAnswers()
    {
        test::PtyMdbUsb bus;
        bus.setSilent(true);
        Program kestrel;
        QElapsedTimer took;
        took.start();
        QCOMPARE(kestrel.run({"--plan", "changer", "--com1", port(bus)}), 2);
        QVERIFY2(took.elapsed() < 5000, qPrintable(QString::number(took.elapsed())));
        QVERIFY2(kestrel.out.contains(
                     QStringLiteral(
                         "Could not set comm state: %1: no MDB-USB interface: nothing answered V "
                         "within 1 s - 8015")
                         .arg(port(bus))),
                 qPrintable(kestrel.err + kestrel.out));
    }

    // A peripheral taken off the bus for longer than its non-response time is told once, and
    // once again when it answers; the interface's own lines and malformed lines are told with
    // the line and change nothing, and lines that come in pieces, late, are joined.
    void peripheralsAndLinesThatMisbehave()
    {
        test::PtyMdbUsb bus;
        bus.setSplit(true);
        bus.setSlow(20ms);
        Program kestrel;
        kestrel.write(
            QStringLiteral("p.plan"),
            "press changer \"Enable All Coin Types\"\nexpect \"08 00\" within 2s\n"
            "ask \"Insert a quarter\"\nexpect \"08 52 *\" within 2s\nwait 4s\n"
            "ask \"Insert a nickel\"\nexpect \"08 50 *\" within 2s\ncheck total = 0.30\n");
        kestrel.start({"--plan", "p.plan", "--com1", port(bus)});
        QVERIFY(kestrel.waitForOutput(QStringLiteral("ask \"Insert a quarter\"")));
        bus.act([](sim::FakeMdbUsb &f) { f.answer(QStringLiteral("quarter")); });
        QVERIFY(kestrel.waitForOutput(QStringLiteral("PASS      4")));
        bus.act([](sim::FakeMdbUsb &f) { f.setMissing(mdb::Peripheral::Changer, true); });
        bus.say("x,HELLO");
        bus.say("p,5G");
        QVERIFY(kestrel.waitForOutput(QStringLiteral("is not answering"), 5000));
        bus.act([](sim::FakeMdbUsb &f) { f.setMissing(mdb::Peripheral::Changer, false); });
        QVERIFY(kestrel.waitForOutput(QStringLiteral("ask \"Insert a nickel\""), 5000));
        bus.act([](sim::FakeMdbUsb &f) { f.answer(QStringLiteral("nickel")); });
        QCOMPARE(kestrel.finish(), 0);
        QCOMPARE(kestrel.out.count(QStringLiteral("The coin changer (08) is not answering")), 1);
        QCOMPARE(kestrel.out.count(QStringLiteral("The coin changer (08) answers again")), 1);
        QVERIFY2(kestrel.out.contains(QStringLiteral("log: MDB-USB interface: x,HELLO")),
                 qPrintable(kestrel.out));
        QVERIFY2(kestrel.out.contains(
                     QStringLiteral("log: MDB-USB interface: a malformed line: \"p,5G\"")),
                 qPrintable(kestrel.out));
    }

    // An interface that stops answering, or whose cable is pulled, is a lost port: one line, and
    // the plan ends.
    void aLostInterfaceEndsThePlan_data()
    {
        QTest::addColumn<bool>("pulled");
        QTest::addColumn<QString>("reason");
        QTest::newRow("silent") << false << "the MDB-USB interface did not answer within 1 s";
        QTest::newRow("cable pulled") << true << "Comm device lost";
    }
    void aLostInterfaceEndsThePlan()
    {
        QFETCH(bool, pulled);
        QFETCH(QString, reason);
        test::PtyMdbUsb bus;
        Program kestrel;
        kestrel.write(QStringLiteral("p.plan"), "wait 10s\n");
        kestrel.start({"--plan", "p.plan", "--com1", port(bus)});
        QVERIFY(kestrel.waitForOutput(QStringLiteral("master mode on")));
        QTest::qWait(300);
        pulled ? bus.vanish() : bus.setSilent(true);
        QElapsedTimer ended;
        ended.start();
        QCOMPARE(kestrel.finish(10000), 1);
        QVERIFY2(ended.elapsed() < 3000, qPrintable(QString::number(ended.elapsed())));
        QVERIFY2(kestrel.out.contains(reason), qPrintable(kestrel.out));
        QCOMPARE(kestrel.out.count(QStringLiteral("Comm device lost")),
                 2); // the log line, the step
    }
};

QTEST_GUILESS_MAIN(MdbUsbTest)
#include "tst_mdbusb.moc"
