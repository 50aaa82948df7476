#include "widgets/rarbar.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// A scheme's colours in the platform's encoding 0x00BBGGRR, in the order of TRarBar::Colors, then
// the font colour.
struct SchemeTable {
    std::array<std::uint32_t, 15> colors;
    std::uint32_t font;
};

constexpr std::array<SchemeTable, 4> kSchemes = {{
    // rcPurpleBlue
    {{0xFF8080, 0xE06868, 0xFF8080, 0xC06868, 0xDF8080, 0xA06868, 0xBF8080, 0x64408C, 0x7A408C, 0x8060A0,
      0xA060A0, 0x823C96, 0x8848C0, 0xFFB0B0, 0xD060E0},
     0x800080},
    // rcAcid
    {{0x80FF80, 0x68E068, 0x80FF80, 0x68C068, 0x80DF80, 0x68A068, 0x80BF80, 0x40648C, 0x407A8C, 0x60A0A0,
      0x60A0A0, 0x3C8296, 0x4888C0, 0xE0FFE0, 0x68A8E0},
     0xFFFF00},
    // rcLightGreen
    {{0xFF8080, 0xE06868, 0xFF8080, 0xC06868, 0xDF8080, 0xA06868, 0xBF8080, 0x648C40, 0x7A8C40, 0x80A060,
      0xA0A060, 0x82963C, 0x88C048, 0xFFE0E0, 0x98E068},
     0x489008},
    // rcLightBlue
    {{0x88C048, 0x82963C, 0x88C048, 0x82963C, 0x88C048, 0xA06868, 0xBF8080, 0xD05858, 0xE05858, 0xD08080,
      0xE08080, 0xE06868, 0xFF8080, 0xC8E988, 0xD0A8A8},
     0x800080},
}};

