// AddressSanitizer defaults for the libFuzzer programs (ASAN_OPTIONS still
// overrides them).
//
// The stock quarantine keeps 256 MB of freed blocks: a target that allocates
// some hundreds of kilobytes per input then walks through fresh, cold memory
// for every input, and freed memory handed back to the system every few
// seconds is faulted in again. A quarantine of 32 MB still holds every block
// an input frees until long after that input has ended (an input of the
// largest size the fuzzers make allocates a few megabytes at most), so a use
// after free is caught as before; inputs share no heap state, so no use can
// come later than that.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=32:allocator_release_to_os_interval_ms=-1";
}
