// The one source of the test programs' shared precompiled header (cmake/QuorvalenTesting.cmake): the header
// is what the target is for, so this file holds nothing.
