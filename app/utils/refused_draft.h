#pragma once
// A refused save taken up again as a builder's draft: the list of saves not saved offers it ("Open as
// draft"), the save becomes the player's draft in the builder's own form, and the builder opens on it and
// offers it back as it offers any draft; once kept as the draft, the save leaves the list. A builder keeps
// one draft per player and never drops one unasked, so an unsaved draft of another content already kept for
// that player is not overwritten silently: the user is asked whether to replace it or to keep it (and then
// nothing changes; the save stays listed).

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

#include "platform/plugins/cloud_store/client/document_store.h"

class QWidget;

namespace torvel {

// What a refused save becomes in its builder: whose draft, where the builder keeps it, and the draft as the
// builder stores it.
struct RefusedDraft {
    QString playerId;
    QString key;
    QString draft;
};

// The draft a save makes, or nothing when it is not a save of this builder (or cannot be read back).
using RefusedDraftReader = std::function<std::optional<RefusedDraft>(const cloud::RefusedSave&)>;
// The builder, opened for a player (his name as the store holds it; empty when it cannot be read).
using DraftBuilder = std::function<QWidget*(const QString& playerId, const QString& playerName)>;

// Lets the list of saves not saved open the saves `read` knows as drafts of `builder`; registering again
// under the same `name` replaces the earlier offer.
void offerRefusedSavesAsDrafts(const QString& name, RefusedDraftReader read, DraftBuilder builder);

// The question asked before an unsaved draft is replaced: true replaces it, false keeps it.
QCoro::Task<bool> askToReplaceDraft(QWidget* parent);

// The save's (last) set of a document right under `collection` ("diets/<id>"); null when it wrote none.
const cloud::RefusedSave::Write* refusedSetUnder(const cloud::RefusedSave& save, QStringView collection);

}  // namespace torvel
