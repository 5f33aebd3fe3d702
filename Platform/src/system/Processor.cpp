// The processor as Windows describes it, and the MMX test on real CPUID.
#include <unistd.h>

#include "Platform/WinBase.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

bool CpuHasMmx() {
#if defined(__i386__) || defined(__x86_64__)
#if defined(__i386__)
    // CPUID exists when the ID flag (bit 21) of the flags register can be changed.
    unsigned long before, after;
    __asm__ volatile(
        "pushfl\n\tpopl %0\n\tmovl %0, %1\n\txorl $0x200000, %1\n\t"
        "pushl %1\n\tpopfl\n\tpushfl\n\tpopl %1\n\tpushl %0\n\tpopfl"
        : "=&r"(before), "=&r"(after));
    if (((before ^ after) & 0x200000) == 0) return false;
#endif
    // On x86-64 the ID flag always changes: CPUID is part of the architecture.
    unsigned int eax, ebx, ecx, edx;
    __cpuid(0, eax, ebx, ecx, edx);
    if (eax < 1) return false;
    __cpuid(1, eax, ebx, ecx, edx);
    return (edx >> 23) & 1;
#else
    // Other processors carry the packed-integer instructions that MMX was needed for.
    return true;
#endif
}

}  // namespace

void GetSystemInfo(LPSYSTEM_INFO info) {
    if (!info) return;
    *info = SYSTEM_INFO{};
#if defined(__x86_64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
#elif defined(__i386__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
#elif defined(__aarch64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#elif defined(__arm__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM;
#else
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
    long page = ::sysconf(_SC_PAGESIZE);
    info->dwPageSize = page > 0 ? DWORD(page) : 4096;
    info->dwAllocationGranularity = 65536;
    long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
    info->dwNumberOfProcessors = cpus > 0 ? DWORD(cpus) : 1;
    info->dwActiveProcessorMask = info->dwNumberOfProcessors >= sizeof(DWORD_PTR) * 8
                                      ? ~DWORD_PTR(0)
                                      : (DWORD_PTR(1) << info->dwNumberOfProcessors) - 1;
    // Every processor this runs on is past the 386 and 486 that the old checks refuse.
    info->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
    info->wProcessorLevel = 6;
}

BOOL IsProcessorFeaturePresent(DWORD feature) {
    if (feature == PF_MMX_INSTRUCTIONS_AVAILABLE) {
        static const bool mmx = CpuHasMmx();
        return mmx ? TRUE : FALSE;
    }
    return FALSE;
}
