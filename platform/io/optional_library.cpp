#include "platform/io/optional_library.h"

#include <dlfcn.h>

#include <mutex>

namespace platform::io {

void* optionalLibraryRoutine(const char* fileName, const char* routine, QString* error) {
    // dlopen and dlerror keep their state per thread, and a library already loaded is only counted again.
    static std::mutex loading;
    std::lock_guard lock(loading);
    void* library = ::dlopen(fileName, RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) {
        if (error != nullptr) {
            const char* why = ::dlerror();
            *error = QString::fromLocal8Bit(why != nullptr ? why : "cannot be loaded");
        }
        return nullptr;
    }
    void* found = ::dlsym(library, routine);
    if (found == nullptr && error != nullptr)
        *error = QStringLiteral("%1 has no routine %2")
                     .arg(QString::fromLocal8Bit(fileName), QLatin1String(routine));
    return found;
}

}  // namespace platform::io
