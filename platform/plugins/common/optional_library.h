#pragma once
// Parts of the native plug-ins that pull large libraries in (sound through Qt Multimedia, the push relay's
// HTTP and TLS) are built as libraries of their own and loaded when first needed, so the program does not
// load them before its window shows. They sit beside the program's other libraries and are found as those
// are.

#include <QString>

namespace platform::plugins {

// The routine `routine` of the library `fileName`, which is loaded once and kept for the life of the
// process; null, with the reason in `error`, when the library or the routine is missing.
void* optionalLibraryRoutine(const char* fileName, const char* routine, QString* error = nullptr);

}  // namespace platform::plugins

// Marks a routine an optional library offers.
#define TORVEL_OPTIONAL_LIBRARY_EXPORT extern "C" __attribute__((visibility("default")))
