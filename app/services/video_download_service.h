#pragma once
// A local copy of the exercise videos of the player's current course, in <documents>/course_videos. A
// new course empties the folder first; a video already on disk is never fetched again. A file only takes
// its final name once its download is complete, so whatever is in the folder is a whole video.

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>

namespace torvel {

// The file a video address is kept in: the last path segment of the address (percent-escapes decoded)
// reduced to its ASCII letters and digits, then ".mp4". An address that cannot be parsed or has no path
// segment is kept in "video_<hash of the whole address>.mp4", the same number for the same address.
QString videoFileNameFor(const QString& url);

class VideoDownloadService {
  public:
    static constexpr const char* kCachedProgramKey = "cached_program_id";
    static constexpr const char* kFolderName = "course_videos";

    // Makes the folder hold the videos of `programId`: forgets another course's videos, then downloads
    // each address not yet on disk, one after the other. Only web addresses (http, https) and addresses
    // of the app's own file store are fetched. Failures are written to the debug log and never reach the
    // caller. A sync that starts while another runs waits for it.
    static QCoro::Task<> syncCourseVideos(QString programId, QStringList videoUrls);

  private:
    static QString getDownloadDirectory();
    static QString getFileNameFromUrl(const QString& url);
    static QCoro::Task<> downloadMissingVideos(QStringList videoUrls);
    static void deleteAllVideos();
};

}  // namespace torvel
