/*
 * Lists refused saves as cards in an OverlayDialog that deletes itself when closed.
 * showNotSavedDialog builds the heading, a loading page and the footer, opens the sheet and starts
 * fill. fill awaits the saves and either adds one card per save through cardOf or turns the
 * loading page into the empty page. A card's remove button starts forget, which asks the store to
 * drop the save and then takes the card away, showing the empty page once none is left. Reopen
 * buttons come from a program-wide registry filled by name through setRefusedSaveReopener.
 */
#include "app/utils/not_saved_dialog.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/services/refused_save_text.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/state_page.h"
#include "app/utils/kit/styles.h"
#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;

namespace {

QMap<QString, RefusedSaveReopener>& reopeners() {
    // A function-local static is built on its first call, so a registration made from any other
    // static setup still finds the map ready.
    static QMap<QString, RefusedSaveReopener> registered;
    return registered;
}

QString refusedAtText(const cloud::Timestamp& at) {
    const QString when =
        QDateTime::fromMSecsSinceEpoch(at.toMilliseconds()).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // The digits stay left to right inside a sentence of either direction.
    return toolkit::tr(QStringLiteral("not_saved_refused_at"),
                       {{QStringLiteral("time"), QChar(0x200E) + when + QChar(0x200E)}});
}

// The list with no save left: its empty page says so, and there is nothing to remove.
void showEmpty(QWidget* sheet) {
    // Both widgets are looked up by name; if either is missing, its step is skipped.
    if (auto* empty = sheet->findChild<kit::StatePage*>(QStringLiteral("notSavedEmpty"))) {
        empty->setKind(kit::StatePage::Kind::Empty);
        empty->setText(toolkit::tr(QStringLiteral("not_saved_empty")));
        empty->show();
    }
    if (auto* forgetAll = sheet->findChild<QPushButton*>(QStringLiteral("notSavedForgetAll")))
        forgetAll->hide();
}

// Forgets the save and takes its card away; the card stays when the store refuses.
QCoro::Task<> forget(QPointer<toolkit::OverlayDialog> sheet, QPointer<QFrame> card, std::int64_t id) {
    // On a CloudError the failure is only logged and the card stays, so removing it can be tried
    // again.
    try {
        co_await cloud::Store::instance().forgetRefusedSave(id);
    } catch (const cloud::CloudError& error) {
        qDebug().noquote() << QStringLiteral("A refused save could not be forgotten: ") +
                                  QString::fromUtf8(error.what());
        co_return;
    }
    // The sheet or the card may be gone by the time the store answers; the QPointers are null
    // then.
    if (!card || !sheet)
        co_return;
    // Hiding first matters: deleteLater frees the card only later, so findChildren below still
    // finds it, and only the visibility test leaves it out.
    card->hide();
    card->deleteLater();
    const auto cards = sheet->findChildren<QFrame*>(QStringLiteral("notSavedCard"));
    if (std::none_of(cards.begin(), cards.end(), [&](QFrame* other) { return other->isVisibleTo(sheet); }))
        showEmpty(sheet);
}

QFrame* cardOf(toolkit::OverlayDialog* sheet, const cloud::RefusedSave& save, const RefusedSaveText& text) {
    const double scale = sheet->scale();
    auto* card = new QFrame(sheet);
    card->setObjectName(QStringLiteral("notSavedCard"));
    // The background is the error container, and the border is transparent, which cardStyle writes
    // as none when its alpha is 0.
    card->setStyleSheet(
        kit::cardStyle(QStringLiteral("notSavedCard"),
                       kit::CardLook{toolkit::Theme::colors().errorContainer, kit::transparent()}, scale));
    auto* column = new QVBoxLayout(card);
    const int pad = kit::space(3, scale);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(kit::space(1, scale));
    auto* message = new kit::GlyphLabel(kit::LineGlyph::CloudOff, text.message(), card);
    message->setObjectName(QStringLiteral("notSavedText"));
    message->setColor(toolkit::Theme::colors().onSurface);
    message->setPixelSize(kit::px(14, scale));
    column->addWidget(message);
    auto* when = new QLabel(refusedAtText(save.refusedAt), card);
    when->setObjectName(QStringLiteral("notSavedWhen"));
    when->setFont(toolkit::Theme::labelSmall(scale));
    kit::setTextColor(when, toolkit::Theme::colors().onSurfaceVariant);
    column->addWidget(when);
    auto* remove = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("not_saved_forget"))), card);
    remove->setObjectName(QStringLiteral("notSavedForget"));
    remove->setStyleSheet(kit::textButtonStyle(toolkit::Theme::colors().error, scale));
    remove->setCursor(Qt::PointingHandCursor);
    // The card is the connection's context, so the connection ends with the card; the lambda holds
    // QPointers, and nothing awaits the task it starts.
    QObject::connect(remove, &QPushButton::clicked, card,
                     [sheet = QPointer<toolkit::OverlayDialog>(sheet), card = QPointer<QFrame>(card),
                      id = save.id] { forget(sheet, card, id); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Reopeners come in QMap order, sorted by registered name; one with no canReopen, or whose
    // canReopen returns false, adds no button.
    for (const RefusedSaveReopener& reopener : reopeners()) {
        if (!reopener.canReopen || !reopener.canReopen(save))
            continue;
        auto* reopen = new QPushButton(kit::shownLabel(toolkit::tr(reopener.label)), card);
        reopen->setObjectName(QStringLiteral("notSavedReopen"));
        reopen->setStyleSheet(kit::textButtonStyle(toolkit::Theme::colors().primary, scale));
        reopen->setCursor(Qt::PointingHandCursor);
        QObject::connect(reopen, &QPushButton::clicked, sheet, [sheet, open = reopener.reopen, save] {
            // The list goes first: what it held is copied out of it before.
            const auto reopenNow = open;
            const cloud::RefusedSave taken = save;
            // The parent is read before accept for the same reason as the copies above.
            QWidget* from = sheet->parentWidget();
            sheet->accept();
            reopenNow(from, taken);
        });
        buttons->addWidget(reopen);
    }
    // Remove is added after the stretch and any reopen buttons, so it ends the row.
    buttons->addWidget(remove);
    column->addLayout(buttons);
    return card;
}

QCoro::Task<> fill(QPointer<toolkit::OverlayDialog> sheet, QPointer<kit::StatePage> loading) {
    // If the sheet closed while the saves were read, nothing is built.
    const std::vector<cloud::RefusedSave> saves = co_await readRefusedSaves();
    if (!sheet)
        co_return;
    std::vector<std::pair<cloud::RefusedSave, RefusedSaveText>> described;
    // Walking from the end gives the last save read the first card.
    for (auto it = saves.rbegin(); it != saves.rend(); ++it)
        described.emplace_back(*it, describeRefusedSave(*it));
    if (described.empty()) {
        // With no saves, the loading page stays and becomes the empty page.
        showEmpty(sheet);
        co_return;
    }
    if (loading)
        loading->hide();
    for (const auto& [save, text] : described)
        sheet->cardLayout()->addWidget(cardOf(sheet, save, text));
}

}  // namespace

