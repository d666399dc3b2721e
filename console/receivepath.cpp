#include "console/receivepath.h"

#include "console/linepause.h"
#include "core/text.h"
#include "link/linetiming.h"
#include "mdb/replytables.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace kestrel::console {

namespace {

bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f');
}

// A peripheral's address: the first byte of every reply the console knows.
bool isAddress(QStringView digits)
{
    bool ok = false;
    const uint byte = digits.toUInt(&ok, 16);
    return ok && byte <= 0xFF && !(byte & ~uint(mdb::kAddressMask))
           && mdb::peripheralOf(quint8(byte)) != mdb::Peripheral::Unknown;
}

// The longest reply a peripheral gives, as the board writes it, without its line end.
constexpr qsizetype kLongestReplyText = link::linetiming::kLongestReplyCharacters - 2;

// A reply the console knows, whole: hex bytes throughout, no longer than the longest block, a
// peripheral's address and at least one byte after it, and no coin of the changer's without the
// count of its tube.
bool isWholeReply(QStringView piece)
{
    if (piece.size() > kLongestReplyText || piece.size() < 2 || !isAddress(piece.left(2)))
        return false;
    const std::optional<QByteArray> bytes = mdb::replyBytes(piece.toString());
    if (!bytes || bytes->size() < 2)
        return false;
    const mdb::Peripheral from = mdb::peripheralOf(quint8(bytes->at(0)));
    if (from != mdb::Peripheral::Changer)
        return true;
    const QList<quint8> data(bytes->begin(), bytes->end());
    for (const decode::details::Event &e : decode::details::pollEvents(data, 1, from))
        if ((e.kind == decode::details::Event::Kind::Coin && e.count < 0)
            || (e.kind == decode::details::Event::Kind::CoinsDispensed && e.left < 0))
            return false;
    return true;
}

// Where a reply the console knows may begin inside a run of digits: a peripheral's address, or a
// reply the tables list that is one byte ("02", a notice's "CC").
bool mayBeginReply(QStringView digits)
{
    return isAddress(digits) || digits == QLatin1String(mdb::kFreeText) || mdb::findReply(digits);
}

// Noise whose run of digits runs on into a whole reply that ends the line ("AAAA08 52 06"): where
// that reply begins, or -1. Only text that cannot itself begin a reply is noise; the reply is the
// shortest whole one the line ends with, so that the look costs the longest reply's length at
// most. A reply after a blank is no reply run on: " 08 50 06" stays as it came.
qsizetype replyAfterNoise(const QString &line, qsizetype end)
{
    if (end < 2 || mayBeginReply(QStringView(line).left(2)))
        return -1;
    for (qsizetype k = end - 2; k > 0 && end - k <= kLongestReplyText; --k)
        if (isHexDigit(line[k - 1]) && isWholeReply(QStringView(line).mid(k, end - k)))
            return k;
    return -1;
}

// A reply whose hex bytes run into the next reply's: cut where a byte's two digits end inside a
// run of more, but only where a reply the console knows begins after a whole one: a peripheral's
// address after a whole reply of a peripheral or one the tables list ("02", a notice's "CC"); a
// reply the tables list with no address ("02", "CC") only after a whole reply of a peripheral.
// Only text that is hex bytes throughout (runs of an even number of digits, single blanks
// between, then line ends) is cut so; a long run of digits that holds no such place is noise, one
// piece, however long. Noise that a whole reply ends is cut before that reply.
QStringList cutJoined(const QString &reply)
{
    qsizetype end = reply.size();
    while (end > 0 && isLineEnd(reply[end - 1]))
        --end;
    const auto noiseThenReply = [&]() -> QStringList {
        const qsizetype k = replyAfterNoise(reply, end);
        if (k < 0)
            return {reply};
        return {reply.left(k), reply.mid(k)};
    };
    QList<qsizetype> candidates;
    for (qsizetype i = 0; i < end;) {
        qsizetype j = i;
        while (j < end && isHexDigit(reply[j]))
            ++j;
        if (j == i || (j - i) % 2)
            return noiseThenReply();
        for (qsizetype k = i + 2; k < j; k += 2)
            if (mayBeginReply(QStringView(reply).mid(k, 2)))
                candidates << k;
        if (j == end)
            break;
        if (reply[j] != QLatin1Char(' ') || j + 1 == end)
            return noiseThenReply();
        i = j + 1;
    }
    QStringList pieces;
    qsizetype from = 0;
    for (const qsizetype cut : std::as_const(candidates)) {
        const QStringView piece = QStringView(reply).mid(from, cut - from);
        // Only the first characters of a piece tell a listed reply: a long one is not copied.
        const bool afterPeripheral = isWholeReply(piece);
        if (!afterPeripheral
            && !(ReceivePath::isKnownReply(piece.left(8).toString())
                 && isAddress(QStringView(reply).mid(cut, 2))))
            continue;
        pieces << piece.toString();
        from = cut;
    }
    if (pieces.isEmpty()) {
        if (ReceivePath::isKnownReply(reply) || isWholeReply(QStringView(reply).left(end)))
            return {reply};
        return noiseThenReply();
    }
    pieces << reply.mid(from);
    return pieces;
}

