/*
 * Turns the chosen view's outlines into an SVG document and paints it, building the document again
 * on every paint. Each outline becomes one path: an empty region gets the default colour, and any
 * other region gets the fill that fillSvg returns. The view and width setters also call
 * updateGeometry, because the size hint and heightForWidth follow the view's canvas proportions
 * and the chart width.
 */
#include "bodychart.h"

#include <QPainter>
#include <QSvgRenderer>

#include "body_outlines.h"
#include "utils/util.h"

namespace bodychart {
namespace {

QString document(std::span<const BodyPath> paths, int width, int height, const BodyChart& chart) {
    // Each arg call replaces every instance of its marker, so width 149 and height 292 give
    // width="149" height="292" viewBox="0 0 149 292".
    QString text = QStringLiteral(R"(<svg width="%1" height="%2" viewBox="0 0 %1 %2" fill="none" )"
                                  R"(xmlns="http://www.w3.org/2000/svg">)")
                       .arg(width)
                       .arg(height);
    const QString others = chart.defaultColor();
    for (const auto& path : paths) {
        const QString region = QString::fromLatin1(path.region);
        // Both values go in through one two-argument arg call, which substitutes in a single pass,
        // so percent signs inside an outline are not replaced again.
        text += QStringLiteral(R"(<path d="%1" fill="%2"/>)")
                    .arg(QLatin1String(path.outline), region.isEmpty() ? others : chart.fillSvg(region));
    }
    text += QStringLiteral("</svg>");
    return text;
}

}  // namespace

QString toString(BodyViewType view) {
    return view == BodyViewType::front ? QStringLiteral("BodyViewType.front")
                                       : QStringLiteral("BodyViewType.back");
}

BodyChart::BodyChart(QSet<QString> selection, QColor defaultColour, BodyViewType view, double width,
                     QWidget* parent)
    : QWidget(parent),
      m_selection(std::move(selection)),
      m_defaultColour(defaultColour),
      m_view(view),
      m_width(width) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QString BodyChart::defaultColor() const {
    return HexColor::toHex(m_defaultColour);
}

QString BodyChart::fillSvg(const QString& name) const {
    // Empty regions never reach this method, so "full body" fills every named region but leaves
    // unnamed outlines in the default colour.
    if (m_selection.contains(name) || m_selection.contains(QStringLiteral("full body")))
        return QString::fromLatin1(kSelectedFill);
    return defaultColor();
}

QString BodyChart::frontSvg() const {
    return document(frontOutlines(), 149, 292, *this);
}

QString BodyChart::backSvg() const {
    return document(backOutlines(), 151, 295, *this);
}

QString BodyChart::buildSvg() const {
    return m_view == BodyViewType::front ? frontSvg() : backSvg();
}

void BodyChart::setSelection(QSet<QString> selection) {
    m_selection = std::move(selection);
    update();
}

void BodyChart::setView(BodyViewType view) {
    m_view = view;
    updateGeometry();
    update();
}

void BodyChart::setChartWidth(double width) {
    m_width = width;
    updateGeometry();
    update();
}

QSize BodyChart::canvas() const {
    return m_view == BodyViewType::front ? QSize(149, 292) : QSize(151, 295);
}

QSize BodyChart::sizeHint() const {
    const QSize c = canvas();
    // A width of 300 on the front canvas gives 300 × 292 / 149 ≈ 587.9, so the hint is 300 × 588.
    return QSize(qRound(m_width), qRound(m_width * c.height() / c.width()));
}

int BodyChart::heightForWidth(int width) const {
    const QSize c = canvas();
    // The result is never wider than the chart width: offered 100 on the front, it gives 196;
    // offered 500 with a chart width of 300, it gives 588.
    return qRound(qMin<double>(width, m_width) * c.height() / c.width());
}

void BodyChart::paintEvent(QPaintEvent*) {
    QSvgRenderer renderer(buildSvg().toUtf8());
    // At most the chart's width, fitted into what the parent gives with the figure's proportions, centred.
    QSizeF size =
        QSizeF(canvas()).scaled(QSizeF(qMin<double>(width(), m_width), height()), Qt::KeepAspectRatio);
    // For example, a 400 × 300 widget with a chart width of 300 fits the front canvas as about 153
    // × 300, placed about 123 from the left.
    QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, target);
}

}  // namespace bodychart

#include "moc_bodychart.cpp"
