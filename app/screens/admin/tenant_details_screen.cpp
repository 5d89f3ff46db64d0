/*
 * Shows one gym's record and lets an administrator renew its package. The screen's constructor
 * builds the fixed widgets and the two live count tiles, then `listen` subscribes to the gym
 * document; each snapshot goes through `documentArrived` into `m_shown` and then `rebuild`.
 * `rebuild` makes the tiles that follow the record afresh, `retranslate` fills every text, contact
 * row and branch card, and `relayout` places the tiles in a grid sized from the window width.
 * `m_storedArrived` is shared by these steps: the renew button and the renewal dialog only work
 * once a stored document has been read. `QuotaManagementDialog` gets a copy of the shown record
 * and writes the new limits, and optionally zeroed usage counters, back to that document in one
 * update.
 */
#include "app/screens/admin/tenant_details_screen.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/models/document_keys.h"
#include "app/screens/admin/admin_service.h"
#include "app/screens/admin/coach_directory_screen.h"
#include "app/screens/admin/gym_logo_view.h"
#include "app/screens/admin/players_directory_screen.h"
#include "app/services/quota_rules.h"
#include "app/utils/app_bar.h"
#include "app/utils/app_icons.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/count_tile.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/scroll_page.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/state_page.h"
#include "app/utils/kit/styles.h"
#include "app/utils/painted_icons.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shared_callbacks.h"
#include "app/utils/spinner.h"
#include "app/utils/tappable_frame.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using app_icons::Glyph;
using kit::CountTile;
using kit::px;
using toolkit::Theme;

