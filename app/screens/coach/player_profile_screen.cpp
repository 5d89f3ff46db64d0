/*
 * Shows one player's record in a live profile page, with the coach's tools beside it.
 * PlayerProfileScreen listens to the player's document and redraws the header (photo, name,
 * weight, height and age badges, goal), the login card and the notes from each snapshot. Badge and
 * note edits write single fields back to the store. Action cards push program, diet, supplement,
 * progress and tools pages through the Navigator, and the bar's delete action runs
 * deletePlayerFully. CurrentCourseCard listens to the player's programs, picks the current course,
 * follows that course's day documents with a second listener and draws its completion in a
 * CourseRing. Both widgets redo their texts on language change and their sizes on scale change.
 */
#include "app/screens/coach/player_profile_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "app/models/document_keys.h"
#include "app/models/program_model.h"
#include "app/screens/coach/add_player_screen.h"
#include "app/screens/coach/coach_icons.h"
#include "app/screens/coach/coach_routes.h"
#include "app/screens/coach/coach_rules.h"
#include "app/screens/coach/current_course.h"
#include "app/screens/coach/player_deletion.h"
#include "app/screens/coach/player_progress_screen.h"
#include "app/screens/coach/player_tools_screen.h"
#include "app/screens/coach/player_values.h"
#include "app/services/refusal_text.h"
#include "app/utils/app_bar.h"
#include "app/utils/dialog_answer.h"
#include "app/utils/image_loader.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/icon_size.h"
#include "app/utils/kit/icon_text_button.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "app/utils/shared_callbacks.h"
#include "app/utils/shown_text.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/dialogs.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"

namespace torvel {

namespace toolkit = platform::toolkit;

namespace {

// The page's column on wide windows: a form's width (STYLE.md).
constexpr double kMaxContentWidth = 720;

// The translated error prefix followed by the refusal text built from the exception.
QString errorText(const std::exception& error) {
    return toolkit::tr(QStringLiteral("error_prefix")) + refusalText(error);
}

// Sets bold and a pixel size, cutting the scaled size to a whole number of pixels.
void setBold(QLabel* label, double pixels) {
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(static_cast<int>(pixels));
    label->setFont(font);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

// A ring filled to a share, green when full, with the percent in its centre.
class CourseRing : public QWidget {
  public:
    explicit CourseRing(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("courseRing")); }
    // ratio drives the arc and its colour; percent is only the text in the centre, so the two are
    // passed separately.
    void setProgress(double ratio, int percent) {
        m_ratio = ratio;
        m_percent = percent;
        update();
    }
    double ratio() const { return m_ratio; }

  protected:
    // The ring is drawn in the largest centred square. The pen is 10% of the side but never under
    // 4 px. The box is inset by half a pen width so the stroke stays inside. For an 80×80 widget
    // the pen is 8 and the box is (4, 4, 72, 72).
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int side = std::min(width(), height());
        const double pen = std::max(4.0, side * 0.1);
        const QRectF box((width() - side) / 2.0 + pen / 2, (height() - side) / 2.0 + pen / 2, side - pen,
                         side - pen);
        painter.setPen(QPen(kit::grey(200), pen));
        painter.drawEllipse(box);
        const QColor fill = m_ratio >= 1.0 ? kit::green() : kit::blue();
        painter.setPen(QPen(fill, pen, Qt::SolidLine, Qt::RoundCap));
        // Qt arc angles are in sixteenths of a degree: it starts at 12 o'clock (90·16), and a
        // negative span runs clockwise. A ratio of 0.25 gives −1440, a quarter turn.
        painter.drawArc(box, 90 * 16, -static_cast<int>(m_ratio * 360 * 16));
        QFont font = painter.font();
        font.setBold(true);
        // Text size is a fifth of the side, at least 8 px: 16 px for an 80 px ring.
        font.setPixelSize(std::max(8, side / 5));
        painter.setFont(font);
        painter.setPen(kit::grey(900));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_percent) + QLatin1Char('%'));
    }

  private:
    double m_ratio = 0.0;
    int m_percent = 0;
};

