#pragma once
// The document store's records as the server's protocol carries them (torvel.proto), both ways: values
// (int and double apart, null apart from a missing key, NaN, infinities and -0 bit for bit, bytes,
// timestamps, nested lists and maps, write sentinels), documents, prepared queries, writes, change batches
// and commit outcomes.
//
// Encoding never fails. Decoding is strict, since the server decodes whatever a desktop sends: a value
// without a kind, a kind or enum value this side does not know, a map holding a key twice, a timestamp out
// of range or values nested deeper than the store keeps fail "invalid-argument" and decode nothing.
// Included only by the server's and the desktop's protocol code: it pulls in the generated messages.

#include <optional>

#include "platform/cloud/rpc/torvel.pb.h"
#include "platform/cloud/store/document_backend.h"
#include "platform/cloud/store/document_codec.h"

namespace platform::cloud::rpc {

// Values nest at most this deep (the document being the first level): one level more than the store keeps,
// so that the store refuses a document nested one level too deep with its own words.
constexpr int kMaxValueDepth = kMaxDocumentNesting + 2;
// How deep the protocol's messages may nest when parsed: three messages per level of value (Value, ValueMap,
// MapEntry), and a few for the request around them.
constexpr int kMaxMessageDepth = 3 * kMaxValueDepth + 16;

void encodeValue(const EncodableValue& value, torvel::rpc::Value& out);
StoreResult<EncodableValue> decodeValue(const torvel::rpc::Value& value);
void encodeMap(const EncodableMap& map, torvel::rpc::ValueMap& out);
StoreResult<EncodableMap> decodeMap(const torvel::rpc::ValueMap& map);

void encodeTimestamp(const Timestamp& time, torvel::rpc::Timestamp& out);
StoreResult<Timestamp> decodeTimestamp(const torvel::rpc::Timestamp& time);

void encodeDocument(const DocumentSnapshot& document, torvel::rpc::Document& out);
StoreResult<DocumentSnapshot> decodeDocument(const torvel::rpc::Document& document);

// Decodes the query's parts only; checkPreparedQuery() (query.h) decides whether the query makes sense.
void encodeQuery(const PreparedQuery& query, torvel::rpc::PreparedQuery& out);
StoreResult<PreparedQuery> decodeQuery(const torvel::rpc::PreparedQuery& query);

void encodeWrite(const Write& write, torvel::rpc::Write& out);
StoreResult<Write> decodeWrite(const torvel::rpc::Write& write);

void encodeChanges(const ChangeBatch& batch, torvel::rpc::ChangesSinceReply& out);
ChangeBatch decodeChanges(const torvel::rpc::ChangesSinceReply& reply);

// nullopt: the batch had been applied before (nothing applied this time).
void encodeCommit(const std::optional<CommitResult>& result, torvel::rpc::CommitReply& out);
StoreResult<std::optional<CommitResult>> decodeCommit(const torvel::rpc::CommitReply& reply);

}  // namespace platform::cloud::rpc
