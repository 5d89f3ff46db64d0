#pragma once
// A fixture whose program speaks the shipped languages: the translations from the assets installed as the
// program's localization for each test, and the layout left to right again afterwards.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>

#include "platform/plugins/preferences/preferences.h"
#include "platform/toolkit/localization.h"

class ShippedLanguagesTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::toolkit::Localization::setInstance(&m_localization); }
    void TearDown() override {
        platform::toolkit::Localization::setInstance(nullptr);
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    QTemporaryDir m_dir;
    platform::plugins::Preferences m_preferences{m_dir.filePath(QStringLiteral("prefs"))};
    platform::toolkit::Localization m_localization{QStringLiteral(TORVEL_ASSETS_DIR "/translations"),
                                                   m_preferences};
};
