#pragma once

#include "core/linelistmodel.h"

#include <QFrame>
#include <QHash>
#include <QImage>
#include <QPointer>

class QScrollBar;

namespace kestrel::app {

// A list on the window showing one LineListModel: rows of equal height inside a sunken frame, the
// selected row highlighted, a scroll bar at the right when the rows do not all fit. It paints only
// the rows that changed, moves the rows already painted when it scrolls, draws a row's text once
// while it is in view, and does a fixed amount of work per row appended, so a log of a million lines
// costs no more than one of ten. A click or a key moves the model's selected row; a row the
// program selects is scrolled wholly into view. A row cut off at the right edge shows its whole
// text in a tooltip. Assistive tools see a list with one item per row (listaccessible.h).
class LineView : public QFrame
{
    Q_OBJECT
public:
    explicit LineView(QWidget *parent = nullptr);

    void setLines(core::LineListModel *model);
    core::LineListModel *lines() const { return m_model; }

    // Brings the screen up to the model: the scroll bar's range, the selected row in view (the
    // rows already painted are moved, not painted again), and the rows that changed marked for
    // painting. The window calls it before each frame; every question about rows on the screen
    // calls it first.
    void catchUp() const;
    int topRow() const;
    int rowAt(const QPoint &point) const; // -1 below the last row
    QRect rowRect(int row) const;         // in this widget's coordinates
    int fullRowsInView() const;           // rows wholly in view
    bool isRowInView(int row) const;      // wholly or partly

signals:
    // The operator double-clicked a row, or pressed Enter on the selected one.
    void rowActivated(int row);
    // The model changed: the screen trails it until the next catchUp(), which the window makes
    // with its next frame. A list that no window paces catches up on the event loop's next turn.
    void frameWanted();

protected:
    bool event(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    static constexpr int kTextIndent = 3; // pixels between the frame and a row's text

    QRect rowsArea() const;
    void updateRange();
    void placeBar();
    void relayout(); // after the rows' area or height changed
    void showRow(int row);
    void select(int row);
    void onSelected(int row);
    void onScrolled(int top);
    // Rows `first` to `last` of the model changed; they are painted again with the next frame if
    // they are then in view.
    void markChanged(int first, int last);
    void markAllChanged();
    void askFrame();
    void paintChangedRows();
    // The row as drawn, selected or not, at that size: drawn once while it stays in view.
    const QImage &rendered(const QString &text, bool selected, const QSize &size);
    void forgetRendered() { m_rendered[0].clear(), m_rendered[1].clear(); }

    QPointer<core::LineListModel> m_model;
    QScrollBar *m_bar;
    int m_rowHeight = 0;
    int m_shownSelection = -1;
    int m_shownTop = 0;                          // the top row of what is painted
    int m_shownCount = 0;                        // the rows the bar was last brought up to
    bool m_stale = false;                        // the screen trails the model until catchUp()
    int m_changedFirst = -1, m_changedLast = -1; // model rows to paint again, or -1
    bool m_allChanged = false;
    bool m_catchUpPosted = false;
    QRect m_contents; // contentsRect(), kept: the rows ask for it with every reply
    struct RenderedRow
    {
        QImage image;
        QRgb background, ink;
    };
    QHash<QString, RenderedRow> m_rendered[2]; // unselected and selected rows, by their text
};

} // namespace kestrel::app
