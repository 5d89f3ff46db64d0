/*
 * A screen for managing advertisements: a top bar with a title and an add button (replaced by a
 * spinner while saving), over a stack of a loading spinner, a grid of ad cards and an empty page.
 * The constructor builds the widgets, starts a live listener on the ads query that fills the model
 * and chooses between grid and empty page, and reads the gyms once for the editor's target
 * choices. Adding or editing goes through `openAdDialog` into `save`, which writes the ad and may
 * send a notification. Card parts reach `onCardClicked` to toggle, edit or delete. Cell sizes are
 * recomputed whenever the screen or the grid's viewport is resized.
 */
#include "app/screens/admin/manage_ads_screen.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "app/models/document_keys.h"
#include "app/models/document_reader.h"
#include "app/screens/admin/ad_campaign.h"
#include "app/screens/admin/ad_card_delegate.h"
#include "app/screens/admin/ad_service.h"
#include "app/services/refusal_text.h"
#include "app/utils/app_icons.h"
#include "app/utils/dialog_answer.h"
#include "app/utils/image_picker.h"
#include "app/utils/kit/card_grid.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/state_page.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/spinner.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using toolkit::Theme;

namespace {

// The tab's colour: its top bar and its spinner.
QColor indigo() {
    return kit::indigo(500);
}

// A single function-local driver shared by every screen; it is empty unless a test sets it, and
// when set it is handed each editor dialog.
ManageAdsScreen::DialogDriver& dialogDriver() {
    static ManageAdsScreen::DialogDriver driver;
    return driver;
}

QString errorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

}  // namespace

void ManageAdsScreen::setDialogDriverForTesting(DialogDriver driver) {
    dialogDriver() = std::move(driver);
}

ManageAdsScreen::ManageAdsScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("manageAdsScreen"));
    // The form is filled before any widget exists, so `m_form` is valid from the start.
    resetForm();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_topBar = new QWidget(this);
    m_topBar->setObjectName(QStringLiteral("adsTopBar"));
    m_topBar->setAttribute(Qt::WA_StyledBackground, true);
    kit::setPageBackground(m_topBar, kit::readableUnderWhite(indigo()));
    auto* bar = new QHBoxLayout(m_topBar);
    m_title = new QLabel(m_topBar);
    m_title->setAlignment(Qt::AlignCenter);
    kit::setTextColor(m_title, kit::white());
    m_add = new QToolButton(m_topBar);
    m_add->setObjectName(QStringLiteral("addAdButton"));
    m_add->setAutoRaise(true);
    m_add->setCursor(Qt::PointingHandCursor);
    connect(m_add, &QToolButton::clicked, this, [this] { openAdDialog(); });
    m_savingSpinner = new Spinner(kit::white(), 22, m_topBar);
    m_savingSpinner->hide();
    // The title stays centred: a spacer as wide as the action sits on the other side.
    auto* balance = new QWidget(m_topBar);
    balance->setObjectName(QStringLiteral("adsTopBarBalance"));
    bar->addWidget(balance);
    bar->addWidget(m_title, 1);
    bar->addWidget(m_savingSpinner);
    bar->addWidget(m_add);
    column->addWidget(m_topBar);

    m_stack = new QStackedWidget(this);
    auto* loadingPage = new QWidget(m_stack);
    auto* loadingColumn = new QVBoxLayout(loadingPage);
    m_loading = new Spinner(indigo(), 36, loadingPage, 3.5);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(m_loading, 0, Qt::AlignCenter);
    loadingColumn->addStretch(1);
    m_grid = new QListView(m_stack);
    m_grid->setObjectName(QStringLiteral("adsGrid"));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setFlow(QListView::LeftToRight);
    m_grid->setWrapping(true);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setMovement(QListView::Static);
    // Every card takes the same cell, set in `relayout`.
    m_grid->setUniformItemSizes(true);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setFocusPolicy(Qt::NoFocus);
    m_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setMouseTracking(true);
    m_model = new AdListModel(this);
    m_delegate = new AdCardDelegate(this);
    m_grid->setModel(m_model);
    m_grid->setItemDelegate(m_delegate);
    connect(m_delegate, &AdCardDelegate::partClicked, this, &ManageAdsScreen::onCardClicked);
    // The filter lets `eventFilter` catch the viewport's resizes.
    m_grid->viewport()->installEventFilter(this);
    m_empty = new kit::StatePage(kit::StatePage::Kind::Empty, m_stack);
    m_empty->setObjectName(QStringLiteral("noAdsPage"));
    m_empty->setGlyph([](const QColor& color, int size, qreal ratio) {
        return app_icons::glyph(app_icons::Glyph::Campaign, color, size, ratio);
    });
    // The loading page is added first, so it is the page shown until the first snapshot arrives.
    m_stack->addWidget(loadingPage);
    m_stack->addWidget(m_grid);
    m_stack->addWidget(m_empty);
    column->addWidget(m_stack, 1);

    retranslate();
    listen();
    fetchTenants();
}

