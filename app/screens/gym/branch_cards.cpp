/*
 * Builds the cards of a branch's coach and player lists, and the dialog used to delete a coach
 * after handing his data to another coach. A coach card shows his status and writes status changes
 * straight to his user record. It opens his details or the edit form through the navigator, and
 * starts deletion: it queries the branch's coaches, offers the others in TransferDeleteDialog, and
 * on accept runs gym::transferAndDelete under a progress dialog. A player card shows his photo
 * once it loads and opens his profile. Each card keeps a copy of the snapshot it was built from.
 */
#include "app/screens/gym/branch_cards.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "app/models/document_keys.h"
#include "app/models/player_model.h"
#include "app/screens/admin/admin_service.h"
#include "app/screens/admin/coach_details_screen.h"
#include "app/screens/admin/players_directory_screen.h"
#include "app/screens/coach/coach_routes.h"
#include "app/screens/gym/add_coach_screen.h"
#include "app/screens/gym/branch_feeds.h"
#include "app/screens/gym/coach_transfer.h"
#include "app/screens/gym/gym_rules.h"
#include "app/screens/gym/gym_widgets.h"
#include "app/utils/app_icons.h"
#include "app/utils/contact_links.h"
#include "app/utils/image_loader.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/drop_down.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/kit/toggle_switch.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using gym::alignWithPage;

namespace {

// Returns the fallback when the key is missing or holds anything other than a string; for example,
// a phone stored as a number gives the fallback.
QString textOf(const cloud::DocumentSnapshot& document, const char* key, const QString& fallback = {}) {
    const auto* text = document.get(key).getIf<std::string>();
    return text != nullptr ? QString::fromStdString(*text) : fallback;
}

// The person icon in `ink` on a disc of `disc` at `tint` opacity.
QLabel* avatar(const QColor& ink, const QColor& disc, double tint, double scale, QWidget* parent) {
    // A fixed 40-unit square, e.g. 60 px at scale 1.5, holding the glyph drawn on its disc.
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("avatar"));
    const int size = kit::px(40, scale);
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(kit::glyphOnDisc(
        disc, size, label->devicePixelRatioF(),
        [ink](int side, qreal ratio) { return app_icons::glyph(app_icons::Glyph::Person, ink, side, ratio); },
        tint));
    return label;
}

// The whole row is tappable, not just the icon. An empty phone still builds a row.
QWidget* phoneRow(const QString& phone, const QColor& color, double scale, QWidget* parent) {
    auto* row = new TappableFrame(parent);
    row->setObjectName(QStringLiteral("phoneRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, kit::space(1, scale), 0, 0);
    auto* icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("phoneIcon"));
    icon->setPixmap(
        app_icons::glyph(app_icons::Glyph::Phone, color, kit::px(18, scale), row->devicePixelRatioF()));
    auto* number = new QLabel(phone, row);
    number->setObjectName(QStringLiteral("phoneText"));
    // Left-to-right so the digits of a number keep their order on a right-to-left page.
    number->setLayoutDirection(Qt::LeftToRight);
    kit::setTextColor(number, color);
    layout->addWidget(icon);
    layout->addWidget(number);
    layout->addStretch();
    // Only the telephone's own scheme is opened, and only for a number with digits.
    row->setOnTap([phone] { launchTel(phone); });
    return row;
}

// The icon is drawn at the scaled size and the button's icon size is set to match, so it is not
// rescaled.
QToolButton* iconButton(const char* name, app_icons::Glyph glyph, const QColor& color, double scale,
                        QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    const int size = kit::px(22, scale);
    button->setIcon(app_icons::icon(glyph, color, size));
    button->setIconSize(QSize(size, size));
    return button;
}

// WA_StyledBackground lets the style sheet paint the card's fill: white for an active record,
// light red for a frozen one.
void styleCard(TappableFrame* card, bool active, double scale) {
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(
        kit::cardStyle(card->objectName(),
                       kit::CardLook{active ? kit::white() : kit::red(50), kit::grey(300), 12, 1}, scale));
}

}  // namespace