// The stack's pages are added in a fixed order: 0 is the empty label, 1 the loading bar and 2 the
// content. rebuild() relies on index 2 being the content.
CurrentCourseCard::CurrentCourseCard(QString playerId, QWidget* parent)
    : QFrame(parent), m_playerId(std::move(playerId)) {
    setObjectName(QStringLiteral("currentCourseCard"));
    auto* column = new QVBoxLayout(this);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack);

    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("noActiveCourse"));
    m_empty->setAlignment(Qt::AlignCenter);
    kit::setTextColor(m_empty, kit::grey(600));
    m_stack->addWidget(m_empty);

    auto* bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("courseLoadingBar"));
    // A 0–0 range makes the bar show as busy, with no amount.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(4);
    m_loadingBar = bar;
    m_stack->addWidget(bar);

    auto* content = new QWidget(this);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    m_heading = new QLabel(content);
    m_heading->setObjectName(QStringLiteral("courseHeading"));
    header->addWidget(m_heading, 1);
    m_titleChip = new QLabel(content);
    m_titleChip->setTextFormat(Qt::PlainText);
    m_titleChip->setObjectName(QStringLiteral("courseTitle"));
    header->addWidget(m_titleChip);
    m_print = new QToolButton(content);
    m_print->setObjectName(QStringLiteral("printButton"));
    m_print->setAutoRaise(true);
    m_print->setIcon(coach_icons::icon(coach_icons::Glyph::Print, kit::blue(700), 22));
    // Clicks are ignored while a sheet is printing or before any programs have arrived. The choice
    // is made again at click time from the latest programs and the current clock.
    connect(m_print, &QToolButton::clicked, this, [this] {
        if (m_printing || !m_programDocs)
            return;
        const auto choice = coach::chooseCurrentCourse(*m_programDocs, toolkit::Clock::now());
        if (choice)
            emit printRequested(QString::fromStdString(choice->program.id), choice->program.data);
    });
    header->addWidget(m_print);
    m_printSpinner = buildBusySpinner(content, 0.6);
    m_printSpinner->setObjectName(QStringLiteral("printSpinner"));
    m_printSpinner->hide();
    header->addWidget(m_printSpinner);
    inner->addLayout(header);
    auto* body = new QHBoxLayout;
    m_ring = new CourseRing(content);
    body->addWidget(m_ring);
    auto* texts = new QVBoxLayout;
    m_percent = new QLabel(content);
    m_percent->setObjectName(QStringLiteral("coursePercent"));
    m_progressLine = new QLabel(content);
    m_progressLine->setObjectName(QStringLiteral("courseProgressLine"));
    m_progressLine->setWordWrap(true);
    texts->addStretch();
    texts->addWidget(m_percent);
    texts->addWidget(m_progressLine);
    texts->addStretch();
    body->addLayout(texts, 1);
    inner->addLayout(body);
    m_stack->addWidget(content);

    const std::string playerKey = "playerId";
    const std::string startKey = "startDate";
    // Listens to every program whose playerId is this player, ordered by startDate. A listen error
    // clears the programs, so rebuild() falls back to the empty page.
    const cloud::Query query = cloud::Store::instance()
                                   .collection(models::collections::kPrograms)
                                   .where(playerKey, cloud::Op::Equal, m_playerId.toStdString())
                                   .orderBy(startKey, true);
    m_programs = query.listen(
        this, [this](const cloud::QuerySnapshot& snapshot) { programsArrived(snapshot); },
        [this](const std::exception&) {
            m_programDocs.reset();
            rebuild();
        });
    // The scale is applied before the first rebuild so the fonts and the ring size are set before
    // anything shows.
    applyScale(1.0);
    rebuild();
}

void CurrentCourseCard::programsArrived(const cloud::QuerySnapshot& snapshot) {
    m_programDocs = snapshot.documents;
    rebuild();
}

// Called from every rebuild(). The early return keeps a day snapshot's own rebuild() from
// re-subscribing to the same program. On a change, the old listener is removed and the old days
// are cleared, so the loading bar shows until the new days arrive. An empty id only stops
// following.
void CurrentCourseCard::followDays(const std::string& programId) {
    if (programId == m_followedProgram)
        return;
    m_followedProgram = programId;
    m_days.remove();
    m_dayDocs.reset();
    if (programId.empty())
        return;
    const std::string indexKey = "dayIndex";
    const cloud::Query days = cloud::Store::instance()
                                  .collection(models::collections::kPrograms)
                                  .doc(programId)
                                  .collection(models::collections::kDailyWorkouts)
                                  .orderBy(indexKey);
    m_days = days.listen(
        this,
        [this](const cloud::QuerySnapshot& snapshot) {
            m_dayDocs = snapshot.documents;
            rebuild();
        },
        [this](const std::exception&) {
            m_dayDocs.reset();
            rebuild();
        });
}

void CurrentCourseCard::refresh() {
    rebuild();
}

// Swaps the print button for the spinner while a sheet is being made; the print click handler also
// checks m_printing.
void CurrentCourseCard::setPrinting(bool printing) {
    m_printing = printing;
    m_print->setVisible(!printing);
    m_printSpinner->setVisible(printing);
}

// The scale is kept and the card style, bold fonts, chip, ring and print icon are all resized from
// it.
void CurrentCourseCard::applyScale(double scale) {
    m_scale = scale;
    setStyleSheet(
        kit::cardStyle(objectName(), kit::CardLook{kit::white(), kit::lightBlue(100), 12, 1}, scale));
    setBold(m_heading, kit::px(16, scale));
    setBold(m_percent, kit::px(16, scale));
    kit::makeChip(m_titleChip, kit::blue(700), scale);
    m_ring->setFixedSize(kit::px(80, scale), kit::px(80, scale));
    m_print->setIconSize(QSize(kit::px(22, scale), kit::px(22, scale)));
    m_print->setIcon(coach_icons::icon(coach_icons::Glyph::Print, kit::blue(700), kit::px(22, scale)));
}

void CurrentCourseCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QFrame::changeEvent(event);
}

