#pragma once

#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace ve {

// Resource lookup through ordered search paths, plus the per-user writable folder.
// Thread-safe: texture decoders read files from worker threads.
class FileUtils {
public:
    static FileUtils* getInstance();

    // Folder that relative search paths hang from (default: the current directory).
    void setResourceRoot(const std::string& root);
    std::string getResourceRoot() const;
    // Whether the resources are the app's own copy, which it may change (the
    // default), or a folder only lent to it that must stay as it is (the
    // desktop player reads the source tree's).
    void setResourcesOwned(bool owned);
    bool areResourcesOwned() const;

    // Search paths relative to the resource root, or absolute; tried in order,
    // then the resource root itself.
    void setSearchPaths(const std::vector<std::string>& paths);
    void addSearchPath(const std::string& path, bool front = false);
    std::vector<std::string> getSearchPaths() const;

    // The full path of a resource, or "" when no search path has it. An absolute
    // name is returned as given when the file exists.
    std::string fullPathForFilename(const std::string& filename) const;
    // True for an existing regular file, given absolute or as a resource name.
    bool isFileExist(const std::string& filename) const;
    bool isDirectoryExist(const std::string& path) const;

    // Reads the whole file (absolute path or resource name). False, with one log
    // line, when it is missing or unreadable.
    bool getFileData(const std::string& filename, std::string& out) const;
    // "" when missing.
    std::string getStringFromFile(const std::string& filename) const;

    // Writes through a temporary file in the same folder, then renames it over
    // `path`, so readers see the old or the new contents, never a part. On any
    // failure (full disk, unwritable folder) the old file survives, the
    // temporary is removed, one line is logged and false is returned.
    bool writeFileAtomic(const std::string& path, const std::string& data, mode_t mode = 0644);
    bool removeFile(const std::string& path);
    // mkdir -p; true when the folder exists afterwards.
    bool createDirectories(const std::string& path, mode_t mode = 0755);

    // Ends in '/'. Default: $XDG_DATA_HOME/vesmora/, else ~/.local/share/vesmora/,
    // created (0700) on first use.
    std::string getWritablePath() const;
    // Tests and the desktop player point it elsewhere; "" restores the default.
    void setWritablePath(const std::string& path);

private:
    FileUtils();
    std::string resolveLocked(const std::string& filename) const;

    mutable std::mutex mutex_;
    std::string root_;
    bool resourcesOwned_ = true;
    std::vector<std::string> searchPaths_;
    mutable std::string writable_;
    mutable bool writableChecked_ = false;
};

}  // namespace ve
