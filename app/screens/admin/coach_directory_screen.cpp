/*
 * Lists the coaches of one tenant, or all coaches when no tenant is given, as expandable cards fed
 * by a live query, and offers call, chat, freeze, activate, delete and open-profile actions on the
 * card that is expanded. Each query snapshot is turned into CoachCard values, replaces the
 * contents of CoachListModel, and then drives refreshActions and relayout, which chooses between
 * the spinner, the empty page and the list. The action buttons form a single widget laid over the
 * expanded card; each reads the coach it acts on through expandedCoach when it is clicked. Status
 * writes and deletions do not change the model themselves; their results reach the screen through
 * the next snapshot of the live query.
 */
#include "app/screens/admin/coach_directory_screen.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "app/models/document_keys.h"
#include "app/models/document_reader.h"
#include "app/screens/admin/coach_details_screen.h"
#include "app/screens/admin/directory_cards.h"
#include "app/services/refusal_text.h"
#include "app/utils/app_bar.h"
#include "app/utils/contact_links.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/spinner.h"
#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;
namespace cards = directory_cards;
using toolkit::Theme;

namespace {

using kit::px;

// The directory's colour: its top bar, spinner, placeholder photos and profile button.
QColor teal() {
    return kit::teal(700);
}

// A square action of the expanded card: its glyph over its label on a faint tint of its colour.
QToolButton* actionBox(QWidget* parent, const char* name, const QColor& color, cards::Glyph glyph) {
    // The colour and glyph are stored as properties, so styleBox can rebuild the icon and style
    // sheet at any scale without the caller passing them again.
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCursor(Qt::PointingHandCursor);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setProperty("tint", color);
    button->setProperty("glyph", static_cast<int>(glyph));
    return button;
}

void styleBox(QToolButton* button, double scale) {
    const QColor color = button->property("tint").value<QColor>();
    // The background is the box's colour at 10% opacity and 18% on hover; focus adds a border in
    // the full colour.
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none;"
                                         " border-radius: %3px; padding: %4px %5px; }"
                                         "QToolButton:hover { background: %6; }"
                                         "QToolButton:focus { border: %7px solid %1; }")
                              .arg(kit::css(color), kit::css(color, 0.10))
                              .arg(px(10, scale))
                              .arg(px(6, scale))
                              .arg(px(2, scale))
                              .arg(kit::css(color, 0.18))
                              .arg(px(2, scale)));
    QFont font = Theme::labelSmall(scale);
    font.setPixelSize(px(12, scale));
    font.setWeight(QFont::DemiBold);
    button->setFont(font);
    const int icon = px(22, scale);
    button->setIcon(
        QIcon(cards::glyph(static_cast<cards::Glyph>(button->property("glyph").toInt()), color, icon)));
    button->setIconSize(QSize(icon, icon));
}

}  // namespace

CoachCard coachCardFrom(const cloud::DocumentSnapshot& document) {
    models::DocumentReader reader("users", document.data);
    CoachCard coach;
    coach.id = QString::fromStdString(document.id);
    coach.name = cards::textOr(reader, "name", toolkit::tr(QStringLiteral("coach_unknown")));
    coach.phone = cards::textOr(reader, "phone", QString());
    // Unlike the details screen, a missing branch uses "branch_not_set", and a missing email stays
    // empty.
    coach.branch = cards::textOr(reader, "branch", toolkit::tr(QStringLiteral("branch_not_set")));
    coach.email = cards::textOr(reader, "email", QString());
    coach.profileUrl = cards::textOr(reader, "profileUrl", QString());
    coach.isActive = cards::flagOr(reader, "isActive", true);
    // The full document map is kept so that opening the profile can hand the details screen the
    // record exactly as the list received it.
    coach.data = document.data;
    return coach;
}

cloud::Query coachesQuery(const QString& tenantId) {
    cloud::Query query = cloud::Store::instance()
                             .collection(models::collections::kUsers)
                             .where("role", cloud::Op::Equal, cloud::EncodableValue(std::string("coach")));
    // With an empty tenantId only the role filter applies, so every coach in the users collection
    // is listed.
    if (!tenantId.isEmpty())
        query = query.where("tenantId", cloud::Op::Equal, cloud::EncodableValue(tenantId.toStdString()));
    return query;
}

