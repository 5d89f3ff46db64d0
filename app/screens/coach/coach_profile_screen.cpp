/*
 * Shows and edits the signed-in coach's own account. The constructor reads the current user's id
 * and either shows a sign-in error page or subscribes to his user record. Every snapshot goes
 * through recordArrived into rebuild, which tears down and recreates the whole card (photo, name,
 * settings tiles, help-request switch and logout row) from the stored map. Dialogs and sheets
 * collect input and hand it to coroutines that write the record, the storage file or the auth
 * service; these keep a QPointer to the screen and check it after each await, because the screen
 * can be destroyed meanwhile. Changes of language, direction, scale or tablet mode also rebuild
 * the card.
 */
#include "app/screens/coach/coach_profile_screen.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDebug>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "app/models/document_keys.h"
#include "app/screens/coach/coach_icons.h"
#include "app/screens/coach/coach_rules.h"
#include "app/screens/common/login_screen.h"
#include "app/services/refusal_text.h"
#include "app/utils/contact_links.h"
#include "app/utils/image_loader.h"
#include "app/utils/image_picker.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/kit/toggle_switch.h"
#include "app/utils/language_dialog.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shared_callbacks.h"
#include "app/utils/shown_text.h"
#include "app/utils/sign_out_guard.h"
#include "app/utils/spinner.h"
#include "app/utils/stored_images.h"
#include "app/utils/tappable_frame.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/cloud_core/client/cloud_app.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/url_launcher_client/url_launcher.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"

namespace torvel {

namespace toolkit = platform::toolkit;
namespace user = models::user_keys;
using coach_icons::Glyph;

namespace {

// Joins the translated error prefix, trimmed and followed by one space, to the text that
// refusalText derives from the exception.
QString profileErrorText(const std::exception& error) {
    return toolkit::tr(QStringLiteral("error_prefix")).trimmed() + QLatin1Char(' ') + refusalText(error);
}

// Names, numbers and headings: always plain text (names are typed by other users).
QLabel* profileBoldLabel(const QString& text, QWidget* parent, double pixels, double scale) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    // The pixel size goes through kit::px, so a 22-pixel heading grows and shrinks with the
    // screen's scale.
    font.setPixelSize(kit::px(pixels, scale));
    label->setFont(font);
    return label;
}

// The label serves as both placeholder and tooltip; the edit dialog also reads the placeholder
// back to make the caption above each field, so caption and hint always match.
QLineEdit* dialogField(QWidget* parent, const char* name, const QString& label, const QString& text) {
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(label);
    field->setToolTip(label);
    return field;
}

// A picture made into the JPEG its stored name and content type claim.
QByteArray jpegBytes(const QString& localFile) {
    // The first attempt loads by path; if that yields no image, the raw bytes are decoded again
    // with QImage::fromData. An unreadable or undecodable file gives an empty array, which the
    // upload turns into an error.
    QImage image(localFile);
    if (image.isNull()) {
        QFile file(localFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        image = QImage::fromData(file.readAll());
    }
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Converting to RGB32 drops any alpha channel before encoding, since JPEG stores none; the
    // picture is written at quality 85 of 100.
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 85);
    return bytes;
}

}  // namespace

