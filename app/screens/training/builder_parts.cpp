/*
 * Builds two small pieces shared by the program builder: a wrapping bold label at a given pixel
 * size, and the modal draft question. askDraft asks an active test script first; otherwise it
 * shows a dialog that only its two buttons can close, and it reads the restore button as true.
 */
#include "app/screens/training/builder_parts.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/utils/dialog_answer.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/styles.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"

namespace torvel::training::builder {

namespace toolkit = platform::toolkit;

// Word wrap is on for every label made here, so long translated titles break onto several lines
// instead of widening the card.
QLabel* boldLabel(QWidget* parent, int pixels) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(pixels);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

namespace {

// The draft question: only its two buttons answer; Escape and a tap beside the card leave it open.
class DraftDialog : public toolkit::OverlayDialog {
  public:
    using OverlayDialog::OverlayDialog;
    void reject() override {}
};

}  // namespace

QCoro::Task<bool> askDraft(QWidget* parent, QString text, QString keepKey, QString dropKey, double scale) {
    const toolkit::ConfirmRequest request{toolkit::tr(QStringLiteral("draft_incomplete_title")), text,
                                          toolkit::tr(keepKey), toolkit::tr(dropKey)};
    // With a script active no widget is built at all; the script answers the same request the
    // dialog would have shown.
    if (auto* script = toolkit::DialogScript::active())
        co_return script->take(request);
    auto* dialog = new DraftDialog(parent, scale);
    dialog->setObjectName(QStringLiteral("draftDialog"));
    auto* title = boldLabel(dialog, kit::px(20, scale));
    title->setText(request.title);
    dialog->cardLayout()->addWidget(title);
    auto* body = new QLabel(text, dialog);
    body->setWordWrap(true);
    dialog->cardLayout()->addWidget(body);
    auto* discard = new QPushButton(request.cancelText, dialog);
    discard->setObjectName(QStringLiteral("discardDraftButton"));
    discard->setStyleSheet(kit::textButtonStyle(kit::red(700), scale));
    auto* restore = new QPushButton(request.confirmText, dialog);
    restore->setObjectName(QStringLiteral("restoreDraftButton"));
    restore->setStyleSheet(kit::filledButtonStyle(kit::blue(700), scale));
    // The discard button carries the cancel text (from dropKey) and ends the dialog with 0; the
    // restore button carries the confirm text (from keepKey) and ends it with 1.
    QObject::connect(discard, &QPushButton::clicked, dialog, [dialog] { dialog->done(0); });
    QObject::connect(restore, &QPushButton::clicked, dialog, [dialog] { dialog->done(1); });
    dialog->setButtons({discard, restore});
    const int answer = co_await dialogAnswer(dialog, parent);
    // Only 1 counts as restoring; any other result the dialog ends with reads as discarding.
    co_return answer == 1;
}

}  // namespace torvel::training::builder
