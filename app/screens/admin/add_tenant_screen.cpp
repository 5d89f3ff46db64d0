/*
 * A full-page form that creates a gym together with its owner's sign-in account, or edits an
 * existing gym. The constructor builds every section top to bottom, and each size-dependent part
 * registers a callback through `onScale`. `resizeEvent` reruns those callbacks when the scale
 * changes, and `retranslate` resets every text. In edit mode the form first shows the passed
 * model; `fetchLatestTenantData` then reads the server copy and overwrites only fields the user
 * has not touched. `submit` refuses to save until that read succeeded, then validates, creates the
 * account when needed, uploads the logo, writes the gym through `AdminService`, and finally keeps
 * or discards the created account.
 */
#include "app/screens/admin/add_tenant_screen.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "app/models/color_text.h"
#include "app/models/document_keys.h"
#include "app/screens/admin/admin_service.h"
#include "app/screens/admin/gym_logo_view.h"
#include "app/services/quota_rules.h"
#include "app/services/refusal_text.h"
#include "app/utils/app_bar.h"
#include "app/utils/app_icons.h"
#include "app/utils/image_picker.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/drop_down.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/scroll_page.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/kit/toggle_switch.h"
#include "app/utils/painted_icons.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shared_callbacks.h"
#include "app/utils/spinner.h"
#include "app/utils/written_text.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/cloud_store/client/document_store.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/theme.h"

namespace torvel {

namespace toolkit = platform::toolkit;
using app_icons::Glyph;
using kit::px;
using toolkit::Theme;

namespace {

// A new gym's brand colours: blue, orange, a light grey page, black text and grey sub-text.
const QColor kDefaultColors[5] = {kit::blue(), kit::orange(), kit::grey(100), kit::black(), kit::grey()};
// Translation keys of the five colour tiles, in the order of `m_colors` and of the gym's primary,
// card, background, text and sub-text colours.
const char* const kColorKeys[5] = {"color_primary", "color_cards", "color_background", "color_text",
                                   "color_subtext"};
QColor alertRed() {
    return kit::red(700);
}

// The brand-colour boxes and the permissions box: the kit's card with the larger corners.
QString boxStyle(const QString& objectName, double scale) {
    kit::CardLook look;
    look.radius = 16;
    return kit::cardStyle(objectName, look, scale);
}

// A stored colour text is kept only when it parses. colorFromText is given the sentinel as its
// fallback, and getting exactly the sentinel back is taken to mean the text was unreadable.
std::optional<QString> storedColorText(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    const QColor sentinel(1, 2, 3, 4);
    return models::colorFromText(*text, sentinel) == sentinel ? std::nullopt : text;
}

}  // namespace

QString colorToHex(const QColor& color) {
    return models::toColorText(color);
}

// Each error is a translated text, and an empty one means the field passed. The names and the
// phone only need to be non-empty, and the e-mail needs an "@" somewhere. The password is measured
// after trimming: creating needs at least 6 characters, while editing accepts either an empty
// password or 6 and more. So in edit mode "" passes and "abc" fails.
TenantFormErrors validateTenantForm(const TenantFormTexts& texts, bool editMode) {
    TenantFormErrors errors;
    const QString required = writtenText(QStringLiteral("form_required"), QStringLiteral("Required"));
    if (texts.brandName.isEmpty())
        errors.brandName = required;
    if (texts.ownerName.isEmpty())
        errors.ownerName = required;
    if (texts.email.isEmpty() || !texts.email.contains(QLatin1Char('@')))
        errors.email = writtenText(QStringLiteral("form_invalid_email"), QStringLiteral("Invalid Email"));
    const qsizetype length = texts.password.trimmed().size();
    if ((!editMode && length < 6) || (editMode && length > 0 && length < 6))
        errors.password = writtenText(QStringLiteral("form_min_password"), QStringLiteral("Min 6 chars"));
    if (texts.phone.isEmpty())
        errors.phone = required;
    return errors;
}

// The gym's CRM branch list: empty when messaging is off, the single entry "All" for every branch,
// otherwise the ticked branches. `fillDataFromModel` reads an empty list, or one that contains
// "All", back as all branches.
QStringList crmCoverage(bool messaging, bool allBranches, const QStringList& chosen) {
    if (!messaging)
        return {};
    if (allBranches)
        return {QStringLiteral("All")};
    return chosen;
}

// ---------------------------------------------------------------------------------------------------------

ColorPickerDialog::ColorPickerDialog(QWidget* parent, const QColor& initial, double scale)
    : OverlayDialog(parent, scale) {
    setObjectName(QStringLiteral("colorPickerDialog"));
    auto* title = new QLabel(toolkit::tr(QStringLiteral("Pick Color")), card());
    title->setFont(Theme::titleLarge(scale));
    cardLayout()->addWidget(title);
    m_picker = new QColorDialog(initial, card());
    m_picker->setObjectName(QStringLiteral("colorPicker"));
    // The Qt::Widget flag embeds the colour dialog inside the card instead of letting it open its
    // own window.
    m_picker->setWindowFlags(Qt::Widget);
    // NoButtons hides the colour dialog's own buttons, since OK and Cancel are supplied in the
    // footer. The alpha channel stays editable.
    m_picker->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::NoButtons |
                         QColorDialog::DontUseNativeDialog);
    m_picker->setCurrentColor(initial);
    // The theme's rounded fields leave the number fields' step buttons too narrow to draw their arrows; the
    // numbers are typed, or stepped with the arrow keys.
    for (auto* field : m_picker->findChildren<QAbstractSpinBox*>())
        field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    cardLayout()->addWidget(m_picker);
    auto* cancel = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("cancel"))), card());
    cancel->setObjectName(QStringLiteral("colorCancelButton"));
    Theme::setVariant(cancel, "text");
    connect(cancel, &QPushButton::clicked, this, [this] { closeDialog(this); });
    m_ok = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("OK"))), card());
    m_ok->setObjectName(QStringLiteral("colorOkButton"));
    // OK accepts the overlay. The screen's accepted handler then reads `color()` while this dialog
    // still exists.
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    // In the footer, so that the picker scrolls while OK and Cancel stay in sight.
    setButtons({cancel, m_ok});
}

QColor ColorPickerDialog::color() const {
    return m_picker->currentColor();
}

void ColorPickerDialog::setColor(const QColor& color) {
    m_picker->setCurrentColor(color);
}

// ---------------------------------------------------------------------------------------------------------

void AddTenantScreen::setImagePicker(ImagePicker picker) {
    setImagePickerForTesting(std::move(picker));
}

