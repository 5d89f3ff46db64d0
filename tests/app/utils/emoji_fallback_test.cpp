#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "platform/toolkit/theme.h"

// The invoice and the copy confirmations carry emoji; in the program's own font they must still draw as
// colour pictures, through the desktop's emoji font, and never as empty boxes.
TEST(EmojiFallback, EmojiInChangaTextDrawInColour) {
    platform::toolkit::Theme::registerFonts(QStringLiteral(TORVEL_SOURCE_ASSETS));
    QImage image(200, 80, QImage::Format_ARGB32);
    for (const QString& emoji : {QStringLiteral("📅"), QStringLiteral("💰"), QStringLiteral("✅")}) {
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setFont(platform::toolkit::Theme::bodyLarge(2.0));
            painter.setPen(Qt::black);
            painter.drawText(image.rect(), Qt::AlignCenter, emoji);
        }
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.hsvSaturation() > 80 && c.value() > 60)
                    ++coloured;
            }
        EXPECT_GT(coloured, 20) << emoji.toStdString() << " drew without colour";
    }
}
