/*
 * Shows one player's progress reports (photo, note and date) as a grid of cards that follows the
 * player's progress-report collection live, ordered by its timestamp field. The free functions do
 * the store work: adding uploads a JPEG to storage, then writes a report document pointing at it,
 * and deleting removes the document and then its picture. The screen stacks three pages, a
 * spinner, an empty-list text and the scrolling grid; each snapshot replaces the report list and
 * `rebuildGrid` picks the page and rebuilds every card. Uploading and deleting run as coroutines
 * behind dialogs and check a `QPointer` to the screen after every await, since the screen may be
 * gone by then.
 */
#include "app/screens/coach/player_progress_screen.h"

#include <QBuffer>
#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>

#include "app/models/document_keys.h"
#include "app/screens/coach/coach_icons.h"
#include "app/screens/coach/coach_rules.h"
#include "app/screens/coach/player_deletion.h"
#include "app/screens/coach/player_values.h"
#include "app/screens/coach/report_view_parts.h"
#include "app/services/refusal_text.h"
#include "app/utils/app_bar.h"
#include "app/utils/app_icons.h"
#include "app/utils/date_text.h"
#include "app/utils/dialog_answer.h"
#include "app/utils/image_loader.h"
#include "app/utils/image_picker.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/floating_button.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/photo_jpeg.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shared_callbacks.h"
#include "app/utils/shown_text.h"
#include "app/utils/tappable_frame.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"

