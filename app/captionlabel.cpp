#include "app/captionlabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace kestrel::app {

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

void CaptionLabel::paintEvent(QPaintEvent *event)
{
    const QString caption = text();
    const qsizetype cut = caption.lastIndexOf(QLatin1Char(' ')) + 1;
    const bool plain = textFormat() == Qt::PlainText && autoFillBackground() && isEnabled()
                       && frameWidth() == 0 && margin() == 0 && indent() <= 0 && cut > 0
                       && (alignment() & (Qt::AlignLeft | Qt::AlignTop)) == (Qt::AlignLeft | Qt::AlignTop)
                       && !caption.contains(QLatin1Char('&')) && !caption.contains(QLatin1Char('\n'));
    if (!plain) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect area = contentsRect();
    const int flags = int(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0) | Qt::TextForceLeftToRight;
    const QString rest = caption.mid(cut);
    const QFontMetricsF metrics(font());
    const Head &start = head(caption.left(cut), area, flags);
    // A caption that would wrap is drawn whole, as a plain label wraps it. The rest is measured
    // only when its widest characters could reach the edge.
    if (start.advance + rest.size() * metrics.maxWidth() > area.width()
        && start.advance + metrics.horizontalAdvance(rest) > area.width()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), start.image);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    // Where a plain label puts the rest: after the start's advance, on the first line's baseline.
    painter.drawText(QPointF(area.left() + start.advance, area.top() + metrics.ascent()), rest);
}

void CaptionLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        m_head = {};
        break;
    default:
        break;
    }
}

} // namespace kestrel::app
