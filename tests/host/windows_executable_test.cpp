// Reads the Windows program of the cross build (host/windows) as Windows would load it: a 64-bit GUI
// executable that needs no DLL beside it, with its icon, manifest and version block among its resources.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QXmlStreamReader>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Resource types, as the system numbers them.
constexpr std::uint32_t kIcon = 3;
constexpr std::uint32_t kGroupIcon = 14;
constexpr std::uint32_t kVersion = 16;
constexpr std::uint32_t kManifest = 24;

// Reads a little-endian 16-bit value and throws out_of_range instead of reading past the buffer.
// read32 is built from two of these, so it gets the same check.
std::uint32_t read16(const QByteArray& bytes, std::size_t at) {
    if (at + 2 > static_cast<std::size_t>(bytes.size()))
        throw std::out_of_range("read past the end");
    auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
    return p[0] | (p[1] << 8);
}

std::uint32_t read32(const QByteArray& bytes, std::size_t at) {
    return read16(bytes, at) | (read16(bytes, at + 2) << 16);
}

// A PE image's headers and resources, read from the file.
struct PeImage {
    // Header fields kept as read, for the tests to compare.
    std::uint32_t machine = 0;
    std::uint32_t magic = 0;
    std::uint32_t subsystem = 0;
    std::set<std::string> importedLibraries;  // upper case
    // type -> id -> data (the first language of each)
    std::map<std::uint32_t, std::map<std::uint32_t, QByteArray>> resources;

    // Returns an empty array when either the type or the id is absent, so callers check isEmpty or
    // size.
    QByteArray resource(std::uint32_t type, std::uint32_t id) const {
        auto byType = resources.find(type);
        if (byType == resources.end())
            return {};
        auto byId = byType->second.find(id);
        return byId == byType->second.end() ? QByteArray() : byId->second;
    }
};

// A section's relative virtual address, its extent (the larger of virtual and raw size) and where
// its data starts in the file.
struct Section {
    std::uint32_t address, size, fileOffset;
};

class PeReader {
  public:
    explicit PeReader(QByteArray file) : m_file(std::move(file)) {}

    // Walks the headers in file order. The DOS header's field at 0x3C points to the PE signature,
    // the file header follows it, and the optional header starts 24 bytes after the signature.
    // Only PE32+ is accepted, because the offsets used below (subsystem at 68, data directories at
    // 112) hold for that layout.
    PeImage read() {
        PeImage image;
        if (m_file.left(2) != "MZ")
            throw std::runtime_error("no DOS header");
        std::uint32_t pe = read32(m_file, 0x3C);
        if (m_file.mid(pe, 4) != QByteArray("PE\0\0", 4))
            throw std::runtime_error("no PE signature");
        image.machine = read16(m_file, pe + 4);
        std::uint32_t sectionCount = read16(m_file, pe + 6);
        std::uint32_t optionalSize = read16(m_file, pe + 20);
        std::uint32_t optional = pe + 24;
        image.magic = read16(m_file, optional);
        if (image.magic != 0x20B)
            throw std::runtime_error("not a PE32+ image");
        image.subsystem = read16(m_file, optional + 68);
        std::uint32_t directories = optional + 112;
        // Data directories are 8 bytes each, address then size; entry 1 is the import table and
        // entry 2 the resource table.
        std::uint32_t importTable = read32(m_file, directories + 8 * 1);
        std::uint32_t resourceTable = read32(m_file, directories + 8 * 2);

        // The section table follows the optional header, whose size comes from the file header
        // rather than a fixed length.
        std::uint32_t sectionTable = optional + optionalSize;
        for (std::uint32_t i = 0; i < sectionCount; ++i) {
            // Each section header is 40 bytes: virtual size at 8, address at 12, raw size at 16,
            // raw data offset at 20.
            std::uint32_t at = sectionTable + 40 * i;
            m_sections.push_back({read32(m_file, at + 12),
                                  std::max(read32(m_file, at + 8), read32(m_file, at + 16)),
                                  read32(m_file, at + 20)});
        }

        // Import descriptors are 20 bytes with the library name's address at 12, and the list ends
        // at a descriptor whose name address is zero. Names are stored upper case so the later
        // comparison ignores case.
        for (std::uint32_t entry = offsetOf(importTable); read32(m_file, entry + 12) != 0; entry += 20)
            image.importedLibraries.insert(
                textAt(offsetOf(read32(m_file, entry + 12))).toUpper().toStdString());

        // With no resource directory, resources stays empty and every lookup returns an empty
        // array.
        if (resourceTable != 0)
            readResources(image, offsetOf(resourceTable));
        return image;
    }

