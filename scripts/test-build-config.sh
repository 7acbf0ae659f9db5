# The test builds' configuration, shared by scripts/test and scripts/flake-hunt (sourced, not run).
#
# clang with AddressSanitizer and UndefinedBehaviorSanitizer (or ThreadSanitizer), the project's libraries as
# shared objects (linked statically, every one of the ~130 test programs would carry its own sanitized copy
# of the program: up to 140 MB each, over 5 GB in all), the libraries and tools compiled in unity batches,
# line tables only for debug information, and mold as the linker. On two cores these take the test build
# from over an hour to about ten minutes: clang compiles the sanitized test programs in a little over
# half of g++'s time, the batches read the shared headers once per batch instead of once per file, the
# test programs share one precompiled header of GoogleTest, Qt and the standard library, and
# line tables are all the sanitizers' reports and the crash reports need. The program users run is built by
# scripts/run with the default compiler and linker.

# configure_test_build FOLDER SANITIZERS [more cmake arguments]
configure_test_build() {
    local folder=$1 sanitizers=$2
    shift 2
    cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE="$sanitizers" -DQUORVALEN_TESTS=ON \
        -DBUILD_SHARED_LIBS=ON -DQUORVALEN_UNITY=ON \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
        -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=mold -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=mold \
        -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=mold "$@"
}

# configure_window_test_build FOLDER: the window tests' second build, optimised as scripts/run builds the
# program (Release) and without sanitizers, otherwise set up as the test build above (clang, shared
# libraries, unity batches, mold). Only its target `ui_tests` is built: a window test that passes only
# while the sanitizers slow the program down fails there.
configure_window_test_build() {
    local folder=$1
    shift
    cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSANITIZE= -DQUORVALEN_TESTS=ON \
        -DBUILD_SHARED_LIBS=ON -DQUORVALEN_UNITY=ON \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=mold -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=mold \
        -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=mold "$@"
}
