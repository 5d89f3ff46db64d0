#pragma once
// Pieces the two PDF documents share: the Amiri faces, right-to-left text boxes, tables whose first
// column sits at the right edge, a page flow that breaks blocks over A4 pages and adds the page footers,
// QR codes, round logos and the file rules (safe names inside the documents folder, replacing the old file).
//
// Documents are drawn on a QPdfWriter at 72 dots per inch, so one painter unit is one PDF point.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QPdfWriter;

namespace torvel::pdf {

// A4 portrait with 2 cm margins on every side, in points.
inline constexpr double kPageWidth = 595.28;
inline constexpr double kPageHeight = 841.89;
inline constexpr double kMargin = 56.69;
inline constexpr double kContentWidth = kPageWidth - 2 * kMargin;
inline constexpr double kContentHeight = kPageHeight - 2 * kMargin;

// Registers "Amiri-Regular.ttf" and "Amiri-Bold.ttf" from `<assetsFolder>/fonts` with the font database
// (once per folder) and answers the family name. Throws std::runtime_error when either face cannot be
// loaded.
QString loadAmiri(const QString& assetsFolder);

// `name` with every character a file name cannot hold (path separators, the characters Windows forbids
// and control characters) replaced by "_".
QString safeFileName(const QString& name);

// Writes `bytes` to `path`, replacing an earlier file only once the new one is complete. Answers the
// error text on failure, nothing on success.
std::optional<QString> writeFile(const QString& path, const QByteArray& bytes);

struct TextStyle {
    double size = 9;
    bool bold = false;
    QColor color = Qt::black;
    Qt::Alignment alignment = Qt::AlignHCenter;  // horizontal, on the page (not mirrored)
};

// Measures and draws right-to-left paragraphs in one font family.
class TextPainter {
  public:
    explicit TextPainter(QString family) : m_family(std::move(family)) {}

    QFont font(const TextStyle& style) const;
    // Height of the text wrapped to `width`.
    double height(const QString& text, const TextStyle& style, double width) const;
    // Width of the text on one line.
    double naturalWidth(const QString& text, const TextStyle& style) const;
    // Draws the text wrapped to the rectangle's width, centred vertically in it.
    void draw(QPainter& painter, const QRectF& rect, const QString& text, const TextStyle& style) const;

  private:
    QString m_family;
};

// One cell of a table row: its text, its style and an optional label drawn at the cell's left edge.
struct TableCell {
    QString text;
    TextStyle style;
    QString leftLabel;
    TextStyle labelStyle;
};

struct TableStyle {
    std::vector<double> ratios;  // column widths, first column at the right edge
    double padding = 4;
    std::optional<QColor> border;  // drawn around every cell when set
    double borderWidth = 0.5;
};

// Rows of a table laid out right to left: the first cell is the rightmost column.
class TableLayout {
  public:
    TableLayout(const TextPainter& text, TableStyle style, double width);

    // Left edge and width of column `index`.
    std::pair<double, double> column(std::size_t index) const;
    double rowHeight(const std::vector<TableCell>& cells) const;
    void drawRow(QPainter& painter, const QRectF& rect, const std::vector<TableCell>& cells,
                 const std::optional<QColor>& background) const;

  private:
    const TextPainter& m_text;
    TableStyle m_style;
    std::vector<double> m_lefts;
    std::vector<double> m_widths;
};

// Lays blocks out from the top of the content area down, starting a new page when a block does not fit,
// then paints every page with its footer.
class PageFlow {
  public:
    using Painter = std::function<void(QPainter&, const QRectF&)>;
    using Footer = std::function<void(QPainter&, const QRectF&, int page, int pageCount)>;

    // `footerHeight` is kept free at the bottom of every page.
    explicit PageFlow(double footerHeight);

    double width() const { return kContentWidth; }
    double bodyHeight() const { return kContentHeight - m_footerHeight; }
    // Room left on the current page.
    double remaining() const { return bodyHeight() - m_y; }
    bool atPageTop() const { return m_y <= 0; }

    // Places a block of `height` at the cursor, first turning the page when it does not fit and the page
    // already holds something.
    QRectF place(double height, Painter painter);
    // Vertical space; dropped at the top of a page.
    void space(double height);
    void newPage();

    int pageCount() const { return static_cast<int>(m_pages.size()); }
    // Paints every page on the writer (a 72 dpi A4 writer with the 2 cm margins).
    void paint(QPdfWriter& writer, const Footer& footer) const;

  private:
    struct Block {
        QRectF rect;
        Painter painter;
    };
    double m_footerHeight;
    double m_y = 0;
    std::vector<std::vector<Block>> m_pages;
};

// A new A4 writer on `device` with the margins, 72 dpi, the title and the creator set.
void setUpWriter(QPdfWriter& writer, const QString& title);

// Draws the QR code of `text` filling the square `rect` (black modules, no quiet zone). Answers false when
// the text cannot be encoded.
bool drawQrCode(QPainter& painter, const QRectF& rect, const QString& text);

// Draws the image clipped to the circle inscribed in `rect`: filling the circle (`cover`) or fitted whole
// inside it.
void drawRoundImage(QPainter& painter, const QRectF& rect, const QImage& image, bool cover);

// `text` kept left to right inside right-to-left lines (dates, whose dashes would otherwise turn them
// around).
QString leftToRight(const QString& text);

// A page footer "الصفحة n من m", centred at the bottom of `rect`.
void drawPageNumber(QPainter& painter, const TextPainter& text, const QRectF& rect, int page, int count,
                    const TextStyle& style);
QString pageNumberText(int page, int count);

// The room a page-number footer in `style` takes at the bottom of every page (with 10 points above it),
// for the PageFlow of a document.
double pageNumberRoom(const TextPainter& text, const TextStyle& style);

// The pages of `flow` as PDF bytes titled `title`, each with its page number in `footerStyle`. Throws when
// the writer produces nothing.
QByteArray renderWithPageNumbers(const PageFlow& flow, const TextPainter& text, const QString& title,
                                 const TextStyle& footerStyle);

// Where a document went: the file's path, or why it could not be written.
struct SavedDocument {
    QString path;
    QString error;
};

// Writes `bytes` to `fileName` in the documents folder (replacing an earlier file); the caller opens it with
// the default application (UrlLauncher::openFile), which answers on a later turn.
SavedDocument saveToDocuments(const QString& fileName, const QByteArray& bytes);

// The grey rule under a document's header and the light grey of its table borders.
inline const QColor kDividerColor(0xBD, 0xBD, 0xBD);
inline const QColor kCellBorderColor(0xE0, 0xE0, 0xE0);

}  // namespace torvel::pdf
