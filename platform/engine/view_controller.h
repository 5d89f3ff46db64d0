#pragma once
// Holds the engine and its view. Creating it starts the engine; releasing it shuts the engine and the
// module down. Either may be absent when the module could not be started.

#include <memory>
#include <optional>

#include "platform/engine/embedding/embedding.h"
#include "platform/engine/embedding/engine_project.h"
#include "platform/engine/engine.h"
#include "platform/engine/view.h"

namespace platform::engine {

class ViewController : public embedding::ViewController {
  public:
    ViewController(int width, int height, const EngineProject& project);
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    Engine* engine() const override { return m_engine.get(); }
    View* view() const override { return m_engine ? m_view.data() : nullptr; }

    void forceRedraw() override;

    // The engine's first refusal of a top-level window message.
    std::optional<LRESULT> handleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                    LPARAM lparam) override;

  private:
    QPointer<View> m_view;
    std::unique_ptr<Engine> m_engine;
};

}  // namespace platform::engine
