/*
 * Edits one advertisement, new or existing, in a modal overlay. Each control writes user edits
 * straight into the ads::AdForm it holds, and refresh copies the form back into every control.
 * refresh runs after construction, after translation, after each picker and after gym changes.
 * retranslate resets every translated text from m_labels, a list of widget and key pairs filled
 * while building. The date, time, image and branch lookups are coroutines that check a QPointer
 * after each await, so a dialog destroyed meanwhile is not touched. Passing an advertisement to
 * edit adds a picture preview and changes the title and confirm texts.
 */
#include "app/screens/admin/ad_editor_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/utils/app_icons.h"
#include "app/utils/date_text.h"
#include "app/utils/image_loader.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/drop_down.h"
#include "app/utils/kit/icon_text_button.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/kit/toggle_switch.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/pickers.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using toolkit::Theme;

namespace {

// These are the earliest and latest days the date-range picker offers.
const QDate kFirstDay(2026, 1, 1);
const QDate kLastDay(2030, 1, 1);

// The picture of an edited advertisement, as wide as the dialog, with a pencil that says it can be changed.
class PicturePreview : public QWidget {
  public:
    PicturePreview(double scale, QWidget* parent) : QWidget(parent), m_scale(scale) {
        setFixedHeight(kit::px(100, scale));
        setCursor(Qt::PointingHandCursor);
    }
    std::function<void()> onClick;
    void showPicture(const QPixmap& picture) {
        m_picture = picture;
        update();
    }
    // The guard covers a download that finishes after the widget is gone. A picture already shown,
    // such as one the user picked, is not replaced by a late download.
    void showAddress(const QString& url) {
        QPointer<PicturePreview> self(this);
        loadImage(this, url, [self](const QPixmap& picture) {
            if (self && self->m_picture.isNull())
                self->showPicture(picture);
        });
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath frame;
        frame.addRoundedRect(QRectF(rect()), kit::radiusMedium(m_scale), kit::radiusMedium(m_scale));
        p.setClipPath(frame);
        // The surface colour shows through while the picture is missing or still loading.
        p.fillPath(frame, Theme::colors().surfaceVariant);
        if (!m_picture.isNull()) {
            const QSize cover = m_picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            p.drawPixmap(QRect(rect().center() - QPoint(cover.width() / 2, cover.height() / 2), cover),
                         m_picture);
        }
        // The pencil sits in the bottom corner at the end of the reading direction.
        const int disc = kit::px(34, m_scale);
        const int inset = kit::px(8, m_scale);
        const int left = layoutDirection() == Qt::RightToLeft ? inset : width() - inset - disc;
        const QRect badge(left, height() - inset - disc, disc, disc);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::blackAlpha(0.51));
        p.drawEllipse(badge);
        const int icon = kit::px(18, m_scale);
        p.drawPixmap(QRect(badge.center() - QPoint(icon / 2 - 1, icon / 2 - 1), QSize(icon, icon)),
                     app_icons::glyph(app_icons::Glyph::Edit, kit::white(), icon, devicePixelRatioF()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Only a left release inside the widget counts, so pressing and dragging off cancels the
        // tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }

  private:
    double m_scale;
    QPixmap m_picture;
};

}  // namespace

AdEditorDialog::AdEditorDialog(QWidget* parent, ads::AdForm form, QList<GymChoice> gyms,
                               std::optional<models::AdModel> editing, double scale)
    : OverlayDialog(parent, scale),
      m_form(std::move(form)),
      m_gyms(std::move(gyms)),
      m_editing(std::move(editing)) {
    setObjectName(QStringLiteral("adEditorDialog"));
    // build must come first: retranslate and refresh write into the widgets it creates.
    build();
    retranslate();
    refresh();
}

// The key is registered in m_labels so language changes retitle the heading.
QLabel* AdEditorDialog::heading(const char* key) {
    auto* label = new QLabel(card());
    label->setFont(Theme::titleMedium(scale()));
    QFont font = label->font();
    font.setWeight(QFont::Bold);
    label->setFont(font);
    kit::setTextColor(label, Theme::colors().primary);
    m_labels.append({label, key});
    return label;
}

void AdEditorDialog::build() {
    const double s = scale();
    const int gap = kit::space(3, s);

    m_titleText = new QLabel(card());
    m_titleText->setFont(Theme::titleLarge(s));
    cardLayout()->addWidget(m_titleText);

    // The fields scroll inside the dialog's own body; its frame keeps them clear of the scroll bar.
    auto* content = new QWidget(card());
    content->setObjectName(QStringLiteral("adDialogContent"));
    m_column = new QVBoxLayout(content);
    m_column->setSpacing(gap);
    placeColumn();
    cardLayout()->addWidget(content, 1);

    // A translated label above its control, in a box of their own.
    auto labelled = [&](const char* labelKey, QWidget* control) {
        auto* box = new QWidget(content);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(kit::space(1, s));
        auto* label = new QLabel(box);
        label->setFont(Theme::labelLarge(s));
        m_labels.append({label, labelKey});
        control->setParent(box);
        control->setFont(Theme::bodyLarge(s));
        column->addWidget(label);
        column->addWidget(control);
        return box;
    };
    // A hint key registered against a QLineEdit becomes its placeholder in retranslate; the title
    // uses one key for both label and placeholder.
    auto field = [&](const char* labelKey, const char* hintKey = nullptr) {
        auto* edit = new QLineEdit(content);
        if (hintKey != nullptr)
            m_labels.append({edit, hintKey});
        return std::pair{labelled(labelKey, edit), edit};
    };

    if (m_editing) {
        auto* preview = new PicturePreview(s, content);
        preview->setObjectName(QStringLiteral("adPicturePreview"));
        preview->showAddress(m_editing->imageUrl);
        preview->onClick = [this] { pickImage(); };
        m_preview = preview;
        m_column->addWidget(preview);
    }
    auto [titleBox, title] = field("ad_title_label", "ad_title_label");
    m_title = title;
    // textEdited fires only for user edits, so refresh's setText calls do not write back into the
    // form.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& text) { m_form.title = text; });
    auto [linkBox, link] = field("ad_link_label", "link_hint");
    m_link = link;
    // The link field stays left to right whatever the page direction.
    m_link->setLayoutDirection(Qt::LeftToRight);
    connect(m_link, &QLineEdit::textEdited, this, [this](const QString& text) { m_form.targetUrl = text; });
    auto [priorityBox, priority] = field("ad_priority_label");
    m_priority = priority;
    m_priority->setInputMethodHints(Qt::ImhDigitsOnly);
    // The priority is kept as typed text; nothing here converts it to a number.
    connect(m_priority, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_form.priority = text; });
    for (QWidget* box : {titleBox, linkBox, priorityBox})
        m_column->addWidget(box);

