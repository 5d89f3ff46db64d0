#pragma once
// The program's window as the host opens it, for the tests that start the real module and application: a
// scratch home for its settings and data, the project that names the module, and what the window shows.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <optional>

#include "host/orvix_window.h"
#include "platform/engine/view.h"
#include "platform/win32/win32.h"
#include "tests/support/spin_until.h"

namespace torvel::testing {

using testsupport::spinUntil;

// Settings, data and caches under a folder of their own (the XDG folders), and no dark title bar asked
// of the desktop; both restored when it goes.
class ScratchHome {
  public:
    ScratchHome() {
        EXPECT_TRUE(m_home.isValid());
        for (const char* folder : {"config", "data", "cache"}) {
            EXPECT_TRUE(QDir(m_home.path()).mkpath(QString::fromLatin1(folder)));
            qputenv((QByteArray("XDG_") + QByteArray(folder).toUpper() + "_HOME").constData(),
                    QFile::encodeName(m_home.filePath(QString::fromLatin1(folder))));
        }
        win32::SetRegistrySource([](const wchar_t*, const wchar_t*) { return std::optional<DWORD>(); });
    }
    ~ScratchHome() {
        win32::SetRegistrySource(nullptr);
        for (const char* folder : {"CONFIG", "DATA", "CACHE"})
            qunsetenv((QByteArray("XDG_") + folder + "_HOME").constData());
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    QString filePath(const QString& name) const { return m_home.filePath(name); }

  private:
    QTemporaryDir m_home;
};

// The project of the program, with the module at `module` and the assets at `assets`.
inline platform::engine::EngineProject programProject(const QString& module, const QString& assets) {
    platform::engine::EngineProject project;
    project.module_path = module.toStdWString();
    project.assets_path = assets.toStdWString();
    return project;
}

inline QWidget* windowOf(OrvixWindow& window) {
    return win32::WidgetForHandle(window.GetHandle());
}

// The page the window shows under that name: the module's own page, or a screen on the application's root
// (its navigator keeps the screens it shows as its children); null when it shows another.
inline QWidget* shownPage(OrvixWindow& window, const char* name) {
    QWidget* top = windowOf(window);
    auto* view = top != nullptr ? top->findChild<platform::engine::View*>() : nullptr;
    QWidget* content = view != nullptr ? view->content() : nullptr;
    if (content == nullptr)
        return nullptr;
    if (content->objectName() == QLatin1String(name))
        return content->isVisible() ? content : nullptr;
    auto* screen = content->findChild<QWidget*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    return content->objectName() == QLatin1String("myApp") && screen != nullptr && screen->isVisible()
               ? screen
               : nullptr;
}

inline bool shows(OrvixWindow& window, const char* name) {
    return shownPage(window, name) != nullptr;
}

}  // namespace torvel::testing