// Texts are reset first so a language change reaches every page of the stack. The page shown
// depends on the data: no current course gives the empty label, a course whose days have not
// arrived gives the loading bar, and otherwise the progress content.
void CurrentCourseCard::rebuild() {
    m_empty->setText(toolkit::tr(QStringLiteral("no_active_course_current")));
    m_heading->setText(toolkit::tr(QStringLiteral("course_progress_chart")));
    m_print->setToolTip(toolkit::tr(QStringLiteral("tooltip_print")));
    std::optional<coach::CourseChoice> choice;
    if (m_programDocs)
        choice = coach::chooseCurrentCourse(*m_programDocs, toolkit::Clock::now());
    followDays(choice ? choice->program.id : std::string());
    if (!choice) {
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    if (!m_dayDocs) {
        m_stack->setCurrentWidget(m_loadingBar);
        return;
    }
    const coach::CourseProgress progress = coach::courseProgress(*m_dayDocs, *choice);
    m_titleChip->setText(shortened(models::shownProgramTitle(choice->storedTitle)));
    m_ring->setProgress(progress.ratio, progress.percent);
    m_percent->setText(QString::number(progress.percent) + QStringLiteral("% ") +
                       toolkit::tr(QStringLiteral("status_completed")));
    // Assembled from three translated pieces around the numbers: done 3 of expected 12 reads
    // part1, 3, part2, 12, part3, joined by single spaces.
    m_progressLine->setText(toolkit::tr(QStringLiteral("progress_text_part1")) + QLatin1Char(' ') +
                            QString::number(progress.done) + QLatin1Char(' ') +
                            toolkit::tr(QStringLiteral("progress_text_part2")) + QLatin1Char(' ') +
                            QString::number(progress.expected) + QLatin1Char(' ') +
                            toolkit::tr(QStringLiteral("progress_text_part3")));
    m_stack->setCurrentIndex(2);
}

// ---------------------------------------------------------------------------------------------------------

PlayerProfileScreen::PlayerProfileScreen(models::PlayerModel player, bool readOnly, bool canManageWorkouts,
                                         bool canManageDiets, bool canManageSupplements, QWidget* parent)
    : QWidget(parent),
      m_player(std::move(player)),
      m_readOnly(readOnly),
      m_canManageWorkouts(canManageWorkouts),
      m_canManageDiets(canManageDiets),
      m_canManageSupplements(canManageSupplements),
      m_currentWeight(m_player.weight),
      m_currentHeight(m_player.height),
      m_currentAge(m_player.age) {
    // The figures start from the model passed in and are replaced by the document's values as
    // snapshots arrive.
    setObjectName(QStringLiteral("playerProfileScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    kit::setPageBackground(this, kit::pageBackground());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new AppBar(QString(), coach::homeBarColor(coach::StartUpData::defaults()), true, this);
    column->addWidget(m_bar);
    // A read-only screen gets no delete action, so m_delete stays null; retranslate() checks for
    // that.
    if (!m_readOnly) {
        m_delete = m_bar->addActionButton(QStringLiteral("deletePlayerButton"));
        m_delete->setIcon(coach_icons::icon(coach_icons::Glyph::Delete, m_bar->ink(), kit::iconSize(2.0)));
        connect(m_delete, &QToolButton::clicked, this, [this] { deletePlayer(); });
    }
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack, 1);
    // Stack page 0, the spinner, shows until the first snapshot decides between the no-data label
    // and the scroll page.
    m_stack->addWidget(buildBusySpinner(this));
    m_noData = new QLabel(this);
    m_noData->setObjectName(QStringLiteral("noDataText"));
    m_noData->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_noData);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("profileScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(m_scroll);
    // Content is built before retranslate(), which sets the texts on the labels and cards built
    // here.
    buildContent();
    retranslate();

    const cloud::DocumentReference reference =
        cloud::Store::instance().collection(models::collections::kPlayers).doc(m_player.id.toStdString());
    // A listen error is handled by passing a default-constructed snapshot in place of data.
    m_listener = reference.listen(
        this, [this](const cloud::DocumentSnapshot& snapshot) { snapshotArrived(snapshot); },
        [this](const std::exception&) { snapshotArrived(cloud::DocumentSnapshot()); });
}

void PlayerProfileScreen::setBarColor(const QColor& color) {
    m_bar->setBackground(color);
}

QColor PlayerProfileScreen::barColor() const {
    return m_bar->background();
}

// The holder's horizontal layout wraps the single column; applyScale() and resizeEvent() set its
// margins and alignment to keep the column centred on wide windows.
void PlayerProfileScreen::buildContent() {
    auto* holder = new QWidget(m_scroll);
    holder->setObjectName(QStringLiteral("profileHolder"));
    auto* outer = new QHBoxLayout(holder);
    outer->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget(holder);
    m_column->setObjectName(QStringLiteral("profileColumn"));
    outer->addWidget(m_column, 1);
    auto* layout = new QVBoxLayout(m_column);

    // Header.
    auto* header = new QFrame(m_column);
    header->setObjectName(QStringLiteral("profileHeader"));
    header->setStyleSheet(
        kit::cardStyle(header->objectName(), kit::CardLook{kit::blue(800), kit::transparent(), 24, 0}, 1.0));
    auto* headerColumn = new QVBoxLayout(header);
    m_photo = new QLabel(header);
    m_photo->setObjectName(QStringLiteral("playerPhoto"));
    m_photo->setProperty("placeholder", true);  // until a picture or the stand-in is drawn
    m_photo->setAlignment(Qt::AlignCenter);
    headerColumn->addWidget(m_photo, 0, Qt::AlignHCenter);
    m_name = new QLabel(header);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setObjectName(QStringLiteral("playerName"));
    m_name->setAlignment(Qt::AlignCenter);
    kit::setTextColor(m_name, kit::white());
    headerColumn->addWidget(m_name);
    auto* badges = new QHBoxLayout;
    badges->addStretch();
    // The key and title captures are string literals, so the click handler can keep the pointers.
    // `integer` marks the age badge; any other key but "weight" edits the height.
    auto badge = [&](const char* name, const char* titleKey, const char* key, bool integer) {
        auto* button = new kit::IconTextButton(header);
        button->setObjectName(QString::fromLatin1(name));
        button->setFlat(true);
        button->setTextColor(kit::white());
        if (!m_readOnly)  // a pencil: the coach may change the figure
            button->setIcon(coach_icons::icon(coach_icons::Glyph::Edit, kit::white(), kit::px(14, 2.0)));
        // Read-only badges are plain text: they take no click and no focus.
        button->setAttribute(Qt::WA_TransparentForMouseEvents, m_readOnly);
        button->setFocusPolicy(m_readOnly ? Qt::NoFocus : Qt::StrongFocus);
        if (!m_readOnly)
            connect(button, &QPushButton::clicked, this, [this, titleKey, key, integer] {
                // The dialog opens with the latest figure from a snapshot or an edit, not the
                // model's original value.
                const QString current =
                    integer ? QString::number(m_currentAge)
                            : coach::realText(QString::fromLatin1(key) == QLatin1String("weight")
                                                  ? m_currentWeight
                                                  : m_currentHeight);
                showEditDialog(QString::fromLatin1(titleKey), QString::fromLatin1(key), current, integer);
            });
        badges->addWidget(button);
        return button;
    };
    m_weightBadge = badge("weightBadge", "edit_weight", "weight", false);
    m_heightBadge = badge("heightBadge", "edit_height", "height", false);
    m_ageBadge = badge("ageBadge", "edit_age", "age", true);
    badges->addStretch();
    headerColumn->addLayout(badges);
    // The goal line: a flag icon and the goal, centred together.
    auto* goalRow = new QHBoxLayout;
    goalRow->addStretch();
    m_goalFlag = new QLabel(header);  // drawn at the page's scale
    m_goalFlag->setObjectName(QStringLiteral("goalFlag"));
    goalRow->addWidget(m_goalFlag);
    m_goal = new QLabel(header);
    m_goal->setTextFormat(Qt::PlainText);
    m_goal->setObjectName(QStringLiteral("playerGoal"));
    kit::setTextColor(m_goal, kit::white());
    goalRow->addWidget(m_goal);
    goalRow->addStretch();
    headerColumn->addLayout(goalRow);
    layout->addWidget(header);

    // Login data.
    auto* login = new QFrame(m_column);
    login->setObjectName(QStringLiteral("loginCard"));
    login->setStyleSheet(kit::cardStyle(login->objectName(), 1.0));
    auto* loginColumn = new QVBoxLayout(login);
    m_loginTitle = new QLabel(login);
    m_loginTitle->setObjectName(QStringLiteral("loginTitle"));
    loginColumn->addWidget(m_loginTitle);
    auto* row = new QHBoxLayout;
    m_emailLabel = new QLabel(login);
    row->addWidget(m_emailLabel);
    m_email = new QLabel(login);
    m_email->setTextFormat(Qt::PlainText);
    m_email->setObjectName(QStringLiteral("playerEmail"));
    m_email->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_email, 1);
    m_copyEmail = new QToolButton(login);
    m_copyEmail->setObjectName(QStringLiteral("copyEmailButton"));
    m_copyEmail->setAutoRaise(true);
    m_copyEmail->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(m_copyEmail, &QToolButton::clicked, this, [this] {
        // Copies the address from the latest snapshot rather than the shortened text on screen.
        QApplication::clipboard()->setText(coach::textAt(m_doc.data, "email"));
        toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                                  toolkit::tr(QStringLiteral("msg_copied")), 1000);
    });
    row->addWidget(m_copyEmail);
    loginColumn->addLayout(row);
    layout->addWidget(login);

    // Notes.
    m_notesCard = new QFrame(m_column);
    m_notesCard->setObjectName(QStringLiteral("notesCard"));
    m_notesCard->setStyleSheet(kit::cardStyle(m_notesCard->objectName(),
                                              kit::CardLook{kit::amber(50), kit::amber(300), 12, 1}, 1.0));
    auto* notesColumn = new QVBoxLayout(m_notesCard);
    auto* notesHeader = new QHBoxLayout;
    m_notesTitle = new QLabel(m_notesCard);
    notesHeader->addWidget(m_notesTitle, 1);
    if (!m_readOnly) {
        m_editNotes = new QToolButton(m_notesCard);
        m_editNotes->setObjectName(QStringLiteral("editNotesButton"));
        m_editNotes->setAutoRaise(true);
        m_editNotes->setToolButtonStyle(Qt::ToolButtonIconOnly);
        m_editNotes->setIcon(coach_icons::icon(coach_icons::Glyph::Edit, kit::amber(900), kit::px(20, 2.0)));
        connect(m_editNotes, &QToolButton::clicked, this,
                [this] { showEditNotesDialog(coach::textAt(m_doc.data, "notes")); });
        notesHeader->addWidget(m_editNotes);
    }
    notesColumn->addLayout(notesHeader);
    m_notes = new QLabel(m_notesCard);
    m_notes->setTextFormat(Qt::PlainText);
    m_notes->setObjectName(QStringLiteral("notesText"));
    m_notes->setWordWrap(true);
    notesColumn->addWidget(m_notes);
    layout->addWidget(m_notesCard);

    if (m_canManageWorkouts) {
        m_course = new CurrentCourseCard(m_player.id, m_column);
        connect(m_course, &CurrentCourseCard::printRequested, this,
                [this](const QString& id, const cloud::EncodableMap& program) {
                    printCurrentProgram(id, program);
                });
        layout->addWidget(m_course);
    }

    // history pages are given the read-only flag; editor pages are only built when the screen is
    // not read-only, so they take just the player.
    auto history = [&](const char* name, const QColor& color, const char* key,
                       QWidget* (*page)(const models::PlayerModel&, bool)) {
        QPushButton* card = buildSmallActionCard(QString::fromLatin1(name), color, true, key);
        connect(card, &QPushButton::clicked, this, [this, page] { open(page(m_player, m_readOnly)); });
        return card;
    };
    auto editor = [&](const char* name, const QColor& color, const char* key,
                      QWidget* (*page)(const models::PlayerModel&)) {
        QPushButton* card = buildSmallActionCard(QString::fromLatin1(name), color, false, key);
        connect(card, &QPushButton::clicked, this, [this, page] { open(page(m_player)); });
        return card;
    };
    if (m_canManageWorkouts) {
        QList<QWidget*> cards;
        if (!m_readOnly)
            cards << editor("newCourseButton", kit::blue(), "btn_new_course", &programBuilderPage);
        QPushButton* archive = buildSmallActionCard(QStringLiteral("programArchiveButton"), kit::indigo(900),
                                                    true, "archive_programs");
        connect(archive, &QPushButton::clicked, this,
                [this] { open(programHistoryPage(m_player, m_readOnly)); });
        cards << archive;
        layout->addWidget(buildSection(QStringLiteral("trainingSection"), "section_training", cards));
    }
    if (m_canManageDiets) {
        QList<QWidget*> cards;
        if (!m_readOnly)
            cards << editor("assignDietButton", kit::green(), "btn_assign_diet", &dietEditorPage);
        cards << history("dietLogButton", kit::green(900), "btn_diet_log", &dietHistoryPage);
        layout->addWidget(buildSection(QStringLiteral("nutritionSection"), "section_nutrition", cards));
    }
    if (m_canManageSupplements) {
        QList<QWidget*> cards;
        if (!m_readOnly)
            cards << editor("assignSupplementsButton", kit::purple(), "btn_assign_supplements",
                            &supplementEditorPage);
        cards << history("supplementsLogButton", kit::purple(900), "btn_supplements_log",
                         &supplementHistoryPage);
        layout->addWidget(buildSection(QStringLiteral("supplementsSection"), "section_supplements", cards));
    }
    if (!m_readOnly) {
        QPushButton* photos =
            buildSmallActionCard(QStringLiteral("photosButton"), kit::teal(), true, "btn_photos_reports");
        connect(photos, &QPushButton::clicked, this, [this] {
            // The progress and tools pages take the current figures and the bar colour at the
            // moment they are opened.
            auto* progress = new PlayerProgressScreen(m_player.id);
            progress->setBarColor(barColor());
            open(progress);
        });
        QPushButton* tools = buildSmallActionCard(QStringLiteral("toolsButton"), kit::indigo(), false,
                                                  "btn_calories_measurements");
        connect(tools, &QPushButton::clicked, this, [this] {
            auto* tools = new PlayerToolsScreen(m_player.id, m_currentAge, m_currentWeight, m_currentHeight,
                                                QStringLiteral("male"));
            tools->setBarColor(barColor());
            open(tools);
        });
        const QList<QWidget*> cards{photos, tools};
        layout->addWidget(buildSection(QStringLiteral("progressSection"), "section_progress", cards));
    }
    layout->addStretch(1);
    m_scroll->setWidget(holder);
}

