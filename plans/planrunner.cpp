#include "plans/planrunner.h"

#include "console/money.h"
#include "core/text.h"
#include "link/linetiming.h"
#include "mdb/denominations.h"
#include "mdb/mdb.h"

#include <QLocale>
#include <QScopedValueRollback>

namespace kestrel::plans {

namespace {

// The dispense buttons and the tube coin each pays out (row i of the tube coins).
const struct
{
    const char *control;
    int tube;
} kDispenses[] = {
    {"cmdDispenseNickel", 0},
    {"cmdDispenseDime", 1},
    {"cmdDispenseQuarter", 2},
};

// Beyond the send queue's own bound, the time a press may take to leave or be dropped.
constexpr std::chrono::milliseconds kPressSlack{500};

QString seconds(std::chrono::milliseconds time)
{
    return time.count() % 1000 == 0 ? QStringLiteral("%1 s").arg(time.count() / 1000)
                                    : QStringLiteral("%1 ms").arg(time.count());
}

QString deviceName(Device device)
{
    switch (device) {
    case Device::Changer:
        return QStringLiteral("changer");
    case Device::Validator:
        return QStringLiteral("validator");
    case Device::Cashless:
        return QStringLiteral("cashless");
    }
    return {};
}

// A reply as the report shows it: its bytes, without the line end, escaped, and cut a little past
// the longest MDB block's text (noise can come a megabyte at a time).
QString shown(const QString &text)
{
    return core::escapedText(text.trimmed(), 120);
}

// Longer than the longest reply a peripheral gives (line ends aside): no reply at all.
bool isNoise(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == QLatin1Char('\r') || text[end - 1] == QLatin1Char('\n')))
        --end;
    return end > link::linetiming::kLongestReplyCharacters - 2;
}

// A reply that came instead of the one expected, as the step's detail shows it: a status code
// of the peripheral's activity with its name ("08 0C (coin jam)"), a piece of a reply with what it
// is. A reply of two bytes to a command that asked for a value (PAYOUT VALUE POLL) is no status.
QString arrived(const QString &text, bool whole, const decode::details::Decoded &scanned)
{
    QString s = shown(text);
    if (!whole)
        return s + QStringLiteral(" (cut short, not counted)");
    if (scanned.layout != mdb::Layout::ChangerPoll && scanned.layout != mdb::Layout::ValidatorPoll)
        return s;
    if (const std::optional<QByteArray> bytes = mdb::replyBytes(text))
        if (const QString status = mdb::statusOf(*bytes); !status.isEmpty())
            s += QStringLiteral(" (%1)").arg(status);
    return s;
}

} // namespace

QString PlanRunner::stateName(State state)
{
    switch (state) {
    case State::Waiting:
        return QStringLiteral("waiting");
    case State::Running:
        return QStringLiteral("running");
    case State::Passed:
        return QStringLiteral("PASS");
    case State::Failed:
        return QStringLiteral("FAIL");
    case State::Asked:
        return QStringLiteral("ASK");
    case State::Stopped:
        return QStringLiteral("STOPPED");
    case State::NotRun:
        return QStringLiteral("not run");
    }
    return {};
}

void PlanRunner::boundPassed()
{
    if (!isRunning())
        return;
    const Action &action = m_plan.steps[m_step].action;
    if (std::holds_alternative<Wait>(action)) {
        finishStep(State::Passed);
    } else if (const auto *e = std::get_if<Expect>(&action)) {
        QStringList seen;
        for (int i = m_consumed; i < m_items.size(); ++i)
            seen << arrived(m_items[i].text, m_items[i].whole, m_items[i].value.scanned);
        spendItemsUpTo(int(m_items.size()));
        finishStep(State::Failed,
                   QStringLiteral("no reply matching %1 within %2; %3")
                       .arg(e->patterns.size() == 1
                                ? QStringLiteral("\"%1\"").arg(patternText(e->patterns[0]))
                                : QStringLiteral("any of the patterns"),
                            seconds(e->within),
                            seen.isEmpty() ? QStringLiteral("nothing arrived")
                                           : QStringLiteral("arrived instead: ")
                                                 + seen.join(QStringLiteral(", "))));
    } else if (m_awaitingFrame) {
        m_awaitingFrame = false;
        finishStep(State::Failed,
                   QStringLiteral("the frame did not leave within %1 ms")
                       .arg((console::PendingFrames::kAnswerBound + kPressSlack).count()));
    }
}