namespace {

QColor activeGreen() {
    return kit::green(800);
}
// The red of the supplements tile and of the checked reset box; the blue below marks the renewal
// dialog's title icon and its save button.
QColor detailsAlertRed() {
    return kit::red(700);
}
QColor renewBlue() {
    return kit::blue(700);
}

// The painter of a tile's glyph from the administration's icon set.
CountTile::GlyphPainter tileGlyph(Glyph glyph) {
    // The glyph is captured by value, so the painter stays usable after this call returns; colour,
    // size and pixel ratio are passed straight through to the icon set.
    return [glyph](const QColor& color, int size, qreal ratio) {
        return app_icons::glyph(glyph, color, size, ratio);
    };
}

// The object name is set only when one is given, so unnamed labels keep Qt's default empty name.
QLabel* makeLabel(const QFont& font, QWidget* parent, const QString& name = {}) {
    auto* label = new QLabel(parent);
    label->setFont(font);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

void clearLayout(QLayout* layout) {
    // Takes items from the front until the layout is empty; deleting a nested layout's item also
    // deletes that layout, because a Qt layout is its own layout item.
    while (QLayoutItem* item = layout->takeAt(0)) {
        // deleteLater leaves the widget's destruction to the event loop, so the widget stays valid
        // until control returns there.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        else if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

}  // namespace

// The number of tile columns for a page width: above 1100 gives 4, above 600 gives 3, anything
// else gives 2. For example, 800 gives 3, and exactly 600 gives 2.
int activityGridColumns(double width) {
    if (width > 1100)
        return 4;
    if (width > 600)
        return 3;
    return 2;
}

// ---------------------------------------------------------------------------------------------------------

QuotaManagementDialog::QuotaManagementDialog(QWidget* parent, const models::TenantModel& shown, double scale)
    : OverlayDialog(parent, scale), m_shown(shown) {
    setObjectName(QStringLiteral("quotaManagementDialog"));
    const auto& c = Theme::colors();
    // The card's width is kept between 380 and 480 scaled pixels, whatever the window's size.
    card()->setMinimumWidth(px(380, scale));
    card()->setMaximumWidth(px(480, scale));

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(px(10, scale));
    auto* titleIcon = new QLabel(card());
    titleIcon->setPixmap(app_icons::glyph(Glyph::Verified, renewBlue(), px(26, scale), 2.0));
    titleRow->addWidget(titleIcon);
    auto* title = makeLabel(Theme::titleLarge(scale), card(), QStringLiteral("quotaDialogTitle"));
    title->setText(toolkit::tr(QStringLiteral("title_renew_package_dialog")));
    titleRow->addWidget(title, 1);
    cardLayout()->addLayout(titleRow);

    auto* description = makeLabel(Theme::bodyMedium(scale), card());
    description->setWordWrap(true);
    description->setText(toolkit::tr(QStringLiteral("msg_renew_package_desc")));
    kit::setTextColor(description, c.onSurfaceVariant);
    cardLayout()->addWidget(description);

    // These four arrays run in parallel with m_fields: index 0 is courses (maxWorkouts), 1 is
    // diets and 2 is supplements. save reads m_fields[0..2] in this same order, so reordering one
    // array means reordering all of them.
    const QString labels[3] = {QStringLiteral("label_max_courses"), QStringLiteral("label_max_diet"),
                               QStringLiteral("label_max_supplements")};
    const qint64 maxima[3] = {shown.maxWorkouts, shown.maxDiets, shown.maxSupplements};
    const Glyph glyphs[3] = {Glyph::Fitness, Glyph::Diet, Glyph::Pill};
    const char* names[3] = {"maxCoursesField", "maxDietField", "maxSupplementsField"};
    for (int i = 0; i < 3; ++i) {
        m_fields[i] = new QLineEdit(card());
        m_fields[i]->setObjectName(QString::fromLatin1(names[i]));
        m_fields[i]->setText(QString::number(maxima[i]));
        // This is only a hint to the input method, not a validator. Whatever text the field holds
        // is handed to parseQuota, together with the shown limit, when the user saves.
        m_fields[i]->setInputMethodHints(Qt::ImhDigitsOnly);
        cardLayout()->addWidget(buildQuotaInput(toolkit::tr(labels[i]), m_fields[i], glyphs[i], scale));
    }

    auto* resetBox = new QFrame(card());
    resetBox->setObjectName(QStringLiteral("resetCountersBox"));
    auto* resetRow = new QHBoxLayout(resetBox);
    resetRow->setContentsMargins(px(8, scale), px(8, scale), px(8, scale), px(8, scale));
    m_reset = new QCheckBox(resetBox);
    m_reset->setObjectName(QStringLiteral("resetCountersCheck"));
    resetRow->addWidget(m_reset, 0, Qt::AlignTop);
    auto* resetTexts = new QVBoxLayout();
    resetTexts->setSpacing(px(2, scale));
    m_resetLabel = makeLabel(Theme::titleMedium(scale), resetBox);
    m_resetLabel->setText(toolkit::tr(QStringLiteral("label_reset_counters")));
    auto* resetSubtitle = makeLabel(Theme::bodyMedium(scale), resetBox);
    resetSubtitle->setWordWrap(true);
    resetSubtitle->setText(toolkit::tr(QStringLiteral("msg_reset_counters_desc")));
    kit::setTextColor(resetSubtitle, c.onSurfaceVariant);
    resetTexts->addWidget(m_resetLabel);
    resetTexts->addWidget(resetSubtitle);
    resetRow->addLayout(resetTexts, 1);
    cardLayout()->addWidget(resetBox);
    // When the box is checked, the label turns red, the indicator is filled red through a style
    // sheet, and the box gets a faint red background (6% alpha). When unchecked, the indicator's
    // sheet is cleared and the box goes transparent again.
    auto tintReset = [this, resetBox, scale] {
        const bool on = m_reset->isChecked();
        kit::setTextColor(m_resetLabel, on ? detailsAlertRed() : Theme::colors().onSurface);
        m_reset->setStyleSheet(
            on ? QStringLiteral("QCheckBox::indicator:checked { background: %1; border: %2px solid %1;"
                                " border-radius: %3px; }")
                     .arg(kit::css(detailsAlertRed()))
                     .arg(px(2, scale))
                     .arg(px(3, scale))
               : QString());
        kit::CardLook look;
        look.background = on ? kit::withAlpha(detailsAlertRed(), 0.06) : kit::transparent();
        look.border = kit::transparent();
        resetBox->setStyleSheet(kit::cardStyle(resetBox->objectName(), look, scale));
    };
    connect(m_reset, &QCheckBox::toggled, this, tintReset);
    // Run once by hand so that the look matches the initial unchecked state before any toggle
    // happens.
    tintReset();

    m_error = makeLabel(Theme::bodyMedium(scale), card(), QStringLiteral("quotaDialogError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px; padding: %4px;")
                               .arg(kit::css(c.error), kit::css(c.errorContainer))
                               .arg(kit::radiusSmall(scale))
                               .arg(kit::space(2, scale)));
    // The error label stays hidden until a save fails, and each new save hides it again before
    // writing.
    m_error->hide();
    cardLayout()->addWidget(m_error);

    auto* cancel = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_cancel"))), card());
    cancel->setObjectName(QStringLiteral("quotaCancelButton"));
    Theme::setVariant(cancel, "text");
    // Cancel closes the dialog without writing anything.
    connect(cancel, &QPushButton::clicked, this, [this] { closeDialog(this); });
    m_save = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_save"))), card());
    m_save->setObjectName(QStringLiteral("quotaSaveButton"));
    m_save->setStyleSheet(kit::filledButtonStyle(renewBlue(), scale));
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    setButtons({cancel, m_save});
}

QWidget* QuotaManagementDialog::buildQuotaInput(const QString& label, QLineEdit* field, Glyph glyph,
                                                double scale) {
    auto* box = new QWidget(card());
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(4, scale));
    auto* caption = makeLabel(Theme::labelLarge(scale), box);
    caption->setText(label);
    column->addWidget(caption);
    field->addAction(app_icons::icon(glyph, Theme::colors().onSurfaceVariant, px(20, scale)),
                     QLineEdit::LeadingPosition);
    field->setMinimumHeight(px(44, scale));
    column->addWidget(field);
    return box;
}

// m_saving drops a second click while an update is still awaited. The three limits always go into
// the update, and the usage counters join them only when reset is checked, so limits and counters
// change in a single write.
QCoro::Task<> QuotaManagementDialog::save() {
    if (m_saving)
        co_return;
    // The dialog may be destroyed while the update is pending, for example by the screen's
    // destructor. The guard lets the code after the await find that out before it touches any
    // member.
    QPointer<QuotaManagementDialog> self(this);
    const bool reset = m_reset->isChecked();
    namespace keys = models::tenant_keys;
    cloud::EncodableMap fields{
        {cloud::EncodableValue(keys::kMaxWorkouts),
         cloud::EncodableValue(std::int64_t(parseQuota(m_fields[0]->text(), m_shown.maxWorkouts)))},
        {cloud::EncodableValue(keys::kMaxDiets),
         cloud::EncodableValue(std::int64_t(parseQuota(m_fields[1]->text(), m_shown.maxDiets)))},
        {cloud::EncodableValue(keys::kMaxSupplements),
         cloud::EncodableValue(std::int64_t(parseQuota(m_fields[2]->text(), m_shown.maxSupplements)))},
    };
    if (reset) {
        // Each usage counter is set to zero in the same map, so a reset and the new limits are
        // stored together or not at all.
        for (const char* key : {keys::kUsedWorkouts, keys::kUsedDiets, keys::kUsedSupplements})
            fields[cloud::EncodableValue(key)] = cloud::EncodableValue(std::int64_t{0});
    }
    // The target is the id of the record copied when the dialog opened, not whatever the screen
    // shows now.
    const cloud::DocumentReference gym =
        cloud::Store::instance().collection(models::collections::kTenants).doc(m_shown.id.toStdString());
    // The button is disabled only after the field map is built, and it is enabled again on both
    // outcomes below.
    m_saving = true;
    m_save->setEnabled(false);
    m_error->hide();
    QString failure;
    try {
        co_await gym.update(std::move(fields));
    } catch (const std::exception& error) {
        failure = adminErrorText(error);
    }
    // Once the dialog is gone, nothing is left to report to, so the outcome is dropped silently.
    if (!self)
        co_return;
    m_saving = false;
    m_save->setEnabled(true);
    if (!failure.isEmpty()) {
        qDebug().noquote() << "Package renewal failed: " + failure;
        m_error->setText(QStringLiteral("Error: ") + failure);
        m_error->show();
        co_return;
    }
    // The host is read while the dialog is surely still alive, so the success message can be shown
    // on the screen after the dialog closes.
    QWidget* host = parentWidget();
    closeDialog(this);
    toolkit::MessageBar::show(host, toolkit::MessageKind::Success,
                              toolkit::tr(reset ? QStringLiteral("msg_renew_success_reset")
                                                : QStringLiteral("msg_renew_success_update")));
}

// ---------------------------------------------------------------------------------------------------------

TenantDetailsScreen::TenantDetailsScreen(const models::TenantModel& tenant, QWidget* parent)
    : QWidget(parent), m_shown(tenant) {
    setObjectName(QStringLiteral("tenantDetailsScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    const auto& c = Theme::colors();
    kit::setPageBackground(this, kit::pageBackground());

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    m_bar = new AppBar(m_shown.brandName, c.primary, true, this);
    m_bar->titleLabel()->setObjectName(QStringLiteral("detailsTitle"));
    m_renew = m_bar->addActionButton(QStringLiteral("renewPackageButton"));
    // The button stays disabled until rebuild finds that a stored document has been read
    // (m_storedArrived).
    m_renew->setEnabled(false);
    connect(m_renew, &QToolButton::clicked, this, [this] { showQuotaManagementDialog(); });
    page->addWidget(m_bar);

    const kit::ScrollPage body = kit::makeScrollPage(this, QStringLiteral("detailsHolder"),
                                                     QStringLiteral("detailsContent"), kit::pageBackground());
    m_scroll = body.scroll;
    m_scroll->setObjectName(QStringLiteral("detailsScroll"));
    m_content = body.content;
    m_column = new QVBoxLayout(m_content);
    page->addWidget(m_scroll, 1);

    // Header card.
    auto* header = m_header = new QFrame(m_content);
    header->setObjectName(QStringLiteral("ownerCard"));
    auto* headerRow = new QHBoxLayout(header);
    // The logo is created at the scale known at construction; retranslate sets its diameter again
    // on every later scale change.
    m_logo = new GymLogoView(px(72, m_scale), Glyph::Store, header);
    m_logo->setObjectName(QStringLiteral("gymLogo"));
    headerRow->addWidget(m_logo, 0, Qt::AlignTop);
    auto* headerTexts = new QVBoxLayout();
    headerTexts->setSpacing(0);
    m_ownerName = new QLabel(header);
    m_ownerName->setObjectName(QStringLiteral("ownerName"));
    m_ownerName->setStyleSheet(QStringLiteral("background: transparent;"));
    headerTexts->addWidget(m_ownerName);
    m_contactRows = new QVBoxLayout();
    m_contactRows->setSpacing(0);
    headerTexts->addLayout(m_contactRows);
    headerRow->addLayout(headerTexts, 1);
    m_column->addWidget(header);

    m_activityHeading = new QLabel(m_content);
    m_activityHeading->setObjectName(QStringLiteral("activityHeading"));
    m_column->addWidget(m_activityHeading);
    m_grid = new QGridLayout();
    m_column->addLayout(m_grid);

    auto* branchesRow = new QHBoxLayout();
    m_branchesHeading = new QLabel(m_content);
    m_branchesHeading->setObjectName(QStringLiteral("branchesHeading"));
    m_branchesBadge = new QLabel(m_content);
    m_branchesBadge->setObjectName(QStringLiteral("branchesBadge"));
    m_branchesBadge->setAlignment(Qt::AlignCenter);
    branchesRow->addWidget(m_branchesHeading, 1);
    branchesRow->addWidget(m_branchesBadge);
    m_column->addLayout(branchesRow);
    m_branchList = new QVBoxLayout();
    m_column->addLayout(m_branchList);
    m_column->addStretch(1);

    // Cards 2 and 3 keep their live queries for the screen's lifetime; the others follow the record.
    m_coachesCard = buildDetailedStatStream(
        QStringLiteral("label_coaches"), models::collections::kUsers, Glyph::People, kit::blue(700),
        [this] { openDirectory(true); }, true);
    m_coachesCard->setObjectName(QStringLiteral("coachesCard"));
    m_playersCard = buildDetailedStatStream(
        QStringLiteral("label_players"), models::collections::kPlayers, Glyph::Person, kit::teal(700),
        [this] { openDirectory(false); }, false);
    m_playersCard->setObjectName(QStringLiteral("playersCard"));

    // The order matters. styleHeader needs the header card, and rebuild places the two live tiles,
    // so both must already exist. listen comes last, so that the rebuild triggered by
    // documentArrived finds every widget in place.
    styleHeader();
    rebuild();
    listen();
}

// The renewal dialog covers the window, not this screen: it goes with the screen, so a renewal answered
// after the screen closed shows nothing.
TenantDetailsScreen::~TenantDetailsScreen() {
    delete m_quotaDialog;
}

void TenantDetailsScreen::listen() {
    // Without an id, no listener is registered and documentArrived never runs, so the screen keeps
    // showing the record it was handed.
    if (m_shown.id.isEmpty())
        return;
    // A snapshot delivered after the screen is destroyed finds self null and is dropped.
    QPointer<TenantDetailsScreen> self(this);
    // The registration is kept in m_gymListener, and `this` is passed as its context object.
    m_gymListener = cloud::Store::instance()
                        .collection(models::collections::kTenants)
                        .doc(m_shown.id.toStdString())
                        .listen(
                            this,
                            [self](const cloud::DocumentSnapshot& snapshot) {
                                if (self)
                                    self->documentArrived(snapshot);
                            },
                            [](const cloud::CloudError& error) {
                                qDebug().noquote()
                                    << "Gym document listener failed: " + QString::fromUtf8(error.what());
                            });
}

void TenantDetailsScreen::documentArrived(const cloud::DocumentSnapshot& snapshot) {
    // Passing a snapshot that no longer exists clears m_storedArrived, so rebuild disables renewal
    // while the last record read stays on display.
    if (!snapshot.exists) {
        // Deleted elsewhere (or never stored): show the record handed in; nothing is left to renew.
        m_storedArrived = false;
        rebuild();
        return;
    }
    try {
        // If fromMap throws, the assignment never happens. m_shown then keeps its previous value,
        // but renewal is disabled until a readable snapshot arrives.
        m_shown = models::TenantModel::fromMap(snapshot.data, QString::fromStdString(snapshot.id));
        m_storedArrived = true;
    } catch (const std::exception& error) {
        qDebug().noquote() << "Gym document could not be read: " + QString::fromUtf8(error.what());
        m_storedArrived = false;
    }
    rebuild();
}

void TenantDetailsScreen::showQuotaManagementDialog() {
    // At most one dialog is open at a time, and none opens before a stored document has been read.
    // The dialog gets a copy of m_shown, so its limits are those at opening time.
    if (!m_storedArrived || m_quotaDialog)
        return;
    m_quotaDialog = new QuotaManagementDialog(this, m_shown, m_scale);
    m_quotaDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_quotaDialog->open();
}

void TenantDetailsScreen::openDirectory(bool coaches) {
    const QString title = coaches ? coachesListTitle(m_shown.brandName) : playersListTitle(m_shown.brandName);
    // The coaches flag picks the directory type; both types get the gym id and a title built from
    // the brand name.
    QWidget* screen = coaches ? static_cast<QWidget*>(new CoachesListScreen(m_shown.id, title))
                              : static_cast<QWidget*>(new PlayersListScreen(m_shown.id, title));
    toolkit::Navigator::of(this)->push(screen);
}

QWidget* TenantDetailsScreen::buildContactRow(const QPixmap& glyph, const QString& text,
                                              const QString& copyText, const QString& name) {
    // Each contact row is a flat button. Its icon, text and copy glyph ignore the mouse, so a
    // click anywhere on the row reaches the button.
    auto* row = new QPushButton(m_content);
    row->setObjectName(name);
    row->setCursor(Qt::PointingHandCursor);
    row->setFlat(true);
    row->setAutoDefault(false);
    row->setLayoutDirection(layoutDirection());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(px(4, m_scale), px(4, m_scale), px(4, m_scale), px(4, m_scale));
    layout->setSpacing(px(8, m_scale));
    auto* icon = new QLabel(row);
    icon->setPixmap(glyph);
    auto* label = makeLabel(Theme::bodyMedium(m_scale), row);
    label->setText(text);
    label->setTextFormat(Qt::PlainText);
    auto* copy = new QLabel(row);
    copy->setPixmap(app_icons::glyph(Glyph::Copy, Theme::colors().primary, px(16, m_scale), 2.0));
    for (QLabel* part : {icon, label, copy})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon);
    layout->addWidget(label);
    layout->addWidget(copy);
    layout->addStretch(1);
    // The row's height follows its text: the label's natural height plus 10 scaled pixels.
    row->setMinimumHeight(label->sizeHint().height() + px(10, m_scale));
    row->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; border-radius: %1px; padding: 0;"
                       " text-align: left; min-height: 0; }"
                       "QPushButton:hover { background: %2; }")
            .arg(kit::radiusSmall(m_scale))
            .arg(kit::css(Theme::colors().surfaceVariant)));
    // A null copyText means "copy what is shown". Both callers pass QString(), which is null, so
    // the email or phone text itself is copied.
    const QString toCopy = copyText.isNull() ? text : copyText;
    connect(row, &QPushButton::clicked, this, [this, toCopy] {
        QApplication::clipboard()->setText(toCopy);
        toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                                  toolkit::tr(QStringLiteral("msg_copied")), 1000);
    });
    return row;
}

