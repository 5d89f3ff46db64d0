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
#include "app/screens/admin/admin_gym_icons.h"
#include "app/screens/admin/admin_service.h"
#include "app/screens/admin/coach_directory_screen.h"
#include "app/screens/admin/gym_logo_view.h"
#include "app/screens/admin/players_directory_screen.h"
#include "app/services/quota_rules.h"
#include "app/utils/app_bar.h"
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
using gym_icons::Glyph;
using toolkit::Theme;

namespace {

const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kRed(0xD3, 0x2F, 0x2F);
const QColor kBlue(0x19, 0x76, 0xD2);
const QColor kOrange(0xEF, 0x6C, 0x00);
const QColor kPurple(0x6A, 0x1B, 0x9A);
const QColor kTeal(0x00, 0x79, 0x6B);

int px(int logical, double scale) {
    return Theme::scaled(logical, scale);
}

QString rgba(const QColor& color) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 2);
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(alpha);
    return color;
}

QLabel* makeLabel(const QFont& font, QWidget* parent, const QString& name = {}) {
    auto* label = new QLabel(parent);
    label->setFont(font);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        else if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

// A flat quota bar painted in one colour over a faint track.
class QuotaBar : public QWidget {
  public:
    explicit QuotaBar(QWidget* parent) : QWidget(parent) { setFixedHeight(8); }
    void set(double fill, const QColor& color) {
        m_fill = fill;
        m_color = color;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const double radius = height() / 2.0;
        p.setBrush(withAlpha(m_color, 0.15));
        p.drawRoundedRect(rect(), radius, radius);
        if (m_fill > 0) {
            QRectF bar(0, 0, width() * m_fill, height());
            if (layoutDirection() == Qt::RightToLeft)
                bar.moveRight(width());
            p.setBrush(m_color);
            p.drawRoundedRect(bar, radius, radius);
        }
    }

  private:
    double m_fill = 0;
    QColor m_color;
};

}  // namespace

int activityGridColumns(double width) {
    if (width > 1100)
        return 4;
    if (width > 600)
        return 3;
    return 2;
}