PlanRunner::PlanRunner(console::Console &console, Plan plan, QObject *parent)
    : QObject(parent)
    , m_console(console)
    , m_plan(std::move(plan))
{
    m_results.resize(m_plan.steps.size());
    connect(&m_bound, &core::BoundTimer::expired, this, &PlanRunner::boundPassed);
    connect(&m_console, &console::Console::replyRead, this, &PlanRunner::replyRead);
    connect(&m_console, &console::Console::logged, this, &PlanRunner::logLine);
    connect(&m_console, &console::Console::frameWritten, this, &PlanRunner::frameWritten);
    // A plan whose port is gone cannot go on: the step under way fails with the loss as its
    // reason, and the rest are not run.
    connect(&m_console, &console::Console::deviceLost, this,
            [this](int, const QString &description) {
                abandon(QStringLiteral("the port was lost: %1").arg(description.trimmed()));
            });
    connect(&m_console, &console::Console::portClosed, this,
            [this] { abandon(QStringLiteral("the port was closed")); });
}

void PlanRunner::start()
{
    m_started = core::BoundTimer::Clock::now();
    const console::ReplyState &s = m_console.state();
    m_coinsAtStart = counts(s.lstCoinCount);
    m_billsAtStart = counts(s.lstBillCount);
    m_centsAtStart = m_console.totalCents();
    m_step = 0;
    runStep();
}

void PlanRunner::stop()
{
    if (!isRunning())
        return;
    m_stopped = true;
    m_bound.stop();
    m_awaitingFrame = false;
    finishStep(State::Stopped, QStringLiteral("stopped by the operator"));
}

void PlanRunner::abandon(const QString &reason)
{
    if (!isRunning())
        return;
    m_abandoned = true;
    m_bound.stop();
    m_awaitingFrame = false;
    finishStep(State::Failed, reason);
}

bool PlanRunner::passed() const
{
    return !m_stopped && std::all_of(m_results.begin(), m_results.end(), [](const StepResult &r) {
        return r.state == State::Passed || r.state == State::Asked;
    });
}

void PlanRunner::runStep()
{
    if (!isRunning())
        return;
    StepResult &result = m_results[m_step];
    result.state = State::Running;
    result.startMs = elapsedMs();
    emit stepStarted(m_step);
    const Action &action = m_plan.steps[m_step].action;
    if (const auto *p = std::get_if<Press>(&action)) {
        press(*p);
    } else if (const auto *snd = std::get_if<Send>(&action)) {
        send(*snd);
    } else if (std::holds_alternative<Expect>(action)) {
        expect();
    } else if (const auto *a = std::get_if<Ask>(&action)) {
        emit asked(a->prompt);
        finishStep(State::Asked, a->prompt);
    } else if (const auto *w = std::get_if<Wait>(&action)) {
        m_bound.start(w->time);
    } else if (std::holds_alternative<ResetBus>(action)) {
        if (m_console.resetBus())
            finishStep(State::Passed, QStringLiteral("Bus Reset"));
        else
            finishStep(State::Failed,
                       QStringLiteral("not sent: the port's board is not the bus master (an "
                                      "MDB-USB interface is)"));
    } else {
        check(action);
    }
}