int toInt(double value) {
    return int(
        std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// Draws the way the platform's canvas does: a pen position moved by moveTo, and lineTo drawing up to
// its end point without that last pixel (the next line starts there). The pen is one pixel wide.
class Canvas {
public:
    explicit Canvas(QPainter& painter) : m_painter(painter) {}

    void setPenColor(const QColor& color) {
        QPen pen(color, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        m_painter.setPen(pen);
    }
    void moveTo(int x, int y) { m_at = QPoint(x, y); }
    void lineTo(int x, int y) {
        const QPoint to(x, y);
        if (to != m_at)
            m_painter.drawLine(m_at, to);
        m_at = to;
    }
    // A filled quadrilateral in `brush`, outlined with the present pen.
    void polygon(const QColor& brush, std::initializer_list<QPoint> points) {
        m_painter.setBrush(brush);
        m_painter.drawPolygon(QPolygon(QList<QPoint>(points)));
    }

private:
    QPainter& m_painter;
    QPoint m_at;
};

} // namespace

QColor TRarBar::fromBgr(std::uint32_t bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

TRarBar::Level TRarBar::levelFor(int bodyHeight, int min, int max, int progress) {
    if (bodyHeight == 0 || max == min)
        return {};
    // In floating point throughout: the range and the value may exceed what an int difference holds.
    const double span = double(max) - double(min);
    const double value = double(progress) - double(min);
    const int range = bodyHeight - 10;
    if (range <= 0) {
        // No room to fill: the gauge stays empty, and the percentage still tells the value.
        return {0, toInt(std::nearbyint(value * 100.0 / span))};
    }
    // Rounded to the nearest, an exact half to the even neighbour (the default rounding mode).
    const double q = value / (span / range);
    const double fill = std::nearbyint(q);
    const double percent = std::nearbyint(q / (range * 0.01));
    return {int(std::clamp(fill, 0.0, double(range))), toInt(percent)};
}

TRarBar::TRarBar(QWidget* parent) : QWidget(parent) {
    // Every redraw covers the whole widget with its picture: nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setColorScheme(TRBColorScheme::rcPurpleBlue);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    resize(60, 180);
}

TRarBar::~TRarBar() = default;

void TRarBar::setMin(int value) {
    m_min = value;
    redraw();
}
void TRarBar::setMax(int value) {
    m_max = value;
    redraw();
}
void TRarBar::setProgress(int value) {
    m_progress = value;
    redraw();
}
void TRarBar::setShowPercentage(bool show) {
    m_showPercentage = show;
    redraw();
}

QColor TRarBar::Color() const {
    return m_color.isValid() ? m_color : palette().color(QPalette::Button);
}

void TRarBar::setColorScheme(TRBColorScheme scheme) {
    m_scheme = scheme;
    const auto index = std::size_t(scheme);
    if (index >= kSchemes.size())
        return;
    const SchemeTable& table = kSchemes[index];
    QColor* fields[] = {
        &m_colors.TopColor,         &m_colors.SideColor1,       &m_colors.SideColor2,
        &m_colors.EmptyColor1,      &m_colors.EmptyColor2,      &m_colors.EmptyFrameColor1,
        &m_colors.EmptyFrameColor2, &m_colors.BottomFrameColor, &m_colors.BottomColor,
        &m_colors.FilledFrameColor, &m_colors.FilledColor,      &m_colors.FilledSideColor1,
        &m_colors.FilledSideColor2, &m_colors.EmptyLineColor,   &m_colors.FilledLineColor,
    };
    for (std::size_t i = 0; i < table.colors.size(); ++i)
        *fields[i] = fromBgr(table.colors[i]);
    m_fontColor = fromBgr(table.font);
}

// Painted synchronously (not queued as an update), so the value on the screen is the one just set.
void TRarBar::redraw() {
    repaint();
}

void TRarBar::paintEvent(QPaintEvent*) {
    m_bodyHeight = height() - m_y - 5;
    const QImage picture = render();
    if (!picture.isNull())
        QPainter(this).drawImage(0, 0, picture);
}

QImage TRarBar::render() const {
    QImage image(size(), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const QColor background = Color();
    image.fill(background);

    const int X = m_x;
    const int Y = m_y;
    const int H = height() - m_y - 5;
    const Level level = levelFor(H, m_min, m_max, m_progress);
    const int F = level.fill;
    const Colors& c = m_colors;

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    Canvas canvas(painter);

    // The edges: above the fill level in the empty colour, below it in the filled one.
    const auto linePass = [&] {
        canvas.setPenColor(c.EmptyLineColor);
        canvas.moveTo(X, Y + 5);
        canvas.lineTo(X, Y + H - F - 5);
        canvas.setPenColor(c.FilledLineColor);
        canvas.lineTo(X, Y + H - 5);

        canvas.setPenColor(c.EmptyLineColor);
        canvas.moveTo(X + 15, Y + 10);
        canvas.lineTo(X + 15, Y + H - F);
        canvas.setPenColor(c.FilledLineColor);
        canvas.lineTo(X + 15, Y + H);

        canvas.setPenColor(c.EmptyLineColor);
        canvas.moveTo(X + 30, Y + 5);
        canvas.lineTo(X + 30, Y + H - F - 5);
        canvas.setPenColor(c.FilledLineColor);
        canvas.lineTo(X + 30, Y + H - 5);

        canvas.setPenColor(F == H - 10 ? c.FilledLineColor : c.EmptyLineColor);
        canvas.moveTo(X, Y + 5);
        canvas.lineTo(X + 15, Y);
        canvas.lineTo(X + 30, Y + 5);
        canvas.lineTo(X + 15, Y + 10);
        canvas.lineTo(X, Y + 5);

        // The front half of the bottom; its colour stays the pen of the faces drawn next.
        canvas.setPenColor(F == 0 ? c.EmptyLineColor : c.FilledLineColor);
        canvas.moveTo(X, Y + H - 5);
        canvas.lineTo(X + 15, Y + H);
        canvas.lineTo(X + 30, Y + H - 5);
    };

    linePass();

    // The body: top, left and right faces.
    canvas.polygon(c.TopColor, {{X + 15, Y + 10}, {X, Y + 5}, {X + 15, Y}, {X + 30, Y + 5}});
    canvas.polygon(c.SideColor1, {{X + 15, Y + H}, {X, Y + H - 5}, {X, Y + 5}, {X + 15, Y + 10}});
    canvas.polygon(c.SideColor2, {{X + 15, Y + H}, {X + 30, Y + H - 5}, {X + 30, Y + 5}, {X + 15, Y + 10}});

    if (F < 1) {
        // Empty: the two halves of the bottom.
        canvas.setPenColor(c.EmptyFrameColor1);
        canvas.polygon(c.EmptyColor1,
                       {{X + 15, Y + H}, {X, Y + H - 5}, {X + 15, Y + H - 10}, {X + 15, Y + H - 5}});
        canvas.setPenColor(c.EmptyFrameColor2);
        canvas.polygon(c.EmptyColor2,
                       {{X + 15, Y + H}, {X + 30, Y + H - 5}, {X + 15, Y + H - 10}, {X + 15, Y + H - 5}});
    } else {
        // Filled: the sides below the level, the bottom, and the fill's surface.
        canvas.setPenColor(c.FilledFrameColor);
        canvas.polygon(c.FilledSideColor1,
                       {{X + 15, Y + H}, {X, Y + H - 5}, {X, Y + H - F - 5}, {X + 15, Y + H - F - 10}});
        canvas.polygon(
            c.FilledSideColor2,
            {{X + 15, Y + H}, {X + 30, Y + H - 5}, {X + 30, Y + H - F - 5}, {X + 15, Y + H - F - 10}});
        canvas.setPenColor(c.BottomFrameColor);
        canvas.polygon(c.BottomColor,
                       {{X + 15, Y + H}, {X, Y + H - 5}, {X + 15, Y + H - 10}, {X + 30, Y + H - 5}});
        canvas.setPenColor(c.FilledFrameColor);
        canvas.polygon(
            c.FilledColor,
            {{X + 15, Y + H - F}, {X, Y + H - F - 5}, {X + 15, Y + H - F - 10}, {X + 30, Y + H - F - 5}});
    }

    // Every edge on top of the faces.
    linePass();

    if (m_showPercentage) {
        // Beside the fill, its bottom at the front corner of the fill's surface, on the background.
        const QString text = QString::number(level.percent) + QLatin1Char('%');
        const QFont& textFont = font();
        const QFontMetrics metrics(textFont, &image);
        const QRect box(X + 33, Y + H - F - metrics.height(), metrics.horizontalAdvance(text),
                        metrics.height());
        painter.fillRect(box, background);
        painter.setFont(textFont);
        painter.setPen(m_fontColor);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
    }
    painter.end();
    return image;
}