CoachProfileScreen::CoachProfileScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("coachProfileScreen"));
    // With no current user m_uid stays empty, which selects the not-signed-in page below and skips
    // the listener.
    if (const auto& current = cloud::Auth::instance().currentUser())
        m_uid = current->uid;
    m_scale = ScaleContext::of(this).scale;
    kit::setPageBackground(this, kit::white());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);
    // The stack's order is relied on by index throughout: 0 is the not-signed-in text, 1 the
    // spinner, 2 the scrollable profile.
    m_notSignedIn = new QLabel(m_pages);
    m_notSignedIn->setObjectName(QStringLiteral("notSignedInText"));
    m_notSignedIn->setAlignment(Qt::AlignCenter);
    m_pages->addWidget(m_notSignedIn);
    auto* loading = new QWidget(m_pages);
    loading->setObjectName(QStringLiteral("profileLoading"));
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addWidget(buildBusySpinner(loading, m_scale), 0, Qt::AlignCenter);
    m_pages->addWidget(loading);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    m_profile = new QWidget;
    m_profile->setObjectName(QStringLiteral("profileContent"));
    kit::setPageBackground(m_profile, kit::white());
    auto* scroll = new QScrollArea(m_pages);
    scroll->setObjectName(QStringLiteral("profileScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m_profile);
    m_pages->addWidget(scroll);
    auto* holder = new QVBoxLayout(m_profile);
    holder->setContentsMargins(0, 0, 0, 0);
    // m_card is the only part rebuild empties and refills; the stretch added under it keeps it at
    // the top of the page.
    m_card = new QFrame(m_profile);
    m_card->setObjectName(QStringLiteral("profileCard"));
    m_column = new QVBoxLayout(m_card);
    holder->addWidget(m_card, 0, Qt::AlignHCenter | Qt::AlignTop);
    holder->addStretch();

    m_notSignedIn->setText(toolkit::tr(QStringLiteral("err_login_error")));
    // Without an id there is no record to listen to, so the screen stays on the error page; later
    // rebuilds return early because the page is not Profile.
    if (m_uid.isEmpty()) {
        m_page = Page::NotSignedIn;
        m_pages->setCurrentIndex(0);
        return;
    }
    m_pages->setCurrentIndex(1);
    // Each snapshot of the user's document goes to recordArrived; m_listener holds the
    // registration for as long as the screen lives.
    m_listener = cloud::Store::instance()
                     .collection(models::collections::kUsers)
                     .doc(m_uid.toStdString())
                     .listen(
                         this, [this](const cloud::DocumentSnapshot& record) { recordArrived(record); },
                         [this](const cloud::CloudError& error) {
                             qWarning().noquote()
                                 << "Coach profile query failed: " + QString::fromUtf8(error.what());
                             // A failed query drops back to the spinner page rather than leaving
                             // old content in view; setting the page also makes later rebuilds
                             // return early.
                             m_page = Page::Loading;
                             m_pages->setCurrentIndex(1);
                         });
}

// The whole map is kept so that dialogs opened later read the same values the card shows. The page
// is set before rebuild because rebuild does nothing unless the page is Profile.
void CoachProfileScreen::recordArrived(const cloud::DocumentSnapshot& record) {
    m_record = record.data;
    m_page = Page::Profile;
    rebuild();
    m_pages->setCurrentIndex(2);
}

void CoachProfileScreen::rebuild() {
    // Change and resize events call this in any state, so it acts only once a record has been
    // shown.
    if (m_page != Page::Profile)
        return;
    // Every row is a widget this method added, so deleting each item's widget empties the card
    // before it is filled again; the photo button and its spinner die with it.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Cleared so that updatePhotoButton, which checks m_camera, cannot touch a deleted button
    // before buildPhoto makes new ones.
    m_camera = nullptr;
    m_cameraSpinner = nullptr;
    const ScaleContext context = ScaleContext::of(this);
    m_scale = context.scale;
    // Padding is in kit steps: 6 on a tablet and 4 on a phone, each multiplied by the current
    // scale.
    const int pad = kit::space(context.isTablet ? 6 : 4, m_scale);
    m_column->setContentsMargins(pad, pad, pad, pad);
    m_column->setSpacing(kit::space(3, m_scale));
    // On a tablet the card is a fixed 600-pixel bordered box centred at the top; resizeEvent later
    // recognises this mode from the equal minimum and maximum width that setFixedWidth leaves.
    if (context.isTablet) {
        m_card->setFixedWidth(kit::px(600, 1.0));
        m_card->setStyleSheet(kit::cardStyle(QStringLiteral("profileCard"),
                                             kit::CardLook{kit::white(), kit::grey(300), 24, 1}, m_scale));
    } else {
        // The phone branch undoes the fixed width explicitly, because the same card may have been
        // a tablet card in the previous build.
        m_card->setMinimumWidth(0);
        m_card->setMaximumWidth(QWIDGETSIZE_MAX);
        m_card->setStyleSheet(kit::cardStyle(QStringLiteral("profileCard"),
                                             kit::CardLook{kit::white(), kit::transparent(), 0, 0}, m_scale));
    }
    auto* holder = static_cast<QVBoxLayout*>(m_profile->layout());
    // An empty alignment lets the phone card fill the holder's whole width.
    holder->setAlignment(m_card, context.isTablet ? (Qt::AlignHCenter | Qt::AlignTop) : Qt::Alignment());

    m_column->addWidget(buildPhoto(), 0, Qt::AlignHCenter);
    // A record without the name key shows the translated default name; a present key shows its
    // text, shortened.
    const auto nameValue = m_record.find(cloud::EncodableValue(user::kName));
    const QString name = nameValue == m_record.end() ? toolkit::tr(QStringLiteral("default_coach_name"))
                                                     : shortened(coach::textField(m_record, user::kName));
    auto* title = profileBoldLabel(name, m_card, 22, m_scale);
    title->setObjectName(QStringLiteral("profileName"));
    title->setAlignment(Qt::AlignCenter);
    m_column->addWidget(title);
    auto* email = new QLabel(shortened(coach::textField(m_record, user::kEmail)), m_card);
    email->setTextFormat(Qt::PlainText);
    email->setObjectName(QStringLiteral("profileEmail"));
    email->setAlignment(Qt::AlignCenter);
    kit::setTextColor(email, kit::grey(600));
    m_column->addWidget(email);
    auto* edit =
        new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("dialog_edit_info_title"))), m_card);
    edit->setObjectName(QStringLiteral("editInfoButton"));
    edit->setStyleSheet(kit::filledButtonStyle(kit::grey(900), m_scale));
    edit->setMinimumHeight(kit::px(40, m_scale));
    connect(edit, &QPushButton::clicked, this, &CoachProfileScreen::showEditProfileDialog);
    m_column->addWidget(edit, 0, Qt::AlignHCenter);

    auto* localization = toolkit::Localization::instance();
    // Only the locale's language code matters: the language tile's subtitle shows the fixed native
    // label for ar and English for anything else, including when no localization object exists.
    const bool arabic =
        localization != nullptr && languageCodeOf(localization->locale()) == QLatin1String("ar");
    // Glyphs are passed as int because buildSettingsTile takes an int and casts it back to Glyph.
    m_column->addWidget(buildSettingsTile(
        "accountInfoTile", static_cast<int>(Glyph::Person), toolkit::tr(QStringLiteral("tile_account_info")),
        toolkit::tr(QStringLiteral("subtitle_account_info")), [this] { showEditProfileDialog(); }));
    m_column->addWidget(buildSettingsTile(
        "languageTile", static_cast<int>(Glyph::Language), toolkit::tr(QStringLiteral("tile_language")),
        arabic ? QStringLiteral("العربية") : QStringLiteral("English"), [this] { showLanguageOptions(); }));
    m_column->addWidget(buildSettingsTile("changePasswordTile", static_cast<int>(Glyph::Lock),
                                          toolkit::tr(QStringLiteral("tile_change_password")),
                                          toolkit::tr(QStringLiteral("subtitle_change_password")),
                                          [this] { showChangePasswordDialog(); }));
    m_column->addWidget(buildHelpRequestCard());
    m_column->addWidget(buildSettingsTile(
        "developerTile", static_cast<int>(Glyph::Code), toolkit::tr(QStringLiteral("tile_developer_info")),
        toolkit::tr(QStringLiteral("subtitle_developer_info")), [this] { showDeveloperInfo(); }));
    m_column->addWidget(buildSettingsTile(
        "privacyTile", static_cast<int>(Glyph::Privacy), toolkit::tr(QStringLiteral("tile_privacy_policy")),
        toolkit::tr(QStringLiteral("subtitle_privacy_policy")), [this] { launchPrivacyPolicy(); }));
    // Read now and captured by value, so the delete dialog asks about the gym the record named at
    // this build, even if the record changes before the tap.
    const QString tenantId = coach::textField(m_record, user::kTenantId);
    m_column->addWidget(buildSettingsTile(
        "deleteAccountTile", static_cast<int>(Glyph::Delete),
        toolkit::tr(QStringLiteral("tile_delete_account")),
        toolkit::tr(QStringLiteral("subtitle_delete_account")),
        [this, tenantId] { showDeleteAccountContactDialog(tenantId); }, true));
    auto* divider = new QFrame(m_card);
    divider->setFrameShape(QFrame::HLine);
    m_column->addWidget(divider);
    // The logout row is set apart by the divider above and drawn in red; tapping it starts the
    // logout coroutine.
    auto* out = new TappableFrame(m_card);
    out->setObjectName(QStringLiteral("logoutRow"));
    auto* outRow = new QHBoxLayout(out);
    auto* outIcon = new QLabel(out);
    outIcon->setPixmap(kit::glyphOnDisc(
        kit::red(), kit::px(40, m_scale), devicePixelRatioF(),
        [](int size, qreal ratio) { return coach_icons::glyph(Glyph::Logout, kit::red(), size, ratio); },
        0.12));
    auto* outText = profileBoldLabel(toolkit::tr(QStringLiteral("logout")), out, 16, m_scale);
    kit::setTextColor(outText, kit::red());
    outRow->addWidget(outIcon);
    outRow->addWidget(outText, 1);
    out->setOnTap([this] { logout(); });
    m_column->addWidget(out);
}