// Builds a tile fed by two live counts: all matching people, and those whose isActive field is
// false. Each count is stored in a dynamic property on the tile, and nothing is shown until both
// have arrived. For example, total 12 and inactive 3 show 12, split into 9 active and 3 frozen.
CountTile* TenantDetailsScreen::buildDetailedStatStream(const QString& labelKey, const char* collection,
                                                        Glyph glyph, const QColor& color,
                                                        std::function<void()> onTap, bool isCoach) {
    auto* card = new CountTile(color, tileGlyph(glyph), m_content);
    card->applyScale(m_scale);
    card->setProperty("labelKey", labelKey);
    card->setOnTap(std::move(onTap));
    card->setLoading();
    // Without a gym id, the tile stays in its loading state and no query is made.
    if (m_shown.id.isEmpty())
        return card;
    namespace user_keys = models::user_keys;
    cloud::Query query =
        cloud::Store::instance()
            .collection(collection)
            .where(user_keys::kTenantId, cloud::Op::Equal, cloud::EncodableValue(m_shown.id.toStdString()));
    if (isCoach)
        query = query.where(user_keys::kRole, cloud::Op::Equal, cloud::EncodableValue("coach"));
    // Two live counts, all and those whose flag is false, so that no document of the gym is held here.
    QPointer<CountTile> target(card);
    const cloud::Query frozen =
        query.where(user_keys::kIsActive, cloud::Op::Equal, cloud::EncodableValue(false));
    // The part names are string literals, so the pointers captured by the callbacks stay valid for
    // the program's life.
    for (const char* part : {"total", "inactive"}) {
        // The first letter alone tells the two part names apart: 't' for total, 'i' for inactive.
        const bool total = part[0] == 't';
        m_countListeners.push_back((total ? query : frozen)
                                       .listenCount(
                                           card,
                                           [target, part](std::int64_t count) {
                                               // The tile can be deleted while its count listener
                                               // still fires; the guarded pointer turns such calls
                                               // into no-ops.
                                               if (!target)
                                                   return;
                                               target->setProperty(part, static_cast<qint64>(count));
                                               const QVariant all = target->property("total");
                                               const QVariant inactive = target->property("inactive");
                                               if (!all.isValid() || !inactive.isValid())
                                                   return;
                                               target->setCount(all.toLongLong());
                                               showSplit(target, all.toLongLong(), inactive.toLongLong());
                                           },
                                           [labelKey](const cloud::CloudError& error) {
                                               qDebug().noquote()
                                                   << "Count of " + labelKey +
                                                          " failed: " + QString::fromUtf8(error.what());
                                           }));
    }
    // The list entry added here is replaced by rebuild's own list, which keeps these two tiles
    // among the cards it places.
    m_cards.append(card);
    return card;
}

