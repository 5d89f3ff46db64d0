/*
 * Turns a refused cloud save into a builder's draft. A registered reopener reads the save, asks
 * before overwriting a different draft kept under the same preference key, and stores the draft.
 * It then drops the save from the refused list and pushes the builder for the player. Each step
 * runs in a coroutine, so the navigator is held by a QPointer and checked after the awaits that
 * can outlast it.
 */
#include "app/utils/refused_draft.h"

#include <QDebug>
#include <QPointer>
#include <QStringList>

#include "app/utils/not_saved_dialog.h"
#include "app/utils/responsive_layout.h"
#include "platform/plugins/preferences/preferences.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using platform::plugins::Preferences;

namespace {

// Looks the name up in the players collection. A failed read, a missing name field or a non-string
// name all give an empty string, which the builder receives as an unknown name.
QCoro::Task<QString> storedPlayerName(QString playerId) {
    try {
        const auto player = cloud::Store::instance().collection("players").doc(playerId.toStdString());
        const cloud::DocumentSnapshot snapshot = co_await player.get();
        const auto found = snapshot.data.find(cloud::EncodableValue("name"));
        if (found != snapshot.data.end()) {
            if (const auto* name = found->second.getIf<std::string>())
                co_return QString::fromStdString(*name);
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("The player of a refused save cannot be read: ") +
                                  QString::fromUtf8(error.what());
    }
    co_return QString();
}

// Another unsaved draft is kept for the player: one the builder would offer back, and not this one.
bool replacesAnotherDraft(const RefusedDraft& draft) {
    // A missing key, an empty stored value or the same draft text all count as no conflict, so
    // reopening the same save twice asks nothing.
    const std::optional<QString> kept = Preferences::instance().getString(draft.key);
    return kept && !kept->isEmpty() && *kept != draft.draft;
}

QCoro::Task<> openAsDraft(QPointer<toolkit::Navigator> navigator, RefusedDraft draft, DraftBuilder builder,
                          std::int64_t refusedId) {
    if (replacesAnotherDraft(draft)) {
        // The navigator may close while the question is open. Declining, or a navigator that is
        // gone, leaves both the preference and the refused list untouched.
        const bool replace = co_await askToReplaceDraft(navigator);
        if (!navigator || !replace)
            co_return;
    }
    // When storing fails, the save stays listed and the builder is not opened.
    if (!Preferences::instance().setString(draft.key, draft.draft)) {
        toolkit::MessageBar::show(navigator, toolkit::MessageKind::Error,
                                  toolkit::tr(QStringLiteral("not_saved_draft_failed")));
        co_return;
    }
    // The draft holds the save now: it leaves the list, whether the builder saves it or keeps it for later.
    try {
        // A failure here is only logged: the draft is already stored, so the builder still opens.
        co_await cloud::Store::instance().forgetRefusedSave(refusedId);
    } catch (const cloud::CloudError& error) {
        qDebug().noquote() << QStringLiteral("A refused save kept as a draft stays listed: ") +
                                  QString::fromUtf8(error.what());
    }
    // The name is read only after the store work. The navigator is checked again because it may
    // have closed during either await.
    const QString name = co_await storedPlayerName(draft.playerId);
    if (navigator)
        navigator->push(builder(draft.playerId, name));
}

}  // namespace

// The tone is destructive because replacing discards the kept draft. The scale follows the window
// that holds `parent`.
QCoro::Task<bool> askToReplaceDraft(QWidget* parent) {
    return toolkit::confirm(parent, toolkit::tr(QStringLiteral("refused_draft_replace_title")),
                            toolkit::tr(QStringLiteral("refused_draft_replace_text")),
                            toolkit::tr(QStringLiteral("refused_draft_replace")),
                            toolkit::tr(QStringLiteral("refused_draft_keep")), ScaleContext::of(parent).scale,
                            toolkit::ConfirmTone::Destructive);
}

void offerRefusedSavesAsDrafts(const QString& name, RefusedDraftReader read, DraftBuilder builder) {
    // The reader runs once to decide whether a save is offered, and again on click to build the
    // draft. A save it cannot read, or a widget outside any navigator, does nothing.
    auto reopen = [read, builder](QWidget* from, const cloud::RefusedSave& save) {
        const std::optional<RefusedDraft> draft = read(save);
        QPointer<toolkit::Navigator> navigator(toolkit::Navigator::of(from));
        if (draft && navigator)
            openAsDraft(navigator, *draft, builder, save.id);
    };
    setRefusedSaveReopener(
        name, RefusedSaveReopener{QStringLiteral("not_saved_open_draft"),
                                  [read](const cloud::RefusedSave& save) { return read(save).has_value(); },
                                  std::move(reopen)});
}

const cloud::RefusedSave::Write* refusedSetUnder(const cloud::RefusedSave& save, QStringView collection) {
    const cloud::RefusedSave::Write* found = nullptr;
    // Every write is scanned and the last match kept. With sets of diets/a then diets/b, the
    // result is diets/b. A path such as diets/a/meals/x splits into four parts and is skipped, as
    // is any write whose kind is not "set".
    for (const auto& write : save.writes) {
        const QStringList parts = QString::fromStdString(write.path).split(u'/');
        if (write.kind == "set" && parts.size() == 2 && parts[0] == collection)
            found = &write;
    }
    return found;
}

}  // namespace torvel
