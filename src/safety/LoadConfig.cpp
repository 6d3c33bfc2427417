// The program's load configuration, which Windows' loader reads before the program's first
// instruction. The MinGW-w64 runtime brings none, so it is written here, in the 64-bit layout
// of the PE format's IMAGE_LOAD_CONFIG_DIRECTORY64 up to the exception-continuation table
// (0x118 bytes). It carries:
// - DependentLoadFlags: the program's own imports are resolved from the system folder only
//   (LOAD_LIBRARY_SEARCH_SYSTEM32), never from the folder a copy of it is started from;
// - the security cookie at the value the loader replaces with a random one;
// - the tables of control-flow guard, which the linker fills in (/guard:cf), and
//   the two function pointers every guarded indirect call goes through. They start at a check
//   that passes and a dispatch that jumps straight to the target; Windows puts its own checking
//   routines there when it loads a guarded program, Wine leaves them.
#include <cstdint>

#if defined(__clang__)
extern "C" {
// The loader's default, which it replaces with a random value at each start.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the load configuration convention uses.
std::uintptr_t __security_cookie = 0x00002B992DDFA232ull;
}

// lld defines the __guard_* table symbols itself, as zero where no table is made.
asm(R"(
    .section .00cfg,"dr"
    .p2align 3
    .globl __guard_check_icall_fptr
__guard_check_icall_fptr:
    .quad tavilo_guard_check_nop
    .globl __guard_dispatch_icall_fptr
__guard_dispatch_icall_fptr:
    .quad tavilo_guard_dispatch_nop

    .text
    .p2align 4
tavilo_guard_check_nop:
    ret
    .p2align 4
tavilo_guard_dispatch_nop:
    jmp *%rax

    .section .rdata,"dr"
    .p2align 3
    .globl _load_config_used
_load_config_used:
    .long 0x118                          # Size
    .long 0                              # TimeDateStamp
    .short 0, 0                          # MajorVersion, MinorVersion
    .long 0, 0, 0                        # GlobalFlagsClear, GlobalFlagsSet, CriticalSectionDefaultTimeout
    .quad 0, 0, 0, 0, 0, 0               # DeCommit*, LockPrefixTable, MaximumAllocationSize, VirtualMemoryThreshold, ProcessAffinityMask
    .long 0                              # ProcessHeapFlags
    .short 0                             # CSDVersion
    .short 0x0800                        # DependentLoadFlags: LOAD_LIBRARY_SEARCH_SYSTEM32
    .quad 0                              # EditList
    .quad __security_cookie              # SecurityCookie
    .quad 0, 0                           # SEHandlerTable, SEHandlerCount
    .quad __guard_check_icall_fptr       # GuardCFCheckFunctionPointer
    .quad __guard_dispatch_icall_fptr    # GuardCFDispatchFunctionPointer
    .quad __guard_fids_table             # GuardCFFunctionTable
    .quad __guard_fids_count             # GuardCFFunctionCount
    .long __guard_flags                  # GuardFlags
    .short 0, 0                          # CodeIntegrity.Flags, .Catalog
    .long 0, 0                           # CodeIntegrity.CatalogOffset, .Reserved
    .quad __guard_iat_table              # GuardAddressTakenIatEntryTable
    .quad __guard_iat_count              # GuardAddressTakenIatEntryCount
    .quad __guard_longjmp_table          # GuardLongJumpTargetTable
    .quad __guard_longjmp_count          # GuardLongJumpTargetCount
    .quad 0, 0, 0, 0                     # DynamicValueRelocTable, CHPEMetadataPointer, GuardRFFailureRoutine, GuardRFFailureRoutineFunctionPointer
    .long 0                              # DynamicValueRelocTableOffset
    .short 0, 0                          # DynamicValueRelocTableSection, Reserved2
    .quad 0                              # GuardRFVerifyStackPointerFunctionPointer
    .long 0, 0                           # HotPatchTableOffset, Reserved3
    .quad 0, 0                           # EnclaveConfigurationPointer, VolatileMetadataPointer
    .quad 0, 0                           # GuardEHContinuationTable, GuardEHContinuationCount
    .text
)");
// GNU ld, which links GCC's build (tested, not shipped), writes no load configuration from
// such a symbol: that build has none.
#endif
