// GCC 12's unwinder, linked in by -static-libgcc, asks glibc 2.35's
// _dl_find_object for the unwind tables of a frame. This definition on
// dl_iterate_phdr (glibc 2.2.5) takes its place in the release build, so the
// program keeps running on glibc 2.34; exceptions are rare enough for the
// slower walk. Hidden: libraries keep glibc's own.
#include <dlfcn.h>
#include <link.h>

#include <cstdint>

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