QString coachStatusLine(const CoachCard& coach) {
    // Example: an active coach in branch North yields the translations of "status_active_valid"
    // and "current_branch", joined as "<active> • <current branch>: North".
    return toolkit::tr(coach.isActive ? QStringLiteral("status_active_valid")
                                      : QStringLiteral("status_frozen")) +
           QStringLiteral(" • ") + toolkit::tr(QStringLiteral("current_branch")) + QStringLiteral(": ") +
           coach.branch;
}

int coachGridColumns(double width) {
    return cards::directoryColumns(width);
}

QString coachesListTitle(const QString& gymName) {
    return toolkit::tr(QStringLiteral("coaches_of_gym"), {{QStringLiteral("name"), gymName}});
}

// Unlike coachToggledFields, this writes the given value as it is.
cloud::EncodableMap coachStatusFields(bool isActive) {
    cloud::EncodableMap fields;
    fields[cloud::EncodableValue(std::string("isActive"))] = cloud::EncodableValue(isActive);
    return fields;
}

QCoro::Task<> deleteCoachDocuments(QString coachId, QString photoUrl) {
    auto& storage = cloud::Storage::instance();
    // Only a download address of the storage service is removed; any other photo address is left
    // alone, and the user document is still removed.
    if (!photoUrl.isEmpty() && storage.isDownloadAddress(photoUrl)) {
        try {
            // A failure to find or remove the photo is only logged, so the document removal below
            // still runs.
            const cloud::StorageReference reference = co_await storage.refFromUrl(photoUrl);
            co_await reference.remove();
        } catch (const std::exception&) {
            qDebug() << "⚠️ الصورة غير موجودة أو تم حذفها مسبقاً";
        }
    }
    // Errors from removing the document are not caught here; they reach the caller, which is
    // deleteCoach.
    co_await cloud::Store::instance()
        .collection(models::collections::kUsers)
        .doc(coachId.toStdString())
        .remove();
}

// ---------------------------------------------------------------------------------------------------------

CoachListModel::CoachListModel(QObject* parent) : ExpandableCardModel(parent) {}

void CoachListModel::setCoaches(QList<CoachCard> coaches) {
    // A full model reset on each snapshot; expansion is queried by coach id through isExpanded,
    // not by row.
    beginResetModel();
    m_coaches = std::move(coaches);
    endResetModel();
}

int CoachListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_coaches.size());
}

QVariant CoachListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_coaches.size())
        return {};
    const CoachCard& coach = m_coaches[index.row()];
    switch (role) {
        // The display role and the card title both give the name, and the subtitle colour and the
        // accent both give the status colour.
        case Qt::DisplayRole:
        case kit::CardTitleRole:
            return coach.name;
        case kit::CardSubtitleRole:
            return coachStatusLine(coach);
        case kit::CardSubtitleColorRole:
        case kit::CardAccentRole:
            return cards::statusColor(coach.isActive);
        case kit::CardDetailRole:
            return coach.phone;
        case kit::CardIdRole:
            return coach.id;
        case kit::CardExpandedRole:
            return isExpanded(coach.id);
        case kit::CardPhotoRole:
            return photo(coach.profileUrl);
        default:
            return {};
    }
}

int CoachListModel::cardCount() const {
    return static_cast<int>(m_coaches.size());
}

QString CoachListModel::cardId(int row) const {
    return m_coaches[row].id;
}

QString CoachListModel::cardPhotoUrl(int row) const {
    return m_coaches[row].profileUrl;
}

// ---------------------------------------------------------------------------------------------------------

