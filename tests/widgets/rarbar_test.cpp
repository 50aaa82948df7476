#include "widgets/rarbar.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// The colours of each scheme, written as the screen shows them (#RRGGBB), in the order of
// TRarBar::Colors, then the font colour.
struct SchemeColors {
    TRBColorScheme scheme;
    const char* name;
    std::vector<const char*> rgb;
};

const std::vector<SchemeColors> kSchemes = {
    {TRBColorScheme::rcPurpleBlue,
     "rcPurpleBlue",
     {"#8080FF", "#6868E0", "#8080FF", "#6868C0", "#8080DF", "#6868A0", "#8080BF", "#8C4064", "#8C407A",
      "#A06080", "#A060A0", "#963C82", "#C04888", "#B0B0FF", "#E060D0", "#800080"}},
    {TRBColorScheme::rcAcid,
     "rcAcid",
     {"#80FF80", "#68E068", "#80FF80", "#68C068", "#80DF80", "#68A068", "#80BF80", "#8C6440", "#8C7A40",
      "#A0A060", "#A0A060", "#96823C", "#C08848", "#E0FFE0", "#E0A868", "#00FFFF"}},
    {TRBColorScheme::rcLightGreen,
     "rcLightGreen",
     {"#8080FF", "#6868E0", "#8080FF", "#6868C0", "#8080DF", "#6868A0", "#8080BF", "#408C64", "#408C7A",
      "#60A080", "#60A0A0", "#3C9682", "#48C088", "#E0E0FF", "#68E098", "#089048"}},
    {TRBColorScheme::rcLightBlue,
     "rcLightBlue",
     {"#48C088", "#3C9682", "#48C088", "#3C9682", "#48C088", "#6868A0", "#8080BF", "#5858D0", "#5858E0",
      "#8080D0", "#8080E0", "#6868E0", "#8080FF", "#88E9C8", "#A8A8D0", "#800080"}},
};

std::vector<QColor> colorList(const TRarBar& bar) {
    const TRarBar::Colors& c = bar.colors();
    return {c.TopColor,         c.SideColor1,       c.SideColor2,       c.EmptyColor1,
            c.EmptyColor2,      c.EmptyFrameColor1, c.EmptyFrameColor2, c.BottomFrameColor,
            c.BottomColor,      c.FilledFrameColor, c.FilledColor,      c.FilledSideColor1,
            c.FilledSideColor2, c.EmptyLineColor,   c.FilledLineColor,  bar.fontColor()};
}

QString hex(QRgb pixel) {
    return QColor(pixel).name(QColor::HexRgb).toUpper();
}
QString hex(const QColor& color) {
    return color.name(QColor::HexRgb).toUpper();
}

// The pixel at (x, y) as #RRGGBB.
QString at(const QImage& image, int x, int y) {
    return hex(image.pixel(x, y));
}

// The fill height read off the front edge: the edge is in FilledLineColor from Y + H - F down, in
// EmptyLineColor above. 0 when no pixel of it is in FilledLineColor.
int fillOnFrontEdge(const QImage& image, const TRarBar& bar) {
    const int x = bar.X() + 15;
    const int bottom = bar.height() - 5; // Y + H
    const QRgb filled = bar.colors().FilledLineColor.rgb();
    for (int y = bar.Y() + 10; y < bottom; ++y)
        if (image.pixel(x, y) == filled)
            return bottom - y;
    return 0;
}