QWidget* CoachProfileScreen::buildPhoto() {
    // At scale 1 the picture is 120 pixels inside a 128-pixel frame, inset by 4 on each side,
    // which leaves room for the camera button to overlap the corner.
    const int size = kit::px(120, m_scale);
    auto* frame = new QWidget(m_card);
    frame->setObjectName(QStringLiteral("profilePhoto"));
    frame->setFixedSize(size + kit::px(8, m_scale), size + kit::px(8, m_scale));
    auto* picture = new QLabel(frame);
    picture->setObjectName(QStringLiteral("profilePicture"));
    picture->setGeometry(kit::px(4, m_scale), kit::px(4, m_scale), size, size);
    const qreal ratio = devicePixelRatioF();
    // Renders a picture, or a placeholder when given a null pixmap, into a round badge. The pixmap
    // is size times ratio physical pixels with the ratio set on it, so it paints at the logical
    // size. The clip circle is inset by 1.5 so the 3-pixel ring drawn last on the same circle
    // stays inside the pixmap.
    auto round = [size, ratio](const QPixmap& image) {
        QPixmap result(QSize(size, size) * ratio);
        result.setDevicePixelRatio(ratio);
        result.fill(Qt::transparent);
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
        painter.setClipPath(circle);
        if (image.isNull()) {
            painter.fillRect(QRectF(0, 0, size, size), kit::grey(200));
            // The placeholder person glyph is half the badge: at size 120 it is 60 pixels drawn at
            // 30, 30, centred.
            const int glyph = size / 2;
            painter.drawPixmap((size - glyph) / 2, (size - glyph) / 2,
                               coach_icons::glyph(Glyph::Person, kit::grey(), glyph, ratio));
        } else {
            // Expanding scale fills the whole square and the circular clip trims the overflow, so
            // a non-square photo is cropped, never letterboxed.
            painter.drawPixmap(QRect(0, 0, size, size),
                               image.scaled(QSize(size, size) * ratio, Qt::KeepAspectRatioByExpanding,
                                            Qt::SmoothTransformation));
        }
        painter.setClipping(false);
        painter.setPen(QPen(kit::blueAccent(400), 3));
        painter.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
        return result;
    };
    // The placeholder shows at once; when an address is stored, the loaded picture replaces it
    // once it arrives.
    picture->setPixmap(round(QPixmap()));
    const QString url = coach::textField(m_record, user::kProfileUrl);
    if (!url.isEmpty()) {
        // A rebuild may delete the label before the download finishes, so the callback checks the
        // guarded pointer; a failed load gives a null image and the placeholder stays.
        QPointer<QLabel> view(picture);
        loadImage(picture, url, [view, round](const QPixmap& image) {
            if (view && !image.isNull())
                view->setPixmap(round(image));
        });
    }
    const int button = kit::px(36, m_scale);
    m_camera = new QPushButton(frame);
    m_camera->setObjectName(QStringLiteral("cameraButton"));
    m_camera->setStyleSheet(kit::filledButtonStyle(kit::blueAccent(400), m_scale));
    m_camera->setIcon(coach_icons::icon(Glyph::Camera, kit::white(), kit::px(20, m_scale)));
    m_camera->setFixedSize(button, button);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The button sits in the bottom corner at the end of the line: at scale 1 a 36-pixel button
    // lands at x 92, y 92 in left-to-right layouts and at x 0, y 92 in right-to-left ones.
    m_camera->move(rtl ? 0 : frame->width() - button, frame->height() - button);
    m_camera->setIconSize(QSize(kit::px(20, m_scale), kit::px(20, m_scale)));
    // Taps while an upload or a delete runs are ignored, so this button starts at most one photo
    // operation at a time.
    connect(m_camera, &QPushButton::clicked, this, [this] {
        if (!m_photoBusy)
            handleProfilePicture();
    });
    // The spinner is a child of the button, half its size and offset by a quarter, which centres
    // it: 18 pixels at 9, 9 for a 36-pixel button.
    m_cameraSpinner = new Spinner(kit::white(), button / 2, m_camera);
    m_cameraSpinner->move(button / 4, button / 4);
    // Applied at once, so a rebuild during a running photo operation shows the spinner on the new
    // button too.
    updatePhotoButton();
    return frame;
}

void CoachProfileScreen::updatePhotoButton() {
    // There is no button before the first build, nor between rebuild clearing the pointer and
    // buildPhoto making a new one.
    if (m_camera == nullptr)
        return;
    // While busy the camera icon is removed, so only the spinner shows.
    m_camera->setIcon(m_photoBusy ? QIcon()
                                  : coach_icons::icon(Glyph::Camera, kit::white(), kit::px(20, m_scale)));
    m_cameraSpinner->setVisible(m_photoBusy);
}

