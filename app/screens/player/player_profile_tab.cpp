/*
 * Shows and edits one player's profile from a live listener on that player's document in
 * "players". The page holds an avatar with photo actions, the name and email, three tappable
 * figure cells, a menu of history screens and account actions, and a logout button. onPlayer
 * stores each snapshot's fields, fetches the photo when profileUrl changes and rebuilds; rebuild
 * swaps in a spinner, a no-data text or buildContent's scrolling page. Edits run through overlay
 * dialogs whose buttons start coroutines that hold QPointers to the tab, the dialog and the
 * button, and check them after each await. Writes go back to the same document; the page itself
 * changes only when the listener next delivers.
 */
#include "app/screens/player/player_profile_tab.h"

#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/screens/common/login_screen.h"
#include "app/screens/player/diet_history_screen.h"
#include "app/screens/player/player_account_deletion.h"
#include "app/screens/player/program_history_screen.h"
#include "app/screens/player/supplement_history_screen.h"
#include "app/services/refusal_text.h"
#include "app/utils/app_icons.h"
#include "app/utils/contact_links.h"
#include "app/utils/image_loader.h"
#include "app/utils/image_picker.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/icon_text_button.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/round_picture.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/language_dialog.h"
#include "app/utils/painted_icons.h"
#include "app/utils/photo_jpeg.h"
#include "app/utils/responsive_layout.h"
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
using player::Figure;

namespace {

// Every visible text in the tab goes through here: a Latin-1 key translated by toolkit::tr.
QString profileText(const char* key) {
    return toolkit::tr(QString::fromLatin1(key));
}

// Wraps a field name as a string EncodableValue, the key type that map lookups and updates take.
cloud::EncodableValue key(const char* name) {
    return cloud::EncodableValue(std::string(name));
}

// Renders a field for display. A missing or null field and any unhandled type give "--", and
// integers and strings are shown as they are. A double gets up to 12 significant digits, plus ".0"
// when the result would look whole: 75.0 becomes "75", then "75.0"; 72.5 stays "72.5"; 1e20 keeps
// its exponent and gets nothing added.
QString valueText(const cloud::EncodableValue* value) {
    if (value == nullptr || value->isNull())
        return QStringLiteral("--");
    if (value->is<std::int64_t>())
        return QString::number(value->as<std::int64_t>());
    if (value->is<double>()) {
        const double number = value->as<double>();
        QString text = QString::number(number, 'g', 12);
        if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
            text += QStringLiteral(".0");
        return text;
    }
    if (value->is<std::string>())
        return QString::fromStdString(value->as<std::string>());
    return QStringLiteral("--");
}

// Maps each figure to the document field it lives in. figureText reads the same key and saveFigure
// writes it, so the two always agree. The empty string is reached only for a value outside the
// enum.
const char* figureKey(Figure figure) {
    switch (figure) {
        case Figure::Weight:
            return "weight";
        case Figure::Height:
            return "height";
        case Figure::Age:
            return "age";
    }
    return "";
}

}  // namespace

