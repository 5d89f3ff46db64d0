/*
 * Client side of the storage channel. Each StorageReference and Storage method packs its arguments
 * into a map, sends it through call over the storage method channel, and converts the answer back
 * to Qt types; a missing or mistyped answer becomes an empty value. Storage is a process-wide
 * instance whose only state is the host word: initialize fetches it once, and isDownloadAddress
 * then uses it without asking the plugin. The putFile overload that takes a callback also opens a
 * message channel for that one upload and removes its handler when the upload ends.
 */
#include "platform/plugins/cloud_storage/client/storage.h"

#include <QScopeGuard>
#include <cstdint>

#include "platform/plugins/cloud_storage/cloud_storage_plugin.h"
#include "platform/plugins/common/module_messenger.h"

namespace cloud {

using platform::engine::Bytes;
using platform::engine::EncodableMap;
using platform::engine::EncodableValue;

namespace {

// These method names must match the strings CloudStoragePlugin::handle compares against.
const std::string kPutData = "putData";
const std::string kPutFile = "putFile";
const std::string kGetData = "getData";
const std::string kDownloadUrl = "downloadUrl";
const std::string kDelete = "delete";
const std::string kRefFromUrl = "refFromUrl";
const std::string kLocalFile = "localFile";
const std::string kHostWord = "hostWord";

EncodableValue text(const QString& value) {
    return EncodableValue(value.toStdString());
}

// Arguments are built outside the coroutines: string literals inside an awaited expression trip up the
// compiler's coroutine frames.
EncodableMap withPath(const QString& path) {
    return EncodableMap{{EncodableValue("path"), text(path)}};
}
EncodableMap withUrl(const QString& url) {
    return EncodableMap{{EncodableValue("url"), text(url)}};
}
// `key` is "bytes" for putData and "file" for putFile, the argument names the plugin reads.
EncodableMap upload(const QString& path, const char* key, EncodableValue content,
                    const QString& contentType) {
    return EncodableMap{{EncodableValue("path"), text(path)},
                        {EncodableValue(key), std::move(content)},
                        {EncodableValue("contentType"), text(contentType)}};
}

// Each upload that reports progress hears it on a channel of its own.
std::string nextProgressChannel() {
    // Counts up from 1, so channels are named prefix+"1", prefix+"2" and so on; the plugin refuses
    // any progressChannel that lacks this prefix.
    static std::uint64_t counter = 0;
    return platform::plugins::cloud_storage_protocol::kProgressChannelPrefix + std::to_string(++counter);
}

// Hands the progress envelopes arriving on `channel` to `onProgress` until stopped.
void listenForProgress(platform::engine::BinaryMessenger* messenger, const std::string& channel,
                       UploadProgress onProgress) {
    messenger->setMessageHandler(channel, [onProgress = std::move(onProgress)](const Bytes& message, auto) {
        const auto envelope = platform::engine::decodeEnvelope(&message);
        const EncodableValue& sent = envelope.value["sent"];
        const EncodableValue& total = envelope.value["total"];
        // Envelopes that are not successes, or that lack integer sent and total values, are
        // ignored rather than passed on.
        if (envelope.ok && sent.is<std::int64_t>() && total.is<std::int64_t>())
            onProgress(sent.as<std::int64_t>(), total.as<std::int64_t>());
    });
}

void stopListening(platform::engine::BinaryMessenger* messenger, const std::string& channel) {
    messenger->setMessageHandler(channel, nullptr);
}

QString textOf(const EncodableValue& value) {
    // Any answer that is not text, null included, becomes an empty string.
    return value.is<std::string>() ? QString::fromStdString(value.as<std::string>()) : QString();
}

QCoro::Task<EncodableValue> call(std::string method, EncodableMap arguments,
                                 platform::engine::BinaryMessenger* messenger = nullptr) {
    // By default this uses the module's messenger. The progress upload passes its own, so the call
    // and its listener use the same messenger.
    platform::engine::MethodChannel channel(messenger ? messenger : platform::plugins::moduleMessenger(),
                                            platform::plugins::kCloudStorageChannel);
    co_return co_await platform::engine::callMethod(channel, std::move(method),
                                                    EncodableValue(std::move(arguments)));
}

}  // namespace

QCoro::Task<> StorageReference::putData(const QByteArray& bytes, const QString& contentType) const {
    EncodableMap arguments =
        upload(m_path, "bytes", EncodableValue(Bytes(bytes.begin(), bytes.end())), contentType);
    co_await call(kPutData, std::move(arguments));
}

QCoro::Task<> StorageReference::putFile(const QString& localFile, const QString& contentType) const {
    EncodableMap arguments = upload(m_path, "file", text(localFile), contentType);
    co_await call(kPutFile, std::move(arguments));
}

QCoro::Task<> StorageReference::putFile(const QString& localFile, const QString& contentType,
                                        UploadProgress onProgress) const {
    EncodableMap arguments = upload(m_path, "file", text(localFile), contentType);
    // Without a callback the upload carries no progressChannel, so the plugin sends no progress.
    if (!onProgress) {
        co_await call(kPutFile, std::move(arguments));
        co_return;
    }
    const std::string channel = nextProgressChannel();
    arguments[EncodableValue("progressChannel")] = EncodableValue(channel);
    // The listener is removed from the messenger it was set on, even when the answer is the one the
    // messenger gives as it closes (the module's messenger is no longer set by then).
    auto* messenger = platform::plugins::moduleMessenger();
    listenForProgress(messenger, channel, std::move(onProgress));
    // Every envelope arrives before the answer, so nothing is lost when the channel closes with the call.
    const auto stop = qScopeGuard([messenger, channel] { stopListening(messenger, channel); });
    co_await call(kPutFile, std::move(arguments), messenger);
}

QCoro::Task<QByteArray> StorageReference::getData() const {
    EncodableValue answer = co_await call(kGetData, withPath(m_path));
    const auto* bytes = answer.getIf<Bytes>();
    // An answer that is not bytes yields an empty array.
    co_return bytes
        ? QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()))
        : QByteArray();
}

QCoro::Task<QString> StorageReference::downloadUrl() const {
    EncodableValue answer = co_await call(kDownloadUrl, withPath(m_path));
    co_return textOf(answer);
}

QCoro::Task<> StorageReference::remove() const {
    co_await call(kDelete, withPath(m_path));
}

Storage& Storage::instance() {
    // A function-local static, created on first use and shared by every caller.
    static Storage storage;
    return storage;
}

QCoro::Task<> Storage::initialize() {
    EncodableValue answer = co_await call(kHostWord, EncodableMap());
    // Until this finishes, the host word stays empty unless setHostWord was called, and
    // isDownloadAddress returns false for every address.
    m_hostWord = textOf(answer);
}

QCoro::Task<StorageReference> Storage::refFromUrl(const QString& url) const {
    EncodableValue answer = co_await call(kRefFromUrl, withUrl(url));
    co_return StorageReference(textOf(answer));
}

QCoro::Task<QString> Storage::localFileFor(const QString& url) const {
    EncodableValue answer = co_await call(kLocalFile, withUrl(url));
    co_return textOf(answer);
}

// Every download address of the store carries its host word; that is the whole test.
bool Storage::isDownloadAddress(const QString& url) const {
    // An empty host word would match every address, so it is treated as matching none.
    return !m_hostWord.isEmpty() && url.contains(m_hostWord);
}

}  // namespace cloud