// With other coaches, the dialog offers a drop-down and a confirm button that stays disabled until
// a coach is picked. Without them it shows a notice and only Cancel, so it can only be rejected.
TransferDeleteDialog::TransferDeleteDialog(QWidget* parent, const QString& coachName,
                                           const std::vector<cloud::DocumentSnapshot>& candidates,
                                           double scale)
    : OverlayDialog(parent, scale) {
    setObjectName(QStringLiteral("transferDeleteDialog"));
    auto* layout = cardLayout();
    auto* heading = new QHBoxLayout;
    auto* moveUp = new QLabel(card());
    moveUp->setObjectName(QStringLiteral("transferIcon"));
    // A move-up arrow: a shaft with its head, over a base line.
    moveUp->setPixmap(kit::lineIcon(kit::blue(700), kit::px(24, scale), devicePixelRatioF(),
                                    [](QPainter& p, const QColor&) {
                                        p.drawLine(QPointF(12, 17), QPointF(12, 4));
                                        p.drawLine(QPointF(7, 9), QPointF(12, 4));
                                        p.drawLine(QPointF(17, 9), QPointF(12, 4));
                                        p.drawLine(QPointF(5, 20), QPointF(19, 20));
                                    }));
    heading->addWidget(moveUp);
    auto* title = new QLabel(toolkit::tr(QStringLiteral("transfer_delete_title")), card());
    title->setObjectName(QStringLiteral("transferTitle"));
    kit::setTextColor(title, kit::red(800));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    heading->addWidget(title, 1);
    layout->addLayout(heading);
    auto* message = new QLabel(
        toolkit::tr(QStringLiteral("transfer_delete_msg"), {{QStringLiteral("name"), coachName}}), card());
    message->setWordWrap(true);
    layout->addWidget(message);
    if (!candidates.empty()) {
        auto* label = new QLabel(toolkit::tr(QStringLiteral("select_alt_coach")), card());
        layout->addWidget(label);
        m_choice = new kit::DropDown(card());
        m_choice->setObjectName(QStringLiteral("altCoachChoice"));
        // A blank first entry with empty data means no coach is chosen at first; choosing it again
        // disables confirm.
        m_choice->addItem(QString(), QString());
        for (const auto& candidate : candidates)
            m_choice->addItem(textOf(candidate, "name", toolkit::tr(QStringLiteral("no_name"))),
                              QString::fromStdString(candidate.id));
        layout->addWidget(m_choice);
    } else {
        auto* none = new QLabel(toolkit::tr(QStringLiteral("no_other_coaches_error")), card());
        none->setObjectName(QStringLiteral("noOtherCoachesText"));
        none->setWordWrap(true);
        none->setStyleSheet(
            QStringLiteral("background: %1; color: %2; font-weight: bold; padding: %3px;")
                .arg(kit::css(kit::red(50)), kit::css(kit::readableOn(kit::red(50), kit::red())))
                .arg(kit::space(2, scale)));
        layout->addWidget(none);
    }
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("cancel"))), card());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setStyleSheet(kit::textButtonStyle(kit::grey(700), scale));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(cancel);
    if (m_choice != nullptr) {
        m_confirm =
            new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("transfer_delete_btn"))), card());
        m_confirm->setObjectName(QStringLiteral("transferDeleteButton"));
        m_confirm->setIcon(app_icons::icon(app_icons::Glyph::Delete, kit::white(), kit::px(18, scale)));
        m_confirm->setStyleSheet(kit::filledButtonStyle(kit::red(), scale));
        m_confirm->setEnabled(false);
        // m_chosen follows the current item's data, so confirm is enabled exactly when a real
        // coach is selected.
        connect(m_choice, &QComboBox::currentIndexChanged, this, [this](int) {
            m_chosen = m_choice->currentData().toString();
            m_confirm->setEnabled(!m_chosen.isEmpty());
        });
        connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
        buttons->addWidget(m_confirm);
    }
    layout->addLayout(buttons);
}

