#pragma once
// One training day on the workout tab: a white card with the day's title, a status badge, the exercise
// count and a progress bar, over a dot grid and a large faint trophy or dumbbell. While a finger or the
// mouse drags across it the card tilts towards the pointer in perspective and glows in its state colour; it
// lies flat again when let go, without opening. A plain tap opens the day. Until the day is complete three
// arrows pulse across its top.

#include <QMatrix4x4>
#include <QPixmap>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

namespace torvel::player {

class SportsCard3D : public QWidget {
    Q_OBJECT
  public:
    struct Content {
        QString title;
        double progress = 0.0;  // 0 … 1
        bool completed = false;
        int exerciseCount = 0;
    };

    SportsCard3D(Content content, double scale, std::function<void()> onTap, QWidget* parent = nullptr);

    void setContent(Content content, double scale, std::function<void()> onTap);
    const Content& content() const { return m_content; }
    double scale() const { return m_scale; }

    double rotationX() const { return m_rotationX; }
    double rotationY() const { return m_rotationY; }
    bool isPressed() const { return m_pressed; }
    // The arrows' wave, 0 … 1, repeating every 2 seconds; it runs only while the card is shown and the day
    // is not complete.
    double arrowPhase() const { return m_arrows.currentValue().toDouble(); }
    bool arrowsRunning() const { return m_arrows.state() == QAbstractAnimation::Running; }
    // The card's perspective: identity with 0.001 in row 3, column 2, then the rotations about X and Y.
    QMatrix4x4 tiltMatrix() const;
    // Where the card's painting goes: the tilt about the card's centre.
    QTransform tiltTransform() const;
    QRect cardRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QColor stateColor() const;
    void updateRotation(const QPointF& position, const QSizeF& size);
    void updateArrows();
    QPixmap faceFor(const QSize& size, qreal ratio);
    void paintFace(QPainter& painter, const QSize& size);
    void paintArrows(QPainter& painter, const QSize& size);
    QRectF arrowRow(const QSize& size) const;

    Content m_content;
    double m_scale = 1.0;
    std::function<void()> m_onTap;
    double m_rotationX = 0.0;
    double m_rotationY = 0.0;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressAt;
    QVariantAnimation m_arrows;
    QPixmap m_face;  // everything but the arrows, for the current content, size and language
    QPixmap m_chevron;
    bool m_faceStale = true;
};

// The forward chevron (pointing to the reading end) on a 24-unit grid, and the glyphs the card draws.
namespace card_glyphs {
void trophy(QPainter& painter, const QColor& color);
void dumbbell(QPainter& painter, const QColor& color);
void chevron(QPainter& painter, const QColor& color);
void check(QPainter& painter, const QColor& color);
void arrow(QPainter& painter, const QColor& color);
void timer(QPainter& painter, const QColor& color);
}  // namespace card_glyphs

}  // namespace torvel::player
