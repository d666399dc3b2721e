// The window's own drawing shortcuts show what plain drawing shows, pixel for pixel: a caption
// label that keeps the start of its caption as an image, and a list that paints only its changed
// rows and moves the others by copying pixels.

#include "app/captionlabel.h"
#include "app/lineview.h"
#include "core/linelistmodel.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

using namespace kestrel;

namespace {

// What differs between two images, for the failure message: the first pixel that does, or sizes.
QString difference(const QImage &shown, const QImage &expected)
{
    if (shown.size() != expected.size())
        return QStringLiteral("sizes differ: %1x%2, expected %3x%4")
            .arg(shown.width())
            .arg(shown.height())
            .arg(expected.width())
            .arg(expected.height());
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("first differs at (%1, %2): %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(shown.pixel(x, y), 8, 16)
                    .arg(expected.pixel(x, y), 8, 16);
    return {};
}

QImage picture(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What the window system was last given for a top-level widget: on the offscreen platform, its
// backing store as the widget's own paints left it.
QImage onScreen(QWidget &widget)
{
    return widget.screen()
        ->grabWindow(widget.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

class DrawingTest : public QObject
{
    Q_OBJECT
private slots:
    void captionLabelDrawsAsAPlainLabel_data()
    {
        // clang-format off
        // Captions shown one after the other in the same label, as a reply changes them.
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wordWrap");
        QTest::addColumn<int>("pointSize");
        const QString money = QStringLiteral("Total Money Received so far: %1");
        QTest::newRow("the money total growing")
            << QStringList{money.arg("0.00"), money.arg("0.05"), money.arg("12.35"), money.arg("1234.50"),
                           money.arg("0.00")}
            << 300 << false << 8;
        QTest::newRow("an amount that no longer fits, wrapped")
            << QStringList{money.arg("1.00"), money.arg("123456789.00"), money.arg("2.00")} << 190 << true << 8;
        QTest::newRow("an amount that no longer fits, cut")
            << QStringList{money.arg("1.00"), money.arg("123456789.00")} << 190 << false << 8;
        QTest::newRow("a caption without a blank, then with one")
            << QStringList{QStringLiteral("12.35"), QStringLiteral("Coins: 12"), QStringLiteral("Bills: 12")} << 200
            << false << 8;
        QTest::newRow("a larger font") << QStringList{money.arg("5.00"), money.arg("17.25")} << 400 << false << 14;
        // clang-format on
    }
    void captionLabelDrawsAsAPlainLabel()
    {
        QFETCH(QStringList, captions);
        QFETCH(int, width);
        QFETCH(bool, wordWrap);
        QFETCH(int, pointSize);
        app::CaptionLabel label;
        QLabel plain;
        for (QLabel *each : {static_cast<QLabel *>(&label), &plain}) {
            QFont font = each->font();
            font.setPointSize(pointSize);
            each->setFont(font);
            each->setTextFormat(Qt::PlainText); // as the window's labels are
            each->setAutoFillBackground(true);
            each->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            each->setWordWrap(wordWrap);
            each->resize(width, 40);
        }
        // The label on the screen, given each caption as the window gives it; what it left there
        // is compared with a plain label's whole paint.
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        const auto compare = [&](const QString &step) {
            QCoreApplication::processEvents();
            const QString differs = difference(onScreen(label), picture(plain));
            QVERIFY2(differs.isEmpty(), qPrintable(step + QStringLiteral(": ") + differs));
        };
        for (const QString &caption : captions) {
            label.setCaption(caption);
            plain.setText(caption);
            compare(caption);
        }
        // New colours: the kept start is drawn again in them.
        QPalette palette = label.palette();
        palette.setColor(QPalette::Window, Qt::yellow);
        palette.setColor(QPalette::WindowText, Qt::darkBlue);
        label.setPalette(palette);
        plain.setPalette(palette);
        compare(QStringLiteral("after new colours"));
        label.setCaption(captions.first());
        plain.setText(captions.first());
        compare(QStringLiteral("after new colours, ") + captions.first());
    }

    void listShowsWhatAWholePaintShows_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("rowsBetweenFrames");
        QTest::newRow("a frame per row") << 100 << 1;
        QTest::newRow("several rows a frame") << 100 << 7;
        QTest::newRow("a list one row high") << 24 << 3;
    }
    void listShowsWhatAWholePaintShows()
    {
        // Each step as the console drives a list, then what the list left on the screen is
        // compared with the whole list painted afresh.
        QFETCH(int, height);
        QFETCH(int, rowsBetweenFrames);
        core::LineListModel lines;
        app::LineView view;
        view.setLines(&lines);
        view.resize(220, height);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The same rows painted whole by a list made afresh, scrolled to the same top row. (The
        // list on the screen is not painted again to compare: that would mark its scroll bar as
        // shown.)
        const auto paintedAfresh = [&] {
            app::LineView fresh;
            fresh.setAttribute(Qt::WA_DontShowOnScreen);
            fresh.setLines(&lines);
            fresh.resize(view.size());
            fresh.show();
            fresh.catchUp();
            fresh.findChild<QScrollBar *>()->setValue(view.topRow());
            fresh.catchUp();
            return picture(fresh);
        };
        const auto compare = [&](const QString &step) {
            // Until the list has painted what it trails (a frame on the event loop's next turn).
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
            // The rows at once; the scroll bar, which a stream moves at most a few times a
            // second, once it has caught up.
            QRect rows = view.contentsRect();
            if (const QScrollBar *bar = view.findChild<QScrollBar *>(); bar && bar->isVisible())
                rows.setRight(bar->geometry().left() - 1);
            const QImage expected = paintedAfresh();
            QString differs = difference(onScreen(view).copy(rows), expected.copy(rows));
            QVERIFY2(differs.isEmpty(),
                     qPrintable(step + QStringLiteral(", the rows: ") + differs));
            QTRY_VERIFY2_WITH_TIMEOUT(
                (differs = difference(onScreen(view), expected)).isEmpty(),
                qPrintable(step + QStringLiteral(", the scroll bar: ") + differs), 1000);
        };
        // A stream: each new line selected, the list following it down.
        for (int i = 0; i < 60; ++i) {
            lines.append(QStringLiteral("08 50 06 reply %1").arg(i));
            lines.selectLast();
            if (i % rowsBetweenFrames == 0)
                compare(QStringLiteral("row %1 appended").arg(i));
        }
        compare(QStringLiteral("the stream ended"));
        // Rows changed in place, as the debugging values are.
        lines.setRow(lines.count() - 1, QStringLiteral("changed in place"));
        lines.setRow(lines.count() - 2, QStringLiteral("changed in place too"));
        compare(QStringLiteral("rows changed"));
        // Back to the top by the program, then down by keys, a row at a time.
        lines.select(0);
        compare(QStringLiteral("the first row selected"));
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(&view, Qt::Key_Down);
            compare(QStringLiteral("%1 rows down").arg(i + 1));
        }
        QTest::keyClick(&view, Qt::Key_End);
        compare(QStringLiteral("End"));
        // No row selected while more come, then all cleared.
        lines.select(-1);
        lines.append(QStringLiteral("unselected"));
        compare(QStringLiteral("a row appended with none selected"));
        lines.clear();
        compare(QStringLiteral("cleared"));
    }
};

QTEST_MAIN(DrawingTest)
#include "tst_drawing.moc"