// The title is recorded so retranslate() and applyScale() can reach it later. Each card is moved
// into the section and given stretch 1, so the cards share the row's width equally.
QWidget* PlayerProfileScreen::buildSection(const QString& objectName, const char* titleKey,
                                           const QList<QWidget*>& cards) {
    auto* section = new QWidget(m_column);
    section->setObjectName(objectName);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(section);
    title->setObjectName(objectName + QStringLiteral("Title"));
    // At the reading start: the left in English, the right in Arabic.
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_sectionTitles.append({title, titleKey});
    column->addWidget(title);
    auto* row = new QHBoxLayout;
    for (QWidget* card : cards) {
        card->setParent(section);
        row->addWidget(card, 1);
    }
    column->addLayout(row);
    return section;
}

// No text or style is set here. The label key goes to m_actionCards for retranslate(), and the
// colour and outline flag are stored as properties that applyScale() reads back to style the card.
QPushButton* PlayerProfileScreen::buildSmallActionCard(const QString& objectName, const QColor& color,
                                                       bool outlined, const char* labelKey) {
    auto* card = new QPushButton(m_column);
    card->setObjectName(objectName);
    card->setProperty("outlinedCard", outlined);
    card->setProperty("cardColor", color);
    card->setCursor(Qt::PointingHandCursor);
    m_actionCards.append({card, labelKey});
    return card;
}