AddTenantScreen::AddTenantScreen(std::optional<models::TenantModel> tenantToEdit, QWidget* parent)
    : QWidget(parent), m_edit(std::move(tenantToEdit)), m_service(std::make_shared<AdminService>()) {
    setObjectName(QStringLiteral("addTenantScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    kit::setPageBackground(this, kit::pageBackground());
    // The defaults are copied before the colour tiles are built, because each tile's scale
    // callback paints its swatch from `m_colors`.
    for (int i = 0; i < 5; ++i)
        m_colors[i] = kDefaultColors[i];
    const auto& c = Theme::colors();

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_bar = new AppBar(QString(), c.primary, true, this);
    m_bar->titleLabel()->setObjectName(QStringLiteral("formTitle"));
    // Each `onScale` callback runs once at once with the current scale, and again on every later
    // rescale.
    onScale([this](double scale) { m_bar->applyScale(scale, 53); });
    page->addWidget(m_bar);

    const kit::ScrollPage body = kit::makeScrollPage(this, QStringLiteral("formHolder"),
                                                     QStringLiteral("tenantForm"), kit::pageBackground());
    m_scroll = body.scroll;
    m_scroll->setObjectName(QStringLiteral("formScroll"));
    m_form = body.content;
    m_column = new QVBoxLayout(m_form);
    onScale([this](double scale) { m_column->setSpacing(px(12, scale)); });
    page->addWidget(m_scroll, 1);

    // Edit mode: the stored gym is being read.
    m_storedBanner = new QFrame(m_form);
    m_storedBanner->setObjectName(QStringLiteral("storedBanner"));
    auto* bannerRow = new QHBoxLayout(m_storedBanner);
    m_storedText = new QLabel(m_storedBanner);
    m_storedText->setObjectName(QStringLiteral("storedText"));
    m_storedText->setWordWrap(true);
    m_retry = new QPushButton(m_storedBanner);
    m_retry->setObjectName(QStringLiteral("retryReadButton"));
    Theme::setVariant(m_retry, "outlined");
    connect(m_retry, &QPushButton::clicked, this, [this] { fetchLatestTenantData(); });
    bannerRow->addWidget(m_storedText, 1);
    bannerRow->addWidget(m_retry);
    m_column->addWidget(m_storedBanner);

    // 1. Logo.
    m_logo = new GymLogoView(px(110, m_scale), Glyph::AddPhoto, m_form);
    onScale([this](double scale) { m_logo->setDiameter(px(110, scale)); });
    m_logo->setObjectName(QStringLiteral("logoPicker"));
    m_logo->setCursor(Qt::PointingHandCursor);
    m_logo->setFocusPolicy(Qt::StrongFocus);
    m_logo->setEditBadge(true);
    connect(m_logo, &GymLogoView::clicked, this, [this] { pickImage(); });
    m_column->addWidget(m_logo, 0, Qt::AlignHCenter);

    // 2–4. Gym information.
    m_column->addWidget(heading(QStringLiteral("tenant_info")));
    m_brandName = new QLineEdit(m_form);
    m_brandName->setObjectName(QStringLiteral("brandNameField"));
    m_errors[0] = new QLabel(m_form);
    m_column->addWidget(
        buildTextField(m_brandName, m_texts[QStringLiteral("brand_name")] = new QLabel(m_form), m_errors[0]));
    // The names given to `touch` are the same strings `fillDataFromModel` looks up in `m_touched`,
    // e.g. "brandName".
    connect(m_brandName, &QLineEdit::textEdited, this, [this] { touch(QStringLiteral("brandName")); });
    m_type = new kit::DropDown(m_form);
    m_type->setObjectName(QStringLiteral("typeField"));
    // The item data holds the stored type, "gym" or "trainer". The texts shown for the two items
    // are set in `retranslate`.
    m_type->addItem(QString(), QStringLiteral("gym"));
    m_type->addItem(QString(), QStringLiteral("trainer"));
    connect(m_type, &QComboBox::activated, this, [this] { touch(QStringLiteral("type")); });
    m_column->addWidget(
        buildTextField(nullptr, m_texts[QStringLiteral("type_label")] = new QLabel(m_form), nullptr));
    // Reaches into the box just added: the column's last item is the box from `buildTextField`,
    // and its layout is that box's QVBoxLayout. The drop-down goes under the label there.
    static_cast<QVBoxLayout*>(m_column->itemAt(m_column->count() - 1)->widget()->layout())->addWidget(m_type);

    // 5. Switches and quotas.
    m_column->addWidget(heading(QStringLiteral("permissions_quota")));
    auto* box = new QFrame(m_form);
    box->setObjectName(QStringLiteral("permissionsBox"));
    auto* boxColumn = new QVBoxLayout(box);
    onScale([box, boxColumn](double scale) {
        box->setStyleSheet(boxStyle(box->objectName(), scale));
        boxColumn->setSpacing(px(6, scale));
    });
    const char* switchKeys[4] = {"enable_messaging", "enable_workouts", "enable_diets", "enable_supplements"};
    QCheckBox** switches[4] = {&m_messaging, &m_workouts, &m_diets, &m_supplements};
    const char* switchNames[4] = {"messagingSwitch", "workoutsSwitch", "dietsSwitch", "supplementsSwitch"};
    const char* quotaKeys[3] = {"max_workouts", "max_diets", "max_supplements"};
    const char* quotaNames[3] = {"maxWorkoutsField", "maxDietsField", "maxSupplementsField"};
    const Glyph quotaGlyphs[3] = {Glyph::Fitness, Glyph::Diet, Glyph::Pill};
    // Index 0 is the messaging switch, followed by its CRM coverage block. Indices 1–3 are
    // workouts, diets and supplements, each paired with the quota field at q = i - 1.
    for (int i = 0; i < 4; ++i) {
        *switches[i] = new kit::ToggleSwitch(box, m_scale);
        (*switches[i])->setObjectName(QString::fromLatin1(switchNames[i]));
        (*switches[i])->setChecked(true);
        const QString key = QString::fromLatin1(switchKeys[i]);
        auto* title = m_texts[key] = new QLabel(box);
        auto* subtitle = m_texts[key + QStringLiteral("_sub")] = new QLabel(box);
        boxColumn->addWidget(buildSwitch(*switches[i], title, subtitle));
        const QString touchedName = QString::fromLatin1(switchNames[i]);
        // Only `clicked` counts as a user edit. `toggled` also fires for the setChecked calls in
        // `fillDataFromModel`, which must not mark a field as touched.
        connect(*switches[i], &QCheckBox::clicked, this, [this, touchedName] { touch(touchedName); });
        if (i == 0) {
            m_coverage = new QWidget(box);
            auto* coverage = new QVBoxLayout(m_coverage);
            auto* label = new QLabel(m_coverage);
            label->setObjectName(QStringLiteral("coverageLabel"));
            onScale([coverage, label](double scale) {
                coverage->setContentsMargins(px(16, scale), 0, px(16, scale), px(4, scale));
                label->setFont(Theme::titleMedium(scale));
            });
            coverage->addWidget(label);
            m_coverAll = new QRadioButton(m_coverage);
            m_coverAll->setObjectName(QStringLiteral("coverAllRadio"));
            m_coverChosen = new QRadioButton(m_coverage);
            m_coverChosen->setObjectName(QStringLiteral("coverChosenRadio"));
            m_coverAll->setChecked(true);
            coverage->addWidget(m_coverAll);
            coverage->addWidget(m_coverChosen);
            connect(m_coverAll, &QRadioButton::clicked, this, [this] {
                touch(QStringLiteral("coverage"));
                m_allBranches = true;
                refreshCoverage();
            });
            connect(m_coverChosen, &QRadioButton::clicked, this, [this] {
                touch(QStringLiteral("coverage"));
                m_allBranches = false;
                refreshCoverage();
            });
            m_chosenBox = new QFrame(m_coverage);
            m_chosenBox->setObjectName(QStringLiteral("chosenBranchesBox"));
            onScale([this](double scale) {
                kit::CardLook look;
                look.background = kit::transparent();
                m_chosenBox->setStyleSheet(kit::cardStyle(m_chosenBox->objectName(), look, scale));
            });
            m_chosenList = new QVBoxLayout(m_chosenBox);
            coverage->addWidget(m_chosenBox);
            boxColumn->addWidget(m_coverage);
            // Bound to `toggled` rather than `clicked`, so the coverage block also follows values
            // filled from the model.
            connect(m_messaging, &QCheckBox::toggled, this, [this] { refreshCoverage(); });
        } else {
            const int q = i - 1;
            // Each quota of a new gym starts at 100.
            m_quota[q] = new QLineEdit(QStringLiteral("100"), box);
            m_quota[q]->setObjectName(QString::fromLatin1(quotaNames[q]));
            m_quota[q]->setInputMethodHints(Qt::ImhDigitsOnly);
            m_quotaBox[q] = buildQuotaField(
                m_quota[q], m_texts[QString::fromLatin1(quotaKeys[q])] = new QLabel(box), quotaGlyphs[q]);
            boxColumn->addWidget(m_quotaBox[q]);
            QWidget* quotaBox = m_quotaBox[q];
            connect(*switches[i], &QCheckBox::toggled, this,
                    [this, quotaBox](bool on) { quotaBox->setVisible(on && !isEditMode()); });
            m_quotaBox[q]->setVisible(!isEditMode());
        }
    }
    m_column->addWidget(box);

    // 6. Brand colours.
    m_column->addWidget(heading(QStringLiteral("white_label_settings")));
    auto* colors = new QFrame(m_form);
    colors->setObjectName(QStringLiteral("colorsBox"));
    onScale([colors](double scale) { colors->setStyleSheet(boxStyle(colors->objectName(), scale)); });
    auto* colorColumn = new QVBoxLayout(colors);
    colorColumn->setSpacing(0);
    for (int i = 0; i < 5; ++i)
        colorColumn->addWidget(buildColorPickerTile(i));
    m_column->addWidget(colors);

    // 7–11. Owner account.
    m_column->addWidget(heading(QStringLiteral("admin_info")));
    m_ownerName = new QLineEdit(m_form);
    m_ownerName->setObjectName(QStringLiteral("ownerNameField"));
    m_errors[1] = new QLabel(m_form);
    m_column->addWidget(
        buildTextField(m_ownerName, m_texts[QStringLiteral("owner_name")] = new QLabel(m_form), m_errors[1]));
    connect(m_ownerName, &QLineEdit::textEdited, this, [this] { touch(QStringLiteral("ownerName")); });
    m_email = new QLineEdit(m_form);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_errors[2] = new QLabel(m_form);
    m_column->addWidget(
        buildTextField(m_email, m_texts[QStringLiteral("email_label")] = new QLabel(m_form), m_errors[2]));
    connect(m_email, &QLineEdit::textEdited, this, [this] { touch(QStringLiteral("email")); });
    m_password = new QLineEdit(m_form);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setEchoMode(QLineEdit::Password);
    m_eye = new QToolButton(m_form);
    m_eye->setObjectName(QStringLiteral("passwordVisibilityButton"));
    m_eye->setAutoRaise(true);
    connect(m_eye, &QToolButton::clicked, this, [this] {
        m_passwordHidden = !m_passwordHidden;
        m_password->setEchoMode(m_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
        showEye();
    });
    onScale([this](double scale) {
        m_eye->setIconSize(QSize(px(20, scale), px(20, scale)));
        showEye();
    });
    m_errors[3] = new QLabel(m_form);
    m_column->addWidget(
        buildTextField(m_password, m_texts[QStringLiteral("password_label")] = new QLabel(m_form),
                       m_errors[3], m_texts[QStringLiteral("password_help")] = new QLabel(m_form), m_eye));
    m_phone = new QLineEdit(m_form);
    m_phone->setObjectName(QStringLiteral("phoneField"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_errors[4] = new QLabel(m_form);
    m_column->addWidget(
        buildTextField(m_phone, m_texts[QStringLiteral("Phone")] = new QLabel(m_form), m_errors[4]));
    connect(m_phone, &QLineEdit::textEdited, this, [this] { touch(QStringLiteral("phone")); });

    // 12. Branches.
    m_column->addWidget(heading(QStringLiteral("branches_title")));
    auto* addRow = new QHBoxLayout();
    m_newBranch = new QLineEdit(m_form);
    m_newBranch->setObjectName(QStringLiteral("newBranchField"));
    onScale([this](double scale) { m_newBranch->setMinimumHeight(px(44, scale)); });
    // Enter in the new-branch field adds the branch, just as the add button does.
    connect(m_newBranch, &QLineEdit::returnPressed, this, [this] { addBranch(); });
    m_addBranch = new QToolButton(m_form);
    m_addBranch->setObjectName(QStringLiteral("addBranchButton"));
    onScale([this](double scale) {
        m_addBranch->setIcon(app_icons::icon(Glyph::Add, kit::white(), px(22, scale)));
        m_addBranch->setIconSize(QSize(px(22, scale), px(22, scale)));
        m_addBranch->setFixedSize(px(44, scale), px(44, scale));
        m_addBranch->setStyleSheet(
            QStringLiteral("QToolButton { background: %1; border: none; border-radius: %2px; }"
                           "QToolButton:focus { border: %3px solid %4; }")
                .arg(kit::css(Theme::colors().primary))
                .arg(px(22, scale))
                .arg(px(2, scale))
                .arg(kit::css(Theme::colors().onPrimaryContainer)));
    });
    connect(m_addBranch, &QToolButton::clicked, this, [this] { addBranch(); });
    addRow->addWidget(m_newBranch, 1);
    addRow->addWidget(m_addBranch);
    m_column->addLayout(addRow);
    m_branchList = new QVBoxLayout();
    onScale([this](double scale) { m_branchList->setSpacing(px(6, scale)); });
    m_column->addLayout(m_branchList);

    // 13. Buttons.
    auto* buttons = new QHBoxLayout();
    onScale([buttons](double scale) { buttons->setSpacing(px(12, scale)); });
    m_cancel = new QPushButton(m_form);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    Theme::setVariant(m_cancel, "outlined");
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeDialog(this); });
    m_save = new QPushButton(m_form);
    m_save->setObjectName(QStringLiteral("saveButton"));
    // The spinner sits in the save button's own layout, centred over it. `setBusy` empties the
    // button's text while the spinner shows.
    auto* saveLayout = new QHBoxLayout(m_save);
    saveLayout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new Spinner(kit::white(), px(20, m_scale), m_save);
    onScale([this](double scale) { m_spinner->setFixedSize(px(20, scale), px(20, scale)); });
    m_spinner->hide();
    saveLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    connect(m_save, &QPushButton::clicked, this, [this] { submit(); });
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_save, 2);
    auto* aboveButtons = new QSpacerItem(0, 0);
    m_column->addItem(aboveButtons);
    m_column->addLayout(buttons);
    auto* belowButtons = new QSpacerItem(0, 0);
    m_column->addItem(belowButtons);
    // The spacers' heights follow the scale: 8 units above the buttons and 24 below them.
    onScale([aboveButtons, belowButtons](double scale) {
        aboveButtons->changeSize(0, px(8, scale), QSizePolicy::Minimum, QSizePolicy::Fixed);
        belowButtons->changeSize(0, px(24, scale), QSizePolicy::Minimum, QSizePolicy::Fixed);
    });

    // The passed model fills the form at once with `keepTouched` false, which is harmless because
    // nothing is touched yet. The state is set to Loading before `retranslate` calls
    // `refreshStoredBanner`, so the banner is visible while the fresh read runs.
    if (m_edit) {
        fillDataFromModel(*m_edit, false);
        m_storedState = StoredState::Loading;
    }
    retranslate();
    refreshBranches();
    // Started last, once every widget that `fillDataFromModel` and `refreshStoredBanner` use
    // exists.
    if (m_edit)
        fetchLatestTenantData();
}

AddTenantScreen::~AddTenantScreen() = default;

QLabel* AddTenantScreen::heading(const QString& name) {
    // Registered in `m_texts` under its key, so `retranslate` sets its text. The "heading"
    // property then selects its font and colour.
    auto* label = m_texts[name] = new QLabel(m_form);
    label->setObjectName(name + QStringLiteral("Heading"));
    label->setProperty("heading", true);
    return label;
}

// The callback runs at once with the current scale, and is kept so `applyScale` can run it again
// later.
void AddTenantScreen::onScale(std::function<void(double scale)> apply) {
    apply(m_scale);
    m_scaled.push_back(std::move(apply));
}

void AddTenantScreen::showEye() {
    // The sign-in screen's eye: open while the password shows, crossed while it is hidden.
    m_eye->setIcon(icons::eye(Theme::colors().onSurfaceVariant, px(20, m_scale), m_passwordHidden));
}

// `field` may be null, as in the type box, but only when `error` is null too, because the error
// label's object name is derived from the field's.
QWidget* AddTenantScreen::buildTextField(QLineEdit* field, QLabel* label, QLabel* error, QLabel* help,
                                         QToolButton* trailing) {
    auto* box = new QWidget(m_form);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    label->setProperty("fieldLabel", true);
    column->addWidget(label);
    QHBoxLayout* row = nullptr;
    if (field != nullptr) {
        if (trailing != nullptr) {
            row = new QHBoxLayout();
            row->addWidget(field, 1);
            row->addWidget(trailing);
            column->addLayout(row);
        } else {
            column->addWidget(field);
        }
    }
    // `row` is null unless a trailing button was given; the callback checks both it and `field`
    // before using them.
    onScale([column, row, field](double scale) {
        column->setSpacing(px(4, scale));
        if (row != nullptr)
            row->setSpacing(px(4, scale));
        if (field != nullptr)
            field->setMinimumHeight(px(44, scale));
    });
    if (help != nullptr) {
        help->setWordWrap(true);
        help->setProperty("helpText", true);
        column->addWidget(help);
    }
    if (error != nullptr) {
        // For the brand name this gives "brandNameFieldError".
        error->setObjectName(field->objectName() + QStringLiteral("Error"));
        kit::setTextColor(error, Theme::colors().error);
        error->hide();
        column->addWidget(error);
        kit::clearErrorOnEdit(field, error);
        // The help comes back once the error that stood in for it went.
        if (help != nullptr)
            QObject::connect(field, &QLineEdit::textEdited, help, &QWidget::show);
    }
    return box;
}

// The title and subtitle are stacked on the left and the switch sits centred on the right. The
// properties set here pick their fonts in `retranslate`.
QWidget* AddTenantScreen::buildSwitch(QCheckBox* toggle, QLabel* title, QLabel* subtitle) {
    auto* row = new QWidget(m_form);
    auto* layout = new QHBoxLayout(row);
    onScale([layout](double scale) {
        layout->setContentsMargins(px(8, scale), px(6, scale), px(8, scale), px(6, scale));
    });
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    title->setProperty("switchTitle", true);
    subtitle->setProperty("helpText", true);
    subtitle->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    toggle->setProperty("switch", true);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

QWidget* AddTenantScreen::buildQuotaField(QLineEdit* field, QLabel* label, Glyph glyph) {
    auto* box = new QWidget(m_form);
    auto* column = new QVBoxLayout(box);
    label->setProperty("fieldLabel", true);
    column->addWidget(label);
    // A leading action on the line edit carries the glyph. Its icon is set in the scale callback
    // so it is redrawn at each size.
    QAction* icon = field->addAction(QIcon(), QLineEdit::LeadingPosition);
    column->addWidget(field);
    onScale([column, field, icon, glyph](double scale) {
        column->setContentsMargins(px(24, scale), 0, px(24, scale), px(6, scale));
        column->setSpacing(px(2, scale));
        icon->setIcon(app_icons::icon(glyph, Theme::colors().onSurfaceVariant, px(20, scale)));
        field->setMinimumHeight(px(40, scale));
    });
    return box;
}

QWidget* AddTenantScreen::buildColorPickerTile(int index) {
    auto* tile = new QPushButton(m_form);
    tile->setObjectName(QStringLiteral("colorTile%1").arg(index));
    tile->setFlat(true);
    tile->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(tile);
    auto* icon = new QLabel(tile);
    auto* label = m_texts[QString::fromLatin1(kColorKeys[index])] = new QLabel(tile);
    m_colorSwatch[index] = new QFrame(tile);
    m_colorSwatch[index]->setObjectName(QStringLiteral("colorSwatch%1").arg(index));
    // Clicks on the icon, label or swatch pass through to the tile button beneath them.
    for (QWidget* part : std::initializer_list<QWidget*>{icon, label, m_colorSwatch[index]})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon);
    row->addWidget(label, 1);
    row->addWidget(m_colorSwatch[index]);
    connect(tile, &QPushButton::clicked, this, [this, index] {
        // At most one colour dialog at a time: a click while `m_colorDialog` is set opens nothing.
        if (m_colorDialog)
            return;
        m_colorDialog = new ColorPickerDialog(this, m_colors[index], m_scale);
        // The dialog deletes itself once it is closed, whether accepted or cancelled.
        m_colorDialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_colorDialog, &QDialog::accepted, this, [this, index] {
            // Re-checked because the accepted handler runs only after the dialog was opened and
            // closed.
            if (m_colorDialog) {
                touch(QStringLiteral("color%1").arg(index));
                setColorAt(index, m_colorDialog->color());
            }
        });
        m_colorDialog->open();
    });
    onScale([this, index, tile, row, icon](double scale) {
        tile->setMinimumHeight(px(52, scale));
        tile->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; border: none; border-radius: %1px; }"
                           "QPushButton:hover { background: %2; }")
                .arg(kit::radiusMedium(scale))
                .arg(kit::css(Theme::colors().surfaceVariant)));
        row->setContentsMargins(px(12, scale), px(6, scale), px(12, scale), px(6, scale));
        icon->setPixmap(
            app_icons::glyph(Glyph::Palette, Theme::colors().onSurfaceVariant, px(22, scale), 2.0));
        m_colorSwatch[index]->setFixedSize(px(34, scale), px(34, scale));
        // Repaints the swatch so its border width and radius follow the new scale.
        setColorAt(index, m_colors[index]);
    });
    return tile;
}

