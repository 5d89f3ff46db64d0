/*
 * Creates the exercise library's list and form pages. The list also carries its filter as a
 * "targetMuscle" property, empty for the whole library, so the filter can be read back from the
 * widget.
 */
#include "app/screens/coach/library_routes.h"

#include <QWidget>

#include "app/screens/training/add_exercise_screen.h"
#include "app/screens/training/exercises_list_screen.h"

namespace torvel {

QWidget* exerciseListPage(const std::optional<QString>& muscleKey, const QString& title) {
    auto* page = new training::ExercisesListScreen(muscleKey, title);
    page->setProperty("targetMuscle", muscleKey ? *muscleKey : QString());
    return page;
}

QWidget* exerciseFormPage() {
    return new training::AddExerciseScreen();
}

}  // namespace torvel
