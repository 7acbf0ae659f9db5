#include "CrashFrames.h"

#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

namespace quorvalen {

namespace {

constexpr int kMaxModules = 64;

/// Appends to a fixed buffer and writes it out whole; what does not fit is cut.
class Line {
public:
    void add(const char* text) {
        while (text != nullptr && *text != '\0' && length_ < sizeof buffer_) {
            buffer_[length_++] = *text++;
        }
    }
    void addDecimal(unsigned value) {
        char digits[12];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0 && length_ < sizeof buffer_) {
            buffer_[length_++] = digits[--count];
        }
    }
    void addHex(uintptr_t value, bool prefix = true) {
        static const char hex[] = "0123456789abcdef";
        if (prefix) {
            add("0x");
        }
        bool started = false;
        for (int shift = 8 * sizeof value - 4; shift >= 0; shift -= 4) {
            const unsigned nibble = (value >> shift) & 0xf;
            if ((nibble != 0 || started || shift == 0) && length_ < sizeof buffer_) {
                buffer_[length_++] = hex[nibble];
                started = true;
            }
        }
    }
    void addHexByte(unsigned char byte) {
        static const char hex[] = "0123456789abcdef";
        const char pair[3] = {hex[byte >> 4], hex[byte & 0xf], '\0'};
        add(pair);
    }
    void writeTo(int fd) {
        std::size_t done = 0;
        while (done < length_) {
            const ssize_t written = write(fd, buffer_ + done, length_ - done);
            if (written <= 0) {
                break;
            }
            done += static_cast<std::size_t>(written);
        }
        length_ = 0;
    }

private:
    char buffer_[1024];
    std::size_t length_ = 0;
};

/// The GNU build id of the module loaded at `base`, read from its program headers in memory; null when it
/// has none. `size` receives its length in bytes.
const unsigned char* buildIdOf(const void* base, std::size_t* size) {
    const auto* header = static_cast<const ElfW(Ehdr)*>(base);
    if (header == nullptr || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0) {
        return nullptr;
    }
    const auto* programHeaders =
        reinterpret_cast<const ElfW(Phdr)*>(static_cast<const char*>(base) + header->e_phoff);
    // The load bias: where the module's first loadable segment was put against the address it asked for.
    uintptr_t firstVirtual = UINTPTR_MAX;
    for (int i = 0; i < header->e_phnum; ++i) {
        if (programHeaders[i].p_type == PT_LOAD && programHeaders[i].p_vaddr < firstVirtual) {
            firstVirtual = programHeaders[i].p_vaddr & ~static_cast<uintptr_t>(programHeaders[i].p_align - 1);
        }
    }
    if (firstVirtual == UINTPTR_MAX) {
        return nullptr;
    }
    const uintptr_t bias = reinterpret_cast<uintptr_t>(base) - firstVirtual;
    for (int i = 0; i < header->e_phnum; ++i) {
        if (programHeaders[i].p_type != PT_NOTE) {
            continue;
        }
        const char* note = reinterpret_cast<const char*>(bias + programHeaders[i].p_vaddr);
        const char* end = note + programHeaders[i].p_memsz;
        while (note + sizeof(ElfW(Nhdr)) <= end) {
            const auto* noteHeader = reinterpret_cast<const ElfW(Nhdr)*>(note);
            const char* name = note + sizeof(ElfW(Nhdr));
            const char* description = name + ((noteHeader->n_namesz + 3) & ~3u);
            const char* next = description + ((noteHeader->n_descsz + 3) & ~3u);
            if (next > end) {
                break;
            }
            if (noteHeader->n_type == NT_GNU_BUILD_ID && noteHeader->n_namesz == 4 &&
                std::memcmp(name, "GNU", 4) == 0) {
                *size = noteHeader->n_descsz;
                return reinterpret_cast<const unsigned char*>(description);
            }
            note = next;
        }
    }
    return nullptr;
}

}  // namespace

void writeCrashFrames(int out, void* const* frames, int depth) {
    struct Module {
        const void* base;
        const char* path;
    };
    Module modules[kMaxModules];
    int moduleCount = 0;
    Line line;
    for (int i = 0; i < depth; ++i) {
        const uintptr_t address = reinterpret_cast<uintptr_t>(frames[i]);
        const uintptr_t inCall = address > 0 ? address - 1 : address;
        Dl_info info{};
        const bool known = dladdr(reinterpret_cast<void*>(inCall), &info) != 0;
        line.add("#");
        line.addDecimal(static_cast<unsigned>(i));
        line.add(" ");
        line.addHex(address);
        if (known && info.dli_fname != nullptr) {
            line.add(" ");
            line.add(info.dli_fname);
            line.add("+");
            line.addHex(inCall - reinterpret_cast<uintptr_t>(info.dli_fbase));
            if (info.dli_sname != nullptr) {
                line.add(" ");
                line.add(info.dli_sname);
                line.add("+");
                line.addHex(inCall - reinterpret_cast<uintptr_t>(info.dli_saddr));
            }
            bool listed = false;
            for (int m = 0; m < moduleCount && !listed; ++m) {
                listed = modules[m].base == info.dli_fbase;
            }
            if (!listed && moduleCount < kMaxModules) {
                modules[moduleCount++] = {info.dli_fbase, info.dli_fname};
            }
        }
        line.add("\n");
        line.writeTo(out);
    }
    line.add("\nmodules:\n");
    line.writeTo(out);
    for (int m = 0; m < moduleCount; ++m) {
        line.add(modules[m].path);
        line.add(" base ");
        line.addHex(reinterpret_cast<uintptr_t>(modules[m].base));
        line.add(" build-id ");
        std::size_t size = 0;
        const unsigned char* id = buildIdOf(modules[m].base, &size);
        if (id == nullptr) {
            line.add("none");
        }
        for (std::size_t b = 0; id != nullptr && b < size; ++b) {
            line.addHexByte(id[b]);
        }
        line.add("\n");
        line.writeTo(out);
    }
}

}  // namespace quorvalen
