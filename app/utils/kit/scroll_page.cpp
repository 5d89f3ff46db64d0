#include "app/utils/kit/scroll_page.h"

#include <QHBoxLayout>
#include <QScrollArea>

#include "app/utils/kit/styles.h"

namespace torvel::kit {

ScrollPage makeScrollPage(QWidget* parent, const QString& holderName, const QString& contentName,
                          const QColor& background) {
    ScrollPage page;
    page.scroll = new QScrollArea(parent);
    page.scroll->setWidgetResizable(true);
    page.scroll->setFrameShape(QFrame::NoFrame);
    page.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget();
    holder->setObjectName(holderName);
    setPageBackground(holder, background);
    auto* holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    page.content = new QWidget(holder);
    page.content->setObjectName(contentName);
    holderRow->addWidget(page.content, 1, Qt::AlignTop | Qt::AlignHCenter);
    page.scroll->setWidget(holder);
    return page;
}

}  // namespace torvel::kit
