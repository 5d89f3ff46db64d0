/*
 * Wraps an owned ServerDocumentBackend and forwards each call to it unchanged, returning the inner
 * result as it is. A subclass overrides only the calls it wants to alter or record, and reaches
 * the real backend through the protected m_server. Every call it does not override keeps the
 * wrapped backend's behaviour, including its snapshot brackets and change watches.
 */
#pragma once
// A client of the network's server that passes every call on to the real one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/cloud/store/document_backend.h"

namespace testsupport {

// The server's client, every call passed on: a test or a bench overrides what it changes of the network
// peer, or what it notes of its calls.
class ServerClient : public platform::cloud::ServerDocumentBackend {
  public:
    // Takes ownership of the wrapped backend. Every forwarding call dereferences it, so it must
    // not be null.
    explicit ServerClient(std::unique_ptr<ServerDocumentBackend> server) : m_server(std::move(server)) {}

    platform::cloud::StoreResult<std::vector<platform::cloud::DocumentSnapshot>> getDocuments(
        const std::vector<std::string>& paths) override {
        return m_server->getDocuments(paths);
    }
    platform::cloud::StoreResult<platform::cloud::DocumentSnapshot> getDocument(
        const std::string& path) override {
        return m_server->getDocument(path);
    }
    platform::cloud::StoreResult<std::vector<platform::cloud::DocumentSnapshot>> runQuery(
        const platform::cloud::PreparedQuery& query) override {
        return m_server->runQuery(query);
    }
    platform::cloud::StoreResult<std::int64_t> count(const platform::cloud::PreparedQuery& query) override {
        return m_server->count(query);
    }
    platform::cloud::StoreResult<platform::cloud::CommitResult> commit(
        const std::vector<platform::cloud::Write>& writes, platform::cloud::Timestamp proposedTime) override {
        return m_server->commit(writes, proposedTime);
    }
    platform::cloud::StoreResult<std::optional<platform::cloud::CommitResult>> commitOnce(
        const std::vector<platform::cloud::Write>& writes, const std::string& batchId) override {
        return m_server->commitOnce(writes, batchId);
    }
    platform::cloud::StoreResult<platform::cloud::BatchOutcomes> commitEach(
        const std::vector<platform::cloud::PendingBatch>& batches) override {
        return m_server->commitEach(batches);
    }
    // The batch limit is the wrapped backend's, so whoever sizes batches for commitEach sizes them
    // for the real server.
    std::size_t batchesAtOnce() const override { return m_server->batchesAtOnce(); }
    platform::cloud::StoreResult<std::int64_t> latestChange() override { return m_server->latestChange(); }
    platform::cloud::StoreResult<platform::cloud::ChangeBatch> changesSince(std::int64_t sequence) override {
        return m_server->changesSince(sequence);
    }
    bool mayHaveChanged() override { return m_server->mayHaveChanged(); }
    // Both halves of the snapshot bracket reach the same inner backend, so begin and end stay
    // paired there.
    platform::cloud::StoreStatus beginSnapshot() override { return m_server->beginSnapshot(); }
    void endSnapshot() override { m_server->endSnapshot(); }
    // The returned watch is the inner backend's own, and the moved callback fires whenever that
    // backend decides.
    std::unique_ptr<platform::cloud::ChangeWatch> watchChanges(std::function<void()> onChange) override {
        return m_server->watchChanges(std::move(onChange));
    }
    bool watchWakesForEveryChange() override { return m_server->watchWakesForEveryChange(); }
    void interrupt() override { m_server->interrupt(); }

  protected:
    // Protected so that a subclass can call the real server directly, around the forwarded call or
    // instead of it.
    std::unique_ptr<ServerDocumentBackend> m_server;
};

}  // namespace testsupport
