// The add-gym form's rules without a window: the field messages, safe logo file names and the coverage of
// the coach app.

#include <gtest/gtest.h>

#include <QStringList>

#include "app/screens/admin/add_tenant_screen.h"

namespace {

// A named form case. edit turns on edit mode, where the password may be left blank. An empty
// string in expected means that field passes.
struct ValidationCase {
    const char* name;
    bool edit;
    torvel::TenantFormTexts texts;
    torvel::TenantFormErrors expected;
};

// A form that passes in both modes. Each case changes one field of it, so any message can only
// come from that field.
const torvel::TenantFormTexts kFilled{"Iron", "Owner", "a@b.c", "secret", "0770"};

// Copies kFilled and applies one change. The captureless generic lambdas below convert to this
// function pointer.
torvel::TenantFormTexts with(void (*change)(torvel::TenantFormTexts&)) {
    torvel::TenantFormTexts texts = kFilled;
    change(texts);
    return texts;
}

class FormValidationTest : public ::testing::TestWithParam<ValidationCase> {};

// Each field is compared on its own, so a failure names the message that differed.
TEST_P(FormValidationTest, AnswersTheFixedFieldMessages) {
    const auto errors = torvel::validateTenantForm(GetParam().texts, GetParam().edit);
    EXPECT_EQ(errors.brandName, GetParam().expected.brandName);
    EXPECT_EQ(errors.ownerName, GetParam().expected.ownerName);
    EXPECT_EQ(errors.email, GetParam().expected.email);
    EXPECT_EQ(errors.password, GetParam().expected.password);
    EXPECT_EQ(errors.phone, GetParam().expected.phone);
}

// The password is trimmed before its length is checked: six spaces and " 12345 " both fail on
// create. In edit mode an empty or all-space password passes, yet "abc" still fails, and "abcdef"
// shows six is the shortest accepted length.
INSTANTIATE_TEST_SUITE_P(
    Fields, FormValidationTest,
    ::testing::Values(
        ValidationCase{"allFilled", false, kFilled, {}},
        ValidationCase{"everythingEmpty",
                       false,
                       {},
                       {"Required", "Required", "Invalid Email", "Min 6 chars", "Required"}},
        ValidationCase{"emailWithoutAt",
                       false,
                       with([](auto& t) { t.email = "owner.gym"; }),
                       {"", "", "Invalid Email", "", ""}},
        ValidationCase{"shortPasswordCreate",
                       false,
                       with([](auto& t) { t.password = "12345"; }),
                       {"", "", "", "Min 6 chars", ""}},
        ValidationCase{"spacesArePaddingCreate",
                       false,
                       with([](auto& t) { t.password = "      "; }),
                       {"", "", "", "Min 6 chars", ""}},
        ValidationCase{"paddedShortPasswordCreate",
                       false,
                       with([](auto& t) { t.password = " 12345 "; }),
                       {"", "", "", "Min 6 chars", ""}},
        ValidationCase{"emptyPasswordEdit", true, with([](auto& t) { t.password = ""; }), {}},
        ValidationCase{"shortPasswordEdit",
                       true,
                       with([](auto& t) { t.password = "abc"; }),
                       {"", "", "", "Min 6 chars", ""}},
        ValidationCase{"spacesOnlyEdit", true, with([](auto& t) { t.password = "      "; }), {}},
        ValidationCase{"sixCharactersEdit", true, with([](auto& t) { t.password = "abcdef"; }), {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FileNameCase {
    const char* name;
    const char* picked;
    const char* expected;
};

class FileNameTest : public ::testing::TestWithParam<FileNameCase> {};

// Each case gives a picked file name and the exact name sanitizeStorageFileName must answer.
TEST_P(FileNameTest, PickedNameIsSafeInAStoragePath) {
    EXPECT_EQ(torvel::sanitizeStorageFileName(QString::fromUtf8(GetParam().picked)),
              QString::fromUtf8(GetParam().expected));
}

// Folder parts, including "..", are dropped, leaving the last segment. Each space or symbol
// becomes "_": "my logo (1)#?.png" has six, giving "my_logo__1___.png". A leading dot goes. A base
// with no kept characters becomes "logo", with any extension kept. An over-long base is cut with
// ".png" kept.
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameTest,
    ::testing::Values(FileNameCase{"plain", "logo.png", "logo.png"},
                      FileNameCase{"folderDropped", "/home/me/pics/brand.jpg", "brand.jpg"},
                      FileNameCase{"climbingUp", "../../etc/passwd", "passwd"},
                      FileNameCase{"spacesAndSymbols", "my logo (1)#?.png", "my_logo__1___.png"},
                      FileNameCase{"arabicName", "شعار.png", "logo.png"},
                      FileNameCase{"hiddenFile", ".secret.png", "secret.png"},
                      FileNameCase{"onlySymbols", "%%%", "logo"},
                      FileNameCase{"tooLong",
                                   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.png",
                                   "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                   "aaaaaaaaaaaaaaaaaaaaaaa.png"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CrmCoverageTest, FollowsSwitchAndChoice) {
    const QStringList chosen{QStringLiteral("North")};
    // With the first flag off the answer is empty whatever is chosen. With both flags on it is
    // {"All"}. With only the first on it is the chosen list, which may be empty.
    EXPECT_EQ(torvel::crmCoverage(false, true, chosen), QStringList());
    EXPECT_EQ(torvel::crmCoverage(true, true, chosen), QStringList{QStringLiteral("All")});
    EXPECT_EQ(torvel::crmCoverage(true, false, chosen), chosen);
    EXPECT_EQ(torvel::crmCoverage(true, false, {}), QStringList());
}

}  // namespace
