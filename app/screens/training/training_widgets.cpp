/*
 * Builds the widgets the training screens share: framed exercise blocks, a day card that folds
 * them away, a busy ring for buttons, reading-start alignment for labels, and a guarded opener for
 * exercise videos. addExerciseBlocks cuts a day's list into groups with exerciseBlocks and hands
 * each slice to buildExerciseBlock. DayCard keeps its exercises and builds its body again from
 * them on each retranslate, because the block texts are translated when they are built.
 * addButtonRing makes a hidden ring once, and setButtonBusy then swaps it with the button's label.
 * openExerciseVideo asks isPlayableVideoAddress before it pushes the video page on the navigator.
 */
#include "app/screens/training/training_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/screens/common/video_player_screen.h"
#include "app/screens/training/exercise_rules.h"
#include "app/screens/training/program_rules.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/shown_text.h"
#include "app/utils/spinner.h"
#include "platform/plugins/cloud_storage/client/storage.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"
#include "platform/toolkit/navigator.h"

#include <QGuiApplication>
#include <QUrl>

namespace torvel::training {

namespace toolkit = platform::toolkit;

namespace {

// Makes a word-wrapped label with a pixel font size, a weight and a colour, aligned to the
// program's reading start and not to the direction of its own text; placing it in a layout is left
// to the caller.
QLabel* label(const QString& text, QWidget* parent, int pixels, bool bold, const QColor& colour) {
    auto* l = new QLabel(text, parent);
    QFont font = l->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    l->setFont(font);
    l->setWordWrap(true);
    kit::setTextColor(l, colour);
    alignReadingStart(l);
    return l;
}

}  // namespace

QFrame* buildExerciseBlock(const QList<models::WorkoutExercise>& block, double scale, QWidget* parent) {
    // The first entry decides the type, and so the colour and header, for the whole block; an
    // empty block has no first entry, so a null type is passed on instead.
    const QString type = block.isEmpty() ? QString() : block.first().type;
    const QColor colour = setTypeColor(type);
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("exerciseBlock"));
    const int radius = kit::radiusMedium(scale);
    // The object-name selector keeps this border and radius off the child frames and labels; qMax
    // keeps the border at least one pixel wide however small the scale gets.
    frame->setStyleSheet(QStringLiteral("QFrame#exerciseBlock { background: %1; border: %2px solid %3; "
                                        "border-radius: %4px; }")
                             .arg(kit::css(kit::white()))
                             .arg(qMax(1, kit::px(1.5, scale)))
                             .arg(kit::css(colour))
                             .arg(radius));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Only a type that isNormalSetType rejects gets a header strip, tinted with the type's colour
    // at alpha 26/255, with its top corners rounded to match the frame.
    if (!isNormalSetType(type)) {
        auto* header = new QFrame(frame);
        header->setObjectName(QStringLiteral("blockHeader"));
        header->setStyleSheet(QStringLiteral("QFrame#blockHeader { background: %1; border: none; "
                                             "border-top-left-radius: %2px; border-top-right-radius: %2px; }")
                                  .arg(kit::css(colour, 26.0 / 255.0))
                                  .arg(radius));
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(kit::space(3, scale), kit::space(2, scale), kit::space(3, scale),
                                kit::space(2, scale));
        auto* text = label(QStringLiteral("≡  ") + toolkit::tr(setTypeLabelKey(type)), header,
                           kit::px(13, scale), true, colour);
        text->setObjectName(QStringLiteral("blockTypeLabel"));
        row->addWidget(text);
        column->addWidget(header);
    }
    for (int i = 0; i < block.size(); ++i) {
        const auto& exercise = block[i];
        // The one-pixel grey rule goes between rows only, never above the first one.
        if (i > 0) {
            auto* divider = new QFrame(frame);
            divider->setFixedHeight(1);
            divider->setStyleSheet(
                QStringLiteral("background: %1; border: none;").arg(kit::css(kit::grey(200))));
            column->addWidget(divider);
        }
        auto* row = new QWidget(frame);
        auto* rowLayout = new QHBoxLayout(row);
        const int pad = kit::space(3, scale);
        rowLayout->setContentsMargins(pad, kit::space(2, scale), pad, kit::space(2, scale));
        auto* dot = label(QStringLiteral("•"), row, kit::px(12, scale), true, kit::white());
        dot->setAlignment(Qt::AlignCenter);
        dot->setFixedSize(kit::px(22, scale), kit::px(22, scale));
        // Appended to the style that label() already set, so the text colour survives; a radius of
        // 11 on a 22 by 22 box turns the square into a circle.
        dot->setStyleSheet(dot->styleSheet() +
                           QStringLiteral("background: %1; border-radius: %2px; border: none;")
                               .arg(kit::css(colour))
                               .arg(kit::px(11, scale)));
        rowLayout->addWidget(dot, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(kit::space(1, scale));
        auto* name = label(exercise.exerciseName, row, kit::px(15, scale), true, kit::grey(900));
        name->setObjectName(QStringLiteral("exerciseName"));
        texts->addWidget(name);
        // The size of repsPerSet is used twice: as the count that chooses the plural form and as
        // the "sets" argument; the joined reps go through isolated before they are inserted.
        auto* chip = new QLabel(
            toolkit::trCount(QStringLiteral("label_sets_reps_info"), exercise.repsPerSet.size(),
                             {{QStringLiteral("sets"), QString::number(exercise.repsPerSet.size())},
                              {QStringLiteral("reps"), isolated(joinedReps(exercise.repsPerSet))}}),
            row);
        chip->setObjectName(QStringLiteral("setsChip"));
        kit::makeChip(chip, kit::grey(700), scale);
        texts->addWidget(chip, 0, Qt::AlignLeading);
        // A notes line is added only when the exercise has notes, so rows without notes stay
        // shorter.
        if (!exercise.notes.isEmpty()) {
            auto* notes = new kit::GlyphLabel(kit::LineGlyph::Note, exercise.notes, row);
            notes->setPixelSize(kit::px(13, scale));
            notes->setColor(kit::grey(600));
            notes->label()->setObjectName(QStringLiteral("exerciseNotes"));
            alignReadingStart(notes->label());
            texts->addWidget(notes);
        }
        // Stretch 1 lets the text column take all the width left beside the fixed-size dot.
        rowLayout->addLayout(texts, 1);
        column->addWidget(row);
    }
    return frame;
}

void addExerciseBlocks(QVBoxLayout* layout, const QList<models::WorkoutExercise>& exercises, double scale,
                       QWidget* parent) {
    // Each range from exerciseBlocks is a start and a count, and mid() cuts exactly those entries
    // out, so each frame gets only its own group.
    for (const auto& block : exerciseBlocks(exercises))
        layout->addWidget(buildExerciseBlock(exercises.mid(block.start, block.count), scale, parent));
}

// The order matters: m_body must exist before rebuildBody and setExpanded use it, and retranslate
// fills the subtitle, which is left empty when it is built.
DayCard::DayCard(int dayIndex, QString title, QList<models::WorkoutExercise> exercises, QString countKey,
                 bool expanded, double scale, QWidget* parent)
    : QFrame(parent),
      m_dayIndex(dayIndex),
      m_title(std::move(title)),
      m_exercises(std::move(exercises)),
      m_countKey(std::move(countKey)),
      m_scale(scale) {
    setObjectName(QStringLiteral("dayCard"));
    setStyleSheet(kit::cardStyle(QStringLiteral("dayCard"), scale));
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    const int pad = kit::space(3, scale);
    column->setContentsMargins(pad, pad, pad, pad);
    auto* header = new QHBoxLayout;
    auto* badge = label(QString::number(dayIndex), this, kit::px(15, scale), true, kit::white());
    badge->setObjectName(QStringLiteral("dayBadge"));
    badge->setAlignment(Qt::AlignCenter);
    // A 36 by 36 badge with an 18-pixel radius makes a round badge that holds the day number.
    badge->setFixedSize(kit::px(36, scale), kit::px(36, scale));
    badge->setStyleSheet(badge->styleSheet() + QStringLiteral("background: %1; border-radius: %2px;")
                                                   .arg(kit::css(kit::blue(700)))
                                                   .arg(kit::px(18, scale)));
    header->addWidget(badge);
    auto* texts = new QVBoxLayout;
    auto* titleLabel = label(m_title, this, kit::px(16, scale), true, kit::grey(900));
    titleLabel->setObjectName(QStringLiteral("dayTitle"));
    texts->addWidget(titleLabel);
    m_subtitle = label(QString(), this, kit::px(13, scale), false, kit::grey(700));
    m_subtitle->setObjectName(QStringLiteral("daySubtitle"));
    texts->addWidget(m_subtitle);
    header->addLayout(texts, 1);
    m_chevron = label(QString(), this, kit::px(16, scale), true, kit::grey(700));
    header->addWidget(m_chevron);
    column->addLayout(header);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("dayBody"));
    column->addWidget(m_body);
    rebuildBody();
    setExpanded(expanded);
    retranslate();
}

