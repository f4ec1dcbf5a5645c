// The Linux release links GCC's libstdc++ and libgcc, built for glibc, with
// musl's C library: the few glibc names they call that musl lacks.
#include <link.h>
#include <sys/random.h>

#include <cstddef>
#include <cstdint>

// What glibc's dlfcn.h declares for _dl_find_object.
struct dl_find_object {
  unsigned long long dlfo_flags;
  void* dlfo_map_start;
  void* dlfo_map_end;
  void* dlfo_link_map;
  void* dlfo_eh_frame;
  unsigned long long reserved[7];
};

namespace {

struct Finding {
  std::uintptr_t pc;
  dl_find_object* result;
  bool found;
};

// The loaded object holding the address, and its exception frame header.
int look_in(dl_phdr_info* info, std::size_t, void* data) {
  auto* finding = static_cast<Finding*>(data);
  std::uintptr_t low = UINTPTR_MAX, high = 0;
  void* eh_frame = nullptr;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (segment.p_type == PT_LOAD) {
      if (start < low) low = start;
      if (start + segment.p_memsz > high) high = start + segment.p_memsz;
    } else if (segment.p_type == PT_GNU_EH_FRAME) {
      eh_frame = reinterpret_cast<void*>(start);
    }
  }
  if (finding->pc < low || finding->pc >= high) return 0;
  *finding->result = {};
  finding->result->dlfo_map_start = reinterpret_cast<void*>(low);
  finding->result->dlfo_map_end = reinterpret_cast<void*>(high);
  finding->result->dlfo_eh_frame = eh_frame;
  finding->found = eh_frame != nullptr;
  return 1;
}

}  // namespace

extern "C" {

// The process has one thread: libstdc++ may skip its atomic counts.
char __libc_single_threaded = 1;

// libgcc's unwinder (an exception thrown and caught inside the face
// detector's library) asks where the code of an address lies.
int _dl_find_object(void* pc, dl_find_object* result) {
  Finding finding{reinterpret_cast<std::uintptr_t>(pc), result, false};
  dl_iterate_phdr(look_in, &finding);
  return finding.found ? 0 : -1;
}

// std::random_device's source (not used by the tool).
std::uint32_t arc4random() {
  std::uint32_t value = 0;
  while (getrandom(&value, sizeof value, 0) != static_cast<long>(sizeof value)) {
  }
  return value;
}

}  // extern "C"
