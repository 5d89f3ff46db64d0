/*
 * Method and event channels are tested here over an in-process messenger that links a host side to
 * a module side. The tests cover calls and their answers, error fields, answering at most once,
 * handlers that throw, bytes that are not a call, and event streams through listen, error, cancel
 * and end of stream. Answers arrive only on a later turn of the Qt event loop, so each test drives
 * the loop with spinUntil before checking what arrived. The last test awaits calls from QCoro
 * coroutines and destroys the messenger while they are pending, counting how each coroutine
 * resumed and whether it ended.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>
#include <string>

#include "tests/support/spin_until.h"
#include "platform/engine/async_method_call.h"
#include "platform/engine/event_channel.h"
#include "platform/engine/method_channel.h"

using namespace platform::engine;

namespace {

using testsupport::spinUntil;

// Runs the event loop until `done` holds or a second has passed.
// How one awaited call ended, seen from the coroutine that awaited it.
struct Awaited {
    // This counts how many times the coroutine got past its first await; the teardown test expects
    // exactly one.
    int resumed = 0;
    std::string code;       // "ok", or the error's code
    std::string callAgain;  // the same for a call made on resuming, when one is made
};

// Its destructor runs when the coroutine it lives in finishes or its frame is freed. `ended`
// therefore shows whether any awaiter was left suspended.
struct CountsItsEnd {
    int& ended;
    ~CountsItsEnd() { ++ended; }
};

// The stored exception is rethrown only to read its PlatformError code. awaitCall stores nothing
// but PlatformErrors, so this catch is the one that matches.
std::string codeOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const PlatformError& e) {
        return e.code();
    }
}

// Awaits one call on `channel` (and, when asked, one more once it resumed); `ended` counts frames freed.
QCoro::Task<> awaitCall(BinaryMessenger* side, std::string channel, Awaited& awaited, int& ended,
                        bool callAgain) {
    // It is declared first, so it is destroyed last: `ended` rises only after the channel and
    // every other local are gone.
    CountsItsEnd end{ended};
    MethodChannel methods(side, std::move(channel));
    // The error is kept as an exception_ptr and read outside the catch block. A co_await, like the
    // second call below, may not appear inside a handler.
    std::exception_ptr error;
    try {
        co_await callMethod(methods, "get");
    } catch (const PlatformError&) {
        error = std::current_exception();
    }
    ++awaited.resumed;
    awaited.code = error ? codeOf(error) : "ok";
    if (!callAgain)
        co_return;
    // The pointer is reset so that the first call's failure cannot be reported as the second
    // call's result.
    error = nullptr;
    try {
        co_await callMethod(methods, "again");
    } catch (const PlatformError&) {
        error = std::current_exception();
    }
    awaited.callAgain = error ? codeOf(error) : "ok";
}

class ChannelsTest : public ::testing::Test {
  protected:
    // Both channels use the name "test/channel", on opposite sides of one messenger, so the
    // module's calls reach the handler set on `native`.
    Messenger messenger;
    MethodChannel native{&messenger.hostSide(), "test/channel"};
    MethodChannel module{&messenger.moduleSide(), "test/channel"};
};

}  // namespace

TEST_F(ChannelsTest, CallReachesTheOtherSideAndAnswersLater) {
    native.setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        result->success(EncodableValue(EncodableList{EncodableValue(call.method), call.arguments}));
    });
    std::optional<MethodResponse> response;
    module.invokeMethod("get", EncodableValue(42), [&](MethodResponse r) { response = r; });
    // The reply callback must not run during invokeMethod itself, even though the handler answers
    // at once.
    EXPECT_FALSE(response) << "answers never arrive inside the call";
    ASSERT_TRUE(spinUntil([&] { return response.has_value(); }));
    ASSERT_TRUE(response->ok);
    EXPECT_EQ(response->value, EncodableValue(EncodableList{EncodableValue("get"), EncodableValue(42)}));
}

TEST_F(ChannelsTest, ErrorsCarryCodeMessageAndDetails) {
    native.setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) {
        result->error("wrong-password", "The password is invalid", EncodableValue("details"));
    });
    std::optional<MethodResponse> response;
    module.invokeMethod("signIn", EncodableValue(), [&](MethodResponse r) { response = r; });
    ASSERT_TRUE(spinUntil([&] { return response.has_value(); }));
    EXPECT_FALSE(response->ok);
    EXPECT_EQ(response->code, "wrong-password");
    EXPECT_EQ(response->message, "The password is invalid");
    EXPECT_EQ(response->details, EncodableValue("details"));
}

TEST_F(ChannelsTest, UnansweredCallsFailInsteadOfHanging) {
    std::optional<MethodResponse> noHandler;
    module.invokeMethod("get", EncodableValue(), [&](MethodResponse r) { noHandler = r; });
    ASSERT_TRUE(spinUntil([&] { return noHandler.has_value(); }));
    EXPECT_EQ(noHandler->code, "channel-not-found");

    native.setMethodCallHandler(
        [](const MethodCall&, std::unique_ptr<MethodResult>) { /* drops the result */ });
    std::optional<MethodResponse> dropped;
    module.invokeMethod("get", EncodableValue(), [&](MethodResponse r) { dropped = r; });
    ASSERT_TRUE(spinUntil([&] { return dropped.has_value(); }));
    EXPECT_FALSE(dropped->ok);
}

