/*
 * Shows the coaches of one gym, or of every gym, as a live list and lets the user call, chat,
 * freeze, activate, delete or view the coach whose row was clicked. A store query listener fills
 * CoachListModel through coachCardFrom. Each snapshot or error sets m_arrived, refreshes the
 * action panel and picks the waiting, empty or list page of the stack. The clicked card is
 * remembered as a coach id rather than a row, so the action buttons look the coach up again at
 * click time and follow it across snapshots. A static initializer registers CoachesListScreen as
 * the coach list page that TenantDetailsScreen builds.
 */
#include "app/screens/coach_directory_screen.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "app/models/document_keys.h"
#include "app/models/document_reader.h"
#include "app/screens/tenant_details_screen.h"
#include "app/utils/contact_links.h"
#include "app/utils/responsive_layout.h"
#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"

// Keeps this file in the application module although nothing there names it.
extern "C" int torvel_coach_directory_anchor = 0;

namespace torvel {

namespace toolkit = platform::toolkit;

namespace {

// Shared colours: green marks active rows and the call button, red marks frozen rows and delete,
// and blue, orange and teal only tint action buttons.
const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kRed(0xD3, 0x2F, 0x2F);
const QColor kBlue(0x19, 0x76, 0xD2);
const QColor kOrange(0xEF, 0x6C, 0x00);
const QColor kTeal(0x00, 0x79, 0x6B);

// Any std::exception the reader throws becomes the fallback, so one malformed field never stops a
// card from being built.
QString readText(const models::DocumentReader& reader, const char* key, const QString& fallback) {
    try {
        return reader.text(key, fallback);
    } catch (const std::exception&) {
        return fallback;
    }
}

// Text and border use the colour, and the background is the same colour lightened to 185%.
// autoDefault is off so the button never acts as a default button.
QPushButton* actionButton(QWidget* parent, const char* name, const QColor& color) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %1;"
                                         " border-radius: 8px; padding: 6px 12px; }")
                              .arg(color.name(), color.lighter(185).name()));
    return button;
}

// A small page with the coach's name, e-mail, phone and branch.
QWidget* buildCoachSummaryPage(const CoachCard& coach) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("coachSummaryPage"));
    auto* column = new QVBoxLayout(page);
    auto* back = new QToolButton(page);
    back->setObjectName(QStringLiteral("backButton"));
    // The back arrow points toward the leading edge: right in a right-to-left layout, left
    // otherwise.
    back->setArrowType(QApplication::layoutDirection() == Qt::RightToLeft ? Qt::RightArrow : Qt::LeftArrow);
    // The navigator is looked up from the page at click time; when none is found, the click does
    // nothing.
    QObject::connect(back, &QToolButton::clicked, page, [page] {
        if (auto* navigator = toolkit::Navigator::of(page))
            navigator->pop();
    });
    column->addWidget(back, 0, Qt::AlignLeading);
    // Each line is a mouse-selectable label stacked under the back button in call order.
    auto addLine = [&](const char* name, const QString& text) {
        auto* label = new QLabel(text, page);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(label);
    };
    addLine("coachName", coach.name);
    // An empty e-mail shows the translated no_email text, while an empty phone or branch stays a
    // blank label.
    addLine("coachEmail", coach.email.isEmpty() ? toolkit::tr(QStringLiteral("no_email")) : coach.email);
    addLine("coachPhone", coach.phone);
    addLine("coachBranch", coach.branch);
    // The stretch keeps the lines at the top of the page.
    column->addStretch(1);
    return page;
}

// The decoration strip of a row: a solid 6×40 block of the status colour.
QPixmap edgeOf(const QColor& color) {
    QPixmap pixmap(6, 40);
    pixmap.fill(color);
    return pixmap;
}

// Runs once during static initialization and registers a factory with TenantDetailsScreen that
// builds a coaches list from a tenant id and title. The flag only gives the call a place to run.
const bool kRegistered = [] {
    TenantDetailsScreen::setCoachesListPage([](const QString& tenantId, const QString& title) -> QWidget* {
        return new CoachesListScreen(tenantId, title);
    });
    return true;
}();

}  // namespace

