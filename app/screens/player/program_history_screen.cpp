/*
 * Lists the player's past programs by giving the shared history page a look and programCard, which
 * turns each program document into a tappable card. A document that ProgramModel::fromMap throws
 * on yields nullptr instead of a card. Each card shows a badge, the shortened title, a chip with
 * the program's dates and a "review workouts" hint. A tap pushes the program's details screen with
 * its id and shown title.
 */
#include "app/screens/player/program_history_screen.h"

#include "app/screens/training/program_details_screen.h"

#include <QDebug>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/models/program_model.h"
#include "app/screens/player/history_cards.h"
#include "app/screens/player/player_rules.h"
#include "app/utils/app_bar.h"
#include "app/utils/app_icons.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/tappable_frame.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/navigator.h"

namespace torvel::player {

namespace toolkit = platform::toolkit;

namespace {

QWidget* programCard(const cloud::DocumentSnapshot& document, double scale, QWidget* parent) {
    models::ProgramModel program;
    // Any std::exception from parsing ends here, so one unreadable document gives no card rather
    // than stopping the list.
    try {
        program = models::ProgramModel::fromMap(document.data, QString::fromStdString(document.id));
    } catch (const std::exception&) {
        return nullptr;
    }
    // A title stored as the placeholder key is translated; any other title is shown as stored.
    const QString title = program.title == QLatin1String("default_program_title")
                              ? toolkit::tr(QStringLiteral("default_program_title"))
                              : program.title;
    auto* card = new TappableFrame(parent);
    card->setMinimumHeight(kit::px(120, scale));
    auto* column = new QVBoxLayout(card);
    auto* row = new QHBoxLayout();
    auto* badge = new QLabel(card);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(kit::px(44, scale), kit::px(44, scale));
    badge->setPixmap(kit::glyphOnDisc(
        kit::red(500), kit::px(44, scale), 2.0,
        [](int size, qreal ratio) {
            return app_icons::glyph(app_icons::Glyph::Fitness, kit::red(700), size, ratio);
        },
        0.1, 0.5));
    row->addWidget(badge);
    // The title is shortened to kLongestShownText and shown as plain text, never as markup.
    auto* name = new QLabel(shownText(title), card);
    name->setObjectName(QStringLiteral("programTitle"));
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1px;").arg(kit::px(16, scale)));
    row->addWidget(name, 1);
    column->addLayout(row);
    column->addWidget(
        dateChip(historyDates(program.startDate, program.duration, QGuiApplication::layoutDirection()),
                 kit::blue(700), scale),
        0, Qt::AlignLeading);
    auto* review =
        new QLabel(toolkit::tr(QStringLiteral("review_workouts")) +
                       (QGuiApplication::isRightToLeft() ? QStringLiteral("  ‹") : QStringLiteral("  ›")),
                   card);
    review->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: %2px;")
                              .arg(kit::css(kit::grey(600)))
                              .arg(kit::px(12, scale)));
    column->addWidget(review, 0, Qt::AlignTrailing);
    // Every child ignores the mouse, so a press anywhere on the card reaches the TappableFrame and
    // its tap.
    for (QWidget* child : card->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QString programId = program.id;
    // The navigator is looked up from the card at tap time, and the details screen gets the title
    // as shown, translated placeholder included.
    card->setOnTap([card, programId, title] {
        if (auto* navigator = toolkit::Navigator::of(card))
            navigator->push(new training::ProgramDetailsScreen(programId, title));
    });
    return card;
}

}  // namespace

ProgramHistoryScreen::ProgramHistoryScreen(QString playerId, QWidget* parent)
    : HistoryPage(std::move(playerId),
                  Look{"playerProgramHistoryScreen", "programs", "archive_title", "archive_empty",
                       app_icons::Glyph::Assignment, true},
                  programCard, parent) {}

}  // namespace torvel::player

#include "moc_program_history_screen.cpp"
