/*
 * Keeps one content widget at a time filling the view. setContent swaps a new widget in, defers
 * deletion of the old one and sends focus to the new one. resizeEvent keeps the content's geometry
 * equal to the view's rect. releaseContent deletes every direct child at once, including content
 * whose deferred delete has not run yet.
 */
#include "platform/engine/view.h"

namespace platform::engine {

View::View(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("engineView"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
}

void View::setContent(QWidget* content) {
    // Passing the widget already shown does nothing: it is not deleted and contentChanged is not
    // emitted.
    if (m_content == content)
        return;
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content != nullptr) {
        content->setParent(this);
        content->setGeometry(rect());
        content->show();
        setFocusProxy(content);
    }
    emit contentChanged();
}

void View::releaseContent() {
    // Focus proxy is cleared before the delete so the view never points focus at a deleted widget.
    m_content = nullptr;
    setFocusProxy(nullptr);
    // Earlier content waits for its deferred delete as a child of the view.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
}

HWND View::nativeWindow() {
#ifdef _WIN32
    return reinterpret_cast<HWND>(winId());
#else
    return win32::HandleForWidget(this);
#endif
}

void View::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

}  // namespace platform::engine

#include "moc_view.cpp"
