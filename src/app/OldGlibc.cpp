// Stand-ins for the glibc functions newer than 2.34 that the runtime linked
// into the release (-static-libgcc, -static-libstdc++) asks for, so that the
// program keeps running on glibc 2.34. The link prefers these to libc's;
// hidden, so libraries keep glibc's own.
//
// _dl_find_object (2.35): GCC 12's unwinder finds a frame's unwind tables
// with it; here on dl_iterate_phdr, slower, and exceptions are rare.
// arc4random (2.36): std::random_device's source; here on getrandom (2.25).
#include <dlfcn.h>
#include <link.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace {

struct Search {
    uintptr_t address;
    dl_find_object* result;
    bool found;
};

int Visit(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<Search*>(data);
    uintptr_t low = UINTPTR_MAX, high = 0;
    void* ehFrame = nullptr;
    bool inside = false;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        const uintptr_t start = info->dlpi_addr + header.p_vaddr;
        if (header.p_type == PT_LOAD) {
            const uintptr_t end = start + header.p_memsz;
            if (start < low) low = start;
            if (end > high) high = end;
            if (search->address >= start && search->address < end) inside = true;
        } else if (header.p_type == PT_GNU_EH_FRAME) {
            ehFrame = reinterpret_cast<void*>(start);
        }
    }
    if (!inside) return 0;
    *search->result = dl_find_object{};
    search->result->dlfo_map_start = reinterpret_cast<void*>(low);
    search->result->dlfo_map_end = reinterpret_cast<void*>(high);
    search->result->dlfo_eh_frame = ehFrame;
    search->found = true;
    return 1;
}

}  // namespace

extern "C" __attribute__((visibility("hidden"))) int _dl_find_object(void* address, dl_find_object* result) noexcept {
    Search search{reinterpret_cast<uintptr_t>(address), result, false};
    dl_iterate_phdr(Visit, &search);
    return search.found ? 0 : -1;
}

extern "C" __attribute__((visibility("hidden"))) uint32_t arc4random() noexcept {
    uint32_t value = 0;
    for (;;) {
        const ssize_t n = ::getrandom(&value, sizeof value, 0);
        if (n == static_cast<ssize_t>(sizeof value)) return value;
        // arc4random cannot fail; nor can a process go on without randomness.
        if (n < 0 && errno != EINTR) std::abort();
    }
}
