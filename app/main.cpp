// The module's entry routine: the engine calls it once, with the root view to draw into and the
// module's side of the plug-in channels.

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/engine/module_abi.h"
#include "platform/engine/view.h"

namespace {

// Until the application's own start-up lands, the module shows a plain page with the product name.
QWidget* buildRoot() {
    auto* root = new QWidget();
    root->setObjectName(QStringLiteral("appRoot"));
    root->setStyleSheet(QStringLiteral("background:#FDFCFF;"));
    auto* layout = new QVBoxLayout(root);
    auto* title = new QLabel(QStringLiteral("Torvel"), root);
    title->setObjectName(QStringLiteral("appTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color:#0061A4; font-size:48px; font-weight:600;"));
    layout->addWidget(title);
    return root;
}

}  // namespace

TORVEL_MODULE_EXPORT int torvel_module_main(const TorvelModuleContext* context) {
    if (context == nullptr || context->abi_version != platform::engine::kModuleAbiVersion ||
        context->root_view == nullptr) {
        return 1;
    }
    context->root_view->setContent(buildRoot());
    return 0;
}
