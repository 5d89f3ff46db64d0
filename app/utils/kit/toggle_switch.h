#pragma once
// An on/off choice drawn as a switch: a rounded track, green with its knob at the far end when on, grey
// with the knob at the near end when off, mirrored for right to left. A label, when it has one, stands at
// the reading start and the track at the reading end. A check box underneath, for the keyboard and tests.

#include <QCheckBox>

namespace torvel::kit {

class ToggleSwitch : public QCheckBox {
    Q_OBJECT
  public:
    explicit ToggleSwitch(QWidget* parent = nullptr, double scale = 1.0);

    // Sizes the track (44 × 24 logical pixels) at `scale`.
    void setScale(double scale);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

  private:
    QSize trackSize() const;

    double m_scale;
};

}  // namespace torvel::kit