// The card the count, quota and plain cards share.
class StatCard : public TappableFrame {
  public:
    StatCard(const QColor& color, Glyph glyph, double scale, QWidget* parent)
        : TappableFrame(parent), m_color(color) {
        setAttribute(Qt::WA_StyledBackground, true);
        setProperty("statCard", true);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(px(16, scale), px(16, scale), px(16, scale), px(16, scale));
        column->setSpacing(px(6, scale));
        m_icon = new QLabel(this);
        const int disc = px(44, scale);
        QPixmap badge(QSize(disc, disc) * 2);
        badge.setDevicePixelRatio(2);
        badge.fill(Qt::transparent);
        {
            QPainter p(&badge);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(color, 0.12));
            p.drawEllipse(QRectF(0, 0, disc, disc));
            const int glyphSize = disc * 55 / 100;
            p.drawPixmap((disc - glyphSize) / 2, (disc - glyphSize) / 2,
                         gym_icons::pixmap(glyph, color, glyphSize));
        }
        m_icon->setPixmap(badge);
        m_icon->setStyleSheet(QStringLiteral("background: transparent;"));
        column->addWidget(m_icon, 0, Qt::AlignHCenter);
        column->addStretch(1);
        m_value = makeLabel(Theme::headline(scale), this, QStringLiteral("statValue"));
        QFont big = Theme::headline(scale);
        big.setPixelSize(px(34, scale));
        big.setWeight(QFont::Bold);
        m_value->setFont(big);
        m_value->setAlignment(Qt::AlignCenter);
        m_value->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
        column->addWidget(m_value);
        m_spinner = new Spinner(color, px(26, scale), this);
        m_spinner->setObjectName(QStringLiteral("statSpinner"));
        m_spinner->hide();
        column->addWidget(m_spinner, 0, Qt::AlignHCenter);
        m_label = makeLabel(Theme::titleMedium(scale), this, QStringLiteral("statLabel"));
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setWordWrap(true);
        m_label->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(Theme::colors().onSurface.name()));
        column->addWidget(m_label);

        m_counts = new QWidget(this);
        auto* counts = new QHBoxLayout(m_counts);
        counts->setContentsMargins(0, px(4, scale), 0, 0);
        counts->setSpacing(px(8, scale));
        m_active = makeLabel(Theme::labelSmall(scale), m_counts, QStringLiteral("activeCount"));
        m_inactive = makeLabel(Theme::labelSmall(scale), m_counts, QStringLiteral("frozenCount"));
        for (auto [label, tint] : {std::pair{m_active, kGreen}, std::pair{m_inactive, kRed}}) {
            label->setAlignment(Qt::AlignCenter);
            label->setStyleSheet(
                QStringLiteral("color: %1; background: %2; border-radius: %3px; padding: %4px %5px;")
                    .arg(tint.name(), rgba(withAlpha(tint, 0.10)))
                    .arg(px(8, scale))
                    .arg(px(3, scale))
                    .arg(px(8, scale)));
            counts->addWidget(label, 1);
        }
        m_counts->hide();
        column->addWidget(m_counts);

        m_quota = new QWidget(this);
        auto* quota = new QVBoxLayout(m_quota);
        quota->setContentsMargins(0, px(4, scale), 0, 0);
        quota->setSpacing(px(4, scale));
        m_bar = new QuotaBar(m_quota);
        m_bar->setObjectName(QStringLiteral("quotaBar"));
        m_bar->setFixedHeight(px(8, scale));
        quota->addWidget(m_bar);
        m_usage = makeLabel(Theme::bodyMedium(scale), m_quota, QStringLiteral("quotaUsage"));
        m_usage->setAlignment(Qt::AlignCenter);
        m_usage->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                   .arg(Theme::colors().onSurfaceVariant.name()));
        quota->addWidget(m_usage);
        m_remaining = makeLabel(Theme::labelLarge(scale), m_quota, QStringLiteral("quotaRemaining"));
        m_remaining->setAlignment(Qt::AlignCenter);
        quota->addWidget(m_remaining);
        m_quota->hide();
        column->addWidget(m_quota);
        column->addStretch(1);
        setStyle(false);
    }

    void setTapAction(std::function<void()> action) {
        setOnTap(std::move(action));
        setStyle(false);
    }
    void setLabel(const QString& text) { m_label->setText(text); }
    void setValue(const QString& text) {
        m_spinner->hide();
        m_value->show();
        m_value->setText(text);
    }
    void setLoading() {
        m_value->hide();
        m_spinner->show();
    }
    // Shown only when both are known.
    void setCounts(qint64 active, qint64 inactive, const QString& activeText, const QString& inactiveText) {
        m_activeCount = active;
        m_inactiveCount = inactive;
        m_activeText = activeText;
        m_inactiveText = inactiveText;
        m_active->setText(QStringLiteral("%1 %2").arg(active).arg(activeText));
        m_inactive->setText(QStringLiteral("%1 %2").arg(inactive).arg(inactiveText));
        m_counts->show();
    }
    void setQuota(const QuotaState& state, const QString& remainingText) {
        setValue(QString::number(state.used));
        const QColor color = state.exhausted ? kRed : m_color;
        m_bar->set(state.fill, color);
        m_usage->setText(QStringLiteral("%1 / %2").arg(state.used).arg(state.max));
        m_remaining->setText(remainingText);
        m_remaining->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                       .arg((state.exhausted ? kRed : kGreen).name()));
        m_exhausted = state.exhausted;
        m_quota->show();
    }
    bool exhausted() const { return m_exhausted; }
    QString valueText() const { return m_value->isVisible() ? m_value->text() : QString(); }
    bool loading() const { return !m_spinner->isHidden(); }
    QString usageText() const { return m_usage->text(); }
    QString remainingText() const { return m_remaining->text(); }
    double fill() const { return m_fillShown; }

  protected:
    void enterEvent(QEnterEvent* event) override {
        setStyle(true);
        QFrame::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        setStyle(false);
        QFrame::leaveEvent(event);
    }

  private:
    void setStyle(bool hovered) {
        const auto& c = Theme::colors();
        const bool lifted = hovered && isTappable();
        setStyleSheet(
            QStringLiteral(
                "QFrame[statCard=\"true\"] { background: %1; border: 1px solid %2; border-radius: 16px; }"
                "QFrame[statCard=\"true\"]:focus { border: 2px solid %3; }")
                .arg(lifted ? rgba(withAlpha(m_color, 0.06)) : c.surface.name(),
                     lifted ? rgba(withAlpha(m_color, 0.5)) : c.outlineVariant.name(), m_color.name()));
    }

    QColor m_color;
    QLabel* m_icon = nullptr;
    QLabel* m_value = nullptr;
    Spinner* m_spinner = nullptr;
    QLabel* m_label = nullptr;
    QWidget* m_counts = nullptr;
    QLabel* m_active = nullptr;
    QLabel* m_inactive = nullptr;
    QWidget* m_quota = nullptr;
    QuotaBar* m_bar = nullptr;
    QLabel* m_usage = nullptr;
    QLabel* m_remaining = nullptr;
    qint64 m_activeCount = 0;
    qint64 m_inactiveCount = 0;
    QString m_activeText;
    QString m_inactiveText;
    bool m_exhausted = false;
    double m_fillShown = 0;
};