void AddTenantScreen::setColorAt(int index, const QColor& color) {
    m_colors[index] = color;
    // The check lets the colour be stored even before the tile's swatch exists.
    if (m_colorSwatch[index] != nullptr) {
        // The radius of 17 is half of the 34-unit swatch, which makes the swatch a circle.
        m_colorSwatch[index]->setStyleSheet(
            QStringLiteral("QFrame { background: %1; border: %2px solid %3; border-radius: %4px; }")
                .arg(kit::css(color))
                .arg(px(1, m_scale))
                .arg(kit::css(Theme::colors().outline))
                .arg(px(17, m_scale)));
    }
}

void AddTenantScreen::fillDataFromModel(const models::TenantModel& tenant, bool keepTouched) {
    // With `keepTouched` false every field is overwritten. With true, used when the server read
    // arrives, any field named in `m_touched` keeps the user's value.
    auto fill = [&](const QString& field) { return !keepTouched || !m_touched.contains(field); };
    if (fill(QStringLiteral("brandName")))
        m_brandName->setText(tenant.brandName);
    if (fill(QStringLiteral("ownerName")))
        m_ownerName->setText(tenant.ownerName);
    if (fill(QStringLiteral("email")))
        m_email->setText(tenant.email);
    if (fill(QStringLiteral("phone")))
        m_phone->setText(tenant.phone);
    if (fill(QStringLiteral("type"))) {
        const int index = m_type->findData(tenant.type);
        m_type->setCurrentIndex(index >= 0 ? index : 0);
    }
    if (fill(QStringLiteral("branches")))
        m_branches = tenant.branches;
    const bool flags[4] = {tenant.canSendMessages, tenant.hasWorkouts, tenant.hasDiets,
                           tenant.hasSupplements};
    QCheckBox* switches[4] = {m_messaging, m_workouts, m_diets, m_supplements};
    for (int i = 0; i < 4; ++i) {
        // The switches are matched by their object names, e.g. "messagingSwitch", which are the
        // same names their click handlers pass to `touch`.
        if (fill(switches[i]->objectName()))
            switches[i]->setChecked(flags[i]);
    }
    const qint64 maxima[3] = {tenant.maxWorkouts, tenant.maxDiets, tenant.maxSupplements};
    // The quotas are overwritten unconditionally. This runs only for an edited gym, where the
    // quota fields are hidden and not sent.
    for (int i = 0; i < 3; ++i)
        m_quota[i]->setText(QString::number(maxima[i]));
    if (fill(QStringLiteral("logo")))
        m_currentLogo = tenant.logoUrl;
    const std::optional<QString> colors[5] = {tenant.primaryColor, tenant.cardColor, tenant.backgroundColor,
                                              tenant.textColor, tenant.subTextColor};
    for (int i = 0; i < 5; ++i) {
        // Only a readable stored colour replaces the current one. A missing or unreadable text
        // leaves the default or the user's pick in place.
        if (fill(QStringLiteral("color%1").arg(i)) && storedColorText(colors[i]))
            setColorAt(i, models::colorFromText(colors[i], m_colors[i]));
    }
    if (fill(QStringLiteral("coverage"))) {
        const QStringList& stored = tenant.allowedCrmBranches;
        // An empty stored list, or one that contains "All", means every branch. Otherwise only the
        // stored names still present in `m_branches` are ticked, so a coverage entry for a branch
        // the gym no longer lists drops out.
        m_allBranches = stored.isEmpty() || stored.contains(QStringLiteral("All"));
        m_chosen.clear();
        if (!m_allBranches) {
            for (const QString& branch : stored) {
                if (m_branches.contains(branch))
                    m_chosen.append(branch);
            }
        }
    }
    // Both lists and the logo are redrawn from the values just filled.
    refreshBranches();
    refreshLogo();
}

