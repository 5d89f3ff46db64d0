/*
 * Builds the coach form as a two-page stack: a spinner page while the gym's permission switches
 * load, then a scrolling form page. The constructor builds every widget, then aligns, scales and
 * translates them, and starts fetchTenantPermissions, which switches to the form page and lets
 * updateSaveButton enable saving. submit validates the fields and writes through gym::updateCoach
 * or gym::createCoach. It reports the outcome on the window's message bar and, on success, pops
 * the screen. Language, layout-direction and scale changes reapply texts, field alignment and
 * sizes. In edit mode there is no password field, and the email cannot be changed.
 */
#include "app/screens/gym/add_coach_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "app/screens/admin/admin_service.h"
#include "app/screens/gym/gym_widgets.h"
#include "app/utils/app_bar.h"
#include "app/utils/app_icons.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/scroll_page.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/painted_icons.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shared_callbacks.h"
#include "app/utils/spinner.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using gym::textAt;

namespace {

// Error labels start hidden in red and are only shown through showError, so a form that has not
// been submitted shows no errors.
QLabel* errorLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    kit::setTextColor(label, kit::red(700));
    label->hide();
    return label;
}

// The argument is a translation key, not text: an empty key clears and hides the label, and any
// other key shows its translation.
void showError(QLabel* label, const QString& key) {
    label->setText(key.isEmpty() ? QString() : toolkit::tr(key));
    label->setVisible(!key.isEmpty());
}

}  // namespace