PlayerProfileTab::PlayerProfileTab(QString playerId, QWidget* parent)
    : QWidget(parent), m_playerId(std::move(playerId)) {
    setObjectName(QStringLiteral("playerProfileTab"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    // A listener failure counts as loaded but not existing, so the page stops spinning and shows
    // the no-data text.
    m_view = cloud::Store::instance()
                 .collection("players")
                 .doc(m_playerId.toStdString())
                 .listen(
                     this, [this](const cloud::DocumentSnapshot& snapshot) { onPlayer(snapshot); },
                     [this](const cloud::CloudError& error) {
                         qDebug().noquote()
                             << "Profile document listener: " + QString::fromUtf8(error.what());
                         m_loaded = true;
                         m_exists = false;
                         rebuild();
                     });
    // Nothing is loaded yet, so this first build shows the spinner.
    rebuild();
}

// Every snapshot replaces m_data whole, and a missing document clears it through m_exists.
void PlayerProfileTab::onPlayer(const cloud::DocumentSnapshot& snapshot) {
    m_loaded = true;
    m_exists = snapshot.exists;
    m_data = snapshot.data;
    const QString url = player::textOf(m_data, "profileUrl");
    // The photo is refetched only when its URL changes, so snapshots that touch other fields keep
    // the current picture. The old pixmap is dropped at once, so the avatar shows the person glyph
    // until the new picture arrives. An empty URL means no photo.
    if (url != m_photoUrl) {
        m_photoUrl = url;
        m_photo = QPixmap();
        if (!url.isEmpty()) {
            // The callback checks that the tab still exists and that the URL is still the current
            // one, so a slow download of an older URL cannot replace a newer photo. Only then does
            // it rebuild again.
            loadImage(this, url, [self = QPointer<PlayerProfileTab>(this), url](const QPixmap& pixmap) {
                if (!self || self->m_photoUrl != url)
                    return;
                self->m_photo = pixmap;
                self->rebuild();
            });
        }
    }
    rebuild();
}

// An absent field passes null, so it shows as "--"; the figure dialog prefills its field with this
// same text.
QString PlayerProfileTab::figureText(const char* name) const {
    auto it = m_data.find(key(name));
    return valueText(it == m_data.end() ? nullptr : &it->second);
}

void PlayerProfileTab::fitWidth() {
    if (m_pageColumn == nullptr)
        return;
    // Mirrors the plan page's margins, with a pad of 20 and the narrower form width. The column is
    // null unless the full profile page is built.
    const double scale = ScaleContext::of(this).scale;
    const int pad = kit::px(20, scale);
    const int side = player::sideRoom(width(), kit::px(player::kFormWidth, scale), pad);
    m_pageColumn->setContentsMargins(side, pad, side, pad);
}

// Chooses among three views: a spinner before the first snapshot or error, a no-data text once
// loaded when the document is missing or the listener failed, and the full page otherwise.
void PlayerProfileTab::rebuild() {
    m_pageColumn = nullptr;
    if (m_content) {
        m_column->removeWidget(m_content);
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    const double scale = ScaleContext::of(this).scale;
    m_builtScale = scale;
    if (!m_loaded || !m_exists) {
        auto* holder = new QWidget(this);
        auto* column = new QVBoxLayout(holder);
        if (!m_loaded) {
            column->addWidget(new Spinner(kit::blue(700), kit::px(36, scale), holder), 0, Qt::AlignCenter);
        } else {
            auto* text = new QLabel(profileText("no_data"), holder);
            text->setObjectName(QStringLiteral("profileNoData"));
            column->addWidget(text, 0, Qt::AlignCenter);
        }
        m_content = holder;
    } else {
        m_content = buildContent(scale);
    }
    m_column->addWidget(m_content);
    fitWidth();
}

QWidget* PlayerProfileTab::buildContent(double scale) {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("profilePage"));
    kit::setPageBackground(page, kit::grey(50));
    auto* column = new QVBoxLayout(page);
    // buildContent is only called from rebuild, which has just cleared this pointer. It now points
    // at the new page's column for fitWidth.
    m_pageColumn = column;
    column->setSpacing(kit::px(10, scale));

    // The frame is the picture plus a ring on each side, with a corner radius of half the picture
    // plus the ring, so it is round. At scale 1 that is 104 pixels square with a radius of 52.
    const int avatarSize = kit::px(100, scale);
    auto* avatar = new TappableFrame(page);
    avatar->setObjectName(QStringLiteral("profileAvatar"));
    const int ring = kit::px(2, scale);
    avatar->setFixedSize(avatarSize + 2 * ring, avatarSize + 2 * ring);
    avatar->setStyleSheet(
        QStringLiteral("#profileAvatar { background: %1; border: %2px solid %3; border-radius: %4px; }")
            .arg(kit::css(kit::grey(200)))
            .arg(ring)
            .arg(kit::css(kit::accent(kit::Hue::Blue, 200)))
            .arg(avatarSize / 2 + ring));
    // The picture and the camera badge are placed by hand, outside any layout, so the badge can
    // overlap the picture's corner.
    auto* picture = new QLabel(avatar);
    picture->setGeometry(ring, ring, avatarSize, avatarSize);
    picture->setAlignment(Qt::AlignCenter);
    // A downloaded photo is clipped round at the avatar size; without one, a grey person glyph
    // stands in.
    if (!m_photo.isNull()) {
        picture->setPixmap(kit::roundPicture(m_photo, avatarSize));
    } else {
        picture->setPixmap(
            app_icons::glyph(app_icons::Glyph::Person, kit::grey(500), kit::px(56, scale), 2.0));
    }
    auto* camera = new QLabel(avatar);
    camera->setObjectName(QStringLiteral("changePhotoBadge"));
    const int badge = kit::px(30, scale);
    camera->setAlignment(Qt::AlignCenter);
    // The badge sits flush with the frame's bottom right corner, and a radius of half its side
    // makes it a circle.
    camera->setGeometry(avatar->width() - badge, avatar->height() - badge, badge, badge);
    camera->setPixmap(app_icons::glyph(app_icons::Glyph::AddPhoto, kit::white(), kit::px(16, scale), 2.0));
    camera->setStyleSheet(
        QStringLiteral("background: %1; border-radius: %2px;").arg(kit::css(kit::blue(700))).arg(badge / 2));
    avatar->setToolTip(profileText("btn_change_photo"));
    // A tap anywhere on the avatar, badge included, opens the photo options.
    avatar->setOnTap([this] { showImageOptions(); });
    column->addWidget(avatar, 0, Qt::AlignHCenter);

    // A missing name falls back to a fixed default. Plain text format shows stored names and
    // emails literally, not as rich text.
    auto* name = new QLabel(player::shownText(player::textOf(m_data, "name", QStringLiteral("لاعب"))), page);
    name->setObjectName(QStringLiteral("profileName"));
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1px;").arg(kit::px(22, scale)));
    column->addWidget(name);
    auto* email = new QLabel(player::shownText(player::textOf(m_data, "email")), page);
    email->setObjectName(QStringLiteral("profileEmail"));
    email->setTextFormat(Qt::PlainText);
    email->setAlignment(Qt::AlignCenter);
    email->setStyleSheet(
        QStringLiteral("color: %1; font-size: %2px;").arg(kit::css(kit::grey(600))).arg(kit::px(14, scale)));
    column->addWidget(email);

    auto* stats = new QFrame(page);
    stats->setObjectName(QStringLiteral("profileStats"));
    stats->setStyleSheet(
        QStringLiteral("#profileStats { background: %1; border-radius: %2px; border: 1px solid %3; }")
            .arg(kit::css(kit::white()))
            .arg(kit::px(20, scale))
            .arg(kit::css(kit::grey(200))));
    auto* statsRow = new QHBoxLayout(stats);
    const int statGlyph = kit::px(24, scale);
    // One entry per figure cell: the figure, its icon, the unit's text key and the cell's object
    // name.
    const std::tuple<Figure, QPixmap, const char*, const char*> cells[] = {
        {Figure::Weight, kit::lineGlyph(kit::LineGlyph::Weight, kit::blue(700), statGlyph, 2.0), "unit_kg",
         "statWeight"},
        {Figure::Height, kit::lineGlyph(kit::LineGlyph::Height, kit::blue(700), statGlyph, 2.0), "unit_cm",
         "statHeight"},
        {Figure::Age, app_icons::glyph(app_icons::Glyph::Calendar, kit::blue(700), statGlyph, 2.0),
         "unit_year", "statAge"}};
    for (const auto& [figure, icon, unit, objectName] : cells) {
        auto* cell = new TappableFrame(stats);
        cell->setObjectName(QString::fromLatin1(objectName));
        auto* cellColumn = new QVBoxLayout(cell);
        auto* glyph = new QLabel(cell);
        glyph->setPixmap(icon);
        auto* value = new QLabel(figureText(figureKey(figure)), cell);
        value->setObjectName(QStringLiteral("statValue"));
        value->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1px;").arg(kit::px(18, scale)));
        for (QLabel* label : {glyph, value}) {
            label->setAlignment(Qt::AlignCenter);
            cellColumn->addWidget(label);
        }
        // The unit, and a pencil: a tap changes the figure.
        auto* unitLine = new kit::GlyphLabel(
            [](const QColor& color, int size, qreal ratio) {
                return app_icons::glyph(app_icons::Glyph::Edit, color, size, ratio);
            },
            profileText(unit), cell);
        unitLine->label()->setWordWrap(false);
        unitLine->setPixelSize(kit::px(12, scale));
        unitLine->setColor(kit::grey(600));
        cellColumn->addWidget(unitLine, 0, Qt::AlignHCenter);
        const Figure which = figure;
        // Each cell opens the dialog for its own figure.
        cell->setOnTap([this, which] { showFigureDialog(which); });
        statsRow->addWidget(cell, 1);
    }
    column->addWidget(stats);

    using Glyph = std::function<QIcon(const QColor&, int)>;
    // Both adapters give the two icon families one signature, so a single rows table can hold
    // either kind.
    auto app = [](app_icons::Glyph which) -> Glyph {
        return [which](const QColor& color, int size) { return app_icons::icon(which, color, size); };
    };
    auto line = [](kit::LineGlyph which) -> Glyph {
        return [which](const QColor& color, int size) { return kit::lineGlyphIcon(which, color, size); };
    };
    // One entry per menu row: the title key, the icon maker, the object name and the action. The
    // three archive rows push a history screen for this player onto the navigator.
    const std::tuple<const char*, Glyph, const char*, std::function<void()>> rows[] = {
        {"archive_programs", app(app_icons::Glyph::Assignment), "archivePrograms",
         [this] { toolkit::Navigator::of(this)->push(new player::ProgramHistoryScreen(m_playerId)); }},
        {"archive_diets", app(app_icons::Glyph::Menu), "archiveDiets",
         [this] { toolkit::Navigator::of(this)->push(new player::DietHistoryScreen(m_playerId)); }},
        {"archive_supplements", app(app_icons::Glyph::Medication), "archiveSupplements",
         [this] { toolkit::Navigator::of(this)->push(new player::SupplementHistoryScreen(m_playerId)); }},
        {"menu_language", [](const QColor& color, int size) { return icons::language(color, size); },
         "menuLanguage", [this] { showLanguageOptions(); }},
        {"menu_change_password", line(kit::LineGlyph::Lock), "menuChangePassword",
         [this] { showChangePasswordDialog(); }},
        {"menu_about_developer", line(kit::LineGlyph::Info), "menuAboutDeveloper",
         [this] { showDeveloperInfo(); }},
        {"menu_privacy_policy", line(kit::LineGlyph::Shield), "menuPrivacyPolicy",
         [this] { launchPrivacyPolicy(); }},
        {"menu_delete_account", app(app_icons::Glyph::Delete), "menuDeleteAccount",
         [this] { deleteAccount(); }}};
    const int rowIcon = kit::px(22, scale);
    for (const auto& [titleKey, icon, objectName, action] : rows) {
        // The delete row is recognised by its object name and drawn in red, for its icon, text and
        // hover tint. Every other row has a blue icon with near-black text.
        const bool danger = QLatin1String(objectName) == QLatin1String("menuDeleteAccount");
        const QColor color = danger ? kit::accent(kit::Hue::Red, 700) : kit::blue(700);
        auto* row = new QPushButton(profileText(titleKey), page);
        row->setIcon(icon(color, rowIcon));
        row->setIconSize(QSize(rowIcon, rowIcon));
        row->setObjectName(QString::fromLatin1(objectName));
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: %3px; "
                           "padding: %4px; text-align: left; font-weight: bold; font-size: %5px; color: %6; }"
                           "QPushButton:hover { background: %7; }")
                .arg(kit::css(kit::white()), kit::css(kit::grey(300)))
                .arg(kit::px(12, scale))
                .arg(kit::px(14, scale))
                .arg(kit::px(16, scale))
                .arg(kit::css(danger ? color : kit::grey(900)), kit::css(color, 0.06)));
        // The tab is the connection's context, so the row's action is never called after the tab
        // is destroyed.
        connect(row, &QPushButton::clicked, this, action);
        column->addWidget(row);
    }
    column->addSpacing(kit::px(20, scale));
    auto* logoutButton = new QPushButton(kit::shownLabel(profileText("btn_logout")), page);
    logoutButton->setObjectName(QStringLiteral("profileLogout"));
    logoutButton->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; font-weight: bold; font-size: %3px; "
                       "border-radius: %4px; padding: %5px; border: none; }")
            .arg(kit::css(kit::red(50)), kit::css(kit::grey(900)))
            .arg(kit::px(16, scale))
            .arg(kit::px(12, scale))
            .arg(kit::px(14, scale)));
    connect(logoutButton, &QPushButton::clicked, this, [this] { logout(); });
    column->addWidget(logoutButton);
    column->addStretch();
    scroll->setWidget(page);
    return scroll;
}