void ManageAdsScreen::listen() {
    QPointer<ManageAdsScreen> self(this);
    m_listener = ads::adsQuery().listen(
        this,
        [self](const cloud::QuerySnapshot& snapshot) {
            if (!self)
                return;
            self->m_arrived = true;
            self->m_model->setDocuments(snapshot.documents);
            // An empty snapshot shows the empty page and any other shows the grid. Errors are only
            // logged, so if the first read fails the loading page stays.
            self->m_stack->setCurrentWidget(snapshot.documents.empty() ? static_cast<QWidget*>(self->m_empty)
                                                                       : static_cast<QWidget*>(self->m_grid));
        },
        [](const cloud::CloudError& error) {
            qDebug().noquote() << QStringLiteral("Advertisements could not be read: ") +
                                      QString::fromUtf8(error.what());
        });
}

QCoro::Task<> ManageAdsScreen::fetchTenants() {
    QPointer<ManageAdsScreen> self(this);
    try {
        const cloud::QuerySnapshot tenants =
            co_await cloud::Store::instance().collection(models::collections::kTenants).get();
        if (!self)
            co_return;
        // A choice with no gym id and an empty name always heads the list, before the gyms read
        // from the store.
        QList<GymChoice> choices{{std::nullopt, QString()}};
        for (const auto& tenant : tenants.documents) {
            const models::DocumentReader read("tenants", tenant.data);
            const auto* value = read.value(models::tenant_keys::kBrandName);
            const auto* brand = value != nullptr ? value->getIf<std::string>() : nullptr;
            // A gym whose brand name is missing or not a string gets the translated default name.
            choices.append({QString::fromStdString(tenant.id),
                            brand != nullptr ? QString::fromStdString(*brand)
                                             : toolkit::tr(QStringLiteral("gym_default_name"))});
        }
        // The choices are replaced only on success; if the read throws, `m_gyms` keeps what it
        // held.
        m_gyms = std::move(choices);
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("Error fetching tenants: ") + errorText(error);
    }
}

QCoro::Task<std::optional<QStringList>> ManageAdsScreen::fetchBranches(QString tenantId) {
    QPointer<ManageAdsScreen> self(this);
    try {
        const cloud::DocumentSnapshot tenant = co_await cloud::Store::instance()
                                                   .collection(models::collections::kTenants)
                                                   .doc(tenantId.toStdString())
                                                   .get();
        // A missing gym or a destroyed screen yields nullopt, which differs from an empty list for
        // a gym that has no branches.
        if (!self || !tenant.exists)
            co_return std::nullopt;
        QStringList branches;
        const models::DocumentReader read("tenants", tenant.data);
        const auto* value = read.value(models::tenant_keys::kBranches);
        if (const auto* list = value != nullptr ? value->getIf<cloud::EncodableList>() : nullptr) {
            for (const auto& branch : *list) {
                // Entries that are not strings are skipped.
                if (const auto* name = branch.getIf<std::string>())
                    branches.append(QString::fromStdString(*name));
            }
        }
        co_return branches;
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("Error fetching branches: ") + errorText(error);
    }
    // A failed read also yields nullopt, so callers keep whatever branch choices they had.
    co_return std::nullopt;
}

void ManageAdsScreen::resetForm() {
    m_form = ads::AdForm::fresh(toolkit::Clock::now());
}

