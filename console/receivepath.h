#pragma once

#include "console/logfile.h"
#include "console/recogniser.h"
#include "console/replyhistory.h"
#include "core/actionlog.h"
#include "core/trap.h"
#include "link/commcontrol.h"

#include <chrono>
#include <deque>

namespace kestrel::console {

// What the serial handler does when characters have arrived. While characters wait: pause until
// the reply has arrived whole (the line falls silent), read what waits, take it apart into the
// replies in it, and for each: decode it once, cut the reply code (its first eight characters,
// blanks trimmed), show the raw text, recognise the code, redraw the money label, log the reply,
// and hand the reply's value to the history, which tells every listener; then refresh the
// debugging values. Characters that arrive after the pause are left waiting for the next pass,
// which reads and recognises them; the debugging panel only looks at them.
class ReceivePath
{
public:
    ReceivePath(link::CommControl &com, ReplyState &state, ReplyRecogniser &recogniser,
                LogFile &logFile, ReplyHistory &history, std::int32_t pauseIterations)
        : m_com(com)
        , m_state(state)
        , m_recogniser(recogniser)
        , m_logFile(logFile)
        , m_history(history)
        , m_pause(pauseIterations)
    {
    }

    // Runs inside the serial handler, under the handler's own error trap.
    void receive(core::Trap &trap);
    // The longest the handler reads pass after pass before it lets the event loop turn: a line
    // that delivers without pause (noise, a flood over the network) must not make the program deaf.
    static constexpr std::chrono::milliseconds kLongestTurn{250};

    // The reply code: the first eight characters with leading and trailing blanks removed.
    static QString replyCode(const QString &input);
    // A read taken apart into the replies it holds, in order. A reply ends at a line feed, at a
    // carriage return that no line feed follows, and where hex bytes run into the next reply's
    // with no blank between ("08 0B08 52 06": a byte is two hex digits, so "0B08" is two replies
    // joined). Line ends alone stay with the reply before them. A read with none of these is one
    // reply, an empty read one empty reply. Text that is not hex bytes (a notice's text) is never
    // cut inside.
    static QStringList splitReplies(const QString &input);
    // Whether a reply is one the console counts or shows as a notice: its code is in the reply
    // tables, or is the free-text notice "CC".
    static bool isKnownReply(const QString &text);

private:
    void handleReply(QString text, bool ended, std::deque<QString> &rest, core::Trap &trap);
    QString takeNoticeText(std::deque<QString> &rest);
    // Decodes the reply once, shows its raw row, and hands back the value that the history keeps.
    Reply readAs(QString text, bool ended, core::Trap &trap);

    link::CommControl &m_com;
    ReplyState &m_state;
    ReplyRecogniser &m_recogniser;
    LogFile &m_logFile;
    ReplyHistory &m_history;
    std::int32_t m_pause;
    Reply::Clock::time_point m_passStarted;
    bool m_readMore = false; // a notice's text was read from the port in this pass
};

} // namespace kestrel::console