// Checks the typed text with readFigure. Text outside the figure's range shows an error naming
// figureRange's min and max, and returns false without writing. Otherwise only that one field is
// updated. The answer is true only when the write succeeded and the tab still exists, and
// refusalText words any failure.
QCoro::Task<bool> PlayerProfileTab::saveFigure(Figure figure, QString typed) {
    // Taken before any await: once the write is suspended the tab may be destroyed, so every later
    // step goes through self.
    QPointer<PlayerProfileTab> self(this);
    const auto value = player::readFigure(figure, typed);
    if (!value) {
        const auto range = player::figureRange(figure);
        toolkit::MessageBar::show(this, toolkit::MessageKind::Error,
                                  toolkit::tr(QStringLiteral("error_figure_range"),
                                              {{QStringLiteral("min"), QString::number(range.min)},
                                               {QStringLiteral("max"), QString::number(range.max)}}));
        co_return false;
    }
    cloud::EncodableMap fields;
    // Age is stored as a 64-bit integer; weight and height keep the type readFigure returned.
    fields[key(figureKey(figure))] =
        figure == Figure::Age ? cloud::EncodableValue(std::int64_t(*value)) : cloud::EncodableValue(*value);
    QString failure;
    try {
        auto document = cloud::Store::instance().collection("players").doc(m_playerId.toStdString());
        co_await document.update(std::move(fields));
    } catch (const std::exception& error) {
        failure = refusalText(error);
    }
    // Checked before any message, because the message bars are shown on the tab itself.
    if (!self)
        co_return false;
    if (!failure.isEmpty()) {
        toolkit::MessageBar::show(self, toolkit::MessageKind::Error,
                                  profileText("error_update_failed") + QStringLiteral(": ") + failure);
        co_return false;
    }
    toolkit::MessageBar::show(self, toolkit::MessageKind::Success, profileText("msg_update_success"));
    co_return true;
}