// A null page is ignored. Without a Navigator nothing takes the page, so it is deleted here.
void PlayerProfileScreen::open(QWidget* page) {
    if (page == nullptr)
        return;
    if (auto* navigator = toolkit::Navigator::of(this))
        navigator->push(page);
    else
        delete page;
}

// The snapshot is kept in m_doc for the copy and notes actions and for the redraws in
// retranslate() and applyScale(). A missing document shows the no-data page and leaves the figures
// as they were.
void PlayerProfileScreen::snapshotArrived(const cloud::DocumentSnapshot& snapshot) {
    m_doc = snapshot;
    if (!snapshot.exists) {
        m_stack->setCurrentWidget(m_noData);
        return;
    }
    // A figure is replaced only when the stored value parses; a missing or unreadable value keeps
    // the last known one.
    auto readReal = [&](const char* key, double& figure) {
        if (const auto value = coach::parseReal(coach::valueText(snapshot.get(key))))
            figure = *value;
    };
    readReal("weight", m_currentWeight);
    readReal("height", m_currentHeight);
    if (const auto age = coach::parseWhole(coach::valueText(snapshot.get("age"))))
        m_currentAge = *age;
    const QString name = coach::textAt(snapshot.data, "name");
    // What players and other coaches typed shows as typed: plain text, cut to a length laid out at once.
    m_name->setText(name.isEmpty() ? toolkit::tr(QStringLiteral("fallback_player")) : shortened(name));
    m_email->setText(shortened(coach::textAt(snapshot.data, "email")));
    const QString notes = coach::textAt(snapshot.data, "notes");
    // Empty notes are hidden from read-only viewers but stay visible to a coach who may write
    // them.
    m_notesCard->setVisible(!notes.isEmpty() || !m_readOnly);
    m_notes->setText(notes.isEmpty() ? toolkit::tr(QStringLiteral("msg_no_notes")) : shortened(notes));
    m_notes->setStyleSheet(notes.isEmpty()
                               ? QStringLiteral("color:%1;font-style:italic;").arg(kit::css(kit::grey()))
                               : QString());
    const QString photo = coach::textAt(snapshot.data, "profileUrl");
    if (photo != m_loadedPhoto || m_photo->property("placeholder").toBool()) {
        m_loadedPhoto = photo;
        const int side = kit::px(90, m_scale > 0 ? m_scale : 1.0);
        m_photo->setFixedSize(side, side);
        // A person stands in until the picture has arrived (and stays when there is none).
        m_photo->setPixmap(
            coach_icons::glyph(coach_icons::Glyph::Person, kit::white(), side * 2 / 3, devicePixelRatioF()));
        m_photo->setProperty("placeholder", true);
        if (!photo.isEmpty()) {
            QPointer<QLabel> target(m_photo);
            loadImage(this, photo, [target, side](const QPixmap& picture) {
                if (target && !picture.isNull()) {
                    target->setPixmap(
                        picture.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
                    target->setProperty("placeholder", false);
                }
            });
        }
    }
    refreshFigures();
    m_stack->setCurrentWidget(m_scroll);
}

void PlayerProfileScreen::refreshFigures() {
    kit::setShownText(m_weightBadge, coach::realText(m_currentWeight) + QLatin1Char(' ') +
                                         toolkit::tr(QStringLiteral("unit_kg")));
    kit::setShownText(m_heightBadge, coach::realText(m_currentHeight) + QLatin1Char(' ') +
                                         toolkit::tr(QStringLiteral("unit_cm")));
    kit::setShownText(m_ageBadge, QString::number(m_currentAge) + QLatin1Char(' ') +
                                      toolkit::tr(QStringLiteral("unit_year")));
}

// The goal is read from the model given at construction, not from snapshots. The snapshot is run
// again at the end so the fallback name and the "no notes" text follow the new language.
void PlayerProfileScreen::retranslate() {
    m_bar->setTitle(toolkit::tr(QStringLiteral("player_profile_title")));
    if (m_delete != nullptr)
        m_delete->setToolTip(toolkit::tr(QStringLiteral("delete_player_tooltip")));
    if (m_editNotes != nullptr) {
        m_editNotes->setToolTip(toolkit::tr(QStringLiteral("tooltip_edit")));
        m_editNotes->setAccessibleName(m_editNotes->toolTip());
    }
    m_noData->setText(toolkit::tr(QStringLiteral("no_data")));
    m_goal->setText(shortened(m_player.goal));
    m_loginTitle->setText(toolkit::tr(QStringLiteral("login_data_title")));
    m_emailLabel->setText(toolkit::tr(QStringLiteral("email_label")));
    kit::setShownText(m_copyEmail, toolkit::tr(QStringLiteral("btn_copy")));
    m_notesTitle->setText(toolkit::tr(QStringLiteral("coach_notes_title")));
    for (const auto& [label, key] : m_sectionTitles)
        label->setText(toolkit::tr(QString::fromLatin1(key)));
    for (const auto& [card, key] : m_actionCards)
        kit::setShownText(card, toolkit::tr(QString::fromLatin1(key)));
    if (m_doc.exists)
        snapshotArrived(m_doc);
}

// Nothing is redone while both the scale and the tablet flag stored on the column are unchanged,
// so resizes within one scale are cheap.
void PlayerProfileScreen::applyScale() {
    const ScaleContext context = ScaleContext::of(this);
    if (context.scale == m_scale && m_column->property("tablet").toBool() == context.isTablet)
        return;
    m_scale = context.scale;
    const double s = m_scale;
    m_bar->applyScale(s);
    m_goalFlag->setPixmap(
        coach_icons::glyph(coach_icons::Glyph::Flag, kit::white(), kit::px(16, s), devicePixelRatioF()));
    m_column->setProperty("tablet", context.isTablet);
    const int side = context.isTablet ? kit::px(40, s) : kit::px(15, s);
    m_column->layout()->setContentsMargins(side, 0, side, kit::px(24, s));
    m_column->layout()->setSpacing(kit::px(14, s));
    // On a tablet the column becomes a bordered card at most 700 px at this scale, centred with
    // padding around it. Otherwise it spans the full width with no alignment set, and
    // resizeEvent() adds the side margins.
    if (context.isTablet) {
        m_column->setMaximumWidth(kit::px(700, s));
        m_column->setStyleSheet(
            kit::cardStyle(m_column->objectName(), kit::CardLook{kit::white(), kit::grey(300), 16, 1}, s));
        m_scroll->widget()->layout()->setContentsMargins(kit::px(20, s), kit::px(20, s), kit::px(20, s),
                                                         kit::px(20, s));
        static_cast<QHBoxLayout*>(m_scroll->widget()->layout())->setAlignment(m_column, Qt::AlignHCenter);
    } else {
        m_column->setMaximumWidth(QWIDGETSIZE_MAX);
        m_column->setStyleSheet(QString());
        static_cast<QHBoxLayout*>(m_scroll->widget()->layout())->setAlignment(m_column, {});
    }
    setBold(m_name, kit::px(22, s));
    setBold(m_loginTitle, kit::px(16, s));
    setBold(m_notesTitle, kit::px(16, s));
    for (const auto& [label, key] : m_sectionTitles)
        setBold(label, kit::px(17, s));
    const int pencil = kit::px(14, s);
    for (QPushButton* badge : {m_weightBadge, m_heightBadge, m_ageBadge}) {
        badge->setStyleSheet(kit::tonalButtonStyle(kit::white(), s));
        badge->setIconSize(QSize(pencil, pencil));
    }
    if (m_editNotes != nullptr)
        m_editNotes->setIconSize(QSize(kit::px(20, s), kit::px(20, s)));
    for (const auto& [card, key] : m_actionCards) {
        const QColor color = card->property("cardColor").value<QColor>();
        const bool outlined = card->property("outlinedCard").toBool();
        card->setMinimumHeight(kit::px(72, s));
        card->setStyleSheet(outlined ? kit::outlinedButtonStyle(color, s)
                                     : kit::filledButtonStyle(kit::readableUnderWhite(color), s));
    }
    if (m_course != nullptr)
        m_course->applyScale(s);
    // The snapshot is replayed so the photo is reloaded at the new size.
    if (m_doc.exists)
        snapshotArrived(m_doc);
}

void PlayerProfileScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// applyScale() runs first so m_scale and the tablet decision are current before the margins are
// worked out.
void PlayerProfileScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyScale();
    if (!ScaleContext::of(this).isTablet) {
        // Phones fill the width; wide windows keep the page to a readable column in the middle.
        const int side = std::max(0, (width() - kit::px(kMaxContentWidth, m_scale)) / 2);
        m_scroll->widget()->layout()->setContentsMargins(side, 0, side, 0);
    }
}

