// Money from real peripherals: a changer reports the count in a coin's tube after each coin, a
// validator a bill with or without status bytes, and a reply may hold several events. Table-driven
// from the MDB layouts: what each reply counts, logs and shows.

#include "link/commevents.h"
#include "tests/support/consolerig.h"

#include <QRandomGenerator>
#include <QTest>

using namespace kestrel;
using namespace kestrel::test;

namespace {
// The tallies' counts, coins then bills, as "N,N,N,N,N|N,N,N,N,N".
QString counts(const ConsoleRig &rig)
{
    return rig.state.lstCoinCount.rows().join(QLatin1Char(',')) + QLatin1Char('|')
           + rig.state.lstBillCount.rows().join(QLatin1Char(','));
}
} // namespace

class PollRepliesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void events_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QStringList>("logLines");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<int>("cents");
        QTest::addColumn<QString>("status");
        // clang-format off
        const QString none = QStringLiteral("0,0,0,0,0|0,0,0,0,0");
        // A coin's tube count, whatever it is.
        QTest::newRow("tube count 00") << QByteArray("08 50 00\r\n") << QStringList{"Received a Nickel, Warning Nickel Tube Low"} << "1,0,0,0,0|0,0,0,0,0" << 5 << "Special Instructions:";
        QTest::newRow("tube count 01") << QByteArray("08 50 01\r\n") << QStringList{"Received a Nickel"} << "1,0,0,0,0|0,0,0,0,0" << 5 << "Special Instructions:";
        QTest::newRow("tube count FE") << QByteArray("08 51 FE\r\n") << QStringList{"Received a Dime"} << "0,1,0,0,0|0,0,0,0,0" << 10 << "Special Instructions:";
        QTest::newRow("tube count FF") << QByteArray("08 52 FF\r\n") << QStringList{"Received a Quarter"} << "0,0,1,0,0|0,0,0,0,0" << 25 << "Special Instructions:";
        QTest::newRow("a count listed") << QByteArray("08 51 08\r\n") << QStringList{"Received a Dime"} << "0,1,0,0,0|0,0,0,0,0" << 10 << "Special Instructions:";
        QTest::newRow("no line end") << QByteArray("08 50 07") << QStringList{"Received a Nickel"} << "1,0,0,0,0|0,0,0,0,0" << 5 << "Special Instructions:";
        // Routed to the cash box or to a tube.
        QTest::newRow("to the cash box") << QByteArray("08 40 20\r\n") << QStringList{"Received a Nickel, Nickel Tube Full"} << "1,0,0,0,0|0,0,0,0,0" << 5 << "Special Instructions:";
        QTest::newRow("quarter to the cash box, any count") << QByteArray("08 42 01\r\n") << QStringList{"Received a Quarter, Quarter Tube Full"} << "0,0,1,0,0|0,0,0,0,0" << 25 << "Special Instructions:";
        QTest::newRow("dollar coin, a count") << QByteArray("08 44 03\r\n") << QStringList{"Received a Canadian Dollar Coin"} << "0,0,0,1,0|0,0,0,0,0" << 100 << "Special Instructions:";
        // Paid out and returned: notices with the code as read.
        QTest::newRow("paid out") << QByteArray("08 91 12\r\n") << QStringList{"Dispensing Dime - Code (08 91 12)"} << none << 0 << "Dispensing Dime";
        QTest::newRow("paid out, tube emptied") << QByteArray("08 90 00\r\n") << QStringList{"Dispensing Nickel - Code (08 90 00) "} << none << 0 << "Dispensing Nickel";
        QTest::newRow("returned") << QByteArray("08 72 30\r\n") << QStringList{"Quarter rejected - Code (08 72 30)"} << none << 0 << "Quarter rejected";
        // Several events in one reply, each taken in order.
        QTest::newRow("two coins") << QByteArray("08 50 07 51 09\r\n") << QStringList{"Received a Nickel", "Received a Dime"} << "1,1,0,0,0|0,0,0,0,0" << 15 << "Special Instructions:";
        QTest::newRow("the first a listed code") << QByteArray("08 50 06 51 09\r\n") << QStringList{"Received a Nickel", "Received a Dime"} << "1,1,0,0,0|0,0,0,0,0" << 15 << "Special Instructions:";
        QTest::newRow("three of a kind") << QByteArray("08 52 10 52 11 52 12\r\n") << QStringList(3, "Received a Quarter") << "0,0,3,0,0|0,0,0,0,0" << 75 << "Special Instructions:";
        QTest::newRow("eight coins") << QByteArray("08 50 01 51 02 52 03 44 00 45 00 50 02 51 03 52 04\r\n")
            << QStringList{"Received a Nickel", "Received a Dime", "Received a Quarter", "Received a Canadian Dollar Coin", "Received a Canadian Two Dollar Coin", "Received a Nickel", "Received a Dime", "Received a Quarter"}
            << "2,2,2,1,1|0,0,0,0,0" << 380 << "Special Instructions:";
        QTest::newRow("a coin, then a status") << QByteArray("08 50 07 0C\r\n") << QStringList{"Received a Nickel", "Coin jam - Code (08 0C)"} << "1,0,0,0,0|0,0,0,0,0" << 5 << "Coin jam";
        QTest::newRow("a status, then a coin") << QByteArray("08 03 52 05\r\n") << QStringList{"No credit- Code (08 03)", "Received a Quarter"} << "0,0,1,0,0|0,0,0,0,0" << 25 << "No credit";
        QTest::newRow("paid out, two") << QByteArray("08 92 05 92 04\r\n") << QStringList{"Dispensing Quarter - Code (08 92 05)", "Dispensing Quarter - Code (08 92 04)"} << none << 0 << "Dispensing Quarter";
        // Bills: stacked with or without status bytes after; escrowed and returned never counted.
        QTest::newRow("bill, no status") << QByteArray("30 80\r\n") << QStringList{"Received a One Dollar Bill - ($1)"} << "0,0,0,0,0|1,0,0,0,0" << 100 << "Special Instructions:";
        QTest::newRow("bill, 09 after (listed)") << QByteArray("30 81 09\r\n") << QStringList{"Received a Two Dollar Bill - ($2)"} << "0,0,0,0,0|0,1,0,0,0" << 200 << "Special Instructions:";
        QTest::newRow("bill, another status after") << QByteArray("30 82 0B\r\n") << QStringList{"Received a Five Dollar Bill - ($5)", "Bill rejected - Code (30 0B)"} << "0,0,0,0,0|0,0,1,0,0" << 500 << "Bill rejected";
        QTest::newRow("two bills") << QByteArray("30 83 84\r\n") << QStringList{"Received a Ten Dollar Bill - ($10)", "Received a Twenty Dollar Bill - ($20)"} << "0,0,0,0,0|0,0,0,1,1" << 3000 << "Special Instructions:";
        QTest::newRow("bill escrowed") << QByteArray("30 90\r\n") << QStringList() << none << 0 << "Special Instructions:";
        QTest::newRow("bill returned") << QByteArray("30 A0 09\r\n") << QStringList() << none << 0 << "Special Instructions:";
        QTest::newRow("bill to the recycler") << QByteArray("30 B1\r\n") << QStringList() << none << 0 << "Special Instructions:";
        QTest::newRow("escrowed, then stacked") << QByteArray("30 92 82\r\n") << QStringList{"Received a Five Dollar Bill - ($5)"} << "0,0,0,0,0|0,0,1,0,0" << 500 << "Special Instructions:";
        // Types with no tally row, and pieces cut off, are never counted.
        QTest::newRow("coin type 3") << QByteArray("08 53 04\r\n") << QStringList() << none << 0 << "Special Instructions:";
        QTest::newRow("coin type 6, cash box") << QByteArray("08 46 00\r\n") << QStringList() << none << 0 << "Special Instructions:";
        QTest::newRow("bill type 5") << QByteArray("30 85\r\n") << QStringList() << none << 0 << "Special Instructions:";
        QTest::newRow("a coin without its count") << QByteArray("08 50") << QStringList() << none << 0 << "Special Instructions:";
        QTest::newRow("the second coin cut off") << QByteArray("08 50 07 51") << QStringList() << none << 0 << "Special Instructions:";
        QTest::newRow("zero coins paid out") << QByteArray("08 80 09\r\n") << QStringList() << none << 0 << "Special Instructions:";
        // A status code alone takes a row only as the tables list it.
        QTest::newRow("status then CR") << QByteArray("08 01\r") << QStringList() << none << 0 << "Special Instructions:";
        QTest::newRow("two statuses") << QByteArray("08 01 0C\r\n") << QStringList{"Coin Returned - Code (08 01)", "Coin jam - Code (08 0C)"} << none << 0 << "Coin jam";
        // clang-format on
    }
    void events()
    {
        QFETCH(QByteArray, received);
        QFETCH(QStringList, logLines);
        QFETCH(QString, counts);
        QFETCH(int, cents);
        QFETCH(QString, status);
        ConsoleRig rig;
        rig.reply(received);
        QCOMPARE(rig.logLines(), logLines);
        QCOMPARE(::counts(rig), counts);
        QCOMPARE(rig.console.totalCents(), qint64(cents));
        QCOMPARE(rig.state.lblSpecialInstruction.text(), status);
        // One raw row and one log line for the reply as read, whatever it holds.
        QCOMPARE(rig.state.List1.rows(), QStringList{QString::fromLatin1(received)});
        QCOMPARE(rig.logFileLines().size(), 1);
    }

    // A coin whose value the changer's SETUP gives otherwise than its tally row's coin is never
    // counted, as that coin or any other; the action log says so once for its type.
    void setupDisagrees()
    {
        ConsoleRig rig;
        // Level 3, USD, 5 cents a unit, 2 decimals, coin type 2 worth 2 units (10 cents).
        rig.reply("08 03 00 01 05 02 00 07 01 02 02 00 14 28 00 00 00 00 00 00 00 00 00 00\r\n");
        rig.reply("08 52 06\r\n");
        rig.reply("08 52 07\r\n");
        rig.reply("08 50 08 52 09\r\n");
        QCOMPARE(rig.logLines(),
                 (QStringList{"Coin type 2 not counted: the changer's SETUP makes it 0.10, a "
                              "Quarter is 0.25",
                              "Received a Nickel"}));
        QCOMPARE(::counts(rig), QStringLiteral("1,0,0,0,0|0,0,0,0,0"));
        QCOMPARE(rig.console.totalCents(), 5);
        // A new session reads its own SETUP: the type is told again.
        rig.console.selectPort(1);
        rig.reply("08 03 00 01 05 02 00 07 01 02 02 00 14 28 00 00 00 00 00 00 00 00 00 00\r\n");
        rig.reply("08 52 06\r\n");
        QCOMPARE(rig.logLines().last(), rig.logLines().first());
    }

    // A command is answered once, by the first reply of its peripheral after its frame left within
    // the board's bound; every other reply of the peripheral is read as its activity.
    void aCommandIsAnsweredOnce()
    {
        ConsoleRig rig;
        const auto sendAndHandshake = [&](const char *hex, const char *name) {
            QVERIFY(rig.console.send(QByteArray::fromHex(hex), QString::fromLatin1(name)));
            rig.device().changeCts();
            deliverEvents();
        };
        const auto lines = [&](int row) {
            return decode::details::describe(rig.console.replyAt(row).decoded());
        };
        sendAndHandshake("0F05", "SEND DIAGNOSTIC STATUS");
        rig.reply("08 03 00\r\n");
        rig.reply("08 50 06\r\n");
        QCOMPARE(rig.console.replyAt(0).decoded().reply, QStringLiteral("SEND DIAGNOSTIC STATUS"));
        QCOMPARE(rig.console.replyAt(1).decoded().reply, QStringLiteral("POLL"));
        QVERIFY2(lines(1).join('\n').contains(
                     QStringLiteral("coin deposited: coin type 0 (Nickel) to the tubes")),
                 qPrintable(lines(1).join('\n')));

        sendAndHandshake("0A", "TUBE STATUS");
        rig.reply("08 00 00 14 14 14 00 00 00 00 00 00 00 00 00 00 00 00 00\r\n");
        rig.reply("08 51 08\r\n");
        QCOMPARE(rig.console.replyAt(2).decoded().reply, QStringLiteral("TUBE STATUS"));
        QCOMPARE(rig.console.replyAt(3).decoded().reply, QStringLiteral("POLL"));
        QVERIFY(!lines(3).join('\n').contains(QStringLiteral("Too short")));

        // Unanswered past the bound: a coin a second later is no answer to it.
        sendAndHandshake("0A", "TUBE STATUS");
        QTest::qWait(int(console::ReplyHistory::kAnswerBound.count()) + 100);
        rig.reply("08 51 08\r\n");
        QCOMPARE(rig.console.replyAt(4).decoded().reply, QStringLiteral("POLL"));

        // The reader's answer names the command that asked for it.
        sendAndHandshake("1401", "READER ENABLE");
        rig.reply("10 00");
        QVERIFY2(lines(5).contains(QStringLiteral(
                     "  because: The pending frame 14 01 (READER ENABLE) asked for it.")),
                 qPrintable(lines(5).join('\n')));
    }

    // Random coins and bills with random counts and packing, the stream cut at random points as a
    // line delivers it: every coin and bill is counted once, and the total is their sum.
    void randomStreams_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u})
            QTest::newRow(qPrintable(QString::number(seed))) << seed;
    }
    void randomStreams()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        const int coinTypes[] = {0, 1, 2, 4, 5};
        const int coinCents[] = {5, 10, 25, 100, 200};
        const int billCents[] = {100, 200, 500, 1000, 2000};
        QByteArray stream;
        qint64 expected = 0;
        int coins[5] = {}, bills[5] = {};
        for (int reply = 0; reply < 40; ++reply) {
            const bool changer = random.bounded(2) == 0;
            QByteArray bytes(1, char(changer ? 0x08 : 0x30));
            const int events = 1 + int(random.bounded(8));
            for (int e = 0; e < events; ++e) {
                if (changer) {
                    const int coin = int(random.bounded(5));
                    const int routing = coinTypes[coin] >= 4 ? 0 : int(random.bounded(2));
                    bytes += char(0x40 | routing << 4 | coinTypes[coin]);
                    bytes += char(random.bounded(256));
                    ++coins[coin];
                    expected += coinCents[coin];
                } else {
                    const int bill = int(random.bounded(5));
                    bytes += char(0x80 | bill);
                    ++bills[bill];
                    expected += billCents[bill];
                    if (random.bounded(3) == 0)
                        bytes += char(0x09); // disabled, after it
                }
            }
            stream += bytes.toHex(' ').toUpper() + "\r\n";
        }
        ConsoleRig rig;
        // The line delivers the stream in pieces cut anywhere, each while the console waits for
        // the line to fall silent.
        QList<QByteArray> pieces;
        for (const QByteArray &reply : stream.split('\n')) {
            if (reply.isEmpty())
                continue;
            const QByteArray text = reply + '\n';
            for (qsizetype at = 0; at < text.size();) {
                const qsizetype length = 1 + qsizetype(random.bounded(12));
                pieces << text.mid(at, length);
                at += length;
            }
        }
        // The board sends a reply's characters back to back: the line falls silent only between
        // replies, after a line end, and there sometimes, so that the console reads the stream in
        // reads of one reply or of several.
        QByteArray delivered;
        const auto deliver = [&] {
            delivered += pieces.first();
            rig.device().arrive(pieces.takeFirst());
        };
        int reads = 0;
        rig.device().afterOp = [&](FakeSerialDevice::Op op) {
            if (op == FakeSerialDevice::Op::Read)
                ++reads;
            if (op != FakeSerialDevice::Op::Wait || pieces.isEmpty())
                return;
            if (delivered.endsWith('\n') && random.bounded(3) == 0)
                return; // a silence between replies
            deliver();
        };
        while (!pieces.isEmpty()) {
            deliver();
            deliverEvents();
        }
        QVERIFY2(reads > 3, qPrintable(QString::number(reads)));
        QCOMPARE(rig.console.totalCents(), expected);
        QStringList coinCounts, billCounts;
        for (int i = 0; i < 5; ++i) {
            coinCounts << QString::number(coins[i]);
            billCounts << QString::number(bills[i]);
        }
        QCOMPARE(rig.state.lstCoinCount.rows(), coinCounts);
        QCOMPARE(rig.state.lstBillCount.rows(), billCounts);
    }
};

QTEST_GUILESS_MAIN(PollRepliesTest)
#include "tst_pollreplies.moc"
