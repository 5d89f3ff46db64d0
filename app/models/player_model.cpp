#include "app/models/player_model.h"

#include "app/models/document_keys.h"
#include "app/models/document_reader.h"
#include "app/models/iso_date.h"

namespace torvel::models {

using platform::engine::EncodableMap;
namespace key = player_keys;

PlayerModel PlayerModel::fromMap(const EncodableMap& map, const QString& id) {
    const DocumentReader read("PlayerModel", map);
    PlayerModel player;
    player.id = id;
    player.name = read.text(key::kName);
    player.email = read.text(key::kEmail);
    player.phone = read.text(key::kPhone);
    player.age = read.truncatedNumber(key::kAge, 0);
    player.weight = read.real(key::kWeight, 0.0);
    player.height = read.real(key::kHeight, 0.0);
    player.goal = read.text(key::kGoal);
    player.notes = read.text(key::kNotes);
    player.profileUrl = read.optionalText(key::kProfileUrl);
    player.progressImages = read.textList(key::kProgressImages);
    player.coachId = read.text(key::kCoachId);
    player.tenantId = read.text(key::kTenantId);
    player.joinedAt = read.requiredDate(key::kJoinedAt);
    player.isActive = read.flag(key::kIsActive, defaults::kFlag);
    return player;
}

EncodableMap PlayerModel::toMap() const {
    return EncodableMap{
        {key::kName, encodeText(name)},
        {key::kEmail, encodeText(email)},
        {key::kPhone, encodeText(phone)},
        {key::kAge, std::int64_t{age}},
        {key::kWeight, weight},
        {key::kHeight, height},
        {key::kGoal, encodeText(goal)},
        {key::kNotes, encodeText(notes)},
        {key::kProfileUrl, encodeOptionalText(profileUrl)},
        {key::kProgressImages, encodeTextList(progressImages)},
        {key::kCoachId, encodeText(coachId)},
        {key::kTenantId, encodeText(tenantId)},
        {key::kJoinedAt, encodeText(toIsoText(joinedAt))},
        {key::kIsActive, isActive},
    };
}

}  // namespace torvel::models
