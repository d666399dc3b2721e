// The lines of an MDB-USB interface in sniffer mode, read and put back in order.

#include "capture/snifferlog.h"

#include <QTest>

#include <random>

using namespace kestrel::capture;

class SnifferLogTest : public QObject
{
    Q_OBJECT
private slots:
    void lines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("read");
        QTest::addColumn<qint64>("tenths");
        QTest::addColumn<bool>("fromPeripheral");
        QTest::addColumn<int>("errors");
        QTest::addColumn<bool>("ack");
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("data");
        // clang-format off
        const struct { const char *name, *line; bool read; qint64 tenths; bool peripheral; int errors; bool ack; int command; const char *data; } rows[] = {
            {"a poll", "x,00,0006528766,12,", true, 6528766, false, 0, false, 0x12, ""},
            {"a poll with no comma after", "x,00,0006528766,12", true, 6528766, false, 0, false, 0x12, ""},
            {"a command with data", "x,00,0006529862,11,0003000000\r\n", true, 6529862, false, 0, false, 0x11, "0003000000"},
            {"the controller's ACK", "x,00,0006528848,ACK", true, 6528848, false, 0, true, 0, ""},
            {"a peripheral's ACK", "x,80,0006527730,ACK", true, 6527730, true, 0, true, 0, ""},
            {"a peripheral's data", "x,80,0006531012,0103175601021e00", true, 6531012, true, 0, false, 0, "0103175601021e00"},
            {"error flags", "x,83,0006531012,00", true, 6531012, true, 3, false, 0, "00"},
            {"the longest block", "x,80,9999999999,0856564C4D303030303030303030303030304348", true, 9999999999, true, 0, false, 0, "0856564C4D303030303030303030303030304348"},
            {"not a sniffer line", "p,ACK", false, 0, false, 0, false, 0, ""},
            {"cut short", "x,00,00065", false, 0, false, 0, false, 0, ""},
            {"a time that is no number", "x,00,00065287AB,12,", false, 0, false, 0, false, 0, ""},
            {"a status of three digits", "x,800,0006528766,ACK", false, 0, false, 0, false, 0, ""},
            {"half a byte", "x,80,0006528766,123", false, 0, false, 0, false, 0, ""},
            {"a peripheral's empty data", "x,80,0006528766,", false, 0, false, 0, false, 0, ""},
            {"garbage", "x,zz,\x01\x02,,,,", false, 0, false, 0, false, 0, ""},
            {"an ACK with more after it", "x,80,0006528766,ACK,00", false, 0, false, 0, false, 0, ""},
        };
        for (const auto &r : rows)
            QTest::newRow(r.name) << QByteArray(r.line) << r.read << r.tenths << r.peripheral << r.errors
                                  << r.ack << r.command << QByteArray::fromHex(r.data);
        // clang-format on
    }
    void lines()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, read);
        QString why;
        const std::optional<SniffedBlock> block = parseSnifferLine(line, &why);
        QCOMPARE(block.has_value(), read);
        if (!read) {
            QVERIFY(!why.isEmpty());
            return;
        }
        QTEST(block->tenths, "tenths");
        QTEST(block->fromPeripheral, "fromPeripheral");
        QTEST(int(block->errors), "errors");
        QTEST(block->ack, "ack");
        QTEST(int(block->command), "command");
        QTEST(block->data, "data");
    }

    // Lines up to 10 ms late take their place; every block comes out once, in order of time, and
    // one later than a block already given out comes out as it came.
    void order()
    {
        std::mt19937 random(7);
        QList<qint64> times;
        for (qint64 t = 0; t < 20000; t += 1 + random() % 60)
            times << t;
        QList<qint64> arrived = times;
        for (int i = 0; i + 1 < arrived.size(); ++i)
            if (random() % 3 == 0 && arrived[i + 1] - arrived[i] <= 100)
                std::swap(arrived[i], arrived[i + 1]);
        SnifferOrder order(100);
        QList<qint64> given;
        for (qint64 t : arrived) {
            SniffedBlock b;
            b.tenths = t;
            for (const SniffedBlock &out : order.push(b))
                given << out.tenths;
            QVERIFY(order.held() < 100);
        }
        for (const SniffedBlock &out : order.flush())
            given << out.tenths;
        QCOMPARE(given, times);

        SniffedBlock late;
        late.tenths = 5;
        const QList<SniffedBlock> out = order.push(late);
        QCOMPARE(out.size(), 1);
        QCOMPARE(out.first().tenths, 5);
    }
};

QTEST_GUILESS_MAIN(SnifferLogTest)
#include "tst_snifferlog.moc"