// quotaState derives the figures shown: the count, a fill level, an exhausted flag, "used / max"
// text such as "3 / 10", and a label carrying the remaining number. The raw used and max values
// are also kept as properties.
CountTile* TenantDetailsScreen::buildQuotaCard(const QString& labelKey, Glyph glyph, const QColor& color,
                                               qint64 used, qint64 max) {
    auto* card = new CountTile(color, tileGlyph(glyph), m_content);
    card->applyScale(m_scale);
    card->setProperty("labelKey", labelKey);
    const QuotaState state = quotaState(used, max);
    card->setProperty("used", used);
    card->setProperty("max", max);
    QVariantMap arguments;
    arguments.insert(QStringLiteral("count"), state.remaining);
    card->setCount(state.used);
    card->setQuota(state.fill, state.exhausted, QStringLiteral("%1 / %2").arg(state.used).arg(state.max),
                   toolkit::tr(QStringLiteral("label_remaining"), arguments));
    return card;
}

CountTile* TenantDetailsScreen::buildStatCardSimple(const QString& labelKey, const QString& value) {
    auto* card = new CountTile(kit::purple(800), tileGlyph(Glyph::Branch), m_content);
    card->applyScale(m_scale);
    card->setProperty("labelKey", labelKey);
    card->setValue(value);
    return card;
}

