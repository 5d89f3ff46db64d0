#include "app/screens/training/refused_program_draft.h"

#include "app/screens/training/create_workout_screen.h"
#include "app/screens/training/program_store.h"
#include "app/utils/not_saved_dialog.h"
#include "platform/plugins/preferences/preferences.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"

namespace torvel::training {

namespace toolkit = platform::toolkit;

namespace {

std::optional<RefusedProgram> programOf(const cloud::RefusedSave& save) {
    try {
        auto program = refusedProgramOf(save, toolkit::tr(QStringLiteral("default_exercise_title")));
        if (program && !program->playerId.isEmpty())
            return program;
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("A refused program cannot be read back: ") +
                                  QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

// The program becomes the player's draft, in the builder's own form, and the builder opens on it (asking,
// as it always does, whether to take the draft up).
void openAsDraft(QWidget* from, const cloud::RefusedSave& save) {
    const auto program = programOf(save);
    auto* navigator = toolkit::Navigator::of(from);
    if (!program || navigator == nullptr)
        return;
    DraftContent draft;
    draft.duration = program->copy.duration;
    draft.trainingDays = program->copy.trainingDays;
    draft.restDays = program->copy.restDays;
    draft.dayTitles = program->copy.dayTitles;
    draft.daysData = program->copy.days;
    auto& preferences = platform::plugins::Preferences::instance();
    if (!preferences.setString(draftKey(program->playerId), QString::fromUtf8(encodeDraft(draft)))) {
        toolkit::MessageBar::show(navigator, toolkit::MessageKind::Error,
                                  toolkit::tr(QStringLiteral("not_saved_draft_failed")));
        return;
    }
    navigator->push(new CreateWorkoutScreen(program->playerId));
}

}  // namespace

void offerRefusedProgramsAsDrafts() {
    setRefusedSaveReopener(
        QStringLiteral("program"),
        RefusedSaveReopener{QStringLiteral("not_saved_open_draft"),
                            [](const cloud::RefusedSave& save) { return programOf(save).has_value(); },
                            openAsDraft});
}

}  // namespace torvel::training