// The record's active flag drives the card's fill, avatar, struck-out name, subtitle (email or the
// frozen notice) and the switch's starting state.
BranchCoachCard::BranchCoachCard(const cloud::DocumentSnapshot& coachDoc, const QColor& themeColor,
                                 double scale, const QString& branch, const QString& tenantId,
                                 QWidget* parent)
    : TappableFrame(parent),
      m_doc(coachDoc),
      m_coachId(QString::fromStdString(coachDoc.id)),
      m_theme(themeColor),
      m_scale(scale),
      m_branch(branch),
      m_tenantId(tenantId) {
    setObjectName(QStringLiteral("branchCoachCard"));
    const bool active = gym::isActiveDocument(coachDoc.data);
    styleCard(this, active, scale);
    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    // A frozen coach gets a grey person on a fully opaque grey disc; an active one gets the theme
    // colour on a disc of that colour at 0.1 opacity.
    top->addWidget(active ? avatar(themeColor, themeColor, 0.1, scale, this)
                          : avatar(kit::grey(), kit::grey(200), 1.0, scale, this));
    auto* texts = new QVBoxLayout;
    auto* name = new QLabel(textOf(coachDoc, "name", toolkit::tr(QStringLiteral("no_name"))), this);
    name->setObjectName(QStringLiteral("coachName"));
    alignWithPage(name);
    QFont font = name->font();
    font.setBold(true);
    font.setStrikeOut(!active);
    name->setFont(font);
    auto* subtitle =
        new QLabel(active ? textOf(coachDoc, "email") : toolkit::tr(QStringLiteral("frozen_account")), this);
    subtitle->setObjectName(QStringLiteral("coachSubtitle"));
    alignWithPage(subtitle);
    kit::setTextColor(subtitle, gym::BrandColors::on(active ? kit::white() : kit::red(50), kit::grey(700)));
    texts->addWidget(name);
    texts->addWidget(subtitle);
    top->addLayout(texts, 1);
    m_switch = new kit::ToggleSwitch(this, scale);
    m_switch->setObjectName(QStringLiteral("statusSwitch"));
    m_switch->setChecked(active);
    // Each user toggle writes to the store at once; setActive blocks signals when it resets the
    // switch, so a reset does not write again.
    connect(m_switch, &QCheckBox::toggled, this, [this](bool on) { setActive(on); });
    top->addWidget(m_switch);
    auto* edit = iconButton("editCoachButton", app_icons::Glyph::Edit,
                            gym::BrandColors::on(kit::white(), themeColor), scale, this);
    connect(edit, &QToolButton::clicked, this, &BranchCoachCard::openEditor);
    top->addWidget(edit);
    auto* remove = iconButton("deleteCoachButton", app_icons::Glyph::Delete, kit::red(700), scale, this);
    connect(remove, &QToolButton::clicked, this, [this] {
        // The name falls back to the literal "Coach" here, not to the translated no_name used on
        // the card.
        showTransferAndDeleteDialog(m_coachId, textOf(m_doc, "name", QStringLiteral("Coach")),
                                    textOf(m_doc, "profileUrl"));
    });
    top->addWidget(remove);
    column->addLayout(top);
    column->addWidget(phoneRow(textOf(coachDoc, "phone"), kit::grey(800), scale, this));
    setOnTap([this] { openDetails(); });
}

