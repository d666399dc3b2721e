#include "mdb/denominations.h"
#include "mdb/replytables.h"

#include <QTest>

using namespace kestrel;
using namespace kestrel::mdb;

// The coins and bills the console counts, and that every reply the board sends for one of them is
// a reply the console counts as that coin or bill.
class DenominationsTest : public QObject
{
    Q_OBJECT
private slots:
    void coins_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("cents");
        QTest::addColumn<int>("coinType");
        QTest::newRow("row 0") << "Nickel" << 5 << 0;
        QTest::newRow("row 1") << "Dime" << 10 << 1;
        QTest::newRow("row 2") << "Quarter" << 25 << 2;
        QTest::newRow("row 3") << "Canadian Dollar" << 100 << 4;
        QTest::newRow("row 4") << "Canadian Two Dollar" << 200 << 5;
    }
    void coins()
    {
        QFETCH(QString, name);
        QFETCH(int, cents);
        QFETCH(int, coinType);
        const int row = QString::fromLatin1(QTest::currentDataTag()).mid(4).toInt();
        QCOMPARE(int(kCoins.size()), 5);
        QCOMPARE(QString::fromLatin1(kCoins[row].name), name);
        QCOMPARE(kCoins[row].cents, qint64(cents));
        QCOMPARE(kCoins[row].coinType, coinType);
    }

    void bills_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("cents");
        QTest::newRow("row 0") << "$1" << 100;
        QTest::newRow("row 1") << "$2" << 200;
        QTest::newRow("row 2") << "$5" << 500;
        QTest::newRow("row 3") << "$10" << 1000;
        QTest::newRow("row 4") << "$20" << 2000;
    }
    void bills()
    {
        QFETCH(QString, name);
        QFETCH(int, cents);
        const int row = QString::fromLatin1(QTest::currentDataTag()).mid(4).toInt();
        QCOMPARE(int(kBills.size()), 5);
        QCOMPARE(QString::fromLatin1(kBills[row].name), name);
        QCOMPARE(kBills[row].cents, qint64(cents));
        QCOMPARE(kBills[row].billType, row);
    }

    // A coin's row by its byte, whatever the count of its tube: a count a row lists takes that row;
    // 00 the byte's "(Tube Low)" row; any other count the byte's first row with a count; a coin
    // paid out as one coin of its type; a byte no row has, none.
    void coinRows_data()
    {
        QTest::addColumn<int>("coinByte");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("row"); // the listed reply it takes; empty: none
        // clang-format off
        QTest::newRow("nickel to its tube, a count listed") << 0x50 << 0x06 << "08 50 06";
        QTest::newRow("nickel to its tube, 01") << 0x50 << 0x01 << "08 50 06";
        QTest::newRow("nickel to its tube, FE") << 0x50 << 0xFE << "08 50 06";
        QTest::newRow("nickel to its tube, FF") << 0x50 << 0xFF << "08 50 06";
        QTest::newRow("nickel to its tube, 00") << 0x50 << 0x00 << "08 50 00";
        QTest::newRow("dime to its tube, 00") << 0x51 << 0x00 << "08 51 00";
        QTest::newRow("dime to its tube, 09") << 0x51 << 0x09 << "08 51 08";
        QTest::newRow("quarter to its tube, 0x15") << 0x52 << 0x15 << "08 52 06";
        QTest::newRow("nickel to the cash box, 20") << 0x40 << 0x20 << "08 40 4C";
        QTest::newRow("nickel to the cash box, 00 (no low row)") << 0x40 << 0x00 << "08 40 4C";
        QTest::newRow("quarter to the cash box, the first of two rows") << 0x42 << 0x30 << "08 42 4B";
        QTest::newRow("quarter to the cash box, the second row's count") << 0x42 << 0x15 << "08 42 15";
        QTest::newRow("dollar coin, any count") << 0x44 << 0x07 << "08 44 00";
        QTest::newRow("two dollar coin") << 0x45 << 0x00 << "08 45 00";
        QTest::newRow("nickel paid out, 12") << 0x90 << 0x12 << "08 90 06";
        QTest::newRow("dime paid out, 00") << 0x91 << 0x00 << "08 91 00";
        QTest::newRow("two dimes paid out in one byte") << 0xA1 << 0x05 << "08 91 08";
        QTest::newRow("quarter returned, 30") << 0x72 << 0x30 << "08 72 06";
        QTest::newRow("coin type 3: no tally row") << 0x53 << 0x04 << "";
        QTest::newRow("coin type 6 to the cash box: no tally row") << 0x46 << 0x00 << "";
        QTest::newRow("nickel routed 10 (not used)") << 0x60 << 0x04 << "";
        // clang-format on
    }
    void coinRows()
    {
        QFETCH(int, coinByte);
        QFETCH(int, count);
        QFETCH(QString, row);
        const ReplyRow *found = coinRow(quint8(coinByte), count);
        QCOMPARE(found ? QString::fromLatin1(found->reply) : QString(), row);
    }

    void billRows()
    {
        for (int type = 0; type < 16; ++type) {
            const ReplyRow *found = billRow(type);
            if (type < int(kBills.size())) {
                QVERIFY2(found && found->tally == ReplyRow::Tally::Bill && found->row == type,
                         qPrintable(QString::number(type)));
                QCOMPARE(found->cents(), kBills[std::size_t(type)].cents);
            } else {
                QVERIFY(!found); // a bill type with no tally row
            }
        }
    }

    // The code as read in a message that names its code.
    void messagesCarryTheCodeAsRead()
    {
        QCOMPARE(messageFor(*coinRow(0x91, 0x12), QStringLiteral("08 91 12")),
                 QStringLiteral("Dispensing Dime - Code (08 91 12)"));
        QCOMPARE(messageFor(*coinRow(0x90, 0x05), QStringLiteral("08 90 05")),
                 QStringLiteral("Dispensing Nickel - Code (08 90 05)")); // the listed row's own
        QCOMPARE(messageFor(*coinRow(0x90, 0x00), QStringLiteral("08 90 00")),
                 QStringLiteral("Dispensing Nickel - Code (08 90 00) ")); // its trailing blank kept
        QCOMPARE(messageFor(*coinRow(0x50, 0x07), QStringLiteral("08 50 07")),
                 QStringLiteral("Received a Nickel"));
    }
};

QTEST_GUILESS_MAIN(DenominationsTest)
#include "tst_denominations.moc"
