// A standard machine's Direct Connect stream, in pieces, into the client that drives it as a
// console: discovery answers, reads, notifications of data, status and the control point, for each
// kind of machine, while the app keeps asking. Whatever arrives, nothing crashes or hangs and every
// console frame answered is ten hex digits.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/Loop.h"
#include "ftms/DirConCentral.h"
#include "ftms/MachineConsole.h"

using namespace ftms;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    engine::VirtualLoop loop;
    DirConCentral* central = nullptr;
    DirConCentral::Transport transport{.open = [&] { loop.after(0, [&] { central->streamUp(); }); },
                                       .send = [](const Bytes&) {},
                                       .close = [] {}};
    DirConCentral c(loop, transport, "fuzz");
    central = &c;
    MachineConsole console(loop, c);
    console.setReadStringRef([](const std::string& frame) {
        if (frame.size() != 10) std::abort();
        for (char ch : frame)
            if (!std::isxdigit(static_cast<unsigned char>(ch))) std::abort();
    });
    console.connect();
    loop.advance(1);
    std::size_t at = 1;
    int step = 0;
    while (at < size) {
        const std::size_t len = std::min<std::size_t>(data[at] % 64, size - at - 1);
        c.received(data + at + 1, len);
        at += 1 + len;
        // The app keeps asking while the bytes arrive.
        static const char* const kFrames[] = {"A182000000", "A185000000", "A186000000", "A189000000",
                                              "E100000000", "D008000000", "D205000000", "E000000000"};
        console.speakString(kFrames[(data[0] + step++) % 8]);
        loop.advance(data[0] % 50);
    }
    loop.advance(60'000);
    return 0;
}
