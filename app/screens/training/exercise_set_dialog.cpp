/*
 * A modal overlay that edits how one exercise is performed. The constructor builds every widget,
 * and retranslate fills in all of their texts, both at construction and on each language change.
 * The type drop-down writes the chosen key into m_type. The sets field drives generateFields,
 * which grows or shrinks the list of rep rows. save collects the filled rep fields into m_answer
 * and accepts the dialog; cancel rejects it, leaving the answer empty.
 */
#include "app/screens/training/exercise_set_dialog.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/screens/training/program_rules.h"
#include "app/services/quota_rules.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/drop_down.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/shown_label.h"
#include "app/utils/kit/styles.h"
#include "app/utils/responsive_layout.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/message_bar.h"

namespace torvel::training {

namespace toolkit = platform::toolkit;

ExerciseSetDialog::ExerciseSetDialog(QWidget* parent, QString name, QString type, QStringList reps,
                                     QString notes, double scale)
    : OverlayDialog(parent, scale), m_name(std::move(name)), m_type(std::move(type)) {
    setObjectName(QStringLiteral("exerciseSetDialog"));
    if (ScaleContext::of(parent).isTablet)
        card()->setMinimumWidth(500);
    auto* column = cardLayout();
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("setDialogTitle"));
    m_title->setWordWrap(true);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(kit::px(20, scale));
    m_title->setFont(titleFont);
    column->addWidget(m_title);
    m_styleLabel = new QLabel(this);
    column->addWidget(m_styleLabel);
    m_types = new kit::DropDown(this);
    m_types->setObjectName(QStringLiteral("setTypeCombo"));
    m_types->setMinimumHeight(kit::px(40, scale));
    // Items carry only their key as data and get their text later in retranslate. If `type` is not
    // a known key, indexOf gives -1, which leaves nothing selected while m_type keeps the passed
    // value.
    for (const auto& key : setTypeKeys())
        m_types->addItem(QString(), key);
    m_types->setCurrentIndex(setTypeKeys().indexOf(m_type));
    // activated fires only on a user choice, not on the setCurrentIndex above, so m_type changes
    // only when the user picks a type.
    connect(m_types, &QComboBox::activated, this,
            [this](int index) { m_type = m_types->itemData(index).toString(); });
    column->addWidget(m_types);
    m_setsLabel = new QLabel(this);
    column->addWidget(m_setsLabel);
    m_sets = new QLineEdit(this);
    m_sets->setObjectName(QStringLiteral("setsField"));
    // This is only a keyboard hint, not a validator. generateFields parses whatever text arrives.
    m_sets->setInputMethodHints(Qt::ImhDigitsOnly);
    m_sets->setMinimumHeight(kit::px(40, scale));
    column->addWidget(m_sets);
    m_repsBox = new QWidget(this);
    auto* repsLayout = new QVBoxLayout(m_repsBox);
    repsLayout->setContentsMargins(0, 0, 0, 0);
    auto* divider = new QFrame(m_repsBox);
    divider->setFrameShape(QFrame::HLine);
    repsLayout->addWidget(divider);
    m_repsLabel = new QLabel(m_repsBox);
    kit::setTextColor(m_repsLabel, kit::grey(700));
    repsLayout->addWidget(m_repsLabel);
    m_repsColumn = new QVBoxLayout;
    repsLayout->addLayout(m_repsColumn);
    column->addWidget(m_repsBox);
    m_notesLabel = new QLabel(this);
    column->addWidget(m_notesLabel);
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("setNotesField"));
    m_notes->setFixedHeight(kit::px(64, scale));
    m_notes->setPlainText(notes);
    column->addWidget(m_notes);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("setDialogCancel"));
    m_cancel->setStyleSheet(kit::textButtonStyle(kit::grey(700), scale));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_save = new QPushButton(this);
    m_save->setObjectName(QStringLiteral("setDialogSave"));
    m_save->setStyleSheet(kit::filledButtonStyle(kit::blue(700), scale));
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    setButtons({m_cancel, m_save});

    // Prefilled rows are added before the textChanged connection below. This way, setting the
    // count to match does not call generateFields and add the rows a second time. For example,
    // reps {"10","8","6"} gives "3" and three filled fields.
    if (!reps.isEmpty()) {
        m_sets->setText(QString::number(reps.size()));
        for (const auto& rep : reps)
            addRepField(rep);
    }
    connect(m_sets, &QLineEdit::textChanged, this, &ExerciseSetDialog::generateFields);
    retranslate();
}