// Missing or unreadable keys fall back to a translated unknown name, a fixed branch text, an empty
// phone, e-mail and photo address, and active status.
CoachCard coachCardFrom(const cloud::DocumentSnapshot& document) {
    models::DocumentReader reader("users", document.data);
    CoachCard coach;
    // The id comes from the document, not from its data, so updates and deletion can still target
    // a card whose fields were unreadable.
    coach.id = QString::fromStdString(document.id);
    coach.name = readText(reader, "name", toolkit::tr(QStringLiteral("coach_unknown")));
    coach.phone = readText(reader, "phone", QString());
    coach.branch = readText(reader, "branch", QStringLiteral("غير محدد"));
    coach.email = readText(reader, "email", QString());
    coach.profileUrl = readText(reader, "profileUrl", QString());
    // A missing flag and a reader exception both leave the coach active, so only an explicit false
    // shows a coach as frozen.
    try {
        coach.isActive = reader.flag("isActive", true);
    } catch (const std::exception&) {
        coach.isActive = true;
    }
    return coach;
}

// Each call builds a fresh query on the users collection. The role filter is always present, and
// the tenant filter is added only for a non-empty id.
cloud::Query coachesQuery(const QString& tenantId) {
    cloud::Query query = cloud::Store::instance()
                             .collection(models::collections::kUsers)
                             .where("role", cloud::Op::Equal, cloud::EncodableValue(std::string("coach")));
    if (!tenantId.isEmpty())
        query = query.where("tenantId", cloud::Op::Equal, cloud::EncodableValue(tenantId.toStdString()));
    return query;
}

// Example: an active coach in branch North reads as the translated status_active_valid, " • ", the
// translated current_branch, ": " and North. The labels are translated on every call, so rereading
// a row after a language change picks up the new texts.
QString coachStatusLine(const CoachCard& coach) {
    return toolkit::tr(coach.isActive ? QStringLiteral("status_active_valid")
                                      : QStringLiteral("status_frozen")) +
           QStringLiteral(" • ") + toolkit::tr(QStringLiteral("current_branch")) + QStringLiteral(": ") +
           coach.branch;
}

// Both bounds are exclusive: width 900 gives 2 columns, 901 gives 3, and 600 gives 1.
int coachGridColumns(double width) {
    if (width > 900)
        return 3;
    if (width > 600)
        return 2;
    return 1;
}

// A one-entry map keyed by a string EncodableValue, in the form the store's update call takes.
cloud::EncodableMap coachStatusFields(bool isActive) {
    cloud::EncodableMap fields;
    fields[cloud::EncodableValue(std::string("isActive"))] = cloud::EncodableValue(isActive);
    return fields;
}

// A failure in the photo step is caught and only logged, so it never stops the document removal.
// The final remove is not caught, and its exception reaches whoever awaits this task.
QCoro::Task<> deleteCoachDocuments(QString coachId, QString photoUrl) {
    auto& storage = cloud::Storage::instance();
    // Only addresses the storage recognises as its own download addresses are resolved; empty or
    // foreign links skip the photo step.
    if (!photoUrl.isEmpty() && storage.isDownloadAddress(photoUrl)) {
        try {
            const cloud::StorageReference reference = co_await storage.refFromUrl(photoUrl);
            co_await reference.remove();
        } catch (const std::exception&) {
            qDebug() << "⚠️ الصورة غير موجودة أو تم حذفها مسبقاً";
        }
    }
    co_await cloud::Store::instance()
        .collection(models::collections::kUsers)
        .doc(coachId.toStdString())
        .remove();
}

// A full reset rather than row inserts, so views drop every index and re-query all rows. The
// expanded coach survives the reset because the screen tracks it by id.
void CoachListModel::setCoaches(QList<CoachCard> coaches) {
    beginResetModel();
    m_coaches = std::move(coaches);
    endResetModel();
}

