#pragma once
// The one way the program draws its line icons: on a 24 × 24 grid, scaled to the asked size, with a pen of
// the icon's colour two grid units wide, round ends and joins and no fill. An icon set names its glyphs and
// hands each one's drawing to `lineIcon`; the set never sets up a pen or a pixmap of its own.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QWidget>
#include <functional>

class QLabel;
class QPainter;

namespace torvel::kit {

// Paints one glyph on the grid; the painter's pen is set up as above, the brush is empty, and `color` is
// the icon's colour for the parts the glyph fills.
using GlyphDrawing = std::function<void(QPainter& painter, const QColor& color)>;

// The glyph as a transparent square pixmap of `size` logical pixels at `ratio` device pixels per pixel.
QPixmap lineIcon(const QColor& color, int size, qreal ratio, const GlyphDrawing& draw);
// The same at 1× and 2× in one icon, for buttons and field actions.
QIcon lineIconSet(const QColor& color, int size, const GlyphDrawing& draw);

// A glyph centred on a disc of `diameter` logical pixels filled with `color` at `tint` opacity; the glyph
// (drawn by the caller in any colour) takes `share` of the diameter.
QPixmap glyphOnDisc(const QColor& color, int diameter, qreal ratio,
                    const std::function<QPixmap(int size, qreal ratio)>& glyph, double tint = 0.12,
                    double share = 0.55);

// The kit's own glyphs: those the screens use beside text or on small tool buttons where a picture
// character would draw differently on every desktop (or not at all) and ignore the theme's colours.
enum class LineGlyph {
    Note,      // a sheet with written lines
    Link,      // two chain links
    Unlink,    // two chain links pulled apart
    Swap,      // two arrows passing each other
    Tick,      // a check mark
    Play,      // a filled triangle pointing to the reading end of a left-to-right page
    Video,     // a film camera
    Lock,      // a padlock
    Hand,      // a raised open hand
    Info,      // an "i" in a circle
    Shield,    // a shield with a tick
    Weight,    // a bathroom scale
    Height,    // an upright arrow between two bars
    Close,     // a diagonal cross
    Calendar,  // a month page with two rings
    Search,    // a magnifying glass
    Snow,      // a six-armed snowflake
    Open,      // an arrow leaving a box towards its upper corner
    CloudOff,  // a cloud struck through
};

void drawLineGlyph(QPainter& painter, LineGlyph which, const QColor& color);
QPixmap lineGlyph(LineGlyph which, const QColor& color, int size, qreal ratio = 1.0);
QIcon lineGlyphIcon(LineGlyph which, const QColor& color, int size);

// A line of text led by a glyph, in reading order in both directions: the glyph sits at the height of the
// text's first line, the text wraps beside it. The glyph takes the text's colour. The text is shown as
// written (plain text), since it is often what another user typed.
class GlyphLabel : public QWidget {
    Q_OBJECT
  public:
    // `glyph` draws the glyph at a size in pixels and a device pixel ratio, in a colour.
    using GlyphPainter = std::function<QPixmap(const QColor& color, int size, qreal ratio)>;

    GlyphLabel(GlyphPainter glyph, const QString& text, QWidget* parent = nullptr);
    GlyphLabel(LineGlyph glyph, const QString& text, QWidget* parent = nullptr);

    QLabel* label() const { return m_label; }
    QString text() const;
    void setText(const QString& text);
    // The colour of the text and the glyph; the text's pixel size (the glyph follows it).
    void setColor(const QColor& color);
    void setPixelSize(int pixels);

    // Changes the glyph; an empty painter leaves the text alone on its line.
    void setGlyph(GlyphPainter glyph);

    // Draws a glyph of the kit's own set.
    static GlyphPainter painterOf(LineGlyph glyph);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void paintGlyph();

    GlyphPainter m_glyph;
    QLabel* m_icon = nullptr;
    QLabel* m_label = nullptr;
    QColor m_color;
};

}  // namespace torvel::kit
