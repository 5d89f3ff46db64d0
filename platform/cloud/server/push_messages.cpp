#include "platform/cloud/server/push_messages.h"

#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/cloud/push/push_error.h"
#include "platform/cloud/server/db/pg_documents.h"
#include "platform/cloud/store/document_path.h"

namespace platform::cloud::server {

namespace {

using Json = nlohmann::json;

// The longest texts a message carries, in bytes: titles and names, what a sender types, addresses.
constexpr std::size_t kLongestTitle = 400;
constexpr std::size_t kLongestText = 4000;
constexpr std::size_t kLongestAddress = 2048;

[[noreturn]] void refuse(const std::string& reason) {
    throw PushError("invalid-argument", "the push message is not one the program sends: " + reason);
}

// One object of a template: the keys it always holds, those it may hold, and the fixed values among them.
struct Part {
    std::set<std::string> required;
    std::set<std::string> optional;
    std::map<std::string, Json> fixed;
};

// The template of one kind: its sender's kind and its three parts.
struct Kind {
    const char* sender;
    Part notification;
    Part data;
    Part android;
};

const std::map<std::string, Kind>& kinds() {
    static const std::map<std::string, Kind> all = {
        {"ad_notification",
         {"super",
          {{"title", "body", "image"}, {}, {}},
          {{"type", "click_action", "ad_id", "target_url"}, {}, {}},
          {{"channel_id", "image"}, {}, {{"channel_id", "high_importance_channel"}}}}},
        {"admin_message",
         {"owner",
          {{"title", "body"}, {"image"}, {}},
          {{"type", "click_action"}, {"image_url"}, {}},
          {{"channel_id"}, {"image"}, {{"channel_id", "high_importance_channel"}}}}},
        {"help_request",
         {"player",
          {{"title", "body"}, {}, {}},
          {{"click_action", "type", "player_name", "exercise"}, {}, {}},
          {{"channel_id", "sound", "default_sound", "visibility", "icon"},
           {},
           {{"channel_id", "high_importance_channel"},
            {"sound", "default"},
            {"default_sound", true},
            {"visibility", "public"},
            {"icon", "@mipmap/launcher_icon"}}}}},
    };
    return all;
}

std::size_t longest(const std::string& key) {
    if (key == "title" || key == "player_name" || key == "ad_id" || key == "type")
        return kLongestTitle;
    if (key == "image" || key == "image_url" || key == "target_url" || key == "click_action")
        return kLongestAddress;
    return kLongestText;
}

// `object` holds the part's keys and no other, its fixed values, and texts of bounded length elsewhere.
void checkPart(const Json& object, const Part& part, const char* name) {
    if (!object.is_object())
        refuse(std::string(name) + " is not an object");
    for (const auto& key : part.required) {
        if (!object.contains(key))
            refuse(std::string(name) + " lacks \"" + key + "\"");
    }
    for (const auto& [key, value] : object.items()) {
        if (!part.required.count(key) && !part.optional.count(key))
            refuse(std::string(name) + " holds \"" + key + "\"");
        if (const auto fixed = part.fixed.find(key); fixed != part.fixed.end()) {
            if (value != fixed->second)
                refuse(std::string(name) + "'s \"" + key + "\" is not the template's");
            continue;
        }
        if (!value.is_string() || value.get_ref<const std::string&>().size() > longest(key))
            refuse(std::string(name) + "'s \"" + key + "\" is not a text of at most " +
                   std::to_string(longest(key)) + " bytes");
    }
}

// An address a picture or a link may have: none, or http(s).
void checkAddress(const Json& object, const std::string& key) {
    if (!object.contains(key))
        return;
    const auto& address = object[key].get_ref<const std::string&>();
    if (!address.empty() && address.rfind("https://", 0) != 0 && address.rfind("http://", 0) != 0)
        refuse("\"" + key + "\" is not a web address");
}

// The text the document at `path` holds at `field`, empty when it holds none; refuses a document that is not
// there or that the caller may not read.
std::string textOf(PgConnection& connection, const std::string& path, const std::string& field) {
    if (!parseDocumentPath(path))
        refuse("it names no document");
    auto document = PgDocuments(connection).getDocument(path);
    if (!document || !document->exists)
        refuse("it names a document that is not there");
    const EncodableValue* value = document->field(field);
    const auto* text = value ? value->getIf<std::string>() : nullptr;
    return text ? *text : std::string();
}

// Whether the document at `path`, which the caller reads, holds isActive false.
bool isFrozen(PgConnection& connection, const std::string& path) {
    auto document = PgDocuments(connection).getDocument(path);
    const EncodableValue* active = document && document->exists ? document->field("isActive") : nullptr;
    const auto* flag = active ? active->getIf<bool>() : nullptr;
    return flag != nullptr && !*flag;
}

// The sender's `given` text must be the document's, unless the document holds none.
void checkTaken(const std::string& given, const std::string& stored, const char* what) {
    if (!stored.empty() && given != stored)
        refuse(std::string(what) + " is not the one its document holds");
}

}  // namespace

void checkPushMessage(const Caller& caller, const QByteArray& body, PgConnection& connection) {
    const Json parsed = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (!parsed.is_object() || parsed.size() != 1 || !parsed.contains("message") ||
        !parsed["message"].is_object())
        throw PushError("invalid-argument",
                        "the message body must be a JSON object holding a \"message\" object");
    const Json& message = parsed["message"];
    if (message.size() != 3 || !message.contains("notification") || !message.contains("data") ||
        !message.contains("android"))
        refuse("a message holds a notification, data and an android part");
    const Json& data = message["data"];
    const auto type = data.is_object() && data.contains("type") && data["type"].is_string()
                          ? data["type"].get<std::string>()
                          : std::string();
    const auto kind = kinds().find(type);
    if (kind == kinds().end())
        refuse("its kind is none of the program's");
    // A coach who also trains asks his own trainer for help as any player does.
    const bool playingCoach = type == "help_request" && caller.kind == "coach" && !caller.ownPlayer.empty();
    if (caller.kind != kind->second.sender && !playingCoach)
        throw PushError("permission-denied", "this account does not send messages of the kind " + type);

    const Json& notification = message["notification"];
    const Json& android = message["android"];
    checkPart(notification, kind->second.notification, "the notification");
    checkPart(data, kind->second.data, "the data");
    if (!android.is_object() || android.size() != 2 || android.value("priority", Json()) != "HIGH" ||
        !android.contains("notification"))
        refuse("the android part is not the template's");
    checkPart(android["notification"], kind->second.android, "the android notification");
    checkAddress(notification, "image");
    checkAddress(data, "image_url");
    checkAddress(data, "target_url");
    checkAddress(android["notification"], "image");
    // A picture is shown everywhere the template shows one, or nowhere.
    const std::string picture = notification.value("image", std::string());
    if (data.value("image_url", picture) != picture ||
        android["notification"].value("image", picture) != picture)
        refuse("its picture is not the same everywhere");

    // What the template takes from documents.
    if (type == "ad_notification") {
        const std::string ad = "ads/" + data["ad_id"].get<std::string>();
        checkTaken(notification["title"].get<std::string>(), textOf(connection, ad, "title"), "the title");
        if (data["target_url"].get<std::string>() != textOf(connection, ad, "targetUrl"))
            refuse("the target is not the advertisement's");
    } else if (type == "admin_message") {
        if (caller.tenantId.empty())
            throw PushError("permission-denied", "this account messages no gym's members");
        checkTaken(notification["title"].get<std::string>(),
                   textOf(connection, "tenants/" + caller.tenantId, "brandName"), "the gym's name");
    } else if (type == "help_request") {
        if (caller.ownPlayer.empty())
            throw PushError("permission-denied", "this account is no gym's player");
        // A frozen player sends nothing as a player (a player-kind account is stopped before, by his
        // standing).
        if (isFrozen(connection, "players/" + caller.ownPlayer))
            throw PushError("inactive", "this player is frozen: ask the gym");
        checkTaken(data["player_name"].get<std::string>(),
                   textOf(connection, "players/" + caller.ownPlayer, "name"), "the player's name");
    }
}

}  // namespace platform::cloud::server