CoachesListScreen::CoachesListScreen(const QString& tenantId, const QString& title, QWidget* parent)
    : QWidget(parent), m_tenantId(tenantId), m_titleText(title) {
    // The stack's pages are added in the order waiting, empty, list; relayout chooses among them
    // by widget, not by index.
    setObjectName(QStringLiteral("coachesListScreen"));
    kit::setPageBackground(this, kit::pageBackground());
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    m_bar = new AppBar(title, teal(), true, this);
    m_bar->titleLabel()->setObjectName(QStringLiteral("titleLabel"));
    page->addWidget(m_bar);

    m_stack = new QStackedWidget(this);
    m_waiting = new QWidget(m_stack);
    m_waiting->setObjectName(QStringLiteral("waitingIndicator"));
    auto* waitingColumn = new QVBoxLayout(m_waiting);
    waitingColumn->addWidget(new Spinner(teal(), 40, m_waiting, 3.5), 0, Qt::AlignCenter);
    m_emptyPage = new QWidget(m_stack);
    auto* emptyColumn = new QVBoxLayout(m_emptyPage);
    m_emptyIcon = new QLabel(m_emptyPage);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_empty = new QLabel(m_emptyPage);
    m_empty->setObjectName(QStringLiteral("emptyLabel"));
    m_empty->setAlignment(Qt::AlignCenter);
    kit::setTextColor(m_empty, kit::grey(500));
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(m_emptyIcon);
    emptyColumn->addWidget(m_empty);
    emptyColumn->addStretch(1);
    auto* listPage = new QWidget(m_stack);
    listPage->setObjectName(QStringLiteral("coachListPage"));
    auto* listColumn = new QVBoxLayout(listPage);
    m_list = new kit::ExpandableCardList(listPage);
    listColumn->addWidget(m_list);
    m_list->setObjectName(QStringLiteral("coachList"));
    // The model is parented to the screen, so the screen owns it; setUpList connects list, model
    // and delegate.
    m_model = new CoachListModel(this);
    m_delegate = cards::makeDelegate(teal(), this);
    cards::setUpList(m_list, m_model, m_delegate);
    m_stack->addWidget(m_waiting);
    m_stack->addWidget(m_emptyPage);
    m_stack->addWidget(listPage);
    page->addWidget(m_stack, 1);
    // A tap on the photo opens the coach's details; elsewhere on a card it folds or unfolds the card.
    connect(m_list, &kit::ExpandableCardList::photoClicked, this,
            [this](int row) { openCoachProfile(m_model->coaches()[row]); });
    connect(m_list, &kit::ExpandableCardList::expandedChanged, this, [this] { refreshActions(); });

    // The actions of the expanded card, laid over its lower part.
    m_actions = new QWidget(m_list->viewport());
    m_actions->setObjectName(QStringLiteral("coachActions"));
    auto* actions = new QVBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    m_call = actionBox(m_actions, "callButton", kit::green(800), cards::Glyph::Call);
    m_chat = actionBox(m_actions, "chatButton", kit::blue(700), cards::Glyph::Chat);
    m_freeze = actionBox(m_actions, "freezeButton", kit::orange(800), cards::Glyph::Block);
    m_activate = actionBox(m_actions, "activateButton", teal(), cards::Glyph::Check);
    m_delete = actionBox(m_actions, "deleteButton", kit::red(700), cards::Glyph::Delete);
    for (auto* button : {m_call, m_chat, m_freeze, m_activate, m_delete})
        row->addWidget(button);
    actions->addLayout(row);
    m_profile = new kit::IconTextButton(m_actions);
    m_profile->setObjectName(QStringLiteral("viewProfileButton"));
    m_profile->setCursor(Qt::PointingHandCursor);
    m_profile->setAutoDefault(false);
    actions->addWidget(m_profile);
    m_list->setActions(m_actions);

    connect(m_call, &QToolButton::clicked, this, [this] {
        // Every action reads the expanded coach when it is clicked and does nothing when no card
        // is expanded.
        if (const CoachCard* coach = expandedCoach())
            launchTel(coach->phone);
    });
    connect(m_chat, &QToolButton::clicked, this, [this] {
        if (const CoachCard* coach = expandedCoach())
            launchChat(cloud::CloudApp::instance().option(QStringLiteral("chat.clickToChatAddress")),
                       coach->phone);
    });
    connect(m_freeze, &QToolButton::clicked, this, [this] {
        // Freeze and activate write a fixed value; only one of the two is visible at a time,
        // chosen in refreshActions.
        if (const CoachCard* coach = expandedCoach())
            toggleStatus(coach->id, false);
    });
    connect(m_activate, &QToolButton::clicked, this, [this] {
        if (const CoachCard* coach = expandedCoach())
            toggleStatus(coach->id, true);
    });
    connect(m_delete, &QToolButton::clicked, this, [this] {
        if (const CoachCard* coach = expandedCoach())
            deleteCoach(coach->id, coach->profileUrl);
    });
    connect(m_profile, &QPushButton::clicked, this, [this] {
        if (const CoachCard* coach = expandedCoach())
            openCoachProfile(*coach);
    });

    // applyScale ends with retranslate, so the extra call below only repeats the texts; listen
    // comes last so the first snapshot finds every widget built.
    applyScale();
    retranslate();
    listen();
}

