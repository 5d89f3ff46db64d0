/*
 * Converts between a players document and PlayerModel. fromMap reads every key through a
 * DocumentReader named "PlayerModel", so a value of the wrong kind throws RecordError naming that
 * document and key. toMap writes the fields back with the encode helpers; the id comes from the
 * caller, not the map.
 */
#include "app/models/player_model.h"

#include "app/models/document_keys.h"
#include "app/models/document_reader.h"
#include "app/models/iso_date.h"

namespace torvel::models {

using platform::engine::EncodableMap;
namespace player_key = player_keys;

PlayerModel PlayerModel::fromMap(const EncodableMap& map, const QString& id) {
    // The reader holds a reference to the map and lives only for this call.
    const DocumentReader read("PlayerModel", map);
    PlayerModel player;
    player.id = id;
    player.name = read.text(player_key::kName);
    player.email = read.text(player_key::kEmail);
    player.phone = read.text(player_key::kPhone);
    // A real age is truncated, e.g. 31.7 gives 31.
    player.age = read.truncatedNumber(player_key::kAge, 0);
    player.weight = read.real(player_key::kWeight, 0.0);
    player.height = read.real(player_key::kHeight, 0.0);
    player.goal = read.text(player_key::kGoal);
    player.notes = read.text(player_key::kNotes);
    player.profileUrl = read.optionalText(player_key::kProfileUrl);
    player.progressImages = read.textList(player_key::kProgressImages);
    player.coachId = read.text(player_key::kCoachId);
    player.tenantId = read.text(player_key::kTenantId);
    // joinedAt is the only key whose absence throws; every other key falls back.
    player.joinedAt = read.requiredDate(player_key::kJoinedAt);
    player.isActive = read.flag(player_key::kIsActive, defaults::kFlag);
    return player;
}

// joinedAt goes through toIsoText, which throws for an invalid date-time, so a default-constructed
// player cannot be written until joinedAt is set.
EncodableMap PlayerModel::toMap() const {
    return EncodableMap{
        {player_key::kName, encodeText(name)},
        {player_key::kEmail, encodeText(email)},
        {player_key::kPhone, encodeText(phone)},
        {player_key::kAge, std::int64_t{age}},
        {player_key::kWeight, weight},
        {player_key::kHeight, height},
        {player_key::kGoal, encodeText(goal)},
        {player_key::kNotes, encodeText(notes)},
        {player_key::kProfileUrl, encodeOptionalText(profileUrl)},
        {player_key::kProgressImages, encodeTextList(progressImages)},
        {player_key::kCoachId, encodeText(coachId)},
        {player_key::kTenantId, encodeText(tenantId)},
        {player_key::kJoinedAt, encodeText(toIsoText(joinedAt))},
        {player_key::kIsActive, isActive},
    };
}

}  // namespace torvel::models