    m_periodLabel = new QLabel(content);
    m_periodLabel->setFont(Theme::labelLarge(s));
    m_labels.append({m_periodLabel, "duration_label"});
    // Its glyph and dates keep together in reading order in either direction.
    auto* periodButton = new kit::IconTextButton(content);
    periodButton->setTextColor(Theme::colors().primary);
    m_period = periodButton;
    m_period->setObjectName(QStringLiteral("adPeriodButton"));
    Theme::setVariant(m_period, "outlined");
    m_period->setIcon(QIcon(app_icons::glyph(app_icons::Glyph::Calendar, Theme::colors().primary, 20, 2.0)));
    connect(m_period, &QPushButton::clicked, this, [this] { pickDateRange(); });
    m_column->addWidget(m_periodLabel);
    m_column->addWidget(m_period);

    m_column->addWidget(heading("target_audience"));
    auto choice = [&](const char* labelKey, QComboBox*& combo) {
        combo = new kit::DropDown(content);
        // The wheel scrolls the dialog: a choice changes only once the user has focused it.
        combo->setFocusPolicy(Qt::StrongFocus);
        QWidget* box = labelled(labelKey, combo);
        m_column->addWidget(box);
        return box;
    };
    choice("select_gym", m_gym);
    // activated, unlike currentIndexChanged, fires only on a user choice, so the clear and re-add
    // in refresh do not start chooseGym.
    connect(m_gym, qOverload<int>(&QComboBox::activated), this, [this](int index) { chooseGym(index); });
    m_branchRow = choice("select_branch", m_branch);
    connect(m_branch, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        // Item 0 is "all_option", so index 0 clears the branch and index n picks
        // branchChoices[n−1]; index 2, for example, gives the second branch.
        m_form.targetBranch =
            index <= 0 ? std::nullopt : std::optional<QString>(m_form.branchChoices.value(index - 1));
    });

