#pragma once
// What travels on the document store's channel. Both halves use these names.
//
// Methods on kCloudStoreChannel (arguments and answers are maps):
//   getDocument {path, source}            -> snapshot
//   runQuery    {query, source}           -> {documents: [snapshot], metadata}
//   count       {query}                   -> int
//   commit      {writes: [write]}         -> null
//   listen      {channel, path | query}   -> null; snapshots then arrive on `channel` as envelopes (with
//                                            `count: true` in the query, the number of matches instead)
//   listen      {channel, sync: true}     -> null; sync statuses then arrive on `channel`, the first at once
//   cancel      {channel}                 -> null
//   refusedSaves      {}                  -> [refused]
//   forgetRefusedSave {id}                -> null
// getDocument's snapshot and runQuery's metadata tell where the answer came from, as listeners' do.
// sync:     {online, waiting, refused, lastSent (timestamp or null), sessionEnded}: whether the network's
//           server answered when last asked, how many batches wait to reach it, how many it refused for good
//           (kept for the user), when the last waiting one reached it, whether it no longer knows the
//           session they go out with; on one machine always {true, 0, 0, null, false}
// refused:  {id, refusedAt, code, message, writes: [write]}: a batch that waited and that the server
//           refused for good, with the reason it gave
// snapshot: {path, id, exists, data, createTime, updateTime, metadata}
// query:    {source, group, filters: [[field, op, value]], orderBy: [[field, "asc"|"desc"]], limit,
//            limitToLast, start: cursor, end: cursor, fields: [name] (optional: only these top-level
//            fields of each document travel in its data; filters and orders still see all of it)}
// cursor:   {values: [...], inclusive, document: snapshot (optional)}
// write:    {kind: "set"|"update"|"delete"|"verify", path, data, merge}; a verify holds field paths to the
//           values the document must still hold for the commit to go ahead (else "aborted"), or to a limit
//           check (the below-field sentinel) that must hold (else "failed-precondition")
// query snapshot event: the first one {rows: [row], metadata}, the whole result in order, each row
//            [path, createTime, updateTime, data] of a document that exists (its id ends its path, its
//            metadata is the event's), and each an addition at its own index, so no changes travel with it.
//            Every later one is only {changes: [change], metadata}: the listening half keeps the list and
//            applies the changes in order. change: {type: "added"|"modified"|"removed", oldIndex, newIndex,
//            document: snapshot}; the document of a removal is left out (the listening half has it at
//            oldIndex). The listening half also reads a first event of the older form {documents:
//            [snapshot], changes: [change], metadata}, where an added change may leave its document out
//            (documents[newIndex]), as runQuery answers carry.

namespace platform::plugins::cloud_store_protocol {

constexpr const char* kListenChannelPrefix = "torvel/cloud_store/listen/";

constexpr const char* kGetDocument = "getDocument";
constexpr const char* kRunQuery = "runQuery";
constexpr const char* kCount = "count";
constexpr const char* kCommit = "commit";
constexpr const char* kListen = "listen";
constexpr const char* kCancel = "cancel";
constexpr const char* kRefusedSaves = "refusedSaves";
constexpr const char* kForgetRefusedSave = "forgetRefusedSave";

// Filter operators by name.
constexpr const char* kOpNames[] = {
    "==", "!=", "<", "<=", ">", ">=", "in", "not-in", "array-contains", "array-contains-any"};

// Where a read comes from.
constexpr const char* kSourceDefault = "default";
constexpr const char* kSourceServer = "server";
constexpr const char* kSourceCache = "cache";

}  // namespace platform::plugins::cloud_store_protocol
