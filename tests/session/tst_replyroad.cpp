// Every listener of the console's replies at once, as a session in the window has them: a plan run
// kept in the bench records, the session's own record, a capture and the command composer. Each
// reply is read once, whatever listens, and put in words at most once.

#include "console/commandsender.h"
#include "console/sessioncapture.h"
#include "records/sessionrecorder.h"
#include "session/planrun.h"
#include "sim/virtualboard.h"
#include "tests/support/boardconsole.h"

#include <QSignalSpy>
#include <QTest>

using namespace kestrel;

class ReplyRoadTest : public QObject
{
    Q_OBJECT
private slots:
    void eachReplyIsReadOnce()
    {
        test::BoardConsole on;
        console::Console &console = on.console;
        records::Store::Options options;
        options.path = on.dir.filePath(QStringLiteral("records.sqlite"));
        records::Store store(options);
        QVERIFY(store.open());
        records::SessionRecorder session(&store, console);
        console::SessionCapture capture(console);
        QVERIFY(capture.start(on.dir.filePath(QStringLiteral("session.pcapng"))).isEmpty());
        console::CommandSender composer(console);
        QSignalSpy decodedForTheComposer(&composer, &console::CommandSender::replyDecoded);
        QList<int> rows;
        QObject::connect(&console, &console::Console::replyRead,
                         [&](const console::Reply &reply) { rows << reply.row; });

        const quint64 before = decode::details::decodeCount();
        const quint64 scannedBefore = decode::details::scanCount();
        // The composer's command and the changer's whole plan, its requests for coins answered by
        // the board: SETUPs, identifications, tube counts, coins and payouts.
        QVERIFY(composer.send(mdb::command(mdb::Cmd::TubeStatus), {}).sent);
        QTRY_COMPARE(decodedForTheComposer.count(), 1);
        const plans::Parsed plan = plans::load(QStringLiteral("changer"));
        QVERIFY(plan.plan);
        session::PlanRun run(console, *plan.plan, &store,
                             [&](const QString &prompt) { return on.board->answer(prompt); });
        QSignalSpy finished(&run, &session::PlanRun::finished);
        run.start();
        QVERIFY(finished.wait(60000));
        QVERIFY2(run.runner().passed(), "the changer plan fails");
        const int replies = console.state().List1.count();
        QVERIFY(replies > 10);
        QCOMPARE(rows.size(), replies);
        QCOMPARE(rows.last(), replies - 1);
        QCOMPARE(decode::details::scanCount() - scannedBefore, quint64(replies));
        // The replies to commands are put in words as they are read; a POLL reply (a coin, a
        // status) only when asked, once.
        const quint64 worded = decode::details::decodeCount() - before;
        QVERIFY2(worded > 0 && worded < quint64(replies), qPrintable(QString::number(worded)));
        int poll = -1;
        for (int row = replies - 1; row >= 0 && poll < 0; --row)
            if (console.replyAt(row).scanned.layout == mdb::Layout::ChangerPoll)
                poll = row;
        QVERIFY(poll >= 0);
        const console::Reply reply = console.replyAt(poll);
        QVERIFY(!reply.scanned.worded);
        QCOMPARE(reply.decoded().reply, QStringLiteral("POLL"));
        QCOMPARE(console.replyAt(poll).decoded().fields.size(), reply.decoded().fields.size());
        QCOMPARE(decode::details::decodeCount() - before, worded + 1); // once, for both copies
        QVERIFY(capture.packets() > replies); // every reply, and the frames too
    }
};

QTEST_GUILESS_MAIN(ReplyRoadTest)
#include "tst_replyroad.moc"