void PlanRunner::finishStep(State state, const QString &detail)
{
    if (!isRunning())
        return;
    StepResult &result = m_results[m_step];
    result.state = state;
    result.detail = detail;
    result.ms = elapsedMs() - result.startMs;
    m_bound.stop();
    const int done = m_step;
    int notRun = done + 1;
    if (m_stopped || m_abandoned) {
        for (int i = m_step + 1; i < m_results.size(); ++i)
            m_results[i].state = State::NotRun;
        m_step = int(m_plan.steps.size());
    } else {
        ++m_step;
        notRun = m_step;
    }
    emit stepFinished(done);
    // The steps the run ended before are told as ended too, not run.
    for (int i = notRun; i < m_step; ++i)
        emit stepFinished(i);
    if (!isRunning()) {
        emit finished();
        return;
    }
    // An expectation or a wait only looks at the replies already read and sets its bound, so it
    // starts at once, even in the middle of the reply that ended the step before: in a quick stream
    // of replies each step begins in the wake-up that ended the last. It runs from the loop below,
    // not from here, so that a run of steps met at once never deepens the stack.
    const Action &next = m_plan.steps[m_step].action;
    if (std::holds_alternative<Expect>(next) || std::holds_alternative<Wait>(next)) {
        m_nextAtOnce = true;
        if (m_stepping)
            return;
        const QScopedValueRollback stepping(m_stepping, true);
        while (std::exchange(m_nextAtOnce, false))
            runStep();
        return;
    }
    // Any other step on the next turn of the event loop: a press or a send must not begin inside
    // the serial handler's reading of a reply, and a check must see the tallies and the total
    // after the reply that ended the step before has been counted.
    QTimer::singleShot(0, this, &PlanRunner::runStep);
}

void PlanRunner::press(const Press &p)
{
    const Button &b = p.button;
    m_pressedRow = b.row;
    if (b.row) {
        m_errorLine = QString::fromLatin1(b.row->errorMessage);
    } else {
        // The escrow toggle sends what its caption says; a plan naming the other caption is wrong
        // about the validator's state, and nothing is sent.
        const QString now = m_console.escrowCaption();
        if (now != b.caption) {
            finishStep(State::Failed,
                       QStringLiteral("the escrow button reads \"%1\", not \"%2\"; nothing sent")
                           .arg(now, b.caption));
            return;
        }
        m_errorLine = QString::fromLatin1(commands::kEscrowError);
    }
    m_roundTrips.commandQueued(QStringLiteral("%1 \"%2\"").arg(deviceName(b.device), b.caption));
    m_sentCommand = nullptr;
    m_awaitingFrame = true;
    awaitFrame(b.row ? m_console.press(*b.row) : m_console.pressEscrow());
}

void PlanRunner::send(const Send &s)
{
    m_pressedRow = nullptr;
    m_sentCommand = s.command;
    mdb::Composed composed;
    QString name;
    if (s.command) {
        composed = mdb::compose(*s.command, s.given, m_console.known());
        name = QString::fromLatin1(s.command->name);
    } else {
        composed.frame = s.raw;
        name = mdb::hex(s.raw);
        m_sentCommand = mdb::commandOf(s.raw);
    }
    if (!composed.error.isEmpty()) {
        finishStep(State::Failed, QStringLiteral("not sent: %1").arg(composed.error));
        return;
    }
    // A plan has no one to ask: a command the peripheral's level lacks goes, and the step says so.
    m_sendWarning = composed.warning;
    m_sentFrame = composed.frame;
    m_errorLine = console::SendRoutine::errorMessageFor(name);
    m_roundTrips.commandQueued(
        s.command ? QStringLiteral("%1 %2").arg(mdb::nameOf(s.command->peripheral), name) : name);
    m_awaitingFrame = true;
    awaitFrame(m_console.send(composed.frame, name));
}

void PlanRunner::awaitFrame(bool queued)
{
    if (!m_awaitingFrame)
        return; // written, or refused with its error line, during the press
    if (!queued) {
        m_awaitingFrame = false;
        finishStep(State::Failed, QStringLiteral("not sent: %1").arg(m_lastLogLine));
        return;
    }
    m_bound.start(console::PendingFrames::kAnswerBound + kPressSlack);
}