void CoachesListScreen::listen() {
    QPointer<CoachesListScreen> self(this);
    // The listener is stored in m_listener, and self guards both callbacks, so a callback that
    // arrives after the screen is destroyed does nothing.
    m_listener = coachesQuery(m_tenantId)
                     .listen(
                         this,
                         [self](const cloud::QuerySnapshot& snapshot) {
                             if (!self)
                                 return;
                             QList<CoachCard> coaches;
                             for (const auto& document : snapshot.documents)
                                 coaches.append(coachCardFrom(document));
                             // m_arrived switches relayout away from the spinner; m_failed is
                             // cleared so a later good snapshot brings the list back after an
                             // error.
                             self->m_arrived = true;
                             self->m_failed = false;
                             self->m_model->setCoaches(std::move(coaches));
                             self->refreshActions();
                             self->relayout();
                         },
                         [self](const cloud::CloudError&) {
                             if (!self)
                                 return;
                             self->m_arrived = true;
                             self->m_failed = true;
                             // On error the list is emptied and the empty page is shown with the
                             // same text as for no coaches.
                             self->m_model->setCoaches({});
                             self->refreshActions();
                             self->relayout();
                         });
}

const CoachCard* CoachesListScreen::expandedCoach() const {
    const int row = m_model->expandedRow();
    // expandedRow is negative when no card is expanded, and then nothing is returned.
    return row >= 0 ? &m_model->coaches()[row] : nullptr;
}

void CoachesListScreen::expand(int row) {
    m_list->expand(row);
}

void CoachesListScreen::refreshActions() {
    // With no expanded card the buttons keep their last visibility, since the action overlay
    // belongs to the expanded card.
    if (const CoachCard* coach = expandedCoach()) {
        m_freeze->setVisible(coach->isActive);
        m_activate->setVisible(!coach->isActive);
    }
}

void CoachesListScreen::toggleStatus(const QString& coachId, bool isActive) {
    // The lambda captures nothing and takes its id and flag by value, so the coroutine frame holds
    // its own copies after toggleStatus returns; the task is started and not awaited.
    auto write = [](QString id, bool active) -> QCoro::Task<> {
        try {
            co_await cloud::Store::instance()
                .collection(models::collections::kUsers)
                .doc(id.toStdString())
                .update(coachStatusFields(active));
        } catch (const std::exception& error) {
            // No message: the live list keeps the card as it was.
            qDebug() << "coach status not changed:" << error.what();
        }
    };
    write(coachId, isActive);
}

QCoro::Task<> CoachesListScreen::deleteCoach(QString coachId, QString photoUrl) {
    QPointer<CoachesListScreen> self(this);
    // The confirm dialog is awaited, and the screen may be destroyed meanwhile, hence the QPointer
    // check right after it.
    const bool confirmed = co_await toolkit::confirm(
        this, toolkit::tr(QStringLiteral("delete_coach_warning_title")),
        toolkit::tr(QStringLiteral("delete_coach_warning_msg")), toolkit::tr(QStringLiteral("delete")),
        toolkit::tr(QStringLiteral("cancel")), ScaleContext::of(this).scale,
        toolkit::ConfirmTone::Destructive);
    if (!self || !confirmed)
        co_return;
    // The progress dialog is held by a QPointer because it may already be gone by the time the
    // deletion ends.
    QPointer<toolkit::ProgressDialog> progress = toolkit::ProgressDialog::start(this, QString());
    QString failure;
    bool failed = false;
    try {
        co_await deleteCoachDocuments(coachId, photoUrl);
    } catch (const std::exception& error) {
        failed = true;
        failure = refusalText(error);
    }
    // The progress dialog is finished even when the screen is gone, and before the self check.
    if (progress)
        progress->finish();
    if (!self)
        co_return;
    // The live query removes the card once the document is gone; only a message is shown here.
    if (failed)
        toolkit::MessageBar::show(
            this, toolkit::MessageKind::Error,
            toolkit::tr(QStringLiteral("delete_failed_error"), {{QStringLiteral("error"), failure}}));
    else
        toolkit::MessageBar::show(this, toolkit::MessageKind::Error,
                                  toolkit::tr(QStringLiteral("coach_deleted_success")));
}

