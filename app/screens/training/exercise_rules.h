#pragma once
// What the exercise picker, the library list and the exercise editor compute without a window: muscle
// labels, the filters, the video rules (which links may be stored and opened, where an uploaded file goes)
// and the muscle a chip turns the body chart to.

#include <QString>
#include <QStringList>
#include <optional>

namespace torvel::training {

// The six muscles of the chips, in their order.
const QStringList& muscleKeys();

// The picker's label of a stored muscle: the six muscles with their plurals and spellings, "Biceps" and
// "Triceps" as fixed texts, anything else as stored.
QString pickerMuscleLabel(const QString& stored);
// The library card's label: the six muscles and "neck" by their exact key (after trimming and lower
// casing), anything else as stored.
QString libraryMuscleLabel(const QString& stored);

// The picker keeps a document when no muscle is chosen or its muscle (trimmed, lower-cased) is the chosen
// one, and its lower-cased name contains the lower-cased search text.
bool pickerKeeps(const QString& name, const QString& targetMuscle, const std::optional<QString>& muscle,
                 const QString& searchLowerCase);

// A link the editor stores and the video page opens: http or https with a host, nothing else.
bool isWebVideoLink(const QString& url);

// The name part of an uploaded video's file: the exercise name with everything but letters, digits, "-"
// and "_" turned into "_", at most 60 characters, "video" when nothing is left; never a path.
QString videoFileStem(const QString& exerciseName);
// "videos/" + the uploader's uid + "_" + stem + "_" + milliseconds + ".mp4": the uid in the name is what
// lets its account store it.
QString videoStoragePath(const QString& uploaderUid, const QString& exerciseName, qint64 milliseconds);

// Videos larger than this are refused before anything is uploaded.
inline constexpr qint64 kMaxVideoBytes = 200LL * 1024 * 1024;

// Which side of the figure a chosen muscle turns the chart to: "back" for back and butt, "front" for chest,
// abs and neck, nothing for the others (the view stays).
std::optional<QString> viewForMuscle(const QString& key);

}  // namespace torvel::training

namespace torvel::training {

// The muscle key the dashboard's tiles count an exercise under: its stored `targetMuscle` trimmed and
// lower-cased, "other" when it has none. The per-muscle list filters by the same key.
QString tileMuscleKey(const std::optional<QString>& storedMuscle);

}  // namespace torvel::training
