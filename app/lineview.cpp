#include "app/lineview.h"

#include "app/listaccessible.h"
#include "core/trap.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTimer>
#include <QToolTip>

namespace kestrel::app {

namespace {
// The classic scroll bar drawn in a few flat rectangles: the classic style's dotted groove and
// bevelled parts are the dearest thing on the console's screen while a board streams replies and
// the bar moves with every one.
// The list's scroll bar. A change of its range or value that leaves the slider where it was on
// the screen paints nothing: a long list that grows by a row moves its slider by less than a pixel.
// While rows stream in, the slider is painted at most four times a second: the rows, not the
// slider, are what the operator reads, and a slider creeping a pixel a reply looks the same.
class RowsBar : public QScrollBar
{
public:
    RowsBar(Qt::Orientation orientation, QWidget *parent)
        : QScrollBar(orientation, parent)
    {
        m_trailing.setSingleShot(true);
        QObject::connect(&m_trailing, &QTimer::timeout, this, [this] { update(); });
    }

    static constexpr int kStreamingPaintMs = 250;

    // The changes that follow come from rows appended (true), or from the operator.
    void setStreaming(bool streaming) { m_streaming = streaming; }

protected:
    void sliderChange(SliderChange change) override
    {
        if (change != SliderOrientationChange && look() == m_painted)
            return;
        if (m_streaming && m_paintedAt.isValid() && m_paintedAt.elapsed() < kStreamingPaintMs) {
            if (!m_trailing.isActive())
                m_trailing.start(int(kStreamingPaintMs - m_paintedAt.elapsed()));
            return;
        }
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent *event) override
    {
        m_painted = look();
        m_paintedAt.start();
        m_trailing.stop();
        QScrollBar::paintEvent(event);
    }

private:
    // What a change of range or value can change on the screen: the slider, and whether there is
    // one at all.
    std::pair<QRect, bool> look() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        this),
                maximum() > minimum()};
    }

    std::pair<QRect, bool> m_painted;
    QElapsedTimer m_paintedAt;
    QTimer m_trailing;
    bool m_streaming = false;
};

class FlatBarStyle : public QProxyStyle
{
public:
    FlatBarStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows")))
    {
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override
    {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QPalette &colours = bar->palette;
        painter->fillRect(bar->rect, colours.midlight());
        const struct
        {
            SubControl part;
            PrimitiveElement arrow;
        } parts[] = {
            {SC_ScrollBarSubLine, PE_IndicatorArrowUp},
            {SC_ScrollBarAddLine, PE_IndicatorArrowDown},
            {SC_ScrollBarSlider, PE_CustomBase},
        };
        for (const auto &p : parts) {
            const QRect r = subControlRect(control, bar, p.part, widget);
            if (!r.isValid())
                continue;
            const bool down = (bar->activeSubControls & p.part) && (bar->state & State_Sunken);
            painter->fillRect(r, colours.button());
            painter->setPen(colours.color(down ? QPalette::Dark : QPalette::Light));
            painter->drawLine(r.topLeft(), r.topRight());
            painter->drawLine(r.topLeft(), r.bottomLeft());
            painter->setPen(colours.color(down ? QPalette::Light : QPalette::Dark));
            painter->drawLine(r.bottomLeft(), r.bottomRight());
            painter->drawLine(r.topRight(), r.bottomRight());
            if (p.arrow != PE_CustomBase) {
                QStyleOption arrow(*bar);
                arrow.rect = r.adjusted(2, 2, -2, -2);
                proxy()->drawPrimitive(p.arrow, &arrow, painter, widget);
            }
        }
    }
};
} // namespace

LineView::LineView(QWidget *parent)
    : QFrame(parent)
    , m_bar(new RowsBar(Qt::Vertical, this))
{
    m_rowHeight = fontMetrics().height() + 1; // before the frame is set: it places the bar
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    // The list and its scroll bar paint their own background, so that a row appended or the bar
    // moved repaints the list alone and not the frames and panels behind it.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    m_bar->setAutoFillBackground(true);
    // Flat classic scroll bars: they cost little to repaint while replies stream in.
    static QStyle *const plain = new FlatBarStyle;
    m_bar->setStyle(plain);
    m_bar->setSingleStep(1);
    m_bar->hide();
    connect(m_bar, &QScrollBar::valueChanged, this, &LineView::onScrolled);
}

void LineView::setLines(core::LineListModel *model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    // The view follows its model lazily: a change only marks the rows it touched and asks the
    // window for a frame; the next frame brings the scroll bar up to date once and paints those
    // rows alone, however many replies came since the last.
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { markChanged(first, last); });
    connect(model, &QAbstractItemModel::modelReset, this, &LineView::markAllChanged);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                markChanged(from.row(), to.row());
            });
    connect(model, &core::LineListModel::selectedRowChanged, this, &LineView::onSelected);
    listaccessible::follow(this, model);
    m_shownSelection = model->selectedRow();
    markAllChanged();
}