void setRefusedSaveReopener(const QString& name, RefusedSaveReopener reopener) {
    reopeners().insert(name, std::move(reopener));
}

void showNotSavedDialog(QWidget* parent, double scale) {
    auto* sheet = new toolkit::OverlayDialog(parent, scale);
    sheet->setObjectName(QStringLiteral("notSavedSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);

    auto* heading = new QLabel(toolkit::tr(QStringLiteral("not_saved_title")), sheet);
    heading->setObjectName(QStringLiteral("notSavedHeading"));
    heading->setFont(toolkit::Theme::titleLarge(scale));
    sheet->cardLayout()->addWidget(heading);
    auto* loading = new kit::StatePage(kit::StatePage::Kind::Loading, sheet);
    // The loading page carries the empty page's name because showEmpty reuses it.
    loading->setObjectName(QStringLiteral("notSavedEmpty"));
    loading->setGlyph([](const QColor& color, int size, qreal ratio) {
        return kit::lineGlyph(kit::LineGlyph::Tick, color, size, ratio);
    });
    loading->setGlyphSize(40);
    loading->applyScale(scale);
    sheet->cardLayout()->addWidget(loading);

    auto* forgetAll =
        new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("not_saved_forget_all"))), sheet);
    forgetAll->setObjectName(QStringLiteral("notSavedForgetAll"));
    toolkit::Theme::setVariant(forgetAll, "text");
    auto* close = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("close"))), sheet);
    close->setObjectName(QStringLiteral("notSavedClose"));
    QObject::connect(close, &QPushButton::clicked, sheet, &QDialog::accept);
    QObject::connect(forgetAll, &QPushButton::clicked, sheet, [sheet] {
        // Clicks every card's remove button, each starting its own forget; cards whose removal the
        // store refuses stay on the list.
        for (auto* remove : sheet->findChildren<QPushButton*>(QStringLiteral("notSavedForget")))
            remove->click();
    });
    sheet->setButtons({forgetAll, close});
    sheet->open();
    // Filled only after open, so the sheet shows the loading page while fill awaits the saves.
    fill(sheet, loading);
}

}  // namespace torvel
