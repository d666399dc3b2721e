#pragma once

#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QRawFont>

#include <optional>

namespace kestrel::app {

// A label of the window. One whose caption changes with every reply ("Total Money Received so far:
// 12.35") keeps the start of its caption, up to its last blank, drawn in an image, and draws only
// the rest anew: the words before the amount never change, and laying out and drawing text costs
// far more than copying its pixels. On X11 an amount is drawn from glyphs looked up once, without
// laying the text out again, and a new amount after the same words repaints only where the amounts
// stand.
// What it shows is what a plain label shows, pixel for pixel; a caption that does not fit on one
// line, a label with no background of its own or one that is disabled is drawn as a plain label
// draws it.
class CaptionLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

    // Shows a new caption, as setText() does, repainting only what changed where it can.
    void setCaption(const QString &caption);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The caption's start drawn on the label's background, as a plain label draws it, and how far
    // the rest starts from the left.
    struct Head
    {
        QString text;
        QImage image;
        qreal advance = 0;
        QRgb background = 0, ink = 0; // the colours it was drawn in
    };
    const Head &head(const QString &text, const QRect &area, int flags);
    // Whether the caption is drawn as start and rest at all (else as a plain label draws it).
    bool drawnInParts(const QString &caption) const;
    // The rest of a caption as glyphs placed from its start, and its width; nothing when it holds
    // characters that laying out may join or move (only digits and the signs of amounts are drawn
    // this way).
    struct Tail
    {
        QList<quint32> glyphs;
        QList<QPointF> positions;
        qreal advance = 0;
    };
    std::optional<Tail> tail(const QString &rest);

    Head m_head;
    QRawFont m_raw;
    QHash<char16_t, std::pair<quint32, qreal>> m_glyphs; // a character's glyph and advance
};

} // namespace kestrel::app