// What waits now, for the debugging panel, when the read's own count no longer tells it.
link::CommControl::WholeRead whatWaits(link::CommControl &com)
{
    link::CommControl::WholeRead read;
    try {
        read.left = com.InBufferCount();
    } catch (const core::Failure &failure) {
        read.countFailed = failure;
        return read;
    }
    try {
        if (read.left > 0)
            read.leftText = com.peekInput();
    } catch (const core::Failure &failure) {
        read.lookFailed = failure;
    }
    return read;
}

} // namespace

QString ReceivePath::replyCode(const QString &input)
{
    return core::trimSpaces(input.left(8));
}

QStringList ReceivePath::splitReplies(const QString &input)
{
    QStringList lines;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < input.size(); ++i) {
        // A line feed ends a reply, and so does a carriage return with no line feed after it; CR
        // LF is one line end.
        const bool ends = input[i] == QLatin1Char('\n')
                          || (input[i] == QLatin1Char('\r')
                              && (i + 1 == input.size() || input[i + 1] != QLatin1Char('\n')));
        if (!ends)
            continue;
        const QString piece = input.mid(begin, i + 1 - begin);
        // Line ends alone (a board that ends a reply twice) are no reply: they stay with the one
        // before.
        if (!lines.isEmpty() && std::all_of(piece.begin(), piece.end(), isLineEnd))
            lines.last() += piece;
        else
            lines.append(piece);
        begin = i + 1;
    }
    // Text after the last line end (a status code, a notice's "CC"), or a read with none at all.
    if (begin < input.size() || lines.isEmpty())
        lines.append(input.mid(begin));
    QStringList replies;
    for (const QString &line : lines)
        replies << cutJoined(line);
    return replies;
}

bool ReceivePath::isKnownReply(const QString &text)
{
    const QString code = replyCode(text);
    return code == QLatin1String(mdb::kFreeText) || mdb::findReply(code) != nullptr;
}

QString ReceivePath::takeNoticeText(std::deque<QString> &rest)
{
    // The board sends a notice's text after its "CC", following a silence of its own; text
    // already read with the "CC" is the notice's, or the reply after it.
    if (rest.empty()) {
        m_readMore = true;
        const QString read = m_com.readNoticeText();
        if (!read.isEmpty())
            for (const QString &reply : splitReplies(read))
                rest.push_back(reply);
    }
    // The notice's text runs up to the first reply the tables know: that reply is no text of the
    // notice's but the reply it is, and is counted (a coin that follows a bare "CC" leaves the
    // notice empty). Text with line ends inside stays the notice's, whole.
    QString text;
    while (!rest.empty() && !isKnownReply(rest.front())) {
        text += rest.front();
        rest.pop_front();
    }
    return text;
}

Reply ReceivePath::readAs(QString text, bool ended, core::Trap &trap)
{
    Reply reply;
    reply.began = m_passStarted;
    reply.read = Reply::Clock::now();
    reply.readMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    const decode::details::Context context = m_history.contextFor(text);
    reply.scanned = decode::details::scan(text, context);
    reply.wordLater(context);
    reply.peripheral = reply.scanned.device;
    trap([&] {
        m_state.List1.append(text);
        reply.row = m_state.List1.count() - 1;
    });
    reply.text = std::move(text);
    reply.ended = ended;
    return reply;
}

