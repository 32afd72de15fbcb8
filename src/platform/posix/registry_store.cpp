// The store file: where it lives, how it is read, and how a change replaces it.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/registry_store.h"

namespace pavlet::posix {
namespace {

constexpr char kStoreName[] = "/registry.dat";
constexpr char kNewName[] = "/registry.new";
constexpr char kLockName[] = "/registry.lock";

std::string StoreFolder() {
    if (const char* folder = std::getenv("PAVLET_REGISTRY"); folder && *folder) return folder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) return std::string(config) + "/pavlet";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/pavlet";
}

bool MakeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : m_descriptor(descriptor) {}
    ~FileDescriptor() {
        if (m_descriptor >= 0) ::close(m_descriptor);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

bool WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool ReadAll(int descriptor, std::string& bytes) {
    char block[16384];
    for (;;) {
        const ssize_t got = ::read(descriptor, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        bytes.append(block, static_cast<size_t>(got));
    }
}

}  // namespace

// What was read from the store, and how to tell whether the file has been replaced since.
struct RegistryStore::Snapshot {
    std::string folder;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};
    RegistryKey root;

    bool Matches(const std::string& where, const struct stat& status) const {
        return folder == where && device == status.st_dev && inode == status.st_ino && size == status.st_size &&
               changed.tv_sec == status.st_mtim.tv_sec && changed.tv_nsec == status.st_mtim.tv_nsec;
    }
};

RegistryStore& RegistryStore::Instance() {
    static RegistryStore* store = new RegistryStore;  // kept until the very end, for hosts' static destructors
    return *store;
}

std::shared_ptr<const RegistryStore::Snapshot> RegistryStore::Load(const std::string& folder) {
    const std::string path = folder + kStoreName;
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->folder = folder;
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0) {
        // No store yet is an empty registry; one that cannot be read is not.
        return errno == ENOENT ? snapshot : nullptr;
    }
    if (m_cached && m_cached->Matches(folder, status)) return m_cached;
    std::string text;
    if (!ReadAll(file.get(), text)) return nullptr;
    snapshot->device = status.st_dev;
    snapshot->inode = status.st_ino;
    snapshot->size = status.st_size;
    snapshot->changed = status.st_mtim;
    snapshot->root = ParseRegistry(text);
    m_cached = snapshot;
    return snapshot;
}

LONG RegistryStore::Save(const std::string& folder, const RegistryKey& root) {
    const std::string fresh = folder + kNewName;
    const std::string path = folder + kStoreName;
    {
        FileDescriptor file(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (file.get() < 0 || !WriteAll(file.get(), SerializeRegistry(root)) || ::fsync(file.get()) != 0) {
            ::unlink(fresh.c_str());
            return ERROR_CANTWRITE;
        }
    }
    // The rename is the moment of the change: before it readers see the old store, after it the new one.
    if (::rename(fresh.c_str(), path.c_str()) != 0) {
        ::unlink(fresh.c_str());
        return ERROR_CANTWRITE;
    }
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) ::fsync(directory.get());
    return ERROR_SUCCESS;
}

LONG RegistryStore::Read(const Reader& reader) {
    std::shared_ptr<const Snapshot> snapshot;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        snapshot = Load(StoreFolder());
    }
    return snapshot ? reader(snapshot->root) : ERROR_CANTREAD;
}

LONG RegistryStore::Write(const Writer& writer) {
    std::lock_guard<std::mutex> guard(m_lock);
    const std::string folder = StoreFolder();
    if (!MakeFolders(folder)) return ERROR_CANTWRITE;
    FileDescriptor lock(::open((folder + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.get() < 0) return ERROR_CANTWRITE;
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return ERROR_CANTWRITE;
    }
    // Read again under the lock: another process may have changed the store since this one last looked.
    const std::shared_ptr<const Snapshot> current = Load(folder);
    if (!current) return ERROR_CANTREAD;
    RegistryKey root = current->root;
    bool changed = false;
    LONG result = writer(root, changed);
    if (result == ERROR_SUCCESS && changed) {
        result = Save(folder, root);
        if (result == ERROR_SUCCESS) Load(folder);
    }
    return result;  // closing the lock file releases the lock
}

}  // namespace pavlet::posix