// Writes one field of the player's document. The QPointer check after the await stops a closed
// screen from being touched. On success the matching figure is set from the written value and the
// badges are redrawn at once; other keys, such as notes, show up through the listener.
QCoro::Task<> PlayerProfileScreen::updatePlayerField(QString key, cloud::EncodableValue value) {
    QPointer<PlayerProfileScreen> self(this);
    cloud::EncodableMap fields;
    fields.emplace(cloud::EncodableValue(key.toStdString()), value);
    const cloud::DocumentReference reference =
        cloud::Store::instance().collection(models::collections::kPlayers).doc(m_player.id.toStdString());
    QString failure;
    try {
        co_await reference.update(std::move(fields));
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        toolkit::MessageBar::show(this, toolkit::MessageKind::Error, failure);
        co_return;
    }
    const QString text = coach::valueText(value);
    if (key == QLatin1String("weight")) {
        if (const auto number = coach::parseReal(text))
            m_currentWeight = *number;
    } else if (key == QLatin1String("height")) {
        if (const auto number = coach::parseReal(text))
            m_currentHeight = *number;
    } else if (key == QLatin1String("age")) {
        if (const auto number = coach::parseWhole(text))
            m_currentAge = *number;
    }
    refreshFigures();
    toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                              toolkit::tr(QStringLiteral("msg_update_success")));
}

