#pragma once

#include "console/reply.h"
#include "decode/replydetails.h"

#include <QObject>

#include <array>
#include <chrono>
#include <deque>
#include <utility>

namespace kestrel::console {

// The one keeper of what the console knows of its replies beyond their text: the frame that asked
// for each, the frame last sent to any, the SETUP replies seen, and the replies themselves, read
// once. A command is answered once: by the first reply of its peripheral after its frame left, if
// that reply comes within the board's answer bound; every other reply of the peripheral is its POLL
// activity (coins, bills, status codes), not an answer to a command answered long ago.
// The receive path asks it for a reply's context, decodes the reply with it, counts it, then hands
// it here; the history keeps it and tells every listener, in one signal carrying one value.
//
// The last kKept replies are kept whole. An older row asked for again (a double-click far up the
// raw replies) is decoded afresh from the context kept for it: the frames and SETUPs are kept as
// the rows at which they changed, so a day of replies costs little beyond its text.
class ReplyHistory : public QObject
{
    Q_OBJECT
public:
    static constexpr int kKept = 4096;
    // A reply later than this after a command's frame left is not its answer: a peripheral answers
    // within the 5 ms the bus allows, and the board hands the answer on within its own bound.
    static constexpr std::chrono::milliseconds kAnswerBound{1000};

    explicit ReplyHistory(QObject *parent = nullptr);

    // A command frame has left the port: the next reply of its peripheral answers it.
    void frameWritten(const QByteArray &frame);
    // The decoder's context for a reply about to be added: the frame that asked for it, the frame
    // last sent, the SETUPs seen.
    decode::details::Context contextFor(const QString &text) const;
    // A reply read, decoded with that context and counted: kept, then told.
    void add(Reply reply);
    // The raw replies were emptied: rows start again at 0.
    void forget();
    // A new session on a port: what the peripherals' SETUPs said, and the frames they were asked,
    // belonged to the last one.
    void newSession();

    // The reply at a row of the raw replies, whose text is `text`.
    Reply at(int row, const QString &text) const;
    // What is known now of the three peripherals (their SETUP replies), for composing a command.
    const mdb::Known &known() const { return m_known; }

signals:
    // One reply, once, after the console has counted it and written its log line.
    void replyRead(const console::Reply &reply);
    // A SETUP reply changed what is known of a peripheral.
    void knownChanged();

private:
    decode::details::Context contextOf(int row) const;

    struct Asked
    {
        QByteArray frame;
        Reply::Clock::time_point sent;
    };
    std::array<Asked, 4> m_awaiting; // by peripheral: asked, not answered
    QByteArray m_lastSent;
    QList<std::pair<int, QByteArray>> m_pending; // (first row, frame last sent)
    QList<std::pair<int, QByteArray>> m_asked;   // (row, the frame that asked for it)
    QList<std::pair<int, decode::details::MoneySetup>> m_setups[4]; // by peripheral
    mdb::Known m_known;
    std::deque<Reply> m_kept; // the last rows, in order
};

} // namespace kestrel::console