bool DayCard::isExpanded() const {
    // isHidden reflects the card's own fold state, even while the card itself is not on screen
    // yet.
    return !m_body->isHidden();
}

void DayCard::setExpanded(bool expanded) {
    m_body->setVisible(expanded);
    // The chevron points up while the body is open and down while it is folded.
    m_chevron->setText(expanded ? QStringLiteral("▴") : QStringLiteral("▾"));
}

void DayCard::rebuildBody() {
    // The old layout has to go before a new QVBoxLayout can be set on m_body, and deleting a
    // layout leaves its widgets alive, so the direct child widgets are deleted too.
    delete m_body->layout();
    qDeleteAll(m_body->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, kit::space(2, m_scale), 0, 0);
    column->setSpacing(kit::space(2, m_scale));
    addExerciseBlocks(column, m_exercises, m_scale, m_body);
}

void DayCard::retranslate() {
    // The subtitle is translated with the exercise count as "count"; the body is then rebuilt
    // because its header labels and chips hold text translated at build time.
    m_subtitle->setText(toolkit::trCount(m_countKey, m_exercises.size()));
    rebuildBody();
}

void DayCard::mousePressEvent(QMouseEvent* event) {
    // Only the left button folds or opens the card, and the event still goes on to QFrame.
    if (event->button() == Qt::LeftButton)
        setExpanded(!isExpanded());
    QFrame::mousePressEvent(event);
}