    const char* boundKeys[4] = {"min_age", "max_age", "min_weight", "max_weight"};
    QString* boundTexts[4] = {&m_form.minAge, &m_form.maxAge, &m_form.minWeight, &m_form.maxWeight};
    // A 2×2 grid: which = row×2 + column, so row 0 holds the age bounds and row 1 the weight
    // bounds, minimum first.
    for (int row = 0; row < 2; ++row) {
        auto* pair = new QHBoxLayout();
        pair->setSpacing(gap);
        for (int column = 0; column < 2; ++column) {
            const int which = row * 2 + column;
            auto [box, edit] = field(boundKeys[which]);
            m_bounds[which] = edit;
            edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            QString* target = boundTexts[which];
            // The captured pointer targets a member of m_form, which lives as long as the dialog
            // and its edits.
            connect(edit, &QLineEdit::textEdited, this, [target](const QString& text) { *target = text; });
            pair->addWidget(box, 1);
        }
        m_column->addLayout(pair);
    }
    choice("target_goal_label", m_goal);
    connect(m_goal, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        // Item 0 is "all_option"; the others follow goalChoices() in the order refresh adds them.
        m_form.targetGoal =
            index <= 0 ? std::nullopt : std::optional<QString>(ads::goalChoices().value(index - 1));
    });

    m_column->addWidget(heading("notification_options"));
    m_push = new kit::ToggleSwitch(content, s);
    m_push->setObjectName(QStringLiteral("adPushSwitch"));
    m_push->setFont(Theme::bodyLarge(s));
    m_labels.append({m_push, "send_notification_toggle"});
    m_pushSubtitle = new QLabel(content);
    m_pushSubtitle->setFont(Theme::bodyMedium(s));
    m_pushSubtitle->setWordWrap(true);
    kit::setTextColor(m_pushSubtitle, Theme::colors().onSurfaceVariant);
    m_labels.append({m_pushSubtitle, "notification_subtitle"});
    // toggled also fires when refresh calls setChecked with a changed value, which writes the same
    // value back and shows or hides the send options with it.
    connect(m_push, &QCheckBox::toggled, this, [this](bool on) {
        m_form.sendNotification = on;
        m_pushBox->setVisible(on);
    });
    m_column->addWidget(m_push);
    m_column->addWidget(m_pushSubtitle);

    m_pushBox = new QWidget(content);
    auto* pushColumn = new QVBoxLayout(m_pushBox);
    pushColumn->setContentsMargins(0, 0, 0, 0);
    pushColumn->setSpacing(gap);
    auto* bodyLabel = new QLabel(m_pushBox);
    bodyLabel->setFont(Theme::labelLarge(s));
    m_labels.append({bodyLabel, "notification_body_label"});
    m_body = new QPlainTextEdit(m_pushBox);
    m_body->setFont(Theme::bodyLarge(s));
    // The body field is fixed at two lines of text plus padding.
    m_body->setFixedHeight(QFontMetrics(m_body->font()).lineSpacing() * 2 + kit::space(4, s));
    m_labels.append({m_body, "notification_hint"});
    connect(m_body, &QPlainTextEdit::textChanged, this,
            [this] { m_form.notificationBody = m_body->toPlainText(); });
    auto* timesRow = new QHBoxLayout();
    auto* timesLabel = new QLabel(m_pushBox);
    timesLabel->setFont(Theme::labelLarge(s));
    m_labels.append({timesLabel, "send_times_label"});
    m_addTime = new QPushButton(m_pushBox);
    m_addTime->setObjectName(QStringLiteral("adAddTimeButton"));
    Theme::setVariant(m_addTime, "tonal");
    m_addTime->setIcon(QIcon(app_icons::glyph(app_icons::Glyph::Clock, Theme::colors().primary, 18, 2.0)));
    m_labels.append({m_addTime, "add_time_btn"});
    connect(m_addTime, &QPushButton::clicked, this, [this] { pickTime(); });
    timesRow->addWidget(timesLabel, 1);
    timesRow->addWidget(m_addTime);
    m_times = new QWidget(m_pushBox);
    m_times->setObjectName(QStringLiteral("adSendTimes"));
    // The grid is owned by m_times and found again through layout() in refreshTimes.
    new QGridLayout(m_times);
    pushColumn->addWidget(bodyLabel);
    pushColumn->addWidget(m_body);
    pushColumn->addLayout(timesRow);
    pushColumn->addWidget(m_times);
    m_column->addWidget(m_pushBox);
    m_column->addStretch(1);

    m_cancel = new QPushButton(card());
    m_cancel->setObjectName(QStringLiteral("dialogCancelButton"));
    Theme::setVariant(m_cancel, "text");
    m_labels.append({m_cancel, "cancel"});
    m_confirm = new QPushButton(card());
    m_confirm->setObjectName(QStringLiteral("dialogConfirmButton"));
    // The confirm button reads "save_changes" when editing and "add_ad_button" for a new
    // advertisement.
    m_labels.append({m_confirm, m_editing ? "save_changes" : "add_ad_button"});
    for (QPushButton* button : {m_cancel, m_confirm})
        button->setFont(Theme::labelLarge(s));
    setButtons({m_cancel, m_confirm});
    // The dialog only closes with a result here; reading the form is up to whoever opened it.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
}

