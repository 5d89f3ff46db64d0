#pragma once
// A human figure seen from the front or the back, drawn from an SVG document in which the selected muscle
// regions are filled red and every other path takes the default colour. It only displays: it handles no
// taps and reports nothing.

#include <QColor>
#include <QSet>
#include <QString>
#include <QWidget>

namespace bodychart {

enum class BodyViewType { front, back };

// "BodyViewType.front" / "BodyViewType.back".
QString toString(BodyViewType view);

class BodyChart : public QWidget {
    Q_OBJECT
  public:
    static constexpr auto kSelectedFill = "#F44336";

    BodyChart(QSet<QString> selection, QColor defaultColour, BodyViewType view, double width,
              QWidget* parent = nullptr);

    // The document of the chart's view with every fill filled in.
    QString buildSvg() const;
    QString frontSvg() const;
    QString backSvg() const;
    // The fill of a path of the region `name`: red when selected (or "full body" is), else the default.
    QString fillSvg(const QString& name) const;
    QString defaultColor() const;

    // Change what is drawn; the document is built again at the next paint.
    void setSelection(QSet<QString> selection);
    void setView(BodyViewType view);
    void setChartWidth(double width);

    BodyViewType view() const { return m_view; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QSize canvas() const;

    QSet<QString> m_selection;
    QColor m_defaultColour;
    BodyViewType m_view;
    double m_width;
};

}  // namespace bodychart
