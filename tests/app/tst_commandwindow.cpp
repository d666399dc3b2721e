// File > "Send MDB Command...": the composer in the real window, over the virtual board at line
// speed and over a fake device, driven as a technician types: bad input told and nothing sent, the
// frame shown as it is typed, the command sent as a button sends, its reply decoded.

#include "app/commandwindow.h"
#include "app/mainwindow.h"
#include "session/commandline.h"
#include "sim/virtualboard.h"
#include "tests/app/windowrig.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace kestrel;
using namespace kestrel::test;
using mdb::Peripheral;

namespace {

struct ComposerRig : DeviceWindowRig
{
    explicit ComposerRig(const QString &device = QStringLiteral("virtual"))
        : DeviceWindowRig(device)
    {
        window->findChild<QAction *>(QStringLiteral("mnuFileSendCommand"))->trigger();
        composer = window->commandWindow();
        board = session::virtualBoards(ports).value(0);
        if (board)
            QObject::connect(board, &sim::VirtualBoard::frameReceived,
                             [this](const QByteArray &frame) { frames << mdb::hex(frame); });
    }
    void type(const QString &param, const QString &value)
    {
        QLineEdit *field = composer->field(param);
        QVERIFY2(field, qPrintable(param));
        field->clear();
        QTest::keyClicks(field, value);
    }
    void clickSend(const char *name = "cmdSendCommand")
    {
        QTest::mouseClick(composer->findChild<QPushButton *>(QLatin1String(name)), Qt::LeftButton);
    }
    // Sends and waits for the decoded reply to come.
    bool sendAndAwaitReply()
    {
        clickSend();
        return QTest::qWaitFor([&] { return !composer->replyText().isEmpty(); }, 5000);
    }

    app::CommandWindow *composer = nullptr;
    sim::VirtualBoard *board = nullptr;
    QStringList frames;
};

} // namespace

class CommandWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    // Bad input: told in the window, the frame not made, nothing queued or logged.
    void badInputSendsNothing_data()
    {
        // clang-format off
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("param");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("out of range") << "DISPENSE" << "coin" << "16" << "Not sent: coin = 16 is out of range: 0 to 15.";
        QTest::newRow("not a number") << "DISPENSE" << "coin" << "two" << "Not sent: coin = two is no coin type: give its number (0 to 15) or one of Nickel, Dime, Quarter, Canadian Dollar, Canadian Two Dollar.";
        QTest::newRow("a parameter left empty") << "DISPENSE" << "count" << "3" << "Not sent: DISPENSE needs coin (the coin type paid out).";
        QTest::newRow("money before SETUP") << "PAYOUT" << "value" << "0.40"
            << "Not sent: value is money, and the coin changer's scaling is not known: its SETUP reply has not been read in this session (send SETUP first).";
        // clang-format on
    }
    void badInputSendsNothing()
    {
        QFETCH(QString, command);
        QFETCH(QString, param);
        QFETCH(QString, value);
        QFETCH(QString, message);
        ComposerRig rig;
        rig.click("Option1");
        QVERIFY(rig.console().portOpen());
        rig.composer->choose(Peripheral::Changer, command);
        rig.type(param, value);
        QVERIFY2(rig.composer->frameText().startsWith(QStringLiteral("Frame: (")),
                 qPrintable(rig.composer->frameText()));
        const QStringList before = rig.log();
        rig.clickSend();
        QCOMPARE(rig.composer->message(), message);
        QCOMPARE(rig.log(), before);
        QCOMPARE(rig.console().framesWaiting(), 0);
        // The refusal was about that input: another input clears it, and a long reason wraps
        // without widening the window.
        const int width = rig.composer->width();
        rig.type(param, QStringLiteral("two and a half of whatever the changer has in its tubes"));
        QVERIFY(rig.composer->message().isEmpty());
        QApplication::processEvents();
        QCOMPARE(rig.composer->width(), width);
    }

    void rawFrames_data()
    {
        // clang-format off
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("odd digit") << "0F 5" << "Not sent: An odd number of hex digits (3): each byte is two.";
        QTest::newRow("more than 36 bytes") << QString(74, QLatin1Char('0')).prepend(QStringLiteral("0F"))
                                            << "Not sent: 38 bytes: an MDB block holds at most 36.";
        QTest::newRow("no peripheral") << "40 01" << "Not sent: 40 01 addresses no peripheral of the console.";
        // clang-format on
    }
    void rawFrames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        ComposerRig rig;
        rig.click("Option1");
        QLineEdit *raw = rig.composer->findChild<QLineEdit *>(QStringLiteral("txtRawFrame"));
        QTest::keyClicks(raw, typed);
        rig.clickSend("cmdSendRaw");
        QCOMPARE(rig.composer->message(), message);
        QCOMPARE(rig.console().framesWaiting(), 0);
    }

    void noPortNoSend()
    {
        ComposerRig rig;
        rig.composer->choose(Peripheral::Changer, QStringLiteral("TUBE STATUS"));
        rig.clickSend();
        QCOMPARE(rig.composer->message(),
                 QStringLiteral("Not sent: no port is open (pick one on the Setup tab)."));
    }

    // SETUP read, then money in the changer's scaling: the frame shown as typed, sent on the
    // handshake with the command's name in the action log, the reply decoded.
    void aCommandGoesAsAButtonGoes()
    {
        ComposerRig rig;
        rig.click("Option1");
        rig.composer->choose(Peripheral::Changer, QStringLiteral("SETUP"));
        rig.clickSend();
        QCOMPARE(rig.composer->message(),
                 QStringLiteral("SETUP (09) waits for the board's handshake."));
        QVERIFY(QTest::qWaitFor([&] { return !rig.composer->replyText().isEmpty(); }, 5000));
        QVERIFY2(rig.composer->replyText().contains(QStringLiteral("[1] feature level: 3")),
                 qPrintable(rig.composer->replyText()));
        QVERIFY(rig.composer->message().isEmpty()); // the handshake is over: the line goes
        QVERIFY(rig.log().contains(QStringLiteral("SETUP")));

        rig.composer->choose(Peripheral::Changer, QStringLiteral("PAYOUT"));
        rig.type(QStringLiteral("value"), QStringLiteral("0.40"));
        QCOMPARE(rig.composer->frameText(), QStringLiteral("Frame: 0F 02 08"));
        rig.type(QStringLiteral("value"), QStringLiteral("0.42"));
        QCOMPARE(
            rig.composer->frameText(),
            QStringLiteral(
                "Frame: (value = 0.42 is not a whole number of the coin changer's units of 0.05)"));
        rig.type(QStringLiteral("value"), QStringLiteral("0.40"));
        QVERIFY(rig.sendAndAwaitReply());
        QCOMPARE(rig.frames.last(), QStringLiteral("0F 02 08"));
        QVERIFY(rig.log().contains(QStringLiteral("PAYOUT")));
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.log().contains(QStringLiteral("Dispensing Nickel - Code (08 90 13)")), 3000);
        QCOMPARE(rig.board->changer().tubeCount(2), 19); // a quarter, a dime and a nickel

        rig.composer->choose(Peripheral::Changer, QStringLiteral("PAYOUT STATUS"));
        QVERIFY(rig.sendAndAwaitReply());
        QVERIFY2(rig.composer->replyText().contains(
                     QStringLiteral("[3] paid out of coin type 2 (Quarter): 1 coin")),
                 qPrintable(rig.composer->replyText()));

        // A raw frame, and its reply decoded as the command it is.
        QLineEdit *raw = rig.composer->findChild<QLineEdit *>(QStringLiteral("txtRawFrame"));
        QTest::keyClicks(raw, QStringLiteral("0f05"));
        rig.clickSend("cmdSendRaw");
        QVERIFY(QTest::qWaitFor(
            [&] { return rig.composer->replyText().contains(QStringLiteral("Changer OK")); },
            5000));
        QVERIFY(rig.log().contains(QStringLiteral("SEND DIAGNOSTIC STATUS")));
    }

    // A command the peripheral's reported level lacks is held back with a warning; a second press
    // sends it anyway.
    // From the keyboard: Tab goes peripheral, command, parameters, Send, raw frame, Send Raw,
    // reply; Enter in a parameter sends; Esc closes the window.
    void keyboard()
    {
        ComposerRig rig;
        rig.click("Option1");
        app::CommandWindow *w = rig.composer;
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->choose(Peripheral::Changer, QStringLiteral("DISPENSE"));
        QTRY_VERIFY(w->field(QStringLiteral("count"))->isVisible()); // shown on the next turn
        auto *command = w->findChild<QComboBox *>(QStringLiteral("cboCommand"));
        command->setFocus();
        QStringList order;
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(order, QStringList({"txtParam_coin", "txtParam_count", "cmdSendCommand",
                                     "txtRawFrame", "cmdSendRaw", "txtReplyDecoded"}));
        rig.type(QStringLiteral("coin"), QStringLiteral("Quarter"));
        rig.type(QStringLiteral("count"), QStringLiteral("1"));
        QTest::keyClick(w->field(QStringLiteral("count")), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(rig.frames.value(rig.frames.size() - 1), QStringLiteral("0D 12"),
                                  3000);
        QTest::keyClick(w->field(QStringLiteral("count")), Qt::Key_Escape);
        QTRY_VERIFY(!w->isVisible());
    }

    void aLevelTheChangerLacksWarnsFirst()
    {
        ComposerRig rig(QStringLiteral("fake1"));
        rig.click("Option1");
        FakeSerialDevice &fake = *static_cast<FakeSerialDevice *>(rig.ports.device(1));
        fake.arrive(
            "08 02 00 01 05 02 00 07 01 02 05 00 14 28 00 00 00 00 00 00 00 00 00 00\r\n"); // level 2
        QVERIFY(QTest::qWaitFor([&] { return rig.console().known().changer.has_value(); }, 3000));
        rig.composer->choose(Peripheral::Changer, QStringLiteral("PAYOUT"));
        rig.type(QStringLiteral("value"), QStringLiteral("0.25"));
        rig.clickSend();
        QCOMPARE(rig.composer->message(),
                 QStringLiteral("The coin changer reported feature level 2; PAYOUT is a level 3 "
                                "command. Press Send Anyway to send it."));
        QCOMPARE(rig.composer->findChild<QPushButton *>(QStringLiteral("cmdSendCommand"))->text(),
                 QStringLiteral("Send Anyway"));
        QCOMPARE(rig.console().framesWaiting(), 0);
        rig.clickSend();
        QCOMPARE(rig.console().framesWaiting(), 1);
        QVERIFY(rig.log().contains(QStringLiteral("PAYOUT")));
    }
};

QTEST_MAIN(CommandWindowTest)
#include "tst_commandwindow.moc"