// ---------------------------------------------------------------------------------------------------------

QuotaManagementDialog::QuotaManagementDialog(QWidget* parent, const models::TenantModel& shown, double scale)
    : OverlayDialog(parent, scale), m_shown(shown) {
    setObjectName(QStringLiteral("quotaManagementDialog"));
    const auto& c = Theme::colors();
    card()->setMinimumWidth(px(380, scale));
    card()->setMaximumWidth(px(480, scale));

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(px(10, scale));
    auto* titleIcon = new QLabel(card());
    titleIcon->setPixmap(gym_icons::pixmap(Glyph::Verified, kBlue, px(26, scale)));
    titleRow->addWidget(titleIcon);
    auto* title = makeLabel(Theme::titleLarge(scale), card(), QStringLiteral("quotaDialogTitle"));
    title->setText(toolkit::tr(QStringLiteral("title_renew_package_dialog")));
    titleRow->addWidget(title, 1);
    cardLayout()->addLayout(titleRow);

    auto* description = makeLabel(Theme::bodyMedium(scale), card());
    description->setWordWrap(true);
    description->setText(toolkit::tr(QStringLiteral("msg_renew_package_desc")));
    description->setStyleSheet(QStringLiteral("color: %1;").arg(c.onSurfaceVariant.name()));
    cardLayout()->addWidget(description);

    const QString labels[3] = {QStringLiteral("label_max_courses"), QStringLiteral("label_max_diet"),
                               QStringLiteral("label_max_supplements")};
    const qint64 maxima[3] = {shown.maxWorkouts, shown.maxDiets, shown.maxSupplements};
    const Glyph glyphs[3] = {Glyph::Fitness, Glyph::Diet, Glyph::Pill};
    const char* names[3] = {"maxCoursesField", "maxDietField", "maxSupplementsField"};
    for (int i = 0; i < 3; ++i) {
        m_fields[i] = new QLineEdit(card());
        m_fields[i]->setObjectName(QString::fromLatin1(names[i]));
        m_fields[i]->setText(QString::number(maxima[i]));
        m_fields[i]->setInputMethodHints(Qt::ImhDigitsOnly);
        cardLayout()->addWidget(
            buildQuotaInput(toolkit::tr(labels[i]), m_fields[i], static_cast<int>(glyphs[i]), scale));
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
    resetSubtitle->setStyleSheet(QStringLiteral("color: %1;").arg(c.onSurfaceVariant.name()));
    resetTexts->addWidget(m_resetLabel);
    resetTexts->addWidget(resetSubtitle);
    resetRow->addLayout(resetTexts, 1);
    cardLayout()->addWidget(resetBox);
    auto tintReset = [this, resetBox, scale] {
        const bool on = m_reset->isChecked();
        m_resetLabel->setStyleSheet(
            QStringLiteral("color: %1;").arg(on ? kRed.name() : Theme::colors().onSurface.name()));
        m_reset->setStyleSheet(
            on ? QStringLiteral("QCheckBox::indicator:checked { background: %1; border: 2px solid %1;"
                                " border-radius: 3px; }")
                     .arg(kRed.name())
               : QString());
        resetBox->setStyleSheet(
            QStringLiteral("QFrame#resetCountersBox { background: %1; border-radius: %2px; }")
                .arg(on ? rgba(withAlpha(kRed, 0.06)) : QStringLiteral("transparent"))
                .arg(px(12, scale)));
    };
    connect(m_reset, &QCheckBox::toggled, this, tintReset);
    tintReset();

    m_error = makeLabel(Theme::bodyMedium(scale), card(), QStringLiteral("quotaDialogError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: %3px; padding: %4px;")
                               .arg(c.error.name(), c.errorContainer.name())
                               .arg(px(8, scale))
                               .arg(px(8, scale)));
    m_error->hide();
    cardLayout()->addWidget(m_error);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QPushButton(toolkit::tr(QStringLiteral("btn_cancel")), card());
    cancel->setObjectName(QStringLiteral("quotaCancelButton"));
    Theme::setVariant(cancel, "text");
    connect(cancel, &QPushButton::clicked, this, [this] { closeDialog(this); });
    buttons->addWidget(cancel);
    m_save = new QPushButton(toolkit::tr(QStringLiteral("btn_save")), card());
    m_save->setObjectName(QStringLiteral("quotaSaveButton"));
    m_save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }").arg(kBlue.name()));
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(m_save);
    cardLayout()->addLayout(buttons);
}