// Builds one tappable row: a tinted icon box, a bold title over a wrapping subtitle, and a
// chevron. The destructive flag turns the icon, its wash and the title red. The name becomes the
// object name and also the selector of the tile's style sheet, so each tile's style applies to
// that tile only.
QWidget* CoachProfileScreen::buildSettingsTile(const char* name, int glyph, const QString& title,
                                               const QString& subtitle, std::function<void()> onTap,
                                               bool isDestructive) {
    auto* tile = new TappableFrame(m_card);
    tile->setObjectName(QString::fromLatin1(name));
    tile->setAttribute(Qt::WA_StyledBackground, true);
    tile->setStyleSheet(kit::cardStyle(QString::fromLatin1(name),
                                       kit::CardLook{kit::white(), kit::grey(200), 12, 1}, m_scale));
    auto* row = new QHBoxLayout(tile);
    const QColor ink = isDestructive ? kit::red() : kit::blueAccent(700);
    const QColor wash = isDestructive ? kit::red(50) : kit::lightBlue(50);
    auto* icon = new QLabel(tile);
    const int box = kit::px(40, m_scale);
    icon->setFixedSize(box, box);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(
        kit::cardStyle(QStringLiteral("tileIcon"), kit::CardLook{wash, kit::transparent(), 10, 0}, m_scale));
    icon->setObjectName(QStringLiteral("tileIcon"));
    icon->setPixmap(
        coach_icons::glyph(static_cast<Glyph>(glyph), ink, kit::px(22, m_scale), devicePixelRatioF()));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    auto* heading = profileBoldLabel(title, tile, 15, m_scale);
    heading->setObjectName(QStringLiteral("tileTitle"));
    kit::setTextColor(heading, isDestructive ? kit::red() : kit::grey(900));
    auto* sub = new QLabel(subtitle, tile);
    sub->setTextFormat(Qt::PlainText);
    sub->setObjectName(QStringLiteral("tileSubtitle"));
    sub->setWordWrap(true);
    kit::setTextColor(sub, kit::grey(600));
    texts->addWidget(heading);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    auto* arrow = new QLabel(tile);
    arrow->setObjectName(QStringLiteral("tileChevron"));
    QPixmap chevron =
        coach_icons::glyph(Glyph::Forward, kit::grey(), kit::px(16, m_scale), devicePixelRatioF());
    // The forward chevron is drawn pointing right; in right-to-left layouts it is mirrored
    // horizontally so it still points toward the reading end.
    if (layoutDirection() == Qt::RightToLeft)
        chevron = chevron.transformed(QTransform().scale(-1, 1));
    arrow->setPixmap(chevron);
    row->addWidget(arrow);
    tile->setOnTap(std::move(onTap));
    return tile;
}

QWidget* CoachProfileScreen::buildHelpRequestCard() {
    auto* card = new QFrame(m_card);
    card->setObjectName(QStringLiteral("helpRequestCard"));
    card->setStyleSheet(kit::cardStyle(QStringLiteral("helpRequestCard"),
                                       kit::CardLook{kit::white(), kit::orange(200), 12, 1}, m_scale));
    auto* row = new QHBoxLayout(card);
    auto* icon = new QLabel(card);
    icon->setPixmap(kit::glyphOnDisc(
        kit::orange(), kit::px(40, m_scale), devicePixelRatioF(),
        [](int size, qreal ratio) { return coach_icons::glyph(Glyph::Hand, kit::orange(800), size, ratio); },
        0.15));
    row->addWidget(icon);
    // The fallback is a function-local static, so the returned reference stays valid after the
    // lambda returns; it holds no bool.
    const cloud::EncodableValue& stored = [this]() -> const cloud::EncodableValue& {
        static const cloud::EncodableValue none;
        const auto found = m_record.find(cloud::EncodableValue(user::kIsAcceptingHelpRequests));
        return found == m_record.end() ? none : found->second;
    }();
    // The switch is on unless the record stores a bool false: a missing key or a value of another
    // type counts as accepting.
    const bool accepting = !stored.is<bool>() || stored.as<bool>();
    auto* texts = new QVBoxLayout;
    auto* title =
        profileBoldLabel(toolkit::tr(QStringLiteral("setting_receive_help_requests")), card, 15, m_scale);
    auto* subtitle = new QLabel(toolkit::tr(accepting ? QStringLiteral("status_active_in_gym")
                                                      : QStringLiteral("status_disabled_out_of_gym")),
                                card);
    subtitle->setObjectName(QStringLiteral("helpRequestStatus"));
    subtitle->setWordWrap(true);
    kit::setTextColor(subtitle, accepting ? kit::green(700) : kit::red(700));
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    auto* toggle = new kit::ToggleSwitch(card, m_scale);
    toggle->setObjectName(QStringLiteral("helpRequestSwitch"));
    toggle->setChecked(accepting);
    // The switch only writes the record; the subtitle and its color keep what was built until the
    // next rebuild.
    connect(toggle, &QCheckBox::toggled, this, [this](bool on) { setAcceptingHelpRequests(on); });
    row->addWidget(toggle);
    return card;
}

// ---- operations ------------------------------------------------------------------------------------------

void CoachProfileScreen::showError(const QString& text) {
    toolkit::MessageBar::show(this, toolkit::MessageKind::Error, text);
}

