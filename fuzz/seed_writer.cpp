// Writes the fuzz target's seed inputs into the folder it is given: a valid request of every method of the
// server's protocol, as the accounts the target signs in, and a few at the limits (a batch of the most
// writes and one more, a document nested as deep as the store allows and deeper, long repeated fields).
//
// With --corpus, writes instead the saved corpus the tests run the target over (fuzz/corpus/, through
// tests/fuzz): a few batches, in the order of their names, that reach each of the target's checks (applied
// ones that write and delete, one sent again, refused ones) and a few calls that read the change numbers.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "fuzz/server_methods.h"
#include "platform/cloud/rpc/torvel.pb.h"

namespace {

using namespace torvelfuzz;
namespace pb = ::torvel::rpc;

// The password of every sign-in seed and the current password of ChangePassword. Created accounts
// get a different one.
constexpr const char* kPassword = "account-pass-1";

// Both are global: every seed() writes into `folder`, and `written` counts the inputs of both
// modes, for the seed-<n> names and the final count.
std::filesystem::path folder;
int written = 0;

// The name of the next input: seed-<n>, or the corpus's own name when one is given.
std::string named;

// methodIndex gives kMethods.size() when no method has that path. The writer then stops with 1
// rather than write an input that picks another method.
void seed(const char* method, Role role, const std::vector<std::string>& messages) {
    const std::size_t index = methodIndex(method);
    if (index == kMethods.size()) {
        std::cerr << "no such method " << method << "\n";
        std::exit(1);
    }
    // Counted before naming, so seeds are numbered from 1: seed-1, seed-2, and so on.
    ++written;
    // `named` is never cleared. Seed mode leaves it empty, and the corpus sets it before each
    // input; otherwise one name would be reused and its file overwritten.
    std::ofstream file(folder / (named.empty() ? "seed-" + std::to_string(written) : named),
                       std::ios::binary);
    file << input(index, role, messages);
}

void seed(const char* method, Role role, const google::protobuf::MessageLite& request) {
    // One serialized request as the only message: the shape of a unary or server-stream call.
    seed(method, role, std::vector<std::string>{request.SerializeAsString()});
}

pb::Value text(const std::string& value) {
    pb::Value v;
    v.set_string_value(value);
    return v;
}

// Keys of a ValueMap are Values too, so each key is wrapped as a string value. Entries are
// appended, so putting the same key twice gives two entries.
void put(pb::ValueMap& map, const std::string& key, const pb::Value& value) {
    pb::MapEntry* entry = map.add_entries();
    *entry->mutable_key() = text(key);
    *entry->mutable_value() = value;
}

// A value of maps and lists nested `depth` levels deep.
pb::Value nested(int depth) {
    pb::Value value = text("bottom");
    for (int level = 0; level < depth; ++level) {
        pb::Value outer;
        // Levels alternate, a map at even levels and a list at odd ones. For depth 3: "bottom",
        // then {n: "bottom"}, then [{n: ...}], then {n: [...]}. Depth 0 returns the bare string.
        if (level % 2) {
            *outer.mutable_list_value()->add_values() = value;
        } else {
            put(*outer.mutable_map_value(), "n", value);
        }
        value = std::move(outer);
    }
    return value;
}

// Despite its name this builds a write of any kind. UPDATE is passed for partial writes, and
// `data` is copied into the write.
pb::Write set(const std::string& path, const pb::ValueMap& data, pb::Write::Kind kind = pb::Write::SET) {
    pb::Write write;
    write.set_kind(kind);
    write.set_path(path);
    *write.mutable_data() = data;
    return write;
}

// One EQUAL filter, ordered by "__name__" and limited to 10 results: the shape every query seed
// shares.
pb::PreparedQuery query(const std::string& source, const std::string& field, const pb::Value& equal) {
    pb::PreparedQuery q;
    q.set_source(source);
    pb::Filter* filter = q.add_filters();
    filter->set_field(field);
    filter->set_op(pb::Filter::EQUAL);
    *filter->mutable_value() = equal;
    pb::OrderBy* order = q.add_order_bys();
    order->set_field("__name__");
    q.set_limit(10);
    return q;
}

void accounts() {
    // Both sign-ins are sent as Role::None, so they carry no session token.
    for (const auto& [email, role] : std::vector<std::pair<std::string, Role>>{
             {"super@torvel.example", Role::None}, {"coach@fuzz.example", Role::None}}) {
        pb::SignInRequest request;
        request.set_email(email);
        request.set_password(kPassword);
        request.set_remember(true);
        request.set_device_name("desk");
        seed("/torvel.rpc.Accounts/SignIn", role, request);
    }
    // Signing the player out ends his session. The target restores it afterwards, because this is
    // an Accounts call.
    seed("/torvel.rpc.Accounts/SignOut", Role::Player, pb::Empty());
    seed("/torvel.rpc.Accounts/CurrentAccount", Role::Coach, pb::Empty());
    for (Role role : {Role::Super, Role::Owner, Role::Coach}) {
        pb::CreateAccountRequest request;
        // The role's number makes the email distinct for each of the three creations.
        request.set_email("made" + std::to_string(static_cast<int>(role)) + "@fuzz.example");
        request.set_password("account-pass-7");
        request.set_tenant_id("fuzz");
        seed("/torvel.rpc.Accounts/CreateAccount", role, request);
    }
    pb::SetOwnerTenantRequest owner;
    owner.set_owner_uid("uid");
    owner.set_tenant_id("fuzz");
    seed("/torvel.rpc.Accounts/SetOwnerTenant", Role::Super, owner);
    pb::ChangePasswordRequest change;
    change.set_current_password(kPassword);
    change.set_new_password("account-pass-2");
    seed("/torvel.rpc.Accounts/ChangePassword", Role::Coach, change);
    pb::DeleteAccountRequest remove;
    remove.set_current_password("not-the-password");
    seed("/torvel.rpc.Accounts/DeleteAccount", Role::Player, remove);
}

void documents() {
    pb::GetDocumentRequest get;
    get.set_path("tenants/fuzz");
    seed("/torvel.rpc.Documents/GetDocument", Role::Owner, get);
    pb::RunQueryRequest run;
    *run.mutable_query() = query("users", "tenantId", text("fuzz"));
    seed("/torvel.rpc.Documents/RunQuery", Role::Owner, run);
    pb::RunQueryRequest group;
    *group.mutable_query() = query("players", "coachId", text("uid"));
    group.mutable_query()->set_group(true);
    // Count is sent a group query with a start key, which the plain RunQuery seed does not have.
    group.mutable_query()->mutable_start_keys()->add_keys("k");
    seed("/torvel.rpc.Documents/Count", Role::Coach, group);

    pb::ValueMap plain;
    pb::Value number;
    number.set_int_value(7);
    put(plain, "tenantId", text("fuzz"));
    put(plain, "weight", number);
    // `plain` carries a value nested 20 levels deep. It is reused by every write below that takes
    // `plain`.
    put(plain, "deep", nested(20));
    pb::CommitRequest commit;
    // The Owner and Coach seeds below carry this same batch id, and so does the fourth batch of
    // the second queue.
    commit.set_batch_id("batch-0001-seed-aaaaaaaaaaaaaaaa");
    *commit.add_writes() = set("tenants/fuzz", plain, pb::Write::UPDATE);
    *commit.add_writes() = set("players/p1", plain);
    pb::Write gone;
    gone.set_kind(pb::Write::DELETE);
    gone.set_path("players/p2");
    *commit.add_writes() = gone;
    seed("/torvel.rpc.Documents/Commit", Role::Owner, commit);
    seed("/torvel.rpc.Documents/Commit", Role::Coach, commit);

    // The deepest document the store keeps, and deeper.
    for (int depth : {32, 200}) {
        pb::ValueMap deep;
        put(deep, "deep", nested(depth));
        pb::CommitRequest request;
        // Each depth has its own batch id and path, so either seed applies regardless of the
        // other.
        request.set_batch_id("batch-deep-" + std::to_string(depth));
        *request.add_writes() = set("tenants/fuzz/notes/deep" + std::to_string(depth), deep);
        seed("/torvel.rpc.Documents/Commit", Role::Super, request);
    }
    // The most writes a batch holds, and one more; a long list in one document.
    for (int writes : {500, 501}) {
        pb::CommitRequest request;
        // The two seeds write the same paths n0 to n499; the 501-write seed adds n500.
        request.set_batch_id("batch-many-" + std::to_string(writes));
        pb::ValueMap small;
        put(small, "k", number);
        for (int w = 0; w < writes; ++w)
            *request.add_writes() = set("tenants/fuzz/notes/n" + std::to_string(w), small);
        seed("/torvel.rpc.Documents/Commit", Role::Super, request);
    }
    pb::ValueMap wide;
    pb::Value list;
    for (int i = 0; i < 5000; ++i)
        list.mutable_list_value()->add_values()->set_int_value(i);
    put(wide, "list", list);
    pb::Value increment;
    // An INCREMENT sentinel with operand 1 in the same document as the long list.
    increment.mutable_sentinel_value()->set_kind(pb::Sentinel::INCREMENT);
    increment.mutable_sentinel_value()->add_operands()->set_int_value(1);
    put(wide, "count", increment);
    pb::CommitRequest wideCommit;
    wideCommit.set_batch_id("batch-wide");
    *wideCommit.add_writes() = set("tenants/fuzz/notes/wide", wide);
    seed("/torvel.rpc.Documents/Commit", Role::Super, wideCommit);

    // A desktop's queue: batches that apply together, then with one refused among them.
    pb::CommitBatchesRequest queue;
    for (int b = 0; b < 3; ++b) {
        pb::CommitRequest* queued = queue.add_batches();
        // The ids batch-queue-0 to 2 are shared by both queue seeds, so the second call resends
        // the first call's batches.
        queued->set_batch_id("batch-queue-" + std::to_string(b));
        *queued->add_writes() = set("tenants/fuzz/notes/q" + std::to_string(b), plain);
    }
    seed("/torvel.rpc.Documents/CommitBatches", Role::Super, queue);
    *queue.add_batches() = commit;
    seed("/torvel.rpc.Documents/CommitBatches", Role::Coach, queue);

    seed("/torvel.rpc.Documents/LatestChange", Role::Player, pb::Empty());
    pb::ChangesSinceRequest since;
    since.set_sequence(0);
    seed("/torvel.rpc.Documents/ChangesSince", Role::Player, since);
    pb::ReadRequest read;
    read.set_changes_since(0);
    read.set_documents_of_changes(true);
    read.add_paths("tenants/fuzz");
    *read.add_queries() = query("tenants", "email", text("owner@fuzz.example"));
    *read.add_counts() = query("ads", "isActive", [] {
        pb::Value v;
        v.set_bool_value(true);
        return v;
    }());
    seed("/torvel.rpc.Documents/Read", Role::Owner, read);
}

void others() {
    seed("/torvel.rpc.Live/Listen", Role::Coach, pb::ListenRequest());
    pb::UploadChunk first;
    first.set_path("tenants/fuzz/logo.png");
    first.set_content_type("image/png");
    // The declared size, 10, is the sum of the two chunks' data; only the first chunk carries the
    // path and content type.
    first.set_size(10);
    first.set_data("01234");
    pb::UploadChunk last;
    last.set_data("56789");
    last.set_last(true);
    // A client stream: the chunks are serialized separately, one message each.
    seed("/torvel.rpc.Files/Upload", Role::Owner, {first.SerializeAsString(), last.SerializeAsString()});
    pb::DownloadRequest download;
    download.set_path("tenants/fuzz/logo.png");
    seed("/torvel.rpc.Files/Download", Role::Coach, download);
    pb::FilePath file;
    file.set_path("tenants/fuzz/logo.png");
    seed("/torvel.rpc.Files/Metadata", Role::Player, file);
    seed("/torvel.rpc.Files/Delete", Role::Owner, file);
    pb::PushRequest push;
    for (int i = 0; i < 3; ++i)
        push.add_tokens("token-" + std::to_string(i));
    push.set_body(R"({"message":{"notification":{"title":"t","body":"b"},"data":{"k":"v"}}})");
    seed("/torvel.rpc.Push/Enqueue", Role::Coach, push);
    pb::PushId id;
    id.set_id(1);
    seed("/torvel.rpc.Push/Outcome", Role::Coach, id);
    seed("/torvel.rpc.Network/Settings", Role::None, pb::Empty());
}

// The corpus's input `name` (its number first: the tests send them in the order of their names).
void corpusInput(const std::string& name, const char* method, Role role,
                 const google::protobuf::MessageLite& request) {
    // Sets the name for this input only; the next input always sets its own.
    named = name;
    seed(method, role, request);
}

pb::CommitRequest batch(const std::string& id, const std::vector<pb::Write>& writes) {
    pb::CommitRequest request;
    request.set_batch_id(id);
    for (const auto& write : writes)
        *request.add_writes() = write;
    return request;
}

pb::Write removal(const std::string& path) {
    pb::Write write;
    write.set_kind(pb::Write::DELETE);
    write.set_path(path);
    return write;
}

pb::ValueMap fieldsOf(const std::vector<std::pair<std::string, std::string>>& fields) {
    pb::ValueMap map;
    for (const auto& [key, value] : fields)
        put(map, key, text(value));
    return map;
}

void corpus() {
    constexpr const char* kCommit = "/torvel.rpc.Documents/Commit";
    // The note texts differ, so a batch sent again with `other` would show up as changed content.
    const pb::ValueMap note = fieldsOf({{"text", "a note"}});
    const pb::ValueMap other = fieldsOf({{"text", "another note"}});
    const pb::ValueMap exercise = fieldsOf({{"tenantId", "fuzz"}, {"name", "squat"}});

    // Applied batches: documents written, deleted, made and deleted again in their batch, moved to another
    // gym with what is under them; and one sent again.
    corpusInput("01-super-writes-notes", kCommit, Role::Super,
                batch("corpus-notes-0000000000000001",
                      {set("tenants/fuzz/notes/a", note), set("tenants/fuzz/notes/b", note),
                       set("tenants/fuzz/notes/c", note)}));
    // Same batch id as input 01 but different writes, so the server's earlier answer, not these
    // writes, must stand. This reaches the `repeated` check.
    corpusInput("02-super-sends-the-notes-again", kCommit, Role::Super,
                batch("corpus-notes-0000000000000001",
                      {set("tenants/fuzz/notes/a", other), set("tenants/fuzz/notes/b", other)}));
    // Deletes a document written by 01, while b is updated, not replaced.
    corpusInput(
        "03-super-deletes-a-note", kCommit, Role::Super,
        batch("corpus-delete-000000000000001",
              {removal("tenants/fuzz/notes/a"), set("tenants/fuzz/notes/b", other, pb::Write::UPDATE)}));
    // A path made and deleted within one batch.
    corpusInput("04-super-makes-and-deletes-a-note", kCommit, Role::Super,
                batch("corpus-brief-0000000000000001",
                      {set("tenants/fuzz/notes/brief", note), removal("tenants/fuzz/notes/brief")}));
    corpusInput("05-owner-writes-exercises", kCommit, Role::Owner,
                batch("corpus-owner-0000000000000001",
                      {set("exercises/corpus1", exercise), set("exercises/corpus2", exercise),
                       set("exercises/corpus1/steps/s1", note)}));
    corpusInput("06-owner-deletes-an-exercise", kCommit, Role::Owner,
                batch("corpus-owner-0000000000000002", {removal("exercises/corpus2")}));
    corpusInput("07-super-moves-an-exercise-to-another-gym", kCommit, Role::Super,
                batch("corpus-move-00000000000000001",
                      {set("exercises/corpus1", fieldsOf({{"tenantId", "other"}}), pb::Write::UPDATE)}));

    // Refused batches, each with writes the server would take on their own: nothing of them may land.
    corpusInput("08-owner-writes-an-exercise-and-an-ad", kCommit, Role::Owner,
                batch("corpus-owner-0000000000000003",
                      {set("exercises/corpus3", exercise), set("exercises/corpus3/steps/s1", note),
                       set("ads/corpus", fieldsOf({{"title", "an ad"}}))}));
    // The second exercise names the gym "other", not the owner's.
    corpusInput("09-owner-writes-another-gym-too", kCommit, Role::Owner,
                batch("corpus-owner-0000000000000004",
                      {set("exercises/corpus4", exercise),
                       set("exercises/corpus5", fieldsOf({{"tenantId", "other"}, {"name", "lunge"}}))}));
    corpusInput("10-player-writes-the-gym", kCommit, Role::Player,
                batch("corpus-player-000000000000001",
                      {set("tenants/fuzz/notes/e", note), set("tenants/fuzz", note, pb::Write::UPDATE)}));
    corpusInput("11-nobody-writes", kCommit, Role::None,
                batch("corpus-nobody-000000000000001", {set("tenants/fuzz/notes/f", note)}));
    pb::ValueMap deep;
    put(deep, "deep", nested(200));
    // Besides the too-deep note, the batch deletes notes/b, which 01 wrote, so a refusal that
    // still deleted would show as b gone.
    corpusInput("12-super-writes-a-note-too-deep", kCommit, Role::Super,
                batch("corpus-deep-00000000000000001",
                      {set("tenants/fuzz/notes/g", note), removal("tenants/fuzz/notes/b"),
                       set("tenants/fuzz/notes/h", deep)}));
    std::vector<pb::Write> many;
    // 501 deletions, of paths no input writes.
    for (int w = 0; w < 501; ++w)
        many.push_back(removal("tenants/fuzz/notes/m" + std::to_string(w)));
    corpusInput("13-super-sends-too-many-writes", kCommit, Role::Super,
                batch("corpus-many-00000000000000001", many));
    // An empty batch id.
    corpusInput("14-super-sends-a-batch-without-id", kCommit, Role::Super,
                batch("", {set("tenants/fuzz/notes/i", note)}));
    // Set directly because these bytes go to seed() as they stand, not through a request's
    // serialization.
    named = "15-a-commit-of-broken-bytes";
    seed(kCommit, Role::Super, std::vector<std::string>{std::string("\x12\xff\x0a\x05notes", 9)});

    // Queues sent in one call: batches applied together, a document deleted and written again by a later
    // batch, one refused for good among them, one sent before, and a call refused as a whole.
    constexpr const char* kCommitBatches = "/torvel.rpc.Documents/CommitBatches";
    const auto queue = [](const std::vector<pb::CommitRequest>& batches) {
        pb::CommitBatchesRequest request;
        for (const auto& b : batches)
            *request.add_batches() = b;
        return request;
    };
    // q1 is written by the first batch and rewritten by the second in the same call, and the third
    // deletes notes/c from input 01. All of these reach the call-order check.
    corpusInput("19-super-drains-notes-together", kCommitBatches, Role::Super,
                queue({batch("corpus-queue-0000000000000001", {set("tenants/fuzz/notes/q1", note)}),
                       batch("corpus-queue-0000000000000002",
                             {set("tenants/fuzz/notes/q1", other), set("tenants/fuzz/notes/q2", note)}),
                       batch("corpus-queue-0000000000000003", {removal("tenants/fuzz/notes/c")})}));
    corpusInput(
        "20-owner-drains-a-queue-with-a-refusal", kCommitBatches, Role::Owner,
        queue({batch("corpus-queue-0000000000000004", {set("exercises/queued1", exercise)}),
               batch("corpus-owner-0000000000000001", {set("exercises/queued2", exercise)}),
               batch("corpus-queue-0000000000000005", {set("ads/queued", fieldsOf({{"title", "an ad"}}))}),
               batch("corpus-queue-0000000000000006", {removal("exercises/queued1")}),
               batch("corpus-queue-0000000000000007", {set("exercises/queued1", exercise)})}));
    std::vector<pb::CommitRequest> tooMany;
    // 101 batches, each writing the same path notes/x.
    for (int b = 0; b < 101; ++b)
        tooMany.push_back(
            batch("corpus-many-queued-" + std::to_string(b), {set("tenants/fuzz/notes/x", note)}));
    // Named 21 although written before 16 to 18: the tests send inputs in name order, so these
    // reads run before the queues. Two-digit prefixes keep name order equal to number order.
    corpusInput("21-super-sends-too-many-batches", kCommitBatches, Role::Super, queue(tooMany));

    // What reads the change numbers.
    named = "16-player-asks-the-latest-change";
    seed("/torvel.rpc.Documents/LatestChange", Role::Player, pb::Empty());
    pb::ChangesSinceRequest since;
    since.set_sequence(0);
    corpusInput("17-owner-reads-the-changes", "/torvel.rpc.Documents/ChangesSince", Role::Owner, since);
    pb::ReadRequest read;
    // Changes after number 1 together with their documents, and exercises/corpus1, which 07 moved.
    read.set_changes_since(1);
    read.set_documents_of_changes(true);
    read.add_paths("exercises/corpus1");
    corpusInput("18-coach-reads-the-changes-and-an-exercise", "/torvel.rpc.Documents/Read", Role::Coach,
                read);
}

}  // namespace

int main(int argc, char** argv) {
    // --corpus counts only as the first of exactly two arguments; either way the folder is the
    // last argument.
    const bool writeCorpus = argc == 3 && std::string(argv[1]) == "--corpus";
    if (argc != 2 && !writeCorpus) {
        std::cerr << "usage: " << argv[0] << " [--corpus] FOLDER\n";
        return 2;
    }
    folder = argv[argc - 1];
    // Missing parent folders are created too. Inputs already there under the same names are
    // overwritten, since the files are opened for output and truncated.
    std::filesystem::create_directories(folder);
    if (writeCorpus) {
        corpus();
        std::cout << written << " inputs of the corpus in " << folder.string() << "\n";
        return 0;
    }
    accounts();
    documents();
    others();
    std::cout << written << " seeds in " << folder.string() << "\n";
    return 0;
}
