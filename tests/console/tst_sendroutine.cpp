#include "commands/commandtables.h"
#include "tests/support/consolerig.h"

#include <QTest>

using namespace kestrel;
using namespace kestrel::test;

// A command button's press through the console's one send routine: the frame stored before DTR
// rises, the button's line logged and selected, and the frame written only on the board's CTS.
class SendRoutineTest : public QObject
{
    Q_OBJECT
private slots:
    void storesTheFrameBeforeRaisingDtrThenLogsAndSelects()
    {
        ConsoleRig rig;
        rig.log.appendQuietly("earlier");
        bool waitingWhenDtrRose = false;
        rig.device().afterOp = [&](FakeSerialDevice::Op op) {
            if (op == FakeSerialDevice::Op::SetDtr && rig.device().dtr())
                waitingWhenDtrRose = rig.console.framesWaiting() == 1;
        };
        QVERIFY(rig.console.press(rig.button("BV_id")));
        QVERIFY(waitingWhenDtrRose);
        QVERIFY(rig.device().dtr());
        QVERIFY(rig.device().writes().isEmpty()); // the button never writes to the port
        QCOMPARE(rig.logLines(), QStringList({"earlier", "Identify"}));
        QCOMPARE(rig.actionLog.selectedRow(), 1);

        rig.device().changeCts();
        deliverEvents();
        QCOMPARE(rig.device().written(), QByteArray("\x37\x00", 2)); // the 0x00 byte survives
    }

    void dtrFailureLogsTheErrorLineFirstAndQueuesNothing()
    {
        ConsoleRig rig;
        rig.device().failOn(FakeSerialDevice::Op::SetDtr, core::Failure(8019, "  DTR stuck "), 1);
        QVERIFY(!rig.console.press(rig.button("cmdDispenseDime")));
        QCOMPARE(rig.logLines(),
                 QStringList({"Error In Dispensing Dime, DTR stuck - 8019", "Dispense Dime"}));
        QCOMPARE(rig.actionLog.selectedRow(), 1);
        QCOMPARE(rig.console.framesWaiting(), 0);
        rig.device().changeCts();
        deliverEvents();
        QVERIFY(rig.device().writes().isEmpty());
    }

    void closedPortStillParksTheFrame()
    {
        // With no port open DTR is only remembered; the press still logs its line, and the frame
        // goes when a port opens and the board answers.
        ConsoleRig rig(false);
        QVERIFY(rig.console.press(rig.button("cmdResetChanger")));
        QCOMPARE(rig.logLines(), QStringList{"Coin Changer Reset"});
        QCOMPARE(rig.console.framesWaiting(), 1);
        QVERIFY(rig.device().dtr());
    }

    void samePressTwiceLogsTwice()
    {
        ConsoleRig rig;
        rig.console.press(rig.button("cmdTubeStatus"));
        rig.console.press(rig.button("cmdTubeStatus"));
        QCOMPARE(rig.logLines(), QStringList({"Tube Status", "Tube Status"}));
        QCOMPARE(rig.console.framesWaiting(), 2);
    }

    void aComposedCommandIsLoggedByItsNameAndFailsWithItsOwnLine()
    {
        ConsoleRig rig;
        QVERIFY(rig.console.send(QByteArray("\x0d\x12", 2), "DISPENSE"));
        QCOMPARE(rig.logLines(), QStringList{"DISPENSE"});
        rig.device().failOn(FakeSerialDevice::Op::SetDtr, core::Failure(8019, "no DTR"), 1);
        QVERIFY(!rig.console.send(QByteArray("\x0d\x12", 2), "DISPENSE"));
        QCOMPARE(rig.logLines().mid(1),
                 QStringList({"Error sending DISPENSE, no DTR - 8019", "DISPENSE"}));
    }
};

QTEST_GUILESS_MAIN(SendRoutineTest)
#include "tst_sendroutine.moc"