AddCoachScreen::AddCoachScreen(QString branch, QString tenantId, std::optional<QString> coachId,
                               cloud::EncodableMap coachData, QWidget* parent)
    : QWidget(parent),
      m_branch(std::move(branch)),
      m_tenantId(std::move(tenantId)),
      m_coachId(std::move(coachId)),
      m_coachData(std::move(coachData)) {
    setObjectName(QStringLiteral("addCoachScreen"));
    // The scale is read once here; later changes reach the form through resizeEvent, which
    // compares against this stored value.
    m_scale = ScaleContext::of(this).scale;
    kit::setPageBackground(this, kit::grey(100));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bar = new AppBar(QString(), kit::blue(700), true, this);
    layout->addWidget(m_bar);
    // Page 0 is the spinner and page 1 is the form; m_loading starts true, which matches page 0
    // being shown first.
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);
    auto* loading = new QWidget(m_pages);
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addWidget(buildBusySpinner(loading, m_scale), 0, Qt::AlignCenter);
    m_pages->addWidget(loading);

    auto* scroll = new QScrollArea(m_pages);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The form has no parent yet; it is owned once it enters the holder's layout and the holder is
    // handed to the scroll area.
    auto* form = new QWidget;
    m_form = form;
    form->setObjectName(QStringLiteral("coachForm"));
    auto* column = new QVBoxLayout(form);
    m_icon = new QLabel(form);
    m_icon->setObjectName(QStringLiteral("formIcon"));
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon);
    // Builds one labelled field. With an error label, the label goes under the edit and is cleared
    // on typing; the phone passes nullptr, so it has neither.
    auto field = [&](QLabel*& label, QLineEdit*& edit, const char* name, QLabel* error) {
        label = new QLabel(form);
        edit = new QLineEdit(form);
        edit->setObjectName(QString::fromLatin1(name));
        column->addWidget(label);
        column->addWidget(edit);
        if (error != nullptr) {
            column->addWidget(error);
            kit::clearErrorOnEdit(edit, error);
        }
    };
    // The error labels must exist before field() runs, because field() places each one directly
    // under its edit.
    m_nameError = errorLabel("nameError", form);
    m_emailError = errorLabel("emailError", form);
    m_passwordError = errorLabel("passwordError", form);
    field(m_nameLabel, m_name, "nameField", m_nameError);
    field(m_emailLabel, m_email, "emailField", m_emailError);
    // A new coach needs a sign-in password. In edit mode m_password, m_passwordLabel and m_eye
    // stay null, which is why every later loop over the edits skips nulls.
    if (!isEditMode()) {
        m_passwordLabel = new QLabel(form);
        column->addWidget(m_passwordLabel);
        auto* row = new QHBoxLayout;
        m_password = new QLineEdit(form);
        m_password->setObjectName(QStringLiteral("passwordField"));
        m_password->setEchoMode(QLineEdit::Password);
        kit::clearErrorOnEdit(m_password, m_passwordError);
        m_eye = new QToolButton(form);
        m_eye->setObjectName(QStringLiteral("passwordEye"));
        m_eye->setAutoRaise(true);
        m_eye->setIcon(icons::eye(kit::grey(700), 24, true));
        // Flips between masked and plain text. The icon's last argument follows the new state:
        // true while the text is masked, matching the initial icon.
        connect(m_eye, &QToolButton::clicked, this, [this] {
            const bool hidden = m_password->echoMode() == QLineEdit::Password;
            m_password->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
            m_eye->setIcon(icons::eye(kit::grey(700), 24, !hidden));
        });
        row->addWidget(m_password, 1);
        row->addWidget(m_eye);
        column->addLayout(row);
        column->addWidget(m_passwordError);
    }
    field(m_phoneLabel, m_phone, "phoneField", nullptr);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // Edit mode fills the fields from the stored coach. The email is read-only because an update
    // only sends the name, the phone and the permissions.
    if (isEditMode()) {
        m_name->setText(textAt(m_coachData, "name"));
        m_email->setText(textAt(m_coachData, "email"));
        m_phone->setText(textAt(m_coachData, "phone"));
        m_email->setReadOnly(true);
        kit::setTextColor(m_email, kit::grey());
    }
    m_save = new QPushButton(form);
    m_save->setObjectName(QStringLiteral("saveCoachButton"));
    connect(m_save, &QPushButton::clicked, this, [this] { submit(); });
    // The gap above the save button is created empty; applyScale gives it its height.
    m_saveGap = new QSpacerItem(0, 0);
    column->addSpacerItem(m_saveGap);
    column->addWidget(m_save);
    m_unknown = new QLabel(form);
    m_unknown->setObjectName(QStringLiteral("permissionsUnknownText"));
    m_unknown->setWordWrap(true);
    kit::setTextColor(m_unknown, kit::red(700));
    m_retry = new QPushButton(form);
    m_retry->setObjectName(QStringLiteral("retryPermissionsButton"));
    // Retry goes back to the spinner page and marks the form as loading, so the unknown text and
    // retry button stay hidden until the new fetch ends.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        m_loading = true;
        m_pages->setCurrentIndex(0);
        fetchTenantPermissions();
    });
    column->addWidget(m_unknown);
    column->addWidget(m_retry, 0, Qt::AlignCenter);
    m_note = new QLabel(form);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setWordWrap(true);
    QFont italic = m_note->font();
    italic.setItalic(true);
    m_note->setFont(italic);
    kit::setTextColor(m_note, kit::grey());
    column->addWidget(m_note);
    column->addStretch();
    auto* holder = new QWidget;
    auto* centre = new QHBoxLayout(holder);
    centre->addWidget(form);
    scroll->setWidget(holder);
    m_pages->addWidget(scroll);
    // Addresses and numbers read left to right in both languages; every field sits on the page's reading
    // side.
    for (QLineEdit* edit : {m_email, m_password, m_phone})
        if (edit != nullptr)
            edit->setLayoutDirection(Qt::LeftToRight);
    // Enter in any field saves the form, as the save button does.
    for (QLineEdit* edit : {m_name, m_email, m_password, m_phone})
        if (edit != nullptr)
            connect(edit, &QLineEdit::returnPressed, this, [this] { submit(); });
    // Runs after all edits exist. retranslate ends in updateSaveButton, which needs m_loading
    // still true so the unknown notice is not shown before the first fetch has even started.
    alignFields();
    applyScale();
    retranslate();
    fetchTenantPermissions();
}

AddCoachScreen::~AddCoachScreen() = default;