// Reads with Source::Server, so the form is refilled from the server's copy rather than a cached
// one.
QCoro::Task<> AddTenantScreen::fetchLatestTenantData() {
    if (!m_edit || m_edit->id.isEmpty())
        co_return;
    // The screen can be destroyed while the read is awaited; `self` turns null then and every
    // later step is skipped.
    QPointer<AddTenantScreen> self(this);
    m_storedState = StoredState::Loading;
    refreshStoredBanner();
    const cloud::DocumentReference gym =
        cloud::Store::instance().collection(models::collections::kTenants).doc(m_edit->id.toStdString());
    std::optional<models::TenantModel> fresh;
    QString failure;
    try {
        const cloud::DocumentSnapshot snapshot = co_await gym.get(cloud::Source::Server);
        // A document that does not exist is handled like a failed read.
        if (!snapshot.exists)
            throw std::runtime_error("the gym's document does not exist");
        fresh = models::TenantModel::fromMap(snapshot.data, QString::fromStdString(snapshot.id));
    } catch (const std::exception& error) {
        // Only the error text is kept here. It is logged below, and only if the screen still
        // exists.
        failure = adminErrorText(error);
    }
    if (!self)
        co_return;
    if (!fresh) {
        qDebug().noquote() << "Error fetching latest tenant data: " + failure;
        m_storedState = StoredState::Failed;
        refreshStoredBanner();
        co_return;
    }
    // `m_edit` is replaced, so `submit` carries the fresh id, creation time and active flag.
    m_edit = *fresh;
    fillDataFromModel(*fresh, true);
    m_storedState = StoredState::Loaded;
    refreshStoredBanner();
}

