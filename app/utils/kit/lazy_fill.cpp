#include "app/utils/kit/lazy_fill.h"

#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

#include "app/utils/kit/metrics.h"

namespace torvel::kit {

bool nearContentEnd(const QScrollArea* scroll, int margin) {
    const QWidget* content = scroll->widget();
    const int contentHeight =
        content != nullptr && content->layout() != nullptr ? content->layout()->sizeHint().height() : 0;
    const int maximum = std::max(0, contentHeight - scroll->viewport()->height());
    return scroll->verticalScrollBar()->value() >= maximum - margin;
}

LazyFill::LazyFill(QScrollArea* scroll, std::function<QWidget*(int index)> build, QObject* parent)
    : QObject(parent), m_scroll(scroll), m_build(std::move(build)) {
    // Entries are built as they come near the view: on scrolling, and when the view grows.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &LazyFill::fillAhead);
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &LazyFill::fillAhead);
}

void LazyFill::reset(int count) {
    m_count = count;
    m_built = 0;
}

void LazyFill::setCount(int count) {
    m_count = count;
    m_built = std::min(m_built, m_count);
}

int LazyFill::contentHeight() const {
    QWidget* content = m_scroll->widget();
    if (!m_scroll->widgetResizable())
        return content->sizeHint().height();
    // A content that follows the view is laid out at its smallest height, or the view's when that is taller:
    // its preferred height can run well past what scrolls.
    const int smallest =
        content->minimumHeight() > 0 ? content->minimumHeight() : content->minimumSizeHint().height();
    return std::max(smallest, m_scroll->viewport()->height());
}

void LazyFill::fillAhead() {
    QWidget* content = m_scroll->widget();
    if (!content || m_filling)
        return;
    m_filling = true;  // a built entry can move the range, which calls back here
    // Before the page is laid out its view has no height: a first screenful of a small window.
    const int view = std::max(m_scroll->viewport()->height(), px(600, m_scale));
    const int wanted = m_scroll->verticalScrollBar()->value() + 2 * view;
    while (m_built < m_count && contentHeight() < wanted) {
        const int index = m_built;
        ++m_built;
        QWidget* placed = m_build(index);
        // A widget placed into a shown list is shown only on the next turn of the event loop, and until
        // then takes no room: show it now, as the layout would, so the list's height counts it.
        if (placed && !(placed->isHidden() && placed->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            placed->setVisible(true);
    }
    m_filling = false;
}

}  // namespace torvel::kit

#include "moc_lazy_fill.cpp"
