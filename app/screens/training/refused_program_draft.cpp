/*
 * Turns saves that the server refused into builder drafts: draftOf reads a refused save back
 * through refusedProgramOf, fills a DraftContent from the copy and encodes it under the player's
 * draft key, and offerRefusedProgramsAsDrafts hands that reader to the shared list of refused
 * saves together with a way to open the builder for the player.
 */
#include "app/screens/training/refused_program_draft.h"

#include "app/screens/training/create_workout_screen.h"
#include "app/screens/training/program_store.h"
#include "app/utils/refused_draft.h"
#include "platform/toolkit/localization.h"

namespace torvel::training {

namespace toolkit = platform::toolkit;

namespace {

// The program in the builder's own draft form.
std::optional<RefusedDraft> draftOf(const cloud::RefusedSave& save) {
    try {
        // Days the refused program left untitled take the translated default exercise title.
        const auto program = refusedProgramOf(save, toolkit::tr(QStringLiteral("default_exercise_title")));
        // Without a player there is no draft key or builder to open, so such a save is not
        // offered.
        if (!program || program->playerId.isEmpty())
            return std::nullopt;
        DraftContent draft;
        draft.duration = program->copy.duration;
        draft.trainingDays = program->copy.trainingDays;
        draft.restDays = program->copy.restDays;
        draft.dayTitles = program->copy.dayTitles;
        draft.daysData = program->copy.days;
        return RefusedDraft{program->playerId, draftKey(program->playerId),
                            QString::fromUtf8(encodeDraft(draft))};
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("A refused program cannot be read back: ") +
                                  QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

}  // namespace

void offerRefusedProgramsAsDrafts() {
    offerRefusedSavesAsDrafts(QStringLiteral("program"), draftOf,
                              [](const QString& playerId, const QString&) -> QWidget* {
                                  // The builder opens for the draft's player; the second argument
                                  // is not used.
                                  return new CreateWorkoutScreen(playerId);
                              });
}

}  // namespace torvel::training
