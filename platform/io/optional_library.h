#pragma once
// Parts of the program that pull large libraries in (sound through Qt Multimedia, the push relay's HTTP and
// TLS, the network's client with gRPC) are built as libraries of their own and loaded when first needed, so
// the program does not load them before its window shows. They sit beside the program's other libraries and
// are found as those are.

#include <QString>

namespace platform::io {

// The routine `routine` of the library `fileName`, which is loaded once and kept for the life of the
// process; null, with the reason in `error`, when the library or the routine is missing.
void* optionalLibraryRoutine(const char* fileName, const char* routine, QString* error = nullptr);

}  // namespace platform::io

// Marks a routine an optional library offers.
#define TORVEL_OPTIONAL_LIBRARY_EXPORT extern "C" __attribute__((visibility("default")))
