#pragma once
// The coloured bar on top of a pushed screen: its title centred in bold white (on a shade of the colour
// dark enough to read it), a back button at the start
// that pops the screen from its navigator, and room for actions at the end. The back arrow points towards
// where the reader came from, so it turns round with the layout direction.

#include <QColor>
#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace torvel {

class AppBar : public QFrame {
    Q_OBJECT
  public:
    AppBar(const QString& title, const QColor& background, bool withBack, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    // The bar takes the colour, darkened as far as its white title needs to read (4.5:1).
    void setBackground(const QColor& background);
    QColor background() const { return m_background; }
    // The colour of the title and the buttons, white by default. A bar with a dark ink (a white bar with a
    // near-black title) keeps its background as given.
    void setInk(const QColor& ink);
    QColor ink() const { return m_ink; }
    // Places a widget (a tool button, a spinner) at the end of the bar.
    void addAction(QWidget* action);
    // Places a round white-on-colour tool button like the back button at the end of the bar; the screen
    // gives it its icon.
    QToolButton* addActionButton(const QString& objectName);
    // Heights, the title's pixel size and the back arrow follow the screen's scale.
    void applyScale(double scale, int height = 56, int titlePixels = 22);

    QToolButton* backButton() const { return m_back; }
    QLabel* titleLabel() const { return m_title; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void paintBackArrow();
    void balanceTitle();

    QHBoxLayout* m_row = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_back = nullptr;
    QWidget* m_balance = nullptr;  // keeps the title centred opposite the back button
    double m_scale = 1.0;
    QColor m_background;
    QColor m_asked;  // the background as given, before any darkening
    QColor m_ink = QColor(Qt::white);
};

}  // namespace torvel