void PlanRunner::frameWritten(const QByteArray &frame)
{
    m_roundTrips.frameWritten(elapsedMs());
    m_framesWritten.append({elapsedMs(), QString::fromLatin1(frame.toHex(' ').toUpper())});
    if (!m_awaitingFrame)
        return;
    m_awaitingFrame = false;
    // A Dispense button asks for one coin of its tube; a DISPENSE for coins of a type, a PAYOUT for
    // a value.
    for (const auto &dispense : kDispenses)
        if (m_pressedRow && qstrcmp(m_pressedRow->control, dispense.control) == 0)
            m_payout.coinsRequested(dispense.tube, 1);
    if (m_sentCommand && m_sentCommand->id == mdb::Cmd::Dispense && m_sentFrame.size() >= 2) {
        m_payout.coinTypeRequested(quint8(m_sentFrame[1]) & 0x0F, quint8(m_sentFrame[1]) >> 4);
    } else if (m_sentCommand && m_sentCommand->id == mdb::Cmd::Payout && m_sentFrame.size() >= 3) {
        const std::optional<mdb::MoneySetup> &changer = m_console.known().changer;
        m_payout.valueRequested(changer ? mdb::cents(quint8(m_sentFrame[2]), *changer) : 0);
    }
    finishStep(State::Passed, std::exchange(m_sendWarning, QString()));
}

void PlanRunner::logLine(const QString &line)
{
    m_lastLogLine = line;
    if (m_awaitingFrame && !m_errorLine.isEmpty() && line.startsWith(m_errorLine)) {
        m_awaitingFrame = false;
        finishStep(State::Failed, QStringLiteral("not sent: %1").arg(line));
    }
}

void PlanRunner::replyRead(const console::Reply &reply)
{
    // A bound that passed before the reply began to arrive ends its step first, as its timer would
    // have had the console not been reading: the step keeps its word to the millisecond, and the
    // reply is left for the steps after it.
    if (m_bound.isActive() && reply.began >= m_bound.deadline()) {
        m_bound.stop();
        boundPassed();
    }
    // A reply that ended in silence is whole unless its bytes stop short of its layout: a piece
    // of a reply cut off by a stalled line ("08 52" of "08 52 06") is shown in what arrived, never
    // taken for the reply it began, as the console did not count it either.
    const bool whole = reply.whole();
    const double atMs = elapsedMs();
    // A read longer than any reply a peripheral gives is noise: the run keeps it as the report
    // shows it, and it meets no expectation. A line that pours a megabyte a read costs the run a
    // line of text a read, and its report stays small enough to write at once.
    if (isNoise(reply.text)) {
        const QString text = shown(reply.text);
        m_replies.append({text, atMs, whole, reply.peripheral});
        m_items.append({text, atMs, false, console::Reply()});
        return;
    }
    m_replies.append({reply.text, atMs, whole, reply.peripheral});
    // A reply of several coins or bills is as many items, each by its own code with the status bytes
    // that follow it ("08 92 05 92 04" is "08 92 05" and "08 92 04"); any other reply is one.
    QList<QByteArray> parts;
    const decode::details::Decoded &scanned = reply.scanned;
    if (whole && scanned.events.size() > 1 && !(scanned.bytes.first() & ~mdb::kAddressMask))
        for (const decode::details::Event &event : scanned.events) {
            using Kind = decode::details::Event::Kind;
            const bool money = event.kind == Kind::Coin || event.kind == Kind::CoinsDispensed
                               || event.kind == Kind::Bill;
            if (parts.isEmpty() || money)
                parts.append(QByteArray(1, char(scanned.bytes.first())));
            for (int i = event.offset; i < event.offset + event.length; ++i)
                parts.last().append(char(scanned.bytes.at(i)));
        }
    if (parts.size() > 1) {
        for (const QByteArray &part : std::as_const(parts))
            m_items.append({mdb::hex(part), atMs, true, reply});
        m_items[m_items.size() - parts.size()].more = int(parts.size()) - 1;
    } else
        m_items.append({reply.text, atMs, whole, reply});
    if (!whole)
        return;
    // Identifications, tube counts and payout statuses are never POLL replies: they are in words.
    m_identities.replyRead(reply.scanned);
    m_payout.replyRead(reply.scanned);
    if (isRunning() && std::holds_alternative<Expect>(m_plan.steps[m_step].action)
        && m_results[m_step].state == State::Running)
        findExpected();
}

