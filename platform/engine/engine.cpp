#include "platform/engine/engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QTimer>
#include <cstdio>
#include <iostream>

#include "platform/engine/module_abi.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace platform::engine {

namespace {

// Wide texts hold UTF-16 units, one per wchar_t.
QString fromWide(const std::wstring& text) {
    QString out;
    for (wchar_t unit : text) {
        auto value = static_cast<char32_t>(unit);
        if (value > 0xFFFF) {
            out.append(QString::fromUcs4(&value, 1));
        } else {
            out.append(QChar(static_cast<char16_t>(value)));
        }
    }
    return out;
}

// Relative paths are taken from the program's own folder; either slash separates folders.
QString resolve(const std::wstring& path) {
    QString text = QDir::fromNativeSeparators(fromWide(path));
#ifndef _WIN32
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
    if (text.isEmpty())
        return text;
    if (QFileInfo(text).isAbsolute())
        return QDir::cleanPath(text);
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + text);
}

void* openModule(const QString& path, std::string& error) {
#ifdef _WIN32
    HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()));
    if (!module)
        error = "cannot be loaded (error " + std::to_string(GetLastError()) + ")";
    return module;
#else
    // The module stays loaded for the life of the process: Qt keeps type information of it after shutdown.
    // Its calls into other libraries are bound when first made, not all of them before the window shows.
    void* module = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
        const char* why = dlerror();
        error = why ? why : "cannot be loaded";
    }
    return module;
#endif
}

void* findSymbol(void* module, const char* name) {
#ifdef _WIN32
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
#else
    return dlsym(module, name);
#endif
}

}  // namespace

Engine::Engine(View* view, std::string assetsPath)
    : m_view(view), m_assetsPath(std::move(assetsPath)), m_messenger(std::make_unique<Messenger>()) {
    connect(view, &View::contentChanged, this, [this] {
        if (m_nextFrame)
            scheduleFrame();
    });
}

std::unique_ptr<Engine> Engine::start(const EngineProject& project, View* view) {
    QString modulePath = resolve(project.module_path);
    if (modulePath.isEmpty() || !QFileInfo(modulePath).isFile()) {
        std::cerr << "engine: the application module " << modulePath.toStdString() << " is missing"
                  << std::endl;
        return nullptr;
    }
    std::string error;
    void* module = openModule(modulePath, error);
    if (module == nullptr) {
        std::cerr << "engine: the application module " << modulePath.toStdString() << " " << error
                  << std::endl;
        return nullptr;
    }
    const char* entryName = project.entry_point.empty() ? kDefaultEntryPoint : project.entry_point.c_str();
    auto entry = reinterpret_cast<TorvelModuleEntry>(findSymbol(module, entryName));
    if (entry == nullptr) {
        std::cerr << "engine: the application module has no entry routine \"" << entryName << "\""
                  << std::endl;
        return nullptr;
    }

    std::unique_ptr<Engine> engine(new Engine(view, resolve(project.assets_path).toStdString()));
    engine->m_module = module;
    engine->m_modulePath = modulePath.toStdString();
    engine->m_arguments = project.entry_point_arguments;
    for (const auto& argument : engine->m_arguments)
        engine->m_argv.push_back(argument.c_str());
    engine->m_argv.push_back(nullptr);

    TorvelModuleContext context{kModuleAbiVersion,
                                view,
                                engine->moduleMessenger(),
                                engine.get(),
                                static_cast<int>(engine->m_arguments.size()),
                                engine->m_argv.data(),
                                engine->m_assetsPath.c_str()};
    int status = entry(&context);
    if (status != 0) {
        std::cerr << "engine: the application module refused to start (" << status << ")" << std::endl;
        return nullptr;
    }
    return engine;
}

Engine::~Engine() {
    // The module's screens go first, while the plug-ins and the channels they call on going away are
    // still there; then the module's own shutdown, the plug-ins, and the channels last (members).
    if (m_view)
        m_view->releaseContent();
    if (m_module != nullptr) {
        if (auto shutdown = reinterpret_cast<TorvelModuleShutdown>(findSymbol(m_module, kShutdownRoutine))) {
            shutdown();
        }
    }
    m_registrars.clear();
}

