/*
 * Turns captured code addresses into the text of a crash report. Each frame is resolved to its
 * module and written at once, so finished lines stay in the report if a later step faults.
 * Meanwhile the distinct modules are gathered in a fixed array on the stack, and a second pass
 * reads each one's build id from its ELF headers in memory. One line buffer serves both passes and
 * is cleared after each write.
 */
#include "CrashFrames.h"
#include "SignalSafeText.h"

#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

namespace quorvalen {

namespace {

// Modules beyond this many are missing from the modules section; their frames are still written in
// full.
constexpr int kMaxModules = 64;

/// One line of the report at a time.
using Line = SignalSafeText<1024>;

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
    // A module linked at 0x400000 and loaded there gets bias 0; one whose first segment asks for
    // address 0 gets its base as the bias.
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
            // Name and description are each padded to four bytes: a 5-byte name takes 8, a 20-byte
            // description stays 20.
            const char* description = name + ((noteHeader->n_namesz + 3) & ~3u);
            const char* next = description + ((noteHeader->n_descsz + 3) & ~3u);
            // A note that would run past its segment ends the walk of this segment only; later
            // note segments are still searched.
            if (next > end) {
                break;
            }
            // The length 4 counts the name's terminating null, which the comparison covers too.
            if (noteHeader->n_type == NT_GNU_BUILD_ID && noteHeader->n_namesz == 4 &&
                std::memcmp(name, "GNU", 4) == 0) {
                *size = noteHeader->n_descsz;
                // Points into the module's own memory, so it holds only while the module stays
                // loaded.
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
        // Zero stays zero, as subtracting would wrap to the highest address.
        const uintptr_t inCall = address > 0 ? address - 1 : address;
        Dl_info info{};
        const bool known = dladdr(reinterpret_cast<void*>(inCall), &info) != 0;
        line.add("#");
        line.add(static_cast<int64_t>(i));
        line.add(" ");
        // The address is written as captured, but offsets use the byte before: 0x5001 in a module
        // based at 0x4000 gives +0x1000.
        line.addHex(address);
        if (known && info.dli_fname != nullptr) {
            line.add(" ");
            line.add(info.dli_fname);
            line.add("+");
            line.addHex(inCall - reinterpret_cast<uintptr_t>(info.dli_fbase));
            // Without a matching symbol the line ends at the module offset.
            if (info.dli_sname != nullptr) {
                line.add(" ");
                line.add(info.dli_sname);
                line.add("+");
                line.addHex(inCall - reinterpret_cast<uintptr_t>(info.dli_saddr));
            }
            bool listed = false;
            for (int m = 0; m < moduleCount && !listed; ++m) {
                // Modules are told apart by load base, so many frames in one module list it once.
                listed = modules[m].base == info.dli_fbase;
            }
            if (!listed && moduleCount < kMaxModules) {
                modules[moduleCount++] = {info.dli_fbase, info.dli_fname};
            }
        }
        line.add("\n");
        line.writeTo(out);
        line.clear();
    }
    line.add("\nmodules:\n");
    line.writeTo(out);
    line.clear();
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
        line.clear();
    }
}

}  // namespace quorvalen