void PlayerProfileTab::showFigureDialog(Figure figure) {
    const double scale = ScaleContext::of(this).scale;
    // Both arrays are indexed by the figure's integer value, so they must stay in the order of
    // Figure's enumerators.
    const char* titles[] = {"update_weight_title", "update_height_title", "update_age_title"};
    const char* labels[] = {"update_weight_label", "update_height_label", "update_age_label"};
    const int index = int(figure);
    auto* dialog = new toolkit::OverlayDialog(this, scale);
    dialog->setObjectName(QStringLiteral("figureDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* title = new QLabel(profileText(titles[index]), dialog);
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1px;").arg(kit::px(20, scale)));
    dialog->cardLayout()->addWidget(title);
    auto* field = new QLineEdit(figureText(figureKey(figure)), dialog);
    field->setObjectName(QStringLiteral("figureField"));
    field->setPlaceholderText(profileText(labels[index]));
    dialog->cardLayout()->addWidget(field);
    auto* cancel = new QPushButton(kit::shownLabel(profileText("btn_cancel")), dialog);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* save = new QPushButton(kit::shownLabel(profileText("btn_save")), dialog);
    save->setObjectName(QStringLiteral("figureSave"));
    save->setStyleSheet(kit::filledButtonStyle(kit::blue(800), scale));
    QPointer<toolkit::OverlayDialog> guard(dialog);
    // Empty input is ignored. The button is disabled while the write runs, so a second tap cannot
    // start a second write.
    connect(save, &QPushButton::clicked, dialog, [this, guard, field, save, figure] {
        if (field->text().isEmpty())
            return;
        save->setEnabled(false);
        // The coroutine lambda captures nothing and takes QPointers and a copy of the text as
        // parameters, which are copied into its frame. The slot's closure and the dialog may be
        // gone before it resumes. Success accepts the dialog, which then deletes itself; failure
        // re-enables the button so the value can be corrected.
        [](QPointer<PlayerProfileTab> tab, QPointer<toolkit::OverlayDialog> open, QString typed, Figure which,
           QPointer<QPushButton> button) -> QCoro::Task<> {
            if (!tab)
                co_return;
            const bool stored = co_await tab->saveFigure(which, typed);
            if (stored && open)
                open->accept();
            else if (button)
                button->setEnabled(true);
        }(QPointer<PlayerProfileTab>(this), guard, field->text(), figure, QPointer<QPushButton>(save));
    });
    dialog->setButtons({cancel, save});
    dialog->open();
}

void PlayerProfileTab::showImageOptions() {
    const double scale = ScaleContext::of(this).scale;
    auto* dialog = new toolkit::OverlayDialog(this, scale);
    dialog->setObjectName(QStringLiteral("photoOptions"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int optionIcon = kit::px(20, scale);
    auto* change = new kit::IconTextButton(kit::shownLabel(profileText("btn_change_photo")), dialog);
    change->setObjectName(QStringLiteral("changePhoto"));
    change->setStyleSheet(kit::textButtonStyle(kit::blue(800), scale));
    change->setTextColor(kit::blue(800));
    change->setIcon(app_icons::icon(app_icons::Glyph::AddPhoto, kit::blue(800), optionIcon));
    change->setIconSize(QSize(optionIcon, optionIcon));
    // The options dialog closes first. The picker and the upload then run in a coroutine guarded
    // by a QPointer to the tab, and a cancelled pick, which returns an empty file, uploads
    // nothing.
    connect(change, &QPushButton::clicked, dialog, [this, dialog] {
        dialog->accept();
        [](QPointer<PlayerProfileTab> tab) -> QCoro::Task<> {
            const QString title = profileText("btn_change_photo");
            const QString file = co_await pickImageFile(tab, title);
            if (tab && !file.isEmpty())
                co_await tab->uploadPhoto(file);
        }(QPointer<PlayerProfileTab>(this));
    });
    dialog->cardLayout()->addWidget(change);
    // The URL is copied now, so the delete acts on the photo that was shown when the dialog
    // opened, even if a snapshot changes m_photoUrl in the meantime.
    const QString current = m_photoUrl;
    // The delete option is offered only while a photo URL is set.
    if (!current.isEmpty()) {
        auto* remove = new kit::IconTextButton(kit::shownLabel(profileText("btn_delete_photo")), dialog);
        remove->setObjectName(QStringLiteral("deletePhoto"));
        remove->setStyleSheet(kit::textButtonStyle(kit::red(700), scale));
        remove->setTextColor(kit::red(700));
        remove->setIcon(app_icons::icon(app_icons::Glyph::Delete, kit::red(700), optionIcon));
        remove->setIconSize(QSize(optionIcon, optionIcon));
        connect(remove, &QPushButton::clicked, dialog, [this, dialog, current] {
            dialog->accept();
            deleteProfileImage(current);
        });
        dialog->cardLayout()->addWidget(remove);
    }
    dialog->open();
}

QCoro::Task<> PlayerProfileTab::uploadPhoto(QString localFile) {
    // Everything the steps after an await need is copied here: the tab may be gone by then.
    QPointer<PlayerProfileTab> self(this);
    const QString playerId = m_playerId;
    QPointer<toolkit::ProgressDialog> progress(
        toolkit::ProgressDialog::start(this, profileText("loading"), ScaleContext::of(this).scale));
    try {
        // Stored as the picker would hand it over: JPEG at half quality, at most 800 pixels a side.
        const QByteArray bytes = photoJpeg(localFile);
        // The path is fixed for each player, so each upload overwrites the previous one at the
        // same place.
        const QString path = QStringLiteral("players_profiles/") + playerId + QStringLiteral(".jpg");
        const auto reference = cloud::Storage::instance().ref(path);
        const QString contentType = QStringLiteral("image/jpeg");
        // The bytes are uploaded, their download address is read, and only then is profileUrl
        // written; a throw at any step skips the rest and lands in the catch.
        co_await reference.putData(bytes, contentType);
        const QString address = co_await reference.downloadUrl();
        cloud::EncodableMap fields{{key("profileUrl"), address.toStdString()}};
        auto document = cloud::Store::instance().collection("players").doc(playerId.toStdString());
        co_await document.update(std::move(fields));
        if (!self)
            co_return;
        // The progress dialog is a QPointer, so it is closed only if it still exists; both the
        // success path and the failure path close it.
        if (progress)
            progress->finish();
        toolkit::MessageBar::show(self, toolkit::MessageKind::Success, profileText("msg_photo_updated"));
    } catch (const std::exception& error) {
        qDebug().noquote() << "Photo upload failed: " + QString::fromUtf8(error.what());
        if (!self)
            co_return;
        if (progress)
            progress->finish();
        toolkit::MessageBar::show(self, toolkit::MessageKind::Error, profileText("error_upload_photo"));
    }
}

QCoro::Task<> PlayerProfileTab::deleteProfileImage(QString address) {
    QPointer<PlayerProfileTab> self(this);
    const QString playerId = m_playerId;
    QPointer<toolkit::ProgressDialog> progress(
        toolkit::ProgressDialog::start(this, profileText("loading"), ScaleContext::of(this).scale));
    // Only an address isStoredImage recognises is removed from storage. A failure there is only
    // logged, and the field is cleared anyway.
    if (isStoredImage(address)) {
        try {
            co_await removeStoredImage(address);
        } catch (const std::exception& error) {
            qDebug().noquote() << "Stored photo not deleted: " + QString::fromUtf8(error.what());
        }
    }
    try {
        // deleteField removes profileUrl from the document rather than writing an empty value.
        cloud::EncodableMap fields{{key("profileUrl"), cloud::FieldValue::deleteField()}};
        auto document = cloud::Store::instance().collection("players").doc(playerId.toStdString());
        co_await document.update(std::move(fields));
        if (!self)
            co_return;
        if (progress)
            progress->finish();
        toolkit::MessageBar::show(self, toolkit::MessageKind::Success, profileText("msg_photo_deleted"));
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        if (progress)
            progress->finish();
        toolkit::MessageBar::show(
            self, toolkit::MessageKind::Error,
            profileText("error_delete_photo") + QStringLiteral(": ") + refusalText(error));
    }
}

void PlayerProfileTab::showLanguageOptions() {
    showLanguageDialog(this, ScaleContext::of(this).scale);
}

void PlayerProfileTab::showChangePasswordDialog() {
    const double scale = ScaleContext::of(this).scale;
    auto* dialog = new toolkit::OverlayDialog(this, scale);
    dialog->setObjectName(QStringLiteral("passwordDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* title = new QLabel(profileText("change_password_title"), dialog);
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1px;").arg(kit::px(20, scale)));
    dialog->cardLayout()->addWidget(title);
    auto* prompt = new QLabel(profileText("enter_new_password"), dialog);
    prompt->setObjectName(QStringLiteral("passwordPrompt"));
    prompt->setWordWrap(true);
    dialog->cardLayout()->addWidget(prompt);
    auto* currentField = new QLineEdit(dialog);
    currentField->setObjectName(QStringLiteral("currentPasswordField"));
    currentField->setEchoMode(QLineEdit::Password);
    currentField->setPlaceholderText(profileText("current_password_hint"));
    dialog->cardLayout()->addWidget(currentField);
    auto* newField = new QLineEdit(dialog);
    newField->setObjectName(QStringLiteral("newPasswordField"));
    newField->setEchoMode(QLineEdit::Password);
    newField->setPlaceholderText(profileText("new_password_hint"));
    dialog->cardLayout()->addWidget(newField);
    auto* cancel = new QPushButton(kit::shownLabel(profileText("btn_cancel")), dialog);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* change = new QPushButton(kit::shownLabel(profileText("btn_change")), dialog);
    change->setObjectName(QStringLiteral("passwordChange"));
    change->setStyleSheet(kit::filledButtonStyle(kit::red(700), scale));
    connect(change, &QPushButton::clicked, dialog, [this, dialog, currentField, newField, change] {
        // A new password shorter than 6 characters is refused here, before any request, and the
        // dialog stays open; five characters, for example, are refused.
        if (newField->text().size() < 6) {
            toolkit::MessageBar::show(this, toolkit::MessageKind::Error,
                                      profileText("password_length_error"));
            return;
        }
        change->setEnabled(false);
        // The coroutine gets only QPointers and copied texts, because the dialog and its fields
        // may be destroyed while updatePassword is pending. On success it accepts the dialog and
        // reports to the tab. The button is re-enabled in every case, if it still exists.
        [](QPointer<PlayerProfileTab> tab, QPointer<toolkit::OverlayDialog> open,
           QPointer<QPushButton> button, QString current,
           QString next) -> QCoro::Task<> {
            try {
                co_await cloud::Auth::instance().updatePassword(current, next);
                if (open)
                    open->accept();
                if (tab)
                    toolkit::MessageBar::show(tab, toolkit::MessageKind::Success,
                                              profileText("msg_password_changed_success"));
            } catch (const std::exception& error) {
                // Only a CloudError carries a code; any other exception leaves the code empty and
                // is reported as a plain error.
                const auto* refusal = dynamic_cast<const cloud::CloudError*>(&error);
                const std::string code = refusal != nullptr ? refusal->code() : std::string();
                // Both codes mean the current password was wrong and share one translated text. A
                // requires-recent-login refusal is also only a warning, but shows a fixed prefix
                // and refusalText. Messages appear only while the tab and the dialog both still
                // exist.
                const bool wrongPassword = code == "wrong-password" || code == "invalid-credential";
                if (tab && open)
                    toolkit::MessageBar::show(tab,
                                              wrongPassword || code == "requires-recent-login"
                                                  ? toolkit::MessageKind::Warning
                                                  : toolkit::MessageKind::Error,
                                              wrongPassword ? profileText("error_wrong_password")
                                                            : QStringLiteral("خطأ: ") + refusalText(error));
            }
            if (button)
                button->setEnabled(true);
        }(QPointer<PlayerProfileTab>(this), QPointer<toolkit::OverlayDialog>(dialog),
                         QPointer<QPushButton>(change), currentField->text(), newField->text());
    });
    dialog->setButtons({cancel, change});
    dialog->open();
}

void PlayerProfileTab::showDeveloperInfo() {
    const double scale = ScaleContext::of(this).scale;
    auto* dialog = new toolkit::OverlayDialog(this, scale);
    dialog->setObjectName(QStringLiteral("developerInfo"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The developer's name and location are read from the app's options rather than from
    // translations.
    auto& app = cloud::CloudApp::instance();
    auto* caption = new QLabel(QStringLiteral("</>\n") + profileText("developer_info_title"), dialog);
    caption->setAlignment(Qt::AlignCenter);
    dialog->cardLayout()->addWidget(caption);
    auto* name = new QLabel(app.option(QStringLiteral("developerName")), dialog);
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1px;").arg(kit::px(18, scale)));
    dialog->cardLayout()->addWidget(name);
    auto* row = new QHBoxLayout();
    // One entry per contact button: its label key, its object name, its tone colour and the
    // launcher it calls.
    const std::tuple<const char*, const char*, QColor, std::function<void()>> buttons[] = {
        {"contact_call", "callButton", kit::green(700), [] { launchSupportCall(); }},
        {"contact_whatsapp", "whatsappButton", kit::teal(700), [] { launchSupportChat(); }},
        {"contact_sms", "smsButton", kit::blue(700), [] { launchSupportSms(); }}};
    for (const auto& [label, buttonName, color, action] : buttons) {
        auto* button = new QPushButton(profileText(label), dialog);
        button->setObjectName(QString::fromLatin1(buttonName));
        button->setStyleSheet(kit::tonalButtonStyle(color, scale));
        connect(button, &QPushButton::clicked, dialog, action);
        row->addWidget(button);
    }
    dialog->cardLayout()->addLayout(row);
    auto* location = new kit::GlyphLabel(
        [](const QColor& color, int size, qreal ratio) {
            return app_icons::glyph(app_icons::Glyph::Location, color, size, ratio);
        },
        app.option(QStringLiteral("developerLocation")), dialog);
    dialog->cardLayout()->addWidget(location, 0, Qt::AlignHCenter);
    auto* close = new QPushButton(kit::shownLabel(profileText("btn_close")), dialog);
    close->setStyleSheet(kit::textButtonStyle(kit::blue(800), scale));
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->setButtons({close});
    dialog->open();
}

void PlayerProfileTab::launchPrivacyPolicy() {
    // The address is built from the app's webHost option, and the static list holds the two web
    // schemes passed along with it.
    const QUrl url = privacyPolicyUrl(cloud::CloudApp::instance().option(QStringLiteral("webHost")));
    static const QStringList web{QStringLiteral("https"), QStringLiteral("http")};
    launchOrReport(this, url, web, QStringLiteral("msg_cannot_open_link"));
}

QCoro::Task<> PlayerProfileTab::logout() {
    QPointer<PlayerProfileTab> self(this);
    // readyToSignOut is asked first. If it declines, or the tab has gone while it waited, nothing
    // is signed out.
    if (!co_await readyToSignOut(this, ScaleContext::of(this).scale) || !self)
        co_return;
    try {
        co_await cloud::Auth::instance().signOut();
    } catch (const std::exception& error) {
        // A failed sign-out is only logged, and the player stays on this screen.
        qDebug().noquote() << "Sign-out failed: " + QString::fromUtf8(error.what());
        co_return;
    }
    if (!self)
        co_return;
    // pushAndRemoveAll replaces every screen with the login screen, this tab included.
    if (auto* navigator = toolkit::Navigator::of(self))
        navigator->pushAndRemoveAll(new LoginScreen());
}

QCoro::Task<> PlayerProfileTab::deleteAccount() {
    QPointer<PlayerProfileTab> self(this);
    const double scale = ScaleContext::of(this).scale;
    // Every text is read before the first await, while the tab is certain to exist.
    const QString title = profileText("delete_account_title");
    const QString message = profileText("delete_account_msg");
    const QString yes = profileText("btn_delete_final");
    const QString no = profileText("btn_cancel");
    const bool confirmed =
        co_await toolkit::confirm(this, title, message, yes, no, scale, toolkit::ConfirmTone::Destructive);
    if (!self || !confirmed)
        co_return;
    // The password again: nothing is deleted before it signs the player in anew.
    auto* dialog = new toolkit::OverlayDialog(this, scale);
    dialog->setObjectName(QStringLiteral("deletePasswordDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* text = new QLabel(profileText("delete_account_password"), dialog);
    text->setWordWrap(true);
    dialog->cardLayout()->addWidget(text);
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("deletePasswordField"));
    field->setEchoMode(QLineEdit::Password);
    dialog->cardLayout()->addWidget(field);
    auto* cancel = new QPushButton(no, dialog);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* confirm = new QPushButton(yes, dialog);
    confirm->setObjectName(QStringLiteral("deletePasswordConfirm"));
    confirm->setStyleSheet(kit::filledButtonStyle(kit::red(700), scale));
    connect(confirm, &QPushButton::clicked, dialog, [this, dialog, field] {
        // The password is read before accept closes the dialog, which deletes itself and its field
        // on close.
        const QString password = field->text();
        dialog->accept();
        deleteAccountWithPassword(password);
    });
    dialog->setButtons({cancel, confirm});
    dialog->open();
}

QCoro::Task<bool> PlayerProfileTab::deleteAccountWithPassword(QString password) {
    QPointer<PlayerProfileTab> self(this);
    // The navigator is looked up through the tab while it exists and is held in a QPointer.
    // Messages and the final navigation then go through it and outlive the tab.
    QPointer<toolkit::Navigator> navigator(toolkit::Navigator::of(this));
    // Without a signed-in user nothing is tried, no progress dialog is shown, and the answer is
    // false.
    if (!cloud::Auth::instance().currentUser())
        co_return false;
    QPointer<toolkit::ProgressDialog> progress(
        toolkit::ProgressDialog::start(this, profileText("loading"), ScaleContext::of(this).scale));
    // leave decides whether the player is sent to the login screen, and done whether the deletion
    // succeeded. They start as true and false, and the handled error kinds clear leave. Only an
    // Account failure keeps leave while done stays false.
    bool leave = true;
    bool done = false;
    try {
        co_await player::AccountDeletion::run(m_playerId, password);
        done = true;
    } catch (const player::AccountDeletionError& error) {
        QString shown;
        switch (error.kind()) {
            case player::AccountDeletionError::Kind::WrongPassword:
                shown = profileText("error_wrong_password");
                leave = false;
                break;
            case player::AccountDeletionError::Kind::TooManyAttempts:
                // The password was not even checked: it may well be right.
                shown = profileText("error_too_many_attempts");
                leave = false;
                break;
            case player::AccountDeletionError::Kind::Data:
                shown = profileText("error_delete_account") + QStringLiteral(": ") + error.told();
                leave = false;
                break;
            case player::AccountDeletionError::Kind::Account:
                // His data is gone but the sign-in account stays: say so, then leave like a sign-out.
                shown = profileText("error_delete_account_login");
                break;
        }
        if (progress)
            progress->finish();
        // The error is shown on the navigator, so it stays visible if the screen is then replaced.
        if (navigator)
            toolkit::MessageBar::show(navigator, toolkit::MessageKind::Error, shown, 5000);
    }
    if (progress)
        progress->finish();
    // A wrong password, too many attempts or a data failure keeps the player on this screen and
    // answers false.
    if (!leave)
        co_return false;
    // Reached only after an Account failure. The player is signed out before leaving, and a
    // sign-out error is ignored because the page leaves anyway.
    if (!done) {
        try {
            co_await cloud::Auth::instance().signOut();
        } catch (const std::exception&) {
        }
    }
    if (navigator) {
        if (done)
            toolkit::MessageBar::show(navigator, toolkit::MessageKind::Success,
                                      profileText("msg_account_deleted_success"));
        navigator->pushAndRemoveAll(new LoginScreen());
    }
    // True only when the whole deletion succeeded.
    co_return done;
}

void PlayerProfileTab::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

void PlayerProfileTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A scale change needs new sizes and fonts; any other resize only moves the column's side
    // margins.
    if (ScaleContext::of(this).scale != m_builtScale)
        rebuild();
    else
        fitWidth();
}

}  // namespace torvel

#include "moc_player_profile_tab.cpp"
