/*
 * Turns a diet or supplement save that the server refused back into a draft for that plan's
 * editor. planDraftOf finds the plan the save set under one collection, reads its player id and
 * hands the raw data to an encoder for that kind of plan. dietDraftOf and supplementDraftOf supply
 * the collection name and the form-to-draft encoding. offerRefusedPlansAsDrafts registers both
 * with offerRefusedSavesAsDrafts, each with a factory that builds the matching editor screen from
 * a player id and name.
 */
#include "app/screens/nutrition/refused_plan_draft.h"

#include <QDebug>

#include "app/models/document_reader.h"
#include "app/screens/nutrition/assign_diet_screen.h"
#include "app/screens/nutrition/assign_supplements_screen.h"
#include "app/screens/nutrition/nutrition_rules.h"
#include "app/utils/refused_draft.h"

namespace torvel::nutrition {

namespace {

// The plan a save set under `collection`, read as the editor's form and written as its draft; nothing
// when the save set no such plan or a value of it is of the wrong kind.
template <typename Encode>
std::optional<RefusedDraft> planDraftOf(const cloud::RefusedSave& save, const char* collection,
                                        Encode encode) {
    // refusedSetUnder gives nullptr when the save set nothing under this collection, so the save
    // is not this kind of plan.
    const cloud::RefusedSave::Write* plan = refusedSetUnder(save, QString::fromLatin1(collection));
    if (plan == nullptr)
        return std::nullopt;
    try {
        // A std::exception thrown in this block, by the reader or by the encoder, is logged below,
        // and the plan then yields nothing.
        const models::DocumentReader read(collection, plan->data);
        const QString playerId = read.optionalText("playerId").value_or(QString());
        // A plan with no playerId, or an empty one, has no player whose editor could open it, so
        // it yields no draft.
        if (playerId.isEmpty())
            return std::nullopt;
        // The encoder gets the raw map, not the reader, and builds the editor's form from it
        // itself.
        return encode(playerId, plan->data);
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("A refused plan cannot be read back: ") +
                                  QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

std::optional<RefusedDraft> dietDraftOf(const cloud::RefusedSave& save) {
    // The draft is keyed per player with dietDraftKey, and only the form's duration, notes and
    // meals go into it.
    return planDraftOf(save, "diets", [](const QString& playerId, const cloud::EncodableMap& data) {
        const DietForm form = dietFormFrom(data);
        return RefusedDraft{playerId, dietDraftKey(playerId),
                            encodeDietDraft(form.duration, form.notes, form.meals)};
    });
}

std::optional<RefusedDraft> supplementDraftOf(const cloud::RefusedSave& save) {
    // Same shape as the diet case: key from supplementDraftKey, with duration, notes and items
    // encoded.
    return planDraftOf(save, "supplements", [](const QString& playerId, const cloud::EncodableMap& data) {
        const SupplementForm form = supplementFormFrom(data);
        return RefusedDraft{playerId, supplementDraftKey(playerId),
                            encodeSupplementDraft(form.duration, form.notes, form.items)};
    });
}

}  // namespace

void offerRefusedPlansAsDrafts() {
    // Each registration pairs a label, the function that turns a refused save into a draft, and a
    // factory that builds the editor for the player id and name it is given.
    offerRefusedSavesAsDrafts(QStringLiteral("diet"), dietDraftOf,
                              [](const QString& playerId, const QString& name) -> QWidget* {
                                  return new AssignDietScreen(playerId, name);
                              });
    offerRefusedSavesAsDrafts(QStringLiteral("supplements"), supplementDraftOf,
                              [](const QString& playerId, const QString& name) -> QWidget* {
                                  return new AssignSupplementsScreen(playerId, name);
                              });
}

}  // namespace torvel::nutrition
