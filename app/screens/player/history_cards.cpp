#include "app/screens/player/history_cards.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/screens/player/player_rules.h"
#include "app/utils/kit/colors.h"
#include "app/utils/kit/metrics.h"
#include "app/utils/tappable_frame.h"

namespace torvel::player {

FoldingCard foldingCard(const QString& badge, const QColor& badgeColor, const QString& title,
                        QWidget* subtitle, double scale, QWidget* parent) {
    auto* card = new QFrame(parent);
    auto* column = new QVBoxLayout(card);
    auto* head = new TappableFrame(card);
    head->setObjectName(QStringLiteral("historyCardHead"));
    auto* row = new QHBoxLayout(head);
    auto* icon = new QLabel(badge, head);
    icon->setAlignment(Qt::AlignCenter);
    icon->setFixedSize(kit::px(44, scale), kit::px(44, scale));
    icon->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px; font-size: %3px;")
                            .arg(kit::css(badgeColor, 0.1))
                            .arg(kit::px(22, scale))
                            .arg(kit::px(20, scale)));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout();
    auto* name = new QLabel(title, head);
    name->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1px;").arg(kit::px(16, scale)));
    texts->addWidget(name);
    if (subtitle != nullptr) {
        subtitle->setParent(head);
        texts->addWidget(subtitle, 0, Qt::AlignLeading);
    }
    row->addLayout(texts, 1);
    auto* arrow = new QLabel(QStringLiteral("⌄"), head);
    row->addWidget(arrow);
    for (QWidget* child : head->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    head->setMinimumHeight(kit::px(64, scale));
    column->addWidget(head);
    auto* bodyWidget = new QWidget(card);
    bodyWidget->setObjectName(QStringLiteral("historyCardBody"));
    auto* body = new QVBoxLayout(bodyWidget);
    bodyWidget->setVisible(false);
    column->addWidget(bodyWidget);
    head->setOnTap([bodyWidget] { bodyWidget->setVisible(!bodyWidget->isVisible()); });
    return {card, body};
}

QWidget* mealItem(const QString& label, const QString& text, const QColor& color, double scale) {
    if (text.isEmpty())
        return nullptr;
    auto* box = new QFrame();
    box->setObjectName(QStringLiteral("mealItem"));
    box->setStyleSheet(
        QStringLiteral("#mealItem { background: %1; border: 1px solid %2; border-radius: %3px; }")
            .arg(kit::css(color, 0.05), kit::css(color, 0.2))
            .arg(kit::px(10, scale)));
    auto* column = new QVBoxLayout(box);
    const int pad = kit::px(12, scale);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(kit::px(4, scale));
    auto* title = new QLabel(label, box);
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: %2px;")
                             .arg(kit::css(kit::readableOn(kit::white(), color)))
                             .arg(kit::px(14, scale)));
    column->addWidget(title);
    // The coach's text as he typed it, never read as markup, starting at the page's reading start.
    auto* body = new QLabel(inPageDirection(isolatedText(text), QGuiApplication::layoutDirection()), box);
    body->setObjectName(QStringLiteral("mealItemText"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setStyleSheet(
        QStringLiteral("color: %1; font-size: %2px;").arg(kit::css(kit::grey(900))).arg(kit::px(14, scale)));
    column->addWidget(body);
    return box;
}

QLabel* dateChip(const QString& text, const QColor& color, double scale) {
    auto* chip = new QLabel(QStringLiteral("📅 ") + text);
    chip->setObjectName(QStringLiteral("historyDates"));
    chip->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px; padding: %4px %5px; "
                                       "font-weight: 600; font-size: %6px;")
                            .arg(kit::css(color, 0.1), kit::css(color))
                            .arg(kit::px(8, scale))
                            .arg(kit::px(3, scale))
                            .arg(kit::px(8, scale))
                            .arg(kit::px(12, scale)));
    return chip;
}

}  // namespace torvel::player
