#pragma once

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

// Caps the size of files this process may write, for as long as it lives, so that writes
// fail (as on a full disk) even when the tests run as root. Windows has no such limit;
// there supported() is false and the cap does nothing.
class FileSizeLimit
{
public:
#ifdef _WIN32
    static constexpr bool supported()
    {
        return false;
    }
    explicit FileSizeLimit(unsigned long long) {}
#else
    static constexpr bool supported()
    {
        return true;
    }
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
#endif

public:
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};
