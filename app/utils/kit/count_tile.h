#pragma once
// A count tile: a glyph on a disc tinted in the tile's colour, a number in that colour and a label under
// it, on a card that lifts into the colour on hover and runs its tap action on a click or Enter. Below the
// label a tile can show two chips (an active and a frozen count) or a quota bar with its usage and what is
// left. Sizes are logical and re-applied by `applyScale`: a screen calls it whenever its ScaleContext
// changes, and the tile never keeps the scale it was built with.
//
//     auto* tile = new kit::CountTile(kit::teal(700), [](const QColor& c, int size, qreal ratio) {
//         return app_icons::glyph(app_icons::Glyph::Person, c, size, ratio);
//     }, parent);
//     tile->setLabel(tr("label_players"));
//     tile->setOnTap([this] { openPlayers(); });
//     tile->setCount(12);

#include <QColor>
#include <QPixmap>
#include <functional>

#include "app/utils/tappable_frame.h"

class QLabel;
class QWidget;

namespace torvel {

class Spinner;

namespace kit {

class CountTile : public TappableFrame {
  public:
    // Draws the tile's glyph in `color`, `size` logical pixels square, at `ratio` device pixels per pixel.
    using GlyphPainter = std::function<QPixmap(const QColor& color, int size, qreal ratio)>;

    // The tile's measures in logical pixels; the defaults are the large tiles of a details page.
    struct Look {
        double disc = 44;         // the glyph's tinted disc
        double valueSize = 34;    // the number's pixel size
        double padding = 16;      // inside the card's border
        double spacing = 6;       // between the parts
        double radius = 16;       // the card's corners
        bool quietLabel = false;  // a smaller label in the secondary text colour (compact tiles)
    };

    CountTile(const QColor& color, GlyphPainter glyph, QWidget* parent = nullptr);
    CountTile(const QColor& color, GlyphPainter glyph, const Look& look, QWidget* parent = nullptr);

    void setLabel(const QString& text);
    // The number (or any short text); replaces the spinner.
    void setValue(const QString& text);
    void setCount(qint64 count) { setValue(QString::number(count)); }
    // A spinner in place of the number until the next value.
    void setLoading();
    // Two chips under the label: "<active> <activeWord>" in green, "<inactive> <inactiveWord>" in red.
    void setSplit(qint64 active, const QString& activeWord, qint64 inactive, const QString& inactiveWord);
    // A bar filled to `fill` (0 … 1) in the tile's colour, red once `exhausted`, with the usage text under
    // it and the remaining text in green (red once exhausted).
    void setQuota(double fill, bool exhausted, const QString& usage, const QString& remaining);
    // Makes the tile tappable (or not, with an empty action) and updates its hover look.
    void setOnTap(std::function<void()> action);

    // The card's own colour (a gym's card colour) instead of the theme's surface; the label and the
    // number take shades that read on it.
    void setCardColor(const QColor& background);

    // Re-applies every size at `scale`: fonts, paddings, the disc, the spinner, the bar.
    void applyScale(double scale);
    double scale() const { return m_scale; }

    QColor color() const { return m_color; }
    QString valueText() const;
    QString labelText() const;
    bool loading() const;
    bool exhausted() const { return m_exhausted; }
    double fill() const { return m_fill; }
    QString usageText() const;
    QString remainingText() const;
    // The number's label, for a screen that names it for its tests.
    QLabel* valueLabel() const { return m_value; }

  private:
    class QuotaBar;

    void restyle();

    QColor m_color;
    QColor m_card;  // invalid: the theme's surface
    GlyphPainter m_glyph;
    Look m_look;
    double m_scale = 1.0;
    bool m_exhausted = false;
    double m_fill = 0.0;
    QLabel* m_icon = nullptr;
    QLabel* m_value = nullptr;
    Spinner* m_spinner = nullptr;
    QLabel* m_label = nullptr;
    QWidget* m_split = nullptr;
    QLabel* m_active = nullptr;
    QLabel* m_inactive = nullptr;
    QWidget* m_quota = nullptr;
    QuotaBar* m_bar = nullptr;
    QLabel* m_usage = nullptr;
    QLabel* m_remaining = nullptr;
};

}  // namespace kit
}  // namespace torvel