// The active share is total minus inactive; for example, 12 and 3 give 9 active and 3 frozen.
void TenantDetailsScreen::showSplit(CountTile* card, qint64 total, qint64 inactive) {
    card->setSplit(total - inactive, toolkit::tr(QStringLiteral("label_active_person")), inactive,
                   toolkit::tr(QStringLiteral("label_frozen_person")));
}

void TenantDetailsScreen::rebuild() {
    // Cards that follow the record are built afresh; the two live count cards stay.
    for (CountTile* card : std::as_const(m_cards)) {
        if (card != m_coachesCard && card != m_playersCard)
            card->deleteLater();
    }
    // The list is cleared before the new tiles are built, so deleted tiles are never placed or
    // scaled again.
    m_cards.clear();
    auto* branches =
        buildStatCardSimple(QStringLiteral("label_branches_count"), QString::number(m_shown.branches.size()));
    branches->setObjectName(QStringLiteral("branchesCard"));
    auto* courses = buildQuotaCard(QStringLiteral("label_courses_quota"), Glyph::Fitness, kit::orange(800),
                                   m_shown.usedWorkouts, m_shown.maxWorkouts);
    courses->setObjectName(QStringLiteral("coursesQuotaCard"));
    auto* diets = buildQuotaCard(QStringLiteral("label_diet_quota"), Glyph::Diet, kit::green(800),
                                 m_shown.usedDiets, m_shown.maxDiets);
    diets->setObjectName(QStringLiteral("dietQuotaCard"));
    auto* supplements = buildQuotaCard(QStringLiteral("label_supplements_quota"), Glyph::Pill,
                                       detailsAlertRed(), m_shown.usedSupplements, m_shown.maxSupplements);
    supplements->setObjectName(QStringLiteral("supplementsQuotaCard"));
    // This is the grid order: relayout fills it row by row, so with 3 columns the branches,
    // coaches and players tiles make the first row, and the three quota tiles the second.
    m_cards = {branches, m_coachesCard, m_playersCard, courses, diets, supplements};
    // Renewal follows whether a stored document was last read successfully, and retranslate
    // switches the tooltip to match.
    m_renew->setEnabled(m_storedArrived);
    retranslate();
    relayout();
}

