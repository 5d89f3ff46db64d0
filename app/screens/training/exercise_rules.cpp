/*
 * Pure helpers for the exercise screens: muscle labels from stored text, the picker's filter,
 * checks on video links, naming of uploaded video files, the body-chart side for a muscle, and the
 * key that dashboard tiles count exercises under. The only state is the static lookup tables,
 * which are built on first use.
 */
#include "app/screens/training/exercise_rules.h"

#include <QUrl>

#include "platform/toolkit/localization.h"

namespace torvel::training {

namespace toolkit = platform::toolkit;

const QStringList& muscleKeys() {
    // Built once and shared. The order here is the order of the chips.
    static const QStringList keys{"chest", "back", "leg", "arm", "abs", "shoulder"};
    return keys;
}

QString pickerMuscleLabel(const QString& stored) {
    // Matching uses the trimmed, lower-cased key, but an unmatched value is returned exactly as
    // stored. For example, " Legs " becomes tr("muscle_leg"), and "Quads " comes back unchanged.
    const QString key = stored.trimmed().toLower();
    struct Spelling {
        const char* word;
        const char* muscle;
    };
    static const Spelling spellings[] = {
        {"chest", "chest"},       {"back", "back"},         {"leg", "leg"}, {"legs", "leg"},
        {"arm", "arm"},           {"arms", "arm"},          {"abs", "abs"}, {"abdominal", "abs"},
        {"shoulder", "shoulder"}, {"shoulders", "shoulder"}};
    for (const auto& spelling : spellings) {
        if (key == QLatin1String(spelling.word))
            return toolkit::tr(QStringLiteral("muscle_") + QLatin1String(spelling.muscle));
    }
    // Biceps and triceps have no translation key, so they get fixed English labels.
    if (key == QStringLiteral("bicep") || key == QStringLiteral("biceps"))
        return QStringLiteral("Biceps");
    if (key == QStringLiteral("tricep") || key == QStringLiteral("triceps"))
        return QStringLiteral("Triceps");
    return stored;
}

QString libraryMuscleLabel(const QString& stored) {
    const QString key = stored.trimmed().toLower();
    // Only exact keys match here: "legs" or "abdominal" is shown as stored. "neck" is accepted
    // even though it is not one of the chip keys.
    if (muscleKeys().contains(key) || key == QStringLiteral("neck"))
        return toolkit::tr(QStringLiteral("muscle_") + key);
    return stored;
}

bool pickerKeeps(const QString& name, const QString& targetMuscle, const std::optional<QString>& muscle,
                 const QString& searchLowerCase) {
    // Only the stored target muscle is normalised here. `muscle` and `searchLowerCase` must
    // already be lower-cased by the caller, or nothing will match.
    if (muscle && targetMuscle.trimmed().toLower() != *muscle)
        return false;
    return name.toLower().contains(searchLowerCase);
}

bool isWebVideoLink(const QString& url) {
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
           !parsed.host().isEmpty();
}

QString videoFileStem(const QString& exerciseName) {
    QString stem;
    // isLetterOrNumber is Unicode-aware, so non-Latin letters are kept. Slashes and dots become
    // "_", so the stem can never form a path.
    for (const QChar c : exerciseName) {
        const bool keep = c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_');
        stem += keep ? c : QLatin1Char('_');
    }
    // Only leading underscores are stripped, and that happens before the cut to 60. For example, "
    // Push-up (wide)" gives "__Push-up__wide_" and then "Push-up__wide_".
    while (stem.startsWith(QLatin1Char('_')))
        stem.remove(0, 1);
    stem = stem.left(60);
    return stem.isEmpty() ? QStringLiteral("video") : stem;
}

QString videoStoragePath(const QString& uploaderUid, const QString& exerciseName, qint64 milliseconds) {
    // For example, uid "u1", name "Squat" and 1700 give "videos/u1_Squat_1700.mp4".
    return QStringLiteral("videos/%1_%2_%3.mp4")
        .arg(uploaderUid, videoFileStem(exerciseName))
        .arg(milliseconds);
}

std::optional<QString> viewForMuscle(const QString& key) {
    // The key is compared exactly, with no trimming or case folding.
    if (key == QStringLiteral("back") || key == QStringLiteral("butt"))
        return QStringLiteral("back");
    if (key == QStringLiteral("chest") || key == QStringLiteral("abs") || key == QStringLiteral("neck"))
        return QStringLiteral("front");
    return std::nullopt;
}

}  // namespace torvel::training

namespace torvel::training {

QString tileMuscleKey(const std::optional<QString>& storedMuscle) {
    if (!storedMuscle)
        return QStringLiteral("other");
    // A muscle that is present but blank yields the empty key, which is not "other". For example,
    // "  " gives "".
    return storedMuscle->trimmed().toLower();
}

}  // namespace torvel::training
