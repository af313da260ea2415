#include "user_preferences.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace vantrel {
namespace {

constexpr std::string_view kFolderAndFile = "/vantrel-telemetry/preferences.ini";
constexpr std::string_view kFileHeader =
    "# vantrel-telemetry: what was chosen in the window. The program rewrites this file.\n";
constexpr std::size_t kChunkBytes = 64 * 1024;

// Closes on every way out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int Get() const { return m_fd; }
    // False when closing reports an error, which for a file just written means lost data.
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return home;
    }
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? std::size_t(suggested) : std::size_t{16384});
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

std::string_view WithoutTrailingSlashes(std::string_view folder) {
    while (!folder.empty() && folder.back() == '/') {
        folder.remove_suffix(1);
    }
    return folder;
}

// False on a read error, or when `fd` is not a regular file: a named pipe would wait for a
// writer, and a device may never end.
bool ReadWholeFile(int fd, UserPreferences& preferences) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    TableReader<UserPreferences> reader(UserPreferenceSettings(), preferences);
    std::vector<char> chunk(kChunkBytes);
    for (;;) {
        const ssize_t count = ::read(fd, chunk.data(), chunk.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return false;
        }
        if (count == 0) {
            reader.Finish();
            return true;
        }
        reader.Feed(std::string_view(chunk.data(), std::size_t(count)));
    }
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        bytes.remove_prefix(std::size_t(count));
    }
    return true;
}

// So that the rename itself survives a power cut; a failure here loses nothing written.
void SyncFolder(const std::filesystem::path& folder) {
    const FileDescriptor fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) {
        ::fsync(fd.Get());
    }
}

}  // namespace

SettingsTable<UserPreferences> UserPreferenceSettings() {
    static const std::array<SettingRow<UserPreferences>, 1> kRows{{
        // Device names come from the sound system and may hold blanks and any UTF-8.
        {"INPUT_DEVICE", kTextQuotedWhenNeeded, &UserPreferences::inputDevice, ""},
    }};
    return kRows;
}

std::string UserPreferencesPath(std::string_view xdgConfigHome, std::string_view home) {
    std::string folder;
    if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/') {
        folder = WithoutTrailingSlashes(xdgConfigHome);
    } else if (!home.empty() && home.front() == '/') {
        folder = WithoutTrailingSlashes(home);
        folder += "/.config";
    } else {
        return {};
    }
    return folder + std::string(kFolderAndFile);
}

std::string UserPreferencesPath() {
    const char* xdgConfigHome = std::getenv("XDG_CONFIG_HOME");
    return UserPreferencesPath(xdgConfigHome != nullptr ? xdgConfigHome : "", HomeFolder());
}

UserPreferences ReadUserPreferences(const std::string& path) {
    const UserPreferences defaults = DefaultValues(UserPreferenceSettings());
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) {
        return defaults;
    }
    // A file that fails half-way is not trusted for what it gave before the failure.
    UserPreferences preferences = defaults;
    return ReadWholeFile(fd.Get(), preferences) ? preferences : defaults;
}

// Written to a new file beside the old one, then renamed over it: a reader, or the next start
// after a crash, sees the old file or the new one, never a part of one.
bool WriteUserPreferences(const std::string& path, const UserPreferences& preferences) {
    if (path.empty()) {
        return false;
    }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
        if (error) {
            return false;
        }
    }
    std::string temporary = path + ".XXXXXX";
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.Get() < 0) {
        return false;
    }
    const std::string text =
        std::string(kFileHeader) + WriteSettings(UserPreferenceSettings(), preferences);
    const bool written = WriteAll(fd.Get(), text) && ::fsync(fd.Get()) == 0;
    if (!fd.Close() || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

}  // namespace vantrel