void* Engine::loadModuleRoutine(const std::string& path, const char* name, std::string& error) {
    void* module = openModule(QString::fromStdString(path), error);
    if (module == nullptr) {
        if (error.find(path) == std::string::npos)  // the system's reason may name the file already
            error = path + " " + error;
        return nullptr;
    }
    void* routine = findSymbol(module, name);
    if (routine == nullptr)
        error = path + " has no routine \"" + name + "\"";
    return routine;
}

PluginRegistrar* Engine::registrarForPlugin(const std::string& name) {
    auto found = m_registrars.find(name);
    if (found != m_registrars.end())
        return found->second.get();
    auto registrar = std::make_unique<PluginRegistrar>(this, name);
    PluginRegistrar* raw = registrar.get();
    m_registrars.emplace(name, std::move(registrar));
    m_registrarOrder.push_back(name);
    return raw;
}

void Engine::setNextFrameCallback(std::function<void()> callback) {
    m_nextFrame = std::move(callback);
    scheduleFrame();
}

void Engine::scheduleFrame() {
    if (m_frameScheduled)
        return;
    m_frameScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_frameScheduled = false;
        presentFrame();
    });
}

// A frame exists once the module has put content in the view: the content is polished and laid out at the
// view's size, then whoever waits for it runs. Its pixels are painted by the window itself, which draws
// on showing; painting them here too, into a picture nobody looks at, only made the first frame slower.
void Engine::presentFrame() {
    if (!m_view || m_view->content() == nullptr || !m_nextFrame)
        return;
    m_view->ensurePolished();
    if (QLayout* layout = m_view->content()->layout())
        layout->activate();
    ++m_frames;
    auto callback = std::move(m_nextFrame);
    m_nextFrame = nullptr;
    callback();
}

void Engine::reloadSystemFonts() {
    ++m_fontReloads;
    if (!m_view)
        return;
    const auto widgets = m_view->findChildren<QWidget*>();
    for (QWidget* widget : widgets)
        widget->updateGeometry();
    m_view->updateGeometry();
    m_view->update();
}

std::optional<LRESULT> Engine::processTopLevelMessage(HWND window, UINT message, WPARAM wparam,
                                                      LPARAM lparam) {
    auto delegates = m_delegates;  // a delegate may remove itself while it answers
    for (const auto& [id, delegate] : delegates) {
        if (auto answer = delegate(window, message, wparam, lparam))
            return answer;
    }
    return std::nullopt;
}

int Engine::addTopLevelDelegate(TopLevelWindowProcDelegate delegate) {
    int id = m_nextDelegateId++;
    m_delegates.emplace_back(id, std::move(delegate));
    return id;
}

void Engine::removeTopLevelDelegate(int id) {
    std::erase_if(m_delegates, [id](const auto& entry) { return entry.first == id; });
}

PluginRegistrar::~PluginRegistrar() {
    for (int id : m_delegates)
        m_engine->removeTopLevelDelegate(id);
    m_plugins.clear();
}

BinaryMessenger* PluginRegistrar::messenger() {
    return m_engine->messenger();
}

View* PluginRegistrar::view() {
    return m_engine->view();
}

int PluginRegistrar::registerTopLevelWindowProcDelegate(TopLevelWindowProcDelegate delegate) {
    int id = m_engine->addTopLevelDelegate(std::move(delegate));
    m_delegates.push_back(id);
    return id;
}

void PluginRegistrar::unregisterTopLevelWindowProcDelegate(int id) {
    m_engine->removeTopLevelDelegate(id);
    std::erase(m_delegates, id);
}

UINT embedding::dpiForMonitor(HMONITOR monitor) {
    UINT x = 96;
    UINT y = 96;
    if (GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y) != S_OK)
        return 96;
    return x;
}

void embedding::resyncOutputStreams() {
    std::cout.clear();
    std::cerr.clear();
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace platform::engine

#include "moc_engine.cpp"
