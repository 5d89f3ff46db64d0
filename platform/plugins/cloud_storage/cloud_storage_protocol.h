#pragma once
// What travels on the file storage's channel besides its method names. Both halves use these.

#include <cstdint>

namespace platform::plugins::cloud_storage_protocol {

// putFile's optional argument `progressChannel` names a channel of the caller's own under this prefix.
// While the file is copied into the store the native half sends envelopes {sent, total} on it: the first
// with sent 0, then at most one per kProgressStepPercent of the file, and the last, with sent == total,
// once the object is stored (before the call's answer).
constexpr const char* kProgressChannelPrefix = "torvel/cloud_storage/progress/";
constexpr int kProgressStepPercent = 2;

// The largest local file putFile copies into the store; a larger one fails "file-too-large" before
// anything is written. Room for a few minutes of phone video, the largest thing the app uploads.
constexpr std::int64_t kMaxUploadFileBytes = 200LL * 1024 * 1024;

}  // namespace platform::plugins::cloud_storage_protocol