void LineView::catchUp() const
{
    if (!m_stale)
        return;
    auto *self = const_cast<LineView *>(this);
    self->m_stale = false;
    // Rows appended since the last look: the bar follows them at its own pace.
    const int count = m_model ? m_model->count() : 0;
    auto *bar = static_cast<RowsBar *>(m_bar);
    bar->setStreaming(count > m_shownCount);
    self->m_shownCount = count;
    self->updateRange();
    self->showRow(m_shownSelection);
    bar->setStreaming(false);
    self->paintChangedRows();
}

void LineView::markChanged(int first, int last)
{
    if (first < 0)
        return;
    m_changedFirst = m_changedFirst < 0 ? first : qMin(m_changedFirst, first);
    m_changedLast = qMax(m_changedLast, last);
    m_stale = true;
    askFrame();
}

void LineView::markAllChanged()
{
    m_allChanged = true;
    m_stale = true;
    askFrame();
}

void LineView::askFrame()
{
    if (isSignalConnected(QMetaMethod::fromSignal(&LineView::frameWanted))) {
        emit frameWanted();
        return;
    }
    // A list with no window to pace it catches up on the event loop's next turn.
    if (m_catchUpPosted)
        return;
    m_catchUpPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_catchUpPosted = false;
            catchUp();
        },
        Qt::QueuedConnection);
}

void LineView::paintChangedRows()
{
    const QRect area = rowsArea();
    if (m_allChanged) {
        update(area);
    } else if (m_changedFirst >= 0) {
        // Rows out of view paint nothing: a full list that grows below its view moves only its bar.
        const int top = m_bar->value();
        const int first = qMax(m_changedFirst, top);
        const int last = qMin(m_changedLast, top + fullRowsInView());
        if (first <= last)
            update(QRect(area.left(), area.top() + (first - top) * m_rowHeight, area.width(),
                         (last - first + 1) * m_rowHeight)
                   & area);
    }
    m_allChanged = false;
    m_changedFirst = m_changedLast = -1;
}

void LineView::onScrolled(int top)
{
    const int by = top - m_shownTop;
    m_shownTop = top;
    if (by == 0)
        return;
    // The rows already painted move by blitting, on the X server's side where it can; only the
    // rows that come into view are painted. A jump of a whole view or more paints them all.
    const QRect area = rowsArea();
    if (isVisible() && qAbs(by) < fullRowsInView())
        scroll(0, -by * m_rowHeight, area);
    else
        update(area);
}

QRect LineView::rowsArea() const
{
    QRect area = m_contents;
    if (m_bar->isVisible())
        area.setRight(m_bar->x() - 1);
    return area;
}

int LineView::fullRowsInView() const
{
    return qMax(1, m_contents.height() / m_rowHeight);
}

bool LineView::isRowInView(int row) const
{
    return row >= topRow() && (row - topRow()) * m_rowHeight < m_contents.height();
}

int LineView::topRow() const
{
    catchUp();
    return m_bar->value();
}

int LineView::rowAt(const QPoint &point) const
{
    if (!rowsArea().contains(point))
        return -1;
    const int row = topRow() + (point.y() - m_contents.top()) / m_rowHeight;
    return m_model && row < m_model->count() ? row : -1;
}

QRect LineView::rowRect(int row) const
{
    const QRect area = rowsArea();
    return QRect(area.left(), area.top() + (row - topRow()) * m_rowHeight, area.width(),
                 m_rowHeight);
}

void LineView::updateRange()
{
    const int count = m_model ? m_model->count() : 0;
    const int maximum = qMax(0, count - fullRowsInView());
    if (m_bar->maximum() != maximum)
        m_bar->setRange(0, maximum);
    // The bar shows only while some rows are out of view, as on the classic list box.
    if (m_bar->isVisible() != (maximum > 0)) {
        m_bar->setVisible(maximum > 0);
        update();
    }
}

void LineView::placeBar()
{
    m_contents = contentsRect();
    const QRect area = m_contents;
    const int width = m_bar->sizeHint().width();
    m_bar->setGeometry(area.right() - width + 1, area.top(), width, area.height());
    m_bar->setPageStep(fullRowsInView());
}

void LineView::showRow(int row)
{
    if (row < 0)
        return;
    if (row < topRow())
        m_bar->setValue(row);
    else if (row >= topRow() + fullRowsInView())
        m_bar->setValue(row - fullRowsInView() + 1);
}

void LineView::onSelected(int row)
{
    // The row that was selected loses its highlight, the new one gains it and is scrolled into
    // view on catching up.
    const int before = m_shownSelection;
    m_shownSelection = row;
    markChanged(before, before);
    markChanged(row, row);
    m_stale = true;
}