QWidget* QuotaManagementDialog::buildQuotaInput(const QString& label, QLineEdit* field, int glyph,
                                                double scale) {
    auto* box = new QWidget(card());
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(4, scale));
    auto* caption = makeLabel(Theme::labelLarge(scale), box);
    caption->setText(label);
    column->addWidget(caption);
    field->addAction(
        gym_icons::icon(static_cast<Glyph>(glyph), Theme::colors().onSurfaceVariant, px(20, scale)),
        QLineEdit::LeadingPosition);
    field->setMinimumHeight(px(44, scale));
    column->addWidget(field);
    return box;
}

QCoro::Task<> QuotaManagementDialog::save() {
    if (m_saving)
        co_return;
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
        for (const char* key : {keys::kUsedWorkouts, keys::kUsedDiets, keys::kUsedSupplements})
            fields[cloud::EncodableValue(key)] = cloud::EncodableValue(std::int64_t{0});
    }
    const cloud::DocumentReference gym =
        cloud::Store::instance().collection(models::collections::kTenants).doc(m_shown.id.toStdString());
    m_saving = true;
    m_save->setEnabled(false);
    m_error->hide();
    QString failure;
    try {
        co_await gym.update(std::move(fields));
    } catch (const std::exception& error) {
        failure = adminErrorText(error);
    }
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
    setStyleSheet(QStringLiteral("#tenantDetailsScreen { background: #F4F6FA; }"));

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    m_bar = new AppBar(m_shown.brandName, c.primary, true, this);
    m_bar->titleLabel()->setObjectName(QStringLiteral("detailsTitle"));
    m_renew = m_bar->addActionButton(QStringLiteral("renewPackageButton"));
    m_renew->setEnabled(false);
    connect(m_renew, &QToolButton::clicked, this, [this] { showQuotaManagementDialog(); });
    page->addWidget(m_bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("detailsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* holder = new QWidget();
    holder->setObjectName(QStringLiteral("detailsHolder"));
    holder->setStyleSheet(QStringLiteral("#detailsHolder { background: #F4F6FA; }"));
    auto* holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(holder);
    m_content->setObjectName(QStringLiteral("detailsContent"));
    holderRow->addWidget(m_content, 1, Qt::AlignTop | Qt::AlignHCenter);
    m_column = new QVBoxLayout(m_content);
    m_scroll->setWidget(holder);
    page->addWidget(m_scroll, 1);

    // Header card.
    auto* header = new QFrame(m_content);
    header->setObjectName(QStringLiteral("ownerCard"));
    header->setStyleSheet(
        QStringLiteral("#ownerCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
            .arg(c.surface.name(), c.outlineVariant.name()));
    auto* headerRow = new QHBoxLayout(header);
    m_logo = new GymLogoView(72, Glyph::Store, header);
    m_logo->setObjectName(QStringLiteral("gymLogo"));
    headerRow->addWidget(m_logo, 0, Qt::AlignTop);
    auto* headerTexts = new QVBoxLayout();
    headerTexts->setSpacing(2);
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
        QStringLiteral("label_coaches"), models::collections::kUsers, static_cast<int>(Glyph::People), kBlue,
        [this] { openDirectory(true); }, true);
    m_coachesCard->setObjectName(QStringLiteral("coachesCard"));
    m_playersCard = buildDetailedStatStream(
        QStringLiteral("label_players"), models::collections::kPlayers, static_cast<int>(Glyph::Person),
        kTeal, [this] { openDirectory(false); }, false);
    m_playersCard->setObjectName(QStringLiteral("playersCard"));

    rebuild();
    listen();
}

TenantDetailsScreen::~TenantDetailsScreen() = default;

void TenantDetailsScreen::listen() {
    if (m_shown.id.isEmpty())
        return;
    QPointer<TenantDetailsScreen> self(this);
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
    if (!snapshot.exists) {
        // Deleted elsewhere (or never stored): show the record handed in; nothing is left to renew.
        m_storedArrived = false;
        rebuild();
        return;
    }
    try {
        m_shown = models::TenantModel::fromMap(snapshot.data, QString::fromStdString(snapshot.id));
        m_storedArrived = true;
    } catch (const std::exception& error) {
        qDebug().noquote() << "Gym document could not be read: " + QString::fromUtf8(error.what());
        m_storedArrived = false;
    }
    rebuild();
}

void TenantDetailsScreen::showQuotaManagementDialog() {
    if (!m_storedArrived || m_quotaDialog)
        return;
    m_quotaDialog = new QuotaManagementDialog(this, m_shown, m_scale);
    m_quotaDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_quotaDialog->open();
}

void TenantDetailsScreen::openDirectory(bool coaches) {
    const QString title =
        (coaches ? QStringLiteral("مدربين ") : QStringLiteral("لاعبين ")) + m_shown.brandName;
    QWidget* screen = coaches ? static_cast<QWidget*>(new CoachesListScreen(m_shown.id, title))
                              : static_cast<QWidget*>(new PlayersListScreen(m_shown.id, title));
    toolkit::Navigator::of(this)->push(screen);
}

QWidget* TenantDetailsScreen::buildContactRow(const QPixmap& glyph, const QString& text,
                                              const QString& copyText, const QString& name) {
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
    copy->setPixmap(gym_icons::pixmap(Glyph::Copy, Theme::colors().primary, px(16, m_scale)));
    for (QLabel* part : {icon, label, copy})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon);
    layout->addWidget(label);
    layout->addWidget(copy);
    layout->addStretch(1);
    row->setMinimumHeight(label->sizeHint().height() + px(10, m_scale));
    row->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 8px; padding: 0;"
                       " text-align: left; min-height: 0; }"
                       "QPushButton:hover { background: %1; }")
            .arg(Theme::colors().surfaceVariant.name()));
    const QString toCopy = copyText.isNull() ? text : copyText;
    connect(row, &QPushButton::clicked, this, [this, toCopy] {
        QApplication::clipboard()->setText(toCopy);
        toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                                  toolkit::tr(QStringLiteral("msg_copied")), 1000);
    });
    return row;
}

