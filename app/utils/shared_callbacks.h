#pragma once
// Small pieces of behaviour that many screens share: the batched commit of long cascades, dialog results,
// busy indicators, the way back to sign-in, the language choices and the form validators.

#include <qcoro/qcorotask.h>
#include <QColor>
#include <QList>
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/plugins/cloud_store/client/document_store.h"

class QDialog;
class QWidget;

namespace torvel {

// The write batches of one cascade (deletions and updates queued one by one). After queuing each
// operation the cascade calls `counted()` and awaits `commitIfNeeded()`; once it has queued its last one it
// awaits `commitRest()`. No batch ever holds more than 400 operations, and an earlier batch is committed
// before a later one is filled. A failed commit throws; batches committed before it stay committed.
class CascadeBatch {
  public:
    static constexpr int kOperationsPerBatch = 400;

    cloud::WriteBatch& batch() { return m_batch; }
    int operationCount() const { return m_count; }
    void counted() { ++m_count; }

    // Commits the current batch and starts a new one when it holds 400 operations or more.
    QCoro::Task<> commitIfNeeded();
    // Commits what is left (0 to 399 operations).
    QCoro::Task<> commitRest();

    // The size of every batch committed so far, in order.
    const std::vector<std::size_t>& committedBatchSizes() const { return m_committed; }

  private:
    QCoro::Task<> commitCurrent();

    cloud::WriteBatch m_batch = cloud::Store::instance().batch();
    int m_count = 0;
    std::vector<std::size_t> m_committed;
};

// Confirmation dialogs: close with true, with false; any dialog, sheet or page: close without a result.
void confirmYes(QDialog* dialog);
void confirmNo(QDialog* dialog);
void closeDialog(QWidget* dialogOrPage);

// A centred progress ring in the theme's primary colour, and a white one for dark or image areas.
QWidget* buildBusySpinner(QWidget* parent = nullptr, double scale = 1.0);
QWidget* buildWhiteSpinner(QWidget* parent = nullptr, double scale = 1.0);
// A white error icon for an image that could not be loaded.
QWidget* buildImageErrorIcon(QWidget* parent = nullptr, double scale = 1.0);

// The route test that removes every other route when the sign-in screen is pushed.
inline bool removeAllRoutes(const QWidget*) {
    return false;
}
inline bool returnTrue() {
    return true;
}

// Switches between Arabic and English: "en" when the current language is "ar", "ar" otherwise.
void toggleLanguage();
// Close the language sheet, then switch.
void chooseEnglish(QWidget* sheet);
void chooseArabic(QWidget* sheet);
// The language code of a locale name, with retired codes mapped to their current form ("iw" → "he").
QString languageCodeOf(const QString& locale);

// The paging state of a list that loads page after page, and its reset on refresh: an empty list, no
// last document (so the next page never continues from an old cursor), more pages to come, not loading.
template <typename Item>
struct PagingState {
    QList<Item> items;
    std::optional<cloud::DocumentSnapshot> lastDocument;
    bool hasMore = true;
    bool isLoading = false;
};

template <typename Item>
void resetPaging(PagingState<Item>& state) {
    state.items.clear();
    state.lastDocument.reset();
    state.hasMore = true;
    state.isLoading = false;
}

// One meal of a diet plan: its label in the meal's colour over the text, on a faint tint of the colour;
// an empty box when the text is empty.
QWidget* buildMealItem(const QString& label, const QString& text, const QColor& color, double scale,
                       QWidget* parent = nullptr);

// Form validation: the translated "val_required" for an empty text, an empty answer otherwise.
QString requiredValidator(const QString& text);
inline bool isNotEmptyText(const QString& text) {
    return !text.isEmpty();
}

}  // namespace torvel