TEST_F(ChannelsTest, AnswersOnlyOnce) {
    native.setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) {
        result->success(EncodableValue(1));
        result->success(EncodableValue(2));
        result->error("late", "ignored");
    });
    int answers = 0;
    module.invokeMethod("get", EncodableValue(), [&](MethodResponse r) {
        ++answers;
        EXPECT_EQ(r.value, EncodableValue(1));
    });
    // After the first answer arrives, one more pass of the event loop gives any second answer the
    // chance to arrive before the count is checked.
    spinUntil([&] { return answers > 0; });
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 1);
}

// A handler that throws (before or after answering, with any kind of error) never takes the program down:
// its call is answered with the error unless it had answered, and the next call is handled as usual.
TEST_F(ChannelsTest, AHandlerThatThrowsAnswersItsCallAndTheChannelGoesOn) {
    // `ok` and `message` are what the caller of the "throw" call must receive. `message` is
    // checked only when `ok` is false.
    struct Case {
        const char* name;
        std::function<void(MethodResult&)> handle;
        bool ok;
        std::string message;
    };
    const Case cases[] = {
        {"runtime error", [](MethodResult&) { throw std::runtime_error("the server cannot be reached"); },
         false, "the server cannot be reached"},
        {"not an exception", [](MethodResult&) { throw 42; }, false, "the call failed"},
        {"after answering",
         [](MethodResult& result) {
             result.success(EncodableValue(7));
             throw std::logic_error("late");
         },
         true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass installs a new handler, which captures the current case by reference. Only the
        // "throw" call runs the case; every other method is echoed back.
        native.setMethodCallHandler([&c](const MethodCall& call, std::unique_ptr<MethodResult> result) {
            if (call.method == "throw")
                c.handle(*result);
            else
                result->success(EncodableValue(call.method));
        });
        std::optional<MethodResponse> thrown;
        std::optional<MethodResponse> next;
        module.invokeMethod("throw", EncodableValue(), [&](MethodResponse r) { thrown = r; });
        // The "next" call is sent right after the one that throws, to show the channel still
        // handles calls afterwards.
        module.invokeMethod("next", EncodableValue(), [&](MethodResponse r) { next = r; });
        ASSERT_TRUE(spinUntil([&] { return thrown.has_value() && next.has_value(); }));
        EXPECT_EQ(thrown->ok, c.ok);
        if (!c.ok) {
            EXPECT_EQ(thrown->code, "internal");
            EXPECT_EQ(thrown->message, c.message);
        }
        EXPECT_EQ(next->value, EncodableValue("next"));
    }
}

TEST_F(ChannelsTest, MalformedCallIsAnsweredWithAnError) {
    bool handled = false;
    native.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult>) { handled = true; });
    std::optional<MethodResponse> response;
    // These bytes do not decode as a method call. The handler is never reached, and the reply
    // decodes to "malformed-message".
    messenger.moduleSide().send("test/channel", Bytes{0xFF, 0x01},
                                [&](const Bytes* reply) { response = decodeEnvelope(reply); });
    ASSERT_TRUE(spinUntil([&] { return response.has_value(); }));
    EXPECT_FALSE(handled);
    EXPECT_EQ(response->code, "malformed-message");
}

