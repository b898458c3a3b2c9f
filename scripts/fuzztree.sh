# The fuzz tree's configuration, one for the test command and scripts/fuzz:
# clang, libFuzzer's coverage, AddressSanitizer and UndefinedBehaviorSanitizer,
# -O2 with line tables only (the reports need file and line, nothing more).
# ks_configure_fuzz [cmake arguments...]
ks_configure_fuzz() {
    local fsan="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer"
    cmake -S . -B build/fuzz "$@" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
          -DKS_BUILD_TESTS=OFF -DKS_BUILD_BENCH=OFF -DKS_BUILD_FUZZ=ON \
          -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
          -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
          -DCMAKE_CXX_FLAGS="$fsan" -DCMAKE_C_FLAGS="$fsan" \
          -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
}

# The memory limits of every fuzz run (the test command's short runs, the
# merges and scripts/fuzz): an input that makes a target allocate without
# bound fails the run instead of slowing it. Words, for an unquoted use.
export KS_FUZZ_LIMITS="-rss_limit_mb=2048 -malloc_limit_mb=512"
