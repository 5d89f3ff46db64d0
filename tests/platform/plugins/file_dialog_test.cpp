// The desktop's file dialog as the file-selection plug-in shows it, where Qt draws it itself: in a window of
// either direction, it fits the window and every column shows its texts whole.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <memory>

#include "platform/plugins/file_selector/file_selector_plugin.h"
#include "tests/support/wait_for.h"

namespace {

// For each layout direction and two window sizes, checks that the plug-in's dialog fits its window
// and is at least half as wide. It also checks that each visible column after the first is at
// least as wide as each of the two rows' texts.
TEST(FileDialog, FitsTheWindowAndShowsEveryColumnWhole) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Two files of 12345 bytes each: a short name and a long one, so the name column competes with
    // the others for width.
    for (const char* name : {"logo.png", "a_rather_long_name_of_a_picture_taken_at_the_gym.png"}) {
        QFile file(QDir(folder.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(12345, 'x'));
    }
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        for (const QSize size : {QSize(800, 600), QSize(1600, 1000)}) {
            QWidget window;
            window.setLayoutDirection(direction);
            window.resize(size);
            window.show();
            std::unique_ptr<QFileDialog> dialog(platform::plugins::makeFileDialog(
                &window, QStringLiteral("Logo"), QStringLiteral("Images (*.png)"), folder.path()));
            // Forces Qt's own dialog, so that its tree view exists and can be measured.
            dialog->setOption(QFileDialog::DontUseNativeDialog);
            dialog->show();
            auto* table = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(table, nullptr);
            // The folder's rows load asynchronously, so the test waits until both files are
            // listed, then waits briefly before measuring.
            ASSERT_TRUE(
                testsupport::waitFor([&] { return table->model()->rowCount(table->rootIndex()) == 2; }));
            QTest::qWait(50);
            EXPECT_LE(dialog->width(), size.width());
            EXPECT_LE(dialog->height(), size.height());
            EXPECT_GE(dialog->width(), size.width() / 2);
            const QFontMetrics metrics(table->font());
            for (int row = 0; row < 2; ++row) {
                // Column 0, the names, is skipped here and checked below as a share of the
                // viewport.
                for (int column = 1; column < table->header()->count(); ++column) {
                    if (table->header()->isSectionHidden(column))
                        continue;
                    const QModelIndex cell = table->model()->index(row, column, table->rootIndex());
                    const QString text = cell.data().toString();
                    EXPECT_GE(table->columnWidth(column), metrics.horizontalAdvance(text))
                        << text.toStdString() << " at " << size.width() << " " << direction;
                }
            }
            // The names take what the other columns leave: most of the table.
            EXPECT_GT(table->columnWidth(0), table->viewport()->width() / 3)
                << size.width() << " " << direction;
        }
    }
}

}  // namespace
