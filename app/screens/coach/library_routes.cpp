#include "app/screens/coach/library_routes.h"

#include <QWidget>

#include "app/screens/coach/interim_page.h"
#include "platform/toolkit/localization.h"

namespace torvel {

QWidget* exerciseListPage(const std::optional<QString>& muscleKey, const QString& title) {
    QWidget* page = makeInterimPage(QStringLiteral("exercisesListScreen"), title,
                                    QStringLiteral("exercise_library_pending"));
    page->setProperty("targetMuscle", muscleKey ? *muscleKey : QString());
    return page;
}

QWidget* exerciseFormPage() {
    return makeInterimPage(QStringLiteral("addExerciseScreen"),
                           platform::toolkit::tr(QStringLiteral("new_exercise_btn")),
                           QStringLiteral("exercise_library_pending"));
}

}  // namespace torvel