QCoro::Task<> ManageAdsScreen::openAdDialog(std::optional<models::AdModel> adToEdit) {
    QPointer<ManageAdsScreen> self(this);
    QString picked;
    // A new ad starts with picking its image; cancelling the picker (an empty path) ends the flow
    // before any dialog opens.
    if (!adToEdit) {
        resetForm();
        const QString title = toolkit::tr(QStringLiteral("add_ad_button"));
        picked = co_await pickImageFile(this, title);
        if (!self || picked.isEmpty())
            co_return;
    } else {
        m_form = ads::AdForm::of(*adToEdit);
        // When editing, the branches of the ad's target gym are loaded; if that fails, the form
        // keeps the branches it was given.
        if (adToEdit->targetTenantId) {
            const std::optional<QStringList> branches = co_await fetchBranches(*adToEdit->targetTenantId);
            if (!self)
                co_return;
            if (branches)
                m_form.branchChoices = *branches;
        }
    }
    const double scale = ScaleContext::of(this).scale;
    auto* dialog = new AdEditorDialog(this, m_form, m_gyms, adToEdit, scale);
    // The loader holds only a guarded pointer and yields nullopt once the screen is gone.
    dialog->setBranchLoader([self](QString tenantId) -> QCoro::Task<std::optional<QStringList>> {
        if (!self)
            co_return std::nullopt;
        co_return co_await self->fetchBranches(tenantId);
    });
    dialog->setImagePicker([dialog]() -> QCoro::Task<QString> {
        const QString title = toolkit::tr(QStringLiteral("ads_management_title"));
        co_return co_await pickImageFile(dialog, title);
    });
    QPointer<AdEditorDialog> guard(dialog);
    // The test driver runs queued, so it reaches the dialog only after `dialogAnswer` has opened
    // it, and only if the dialog still exists.
    if (dialogDriver())
        QMetaObject::invokeMethod(
            dialog,
            [guard] {
                if (guard && dialogDriver())
                    dialogDriver()(guard);
            },
            Qt::QueuedConnection);
    const int answer = co_await dialogAnswer(dialog, this);
    // The screen and the dialog may both be gone once the answer arrives, hence the two guards.
    if (!self)
        co_return;
    std::optional<ads::AdForm> confirmed;
    if (guard) {
        if (picked.isEmpty())
            picked = guard->pickedFile();  // a new advertisement keeps the file picked before the dialog
        if (answer == QDialog::Accepted)
            confirmed = guard->form();
    }
    // A cancelled or vanished dialog resets the form and saves nothing.
    if (!confirmed) {
        resetForm();
        co_return;
    }
    m_form = std::move(*confirmed);
    co_await save(std::move(adToEdit), picked);
}

QCoro::Task<> ManageAdsScreen::save(std::optional<models::AdModel> adToEdit, QString pickedFile) {
    QPointer<ManageAdsScreen> self(this);
    // The spinner replaces the add button for the whole save, including any notification.
    setSaving(true);
    try {
        const bool editing = adToEdit.has_value();
        // The body is read before the await, as `m_form` may change while the save is pending.
        const QString body = m_form.notificationBody;
        const models::AdModel saved =
            co_await ads::saveAd(m_form, adToEdit, pickedFile, toolkit::Clock::now());
        if (self)
            showMessage(
                toolkit::tr(editing ? QStringLiteral("saved_success") : QStringLiteral("ad_added_success")),
                true);
        if (saved.sendNotification)
            co_await sendTargetedNotification(self, saved, saved.imageUrl, body);
        if (self)
            resetForm();
    } catch (const std::exception& error) {
        // A failed save reports its refusal text; the form is kept, so nothing typed is lost.
        if (self)
            showMessage(toolkit::tr(QStringLiteral("save_failed_error"),
                                    {{QStringLiteral("error"), refusalText(error)}}),
                        false);
    }
    if (self)
        setSaving(false);
}

QCoro::Task<> ManageAdsScreen::sendTargetedNotification(QPointer<ManageAdsScreen> self, models::AdModel ad,
                                                        QString imageUrl, QString body) {
    const ads::CampaignResult result = co_await ads::sendTargetedNotification(ad, imageUrl, body);
    // The ad is marked as sent only when at least one message was delivered; a failure to mark it
    // is only logged.
    if (result.delivered > 0) {
        try {
            co_await ads::markNotificationSent(ad.id);
        } catch (const std::exception& error) {
            qDebug().noquote() << QStringLiteral("Notification Error: ") + errorText(error);
        }
    }
    // The message ends with the delivered count, e.g. "(12)".
    if (self && result.sent)
        self->showMessage(toolkit::tr(QStringLiteral("notification_sent_success")) + QStringLiteral(" (") +
                              QString::number(result.delivered) + QStringLiteral(")"),
                          true);
}

QCoro::Task<> ManageAdsScreen::toggleAdStatus(QString adId, bool isActive) {
    try {
        // The ad is written with the opposite of its current state; the card then updates through
        // the live listener.
        co_await ads::setAdActive(adId, !isActive);
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("Error: ") + errorText(error);
    }
}