// Whatever the fetch yields becomes m_permissions. If it holds no value, the form page shows the
// unknown notice and retry button instead of an enabled save.
QCoro::Task<> AddCoachScreen::fetchTenantPermissions() {
    QPointer<AddCoachScreen> self(this);
    auto permissions = co_await gym::fetchTenantPermissions(m_tenantId);
    // The screen may have been closed while the fetch was pending; touching members then would use
    // a destroyed object.
    if (!self)
        co_return;
    m_permissions = permissions;
    m_loading = false;
    m_pages->setCurrentIndex(1);
    updateSaveButton();
}

void AddCoachScreen::updateSaveButton() {
    // Without the gym's switches a save would have to guess the permissions; it waits instead.
    const bool known = m_permissions.has_value();
    // Save is enabled only when the permissions are known and no save is running. The notice and
    // retry appear only when loading finished without permissions.
    m_save->setEnabled(known && !m_saving);
    m_unknown->setVisible(!known && !m_loading);
    m_retry->setVisible(!known && !m_loading);
    // While saving, the button shows an ellipsis instead of its label.
    if (m_saving)
        m_save->setText(QStringLiteral("…"));
    else
        kit::setShownText(m_save, toolkit::tr(isEditMode() ? QStringLiteral("save_changes")
                                                           : QStringLiteral("save_coach_btn")));
}

// Every error is shown at once, but only the first failing field, in the order name, email,
// password, is revealed. For example, with a bad email and a bad password, both messages appear
// and the view moves to the email.
bool AddCoachScreen::validate() {
    const QString nameError = gym::validateCoachName(m_name->text());
    const QString emailError = gym::validateCoachEmail(m_email->text());
    // In edit mode the password error is always empty, so the null m_password below is never
    // revealed.
    const QString passwordError = isEditMode() ? QString() : gym::validateCoachPassword(m_password->text());
    showError(m_nameError, nameError);
    showError(m_emailError, emailError);
    showError(m_passwordError, passwordError);
    const std::pair<const QString&, QWidget*> fields[] = {
        {nameError, m_name}, {emailError, m_email}, {passwordError, m_password}};
    for (const auto& [error, field] : fields) {
        if (!error.isEmpty()) {
            kit::revealField(field);
            return false;
        }
    }
    return true;
}

QCoro::Task<> AddCoachScreen::submit() {
    // Enter in a field calls submit directly, bypassing the disabled button, so these guards are
    // what block a second save or a save with unknown permissions.
    if (m_saving || !m_permissions || !validate())
        co_return;
    m_saving = true;
    updateSaveButton();
    // Guarded pointers are taken before the await: the screen, the bar or the navigator may be
    // gone when the write finishes.
    QPointer<AddCoachScreen> self(this);
    QPointer<toolkit::MessageBar> bar(toolkit::MessageBar::of(this));
    QPointer<toolkit::Navigator> navigator(toolkit::Navigator::of(this));
    try {
        if (isEditMode()) {
            // Values are copied into locals before suspending, so the request does not read
            // members of a screen that may have been destroyed.
            const QString coachId = *m_coachId;
            const QString name = m_name->text();
            const QString phone = m_phone->text();
            const gym::CoachPermissions permissions = *m_permissions;
            co_await gym::updateCoach(coachId, name, phone, permissions);
            if (bar)
                bar->showMessage(toolkit::MessageKind::Success,
                                 toolkit::tr(QStringLiteral("coach_updated_success")));
        } else {
            const gym::NewCoach coach{m_name->text(), m_email->text(), m_password->text(), m_phone->text()};
            const QString tenantId = m_tenantId;
            const QString branch = m_branch;
            const gym::CoachPermissions permissions = *m_permissions;
            co_await gym::createCoach(tenantId, branch, coach, permissions);
            if (bar)
                bar->showMessage(toolkit::MessageKind::Success,
                                 toolkit::tr(QStringLiteral("coach_added_success")));
        }
    } catch (const std::exception& error) {
        // The error is reported even if the screen is gone. The saving state is reset only on a
        // live screen, and the screen stays open for another try.
        if (bar)
            bar->showMessage(toolkit::MessageKind::Error, gym::errorLine(adminErrorText(error)));
        if (self) {
            m_saving = false;
            updateSaveButton();
        }
        co_return;
    }
    // Pops only when this screen is still on top, so a late success does not close a screen that
    // was pushed over it meanwhile.
    if (self && navigator && navigator->currentScreen() == self)
        navigator->pop();
}