void CoachProfileScreen::showEditProfileDialog() {
    // A copy of the record taken at opening fills the fields, so updates arriving while the dialog
    // is open do not change what the coach is editing.
    const cloud::EncodableMap data = m_record;
    auto* dialog = new toolkit::OverlayDialog(this, m_scale);
    dialog->setObjectName(QStringLiteral("editProfileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->cardLayout()->addWidget(
        profileBoldLabel(toolkit::tr(QStringLiteral("dialog_edit_info_title")), dialog, 20, m_scale));
    auto* name = dialogField(dialog, "nameField", toolkit::tr(QStringLiteral("label_full_name")),
                             coach::textField(data, user::kName));
    auto* phone = dialogField(dialog, "phoneField", toolkit::tr(QStringLiteral("label_phone_number")),
                              coach::textField(data, user::kPhone));
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // Each field gets a caption made from its own placeholder, placed just above it.
    for (QLineEdit* field : {name, phone}) {
        dialog->cardLayout()->addWidget(new QLabel(field->placeholderText(), dialog));
        dialog->cardLayout()->addWidget(field);
    }
    auto* cancel = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_cancel"))), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setStyleSheet(kit::textButtonStyle(kit::grey(700), m_scale));
    auto* save = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_save"))), dialog);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setStyleSheet(kit::filledButtonStyle(kit::blueAccent(700), m_scale));
    save->setDefault(true);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QPointer<CoachProfileScreen> self(this);
    // The texts are read before accept because the dialog deletes itself on close; the guarded
    // screen pointer covers a screen destroyed while the dialog was open.
    connect(save, &QPushButton::clicked, dialog, [self, dialog, name, phone] {
        const QString newName = name->text();
        const QString newPhone = phone->text();
        dialog->accept();
        if (self)
            self->saveProfile(newName, newPhone);
    });
    dialog->setButtons({cancel, save});
    dialog->open();
}

// Writes only the name and phone keys of the user document, exactly as typed, with no checks on
// the text. Success and failure both report through the message bar, and the saving flag is
// cleared only if the screen still exists.
QCoro::Task<> CoachProfileScreen::saveProfile(QString name, QString phone) {
    QPointer<CoachProfileScreen> self(this);
    m_savingProfile = true;
    try {
        const cloud::DocumentReference record =
            cloud::Store::instance().collection(models::collections::kUsers).doc(m_uid.toStdString());
        cloud::EncodableMap fields{
            {cloud::EncodableValue(user::kName), cloud::EncodableValue(name.toStdString())},
            {cloud::EncodableValue(user::kPhone), cloud::EncodableValue(phone.toStdString())}};
        co_await record.update(std::move(fields));
        if (self)
            toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                                      toolkit::tr(QStringLiteral("msg_changes_saved")));
    } catch (const std::exception& error) {
        if (self)
            showError(profileErrorText(error));
    }
    if (self)
        m_savingProfile = false;
}

// Returns the translation key of the first rule that fails, or an empty string when all pass.
// Rules run in order: current password present, new one at least 6 characters, repeat equal. For
// example current "a", new "12345", repeat "12345" fails the length rule and never reaches the
// comparison.
QString CoachProfileScreen::checkPasswordChange(const QString& current, const QString& newPassword,
                                                const QString& repeated) const {
    if (current.isEmpty())
        return QStringLiteral("err_current_password_required");
    if (newPassword.size() < 6)
        return QStringLiteral("err_password_length");
    if (newPassword != repeated)
        return QStringLiteral("err_password_mismatch");
    return QString();
}

void CoachProfileScreen::showChangePasswordDialog() {
    auto* dialog = new toolkit::OverlayDialog(this, m_scale);
    dialog->setObjectName(QStringLiteral("changePasswordDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->cardLayout()->addWidget(
        profileBoldLabel(toolkit::tr(QStringLiteral("dialog_change_password_title")), dialog, 20, m_scale));
    auto* intro = new QLabel(toolkit::tr(QStringLiteral("label_enter_new_password")), dialog);
    intro->setWordWrap(true);
    dialog->cardLayout()->addWidget(intro);
    auto* current = dialogField(dialog, "currentPasswordField",
                                toolkit::tr(QStringLiteral("label_current_password")), {});
    auto* fresh =
        dialogField(dialog, "newPasswordField", toolkit::tr(QStringLiteral("label_new_password")), {});
    auto* again =
        dialogField(dialog, "repeatPasswordField", toolkit::tr(QStringLiteral("label_repeat_password")), {});
    // All three fields mask their input and carry a lock icon at their leading edge.
    for (QLineEdit* field : {current, fresh, again}) {
        field->setEchoMode(QLineEdit::Password);
        field->addAction(coach_icons::icon(Glyph::Lock, kit::grey(600), 18), QLineEdit::LeadingPosition);
        dialog->cardLayout()->addWidget(field);
    }
    auto* cancel = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_cancel"))), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setStyleSheet(kit::textButtonStyle(kit::grey(700), m_scale));
    auto* change = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_change"))), dialog);
    change->setObjectName(QStringLiteral("changeButton"));
    change->setStyleSheet(kit::filledButtonStyle(kit::red(), m_scale));
    change->setDefault(true);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QPointer<CoachProfileScreen> self(this);
    // Validation runs in the click handler, so a rejected entry leaves the dialog open; only a
    // passing entry closes it, after its texts are copied.
    connect(change, &QPushButton::clicked, dialog, [self, dialog, current, fresh, again] {
        if (!self)
            return;
        const QString problem = self->checkPasswordChange(current->text(), fresh->text(), again->text());
        if (!problem.isEmpty()) {
            self->showError(toolkit::tr(problem));  // the dialog stays open with its texts
            return;
        }
        const QString oldPassword = current->text();
        const QString newPassword = fresh->text();
        dialog->accept();
        self->changePassword(oldPassword, newPassword);
    });
    dialog->setButtons({cancel, change});
    dialog->open();
}

// The changing flag is set for the whole call and cleared only if the screen survived it.
QCoro::Task<> CoachProfileScreen::changePassword(QString current, QString newPassword) {
    QPointer<CoachProfileScreen> self(this);
    m_changingPassword = true;
    try {
        // The service signs in again with the current password before it sets the new one.
        co_await cloud::Auth::instance().updatePassword(current, newPassword);
        if (self)
            toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                                      toolkit::tr(QStringLiteral("msg_password_changed")));
    } catch (const cloud::CloudError& error) {
        // CloudError is caught before the generic handler so its code can be matched; code and
        // message are joined and searched as substrings, so a marker in either one is found.
        if (self) {
            const QString code =
                QString::fromStdString(error.code()) + QLatin1Char(' ') + QString::fromUtf8(error.what());
            // A stale sign-in gets a warning asking the coach to sign in again, a wrong current
            // password its own error, and anything else the generic prefixed text.
            if (code.contains(QLatin1String("requires-recent-login")))
                toolkit::MessageBar::show(this, toolkit::MessageKind::Warning,
                                          toolkit::tr(QStringLiteral("msg_relogin_required")));
            else if (code.contains(QLatin1String("wrong-password")) ||
                     code.contains(QLatin1String("invalid-credential")))
                showError(toolkit::tr(QStringLiteral("err_wrong_current_password")));
            else
                showError(profileErrorText(error));
        }
    } catch (const std::exception& error) {
        if (self)
            showError(profileErrorText(error));
    }
    if (self)
        m_changingPassword = false;
}