void LineView::select(int row)
{
    // The operator's click or key makes the row the list's selected row; a row that is not there
    // (the list changed under the pointer) is ignored.
    if (m_model && row >= 0 && row < m_model->count())
        core::Trap()([&] { m_model->select(row); });
}

bool LineView::event(QEvent *event)
{
    // A row cut off at the right edge shows its whole text when hovered: an error line ends with
    // the failure's description and number, the part that matters.
    if (event->type() == QEvent::ToolTip && m_model) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int row = rowAt(help->pos());
        const QString text = row >= 0 ? core::LineListModel::shown(m_model->row(row)) : QString();
        if (!text.isEmpty()
            && fontMetrics().horizontalAdvance(text) + kTextIndent > rowsArea().width()) {
            // As rich text, so that a long row wraps instead of running off the screen.
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()), this,
                               rowRect(row));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QFrame::event(event);
}

const QImage &LineView::rendered(const QString &text, bool selected, const QSize &size)
{
    const QPalette &colours = palette();
    const QColor background = colours.color(selected ? QPalette::Highlight : QPalette::Base);
    const QColor ink = colours.color(selected ? QPalette::HighlightedText : QPalette::Text);
    QHash<QString, RenderedRow> &cache = m_rendered[selected ? 1 : 0];
    auto it = cache.find(text);
    if (it != cache.end() && it->image.size() == size * devicePixelRatio()
        && it->background == background.rgba() && it->ink == ink.rgba())
        return it->image;
    // The rows in view and those that left it lately; rows scrolled far away are drawn again when
    // they come back.
    if (cache.size() > 2 * fullRowsInView() + 8)
        cache.clear();
    QImage image(size * devicePixelRatio(), QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio());
    {
        QPainter painter(&image);
        painter.fillRect(QRect(QPoint(), size), background);
        painter.setFont(font());
        painter.setPen(ink);
        painter.drawText(QRect(QPoint(), size).adjusted(kTextIndent, 0, 0, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    return cache.insert(text, {image, background.rgba(), ink.rgba()})->image;
}

void LineView::paintEvent(QPaintEvent *event)
{
    catchUp();
    const QRect area = rowsArea();
    // Rows painted again leave the sunken frame around them as it was.
    if (!area.contains(event->rect()))
        QFrame::paintEvent(event);
    if (!m_model)
        return;
    QPainter painter(this);
    painter.setClipRect(area & event->rect());
    const int first = topRow() + qMax(0, event->rect().top() - area.top()) / m_rowHeight;
    const int last =
        qMin(m_model->count() - 1, topRow() + (event->rect().bottom() - area.top()) / m_rowHeight);
    for (int row = first; row <= last; ++row) {
        // A row is drawn once into an image and blitted from it while it stays in view: the
        // rows of a stream repeat ("Received a Nickel"), and drawing text costs far more than
        // copying its pixels.
        const QRect rect = rowRect(row);
        painter.drawImage(rect.topLeft(), rendered(core::LineListModel::shown(m_model->row(row)),
                                                   row == m_model->selectedRow(), rect.size()));
    }
}

void LineView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        select(rowAt(event->position().toPoint()));
    QFrame::mousePressEvent(event);
}

void LineView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int row = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
    if (row >= 0)
        emit rowActivated(row);
    QFrame::mouseDoubleClickEvent(event);
}

void LineView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_model
        && m_model->selectedRow() >= 0) {
        emit rowActivated(m_model->selectedRow());
        return;
    }
    if (!m_model || m_model->count() == 0)
        return QFrame::keyPressEvent(event);
    const int current = m_model->selectedRow();
    const int last = m_model->count() - 1;
    switch (event->key()) {
    case Qt::Key_Up:
        select(qMax(0, current - 1));
        break;
    case Qt::Key_Down:
        select(qMin(last, current + 1));
        break;
    case Qt::Key_PageUp:
        select(qMax(0, current - fullRowsInView()));
        break;
    case Qt::Key_PageDown:
        select(qMin(last, current + fullRowsInView()));
        break;
    case Qt::Key_Home:
        select(0);
        break;
    case Qt::Key_End:
        select(last);
        break;
    default:
        return QFrame::keyPressEvent(event);
    }
}

void LineView::wheelEvent(QWheelEvent *event)
{
    catchUp();
    QCoreApplication::sendEvent(m_bar, event);
}

void LineView::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    relayout();
}

void LineView::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_rowHeight = fontMetrics().height() + 1;
        forgetRendered();
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ContentsRectChange)
        relayout();
}

void LineView::relayout()
{
    placeBar();
    // A list made shorter keeps its selected row in view; every row is painted again.
    m_allChanged = true;
    m_stale = true;
    catchUp();
}

} // namespace kestrel::app
