#include "link/commevents.h"
#include "tests/support/consolerig.h"

#include <QTest>

using namespace kestrel;
using namespace kestrel::test;

// Every reply the console understands, fed through the fake device as the board sends it, with what
// it must do to the tallies, the total, the status line and the action log.
class ReceivePathTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void everyReply_data()
    {
        // clang-format off
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("tally");     // "coin", "bill" or "" for a notice
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("cents");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        auto money = [](const char *reply, const char *tally, int row, const char *name, int cents,
                        const char *message) {
            QTest::newRow(reply) << reply << tally << row << name << cents
                                 << "Special Instructions:" << message;
        };
        auto notice = [](const char *reply, const char *status, const char *message) {
            QTest::newRow(reply) << reply << "" << -1 << "" << 0 << status << message;
        };
        money("08 50 00", "coin", 0, "Nickel (Tube Low)", 5, "Received a Nickel, Warning Nickel Tube Low");
        money("08 50 06", "coin", 0, "Nickel received", 5, "Received a Nickel");
        money("08 40 4C", "coin", 0, "Nickel received (Tube Full)", 5, "Received a Nickel, Nickel Tube Full");
        money("08 51 00", "coin", 1, "Dime (Tube Low)", 10, "Received a Dime, Warning Dime Tube Low");
        money("08 51 08", "coin", 1, "Dime received ", 10, "Received a Dime");
        money("08 41 6B", "coin", 1, "Dime received (Tube Full)", 10, "Received a Dime, Dime Tube Full");
        money("08 52 00", "coin", 2, "Quarter (Tube Low)", 25, "Received a Quarter, Warning Quarter Tube Low");
        money("08 52 06", "coin", 2, "Quarter ", 25, "Received a Quarter");
        money("08 42 4B", "coin", 2, "Quarter (Tube Full)", 25, "Received a Quarter, Quarter Tube Full");
        money("08 42 15", "coin", 2, "Quarter received (Tube Full)", 25, "Received a Quarter, Quarter Tube Full");
        money("08 44 00", "coin", 3, "Canadian Dollar ", 100, "Received a Canadian Dollar Coin");
        money("08 45 00", "coin", 4, "Canadian Two Dollar", 200, "Received a Canadian Two Dollar Coin");
        notice("02", "Dispensing coin", "Dispensing coin");
        notice("08 90 00", "Dispensing Nickel", "Dispensing Nickel - Code (08 90 00) ");
        notice("08 90 06", "Dispensing Nickel", "Dispensing Nickel - Code (08 90 06)");
        notice("08 90 4C", "Dispensing Nickel", "Dispensing Nickel - Code (08 90 4C)");
        notice("08 91 00", "Dispensing Dime", "Dispensing Dime - Code (08 91 00)");
        notice("08 91 08", "Dispensing Dime", "Dispensing Dime - Code (08 91 08)");
        notice("08 91 6B", "Dispensing Dime", "Dispensing Dime - Code (08 91 6B)");
        notice("08 92 00", "Dispensing Quarter", "Dispensing Quarter - Code (08 92 00)");
        notice("08 92 06", "Dispensing Quarter", "Dispensing Quarter - Code (08 92 06)");
        notice("08 92 4B", "Dispensing Quarter", "Dispensing Quarter - Code (08 92 4B)");
        notice("08 92 15", "Dispensing Quarter", "Dispensing Quarter - Code (08 92 15)");
        notice("08 70 00", "Nickel rejected", "Nickel rejected - Code (08 70 00)");
        notice("08 70 06", "Nickel rejected", "Nickel rejected - Code (08 70 06)");
        notice("08 70 4C", "Nickel rejected", "Nickel rejected - Code (08 70 4C)");
        notice("08 71 00", "Dime rejected", "Dime rejected - Code (08 71 00)");
        notice("08 71 08", "Dime rejected", "Dime rejected - Code (08 71 08)");
        notice("08 71 6B", "Dime rejected", "Dime rejected - Code (08 71 6B)");
        notice("08 72 00", "Quarter rejected", "Quarter rejected - Code (08 72 00)");
        notice("08 72 06", "Quarter rejected", "Quarter rejected - Code (08 72 06)");
        notice("08 72 4B", "Quarter rejected", "Quarter rejected - Code (08 72 4B)");
        notice("08 74 00", "Dollar Coin rejected", "Dollar Coin rejected - Code (08 74 00)");
        notice("08 75 00", "Two Dollar Coin rejected", "Two Dollar Coin rejected - Code (08 75 00)");
        notice("08 01", "Coin Returned", "Coin Returned - Code (08 01)");
        notice("08 21", "Bad Coin or Slug", "Coin Returned - Code (08 21)");
        notice("08 03", "No credit", "No credit- Code (08 03)");
        notice("08 04", "Defective sensor", "Defective sensor - Code (08 04)");
        notice("08 05", "Double Arrival", "Double Arrival - Code (08 05)");
        notice("08 06", "Acceptor unplugged", "Acceptor unplugged - Code (08 06)");
        notice("08 07", "Tube Jam", "Tube Jam - Code (08 07)");
        notice("08 08", "Checksum error", "Checksum error - Code (08 08)");
        notice("08 09", "Routing error", "Routing error - Code (08 09)");
        notice("08 0A", "Changer busy", "Changer busy - Code (08 0A)");
        notice("08 0C", "Coin jam", "Coin jam - Code (08 0C)");
        money("30 80 09", "bill", 0, "$1", 100, "Received a One Dollar Bill - ($1)");
        money("30 81 09", "bill", 1, "$2", 200, "Received a Two Dollar Bill - ($2)");
        money("30 82 09", "bill", 2, "$5", 500, "Received a Five Dollar Bill - ($5)");
        money("30 83 09", "bill", 3, "$10", 1000, "Received a Ten Dollar Bill - ($10)");
        money("30 84 09", "bill", 4, "$20", 2000, "Received a Twenty Dollar Bill - ($20)");
        notice("30 01", "Defective motor", "Defective motor - Code (30 01)");
        notice("30 02", "Sensor problem", "Sensor problem - Code (30 02)");
        notice("30 03", "Validator Busy", "Validator Busy - Code (30 03)");
        notice("30 04", "ROM Checksum Error", "ROM Checksum Error - Code (30 04)");
        notice("30 05", "Validator jammed", "Validator jammed - Code (30 05)");
        notice("30 06", "Validator was reset", "Validator was reset - Code (30 06)");
        notice("30 07", "Bill Removed", "Bill Removed - Code (30 07)");
        notice("30 08", "Cash box out of position", "Cash box out of position - Code (30 08)");
        notice("30 0A", "Invalid escrow request", "Invalid escrow request - Code (30 0A)");
        notice("30 0B", "Bill rejected", "Bill rejected - Code (30 0B)");
        notice("30 14", "Bill not accepted", "Bill not accepted - Code (30 14)");
        // clang-format on
    }
    void everyReply()
    {
        QFETCH(QString, reply);
        QFETCH(QString, tally);
        QFETCH(int, row);
        QFETCH(QString, name);
        QFETCH(int, cents);
        QFETCH(QString, status);
        QFETCH(QString, message);
        ConsoleRig rig;
        // Three-byte replies arrive with a line end; status codes with nothing after them.
        rig.reply(reply.toLatin1() + (reply.size() == 8 ? "\r\n" : ""));

        QCOMPARE(rig.logLines(), QStringList{message});
        QCOMPARE(rig.state.lstActionLog.selectedRow(), -1); // selected before the line was added
        QCOMPARE(rig.state.lblSpecialInstruction.text(), status);
        QCOMPARE(rig.state.TotalReceived.cents(), qint64(cents));
        QCOMPARE(rig.state.lblTotalReceived.text(),
                 QStringLiteral("Total Money Received so far: %1.%2")
                     .arg(cents / 100)
                     .arg(cents % 100, 2, 10, QChar('0')));
        const QStringList coinNames{"Nickel", "Dime", "Quarter", "Canadian Dollar",
                                    "Canadian Two Dollar"};
        const QStringList billNames{"$1", "$2", "$5", "$10", "$20"};
        QStringList coins = coinNames, bills = billNames;
        QStringList coinCounts(5, "0"), billCounts(5, "0");
        if (tally == "coin") {
            coins[row] = name;
            coinCounts[row] = "1";
        } else if (tally == "bill") {
            bills[row] = name;
            billCounts[row] = "1";
        }
        QCOMPARE(rig.state.lstCoin.rows(), coins);
        QCOMPARE(rig.state.lstCoinCount.rows(), coinCounts);
        QCOMPARE(rig.state.lstBill.rows(), bills);
        QCOMPARE(rig.state.lstBillCount.rows(), billCounts);
    }

    void replyCodeCutting_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QStringList>("logLines");   // none: not recognised
        QTest::newRow("CR LF after three bytes") << QByteArray("08 50 06\r\n") << QStringList{"Received a Nickel"};
        QTest::newRow("status then spaces") << QByteArray("08 01   ") << QStringList{"Coin Returned - Code (08 01)"};
        QTest::newRow("status then more after eight") << QByteArray("08 01   \r\n") << QStringList{"Coin Returned - Code (08 01)"};
        QTest::newRow("status alone") << QByteArray("08 01") << QStringList{"Coin Returned - Code (08 01)"};
        QTest::newRow("status then CR") << QByteArray("08 01\r") << QStringList();
        QTest::newRow("leading space") << QByteArray(" 08 50 06") << QStringList();
        QTest::newRow("lower case") << QByteArray("08 0a") << QStringList();
        QTest::newRow("upper case") << QByteArray("08 0A") << QStringList{"Changer busy - Code (08 0A)"};
        // Read as the changer's: a nickel, slugs the tables do not list, and no coin paid out.
        QTest::newRow("two replies, the code cut at eight characters") << QByteArray("08 50 06 30 80 09") << QStringList{"Received a Nickel"};
        // A bill stacked is counted whatever status follows it; the status is an event of its own.
        QTest::newRow("one dollar, other third byte") << QByteArray("30 80 0A") << QStringList{"Received a One Dollar Bill - ($1)", "Invalid escrow request - Code (30 0A)"};
        QTest::newRow("tab is not a blank") << QByteArray("08 01\t") << QStringList();
        QTest::newRow("cashless reply") << QByteArray("10 03 00 64") << QStringList();
        // clang-format on
    }
    void replyCodeCutting()
    {
        QFETCH(QByteArray, received);
        QFETCH(QStringList, logLines);
        ConsoleRig rig;
        rig.reply(received);
        QCOMPARE(rig.logLines(), logLines);
        QCOMPARE(rig.state.List1.rows(), QStringList{QString::fromLatin1(received)});
        QCOMPARE(rig.state.lblTotalReceived.text().left(29),
                 QStringLiteral("Total Money Received so far: "));
    }

    // A console that looked at the line late reads several replies at once: each one that ends in
    // a line feed is counted, shown and logged as if it had been read alone.
    void severalRepliesInOneRead_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("logLines");
        QTest::addColumn<int>("cents");
        QTest::newRow("two coins") << QByteArray("08 50 06\r\n08 52 06\r\n")
                                   << QStringList{"08 50 06\r\n", "08 52 06\r\n"}
                                   << QStringList{"Received a Nickel", "Received a Quarter"} << 30;
        QTest::newRow("coin, bill, coin, line feeds alone")
            << QByteArray("08 50 06\n30 80 09\n08 51 08\n") << QStringList{"08 50 06\n", "30 80 09\n", "08 51 08\n"}
            << QStringList{"Received a Nickel", "Received a One Dollar Bill - ($1)", "Received a Dime"} << 115;
        QTest::newRow("coin, then a status code with no line end")
            << QByteArray("08 50 06\r\n08 01") << QStringList{"08 50 06\r\n", "08 01"}
            << QStringList{"Received a Nickel", "Coin Returned - Code (08 01)"} << 5;
        QTest::newRow("a doubled line end stays with its reply")
            << QByteArray("08 50 06\r\n\r\n08 51 08\r\n") << QStringList{"08 50 06\r\n\r\n", "08 51 08\r\n"}
            << QStringList{"Received a Nickel", "Received a Dime"} << 15;
        // Replies that run together with no line end: a byte is two hex digits, so a run of four
        // is two replies joined, and a carriage return alone ends a reply as a line feed does.
        QTest::newRow("status code, then a coin")
            << QByteArray("08 0B08 52 06\r\n") << QStringList{"08 0B", "08 52 06\r\n"}
            << QStringList{"Received a Quarter"} << 25;
        QTest::newRow("bill, then a coin")
            << QByteArray("30 80 0908 52 06\r\n") << QStringList{"30 80 09", "08 52 06\r\n"}
            << QStringList{"Received a One Dollar Bill - ($1)", "Received a Quarter"} << 125;
        QTest::newRow("coin, then a coin")
            << QByteArray("08 50 0608 52 06\r\n") << QStringList{"08 50 06", "08 52 06\r\n"}
            << QStringList{"Received a Nickel", "Received a Quarter"} << 30;
        QTest::newRow("carriage return alone, then a coin")
            << QByteArray("08 0B\r08 52 06\r\n") << QStringList{"08 0B\r", "08 52 06\r\n"}
            << QStringList{"Received a Quarter"} << 25;
        QTest::newRow("a one-byte reply between two")
            << QByteArray("08 0B0208 52 06\r\n") << QStringList{"08 0B", "02", "08 52 06\r\n"}
            << QStringList{"Dispensing coin", "Received a Quarter"} << 25;
        QTest::newRow("a notice with no text, then a coin")
            << QByteArray("CC08 52 06\r\n") << QStringList{"CC", "08 52 06\r\n"}
            << QStringList{QString(), "Received a Quarter"} << 25;
        QTest::newRow("carriage returns alone end each")
            << QByteArray("08 50 06\r08 51 08\r") << QStringList{"08 50 06\r", "08 51 08\r"}
            << QStringList{"Received a Nickel", "Received a Dime"} << 15;
        // Text that is not hex bytes throughout is never cut inside, nor odd runs of digits.
        QTest::newRow("text with a run of hex digits is left whole")
            << QByteArray("CCAD 1.00") << QStringList{"CCAD 1.00"} << QStringList{} << 0;
        QTest::newRow("an odd run of digits is left whole")
            << QByteArray("08 50 068 52 06\r\n") << QStringList{"08 50 068 52 06\r\n"} << QStringList{"Received a Nickel"} << 5;
        // Noise (text that cannot begin a reply) whose digits run on into a whole reply ending the
        // line: the reply is cut off and counted; the noise is one piece, never counted.
        QTest::newRow("a leading blank stays; the coin run on after it counts")
            << QByteArray(" 08 50 0608 52 06\r\n") << QStringList{" 08 50 06", "08 52 06\r\n"} << QStringList{"Received a Quarter"} << 25;
        QTest::newRow("noise, then a quarter run on")
            << QByteArray("AAAA08 52 06\r\n") << QStringList{"AAAA", "08 52 06\r\n"} << QStringList{"Received a Quarter"} << 25;
        QTest::newRow("an odd run of noise, then a quarter run on")
            << QByteArray("AAA08 52 06\r\n") << QStringList{"AAA", "08 52 06\r\n"} << QStringList{"Received a Quarter"} << 25;
        QTest::newRow("noise, then a packed reply run on")
            << QByteArray("AAAA08 50 06 51 09\r\n") << QStringList{"AAAA", "08 50 06 51 09\r\n"}
            << QStringList{"Received a Nickel", "Received a Dime"} << 15;
        QTest::newRow("noise, then a bill run on")
            << QByteArray("F0F030 80\r\n") << QStringList{"F0F0", "30 80\r\n"} << QStringList{"Received a One Dollar Bill - ($1)"} << 100;
        QTest::newRow("noise and a blank before a quarter: all noise")
            << QByteArray("AA 08 52 06\r\n") << QStringList{"AA 08 52 06\r\n"} << QStringList{} << 0;
        QTest::newRow("a coin cut short after noise: all noise")
            << QByteArray("AAAA08 52\r\n") << QStringList{"AAAA08 52\r\n"} << QStringList{} << 0;
        QTest::newRow("a leading blank alone stays unrecognised")
            << QByteArray(" 08 50 06\r\n") << QStringList{" 08 50 06\r\n"} << QStringList{} << 0;
        // clang-format on
    }
    void severalRepliesInOneRead()
    {
        QFETCH(QByteArray, received);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, logLines);
        QFETCH(int, cents);
        ConsoleRig rig;
        rig.reply(received);
        QCOMPARE(rig.state.List1.rows(), rows);
        QCOMPARE(rig.logLines(), logLines);
        QCOMPARE(rig.state.TotalReceived.cents(), qint64(cents));
        QCOMPARE(rig.logFileLines().size(), rows.size());
    }

    void blankRepliesAreNoRow_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("nothing") << "";
        QTest::newRow("eight blanks") << "        ";
        QTest::newRow("one blank") << " ";
    }
    void blankRepliesAreNoRow()
    {
        QFETCH(QString, code);
        QVERIFY(!mdb::findReply(code));
        console::ReplyState state;
        core::Trap trap;
        console::Reply reply;
        reply.text = code;
        reply.scanned = decode::details::scan(code);
        QVERIFY(!console::ReplyRecogniser(state).recognise(
            reply, console::ReceivePath::replyCode(code), {}, {}, trap));
        ConsoleRig rig;
        rig.reply(code.toLatin1() + "\r\n");
        QVERIFY(rig.logLines().isEmpty());
        QCOMPARE(rig.state.lblSpecialInstruction.text(), QStringLiteral("Special Instructions:"));
    }

    void replySplitAcrossReads()
    {
        ConsoleRig rig;
        rig.reply("08 50");
        rig.reply(" 06\r\n");
        QVERIFY(rig.logLines().isEmpty());
        QCOMPARE(rig.state.List1.rows(), QStringList({"08 50", " 06\r\n"}));
        rig.reply("08 50 06");
        rig.reply("\r\n");
        QCOMPARE(rig.logLines(), QStringList{"Received a Nickel"});
    }

    void replyArrivingDuringAPassIsRecognisedInTheNext()
    {
        ConsoleRig rig;
        bool sent = false;
        rig.device().afterOp = [&](FakeSerialDevice::Op op) {
            if (op == FakeSerialDevice::Op::Read && !sent) {
                sent = true;
                rig.device().arrive("08 51 08\r\n"); // the next coin, while the first is decoded
            }
        };
        rig.reply("08 50 06\r\n");
        QCOMPARE(rig.logLines(), QStringList({"Received a Nickel", "Received a Dime"}));
        QCOMPARE(rig.state.TotalReceived.cents(), 15);
        QCOMPARE(rig.state.List1.count(), 2);
        QCOMPARE(rig.logFileLines(),
                 QStringList({"03-07-202609:05:0308 50 06", "03-07-202609:05:0308 51 08"}));
        // The debugging panel saw the dime waiting during the first pass; now nothing waits.
        QCOMPARE(rig.state.lstDebuggingValue.rows(), QStringList({"0", "0", ""}));
    }

    void debuggingPanelShowsWhatWaits()
    {
        ConsoleRig rig;
        QStringList seen;
        bool sent = false;
        bool looking = false;
        rig.device().afterOp = [&](FakeSerialDevice::Op op) {
            if (op == FakeSerialDevice::Op::Read && !sent) {
                sent = true;
                rig.device().arrive("30 06");
            }
            if (op == FakeSerialDevice::Op::Peek && !looking) {
                looking = true;
                seen << rig.state.lstDebuggingValue.row(0) + '|' + rig.device().peek();
                looking = false;
            }
        };
        rig.reply("08 0C");
        // The pause looks too, before each read; the panel's own look saw the validator's reply.
        QVERIFY2(seen.contains(QStringLiteral("5|30 06")), qPrintable(seen.join(',')));
        QCOMPARE(rig.state.lblSpecialInstruction.text(), QStringLiteral("Validator was reset"));
    }

    void twentyAndFiveThousandNickelsAreExact()
    {
        ConsoleRig rig;
        for (int i = 0; i < 20; ++i)
            rig.reply("08 50 06\r\n");
        QCOMPARE(rig.state.lblTotalReceived.text(),
                 QStringLiteral("Total Money Received so far: 1.00"));
        for (int i = 20; i < 5000; ++i) {
            rig.device().arrive("08 50 06\r\n");
            rig.console.OnComm(link::commevent::Receive);
        }
        QCOMPARE(rig.state.lblTotalReceived.text(),
                 QStringLiteral("Total Money Received so far: 250.00"));
        QCOMPARE(rig.state.lstCoinCount.row(0), QStringLiteral("5000"));
    }

    void countThatWouldPass32767()
    {
        ConsoleRig rig;
        rig.console.list(QStringLiteral("lstCoinCount"))->setRow(2, "32767");
        rig.reply("08 52 06\r\n");
        QCOMPARE(rig.logLines(),
                 QStringList({"Communications Error, Overflow - 6", "Received a Quarter"}));
        QCOMPARE(rig.state.lstCoinCount.row(2), QStringLiteral("32767"));
        QCOMPARE(rig.state.lstCoin.row(2), QStringLiteral("Quarter "));
        QCOMPARE(rig.state.TotalReceived.cents(), 25);
    }

    void nonNumericCount()
    {
        ConsoleRig rig;
        rig.console.list(QStringLiteral("lstBillCount"))->setRow(4, "twenty");
        rig.reply("30 84 09");
        QCOMPARE(rig.logLines(), QStringList({"Communications Error, Type mismatch - 13",
                                              "Received a Twenty Dollar Bill - ($20)"}));
        QCOMPARE(rig.state.TotalReceived.cents(), 2000);
    }

    void coinAfterClearFindsNoRow()
    {
        ConsoleRig rig;
        rig.console.clearCoinTotals();
        rig.reply("08 51 08\r\n");
        const QStringList lines = rig.logLines();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0],
                 QStringLiteral("Communications Error, Invalid property array index - 381"));
        QCOMPARE(lines[1], lines[0]);
        QCOMPARE(lines[2], QStringLiteral("Received a Dime"));
        QCOMPARE(rig.state.TotalReceived.cents(), 10);
        QCOMPARE(rig.state.lstCoin.count(), 0);
    }

    void freeTextNotice()
    {
        ConsoleRig rig;
        // The text comes with the next read: the board sends it right after "CC".
        rig.device().afterOp = [&](FakeSerialDevice::Op op) {
            if (op == FakeSerialDevice::Op::Read && rig.state.List1.count() == 0
                && rig.device().peek().isEmpty())
                rig.device().arrive("  Use coins only  please");
        };
        rig.reply("CC");
        // The first 17 characters ("  Use coins only "), blanks trimmed.
        QCOMPARE(rig.state.lblSpecialInstruction.text(), QStringLiteral("Use coins only"));
        QCOMPARE(rig.logLines(), QStringList{"Use coins only"});
        QCOMPARE(rig.state.TotalReceived.cents(), 0);
    }

    void freeTextNoticeWithNothingFurther()
    {
        ConsoleRig rig;
        rig.reply("CC");
        QCOMPARE(rig.state.lblSpecialInstruction.text(), QString());
        QCOMPARE(rig.logLines(), QStringList{QString()});
    }

    void failingReadEndsThePassAndIsRetried()
    {
        ConsoleRig rig;
        rig.device().failOn(FakeSerialDevice::Op::Read,
                            core::Failure(8020, "Error reading comm device"), 1);
        rig.reply("08 50 06");
        const QString error =
            QStringLiteral("Communications Error, Error reading comm device - 8020");
        QCOMPARE(rig.logLines().first(), error);
        // No more characters come, yet the reply still waiting is read once the port reads again
        // (the retry's 10 ms may already have passed on a slow machine), and counted once.
        QTRY_COMPARE(rig.logLines(), (QStringList{error, "Received a Nickel"}));
        QCOMPARE(rig.state.TotalReceived.cents(), 5);
        QCOMPARE(rig.state.List1.rows().last(), QStringLiteral("08 50 06"));
    }

    void failingBufferCountIsRetried()
    {
        ConsoleRig rig;
        rig.device().failOn(FakeSerialDevice::Op::Waiting, core::Failure(8020, "no count"), 1);
        rig.reply("08 50 06");
        const QString error = QStringLiteral("Communications Error, no count - 8020");
        QCOMPARE(rig.logLines().first(), error);
        // Checked by its outcome, not by how soon the retry comes (under Wine its 10 ms may pass
        // before the first look): the error line, then the reply read once and counted once.
        QTRY_COMPARE(rig.logLines(), (QStringList{error, "Received a Nickel"}));
        QCOMPARE(rig.state.List1.rows(), QStringList{"08 50 06"});
        QCOMPARE(rig.state.TotalReceived.cents(), 5);
    }

    void portThatKeepsFailingIsRetriedWithoutSpinning()
    {
        ConsoleRig rig;
        rig.device().failOn(FakeSerialDevice::Op::Read,
                            core::Failure(8020, "Error reading comm device"));
        rig.reply("08 50 06");
        QTest::qWait(700);
        // Retried after 10, 20, 40, 80, 160 and 320 ms: a handful of passes, not hundreds.
        const int passes = int(rig.logLines().size());
        QVERIFY2(passes >= 3 && passes <= 8, qPrintable(QString::number(passes)));
        rig.console.closePort(); // a closed port is not retried
        QTest::qWait(1100);
        QCOMPARE(int(rig.logLines().size()), passes);
    }

    // A bare "CC" read alone, and a coin in the next read: the coin is no notice's text. It is
    // counted, with its own row and log line, and the notice is empty.
    void noticeWithNoTextThenACoin()
    {
        ConsoleRig rig;
        rig.device().afterOp = [&](FakeSerialDevice::Op op) {
            if (op == FakeSerialDevice::Op::Wait && rig.state.List1.count() == 1
                && rig.device().peek().isEmpty())
                rig.device().arrive("08 52 06\r\n");
        };
        rig.reply("CC");
        QCOMPARE(rig.state.List1.rows(), (QStringList{"CC", "08 52 06\r\n"}));
        QCOMPARE(rig.logLines(), (QStringList{QString(), "Received a Quarter"}));
        QCOMPARE(rig.state.lblSpecialInstruction.text(), QString());
        QCOMPARE(rig.state.TotalReceived.cents(), 25);
        QCOMPARE(rig.logFileLines().size(), 2);
    }

    // A notice's text and a coin after it in one read: the text is the notice's, the coin counted.
    void noticeTextThenACoinInOneRead()
    {
        ConsoleRig rig;
        rig.device().afterOp = [&](FakeSerialDevice::Op op) {
            if (op == FakeSerialDevice::Op::Wait && rig.state.List1.count() == 1
                && rig.device().peek().isEmpty())
                rig.device().arrive("Exact change\r\n08 50 06\r\n");
        };
        rig.reply("CC");
        QCOMPARE(rig.state.List1.rows(), (QStringList{"CC", "Exact change\r\n", "08 50 06\r\n"}));
        // The label keeps the text as read, its line end included.
        QCOMPARE(rig.logLines(), (QStringList{"Exact change\r\n", "Received a Nickel"}));
        QCOMPARE(rig.state.TotalReceived.cents(), 5);
    }

    void noticeTextThatComesDuringTheWaitIsShown()
    {
        ConsoleRig rig;
        // The board sends the text after a silence: it arrives while the console waits for it.
        rig.device().afterOp = [&](FakeSerialDevice::Op op) {
            if (op == FakeSerialDevice::Op::Wait && rig.state.List1.count() == 1
                && rig.device().peek().isEmpty())
                rig.device().arrive("Exact change");
        };
        rig.reply("CC");
        QCOMPARE(rig.state.lblSpecialInstruction.text(), QStringLiteral("Exact change"));
        QCOMPARE(rig.logLines(), QStringList{"Exact change"});
    }
};

QTEST_GUILESS_MAIN(ReceivePathTest)
#include "tst_receivepath.moc"