  private:
    // Maps a virtual address to a file offset through the section containing it. An address in no
    // section throws, which the suite setup turns into a failure.
    std::uint32_t offsetOf(std::uint32_t address) const {
        for (const Section& section : m_sections) {
            if (address >= section.address && address < section.address + section.size)
                return address - section.address + section.fileOffset;
        }
        throw std::runtime_error("address outside every section");
    }

    // Reads a NUL-terminated Latin-1 string starting at a file offset.
    QString textAt(std::uint32_t offset) const {
        int end = m_file.indexOf('\0', offset);
        return QString::fromLatin1(m_file.mid(offset, end - static_cast<int>(offset)));
    }

    // The three levels of the resource tree: type, id, language; offsets count from the tree's root.
    // Named entries are skipped.
    void readResources(PeImage& image, std::uint32_t root) {
        // For each type and id, the leaf of the first language holds the data's address at 0 and
        // its size at 4.
        for (auto [type, types] : entries(root)) {
            for (auto [id, ids] : entries(root + types)) {
                auto languages = entries(root + ids);
                if (languages.empty())
                    continue;
                std::uint32_t leaf = root + languages.front().second;
                image.resources[type][id] =
                    m_file.mid(offsetOf(read32(m_file, leaf)), read32(m_file, leaf + 4));
            }
        }
    }

    // A directory's numbered entries: (id, offset of what it points to).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries(std::uint32_t directory) const {
        // A directory has a 16-byte header with the named count at 12 and the numbered count at
        // 14, followed by 8-byte entries with the named ones first. The loop therefore skips them:
        // with 1 named and 2 numbered it reads entries 1 and 2, at directory + 24 and + 32.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        std::uint32_t named = read16(m_file, directory + 12);
        std::uint32_t numbered = read16(m_file, directory + 14);
        for (std::uint32_t i = named; i < named + numbered; ++i) {
            std::uint32_t at = directory + 16 + 8 * i;
            // The high bit of the second field marks a subdirectory; masking it leaves the offset
            // from the tree's root, which readResources adds back.
            out.emplace_back(read32(m_file, at), read32(m_file, at + 4) & 0x7FFFFFFF);
        }
        return out;
    }

    QByteArray m_file;
    std::vector<Section> m_sections;
};

// A node of the version block: a key, a value and children.
struct VersionNode {
    QString key;
    QByteArray value;
    // True when the node's type field is 1, meaning its value length counts 16-bit characters
    // instead of bytes.
    bool text = false;
    std::vector<VersionNode> children;

    // Returns the first child whose key matches ignoring case, or nullptr.
    const VersionNode* child(const QString& name) const {
        for (const auto& node : children) {
            if (node.key.compare(name, Qt::CaseInsensitive) == 0)
                return &node;
        }
        return nullptr;
    }

    // Decodes the value as UTF-16 and cuts at the first NUL, since stored strings end with one.
    QString textValue() const {
        QString out =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(value.constData()), value.size() / 2);
        return out.left(out.indexOf(QChar(0)) < 0 ? out.size() : out.indexOf(QChar(0)));
    }
};

// Rounds up to a multiple of 4, the alignment of every key, value and child: 37 becomes 40 and 40
// stays 40.
std::size_t aligned(std::size_t at) {
    return (at + 3) & ~std::size_t(3);
}

