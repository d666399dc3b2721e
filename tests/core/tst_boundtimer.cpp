#include "core/boundtimer.h"

#include <QSignalSpy>
#include <QTest>

using namespace kestrel;
using namespace std::chrono_literals;
using Clock = core::BoundTimer::Clock;

// A bound is started, stopped or started again the way a plan does from step to step; whatever
// timer it keeps running underneath, the bound last started ends no earlier than its deadline and
// only once, and a stopped one never ends.
class BoundTimerTest : public QObject
{
    Q_OBJECT
private slots:
    void keepsTheLastBound_data()
    {
        QTest::addColumn<int>("firstMs");
        QTest::addColumn<bool>("stopFirst");
        QTest::addColumn<int>("secondMs");
        QTest::newRow("restarted shorter") << 400 << false << 60;
        QTest::newRow("restarted longer, the first timer still due") << 30 << false << 150;
        QTest::newRow("stopped, then started longer") << 30 << true << 150;
        QTest::newRow("stopped, then started shorter") << 400 << true << 60;
    }

    void keepsTheLastBound()
    {
        QFETCH(int, firstMs);
        QFETCH(bool, stopFirst);
        QFETCH(int, secondMs);
        core::BoundTimer bound;
        QSignalSpy expired(&bound, &core::BoundTimer::expired);
        bound.start(std::chrono::milliseconds(firstMs));
        const Clock::time_point firstDeadline = bound.deadline();
        QTest::qWait(10);
        if (stopFirst) {
            bound.stop();
            QVERIFY(!bound.isActive());
        }
        bound.start(std::chrono::milliseconds(secondMs));
        const Clock::time_point deadline = bound.deadline();
        QVERIFY(bound.isActive());
        Clock::time_point endedAt;
        connect(&bound, &core::BoundTimer::expired, this, [&] { endedAt = Clock::now(); });
        QVERIFY(expired.wait(secondMs + 2000));
        QVERIFY(endedAt >= deadline);
        // Not held to the first bound's timer either, where that ends well after the second.
        QVERIFY(endedAt < deadline + 200ms);
        QVERIFY(!bound.isActive());
        // Past the first bound's deadline too: the timer left running for it ends nothing.
        while (Clock::now() < firstDeadline + 50ms)
            QTest::qWait(10);
        QCOMPARE(expired.count(), 1);
    }

    void stoppedNeverEnds()
    {
        core::BoundTimer bound;
        QSignalSpy expired(&bound, &core::BoundTimer::expired);
        bound.start(20ms);
        bound.stop();
        QTest::qWait(100);
        QCOMPARE(expired.count(), 0);
        QVERIFY(!bound.isActive());
    }
};

QTEST_GUILESS_MAIN(BoundTimerTest)
#include "tst_boundtimer.moc"