QWidget* addButtonRing(QPushButton* button, const QColor& color, double scale) {
    // The button's own layout is reused if it has one; otherwise a horizontal layout is made so
    // the ring can be centred on the button face.
    auto* layout = button->layout() != nullptr ? button->layout() : new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* ring = new Spinner(color, kit::px(20, scale), button);
    ring->setObjectName(QStringLiteral("busyRing"));
    ring->setFixedSize(kit::px(20, scale), kit::px(20, scale));
    ring->hide();
    layout->addWidget(ring);
    layout->setAlignment(ring, Qt::AlignCenter);
    return ring;
}

void setButtonBusy(QPushButton* button, QWidget* ring, bool busy, const QString& label) {
    button->setEnabled(!busy);
    // The label is cleared while the button is busy, so the ring shows alone; the button keeps no
    // copy of its text, so the caller passes the label back in to restore it when idle.
    kit::setShownText(button, busy ? QString() : label);
    ring->setVisible(busy);
}

void alignReadingStart(QLabel* label) {
    // The application's layout direction is used, not the label's; AlignAbsolute stops Qt from
    // mirroring left and right a second time under a right-to-left layout.
    const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    label->setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
}

bool isPlayableVideoAddress(const QString& url) {
    // A web link passes at once; any other address must parse in strict mode, carry the
    // torvel-files scheme and be recognised by the storage client as a download address, all
    // three.
    if (isWebVideoLink(url))
        return true;
    // The file store's own addresses carry its scheme and its host word.
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QStringLiteral("torvel-files") &&
           cloud::Storage::instance().isDownloadAddress(url);
}

bool openExerciseVideo(QWidget* from, const QString& url, const QString& title) {
    // A refused address shows an error bar and returns false, and no page is pushed.
    if (!isPlayableVideoAddress(url)) {
        toolkit::MessageBar::show(from, toolkit::MessageKind::Error,
                                  toolkit::tr(QStringLiteral("err_video_scheme_refused")));
        return false;
    }
    // The address is trimmed before the player gets it, so a link pasted with spaces around it
    // still opens.
    toolkit::Navigator::of(from)->push(new VideoPlayerScreen(url.trimmed(), title, std::nullopt));
    return true;
}

}  // namespace torvel::training

#include "moc_training_widgets.cpp"
