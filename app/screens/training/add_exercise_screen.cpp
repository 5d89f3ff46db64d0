/*
 * Screen for creating or editing a training exercise: a name, notes, one target muscle picked from
 * chips or a body chart, and a video given either as a device file or as a web link. build() lays
 * out the widgets and fills them from stored exercise data. retranslate() and the update helpers
 * then redraw texts and states from shared fields such as m_pickedVideo, m_storedVideoUrl,
 * m_selectedMuscles and m_isSaving. Saving validates the form, uploads a picked file to cloud
 * storage behind a progress bar, then updates the existing document or adds a new one to the
 * exercises collection. It passes uploaded or replaced files that the saved record no longer uses
 * to deleteUnsharedVideo. Each coroutine holds a QPointer so that it stops touching widgets if the
 * screen closes during an await.
 */
#include "app/screens/training/add_exercise_screen.h"

#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/models/iso_date.h"
#include "app/screens/common/video_player_screen.h"
#include "app/screens/training/exercise_library.h"
#include "app/screens/training/exercise_rules.h"
#include "app/screens/training/training_widgets.h"
#include "app/services/refusal_text.h"
#include "app/utils/app_bar.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/icon_text_button.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/scroll_page.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/opener_bar.h"
#include "app/utils/responsive_layout.h"
#include "bodychart.h"
#include "platform/plugins/cloud_auth/client/auth.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/plugins/file_selector/client/file_selector.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"

