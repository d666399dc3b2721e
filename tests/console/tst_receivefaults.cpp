// The receive path against what a line may deliver besides replies: a log folder that goes away,
// a flood, bytes that are no text, and a notice whose text is binary.

#include "link/commevents.h"
#include "tests/support/consolerig.h"

#include <QFile>
#include <QTest>

using namespace kestrel;
using namespace kestrel::test;

namespace {
// One reply through the receive path, as the serial handler runs it.
void pass(ConsoleRig &rig, const QByteArray &reply)
{
    rig.device().arrive(reply);
    rig.console.OnComm(link::commevent::Receive);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class ReceiveFaultsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void logDirectoryBecomingUnwritableMidRun()
    {
        ConsoleRig rig;
        const QString good = rig.console.logPath();
        pass(rig, "08 50 06\r\n");
        rig.console.setLogPath(rig.dir.filePath("gone/log.txt"));
        pass(rig, "08 51 08\r\n");
        rig.console.setLogPath(good);
        pass(rig, "08 52 06\r\n");
        QCOMPARE(rig.state.TotalReceived.cents(), 40);
        QCOMPARE(rig.logLines().count(), 5); // three coins, two error lines
        QCOMPARE(rig.logFileLines(),
                 QStringList({"03-07-202609:05:0308 50 06", "03-07-202609:05:0308 52 06"}));
    }

    void floodOfRepliesStaysExact()
    {
        ConsoleRig rig;
        const QByteArray replies[] = {"08 50 06\r\n", "08 51 08\r\n", "08 52 06\r\n", "30 80 09",
                                      "30 84 09",     "08 0C",        "99 99 99"};
        constexpr int kReplies = 100000;
        for (int i = 0; i < kReplies; ++i)
            pass(rig, replies[i % 7]);
        const QString each = QString::number(kReplies / 7 + 1); // the first five come 14286 times
        QCOMPARE(rig.state.lstCoinCount.rows().mid(0, 3), QStringList({each, each, each}));
        QCOMPARE(rig.state.lstBillCount.row(0), each);
        QCOMPARE(rig.state.lstBillCount.row(4), each);
        const qint64 cents = qint64(kReplies / 7 + 1) * (5 + 10 + 25 + 100 + 2000);
        QCOMPARE(rig.state.TotalReceived.cents(), cents);
        QCOMPARE(rig.state.List1.count(), kReplies);
        QCOMPARE(rig.logFileLines().size(), kReplies);
    }

    void badInput_data()
    {
        // clang-format off
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("cents");
        QTest::newRow("NUL bytes after a reply") << QByteArray("08 50 06\0\0\r\n", 12) << 5;
        QTest::newRow("NUL inside the code") << QByteArray("08 5\0 06", 8) << 0;
        QTest::newRow("non-ASCII bytes") << QByteArray("\xff\xfe\x80 08 50 06\xe9") << 0;
        QTest::newRow("a megabyte in one read") << (QByteArray("30 84 09") + QByteArray(1 << 20, 'Z')) << 2000;
        QTest::newRow("only line ends") << QByteArray("\r\n\r\n") << 0;
        // clang-format on
    }
    void badInput()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, cents);
        ConsoleRig rig;
        pass(rig, reply);
        // Shown as it came; more than the receive buffer holds is read a buffer at a time.
        const QStringList rows = rig.state.List1.rows();
        QCOMPARE(rows.join(QString()), QString::fromLatin1(reply));
        QCOMPARE(rows.size(), int((reply.size() + link::SerialDevice::kInBufferSize - 1)
                                  / link::SerialDevice::kInBufferSize));
        QCOMPARE(rig.state.TotalReceived.cents(), qint64(cents));
        QByteArray logged;
        for (const QString &row : rows)
            logged +=
                "03-07-202609:05:03" + row.toLatin1().replace('\r', "").replace('\n', "") + "\r\n";
        QCOMPARE(fileBytes(rig.console.logPath()), logged);
        pass(rig, "08 51 08\r\n"); // and nothing is left askew
        QCOMPARE(rig.state.TotalReceived.cents(), qint64(cents + 10));
        QCOMPARE(rig.logLines().last(), QStringLiteral("Received a Dime"));
    }

    void noticeWithBinaryText()
    {
        ConsoleRig rig;
        const QByteArray text("\x01\x00\xff\r\nSERVICE\x7f", 13);
        rig.device().afterOp = [&](FakeSerialDevice::Op op) {
            if (op == FakeSerialDevice::Op::Read && rig.state.List1.count() == 0
                && rig.device().peek().isEmpty())
                rig.device().arrive(text);
        };
        pass(rig, "CC");
        QCOMPARE(rig.state.lblSpecialInstruction.text(), QString::fromLatin1(text));
        QCOMPARE(rig.logLines(), QStringList{QString::fromLatin1(text)});
        QCOMPARE(rig.state.TotalReceived.cents(), 0);
        // The text read goes to the raw replies and the log file as a read of its own; the log
        // line drops its line ends.
        QCOMPARE(rig.state.List1.rows(), QStringList({"CC", QString::fromLatin1(text)}));
        QCOMPARE(
            rig.logFileLines(),
            QStringList({"03-07-202609:05:03CC",
                         QString::fromLatin1("03-07-202609:05:03\x01\x00\xffSERVICE\x7f", 29)}));
    }
};

QTEST_GUILESS_MAIN(ReceiveFaultsTest)
#include "tst_receivefaults.moc"