StatCard* TenantDetailsScreen::buildDetailedStatStream(const QString& labelKey, const char* collection,
                                                       int glyph, const QColor& color,
                                                       std::function<void()> onTap, bool isCoach) {
    auto* card = new StatCard(color, static_cast<Glyph>(glyph), m_scale, m_content);
    card->setProperty("labelKey", labelKey);
    card->setTapAction(std::move(onTap));
    card->setLoading();
    if (m_shown.id.isEmpty())
        return card;
    namespace user_keys = models::user_keys;
    cloud::Query query =
        cloud::Store::instance()
            .collection(collection)
            .where(user_keys::kTenantId, cloud::Op::Equal, cloud::EncodableValue(m_shown.id.toStdString()));
    if (isCoach)
        query = query.where(user_keys::kRole, cloud::Op::Equal, cloud::EncodableValue("coach"));
    QPointer<StatCard> target(card);
    m_countListeners.push_back(query.listen(
        card,
        [target](const cloud::QuerySnapshot& snapshot) {
            if (!target)
                return;
            qint64 inactive = 0;
            for (const auto& document : snapshot.documents)
                inactive +=
                    document.get(models::user_keys::kIsActive) == cloud::EncodableValue(false) ? 1 : 0;
            const qint64 total = static_cast<qint64>(snapshot.size());
            target->setProperty("total", total);
            target->setProperty("inactive", inactive);
            target->setValue(QString::number(total));
            target->setCounts(total - inactive, inactive, toolkit::tr(QStringLiteral("label_active_person")),
                              toolkit::tr(QStringLiteral("label_frozen_person")));
        },
        [labelKey](const cloud::CloudError& error) {
            qDebug().noquote() << "Count of " + labelKey + " failed: " + QString::fromUtf8(error.what());
        }));
    m_cards.append(card);
    return card;
}

