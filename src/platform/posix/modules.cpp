#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "pavlet/platform/encoding.h"
#include "pavlet/platform/file_io.h"
#include "pavlet/platform/own_module.h"
#include "platform/posix/errors.h"
#include "platform/posix/module.h"

namespace pavlet::posix {
namespace {

// The modules that are loaded, so that a freed or made-up handle is refused rather than followed.
class ModuleTable {
public:
    HMODULE Add(std::shared_ptr<Module> module) {
        const auto handle = reinterpret_cast<HMODULE>(module.get());
        const std::lock_guard guard(m_lock);
        m_modules[handle] = std::move(module);
        return handle;
    }

    std::shared_ptr<Module> Find(HMODULE handle) {
        const std::lock_guard guard(m_lock);
        const auto found = m_modules.find(handle);
        return found == m_modules.end() ? nullptr : found->second;
    }

    bool Remove(HMODULE handle) {
        const std::lock_guard guard(m_lock);
        return m_modules.erase(handle) == 1;
    }

private:
    std::mutex m_lock;
    std::map<HMODULE, std::shared_ptr<Module>> m_modules;  // guarded by m_lock
};

ModuleTable& Modules() {
    static auto* table = new ModuleTable;  // hosts may free packs while static objects are destroyed
    return *table;
}

std::string LibraryPath() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&BuiltInResources), &info) || !info.dli_fname) return {};
    char resolved[PATH_MAX];
    return realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
}

std::string ProgramPath() {
    char path[PATH_MAX];
    const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
    return size > 0 ? std::string(path, static_cast<size_t>(size)) : std::string();
}

bool IsNumber(const char* name) {
    return reinterpret_cast<uintptr_t>(name) <= 0xFFFF;
}

}  // namespace
}  // namespace pavlet::posix

namespace pavlet {

HMODULE LibraryModule() {
    static const HMODULE own = [] {
        std::shared_ptr<posix::Module> module = posix::Module::Parse(posix::BuiltInResources(), posix::LibraryPath());
        return module ? posix::Modules().Add(std::move(module)) : nullptr;
    }();
    return own;
}

}  // namespace pavlet

using namespace pavlet::posix;

HMODULE LoadLibraryA(const char* path) {
    if (!path) return Fail(ERROR_INVALID_PARAMETER), nullptr;
    const std::string native = pavlet::NativePath(path);
    const std::optional<std::string> content = pavlet::ReadWholeFile(native.c_str());
    if (!content) return Fail(ERROR_MOD_NOT_FOUND), nullptr;
    char resolved[PATH_MAX];
    std::shared_ptr<Module> module = Module::Parse(*content, realpath(native.c_str(), resolved) ? resolved : native);
    if (!module) return Fail(ERROR_BAD_EXE_FORMAT), nullptr;
    return Modules().Add(std::move(module));
}

BOOL FreeLibrary(HMODULE module) {
    if (module == pavlet::LibraryModule()) return TRUE;  // the library stays while it runs
    return Modules().Remove(module) ? TRUE : Fail(ERROR_INVALID_HANDLE);
}

DWORD GetModuleFileNameA(HMODULE module, char* path, DWORD size) {
    std::string name;
    if (!module) {
        name = ProgramPath();
    } else if (const auto found = Modules().Find(module)) {
        name = found->Path();
    } else {
        return Fail(ERROR_MOD_NOT_FOUND), 0;
    }
    if (!path || size == 0) return Fail(ERROR_INSUFFICIENT_BUFFER), 0;
    const size_t copied = std::min<size_t>(name.size(), size - 1);
    std::memcpy(path, name.data(), copied);
    path[copied] = '\0';
    if (copied < name.size()) return Fail(ERROR_INSUFFICIENT_BUFFER), size;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(copied);
}

int LoadStringA(HINSTANCE module, UINT id, char* buffer, int size) {
    if (!buffer || size <= 0) return Fail(ERROR_INVALID_PARAMETER), 0;
    buffer[0] = '\0';
    const auto found = Modules().Find(module);
    if (!found) return Fail(ERROR_INVALID_HANDLE), 0;
    const std::string* text = found->FindString(static_cast<WORD>(id));
    if (!text) return Fail(ERROR_RESOURCE_NAME_NOT_FOUND), 0;
    // A text that does not fit is cut before the last whole character.
    size_t length = 0;
    while (length < text->size()) {
        const size_t next = length + pavlet::CharacterSize(*text, length);
        if (next > static_cast<size_t>(size) - 1) break;
        length = next;
    }
    std::memcpy(buffer, text->data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

HRSRC FindResourceA(HMODULE module, const char* name, const char* type) {
    if (!IsNumber(name) || !IsNumber(type)) return Fail(ERROR_RESOURCE_NAME_NOT_FOUND), nullptr;
    const auto found = Modules().Find(module);
    if (!found) return Fail(ERROR_INVALID_HANDLE), nullptr;
    const auto number = [](const char* value) { return static_cast<WORD>(reinterpret_cast<uintptr_t>(value)); };
    const OpaqueResource* resource = found->FindResource(number(type), number(name));
    if (!resource) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return resource;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    return resource ? static_cast<DWORD>(resource->bytes.size()) : 0;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    return resource ? const_cast<char*>(resource->bytes.data()) : nullptr;
}