// Writes only the isActive field of the coach's user record. Success shows nothing, because the
// switch already shows the new value.
QCoro::Task<> BranchCoachCard::setActive(bool active) {
    QPointer<BranchCoachCard> self(this);
    QPointer<toolkit::MessageBar> bar(toolkit::MessageBar::of(this));
    cloud::EncodableMap fields;
    fields[cloud::EncodableValue("isActive")] = cloud::EncodableValue(active);
    try {
        const cloud::DocumentReference record =
            cloud::Store::instance().collection(models::collections::kUsers).doc(m_coachId.toStdString());
        co_await record.update(std::move(fields));
    } catch (const std::exception& error) {
        // The switch shows the stored value again with the next snapshot; the owner learns why.
        if (bar)
            bar->showMessage(toolkit::MessageKind::Error,
                             toolkit::tr(QStringLiteral("status_write_failed"),
                                         {{QStringLiteral("error"), adminErrorText(error)}}));
        if (self) {
            // On failure the switch goes back to the value in the snapshot the card was built
            // from; the blocker keeps that from firing toggled and starting another write.
            QSignalBlocker block(self->m_switch);
            self->m_switch->setChecked(gym::isActiveDocument(self->m_doc.data));
        }
    }
}

void BranchCoachCard::openDetails() {
    if (auto* navigator = toolkit::Navigator::of(this))
        navigator->push(new CoachDetailsScreen(m_doc.data, m_coachId));
}

void BranchCoachCard::openEditor() {
    // Passing the coach id opens AddCoachScreen in edit mode, with the stored data filled in.
    if (auto* navigator = toolkit::Navigator::of(this))
        navigator->push(new AddCoachScreen(m_branch, m_tenantId, m_coachId, m_doc.data));
}

// Parameters are taken by value because the coroutine suspends on the query. The candidates are
// the branch's coaches other than this one; if the query fails, nothing is shown.
QCoro::Task<> BranchCoachCard::showTransferAndDeleteDialog(QString coachId, QString coachName,
                                                           QString profileUrl) {
    QPointer<BranchCoachCard> self(this);
    std::vector<cloud::DocumentSnapshot> candidates;
    try {
        const cloud::Query branchCoaches = gym::branchCoachQuery(m_tenantId, m_branch);
        const cloud::QuerySnapshot coaches = co_await branchCoaches.get();
        for (const auto& coach : coaches.documents) {
            if (QString::fromStdString(coach.id) != coachId)
                candidates.push_back(coach);
        }
    } catch (const std::exception&) {
        co_return;
    }
    // A card that left the screen meanwhile (its page closed or another tab chosen) shows nothing.
    if (!self || !self->isVisible())
        co_return;
    // The dialog covers the window and outlives the card: a refresh of the coach list while it is open
    // builds the cards anew, so its action holds on to nothing of this card.
    m_dialog = new TransferDeleteDialog(this, coachName, candidates, m_scale);
    // The dialog deletes itself when it closes.
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TransferDeleteDialog> dialog = m_dialog;
    QPointer<toolkit::Navigator> navigator(toolkit::Navigator::of(this));
    QPointer<toolkit::MessageBar> bar(toolkit::MessageBar::of(this));
    const double scale = m_scale;
    // The handler captures only guarded pointers and plain values, and is tied to the dialog, not
    // the card. executeTransferAndDelete is called without an object, so no card is needed.
    connect(m_dialog, &QDialog::accepted, m_dialog, [dialog, navigator, bar, scale, coachId, profileUrl] {
        // The chosen id is read when the dialog is accepted, not when the handler is connected.
        if (dialog)
            executeTransferAndDelete(navigator, bar, scale, coachId, dialog->chosenCoachId(), profileUrl);
    });
    m_dialog->open();
}

QCoro::Task<> BranchCoachCard::executeTransferAndDelete(QPointer<toolkit::Navigator> navigator,
                                                        QPointer<toolkit::MessageBar> bar, double scale,
                                                        QString oldCoachId, QString newCoachId,
                                                        QString profileUrl) {
    // The progress dialog is started over the navigator, or with no parent if the navigator is
    // gone.
    QPointer<toolkit::ProgressDialog> progress(
        toolkit::ProgressDialog::start(navigator ? navigator.data() : nullptr, QString(), scale));
    try {
        // Both outcomes end with the progress dialog finished, if it still exists; the message
        // goes to the bar only if the bar is still alive.
        co_await gym::transferAndDelete(oldCoachId, newCoachId, profileUrl);
        if (bar)
            bar->showMessage(toolkit::MessageKind::Success, toolkit::tr(QStringLiteral("transfer_success")));
    } catch (const std::exception& error) {
        if (bar)
            bar->showMessage(toolkit::MessageKind::Error,
                             toolkit::tr(QStringLiteral("error_prefix")) + adminErrorText(error));
    }
    if (progress)
        progress->finish();
}