QCoro::Task<> ManageAdsScreen::deleteAd(QString adId, QString imageUrl) {
    QPointer<ManageAdsScreen> self(this);
    const QString title = toolkit::tr(QStringLiteral("delete_confirm_title"));
    const QString message = toolkit::tr(QStringLiteral("delete_confirm_msg"));
    const QString cancel = toolkit::tr(QStringLiteral("cancel"));
    // The confirm button reuses the title as its label and is shown in the destructive tone.
    const bool confirmed = co_await toolkit::confirm(
        this, title, message, title, cancel, ScaleContext::of(this).scale, toolkit::ConfirmTone::Destructive);
    if (!confirmed || !self)
        co_return;
    try {
        // The image address goes along so the service can remove the image together with the ad.
        co_await ads::deleteAd(adId, imageUrl);
        if (self)
            showMessage(toolkit::tr(QStringLiteral("ad_deleted_success")), true);
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("Error: ") + errorText(error);
    }
}

void ManageAdsScreen::onCardClicked(int row, int part) {
    // Clicks on rows outside the model's range are ignored.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const models::AdModel ad = m_model->ad(row);
    switch (static_cast<AdCardDelegate::Part>(part)) {
        case AdCardDelegate::Part::Switch:
            toggleAdStatus(ad.id, ad.isActive);
            break;
        case AdCardDelegate::Part::Edit:
            openAdDialog(ad);
            break;
        case AdCardDelegate::Part::Delete:
            deleteAd(ad.id, ad.imageUrl);
            break;
        default:
            break;
    }
}

void ManageAdsScreen::setSaving(bool saving) {
    m_saving = saving;
    m_add->setVisible(!saving);
    m_savingSpinner->setVisible(saving);
}

void ManageAdsScreen::showMessage(const QString& text, bool success) {
    toolkit::MessageBar::show(this, success ? toolkit::MessageKind::Success : toolkit::MessageKind::Error,
                              text);
}

void ManageAdsScreen::retranslate() {
    m_title->setText(toolkit::tr(QStringLiteral("ads_management_title")));
    m_add->setToolTip(toolkit::tr(QStringLiteral("add_ad_button")));
    m_empty->setText(toolkit::tr(QStringLiteral("no_ads_yet")));
    // The empty page's action opens the same dialog as the add button.
    m_empty->setAction(toolkit::tr(QStringLiteral("add_ad_button")), [this] { openAdDialog(); });
    relayout();
}

void ManageAdsScreen::relayout() {
    const ScaleContext context = ScaleContext::of(this);
    const double s = context.scale;
    m_topBar->setFixedHeight(kit::px(56, s));
    m_topBar->layout()->setContentsMargins(kit::px(12, s), 0, kit::px(12, s), 0);
    QFont title = Theme::titleLarge(s);
    title.setWeight(QFont::Bold);
    m_title->setFont(title);
    const int icon = kit::px(26, s);
    m_add->setIcon(
        QIcon(app_icons::glyph(app_icons::Glyph::AddImage, kit::white(), icon, devicePixelRatioF())));
    m_add->setIconSize(QSize(icon, icon));
    m_add->setFixedSize(kit::px(44, s), kit::px(44, s));
    if (auto* balance = m_topBar->findChild<QWidget*>(QStringLiteral("adsTopBarBalance")))
        balance->setFixedWidth(m_add->width());

    // The cards share the grid's whole width, by the columns every grid of cards takes at this width; each
    // card is 1.5 times as wide as tall inside an 8-pixel margin.
    const kit::CardGrid cells =
        kit::cardGrid(kit::usableWidth(m_grid), kit::columnsFor(context.width), 1.5, kit::px(16, s));
    // If neither the cell nor the scale has changed, nothing is laid out again; this also ends the
    // loop in which a new grid size resizes the viewport and calls `relayout` once more.
    if (cells.cell == m_grid->gridSize() && qFuzzyCompare(s, m_delegate->scale()))
        return;
    m_delegate->setScale(s);
    m_delegate->setCellSize(cells.cell);
    m_grid->setGridSize(cells.cell);
    m_grid->doItemsLayout();
}

void ManageAdsScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

bool ManageAdsScreen::eventFilter(QObject* watched, QEvent* event) {
    // The cells follow the grid's own width, known only once the grid itself has been resized.
    if (watched == m_grid->viewport() && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void ManageAdsScreen::resizeEvent(QResizeEvent* event) {
    // The base class handles the event first, then the cells follow the new width.
    QWidget::resizeEvent(event);
    relayout();
}

}  // namespace torvel

#include "moc_manage_ads_screen.cpp"