TEST_F(ChannelsTest, EventStreamDeliversUntilCancelled) {
    std::unique_ptr<EventSink> sink;
    EncodableValue listenedWith;
    bool cancelled = false;
    // The EventChannel object is a temporary, yet the stream handlers it sets stay registered on
    // the host side for the rest of the test.
    EventChannel(&messenger.hostSide(), "test/events")
        .setStreamHandler({[&](const EncodableValue& arguments, std::unique_ptr<EventSink> s) {
                               listenedWith = arguments;
                               sink = std::move(s);
                               // An empty optional accepts the listen. A MethodResponse refuses
                               // it, as the next test shows.
                               return std::optional<MethodResponse>();
                           },
                           [&](const EncodableValue&) {
                               cancelled = true;
                               return std::optional<MethodResponse>();
                           }});

    std::vector<EncodableValue> events;
    std::vector<std::string> errors;
    auto stream = std::make_unique<EventStream>(&messenger.moduleSide(), "test/events");
    stream->listen(
        EncodableValue("query"), [&](const EncodableValue& e) { events.push_back(e); },
        [&](const MethodResponse& e) { errors.push_back(e.code); });
    ASSERT_TRUE(spinUntil([&] { return sink != nullptr; }));
    EXPECT_EQ(listenedWith, EncodableValue("query"));

    sink->success(EncodableValue(1));
    // An error event goes to the error callback and does not end the stream: the event after it
    // still arrives.
    sink->error("permission-denied", "no");
    sink->success(EncodableValue(2));
    ASSERT_TRUE(spinUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(errors, std::vector<std::string>{"permission-denied"});

    stream.reset();  // the screen went away
    // Destroying the EventStream on the module side must make the host's cancel handler run.
    ASSERT_TRUE(spinUntil([&] { return cancelled; }));
    // The sink is still held and still sends, but events sent after cancelling must not reach the
    // destroyed listener.
    sink->success(EncodableValue(3));
    QCoreApplication::processEvents();
    EXPECT_EQ(events.size(), 2u) << "nothing arrives after cancelling";
}

TEST_F(ChannelsTest, RefusedListenEndsTheStreamWithItsError) {
    EventChannel(&messenger.hostSide(), "test/events")
        .setStreamHandler({[](const EncodableValue&, std::unique_ptr<EventSink>) {
                               return std::optional<MethodResponse>(
                                   MethodResponse::failure("permission-denied", "not allowed"));
                           },
                           nullptr});
    std::string error;
    bool done = false;
    EventStream stream(&messenger.moduleSide(), "test/events");
    stream.listen(
        EncodableValue(), nullptr, [&](const MethodResponse& e) { error = e.code; }, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(error, "permission-denied");
    EXPECT_FALSE(stream.listening());
}

TEST_F(ChannelsTest, EndOfStreamFinishesTheListener) {
    std::unique_ptr<EventSink> sink;
    EventChannel(&messenger.hostSide(), "test/events")
        .setStreamHandler({[&](const EncodableValue&, std::unique_ptr<EventSink> s) {
                               sink = std::move(s);
                               return std::optional<MethodResponse>();
                           },
                           nullptr});
    bool done = false;
    EventStream stream(&messenger.moduleSide(), "test/events");
    stream.listen(EncodableValue(), nullptr, nullptr, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return sink != nullptr; }));
    sink->endOfStream();
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_FALSE(stream.listening());
}

// When the messenger goes (the engine or a test tearing the plug-ins down) every call it carries is
// answered: one still on its way, one its handler holds unanswered, one whose answer waits for its turn.
// Each awaiting coroutine resumes exactly once and ends, so none is left suspended for ever.
TEST(MessengerClosing, AnswersEveryPendingCallAndItsAwaiterResumesOnce) {
    // The messenger is on the heap so that reset() can destroy it in the middle of the test.
    auto messenger = std::make_unique<Messenger>();
    std::vector<std::shared_ptr<ReplyHandle>> held;
    messenger->hostSide().setMessageHandler(
        "test/held", [&](const Bytes&, std::shared_ptr<ReplyHandle> reply) { held.push_back(reply); });
    int ended = 0;
    Awaited unanswered;
    Awaited answered;
    Awaited undelivered;
    // Three awaiters are left in three states. The first is held by the handler with no answer.
    // The second has its answer sent but not yet delivered. The third is made without running the
    // loop, so its message has not yet reached the handler.
    awaitCall(&messenger->moduleSide(), "test/held", unanswered, ended, true);
    awaitCall(&messenger->moduleSide(), "test/held", answered, ended, false);
    ASSERT_TRUE(spinUntil([&] { return held.size() == 2; }));
    // The answer to the second call is sent, but its delivery waits for a later turn of the loop,
    // so the call still counts as pending.
    held[1]->send(encodeSuccessEnvelope(EncodableValue(7)));
    awaitCall(&messenger->moduleSide(), "test/held", undelivered, ended, false);
    EXPECT_EQ(messenger->pendingCalls(), 3u);
    EXPECT_EQ(unanswered.resumed + answered.resumed + undelivered.resumed, 0);

    // Destroying the messenger answers all three pending calls before reset returns. Each
    // coroutine resumes, and the first also makes and finishes its second call.
    messenger.reset();
    EXPECT_EQ(ended, 3) << "every awaiting coroutine ran to its end";
    EXPECT_EQ(unanswered.resumed, 1);
    EXPECT_EQ(unanswered.code, "channel-not-found");
    // The second call, made while the messenger is being destroyed, is also answered at once with
    // "channel-not-found".
    EXPECT_EQ(unanswered.callAgain, "channel-not-found") << "a call made on resuming is answered too";
    EXPECT_EQ(answered.resumed, 1);
    EXPECT_EQ(answered.code, "ok") << "an answer already given is the one delivered";
    EXPECT_EQ(undelivered.resumed, 1);
    EXPECT_EQ(undelivered.code, "channel-not-found");

    // A handler that answers after the messenger has gone reaches nobody.
    held[0]->send(encodeSuccessEnvelope(EncodableValue(1)));
    held.clear();
    // One more pass of the event loop checks that no late delivery adds a second resumption to any
    // awaiter.
    QCoreApplication::processEvents();
    EXPECT_EQ(unanswered.resumed + answered.resumed + undelivered.resumed, 3);
}
