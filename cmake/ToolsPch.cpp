// Carries the precompiled header of a folder's benchmarks and fuzz drivers
// (cmake/Kelo.cmake): an object that is compiled and never linked.
