#pragma once
// A push button whose glyph and text sit together in its middle, in reading order, in both directions (a
// styled QPushButton pulls them apart in right-to-left layouts). The frame comes from its style sheet; the
// text is cut with an ellipsis where the button is too narrow. A second glyph may close the row, after the
// text in reading order (an edit pencil, say), at the icon's size.

#include <QColor>
#include <QIcon>
#include <QPushButton>

#include "app/utils/kit/colors.h"

namespace torvel::kit {

class IconTextButton : public QPushButton {
    Q_OBJECT
  public:
    using QPushButton::QPushButton;

    void setTextColor(const QColor& color) {
        m_textColor = color;
        update();
    }

    void setTrailingIcon(const QIcon& icon) {
        m_trailingIcon = icon;
        updateGeometry();
        update();
    }
    QIcon trailingIcon() const { return m_trailingIcon; }
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor m_textColor = white();
    QIcon m_trailingIcon;
};

}  // namespace torvel::kit