// The scale is stored first, because every later step reads m_scale to size texts, margins and
// tiles.
void TenantDetailsScreen::applyScale(double scale) {
    m_scale = scale;
    for (CountTile* card : std::as_const(m_cards))
        card->applyScale(scale);
    styleHeader();
    retranslate();
    relayout();
}

void TenantDetailsScreen::styleHeader() {
    const int margin = kit::space(4, m_scale);
    m_header->layout()->setContentsMargins(margin, margin, margin, margin);
    m_header->layout()->setSpacing(kit::space(4, m_scale));
    kit::CardLook look;
    look.radius = 16;
    m_header->setStyleSheet(kit::cardStyle(m_header->objectName(), look, m_scale));
}

void TenantDetailsScreen::retranslate() {
    const auto& c = Theme::colors();
    m_bar->setTitle(m_shown.brandName);
    m_renew->setIcon(app_icons::icon(Glyph::Tune, kit::white(), px(24, m_scale)));
    m_renew->setIconSize(QSize(px(24, m_scale), px(24, m_scale)));
    m_bar->applyScale(m_scale, 53);
    m_renew->setToolTip(toolkit::tr(m_storedArrived ? QStringLiteral("tooltip_renew_package")
                                                    : QStringLiteral("tooltip_renew_package_waiting")));

    if (m_shown.logoUrl && !m_shown.logoUrl->isEmpty())
        m_logo->showAddress(*m_shown.logoUrl);
    else
        m_logo->clear();
    m_logo->setDiameter(px(72, m_scale));
    QFont owner = Theme::titleLarge(m_scale);
    owner.setWeight(QFont::Bold);
    m_ownerName->setFont(owner);
    m_ownerName->setText(m_shown.ownerName);
    // The owner's name keeps to the reading side whatever script it is written in.
    m_ownerName->setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                              Qt::AlignAbsolute | Qt::AlignVCenter);
    // The contact rows and the branch list are emptied before they are rebuilt, so repeated calls
    // replace rows instead of stacking new ones under the old.
    clearLayout(m_contactRows);
    const int glyph = px(18, m_scale);
    m_contactRows->addWidget(buildContactRow(icons::mail(c.onSurfaceVariant, glyph).pixmap(glyph, glyph),
                                             m_shown.email, QString(), QStringLiteral("emailRow")));
    m_contactRows->addWidget(buildContactRow(app_icons::glyph(Glyph::Phone, c.onSurfaceVariant, glyph, 2.0),
                                             m_shown.phone, QString(), QStringLiteral("phoneRow")));

    for (QLabel* heading : {m_activityHeading, m_branchesHeading}) {
        heading->setFont(Theme::titleLarge(m_scale));
        kit::setTextColor(heading, c.onSurface);
    }
    m_activityHeading->setText(toolkit::tr(QStringLiteral("title_activity_details")));
    m_branchesHeading->setText(toolkit::tr(QStringLiteral("title_branches_list")));
    m_branchesBadge->setText(QString::number(m_shown.branches.size()));
    m_branchesBadge->setMinimumWidth(px(32, m_scale));
    kit::makeBadge(m_branchesBadge, c.primary, m_scale);
    m_branchesBadge->setFont(Theme::labelLarge(m_scale));

    for (CountTile* card : std::as_const(m_cards))
        card->setLabel(toolkit::tr(card->property("labelKey").toString()));
    // The live tiles keep their counts across rebuilds, but their split labels are translated
    // here, so the split is shown again in the current language.
    for (CountTile* card : {m_coachesCard, m_playersCard}) {
        if (card->property("total").isValid() && card->property("inactive").isValid())
            showSplit(card, card->property("total").toLongLong(), card->property("inactive").toLongLong());
    }

    clearLayout(m_branchList);
    // With no branches, a framed empty-state box stands in for the list.
    if (m_shown.branches.isEmpty()) {
        auto* empty = new kit::StatePage(kit::StatePage::Kind::Empty, m_content);
        empty->setObjectName(QStringLiteral("noBranchesBox"));
        empty->textLabel()->setObjectName(QStringLiteral("noBranchesText"));
        empty->setFramed(true);
        empty->setGlyphSize(40);
        empty->setGlyph(tileGlyph(Glyph::Branch));
        empty->setText(toolkit::tr(QStringLiteral("msg_no_branches_added")));
        empty->applyScale(m_scale);
        m_branchList->addWidget(empty);
    }
    for (int i = 0; i < m_shown.branches.size(); ++i) {
        auto* card = new QFrame(m_content);
        card->setObjectName(QStringLiteral("branchCard"));
        card->setStyleSheet(kit::cardStyle(card->objectName(), m_scale));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(px(16, m_scale), px(10, m_scale), px(16, m_scale), px(10, m_scale));
        row->setSpacing(px(12, m_scale));
        auto* icon = new QLabel(card);
        icon->setPixmap(app_icons::glyph(Glyph::Location, c.primary, px(26, m_scale), 2.0));
        row->addWidget(icon);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(0);
        auto* name = makeLabel(Theme::titleMedium(m_scale), card, QStringLiteral("branchName"));
        name->setTextFormat(Qt::PlainText);
        name->setText(m_shown.branches.at(i));
        // A branch name keeps to the reading side of the page whatever script it is written in.
        name->setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                           Qt::AlignAbsolute | Qt::AlignVCenter);
        QVariantMap arguments;
        // Branch numbers shown to the user start at 1, so the first branch (index 0) reads as
        // number 1.
        arguments.insert(QStringLiteral("number"), i + 1);
        auto* number = makeLabel(Theme::bodyMedium(m_scale), card, QStringLiteral("branchNumber"));
        number->setText(toolkit::tr(QStringLiteral("label_branch_number"), arguments));
        kit::setTextColor(number, c.onSurfaceVariant);
        texts->addWidget(name);
        texts->addWidget(number);
        row->addLayout(texts, 1);
        m_branchList->addWidget(card);
    }
}

