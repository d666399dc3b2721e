#pragma once

#include <QImage>
#include <QLabel>

namespace kestrel::app {

// A label of the window. One whose caption changes with every reply ("Total Money Received so far:
// 12.35") keeps the start of its caption, up to its last blank, drawn in an image, and draws only
// the rest anew: the words before the amount never change, and laying out and drawing text costs
// far more than copying its pixels. What it shows is what a plain label shows, pixel for pixel; a
// caption that does not fit on one line, a label with no background of its own or one that is
// disabled is drawn as a plain label draws it.
class CaptionLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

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
        QRgb background = 0, ink = 0;   // the colours it was drawn in
    };
    const Head &head(const QString &text, const QRect &area, int flags);

    Head m_head;
};

} // namespace kestrel::app
