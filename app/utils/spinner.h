/*
 * Holds the colour, the diameter and the stroke width. The widget has a fixed size of diameter by
 * diameter and lets the mouse pass through. Its own timer advances an angle while the widget is
 * shown, and paintEvent reads that angle.
 */
#pragma once
// A circular progress ring that turns while it is shown.

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace torvel {

class Spinner : public QWidget {
    Q_OBJECT
  public:
    explicit Spinner(QColor color, int diameter, QWidget* parent = nullptr, double strokeWidth = 2.5);

    void setColor(const QColor& color);
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QColor m_color;
    int m_diameter;
    double m_stroke;
    int m_angle = 0;
    QTimer m_timer;
};

}  // namespace torvel