void AdEditorDialog::retranslate() {
    m_titleText->setText(
        toolkit::tr(m_editing ? QStringLiteral("ads_management_title") : QStringLiteral("add_ad_button")));
    // The casts are tried in order: line and plain text edits get placeholders, labels get text,
    // and any other button gets text.
    for (const auto& [widget, key] : m_labels) {
        if (key == nullptr)
            continue;
        const QString text = toolkit::tr(QString::fromLatin1(key));
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            edit->setPlaceholderText(text);
        else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
            plain->setPlaceholderText(text);
        else if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(text);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(text);
    }
    // The dropdown items hold translated words such as "all_option" and "target_all", so they are
    // rebuilt too.
    refresh();
}

void AdEditorDialog::refresh() {
    auto setText = [](QLineEdit* edit, const QString& text) {
        // setText moves the cursor to the end, so an unchanged field is left alone.
        if (edit->text() != text)
            edit->setText(text);
    };
    setText(m_title, m_form.title);
    setText(m_link, m_form.targetUrl);
    setText(m_priority, m_form.priority);
    const QString* bounds[4] = {&m_form.minAge, &m_form.maxAge, &m_form.minWeight, &m_form.maxWeight};
    for (int i = 0; i < 4; ++i)
        setText(m_bounds[i], *bounds[i]);
    if (m_body->toPlainText() != m_form.notificationBody)
        m_body->setPlainText(m_form.notificationBody);
    kit::setShownText(m_period,
                      periodText(m_form.startDate.date(), m_form.endDate.date(), layoutDirection()));

    m_gym->clear();
    // If no gym matches the form's tenant, the index stays −1 and the dropdown shows no selection.
    // A gym without an id is listed as "target_all".
    int gymIndex = -1;
    for (int i = 0; i < m_gyms.size(); ++i) {
        m_gym->addItem(m_gyms[i].id ? m_gyms[i].label : toolkit::tr(QStringLiteral("target_all")));
        if (m_gyms[i].id == m_form.targetTenantId)
            gymIndex = i;
    }
    m_gym->setCurrentIndex(gymIndex);

    m_branch->clear();
    m_branch->addItem(toolkit::tr(QStringLiteral("all_option")));
    m_branch->addItems(m_form.branchChoices);
    const int branchIndex = m_form.targetBranch ? m_form.branchChoices.indexOf(*m_form.targetBranch) : -1;
    // indexOf gives −1 when the branch is absent, so the +1 lands on "all_option" at index 0.
    m_branch->setCurrentIndex(branchIndex + 1);
    // Branches are offered only when a gym is chosen and its branches have been loaded.
    m_branchRow->setVisible(m_form.targetTenantId.has_value() && !m_form.branchChoices.isEmpty());

    m_goal->clear();
    m_goal->addItem(toolkit::tr(QStringLiteral("all_option")));
    for (const QString& goal : ads::goalChoices())
        m_goal->addItem(ads::goalLabel(goal), goal);
    const int goalIndex = m_form.targetGoal ? ads::goalChoices().indexOf(*m_form.targetGoal) : -1;
    m_goal->setCurrentIndex(goalIndex + 1);

    m_push->setChecked(m_form.sendNotification);
    m_pushBox->setVisible(m_form.sendNotification);
    refreshTimes();
}

