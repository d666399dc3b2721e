#pragma once

#include "console/console.h"
#include "core/boundtimer.h"
#include "decode/replydetails.h"
#include "plans/identitywatcher.h"
#include "plans/payoutwatcher.h"
#include "plans/plan.h"
#include "plans/roundtripwatcher.h"

#include <QObject>
#include <QTimer>

#include <array>
#include <optional>

namespace kestrel::plans {

// Runs a plan against a console whose port is open: presses its buttons and sends its commands
// through the same send routine as a click (same frame, same handshake, same action-log line),
// watches the replies the receive path reads, and checks the tallies, total, status line, tubes and
// the fields of a reply. Each wait ends at its bound. A failed step is reported and the next one runs, as an operator would go on down a
// checklist; every button press is still one frame, sent once.
class PlanRunner : public QObject
{
    Q_OBJECT
public:
    enum class State { Waiting, Running, Passed, Failed, Asked, Stopped, NotRun };
    static QString stateName(State state);

    struct StepResult
    {
        State state = State::Waiting;
        QString detail;     // why it failed, what it asked, what it saw
        double startMs = 0; // from the start of the run
        double ms = 0;      // how long the step took
    };
    using RoundTrip = RoundTripWatcher::RoundTrip;
    using Identity = IdentityWatcher::Identity;
    using Payout = PayoutWatcher::Payout;

    PlanRunner(console::Console &console, Plan plan, QObject *parent = nullptr);

    void start();
    // Ends the run now: the step under way is stopped and the rest are not run.
    void stop();

    const Plan &plan() const { return m_plan; }
    const QList<StepResult> &results() const { return m_results; }
    bool isRunning() const { return m_step >= 0 && m_step < m_plan.steps.size(); }
    bool wasStopped() const { return m_stopped; }
    // The port went away under the run (a lost board, a closed port).
    bool wasAbandoned() const { return m_abandoned; }
    // Every step passed (an ask counts as passed).
    bool passed() const;
    double elapsedMs() const
    {
        return m_started ? std::chrono::duration<double, std::milli>(core::BoundTimer::Clock::now()
                                                                     - *m_started)
                               .count()
                         : 0;
    }
    const QList<RoundTrip> &roundTrips() const { return m_roundTrips.roundTrips(); }
    const QList<Identity> &identities() const { return m_identities.identities(); }
    QList<Payout> payouts() const { return m_payout.payouts(); }
    const PayoutWatcher &payoutWatcher() const { return m_payout; }
    // What crossed the line during the run, in order: each frame as it was written and each reply
    // as it was read, for the report's timeline.
    struct LineEvent
    {
        double atMs;
        bool frame;        // a command frame the console wrote; else a reply it read
        QString text;      // the frame in hex, or the reply as read
        bool whole = true; // a reply read whole
    };
    QList<LineEvent> lineEvents() const;
    // The peripherals that answered during the run, whether or not they identified themselves.
    QList<mdb::Peripheral> peripheralsHeard() const;
    // The step's line as the console prints it: "PASS  12  check tally Nickel = 1  (0.1 ms)".
    QString summaryLine(int index) const;

signals:
    void stepStarted(int index);
    void stepFinished(int index);
    // An `ask` step: the technician is to act (insert a coin, a bill); the next expectation waits.
    void asked(const QString &prompt);
    void finished();

private:
    struct Reply
    {
        QString text;
        double atMs;
        bool whole; // read whole, as the console counts replies
        mdb::Peripheral peripheral;
    };
    // What an expectation may be met by: a reply, or one event of a reply that holds several (a
    // board that polls slowly packs two coins paid out into one reply, and a plan expects each).
    struct Item
    {
        QString text; // the reply as read, or the event's own code ("08 92 05")
        double atMs;
        bool whole;
        console::Reply value; // the reply it is, or is of; dropped once spoken for
        int more = 0;         // on a reply's first event: how many of its events follow it
    };

    // Ends the run now because it cannot go on: the step under way fails for `reason`.
    void abandon(const QString &reason);
    void runStep();
    void finishStep(State state, const QString &detail = {});
    void press(const Press &p);
    void send(const Send &s);
    // The frame just queued (by a press or a send, which tells whether it was) is awaited: written,
    // or dropped with its error line.
    void awaitFrame(bool queued);
    void expect();
    bool findExpected();
    // The items up to `end` are spoken for.
    void spendItemsUpTo(int end);
    static QList<int> counts(const core::LineListModel &list);
    void check(const Action &action);
    QString checkReply(const CheckReply &c, QString &seen) const;

    // The step's bound has passed: a wait ends, an expectation or a press fails.
    void boundPassed();
    void replyRead(const console::Reply &reply);
    void logLine(const QString &line);
    void frameWritten(const QByteArray &frame);

    console::Console &m_console;
    Plan m_plan;
    QList<StepResult> m_results;
    int m_step = -1;
    bool m_stopped = false;
    bool m_abandoned = false; // the port went away under it
    // When the run began, on the clock the step's bounds are kept on.
    std::optional<core::BoundTimer::Clock::time_point> m_started;
    core::BoundTimer m_bound;  // the running step's wait, never ended early
    bool m_stepping = false;   // steps are being started in a row, from finishStep
    bool m_nextAtOnce = false; // the next step starts in that row, not on the next turn

    // Replies read since the run began, for the report's timeline; what they hold for the plan's
    // expectations, those before m_consumed spoken for, those before m_checked already looked at
    // by the expectation under way.
    QList<Reply> m_replies;
    QList<Item> m_items;
    int m_consumed = 0;
    int m_checked = 0;
    // The tallies and the total as the run began: a plan's checks count from its start.
    QList<int> m_coinsAtStart, m_billsAtStart;
    qint64 m_centsAtStart = 0;
    // The press under way: waiting for its frame to be written, or its error line.
    bool m_awaitingFrame = false;
    QString m_errorLine;   // the button's error message, as its error lines begin
    QString m_lastLogLine; // the action log's last line, for a press refused
    const commands::CommandRow *m_pressedRow = nullptr;
    // The command a `send` step queued, and its frame, for the payout it may ask for.
    const mdb::CommandSpec *m_sentCommand = nullptr;
    QByteArray m_sentFrame;
    QString m_sendWarning; // a level the peripheral lacks, told in the step's detail

    // The reply the last expectation was met by, for `check reply`.
    std::optional<console::Reply> m_matched;
    RoundTripWatcher m_roundTrips;
    IdentityWatcher m_identities;
    PayoutWatcher m_payout;
    // The frames written, with when (the replies are in m_replies).
    QList<std::pair<double, QString>> m_framesWritten;
};

} // namespace kestrel::plans
