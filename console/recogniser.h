#pragma once

#include "console/replystate.h"
#include "mdb/replytables.h"

namespace kestrel::console {

// Carries out the row of the reply tables that a reply code matches: counts the coin or bill,
// writes its name text, adds its value to the total and logs its message; or sets the status line
// and logs its message. Then, matched or not, the money label shows the total. Each of those is
// one step of the caller's trap, so a tally count that overflows costs only the count: the money
// and the message still follow.
class ReplyRecogniser
{
public:
    explicit ReplyRecogniser(ReplyState &state)
        : m_s(state)
    {
    }

    // `noticeText` is what the receive path read after a free-text notice's "CC" (the status line
    // keeps its first 17 characters). Returns whether the code matched a row.
    bool recognise(const QString &code, const QString &noticeText, core::Trap &trap);

private:
    void takeIn(const mdb::ReplyRow &row, core::Trap &trap);
    void notice(const QString &notice, const QString &message, core::Trap &trap);
    bool carryOut(const QString &code, const QString &noticeText, core::Trap &trap);

    ReplyState &m_s;
};

} // namespace kestrel::console
