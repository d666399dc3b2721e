#include "session/commandline.h"
#include "tests/app/windowrig.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include "tests/support/ptyboard.h"
#endif

using namespace kestrel;
using namespace kestrel::test;

class FaultsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

#ifdef Q_OS_LINUX
    void ptyClosingIsReportedAndTheConsoleGoesOn()
    {
        PtyBoard board;
        DeviceWindowRig rig(board.path());
        app::frmKestrel &window = *rig.window;
        QTest::mouseClick(window.control("Option1"), Qt::LeftButton, {},
                          window.control("Option1")->rect().center());
        QVERIFY(window.console().portOpen());

        board.hangUp(); // the cable is pulled
        const QString lost =
            QStringLiteral("Communications Error, Comm device lost: %1: ").arg(board.path());
        QTRY_VERIFY_WITH_TIMEOUT(!window.console().state().lstActionLog.rows().isEmpty(), 3000);
        QVERIFY(window.console().state().lstActionLog.row(0).startsWith(lost));
        QVERIFY(window.console().state().lstActionLog.row(0).endsWith(QStringLiteral(" - 8022")));
        QVERIFY(!window.console().portOpen());

        window.TabStrip1()->selectTab(4);
        window.control<QPushButton>("cmdDispenseDime")->click();
        QCOMPARE(window.console().state().lstActionLog.rows().last(),
                 QStringLiteral("Dispense Dime"));
        WindowRig::closeSplashes();
    }
#endif

    void adapterPulledWhileReplying()
    {
        WindowRig rig;
        rig.click("Option2");
        rig.device(2).arrive("08 50 06\r\n");
        rig.device(2).vanish(QStringLiteral("USB adapter removed"));
        deliverEvents();
        // The reply that came before the loss is still decoded; then the loss is reported.
        QCOMPARE(rig.log().size(), 2);
        QCOMPARE(rig.log().first(), QStringLiteral("Received a Nickel"));
        QVERIFY(rig.log().last().startsWith(
            QStringLiteral("Communications Error, Comm device lost: ")));
        QVERIFY(rig.log().last().endsWith(QStringLiteral(": USB adapter removed - 8022")));
        QVERIFY(!rig.console().portOpen());
        QVERIFY(!rig.control<QRadioButton>("Option2")->isChecked());
        rig.click("Option2"); // the adapter is back: pick the port again
        QVERIFY(rig.console().portOpen());
        QCOMPARE(rig.device(2).openCount(), 2);
        rig.click("Option1"); // another port works as before
        QVERIFY(rig.console().portOpen());
    }
};

QTEST_MAIN(FaultsTest)
#include "tst_faults.moc"