int CoachListModel::rowCount(const QModelIndex& parent) const {
    // The model is a flat list, so a valid parent means a child level, which has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_coaches.size());
}

QVariant CoachListModel::data(const QModelIndex& index, int role) const {
    // Rows past the end give an empty variant, which covers indexes left stale by a reset.
    if (!index.isValid() || index.row() >= m_coaches.size())
        return {};
    const CoachCard& coach = m_coaches[index.row()];
    switch (role) {
        case Qt::DisplayRole: {
            // The text is the name, a newline and the status line, plus a third line with the
            // phone only when one is stored; a coach without a phone shows two lines.
            QString text = coach.name + QLatin1Char('\n') + coachStatusLine(coach);
            if (!coach.phone.isEmpty())
                text += QStringLiteral("\n☎ ") + coach.phone;
            return text;
        }
        case Qt::DecorationRole:
            return edgeOf(coach.isActive ? kGreen : kRed);
        // The custom roles hand out the raw id, status and phone to callers that must not parse
        // the display text.
        case IdRole:
            return coach.id;
        case ActiveRole:
            return coach.isActive;
        case PhoneRole:
            return coach.phone;
        default:
            return {};
    }
}

CoachesListScreen::CoachesListScreen(const QString& tenantId, const QString& title, QWidget* parent)
    : QWidget(parent), m_tenantId(tenantId), m_titleText(title) {
    setObjectName(QStringLiteral("coachesListScreen"));
    auto* page = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
    auto* back = new QToolButton(this);
    back->setObjectName(QStringLiteral("backButton"));
    back->setArrowType(layoutDirection() == Qt::RightToLeft ? Qt::RightArrow : Qt::LeftArrow);
    connect(back, &QToolButton::clicked, this, [this] {
        if (auto* navigator = toolkit::Navigator::of(this))
            navigator->pop();
    });
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_title->setAlignment(Qt::AlignCenter);
    bar->addWidget(back);
    bar->addWidget(m_title, 1);
    page->addLayout(bar);

    m_stack = new QStackedWidget(this);
    auto* waiting = new QLabel(QStringLiteral("…"), m_stack);
    waiting->setObjectName(QStringLiteral("waitingIndicator"));
    waiting->setAlignment(Qt::AlignCenter);
    m_empty = new QLabel(m_stack);
    m_empty->setObjectName(QStringLiteral("emptyLabel"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color: grey;"));
    m_list = new QListView(m_stack);
    m_list->setObjectName(QStringLiteral("coachList"));
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(true);
    m_model = new CoachListModel(this);
    m_list->setModel(m_model);
    // Added in this order so index 0 is waiting, 1 is empty and 2 is the list, as relayout
    // assumes.
    m_stack->addWidget(waiting);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_list);
    page->addWidget(m_stack, 1);
    // A click only records which coach is expanded; nothing is written until an action button is
    // pressed.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { expand(index.row()); });

    m_actions = new QWidget(this);
    m_actions->setObjectName(QStringLiteral("coachActions"));
    auto* actions = new QVBoxLayout(m_actions);
    auto* row = new QHBoxLayout;
    m_call = actionButton(m_actions, "callButton", kGreen);
    m_chat = actionButton(m_actions, "chatButton", kBlue);
    m_freeze = actionButton(m_actions, "freezeButton", kOrange);
    m_activate = actionButton(m_actions, "activateButton", kTeal);
    m_delete = actionButton(m_actions, "deleteButton", kRed);
    for (auto* button : {m_call, m_chat, m_freeze, m_activate, m_delete})
        row->addWidget(button);
    actions->addLayout(row);
    m_profile = actionButton(m_actions, "viewProfileButton", kTeal);
    actions->addWidget(m_profile);
    page->addWidget(m_actions);
    // Hidden until a row is expanded; refreshActions shows it.
    m_actions->hide();

    // Every button looks the expanded coach up by id at click time. A coach missing from the
    // newest snapshot turns the click into a no-op instead of an action on stale data.
    connect(m_call, &QPushButton::clicked, this, [this] {
        if (const CoachCard* coach = expandedCoach())
            launchTel(coach->phone);
    });
    connect(m_chat, &QPushButton::clicked, this, [this] {
        // The chat link base comes from an app option read on each click; the coach's phone is
        // added to it.
        if (const CoachCard* coach = expandedCoach())
            launchChat(cloud::CloudApp::instance().option(QStringLiteral("chat.clickToChatAddress")),
                       coach->phone);
    });
    connect(m_freeze, &QPushButton::clicked, this, [this] {
        if (const CoachCard* coach = expandedCoach())
            toggleStatus(coach->id, false);
    });
    connect(m_activate, &QPushButton::clicked, this, [this] {
        if (const CoachCard* coach = expandedCoach())
            toggleStatus(coach->id, true);
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (const CoachCard* coach = expandedCoach())
            deleteCoach(coach->id, coach->profileUrl);
    });
    connect(m_profile, &QPushButton::clicked, this, [this] {
        if (const CoachCard* coach = expandedCoach())
            openCoachProfile(*coach);
    });

    // The texts are set before any snapshot arrives. listen runs last so its callbacks find every
    // widget already built.
    retranslate();
    listen();
}

void CoachesListScreen::listen() {
    // Both callbacks capture a QPointer and return early if the screen was destroyed before a
    // result arrived.
    QPointer<CoachesListScreen> self(this);
    m_listener = coachesQuery(m_tenantId)
                     .listen(
                         this,
                         [self](const cloud::QuerySnapshot& snapshot) {
                             if (!self)
                                 return;
                             QList<CoachCard> coaches;
                             for (const auto& document : snapshot.documents)
                                 coaches.append(coachCardFrom(document));
                             // A snapshot clears an earlier failure, so the screen recovers from
                             // an error once data arrives again.
                             self->m_arrived = true;
                             self->m_failed = false;
                             self->m_model->setCoaches(std::move(coaches));
                             // refreshActions runs after the reset, so the panel hides when the
                             // expanded coach is no longer among the results.
                             self->refreshActions();
                             self->relayout();
                         },
                         [self](const cloud::CloudError&) {
                             if (!self)
                                 return;
                             // An error empties the model and marks the load as finished, so
                             // relayout shows the empty label instead of the waiting indicator.
                             self->m_arrived = true;
                             self->m_failed = true;
                             self->m_model->setCoaches({});
                             self->refreshActions();
                             self->relayout();
                         });
}

// Linear search by id. The pointer points into the model's list and is valid only until the next
// setCoaches.
const CoachCard* CoachesListScreen::expandedCoach() const {
    for (const CoachCard& coach : m_model->coaches())
        if (coach.id == m_expandedId)
            return &coach;
    return nullptr;
}

void CoachesListScreen::expand(int row) {
    const auto& coaches = m_model->coaches();
    // An out-of-range row, such as -1 from an invalid index, clears the expansion and hides the
    // panel.
    m_expandedId = row >= 0 && row < coaches.size() ? coaches[row].id : QString();
    refreshActions();
}

void CoachesListScreen::refreshActions() {
    const CoachCard* coach = expandedCoach();
    m_actions->setVisible(coach != nullptr);
    if (coach == nullptr)
        return;
    // Exactly one of freeze and activate is visible: freeze for an active coach, activate for a
    // frozen one.
    m_freeze->setVisible(coach->isActive);
    m_activate->setVisible(!coach->isActive);
}

void CoachesListScreen::toggleStatus(const QString& coachId, bool isActive) {
    // Parameters are taken by value so the coroutine frame owns its copies. The caller's coachId
    // refers into the model list, which a snapshot may replace before the write finishes.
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
    // Started and never awaited. The new status reaches the screen through the live listener, not
    // through this call.
    write(coachId, isActive);
}

QCoro::Task<> CoachesListScreen::deleteCoach(QString coachId, QString photoUrl) {
    QPointer<CoachesListScreen> self(this);
    // The confirm dialog suspends the coroutine, and the screen may close meanwhile; the QPointer
    // check right after this guards that case.
    const bool confirmed = co_await toolkit::confirm(
        this, toolkit::tr(QStringLiteral("delete_coach_warning_title")),
        toolkit::tr(QStringLiteral("delete_coach_warning_msg")), toolkit::tr(QStringLiteral("delete")),
        toolkit::tr(QStringLiteral("cancel")));
    if (!self || !confirmed)
        co_return;
    // The dialog is held by QPointer because it may already be gone when the delete returns.
    QPointer<toolkit::ProgressDialog> progress = toolkit::ProgressDialog::start(this, QString());
    QString failure;
    bool failed = false;
    try {
        // Only the document removal can throw here; photo failures are absorbed inside
        // deleteCoachDocuments.
        co_await deleteCoachDocuments(coachId, photoUrl);
    } catch (const std::exception& error) {
        failed = true;
        failure = QString::fromUtf8(error.what());
    }
    // The progress dialog is finished before the self check, so it closes even when the screen is
    // gone.
    if (progress)
        progress->finish();
    if (!self)
        co_return;
    if (failed)
        toolkit::MessageBar::show(this, toolkit::MessageKind::Error,
                                  QStringLiteral("خطأ في الحذف: ") + failure);
    else
        toolkit::MessageBar::show(this, toolkit::MessageKind::Error,
                                  toolkit::tr(QStringLiteral("coach_deleted_success")));
}

void CoachesListScreen::openCoachProfile(const CoachCard& coach) {
    // Without a navigator above the screen, the button does nothing.
    if (auto* navigator = toolkit::Navigator::of(this))
        navigator->push(buildCoachSummaryPage(coach));
}

void CoachesListScreen::retranslate() {
    // Only fixed texts are set here. Row texts are built in data(), which changeEvent forces views
    // to read again.
    m_empty->setText(toolkit::tr(QStringLiteral("no_coaches_found")));
    m_call->setText(toolkit::tr(QStringLiteral("call")));
    m_chat->setText(toolkit::tr(QStringLiteral("whatsapp")));
    m_freeze->setText(toolkit::tr(QStringLiteral("freeze")));
    m_activate->setText(toolkit::tr(QStringLiteral("activate")));
    m_delete->setText(toolkit::tr(QStringLiteral("delete")));
    m_profile->setText(toolkit::tr(QStringLiteral("view_coach_profile_btn")));
}

void CoachesListScreen::relayout() {
    // Until the first result, the waiting page shows. After it, an error or zero rows shows the
    // empty label, and anything else shows the list.
    if (!m_arrived)
        m_stack->setCurrentIndex(0);
    else if (m_failed || m_model->rowCount() == 0)
        m_stack->setCurrentIndex(1);
    else
        m_stack->setCurrentIndex(2);
    const ScaleContext context = ScaleContext::of(this);
    const int columns = coachGridColumns(context.width);
    m_list->setFlow(columns > 1 ? QListView::LeftToRight : QListView::TopToBottom);
    m_list->setWrapping(columns > 1);
    // Example: at width 1000 the list wraps left to right in 3 columns, each grid cell a third of
    // the viewport width and 80 pixels high. With one column the grid size is cleared and items
    // stack top to bottom.
    m_list->setGridSize(columns > 1 ? QSize(m_list->viewport()->width() / columns, 80) : QSize());
}

void CoachesListScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // Resetting the model with its own rows makes views read data() again, which rebuilds each
        // status line in the new language.
        m_model->setCoaches(m_model->coaches());
    }
    QWidget::changeEvent(event);
}

void CoachesListScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Running relayout after the base handler keeps the column count and grid cells in step with
    // the new width.
    relayout();
}

}  // namespace torvel
