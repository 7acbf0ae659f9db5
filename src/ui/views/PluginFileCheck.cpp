#include "ui/views/PluginFileCheck.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvalen {

namespace {

using Header = ElfW(Ehdr);
using Section = ElfW(Shdr);
using Symbol = ElfW(Sym);

/// A descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int fd() const { return fd_; }
    /// Holds fd from now on, closing the one held until now.
    void reset(int fd) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = fd;
    }
    /// Hands the descriptor over: this object no longer closes it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

/// A whole file mapped for reading, unmapped when it goes.
class FileBytes {
public:
    FileBytes(int fd, std::size_t size) : size_(size) {
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        bytes_ = mapped == MAP_FAILED ? nullptr : mapped;
    }
    ~FileBytes() {
        if (bytes_ != nullptr) {
            munmap(bytes_, size_);
        }
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    /// Null when the file could not be mapped.
    const unsigned char* bytes() const { return static_cast<const unsigned char*>(bytes_); }
    std::size_t size() const { return size_; }

private:
    void* bytes_;
    std::size_t size_;
};

/// True when no one but this user (and root) may change what the attributes describe: owned by this user
/// or root, not writable by others, and writable by its group only when that is this user's own group.
bool onlyThisUserMayWrite(const struct stat& info) {
    const bool owner = info.st_uid == getuid() || info.st_uid == 0;
    const bool group = (info.st_mode & S_IWGRP) == 0 || info.st_gid == getgid();
    return owner && group && (info.st_mode & S_IWOTH) == 0;
}

/// The rule for a folder above the file's own: the same, or sticky and this user's or root's. Others may
/// add to a sticky folder (as to /tmp) but may not rename or remove what they do not own, and the next
/// folder down (or the file's own) must itself be this user's or root's to pass.
bool onlyThisUserMayReplaceWithin(const struct stat& info) {
    const bool sticky = (info.st_mode & S_ISVTX) != 0 && (info.st_uid == getuid() || info.st_uid == 0);
    return sticky || onlyThisUserMayWrite(info);
}

/// The running program's own ELF header, which the plug-in's must match; false when it cannot be read.
bool programHeader(Header& header) {
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const ssize_t got = pread(fd, &header, sizeof header, 0);
    close(fd);
    return got == static_cast<ssize_t>(sizeof header);
}

/// True when [offset, offset + count * size) lies within a file of fileSize bytes.
bool within(std::size_t fileSize, std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
    if (offset > fileSize || (size != 0 && count > (fileSize - offset) / size)) {
        return false;
    }
    return true;
}

/// The reason the mapped file is not a shared object for this machine defining entryPoint; "" when it is.
std::string elfRefusal(const unsigned char* bytes, std::size_t size, const char* entryPoint) {
    Header own{};
    if (!programHeader(own)) {
        return "the program's own header cannot be read to compare";
    }
    if (size < sizeof(Header) || std::memcmp(bytes, ELFMAG, SELFMAG) != 0) {
        return "it is not an ELF shared object";
    }
    Header header{};
    std::memcpy(&header, bytes, sizeof header);
    if (header.e_ident[EI_CLASS] != own.e_ident[EI_CLASS] ||
        header.e_ident[EI_DATA] != own.e_ident[EI_DATA] || header.e_machine != own.e_machine) {
        return "it is built for another machine";
    }
    if (header.e_type != ET_DYN) {
        return "it is not a shared object";
    }
    if (header.e_shentsize != sizeof(Section) ||
        !within(size, header.e_shoff, header.e_shnum, sizeof(Section))) {
        return "its section table is damaged";
    }
    const auto section = [&](std::size_t index) {
        Section out{};
        std::memcpy(&out, bytes + header.e_shoff + index * sizeof(Section), sizeof out);
        return out;
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        const Section symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM) {
            continue;
        }
        if (symbols.sh_entsize != sizeof(Symbol) || symbols.sh_link >= header.e_shnum ||
            !within(size, symbols.sh_offset, symbols.sh_size / sizeof(Symbol), sizeof(Symbol))) {
            return "its symbol table is damaged";
        }
        const Section names = section(symbols.sh_link);
        if (names.sh_type != SHT_STRTAB || !within(size, names.sh_offset, names.sh_size, 1)) {
            return "its symbol names are damaged";
        }
        const std::size_t wantedLength = std::strlen(entryPoint);
        for (std::size_t s = 0; s < symbols.sh_size / sizeof(Symbol); ++s) {
            Symbol symbol{};
            std::memcpy(&symbol, bytes + symbols.sh_offset + s * sizeof(Symbol), sizeof symbol);
            // The name with its terminating zero must lie inside the string table.
            if (symbol.st_name >= names.sh_size || names.sh_size - symbol.st_name <= wantedLength) {
                continue;
            }
            const char* name = reinterpret_cast<const char*>(bytes + names.sh_offset + symbol.st_name);
            const int binding = ELF64_ST_BIND(symbol.st_info);
            if (std::memcmp(name, entryPoint, wantedLength + 1) == 0 && symbol.st_shndx != SHN_UNDEF &&
                ELF64_ST_TYPE(symbol.st_info) == STT_FUNC && (binding == STB_GLOBAL || binding == STB_WEAK)) {
                return std::string();
            }
        }
    }
    return std::string("it does not define ") + entryPoint;
}

}  // namespace

