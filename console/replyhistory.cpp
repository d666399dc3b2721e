#include "console/replyhistory.h"

#include <algorithm>

namespace kestrel::console {

namespace {

// The last entry at or before the row.
template <class T>
const T *lastUpTo(const QList<std::pair<int, T>> &points, int row)
{
    const auto after =
        std::upper_bound(points.begin(), points.end(), row,
                         [](int r, const std::pair<int, T> &p) { return r < p.first; });
    return after == points.begin() ? nullptr : &std::prev(after)->second;
}

// The peripheral whose address a reply text starts with ("08 ..."), read from its first two hex
// digits alone.
mdb::Peripheral addressedBy(const QString &text)
{
    if (text.size() < 2)
        return mdb::Peripheral::Unknown;
    bool ok = false;
    const uint first = QStringView(text).left(2).toUInt(&ok, 16);
    if (!ok || (first & ~uint(mdb::kAddressMask)))
        return mdb::Peripheral::Unknown;
    return mdb::peripheralOf(quint8(first));
}

} // namespace

ReplyHistory::ReplyHistory(QObject *parent)
    : QObject(parent)
{
}

void ReplyHistory::frameWritten(const QByteArray &frame)
{
    if (frame.isEmpty())
        return;
    m_lastSent = frame;
    const mdb::Peripheral to = mdb::peripheralOf(quint8(frame[0]));
    if (to != mdb::Peripheral::Unknown)
        m_awaiting[std::size_t(to)] = {frame, Reply::Clock::now()};
}

decode::details::Context ReplyHistory::contextFor(const QString &text) const
{
    decode::details::Context context;
    context.pendingFrame = m_lastSent;
    const mdb::Peripheral from = addressedBy(text);
    if (from != mdb::Peripheral::Unknown) {
        const Asked &asked = m_awaiting[std::size_t(from)];
        if (!asked.frame.isEmpty() && Reply::Clock::now() - asked.sent <= kAnswerBound)
            context.asked = asked.frame;
    }
    context.known = m_known;
    return context;
}

void ReplyHistory::add(Reply reply)
{
    const int row = reply.row;
    if (row >= 0) {
        if (m_pending.isEmpty() || m_pending.last().second != m_lastSent)
            m_pending.append({row, m_lastSent});
        // The first reply of the peripheral answers its command, or, past the bound, ends the wait.
        const mdb::Peripheral from = addressedBy(reply.text);
        if (from != mdb::Peripheral::Unknown && !m_awaiting[std::size_t(from)].frame.isEmpty()) {
            Asked asked = std::exchange(m_awaiting[std::size_t(from)], Asked());
            if (reply.read - asked.sent <= kAnswerBound)
                m_asked.append({row, asked.frame});
        }
    }
    const decode::details::Decoded &d = reply.scanned;
    const bool setup = d.setup && d.device != mdb::Peripheral::Unknown;
    if (setup) {
        if (row >= 0)
            m_setups[int(d.device)].append({row, *d.setup});
        m_known.of(d.device) = *d.setup;
    }
    if (row >= 0) {
        if (!m_kept.empty() && m_kept.back().row >= row)
            m_kept.clear(); // rows started again without the raw replies being emptied
        m_kept.push_back(std::move(reply));
        if (int(m_kept.size()) > kKept)
            m_kept.pop_front();
        emit replyRead(m_kept.back());
    } else {
        emit replyRead(reply);
    }
    if (setup)
        emit knownChanged();
}

void ReplyHistory::newSession()
{
    m_awaiting = {};
    m_lastSent.clear();
    m_known = {};
    emit knownChanged();
}

void ReplyHistory::forget()
{
    m_pending.clear();
    m_asked.clear();
    for (auto &setups : m_setups)
        setups.clear();
    m_kept.clear();
}

decode::details::Context ReplyHistory::contextOf(int row) const
{
    decode::details::Context context;
    if (const QByteArray *frame = lastUpTo(m_pending, row))
        context.pendingFrame = *frame;
    const auto asked =
        std::lower_bound(m_asked.begin(), m_asked.end(), row,
                         [](const std::pair<int, QByteArray> &p, int r) { return p.first < r; });
    if (asked != m_asked.end() && asked->first == row)
        context.asked = asked->second;
    for (const mdb::Peripheral device :
         {mdb::Peripheral::Changer, mdb::Peripheral::Validator, mdb::Peripheral::Reader})
        if (const decode::details::MoneySetup *setup = lastUpTo(m_setups[int(device)], row))
            context.known.of(device) = *setup;
    return context;
}

Reply ReplyHistory::at(int row, const QString &text) const
{
    if (!m_kept.empty() && row >= m_kept.front().row && row <= m_kept.back().row) {
        const Reply &kept = m_kept[std::size_t(row - m_kept.front().row)];
        if (kept.row == row && kept.text == text)
            return kept;
    }
    // Older than the replies kept: decoded again, with the context it had when it was read.
    Reply reply;
    reply.row = row;
    reply.text = text;
    reply.scanned = decode::details::decode(text, contextOf(row));
    reply.peripheral = reply.scanned.device;
    return reply;
}

} // namespace kestrel::console