// The player's avatar is a red person when frozen, and is replaced by his photo when one loads.
BranchPlayerCard::BranchPlayerCard(const cloud::DocumentSnapshot& playerDoc, const QColor& themeColor,
                                   const QColor& accentColor, double scale, QWidget* parent)
    : TappableFrame(parent), m_doc(playerDoc) {
    setObjectName(QStringLiteral("branchPlayerCard"));
    const bool active = gym::isActiveDocument(playerDoc.data);
    styleCard(this, active, scale);
    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    QLabel* picture = avatar(active ? themeColor : kit::red(), themeColor, 0.1, scale, this);
    const QString photo = textOf(playerDoc, "profileUrl");
    if (!photo.isEmpty()) {
        QPointer<QLabel> view(picture);
        const int size = kit::px(40, scale);
        // The load may finish after the card is gone, hence the guarded label. A null image keeps
        // the icon. The photo fills the square, so one side may be longer: 80×120 becomes 40×60.
        loadImage(picture, photo, [view, size](const QPixmap& image) {
            if (view && !image.isNull())
                view->setPixmap(
                    image.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        });
    }
    top->addWidget(picture);
    auto* texts = new QVBoxLayout;
    auto* name = new QLabel(textOf(playerDoc, "name"), this);
    name->setObjectName(QStringLiteral("playerName"));
    alignWithPage(name);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    auto* subtitle = new QLabel(
        active ? toolkit::tr(QStringLiteral("goal_label")) + QStringLiteral(": ") + textOf(playerDoc, "goal")
               : toolkit::tr(QStringLiteral("frozen_account")),
        this);
    subtitle->setObjectName(QStringLiteral("playerSubtitle"));
    alignWithPage(subtitle);
    texts->addWidget(name);
    texts->addWidget(subtitle);
    top->addLayout(texts, 1);
    // The chevron is a mirrored character: right-to-left text turns it towards the leading edge by itself.
    auto* arrow = new QLabel(QStringLiteral("›"), this);
    // The chevron's colour depends on whether the card has the white or the light-red fill.
    kit::setTextColor(arrow, gym::BrandColors::on(active ? kit::white() : kit::red(50), accentColor));
    top->addWidget(arrow);
    column->addLayout(top);
    column->addWidget(phoneRow(textOf(playerDoc, "phone"),
                               gym::BrandColors::on(active ? kit::white() : kit::red(50), kit::red()), scale,
                               this));
    setOnTap([this] { openProfile(); });
}

void BranchPlayerCard::openProfile() {
    // The staff's player profile, read-only, with all three sections.
    models::PlayerModel player;
    // If the record cannot be parsed, a minimal model with only the id, name and phone is used, so
    // the profile still opens.
    try {
        player = models::PlayerModel::fromMap(m_doc.data, QString::fromStdString(m_doc.id));
    } catch (const std::exception&) {
        player.id = QString::fromStdString(m_doc.id);
        player.name = textOf(m_doc, "name");
        player.phone = textOf(m_doc, "phone");
    }
    auto* navigator = toolkit::Navigator::of(this);
    // The page is built only when a navigator exists to show it; a null page is never pushed.
    QWidget* page = navigator != nullptr ? playerProfilePage(player, true, true, true, true) : nullptr;
    if (page != nullptr)
        navigator->push(page);
}

}  // namespace torvel

#include "moc_branch_cards.cpp"
