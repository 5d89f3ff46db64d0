#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/plugins/cloud_store/cloud_store_plugin.h"
#include "tests/platform/plugins/cloud_fixture.h"

using namespace cloud;

namespace {

class CloudStoreTest : public CloudFixture {
  protected:
    void addPlugins() override {
        m_plugins.push_back(std::make_unique<platform::plugins::CloudStorePlugin>(hostSide(), m_backend));
    }

    std::string codeOf(QCoro::Task<>&& task) {
        try {
            await(std::move(task));
            return "";
        } catch (const CloudError& e) {
            return e.code();
        }
    }

    static bool spinUntil(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    Store& store = Store::instance();
};

EncodableMap player(const char* name, std::int64_t age, const char* tenant) {
    return EncodableMap{{EncodableValue("name"), EncodableValue(name)},
                        {EncodableValue("age"), EncodableValue(age)},
                        {EncodableValue("tenantId"), EncodableValue(tenant)}};
}

std::vector<std::string> names(const QuerySnapshot& snapshot) {
    std::vector<std::string> out;
    for (const auto& document : snapshot.documents)
        out.push_back(document.get("name").as<std::string>());
    return out;
}

}  // namespace

TEST_F(CloudStoreTest, WritesAndReadsKeepEveryValueKind) {
    EncodableMap data{
        {EncodableValue("int"), EncodableValue(30)},
        {EncodableValue("double"), EncodableValue(30.0)},
        {EncodableValue("null"), EncodableValue()},
        {EncodableValue("when"), EncodableValue(Timestamp{1765700000, 5})},
        {EncodableValue("nested"), EncodableValue(EncodableMap{{EncodableValue("a"), EncodableValue("ب")}})}};
    await(store.doc("tenants/gym1").set(data));
    DocumentSnapshot read = await(store.doc("tenants/gym1").get());
    ASSERT_TRUE(read.exists);
    EXPECT_EQ(read.id, "gym1");
    EXPECT_EQ(read.data, data);
    EXPECT_TRUE(read.get("int").is<std::int64_t>());
    EXPECT_TRUE(read.get("double").is<double>());
    EXPECT_TRUE(read.has("null"));
    EXPECT_FALSE(read.has("missing"));
    EXPECT_EQ(read.get("nested.a"), EncodableValue("ب"));
    EXPECT_FALSE(await(store.doc("tenants/none").get()).exists);
}

TEST_F(CloudStoreTest, SentinelsAndDottedUpdatesApplyInTheStore) {
    await(store.doc("tenants/gym1")
              .set(EncodableMap{{EncodableValue("usedWorkouts"), EncodableValue(2)},
                                {EncodableValue("colors"), EncodableValue(EncodableMap{})}}));
    EncodableMap update{{EncodableValue("usedWorkouts"), FieldValue::increment(std::int64_t{1})},
                        {EncodableValue("colors.primary"), EncodableValue("0xff2196f3")},
                        {EncodableValue("updatedAt"), FieldValue::serverTimestamp()}};
    await(store.doc("tenants/gym1").update(update));
    DocumentSnapshot read = await(store.doc("tenants/gym1").get());
    EXPECT_EQ(read.get("usedWorkouts"), EncodableValue(3)) << "an int incremented by an int stays an int";
    EXPECT_EQ(read.get("colors.primary"), EncodableValue("0xff2196f3"));
    EXPECT_TRUE(read.get("updatedAt").is<Timestamp>());
    EXPECT_EQ(codeOf(store.doc("tenants/missing").update(update)), "not-found");
}

TEST_F(CloudStoreTest, QueriesFilterOrderPageAndCount) {
    WriteBatch batch = store.batch();
    batch.set(store.doc("players/p1"), player("Ali", 25, "g1"));
    batch.set(store.doc("players/p2"), player("Omar", 31, "g1"));
    batch.set(store.doc("players/p3"), player("Sara", 28, "g2"));
    batch.set(store.doc("players/p4"), player("Huda", 22, "g1"));
    await(batch.commit());

    Query gym = store.collection("players").where("tenantId", Op::Equal, EncodableValue("g1"));
    QuerySnapshot firstPage = await(gym.orderBy("age", true).limit(2).get());
    EXPECT_EQ(names(firstPage), (std::vector<std::string>{"Omar", "Ali"}));
    QuerySnapshot nextPage =
        await(gym.orderBy("age", true).startAfterDocument(firstPage.documents.back()).limit(2).get());
    EXPECT_EQ(names(nextPage), (std::vector<std::string>{"Huda"}));
    EXPECT_EQ(await(gym.where("age", Op::GreaterOrEqual, EncodableValue(25.0)).count()), 2)
        << "1 == 1.0 across kinds";
    QuerySnapshot members = await(store.collection("players")
                                      .where("name", Op::In, EncodableValue(EncodableList{"Sara", "Ali"}))
                                      .get());
    EXPECT_EQ(members.size(), 2u);
}

TEST_F(CloudStoreTest, BatchesAreAllOrNothingAndCappedAt500Writes) {
    WriteBatch tooLarge = store.batch();
    for (int i = 0; i < 501; ++i)
        tooLarge.set(store.doc("ads/a" + std::to_string(i)), {});
    EXPECT_EQ(codeOf(tooLarge.commit()), "invalid-argument");
    EXPECT_EQ(await(store.collection("ads").count()), 0);

    WriteBatch failing = store.batch();
    failing.set(store.doc("ads/kept"), {});
    failing.update(store.doc("ads/missing"), EncodableMap{{EncodableValue("x"), EncodableValue(1)}});
    EXPECT_EQ(codeOf(failing.commit()), "not-found");
    EXPECT_FALSE(await(store.doc("ads/kept").get()).exists) << "nothing of a failed batch is applied";
}

TEST_F(CloudStoreTest, LiveQueryDeliversChangesUntilItsContextGoes) {
    auto context = std::make_unique<QObject>();
    std::vector<QuerySnapshot> snapshots;
    ListenerRegistration registration =
        store.collection("players")
            .where("tenantId", Op::Equal, EncodableValue("g1"))
            .listen(context.get(), [&](const QuerySnapshot& snapshot) { snapshots.push_back(snapshot); });
    ASSERT_TRUE(spinUntil([&] { return snapshots.size() == 1; }));
    EXPECT_TRUE(snapshots[0].empty());

    await(store.doc("players/p1").set(player("Ali", 25, "g1")));
    ASSERT_TRUE(spinUntil([&] { return snapshots.size() == 2; }));
    ASSERT_EQ(snapshots[1].changes.size(), 1u);
    EXPECT_EQ(snapshots[1].changes[0].type, DocumentChange::Type::Added);
    EXPECT_EQ(snapshots[1].changes[0].newIndex, 0);

    await(store.doc("players/p9").set(player("Other", 40, "g2")));  // outside the query
    await(store.doc("players/p1").remove());
    ASSERT_TRUE(spinUntil([&] { return snapshots.size() == 3; }));
    EXPECT_EQ(snapshots[2].changes[0].type, DocumentChange::Type::Removed);
    EXPECT_EQ(snapshots[2].changes[0].oldIndex, 0);

    context.reset();  // the screen went away
    EXPECT_FALSE(registration.active());
    await(store.doc("players/p2").set(player("Late", 20, "g1")));
    QCoreApplication::processEvents();
    EXPECT_EQ(snapshots.size(), 3u);
}

TEST_F(CloudStoreTest, DocumentListenerFollowsOneDocument) {
    std::vector<DocumentSnapshot> seen;
    ListenerRegistration registration =
        store.doc("users/c1").listen(nullptr, [&](const DocumentSnapshot& snapshot) {
            seen.push_back(snapshot);
        });
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 1; }));
    EXPECT_FALSE(seen[0].exists);
    await(store.doc("users/c1").set(EncodableMap{{EncodableValue("isActive"), EncodableValue(false)}}));
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1].get("isActive"), EncodableValue(false));
    registration.remove();
    await(store.doc("users/c1").remove());
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(CloudStoreTest, MembershipFiltersRefuseMoreThanTenValues) {
    EncodableList eleven;
    for (int i = 0; i < 11; ++i)
        eleven.push_back(EncodableValue(std::to_string(i)));
    try {
        await(store.collection("players").where("coachId", Op::In, EncodableValue(eleven)).get());
        FAIL() << "eleven values were accepted";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), "invalid-argument");
    }
}
