/*
 * Builds the scrolling page body and the helpers a form on it uses. makeScrollPage nests a
 * centred, top-aligned column in a holder with the page background inside the scroll area.
 * capContentWidth attaches a ContentCap that resizes the column whenever the viewport resizes.
 * revealField scrolls every enclosing scroll area to a field in error and focuses it, and
 * clearErrorOnEdit hides a field's error on the first edit.
 */
#include "app/utils/kit/scroll_page.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <algorithm>

#include "app/utils/kit/metrics.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"

namespace torvel::kit {

ScrollPage makeScrollPage(QWidget* parent, const QString& holderName, const QString& contentName,
                          const QColor& background) {
    ScrollPage page;
    page.scroll = new QScrollArea(parent);
    page.scroll->setWidgetResizable(true);
    page.scroll->setFrameShape(QFrame::NoFrame);
    page.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The holder has no parent until setWidget takes it into the scroll area.
    auto* holder = new QWidget();
    holder->setObjectName(holderName);
    setPageBackground(holder, background);
    auto* holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    page.content = new QWidget(holder);
    page.content->setObjectName(contentName);
    // Stretch together with top and centre alignment keeps the column at its own width, at the top
    // and in the middle of the holder.
    holderRow->addWidget(page.content, 1, Qt::AlignTop | Qt::AlignHCenter);
    page.scroll->setWidget(holder);
    return page;
}

namespace {

// Sets the column's width whenever the viewport around it changes size.
class ContentCap : public QObject {
  public:
    ContentCap(QScrollArea* scroll, QWidget* content, int cap)
        : QObject(scroll->viewport()), m_viewport(scroll->viewport()), m_content(content), m_cap(cap) {
        m_viewport->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_viewport && event->type() == QEvent::Resize)
            apply();
        // Returning false lets the viewport handle its resize as usual.
        return false;
    }

  private:
    void apply() {
        const double scale = ScaleContext::of(m_viewport).scale;
        // A cap of 720 at scale 1.5 is 1080 pixels: an 800-pixel viewport gives the column 800, a
        // 1400-pixel one gives it 1080.
        m_content->setFixedWidth(std::max(0, std::min(px(m_cap, scale), m_viewport->width())));
    }

    QWidget* m_viewport;
    QWidget* m_content;
    int m_cap;
};

}  // namespace

void capContentWidth(const ScrollPage& page, int cap) {
    // The object is owned by its viewport parent; nothing keeps the pointer.
    new ContentCap(page.scroll, page.content, cap);
}

void revealField(QWidget* field) {
    if (field == nullptr)
        return;
    // The notes the check has just shown move what follows them: lay the form out before measuring.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Walks up from the field, so an inner scroll area such as a dialog body scrolls first and the
    // page around it after.
    for (QWidget* outer = field->parentWidget(); outer != nullptr; outer = outer->parentWidget()) {
        auto* scroll = qobject_cast<QScrollArea*>(outer);
        if (scroll == nullptr || scroll->widget() == nullptr || !scroll->widget()->isAncestorOf(field))
            continue;
        // The field's own box holds its label and note; a box taller than the view shows the field alone.
        QWidget* shown = field;
        QWidget* box = field->parentWidget();
        if (box != scroll->widget() && box->height() <= scroll->viewport()->height())
            shown = box;
        // The margin is space(4), 16 logical pixels at the scale, keeping the field off the view's
        // edges.
        scroll->ensureWidgetVisible(shown, 0, space(4, ScaleContext::of(scroll).scale));
    }
    field->setFocus(Qt::OtherFocusReason);
}

void clearErrorOnEdit(QLineEdit* field, QLabel* error) {
    // The error label is the connection's context, so the link ends when the label is destroyed.
    QObject::connect(field, &QLineEdit::textEdited, error, [error] {
        error->setProperty("messageKey", QString());
        error->clear();
        error->hide();
    });
}

}  // namespace torvel::kit
