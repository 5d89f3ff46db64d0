#include "app/models/program_model.h"

#include "app/models/document_keys.h"

namespace torvel::models {

using platform::engine::EncodableMap;
namespace key = program_keys;

ProgramModel ProgramModel::fromMap(const EncodableMap& map, const QString& id, const NowFunction& now) {
    const DocumentReader read("ProgramModel", map);
    ProgramModel program;
    program.id = id;
    program.title = read.text(key::kTitle);
    program.startDate = read.value(key::kStartDate) ? read.date(key::kStartDate, {}) : readingMoment(now);
    program.duration = read.integer(key::kDuration, defaults::kProgramDurationDays);
    read.text(key::kPlayerId);
    read.text(key::kCoachId);
    read.text(key::kTenantId);
    read.flag(key::kIsActive, false);
    read.integer(key::kTrainingDays, defaults::kProgramTrainingDays);
    read.integer(key::kRestDays, defaults::kProgramRestDays);
    return program;
}

}  // namespace torvel::models
