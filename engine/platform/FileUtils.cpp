/*
 * Finds resources on disk, reads them whole and replaces files atomically. Lookups go through
 * resolveLocked, which tries the search paths and then the resource root; getFileData opens what
 * it returns. The root, search paths and writable folder are shared between threads under mutex_,
 * while reads and writes of file contents run without the lock. Write, remove and folder calls
 * take paths as given and don't consult the search paths.
 */
#include "engine/platform/FileUtils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/Log.h"

namespace ve {
namespace {

// An empty path stays empty, since adding a slash would turn "here" into the file system root.
std::string withSlash(std::string p) {
    if (!p.empty() && p.back() != '/') p.push_back('/');
    return p;
}

// stat follows symbolic links, so a link to a regular file counts; folders and devices don't.
bool isRegularFile(const std::string& p) {
    struct stat st {};
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string defaultWritablePath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Only an absolute value is used; a relative one falls through to HOME. With "/data" the
    // result is "/data/vesmora/".
    if (xdg && *xdg == '/') return withSlash(xdg) + "vesmora/";
    const char* home = std::getenv("HOME");
    if (home && *home) return withSlash(home) + ".local/share/vesmora/";
    return "/tmp/vesmora/";
}

// "a/b.txt" gives "a", "b.txt" gives "." and "/b.txt" gives "/", so the result can always be
// opened as a folder name.
std::string dirName(const std::string& path) {
    auto pos = path.find_last_of('/');
    if (pos == std::string::npos) return ".";
    if (pos == 0) return "/";
    return path.substr(0, pos);
}

bool writeAll(int fd, const char* data, size_t len) {
    while (len > 0) {
        // write may take fewer bytes than asked: if 60 of 100 are taken, the next round offers the
        // remaining 40.
        ssize_t n = ::write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

FileUtils* FileUtils::getInstance() {
    static FileUtils* instance = new FileUtils();  // lives for the process; workers may still read at exit
    return instance;
}

FileUtils::FileUtils() = default;

void FileUtils::setResourceRoot(const std::string& root) {
    std::lock_guard lock(mutex_);
    root_ = root.empty() ? std::string() : withSlash(root);
}

std::string FileUtils::getResourceRoot() const {
    std::lock_guard lock(mutex_);
    return root_;
}

void FileUtils::setResourcesOwned(bool owned) {
    std::lock_guard lock(mutex_);
    resourcesOwned_ = owned;
}

bool FileUtils::areResourcesOwned() const {
    std::lock_guard lock(mutex_);
    return resourcesOwned_;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    std::lock_guard lock(mutex_);
    searchPaths_.clear();
    for (auto& p : paths) searchPaths_.push_back(withSlash(p));
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::lock_guard lock(mutex_);
    auto p = withSlash(path);
    if (front)
        searchPaths_.insert(searchPaths_.begin(), p);
    else
        searchPaths_.push_back(p);
}

std::vector<std::string> FileUtils::getSearchPaths() const {
    std::lock_guard lock(mutex_);
    return searchPaths_;
}

// The caller must hold mutex_, which isn't recursive, so nothing in here may call a method that
// locks it. With root "/app/" and search path "hd/", the name "a.png" is tried as "/app/hd/a.png"
// and then as "/app/a.png".
std::string FileUtils::resolveLocked(const std::string& filename) const {
    if (filename.empty()) return {};
    if (filename[0] == '/') return isRegularFile(filename) ? filename : std::string();
    for (auto& sp : searchPaths_) {
        // An empty search path is fine here: sp[0] then reads the terminating null, and the
        // candidate is the root plus the name.
        std::string candidate = (sp[0] == '/' ? sp : root_ + sp) + filename;
        if (isRegularFile(candidate)) return candidate;
    }
    std::string candidate = root_ + filename;
    return isRegularFile(candidate) ? candidate : std::string();
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    std::lock_guard lock(mutex_);
    return resolveLocked(filename);
}

bool FileUtils::isFileExist(const std::string& filename) const { return !fullPathForFilename(filename).empty(); }

bool FileUtils::isDirectoryExist(const std::string& path) const {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileUtils::getFileData(const std::string& filename, std::string& out) const {
    out.clear();
    // The lock is held only while the name is resolved, so a slow read doesn't block other
    // threads.
    std::string path = fullPathForFilename(filename);
    if (path.empty()) {
        log("FileUtils: file not found: %s", filename.c_str());
        return false;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        log("FileUtils: cannot open %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st {};
    // The size is just a hint to avoid regrowing; the loop reads until end of file, whatever fstat
    // reported.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            log("FileUtils: cannot read %s: %s", path.c_str(), std::strerror(errno));
            ::close(fd);
            // Drops the part already read, so a failed call leaves out empty.
            out.clear();
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

// An empty file and an unreadable one both give ""; callers that must tell them apart need
// getFileData.
std::string FileUtils::getStringFromFile(const std::string& filename) const {
    std::string s;
    getFileData(filename, s);
    return s;
}

bool FileUtils::writeFileAtomic(const std::string& path, const std::string& data, mode_t mode) {
    if (path.empty() || path.back() == '/') {
        log("FileUtils: cannot write to an empty file name");
        return false;
    }
    // The temporary sits beside the target because rename can't cross file systems.
    std::string tmpl = path + ".tmp.XXXXXX";
    // mkostemp fills in the X characters inside tmpl, so the rename and unlink below use the real
    // name.
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        log("FileUtils: cannot write %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    // mkostemp creates the file as 0600, so fchmod sets the wanted mode, unaffected by the umask.
    // The fsync comes before the rename so that a crash can't leave the new name on contents that
    // never reached the disk.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
    // Saved at once, because close may overwrite errno.
    int err = errno;
    // close can still report a failed write. An error from an earlier step takes precedence, as
    // that is the cause worth logging.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmpl.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmpl.c_str());
        log("FileUtils: cannot write %s: %s", path.c_str(), std::strerror(err));
        return false;
    }
    // Make the rename itself durable; a failure here leaves a complete file either way.
    int dfd = ::open(dirName(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool FileUtils::removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        // A file that is already gone returns false too, but without a log line.
        if (errno != ENOENT) log("FileUtils: cannot remove %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

bool FileUtils::createDirectories(const std::string& path, mode_t mode) {
    if (path.empty()) return false;
    std::string cur;
    size_t i = 0;
    // Creates each prefix in turn: "/a/b" gives an empty prefix, which is skipped, then "/a", then
    // "/a/b".
    while (i <= path.size()) {
        size_t next = path.find('/', i);
        if (next == std::string::npos) next = path.size();
        cur = path.substr(0, next);
        // EEXIST also comes back when a plain file has the name, hence the folder check after the
        // loop.
        if (!cur.empty() && ::mkdir(cur.c_str(), mode) != 0 && errno != EEXIST) {
            log("FileUtils: cannot create folder %s: %s", cur.c_str(), std::strerror(errno));
            return false;
        }
        i = next + 1;
    }
    if (!isDirectoryExist(path)) {
        log("FileUtils: %s is not a folder", path.c_str());
        return false;
    }
    return true;
}

std::string FileUtils::getWritablePath() const {
    std::string path;
    {
        std::lock_guard lock(mutex_);
        if (writable_.empty()) writable_ = defaultWritablePath();
        if (writableChecked_) return writable_;
        // Set before the folder is made, so one caller does the work and a failed attempt isn't
        // repeated on each call.
        writableChecked_ = true;
        path = writable_;
    }
    // Logged once; every later write into it reports its own failure.
    const_cast<FileUtils*>(this)->createDirectories(path.substr(0, path.size() - 1), 0700);
    return path;
}

void FileUtils::setWritablePath(const std::string& path) {
    std::lock_guard lock(mutex_);
    writable_ = path.empty() ? std::string() : withSlash(path);
    // Makes the next getWritablePath create the new folder.
    writableChecked_ = false;
}

}  // namespace ve