// `typed` lives in the coroutine frame, which stays alive across the await, so the save handler
// can fill it before the dialog is gone. An empty or unparsable entry closes the dialog without
// writing.
QCoro::Task<> PlayerProfileScreen::showEditDialog(QString titleKey, QString key, QString current,
                                                  bool isInteger) {
    if (m_readOnly)
        co_return;
    QPointer<PlayerProfileScreen> self(this);
    auto* dialog = new toolkit::OverlayDialog(this, m_scale > 0 ? m_scale : 1.0);
    dialog->setObjectName(QStringLiteral("editFigureDialog"));
    auto* title = new QLabel(toolkit::tr(titleKey), dialog->card());
    setBold(title, kit::px(18, dialog->scale()));
    dialog->cardLayout()->addWidget(title);
    auto* field = new QLineEdit(current, dialog->card());
    field->setObjectName(QStringLiteral("figureField"));
    field->setInputMethodHints(isInteger ? Qt::ImhDigitsOnly : Qt::ImhFormattedNumbersOnly);
    dialog->cardLayout()->addWidget(field);
    auto* cancel =
        new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_cancel"))), dialog->card());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* save = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_save"))), dialog->card());
    save->setObjectName(QStringLiteral("saveButton"));
    save->setDefault(true);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->setButtons(QList<QWidget*>{cancel, save});
    // The text is taken when save is pressed, before the dialog closes and goes.
    QString typed;
    connect(save, &QPushButton::clicked, dialog, [dialog, field, &typed] {
        typed = field->text();
        dialog->accept();
    });
    const int answer = co_await dialogAnswer(dialog, this);
    if (!self || answer != QDialog::Accepted || typed.isEmpty())
        co_return;
    cloud::EncodableValue value;
    // Whole numbers are stored as 64-bit integers and the other figures as doubles.
    if (isInteger) {
        const auto number = coach::parseWhole(typed);
        if (!number)
            co_return;
        value = cloud::EncodableValue(static_cast<std::int64_t>(*number));
    } else {
        const auto number = coach::parseReal(typed);
        if (!number)
            co_return;
        value = cloud::EncodableValue(*number);
    }
    co_await updatePlayerField(key, value);
}

