#include "app/captionlabel.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <cmath>

namespace kestrel::app {

namespace {

// Where the start of a caption ends: after its last blank; 0 when it has none.
qsizetype startLength(const QString &caption)
{
    return caption.lastIndexOf(QLatin1Char(' ')) + 1;
}

// The characters of an amount or a count, which a font lays out one after the other at their
// own advances (no ligature, no kerning that moves them).
bool placedOneByOne(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || QStringView(u".,-+$%").contains(c);
}

// Pixels a glyph may reach beyond its advance, on either side, with antialiasing.
constexpr int kInkSpill = 3;

// Whether glyphs placed at their advances draw exactly as laid-out text does: checked pixel for
// pixel with the FreeType fonts of the X11 and offscreen platforms; elsewhere text is laid out.
bool glyphsDrawAsText()
{
    static const bool checked = QGuiApplication::platformName() == QLatin1String("xcb")
                                || QGuiApplication::platformName() == QLatin1String("offscreen");
    return checked;
}

} // namespace

const CaptionLabel::Head &CaptionLabel::head(const QString &text, const QRect &area, int flags)
{
    const QRgb background = palette().color(backgroundRole()).rgba();
    const QRgb ink = palette().color(foregroundRole()).rgba();
    if (m_head.text == text && m_head.image.size() == size() * devicePixelRatio()
        && m_head.background == background && m_head.ink == ink)
        return m_head;
    QImage image(size() * devicePixelRatio(), QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio());
    {
        QPainter painter(&image);
        painter.setFont(font());
        painter.fillRect(rect(), palette().brush(backgroundRole()));
        QStyleOption option;
        option.initFrom(this);
        style()->drawItemText(&painter, area, flags, option.palette, true, text, foregroundRole());
    }
    m_head = {text, image, QFontMetricsF(font()).horizontalAdvance(text), background, ink};
    return m_head;
}

bool CaptionLabel::drawnInParts(const QString &caption) const
{
    return textFormat() == Qt::PlainText && autoFillBackground() && isEnabled() && frameWidth() == 0
           && margin() == 0 && indent() <= 0 && startLength(caption) > 0
           && (alignment() & (Qt::AlignLeft | Qt::AlignTop)) == (Qt::AlignLeft | Qt::AlignTop)
           && !caption.contains(QLatin1Char('&')) && !caption.contains(QLatin1Char('\n'));
}

std::optional<CaptionLabel::Tail> CaptionLabel::tail(const QString &rest)
{
    if (!glyphsDrawAsText())
        return std::nullopt;
    if (!m_raw.isValid())
        m_raw = QRawFont::fromFont(font());
    Tail t;
    t.glyphs.reserve(rest.size());
    t.positions.reserve(rest.size());
    for (const QChar c : rest) {
        if (!placedOneByOne(c))
            return std::nullopt;
        auto found = m_glyphs.constFind(c.unicode());
        if (found == m_glyphs.cend()) {
            const QList<quint32> glyph = m_raw.glyphIndexesForString(QString(c));
            if (glyph.size() != 1 || glyph.first() == 0)
                return std::nullopt;
            const QList<QPointF> advance = m_raw.advancesForGlyphIndexes(glyph);
            found = m_glyphs.insert(c.unicode(), {glyph.first(), advance.value(0).x()});
        }
        t.glyphs.append(found->first);
        t.positions.append(QPointF(t.advance, 0));
        t.advance += found->second;
    }
    return t;
}

void CaptionLabel::setCaption(const QString &caption)
{
    const QString shown = text();
    if (caption == shown)
        return;
    // A new amount after the same words: only the amounts' place is painted again, so the frame
    // sends the X server a few dozen pixels' width instead of the label's.
    const qsizetype start = startLength(caption);
    const QRect area = contentsRect();
    std::optional<Tail> before, after;
    const bool inPlace =
        isVisible() && updatesEnabled() && drawnInParts(caption) && drawnInParts(shown)
        && startLength(shown) == start && m_head.text == caption.left(start)
        && QStringView(shown).left(start) == QStringView(caption).left(start)
        && (before = tail(shown.mid(start))) && (after = tail(caption.mid(start)))
        && m_head.advance + std::max(before->advance, after->advance) <= area.width();
    if (!inPlace) {
        setText(caption);
        return;
    }
    setAttribute(Qt::WA_UpdatesDisabled, true); // QLabel would repaint all of itself
    setText(caption);
    setAttribute(Qt::WA_UpdatesDisabled, false);
    const qreal left = area.left() + m_head.advance;
    const qreal right = left + std::max(before->advance, after->advance);
    update(QRect(QPoint(int(std::floor(left)) - kInkSpill, area.top()),
                 QPoint(int(std::ceil(right)) + kInkSpill, area.bottom()))
           & rect());
}

void CaptionLabel::paintEvent(QPaintEvent *event)
{
    const QString caption = text();
    if (!drawnInParts(caption)) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect area = contentsRect();
    const int flags =
        int(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0) | Qt::TextForceLeftToRight;
    const qsizetype cut = startLength(caption);
    const QString rest = caption.mid(cut);
    const std::optional<Tail> glyphs = tail(rest);
    const Head &start = head(caption.left(cut), area, flags);
    // A caption that would wrap is drawn whole, as a plain label wraps it.
    const QFontMetricsF metrics(font());
    const qreal restAdvance = glyphs ? glyphs->advance : metrics.horizontalAdvance(rest);
    if (start.advance + restAdvance > area.width()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), start.image);
    painter.setPen(palette().color(foregroundRole()));
    // Where a plain label puts the rest: after the start's advance, on the first line's baseline.
    const QPointF origin(area.left() + start.advance, area.top() + metrics.ascent());
    if (glyphs) {
        QGlyphRun run;
        run.setRawFont(m_raw);
        run.setGlyphIndexes(glyphs->glyphs);
        run.setPositions(glyphs->positions);
        painter.drawGlyphRun(origin, run);
    } else {
        painter.setFont(font());
        painter.drawText(origin, rest);
    }
}

void CaptionLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        m_head = {};
        m_raw = QRawFont();
        m_glyphs.clear();
        break;
    default:
        break;
    }
}

} // namespace kestrel::app