void TenantDetailsScreen::relayout() {
    const ScaleContext context = ScaleContext::of(this);
    // The window width from the scale context is preferred; the widget's own width is used only
    // when the context reports none.
    const double width = context.width > 0 ? context.width : static_cast<double>(this->width());
    const int margin = px(width > 900 ? 24 : 16, m_scale);
    m_column->setContentsMargins(margin, margin, margin, margin);
    m_column->setSpacing(px(16, m_scale));
    // Wide pages (over 900) are capped at 1000 pixels of content, and 12 pixels are left free for
    // a visible vertical scroll bar.
    const int contentWidth = width > 900 ? std::min(1000, static_cast<int>(width)) : static_cast<int>(width);
    m_content->setFixedWidth(
        std::max(0, contentWidth - (m_scroll->verticalScrollBar()->isVisible() ? 12 : 0)));

    const int columns = activityGridColumns(width);
    const int spacing = px(12, m_scale);
    m_grid->setSpacing(spacing);
    // The cards stay; only the layout's items for them go, each deleted, before they are placed again.
    while (m_grid->count() > 0)
        delete m_grid->takeAt(0);
    const int inner = m_content->width() - 2 * margin;
    // A cell is never narrower than 80 pixels, and its height is its width divided by 0.85. For
    // example, content 800 wide with margin 16 and spacing 12 in three columns gives an inner
    // width of 768, cells (768 − 24) / 3 = 248 wide, and heights of 291.
    const int cellWidth = std::max(80, (inner - (columns - 1) * spacing) / columns);
    const int cellHeight = static_cast<int>(cellWidth / 0.85);
    for (int i = 0; i < m_cards.size(); ++i) {
        m_cards[i]->setFixedSize(cellWidth, cellHeight);
        m_grid->addWidget(m_cards[i], i / columns, i % columns);
    }
}

void TenantDetailsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Every size follows the window's scale, the cards' included.
    const double scale = ScaleContext::of(this).scale;
    // A changed scale restyles everything through applyScale; a plain resize at the same scale
    // only places the tiles again.
    if (!qFuzzyCompare(scale, m_scale))
        applyScale(scale);
    else
        relayout();
}

void TenantDetailsScreen::changeEvent(QEvent* event) {
    // Card texts are set when the cards are built, so a new language builds them again.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        rebuild();
    QWidget::changeEvent(event);
}

}  // namespace torvel

#include "moc_tenant_details_screen.cpp"
