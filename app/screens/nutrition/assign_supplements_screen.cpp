/*
 * Fills the shared plan editor with supplement settings and supplies its item rows, each a card
 * with name, dose and timing fields and a remove button. The list m_items is the state: each field
 * edit writes straight into its item, drafts encode the whole list and saving keeps its named
 * items. Every change to the number of items from code ends in rebuildRows, which throws all cards
 * away and builds one card per item from the list. After construction the list holds at least one
 * item, and the only item cannot be removed.
 */
#include "app/screens/nutrition/assign_supplements_screen.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/models/supplement_model.h"
#include "app/screens/nutrition/editor_parts.h"
#include "app/screens/nutrition/nutrition_rules.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/line_icons.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/kit/styles.h"
#include "platform/toolkit/clock.h"
#include "platform/toolkit/localization.h"
#include "platform/toolkit/theme.h"

namespace torvel::nutrition {

namespace toolkit = platform::toolkit;
using models::SupplementItem;
using toolkit::Theme;

namespace {

// Supplement settings: purple colours, the supplement draft key, and this screen's object names
// and text keys; draft save failures are not logged here, and the two log prefixes differ.
PlanEditorSetup supplementSetup() {
    PlanEditorSetup setup;
    setup.kind = PlanKind::Supplements;
    setup.collection = "supplements";
    setup.draftKey = &supplementDraftKey;
    setup.logsDraftSaveFailure = false;
    setup.accent = kit::purple(700);
    setup.durationBorder = kit::purple(100);
    setup.endDateColor = kit::purple(900);
    setup.names = {.screen = "assignSupplementsScreen",
                   .title = "supplementsTitle",
                   .formHolder = "supplementFormHolder",
                   .form = "supplementForm",
                   .copyLast = "copyLastSupplementsButton",
                   .add = "addSupplementButton",
                   .save = "savePlanButton"};
    setup.keys = {.title = "title_supplements_plan",
                  .quotaExceeded = "err_quota_exceeded_supplements",
                  .draftQuestion = "draft_supplement_desc",
                  .copied = "msg_supplement_cloned_success",
                  .noPrevious = "msg_no_prev_supplements",
                  .copiedLast = "msg_supplements_copied",
                  .noRows = "msg_add_one_supplement",
                  .saved = "msg_supplements_saved",
                  .endsAt = "msg_plan_ends_at",
                  .copyLastButton = "btn_copy_last_supplements",
                  .addButton = "btn_add_another_supplement",
                  .notesLabel = "label_additional_notes",
                  .saveButton = "btn_save_plan"};
    setup.copyFailedLog = QStringLiteral("خطأ بجلب المكملات: ");
    setup.lastFailedLog = QStringLiteral("خطأ النسخ: ");
    return setup;
}

}  // namespace

AssignSupplementsScreen::AssignSupplementsScreen(QString playerId, QString playerName,
                                                 std::optional<QString> sourcePlanId, QWidget* parent)
    : PlanEditorScreen(supplementSetup(), std::move(playerId), std::move(playerName), parent) {
    // Tab moves focus out of the notes box instead of typing a tab.
    notesField()->setTabChangesFocus(true);
    // The cards live in a box of their own, so rebuildRows can empty and refill its column without
    // touching the rest of the form.
    m_itemsBox = new QWidget(form());
    m_itemColumn = new QVBoxLayout(m_itemsBox);
    m_itemColumn->setContentsMargins(0, 0, 0, 0);
    placeRows(m_itemsBox);

    applyScale();
    retranslate();
    start(sourcePlanId);
    // The first empty item does not write the draft: a stored one stays until it is answered or edited.
    if (m_items.isEmpty()) {
        // Checked only after start, so items that start has already filled are kept; this empty
        // item is added without rowsChanged.
        m_items.append(SupplementItem{});
        rebuildRows();
    }
    refresh();
}

AssignSupplementsScreen::~AssignSupplementsScreen() = default;

void AssignSupplementsScreen::addRow() {
    m_items.append(SupplementItem{});
    rebuildRows();
}

void AssignSupplementsScreen::removeItem(int position) {
    // Ignores positions out of range and the last remaining item. The index each button captured
    // stays right because rebuildRows recreates every card, and its index, after each removal.
    if (position < 0 || position >= m_items.size() || m_items.size() < 2)
        return;
    m_items.removeAt(position);
    rebuildRows();
    rowsChanged();
}

bool AssignSupplementsScreen::rowsAreBlank() const {
    // Blank when there is no item or one item with an empty name; dose and timing are not looked
    // at, so one item with only a dose still counts as blank.
    return m_items.size() <= 1 && (m_items.isEmpty() || m_items.front().name.isEmpty());
}

QString AssignSupplementsScreen::encodeDraft(const QString& duration, const QString& notes) const {
    return encodeSupplementDraft(duration, notes, m_items);
}

std::optional<PlanEditorScreen::FormFill> AssignSupplementsScreen::readDraft(const QString& stored) {
    const std::optional<SupplementDraft> draft = decodeSupplementDraft(stored);
    if (!draft)
        return std::nullopt;
    // A draft without items keeps the current list and only rebuilds its cards; a draft with items
    // replaces the list, an empty one becoming a single blank item through setItems.
    return FormFill{draft->duration, draft->notes, [this, items = draft->items] {
                        if (items)
                            setItems(*items);
                        else
                            rebuildRows();
                    }};
}

PlanEditorScreen::FormFill AssignSupplementsScreen::copiedPlan(const cloud::EncodableMap& plan) {
    const SupplementForm form = supplementFormFrom(plan);
    return FormFill{form.duration, form.notes, [this, items = form.items] { setItems(items); }};
}

PlanEditorScreen::FormFill AssignSupplementsScreen::newestPlan(const cloud::EncodableMap& plan) {
    // The plan must read as a supplement plan; the form takes it as a copied plan does.
    (void)models::SupplementModel::fromMap(plan);
    return copiedPlan(plan);
}

// A name of blanks names nothing: such a row is not saved as a supplement.
PlanEditorScreen::PlanDocument AssignSupplementsScreen::keptRows() const {
    // With no named item an empty PlanDocument is returned. The model is built only when the
    // returned function runs, so updatedAt takes the clock at save time, not when keptRows was
    // called.
    const QList<SupplementItem> named = namedItems(m_items);
    if (named.isEmpty())
        return {};
    return [named](const SavedPlan& saved) {
        models::SupplementModel plan;
        plan.playerId = saved.playerId;
        plan.coachId = saved.coachId;
        plan.items = named;
        plan.notes = saved.notes;
        plan.startDate = saved.start;
        plan.duration = saved.days;
        plan.tenantId = saved.gymId;
        plan.updatedAt = toolkit::Clock::now();
        return plan.toMap();
    };
}

// The items as given, at least one (empty) item, each in its card.
void AssignSupplementsScreen::setItems(const QList<SupplementItem>& items) {
    m_items = items;
    if (m_items.isEmpty())
        m_items.append(SupplementItem{});
    rebuildRows();
}

// Builds one card per item afresh, each field showing its own item's value.
void AssignSupplementsScreen::rebuildRows() {
    // Takes items from the front until the column is empty; each layout item is deleted now, its
    // card later, after signals already queued.
    while (QLayoutItem* old = m_itemColumn->takeAt(0)) {
        if (QWidget* widget = old->widget())
            widget->deleteLater();
        delete old;
    }
    const double scale = this->scale();
    m_itemColumn->setSpacing(kit::space(2, scale));
    for (int i = 0; i < m_items.size(); ++i) {
        auto* card = new QFrame(m_itemsBox);
        const QString cardName = QStringLiteral("supplementCard%1").arg(i);
        card->setObjectName(cardName);
        card->setStyleSheet(
            kit::cardStyle(cardName, kit::CardLook{kit::white(), kit::purple(100), 12, 1}, scale));
        auto* grid = new QGridLayout(card);
        grid->setContentsMargins(kit::space(3, scale), kit::space(3, scale), kit::space(3, scale),
                                 kit::space(3, scale));
        grid->setHorizontalSpacing(kit::space(2, scale));
        grid->setVerticalSpacing(kit::space(2, scale));
        auto* badge = new QLabel(QString::number(i + 1), card);
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(kit::px(28, scale), kit::px(28, scale));
        badge->setFont(Theme::labelLarge(scale));
        // The radius is half the 28 side, so the badge is round.
        badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px;")
                                 .arg(kit::css(accent()), kit::css(kit::white()))
                                 .arg(kit::px(14, scale)));
        // Builds one line edit bound to the item field chosen by the member pointer, named for
        // example supplementDose0 for the first item's dose. Its text is given at creation, before
        // textChanged is connected, so building cards does not call rowsChanged.
        const auto field = [&](const char* name, const char* label, const QString& text,
                               QString SupplementItem::*property) {
            auto* edit = new QLineEdit(text, card);
            edit->setObjectName(QStringLiteral("%1%2").arg(QString::fromLatin1(name)).arg(i));
            edit->setPlaceholderText(toolkit::tr(QString::fromLatin1(label)));
            edit->setToolTip(edit->placeholderText());
            edit->setFont(Theme::bodyMedium(scale));
            edit->setMinimumHeight(kit::px(40, scale));
            edit->setStyleSheet(editorFieldStyle(scale));
            // The size check covers a signal from a card whose item was removed but which is still
            // waiting to be deleted.
            connect(edit, &QLineEdit::textChanged, this, [this, i, property](const QString& value) {
                if (i >= m_items.size())
                    return;
                m_items[i].*property = value;
                rowsChanged();
            });
            // Return in any field submits the whole form.
            connect(edit, &QLineEdit::returnPressed, this, [this] { submit(); });
            return edit;
        };
        QLineEdit* name =
            field("supplementName", "label_supplement_name", m_items[i].name, &SupplementItem::name);
        QLineEdit* dose = field("supplementDose", "label_dose", m_items[i].dose, &SupplementItem::dose);
        QLineEdit* timing =
            field("supplementTiming", "label_timing", m_items[i].timing, &SupplementItem::timing);
        auto* remove = new QToolButton(card);
        remove->setObjectName(QStringLiteral("removeSupplementButton%1").arg(i));
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(kit::textButtonStyle(kit::red(700), scale));
        remove->setIcon(kit::lineGlyphIcon(kit::LineGlyph::Close, kit::red(700), kit::px(20, scale)));
        remove->setIconSize(QSize(kit::px(20, scale), kit::px(20, scale)));
        remove->setToolTip(toolkit::tr(QStringLiteral("tooltip_delete")));
        remove->setAccessibleName(remove->toolTip());
        remove->setMinimumSize(kit::px(36, scale), kit::px(36, scale));
        // Hidden while there is a single item, matching the guard in removeItem.
        remove->setVisible(m_items.size() >= 2);
        connect(remove, &QToolButton::clicked, this, [this, i] { removeItem(i); });
        if (isTablet()) {
            // One row: the name twice as wide as the dose and the timing.
            grid->addWidget(badge, 0, 0);
            grid->addWidget(name, 0, 1);
            grid->addWidget(dose, 0, 2);
            grid->addWidget(timing, 0, 3);
            grid->addWidget(remove, 0, 4);
            grid->setColumnStretch(1, 2);
            grid->setColumnStretch(2, 1);
            grid->setColumnStretch(3, 1);
        } else {
            // Narrow layout: the name spans two columns beside the remove button, and dose and
            // timing share the row below equally.
            grid->addWidget(badge, 0, 0);
            grid->addWidget(name, 0, 1, 1, 2);
            grid->addWidget(remove, 0, 3);
            grid->addWidget(dose, 1, 1);
            grid->addWidget(timing, 1, 2);
            grid->setColumnStretch(1, 1);
            grid->setColumnStretch(2, 1);
        }
        m_itemColumn->addWidget(card);
    }
}

}  // namespace torvel::nutrition

#include "moc_assign_supplements_screen.cpp"
