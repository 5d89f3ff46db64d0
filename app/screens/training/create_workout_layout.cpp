// The builder's layout: the editor page, the day tabs and the day's list of exercise blocks.

#include "app/screens/training/create_workout_screen.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/screens/training/builder_parts.h"
#include "app/screens/training/training_widgets.h"
#include "app/utils/app_icons.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/icon_text_button.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/shown_text.h"
#include "platform/toolkit/localization.h"

namespace torvel::training {

namespace toolkit = platform::toolkit;
using builder::boldLabel;

// Lays out the editor page from top to bottom: the copy button, the panel of three number fields
// with the capped note and end date, a divider, the sideways-scrolling day tabs, the framed day
// area and the preview button. All sizes come from m_scale at build time; when the scale changes,
// resizeEvent rebuilds only the tabs and the list.
void CreateWorkoutScreen::buildEditor(QWidget* page) {
    auto* column = new QVBoxLayout(page);
    const int pad = kit::space(4, m_scale);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(kit::space(3, m_scale));
    m_copyButton = new QPushButton(page);
    m_copyButton->setObjectName(QStringLiteral("copyLastProgramButton"));
    m_copyButton->setMinimumHeight(kit::px(40, m_scale));
    m_copyButton->setStyleSheet(kit::outlinedButtonStyle(kit::blue(700), m_scale));
    connect(m_copyButton, &QPushButton::clicked, this, [this] { copyLastProgram(); });
    column->addWidget(m_copyButton);

    auto* panel = new QFrame(page);
    panel->setObjectName(QStringLiteral("numbersPanel"));
    panel->setStyleSheet(QStringLiteral("QFrame#numbersPanel { background: %1; border-radius: %2px; }")
                             .arg(kit::css(kit::grey(100)))
                             .arg(kit::radiusMedium(m_scale)));
    auto* panelColumn = new QVBoxLayout(panel);
    auto* fields = new QHBoxLayout;
    // Builds one labelled number field in its own column and adds it to the row with stretch 1, so
    // the three fields share the width equally; the created widgets are written back through the
    // reference parameters.
    auto numField = [&](QLabel*& label, QLineEdit*& edit, const char* name, const char* start) {
        auto* box = new QVBoxLayout;
        label = new QLabel(panel);
        kit::setTextColor(label, kit::grey(700));
        edit = new QLineEdit(QString::fromLatin1(start), panel);
        edit->setObjectName(QString::fromLatin1(name));
        // The digits hint only shapes the on-screen keyboard; the text can still hold anything,
        // and numbers() is what turns it into values.
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        edit->setMinimumHeight(kit::px(40, m_scale));
        box->addWidget(label);
        box->addWidget(edit);
        fields->addLayout(box, 1);
    };
    // Starting values are a 30-day course, 3 training days and 1 rest day; the constructor
    // connects textChanged only after this runs, so these values do not store a draft.
    numField(m_durationLabel, m_duration, "durationField", "30");
    numField(m_trainingLabel, m_trainingDays, "trainingDaysField", "3");
    numField(m_restLabel, m_restDays, "restDaysField", "1");
    panelColumn->addLayout(fields);
    m_cappedNote = new QLabel(panel);
    m_cappedNote->setObjectName(QStringLiteral("trainingDaysCappedNote"));
    m_cappedNote->setWordWrap(true);
    // The colour is picked to stay readable on the panel's grey(100) background; the note stays
    // hidden until updateCappedNote finds more training days typed than the bound.
    kit::setTextColor(m_cappedNote, kit::readableOn(kit::grey(100), kit::deepOrange(900)));
    m_cappedNote->hide();
    panelColumn->addWidget(m_cappedNote);
    auto* endDate = new kit::GlyphLabel(
        [](const QColor& color, int size, qreal ratio) {
            return app_icons::glyph(app_icons::Glyph::Calendar, color, size, ratio);
        },
        QString(), panel);
    endDate->setObjectName(QStringLiteral("endDateLine"));
    endDate->setAttribute(Qt::WA_StyledBackground);
    endDate->setStyleSheet(QStringLiteral("#endDateLine { background: %1; border-radius: %2px; }")
                               .arg(kit::css(kit::blue(50)))
                               .arg(kit::radiusSmall(m_scale)));
    endDate->layout()->setContentsMargins(kit::space(2, m_scale), kit::space(2, m_scale),
                                          kit::space(2, m_scale), kit::space(2, m_scale));
    endDate->setColor(kit::blue(900));
    // Only the inner label is kept; updateEndDate rewrites its text whenever the duration changes.
    m_endDate = endDate->label();
    m_endDate->setObjectName(QStringLiteral("endDateText"));
    panelColumn->addWidget(endDate);
    column->addWidget(panel);
    auto* divider = new QFrame(page);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    auto* tabScroll = new QScrollArea(page);
    tabScroll->setFrameShape(QFrame::NoFrame);
    tabScroll->setWidgetResizable(true);
    // With the vertical bar off and a fixed height, the tabs scroll sideways when more days are
    // typed than fit the width.
    tabScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabScroll->setFixedHeight(kit::px(52, m_scale));
    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    m_tabs = new QWidget;
    m_tabs->setObjectName(QStringLiteral("dayTabs"));
    // The layout is installed on m_tabs by its constructor; rebuildTabs reaches it again through
    // m_tabs->layout().
    new QHBoxLayout(m_tabs);
    m_tabs->layout()->setContentsMargins(0, 0, 0, 0);
    tabScroll->setWidget(m_tabs);
    column->addWidget(tabScroll);

    auto* area = new QFrame(page);
    area->setObjectName(QStringLiteral("dayArea"));
    area->setStyleSheet(QStringLiteral("QFrame#dayArea { border: 1px solid %1; border-radius: %2px; }")
                            .arg(kit::css(kit::grey(300)))
                            .arg(kit::radiusMedium(m_scale)));
    auto* areaColumn = new QVBoxLayout(area);
    m_dayTitle = new QLineEdit(area);
    m_dayTitle->setObjectName(QStringLiteral("dayTitleField"));
    // The pencil action sits at the field's leading edge, which follows the text direction.
    m_dayTitle->addAction(app_icons::icon(app_icons::Glyph::Edit, kit::grey(600), kit::px(18, m_scale)),
                          QLineEdit::LeadingPosition);
    m_dayTitle->setMinimumHeight(kit::px(40, m_scale));
    areaColumn->addWidget(m_dayTitle);
    // Shown only in selection mode: it counts the ticked entries and offers to link them.
    m_selectionBar = new QFrame(area);
    m_selectionBar->setObjectName(QStringLiteral("selectionBar"));
    m_selectionBar->setStyleSheet(
        QStringLiteral("QFrame#selectionBar { background: %1; border-radius: %2px; }")
            .arg(kit::css(kit::orange(50)))
            .arg(kit::radiusSmall(m_scale)));
    auto* barRow = new QHBoxLayout(m_selectionBar);
    m_selectionText = new QLabel(m_selectionBar);
    m_selectionText->setObjectName(QStringLiteral("selectionCount"));
    barRow->addWidget(m_selectionText, 1);
    m_confirmLink = new QPushButton(m_selectionBar);
    m_confirmLink->setObjectName(QStringLiteral("confirmLinkButton"));
    m_confirmLink->setStyleSheet(kit::filledButtonStyle(kit::orange(800), m_scale));
    // Confirming does not group at once; the coach first picks the link type.
    connect(m_confirmLink, &QPushButton::clicked, this, [this] { showGroupTypeSelector(); });
    barRow->addWidget(m_confirmLink);
    areaColumn->addWidget(m_selectionBar);
    m_listScroll = new QScrollArea(area);
    m_listScroll->setObjectName(QStringLiteral("dayList"));
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listScroll->setWidgetResizable(true);
    m_list = new QWidget;
    new QVBoxLayout(m_list);
    m_listScroll->setWidget(m_list);
    // The list takes the spare height. It and m_addFirst are never shown together: rebuildList
    // shows one or the other depending on whether the day has entries.
    areaColumn->addWidget(m_listScroll, 1);
    m_addFirst = new QPushButton(area);
    m_addFirst->setObjectName(QStringLiteral("addExercisesButton"));
    m_addFirst->setStyleSheet(kit::tonalButtonStyle(kit::blue(700), m_scale));
    m_addFirst->setMinimumHeight(kit::px(56, m_scale));
    connect(m_addFirst, &QPushButton::clicked, this, [this] { openMultiSelectSheet(); });
    areaColumn->addWidget(m_addFirst, 1, Qt::AlignCenter);
    column->addWidget(area, 1);

    m_preview = new QPushButton(page);
    m_preview->setObjectName(QStringLiteral("previewProgramButton"));
    m_preview->setMinimumHeight(kit::px(48, m_scale));
    m_preview->setStyleSheet(kit::filledButtonStyle(kit::orange(800), m_scale));
    connect(m_preview, &QPushButton::clicked, this, [this] { goToPreview(); });
    // The ring is kept so that updateButtons can show the preview button as busy while a copy or
    // the preview's loading runs.
    m_previewRing = addButtonRing(m_preview, kit::white(), m_scale);
    column->addWidget(m_preview);
}

// Rebuilds the day tabs from scratch, with one checkable chip per training day as numbers() reads
// the field. For example, 3 training days give three chips; with m_currentDay 1, the second chip
// is checked and filled orange and the others are tonal grey.
void CreateWorkoutScreen::rebuildTabs() {
    auto* row = static_cast<QHBoxLayout*>(m_tabs->layout());
    // takeAt empties the row including the old trailing stretch; that item's widget() is null, so
    // only the chips are deleted.
    while (auto* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const int count = numbers().trainingDays;
    for (int i = 0; i < count; ++i) {
        auto* chip = new QPushButton(kit::shownLabel(toolkit::tr(QStringLiteral("day_label")) +
                                                     QLatin1Char(' ') + QString::number(i + 1)),
                                     m_tabs);
        chip->setObjectName(QStringLiteral("dayTab%1").arg(i + 1));
        chip->setCheckable(true);
        // When the current day is at or past the count, no chip is checked.
        chip->setChecked(i == m_currentDay);
        chip->setStyleSheet(i == m_currentDay ? kit::filledButtonStyle(kit::orange(800), m_scale)
                                              : kit::tonalButtonStyle(kit::grey(700), m_scale));
        // Each chip captures its own zero-based index i, while its label and object name use i +
        // 1.
        connect(chip, &QPushButton::clicked, this, [this, i] { selectDay(i); });
        row->addWidget(chip);
    }
    // The stretch keeps the chips packed at the leading edge instead of spread across the row.
    row->addStretch();
}

// Redraws the current day's entries as cards, one per block that exerciseBlocks returns, then the
// row of add and link actions. Every handler captures an entry's uid rather than its position, so
// it still finds the right entry after others are added or deleted; positionOf turns the uid back
// into an index when the handler runs.
void CreateWorkoutScreen::rebuildList() {
    auto* column = static_cast<QVBoxLayout*>(m_list->layout());
    // This frees the layout items but not their widgets; the loop below removes those.
    while (auto* item = column->takeAt(0))
        delete item;
    // Later, not now: the button whose press rebuilds the list is among them.
    for (auto* widget : m_list->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    }
    const DayEntries* day = m_days.find(m_currentDay);
    // A day with no entry in m_days counts as empty, the same as a day whose list was emptied.
    const bool empty = day == nullptr || day->isEmpty();
    m_listScroll->setVisible(!empty);
    m_addFirst->setVisible(empty);
    m_selectionBar->setVisible(m_isSelectionMode);
    m_selectionText->setText(toolkit::tr(QStringLiteral("msg_exercises_selected"),
                                         {{QStringLiteral("count"), m_selected.size()}}));
    // Linking needs at least two ticked entries; with 0 or 1 ticked, the confirm button stays
    // disabled.
    m_confirmLink->setEnabled(m_selected.size() >= 2);
    // An empty day ends here, so neither cards nor the add and link row are built, and the
    // add-first button is the only way to start the day.
    if (empty)
        return;
    const QList<WorkoutExercise> exercises = exercisesOf(*day);
    for (const auto& block : exerciseBlocks(exercises)) {
        const WorkoutExercise& first = exercises[block.start];
        // The first exercise's type colours the whole block's border and all its number badges, so
        // every row of a block shares one colour.
        const QColor colour = setTypeColor(first.type);
        auto* card = new QFrame(m_list);
        card->setObjectName(QStringLiteral("builderBlock"));
        card->setStyleSheet(
            QStringLiteral(
                "QFrame#builderBlock { background: %1; border: %2px solid %3; border-radius: %4px; }")
                .arg(kit::css(kit::white()))
                .arg(qMax(1, kit::px(1.5, m_scale)))
                .arg(kit::css(colour))
                .arg(kit::radiusMedium(m_scale)));
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setSpacing(kit::space(1, m_scale));
        // Plain sets get no header; other types get a banner with the type's name on a 10% tint of
        // the block colour.
        if (!isNormalSetType(first.type)) {
            auto* header = new QLabel(QStringLiteral("≡  ") + toolkit::tr(setTypeLabelKey(first.type)), card);
            header->setObjectName(QStringLiteral("builderBlockHeader"));
            header->setStyleSheet(
                QStringLiteral("background: %1; color: %2; font-weight: bold; padding: %3px; border: none;")
                    .arg(kit::css(colour, 0.1), kit::css(colour))
                    .arg(kit::space(1, m_scale)));
            cardColumn->addWidget(header);
        }
        // block.start and block.count index into the day's whole list, so row numbers run on
        // across blocks: after a first block of 3 entries, the next block's rows are numbered 4, 5
        // and so on.
        for (int i = block.start; i < block.start + block.count; ++i) {
            const BuilderEntry& entry = (*day)[i];
            const WorkoutExercise& exercise = entry.exercise;
            const quint64 uid = entry.uid;
            auto* row = new QWidget(card);
            row->setObjectName(QStringLiteral("entryRow%1").arg(i + 1));
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            // In selection mode a tick box replaces the number badge. It is checked from
            // m_selected by uid, so ticks survive the rebuild that each toggle causes.
            if (m_isSelectionMode) {
                auto* tick = new QCheckBox(row);
                tick->setObjectName(QStringLiteral("entryTick%1").arg(i + 1));
                tick->setChecked(m_selected.contains(uid));
                connect(tick, &QCheckBox::toggled, this, [this, uid](bool on) { setTicked(uid, on); });
                rowLayout->addWidget(tick);
            } else {
                auto* number = new QLabel(QString::number(i + 1), row);
                number->setAlignment(Qt::AlignCenter);
                // A 26 by 26 badge with a 13 pixel radius, half its side, draws as a circle.
                number->setFixedSize(kit::px(26, m_scale), kit::px(26, m_scale));
                number->setStyleSheet(
                    QStringLiteral("background: %1; color: %2; border-radius: %3px; border: none;")
                        .arg(kit::css(colour), kit::css(kit::white()))
                        .arg(kit::px(13, m_scale)));
                rowLayout->addWidget(number);
            }
            auto* texts = new QVBoxLayout;
            auto* name = boldLabel(row, kit::px(15, m_scale));
            name->setText(exercise.exerciseName);
            alignReadingStart(name);
            name->setStyleSheet(QStringLiteral("border: none;"));
            texts->addWidget(name);
            // The chip reads as the translated count of sets, a bar, then joinedReps of the same
            // list; four sets give a count of 4 whatever their reps.
            auto* chip =
                new QLabel(toolkit::trCount(QStringLiteral("label_sets_count"), exercise.repsPerSet.size()) +
                               QStringLiteral("  |  ") + isolated(joinedReps(exercise.repsPerSet)),
                           row);
            chip->setObjectName(QStringLiteral("entrySets"));
            kit::makeChip(chip, kit::grey(700), m_scale);
            texts->addWidget(chip, 0, Qt::AlignLeading);
            if (!exercise.notes.isEmpty()) {
                auto* notes = new kit::GlyphLabel(kit::LineGlyph::Note,
                                                  exercise.notes.section(QLatin1Char('\n'), 0, 0), row);
                notes->setObjectName(QStringLiteral("entryNotes"));
                notes->label()->setWordWrap(false);
                notes->setColor(kit::grey(600));
                texts->addWidget(notes);
            }
            rowLayout->addLayout(texts, 1);
            const int iconSize = kit::px(20, m_scale);
            // Adds one icon button to the row and returns it for connecting. Its object name ends
            // with the row number, e.g. editButton3 for the third entry, and its tooltip also
            // serves as the accessible name.
            auto tool = [&](const char* objectName, const QIcon& glyph, const char* tip) {
                auto* button = new QToolButton(row);
                button->setObjectName(QString::fromLatin1(objectName) + QString::number(i + 1));
                button->setIcon(glyph);
                button->setIconSize(QSize(iconSize, iconSize));
                button->setToolTip(toolkit::tr(QString::fromLatin1(tip)));
                button->setAccessibleName(button->toolTip());
                button->setAutoRaise(true);
                button->setStyleSheet(QStringLiteral("border: none;"));
                rowLayout->addWidget(button);
                return button;
            };
            // Outside selection mode a row also offers unlink (only when it belongs to a group)
            // and replace; edit and delete appear in both modes.
            if (!m_isSelectionMode) {
                if (exercise.superSetId) {
                    // The handler passes the group's id to ungroupExercise, not this entry's uid.
                    const qint64 group = *exercise.superSetId;
                    const QIcon unlink =
                        kit::lineGlyphIcon(kit::LineGlyph::Unlink, kit::orange(800), iconSize);
                    connect(tool("unlinkButton", unlink, "tooltip_unlink"), &QToolButton::clicked, this,
                            [this, group] { ungroupExercise(group); });
                }
                const QIcon swap = kit::lineGlyphIcon(kit::LineGlyph::Swap, kit::green(700), iconSize);
                connect(tool("replaceButton", swap, "tooltip_replace_exercise"), &QToolButton::clicked, this,
                        [this, uid] { replaceExercise(uid); });
            }
            const QIcon pencil = app_icons::icon(app_icons::Glyph::Edit, kit::blue(700), iconSize);
            connect(tool("editButton", pencil, "tooltip_edit"), &QToolButton::clicked, this,
                    [this, uid] { editExercise(uid); });
            const QIcon bin = app_icons::icon(app_icons::Glyph::Delete, kit::red(700), iconSize);
            connect(tool("deleteButton", bin, "tooltip_delete"), &QToolButton::clicked, this,
                    [this, uid] { deleteExercise(positionOf(uid)); });
            // A one-pixel divider goes between rows of the same block, never above a block's first
            // row.
            if (i > block.start) {
                auto* divider = new QFrame(card);
                divider->setFixedHeight(1);
                divider->setStyleSheet(
                    QStringLiteral("background: %1; border: none;").arg(kit::css(kit::grey(200))));
                cardColumn->addWidget(divider);
            }
            cardColumn->addWidget(row);
        }
        column->addWidget(card);
    }
    auto* actions = new QHBoxLayout;
    const int iconSize = kit::px(18, m_scale);
    auto* addMore = new kit::IconTextButton(
        kit::shownLabel(toolkit::tr(QStringLiteral("btn_add_another_exercise"))), m_list);
    addMore->setObjectName(QStringLiteral("addAnotherExerciseButton"));
    addMore->setStyleSheet(kit::tonalButtonStyle(kit::blue(700), m_scale));
    addMore->setTextColor(kit::blue(700));
    addMore->setIcon(app_icons::icon(app_icons::Glyph::Add, kit::blue(700), iconSize));
    addMore->setIconSize(QSize(iconSize, iconSize));
    connect(addMore, &QPushButton::clicked, this, [this] { openMultiSelectSheet(); });
    actions->addWidget(addMore);
    // The link toggle appears only when the day has two or more exercises, since linking needs at
    // least two; its label and icon switch between starting and cancelling selection.
    if (day->size() > 1) {
        auto* toggle = new kit::IconTextButton(
            kit::shownLabel(toolkit::tr(m_isSelectionMode ? QStringLiteral("btn_cancel_selection")
                                                          : QStringLiteral("btn_link_superset"))),
            m_list);
        toggle->setObjectName(QStringLiteral("selectionToggle"));
        toggle->setStyleSheet(kit::tonalButtonStyle(kit::orange(800), m_scale));
        toggle->setTextColor(kit::orange(800));
        toggle->setIcon(m_isSelectionMode
                            ? app_icons::icon(app_icons::Glyph::Close, kit::orange(800), iconSize)
                            : kit::lineGlyphIcon(kit::LineGlyph::Link, kit::orange(800), iconSize));
        toggle->setIconSize(QSize(iconSize, iconSize));
        connect(toggle, &QPushButton::clicked, this, [this] { toggleSelection(); });
        actions->addWidget(toggle);
    }
    column->addLayout(actions);
    // The final stretch keeps the cards at the top when the entries are shorter than the view.
    column->addStretch();
}

}  // namespace torvel::training