namespace torvel {

namespace toolkit = platform::toolkit;

namespace {

// One field name serves the writer, which stamps it with the server time, the query that orders by
// it, and `timeOf`, which reads it back.
constexpr char kTimestampKey[] = "timestamp";

// Yields nothing when the report has no such field or it holds another type; the card and the
// viewer then simply show no date.
std::optional<QDateTime> timeOf(const cloud::DocumentSnapshot& report) {
    const auto* time = report.get(kTimestampKey).getIf<cloud::Timestamp>();
    if (time == nullptr)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(time->toMilliseconds());
}

// The player's progress-report subcollection under the players collection; the listener, the add
// and the delete all start from this same reference.
cloud::CollectionReference reportsOf(const QString& playerId) {
    return cloud::Store::instance()
        .collection(models::collections::kPlayers)
        .doc(playerId.toStdString())
        .collection(models::collections::kProgressReports);
}

}  // namespace

QByteArray progressPhotoJpeg(const QString& localFile) {
    return photoJpeg(localFile);
}

// Steps run in order: upload the bytes, ask for their download URL, then write the report with
// that URL. The file name joins the player id and the current milliseconds, e.g. player "p1" at
// 12345 ms gives "players_progress/p1_12345.jpg". Only a failed document write triggers removal of
// the uploaded picture; any other failure is left to the caller.
QCoro::Task<> addProgressReport(QString playerId, QString localFile, QString note) {
    const QString path = QStringLiteral("players_progress/") + playerId + QLatin1Char('_') +
                         QString::number(toolkit::Clock::now().toMSecsSinceEpoch()) + QStringLiteral(".jpg");
    const QByteArray bytes = progressPhotoJpeg(localFile);
    // Logs the size in kilobytes with two decimals, e.g. 3072 bytes prints "3.00 KB".
    qDebug().noquote() << QStringLiteral("progress photo: %1 KB").arg(bytes.size() / 1024.0, 0, 'f', 2);
    const QString type = QStringLiteral("image/jpeg");
    const cloud::StorageReference reference = cloud::Storage::instance().ref(path);
    co_await reference.putData(bytes, type);
    const QString url = co_await reference.downloadUrl();
    cloud::EncodableMap report;
    report[cloud::EncodableValue("imageUrl")] = cloud::EncodableValue(url.toStdString());
    report[cloud::EncodableValue("note")] = cloud::EncodableValue(note.toStdString());
    // The timestamp is set by the server, not by this device's clock, so ordering follows server
    // time.
    report[cloud::EncodableValue(kTimestampKey)] = cloud::FieldValue::serverTimestamp();
    const cloud::CollectionReference reports = reportsOf(playerId);
    // The exception is kept and rethrown after the handler, because C++ does not allow `co_await`
    // inside a catch block and the cleanup must await.
    std::exception_ptr failure;
    try {
        co_await reports.add(std::move(report));
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    if (failure) {
        // After deleting the orphaned picture, the original error is rethrown so the caller still
        // sees why the add failed.
        const std::optional<QString> uploaded = url;
        co_await coach::safeDeleteImage(uploaded);
        std::rethrow_exception(failure);
    }
}

// The document goes first and the picture second, so a failing remove throws before the image is
// touched and the report still points at a live picture.
QCoro::Task<> deleteProgressReport(QString playerId, QString reportId, QString imageUrl) {
    const cloud::DocumentReference document = reportsOf(playerId).doc(reportId.toStdString());
    co_await document.remove();
    const std::optional<QString> photo = imageUrl;
    co_await coach::safeDeleteImage(photo);
}

// ---------------------------------------------------------------------------------------------------------

PlayerProgressScreen::PlayerProgressScreen(QString playerId, QWidget* parent)
    : QWidget(parent), m_playerId(std::move(playerId)) {
    setObjectName(QStringLiteral("playerProgressScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    kit::setPageBackground(this, kit::pageBackground());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The bar starts in the default home colour; `setBarColor` replaces it with the opening role's
    // colour.
    m_bar = new AppBar(QString(), coach::homeBarColor(coach::StartUpData::defaults()), true, this);
    column->addWidget(m_bar);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack, 1);
    // The spinner is page 0 and stays current until the first snapshot arrives; `rebuildGrid`
    // relies on that index while the list is unknown.
    m_stack->addWidget(buildBusySpinner(this));
    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("noReportsText"));
    m_empty->setAlignment(Qt::AlignCenter);
    kit::setTextColor(m_empty, kit::grey(600));
    m_stack->addWidget(m_empty);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_gridHolder = new QWidget(m_scroll);
    m_gridHolder->setObjectName(QStringLiteral("reportGrid"));
    m_grid = new QGridLayout(m_gridHolder);
    m_scroll->setWidget(m_gridHolder);
    m_stack->addWidget(m_scroll);

    // The floating button is a child of the screen, not of the column layout, so it sits over the
    // grid instead of taking a row.
    m_add = new kit::FloatingButton(kit::teal(800), this);
    m_add->setObjectName(QStringLiteral("newReportButton"));
    connect(m_add, &QPushButton::clicked, this, [this] { uploadImage(); });
    retranslate();

    // Listening starts only after `retranslate`, so the first rebuild finds translated texts in
    // place.
    const std::string key = kTimestampKey;
    const cloud::Query query = reportsOf(m_playerId).orderBy(key, true);
    m_listener = query.listen(
        this,
        [this](const cloud::QuerySnapshot& snapshot) {
            m_reports = snapshot.documents;
            rebuildGrid();
        },
        [this](const std::exception&) {
            m_reports = std::vector<cloud::DocumentSnapshot>();
            rebuildGrid();
        });
}

void PlayerProgressScreen::setBarColor(const QColor& color) {
    m_bar->setBackground(color);
}

QColor PlayerProgressScreen::barColor() const {
    return m_bar->background();
}

// The grid is rebuilt on a language change because each card holds translated texts, such as the
// no-notes line and the delete tooltip.
void PlayerProgressScreen::retranslate() {
    m_bar->setTitle(toolkit::tr(QStringLiteral("title_progress_report")));
    m_empty->setText(toolkit::tr(QStringLiteral("msg_no_reports")));
    // While an upload runs, the button keeps its ellipsis label through a language change.
    m_add->setLabel(m_uploading ? QStringLiteral("…") : toolkit::tr(QStringLiteral("btn_new_report")));
    if (m_reports)
        rebuildGrid();
}

// Tablets get three columns, others two. The early return skips the costly rebuild on resizes that
// change neither the scale nor the column count.
void PlayerProgressScreen::applyScale() {
    const ScaleContext context = ScaleContext::of(this);
    const int columns = context.isTablet ? 3 : 2;
    if (context.scale == m_scale && columns == m_columns)
        return;
    m_scale = context.scale;
    m_columns = columns;
    m_bar->applyScale(m_scale);
    m_add->applyScale(m_scale);
    m_grid->setSpacing(kit::px(12, m_scale));
    // The bottom margin is 80 scaled pixels, far larger than the 12 on the other sides.
    m_grid->setContentsMargins(kit::px(12, m_scale), kit::px(12, m_scale), kit::px(12, m_scale),
                               kit::px(80, m_scale));
    if (m_reports)
        rebuildGrid();
}

void PlayerProgressScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void PlayerProgressScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyScale();
}

// An unknown list shows the spinner and keeps the old cards; a known list always clears every card
// before choosing between the empty text and the grid.
void PlayerProgressScreen::rebuildGrid() {
    if (!m_reports) {
        m_stack->setCurrentIndex(0);
        return;
    }
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        if (item->widget() != nullptr)
            item->widget()->deleteLater();
        delete item;
    }
    if (m_reports->empty()) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    // Before the first `applyScale` has stored a scale and column count, the grid falls back to
    // scale 1.0 and two columns.
    const double s = m_scale > 0 ? m_scale : 1.0;
    const int columns = m_columns > 0 ? m_columns : 2;
    // Cell width shares the viewport among the columns after the gaps, but never below 120 scaled
    // pixels. With a 400 px viewport, scale 1 and 2 columns: (400 − 12 × 3) / 2 = 182; height is
    // 182 / 0.7 = 260 and the photo takes 260 × 3 / 4 = 195.
    const int cellWidth =
        std::max(kit::px(120, s), (m_scroll->viewport()->width() - kit::px(12, s) * (columns + 1)) / columns);
    const int cellHeight = static_cast<int>(cellWidth / 0.7);
    int index = 0;
    for (const auto& report : *m_reports) {
        const QString id = QString::fromStdString(report.id);
        const QString url = coach::textAt(report.data, "imageUrl");
        // A note shows as typed (plain text), cut to a length laid out at once.
        const QString note = shortened(coach::textAt(report.data, "note"));
        const std::optional<QDateTime> time = timeOf(report);
        auto* card = new TappableFrame(m_gridHolder);
        card->setObjectName(QStringLiteral("reportCard"));
        card->setProperty("reportId", id);
        card->setFixedSize(cellWidth, cellHeight);
        card->setStyleSheet(kit::cardStyle(QStringLiteral("reportCard"), s));
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(0, 0, 0, kit::px(6, s));
        auto* photo = new QLabel(card);
        photo->setObjectName(QStringLiteral("reportPicture"));
        photo->setAlignment(Qt::AlignCenter);
        photo->setFixedHeight(cellHeight * 3 / 4);
        photo->setStyleSheet(QStringLiteral("background:%1;").arg(kit::css(kit::grey(300))));
        // A photo glyph while the picture loads, a warning glyph when there is none to show.
        const int glyphSize = kit::px(40, s);
        const qreal ratio = devicePixelRatioF();
        const QPixmap broken =
            coach_icons::glyph(coach_icons::Glyph::Warning, kit::grey(700), glyphSize, ratio);
        // The "placeholder" property tracks what the photo label shows: "loading" while fetching,
        // "broken" when there is no picture, and no value once the picture is in.
        photo->setProperty("placeholder", QStringLiteral("loading"));
        photo->setPixmap(coach_icons::glyph(coach_icons::Glyph::Photo, kit::grey(700), glyphSize, ratio));
        // The load finishes later; by then a rebuild may have deleted this label, and the guarded
        // pointer turns that case into a no-op.
        QPointer<QLabel> target(photo);
        const QSize box(cellWidth, cellHeight * 3 / 4);
        if (url.isEmpty()) {
            photo->setProperty("placeholder", QStringLiteral("broken"));
            photo->setPixmap(broken);
        } else {
            loadImage(photo, url, [target, box, broken](const QPixmap& picture) {
                if (!target)
                    return;
                if (picture.isNull()) {
                    target->setProperty("placeholder", QStringLiteral("broken"));
                    target->setPixmap(broken);
                    return;
                }
                target->setProperty("placeholder", QVariant());
                // The picture is scaled to cover the whole box and then cut from its top-left
                // corner to exactly the box size, so every card shows an equal frame.
                target->setPixmap(
                    picture.scaled(box, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                        .copy(QRect(QPoint(0, 0), box)));
            });
        }
        cardColumn->addWidget(photo);
        auto* noteLabel = new QLabel(card);
        noteLabel->setObjectName(QStringLiteral("reportNote"));
        noteLabel->setTextFormat(Qt::PlainText);
        const QString shownNote = note.isEmpty() ? toolkit::tr(QStringLiteral("msg_no_notes")) : note;
        // The note is cut with an ellipsis to the card width less 12 scaled pixels, so it stays on
        // one line.
        noteLabel->setText(
            noteLabel->fontMetrics().elidedText(shownNote, Qt::ElideRight, cellWidth - kit::px(12, s)));
        if (note.isEmpty())
            kit::setTextColor(noteLabel, kit::grey(600));
        cardColumn->addWidget(noteLabel);
        if (time) {
            auto* date = new QLabel(dateText(time->toLocalTime().date()), card);
            date->setObjectName(QStringLiteral("reportDate"));
            kit::setTextColor(date, kit::grey(600));
            cardColumn->addWidget(date);
        }
        auto* remove = new QToolButton(card);
        remove->setObjectName(QStringLiteral("deleteReportButton"));
        remove->setIcon(app_icons::icon(app_icons::Glyph::Close, kit::red(), kit::px(14, s)));
        remove->setIconSize(QSize(kit::px(14, s), kit::px(14, s)));
        remove->setToolTip(toolkit::tr(QStringLiteral("tooltip_delete")));
        remove->setAccessibleName(remove->toolTip());
        remove->setStyleSheet(
            kit::cardStyle(remove->objectName(), kit::CardLook{kit::white(), kit::red(), 12, 1}, s));
        remove->setFixedSize(kit::px(24, s), kit::px(24, s));
        // The delete button lies outside the card's layout, placed by hand at the top-left corner
        // and raised above the photo.
        remove->move(kit::px(6, s), kit::px(6, s));
        remove->raise();
        // The id and URL are copied into the handler, since the report list they came from is
        // replaced by the next snapshot.
        connect(remove, &QToolButton::clicked, this, [this, id, url] { deleteReport(id, url); });
        card->setOnTap([this, url, note, time] { viewReport(url, note, time); });
        // Cards fill row by row: index 5 with two columns lands in row 2, column 1.
        m_grid->addWidget(card, index / columns, index % columns, Qt::AlignTop);
        ++index;
    }
    // A stretch on the row past the last card keeps the cards packed at the top when they don't
    // fill the view.
    m_grid->setRowStretch(m_grid->rowCount(), 1);
    m_stack->setCurrentWidget(m_scroll);
}

// One place keeps the flag, the button's enabled state and its label in step; `retranslate` reads
// the same flag.
void PlayerProgressScreen::setUploading(bool uploading) {
    m_uploading = uploading;
    m_add->setEnabled(!uploading);
    m_add->setLabel(uploading ? QStringLiteral("…") : toolkit::tr(QStringLiteral("btn_new_report")));
}

// The flag makes a second tap during an upload do nothing. Each await is followed by a check that
// the screen still exists before any member is used.
QCoro::Task<> PlayerProgressScreen::uploadImage() {
    if (m_uploading)
        co_return;
    QPointer<PlayerProgressScreen> self(this);
    const QString title = toolkit::tr(QStringLiteral("title_progress_report"));
    const QString file = co_await pickImageFile(this, title);
    if (!self || file.isEmpty())
        co_return;
    auto* dialog = new toolkit::OverlayDialog(this, m_scale > 0 ? m_scale : 1.0);
    dialog->setObjectName(QStringLiteral("noteDialog"));
    auto* heading = new QLabel(toolkit::tr(QStringLiteral("dialog_add_note_title")), dialog->card());
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    dialog->cardLayout()->addWidget(heading);
    auto* field = new QPlainTextEdit(dialog->card());
    field->setObjectName(QStringLiteral("noteField"));
    field->setPlaceholderText(toolkit::tr(QStringLiteral("hint_add_note")));
    // The field is three lines high plus 16 pixels of padding.
    field->setFixedHeight(field->fontMetrics().lineSpacing() * 3 + 16);
    dialog->cardLayout()->addWidget(field);
    auto* cancel =
        new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_cancel"))), dialog->card());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setStyleSheet(kit::textButtonStyle(kit::grey(700), dialog->scale()));
    auto* save =
        new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_upload_save"))), dialog->card());
    save->setObjectName(QStringLiteral("saveButton"));
    save->setStyleSheet(kit::filledButtonStyle(kit::teal(800), dialog->scale()));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->setButtons(QList<QWidget*>{cancel, save});
    // The note lives in this coroutine's frame; the save handler writes it just before accepting,
    // and it is read only after the dialog's answer.
    QString note;
    connect(save, &QPushButton::clicked, dialog, [dialog, field, &note] {
        note = field->toPlainText();
        dialog->accept();
    });
    field->setFocus();
    const int answer = co_await dialogAnswer(dialog, this);
    if (!self || answer != QDialog::Accepted)
        co_return;
    // The button stays disabled through the whole store work; if the screen is destroyed
    // meanwhile, the early return leaves nothing to re-enable.
    setUploading(true);
    QString failure;
    try {
        co_await addProgressReport(m_playerId, file, note);
    } catch (const std::exception& error) {
        failure = refusalText(error);
    }
    if (!self)
        co_return;
    if (failure.isEmpty())
        toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                                  toolkit::tr(QStringLiteral("msg_report_saved")));
    else
        toolkit::MessageBar::show(
            this, toolkit::MessageKind::Error,
            toolkit::tr(QStringLiteral("msg_upload_failed"), {{QStringLiteral("error"), failure}}));
    setUploading(false);
}

