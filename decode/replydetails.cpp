#include "decode/replydetails.h"

#include "decode/replyreading.h"

#include <atomic>

namespace kestrel::decode::details {

namespace {

std::atomic<quint64> g_decoded{0};
std::atomic<quint64> g_scanned{0};

// The fields of each reply layout, read by the peripheral's own decoder.
const struct
{
    mdb::Layout layout;
    void (*fields)(Reading &);
} kLayouts[] = {
    {mdb::Layout::ChangerPoll, changerPoll},
    {mdb::Layout::ChangerSetup, changerSetup},
    {mdb::Layout::TubeStatus, changerTubeStatus},
    {mdb::Layout::ChangerIdentification, changerIdentification},
    {mdb::Layout::PayoutStatus, changerPayoutStatus},
    {mdb::Layout::PayoutValuePoll, changerPayoutValuePoll},
    {mdb::Layout::ValidatorPoll, validatorPoll},
    {mdb::Layout::ValidatorSetup, validatorSetup},
    {mdb::Layout::Stacker, validatorStacker},
    {mdb::Layout::ValidatorIdentification, validatorIdentification},
    {mdb::Layout::ValidatorIdentificationOptions, validatorIdentificationWithOptions},
    {mdb::Layout::ChangerDiagnostics, changerDiagnostics},
    {mdb::Layout::ManualFillReport, changerManualFillReport},
    {mdb::Layout::ManualPayoutReport, changerManualPayoutReport},
    {mdb::Layout::RecyclerSetup, recyclerSetup},
    {mdb::Layout::DispenseStatus, recyclerDispenseStatus},
    {mdb::Layout::RecyclerPayoutStatus, recyclerPayoutStatus},
    {mdb::Layout::RecyclerPayoutValuePoll, recyclerPayoutValuePoll},
    {mdb::Layout::ReaderResponse, readerResponse},
};

// Why a reply of a peripheral is taken for what it sends unasked.
const struct
{
    Device device;
    const char *why;
} kUnasked[] = {
    {Device::Changer, "Changer activity: coins in and out, and status codes."},
    {Device::Validator, "Validator activity: bills and status codes."},
};

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

void parse(Decoded &d)
{
    // Pairs of upper-case hex digits with single blanks between: read as far as the text keeps
    // to that form.
    const QString &t = d.text;
    int i = 0;
    while (i < t.size()) {
        if (i + 1 < t.size() && isHex(t[i]) && isHex(t[i + 1])) {
            d.bytes.append(quint8(t.mid(i, 2).toUInt(nullptr, 16)));
            i += 2;
            if (i == t.size())
                return;
            if (t[i] == u' ' && i + 1 < t.size() && t[i + 1] != u' ') {
                ++i;
                continue;
            }
        }
        break;
    }
    d.stoppedAt = i;
}

QString stopReason(const QString &t, int i)
{
    const QChar c = i < t.size() ? t[i] : QChar();
    if (c == u'\r' || c == u'\n')
        return QStringLiteral("a line end");
    if (i + 1 < t.size() && isHex(t[i].toUpper()) && isHex(t[i + 1].toUpper()))
        return QStringLiteral("lower-case hex digits (the board sends upper case)");
    if (c == u' ')
        return QStringLiteral("a blank where the next byte should be");
    return QStringLiteral("a character that is no hex digit pair (code %1)").arg(c.unicode());
}

bool isPoll(mdb::Layout layout)
{
    return layout == mdb::Layout::ChangerPoll || layout == mdb::Layout::ValidatorPoll;
}

// Reads a reply as far as words: with `words` false, a POLL reply (coins, bills, status codes:
// the stream at line speed) and a reply of no known peripheral stop at their bytes, layout and
// events; any other reply is put in words all the same.
Decoded read(const QString &text, const Context &context, bool words);

} // namespace

quint64 decodeCount()
{
    return g_decoded.load(std::memory_order_relaxed);
}

quint64 scanCount()
{
    return g_scanned.load(std::memory_order_relaxed);
}

Decoded scan(const QString &text, const Context &context)
{
    g_scanned.fetch_add(1, std::memory_order_relaxed);
    return read(text, context, false);
}

Decoded decode(const QString &text, const Context &context)
{
    return read(text, context, true);
}

namespace {

Decoded read(const QString &text, const Context &context, bool words)
{
    Decoded d;
    d.text = text;
    parse(d);
    if (d.bytes.isEmpty()) {
        if (words) {
            g_decoded.fetch_add(1, std::memory_order_relaxed);
            d.worded = true;
            d.notes << QStringLiteral("No bytes to decode.");
            if (d.stoppedAt >= 0)
                d.stopReason = stopReason(text, d.stoppedAt);
        }
        return d;
    }

    const quint8 first = d.bytes.first();
    // A reply starts with its peripheral's address byte itself.
    d.device = (first & ~mdb::kAddressMask) ? Device::Unknown : mdb::peripheralOf(first);
    const bool addressed = d.device != Device::Unknown;
    const QByteArray &pendingFrame = context.pendingFrame;
    // A reply without its address: the frame just sent says whose it is.
    if (!addressed && !pendingFrame.isEmpty())
        d.device = mdb::peripheralOf(quint8(pendingFrame[0]));
    // The frame that asked: the one sent to this peripheral that the reply answers (the history
    // says which: the first reply after it, within the board's bound). A reply without its address
    // is told by the frame last sent.
    QByteArray sent = context.asked;
    if (sent.isEmpty() && !addressed && !pendingFrame.isEmpty())
        sent = pendingFrame;
    const int dataBytes = int(d.bytes.size()) - (addressed ? 1 : 0);
    const mdb::ReplyKind reply = mdb::replyTo(d.device, sent, dataBytes);
    d.command = reply.command;
    d.layout = reply.layout;
    d.layoutBytes = reply.dataBytes;
    if (isPoll(reply.layout)) {
        d.events = pollEvents(d.bytes, addressed ? 1 : 0, d.device);
        for (const Event &e : std::as_const(d.events))
            if ((e.kind == Event::Kind::Coin || e.kind == Event::Kind::CoinsDispensed)
                && e.count < 0)
                d.cutShort = true; // a coin's byte without the count after it
    }
    if (!words && (isPoll(reply.layout) || d.device == Device::Unknown))
        return d;
    g_decoded.fetch_add(1, std::memory_order_relaxed);
    d.worded = true;
    if (d.stoppedAt >= 0)
        d.stopReason = stopReason(text, d.stoppedAt);

    Reading r(d, context);
    if (addressed)
        d.why << QStringLiteral("The address byte %1.").arg(mdb::hex(first));
    else if (d.device != Device::Unknown)
        d.why << QStringLiteral("No address byte; the pending frame %1 went to that device.")
                     .arg(mdb::hex(pendingFrame));
    d.deviceName = d.device == Device::Unknown
                       ? QStringLiteral("unknown device")
                       : QStringLiteral("%1 (%2)").arg(mdb::nameOf(d.device),
                                                       mdb::hex(mdb::addressOf(d.device)));
    if (addressed)
        r.field(1, QStringLiteral("address"), d.deviceName);
    d.reply = QString::fromLatin1(reply.name);
    const QString asking = mdb::hex(sent);
    if (reply.command && reply.layout != mdb::Layout::ChangerPoll
        && reply.layout != mdb::Layout::ValidatorPoll && !d.reply.isEmpty())
        d.why << QStringLiteral("The pending frame %1 asked for %2.").arg(asking, d.reply);
    else if (reply.command && reply.layout == mdb::Layout::ReaderResponse)
        d.why << QStringLiteral("The pending frame %1 (%2) asked for it.")
                     .arg(asking, QLatin1String(reply.command->name));
    else if (reply.command)
        d.why << QStringLiteral(
                     "The pending frame %1 (%2) is answered by an ACK or the device's activity.")
                     .arg(asking, QLatin1String(reply.command->name));
    else if (reply.dataBytes >= 0)
        d.why << QStringLiteral("%1 data bytes: the length of a %2 reply.")
                     .arg(reply.dataBytes)
                     .arg(d.reply);
    for (const auto &unasked : kUnasked)
        if (!reply.command && reply.dataBytes < 0 && unasked.device == d.device)
            d.why << QString::fromLatin1(unasked.why);
    if (d.device != Device::Unknown)
        for (const auto &layout : kLayouts)
            if (layout.layout == reply.layout)
                layout.fields(r);
    if (d.device == Device::Reader)
        d.why << QStringLiteral("The reader's response code %1.")
                     .arg(d.bytes.size() > 1 ? mdb::hex(d.bytes.at(1)) : QStringLiteral("(none)"));
    if (d.device == Device::Unknown)
        d.why << QStringLiteral("The first byte %1 is no peripheral's address, and no frame was "
                                "sent that would tell.")
                     .arg(mdb::hex(first));
    // A reply longer than its command's layout: the bytes past it are shown, never read as fields.
    const int came = int(d.bytes.size()) - 1;
    if (reply.dataBytes >= 0 && came > reply.dataBytes && d.device != Device::Reader)
        d.notes << QStringLiteral(
                       "Too long: a %1 reply has %2 data bytes after the address, %3 came.")
                       .arg(d.reply)
                       .arg(reply.dataBytes)
                       .arg(came);
    r.rest();

    if (r.unitsOnly())
        d.notes << QStringLiteral("Money in units: no SETUP reply of the %1 was seen in this run.")
                       .arg(mdb::nameOf(d.device));
    if (d.stoppedAt >= 0)
        d.notes << QStringLiteral("Reading stopped at character %1: %2.")
                       .arg(d.stoppedAt + 1)
                       .arg(d.stopReason);
    return d;
}

} // namespace

QList<Event> pollEvents(const QList<quint8> &bytes, int from, Device device)
{
    // The changer's activity bytes: 1nnntttt coins paid out (a count and a type, then the coins
    // left in the tube), 01rrtttt a coin deposited (its routing and type, then the count in its
    // tube), 001nnnnn slugs, 000sssss a status code. The validator's: 1rrrtttt a bill and where it
    // went, 010nnnnn attempts while disabled, a recycler's status (0x21 to 0x2F), else a status.
    using Kind = Event::Kind;
    QList<Event> events;
    for (int at = from; at < bytes.size();) {
        const quint8 b = bytes.at(at);
        const int next = at + 1 < bytes.size() ? bytes.at(at + 1) : -1;
        Event e{Kind::ChangerStatus, at, 1};
        if (device == Device::Changer) {
            if (b & 0x80)
                e = {Kind::CoinsDispensed, at, next < 0 ? 1 : 2, b & 0x0F, -1, (b >> 4) & 0x07, -1};
            else if (b & 0x40)
                e = {Kind::Coin, at, next < 0 ? 1 : 2, b & 0x0F, (b >> 4) & 0x03, next, -1};
            else if (b & 0x20)
                e = {Kind::Slugs, at, 1, -1, -1, b & 0x1F, -1};
            else
                e = {Kind::ChangerStatus, at, 1, -1, -1, -1, b};
            // A coin's count in its tube, where it came.
            if (e.kind == Kind::CoinsDispensed)
                e.left = next;
        } else if (device == Device::Validator) {
            if (b & 0x80)
                e = {Kind::Bill, at, 1, b & 0x0F, (b >> 4) & 0x07, -1, -1};
            else if ((b & 0xE0) == 0x40)
                e = {Kind::AttemptsWhileDisabled, at, 1, -1, -1, b & 0x1F, -1};
            else if (!mdb::recyclerStatusName(b).isEmpty())
                e = {Kind::RecyclerStatus, at, 1, -1, -1, -1, b};
            else
                e = {Kind::ValidatorStatus, at, 1, -1, -1, -1, b};
        } else {
            break;
        }
        events.append(e);
        at += e.length;
    }
    return events;
}

const Field *fieldOf(const Decoded &decoded, mdb::FieldId id, int type)
{
    for (const Field &f : decoded.fields)
        if (f.id == id && (type < 0 || f.type == type))
            return &f;
    return nullptr;
}

QStringList describe(const Decoded &d)
{
    QStringList lines;
    QString raw = d.text;
    for (QChar &c : raw)
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
    lines << QStringLiteral("Text: %1").arg(raw);
    QStringList bytes;
    for (int i = 0; i < d.bytes.size(); ++i)
        bytes << QStringLiteral("%1:%2").arg(i).arg(mdb::hex(d.bytes.at(i)));
    lines << QStringLiteral("Bytes: %1")
                 .arg(bytes.isEmpty() ? QStringLiteral("none") : bytes.join(QLatin1Char(' ')));
    lines << QStringLiteral("Device: %1").arg(d.deviceName);
    lines << QStringLiteral("Reply: %1").arg(d.reply);
    for (const QString &why : d.why)
        lines << QStringLiteral("  because: %1").arg(why);
    for (const Field &f : d.fields) {
        const QString where =
            f.length > 1 ? QStringLiteral("%1-%2").arg(f.offset).arg(f.offset + f.length - 1)
                         : QString::number(f.offset);
        lines << QStringLiteral("[%1] %2: %3").arg(where, f.name, f.value);
    }
    for (const QString &note : d.notes)
        lines << QStringLiteral("Note: %1").arg(note);
    return lines;
}

} // namespace kestrel::decode::details
