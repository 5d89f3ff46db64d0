#pragma once
// Pieces the dark entrance screens (splash and sign-in) share: the round logo with its red glow, a holder
// that slides its content in from below, and the fade helpers over an opacity effect.

#include <QPixmap>
#include <QWidget>

#include <optional>

class QGraphicsOpacityEffect;

namespace torvel {

// The logo image clipped to a circle of `diameter`, on a soft red glow. When the image cannot be loaded a
// white dumbbell of `fallbackIconSize` stands in its place. `growth` (0.8 … 1.0 and a little beyond while an
// animation overshoots) scales the circle about its centre.
class LogoBadge : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal growth READ growth WRITE setGrowth)
  public:
    LogoBadge(int diameter, int fallbackIconSize, QWidget* parent = nullptr);

    qreal growth() const { return m_growth; }
    void setGrowth(qreal growth);
    bool showsImage() const { return !image().isNull(); }
    int glowMargin() const { return m_glow; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int m_diameter;
    int m_fallbackIconSize;
    int m_glow;
    qreal m_growth = 1.0;
    // The logo, read when first needed: the splash fades the badge in, so its first frames never need it.
    const QPixmap& image() const;

    mutable std::optional<QPixmap> m_image;
};

// Holds one widget and draws it `offset` of its own height lower than its place (0 = in place).
class SlideHolder : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal offset READ offset WRITE setOffset)
  public:
    explicit SlideHolder(QWidget* content, QWidget* parent = nullptr);

    qreal offset() const { return m_offset; }
    void setOffset(qreal offset);
    QWidget* content() const { return m_content; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void place();

    QWidget* m_content;
    qreal m_offset = 0.0;
};

// Puts an opacity effect on `widget` (fully transparent) and answers it, for an animation to raise.
QGraphicsOpacityEffect* hideForFadeIn(QWidget* widget);

// How the entrance screens leave: `from`'s route is replaced by `page` with a fade, once. Later calls, and
// a call without a navigator, drop the page. `left` is the screen's own flag.
void replaceOnceWithFade(QWidget* from, QWidget* page, bool& left);

}  // namespace torvel