// A non-blocking viewer that deletes itself when closed; it shows the full photo with zoom, the
// note and the date and time when present.
void PlayerProgressScreen::viewReport(const QString& imageUrl, const QString& note,
                                      std::optional<QDateTime> time) {
    auto* dialog = new toolkit::OverlayDialog(this, m_scale > 0 ? m_scale : 1.0);
    dialog->setObjectName(QStringLiteral("reportViewDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* closeButton = new QToolButton(dialog->card());
    closeButton->setObjectName(QStringLiteral("closeButton"));
    const int closeIcon = kit::px(22, dialog->scale());
    closeButton->setIcon(app_icons::icon(app_icons::Glyph::Close, kit::grey(800), closeIcon));
    closeButton->setIconSize(QSize(closeIcon, closeIcon));
    closeButton->setToolTip(toolkit::tr(QStringLiteral("btn_close")));
    closeButton->setAccessibleName(closeButton->toolTip());
    connect(closeButton, &QToolButton::clicked, dialog, &QDialog::reject);
    dialog->cardLayout()->addWidget(closeButton, 0, Qt::AlignRight | Qt::AlignAbsolute);
    auto* photo = new coach::ZoomablePhoto(dialog->card());
    photo->setObjectName(QStringLiteral("reportPhoto"));
    // The photo is at least half the window's height and expands to take the dialog's free space.
    const int height = static_cast<int>(window()->height() * 0.5);
    photo->setMinimumHeight(height);
    photo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const QPixmap broken = coach_icons::glyph(coach_icons::Glyph::Warning, kit::grey(700),
                                              kit::px(48, dialog->scale()), devicePixelRatioF());
    photo->setPlaceholder(QStringLiteral("…"));
    // With no URL the warning glyph shows at once; otherwise an ellipsis shows until the load
    // returns a picture or fails.
    if (imageUrl.isEmpty())
        photo->setPlaceholderPicture(broken);
    QPointer<coach::ZoomablePhoto> target(photo);
    if (!imageUrl.isEmpty()) {
        loadImage(photo, imageUrl, [target, broken](const QPixmap& picture) {
            if (!target)
                return;
            if (picture.isNull())
                target->setPlaceholderPicture(broken);
            else
                target->setPicture(picture);
        });
    }
    dialog->cardLayout()->addWidget(photo, 1);
    if (!note.isEmpty()) {
        // The note in the viewer is capped at five lines.
        auto* noteLabel = new coach::LineCappedLabel(note, 5, dialog->card());
        noteLabel->setObjectName(QStringLiteral("reportViewNote"));
        QFont bold = noteLabel->font();
        bold.setBold(true);
        noteLabel->setFont(bold);
        dialog->cardLayout()->addWidget(noteLabel);
    }
    if (time) {
        // When no localization instance exists, the date is formatted with an English locale.
        const QLocale locale(toolkit::Localization::instance() != nullptr
                                 ? toolkit::Localization::instance()->locale()
                                 : QStringLiteral("en"));
        auto* date = new kit::GlyphLabel(
            [](const QColor& color, int size, qreal ratio) {
                return app_icons::glyph(app_icons::Glyph::Clock, color, size, ratio);
            },
            locale.toString(time->toLocalTime(), QStringLiteral("yyyy-MM-dd  hh:mm AP")), dialog->card());
        date->label()->setObjectName(QStringLiteral("reportViewDate"));
        date->setColor(kit::grey(800));
        dialog->cardLayout()->addWidget(date);
    }
    dialog->open();
}

// Asks for a destructive confirmation first; refusing, or the screen vanishing during the dialog,
// ends here without touching the store. The grid updates through the listener, not here.
QCoro::Task<> PlayerProgressScreen::deleteReport(QString reportId, QString imageUrl) {
    QPointer<PlayerProgressScreen> self(this);
    const QString title = toolkit::tr(QStringLiteral("dialog_delete_report_title"));
    const QString message = toolkit::tr(QStringLiteral("dialog_delete_report_confirm"));
    const QString yes = toolkit::tr(QStringLiteral("btn_delete"));
    const QString no = toolkit::tr(QStringLiteral("btn_cancel"));
    const bool confirmed = co_await toolkit::confirm(
        this, title, message, yes, no, m_scale > 0 ? m_scale : 1.0, toolkit::ConfirmTone::Destructive);
    if (!confirmed || !self)
        co_return;
    QString failure;
    try {
        co_await deleteProgressReport(m_playerId, reportId, imageUrl);
    } catch (const std::exception& error) {
        // Unlike an upload failure, a delete failure shows the refusal text after the translated
        // error prefix.
        failure = toolkit::tr(QStringLiteral("error_prefix")) + refusalText(error);
    }
    if (!self)
        co_return;
    if (failure.isEmpty())
        toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                                  toolkit::tr(QStringLiteral("msg_report_deleted")));
    else
        toolkit::MessageBar::show(this, toolkit::MessageKind::Error, failure);
}

}  // namespace torvel

#include "moc_player_progress_screen.cpp"