CheckedPluginFile::CheckedPluginFile(const std::string& path, const char* entryPoint)
    : refusal_(check(path, entryPoint)) {}

CheckedPluginFile::~CheckedPluginFile() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

std::string CheckedPluginFile::check(const std::string& path, const char* entryPoint) {
    const std::string named = "\"" + path + "\"";
    if (path.empty() || path[0] != '/') {
        return "its path " + named + " names no folder from the root (only an absolute path is taken)";
    }
    // The folders the file really lies in, after any links: whoever may write to one of them may put another
    // file or folder in place of what lies below it.
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return named + ": " + std::strerror(errno);
    }
    const std::string resolved = real;
    std::free(real);
    // Down from the root one folder at a time, each checked through the descriptor the next is opened from,
    // so the folders checked are the ones passed through. The real path has no links, so one met on the way
    // was put there since, and is not followed.
    std::string folderRefusal;
    Descriptor folder(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::size_t nameStart = 1;
    for (;;) {
        struct stat info {};
        if (folder.fd() < 0 || fstat(folder.fd(), &info) != 0) {
            return named + ": " + std::strerror(errno);
        }
        const std::size_t nameEnd = resolved.find('/', nameStart);
        if (nameEnd == std::string::npos) {
            if (folderRefusal.empty() && !onlyThisUserMayWrite(info)) {
                folderRefusal = "the folder of " + named + " may be changed by other users";
            }
            break;
        }
        if (folderRefusal.empty() && !onlyThisUserMayReplaceWithin(info)) {
            folderRefusal = "the folder \"" + resolved.substr(0, nameStart) + "\" above " + named +
                            " may be changed by other users";
        }
        const std::string name = resolved.substr(nameStart, nameEnd - nameStart);
        folder.reset(openat(folder.fd(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        nameStart = nameEnd + 1;
    }
    Descriptor file(openat(folder.fd(), resolved.c_str() + nameStart, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (file.fd() < 0 || fstat(file.fd(), &info) != 0) {
        return named + ": " + std::strerror(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return named + " is not a regular file";
    }
    if (!onlyThisUserMayWrite(info)) {
        return named + " may be changed by other users";
    }
    if (!folderRefusal.empty()) {
        return folderRefusal;
    }
    if (info.st_size <= 0) {
        return named + " cannot be read";
    }
    const FileBytes bytes(file.fd(), static_cast<std::size_t>(info.st_size));
    if (bytes.bytes() == nullptr) {
        return named + " cannot be read";
    }
    const std::string refusal = elfRefusal(bytes.bytes(), bytes.size(), entryPoint);
    if (!refusal.empty()) {
        return named + ": " + refusal;
    }
    fd_ = file.release();
    return std::string();
}

}  // namespace quorvalen
