#pragma once
// Makes this process's writes to regular files fail past a size, as on a full disk, for the lifetime of the
// object: the kernel answers EFBIG (the SIGXFSZ it would send is ignored meanwhile).

#include <signal.h>
#include <sys/resource.h>

namespace torvel::testing {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedHandler = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_saved.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::signal(SIGXFSZ, m_savedHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit m_saved{};
    sighandler_t m_savedHandler = SIG_DFL;
};

}  // namespace torvel::testing