// Writes only the help-request flag of the user document. On failure it logs even if the screen is
// gone, and rebuilds only if it still exists.
QCoro::Task<> CoachProfileScreen::setAcceptingHelpRequests(bool accepting) {
    QPointer<CoachProfileScreen> self(this);
    try {
        const cloud::DocumentReference record =
            cloud::Store::instance().collection(models::collections::kUsers).doc(m_uid.toStdString());
        cloud::EncodableMap fields{
            {cloud::EncodableValue(user::kIsAcceptingHelpRequests), cloud::EncodableValue(accepting)}};
        co_await record.update(std::move(fields));
    } catch (const std::exception& error) {
        qWarning().noquote() << "Help-request switch not stored: " + QString::fromUtf8(error.what());
        if (self)
            rebuild();  // the switch shows the stored value again
    }
}

void CoachProfileScreen::showLanguageOptions() {
    showLanguageDialog(this, m_scale);
}

// Looks up the gym named by tenantId to show its brand name and phone, so the coach can ask the
// gym to delete the account. A progress dialog covers the fetch and is finished on both the
// success and the failure path.
QCoro::Task<> CoachProfileScreen::showDeleteAccountContactDialog(QString tenantId) {
    QPointer<CoachProfileScreen> self(this);
    if (tenantId.isEmpty()) {
        // No gym to ask: say so rather than look up an empty document path.
        showError(toolkit::tr(QStringLiteral("err_no_gym")));
        co_return;
    }
    QPointer<toolkit::ProgressDialog> progress = toolkit::ProgressDialog::start(this, QString(), m_scale);
    // Used when the gym document is missing, and passed again to textField as the default for a
    // missing brand name.
    QString gymName = QStringLiteral("إدارة النادي");
    QString phone;
    try {
        const cloud::DocumentReference gymRef =
            cloud::Store::instance().collection(models::collections::kTenants).doc(tenantId.toStdString());
        const cloud::DocumentSnapshot gym = co_await gymRef.get();
        // A missing document keeps the fallback name and no phone, so the phone box below is left
        // out.
        if (gym.exists) {
            gymName = coach::textField(gym.data, models::tenant_keys::kBrandName, gymName);
            phone = coach::textField(gym.data, models::tenant_keys::kPhone);
        }
    } catch (const std::exception& error) {
        // A failed fetch only closes the progress dialog and logs; no dialog opens and the coach
        // sees no message.
        if (progress)
            progress->finish();
        qWarning().noquote() << "Error fetching tenant info: " + QString::fromUtf8(error.what());
        co_return;
    }
    if (progress)
        progress->finish();
    // Checked only after the progress dialog, which has its own guarded pointer, is finished, so
    // it never stays on screen.
    if (!self)
        co_return;
    auto* dialog = new toolkit::OverlayDialog(this, m_scale);
    dialog->setObjectName(QStringLiteral("deleteAccountDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* titleRow = new QHBoxLayout;
    auto* warning = new QLabel(dialog);
    warning->setPixmap(
        coach_icons::glyph(Glyph::Warning, kit::orange(), kit::px(24, m_scale), devicePixelRatioF()));
    titleRow->addWidget(warning);
    titleRow->addWidget(
        profileBoldLabel(toolkit::tr(QStringLiteral("dialog_delete_account_title")), dialog, 18, m_scale), 1);
    dialog->cardLayout()->addLayout(titleRow);
    auto* text = new QLabel(toolkit::tr(QStringLiteral("msg_delete_account_contact"),
                                        {{QStringLiteral("gymName"), isolated(shortened(gymName))}}),
                            dialog);
    text->setObjectName(QStringLiteral("deleteAccountText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    dialog->cardLayout()->addWidget(text);
    if (!phone.isEmpty()) {
        auto* box = new QFrame(dialog);
        box->setObjectName(QStringLiteral("gymPhoneBox"));
        box->setStyleSheet(kit::cardStyle(QStringLiteral("gymPhoneBox"),
                                          kit::CardLook{kit::grey(100), kit::grey(300), 10, 1}, m_scale));
        // The phone box is forced left to right so icon, number and copy button keep their order
        // in right-to-left layouts.
        box->setLayoutDirection(Qt::LeftToRight);
        auto* row = new QHBoxLayout(box);
        auto* icon = new QLabel(box);
        icon->setPixmap(
            coach_icons::glyph(Glyph::Phone, kit::blue(), kit::px(20, m_scale), devicePixelRatioF()));
        auto* number = profileBoldLabel(shortened(phone), box, 16, m_scale);
        number->setObjectName(QStringLiteral("gymPhone"));
        auto* copy = new QToolButton(box);
        copy->setObjectName(QStringLiteral("copyPhoneButton"));
        copy->setAutoRaise(true);
        copy->setIcon(coach_icons::icon(Glyph::Copy, kit::grey(), 20));
        // The phone is captured by value and the screen through a guarded pointer: the clipboard
        // is set even if the screen is gone, only the confirmation needs it.
        connect(copy, &QToolButton::clicked, dialog, [self, phone] {
            QApplication::clipboard()->setText(phone);
            if (self)
                toolkit::MessageBar::show(self, toolkit::MessageKind::Success,
                                          toolkit::tr(QStringLiteral("msg_phone_copied")));
        });
        row->addWidget(icon);
        row->addWidget(number, 1);
        row->addWidget(copy);
        dialog->cardLayout()->addWidget(box);
    }
    auto* ok = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_ok"))), dialog);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setStyleSheet(kit::textButtonStyle(kit::blue(), m_scale));
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->setButtons({ok});
    dialog->open();
}

// Builds an information dialog from the app's options: the developer name with a fixed fallback
// when empty, three contact tiles, and an optional location line.
void CoachProfileScreen::showDeveloperInfo() {
    auto& app = cloud::CloudApp::instance();
    auto* dialog = new toolkit::OverlayDialog(this, m_scale);
    dialog->setObjectName(QStringLiteral("developerDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* icon = new QLabel(dialog);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(kit::glyphOnDisc(
        kit::blue(), kit::px(64, m_scale), devicePixelRatioF(),
        [](int size, qreal ratio) { return coach_icons::glyph(Glyph::Code, kit::blue(), size, ratio); },
        0.12));
    dialog->cardLayout()->addWidget(icon);
    auto* by = new QLabel(toolkit::tr(QStringLiteral("label_developed_by")), dialog);
    by->setAlignment(Qt::AlignCenter);
    kit::setTextColor(by, kit::grey(600));
    dialog->cardLayout()->addWidget(by);
    const QString developer = app.option(QStringLiteral("developerName"));
    auto* name =
        profileBoldLabel(developer.isEmpty() ? QStringLiteral("Torvel") : developer, dialog, 18, m_scale);
    name->setAlignment(Qt::AlignCenter);
    dialog->cardLayout()->addWidget(name);
    auto* contacts = new QHBoxLayout;
    struct Contact {
        const char* name;
        Glyph glyph;
        QColor color;
        const char* key;
        std::function<void()> action;
    };
    // Each contact tile is tinted from its own color, 10 percent alpha for the fill and 30 for the
    // border, and runs its launcher when tapped.
    for (const Contact& contact :
         {Contact{"callButton", Glyph::Phone, kit::green(), "btn_call", [] { launchSupportCall(); }},
          Contact{"whatsappButton", Glyph::Message, kit::teal(), "btn_whatsapp", [] { launchSupportChat(); }},
          Contact{"smsButton", Glyph::Message, kit::blue(), "btn_sms", [] { launchSupportSms(); }}}) {
        auto* button = new TappableFrame(dialog);
        button->setObjectName(QString::fromLatin1(contact.name));
        button->setAttribute(Qt::WA_StyledBackground, true);
        button->setStyleSheet(kit::cardStyle(
            QString::fromLatin1(contact.name),
            kit::CardLook{kit::withAlpha(contact.color, 0.1), kit::withAlpha(contact.color, 0.3), 12, 1},
            m_scale));
        auto* column = new QVBoxLayout(button);
        auto* glyph = new QLabel(button);
        glyph->setAlignment(Qt::AlignCenter);
        glyph->setPixmap(
            coach_icons::glyph(contact.glyph, contact.color, kit::px(24, m_scale), devicePixelRatioF()));
        auto* label = profileBoldLabel(toolkit::tr(QString::fromLatin1(contact.key)), button, 13, m_scale);
        label->setAlignment(Qt::AlignCenter);
        kit::setTextColor(label, contact.color);
        column->addWidget(glyph);
        column->addWidget(label);
        button->setOnTap(contact.action);
        contacts->addWidget(button);
    }
    dialog->cardLayout()->addLayout(contacts);
    // The location line appears only when the option is set.
    const QString location = app.option(QStringLiteral("developerLocation"));
    if (!location.isEmpty()) {
        auto* place = new QLabel(location, dialog);
        place->setAlignment(Qt::AlignCenter);
        kit::setTextColor(place, kit::grey(600));
        dialog->cardLayout()->addWidget(place);
    }
    auto* close = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_close"))), dialog);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setStyleSheet(kit::textButtonStyle(kit::blue(), m_scale));
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->setButtons({close});
    dialog->open();
}

// The policy address is derived from the webHost option; launchOrReport receives it with the https
// and http schemes and the err_open_link key.
void CoachProfileScreen::launchPrivacyPolicy() {
    const QUrl url = privacyPolicyUrl(cloud::CloudApp::instance().option(QStringLiteral("webHost")));
    launchOrReport(this, url, {QStringLiteral("https"), QStringLiteral("http")},
                   QStringLiteral("err_open_link"));
}

// readyToSignOut is awaited first; a false result or a destroyed screen ends here without signing
// out. A failed sign-out closes the progress and shows the error; a successful one replaces the
// whole navigation stack with a new LoginScreen when a navigator is found.
QCoro::Task<> CoachProfileScreen::logout() {
    QPointer<CoachProfileScreen> self(this);
    if (!co_await readyToSignOut(this, m_scale) || !self)
        co_return;
    QPointer<toolkit::ProgressDialog> progress = toolkit::ProgressDialog::start(this, QString(), m_scale);
    try {
        co_await cloud::Auth::instance().signOut();
    } catch (const std::exception& error) {
        if (progress)
            progress->finish();
        if (self)
            showError(profileErrorText(error));
        co_return;
    }
    if (progress)
        progress->finish();
    if (!self)
        co_return;
    if (auto* navigator = toolkit::Navigator::of(this))
        navigator->pushAndRemoveAll(new LoginScreen());
}

// ---- photo -----------------------------------------------------------------------------------------------

void CoachProfileScreen::handleProfilePicture() {
    // Read when the sheet opens and captured by the delete row, so that row deletes the address
    // shown at that moment.
    const QString url = coach::textField(m_record, user::kProfileUrl);
    auto* sheet = new toolkit::OverlayDialog(this, m_scale);
    sheet->setObjectName(QStringLiteral("photoSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Each row closes the sheet before running its action, so the picker or the delete starts with
    // the sheet already gone.
    auto addRow = [&](const char* name, Glyph glyph, const QColor& color, const char* key,
                      std::function<void()> run) {
        auto* row = new TappableFrame(sheet);
        row->setObjectName(QString::fromLatin1(name));
        auto* line = new QHBoxLayout(row);
        auto* icon = new QLabel(row);
        icon->setPixmap(coach_icons::glyph(glyph, color, kit::px(22, m_scale), devicePixelRatioF()));
        auto* text = new QLabel(toolkit::tr(QString::fromLatin1(key)), row);
        kit::setTextColor(text, color);
        line->addWidget(icon);
        line->addWidget(text, 1);
        row->setOnTap([sheet, run] {
            closeDialog(sheet);
            run();
        });
        sheet->cardLayout()->addWidget(row);
    };
    QPointer<CoachProfileScreen> self(this);
    addRow("changePhotoRow", Glyph::Camera, kit::blue(), "title_change_photo", [self] {
        if (self)
            self->pickAndUploadImage();
    });
    // The delete row exists only when a photo address is stored.
    if (!url.isEmpty())
        addRow("deletePhotoRow", Glyph::Delete, kit::red(), "title_delete_photo", [self, url] {
            if (self)
                self->deleteProfileImage(url);
        });
    sheet->open();
}

// A picker error or a cancelled pick, which gives an empty path, ends quietly; the upload runs
// only for a chosen file while the screen still exists.
QCoro::Task<> CoachProfileScreen::pickAndUploadImage() {
    QPointer<CoachProfileScreen> self(this);
    QString picked;
    try {
        const QString title = toolkit::tr(QStringLiteral("title_change_photo"));
        picked = co_await pickImageFile(this, title);
    } catch (const std::exception&) {
        co_return;
    }
    if (picked.isEmpty() || !self)
        co_return;
    co_await uploadProfilePicture(picked);
}

// The steps run in order: make the picture a JPEG in memory, store it, fetch its download address,
// then write that address to the record. A failure at any step skips the rest, so the record
// changes only after the file is stored.
QCoro::Task<> CoachProfileScreen::uploadProfilePicture(QString localFile) {
    QPointer<CoachProfileScreen> self(this);
    m_photoBusy = true;
    updatePhotoButton();
    try {
        const QByteArray bytes = jpegBytes(localFile);
        if (bytes.isEmpty())
            throw std::runtime_error("the picture could not be read");
        const cloud::StorageReference file =
            cloud::Storage::instance().ref(QStringLiteral("user_profiles/") + m_uid + QStringLiteral(".jpg"));
        const QString contentType = QStringLiteral("image/jpeg");
        co_await file.putData(bytes, contentType);
        const QString url = co_await file.downloadUrl();
        const cloud::DocumentReference record =
            cloud::Store::instance().collection(models::collections::kUsers).doc(m_uid.toStdString());
        cloud::EncodableMap fields{
            {cloud::EncodableValue(user::kProfileUrl), cloud::EncodableValue(url.toStdString())}};
        co_await record.update(std::move(fields));
        if (self)
            toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                                      toolkit::tr(QStringLiteral("msg_photo_updated")));
    } catch (const std::exception& error) {
        if (self)
            showError(profileErrorText(error));
    }
    if (!self)
        co_return;
    m_photoBusy = false;
    updatePhotoButton();
}

QCoro::Task<> CoachProfileScreen::deleteProfileImage(QString url) {
    QPointer<CoachProfileScreen> self(this);
    m_photoBusy = true;
    updatePhotoButton();
    QString failure;
    // Only addresses that isStoredImage accepts are removed from storage; any other address is
    // just dropped from the record.
    if (isStoredImage(url)) {
        try {
            co_await removeStoredImage(url);
        } catch (const std::exception& error) {
            qWarning().noquote() << "Error deleting image: " + QString::fromUtf8(error.what());
            failure = refusalText(error);
        }
    }
    // The record loses its address even when the stored file could not be deleted.
    try {
        const cloud::DocumentReference record =
            cloud::Store::instance().collection(models::collections::kUsers).doc(m_uid.toStdString());
        cloud::EncodableMap fields{
            {cloud::EncodableValue(user::kProfileUrl), cloud::FieldValue::deleteField()}};
        co_await record.update(std::move(fields));
    } catch (const std::exception& error) {
        qWarning().noquote() << "Error deleting image: " + QString::fromUtf8(error.what());
        // Only the first failure's text is reported, so a storage error takes precedence over a
        // later record error.
        if (failure.isEmpty())
            failure = refusalText(error);
    }
    if (!self)
        co_return;
    if (failure.isEmpty())
        toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                                  toolkit::tr(QStringLiteral("msg_photo_deleted")));
    else
        showError(toolkit::tr(QStringLiteral("err_photo_delete"), {{QStringLiteral("error"), failure}}));
    m_photoBusy = false;
    updatePhotoButton();
}

void CoachProfileScreen::changeEvent(QEvent* event) {
    // Events that arrive before the pages exist are passed straight to the base class.
    if (event->type() == QEvent::LanguageChange && m_pages != nullptr) {
        // The not-signed-in text is refreshed here because rebuild returns early on that page.
        m_notSignedIn->setText(toolkit::tr(QStringLiteral("err_login_error")));
        rebuild();
    }
    // The direction may change after the words: the chevrons point to the reading end of the new one.
    if (event->type() == QEvent::LayoutDirectionChange && m_pages != nullptr)
        rebuild();
    QWidget::changeEvent(event);
}

void CoachProfileScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const ScaleContext context = ScaleContext::of(this);
    // The previous mode is read back from the card: a fixed width, with equal positive minimum and
    // maximum, means the last build was a tablet one.
    const bool tablet =
        m_card != nullptr && m_card->minimumWidth() > 0 && m_card->minimumWidth() == m_card->maximumWidth();
    // Rebuilds only when the scale or the tablet mode changed, so ordinary resizes within one mode
    // keep the existing widgets.
    if (context.scale != m_scale || context.isTablet != tablet)
        rebuild();
}

}  // namespace torvel

#include "moc_coach_profile_screen.cpp"
