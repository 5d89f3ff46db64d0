#pragma once
// What a list shows in place of its rows: a spinner while it loads, or a glyph, one sentence and an
// optional action while it is empty or has failed. It fills the page it is given (or, framed, sits in a
// dashed box inside a page) and follows the window's scale on every resize.
//
//     auto* empty = new kit::StatePage(kit::StatePage::Kind::Empty, stack);
//     empty->setGlyph([](const QColor& c, int size, qreal ratio) { return icons::fitness(c, size, ratio); });
//     empty->setText(tr("no_gyms_yet"));
//     empty->setAction(tr("add_gym_button"), [this] { openNewGym(); });

#include <QColor>
#include <QPixmap>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace torvel {

class Spinner;

namespace kit {

class StatePage : public QWidget {
    Q_OBJECT
  public:
    enum class Kind { Loading, Empty, Error };
    // Draws the glyph in `color`, `size` logical pixels square, at `ratio` device pixels per pixel.
    using GlyphPainter = std::function<QPixmap(const QColor& color, int size, qreal ratio)>;

    explicit StatePage(Kind kind = Kind::Empty, QWidget* parent = nullptr);

    void setKind(Kind kind);
    Kind kind() const { return m_kind; }
    // The glyph above the sentence, in the kind's colour; none is drawn while loading.
    void setGlyph(GlyphPainter glyph);
    void setText(const QString& text);
    QString text() const;
    // A button under the sentence that runs `action`; an empty text takes the button away.
    void setAction(const QString& text, std::function<void()> action);
    // A dashed rounded outline around the content, for a state inside a page rather than filling one.
    void setFramed(bool framed);
    // The glyph's size in logical pixels (64 by default).
    void setGlyphSize(double logical);

    // Every size at `scale`; the page calls it itself when its window's scale changes.
    void applyScale(double scale);

    QLabel* textLabel() const { return m_text; }
    QPushButton* actionButton() const { return m_action; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void refresh();
    QColor tone() const;

    Kind m_kind;
    GlyphPainter m_glyph;
    std::function<void()> m_onAction;
    bool m_framed = false;
    double m_glyphSize = 64;
    double m_scale = 0.0;
    QVBoxLayout* m_column = nullptr;
    QLabel* m_icon = nullptr;
    Spinner* m_spinner = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_action = nullptr;
};

}  // namespace kit
}  // namespace torvel
