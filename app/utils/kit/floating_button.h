#pragma once
// A floating action button: a filled, rounded button with an icon and a label that floats over the
// bottom corner of a page on the reading end (bottom-right in English, bottom-left in Arabic) and stays
// there when the page is resized or the language switches. It is a child of the page it floats over and
// places itself from that page's own size, so no layout pass of the window can leave it behind.

#include <QColor>
#include <QPushButton>

namespace torvel::kit {

class FloatingButton : public QPushButton {
    Q_OBJECT
  public:
    // Floats over `page`, filled with `color`.
    FloatingButton(const QColor& color, QWidget* page);

    // Sizes at `scale` (height 56, corners 16, 16 from the page's edges) and the icon drawn at that scale.
    void applyScale(double scale, const QIcon& icon = QIcon());
    // Fills the button with `color` (a brand colour that changed).
    void setColor(const QColor& color);
    // Sets the label and moves the button so that its new width still ends at the corner.
    void setLabel(const QString& text);
    // The distance from the page's edges, in device-independent pixels at the current scale.
    int margin() const;

    // Moves the button to its corner of the page; it does so itself on every change of the page.
    void place();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QColor m_color;
    double m_scale = 1.0;
};

}  // namespace torvel::kit