// Reapplies every translated text. The title and the save label depend on the mode, and
// updateSaveButton keeps the ellipsis while a save runs.
void AddCoachScreen::retranslate() {
    m_bar->setTitle(
        toolkit::tr(isEditMode() ? QStringLiteral("edit_coach_title") : QStringLiteral("add_coach_title")));
    m_nameLabel->setText(toolkit::tr(QStringLiteral("coach_name_label")));
    m_emailLabel->setText(toolkit::tr(QStringLiteral("email_label")));
    if (m_passwordLabel != nullptr)
        m_passwordLabel->setText(toolkit::tr(QStringLiteral("password_label")));
    m_phoneLabel->setText(toolkit::tr(QStringLiteral("coach_phone_label")));
    m_note->setText(toolkit::tr(QStringLiteral("coach_permissions_note")));
    m_unknown->setText(toolkit::tr(QStringLiteral("coach_permissions_unknown")));
    kit::setShownText(m_retry, toolkit::tr(QStringLiteral("btn_retry")));
    updateSaveButton();
}

// Sizes every widget from m_scale. Called at construction and again from resizeEvent whenever the
// scale changes.
void AddCoachScreen::applyScale() {
    m_bar->applyScale(m_scale, 60);
    // The form is capped at 600 units scaled, e.g. 900 px at scale 1.5.
    m_form->setMaximumWidth(kit::px(600, m_scale));
    const int pad = kit::space(5, m_scale);
    m_form->layout()->setContentsMargins(pad, pad, pad, pad);
    // A large blue people icon over the form.
    m_icon->setPixmap(app_icons::glyph(app_icons::Glyph::People, kit::blue(700), kit::px(64, m_scale),
                                       devicePixelRatioF()));
    for (QLineEdit* edit : {m_name, m_email, m_password, m_phone})
        if (edit != nullptr)
            edit->setMinimumHeight(kit::px(44, m_scale));
    if (m_eye != nullptr)
        m_eye->setIconSize(QSize(kit::px(24, m_scale), kit::px(24, m_scale)));
    // changeSize alone does not relayout a spacer, hence the invalidate that follows.
    m_saveGap->changeSize(0, kit::space(3, m_scale));
    m_form->layout()->invalidate();
    m_save->setMinimumHeight(kit::px(48, m_scale));
    m_save->setStyleSheet(kit::filledButtonStyle(kit::blue(700), m_scale));
    m_retry->setStyleSheet(kit::textButtonStyle(kit::blue(700), m_scale));
}

// The m_form check skips resizes that arrive before the constructor has built the form.
void AddCoachScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double scale = ScaleContext::of(this).scale;
    if (m_form != nullptr && !qFuzzyCompare(scale, m_scale)) {
        m_scale = scale;
        applyScale();
    }
}

// AlignAbsolute makes Left and Right mean physical sides, not mirrored ones. So the email and
// phone edits, which are left-to-right, still line up on the right edge of a right-to-left page.
void AddCoachScreen::alignFields() {
    const Qt::Alignment side =
        (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    for (QLineEdit* edit : {m_name, m_email, m_password, m_phone})
        if (edit != nullptr)
            edit->setAlignment(side | Qt::AlignVCenter);
}

// The null checks skip events that arrive during construction, before the widgets these handlers
// use exist.
void AddCoachScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange && m_name != nullptr)
        alignFields();
    if (event->type() == QEvent::LanguageChange && m_bar != nullptr)
        retranslate();
    QWidget::changeEvent(event);
}

}  // namespace torvel

#include "moc_add_coach_screen.cpp"
