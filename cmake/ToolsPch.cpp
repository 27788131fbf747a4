// Carries the precompiled header of a folder's benchmarks and fuzz drivers
// (cmake/Kelo.cmake).
int main() { return 0; }
