#pragma once
// The folders the module writes into. Each getter answers an absolute path and makes sure the folder
// exists (an empty answer means it could not be made). Tests point any of them somewhere else.

#include <QString>

namespace platform::plugins {

class PlatformFolders {
  public:
    // The user's documents folder (PDF documents, the course-video cache).
    static QString documentsFolder();
    // The program's own data folder: GenericDataLocation + "/Torvel".
    static QString appDataFolder();
    // The program's own temporary folder: a private folder (0700) inside the system's, made for this run and
    // removed when it ends. Never the system's temporary folder itself, which every program shares.
    static QString temporaryFolder();

    // Replace one folder; an empty path goes back to the system's.
    static void setDocumentsFolder(const QString& path);
    static void setAppDataFolder(const QString& path);
    static void setTemporaryFolder(const QString& path);
    // Every folder back to the system's.
    static void reset();
};

}  // namespace platform::plugins
