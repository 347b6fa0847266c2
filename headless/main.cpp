// trelvo-headless: the core without a display, driven by a script.
#include <cstdio>
int main() {
    std::puts("trelvo-headless: not ready yet");
    return 0;
}