QList<PlanRunner::LineEvent> PlanRunner::lineEvents() const
{
    QList<LineEvent> events;
    for (const auto &[atMs, frame] : m_framesWritten)
        events.append({atMs, true, frame, true});
    for (const Reply &reply : m_replies)
        events.append({reply.atMs, false, reply.text, reply.whole});
    std::stable_sort(events.begin(), events.end(),
                     [](const LineEvent &a, const LineEvent &b) { return a.atMs < b.atMs; });
    return events;
}

QList<mdb::Peripheral> PlanRunner::peripheralsHeard() const
{
    QList<mdb::Peripheral> heard;
    for (const Reply &reply : m_replies)
        if (reply.whole && reply.peripheral != mdb::Peripheral::Unknown
            && !heard.contains(reply.peripheral))
            heard.append(reply.peripheral);
    return heard;
}

void PlanRunner::expect()
{
    m_checked = m_consumed;
    if (!findExpected())
        m_bound.start(std::get<Expect>(m_plan.steps[m_step].action).within);
}

bool PlanRunner::findExpected()
{
    // Only what came since the last look: a stream of replies that meets nothing costs a look at
    // each, once, not at all of them again at every reply.
    const auto &e = std::get<Expect>(m_plan.steps[m_step].action);
    for (int i = m_checked; i < m_items.size(); ++i) {
        m_checked = i + 1;
        const Item &item = m_items[i];
        const auto met_by = [&](const QString &text) {
            return std::any_of(e.patterns.begin(), e.patterns.end(),
                               [&](const ReplyPattern &p) { return matches(p, text); });
        };
        // A reply of several events meets an expectation of one of them, or else of it whole as
        // read: a plan that expects the reply as the peripheral gave it is met by all its events.
        if (!item.whole)
            continue;
        int end = i + 1;
        QString text = item.text;
        if (!met_by(item.text)) {
            if (item.more == 0 || !met_by(item.value.text))
                continue;
            end = i + 1 + item.more;
            text = item.value.text;
        }
        QStringList skipped;
        for (int j = m_consumed; j < i; ++j)
            skipped << shown(m_items[j].text);
        m_matched = item.value;
        const QString met = shown(text);
        // The round trip of the command just sent: its first expectation met.
        m_roundTrips.expectationMet(item.atMs);
        spendItemsUpTo(end);
        finishStep(
            State::Passed,
            skipped.isEmpty()
                ? met
                : QStringLiteral("%1 (after %2)").arg(met, skipped.join(QStringLiteral(", "))));
        return true;
    }
    return false;
}

void PlanRunner::spendItemsUpTo(int end)
{
    // What is spoken for keeps only its text: the reply it came from is let go.
    for (int i = m_consumed; i < end; ++i)
        m_items[i].value = console::Reply();
    m_consumed = end;
    m_checked = std::max(m_checked, end);
}

QList<int> PlanRunner::counts(const core::LineListModel &list)
{
    QList<int> values;
    for (int i = 0; i < list.count(); ++i)
        values << list.row(i).trimmed().toInt();
    return values;
}

