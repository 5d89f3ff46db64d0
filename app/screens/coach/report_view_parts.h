#pragma once
// The parts of the large view of a progress report: the photo, which the coach zooms (wheel, pinch, double
// click, the + and - keys) and pans (drag) inside its frame, and the note, cut after a number of lines
// with an ellipsis.

#include <QLabel>
#include <QPixmap>
#include <QPointF>
#include <QWidget>

namespace torvel::coach {

class ZoomablePhoto : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kMaxZoom = 5.0;

    explicit ZoomablePhoto(QWidget* parent = nullptr);

    // The photo, shown whole at zoom 1; an empty picture shows `placeholder` instead.
    void setPicture(const QPixmap& picture);
    void setPlaceholder(const QString& text);
    // A glyph shown centred instead of the placeholder text (a photo that cannot be shown).
    void setPlaceholderPicture(const QPixmap& glyph);
    bool showsPlaceholderPicture() const { return m_picture.isNull() && !m_placeholderPicture.isNull(); }
    bool hasPicture() const { return !m_picture.isNull(); }

    double zoom() const { return m_zoom; }
    // How far the zoomed photo is moved from the centre of the frame, in logical pixels.
    QPointF offset() const { return m_offset; }
    // Zooms by `factor` keeping the point `anchor` (in the frame) where it is.
    void zoomBy(double factor, const QPointF& anchor);
    void panBy(const QPointF& delta);
    // Where the photo is drawn in the frame.
    QRectF pictureRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QSizeF fittedSize() const;
    void clampOffset();

    QPixmap m_picture;
    QString m_placeholder;
    QPixmap m_placeholderPicture;
    double m_zoom = 1.0;
    QPointF m_offset;
    QPointF m_dragFrom;
    bool m_dragging = false;
};

// A word-wrapped label that shows at most `lines` lines of its text, the last one ending in an ellipsis
// when the text is cut. The text is always plain.
class LineCappedLabel : public QLabel {
    Q_OBJECT
  public:
    LineCappedLabel(const QString& text, int lines, QWidget* parent = nullptr);

    QString fullText() const { return m_full; }
    // How many lines are shown at the current width.
    int shownLines() const { return m_shownLines; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void cut();

    QString m_full;
    int m_lines;
    int m_shownLines = 0;
    int m_cutWidth = -1;
};

}  // namespace torvel::coach
