#pragma once

#include "decode/replydetails.h"
#include "mdb/mdb.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace kestrel::console {

// One reply as the console read it, decoded once. The receive path makes it after it has counted
// the reply and written its log line; the reply history keeps it and hands it to every listener
// (test plans, bench records, the capture, the command sender, "Reply details", the command
// window), so that none of them guesses a reply's row or decodes it again.
struct Reply
{
    using Clock = std::chrono::steady_clock;

    int row = -1; // its row in List1
    QString text; // exactly as read
    // Known to have ended: at a line end, at the next reply's first byte, or as a reply the tables
    // know. Any other reply ended only because the line fell silent, which a line that stalled
    // mid-reply does too.
    bool ended = false;
    Clock::time_point began; // when the console noticed the first character of its read
    Clock::time_point read;  // when it was read
    qint64 readMicros = 0;   // the same moment on the wall clock, microseconds since 1970

    mdb::Peripheral peripheral = mdb::Peripheral::Unknown;
    // Read once as the receive path read it: its bytes, the command it answers, its layout and
    // events; its fields in words too, when it is no POLL reply.
    decode::details::Decoded scanned;
    QStringList logged; // the action-log lines it wrote, in order

    // The reply in words ("Reply details", a plan's `check reply`): a POLL reply's words are made on
    // first asking, with the context it was read in, once for every copy of this reply.
    const decode::details::Decoded &decoded() const;
    // Where the words are made later: the context the reply was read in.
    void wordLater(const decode::details::Context &context);

    // Read whole, as the console counts replies: it ended, or its bytes fill their layout (a piece
    // of a reply cut off by a stalled line, "08 52" of "08 52 06", is not whole).
    bool whole() const { return ended || (!scanned.bytes.isEmpty() && !scanned.cutShort); }

private:
    struct Words
    {
        decode::details::Context context;
        std::optional<decode::details::Decoded> decoded;
    };
    std::shared_ptr<Words> m_words;
};

} // namespace kestrel::console
