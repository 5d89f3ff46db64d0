/*
 * Asks whether to restore a stored draft, either through an installed DialogScript or through an
 * overlay dialog with two buttons. The dialog ends with its own result codes, which
 * askRestoreDraft maps to a DraftAnswer. Any other result, such as closing without a button,
 * becomes Dismissed.
 */
#include "app/screens/nutrition/draft_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/utils/dialog_answer.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/theme.h"

namespace torvel::nutrition {

namespace toolkit = platform::toolkit;

namespace {

// Both codes differ from 0, the code QDialog::reject gives, so closing the dialog without a button
// is read as neither choice.
constexpr int kRestore = 1;
constexpr int kDiscard = 2;

class DraftDialog : public toolkit::OverlayDialog {
  public:
    DraftDialog(QWidget* parent, const QString& messageKey, const QColor& accent, double scale)
        : OverlayDialog(parent, scale) {
        setObjectName(QStringLiteral("draftDialog"));
        auto* title = new QLabel(toolkit::tr(QStringLiteral("draft_incomplete_title")), card());
        title->setObjectName(QStringLiteral("draftTitle"));
        title->setFont(toolkit::Theme::titleLarge(scale));
        title->setWordWrap(true);
        auto* message = new QLabel(toolkit::tr(messageKey), card());
        message->setObjectName(QStringLiteral("draftMessage"));
        message->setFont(toolkit::Theme::bodyLarge(scale));
        message->setWordWrap(true);
        cardLayout()->addWidget(title);
        cardLayout()->addSpacing(kit::space(3, scale));
        cardLayout()->addWidget(message);
        auto* discard =
            new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_delete_start_new"))), card());
        discard->setObjectName(QStringLiteral("discardDraftButton"));
        discard->setStyleSheet(kit::textButtonStyle(kit::red(700), scale));
        // Discard opts out of auto-default, so focusing it does not make it the button that Enter
        // presses; restore is the default.
        discard->setAutoDefault(false);
        auto* restore =
            new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_restore_draft"))), card());
        restore->setObjectName(QStringLiteral("restoreDraftButton"));
        restore->setStyleSheet(kit::filledButtonStyle(accent, scale));
        restore->setDefault(true);
        for (QPushButton* button : {discard, restore}) {
            button->setFont(toolkit::Theme::labelLarge(scale));
            button->setMinimumHeight(kit::px(40, scale));
            // Each button's minimum width is its label's natural width plus six spacing units, so
            // translated labels of any length fit.
            button->setMinimumWidth(button->sizeHint().width() + kit::space(6, scale));
        }
        connect(discard, &QPushButton::clicked, this, [this] { done(kDiscard); });
        connect(restore, &QPushButton::clicked, this, [this] { done(kRestore); });
        setButtons({discard, restore});
    }
};

}  // namespace

QCoro::Task<DraftAnswer> askRestoreDraft(QWidget* parent, QString messageKey, QColor accent, double scale) {
    // A script skips the dialog entirely and only ever yields Restore or Discard, never Dismissed.
    if (auto* script = toolkit::DialogScript::active()) {
        toolkit::ConfirmRequest request;
        request.title = toolkit::tr(QStringLiteral("draft_incomplete_title"));
        request.message = toolkit::tr(messageKey);
        request.confirmText = toolkit::tr(QStringLiteral("btn_restore_draft"));
        request.cancelText = toolkit::tr(QStringLiteral("btn_delete_start_new"));
        co_return script->take(request) ? DraftAnswer::Restore : DraftAnswer::Discard;
    }
    // The dialog covers the window, not the editor: it goes when the editor goes.
    const int result = co_await dialogAnswer(new DraftDialog(parent, messageKey, accent, scale), parent);
    // Only the two button codes map to a choice; any other result leaves the draft untouched as
    // Dismissed.
    if (result == kRestore)
        co_return DraftAnswer::Restore;
    if (result == kDiscard)
        co_return DraftAnswer::Discard;
    co_return DraftAnswer::Dismissed;
}

}  // namespace torvel::nutrition