StatCard* TenantDetailsScreen::buildQuotaCard(const QString& labelKey, int glyph, const QColor& color,
                                              qint64 used, qint64 max) {
    auto* card = new StatCard(color, static_cast<Glyph>(glyph), m_scale, m_content);
    card->setProperty("labelKey", labelKey);
    const QuotaState state = quotaState(used, max);
    card->setProperty("used", used);
    card->setProperty("max", max);
    QVariantMap arguments;
    arguments.insert(QStringLiteral("count"), state.remaining);
    card->setQuota(state, toolkit::tr(QStringLiteral("label_remaining"), arguments));
    return card;
}

StatCard* TenantDetailsScreen::buildStatCardSimple(const QString& labelKey, const QString& value) {
    auto* card = new StatCard(kPurple, Glyph::Branch, m_scale, m_content);
    card->setProperty("labelKey", labelKey);
    card->setValue(value);
    return card;
}

void TenantDetailsScreen::rebuild() {
    // Cards that follow the record are built afresh; the two live count cards stay.
    for (StatCard* card : m_cards) {
        if (card != m_coachesCard && card != m_playersCard)
            card->deleteLater();
    }
    m_cards.clear();
    auto* branches =
        buildStatCardSimple(QStringLiteral("label_branches_count"), QString::number(m_shown.branches.size()));
    branches->setObjectName(QStringLiteral("branchesCard"));
    auto* courses = buildQuotaCard(QStringLiteral("label_courses_quota"), static_cast<int>(Glyph::Fitness),
                                   kOrange, m_shown.usedWorkouts, m_shown.maxWorkouts);
    courses->setObjectName(QStringLiteral("coursesQuotaCard"));
    auto* diets = buildQuotaCard(QStringLiteral("label_diet_quota"), static_cast<int>(Glyph::Diet), kGreen,
                                 m_shown.usedDiets, m_shown.maxDiets);
    diets->setObjectName(QStringLiteral("dietQuotaCard"));
    auto* supplements =
        buildQuotaCard(QStringLiteral("label_supplements_quota"), static_cast<int>(Glyph::Pill), kRed,
                       m_shown.usedSupplements, m_shown.maxSupplements);
    supplements->setObjectName(QStringLiteral("supplementsQuotaCard"));
    m_cards = {branches, m_coachesCard, m_playersCard, courses, diets, supplements};
    m_renew->setEnabled(m_storedArrived);
    retranslate();
    relayout();
}

