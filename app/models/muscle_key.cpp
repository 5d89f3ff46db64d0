/*
 * Reduces an exercise's targetMuscle value to one normalized key and maps keys to fixed display
 * labels. Both muscleKeyOf overloads end in the same trimming and lower-casing, so counting and
 * filtering see identical keys. muscleLabel normalizes its input again, so raw and
 * already-normalized keys find the same label.
 */
#include "app/models/muscle_key.h"

#include <QHash>

namespace torvel::models {

using platform::engine::EncodableMap;
using platform::engine::EncodableValue;

QString muscleKeyOf(const EncodableValue& targetMuscle) {
    QString text;
    // Numbers are written with QString::number: the integer 3 gives "3" and the real 2.5 gives
    // "2.5". A null, list or map leaves the text empty.
    if (const auto* value = targetMuscle.getIf<std::string>())
        text = QString::fromStdString(*value);
    else if (const auto* whole = targetMuscle.getIf<std::int64_t>())
        text = QString::number(*whole);
    else if (const auto* real = targetMuscle.getIf<double>())
        text = QString::number(*real);
    else if (const auto* flag = targetMuscle.getIf<bool>())
        text = *flag ? QStringLiteral("true") : QStringLiteral("false");
    // " Chest " becomes "chest". Blank or empty text becomes "other".
    text = text.trimmed().toLower();
    return text.isEmpty() ? QString::fromLatin1(kOtherMuscle) : text;
}

QString muscleKeyOf(const EncodableMap& exercise) {
    const auto found = exercise.find(EncodableValue("targetMuscle"));
    // A key present with a null value goes to the value overload, which matches no kind and also
    // returns "other".
    return found == exercise.end() ? QString::fromLatin1(kOtherMuscle) : muscleKeyOf(found->second);
}

QString muscleLabel(const QString& key) {
    // Singular and plural spellings map to the same label, though they stay separate keys for
    // counting. The table is built once, on the first call.
    static const QHash<QString, QString> labels = {
        {QStringLiteral("chest"), QStringLiteral("صدر")},
        {QStringLiteral("back"), QStringLiteral("ظهر")},
        {QStringLiteral("leg"), QStringLiteral("أرجل")},
        {QStringLiteral("legs"), QStringLiteral("أرجل")},
        {QStringLiteral("arm"), QStringLiteral("ذراع")},
        {QStringLiteral("arms"), QStringLiteral("ذراع")},
        {QStringLiteral("abs"), QStringLiteral("بطن")},
        {QStringLiteral("abdominal"), QStringLiteral("بطن")},
        {QStringLiteral("shoulder"), QStringLiteral("أكتاف")},
        {QStringLiteral("shoulders"), QStringLiteral("أكتاف")},
        {QStringLiteral("neck"), QStringLiteral("رقبة")},
        {QStringLiteral("bicep"), QStringLiteral("بايسبس")},
        {QStringLiteral("biceps"), QStringLiteral("بايسبس")},
        {QStringLiteral("tricep"), QStringLiteral("ترايسبس")},
        {QStringLiteral("triceps"), QStringLiteral("ترايسبس")},
        {QStringLiteral("forearm"), QStringLiteral("سواعد")},
        {QStringLiteral("forearms"), QStringLiteral("سواعد")},
        {QStringLiteral("glutes"), QStringLiteral("أرداف")},
        {QStringLiteral("glute"), QStringLiteral("أرداف")},
        {QStringLiteral("calf"), QStringLiteral("بطة الساق")},
        {QStringLiteral("calves"), QStringLiteral("بطة الساق")},
        {QStringLiteral("lats"), QStringLiteral("عضلات الظهر (Lat)")},
        {QStringLiteral("traps"), QStringLiteral("ترابيس")},
        {QStringLiteral("trap"), QStringLiteral("ترابيس")},
        {QStringLiteral("cardio"), QStringLiteral("كارديو")},
        {QStringLiteral("other"), QStringLiteral("أخرى")},
    };
    const auto found = labels.constFind(key.trimmed().toLower());
    // An unknown key comes back exactly as passed, untrimmed and in its original case, e.g. " Hips
    // " stays " Hips ".
    return found == labels.constEnd() ? key : *found;
}

}  // namespace torvel::models