void ExerciseSetDialog::addRepField(const QString& text) {
    // The new row's 1-based position, which is used for its badge, its object name and its
    // placeholder.
    const int number = static_cast<int>(m_repFields.size()) + 1;
    auto* row = new QWidget(m_repsBox);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* circle = new QLabel(QString::number(number), row);
    circle->setAlignment(Qt::AlignCenter);
    circle->setFixedSize(kit::px(26, scale()), kit::px(26, scale()));
    // A corner radius of half the 26 px size makes the number badge round.
    circle->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px;")
                              .arg(kit::css(kit::blue(50)), kit::css(kit::blue(800)))
                              .arg(kit::px(13, scale())));
    layout->addWidget(circle);
    auto* field = new QLineEdit(text, row);
    field->setObjectName(QStringLiteral("repField%1").arg(number));
    field->setPlaceholderText(
        toolkit::tr(QStringLiteral("hint_rep_for_set"), {{QStringLiteral("n"), number}}));
    layout->addWidget(field, 1);
    m_repsColumn->addWidget(row);
    // m_repFields stays in row order, which lets generateFields drop the bottom row with takeLast.
    m_repFields << field;
    m_repsBox->setVisible(true);
}

void ExerciseSetDialog::generateFields(const QString& text) {
    // Empty or unparsable text counts as 0, and the count is clamped to 0..kMaxSets. For example,
    // "25" gives 20 rows and "abc" removes all rows. The field's own text is not rewritten to the
    // clamped value.
    const int wanted = static_cast<int>(std::clamp<qint64>(parseWholeNumber(text).value_or(0), 0, kMaxSets));
    while (m_repFields.size() < wanted)
        addRepField(QString());
    while (m_repFields.size() > wanted) {
        QLineEdit* last = m_repFields.takeLast();
        // Deleting the row widget also deletes its badge and field and takes the row out of the
        // layout. Anything typed in those rows is lost; growing the count again adds empty rows.
        delete last->parentWidget();
    }
    m_repsBox->setVisible(!m_repFields.isEmpty());
}

void ExerciseSetDialog::save() {
    QStringList reps;
    for (auto* field : m_repFields) {
        // Blank fields are skipped, so fewer reps than sets may be saved. For example, "10", ""
        // and "8" give {"10","8"}. The text is not trimmed, so a lone space counts as filled.
        if (!field->text().isEmpty())
            reps << field->text();
    }
    if (reps.isEmpty()) {
        // The error is shown on the parent and the dialog stays open.
        toolkit::MessageBar::show(parentWidget(), toolkit::MessageKind::Error,
                                  toolkit::tr(QStringLiteral("err_fill_reps")));
        return;
    }
    // This is the only place m_answer is set, and it happens before accept, so the caller sees it
    // once exec returns.
    m_answer = ExerciseSetResult{reps, m_notes->toPlainText(), m_type};
    accept();
}

void ExerciseSetDialog::retranslate() {
    m_title->setText(
        toolkit::tr(QStringLiteral("dialog_exercise_settings"), {{QStringLiteral("name"), m_name}}));
    m_styleLabel->setText(toolkit::tr(QStringLiteral("label_training_style")));
    // Each item's text comes from its stored key, so the labels follow the language without the
    // items being rebuilt.
    for (int i = 0; i < m_types->count(); ++i)
        m_types->setItemText(i, toolkit::tr(setTypeLabelKey(m_types->itemData(i).toString())));
    m_setsLabel->setText(toolkit::tr(QStringLiteral("label_sets_count")));
    m_sets->setPlaceholderText(toolkit::tr(QStringLiteral("hint_sets_count")));
    m_repsLabel->setText(toolkit::tr(QStringLiteral("label_enter_reps")));
    // Placeholders are renumbered from their positions, matching the numbers given in addRepField.
    for (int i = 0; i < m_repFields.size(); ++i)
        m_repFields[i]->setPlaceholderText(
            toolkit::tr(QStringLiteral("hint_rep_for_set"), {{QStringLiteral("n"), i + 1}}));
    m_notesLabel->setText(toolkit::tr(QStringLiteral("label_notes_optional")));
    kit::setShownText(m_cancel, toolkit::tr(QStringLiteral("btn_cancel")));
    kit::setShownText(m_save, toolkit::tr(QStringLiteral("btn_save")));
    m_repsBox->setVisible(!m_repFields.isEmpty());
}

void ExerciseSetDialog::changeEvent(QEvent* event) {
    // A language change can arrive before the constructor has built the widgets. The m_title check
    // skips retranslation until then.
    if (event->type() == QEvent::LanguageChange && m_title != nullptr)
        retranslate();
    OverlayDialog::changeEvent(event);
}

}  // namespace torvel::training

#include "moc_exercise_set_dialog.cpp"