// The smallest rectangle right of the body (x from X + 33) holding every pixel that is not background.
QRect inkRightOfBody(const QImage& image, const TRarBar& bar) {
    QRect ink;
    const QRgb background = bar.Color().rgb();
    for (int y = 0; y < image.height(); ++y)
        for (int x = bar.X() + 33; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// `text` drawn in the gauge's font and font colour with its top left corner at `topLeft`, on the
// gauge's background, in an image of the gauge's size.
QImage textAlone(const TRarBar& bar, const QString& text, QPoint topLeft) {
    QImage image(bar.size(), QImage::Format_RGB32);
    image.fill(bar.Color());
    QPainter painter(&image);
    const QFontMetrics metrics(bar.font(), &image);
    painter.setFont(bar.font());
    painter.setPen(bar.fontColor());
    painter.drawText(QRect(topLeft, QSize(metrics.horizontalAdvance(text), metrics.height())),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    return image;
}

bool sameRightOfBody(const QImage& a, const QImage& b, const TRarBar& bar) {
    for (int y = 0; y < a.height(); ++y)
        for (int x = bar.X() + 33; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

// ---- Fill and percentage ---------------------------------------------------------------------------

struct LevelCase {
    const char* name;
    int height;
    int min;
    int max;
    int progress;
    int fill;     // F in pixels
    QString text; // the percentage as written
};

void PrintTo(const LevelCase& c, std::ostream* os) {
    *os << c.name;
}

class GaugeLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(GaugeLevel, FillsToTheLevelAndWritesThePercentageAtItsFrontCorner) {
    const LevelCase& c = GetParam();
    TRarBar bar;
    bar.resize(60, c.height);
    bar.setMin(c.min);
    bar.setMax(c.max);
    bar.setProgress(c.progress);
    const QImage image = bar.render();
    ASSERT_EQ(image.size(), QSize(60, c.height));

    const int X = bar.X(), Y = bar.Y(), H = c.height - Y - 5;
    const TRarBar::Colors& colors = bar.colors();
    EXPECT_EQ(TRarBar::levelFor(H, c.min, c.max, c.progress).fill, c.fill);
    EXPECT_EQ(fillOnFrontEdge(image, bar), c.fill);
    // The left and right edges change colour 5 pixels higher than the front one.
    const bool full = c.fill == H - 10;
    const int level = Y + H - c.fill - 5;
    for (int x : {X, X + 30}) {
        if (!full) {
            EXPECT_EQ(at(image, x, level - 1), hex(colors.EmptyLineColor)) << x;
        }
        if (c.fill > 0) {
            EXPECT_EQ(at(image, x, level + 1), hex(colors.FilledLineColor)) << x;
        }
    }

    // The top outline is in the filled colour only when the gauge is full.
    EXPECT_EQ(at(image, X + 15, Y), hex(full ? colors.FilledLineColor : colors.EmptyLineColor));
    if (c.fill == 0) {
        // Empty: the two halves of the bottom.
        EXPECT_EQ(at(image, X + 10, Y + H - 5), hex(colors.EmptyColor1));
        EXPECT_EQ(at(image, X + 20, Y + H - 5), hex(colors.EmptyColor2));
        EXPECT_EQ(at(image, X + 7, Y + H - 20), hex(colors.SideColor1));
    } else {
        // The fill's surface, and the filled faces below it.
        EXPECT_EQ(at(image, X + 10, Y + H - c.fill - 5), hex(colors.FilledColor));
        EXPECT_EQ(at(image, X + 20, Y + H - c.fill - 5), hex(colors.FilledColor));
        if (!full) {
            EXPECT_EQ(at(image, X + 7, Y + H - c.fill - 20), hex(colors.SideColor1));
        }
    }

    // The text: exactly the percentage and "%", its top at the fill level less the text's height.
    const QFontMetrics metrics(bar.font(), &image);
    const QPoint topLeft(X + 33, Y + H - c.fill - metrics.height());
    EXPECT_TRUE(sameRightOfBody(image, textAlone(bar, c.text, topLeft), bar)) << c.text.toStdString();
    const QRect ink = inkRightOfBody(image, bar);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.top(), topLeft.y());
    EXPECT_LE(ink.bottom(), Y + H - c.fill);
    // The digits stand on the baseline: their foot lies in the text's lower half.
    EXPECT_GT(ink.bottom(), topLeft.y() + metrics.height() / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GaugeLevel,
    ::testing::Values(
        // The defaults: H = 170, a fill range of 160 pixels.
        LevelCase{"HalfOfTheDefaultGauge", 180, 0, 100, 50, 80, "50%"},
        // The archive information dialog's gauge: H = 117, 107 pixels; 28 x 107 / 100 = 29.96.
        LevelCase{"DialogGaugeAt28", 127, 0, 100, 28, 30, "28%"}, LevelCase{"Zero", 180, 0, 100, 0, 0, "0%"},
        LevelCase{"AtMax", 180, 0, 100, 100, 160, "100%"},
        LevelCase{"DialogGaugeAtMax", 127, 0, 100, 100, 107, "100%"},
        // Outside the range the fill stops at full or empty; the percentage does not.
        LevelCase{"AboveMax", 180, 0, 100, 150, 160, "150%"},
        LevelCase{"BelowMin", 180, 0, 100, -10, 0, "-10%"},
        LevelCase{"MaxEqualsMin", 180, 40, 40, 40, 0, "0%"},
        LevelCase{"MinAboveZero", 180, 20, 120, 70, 80, "50%"},
        // A fill of exactly 2.5 and 1.5 pixels both round to 2 (the even neighbour); the percentages
        // 1.5625 and 0.9375 to 2 and 1.
        LevelCase{"HalfPixelToEvenDown", 180, 0, 320, 5, 2, "2%"},
        LevelCase{"HalfPixelToEvenUp", 180, 0, 320, 3, 2, "1%"}),
    [](const ::testing::TestParamInfo<LevelCase>& info) { return std::string(info.param.name); });

TEST(GaugeLevelArithmetic, HoldsForRangesBeyondWhatAnIntDifferenceHolds) {
    const int lo = std::numeric_limits<int>::min();
    const int hi = std::numeric_limits<int>::max();
    EXPECT_EQ(TRarBar::levelFor(170, lo, hi, hi).fill, 160);
    EXPECT_EQ(TRarBar::levelFor(170, lo, hi, hi).percent, 100);
    EXPECT_EQ(TRarBar::levelFor(170, lo, hi, lo).fill, 0);
    // A percentage too large for an int stops at the largest.
    EXPECT_EQ(TRarBar::levelFor(170, 0, 1, hi).percent, hi);
    EXPECT_EQ(TRarBar::levelFor(170, 0, 1, lo).fill, 0);
}

// ---- Colours ---------------------------------------------------------------------------------------

class GaugeScheme : public ::testing::TestWithParam<SchemeColors> {};

TEST_P(GaugeScheme, SetsEveryColourAndPaintsTheFacesInThem) {
    const SchemeColors& s = GetParam();
    TRarBar bar;
    bar.setColorScheme(s.scheme);
    EXPECT_EQ(bar.ColorScheme(), s.scheme);
    const std::vector<QColor> colors = colorList(bar);
    ASSERT_EQ(colors.size(), s.rgb.size());
    for (size_t i = 0; i < colors.size(); ++i)
        EXPECT_EQ(hex(colors[i]), QString::fromLatin1(s.rgb[i])) << "colour " << i;

    // The default gauge half full: X = 0, Y = 5, H = 170, F = 80; the fill's surface has its front
    // corner at (15, 95) and its back corner at (15, 85).
    const auto rgb = [&](int i) { return QString::fromLatin1(s.rgb[size_t(i)]); };
    enum {
        Top,
        Side1,
        Side2,
        Empty1,
        Empty2,
        EmptyFrame1,
        EmptyFrame2,
        BottomFrame,
        Bottom,
        FilledFrame,
        Filled,
        FilledSide1,
        FilledSide2,
        EmptyLine,
        FilledLine
    };
    bar.setProgress(50);
    const QImage half = bar.render();
    struct Probe {
        int x, y, color;
        const char* what;
    };
    for (const Probe& p : std::vector<Probe>{
             {15, 10, Top, "top face"},
             {7, 50, Side1, "left face above the fill"},
             {22, 50, Side2, "right face above the fill"},
             {7, 130, FilledSide1, "left face below the fill"},
             {22, 130, FilledSide2, "right face below the fill"},
             {10, 90, Filled, "the fill's surface"},
             {10, 170, Bottom, "the bottom"},
             {20, 170, Bottom, "the bottom, right half"},
             {6, 88, FilledFrame, "the surface's back outline"},
             {6, 168, BottomFrame, "the bottom's back outline"},
             {0, 50, EmptyLine, "left edge above the fill"},
             {0, 130, FilledLine, "left edge below the fill"},
             {15, 50, EmptyLine, "front edge above the fill"},
             {15, 130, FilledLine, "front edge below the fill"},
             {30, 50, EmptyLine, "right edge above the fill"},
             {30, 130, FilledLine, "right edge below the fill"},
             {15, 5, EmptyLine, "the top outline"},
             {15, 175, FilledLine, "the front corner of the bottom"},
         })
        EXPECT_EQ(at(half, p.x, p.y), rgb(p.color)) << p.what;
    // Outside the body and the text: the background.
    EXPECT_EQ(at(half, 45, 30), hex(bar.Color()));
    EXPECT_EQ(at(half, 31, 100), hex(bar.Color()));

    bar.setProgress(0);
    const QImage empty = bar.render();
    for (const Probe& p : std::vector<Probe>{
             {10, 170, Empty1, "the bottom's left half"},
             {20, 170, Empty2, "the bottom's right half"},
             {6, 168, EmptyFrame1, "the left half's back outline"},
             {24, 168, EmptyFrame2, "the right half's back outline"},
             {7, 130, Side1, "left face"},
             {0, 130, EmptyLine, "left edge"},
             {15, 172, EmptyLine, "front edge"},
             {15, 175, EmptyLine, "the front corner of the bottom"},
         })
        EXPECT_EQ(at(empty, p.x, p.y), rgb(p.color)) << p.what;

    bar.setProgress(100);
    const QImage full = bar.render();
    for (const Probe& p : std::vector<Probe>{
             {10, 10, Filled, "the fill's surface where the top is"},
             {7, 50, FilledSide1, "left face"},
             {22, 50, FilledSide2, "right face"},
             {15, 5, FilledLine, "the top outline"},
             {0, 12, FilledLine, "left edge"},
         })
        EXPECT_EQ(at(full, p.x, p.y), rgb(p.color)) << p.what;
}

INSTANTIATE_TEST_SUITE_P(All, GaugeScheme, ::testing::ValuesIn(kSchemes),
                         [](const ::testing::TestParamInfo<SchemeColors>& info) {
                             return std::string(info.param.name);
                         });

TEST(GaugeColors, AValueOutsideTheFourSchemesLeavesTheColoursAsTheyAre) {
    TRarBar bar;
    bar.setColorScheme(TRBColorScheme::rcAcid);
    const std::vector<QColor> before = colorList(bar);
    bar.setColorScheme(static_cast<TRBColorScheme>(7));
    EXPECT_EQ(int(bar.ColorScheme()), 7);
    EXPECT_EQ(colorList(bar), before);
}

TEST(GaugeColors, AColourWrittenByHandIsUsedAndTheBackgroundFollowsThePaletteUntilSet) {
    TRarBar bar;
    bar.colors().TopColor = QColor(1, 2, 3);
    EXPECT_EQ(at(bar.render(), 15, 10), QStringLiteral("#010203"));
    EXPECT_EQ(bar.Color(), bar.palette().color(QPalette::Button));
    bar.setColor(QColor(10, 20, 30));
    EXPECT_EQ(at(bar.render(), 50, 2), QStringLiteral("#0A141E"));
}

// ---- Defaults, offsets, the text switch and small sizes --------------------------------------------

TEST(GaugeDefaults, AreTheDocumentedOnes) {
    TRarBar bar;
    EXPECT_EQ(bar.size(), QSize(60, 180));
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.Max(), 100);
    EXPECT_EQ(bar.Progress(), 0);
    EXPECT_TRUE(bar.ShowPercentage());
    EXPECT_EQ(bar.X(), 0);
    EXPECT_EQ(bar.Y(), 5);
    EXPECT_EQ(bar.ColorScheme(), TRBColorScheme::rcPurpleBlue);
    EXPECT_EQ(hex(bar.fontColor()), QStringLiteral("#800080"));
    EXPECT_TRUE(bar.font().bold());
}

TEST(GaugeDrawing, MovesWithXAndYAndLeavesTheTextOutWhenSwitchedOff) {
    TRarBar bar;
    bar.setProgress(50);
    bar.setX(4);
    bar.setY(9);
    const QImage moved = bar.render();
    // H = 180 - 9 - 5 = 166, range 156, F = 78: the front edge turns at 9 + 166 - 78.
    EXPECT_EQ(fillOnFrontEdge(moved, bar), 78);
    EXPECT_EQ(at(moved, 4 + 15, 9 + 5), hex(bar.colors().TopColor));
    EXPECT_EQ(at(moved, 4 + 15, 9), hex(bar.colors().EmptyLineColor));
    EXPECT_EQ(at(moved, 3, 50), hex(bar.Color()));
    EXPECT_FALSE(inkRightOfBody(moved, bar).isEmpty());

    bar.setShowPercentage(false);
    EXPECT_TRUE(inkRightOfBody(bar.render(), bar).isEmpty());
}

TEST(GaugeDrawing, HeightsWithoutAFillRangeDrawWithoutFailing) {
    TRarBar bar;
    bar.setProgress(60);
    // H - 10 is 5, 0, -1 and far below; and a widget of no size at all.
    for (int height : {25, 20, 19, 10, 5, 1}) {
        bar.resize(60, height);
        const QImage image = bar.render();
        EXPECT_EQ(image.size(), QSize(60, height)) << height;
    }
    // Bodies of 10 pixels and less: no fill, and the percentage still tells the value; a body of 0
    // pixels shows 0.
    for (int body : {10, 5, -1, -40}) {
        const TRarBar::Level level = TRarBar::levelFor(body, 0, 100, 60);
        EXPECT_EQ(level.fill, 0) << body;
        EXPECT_EQ(level.percent, 60) << body;
    }
    EXPECT_EQ(TRarBar::levelFor(0, 0, 100, 60).percent, 0);
    bar.resize(0, 0);
    EXPECT_TRUE(bar.render().isNull());
    bar.resize(60, 12);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    bar.setProgress(10);
    EXPECT_EQ(bar.BodyHeight(), 2);
    bar.hide();
}

// ---- When it redraws -------------------------------------------------------------------------------

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

TEST(GaugeRedraw, RangeValueAndTextSwitchRedrawAtOnceTheRestAtTheNextRedraw) {
    QWidget window;
    window.resize(200, 200);
    TRarBar bar(&window);
    bar.move(10, 10);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    PaintCounter paints;
    bar.installEventFilter(&paints);

    // Each of these paints before it returns, with the value just set.
    struct Write {
        const char* what;
        std::function<void()> write;
    };
    for (const Write& w : std::vector<Write>{
             {"Progress", [&] { bar.setProgress(30); }},
             {"Min", [&] { bar.setMin(10); }},
             {"Max", [&] { bar.setMax(90); }},
             {"ShowPercentage", [&] { bar.setShowPercentage(false); }},
         }) {
        paints.count = 0;
        w.write();
        EXPECT_EQ(paints.count, 1) << w.what;
    }
    EXPECT_EQ(bar.BodyHeight(), 170);

    // These change nothing on the screen, not even once the events are processed.
    paints.count = 0;
    const QImage before = bar.grab().toImage();
    paints.count = 0;
    bar.setColorScheme(TRBColorScheme::rcAcid);
    bar.colors().FilledColor = QColor(1, 2, 3);
    bar.setX(3);
    bar.setY(7);
    QApplication::processEvents();
    QTest::qWait(50);
    EXPECT_EQ(paints.count, 0);

    // The next redraw shows the new scheme.
    bar.setProgress(50);
    EXPECT_EQ(paints.count, 1);
    const QImage after = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(before.convertToFormat(QImage::Format_RGB32), after);
    EXPECT_EQ(at(after, 3 + 15, 7 + 5), QStringLiteral("#80FF80")); // rcAcid's top colour
    EXPECT_EQ(at(after, 3 + 10, 7 + 5 + 10), QStringLiteral("#68E068"));
}

} // namespace