void TenantDetailsScreen::retranslate() {
    const auto& c = Theme::colors();
    m_bar->setTitle(m_shown.brandName);
    m_renew->setIcon(gym_icons::icon(Glyph::Tune, Qt::white, px(24, m_scale)));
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
    clearLayout(m_contactRows);
    const int glyph = px(18, m_scale);
    m_contactRows->addWidget(buildContactRow(icons::mail(c.onSurfaceVariant, glyph).pixmap(glyph, glyph),
                                             m_shown.email, QString(), QStringLiteral("emailRow")));
    m_contactRows->addWidget(buildContactRow(gym_icons::pixmap(Glyph::Phone, c.onSurfaceVariant, glyph),
                                             m_shown.phone, QString(), QStringLiteral("phoneRow")));

    const QString heading = QStringLiteral("color: %1; background: transparent;").arg(c.onSurface.name());
    m_activityHeading->setFont(Theme::titleLarge(m_scale));
    m_activityHeading->setStyleSheet(heading);
    m_activityHeading->setText(toolkit::tr(QStringLiteral("title_activity_details")));
    m_branchesHeading->setFont(Theme::titleLarge(m_scale));
    m_branchesHeading->setStyleSheet(heading);
    m_branchesHeading->setText(toolkit::tr(QStringLiteral("title_branches_list")));
    m_branchesBadge->setFont(Theme::labelLarge(m_scale));
    m_branchesBadge->setText(QString::number(m_shown.branches.size()));
    m_branchesBadge->setMinimumWidth(px(32, m_scale));
    m_branchesBadge->setStyleSheet(
        QStringLiteral("color: white; background: %1; border-radius: %2px; padding: %3px %4px;")
            .arg(c.primary.name())
            .arg(px(12, m_scale))
            .arg(px(2, m_scale))
            .arg(px(10, m_scale)));

    for (StatCard* card : m_cards)
        card->setLabel(toolkit::tr(card->property("labelKey").toString()));
    for (StatCard* card : {m_coachesCard, m_playersCard}) {
        if (card->property("total").isValid()) {
            const qint64 total = card->property("total").toLongLong();
            const qint64 inactive = card->property("inactive").toLongLong();
            card->setCounts(total - inactive, inactive, toolkit::tr(QStringLiteral("label_active_person")),
                            toolkit::tr(QStringLiteral("label_frozen_person")));
        }
    }

    clearLayout(m_branchList);
    if (m_shown.branches.isEmpty()) {
        auto* empty = new QFrame(m_content);
        empty->setObjectName(QStringLiteral("noBranchesBox"));
        empty->setStyleSheet(
            QStringLiteral("#noBranchesBox { background: %1; border: 1px dashed %2; border-radius: 16px; }")
                .arg(c.surface.name(), c.outline.name()));
        auto* column = new QVBoxLayout(empty);
        column->setContentsMargins(px(16, m_scale), px(24, m_scale), px(16, m_scale), px(24, m_scale));
        auto* icon = new QLabel(empty);
        icon->setPixmap(gym_icons::pixmap(Glyph::Branch, c.outline, px(40, m_scale)));
        column->addWidget(icon, 0, Qt::AlignHCenter);
        auto* text = makeLabel(Theme::bodyLarge(m_scale), empty, QStringLiteral("noBranchesText"));
        text->setText(toolkit::tr(QStringLiteral("msg_no_branches_added")));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(c.onSurfaceVariant.name()));
        column->addWidget(text);
        m_branchList->addWidget(empty);
    }
    for (int i = 0; i < m_shown.branches.size(); ++i) {
        auto* card = new QFrame(m_content);
        card->setObjectName(QStringLiteral("branchCard"));
        card->setStyleSheet(
            QStringLiteral("#branchCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                .arg(c.surface.name(), c.outlineVariant.name()));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(px(16, m_scale), px(10, m_scale), px(16, m_scale), px(10, m_scale));
        row->setSpacing(px(12, m_scale));
        auto* icon = new QLabel(card);
        icon->setPixmap(gym_icons::pixmap(Glyph::Location, c.primary, px(26, m_scale)));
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
        arguments.insert(QStringLiteral("number"), i + 1);
        auto* number = makeLabel(Theme::bodyMedium(m_scale), card, QStringLiteral("branchNumber"));
        number->setText(toolkit::tr(QStringLiteral("label_branch_number"), arguments));
        number->setStyleSheet(QStringLiteral("color: %1;").arg(c.onSurfaceVariant.name()));
        texts->addWidget(name);
        texts->addWidget(number);
        row->addLayout(texts, 1);
        m_branchList->addWidget(card);
    }
}

void TenantDetailsScreen::relayout() {
    const ScaleContext context = ScaleContext::of(this);
    const double width = context.width > 0 ? context.width : static_cast<double>(this->width());
    const int margin = px(width > 900 ? 24 : 16, m_scale);
    m_column->setContentsMargins(margin, margin, margin, margin);
    m_column->setSpacing(px(16, m_scale));
    const int contentWidth = width > 900 ? std::min(1000, static_cast<int>(width)) : static_cast<int>(width);
    m_content->setFixedWidth(
        std::max(0, contentWidth - (m_scroll->verticalScrollBar()->isVisible() ? 12 : 0)));

    const int columns = activityGridColumns(width);
    const int spacing = px(12, m_scale);
    m_grid->setSpacing(spacing);
    while (m_grid->count() > 0)
        m_grid->takeAt(0);
    const int inner = m_content->width() - 2 * margin;
    const int cellWidth = std::max(80, (inner - (columns - 1) * spacing) / columns);
    const int cellHeight = static_cast<int>(cellWidth / 0.85);
    for (int i = 0; i < m_cards.size(); ++i) {
        m_cards[i]->setFixedSize(cellWidth, cellHeight);
        m_grid->addWidget(m_cards[i], i / columns, i % columns);
    }
}

void TenantDetailsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double scale = ScaleContext::of(this).scale;
    if (!qFuzzyCompare(scale, m_scale)) {
        m_scale = scale;
        retranslate();
    }
    relayout();
}

void TenantDetailsScreen::changeEvent(QEvent* event) {
    // Card texts are set when the cards are built, so a new language builds them again.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        rebuild();
    QWidget::changeEvent(event);
}

}  // namespace torvel
