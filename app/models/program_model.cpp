/*
 * Reads a programs document into ProgramModel, keeping title, start and duration. The other keys
 * are read only to check their kind. shownProgramTitle swaps the stored placeholder title for its
 * translation.
 */
#include "app/models/program_model.h"

#include "app/models/document_keys.h"
#include "platform/toolkit/localization.h"

namespace torvel::models {

using platform::engine::EncodableMap;
namespace program_key = program_keys;

ProgramModel ProgramModel::fromMap(const EncodableMap& map, const QString& id, const NowFunction& now) {
    const DocumentReader read("ProgramModel", map);
    ProgramModel program;
    program.id = id;
    program.title = read.text(program_key::kTitle);
    // A present startDate must parse strictly; only an absent or null one takes the reading
    // moment.
    program.startDate =
        read.value(program_key::kStartDate) ? read.date(program_key::kStartDate, {}) : readingMoment(now);
    program.duration = read.integer(program_key::kDuration, defaults::kProgramDurationDays);
    // The results are discarded: these reads only throw when a key holds the wrong kind.
    read.text(program_key::kPlayerId);
    read.text(program_key::kCoachId);
    read.text(program_key::kTenantId);
    read.flag(program_key::kIsActive, false);
    read.integer(program_key::kTrainingDays, defaults::kProgramTrainingDays);
    read.integer(program_key::kRestDays, defaults::kProgramRestDays);
    return program;
}

QString shownProgramTitle(const QString& storedTitle) {
    // Only the exact stored text "default_program_title" goes through tr; any other title is
    // returned unchanged.
    return storedTitle == QLatin1String("default_program_title") ? platform::toolkit::tr(storedTitle)
                                                                 : storedTitle;
}

}  // namespace torvel::models