// Reads one node and its children recursively; the length at 0 covers the node with all its
// children, so it bounds them. For the root, the key VS_VERSION_INFO has 15 characters and ends at
// 6 + 30 = 36. The NUL brings the cursor to 38, and alignment puts the value at 40.
VersionNode readVersionNode(const QByteArray& block, std::size_t at) {
    VersionNode node;
    std::size_t end = at + read16(block, at);
    std::uint32_t valueLength = read16(block, at + 2);
    node.text = read16(block, at + 4) == 1;
    std::size_t cursor = at + 6;
    while (read16(block, cursor) != 0) {
        node.key.append(QChar(static_cast<char16_t>(read16(block, cursor))));
        cursor += 2;
    }
    cursor = aligned(cursor + 2);
    // A text value's length counts characters, so it is doubled to bytes; the copy is also clipped
    // to the node's end.
    std::size_t valueBytes = node.text ? 2 * valueLength : valueLength;
    node.value = block.mid(cursor, std::min(valueBytes, end - cursor));
    cursor = aligned(cursor + valueBytes);
    // Children follow the value while a full 6-byte header still fits before the node's end. Each
    // child's own length, aligned, gives the next child's start.
    while (cursor + 6 <= end) {
        node.children.push_back(readVersionNode(block, cursor));
        cursor = aligned(cursor + read16(block, cursor));
    }
    return node;
}

class WindowsExecutable : public ::testing::Test {
  protected:
    // Reads and parses the executable once for the whole suite. A parse error fails here and
    // leaves s_image empty, so every test stops at its own ASSERT_TRUE(s_image).
    static void SetUpTestSuite() {
        QFile file(QStringLiteral(KORVANE_EXE_PATH));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << KORVANE_EXE_PATH << " was not built";
        try {
            s_image = PeReader(file.readAll()).read();
        } catch (const std::exception& error) {
            FAIL() << KORVANE_EXE_PATH << ": " << error.what();
        }
    }

    static inline std::optional<PeImage> s_image;
};

}  // namespace

TEST_F(WindowsExecutable, IsA64BitGuiProgramThatNeedsOnlySystemLibraries) {
    ASSERT_TRUE(s_image);
    EXPECT_EQ(s_image->machine, 0x8664u) << "x86-64";
    EXPECT_EQ(s_image->subsystem, 2u) << "the Windows GUI subsystem, so no console opens with it";

    // The C and C++ runtimes are linked in; nothing of Qt, MinGW or the engine is needed beside it.
    const std::set<std::string> system = {"KERNEL32.DLL", "USER32.DLL",  "GDI32.DLL",
                                          "ADVAPI32.DLL", "SHELL32.DLL", "OLE32.DLL",
                                          "DWMAPI.DLL",   "SHCORE.DLL",  "MSVCRT.DLL"};
    // An empty import list would let the loop below pass without checking anything.
    EXPECT_FALSE(s_image->importedLibraries.empty());
    // Besides the listed system libraries, any name starting with API-MS-WIN- is accepted.
    for (const std::string& library : s_image->importedLibraries)
        EXPECT_TRUE(system.count(library) || library.rfind("API-MS-WIN-", 0) == 0) << library;
}

TEST_F(WindowsExecutable, IconGroup101HoldsSix32BitImagesFrom256Down) {
    ASSERT_TRUE(s_image);
    // The group's 6-byte header has the resource type at 2 and the image count at 4; 14-byte
    // entries follow it.
    QByteArray group = s_image->resource(kGroupIcon, 101);
    ASSERT_GE(group.size(), 6);
    EXPECT_EQ(read16(group, 2), 1u) << "an icon, not a cursor";
    ASSERT_EQ(read16(group, 4), 6u);

    const std::uint32_t sides[] = {256, 128, 64, 48, 32, 16};
    for (int i = 0; i < 6; ++i) {
        std::size_t entry = 6 + 14 * i;
        // Width is one byte, so 256 is stored as 0 and mapped back before comparing.
        std::uint32_t side = static_cast<unsigned char>(group[int(entry)]);
        EXPECT_EQ(side == 0 ? 256u : side, sides[i]) << "image " << i;
        EXPECT_EQ(read16(group, entry + 6), 32u) << "bits per pixel of image " << i;

        // The image itself: PNG for the largest, a bitmap of twice the height (colour and mask) for the rest.
        QByteArray icon = s_image->resource(kIcon, read16(group, entry + 12));
        // The group entry gives the image's byte size at 8 and its icon resource id at 12; the
        // icon resource must be exactly that size.
        ASSERT_EQ(static_cast<std::uint32_t>(icon.size()), read32(group, entry + 8)) << "image " << i;
        if (icon.startsWith("\x89PNG")) {
            // Bytes 16 to 19 of a PNG hold its width, big-endian.
            EXPECT_EQ(icon.mid(16, 4), QByteArray("\0\0\1\0", 4)) << "PNG width 256";
        } else {
            // A bitmap image starts with a header holding the width at 4, the height at 8 (colour
            // plus mask, so twice the side) and the bits per pixel at 14.
            EXPECT_EQ(read32(icon, 4), sides[i]);
            EXPECT_EQ(read32(icon, 8), 2 * sides[i]);
            EXPECT_EQ(read16(icon, 14), 32u);
        }
    }
}