QCoro::Task<> PlayerProfileScreen::showEditNotesDialog(QString notes) {
    if (m_readOnly)
        co_return;
    QPointer<PlayerProfileScreen> self(this);
    auto* dialog = new toolkit::OverlayDialog(this, m_scale > 0 ? m_scale : 1.0);
    dialog->setObjectName(QStringLiteral("editNotesDialog"));
    auto* title = new QLabel(toolkit::tr(QStringLiteral("coach_notes_title")), dialog->card());
    setBold(title, kit::px(18, dialog->scale()));
    dialog->cardLayout()->addWidget(title);
    auto* field = new QPlainTextEdit(notes, dialog->card());
    field->setObjectName(QStringLiteral("notesField"));
    field->setPlaceholderText(toolkit::tr(QStringLiteral("hint_write_notes")));
    // Four lines tall plus scaled padding.
    field->setFixedHeight(field->fontMetrics().lineSpacing() * 4 + kit::px(16, dialog->scale()));
    dialog->cardLayout()->addWidget(field);
    auto* cancel =
        new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_cancel"))), dialog->card());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* save = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("btn_save"))), dialog->card());
    save->setObjectName(QStringLiteral("saveButton"));
    save->setStyleSheet(kit::filledButtonStyle(kit::amber(800), dialog->scale()));
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    dialog->setButtons(QList<QWidget*>{cancel, save});
    QString typed;
    connect(save, &QPushButton::clicked, dialog, [dialog, field, &typed] {
        typed = field->toPlainText();
        dialog->accept();
    });
    // Unlike the figures, empty notes are written as well, so saving an empty field clears them.
    const int answer = co_await dialogAnswer(dialog, this);
    if (!self || answer != QDialog::Accepted)
        co_return;
    const cloud::EncodableValue value(typed.toStdString());
    co_await updatePlayerField(QStringLiteral("notes"), value);
}

// m_isPrinting turns away a second request while one is running, and the course card shows its
// spinner meanwhile. If the screen is destroyed during the await, nothing more runs.
QCoro::Task<> PlayerProfileScreen::printCurrentProgram(QString programId, cloud::EncodableMap program) {
    if (m_isPrinting)
        co_return;
    QPointer<PlayerProfileScreen> self(this);
    m_isPrinting = true;
    if (m_course != nullptr)
        m_course->setPrinting(true);
    QString path;
    QString failure;
    try {
        path = co_await coach::printProgramSheet(programId, program, m_player.id);
    } catch (const std::exception& error) {
        failure = refusalText(error);
    }
    if (!self)
        co_return;
    if (failure.isEmpty())
        toolkit::MessageBar::show(this, toolkit::MessageKind::Success,
                                  toolkit::tr(QStringLiteral("file_saved_success")) + path);
    else
        toolkit::MessageBar::show(this, toolkit::MessageKind::Error,
                                  toolkit::tr(QStringLiteral("print_error")) + failure);
    m_isPrinting = false;
    if (m_course != nullptr)
        m_course->setPrinting(false);
}

// The Navigator is captured before any await, because after the screen closes it can no longer be
// looked up from it. The id and photo come from the record the coach opened.
QCoro::Task<> PlayerProfileScreen::deletePlayer() {
    QPointer<PlayerProfileScreen> self(this);
    QPointer<toolkit::Navigator> navigator(toolkit::Navigator::of(this));
    const QString title = toolkit::tr(QStringLiteral("delete_comprehensive_title"));
    const QString confirmText = toolkit::tr(QStringLiteral("btn_delete_final"));
    const QString cancelText = toolkit::tr(QStringLiteral("btn_cancel"));
    const bool yes =
        co_await toolkit::confirm(this, title, title, confirmText, cancelText, m_scale > 0 ? m_scale : 1.0,
                                  toolkit::ConfirmTone::Destructive);
    if (!yes || !self)
        co_return;
    QPointer<toolkit::ProgressDialog> progress = toolkit::ProgressDialog::start(
        this, toolkit::tr(QStringLiteral("msg_deleting_player")), m_scale > 0 ? m_scale : 1.0);
    const QString playerId = m_player.id;
    const std::optional<QString> photo = m_player.profileUrl;
    QString failure;
    try {
        co_await coach::deletePlayerFully(playerId, photo);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    // A failure is shown on the screen only if it still exists; the player's document may then
    // still be there, so the coach can try again.
    if (progress)
        progress->finish();
    if (!failure.isEmpty()) {
        if (self)
            toolkit::MessageBar::show(self, toolkit::MessageKind::Error, failure);
        co_return;
    }
    if (navigator) {
        // Red: what was deleted cannot be brought back.
        navigator->messageBar()->showMessage(toolkit::MessageKind::Error,
                                             toolkit::tr(QStringLiteral("msg_all_data_deleted")));
        // Pops only when this screen is still the one on top, so a page pushed meanwhile is not
        // closed in its place. The message goes to the navigator's bar so it stays after the pop.
        if (self && navigator->currentScreen() == self && navigator->canPop())
            navigator->pop();
    }
}

}  // namespace torvel

#include "moc_player_profile_screen.cpp"