QCoro::Task<> AddTenantScreen::pickImage() {
    QPointer<AddTenantScreen> self(this);
    const QString title = toolkit::tr(QStringLiteral("tooltip_pick_logo"));
    const QString file = co_await pickImageFile(this, title);
    // Nothing changes when the picker was cancelled (empty file) or the screen was destroyed while
    // it was open.
    if (!self || file.isEmpty())
        co_return;
    touch(QStringLiteral("logo"));
    m_pickedLogo = file;
    refreshLogo();
}

void AddTenantScreen::addBranch() {
    // Names are trimmed; a blank one is ignored, and a name that is already listed is appended
    // again.
    const QString name = m_newBranch->text().trimmed();
    if (name.isEmpty())
        return;
    touch(QStringLiteral("branches"));
    m_branches.append(name);
    m_newBranch->clear();
    refreshBranches();
}

void AddTenantScreen::removeBranch(int index) {
    if (index < 0 || index >= m_branches.size())
        return;
    touch(QStringLiteral("branches"));
    // The removed name is also unticked in the coverage. `index` comes from the row's captured
    // position, which matches the list because `refreshBranches` rebuilds every row after each
    // change.
    const QString name = m_branches.takeAt(index);
    m_chosen.removeAll(name);
    refreshBranches();
}

