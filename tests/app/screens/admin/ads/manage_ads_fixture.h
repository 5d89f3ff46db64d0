#pragma once
// The advertisement manager on the administrator's backend, with the relay pointed at the fake messaging
// service, a picture the image picker hands over, and helpers that drive the editor dialog.

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <functional>
#include <vector>

#include "app/screens/admin/manage_ads_screen.h"
#include "app/utils/image_picker.h"
#include "tests/app/screens/admin/ads/campaign_fixture.h"
#include "tests/support/wait_for.h"

class ManageAdsTest : public CampaignFixture {
  protected:
    void SetUp() override {
        CampaignFixture::SetUp();
        if (HasFatalFailure())
            return;
        QImage picture(64, 40, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        m_picture = m_dir.filePath(QStringLiteral("poster.png"));
        ASSERT_TRUE(picture.save(m_picture));
        torvel::setImagePickerForTesting([this](QWidget*) { return m_picked; });
    }
    void TearDown() override {
        torvel::setImagePickerForTesting({});
        torvel::ManageAdsScreen::setDialogDriverForTesting({});
        CampaignFixture::TearDown();
    }

    torvel::ManageAdsScreen* open() {
        auto* screen = new torvel::ManageAdsScreen();
        m_navigator->push(screen);
        EXPECT_TRUE(
            testsupport::waitFor([&] { return screen->hasArrived() && screen->gymChoices().size() > 0; }));
        return screen;
    }

    // Fills the dialog through `fill` and confirms it (or cancels when `confirm` is false).
    void answerDialog(std::function<void(torvel::AdEditorDialog*)> fill, bool confirm = true) {
        torvel::ManageAdsScreen::setDialogDriverForTesting([fill, confirm](torvel::AdEditorDialog* dialog) {
            if (fill)
                fill(dialog);
            (confirm ? dialog->confirmButton() : dialog->cancelButton())->click();
        });
    }

    static void type(QLineEdit* edit, const QString& text) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    std::vector<cloud::DocumentSnapshot> ads() {
        return await(cloud::Store::instance().collection("ads").get()).documents;
    }

    QString m_picture;
    QString m_picked;
};