void AdEditorDialog::refreshTimes() {
    auto* grid = static_cast<QGridLayout*>(m_times->layout());
    // Every chip is deleted and rebuilt, so each chip's captured index always matches the form's
    // current order.
    while (QLayoutItem* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const double s = scale();
    if (m_form.sendTimes.isEmpty()) {
        auto* none = new QLabel(toolkit::tr(QStringLiteral("no_times_selected")), m_times);
        none->setFont(Theme::bodyMedium(s));
        kit::setTextColor(none, kit::grey(500));
        grid->addWidget(none, 0, 0);
        return;
    }
    // Chips fill rows of four: the sixth time (i = 5) goes to row 1, column 1.
    constexpr int kPerRow = 4;
    for (int i = 0; i < m_form.sendTimes.size(); ++i) {
        auto* chip = new QToolButton(m_times);
        chip->setObjectName(QStringLiteral("adSendTimeChip"));
        kit::setShownText(chip, ads::formatTimeOfDay(m_form.sendTimes[i]));
        chip->setFont(Theme::labelLarge(s));
        chip->setIcon(QIcon(app_icons::glyph(app_icons::Glyph::Close, kit::red(600), 16, 2.0)));
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The close mark after the time in reading order: the chip lays out against the page's direction.
        chip->setLayoutDirection(QApplication::layoutDirection() == Qt::RightToLeft ? Qt::LeftToRight
                                                                                    : Qt::RightToLeft);
        chip->setStyleSheet(
            QStringLiteral("QToolButton { background: %1; border-radius: %2px; padding: %3px %4px; }")
                .arg(kit::css(Theme::colors().primaryContainer))
                .arg(kit::px(14, s))
                .arg(kit::px(4, s))
                .arg(kit::px(10, s)));
        // Removing a time rebuilds the grid, so the indexes captured by the other chips stay
        // correct.
        connect(chip, &QToolButton::clicked, this, [this, i] {
            m_form.removeSendTime(i);
            refreshTimes();
        });
        grid->addWidget(chip, i / kPerRow, i % kPerRow);
    }
    grid->setColumnStretch(kPerRow, 1);  // chips gather at the start of the row
}

QCoro::Task<> AdEditorDialog::pickDateRange() {
    QPointer<AdEditorDialog> self(this);
    const toolkit::DateRange initial{m_form.startDate.date(), m_form.endDate.date()};
    const std::optional<toolkit::DateRange> picked =
        co_await toolkit::pickDateRange(this, kFirstDay, kLastDay, initial, scale());
    if (!self || !picked)
        co_return;
    // Only the days are kept, each at midnight.
    m_form.startDate = QDateTime(picked->start, QTime(0, 0));
    m_form.endDate = QDateTime(picked->end, QTime(0, 0));
    refresh();
}

QCoro::Task<> AdEditorDialog::pickTime() {
    QPointer<AdEditorDialog> self(this);
    // The time picker opens at noon.
    const std::optional<QTime> picked = co_await toolkit::pickTime(this, QTime(12, 0), scale());
    if (!self || !picked)
        co_return;
    // addSendTime reports whether the time was added; the chips are rebuilt only when it was.
    if (m_form.addSendTime(*picked))
        refreshTimes();
}

QCoro::Task<> AdEditorDialog::chooseGym(int index) {
    QPointer<AdEditorDialog> self(this);
    const std::optional<QString> tenantId = m_gyms.value(index).id;
    // The form is updated and refreshed before any lookup, so the branch row reflects the new gym
    // at once.
    m_form.chooseGym(tenantId);
    refresh();
    // Branches are looked up only for a chosen gym and only when a loader has been set.
    if (!tenantId || !m_loadBranches)
        co_return;
    const std::optional<QStringList> branches = co_await m_loadBranches(*tenantId);
    // A late answer for a gym that is no longer chosen changes nothing.
    if (!self || !branches || m_form.targetTenantId != tenantId)
        co_return;
    m_form.branchChoices = *branches;
    refresh();
}

QCoro::Task<> AdEditorDialog::pickImage() {
    QPointer<AdEditorDialog> self(this);
    // Without a picker callback the tap does nothing; an empty path means the pick was cancelled.
    if (!m_pickImage)
        co_return;
    const QString file = co_await m_pickImage();
    if (!self || file.isEmpty())
        co_return;
    // The path is kept in m_pickedFile. The preview, which exists only when editing, shows the
    // file at once.
    m_pickedFile = file;
    if (m_preview != nullptr)
        static_cast<PicturePreview*>(m_preview)->showPicture(QPixmap(file));
}

void AdEditorDialog::placeColumn() {
    // The dialog's frame keeps the fields clear of its scroll bar on either side.
    m_column->setContentsMargins(0, 0, 0, 0);
}

void AdEditorDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // The dialog adopts the application's direction before retranslating, so refresh lays out
        // the period text for the new language.
        setLayoutDirection(QApplication::layoutDirection());
        retranslate();
    }
    if (event->type() == QEvent::LayoutDirectionChange) {
        placeColumn();
        // The period text depends on the layout direction, so it is rebuilt whenever the direction
        // changes.
        kit::setShownText(m_period,
                          periodText(m_form.startDate.date(), m_form.endDate.date(), layoutDirection()));
    }
    OverlayDialog::changeEvent(event);
}

}  // namespace torvel

#include "moc_ad_editor_dialog.cpp"
