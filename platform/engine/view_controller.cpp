/*
 * Builds the view, sizes it and starts the engine over it, then tears both down in the reverse
 * order. Top-level window messages reach the engine only when one was started.
 */
#include "platform/engine/view_controller.h"

namespace platform::engine {

ViewController::ViewController(int width, int height, const EngineProject& project) : m_view(new View()) {
    // Sizes of zero or less become 1, so 0x600 gives a 1x600 view.
    m_view->resize(width > 0 ? width : 1, height > 0 ? height : 1);
    m_engine = Engine::start(project, m_view);
}

ViewController::~ViewController() {
    // The module goes first, then the view it drew into.
    m_engine.reset();
    // The QPointer reads null if the view was already deleted, and deleting null does nothing.
    delete m_view.data();
}

void ViewController::forceRedraw() {
    if (m_view)
        m_view->update();
}

std::optional<LRESULT> ViewController::handleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                                LPARAM lparam) {
    // With no engine, every message is left to the other handlers and the window.
    if (!m_engine)
        return std::nullopt;
    return m_engine->processTopLevelMessage(window, message, wparam, lparam);
}

std::unique_ptr<embedding::ViewController> embedding::createViewController(int width, int height,
                                                                           const EngineProject& project) {
    return std::make_unique<engine::ViewController>(width, height, project);
}

}  // namespace platform::engine
