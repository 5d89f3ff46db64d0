#pragma once
// What the engine is started from. Paths may be relative: the engine resolves them against the folder
// of the running program.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::engine {

struct EngineProject {
    std::wstring assets_path;    // the module's assets folder
    std::wstring icu_data_path;  // named for completeness; text data comes from the system's ICU
    std::wstring module_path;    // the compiled application module
    std::string entry_point;     // empty: the module's default entry routine
    std::vector<std::string> entry_point_arguments;
    std::int32_t gpu_preference = 0;
    std::int32_t ui_thread_policy = 0;
};

}  // namespace platform::engine
