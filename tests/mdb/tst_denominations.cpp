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

    // The reply the virtual board sends for a coin or a bill, in each state of its tube, is one the
    // console counts as that coin or bill, or shows as its payout or its return.
    void everyReplyForACoinOrBillCountsThatOne()
    {
        using T = ReplyRow::Tally;
        for (int row = 0; row < int(kCoins.size()); ++row) {
            const Coin &coin = kCoins[std::size_t(row)];
            for (const Tube tube : {Tube::Low, Tube::Normal, Tube::Full}) {
                const Tube state = coin.hasTube ? tube : Tube::Any;
                const ReplyRow *in = replyFor(kCoinsTakenIn, row, state);
                QVERIFY2(in && in->tally == T::Coin && in->row == row, coin.name);
                QCOMPARE(findReply(QString::fromLatin1(in->reply)), in);
                QCOMPARE(in->cents(), coin.cents);
                const ReplyRow *back = replyFor(kCoinsRejected, row, state);
                QVERIFY2(back && back->tally == T::None, coin.name);
                const ReplyRow *paid = replyFor(kCoinsPaidOut, row, state);
                QCOMPARE(paid != nullptr, coin.hasTube);
                if (paid)
                    QCOMPARE(paid->tally, T::None);
            }
        }
        // The tube's state a coin's reply stands for, as its bytes tell it.
        QCOMPARE(QString::fromLatin1(replyFor(kCoinsTakenIn, 0, Tube::Low)->reply),
                 QStringLiteral("08 50 00"));
        QCOMPARE(QString::fromLatin1(replyFor(kCoinsTakenIn, 1, Tube::Normal)->reply),
                 QStringLiteral("08 51 08"));
        QCOMPARE(QString::fromLatin1(replyFor(kCoinsTakenIn, 2, Tube::Full)->reply),
                 QStringLiteral("08 42 4B"));
        QCOMPARE(QString::fromLatin1(replyFor(kCoinsPaidOut, 2, Tube::Full)->reply),
                 QStringLiteral("08 92 4B"));
        QCOMPARE(QString::fromLatin1(replyFor(kCoinsRejected, 0, Tube::Full)->reply),
                 QStringLiteral("08 70 4C"));
        for (int row = 0; row < int(kBills.size()); ++row) {
            const ReplyRow *in = replyFor(kBillsTakenIn, row);
            QVERIFY2(in && in->tally == T::Bill && in->row == row, kBills[std::size_t(row)].name);
            QCOMPARE(in->cents(), kBills[std::size_t(row)].cents);
        }
    }
};

QTEST_GUILESS_MAIN(DenominationsTest)
#include "tst_denominations.moc"
