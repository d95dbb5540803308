// The host of the tests' precompiled header (cmake/Board.cmake): compiled with the tests' options,
// never run.
int main() { return 0; }