namespace torvel::training {

namespace toolkit = platform::toolkit;
using cloud::EncodableMap;
using cloud::EncodableValue;

// The editor's own limit is what the file store accepts at most, so a video the editor lets through is
// never refused by the store for its size.
static_assert(kMaxVideoBytes <= cloud::kMaxUploadFileBytes);

namespace {

// Binary megabytes: 1024 × 1024 = 1048576 bytes, used to round sizes in the too-large message.
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

// Function-local static shared by every screen instance; once setVideoPicker stores a callable,
// pickVideo awaits it instead of opening the file dialog.
AddExerciseScreen::VideoPicker& videoPicker() {
    static AddExerciseScreen::VideoPicker picker;
    return picker;
}

// Opens the platform file dialog with a localized title and a video-extension filter; pickVideo
// treats an empty result as no choice.
QCoro::Task<QString> pickWithDialog() {
    const QString title = toolkit::tr(QStringLiteral("btn_upload_video_device"));
    const QString filter = QStringLiteral("Videos (*.mp4 *.mov *.m4v *.webm *.mkv *.avi)");
    co_return co_await platform::plugins::FileSelector::openFile(title, filter);
}

// Yields nullopt when the key is absent or null, an empty QString when the value is present but
// not a string, and the text otherwise.
std::optional<QString> optionalText(const EncodableMap& map, const char* key) {
    const auto found = map.find(EncodableValue(key));
    if (found == map.end() || found->second.isNull())
        return std::nullopt;
    const auto* text = found->second.getIf<std::string>();
    return text ? QString::fromStdString(*text) : QString();
}

// Wraps a QString as a UTF-8 std::string value for the document maps.
EncodableValue text(const QString& value) {
    return EncodableValue(value.toStdString());
}

void message(const QWidget* from, toolkit::MessageKind kind, const QString& text) {
    toolkit::MessageBar::show(from, kind, text);
}

}  // namespace

// Replaces the shared picker for all later pickVideo calls on any screen.
void AddExerciseScreen::setVideoPicker(VideoPicker picker) {
    videoPicker() = std::move(picker);
}

// Add form: no exercise id and no data, so build() prefills nothing.
AddExerciseScreen::AddExerciseScreen(QWidget* parent) : QWidget(parent) {
    build();
}

// Keeps the exercise id and its stored fields; build() prefills the form from the data when it
// isn't empty.
AddExerciseScreen::AddExerciseScreen(QString exerciseId, EncodableMap exerciseData, QWidget* parent)
    : QWidget(parent), m_exerciseId(std::move(exerciseId)), m_exerciseData(std::move(exerciseData)) {
    build();
}

// Widget texts stay empty until the retranslate() call at the end, which also draws the chips, the
// video section and the save button for the first time.
void AddExerciseScreen::build() {
    setObjectName(QStringLiteral("addExerciseScreen"));
    const auto context = ScaleContext::of(this);
    m_scale = context.scale;
    kit::setPageBackground(this, kit::grey(100));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar = new AppBar(QString(), openerBarColor(kit::blue(700)), true, this);
    m_bar->applyScale(m_scale);
    layout->addWidget(m_bar);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    const int pad = kit::space(4, m_scale);
    grid->setContentsMargins(pad, pad, pad, pad);
    grid->setHorizontalSpacing(kit::space(5, m_scale));
    auto* fields = new QVBoxLayout;
    auto* muscles = new QVBoxLayout;

    m_nameLabel = new QLabel(content);
    fields->addWidget(m_nameLabel);
    m_name = new QLineEdit(content);
    m_name->setObjectName(QStringLiteral("exerciseNameField"));
    m_name->setMinimumHeight(kit::px(42, m_scale));
    fields->addWidget(m_name);
    m_nameError = new QLabel(content);
    m_nameError->setObjectName(QStringLiteral("nameError"));
    kit::setTextColor(m_nameError, kit::red(700));
    m_nameError->hide();
    fields->addWidget(m_nameError);
    kit::clearErrorOnEdit(m_name, m_nameError);

    m_videoBox = new QFrame(content);
    m_videoBox->setObjectName(QStringLiteral("videoBox"));
    auto* videoColumn = new QVBoxLayout(m_videoBox);
    m_videoHeading = new QLabel(m_videoBox);
    QFont bold = m_videoHeading->font();
    bold.setBold(true);
    m_videoHeading->setFont(bold);
    videoColumn->addWidget(m_videoHeading);
    // Starts with no glyph and no text; updateVideoSection sets the glyph, text and colour, and
    // m_videoStatus is the line's inner label.
    m_videoStatusLine = new kit::GlyphLabel(kit::GlyphLabel::GlyphPainter(), QString(), m_videoBox);
    m_videoStatus = m_videoStatusLine->label();
    m_videoStatus->setObjectName(QStringLiteral("videoStatus"));
    videoColumn->addWidget(m_videoStatusLine);
    m_pickButton = new QPushButton(m_videoBox);
    m_pickButton->setObjectName(QStringLiteral("pickVideoButton"));
    m_pickButton->setStyleSheet(kit::outlinedButtonStyle(kit::blue(700), m_scale));
    connect(m_pickButton, &QPushButton::clicked, this, [this] { pickVideo(); });
    videoColumn->addWidget(m_pickButton);
    m_or = new QLabel(m_videoBox);
    m_or->setAlignment(Qt::AlignCenter);
    kit::setTextColor(m_or, kit::grey());
    videoColumn->addWidget(m_or);
    m_linkLabel = new QLabel(m_videoBox);
    videoColumn->addWidget(m_linkLabel);
    m_link = new QLineEdit(m_videoBox);
    m_link->setObjectName(QStringLiteral("videoLinkField"));
    m_link->setPlaceholderText(QStringLiteral("https://video.example/watch?v=abc123"));
    m_link->setMinimumHeight(kit::px(40, m_scale));
    // Typing a link drops a picked file, so only one of the two is ever pending; an empty value
    // leaves the file alone, which lets pickVideo clear the link without losing the file it has
    // just set.
    connect(m_link, &QLineEdit::textChanged, this, [this](const QString& value) {
        if (!value.isEmpty())
            m_pickedVideo.clear();
        updateVideoSection();
    });
    videoColumn->addWidget(m_link);
    m_progressText = new QLabel(m_videoBox);
    m_progressText->setObjectName(QStringLiteral("uploadProgressText"));
    kit::setTextColor(m_progressText, kit::blue(700));
    m_progressText->hide();
    videoColumn->addWidget(m_progressText);
    m_progress = new QProgressBar(m_videoBox);
    m_progress->setObjectName(QStringLiteral("uploadProgress"));
    // The 0–100 range matches the clamp in showUploadProgress.
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->hide();
    videoColumn->addWidget(m_progress);
    auto* preview = new kit::IconTextButton(m_videoBox);
    preview->setTextColor(kit::blue(700));
    const int playSize = kit::px(16, m_scale);
    preview->setIcon(kit::lineGlyphIcon(kit::LineGlyph::Play, kit::blue(700), playSize));
    preview->setIconSize(QSize(playSize, playSize));
    m_previewButton = preview;
    m_previewButton->setObjectName(QStringLiteral("previewVideoButton"));
    m_previewButton->setStyleSheet(kit::tonalButtonStyle(kit::blue(700), m_scale));
    connect(m_previewButton, &QPushButton::clicked, this, [this] { previewVideo(); });
    videoColumn->addWidget(m_previewButton);
    fields->addWidget(m_videoBox);

    m_notesLabel = new QLabel(content);
    m_notesLabel->setFont(bold);
    fields->addWidget(m_notesLabel);
    m_notes = new QPlainTextEdit(content);
    m_notes->setObjectName(QStringLiteral("exerciseNotesField"));
    m_notes->setFixedHeight(kit::px(96, m_scale));
    fields->addWidget(m_notes);
    fields->addStretch();

    m_muscleHeading = new QLabel(content);
    m_muscleHeading->setFont(bold);
    muscles->addWidget(m_muscleHeading);
    auto* views = new QHBoxLayout;
    m_frontButton = new QPushButton(content);
    m_frontButton->setObjectName(QStringLiteral("frontViewButton"));
    m_backButton = new QPushButton(content);
    m_backButton->setObjectName(QStringLiteral("backViewButton"));
    connect(m_frontButton, &QPushButton::clicked, this, [this] { setView(false); });
    connect(m_backButton, &QPushButton::clicked, this, [this] { setView(true); });
    views->addWidget(m_frontButton);
    views->addWidget(m_backButton);
    muscles->addLayout(views);
    // Starts with an empty selection on the front view at a scaled width of 300; resizeEvent
    // reapplies width and height when the scale changes.
    m_chart = new bodychart::BodyChart({}, QColor::fromRgb(kit::grey(300).rgb()),
                                       bodychart::BodyViewType::front, kit::px(300, m_scale), content);
    m_chart->setObjectName(QStringLiteral("bodyChart"));
    m_chart->setFixedHeight(kit::px(350, m_scale));
    muscles->addWidget(m_chart);
    auto* chipRow = new QGridLayout;
    // Chips follow muscleKeys() order, three to a row: index 4 goes to row 1, column 1.
    // updateChips relies on this order to pair each chip with its key.
    for (int i = 0; i < muscleKeys().size(); ++i) {
        const QString key = muscleKeys()[i];
        auto* chip = new kit::IconTextButton(content);
        chip->setObjectName(QStringLiteral("muscleChip_") + key);
        chip->setCheckable(true);
        // The key is captured by value, so each chip selects its own muscle.
        connect(chip, &QPushButton::clicked, this, [this, key] { selectMuscle(key); });
        chipRow->addWidget(chip, i / 3, i % 3);
        m_chips << chip;
    }
    muscles->addLayout(chipRow);
    muscles->addStretch();

    m_save = new QPushButton(this);
    m_save->setObjectName(QStringLiteral("saveExerciseButton"));
    m_save->setMinimumHeight(kit::px(48, m_scale));
    // The colour is picked once here from the mode; later calls change only the button's text and
    // enabled state.
    m_save->setStyleSheet(kit::filledButtonStyle(isEditMode() ? kit::orange(800) : kit::blue(700), m_scale));
    connect(m_save, &QPushButton::clicked, this, [this] { saveExercise(); });

    // On a tablet the fields and muscles sit side by side at a 3:2 width ratio, and the save
    // button lives in a bar outside the scroll area so it stays in view; otherwise everything
    // stacks in one column with the save button at the end of the scrolled content.
    if (context.isTablet) {
        grid->addLayout(fields, 0, 0);
        grid->addLayout(muscles, 0, 1);
        grid->setColumnStretch(0, 3);
        grid->setColumnStretch(1, 2);
        scroll->setWidget(content);
        layout->addWidget(scroll, 1);
        auto* bottom = new QWidget(this);
        auto* bottomRow = new QHBoxLayout(bottom);
        bottomRow->setContentsMargins(pad, kit::space(2, m_scale), pad, kit::space(3, m_scale));
        bottomRow->addWidget(m_save);
        layout->addWidget(bottom);
    } else {
        grid->addLayout(fields, 0, 0);
        grid->addLayout(muscles, 1, 0);
        grid->addWidget(m_save, 2, 0);
        scroll->setWidget(content);
        layout->addWidget(scroll, 1);
    }

    if (!m_exerciseData.empty()) {
        m_name->setText(optionalText(m_exerciseData, "name").value_or(QString()));
        m_notes->setPlainText(optionalText(m_exerciseData, "notes").value_or(QString()));
        // The stored address is kept even when it isn't put into the link field; the video status,
        // preview and the clean-up after saving all use it.
        m_storedVideoUrl = optionalText(m_exerciseData, "videoUrl");
        // An uploaded video is never shown as a link.
        if (m_storedVideoUrl && !m_storedVideoUrl->isEmpty() &&
            !cloud::Storage::instance().isDownloadAddress(*m_storedVideoUrl))
            m_link->setText(*m_storedVideoUrl);
        // A missing or empty targetMuscle gives the set {""}, which saveExercise rejects as no
        // muscle chosen.
        const QString muscle = optionalText(m_exerciseData, "targetMuscle").value_or(QString());
        m_selectedMuscles = {muscle};
        // Only "back" and "butt" open the back view; any other stored muscle shows the front.
        setView(muscle == QStringLiteral("back") || muscle == QStringLiteral("butt"));
    }
    retranslate();
}

// retranslate uses this to reapply the view-button styles without changing the view.
bool AddExerciseScreen::showsBackView() const {
    return m_chart->view() == bodychart::BodyViewType::back;
}

// The active view's button is filled and the other is tonal.
void AddExerciseScreen::setView(bool back) {
    m_chart->setView(back ? bodychart::BodyViewType::back : bodychart::BodyViewType::front);
    m_frontButton->setStyleSheet(back ? kit::tonalButtonStyle(kit::grey(800), m_scale)
                                      : kit::filledButtonStyle(kit::grey(800), m_scale));
    m_backButton->setStyleSheet(back ? kit::filledButtonStyle(kit::grey(800), m_scale)
                                     : kit::tonalButtonStyle(kit::grey(800), m_scale));
}

// Selection is single: the set is replaced, not added to. When viewForMuscle gives a view, the
// chart turns to it ("back" for the back, anything else for the front); when it gives none, the
// view stays as it is.
void AddExerciseScreen::selectMuscle(const QString& key) {
    m_selectedMuscles = {key};
    if (const auto view = viewForMuscle(key))
        setView(*view == QStringLiteral("back"));
    updateChips();
}

// Also sets each chip's localized text, which is why retranslate calls this.
void AddExerciseScreen::updateChips() {
    for (int i = 0; i < m_chips.size(); ++i) {
        const QString key = muscleKeys()[i];
        const bool on = m_selectedMuscles.contains(key);
        m_chips[i]->setChecked(on);
        // A picked muscle carries a tick.
        auto* chip = static_cast<kit::IconTextButton*>(m_chips[i]);
        chip->setTextColor(on ? kit::white() : kit::grey(800));
        const int tick = kit::px(16, m_scale);
        chip->setIcon(on ? kit::lineGlyphIcon(kit::LineGlyph::Tick, kit::white(), tick) : QIcon());
        chip->setIconSize(QSize(tick, tick));
        m_chips[i]->setText(toolkit::tr(QStringLiteral("muscle_") + key));
        m_chips[i]->setStyleSheet(on ? kit::filledButtonStyle(kit::red(700), m_scale)
                                     : kit::tonalButtonStyle(kit::grey(800), m_scale));
    }
    // The chart highlights the same set the chips show.
    m_chart->setSelection(m_selectedMuscles);
}

// Status priority is picked file, then typed link, then the stored video (edit mode only), then
// none. The green border and the preview button follow "chosen", which counts a stored address in
// any mode.
void AddExerciseScreen::updateVideoSection() {
    const bool stored = m_storedVideoUrl && !m_storedVideoUrl->isEmpty();
    const bool chosen = !m_pickedVideo.isEmpty() || !m_link->text().isEmpty() || stored;
    m_videoBox->setStyleSheet(QStringLiteral("QFrame#videoBox { border: 1px solid %1; border-radius: %2px; }")
                                  .arg(kit::css(chosen ? kit::green(600) : kit::grey(400)))
                                  .arg(kit::radiusMedium(m_scale)));
    QString status;
    QColor colour = kit::grey();
    kit::GlyphLabel::GlyphPainter glyph;
    if (!m_pickedVideo.isEmpty()) {
        status = toolkit::tr(QStringLiteral("msg_video_will_upload"),
                             {{QStringLiteral("name"), QFileInfo(m_pickedVideo).fileName()}});
        colour = kit::green(700);
        glyph = kit::GlyphLabel::painterOf(kit::LineGlyph::Tick);
    } else if (!m_link->text().isEmpty()) {
        status = toolkit::tr(QStringLiteral("msg_video_link_entered"));
        colour = kit::blue(700);
        glyph = kit::GlyphLabel::painterOf(kit::LineGlyph::Link);
    } else if (isEditMode() && stored) {
        status = toolkit::tr(QStringLiteral("msg_video_saved_exists"));
        colour = kit::orange(800);
        glyph = kit::GlyphLabel::painterOf(kit::LineGlyph::Video);
    } else {
        status = toolkit::tr(QStringLiteral("msg_no_video_selected"));
    }
    m_videoStatusLine->setGlyph(glyph);
    m_videoStatus->setText(status);
    m_videoStatusLine->setColor(colour);
    m_previewButton->setVisible(chosen);
    // Counts the key's presence alone, so a null or empty stored videoUrl still makes the button
    // read as "change".
    const bool hasKey = m_exerciseData.count(EncodableValue("videoUrl")) > 0;
    kit::setShownText(m_pickButton,
                      toolkit::tr(isEditMode() && hasKey ? QStringLiteral("btn_change_video_device")
                                                         : QStringLiteral("btn_upload_video_device")));
}

// The dialog or injected picker may stay open while the screen is closed; the QPointer catches
// that before any widget is touched.
QCoro::Task<> AddExerciseScreen::pickVideo() {
    QPointer<AddExerciseScreen> self(this);
    QString file;
    if (videoPicker())
        file = co_await videoPicker()();
    else
        file = co_await pickWithDialog();
    // Cancelling, or an empty path, keeps the current choice unchanged.
    if (!self || file.isEmpty())
        co_return;
    // Said at once rather than after the coach has filled in the rest; what was chosen before stays.
    if (const QString refusal = tooLargeRefusal(file); !refusal.isEmpty()) {
        message(this, toolkit::MessageKind::Error, refusal);
        co_return;
    }
    // Clearing the link next fires textChanged with an empty value, which keeps this file and
    // redraws the section.
    m_pickedVideo = file;
    m_link->clear();
    updateVideoSection();
    message(this, toolkit::MessageKind::Success, toolkit::tr(QStringLiteral("msg_video_picked_gallery")));
}

// Returns an empty string when the file fits. The limit is inclusive, so a file of exactly
// kMaxVideoBytes passes. Sizes are rounded up to whole megabytes: a 1.5 MiB file of 1572864 bytes
// is reported as 2.
QString AddExerciseScreen::tooLargeRefusal(const QString& file) const {
    const qint64 size = QFileInfo(file).size();
    if (size <= kMaxVideoBytes)
        return {};
    const auto megabytes = [](qint64 bytes) {
        return static_cast<qint64>(std::ceil(static_cast<double>(bytes) / kBytesPerMegabyte));
    };
    return toolkit::tr(
        QStringLiteral("err_video_file_too_large"),
        {{QStringLiteral("size"), megabytes(size)}, {QStringLiteral("max"), megabytes(kMaxVideoBytes)}});
}

// Also disables saving and shows "…" on the button, set directly rather than through
// updateSaveButton. The stored percent lets retranslate redraw the same value after a language
// change.
void AddExerciseScreen::showUploadProgress(int percent) {
    m_uploadPercent = std::clamp(percent, 0, 100);
    m_progressText->setText(toolkit::tr(QStringLiteral("msg_video_upload_progress"),
                                        {{QStringLiteral("percent"), m_uploadPercent}}));
    m_progress->setValue(m_uploadPercent);
    m_progress->show();
    m_progressText->show();
    m_save->setEnabled(false);
    m_save->setText(QStringLiteral("…"));
}

// The bar's hidden state doubles as the flag for "upload running"; isHidden rather than isVisible
// keeps this true while the screen itself isn't shown.
bool AddExerciseScreen::showsUploadProgress() const {
    return !m_progress->isHidden();
}

// updateSaveButton rebuilds the button from m_isSaving, so during a save it keeps showing "…"
// after the bar goes.
void AddExerciseScreen::hideUploadProgress() {
    m_progress->hide();
    m_progressText->hide();
    updateSaveButton();
}

// The title falls back to a generic label when the name is empty. A picked file plays locally from
// its absolute path; otherwise the typed link wins over the stored address.
void AddExerciseScreen::previewVideo() {
    const QString title =
        m_name->text().isEmpty() ? toolkit::tr(QStringLiteral("btn_preview_video")) : m_name->text();
    auto* navigator = toolkit::Navigator::of(this);
    if (!m_pickedVideo.isEmpty()) {
        navigator->push(new VideoPlayerScreen(QString(), title, QFileInfo(m_pickedVideo).absoluteFilePath()));
        return;
    }
    const QString address = !m_link->text().isEmpty() ? m_link->text() : m_storedVideoUrl.value_or(QString());
    openExerciseVideo(this, address, title);
}

// Yields nullopt when no file is picked or when any storage step throws, and the download address
// once the file is stored. The file path is copied first, so a later pick or a typed link doesn't
// change what this call sends.
QCoro::Task<std::optional<QString>> AddExerciseScreen::uploadVideo(QString uploaderUid, QString name) {
    if (m_pickedVideo.isEmpty())
        co_return std::nullopt;
    QPointer<AddExerciseScreen> self(this);
    const QString file = m_pickedVideo;
    // The storage path is built from the uploader, the exercise name and the current time in
    // milliseconds.
    const QString path = videoStoragePath(uploaderUid, name, toolkit::Clock::now().toMSecsSinceEpoch());
    // Every upload is labelled video/mp4, whatever the file's extension.
    const QString contentType = QStringLiteral("video/mp4");
    showUploadProgress(0);
    // Converts bytes to a whole percent: 512 of 2048 sent gives 25. A total of 0 reports 100, and
    // showUploadProgress clamps anything outside 0–100.
    const cloud::UploadProgress onProgress = [self](qint64 sent, qint64 total) {
        if (self)
            self->showUploadProgress(total > 0 ? static_cast<int>(sent * 100 / total) : 100);
    };
    std::optional<QString> address;
    try {
        const cloud::StorageReference reference = cloud::Storage::instance().ref(path);
        co_await reference.putFile(file, contentType, onProgress);
        address = co_await reference.downloadUrl();
    } catch (const std::exception& error) {
        qDebug() << toolkit::tr(QStringLiteral("error_prefix")).trimmed() + QLatin1Char(' ') +
                        QString::fromUtf8(error.what());
    }
    // Widgets are touched only while the screen still exists; the address is returned either way.
    if (self)
        hideUploadProgress();
    co_return address;
}

// Steps run in this order: name check, muscle check, link scheme check, size check, sign-in check,
// optional upload, document write, then clean-up of files nobody points at. m_isSaving turns away
// repeated clicks while an earlier save is still awaiting.
QCoro::Task<> AddExerciseScreen::saveExercise() {
    if (m_isSaving)
        co_return;
    // The name isn't trimmed, so a name of only spaces counts as given.
    const bool named = !m_name->text().isEmpty();
    m_nameError->setText(toolkit::tr(QStringLiteral("val_required")));
    m_nameError->setVisible(!named);
    if (!named) {
        kit::revealField(m_name);
        co_return;
    }
    // Also catches the {""} set built from a document without a target muscle.
    if (m_selectedMuscles.isEmpty() || m_selectedMuscles.contains(QString())) {
        message(this, toolkit::MessageKind::Warning, toolkit::tr(QStringLiteral("msg_select_muscle_chart")));
        co_return;
    }
    const QString link = m_link->text().trimmed();
    // The link is checked only when no file is picked, since a picked file is what gets saved.
    if (m_pickedVideo.isEmpty() && !link.isEmpty() && !isWebVideoLink(link)) {
        message(this, toolkit::MessageKind::Error, toolkit::tr(QStringLiteral("err_video_link_scheme")));
        co_return;
    }
    // The file may have grown since it was picked.
    if (const QString refusal = m_pickedVideo.isEmpty() ? QString() : tooLargeRefusal(m_pickedVideo);
        !refusal.isEmpty()) {
        message(this, toolkit::MessageKind::Error, refusal);
        co_return;
    }
    QPointer<AddExerciseScreen> self(this);
    m_isSaving = true;
    updateSaveButton();
    // Without a signed-in user the save stops without a message and the button is restored.
    const auto user = cloud::Auth::instance().currentUser();
    if (!user) {
        m_isSaving = false;
        updateSaveButton();
        co_return;
    }
    const QString coachId = user->uid;
    // Read now: the screen may close while the writes below wait, and the flow finishes without it.
    const bool editing = isEditMode();
    // These copies outlive the screen and let the writes and deletions below finish after it
    // closes.
    const QString exerciseId = m_exerciseId.value_or(QString());
    const QString stored = m_storedVideoUrl.value_or(QString());
    // The address starts as the stored one, so with no picked file and an empty link field the
    // exercise keeps its current video.
    QString address = stored;
    QString uploaded;
    QString uploadNotice;
    if (!m_pickedVideo.isEmpty()) {
        const QString name = m_name->text();
        const auto result = co_await uploadVideo(coachId, name);
        // deleteUnsharedVideo gets an empty exercise id for a file that no saved document has used
        // yet.
        if (!self) {
            // Closed during the upload: nothing is saved, so nothing may point at the new file.
            if (result) {
                const QString none;
                co_await deleteUnsharedVideo(*result, none);
            }
            co_return;
        }
        // On success the new address is saved and also remembered, so it can be deleted if the
        // document write fails.
        if (result) {
            address = *result;
            uploaded = *result;
        } else {
            // A failed upload keeps the video the exercise had.
            uploadNotice =
                toolkit::tr(editing && !stored.isEmpty() ? QStringLiteral("err_video_upload_kept")
                                                         : QStringLiteral("err_video_upload_failed"));
        }
    } else if (!link.isEmpty()) {
        address = link;
    }
    // The set holds one muscle, so its first element is the target. videoUrl may be an empty
    // string when no video was ever given.
    EncodableMap data{{EncodableValue("name"), text(m_name->text())},
                      {EncodableValue("notes"), text(m_notes->toPlainText())},
                      {EncodableValue("targetMuscle"), text(*m_selectedMuscles.begin())},
                      {EncodableValue("videoUrl"), text(address)},
                      {EncodableValue("coachId"), text(coachId)}};
    QString failure;
    try {
        auto& store = cloud::Store::instance();
        // Editing updates the document for the stored id. Adding first reads the coach's user
        // document for a tenantId, with an empty string when the document or the field is missing,
        // and stamps createdAt with the current time as ISO text.
        if (editing) {
            const auto document = store.collection("exercises").doc(exerciseId.toStdString());
            co_await document.update(std::move(data));
        } else {
            const auto staffRef = store.collection("users").doc(coachId.toStdString());
            const cloud::DocumentSnapshot staff = co_await staffRef.get();
            const auto tenant = staff.exists ? optionalText(staff.data, "tenantId") : std::nullopt;
            data[EncodableValue("tenantId")] = text(tenant.value_or(QString()));
            data[EncodableValue("createdAt")] = text(models::toIsoText(toolkit::Clock::now()));
            const auto collection = store.collection("exercises");
            co_await collection.add(std::move(data));
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << "The exercise could not be saved: " + QString::fromUtf8(error.what());
        // refusalText(error) turns the exception into the message shown to the user; the raw text
        // goes to the debug log only.
        failure = refusalText(error);
    }
    // The uploaded file is removed even if the screen is gone; the message and button reset need
    // the screen.
    if (!failure.isEmpty()) {
        // Nothing points at a file uploaded for a save that failed.
        if (!uploaded.isEmpty()) {
            const QString none;
            co_await deleteUnsharedVideo(uploaded, none);
        }
        if (self) {
            message(this, toolkit::MessageKind::Error,
                    toolkit::tr(QStringLiteral("error_prefix")).trimmed() + QLatin1Char(' ') + failure);
            m_isSaving = false;
            updateSaveButton();
        }
        co_return;
    }
    // Only now, with the document pointing at its new video, does the replaced file go (when no other
    // exercise still holds it).
    if (editing && !stored.isEmpty() && stored != address)
        co_await deleteUnsharedVideo(stored, exerciseId);
    // The screen may have closed during the writes or the deletion; everything before this point
    // ran without it.
    if (!self)
        co_return;
    m_isSaving = false;
    updateSaveButton();
    // A failed upload with a successful document write ends with the warning in place of the
    // success message.
    if (!uploadNotice.isEmpty())
        message(this, toolkit::MessageKind::Warning, uploadNotice);
    else
        message(this, toolkit::MessageKind::Success,
                toolkit::tr(isEditMode() ? QStringLiteral("msg_exercise_updated")
                                         : QStringLiteral("msg_exercise_saved")));
    // Leaves the screen only after a successful save; failures stay on the form.
    toolkit::Navigator::of(this)->pop();
}

// The text goes through kit::setShownText, and the mode decides between "save changes" and "save
// exercise".
void AddExerciseScreen::updateSaveButton() {
    m_save->setEnabled(!m_isSaving);
    kit::setShownText(m_save, m_isSaving ? QStringLiteral("…")
                                         : toolkit::tr(isEditMode() ? QStringLiteral("btn_save_changes")
                                                                    : QStringLiteral("btn_save_exercise")));
}

// Rebuilds every localized text from the current state. It must end with the progress or
// save-button step, because showUploadProgress overrides the save button's text.
void AddExerciseScreen::retranslate() {
    m_bar->setTitle(toolkit::tr(isEditMode() ? QStringLiteral("title_edit_exercise")
                                             : QStringLiteral("title_add_exercise")));
    m_nameLabel->setText(toolkit::tr(QStringLiteral("label_exercise_name")));
    m_nameError->setText(toolkit::tr(QStringLiteral("val_required")));
    m_videoHeading->setText(toolkit::tr(QStringLiteral("label_video_section")));
    m_or->setText(toolkit::tr(QStringLiteral("label_or")));
    m_linkLabel->setText(toolkit::tr(QStringLiteral("hint_video_link")));
    kit::setShownText(m_previewButton, toolkit::tr(QStringLiteral("btn_preview_video")));
    m_notesLabel->setText(toolkit::tr(QStringLiteral("label_notes_instructions")));
    m_notes->setPlaceholderText(toolkit::tr(QStringLiteral("hint_exercise_instructions")));
    m_muscleHeading->setText(toolkit::tr(QStringLiteral("label_target_muscle")));
    kit::setShownText(m_frontButton, toolkit::tr(QStringLiteral("view_front")));
    kit::setShownText(m_backButton, toolkit::tr(QStringLiteral("view_back")));
    setView(showsBackView());
    updateVideoSection();
    updateChips();
    if (showsUploadProgress())
        showUploadProgress(m_uploadPercent);
    else
        updateSaveButton();
}

void AddExerciseScreen::changeEvent(QEvent* event) {
    // Skipped until build() has created the app bar, since retranslate touches every widget.
    if (event->type() == QEvent::LanguageChange && m_bar != nullptr)
        retranslate();
    QWidget::changeEvent(event);
}

// The scale is recomputed from the new width and applied only when it moves by more than 0.01.
// Only the app bar and the chart are rescaled; other widgets keep the sizes set in build().
void AddExerciseScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double scale = ScaleContext::forWidth(event->size().width()).scale;
    if (qAbs(scale - m_scale) > 0.01) {
        m_scale = scale;
        m_bar->applyScale(m_scale);
        m_chart->setChartWidth(kit::px(300, m_scale));
        m_chart->setFixedHeight(kit::px(350, m_scale));
    }
}

}  // namespace torvel::training

#include "moc_add_exercise_screen.cpp"
