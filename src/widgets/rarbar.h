#pragma once

// The three-dimensional bar gauge: a value between a minimum and a maximum shown as an upright box seen
// from slightly above, a prism with a diamond-shaped top and bottom whose lower part is filled up to the
// value, with the percentage written beside the fill level. The whole picture is built in an image and
// copied to the widget in one step, so the gauge never flickers while it changes.

#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdint>

// The four colour schemes; the first is the default.
enum class TRBColorScheme : std::uint8_t { rcPurpleBlue, rcAcid, rcLightGreen, rcLightBlue };

class TRarBar : public QWidget {
    Q_OBJECT
public:
    // The fifteen drawing colours. Writing one changes nothing on the screen until the next redraw.
    struct Colors {
        QColor TopColor;         // the top face
        QColor SideColor1;       // the left face, above the fill
        QColor SideColor2;       // the right face, above the fill
        QColor EmptyColor1;      // the left half of the bottom of an empty gauge
        QColor EmptyColor2;      // its right half
        QColor EmptyFrameColor1; // the outline of the left half
        QColor EmptyFrameColor2; // the outline of the right half
        QColor BottomFrameColor; // the outline of the bottom of a filled gauge
        QColor BottomColor;      // the bottom of a filled gauge
        QColor FilledFrameColor; // the outline of the filled faces and of the fill's surface
        QColor FilledColor;      // the fill's surface
        QColor FilledSideColor1; // the left face, below the fill level
        QColor FilledSideColor2; // the right face, below the fill level
        QColor EmptyLineColor;   // the edges above the fill level
        QColor FilledLineColor;  // the edges below it
    };

    // The fill and the percentage for a body of `bodyHeight` pixels: `fill` is the filled height
    // (0 up to bodyHeight - 10), `percent` the value's share of the range, not clamped.
    struct Level {
        int fill = 0;
        int percent = 0;
    };
    static Level levelFor(int bodyHeight, int min, int max, int progress);

    // A colour in the platform's encoding 0x00BBGGRR (red in the low byte).
    static QColor fromBgr(std::uint32_t bgr);

    // 60 by 180 pixels, scheme rcPurpleBlue, range 0 to 100 at 0, the percentage shown in a bold font,
    // the drawing 5 pixels below the top, on the button face's colour.
    explicit TRarBar(QWidget* parent = nullptr);
    ~TRarBar() override;

    Colors& colors() { return m_colors; }
    const Colors& colors() const { return m_colors; }

    // The range and the value; writing one redraws at once.
    int Min() const { return m_min; }
    void setMin(int value);
    int Max() const { return m_max; }
    void setMax(int value);
    int Progress() const { return m_progress; }
    void setProgress(int value);
    // Whether the percentage is written; writing redraws at once.
    bool ShowPercentage() const { return m_showPercentage; }
    void setShowPercentage(bool show);

    // The offset of the drawing inside the widget, in pixels (not the widget's own position): taken
    // at the next redraw.
    int X() const { return m_x; }
    void setX(int value) { m_x = value; }
    int Y() const { return m_y; }
    void setY(int value) { m_y = value; }

    // The percentage's font is the widget's font(); its colour is this one.
    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor& color) { m_fontColor = color; }

    // The background (by default the button face's colour of the widget's palette at drawing time).
    QColor Color() const;
    void setColor(const QColor& color) { m_color = color; }

    // The last scheme chosen. Choosing one sets the fifteen colours and the font colour from it (a value
    // outside the four leaves them as they are); it does not redraw.
    TRBColorScheme ColorScheme() const { return m_scheme; }
    void setColorScheme(TRBColorScheme scheme);

    // The height of the body as the last redraw computed it: the widget's height - Y - 5.
    int BodyHeight() const { return m_bodyHeight; }

    // The gauge's picture at the widget's present size, as a redraw builds it; needs no screen.
    QImage render() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void redraw();

    Colors m_colors;
    int m_min = 0;
    int m_max = 100;
    int m_progress = 0;
    QColor m_fontColor;
    bool m_showPercentage = true;
    TRBColorScheme m_scheme = TRBColorScheme::rcPurpleBlue;
    int m_x = 0;
    int m_y = 5;
    int m_bodyHeight = 0;
    QColor m_color; // invalid: the palette's button face
};
