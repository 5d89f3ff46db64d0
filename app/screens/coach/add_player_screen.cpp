/*
 * Provides the coach's form for creating or editing a player, and the dialog that shows a newly
 * made account's email and password with copy, chat and SMS buttons. The constructor builds one
 * label, line edit and error label per field, stored in three maps under the same field name, and
 * fills them from the player record when one is given (edit mode). retranslate and applyScale
 * refresh texts and scale-dependent looks, and showAvatar picks the picture. submit gathers the
 * fields, validates them, shows errors per field, then updates or creates the player. It rechecks
 * through QPointer after every await, since the screen can be closed while a save or dialog is
 * pending.
 */
#include "app/screens/coach/add_player_screen.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <exception>

#include "app/screens/coach/coach_rules.h"
#include "app/screens/coach/player_account.h"
#include "app/screens/coach/player_values.h"
#include "app/services/refusal_text.h"
#include "app/utils/app_bar.h"
#include "app/utils/app_icons.h"
#include "app/utils/contact_links.h"
#include "app/utils/dialog_answer.h"
#include "app/utils/image_loader.h"
#include "app/utils/image_picker.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/drop_down.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/scroll_page.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/painted_icons.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shared_callbacks.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"

namespace torvel {

namespace toolkit = platform::toolkit;

namespace {

// Kept in the form's reading order; submit walks it to reveal the first field in error.
constexpr const char* kFieldNames[] = {"email", "password", "name", "phone", "age", "weight", "height"};

// Maps a form field name to the translation key of its label.
const char* labelKeyOf(const QString& field) {
    static const QMap<QString, const char*> keys{
        {QStringLiteral("email"), "label_email"},      {QStringLiteral("password"), "label_password"},
        {QStringLiteral("name"), "label_player_name"}, {QStringLiteral("phone"), "label_phone"},
        {QStringLiteral("age"), "label_age"},          {QStringLiteral("weight"), "label_weight"},
        {QStringLiteral("height"), "label_height"}};
    return keys.value(field, "");
}

// The fractional part of the pixel size is dropped by the integer conversion.
QLabel* boldLabel(const QString& text, double pixels, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(static_cast<int>(pixels));
    label->setFont(font);
    return label;
}

// A two-line dialog with one or two buttons; answers whether the main button was pressed.
QCoro::Task<bool> askFixed(QWidget* parent, QString objectName, QString title, QColor color, QString body,
                           QString cancelText, QString mainText) {
    // The texts are taken by value so they stay alive in the coroutine across the await. An empty
    // cancelText builds a dialog with the main button alone.
    auto* dialog = new toolkit::OverlayDialog(parent, ScaleContext::of(parent).scale);
    dialog->setObjectName(objectName);
    QLabel* heading = boldLabel(title, kit::px(18, dialog->scale()), dialog->card());
    kit::setTextColor(heading, color);
    dialog->cardLayout()->addWidget(heading);
    auto* text = new QLabel(body, dialog->card());
    text->setWordWrap(true);
    dialog->cardLayout()->addWidget(text);
    QList<QWidget*> buttons;
    if (!cancelText.isEmpty()) {
        auto* cancel = new QPushButton(cancelText, dialog->card());
        cancel->setObjectName(QStringLiteral("cancelButton"));
        cancel->setStyleSheet(kit::textButtonStyle(kit::grey(700), dialog->scale()));
        QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        buttons << cancel;
    }
    auto* main = new QPushButton(mainText, dialog->card());
    main->setObjectName(QStringLiteral("mainButton"));
    main->setStyleSheet(kit::filledButtonStyle(kit::blue(700), dialog->scale()));
    QObject::connect(main, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons << main;
    dialog->setButtons(buttons);
    // Only the main button accepts, so the answer is true only when it was pressed.
    const int answer = co_await dialogAnswer(dialog, parent);
    co_return answer == QDialog::Accepted;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

PlayerCredentialDialog::PlayerCredentialDialog(QWidget* parent, QString name, QString email, QString password,
                                               QString phone, double scale)
    : OverlayDialog(parent, scale),
      m_name(std::move(name)),
      m_email(std::move(email)),
      m_password(std::move(password)),
      m_phone(std::move(phone)) {
    // The name, email, password and phone are kept as members because the share buttons' handlers
    // read them after the constructor returns.
    setObjectName(QStringLiteral("credentialDialog"));
    auto* layout = cardLayout();
    auto* check = new QLabel(card());
    check->setObjectName(QStringLiteral("createdTick"));
    check->setAlignment(Qt::AlignCenter);
    check->setPixmap(kit::lineGlyph(kit::LineGlyph::Tick, kit::green(700), kit::px(48, scale), 2.0));
    layout->addWidget(check);
    QLabel* title =
        boldLabel(toolkit::tr(QStringLiteral("dialog_account_created_title")), kit::px(18, scale), card());
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* hint = new QLabel(toolkit::tr(QStringLiteral("msg_share_credentials")), card());
    hint->setWordWrap(true);
    kit::setTextColor(hint, kit::grey(700));
    layout->addWidget(hint);

    auto* box = new QFrame(card());
    box->setObjectName(QStringLiteral("credentialBox"));
    box->setStyleSheet(
        kit::cardStyle(box->objectName(), kit::CardLook{kit::grey(100), kit::grey(300), 8, 1}, scale));
    auto* boxColumn = new QVBoxLayout(box);
    // Each line shows an icon and a bold value the coach can select with the mouse to copy by
    // hand.
    auto line = [&](const QIcon& icon, const QString& text, const char* name) {
        auto* row = new QHBoxLayout;
        auto* glyph = new QLabel(box);
        glyph->setPixmap(icon.pixmap(kit::px(18, scale), kit::px(18, scale)));
        row->addWidget(glyph);
        QLabel* value = boldLabel(text, kit::px(15, scale), box);
        value->setObjectName(QString::fromLatin1(name));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(value, 1);
        boxColumn->addLayout(row);
    };
    line(icons::mail(kit::blue(), kit::px(18, scale)), m_email, "credentialEmail");
    line(icons::lock(kit::red(), kit::px(18, scale)), m_password, "credentialPassword");
    layout->addWidget(box);

    auto* shares = new QHBoxLayout;
    // Builds a tonal share button and connects it to the given action, which is moved into the
    // connection.
    auto share = [&](const char* name, const char* key, const QColor& color, std::function<void()> action) {
        auto* button = new QPushButton(kit::shownLabel(toolkit::tr(QString::fromLatin1(key))), card());
        button->setObjectName(QString::fromLatin1(name));
        button->setStyleSheet(kit::tonalButtonStyle(color, scale));
        connect(button, &QPushButton::clicked, this, std::move(action));
        shares->addWidget(button);
    };
    share("copyCredentialsButton", "btn_copy", kit::grey(700), [this] {
        // The copied welcome message carries the password as well; the message bar confirms the
        // copy.
        coach::copySecretToClipboard(coach::welcomeMessage(m_name, m_email, m_password));
        toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                                  toolkit::tr(QStringLiteral("msg_data_copied")));
    });
    share("chatCredentialsButton", "btn_whatsapp", kit::green(800), [this] {
        // Without a phone number the chat button does nothing and shows no message.
        if (m_phone.isEmpty())
            return;
        // The chat address comes from the cloud app's options; the link carries the name and email
        // but not the password.
        const QUrl url = coach::credentialChatLink(
            cloud::CloudApp::instance().option(QStringLiteral("chat.clickToChatAddress")), m_phone,
            coach::shareMessage(m_name, m_email));
        // The list gives the URL schemes passed to launchOrReport, along with the error key it
        // uses when the link cannot be opened.
        launchOrReport(this, url, {QStringLiteral("https"), QStringLiteral("http")},
                       QStringLiteral("err_whatsapp_not_found"));
    });
    share("smsCredentialsButton", "btn_sms", kit::blue(700), [this] {
        // Unlike the chat button, the SMS link is built even when the phone is empty.
        const QUrl url = coach::credentialSmsLink(m_phone, coach::shareMessage(m_name, m_email));
        launchOrReport(this, url, {QStringLiteral("sms")}, QStringLiteral("err_sms_not_found"));
    });
    layout->addLayout(shares);

    auto* done = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_done_return"))), card());
    done->setObjectName(QStringLiteral("doneButton"));
    done->setStyleSheet(kit::filledButtonStyle(kit::blue(700), scale));
    // Accepting ends dialogAnswer in submit, which then pops the form.
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    footerLayout()->addWidget(done, 1);
}

// ---------------------------------------------------------------------------------------------------------

AddPlayerScreen::AddPlayerScreen(std::optional<models::PlayerModel> player, QWidget* parent)
    : QWidget(parent), m_player(std::move(player)) {
    setObjectName(QStringLiteral("addPlayerScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    kit::setPageBackground(this, kit::pageBackground());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The bar starts in the default home colour; setBarColor can replace it later.
    m_bar = new AppBar(QString(), coach::homeBarColor(coach::StartUpData::defaults()), true, this);
    column->addWidget(m_bar);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(scroll, 1);
    auto* holder = new QWidget(scroll);
    auto* centre = new QHBoxLayout(holder);
    auto* form = new QWidget(holder);
    form->setObjectName(QStringLiteral("playerForm"));
    // The form is capped at 720 pixels and centred by the surrounding row layout.
    form->setMaximumWidth(720);
    centre->addWidget(form);
    auto* layout = new QVBoxLayout(form);
    scroll->setWidget(holder);

    m_avatar = new QLabel(form);
    m_avatar->setObjectName(QStringLiteral("avatar"));
    m_avatar->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_avatar, 0, Qt::AlignHCenter);
    m_camera = new QToolButton(form);
    m_camera->setObjectName(QStringLiteral("cameraButton"));
    m_camera->setAutoRaise(true);
    m_camera->setIcon(app_icons::icon(app_icons::Glyph::AddPhoto, kit::blue(700), kit::px(24, 2.0)));
    // A starting size; applyScale replaces it with the scaled one.
    m_camera->setIconSize(QSize(24, 24));
    connect(m_camera, &QToolButton::clicked, this, [this] { pickProfileImage(); });
    layout->addWidget(m_camera, 0, Qt::AlignHCenter);

    // Builds one field: a label, a line edit and a hidden error label, each registered in its map
    // under the field name. The password edit also gets an eye button, and clearErrorOnEdit links
    // the edit to its error label.
    auto fieldBox = [&](const char* name) {
        const QString key = QString::fromLatin1(name);
        auto* box = new QWidget(form);
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(0, 0, 0, 0);
        boxColumn->setSpacing(2);
        auto* label = new QLabel(box);
        m_labels.insert(key, label);
        boxColumn->addWidget(label);
        auto* edit = new QLineEdit(box);
        edit->setObjectName(key + QStringLiteral("Field"));
        m_fields.insert(key, edit);
        if (key == QLatin1String("password")) {
            auto* row = new QHBoxLayout;
            row->addWidget(edit, 1);
            m_eye = new QToolButton(box);
            m_eye->setObjectName(QStringLiteral("passwordEye"));
            // Toggles the password echo and redraws the eye. A scale not yet above zero falls back
            // to 1.0 for the icon size.
            connect(m_eye, &QToolButton::clicked, this, [this] {
                m_passwordVisible = !m_passwordVisible;
                m_fields.value(QStringLiteral("password"))
                    ->setEchoMode(m_passwordVisible ? QLineEdit::Normal : QLineEdit::Password);
                m_eye->setIcon(
                    icons::eye(kit::grey(700), kit::px(20, m_scale > 0 ? m_scale : 1.0), !m_passwordVisible));
            });
            row->addWidget(m_eye);
            boxColumn->addLayout(row);
            edit->setEchoMode(QLineEdit::Password);
        } else {
            boxColumn->addWidget(edit);
        }
        auto* error = new QLabel(box);
        error->setObjectName(key + QStringLiteral("Error"));
        kit::setTextColor(error, kit::red(700));
        error->hide();
        m_errors.insert(key, error);
        boxColumn->addWidget(error);
        kit::clearErrorOnEdit(edit, error);
        return box;
    };

    m_loginHeading = new QLabel(form);
    layout->addWidget(m_loginHeading);
    m_loginRow = new QBoxLayout(QBoxLayout::TopToBottom);
    m_loginRow->addWidget(fieldBox("email"));
    QWidget* passwordBox = fieldBox("password");
    m_loginRow->addWidget(passwordBox);
    // The password is only asked for when creating an account, matching the flag submit passes to
    // validation.
    passwordBox->setVisible(!isEditMode());
    layout->addLayout(m_loginRow);
    // The filter lets eventFilter complete the email's domain when the field loses focus.
    m_fields.value(QStringLiteral("email"))->installEventFilter(this);
    // An existing player's email cannot be changed here.
    m_fields.value(QStringLiteral("email"))->setReadOnly(isEditMode());

    m_personalHeading = new QLabel(form);
    layout->addWidget(m_personalHeading);
    m_personalRow = new QBoxLayout(QBoxLayout::TopToBottom);
    m_personalRow->addWidget(fieldBox("name"));
    m_personalRow->addWidget(fieldBox("phone"));
    layout->addLayout(m_personalRow);
    auto* figures = new QHBoxLayout;
    for (const char* name : {"age", "weight", "height"}) {
        figures->addWidget(fieldBox(name), 1);
        // Asks input methods for numeric keyboards on age, weight and height.
        m_fields.value(QString::fromLatin1(name))->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    }
    layout->addLayout(figures);
    m_goalLabel = new QLabel(form);
    layout->addWidget(m_goalLabel);
    m_goal = new kit::DropDown(form);
    m_goal->setObjectName(QStringLiteral("goalField"));
    m_goal->addItems(coach::playerGoals());
    layout->addWidget(m_goal);

    m_notesHeading = new QLabel(form);
    layout->addWidget(m_notesHeading);
    m_notes = new QPlainTextEdit(form);
    m_notes->setObjectName(QStringLiteral("notesField"));
    // Three text lines plus a fixed margin of 16 pixels.
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 3 + 16);
    layout->addWidget(m_notes);

    auto* saveRow = new QHBoxLayout;
    m_save = new QPushButton(form);
    m_save->setObjectName(QStringLiteral("saveButton"));
    connect(m_save, &QPushButton::clicked, this, [this] { submit(); });
    saveRow->addWidget(m_save, 1);
    m_spinner = buildWhiteSpinner(form, 0.6);
    m_spinner->setObjectName(QStringLiteral("saveSpinner"));
    m_spinner->hide();
    saveRow->addWidget(m_spinner);
    layout->addLayout(saveRow);
    layout->addStretch(1);
    // Enter in any one-line field saves, as the button does (the notes keep Enter for new lines).
    for (QLineEdit* field : std::as_const(m_fields)) {
        connect(field, &QLineEdit::returnPressed, this, [this] {
            // Enter does nothing while the button is disabled during a save, just as a click
            // would.
            if (m_save->isEnabled())
                submit();
        });
    }

    // Edit mode: every field starts from the stored player.
    if (m_player) {
        m_fields.value(QStringLiteral("name"))->setText(m_player->name);
        m_fields.value(QStringLiteral("email"))->setText(m_player->email);
        m_fields.value(QStringLiteral("phone"))->setText(m_player->phone);
        m_fields.value(QStringLiteral("age"))->setText(QString::number(m_player->age));
        m_fields.value(QStringLiteral("weight"))->setText(coach::realText(m_player->weight));
        m_fields.value(QStringLiteral("height"))->setText(coach::realText(m_player->height));
        m_notes->setPlainText(m_player->notes);
        // A stored goal missing from the list leaves no selection and shows that goal as
        // placeholder text; submit then keeps the stored goal.
        const int index = m_goal->findText(m_player->goal);
        if (index < 0) {
            m_goal->setCurrentIndex(-1);
            m_goal->setPlaceholderText(m_player->goal);
        } else {
            m_goal->setCurrentIndex(index);
        }
        // The stored photo URL is shown until a new image is picked.
        m_existingPhoto = m_player->profileUrl;
    }
    retranslate();
    showAvatar();
}

void AddPlayerScreen::setBarColor(const QColor& color) {
    m_bar->setBackground(color);
}

QColor AddPlayerScreen::barColor() const {
    return m_bar->background();
}

void AddPlayerScreen::retranslate() {
    m_camera->setToolTip(toolkit::tr(QStringLiteral("label_pick_photo")));
    m_camera->setAccessibleName(m_camera->toolTip());
    m_bar->setTitle(
        toolkit::tr(isEditMode() ? QStringLiteral("title_edit_player") : QStringLiteral("title_add_player")));
    m_loginHeading->setText(toolkit::tr(QStringLiteral("section_login_info")));
    m_personalHeading->setText(toolkit::tr(QStringLiteral("section_personal_info")));
    m_notesHeading->setText(toolkit::tr(QStringLiteral("section_coach_notes")));
    for (auto it = m_labels.begin(); it != m_labels.end(); ++it)
        it.value()->setText(toolkit::tr(QString::fromLatin1(labelKeyOf(it.key()))));
    m_goalLabel->setText(toolkit::tr(QStringLiteral("label_goal")));
    m_notes->setPlaceholderText(toolkit::tr(QStringLiteral("hint_coach_notes")));
    // While busy the button's text is cleared and the spinner beside it shows progress.
    kit::setShownText(m_save, m_busy ? QString()
                                     : toolkit::tr(isEditMode() ? QStringLiteral("btn_save_changes")
                                                                : QStringLiteral("btn_create_and_save")));
    // Error labels are re-translated from the key showErrors kept on each label, so visible errors
    // follow a language change.
    for (auto it = m_errors.begin(); it != m_errors.end(); ++it) {
        const QString key = it.value()->property("messageKey").toString();
        it.value()->setText(key.isEmpty() ? QString() : toolkit::tr(key));
    }
}

void AddPlayerScreen::applyScale() {
    const ScaleContext context = ScaleContext::of(this);
    // Resizes are frequent; work is redone only when the scale or the tablet flag changes.
    if (context.scale == m_scale && context.isTablet == m_tablet)
        return;
    m_scale = context.scale;
    m_tablet = context.isTablet;
    const double s = m_scale;
    m_bar->applyScale(s);
    // On tablets email and password sit side by side, and so do name and phone; otherwise they
    // stack.
    const auto direction = m_tablet ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    m_loginRow->setDirection(direction);
    m_personalRow->setDirection(direction);
    for (QLabel* heading : {m_loginHeading, m_personalHeading, m_notesHeading}) {
        QFont font = heading->font();
        font.setBold(true);
        font.setPixelSize(kit::px(17, s));
        heading->setFont(font);
    }
    m_avatar->setFixedSize(kit::px(100, s), kit::px(100, s));
    m_camera->setIconSize(QSize(kit::px(24, s), kit::px(24, s)));
    m_save->setMinimumHeight(kit::px(48, s));
    m_save->setStyleSheet(kit::filledButtonStyle(kit::blue(800), s));
    // m_eye always exists, since the password field is built in both modes and only hidden in edit
    // mode.
    m_eye->setIcon(icons::eye(kit::grey(700), kit::px(20, s), !m_passwordVisible));
    showAvatar();
}

void AddPlayerScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void AddPlayerScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyScale();
}

bool AddPlayerScreen::eventFilter(QObject* watched, QEvent* event) {
    // The event is still passed on, so the field handles its focus change as usual.
    if (event->type() == QEvent::FocusOut && watched == m_fields.value(QStringLiteral("email")))
        autoCompleteEmailDomain();
    return QWidget::eventFilter(watched, event);
}

// Completes the typed email with a domain taken from the signed-in coach's email. With no
// signed-in user nothing changes, and the text is rewritten only when completion altered it.
void AddPlayerScreen::autoCompleteEmailDomain() {
    const auto& user = cloud::Auth::instance().currentUser();
    if (!user)
        return;
    QLineEdit* email = m_fields.value(QStringLiteral("email"));
    const QString completed = coach::completeEmailDomain(email->text(), user->email);
    if (completed != email->text())
        email->setText(completed);
}

void AddPlayerScreen::showAvatar() {
    // Before layout gives the label a width, 100 pixels is used.
    const int side = m_avatar->width() > 0 ? m_avatar->width() : 100;
    // Loading can finish later, so the callback checks that the label still exists.
    QPointer<QLabel> target(m_avatar);
    auto place = [target, side](const QPixmap& picture) {
        if (!target)
            return;
        if (picture.isNull()) {
            target->setPixmap(app_icons::glyph(app_icons::Glyph::Person, kit::grey(500), side / 2, 2.0));
            return;
        }
        target->setPixmap(
            picture.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    };
    // A radius of half the side makes the avatar's grey background a circle.
    m_avatar->setStyleSheet(kit::cardStyle(
        m_avatar->objectName(), kit::CardLook{kit::grey(300), kit::transparent(), side / 2.0, 0}, 1.0));
    // Order of choice: a freshly picked file, then the stored photo URL, then a person glyph as
    // placeholder.
    if (!m_pickedImage.isEmpty())
        place(QPixmap(m_pickedImage));
    else if (m_existingPhoto && !m_existingPhoto->isEmpty())
        loadImage(this, *m_existingPhoto, place);
    else
        place(QPixmap());
}

QCoro::Task<> AddPlayerScreen::pickProfileImage() {
    QPointer<AddPlayerScreen> self(this);
    const QString title = toolkit::tr(QStringLiteral("label_pick_photo"));
    const QString file = co_await pickImageFile(this, title);
    // The screen may have closed while the file chooser was open; a cancelled pick returns an
    // empty path.
    if (!self || file.isEmpty())
        co_return;
    m_pickedImage = file;
    showAvatar();
}

void AddPlayerScreen::setBusy(bool busy) {
    m_busy = busy;
    m_save->setEnabled(!busy);
    m_spinner->setVisible(busy);
    retranslate();
}

// Every error label is updated: fields missing from the map are cleared and hidden. The key is
// stored on the label for retranslate.
void AddPlayerScreen::showErrors(const QMap<QString, QString>& errors) {
    for (auto it = m_errors.begin(); it != m_errors.end(); ++it) {
        const QString key = errors.value(it.key());
        it.value()->setProperty("messageKey", key);
        it.value()->setText(key.isEmpty() ? QString() : toolkit::tr(key));
        it.value()->setVisible(!key.isEmpty());
    }
}

QCoro::Task<> AddPlayerScreen::submit() {
    // A second submit while one is running is ignored.
    if (m_busy)
        co_return;
    QPointer<AddPlayerScreen> self(this);
    coach::PlayerFormInput input;
    input.name = m_fields.value(QStringLiteral("name"))->text();
    input.email = m_fields.value(QStringLiteral("email"))->text();
    input.password = m_fields.value(QStringLiteral("password"))->text();
    input.phone = m_fields.value(QStringLiteral("phone"))->text();
    input.age = m_fields.value(QStringLiteral("age"))->text();
    input.weight = m_fields.value(QStringLiteral("weight"))->text();
    input.height = m_fields.value(QStringLiteral("height"))->text();
    // With no list selection, the stored goal of an edited player is kept; a new player gets an
    // empty goal.
    input.goal =
        m_goal->currentIndex() >= 0 ? m_goal->currentText() : (m_player ? m_player->goal : QString());
    input.notes = m_notes->toPlainText();
    // Validation returns a map from field name to message key; the password is required only when
    // creating.
    const QMap<QString, QString> errors = coach::validatePlayerForm(input, !isEditMode());
    showErrors(errors);
    if (!errors.isEmpty()) {
        // The first field in error in the form's reading order.
        for (const char* key : kFieldNames) {
            if (errors.contains(QLatin1String(key))) {
                kit::revealField(m_fields.value(QLatin1String(key)));
                break;
            }
        }
        co_return;
    }
    // With no signed-in user the save is silently skipped.
    if (!cloud::Auth::instance().currentUser())
        co_return;
    setBusy(true);
    // The image path is captured before any await, so the save uses the image chosen when it
    // started.
    const QString photo = m_pickedImage;
    QString failure;
    bool saved = false;
    try {
        if (m_player) {
            // A copy of the stored record is passed, so the call does not depend on this screen's
            // member while it waits.
            const models::PlayerModel existing = *m_player;
            co_await coach::updatePlayer(input, photo, existing);
            saved = true;
        } else {
            coach::AccountDialogs dialogs;
            QPointer<QWidget> host(this);
            // Asked when creating the account fails on the network; a closed screen answers false.
            // The texts are fixed and not translated.
            dialogs.askRetry = [host]() -> QCoro::Task<bool> {
                if (!host)
                    co_return false;
                const QString objectName = QStringLiteral("retryDialog");
                const QString title = QStringLiteral("مشكلة بالاتصال");
                const QString body = QStringLiteral(
                    "النت ضعيف أو مقطوع، تعذر إنشاء الحساب في النظام.\n"
                    "تحب تحاول مرة ثانية؟");
                const QString cancel = QStringLiteral("إلغاء العملية");
                const QString retry = QStringLiteral("إعادة المحاولة");
                const QColor color = kit::red();
                const bool again = co_await askFixed(host, objectName, title, color, body, cancel, retry);
                co_return again;
            };
            // Shown when the email is already in use; the empty cancel text leaves a single
            // button.
            dialogs.showEmailTaken = [host]() -> QCoro::Task<> {
                if (!host)
                    co_return;
                const QString objectName = QStringLiteral("emailTakenDialog");
                const QString title = QStringLiteral("إيميل مكرر");
                const QString body = QStringLiteral(
                    "هذا الإيميل مستخدم مسبقاً في النظام.\n"
                    "يرجى كتابة إيميل مختلف لهذا اللاعب.");
                const QString none;
                const QString ok = QStringLiteral("حسناً");
                const QColor color = kit::orange(800);
                co_await askFixed(host, objectName, title, color, body, none, ok);
            };
            const coach::SaveOutcome outcome = co_await coach::createPlayer(input, photo, dialogs);
            // Only a Saved outcome goes on to the credential dialog; any other outcome ends
            // quietly.
            saved = outcome == coach::SaveOutcome::Saved;
        }
    } catch (const std::exception& error) {
        // The error's text is logged, and the user sees a translated prefix followed by the
        // refusal text.
        qDebug().noquote() << "The player could not be saved: " + QString::fromUtf8(error.what());
        failure = toolkit::tr(QStringLiteral("error_prefix")) + refusalText(error);
    }
    // If the screen was destroyed during the save, nothing more is touched.
    if (!self)
        co_return;
    setBusy(false);
    if (!failure.isEmpty()) {
        toolkit::MessageBar::show(this, toolkit::MessageKind::Error, failure);
        co_return;
    }
    if (!saved)
        co_return;
    QPointer<toolkit::Navigator> navigator(toolkit::Navigator::of(this));
    if (isEditMode()) {
        toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                                  toolkit::tr(QStringLiteral("msg_player_updated")));
        // Pops only while this screen is still on top, so a screen pushed meanwhile is not closed
        // instead.
        if (navigator && navigator->currentScreen() == this)
            navigator->pop();
        co_return;
    }
    // The dialog shows the password as typed, since it is taken from the gathered input.
    auto* dialog = new PlayerCredentialDialog(this, input.name, input.email, input.password, input.phone,
                                              m_scale > 0 ? m_scale : 1.0);
    co_await dialogAnswer(dialog, this);
    // Both the screen and the navigator are checked again after the dialog's await before popping.
    if (self && navigator && navigator->currentScreen() == self)
        navigator->pop();
}

}  // namespace torvel

#include "moc_add_player_screen.cpp"