TEST_F(WindowsExecutable, ManifestAsksForPerMonitorDpiAndNamesWindows10) {
    ASSERT_TRUE(s_image);
    QByteArray manifest = s_image->resource(kManifest, 1);
    ASSERT_FALSE(manifest.isEmpty()) << "the manifest the system reads when the process starts";

    // Attributes are keyed as element@attribute, so a later element with the same name and
    // attribute overwrites an earlier one; only dpiAwareness also keeps its text.
    std::map<QString, QString> found;  // element or element@attribute -> text
    QXmlStreamReader xml(manifest);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        for (const auto& attribute : xml.attributes())
            found[name + "@" + attribute.name().toString()] = attribute.value().toString();
        if (name == "dpiAwareness")
            found[name] = xml.readElementText().trimmed();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(found["dpiAwareness"].toStdString(), "PerMonitorV2");
    EXPECT_EQ(found["supportedOS@Id"].toStdString(), "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}");
    EXPECT_EQ(found["requestedExecutionLevel@level"].toStdString(), "asInvoker");
    EXPECT_EQ(found["requestedExecutionLevel@uiAccess"].toStdString(), "false");
}

TEST_F(WindowsExecutable, VersionBlockNamesTheProgramAndItsVersion) {
    ASSERT_TRUE(s_image);
    QByteArray block = s_image->resource(kVersion, 1);
    ASSERT_FALSE(block.isEmpty());
    VersionNode root = readVersionNode(block, 0);
    EXPECT_EQ(root.key.toStdString(), "VS_VERSION_INFO");

    // The numeric version: 1.0.1, build 8.
    ASSERT_GE(root.value.size(), 52);
    // Each version is two 32-bit values with the major part in the high word and the minor in the
    // low word: 0x00010000 reads 1.0 and 0x00010008 reads 1 and 8.
    EXPECT_EQ(read32(root.value, 0), 0xFEEF04BDu);
    EXPECT_EQ(read32(root.value, 8), 0x00010000u) << "file version 1.0";
    EXPECT_EQ(read32(root.value, 12), 0x00010008u) << "file version .1.8";
    EXPECT_EQ(read32(root.value, 16), 0x00010000u) << "product version 1.0";
    EXPECT_EQ(read32(root.value, 20), 0x00010008u) << "product version .1.8";

    const VersionNode* strings = root.child("StringFileInfo");
    ASSERT_NE(strings, nullptr);
    // The table name is the language then the code page in hex; 04E4 is 1252.
    const VersionNode* english = strings->child("040904E4");
    ASSERT_NE(english, nullptr) << "US English, code page 1252";
    const std::map<QString, QString> expected = {
        {"CompanyName", "com.norbexa"}, {"FileDescription", "korvane"},      {"InternalName", "korvane"},
        {"ProductName", "korvane"},     {"OriginalFilename", "korvane.exe"}, {"FileVersion", "1.0.1+8"},
        {"ProductVersion", "1.0.1+8"},
    };
    for (const auto& [key, value] : expected) {
        const VersionNode* entry = english->child(key);
        ASSERT_NE(entry, nullptr) << key.toStdString();
        EXPECT_EQ(entry->textValue().toStdString(), value.toStdString()) << key.toStdString();
    }

    const VersionNode* variables = root.child("VarFileInfo");
    ASSERT_NE(variables, nullptr);
    const VersionNode* translation = variables->child("Translation");
    ASSERT_NE(translation, nullptr);
    // The translation value is one pair of 16-bit numbers, language then code page, which must
    // match the string table's name.
    ASSERT_EQ(translation->value.size(), 4);
    EXPECT_EQ(read16(translation->value, 0), 0x0409u);
    EXPECT_EQ(read16(translation->value, 2), 1252u);
}