void PlanRunner::check(const Action &action)
{
    QString failure;
    QString seen;
    if (const auto *c = std::get_if<CheckTally>(&action)) {
        // Row i of a tally is coin or bill i (its name there changes as replies count it).
        const console::ReplyState &s = m_console.state();
        int row = -1;
        bool coin = true;
        for (std::size_t i = 0; i < mdb::kCoins.size(); ++i)
            if (c->name == QLatin1String(mdb::kCoins[i].name))
                row = int(i);
        if (row < 0) {
            coin = false;
            for (std::size_t i = 0; i < mdb::kBills.size(); ++i)
                if (c->name == QLatin1String(mdb::kBills[i].name))
                    row = int(i);
        }
        const QStringList rows = (coin ? s.lstCoinCount : s.lstBillCount).rows();
        const QList<int> &atStart = coin ? m_coinsAtStart : m_billsAtStart;
        bool numeric = false;
        const int now = row >= 0 && row < rows.size() ? rows[row].trimmed().toInt(&numeric) : 0;
        // Counted since the run began; a count below where it began was cleared during the run.
        const int before =
            row >= 0 && row < atStart.size() && atStart[row] <= now ? atStart[row] : 0;
        if (row < 0 || row >= rows.size())
            failure = QStringLiteral("the %1 tally has no %2 row")
                          .arg(coin ? QStringLiteral("coin") : QStringLiteral("bill"), c->name);
        else if (!numeric || now - before != c->count)
            failure =
                QStringLiteral("%1 counted %2, expected %3")
                    .arg(c->name, numeric ? QString::number(now - before) : rows[row].trimmed())
                    .arg(c->count);
        else
            seen = QStringLiteral("%1: %2").arg(c->name).arg(now - before);
    } else if (const auto *t = std::get_if<CheckTotal>(&action)) {
        // Taken in since the run began; a total below where it began was cleared during the run.
        const qint64 now = m_console.totalCents();
        const qint64 cents = now >= m_centsAtStart ? now - m_centsAtStart : now;
        const QLocale c = QLocale::c();
        if (cents != t->cents)
            failure = QStringLiteral("total %1, expected %2")
                          .arg(console::money::plain(cents, c), console::money::plain(t->cents, c));
        else
            seen = console::money::plain(cents, c);
    } else if (const auto *st = std::get_if<CheckStatus>(&action)) {
        const QString now = m_console.state().lblSpecialInstruction.text();
        if (now != st->text)
            failure = QStringLiteral("the status reads \"%1\", expected \"%2\"").arg(now, st->text);
        else
            seen = now;
    } else if (const auto *tube = std::get_if<CheckTube>(&action)) {
        failure = m_payout.checkTube(tube->coin, tube->change);
    } else if (std::holds_alternative<CheckPayout>(action)) {
        failure = m_payout.checkPayout();
    } else if (const auto *r = std::get_if<CheckReply>(&action)) {
        failure = checkReply(*r, seen);
    }
    finishStep(failure.isEmpty() ? State::Passed : State::Failed,
               failure.isEmpty() ? seen : failure);
}

QString PlanRunner::checkReply(const CheckReply &c, QString &seen) const
{
    if (!m_matched)
        return QStringLiteral("no reply has met an expectation yet");
    QStringList names;
    const decode::details::Decoded &matched = m_matched->decoded();
    for (const decode::details::Field &field : matched.fields) {
        names << QStringLiteral("\"%1\"").arg(field.name);
        if (field.name.compare(c.field, Qt::CaseInsensitive) != 0)
            continue;
        // Text fields come quoted from the decoder ("VLM"); the plan writes the text itself.
        QString value = field.value.trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"'))
            && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2).trimmed();
        if (value != c.value)
            return QStringLiteral("the %1 reply's %2 is \"%3\", expected \"%4\"")
                .arg(matched.reply, field.name, value, c.value);
        seen = value;
        return {};
    }
    return QStringLiteral("the %1 reply %2 has no field \"%3\" (its fields: %4)")
        .arg(matched.reply, shown(matched.text), c.field, names.join(QStringLiteral(", ")));
}

QString PlanRunner::summaryLine(int index) const
{
    const StepResult &r = m_results[index];
    const Step &s = m_plan.steps[index];
    // Put together piece by piece: one pass, and a step's text is never read for arg markers (a
    // pattern may well hold "%2").
    QString line = stateName(r.state).leftJustified(7) + QLatin1Char(' ')
                   + QString::number(s.line).rightJustified(3) + QLatin1String("  ") + s.source
                   + QLatin1String("  (") + QString::number(r.ms, 'f', 1) + QLatin1String(" ms)");
    if (!r.detail.isEmpty() && r.state != State::Asked)
        line += QLatin1String("\n            ") + r.detail;
    return line;
}

} // namespace kestrel::plans