void ReceivePath::handleReply(QString text, bool ended, std::deque<QString> &rest, core::Trap &trap)
{
    QString code;
    trap([&] { code = replyCode(text); });
    Reply reply = readAs(std::move(text), ended, trap);
    trap([&] { m_state.log.list().selectLast(); });
    const int logged = m_state.lstActionLog.count();
    // A notice's text is read after its "CC", here, and handed to the recogniser; the label keeps a
    // part of it, and the whole text goes to the raw replies and the log file as a read of its own.
    QString noticeText;
    if (code == QLatin1String(mdb::kFreeText))
        trap([&] { noticeText = takeNoticeText(rest); });
    m_recogniser.recognise(reply, code, noticeText, m_history.known(), trap);
    std::optional<Reply> notice;
    if (!noticeText.isEmpty())
        notice = readAs(noticeText, true, trap);
    m_logFile.append(reply.text, trap);
    if (notice)
        m_logFile.append(notice->text, trap);
    for (int i = logged; i < m_state.lstActionLog.count(); ++i)
        reply.logged << m_state.lstActionLog.row(i);
    m_history.add(std::move(reply));
    if (notice)
        m_history.add(std::move(*notice));
}

void ReceivePath::receive(core::Trap &trap)
{
    link::CommControl &com = m_com;
    // What waits at the port, when the read before has just counted it for the debugging values.
    std::optional<int> counted;
    const Reply::Clock::time_point began = Reply::Clock::now();
    for (;;) {
        // A line that never stops delivering keeps the handler reading pass after pass: after
        // kLongestTurn it hands the event loop back (a signal, a Stop, a frame), and the receive
        // notification comes again at once for what still waits.
        if (counted && *counted > 0 && Reply::Clock::now() - began >= kLongestTurn) {
            com.receiveAgain();
            return;
        }
        // A loop test that fails ends the loop rather than spinning on a port that fails every
        // time; the serial control raises the receive notification again after a back-off.
        int waiting = 0;
        if (counted) {
            waiting = *std::exchange(counted, std::nullopt);
        } else if (!trap([&] { waiting = com.InBufferCount(); })) {
            com.retryReceiveLater();
            return;
        }
        if (waiting <= 0)
            return;
        m_passStarted = Reply::Clock::now();
        busyPause(m_pause);

        link::CommControl::WholeRead read;
        // A read that fails ends the loop too, and is retried the same way.
        const bool readOk = trap([&] { read = com.readWhole(m_passStarted); });
        // A console that looked at the line late, or a board that sent the next reply at once,
        // gives several replies in one read: each has its own raw row, recognition and log line,
        // so that the second coin of two is counted as well as the first.
        const QStringList split = splitReplies(read.text);
        std::deque<QString> replies(split.begin(), split.end());
        while (!replies.empty()) {
            QString reply = std::move(replies.front());
            replies.pop_front();
            // Only the last reply of a read, with no line end, may have been cut off by a line
            // that stalled.
            const bool ended = !replies.empty() || (!reply.isEmpty() && isLineEnd(reply.back()))
                               || isKnownReply(reply);
            handleReply(std::move(reply), ended, replies, trap);
        }
        // The count taken after the read is shown, and is the loop's next test too. A read that
        // failed took no count, and a notice's text read since has made it stale: the panel asks
        // the port itself.
        if (!readOk || std::exchange(m_readMore, false))
            read = whatWaits(com);
        trap([&] {
            if (read.countFailed)
                throw *read.countFailed;
            m_state.lstDebuggingValue.setRow(0, QString::number(read.left));
        });
        trap([&] {
            m_state.lstDebuggingValue.setRow(1, QString::number(link::CommControl::InputLen()));
        });
        trap([&] {
            if (read.lookFailed)
                throw *read.lookFailed;
            m_state.lstDebuggingValue.setRow(2, read.leftText);
        });
        if (!readOk) {
            com.retryReceiveLater();
            return;
        }
        if (!read.countFailed)
            counted = read.left;
    }
}

} // namespace kestrel::console
