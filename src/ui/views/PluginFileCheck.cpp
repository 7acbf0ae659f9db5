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

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadOnlyFile() {
        if (bytes_ != nullptr) {
            munmap(bytes_, size_);
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    int fd() const { return fd_; }
    /// Maps the whole file; false when it cannot be.
    bool map(std::size_t size) {
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (mapped == MAP_FAILED) {
            return false;
        }
        bytes_ = mapped;
        size_ = size;
        return true;
    }
    const unsigned char* bytes() const { return static_cast<const unsigned char*>(bytes_); }
    std::size_t size() const { return size_; }

private:
    int fd_;
    void* bytes_ = nullptr;
    std::size_t size_ = 0;
};

/// True when no one but this user (and root) may change what the attributes describe: owned by this user
/// or root, not writable by others, and writable by its group only when that is this user's own group.
bool onlyThisUserMayWrite(const struct stat& info) {
    const bool owner = info.st_uid == getuid() || info.st_uid == 0;
    const bool group = (info.st_mode & S_IWGRP) == 0 || info.st_gid == getgid();
    return owner && group && (info.st_mode & S_IWOTH) == 0;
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

std::string pluginFileRefusal(const std::string& path, const char* entryPoint) {
    const std::string named = "\"" + path + "\"";
    if (path.empty() || path[0] != '/') {
        return "its path " + named + " names no folder from the root (only an absolute path is taken)";
    }
    ReadOnlyFile file(path);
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
    // The folder the file really lies in, after any links: whoever may write there may replace the file.
    char* real = realpath(path.c_str(), nullptr);
    const std::string resolved = real != nullptr ? real : path;
    std::free(real);
    const std::string folder = resolved.substr(0, resolved.rfind('/') + 1);
    struct stat folderInfo {};
    if (stat(folder.c_str(), &folderInfo) != 0 || !onlyThisUserMayWrite(folderInfo)) {
        return "the folder of " + named + " may be changed by other users";
    }
    if (info.st_size <= 0 || !file.map(static_cast<std::size_t>(info.st_size))) {
        return named + " cannot be read";
    }
    const std::string refusal = elfRefusal(file.bytes(), file.size(), entryPoint);
    return refusal.empty() ? refusal : named + ": " + refusal;
}

}  // namespace quorvalen