void CoachesListScreen::openCoachProfile(const CoachCard& coach) {
    // Without a navigator nothing is created, so no screen is left without an owner.
    if (auto* navigator = toolkit::Navigator::of(this))
        navigator->push(new CoachDetailsScreen(coach.data, coach.id));
}

void CoachesListScreen::retranslate() {
    m_empty->setText(toolkit::tr(QStringLiteral("no_coaches_found")));
    kit::setShownText(m_call, toolkit::tr(QStringLiteral("call")));
    kit::setShownText(m_chat, toolkit::tr(QStringLiteral("whatsapp")));
    kit::setShownText(m_freeze, toolkit::tr(QStringLiteral("freeze")));
    kit::setShownText(m_activate, toolkit::tr(QStringLiteral("activate")));
    kit::setShownText(m_delete, toolkit::tr(QStringLiteral("delete")));
    kit::setShownText(m_profile, toolkit::tr(QStringLiteral("view_coach_profile_btn")));
    // The model is told as well, since its subtitle lines are built from translations.
    m_model->retranslate();
}

void CoachesListScreen::applyScale() {
    const double scale = ScaleContext::of(this).scale;
    // As on the details screen, m_scale starts at 0.0 so the first call always styles, and later
    // calls return early unless the scale changed.
    if (qFuzzyCompare(scale, m_scale))
        return;
    m_scale = scale;
    m_bar->applyScale(scale);
    m_emptyIcon->setPixmap(cards::glyph(cards::Glyph::Coach, kit::grey(400), px(80, scale)));
    QFont empty = Theme::bodyLarge(scale);
    empty.setPixelSize(px(18, scale));
    m_empty->setFont(empty);
    for (auto* box : {m_call, m_chat, m_freeze, m_activate, m_delete}) {
        styleBox(box, scale);
        box->setMinimumHeight(px(58, scale));
    }
    m_profile->setFont(Theme::labelLarge(scale));
    m_profile->setMinimumHeight(px(38, scale));
    m_profile->setIcon(QIcon(cards::glyph(cards::Glyph::Person, kit::white(), px(18, scale))));
    m_profile->setIconSize(QSize(px(18, scale), px(18, scale)));
    m_profile->setStyleSheet(kit::filledButtonStyle(teal(), scale));
    m_actions->layout()->setSpacing(px(8, scale));
    // Item 0 of the actions column is the row of five boxes, the layout added first in the
    // constructor; its spacing is set separately from the column's.
    static_cast<QBoxLayout*>(m_actions->layout())->itemAt(0)->layout()->setSpacing(px(6, scale));
    m_list->setScale(scale);
    retranslate();
}

void CoachesListScreen::relayout() {
    // Order matters: before the first snapshot the spinner shows; after an error or an empty
    // result the empty page shows; otherwise the list page shows, which is the list's parent
    // widget.
    if (!m_arrived)
        m_stack->setCurrentWidget(m_waiting);
    else if (m_failed || m_model->rowCount() == 0)
        m_stack->setCurrentWidget(m_emptyPage);
    else
        m_stack->setCurrentWidget(m_list->parentWidget());
    // Margins and the list's own layout are redone on every call, including each snapshot, so new
    // cards are laid out at the current scale.
    cards::setPageMargins(m_list->parentWidget(), m_scale);
    m_list->relayout();
}

void CoachesListScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) {
        retranslate();
        relayout();
    }
    QWidget::changeEvent(event);
}

void CoachesListScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // applyScale runs before relayout so the margins use the new scale.
    applyScale();
    relayout();
}

}  // namespace torvel

#include "moc_coach_directory_screen.cpp"
