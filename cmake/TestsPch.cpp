// Carries the test binaries' precompiled header (cmake/Kelo.cmake).
int main() { return 0; }