void AddTenantScreen::refreshBranches() {
    // Rows are deleted later rather than at once, since a row's remove button may be the sender of
    // the click being handled.
    while (QLayoutItem* item = m_branchList->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const auto& c = Theme::colors();
    if (m_branches.isEmpty()) {
        auto* empty = new QLabel(toolkit::tr(QStringLiteral("no_branches_added")), m_form);
        empty->setObjectName(QStringLiteral("noBranchesText"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setMargin(px(8, m_scale));
        kit::setTextColor(empty, c.onSurfaceVariant);
        m_branchList->addWidget(empty);
    }
    for (int i = 0; i < m_branches.size(); ++i) {
        auto* row = new QFrame(m_form);
        row->setObjectName(QStringLiteral("branchRow"));
        row->setStyleSheet(kit::cardStyle(row->objectName(), m_scale));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(px(12, m_scale), px(4, m_scale), px(4, m_scale), px(4, m_scale));
        auto* icon = new QLabel(row);
        icon->setPixmap(app_icons::glyph(Glyph::Location, c.primary, px(20, m_scale), 2.0));
        auto* name = new QLabel(m_branches.at(i), row);
        name->setTextFormat(Qt::PlainText);
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("removeBranchButton"));
        remove->setAutoRaise(true);
        remove->setIcon(app_icons::icon(Glyph::Delete, alertRed(), px(20, m_scale)));
        remove->setIconSize(QSize(px(20, m_scale), px(20, m_scale)));
        remove->setToolTip(toolkit::tr(QStringLiteral("tooltip_remove_branch")));
        // The row captures its index by value. The capture stays valid only because every change
        // rebuilds all the rows.
        connect(remove, &QToolButton::clicked, this, [this, i] { removeBranch(i); });
        layout->addWidget(icon);
        layout->addWidget(name, 1);
        layout->addWidget(remove);
        m_branchList->addWidget(row);
    }
    // The coverage ticks are rebuilt after each branch change so they match the current list.
    refreshCoverage();
}

void AddTenantScreen::refreshCoverage() {
    // The coverage block shows only while messaging is on; the list of branches to tick shows only
    // with "chosen branches" picked.
    m_coverage->setVisible(m_messaging->isChecked());
    m_coverAll->setChecked(m_allBranches);
    m_coverChosen->setChecked(!m_allBranches);
    m_chosenBox->setVisible(!m_allBranches);
    while (QLayoutItem* item = m_chosenList->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // With no branches, a red note takes the place of the ticks.
    if (m_branches.isEmpty()) {
        auto* none =
            new QLabel(writtenText(QStringLiteral("crm_no_branches"),
                                   QStringLiteral("لا توجد فروع مضافة حالياً.\nأضف الفروع من الأسفل أولاً.")),
                       m_chosenBox);
        none->setObjectName(QStringLiteral("noChosenBranchesText"));
        kit::setTextColor(none, alertRed());
        m_chosenList->addWidget(none);
    }
    for (const QString& branch : std::as_const(m_branches)) {
        auto* tick = new QCheckBox(branch, m_chosenBox);
        tick->setObjectName(QStringLiteral("chosenBranchCheck"));
        tick->setChecked(m_chosen.contains(branch));
        // A tick edits `m_chosen` directly. No rebuild follows, since the box already shows its
        // own state.
        connect(tick, &QCheckBox::clicked, this, [this, branch](bool on) {
            touch(QStringLiteral("coverage"));
            if (on)
                m_chosen.append(branch);
            else
                m_chosen.removeAll(branch);
        });
        m_chosenList->addWidget(tick);
    }
}

void AddTenantScreen::refreshLogo() {
    // A newly picked file wins, then a non-empty stored address; otherwise the logo is cleared.
    if (!m_pickedLogo.isEmpty())
        m_logo->showFile(m_pickedLogo);
    else if (m_currentLogo && !m_currentLogo->isEmpty())
        m_logo->showAddress(*m_currentLogo);
    else
        m_logo->clear();
}

void AddTenantScreen::refreshStoredBanner() {
    const auto& c = Theme::colors();
    const bool failed = m_storedState == StoredState::Failed;
    // The banner shows while loading and after a failure, with the retry button only after a
    // failure. Any other state hides it.
    m_storedBanner->setVisible(m_storedState == StoredState::Loading || failed);
    m_retry->setVisible(failed);
    m_storedText->setText(toolkit::tr(failed ? QStringLiteral("msg_tenant_load_failed")
                                             : QStringLiteral("msg_tenant_loading")));
    kit::CardLook look;
    look.background = failed ? c.errorContainer : c.primaryContainer;
    look.border = kit::transparent();
    m_storedBanner->setStyleSheet(kit::cardStyle(m_storedBanner->objectName(), look, m_scale));
    m_storedText->setFont(Theme::bodyMedium(m_scale));
    kit::setTextColor(m_storedText, failed ? c.error : c.onPrimaryContainer);
}

void AddTenantScreen::showFieldErrors(const TenantFormErrors& errors) {
    const QString texts[5] = {errors.brandName, errors.ownerName, errors.email, errors.password,
                              errors.phone};
    // `m_errors` was filled in the same order in the constructor: brand, owner, e-mail, password,
    // phone.
    for (int i = 0; i < 5; ++i) {
        m_errors[i]->setText(texts[i]);
        m_errors[i]->setVisible(!texts[i].isEmpty());
    }
    // The password's error says its rule: the help that says it too steps aside meanwhile.
    if (QLabel* help = m_texts.value(QStringLiteral("password_help")))
        help->setVisible(errors.password.isEmpty());
}

void AddTenantScreen::setBusy(bool busy) {
    m_busy = busy;
    // While busy, the button is disabled and its text is cleared, so only the spinner shows.
    m_save->setEnabled(!busy);
    kit::setShownText(m_save, busy ? QString()
                                   : toolkit::tr(isEditMode() ? QStringLiteral("save_changes")
                                                              : QStringLiteral("create_account")));
    m_spinner->setVisible(busy);
}

QCoro::Task<> AddTenantScreen::submit() {
    // A second click while a save runs is ignored.
    if (m_busy)
        co_return;
    QPointer<AddTenantScreen> self(this);
    // An edit is blocked until the server read has succeeded. A failed read is retried at once,
    // while a read still loading is left to finish; in both cases nothing is saved.
    if (isEditMode() && m_storedState != StoredState::Loaded) {
        toolkit::Message message;
        message.kind = toolkit::MessageKind::Error;
        message.text = toolkit::tr(QStringLiteral("msg_save_blocked_until_loaded"));
        message.persistent = true;
        message.actionText = toolkit::tr(QStringLiteral("btn_retry"));
        // The action captures the screen through a QPointer, because the message bar may outlive
        // the screen.
        message.action = [self] {
            if (self)
                self->fetchLatestTenantData();
        };
        if (auto* bar = toolkit::MessageBar::of(this))
            bar->showMessage(message);
        if (m_storedState == StoredState::Failed)
            fetchLatestTenantData();
        co_return;
    }
    const TenantFormErrors errors = validateTenantForm(
        {m_brandName->text(), m_ownerName->text(), m_email->text(), m_password->text(), m_phone->text()},
        isEditMode());
    showFieldErrors(errors);
    if (!errors.ok()) {
        // Listed in form order, top to bottom, so the first failing field is the one revealed.
        const std::pair<const QString&, QLineEdit*> fields[] = {{errors.brandName, m_brandName},
                                                                {errors.ownerName, m_ownerName},
                                                                {errors.email, m_email},
                                                                {errors.password, m_password},
                                                                {errors.phone, m_phone}};
        const auto first = std::find_if(std::begin(fields), std::end(fields),
                                        [](const auto& field) { return !field.first.isEmpty(); });
        kit::revealField(first->second);
        co_return;
    }
    // A gym needs at least one branch. This is checked only once the field errors are clear.
    if (m_branches.isEmpty()) {
        toolkit::MessageBar::show(this, toolkit::MessageKind::Warning,
                                  toolkit::tr(QStringLiteral("add_branch_error")));
        co_return;
    }
    setBusy(true);

    // The service outlives the screen for as long as this save runs, so a created account is always
    // either kept or removed.
    std::shared_ptr<AdminService> service = m_service;
    const bool edit = isEditMode();
    // The e-mail and password are trimmed for the account, and the trimmed e-mail is also stored.
    // The names and the phone are stored as typed.
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text().trimmed();
    models::TenantModel tenant;
    tenant.ownerName = m_ownerName->text();
    tenant.phone = m_phone->text();
    tenant.brandName = m_brandName->text();
    tenant.email = email;
    tenant.type = m_type->currentData().toString();
    tenant.branches = m_branches;
    tenant.canSendMessages = m_messaging->isChecked();
    tenant.hasWorkouts = m_workouts->isChecked();
    tenant.hasDiets = m_diets->isChecked();
    tenant.hasSupplements = m_supplements->isChecked();
    tenant.allowedCrmBranches = crmCoverage(tenant.canSendMessages, m_allBranches, m_chosen);
    tenant.primaryColor = colorToHex(m_colors[0]);
    tenant.cardColor = colorToHex(m_colors[1]);
    tenant.backgroundColor = colorToHex(m_colors[2]);
    tenant.textColor = colorToHex(m_colors[3]);
    tenant.subTextColor = colorToHex(m_colors[4]);
    // An edit carries the stored id, creation time and active flag over and sends no quotas or
    // usage. A new gym starts active with zero usage, and its quotas are read from the fields by
    // `parseQuota`.
    if (edit) {
        tenant.id = m_edit->id;
        tenant.createdAt = m_edit->createdAt;
        tenant.isActive = m_edit->isActive;
    } else {
        tenant.createdAt = toolkit::Clock::now();
        tenant.isActive = true;
        tenant.maxWorkouts = parseQuota(m_quota[0]->text(), 100);
        tenant.maxDiets = parseQuota(m_quota[1]->text(), 100);
        tenant.maxSupplements = parseQuota(m_quota[2]->text(), 100);
        tenant.usedWorkouts = tenant.usedDiets = tenant.usedSupplements = 0;
    }
    const QString pickedLogo = m_pickedLogo;
    std::optional<QString> logoUrl = m_currentLogo;
    // Every new gym gets an account. An edit gets one only when a new password was typed.
    const bool createAccount = !edit || !password.isEmpty();

    QString failure;
    bool emailInUse = false;
    if (createAccount) {
        try {
            co_await service->createAuthUser(email, password);
        } catch (const std::exception& error) {
            qDebug().noquote() << "Account creation failed: " + adminErrorText(error);
            failure = refusalText(error);
            const auto* refusal = dynamic_cast<const cloud::CloudError*>(&error);
            // Any failure sets `failure`, which skips the upload and the gym write. An
            // "email-already-in-use" refusal additionally gets its own dialog instead of the error
            // bar.
            emailInUse = refusal != nullptr && refusal->code() == "email-already-in-use";
        }
    }
    if (failure.isEmpty()) {
        try {
            if (!pickedLogo.isEmpty()) {
                // A picked logo is uploaded under "gym_logos/". Without one, the stored address,
                // or none, is written.
                const QString folder = QStringLiteral("gym_logos/");
                logoUrl = co_await uploadImage(folder, pickedLogo);
            }
            tenant.logoUrl = logoUrl;
            if (edit)
                co_await service->updateTenant(tenant.id, tenant);
            else
                co_await service->createTenant(tenant);
        } catch (const std::exception& error) {
            qDebug().noquote() << "The gym could not be saved: " + adminErrorText(error);
            failure = refusalText(error);
        }
        // A created account belongs with the stored gym; without one it is removed again, so the same
        // e-mail can be used on the next attempt.
        if (service->holdsCreatedAccount()) {
            if (failure.isEmpty())
                co_await service->keepCreatedAccount();
            else
                co_await service->discardCreatedAccount();
        }
    }
    // The account cleanup above needs only `service`, not the widget, so it completes even if the
    // screen was destroyed. Only the feedback below is skipped then.
    if (!self)
        co_return;
    setBusy(false);
    // No gym was written here, because the failure was set before the save step.
    if (emailInUse) {
        co_await toolkit::confirm(this, QStringLiteral("⚠️"),
                                  toolkit::tr(QStringLiteral("email_in_use_warning")),
                                  toolkit::tr(QStringLiteral("OK")), QString(), m_scale);
        co_return;
    }
    if (!failure.isEmpty()) {
        toolkit::MessageBar::show(this, toolkit::MessageKind::Error,
                                  toolkit::tr(QStringLiteral("error_prefix")) + failure);
        co_return;
    }
    toolkit::MessageBar::show(
        this, toolkit::MessageKind::Success,
        toolkit::tr(edit ? QStringLiteral("saved_success") : QStringLiteral("created_success")));
    // Only a successful save closes the form. On an error it stays open with the user's input
    // intact.
    closeDialog(this);
}

void AddTenantScreen::retranslate() {
    const auto& c = Theme::colors();
    const bool edit = isEditMode();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_bar->setTitle(
        toolkit::tr(edit ? QStringLiteral("edit_tenant_title") : QStringLiteral("add_tenant_title")));
    for (auto it = m_texts.constBegin(); it != m_texts.constEnd(); ++it) {
        QLabel* label = it.value();
        QString key = it.key();
        // In edit mode the password label and help change keys, to texts for the optional new
        // password.
        if (key == QStringLiteral("password_label"))
            key = edit ? QStringLiteral("password_hint_edit") : QStringLiteral("password_label");
        else if (key == QStringLiteral("password_help"))
            key = edit ? QStringLiteral("password_helper_edit") : QStringLiteral("password_hint_new");
        label->setText(toolkit::tr(key));
        // The font of each label is chosen by the property that `heading`, `buildSwitch` or
        // `buildTextField` set on it.
        if (label->property("heading").toBool()) {
            label->setFont(Theme::titleMedium(m_scale));
            label->setContentsMargins(0, px(8, m_scale), 0, 0);
            kit::setTextColor(label, c.primary);
        } else if (label->property("helpText").toBool()) {
            label->setFont(Theme::bodyMedium(m_scale));
            kit::setTextColor(label, c.onSurfaceVariant);
        } else if (label->property("switchTitle").toBool()) {
            label->setFont(Theme::bodyLarge(m_scale));
        } else {
            label->setFont(Theme::labelLarge(m_scale));
        }
    }
    m_type->setItemText(0, toolkit::tr(QStringLiteral("type_gym")));
    m_type->setItemText(1, toolkit::tr(QStringLiteral("type_trainer")));
    // The coverage texts are written in Arabic; they read in the user's language.
    kit::setShownText(m_coverAll, writtenText(QStringLiteral("crm_cover_all"),
                                              QStringLiteral("كل الفروع (الحالية والمستقبلية)")));
    kit::setShownText(m_coverChosen,
                      writtenText(QStringLiteral("crm_cover_chosen"), QStringLiteral("فروع محددة فقط")));
    // The coverage label is reached by its object name, since no member points to it.
    if (auto* coverageLabel = findChild<QLabel*>(QStringLiteral("coverageLabel"))) {
        coverageLabel->setText(
            writtenText(QStringLiteral("crm_coverage_label"), QStringLiteral("تغطية الـ CRM:")));
        // AlignAbsolute keeps the right-to-left layout from flipping the chosen side a second
        // time.
        coverageLabel->setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                                    Qt::AlignVCenter);
    }
    m_newBranch->setPlaceholderText(toolkit::tr(QStringLiteral("add_branch_hint")));
    m_addBranch->setToolTip(toolkit::tr(QStringLiteral("tooltip_add_branch")));
    m_logo->setToolTip(toolkit::tr(QStringLiteral("tooltip_pick_logo")));
    kit::setShownText(m_cancel, toolkit::tr(QStringLiteral("cancel")));
    // Called with the current state only to rewrite the save button's text in the new language.
    setBusy(m_busy);
    refreshStoredBanner();
    refreshBranches();
}

void AddTenantScreen::applyScale(double scale) {
    m_scale = scale;
    for (const auto& apply : m_scaled)
        apply(scale);
    // Texts are reset too, because `retranslate` applies the fonts and margins that depend on the
    // scale.
    retranslate();
}

void AddTenantScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const ScaleContext context = ScaleContext::of(this);
    // The scale callbacks and `retranslate` run only when the scale actually changes, not on every
    // resize.
    if (!qFuzzyCompare(context.scale, m_scale))
        applyScale(context.scale);
    const double width = context.width > 0 ? context.width : static_cast<double>(this->width());
    const int margin = px(width > 900 ? 24 : 16, m_scale);
    m_column->setContentsMargins(margin, margin, margin, margin);
    // Above 900 wide the form is capped: 1200 gives min(700, 1184) = 700. Otherwise it is the
    // width minus 12: 800 gives 788, and it never goes below 0. The margins follow the same split,
    // 24 or 16 units.
    m_form->setFixedWidth(width > 900 ? std::min(700, static_cast<int>(width) - 16)
                                      : std::max(0, static_cast<int>(width) - 12));
}

void AddTenantScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        retranslate();
    QWidget::changeEvent(event);
}

}  // namespace torvel

#include "moc_add_tenant_screen.cpp"
